// The Mask, Blur, Displacement and Roundness post effects: registration by
// name, and each effect's recipe rendered on small images and checked
// against its formulas (ramps, radii, placement, shift, working scale).
#include "Sources/Filters/GXBlurFilter.h"
#include "Sources/Filters/GXDistortionFilter.h"
#include "Sources/Filters/GXMaskFilter.h"
#include "Sources/Filters/GXRoundnessFilter.h"

#include "Tests/Sources/Filters/FilterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

using namespace filtertest;

// A texture grey given as the picture shows it (sRGB-encoded); pictures are
// read into linear light.
CIFloat4 pictureGrey(float v)
{
    const float l = ciSrgbToLinear(v);
    return CIFloat4{l, l, l, 1.0f};
}

// The pixel-centre x at which row y of the bitmap first rises through 0.5.
double risingEdge(const CIBitmap& b, int y)
{
    for (int x = 0; x + 1 < b.width(); ++x) {
        const double v0 = red(b, x, y), v1 = red(b, x + 1, y);
        if (v0 < 0.5 && v1 >= 0.5)
            return x + 0.5 + (0.5 - v0) / (v1 - v0);
    }
    return -1.0;
}

// ---- Registration ---------------------------------------------------------------

struct ShapeRegistrationCase
{
    QString name;
    QString displayName;
    QStringList inputKeys; // as inputKeys() reports them, sorted keys last
    QString checkedInput;  // one input's attributes checked in full
    double minimum, maximum, defaultValue;
    QString inputDisplayName;
};

TEST(GXShapeEffects, FiltersAreCreatedByNameWithTheirAttributesAndKeyOrder)
{
    const QStringList pipeline{"inputHeight", "inputEffectsScaleFactor", "inputDrawScale"};
    const std::vector<ShapeRegistrationCase> cases{
        {"GXMaskFilter", "Mask",
         QStringList{"inputImage", "inputTexture", "inputX_Pan", "inputY_Pan", "inputRotation", "inputPlacement",
                     "inputInvert"}
             + pipeline + QStringList{"inputScale", "inputLevel", "inputContrast", "inputBlur"},
         "inputLevel", -1, 1, 0, "Brightness"},
        {"GXBlurFilter", "Blur",
         QStringList{"inputImage", "inputTexture", "inputX_Pan", "inputY_Pan", "inputRotation", "inputPlacement",
                     "inputInvert"}
             + pipeline + QStringList{"inputScale", "inputAmount", "inputDetails"},
         "inputAmount", 0, 100, 23, ""},
        {"GXDistortionFilter", "Distortion",
         QStringList{"inputImage", "inputTexture", "inputX_Pan", "inputY_Pan", "inputRotation", "inputPlacement",
                     "inputInvert"}
             + pipeline + QStringList{"inputScale", "inputAmount", "inputDetails"},
         "inputScale", 0.01, 5, 0.2, ""},
        {"GXRoundnessFilter", "Roundness",
         QStringList{"inputImage"} + pipeline + QStringList{"inputRoundness", "inputOffset", "inputSharpness"},
         "inputRoundness", 1.1, 100, 20, ""},
    };
    for (const ShapeRegistrationCase& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const std::shared_ptr<CIFilter> f = withDefaults(c.name);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->name(), c.name);
        EXPECT_EQ(f->inputKeys(), c.inputKeys);
        EXPECT_EQ(CIFilter::localizedNameForFilterName(c.name), c.displayName);
        const QVariantMap attributes = CIFilter::attributesForFilterName(c.name);
        EXPECT_EQ(attributes.value(kCIAttributeFilterCategories).toStringList(), QStringList{kCICategoryDistortionEffect});
        const QVariantMap input = attributes.value(c.checkedInput).toMap();
        expectScalarInput(input, c.minimum, c.maximum, c.defaultValue);
        EXPECT_EQ(input.value(kCIAttributeDisplayName).toString(), c.inputDisplayName);
        EXPECT_DOUBLE_EQ(f->value(c.checkedInput).toDouble(), c.defaultValue);
        if (c.name != "GXRoundnessFilter") {
            const QVariantMap placement = attributes.value("inputPlacement").toMap();
            EXPECT_EQ(placement.value(kCIAttributeDefault).typeId(), QMetaType::Int);
            EXPECT_EQ(placement.value(kCIAttributeDefault).toInt(), 4);
            EXPECT_EQ(attributes.value("inputInvert").toMap().value(kCIAttributeType).toString(),
                      kCIAttributeTypeBoolean);
            EXPECT_FALSE(attributes.value("inputInvert").toMap().contains(kCIAttributeMax));
            // The pipeline inputs are not registered: defaults leave them unset.
            EXPECT_FALSE(f->value("inputHeight").isValid());
        }
    }
    // Roundness alone registers inputHeight, so its defaults give it 1.
    EXPECT_DOUBLE_EQ(withDefaults("GXRoundnessFilter")->value("inputHeight").toDouble(), 1.0);
}

