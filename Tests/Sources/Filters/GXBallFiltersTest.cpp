/*
 * Tests the filters that draw a ball and light it, mostly by rendering small images and reading
 * pixels back. A disc from the circle filter is the usual input; CustomShaderFilter takes it with
 * its angles and, when its output is asked for, hands converted values to an inner specular filter
 * that the tests inspect. The shape number selects the lighting kernel there, and in ConusFilter
 * the height map. Brightness is compared as sums of red, so the tests hold relations between
 * images and not exact shading.
 */
#include "Sources/Filters/GXBallFilters.h"

#include "Tests/Sources/Filters/FilterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace filtertest;

// The disc fills a square of `size` pixels from the origin and leaves the corners transparent,
// which the tests use as pixels that light must not touch.
CIImage disc(double size, const CIColor& colour)
{
    const std::shared_ptr<CIFilter> circle = withDefaults("GXCircleCreatorFilter");
    set(*circle, GXCircleCreatorFilter::sizeKey, size);
    set(*circle, GXCircleCreatorFilter::colorKey, colour);
    return circle->outputImage();
}

// The summed red of a column range of a rendered image.
double redOf(const CIBitmap& b, int fromX, int toX)
{
    double sum = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = fromX; x < toX; ++x)
            sum += b.pixel(x, y)[0];
    return sum;
}

} // namespace

TEST(GXBallFilters, RegisteredWithTheirAttributes)
{
    const struct
    {
        const char* name;
        const char* displayName;
        QStringList keys;
    } cases[] = {
        {"GXCircleCreatorFilter", "Circle Creator Filter", {"size", "color"}},
        {"CustomShaderFilter", "Custom Shader Filter",
         {"inputImage", "smpImage", "inputColor", "azimuth", "elevation", "specShine", "spot", "border"}},
        {"GXSpecularFilterNew", "Specular Filter New",
         {"inputImage", "size", "specColor", "azimuth", "elevation", "specShine", "spot", "border"}},
    };
    for (const auto& c : cases) {
        const std::shared_ptr<CIFilter> f = filterNamed(c.name);
        ASSERT_TRUE(f) << c.name;
        // The lists are compared in order, so moving a key fails as surely as renaming one.
        EXPECT_EQ(f->inputKeys(), c.keys);
        EXPECT_EQ(CIFilter::localizedNameForFilterName(c.name), c.displayName);
    }
    // Defaults: azimuth 0.2, elevation 0.2, shine 100, spot 0.5, border 1, white;
    // the image stays.
    const std::shared_ptr<CIFilter> shader = filterNamed("CustomShaderFilter");
    const CIImage ball = disc(8, CIColor(0.5, 0.5, 0.5, 1));
    set(*shader, kCIInputImageKey, ball);
    set(*shader, "azimuth", 3.0);
    // Azimuth was set to 3.0 just before, so reading 0.2 afterwards proves a reset. The image has
    // no default and has to survive it.
    shader->setDefaults();
    EXPECT_FLOAT_EQ(float(shader->value("azimuth").toDouble()), 0.2f);
    EXPECT_FLOAT_EQ(float(shader->value("elevation").toDouble()), 0.2f);
    EXPECT_FLOAT_EQ(float(shader->value("specShine").toDouble()), 100.0f);
    EXPECT_FLOAT_EQ(float(shader->value("spot").toDouble()), 0.5f);
    EXPECT_FLOAT_EQ(float(shader->value("border").toDouble()), 1.0f);
    EXPECT_EQ(shader->value("inputColor").value<CIColor>(), CIColor(1, 1, 1, 1));
    EXPECT_EQ(shader->value(kCIInputImageKey).value<CIImage>().extent(), ball.extent());
}

TEST(GXBallFilters, CircleFillsTheInscribedDisc)
{
    const CIImage image = disc(140, CIColor(1, 0, 0, 1));
    EXPECT_EQ(image.extent(), QRectF(0, 0, 140, 140));
    const CIBitmap b = render(image, QRectF(0, 0, 140, 140));
    EXPECT_NEAR(b.pixel(70, 70)[0], 1.0, 1e-6);
    EXPECT_NEAR(b.pixel(70, 70)[3], 1.0, 1e-6);
    // Pixel (1, 1) lies about 97 from the centre, well beyond the radius of 70, so it must be
    // fully transparent.
    EXPECT_EQ(b.pixel(1, 1)[3], 0.0f);
    EXPECT_EQ(b.pixel(138, 138)[3], 0.0f);
}

// The shader file's angles become the kernel's: azimuth 0 (the top) hands
// π/2, π/2 (the right) hands 0; a shine of 0.5 hands 5.
TEST(GXBallFilters, CustomShaderConvertsTheShaderFilesAngles)
{
    const std::shared_ptr<CIFilter> f = withDefaults("CustomShaderFilter");
    // This pointer only borrows the filter: `f` owns it and has to outlive its use.
    auto* shader = dynamic_cast<CustomShaderFilter*>(f.get());
    ASSERT_NE(shader, nullptr);
    set(*f, kCIInputImageKey, disc(64, CIColor(0.1, 0.1, 0.1, 1)));
    const struct
    {
        double azimuth;
        double handed;
    } cases[] = {{0.0, std::numbers::pi / 2}, {std::numbers::pi / 2, 0.0}};
    for (const auto& c : cases) {
        set(*f, "azimuth", c.azimuth);
        set(*f, "specShine", 0.5);
        // The result is not needed. Asking for the output is what passes the converted inputs on,
        // so the inner filter is read only afterwards.
        f->outputImage();
        // Both rows fit π/2 less the azimuth: 0 gives π/2, and π/2 gives 0. The shine is
        // multiplied by ten, and the size is the image's 64 pixels.
        EXPECT_NEAR(shader->specularFilter().value("azimuth").toDouble(), c.handed, 1e-6);
        EXPECT_NEAR(shader->specularFilter().value("specShine").toDouble(), 5.0, 1e-6);
        EXPECT_NEAR(shader->specularFilter().value("size").toDouble(), 64.0, 1e-6);
    }
    GXSpecularFilterNew alone;
    alone.setKernelNumber(7);
    // A number with no kernel is ignored, so a new filter stays at kernel 0.
    EXPECT_EQ(alone.kernelNumber(), 0);
}

