// Every built-in filter against a direct computation on small images.
#include "CITestSupport.h"

#include "Platform/CoreImage/CIFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using citest::Pixel;

namespace {

// Decodes one sRGB value to linear light, for example 0.5 to about 0.214. A negative value takes
// the straight-line branch, so callers that want the curve mirrored around zero must handle the
// sign themselves.
double lin(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
// The inverse of lin(): enc(0.75) is about 0.881. Tests also use it to pick an sRGB colour that
// has a wanted linear value.
double enc(double v)
{
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// A colour with its alpha divided out, as the blend formulas expect. Pixel holds the premultiplied
// form with alpha in its fourth place.
struct Rgb
{
    double r, g, b;
};

// Divides alpha out: {0.2, 0.1, 0, 0.5} becomes {0.4, 0.2, 0}. With no alpha there is no colour to
// recover and the division would be 0/0, so black is returned; callers multiply the result by an
// alpha of 0 again, so the choice never shows.
Rgb colour(const Pixel& p)
{
    if (p[3] <= 0)
        return {0, 0, 0};
    return {p[0] / p[3], p[1] / p[3], p[2] / p[3]};
}

// ---- W3C compositing and blending, written out per channel in doubles ----
double lum(Rgb c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }
// Pulls an out-of-range colour towards its own grey until it fits 0 to 1, which keeps its
// luminosity. {1.2, 0.5, 0.1} has luminosity 0.666, so each distance from 0.666 shrinks by
// 0.334/0.534 and red lands on 1. The extremes are read once, before either correction. The
// divisors stay positive as long as the luminosity itself lies within 0 to 1, which holds for the
// in-range colours the blend modes pass on.
Rgb clipColor(Rgb c)
{
    const double l = lum(c), n = std::min({c.r, c.g, c.b}), x = std::max({c.r, c.g, c.b});
    if (n < 0)
        c = {l + (c.r - l) * l / (l - n), l + (c.g - l) * l / (l - n), l + (c.b - l) * l / (l - n)};
    if (x > 1)
        c = {l + (c.r - l) * (1 - l) / (x - l), l + (c.g - l) * (1 - l) / (x - l), l + (c.b - l) * (1 - l) / (x - l)};
    return c;
}
// The weights in lum() add up to 1, so adding the same amount to each channel moves the luminosity
// by just that amount. The shift can leave the range, which is why the result goes through
// clipColor().
Rgb setLum(Rgb c, double l)
{
    const double d = l - lum(c);
    return clipColor({c.r + d, c.g + d, c.b + d});
}
double sat(Rgb c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }
// Stretches the channels so that the smallest is 0 and the largest is s, with the middle one kept
// in proportion. For {0.2, 0.8, 0.5} and s = 0.3 the result is {0, 0.3, 0.15}.
Rgb setSat(Rgb c, double s)
{
    double v[3] = {c.r, c.g, c.b};
    int order[3] = {0, 1, 2};
    // Sorts channel indices, not values, so that each result can be written back to the channel it
    // came from.
    std::sort(order, order + 3, [&](int a, int b) { return v[a] < v[b]; });
    double out[3] = {0, 0, 0};
    // A grey has equal extremes and would divide by zero; it has no hue to stretch, so it stays at
    // 0 in all channels.
    if (v[order[2]] > v[order[0]]) {
        out[order[1]] = (v[order[1]] - v[order[0]]) * s / (v[order[2]] - v[order[0]]);
        out[order[2]] = s;
    }
    return {out[0], out[1], out[2]};
}

using Separable = double (*)(double cb, double cs);
using NonSeparable = Rgb (*)(Rgb cb, Rgb cs);

Pixel blendOver(const Pixel& s, const Pixel& b, Rgb mixed)
{
    const double as = s[3], ab = b[3];
    const double m[3] = {mixed.r, mixed.g, mixed.b};
    Pixel o;
    for (int k = 0; k < 3; ++k)
        o[size_t(k)] = s[size_t(k)] * (1 - ab) + b[size_t(k)] * (1 - as) + as * ab * m[k];
    o[3] = as + ab - as * ab;
    return o;
}

// The images come source first but the formula takes the backdrop first. Keep that order: modes
// such as dodge, burn, subtract and divide aren't symmetric.
Pixel separable(const Pixel& s, const Pixel& b, Separable f)
{
    const Rgb cs = colour(s), cb = colour(b);
    return blendOver(s, b, {f(cb.r, cs.r), f(cb.g, cs.g), f(cb.b, cs.b)});
}

Pixel nonSeparable(const Pixel& s, const Pixel& b, NonSeparable f)
{
    return blendOver(s, b, f(colour(b), colour(s)));
}

// Multiplies in the lower half and screens in the upper half; both branches give cb at cs = 0.5,
// so there is no jump. Overlay is the same function with its arguments swapped.
double hardLight(double cb, double cs)
{
    return cs <= 0.5 ? cb * 2 * cs : cb + (2 * cs - 1) - cb * (2 * cs - 1);
}

// One filter with its expected result for a pair of premultiplied pixels. The reference is called
// for pixels outside the images too, with transparent black standing in for the absent one.
struct BlendCase
{
    const char* name;
    std::function<Pixel(const Pixel& s, const Pixel& b)> reference;
    // The rectangle the filter's output must report. Outside it the test expects transparent
    // black, whatever the formula gives.
    enum { Union, Intersection, Background } extent;
};

std::vector<BlendCase> blendCases()
{
    // The closures capture f by value because they are returned inside the table and outlive this
    // function.
    auto sep = [](Separable f) { return [f](const Pixel& s, const Pixel& b) { return separable(s, b, f); }; };
    auto non = [](NonSeparable f) { return [f](const Pixel& s, const Pixel& b) { return nonSeparable(s, b, f); }; };
    auto clamp01 = [](double v) { return std::clamp(v, 0.0, 1.0); };
    (void)clamp01;
    // The first six entries work on premultiplied values directly; the others go through
    // blendOver() with a formula on straight colours. The order of the checks matters at the
    // corners: dodge looks at a black backdrop before a white source, so black stays black, and
    // burn looks at a white backdrop before a black source, so white stays white. Divide treats a
    // source of 0 separately, giving 1 over any colour and 0 over black.
    return {
        {"CISourceOverCompositing", [](const Pixel& s, const Pixel& b) { Pixel o; for (int k = 0; k < 4; ++k) o[size_t(k)] = s[size_t(k)] + b[size_t(k)] * (1 - s[3]); return o; }, BlendCase::Union},
        {"CISourceInCompositing", [](const Pixel& s, const Pixel& b) { Pixel o; for (int k = 0; k < 4; ++k) o[size_t(k)] = s[size_t(k)] * b[3]; return o; }, BlendCase::Intersection},
        {"CISourceAtopCompositing", [](const Pixel& s, const Pixel& b) { Pixel o; for (int k = 0; k < 4; ++k) o[size_t(k)] = s[size_t(k)] * b[3] + b[size_t(k)] * (1 - s[3]); return o; }, BlendCase::Background},
        {"CIAdditionCompositing", [](const Pixel& s, const Pixel& b) { Pixel o; for (int k = 0; k < 4; ++k) o[size_t(k)] = s[size_t(k)] + b[size_t(k)]; return o; }, BlendCase::Union},
        {"CIMaximumCompositing", [](const Pixel& s, const Pixel& b) { Pixel o; for (int k = 0; k < 4; ++k) o[size_t(k)] = std::max(s[size_t(k)], b[size_t(k)]); return o; }, BlendCase::Union},
        {"CIMultiplyCompositing", [](const Pixel& s, const Pixel& b) { Pixel o; for (int k = 0; k < 4; ++k) o[size_t(k)] = s[size_t(k)] * b[size_t(k)]; return o; }, BlendCase::Intersection},
        {"CIMultiplyBlendMode", sep([](double cb, double cs) { return cb * cs; }), BlendCase::Union},
        {"CIScreenBlendMode", sep([](double cb, double cs) { return cb + cs - cb * cs; }), BlendCase::Union},
        {"CIOverlayBlendMode", sep([](double cb, double cs) { return hardLight(cs, cb); }), BlendCase::Union},
        {"CIDarkenBlendMode", sep([](double cb, double cs) { return std::min(cb, cs); }), BlendCase::Union},
        {"CILightenBlendMode", sep([](double cb, double cs) { return std::max(cb, cs); }), BlendCase::Union},
        {"CIColorDodgeBlendMode", sep([](double cb, double cs) { return cb == 0 ? 0.0 : cs >= 1 ? 1.0 : std::min(1.0, cb / (1 - cs)); }), BlendCase::Union},
        {"CIColorBurnBlendMode", sep([](double cb, double cs) { return cb >= 1 ? 1.0 : cs <= 0 ? 0.0 : 1 - std::min(1.0, (1 - cb) / cs); }), BlendCase::Union},
        {"CIHardLightBlendMode", sep(hardLight), BlendCase::Union},
        {"CISoftLightBlendMode", sep([](double cb, double cs) {
             // Both branches return cb at cs = 0.5, since the factor 2 * cs - 1 is 0 there.
             if (cs <= 0.5)
                 return cb - (1 - 2 * cs) * cb * (1 - cb);
             // The polynomial replaces the square root near black, where the root's slope grows
             // without limit. They meet at cb = 0.25: ((4 - 12) * 0.25 + 4) * 0.25 = 0.5, the same
             // as its square root.
             const double d = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
             return cb + (2 * cs - 1) * (d - cb);
         }), BlendCase::Union},
        {"CIDifferenceBlendMode", sep([](double cb, double cs) { return std::fabs(cb - cs); }), BlendCase::Union},
        {"CIExclusionBlendMode", sep([](double cb, double cs) { return cb + cs - 2 * cb * cs; }), BlendCase::Union},
        {"CILinearBurnBlendMode", sep([](double cb, double cs) { return std::clamp(cb + cs - 1, 0.0, 1.0); }), BlendCase::Union},
        {"CILinearDodgeBlendMode", sep([](double cb, double cs) { return std::clamp(cb + cs, 0.0, 1.0); }), BlendCase::Union},
        {"CIPinLightBlendMode", sep([](double cb, double cs) { return cs <= 0.5 ? std::min(cb, 2 * cs) : std::max(cb, 2 * cs - 1); }), BlendCase::Union},
        {"CISubtractBlendMode", sep([](double cb, double cs) { return std::clamp(cb - cs, 0.0, 1.0); }), BlendCase::Union},
        {"CIDivideBlendMode", sep([](double cb, double cs) { return cs <= 0 ? (cb > 0 ? 1.0 : 0.0) : std::clamp(cb / cs, 0.0, 1.0); }), BlendCase::Union},
        {"CIHueBlendMode", non([](Rgb cb, Rgb cs) { return setLum(setSat(cs, sat(cb)), lum(cb)); }), BlendCase::Union},
        {"CISaturationBlendMode", non([](Rgb cb, Rgb cs) { return setLum(setSat(cb, sat(cs)), lum(cb)); }), BlendCase::Union},
        {"CIColorBlendMode", non([](Rgb cb, Rgb cs) { return setLum(cs, lum(cb)); }), BlendCase::Union},
        {"CILuminosityBlendMode", non([](Rgb cb, Rgb cs) { return setLum(cb, lum(cs)); }), BlendCase::Union},
    };
}

// Gives transparent black outside the rendered rectangle, so that a reference formula can be asked
// about any position.
Pixel pixelOf(const citest::Rendered& r, int x, int y)
{
    if (!r.rect.contains(x, y))
        return Pixel{0, 0, 0, 0};
    return r.at(x, y);
}

} // namespace

TEST(CIBuiltInFilter, CompositingAndBlendModesMatchTheirFormulas)
{
    // Overlapping images of different extents: every pixel of their union
    // is either both, one of them, or neither.
    const CIImage source = citest::randomImage(7, 5, 1, QPoint(0, 0));
    // The source covers columns 0 to 6 and rows 0 to 4, the background columns 3 to 8 and rows -2
    // to 3. They share columns 3 to 6 and rows 0 to 3, and each also has an area to itself.
    const CIImage background = citest::randomImage(6, 6, 2, QPoint(3, -2));
    // The union is 9 by 7 from (0, -2), so this leaves at least one empty pixel on every side,
    // which shows whether a filter draws past its extent.
    const QRect whole(-1, -3, 12, 10);
    // The references start from the rendered inputs, not from the numbers that made them, so
    // rounding in the inputs doesn't count as an error of the filter.
    const citest::Rendered s = citest::render(source, whole), b = citest::render(background, whole);
    for (const BlendCase& c : blendCases()) {
        SCOPED_TRACE(c.name);
        const auto filter = CIFilter::filterWithName(QString::fromLatin1(c.name));
        // ASSERT leaves the whole test, which keeps an unknown name from being dereferenced below.
        // The trace tells which one it was.
        ASSERT_TRUE(filter);
        filter->setValue(QVariant::fromValue(source), kCIInputImageKey);
        filter->setValue(QVariant::fromValue(background), kCIInputBackgroundImageKey);
        const CIImage out = filter->outputImage();
        const QRectF expected = c.extent == BlendCase::Union ? source.extent().united(background.extent())
                                : c.extent == BlendCase::Intersection ? source.extent().intersected(background.extent())
                                                                      : background.extent();
        EXPECT_EQ(out.extent(), expected);
        const citest::Rendered o = citest::render(out, whole);
        double worst = 0;
        // QRect::bottom() is the last row itself, y + height - 1, so the + 1 is needed with "<".
        // Other loops here use "<=" instead.
        for (int y = whole.y(); y < whole.bottom() + 1; ++y)
            for (int x = whole.x(); x < whole.right() + 1; ++x) {
                Pixel ref = c.reference(pixelOf(s, x, y), pixelOf(b, x, y));
                // The pixel's centre is tested because QRectF::contains() also accepts points on
                // the edge. The union ends at x = 9: the corner of column 9 would count as inside,
                // its centre at 9.5 doesn't.
                if (!expected.contains(QPointF(x + 0.5, y + 0.5)))
                    ref = Pixel{0, 0, 0, 0};
                const Pixel got = o.at(x, y);
                for (int k = 0; k < 4; ++k)
                    worst = std::max(worst, std::fabs(ref[size_t(k)] - got[size_t(k)]));
            }
        // Only the largest error is checked, so a wrong formula gives one failure for each mode
        // instead of one for each channel of each pixel.
        EXPECT_LT(worst, 2e-5);
    }
}

namespace {

// One filter setup with its expected result. The label tells apart cases that share a filter name;
// the reference takes and returns premultiplied pixels.
struct ColorCase
{
    const char* name;
    const char* label;
    QVariantMap parameters;
    std::function<Pixel(const Pixel& in)> reference;
};

// Undoes colour() after a formula has run on the straight colour. Nothing is clamped, so a formula
// that leaves 0 to 1 expects the filter to keep the out-of-range value.
Pixel premultiplied(Rgb c, double a)
{
    return Pixel{c.r * a, c.g * a, c.b * a, a};
}

// These weights differ from those in lum(): the colour filters and the blend modes define
// brightness differently, so the two functions can't be swapped. They add up to 1 here too, so a
// grey keeps its value.
double grey(Rgb c)
{
    return 0.2125 * c.r + 0.7154 * c.g + 0.0721 * c.b;
}

QVariant vec(double x, double y, double z, double w)
{
    return QVariant::fromValue(CIVector(x, y, z, w));
}
QVariant vec(double x, double y)
{
    return QVariant::fromValue(CIVector(x, y));
}

std::vector<ColorCase> colorCases()
{
    // Where a filter works on straight colour, its reference goes through colour() and
    // premultiplied(). A plain scaling or reordering of channels is the same either way and is
    // applied to the premultiplied pixel. Parameters that a case leaves out take the filter's
    // defaults, so the first case also checks that those defaults change nothing.
    return {
        {"CIColorControls", "defaults", {}, [](const Pixel& p) { return p; }},
        {"CIColorControls", "saturation 0.3 brightness 0.1 contrast 1.5",
         {{"inputSaturation", 0.3}, {"inputBrightness", 0.1}, {"inputContrast", 1.5}},
         [](const Pixel& p) {
             const Rgb c = colour(p);
             const double g = grey(c);
             // The order is saturation, then brightness, then contrast around 0.5. With v = 0.8
             // and g = 0.4: 0.4 + 0.4 * 0.3 = 0.52, plus 0.1 is 0.62, and 0.12 * 1.5 + 0.5 = 0.68.
             // Another order would give another number.
             auto f = [&](double v) { return ((g + (v - g) * 0.3) + 0.1 - 0.5) * 1.5 + 0.5; };
             return premultiplied({f(c.r), f(c.g), f(c.b)}, p[3]);
         }},
        {"CIColorInvert", "", {}, [](const Pixel& p) {
             const Rgb c = colour(p);
             return premultiplied({1 - c.r, 1 - c.g, 1 - c.b}, p[3]);
         }},
        {"CIColorMatrix", "fade alpha to 0.4", {{"inputAVector", vec(0, 0, 0, 0.4)}},
         [](const Pixel& p) { return premultiplied(colour(p), p[3] * 0.4); }},
        {"CIColorMatrix", "swap red and blue with a bias",
         {{"inputRVector", vec(0, 0, 1, 0)}, {"inputBVector", vec(1, 0, 0, 0)}, {"inputBiasVector", vec(0.1, 0, 0, 0)}},
         [](const Pixel& p) {
             const Rgb c = colour(p);
             // The bias is added to the straight colour, so in the premultiplied result it is
             // scaled by alpha. On the premultiplied values it would lighten transparent pixels as
             // much as opaque ones.
             return premultiplied({c.b + 0.1, c.g, c.r}, p[3]);
         }},
        {"CIColorMonochrome", "white, full", {{"inputColor", QVariant::fromValue(CIColor(1, 1, 1))}, {"inputIntensity", 1.0}},
         [](const Pixel& p) {
             // With a white tint at full intensity the mix below, c + (g * tint - c) * intensity,
             // comes down to g.
             const double g = grey(colour(p));
             return premultiplied({g, g, g}, p[3]);
         }},
        {"CIColorMonochrome", "tinted, half",
         {{"inputColor", QVariant::fromValue(CIColor(1, 0.5, 0.25))}, {"inputIntensity", 0.5}},
         [](const Pixel& p) {
             const Rgb c = colour(p);
             const double g = grey(c);
             // The tint's components are sRGB values and the mix happens in linear light, so they
             // are decoded first: 0.5 counts as about 0.214. Red is 1, which decodes to itself.
             return premultiplied({c.r + (g * 1 - c.r) * 0.5, c.g + (g * lin(0.5) - c.g) * 0.5,
                                   c.b + (g * lin(0.25) - c.b) * 0.5},
                                  p[3]);
         }},
        {"CIHueAdjust", "a turn leaves colours alone", {{"inputAngle", 2 * M_PI}}, [](const Pixel& p) { return p; }},
        {"CIHueAdjust", "a third of a turn cycles the primaries", {{"inputAngle", 2 * M_PI / 3}},
         [](const Pixel& p) { return Pixel{p[2], p[0], p[1], p[3]}; }},
        {"CIToneCurve", "collinear points are a straight line",
         {{"inputPoint0", vec(0, 0.1)}, {"inputPoint1", vec(0.25, 0.3)}, {"inputPoint2", vec(0.5, 0.5)},
          {"inputPoint3", vec(0.75, 0.7)}, {"inputPoint4", vec(1, 0.9)}},
         [](const Pixel& p) {
             const Rgb c = colour(p);
             // The five points lie on 0.1 + 0.8 * v, for example 0.3 at 0.25. Before the first and
             // after the last point the curve stays flat, hence the clamp to 0.1 and 0.9.
             auto f = [](double v) { return std::clamp(0.1 + 0.8 * v, 0.1, 0.9); };
             return premultiplied({f(c.r), f(c.g), f(c.b)}, p[3]);
         }},
        {"CIToneCurve", "contrast ramp 0.5 +- 0.2",
         {{"inputPoint0", vec(0.3, 0)}, {"inputPoint1", vec(0.4, 0.25)}, {"inputPoint2", vec(0.5, 0.5)},
          {"inputPoint3", vec(0.6, 0.75)}, {"inputPoint4", vec(0.7, 1)}},
         [](const Pixel& p) {
             const Rgb c = colour(p);
             // The points span 0.3 to 0.7, so the slope is 1 / 0.4; v = 0.4 gives 0.25, which is
             // the second point. Values outside that span stay at 0 or 1.
             auto f = [](double v) { return std::clamp((v - 0.3) / 0.4, 0.0, 1.0); };
             return premultiplied({f(c.r), f(c.g), f(c.b)}, p[3]);
         }},
        {"CIWhitePointAdjust", "grey 0.32", {{"inputColor", QVariant::fromValue(CIColor(0.32, 0.32, 0.32))}},
         [](const Pixel& p) { const double k = lin(0.32); return Pixel{p[0] * k, p[1] * k, p[2] * k, p[3]}; }},
        {"CIMaskToAlpha", "", {}, [](const Pixel& p) {
             // The grey comes from the premultiplied channels, so transparency lowers it: white at
             // half alpha gives 0.5, not 1. The same number in all four places is premultiplied
             // white with that alpha.
             const double a = std::clamp(0.2125 * p[0] + 0.7154 * p[1] + 0.0721 * p[2], 0.0, 1.0);
             return Pixel{a, a, a, a};
         }},
        {"CILinearToSRGBToneCurve", "", {}, [](const Pixel& p) {
             // The curve isn't linear, so alpha must be divided out before it and multiplied back
             // after. Encoding the premultiplied value would give a different colour wherever
             // alpha is below 1.
             const Rgb c = colour(p);
             return premultiplied({enc(c.r), enc(c.g), enc(c.b)}, p[3]);
         }},
    };
}

} // namespace

TEST(CIBuiltInFilter, ColourFiltersMatchTheirFormulas)
{
    // The origin away from (0, 0) shows whether a filter loses track of its input's position.
    const CIImage input = citest::randomImage(9, 7, 3, QPoint(-2, 1));
    const QRect rect(-2, 1, 9, 7);
    const citest::Rendered in = citest::render(input, rect);
    for (const ColorCase& c : colorCases()) {
        SCOPED_TRACE(std::string(c.name) + " " + c.label);
        const auto filter = CIFilter::filterWithName(QString::fromLatin1(c.name), c.parameters);
        ASSERT_TRUE(filter);
        filter->setValue(QVariant::fromValue(input), kCIInputImageKey);
        const CIImage out = filter->outputImage();
        // These filters change colours only, so the extent must come through as it was.
        EXPECT_EQ(out.extent(), input.extent());
        const citest::Rendered o = citest::render(out, rect);
        double worst = 0;
        for (int y = rect.y(); y <= rect.bottom(); ++y)
            for (int x = rect.x(); x <= rect.right(); ++x) {
                // The rendered rectangle is just the input's extent, so at() needs no bounds check
                // like the one in pixelOf().
                const Pixel ref = c.reference(in.at(x, y)), got = o.at(x, y);
                for (int k = 0; k < 4; ++k)
                    worst = std::max(worst, std::fabs(ref[size_t(k)] - got[size_t(k)]));
            }
        EXPECT_LT(worst, 1e-5);
    }
}

TEST(CIBuiltInFilter, ToneCurveStepsWithoutOvershoot)
{
    // The threshold the mask effects use: 0 below 0.499, 1 above 0.501.
    const CIImage ramp = citest::makeImage(101, 1, [](int x, int) {
        // The samples are 0.01 apart, so only x = 50 falls within the step from 0.499 to 0.501.
        // Its neighbours, 0.49 and 0.51, must already be on the flat parts.
        const double v = x / 100.0;
        return Pixel{v, v, v, 1};
    });
    const auto filter = CIFilter::filterWithName(
        QStringLiteral("CIToneCurve"),
        {{"inputImage", QVariant::fromValue(ramp)}, {"inputPoint0", vec(0, 0)}, {"inputPoint1", vec(0.499, 0)},
         {"inputPoint2", vec(0.5, 0.5)}, {"inputPoint3", vec(0.501, 1)}, {"inputPoint4", vec(1, 1)}});
    const citest::Rendered o = citest::render(filter->outputImage(), QRect(0, 0, 101, 1));
    for (int x = 0; x <= 100; ++x) {
        const double v = o.at(x, 0)[0];
        // A smooth curve through these points would tend to swing below 0 and above 1 beside the
        // step. The tight tolerance on the flat parts catches that.
        EXPECT_NEAR(v, x < 50 ? 0.0 : x > 50 ? 1.0 : 0.5, 1e-6) << x;
    }
}

TEST(CIBuiltInFilter, TransferCurvesHoldOverTheirWholeRange)
{
    // Every step of a fine ramp, the bend of each curve's linear toe, half
    // transparency, out-of-gamut values on both sides, one colour under a
    // ramp of alpha (a shadow), and colours drifting by a tenth of a millionth.
    constexpr int kSteps = 5000;
    const CIImage ramp = citest::makeImage(kSteps + 1, 5, [](int x, int y) {
        const double v = double(x) / kSteps;
        if (y == 0)
            return Pixel{v, v, v, 1};
        // Green and blue sit on the two curves' switch points, 0.0031308 and 0.04045. They are
        // multiplied by the alpha of 0.5 so that dividing it out leads back to those points.
        if (y == 1)
            return Pixel{v * 0.5, 0.0031308 * 0.5, 0.04045 * 0.5, 0.5};
        // Red runs from 0 to -1, green from 1 to 2 and blue from 0 to -0.5.
        if (y == 2)
            return Pixel{-v, 1 + v, -0.5 * v, 1};
        // Dividing alpha out gives the same colour, (0.002, 0.3, 0.9), all along the row, while
        // alpha climbs from 0 to 1.
        if (y == 3)
            return Pixel{0.002 * v, 0.3 * v, 0.9 * v, v};
        // Neighbours differ by so little that a filter which reuses the last result for a nearly
        // equal colour would drift: over the whole row the channels move by 0.0005, well above the
        // tolerance.
        const double w = 0.001 + 1e-7 * x;
        return Pixel{w, 0.5 + w, 1.0 - w, 1};
    });
    const QRect rect(0, 0, kSteps + 1, 5);
    const citest::Rendered in = citest::render(ramp, rect);
    const struct {
        const char* name;
        double (*curve)(double);
    } curves[] = {{"CILinearToSRGBToneCurve", enc}, {"CISRGBToneCurveToLinear", lin}};
    for (const auto& c : curves) {
        SCOPED_TRACE(c.name);
        const auto filter = CIFilter::filterWithName(QString::fromLatin1(c.name), {{"inputImage", QVariant::fromValue(ramp)}});
        ASSERT_TRUE(filter);
        const citest::Rendered o = citest::render(filter->outputImage(), rect);
        double worst = 0;
        for (int y = 0; y < rect.height(); ++y)
            for (int x = 0; x < rect.width(); ++x) {
                const Pixel p = in.at(x, y), got = o.at(x, y);
                for (int k = 0; k < 3; ++k) {
                    const double v = p[size_t(k)] / p[3];
                    // Negative values are expected to follow the curve mirrored through zero.
                    // Without the sign handling, enc(-0.5) would take the straight branch and give
                    // -6.46 instead of about -0.735.
                    const double want = (v < 0 ? -c.curve(-v) : c.curve(v)) * p[3];
                    // The error is absolute for expected values up to 1 and relative above that,
                    // so the larger out-of-gamut results aren't held to a stricter standard.
                    worst = std::max(worst, std::fabs(want - got[size_t(k)]) / std::max(1.0, std::fabs(want)));
                }
                // Alpha is compared without a tolerance: a transfer curve has no reason to touch
                // it.
                EXPECT_EQ(got[3], p[3]);
            }
        EXPECT_LT(worst, 1e-5);
    }
}

TEST(CIBuiltInFilter, EightBitPicturesReachSrgbValuesWithoutTheRoundTrip)
{
    // Every code under every alpha, premultiplied as QPainter draws and
    // straight: the linear-to-sRGB curve over the picture gives what it
    // gives over the same picture decoded into a bitmap of its own.
    for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA8888}) {
        SCOPED_TRACE(int(format));
        QImage picture(256, 256, format);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const int a = y;
                // Columns run through the colour codes and rows through the alphas. Since 7 and
                // 256 share no factor, blue also takes every code once along a row, in a different
                // order from red and green.
                const QColor straight(x, 255 - x, (x * 7) % 256, a);
                // setPixel() stores the value in the image's own format, so a premultiplied image
                // must be given premultiplied colours.
                picture.setPixel(x, y, format == QImage::Format_RGBA8888 ? straight.rgba()
                                                                          : qPremultiply(straight.rgba()));
            }
        const CIImage image = CIImage::imageWithQImage(picture, QPoint());
        const QRect rect(0, 0, 256, 256);
        // Rendering first and wrapping the bitmap gives an image with the same pixels but without
        // the 8-bit picture as its source. Comparing both shows whether a short cut taken for
        // pictures changes the result.
        const CIImage decoded = CIImage::imageWithBitmap(citest::render(image, rect).bitmap, QPoint());
        const auto curve = [](const CIImage& in) {
            return CIFilter::filterWithName(QStringLiteral("CILinearToSRGBToneCurve"),
                                            {{"inputImage", QVariant::fromValue(in)}})
                ->outputImage();
        };
        EXPECT_LT(citest::maxDifference(citest::render(curve(image), rect), citest::render(curve(decoded), rect)), 1e-5);
    }
}

