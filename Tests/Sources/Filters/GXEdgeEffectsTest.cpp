// The Side Displacement, Outer Defects, Erosion and Brush post effects:
// registration by name, their pictures, and each effect's recipe rendered on
// small images and checked against its formulas (radii, ramps, placement,
// expansion, lighting).
#include "Sources/Filters/GXBrushFilter.h"
#include "Sources/Filters/GXErosionFilter.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Filters/GXOuterDefectsFilter.h"
#include "Sources/Filters/GXSideDistortionFilter.h"

#include "Sources/Environment/GXWorkspace.h"
#include "Tests/Sources/Filters/FilterTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

using namespace filtertest;

// ---- Registration ---------------------------------------------------------------

struct RegistrationCase
{
    QString name;
    QString displayName;
    QStringList inputKeys; // as inputKeys() reports them, sorted keys last
    QString checkedInput;  // one input's attributes checked in full
    double minimum, maximum, defaultValue;
    QString switchKey;     // one switch and its default
    double switchDefault;
};

TEST(GXEdgeEffects, FiltersAreCreatedByNameWithTheirAttributesAndKeyOrder)
{
    const QStringList pipeline{"inputHeight", "inputEffectsScaleFactor", "inputDrawScale"};
    const std::vector<RegistrationCase> cases{
        {"GXSideDistortionFilter", "Side Displacement",
         QStringList{"inputImage", "inputTexture", "inputPlacement", "inputX_Pan", "inputY_Pan", "inputRotation",
                     "inputInvert"}
             + pipeline
             + QStringList{"inputScale", "inputAngle", "inputAmount", "inputRadius", "inputSpread", "inputDetails"},
         "inputRadius", 0, 0.6, 0.03, "inputInvert", 0},
        {"GXOuterDefectsFilter", "Outer Distress",
         QStringList{"inputImage", "inputTexture", "inputPlacement", "inputX_Pan", "inputY_Pan", "inputRotation",
                     "inputInvert"}
             + pipeline
             + QStringList{"inputScale", "inputDensity", "inputRadius", "inputSpread", "inputDetails",
                           "inputContrast"},
         "inputContrast", 0.001, 0.9, 0.89, "inputInvert", 1},
        {"GXErosionFilter", "Erosion",
         QStringList{"inputImage", "inputTexture", "inputX_Pan", "inputY_Pan", "inputRotation", "inputScale",
                     "inputPlacement", "inputAmount", "inputSpread", "inputSimplicity", "inputInner", "inputInvert"}
             + pipeline,
         "inputAmount", -1, 1, 0, "inputInner", 1},
        {"GXBrushFilter", "Brush",
         QStringList{"inputImage", "inputTexture", "inputRotation", "inputDensity", "inputBrightness",
                     "inputContrast", "inputInvert"}
             + pipeline,
         "inputDensity", 0.1, 0.5, 0.1, "inputInvert", 0},
    };
    for (const RegistrationCase& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const std::shared_ptr<CIFilter> f = withDefaults(c.name);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->name(), c.name);
        EXPECT_EQ(f->inputKeys(), c.inputKeys);
        EXPECT_EQ(CIFilter::localizedNameForFilterName(c.name), c.displayName);
        const QVariantMap attributes = CIFilter::attributesForFilterName(c.name);
        EXPECT_EQ(attributes.value(kCIAttributeFilterCategories).toStringList(), QStringList{kCICategoryDistortionEffect});
        EXPECT_TRUE(CIFilter::filterNamesInCategory(kCICategoryDistortionEffect).contains(c.name));
        const QVariantMap input = attributes.value(c.checkedInput).toMap();
        expectScalarInput(input, c.minimum, c.maximum, c.defaultValue);
        EXPECT_FALSE(input.contains(kCIAttributeDisplayName));
        EXPECT_DOUBLE_EQ(f->value(c.checkedInput).toDouble(), c.defaultValue);
        const QVariantMap toggle = attributes.value(c.switchKey).toMap();
        EXPECT_EQ(toggle.value(kCIAttributeType).toString(), kCIAttributeTypeBoolean);
        EXPECT_FALSE(toggle.contains(kCIAttributeMin));
        EXPECT_DOUBLE_EQ(f->value(c.switchKey).toDouble(), c.switchDefault);
        if (attributes.contains("inputPlacement")) {
            const QVariantMap placement = attributes.value("inputPlacement").toMap();
            EXPECT_EQ(placement.value(kCIAttributeDefault).typeId(), QMetaType::Int);
            EXPECT_EQ(placement.value(kCIAttributeDefault).toInt(), 4);
        }
        // The pipeline inputs are not registered: defaults leave them unset.
        EXPECT_FALSE(f->value("inputHeight").isValid());
    }
}

