/*
 * Makes a shading picture from the user texture, grows a height field from the input shape, lights
 * the field with that picture and multiplies the shape by the result. Brightness, contrast,
 * rotation and invert act on the texture branch, while density acts on the relief. The Core Image
 * filters are members kept between calls, so outputImage() sets their inputs again before it reads
 * each output.
 */
#include "Sources/Filters/GXBrushFilter.h"

#include "Platform/CoreImage/CIImageAdditions.h"

using GXFilterArguments::imageVariant;

const GXFilter::ClassDescription& GXBrushFilter::description()
{
    using A = InputAttributes;
    static const ClassDescription described{
        className,
        QStringLiteral("Brush"),
        {kCICategoryDistortionEffect},
        {
            A::unlisted(kCIInputImageKey),
            A::unlisted(inputTextureKey),
            A::scalar(inputRotationKey, 0, 360, 0, 0),
            A::scalar(inputDensityKey, 0.1, 0.5, 0.1, 0),
            A::scalar(inputBrightnessKey, -1, 1, 0, 0),
            A::scalar(inputContrastKey, 0, 4, 1, 0),
            A::boolean(inputInvertKey, 0, 0),
        },
    };
    return described;
}

GXBrushFilter::GXBrushFilter()
    : GXFilter(description()),
      m_colorControls(CIFilter::filterWithName(QStringLiteral("CIColorControls"))),
      m_heightField(CIFilter::filterWithName(QStringLiteral("CIHeightFieldFromMask"))),
      m_shadedMaterial(CIFilter::filterWithName(QStringLiteral("CIShadedMaterial"))),
      m_multiplyCompositing(CIFilter::filterWithName(QStringLiteral("CIMultiplyCompositing"))),
      m_colorInvert(CIFilter::filterWithName(QStringLiteral("CIColorInvert")))
{
}

double GXBrushFilter::heightFieldRadius(double height, double density)
{
    // Both factors are narrowed before multiplying: height 100 gives a radius of about 10 at
    // density 0.1 and 50 at 0.5.
    return double(float(height) * float(density));
}

double GXBrushFilter::reliefScale(double height)
{
    return height * 0.1241;
}

CIImage GXBrushFilter::outputImage()
{
    const CIImage input = inputImage();
    const std::optional<CIImage> texture = usableTexture();
    // Without a usable texture there is nothing to light with, so the shape is returned unlit.
    if (!texture)
        return input;
    const QRectF extent = input.extent();
    // Radius and relief depth both grow in proportion to this height: at 200 and density 0.1 they
    // are about 20 and 24.82.
    const double height = inputHeight();

    // 1. The texture's tones; the shape is never adjusted.
    m_colorControls->setDefaults();
    // Saturation 1 keeps the texture's colours, so the lighting can tint the shape.
    m_colorControls->setValue(QVariant(float(1.0)), kCIInputSaturationKey);
    m_colorControls->setValue(QVariant(float(number(inputBrightnessKey))), kCIInputBrightnessKey);
    m_colorControls->setValue(QVariant(float(number(inputContrastKey))), kCIInputContrastKey);
    m_colorControls->setValue(imageVariant(*texture), kCIInputImageKey);

    // 2. Turned counter-clockwise by the rotation, cut to the square at the
    // origin: the shading picture.
    const float turn = 360.0f - float(number(inputRotationKey));
    // A rotation of 90 is passed on as 270, and 0 as a full turn of 360.
    CIImage shading = imageAfterRotate(m_colorControls->outputImage(), double(turn));

    // 3. Inverted after the turn.
    if (boolValue(inputInvertKey) && !shading.isEmpty()) {
        m_colorInvert->setValue(imageVariant(shading), kCIInputImageKey);
        shading = m_colorInvert->outputImage();
    }

    // 4. The relief grown from the shape.
    m_heightField->setValue(imageVariant(input), kCIInputImageKey);
    m_heightField->setValue(QVariant(float(heightFieldRadius(height, number(inputDensityKey)))), kCIInputRadiusKey);
    // The field can reach past the shape's image; the cut keeps the relief on the input's
    // rectangle.
    const CIImage field = crop(m_heightField->outputImage(), extent);

    // 5. Lit by the texture.
    m_shadedMaterial->setValue(imageVariant(field), kCIInputImageKey);
    m_shadedMaterial->setValue(imageVariant(shading), kCIInputShadingImageKey);
    m_shadedMaterial->setValue(QVariant(float(reliefScale(height))), kCIInputScaleKey);
    const CIImage lighting = crop(m_shadedMaterial->outputImage(), extent);

    // 6. The shape multiplied by its lighting.
    m_multiplyCompositing->setValue(imageVariant(input), kCIInputImageKey);
    m_multiplyCompositing->setValue(imageVariant(lighting), kCIInputBackgroundImageKey);
    // White lighting leaves the shape's colour as it is and darker lighting dims it. Both operands
    // already lie within the input's extent, so no further crop is needed.
    return m_multiplyCompositing->outputImage();
}
