#include "Platform/CoreImage/Engine/CIColorKernelNode.h"
#include "Platform/CoreImage/Engine/CIQImageNode.h"
#include "Platform/CoreImage/Filters/CIBuiltInFilter.h"
#include "Platform/CoreImage/Filters/CIToneCurve.h"

#include <array>
#include <cmath>
#include <memory>
#include <utility>

// The colour filters work on the working space (linear light), on colours
// without their alpha factor where the operation is not linear in them.
namespace CIBuiltInFilters {

namespace {

using Input = CIBuiltInFilter::Input;
using F4 = CIFloat4;

// Luminance weights of linear sRGB (Rec. 709).
constexpr float kR = 0.2125f, kG = 0.7154f, kB = 0.0721f;

template <class P>
CIImage perPixel(const CIImage& image, P pixel)
{
    if (image.isEmpty())
        return CIImage();
    return CIImage::imageWithNode(std::make_shared<CIColorKernelNode>(
        image.extent(), std::vector<CINodeRef>{image.node()}, [pixel](const CIColorKernelSpan& s) {
            const F4* in = s.in[0];
            for (int i = 0; i < s.count; ++i)
                s.out[i] = pixel(in[i]);
        }));
}

// A tone curve applied to each colour channel of the straight colour. Layer
// pictures are mostly clear pixels and runs of one colour: a clear pixel
// gives clear (the curves keep 0 at 0) and a pixel equal to the one before
// gives what that one gave, the same values as working each one out.
class CIToneCurveKernelNode : public CIColorKernelNode
{
public:
    CIToneCurveKernelNode(const QRectF& extent, CINodeRef input, SpanFunction function, bool toSrgb)
        : CIColorKernelNode(extent, {std::move(input)}, std::move(function)), m_toSrgb(toSrgb)
    {
    }
    bool toSrgb() const { return m_toSrgb; }

private:
    bool m_toSrgb;
};

// Straight colours this close count as one for the tone curves (a few units
// in the last place of values near 1).
constexpr float kSameStraightColour = 7.5e-7f;

template <class Curve>
CIImage toneCurvePerPixel(const CIImage& image, bool toSrgb, Curve curve)
{
    if (image.isEmpty())
        return CIImage();
    // One curve over the other's result gives the values back, within the
    // rounding of single precision; only a clear pixel's colour is gone.
    if (const auto* inverse = dynamic_cast<const CIToneCurveKernelNode*>(image.node().get());
        inverse && inverse->toSrgb() != toSrgb) {
        return CIImage::imageWithNode(std::make_shared<CIColorKernelNode>(
            image.extent(), std::vector<CINodeRef>{inverse->inputs()[0]}, [](const CIColorKernelSpan& s) {
                const F4* in = s.in[0];
                for (int i = 0; i < s.count; ++i) {
                    const F4 p = in[i];
                    const float zero = 0.0f * p[3];
                    s.out[i] = p[3] > 0.0f ? p : F4{zero, zero, zero, p[3]};
                }
            }));
    }
    // An 8-bit picture holds sRGB-encoded values already: they are read as
    // they are rather than decoded and encoded again.
    if (toSrgb) {
        if (const auto* picture = dynamic_cast<const CIQImageNode*>(image.node().get())) {
            if (std::shared_ptr<const CIQImageNode> encoded = picture->encodedValues())
                return CIImage::imageWithNode(std::move(encoded));
        }
    }
    return CIImage::imageWithNode(std::make_shared<CIToneCurveKernelNode>(
        image.extent(), image.node(),
        [curve](const CIColorKernelSpan& s) {
            const F4* in = s.in[0];
            F4 last{0.0f, 0.0f, 0.0f, 0.0f};
            F4 lastResult{0.0f, 0.0f, 0.0f, 0.0f};
            // A shadow or a glow is one colour under an alpha that changes
            // from pixel to pixel: its straight colour stays within the
            // rounding of the division that recovers it, and the curve of
            // the colour before serves (the curves' steepest slope, 12.92,
            // keeps the difference below 1e-5).
            F4 lastStraight{-1.0f, -1.0f, -1.0f, 0.0f};
            F4 lastCurved{0.0f, 0.0f, 0.0f, 0.0f};
            for (int i = 0; i < s.count; ++i) {
                const F4 p = in[i];
                if (p[3] == 0.0f) {
                    const float zero = 0.0f * p[3];
                    s.out[i] = F4{zero, zero, zero, p[3]};
                    continue;
                }
                if (p[0] == last[0] && p[1] == last[1] && p[2] == last[2] && p[3] == last[3]) {
                    s.out[i] = lastResult;
                    continue;
                }
                const F4 c = ciUnpremultiply(p);
                const F4 apart = c - lastStraight;
                if (!(std::fabs(apart[0]) <= kSameStraightColour && std::fabs(apart[1]) <= kSameStraightColour
                      && std::fabs(apart[2]) <= kSameStraightColour)) {
                    lastStraight = c;
                    lastCurved = F4{curve(c[0]), curve(c[1]), curve(c[2]), 1.0f};
                }
                last = p;
                lastResult = F4{lastCurved[0] * p[3], lastCurved[1] * p[3], lastCurved[2] * p[3], p[3]};
                s.out[i] = lastResult;
            }
        },
        toSrgb));
}

float finiteOr(double v, float fallback)
{
    return std::isfinite(v) ? float(v) : fallback;
}

// Colour of a CIColor in the working space, without its alpha factor.
F4 linearRgb(const CIColor& c)
{
    auto lin = [](double v) { return ciSrgbToLinear(finiteOr(v, 0.0f)); };
    return F4{lin(c.red()), lin(c.green()), lin(c.blue()), 1.0f};
}

Input image()
{
    return CIBuiltInFilter::imageInput(kCIInputImageKey, QStringLiteral("Image"));
}

// A transfer function of sRGB sampled finely over [0, 1] and read back by
// linear interpolation: the tone-curve filters run it on every pixel of a
// composed picture, where a power per channel is most of their time. Between
// the samples the curve departs from its chord by under 2e-6. The linear toe
// near 0 is worked out as the curve does; values near or past 1 take the
// curve itself.
class CITransferTable
{
public:
    // `toe`: where the curve's linear part ends; there it is v * `scale`, or
    // v / `scale` when `divides`.
    CITransferTable(float (*curve)(float), float toe, float scale, bool divides)
        : m_curve(curve), m_toe(toe), m_scale(scale), m_divides(divides)
    {
        for (int i = 0; i <= kSteps; ++i)
            m_values[size_t(i)] = curve(float(i) / kSteps);
    }

