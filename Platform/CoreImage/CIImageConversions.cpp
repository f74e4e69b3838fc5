/*
 * Carries images between the engine and the application's picture types. There are two ways out:
 * toNSImage and toNSImageFromRect wrap the recipe in a representation that renders when drawn,
 * while the bitmap functions render at once and keep the pixels. The bitmap functions share
 * renderRectToPixels, which holds the scaling rules and is also what CIImageRep and
 * CIPainterContext draw with. Failure travels as a null representation, QImage or Image, and is
 * checked before the next step uses it.
 */
#include "Platform/CoreImage/CIImageConversions.h"

#include "Platform/CoreImage/CIFilterConstants.h"
#include "Platform/CoreImage/CIImageRep.h"
#include "Platform/CoreImage/CoreImageLogging.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QLoggingCategory>

#include <cmath>

namespace {

bool isUsableExtent(const CIImage& image)
{
    const QRectF e = image.extent();
    // The origin is checked as well as the size, because renders subtract it to bring the extent
    // to (0, 0).
    return !image.isEmpty() && !CIImage::isInfinite(e) && std::isfinite(e.x()) && std::isfinite(e.y());
}

// The extent's size truncated, as the renders of whole images use it.
QSize truncatedExtentSize(const CIImage& image)
{
    if (!isUsableExtent(image))
        return QSize();
    const QRectF e = image.extent();
    // Converting a double beyond the range of int is undefined in C++, so the bound has to be
    // checked before the casts below.
    if (e.width() >= double(INT_MAX) || e.height() >= double(INT_MAX))
        return QSize();
    return QSize(int(e.width()), int(e.height()));
}

std::shared_ptr<BitmapImageRep> renderedBitmap(const CIImage& image, const CIContext& context, QImage::Format format)
{
    const QSize pixels = truncatedExtentSize(image);
    // QSize counts as empty when either side is 0 or less. That covers both the default QSize of a
    // refused extent and an extent such as 0.6 x 40, which truncates to 0 x 40.
    if (pixels.isEmpty())
        return nullptr;
    QImage rendered = renderRectToPixels(image, image.extent(), pixels, context, format);
    if (rendered.isNull())
        return nullptr;
    // Only the 8-bit format is tagged here; the float format holds linear light, for which an sRGB
    // tag would be wrong.
    if (format == QImage::Format_ARGB32_Premultiplied)
        rendered.setColorSpace(QColorSpace::SRgb);
    auto bitmap = std::make_shared<BitmapImageRep>(rendered);
    return bitmap->isNull() ? nullptr : bitmap;
}

Image imageHolding(const std::shared_ptr<BitmapImageRep>& bitmap)
{
    return bitmap ? Image::imageWithRepresentation(bitmap) : Image();
}

} // namespace

QImage renderRectToPixels(const CIImage& image, const QRectF& fromRect, const QSize& pixels, const CIContext& context,
                          QImage::Format format)
{
    // The negated comparisons reject NaN along with zero and negative sizes; the isfinite tests
    // then stop infinities before any division.
    if (image.isEmpty() || pixels.isEmpty() || !(fromRect.width() > 0) || !(fromRect.height() > 0)
        || !std::isfinite(fromRect.x()) || !std::isfinite(fromRect.y()) || !std::isfinite(fromRect.width())
        || !std::isfinite(fromRect.height()))
        return QImage();
    const QRectF target(0, 0, pixels.width(), pixels.height());
    // A whole-pixel rectangle at its own size renders as it is: no resampling,
    // so pixels come back exactly.
    const bool sameSize = fromRect.size() == target.size();
    // The size comparison is QSizeF's fuzzy one, while the origin must be exactly whole. Into 10 x
    // 10 pixels, (3, 4, 10, 10) takes the direct path and (3.5, 4, 10, 10) is resampled.
    const bool wholePixels = fromRect.x() == std::floor(fromRect.x()) && fromRect.y() == std::floor(fromRect.y());
    if (sameSize && wholePixels)
        return context.createImage(image, fromRect, format);
    // The shift comes before the scale, so the offset is in source units. With (10, 20, 200, 100)
    // into 100 x 50 pixels, the corner (210, 120) goes to (200, 100) and then to (100, 50).
    const QTransform place = QTransform::fromTranslate(-fromRect.x(), -fromRect.y())
                             * QTransform::fromScale(target.width() / fromRect.width(),
                                                     target.height() / fromRect.height());
    return context.createImage(image.imageByApplyingTransform(place), target, format);
}

Image toNSImageFromRect(const CIImage& image, const QRectF& rect)
{
    // Each call makes its own representation, so the size set on it below affects no other
    // picture.
    auto rep = CIImageRep::imageRepWithCIImage(image);
    if (!rep || !(rect.width() > 0) || !(rect.height() > 0))
        return Image();
    rep->setSize(rect.size());
    return Image::imageWithRepresentation(rep);
}

Image toNSImage(const CIImage& image)
{
    // Empty and infinite images are stopped by imageRepWithCIImage, so the extent can be passed on
    // unchecked.
    return toNSImageFromRect(image, image.extent());
}

Image toNSImagePNGFromRect(const CIImage& image, const QRectF& rect)
{
    const Image vector = toNSImageFromRect(image, rect);
    // The recipe picture is turned into pixels here. Encoding and decoding those pixels leaves a
    // result that holds image data and no longer depends on the recipe.
    const QImage pixels = vector.toQImage();
    if (pixels.isNull())
        return Image();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, "png").write(pixels))
        return Image();
    const Result<Image> read = Image::imageWithData(png);
    return read ? read.value() : Image();
}

Image toNSImagePNG(const CIImage& image)
{
    return toNSImagePNGFromRect(image, image.extent());
}

std::shared_ptr<BitmapImageRep> RGBABitmapImageRep(const CIImage& image)
{
    return renderedBitmap(image, CIContext(), QImage::Format_ARGB32_Premultiplied);
}

std::shared_ptr<BitmapImageRep> RGBABitmapImageRepSoftwareRender(const CIImage& image)
{
    return renderedBitmap(image, CIContext({{kCIContextUseSoftwareRenderer, true}}),
                          QImage::Format_ARGB32_Premultiplied);
}

Image toBitmapNSImage(const CIImage& image)
{
    return imageHolding(RGBABitmapImageRep(image));
}

Image toBitmapNSImageSoftwareRenderer(const CIImage& image)
{
    return imageHolding(RGBABitmapImageRepSoftwareRender(image));
}

std::shared_ptr<BitmapImageRep> hdrGrayScaleBitmapImageRep(const CIImage& image)
{
    // Float output keeps values outside 0 to 1 and fine steps of grey that 8 bits per channel
    // would round away.
    return renderedBitmap(image, CIContext({{kCIContextUseSoftwareRenderer, true}}),
                          QImage::Format_RGBA32FPx4_Premultiplied);
}

QImage qImageFromCIImage(const CIImage& image)
{
    // The representation is null for an extent that cannot be rendered, hence the test before its
    // pixels are read.
    const auto bitmap = RGBABitmapImageRep(image);
    return bitmap ? bitmap->pixels() : QImage();
}

CIImage ciImageFromQImage(const QImage& pixels)
{
    return CIImage::imageWithQImage(pixels);
}

bool writeToDesktop(const CIImage& image)
{
    Q_UNUSED(image);
    return false;
}

Image debugQuickLookObject(const CIImage& image)
{
    qCDebug(lcCoreImage) << "debugQuickLookObject";
    // Goes through the PNG form, so looking at an image this way renders it.
    return toNSImagePNG(image);
}
