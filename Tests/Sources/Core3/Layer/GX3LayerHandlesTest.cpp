/*
 * Exercises the functions of GX3LayerHandles, which take a layer and list, find and move its
 * handles, give its snap positions and refit its frame. The layers come from handlesLayer2D, which
 * can add an envelope whose grid dots join the rectangle's handles. A typical path places dots
 * with setDot, calls normalizeBounds to fit the frame around them and reads the result back
 * through dotWithOrientation and the layer's transform. Handle points are in layer coordinates, so
 * where the page matters the tests map them before and after a refit and compare. Pen paths take a
 * separate route, which needs the path's bounds from before the edit.
 */
#include "Sources/Core3/Layer/GX3Layer.h"

#include "Platform/Graphics/BezierPath.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Content/GX3PenDataSource.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Envelope/GXSplines.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3LayerHandles.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QTransform>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>

namespace {

using core3test::expectPointNear;
using core3test::expectRectNear;
using core3test::isFiniteFrame;

// The grid of this kind has four dots, the frame's corners, tagged 0 to 3 in the order (0, 0),
// (width, 0), (0, height), (width, height).
constexpr qint64 kFrameKind = GXSplines::KindFrame;
constexpr qint64 kAlongLineKind = GXSplines::KindAlongLine;

// Makes one path per rectangle in list order, which lets the pick area test treat the first two
// outlines as neighbours.
GXBezierPathArray handleRectangles(const QList<QRectF>& rects)
{
    GXBezierPathArray array;
    for (const QRectF& r : rects)
        array.addObject(BezierPath::bezierPathWithRect(r));
    return array;
}

// A 2D layer with rectangles as content, optionally with an envelope kind.
std::unique_ptr<GX3Layer> handlesLayer2D(const QRectF& frame, qint32 kind = GX3TransformUnit2D::kNoTransform,
                                  const QList<QRectF>& content = {})
{
    auto layer = std::make_unique<GX3Layer>();
    layer->init2D();
    // Without content of its own the layer gets a single rectangle at (0, 0) with the size of the
    // frame, so path and frame have the same scale.
    const QList<QRectF> rects = content.isEmpty() ? QList<QRectF>{QRectF(QPointF(), frame.size())} : content;
    layer->setDataSource(std::make_shared<GX3DataSource>(handleRectangles(rects)));
    layer->setBounds(frame);
    // The document hands a spline-driven envelope the preset grid of its kind.
    GX3TransformUnit2D* unit = layer->transformUnit2D();
    // The type comes first because isSplineTransform is asked next. Only a spline kind gets a
    // grid, made for the frame's size; for other kinds currentSplines stays null, which a test
    // below checks.
    unit->setTransformType(kind);
    if (unit->isSplineTransform())
        unit->setSplines(GXSplines::splinesWithTransform(kind, frame.size()));
    return layer;
}

std::shared_ptr<GX3PenDataSource> penRectangle(const QRectF& rect)
{
    auto pen = std::make_shared<GX3PenDataSource>(handleRectangles({rect}));
    return pen;
}

// Keeps the order of the dots, so comparing the results checks the sequence as well as the set.
QList<qint64> orientations(const QList<GXDot>& dots)
{
    QList<qint64> result;
    for (const GXDot& dot : dots)
        result.append(dot.orientation());
    return result;
}

// Moves the four corners of a frame envelope.
void setFrameCorners(GX3Layer& layer, const std::array<QPointF, 4>& corners)
{
    // The index serves as the dot's tag, so the corners must come in grid order. A failed ASSERT
    // leaves only this helper, not the test that called it.
    for (qint64 i = 0; i < 4; ++i)
        ASSERT_TRUE(GX3LayerHandles::setDot(layer, GXDot(GXDot::DT_SPLINE, corners[size_t(i)], i)));
}

} // namespace

