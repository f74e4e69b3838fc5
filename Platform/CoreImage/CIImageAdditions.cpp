/*
 * Builds recipes out of named filters and kernels, and turns a long recipe into plain pixels when
 * a chain should start afresh. The rotation and margin helpers go through one by-name entry point
 * and only describe work to be done. The rendered copies are where a context runs, and they trade
 * the recipe for a bitmap.
 */
#include "Platform/CoreImage/CIImageAdditions.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIFilter.h"
#include "Platform/CoreImage/CISampler.h"

#include <cmath>

CIImage filtered(const QString& name, const QVariantMap& inputs)
{
    const std::shared_ptr<CIFilter> filter = CIFilter::filterWithName(name);
    if (!filter)
        return CIImage();
    // Defaults go in first, so an input given by the caller replaces the default under the same
    // key.
    filter->setDefaults();
    for (auto it = inputs.begin(); it != inputs.end(); ++it)
        filter->setValue(it.value(), it.key());
    return filter->outputImage();
}

namespace {

// The receiver drawn from its extent into (0, 0, w, h), w and h the
// extent's size truncated, rendered in `format` and started anew.
CIImage renderedCopy(const CIImage& image, QImage::Format format)
{
    const QRectF e = image.extent();
    // An infinite extent has no bitmap size, so this test comes before the conversion to int.
    if (image.isEmpty() || CIImage::isInfinite(e))
        return CIImage();
    const int w = int(e.width());
    const int h = int(e.height());
    // An extent narrower than one pixel truncates to 0 and gives an empty image.
    if (w <= 0 || h <= 0)
        return CIImage();
    // Products of QTransform apply left to right: the extent's corner goes to the origin first,
    // then the size is squeezed to whole pixels. An extent (10, 20, 100.5, 50) moves by (-10, -20)
    // and is scaled by 100 / 100.5 across and by 1 upwards, so the fractional edge is squeezed in
    // instead of cut off.
    const QTransform place = QTransform::fromTranslate(-e.x(), -e.y()) * QTransform::fromScale(w / e.width(), h / e.height());
    const QImage pixels = CIContext().createImage(image.imageByApplyingTransform(place), QRectF(0, 0, w, h), format);
    return CIImage::imageWithQImage(pixels);
}

} // namespace

CIImage imageAfterRotate(const CIImage& image, double degrees)
{
    const QRectF e = image.extent();
    const double s = std::min(e.width(), e.height());
    // Writing !(s > 0) also turns away a NaN side. Infinity is tested on the s x s square because
    // only the smaller side is used from here on.
    if (image.isEmpty() || !std::isfinite(degrees) || !(s > 0) || CIImage::isInfinite(QRectF(0, 0, s, s)))
        return CIImage();
    // Positive angles turn counter-clockwise in y-up space, so the clockwise turn is taken as the
    // rest of the circle: 90 degrees gives 2 pi x 0.75, or 270 degrees counter-clockwise.
    const double angle = 2.0 * M_PI * (1.0 - degrees / 360.0);
    // The square's centre is moved to the origin, turned there and moved back; without the two
    // shifts the image would swing about the corner (0, 0).
    const QTransform turn = QTransform::fromTranslate(-s / 2, -s / 2) * QTransform().rotateRadians(angle)
                            * QTransform::fromTranslate(s / 2, s / 2);
    const CIImage turned = image.imageByApplyingTransform(turn);
    return filtered(QStringLiteral("CICrop"),
                    {{kCIInputImageKey, QVariant::fromValue(turned)},
                     {QStringLiteral("inputRectangle"), QVariant::fromValue(CIVector(0, 0, s, s))}});
}

CIImage expandedWithFactor(const CIImage& image, const QSizeF& factor, const std::optional<CIColor>& background)
{
    const QRectF e = image.extent();
    const double dx = factor.width(), dy = factor.height();
    if (!std::isfinite(dx) || !std::isfinite(dy) || CIImage::isInfinite(e))
        return CIImage();
    const CIImage colour = filtered(QStringLiteral("CIConstantColorGenerator"),
                                    {{kCIInputColorKey, QVariant::fromValue(background.value_or(CIColor(0, 0, 0, 1)))}});
    // The generated colour is infinite; the crop gives it the finite size that the result needs.
    // An extent (0, 0, 100, 50) with a factor of (20, 10) gets a 120 x 60 backdrop and a shift of
    // (10, 5), which leaves 10 at the left and right and 5 above and below.
    const CIImage back = filtered(QStringLiteral("CICrop"),
                                  {{kCIInputImageKey, QVariant::fromValue(colour)},
                                   {QStringLiteral("inputRectangle"),
                                    QVariant::fromValue(CIVector(0, 0, e.width() + dx, e.height() + dy))}});
    const CIImage moved = filtered(QStringLiteral("CIAffineTransform"),
                                   {{kCIInputImageKey, QVariant::fromValue(image)},
                                    {kCIInputTransformKey, QVariant::fromValue(QTransform::fromTranslate(dx / 2, dy / 2))}});
    return filtered(QStringLiteral("CISourceOverCompositing"),
                    {{kCIInputImageKey, QVariant::fromValue(moved)},
                     {kCIInputBackgroundImageKey, QVariant::fromValue(back)}});
}

CIImage imageByApplyingKernel(const CIImage& image, const CIKernel& kernel)
{
    // The region callback returns the destination unchanged, which suits kernels that read only
    // the pixel they write. A kernel that looks at its neighbours needs a region widened by its
    // reach, and so its own call to applyWithExtent.
    return kernel.applyWithExtent(
        image.extent(), [](int, const QRectF& destination) { return destination; },
        {QVariant::fromValue(CISampler(image, CISampler::WrapMode::Clamp))});
}

CIImage renderedImage(const CIImage& image)
{
    return renderedCopy(image, QImage::Format_ARGB32_Premultiplied);
}

CIImage softwareRenderedImage(const CIImage& image)
{
    return renderedCopy(image, QImage::Format_ARGB32_Premultiplied);
}

CIImage hdrGrayScaleRendered(const CIImage& image)
{
    return renderedCopy(image, QImage::Format_RGBA16FPx4_Premultiplied);
}

CIImage image1x1()
{
    // Made once, safely even when the first calls race.
    static const CIImage white = [] {
        QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
        pixel.fill(Qt::white);
        return CIImage::imageWithQImage(pixel);
    }();
    return white;
}
