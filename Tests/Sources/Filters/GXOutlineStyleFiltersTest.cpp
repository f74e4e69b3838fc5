// The outline style filters (glow, inner shadow, stroke) and the shading
// filter: creation by name with their attributes, and each recipe rendered
// on small images and checked against its formulas (ramps, offsets, band
// reach, normals, extents).
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Filters/GXGlowFilter.h"
#include "Sources/Filters/GXInnerShadowFilter.h"
#include "Sources/Filters/GXOutlineKernels.h"
#include "Sources/Filters/GXShadingFilter.h"
#include "Sources/Filters/GXStrokeFilter.h"

#include "Tests/Sources/Filters/FilterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

using namespace filtertest;

// A white rectangle [x0, x1) x [y0, y1) on transparent, as content images are.
CIImage rectangleShape(int w, int h, int x0, int y0, int x1, int y1)
{
    return imageOf(w, h, [=](int x, int y) {
        return x >= x0 && x < x1 && y >= y0 && y < y1 ? CIFloat4{1, 1, 1, 1} : CIFloat4{0, 0, 0, 0};
    });
}

// ---- Registration ---------------------------------------------------------------

struct ScalarCase
{
    QString filter;
    QString input;
    double minimum, maximum, defaultValue;
};

TEST(GXOutlineStyleFilters, FiltersAreCreatedByNameWithTheirAttributes)
{
    struct ClassCase
    {
        QString name;
        QString category;
        QStringList inputKeys;
    };
    const std::vector<ClassCase> classes{
        {"GXGlowFilter", kCICategoryCompositeOperation,
         {"inputImage", "inputBackgroundImage", "inputWidth", "inputBlur", "inputColor", "inputTintColor",
          "inputCompositeOperation", "inputIsTint", "inputUseScreenMode", "inputGlowCompositeOperation"}},
        {"GXInnerShadowFilter", kCICategoryCompositeOperation,
         {"inputImage", "inputBackgroundImage", "inputWidth", "inputBlur", "inputOffset", "inputAzimuth",
          "inputColor"}},
        {"GXStrokeFilter", kCICategoryGenerator, {"inputImage", "inputWidth", "inputColor"}},
        {"GXShadingFilter", kCICategoryCompositeOperation,
         {"inputImage", "inputImageMask", "inputScale", "inputShadingImage", "useReliefImage", "inputReliefImage",
          "inputAngle", "inputDrawHightMap"}},
    };
    for (const ClassCase& c : classes) {
        SCOPED_TRACE(c.name.toStdString());
        const std::shared_ptr<CIFilter> f = withDefaults(c.name);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->inputKeys(), c.inputKeys);
        EXPECT_EQ(CIFilter::localizedNameForFilterName(c.name), c.name);
        EXPECT_EQ(CIFilter::attributesForFilterName(c.name).value(kCIAttributeFilterCategories).toStringList(),
                  QStringList{c.category});
    }

    const std::vector<ScalarCase> scalars{
        {"GXGlowFilter", "inputWidth", 0, 100, 1},         {"GXGlowFilter", "inputBlur", 0, 100, 0},
        {"GXInnerShadowFilter", "inputWidth", 0, 100, 1},  {"GXInnerShadowFilter", "inputBlur", 0, 100, 0},
        {"GXInnerShadowFilter", "inputOffset", 0, 100, 0}, {"GXInnerShadowFilter", "inputAzimuth", 0, 360, 0},
        {"GXStrokeFilter", "inputWidth", 0, 100, 1},       {"GXShadingFilter", "inputScale", 0, 100, 5},
    };
    for (const ScalarCase& c : scalars) {
        SCOPED_TRACE((c.filter + " " + c.input).toStdString());
        const QVariantMap a = CIFilter::attributesForFilterName(c.filter).value(c.input).toMap();
        expectScalarInput(a, c.minimum, c.maximum, c.defaultValue);
        EXPECT_EQ(a.value(kCIAttributeClass).toString(), "NSNumber");
        EXPECT_FALSE(a.contains(kCIAttributeSliderMin));
        EXPECT_FALSE(a.contains(kCIAttributeDisplayName));
        EXPECT_DOUBLE_EQ(withDefaults(c.filter)->value(c.input).toDouble(), c.defaultValue);
    }

    // Colours and plain numbers carry a default and no type.
    const std::shared_ptr<CIFilter> glow = withDefaults("GXGlowFilter");
    for (const char* key : {"inputColor", "inputTintColor"})
        EXPECT_EQ(glow->value(QString::fromLatin1(key)).value<CIColor>(), CIColor(1, 1, 0, 1)) << key;
    EXPECT_EQ(withDefaults("GXInnerShadowFilter")->value("inputColor").value<CIColor>(), CIColor(1, 1, 0, 1));
    EXPECT_EQ(withDefaults("GXStrokeFilter")->value("inputColor").value<CIColor>(), CIColor(1, 1, 0, 1));
    const QVariantMap glowAttributes = CIFilter::attributesForFilterName("GXGlowFilter");
    struct UntypedCase
    {
        QString filter, input, className;
    };
    const std::vector<UntypedCase> untyped{
        {"GXGlowFilter", "inputColor", "CIColor"},
        {"GXGlowFilter", "inputTintColor", "CIColor"},
        {"GXGlowFilter", "inputCompositeOperation", "NSNumber"},
        {"GXGlowFilter", "inputIsTint", "NSNumber"},
        {"GXGlowFilter", "inputGlowCompositeOperation", "NSNumber"},
        {"GXInnerShadowFilter", "inputColor", "CIColor"},
        {"GXStrokeFilter", "inputColor", "CIColor"},
    };
    for (const UntypedCase& c : untyped) {
        SCOPED_TRACE((c.filter + " " + c.input).toStdString());
        const QVariantMap a = CIFilter::attributesForFilterName(c.filter).value(c.input).toMap();
        EXPECT_EQ(a.value(kCIAttributeClass).toString(), c.className);
        EXPECT_TRUE(a.contains(kCIAttributeDefault));
        for (const QString& absent : {kCIAttributeType, kCIAttributeMin, kCIAttributeMax, kCIAttributeIdentity})
            EXPECT_FALSE(a.contains(absent)) << absent.toStdString();
    }
    EXPECT_FALSE(glowAttributes.value("inputIsTint").toMap().value(kCIAttributeDefault).toBool());
    EXPECT_EQ(glowAttributes.value("inputCompositeOperation").toMap().value(kCIAttributeDefault).toInt(), 0);
    EXPECT_FALSE(glowAttributes.contains("inputUseScreenMode"));
    // Only the shading filter's scale is registered: defaults set nothing else.
    const std::shared_ptr<CIFilter> shading = withDefaults("GXShadingFilter");
    EXPECT_FALSE(shading->value("inputAngle").isValid());
    EXPECT_FALSE(shading->value("useReliefImage").isValid());
}

