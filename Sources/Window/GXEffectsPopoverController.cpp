/*
 * Shows one pane at a time in a shared pop-up window beside the control that asked for it. A
 * toggle compares the control's tag with the tag of the pane on show: the same tag closes the
 * pop-over, another one swaps the pane. The controller owns the current pane, and the pane owns
 * its view, even while that view sits inside the pop-up. Hiding keeps the pane; it goes when
 * another replaces it, when its window closes, or with the controller.
 */
#include "Sources/Window/GXEffectsPopoverController.h"

#include "Sources/Window/GXCommandsRouter.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcEffectsPopover, "glyphex.window.popover")

// ---- Pane -------------------------------------------------------------------------------

GXInspectorViewController::GXInspectorViewController(QWidget* contentView, QObject* parent)
    : QObject(parent),
      m_view(contentView)
{
}

// The guarded pointer is null if the pop-up has already destroyed the view, and deleting null does
// nothing.
GXInspectorViewController::~GXInspectorViewController()
{
    delete m_view.data();
}

// ---- Pop-over ---------------------------------------------------------------------------

GXEffectsInspectorController::GXEffectsInspectorController(QObject* parent)
    : QObject(parent)
{
}

// The pop-up has no parent widget that would delete it, so it is deleted here.
GXEffectsInspectorController::~GXEffectsInspectorController()
{
    delete m_content.data();
    delete m_popover.data();
}

// A child of the application object, destroyed with it. The guarded pointer then turns null, and a
// later call makes a new controller.
GXEffectsInspectorController* GXEffectsInspectorController::shared()
{
    static QPointer<GXEffectsInspectorController> shared;
    if (!shared)
        shared = new GXEffectsInspectorController(qApp);
    return shared;
}

// Qt hides a window of type Popup by itself on a click outside. The event filter is there to
// notice that too, not just calls of close().
QWidget* GXEffectsInspectorController::popover()
{
    if (!m_popover) {
        m_popover = new QWidget(nullptr, Qt::Popup);
        m_popover->setObjectName(QStringLiteral("effectsPopover"));
        m_popover->setAttribute(Qt::WA_DeleteOnClose, false);
        auto* layout = new QVBoxLayout(m_popover);
        layout->setContentsMargins(0, 0, 0, 0);
        m_popover->installEventFilter(this);
    }
    return m_popover;
}

bool GXEffectsInspectorController::isShown() const
{
    return m_popover && m_popover->isVisible();
}

bool GXEffectsInspectorController::shouldShowPopoverForSender(const QObject* sender) const
{
    return !(isShown() && m_visibleTag == GXCommandsRouter::tagOf(sender));
}

// Takes ownership of the pane on every path: it is deleted at once if the call closes the pop-over
// or the pane has no view. Callers must not use the pointer after such a call.
void GXEffectsInspectorController::togglePopoverWithViewController(GXInspectorViewController* controller,
                                                                    QWidget* sender, QObject* windowController)
{
    if (!shouldShowPopoverForSender(sender)) {
        delete controller;
        close();
        return;
    }
    if (!controller || !controller->view()) {
        delete controller;
        return;
    }
    controller->setWindowController(windowController);
    QWidget* window = popover();
    // The earlier pane goes with its view.
    if (m_content && m_content != controller)
        delete m_content.data();
    m_content = controller;
    controller->setParent(this);
    QWidget* view = controller->view();
    view->setParent(window);
    window->layout()->addWidget(view);
    // Changing a widget's parent hides it, so the view has to be shown again.
    view->show();
    // Needs m_content to be set already, as it fixes the view's size too, and must precede
    // showNextTo(), which places the window by its size.
    setContentSize(view->size());
    m_visibleTag = GXCommandsRouter::tagOf(sender);
    showNextTo(sender);
}

void GXEffectsInspectorController::showPopoverWithIdentifier(const QString& identifier, QWidget* sender)
{
    Q_UNUSED(sender);
    qCInfo(lcEffectsPopover).noquote() << "The pop-over" << identifier << "has no pane yet; nothing shown";
}

void GXEffectsInspectorController::close()
{
    if (m_popover && m_popover->isVisible())
        m_popover->hide();
}

// Acts only if the current pane belongs to the closing window. Hiding comes first, so
// popoverDidClose is emitted while the pane still exists.
void GXEffectsInspectorController::windowControllerWillClose(QObject* windowController)
{
    if (!m_content || m_content->windowController() != windowController)
        return;
    close();
    delete m_content.data();
}

QSize GXEffectsInspectorController::contentSize() const
{
    return m_popover ? m_popover->size() : QSize();
}

void GXEffectsInspectorController::setContentSize(const QSize& size)
{
    QWidget* window = popover();
    if (m_content && m_content->view())
        m_content->view()->setFixedSize(size);
    window->setFixedSize(size);
}

void GXEffectsInspectorController::showNextTo(QWidget* sender)
{
    QWidget* window = popover();
    QPoint at;
    if (sender) {
        // To the left of the control (the inspector lies at the window's
        // right edge), its top in line with the control's middle.
        const QPoint anchor = sender->mapToGlobal(QPoint(0, sender->height() / 2));
        // With a control at x = 1000 and a pop-over 200 wide, the left edge is 1000 - 200 - 4 =
        // 796. A control at x = 100 would give -104, and on a screen starting at 0 the pop-over
        // then moves to the control's right side.
        at = QPoint(anchor.x() - window->width() - 4, anchor.y() - window->height() / 2);
        if (const QScreen* screen = sender->screen()) {
            const QRect area = screen->availableGeometry();
            if (at.x() < area.left())
                at.setX(sender->mapToGlobal(QPoint(sender->width() + 4, 0)).x());
            // The inner maximum keeps the upper bound from falling below the lower one, which
            // std::clamp does not allow. A pop-over taller than the screen starts at its top.
            at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - window->height())));
        }
    }
    window->move(at);
    window->show();
    window->raise();
}

// Watches without consuming: the event goes on to the base class, and the pop-up hides as usual.
bool GXEffectsInspectorController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_popover && event->type() == QEvent::Hide)
        emit popoverDidClose();
    return QObject::eventFilter(watched, event);
}