TEST(GX3LayerHandlesTest, HandlesForARectangle)
{
    const QRectF rect(10, 20, 100, 40);
    const QList<GXDot> all = GX3LayerHandles::dotsForRect(rect, false);
    const struct
    {
        // The rectangle spans x from 10 to 110 and y from 20 to 60. Codes 5, 9, 6 and 10 sit on
        // its corners; 20, 24, 33 and 34 sit on the middles of its sides, for example 33 at (10,
        // 40).
        qint64 orientation;
        QPointF point;
    } expected[] = {{5, {10, 60}},  {9, {10, 20}},  {6, {110, 60}}, {10, {110, 20}},
                    {20, {60, 60}}, {24, {60, 20}}, {33, {10, 40}}, {34, {110, 40}}};
    // An ASSERT, since the loop indexes the eight expected rows with the list's own size.
    ASSERT_EQ(all.size(), 8);
    for (qsizetype i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].orientation(), expected[i].orientation) << i;
        EXPECT_EQ(all[i].point(), expected[i].point) << i;
        EXPECT_EQ(all[i].tag(), 0);
    }
    // With true only the corners are returned, in the same order as before.
    EXPECT_EQ(orientations(GX3LayerHandles::dotsForRect(rect, true)), (QList<qint64>{5, 9, 6, 10}));
}

TEST(GX3LayerHandlesTest, RectangleHandlesFollowTheSize)
{
    auto layer = handlesLayer2D(QRectF(7, 8, 100, 40));
    const QList<QList<GXDot>> list = GX3LayerHandles::transformDotList(*layer);
    ASSERT_EQ(list.size(), 1);
    // Here the side handles come before the corners, the reverse of dotsForRect. Code that relies
    // on positions in the list has to know which of the two it reads.
    EXPECT_EQ(orientations(list[0]), (QList<qint64>{20, 24, 33, 34, 5, 9, 6, 10}));
    // The frame starts at (7, 8), but the handle is at (100, 20) and not at (107, 28): handles are
    // measured from the frame's own corner.
    EXPECT_EQ(GX3LayerHandles::rectTransformDotWithOrientation(*layer, 34)->point(), QPointF(100, 20));
    EXPECT_EQ(GX3LayerHandles::rectTransformDotWithOrientation(*layer, 24)->point(), QPointF(50, 0));

    layer->setSize(QSizeF(200, 40));
    GX3LayerHandles::transformDotList(*layer);
    // The handle follows the new width to x = 200 and stays at half the unchanged height, 40 / 2 =
    // 20.
    EXPECT_EQ(GX3LayerHandles::rectTransformDotWithOrientation(*layer, 34)->point(), QPointF(200, 20));
    EXPECT_EQ(GX3LayerHandles::dotWithOrientation(*layer, 6)->point(), QPointF(200, 40));
    // A code that no handle carries gives an empty optional, so callers have to test the result
    // before they dereference it.
    EXPECT_FALSE(GX3LayerHandles::rectTransformDotWithOrientation(*layer, 64).has_value());

    // A 3D layer has only the corners.
    GX3Layer layer3D;
    layer3D.init3D();
    layer3D.styleUnit3D()->setObjectBounds2D(Ogre::AxisAlignedBox(0, 0, 0, 30, 10, 1));
    // value(0) yields an empty list when there is none, so a failure shows as a mismatch and not
    // as an index out of range.
    EXPECT_EQ(orientations(GX3LayerHandles::transformDotList(layer3D).value(0)), (QList<qint64>{5, 9, 6, 10}));
    EXPECT_FALSE(GX3LayerHandles::dotWithOrientation(layer3D, 20).has_value());
    EXPECT_EQ(GX3LayerHandles::dotWithOrientation(layer3D, 10)->point(), QPointF(30, 0));
}

