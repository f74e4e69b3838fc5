/*
 * Checks how Clipper polygons are stripped of repeated neighbours and turned into Procedural
 * shapes. The contour type decides the out side of a shape, while the points come out
 * counter-clockwise for each type tried here. The tests read that direction from the sign of the
 * shoelace area, so one number covers both size and winding. Later cases look at points that merge
 * in float precision, vertices visited twice, and empty or null input.
 */
#include "Sources/Ogre/Core/GX3CoreUtils.h"

#include "Sources/Ogre/Procedural/ProceduralMultiShape.h"

#include <gtest/gtest.h>

namespace {

// Length of one model unit in Clipper units, used as a coordinate and not as an area.
constexpr ClipperLib::cInt kUnitSquare = 10000000;

} // namespace

TEST(GX3CoreUtilsTest, RemoveDuplicatePoints)
{
    const ClipperLib::IntPoint a{0, 0}, b{kUnitSquare, 0}, c{kUnitSquare, kUnitSquare};
    const struct
    {
        const char* name;
        ClipperLib::Path input;
        // Neighbours are compared around the end as well: in A A B C A the second A goes, and so
        // does the last, because it meets the first. At least one point survives when all are
        // equal.
        ClipperLib::Path expected;
    } cases[] = {
        {"A A B C A", {a, a, b, c, a}, {a, b, c}},
        {"no duplicates", {a, b, c}, {a, b, c}},
        {"repeat that is not neighbouring stays", {a, b, a, c}, {a, b, a, c}},
        {"all the same", {a, a, a}, {a}},
        {"empty", {}, {}},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        // The function takes a list of polygons, so the single path is wrapped in one.
        ClipperLib::Paths polygons{cs.input};
        GX3CoreUtils::removeDuplicatePoints(&polygons);
        ASSERT_EQ(polygons.size(), 1u); // polygons stay in the list
        EXPECT_EQ(polygons[0], cs.expected);
    }
    GX3CoreUtils::removeDuplicatePoints(nullptr);
}

TEST(GX3CoreUtilsTest, PolygonToShapeWalksCounterClockwise)
{
    // Both outlines end by repeating their first point, five entries for four corners.
    const ClipperLib::Path counterClockwise{{0, 0}, {kUnitSquare, 0}, {kUnitSquare, kUnitSquare}, {0, kUnitSquare}, {0, 0}};
    const ClipperLib::Path clockwise{{0, 0}, {0, kUnitSquare}, {kUnitSquare, kUnitSquare}, {kUnitSquare, 0}, {0, 0}};
    const struct
    {
        const char* name;
        // A reference to one of the two paths above, which have to outlive the table.
        const ClipperLib::Path& polygon;
        ContourType type;
        // By orientation, counter-clockwise gives the right side and clockwise the left. Outer and
        // inner fix the side whatever the winding, and inverted swaps what the orientation would
        // give.
        Procedural::Side side;
    } cases[] = {
        {"outer by orientation", counterClockwise, CONTOUR_BY_ORIENTATION, Procedural::SIDE_RIGHT},
        {"hole by orientation", clockwise, CONTOUR_BY_ORIENTATION, Procedural::SIDE_LEFT},
        {"outer", clockwise, CONTOUR_OUTER, Procedural::SIDE_RIGHT},
        {"inner", counterClockwise, CONTOUR_INNER, Procedural::SIDE_LEFT},
        {"inverted outer", counterClockwise, CONTOUR_INVERTED, Procedural::SIDE_LEFT},
        {"inverted hole", clockwise, CONTOUR_INVERTED, Procedural::SIDE_RIGHT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Procedural::Shape shape;
        GX3CoreUtils::polygonToShape(&c.polygon, &shape, c.type);
        EXPECT_TRUE(shape.isClosed());
        EXPECT_EQ(shape.getOutSide(), c.side);
        ASSERT_EQ(shape.getPointCount(), 4u); // the closing repeat is not emitted
        // Shoelace sum over the four edges: 2 for a unit square walked counter-clockwise, −2 if
        // the walk went the other way. Each product is widened to double first so that float
        // rounding does not add up.
        double twiceArea = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const Ogre::Vector2& p = shape.getPoint(i);
            const Ogre::Vector2& q = shape.getPoint((i + 1) % 4);
            twiceArea += double(p.x) * q.y - double(q.x) * p.y;
        }
        EXPECT_NEAR(twiceArea, 2.0, 1e-6);
    }
    // A clockwise hole is walked from its last point (the closing repeat)
    // back to its second.
    Procedural::Shape hole;
    GX3CoreUtils::polygonToShape(&clockwise, &hole, CONTOUR_BY_ORIENTATION);
    EXPECT_EQ(hole.getPoint(0), Ogre::Vector2(0, 0));
    EXPECT_EQ(hole.getPoint(1), Ogre::Vector2(1, 0));
    EXPECT_EQ(hole.getPoint(3), Ogre::Vector2(0, 1));
}

