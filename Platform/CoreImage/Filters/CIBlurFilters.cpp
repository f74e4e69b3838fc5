#include "Platform/CoreImage/Engine/CIColorKernelNode.h"
#include "Platform/CoreImage/Engine/CIGaussianBlurNode.h"
#include "Platform/CoreImage/Filters/CIBuiltInFilter.h"

#include <cmath>

namespace CIBuiltInFilters {

namespace {

// A radius that is not a number or below zero blurs nothing.
double usableRadius(double r)
{
    return std::isfinite(r) && r > 0.0 ? std::min(r, 4096.0) : 0.0;
}

CIImage gaussian(const CIImage& image, double sigma)
{
    if (image.isEmpty() || sigma <= 0.0)
        return image;
    return CIImage::imageWithNode(std::make_shared<CIGaussianBlurNode>(image.node(), sigma));
}

// Blur levels between which the variable blur interpolates.
constexpr int kLevels = 4;

} // namespace

void registerBlurFilters()
{
    const auto image = CIBuiltInFilter::imageInput(kCIInputImageKey, QStringLiteral("Image"));

    CIBuiltInFilter::registerDescription(CIBuiltInFilter::Description{
        QStringLiteral("CIGaussianBlur"),
        QStringLiteral("Gaussian Blur"),
        {kCICategoryBlur, kCICategoryVideo},
        {image, CIBuiltInFilter::scalarInput(kCIInputRadiusKey, QStringLiteral("Radius"), 10, 0, {}, 0, 100, 0,
                                             kCIAttributeTypeDistance)},
        [](const CIBuiltInFilter& f) {
            // The radius is the standard deviation.
            return gaussian(f.image(kCIInputImageKey), usableRadius(f.number(kCIInputRadiusKey, 10)));
        },
    });

    CIBuiltInFilter::registerDescription(CIBuiltInFilter::Description{
        QStringLiteral("CIMaskedVariableBlur"),
        QStringLiteral("Masked Variable Blur"),
        {kCICategoryBlur, kCICategoryVideo},
        {image, CIBuiltInFilter::imageInput(QStringLiteral("inputMask"), QStringLiteral("Mask")),
         CIBuiltInFilter::scalarInput(kCIInputRadiusKey, QStringLiteral("Radius"), 5, 0, {}, 0, 100, 0,
                                      kCIAttributeTypeDistance)},
        [](const CIBuiltInFilter& f) {
            // The mask's grey level (0 none, 1 the full radius) picks a blur
            // between the levels radius * k / kLevels, interpolated linearly.
            const CIImage input = f.image(kCIInputImageKey);
            const CIImage mask = f.image(QStringLiteral("inputMask"));
            const double radius = usableRadius(f.number(kCIInputRadiusKey, 5));
            if (input.isEmpty() || mask.isEmpty() || radius <= 0.0)
                return input;
            std::vector<CINodeRef> inputs{mask.node()};
            for (int k = 0; k <= kLevels; ++k)
                inputs.push_back(gaussian(input, radius * k / kLevels).node());
            return CIImage::imageWithNode(std::make_shared<CIColorKernelNode>(
                input.extent(), std::move(inputs), [](const CIColorKernelSpan& s) {
                    const CIFloat4* m = s.in[0];
                    for (int i = 0; i < s.count; ++i) {
                        const float grey = 0.2125f * m[i][0] + 0.7154f * m[i][1] + 0.0721f * m[i][2];
                        const float t = std::clamp(grey, 0.0f, 1.0f) * kLevels;
                        const int k = std::min(int(t), kLevels - 1);
                        const float w = t - float(k);
                        s.out[i] = s.in[1 + k][i] + (s.in[2 + k][i] - s.in[1 + k][i]) * w;
                    }
                }));
        },
    });
}

} // namespace CIBuiltInFilters