TEST(GXEdgeEffects, ThePicturesOfTheEffectsAreInTheBundle)
{
    const Result<CIImage> texture = GXFilter::loadTexture(QStringLiteral("Masks/Mask27.jpg"));
    ASSERT_TRUE(texture) << texture.error().toStdString();
    EXPECT_GE(texture->extent().width(), 64.0);

    GXFilterCatalog::registerAll();
    GXSideDistortionFilter f;
    const CIImage ball = f.gradientImage();
    EXPECT_GE(ball.extent().width(), 512.0);
    EXPECT_GE(ball.extent().height(), 512.0);
    // Kept by the instance.
    EXPECT_TRUE(f.gradientImage().isSameImage(ball));
    // A face-on normal (the centre of the ball) is white: flat parts of the
    // relief leave the texture as it is.
    EXPECT_NEAR(red(render(ball, QRectF(255, 255, 2, 2)), 0, 0), 1.0f, 1e-3);
}

TEST(GXEdgeEffects, EffectsPassTheImageThroughWithoutATexture)
{
    const CIImage input = square(16, 4);
    for (const char* name : {"GXSideDistortionFilter", "GXOuterDefectsFilter", "GXErosionFilter", "GXBrushFilter"}) {
        const std::shared_ptr<CIFilter> f = withDefaults(QString::fromLatin1(name));
        set(*f, kCIInputImageKey, input);
        setPipelineScales(*f, 100);
        EXPECT_TRUE(f->outputImage().isSameImage(input)) << name;
        set(*f, GXFilter::inputTextureKey, CIImage());
        EXPECT_TRUE(f->outputImage().isSameImage(input)) << name;
    }
}

TEST(GXEdgeEffects, SideDisplacementPassesTheImageThroughWithoutItsShadingPicture)
{
    QTemporaryDir emptyBundle;
    ASSERT_TRUE(emptyBundle.isValid());
    GXWorkspace::Locations locations;
    locations.bundleResources = emptyBundle.path();
    GXWorkspace::setLocations(locations);
    const CIImage input = square(16, 4);
    const std::shared_ptr<CIFilter> f = withDefaults("GXSideDistortionFilter");
    set(*f, kCIInputImageKey, input);
    set(*f, GXFilter::inputTextureKey, uniform(4, 4, grey(0.5f)));
    setPipelineScales(*f, 100);
    const CIImage out = f->outputImage();
    GXWorkspace::setLocations({});
    EXPECT_TRUE(out.isSameImage(input));
    // Looked for again on the next render.
    EXPECT_FALSE(f->outputImage().isSameImage(input));
}

// ---- Side displacement ------------------------------------------------------------

TEST(GXEdgeEffects, SideDisplacementRadiiFollowTheLineHeight)
{
    struct Case
    {
        double height, radius, spread;
        double rim, relief, softening;
    };
    const std::vector<Case> cases{
        {100, 0.03, 0.06, 0.75, 49.729, 6.0},  // defaults
        {100, 0, 0.06, 0.0, 49.729, 6.0},      // no rim blur
        {2, 0.03, 0.1, 0.015, 0.0198916, 0.2}, // softening of exactly 0.2 at the limit
        {1, 0.03, 0.01, 0.0075, 0.0049729, 0.2},
        {512, 0.6, 0.3, 76.8, 1303.5734, 153.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " " << c.radius << " " << c.spread);
        EXPECT_NEAR(GXSideDistortionFilter::rimBlurRadius(c.height, c.radius), c.rim, 1e-9);
        EXPECT_NEAR(GXSideDistortionFilter::reliefScale(c.height), c.relief, 1e-4 * c.relief);
        EXPECT_NEAR(GXSideDistortionFilter::softeningRadius(c.height, c.spread), c.softening, 1e-9);
    }
}

