/*
 * Tests building, measuring, converting and drawing Bezier paths against independent answers:
 * hand-computed values, dense sampling of the cubic formula, element-by-element replay, and Qt's
 * own path and image classes. The helpers at the top do that independent arithmetic, so a fault in
 * the path code is not repeated in the expected value. Many tests run a table of cases, building a
 * fresh path for each row and naming the row's data on failure. The default settings are shared by
 * the whole process, so the test that changes them uses a fixture that puts them back.
 */
#include "Platform/Graphics/BezierPath.h"
#include "Platform/Graphics/FlippedCoordinates.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using E = BezierPathElement;

constexpr qreal kNaN = std::numeric_limits<qreal>::quiet_NaN();
constexpr qreal kInf = std::numeric_limits<qreal>::infinity();

// Compares coordinates one by one because QPointF's own == is fuzzy and would hide tiny
// differences. A NaN coordinate is never equal here, while 0.0 and -0.0 are.
bool exactlyEqual(const QPointF& a, const QPointF& b)
{
    return a.x() == b.x() && a.y() == b.y();
}

// Reduces a path to its element types, so a test can state the structure separately from the
// coordinates.
std::vector<E> kinds(const BezierPath& path)
{
    std::vector<E> result;
    for (const auto& element : path.elements())
        result.push_back(element.type);
    return result;
}

// Evaluates the cubic directly from its four weights, which add up to 1. For (0,0), (0,10),
// (10,10), (10,0) at t = 0.5 the weights are 1/8, 3/8, 3/8, 1/8 and the result is (5, 7.5).
QPointF cubicAt(const QPointF& p0, const QPointF& p1, const QPointF& p2, const QPointF& p3, qreal t)
{
    const qreal u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

// Projects p onto the line through a and b, then clamps the position to the segment, so points
// past an end are measured to that end. With a = (0,0), b = (10,0) and p = (13,4), t is 1.3,
// clamped to 1, and the distance is 5. A segment of length zero takes t = 0, which avoids dividing
// by zero and measures to a.
qreal distanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a;
    const qreal lengthSquared = QPointF::dotProduct(ab, ab);
    qreal t = lengthSquared > 0 ? QPointF::dotProduct(p - a, ab) / lengthSquared : 0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}

// Shoelace sum, with the modulo pairing the last vertex with the first so the polygon need not
// repeat its start. (0,0), (10,0), (0,10) gives 50, and the same points in reverse order give -50;
// the sign therefore tells the direction. An empty polygon gives 0.
qreal signedArea(const std::vector<QPointF>& polygon)
{
    qreal area = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const QPointF& a = polygon[i];
        const QPointF& b = polygon[(i + 1) % polygon.size()];
        area += a.x() * b.y() - b.x() * a.y();
    }
    return area / 2;
}

// Restores the process-wide defaults that a test changes.
class BezierPathDefaults : public ::testing::Test
{
protected:
    // Runs after a failed assertion as well, so a failure here does not carry changed defaults
    // into later tests. The values are those the fixture's test expects of a path on which nothing
    // was set.
    void TearDown() override
    {
        BezierPath::setDefaultFlatness(0.6);
        BezierPath::setDefaultLineJoinStyle(LineJoinStyle::Miter);
        BezierPath::setDefaultLineWidth(1.0);
        BezierPath::setDefaultWindingRule(WindingRule::NonZero);
    }
};

} // namespace

// Lets failing comparisons print the paths.
void PrintTo(const BezierPath& path, std::ostream* os)
{
    QString text;
    QDebug(&text) << path;
    *os << text.toStdString();
}

TEST(BezierPath, ElementsReadBackAsWritten)
{
    BezierPath path;
    path.moveTo({1, 2});
    path.lineTo({3, 4});
    // The end point comes first in the call, but last in the stored element: this curve reads back
    // as (5,6), (7,8), (9,10). Code that copies elements into calls has to reorder the points.
    path.curveTo({9, 10}, {5, 6}, {7, 8});
    path.closePath();

    // The close brings its trailing move back to the sub-path's start.
    EXPECT_EQ(kinds(path), (std::vector<E>{E::MoveTo, E::LineTo, E::CurveTo, E::ClosePath, E::MoveTo}));
    QPointF points[3];
    EXPECT_EQ(path.elementAt(0, points), E::MoveTo);
    EXPECT_TRUE(exactlyEqual(points[0], {1, 2}));
    EXPECT_EQ(path.elementAt(2, points), E::CurveTo);
    EXPECT_TRUE(exactlyEqual(points[0], {5, 6}));
    EXPECT_TRUE(exactlyEqual(points[1], {7, 8}));
    EXPECT_TRUE(exactlyEqual(points[2], {9, 10}));
    EXPECT_EQ(path.elementAt(3), E::ClosePath);
    EXPECT_TRUE(exactlyEqual(path.element(4).points[0], {1, 2}));
    EXPECT_TRUE(exactlyEqual(path.currentPoint(), {1, 2}));

    const QPointF moved[3] = {{-1, -1}, {-2, -2}, {-3, -3}};
    // A curve takes all three points from the array; the line changed next takes only the first,
    // although the same array is passed.
    path.setAssociatedPoints(2, moved);
    EXPECT_EQ(path.elementAt(2, points), E::CurveTo);
    EXPECT_TRUE(exactlyEqual(points[0], {-1, -1}));
    EXPECT_TRUE(exactlyEqual(points[2], {-3, -3}));
    path.setAssociatedPoints(1, moved);
    EXPECT_TRUE(exactlyEqual(path.element(1).points[0], {-1, -1}));
    // Points a line does not have stay unset, so equality is not disturbed.
    EXPECT_TRUE(exactlyEqual(path.element(1).points[1], {0, 0}));

    // A line after the close continues from the sub-path's start.
    path.lineTo({20, 20});
    // The line takes index 5, directly after the move the close left at index 4. No second move is
    // put between them.
    EXPECT_EQ(path.elementAt(5), E::LineTo);
    EXPECT_EQ(path.elementAt(4), E::MoveTo);
}

