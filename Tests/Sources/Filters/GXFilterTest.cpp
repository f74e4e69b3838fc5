/*
 * Checks GXFilter through a small subclass, ProbeFilter, which opens the base's key order, inputs
 * and texture placement to the tests. The cases go from registration by name and attributes,
 * through the final kernel and the static image operations, to the placement transforms, the
 * texture loader and the shared filters. Where pixels matter, a test builds a source with solid,
 * filterRamp or makeImage, passes it through one operation and reads single pixels from
 * citest::render. Filters are registered for the whole process, and a shared filter keeps its last
 * inputs on its thread, which the tone curve test relies on.
 */
#include "Sources/Filters/GXFilter.h"

#include "Sources/Filters/GXFilterCatalog.h"

#include "Platform/CoreImage/CIImageAdditions.h"
#include "Platform/CoreImage/CITestSupport.h"
#include "Platform/Foundation/ApplicationFolders.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A post effect of the simplest kind: it hands its input back, and tells the
// tests what the base gives it.
class ProbeFilter : public GXFilter
{
public:
    // Both arguments have defaults, so a test can declare a plain ProbeFilter. The key list handed
    // to the base names this filter's own inputs; inputHeight, inputEffectsScaleFactor and
    // inputDrawScale come from the base. The sorted argument decides the tail of inputKeys().
    ProbeFilter(const QString& name = QStringLiteral("GXProbeFilter"), QStringList sorted = {})
        : GXFilter(name, {kCIInputImageKey, inputTextureKey, inputXPanKey, inputYPanKey, inputRotationKey,
                          inputScaleKey, inputPlacementKey, QStringLiteral("inputLevel")}),
          m_sorted(std::move(sorted))
    {
    }

    // Returned just as given, duplicates and unknown keys included, so whatever tidying
    // inputKeys() shows is done by the base.
    QStringList sortedKeys() const override { return m_sorted; }

    // Gives two outcomes that a test can tell apart: without a usable texture the input image
    // itself comes back and isSameImage() holds, with one the result is a new composite.
    CIImage outputImage() override
    {
        const std::optional<CIImage> texture = usableTexture();
        if (!texture)
            return inputImage();
        return over(inputImage(), *texture);
    }

    // The base's texture placement for this filter's inputs.
    CIImage place(const CIImage& texture, const QRectF& extent, double panOffset)
    {
        // The caller supplies the tile filter, so the probe makes it on the first call and keeps
        // it for later ones. The name must be known to CIFilter, because the pointer is
        // dereferenced right after.
        if (!m_tile)
            m_tile = CIFilter::filterWithName(QStringLiteral("CIAffineTile"));
        return placeTexture(texture, extent, panOffset, *m_tile);
    }

private:
    QStringList m_sorted;
    // Empty until place() is first called.
    std::shared_ptr<CIFilter> m_tile;
};

// The numbers of a scalar or integer input are minimum, maximum, default and identity, in that
// order: inputLevel runs from -1 to 1, starts at 0.25 and has 0 as its identity. A boolean takes
// no range. The registration test reads these values back, so a change here has to be made there
// too.
const GXFilter::ClassDescription probeDescription{
    QStringLiteral("GXProbeFilter"),
    QStringLiteral("Probe"),
    {kCICategoryDistortionEffect},
    {
        GXFilter::InputAttributes::scalar(GXFilter::inputRotationKey, 0, 360, 0, 0),
        GXFilter::InputAttributes::integer(GXFilter::inputPlacementKey, 1, 99, 4, 0),
        GXFilter::InputAttributes::scalar(QStringLiteral("inputLevel"), -1, 1, 0.25, 0, QStringLiteral("Brightness")),
        GXFilter::InputAttributes::boolean(GXFilter::inputInvertKey, 0, 0),
    },
};

// Alpha is 1, so the colour reads the same whether premultiplied or not, and a test can compare a
// rendered pixel with value directly.
CIImage solid(int w, int h, double value, QPoint origin = QPoint())
{
    return citest::makeImage(w, h, [value](int, int) { return citest::Pixel{value, value, value, 1}; }, origin);
}

