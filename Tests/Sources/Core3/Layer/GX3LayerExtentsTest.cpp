/*
 * Checks, with GoogleTest, how much room a layer takes up with its effects, how it is fitted to a
 * rectangle and how it follows a change of document size. Each test builds its own layer in memory
 * through the helpers, sets strokes, shadow, glow or an envelope, makes one or more calls and
 * compares the resulting rectangles with worked-out values. The extent queries do not share one
 * coordinate system: some results are relative to the layer's origin, others lie on the page.
 * Order matters when a layer is built, because content set before the bounds gives it a height
 * meter, and effect sizes then grow with the layer.
 */
#include "Sources/Core3/Layer/GX3Layer.h"

#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Graphics/BezierPath.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Envelope/GXSplines.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3DataProvider3D.h"
#include "Sources/Core3/Layer/GX3LayerFitting.h"
#include "Sources/Core3/Layer/GX3LayerHandles.h"
#include "Sources/Core3/Style2D/GX3GlowUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QTransform>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using core3test::isFiniteRect;
using core3test::rectangleOutline;
using core3test::TextLikeSource;

// A picture of a chosen size, without a file.
class SizedPicture : public GX3DataSource
{
public:
    explicit SizedPicture(const QSizeF& size) : m_size(size) {}
    bool isImageSource() const override { return true; }
    qint32 sourceType() const override { return GX3SourceTypeImage; }
    // The image is created here rather than in the constructor, so it exists only once updateCache
    // has run; its size is the sole property the tests rely on.
    void updateCache() override { setCachedImage(Image(m_size)); }

private:
    QSizeF m_size;
};

// Text content 200 x 100 of one-line aspect 1: the effects scale factor is
// the height over the height meter.
std::unique_ptr<GX3Layer> extentsTextLayer(const QRectF& bounds)
{
    auto layer = std::make_unique<GX3Layer>();
    layer->init2D();
    // The source has to be in place before the bounds are set: that order fixes the height meter,
    // so the effects scale factor starts at 1. A layer that gets its source after its bounds keeps
    // an unset meter, which the fitting test uses on purpose.
    layer->setDataSource(std::make_shared<TextLikeSource>());
    layer->setBoundsWithoutBinding(bounds);
    return layer;
}

// A 3D layer whose object measures width x height in 2D.
std::unique_ptr<GX3Layer> extentsLayer3D(const QPointF& origin, double width, double height)
{
    auto layer = std::make_unique<GX3Layer>();
    layer->init3D();
    // The object's box and the layer's frame are stored separately. They agree when this helper
    // returns, but a later setSize changes the frame alone, so a test can tell which of the two a
    // result came from.
    layer->styleUnit3D()->setObjectBounds2D(Ogre::AxisAlignedBox(0, 0, 0, float(width), float(height), 1));
    layer->setOriginPoint(origin);
    layer->setSize(QSizeF(width, height));
    return layer;
}

// Replaces the whole stroke list and switches strokes on or off separately. The list is stored
// even when on is false, which matters because one of the extent queries counts strokes that are
// off. An empty list means no strokes at all.
void setStrokes(GX3StyleUnit2D* style, const QList<double>& widths, bool on)
{
    QVariantList list;
    for (double width : widths)
        list.append(GX3StrokeUnit::strokeWithColor(Qt::black, width));
    style->strokeUnit()->setStrokeList(list);
    style->strokeUnit()->setIsStroke(on);
}

void setShadow(GX3StyleUnit2D* style, double blur, double offset, double azimuth)
{
    style->shadowUnit()->setBlur(blur);
    style->shadowUnit()->setOffset(offset);
    style->shadowUnit()->setAzimuth(azimuth);
    style->setIsShadow(true);
}

// Builds the map that the document resize functions read. Sizes travel as text of the form "{500,
// 500}", while the scale is a plain number given separately, so a test can pass one that does not
// follow from the two sizes.
QVariantMap docSizeChange(const QSizeF& oldSize, const QSizeF& newSize, double scale)
{
    return {{GX3Layer::key_oldDocSize, GeometryStrings::stringFromSize(oldSize)},
            {GX3Layer::key_newDocSize, GeometryStrings::stringFromSize(newSize)},
            {GX3Layer::key_scale, scale}};
}

// Within 1e-6 unless a test says otherwise.
void expectExtentNear(const QRectF& actual, const QRectF& expected, double tolerance = 1e-6)
{
    geometrytest::expectRectNear(actual, expected, tolerance);
}

} // namespace

// ---- Extents ------------------------------------------------------------------------