TEST(BezierPath, BuildingRulesOfTheContainer)
{
    // Each row holds the calls to make on an empty path, the element types they must leave and the
    // current point afterwards.
    struct Case {
        const char* name;
        std::function<void(BezierPath&)> build;
        std::vector<E> expected;
        QPointF current;
    };
    const std::vector<Case> cases = {
        {"move after move replaces", [](BezierPath& p) { p.moveTo({1, 1}); p.moveTo({2, 2}); },
         {E::MoveTo}, {2, 2}},
        {"second close changes nothing",
         [](BezierPath& p) { p.moveTo({1, 1}); p.lineTo({2, 1}); p.closePath(); p.closePath(); },
         {E::MoveTo, E::LineTo, E::ClosePath, E::MoveTo}, {1, 1}},
        {"close of an empty path", [](BezierPath& p) { p.closePath(); }, {}, {0, 0}},
        {"line without current point starts a sub-path", [](BezierPath& p) { p.lineTo({4, 5}); },
         {E::MoveTo}, {4, 5}},
        {"curve without current point starts at its end",
         [](BezierPath& p) { p.curveTo({4, 5}, {1, 1}, {2, 2}); }, {E::MoveTo}, {4, 5}},
        {"new sub-path replaces the trailing move",
         [](BezierPath& p) {
             // The rectangle leaves six elements, the last being a move back to (0,0). The next
             // move overwrites that one, so with the line there are seven elements and not eight.
             p.appendRect({0, 0, 1, 1});
             p.moveTo({5, 5});
             p.lineTo({6, 5});
         },
         {E::MoveTo, E::LineTo, E::LineTo, E::LineTo, E::ClosePath, E::MoveTo, E::LineTo}, {6, 5}},
        {"close after a lone move",
         [](BezierPath& p) { p.moveTo({3, 3}); p.closePath(); },
         {E::MoveTo, E::ClosePath, E::MoveTo}, {3, 3}},
    };
    for (const Case& c : cases) {
        BezierPath path;
        c.build(path);
        EXPECT_EQ(kinds(path), c.expected) << c.name;
        // The current point is compared only when the path has elements, so the (0,0) in the empty
        // row is not checked here.
        if (!path.isEmpty()) {
            EXPECT_TRUE(exactlyEqual(path.currentPoint(), c.current)) << c.name;
        }
    }
}

TEST(BezierPath, AppendingAPathKeepsOneTrailingMove)
{
    BezierPath first = BezierPath::bezierPathWithRect({0, 0, 10, 10});
    const BezierPath second = BezierPath::bezierPathWithRect({20, 0, 10, 10});
    first.appendPath(second);
    // 6 + 6 elements, less the first trailing move that the second start replaced.
    EXPECT_EQ(first.elementCount(), 11);
    // Index 5 held the first rectangle's trailing move; it now holds the start of the second
    // rectangle.
    EXPECT_EQ(first.elementAt(5), E::MoveTo);
    EXPECT_TRUE(exactlyEqual(first.element(5).points[0], {20, 0}));

    // Appending to an empty path has no trailing move to replace, so all six elements arrive. The
    // translation takes the corner (20,0) to (0,5).
    BezierPath shifted;
    shifted.appendPath(second, QTransform::fromTranslate(-20, 5));
    EXPECT_EQ(shifted, BezierPath::bezierPathWithRect({0, 5, 10, 10}));
}

// Joining many paths, as outlines are joined from their glyphs, gives what
// replaying each element through the building operations gives, moved or not.
TEST(BezierPath, JoiningManyPathsMatchesReplayingTheirElements)
{
    // This piece has two closed sub-paths and therefore ends in a trailing move, while the other
    // piece is open and ends in a line. Mixing them covers both kinds of join.
    BezierPath glyph;
    glyph.moveTo({0, 0});
    glyph.curveTo({10, 0}, {3, 5}, {7, 5});
    glyph.lineTo({10, -10});
    glyph.closePath();
    glyph.moveTo({2, -2});
    glyph.lineTo({4, -4});
    glyph.curveTo({2, -6}, {5, -5}, {3, -6});
    glyph.closePath();
    BezierPath open;
    open.moveTo({1, 1});
    open.lineTo({5, 5});
    const std::vector<std::pair<const char*, QTransform>> transforms = {
        {"identity", QTransform()},
        {"moved", QTransform::fromTranslate(12.5, -3)},
        {"flipped and scaled", QTransform(0.25, 0, 0, -0.25, 100, 40)},
    };
    for (const auto& [name, transform] : transforms) {
        for (const int count : {1, 2, 7, 300}) {
            BezierPath joined;
            BezierPath replayed;
            for (int i = 0; i < count; ++i) {
                const BezierPath& piece = i % 3 == 2 ? open : glyph;
                // Qt applies the left factor first, so the shift is not scaled or flipped. In the
                // third row with i = 1, (4,-4) first becomes (101,41) and then (112,41).
                const QTransform step = transform * QTransform::fromTranslate(11.0 * i, 0);
                // Both paths get this extra move before each piece. The piece's own first move
                // then replaces it, so it must leave no element behind in either path.
                joined.moveTo(step.map(QPointF(0, 0)));
                joined.appendPath(piece, step);
                replayed.moveTo(step.map(QPointF(0, 0)));
                for (const BezierPath::Element& element : piece.elements()) {
                    switch (element.type) {
                    case E::MoveTo:
                        replayed.moveTo(step.map(element.points[0]));
                        break;
                    case E::LineTo:
                        replayed.lineTo(step.map(element.points[0]));
                        break;
                    case E::CurveTo:
                        // The stored order is control, control, end, but the call wants the end
                        // first, hence index 2 ahead of 0 and 1.
                        replayed.curveTo(step.map(element.points[2]), step.map(element.points[0]),
                                         step.map(element.points[1]));
                        break;
                    case E::ClosePath:
                        replayed.closePath();
                        break;
                    }
                }
            }
            // Path equality is exact, so appending under a transform must produce the very same
            // coordinates as mapping each point on its own.
            EXPECT_EQ(joined, replayed) << name << ", " << count << " pieces";
            // Appending the joined path to a copy of itself covers both outcomes of the merge. For
            // 1, 2 and 7 pieces the last piece is closed, so one move is dropped; for 300 the last
            // index is 299, an open piece, and nothing is dropped.
            BezierPath twice = joined;
            twice.appendPath(joined);
            // A trailing move gives way to the start of the copy.
            const qsizetype merged = joined.elements().back().type == E::MoveTo ? 1 : 0;
            EXPECT_EQ(twice.elementCount(), 2 * joined.elementCount() - merged) << name << ", " << count << " pieces";
        }
    }
}

