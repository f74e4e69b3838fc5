/*
 * Turns a requested rectangle of an image recipe into pixels. The creating and rendering calls
 * first pass their rectangle through pixelsOf(), then prepare or check the target memory and hand
 * the image's node to CIRenderer. Image rows count upwards while QImage scan lines count
 * downwards, so the QImage paths flip rows; bitmaps and caller memory are filled from their bottom
 * row.
 */
#include "Platform/CoreImage/CIContext.h"

#include "Platform/CoreImage/CoreImageLogging.h"
#include "Platform/CoreImage/Engine/CIBufferPool.h"
#include "Platform/CoreImage/Engine/CIQImageNode.h"
#include "Platform/CoreImage/Engine/CIRenderer.h"
#include "Platform/CoreImage/Engine/CISrgb.h"
#include "Platform/Graphics/HugePageMemory.h"

#include <QColorSpace>
#include <QLoggingCategory>

namespace {

// The pixels of a render request, or an empty rectangle when refused.
CIPixelRect pixelsOf(const QRectF& rect)
{
    // infiniteRect() is built from finite doubles, so isfinite() alone would let it through to
    // enclosing().
    if (CIImage::isInfinite(rect) || !std::isfinite(rect.x()) || !std::isfinite(rect.y())
        || !std::isfinite(rect.width()) || !std::isfinite(rect.height())) {
        qCWarning(lcCoreImage) << "cannot render an infinite or undefined rectangle";
        return CIPixelRect{};
    }
    const CIPixelRect r = CIPixelRect::enclosing(rect);
    if (r.isEmpty())
        return r;
    // The side limit works apart from the area: 65536 x 4096 is exactly the maximum and passes,
    // while 65537 x 1 is refused.
    if (r.area() > CIContext::maximumRenderPixels() || r.w > 65536 || r.h > 65536) {
        qCWarning(lcCoreImage) << "refusing to render" << r.w << "x" << r.h << "pixels";
        return CIPixelRect{};
    }
    return r;
}

} // namespace

qint64 CIContext::maximumRenderPixels()
{
    // 256 M pixels: a 16384 x 16384 export, 4 GB as floats.
    return qint64(1) << 28;
}

QImage CIContext::createImage(const CIImage& image, const QRectF& fromRect, QImage::Format format) const
{
    const CIPixelRect r = pixelsOf(fromRect);
    if (r.isEmpty())
        return QImage();
    if (isFloatFormat(format)) {
        QImage out = HugePageMemory::zeroedImage(r.w, r.h, QImage::Format_RGBA32FPx4_Premultiplied);
        if (out.isNull())
            return QImage();
        // Starts at the last scan line with a negative stride, so row r.y lands at the bottom. The
        // stride counts pixels: 1600 bytes per line at 16 bytes each gives -100.
        const CIPixelView view{reinterpret_cast<CIFloat4*>(out.scanLine(r.h - 1)),
                               -std::ptrdiff_t(out.bytesPerLine() / qsizetype(sizeof(CIFloat4))), r};
        CIRenderer::renderInto(image.node(), r, view);
        out.setColorSpace(QColorSpace(QColorSpace::SRgbLinear));
        return format == out.format() ? out : out.convertToFormat(format);
    }
    // RGBA bytes, what picture files hold, are made from the floats in the
    // tiles, not by a conversion of 8-bit premultiplied codes afterwards:
    // that would lose the colour of faint pixels (soft shadows, glows) and
    // run on one core. Straight ARGB32 stays the conversion of the
    // premultiplied codes, as QPainter's pictures are.
    const bool straight = format == QImage::Format_RGBA8888;
    QImage out = HugePageMemory::zeroedImage(r.w, r.h, straight ? format : QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return QImage();
    // scanLine() detaches a shared QImage, so no copy of `out` may exist while tiles are being
    // written.
    CIRenderer::renderTiles(image.node(), r, [&](const CIPixelRect& tile, const CIPixelView& pixels) {
        for (int y = tile.y; y < tile.top(); ++y) {
            auto* line = reinterpret_cast<quint32*>(out.scanLine(r.h - 1 - (y - r.y))) + (tile.x - r.x);
            const CIFloat4* p = pixels.at(tile.x, y);
            if (straight) {
                // Bytes R, G, B, A in memory.
                auto* bytes = reinterpret_cast<uchar*>(line);
                for (int i = 0; i < tile.w; ++i) {
                    // 0x80FF4000 becomes the bytes FF, 40, 00, 80; the shifts give this order
                    // whatever the byte order of the machine.
                    const quint32 argb = CISrgb::toArgb32(p[i]);
                    bytes[4 * i] = uchar(argb >> 16);
                    bytes[4 * i + 1] = uchar(argb >> 8);
                    bytes[4 * i + 2] = uchar(argb);
                    bytes[4 * i + 3] = uchar(argb >> 24);
                }
            } else {
                for (int i = 0; i < tile.w; ++i)
                    line[i] = CISrgb::toArgb32Premultiplied(p[i]);
            }
        }
    });
    out.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return format == out.format() ? out : out.convertToFormat(format);
}

void CIContext::clearCaches()
{
    CIBufferPool::clear();
}

CIBitmap CIContext::createBitmap(const CIImage& image, const QRectF& fromRect) const
{
    const CIPixelRect r = pixelsOf(fromRect);
    if (r.isEmpty())
        return CIBitmap();
    CIBitmap bitmap(r.w, r.h, CIBitmap::Initialisation::Uninitialised);
    if (bitmap.isNull())
        return bitmap;
    CIRenderer::renderInto(image.node(), r, CIPixelView{bitmap.row(0), bitmap.stride(), r});
    return bitmap;
}

bool CIContext::render(const CIImage& image, CIFloat4* bottomRow, std::ptrdiff_t stride, const QRectF& bounds) const
{
    // The caller's memory must hold the enclosing whole pixels, not just the width of `bounds`: x
    // = 0.5 with width 10 covers 11 columns.
    const CIPixelRect r = pixelsOf(bounds);
    if (r.isEmpty() || !bottomRow)
        return false;
    CIRenderer::renderInto(image.node(), r, CIPixelView{bottomRow, stride, r});
    return true;
}

bool CIContext::render(const CIImage& image, CIBitmap& bitmap, const QRectF& bounds) const
{
    const CIPixelRect r = pixelsOf(bounds);
    // The bitmap is never resized: a size other than the enclosing rectangle's gives false and
    // leaves its pixels alone.
    if (r.isEmpty() || bitmap.isNull() || bitmap.width() != r.w || bitmap.height() != r.h)
        return false;
    CIRenderer::renderInto(image.node(), r, CIPixelView{bitmap.row(0), bitmap.stride(), r});
    return true;
}
