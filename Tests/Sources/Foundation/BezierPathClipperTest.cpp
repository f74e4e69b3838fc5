/*
 * Checks the conversion between paths and clipper's integer polygons, and the operations built on
 * it: the overlap test, the resolving of a path into non-intersecting polygons, and the making of
 * a multi shape. Test paths are squares whose direction is chosen by the caller, often two of them
 * appended into one path under a given winding rule. Results are judged by signed area and by how
 * many polygons run each way, because direction is what separates an outer contour from a hole.
 * Expected values rest on a scale of 1e7 clipper units per model unit.
 */
#include "Sources/Foundation/BezierPathClipper.h"
#include "Sources/Foundation/BezierPathGlyphexAdditional.h"

#include "Sources/Ogre/Procedural/ProceduralMultiShape.h"

#include <gtest/gtest.h>

using namespace BezierPathClipper;

namespace {

constexpr double unitArea = 1e14; // one square model unit in clipper units

// A closed square, counter-clockwise (y up) unless `clockwise`.
BezierPath square(double x, double y, double size, bool clockwise = false)
{
    BezierPath path;
    path.moveTo({x, y});
    if (clockwise) {
        path.lineTo({x, y + size});
        path.lineTo({x + size, y + size});
        path.lineTo({x + size, y});
    } else {
        path.lineTo({x + size, y});
        path.lineTo({x + size, y + size});
        path.lineTo({x, y + size});
    }
    path.closePath();
    return path;
}

// Only appends the contours of b after those of a; overlaps are left in place for the code under
// test to resolve. The rule given here replaces whatever a carried.
BezierPath combined(const BezierPath& a, const BezierPath& b, WindingRule rule)
{
    BezierPath path = a;
    path.appendPath(b);
    path.setWindingRule(rule);
    return path;
}

// Areas are signed, so a hole running clockwise subtracts: a 10 × 10 outline with a 4 × 4 hole
// sums to 100 - 16 = 84.
double totalArea(const ClipperLib::Paths& polygons)
{
    double area = 0;
    for (const ClipperLib::Path& polygon : polygons)
        area += ClipperLib::Area(polygon);
    return area / unitArea;
}

// Clipper's Orientation is true for a polygon of positive area, so `positive` counts outer
// contours and its opposite counts holes.
int countOriented(const ClipperLib::Paths& polygons, bool positive)
{
    int count = 0;
    for (const ClipperLib::Path& polygon : polygons)
        count += ClipperLib::Orientation(polygon) == positive;
    return count;
}

} // namespace

TEST(BezierPathClipperTest, PathToPolygons)
{
    BezierPath triangle;
    triangle.moveTo({0, 0});
    triangle.lineTo({1, 0});
    triangle.lineTo({0, 1});
    triangle.closePath();
    auto polygons = clipperPolygons(triangle);
    ASSERT_TRUE(polygons);
    ASSERT_EQ(polygons->size(), 1u);
    // A close repeats the first point.
    const ClipperLib::Path expected{{0, 0}, {10000000, 0}, {0, 10000000}, {0, 0}};
    EXPECT_EQ((*polygons)[0], expected);

    BezierPath shortAndOpen;
    shortAndOpen.moveTo({0, 0});
    shortAndOpen.lineTo({5, 5}); // two elements: no polygon
    // Scaled by 1e7 these become 1234567.8 and -1234567.8. The negative one tells truncation from
    // rounding down, which would give -1234568.
    shortAndOpen.moveTo({0.12345678, -0.12345678});
    shortAndOpen.lineTo({100.07, 0});
    shortAndOpen.lineTo({0, 1});
    polygons = clipperPolygons(shortAndOpen);
    ASSERT_TRUE(polygons);
    ASSERT_EQ(polygons->size(), 1u);
    // Truncated toward zero; an open sub-path gets no closing point.
    const ClipperLib::Path open{{1234567, -1234567}, {1000700000, 0}, {0, 10000000}};
    EXPECT_EQ((*polygons)[0], open);

    // Curves are flattened at the path's own flatness.
    BezierPath circle = BezierPath::bezierPathWithOvalInRect({0, 0, 10, 10});
    // Must be set before the conversion, which reads the flatness from the path. The polygon only
    // approximates the circle of radius 5, hence the wide tolerance of 0.2 around 78.54.
    circle.setFlatness(0.01);
    polygons = clipperPolygons(circle);
    ASSERT_TRUE(polygons);
    ASSERT_EQ(polygons->size(), 1u);
    EXPECT_GT((*polygons)[0].size(), 16u);
    EXPECT_NEAR(totalArea(*polygons), M_PI * 25, 0.2);

    // An empty path is a valid input: the answer is an empty list, not the null pointer used for
    // coordinates out of range.
    EXPECT_TRUE(clipperPolygons(BezierPath())->empty());
}

