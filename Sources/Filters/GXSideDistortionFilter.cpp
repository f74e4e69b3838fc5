#include "Sources/Filters/GXSideDistortionFilter.h"

#include "Platform/CoreImage/CIImageAdditions.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXDistortionFilter.h"

#include <QImageReader>

#include <algorithm>
#include <cmath>

using GXFilterArguments::imageVariant;

const GXFilter::ClassDescription& GXSideDistortionFilter::description()
{
    using A = InputAttributes;
    static const ClassDescription described{
        className,
        QStringLiteral("Side Displacement"),
        {kCICategoryDistortionEffect},
        {
            A::unlisted(kCIInputImageKey),
            A::unlisted(inputTextureKey),
            A::scalar(inputScaleKey, 0.01, 5, 0.2, 0),
            A::integer(inputPlacementKey, 1, 99, 4, 0),
            A::scalar(inputAngleKey, 0, 360, 0, 0),
            A::scalar(inputRadiusKey, 0, 0.6, 0.03, 0),
            A::scalar(inputSpreadKey, 0.01, 0.3, 0.06, 0),
            A::scalar(inputXPanKey, 0, 10000, 0, 0),
            A::scalar(inputYPanKey, 0, 10000, 0, 0),
            A::scalar(inputRotationKey, 0, 360, 0, 0),
            A::scalar(inputAmountKey, 0, 5, 3, 0),
            A::scalar(inputDetailsKey, 0, 50, 50, 0),
            A::boolean(inputInvertKey, 0, 0),
        },
    };
    return described;
}

GXSideDistortionFilter::GXSideDistortionFilter()
    : GXFilter(description()),
      m_gaussianBlur(CIFilter::filterWithName(QStringLiteral("CIGaussianBlur"))),
      m_shadedMaterial(CIFilter::filterWithName(QStringLiteral("CIShadedMaterial"))),
      m_affineTile(CIFilter::filterWithName(QStringLiteral("CIAffineTile"))),
      m_multiplyBlend(CIFilter::filterWithName(QStringLiteral("CIMultiplyBlendMode"))),
      // Made directly, not by name: it is this effect's own stage, and in
      // fixed-tile mode it takes the displacement picture where it lies.
      m_displacement(std::make_shared<GXDistortionFilter>())
{
    m_displacement->setFixedTileScale(true);
}

GXSideDistortionFilter::~GXSideDistortionFilter() = default;

QStringList GXSideDistortionFilter::sortedKeys() const
{
    return {inputScaleKey, inputAngleKey, inputAmountKey, inputRadiusKey, inputSpreadKey, inputDetailsKey};
}

double GXSideDistortionFilter::rimBlurRadius(double height, double radius)
{
    return radius * height * 0.25;
}

double GXSideDistortionFilter::reliefScale(double height)
{
    const double depth = 2.23 * height;
    return depth * depth * 0.001;
}

double GXSideDistortionFilter::softeningRadius(double height, double spread)
{
    // The shaded relief changes from pixel to pixel; a little softening is
    // always needed for the displacement picture to move the outline smoothly.
    return std::max(0.2, height * spread);
}

CIImage GXSideDistortionFilter::gradientImage()
{
    if (m_gradientImage)
        return *m_gradientImage;
    const QString path = GXWorkspace::pathForImageResource(shadingPictureName);
    QImage picture;
    if (!path.isEmpty()) {
        QImageReader reader(path);
        picture = reader.read();
    }
    if (picture.isNull()) {
        if (!m_reportedMissingPicture) {
            m_reportedMissingPicture = true;
            qCWarning(lcFilters) << "the shading picture" << shadingPictureName << "is missing or unreadable";
        }
        return CIImage();
    }
    m_gradientImage = CIImage::imageWithQImage(picture);
    return *m_gradientImage;
}

CIImage GXSideDistortionFilter::outputImage()
{
    const CIImage input = inputImage();
    const std::optional<CIImage> texture = usableTexture();
    if (!texture)
        return input;
    const CIImage gradient = gradientImage();
    if (gradient.isEmpty())
        return input;
    const QRectF extent = input.extent();
    const double height = inputHeight();

    // The tile transform divides by k; the pipeline always gives positive
    // scales, and without them there is nothing to tile.
    const double k = inputDrawScale() * inputEffectsScaleFactor() * number(inputScaleKey);
    if (!(k > 0.0) || !std::isfinite(k)) {
        if (!m_reportedNoScale) {
            m_reportedNoScale = true;
            qCWarning(lcFilters) << name() << "has no positive texture scale; the image passes unchanged";
        }
        return input;
    }

    // 1. The lit ball, its light turned by the angle, on black.
    const CIImage turned =
        imageAfterRotate(crop(gradient, QRectF(0, 0, shadingSquare, shadingSquare)), number(inputAngleKey));
    const CIImage shade = over(turned, black(turned.extent()));

    // 2. The rim: the shape slightly blurred, on black.
    m_gaussianBlur->setValue(imageVariant(input), kCIInputImageKey);
    m_gaussianBlur->setValue(QVariant(float(rimBlurRadius(height, number(inputRadiusKey)))), kCIInputRadiusKey);
    const CIImage rim = over(crop(m_gaussianBlur->outputImage(), extent), black(extent));

    // 3. The rim lit as a relief.
    m_shadedMaterial->setValue(imageVariant(rim), kCIInputImageKey);
    m_shadedMaterial->setValue(imageVariant(shade), kCIInputShadingImageKey);
    m_shadedMaterial->setValue(QVariant(float(reliefScale(height))), kCIInputScaleKey);
    const CIImage relief = crop(m_shadedMaterial->outputImage(), extent);

    // 4. Softened, on black.
    m_gaussianBlur->setValue(imageVariant(relief), kCIInputImageKey);
    m_gaussianBlur->setValue(QVariant(float(softeningRadius(height, number(inputSpreadKey)))), kCIInputRadiusKey);
    const CIImage soft = over(crop(m_gaussianBlur->outputImage(), extent), black(extent));

    // 5. The texture tiled over the image, a quarter line height off the origin.
    const QPointF pan(number(inputXPanKey) * k + height / 4.0, number(inputYPanKey) * k + height / 4.0);
    const QPointF centre(extent.width() / 2.0, extent.height() / 2.0);
    m_affineTile->setValue(QVariant::fromValue(tileTransform(k, pan, number(inputRotationKey), centre)),
                           kCIInputTransformKey);
    m_affineTile->setValue(imageVariant(*texture), kCIInputImageKey);
    const CIImage tiled = crop(m_affineTile->outputImage(), extent);

    // 6. The relief modulated by the texture: the displacement picture.
    m_multiplyBlend->setValue(imageVariant(tiled), kCIInputImageKey);
    m_multiplyBlend->setValue(imageVariant(soft), kCIInputBackgroundImageKey);
    const CIImage mix = m_multiplyBlend->outputImage();

    // 7. The displacement itself. Its draw and effects scales stay unset
    // (they act through k above), so it works at full resolution.
    GXDistortionFilter& d = *m_displacement;
    d.setDefaults();
    d.setValue(imageVariant(input), kCIInputImageKey);
    d.setValue(imageVariant(mix), inputTextureKey);
    d.setValue(QVariant(float(height)), inputHeightKey);
    d.setValue(QVariant(float(number(inputInvertKey))), inputInvertKey);
    d.setValue(QVariant(float(number(inputDetailsKey))), GXDistortionFilter::inputDetailsKey);
    d.setValue(QVariant(float(number(inputAmountKey))), GXDistortionFilter::inputAmountKey);
    return d.outputImage();
}
