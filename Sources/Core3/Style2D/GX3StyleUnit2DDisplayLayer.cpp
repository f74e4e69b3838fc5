// GX3StyleUnit2D: the picture a canvas display layer shows.

#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"

#include "Platform/Animation/CALayer.h"
#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"
#include "Platform/CoreImage/CIImageConversions.h"
#include "Sources/Core3/Layer/GX3Layer.h"

#include <QPainter>

#include <cmath>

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
    // The glow lies behind the layer, the inner shadow in front of it; each
    // shows only while its unit is on and the layer visible.
    const bool visible = this->layer() && this->layer()->isVisible();
    if (std::unique_ptr<CALayer> glow = layer->makeDependentLayer()) {
        glow->setHidden(!(m_glowUnit->isGlow() && visible));
        parent->addSublayer(std::move(glow));
    }
    if (std::unique_ptr<CALayer> innerShadow = layer->makeDependentLayer2()) {
        innerShadow->setHidden(!(m_innerShadowUnit->isInnerShadow() && visible));
        parent->addSublayer(std::move(innerShadow));
    }
    layer->setTransform(QTransform());
    layer->updateSize();
    layer->setNeedsDisplay();
    return layer;
}

CIImage GX3StyleUnit2D::ciImageForCALayer(double scale)
{
    GX3Layer* owner = layer();
    if (!owner || !(scale > 0.0) || !std::isfinite(scale))
        return CIImage();
    const QSizeF size = owner->size();
    if (!(size.width() > 0.0) || !(size.height() > 0.0))
        return CIImage();
    // The content rectangle inside the display layer, which is larger than
    // the content by the drawing bounds.
    const QRectF bounds = drawingBounds(QRectF(QPointF(0, 0), size), kDisplayLayerBounds);
    return ciImageForRect(QRectF(-bounds.x(), -bounds.y(), size.width(), size.height()), scale, false, false);
}

QImage GX3StyleUnit2D::renderForCALayer(const CIImage& recipe, const QRectF& drawable, double scale, QRectF* covered)
{
    if (covered)
        *covered = QRectF();
    if (recipe.isEmpty() || !(scale > 0.0) || !std::isfinite(scale) || drawable.isEmpty())
        return QImage();
    // Whole pixels, so that the picture is not resampled on its way.
    const double left = std::floor(drawable.left() * scale);
    const double bottom = std::floor(drawable.top() * scale);
    const double width = std::ceil(drawable.right() * scale) - left;
    const double height = std::ceil(drawable.bottom() * scale) - bottom;
    if (!(width > 0.0) || !(height > 0.0) || !std::isfinite(width) || !std::isfinite(height)
        || width * height > double(CIContext::maximumRenderPixels()))
        return QImage();
    const QRectF pixels(left, bottom, width, height);
    QImage image = renderRectToPixels(recipe, pixels, QSize(int(width), int(height)));
    if (image.isNull()) {
        // Nothing drawn there: transparent pixels, not an error.
        image = QImage(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    if (covered)
        *covered = QRectF(left / scale, bottom / scale, width / scale, height / scale);
    return image;
}

QImage GX3StyleUnit2D::imageForCALayer(const QRectF& drawable, double scale)
{
    return renderForCALayer(ciImageForCALayer(scale), drawable, scale);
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
    painter.scale(1, -1);
    painter.drawImage(area, image);
    painter.restore();
}