    float operator()(float v) const
    {
        const float m = std::fabs(v);
        float r;
        if (m <= m_toe) {
            r = m_divides ? m / m_scale : m * m_scale;
        } else if (m < kExactFrom) {
            const float x = m * kSteps;
            const int i = int(x);
            const float a = m_values[size_t(i)];
            r = a + (m_values[size_t(i) + 1] - a) * (x - float(i));
        } else {
            return m_curve(v);
        }
        return v < 0.0f ? -r : r;
    }

private:
    static constexpr int kSteps = 16384;
    // From here up the curve itself: full intensities keep the very value
    // the curve gives them, to the last bit.
    static constexpr float kExactFrom = 0.99f;
    float (*m_curve)(float);
    float m_toe, m_scale;
    bool m_divides;
    std::array<float, kSteps + 1> m_values{};
};

const CITransferTable& linearToSrgbTable()
{
    static const CITransferTable table(ciLinearToSrgb, 0.0031308f, 12.92f, false);
    return table;
}

const CITransferTable& srgbToLinearTable()
{
    static const CITransferTable table(ciSrgbToLinear, 0.04045f, 12.92f, true);
    return table;
}

void add(const QString& name, const QString& display, QStringList categories, std::vector<Input> inputs,
         CIBuiltInFilter::Builder build)
{
    CIBuiltInFilter::registerDescription(
        CIBuiltInFilter::Description{name, display, categories, std::move(inputs), std::move(build)});
}

} // namespace

void registerColorFilters()
{
    const QStringList adjustment{kCICategoryColorAdjustment, kCICategoryVideo};
    const QStringList effect{kCICategoryColorEffect, kCICategoryVideo};

    add(QStringLiteral("CIColorControls"), QStringLiteral("Color Controls"), adjustment,
        {image(),
         CIBuiltInFilter::scalarInput(kCIInputSaturationKey, QStringLiteral("Saturation"), 1, 0, {}, 0, 2, 1),
         CIBuiltInFilter::scalarInput(kCIInputBrightnessKey, QStringLiteral("Brightness"), 0, -1, {}, -1, 1, 0),
         CIBuiltInFilter::scalarInput(kCIInputContrastKey, QStringLiteral("Contrast"), 1, 0, {}, 0.25, 4, 1)},
        [](const CIBuiltInFilter& f) {
            const float saturation = finiteOr(f.number(kCIInputSaturationKey, 1), 1);
            const float brightness = finiteOr(f.number(kCIInputBrightnessKey, 0), 0);
            const float contrast = finiteOr(f.number(kCIInputContrastKey, 1), 1);
            return perPixel(f.image(kCIInputImageKey), [=](F4 p) {
                F4 c = ciUnpremultiply(p);
                const float grey = kR * c[0] + kG * c[1] + kB * c[2];
                c = ciSplat(grey) + (c - ciSplat(grey)) * saturation;
                c = (c + brightness - 0.5f) * contrast + 0.5f;
                return F4{c[0] * p[3], c[1] * p[3], c[2] * p[3], p[3]};
            });
        });

    add(QStringLiteral("CIColorInvert"), QStringLiteral("Color Invert"), effect, {image()},
        [](const CIBuiltInFilter& f) {
            return perPixel(f.image(kCIInputImageKey), [](F4 p) { return F4{p[3] - p[0], p[3] - p[1], p[3] - p[2], p[3]}; });
        });

    add(QStringLiteral("CIColorMatrix"), QStringLiteral("Color Matrix"), adjustment,
        {image(),
         CIBuiltInFilter::vectorInput(QStringLiteral("inputRVector"), QStringLiteral("Red Vector"), CIVector(1, 0, 0, 0)),
         CIBuiltInFilter::vectorInput(QStringLiteral("inputGVector"), QStringLiteral("Green Vector"), CIVector(0, 1, 0, 0)),
         CIBuiltInFilter::vectorInput(QStringLiteral("inputBVector"), QStringLiteral("Blue Vector"), CIVector(0, 0, 1, 0)),
         CIBuiltInFilter::vectorInput(QStringLiteral("inputAVector"), QStringLiteral("Alpha Vector"), CIVector(0, 0, 0, 1)),
         CIBuiltInFilter::vectorInput(QStringLiteral("inputBiasVector"), QStringLiteral("Bias Vector"), CIVector(0, 0, 0, 0))},
        [](const CIBuiltInFilter& f) {
            auto row = [&](const char* key, const CIVector& fallback) {
                const CIVector v = f.vector(QString::fromLatin1(key), fallback);
                return F4{finiteOr(v.x(), 0), finiteOr(v.y(), 0), finiteOr(v.z(), 0), finiteOr(v.w(), 0)};
            };
            const F4 r = row("inputRVector", CIVector(1, 0, 0, 0)), g = row("inputGVector", CIVector(0, 1, 0, 0)),
                     b = row("inputBVector", CIVector(0, 0, 1, 0)), a = row("inputAVector", CIVector(0, 0, 0, 1)),
                     bias = row("inputBiasVector", CIVector(0, 0, 0, 0));
            auto dot = [](F4 x, F4 y) { const F4 m = x * y; return m[0] + m[1] + m[2] + m[3]; };
            return perPixel(f.image(kCIInputImageKey), [=](F4 p) {
                const F4 c = ciUnpremultiply(p);
                const float alpha = std::clamp(dot(a, c) + bias[3], 0.0f, 1.0f);
                return F4{(dot(r, c) + bias[0]) * alpha, (dot(g, c) + bias[1]) * alpha, (dot(b, c) + bias[2]) * alpha,
                          alpha};
            });
        });

    add(QStringLiteral("CIColorMonochrome"), QStringLiteral("Color Monochrome"), effect,
        {image(), CIBuiltInFilter::colorInput(kCIInputColorKey, QStringLiteral("Color"), CIColor(0.6, 0.45, 0.3, 1)),
         CIBuiltInFilter::scalarInput(kCIInputIntensityKey, QStringLiteral("Intensity"), 1, 0, {}, 0, 1, 0)},
        [](const CIBuiltInFilter& f) {
            const F4 tint = linearRgb(f.color(kCIInputColorKey, CIColor(0.6, 0.45, 0.3, 1)));
            const float intensity = finiteOr(f.number(kCIInputIntensityKey, 1), 1);
            return perPixel(f.image(kCIInputImageKey), [=](F4 p) {
                const F4 c = ciUnpremultiply(p);
                const float grey = kR * c[0] + kG * c[1] + kB * c[2];
                const F4 mono = tint * grey;
                const F4 m = c + (mono - c) * intensity;
                return F4{m[0] * p[3], m[1] * p[3], m[2] * p[3], p[3]};
            });
        });

    add(QStringLiteral("CIHueAdjust"), QStringLiteral("Hue Adjust"), adjustment,
        {image(), CIBuiltInFilter::scalarInput(kCIInputAngleKey, QStringLiteral("Angle"), 0, -M_PI, {}, -M_PI, M_PI,
                                               0, kCIAttributeTypeAngle)},
        [](const CIBuiltInFilter& f) {
            // A turn of the colour about the grey axis (Rodrigues' formula).
            const double angle = f.number(kCIInputAngleKey);
            const float c = float(std::cos(std::isfinite(angle) ? angle : 0.0));
            const float s = float(std::sin(std::isfinite(angle) ? angle : 0.0));
            const float k = (1.0f - c) / 3.0f, q = s / std::sqrt(3.0f);
            const F4 r0{c + k, k - q, k + q, 0}, r1{k + q, c + k, k - q, 0}, r2{k - q, k + q, c + k, 0};
            return perPixel(f.image(kCIInputImageKey), [=](F4 p) {
                const F4 a = r0 * p, b = r1 * p, d = r2 * p;
                return F4{a[0] + a[1] + a[2], b[0] + b[1] + b[2], d[0] + d[1] + d[2], p[3]};
            });
        });

    add(QStringLiteral("CIToneCurve"), QStringLiteral("Tone Curve"), adjustment,
        {image(),
         CIBuiltInFilter::vectorInput(QStringLiteral("inputPoint0"), QStringLiteral("Point 0"), CIVector(0, 0), kCIAttributeTypeOffset),
         CIBuiltInFilter::vectorInput(QStringLiteral("inputPoint1"), QStringLiteral("Point 1"), CIVector(0.25, 0.25), kCIAttributeTypeOffset),
         CIBuiltInFilter::vectorInput(QStringLiteral("inputPoint2"), QStringLiteral("Point 2"), CIVector(0.5, 0.5), kCIAttributeTypeOffset),
         CIBuiltInFilter::vectorInput(QStringLiteral("inputPoint3"), QStringLiteral("Point 3"), CIVector(0.75, 0.75), kCIAttributeTypeOffset),
         CIBuiltInFilter::vectorInput(QStringLiteral("inputPoint4"), QStringLiteral("Point 4"), CIVector(1, 1), kCIAttributeTypeOffset)},
        [](const CIBuiltInFilter& f) {
            std::array<double, 10> points{};
            const double defaults[5] = {0, 0.25, 0.5, 0.75, 1};
            for (int i = 0; i < 5; ++i) {
                const CIVector v = f.vector(QStringLiteral("inputPoint%1").arg(i), CIVector(defaults[i], defaults[i]));
                points[size_t(2 * i)] = v.x();
                points[size_t(2 * i + 1)] = v.y();
            }
            const CIToneCurve curve(points);
            const CIImage input = f.image(kCIInputImageKey);
            if (input.isEmpty())
                return CIImage();
            return CIImage::imageWithNode(std::make_shared<CIColorKernelNode>(
                input.extent(), std::vector<CINodeRef>{input.node()},
                [curve](const CIColorKernelSpan& s) { curve.applyToPremultiplied(s.in[0], s.out, s.count); }));
        });

    add(QStringLiteral("CIWhitePointAdjust"), QStringLiteral("White Point Adjust"), adjustment,
        {image(), CIBuiltInFilter::colorInput(kCIInputColorKey, QStringLiteral("Color"), CIColor(1, 1, 1, 1))},
        [](const CIBuiltInFilter& f) {
            const F4 white = linearRgb(f.color(kCIInputColorKey, CIColor(1, 1, 1, 1)));
            return perPixel(f.image(kCIInputImageKey), [=](F4 p) { return F4{p[0] * white[0], p[1] * white[1], p[2] * white[2], p[3]}; });
        });

    add(QStringLiteral("CIMaskToAlpha"), QStringLiteral("Mask to Alpha"), effect, {image()},
        [](const CIBuiltInFilter& f) {
            return perPixel(f.image(kCIInputImageKey), [](F4 p) {
                const float a = std::clamp(kR * p[0] + kG * p[1] + kB * p[2], 0.0f, 1.0f);
                return F4{a, a, a, a};
            });
        });

    add(QStringLiteral("CILinearToSRGBToneCurve"), QStringLiteral("Linear to sRGB Tone Curve"), adjustment, {image()},
        [](const CIBuiltInFilter& f) {
            const CITransferTable* encode = &linearToSrgbTable();
            return toneCurvePerPixel(f.image(kCIInputImageKey), true, [encode](float v) { return (*encode)(v); });
        });

    add(QStringLiteral("CISRGBToneCurveToLinear"), QStringLiteral("sRGB Tone Curve to Linear"), adjustment, {image()},
        [](const CIBuiltInFilter& f) {
            const CITransferTable* decode = &srgbToLinearTable();
            return toneCurvePerPixel(f.image(kCIInputImageKey), false, [decode](float v) { return (*decode)(v); });
        });

    add(QStringLiteral("CIConstantColorGenerator"), QStringLiteral("Constant Color"), {kCICategoryGenerator},
        {CIBuiltInFilter::colorInput(kCIInputColorKey, QStringLiteral("Color"), CIColor(0, 0, 0, 1))},
        [](const CIBuiltInFilter& f) { return CIImage::imageWithColor(f.color(kCIInputColorKey, CIColor(0, 0, 0, 1))); });
}

} // namespace CIBuiltInFilters
