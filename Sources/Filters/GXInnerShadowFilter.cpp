#include "Sources/Filters/GXInnerShadowFilter.h"

#include "Platform/CoreImage/CISampler.h"
#include "Sources/Filters/GXFilter.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Filters/GXOutlineKernels.h"

namespace {

using GXFilterArguments::toFloat;

QVariant innerShadowSampler(const CIImage& image, CISampler::WrapMode wrap)
{
    return QVariant::fromValue(CISampler(image, wrap));
}

} // namespace

const GXFilter::ClassDescription& GXInnerShadowFilter::description()
{
    using A = GXFilter::InputAttributes;
    static const GXFilter::ClassDescription described{
        className,
        className,
        {kCICategoryCompositeOperation},
        {
            A::unlisted(kCIInputImageKey),
            A::unlisted(kCIInputBackgroundImageKey),
            A::scalar(inputWidthKey, 0, 100, 1, 0),
            A::scalar(inputBlurKey, 0, 100, 0, 0),
            A::scalar(inputOffsetKey, 0, 100, 0, 0),
            A::scalar(inputAzimuthKey, 0, 360, 0, 0),
            // The colour carries its default but no type.
            A::untyped(kCIInputColorKey, QVariant::fromValue(CIColor(1, 1, 0, 1))),
        },
    };
    return described;
}

GXInnerShadowFilter::GXInnerShadowFilter()
    : CIFilter(className, description().inputKeys()),
      m_gaussianBlur(CIFilter::filterWithName(QStringLiteral("CIGaussianBlur")))
{
    // A filter made directly, not by name, still finds its attributes for
    // setDefaults().
    GXFilterCatalog::registerAll();
    // Kernels are built once per process, on the first filter made.
    GXOutlineKernels::invertKernel();
    GXOutlineKernels::clampKernel();
    GXOutlineKernels::maskKernel();
}

CIImage GXInnerShadowFilter::outputImage()
{
    const CIImage input = imageValue(kCIInputImageKey);
    const QRectF extent = input.extent();
    const float offset = toFloat(numberValue(inputOffsetKey));
    const float azimuth = toFloat(numberValue(inputAzimuthKey));

    // The outside of the shape, moved along the azimuth. The kernel reads
    // the shape away from the pixel it makes; its region of interest says
    // where, so that every tile of a render reads the pixels it needs.
    CIImage shadow = apply(
        GXOutlineKernels::invertKernel(),
        {innerShadowSampler(input, CISampler::WrapMode::Black), QVariant(offset), QVariant(azimuth)}, extent,
        [offset, azimuth](int, const QRectF& destination) {
            return GXOutlineKernels::invertRegion(destination, offset, azimuth);
        });

    // Any blur value, zero included, runs the blur; only an unset one skips it.
    if (value(inputBlurKey).isValid()) {
        m_gaussianBlur->setValue(QVariant::fromValue(shadow), kCIInputImageKey);
        m_gaussianBlur->setValue(QVariant(toFloat(numberValue(inputBlurKey))), kCIInputRadiusKey);
        shadow = m_gaussianBlur->outputImage();
    }

    const float width = toFloat(numberValue(inputWidthKey)) / 100.0f;
    const CIImage mask =
        apply(GXOutlineKernels::clampKernel(), {innerShadowSampler(shadow, CISampler::WrapMode::Clamp), QVariant(width)}, extent);

    return apply(GXOutlineKernels::maskKernel(),
                 {innerShadowSampler(mask, CISampler::WrapMode::Clamp), innerShadowSampler(input, CISampler::WrapMode::Black),
                  QVariant::fromValue(colorValue(kCIInputColorKey, CIColor(0, 0, 0, 0)))},
                 extent);
}
