// GX3StyleUnit2D: how the style turns the layer's content and its units into
// one picture, how it draws itself (as vectors where the output keeps them,
// otherwise as that picture) and how far its drawing reaches.
//
// The glow, the inner shadow and the drop shadow are not part of the picture:
// the canvas layer and the layer's export add them around it.

#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"

#include "Platform/CoreImage/CIColorKernel.h"
#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"

#include <QMutexLocker>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace {

// The mask's coverage keeps the picture: c × min(b.alpha, 1), colour and
// alpha together, so a mask brighter than opaque never brightens it. Built
// once per process, whichever thread composes first.
const CIColorKernel& maskKernel()
{
    static const CIColorKernel kernel = CIColorKernel::kernelWithPixelFunction(
        QStringLiteral("composeWithMask"), [](const CIColorKernelSpan& span, int i) {
            const CIFloat4 c = span.in[0][i];
            const CIFloat4 b = span.in[1][i];
            return c * std::min(b[3], 1.0f);
        });
    return kernel;
}

// A clip of more rectangles than this is drawn under as a whole picture.
constexpr int kMostClipParts = 32;

// The whole canvas-layer area around content at `rect`: the content's
// margin lies on every side.
QRectF wholeArea(const QRectF& rect)
{
    return QRectF(rect.x(), rect.y(), rect.width() + 2.0 * rect.x(), rect.height() + 2.0 * rect.y());
}

} // namespace

// ---- Composition ----------------------------------------------------------------------

CIImage GX3StyleUnit2D::contentImageForRect(const QRectF& rect, double scale, bool isExport)
{
    if (!m_dataProvider)
        return CIImage();
    GX3Layer* owner = layer();
    return m_dataProvider->ciImageForRect(rect, scale, owner ? owner->effectsScaleFactor() : 1.0, isExport);
}

CIImage GX3StyleUnit2D::fillImageForRect(const QRectF& rect, double scale, const CIImage& content, bool depthMap,
                                         bool isExport)
{
    // Colourising paints the fill in one colour whatever the fill is: the
    // gradient unit lends itself for it and is put back as it was, without
    // a notice, so that composing never asks for another render.
    if (m_colorizeWithSolidColor && !content.isEmpty()) {
        const qint32 type = m_gradientUnit->type();
        const QColor color = m_gradientUnit->color();
        m_gradientUnit->setTypeAndColor(GX3GradientUnit::Solid, m_colorizeColor);
        const CIImage fill = m_gradientUnit->ciImageForRect(rect, scale, content, depthMap, isExport);
        m_gradientUnit->setTypeAndColor(type, color);
        return fill;
    }
    switch (m_fillType) {
    case FillColor:
    case FillGradient:
        return m_gradientUnit->ciImageForRect(rect, scale, content, depthMap, isExport);
    case FillTexture:
        return m_textureUnit->ciImageForRect(rect, scale, content, depthMap, isExport);
    case FillShading:
        return m_shaderUnit->ciImageForRect(rect, scale, content, depthMap, isExport);
    case FillPictureSpray:
        return m_pictureSprayUnit->ciImageForRect(rect, scale, content, depthMap, isExport);
    default:
        return CIImage();
    }
}

CIImage GX3StyleUnit2D::imageByMasking(const CIImage& image, const CIImage& mask)
{
    if (image.isEmpty())
        return CIImage();
    if (mask.isEmpty())
        return image;
    return maskKernel().applyWithExtent(image.extent(), {QVariant::fromValue(image), QVariant::fromValue(mask)});
}

CIImage GX3StyleUnit2D::ciImageForRect(const QRectF& rect, double scale, bool depthMap, bool isExport)
{
    QMutexLocker lock(&m_drawLock);
    // A layer without size, or a scale no picture has, has nothing to show.
    if (!(scale > 0.0) || !std::isfinite(scale) || !(rect.width() > 0.0) || !(rect.height() > 0.0))
        return CIImage();

    // A picture spray without strokes never looks at the content: it is not
    // made.
    const bool strokes = m_strokeUnit->isStroke();
    const CIImage content =
        m_fillType == FillPictureSpray && !strokes ? CIImage() : contentImageForRect(rect, scale, isExport);

    const CIImage strokeImage =
        strokes ? m_strokeUnit->ciImageForRect(rect, scale, content, depthMap, isExport) : CIImage();

    CIImage result = strokeImage;
    if (m_isFill) {
        // The fill lies over the strokes; without a fill picture there is
        // nothing, strokes included.
        const CIImage fill = fillImageForRect(rect, scale, content, depthMap, isExport);
        result = fill.isEmpty() || strokeImage.isEmpty() ? fill : fill.imageByCompositingOverImage(strokeImage);
    }

    if (m_maskUnit->isMask() && !result.isEmpty())
        result = imageByMasking(result, m_maskUnit->maskImageForRect(wholeArea(rect), float(scale), true));
    return result;
}

// ---- Drawing ---------------------------------------------------------------------------