TEST(GXOutlineStyleFilters, OutlineFiltersWithoutAnImageGiveNothing)
{
    for (const char* name : {"GXGlowFilter", "GXInnerShadowFilter", "GXStrokeFilter"}) {
        SCOPED_TRACE(name);
        const std::shared_ptr<CIFilter> f = withDefaults(QString::fromLatin1(name));
        set(*f, "inputWidth", 20);
        const CIImage out = f->outputImage();
        EXPECT_TRUE(out.isEmpty());
        EXPECT_TRUE(out.extent().isEmpty());
    }
}

// ---- Glow -----------------------------------------------------------------------

TEST(GXOutlineStyleFilters, GlowWithoutWidthOrBlurPaintsTheShapeAndTintsOnlyWhenAsked)
{
    const CIImage shape = rectangleShape(20, 16, 5, 4, 12, 10);
    const CIColor colour(0, 0, 1, 1), tint(1, 0, 0, 0.5);
    struct Case
    {
        bool isTint;
        CIColor expected;
    };
    for (const Case& c : {Case{false, colour}, Case{true, tint}}) {
        SCOPED_TRACE(c.isTint);
        const std::shared_ptr<CIFilter> f = withDefaults("GXGlowFilter");
        set(*f, "inputImage", shape);
        set(*f, "inputWidth", 0);
        set(*f, "inputBlur", 0);
        set(*f, "inputColor", colour);
        set(*f, "inputTintColor", tint);
        f->setValue(QVariant(c.isTint), "inputIsTint");
        // Kept for the callers, never part of the glow.
        set(*f, "inputBackgroundImage", rectangleShape(20, 16, 0, 0, 20, 16));
        set(*f, "inputCompositeOperation", 3);
        const CIImage out = f->outputImage();
        EXPECT_EQ(out.extent(), shape.extent());
        const CIBitmap b = renderExtent(out);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 20; ++x) {
                const bool inside = x >= 5 && x < 12 && y >= 4 && y < 10;
                expectPixel(b.pixel(x, y), inside ? c.expected.workingPixel() : ciSplat(0), 1e-6f, "glow");
            }
    }
}

