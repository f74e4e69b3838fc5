/*
 * Turns a blend mode into a per-pixel function and builds the image node that applies it.
 * withPixel() is the one table of formulas: compose() gets a whole-span loop from it,
 * pixelFunction() a plain function pointer, so both give the same arithmetic. The blend modes
 * divide the alpha out of both colours, blend them, and let blendOver() composite the result; the
 * plain compositing modes work directly on premultiplied values. Blend functions take the backdrop
 * first, while pixel functions take the source first.
 */
#include "Platform/CoreImage/Filters/CIBlendModes.h"

#include "Platform/CoreImage/Engine/CIColorKernelNode.h"

#include <algorithm>
#include <cmath>

namespace CIBlendModes {

namespace {

using F4 = CIFloat4;

// NaN comes out as 0, because std::max keeps its first argument when the comparison fails.
inline float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// Separable blend functions B(cb, cs).
inline float multiply(float b, float s) { return b * s; }
inline float screen(float b, float s) { return b + s - b * s; }
// The halves meet at s = 0.5, where both give b. With b = 0.5, s = 0.25 multiplies to 0.25 and s =
// 0.75 screens to 0.75.
inline float hardLight(float b, float s) { return s <= 0.5f ? multiply(b, 2.0f * s) : screen(b, 2.0f * s - 1.0f); }
inline float colorDodge(float b, float s)
{
    // Tested before the source, so a black backdrop stays black even under a full source; the next
    // test keeps the divisor above zero.
    if (b <= 0.0f)
        return 0.0f;
    if (s >= 1.0f)
        return 1.0f;
    return std::min(1.0f, b / (1.0f - s));
}
inline float colorBurn(float b, float s)
{
    // The mirror of colorDodge: a white backdrop wins over a black source, and s is above zero by
    // the time it divides.
    if (b >= 1.0f)
        return 1.0f;
    if (s <= 0.0f)
        return 0.0f;
    return 1.0f - std::min(1.0f, (1.0f - b) / s);
}
inline float softLight(float b, float s)
{
    if (s <= 0.5f)
        return b - (1.0f - 2.0f * s) * b * (1.0f - b);
    // The two curves join at b = 0.25, where the polynomial gives (-8 * 0.25 + 4) * 0.25 = 0.5,
    // the same as the square root.
    const float d = b <= 0.25f ? ((16.0f * b - 12.0f) * b + 4.0f) * b : std::sqrt(std::max(0.0f, b));
    return b + (2.0f * s - 1.0f) * (d - b);
}
inline float pinLight(float b, float s) { return s <= 0.5f ? std::min(b, 2.0f * s) : std::max(b, 2.0f * s - 1.0f); }
inline float divide(float b, float s)
{
    // Dividing by zero is settled here: anything above black becomes 1, and black over black stays
    // 0.
    if (s <= 0.0f)
        return b > 0.0f ? 1.0f : 0.0f;
    return clamp01(b / s);
}

// Non-separable helpers on unpremultiplied rgb.
inline float lum(F4 c) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }
// Brings channels back into 0..1 by pulling all three towards the luminance, which therefore stays
// put. For (1.2, 0.2, 0.2), l is 0.5 and k = 0.5 / 0.7, giving about (1, 0.286, 0.286), still of
// luminance 0.5.
inline F4 clipColor(F4 c)
{
    const float l = lum(c);
    const float n = std::min({c[0], c[1], c[2]});
    const float x = std::max({c[0], c[1], c[2]});
    if (n < 0.0f) {
        const float k = l / (l - n);
        c = F4{l + (c[0] - l) * k, l + (c[1] - l) * k, l + (c[2] - l) * k, c[3]};
    }
    if (x > 1.0f) {
        const float k = (1.0f - l) / (x - l);
        c = F4{l + (c[0] - l) * k, l + (c[1] - l) * k, l + (c[2] - l) * k, c[3]};
    }
    return c;
}
// Adds one offset to all channels, which keeps their differences; only clipColor() shrinks these,
// when the shift leaves the range.
inline F4 setLum(F4 c, float l)
{
    const float d = l - lum(c);
    return clipColor(F4{c[0] + d, c[1] + d, c[2] + d, c[3]});
}
inline float sat(F4 c) { return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}); }
// Stretches the channels so that the smallest becomes 0 and the largest s: (0.2, 0.4, 0.6) with s
// = 0.2 gives (0, 0.1, 0.2). A grey has no spread to stretch and becomes black; the setLum() that
// follows restores its brightness.
inline F4 setSat(F4 c, float s)
{
    const float mx = std::max({c[0], c[1], c[2]});
    const float mn = std::min({c[0], c[1], c[2]});
    F4 out{0, 0, 0, c[3]};
    if (mx > mn) {
        for (int k = 0; k < 3; ++k)
            out[k] = (c[k] - mn) * s / (mx - mn);
    }
    return out;
}