TEST(GX3CoreUtilsTest, PointsThatMeetAsFloatsAreEmittedOnce)
{
    // 1 clipper unit apart is the same float point near 1000 model units:
    // the neighbour that lands on its predecessor is skipped.
    const ClipperLib::Path polygon{{1000 * kUnitSquare, 0}, {1000 * kUnitSquare + 1, 0}, {1001 * kUnitSquare, kUnitSquare}, {1000 * kUnitSquare, kUnitSquare}};
    Procedural::Shape shape;
    GX3CoreUtils::polygonToShape(&polygon, &shape, CONTOUR_OUTER);
    // Four points go in, but the first two both become (1000, 0): floats of that size are about
    // 0.00006 apart, while one Clipper unit is 0.0000001.
    EXPECT_EQ(shape.getPointCount(), 3u);
}

namespace {

// Signed area by the shoelace formula, positive for a counter-clockwise walk. The modulo joins the
// last point to the first; with no points the loop never runs, so there is no division by zero.
double shapeArea(const Procedural::Shape& shape)
{
    double twiceArea = 0;
    const std::size_t count = shape.getPointCount();
    for (std::size_t i = 0; i < count; ++i) {
        const Ogre::Vector2& p = shape.getPoint(i);
        const Ogre::Vector2& q = shape.getPoint((i + 1) % count);
        twiceArea += double(p.x) * q.y - double(q.x) * p.y;
    }
    return twiceArea / 2;
}

} // namespace

TEST(GX3CoreUtilsTest, AVertexPassedTwiceIsKeptBothTimes)
{
    // A "U" closed by a square on top, as one union outline: the counter
    // left inside touches the outline at (1, 3), which the walk passes on
    // the way into the counter and again on the way out.
    const auto at = [](double x, double y) {
        // The cast truncates, which is harmless here because whole and half units scale to exact
        // integers.
        return ClipperLib::IntPoint{ClipperLib::cInt(x * kUnitSquare), ClipperLib::cInt(y * kUnitSquare)};
    };
    const ClipperLib::Path closedU{at(0, 0), at(3, 0), at(3, 3), at(2.5, 3), at(2.5, 4.5), at(1, 4.5),
                                   at(1, 3),  at(2, 3), at(2, 1), at(1, 1),   at(1, 3),   at(0, 3)};
    // U 3 x 3 less its 1 x 2 notch, plus the 1.5 x 1.5 square.
    const double area = 9 - 2 + 2.25;
    const struct
    {
        const char* name;
        ClipperLib::Path polygon;
        // Stays at 12 for each variant: an added closing point is dropped, and so is the copy of
        // (2, 3) inserted at index 7 beside the original. The two visits to (1, 3), at indices 6
        // and 10, are not neighbours and both count.
        std::size_t points;
    } cases[] = {
        {"as written", closedU, 12},
        {"with its closing point", [&] { auto p = closedU; p.push_back(at(0, 0)); return p; }(), 12},
        {"with a neighbour repeated", [&] { auto p = closedU; p.insert(p.begin() + 7, at(2, 3)); return p; }(), 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Procedural::Shape shape;
        GX3CoreUtils::polygonToShape(&c.polygon, &shape, CONTOUR_BY_ORIENTATION);
        EXPECT_EQ(shape.getPointCount(), c.points);
        // Catches a lost vertex as well: without the second visit to (1, 3) the walk would cut
        // from (1, 1) to (0, 3) and the area would fall from 9.25 to 8.25.
        EXPECT_NEAR(shapeArea(shape), area, 1e-5);
    }
}

TEST(GX3CoreUtilsTest, AddPolygonsToMultiShapeSkipsEmptyPolygonsAndNulls)
{
    // A counter-clockwise triangle, an empty polygon and a clockwise triangle. The empty one takes
    // no slot, so the third polygon becomes shape 1.
    const ClipperLib::Paths polygons{{{0, 0}, {kUnitSquare, 0}, {0, kUnitSquare}}, {}, {{0, 0}, {0, kUnitSquare}, {kUnitSquare, 0}}};
    Procedural::MultiShape shape;
    GX3CoreUtils::addPolygonsToMultiShape(&polygons, &shape, CONTOUR_BY_ORIENTATION);
    // Asserted rather than expected because the next lines index both shapes.
    ASSERT_EQ(shape.getShapeCount(), 2u);
    EXPECT_EQ(shape.getShape(0).getOutSide(), Procedural::SIDE_RIGHT);
    EXPECT_EQ(shape.getShape(1).getOutSide(), Procedural::SIDE_LEFT);

    GX3CoreUtils::addPolygonsToMultiShape(nullptr, &shape, CONTOUR_OUTER);
    GX3CoreUtils::addPolygonsToMultiShape(&polygons, nullptr, CONTOUR_OUTER);
    // A null polygon must not clear its target: shape 0 still has its 3 points afterwards.
    GX3CoreUtils::polygonToShape(nullptr, &shape.getShape(0), CONTOUR_OUTER);
    EXPECT_EQ(shape.getShapeCount(), 2u);
    EXPECT_EQ(shape.getShape(0).getPointCount(), 3u);
}
