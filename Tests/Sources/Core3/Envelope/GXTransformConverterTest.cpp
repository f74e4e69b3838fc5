/*
 * Checks the warps that are driven by two factors instead of a grid, and the helpers around them:
 * bounding paths, converted factors, anchors and the cubic patch. Single probe points go through
 * fProc and are compared with a table of results, then whole outlines go through processArrayPath,
 * which also moves the result so that its warped envelope starts at (0, 0). Heights grow upwards,
 * so the edge with the smaller y is the lower one, although QRectF calls it top. Many checks feed
 * in limits: bounds without extent, factors that are not finite, unknown kinds, null or empty
 * arrays.
 */
#include "Sources/Core3/Envelope/GXTransformConverter.h"

#include "Platform/Graphics/BezierPath.h"
#include "Sources/Foundation/GXBezierPathArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// The irrational table values are written with nine decimals, so they may be off by up to 5e-10.
// For example 88.388347648 stands for 88.3883476483…; a much tighter tolerance would fail on the
// table's own rounding.
constexpr double kConverterTolerance = 1e-9;

// Corners, edge middles and one inner point of the bounds (10, 20, 100, 50).
const QRectF kBounds(10.0, 20.0, 100.0, 50.0);
// The order runs along the lower edge from left to right and back along the upper edge from right
// to left, then to the inner point. That point, (35, 45), is u = 1/4, v = 1/2; being off centre,
// it tells a curved edge from a roof with the same peak.
const std::array<QPointF, 7> kProbes{QPointF(10, 20), QPointF(60, 20), QPointF(110, 20), QPointF(110, 70),
                                     QPointF(60, 70),  QPointF(10, 70), QPointF(35, 45)};

// A kind 0 row reads like this with f1 = 0.5: the height shrinks from 50 to 25 and the outline
// rises by 25 from left to right. The inner probe gets 20 + 25·1/2 + 25·1/4 = 38.75. With f1 =
// -0.5 the slope turns round and the same probe gets 20 + 12.5 + 25·3/4 = 51.25.
struct KindCase
{
    qint32 kind;
    double f1;
    double f2;
    // One result for each entry of kProbes, matched by index. In the kind 14 row with zero factors
    // the lower edge becomes a half circle of radius 100 and height adds to the radius: the inner
    // probe lies at radius 125 and 135 degrees, which gives (-88.388…, 88.388…).
    std::vector<QPointF> expected;
};

