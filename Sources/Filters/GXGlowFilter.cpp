/*
 * Draws a glow in two kernel passes over a Gaussian blur of the input image. The blur feeds the
 * clamp kernel, whose result serves as the mask that the colorize kernel turns into colour. Both
 * passes are evaluated over the input's own extent. The description supplies the input keys to the
 * constructor and the attributes to the registry, so the two cannot drift apart.
 */
#include "Sources/Filters/GXGlowFilter.h"

#include "Platform/CoreImage/CISampler.h"
#include "Sources/Filters/GXFilter.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Filters/GXOutlineKernels.h"

#include <utility>

namespace {

using GXFilterArguments::toFloat;

// Black wrap mode makes reads outside the image's extent return black rather than repeat its edge
// pixels.
QVariant blackSampler(const CIImage& image)
{
    return QVariant::fromValue(CISampler(image, CISampler::WrapMode::Black));
}

} // namespace

const GXFilter::ClassDescription& GXGlowFilter::description()
{
    using A = GXFilter::InputAttributes;
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const GXFilter::ClassDescription described = [] {
        const QVariant yellow = QVariant::fromValue(CIColor(1, 1, 0, 1));
        return GXFilter::ClassDescription{
            className,
            className,
            {kCICategoryCompositeOperation},
            {
                A::unlisted(kCIInputImageKey),
                A::unlisted(kCIInputBackgroundImageKey),
                A::scalar(inputWidthKey, 0, 100, 1, 0),
                A::scalar(inputBlurKey, 0, 100, 0, 0),
                // Colours and plain numbers carry their default but no type, so
                // no inspector offers them as sliders.
                A::untyped(kCIInputColorKey, yellow),
                A::untyped(inputTintColorKey, yellow),
                A::untyped(inputCompositeOperationKey, 0),
                A::untyped(inputIsTintKey, false),
                A::unlisted(inputUseScreenModeKey),
                A::untyped(inputGlowCompositeOperationKey, 0),
            },
        };
    }();
    return described;
}

GXGlowFilter::GXGlowFilter()
    : CIFilter(className, description().inputKeys()),
      m_gaussianBlur(CIFilter::filterWithName(QStringLiteral("CIGaussianBlur")))
{
    // A filter made directly, not by name, still finds its attributes for
    // setDefaults().
    GXFilterCatalog::registerAll();
    // Kernels are built once per process, on the first filter made.
    GXOutlineKernels::clampKernel();
    GXOutlineKernels::colorizeKernel();
}

CIImage GXGlowFilter::outputImage()
{
    // The extent is taken before blurring because a Gaussian blur enlarges it; the result keeps
    // the input's bounds.
    const CIImage input = imageValue(kCIInputImageKey);
    const QRectF extent = input.extent();

    // The blur filter belongs to this instance and is reconfigured on each call, so two threads
    // must not read one instance's output at once.
    m_gaussianBlur->setValue(QVariant::fromValue(input), kCIInputImageKey);
    m_gaussianBlur->setValue(QVariant(toFloat(numberValue(inputBlurKey))), kCIInputRadiusKey);
    const CIImage blurred = m_gaussianBlur->outputImage();

    // Maps the 0 to 100 input range to 0 to 1 for the kernel: the default of 1 becomes 0.01.
    const float width = toFloat(numberValue(inputWidthKey)) / 100.0f;
    const CIImage mask = apply(GXOutlineKernels::clampKernel(), {blackSampler(blurred), QVariant(width)}, extent);

    const CIColor transparent(0, 0, 0, 0);
    // The tint switch reaches the kernel as a number, 1 or 0.
    return apply(GXOutlineKernels::colorizeKernel(),
                 {blackSampler(mask), QVariant::fromValue(colorValue(kCIInputColorKey, transparent)),
                  QVariant::fromValue(colorValue(inputTintColorKey, transparent)),
                  QVariant(boolValue(inputIsTintKey) ? 1.0f : 0.0f)},
                 extent);
}