// A ramp of coverage rising to the right: its relief faces the light (the
// ball's white side), so the displacement picture is the tiled texture
// itself, and a point's shift in x reads back from the ramp. With h = 16
// (pan offset 4) and amount 6.25 the displacement scale is 6.25^2 x 16^2 /
// 1000 = 10.
constexpr int kRampWidth = 64;
constexpr double kRampHeight = 16.0;
constexpr double kRampScale = 10.0;

CIImage ramp()
{
    return imageOf(kRampWidth, 40, [](int x, int) { return grey((float(x) + 0.5f) / kRampWidth); });
}

std::shared_ptr<CIFilter> sideDisplacement(const CIImage& texture)
{
    const std::shared_ptr<CIFilter> f = withDefaults("GXSideDistortionFilter");
    set(*f, kCIInputImageKey, ramp());
    set(*f, GXFilter::inputTextureKey, texture);
    set(*f, GXFilter::inputScaleKey, 1.0);
    set(*f, GXSideDistortionFilter::inputAmountKey, 6.25);
    setPipelineScales(*f, kRampHeight);
    return f;
}

// The displacement picture's value at a pixel, from the shift it caused.
double mapValue(const CIBitmap& b, int x, int y)
{
    const double source = red(b, x, y) * kRampWidth - 0.5;
    return (source - x) / kRampScale + 0.5;
}

// The tiled texture's tone at texture column position u: eight columns of
// tones 1/16, 3/16, ..., 15/16 sampled bilinearly, so u / 8 between the
// first and last column centres; NaN across the seam where the tile wraps.
double stripeTone(double u)
{
    const double w = std::fmod(std::fmod(u, 8.0) + 8.0, 8.0);
    return w < 0.5 || w > 7.5 ? std::nan("") : w / 8.0;
}

struct SideTileCase
{
    const char* what;
    double scale, drawScale, panX, rotation;
    bool invert;
    std::function<double(double x, double y)> column; // texture x under a pixel centre
};

TEST(GXEdgeEffects, SideDisplacementTilesItsTextureAQuarterLineOffTheOrigin)
{
    const CIImage texture = imageOf(8, 8, [](int x, int) { return grey((float(x) + 0.5f) / 8.0f); });
    const std::vector<SideTileCase> cases{
        {"scale 1", 1, 1, 0, 0, false, [](double x, double) { return x - 4; }},
        {"pan 2", 1, 1, 2, 0, false, [](double x, double) { return x - 6; }},
        {"inverted", 1, 1, 0, 0, true, [](double x, double) { return x - 4; }},
        // The texture doubled by the draw scale; the offset is not.
        {"draw scale 2", 1, 2, 0, 0, false, [](double x, double) { return (x - 4) / 2; }},
        {"scale 2", 2, 1, 0, 0, false, [](double x, double) { return (x - 4) / 2; }},
        // A quarter turn clockwise about the centre (32, 20), the offset
        // (4, 4) turned with it to (4, -4): texture x lands on y = 48 - x.
        {"rotation 90", 1, 1, 0, 90, false, [](double, double y) { return 48 - y; }},
    };
    for (const SideTileCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<CIFilter> f = sideDisplacement(texture);
        set(*f, GXFilter::inputScaleKey, c.scale);
        set(*f, GXFilter::inputXPanKey, c.panX);
        set(*f, GXFilter::inputRotationKey, c.rotation);
        set(*f, GXFilter::inputInvertKey, c.invert ? 1 : 0);
        setPipelineScales(*f, kRampHeight, c.drawScale);
        const CIBitmap b = render(f->outputImage(), ramp().extent());
        int checked = 0;
        // Inside the softened border of the relief.
        for (int y = 10; y < 30; ++y)
            for (int x = 10; x < 54; ++x) {
                double tone = stripeTone(c.column(x + 0.5, y + 0.5));
                if (std::isnan(tone))
                    continue;
                if (c.invert)
                    tone = 1.0 - tone;
                ++checked;
                ASSERT_NEAR(mapValue(b, x, y), tone, 2e-3) << x << "," << y;
            }
        EXPECT_GT(checked, 600);
    }
}

