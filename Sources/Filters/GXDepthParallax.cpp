#include "Sources/Filters/GXDepthParallax.h"

#include "Platform/CoreImage/CIColorKernel.h"
#include "Platform/CoreImage/CIFilter.h"
#include "Platform/CoreImage/CIFilterConstants.h"
#include "Platform/CoreImage/CIKernel.h"
#include "Platform/CoreImage/CISampler.h"
#include "Platform/CoreImage/CIVector.h"

#include <algorithm>
#include <cmath>

namespace GXDepthParallax {

namespace {

const QString kParallaxKernelSource = QStringLiteral("GXDepthParallaxKernels");

struct ParallaxVector3
{
    float x, y, z;
};

ParallaxVector3 parallaxNormalised(ParallaxVector3 v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0 ? ParallaxVector3{v.x / length, v.y / length, v.z / length} : v;
}

// Arguments: diffuse, height map, offset (x, y), scale, height, size (not read).
void parallaxPixels(const CIKernelContext& context)
{
    const CISamplerView& diffuse = context.sampler(0);
    const CISamplerView& heights = context.sampler(1);
    const CIFloat4 offsetValue = context.value(0);
    const float offsetX = offsetValue[0] * 3.0f;
    const float offsetY = offsetValue[1] * 3.0f;
    const float scale = context.number(1) * 2.0f;
    const float height = context.number(2);
    const QRect diffuseRect = diffuse.dataRect();
    const float largest = float(std::max(diffuseRect.width(), diffuseRect.height()));
    const float layerStep = 2.0f / float(kHeightLayers);
    const QRect destination = context.destination();
    auto heightAt = [&](float x, float y) { return heights.sample(x, y)[0] * 2.0f - 1.0f; };

    for (int row = 0; row < destination.height(); ++row) {
        CIFloat4* out = context.outputRow(row);
        const float y = float(destination.y() + row) + 0.5f;
        for (int column = 0; column < destination.width(); ++column) {
            const float x = float(destination.x() + column) + 0.5f;
            const float dx = (x - float(diffuseRect.x())) / largest - 0.5f;
            const float dy = (y - float(diffuseRect.y())) / largest - 0.5f;
            const float dLength = std::sqrt(dx * dx + dy * dy);
            const float nx = dLength > 0 ? dx / dLength : 0.0f;
            const float ny = dLength > 0 ? dy / dLength : 0.0f;
            const ParallaxVector3 eye = parallaxNormalised({nx - offsetX, ny - offsetY, -height});
            const float ex = eye.x * scale;
            const float ey = eye.y * scale;

            // Down the eye ray until the height map rises above it.
            float step = 1.0f;
            float sampled = heightAt(x + ex * step, y + ey * step);
            float depth = sampled;
            while (step > sampled && step > -1.0f - layerStep) {
                depth = sampled;
                step -= layerStep;
                sampled = heightAt(x + ex * step, y + ey * step);
            }
            // Occlusion: how much of the way back up is open.
            int lit = 0;
            int samples = 0;
            for (float up = step; up < 1.0f; up += layerStep) {
                if (heightAt(x - ex * up, y - ey * up) < up)
                    ++lit;
                ++samples;
            }
            const float light = samples > 0 ? float(lit) / float(samples) : 0.0f;
            CIFloat4 colour = diffuse.sample(x + ex * depth, y + ey * depth);
            colour[3] = 1.0f - light;
            out[column] = colour;
        }
    }
}

struct ParallaxKernels
{
    CIKernel parallax;
    CIColorKernel alphaToGrey;
    CIColorKernel opaque;
};

// Made and registered once for the process.
const ParallaxKernels& parallaxKernels()
{
    static const ParallaxKernels kernels = [] {
        ParallaxKernels made{
            CIKernel(QStringLiteral("parallax"), parallaxPixels),
            CIColorKernel::kernelWithPixelFunction(QStringLiteral("alphaToGrey"),
                                                   [](const CIColorKernelSpan& span, int i) {
                                                       const float a = span.in[0][i][3];
                                                       return CIFloat4{a, a, a, 1.0f};
                                                   }),
            CIColorKernel::kernelWithPixelFunction(QStringLiteral("opaque"), [](const CIColorKernelSpan& span, int i) {
                CIFloat4 p = span.in[0][i];
                p[3] = 1.0f;
                return p;
            }),
        };
        CIKernel::registerKernels(kParallaxKernelSource, {made.parallax, made.alphaToGrey, made.opaque});
        return made;
    }();
    return kernels;
}

} // namespace

CIImage parallaxImage(const CIImage& diffuse, const CIImage& depth, const QPointF& trackPoint, double depthValue)
{
    if (diffuse.isEmpty() || depth.isEmpty() || CIImage::isInfinite(diffuse.extent())
        || CIImage::isInfinite(depth.extent()))
        return CIImage();
    const QRectF extent = diffuse.extent();
    const QRectF depthExtent = depth.extent();
    const double x = std::clamp(std::isfinite(trackPoint.x()) ? trackPoint.x() : 0.0, -1.0, 1.0);
    const double y = std::clamp(std::isfinite(trackPoint.y()) ? trackPoint.y() : 0.0, -1.0, 1.0);
    const double scale = std::isfinite(depthValue) ? depthValue : 0.0;
    // Every output pixel reads the same rectangle of its inputs: the whole.
    const auto roi = [extent, depthExtent](int sampler, const QRectF&) { return sampler == 0 ? extent : depthExtent; };
    return parallaxKernels().parallax.applyWithExtent(
        extent, roi,
        {QVariant::fromValue(CISampler(diffuse, CISampler::WrapMode::Clamp)),
         QVariant::fromValue(CISampler(depth, CISampler::WrapMode::Clamp)), QVariant::fromValue(CIVector(x, y)), scale,
         kEyeHeight, QVariant::fromValue(CIVector(0, 0))});
}

CIImage drawImageForTrackPoint(const CIImage& diffuse, const CIImage& depth, const QPointF& trackPoint,
                               double depthValue)
{
    const CIImage parallax = parallaxImage(diffuse, depth, trackPoint, depthValue);
    if (parallax.isEmpty())
        return CIImage();
    const ParallaxKernels& kernels = parallaxKernels();
    const CIImage mask = kernels.alphaToGrey.applyWithExtent(parallax.extent(), {QVariant::fromValue(parallax)});
    const CIImage opaque = kernels.opaque.applyWithExtent(parallax.extent(), {QVariant::fromValue(parallax)});
    const std::shared_ptr<CIFilter> blur = CIFilter::filterWithName(QStringLiteral("CIMaskedVariableBlur"));
    if (!blur)
        return opaque.imageByCroppingToRect(diffuse.extent());
    blur->setDefaults();
    blur->setValue(QVariant::fromValue(opaque), kCIInputImageKey);
    blur->setValue(QVariant::fromValue(mask), QStringLiteral("inputMask"));
    blur->setValue(kBlurRadius, QStringLiteral("inputRadius"));
    const CIImage blurred = blur->outputImage();
    return (blurred.isEmpty() ? opaque : blurred).imageByCroppingToRect(diffuse.extent());
}

} // namespace GXDepthParallax
