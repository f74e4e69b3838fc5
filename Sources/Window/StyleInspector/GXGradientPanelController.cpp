#include "Sources/Window/StyleInspector/GXGradientPanelController.h"

#include "Platform/Foundation/Binding.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXGradientControl.h"
#include "Sources/Window/Document/WindowAdditions.h"

#include <QApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcGradientPanel, "glyphex.window.gradientpanel")

namespace {

// The pop-over's size: the editor's strip wants height more than width.
constexpr int kPopoverWidth = 120;
constexpr int kPopoverHeight = 300;
// The gap between the sender's right edge and the pop-over.
constexpr int kEdgeGap = 4;

} // namespace

GXGradientPanelController::GXGradientPanelController(QObject* parent)
    : QObject(parent)
{
}

GXGradientPanelController::~GXGradientPanelController()
{
    delete m_gradientPopover.data();
}

GXGradientPanelController* GXGradientPanelController::sharedGradientPanelController()
{
    static QPointer<GXGradientPanelController> shared;
    if (!shared)
        shared = new GXGradientPanelController(qApp);
    return shared;
}

void GXGradientPanelController::loadPanel()
{
    if (m_gradientPopover)
        return;
    auto* popover = new QWidget(nullptr, Qt::Popup);
    popover->setObjectName(QStringLiteral("gradientPopover"));
    popover->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    m_gradientPanelContainerView = new GXBackgroundView(popover);
    m_gradientPanelContainerView->setObjectName(QStringLiteral("gradientPanelContainerView"));
    m_gradientPanelContainerView->setColorName(QStringLiteral("sharpBackgroundViewColor"));
    layout->addWidget(m_gradientPanelContainerView);
    auto* content = new QVBoxLayout(m_gradientPanelContainerView);
    m_gradientControl = new GXGradientControl(m_gradientPanelContainerView);
    m_gradientControl->setObjectName(QStringLiteral("gradientControl"));
    m_gradientControl->initMembers();
    content->addWidget(m_gradientControl);
    popover->resize(kPopoverWidth, kPopoverHeight);
    popover->installEventFilter(this);
    m_gradientPopover = popover;
}

void GXGradientPanelController::showPanelWithGradient(const Gradient& gradient, QWidget* sender, QObject* controller)
{
    Q_UNUSED(gradient);
    if (!sender || !controller) {
        qCWarning(lcGradientPanel) << "The gradient pop-over needs a sender and a window; nothing shown";
        return;
    }
    loadPanel();
    bindTo(controller);
    // Colours come from the current appearance when painted: a repaint
    // takes up a change made while the pop-over was hidden.
    m_gradientPanelContainerView->update();
    placeNextTo(sender);
    m_gradientPopover->show();
    m_gradientPopover->raise();
}

void GXGradientPanelController::bindTo(QObject* controller)
{
    // Made again at every showing, so the editor follows the window that
    // opened it last, whichever window bound it before.
    delete m_binding.data();
    disconnect(m_controllerGone);
    m_boundController = controller;
    m_binding = new Binding(m_gradientControl, "value", controller, gradientKeyPath);
    // A window that goes takes its binding along: the editor must not write
    // into a document that is closing.
    m_controllerGone = connect(controller, &QObject::destroyed, this, [this] {
        delete m_binding.data();
        hidePanel();
    });
}

void GXGradientPanelController::placeNextTo(QWidget* sender)
{
    // At the sender's side, on the screen and clear of the toolbar.
    WindowAdditions::placePopover(*m_gradientPopover, *sender, WindowAdditions::PopoverEdge::Beside, kEdgeGap);
}

void GXGradientPanelController::hidePanel()
{
    if (m_gradientPopover && m_gradientPopover->isVisible())
        m_gradientPopover->hide();
}

bool GXGradientPanelController::isVisible() const
{
    return m_gradientPopover && m_gradientPopover->isVisible();
}

bool GXGradientPanelController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_gradientPopover && event->type() == QEvent::Hide)
        emit popoverWillClose();
    return QObject::eventFilter(watched, event);
}