TEST(GX3LayerHandlesTest, EnumerationEndsAndStaysEnded)
{
    GX3Layer layer3D;
    layer3D.init3D();
    // The position of the walk is kept in the layer, in the two counters read below, and not in an
    // iterator. Two walks over the same layer at once would therefore disturb each other.
    GX3LayerHandles::beginTransformDotEnum(layer3D);
    QList<qint64> seen;
    while (std::optional<GXDot> dot = GX3LayerHandles::nextTransformDotEnum(layer3D))
        seen.append(dot->orientation());
    EXPECT_EQ(seen, (QList<qint64>{5, 9, 6, 10}));
    // Asked twice, because an exhausted walk must not wrap round to the first dot again; a loop
    // like the one above depends on that to finish.
    EXPECT_FALSE(GX3LayerHandles::nextTransformDotEnum(layer3D).has_value());
    EXPECT_FALSE(GX3LayerHandles::nextTransformDotEnum(layer3D).has_value());
    GX3LayerHandles::beginTransformDotEnum(layer3D);
    // begin starts over at the first corner, whatever the state of the earlier walk.
    EXPECT_EQ(GX3LayerHandles::nextTransformDotEnum(layer3D)->orientation(), 5);
    GX3LayerHandles::endTransformDotEnum(layer3D);
    // The walk was ended after one dot of four, so this shows that ending it early also clears
    // both counters.
    EXPECT_EQ(layer3D.iEnumerator(), 0u);
    EXPECT_EQ(layer3D.jEnumerator(), 0u);

    // A layer without members lists nothing.
    GX3Layer bare;
    GX3LayerHandles::beginTransformDotEnum(bare);
    // This layer went through neither init2D nor init3D, so the functions must cope without a
    // style or transform unit.
    EXPECT_FALSE(GX3LayerHandles::nextTransformDotEnum(bare).has_value());
    EXPECT_FALSE(GX3LayerHandles::dotWithOrientation(bare, 5).has_value());
}

TEST(GX3LayerHandlesTest, SplineEnvelopeAddsItsGridDotsAfterTheRectangleHandles)
{
    auto layer = handlesLayer2D(QRectF(0, 0, 100, 40), kFrameKind);
    const QList<GXDot> dots = GX3LayerHandles::transformDotList(*layer).value(0);
    // Eight rectangle handles plus the four dots of the frame grid.
    ASSERT_EQ(dots.size(), 12);
    EXPECT_EQ(orientations(dots.mid(0, 8)), (QList<qint64>{20, 24, 33, 34, 5, 9, 6, 10}));
    // All grid dots share one orientation, so the tag is what tells them apart: list positions 8
    // to 11 carry tags 0 to 3.
    for (qsizetype i = 8; i < 12; ++i) {
        EXPECT_EQ(dots[i].orientation(), GXDot::DT_SPLINE);
        EXPECT_EQ(dots[i].tag(), i - 8);
    }
    // The third argument is the tag. Tag 3 is the far corner (100, 40); tag 4 is past the end of
    // the grid and gives nothing.
    EXPECT_EQ(GX3LayerHandles::dotWithOrientation(*layer, GXDot::DT_SPLINE, 3)->point(), QPointF(100, 40));
    EXPECT_FALSE(GX3LayerHandles::dotWithOrientation(*layer, GXDot::DT_SPLINE, 4).has_value());

    // Placing a dot changes the grid, not the handle it was copied from.
    const GXDot corner = *GX3LayerHandles::dotWithOrientation(*layer, GXDot::DT_SPLINE, 3);
    // The target has y = 50 in a frame 40 high: a dot may leave the frame and is not clamped to
    // it.
    GX3LayerHandles::placeDot(*layer, corner, QPointF(90, 50));
    EXPECT_EQ(corner.point(), QPointF(100, 40));
    EXPECT_EQ(GX3LayerHandles::dotWithOrientation(*layer, GXDot::DT_SPLINE, 3)->point(), QPointF(90, 50));

    // Other kinds have no grid dots, draw no guide lines and make no grid.
    auto plain = handlesLayer2D(QRectF(0, 0, 100, 40));
    EXPECT_EQ(GX3LayerHandles::transformDotList(*plain).value(0).size(), 8);
    EXPECT_FALSE(GX3LayerHandles::additionalSplineLines(*plain).has_value());
    EXPECT_FALSE(GX3LayerHandles::additionalControlSplineLines(*plain).has_value());
    EXPECT_FALSE(GX3LayerHandles::pickedArea(*plain).has_value());
    EXPECT_FALSE(GX3LayerHandles::setDot(*plain, GXDot(GXDot::DT_SPLINE, QPointF(1, 1), 0)));
    // Checked after the queries and the refused setDot, so it shows that none of them creates a
    // grid on the side.
    EXPECT_EQ(plain->transformUnit2D()->currentSplines(), nullptr);
    EXPECT_TRUE(GX3LayerHandles::additionalSplineLines(*layer).has_value());
    EXPECT_TRUE(GX3LayerHandles::pickedArea(*layer).has_value());
}

