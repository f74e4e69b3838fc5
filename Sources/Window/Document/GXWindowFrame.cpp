// The document window's frame: kept below the top of the screen, the zoom
// toggle, and the frame commands of the Window menu.

#include "Sources/Window/Document/GXGeneralWindowController.h"

#include "Sources/Core3/Document/GX3Document.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

QRect GXGeneralWindowController::frameKeptBelowTop(const QRect& frame, const QRect& available)
{
    QRect kept = frame;
    if (available.isValid() && kept.top() < available.top())
        kept.moveTop(available.top());
    return kept;
}

void GXGeneralWindowController::setFrame(const QRect& frame)
{
    // The outer frame includes the title bar the window manager draws; the
    // geometry Qt sets is the client area inside it.
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    const QMargins margins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                           outer.bottom() - inner.bottom());
    QScreen* target = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect kept = frameKeptBelowTop(frame, target ? target->availableGeometry() : QRect());
    setGeometry(kept.marginsRemoved(margins));
}

void GXGeneralWindowController::zoom()
{
    // Maximised from the title bar: the window manager holds the frame, and
    // Zoom gives the window its own frame back.
    if (isMaximized()) {
        showNormal();
        m_zoomed = false;
        return;
    }
    if (!m_zoomed) {
        m_originalFrame = frame();
        QScreen* target = screen() ? screen() : QGuiApplication::primaryScreen();
        if (!target)
            return;
        setFrame(target->availableGeometry());
        m_zoomed = true;
    } else {
        setFrame(m_originalFrame);
        m_zoomed = false;
    }
}

bool GXGeneralWindowController::canBecomeMainWindow(const QWidget* window)
{
    if (!window || !window->isWindow())
        return false;
    const Qt::WindowType type = window->windowType();
    if (type == Qt::Tool || type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen)
        return false;
    return dynamic_cast<const GXGeneralWindowController*>(window) != nullptr;
}

bool GXGeneralWindowController::validateFrameCommand(const QByteArray& action, GXCommandState& state) const
{
    // The flags the window was made with decide, not whether it has a title
    // bar: a window without a minimise button cannot be minimised from the
    // menu either.
    if (action == "performMiniaturize:") {
        state.enabled = windowFlags().testFlag(Qt::WindowMinimizeButtonHint);
        return true;
    }
    if (action == "performZoom:") {
        state.enabled = windowFlags().testFlag(Qt::WindowMaximizeButtonHint);
        return true;
    }
    return false;
}

bool GXGeneralWindowController::performFrameCommand(const QByteArray& action)
{
    if (action == "performMiniaturize:") {
        showMinimized();
        return true;
    }
    if (action == "performZoom:") {
        zoom();
        return true;
    }
    return false;
}

void GXGeneralWindowController::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous() || m_frameShown)
        return;
    // The frame the window opens with is the one a zoom-out before any
    // zoom-in returns to; a frame placed above the screen's top comes down.
    m_frameShown = true;
    QScreen* target = screen() ? screen() : QGuiApplication::primaryScreen();
    if (target && frameKeptBelowTop(frame(), target->availableGeometry()) != frame())
        setFrame(frame());
    m_originalFrame = frame();
}