TEST(GXOutlineStyleFilters, GlowStretchesTheBlurredCoverageByTheWidthInsideTheInputExtent)
{
    const CIImage shape = rectangleShape(60, 40, 20, 10, 40, 30);
    const CIColor colour(0, 1, 0, 1);
    float previousOutside = 0.0f;
    for (double width : {0.0, 50.0, 80.0}) {
        SCOPED_TRACE(width);
        const std::shared_ptr<CIFilter> f = withDefaults("GXGlowFilter");
        set(*f, "inputImage", shape);
        set(*f, "inputWidth", width);
        set(*f, "inputBlur", 3);
        set(*f, "inputColor", colour);
        const CIImage out = f->outputImage();
        // The glow is confined to the input's extent.
        EXPECT_EQ(out.extent(), shape.extent());
        const CIBitmap glow = render(out, QRectF(-5, -5, 70, 50));
        const CIBitmap blurred = render(shape.imageByApplyingFilter("CIGaussianBlur", {{"inputRadius", 3.0}}),
                                        QRectF(-5, -5, 70, 50));
        const float keep = 1.0f - float(width) / 100.0f;
        for (int x = 0; x < 70; ++x) {
            const bool inExtent = x >= 5 && x < 65;
            const float b = blurred.pixel(x, 25)[3];
            const float m = inExtent ? std::clamp(b / keep, 0.0f, 1.0f) : 0.0f;
            expectPixel(glow.pixel(x, 25), colour.workingPixel() * m, 1e-4f, "glow row");
        }
        // A wider glow reaches further: stronger 4.5 pixels out from the edge.
        const float outside = glow.pixel(5 + 15, 25)[1];
        EXPECT_GT(outside, previousOutside);
        previousOutside = outside;
    }
}

// ---- Inner shadow ---------------------------------------------------------------