TEST(GXShapeEffects, TextureEffectsPassTheImageThroughWithoutATexture)
{
    const CIImage input = uniform(8, 8, grey(1));
    for (const char* name : {"GXMaskFilter", "GXBlurFilter", "GXDistortionFilter"}) {
        const std::shared_ptr<CIFilter> f = withDefaults(QString::fromLatin1(name));
        set(*f, kCIInputImageKey, input);
        setPipelineScales(*f, 100);
        EXPECT_TRUE(f->outputImage().isSameImage(input)) << name;
        // An empty texture is no texture either.
        set(*f, GXFilter::inputTextureKey, CIImage());
        EXPECT_TRUE(f->outputImage().isSameImage(input)) << name;
    }
}

// ---- Mask -----------------------------------------------------------------------

struct MaskToneCase
{
    float texture; // grey as the picture shows it
    double level, contrast;
    bool invert;
    float expected; // coverage left of a fully covered pixel
};

TEST(GXShapeEffects, MaskMultipliesCoverageByTheToneRampOfTheTexture)
{
    const std::vector<MaskToneCase> cases{
        {0.3f, 0, 0, false, 0.3f},      // contrast 0: the identity ramp, on the picture's tones
        {0.3f, -0.5, 0, false, 0.8f},   // the brightness offset is the negated level
        {0.3f, 0.5, 0, false, 0.0f},
        {0.3f, -1, 0, false, 1.0f},     // level -1 adds 1
        {0.4f, 0, 0.499, false, 0.0f},  // contrast 0.499: a hard threshold at 0.5
        {0.6f, 0, 0.499, false, 1.0f},
        {0.3f, 0, 0, true, 0.7f},       // inverted before the ramp
        {0.3f, -0.5, 0, true, 1.0f},
    };
    const CIImage input = uniform(16, 16, grey(1));
    for (const MaskToneCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.texture << " level " << c.level << " contrast " << c.contrast
                                        << " invert " << c.invert);
        const std::shared_ptr<CIFilter> f = withDefaults("GXMaskFilter");
        set(*f, kCIInputImageKey, input);
        set(*f, GXFilter::inputTextureKey, uniform(8, 8, pictureGrey(c.texture)));
        set(*f, GXFilter::inputPlacementKey, 3);
        set(*f, GXMaskFilter::inputLevelKey, c.level);
        set(*f, GXMaskFilter::inputContrastKey, c.contrast);
        set(*f, GXFilter::inputInvertKey, c.invert ? 1 : 0);
        setPipelineScales(*f, 100);
        const CIImage out = f->outputImage();
        EXPECT_EQ(out.extent(), input.extent());
        const CIBitmap b = render(out, input.extent());
        EXPECT_NEAR(red(b, 8, 8), c.expected, 2e-3);
        EXPECT_NEAR(b.pixel(8, 8)[3], 1.0f, 1e-6);
    }
}

TEST(GXShapeEffects, MaskCutsTheShapeWhereTheStretchedTextureIsDark)
{
    // Left half of the texture black, right half white, stretched over an
    // image twice its width and eight times its height.
    const CIImage texture = imageOf(8, 2, [](int x, int) { return pictureGrey(x < 4 ? 0.0f : 1.0f); });
    const CIImage input = uniform(16, 16, grey(1));
    const std::shared_ptr<CIFilter> f = withDefaults("GXMaskFilter");
    set(*f, kCIInputImageKey, input);
    set(*f, GXFilter::inputTextureKey, texture);
    set(*f, GXFilter::inputPlacementKey, 3);
    const CIBitmap b = render(f->outputImage(), input.extent());
    // Rows whose pixels sample between texels (not past the texture's edge).
    for (int y = 4; y < 12; ++y) {
        EXPECT_NEAR(red(b, 2, y), 0.0f, 1e-4);
        EXPECT_NEAR(red(b, 13, y), 1.0f, 1e-4);
    }
}

