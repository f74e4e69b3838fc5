#include "Sources/Filters/GXDepthParallax.h"

#include "Platform/CoreImage/CIColorKernel.h"
#include "Platform/CoreImage/CIFilter.h"
#include "Platform/CoreImage/CIFilterConstants.h"
#include "Platform/CoreImage/CIKernel.h"
#include "Platform/CoreImage/CISampler.h"
#include "Platform/CoreImage/CIVector.h"

#include <algorithm>
#include <cmath>
#include <vector>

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

// The height map's red channel mapped to -1…1 around one destination
// rectangle, as one plane of floats: every read of the kernel for that
// rectangle lies inside it, so reading needs no bounds tests. Pixels past the
// map's data repeat its edge, as the clamping sampler reads them.
class ParallaxHeightPlane
{
public:
    ParallaxHeightPlane(const CISamplerView& heights, const QRect& around, int margin)
        : m_x0(around.x() - margin)
        , m_y0(around.y() - margin)
        , m_width(around.width() + 2 * margin)
        , m_height(around.height() + 2 * margin)
        , m_values(std::size_t(m_width) * std::size_t(m_height))
    {
        const QRect data = heights.dataRect();
        for (int row = 0; row < m_height; ++row) {
            float* line = m_values.data() + std::size_t(row) * std::size_t(m_width);
            const int y = m_y0 + row;
            const bool rowInside = !data.isEmpty() && y >= data.top() && y <= data.bottom();
            const CIFloat4* run = rowInside && m_x0 >= data.left() && m_x0 + m_width - 1 <= data.right()
                                      ? heights.pointer(m_x0, y)
                                      : nullptr;
            for (int column = 0; column < m_width; ++column) {
                const float red = run ? run[column][0] : heights.pixel(m_x0 + column, y)[0];
                line[column] = red * 2.0f - 1.0f;
            }
        }
        // The highest value of each block of kBlock × kBlock pixels and of
        // the pixels right of and above it, which a bilinear read from the
        // block also touches.
        m_blockColumns = (m_width + kBlock - 1) / kBlock;
        m_blockRows = (m_height + kBlock - 1) / kBlock;
        m_blockHighest.assign(std::size_t(m_blockColumns) * std::size_t(m_blockRows), -2.0f);
        for (int row = 0; row < m_height; ++row) {
            const float* line = m_values.data() + std::size_t(row) * std::size_t(m_width);
            const int lastBlockRow = row / kBlock;
            const int firstBlockRow = row % kBlock == 0 && row > 0 ? lastBlockRow - 1 : lastBlockRow;
            for (int column = 0; column < m_width; ++column) {
                const int lastBlockColumn = column / kBlock;
                const int firstBlockColumn = column % kBlock == 0 && column > 0 ? lastBlockColumn - 1 : lastBlockColumn;
                for (int by = firstBlockRow; by <= lastBlockRow; ++by)
                    for (int bx = firstBlockColumn; bx <= lastBlockColumn; ++bx) {
                        float& highest = m_blockHighest[std::size_t(by) * std::size_t(m_blockColumns) + std::size_t(bx)];
                        highest = std::max(highest, line[column]);
                    }
            }
        }
    }

    // No bilinear read anywhere on the segment from (xa, ya) to (xb, yb)
    // answers more than this.
    float highestAlong(float xa, float ya, float xb, float yb) const
    {
        const int i0 = cell(std::min(xa, xb), m_x0, m_width);
        const int i1 = cell(std::max(xa, xb), m_x0, m_width);
        const int j0 = cell(std::min(ya, yb), m_y0, m_height);
        const int j1 = cell(std::max(ya, yb), m_y0, m_height);
        float highest = -2.0f;
        for (int by = j0 / kBlock; by <= j1 / kBlock; ++by) {
            const float* line = m_blockHighest.data() + std::size_t(by) * std::size_t(m_blockColumns);
            for (int bx = i0 / kBlock; bx <= i1 / kBlock; ++bx)
                highest = std::max(highest, line[bx]);
        }
        return highest;
    }

    // Bilinear between pixel centres at +0.5, as the sampler reads.
    [[gnu::always_inline]] float at(float x, float y) const
    {
        const float u = x - 0.5f - float(m_x0);
        const float v = y - 0.5f - float(m_y0);
        const float fu = std::floor(u);
        const float fv = std::floor(v);
        const float tx = u - fu;
        const float ty = v - fv;
        // Inside by construction; held there should a depth ever reach
        // further than the margin allowed for.
        const int i = std::clamp(int(fu), 0, m_width - 2);
        const int j = std::clamp(int(fv), 0, m_height - 2);
        const float* r0 = m_values.data() + std::size_t(j) * std::size_t(m_width) + std::size_t(i);
        const float* r1 = r0 + m_width;
        const float bottom = r0[0] + (r0[1] - r0[0]) * tx;
        const float top = r1[0] + (r1[1] - r1[0]) * tx;
        return bottom + (top - bottom) * ty;
    }

private:
    static constexpr int kBlock = 4;

