// GX3StyleUnit2D: the picture a canvas display layer shows.

#include "Sources/Core3/GX3StyleUnit2D.h"

#include "Platform/Animation/CALayer.h"
#include "Platform/CoreImage/CIContext.h"
#include "Sources/Core3/GX3Layer.h"

#include <QPainter>

#include <cmath>

// The parent owns the new layer; the caller gets a plain pointer it must not delete, or null
// without a parent or a device layer.
CALayer* GX3StyleUnit2D::makeCALayer(CALayer* parent, const QRectF& rect, double position)
{
    if (!parent)
        return nullptr;
    std::unique_ptr<CALayer> made = CALayer::createNewDependsOnDevice();
    if (!made)
        return nullptr;
    made->setAnchorPoint(QPointF(0, 0));
    made->setContentsScale(parent->contentsScale());
    CALayer* layer = parent->addSublayer(std::move(made));
    layer->setZPosition(position);
    layer->setDelegate(this);
    // A plain layer (no canvas installed) still shows where the layer is.
    if (layer->bounds().isEmpty())
        layer->setFrame(drawingBounds(rect, kDisplayLayerBounds));
    layer->updateSize();
    layer->setNeedsDisplay();
    return layer;
}

QImage GX3StyleUnit2D::imageForCALayer(const QRectF& drawable, double scale)
{
    GX3Layer* owner = layer();
    // The negated comparison also turns away a NaN scale, which would slip past a test for scale
    // <= 0.
    if (!owner || !(scale > 0.0) || !std::isfinite(scale) || drawable.isEmpty())
        return QImage();
    const QSizeF size = owner->size();
    const QRectF bounds = drawingBounds(QRectF(QPointF(0, 0), size), kDisplayLayerBounds);
    const double width = std::ceil(drawable.width() * scale);
    const double height = std::ceil(drawable.height() * scale);
    // Tested as doubles before the casts to int, so an infinite or oversized picture ends here and
    // not in a bad cast.
    if (!(width > 0.0) || !(height > 0.0) || !std::isfinite(width) || !std::isfinite(height)
        || width * height > double(CIContext::maximumRenderPixels()))
        return QImage();
    QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Pixels of the drawable part, y up: the drawable's lower-left corner at
    // the bitmap's bottom row.
    painter.translate(0, height);
    painter.scale(1, -1);
    // Painter steps act on a coordinate in reverse order, this one first. For a drawable from y 10
    // to 60 at scale 2, y 10 is pixel 20, shifted to 0 and flipped to 100, the bottom edge; y 60
    // ends at 0.
    painter.translate(-drawable.x() * scale, -drawable.y() * scale);
    // The drawing's origin is the corner of bounds, not of the layer: bounds starting at (-20,
    // -10) put the layer at (20, 10). These are points; draw gets the scale separately.
    const QRectF layerRect(-bounds.x(), -bounds.y(), size.width(), size.height());
    draw(painter, layerRect, float(scale), QRectF(), false, false);
    painter.end();
    return image;
}

void GX3StyleUnit2D::drawLayer(CALayer& layer, QPainter& painter)
{
    const QRectF area = layer.bounds();
    const double scale = layer.contentsScale();
    const QImage image = imageForCALayer(QRectF(QPointF(0, 0), area.size()), scale);
    if (image.isNull())
        return;
    painter.save();
    // The bitmap's rows run top down; the painter's y runs up.
    painter.translate(0, area.top() + area.bottom());
    // With the shift above, y becomes top + bottom - y, so the area maps onto itself: in 10 to 50,
    // 10 and 50 trade places.
    painter.scale(1, -1);
    painter.drawImage(area, image);
    painter.restore();
}
