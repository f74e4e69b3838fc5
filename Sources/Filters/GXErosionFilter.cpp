#include "Sources/Filters/GXErosionFilter.h"

#include <cmath>

using GXFilterArguments::imageVariant;

const GXFilter::ClassDescription& GXErosionFilter::description()
{
    using A = InputAttributes;
    static const ClassDescription described{
        className,
        QStringLiteral("Erosion"),
        {kCICategoryDistortionEffect},
        A::placedTexture(0.5) + QList<InputAttributes>{
            A::scalar(inputAmountKey, -1, 1, 0, 0),
            A::scalar(inputSpreadKey, 0, 150, 48, 0),
            A::scalar(inputSimplicityKey, 0, 100, 1, 0),
            A::boolean(inputInnerKey, 1, 0),
            A::boolean(inputInvertKey, 0, 0),
        },
    };
    return described;
}

GXErosionFilter::GXErosionFilter()
    : GXFilter(description()),
      m_affineTile(CIFilter::filterWithName(QStringLiteral("CIAffineTile"))),
      m_colorControls(CIFilter::filterWithName(QStringLiteral("CIColorControls"))),
      m_gaussianBlur(CIFilter::filterWithName(QStringLiteral("CIGaussianBlur"))),
      m_multiplyBlend(CIFilter::filterWithName(QStringLiteral("CIMultiplyBlendMode"))),
      m_colorInvert(CIFilter::filterWithName(QStringLiteral("CIColorInvert"))),
      m_screenBlend(CIFilter::filterWithName(QStringLiteral("CIScreenBlendMode")))
{
}

CIImage GXErosionFilter::blurImage(const CIImage& image, double r)
{
    const QRectF extent = image.extent();
    m_gaussianBlur->setValue(imageVariant(image), kCIInputImageKey);
    m_gaussianBlur->setValue(QVariant(float(inputHeight() * r * 0.001)), kCIInputRadiusKey);
    return over(crop(m_gaussianBlur->outputImage(), extent), black(extent));
}

CIImage GXErosionFilter::outputImage()
{
    const CIImage input = inputImage();
    const std::optional<CIImage> texture = usableTexture();
    if (!texture)
        return input;
    const double height = inputHeight();
    const QRectF inputExtent = input.extent();

    // 1. The shape on opaque black, from the origin to whole pixels.
    const CIImage base = expandImage(input, 0.0);
    const QRectF extent = base.extent();

    // 2. Inverted before it is placed.
    CIImage t = *texture;
    if (boolValue(inputInvertKey)) {
        m_colorInvert->setValue(imageVariant(t), kCIInputImageKey);
        t = m_colorInvert->outputImage();
    }

    // 3. Placed over the expanded image; a stretched texture is left uncut.
    CIImage placed;
    switch (int(number(inputPlacementKey))) {
    case PlacementStretch:
        placed = placeTexture(t, extent, height / 4.0, *m_affineTile);
        break;
    case PlacementFit:
        placed = crop(placeTexture(t, extent, height / 4.0, *m_affineTile), extent);
        break;
    default: {
        // Tiled about the centre of the incoming image, cut to the expanded one.
        const double k = inputDrawScale() * inputEffectsScaleFactor() * number(inputScaleKey);
        if (!(k > 0.0) || !std::isfinite(k))
            break; // the pipeline always gives positive scales
        const QPointF pan(number(inputXPanKey) * k + height / 4.0, number(inputYPanKey) * k + height / 4.0);
        const QPointF centre(inputExtent.width() / 2.0, inputExtent.height() / 2.0);
        m_affineTile->setValue(QVariant::fromValue(tileTransform(k, pan, number(inputRotationKey), centre)),
                               kCIInputTransformKey);
        m_affineTile->setValue(imageVariant(t), kCIInputImageKey);
        placed = crop(m_affineTile->outputImage(), extent);
        break;
    }
    }
    if (placed.isEmpty())
        return input;

    // 4. The shape blurred: bright inside, fading over the band along the edge.
    const CIImage edge = blurImage(base, number(inputSpreadKey));

    // 5. Brightened for the interior to be eaten, darkened for the band;
    // inverted for the interior, so that the band is spared.
    const bool inner = boolValue(inputInnerKey);
    const double amount = number(inputAmountKey);
    m_colorControls->setValue(imageVariant(edge), kCIInputImageKey);
    m_colorControls->setValue(QVariant(float(1.0)), kCIInputSaturationKey);
    m_colorControls->setValue(QVariant(float(inner ? amount : -amount)), kCIInputBrightnessKey);
    m_colorControls->setValue(QVariant(float(1.0)), kCIInputContrastKey);
    CIImage shield = m_colorControls->outputImage();
    if (inner) {
        m_colorInvert->setValue(imageVariant(shield), kCIInputImageKey);
        shield = m_colorInvert->outputImage();
    }

    // 6. The texture, lightened where the shape is shielded, multiplied into it.
    m_screenBlend->setValue(imageVariant(shield), kCIInputImageKey);
    m_screenBlend->setValue(imageVariant(placed), kCIInputBackgroundImageKey);
    m_multiplyBlend->setValue(imageVariant(m_screenBlend->outputImage()), kCIInputImageKey);
    m_multiplyBlend->setValue(imageVariant(base), kCIInputBackgroundImageKey);
    const CIImage textured = m_multiplyBlend->outputImage();

    // 7. Simplified: small bites are blurred away before the cut.
    m_gaussianBlur->setValue(imageVariant(textured), kCIInputImageKey);
    m_gaussianBlur->setValue(QVariant(float(double(float(height) * float(number(inputSimplicityKey))) * 0.001)),
                             kCIInputRadiusKey);
    const CIImage simplified = crop(m_gaussianBlur->outputImage(), textured.extent());

    // 8. Flattened on black.
    CIFilter& sourceOver = sourceOverFilter();
    sourceOver.setDefaults();
    const CIImage flat = over(simplified, black(extent));

    // 9. Cut at one half; the second ramp keeps the step's black and white
    // and hardens the few tones the first one left between them.
    return toneCurveImage(toneCurveImage(flat, 0.001, 0.5), 0.2, 0.5);
}
