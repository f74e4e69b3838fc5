/*
 * Converts polygons in Clipper's integer units to Procedural shapes and back, then exercises the
 * helpers that subdivide polygons, find repeated points, cut out inner loops and make UUID
 * strings. Expected polygons are exact integer paths, so the starting point and the order of
 * points count as much as the geometry. The helpers edit or extend the object passed by pointer,
 * which is why the tables are copied before each call. Null arguments are mixed in to pin down
 * that they change nothing or count as zero.
 */
#include "Sources/Ogre/Core/GX3CoreUtils.h"

#include "Sources/Ogre/Procedural/ProceduralMultiShape.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One model unit in Clipper units. It has to agree with the 1e7 factor used below to turn shape
// points back into integers.
constexpr ClipperLib::cInt unit = 10000000;
// Equals 2π/3 radians, so the right angles of the test squares lie below it.
constexpr double cornerLimit = 2.0943951023931953;

// Counter-clockwise from the origin with y up, and without a closing repeat: the point counts and
// exact comparisons below rely on these four points in this order.
ClipperLib::Path conversionSquare(ClipperLib::cInt side)
{
    return {{0, 0}, {side, 0}, {side, side}, {0, side}};
}

} // namespace

TEST(GX3CoreUtilsConversionTest, ShapeRoundTripKeepsOrientation)
{
    const ClipperLib::Path clockwise{{0, 0}, {0, unit}, {unit, unit}, {unit, 0}, {0, 0}};
    Procedural::Shape shape;
    GX3CoreUtils::polygonToShape(&clockwise, &shape, CONTOUR_BY_ORIENTATION);
    EXPECT_EQ(shape.getOutSide(), Procedural::SIDE_LEFT);
    ClipperLib::Path walked;
    // Shape points are in model units. The coordinates here are only 0 and 1, so scaling and
    // truncating them to integers loses nothing.
    for (const Ogre::Vector2& point : shape.getPoints())
        walked.push_back({ClipperLib::cInt(point.x * 1e7), ClipperLib::cInt(point.y * 1e7)});
    EXPECT_TRUE(ClipperLib::Orientation(walked)); // counter-clockwise

    ClipperLib::Path back;
    GX3CoreUtils::shapeToPolygon(&shape, &back);
    // The shape holds (0,0), (1,0), (1,1), (0,1). Its left out side makes the way back run in
    // reverse, giving (0,1), (1,1), (1,0), (0,0): clockwise again, but without the closing repeat
    // of the input.
    EXPECT_EQ(back, (ClipperLib::Path{{0, unit}, {unit, unit}, {unit, 0}, {0, 0}}));
    EXPECT_FALSE(ClipperLib::Orientation(back));

    // Through the multi-shape: one polygon per shape, appended.
    Procedural::MultiShape multiShape;
    // Must leave the multi-shape empty, otherwise the size of 3 below would not hold.
    GX3CoreUtils::addPolygonsToMultiShape(nullptr, &multiShape, CONTOUR_BY_ORIENTATION);
    const ClipperLib::Paths both{clockwise, conversionSquare(unit)};
    GX3CoreUtils::addPolygonsToMultiShape(&both, &multiShape, CONTOUR_BY_ORIENTATION);
    // The one-point path already in the list shows that results are appended. It also explains the
    // counts: 1 + 4 + 4 = 9 points here against 8 in the multi-shape.
    ClipperLib::Paths polygons{{{1, 1}}};
    GX3CoreUtils::addMultiShapeToPolygons(&multiShape, &polygons);
    ASSERT_EQ(polygons.size(), 3u);
    EXPECT_EQ(polygons[1], back);
    EXPECT_EQ(polygons[2], conversionSquare(unit));
    EXPECT_EQ(GX3CoreUtils::countPoints(&polygons), 9u);
    EXPECT_EQ(GX3CoreUtils::countPoints(&multiShape), 8u);
    // The casts choose the overload; a bare nullptr would fit both pointer types.
    EXPECT_EQ(GX3CoreUtils::countPoints(static_cast<const ClipperLib::Paths*>(nullptr)), 0u);
    EXPECT_EQ(GX3CoreUtils::countPoints(static_cast<const Procedural::MultiShape*>(nullptr)), 0u);
    GX3CoreUtils::shapeToPolygon(nullptr, &back);
    GX3CoreUtils::addMultiShapeToPolygons(nullptr, &polygons);
    EXPECT_EQ(polygons.size(), 3u);
}