// Worked out by hand from each kind's formula for the probes above.
const std::vector<KindCase> kKindCases{
        {0, 0.5, 0, {{10.0, 20.0}, {60.0, 32.5}, {110.0, 45.0}, {110.0, 70.0}, {60.0, 57.5}, {10.0, 45.0}, {35.0, 38.75}}},
        {0, -0.5, 0, {{10.0, 45.0}, {60.0, 32.5}, {110.0, 20.0}, {110.0, 45.0}, {60.0, 57.5}, {10.0, 70.0}, {35.0, 51.25}}},
        {1, 0.5, 0, {{-15.0, 20.0}, {22.5, 20.0}, {60.0, 20.0}, {35.0, 70.0}, {-2.5, 70.0}, {-40.0, 70.0}, {-8.75, 45.0}}},
        {1, -0.5, 0, {{10.0, 20.0}, {47.5, 20.0}, {85.0, 20.0}, {110.0, 70.0}, {72.5, 70.0}, {35.0, 70.0}, {41.25, 45.0}}},
        {2, 0.5, 0, {{-50.0, 20.0}, {0.0, 20.0}, {50.0, 20.0}, {25.0, 70.0}, {0.0, 70.0}, {-25.0, 70.0}, {-18.75, 45.0}}},
        {2, -0.5, 0, {{-25.0, 20.0}, {0.0, 20.0}, {25.0, 20.0}, {50.0, 70.0}, {0.0, 70.0}, {-50.0, 70.0}, {-18.75, 45.0}}},
        {3, 0, 0, {{10.0, 10.625}, {60.0, 31.71875}, {110.0, 10.625}, {110.0, 79.375}, {60.0, 58.28125}, {10.0, 79.375}, {35.0, 45.0}}},
        {4, 0.5, 0, {{10.0, 20.0}, {60.0, -22.1875}, {110.0, 20.0}, {110.0, 70.0}, {60.0, 112.1875}, {10.0, 70.0}, {35.0, 45.0}}},
        {5, 0.5, 0, {{10.0, 20.0}, {60.0, 1.25}, {110.0, 20.0}, {110.0, 70.0}, {60.0, 70.0}, {10.0, 70.0}, {35.0, 37.96875}}},
        {6, 0.5, 0, {{10.0, 20.0}, {60.0, 20.0}, {110.0, 20.0}, {110.0, 70.0}, {60.0, 88.75}, {10.0, 70.0}, {35.0, 52.03125}}},
        {7, 0.25, 0, {{10.0, 20.0}, {60.0, 38.75}, {110.0, 20.0}, {110.0, 70.0}, {60.0, 88.75}, {10.0, 70.0}, {35.0, 59.0625}}},
        {8, 0.5, 0, {{10.0, 20.0}, {60.0, 32.5}, {110.0, 45.0}, {110.0, 70.0}, {60.0, 70.0}, {10.0, 70.0}, {35.0, 48.125}}},
        {8, -0.5, 0, {{10.0, 45.0}, {60.0, 32.5}, {110.0, 20.0}, {110.0, 70.0}, {60.0, 70.0}, {10.0, 70.0}, {35.0, 54.375}}},
        {9, 0.5, 0, {{10.0, 20.0}, {60.0, 20.0}, {110.0, 20.0}, {110.0, 45.0}, {60.0, 57.5}, {10.0, 70.0}, {35.0, 41.875}}},
        {9, -0.5, 0, {{10.0, 20.0}, {60.0, 20.0}, {110.0, 20.0}, {110.0, 70.0}, {60.0, 57.5}, {10.0, 45.0}, {35.0, 35.625}}},
        {10, 0.5, 0, {{10.0, 20.0}, {60.0, 20.0}, {110.0, 20.0}, {110.0, 45.0}, {60.0, 57.5}, {10.0, 45.0}, {35.0, 35.625}}},
        {10, -0.5, 0, {{10.0, 20.0}, {60.0, 20.0}, {110.0, 20.0}, {110.0, 70.0}, {60.0, 45.0}, {10.0, 70.0}, {35.0, 38.75}}},
        {11, 0.5, 0, {{10.0, 45.0}, {60.0, 20.0}, {110.0, 45.0}, {110.0, 70.0}, {60.0, 70.0}, {10.0, 70.0}, {35.0, 51.25}}},
        {11, -0.5, 0, {{10.0, 20.0}, {60.0, 45.0}, {110.0, 20.0}, {110.0, 70.0}, {60.0, 70.0}, {10.0, 70.0}, {35.0, 51.25}}},
        {12, 0.2, 0, {{10.0, 20.0}, {60.0, 10.0}, {110.0, 20.0}, {110.0, 70.0}, {60.0, 60.0}, {10.0, 70.0}, {35.0, 40.0}}},
        {13, 0.5, 0, {{10.0, 20.0}, {60.0, 26.25}, {110.0, 32.5}, {110.0, 57.5}, {60.0, 63.75}, {10.0, 70.0}, {35.0, 45.0}}},
        {13, -0.5, 0, {{10.0, 32.5}, {60.0, 26.25}, {110.0, 20.0}, {110.0, 70.0}, {60.0, 63.75}, {10.0, 57.5}, {35.0, 45.0}}},
        {14, 0, 0, {{-100.0, 0.0}, {0.0, 100.0}, {100.0, 0.0}, {150.0, 0.0}, {0.0, 150.0}, {-150.0, 0.0}, {-88.388347648, 88.388347648}}},
        {14, 0.5, -0.5, {{-35.355339059, -35.355339059}, {0.0, 50.0}, {35.355339059, -35.355339059}, {70.710678119, -70.710678119}, {0.0, 100.0}, {-70.710678119, -70.710678119}, {-69.290964938, 28.701257427}}},
        {15, 0, 0, {{-100.0, 0.0}, {0.0, 100.0}, {100.0, 0.0}, {150.0, 0.0}, {0.0, 150.0}, {-150.0, 0.0}, {-88.388347648, 88.388347648}}},
        {16, 0.5, 0, {{10.0, 20.0}, {60.0, 27.480901801}, {110.0, 8.013446567}, {110.0, 58.013446567}, {60.0, 77.480901801}, {10.0, 70.0}, {35.0, 56.862307742}}},
        {17, 0.5, 0, {{10.0, 32.5}, {60.0, 20.0}, {110.0, 32.5}, {110.0, 57.5}, {60.0, 70.0}, {10.0, 57.5}, {35.0, 45.0}}},
        {23, 0, 0, {{-150.0, 0.0}, {0.0, -150.0}, {150.0, 0.0}, {100.0, 0.0}, {0.0, -100.0}, {-100.0, 0.0}, {-88.388347648, -88.388347648}}},
        {24, 0.5, 0, {{-200.0, 0.0}, {0.0, -200.0}, {200.0, 0.0}, {150.0, 0.0}, {0.0, -150.0}, {-150.0, 0.0}, {-123.743686708, -123.743686708}}},
};