// A one-pixel-high grey ramp: pixel x holds the value x / (n - 1).
CIImage filterRamp(int n)
{
    // Dividing by n - 1 makes the last pixel exactly 1: with n = 101, pixel 25 holds 0.25 and
    // pixel 50 holds 0.5. n must be at least 2, or the division becomes 0 / 0.
    return citest::makeImage(n, 1, [n](int x, int) {
        const double v = double(x) / (n - 1);
        return citest::Pixel{v, v, v, 1};
    });
}

QPointF mapped(const QTransform& t, QPointF p)
{
    return t.map(p);
}

// The tolerance absorbs the rounding that sine and cosine bring into rotated transforms, where an
// exact comparison could fail. The label tells in the failure message which transform was being
// checked.
void expectNear(QPointF a, QPointF b, const char* what)
{
    EXPECT_NEAR(a.x(), b.x(), 1e-9) << what;
    EXPECT_NEAR(a.y(), b.y(), 1e-9) << what;
}

} // namespace

// ---- Registration and input keys ---------------------------------------------

TEST(GXFilterTest, FilterIsCreatedByItsRegisteredNameWithItsAttributes)
{
    // Lookup by name needs this registration first. Tests that construct ProbeFilter directly do
    // not depend on it.
    GXFilter::registerFilterClass<ProbeFilter>(probeDescription);
    const std::shared_ptr<CIFilter> filter = CIFilter::filterWithName(QStringLiteral("GXProbeFilter"));
    ASSERT_TRUE(filter);
    // Establishes the dynamic type that the static_cast further down relies on.
    ASSERT_TRUE(dynamic_cast<ProbeFilter*>(filter.get()));
    EXPECT_EQ(filter->name(), "GXProbeFilter");
    EXPECT_TRUE(CIFilter::filterNamesInCategory(kCICategoryDistortionEffect).contains("GXProbeFilter"));
    EXPECT_EQ(CIFilter::localizedNameForFilterName("GXProbeFilter"), "Probe");

    const QVariantMap attributes = filter->attributes();
    const QVariantMap level = attributes.value("inputLevel").toMap();
    EXPECT_EQ(level.value(kCIAttributeMin), QVariant(-1.0));
    EXPECT_EQ(level.value(kCIAttributeMax), QVariant(1.0));
    EXPECT_EQ(level.value(kCIAttributeDefault), QVariant(0.25));
    EXPECT_EQ(level.value(kCIAttributeIdentity), QVariant(0.0));
    EXPECT_EQ(level.value(kCIAttributeType), kCIAttributeTypeScalar);
    EXPECT_EQ(level.value(kCIAttributeDisplayName), "Brightness");
    const QVariantMap placement = attributes.value("inputPlacement").toMap();
    // The type is checked, not just the number, because QVariant compares an int 4 and a double
    // 4.0 as equal.
    EXPECT_EQ(placement.value(kCIAttributeDefault).metaType().id(), QMetaType::Int);
    const QVariantMap invert = attributes.value("inputInvert").toMap();
    EXPECT_EQ(invert.value(kCIAttributeType), kCIAttributeTypeBoolean);
    // A boolean has no range, so both keys must be absent rather than hold 0 and 1.
    EXPECT_FALSE(invert.contains(kCIAttributeMin));
    EXPECT_FALSE(invert.contains(kCIAttributeMax));
    // Images and the pipeline's inputs are not registered.
    EXPECT_FALSE(attributes.contains("inputImage"));
    EXPECT_FALSE(attributes.contains("inputHeight"));

    // Defaults set the registered inputs only; unset numbers read 0.
    filter->setDefaults();
    EXPECT_EQ(filter->valueForKey("inputLevel"), QVariant(0.25));
    EXPECT_EQ(filter->valueForKey("inputPlacement"), QVariant(4));
    // Read by key, an input that was never set is an invalid QVariant, while the typed getter
    // below turns the same state into 0.0.
    EXPECT_FALSE(filter->valueForKey("inputHeight").isValid());
    auto* probe = static_cast<ProbeFilter*>(filter.get());
    EXPECT_EQ(probe->inputHeight(), 0.0);
    filter->setValue(0.1, GXFilter::inputDrawScaleKey);
    // The value passes through a float on its way, so 0.1 comes back as about 0.10000000149 and a
    // comparison with the double 0.1 would fail.
    EXPECT_EQ(probe->inputDrawScale(), double(0.1f));
}

