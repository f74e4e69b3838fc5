#include "Sources/Filters/GXInnerShadowFilter.h"

#include "Platform/CoreImage/CISampler.h"
#include "Sources/Filters/GXFilter.h"
#include "Sources/Filters/GXOutlineKernels.h"

#include <mutex>

namespace {

using GXFilterArguments::toFloat;

QVariant sampler(const CIImage& image, CISampler::WrapMode wrap)
{
    return QVariant::fromValue(CISampler(image, wrap));
}

} // namespace

void GXInnerShadowFilter::initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using A = GXFilter::InputAttributes;
        QVariantMap attributes = GXFilter::classAttributes(GXFilter::ClassDescription{
            className,
            className,
            {kCICategoryCompositeOperation},
            {
                A::scalar(inputWidthKey, 0, 100, 1, 0),
                A::scalar(inputBlurKey, 0, 100, 0, 0),
                A::scalar(inputOffsetKey, 0, 100, 0, 0),
                A::scalar(inputAzimuthKey, 0, 360, 0, 0),
            },
        });
        // The colour carries its default but no type.
        attributes.insert(kCIInputColorKey,
                          GXFilter::untypedAttributes(kCIInputColorKey, QVariant::fromValue(CIColor(1, 1, 0, 1))));
        GXFilter::registerFilterClass<GXInnerShadowFilter>(className, attributes);
    });
}

GXInnerShadowFilter::GXInnerShadowFilter()
    : CIFilter(className, {kCIInputImageKey, kCIInputBackgroundImageKey, inputWidthKey, inputBlurKey, inputOffsetKey,
                           inputAzimuthKey, kCIInputColorKey}),
      m_gaussianBlur(CIFilter::filterWithName(QStringLiteral("CIGaussianBlur")))
{
    // Registered when the class is first used, so that a filter made
    // directly still finds its attributes for setDefaults().
    initialize();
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
        {sampler(input, CISampler::WrapMode::Black), QVariant(offset), QVariant(azimuth)}, extent,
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
        apply(GXOutlineKernels::clampKernel(), {sampler(shadow, CISampler::WrapMode::Clamp), QVariant(width)}, extent);

    return apply(GXOutlineKernels::maskKernel(),
                 {sampler(mask, CISampler::WrapMode::Clamp), sampler(input, CISampler::WrapMode::Black),
                  QVariant::fromValue(colorValue(kCIInputColorKey, CIColor(0, 0, 0, 0)))},
                 extent);
}
