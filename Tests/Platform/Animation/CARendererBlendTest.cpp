/*
 * Renders one translucent or opaque layer over a filled QImage with CARenderer and compares the
 * resulting pixels with blend formulas computed here in doubles. The parameterised test takes a
 * filter name and its reference function, renders at two opacities, composes the expected
 * premultiplied pixel from the function's result, and checks one pixel inside the layer and two
 * outside it. An empty reference function selects a plain per-component maximum instead. A second
 * test repeats one mode on an image with a device pixel ratio of 2 and checks the edges of the
 * covered area exactly.
 */
#include "Platform/Animation/CALayer.h"
#include "Platform/Animation/CARenderer.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <ostream>

namespace {

using Rgb = std::array<double, 3>;

// The reference: W3C Compositing and Blending Level 1, written out here on
// unpremultiplied colours, independent of the renderer's own code.
double luminance(const Rgb& c) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; }

Rgb withLuminance(Rgb c, double l)
{
    // The three weights add up to 1, so adding the same d to each component moves the luminance to
    // exactly l. Red {1, 0, 0} has luminance 0.3; asked for 0.8 it becomes {1.5, 0.5, 0.5}, which
    // is out of range and goes on to the clipping below.
    const double d = l - luminance(c);
    for (double& v : c)
        v += d;
    const double lc = luminance(c);
    const double lo = *std::min_element(c.begin(), c.end());
    const double hi = *std::max_element(c.begin(), c.end());
    // Components are pulled towards the grey lc, which keeps the luminance while bringing the
    // extreme one to its limit. For {1.5, 0.5, 0.5} with lc 0.8, red becomes 0.8 + 0.7 * 0.2 / 0.7
    // = 1 and the others about 0.714. lc, lo and hi are taken before the loop because it
    // overwrites c.
    for (double& v : c) {
        if (lo < 0.0)
            v = lc + (v - lc) * lc / (lc - lo);
        if (hi > 1.0)
            v = lc + (v - lc) * (1.0 - lc) / (hi - lc);
    }
    return c;
}

double saturation(const Rgb& c)
{
    return *std::max_element(c.begin(), c.end()) - *std::min_element(c.begin(), c.end());
}

Rgb withSaturation(const Rgb& c, double s)
{
    // Stretches the components so that the lowest becomes 0, the highest s, and the middle one
    // keeps its relative place: {0.2, 0.5, 0.8} with s = 0.3 gives {0, 0.15, 0.3}. A grey has no
    // spread to scale and would divide by zero, so it stays black; the caller sets the luminance
    // afterwards.
    const double lo = *std::min_element(c.begin(), c.end());
    const double hi = *std::max_element(c.begin(), c.end());
    Rgb out{0.0, 0.0, 0.0};
    if (hi > lo) {
        for (size_t k = 0; k < 3; ++k)
            out[k] = (c[k] - lo) * s / (hi - lo);
    }
    return out;
}

using Blend = std::function<Rgb(const Rgb& cb, const Rgb& cs)>;

Blend perChannel(double (*b)(double cb, double cs))
{
    return [b](const Rgb& cb, const Rgb& cs) { return Rgb{b(cb[0], cs[0]), b(cb[1], cs[1]), b(cb[2], cs[2])}; };
}

struct BlendCase
{
    const char* filter;
    Blend blend; // empty: the premultiplied components' maximum, alpha too
};

// GoogleTest finds this by argument-dependent lookup and prints the filter name for a parameter
// instead of its raw bytes.
void PrintTo(const BlendCase& c, std::ostream* os) { *os << c.filter; }

class CARendererBlendTest : public ::testing::TestWithParam<BlendCase>
{};

