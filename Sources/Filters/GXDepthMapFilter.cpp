#include "Sources/Filters/GXDepthMapFilter.h"

#include "Platform/CoreImage/CIColorKernel.h"
#include "Platform/CoreImage/CISampler.h"
#include "Sources/Filters/GXFilter.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Filters/GXKernelLoader.h"

namespace {

// The depth kernel is a short source of the filter's own, not a kernel file
// of the bundle: it lives in the loader under a name of its own.
const QString depthKernelFile = QStringLiteral("GXDepthMapFilterKernel");

CIKernel makeDepthKernel()
{
    return CIColorKernel::kernelWithPixelFunction(QStringLiteral("coreImageKernel"), [](const CIColorKernelSpan& s, int i) {
        const CIFloat4 p = s.in[0][i];
        const float minimum = s.values[0][0];
        const float maximum = s.values[1][0];
        const CIFloat4 c = ciUnpremultiply(p);
        const float grey = minimum + c[0] * (maximum - minimum);
        const float a = p[3];
        return CIFloat4{grey * a, grey * a, grey * a, a};
    });
}

using GXFilterArguments::toFloat;

} // namespace

const GXFilter::ClassDescription& GXDepthMapFilter::description()
{
    using A = GXFilter::InputAttributes;
    static const GXFilter::ClassDescription described{
        className,
        // The display name the filter has always had.
        QStringLiteral("Roundness"),
        {kCICategoryDistortionEffect},
        {
            A::unlisted(kCIInputImageKey),
            A::scalar(inputMinValueKey, 0, 1, 0, 0),
            A::scalar(inputMaxValueKey, 0, 1, 1, 0),
        },
    };
    return described;
}

GXDepthMapFilter::GXDepthMapFilter() : CIFilter(className, description().inputKeys())
{
    // A filter made directly, not by name, still finds its attributes for
    // setDefaults().
    GXFilterCatalog::registerAll();
}

CIKernel GXDepthMapFilter::finalKernel()
{
    static const bool declared = GXKernelLoader::registerKernel(depthKernelFile, 0, &makeDepthKernel);
    Q_UNUSED(declared);
    return GXKernelLoader::kernel(depthKernelFile, 0);
}

CIImage GXDepthMapFilter::outputImage()
{
    const CIKernel kernel = finalKernel();
    if (!kernel.isValid())
        return CIImage();
    const CIImage input = imageValue(kCIInputImageKey);
    const CISampler source(input, CISampler::WrapMode::Black, CISampler::FilterMode::Linear);
    return apply(kernel,
                 {QVariant::fromValue(source), QVariant(toFloat(numberValue(inputMinValueKey))),
                  QVariant(toFloat(numberValue(inputMaxValueKey)))},
                 input.extent());
}