TEST(GX3LayerHandlesTest, SnapPositionsAreTheBoxAroundTheTurnedFrame)
{
    const struct
    {
        QRectF frame;
        double angle;
        // Row one: 100 x 40 about its centre (50, 20) becomes 40 x 100 after a quarter turn, so x
        // runs from 30 to 70 and y from -30 to 70. The half turn about (60, 40) gives back the
        // original box.
        QList<double> x;
        QList<double> y;
    } cases[] = {
        {{0, 0, 100, 40}, 90, {30, 70}, {-30, 70}},
        {{0, 0, 100, 40}, 0, {0, 100}, {0, 40}},
        {{0, 0, 100, 40}, -90, {30, 70}, {-30, 70}},
        {{10, 20, 100, 40}, 180, {10, 110}, {20, 60}},
        {{0, 0, 10, 10}, 45, {5 - 5 * M_SQRT2, 5 + 5 * M_SQRT2}, {5 - 5 * M_SQRT2, 5 + 5 * M_SQRT2}},
    };
    for (const auto& c : cases) {
        auto layer = handlesLayer2D(c.frame);
        layer->setAngle(c.angle);
        const QList<double> x = GX3LayerHandles::snapArrayX(*layer);
        const QList<double> y = GX3LayerHandles::snapArrayY(*layer);
        ASSERT_EQ(x.size(), 2);
        ASSERT_EQ(y.size(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(x[i], c.x[i], 1e-9) << c.angle;
            EXPECT_NEAR(y[i], c.y[i], 1e-9) << c.angle;
        }
        // The frame turns about its centre, so the single centre position is the same at each
        // angle.
        EXPECT_EQ(GX3LayerHandles::snapArrayCentersX(*layer), QList<double>{c.frame.center().x()});
        EXPECT_EQ(GX3LayerHandles::snapArrayCentersY(*layer), QList<double>{c.frame.center().y()});
    }
}

TEST(GX3LayerHandlesTest, NormalizeBoundsLeavesOtherLayersAlone)
{
    auto layer = handlesLayer2D(QRectF(5, 6, 100, 40));
    layer->setAngle(20);
    GX3LayerHandles::normalizeBounds(*layer);
    // This layer has no envelope to fit, so the turn must not cause even a small shift of the
    // frame.
    EXPECT_EQ(layer->bounds(), QRectF(5, 6, 100, 40));

    GX3Layer layer3D;
    layer3D.init3D();
    GX3LayerHandles::normalizeBounds(layer3D);
    EXPECT_EQ(layer3D.originPoint(), QPointF(0, 0));
    // For a 3D layer the queries about envelopes give neutral answers: no area, orientation 0 and
    // no dot.
    EXPECT_FALSE(GX3LayerHandles::pickedArea(layer3D).has_value());
    EXPECT_EQ(GX3LayerHandles::orientationToCenterForPoint(layer3D, QPointF(3, 4)), 0);
    EXPECT_FALSE(GX3LayerHandles::transformDot(layer3D).has_value());
}

TEST(GX3LayerHandlesTest, NormalizeBoundsFitsTheFrameToTheEnvelope)
{
    auto layer = handlesLayer2D(QRectF(200, 100, 100, 40), kFrameKind);
    setFrameCorners(*layer, {QPointF(10, 5), QPointF(60, 5), QPointF(10, 25), QPointF(60, 25)});
    GX3LayerHandles::normalizeBounds(*layer);
    // The corners span x from 10 to 60 and y from 5 to 25. The layer is not turned, so the origin
    // simply moves by (10, 5) and the size becomes 50 x 20.
    expectRectNear(layer->bounds(), QRectF(210, 105, 50, 20), 1e-6);
    // Dots are measured from the frame's origin, so each one shifts by (-10, -5) to make up for
    // the origin's move.
    const QPointF moved[] = {{0, 0}, {50, 0}, {0, 20}, {50, 20}};
    for (qint64 i = 0; i < 4; ++i)
        expectPointNear(GX3LayerHandles::dotWithOrientation(*layer, GXDot::DT_SPLINE, i)->point(), moved[i], 1e-6);
}

TEST(GX3LayerHandlesTest, NormalizeBoundsKeepsTheDrawingInPlaceOnTheTurnedMirroredPage)
{
    // The envelope's corners as the page shows them must not move when the
    // frame is fitted, whatever the turn and the mirrors.
    const std::array<QPointF, 4> corners = {QPointF(-10, 5), QPointF(70, -8), QPointF(15, 52), QPointF(90, 30)};
    const struct
    {
        double angle;
        bool flipX;
        bool flipY;
    } cases[] = {{0, false, false}, {30, false, false}, {30, true, false}, {-75, false, true},
                 {130, true, true}, {90, true, false}};
    for (const auto& c : cases) {
        auto layer = handlesLayer2D(QRectF(200, 100, 100, 40), kFrameKind);
        layer->setAngle(c.angle);
        layer->setFlipX(c.flipX);
        layer->setFlipY(c.flipY);
        setFrameCorners(*layer, corners);
        // Recorded before the fit, which changes both the dots and the transform they are mapped
        // with.
        std::array<QPointF, 4> onPage;
        for (size_t i = 0; i < 4; ++i)
            onPage[i] = layer->layerAffineTransform().map(corners[i]);

        // The turn is about the frame's centre and the fit moves that centre, so adding the local
        // offset to the origin is not enough. The middle of the corners, (40, 22), is (-10, 2)
        // from the old centre (250, 120). At 90 degrees with flipX that becomes (10, 2), then (2,
        // -10), so the new centre must be (252, 110).
        GX3LayerHandles::normalizeBounds(*layer);
        EXPECT_TRUE(isFiniteFrame(*layer));
        EXPECT_EQ(layer->angle(), c.angle);
        const QRectF b = layer->bounds();
        // The corners span x from -10 to 90 and y from -8 to 52, which gives 100 x 60 in the
        // layer's own axes at each angle.
        EXPECT_NEAR(b.width(), 100, 1e-6) << c.angle;
        EXPECT_NEAR(b.height(), 60, 1e-6) << c.angle;
        for (qint64 i = 0; i < 4; ++i) {
            const QPointF dot = GX3LayerHandles::dotWithOrientation(*layer, GXDot::DT_SPLINE, i)->point();
            expectPointNear(layer->layerAffineTransform().map(dot), onPage[size_t(i)], 1e-6);
        }
    }
}

TEST(GX3LayerHandlesTest, SetTransformDotFitsTheFrame)
{
    auto layer = handlesLayer2D(QRectF(0, 0, 100, 40), kFrameKind);
    // One call that both places the dot and fits the frame: corner 3 goes from (100, 40) to (120,
    // 50), and the frame grows to 120 x 50 without a separate normalizeBounds.
    GX3LayerHandles::setTransformDot(*layer, GXDot(GXDot::DT_SPLINE, QPointF(120, 50), 3));
    expectRectNear(layer->bounds(), QRectF(0, 0, 120, 50), 1e-6);

    // A dot dragged to nowhere changes nothing.
    EXPECT_FALSE(GX3LayerHandles::setDot(*layer, GXDot(GXDot::DT_SPLINE, QPointF(std::nan(""), 0), 1)));
    // One infinite coordinate is enough for the whole dot to be refused, even though its x is
    // finite.
    GX3LayerHandles::setTransformDot(*layer, GXDot(GXDot::DT_SPLINE, QPointF(0, std::numeric_limits<double>::infinity()), 1));
    expectRectNear(layer->bounds(), QRectF(0, 0, 120, 50), 1e-6);
}

TEST(GX3LayerHandlesTest, TurnedZeroSizeEnvelopeFitsToFiniteValues)
{
    for (double angle : {0.0, 33.0, 270.0}) {
        auto layer = handlesLayer2D(QRectF(40, 50, 0, 0), kFrameKind);
        layer->setAngle(angle);
        layer->setFlipX(true);
        // The frame has no extent, so any ratio taken against its sides would divide by zero. The
        // layer must come out finite with its centre still at (40, 50), whatever the turn.
        GX3LayerHandles::normalizeBounds(*layer);
        EXPECT_TRUE(isFiniteFrame(*layer)) << angle;
        expectPointNear(layer->centerPoint(), QPointF(40, 50));
    }
}

TEST(GX3LayerHandlesTest, PenPathRefitKeepsTheUnchangedPartInPlace)
{
    // The path (5, 5, 10, 10) shown in a 100 x 100 frame grows to the left
    // or the right; the points that did not move stay where the page shows
    // them, the scale of path to frame stays.
    const struct
    {
        QRectF grown;
        // Points in path coordinates. In the last row (5, 0) lies above or below the old bounds,
        // not in them; the linear mapping used below still gives it a page position.
        QPointF fixed[2];
    } edits[] = {
        {{5, 5, 20, 10}, {{5, 5}, {5, 15}}},
        {{-5, 5, 20, 10}, {{15, 5}, {15, 15}}},
        {{5, 0, 10, 5}, {{5, 0}, {15, 5}}},
    };
    const struct
    {
        double angle;
        bool flipX;
        bool flipY;
    } placements[] = {{0, false, false}, {30, false, false}, {30, true, false}, {-120, true, true}, {200, false, true}};
    const QRectF old(5, 5, 10, 10);
    for (const auto& e : edits) {
        for (const auto& p : placements) {
            GX3Layer layer;
            layer.init2D();
            // The test keeps its own pointer to the source so that it can edit the path while the
            // layer holds it.
            auto pen = penRectangle(old);
            layer.setDataSource(pen);
            layer.setBounds(QRectF(50, 60, 100, 100));
            layer.setAngle(p.angle);
            layer.setFlipX(p.flipX);
            layer.setFlipY(p.flipY);
            // The page position of a path point: the path's bounds stretched
            // over the frame.
            auto onPage = [&](const QRectF& pathBounds, const QPointF& q) {
                // Read at each call, so the same lambda uses the old size before the refit and the
                // new one after it.
                const QSizeF s = layer.size();
                // For the edit that grows to the left, (15, 5) is at (10 * 100 / 10, 0) = (100, 0)
                // before and at (20 * 200 / 20, 0) = (200, 0) after. Both have to map to the same
                // place on the page.
                const QPointF local((q.x() - pathBounds.x()) * s.width() / pathBounds.width(),
                                    (q.y() - pathBounds.y()) * s.height() / pathBounds.height());
                return layer.layerAffineTransform().map(local);
            };
            const QPointF before[2] = {onPage(old, e.fixed[0]), onPage(old, e.fixed[1])};

            // The path changes first and the layer is refitted second. By then the source reports
            // only its new bounds, which is why the old ones are handed over.
            pen->setSplineDots(GX3PenDataSource::splineDotsFromBezierPath(BezierPath::bezierPathWithRect(e.grown)));
            GX3LayerHandles::normalizeBoundsUsingOldSourceRect(layer, old);

            expectRectNear(pen->bounds(), e.grown, 1e-9);
            // The path of 10 units filled 100, a scale of 10, so a path 20 wide needs a frame 200
            // wide.
            EXPECT_NEAR(layer.size().width(), e.grown.width() * 10, 1e-9);
            EXPECT_NEAR(layer.size().height(), e.grown.height() * 10, 1e-9);
            for (int i = 0; i < 2; ++i)
                expectPointNear(onPage(e.grown, e.fixed[i]), before[i], 1e-9);
        }
    }
}

TEST(GX3LayerHandlesTest, PenPathRefitFromNothingTakesThePathsOwnBounds)
{
    GX3Layer layer;
    layer.init2D();
    auto pen = std::make_shared<GX3PenDataSource>();
    layer.setDataSource(pen);
    pen->setSplineDots(
        GX3PenDataSource::splineDotsFromBezierPath(BezierPath::bezierPathWithRect(QRectF(30, 40, 50, 20))));
    // An empty old rectangle offers no scale to keep, so the path is shown at its own size and
    // position.
    GX3LayerHandles::normalizeBoundsUsingOldSourceRect(layer, QRectF());
    expectRectNear(layer.bounds(), QRectF(30, 40, 50, 20));

    // normalizeBounds of an unchanged pen path changes nothing, turned or not.
    layer.setAngle(40);
    layer.setFlipY(true);
    GX3LayerHandles::normalizeBounds(layer);
    expectRectNear(layer.bounds(), QRectF(30, 40, 50, 20));

    // Only pen paths are refitted this way.
    auto other = handlesLayer2D(QRectF(1, 2, 3, 4));
    // The old rectangle differs clearly from the content here, so the frame would change if the
    // kind of source were not looked at.
    GX3LayerHandles::normalizeBoundsUsingOldSourceRect(*other, QRectF(0, 0, 10, 10));
    EXPECT_EQ(other->bounds(), QRectF(1, 2, 3, 4));
}

TEST(GX3LayerHandlesTest, PenPathRefitNeverWritesValuesThatAreNotFinite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 1e-320 is greater than zero, so a plain test for zero lets it pass, yet 100 / 1e-320
    // overflows to infinity. The other two put NaN into the origin and into a side.
    const QRectF olds[] = {QRectF(nan, 0, 10, 10), QRectF(0, 0, 1e-320, 10), QRectF(0, 0, 10, nan)};
    for (const QRectF& old : olds) {
        GX3Layer layer;
        layer.init2D();
        layer.setDataSource(penRectangle(QRectF(0, 0, 10, 10)));
        layer.setBounds(QRectF(5, 5, 100, 100));
        layer.setAngle(30);
        GX3LayerHandles::normalizeBoundsUsingOldSourceRect(layer, old);
        // Only finite values are required; the test does not fix which frame results from such
        // input.
        EXPECT_TRUE(isFiniteFrame(layer)) << old.width();
    }
}

TEST(GX3LayerHandlesTest, PickAreaAlongALineCoversTheCharacterBand)
{
    // Three "characters" along a straight line.
    auto layer = handlesLayer2D(QRectF(0, 0, 100, 20), kAlongLineKind,
                         {QRectF(0, 0, 20, 20), QRectF(40, 0, 20, 20), QRectF(80, 0, 20, 20)});
    const std::optional<BezierPath> area = GX3LayerHandles::pickedArea(*layer);
    ASSERT_TRUE(area.has_value());
    // The boxes are read back from the provider and not taken from the input, because the envelope
    // may place them elsewhere.
    const GXBezierPathArray boxes = layer->dataProvider2D()->instantBezierPathArrayForSize(layer->size());
    // Three outlines must come back unmerged, and the indexing below needs at least two.
    ASSERT_EQ(boxes.count(), 3);
    for (const BezierPath& box : boxes.array())
        EXPECT_TRUE(area->containsPoint(box.bounds().center()));
    // The gap between two characters, half way up, belongs to the band.
    const QRectF first = boxes.array()[0].bounds();
    const QRectF second = boxes.array()[1].bounds();
    // If the envelope left the boxes where they were put, this point would be (30, 10), between
    // the right edge at 20 and the next left edge at 40. No character covers it, so a union of the
    // boxes alone would fail.
    EXPECT_TRUE(area->containsPoint(QPointF((first.right() + second.left()) / 2, first.center().y())));
    // Far above the characters is outside.
    EXPECT_FALSE(area->containsPoint(QPointF(first.center().x(), first.bottom() + 50)));
}