TEST(BezierPath, TightBoundsAndControlPointBoundsOfCurves)
{
    // A row with empty bounds has no hand-computed rectangle and relies on the sampling alone. The
    // control bounds are given for each row.
    struct Case {
        const char* name;
        QPointF p0, c1, c2, p3;
        QRectF bounds;
        QRectF controlBounds;
    };
    const std::vector<Case> cases = {
        // Symmetric arch: the top is B(0.5).y = 3/4 of the control height.
        {"arch", {0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0, 10, 7.5}, {0, 0, 10, 10}},
        // Control points on the chord: the segment itself.
        {"straight", {0, 0}, {3, 3}, {6, 6}, {9, 9}, {0, 0, 9, 9}, {0, 0, 9, 9}},
        // Overshooting in x on both sides: x extrema at t = 1/2 +- sqrt(3)/6
        // of x(t) = 30 t - 45 t^2 + 25 t^3 ... checked by sampling below.
        {"s-curve", {0, 0}, {20, 0}, {-10, 10}, {10, 10}, {}, {-10, 0, 30, 10}},
        // Nearly a parabola in y: the cubic coefficient is ~1e-12, where the
        // plain quadratic formula loses all its digits.
        {"near parabola", {0, 0}, {1, 3}, {2, 3 + 1e-12}, {3, 0}, {0, 0, 3, 2.25}, {0, 0, 3, 3 + 1e-12}},
        // Loop: the curve crosses itself.
        {"loop", {0, 0}, {30, 20}, {-20, 20}, {10, 0}, {}, {-20, 0, 50, 20}},
    };
    for (const Case& c : cases) {
        BezierPath path;
        path.moveTo(c.p0);
        path.curveTo(c.p3, c.c1, c.c2);

        // Sampling gives a rectangle inside the tight bounds and close to it.
        qreal minX = c.p0.x(), maxX = c.p0.x(), minY = c.p0.y(), maxY = c.p0.y();
        // Samples lie on the curve, so the reported bounds may not be smaller than theirs beyond
        // rounding, which is the 1e-12 check. Samples can miss a peak slightly, hence the looser
        // 1e-6 for the other direction. For the arch, y is 30t(1 - t), and missing the peak by
        // half a step, 2.5e-5, costs only about 2e-8.
        for (int i = 0; i <= 20000; ++i) {
            const QPointF p = cubicAt(c.p0, c.c1, c.c2, c.p3, i / 20000.0);
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
        const QRectF bounds = path.bounds();
        EXPECT_LE(bounds.left(), minX + 1e-12) << c.name;
        EXPECT_GE(bounds.right(), maxX - 1e-12) << c.name;
        EXPECT_LE(bounds.top(), minY + 1e-12) << c.name;
        EXPECT_GE(bounds.bottom(), maxY - 1e-12) << c.name;
        EXPECT_NEAR(bounds.left(), minX, 1e-6) << c.name;
        EXPECT_NEAR(bounds.right(), maxX, 1e-6) << c.name;
        EXPECT_NEAR(bounds.top(), minY, 1e-6) << c.name;
        EXPECT_NEAR(bounds.bottom(), maxY, 1e-6) << c.name;
        // A null rectangle marks a row without an exact answer; comparing against it would demand
        // bounds of zero size.
        if (!c.bounds.isNull()) {
            EXPECT_NEAR(bounds.x(), c.bounds.x(), 1e-9) << c.name;
            EXPECT_NEAR(bounds.y(), c.bounds.y(), 1e-9) << c.name;
            EXPECT_NEAR(bounds.width(), c.bounds.width(), 1e-9) << c.name;
            EXPECT_NEAR(bounds.height(), c.bounds.height(), 1e-9) << c.name;
        }
        // This box covers the control points as well as the ends, whether or not the curve reaches
        // them. The s-curve has control points at x = 20 and x = -10, which gives a width of 30.
        EXPECT_EQ(path.controlPointBounds(), c.controlBounds) << c.name;
    }
}

TEST(BezierPath, OvalsFollowTheEllipse)
{
    const QRectF rect(10, 20, 100, 50);
    const BezierPath oval = BezierPath::bezierPathWithOvalInRect(rect);
    EXPECT_EQ(kinds(oval), (std::vector<E>{E::MoveTo, E::CurveTo, E::CurveTo, E::CurveTo, E::CurveTo,
                                           E::ClosePath, E::MoveTo}));
    // Starts at the right end of the horizontal axis and turns counter-clockwise.
    EXPECT_TRUE(exactlyEqual(oval.element(0).points[0], {110, 45}));
    // The centre is (60,45) with half-axes 50 and 25, so the first quarter ends at the largest y,
    // 45 + 25 = 70.
    EXPECT_TRUE(exactlyEqual(oval.element(1).points[2], {60, 70}));
    // The control points sit on the rectangle's edges, so both bounds are it.
    EXPECT_EQ(oval.controlPointBounds(), rect);
    const QRectF bounds = oval.bounds();
    EXPECT_NEAR(bounds.left(), rect.left(), 1e-9);
    EXPECT_NEAR(bounds.right(), rect.right(), 1e-9);
    EXPECT_NEAR(bounds.top(), rect.top(), 1e-9);
    EXPECT_NEAR(bounds.bottom(), rect.bottom(), 1e-9);

    // Every point of the curves lies within 0.03 % of the radius from the
    // true ellipse (the error of the four-curve construction).
    for (int i = 1; i <= 4; ++i) {
        const auto& e = oval.element(i);
        // A curve element stores no start point; it begins where the element before it ended. That
        // is why the loop starts at 1, with the move at index 0 supplying the first start.
        const QPointF from = oval.element(i - 1).endPoint();
        for (int k = 0; k <= 100; ++k) {
            const QPointF p = cubicAt(from, e.points[0], e.points[1], e.points[2], k / 100.0);
            // Dividing the offsets from the centre by the half-axes maps the ellipse onto the unit
            // circle, so one tolerance serves both directions. (110,45), for instance, becomes
            // (1,0).
            const qreal nx = (p.x() - 60) / 50, ny = (p.y() - 45) / 25;
            EXPECT_NEAR(std::hypot(nx, ny), 1.0, 3e-4);
        }
    }
    EXPECT_TRUE(oval.containsPoint({60, 45}));
    EXPECT_TRUE(oval.containsPoint({108, 45}));
    // This point is inside the rectangle but outside the ellipse: its scaled offsets are -0.96 and
    // -0.92, about 1.33 from the centre.
    EXPECT_FALSE(oval.containsPoint({12, 22}));
}

TEST(BezierPath, RoundedRectangles)
{
    const QRectF rect(0, 0, 100, 60);
    struct Case {
        qreal rx, ry;
        QPointF point;
        bool inside;
    };
    // The expected answers follow from the corner ellipse. With radii 20 and 10 its centre is
    // (20,10): the point (1,1) gives 0.9025 + 0.81, more than 1 and so outside, while (6,3) gives
    // 0.49 + 0.49 = 0.98, just inside. With the radii clamped to 50 and 30, (5,5) gives about 1.5
    // and is outside.
    const std::vector<Case> cases = {
        {20, 10, {1, 1}, false},      // cut-off corner
        {20, 10, {50, 30}, true},
        {20, 10, {20, 0.5}, true},    // where the straight bottom edge begins
        {20, 10, {6, 3}, true},       // inside the corner's quarter ellipse
        {1000, 1000, {5, 5}, false},  // clamped to half the sides: an ellipse
        {1000, 1000, {50, 30}, true},
        {0, 10, {0.5, 0.5}, true},    // no radius: a plain rectangle
    };
    for (const Case& c : cases) {
        const BezierPath path = BezierPath::bezierPathWithRoundedRect(rect, c.rx, c.ry);
        EXPECT_EQ(path.containsPoint(c.point), c.inside) << c.rx << c.ry << c.point.x() << c.point.y();
        // Rounding only cuts corners, and the outline still touches all four sides, so the bounds
        // stay the full rectangle whatever the radii.
        const QRectF bounds = path.bounds();
        EXPECT_NEAR(bounds.left(), 0, 1e-9);
        EXPECT_NEAR(bounds.right(), 100, 1e-9);
        EXPECT_NEAR(bounds.top(), 0, 1e-9);
        EXPECT_NEAR(bounds.bottom(), 60, 1e-9);
    }
    EXPECT_EQ(BezierPath::bezierPathWithRoundedRect(rect, 0, 0), BezierPath::bezierPathWithRect(rect));
    // Clamping: radii beyond half the size give the same path as half the size.
    EXPECT_EQ(BezierPath::bezierPathWithRoundedRect(rect, 1000, 1000),
              BezierPath::bezierPathWithRoundedRect(rect, 50, 30));
}

TEST(BezierPath, ArcsAroundACentre)
{
    struct Case {
        qreal start, end;
        bool clockwise;
        int curves;
        QPointF endPoint;
    };
    // The curve count follows from the sweep, one curve for each started quarter turn. A sweep of
    // 100 degrees needs two, and going clockwise from 0 to 90 covers 270 degrees and needs three.
    // Equal angles give no curve, only the move to the start point.
    const std::vector<Case> cases = {
        {0, 90, false, 1, {0, 10}},
        {0, 90, true, 3, {0, 10}},   // the long way round
        {90, 0, true, 1, {10, 0}},
        {0, 360, false, 4, {10, 0}}, // full circle
        {0, 720, false, 4, {10, 0}}, // more than a turn draws one circle
        {45, 45, false, 0, {10 * M_SQRT1_2, 10 * M_SQRT1_2}},
        {-90, 90, false, 2, {0, 10}},
        {0, 100, false, 2, {10 * std::cos(100 * M_PI / 180), 10 * std::sin(100 * M_PI / 180)}},
    };
    for (const Case& c : cases) {
        BezierPath path;
        path.appendArc({0, 0}, 10, c.start, c.end, c.clockwise);
        // The path was empty, so the arc begins with a move; that is the 1 added to the number of
        // curves. A wrong count stops the test before the elements are read.
        ASSERT_EQ(path.elementCount(), 1 + c.curves) << c.start << " " << c.end;
        EXPECT_EQ(path.elementAt(0), E::MoveTo);
        const QPointF end = path.currentPoint();
        EXPECT_NEAR(end.x(), c.endPoint.x(), 1e-12) << c.start << " " << c.end;
        EXPECT_NEAR(end.y(), c.endPoint.y(), 1e-12) << c.start << " " << c.end;
        // Curve points stay on the circle.
        for (const auto& polygon : path.flattenedPolygons()) {
            // 0.003 is 0.03 % of the radius 10, the same relative error the oval test allows for
            // curves standing in for a true circle.
            for (const QPointF& p : polygon)
                EXPECT_NEAR(std::hypot(p.x(), p.y()), 10.0, 0.003);
        }
    }

    // On a path with a current point the arc is joined by a line.
    BezierPath joined;
    joined.moveTo({-5, 0});
    joined.appendArc({0, 0}, 10, 0, 90);
    EXPECT_EQ(kinds(joined), (std::vector<E>{E::MoveTo, E::LineTo, E::CurveTo}));
    // The line goes to the arc's start at angle 0, which is (10,0), and not to its centre.
    EXPECT_TRUE(exactlyEqual(joined.element(1).points[0], {10, 0}));
}

TEST(BezierPath, ArcFromPointToPointRoundsTheCorner)
{
    BezierPath path;
    path.moveTo({0, 0});
    // The arc touches both legs, from (0,0) to (10,0) and from there to (10,10). At a right angle
    // the touching points lie one radius from the corner, so radius 2 gives (8,0) and (10,2). The
    // path first runs straight to (8,0) and the curve ends at (10,2).
    path.appendArcFromPointToPoint({10, 0}, {10, 10}, 2);
    ASSERT_EQ(kinds(path), (std::vector<E>{E::MoveTo, E::LineTo, E::CurveTo}));
    EXPECT_TRUE(exactlyEqual(path.element(1).points[0], {8, 0}));
    EXPECT_NEAR(path.currentPoint().x(), 10, 1e-12);
    EXPECT_NEAR(path.currentPoint().y(), 2, 1e-12);
    // The corner is a quarter circle around (8, 2).
    const auto& curve = path.element(2);
    // The ends alone would not show a wrong bulge, so the middle of the curve is also measured
    // from the centre and must be one radius away.
    const QPointF mid = cubicAt({8, 0}, curve.points[0], curve.points[1], curve.points[2], 0.5);
    EXPECT_NEAR(std::hypot(mid.x() - 8, mid.y() - 2), 2, 1e-3);
    // Tangent continuity: the handles run along the two legs.
    EXPECT_NEAR(curve.points[0].y(), 0, 1e-12);
    EXPECT_NEAR(curve.points[1].x(), 10, 1e-12);

    // A right turn rounds the other way.
    BezierPath right;
    right.moveTo({0, 0});
    right.appendArcFromPointToPoint({10, 0}, {10, -10}, 2);
    EXPECT_NEAR(right.currentPoint().y(), -2, 1e-12);

    // Collinear legs or no radius: just the line to the corner.
    BezierPath straight;
    straight.moveTo({0, 0});
    // The first call has both legs along the x axis, so there is no corner to round; the second
    // has a real corner but radius 0. Each adds one line, to (10,0) and then to (20,0).
    straight.appendArcFromPointToPoint({10, 0}, {20, 0}, 2);
    straight.appendArcFromPointToPoint({20, 0}, {20, 20}, 0);
    EXPECT_EQ(kinds(straight), (std::vector<E>{E::MoveTo, E::LineTo, E::LineTo}));

    // Four corners in a row, as rounded rectangles are built from them: every
    // corner turns the right way and the outline keeps to the rectangle.
    BezierPath rounded;
    // Starting in the middle of an edge leaves all four corners to be rounded. Each call continues
    // from the end of the previous arc, so the corners must be given in order around the
    // rectangle, and the close draws the rest of the starting edge.
    rounded.moveTo({50, 60});
    rounded.appendArcFromPointToPoint({0, 60}, {0, 0}, 10);
    rounded.appendArcFromPointToPoint({0, 0}, {100, 0}, 10);
    rounded.appendArcFromPointToPoint({100, 0}, {100, 60}, 10);
    rounded.appendArcFromPointToPoint({100, 60}, {0, 60}, 10);
    rounded.closePath();
    const QRectF bounds = rounded.bounds();
    EXPECT_NEAR(bounds.left(), 0, 1e-9);
    EXPECT_NEAR(bounds.right(), 100, 1e-9);
    EXPECT_NEAR(bounds.top(), 0, 1e-9);
    EXPECT_NEAR(bounds.bottom(), 60, 1e-9);
    // Each point is about 12.7 from the centre of its corner's arc, beyond the radius 10. The
    // points 5 in from the sides, checked next, are about 7.1 away and must be inside.
    for (const QPointF corner : {QPointF(1, 1), QPointF(99, 1), QPointF(99, 59), QPointF(1, 59)})
        EXPECT_FALSE(rounded.containsPoint(corner)) << corner.x() << " " << corner.y();
    EXPECT_TRUE(rounded.containsPoint({5, 5}));
    EXPECT_TRUE(rounded.containsPoint({95, 55}));

    // Without a current point nothing is appended.
    BezierPath empty;
    // With no current point there is no first leg, so neither a direction nor a touching point can
    // be found.
    empty.appendArcFromPointToPoint({10, 0}, {10, 10}, 2);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(BezierPath, FlatteningStaysWithinTheFlatness)
{
    struct Case {
        QPointF p0, c1, c2, p3;
        qreal flatness;
    };
    // Besides ordinary arches, the rows hold curves that are easy to misjudge by their chord: a
    // loop, a single repeated point, and handles that lie on the ends or barely off the line.
    const std::vector<Case> cases = {
        {{0, 0}, {0, 100}, {100, 100}, {100, 0}, 0.6},
        {{0, 0}, {0, 100}, {100, 100}, {100, 0}, 0.02},
        {{0, 0}, {300, 200}, {-200, 200}, {100, 0}, 0.02}, // loop
        {{0, 0}, {1, 0}, {2, 0}, {3, 0}, 0.02},            // already straight
        {{5, 5}, {5, 5}, {5, 5}, {5, 5}, 0.02},            // a point
        {{0, 0}, {0, 0}, {100, 0}, {100, 0}, 0.02},        // handles on the points
        {{0, 0}, {50, 0.01}, {60, -0.01}, {100, 0}, 0.02}, // handles just off the chord
    };
    for (const Case& c : cases) {
        BezierPath path;
        path.setFlatness(c.flatness);
        path.moveTo(c.p0);
        path.curveTo(c.p3, c.c1, c.c2);
        const BezierPath flat = path.bezierPathByFlatteningPath();
        EXPECT_EQ(flat.flatness(), c.flatness);
        std::vector<QPointF> polyline{c.p0};
        // The flattened path must be the opening move followed by lines only. Its points are
        // collected so the distance can be measured without the path's own code.
        for (qsizetype i = 1; i < flat.elementCount(); ++i) {
            ASSERT_EQ(flat.elementAt(i), E::LineTo);
            polyline.push_back(flat.element(i).points[0]);
        }
        EXPECT_TRUE(exactlyEqual(polyline.back(), c.p3));
        // Measures from the curve to the polyline, the direction the flatness limits. Each sample
        // takes the nearest segment, since parameter values say nothing about which line replaced
        // that stretch. The 1e-9 allows for rounding in the measurement.
        for (int k = 0; k <= 2000; ++k) {
            const QPointF p = cubicAt(c.p0, c.c1, c.c2, c.p3, k / 2000.0);
            qreal nearest = std::numeric_limits<qreal>::max();
            for (size_t s = 1; s < polyline.size(); ++s)
                nearest = std::min(nearest, distanceToSegment(p, polyline[s - 1], polyline[s]));
            // A polyline of one point has no segments, so the loop above leaves the distance at
            // its huge starting value; the distance to that point is used instead.
            if (polyline.size() == 1)
                nearest = std::hypot(p.x() - c.p0.x(), p.y() - c.p0.y());
            ASSERT_LE(nearest, c.flatness + 1e-9) << "flatness " << c.flatness << " t " << k / 2000.0;
        }
    }

    // Finer flatness, more lines; a flatness of 0 on a huge curve stays bounded.
    BezierPath arch;
    arch.moveTo({0, 0});
    arch.curveTo({100, 0}, {0, 100}, {100, 100});
    arch.setFlatness(0.6);
    const qsizetype coarse = arch.bezierPathByFlatteningPath().elementCount();
    arch.setFlatness(0.02);
    EXPECT_GT(arch.bezierPathByFlatteningPath().elementCount(), coarse);
    BezierPath huge;
    huge.moveTo({0, 0});
    huge.curveTo({1e300, 0}, {0, 1e300}, {-1e300, 1e300});
    // No subdivision can promise an error of 0, so a limit has to end the work. The check allows
    // at most 4096 lines for the one curve, plus the opening move.
    huge.setFlatness(0);
    EXPECT_LE(huge.bezierPathByFlatteningPath().elementCount(), 1 + 4096);
}

// A straight edge drawn as a curve (handles on its points, or anywhere within
// the flatness of the chord) stays one line; a handle beyond the flatness
// bends it into several.
TEST(BezierPath, AStraightCurveFlattensToOneLine)
{
    struct Case {
        QPointF c1, c2;
        bool straight;
    };
    // In the last row the single handle is 0.05 off the chord and pulls the curve 4/9 of that away
    // at most, about 0.022, which is just over the flatness of 0.02. In the row before, both
    // handles are only 0.015 off, so the curve cannot leave the tolerance.
    const std::vector<Case> cases = {
        {{0, 0}, {200, 0}, true},     // a corner's handles on its points
        {{66, 0}, {133, 0}, true},    // handles along the chord
        {{40, 0.015}, {150, -0.015}, true},
        {{40, 0.05}, {150, 0}, false}, // beyond the flatness
    };
    for (const Case& c : cases) {
        BezierPath path;
        path.setFlatness(0.02);
        path.moveTo({0, 0});
        path.curveTo({200, 0}, c.c1, c.c2);
        const BezierPath flat = path.bezierPathByFlatteningPath();
        if (c.straight) {
            // Two elements are the move and one line; the line must end exactly on the curve's
            // end, not merely near it.
            ASSERT_EQ(flat.elementCount(), 2) << c.c1.x() << " " << c.c1.y();
            EXPECT_TRUE(exactlyEqual(flat.element(1).points[0], QPointF(200, 0)));
        } else {
            EXPECT_GT(flat.elementCount(), 2) << c.c1.x() << " " << c.c1.y();
        }
    }
}

TEST(BezierPath, FlattenedPolygonsPerSubPath)
{
    BezierPath path;
    path.appendRect({0, 0, 10, 10});
    path.moveTo({20, 0});
    path.lineTo({30, 0});
    path.lineTo({20, 0});
    path.closePath(); // ends on its start: the start is not repeated
    path.moveTo({50, 50}); // a lone move draws nothing
    path.moveTo({40, 0});
    path.lineTo({45, 5}); // open
    const auto polygons = path.flattenedPolygons();
    // Three sub-paths draw something. The lone move, and the moves left behind by the closes, add
    // no polygon.
    ASSERT_EQ(polygons.size(), 3u);
    // The closing edge is implied: the square has its four corners without the start repeated at
    // the end.
    EXPECT_EQ(polygons[0].size(), 4u);
    EXPECT_EQ(polygons[1].size(), 2u);
    EXPECT_EQ(polygons[2].size(), 2u);
    EXPECT_TRUE(exactlyEqual(polygons[2][1], {45, 5}));
}

TEST(BezierPath, ContainmentUnderBothWindingRules)
{
    struct Case {
        const char* name;
        bool innerReversed;
        WindingRule rule;
        QPointF point;
        bool inside;
    };
    // The point (50,50) lies inside both squares. Two outlines around it make an even count, a
    // hole under even-odd whatever their directions. Under non-zero, equal directions add up to
    // two turns and fill, while opposite ones cancel to zero and leave a hole.
    const std::vector<Case> cases = {
        {"even-odd hole", false, WindingRule::EvenOdd, {50, 50}, false},
        {"even-odd ring", false, WindingRule::EvenOdd, {10, 50}, true},
        {"even-odd hole, any direction", true, WindingRule::EvenOdd, {50, 50}, false},
        {"non-zero same direction fills", false, WindingRule::NonZero, {50, 50}, true},
        {"non-zero counter cuts a hole", true, WindingRule::NonZero, {50, 50}, false},
        {"non-zero ring", true, WindingRule::NonZero, {90, 90}, true},
        {"outside", false, WindingRule::NonZero, {150, 50}, false},
        {"outside left", false, WindingRule::EvenOdd, {-1, 50}, false},
    };
    for (const Case& c : cases) {
        BezierPath path = BezierPath::bezierPathWithRect({0, 0, 100, 100});
        const BezierPath inner = BezierPath::bezierPathWithRect({25, 25, 50, 50});
        // Only the inner square's direction changes between rows. Reversing it keeps the shape, so
        // any difference in the answer comes from the winding rule.
        path.appendPath(c.innerReversed ? inner.bezierPathByReversingPath() : inner);
        path.setWindingRule(c.rule);
        EXPECT_EQ(path.containsPoint(c.point), c.inside) << c.name;
        // Qt's own fill test agrees.
        EXPECT_EQ(path.toQPainterPath().contains(c.point), c.inside) << c.name;
    }

    // An open sub-path fills as if closed.
    BezierPath open;
    open.moveTo({0, 0});
    open.lineTo({10, 0});
    open.lineTo({10, 10});
    // The missing edge runs along y = x back to the start. (8,2) is below it, inside the triangle,
    // and (2,8) is above it, outside.
    EXPECT_TRUE(open.containsPoint({8, 2}));
    EXPECT_FALSE(open.containsPoint({2, 8}));
    EXPECT_FALSE(open.containsPoint({kNaN, 1}));
}

TEST(BezierPath, Transforms)
{
    BezierPath path;
    path.moveTo({1, 2});
    path.curveTo({7, 8}, {3, 4}, {5, 6});
    path.closePath();

    // The scaling is applied before the translation: (1,2) becomes (2,6) and then (12,26). In the
    // other order it would be (22,66).
    const QTransform transform = QTransform::fromScale(2, 3) * QTransform::fromTranslate(10, 20);
    const BezierPath copy = path.transformed(transform);
    EXPECT_TRUE(exactlyEqual(path.element(0).points[0], {1, 2})); // the original is untouched
    EXPECT_TRUE(exactlyEqual(copy.element(0).points[0], {12, 26}));
    EXPECT_TRUE(exactlyEqual(copy.element(1).points[0], {16, 32}));
    EXPECT_TRUE(exactlyEqual(copy.element(1).points[1], {20, 38}));
    EXPECT_TRUE(exactlyEqual(copy.element(1).points[2], {24, 44}));
    // The trailing move after the close is mapped too. Left at the old place, it would start the
    // next line from a point off the transformed path.
    EXPECT_TRUE(exactlyEqual(copy.element(3).points[0], {12, 26}));

    BezierPath rotated = BezierPath::bezierPathWithRect({0, 0, 10, 20});
    // A quarter turn takes (x,y) to (-y,x), so the 10 by 20 rectangle ends up spanning x from -20
    // to 0 with a height of 10.
    rotated.transformUsingAffineTransform(QTransform().rotate(90));
    const QRectF bounds = rotated.bounds();
    EXPECT_NEAR(bounds.left(), -20, 1e-12);
    EXPECT_NEAR(bounds.width(), 20, 1e-12);
    EXPECT_NEAR(bounds.height(), 10, 1e-12);

    // A transform that would bring infinities in is refused as a whole.
    BezierPath big = path;
    // The largest double is about 1.8e308, so the x of (1,2) would still fit while its y would
    // overflow. The path must stay wholly unchanged and not keep the points that fitted.
    big.transformUsingAffineTransform(QTransform::fromScale(1e308, 1e308));
    EXPECT_EQ(big, path);
    big.transformUsingAffineTransform(QTransform::fromScale(kNaN, 1));
    EXPECT_EQ(big, path);
}

TEST(BezierPath, ReversingKeepsTheShape)
{
    BezierPath open;
    open.moveTo({0, 0});
    open.lineTo({10, 0});
    open.curveTo({20, 10}, {12, 0}, {20, 8});
    const BezierPath reversed = open.bezierPathByReversingPath();
    ASSERT_EQ(kinds(reversed), (std::vector<E>{E::MoveTo, E::CurveTo, E::LineTo}));
    EXPECT_TRUE(exactlyEqual(reversed.element(0).points[0], {20, 10}));
    // Run backwards, a curve swaps its two control points, and its end becomes the point before
    // it: (12,0), (20,8) turns into (20,8), (12,0), ending at (10,0).
    EXPECT_TRUE(exactlyEqual(reversed.element(1).points[0], {20, 8}));
    EXPECT_TRUE(exactlyEqual(reversed.element(1).points[1], {12, 0}));
    EXPECT_TRUE(exactlyEqual(reversed.element(1).points[2], {10, 0}));
    EXPECT_TRUE(exactlyEqual(reversed.element(2).points[0], {0, 0}));
    EXPECT_EQ(reversed.bezierPathByReversingPath(), open);

    BezierPath closed = BezierPath::bezierPathWithOvalInRect({0, 0, 10, 10});
    closed.appendRect({20, 0, 5, 5});
    const BezierPath back = closed.bezierPathByReversingPath();
    EXPECT_EQ(back.elementCount(), closed.elementCount());
    EXPECT_EQ(back.elementAt(back.elementCount() - 2), E::ClosePath);
    // Reversing twice must restore every element, so each closed sub-path has to keep its start
    // point, its place in the order and the trailing move.
    EXPECT_EQ(back.bezierPathByReversingPath(), closed);
    const auto before = closed.flattenedPolygons();
    const auto after = back.flattenedPolygons();
    ASSERT_EQ(before.size(), after.size());
    // Polygons are compared by index, which relies on the sub-paths keeping their order. Equal
    // sizes with opposite signs mean the same shape drawn the other way; for the 5 by 5 square the
    // area is 25 in size both times.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(signedArea(after[i]), -signedArea(before[i]), 1e-9);
}

TEST(BezierPath, QPainterPathRoundTrip)
{
    BezierPath path;
    path.moveTo({0, 0});
    path.lineTo({10, 0});
    path.curveTo({0, 10}, {10, 5}, {5, 10});
    path.closePath();
    path.moveTo({20, 20});
    path.lineTo({30, 25}); // open
    path.setWindingRule(WindingRule::EvenOdd);

    // A QPainterPath has no element for a close, only a line back to the start, so the return trip
    // has to recognise closed sub-paths from their points. The second sub-path is open and must
    // not gain a close.
    const QPainterPath painterPath = path.toQPainterPath();
    EXPECT_EQ(painterPath.fillRule(), Qt::OddEvenFill);
    const BezierPath back = BezierPath::fromQPainterPath(painterPath);
    EXPECT_EQ(back, path);
    // Checked separately because path equality ignores settings; a lost fill rule would pass the
    // comparison above.
    EXPECT_EQ(back.windingRule(), WindingRule::EvenOdd);

    path.setWindingRule(WindingRule::NonZero);
    EXPECT_EQ(path.toQPainterPath().fillRule(), Qt::WindingFill);
    EXPECT_EQ(BezierPath::fromQPainterPath(path.toQPainterPath()).windingRule(), WindingRule::NonZero);

    // A Qt contour closed by a line back to its start reads as a closed
    // sub-path whose close draws that line.
    QPainterPath triangle;
    triangle.moveTo(0, 0);
    triangle.lineTo(10, 0);
    triangle.lineTo(0, 10);
    // Qt adds a third line back to (0,0) here. It must not show up as a line of its own: the
    // expected list has two lines and then the close.
    triangle.closeSubpath();
    EXPECT_EQ(kinds(BezierPath::fromQPainterPath(triangle)),
              (std::vector<E>{E::MoveTo, E::LineTo, E::LineTo, E::ClosePath, E::MoveTo}));

    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(0, 0, 40, 20));
    const BezierPath fromQt = BezierPath::fromQPainterPath(ellipse);
    EXPECT_TRUE(fromQt.containsPoint({20, 10}));
    // (1,1) is in the ellipse's rectangle, but its scaled offsets from the centre (20,10) are
    // -0.95 and -0.9, which puts it outside.
    EXPECT_FALSE(fromQt.containsPoint({1, 1}));
    EXPECT_NEAR(fromQt.bounds().width(), 40, 1e-9);
}

TEST(BezierPath, EmptyPaths)
{
    const BezierPath empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.elementCount(), 0);
    EXPECT_TRUE(empty.bounds().isNull());
    EXPECT_EQ(empty.bounds(), QRectF());
    EXPECT_EQ(empty.controlPointBounds(), QRectF());
    EXPECT_TRUE(empty.bezierPathByFlatteningPath().isEmpty());
    EXPECT_TRUE(empty.bezierPathByReversingPath().isEmpty());
    EXPECT_TRUE(empty.flattenedPolygons().empty());
    EXPECT_FALSE(empty.containsPoint({0, 0}));
    EXPECT_TRUE(exactlyEqual(empty.currentPoint(), {0, 0}));
    EXPECT_TRUE(empty.toQPainterPath().isEmpty());
    EXPECT_TRUE(BezierPath::fromQPainterPath(QPainterPath()).isEmpty());
    EXPECT_EQ(empty, BezierPath());

    // Removing all points must leave a path equal to a new one, with no trailing move kept from
    // the rectangle.
    BezierPath cleared = BezierPath::bezierPathWithRect({0, 0, 1, 1});
    cleared.removeAllPoints();
    EXPECT_EQ(cleared, empty);
}

