#include "Sources/Filters/GXMaskFilter.h"

#include "Platform/CoreImage/CIColorKernel.h"
#include "Platform/CoreImage/CIImageAdditions.h"
#include "Sources/Filters/GXKernelLoader.h"

#include <algorithm>

namespace {

// The gamma kernel is a short source of the filter's own, not a kernel file
// of the bundle: it lives in the loader under a name of its own.
const QString gammaKernelFile = QStringLiteral("GXMaskFilterGamma");

CIKernel makeGammaKernel()
{
    return CIColorKernel::kernelWithPixelFunction(QStringLiteral("maskGamma"), [](const CIColorKernelSpan& s, int i) {
        // Encoded on the colour without its alpha factor, so that a
        // translucent texel stays a valid premultiplied pixel.
        const CIFloat4 c = ciUnpremultiply(s.in[0][i]);
        const float a = s.in[0][i][3];
        return CIFloat4{ciLinearToSrgb(c[0]) * a, ciLinearToSrgb(c[1]) * a, ciLinearToSrgb(c[2]) * a, a};
    });
}

using GXFilterArguments::imageVariant;

} // namespace

const GXFilter::ClassDescription& GXMaskFilter::description()
{
    using A = InputAttributes;
    static const ClassDescription described{
        className,
        QStringLiteral("Mask"),
        {kCICategoryDistortionEffect},
        A::placedTexture(0.5) + QList<InputAttributes>{
            A::scalar(inputBlurKey, 0, 50, 0, 0),
            A::scalar(inputLevelKey, -1, 1, 0, 0, QStringLiteral("Brightness")),
            A::scalar(inputContrastKey, 0, 0.499, 0, 0),
            A::boolean(inputInvertKey, 0, 0),
        },
        // It works within the content: no margin.
        0.0,
    };
    return described;
}

GXMaskFilter::GXMaskFilter()
    : GXFilter(description()),
      m_affineTile(CIFilter::filterWithName(QStringLiteral("CIAffineTile"))),
      m_gaussianBlur(CIFilter::filterWithName(QStringLiteral("CIGaussianBlur"))),
      m_multiply(CIFilter::filterWithName(QStringLiteral("CIMultiplyCompositing"))),
      m_colorInvert(CIFilter::filterWithName(QStringLiteral("CIColorInvert")))
{
}

QStringList GXMaskFilter::sortedKeys() const
{
    return {inputScaleKey, inputLevelKey, inputContrastKey, inputBlurKey};
}

CIKernel GXMaskFilter::gammaKernel()
{
    static const bool declared = GXKernelLoader::registerKernel(gammaKernelFile, 0, &makeGammaKernel);
    Q_UNUSED(declared);
    return GXKernelLoader::kernel(gammaKernelFile, 0);
}

CIImage GXMaskFilter::outputImage()
{
    const CIImage input = inputImage();
    const std::optional<CIImage> texture = usableTexture();
    if (!texture)
        return input;
    const QRectF textureExtent = texture->extent();
    const QRectF extent = input.extent();

    // Tones as the picture shows them.
    const CIImage toned = imageByApplyingKernel(*texture, gammaKernel());

    // Softened over its own repetition: the blur then finds the opposite
    // edge beyond each border instead of transparency, so the texture keeps
    // tiling without dark seams.
    m_affineTile->setValue(QVariant::fromValue(QTransform()), kCIInputTransformKey);
    m_affineTile->setValue(imageVariant(toned), kCIInputImageKey);
    m_gaussianBlur->setValue(imageVariant(m_affineTile->outputImage()), kCIInputImageKey);
    // Over a repetition of period P a blur wider than P leaves the mean
    // colour (the first harmonic falls below 1e-8 at a radius of P), so a
    // radius beyond that changes nothing but the work: a document's absurd
    // radius would read an area the size of the number.
    const double period = std::max({50.0, textureExtent.width(), textureExtent.height()});
    double radius = number(inputBlurKey);
    if (!(radius >= 0))
        radius = 0;
    m_gaussianBlur->setValue(QVariant(float(std::min(radius, period))), kCIInputRadiusKey);
    const CIImage softened = crop(m_gaussianBlur->outputImage(), textureExtent);

    CIImage placed;
    switch (int(number(inputPlacementKey))) {
    case PlacementStretch:
    case PlacementFit:
        // Wherever the placed texture leaves the image uncovered the black
        // beneath cuts the shape away.
        placed = over(placeTexture(softened, extent, 0.0, *m_affineTile), black(extent));
        break;
    default:
        placed = placeTexture(softened, extent, 0.0, *m_affineTile);
        break;
    }
    // A tile scale of zero places nothing: there is no mask to apply.
    if (placed.isEmpty())
        return input;

    if (boolValue(inputInvertKey)) {
        m_colorInvert->setValue(imageVariant(placed), kCIInputImageKey);
        placed = m_colorInvert->outputImage();
    }

    const CIImage ramp = contrastImage(placed, 0.5 - number(inputContrastKey), -number(inputLevelKey));

    m_multiply->setValue(imageVariant(input), kCIInputImageKey);
    m_multiply->setValue(imageVariant(ramp), kCIInputBackgroundImageKey);
    return m_multiply->outputImage();
}
