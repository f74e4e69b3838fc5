#include "Platform/CoreImage/CISampler.h"
#include "Platform/CoreImage/Engine/CIColorKernelNode.h"
#include "Platform/CoreImage/Engine/CIGaussianBlurNode.h"
#include "Platform/CoreImage/Filters/CIBuiltInFilter.h"

#include <cmath>

namespace CIBuiltInFilters {

namespace {

using F4 = CIFloat4;

inline float grey(F4 p)
{
    return 0.2125f * p[0] + 0.7154f * p[1] + 0.0721f * p[2];
}

double finiteOr(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

// Height of the loft at a blurred coverage b: 0 outside the shape, rising
// like a quarter circle to 1 about a radius inside the edge.
inline float loft(float b)
{
    const float t = std::clamp(2.0f * b - 1.0f, 0.0f, 1.0f);
    const float u = 1.0f - t;
    return std::sqrt(std::max(0.0f, 1.0f - u * u));
}

CIImage heightField(const CIImage& mask, double radius)
{
    if (mask.isEmpty() || CIImage::isInfinite(mask.extent()))
        return CIImage();
    const QRectF extent = mask.extent();
    // Coverage as a grey level.
    CINodeRef coverage = std::make_shared<CIColorKernelNode>(
        extent, std::vector<CINodeRef>{mask.node()}, [](const CIColorKernelSpan& s) {
            for (int i = 0; i < s.count; ++i) {
                const float c = std::clamp(grey(s.in[0][i]), 0.0f, 1.0f);
                s.out[i] = F4{c, c, c, c};
            }
        });
    // A blur of a third of the radius brings the coverage from 1/2 at the
    // edge to nearly 1 one radius inside.
    if (radius > 0.0)
        coverage = std::make_shared<CIGaussianBlurNode>(coverage, radius / 3.0);
    return CIImage::imageWithNode(std::make_shared<CIColorKernelNode>(
        extent, std::vector<CINodeRef>{coverage}, [](const CIColorKernelSpan& s) {
            for (int i = 0; i < s.count; ++i) {
                const float h = loft(s.in[0][i][0]);
                s.out[i] = F4{h, h, h, 1.0f};
            }
        }));
}

// Normals of the height field (grey level), scaled by `scale`, looked up
// on the shading picture: a lit ball filling the picture's inscribed disc.
void shadedMaterial(const CIKernelContext& c)
{
    const CISamplerView& height = c.sampler(0);
    const CISamplerView& ball = c.sampler(1);
    const float scale = c.number(0);
    const CIFloat4 ballRect = c.value(1);
    const float cx = ballRect[0] + ballRect[2] * 0.5f, cy = ballRect[1] + ballRect[3] * 0.5f;
    const float r = std::min(ballRect[2], ballRect[3]) * 0.5f;
    const QRect d = c.destination();
    for (int j = 0; j < d.height(); ++j) {
        const int y = d.y() + j;
        CIFloat4* out = c.outputRow(j);
        for (int i = 0; i < d.width(); ++i) {
            const int x = d.x() + i;
            const float dx = (grey(height.pixel(x + 1, y)) - grey(height.pixel(x - 1, y))) * 0.5f;
            const float dy = (grey(height.pixel(x, y + 1)) - grey(height.pixel(x, y - 1))) * 0.5f;
            float nx = -scale * dx, ny = -scale * dy;
            const float len = std::sqrt(nx * nx + ny * ny + 1.0f);
            nx /= len;
            ny /= len;
            const CIFloat4 shade = ball.sample(cx + nx * r, cy + ny * r);
            out[i] = shade * height.pixel(x, y)[3];
        }
    }
}

void displacement(const CIKernelContext& c)
{
    const CISamplerView& image = c.sampler(0);
    const CISamplerView& map = c.sampler(1);
    const float scale = c.number(0);
    const QRect d = c.destination();
    for (int j = 0; j < d.height(); ++j) {
        const int y = d.y() + j;
        CIFloat4* out = c.outputRow(j);
        for (int i = 0; i < d.width(); ++i) {
            const int x = d.x() + i;
            const CIFloat4 m = map.pixel(x, y);
            out[i] = image.sample(x + 0.5f + scale * (m[0] - 0.5f), y + 0.5f + scale * (m[1] - 0.5f));
        }
    }
}

} // namespace

void registerShadingFilters()
{
    const auto image = CIBuiltInFilter::imageInput(kCIInputImageKey, QStringLiteral("Image"));

    CIBuiltInFilter::registerDescription(CIBuiltInFilter::Description{
        QStringLiteral("CIBlendWithMask"),
        QStringLiteral("Blend With Mask"),
        {kCICategoryCompositeOperation, kCICategoryVideo},
        {image, CIBuiltInFilter::imageInput(kCIInputBackgroundImageKey, QStringLiteral("Background Image")),
         CIBuiltInFilter::imageInput(kCIInputMaskImageKey, QStringLiteral("Mask Image"))},
        [](const CIBuiltInFilter& f) {
            // The mask's grey level chooses: 1 the image, 0 the background.
            const CIImage source = f.image(kCIInputImageKey);
            const CIImage background = f.image(kCIInputBackgroundImageKey);
            const CIImage mask = f.image(kCIInputMaskImageKey);
            if (mask.isEmpty() || source.isEmpty())
                return background;
            const QRectF extent = background.isEmpty() ? source.extent() : source.extent().united(background.extent());
            const CINodeRef back = background.isEmpty() ? CIImage::imageWithColor(CIColor(0, 0, 0, 0)).node()
                                                        : background.node();
            return CIImage::imageWithNode(std::make_shared<CIColorKernelNode>(
                extent, std::vector<CINodeRef>{source.node(), back, mask.node()}, [](const CIColorKernelSpan& s) {
                    for (int i = 0; i < s.count; ++i) {
                        const float m = std::clamp(grey(s.in[2][i]), 0.0f, 1.0f);
                        s.out[i] = s.in[1][i] + (s.in[0][i] - s.in[1][i]) * m;
                    }
                }));
        },
    });

    CIBuiltInFilter::registerDescription(CIBuiltInFilter::Description{
        QStringLiteral("CIHeightFieldFromMask"),
        QStringLiteral("Height Field From Mask"),
        {kCICategoryStylize, kCICategoryVideo},
        {image, CIBuiltInFilter::scalarInput(kCIInputRadiusKey, QStringLiteral("Radius"), 10, 0, {}, 0, 300, 0,
                                             kCIAttributeTypeDistance)},
        [](const CIBuiltInFilter& f) {
            const double r = finiteOr(f.number(kCIInputRadiusKey, 10), 0.0);
            return heightField(f.image(kCIInputImageKey), std::clamp(r, 0.0, 4096.0));
        },
    });

    CIBuiltInFilter::registerDescription(CIBuiltInFilter::Description{
        QStringLiteral("CIShadedMaterial"),
        QStringLiteral("Shaded Material"),
        {kCICategoryStylize, kCICategoryVideo},
        {image, CIBuiltInFilter::imageInput(kCIInputShadingImageKey, QStringLiteral("Shading Image")),
         CIBuiltInFilter::scalarInput(kCIInputScaleKey, QStringLiteral("Scale"), 10, 0, {}, 0, 200, 0,
                                      kCIAttributeTypeDistance)},
        [](const CIBuiltInFilter& f) {
            const CIImage height = f.image(kCIInputImageKey);
            const CIImage shading = f.image(kCIInputShadingImageKey);
            if (height.isEmpty() || shading.isEmpty() || CIImage::isInfinite(shading.extent())
                || CIImage::isInfinite(height.extent()))
                return CIImage();
            static const CIKernel kernel(QStringLiteral("shadedMaterial"), shadedMaterial);
            const QRectF ball = shading.extent();
            const float scale = float(finiteOr(f.number(kCIInputScaleKey, 10), 0.0));
            return kernel.applyWithExtent(
                height.extent(),
                [ball](int index, const QRectF& d) { return index == 1 ? ball : d.adjusted(-1, -1, 1, 1); },
                {QVariant::fromValue(CISampler(height, CISampler::WrapMode::Clamp)),
                 QVariant::fromValue(CISampler(shading, CISampler::WrapMode::Clamp)), scale,
                 QVariant::fromValue(CIVector::vectorWithRect(ball))});
        },
    });

    CIBuiltInFilter::registerDescription(CIBuiltInFilter::Description{
        QStringLiteral("CIDisplacementDistortion"),
        QStringLiteral("Displacement Distortion"),
        {kCICategoryDistortionEffect, kCICategoryVideo},
        {image, CIBuiltInFilter::imageInput(kCIInputDisplacementImageKey, QStringLiteral("Displacement Image")),
         CIBuiltInFilter::scalarInput(kCIInputScaleKey, QStringLiteral("Scale"), 50, 0, {}, 0, 200, 0,
                                      kCIAttributeTypeDistance)},
        [](const CIBuiltInFilter& f) {
            // The map's red and green, about one half, move each point by up
            // to half the scale.
            const CIImage input = f.image(kCIInputImageKey);
            const CIImage map = f.image(kCIInputDisplacementImageKey);
            if (input.isEmpty() || map.isEmpty() || CIImage::isInfinite(input.extent()))
                return input;
            const float scale = float(std::clamp(finiteOr(f.number(kCIInputScaleKey, 50), 0.0), -4096.0, 4096.0));
            static const CIKernel kernel(QStringLiteral("displacementDistortion"), displacement);
            const double reach = std::ceil(std::fabs(scale) * 0.5) + 1.0;
            return kernel.applyWithExtent(
                input.extent(),
                [reach](int index, const QRectF& d) { return index == 0 ? d.adjusted(-reach, -reach, reach, reach) : d; },
                {QVariant::fromValue(CISampler(input)), QVariant::fromValue(CISampler(map, CISampler::WrapMode::Clamp)),
                 scale});
        },
    });
}

} // namespace CIBuiltInFilters
