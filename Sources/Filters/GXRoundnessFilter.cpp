#include "Sources/Filters/GXRoundnessFilter.h"

#include <algorithm>
#include <cmath>

const GXFilter::ClassDescription& GXRoundnessFilter::description()
{
    using A = InputAttributes;
    static const ClassDescription described{
        className,
        QStringLiteral("Roundness"),
        {kCICategoryDistortionEffect},
        {
            A::unlisted(kCIInputImageKey),
            A::scalar(inputRoundnessKey, 1.1, 100, 20, 0),
            A::scalar(inputOffsetKey, 0.1, 0.8, 0.2, 0),
            A::scalar(inputSharpnessKey, 0.3, 5, 1, 0),
            A::scalar(inputHeightKey, 0, 10000, 1, 0),
        },
    };
    return described;
}

GXRoundnessFilter::GXRoundnessFilter()
    : GXFilter(description()),
      m_gaussianBlur(CIFilter::filterWithName(QStringLiteral("CIGaussianBlur")))
{
}

QStringList GXRoundnessFilter::sortedKeys() const
{
    return {inputRoundnessKey, inputOffsetKey, inputSharpnessKey};
}

double GXRoundnessFilter::blurRadius(double height, double roundness)
{
    return double(float(height) * float(roundness)) * 0.001;
}

double GXRoundnessFilter::rampWidth(double sharpness, double radius)
{
    const double f = 1.0 / (sharpness * 2.0 * radius * M_PI);
    // No blur (or no sharpness) gives an infinite width; the widest ramp
    // then stands for it, as it does for every width above it.
    if (std::isnan(f))
        return 0.1;
    return std::max(std::min(f, 0.1), 0.001);
}

CIImage GXRoundnessFilter::outputImage()
{
    const CIImage input = inputImage();
    const QRectF extent = input.extent();
    const double radius = blurRadius(inputHeight(), number(inputRoundnessKey));

    m_gaussianBlur->setValue(QVariant::fromValue(input), kCIInputImageKey);
    m_gaussianBlur->setValue(QVariant(float(radius)), kCIInputRadiusKey);
    // What the blur spreads beyond the image is cut away.
    const CIImage soft = crop(m_gaussianBlur->outputImage(), extent);
    const CIImage opaque = over(soft, black(extent));

    // The soft edge made hard again at the chosen level: a higher offset
    // sets the level lower, so the outline grows.
    return toneCurveImage(opaque, rampWidth(number(inputSharpnessKey), radius), 0.9 - number(inputOffsetKey));
}