TEST(BezierPathClipperTest, CoordinatesBeyondTheClipperRangeGiveNoPolygons)
{
    // 1e12 units scale to 1e19, more than a signed 64-bit integer can hold (about 9.2e18), while
    // 1e6 units scale to 1e13 and fit. Callers have to test the pointer before using it.
    EXPECT_FALSE(clipperPolygons(square(0, 0, 1e12)));
    EXPECT_FALSE(clipperPolygons(square(-1e12, 0, 1)));
    EXPECT_TRUE(clipperPolygons(square(0, 0, 1e6)));
    // The small square lies inside the huge one, yet the answer is false because one side has no
    // polygons. The multi shape below is likewise empty but not null.
    EXPECT_FALSE(intersectsPath(square(0, 0, 1e12), square(1, 1, 2)));
    EXPECT_TRUE(BezierPathGlyphexAdditional::multiShape(square(0, 0, 1e12))->isEmpty());
}

TEST(BezierPathClipperTest, PolygonsToPath)
{
    // A triangle, an empty polygon and a single point. Dividing by 1e7 turns 20000000 into 2,
    // 5000000 into 0.5 and 1 into 1e-7, so one clipper unit survives the way back.
    const ClipperLib::Paths polygons{{{0, 0}, {20000000, 0}, {0, 5000000}}, {}, {{-10000000, 1}}};
    const BezierPath path = bezierPathWithClipperPolygons(polygons);
    EXPECT_EQ(path.windingRule(), WindingRule::EvenOdd);
    // A close is followed by a move back to the start, which the next
    // polygon's move takes over; the empty polygon is skipped, and a
    // one-point polygon leaves a lone move.
    ASSERT_EQ(path.elementCount(), 5);
    EXPECT_EQ(path.element(0).type, BezierPathElement::MoveTo);
    EXPECT_EQ(path.element(1).points[0], QPointF(2, 0));
    EXPECT_EQ(path.element(2).points[0], QPointF(0, 0.5));
    EXPECT_EQ(path.element(3).type, BezierPathElement::ClosePath);
    EXPECT_EQ(path.element(4).points[0], QPointF(-1, 1e-7));

    // A null list is read as an empty one, and the result still gets the even-odd rule.
    const BezierPath none = bezierPathWithClipperPolygons(std::shared_ptr<ClipperLib::Paths>());
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.windingRule(), WindingRule::EvenOdd);
}

TEST(BezierPathClipperTest, IntersectsPath)
{
    // A ring: the square inside its counter overlaps its bounds, not its area.
    const BezierPath ring = combined(square(0, 0, 10), square(2, 2, 6, true), WindingRule::NonZero);
    BezierPath corner; // an L whose notch holds a square
    // Both arms are 2 wide, so the notch spans 2 to 10 on each axis. The square from 4 to 9 fits
    // inside it without touching the L, although it lies within the L's bounds.
    corner.moveTo({0, 0});
    corner.lineTo({10, 0});
    corner.lineTo({10, 2});
    corner.lineTo({2, 2});
    corner.lineTo({2, 10});
    corner.lineTo({0, 10});
    corner.closePath();
    const BezierPath big = square(0, 0, 10);
    const struct
    {
        const char* name;
        BezierPath a, b;
        bool expected;
    } cases[] = {
        {"overlapping squares", square(0, 0, 10), square(5, 5, 10), true},
        {"one inside the other", square(0, 0, 10), square(4, 4, 1), true},
        {"bounds only touch", square(0, 0, 10), square(10, 0, 10), false},
        {"apart", square(0, 0, 10), square(20, 20, 1), false},
        {"square in the counter of a ring", ring, square(4, 4, 2), false},
        {"square across the ring", ring, square(-1, 4, 2), true},
        {"square in the notch of an L", corner, square(4, 4, 5), false},
        {"empty path", big, BezierPath(), false},
    };
    // Each pair is tried in both orders, since the answer must not depend on which path comes
    // first. Sharing only the edge x = 10 does not count as an intersection.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(intersectsPath(c.a, c.b), c.expected);
        EXPECT_EQ(intersectsPath(c.b, c.a), c.expected);
    }
    EXPECT_FALSE(intersectsPath(big, nullptr));
}

TEST(BezierPathClipperTest, WindingRuleToFillType)
{
    EXPECT_EQ(windingRuleToPolyFillType(WindingRule::NonZero), ClipperLib::pftNonZero);
    EXPECT_EQ(windingRuleToPolyFillType(WindingRule::EvenOdd), ClipperLib::pftEvenOdd);
}

// --- Resolving a path into non-intersecting polygons

