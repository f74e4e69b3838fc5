#include "Platform/CoreImage/CISampler.h"
#include "Platform/CoreImage/Engine/CIColorKernelNode.h"
#include "Platform/CoreImage/Engine/CIGeneralKernelNode.h"
#include "Platform/CoreImage/Engine/CIGaussianBlurNode.h"
#include "Platform/CoreImage/Filters/CIBuiltInFilter.h"

#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace CIBuiltInFilters {

namespace {

using F4 = CIFloat4;

inline float grey(F4 p)
{
    return 0.2125f * p[0] + 0.7154f * p[1] + 0.0721f * p[2];
}

double shadingFiniteOr(double v, double fallback)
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

// Four floats from unaligned memory.
inline F4 load4(const float* p)
{
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline F4 sqrt4(F4 v)
{
#if defined(__SSE2__)
    return F4(_mm_sqrt_ps(__m128(v)));
#else
    return F4{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}

// The points (sx[i], sy[i]) of a row read from `view` into out[i], the
// same values as view.sample(). Points that scatter over a large picture
// wait on memory: their cells (row offset, column weights) are worked out
// four at a time first, then the picture's rows fetched some points ahead
// of their use. Points near or past the data's edge go to sample().
class RowSampler
{
public:
    void sample(const CISamplerView& view, const float* sx, const float* sy, int n, CIFloat4* out)
    {
        const QRect r = view.dataRect();
        if (view.filterMode() != CISampler::FilterMode::Linear || r.width() < 2 || r.height() < 2) {
            for (int i = 0; i < n; ++i)
                out[i] = view.sample(sx[i], sy[i]);
            return;
        }
        m_cells.resize(size_t(n) + kAhead);
        const CIFloat4* base = view.pointer(r.x(), r.y());
        const std::ptrdiff_t stride = view.stride();
        int i = 0;
#if defined(__SSE2__)
        const F4 half = ciSplat(0.5f);
        const F4 left = ciSplat(float(r.x())), bottom = ciSplat(float(r.y()));
        const F4 right = ciSplat(float(r.x() + r.width() - 1)), top = ciSplat(float(r.y() + r.height() - 1));
        const __m128i x0 = _mm_set1_epi32(r.x()), y0 = _mm_set1_epi32(r.y());
        for (; i + 4 <= n; i += 4) {
            const F4 u = load4(sx + i) - half, v = load4(sy + i) - half;
            const auto inside = (u >= left) & (v >= bottom) & (u < right) & (v < top);
            __m128i iu = _mm_cvttps_epi32(__m128(u)), iv = _mm_cvttps_epi32(__m128(v));
            // Truncation to floor: one less where it went up.
            iu = _mm_add_epi32(iu, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(iu), __m128(u))));
            iv = _mm_add_epi32(iv, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(iv), __m128(v))));
            const F4 tx = u - F4(_mm_cvtepi32_ps(iu)), ty = v - F4(_mm_cvtepi32_ps(iv));
            alignas(16) int cu[4], cv[4], in[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(cu), _mm_sub_epi32(iu, x0));
            _mm_store_si128(reinterpret_cast<__m128i*>(cv), _mm_sub_epi32(iv, y0));
            std::memcpy(in, &inside, sizeof in);
            for (int k = 0; k < 4; ++k)
                m_cells[size_t(i + k)] = Cell{in[k] ? std::ptrdiff_t(cv[k]) * stride + cu[k] : -1, tx[k], ty[k]};
        }
#endif
        for (; i < n; ++i)
            m_cells[size_t(i)] = Cell{-1, 0.0f, 0.0f};
        for (int k = n; k < n + kAhead; ++k)
            m_cells[size_t(k)] = Cell{-1, 0.0f, 0.0f};
        for (i = 0; i < n; ++i) {
            const Cell& ahead = m_cells[size_t(i + kAhead)];
            if (ahead.offset >= 0) {
                __builtin_prefetch(base + ahead.offset);
                __builtin_prefetch(base + ahead.offset + stride);
            }
            const Cell& c = m_cells[size_t(i)];
            if (c.offset < 0) {
                out[i] = view.sample(sx[i], sy[i]);
                continue;
            }
            const CIFloat4* r0 = base + c.offset;
            const CIFloat4* r1 = r0 + stride;
            const CIFloat4 b = r0[0] + (r0[1] - r0[0]) * c.tx;
            const CIFloat4 t = r1[0] + (r1[1] - r1[0]) * c.tx;
            out[i] = b + (t - b) * c.ty;
        }
    }

