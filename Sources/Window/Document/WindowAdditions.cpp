#include "Sources/Window/Document/WindowAdditions.h"

#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Window/Document/GXWindowController.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <algorithm>

namespace WindowAdditions {

void positionFromPoint(QWidget& window, const QPoint& topLeft)
{
    window.move(topLeft);
    const QScreen* screen = window.screen();
    const QRect visible = screen ? screen->availableGeometry() : QRect(0, 0, 0, 0);
    // Frame edges, exclusive right and bottom, as the screen's area has them.
    QRect frame = window.frameGeometry();
    frame.moveTopLeft(topLeft);
    QPoint position = topLeft;
    if (frame.left() < visible.left())
        position.setX(visible.left());
    else if (frame.left() + frame.width() > visible.left() + visible.width())
        position.setX(visible.left() + visible.width() - frame.width());
    if (frame.top() + frame.height() > visible.top() + visible.height())
        position.setY(visible.top() + visible.height() - frame.height());
    if (position != topLeft)
        window.move(position);
}

namespace {

// The value moved into [low, high]; `low` when the range is empty.
int clampInto(int value, int low, int high)
{
    return std::max(low, std::min(value, high));
}

QRect availableAreaOf(const QWidget& widget)
{
    const QScreen* screen = widget.screen() ? widget.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

QRect popoverFrame(const QSize& size, const QRect& anchor, const QRect& area, const QRect& keepClear,
                   PopoverEdge edge, int gap)
{
    if (area.isEmpty())
        return QRect(anchor.bottomLeft() + QPoint(0, gap), size);
    // The band of the area the pop-over may use: all of it, or the part
    // above or below the toolbar.
    int top = area.top();
    int bottom = area.bottom();
    if (!keepClear.isEmpty() && keepClear.intersects(area)) {
        const int aboveRoom = keepClear.top() - area.top();
        const int belowRoom = area.bottom() - keepClear.bottom();
        const bool anchorAbove = anchor.center().y() < keepClear.top();
        bool below = !anchorAbove;
        const int wanted = size.height() + (edge == PopoverEdge::Below ? gap : 0);
        if (below && belowRoom < wanted && aboveRoom > belowRoom)
            below = false;
        else if (!below && aboveRoom < wanted && belowRoom > aboveRoom)
            below = true;
        if (below)
            top = keepClear.bottom() + 1;
        else
            bottom = keepClear.top() - 1;
    }
    const int bandHeight = std::max(0, bottom - top + 1);
    const int width = std::min(size.width(), area.width());
    const int height = std::min(size.height(), bandHeight);

    int x = 0;
    int y = 0;
    if (edge == PopoverEdge::Below) {
        x = anchor.center().x() - width / 2;
        y = anchor.bottom() + 1 + gap;
        if (y + height - 1 > bottom && anchor.top() - gap - height >= top)
            y = anchor.top() - gap - height;
    } else {
        x = anchor.right() + 1 + gap;
        if (x + width - 1 > area.right() && anchor.left() - gap - width >= area.left())
            x = anchor.left() - gap - width;
        y = anchor.center().y() - height / 2;
    }
    x = clampInto(x, area.left(), area.right() + 1 - width);
    y = clampInto(y, top, bottom + 1 - height);
    return QRect(x, y, width, height);
}

QRect toolbarFrame(const QWidget* view)
{
    const auto* window = view ? qobject_cast<const GXWindowController*>(view->window()) : nullptr;
    const QWidget* toolbar = window ? window->toolbarView() : nullptr;
    if (!toolbar || !toolbar->isVisible())
        return QRect();
    return QRect(toolbar->mapToGlobal(QPoint(0, 0)), toolbar->size());
}

void placePopover(QWidget& popover, const QWidget& sender, PopoverEdge edge, int gap)
{
    const QRect anchor(sender.mapToGlobal(QPoint(0, 0)), sender.size());
    const QRect frame = popoverFrame(popover.size(), anchor, availableAreaOf(sender), toolbarFrame(&sender), edge, gap);
    // A pop-over made smaller keeps its content usable down to its least
    // size; the frame is what the screen gives it.
    popover.setMinimumSize(popover.minimumSize().boundedTo(frame.size()));
    popover.setGeometry(frame);
}

namespace {

void moveFrameOnScreen(QWidget& window)
{
    const QRect area = availableAreaOf(window);
    if (area.isEmpty())
        return;
    QRect frame = window.frameGeometry();
    // A window larger than the screen's room shrinks to it first, so that all
    // of it can be brought onto the screen.
    const int tooWide = std::max(0, frame.width() - area.width());
    const int tooHigh = std::max(0, frame.height() - area.height());
    if (tooWide > 0 || tooHigh > 0) {
        window.resize(std::max(1, window.width() - tooWide), std::max(1, window.height() - tooHigh));
        frame = window.frameGeometry();
    }
    const QPoint inside(clampInto(frame.left(), area.left(), area.right() + 1 - frame.width()),
                        clampInto(frame.top(), area.top(), area.bottom() + 1 - frame.height()));
    if (inside != frame.topLeft())
        window.move(inside);
}

// A window just shown has no frame yet: the window manager adds it a moment
// later, and the title bar it adds may then reach above the screen. This
// watcher brings the window onto the screen again once its frame is known
// (its frame differs from its client area), and gives up after a while for
// a window that never gets one.
class WindowFrameWatcher : public QObject
{
public:
    explicit WindowFrameWatcher(QWidget& window)
        : QObject(&window)
        , m_window(window)
    {
        setObjectName(QStringLiteral("windowFrameWatcher"));
        window.installEventFilter(this);
        m_checks.setInterval(50);
        connect(&m_checks, &QTimer::timeout, this, [this] { check(); });
        m_checks.start();
        QTimer::singleShot(3000, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_window
            && (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show))
            QTimer::singleShot(0, this, [this] { check(); });
        return false;
    }

private:
    void check()
    {
        if (!m_window.isVisible() || m_window.frameGeometry() == m_window.geometry())
            return;
        m_checks.stop();
        moveFrameOnScreen(m_window);
        deleteLater();
    }

    QWidget& m_window;
    QTimer m_checks;
};

} // namespace

void keepOnScreen(QWidget& window)
{
    moveFrameOnScreen(window);
    const bool framed = window.frameGeometry() != window.geometry();
    if (framed || !window.isWindow() || window.windowFlags().testFlag(Qt::FramelessWindowHint)
        || window.findChild<WindowFrameWatcher*>(QStringLiteral("windowFrameWatcher"), Qt::FindDirectChildrenOnly))
        return;
    new WindowFrameWatcher(window);
}

QList<QWidget*> allSubviews(QWidget* view)
{
    QList<QWidget*> views;
    if (!view)
        return views;
    views.append(view);
    for (QObject* child : view->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            views.append(allSubviews(widget));
    }
    return views;
}

QWidget* tellHelpPageNotShown(QWidget* parent, const QUrl& page)
{
    auto* box = new QMessageBox(QMessageBox::Information, QCoreApplication::translate("WindowAdditions", "Help"),
                                QCoreApplication::translate("WindowAdditions", "The help page could not be shown."),
                                QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("helpPageNotShown"));
    box->setInformativeText(
        QCoreApplication::translate("WindowAdditions",
                                    "No program to show web pages answered. The page is the file %1; open it with a "
                                    "web browser.")
            .arg(page.isLocalFile() ? page.toLocalFile() : page.toString()));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}

} // namespace WindowAdditions