TEST(GXFilterTest, CatalogRegistersThePostEffectsByClassName)
{
    GXFilterCatalog::registerAll();
    // The second call shows that repeated registration leaves the filters listed and creatable.
    GXFilterCatalog::registerAll();
    const QStringList effects = CIFilter::filterNamesInCategory(kCICategoryDistortionEffect);
    for (const QString name : {"GXMaskFilter", "GXBlurFilter", "GXDistortionFilter", "GXRoundnessFilter"}) {
        EXPECT_TRUE(effects.contains(name)) << name.toStdString();
        const std::shared_ptr<CIFilter> filter = CIFilter::filterWithName(name);
        // ASSERT stops the test on a null pointer, which the next line would dereference.
        ASSERT_TRUE(filter) << name.toStdString();
        EXPECT_EQ(filter->name(), name);
        EXPECT_TRUE(dynamic_cast<GXFilter*>(filter.get())) << name.toStdString();
    }
}

TEST(GXFilterTest, InputKeysPutTheSortedKeysLastEachOnce)
{
    // Expected order: the constructor's keys, then the three of the base. Keys named by
    // sortedKeys() are taken out of that sequence and appended in their own order.
    const QStringList own{"inputImage", "inputTexture", "inputX_Pan", "inputY_Pan", "inputRotation",
                          "inputScale", "inputPlacement", "inputLevel"};
    const QStringList base{"inputHeight", "inputEffectsScaleFactor", "inputDrawScale"};
    struct Case
    {
        QStringList sorted;
        QStringList expected;
    };
    // For the sorted list inputLevel, inputScale, inputLevel the first mention counts, so the tail
    // is inputLevel, inputScale. Counting the last mention would give the reverse.
    const std::vector<Case> cases = {
        {{}, own + base},
        {{"inputScale", "inputLevel"},
         QStringList{"inputImage", "inputTexture", "inputX_Pan", "inputY_Pan", "inputRotation", "inputPlacement"} +
             base + QStringList{"inputScale", "inputLevel"}},
        {{"inputLevel", "inputScale", "inputLevel"},
         QStringList{"inputImage", "inputTexture", "inputX_Pan", "inputY_Pan", "inputRotation", "inputPlacement"} +
             base + QStringList{"inputLevel", "inputScale"}},
        // A sorted key the platform does not list is appended all the same.
        {{"inputExtra"}, own + base + QStringList{"inputExtra"}},
    };
    for (const Case& c : cases) {
        ProbeFilter filter(QStringLiteral("GXProbeFilter"), c.sorted);
        EXPECT_EQ(filter.inputKeys(), c.expected) << c.sorted.join(",").toStdString();
        // Asking the same object again shows that building the list does not append the sorted
        // keys a second time.
        EXPECT_EQ(filter.inputKeys(), c.expected);
    }
    ProbeFilter filter(QStringLiteral("GXProbeFilter"), {"inputExtra"});
    // inputExtra is missing from the constructor's list, yet it can be set and read back by name
    // like the other inputs.
    filter.setValue(3.0, "inputExtra");
    EXPECT_EQ(filter.valueForKey("inputExtra"), QVariant(3.0));
}

// ---- Final kernel -----------------------------------------------------------

TEST(GXFilterTest, FinalKernelTurnsRedIntoAlpha)
{
    struct Case
    {
        citest::Pixel in;
        citest::Pixel out;
    };
    // For these opaque inputs, all four components are multiplied by red limited to 0..1. With red
    // 0.5, (0.5, 0.2, 0.1, 1) becomes (0.25, 0.1, 0.05, 0.5). Red 1.5 counts as 1, so the colour
    // keeps its 1.5 and alpha stays 1; red -0.2 counts as 0 and clears the pixel.
    const std::vector<Case> cases = {
        {{0.5, 0.2, 0.1, 1}, {0.25, 0.1, 0.05, 0.5}},
        {{1, 1, 1, 1}, {1, 1, 1, 1}},
        {{0, 0.7, 0.7, 1}, {0, 0, 0, 0}},
        {{1.5, 0.5, 0, 1}, {1.5, 0.5, 0, 1}},
        {{-0.2, 0.3, 0.3, 1}, {0, 0, 0, 0}},
    };
    const CIKernel kernel = GXFilter::finalKernel();
    ASSERT_TRUE(kernel.isValid());
    EXPECT_EQ(GXFilter::finalKernel().name(), kernel.name());
    for (const Case& c : cases) {
        const CIImage in = citest::makeImage(1, 1, [&c](int, int) { return c.in; });
        const citest::Rendered r = citest::render(imageByApplyingKernel(in, kernel), QRect(0, 0, 1, 1));
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(r.at(0, 0)[size_t(k)], c.out[size_t(k)], 1e-6) << "component " << k;
    }
}