void expectConverterNear(const QPointF& actual, const QPointF& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x(), expected.x(), kConverterTolerance) << what;
    EXPECT_NEAR(actual.y(), expected.y(), kConverterTolerance) << what;
}

// The points a path visits, in element order (curves: control points, then
// the end point); close elements add nothing.
std::vector<QPointF> converterPointsOf(const BezierPath& path)
{
    std::vector<QPointF> points;
    for (const BezierPath::Element& e : path.elements()) {
        switch (e.type) {
        // Moves and lines carry their one point in slot 0, so the other slots must not be read for
        // them; a curve below fills the whole array.
        case BezierPathElement::MoveTo:
        case BezierPathElement::LineTo: points.push_back(e.points[0]); break;
        case BezierPathElement::CurveTo: points.insert(points.end(), e.points.begin(), e.points.end()); break;
        case BezierPathElement::ClosePath: break;
        }
    }
    return points;
}

GXBezierPathArray converterRectangleArray(const QRectF& rect)
{
    return GXBezierPathArray::bezierPathArrayWithPath(BezierPath::bezierPathWithRect(rect));
}

} // namespace

TEST(GXTransformConverterTest, FactorKindsMoveProbesByTheirFormulas)
{
    for (const KindCase& c : kKindCases) {
        // Guards the indexing below: a row with too few results stops the test here instead of
        // reading past its end.
        ASSERT_EQ(c.expected.size(), kProbes.size());
        for (size_t i = 0; i < kProbes.size(); ++i) {
            // The grid is null because the kinds in the table work from the factors and bounds
            // alone.
            const QPointF warped = GXTransformConverter::fProc(c.kind, nullptr, kProbes[i], c.f1, c.f2, kBounds);
            expectConverterNear(warped, c.expected[i],
                       "kind " + std::to_string(c.kind) + " f1 " + std::to_string(c.f1) + " probe " + std::to_string(i));
        }
    }
}

TEST(GXTransformConverterTest, DegenerateBoundsAndUnknownKinds)
{
    // Bounds without width or height collapse every point onto the origin.
    for (qint32 kind = 0; kind <= 24; ++kind) {
        // The range includes kinds 18 to 22, although no grid is passed. Since hvCurve leaves a
        // point alone when it has no grid, the (0, 0) expected for kind 19 must come from fProc's
        // own handling of empty bounds, before the kind's function matters.
        EXPECT_EQ(GXTransformConverter::fProc(kind, nullptr, {5, 7}, 0.5, 0.5, QRectF(5, 7, 0, 10)), QPointF(0, 0));
        EXPECT_EQ(GXTransformConverter::fProc(kind, nullptr, {5, 7}, 0.5, 0.5, QRectF(5, 7, 10, 0)), QPointF(0, 0));
    }
    // Kinds outside 0…24 move nothing.
    for (qint32 kind : {-1, 25, 100, 300, 301})
        EXPECT_EQ(GXTransformConverter::fProc(kind, nullptr, {35, 45}, 0.5, 0.5, kBounds), QPointF(35, 45));
    // Factors that overflow leave the point where it was instead of NaN.
    const QPointF huge = GXTransformConverter::fProc(0, nullptr, {60, 45}, 1e308, 0, kBounds);
    // With a factor of 1e308 and a height of 50 the product passes the largest double, about
    // 1.8e308. Infinities of opposite sign could then meet and turn into NaN, so both coordinates
    // are checked.
    EXPECT_TRUE(std::isfinite(huge.x()) && std::isfinite(huge.y()));
}