struct MaskTileCase
{
    double panX, rotation;
    std::function<bool(int x, int y)> white; // where the placed texture is white
};

TEST(GXShapeEffects, MaskTilesTheTextureByScalePanAndRotation)
{
    // Columns 0 and 1 black, 2 and 3 white; scale 1 repeats it as it is.
    const CIImage texture = imageOf(4, 4, [](int x, int) { return pictureGrey(x < 2 ? 0.0f : 1.0f); });
    const std::vector<MaskTileCase> cases{
        {0, 0, [](int x, int) { return x % 4 >= 2; }},
        {1, 0, [](int x, int) { return (x + 3) % 4 >= 2; }}, // moved right by the pan
        // A quarter turn clockwise about the centre of the 8 x 8 image: the
        // stripes lie across, texture column x landing on row 8 - x.
        {0, 90, [](int, int y) { return y % 4 < 2; }},
    };
    const CIImage input = uniform(8, 8, grey(1));
    for (const MaskTileCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "pan " << c.panX << " rotation " << c.rotation);
        const std::shared_ptr<CIFilter> f = withDefaults("GXMaskFilter");
        set(*f, kCIInputImageKey, input);
        set(*f, GXFilter::inputTextureKey, texture);
        set(*f, GXFilter::inputScaleKey, 1.0);
        set(*f, GXFilter::inputXPanKey, c.panX);
        set(*f, GXFilter::inputRotationKey, c.rotation);
        setPipelineScales(*f, 100);
        const CIBitmap b = render(f->outputImage(), input.extent());
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_NEAR(red(b, x, y), c.white(x, y) ? 1.0f : 0.0f, 1e-3) << x << "," << y;
    }
}

TEST(GXShapeEffects, MaskSofteningWrapsAroundAndIgnoresInputHeight)
{
    // A blur over the texture's own repetition leaves a uniform texture
    // uniform up to its borders, where a plain blur would darken them.
    const CIImage input = uniform(8, 8, grey(1));
    CIBitmap first;
    for (double height : {0.0, 500.0}) {
        const std::shared_ptr<CIFilter> f = withDefaults("GXMaskFilter");
        set(*f, kCIInputImageKey, input);
        set(*f, GXFilter::inputTextureKey, uniform(8, 8, pictureGrey(0.6f)));
        set(*f, GXFilter::inputScaleKey, 1.0);
        set(*f, GXMaskFilter::inputBlurKey, 10.0);
        setPipelineScales(*f, height);
        const CIBitmap b = render(f->outputImage(), input.extent());
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_NEAR(red(b, x, y), 0.6f, 2e-3) << x << "," << y;
        if (first.isNull())
            first = b;
        else
            EXPECT_TRUE(samePixels(first, b));
    }
}

TEST(GXShapeEffects, MaskSofteningOfAbsurdRadiusFlattensTheTexture)
{
    // A document may hold any radius: a huge one gives the texture's mean,
    // an undefined one leaves it sharp, and neither reads an area the size
    // of the number.
    const CIImage input = uniform(8, 8, grey(1));
    CIImage stripes = uniform(4, 8, pictureGrey(0.0f));
    stripes = stripes.imageByCompositingOverImage(uniform(8, 8, pictureGrey(1.0f)));
    for (double radius : {1e30, std::numeric_limits<double>::quiet_NaN()}) {
        const std::shared_ptr<CIFilter> f = withDefaults("GXMaskFilter");
        set(*f, kCIInputImageKey, input);
        set(*f, GXFilter::inputTextureKey, stripes);
        set(*f, GXFilter::inputScaleKey, 1.0);
        set(*f, GXMaskFilter::inputBlurKey, radius);
        setPipelineScales(*f, 0.0);
        const CIBitmap b = render(f->outputImage(), input.extent());
        float lowest = 1, highest = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                lowest = std::min(lowest, red(b, x, y));
                highest = std::max(highest, red(b, x, y));
            }
        if (std::isnan(radius))
            EXPECT_GT(highest - lowest, 0.9f);
        else
            EXPECT_LT(highest - lowest, 1e-3f) << lowest << " " << highest;
    }
}