// ---- Image operations ---------------------------------------------------------

TEST(GXFilterTest, ExpandPutsTheImageOnABackgroundOfCeiledSize)
{
    // The fractional width exercises the rounding: 100.2 + 10 = 110.2 is raised to 111, while 50 +
    // 10 = 60 is already whole.
    const CIImage white = solid(120, 60, 1.0).imageByCroppingToRect(QRectF(0, 0, 100.2, 50));
    const CIImage expanded = GXFilter::expandImage(white, 10);
    EXPECT_EQ(expanded.extent(), QRectF(0, 0, 111, 60));
    const citest::Rendered r = citest::render(expanded, QRect(0, 0, 111, 60));
    // The amount 10 is the total growth, half of it on either side, so the image starts at (5, 5)
    // and the pixel at (2, 2) shows the opaque black default background.
    EXPECT_EQ(r.at(2, 2), (citest::Pixel{0, 0, 0, 1}));
    EXPECT_EQ(r.at(5, 5), (citest::Pixel{1, 1, 1, 1}));
    // The image spans 5 to 105.2 across and 5 to 55 up. Pixel (104, 54) is the last one wholly
    // inside, and (105, 55) lies above the top edge.
    EXPECT_EQ(r.at(104, 54), (citest::Pixel{1, 1, 1, 1}));
    EXPECT_EQ(r.at(105, 55), (citest::Pixel{0, 0, 0, 1}));

    // Without an image: a background of ceil(f) x ceil(f) in the given colour.
    const CIImage background = GXFilter::expandImage(CIImage(), 2.5, CIColor(0, 0, 1, 1));
    EXPECT_EQ(background.extent(), QRectF(0, 0, 3, 3));
    EXPECT_EQ(citest::render(background, QRect(1, 1, 1, 1)).at(1, 1), (citest::Pixel{0, 0, 1, 1}));
}

// The second argument sets the width of the ramp around 0.5: at 0.5 it spans the whole range and
// changes nothing, at 0.001 it is so narrow that tones jump from 0 to 1.
TEST(GXFilterTest, ContrastRampIsIdentityAtHalfAndAStepWhenSmall)
{
    const int n = 101;
    const citest::Rendered identity = citest::render(GXFilter::contrastImage(filterRamp(n), 0.5, 0), QRect(0, 0, n, 1));
    const citest::Rendered step = citest::render(GXFilter::contrastImage(filterRamp(n), 0.001, 0), QRect(0, 0, n, 1));
    for (int x = 0; x < n; ++x) {
        const double v = double(x) / (n - 1);
        EXPECT_NEAR(identity.at(x, 0)[0], v, 1e-4) << x;
        // Pixel 50 holds exactly 0.5, the middle of the step, where the result is neither 0 nor 1.
        if (x != 50) {
            EXPECT_NEAR(step.at(x, 0)[0], x < 50 ? 0.0 : 1.0, 1e-6) << x;
        }
    }
    // The offset shifts the tones before the ramp.
    const citest::Rendered lifted = citest::render(GXFilter::contrastImage(filterRamp(n), 0.001, 0.3), QRect(0, 0, n, 1));
    // With an offset of 0.3, pixel 25 becomes 0.25 + 0.3 = 0.55 and lands above the step, while
    // pixel 15 becomes 0.45 and stays below.
    EXPECT_NEAR(lifted.at(25, 0)[0], 1.0, 1e-6);
    EXPECT_NEAR(lifted.at(15, 0)[0], 0.0, 1e-6);
}