TEST(GXOutlineStyleFilters, InnerShadowFallsInsideTheEdgeFacingAwayFromTheAzimuth)
{
    // A 20 x 16 rectangle at (10, 8) in a 40 x 32 image; the shadow of a
    // shift by 5 along the azimuth covers the 5 pixels inside the opposite
    // edge.
    const CIImage shape = rectangleShape(40, 32, 10, 8, 30, 24);
    const CIColor colour(0, 0, 1, 1);
    struct Case
    {
        const char* what;
        double azimuth;
        std::function<bool(int, int)> shadowed; // for pixels inside the shape
    };
    const std::vector<Case> cases{
        {"down (light from above)", -M_PI / 2, [](int, int y) { return y >= 19; }},
        {"right", 0.0, [](int x, int) { return x < 15; }},
        {"left", M_PI, [](int x, int) { return x >= 25; }},
        {"up, given as a negative angle past a turn", -1.5 * M_PI - 2 * M_PI, [](int, int y) { return y < 13; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<CIFilter> f = withDefaults("GXInnerShadowFilter");
        set(*f, "inputImage", shape);
        set(*f, "inputWidth", 0);
        set(*f, "inputOffset", 5);
        set(*f, "inputAzimuth", c.azimuth);
        set(*f, "inputColor", colour);
        f->setValue(QVariant(), "inputBlur"); // unset: no blur
        const CIImage out = f->outputImage();
        EXPECT_EQ(out.extent(), shape.extent());
        const CIBitmap b = renderExtent(out);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool inside = x >= 10 && x < 30 && y >= 8 && y < 24;
                const float expected = inside && c.shadowed(x, y) ? 1.0f : 0.0f;
                ASSERT_NEAR(b.pixel(x, y)[2], expected, 1e-3f) << x << "," << y;
                ASSERT_NEAR(b.pixel(x, y)[3], expected, 1e-3f) << x << "," << y;
            }
    }
}

TEST(GXOutlineStyleFilters, InnerShadowBlurAndWidthSoftenAndSpreadTheShadow)
{
    const CIImage shape = rectangleShape(60, 60, 10, 10, 50, 50);
    auto shadowAt = [&shape](const QVariant& blur, double width, int y) {
        const std::shared_ptr<CIFilter> f = withDefaults("GXInnerShadowFilter");
        set(*f, "inputImage", shape);
        set(*f, "inputWidth", width);
        set(*f, "inputOffset", 0);
        set(*f, "inputColor", CIColor(1, 1, 1, 1));
        f->setValue(blur, "inputBlur");
        return render(f->outputImage(), QRectF(0, 0, 60, 60)).pixel(30, y)[3];
    };
    // Without offset and blur nothing falls inside; a blur of 0 runs and
    // changes nothing.
    EXPECT_NEAR(shadowAt(QVariant(), 0, 48), 0.0f, 1e-6f);
    EXPECT_NEAR(shadowAt(QVariant(0.0f), 0, 48), 0.0f, 1e-6f);
    // A blur lets the outside reach in, fading with the distance from the edge.
    const float near = shadowAt(QVariant(3.0f), 0, 48), far = shadowAt(QVariant(3.0f), 0, 44);
    EXPECT_GT(near, 0.2f);
    EXPECT_LT(far, near);
    // Width stretches the same blurred shadow: b / (1 - w).
    EXPECT_NEAR(shadowAt(QVariant(3.0f), 50, 44), std::min(1.0f, far / 0.5f), 1e-4f);
    EXPECT_NEAR(shadowAt(QVariant(3.0f), 75, 44), std::min(1.0f, far / 0.25f), 1e-4f);
}

TEST(GXOutlineStyleFilters, InnerShadowReadsAcrossRenderTilesWhereItsShiftTakesIt)
{
    // The shifted read crosses the engine's tile rows (256 pixels high)
    // under the top edge: rows 492 to 511 read rows 512 to 531, inside the
    // shape, so they stay unshadowed; the 20 rows under the edge at 540 are
    // shadowed.
    const CIImage shape = rectangleShape(600, 600, 20, 20, 580, 540);
    const std::shared_ptr<CIFilter> f = withDefaults("GXInnerShadowFilter");
    set(*f, "inputImage", shape);
    set(*f, "inputWidth", 0);
    set(*f, "inputOffset", 20);
    set(*f, "inputAzimuth", -M_PI / 2);
    set(*f, "inputColor", CIColor(1, 1, 1, 1));
    const CIBitmap b = renderExtent(f->outputImage());
    for (int x = 20; x < 580; x += 7) {
        for (int y = 480; y < 520; ++y)
            ASSERT_NEAR(b.pixel(x, y)[3], 0.0f, 1e-3f) << x << "," << y;
        for (int y = 521; y < 540; ++y)
            ASSERT_NEAR(b.pixel(x, y)[3], 1.0f, 1e-3f) << x << "," << y;
    }
}

TEST(GXOutlineStyleFilters, InvertShiftIgnoresNumbersThatAreNotFinite)
{
    EXPECT_EQ(GXOutlineKernels::invertShift(std::nanf(""), 1.0f), QPointF());
    EXPECT_EQ(GXOutlineKernels::invertShift(5.0f, INFINITY), QPointF());
    const QPointF s = GXOutlineKernels::invertShift(4.0f, float(M_PI / 2));
    EXPECT_NEAR(s.x(), 0.0, 1e-6);
    EXPECT_NEAR(s.y(), 4.0, 1e-6);
    EXPECT_EQ(GXOutlineKernels::invertRegion(QRectF(10, 10, 5, 5), 4.0f, 0.0f), QRectF(6, 10, 5, 5));
}

// ---- Stroke ---------------------------------------------------------------------

TEST(GXOutlineStyleFilters, StrokeBandFactorAndBlurRadiusFollowTheWidth)
{
    struct Case
    {
        double width, d, radius;
    };
    for (const Case& c : {Case{0, 1.37489, 2.06234}, Case{10, 3.13072, 4.69609}, Case{100, 10.66828, 16.00242}}) {
        SCOPED_TRACE(c.width);
        const float d = GXStrokeFilter::bandFactor(c.width);
        EXPECT_NEAR(d, c.d, 1e-4);
        EXPECT_EQ(d, float(std::pow(0.5 * c.width + 1.7, 0.6)));
        EXPECT_NEAR(GXStrokeFilter::blurRadius(d), c.radius, 1e-4);
    }
}

TEST(GXOutlineStyleFilters, StrokeBandReachesThreeBandFactorsBeyondTheOutline)
{
    // A tall shape filling the left 60 columns: along the middle row the
    // edge is straight, and the band's outer edge (coverage 1/2) lies 3 d
    // beyond it.
    const CIImage shape = rectangleShape(160, 200, 0, 0, 60, 200);
    const CIColor colour(1, 0, 0, 1);
    for (double width : {0.0, 10.0, 40.0}) {
        SCOPED_TRACE(width);
        const std::shared_ptr<CIFilter> f = withDefaults("GXStrokeFilter");
        set(*f, "inputImage", shape);
        set(*f, "inputWidth", width);
        set(*f, "inputColor", colour);
        const CIImage out = f->outputImage();
        EXPECT_EQ(out.extent(), shape.extent());
        const CIBitmap b = renderExtent(out);
        // The stroke covers the shape, in the colour.
        for (int x = 0; x < 60; x += 5)
            expectPixel(b.pixel(x, 100), colour.workingPixel(), 1e-5f, "inside");
        // Where the row falls through 1/2 beyond the edge.
        double crossing = -1;
        for (int x = 60; x + 1 < 160; ++x) {
            const double v0 = b.pixel(x, 100)[3], v1 = b.pixel(x + 1, 100)[3];
            if (v0 >= 0.5 && v1 < 0.5) {
                crossing = x + 0.5 + (v0 - 0.5) / (v0 - v1);
                break;
            }
        }
        const double reach = 3.0 * GXStrokeFilter::bandFactor(width);
        EXPECT_NEAR(crossing - 60.0, reach, 0.5);
        // Full colour up to a pixel and a half before it, nothing from a
        // pixel and a half after it.
        expectPixel(b.pixel(60 + int(reach) - 2, 100), colour.workingPixel(), 1e-5f, "band");
        expectPixel(b.pixel(60 + int(reach) + 2, 100), ciSplat(0), 1e-5f, "beyond");
        EXPECT_NEAR(b.pixel(60, 100)[0], b.pixel(60, 100)[3], 1e-6f); // premultiplied red
    }
}

TEST(GXOutlineStyleFilters, StrokeIsCutToTheInputExtentAndSurvivesWidthsThatAreNotNumbers)
{
    const CIImage shape = rectangleShape(30, 30, 10, 10, 20, 20);
    const std::shared_ptr<CIFilter> f = withDefaults("GXStrokeFilter");
    set(*f, "inputImage", shape);
    set(*f, "inputWidth", 100);
    const CIBitmap b = render(f->outputImage(), QRectF(-10, -10, 50, 50));
    // The band would reach 32 pixels but stops at the extent.
    EXPECT_GT(b.pixel(10, 25)[3], 0.99f);
    EXPECT_EQ(b.pixel(9, 25)[3], 0.0f);
    EXPECT_EQ(b.pixel(40, 25)[3], 0.0f);

    // A width below -3.4 gives no real d: the shape alone, no garbage.
    set(*f, "inputWidth", -10);
    const CIBitmap s = render(f->outputImage(), QRectF(0, 0, 30, 30));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool inside = x >= 10 && x < 20 && y >= 10 && y < 20;
            ASSERT_NEAR(s.pixel(x, y)[3], inside ? 1.0f : 0.0f, 1e-5f) << x << "," << y;
        }
}

