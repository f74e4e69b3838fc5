/*
 * Builds a mask from the user texture and hands it, together with the input image, to a masked
 * variable blur. outputImage() runs a fixed chain: place the texture, invert it if asked, blur,
 * then flatten onto black. The Core Image filters are made once in the constructor and reused by
 * later calls, so the inputs that vary are set again before an output is read.
 */
#include "Sources/Filters/GXBlurFilter.h"

using GXFilterArguments::imageVariant;

const GXFilter::ClassDescription& GXBlurFilter::description()
{
    using A = InputAttributes;
    static const ClassDescription described{
        className,
        QStringLiteral("Blur"),
        {kCICategoryDistortionEffect},
        A::placedTexture(0.5) + QList<InputAttributes>{
            A::boolean(inputInvertKey, 0, 0),
            A::scalar(inputDetailsKey, 0, 50, 50, 0),
            A::scalar(inputAmountKey, 0, 100, 23, 0),
        },
    };
    return described;
}

GXBlurFilter::GXBlurFilter()
    : GXFilter(description()),
      m_affineTile(CIFilter::filterWithName(QStringLiteral("CIAffineTile"))),
      m_gaussianBlur(CIFilter::filterWithName(QStringLiteral("CIGaussianBlur"))),
      m_colorInvert(CIFilter::filterWithName(QStringLiteral("CIColorInvert"))),
      m_maskedVariableBlur(CIFilter::filterWithName(QStringLiteral("CIMaskedVariableBlur")))
{
}

QStringList GXBlurFilter::sortedKeys() const
{
    return {inputScaleKey, inputAmountKey, inputDetailsKey};
}

CIImage GXBlurFilter::outputImage()
{
    const CIImage input = inputImage();
    const std::optional<CIImage> texture = usableTexture();
    // Without a usable texture there is no mask: the input goes back as it came, without the black
    // backing.
    if (!texture)
        return input;
    const QRectF extent = input.extent();
    const double height = inputHeight();

    CIImage mask;
    switch (int(number(inputPlacementKey))) {
    case PlacementStretch:
    case PlacementFit:
        // The texture as it is: its details only matter when it repeats.
        mask = placeTexture(*texture, extent, 0.0, *m_affineTile);
        break;
    // The tile filter serves twice here, so its first result is taken before placeTexture() is
    // handed the same filter.
    default: {
        // Softened once, over its own repetition so that it still tiles
        // without seams, before it is repeated over the image.
        m_affineTile->setValue(QVariant::fromValue(QTransform()), kCIInputTransformKey);
        m_affineTile->setValue(imageVariant(*texture), kCIInputImageKey);
        m_gaussianBlur->setValue(imageVariant(m_affineTile->outputImage()), kCIInputImageKey);
        // The slider runs against the radius: details 50, the default, gives 0 and no softening,
        // while 20 gives 30.
        m_gaussianBlur->setValue(QVariant(float(50.0 - number(inputDetailsKey))), kCIInputRadiusKey);
        // Tiling has no bounds; cutting back to the texture's own rectangle leaves one tile to
        // repeat.
        const CIImage softened = crop(m_gaussianBlur->outputImage(), texture->extent());
        mask = placeTexture(softened, extent, height / 4.0, *m_affineTile);
        break;
    }
    }

    if (boolValue(inputInvertKey) && !mask.isEmpty()) {
        m_colorInvert->setValue(imageVariant(mask), kCIInputImageKey);
        mask = m_colorInvert->outputImage();
    }

    // The radius grows with the line height: 23 (the default amount) blurs a
    // line of 100 pixels by up to 2.3 pixels.
    const double radius = double(float(height) * float(number(inputAmountKey))) * 0.001;
    m_maskedVariableBlur->setValue(imageVariant(input), kCIInputImageKey);
    m_maskedVariableBlur->setValue(imageVariant(mask), QStringLiteral("inputMask"));
    m_maskedVariableBlur->setValue(QVariant(float(radius)), kCIInputRadiusKey);
    const CIImage blurred = m_maskedVariableBlur->outputImage();

    // Blurring can spread past the image's edges, so the crop comes last.
    return crop(over(blurred, black(extent)), extent);
}