TEST(GXFilterTest, ToneCurvePointsStayInsideTheRange)
{
    struct Case
    {
        double factor, offset;
        double x1, x3;
    };
    // The outer points are offset - factor and offset + factor, held within 0.001 to 0.999 and at
    // least 0.001 away from the middle. For factor 0.3 and offset 0.9 that gives 0.6, and 1.2 cut
    // to 0.999. With factor 0 the points part to 0.499 and 0.501, so no two x values coincide.
    const std::vector<Case> cases = {
        {0.0, 0.5, 0.499, 0.501},
        {0.3, 0.9, 0.6, 0.999},
        {0.3, 0.1, 0.001, 0.4},
        {0.1, 0.5, 0.4, 0.6},
    };
    for (const Case& c : cases) {
        const CIImage out = GXFilter::toneCurveImage(filterRamp(3), c.factor, c.offset);
        ASSERT_FALSE(out.isEmpty());
        // The shared tone curve filter still holds the inputs of the call above, so its points can
        // be read back. This works on the same thread and before another tone curve is built.
        CIFilter& curve = GXFilter::toneCurveFilter();
        const auto point = [&curve](int i) { return curve.valueForKey(QStringLiteral("inputPoint%1").arg(i)).value<CIVector>(); };
        EXPECT_EQ(point(0), CIVector(0, 0));
        EXPECT_EQ(point(1), CIVector(float(c.x1), 0));
        EXPECT_EQ(point(2), CIVector(float(c.offset), float(0.5)));
        EXPECT_EQ(point(3), CIVector(float(c.x3), 1));
        EXPECT_EQ(point(4), CIVector(1, 1));
    }
    const int n = 1001;
    const citest::Rendered step = citest::render(GXFilter::toneCurveImage(filterRamp(n), 0, 0.5), QRect(0, 0, n, 1));
    // With 1001 pixels, pixel 498 holds 0.498 and lies just below the first point at 0.499, while
    // 502 lies just above the third at 0.501.
    EXPECT_NEAR(step.at(498, 0)[0], 0.0, 1e-6);
    EXPECT_NEAR(step.at(502, 0)[0], 1.0, 1e-6);
}

// ---- Texture placement -----------------------------------------------------------

TEST(GXFilterTest, StretchAndFitTransforms)
{
    // Stretch scales the axes independently, 400 / 100 = 4 across and 400 / 50 = 8 up, so the
    // proportions are not kept.
    expectNear(mapped(GXFilter::stretchTransform(QSizeF(100, 50), QSizeF(400, 400)), QPointF(100, 50)),
               QPointF(400, 400), "stretch");
    expectNear(mapped(GXFilter::stretchTransform(QSizeF(100, 50), QSizeF(400, 400)), QPointF(1, 1)), QPointF(4, 8),
               "stretch unit");

    struct FitCase
    {
        double scale, panX, panY;
        QPointF origin;  // where the texture's (0, 0) lands
        double coverage; // scale factor applied to the texture
    };
    // A 100 x 50 texture over a 200 x 200 image: cover ratio 4.
    const std::vector<FitCase> cases = {
        {0.3, 0, 0, QPointF(-100, 0), 4},
        {0.5, 0, 0, QPointF(-100, 0), 4},
        {2.0, 0, 0, QPointF(-700, -300), 16},
        {0.3, 1000, 0, QPointF(0, 0), 4},
        {0.3, 5000, 0, QPointF(0, 0), 4},
        {0.3, -1000, 0, QPointF(-200, 0), 4},
        {2.0, 500, -500, QPointF(-350, -450), 16},
    };
    for (const FitCase& c : cases) {
        const QTransform t = GXFilter::fitTransform(QSizeF(100, 50), QSizeF(200, 200), c.scale, c.panX, c.panY);
        expectNear(mapped(t, QPointF(0, 0)), c.origin, "fit origin");
        EXPECT_NEAR(t.m11(), c.coverage, 1e-12);
        EXPECT_NEAR(t.m22(), c.coverage, 1e-12);
    }
    // No texture size: nothing to divide by, nothing moves.
    EXPECT_TRUE(GXFilter::fitTransform(QSizeF(), QSizeF(200, 200), 1, 0, 0).isIdentity());
    EXPECT_TRUE(GXFilter::stretchTransform(QSizeF(0, 5), QSizeF(200, 200)).isIdentity());
}

