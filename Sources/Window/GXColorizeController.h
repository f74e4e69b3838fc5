#pragma once

#include "Platform/Foundation/NotificationCenter.h"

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

// The quick inspector: one process-wide pop-over that shows, next to a
// rectangle in a view, a stack of small sub-panels chosen by identifier
// strings, for the document window that asked for it last. This is the
// part the document window's colourise panel drives: the "COLOR" and
// "COLORIZE" sub-panels with their three sliders each.
class GXFreeInspectorController : public QObject
{
    Q_OBJECT
public:
    // Rectangle edges, as the callers name them: 2 the right side, 3 the
    // top side (the side of the larger y in document coordinates).
    static constexpr int kEdgeMaxX = 2;
    static constexpr int kEdgeMaxY = 3;
    static constexpr int kContentWidth = 227;

    // The shared controller, re-targeted to the window.
    static GXFreeInspectorController* sharedInspectorControllerForWindowController(GXGeneralWindowController* window);
    static GXFreeInspectorController* sharedInspectorController();

    GXGeneralWindowController* windowController() const { return m_windowController; }
    void setWindowController(GXGeneralWindowController* window) { m_windowController = window; }

    // Clears the stack, stacks the known sub-panels of the identifiers (the
    // first on top; unknown identifiers are skipped) and shows the pop-over
    // next to `rect` (in `sender`'s coordinates) on the preferred edge. A
    // list without a known identifier shows nothing.
    void showRelativeToRect(const QRect& rect, const QStringList& identifiers, QWidget* sender,
                            int preferredEdge = kEdgeMaxX);
    void close(QObject* sender = nullptr);
    bool isVisible() const;
    // Whether the pop-over shows an effect's settings view instead of
    // sub-panels; every show by identifiers clears it.
    bool isSettingsVisible() const { return m_settingsVisible; }
    void setSettingsVisible(bool visible) { m_settingsVisible = visible; }
    qint8 colorizeColorMode() const { return m_colorizeColorMode; }
    void setColorizeColorMode(qint8 mode) { m_colorizeColorMode = mode; }

    QFrame* inspectorPopover() const { return m_popover; }
    QWidget* colorView() const { return m_colorView; }
    QWidget* colorizeView() const { return m_colorizeView; }
    GXSlider* colorHueSlider() const { return m_colorHueSlider; }
    GXSlider* colorSaturationSlider() const { return m_colorSaturationSlider; }
    GXSlider* colorBrightnessSlider() const { return m_colorBrightnessSlider; }
    GXSlider* colorizeHueSlider() const { return m_colorizeHueSlider; }
    GXSlider* colorizeSaturationSlider() const { return m_colorizeSaturationSlider; }
    GXSlider* colorizeBrightnessSlider() const { return m_colorizeBrightnessSlider; }

    // Ties the colourise sliders to the document's colourise values, in
    // place of any earlier document: moving a slider sets the value with
    // undo (a drag is one step), and the sliders follow the document's
    // refreshes (undo and redo among them). Null unties them.
    void bindColorizeSliders(GX3Document* document);
    GX3Document* colorizeDocument() const { return m_colorizeDocument; }

private:
    GXFreeInspectorController();
    void buildPopover();
    void readColorizeValues();

    QPointer<GXGeneralWindowController> m_windowController;
    bool m_settingsVisible = false;
    qint8 m_colorizeColorMode = 0;

    QFrame* m_popover = nullptr;
    QWidget* m_container = nullptr;
    QWidget* m_colorView = nullptr;
    QWidget* m_colorizeView = nullptr;
    GXSlider* m_colorHueSlider = nullptr;
    GXSlider* m_colorSaturationSlider = nullptr;
    GXSlider* m_colorBrightnessSlider = nullptr;
    GXSlider* m_colorizeHueSlider = nullptr;
    GXSlider* m_colorizeSaturationSlider = nullptr;
    GXSlider* m_colorizeBrightnessSlider = nullptr;

    QPointer<GX3Document> m_colorizeDocument;
    QList<QMetaObject::Connection> m_colorizeConnections;
    NotificationCenter::Observer m_colorizeObserver;
    bool m_colorizeGesture = false;
};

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