TEST(GXTransformConverterTest, NeutralFactorsLeaveOutlineInPlaceApartFromOrigin)
{
    const GXBezierPathArray source = converterRectangleArray(QRectF(10, 20, 100, 50));
    struct Neutral { qint32 kind; double f1; double f2; };
    // Neutral does not mean zero for each kind. Kind 3 already bends at factor 0, as its table row
    // shows, and rests at -1, as does kind 4. Kind 16 is stilled by its second factor at -1
    // whatever the first one is. Kinds 301 and 99 are unknown and ignore both factors.
    for (const Neutral& n : {Neutral{3, -1, 0}, Neutral{4, -1, 0}, Neutral{16, 0.7, -1}, Neutral{7, 0, 0},
                             Neutral{301, 0.4, 0.4}, Neutral{99, 0.4, 0.4}}) {
        const std::optional<GXBezierPathArray> warped =
            GXTransformConverter::processArrayPath(&source, n.kind, nullptr, n.f1, n.f2);
        ASSERT_TRUE(warped) << n.kind;
        const std::vector<QPointF> got = converterPointsOf(warped->objectAtIndex(0));
        const std::vector<QPointF> want = converterPointsOf(source.objectAtIndex(0));
        ASSERT_EQ(got.size(), want.size()) << n.kind;
        // The bounds' corner (10, 20) is subtracted because the driver places the result at the
        // origin even when the warp itself moved nothing.
        for (size_t i = 0; i < got.size(); ++i)
            expectConverterNear(got[i], want[i] - QPointF(10, 20), "kind " + std::to_string(n.kind));
    }
}

TEST(GXTransformConverterTest, DriverWarpsEveryPointKeepsCloseAndLeavesInputAlone)
{
    BezierPath curve;
    curve.moveTo({10, 20});
    // The first argument is the end point, the other two are the control points. In the list from
    // converterPointsOf the end point comes last.
    curve.curveTo({110, 20}, {40, 60}, {80, 60});
    curve.lineTo({110, 70});
    curve.lineTo({10, 70});
    curve.closePath();
    GXBezierPathArray source = GXBezierPathArray::bezierPathArrayWithPath(curve);
    // The second path lies inside the first one's rectangle, so the array's bounds stay (10, 20,
    // 100, 50) and the expected values for the first path are not affected.
    source.addObject(BezierPath::bezierPathWithRect(QRectF(30, 30, 10, 10)));
    // A copy is needed as a yardstick: comparing the source with itself afterwards would not show
    // whether the driver had changed it.
    const GXBezierPathArray before = source.copy();

    std::optional<GXBezierPathArray> warped = GXTransformConverter::processArrayPath(&source, 6, nullptr, 0.5, 0);
    ASSERT_TRUE(warped);
    EXPECT_TRUE(source.isEqualTo(before));
    EXPECT_FALSE(source.hasBoundPath());
    ASSERT_EQ(warped->count(), 2);
    // The bounding path belongs to the result alone; the source still has none after the call. It
    // must exist before its bounds are read further down.
    ASSERT_TRUE(warped->hasBoundPath());

    // Same elements; each point (curve control points included) through the
    // arch within the array's bounds, then everything moved so that the
    // warped envelope starts at (0, 0). The arch keeps the lower corners, so
    // that move is exactly minus the bounds' origin.
    const QRectF bounds = source.bounds();
    // The factors are applied relative to the bounds of the whole array, so a different rectangle
    // here would make each comparison below meaningless.
    ASSERT_EQ(bounds, QRectF(10, 20, 100, 50));
    const BezierPath& out = warped->objectAtIndex(0);
    ASSERT_EQ(out.elementCount(), curve.elementCount());
    for (qsizetype i = 0; i < curve.elementCount(); ++i)
        EXPECT_EQ(out.element(i).type, curve.element(i).type);
    // The expected values send each source point through arka directly and subtract
    // bounds.topLeft(), which is the lower-left corner (10, 20). Control points are included:
    // warping just the end points would leave the curve's shape behind.
    const std::vector<QPointF> src = converterPointsOf(curve);
    const std::vector<QPointF> got = converterPointsOf(out);
    for (size_t i = 0; i < src.size(); ++i)
        expectConverterNear(got[i], GXTransformConverter::arka(src[i], 0.5, 0, bounds) - bounds.topLeft(),
                   "point " + std::to_string(i));
    EXPECT_NEAR(warped->boundPath().bounds().x(), 0.0, kConverterTolerance);
    EXPECT_NEAR(warped->boundPath().bounds().y(), 0.0, kConverterTolerance);

    // A null array and an array without paths both give an empty optional, not an empty array, so
    // callers have to test the result before using it.
    EXPECT_FALSE(GXTransformConverter::processArrayPath(nullptr, 6, nullptr, 0.5, 0));
    const GXBezierPathArray empty;
    EXPECT_FALSE(GXTransformConverter::processArrayPath(&empty, 6, nullptr, 0.5, 0));
}

