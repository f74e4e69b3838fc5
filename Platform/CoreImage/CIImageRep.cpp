/*
 * Lets a recipe be used wherever a picture representation is expected. The factory refuses extents
 * without a usable pixel size, and the private constructor relies on that when it truncates them.
 * Each draw renders the whole extent afresh for the device pixels it covers and keeps no result,
 * so a large or zoomed destination gets its own detail.
 */
#include "Platform/CoreImage/CIImageRep.h"

#include "Platform/CoreImage/CIImageConversions.h"

#include <QPainter>

#include <cmath>

CIImageRep::CIImageRep(const CIImage& image) : m_image(image)
{
    const QRectF e = image.extent();
    setSize(e.size());
    // These casts are defined only because the factory has already bounded both sides below
    // INT_MAX.
    setPixelsWide(int(e.width()));
    setPixelsHigh(int(e.height()));
    setAlpha(true);
    setOpaque(false);
}

std::shared_ptr<CIImageRep> CIImageRep::imageRepWithCIImage(const CIImage& image)
{
    const QRectF e = image.extent();
    if (image.isEmpty() || CIImage::isInfinite(e) || !std::isfinite(e.x()) || !std::isfinite(e.y())
        || e.width() >= double(INT_MAX) || e.height() >= double(INT_MAX))
        return nullptr;
    return std::shared_ptr<CIImageRep>(new CIImageRep(image));
}

bool CIImageRep::drawInRect(QPainter& painter, const QRectF& rect) const
{
    if (rect.isEmpty())
        return false;
    // Rendered at the destination's device pixels: the recipe has no pixel
    // size of its own worth keeping.
    const QRectF device = painter.deviceTransform().mapRect(rect);
    // The 1e-6 absorbs rounding in the transform: 100.0000001 gives 100 pixels, not 101. The lower
    // bound of 1 keeps very thin destinations drawable.
    QSize pixels(std::max(1, int(std::ceil(device.width() - 1e-6))), std::max(1, int(std::ceil(device.height() - 1e-6))));
    const qint64 area = qint64(pixels.width()) * pixels.height();
    if (area > CIContext::maximumRenderPixels()) {
        // Both sides shrink by the square root of the ratio: an area four times the limit gives
        // 0.5, so each side is halved.
        const double shrink = std::sqrt(double(CIContext::maximumRenderPixels()) / double(area));
        pixels = QSize(std::max(1, int(pixels.width() * shrink)), std::max(1, int(pixels.height() * shrink)));
    }
    const QImage rendered = renderRectToPixels(m_image, m_image.extent(), pixels);
    if (rendered.isNull())
        return false;
    // After a shrink the render has fewer pixels than the device area, and the painter stretches
    // it over the rectangle.
    painter.drawImage(rect, rendered, QRectF(0, 0, rendered.width(), rendered.height()));
    return true;
}

std::shared_ptr<ImageRepresentation> CIImageRep::clone() const
{
    // The recipe is immutable: the clone shares it.
    return std::shared_ptr<CIImageRep>(new CIImageRep(*this));
}
