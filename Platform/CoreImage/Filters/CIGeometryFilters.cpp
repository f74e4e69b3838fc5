/*
 * Registers three built-in filters that transform, tile or crop an image. Each description joins a
 * name, categories and inputs with a function that builds the output image from the values the
 * filter holds when it is called. The tile filter checks its input first and answers what it
 * cannot repeat with an empty image.
 */
#include "Platform/CoreImage/Engine/CIAffineTileNode.h"
#include "Platform/CoreImage/Filters/CIBuiltInFilter.h"

namespace CIBuiltInFilters {

void registerGeometryFilters()
{
    const auto image = CIBuiltInFilter::imageInput(kCIInputImageKey, QStringLiteral("Image"));

    CIBuiltInFilter::registerDescription(CIBuiltInFilter::Description{
        QStringLiteral("CIAffineTransform"),
        QStringLiteral("Affine Transform"),
        {kCICategoryGeometryAdjustment, kCICategoryVideo},
        {image, CIBuiltInFilter::transformInput(kCIInputTransformKey, QStringLiteral("Transform"))},
        [](const CIBuiltInFilter& f) {
            return f.image(kCIInputImageKey).imageByApplyingTransform(f.transform(kCIInputTransformKey));
        },
    });

    CIBuiltInFilter::registerDescription(CIBuiltInFilter::Description{
        QStringLiteral("CIAffineTile"),
        QStringLiteral("Affine Tile"),
        {kCICategoryTileEffect, kCICategoryVideo},
        {image, CIBuiltInFilter::transformInput(kCIInputTransformKey, QStringLiteral("Transform"))},
        [](const CIBuiltInFilter& f) {
            const CIImage input = f.image(kCIInputImageKey);
            const QTransform t = f.transform(kCIInputTransformKey);
            if (input.isEmpty())
                return CIImage();
            // Nothing to repeat: an infinite image is only transformed.
            if (CIImage::isInfinite(input.extent()))
                return input.imageByApplyingTransform(t);
            // A NaN has to be caught before the determinant test: comparisons with it are false,
            // so it would pass `< 1e-12` as if the transform were usable.
            const double values[] = {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
            for (double v : values) {
                if (!std::isfinite(v))
                    return CIImage();
            }
            // The determinant is the factor by which the transform scales area; near zero a tile
            // collapses to a line or a point. A scale of 1e-7 both ways gives 1e-14 and is
            // refused, 1e-3 both ways gives 1e-6 and passes.
            if (std::fabs(t.determinant()) < 1e-12)
                return CIImage();
            return CIImage::imageWithNode(std::make_shared<CIAffineTileNode>(input.node(), t));
        },
    });

    CIBuiltInFilter::registerDescription(CIBuiltInFilter::Description{
        QStringLiteral("CICrop"),
        QStringLiteral("Crop"),
        {kCICategoryGeometryAdjustment, kCICategoryVideo},
        {image, CIBuiltInFilter::vectorInput(QStringLiteral("inputRectangle"), QStringLiteral("Rectangle"),
                                             CIVector::vectorWithRect(CIImage::infiniteRect()),
                                             kCIAttributeTypeRectangle)},
        [](const CIBuiltInFilter& f) {
            // The fallback repeats the default declared for the input, so a missing rectangle
            // leaves the image uncropped.
            const CIVector r = f.vector(QStringLiteral("inputRectangle"), CIVector::vectorWithRect(CIImage::infiniteRect()));
            return f.image(kCIInputImageKey).imageByCroppingToRect(r.rectValue());
        },
    });
}

} // namespace CIBuiltInFilters