TEST(BezierPath, OutOfRangeAccessIsHarmless)
{
    BezierPath path;
    path.moveTo({1, 1});
    path.lineTo({2, 2});
    QPointF points[3] = {{7, 7}, {7, 7}, {7, 7}};
    // One index before the start, one exactly at the count, and one too large for 32 bits, which
    // would wrap round to 0 if it were narrowed to an int. A read answers with a close, an element
    // without points, so the caller's array must keep its sevens.
    for (qsizetype index : {qsizetype(-1), qsizetype(2), qsizetype(1) << 40}) {
        EXPECT_EQ(path.elementAt(index, points), E::ClosePath);
        EXPECT_TRUE(exactlyEqual(points[0], {7, 7}));
        EXPECT_EQ(path.element(index).type, E::ClosePath);
        const BezierPath before = path;
        path.setAssociatedPoints(index, points);
        // A write outside the range must change nothing, neither an existing element nor the
        // number of elements.
        EXPECT_EQ(path, before);
    }
    EXPECT_EQ(BezierPath().elementAt(0), E::ClosePath);
}

TEST(BezierPath, NonFinitePointsAreRefused)
{
    BezierPath path;
    // On an empty path a refused move leaves it empty, so the path still has no current point.
    path.moveTo({kNaN, 0});
    EXPECT_TRUE(path.isEmpty());
    path.moveTo({0, 0});
    path.moveTo({0, kInf}); // would replace the move
    path.lineTo({kInf, 1});
    // One bad control point is enough to refuse the whole curve, even though its end point is
    // finite.
    path.curveTo({1, 1}, {kNaN, 0}, {0, 0});
    path.appendArc({0, 0}, kNaN, 0, 90);
    path.appendArc({0, 0}, 1, 0, kInf);
    // Of all the calls so far only the finite move took effect, and neither the refused move nor
    // the refused arcs disturbed the current point.
    EXPECT_EQ(kinds(path), (std::vector<E>{E::MoveTo}));
    EXPECT_TRUE(exactlyEqual(path.currentPoint(), {0, 0}));

    path.lineTo({5, 5});
    // The line would take only the first of these points, which is the bad one, so the line keeps
    // (5,5) and the bounds stay finite.
    const QPointF bad[3] = {{kNaN, kNaN}, {0, 0}, {0, 0}};
    path.setAssociatedPoints(1, bad);
    EXPECT_TRUE(exactlyEqual(path.element(1).points[0], {5, 5}));
    EXPECT_EQ(path.bounds(), QRectF(0, 0, 5, 5));

    // A refused setting leaves the path as if the setter had not been called, so width and
    // flatness still read as the defaults and the dash pattern stays empty.
    path.setLineWidth(kNaN);
    path.setFlatness(kInf);
    path.setLineDash({1, kNaN}, 0);
    EXPECT_EQ(path.lineWidth(), 1.0);
    EXPECT_EQ(path.flatness(), BezierPath::defaultFlatness());
    EXPECT_TRUE(path.lineDashPattern().empty());
}