TEST(GXEdgeEffects, SideDisplacementIgnoresPlacementAndTurnsItsLightByTheAngle)
{
    const CIImage texture = uniform(4, 4, grey(0.75f));
    const auto pixels = [&](double placement, double angle) {
        const std::shared_ptr<CIFilter> f = sideDisplacement(texture);
        set(*f, GXFilter::inputPlacementKey, placement);
        set(*f, GXSideDistortionFilter::inputAngleKey, angle);
        return render(f->outputImage(), ramp().extent());
    };
    const CIBitmap tiled = pixels(4, 0);
    for (double placement : {1.0, 3.0, 99.0})
        EXPECT_TRUE(samePixels(pixels(placement, 0), tiled)) << placement;
    // The rising ramp's relief faces left, where the ball is lit: the map is
    // the texture. The light comes from the upper left; turning the ball
    // clockwise by 90 brings its darker lower side to the left, as does a
    // half turn, while 270 brings its lit upper side there.
    EXPECT_NEAR(mapValue(tiled, 32, 20), 0.75, 1e-3);
    EXPECT_LT(mapValue(pixels(4, 90), 32, 20), 0.75 - 5e-3);
    EXPECT_LT(mapValue(pixels(4, 180), 32, 20), 0.75 - 5e-3);
    EXPECT_NEAR(mapValue(pixels(4, 270), 32, 20), 0.75, 1e-3);
}

TEST(GXEdgeEffects, SideDisplacementLeavesABlackBorderAndAmountZeroMovesNothing)
{
    const CIImage input = square(24, 6);
    const std::shared_ptr<CIFilter> f = withDefaults("GXSideDistortionFilter");
    set(*f, kCIInputImageKey, input);
    set(*f, GXFilter::inputTextureKey, uniform(8, 8, grey(0.3f)));
    set(*f, GXSideDistortionFilter::inputAmountKey, 0);
    setPipelineScales(*f, 100);
    const CIImage out = f->outputImage();
    EXPECT_EQ(out.extent(), input.extent());
    const CIBitmap b = render(out, input.extent());
    const CIBitmap in = render(input, input.extent());
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const bool border = x == 0 || y == 0 || x == 23 || y == 23;
            ASSERT_NEAR(red(b, x, y), border ? 0.0f : red(in, x, y), 1e-5) << x << "," << y;
            ASSERT_FLOAT_EQ(b.pixel(x, y)[3], 1.0f);
        }
    // Without an input image there is nothing to displace.
    set(*f, kCIInputImageKey, CIImage());
    EXPECT_TRUE(f->outputImage().isEmpty());
}

// ---- Outer defects ------------------------------------------------------------

// A 32-pixel square 24 pixels inside an 80 x 80 image, with h = 100.
constexpr int kDefectsSize = 80;
constexpr int kDefectsInset = 24;

std::shared_ptr<CIFilter> outerDefects(const CIImage& texture, double radius, double spread, double density,
                                       bool invert, int placement = 4)
{
    const std::shared_ptr<CIFilter> f = withDefaults("GXOuterDefectsFilter");
    set(*f, kCIInputImageKey, square(kDefectsSize, kDefectsInset));
    set(*f, GXFilter::inputTextureKey, texture);
    set(*f, GXFilter::inputPlacementKey, placement);
    set(*f, GXOuterDefectsFilter::inputRadiusKey, radius);
    set(*f, GXOuterDefectsFilter::inputSpreadKey, spread);
    set(*f, GXOuterDefectsFilter::inputDensityKey, density);
    set(*f, GXFilter::inputInvertKey, invert ? 1 : 0);
    setPipelineScales(*f, 100);
    return f;
}

CIBitmap renderDefects(const std::shared_ptr<CIFilter>& f)
{
    const QRectF extent(0, 0, kDefectsSize, kDefectsSize);
    const CIImage out = f->outputImage();
    EXPECT_EQ(out.extent(), extent);
    return render(out, extent);
}

struct GrowthCase
{
    double radius, density;
    int lit, dark; // columns left of the square lit and dark in the middle row
};