TEST(GX3CoreUtilsConversionTest, DivideGivesCornerNeighboursAndSteps)
{
    // Distance of the extra points placed on either side of a corner, 0.001 model units.
    const ClipperLib::cInt d = 10000;
    const ClipperLib::cInt s = unit;
    const struct
    {
        const char* name;
        ClipperLib::Path input;
        // Spacing of the points between two corners; 0 adds none and leaves just the corner
        // neighbours.
        ClipperLib::cInt step;
        // A square corner yields three points: the neighbour on the incoming edge, the corner, and
        // the neighbour on the outgoing edge. With a side of one unit, a full step from the
        // outgoing neighbour would overshoot the edge, so both square cases give the same 4 × 3
        // points.
        ClipperLib::Path expected;
    } cases[] = {
        {"unit square",
         conversionSquare(s),
         unit,
         {{0, d}, {0, 0}, {d, 0}, {s - d, 0}, {s, 0}, {s, d}, {s, s - d}, {s, s}, {s - d, s}, {d, s}, {0, s},
          {0, s - d}}},
        {"square without steps", conversionSquare(s), 0,
         {{0, d}, {0, 0}, {d, 0}, {s - d, 0}, {s, 0}, {s, d}, {s, s - d}, {s, s}, {s - d, s}, {d, s}, {0, s},
          {0, s - d}}},
        // Edges of at most 10000 units are kept, but a vertex within 1000
        // units of the one before is dropped.
        {"smooth short edges",
         {{0, 0}, {5000, 100}, {5500, 150}, {9000, 500}, {4000, 9000}},
         unit,
         {{0, 0}, {5000, 100}, {9000, 500}, {4000, 9000}}},
        {"empty", {}, unit, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClipperLib::Path polygon = c.input;
        GX3CoreUtils::divide(&polygon, c.step, cornerLimit);
        EXPECT_EQ(polygon, c.expected);
    }
    GX3CoreUtils::divide(static_cast<ClipperLib::Path*>(nullptr), unit, cornerLimit);
}

TEST(GX3CoreUtilsConversionTest, DivideKeepsLargeOutlinesExact)
{
    // 300 model units: beyond what 32-bit or single-precision points hold.
    const ClipperLib::cInt side = 300 * unit;
    ClipperLib::Paths polygons{conversionSquare(side)};
    GX3CoreUtils::divide(&polygons, unit, cornerLimit);

    // Each corner gets its neighbours 10000 units away, then a point every
    // model unit from the neighbour after it while more than 10000 units of
    // the edge remain.
    const ClipperLib::Path corners = conversionSquare(side);
    ClipperLib::Path expected;
    for (std::size_t i = 0; i < 4; ++i) {
        const ClipperLib::IntPoint corner = corners[i];
        // Adding 3 modulo 4 steps back one corner without a negative index.
        const ClipperLib::IntPoint previous = corners[(i + 3) % 4], next = corners[(i + 1) % 4];
        auto along = [](ClipperLib::IntPoint from, ClipperLib::IntPoint to, ClipperLib::cInt distance) {
            // The sign of each difference is enough for a direction because the edges are parallel
            // to the axes: one of dx and dy is 0.
            const ClipperLib::cInt dx = (to.X > from.X) - (to.X < from.X), dy = (to.Y > from.Y) - (to.Y < from.Y);
            return ClipperLib::IntPoint(from.X + dx * distance, from.Y + dy * distance);
        };
        expected.push_back(along(corner, previous, 10000));
        expected.push_back(corner);
        // Distances run 10000, 10000 + unit, up to 10000 + 299 units, which is 300 points; the
        // first is the outgoing neighbour. With the incoming neighbour and the corner that makes
        // 302 per side.
        for (ClipperLib::cInt distance = 10000; distance < side - 10000; distance += unit)
            expected.push_back(along(corner, next, distance));
    }
    EXPECT_EQ(polygons[0].size(), 4u * 302u);
    EXPECT_EQ(polygons[0], expected);
}

TEST(GX3CoreUtilsConversionTest, DuplicatesAndInnerLoops)
{
    const ClipperLib::IntPoint a{0, 0}, b{unit, 0}, c{unit, unit}, x{2 * unit, 0}, d{3 * unit, 0}, e{3 * unit, unit},
        f{2 * unit, 2 * unit};
    const struct
    {
        const char* name;
        ClipperLib::Paths input;
        // Repeats count over the whole list, including a closing point and a point shared by two
        // polygons, although neither of those gets split.
        bool hasDuplicates;
        // In the figure eight the stretch from x to x is cut out and appended as {x, d, e, x},
        // while the outer outline keeps {a, b, c} and loses x. A stretch of just {x, x} is
        // dropped.
        ClipperLib::Paths split;
    } cases[] = {
        {"plain", {{a, b, c}}, false, {{a, b, c}}},
        {"closed", {{a, b, c, a}}, true, {{a, b, c, a}}},
        {"repeat across polygons", {{a, b, c}, {x, d, a}}, true, {{a, b, c}, {x, d, a}}},
        {"figure eight", {{a, b, x, d, e, x, c}}, true, {{a, b, c}, {x, d, e, x}}},
        {"two loops", {{a, x, d, x, e, f, e, c}}, true, {{a, c}, {x, d, x}, {e, f, e}}},
        {"loop too small to keep", {{a, b, x, x, c}}, true, {{a, b, c}}},
        {"empty", {{}}, false, {{}}},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        EXPECT_EQ(GX3CoreUtils::hasDuplicatePoints(&cs.input), cs.hasDuplicates);
        ClipperLib::Paths polygons = cs.input;
        GX3CoreUtils::splitInnerLoops(&polygons);
        EXPECT_EQ(polygons, cs.split);
    }
    EXPECT_FALSE(GX3CoreUtils::hasDuplicatePoints(nullptr));
    GX3CoreUtils::splitInnerLoops(nullptr);
}

TEST(GX3CoreUtilsConversionTest, UUIDStrings)
{
    // Lowercase and without braces; the fixed 4 and the [89ab] are the version and variant digits
    // of a random UUID.
    const QRegularExpression format(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString uuid = GX3CoreUtils::stringWithUUID();
        ASSERT_TRUE(format.match(uuid).hasMatch()) << uuid.toStdString();
        seen.insert(uuid);
    }
    // A set stores equal strings once, so one repeat would make it smaller than 1000.
    EXPECT_EQ(seen.size(), 1000);
}
