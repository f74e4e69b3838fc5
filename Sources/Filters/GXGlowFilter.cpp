#include "Sources/Filters/GXGlowFilter.h"

#include "Platform/CoreImage/CISampler.h"
#include "Sources/Filters/GXFilter.h"
#include "Sources/Filters/GXOutlineKernels.h"

#include <mutex>

namespace {

// Every number handed to a kernel is single precision. Out of line: GCC at
// -O2 may otherwise merge neighbouring double -> float -> double pairs away.
[[gnu::noinline]] float single(double value)
{
    return float(value);
}

// The attribute entry of an input that carries a default but no type: its
// class as the engine's filters name it, its key and the default.
QVariantMap untypedAttributes(const QString& key, const QVariant& defaultValue)
{
    const bool isColor = defaultValue.metaType() == QMetaType::fromType<CIColor>();
    return {{kCIAttributeClass, isColor ? QStringLiteral("CIColor") : QStringLiteral("NSNumber")},
            {kCIAttributeName, key},
            {kCIAttributeDefault, defaultValue}};
}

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
        attributes.insert(kCIInputColorKey, untypedAttributes(kCIInputColorKey, yellow));
        attributes.insert(inputTintColorKey, untypedAttributes(inputTintColorKey, yellow));
        attributes.insert(inputCompositeOperationKey, untypedAttributes(inputCompositeOperationKey, 0));
        attributes.insert(inputIsTintKey, untypedAttributes(inputIsTintKey, false));
        attributes.insert(inputGlowCompositeOperationKey, untypedAttributes(inputGlowCompositeOperationKey, 0));
        CIFilter::registerFilterName(
            className, [](const QString&) { return std::static_pointer_cast<CIFilter>(std::make_shared<GXGlowFilter>()); },
            attributes);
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
    m_gaussianBlur->setValue(QVariant(single(numberValue(inputBlurKey))), kCIInputRadiusKey);
    const CIImage blurred = m_gaussianBlur->outputImage();

    const float width = single(numberValue(inputWidthKey)) / 100.0f;
    const CIImage mask = apply(GXOutlineKernels::clampKernel(), {blackSampler(blurred), QVariant(width)}, extent);

    const CIColor transparent(0, 0, 0, 0);
    return apply(GXOutlineKernels::colorizeKernel(),
                 {blackSampler(mask), QVariant::fromValue(colorValue(kCIInputColorKey, transparent)),
                  QVariant::fromValue(colorValue(inputTintColorKey, transparent)),
                  QVariant(boolValue(inputIsTintKey) ? 1.0f : 0.0f)},
                 extent);
}
