// The picture spray filter and the colour filters (key colour, HSB adjust,
// screen colour, depth map): creation by name with their attributes, the
// spray's recipe step by step, and every filter rendered on small images and
// checked against its formulas.
#include "Sources/Filters/GXColorHSBAdjustFilter.h"
#include "Sources/Filters/GXDepthMapFilter.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Filters/GXImageSprayFilter.h"
#include "Sources/Filters/GXImageSprayKernels.h"
#include "Sources/Filters/GXKeyColorFilter.h"
#include "Sources/Filters/GXScreenColorFilter.h"

#include "Platform/CoreImage/CIImageAdditions.h"
#include "Tests/Sources/Filters/FilterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

using namespace filtertest;

// One pixel of a filter's output over a one-pixel input.
CIFloat4 onePixel(CIFilter& f, CIFloat4 input)
{
    set(f, kCIInputImageKey, uniform(1, 1, input));
    // The extent check comes before the render, so a filter that grows or shifts a 1 x 1 input is
    // reported as such and not only as a wrong colour. A failed render yields -1 in each channel,
    // which no expected colour here contains, so the caller's comparison fails instead of reading
    // from a null bitmap.
    const CIImage out = f.outputImage();
    EXPECT_EQ(out.extent(), QRectF(0, 0, 1, 1));
    const CIBitmap b = render(out, QRectF(0, 0, 1, 1));
    return b.isNull() ? CIFloat4{-1, -1, -1, -1} : b.pixel(0, 0);
}

// Expected values go through the same conversion helper as the platform code, so they agree with
// it to the last bit instead of repeating the curve here.
float srgbToLinear(float v)
{
    return ciSrgbToLinear(v);
}

// ---- Registration ---------------------------------------------------------------

TEST(GXSprayAndColorFilters, FiltersAreCreatedByNameWithTheirClassAttributes)
{
    // One row per filter class. The key list is compared in order, so moving an input within a
    // filter's list fails the test just as adding or dropping one does.
    struct ClassCase
    {
        QString name;
        QString displayName;
        QString category;
        // An empty list means that the keys are not checked, as in the spray's row; it does not
        // claim that the filter has no inputs.
        QStringList inputKeys;
    };
    const std::vector<ClassCase> classes{
        {"GXKeyColorFilter", "GXKeyColorFilter", kCICategoryNonSquarePixels, {"inputImage", "inputColorVector"}},
        {"GXColorHSBAdjustFilter", "GXColorHSBAdjustFilter", kCICategoryNonSquarePixels,
         {"inputImage", "inputHSBVector", "inputRectangle"}},
        {"GXScreenColorFilter", "GXScreenColorFilter", kCICategoryCompositeOperation,
         {"inputImage", "inputBackgroundImage", "inputMaskImage", "inputScale"}},
        {"GXDepthMapFilter", "Roundness", kCICategoryDistortionEffect, {"inputImage", "inputMinValue", "inputMaxValue"}},
        {"GXImageSprayFilter", "GXImageSprayFilter", kCICategoryCompositeOperation, {}},
    };
    for (const ClassCase& c : classes) {
        SCOPED_TRACE(c.name.toStdString());
        const std::shared_ptr<CIFilter> f = filterNamed(c.name);
        // A fatal assertion, because the filter is dereferenced a few lines further down.
        ASSERT_TRUE(f);
        if (!c.inputKeys.isEmpty()) {
            EXPECT_EQ(f->inputKeys(), c.inputKeys);
        }
        // The depth map is the one row whose display name, "Roundness", differs from its class
        // name, so it alone shows that the name is looked up and not echoed back.
        EXPECT_EQ(CIFilter::localizedNameForFilterName(c.name), c.displayName);
        EXPECT_EQ(CIFilter::attributesForFilterName(c.name).value(kCIAttributeFilterCategories).toStringList(),
                  QStringList{c.category});
    }

    // The entries of the key-colour and HSB filters are bare vectors.
    const QVariantMap key = CIFilter::attributesForFilterName("GXKeyColorFilter");
    // The value under the key is the vector itself. Code that expects a map of type, minimum and
    // default, as the depth map's inputs have, finds nothing there.
    EXPECT_EQ(key.value("inputColorVector").value<CIVector>(), CIVector(0, 0, 0));
    const QVariantMap hsb = CIFilter::attributesForFilterName("GXColorHSBAdjustFilter");
    // The registered vector is all zeros, while the instance default checked below has Y = 1. The
    // two differ on purpose in this test and must not be brought into line with each other.
    EXPECT_EQ(hsb.value("inputHSBVector").value<CIVector>(), CIVector(0, 0, 0, 0));
    EXPECT_EQ(hsb.value("inputRectangle").value<CIVector>(), CIVector(0, 0, 0, 0));
    // The scale is an input key of the screen-colour filter, as its row above shows, yet it has no
    // entry in the attributes, so code that walks only the attributes never meets it.
    EXPECT_FALSE(CIFilter::attributesForFilterName("GXScreenColorFilter").contains("inputScale"));

    // The key-colour filter's caller never sets defaults, and they set nothing.
    const std::shared_ptr<CIFilter> keyed = withDefaults("GXKeyColorFilter");
    EXPECT_FALSE(keyed->value("inputColorVector").isValid());
    // The HSB filter's own defaults leave an image as it is.
    const std::shared_ptr<CIFilter> adjust = withDefaults("GXColorHSBAdjustFilter");
    // Y multiplies the saturation, so 1 is its neutral value; with Y = 0 the filter would turn the
    // image grey. X, Z and W are neutral at 0.
    EXPECT_EQ(adjust->value("inputHSBVector").value<CIVector>(), CIVector(0, 1, 0, 0));
    EXPECT_EQ(adjust->value("inputRectangle").value<CIVector>(), CIVector(0, 0, 0, 0));

    // The typed setter and getter belong to the class and not to CIFilter, hence the cast and the
    // check on it before use.
    auto screen = std::dynamic_pointer_cast<GXScreenColorFilter>(filterNamed("GXScreenColorFilter"));
    ASSERT_TRUE(screen);
    screen->setInputScale(2.5);
    EXPECT_DOUBLE_EQ(screen->inputScale().toDouble(), 2.5);

    // One row per end of the depth range. The range 0..1 and the identity 0 are the same for both
    // ends, so only the default varies.
    struct DepthCase
    {
        QString input;
        double defaultValue;
    };
    for (const DepthCase& c : {DepthCase{"inputMinValue", 0}, DepthCase{"inputMaxValue", 1}}) {
        SCOPED_TRACE(c.input.toStdString());
        const QVariantMap a = CIFilter::attributesForFilterName("GXDepthMapFilter").value(c.input).toMap();
        EXPECT_EQ(a.value(kCIAttributeType).toString(), kCIAttributeTypeScalar);
        EXPECT_DOUBLE_EQ(a.value(kCIAttributeMin).toDouble(), 0.0);
        EXPECT_DOUBLE_EQ(a.value(kCIAttributeMax).toDouble(), 1.0);
        EXPECT_DOUBLE_EQ(a.value(kCIAttributeDefault).toDouble(), c.defaultValue);
        // The identity is 0 for the maximum as well, although its default is 1; the two entries
        // are separate values.
        EXPECT_DOUBLE_EQ(a.value(kCIAttributeIdentity).toDouble(), 0.0);
        EXPECT_DOUBLE_EQ(withDefaults("GXDepthMapFilter")->value(c.input).toDouble(), c.defaultValue);
    }
}