inline F4 blendUnpremultiplied(F4 p)
{
    return p[3] > 0.0f ? F4{p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]} : F4{0, 0, 0, 0};
}

// The source-over form around a blend result `mixed` (unpremultiplied rgb).
inline F4 blendOver(F4 s, F4 b, F4 mixed)
{
    const float as = s[3], ab = b[3];
    const float asab = as * ab;
    // Three shares: source where the backdrop is clear, backdrop where the source is clear, and
    // the blend where both cover. With as = 0.5 and ab = 1, that is half the backdrop plus half
    // the blend.
    F4 o = s * (1.0f - ab) + b * (1.0f - as) + mixed * asab;
    // The sum above is not the alpha, since `mixed` carries none for the overlap, so it is set on
    // its own.
    o[3] = as + ab - asab;
    return o;
}

template <class B>
inline F4 separable(F4 s, F4 b, B blend)
{
    const F4 cs = blendUnpremultiplied(s), cb = blendUnpremultiplied(b);
    return blendOver(s, b, F4{blend(cb[0], cs[0]), blend(cb[1], cs[1]), blend(cb[2], cs[2]), 0.0f});
}

// The same for a blend written on whole colours: one vector division per
// colour (lane for lane the same quotients) and one blend for all three.
inline F4 unpremultipliedVector(F4 p)
{
    return p[3] > 0.0f ? p / ciSplat(p[3]) : F4{0, 0, 0, 0};
}

template <class B>
inline F4 separableVector(F4 s, F4 b, B blend)
{
    F4 mixed = blend(unpremultipliedVector(b), unpremultipliedVector(s));
    mixed[3] = 0.0f;
    return blendOver(s, b, mixed);
}

template <class B>
inline F4 nonSeparable(F4 s, F4 b, B blend)
{
    const F4 cs = blendUnpremultiplied(s), cb = blendUnpremultiplied(b);
    F4 m = blend(cb, cs);
    m[3] = 0.0f;
    return blendOver(s, b, m);
}

template <class P>
CIColorKernelNode::SpanFunction span(P pixel)
{
    return [pixel](const CIColorKernelSpan& sp) {
        // This order must match the node list built in compose(): source first, backdrop second.
        const F4* s = sp.in[0];
        const F4* b = sp.in[1];
        for (int i = 0; i < sp.count; ++i)
            sp.out[i] = pixel(s[i], b[i]);
    };
}