TEST(GX3LayerExtentsTest, ExtentBoundAddsStrokesAndEvenShadow)
{
    // The outline fills the 50 x 20 frame; the height meter is that frame's
    // height, so effect sizes show as set.
    struct Case
    {
        const char* what;
        bool strokes;
        bool shadow; // blur 5, offset 3
        QRectF expected;
    };
    // The 50 x 20 outline starts at (0, 0), so a margin m gives {-m, -m, 50 + 2m, 20 + 2m}.
    // Strokes give m = 2, the shadow m = 8, and both together m = 10.
    const Case cases[] = {
        {"outline only", false, false, {0, 0, 50, 20}},
        {"strokes grow by half the full width", true, false, {-2, -2, 54, 24}},
        {"shadow grows by blur + offset on every side", true, true, {-10, -10, 70, 40}},
        {"shadow without strokes", false, true, {-8, -8, 66, 36}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto layer = extentsTextLayer({0, 0, 50, 20});
        GX3StyleUnit2D* style = layer->styleUnit2D();
        // Widths 3 and 1 add up to 4, half of which lies outside the outline. The list is also set
        // in the cases without strokes, which shows that this extent ignores strokes that are
        // switched off.
        setStrokes(style, {3, 1}, c.strokes);
        // Blur 5 plus offset 3 adds 8 on each side. The azimuth of 0.3 leaves no trace in the
        // result, since this extent does not look at the shadow's direction.
        if (c.shadow)
            setShadow(style, 5, 3, 0.3);
        expectExtentNear(layer->extentBound(), c.expected);
    }
}

TEST(GX3LayerExtentsTest, ShadowingOffLeavesGlowAndShadowOut)
{
    auto layer = extentsTextLayer({0, 0, 50, 20});
    GX3StyleUnit2D* style = layer->styleUnit2D();
    setShadow(style, 5, 3, 0.0);
    style->setIsGlow(true);
    // With both shadow and glow on the state is 0, so the bare outline below can only come from
    // the false passed to extentBound, not from the style.
    EXPECT_EQ(style->shadowState(), 0);
    expectExtentNear(layer->extentBound(layer->dataProviderObject(), false, 0.0), {0, 0, 50, 20});

    // Shadow state 2 (neither on) is what switches shadowing off.
    style->setIsShadow(false);
    style->setIsGlow(false);
    EXPECT_EQ(style->shadowState(), 2);
    expectExtentNear(layer->extentBound(), {0, 0, 50, 20});
}

TEST(GX3LayerExtentsTest, GlowAddsItsOwnExtent)
{
    auto layer = extentsTextLayer({0, 0, 50, 20});
    GX3StyleUnit2D* style = layer->styleUnit2D();
    style->glowUnit()->setBlur(6);
    style->setIsGlow(true);
    // The expected rectangle is taken from the glow unit itself, so the test pins that the layer
    // passes it on unchanged. The two checks that follow make sure this is a real enlargement and
    // not merely the outline again.
    const QRectF glow = style->glowUnit()->extentBound(QRectF(0, 0, 50, 20));
    EXPECT_TRUE(glow.contains(QRectF(0, 0, 50, 20)));
    EXPECT_GT(glow.width(), 50.0);
    expectExtentNear(layer->extentBound(), glow);
    expectExtentNear(layer->extentBoundForFittingToDoc(), glow);
}

TEST(GX3LayerExtentsTest, ThreeDExtentDoublesAboutItsCentreWithShadowing)
{
    // The origin (100, 100) does not show up in the results below: extentBound measures from the
    // layer's own corner, not from the page.
    auto layer = extentsLayer3D({100, 100}, 40, 20);
    QObject* provider = layer->dataProviderObject();
    const QRectF plain = layer->extentBound(provider, false, 0.0);
    // Doubling 40 x 20 about its centre (20, 10) gives 80 x 40 starting at (20 - 40, 10 - 20) =
    // (-20, -10).
    const QRectF shadowed = layer->extentBound(provider, true, true, 30.0);
    expectExtentNear(plain, {0, 0, 40, 20});
    expectExtentNear(shadowed, {-20, -10, 80, 40});
    EXPECT_EQ(plain.center(), shadowed.center());
    // A 3D layer without a 2D style shadows.
    ASSERT_EQ(layer->styleUnit2D(), nullptr);
    // With no 2D style there is no shadow state that could switch shadowing off, so the call
    // without arguments has to match the shadowed variant.
    EXPECT_EQ(layer->extentBound(), shadowed);
}

TEST(GX3LayerExtentsTest, FittingExtentOfThreeDLayerIsItsFrame)
{
    auto layer = extentsLayer3D({100, 60}, 40, 20);
    // Makes the frame twice the size of the object's 40 x 20 box, so the expected 80 x 40 can only
    // be the frame. For a 3D layer this extent includes the origin, whereas for a 2D layer it is
    // relative to it.
    layer->setSize(QSizeF(80, 40));
    expectExtentNear(layer->extentBoundForFittingToDoc(), {100, 60, 80, 40});
}

TEST(GX3LayerExtentsTest, FittingExtentLeavesRoomForTheShadowOnBothSides)
{
    // A 50 x 20 outline, shadow offset 10 and blur 2: the extent reaches as
    // far against the shadow's direction as along it, so its centre stays on
    // the outline's centre.
    struct Case
    {
        double azimuth;
        double angle;
        QRectF expected;
    };
    // The shadow's axis gets 12 on both sides and the other axis 4. Towards +x that is 50 + 24 =
    // 74 by 20 + 8 = 28; towards +y it is 50 + 8 = 58 by 20 + 24 = 44.
    const Case cases[] = {
        {0.25, 0.0, {-12, -4, 74, 28}},  // towards +x
        {0.25, 90.0, {-4, -12, 58, 44}}, // the layer's turn brings it to +y
        {0.0, 0.0, {-4, -12, 58, 44}},   // towards +y
    };
    for (const Case& c : cases) {
        auto layer = extentsTextLayer({0, 0, 50, 20});
        // The layer's angle is in degrees and adds to the shadow's direction: azimuth 0.25 points
        // to +x, and a turn of 90 brings it to +y, which is why the second and third cases expect
        // the same rectangle.
        layer->setAngle(c.angle);
        setShadow(layer->styleUnit2D(), 2, 10, c.azimuth);
        const QRectF e = layer->extentBoundForFittingToDoc();
        expectExtentNear(e, c.expected);
        // Equal margins on opposite sides keep the centre at (25, 10). A one-sided margin would
        // still contain the shadow but would shift the outline off centre when a layer is fitted.
        EXPECT_NEAR(e.center().x(), 25.0, 1e-9);
        EXPECT_NEAR(e.center().y(), 10.0, 1e-9);
    }
}

TEST(GX3LayerExtentsTest, PictureExtentsUseTheContentRectangle)
{
    auto layer = std::make_unique<GX3Layer>();
    layer->init2D();
    // The picture is twice as large as the frame, so a result built from the picture's own 300 x
    // 200 would stand out. The expected values are the 150 x 100 frame plus half of the stroke
    // width 4 on each side.
    layer->setDataSource(std::make_shared<SizedPicture>(QSizeF(300, 200)));
    layer->setBoundsWithoutBinding({0, 0, 150, 100});
    layer->dataProvider2D()->assignSize(QSizeF(150, 100));
    setStrokes(layer->styleUnit2D(), {4}, true);
    expectExtentNear(layer->extentBound(), {-2, -2, 154, 104});
    expectExtentNear(layer->extentBoundForFittingToDoc(), {-2, -2, 154, 104});
}

TEST(GX3LayerExtentsTest, SplineExtentIsSymmetricAboutTheContentCentre)
{
    auto layer = extentsTextLayer({0, 0, 120, 60});
    GX3TransformUnit2D* unit = layer->transformUnit2D();
    unit->setTransformType(18);
    // The splines are made for the same 120 x 60 as the frame, so the envelope and the content
    // start out with matching proportions.
    unit->setSplines(GXSplines::splinesWithTransform(18, QSizeF(120, 60)));
    // Moved off the content's centre, so the mirror image shows.
    unit->transormAllDots(QTransform::fromTranslate(30, 10));
    layer->dataProvider2D()->assignSize(QSizeF(120, 60));

    const std::optional<BezierPath> outline = layer->dataProvider2D()->bezierPathForSize(layer->plainSize());
    // The outline is dereferenced below, so the test must stop here if the provider has none.
    ASSERT_TRUE(outline && !outline->isEmpty());
    const QRectF e = layer->extentBound();
    EXPECT_TRUE(e.contains(outline->bounds()));
    // The centre stays at (60, 30), half of 120 x 60, although the dots were moved by (30, 10). To
    // hold an off-centre outline and still be symmetric, the extent must be wider than the
    // outline, which the last check confirms.
    EXPECT_NEAR(e.center().x(), 60.0, 1e-9);
    EXPECT_NEAR(e.center().y(), 30.0, 1e-9);
    EXPECT_GT(e.width(), outline->bounds().width());
}

TEST(GX3LayerExtentsTest, ResizingExtentIsInDocumentCoordinates)
{
    // A 40 x 20 layer at (100, 100) whose outline fills its frame.
    struct Case
    {
        const char* what;
        double angle;
        double strokeWidth; // 0: no strokes at all
        bool strokesOn;
        bool shadow; // offset 4 towards +x (a quarter turn), no blur
        bool is3D;
        QRectF expected;
    };
    // The layer's centre is (120, 110). A quarter turn swaps the sides to 20 x 40 about that
    // point, giving {110, 90, 20, 40}. A stroke of 6 adds 3 per side, so the turned case becomes
    // {107, 87, 26, 46}. The shadow widens only the side it falls on, from 40 to 44.
    const Case cases[] = {
        {"turned a quarter", 90, 0, false, false, false, {110, 90, 20, 40}},
        {"unturned", 0, 0, false, false, false, {100, 100, 40, 20}},
        {"strokes count while off", 90, 6, false, false, false, {107, 87, 26, 46}},
        {"strokes on", 0, 6, true, false, false, {97, 97, 46, 26}},
        {"shadow in its direction only", 0, 0, false, true, false, {100, 100, 44, 20}},
        {"3D: the frame, no 2D effects", 90, 6, true, true, true, {110, 90, 20, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<GX3Layer> layer;
        if (c.is3D) {
            layer = extentsLayer3D({100, 100}, 40, 20);
        } else {
            layer = extentsTextLayer({100, 100, 40, 20});
            GX3StyleUnit2D* style = layer->styleUnit2D();
            // Width 0 has to become an empty list and not a stroke of width zero, because this
            // extent takes the list into account even while strokes are switched off.
            setStrokes(style, c.strokeWidth > 0 ? QList<double>{c.strokeWidth} : QList<double>{}, c.strokesOn);
            if (c.shadow)
                setShadow(style, 0, 4, 0.25);
        }
        layer->setAngle(c.angle);
        expectExtentNear(layer->extentBoundForResizingDoc(), c.expected, 1e-9);
    }
}

TEST(GX3LayerExtentsTest, ResizingExtentIsWhereTheLayerDrawsItsOutline)
{
    // An L-shaped outline, whose bounds after a turn depend on the mirror:
    // without effects the extent is the outline carried onto the page as the
    // layer shows it.
    GXBezierPathArray outline;
    // A 20 x 20 square beside a 20 x 10 rectangle fills 40 x 20 but leaves one corner empty. A
    // plain rectangle would have the same bounds after each mirroring and so could not reveal a
    // mirror applied in the wrong place.
    outline.addObject(BezierPath::bezierPathWithRect(QRectF(0, 0, 20, 20)));
    outline.addObject(BezierPath::bezierPathWithRect(QRectF(20, 0, 20, 10)));
    auto layer = std::make_unique<GX3Layer>();
    layer->init2D();
    layer->setDataSource(std::make_shared<GX3DataSource>(outline));
    layer->setBoundsWithoutBinding({100, 100, 40, 20});
    // Emptying the list matters as much as switching strokes off, since strokes in the list would
    // enlarge this extent either way.
    setStrokes(layer->styleUnit2D(), {}, false);

    for (double angle : {0.0, 30.0, 135.0, -60.0}) {
        // Bit 0 of flips mirrors x and bit 1 mirrors y, so 0 to 3 covers the four combinations.
        for (int flips = 0; flips < 4; ++flips) {
            SCOPED_TRACE(QStringLiteral("angle %1, flips %2").arg(angle).arg(flips).toStdString());
            layer->setAngle(angle);
            layer->setFlipX(flips & 1);
            layer->setFlipY(flips & 2);
            // The path is fetched anew in each pass because the transform below changes it in
            // place; reusing it would pile one turn on top of another.
            std::optional<BezierPath> path = layer->dataProvider2D()->bezierPathForSize(layer->size());
            ASSERT_TRUE(path);
            path->transformUsingAffineTransform(layer->layerAffineTransform());
            expectExtentNear(layer->extentBoundForResizingDoc(), path->bounds(), 1e-9);
        }
    }
}

TEST(GX3LayerExtentsTest, ZeroSizeAndBareLayersGiveFiniteExtents)
{
    // Neither init2D nor init3D has run, so the layer has no style or provider of either kind, and
    // the three queries must answer with a null rectangle.
    GX3Layer bare;
    EXPECT_EQ(bare.extentBound(), QRectF());
    EXPECT_EQ(bare.extentBoundForFittingToDoc(), QRectF());
    EXPECT_EQ(bare.extentBoundForResizingDoc(), QRectF());

    auto flat = extentsTextLayer({10, 10, 50, 20});
    // The size is taken away only after the height meter was set from 20, so the effects scale
    // from a real meter to a height of 0. Shadow, glow and the 45 degree turn then all work on a
    // frame without area, where a division by a side would yield NaN or infinity.
    flat->setSize(QSizeF(0, 0));
    setShadow(flat->styleUnit2D(), 3, 2, 0.1);
    flat->styleUnit2D()->setIsGlow(true);
    flat->setAngle(45);
    EXPECT_TRUE(isFiniteRect(flat->extentBound()));
    EXPECT_TRUE(isFiniteRect(flat->extentBoundForFittingToDoc()));
    EXPECT_TRUE(isFiniteRect(flat->extentBoundForResizingDoc()));

    // A 3D object without a box has no extent; one with an infinite box
    // covers no definable area.
    auto empty3D = std::make_unique<GX3Layer>();
    empty3D->init3D();
    // The origin differs from (0, 0) so that the empty results can be seen to keep the layer's
    // place: a rectangle of zero size at (5, 6), not a null one.
    empty3D->setOriginPoint({5, 6});
    EXPECT_EQ(empty3D->extentBoundForResizingDoc(), QRectF(5, 6, 0, 0));
    empty3D->styleUnit3D()->setObjectBounds2D(Ogre::AxisAlignedBox(Ogre::AxisAlignedBox::EXTENT_INFINITE));
    EXPECT_EQ(empty3D->extentBoundForResizingDoc(), QRectF(5, 6, 0, 0));
    EXPECT_TRUE(isFiniteRect(empty3D->extentBound()));
}

// ---- Fitting ------------------------------------------------------------------------

TEST(GX3LayerExtentsTest, FittingPlacesTheExtentOnTheTarget)
{
    struct Case
    {
        const char* what;
        bool withContent; // the effects grow with the layer
        double accuracy;
    };
    const Case cases[] = {
        {"effects of fixed size", false, 1e-9},
        {"effects growing with the layer", true, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto layer = extentsTextLayer({0, 0, 50, 20});
        // Starts over with a second layer, built in the opposite order to the helper. The
        // assertion on the meter guards the premise of this case: if the meter were set, both
        // cases would test growing effects.
        if (!c.withContent) {
            // Outlines without a height meter: a source set after the size
            // leaves the meter unset.
            layer = std::make_unique<GX3Layer>();
            layer->init2D();
            layer->setBoundsWithoutBinding({0, 0, 50, 20});
            layer->setDataSource(std::make_shared<TextLikeSource>());
            ASSERT_LE(layer->heightMeter(), 0.0);
        }
        GX3StyleUnit2D* style = layer->styleUnit2D();
        setStrokes(style, {1}, true);
        setShadow(style, 1, 0.5, 0.25);
        const QRectF target(30, 40, 300, 150);
        EXPECT_TRUE(GX3LayerFitting::fitMeToRect(*layer, target, c.accuracy));
        // For a 2D layer the fitting extent is relative to the layer's origin, so it has to be
        // moved there before it can be compared with a target on the page. The 0.05 tolerance is
        // wider than either accuracy handed to the fit.
        const QRectF placed = layer->extentBoundForFittingToDoc().translated(layer->originPoint());
        expectExtentNear(placed, target, 0.05);
    }
}

TEST(GX3LayerExtentsTest, FittingAThreeDLayerPlacesItsFrameAtTheTarget)
{
    // A 3D layer keeps its proportions and matches the target's diagonal.
    auto layer = extentsLayer3D({100, 60}, 40, 20);
    const QRectF target(10, 20, 200, 200);
    // The target's diagonal is about 282.84. With the proportions 2 : 1 kept, the frame becomes
    // about 252.98 x 126.49, so it is wider than the 200 x 200 target; only the origin and the
    // diagonal match.
    GX3LayerFitting::fitMeToRect(*layer, target, 0.5);
    EXPECT_NEAR(layer->originPointX(), 10.0, 1e-9);
    EXPECT_NEAR(layer->originPointY(), 20.0, 1e-9);
    EXPECT_NEAR(std::hypot(layer->sizeWidth(), layer->sizeHeight()), std::hypot(200.0, 200.0), 1e-6);
    EXPECT_NEAR(layer->sizeWidth() / layer->sizeHeight(), 2.0, 1e-9);
}

TEST(GX3LayerExtentsTest, FittingToATargetSmallerThanTheEffectsKeepsPositiveSides)
{
    auto layer = extentsTextLayer({0, 0, 50, 20});
    // A blur of 20 needs more room than the whole 10 x 10 target, so taking the margins off the
    // target would leave negative sides. The fit must stop at 0.1 or more instead.
    setShadow(layer->styleUnit2D(), 20, 0, 0.0);
    GX3LayerFitting::fitMeToRect(*layer, QRectF(0, 0, 10, 10), 0.5);
    EXPECT_GE(layer->plainSize().width(), 0.1);
    EXPECT_GE(layer->plainSize().height(), 0.1);
    EXPECT_TRUE(isFiniteRect(layer->bounds()));
}

TEST(GX3LayerExtentsTest, FittingASplineLayerScalesItsEnvelope)
{
    auto layer = extentsTextLayer({0, 0, 100, 50});
    GX3TransformUnit2D* unit = layer->transformUnit2D();
    unit->setTransformType(18);
    unit->setSplines(GXSplines::splinesWithTransform(18, QSizeF(100, 50)));
    // Measured before the fit because the target is built from this outline's proportions; the
    // envelope makes them differ from the frame's 100 x 50.
    const std::optional<BezierPath> before = layer->dataProvider2D()->bezierPathForSize(layer->size());
    ASSERT_TRUE(before && !before->isEmpty());
    const double aspect = before->bounds().width() / before->bounds().height();

    // A target of the outline's own proportions is met within half a point.
    const QRectF target(40, 30, 300, 300 / aspect);
    EXPECT_TRUE(GX3LayerFitting::fitMeToRect(*layer, target, 0.01));
    // The frame itself ends up at the target's size, and the outline drawn through the scaled
    // envelope has to cover the same place. Checking both catches a frame that was resized while
    // its dots stayed behind.
    EXPECT_NEAR(layer->sizeWidth(), target.width(), 0.5);
    EXPECT_NEAR(layer->sizeHeight(), target.height(), 0.5);
    const std::optional<BezierPath> after = layer->dataProvider2D()->bezierPathForSize(layer->size());
    ASSERT_TRUE(after);
    const QRectF onPage = after->bounds().translated(layer->originPoint());
    expectExtentNear(onPage, target, 0.5);
}

TEST(GX3LayerExtentsTest, FittingASplineLayerWithoutOutlineChangesNothing)
{
    auto layer = std::make_unique<GX3Layer>();
    layer->init2D();
    // An empty path array is valid content without an outline, so there is nothing to measure the
    // envelope against. The frame and the dots must then both stay as they were; changing just one
    // would distort the layer.
    layer->setDataSource(std::make_shared<GX3DataSource>(GXBezierPathArray()));
    layer->setBoundsWithoutBinding({5, 5, 100, 50});
    GX3TransformUnit2D* unit = layer->transformUnit2D();
    unit->setTransformType(18);
    unit->setSplines(GXSplines::splinesWithTransform(18, QSizeF(100, 50)));
    // A copy of the dots from before the call, to compare one by one with those after it.
    const QList<GXDot> dots = unit->transformDots();

    GX3LayerFitting::fitMeToRect(*layer, QRectF(0, 0, 300, 300), 0.5);
    EXPECT_EQ(layer->bounds(), QRectF(5, 5, 100, 50));
    const QList<GXDot> after = unit->transformDots();
    ASSERT_EQ(after.size(), dots.size());
    for (qsizetype i = 0; i < dots.size(); ++i)
        EXPECT_EQ(after[i].point(), dots[i].point());
}

TEST(GX3LayerExtentsTest, ResizeWithHandlesCarriesTheEnvelopeDots)
{
    auto layer = extentsTextLayer({0, 0, 100, 50});
    GX3TransformUnit2D* unit = layer->transformUnit2D();
    unit->setTransformType(18);
    unit->setSplines(GXSplines::splinesWithTransform(18, QSizeF(100, 50)));
    const QList<GXDot> dots = unit->transformDots();
    ASSERT_FALSE(dots.isEmpty());

    // Dots are carried per axis: 300 / 100 = 3 for x and 25 / 50 = 0.5 for y. The move to (10, 20)
    // does not enter, since dots are relative to the frame.
    GX3LayerFitting::setBoundsWithRecalculateDots(*layer, QRectF(10, 20, 300, 25));
    EXPECT_EQ(layer->bounds(), QRectF(10, 20, 300, 25));
    const QList<GXDot> scaled = unit->transformDots();
    ASSERT_EQ(scaled.size(), dots.size());
    for (qsizetype i = 0; i < dots.size(); ++i) {
        EXPECT_NEAR(scaled[i].point().x(), dots[i].point().x() * 3.0, 1e-9);
        EXPECT_NEAR(scaled[i].point().y(), dots[i].point().y() * 0.5, 1e-9);
    }

    // From a frame without area the dots cannot be carried: they stay.
    auto flat = extentsTextLayer({0, 0, 100, 50});
    flat->transformUnit2D()->setTransformType(18);
    flat->transformUnit2D()->setSplines(GXSplines::splinesWithTransform(18, QSizeF(100, 50)));
    // The size goes to zero after the splines were made, so the dots exist but the ratio of new to
    // old side has no value. The frame must still take the new bounds.
    flat->setSize(QSizeF(0, 0));
    const QList<GXDot> flatDots = flat->transformUnit2D()->transformDots();
    GX3LayerFitting::setBoundsWithRecalculateDots(*flat, QRectF(0, 0, 80, 40));
    EXPECT_EQ(flat->bounds(), QRectF(0, 0, 80, 40));
    const QList<GXDot> flatAfter = flat->transformUnit2D()->transformDots();
    for (qsizetype i = 0; i < flatDots.size(); ++i)
        EXPECT_EQ(flatAfter[i].point(), flatDots[i].point());
}

TEST(GX3LayerExtentsTest, ResizeAlongALineFitsWithoutTouchingTheStyle)
{
    // Plain outlines: the fitted copy is an archive round trip.
    auto layer = std::make_unique<GX3Layer>();
    layer->init2D();
    layer->setDataSource(std::make_shared<GX3DataSource>(rectangleOutline(200, 50)));
    layer->setBoundsWithoutBinding({0, 0, 200, 50});
    GX3StyleUnit2D* style = layer->styleUnit2D();
    setStrokes(style, {4}, true);
    setShadow(style, 5, 3, 0.1);
    style->setFillType(GX3StyleUnit2D::FillTexture);
    GX3TransformUnit2D* unit = layer->transformUnit2D();
    unit->setTransformType(21);
    unit->setSplines(GXSplines::splinesWithTransform(21, QSizeF(200, 50)));
    // Kept to compare addresses only. The resize gives the unit another grid object, so code that
    // holds this pointer across such a call must fetch it again.
    GXSplines* gridBefore = unit->currentSplines();

    GX3LayerFitting::setBoundsWithRecalculateDots(*layer, QRectF(20, 30, 400, 100));
    EXPECT_TRUE(isFiniteRect(layer->bounds()));
    EXPECT_GT(layer->sizeWidth(), 0.0);
    // The fitted copy's grid replaces the layer's.
    EXPECT_NE(unit->currentSplines(), gridBefore);
    EXPECT_NE(unit->currentSplines(), nullptr);
    // The strokes, shadow and texture fill were set before the resize and must outlast it: only
    // the grid and the bounds are taken over from the fitted copy, not its style.
    EXPECT_TRUE(style->strokeUnit()->isStroke());
    EXPECT_TRUE(style->isShadow());
    EXPECT_EQ(style->fillType(), GX3StyleUnit2D::FillTexture);
}

TEST(GX3LayerExtentsTest, BestImageBoundsForRect)
{
    struct Case
    {
        const char* what;
        QSizeF picture;
        QRectF expected;
    };
    const QRectF rect(50, 30, 900, 540);
    // The factor is the smaller of the two side ratios, and at most 1. For 2000 x 1000 the ratios
    // are 0.45 and 0.54, so 0.45 gives 900 x 450, and half of the spare height, 45, puts y at 30 +
    // 45 = 75. The 200 x 100 picture is not enlarged, only centred.
    const Case cases[] = {
        {"larger picture: scaled down and centred", {2000, 1000}, {50, 75, 900, 450}},
        {"taller picture", {500, 1080}, {375, 30, 250, 540}},
        {"smaller picture: own size, centred", {200, 100}, {400, 250, 200, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto layer = std::make_unique<GX3Layer>();
        layer->init2D();
        layer->setDataSource(std::make_shared<SizedPicture>(c.picture));
        GX3LayerFitting::setBestImageBoundsForRect(*layer, rect);
        expectExtentNear(layer->bounds(), c.expected, 1e-9);
    }

    // Without a picture the layer is left as it is.
    auto text = extentsTextLayer({1, 2, 30, 40});
    GX3LayerFitting::setBestImageBoundsForRect(*text, rect);
    EXPECT_EQ(text->bounds(), QRectF(1, 2, 30, 40));
    auto empty = std::make_unique<GX3Layer>();
    empty->init2D();
    GX3LayerFitting::setBestImageBoundsForRect(*empty, rect);
    EXPECT_EQ(empty->bounds(), QRectF(0, 0, 0, 0));
}

// ---- Document size ------------------------------------------------------------------

TEST(GX3LayerExtentsTest, DocumentResizeKeepsPlacesRelativeToTheCentre)
{
    struct Case
    {
        const char* what;
        qint64 tag;
        bool is3D;
        QRectF before;
        QSizeF oldDoc;
        QSizeF newDoc;
        double scale;
        QRectF expected;
    };
    // An ordinary layer keeps its centre's offset from the document's centre, times the scale: in
    // the 3D case (0, -25) becomes (0, -12.5), giving centre (125, 112.5) and size 50 x 25.
    // Background and placeholder layers ignore the scale and stretch by the ratio of the
    // document's sides: for the placeholder x doubles and y halves, so {100, 50, 200, 100} becomes
    // {200, 25, 400, 50}.
    const Case cases[] = {
        {"wider document, scale 1", 0, false, {200, 200, 100, 100}, {500, 500}, {1000, 500}, 1.0,
         {450, 200, 100, 100}},
        {"half-size document", 0, false, {200, 200, 100, 100}, {500, 500}, {250, 250}, 0.5, {100, 100, 50, 50}},
        {"background stretches", GX3Layer::kTagBackgroundLayer, false, {0, 0, 500, 500}, {500, 500}, {1000, 500},
         1.0, {0, 0, 1000, 500}},
        {"placeholder stretches", GX3Layer::kTagPlaceholderLayer, false, {100, 50, 200, 100}, {500, 500},
         {1000, 250}, 0.5, {200, 25, 400, 50}},
        {"3D layer", 0, true, {200, 200, 100, 50}, {500, 500}, {250, 250}, 0.5, {100, 100, 50, 25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<GX3Layer> layer;
        if (c.is3D) {
            layer = extentsLayer3D(c.before.topLeft(), c.before.width(), c.before.height());
        } else {
            layer = extentsTextLayer(c.before);
            layer->setTag(c.tag);
        }
        GX3LayerFitting::allParametresScaleWithInfo(*layer, docSizeChange(c.oldDoc, c.newDoc, c.scale));
        expectExtentNear(layer->bounds(), c.expected, 1e-9);
    }
}

TEST(GX3LayerExtentsTest, DocumentResizeScalesStrokesAndShadowButNotGlow)
{
    // No content: the height meter stays unset and the effect sizes show as
    // stored, so only the resize itself changes them.
    auto layer = std::make_unique<GX3Layer>();
    layer->init2D();
    layer->setBoundsWithoutBinding({200, 200, 100, 100});
    GX3StyleUnit2D* style = layer->styleUnit2D();
    setStrokes(style, {4, 2}, true);
    setShadow(style, 6, 4, 0.1);
    GX3GlowUnit* glow = style->glowUnit();
    glow->setBlur(5);
    glow->setWidth(7);
    style->setIsGlow(true);
    int glowWrites = 0;
    // Connected after the glow's first values were set, so the counter sees only the writes made
    // by the resize.
    QObject::connect(glow, &GX3GlowUnit::blurChanged, [&] { ++glowWrites; });
    QObject::connect(glow, &GX3GlowUnit::widthChanged, [&] { ++glowWrites; });

    GX3LayerFitting::allParametresScaleWithInfo(*layer, docSizeChange({500, 500}, {250, 250}, 0.5));
    EXPECT_DOUBLE_EQ(style->strokeUnit()->widthStrokeForIndex(0), 2.0);
    EXPECT_DOUBLE_EQ(style->strokeUnit()->widthStrokeForIndex(1), 1.0);
    EXPECT_DOUBLE_EQ(style->shadowUnit()->blur(), 3.0);
    EXPECT_DOUBLE_EQ(style->shadowUnit()->offset(), 2.0);
    EXPECT_DOUBLE_EQ(glow->blur(), 5.0);
    EXPECT_DOUBLE_EQ(glow->width(), 7.0);
    // Written again so that whoever draws the glow follows the new frame.
    EXPECT_EQ(glowWrites, 2);

    // Effects that are off are left alone.
    style->strokeUnit()->setIsStroke(false);
    style->setIsShadow(false);
    // The second halving would bring the first stroke to 1 and the blur to 1.5 if the switches
    // were not consulted. The values of 2 and 3 from the first resize must remain.
    GX3LayerFitting::allParametresScaleWithInfo(*layer, docSizeChange({250, 250}, {125, 125}, 0.5));
    EXPECT_DOUBLE_EQ(style->strokeUnit()->widthStrokeForIndex(0), 2.0);
    EXPECT_DOUBLE_EQ(style->shadowUnit()->blur(), 3.0);
}

TEST(GX3LayerExtentsTest, StretchedBackgroundKeepsItsStrokeFactor)
{
    // Non-text content: the factor follows the diagonal, which the uneven
    // stretch changes.
    auto layer = std::make_unique<GX3Layer>();
    layer->init2D();
    layer->setDataSource(std::make_shared<GX3DataSource>(rectangleOutline(10, 10)));
    layer->setBoundsWithoutBinding({0, 0, 500, 500});
    layer->setTag(GX3Layer::kTagBackgroundLayer);
    GX3StyleUnit2D* style = layer->styleUnit2D();
    ASSERT_DOUBLE_EQ(style->strokeUnit()->scaleFactor(), 1.0);

    // The diagonal grows from about 707 to 1118, which raises the shadow's factor above 1. The
    // stroke's factor must stay at 1, so that a stretched background does not get thicker strokes.
    GX3LayerFitting::allParametresScaleWithInfo(*layer, docSizeChange({500, 500}, {1000, 500}, 1.0));
    EXPECT_EQ(layer->bounds(), QRectF(0, 0, 1000, 500));
    EXPECT_DOUBLE_EQ(style->strokeUnit()->scaleFactor(), 1.0);
    EXPECT_GT(style->shadowUnit()->scaleFactor(), 1.0);
}

TEST(GX3LayerExtentsTest, DocumentResizeOfASplineLayerScalesItsEnvelope)
{
    auto layer = extentsTextLayer({200, 200, 100, 50});
    GX3TransformUnit2D* unit = layer->transformUnit2D();
    unit->setTransformType(18);
    unit->setSplines(GXSplines::splinesWithTransform(18, QSizeF(100, 50)));
    // Runs before the centre and size are read, so that the reference values describe the frame
    // from which the resize starts.
    GX3LayerHandles::normalizeBounds(*layer);
    const QPointF centre = layer->centerPoint();
    const QSizeF size = layer->size();

    GX3LayerFitting::allParametresScaleWithInfo(*layer, docSizeChange({500, 500}, {1000, 1000}, 2.0));
    EXPECT_NEAR(layer->sizeWidth(), size.width() * 2.0, 1e-6);
    EXPECT_NEAR(layer->sizeHeight(), size.height() * 2.0, 1e-6);
    // The old document's centre is at 250 and the new one's at 500, so the offset from 250 is
    // doubled and then added to 500.
    EXPECT_NEAR(layer->centerPoint().x(), (centre.x() - 250) * 2 + 500, 1e-6);
    EXPECT_NEAR(layer->centerPoint().y(), (centre.y() - 250) * 2 + 500, 1e-6);
}

TEST(GX3LayerExtentsTest, MoveAfterDocumentResizeKeepsTheSize)
{
    auto layer = extentsTextLayer({200, 200, 100, 100});
    // The centre (250, 250) is the old document's centre and goes to the new one, (500, 200),
    // which puts the corner at (450, 150). The scale of 0.8 is passed but must not touch the 100 x
    // 100 size.
    GX3LayerFitting::moveAfterChangeDocSizeWithInfo(*layer, docSizeChange({500, 500}, {1000, 400}, 0.8));
    EXPECT_EQ(layer->bounds(), QRectF(450, 150, 100, 100));
}

TEST(GX3LayerExtentsTest, UnusableDocumentSizeChangesAreIgnored)
{
    const QVariantMap good = docSizeChange({500, 500}, {1000, 500}, 1.0);
    struct Case
    {
        const char* what;
        QString key;
        QVariant value;
    };
    // Each case spoils one entry of an otherwise usable map. An invalid QVariant stands for a
    // missing key and makes the loop remove the entry instead of replacing it.
    const Case cases[] = {
        {"old size missing", GX3Layer::key_oldDocSize, QVariant()},
        {"old size without area", GX3Layer::key_oldDocSize, QStringLiteral("{0, 500}")},
        {"new size not a size", GX3Layer::key_newDocSize, QVariantList{1, 2}},
        {"scale zero", GX3Layer::key_scale, 0.0},
        {"scale not a number", GX3Layer::key_scale, std::nan("")},
        {"scale text", GX3Layer::key_scale, QStringLiteral("two")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVariantMap info = good;
        if (c.value.isValid())
            info.insert(c.key, c.value);
        else
            info.remove(c.key);
        auto layer = extentsTextLayer({200, 200, 100, 100});
        // A background layer would be stretched by the sizes alone, so this also shows that an
        // unusable scale rejects the whole change, even for a layer whose new frame does not
        // depend on it.
        layer->setTag(GX3Layer::kTagBackgroundLayer);
        GX3LayerFitting::allParametresScaleWithInfo(*layer, info);
        EXPECT_EQ(layer->bounds(), QRectF(200, 200, 100, 100));
        // Cases with a bad scale are left out here because a move takes no size from the scale;
        // only unusable document sizes must keep the layer in place.
        if (c.key != GX3Layer::key_scale) {
            GX3LayerFitting::moveAfterChangeDocSizeWithInfo(*layer, info);
            EXPECT_EQ(layer->bounds(), QRectF(200, 200, 100, 100));
        }
    }
}