TEST(GXEdgeEffects, OuterDefectsGrowTheShapeByTheBlurAndThresholdAtOneTenth)
{
    // A white texture, not inverted, no halo (spread 0): the specks are the
    // grown shape itself. Radius 50 blurs by 5 pixels, and the threshold at
    // 0.1 keeps what lies within 1.28 of that (6.4 pixels) outside.
    const std::vector<GrowthCase> cases{
        {50, 0.45, kDefectsInset - 6, kDefectsInset - 8},
        {100, 0.45, kDefectsInset - 11, kDefectsInset - 14}, // blur of 10, grown by about 12
        {0, 0.45, kDefectsInset, kDefectsInset - 1},         // no growth
    };
    const CIImage white = uniform(4, 4, grey(1.0f));
    for (const GrowthCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius);
        const CIBitmap b = renderDefects(outerDefects(white, c.radius, 0, c.density, false));
        EXPECT_NEAR(red(b, c.lit, 40), 1.0f, 1e-3);
        EXPECT_NEAR(red(b, c.dark, 40), 0.0f, 1e-3);
        EXPECT_NEAR(red(b, 40, 40), 1.0f, 1e-6); // the shape itself stays
        EXPECT_NEAR(red(b, 2, 2), 0.0f, 1e-6);
    }
}

TEST(GXEdgeEffects, OuterDefectsHaloReachesFartherWithAHigherDensity)
{
    // Spread 60 blurs the shape by 6 pixels; the threshold sits at
    // 1 - density: 0.55 keeps nothing outside the edge (the halo is below
    // 0.5 there), 0.1 keeps what lies within 1.28 x 6 = 7.7 pixels.
    const CIImage white = uniform(4, 4, grey(1.0f));
    const CIBitmap sparse = renderDefects(outerDefects(white, 0, 60, 0.45, false));
    const CIBitmap dense = renderDefects(outerDefects(white, 0, 60, 0.9, false));
    EXPECT_NEAR(red(sparse, kDefectsInset - 1, 40), 0.0f, 1e-3);
    EXPECT_NEAR(red(dense, kDefectsInset - 1, 40), 1.0f, 1e-3);
    EXPECT_NEAR(red(dense, kDefectsInset - 6, 40), 1.0f, 1e-3);
    EXPECT_NEAR(red(dense, kDefectsInset - 11, 40), 0.0f, 1e-3);
}

TEST(GXEdgeEffects, OuterDefectsSpeckOnlyWhereThePlacedTextureIsLight)
{
    // Left half black, right half white, stretched over the image; inverted
    // (the default) the left half carries the specks.
    const CIImage texture = imageOf(8, 2, [](int x, int) { return grey(x < 4 ? 0.0f : 1.0f); });
    for (bool invert : {false, true}) {
        SCOPED_TRACE(invert ? "inverted" : "as it is");
        const CIBitmap b = renderDefects(outerDefects(texture, 50, 0, 0.45, invert, 3));
        const float left = red(b, kDefectsInset - 3, 40);
        const float right = red(b, kDefectsSize - kDefectsInset + 2, 40);
        EXPECT_NEAR(left, invert ? 1.0f : 0.0f, 1e-3);
        EXPECT_NEAR(right, invert ? 0.0f : 1.0f, 1e-3);
    }
}

TEST(GXEdgeEffects, OuterDefectsSoftenTheTextureBeforePlacementOnly)
{
    // Details 100 leaves the texture sharp; 90 blurs it by 10 pixels of
    // the texture.
    const CIImage texture = imageOf(16, 16, [](int x, int) { return grey(x < 8 ? 0.0f : 1.0f); });
    const auto pixels = [&](double details) {
        const std::shared_ptr<CIFilter> f = outerDefects(texture, 50, 0, 0.45, false);
        set(*f, GXOuterDefectsFilter::inputDetailsKey, details);
        return renderDefects(f);
    };
    EXPECT_FALSE(samePixels(pixels(100), pixels(90)));
    // The blur wraps around the texture's repetition: a uniform texture
    // stays uniform, so softening it changes nothing.
    const auto uniformPixels = [&](double details) {
        const std::shared_ptr<CIFilter> f = outerDefects(uniform(16, 16, grey(1.0f)), 50, 0, 0.45, false);
        set(*f, GXOuterDefectsFilter::inputDetailsKey, details);
        return renderDefects(f);
    };
    EXPECT_TRUE(samePixels(uniformPixels(100), uniformPixels(60), 1e-4f));
}

// ---- Erosion --------------------------------------------------------------------

