#include "Sources/Filters/GXOuterDefectsFilter.h"

using GXFilterArguments::imageVariant;

const GXFilter::ClassDescription& GXOuterDefectsFilter::description()
{
    using A = InputAttributes;
    static const ClassDescription described{
        className,
        QStringLiteral("Outer Distress"),
        {kCICategoryDistortionEffect},
        {
            A::unlisted(kCIInputImageKey),
            A::unlisted(inputTextureKey),
            A::scalar(inputRadiusKey, 0, 150, 14, 0),
            // The texture's size factor: 1 shows the texture at its own
            // size on a layer at 100 %; the range reaches from specks a
            // quarter of that to seven times it.
            A::scalar(inputScaleKey, 0.25, 7, 1, 0),
            A::integer(inputPlacementKey, 1, 99, 4, 0),
            A::scalar(inputSpreadKey, 0, 150, 60, 0),
            A::scalar(inputXPanKey, 0, 10000, 0, 0),
            A::scalar(inputYPanKey, 0, 10000, 0, 0),
            A::scalar(inputRotationKey, 0, 360, 0, 0),
            A::boolean(inputInvertKey, 1, 0),
            A::scalar(inputDetailsKey, 0, 100, 100, 0),
            A::scalar(inputContrastKey, 0.001, 0.9, 0.89, 0),
            A::scalar(inputDensityKey, 0.1, 0.9, 0.45, 0),
        },
        // The defects reach out from the edge: a whole input height.
        1.0,
    };
    return described;
}

GXOuterDefectsFilter::GXOuterDefectsFilter()
    : GXFilter(description()),
      m_affineTile(CIFilter::filterWithName(QStringLiteral("CIAffineTile"))),
      m_gaussianBlur(CIFilter::filterWithName(QStringLiteral("CIGaussianBlur"))),
      m_colorInvert(CIFilter::filterWithName(QStringLiteral("CIColorInvert")))
{
}

QStringList GXOuterDefectsFilter::sortedKeys() const
{
    return {inputScaleKey, inputDensityKey, inputRadiusKey, inputSpreadKey, inputDetailsKey, inputContrastKey};
}

CIImage GXOuterDefectsFilter::blur(const CIImage& image, double height, double amount)
{
    // Both blurs cut to the incoming image's extent, whatever they blur.
    const QRectF extent = inputImage().extent();
    m_gaussianBlur->setValue(imageVariant(image), kCIInputImageKey);
    m_gaussianBlur->setValue(QVariant(float(height * amount * 0.001)), kCIInputRadiusKey);
    return over(crop(m_gaussianBlur->outputImage(), extent), black(extent));
}

CIImage GXOuterDefectsFilter::outputImage()
{
    const CIImage input = inputImage();
    const std::optional<CIImage> texture = usableTexture();
    if (!texture)
        return input;
    const QRectF extent = input.extent();
    const double height = inputHeight();

    // 1. The texture softened once, over its own repetition so that it still
    // tiles without seams; the softening does not depend on the placement.
    m_affineTile->setValue(QVariant::fromValue(QTransform()), kCIInputTransformKey);
    m_affineTile->setValue(imageVariant(*texture), kCIInputImageKey);
    m_gaussianBlur->setValue(imageVariant(m_affineTile->outputImage()), kCIInputImageKey);
    m_gaussianBlur->setValue(QVariant(float(100.0f - float(number(inputDetailsKey)))), kCIInputRadiusKey);
    const CIImage softened = crop(m_gaussianBlur->outputImage(), texture->extent());

    // 2. Placed over the image; a stretched texture is left uncut.
    CIImage placed = placeTexture(softened, extent, height / 4.0, *m_affineTile);
    if (int(number(inputPlacementKey)) == PlacementFit)
        placed = crop(placed, extent);
    // Tiling at a scale that is not positive places nothing (the pipeline
    // always gives positive scales): then there is nothing to speckle with.
    if (placed.isEmpty())
        return input;

    // 3. Inverted once placed.
    if (boolValue(inputInvertKey) && !placed.isEmpty()) {
        m_colorInvert->setValue(imageVariant(placed), kCIInputImageKey);
        placed = m_colorInvert->outputImage();
    }

    // 4. The shape grown by about the blur radius: a near-hard threshold
    // just above black keeps all the blur's spread.
    const CIImage grown = toneCurveImage(blur(input, height, number(inputRadiusKey)), 0.005953, 0.1);

    // 5. The halo around the grown shape.
    const CIImage halo = blur(grown, height, number(inputSpreadKey));

    // 6. The halo broken up by the texture.
    const std::shared_ptr<CIFilter> multiply = CIFilter::filterWithName(QStringLiteral("CIMultiplyBlendMode"));
    multiply->setValue(imageVariant(halo), kCIInputImageKey);
    multiply->setValue(imageVariant(placed), kCIInputBackgroundImageKey);

    // 7. Specks where the product passes the density; the contrast sets how
    // hard their rims are.
    const CIImage specks =
        toneCurveImage(multiply->outputImage(), 0.9 - number(inputContrastKey), 1.0 - number(inputDensityKey));

    // 8. The specks lighten the incoming image.
    const std::shared_ptr<CIFilter> screen = CIFilter::filterWithName(QStringLiteral("CIScreenBlendMode"));
    screen->setValue(imageVariant(specks), kCIInputImageKey);
    screen->setValue(imageVariant(input), kCIInputBackgroundImageKey);
    return screen->outputImage();
}
