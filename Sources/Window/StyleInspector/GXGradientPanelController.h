#pragma once

#include "Platform/Foundation/Binding.h"
#include "Platform/Graphics/Gradient.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXGradientControl.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>


// The pop-over that edits the 3D gradient of a window's selected layers: one
// per process, a gradient stop editor on a background view in a window of
// its own that closes on a click outside. The editor is bound to the window
// that opened it last, so every stop change goes through that window's
// selected-layers controller to all its selected layers as one undo step.
// Main thread only.
class GXGradientPanelController : public QObject
{
    Q_OBJECT

public:
    // Where the editor's value lives, from the window controller.
    static inline const QString gradientKeyPath =
        QStringLiteral("selectedLayersController.selection.styleUnit3D.gradientUnit3D.gradient");

    // The process's controller, made on first use and kept.
    static GXGradientPanelController* sharedGradientPanelController();

    ~GXGradientPanelController() override;

    // Binds the editor to `controller` (a document window controller) anew
    // and shows the pop-over on the right edge of `sender`. The gradient
    // shown is the selection's, read through the binding; `gradient` is not
    // used. Nothing happens without a sender or a controller.
    void showPanelWithGradient(const Gradient& gradient, QWidget* sender, QObject* controller);
    void hidePanel();
    bool isVisible() const;

    // The pop-over and its parts; null until the first showing.
    QWidget* gradientPopover() const { return m_gradientPopover; }
    GXBackgroundView* gradientPanelContainerView() const { return m_gradientPanelContainerView; }
    GXGradientControl* gradientControl() const { return m_gradientControl; }
    // The editor's binding of the last showing; null before it or after the
    // window it followed went away.
    Binding* binding() const { return m_binding; }
    // The window controller the editor follows.
    QObject* boundController() const { return m_boundController; }

signals:
    // The pop-over is closing (on hidePanel or a click outside): an opener
    // that shows its open state drops it here.
    void popoverWillClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit GXGradientPanelController(QObject* parent = nullptr);
    // Builds the pop-over's views once.
    void loadPanel();
    void bindTo(QObject* controller);
    void placeNextTo(QWidget* sender);

    QPointer<QWidget> m_gradientPopover;
    QPointer<GXBackgroundView> m_gradientPanelContainerView;
    QPointer<GXGradientControl> m_gradientControl;
    QPointer<Binding> m_binding;
    QPointer<QObject> m_boundController;
    QMetaObject::Connection m_controllerGone;
};
