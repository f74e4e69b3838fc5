#pragma once

#include "Sources/Window/QuickInspector/GXFreeInspectorController.h"

#include <QFrame>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>

class GX3Document;
class GXGeneralWindowController;
class GXSlider;
class QWidget;

// The document window's colourise panel: its button opens the quick
// inspector's "COLORIZE" view over itself and closes it again.
class GXColorizeController : public QObject
{
    Q_OBJECT
public:
    // The marker the window keeps once it has shown the colourise panel.
    static constexpr qint32 kColorizeContextButton = 5;
    static constexpr int kRaise = 24;

    explicit GXColorizeController(GXGeneralWindowController* window);

    // Opens the colourise pop-over next to the sender (a view), or closes it
    // when it already shows the colourise view.
    void toggleColorizePanel(QWidget* sender);
    // `rect` in `view`'s coordinates.
    void showColorizeInspectorRelativeToRect(const QRect& rect, QWidget* view);
    // Enables the colour view's saturation and brightness sliders and tags
    // its three colour sliders with the identifier, or disables the two and
    // sets them to 0.
    void setExtraColorsEnabled(bool enabled, const QString& identifier);

    qint32 currContextButton() const { return m_currContextButton; }

private:
    GXGeneralWindowController* m_window;
    qint32 m_currContextButton = 0;
};
