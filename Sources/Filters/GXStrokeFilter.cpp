#include "Sources/Filters/GXStrokeFilter.h"

#include "Platform/CoreImage/CISampler.h"
#include "Sources/Filters/GXFilter.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Filters/GXOutlineKernels.h"

#include <cmath>

using GXFilterArguments::toFloat;

const GXFilter::ClassDescription& GXStrokeFilter::description()
{
    using A = GXFilter::InputAttributes;
    static const GXFilter::ClassDescription described{
        className,
        className,
        {kCICategoryGenerator},
        {
            A::unlisted(kCIInputImageKey),
            A::scalar(inputWidthKey, 0, 100, 1, 0),
            // The colour carries its default but no type.
            A::untyped(kCIInputColorKey, QVariant::fromValue(CIColor(1, 1, 0, 1))),
        },
    };
    return described;
}

GXStrokeFilter::GXStrokeFilter()
    : CIFilter(className, description().inputKeys()),
      m_gaussianBlur(CIFilter::filterWithName(QStringLiteral("CIGaussianBlur")))
{
    // A filter made directly, not by name, still finds its attributes for
    // setDefaults().
    GXFilterCatalog::registerAll();
    // The kernel is built once per process, on the first filter made.
    GXOutlineKernels::strokeKernel();
}

float GXStrokeFilter::bandFactor(double width)
{
    return toFloat(std::pow(0.5 * double(toFloat(width)) + 1.7, 0.6));
}

float GXStrokeFilter::blurRadius(float bandFactor)
{
    return 1.5f * bandFactor;
}

double GXStrokeFilter::ringReach(double width)
{
    return 2.0 * double(blurRadius(bandFactor(width))) + 1.0;
}

CIImage GXStrokeFilter::outputImage()
{
    const CIImage input = imageValue(kCIInputImageKey);
    const float d = bandFactor(numberValue(inputWidthKey));

    m_gaussianBlur->setValue(QVariant::fromValue(input), kCIInputImageKey);
    m_gaussianBlur->setValue(QVariant(blurRadius(d)), kCIInputRadiusKey);
    const CIImage blurred = m_gaussianBlur->outputImage();

    // Defined where a default sampler of the input is: its extent.
    const QRectF definition = CISampler(input).definition();
    return apply(GXOutlineKernels::strokeKernel(),
                 {QVariant::fromValue(input), QVariant::fromValue(blurred), QVariant(d),
                  QVariant::fromValue(colorValue(kCIInputColorKey, CIColor(0, 0, 0, 0)))},
                 definition);
}