// ---- Shading --------------------------------------------------------------------

// A square "ball" picture whose colour tells where it was read: red and
// green are x / size and y / size at every point (linear between pixel
// centres), blue 1.
CIImage positionBall(int size = 64)
{
    const float s = float(size);
    return imageOf(size, size, [s](int x, int y) { return CIFloat4{(x + 0.5f) / s, (y + 0.5f) / s, 1.0f, 1.0f}; });
}

// A height field h = 0.2 + kx x + ky y over 60 x 60 (opaque grey), at `origin`.
CIImage rampField(float kx, float ky, QPoint origin = {})
{
    return imageOf(
        60, 60,
        [=](int x, int y) {
            const float h = 0.2f + kx * x + ky * y;
            return CIFloat4{h, h, h, 1.0f};
        },
        origin);
}

// The ball's position for the unit normal of the gradient (gx, gy) at
// `scale`, turned by `angle`, as the position ball's colour gives it:
// (c + rx R, c + ry R) / size, c = size / 2, R = c - 1.
std::pair<float, float> expectedBallPoint(double gx, double gy, double scale, double angle, int size = 64)
{
    const double nx = -scale * gx, ny = -scale * gy;
    const double len = std::sqrt(nx * nx + ny * ny + 1.0);
    const double ux = nx / len, uy = ny / len;
    const double rx = ux * std::cos(angle) - uy * std::sin(angle), ry = ux * std::sin(angle) + uy * std::cos(angle);
    const double c = size / 2.0, radius = c - 1.0;
    return {float((c + rx * radius) / size), float((c + ry * radius) / size)};
}

