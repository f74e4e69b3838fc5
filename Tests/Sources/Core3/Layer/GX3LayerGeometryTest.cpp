/*
 * Pins down the frame geometry of GX3Layer: origin, size, angle and mirrors, and the mapping
 * between layer points and document points. Most tests walk a table of cases, build a fresh layer
 * for each row and compare hand-computed numbers with what the layer reports. The mapping runs
 * from layer space through the mirrors, then the turn about the frame's centre, into the document,
 * and convertFromDocPoint goes the other way. The later tests feed in zero, infinite and NaN
 * values and locked layers, where the frame has to stay defined or unchanged.
 */
#include "Sources/Core3/Layer/GX3Layer.h"

#include "Platform/Foundation/KeyValue.h"
#include "Platform/Graphics/BezierPath.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3LayerHandles.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QTransform>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

// Each ordered comparison with NaN is false, while infinity compares like a very large number, so
// one range check does not catch both; the tests below use the two separately.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using core3test::expectPointNear;
using core3test::expectRectNear;
using core3test::isFiniteFrame;
using core3test::rectangleOutline;

std::shared_ptr<GX3DataSource> rectangleSource(double width, double height)
{
    return std::make_shared<GX3DataSource>(rectangleOutline(width, height));
}

// A 2D layer with a plain rectangle as content.
std::unique_ptr<GX3Layer> layer2D(const QRectF& frame, double angle = 0, bool flipX = false, bool flipY = false)
{
    auto layer = std::make_unique<GX3Layer>();
    layer->init2D();
    // A side of zero or less becomes 1 in the content only, so a layer with an empty frame still
    // has an outline with extent; setBounds below stores the frame as given.
    layer->setDataSource(rectangleSource(frame.width() > 0 ? frame.width() : 1, frame.height() > 0 ? frame.height() : 1));
    layer->setBounds(frame);
    layer->setAngle(angle);
    layer->setFlipX(flipX);
    layer->setFlipY(flipY);
    return layer;
}

} // namespace

TEST(GX3LayerGeometryTest, AngleIsKeptWithinOneTurn)
{
    const struct
    {
        double value;
        // The remainder keeps the sign of the input: -370 is stored as -10, not as 350. Turning
        // negative angles into positive ones is left to normalizeAngle.
        double stored;
    } cases[] = {{370, 10}, {-370, -10}, {-30, -30}, {720, 0}, {359.5, 359.5}};
    for (const auto& c : cases) {
        GX3Layer layer;
        layer.setAngle(c.value);
        EXPECT_DOUBLE_EQ(layer.angle(), c.stored) << c.value;
    }
}

TEST(GX3LayerGeometryTest, AngleNormalisations)
{
    const struct
    {
        double angle;
        // Negative angles are lifted by 360, then cut to tenths, not rounded: -0.04 becomes 359.96
        // and then 359.9, and 359.99 gives 359.9 where rounding would reach 360.
        double normalized;
        // The opposite turn, brought into 0 to 360 but not cut to tenths: 12.345 gives 347.655.
        // Zero stays 0 and does not become 360.
        double flipped;
    } cases[] = {
        {-30, 330.0, 30},  {12.345, 12.3, 347.655}, {-0.04, 359.9, 0.04}, {0, 0, 0},
        {90, 90, 270},     {-90, 270, 90},          {359.99, 359.9, 0.01},
    };
    for (const auto& c : cases) {
        GX3Layer layer;
        layer.setAngle(c.angle);
        EXPECT_NEAR(layer.normalizeAngle(), c.normalized, 1e-9) << c.angle;
        EXPECT_NEAR(layer.angleFlippedX(), c.flipped, 1e-9) << c.angle;
        EXPECT_NEAR(layer.angleFlippedY(), c.flipped, 1e-9) << c.angle;
    }
}