// ---- Blur -----------------------------------------------------------------------

CIImage blurEffect(const CIImage& input, const CIImage& texture, double height, double amount, int placement,
                   bool invert = false, double details = 50)
{
    const std::shared_ptr<CIFilter> f = withDefaults("GXBlurFilter");
    set(*f, kCIInputImageKey, input);
    set(*f, GXFilter::inputTextureKey, texture);
    set(*f, GXFilter::inputPlacementKey, placement);
    set(*f, GXFilter::inputScaleKey, 1.0);
    set(*f, GXBlurFilter::inputAmountKey, amount);
    set(*f, GXBlurFilter::inputDetailsKey, details);
    set(*f, GXFilter::inputInvertKey, invert ? 1 : 0);
    setPipelineScales(*f, height);
    return f->outputImage();
}

TEST(GXShapeEffects, BlurRadiusIsAThousandthOfHeightTimesAmountWhereTheMaskIsWhite)
{
    const CIImage input = square(32, 10);
    const QRectF extent = input.extent();
    const CIImage white = uniform(4, 4, pictureGrey(1));
    const CIImage black = uniform(4, 4, pictureGrey(0));
    const CIBitmap sharp = render(input, extent);
    // 23 (the default) at a height of 100: a blur of 2.3 pixels.
    const CIImage reference = input.imageByApplyingFilter("CIGaussianBlur", {{"inputRadius", 2.3}})
                                  .imageByCompositingOverImage(CIImage::imageWithColor(CIColor(0, 0, 0, 1)))
                                  .imageByCroppingToRect(extent);
    const CIBitmap blurred = render(reference, extent);

    struct Case
    {
        const char* what;
        CIImage texture;
        double height, amount;
        bool invert;
        const CIBitmap& expected;
    };
    const std::vector<Case> cases{
        {"white mask", white, 100, 23, false, blurred},
        {"black mask", black, 100, 23, false, sharp},
        {"black mask inverted", black, 100, 23, true, blurred},
        {"amount 0", white, 100, 0, false, sharp},
        {"height 0", white, 0, 23, false, sharp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CIImage out = blurEffect(input, c.texture, c.height, c.amount, 3, c.invert);
        EXPECT_EQ(out.extent(), extent);
        const CIBitmap b = render(out, extent);
        // Pixels that sample the stretched texture between texels, not past
        // its edge: there the mask is the texture's grey.
        for (int y = 4; y < 28; ++y)
            for (int x = 4; x < 28; ++x)
                ASSERT_NEAR(red(b, x, y), red(c.expected, x, y), 1e-3) << x << "," << y;
        EXPECT_FLOAT_EQ(b.pixel(0, 0)[3], 1.0f); // over opaque black
    }
}

TEST(GXShapeEffects, BlurTilesItsMaskWithAQuarterOfTheHeightAsPanOffset)
{
    // One-pixel stripes blur to grey; the mask repeats every 4 pixels, white
    // in its columns 2 and 3. Height 100 moves it by 25 = 1 (mod 4): the
    // blurred columns are those with x % 4 in {3, 0}.
    const CIImage input = imageOf(64, 64, [](int x, int) { return grey(x % 2 == 0 ? 1.0f : 0.0f); });
    const CIImage texture = imageOf(4, 4, [](int x, int) { return pictureGrey(x < 2 ? 0.0f : 1.0f); });
    const CIBitmap b = render(blurEffect(input, texture, 100, 50, 4), input.extent());
    for (int x = 16; x < 48; ++x) {
        const float v = red(b, x, 32);
        if (x % 4 == 3 || x % 4 == 0)
            EXPECT_NEAR(v, 0.5f, 0.05f) << x;
        else
            EXPECT_NEAR(v, x % 2 == 0 ? 1.0f : 0.0f, 1e-4) << x;
    }
}

TEST(GXShapeEffects, BlurDetailsOnlySoftenATiledTexture)
{
    const CIImage input = square(32, 10);
    const CIImage texture = imageOf(8, 8, [](int x, int y) { return pictureGrey((x + y) % 2 ? 1.0f : 0.0f); });
    const auto pixels = [&](int placement, double details) {
        return render(blurEffect(input, texture, 100, 40, placement, false, details), input.extent());
    };
    EXPECT_TRUE(samePixels(pixels(3, 0), pixels(3, 50)));
    EXPECT_TRUE(samePixels(pixels(1, 0), pixels(1, 50)));
    EXPECT_FALSE(samePixels(pixels(4, 0), pixels(4, 50)));
}

TEST(GXShapeEffects, BlurWithItsDefaultsSoftensAnEdgeInWidePatches)
{
    // The effect as the add-effect command gives it: its default texture
    // and parameters, on a straight edge a line of 100 pixels high (the
    // largest blur is 2.3 pixels). Along the edge the blur comes and goes
    // in patches wider than the blur itself: sharp stretches, soft ones,
    // and never a speckle that changes from one column to the next.
    const Result<CIImage> clouds = GXFilter::loadTexture(QStringLiteral("Masks/clouds.jpg"));
    ASSERT_TRUE(clouds) << clouds.error().toStdString();
    const int width = 512;
    const int edge = 64;
    const CIImage input = imageOf(width, 128, [&](int, int y) { return grey(y < edge ? 1.0f : 0.0f); });
    const std::shared_ptr<CIFilter> f = withDefaults("GXBlurFilter");
    set(*f, kCIInputImageKey, input);
    set(*f, GXFilter::inputTextureKey, *clouds);
    setPipelineScales(*f, 100);
    const CIBitmap b = render(f->outputImage(), input.extent());
    // Just outside the edge: 0 where it stays sharp, more the softer it is.
    std::vector<float> softness;
    for (int x = 0; x < width; ++x)
        softness.push_back(red(b, x, edge + 1));
    const auto [lowest, highest] = std::minmax_element(softness.begin(), softness.end());
    double steps = 0;
    for (int x = 1; x < width; ++x)
        steps += std::fabs(softness[size_t(x)] - softness[size_t(x - 1)]);
    const double meanStep = steps / (width - 1);
    EXPECT_LT(*lowest, 0.02f);
    EXPECT_GT(*highest, 0.15f);
    EXPECT_LT(meanStep, 0.03 * (*highest - *lowest));
}

// ---- Displacement ---------------------------------------------------------------

CIImage edgeImage(int w, int h, int edge)
{
    return imageOf(w, h, [=](int x, int) { return grey(x >= edge ? 1.0f : 0.0f); });
}

std::shared_ptr<CIFilter> distortion(const CIImage& input, const CIImage& texture, double height, double amount,
                                     int placement, double scale = 1.0)
{
    const std::shared_ptr<CIFilter> f = withDefaults("GXDistortionFilter");
    set(*f, kCIInputImageKey, input);
    set(*f, GXFilter::inputTextureKey, texture);
    set(*f, GXFilter::inputPlacementKey, placement);
    set(*f, GXFilter::inputScaleKey, scale);
    set(*f, GXDistortionFilter::inputAmountKey, amount);
    setPipelineScales(*f, height);
    return f;
}

struct ShiftCase
{
    double height, amount;
    int x;
    float expected;
};

TEST(GXShapeEffects, DisplacementScaleIsAmountSquaredTimesHeightSquaredOverAThousand)
{
    // A white map shifts every point by half the scale in x and y. Height
    // 100, amount 1.4: scale 19.6, so pixel 20 reads 30.3 (0.8 of the way
    // from pixel 29 to the white pixel 30).
    const std::vector<ShiftCase> cases{
        {100, 1.4, 19, 0.0f}, {100, 1.4, 20, 0.8f}, {100, 1.4, 21, 1.0f},
        {100, 0.7, 27, 0.45f}, // scale 4.9: shift 2.45
        {50, 1.4, 27, 0.45f},  // scale 4.9 again, by the height
        {100, 0, 29, 0.0f},    {100, 0, 30, 1.0f},
    };
    const CIImage input = edgeImage(64, 64, 30);
    for (const ShiftCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << " amount " << c.amount << " x " << c.x);
        const CIBitmap b = render(distortion(input, uniform(4, 4, grey(1)), c.height, c.amount, 3)->outputImage(),
                                  input.extent());
        EXPECT_NEAR(red(b, c.x, 32), c.expected, 2e-3);
    }
}