std::shared_ptr<CIFilter> shadingFilter(const CIImage& field, const CIImage& ball, double scale, double angle)
{
    const std::shared_ptr<CIFilter> f = withDefaults("GXShadingFilter");
    set(*f, "inputImage", field);
    set(*f, "inputShadingImage", ball);
    set(*f, "inputReliefImage", field);
    set(*f, "useReliefImage", 0.0);
    set(*f, "inputScale", scale);
    set(*f, "inputAngle", angle);
    return f;
}

TEST(GXOutlineStyleFilters, ShadingBlurIsAScaleTwentiethCappedAtFive)
{
    for (const auto& [scale, sigma] : std::vector<std::pair<double, double>>{{0, 0}, {5, 0.25}, {40, 2}, {100, 5}, {300, 5}})
        EXPECT_DOUBLE_EQ(GXShadingFilter::blurSigma(scale), sigma) << scale;
}

TEST(GXOutlineStyleFilters, ShadingLooksEachNormalUpOnTheBallTurnedByTheAngle)
{
    struct Case
    {
        const char* what;
        float kx, ky;
        double scale, angle;
        int ballSize = 64;
    };
    const std::vector<Case> cases{
        {"flat field: the ball's centre", 0.0f, 0.0f, 20, 0.0},
        {"no scale flattens any slope", 0.004f, 0.0f, 0, 0.0},
        {"rising to the right faces left", 0.004f, 0.0f, 20, 0.0},
        {"rising upwards faces down", 0.0f, 0.005f, 40, 0.0},
        {"turned a quarter", 0.004f, 0.0f, 20, M_PI / 2},
        {"turned a half, diagonal slope", 0.003f, 0.002f, 60, M_PI},
        {"a smaller ball, steep slope", 0.004f, -0.003f, 120, 0.0, 24},
        {"a larger ball, turned back", 0.002f, 0.004f, 50, -M_PI / 3, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CIImage field = rampField(c.kx, c.ky);
        const CIImage out = shadingFilter(field, positionBall(c.ballSize), c.scale, c.angle)->outputImage();
        EXPECT_EQ(out.extent(), field.extent());
        const CIBitmap b = renderExtent(out);
        const auto [ex, ey] = expectedBallPoint(c.kx, c.ky, c.scale, c.angle, c.ballSize);
        // Away from the field's border, by more than the softening blur.
        for (int y = 20; y < 40; y += 4)
            for (int x = 20; x < 40; x += 4) {
                ASSERT_NEAR(b.pixel(x, y)[0], ex, 2e-4f) << x << "," << y;
                ASSERT_NEAR(b.pixel(x, y)[1], ey, 2e-4f) << x << "," << y;
                ASSERT_NEAR(b.pixel(x, y)[3], 1.0f, 1e-5f);
            }
    }
}

TEST(GXOutlineStyleFilters, ShadingReliefDisturbsTheNormalsOnlyWhenSwitchedOn)
{
    const CIImage field = rampField(0, 0);
    const CIImage relief = imageOf(60, 60, [](int x, int) {
        const float v = 0.005f * x;
        return CIFloat4{v, v, v, 1.0f};
    });
    for (double use : {0.0, 1.0}) {
        SCOPED_TRACE(use);
        const std::shared_ptr<CIFilter> f = shadingFilter(field, positionBall(), 20, 0);
        set(*f, "inputReliefImage", relief);
        set(*f, "useReliefImage", use);
        const CIImage out = f->outputImage();
        EXPECT_EQ(out.extent(), field.extent());
        const auto [ex, ey] = expectedBallPoint(use * 0.005, 0, 20, 0);
        const CIFloat4 p = render(out, QRectF(30, 30, 1, 1)).pixel(0, 0);
        EXPECT_NEAR(p[0], ex, 2e-4f);
        EXPECT_NEAR(p[1], ey, 2e-4f);
    }
}

TEST(GXOutlineStyleFilters, ShadingStaysInsideTheShapeAndReadsTheWholeBallFromAnyTile)
{
    // A disc of height inside a 60 x 60 field placed far from the ball:
    // outside the disc the height is 0, the shading transparent even with
    // the strongest softening; inside, the lit ball's colour.
    const QPoint origin(300, 300);
    const CIImage field = imageOf(
        60, 60,
        [](int x, int y) {
            const float r = std::hypot(x + 0.5f - 30.0f, y + 0.5f - 30.0f);
            const float h = r < 20.0f ? 0.5f + 0.4f * std::sqrt(1.0f - (r / 20.0f) * (r / 20.0f)) : 0.0f;
            return CIFloat4{h, h, h, 1.0f};
        },
        origin);
    const CIImage out = shadingFilter(field, positionBall(), 100, 0)->outputImage();
    EXPECT_EQ(out.extent(), field.extent());
    const CIBitmap b = render(out, QRectF(300, 300, 60, 60));
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            const float r = std::hypot(x + 0.5f - 30.0f, y + 0.5f - 30.0f);
            if (r >= 20.5f) {
                ASSERT_EQ(b.pixel(x, y)[3], 0.0f) << x << "," << y;
            } else if (r < 19.5f) {
                ASSERT_NEAR(b.pixel(x, y)[3], 1.0f, 1e-5f) << x << "," << y;
            }
        }
    // The top of the dome faces the viewer: the ball's centre. A small
    // rectangle far from the ball still reads the ball where it needs.
    const CIFloat4 top = render(out, QRectF(329, 329, 2, 2)).pixel(0, 0);
    EXPECT_NEAR(top[0], 0.5f, 0.05f);
    EXPECT_NEAR(top[1], 0.5f, 0.05f);
    // The left flank faces left: the ball's left half.
    const CIFloat4 flank = render(out, QRectF(314, 330, 1, 1)).pixel(0, 0);
    EXPECT_LT(flank[0], 0.4f);
    EXPECT_NEAR(flank[1], 0.5f, 0.05f);
}

TEST(GXOutlineStyleFilters, ShadingWithoutImagesGivesNothing)
{
    const std::shared_ptr<CIFilter> f = withDefaults("GXShadingFilter");
    EXPECT_TRUE(f->outputImage().isEmpty());
    // No relief image: no normals, nothing drawn over the height field.
    set(*f, "inputImage", rampField(0, 0));
    expectPixel(render(f->outputImage(), QRectF(30, 30, 1, 1)).pixel(0, 0), ciSplat(0), 0, "no relief");
    // No ball: the shape's extent, in no colour.
    set(*f, "inputReliefImage", rampField(0, 0));
    const CIImage out = f->outputImage();
    EXPECT_EQ(out.extent(), QRectF(0, 0, 60, 60));
    expectPixel(render(out, QRectF(30, 30, 1, 1)).pixel(0, 0), ciSplat(0), 0, "no ball");
}

} // namespace
