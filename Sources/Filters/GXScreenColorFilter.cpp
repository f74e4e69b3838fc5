#include "Sources/Filters/GXScreenColorFilter.h"

#include "Platform/CoreImage/CIColorKernel.h"
#include "Platform/CoreImage/CISampler.h"
#include "Sources/Filters/GXFilter.h"
#include "Sources/Filters/GXKernelLoader.h"

#include <mutex>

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

void GXScreenColorFilter::initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const QVariantMap attributes{
            {kCIAttributeFilterDisplayName, className},
            {kCIAttributeFilterCategories, QStringList{kCICategoryCompositeOperation}},
        };
        GXFilter::registerFilterClass<GXScreenColorFilter>(className, attributes);
    });
}

GXScreenColorFilter::GXScreenColorFilter()
    : CIFilter(className, {kCIInputImageKey, kCIInputBackgroundImageKey, kCIInputMaskImageKey, inputScaleKey})
{
    initialize();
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