TEST(GX3LayerGeometryTest, TurnedAndMirroredFrameMapsBothWays)
{
    // Origin (100, 50), size 40 x 20, turned clockwise by 90 degrees: the
    // right edge's middle ends up below the centre (120, 60).
    const struct
    {
        // Mirrors act before the turn. In row four (40, 20) lies (20, 10) from the centre; flipY
        // makes that (20, -10), the quarter turn takes (dx, dy) to (dy, -dx), so (-10, -20), and
        // adding (120, 60) gives (110, 40). Turning first would give (130, 80).
        bool flipX;
        bool flipY;
        QPointF layerPoint;
        QPointF docPoint;
    } cases[] = {
        {false, false, {40, 10}, {120, 40}},
        {true, false, {0, 10}, {120, 40}},
        {false, false, {20, 10}, {120, 60}},
        {false, true, {40, 20}, {110, 40}},
        {true, true, {0, 20}, {110, 40}},
    };
    for (const auto& c : cases) {
        const auto layer = layer2D(QRectF(100, 50, 40, 20), 90, c.flipX, c.flipY);
        expectPointNear(layer->layerAffineTransform().map(c.layerPoint), c.docPoint);
        expectPointNear(layer->convertFromDocPoint(c.docPoint), c.layerPoint);
        // A quarter turn about (120, 60) swaps the sides: x runs from 110 to 130 and y from 40 to
        // 80. Mirrors about the centre leave this box alone, so one expectation serves all rows.
        expectRectNear(layer->boundsInDocCoordinats(), QRectF(110, 40, 20, 40));
        // Turning and mirroring both act about the centre.
        expectPointNear(layer->layerAffineTransform().map(QPointF(20, 10)), layer->centerPoint());
    }

    // Without flips the two conversions agree.
    const auto layer = layer2D(QRectF(100, 50, 40, 20), 90, true, false);
    // This layer is mirrored in X, yet the answer is (40, 10), that of the unmirrored first row;
    // convertFromDocPoint would return (0, 10) here, as in row two.
    expectPointNear(layer->convertWithoutFlipsFromDocPoint(QPointF(120, 40)), QPointF(40, 10));
}

TEST(GX3LayerGeometryTest, WayBackUsesTheAngleInTenthsOfADegree)
{
    // The forward transform uses the exact angle, the way back the angle
    // truncated to tenths: a turn of 30.06 degrees comes back as 30.0.
    const auto layer = layer2D(QRectF(0, 0, 200, 100), 30.06);
    // The point is the middle of the right edge, 100 away from the centre (100, 50), which is the
    // radius used for the chord below.
    const QPointF doc = layer->layerAffineTransform().map(QPointF(200, 50));
    const QPointF back = layer->convertFromDocPoint(doc);
    const double error = std::hypot(back.x() - 200, back.y() - 50);
    const double expected = 2 * 100 * std::sin(0.06 * M_PI / 180 / 2); // chord of 0.06 degrees at radius 100
    // The deviation, about 0.105, is required and not just tolerated: a way back that used the
    // exact angle would give an error near 0 and fail. Round trips are therefore exact only for
    // angles in whole tenths.
    EXPECT_NEAR(error, expected, 1e-9);
}

TEST(GX3LayerGeometryTest, FrameOutlineInDocumentCoordinates)
{
    const struct
    {
        QRectF frame;
        double angle;
        // The 45 degree row: a 10 x 10 square has a half diagonal of 5 * sqrt(2), about 7.07, so
        // around the centre (5, 5) the box runs from about -2.07 to 12.07 on both axes.
        QRectF docBounds;
    } cases[] = {
        {{100, 50, 40, 20}, 90, {110, 40, 20, 40}},
        {{100, 50, 40, 20}, 0, {100, 50, 40, 20}},
        {{0, 0, 10, 10}, 45, {5 - 5 * M_SQRT2, 5 - 5 * M_SQRT2, 10 * M_SQRT2, 10 * M_SQRT2}},
        {{0, 0, 40, 20}, 180, {0, 0, 40, 20}},
    };
    for (const auto& c : cases) {
        const auto layer = layer2D(c.frame, c.angle);
        const BezierPath path = layer->bezierPathInDocCoordinats();
        // Only a lower limit, so the outline may also carry a closing element besides its corners.
        EXPECT_GE(path.elementCount(), 4);
        expectRectNear(path.bounds(), c.docBounds);
        expectRectNear(layer->boundsInDocCoordinats(), c.docBounds);
        EXPECT_TRUE(path.containsPoint(layer->centerPoint()));
    }
}