// A 64-pixel square 16 pixels inside a 96 x 96 image; with h = 100 and
// spread 48 the edge blur is 4.8 pixels.
constexpr int kErosionSize = 96;
constexpr int kErosionInset = 16;

std::shared_ptr<CIFilter> erosion(const CIImage& input, const CIImage& texture, double height, double amount,
                                  bool inner, bool invert, int placement = 4)
{
    const std::shared_ptr<CIFilter> f = withDefaults("GXErosionFilter");
    set(*f, kCIInputImageKey, input);
    set(*f, GXFilter::inputTextureKey, texture);
    set(*f, GXFilter::inputPlacementKey, placement);
    set(*f, GXFilter::inputScaleKey, 1.0);
    set(*f, GXErosionFilter::inputAmountKey, amount);
    set(*f, GXErosionFilter::inputSimplicityKey, 0);
    set(*f, GXErosionFilter::inputInnerKey, inner ? 1 : 0);
    set(*f, GXFilter::inputInvertKey, invert ? 1 : 0);
    setPipelineScales(*f, height);
    return f;
}

struct ErosionCase
{
    const char* what;
    float texture;
    double amount;
    bool inner, invert;
    float centre, band; // the result deep inside and 1.5 pixels inside the edge
};

TEST(GXEdgeEffects, ErosionEatsTheBandOrTheInteriorByTheBrightenedEdgeBlur)
{
    // With a uniform texture t the product is 1 - (1 - K)(1 - t) inside the
    // shape, K the edge blur B (0.62 at the band, 1 deep inside) brightened
    // by the amount (darkened when not inner) and inverted when inner; the
    // cut keeps what is above one half.
    const std::vector<ErosionCase> cases{
        {"outer, black texture: the blur survives", 0.0f, 0, false, false, 1, 1},
        {"outer, darkened: the band goes", 0.0f, 0.3, false, false, 1, 0},
        {"inner: the interior goes, the band stays", 0.3f, 0, true, false, 0, 1},
        {"inner, inverted texture", 0.7f, 0, true, true, 0, 1},
        {"inner, brightened: the band goes too", 0.3f, 0.3, true, false, 0, 0},
        {"white texture: nothing is eaten", 1.0f, 0.3, true, false, 1, 1},
    };
    const CIImage input = square(kErosionSize, kErosionInset);
    for (const ErosionCase& c : cases) {
        SCOPED_TRACE(c.what);
        const CIImage texture = uniform(8, 8, grey(c.texture));
        const CIImage out = erosion(input, texture, 100, c.amount, c.inner, c.invert)->outputImage();
        const CIBitmap b = render(out, input.extent());
        EXPECT_NEAR(red(b, 48, 48), c.centre, 1e-3);
        EXPECT_NEAR(red(b, kErosionInset + 1, 48), c.band, 1e-3);
        EXPECT_NEAR(red(b, 4, 48), 0.0f, 1e-6);
        EXPECT_FLOAT_EQ(b.pixel(4, 48)[3], 1.0f);
    }
}

TEST(GXEdgeEffects, ErosionWorksOnTheImageExpandedToWholePixels)
{
    const CIImage input = square(20, 4).imageByCroppingToRect(QRectF(0, 0, 19.5, 20));
    const CIImage out = erosion(input, uniform(8, 8, grey(1.0f)), 100, 0, true, false)->outputImage();
    EXPECT_EQ(out.extent(), QRectF(0, 0, 20, 20));
    const CIBitmap b = render(out, out.extent());
    EXPECT_FLOAT_EQ(b.pixel(19, 10)[3], 1.0f); // the margin is opaque black
    EXPECT_NEAR(red(b, 19, 10), 0.0f, 1e-6);
    EXPECT_NEAR(red(b, 10, 10), 1.0f, 1e-6);
}

TEST(GXEdgeEffects, ErosionSimplicityBlursSmallPartsAway)
{
    // A line two pixels wide survives a simplicity of 0 and is blurred below
    // one half by 100 (a radius of 10 at h = 100).
    const CIImage line = imageOf(48, 48, [](int x, int) { return grey(x == 23 || x == 24 ? 1.0f : 0.0f); });
    for (double simplicity : {0.0, 100.0}) {
        const std::shared_ptr<CIFilter> f = erosion(line, uniform(8, 8, grey(1.0f)), 100, 0, true, false);
        set(*f, GXErosionFilter::inputSimplicityKey, simplicity);
        const CIBitmap b = render(f->outputImage(), line.extent());
        EXPECT_NEAR(red(b, 23, 24), simplicity == 0 ? 1.0f : 0.0f, 1e-3) << simplicity;
    }
}

