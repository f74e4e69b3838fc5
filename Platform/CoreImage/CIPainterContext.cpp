/*
 * Draws engine images onto a QPainter through a context built from the caller's options. A draw
 * measures how many device pixels the destination covers, renders the source rectangle at that
 * size and paints the result as a bitmap picture. The overload taking a point only works out a
 * destination and passes it on.
 */
#include "Platform/CoreImage/CIPainterContext.h"

#include "Platform/CoreImage/CIFilterConstants.h"
#include "Platform/CoreImage/CIImageConversions.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Image.h"

#include <QPainter>

#include <cmath>

CIPainterContext::CIPainterContext(QPainter& painter, const QVariantMap& options)
    : m_painter(&painter), m_context(options)
{
}

bool CIPainterContext::isSoftwareRenderer() const
{
    return m_context.options().value(kCIContextUseSoftwareRenderer).toBool();
}

bool CIPainterContext::drawImage(const CIImage& image, const QRectF& inRect, const QRectF& fromRect) const
{
    if (image.isEmpty() || inRect.isEmpty() || !m_painter->isActive())
        return false;
    // On a device with a scale of 2, a 50 x 40 rectangle is rendered at 100 x 80 pixels, which
    // keeps it sharp.
    const QRectF device = m_painter->deviceTransform().mapRect(inRect);
    QSize pixels(std::max(1, int(std::ceil(device.width() - 1e-6))), std::max(1, int(std::ceil(device.height() - 1e-6))));
    const qint64 area = qint64(pixels.width()) * pixels.height();
    if (area > CIContext::maximumRenderPixels()) {
        // Scaling both sides by the square root brings the area down to the limit and roughly
        // keeps the proportions.
        const double shrink = std::sqrt(double(CIContext::maximumRenderPixels()) / double(area));
        pixels = QSize(std::max(1, int(pixels.width() * shrink)), std::max(1, int(pixels.height() * shrink)));
    }
    const QImage rendered = renderRectToPixels(image, fromRect, pixels, m_context);
    if (rendered.isNull())
        return false;
    auto bitmap = std::make_shared<BitmapImageRep>(rendered);
    // The size is in the painter's units, not pixels: the 100 x 80 render above still measures 50
    // x 40.
    bitmap->setSize(inRect.size());
    return Image::imageWithRepresentation(bitmap).drawInRect(*m_painter, inRect, QRectF(),
                                                             m_painter->compositionMode(), 1.0, true);
}

bool CIPainterContext::drawImage(const CIImage& image, const QPointF& atPoint, const QRectF& fromRect) const
{
    // Reusing the source size as the destination size draws one image unit per painter unit.
    return drawImage(image, QRectF(atPoint, fromRect.size()), fromRect);
}