TEST(GXShapeEffects, DisplacementLeavesABlackBorderOfOnePixelInEveryMode)
{
    const CIImage input = uniform(24, 24, grey(1));
    const CIImage texture = uniform(6, 6, grey(0.5f));
    const auto check = [&](const std::shared_ptr<CIFilter>& f, const char* what) {
        SCOPED_TRACE(what);
        const CIImage out = f->outputImage();
        EXPECT_EQ(out.extent(), input.extent());
        const CIBitmap b = render(out, input.extent());
        for (int i = 0; i < 24; ++i)
            for (auto [x, y] : {std::pair{i, 0}, std::pair{i, 23}, std::pair{0, i}, std::pair{23, i}}) {
                ASSERT_FLOAT_EQ(red(b, x, y), 0.0f) << x << "," << y;
                ASSERT_FLOAT_EQ(b.pixel(x, y)[3], 1.0f) << x << "," << y;
            }
        EXPECT_NEAR(red(b, 12, 12), 1.0f, 1e-4);
    };
    check(distortion(input, texture, 100, 1.4, 3), "stretch");
    check(distortion(input, texture, 100, 1.4, 1), "fit");
    check(distortion(input, texture, 100, 1.4, 4), "tile");
    check(distortion(input, texture, 100, 1.4, 4, 5.0), "tile, reduced");
    const std::shared_ptr<CIFilter> fixed = distortion(input, uniform(24, 24, grey(0.5f)), 100, 1.4, 4);
    std::static_pointer_cast<GXDistortionFilter>(fixed)->setFixedTileScale(true);
    check(fixed, "fixed tile");
}