TEST(GXFilterTest, TileTransformScalesTurnsClockwiseAboutTheCentreAndPans)
{
    struct Case
    {
        double k;
        QPointF pan;
        double rotation;
        QPointF centre;
        QPointF point, expected;
    };
    // The order is scale, pan, then rotation about the centre. In the first case (10, 20) * 2 +
    // (5, 5) = (25, 45). In the fourth, (50, 50) is panned to (60, 50) before the quarter turn
    // takes it to (50, 40); panning after the turn would give (60, 50).
    const std::vector<Case> cases = {
        // No rotation, no pan: scaled about the origin, shifted by the offset.
        {2, QPointF(5, 5), 0, QPointF(50, 50), QPointF(10, 20), QPointF(25, 45)},
        {1, QPointF(0, 0), 90, QPointF(50, 50), QPointF(50, 50), QPointF(50, 50)},
        // A quarter turn clockwise (y up): right becomes down.
        {1, QPointF(0, 0), 90, QPointF(50, 50), QPointF(60, 50), QPointF(50, 40)},
        // The pan turns with the texture.
        {1, QPointF(10, 0), 90, QPointF(50, 50), QPointF(50, 50), QPointF(50, 40)},
        {0.5, QPointF(0, 0), 180, QPointF(50, 50), QPointF(0, 0), QPointF(100, 100)},
    };
    for (const Case& c : cases) {
        const QTransform t = GXFilter::tileTransform(c.k, c.pan, c.rotation, c.centre);
        expectNear(mapped(t, c.point), c.expected, "tile");
    }
}

TEST(GXFilterTest, PlaceTextureByThePlacementInputs)
{
    ProbeFilter filter;
    const CIImage texture = solid(100, 50, 1.0);
    const QRectF extent(0, 0, 400, 400);
    filter.setValue(1.0, GXFilter::inputEffectsScaleFactorKey);
    filter.setValue(1.0, GXFilter::inputDrawScaleKey);
    // At 0.5 fit adds no enlargement beyond covering the image, which keeps the extent below easy
    // to predict.
    filter.setValue(0.5, GXFilter::inputScaleKey);

    filter.setValue(3, GXFilter::inputPlacementKey);
    // Placement 3 stretches the texture onto the extent exactly.
    EXPECT_EQ(filter.place(texture, extent, 0).extent(), QRectF(0, 0, 400, 400));

    filter.setValue(1, GXFilter::inputPlacementKey);
    // Placement 1 covers the extent in proportion: max(400 / 100, 400 / 50) = 8 gives 800 x 400,
    // centred with 200 over on the left and right. The overhang is kept, unlike with tile.
    EXPECT_EQ(filter.place(texture, extent, 0).extent(), QRectF(-200, 0, 800, 400));

    // Tile repeats the texture and cuts it to the image.
    filter.setValue(4, GXFilter::inputPlacementKey);
    const CIImage tiled = filter.place(texture, extent, 10);
    EXPECT_EQ(tiled.extent(), extent);
    const citest::Rendered r = citest::render(tiled, QRect(0, 0, 400, 400));
    // The far corner shows that the repeats reach the end of the extent.
    EXPECT_EQ(r.at(399, 399), (citest::Pixel{1, 1, 1, 1}));

    // Without a scale the tile transform cannot be made: nothing is placed.
    filter.setValue(0.0, GXFilter::inputDrawScaleKey);
    EXPECT_TRUE(filter.place(texture, extent, 0).isEmpty());
}