// A translucent source layer over a translucent backdrop: every pixel under
// the layer follows co = (1 - as) cb + (1 - ab) cs + as ab B(Cb, Cs) in the
// stored 8-bit values, the layer's opacity scaling the premultiplied source,
// and the backdrop outside the layer stays as it was.
TEST_P(CARendererBlendTest, ModesQPainterLacksFollowTheBlendFormulas)
{
    const QColor backdrop(60, 140, 200, 200);
    const QColor source(240, 120, 40, 180);
    EXPECT_FALSE(CARenderer::compositionModeForFilter(QString::fromLatin1(GetParam().filter)));
    for (const double opacity : {1.0, 0.5}) {
        QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(backdrop);
        // The reference for untouched pixels is read back from the image, since filling has
        // already premultiplied and rounded the colour to 8 bits.
        const QRgb stored = image.pixel(0, 0);

        CALayer root;
        root.setAnchorPoint(QPointF(0, 0));
        root.setBounds(QRectF(0, 0, 20, 20));
        auto owned = std::make_unique<CALayer>();
        owned->setFrame(QRectF(5, 5, 10, 10));
        owned->setBackgroundColor(source);
        owned->setOpacity(opacity);
        owned->setCompositingFilter(QString::fromLatin1(GetParam().filter));
        root.addSublayer(std::move(owned));
        CARenderer renderer;
        {
            QPainter painter(&image);
            // Flips the vertical axis, y' = 20 - y. The frame from 5 to 15 lies symmetrically in
            // the 20 units, so it covers 5 to 15 in the image as well.
            const QTransform toDevice(1, 0, 0, -1, 0, 20);
            renderer.render(painter, root, toDevice, QRectF(0, 0, 20, 20));
        }

        const auto premultiplied = [](const QColor& c, double scale) {
            const double a = c.alphaF() * scale;
            return std::array<double, 4>{c.redF() * a, c.greenF() * a, c.blueF() * a, a};
        };
        const std::array<double, 4> s = premultiplied(source, opacity);
        const std::array<double, 4> b = premultiplied(backdrop, 1.0);
        std::array<double, 4> expected;
        if (GetParam().blend) {
            const Rgb cs{source.redF(), source.greenF(), source.blueF()};
            const Rgb cb{backdrop.redF(), backdrop.greenF(), backdrop.blueF()};
            const Rgb mixed = GetParam().blend(cb, cs);
            // The blend function sees unpremultiplied colours without the opacity, which enters
            // through s alone. At opacity 1 the alphas are 180 and 200, so the expected alpha is
            // 180 + 200 - 180 * 200 / 255, about 238.8.
            for (size_t k = 0; k < 3; ++k)
                expected[k] = (1.0 - s[3]) * b[k] + (1.0 - b[3]) * s[k] + s[3] * b[3] * mixed[k];
            expected[3] = s[3] + b[3] - s[3] * b[3];
        } else {
            for (size_t k = 0; k < 4; ++k)
                expected[k] = std::max(s[k], b[k]);
        }

        const QRgb inside = reinterpret_cast<const QRgb*>(image.constScanLine(10))[10];
        const int got[4] = {qRed(inside), qGreen(inside), qBlue(inside), qAlpha(inside)};
        // The stored components are premultiplied like the expected ones, so they compare
        // directly; a tolerance of 2 leaves room for the rounding of 8-bit steps.
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(got[k], expected[k] * 255.0, 2.0) << "component " << k << ", opacity " << opacity;
        EXPECT_EQ(image.pixel(2, 2), stored);
        EXPECT_EQ(image.pixel(17, 17), stored);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CARendererBlendTest,
    ::testing::Values(
        BlendCase{"CIHueBlendMode",
                  [](const Rgb& cb, const Rgb& cs) {
                      // Saturation is set before luminance because stretching the components
                      // changes their luminance; the reverse order would lose the backdrop's.
                      return withLuminance(withSaturation(cs, saturation(cb)), luminance(cb));
                  }},
        BlendCase{"CISaturationBlendMode",
                  [](const Rgb& cb, const Rgb& cs) {
                      return withLuminance(withSaturation(cb, saturation(cs)), luminance(cb));
                  }},
        BlendCase{"CIColorBlendMode", [](const Rgb& cb, const Rgb& cs) { return withLuminance(cs, luminance(cb)); }},
        BlendCase{"CILuminosityBlendMode",
                  [](const Rgb& cb, const Rgb& cs) { return withLuminance(cb, luminance(cs)); }},
        BlendCase{"CIDivideBlendMode",
                  perChannel([](double cb, double cs) { return cs <= 0.0 ? (cb > 0.0 ? 1.0 : 0.0) : std::min(1.0, cb / cs); })},
        BlendCase{"CISubtractBlendMode", perChannel([](double cb, double cs) { return std::max(0.0, cb - cs); })},
        BlendCase{"CILinearBurnBlendMode", perChannel([](double cb, double cs) { return std::max(0.0, cb + cs - 1.0); })},
        BlendCase{"CIPinLightBlendMode",
                  perChannel([](double cb, double cs) {
                      // Dark sources can only darken and light ones only lighten. Here red has cs
                      // = 240/255, giving max(0.235, 0.882) = 0.882, and blue has cs = 40/255,
                      // giving min(0.784, 0.314) = 0.314.
                      return cs <= 0.5 ? std::min(cb, 2.0 * cs) : std::max(cb, 2.0 * cs - 1.0);
                  })},
        BlendCase{"CIMaximumCompositing", {}}),
    [](const ::testing::TestParamInfo<BlendCase>& info) { return std::string(info.param.filter); });

} // namespace

namespace {

// On a target of two pixels per unit the blend reads and writes the
// layer's whole place in device pixels, with the same result per pixel.
TEST(CARendererBlendTest, AHandBlendCoversTheLayerAtAnyPixelRatio)
{
    // 40 pixels at ratio 2 make 20 units for the painter, so the layer's 5 to 15 units become
    // pixels 10 to 29. Both colours are opaque, which leaves just the blend term and allows exact
    // comparison.
    QImage image(QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    image.fill(QColor(60, 140, 200));
    CALayer root;
    root.setAnchorPoint(QPointF(0, 0));
    root.setBounds(QRectF(0, 0, 20, 20));
    auto owned = std::make_unique<CALayer>();
    owned->setFrame(QRectF(5, 5, 10, 10));
    owned->setBackgroundColor(QColor(240, 120, 40));
    owned->setCompositingFilter(QStringLiteral("CISubtractBlendMode"));
    root.addSublayer(std::move(owned));
    CARenderer renderer;
    {
        QPainter painter(&image);
        renderer.render(painter, root, QTransform(1, 0, 0, -1, 0, 20), QRectF(0, 0, 20, 20));
    }
    // Subtract: max(0, cb - cs) per channel.
    const QRgb blended = qRgb(0, 20, 160);
    // The first and last covered pixels and one in the middle; 9 and 30 below are the nearest
    // pixels outside.
    for (const QPoint at : {QPoint(10, 10), QPoint(29, 29), QPoint(20, 20)})
        EXPECT_EQ(image.pixel(at), blended) << at.x() << "," << at.y();
    EXPECT_EQ(image.pixel(9, 9), qRgb(60, 140, 200));
    EXPECT_EQ(image.pixel(30, 30), qRgb(60, 140, 200));
}

} // namespace