TEST(GXShapeEffects, DisplacementAboveScaleOneWorksReducedAndShiftsLessByTheReduction)
{
    // Tiling a white map at scale 5 works on a fifth of the image with the
    // scale divided by 25, then scales back by 5: the edge at 100 moves by
    // 9.8 / 5 instead of 9.8.
    // A soft edge, a straight ramp over 16 pixels: its middle is found
    // exactly between pixel centres, at any working scale.
    const CIImage input = imageOf(200, 40, [](int x, int) {
        return grey(std::clamp((float(x) + 0.5f - 100.0f) / 16.0f + 0.5f, 0.0f, 1.0f));
    });
    const CIImage texture = uniform(10, 10, grey(1));
    const auto edge = [&](double scale) {
        const std::shared_ptr<CIFilter> f = distortion(input, texture, 100, 1.4, 4, scale);
        set(*f, GXDistortionFilter::inputDetailsKey, 50); // the map unsoftened: exactly white
        return render(f->outputImage(), input.extent());
    };
    const CIBitmap full = edge(1.0);
    const CIBitmap reduced = edge(5.0);
    EXPECT_NEAR(risingEdge(full, 20), 100 - 9.8, 0.05);
    EXPECT_NEAR(risingEdge(reduced, 20), 100 - 9.8 / 5, 0.25);
}

TEST(GXShapeEffects, DisplacementInFixedTileModeUsesTheTextureWhereItLies)
{
    GXFilterCatalog::registerAll();
    // Pans, rotation and scale place nothing in fixed-tile mode (without the
    // pipeline's scales): the map is the texture as given.
    const CIImage input = edgeImage(64, 64, 30);
    const CIImage map = uniform(64, 64, grey(1));
    CIBitmap first;
    for (double pan : {0.0, 37.0}) {
        const std::shared_ptr<GXDistortionFilter> f = std::make_shared<GXDistortionFilter>();
        f->setFixedTileScale(true);
        f->setDefaults();
        set(*f, kCIInputImageKey, input);
        set(*f, GXFilter::inputTextureKey, map);
        set(*f, GXFilter::inputHeightKey, 100);
        set(*f, GXDistortionFilter::inputDetailsKey, 50);
        set(*f, GXFilter::inputXPanKey, pan);
        set(*f, GXFilter::inputRotationKey, pan);
        set(*f, GXFilter::inputScaleKey, pan > 0 ? 3.0 : 0.2);
        const CIBitmap b = render(f->outputImage(), input.extent());
        EXPECT_NEAR(red(b, 20, 32), 0.8f, 2e-3); // the shift of the white map, as in stretch placement
        if (first.isNull())
            first = b;
        else
            EXPECT_TRUE(samePixels(first, b));
    }
}

// ---- Roundness ------------------------------------------------------------------