TEST(GXTransformConverterTest, ZeroSizeOutlineCollapsesToOriginWithoutNaN)
{
    // A vertical line has height but no width, so a position across the bounds would divide by
    // zero. The driver has to give exact zeros here, with nothing left over from the line's own
    // place at x = 5.
    BezierPath line;
    line.moveTo({5, 5});
    line.lineTo({5, 40});
    const GXBezierPathArray source = GXBezierPathArray::bezierPathArrayWithPath(line);
    for (qint32 kind : {0, 3, 14, 15, 17, 24}) {
        const std::optional<GXBezierPathArray> warped =
            GXTransformConverter::processArrayPath(&source, kind, nullptr, 0.5, 0.5);
        ASSERT_TRUE(warped);
        for (const QPointF& p : converterPointsOf(warped->objectAtIndex(0)))
            EXPECT_EQ(p, QPointF(0, 0)) << kind;
    }
    // Non-finite factors bend as factor 0 would.
    const GXBezierPathArray rect = converterRectangleArray(QRectF(0, 0, 100, 50));
    // Both factors are bad in different ways, one NaN and one infinite, and the outcome has to
    // equal the run with two zeros. NaN left in any coordinate would make the comparison false,
    // because NaN equals nothing.
    const std::optional<GXBezierPathArray> nan = GXTransformConverter::processArrayPath(&rect, 6, nullptr, NAN, INFINITY);
    const std::optional<GXBezierPathArray> zero = GXTransformConverter::processArrayPath(&rect, 6, nullptr, 0, 0);
    ASSERT_TRUE(nan && zero);
    EXPECT_TRUE(nan->isEqualTo(*zero));
}

TEST(GXTransformConverterTest, CircleKindsSpanAndRadius)
{
    // f1 = 1: a full circle; the ends meet at the same angle.
    const QPointF left = GXTransformConverter::circle({10, 20}, 1.0, 0.0, kBounds);
    // The arc spans π·(1 + f1), so at f1 = 1 it is 2π: the left end lies half a turn past the top
    // and the right end half a turn before it, which is the same place.
    const QPointF right = GXTransformConverter::circle({110, 20}, 1.0, 0.0, kBounds);
    expectConverterNear(left, right, "full circle");
    // f1 at or below −0.99: the arc spans 0.01·π.
    for (double f1 : {-0.99, -5.0}) {
        const QPointF a = GXTransformConverter::circle({10, 20}, f1, 0.0, kBounds);
        const QPointF b = GXTransformConverter::circle({110, 20}, f1, 0.0, kBounds);
        // The left end has the larger angle, so the difference is positive. Such a narrow arc sits
        // around the top of the circle, far from where atan2 jumps between -π and π, so plain
        // subtraction is enough. For -5 the formula would give a negative span, hence the lower
        // limit.
        const double span = std::atan2(a.y(), a.x()) - std::atan2(b.y(), b.x());
        EXPECT_NEAR(span, 0.01 * std::numbers::pi, 1e-12) << f1;
    }
    // The half circle's inner radius does not depend on the outline's size.
    for (double width : {10.0, 1000.0}) {
        // The probe is the middle of the lower edge, which lies on the inner circle. Its radius is
        // 100·(1 + f1), so 0.3 gives 130 for a width of 10 as well as for 1000.
        const QRectF bounds(0, 0, width, width / 2);
        const QPointF p = GXTransformConverter::semiCircle({width / 2, 0}, 0.3, 0.0, bounds);
        EXPECT_NEAR(std::hypot(p.x(), p.y()), 130.0, kConverterTolerance) << width;
    }
}