TEST(GX3LayerGeometryTest, ContentOutlinesAreCarriedIntoTheDocument)
{
    // The content fills the frame, so its outlines land on the frame.
    const auto layer = layer2D(QRectF(10, 20, 60, 80), 90, true);
    GXBezierPathArray array = layer->bezierPathArrayInDocCoordinats();
    ASSERT_EQ(array.count(), 1);
    // The centre is (40, 60) and the quarter turn swaps 60 x 80, so both sides of this comparison
    // should be (0, 30, 80, 60).
    expectRectNear(array.bounds(), layer->boundsInDocCoordinats(), 1e-6);
    expectRectNear(array.boundPath().bounds(), layer->boundsInDocCoordinats(), 1e-6);

    // The provider's own outlines stay in layer space.
    const GXBezierPathArray again = layer->bezierPathArrayInDocCoordinats();
    // Asking twice shows that the turn works on a copy. If it were applied to the provider's paths
    // in place, the second call would turn them once more.
    expectRectNear(again.bounds(), array.bounds(), 1e-9);
    expectRectNear(layer->dataProvider2D()->instantBezierPathArrayForSize(layer->size()).bounds(),
                   QRectF(0, 0, 60, 80), 1e-6);
    // Checked with ASSERT because the next line dereferences the optional.
    ASSERT_TRUE(layer->boundPath().has_value());
    expectRectNear(layer->boundPath()->bounds(), QRectF(0, 0, 60, 80), 1e-6);

    // No content, no outlines.
    GX3Layer empty;
    empty.init2D();
    // A layer that went through init2D but got no data source answers with an empty array and an
    // empty optional.
    EXPECT_TRUE(empty.bezierPathArrayInDocCoordinats().isEmpty());
    EXPECT_FALSE(empty.boundPath().has_value());
}

TEST(GX3LayerGeometryTest, CentreAndBounds)
{
    auto layer = layer2D(QRectF(100, 50, 40, 20));
    EXPECT_EQ(layer->centerPoint(), QPointF(120, 60));
    // Moving the centre keeps the size, so the origin becomes 0 - 40 / 2 = -20 and 0 - 20 / 2 =
    // -10.
    layer->setCenterPoint(QPointF(0, 0));
    EXPECT_EQ(layer->bounds(), QRectF(-20, -10, 40, 20));

    // Observers of centre, bounds and the outline on the page hear moves,
    // resizes, turns and mirrors.
    int centre = 0, bounds = 0, doc = 0;
    // The observers are connected after the move above, so the counters start with the four edits
    // that follow.
    QObject::connect(layer.get(), &GX3Layer::centerPointChanged, [&] { ++centre; });
    QObject::connect(layer.get(), &GX3Layer::boundsChanged, [&] { ++bounds; });
    QObject::connect(layer.get(), &GX3Layer::docCoordinatsChanged, [&] { ++doc; });
    layer->setOriginPointX(3);
    layer->setSize(QSizeF(5, 5));
    layer->setAngle(10);
    layer->setFlipY(true);
    // The move and the resize shift both centre and bounds, two signals each. The turn and the
    // mirror leave these alone and change only the place on the page, which makes
    // docCoordinatsChanged fire for all four edits.
    EXPECT_EQ(centre, 2);
    EXPECT_EQ(bounds, 2);
    EXPECT_EQ(doc, 4);
}