struct ErosionPlacementCase
{
    const char* what;
    int placement;
    double scale, panX, rotation;
    std::function<bool(int x, int y)> kept;
};

TEST(GXEdgeEffects, ErosionCutsTheInteriorAlongThePlacedTexture)
{
    // h = 0: no blur and no pan offset. Inner, amount 0: the shape's
    // interior is the texture cut at one half, wherever it is placed.
    // Texture: columns 0 to 3 black, 4 to 7 white.
    const CIImage texture = imageOf(8, 8, [](int x, int) { return grey(x < 4 ? 0.0f : 1.0f); });
    const CIImage input = uniform(32, 32, grey(1.0f));
    const std::vector<ErosionPlacementCase> cases{
        {"tile", 4, 1, 0, 0, [](int x, int) { return x % 8 >= 4; }},
        {"tile, pan", 4, 1, 2, 0, [](int x, int) { return (x + 6) % 8 >= 4; }},
        {"tile, scale 2", 4, 2, 0, 0, [](int x, int) { return x % 16 >= 8; }},
        // A quarter turn clockwise about (16, 16): white columns become the
        // rows y % 8 < 4.
        {"tile, rotation 90", 4, 1, 0, 90, [](int, int y) { return y % 8 < 4; }},
        {"stretch", 3, 1, 0, 0, [](int x, int) { return x >= 16; }},
        // Fit below scale 0.5 just covers the image, centred.
        {"fit", 1, 0.3, 0, 0, [](int x, int) { return x >= 16; }},
    };
    for (const ErosionPlacementCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<CIFilter> f = erosion(input, texture, 0, 0, true, false, c.placement);
        set(*f, GXFilter::inputScaleKey, c.scale);
        set(*f, GXFilter::inputXPanKey, c.panX);
        set(*f, GXFilter::inputRotationKey, c.rotation);
        const CIBitmap b = render(f->outputImage(), input.extent());
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // Skip the stretched and fitted texture's seam, where the
                // bilinear sample mixes black and white, and its outer
                // pixels, which mix in the clear outside.
                if (c.placement != 4 && (x == 15 || x == 16 || x == 0 || x == 31 || y == 0 || y == 31))
                    continue;
                ASSERT_NEAR(red(b, x, y), c.kept(x, y) ? 1.0f : 0.0f, 1e-3) << x << "," << y;
            }
    }
}

// ---- Brush ----------------------------------------------------------------------

TEST(GXEdgeEffects, BrushHeightFieldAndReliefFollowTheLineHeight)
{
    EXPECT_NEAR(GXBrushFilter::heightFieldRadius(100, 0.5), 50.0, 1e-9);
    EXPECT_NEAR(GXBrushFilter::heightFieldRadius(100, 0.1), double(100.0f * 0.1f), 1e-12);
    EXPECT_NEAR(GXBrushFilter::reliefScale(100), 12.41, 1e-9);
    EXPECT_NEAR(GXBrushFilter::reliefScale(0), 0.0, 1e-12);
}

std::shared_ptr<CIFilter> brush(const CIImage& input, const CIImage& texture)
{
    const std::shared_ptr<CIFilter> f = withDefaults("GXBrushFilter");
    set(*f, kCIInputImageKey, input);
    set(*f, GXFilter::inputTextureKey, texture);
    set(*f, GXFilter::inputHeightKey, 100);
    return f;
}

struct BrushToneCase
{
    double brightness, contrast;
    bool invert;
    float expected; // the lit interior: the texture's adjusted tone
};