// Light from the right brightens the right half; transparent pixels and
// an unlit ball stay as they are.
TEST(GXBallFilters, LightFromTheRightBrightensTheRightHalf)
{
    const CIImage ball = disc(64, CIColor(0.1, 0.1, 0.1, 1));
    const std::shared_ptr<CIFilter> f = withDefaults("CustomShaderFilter");
    set(*f, kCIInputImageKey, ball);
    set(*f, "azimuth", std::numbers::pi / 2);
    set(*f, "elevation", 0.6);
    set(*f, "specShine", 2.0);
    set(*f, "spot", 2.0);
    const CIBitmap lit = render(f->outputImage(), QRectF(0, 0, 64, 64));
    const CIBitmap unlit = render(ball, QRectF(0, 0, 64, 64));
    // The factor of 1.5 asks for a clear difference. The unlit disc has equal halves, as checked
    // below, so the light alone must cause it.
    EXPECT_GT(redOf(lit, 32, 64), 1.5 * redOf(lit, 0, 32));
    EXPECT_EQ(lit.pixel(0, 0)[3], 0.0f);
    EXPECT_NEAR(redOf(unlit, 32, 64), redOf(unlit, 0, 32), 1e-3);
}

// The hill and cosine kernels light their own profiles; a number past the
// three kernels keeps the one chosen.
TEST(GXBallFilters, ShapesSelectTheirLightingKernels)
{
    const CIImage ball = disc(64, CIColor(0.1, 0.1, 0.1, 1));
    const std::shared_ptr<CIFilter> f = withDefaults("CustomShaderFilter");
    auto* shader = dynamic_cast<CustomShaderFilter*>(f.get());
    ASSERT_NE(shader, nullptr);
    set(*f, kCIInputImageKey, ball);
    set(*f, "azimuth", 0.5);
    set(*f, "elevation", 0.9);
    set(*f, "specShine", 1.0);
    set(*f, "spot", 1.0);
    double sums[3];
    for (int shape = 0; shape < 3; ++shape) {
        shader->setShapeNumber(shape);
        EXPECT_EQ(shader->specularFilter().kernelNumber(), shape);
        const CIBitmap lit = render(f->outputImage(), QRectF(0, 0, 64, 64));
        sums[shape] = redOf(lit, 0, 64);
        EXPECT_EQ(lit.pixel(0, 0)[3], 0.0f);
    }
    // Different totals show that each shape number really changes the shading, and not just the
    // number reported.
    EXPECT_NE(sums[0], sums[1]);
    EXPECT_NE(sums[1], sums[2]);
    shader->setShapeNumber(7);
    // The loop ended on shape 2, so that is the kernel that 7 must leave in place.
    EXPECT_EQ(shader->specularFilter().kernelNumber(), 2);
}

// Shape 0 the dome, 1 and 2 the same cone, made once; 3 gives nothing.
TEST(GXBallFilters, ConusFilterMakesTheShapesHeightMaps)
{
    const std::shared_ptr<CIFilter> f = withDefaults("ConusFilter");
    ASSERT_TRUE(f);
    EXPECT_EQ(CIFilter::localizedNameForFilterName("ConusFilter"), QStringLiteral("Conus Filter"));
    CIImage maps[3];
    for (int shape = 0; shape < 3; ++shape) {
        set(*f, "inputNumberShape", shape);
        maps[shape] = f->outputImage();
        ASSERT_FALSE(maps[shape].isEmpty()) << shape;
    }
    const CIBitmap dome = render(maps[0], maps[0].extent());
    const CIBitmap cone = render(maps[1], maps[1].extent());
    // `c` is the centre, where both maps peak. c + c / 2 is halfway from there to the right edge,
    // where the two profiles differ clearly.
    const int c = dome.width() / 2;
    EXPECT_GT(dome.pixel(c, c)[0], 0.95f);
    EXPECT_GT(cone.pixel(c, c)[0], 0.95f);
    // Halfway out the dome stands higher than the cone.
    EXPECT_GT(dome.pixel(c + c / 2, c)[0], cone.pixel(c + c / 2, c)[0] + 0.2f);
    const CIBitmap again = render(maps[2], maps[2].extent());
    // Shapes 1 and 2 share one map, so the values must be equal with no tolerance.
    EXPECT_EQ(again.pixel(c + c / 2, c)[0], cone.pixel(c + c / 2, c)[0]);
    set(*f, "inputNumberShape", 3);
    EXPECT_TRUE(f->outputImage().isEmpty());
}
