/*
 * Checks the point warps that read a spline grid, first one function at a time and then through
 * processArrayPath. Grids come from splinesWithTransform presets, in places with one dot moved, or
 * from literal points through gridOf. Most cases sit in tables and run under SCOPED_TRACE, so a
 * failure reports the name of its row. The warp along a line takes two stages: splinesForAlongLine
 * turns a base line and one path of the array into a four-point grid, and that grid is then read
 * as a frame. The last tests cover the random jitter, whose result hangs on a seed instead of a
 * grid.
 */
#include "Sources/Core3/Envelope/GXTransformConverter.h"

#include "Sources/Core3/Envelope/GXSplines.h"
#include "Sources/Foundation/BezierPathGlyphexAdditional.h"
#include "Tests/Sources/Foundation/GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <thread>

namespace {

// Within 1e-6 unless a test says otherwise.
void expectPointNear(const QPointF& actual, const QPointF& expected, double tolerance = 1e-6)
{
    geometrytest::expectPointNear(actual, expected, tolerance);
}

bool isFinite(const QPointF& point)
{
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

// The same four points can mean two things. Read as a frame they are the lower-left, lower-right,
// upper-left and upper-right corners; read as a base line they are the start, two handles and end
// of one cubic. The shared pointer lets a table row own the grid while the converter borrows the
// raw pointer.
std::shared_ptr<GXSplines> gridOf(std::vector<QPointF> points)
{
    auto grid = std::make_shared<GXSplines>();
    grid->setOneSpline(points);
    return grid;
}

// The end points of a path's moves and lines, in order.
std::vector<QPointF> splinePointsOf(const BezierPath& path)
{
    std::vector<QPointF> points;
    // Curve elements are skipped whole, end points included, so this suits outlines made of
    // straight pieces. If a warp turned a line into a curve, the list would come out shorter and
    // the size check in SplineKindsWarpOutlines would fail.
    for (const BezierPath::Element& element : path.elements())
        if (element.type == BezierPathElement::MoveTo || element.type == BezierPathElement::LineTo)
            points.push_back(element.points[0]);
    return points;
}

BezierPath polyline(const std::vector<QPointF>& points)
{
    BezierPath path;
    path.appendPolygon(points);
    return path;
}

} // namespace

// ---- Per-point functions ------------------------------------------------------

TEST(GXTransformConverterSplinesTest, GridKindsMapPointsByTheirPatches)
{
    using Warp = std::function<QPointF(const GXSplines*, const QPointF&, const QRectF&)>;
    // One std::function type lets a table row hold any of the four warps. They share the argument
    // order grid, point, bounds, which differs from fProc, where the kind comes first and the
    // factors stand between point and bounds.
    const Warp frame = &GXTransformConverter::frame;
    const Warp hvCurve = &GXTransformConverter::hvCurve;
    const Warp oneLine = &GXTransformConverter::oneLine;
    const Warp alongLine = &GXTransformConverter::alongLine;

    // Three strips, each 100 wide. Halfway along the first strip the raised upper edge is expected
    // at 115, which needs node 1's handles to rise with it: (100 + 3·100 + 3·130 + 130) / 8 = 115.
    // With the handle left at 100 it would be 103.75.
    auto raisedCurve = GXSplines::splinesWithTransform(19, QSizeF(300, 100), 3);
    raisedCurve->setDot(GXDot(GXDot::DT_SPLINEUP, QPointF(100, 130), 3), 19); // node 1 up by 30
    // The preset line runs at half the height, y = 45. A cubic's first handle weighs 3/8 at the
    // middle, so lifting it by 30 raises the middle by 11.25. The whole column moves along: the
    // lower edge goes from 0 to 11.25 and the upper from 90 to 101.25. At the ends the handle
    // weighs nothing.
    auto bentLine = GXSplines::splinesWithTransform(20, QSizeF(300, 90));
    bentLine->setDot(GXDot(GXDot::DT_SPLINE, QPointF(100, 75), 3), 20); // centre handle up by 30
    auto movedFrame = GXSplines::splinesWithTransform(18, QSizeF(200, 100));
    movedFrame->setDot(GXDot(GXDot::DT_SPLINE, QPointF(220, 100), 3), 18);

    struct Case
    {
        const char* name;
        Warp warp;
        std::shared_ptr<GXSplines> grid;
        QRectF bounds;
        QPointF point;
        QPointF expected;
    };
    // The corner lies away from (0, 0) so that a warp which failed to subtract it would miss the
    // expected values. The point (35, 20) is the centre, u = v = 1/2.
    const QRectF b(10, 10, 50, 20);
    // The uneven quadrilateral tells the corner order apart. The point (1, 1) in 4 × 2 bounds is u
    // = 1/4, v = 1/2: the lower edge gives (25, 2.5), the upper edge (37.5, 57.5), and halfway
    // between them lies (31.25, 30).
    const std::vector<Case> cases = {
        // Frame: the bounds map onto the quadrilateral, bilinearly.
        {"frame lower-left", frame, GXSplines::splinesWithTransform(18, QSizeF(200, 100)), b, {10, 10}, {0, 0}},
        {"frame upper-right", frame, GXSplines::splinesWithTransform(18, QSizeF(200, 100)), b, {60, 30}, {200, 100}},
        {"frame centre", frame, GXSplines::splinesWithTransform(18, QSizeF(200, 100)), b, {35, 20}, {100, 50}},
        {"frame P3 moved: upper-right follows", frame, movedFrame, b, {60, 30}, {220, 100}},
        {"frame P3 moved: centre by 20·u·v", frame, movedFrame, b, {35, 20}, {105, 50}},
        {"frame P3 moved: lower edge stays", frame, movedFrame, b, {60, 10}, {200, 0}},
        {"frame of any quadrilateral", frame, gridOf({{0, 0}, {100, 10}, {10, 50}, {120, 80}}),
         QRectF(0, 0, 4, 2), {1, 1}, {31.25, 30}},
        {"frame of an empty grid collapses", frame, std::make_shared<GXSplines>(), b, {35, 20}, {0, 0}},
        {"frame of no grid collapses", frame, nullptr, b, {35, 20}, {0, 0}},
        {"along a line reads the grid as a frame", alongLine, gridOf({{0, 0}, {100, 10}, {10, 50}, {120, 80}}),
         QRectF(0, 0, 4, 2), {1, 1}, {31.25, 30}},
        // Horizontal-vertical curve: the preset is a linear map, strip by strip.
        {"curve origin", hvCurve, GXSplines::splinesWithTransform(19, QSizeF(300, 100), 3),
         QRectF(0, 0, 30, 10), {0, 0}, {0, 0}},
        {"curve middle strip", hvCurve, GXSplines::splinesWithTransform(19, QSizeF(300, 100), 3),
         QRectF(0, 0, 30, 10), {15, 5}, {150, 50}},
        {"curve first strip", hvCurve, GXSplines::splinesWithTransform(19, QSizeF(300, 100), 3),
         QRectF(0, 0, 30, 10), {7, 3}, {70, 30}},
        {"curve upper-right", hvCurve, GXSplines::splinesWithTransform(19, QSizeF(300, 100), 3),
         QRectF(0, 0, 30, 10), {30, 10}, {300, 100}},
        {"curve left of the bounds uses the first strip", hvCurve,
         GXSplines::splinesWithTransform(19, QSizeF(300, 100), 3), QRectF(0, 0, 30, 10), {-5, 5}, {-50, 50}},
        {"curve right of the bounds uses the last strip", hvCurve,
         GXSplines::splinesWithTransform(19, QSizeF(300, 100), 3), QRectF(0, 0, 30, 10), {35, 5}, {350, 50}},
        {"curve raised node on the upper edge", hvCurve, raisedCurve, QRectF(0, 0, 30, 10), {10, 10}, {100, 130}},
        {"curve raised node: left neighbour", hvCurve, raisedCurve, QRectF(0, 0, 30, 10), {5, 10}, {50, 115}},
        {"curve raised node: right neighbour", hvCurve, raisedCurve, QRectF(0, 0, 30, 10), {15, 10}, {150, 115}},
        {"curve raised node: lower edge stays", hvCurve, raisedCurve, QRectF(0, 0, 30, 10), {10, 0}, {100, 0}},
        {"curve without strips leaves the point", hvCurve, std::make_shared<GXSplines>(), b, {35, 20}, {35, 20}},
        {"curve of no grid leaves the point", hvCurve, nullptr, b, {35, 20}, {35, 20}},
        // One line: the preset is a linear map onto its size.
        {"one line preset", oneLine, GXSplines::splinesWithTransform(20, QSizeF(300, 90)), QRectF(0, 0, 30, 9),
         {12, 3}, {120, 30}},
        {"one line preset upper-right", oneLine, GXSplines::splinesWithTransform(20, QSizeF(300, 90)),
         QRectF(0, 0, 30, 9), {30, 9}, {300, 90}},
        {"one line bent: lower edge middle", oneLine, bentLine, QRectF(0, 0, 30, 9), {15, 0}, {150, 11.25}},
        {"one line bent: upper edge middle", oneLine, bentLine, QRectF(0, 0, 30, 9), {15, 9}, {150, 101.25}},
        {"one line bent: ends stay", oneLine, bentLine, QRectF(0, 0, 30, 9), {30, 0}, {300, 0}},
        // Degenerate grids and bounds give a point, never NaN.
        {"frame of one point", frame, gridOf({{5, 5}, {5, 5}, {5, 5}, {5, 5}}), b, {35, 20}, {5, 5}},
        {"frame within bounds without extent", frame, GXSplines::splinesWithTransform(18, QSizeF(200, 100)),
         QRectF(10, 10, 0, 0), {10, 10}, {0, 0}},
        {"curve within bounds without width", hvCurve, GXSplines::splinesWithTransform(19, QSizeF(300, 100), 3),
         QRectF(10, 0, 0, 10), {10, 5}, {0, 50}},
        {"curve within bounds without height", hvCurve, GXSplines::splinesWithTransform(19, QSizeF(300, 100), 3),
         QRectF(0, 3, 30, 0), {15, 3}, {150, 0}},
        {"one line within bounds without extent", oneLine, GXSplines::splinesWithTransform(20, QSizeF(300, 90)),
         QRectF(4, 4, 0, 0), {4, 4}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the rows without a grid, get() hands the warp a null pointer, which frame answers
        // with (0, 0) and hvCurve with the unchanged point.
        const QPointF result = c.warp(c.grid.get(), c.point, c.bounds);
        // ASSERT leaves the whole test, not just this round of the loop, so a NaN in one row keeps
        // the later rows from running.
        ASSERT_TRUE(isFinite(result));
        // The curve preset's handles are single precision.
        expectPointNear(result, c.expected, 1e-4);
    }
}

TEST(GXTransformConverterSplinesTest, BilinearPatch)
{
    // Each array holds the left and then the right end of an edge. At the centre the lower edge
    // gives (10, 1) and the upper (10, 11), hence (10, 6). In the half-unit bounds (0.25, 0.5) is
    // u = 1/2, v = 1; if the size were raised to one unit it would become u = 1/4, v = 1/2 and the
    // check would fail.
    const std::array<QPointF, 2> up = {QPointF(0, 10), QPointF(20, 12)};
    const std::array<QPointF, 2> down = {QPointF(0, 0), QPointF(20, 2)};
    expectPointNear(GXTransformConverter::newFramePoint({0, 0}, QRectF(0, 0, 2, 2), up, down), {0, 0});
    expectPointNear(GXTransformConverter::newFramePoint({2, 2}, QRectF(0, 0, 2, 2), up, down), {20, 12});
    expectPointNear(GXTransformConverter::newFramePoint({1, 1}, QRectF(0, 0, 2, 2), up, down), {10, 6});
    // Bounds under one unit are worked with as they are.
    expectPointNear(GXTransformConverter::newFramePoint({0.25, 0.5}, QRectF(0, 0, 0.5, 0.5), up, down), {10, 11});
    // Without extent the point is taken on the lower-left edge.
    expectPointNear(GXTransformConverter::newFramePoint({3, 3}, QRectF(3, 3, 0, 0), up, down), {0, 0});
}

// ---- Along a line ---------------------------------------------------------------

TEST(GXTransformConverterSplinesTest, FrameGridPerPathAlongTheBaseLine)
{
    // Two glyph boxes: A from the array's lower edge, B raised by 5.
    GXBezierPathArray array;
    array.addObject(BezierPath::bezierPathWithRect(QRectF(0, 0, 10, 20)));
    array.addObject(BezierPath::bezierPathWithRect(QRectF(20, 5, 10, 10)));
    // The rectangle around both boxes. Its width of 30 is what the base length is divided by to
    // get the scale, and its lower edge is where the offset of a box is measured from.
    const QRectF full(0, 0, 30, 20);

    struct Case
    {
        const char* name;
        std::shared_ptr<GXSplines> base;
        qsizetype letter;
        // Lower-left, lower-right, upper-left, upper-right: the order in which alongLine reads the
        // grid as a frame.
        std::array<QPointF, 4> corners;
    };
    // The scale is base length over array width. With a base of 60 it is 60 / 30 = 2, so B's left
    // edge goes from 20 to 40, its offset from 5 to 10 and its height from 10 to 20. On the upward
    // base, distance along the line becomes y and height above it becomes negative x, which puts
    // A's top at x = -20.
    const std::vector<Case> cases = {
        {"straight base as long as the array: A in place", GXSplines::splinesWithTransform(21, QSizeF(30, 1)), 0,
         {QPointF(0, 0), QPointF(10, 0), QPointF(0, 20), QPointF(10, 20)}},
        {"straight base as long as the array: B keeps its offset", GXSplines::splinesWithTransform(21, QSizeF(30, 1)),
         1, {QPointF(20, 5), QPointF(30, 5), QPointF(20, 15), QPointF(30, 15)}},
        {"twice as long: A doubled", gridOf({{0, 0}, {20, 0}, {40, 0}, {60, 0}}), 0,
         {QPointF(0, 0), QPointF(20, 0), QPointF(0, 40), QPointF(20, 40)}},
        {"twice as long: B doubled with its offset", gridOf({{0, 0}, {20, 0}, {40, 0}, {60, 0}}), 1,
         {QPointF(40, 10), QPointF(60, 10), QPointF(40, 30), QPointF(60, 30)}},
        {"upward base: glyphs stand to its left", gridOf({{0, 0}, {0, 10}, {0, 20}, {0, 30}}), 0,
         {QPointF(0, 0), QPointF(0, 10), QPointF(-20, 0), QPointF(-20, 10)}},
        {"shifted base", gridOf({{100, 50}, {110, 50}, {120, 50}, {130, 50}}), 1,
         {QPointF(120, 55), QPointF(130, 55), QPointF(120, 65), QPointF(130, 65)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<GXSplines> grid =
            GXTransformConverter::splinesForAlongLine(array, full, c.letter, c.base.get());
        ASSERT_TRUE(grid);
        // Must hold before the loop below reads the four points by index.
        ASSERT_EQ(grid->countPoints(), 4u);
        for (quint32 i = 0; i < 4; ++i)
            expectPointNear(grid->numPoint(i), c.corners[i], 1e-6);
    }
}

TEST(GXTransformConverterSplinesTest, GlyphOnACurvedBaseStandsOnItsChord)
{
    GXBezierPathArray array;
    array.addObject(BezierPath::bezierPathWithRect(QRectF(0, 0, 10, 8)));
    array.addObject(BezierPath::bezierPathWithRect(QRectF(10, 0, 10, 8)));
    const QRectF full(0, 0, 20, 8);
    // At its middle this arch passes through (20, 30), by (3·40 + 40) / 8 and (3·40 + 3·40) / 8.
    // Its length is 80 against an array width of 20, so the stretch is 4 and the second box should
    // come out 40 wide and 32 high.
    const std::vector<QPointF> p = {{0, 0}, {0, 40}, {40, 40}, {40, 0}}; // an arch
    const auto base = gridOf(p);

    BezierPath curve;
    curve.moveTo(p[0]);
    // curveTo takes the end point first and the two control points after it, unlike the
    // start-to-end order of p.
    curve.curveTo(p[3], p[1], p[2]);
    const double stretch = BezierPathGlyphexAdditional::length(curve) / 20.0;

    const auto grid = GXTransformConverter::splinesForAlongLine(array, full, 1, base.get());
    ASSERT_TRUE(grid);
    const QPointF c0 = grid->numPoint(0), c1 = grid->numPoint(1), c2 = grid->numPoint(2), c3 = grid->numPoint(3);
    // The second box covers x from 10 to 20 of 20, which is the part from 0.5 to 1.0 of the base.
    const QPointF q0 = BezierPathGlyphexAdditional::pointProportionalForPartSpline(0.5, p[0], p[1], p[2], p[3]);
    const QPointF q1 = BezierPathGlyphexAdditional::pointProportionalForPartSpline(1.0, p[0], p[1], p[2], p[3]);

    // The chord is rescaled about its midpoint to the stretched width.
    expectPointNear((c0 + c1) / 2, (q0 + q1) / 2, 1e-6);
    // The chord from (20, 30) to (40, 0) is only about 36.06 long, while the stretched width is
    // 40, so the corners lie slightly beyond the curve points. That is why the midpoints are
    // compared above and not the ends.
    EXPECT_NEAR(std::hypot(c1.x() - c0.x(), c1.y() - c0.y()), 10 * stretch, 1e-6);
    // The upper corners stand a quarter turn anticlockwise from it.
    const QPointF chord = c1 - c0;
    const QPointF side = c2 - c0;
    // A zero dot product makes the side perpendicular to the chord. The positive cross product on
    // the next line picks the anticlockwise one of the two perpendiculars; a glyph hanging below
    // its base would give a negative value.
    EXPECT_NEAR(chord.x() * side.x() + chord.y() * side.y(), 0, 1e-6);
    EXPECT_GT(chord.x() * side.y() - chord.y() * side.x(), 0);
    EXPECT_NEAR(std::hypot(side.x(), side.y()), 8 * stretch, 1e-6);
    expectPointNear(c3 - c1, side, 1e-9);
}

TEST(GXTransformConverterSplinesTest, DegenerateAlongLineGridsStayFinite)
{
    GXBezierPathArray array;
    array.addObject(polyline({{10, 0}, {10, 20}}));           // a path of no width
    array.addObject(BezierPath::bezierPathWithRect(QRectF(20, 5, 10, 10)));
    GXBezierPathArray flat;
    flat.addObject(polyline({{3, 0}, {3, 7}}));               // an array of no width

    struct Case
    {
        const char* name;
        // A pointer lets a row choose between the two arrays without copying; both are declared
        // before the table and outlive it.
        const GXBezierPathArray* array;
        QRectF full;
        std::shared_ptr<GXSplines> base;
        qsizetype letter;
    };
    const std::vector<Case> cases = {
        {"base of one point", &array, QRectF(0, 0, 30, 20), gridOf({{5, 5}, {5, 5}, {5, 5}, {5, 5}}), 1},
        {"path of no width", &array, QRectF(0, 0, 30, 20), GXSplines::splinesWithTransform(21, QSizeF(30, 1)), 0},
        {"array of no width", &flat, QRectF(3, 0, 0, 7), GXSplines::splinesWithTransform(21, QSizeF(30, 1)), 0},
        {"no base grid", &array, QRectF(0, 0, 30, 20), nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto grid = GXTransformConverter::splinesForAlongLine(*c.array, c.full, c.letter, c.base.get());
        ASSERT_TRUE(grid);
        for (quint32 i = 0; i < 4; ++i)
            EXPECT_TRUE(isFinite(grid->numPoint(i))) << i;
    }

    // A path of no width stands upright on the base line where it lies.
    const auto upright = GXTransformConverter::splinesForAlongLine(
        array, QRectF(0, 0, 30, 20), 0, GXSplines::splinesWithTransform(21, QSizeF(30, 1)).get());
    // Points 0 and 2 are the lower-left and upper-left corners, so together they show the upright
    // of the path at x = 10 with its height of 20 kept.
    expectPointNear(upright->numPoint(0), {10, 0});
    expectPointNear(upright->numPoint(2), {10, 20});

    // With two paths in the array, 2 is one past the end and -1 is before the start. The null
    // result comes from the index, not from the null base: the row without a base grid above still
    // gets a grid for path 1.
    EXPECT_FALSE(GXTransformConverter::splinesForAlongLine(array, QRectF(0, 0, 30, 20), 2, nullptr));
    EXPECT_FALSE(GXTransformConverter::splinesForAlongLine(array, QRectF(0, 0, 30, 20), -1, nullptr));
}

// ---- Through the driver --------------------------------------------------------

TEST(GXTransformConverterSplinesTest, SplineKindsWarpOutlines)
{
    struct Case
    {
        const char* name;
        qint32 kind;
        std::shared_ptr<GXSplines> grid;
        double factor1;
        std::vector<BezierPath> outlines;
        std::vector<std::vector<QPointF>> expected; // move and line points per path
    };
    // Its middle point is the centre of its own bounds, so it should land on the centre of each
    // preset: (150, 50) for a size of 300 × 100 and (150, 45) for 300 × 90.
    const BezierPath diagonal = polyline({{10, 10}, {35, 20}, {60, 30}});
    // The two outlines along the doubled base show that each path is warped through the grid made
    // for its own index: (20, 5) goes to (40, 10) and (30, 15) to (60, 30), the same factor of 2
    // as for the first path.
    const std::vector<Case> cases = {
        {"frame", 18, GXSplines::splinesWithTransform(18, QSizeF(200, 100)), 0,
         {BezierPath::bezierPathWithRect(QRectF(10, 10, 50, 20))},
         {{{0, 0}, {200, 0}, {200, 100}, {0, 100}, {0, 0}}}},
        {"curve", 19, GXSplines::splinesWithTransform(19, QSizeF(300, 100), 3), 0, {diagonal},
         {{{0, 0}, {150, 50}, {300, 100}}}},
        {"one line", 20, GXSplines::splinesWithTransform(20, QSizeF(300, 90)), 0, {diagonal},
         {{{0, 0}, {150, 45}, {300, 90}}}},
        {"along a straight base of the array's width", 21, GXSplines::splinesWithTransform(21, QSizeF(30, 1)), 0,
         {polyline({{0, 0}, {10, 20}}), polyline({{20, 5}, {30, 15}})},
         {{{0, 0}, {10, 20}}, {{20, 5}, {30, 15}}}},
        {"along a base twice as long", 21, gridOf({{0, 0}, {20, 0}, {40, 0}, {60, 0}}), 0,
         {polyline({{0, 0}, {10, 20}}), polyline({{20, 5}, {30, 15}})},
         {{{0, 0}, {20, 40}}, {{40, 10}, {60, 30}}}},
        {"jitter at factor -1 moves nothing", 22, nullptr, -1, {diagonal},
         {{{0, 0}, {25, 10}, {50, 20}}}}, // placed at the origin like every kind without grid points
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GXBezierPathArray array;
        for (const BezierPath& path : c.outlines)
            array.addObject(path);
        // The last argument is the jitter seed. Its value has no bearing on the jitter row,
        // because at factor -1 the steps are zero.
        const std::optional<GXBezierPathArray> result =
            GXTransformConverter::processArrayPath(&array, c.kind, c.grid.get(), c.factor1, 0.0, 42);
        ASSERT_TRUE(result);
        // This check and the one on the point count guard the indexing into c.expected, so a
        // dropped or added point stops the test instead of reading past the end.
        ASSERT_EQ(result->count(), qsizetype(c.expected.size()));
        for (qsizetype i = 0; i < result->count(); ++i) {
            const std::vector<QPointF> points = splinePointsOf(result->objectAtIndex(i));
            ASSERT_EQ(points.size(), c.expected[size_t(i)].size()) << "path " << i;
            for (size_t j = 0; j < points.size(); ++j)
                expectPointNear(points[j], c.expected[size_t(i)][j], 1e-4);
        }
    }
}

// ---- Random jitter --------------------------------------------------------------

TEST(GXTransformConverterSplinesTest, JitterSteps)
{
    // At factor -1 the step size is zero whatever is drawn, so the points can be compared exactly,
    // without a tolerance.
    GXTransformConverter::Random still(7);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(GXTransformConverter::freePoints(still, {3, 4}, -1, 0, QRectF(0, 0, 10, 10)), QPointF(3, 4));

    // At factor 1 every coordinate moves by -0.2, 0 or +0.2, and all three
    // steps occur.
    GXTransformConverter::Random random(7);
    std::set<long> steps;
    for (int i = 0; i < 200; ++i) {
        // The calls share one generator and draw on along its sequence. A new Random(7) in each
        // round would repeat the same first move 200 times.
        const QPointF moved = GXTransformConverter::freePoints(random, {3, 4}, 1, 0, QRectF(0, 0, 10, 10));
        for (double step : {moved.x() - 3, moved.y() - 4}) {
            // The difference 3.2 - 3 is not exactly 0.2 in doubles, so steps are collected as
            // whole tenths. The tolerance check then makes sure that the rounding did not hide a
            // step lying between two tenths.
            const long tenths = std::lround(step * 10);
            EXPECT_NEAR(step, tenths / 10.0, 1e-12);
            steps.insert(tenths);
        }
    }
    // Comparing whole sets fails both for a foreign step, such as 0.1 stored as 1, and for a step
    // that never occurred. With 400 coordinates drawn, a missing step would be no accident, and
    // the fixed seed makes the outcome repeatable.
    EXPECT_EQ(steps, (std::set<long>{-2, 0, 2}));
}

TEST(GXTransformConverterSplinesTest, JitterRepeatsPerSeed)
{
    // Fifty-one points give 102 coordinates with three possible steps each, so two seeds have
    // practically no chance of producing the same outline by luck.
    std::vector<QPointF> points;
    for (int i = 0; i <= 50; ++i)
        points.emplace_back(i, (i * 7) % 13);
    GXBezierPathArray array;
    array.addObject(polyline(points));

    const auto warp = [&](quint64 seed) {
        return GXTransformConverter::processArrayPath(&array, 22, nullptr, 1.0, 0.0, seed);
    };
    // The two seeds differ in a single bit, which must be enough to change the outline.
    const auto a = warp(0x1234), again = warp(0x1234), other = warp(0x1235);
    ASSERT_TRUE(a && again && other);
    EXPECT_TRUE(a->isEqualTo(*again));
    EXPECT_FALSE(a->isEqualTo(*other));

    // The same seed on several threads at once gives the same outline.
    std::vector<std::optional<GXBezierPathArray>> results(4);
    std::vector<std::thread> threads;
    // The results vector already has its full size, so nothing is reallocated and each thread
    // writes to its own element. The index is captured by value because the loop goes on changing
    // i while the threads run.
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = warp(0x1234); });
    // Joining comes before any result is read, and also before the locals which the threads hold
    // by reference go out of scope.
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& result : results) {
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->isEqualTo(*a));
    }
}