TEST(BezierPathClipperTest, NonIntersectingPolygonsKeepCountersAndMergeOverlaps)
{
    // Overlapping squares share 5 × 5 = 25: merged they fill 200 - 25 = 175, while cancelling
    // takes the overlap from both and leaves 200 - 50 = 150 in two L-shaped pieces. Under
    // non-zero, windings of +1 and -1 add up to 0 and leave a gap, while +1 and +1 give 2 and stay
    // filled.
    const struct
    {
        const char* name;
        BezierPath path;
        double area;
        int outers;
        int holes;
    } cases[] = {
        // The "o": a counter drawn against its outline stays a hole.
        {"ring, counter reversed, non-zero", combined(square(0, 0, 10), square(3, 3, 4, true), WindingRule::NonZero),
         84, 1, 1},
        {"ring drawn clockwise, counter reversed", combined(square(0, 0, 10, true), square(3, 3, 4), WindingRule::NonZero),
         84, 1, 1},
        {"ring, both one way, even-odd", combined(square(0, 0, 10), square(3, 3, 4), WindingRule::EvenOdd), 84, 1, 1},
        // Non-zero fills a counter drawn the same way as its outline, as the
        // path itself draws it.
        {"ring, both one way, non-zero", combined(square(0, 0, 10), square(3, 3, 4), WindingRule::NonZero), 100, 1, 0},
        // Overlapping contours of one glyph drawn the same way merge.
        {"same direction overlap, non-zero", combined(square(0, 0, 10), square(5, 5, 10), WindingRule::NonZero), 175, 1,
         0},
        {"same direction overlap, clockwise", combined(square(0, 0, 10, true), square(5, 5, 10, true), WindingRule::NonZero),
         175, 1, 0},
        // Opposite directions cancel where they overlap.
        {"opposite direction overlap, non-zero",
         combined(square(0, 0, 10), square(5, 5, 10, true), WindingRule::NonZero), 150, 2, 0},
        {"same direction overlap, even-odd", combined(square(0, 0, 10), square(5, 5, 10), WindingRule::EvenOdd), 150, 2,
         0},
        {"single clockwise square comes out positive", square(0, 0, 3, true), 9, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto polygons = BezierPathGlyphexAdditional::nonIntersectableClipperPolygons(c.path);
        ASSERT_TRUE(polygons);
        EXPECT_NEAR(totalArea(*polygons), c.area, 1e-6);
        // Outer contours come out positive and holes negative whatever way the input was drawn, so
        // the clockwise ring gives the same counts as the other one.
        EXPECT_EQ(countOriented(*polygons, true), c.outers);
        EXPECT_EQ(countOriented(*polygons, false), c.holes);
    }
}

TEST(BezierPathClipperTest, SelfIntersectingContourIsResolved)
{
    // A bow tie: two triangles meeting at (5, 5), walked in opposite turns.
    BezierPath bowTie;
    // The first and third sides cross at (5, 5). The signed area of the raw contour is 0, as its
    // two triangles cancel; once resolved, each is positive with area 10 × 5 / 2 = 25.
    bowTie.moveTo({0, 0});
    bowTie.lineTo({10, 10});
    bowTie.lineTo({10, 0});
    bowTie.lineTo({0, 10});
    bowTie.closePath();
    const auto polygons = BezierPathGlyphexAdditional::nonIntersectableClipperPolygons(bowTie);
    ASSERT_TRUE(polygons);
    EXPECT_EQ(polygons->size(), 2u);
    EXPECT_EQ(countOriented(*polygons, true), 2);
    EXPECT_NEAR(totalArea(*polygons), 50, 1e-6);
}

TEST(BezierPathClipperTest, MultiShapeOfARingHasAnOuterContourAndAHole)
{
    const BezierPath ring = combined(square(0, 0, 10), square(3, 3, 4, true), WindingRule::NonZero);
    const auto shape = BezierPathGlyphexAdditional::multiShape(ring);
    ASSERT_EQ(shape->getShapeCount(), 2u);
    int right = 0, left = 0;
    for (const Procedural::Shape& contour : shape->getShapes()) {
        EXPECT_TRUE(contour.isClosed());
        EXPECT_EQ(contour.getPointCount(), 4u); // no closing repeat
        // Both walk counter-clockwise; the side tells outline from hole.
        double area = 0;
        // Shoelace sum, twice the signed area; only its sign matters, so it is not halved. The
        // modulo joins the last point to the first, which is needed because the contour does not
        // repeat its start.
        const auto& p = contour.getPoints();
        for (std::size_t i = 0; i < p.size(); ++i)
            area += double(p[i].x) * p[(i + 1) % p.size()].y - double(p[(i + 1) % p.size()].x) * p[i].y;
        EXPECT_GT(area, 0);
        (contour.getOutSide() == Procedural::SIDE_RIGHT ? right : left)++;
    }
    EXPECT_EQ(right, 1);
    EXPECT_EQ(left, 1);

    EXPECT_TRUE(BezierPathGlyphexAdditional::multiShape(BezierPath())->isEmpty());
}