void GX3StyleUnit2D::draw(QPainter& painter, const QRectF& rect, float scale, const QRectF& clipRect, bool isExport,
                          bool canBeVector)
{
    QMutexLocker lock(&m_drawLock);
    if (!(isExport && canBeVector)) {
        drawImageAtExtent(painter, ciImageForRect(rect, scale, false, isExport));
        return;
    }

    painter.save();
    painter.scale(scale, scale);
    if (m_strokeUnit->isStroke())
        m_strokeUnit->draw(painter, rect, 1.0f, clipRect);
    if (m_isFill) {
        // Shading and picture-spray fills have no vector form.
        if (m_fillType == FillColor || m_fillType == FillGradient)
            m_gradientUnit->draw(painter, rect, scale, clipRect);
        else if (m_fillType == FillTexture)
            m_textureUnit->draw(painter, rect, scale, clipRect);
        if (m_maskUnit->isMask()) {
            const CIImage mask = m_maskUnit->maskImageForRect(wholeArea(rect), scale, true);
            const QRectF extent = mask.extent();
            if (!mask.isEmpty() && !extent.isEmpty() && !CIImage::isInfinite(extent)) {
                const QImage pixels = CIContext().createImage(mask, extent);
                if (!pixels.isNull())
                    Image::imageWithQImage(pixels).drawInRect(painter, QRectF(QPointF(0, 0), wholeArea(rect).size()),
                                                              QRectF(), QPainter::CompositionMode_DestinationIn, 1.0,
                                                              false);
            }
        }
    }
    painter.restore();
}

void GX3StyleUnit2D::drawDepthMapInRect(QPainter& painter, const QRectF& rect, float scale, const QRectF&)
{
    QMutexLocker lock(&m_drawLock);
    drawImageAtExtent(painter, ciImageForRect(rect, scale, true, true));
}

void GX3StyleUnit2D::drawImageAtExtent(QPainter& painter, const CIImage& image)
{
    if (image.isEmpty() || !painter.isActive())
        return;
    const QRectF extent = image.extent();
    if (extent.isEmpty() || CIImage::isInfinite(extent))
        return;
    const QRect pixels = extent.toAlignedRect();
    // Under a clip of a few rectangles in the picture's own axes, only the
    // pixels inside it are worked out: those outside would not be drawn.
    // Each rectangle with two pixels to spare, for the edge of a clip path
    // that its region leaves out; disjoint, so that no pixel is laid twice.
    QRegion parts(pixels);
    if (painter.hasClipping() && painter.transform().type() <= QTransform::TxScale) {
        const QRegion clip = painter.clipRegion();
        if (!clip.isEmpty() && clip.rectCount() <= kMostClipParts) {
            QRegion grown;
            for (const QRect& rect : clip)
                grown += rect.adjusted(-2, -2, 2, 2);
            parts = grown.intersected(pixels);
        }
    }
    for (const QRect& part : parts) {
        const QImage rendered = CIContext().createImage(image, QRectF(part));
        if (rendered.isNull())
            continue;
        // Drawn in the painter's own coordinates, not upright on the device:
        // a mirrored context mirrors the picture, as it mirrors vectors.
        Image::imageWithQImage(rendered).drawInRect(painter, QRectF(part), QRectF(),
                                                    QPainter::CompositionMode_SourceOver, 1.0, false);
    }
}

// ---- Extent and abilities ---------------------------------------------------------------

QRectF GX3StyleUnit2D::drawingBounds(const QRectF& rect, quint32 flags) const
{
    QRectF bounds = rect;
    const bool strokes = m_strokeUnit->isStroke() && (flags & kBoundsStrokes);
    if (strokes)
        bounds = m_strokeUnit->extentBound(rect);
    if (m_dataProvider && (flags & kBoundsContentGap)) {
        const QSizeF gap = m_dataProvider->gapSizeForSize(rect.size());
        if (gap.width() > 0.0 || gap.height() > 0.0) {
            const QMarginsF margins(gap.width(), gap.height(), gap.width(), gap.height());
            bounds = strokes ? bounds.united(rect.marginsAdded(margins)) : bounds.marginsAdded(margins);
        }
    }
    // Pictures reach beyond the content whether the fill shows or not.
    if (m_fillType == FillPictureSpray && m_pictureSprayUnit)
        bounds = m_pictureSprayUnit->extentBound(bounds);
    if ((flags & kBoundsShadow) && isShadow())
        bounds = bounds.united(m_shadowUnit->extentBound(bounds));
    if ((flags & kBoundsGlow) && isGlow())
        bounds = bounds.united(m_glowUnit->extentBound(bounds));
    // The inner shadow is measured on the content alone.
    if ((flags & kBoundsInnerShadow) && m_innerShadowUnit->isInnerShadow())
        bounds = bounds.united(m_innerShadowUnit->extentBound(rect));
    return bounds;
}

bool GX3StyleUnit2D::canBeVector() const
{
    if (m_maskUnit->isMask())
        return false;
    if (m_dataProvider && m_dataProvider->isImageProvider())
        return false;
    if (m_fillType == FillShading || m_fillType == FillPictureSpray)
        return false;
    return !m_innerShadowUnit->isInnerShadow() && !isShadow() && !isGlow();
}

bool GX3StyleUnit2D::hasDepthMap() const
{
    return m_isFill && (m_fillType == FillShading || m_fillType == FillPictureSpray);
}

bool GX3StyleUnit2D::clipRectUsed(const QRectF& clipRect) const
{
    if (!m_isFill)
        return false;
    if (m_fillType == FillPictureSpray)
        return m_pictureSprayUnit->clipRectUsed(clipRect);
    if (m_fillType == FillShading)
        return m_shaderUnit->clipRectUsed(clipRect);
    return false;
}
