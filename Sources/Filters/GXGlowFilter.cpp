#include "Sources/Filters/GXGlowFilter.h"

#include "Platform/CoreImage/CISampler.h"
#include "Sources/Filters/GXFilter.h"
#include "Sources/Filters/GXOutlineKernels.h"

#include <mutex>
#include <utility>

namespace {

using GXFilterArguments::toFloat;

QVariant blackSampler(const CIImage& image)
{
    return QVariant::fromValue(CISampler(image, CISampler::WrapMode::Black));
}

} // namespace

void GXGlowFilter::initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using A = GXFilter::InputAttributes;
        QVariantMap attributes = GXFilter::classAttributes(GXFilter::ClassDescription{
            className,
            className,
            {kCICategoryCompositeOperation},
            {A::scalar(inputWidthKey, 0, 100, 1, 0), A::scalar(inputBlurKey, 0, 100, 0, 0)},
        });
        // Colours and plain numbers carry their default but no type, so no
        // inspector offers them as sliders.
        const QVariant yellow = QVariant::fromValue(CIColor(1, 1, 0, 1));
        const std::pair<QString, QVariant> untyped[] = {
            {kCIInputColorKey, yellow},
            {inputTintColorKey, yellow},
            {inputCompositeOperationKey, 0},
            {inputIsTintKey, false},
            {inputGlowCompositeOperationKey, 0},
        };
        for (const auto& [key, defaultValue] : untyped)
            attributes.insert(key, GXFilter::untypedAttributes(key, defaultValue));
        GXFilter::registerFilterClass<GXGlowFilter>(className, attributes);
    });
}

GXGlowFilter::GXGlowFilter()
    : CIFilter(className, {kCIInputImageKey, kCIInputBackgroundImageKey, inputWidthKey, inputBlurKey, kCIInputColorKey,
                           inputTintColorKey, inputCompositeOperationKey, inputIsTintKey, inputUseScreenModeKey,
                           inputGlowCompositeOperationKey}),
      m_gaussianBlur(CIFilter::filterWithName(QStringLiteral("CIGaussianBlur")))
{
    // Registered when the class is first used, so that a filter made
    // directly still finds its attributes for setDefaults().
    initialize();
    // Kernels are built once per process, on the first filter made.
    GXOutlineKernels::clampKernel();
    GXOutlineKernels::colorizeKernel();
}

CIImage GXGlowFilter::outputImage()
{
    const CIImage input = imageValue(kCIInputImageKey);
    const QRectF extent = input.extent();

    m_gaussianBlur->setValue(QVariant::fromValue(input), kCIInputImageKey);
    m_gaussianBlur->setValue(QVariant(toFloat(numberValue(inputBlurKey))), kCIInputRadiusKey);
    const CIImage blurred = m_gaussianBlur->outputImage();

    const float width = toFloat(numberValue(inputWidthKey)) / 100.0f;
    const CIImage mask = apply(GXOutlineKernels::clampKernel(), {blackSampler(blurred), QVariant(width)}, extent);

    const CIColor transparent(0, 0, 0, 0);
    return apply(GXOutlineKernels::colorizeKernel(),
                 {blackSampler(mask), QVariant::fromValue(colorValue(kCIInputColorKey, transparent)),
                  QVariant::fromValue(colorValue(inputTintColorKey, transparent)),
                  QVariant(boolValue(inputIsTintKey) ? 1.0f : 0.0f)},
                 extent);
}
