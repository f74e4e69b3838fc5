/*
 * Lays out scrolling content under or beside its scroll bars, and splits views with a coloured
 * divider. Layout goes through tile(), which runs after resizes, layout requests, shows and range
 * changes. A style notification sets a process-wide flag, replaces the bars and lays out again,
 * but only views made with Origin::InterfaceFile listen for it. Wheel events go to an enclosing
 * scroll area, into sideways scrolling or to the platform. Divider handles ask their split view
 * for the colour whenever they paint.
 */
#include "Sources/Controls/GXSharpScrollView.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Controls/GXSharpScroller.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <atomic>
#include <cmath>

namespace {
std::atomic<bool> styleSystemInitialized{false};
} // namespace

GXSharpScrollView::GXSharpScrollView(QWidget* parent, Origin origin)
    : QScrollArea(parent), m_pureOverlayMode(GXWorkspace::isMojaveOrBetter())
{
    setFrameShape(QFrame::NoFrame);
    // The content takes the keyboard, not the frame around it.
    setFocusPolicy(Qt::NoFocus);
    watchScrollBars();
    if (origin == Origin::InterfaceFile) {
        // The lambda holds a bare this, so the destructor has to remove the observer. Views made
        // in code skip this block and keep the platform's bars until scrollerInit() is called.
        NotificationCenter::defaultCenter().addObserver(preferredScrollerStyleDidChangeNotification, this,
                                                        [this](const Notification&) { preferredScrollerStyleDidChange(); });
        scrollerInit();
    }
}

GXSharpScrollView::~GXSharpScrollView()
{
    NotificationCenter::defaultCenter().removeObservers(this);
}

void GXSharpScrollView::setPureOverlayMode(bool pure)
{
    m_pureOverlayMode = pure;
    tile();
}

void GXSharpScrollView::tile()
{
    // Changing the margins resizes the viewport, which leads back here through resizeEvent(); the
    // flag ends that recursion.
    if (m_tiling)
        return;
    m_tiling = true;
    // The platform lays the scroll bars beside the content; in pure overlay
    // mode the content then grows under them by their extents.
    QMargins margins;
    if (m_pureOverlayMode) {
        // The bars sit in container widgets, whose visibility and size count here. A vertical
        // container 15 wide gives a right margin of -15, so the viewport gains 15. A hidden
        // container leaves its margin at 0, as does turning the mode off.
        const QWidget* vertical = verticalScrollBar()->parentWidget();
        const QWidget* horizontal = horizontalScrollBar()->parentWidget();
        if (vertical && vertical != this && vertical->isVisibleTo(this))
            margins.setRight(-vertical->width());
        if (horizontal && horizontal != this && horizontal->isVisibleTo(this))
            margins.setBottom(-horizontal->height());
    }
    if (margins != viewportMargins())
        setViewportMargins(margins);
    // The viewport now overlaps the bars and would cover them if it were stacked above them.
    if (m_pureOverlayMode)
        viewport()->lower();
    m_tiling = false;
}

void GXSharpScrollView::watchScrollBars()
{
    // The platform lays the scroll bars out again when their ranges change;
    // the overlay follows right after.
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
        connect(bar, &QScrollBar::rangeChanged, this, [this] { tile(); }, Qt::QueuedConnection);
}

void GXSharpScrollView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    tile();
}

bool GXSharpScrollView::event(QEvent* event)
{
    const bool result = QScrollArea::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        tile();
    return result;
}

bool GXSharpScrollView::scrollerStyleSystemInitialized()
{
    return styleSystemInitialized.load();
}

void GXSharpScrollView::preferredScrollerStyleDidChange()
{
    styleSystemInitialized.store(true);
    scrollerInit();
    tile();
    update();
}

QScrollBar* GXSharpScrollView::scrollerWithOrientation(Qt::Orientation orientation) const
{
    // A plain platform bar needs Mojave or later, native controls and m_overlayScrollers off. That
    // flag counts only when a bar is made, so a change waits for the next scrollerInit(). The new
    // bar has no parent; the scroll area takes ownership on installing it.
    if (!GXWorkspace::isMojaveOrBetter() || m_overlayScrollers || !GXWorkspace::isNativeControls())
        return new GXSharpScroller(orientation);
    return new QScrollBar(orientation);
}

void GXSharpScrollView::scrollerInit()
{
    if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        setVerticalScrollBar(scrollerWithOrientation(Qt::Vertical));
    if (horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        setHorizontalScrollBar(scrollerWithOrientation(Qt::Horizontal));
    // Installing a bar deletes the former one along with its connections, so the new bars must be
    // watched afresh.
    watchScrollBars();
}

bool GXSharpScrollView::areScrollersOverlay() const
{
    return m_pureOverlayMode;
}

int GXSharpScrollView::horizontalWheelDistance(double deltaX, double deltaY)
{
    // One notch gives 4. A sum of 0.625 gives 2.5 and so 2, while 0.875 gives 3.5 and so 4.
    const float distance = static_cast<float>((deltaX + deltaY) * 4.0);
    // The default rounding mode rounds halves to even.
    return static_cast<int>(std::nearbyint(distance));
}

void GXSharpScrollView::wheelEvent(QWheelEvent* event)
{
    if (m_passThruScrolling) {
        // The next scrolling view up the chain scrolls instead.
        for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
            if (auto* enclosing = qobject_cast<QAbstractScrollArea*>(up)) {
                QCoreApplication::sendEvent(enclosing->viewport(), event);
                return;
            }
        }
        event->ignore();
        return;
    }
    // Pixel deltas or a scroll phase mark a touchpad, which keeps the platform's handling even
    // when sideways scrolling is preferred.
    const bool touchpad = !event->pixelDelta().isNull() || event->phase() != Qt::NoScrollPhase;
    if (!m_preferHorizontalScrolling || touchpad) {
        QScrollArea::wheelEvent(event);
        return;
    }
    // One notch of a mouse wheel is one unit of 120 eighths of a degree.
    const QPointF units = QPointF(event->angleDelta()) / 120.0;
    const int distance = horizontalWheelDistance(units.x(), units.y());
    QScrollBar* bar = horizontalScrollBar();
    // A positive notch moves the bar back by 4, and setValue() holds the result within the range.
    bar->setValue(bar->value() - distance);
    event->accept();
}

// ---- GXSplitView ----------------------------------------------------------------------------

namespace {

class ColoredHandle : public QSplitterHandle
{
public:
    ColoredHandle(Qt::Orientation orientation, GXSplitView* parent)
        : QSplitterHandle(orientation, parent), m_view(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const QColor color = m_view->colorOfDivider();
        if (!color.isValid()) {
            QSplitterHandle::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.fillRect(rect(), color);
    }

private:
    GXSplitView* m_view;
};

} // namespace

GXSplitView::GXSplitView(QWidget* parent, Origin origin)
    : QSplitter(parent)
{
    if (origin == Origin::Code)
        m_colorOfDivider = ColorAdditions::sharpBackgroundViewColor();
    setHandleWidth(1);
}

void GXSplitView::setColorOfDivider(const QColor& color)
{
    m_colorOfDivider = color;
    // The handles store no colour of their own, so a repaint is enough.
    for (int i = 0; i < count(); ++i)
        if (QSplitterHandle* h = handle(i))
            h->update();
}

QSplitterHandle* GXSplitView::createHandle()
{
    return new ColoredHandle(orientation(), this);
}
