/*
 * Pins down the plane geometry of GXToolBox: rotating, fitting, snapping, hit testing, nearest
 * points, and building and scaling Bézier outlines. Many tests walk a local table of cases, call
 * one static method per row and compare with a value worked out by hand, while SCOPED_TRACE names
 * the row that failed. Comparisons are exact where the answer must be exact and go through the
 * near helpers where rounding may enter. The tests share only the constant kArch, so none depends
 * on another having run. Clockwise, above and below are meant in y-up coordinates.
 */
#include "Sources/Foundation/GXToolBox.h"

#include "Tests/Sources/Foundation/GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using geometrytest::expectPointNear;
using geometrytest::expectRectNear;

// A curve that rises from (0, 0) and comes down to (100, 0).
const std::array<QPointF, 4> kArch = {QPointF(0, 0), QPointF(30, 60), QPointF(70, 60), QPointF(100, 0)};

} // namespace

// Positive angles turn clockwise in y-up coordinates; tiny angles change nothing.
TEST(GXToolBoxGeometry, RotatePointTurnsClockwise)
{
    struct Case
    {
        QPointF point;
        double angle;
        QPointF center;
        QPointF expected;
    };
    // Angles are in degrees. With another centre it is the offset that turns: (3, 2) about (2, 2)
    // is the offset (1, 0), which becomes (0, -1) and lands on (2, 1).
    const std::vector<Case> cases = {
        {{1, 0}, 90, {0, 0}, {0, -1}},
        {{1, 0}, -90, {0, 0}, {0, 1}},
        {{1, 0}, 180, {0, 0}, {-1, 0}},
        {{3, 2}, 90, {2, 2}, {2, 1}},
        {{1, 0}, 360, {0, 0}, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        expectPointNear(GXToolBox::rotatePoint(c.point, c.angle, c.center), c.expected);
    }
    // Below 1e-7 the point comes back exactly as it was.
    const QPointF same = GXToolBox::rotatePoint(QPointF(1, 0), 5e-8, QPointF(0, 0));
    // The exact comparison matters: a real turn by 5e-8 degrees would move y to about -8.7e-10,
    // which a near comparison could let pass.
    EXPECT_EQ(same.x(), 1.0);
    EXPECT_EQ(same.y(), 0.0);
}

// The smaller of the two side ratios decides. For 100 x 50 in 400 x 400 they are 4 and 8, so the
// result is 400 x 200 and the spare height of 200 is halved into y = 100.
TEST(GXToolBoxGeometry, FitRectKeepsProportionsAndCentres)
{
    struct Case
    {
        QSizeF size;
        QRectF container;
        bool scaleUp;
        QRectF expected;
    };
    // With scaleUp false only enlarging is ruled out: 100 x 50 keeps its size, but 500 x 250 still
    // shrinks by 0.2 to 100 x 50. The container's origin counts as well, as in x = 10 + (400 - 50)
    // / 2 = 185.
    const std::vector<Case> cases = {
        {{100, 50}, {0, 0, 400, 400}, true, {0, 100, 400, 200}},
        {{100, 50}, {0, 0, 400, 400}, false, {150, 175, 100, 50}},
        // A wider container: the height decides.
        {{50, 100}, {10, 10, 400, 100}, true, {185, 10, 50, 100}},
        {{500, 250}, {0, 0, 100, 100}, false, {0, 25, 100, 50}},
        // No proportions: a point at the centre.
        {{0, 0}, {0, 0, 100, 50}, true, {50, 25, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.width());
        expectRectNear(GXToolBox::fitRectForSize(c.size, c.container, c.scaleUp), c.expected);
    }
}

// The snapRect case has a grid step of 1 / 2 = 0.5. Its origin (0.3, 0.6) goes to (0.5, 1.0) and
// its far edges to 11 and 6, so the expected size is 11 - 0.3 = 10.7 by 6 - 0.6 = 5.4.
TEST(GXToolBoxGeometry, RectangleAndSizeArithmetic)
{
    // Area and centre stay while width over height becomes 4: 200 x 50 is still 10000, and around
    // (50, 50) its origin is (50 - 100, 50 - 25).
    expectRectNear(GXToolBox::rectWithEqualAreasTo(QRectF(0, 0, 100, 100), 4), QRectF(-50, 25, 200, 50));
    // Proportions that are no positive number leave the rectangle alone.
    expectRectNear(GXToolBox::rectWithEqualAreasTo(QRectF(0, 0, 100, 100), 0), QRectF(0, 0, 100, 100));

    // The rate is width over height, and the longer side is held at 1000 whichever side that is.
    EXPECT_EQ(GXToolBox::unifiedSizeForRate(2), QSizeF(1000, 500));
    EXPECT_EQ(GXToolBox::unifiedSizeForRate(0.5), QSizeF(500, 1000));
    EXPECT_EQ(GXToolBox::unifiedSizeForRate(1), QSizeF(1000, 1000));

    // This angle is in radians, unlike the degrees of rotatePoint. A quarter turn swaps the sides,
    // but cos(M_PI / 2) is not exactly zero in floating point, hence the tolerance.
    const QSizeF turned = GXToolBox::sizeWithAngle(QSizeF(10, 20), M_PI / 2);
    EXPECT_NEAR(turned.width(), 20, 1e-9);
    EXPECT_NEAR(turned.height(), 10, 1e-9);

    // Origin and far edges on the half-unit grid; the size counts from the
    // origin before snapping.
    expectRectNear(GXToolBox::snapRect(QRectF(0.3, 0.6, 10.2, 5.1), 2), QRectF(0.5, 1.0, 10.7, 5.4));

    // The extremes of x and y are found separately: x runs from -2 to 3 and y from -5 to 4. The
    // corner (-2, -5) need not be one of the points.
    expectRectNear(GXToolBox::boundsFor4Points({QPointF(3, 1), QPointF(-2, 4), QPointF(0, -5), QPointF(1, 1)}),
                   QRectF(-2, -5, 5, 9));
    expectRectNear(GXToolBox::boundsForArrayPoints({QPointF(3, 1), QPointF(-2, 4)}), QRectF(-2, 1, 5, 3));
    // With no points there is no minimum or maximum to take, so the zero rectangle is the agreed
    // answer.
    EXPECT_EQ(GXToolBox::boundsForArrayPoints({}), QRectF(0, 0, 0, 0));
}

TEST(GXToolBoxGeometry, OrientationTrianglesAndFourangles)
{
    // The expected codes are a sum of one value per axis: 2 for a greater x or 1 otherwise, plus 4
    // for a greater y or 8 otherwise. So (1, 1) gives 2 + 4 = 6, and equal points give 1 + 8 = 9.
    EXPECT_EQ(GXToolBox::orientationPoint(QPointF(1, 1), QPointF(0, 0)), 6);
    EXPECT_EQ(GXToolBox::orientationPoint(QPointF(-1, 1), QPointF(0, 0)), 5);
    EXPECT_EQ(GXToolBox::orientationPoint(QPointF(1, -1), QPointF(0, 0)), 10);
    EXPECT_EQ(GXToolBox::orientationPoint(QPointF(0, 0), QPointF(0, 0)), 9);

    // The full 4 x 3 = 12, not the 6 of the triangle on the same three points.
    EXPECT_EQ(GXToolBox::areaOfParallelogram(QPointF(0, 0), QPointF(4, 0), QPointF(0, 3)), 12);

    const std::array<QPointF, 3> triangle = {QPointF(0, 0), QPointF(4, 0), QPointF(0, 4)};
    struct Case
    {
        QPointF point;
        bool inside;
    };
    // The slanted side is x + y = 4, so (2, 2) lies on it and counts as inside, as a corner does,
    // while (3, 3) lies beyond it.
    const std::vector<Case> cases = {
        {{1, 1}, true}, {{2, 2}, true} /* on the edge */, {{0, 0}, true}, {{3, 3}, false}, {{-1, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point.x());
        EXPECT_EQ(GXToolBox::containsTriangle(triangle, c.point), c.inside);
    }

    // A quadrilateral Q0 … Q3 as the two triangles (Q0, Q1, Q3) and (Q1, Q2, Q3).
    const std::array<QPointF, 4> square = {QPointF(0, 0), QPointF(4, 0), QPointF(4, 4), QPointF(0, 4)};
    // The dividing diagonal is x + y = 4. The point (3.5, 3.5) lies only in the second triangle
    // and (0.5, 0.5) only in the first, so leaving out either half would fail one of these checks.
    EXPECT_TRUE(GXToolBox::containsFourangle(square, QPointF(3.5, 3.5)));
    EXPECT_TRUE(GXToolBox::containsFourangle(square, QPointF(0.5, 0.5)));
    EXPECT_FALSE(GXToolBox::containsFourangle(square, QPointF(4.5, 2)));
}

// Bounding-rectangle tests: the turn matters, and its direction is clockwise.
TEST(GXToolBoxGeometry, RectangleMeetsTurnedRectangle)
{
    struct Case
    {
        const char* what;
        QRectF rect;
        QRectF turned;
        // Degrees, about the rectangle's own centre. The 20 x 4 bar turns about (10, 2), so at 90
        // it spans y from -8 to 12 and covers a rectangle at y = 10; lying, it ends at y = 4.
        double angle;
        bool expected;
    };
    // The square turned by 45 degrees is the diamond |x - 5| + |y - 5| <= 7.07. It reaches x =
    // 12.07, well past 10.5, but the corner (1, 1) of the unit rectangle gives 4 + 4 = 8 and stays
    // outside. The long bar's right end (10, 0) goes to (7.07, -7.07) at 45 and to (7.07, 7.07) at
    // -45. Overlap needs shared area, so touching edges do not count.
    const std::vector<Case> cases = {
        {"plain overlap", {5, 5, 10, 10}, {0, 0, 10, 10}, 0, true},
        {"plain edges only touch", {10, 0, 5, 5}, {0, 0, 10, 10}, 0, false},
        {"plain rectangle without area", {2, 2, 0, 5}, {0, 0, 10, 10}, 0, false},
        {"corner of a diamond reaches out", {10.5, 4, 1, 2}, {0, 0, 10, 10}, 45, true},
        {"beside the diamond's side", {11.5, 11.5, 1, 1}, {0, 0, 10, 10}, 45, false},
        {"corner cut off by the turn", {0, 0, 1, 1}, {0, 0, 10, 10}, 45, false},
        // A bar through (0, 0): turned clockwise its right end goes down.
        {"clockwise end below", {6, -8, 2, 2}, {-10, -1, 20, 2}, 45, true},
        {"counter-clockwise end below", {6, -8, 2, 2}, {-10, -1, 20, 2}, -45, false},
        {"upright bar", {9, 10, 2, 1}, {0, 0, 20, 4}, 90, true},
        {"lying bar", {9, 10, 2, 1}, {0, 0, 20, 4}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GXToolBox::isIntersectRect(c.rect, c.turned, c.angle), c.expected);
    }
}

// The parameter runs from 1 at the curve's start to 0 at its end.
TEST(GXToolBoxGeometry, CurveHitTestFindsTheParameter)
{
    struct Case
    {
        const char* what;
        std::array<QPointF, 4> curve;
        QRectF rect;
        bool hit;
        double t;
        // Zero demands exactly 0.5, the answer when no halving takes place. The other rows leave
        // room because halving stops at a piece of the curve near the rectangle, not at an exact
        // parameter.
        double tolerance;
    };
    const std::array<QPointF, 4> flat = {QPointF(0, 0), QPointF(33, 0), QPointF(66, 0), QPointF(100, 0)};
    // The middle of kArch is ((0 + 90 + 210 + 100) / 8, (180 + 180) / 8) = (50, 45), the centre of
    // the rectangle around the top. The flat curve has bounds of zero height, so a test asking for
    // shared area, as isIntersectRect does, would miss it.
    const std::vector<Case> cases = {
        {"around the start", kArch, {-2, -2, 4, 4}, true, 1.0, 0.03},
        {"around the end", kArch, {98, -2, 4, 4}, true, 0.0, 0.03},
        {"around the top", kArch, {48, 43, 4, 4}, true, 0.5, 0.03},
        {"no subdivision for a large rectangle", kArch, {-10, -10, 200, 200}, true, 0.5, 0.0},
        {"straight curve with flat bounds", flat, {48, -1, 4, 2}, true, 0.5, 0.03},
        // A click: a rectangle without size still ends the halving.
        {"rectangle without size", kArch, {0, 0, 0, 0}, true, 1.0, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A value outside 0 to 1, so that a hit which does not write t fails the comparison below.
        double t = -1;
        ASSERT_EQ(GXToolBox::intersectsCurve(c.curve, c.rect, &t), c.hit);
        EXPECT_NEAR(t, c.t, c.tolerance);
    }

    // A miss leaves t as it was; t may be left out.
    double t = 42;
    // The rectangle lies within the curve's x range but starts at y = 70, above even the control
    // points at 60.
    EXPECT_FALSE(GXToolBox::intersectsCurve(kArch, QRectF(40, 70, 4, 4), &t));
    EXPECT_EQ(t, 42);
    EXPECT_FALSE(GXToolBox::intersectsCurve(kArch, QRectF(300, 300, 4, 4), &t));
    EXPECT_TRUE(GXToolBox::intersectsCurve(kArch, QRectF(-2, -2, 4, 4), nullptr));
}

TEST(GXToolBoxGeometry, NearestPointsAndOppositePoints)
{
    struct Case
    {
        QPointF point;
        QPointF a;
        QPointF b;
        QPointF nearest;
    };
    // Points that project beyond an end are held to that end, so x = -5 gives (0, 0) and x = 15
    // gives (10, 0). On a segment without length a projection would divide by zero, so its single
    // point is the answer.
    const std::vector<Case> cases = {
        {{-5, 3}, {0, 0}, {10, 0}, {0, 0}},
        {{15, 3}, {0, 0}, {10, 0}, {10, 0}},
        {{4, 3}, {0, 0}, {10, 0}, {4, 0}},
        {{4, 3}, {2, 2}, {2, 2}, {2, 2}}, // a segment without length
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point.x());
        expectPointNear(GXToolBox::nearestPointToPoint(c.point, c.a, c.b), c.nearest);
    }
    EXPECT_NEAR(GXToolBox::distanceBetweenPoint(QPointF(4, 3), QPointF(0, 0), QPointF(10, 0)), 3, 1e-12);
    EXPECT_NEAR(GXToolBox::distance(QPointF(1, 1), QPointF(4, 5)), 5, 1e-12);

    // The result lies across the centre at the given distance, whatever the point's own distance:
    // (3, 4) is 5 away, so it is scaled by -10 / 5. The next three points lie level with the
    // centre or straight above it, where a slope would be zero or infinite.
    expectPointNear(GXToolBox::pointOppositeToPoint(QPointF(3, 4), QPointF(0, 0), 10), QPointF(-6, -8));
    expectPointNear(GXToolBox::pointOppositeToPoint(QPointF(5, 1), QPointF(1, 1), 2), QPointF(-1, 1));
    expectPointNear(GXToolBox::pointOppositeToPoint(QPointF(-5, 1), QPointF(1, 1), 2), QPointF(3, 1));
    expectPointNear(GXToolBox::pointOppositeToPoint(QPointF(1, 7), QPointF(1, 1), 2), QPointF(1, -1));
    // On the centre: to its left.
    expectPointNear(GXToolBox::pointOppositeToPoint(QPointF(1, 1), QPointF(1, 1), 2), QPointF(-1, 1));
}

TEST(GXToolBoxGeometry, ShiftConstrainsToMultiplesOf45Degrees)
{
    struct Case
    {
        QPointF point;
        QPointF expected;
    };
    // Each point drops at a right angle onto the nearest direction instead of keeping its length:
    // (10, 9) meets the diagonal at (10 + 9) / 2 = 9.5 on both axes, and (10, 1) meets the x axis
    // at (10, 0).
    const std::vector<Case> cases = {
        {{10, 1}, {10, 0}},      {{10, 9}, {9.5, 9.5}},    {{1, 10}, {0, 10}},     {{-10, 9}, {-9.5, 9.5}},
        {{-10, 0.5}, {-10, 0}},  {{-10, -9}, {-9.5, -9.5}}, {{0, -10}, {0, -10}},   {{9, -10}, {9.5, -9.5}},
        {{10, -1}, {10, 0}},     {{0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        // Both coordinates go into the trace because x = 10 occurs in several rows.
        SCOPED_TRACE(QStringLiteral("(%1, %2)").arg(c.point.x()).arg(c.point.y()).toStdString());
        expectPointNear(GXToolBox::snappedByShiftKeyPoint(c.point, QPointF(0, 0)), c.expected);
    }
    // Around another fixed point.
    expectPointNear(GXToolBox::snappedByShiftKeyPoint(QPointF(15, 14), QPointF(5, 5)), QPointF(14.5, 14.5));
}

TEST(GXToolBoxGeometry, SnappingTakesTheLastMatchingPair)
{
    // Two pairs lie within the tolerance of 5: 0 with 3, and 100 with 98. The second one is
    // reported: the target 98 is returned, delta is 98 - 100 = -2 and position is the source 100.
    const std::vector<double> sources = {0, 100};
    const std::vector<double> targets = {3, 98};
    bool snapped = false;
    double position = -1;
    double delta = -1;
    EXPECT_EQ(GXToolBox::snapOccur(&snapped, &position, &delta, 5, 0, &sources, &targets), 98);
    EXPECT_TRUE(snapped);
    EXPECT_EQ(delta, -2);
    EXPECT_EQ(position, 100);

    // The offset moves the sources; no match leaves delta alone.
    delta = 7;
    // The sources become 50 and 150, and the closest gap is 50 - 3 = 47. The return value 1000000
    // means no match; the flag and the position are reset.
    EXPECT_EQ(GXToolBox::snapOccur(&snapped, &position, &delta, 5, 50, &sources, &targets), 1000000);
    EXPECT_FALSE(snapped);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(delta, 7);

    // A missing list answers 0 and writes only the flag.
    snapped = true;
    position = 5;
    EXPECT_EQ(GXToolBox::snapOccur(&snapped, &position, &delta, 5, 0, nullptr, &targets), 0);
    EXPECT_FALSE(snapped);
    EXPECT_EQ(position, 5);
    // Every output pointer may be null; the return value stays the same.
    EXPECT_EQ(GXToolBox::snapOccur(nullptr, nullptr, nullptr, 5, 0, &sources, &targets), 98);
}

TEST(GXToolBoxGeometry, ElementsArrayAndClockwiseTest)
{
    auto element = [](int kind, QList<QPointF> points) {
        QVariantList list;
        for (const QPointF& p : points)
            list.append(QVariant(p));
        return QVariant(QVariantMap{{QStringLiteral("element"), kind}, {QStringLiteral("controlPoints"), list}});
    };
    // Kinds 0 to 3 are move, line, curve and close. A row with a wrong number of points or an
    // unknown kind is skipped without ending the path, so the final close becomes element 3.
    const QVariantList elements = {
        element(0, {{0, 0}}),
        element(1, {{10, 0}}),
        element(2, {{10, 5}, {5, 10}, {0, 10}}),
        element(2, {{1, 1}, {2, 2}}), // a curve needs exactly three points
        element(1, {}),               // a line needs one
        element(7, {{3, 3}}),         // unknown kind
        element(3, {}),
    };
    const BezierPath path = GXToolBox::bezierPathWithElementsArray(elements);
    // Elements 0 to 3 are read below, so they must exist first. The exact count is left open.
    ASSERT_GE(path.elementCount(), 4);
    EXPECT_EQ(path.elementAt(0), BezierPathElement::MoveTo);
    EXPECT_EQ(path.elementAt(1), BezierPathElement::LineTo);
    QPointF points[3];
    ASSERT_EQ(path.elementAt(2, points), BezierPathElement::CurveTo);
    EXPECT_EQ(points[0], QPointF(10, 5));
    EXPECT_EQ(points[1], QPointF(5, 10));
    EXPECT_EQ(points[2], QPointF(0, 10));
    EXPECT_EQ(path.elementAt(3), BezierPathElement::ClosePath);

    // A path that does not turn at all counts as clockwise: this empty one, and the straight one
    // below, whose cross product is 1 * 1 - 1 * 1 = 0.
    EXPECT_TRUE(GXToolBox::isClockwiseForBezierPath(BezierPath()));
    BezierPath collinear;
    collinear.moveTo(QPointF(0, 0));
    collinear.lineTo(QPointF(1, 1));
    collinear.lineTo(QPointF(2, 2));
    EXPECT_TRUE(GXToolBox::isClockwiseForBezierPath(collinear));
    // The steps (1, 0) and (0, 1) have the cross product 1 * 1 - 0 * 0 = 1, a left turn with y up.
    BezierPath turn;
    turn.moveTo(QPointF(0, 0));
    turn.lineTo(QPointF(1, 0));
    turn.lineTo(QPointF(1, 1));
    EXPECT_FALSE(GXToolBox::isClockwiseForBezierPath(turn));
}

TEST(GXToolBoxGeometry, StretchingOutlinesToASize)
{
    // The factors come from the path's bounds, one per axis: 30 / 10 = 3 and 10 / 20 = 0.5.
    BezierPath path = BezierPath::bezierPathWithRect(QRectF(0, 0, 10, 20));
    GXToolBox::stretchPath(&path, QSizeF(30, 10));
    expectRectNear(path.bounds(), QRectF(0, 0, 30, 10));

    // About (0, 0): an outline away from the origin moves as it scales.
    BezierPath moved = BezierPath::bezierPathWithRect(QRectF(10, 10, 10, 10));
    GXToolBox::stretchPath(&moved, QSizeF(20, 5));
    expectRectNear(moved.bounds(), QRectF(20, 5, 20, 5));

    // A flat path keeps its shape rather than taking infinite coordinates.
    BezierPath flat;
    flat.moveTo(QPointF(0, 0));
    flat.lineTo(QPointF(10, 0));
    GXToolBox::stretchPath(&flat, QSizeF(5, 5));
    // The height factor would be 5 / 0. The width is left alone too, so it stays 10 and not 5.
    expectRectNear(flat.bounds(), QRectF(0, 0, 10, 0));
    GXToolBox::stretchPath(nullptr, QSizeF(5, 5));

    GXBezierPathArray array;
    array.addObject(BezierPath::bezierPathWithRect(QRectF(0, 0, 10, 10)));
    array.addObject(BezierPath::bezierPathWithRect(QRectF(10, 10, 10, 30)));
    // One pair of factors serves the whole array, taken from the joint bounds of 20 x 40: 40 / 20
    // = 2 and 20 / 40 = 0.5. Scaling each path by its own bounds would lose their arrangement.
    GXToolBox::stretchPathArray(&array, QSizeF(40, 20));
    expectRectNear(array.objectAtIndex(0).bounds(), QRectF(0, 0, 20, 5));
    expectRectNear(array.objectAtIndex(1).bounds(), QRectF(20, 5, 20, 15));
    GXBezierPathArray empty;
    GXToolBox::stretchPathArray(&empty, QSizeF(40, 20));
    EXPECT_TRUE(empty.isEmpty());
}
