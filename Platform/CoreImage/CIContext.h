#pragma once

#include "Platform/CoreImage/CIBitmap.h"
#include "Platform/CoreImage/CIImage.h"

#include <QImage>
#include <QRectF>
#include <QVariantMap>

#include <cstddef>

// Renders rectangles of images into pixels, on all cores. The rectangle is
// taken to whole pixels (its enclosing integral rectangle); its bottom-left
// pixel becomes the bottom row's first pixel of a bitmap, the last scan line
// of a QImage (QImage rows go top-down).
//
// Output: 8-bit QImages are sRGB (premultiplied ARGB32 unless asked
// otherwise); float QImages (RGBA32FPx4 / RGBA16FPx4, premultiplied) and
// bitmaps hold the working space itself: linear light, premultiplied, and
// such QImages carry the linear sRGB colour space so they read back as they
// are. A rectangle that is empty, not finite or larger than
// maximumRenderPixels() gives a null result and a warning.
//
// Contexts hold no pixels between renders (the engine keeps a bounded
// number of freed working buffers for the next render, which clearCaches()
// gives back); any number of threads may render through one context at once.
class CIContext
{
public:
    CIContext() = default;
    explicit CIContext(const QVariantMap& options) : m_options(options) {}
    static CIContext contextWithOptions(const QVariantMap& options) { return CIContext(options); }

    QVariantMap options() const { return m_options; }

    QImage createImage(const CIImage& image, const QRectF& fromRect,
                       QImage::Format format = QImage::Format_ARGB32_Premultiplied) const;
    CIBitmap createBitmap(const CIImage& image, const QRectF& fromRect) const;
    // Into memory of the caller: `bottomRow` is the first pixel of the bottom
    // row, `stride` pixels from one row to the next one up (negative for
    // top-down memory). False when the rectangle is refused.
    bool render(const CIImage& image, CIFloat4* bottomRow, std::ptrdiff_t stride, const QRectF& bounds) const;
    bool render(const CIImage& image, CIBitmap& bitmap, const QRectF& bounds) const;

    // Gives the engine's kept working buffers back to the system.
    void clearCaches();

    static qint64 maximumRenderPixels();

private:
    QVariantMap m_options;
};
