#include "Platform/CoreImage/Engine/CIColorKernelNode.h"
#include "Platform/CoreImage/Engine/CIGaussianBlurNode.h"
#include "Platform/CoreImage/Filters/CIBuiltInFilter.h"

#include <array>
#include <cmath>
#include <optional>

namespace CIBuiltInFilters {

namespace {

// A radius that is not a number or below zero blurs nothing.
double usableRadius(double r)
{
    return std::isfinite(r) && r > 0.0 ? std::min(r, 4096.0) : 0.0;
}

// From this deviation up a blur is worked out at half resolution: a quarter
// of the pixels to blur and to hold. The picture is halved through the
// binomial [1 3 3 1] / 8 on each axis, which leaves nothing near the halved
// grid's limit that could fold back into what so wide a blur keeps (under
// 1e-4 of full scale for a worst-case pattern at this deviation), and read
// back bilinearly. Halving adds a variance of 3/4 (pixel squared) and the
// reading another 3/4; the half-resolution blur is that much narrower.
constexpr double kReducedSigma = 8.0;
constexpr double kReductionVariance = 1.5;

// Two to one rounded down, for negative numbers too.
inline int halfFloor(int v)
{
    return v >> 1;
}

// The half-resolution pixels that full-resolution area `d` reads back:
// pixel x reads half-resolution pixels (x - 1) / 2 and the next one.
CIPixelRect halfResolutionReadArea(const CIPixelRect& d)
{
    return CIPixelRect::fromEdges(halfFloor(d.x - 1), halfFloor(d.y - 1), halfFloor(d.right() - 2) + 2,
                                  halfFloor(d.top() - 2) + 2);
}

// One full-resolution row read back from a half-resolution picture: each
// pixel's centre lies between its four nearest half-resolution pixels,
// which weigh 3/4 and 1/4 on each axis.
class HalfResolutionRow
{
public:
    // Row y of the area starting at column `firstX`.
    HalfResolutionRow(const CIPixelView& half, int firstX, int y)
        : m_firstColumn(halfFloor(firstX - 1)),
          m_below(half.at(m_firstColumn, halfFloor(y - 1))),
          m_above(m_below + half.stride),
          m_ty((y & 1) ? 0.25f : 0.75f)
    {
    }

    CIFloat4 at(int x) const
    {
        const int q = halfFloor(x - 1) - m_firstColumn;
        const float tx = (x & 1) ? 0.25f : 0.75f;
        const CIFloat4 bottom = m_below[q] + (m_below[q + 1] - m_below[q]) * tx;
        const CIFloat4 top = m_above[q] + (m_above[q + 1] - m_above[q]) * tx;
        return bottom + (top - bottom) * m_ty;
    }

private:
    int m_firstColumn;
    const CIFloat4* m_below;
    const CIFloat4* m_above;
    float m_ty;
};

// The picture at half resolution: pixel i covers full-resolution pixels 2i
// and 2i + 1 and weighs 2i - 1 ... 2i + 2 by 1, 3, 3, 1 (over 8) on each axis.
class HalvingNode : public CINode
{
public:
    explicit HalvingNode(CINodeRef input) : CINode(halvedExtent(input->support()), {input}) {}

    static QRectF halvedExtent(const CIPixelRect& s)
    {
        if (s.isEmpty())
            return QRectF();
        const int x0 = halfFloor(s.x) - 1, y0 = halfFloor(s.y) - 1;
        const int x1 = halfFloor(s.right()) + 1, y1 = halfFloor(s.top()) + 1;
        return QRectF(x0, y0, x1 - x0, y1 - y0);
    }

    CIPixelRect regionOfInterest(int, const CIPixelRect& d) const override
    {
        return CIPixelRect::fromEdges(std::int64_t(d.x) * 2 - 1, std::int64_t(d.y) * 2 - 1,
                                      std::int64_t(d.right()) * 2 + 1, std::int64_t(d.top()) * 2 + 1);
    }

    void render(const CIPixelRect& d, const CIPixelView& out, const CIPixelView* inputs) const override
    {
        const CIPixelView& in = inputs[0];
        const float w[4] = {0.125f, 0.375f, 0.375f, 0.125f};
        for (int y = d.y; y < d.top(); ++y) {
            const CIFloat4* rows[4];
            for (int k = 0; k < 4; ++k)
                rows[k] = in.at(2 * d.x - 1, 2 * y - 1 + k);
            CIFloat4* o = out.at(d.x, y);
            for (int i = 0; i < d.w; ++i) {
                CIFloat4 sum{0, 0, 0, 0};
                for (int k = 0; k < 4; ++k) {
                    const CIFloat4* r = rows[k] + 2 * i;
                    sum += (r[0] * w[0] + r[1] * w[1] + r[2] * w[2] + r[3] * w[3]) * w[k];
                }
                o[i] = sum;
            }
        }
    }
};

// A half-resolution picture read back at full resolution.
class DoublingNode : public CINode
{
public:
    DoublingNode(const QRectF& extent, CINodeRef half) : CINode(extent, {std::move(half)}) {}

    CIPixelRect regionOfInterest(int, const CIPixelRect& d) const override { return halfResolutionReadArea(d); }

