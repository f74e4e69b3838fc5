#include "Sources/Controls/GXCGCIImageView.h"

#include "Platform/CoreImage/CIContext.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

namespace {

// One frame at a time: the engine spreads each frame over every core.
QThreadPool* depthPreviewFramePool()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        return made;
    }();
    return pool;
}

} // namespace

GXCGCIImageView::GXCGCIImageView(QWidget* parent)
    : QWidget(parent)
    , m_preview(std::make_unique<GXDepthMapPreview>())
{
    setMouseTracking(true);
}

GXCGCIImageView::~GXCGCIImageView() = default;

QPointF GXCGCIImageView::trackPointFor(const QPointF& widgetPoint, const QSizeF& size)
{
    if (size.isEmpty())
        return {};
    // The widget's y runs down; the track point's is taken y-up.
    const double yUp = size.height() - widgetPoint.y();
    return QPointF(1 - 2 * widgetPoint.x() / size.width(), 1 - 2 * yUp / size.height());
}

QRectF GXCGCIImageView::destRect() const
{
    return destRectFor(QSizeF(size()), devicePixelRatioF());
}

QRectF GXCGCIImageView::destRectFor(const QSizeF& bounds, qreal ratio)
{
    // The ratio is taken in single precision, as the screen reports it.
    const double scale = static_cast<float>(ratio);
    return QRectF(0, 0, bounds.width() * scale, bounds.height() * scale);
}

QRectF GXCGCIImageView::fittedRect(const QSizeF& extent, const QSizeF& bounds)
{
    QSizeF size = extent;
    if (!extent.isEmpty() && extent != bounds) {
        const double k = static_cast<float>(std::min(bounds.width() / extent.width(), bounds.height() / extent.height()));
        size = extent * k;
    }
    return QRectF((bounds.width() - size.width()) / 2, (bounds.height() - size.height()) / 2, size.width(),
                  size.height());
}

void GXCGCIImageView::setTrackPoint(const QPointF& trackPoint)
{
    m_trackPoint = trackPoint;
    requestFrame();
}

void GXCGCIImageView::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    setTrackPoint(trackPointFor(event->position(), QSizeF(size())));
}

void GXCGCIImageView::requestFrame()
{
    if (m_rendering) {
        // Replaces whatever waited: the waiting frame takes the inputs and
        // track point of the moment it starts.
        m_frameWaiting = true;
        return;
    }
    startFrame();
}

void GXCGCIImageView::startFrame()
{
    m_rendering = true;
    m_frameWaiting = false;
    // The worker gets copies of the inputs, never the view; the answer comes
    // back through an object of the main thread that outlives every view.
    static QObject* const mainThread = new QObject;
    const GXDepthMapPreview inputs = *m_preview;
    const QPointF trackPoint = m_trackPoint;
    QPointer<GXCGCIImageView> view(this);
    depthPreviewFramePool()->start([inputs, trackPoint, view] {
        QImage frame;
        const CIImage image = inputs.drawImageForTrackPoint(trackPoint);
        if (!image.isEmpty() && !CIImage::isInfinite(image.extent()))
            frame = CIContext().createImage(image, image.extent());
        QMetaObject::invokeMethod(
            mainThread,
            [view, frame, trackPoint] {
                if (view)
                    view->finishFrame(frame, trackPoint);
            },
            Qt::QueuedConnection);
    });
}

void GXCGCIImageView::finishFrame(const QImage& frame, const QPointF& trackPoint)
{
    m_rendering = false;
    m_frame = frame;
    m_frameTrackPoint = trackPoint;
    update();
    emit frameRendered();
    if (m_frameWaiting)
        startFrame();
}

void GXCGCIImageView::paintEvent(QPaintEvent*)
{
    if (m_frame.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF fitted = fittedRect(QSizeF(m_frame.size()), QSizeF(size()));
    // y-up rectangle to the widget's y-down one.
    const QRectF target(fitted.x(), height() - fitted.bottom(), fitted.width(), fitted.height());
    painter.drawImage(target, m_frame);
}
