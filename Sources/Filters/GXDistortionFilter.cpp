#include "Sources/Filters/GXDistortionFilter.h"

#include <cmath>

using GXFilterArguments::imageVariant;

const GXFilter::ClassDescription& GXDistortionFilter::description()
{
    using A = InputAttributes;
    static const ClassDescription described{
        className,
        QStringLiteral("Distortion"),
        {kCICategoryDistortionEffect},
        A::placedTexture(0.2) + QList<InputAttributes>{
            A::boolean(inputInvertKey, 0, 0),
            A::scalar(inputDetailsKey, 0, 50, 45, 0),
            A::scalar(inputAmountKey, 0, 5, 1.4, 0),
        },
    };
    return described;
}

GXDistortionFilter::GXDistortionFilter()
    : GXFilter(description()),
      m_affineTile(CIFilter::filterWithName(QStringLiteral("CIAffineTile"))),
      m_gaussianBlur(CIFilter::filterWithName(QStringLiteral("CIGaussianBlur"))),
      m_colorInvert(CIFilter::filterWithName(QStringLiteral("CIColorInvert"))),
      m_displacement(CIFilter::filterWithName(QStringLiteral("CIDisplacementDistortion")))
{
}

QStringList GXDistortionFilter::sortedKeys() const
{
    return {inputScaleKey, inputAmountKey, inputDetailsKey};
}

CIImage GXDistortionFilter::outputImage()
{
    const CIImage input = inputImage();
    const std::optional<CIImage> texture = usableTexture();
    if (!texture)
        return input;
    const QRectF extent = input.extent();
    const double height = inputHeight();
    const double amount = number(inputAmountKey);

    // Working scale: 1 unless a large tile scale sends the work to a reduced
    // copy of the image.
    double reduction = 1.0;
    CIImage working = input;
    CIImage map;
    switch (int(number(inputPlacementKey))) {
    case PlacementStretch:
    case PlacementFit:
        map = placeTexture(*texture, extent, 0.0, *m_affineTile);
        break;
    default: {
        const double k = number(inputScaleKey) * inputEffectsScaleFactor() * inputDrawScale();
        CIImage tile = *texture;
        if (k > 1.0) {
            // The blur and the displacement run on the image and texture
            // reduced by k, at a cost that does not grow with k; the texture
            // keeps its apparent size since the tile transform scales it by k
            // again and the result is scaled back by k.
            reduction = k;
            const QTransform reduce = QTransform::fromScale(1.0 / k, 1.0 / k);
            working = transformed(input, reduce);
            const QRectF e = texture->extent();
            tile = crop(transformed(*texture, reduce), QRectF(std::floor(e.x() / k), std::floor(e.y() / k),
                                                              std::floor(e.width() / k), std::floor(e.height() / k)));
        }
        double blur = 50.0 - number(inputDetailsKey);
        if (m_fixedTileScale) {
            // The owner laid the texture out over the image already: use it
            // where it lies, softened in proportion to the line height.
            blur = blur * height * 0.001;
            m_gaussianBlur->setValue(imageVariant(tile), kCIInputImageKey);
            m_gaussianBlur->setValue(QVariant(float(blur / reduction)), kCIInputRadiusKey);
            map = crop(m_gaussianBlur->outputImage(), tile.extent().adjusted(1, 1, -1, -1));
            break;
        }
        // The tile transform divides by k: a zero scale places nothing.
        if (!(k > 0.0) || !std::isfinite(k))
            break;
        const QPointF pan((number(inputXPanKey) * k) / reduction + (height / 4.0) / reduction,
                          (number(inputYPanKey) * k) / reduction + (height / 4.0) / reduction);
        const QRectF w = working.extent();
        const QPointF centre(w.width() / 2.0, w.height() / 2.0);
        m_affineTile->setValue(QVariant::fromValue(tileTransform(k, pan, number(inputRotationKey), centre)),
                               kCIInputTransformKey);
        m_affineTile->setValue(imageVariant(tile), kCIInputImageKey);
        m_gaussianBlur->setValue(imageVariant(m_affineTile->outputImage()), kCIInputImageKey);
        m_gaussianBlur->setValue(QVariant(float(k * blur / reduction)), kCIInputRadiusKey);
        map = crop(m_gaussianBlur->outputImage(), w);
        break;
    }
    }

    if (boolValue(inputInvertKey) && !map.isEmpty()) {
        m_colorInvert->setValue(imageVariant(map), kCIInputImageKey);
        map = m_colorInvert->outputImage();
    }

    // The shift grows with the square of the line height and of the amount;
    // in the reduced space it is smaller by the reduction squared.
    const double heightSquared = double(float(height) * float(height));
    const double scale = amount * amount * (heightSquared * 0.001) / (reduction * reduction);
    m_displacement->setValue(imageVariant(working), kCIInputImageKey);
    m_displacement->setValue(imageVariant(map), kCIInputDisplacementImageKey);
    m_displacement->setValue(QVariant(float(scale)), kCIInputScaleKey);
    CIImage displaced = m_displacement->outputImage();
    if (reduction > 1.0)
        displaced = transformed(displaced, QTransform::fromScale(reduction, reduction));

    displaced = crop(displaced, extent.adjusted(1, 1, -1, -1));
    return over(displaced, black(extent));
}