TEST(CIBuiltInFilter, GeneratorsAndGeometry)
{
    const CIImage input = citest::randomImage(6, 4, 4, QPoint(1, 2));
    const citest::Rendered in = citest::render(input, QRect(1, 2, 6, 4));
    // The rectangle is the input's whole extent, columns 1 to 6 and rows 2 to 5; anything outside
    // it reads as transparent.
    auto inPixel = [&](int x, int y) {
        return in.rect.contains(x, y) ? in.at(x, y) : Pixel{0, 0, 0, 0};
    };
    // The reference takes a position, not a pixel, because these filters create or move pixels.
    // The input image, where there is one, is part of the parameters, and rect may reach past the
    // extent to check the empty surroundings.
    struct Case
    {
        const char* name;
        QVariantMap parameters;
        QRect rect;
        std::function<Pixel(int x, int y)> reference;
        QRectF extent;
    };
    // A filter without bounds reports a rectangle of this size centred on the origin.
    const double big = std::numeric_limits<double>::max();
    // Geometry references look back from an output pixel to the input pixel it came from. The
    // quarter turn maps (x, y) to (-y, x), so the centre (x + 0.5, y + 0.5) came from (y + 0.5, -x
    // - 0.5), which is the centre of pixel (y, -x - 1); that is where the -1 comes from. The
    // extent (1, 2, 6, 4) turns into (-6, 1, 4, 6) in the same way. The constant colour is decoded
    // from sRGB and then multiplied by its alpha, so blue 1 becomes 0.5.
    const std::vector<Case> cases = {
        {"CIConstantColorGenerator", {{"inputColor", QVariant::fromValue(CIColor(0.5, 0.25, 1, 0.5))}}, QRect(-3, -3, 4, 4),
         [](int, int) { return Pixel{lin(0.5) * 0.5, lin(0.25) * 0.5, 0.5, 0.5}; }, QRectF(-big / 2, -big / 2, big, big)},
        {"CICrop", {{"inputImage", QVariant::fromValue(input)}, {"inputRectangle", vec(2, 3, 3, 2)}}, QRect(0, 0, 8, 8),
         [&](int x, int y) { return QRect(2, 3, 3, 2).contains(x, y) ? inPixel(x, y) : Pixel{0, 0, 0, 0}; },
         QRectF(2, 3, 3, 2)},
        {"CIAffineTransform", {{"inputImage", QVariant::fromValue(input)}, {"inputTransform", QVariant::fromValue(QTransform::fromTranslate(3, -1))}},
         QRect(0, 0, 12, 8), [&](int x, int y) { return inPixel(x - 3, y + 1); }, QRectF(4, 1, 6, 4)},
        {"CIAffineTransform", {{"inputImage", QVariant::fromValue(input)}, {"inputTransform", QVariant::fromValue(QTransform().rotate(90))}},
         QRect(-8, -2, 10, 10), [&](int x, int y) { return inPixel(y, -x - 1); }, QRectF(-6, 1, 4, 6)},
        {"CIAffineTile", {{"inputImage", QVariant::fromValue(input)}, {"inputTransform", QVariant::fromValue(QTransform())}},
         QRect(-10, -7, 20, 15),
         [&](int x, int y) {
             // Wraps the position into the 6 by 4 tile that starts at (1, 2). The second remainder
             // is needed because % keeps the sign of a negative number: for x = -3, -4 % 6 is -4,
             // plus 6 is 2, which is column 3.
             const int tx = ((x - 1) % 6 + 6) % 6 + 1, ty = ((y - 2) % 4 + 4) % 4 + 2;
             return inPixel(tx, ty);
         },
         QRectF(-big / 2, -big / 2, big, big)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto filter = CIFilter::filterWithName(QString::fromLatin1(c.name), c.parameters);
        ASSERT_TRUE(filter);
        const CIImage out = filter->outputImage();
        EXPECT_EQ(out.extent(), c.extent);
        const citest::Rendered o = citest::render(out, c.rect);
        for (int y = c.rect.y(); y <= c.rect.bottom(); ++y)
            for (int x = c.rect.x(); x <= c.rect.right(); ++x) {
                const Pixel ref = c.reference(x, y), got = o.at(x, y);
                for (int k = 0; k < 4; ++k)
                    ASSERT_NEAR(got[size_t(k)], ref[size_t(k)], 1e-6) << x << "," << y;
            }
    }
}

TEST(CIBuiltInFilter, AffineTransformSamplesBilinearly)
{
    // Doubling the size: each output pixel centre falls between input
    // centres. Moves by fractions of a pixel, near the origin and far from
    // it (where a point's coordinate keeps fewer bits of its fraction).
    const CIImage input = citest::randomImage(40, 3, 5, QPoint(0, 0), true);
    const citest::Rendered in = citest::render(input, QRect(0, 0, 40, 3));
    // Neighbours outside the input count as transparent, so edge pixels fade out and don't repeat
    // the border.
    auto at = [&](int x, int y) {
        return x < 0 || y < 0 || x > 39 || y > 2 ? Pixel{0, 0, 0, 0} : in.at(x, y);
    };
    // The tolerance grows from case to case: exact halves first, then fractions, then the far
    // move, where the coordinates are least precise.
    const struct
    {
        const char* name;
        QTransform transform;
        QRectF extent;
        double tolerance;
    } cases[] = {
        {"doubled", QTransform::fromScale(2, 2), QRectF(0, 0, 80, 6), 1e-6},
        {"moved by fractions", QTransform::fromTranslate(0.3, 0.7), QRectF(0.3, 0.7, 40, 3), 1e-5},
        {"moved far", QTransform::fromTranslate(2500.37, -1200.6), QRectF(2500.37, -1200.6, 40, 3), 1e-4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CIImage out = input.imageByApplyingTransform(c.transform);
        EXPECT_EQ(out.extent(), c.extent);
        // Rounds outwards, so partly covered pixels are checked as well. The extent (0.3, 0.7, 40,
        // 3) becomes 41 by 4 pixels from (0, 0).
        const QRect rect = c.extent.toAlignedRect();
        const citest::Rendered o = citest::render(out, rect);
        const QTransform back = c.transform.inverted();
        for (int y = rect.y(); y <= rect.bottom(); ++y)
            for (int x = rect.x(); x <= rect.right(); ++x) {
                // Maps the output pixel's centre back into the input. Taking off 0.5 then puts the
                // input's pixel centres on whole numbers. When doubled, output column 1 has its
                // centre at 1.5, which maps to 0.75 and gives u = 0.25: three quarters of column 0
                // and one quarter of column 1.
                const QPointF p = back.map(QPointF(x + 0.5, y + 0.5));
                const double u = p.x() - 0.5, v = p.y() - 0.5;
                // floor() and not a plain cast, which rounds towards zero. Output column 0 gives u
                // = -0.25, which must become i = -1 with fx = 0.75; a cast would give i = 0 and a
                // negative weight.
                const int i = int(std::floor(u)), j = int(std::floor(v));
                const double fx = u - i, fy = v - j;
                for (int k = 0; k < 4; ++k) {
                    const double ref = (at(i, j)[size_t(k)] * (1 - fx) + at(i + 1, j)[size_t(k)] * fx) * (1 - fy)
                                       + (at(i, j + 1)[size_t(k)] * (1 - fx) + at(i + 1, j + 1)[size_t(k)] * fx) * fy;
                    EXPECT_NEAR(o.at(x, y)[size_t(k)], ref, c.tolerance);
                }
            }
    }
}

namespace {

// The exact Gaussian (sampled, normalised over +-8 sigma) of a rendered image.
Pixel exactBlur(const citest::Rendered& in, int x, int y, double sigma)
{
    // The weights reach 8 sigma to each side, so sigma 2.5 needs 20 on each side and 41 in all.
    // Sigma must be above 0, as it is a divisor below.
    const int r = int(std::ceil(8 * sigma));
    // Sums the weights of one axis. A two-dimensional weight is the product of two of them, so it
    // is divided by this sum squared.
    double norm = 0;
    std::vector<double> w(size_t(2 * r + 1));
    for (int i = -r; i <= r; ++i)
        norm += w[size_t(i + r)] = std::exp(-i * i / (2 * sigma * sigma));
    Pixel acc{0, 0, 0, 0};
    for (int j = -r; j <= r; ++j)
        for (int i = -r; i <= r; ++i) {
            const int sx = x + i, sy = y + j;
            // Pixels outside the image are skipped but their weight stays in the norm. They count
            // as transparent, so the result fades towards the edges.
            if (!in.rect.contains(sx, sy))
                continue;
            const double k = w[size_t(i + r)] * w[size_t(j + r)] / (norm * norm);
            const Pixel p = in.at(sx, sy);
            for (int c = 0; c < 4; ++c)
                acc[size_t(c)] += k * p[size_t(c)];
        }
    return acc;
}

} // namespace

TEST(CIBuiltInFilter, GaussianBlurIsWithinOneLevelOfTheExactGaussian)
{
    // Sharp edges and noise: the hardest inputs for an approximation.
    const CIImage input = citest::makeImage(40, 30, [](int x, int y) {
        // Cells of 7 by 5 pixels alternate between solid white and a pattern that jumps in tenths
        // from pixel to pixel; (1, 0), for example, gets 0.7.
        const double v = ((x / 7 + y / 5) % 2) ? 1.0 : 0.1 * ((x * 7 + y * 13) % 10);
        return Pixel{v, v * 0.5, 0.2, 1};
    });
    const citest::Rendered in = citest::render(input, QRect(0, 0, 40, 30));
    // From 8 up the blur is worked out at half resolution.
    for (double sigma : {0.6, 1.0, 2.5, 3.0, 5.0, 7.9, 8.0, 12.0}) {
        // The sizes 7.9 and 8.0 lie on either side of the switch to half resolution, so a jump
        // between the two methods would show up here.
        SCOPED_TRACE(sigma);
        const auto filter = CIFilter::filterWithName(QStringLiteral("CIGaussianBlur"),
                                                     {{"inputImage", QVariant::fromValue(input)}, {"inputRadius", sigma}});
        const CIImage out = filter->outputImage();
        // The extent grows by three sigma on each side, rounded up to whole pixels: sigma 2.5 adds
        // 8, which turns 40 by 30 into 56 by 46.
        const double grow = std::ceil(3 * sigma);
        EXPECT_EQ(out.extent(), QRectF(-grow, -grow, 40 + 2 * grow, 30 + 2 * grow));
        const QRect rect = out.extent().toAlignedRect();
        const citest::Rendered o = citest::render(out, rect);
        double worst = 0;
        for (int y = rect.y(); y <= rect.bottom(); ++y)
            for (int x = rect.x(); x <= rect.right(); ++x) {
                const Pixel ref = exactBlur(in, x, y, sigma), got = o.at(x, y);
                for (int k = 0; k < 4; ++k)
                    worst = std::max(worst, std::fabs(ref[size_t(k)] - got[size_t(k)]));
            }
        // One 8-bit level is about 0.0039, so the bound on the next line is the stricter one.
        EXPECT_LT(worst, 1.0 / 255);
        EXPECT_LT(worst, 1e-3); // what the design promises, with room
    }
}

TEST(CIBuiltInFilter, MaskedVariableBlurFollowsItsMask)
{
    const CIImage input = citest::randomImage(24, 20, 6, QPoint(), true);
    const citest::Rendered in = citest::render(input, QRect(0, 0, 24, 20));
    struct Case
    {
        double grey;
        double sigma;
    };
    // The expected sigma is the mask's grey times the radius of 8, so 0.5 gives 4. A mask of 0
    // must leave the picture as it is.
    for (const Case c : {Case{0.0, 0.0}, Case{1.0, 8.0}, Case{0.5, 4.0}}) {
        SCOPED_TRACE(c.grey);
        // Black is made as a cropped constant colour, the greys pixel by pixel, so both kinds of
        // mask image are used.
        const CIImage mask = CIImage::imageWithColor(CIColor(0, 0, 0)).imageByCroppingToRect(QRectF(0, 0, 24, 20));
        const CIImage greyMask = citest::makeImage(24, 20, [&](int, int) { return Pixel{c.grey, c.grey, c.grey, 1}; });
        const auto filter = CIFilter::filterWithName(
            QStringLiteral("CIMaskedVariableBlur"),
            {{"inputImage", QVariant::fromValue(input)}, {"inputMask", QVariant::fromValue(c.grey == 0 ? mask : greyMask)},
             {"inputRadius", 8.0}});
        const citest::Rendered o = citest::render(filter->outputImage(), QRect(0, 0, 24, 20));
        // Every third pixel is enough and keeps the time down: at sigma 8 the reference adds up to
        // 129 * 129 samples for each pixel.
        for (int y = 0; y < 20; y += 3)
            for (int x = 0; x < 24; x += 3) {
                // exactBlur() divides by sigma, so the case without blur compares with the input
                // directly.
                const Pixel ref = c.sigma > 0 ? exactBlur(in, x, y, c.sigma) : in.at(x, y);
                for (int k = 0; k < 4; ++k)
                    EXPECT_NEAR(o.at(x, y)[size_t(k)], ref[size_t(k)], 1e-3);
            }
    }
}

TEST(CIBuiltInFilter, WideVariableBlurLevelsStayCloseToTheExactGaussian)
{
    // Radius 12: levels 3, 6, 9 and 12, the last two made at half resolution.
    // Sharp edges, a thin bar and noise, the hardest inputs for that.
    const QRect rect(0, 0, 64, 48);
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> noise(size_t(rect.width() * rect.height()));
    for (double& v : noise)
        v = u(rng);
    const CIImage input = citest::makeImage(rect.width(), rect.height(), [&](int x, int y) {
        // A white square of 24 by 24 pixels. The order of the tests below matters: the bar at
        // column 50 is drawn next, and the noise in the rows from 40 down replaces both the empty
        // ground and the end of the bar.
        double v = x >= 20 && x < 44 && y >= 12 && y < 36 ? 1.0 : 0.0;
        if (x == 50)
            v = 1.0;
        if (y >= 40)
            v = noise[size_t(y * rect.width() + x)];
        return Pixel{v, v * 0.5, 1.0 - v, 1.0};
    });
    const citest::Rendered in = citest::render(input, rect);
    // Describes the expected result as a mix of two exact blurs, since the filter blends
    // ready-made levels and doesn't blur each pixel with its own sigma.
    struct Case
    {
        double grey;
        double lower, upper, weight; // the levels mixed, and the upper one's share
    };
    // The wanted sigma is grey * 12. Greys 0.75 and 1 give 9 and 12, which are levels of their
    // own. Grey 0.875 gives 10.5, halfway from 9 to 12, and 0.625 gives 7.5, halfway from 6 to 9,
    // so the upper level's share is 0.5.
    for (const Case c : {Case{0.75, 9, 9, 0}, Case{1.0, 12, 12, 0}, Case{0.875, 9, 12, 0.5}, Case{0.625, 6, 9, 0.5}}) {
        SCOPED_TRACE(c.grey);
        const CIImage mask = citest::makeImage(rect.width(), rect.height(), [&](int, int) {
            return Pixel{c.grey, c.grey, c.grey, 1};
        });
        const auto filter = CIFilter::filterWithName(
            QStringLiteral("CIMaskedVariableBlur"),
            {{"inputImage", QVariant::fromValue(input)}, {"inputMask", QVariant::fromValue(mask)}, {"inputRadius", 12.0}});
        const citest::Rendered o = citest::render(filter->outputImage(), rect);
        double worst = 0;
        // Every second pixel in each direction, since each one needs two exact blurs of up to 193
        // * 193 samples.
        for (int y = 0; y < rect.height(); y += 2)
            for (int x = 0; x < rect.width(); x += 2) {
                const Pixel a = exactBlur(in, x, y, c.lower), b = exactBlur(in, x, y, c.upper);
                for (int k = 0; k < 4; ++k) {
                    const double ref = a[size_t(k)] + (b[size_t(k)] - a[size_t(k)]) * c.weight;
                    worst = std::max(worst, std::fabs(o.at(x, y)[size_t(k)] - ref));
                }
            }
        EXPECT_LT(worst, 5e-4);
    }
}

TEST(CIBuiltInFilter, MaskShadingAndDisplacement)
{
    const CIImage a = citest::randomImage(8, 6, 7);
    const CIImage b = citest::randomImage(8, 6, 8);
    // The grey runs from 0 in the first column to 1 in the last, so both ends of a mask are
    // covered: column 0 shows only the background and column 7 only the image.
    const CIImage ramp = citest::makeImage(8, 6, [](int x, int) { const double v = x / 7.0; return Pixel{v, v, v, 1}; });
    const citest::Rendered ra = citest::render(a, QRect(0, 0, 8, 6)), rb = citest::render(b, QRect(0, 0, 8, 6));

    // Blend with mask: the mask's grey level mixes image over background.
    {
        const auto f = CIFilter::filterWithName(QStringLiteral("CIBlendWithMask"),
                                                {{"inputImage", QVariant::fromValue(a)},
                                                 {"inputBackgroundImage", QVariant::fromValue(b)},
                                                 {"inputMaskImage", QVariant::fromValue(ramp)}});
        const citest::Rendered o = citest::render(f->outputImage(), QRect(0, 0, 8, 6));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                for (int k = 0; k < 4; ++k) {
                    const double m = x / 7.0;
                    EXPECT_NEAR(o.at(x, y)[size_t(k)], rb.at(x, y)[size_t(k)] + (ra.at(x, y)[size_t(k)] - rb.at(x, y)[size_t(k)]) * m, 1e-5);
                }
    }
    // Displacement: a flat map of (0.75, 0.25) moves by (+scale/4, -scale/4).
    {
        // The colour is given in sRGB and decoded by the filter, so enc() is applied first to make
        // the map hold 0.75 and 0.25 in linear light.
        const CIImage map = CIImage::imageWithColor(CIColor(enc(0.75), enc(0.25), 0)).imageByCroppingToRect(QRectF(0, 0, 8, 6));
        const auto f = CIFilter::filterWithName(QStringLiteral("CIDisplacementDistortion"),
                                                {{"inputImage", QVariant::fromValue(a)},
                                                 {"inputDisplacementImage", QVariant::fromValue(map)},
                                                 {"inputScale", 8.0}});
        const citest::Rendered o = citest::render(f->outputImage(), QRect(0, 0, 8, 6));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                // A map value of 0.5 means no move: (0.75 - 0.5) * 8 is 2 and (0.25 - 0.5) * 8 is
                // -2. The offset is added to the place that is read, so the last two columns and
                // the first two rows read outside the image and come out transparent.
                const int sx = x + 2, sy = y - 2;
                const Pixel ref = QRect(0, 0, 8, 6).contains(sx, sy) ? ra.at(sx, sy) : Pixel{0, 0, 0, 0};
                for (int k = 0; k < 4; ++k)
                    EXPECT_NEAR(o.at(x, y)[size_t(k)], ref[size_t(k)], 1e-4) << x << "," << y;
            }
    }
    // Height field: 0 outside the shape, 1 deep inside, rising in between.
    const CIImage disc = citest::makeImage(60, 60, [](int x, int y) {
        // The centre lies on a pixel corner, so the disc is symmetric. Along row 30, column 10 is
        // the first one inside, 19.5 from the centre, and column 9 at 20.5 is outside.
        const double inside = std::hypot(x + 0.5 - 30, y + 0.5 - 30) < 20 ? 1.0 : 0.0;
        return Pixel{inside, inside, inside, inside};
    });
    const auto hf = CIFilter::filterWithName(QStringLiteral("CIHeightFieldFromMask"),
                                             {{"inputImage", QVariant::fromValue(disc)}, {"inputRadius", 9.0}});
    const CIImage height = hf->outputImage();
    EXPECT_EQ(height.extent(), QRectF(0, 0, 60, 60));
    const citest::Rendered h = citest::render(height, QRect(0, 0, 60, 60));
    // The middle is 20 pixels from the edge, more than twice the radius of 9, so the field must
    // have levelled out there. The point (2, 2) is about 39 from the centre and well outside the
    // disc.
    EXPECT_NEAR(h.at(30, 30)[0], 1.0, 1e-3);
    EXPECT_NEAR(h.at(2, 2)[0], 0.0, 1e-6);
    // Walks from the left edge to the middle and allows no dip beyond rounding. The next two
    // checks make sure that column 11, just inside the edge, is on the slope and neither still
    // flat nor already at the top.
    for (int x = 10; x < 30; ++x)
        EXPECT_LE(h.at(x, 30)[0], h.at(x + 1, 30)[0] + 1e-6) << x;
    EXPECT_GT(h.at(11, 30)[0], 0.2);
    EXPECT_LT(h.at(11, 30)[0], 0.95);

    // Shaded material: a flat height field looks up the ball's centre; the
    // rising left edge of the disc tilts its normals to the left.
    const CIImage ball = citest::makeImage(21, 21, [](int x, int) { const double v = x / 20.0; return Pixel{v, 0.5, 1 - v, 1}; });
    const auto sm = CIFilter::filterWithName(QStringLiteral("CIShadedMaterial"),
                                             {{"inputImage", QVariant::fromValue(height)},
                                              {"inputShadingImage", QVariant::fromValue(ball)},
                                              {"inputScale", 20.0}});
    const CIImage shaded = sm->outputImage();
    EXPECT_EQ(shaded.extent(), height.extent());
    const citest::Rendered s = citest::render(shaded, QRect(0, 0, 60, 60));
    EXPECT_NEAR(s.at(30, 30)[0], 0.5, 1e-4);
    EXPECT_NEAR(s.at(30, 30)[1], 0.5, 1e-4);
    // Columns 11 and 48 mirror each other across the disc (11 + 48 = 59), so their slopes must
    // look up opposite halves of the ball. A flipped normal would swap the two results.
    EXPECT_LT(s.at(11, 30)[0], 0.45);
    EXPECT_GT(s.at(48, 30)[0], 0.55);
}

TEST(CIBuiltInFilter, AttributesDescribeEveryInput)
{
    const QStringList names = CIFilter::filterNamesInCategory(QString());
    for (const char* n :
         {"CIAdditionCompositing", "CIAffineTile", "CIAffineTransform", "CIBlendWithMask", "CIColorBlendMode",
          "CIColorBurnBlendMode", "CIColorControls", "CIColorDodgeBlendMode", "CIColorInvert", "CIColorMatrix",
          "CIColorMonochrome", "CIConstantColorGenerator", "CICrop", "CIDarkenBlendMode", "CIDifferenceBlendMode",
          "CIDisplacementDistortion", "CIDivideBlendMode", "CIExclusionBlendMode", "CIGaussianBlur",
          "CIHardLightBlendMode", "CIHeightFieldFromMask", "CIHueAdjust", "CIHueBlendMode", "CILightenBlendMode",
          "CILinearBurnBlendMode", "CILinearDodgeBlendMode", "CILinearToSRGBToneCurve", "CILuminosityBlendMode",
          "CIMaskToAlpha", "CIMaskedVariableBlur", "CIMaximumCompositing", "CIMultiplyBlendMode",
          "CIMultiplyCompositing", "CIOverlayBlendMode", "CIPinLightBlendMode", "CISaturationBlendMode",
          "CIScreenBlendMode", "CIShadedMaterial", "CISoftLightBlendMode", "CISourceAtopCompositing",
          "CISourceInCompositing", "CISourceOverCompositing", "CISubtractBlendMode", "CIToneCurve",
          "CIWhitePointAdjust"}) {
        SCOPED_TRACE(n);
        // Checks that the name is contained and not that the lists are equal, so registering
        // another filter doesn't break this test.
        EXPECT_TRUE(names.contains(QString::fromLatin1(n)));
        const auto f = CIFilter::filterWithName(QString::fromLatin1(n));
        ASSERT_TRUE(f);
        const QVariantMap attributes = f->attributes();
        EXPECT_EQ(attributes.value(kCIAttributeFilterName).toString(), QString::fromLatin1(n));
        EXPECT_FALSE(attributes.value(kCIAttributeFilterDisplayName).toString().isEmpty());
        // Goes by the filter's own input keys, so an input added without a class in its attributes
        // fails here without any change to the test.
        for (const QString& key : f->inputKeys())
            EXPECT_FALSE(attributes.value(key).toMap().value(kCIAttributeClass).toString().isEmpty()) << key.toStdString();
    }
    // Asks by name, without creating a filter. The numbers are part of what callers see: changing
    // the default radius or the slider's range has to be done here too.
    const QVariantMap radius = CIFilter::attributesForFilterName(QStringLiteral("CIGaussianBlur")).value("inputRadius").toMap();
    EXPECT_EQ(radius.value(kCIAttributeClass).toString(), QStringLiteral("NSNumber"));
    EXPECT_EQ(radius.value(kCIAttributeDefault).toDouble(), 10.0);
    EXPECT_EQ(radius.value(kCIAttributeMin).toDouble(), 0.0);
    EXPECT_EQ(radius.value(kCIAttributeSliderMax).toDouble(), 100.0);
    // The two multiply filters must have different names on display: the blend mode keeps its
    // suffix, the compositing filter is just "Multiply".
    EXPECT_EQ(CIFilter::localizedNameForFilterName(QStringLiteral("CIMultiplyBlendMode")), QStringLiteral("Multiply Blend Mode"));
    EXPECT_EQ(CIFilter::localizedNameForFilterName(QStringLiteral("CIMultiplyCompositing")), QStringLiteral("Multiply"));
    // Checked both ways: a blend mode belongs to the compositing category and a blur doesn't, so a
    // category filter that lets everything through would fail.
    EXPECT_TRUE(CIFilter::filterNamesInCategory(kCICategoryCompositeOperation).contains(QStringLiteral("CIHueBlendMode")));
    EXPECT_FALSE(CIFilter::filterNamesInCategory(kCICategoryCompositeOperation).contains(QStringLiteral("CIGaussianBlur")));
}