    void render(const CIPixelRect& d, const CIPixelView& out, const CIPixelView* inputs) const override
    {
        for (int y = d.y; y < d.top(); ++y) {
            const HalfResolutionRow row(inputs[0], d.x, y);
            CIFloat4* o = out.at(d.x, y);
            for (int i = 0; i < d.w; ++i)
                o[i] = row.at(d.x + i);
        }
    }
};

CIImage gaussian(const CIImage& image, double sigma)
{
    if (image.isEmpty() || sigma <= 0.0)
        return image;
    // A clamped or endless picture keeps the full-resolution blur, which
    // continues its edges exactly.
    if (sigma >= kReducedSigma && !CIImage::isInfinite(image.extent())) {
        const CINodeRef halved = std::make_shared<HalvingNode>(image.node());
        const double rest = std::sqrt(sigma * sigma - kReductionVariance) / 2.0;
        const CINodeRef blurred = std::make_shared<CIGaussianBlurNode>(halved, rest);
        return CIImage::imageWithNode(std::make_shared<DoublingNode>(
            CIGaussianBlurNode::blurredExtent(image.extent(), sigma), blurred));
    }
    return CIImage::imageWithNode(std::make_shared<CIGaussianBlurNode>(image.node(), sigma));
}

// Blur levels between which the variable blur interpolates.
constexpr int kLevels = 4;

// Levels this wide are worked out at half resolution and read back
// bilinearly: a quarter of the pixels to blur, for an error of about 2e-4
// against the full-resolution level on sharp edges and noise (it falls as
// the square of the width).
constexpr double kHalfResolutionSigma = 8.0;
// The first level is the half-resolution levels' starting point, made at
// full resolution. It must be wide enough to leave nothing that halving
// the resolution would fold back into the picture (below 2e-4 from here).
constexpr double kHalfResolutionBase = 2.0;

// The mask's grey level picks the levels, as in the filter's description;
// a level held at half resolution is read at the pixel's centre between its
// four nearest pixels (which weigh 1/4 and 3/4 on each axis).
class VariableBlurNode : public CINode
{
public:
    // inputs: the mask, then the levels 0...kLevels; halved[k] tells
    // whether level k is at half resolution.
    VariableBlurNode(const QRectF& extent, std::vector<CINodeRef> inputs, std::array<bool, kLevels + 1> halved)
        : CINode(extent, std::move(inputs)), m_halved(halved)
    {
    }

    CIPixelRect regionOfInterest(int input, const CIPixelRect& d) const override
    {
        if (input == 0 || !m_halved[size_t(input - 1)])
            return d;
        return halfResolutionReadArea(d);
    }

    void render(const CIPixelRect& d, const CIPixelView& out, const CIPixelView* inputs) const override
    {
        const CIPixelView& mask = inputs[0];
        const CIPixelView* levels = inputs + 1;
        // Each level's row: at the row's first pixel, or read back from half
        // resolution.
        std::array<const CIFloat4*, kLevels + 1> full{};
        std::array<std::optional<HalfResolutionRow>, kLevels + 1> half;
        for (int y = d.y; y < d.top(); ++y) {
            for (int k = 0; k <= kLevels; ++k) {
                if (m_halved[size_t(k)])
                    half[size_t(k)].emplace(levels[k], d.x, y);
                else
                    full[size_t(k)] = levels[k].at(d.x, y);
            }
            auto level = [&](int k, int i) {
                return m_halved[size_t(k)] ? half[size_t(k)]->at(d.x + i) : full[size_t(k)][i];
            };
            const CIFloat4* m = mask.at(d.x, y);
            CIFloat4* o = out.at(d.x, y);
            for (int i = 0; i < d.w; ++i) {
                const float grey = 0.2125f * m[i][0] + 0.7154f * m[i][1] + 0.0721f * m[i][2];
                const float t = std::clamp(grey, 0.0f, 1.0f) * kLevels;
                const int k = std::min(int(t), kLevels - 1);
                const float w = t - float(k);
                const CIFloat4 a = level(k, i);
                const CIFloat4 b = level(k + 1, i);
                o[i] = a + (b - a) * w;
            }
        }
    }

private:
    std::array<bool, kLevels + 1> m_halved;
};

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
            // Level k is the blur of radius * k / kLevels. The wide ones go
            // through half resolution: the first level halved (its 2 x 2
            // averages), blurred by what it still lacks, and read back
            // bilinearly. Halving adds a variance of 1/4 (pixel squared) and
            // the reading 3/4, both taken off the half-resolution blur.
            const double first = radius / kLevels;
            const CIImage base = gaussian(input, first);
            CIImage halved;
            std::vector<CINodeRef> inputs{mask.node(), input.node()};
            std::array<bool, kLevels + 1> half{};
            for (int k = 1; k <= kLevels; ++k) {
                const double sigma = radius * k / kLevels;
                if (k == 1) {
                    inputs.push_back(base.node());
                    continue;
                }
                if (first >= kHalfResolutionBase && sigma >= kHalfResolutionSigma) {
                    if (halved.isEmpty())
                        halved = base.imageByApplyingTransform(QTransform::fromScale(0.5, 0.5));
                    const double rest = std::sqrt(sigma * sigma - first * first - 1.0) / 2.0;
                    inputs.push_back(gaussian(halved, rest).node());
                    half[size_t(k)] = true;
                } else {
                    inputs.push_back(gaussian(input, sigma).node());
                }
            }
            return CIImage::imageWithNode(std::make_shared<VariableBlurNode>(input.extent(), std::move(inputs), half));
        },
    });
}

} // namespace CIBuiltInFilters
