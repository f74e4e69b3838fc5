#include "Sources/Controls/GXCGCIImageView.h"

#include "Sources/Environment/CoreImageContexts.h"

#include <QMouseEvent>
#include <QPainter>

GXCGCIImageView::GXCGCIImageView(QWidget* parent)
    : QWidget(parent)
    , m_preview(std::make_unique<GXDepthMapPreview>())
{
    setMouseTracking(true);
}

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

void GXCGCIImageView::mouseMoveEvent(QMouseEvent* event)
{
    m_trackPoint = trackPointFor(event->position(), QSizeF(size()));
    QWidget::mouseMoveEvent(event);
    update();
}

void GXCGCIImageView::paintEvent(QPaintEvent*)
{
    const CIImage image = m_preview->drawImageForTrackPoint(m_trackPoint);
    if (image.isEmpty() || CIImage::isInfinite(image.extent()))
        return;
    QPainter painter(this);
    // The picture is laid out in points and rendered at the device's pixels.
    const QRectF fitted = fittedRect(image.extent().size(), QSizeF(size()));
    // y-up rectangle to the widget's y-down one.
    const QRectF target(fitted.x(), height() - fitted.bottom(), fitted.width(), fitted.height());
    CIContextByPrefs(painter).drawImage(image, target, image.extent());
}
