#include "Sources/Filters/GXScreenColorFilter.h"

#include "Platform/CoreImage/CIColorKernel.h"
#include "Platform/CoreImage/CISampler.h"
#include "Sources/Filters/GXFilter.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Filters/GXKernelLoader.h"

namespace {

// The image laid onto the background as it is (source over, premultiplied):
// the composition a layer gets when no blend mode is chosen. Screen blending
// proper is the engine's own "CIScreenBlendMode".
CIKernel makeScreenKernel()
{
    return CIColorKernel::kernelWithPixelFunction(QStringLiteral("myAlphaKernel"), [](const CIColorKernelSpan& s, int i) {
        const CIFloat4 source = s.in[0][i];
        const CIFloat4 background = s.in[1][i];
        return source + background * (1.0f - source[3]);
    });
}

} // namespace

const GXFilter::ClassDescription& GXScreenColorFilter::description()
{
    using A = GXFilter::InputAttributes;
    static const GXFilter::ClassDescription described{
        className,
        className,
        {kCICategoryCompositeOperation},
        {
            A::unlisted(kCIInputImageKey),
            A::unlisted(kCIInputBackgroundImageKey),
            A::unlisted(kCIInputMaskImageKey),
            A::unlisted(inputScaleKey),
        },
    };
    return described;
}

GXScreenColorFilter::GXScreenColorFilter()
    : CIFilter(className, description().inputKeys())
{
    // A filter made directly, not by name, still finds its attributes for
    // setDefaults().
    GXFilterCatalog::registerAll();
    screenKernel();
}

QRectF GXScreenColorFilter::regionOfInt(int, const QRectF& destination)
{
    return destination;
}

CIKernel GXScreenColorFilter::screenKernel()
{
    static const bool declared = GXKernelLoader::registerKernel(kernelFile, kernelIndex, &makeScreenKernel);
    Q_UNUSED(declared);
    return GXKernelLoader::kernel(kernelFile, kernelIndex);
}

CIImage GXScreenColorFilter::outputImage()
{
    const CIKernel kernel = screenKernel();
    if (!kernel.isValid())
        return CIImage();
    const CISampler source(imageValue(kCIInputImageKey));
    const CISampler background(imageValue(kCIInputBackgroundImageKey));
    // The result covers the background's area; without one, nothing.
    if (background.image().isEmpty())
        return CIImage();
    return apply(kernel, {QVariant::fromValue(source), QVariant::fromValue(background)}, background.definition(),
                 &regionOfInt);
}