TEST(GXSprayAndColorFilters, SprayRegistersItsAttributeTable)
{
    // A row of the spray's numeric inputs. The identity is tested for presence only, since reading
    // a missing key as a double gives 0, which could not be told from a registered 0.
    struct TypedCase
    {
        QString input;
        QString type;
        double minimum, maximum, defaultValue;
        bool hasIdentity;
    };
    // Short aliases keep each table row on half a line. An angle's limits are in radians and
    // written as rounded decimals, such as 3.14, so the comparison is with those decimals and not
    // with pi.
    const QString S = kCIAttributeTypeScalar, A = kCIAttributeTypeAngle;
    const std::vector<TypedCase> typed{
        {"inputCellSize", S, 5, 500, 50, false},        {"inputAngle", A, -3.14, 3.14, 0, false},
        {"inputAngleTrem", S, 0, 1, 0, true},           {"inputPosTrem", S, 0, 1, 1, false},
        {"inputSizeTrem", S, 0, 1, 0, true},            {"inputLightAngle", A, -3.14, 3.14, 0, false},
        {"inputLightOffset", A, 0, 1.57, 0.785, false}, {"inputPassNumber", S, 1, 50, 5, false},
        {"inputOcclusionWeight", S, 0, 0.3, 0.1, false}, {"inputLightAmount", S, 0, 10, 2, false},
        {"inputLightGlosiness", S, 0, 1, 0.5, false},   {"inputShadowBlur", S, 0, 10, 3, false},
        {"inputShadowOffset", S, 0, 10, 3, false},      {"inputShadowAzimuth", A, 0, 10, 3, false},
        {"inputColorizeAmount", S, -1, 1, 0, false},    {"inputColorizeContrast", S, -1, 1, 0, false},
        {"inputColorizePosterize", S, 0, 1, 1, false},
    };
    const QVariantMap attributes = CIFilter::attributesForFilterName("GXImageSprayFilter");
    // The defaults are read twice, from the class attributes and from an instance after
    // setDefaults, so a table entry that never reaches the instance is caught.
    const std::shared_ptr<CIFilter> spray = withDefaults("GXImageSprayFilter");
    ASSERT_TRUE(spray);
    for (const TypedCase& c : typed) {
        SCOPED_TRACE(c.input.toStdString());
        const QVariantMap a = attributes.value(c.input).toMap();
        EXPECT_EQ(a.value(kCIAttributeType).toString(), c.type);
        EXPECT_DOUBLE_EQ(a.value(kCIAttributeMin).toDouble(), c.minimum);
        EXPECT_DOUBLE_EQ(a.value(kCIAttributeMax).toDouble(), c.maximum);
        EXPECT_DOUBLE_EQ(a.value(kCIAttributeDefault).toDouble(), c.defaultValue);
        EXPECT_EQ(a.contains(kCIAttributeIdentity), c.hasIdentity);
        EXPECT_FALSE(a.contains(kCIAttributeSliderMin));
        EXPECT_FALSE(a.contains(kCIAttributeDisplayName));
        EXPECT_DOUBLE_EQ(spray->value(c.input).toDouble(), c.defaultValue);
    }

    // Inputs whose entry holds a default and no type, limits or identity. They are kept apart from
    // the typed rows because here the absence of those keys is itself checked.
    struct UntypedCase
    {
        QString input;
        QVariant defaultValue;
    };
    const std::vector<UntypedCase> untyped{
        {"inputLightAmbientColor", QVariant::fromValue(CIColor(0, 0, 0, 1))},
        {"inputLightDiffuseColor", QVariant::fromValue(CIColor(0.5, 0.5, 0.5, 1))},
        {"inputLightSpecularColor", QVariant::fromValue(CIColor(1, 1, 1, 1))},
        {"inputShadowColor", QVariant::fromValue(CIColor(0, 0, 0, 1))},
        {"inputDrawDepthMode", false},
        {"inputUseNormals", false},
        {"inputUseLighting", false},
        {"inputUseShadow", false},
        {"inputScreenMode", false},
        {"inputUseMaterialCustomDistribution", 0},
        {"inputCustomDistributionAngle", 0.0},
        {"inputCustomDistributionAngleOffset", 0.0},
        {"inputScale", 1.0},
        {"inputHeightMapScale", 0.3},
    };
    for (const UntypedCase& c : untyped) {
        SCOPED_TRACE(c.input.toStdString());
        const QVariantMap a = attributes.value(c.input).toMap();
        EXPECT_EQ(a.value(kCIAttributeDefault), c.defaultValue);
        for (const QString& absent : {kCIAttributeType, kCIAttributeMin, kCIAttributeMax, kCIAttributeIdentity})
            EXPECT_FALSE(a.contains(absent)) << absent.toStdString();
        // The instance must hold the same value as the table, colours and flags included, so both
        // sides are compared as variants and not converted to double first.
        EXPECT_EQ(spray->value(c.input), c.defaultValue);
    }
    // Not registered: defaults leave them unset.
    for (const char* key : {"inputDrawForExport", "inputOneStepRenderMode", "inputStepNumber", "inputCache"})
        EXPECT_FALSE(attributes.contains(QString::fromLatin1(key))) << key;
    // An unset input reads back as an invalid variant, which is distinct from a flag that is set
    // to false.
    EXPECT_FALSE(spray->value("inputDrawForExport").isValid());

    // setDefaults clears the accumulator of one-step mode.
    set(*spray, "inputAccum", uniform(2, 2, CIFloat4{1, 1, 1, 1}));
    // Without the clearing, a filter reset for a new picture would go on drawing over the old
    // accumulator as soon as one-step mode is used again.
    spray->setDefaults();
    EXPECT_FALSE(spray->value("inputAccum").isValid());
}

// ---- Key colour -----------------------------------------------------------------