TEST_F(BezierPathDefaults, UnsetSettingsFollowTheDefaults)
{
    // Created before the defaults change and never given settings of its own. It must report the
    // new defaults later, so a path has to look them up when asked and not copy them when it is
    // made.
    BezierPath path;
    EXPECT_EQ(path.lineWidth(), 1.0);
    EXPECT_EQ(path.flatness(), 0.6);
    EXPECT_EQ(path.miterLimit(), 10.0);
    EXPECT_EQ(path.lineCapStyle(), LineCapStyle::Butt);
    EXPECT_EQ(path.lineJoinStyle(), LineJoinStyle::Miter);
    EXPECT_EQ(path.windingRule(), WindingRule::NonZero);

    BezierPath own;
    own.setFlatness(0.1);
    // What the application does at launch.
    BezierPath::setDefaultFlatness(0.02);
    BezierPath::setDefaultLineJoinStyle(LineJoinStyle::Round);
    EXPECT_EQ(path.flatness(), 0.02);
    EXPECT_EQ(path.lineJoinStyle(), LineJoinStyle::Round);
    // A value set on the path itself outranks the default, even when the default changes
    // afterwards.
    EXPECT_EQ(own.flatness(), 0.1);
    EXPECT_EQ(BezierPath().flatness(), 0.02);
    // Copies carry what was set, flattened copies too.
    EXPECT_EQ(own.bezierPathByFlatteningPath().flatness(), 0.1);
    EXPECT_EQ(BezierPath(own).flatness(), 0.1);
}