// Hands `visit` the pixel function of `mode` as its own lambda type, so that
// the engine's span loop inlines it while single pixels can still be asked for.
template <class Visit>
auto withPixel(Mode mode, Visit visit)
{
    // Each case passes a different lambda type but the return type is deduced once, so `visit`
    // must return the same type for all of them.
    switch (mode) {
    case Mode::SourceOver:
        return visit([](F4 s, F4 b) { return s + b * (1.0f - s[3]); });
    case Mode::SourceIn:
        return visit([](F4 s, F4 b) { return s * b[3]; });
    case Mode::SourceAtop:
        return visit([](F4 s, F4 b) { return s * b[3] + b * (1.0f - s[3]); });
    case Mode::Addition:
        return visit([](F4 s, F4 b) { return s + b; });
    case Mode::Maximum:
        return visit([](F4 s, F4 b) { return s > b ? s : b; });
    case Mode::MultiplyCompositing:
        return visit([](F4 s, F4 b) { return s * b; });
    case Mode::Multiply:
        return visit([](F4 s, F4 b) { return separableVector(s, b, [](F4 cb, F4 cs) { return cb * cs; }); });
    case Mode::Screen:
        return visit([](F4 s, F4 b) { return separableVector(s, b, [](F4 cb, F4 cs) { return cb + cs - cb * cs; }); });
    case Mode::Overlay:
        // Hard light with the arguments swapped: the backdrop, not the source, chooses between
        // multiply and screen.
        return visit([](F4 s, F4 b) { return separable(s, b, [](float cb, float cs) { return hardLight(cs, cb); }); });
    case Mode::Darken:
        return visit([](F4 s, F4 b) { return separable(s, b, [](float cb, float cs) { return std::min(cb, cs); }); });
    case Mode::Lighten:
        return visit([](F4 s, F4 b) { return separable(s, b, [](float cb, float cs) { return std::max(cb, cs); }); });
    case Mode::ColorDodge:
        return visit([](F4 s, F4 b) { return separable(s, b, colorDodge); });
    case Mode::ColorBurn:
        return visit([](F4 s, F4 b) { return separable(s, b, colorBurn); });
    case Mode::HardLight:
        return visit([](F4 s, F4 b) { return separable(s, b, hardLight); });
    case Mode::SoftLight:
        return visit([](F4 s, F4 b) { return separable(s, b, softLight); });
    case Mode::Difference:
        return visit(
            [](F4 s, F4 b) { return separable(s, b, [](float cb, float cs) { return std::fabs(cb - cs); }); });
    case Mode::Exclusion:
        return visit(
            [](F4 s, F4 b) { return separable(s, b, [](float cb, float cs) { return cb + cs - 2.0f * cb * cs; }); });
    case Mode::LinearBurn:
        return visit([](F4 s, F4 b) {
            return separable(s, b, [](float cb, float cs) { return clamp01(cb + cs - 1.0f); });
        });
    case Mode::LinearDodge:
        return visit(
            [](F4 s, F4 b) { return separable(s, b, [](float cb, float cs) { return clamp01(cb + cs); }); });
    case Mode::PinLight:
        return visit([](F4 s, F4 b) { return separable(s, b, pinLight); });
    case Mode::Subtract:
        return visit(
            [](F4 s, F4 b) { return separable(s, b, [](float cb, float cs) { return clamp01(cb - cs); }); });
    case Mode::Divide:
        return visit([](F4 s, F4 b) { return separable(s, b, divide); });
    case Mode::Hue:
        return visit([](F4 s, F4 b) {
            // Saturation is set before luminance, because setSat() moves the luminance and
            // setLum() has to have the last word.
            return nonSeparable(s, b, [](F4 cb, F4 cs) { return setLum(setSat(cs, sat(cb)), lum(cb)); });
        });
    case Mode::Saturation:
        return visit([](F4 s, F4 b) {
            return nonSeparable(s, b, [](F4 cb, F4 cs) { return setLum(setSat(cb, sat(cs)), lum(cb)); });
        });
    case Mode::Color:
        return visit([](F4 s, F4 b) { return nonSeparable(s, b, [](F4 cb, F4 cs) { return setLum(cs, lum(cb)); }); });
    case Mode::Luminosity:
        return visit([](F4 s, F4 b) { return nonSeparable(s, b, [](F4 cb, F4 cs) { return setLum(cb, lum(cs)); }); });
    }
    // Reached only by a value outside the enumeration, which is treated as source-over.
    return visit([](F4 s, F4 b) { return s + b * (1.0f - s[3]); });
}


CIColorKernelNode::SpanFunction spanFor(Mode mode)
{
    return withPixel(mode, [](auto pixel) { return span(pixel); });
}

} // namespace

PixelFunction pixelFunction(Mode mode)
{
    // The conversion to a function pointer works only while the lambdas in withPixel() capture
    // nothing.
    return withPixel(mode, [](auto pixel) -> PixelFunction { return pixel; });
}

CIImage compose(Mode mode, const CIImage& source, const CIImage& background)
{
    const bool noSource = source.isEmpty();
    const bool noBackground = background.isEmpty();
    QRectF extent;
    // The extent follows from where the formula can leave something, and an empty input is
    // answered without building a node.
    switch (mode) {
    case Mode::SourceIn:
    case Mode::MultiplyCompositing:
        if (noSource || noBackground)
            return CIImage();
        // Both formulas multiply source by backdrop, so nothing remains where either is clear.
        extent = source.extent().intersected(background.extent());
        if (extent.isEmpty())
            return CIImage();
        break;
    case Mode::SourceAtop:
        if (noBackground)
            return CIImage();
        if (noSource)
            return background;
        // The result's alpha is as * ab + ab * (1 - as) = ab, so the source never reaches beyond
        // the background.
        extent = background.extent();
        break;
    default:
        // Everything else leaves either image alone where the other is clear.
        if (noSource)
            return background;
        if (noBackground)
            return source;
        extent = source.extent().united(background.extent());
        break;
    }
    return CIImage::imageWithNode(
        std::make_shared<CIColorKernelNode>(extent, std::vector<CINodeRef>{source.node(), background.node()}, spanFor(mode)));
}

} // namespace CIBlendModes