TEST(GXEdgeEffects, BrushLightsTheShapeWithTheAdjustedTexture)
{
    // A flat interior faces the viewer and reads the centre of the shading
    // picture: a uniform texture of 0.4 after brightness, contrast and
    // inversion. Outside the shape the product is black.
    const std::vector<BrushToneCase> cases{
        {0, 1, false, 0.4f}, {0.2, 1, false, 0.6f}, {0, 2, false, 0.3f}, {0, 1, true, 0.6f}, {-0.2, 0.5, false, 0.35f},
    };
    const CIImage input = square(64, 8);
    for (const BrushToneCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.brightness << " " << c.contrast << " " << c.invert);
        const std::shared_ptr<CIFilter> f = brush(input, uniform(16, 16, grey(0.4f)));
        set(*f, GXBrushFilter::inputBrightnessKey, c.brightness);
        set(*f, GXBrushFilter::inputContrastKey, c.contrast);
        set(*f, GXFilter::inputInvertKey, c.invert ? 1 : 0);
        const CIImage out = f->outputImage();
        EXPECT_EQ(out.extent(), input.extent());
        const CIBitmap b = render(out, input.extent());
        EXPECT_NEAR(red(b, 32, 32), c.expected, 1e-3);
        EXPECT_NEAR(b.pixel(32, 32)[3], 1.0f, 1e-6); // the shape is not adjusted
        EXPECT_NEAR(red(b, 2, 2), 0.0f, 1e-6);
    }
}

struct BrushTurnCase
{
    double rotation;
    bool darkAtTop; // else dark on the left
    bool edgeDarker;
};

TEST(GXEdgeEffects, BrushTurnsTheShadingPictureCounterClockwise)
{
    // The left edge of the shape faces left and reads the left of the
    // shading picture; its middle reads the centre.
    const CIImage leftDark = imageOf(16, 16, [](int x, int) { return grey(x < 8 ? 0.1f : 0.9f); });
    const CIImage topDark = imageOf(16, 16, [](int, int y) { return grey(y >= 8 ? 0.1f : 0.9f); });
    const std::vector<BrushTurnCase> cases{
        {0, false, true},
        {180, false, false},
        {90, true, true},   // a quarter turn counter-clockwise brings the top to the left
        {270, true, false}, // and clockwise the bottom
    };
    const CIImage input = imageOf(64, 32, [](int x, int) { return grey(x >= 20 ? 1.0f : 0.0f); });
    for (const BrushTurnCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "rotation " << c.rotation);
        const std::shared_ptr<CIFilter> f = brush(input, c.darkAtTop ? topDark : leftDark);
        set(*f, GXFilter::inputRotationKey, c.rotation);
        const CIBitmap b = render(f->outputImage(), input.extent());
        const float middle = red(b, 50, 16);
        const float edge = red(b, 22, 16);
        EXPECT_NEAR(middle, 0.5f, 0.05f); // between the halves
        if (c.edgeDarker)
            EXPECT_LT(edge, middle - 0.1f);
        else
            EXPECT_GT(edge, middle + 0.1f);
    }
}

TEST(GXEdgeEffects, BrushUsesOnlyTheSquareOfTheTexturesShorterSide)
{
    const CIImage input = square(48, 8);
    const auto texture = [](float right) {
        return imageOf(24, 12, [right](int x, int y) { return grey(x >= 12 ? right : float(x + y) / 24.0f); });
    };
    const auto pixels = [&](float right) { return render(brush(input, texture(right))->outputImage(), input.extent()); };
    EXPECT_TRUE(samePixels(pixels(0.0f), pixels(1.0f)));
}

// ---- Threads --------------------------------------------------------------------

TEST(GXEdgeEffects, EffectsBuiltOnSeveralThreadsAtOnceRenderAlike)
{
    const CIImage input = square(48, 12);
    const CIImage texture = imageOf(8, 8, [](int x, int y) { return grey(float((x * 7 + y * 3) % 8) / 7.0f); });
    const auto build = [&](int which) {
        static const char* names[] = {"GXSideDistortionFilter", "GXOuterDefectsFilter", "GXErosionFilter",
                                      "GXBrushFilter"};
        const std::shared_ptr<CIFilter> f = withDefaults(QString::fromLatin1(names[which]));
        set(*f, kCIInputImageKey, input);
        set(*f, GXFilter::inputTextureKey, texture);
        set(*f, GXFilter::inputScaleKey, 1.0);
        setPipelineScales(*f, 60);
        return render(f->outputImage(), input.extent());
    };
    EXPECT_EQ(mismatchesOnThreads(build, 4), 0);
}

} // namespace