TEST(GXTransformConverterTest, OctagonKeepsMiddleThirdIncludingBorders)
{
    // The borders of the middle third are x = 37 and x = 67. They are computed here as fractions
    // of the width, and both have to count as inside, on the lower edge and on the upper one.
    const QRectF bounds(7, 3, 90, 30);
    for (double x : {7 + 90 * (1.0 / 3.0), 52.0, 7 + 90 * (2.0 / 3.0)})
        for (double y : {3.0, 33.0})
            EXPECT_EQ(GXTransformConverter::stopSignum({x, y}, 0.8, 0, bounds), QPointF(x, y)) << x;
    // The upper-left corner lies in the outer third and has to move; without this check a function
    // that moved nothing would pass.
    EXPECT_NE(GXTransformConverter::stopSignum({7, 33}, 0.8, 0, bounds), QPointF(7, 33));
}

TEST(GXTransformConverterTest, BoundingPaths)
{
    const QRectF rect(10, 20, 100, 50);
    // Curving kinds: 50 pieces on each long edge, left open.
    for (qint32 kind : {3, 4, 5, 6, 7, 14, 15, 16, 23, 24}) {
        const BezierPath path = GXTransformConverter::createBoundPath(rect, kind);
        // One move, then 51 points along the upper edge and 51 back along the lower one: 50 pieces
        // have 51 ends, and 1 + 51 + 51 = 103. The four corners alone would miss a bulge: in the
        // table kind 6 lifts (60, 70) to 88.75 while both upper corners stay at 70.
        ASSERT_EQ(path.elementCount(), 103) << kind;
        EXPECT_EQ(path.element(0).type, BezierPathElement::MoveTo);
        for (qsizetype i = 1; i < 103; ++i)
            EXPECT_EQ(path.element(i).type, BezierPathElement::LineTo) << kind;
        // Pieces are 100 / 50 = 2 wide. Element 1 is the upper-left corner at x = 10, so element 2
        // lies at x = 12.
        EXPECT_EQ(path.element(2).points[0], QPointF(12, 70));
        EXPECT_EQ(path.element(102).points[0], QPointF(10, 20));
    }
    // Roof kinds: corners in the middle of the upper and lower edges.
    for (qint32 kind : {10, 11, 12}) {
        const std::vector<QPointF> points = converterPointsOf(GXTransformConverter::createBoundPath(rect, kind));
        const std::vector<QPointF> want{{10, 20}, {10, 70}, {60, 70}, {110, 70}, {110, 20}, {60, 20}, {10, 20}};
        // At least as many points, not exactly as many, so that closing the path may add a point
        // after the seven compared here.
        ASSERT_GE(points.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(points[i], want[i]) << kind;
    }
    const std::vector<QPointF> octagon = converterPointsOf(GXTransformConverter::createBoundPath(QRectF(0, 0, 90, 30), 17));
    // The octagon's corners lie at the thirds of the width, 30 and 60 of 90, which match the
    // borders where stopSignum changes from moving to keeping points. Indices 2 and 6 are one
    // corner on the upper edge and one on the lower.
    EXPECT_EQ(octagon[2], QPointF(30, 30));
    EXPECT_EQ(octagon[6], QPointF(60, 0));
    EXPECT_EQ(GXTransformConverter::createBoundPath(rect, 0).bounds(), rect);
    EXPECT_EQ(GXTransformConverter::createBoundPath(rect, 301).bounds(), rect);
}

TEST(GXTransformConverterTest, FactorQuestions)
{
    struct Shrink { qint32 kind; double f; double expected; };
    // Most answers are a share of the warped height. Kind 6 at factor 1 raises the arch by 0.75 of
    // the height, so the total is 1.75 and the share 0.75 / 1.75. Kind 10 at 0.5 leaves 37.5 of 50
    // in the middle and 25 at the ends: 12.5 / 37.5, the same as 25 / 75.
    for (const Shrink& s : {Shrink{0, 0.4, 0.4}, Shrink{0, -0.4, 0.4}, Shrink{6, 1.0, 0.75 / 1.75}, Shrink{6, -1.0, 0.0},
                            Shrink{2, 0.3, 0.3}, Shrink{1, 0.3, 0.15}, Shrink{16, -0.6, -0.3}, Shrink{5, 1.0, -75.0 / 175.0},
                            Shrink{5, -1.0, 0.0}, Shrink{11, 0.5, 0.5}, Shrink{11, -0.5, 0.0}, Shrink{7, -0.5, -0.75 / 1.75},
                            Shrink{10, 0.5, 25.0 / 75.0}, Shrink{12, 0.2, -0.1 / 1.1}, Shrink{12, -0.2, 10.0 / 110.0},
                            Shrink{4, -1.0, 0.0}}) {
        // convertFactor takes the factor first and the kind second, the reverse of
        // alignmentForTransformType below. Since numbers convert silently, swapping them would
        // still compile.
        EXPECT_NEAR(GXTransformConverter::convertFactor(s.f, s.kind), s.expected, 1e-12)
            << "kind " << s.kind << " f " << s.f;
    }
    // Denominators that reach zero answer 0, never an infinity.
    EXPECT_EQ(GXTransformConverter::convertFactor(2.0, 10), 0.0);
    // A NaN factor is answered with 0 too and does not travel on into the caller's arithmetic.
    EXPECT_EQ(GXTransformConverter::convertFactor(NAN, 0), 0.0);

    struct Anchor { qint32 kind; double f; int expected; };
    // The rows pin down which side a limit belongs to. For kind 0 a factor of exactly 0 goes with
    // the negative side and gives 4, while 0.1 gives 8. For kind 4 exactly -1 still gives 32, and
    // -1.01 falls to 0.
    for (const Anchor& a : {Anchor{0, 0.1, 8}, Anchor{0, 0.0, 4}, Anchor{6, 1, 8}, Anchor{7, -1, 4}, Anchor{10, 0.2, 8},
                            Anchor{5, 0.1, 4}, Anchor{11, -0.1, 8}, Anchor{12, 0.3, 4}, Anchor{4, -1.0, 32},
                            Anchor{4, -1.01, 0}, Anchor{16, 0.0, 32}, Anchor{1, 0.5, 16}, Anchor{2, 0.5, 0},
                            Anchor{14, 0.5, 0}, Anchor{301, 0.5, 0}}) {
        EXPECT_EQ(GXTransformConverter::alignmentForTransformType(a.kind, a.f), a.expected)
            << "kind " << a.kind << " f " << a.f;
    }
}

TEST(GXTransformConverterTest, CubicPatchFollowsEdgesAndKeepsVerticalsStraight)
{
    const QRectF bounds(0, 0, 30, 10);
    // Each edge is a cubic with its points at x = 0, 10, 20 and 30. Even spacing makes x grow
    // linearly with u, so a vertical line stays vertical while its height changes.
    const std::array<QPointF, 4> up{QPointF(0, 10), QPointF(10, 20), QPointF(20, 20), QPointF(30, 10)};
    const std::array<QPointF, 4> down{QPointF(0, 0), QPointF(10, -5), QPointF(20, -5), QPointF(30, 0)};
    // u = 1/2: the cubic of each edge at its middle.
    expectConverterNear(GXTransformConverter::newPoint({15, 10}, bounds, up, down), QPointF(15, 17.5), "upper");
    // Middle of the lower edge: (0 - 3·5 - 3·5 + 0) / 8 = -3.75. The upper edge gives (10 + 3·20 +
    // 3·20 + 10) / 8 = 17.5, and halfway between the two lies 6.875.
    expectConverterNear(GXTransformConverter::newPoint({15, 0}, bounds, up, down), QPointF(15, -3.75), "lower");
    expectConverterNear(GXTransformConverter::newPoint({15, 5}, bounds, up, down), QPointF(15, 6.875), "middle");
    // A patch narrower than one unit is worked with as it is.
    const QPointF tiny = GXTransformConverter::newPoint({0.25, 0.25}, QRectF(0, 0, 0.5, 0.5), up, down);
    EXPECT_TRUE(std::isfinite(tiny.x()) && std::isfinite(tiny.y()));
}