struct RoundnessNumbersCase
{
    double height, roundness, sharpness;
    double radius, ramp;
};

TEST(GXShapeEffects, RoundnessRadiusAndRampWidthFollowTheLineHeight)
{
    const std::vector<RoundnessNumbersCase> cases{
        {100, 20, 1, 2.0, 1.0 / (4.0 * M_PI)},   // defaults: about 0.0796
        {100, 20, 5, 2.0, 1.0 / (20.0 * M_PI)},  // harder: about 0.0159
        {10, 1.1, 1, 0.011, 0.1},                // widest ramp
        {0, 20, 1, 0.0, 0.1},                    // no blur
        {10000, 100, 5, 1000.0, 0.001},          // narrowest ramp
    };
    for (const RoundnessNumbersCase& c : cases) {
        const double radius = GXRoundnessFilter::blurRadius(c.height, c.roundness);
        EXPECT_NEAR(radius, c.radius, 1e-6) << c.height << " " << c.roundness;
        EXPECT_NEAR(GXRoundnessFilter::rampWidth(c.sharpness, radius), c.ramp, 1e-6) << c.sharpness;
    }
}

CIBitmap roundness(const CIImage& input, double height, double offset)
{
    const std::shared_ptr<CIFilter> f = withDefaults("GXRoundnessFilter");
    set(*f, kCIInputImageKey, input);
    set(*f, GXFilter::inputHeightKey, height);
    set(*f, GXRoundnessFilter::inputOffsetKey, offset);
    const CIImage out = f->outputImage();
    EXPECT_EQ(out.extent(), input.extent()); // the blur's spread is cut away
    return render(out, input.extent());
}

TEST(GXShapeEffects, RoundnessRoundsCornersAndMovesTheOutlineByTheOffset)
{
    // A 30 x 30 square 15 pixels inside a 60 x 60 image; height 300 blurs
    // it by 6 pixels and the default ramp spans 0.7 +- 0.0265.
    const CIImage input = square(60, 15);
    const CIBitmap normal = roundness(input, 300, 0.2);
    // 4.5 pixels inside an edge the outline holds (blurred 0.77); as deep
    // inside a corner it is rounded away (0.77 squared, 0.6).
    EXPECT_NEAR(red(normal, 30, 15 + 4), 1.0f, 1e-3);
    EXPECT_NEAR(red(normal, 15 + 4, 15 + 4), 0.0f, 1e-3);
    EXPECT_NEAR(red(normal, 30, 30), 1.0f, 1e-6);
    EXPECT_NEAR(red(normal, 2, 2), 0.0f, 1e-6);
    // Offset 0.8 sets the level to 0.1: 1.5 pixels outside the edge (0.4)
    // joins the shape; 0.1 sets it to 0.8: 2.5 pixels inside (0.66) leaves.
    EXPECT_NEAR(red(roundness(input, 300, 0.8), 30, 15 - 2), 1.0f, 1e-3);
    EXPECT_NEAR(red(roundness(input, 300, 0.1), 30, 15 + 2), 0.0f, 1e-3);
    // Without a height nothing is blurred: a hard shape stays as it is.
    EXPECT_TRUE(samePixels(roundness(input, 0, 0.2), render(input, input.extent()), 1e-4f));
}

// ---- Threads --------------------------------------------------------------------

TEST(GXShapeEffects, EffectsBuiltOnSeveralThreadsAtOnceRenderAlike)
{
    const CIImage input = square(48, 12);
    const CIImage texture = imageOf(8, 8, [](int x, int y) { return pictureGrey(float((x * 7 + y * 3) % 8) / 7.0f); });
    const auto build = [&](int which) {
        static const char* names[] = {"GXMaskFilter", "GXBlurFilter", "GXDistortionFilter", "GXRoundnessFilter"};
        const std::shared_ptr<CIFilter> f = withDefaults(QString::fromLatin1(names[which]));
        set(*f, kCIInputImageKey, input);
        if (which != 3) {
            set(*f, GXFilter::inputTextureKey, texture);
            set(*f, GXFilter::inputScaleKey, 1.0);
        }
        setPipelineScales(*f, 60);
        return render(f->outputImage(), input.extent());
    };
    EXPECT_EQ(mismatchesOnThreads(build, 4), 0);
}

} // namespace