TEST(GXFilterTest, MissingTexturePassesTheInputThrough)
{
    ProbeFilter filter;
    const CIImage input = solid(4, 4, 0.5);
    filter.setValue(QVariant::fromValue(input), kCIInputImageKey);
    EXPECT_FALSE(filter.usableTexture());
    EXPECT_TRUE(filter.outputImage().isSameImage(input));

    // A plain colour image has no finite extent in Core Image, so there is no size to place it by
    // and it counts as no texture.
    filter.setValue(QVariant::fromValue(CIImage::imageWithColor(CIColor(1, 1, 1, 1))), GXFilter::inputTextureKey);
    EXPECT_FALSE(filter.usableTexture());

    filter.setValue(QVariant::fromValue(solid(8, 8, 1.0)), GXFilter::inputTextureKey);
    EXPECT_TRUE(filter.usableTexture());
    EXPECT_FALSE(filter.outputImage().isSameImage(input));
}

TEST(GXFilterTest, TexturesComeFromTheDocumentResourcesOrTheContentLibraryOnly)
{
    const QString resources = GXWorkspace::getSandboxResourcesPath();
    // The picture can be saved only once the folder exists, and mkpath also succeeds when it is
    // already there.
    ASSERT_TRUE(QDir().mkpath(resources));
    QImage picture(6, 3, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    const QString name = QStringLiteral("gxfiltertest-texture.png");
    ASSERT_TRUE(picture.save(QDir(resources).filePath(name)));

    // A real picture under the same name, so its refusal below comes from where it lies and not
    // from a missing file.
    QTemporaryDir outside;
    ASSERT_TRUE(picture.save(outside.filePath(name)));

    const Result<CIImage> loaded = GXFilter::loadTexture(name);
    ASSERT_TRUE(loaded) << loaded.error().toStdString();
    EXPECT_EQ(loaded->extent(), QRectF(0, 0, 6, 3));
    // An absolute path is accepted when it points into the resources folder.
    EXPECT_TRUE(GXFilter::loadTexture(QDir(resources).filePath(name)));

    // Covers climbing out of the folder, an absolute path elsewhere, a missing file and an empty
    // reference. All of them must come back as an error result.
    const QString refused[] = {
        QStringLiteral("../") + name,
        QStringLiteral("../../../../../../../../etc/passwd"),
        outside.filePath(name),
        QStringLiteral("no-such-texture.png"),
        QString(),
    };
    for (const QString& ref : refused)
        EXPECT_FALSE(GXFilter::loadTexture(ref)) << ref.toStdString();

    // Not a picture.
    QFile bad(QDir(resources).filePath(QStringLiteral("gxfiltertest-bad.png")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    EXPECT_FALSE(GXFilter::loadTexture(QStringLiteral("gxfiltertest-bad.png")));

    // The resources folder is not temporary, so the files put there are removed by hand.
    QFile::remove(QDir(resources).filePath(name));
    bad.remove();
}

// ---- Shared filters and threads ----------------------------------------------------

TEST(GXFilterTest, SharedFiltersBelongToOneThreadEach)
{
    CIFilter* mine = &GXFilter::cropFilter();
    EXPECT_EQ(&GXFilter::cropFilter(), mine);
    CIFilter* theirs = nullptr;
    // Only the address is used after the join, because an object belonging to a thread may end
    // with it. The main thread's filter is still alive meanwhile, so the two addresses cannot
    // coincide by reuse.
    std::thread([&theirs] { theirs = &GXFilter::cropFilter(); }).join();
    EXPECT_NE(theirs, mine);

    // Many threads building recipes on their shared filters at once each get
    // their own result.
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([t, &good] {
            bool ok = true;
            for (int i = 0; i < 50; ++i) {
                // Sizes differ by thread and by round, so an input leaking from another thread's
                // filter shows up as a wrong extent. For t = 3 and i = 8 the image is 13 x 6 and
                // expands by 6 to 19 x 12.
                const int w = 10 + t, h = 5 + i % 7;
                const CIImage expanded = GXFilter::expandImage(solid(w, h, 1.0), 2 * t);
                ok = ok && expanded.extent() == QRectF(0, 0, w + 2 * t, h + 2 * t);
                // The cut is at most 6 x 1 and lies inside even the smallest expanded image, so
                // the crop must return exactly the asked rectangle.
                const CIImage cut = GXFilter::crop(expanded, QRectF(0, 0, t + 1, 1));
                ok = ok && cut.extent() == QRectF(0, 0, t + 1, 1);
            }
            if (ok)
                ++good;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(good.load(), 6);
}