TEST(GX3LayerGeometryTest, BoundsOfAThreeDLayerGoThroughItsSize)
{
    // setBounds rescales the 3D object to the diagonal before it stores the
    // origin.
    GX3Layer layer;
    layer.init3D();
    layer.styleUnit3D()->setObjectBounds2D(Ogre::AxisAlignedBox(0, 0, 0, 100, 50, 1));
    layer.setBounds(QRectF(5, 6, 200, 100));
    // The object is 100 x 50 with a diagonal of about 111.8, the requested frame has one of about
    // 223.6, and their ratio is the scale of 2.
    EXPECT_NEAR(layer.size3DScale(), 2.0, 1e-12);
    EXPECT_NEAR(layer.size().width(), 200, 1e-9);
    EXPECT_NEAR(layer.size().height(), 100, 1e-9);
    EXPECT_EQ(layer.originPoint(), QPointF(5, 6));

    // Only the diagonal follows: the object keeps its proportions.
    layer.setBounds(QRectF(0, 0, 100, 200));
    // The request of 100 x 200 has the same diagonal as 200 x 100, so the scale stays 2 and the
    // reported size differs from the one asked for. Callers cannot rely on reading back the bounds
    // they set on a 3D layer.
    EXPECT_NEAR(layer.size().width(), 200, 1e-9);
    EXPECT_NEAR(layer.size().height(), 100, 1e-9);
}

TEST(GX3LayerGeometryTest, BoxedValueHelpers)
{
    auto layer = layer2D(QRectF(10, 0, 30, 5));
    const struct
    {
        // A component above zero takes the new value on that axis; zero or a negative one keeps
        // the layer's own. For {-1, 2} the x stays 10 and the y becomes 8.
        QPointF axis;
        QPointF origin;
        QSizeF size;
    } axes[] = {
        {{1, 0}, {7, 0}, {70, 5}},
        {{0, 1}, {10, 8}, {30, 80}},
        {{1, 1}, {7, 8}, {70, 80}},
        {{0, 0}, {10, 0}, {30, 5}},
        {{-1, 2}, {10, 8}, {30, 80}},
    };
    for (const auto& c : axes) {
        EXPECT_EQ(layer->originWithPosition(QPointF(7, 8), c.axis), c.origin) << c.axis.x() << c.axis.y();
        EXPECT_EQ(layer->sizeWithValue(QSizeF(70, 80), c.axis), c.size) << c.axis.x() << c.axis.y();
    }
    EXPECT_EQ(layer->originWithAddPoint(QPointF(-2, 3)), QPointF(8, 3));

    // Mirroring about a centre, and back.
    const QRectF reflectedX = layer->boundsReflectedXAboutCenter(QPointF(50, 0));
    // The new left edge is 2 * 50 - 10 - 30 = 60: the old right edge, 40, ends up as far beyond
    // the centre as it was before it. The helper only returns the rectangle; the layer moves when
    // setBounds is called below.
    EXPECT_EQ(reflectedX, QRectF(60, 0, 30, 5));
    EXPECT_EQ(layer->boundsReflectedXAxis(true, QPointF(50, 0)), reflectedX);
    // The same rule along y: 2 * 10 - 0 - 5 = 15. In boundsReflectedXAxis true selects the x axis
    // and false the y axis.
    EXPECT_EQ(layer->boundsReflectedYAboutCenter(QPointF(0, 10)), QRectF(10, 15, 30, 5));
    EXPECT_EQ(layer->boundsReflectedXAxis(false, QPointF(0, 10)), QRectF(10, 15, 30, 5));
    layer->setBounds(reflectedX);
    EXPECT_EQ(layer->boundsReflectedXAboutCenter(QPointF(50, 0)), QRectF(10, 0, 30, 5));

    // Fractions of a rectangle; a side without extent gives zeros along it.
    layer->setBounds(QRectF(30, 20, 50, 10));
    // Offsets and sides are divided by the outer rectangle's sides: (30 - 10) / 100 = 0.2, (20 -
    // 10) / 20 = 0.5, 50 / 100 = 0.5 and 10 / 20 = 0.5.
    EXPECT_EQ(layer->relatedBoundsInRect(QRectF(10, 10, 100, 20)), QRectF(0.2, 0.5, 0.5, 0.5));
    // With a width of 0 the division along x has to be skipped, or infinities would come out; the
    // y fractions are still computed.
    EXPECT_EQ(layer->relatedBoundsInRect(QRectF(10, 10, 0, 20)), QRectF(0, 0.5, 0, 0.5));

    // The helpers are reachable by name, as undo and the drag bookkeeping
    // call them.
    QPointF result;
    // The lookup happens at run time by the method's name, so renaming it or dropping it from the
    // meta-object still compiles and shows up only as a false return here.
    ASSERT_TRUE(QMetaObject::invokeMethod(layer.get(), "originWithAddPoint", Q_RETURN_ARG(QPointF, result),
                                          Q_ARG(QPointF, QPointF(1, 1))));
    EXPECT_EQ(result, QPointF(31, 21));
}