TEST(BezierPath, EqualityIsExactAndElementWise)
{
    const BezierPath a = BezierPath::bezierPathWithOvalInRect({0, 0, 10, 10});
    BezierPath b = a;
    b.setLineWidth(5);
    b.setWindingRule(WindingRule::EvenOdd);
    EXPECT_EQ(a, b); // settings are not compared
    EXPECT_EQ(a.hash(), b.hash());

    BezierPath nudged = a;
    QPointF points[3];
    nudged.elementAt(0, points);
    // The move of 1e-13 is far larger than the spacing of doubles near 10, so the coordinate
    // really changes, and exact equality has to notice it.
    points[0].rx() += 1e-13; // below QPointF's own fuzzy tolerance
    nudged.setAssociatedPoints(0, points);
    EXPECT_NE(a, nudged);

    BezierPath zero, negativeZero;
    zero.moveTo({0, 0});
    // Equal paths must have equal hashes. Since 0.0 == -0.0 although their bits differ, a hash of
    // the raw bytes would break that rule.
    negativeZero.moveTo({-0.0, 0});
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(zero.hash(), negativeZero.hash());

    BezierPath line, move;
    line.moveTo({0, 0});
    line.lineTo({1, 1});
    move.moveTo({0, 0});
    move.moveTo({5, 5});
    move.moveTo({0, 0});
    // Successive moves replace one another, so the second path is a single move to (0,0). It
    // shares its first element with the other path but lacks the line.
    EXPECT_NE(line, move);

    QString text;
    QDebug(&text) << line;
    EXPECT_TRUE(text.contains(QStringLiteral("lineto"))) << text.toStdString();
}