TEST(GXSprayAndColorFilters, KeyColourShiftsHueSaturationAndBrightness)
{
    // X, Y and Z of the shift are added to hue, saturation and brightness. Hue counts in turns and
    // wraps round: red at 0 minus 1/3 becomes 2/3, which is blue. Brightness is clamped: 1 + 3
    // stays 1.
    struct Case
    {
        const char* what;
        CIFloat4 input;
        CIVector shift;
        CIFloat4 expected;
    };
    // Pixels are linear, but the shift works on sRGB-encoded values. White has the encoded
    // brightness 1; minus 0.5 leaves 0.5, which is about 0.214 in linear light. Expecting a linear
    // 0.5 would be wrong.
    const float mid = srgbToLinear(0.5f);
    const std::vector<Case> cases{
        {"a third of a turn: red to green", CIFloat4{1, 0, 0, 1}, CIVector(1.0 / 3, 0, 0), CIFloat4{0, 1, 0, 1}},
        {"back a third: red to blue", CIFloat4{1, 0, 0, 1}, CIVector(-1.0 / 3, 0, 0), CIFloat4{0, 0, 1, 1}},
        {"a whole turn", CIFloat4{1, 0, 0, 1}, CIVector(1, 0, 0), CIFloat4{1, 0, 0, 1}},
        {"no saturation: white", CIFloat4{1, 0, 0, 1}, CIVector(0, -1, 0), CIFloat4{1, 1, 1, 1}},
        {"half the brightness", CIFloat4{1, 1, 1, 1}, CIVector(0, 0, -0.5), CIFloat4{mid, mid, mid, 1}},
        {"brightness stays within 0..1", CIFloat4{1, 1, 1, 1}, CIVector(0, 0, 3), CIFloat4{1, 1, 1, 1}},
        {"alpha kept, premultiplied", CIFloat4{0.5f, 0, 0, 0.5f}, CIVector(1.0 / 3, 0, 0), CIFloat4{0, 0.5f, 0, 0.5f}},
        {"transparent stays so", CIFloat4{0, 0, 0, 0}, CIVector(0.2, 0.5, 0.5), CIFloat4{0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<CIFilter> f = filterNamed("GXKeyColorFilter");
        set(*f, "inputColorVector", c.shift);
        // The tolerance is loose compared with the other filters because the colour passes through
        // the sRGB curve and the HSB conversion in both directions.
        expectPixel(onePixel(*f, c.input), c.expected, 2e-3f);
    }

    // No shift: the texture exactly as it is, over its own extent.
    const CIImage texture =
        imageOf(5, 3, [](int x, int y) { return CIFloat4{0.1f * x, 0.2f * y, 0.3f, 0.9f}; }, QPoint(2, -1));
    // The texture starts at (2, -1), so a filter that drops or resets the origin fails the extent
    // check that follows.
    const std::shared_ptr<CIFilter> f = filterNamed("GXKeyColorFilter");
    set(*f, "inputImage", texture);
    set(*f, "inputColorVector", CIVector(0, 0, 0));
    const CIImage out = f->outputImage();
    ASSERT_EQ(out.extent(), texture.extent());
    // Each bitmap is rendered over its own extent, so (x, y) counts from that extent's corner in
    // both. The tolerance of 0 leaves no room for the rounding that a trip through HSB and back
    // would bring: a zero shift has to bypass the conversion.
    const CIBitmap a = render(out, out.extent()), b = render(texture, texture.extent());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            expectPixel(a.pixel(x, y), b.pixel(x, y), 0.0f);

    // Without an image there is nothing.
    EXPECT_TRUE(filterNamed("GXKeyColorFilter")->outputImage().isEmpty());
}

// ---- HSB adjust -----------------------------------------------------------------

TEST(GXSprayAndColorFilters, HSBAdjustTurnsSaturatesAndBrightens)
{
    // With a single lit channel the luminance is easy to follow: the green weight 0.7154 times 0.8
    // gives about 0.572, the number that the grey and colourise cases below come back to.
    const CIFloat4 green{0, 0.8f, 0, 1};
    const CIFloat4 grey{0.5f, 0.5f, 0.5f, 1};

    // Defaults pass the image through unchanged.
    for (const CIFloat4& p : {green, grey, CIFloat4{0.1f, 0.2f, 0.05f, 0.5f}}) {
        // The third pixel has alpha 0.5, so the neutral settings are also checked on a
        // premultiplied colour that is not opaque.
        const std::shared_ptr<CIFilter> f = withDefaults("GXColorHSBAdjustFilter");
        expectPixel(onePixel(*f, p), p, 1e-5f, "defaults");
    }

    // Each row brings its own check and not a fixed colour, because some results are known exactly
    // and others only within bounds.
    struct Case
    {
        const char* what;
        CIFloat4 input;
        CIVector hsb;
        std::function<void(CIFloat4)> check;
    };
    const std::vector<Case> cases{
        {"no saturation: grey", green, CIVector(0, 0, 0, 0),
         [](CIFloat4 p) {
             // Equal channels prove that the colour is gone; the comparison with 0.572 then proves
             // that the grey is the luminance and not, for instance, the mean of the channels,
             // which would be about 0.267.
             EXPECT_NEAR(p[0], p[1], 1e-5);
             EXPECT_NEAR(p[1], p[2], 1e-5);
             EXPECT_NEAR(p[1], 0.7154f * 0.8f, 1e-4);
         }},
        {"brightness adds to every channel", grey, CIVector(0, 1, 0.1, 0),
         [](CIFloat4 p) { expectPixel(p, CIFloat4{0.6f, 0.6f, 0.6f, 1}, 1e-5f); }},
        {"colourise with W 0.5: one reddish colour", green, CIVector(0, 1, 0, 0.5),
         [](CIFloat4 p) {
             // W at 0.5 gives a tint of (1, 0.5, 0.5) in sRGB, or about (1, 0.214, 0.214) in
             // linear light. Scaled by the luminance 0.572 this is about (0.572, 0.122, 0.122).
             const float luminance = 0.7154f * 0.8f;
             expectPixel(p, CIFloat4{luminance, luminance * srgbToLinear(0.5f), luminance * srgbToLinear(0.5f), 1},
                         1e-3f);
         }},
        {"W 0 does not colourise", green, CIVector(0, 1, 0, 0), [](CIFloat4 p) { expectPixel(p, CIFloat4{0, 0.8f, 0, 1}, 1e-5f); }},
        {"W below 0 does not colourise", green, CIVector(0, 1, 0, -1),
         [](CIFloat4 p) { expectPixel(p, CIFloat4{0, 0.8f, 0, 1}, 1e-5f); }},
        {"X 1 turns by 6.28, a little short of a turn", green, CIVector(1, 1, 0, 0),
         [](CIFloat4 p) {
             // A full turn is 6.28319, so 6.28 falls short by about 0.0032 radians. The first
             // check allows that small error; the second demands that it be there, so replacing
             // the constant with an exact 2 pi would fail.
             expectPixel(p, CIFloat4{0, 0.8f, 0, 1}, 5e-3f);
             EXPECT_GT(std::fabs(p[0]) + std::fabs(p[2]), 1e-4f);
         }},
        {"X 1/3 carries green most of the way to blue", green, CIVector(1.0 / 3, 1, 0, 0),
         [](CIFloat4 p) {
             // The turn is 6.28 / 3, or about 2.093 radians. Only bounds are checked, since the
             // rotated colour need not land on pure blue.
             EXPECT_GT(p[2], 0.7f);
             EXPECT_LT(p[1], 0.1f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Defaults first, then the vector: the rectangle keeps its zero default, and a later
        // setDefaults would put the vector back to neutral.
        const std::shared_ptr<CIFilter> f = withDefaults("GXColorHSBAdjustFilter");
        set(*f, "inputHSBVector", c.hsb);
        c.check(onePixel(*f, c.input));
    }
}

// ---- Screen colour ---------------------------------------------------------------

TEST(GXSprayAndColorFilters, ScreenColourLaysTheImageOntoTheBackground)
{
    // All three colours are premultiplied. The expected one is image + background x (1 - image
    // alpha).
    struct Case
    {
        CIFloat4 image, background, expected;
    };
    // In the first row red is 0.5 + 0, blue is 0 + 1 x (1 - 0.5) = 0.5 and alpha is 0.5 + 1 x 0.5
    // = 1. The third and fourth rows are the two ends: a transparent image leaves the background
    // as it is, and a transparent background leaves the image.
    const std::vector<Case> cases{
        {CIFloat4{0.5f, 0, 0, 0.5f}, CIFloat4{0, 0, 1, 1}, CIFloat4{0.5f, 0, 0.5f, 1}},
        {CIFloat4{0, 0, 0, 1}, CIFloat4{1, 1, 1, 1}, CIFloat4{0, 0, 0, 1}},
        {CIFloat4{0, 0, 0, 0}, CIFloat4{0.2f, 0.3f, 0.4f, 0.5f}, CIFloat4{0.2f, 0.3f, 0.4f, 0.5f}},
        {CIFloat4{0.1f, 0.2f, 0.3f, 0.4f}, CIFloat4{0, 0, 0, 0}, CIFloat4{0.1f, 0.2f, 0.3f, 0.4f}},
    };
    for (const Case& c : cases) {
        const std::shared_ptr<CIFilter> f = filterNamed("GXScreenColorFilter");
        set(*f, "inputImage", uniform(1, 1, c.image));
        set(*f, "inputBackgroundImage", uniform(1, 1, c.background));
        expectPixel(render(f->outputImage(), QRectF(0, 0, 1, 1)).pixel(0, 0), c.expected, 1e-6f);
    }

    // The result covers the background's area, whatever the image covers.
    const std::shared_ptr<CIFilter> f = filterNamed("GXScreenColorFilter");
    set(*f, "inputImage", uniform(3, 3, CIFloat4{1, 0, 0, 1}));
    set(*f, "inputBackgroundImage", uniform(4, 4, CIFloat4{0, 1, 0, 1}, QPoint(2, 2)));
    // The image covers 0..3 and the background 2..6 on both axes, so they overlap in the single
    // pixel (2, 2).
    const CIImage out = f->outputImage();
    ASSERT_EQ(out.extent(), QRectF(2, 2, 4, 4));
    const CIBitmap b = render(out, out.extent());
    // Bitmap coordinates count from the extent's corner: (0, 0) is the overlapping pixel (2, 2),
    // and (3, 3) is (5, 5), which lies beyond the image.
    expectPixel(b.pixel(0, 0), CIFloat4{1, 0, 0, 1}, 0, "under the image");
    expectPixel(b.pixel(3, 3), CIFloat4{0, 1, 0, 1}, 0, "background alone");

    // No background, no image.
    const std::shared_ptr<CIFilter> alone = filterNamed("GXScreenColorFilter");
    set(*alone, "inputImage", uniform(3, 3, CIFloat4{1, 0, 0, 1}));
    EXPECT_TRUE(alone->outputImage().isEmpty());
}

// ---- Depth map --------------------------------------------------------------------

TEST(GXSprayAndColorFilters, DepthMapTurnsRedIntoGreyBetweenItsEnds)
{
    // Grey is minimum + red x (maximum - minimum), with red taken after unpremultiplying; green
    // and blue play no part.
    struct Case
    {
        double minimum, maximum;
        CIFloat4 input;
        CIFloat4 expected;
    };
    // With equal ends the range is zero and any red gives that one value, here 0.25. With 0.2 and
    // 0.8, a red of 0.5 gives 0.2 + 0.5 x 0.6 = 0.5.
    const std::vector<Case> cases{
        {0.25, 0.25, CIFloat4{0, 0, 0, 1}, CIFloat4{0.25f, 0.25f, 0.25f, 1}},
        {0.25, 0.25, CIFloat4{1, 0.3f, 0.7f, 1}, CIFloat4{0.25f, 0.25f, 0.25f, 1}},
        {0.2, 0.8, CIFloat4{0, 1, 1, 1}, CIFloat4{0.2f, 0.2f, 0.2f, 1}},
        {0.2, 0.8, CIFloat4{1, 0, 0, 1}, CIFloat4{0.8f, 0.8f, 0.8f, 1}},
        {0.2, 0.8, CIFloat4{0.5f, 0, 0, 1}, CIFloat4{0.5f, 0.5f, 0.5f, 1}},
        // Half transparent: red 0.5 once unpremultiplied, grey premultiplied again.
        {0.2, 0.8, CIFloat4{0.25f, 0, 0, 0.5f}, CIFloat4{0.25f, 0.25f, 0.25f, 0.5f}},
        {0.2, 0.8, CIFloat4{0, 0, 0, 0}, CIFloat4{0, 0, 0, 0}},
        // The export's ends reversed: full red gives the lighter end.
        {1 - 0.9, 1 - 0.1, CIFloat4{1, 0, 0, 1}, CIFloat4{0.9f, 0.9f, 0.9f, 1}},
    };
    for (const Case& c : cases) {
        const std::shared_ptr<CIFilter> f = withDefaults("GXDepthMapFilter");
        set(*f, "inputMinValue", c.minimum);
        set(*f, "inputMaxValue", c.maximum);
        expectPixel(onePixel(*f, c.input), c.expected, 1e-6f);
    }

    // Defaults: red itself as grey, over the image's extent.
    const std::shared_ptr<CIFilter> f = withDefaults("GXDepthMapFilter");
    // The ramp starts at (3, 5), so the extent check below also covers the origin. Its red runs
    // through 0, 0.25, 0.5 and 0.75, which the default ends 0 and 1 must return unchanged as grey.
    const CIImage ramp = imageOf(4, 2, [](int x, int) { return CIFloat4{0.25f * x, 0, 0, 1}; }, QPoint(3, 5));
    set(*f, "inputImage", ramp);
    const CIImage out = f->outputImage();
    ASSERT_EQ(out.extent(), ramp.extent());
    const CIBitmap b = render(out, out.extent());
    for (int x = 0; x < 4; ++x)
        expectPixel(b.pixel(x, 1), CIFloat4{0.25f * x, 0.25f * x, 0.25f * x, 1}, 1e-6f);

    // Without an image: the empty extent, no usable image.
    EXPECT_TRUE(withDefaults("GXDepthMapFilter")->outputImage().extent().isEmpty());
}

// ---- Picture spray: the recipe -------------------------------------------------------

TEST(GXSprayAndColorFilters, SprayPassCountIsRoundedAndBounded)
{
    // Halves round up, so 0.5 gives one pass and 5.5 gives six. Finite numbers are then held
    // within 0..50.
    struct Case
    {
        double passNumber;
        int passes;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Infinity gives 0 and not the upper bound of 50, although a finite 1e9 does give 50: a number
    // that is not finite counts as no passes at all.
    for (const Case& c : {Case{0.4, 0}, Case{0.5, 1}, Case{5.49, 5}, Case{5.5, 6}, Case{50, 50}, Case{51, 50},
                          Case{1e9, 50}, Case{-3, 0}, Case{nan, 0}, Case{inf, 0}, Case{-inf, 0}}) {
        // The pass number is printed on failure because the cases share one line, and the line
        // alone would not tell which of them failed.
        EXPECT_EQ(GXImageSprayFilter::passCount(c.passNumber), c.passes) << c.passNumber;
    }
    // However large the number, a render draws at most 50 passes of nine.
    EXPECT_EQ(GXImageSprayFilter::drawSchedule(1e12, false, 0, false, true).size(), 450u);
}

// The nine in the name's second half means passes, not draws: the shadow test below switches at a
// pass number and covers whole passes of nine draws.
TEST(GXSprayAndColorFilters, SprayDrawsNinePerPassShadowsInTheLastNine)
{
    using Draw = GXImageSprayFilter::Draw;
    // The arguments are, in order, the pass number, one-step mode, the step asked for, depth mode
    // and whether shadows are on.
    const std::vector<Draw> draws = GXImageSprayFilter::drawSchedule(20, false, 0, false, true);
    ASSERT_EQ(draws.size(), 180u);
    for (size_t n = 0; n < draws.size(); ++n) {
        const Draw& d = draws[n];
        // A pass finishes its nine neighbours before the next one begins. The later passes lie on
        // top, so this order decides what the picture looks like.
        EXPECT_EQ(d.pass, int(n / 9));
        EXPECT_EQ(d.neighbour, int(n % 9));
        // Exactly one draw is marked as the first, however many passes there are.
        EXPECT_EQ(d.first, n == 0);
        // With 20 passes the last nine are 11 to 19, since 20 - 9 = 11. Passes 0 to 10 are drawn
        // without shadows.
        EXPECT_EQ(d.withShadow, d.pass >= 11) << "pass " << d.pass;
    }
    // The neighbours in drawing order.
    const std::array<QPoint, 9> order{QPoint(-1, -1), QPoint(0, -1), QPoint(1, -1), QPoint(-1, 0), QPoint(0, 0),
                                      QPoint(1, 0),   QPoint(-1, 1), QPoint(0, 1),  QPoint(1, 1)};
    // The cell itself, (0, 0), is at index 4 and so is the fifth draw of a pass. The depth-mode
    // test further down takes its expected grey of 4/9 from this place, so reordering the list
    // changes that number too.
    EXPECT_EQ(GXImageSprayFilter::neighbours, order);

    // With shadows on and a single pass, only the very first draw goes
    // without; without shadows, none has one.
    const std::vector<Draw> one = GXImageSprayFilter::drawSchedule(1, false, 0, false, true);
    // A single pass is always among the last nine, so all its draws would have shadows but for the
    // separate rule that the very first draw goes without.
    for (const Draw& d : one)
        EXPECT_EQ(d.withShadow, d.neighbour != 0);
    for (const Draw& d : GXImageSprayFilter::drawSchedule(3, false, 0, false, false))
        EXPECT_FALSE(d.withShadow);

    // One-step mode draws the one pass asked for; pass 0 still starts fresh.
    const std::vector<Draw> step = GXImageSprayFilter::drawSchedule(20, true, 7, false, true);
    // Asking for step 7 of 20 gives nine draws and not 180. None of them is marked as first,
    // because pass 7 continues a picture that already exists.
    ASSERT_EQ(step.size(), 9u);
    for (const Draw& d : step) {
        EXPECT_EQ(d.pass, 7);
        EXPECT_FALSE(d.first);
    }
    EXPECT_TRUE(GXImageSprayFilter::drawSchedule(20, true, 0, false, true).front().first);
    // The rounded pass count still applies in one-step mode: 0.4 rounds to no passes, so not even
    // step 0 can be drawn.
    EXPECT_TRUE(GXImageSprayFilter::drawSchedule(0.4, true, 0, false, true).empty());
}

// Two depth rules are compared here: one for depth mode, where the depth becomes the visible grey,
// and one for ordinary drawing.
TEST(GXSprayAndColorFilters, SprayDepthRisesWithTheDrawingOrder)
{
    // In depth mode the value is the draw's place among all draws: 0 for the first and 17/18 for
    // the last of two passes, so it never reaches 1.
    const auto depth = GXImageSprayFilter::drawSchedule(2, false, 0, true, false);
    ASSERT_EQ(depth.size(), 18u);
    for (size_t n = 0; n < 18; ++n)
        EXPECT_NEAR(depth[n].depth, n / 18.0, 1e-6) << n;
    // Outside depth mode the depth starts at -5 and rises with the neighbour only, still divided
    // by the total of 18. It starts again with each pass: draw 9 is back at -5, and draw 17 is at
    // -5 + 8/18, or about -4.556.
    const auto flat = GXImageSprayFilter::drawSchedule(2, false, 0, false, false);
    for (size_t n = 0; n < 18; ++n)
        EXPECT_NEAR(flat[n].depth, -5.0 + (n % 9) / 18.0, 1e-6) << n;
}

TEST(GXSprayAndColorFilters, SprayShadowScaleLightFactorAndToneCurve)
{
    // k is the factor by which the shadow image is drawn smaller than the result.
    struct ScaleCase
    {
        double blur;
        bool forExport;
        double k;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // For export the values follow powers of two that bring the blur down to 8 or less: 8 needs
    // none, 8.5 needs 2, and 20 needs 4, leaving a blur of 5. On the screen k is blur / 2, so 3
    // gives 1.5. In both modes NaN gives 1 and huge blurs stop at 65536.
    for (const ScaleCase& c : {ScaleCase{20, true, 4}, ScaleCase{8, true, 1}, ScaleCase{8.5, true, 2},
                               ScaleCase{0, true, 1}, ScaleCase{3, false, 1.5}, ScaleCase{10, false, 5},
                               // The screen's blur / 2 gets a floor of 1 (a blur of 0 would give 0).
                               ScaleCase{0, false, 1}, ScaleCase{1, false, 1}, ScaleCase{nan, false, 1},
                               ScaleCase{nan, true, 1}, ScaleCase{1e300, true, 65536},
                               ScaleCase{1e300, false, 65536}}) {
        EXPECT_DOUBLE_EQ(GXImageSprayFilter::shadowScale(c.blur, c.forExport), c.k)
            << c.blur << (c.forExport ? " export" : " screen");
    }

    // With lighting off the factor is 0 whatever the amount. With lighting on it is 1 - amount /
    // 30, so 15 gives 0.5, and from 30 upwards it stays at 0.001 and never reaches 0, the value
    // for no lighting.
    EXPECT_DOUBLE_EQ(GXImageSprayFilter::lightFactor(false, 5), 0.0);
    EXPECT_DOUBLE_EQ(GXImageSprayFilter::lightFactor(true, 15), 0.5);
    EXPECT_DOUBLE_EQ(GXImageSprayFilter::lightFactor(true, 30), 0.001);
    EXPECT_DOUBLE_EQ(GXImageSprayFilter::lightFactor(true, 100), 0.001);
    EXPECT_DOUBLE_EQ(GXImageSprayFilter::lightFactor(true, 0), 1.0);

    // The curve has five points that pass through (0.5, 0.5) at each contrast tested.
    struct CurveCase
    {
        double contrast;
        std::array<QPointF, 5> points;
    };
    // At contrast 1 the inputs 0.45..0.55 stretch over the full output range, a slope of 10. At -1
    // the axes swap and the full input range is squeezed into 0.45..0.55, a slope of 0.1. Contrast
    // 0 is the straight line that changes nothing.
    const std::vector<CurveCase> curves{
        {1, {QPointF(0.45, 0), QPointF(0.475, 0.25), QPointF(0.5, 0.5), QPointF(0.525, 0.75), QPointF(0.55, 1)}},
        {-1, {QPointF(0, 0.45), QPointF(0.25, 0.475), QPointF(0.5, 0.5), QPointF(0.75, 0.525), QPointF(1, 0.55)}},
        {0, {QPointF(0, 0), QPointF(0.25, 0.25), QPointF(0.5, 0.5), QPointF(0.75, 0.75), QPointF(1, 1)}},
    };
    for (const CurveCase& c : curves) {
        const std::array<QPointF, 5> points = GXImageSprayFilter::colorizeToneCurvePoints(c.contrast);
        for (int p = 0; p < 5; ++p) {
            EXPECT_NEAR(points[size_t(p)].x(), c.points[size_t(p)].x(), 1e-12) << c.contrast << " point " << p;
            EXPECT_NEAR(points[size_t(p)].y(), c.points[size_t(p)].y(), 1e-12) << c.contrast << " point " << p;
        }
    }
}

TEST(GXSprayAndColorFilters, SprayRegionsOfInterestFollowTheirSamplers)
{
    // The regions depend on nothing but this context and the destination, so they can be checked
    // without building a filter or rendering.
    GXImageSprayFilter::RegionContext c;
    c.cellMapExtent = QRectF(0, 0, 100, 80);
    c.materialExtent = QRectF(0, 0, 16, 16);
    c.randomExtent = QRectF(0, 0, 256, 256);
    c.scale = 2;
    c.cellSize = 10;
    // The shadow check at the end of the test uses this scale and the offset below: (40 - 6) / 2 =
    // 17 and 40 / 2 = 20, with the size 20 / 2 = 10.
    c.shadowScale = 2;
    c.shadowOffset = QPointF(6, 0);
    const QRectF d(40, 40, 20, 20);

    // The accumulator at the destination only; random texture and material whole.
    EXPECT_EQ(GXImageSprayFilter::regionOfMaterial(0, d, c), d);
    // The first argument is the sampler's index in the kernel concerned, and the same image can
    // have different indexes: the random texture is sampler 2 here and sampler 1 for
    // regionOfMaterial2 and regionOfMaterial3. A change in a kernel's argument order needs the
    // same change in its region function.
    EXPECT_EQ(GXImageSprayFilter::regionOfMaterial(2, d, c), c.randomExtent);
    EXPECT_EQ(GXImageSprayFilter::regionOfMaterial(3, d, c), c.materialExtent);
    EXPECT_EQ(GXImageSprayFilter::regionOfMaterial(4, d, c), c.materialExtent);
    EXPECT_EQ(GXImageSprayFilter::regionOfMaterial(9, d, c), d);
    EXPECT_EQ(GXImageSprayFilter::regionOfMaterialSenzaShadow(0, d, c), d);
    EXPECT_EQ(GXImageSprayFilter::regionOfMaterialSenzaShadow(2, d, c), c.randomExtent);
    EXPECT_EQ(GXImageSprayFilter::regionOfMaterial2(0, d, c), d);
    EXPECT_EQ(GXImageSprayFilter::regionOfMaterial2(1, d, c), c.randomExtent);
    EXPECT_EQ(GXImageSprayFilter::regionOfMaterial3(1, d, c), c.randomExtent);
    EXPECT_EQ(GXImageSprayFilter::regionOfMaterial3(2, d, c), c.materialExtent);

    // The cell map (and the colour map, in the same frame) around the
    // destination brought to the input frame, within the cell map.
    for (const QRectF& r : {GXImageSprayFilter::regionOfMaterial(1, d, c), GXImageSprayFilter::regionOfMaterial(6, d, c),
                            GXImageSprayFilter::regionOfMaterialSenzaShadow(1, d, c),
                            GXImageSprayFilter::regionOfMaterialSenzaShadow(5, d, c)}) {
        // Divided by the scale of 2, the destination (40, 40, 20, 20) becomes (20, 20, 10, 10). A
        // margin of 20, two cells of 10, on each side makes it (0, 0, 50, 50). Copies from
        // neighbouring cells reach into the destination, so a smaller region would cut them off.
        EXPECT_TRUE(r.contains(QRectF(20 - 20, 20 - 20, 10 + 40, 10 + 40))) << r.x() << " " << r.width();
        // The lower bound above would accept a region of any size; this upper bound keeps it
        // within the cell map.
        EXPECT_TRUE(c.cellMapExtent.contains(r));
    }
    // This region is not divided by the scale: the margin of 20 goes directly round the
    // destination's own coordinates, giving (20, 20, 60, 60).
    EXPECT_TRUE(GXImageSprayFilter::regionOfMaterial3(0, d, c).contains(QRectF(40 - 20, 40 - 20, 20 + 40, 20 + 40)));
    // The shadow image where the shifted destination falls at 1/k.
    EXPECT_TRUE(GXImageSprayFilter::regionOfMaterial(5, d, c).contains(QRectF(17, 20, 10, 10)));
}

// ---- Picture spray: rendered ------------------------------------------------------------

// A 16 x 16 material, transparent but for `pixel` inside the block [x0, x1) x [y0, y1).
CIImage materialWithBlock(int x0, int y0, int x1, int y1, CIFloat4 pixel = CIFloat4{1, 0, 0, 1})
{
    return imageOf(16, 16, [=](int x, int y) {
        return x >= x0 && x < x1 && y >= y0 && y < y1 ? pixel : CIFloat4{0, 0, 0, 0};
    });
}

// Copies without jitter, one per cell of 20 over an even 60 x 60 surface: the
// copies sit on the cell centres (10 + 20 i, 10 + 20 j), 25 pixels wide (1.25
// cells), so a block of 4 of the 16 material pixels covers 6.25 pixels. No
// occlusion: later copies leave what lies beneath them as it is.
std::shared_ptr<CIFilter> plainSpray(const CIImage& material)
{
    // The defaults have to come first. Applied after the settings below, they would restore the
    // position jitter of 1, the five passes and the occlusion of 0.1, and the copies would no
    // longer sit on the cell centres.
    const std::shared_ptr<CIFilter> f = withDefaults("GXImageSprayFilter");
    set(*f, "inputImage", uniform(60, 60, CIFloat4{1, 1, 1, 1}));
    set(*f, "inputSprayMaterial", material);
    set(*f, "inputCellSize", 20);
    set(*f, "inputPosTrem", 0);
    set(*f, "inputPassNumber", 1);
    set(*f, "inputOcclusionWeight", 0);
    return f;
}

TEST(GXSprayAndColorFilters, SprayWithoutMaterialOrPassesGivesNothing)
{
    const std::shared_ptr<CIFilter> none = withDefaults("GXImageSprayFilter");
    set(*none, "inputImage", uniform(20, 20, CIFloat4{1, 1, 1, 1}));
    // The surface is set and the pass number has its default of 5, so the missing material is the
    // only reason for the empty result.
    EXPECT_TRUE(none->outputImage().isEmpty());

    // Pass number 0.4: no pass, the empty accumulator.
    const std::shared_ptr<CIFilter> f = plainSpray(materialWithBlock(6, 6, 10, 10));
    set(*f, "inputPassNumber", 0.4);
    EXPECT_TRUE(f->outputImage().isEmpty());
    set(*f, "inputPassNumber", 0.5);
    // The same filter draws again once its pass number rounds to 1, so the empty result before it
    // came from the pass count and not from the other inputs.
    EXPECT_FALSE(f->outputImage().isEmpty());
}

TEST(GXSprayAndColorFilters, SprayPlacesOneCopyPerCellAtItsScale)
{
    // The side is the 60 pixels of the input times the scale, since the result is drawn in the
    // scaled frame.
    struct Case
    {
        double scale;
        int side;
    };
    for (const Case& c : {Case{1, 60}, Case{2, 120}}) {
        SCOPED_TRACE(c.scale);
        const std::shared_ptr<CIFilter> f = plainSpray(materialWithBlock(6, 6, 10, 10));
        set(*f, "inputScale", c.scale);
        const CIImage out = f->outputImage();
        ASSERT_EQ(out.extent(), QRectF(0, 0, c.side, c.side));
        const CIBitmap b = render(out, out.extent());
        ASSERT_FALSE(b.isNull());
        // Cell size and surface grow together, so there are three cells along each side at either
        // scale. At scale 2 the cells are 40 wide and the centres are at 20, 60 and 100.
        const double cell = 20 * c.scale;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                const int x = int(cell * (i + 0.5)), y = int(cell * (j + 0.5));
                expectPixel(b.pixel(x, y), CIFloat4{1, 0, 0, 1}, 1e-4f, "copy centre");
                // Well inside the block (3.1 pixels either way at scale 1).
                const int reach = int(c.scale);
                expectPixel(b.pixel(x - reach, y + reach), CIFloat4{1, 0, 0, 1}, 1e-4f, "inside the block");
                // Half a block is 3.125 pixels at scale 1 and the next copy's block begins almost
                // 17 pixels from this centre, so 5 pixels away lies in the gap between them.
                // Multiplying by the scale keeps it there at scale 2.
                const int away = int(5 * c.scale);
                expectPixel(b.pixel(x + away, y), CIFloat4{0, 0, 0, 0}, 0, "beside the block");
                // The last pixel before the cell's far corner lies about 10 pixels from the centre
                // on both axes. Zero tolerance here shows that the transparent part of the
                // material leaves no trace.
                expectPixel(b.pixel(int(cell * (i + 1)) - 1, int(cell * (j + 1)) - 1), CIFloat4{0, 0, 0, 0}, 0, "cell corner");
            }
        }
    }
}

TEST(GXSprayAndColorFilters, SprayTurnsItsCopiesByTheAngle)
{
    // The block right of the material's centre: at angle 0 it lies right of
    // each copy's centre, a quarter turn (y up, anticlockwise) takes it above.
    const CIImage material = materialWithBlock(11, 6, 14, 10);
    struct Case
    {
        double angle;
        QPoint lit, dark;
    };
    // The block spans 3 to 6 material pixels from the centre, and 25 / 16 = 1.5625 pixels for each
    // puts it about 4.7 to 9.4 pixels out. The probe at 17 is 7 pixels from the centre at 10 and
    // so hits it; after half a turn the probe at 3 does so on the left.
    for (const Case& c : {Case{0, QPoint(17, 10), QPoint(10, 17)}, Case{M_PI / 2, QPoint(10, 17), QPoint(17, 10)},
                          Case{M_PI, QPoint(3, 10), QPoint(17, 10)}}) {
        SCOPED_TRACE(c.angle);
        const std::shared_ptr<CIFilter> f = plainSpray(material);
        set(*f, "inputAngle", c.angle);
        const CIBitmap b = render(f->outputImage(), QRectF(0, 0, 60, 60));
        EXPECT_GT(b.pixel(c.lit.x(), c.lit.y())[3], 0.9f);
        // Zero is exact and not a small bound, because the dark point lies outside this copy's
        // block and those of the neighbouring copies.
        EXPECT_EQ(b.pixel(c.dark.x(), c.dark.y())[3], 0.0f);
    }
}

TEST(GXSprayAndColorFilters, SprayResultIsPremultipliedAndDepthModeDrawsItsOrder)
{
    // A half-transparent block comes out premultiplied.
    const std::shared_ptr<CIFilter> f = plainSpray(materialWithBlock(6, 6, 10, 10, CIFloat4{0.5f, 0, 0, 0.5f}));
    // Pixel (30, 30) is the centre of the middle cell. An unpremultiplied result would have red at
    // 1, and one premultiplied twice would have 0.25.
    expectPixel(render(f->outputImage(), QRectF(30, 30, 1, 1)).pixel(0, 0), CIFloat4{0.5f, 0, 0, 0.5f}, 1e-4f);

    // In depth mode a copy is a grey of its draw's depth: the copies of their
    // own cells come with the fifth draw of the only pass, depth 4/9.
    const std::shared_ptr<CIFilter> depth = plainSpray(materialWithBlock(6, 6, 10, 10));
    // The material is the same red block as in the placement test, so a grey result shows that its
    // colour is replaced and only its shape is used.
    depth->setValue(true, "inputDrawDepthMode");
    const CIBitmap b = render(depth->outputImage(), QRectF(0, 0, 60, 60));
    const float g = 4.0f / 9.0f;
    // The three points are cell centres. The four draws that follow the fifth place copies
    // belonging to neighbouring cells, which are transparent at these points, so the grey of 4/9
    // is not covered again.
    for (const QPoint& p : {QPoint(10, 10), QPoint(30, 50), QPoint(50, 30)})
        expectPixel(b.pixel(p.x(), p.y()), CIFloat4{g, g, g, 1}, 1e-5f, "depth");
    expectPixel(b.pixel(20, 20), CIFloat4{0, 0, 0, 0}, 0, "between copies");
}

TEST(GXSprayAndColorFilters, SprayCastsShadowsAwayFromTheLight)
{
    // Screen: shadow offset 5 towards +x (azimuth 0), drawn at 1/1.5.
    const std::shared_ptr<CIFilter> f = plainSpray(materialWithBlock(6, 6, 10, 10));
    // Shadows are off by default. Although this is a single pass, its first draw has no shadow;
    // the cells' own copies come with the fifth draw and do cast one.
    f->setValue(true, "inputUseShadow");
    set(*f, "inputShadowOffset", 5);
    set(*f, "inputShadowAzimuth", 0);
    set(*f, "inputShadowBlur", 3);
    set(*f, "inputShadowColor", CIColor(0, 0, 1, 1));
    const CIBitmap b = render(f->outputImage(), QRectF(0, 0, 60, 60));
    expectPixel(b.pixel(10, 10), CIFloat4{1, 0, 0, 1}, 1e-4f, "the copy over its shadow");
    // The copy's block ends about 3.1 pixels from its centre at 10, and the shadow, moved by 5,
    // covers about 11.9 to 18.1. Pixel 16 therefore shows shadow only. The tolerance of 0.05
    // allows for the shadow being drawn smaller and scaled up again.
    expectPixel(b.pixel(16, 10), CIFloat4{0, 0, 1, 1}, 0.05f, "shadow beside the copy");
    // On the left the copy begins at about 6.9 and the shadow further right still, so pixel 4 must
    // stay empty.
    expectPixel(b.pixel(4, 10), CIFloat4{0, 0, 0, 0}, 0, "nothing on the other side");

    // Export: the shadow is rendered at 1/4 and blurred, still to the +x side.
    set(*f, "inputShadowBlur", 20);
    // A blur of 20 means a scale of 4 in export, where the screen would use 20 / 2 = 10.
    f->setValue(true, "inputDrawForExport");
    const CIBitmap e = render(f->outputImage(), QRectF(0, 0, 60, 60));
    expectPixel(e.pixel(10, 10), CIFloat4{1, 0, 0, 1}, 1e-4f, "export copy");
    // The two pixels lie on opposite sides of the copy and outside its block. A blurred shadow may
    // spread to both, so only the greater alpha on the +x side is required, not a particular
    // value.
    EXPECT_GT(e.pixel(15, 10)[3], e.pixel(5, 10)[3] + 1e-4f);
}

TEST(GXSprayAndColorFilters, SprayTintsFromTheColourMapAndContinuesAnAccumulator)
{
    // Colourise amount -1 multiplies the copy's colour by the map's.
    const std::shared_ptr<CIFilter> f = plainSpray(materialWithBlock(6, 6, 10, 10, CIFloat4{1, 1, 1, 1}));
    set(*f, "inputColorizeMap", uniform(60, 60, CIFloat4{0, 1, 0, 1}));
    set(*f, "inputColorizeAmount", -1);
    // White times the map's green (0, 1, 0) is green itself, so the map's colour can be read
    // straight from the copy.
    expectPixel(render(f->outputImage(), QRectF(30, 30, 1, 1)).pixel(0, 0), CIFloat4{0, 1, 0, 1}, 1e-4f, "tinted");

    // One-step mode draws one pass over the accumulator it is given.
    const std::shared_ptr<CIFilter> step = plainSpray(materialWithBlock(6, 6, 10, 10));
    // Step 0 is used with an accumulator already set, which shows that the first pass does not
    // discard a picture that was handed in.
    step->setValue(true, "inputOneStepRenderMode");
    step->setValue(0, "inputStepNumber");
    set(*step, "inputAccum", uniform(60, 60, CIFloat4{0, 0, 1, 1}));
    const CIBitmap b = render(step->outputImage(), QRectF(0, 0, 60, 60));
    expectPixel(b.pixel(10, 10), CIFloat4{1, 0, 0, 1}, 1e-4f, "copy");
    // The point (20, 20) is the corner between four cells, where no block reaches, so the
    // accumulator's blue has to come through untouched.
    expectPixel(b.pixel(20, 20), CIFloat4{0, 0, 1, 1}, 1e-6f, "accumulator");

    // With occlusion, what lies beneath the copies darkens near them.
    set(*step, "inputOcclusionWeight", 0.3);
    // The same filter is rendered again with only the occlusion changed. The point lies about 10
    // pixels from the nearest centres: inside the 25-pixel squares of the copies, though outside
    // their opaque blocks.
    const CIBitmap o = render(step->outputImage(), QRectF(0, 0, 60, 60));
    expectPixel(o.pixel(10, 10), CIFloat4{1, 0, 0, 1}, 1e-4f, "copy");
    EXPECT_LT(o.pixel(20, 20)[2], 0.99f);
    // Occlusion darkens the colour and leaves the alpha alone, so an opaque picture stays opaque.
    EXPECT_FLOAT_EQ(o.pixel(20, 20)[3], 1.0f);
}

// A spray with everything on: jitter, several passes, shadows, a colour map,
// lighting with material normals, a custom distribution, a scale.
std::shared_ptr<CIFilter> busySpray()
{
    // Each call builds a new filter from the same fixed inputs. The repeat test relies on this,
    // and the tests that change an input get an instance of their own.
    const std::shared_ptr<CIFilter> f = withDefaults("GXImageSprayFilter");
    const CIImage disc = imageOf(50, 40, [](int x, int y) {
        const double dx = x - 25, dy = y - 20;
        return dx * dx + dy * dy < 18 * 18 ? CIFloat4{1, 1, 1, 1} : CIFloat4{0, 0, 0, 0};
    });
    set(*f, "inputCache", disc);
    // The order matters: the disc has to be set as the cache input before the normal map is asked
    // for, since that method builds the map from it and returns an empty image without it.
    auto spray = std::dynamic_pointer_cast<GXImageSprayFilter>(f);
    set(*f, "inputImage", spray->intermediateCacheForRadius(6));
    set(*f, "inputSprayMaterial", imageOf(12, 10, [](int x, int y) {
            // The factor multiplies the whole pixel, alpha included, so the first two rows and
            // columns are half transparent and still correctly premultiplied.
            return CIFloat4{0.08f * x, 0.1f * y, 0.5f, 1} * (x > 1 && y > 1 ? 1.0f : 0.5f);
        }));
    set(*f, "inputSprayMaterialNormals", uniform(12, 10, CIFloat4{0.5f, 0.5f, 1, 1}));
    set(*f, "inputColorizeMap", imageOf(50, 40, [](int x, int y) { return CIFloat4{x / 50.0f, y / 40.0f, 0.3f, 1}; }));
    set(*f, "inputColorizeAmount", 0.6);
    set(*f, "inputColorizeContrast", 0.5);
    set(*f, "inputCustomDistributionMap", imageOf(50, 40, [](int x, int) { return CIFloat4{1, 1, 1, 1} * (x / 50.0f); }));
    f->setValue(2, "inputUseMaterialCustomDistribution");
    f->setValue(true, "inputUseLighting");
    f->setValue(true, "inputUseShadow");
    f->setValue(true, "inputUseNormals");
    set(*f, "inputCellSize", 9);
    set(*f, "inputAngleTrem", 1);
    set(*f, "inputSizeTrem", 0.5);
    set(*f, "inputPassNumber", 3);
    set(*f, "inputScale", 1.5);
    set(*f, "inputShadowBlur", 4);
    // Three passes make 27 draws. All three are among the last nine passes, so every draw but the
    // first has its shadow, and the shadow path is used throughout.
    return f;
}

TEST(GXSprayAndColorFilters, SprayIsTheSameWholeOrInPiecesAndEveryTime)
{
    const CIImage out = busySpray()->outputImage();
    // The 50 x 40 surface times the scale of 1.5 gives 75 x 60.
    ASSERT_EQ(out.extent(), QRectF(0, 0, 75, 60));
    const CIBitmap whole = render(out, out.extent());
    ASSERT_FALSE(whole.isNull());
    int covered = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 75; ++x)
            covered += whole.pixel(x, y)[3] > 0.5f ? 1 : 0;
    // Guards the comparisons below: an empty picture would match its own pieces perfectly and
    // prove nothing.
    EXPECT_GT(covered, 200);

    // Rendered in pieces, each piece asks only for what it needs.
    for (const QRect& piece : {QRect(0, 0, 31, 23), QRect(31, 0, 44, 23), QRect(0, 23, 40, 37), QRect(40, 23, 35, 37)}) {
        // The four pieces cover the 75 x 60 picture without gaps, with the vertical seam at 31 in
        // the lower rows and at 40 in the others. If a region of interest is too small, copies or
        // shadows are cut off at a seam and differ from the whole picture.
        const CIBitmap part = render(out, piece);
        ASSERT_FALSE(part.isNull());
        for (int y = 0; y < piece.height(); ++y)
            for (int x = 0; x < piece.width(); ++x)
                expectPixel(part.pixel(x, y), whole.pixel(piece.x() + x, piece.y() + y), 1e-6f,
                            "pixel " + std::to_string(piece.x() + x) + "," + std::to_string(piece.y() + y));
        // Stops after the first bad piece, as a single fault can otherwise report thousands of
        // pixels.
        if (HasFailure())
            return;
    }

    // The same inputs give the same spray from another instance.
    const CIBitmap again = render(busySpray()->outputImage(), out.extent());
    // Zero tolerance is possible because the jitter is read from a fixed random texture and not
    // drawn afresh for each instance.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 75; ++x)
            expectPixel(again.pixel(x, y), whole.pixel(x, y), 0);
}

TEST(GXSprayAndColorFilters, SprayWithHostileNumbersStaysBounded)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // One input to replace in the busy spray; the others keep their ordinary values, so a failure
    // points at a single number.
    struct Case
    {
        const char* key;
        double value;
    };
    const std::vector<Case> cases{
        {"inputPassNumber", 1e9},  {"inputPassNumber", nan},   {"inputCellSize", 0},     {"inputCellSize", 1e-30},
        {"inputCellSize", 1e30},   {"inputCellSize", nan},     {"inputCellSize", -20},   {"inputScale", 0},
        {"inputScale", -2},        {"inputScale", nan},        {"inputScale", 1e6},      {"inputShadowBlur", 1e30},
        {"inputShadowBlur", nan},  {"inputShadowOffset", inf}, {"inputShadowAzimuth", nan}, {"inputPosTrem", nan},
        {"inputAngle", inf},       {"inputSizeTrem", -5},      {"inputStepNumber", 1e12}, {"inputLightAmount", -inf},
        {"inputHeightMapScale", nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
        const std::shared_ptr<CIFilter> f = busySpray();
        // One-step mode limits each case to nine draws; otherwise a pass number of 1e9 would mean
        // the full 450. The step is set before the case's own value, so that the step number of
        // 1e12 replaces it and is not overwritten.
        f->setValue(true, "inputOneStepRenderMode");
        set(*f, "inputStepNumber", 1);
        set(*f, QString::fromLatin1(c.key), c.value);
        const CIImage out = f->outputImage();
        // A small rectangle renders (or the recipe is empty); nothing crashes.
        const CIBitmap b = render(out, QRectF(0, 0, 16, 16));
        // A null bitmap is accepted here: a pass number of NaN, for example, counts as no passes
        // and leaves nothing to render.
        if (!b.isNull()) {
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    for (int k = 0; k < 4; ++k)
                        ASSERT_FALSE(std::isnan(b.pixel(x, y)[k]));
        }
    }
    // Export with a huge blur and scale: the shadow bitmap is refused, not allocated.
    const std::shared_ptr<CIFilter> f = busySpray();
    // This picture is drawn outside one-step mode, with the pass number cut to 1 to keep it at
    // nine draws.
    f->setValue(true, "inputDrawForExport");
    set(*f, "inputScale", 1e6);
    set(*f, "inputPassNumber", 1);
    // At this scale the surface is 50 million by 40 million pixels. An 8 x 8 corner of it must
    // still render, so the picture has to survive without its shadow.
    EXPECT_FALSE(render(f->outputImage(), QRectF(0, 0, 8, 8)).isNull());
}

// ---- Picture spray: normal map and random texture -------------------------------------

TEST(GXSprayAndColorFilters, SprayNormalMapRisesInsideTheContent)
{
    const std::shared_ptr<CIFilter> f = withDefaults("GXImageSprayFilter");
    // Both pointers refer to the same object: inputs are set by key through the base class, while
    // the normal-map methods exist only on the derived one.
    auto spray = std::dynamic_pointer_cast<GXImageSprayFilter>(f);
    ASSERT_TRUE(spray);
    // No cache input has been set yet, so there is nothing to build a map from.
    EXPECT_TRUE(spray->intermediateCacheForRadius(8).isEmpty());

    set(*f, "inputCache", imageOf(60, 60, [](int x, int y) {
            return x >= 10 && x < 50 && y >= 10 && y < 50 ? CIFloat4{1, 1, 1, 1} : CIFloat4{0, 0, 0, 0};
        }));
    const CIImage normals = spray->intermediateCacheForRadius(8);
    ASSERT_EQ(normals.extent(), QRectF(0, 0, 60, 60));
    const CIBitmap b = render(normals, normals.extent());
    // The centre is 20 pixels from the nearest edge, far beyond the radius of 8, so the ground is
    // level. A level normal points straight up and is stored as (0.5, 0.5, 1), with 0.5 standing
    // for no lean on an axis.
    expectPixel(b.pixel(30, 30), CIFloat4{0.5f, 0.5f, 1, 1}, 1e-3f, "flat top");
    expectPixel(b.pixel(4, 30), CIFloat4{0, 0, 0, 0}, 0, "outside");
    // The ground rises inwards: normals lean outwards near each edge.
    EXPECT_LT(b.pixel(12, 30)[0], 0.45f);
    // The probes lie two pixels inside the first and last content columns, 10 and 49, and likewise
    // for the rows. Values below 0.5 lean towards -x or -y and values above it towards +x or +y,
    // so a flipped axis or swapped channels would fail.
    EXPECT_GT(b.pixel(47, 30)[0], 0.55f);
    EXPECT_LT(b.pixel(30, 12)[1], 0.45f);
    EXPECT_GT(b.pixel(30, 47)[1], 0.55f);

    // In pieces as whole: the slopes read one pixel beyond each piece.
    const CIBitmap piece = render(normals, QRectF(10, 10, 7, 9));
    // The piece starts exactly at the content's corner (10, 10), where the slopes change most and
    // need pixels from outside the piece.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 7; ++x)
            expectPixel(piece.pixel(x, y), b.pixel(10 + x, 10 + y), 1e-6f);

    // A finished normal map is handed back as the very same image and not processed a second time.
    EXPECT_TRUE(spray->normalsCacheFromImage(normals).isSameImage(normals));
}

TEST(GXSprayAndColorFilters, SprayHardMaskAndRandomTexture)
{
    // Alpha rises to 1 above 1/32 and falls to 0 below, colour kept.
    const CIImage ramp = imageOf(3, 1, [](int x, int) {
        // The threshold 1/32 is 0.03125, so 0.03 and 0.04 lie close to it on either side.
        const float a = x == 0 ? 0.03f : (x == 1 ? 0.04f : 0.8f);
        // Each pixel is the same colour (0.5, 0.25, 0) premultiplied by its own alpha. Above the
        // threshold all of them must come out alike: 0.02 / 0.04 = 0.5 at alpha 1, just as 0.4 /
        // 0.8 does.
        return CIFloat4{0.5f * a, 0.25f * a, 0, a};
    });
    const CIBitmap b = render(imageByApplyingKernel(ramp, GXImageSprayKernels::riseAlphaKernel()), QRectF(0, 0, 3, 1));
    expectPixel(b.pixel(0, 0), CIFloat4{0, 0, 0, 0}, 1e-6f, "below");
    expectPixel(b.pixel(1, 0), CIFloat4{0.5f, 0.25f, 0, 1}, 1e-5f, "above");
    expectPixel(b.pixel(2, 0), CIFloat4{0.5f, 0.25f, 0, 1}, 1e-5f, "well above");

    const CIImage random = GXImageSprayFilter::randomImage();
    ASSERT_FALSE(random.isEmpty());
    // Repeated calls return one shared image. Were it made anew with other values each time,
    // sprays with equal inputs would no longer match.
    EXPECT_TRUE(GXImageSprayFilter::randomImage().isSameImage(random));
    const QRectF e = random.extent();
    // The row read below is 16 pixels wide and has to lie within the texture.
    EXPECT_GE(e.width(), 16);
    // A table of varied values.
    const CIBitmap t = render(random, QRectF(0, 0, 16, 1));
    // The bounds start crossed, so the first value replaces at least one of them. A constant row
    // would end with high equal to low and fail the spread check.
    float low = 1, high = 0;
    for (int x = 0; x < 16; ++x) {
        low = std::min(low, t.pixel(x, 0)[0]);
        high = std::max(high, t.pixel(x, 0)[0]);
    }
    EXPECT_GT(high - low, 0.3f);
}

} // namespace