    // The first pixel of a bilinear read at c, as at() takes it.
    static int cell(float c, int origin, int extent)
    {
        // Truncation differs from the floor only below 0, which the clamp
        // takes to 0 either way.
        const float u = std::clamp(c - 0.5f - float(origin), -1.0f, float(extent));
        return std::clamp(int(u), 0, extent - 2);
    }

    int m_x0;
    int m_y0;
    int m_width;
    int m_height;
    std::vector<float> m_values;
    int m_blockColumns = 0;
    int m_blockRows = 0;
    std::vector<float> m_blockHighest;
};

// What a bilinear read may exceed the highest of its four pixels by through
// rounding.
constexpr float kParallaxRunMargin = 1.0e-5f;

// The steps of the march, as stepping down from 1 by 2/80 at a time gives
// them (each one the last one less a layer), and for each step where the
// march may stop, the steps of the occlusion loop back up from it (each one
// the last one plus a layer, while below 1). The same for every pixel, so
// worked out once.
struct ParallaxSteps
{
    std::vector<float> down;
    std::vector<std::vector<float>> up;
};

const ParallaxSteps& parallaxSteps()
{
    static const ParallaxSteps steps = [] {
        ParallaxSteps made;
        const float layerStep = 2.0f / float(kHeightLayers);
        const float lowest = -1.0f - layerStep;
        float step = 1.0f;
        made.down.push_back(step);
        while (step > lowest) {
            step -= layerStep;
            made.down.push_back(step);
        }
        for (const float start : made.down) {
            std::vector<float> ups;
            for (float up = start; up < 1.0f; up += layerStep)
                ups.push_back(up);
            made.up.push_back(std::move(ups));
        }
        return made;
    }();
    return steps;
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
    if (!std::isfinite(scale) || !std::isfinite(height) || !std::isfinite(offsetX) || !std::isfinite(offsetY)) {
        for (int row = 0; row < destination.height(); ++row)
            std::fill_n(context.outputRow(row), destination.width(), ciSplat(0.0f));
        return;
    }
    // The eye vector's x, y part is at most (1 + |offset|) over the length
    // of (1 + |offset|, height), and each step lies within ±1.1 (the bound
    // of the ray below included), so no read strays further from its pixel
    // than the scale times that.
    const double across = 1.0 + std::hypot(double(offsetX), double(offsetY));
    const double reach = across / std::hypot(across, double(height));
    const int margin = int(std::min(std::ceil(std::abs(double(scale)) * reach * 1.1), 4096.0)) + 2;
    const ParallaxHeightPlane heightAt(heights, destination, margin);
    const std::vector<float>& down = parallaxSteps().down;
    const float lowest = -1.0f - layerStep;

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
            // No read along this pixel's ray (steps within ±1.1 either way)
            // answers more than `clear`.
            const float clear =
                heightAt.highestAlong(x + ex * 1.1f, y + ey * 1.1f, x - ex * 1.1f, y - ey * 1.1f) + kParallaxRunMargin;
            std::size_t at = 0;
            float sampled = heightAt.at(x + ex * down[0], y + ey * down[0]);
            float depth = sampled;
            if (down[0] > sampled && down[0] > clear) {
                // Every step above `clear` goes on: the march stands at the
                // last of them with that step's read.
                const float bound = std::max(clear, lowest);
                const std::size_t above = std::size_t(
                    std::partition_point(down.begin(), down.end(), [bound](float step) { return step > bound; })
                    - down.begin());
                if (above > 1) {
                    at = above - 1;
                    sampled = heightAt.at(x + ex * down[at], y + ey * down[at]);
                }
            }
            while (down[at] > sampled && down[at] > lowest) {
                depth = sampled;
                ++at;
                sampled = heightAt.at(x + ex * down[at], y + ey * down[at]);
            }
            // Occlusion: how much of the way back up is open.
            const std::vector<float>& ups = parallaxSteps().up[at];
            const int samples = int(ups.size());
            int lit = 0;
            for (int k = 0; k < samples; ++k) {
                const float up = ups[std::size_t(k)];
                if (up > clear) {
                    // Above every height of the ray: the rest is lit.
                    lit += samples - k;
                    break;
                }
                lit += heightAt.at(x - ex * up, y - ey * up) < up ? 1 : 0;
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