TEST(GX3LayerGeometryTest, ZeroSizeLayerHasADefinedFrameThatCoversNothing)
{
    for (double angle : {0.0, 45.0, -90.0}) {
        auto layer = layer2D(QRectF(30, 40, 0, 0), angle, true, false);
        EXPECT_EQ(layer->size(), QSizeF(0, 0));
        EXPECT_EQ(layer->centerPoint(), QPointF(30, 40));
        expectRectNear(layer->boundsInDocCoordinats(), QRectF(30, 40, 0, 0));
        // The point lies off the empty frame, so the way back has a real offset to convert and a
        // division by the zero size would show as infinity or NaN.
        const QPointF local = layer->convertFromDocPoint(QPointF(31, 41));
        EXPECT_TRUE(std::isfinite(local.x()) && std::isfinite(local.y())) << angle;
        // Left and right edge coincide, but both are still listed, so the array keeps its two
        // entries.
        EXPECT_EQ(GX3LayerHandles::snapArrayX(*layer), (QList<double>{30, 30}));
        EXPECT_EQ(GX3LayerHandles::snapArrayY(*layer), (QList<double>{40, 40}));

        // Its outline holds no point, not even its own position, so a layer
        // below it stays reachable there.
        const BezierPath outline = layer->bezierPathInDocCoordinats();
        EXPECT_FALSE(outline.containsPoint(QPointF(30, 40))) << angle;
        const auto below = layer2D(QRectF(0, 0, 100, 100), angle);
        // The point is about 22.4 from the centre (50, 50), well within the 50 to the nearest
        // edge, so it stays inside at each tested angle.
        EXPECT_TRUE(below->bezierPathInDocCoordinats().containsPoint(QPointF(30, 40)));
    }
}

TEST(GX3LayerGeometryTest, UnboundedThreeDObjectCoversNothing)
{
    // An infinite 3D object has an infinite size; its frame must not cover
    // the whole document (every layer below would be shadowed) nor turn
    // into NaN.
    GX3Layer layer;
    layer.init3D();
    Ogre::AxisAlignedBox infinite;
    infinite.setInfinite();
    layer.styleUnit3D()->setObjectBounds2D(infinite);
    layer.setOriginPoint(QPointF(10, 10));
    // A turn matters here: rotating infinite corners adds infinities of opposite sign, and that
    // sum is NaN.
    layer.setAngle(30);
    // Secures the premise; with a finite width the checks below would say nothing about the
    // unbounded case.
    ASSERT_TRUE(std::isinf(layer.size().width()));
    EXPECT_TRUE(layer.bezierPathInDocCoordinats().isEmpty());
    EXPECT_EQ(layer.boundsInDocCoordinats(), QRectF());
    EXPECT_TRUE(GX3LayerHandles::snapArrayX(layer).isEmpty());
    EXPECT_TRUE(GX3LayerHandles::snapArrayCentersY(layer).isEmpty());

    // Placing it by its centre would make the origin infinite: refused.
    layer.setCenterPoint(QPointF(0, 0));
    EXPECT_EQ(layer.originPoint(), QPointF(10, 10));
}