private:
    static constexpr int kAhead = 16;
    struct Cell
    {
        std::ptrdiff_t offset; // from the data's first pixel; -1: sample() decides
        float tx, ty;
    };
    std::vector<Cell> m_cells;
};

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
    const int w = d.width(), h = d.height();
    // The height field is clamped, so its data covers the region of
    // interest (the destination and a pixel around it).
    if (!height.contains(d.x() - 1, d.y() - 1) || !height.contains(d.x() + w, d.y() + h)) {
        for (int j = 0; j < h; ++j) {
            const int y = d.y() + j;
            CIFloat4* out = c.outputRow(j);
            for (int i = 0; i < w; ++i) {
                const int x = d.x() + i;
                const float dx = (grey(height.pixel(x + 1, y)) - grey(height.pixel(x - 1, y))) * 0.5f;
                const float dy = (grey(height.pixel(x, y + 1)) - grey(height.pixel(x, y - 1))) * 0.5f;
                float nx = -scale * dx, ny = -scale * dy;
                const float len = std::sqrt(nx * nx + ny * ny + 1.0f);
                nx /= len;
                ny /= len;
                out[i] = ball.sample(cx + nx * r, cy + ny * r) * height.pixel(x, y)[3];
            }
        }
        return;
    }
    // The grey level of every pixel read, once: row r of `greys` is the
    // height field's row d.y() - 1 + r from d.x() - 1 on, padded so that
    // four floats can be read from any pixel of it.
    const int gw = w + 2;
    std::vector<float> greys(size_t(gw) * size_t(h + 2) + 4, 0.0f);
    for (int row = 0; row < h + 2; ++row) {
        const CIFloat4* src = height.pointer(d.x() - 1, d.y() - 1 + row);
        float* g = greys.data() + size_t(row) * size_t(gw);
        for (int i = 0; i < gw; ++i)
            g[i] = grey(src[i]);
    }
    // The normals four pixels at a time, a row's points on the shading
    // picture first; then the picture read at each (a steep relief
    // scatters the reads).
    const F4 half = ciSplat(0.5f), one = ciSplat(1.0f), minusScale = ciSplat(-scale);
    const F4 radius = ciSplat(r), centreX = ciSplat(cx), centreY = ciSplat(cy);
    std::vector<float> points(2 * size_t(w) + 8);
    float* px = points.data();
    float* py = px + w + 4;
    RowSampler rows;
    for (int j = 0; j < h; ++j) {
        CIFloat4* out = c.outputRow(j);
        const CIFloat4* centre = height.pointer(d.x(), d.y() + j);
        const float* below = greys.data() + size_t(j) * size_t(gw) + 1;
        const float* middle = below + gw;
        const float* above = middle + gw;
        for (int i = 0; i < w; i += 4) {
            const F4 dx = (load4(middle + i + 1) - load4(middle + i - 1)) * half;
            const F4 dy = (load4(above + i) - load4(below + i)) * half;
            F4 nx = minusScale * dx, ny = minusScale * dy;
            const F4 len = sqrt4(nx * nx + ny * ny + one);
            nx /= len;
            ny /= len;
            const F4 sx = centreX + nx * radius, sy = centreY + ny * radius;
            std::memcpy(px + i, &sx, sizeof sx);
            std::memcpy(py + i, &sy, sizeof sy);
        }
        rows.sample(ball, px, py, w, out);
        for (int i = 0; i < w; ++i)
            out[i] = out[i] * centre[i][3];
    }
}

void displacement(const CIKernelContext& c)
{
    const CISamplerView& image = c.sampler(0);
    const CISamplerView& map = c.sampler(1);
    const float scale = c.number(0);
    const QRect d = c.destination();
    const int w = d.width();
    // The map is clamped: its data covers the destination.
    const bool inPlace = map.contains(d.x(), d.y()) && map.contains(d.x() + w - 1, d.y() + d.height() - 1);
    // A large scale scatters the reads over the whole image: the points of
    // a row are worked out first, then read as a row.
    std::vector<float> points(2 * size_t(w));
    float* sx = points.data();
    float* sy = sx + w;
    RowSampler rows;
    for (int j = 0; j < d.height(); ++j) {
        const int y = d.y() + j;
        CIFloat4* out = c.outputRow(j);
        const CIFloat4* m = inPlace ? map.pointer(d.x(), y) : nullptr;
        for (int i = 0; i < w; ++i) {
            const int x = d.x() + i;
            const CIFloat4 v = m ? m[i] : map.pixel(x, y);
            sx[i] = x + 0.5f + scale * (v[0] - 0.5f);
            sy[i] = y + 0.5f + scale * (v[1] - 0.5f);
        }
        rows.sample(image, sx, sy, w, out);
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
            const double r = shadingFiniteOr(f.number(kCIInputRadiusKey, 10), 0.0);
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
            const float scale = float(shadingFiniteOr(f.number(kCIInputScaleKey, 10), 0.0));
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
            const float scale = float(std::clamp(shadingFiniteOr(f.number(kCIInputScaleKey, 50), 0.0), -4096.0, 4096.0));
            const double reach = std::ceil(std::fabs(scale) * 0.5) + 1.0;
            // Made here rather than through CIKernel: the kernel reads the
            // image only through the sampler's bounds checks, so the renderer
            // may give it just the part of its wide margin that has pixels.
            using Sampler = CIGeneralKernelNode::SamplerInput;
            return CIImage::imageWithNode(std::make_shared<CIGeneralKernelNode>(
                input.extent(), std::vector<CINodeRef>{input.node(), map.imageByClampingToExtent().node()},
                std::vector<Sampler>{Sampler{CISampler::WrapMode::Black, CISampler::FilterMode::Linear, true},
                                     Sampler{CISampler::WrapMode::Clamp, CISampler::FilterMode::Linear}},
                displacement,
                [reach](int index, const QRectF& d) { return index == 0 ? d.adjusted(-reach, -reach, reach, reach) : d; },
                std::vector<CIFloat4>{CIFloat4{scale, 0, 0, 0}}));
        },
    });
}

} // namespace CIBuiltInFilters