TEST(BezierPath, DrawsModelCoordinatesUpright)
{
    // A 20 x 20 image; the model square at the bottom-left, y up.
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // Turns the y axis over, so model y lands at 20 - y in the image. The 5 by 5 square then
        // fills rows 15 to 19 at the bottom, and without the flip it would be at the top.
        FlippedCoordinates::setUpPainter(painter, image.height());
        painter.setBrush(Qt::black);
        BezierPath::bezierPathWithRect({0, 0, 5, 5}).fill(painter);

        BezierPath line;
        // Centred on 15.5 with width 1, the line covers model y from 15 to 16, which is exactly
        // one pixel row. On a whole number it would straddle two rows, and the exact colour checks
        // could fail.
        line.moveTo({0, 15.5});
        line.lineTo({20, 15.5});
        line.setLineWidth(1);
        line.setLineDash({4, 4}, 0);
        // The colour comes from the painter's pen, while the width and the dashes come from the
        // path.
        painter.setPen(QColor(Qt::red));
        line.stroke(painter);
    }
    // Pixels are read only after the inner block has ended and the painter with it, so all drawing
    // has reached the image.
    EXPECT_EQ(image.pixelColor(2, 17), QColor(Qt::black)); // model (2, 2)
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));  // model (2, 17)
    // Model y = 15.5 is painter row 4; dashes of 4 on, 4 off.
    EXPECT_EQ(image.pixelColor(1, 4), QColor(Qt::red));
    // The dashes start at x = 0: on from 0 to 4, off to 8, on again to 12. Columns 1, 6 and 9 fall
    // inside the first dash, the gap and the second dash.
    EXPECT_EQ(image.pixelColor(6, 4), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(9, 4), QColor(Qt::red));
}