TEST(GX3LayerGeometryTest, FrameNeverTakesValuesThatAreNotFinite)
{
    // A resize of a turned, mirrored layer computed from a side of zero
    // must leave the frame as it was.
    const QRectF frame(10, 20, 40, 30);
    const struct
    {
        const char* name;
        // Each edit runs on its own fresh layer. Several rows mix finite and bad parts, such as
        // the origin (0, 0) with a NaN height, because a refused value must be refused whole and
        // not stored by halves.
        std::function<void(GX3Layer&)> edit;
    } cases[] = {
        {"NaN bounds", [](GX3Layer& l) { l.setBounds(QRectF(kNaN, 0, 10, 10)); }},
        {"infinite width", [](GX3Layer& l) { l.setBounds(QRectF(0, 0, kInf, 10)); }},
        {"NaN height", [](GX3Layer& l) { l.setBounds(QRectF(0, 0, 10, kNaN)); }},
        {"NaN centre", [](GX3Layer& l) { l.setCenterPoint(QPointF(kNaN, 1)); }},
        {"infinite centre", [](GX3Layer& l) { l.setCenterPoint(QPointF(1, -kInf)); }},
        {"bounds by key path",
         [](GX3Layer& l) { KeyValue::setValueForKeyPath(&l, QStringLiteral("bounds"), QRectF(0, 0, kNaN, kNaN)); }},
        {"centre by key path",
         [](GX3Layer& l) { KeyValue::setValueForKeyPath(&l, QStringLiteral("centerPoint"), QPointF(kNaN, 0)); }},
    };
    for (const auto& c : cases) {
        auto layer = layer2D(frame, 30, true, false);
        c.edit(*layer);
        // Comparing the whole rectangle also catches an edit that wrote only its finite part.
        EXPECT_EQ(layer->bounds(), frame) << c.name;
        EXPECT_TRUE(isFiniteFrame(*layer)) << c.name;
    }
}

TEST(GX3LayerGeometryTest, LockedLayerNeitherMovesNorResizesByKeyPath)
{
    const QRectF frame(10, 20, 40, 30);
    const struct
    {
        const char* key;
        QVariant value;
        // The frame expected when the edit goes through. Setting the centre to (0, 0) keeps 40 x
        // 30 and moves the origin to (-20, -15).
        QRectF unlocked;
    } cases[] = {
        {"bounds", QRectF(1, 2, 3, 4), QRectF(1, 2, 3, 4)},
        {"centerPoint", QPointF(0, 0), QRectF(-20, -15, 40, 30)},
        {"originPoint", QPointF(5, 5), QRectF(5, 5, 40, 30)},
        {"originPointX", 7.0, QRectF(7, 20, 40, 30)},
        {"size", QSizeF(8, 9), QRectF(10, 20, 8, 9)},
        {"sizeWidth", 8.0, QRectF(10, 20, 8, 30)},
    };
    for (const auto& c : cases) {
        // The unlocked run is the control: without it a key that KeyValue cannot resolve would
        // look like a lock that works.
        for (bool locked : {true, false}) {
            auto layer = layer2D(frame, 30);
            layer->setLocked(locked);
            KeyValue::setValueForKeyPath(layer.get(), QString::fromLatin1(c.key), c.value);
            EXPECT_EQ(layer->bounds(), locked ? frame : c.unlocked) << c.key << " locked " << locked;
            EXPECT_EQ(layer->angle(), 30);
        }
    }
}
