/*
 * Combines small rectangles with known overlaps and compares the filled area of each result with a
 * value worked out by hand. The area is measured by turning the result back into clipper polygons,
 * so both directions of the conversion take part in that check. The other tests pin how numeric
 * codes choose an operation, that a flatness passed to a combine leaves the default alone, and how
 * sub-paths are located and counted by element index.
 */
#include "Sources/Foundation/BezierPathClipper.h"

#include <gtest/gtest.h>

using namespace BezierPathClipper;

namespace {

BezierPath rect(double x, double y, double width, double height, WindingRule rule = WindingRule::NonZero)
{
    BezierPath path = BezierPath::bezierPathWithRect(QRectF(x, y, width, height));
    path.setWindingRule(rule);
    return path;
}

// Filled area in square model units.
double filledArea(const BezierPath& path)
{
    // The path must lie within clipper's coordinate range, since the pointer is null beyond it.
    // Areas are signed, so a hole takes away from the sum; each axis is scaled by 1e7, hence the
    // division by 1e14.
    const std::shared_ptr<ClipperLib::Paths> polygons = clipperPolygons(path);
    double area = 0;
    for (const ClipperLib::Path& polygon : *polygons)
        area += ClipperLib::Area(polygon);
    return area / 1e14;
}

} // namespace

TEST(BezierPathBooleanTest, CompositeCodesSelectClipTypes)
{
    // Codes 4, 9 and -1 stand for any number without an operation of its own: they fall back to
    // union.
    const struct
    {
        int code;
        ClipperLib::ClipType type;
    } cases[] = {{0, ClipperLib::ctUnion},        {1, ClipperLib::ctXor},   {2, ClipperLib::ctDifference},
                 {3, ClipperLib::ctIntersection}, {4, ClipperLib::ctUnion}, {9, ClipperLib::ctUnion},
                 {-1, ClipperLib::ctUnion}};
    for (const auto& c : cases)
        EXPECT_EQ(compositeOperationToClipType(c.code), c.type) << c.code;
}

TEST(BezierPathBooleanTest, OperationsGiveEvenOddResults)
{
    // Two 10 × 10 squares overlapping in a 5 × 10 strip.
    const BezierPath a = rect(0, 0, 10, 10);
    const BezierPath b = rect(5, 0, 10, 10, WindingRule::EvenOdd);
    // Each square covers 100 and the strip 50, so union is 100 + 100 - 50 = 150 and exclusive or
    // is 150 - 50 = 100. The third rectangle cuts the strip (x from 5 to 10) down to x from 5 to 6
    // and y from 0 to 1, which leaves 1.
    const struct
    {
        const char* name;
        BezierPath result;
        double area;
    } cases[] = {
        {"union", pathFromUnionWithPath(a, &b), 150},
        {"intersection", pathFromIntersectionWithPath(a, &b), 50},
        {"difference", pathFromDifferenceWithPath(a, &b), 50},
        {"exclusive or", pathFromExclusiveOrWithPath(a, &b), 100},
        {"union with nil", pathFromUnionWithPath(a, nullptr), 100},
        {"intersection with nil", pathFromIntersectionWithPath(a, nullptr), 0},
        {"combine code 0", *combineBezierPathes({a, b}, 0), 150},
        {"combine code 4", *combineBezierPathes({a, b}, 4), 150},
        {"combine code 9", *combineBezierPathes({a, b}, 9), 150},
        {"combine exclusive or", *combineBezierPathes({a, b}, 1), 100},
        {"combine difference", *combineBezierPathes({a, b}, 2), 50},
        {"combine intersection of three", *combineBezierPathes({a, b, rect(0, 0, 6, 1)}, 3), 1},
        {"combine one path", *combineBezierPathes({b}, 3), 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Operand a is non-zero, yet even the union with nil must come back even-odd.
        EXPECT_EQ(c.result.windingRule(), WindingRule::EvenOdd);
        EXPECT_NEAR(filledArea(c.result), c.area, 1e-9);
    }
    EXPECT_FALSE(combineBezierPathes({}, 0).has_value());
}

TEST(BezierPathBooleanTest, CombineFlattensAtItsOwnFlatness)
{
    const BezierPath circle = BezierPath::bezierPathWithOvalInRect(QRectF(0, 0, 100, 100));
    const qreal defaultFlatness = BezierPath::defaultFlatness();
    const auto fine = combineBezierPathes({circle}, 0, 0.01);
    const auto coarse = combineBezierPathes({circle}, 0, 5.0);
    EXPECT_EQ(BezierPath::defaultFlatness(), defaultFlatness);
    ASSERT_TRUE(fine && coarse);
    EXPECT_GT(fine->elementCount(), coarse->elementCount());
}

TEST(BezierPathBooleanTest, SubPathCounting)
{
    BezierPath path = rect(0, 0, 1, 1); // move, 3 lines, close: elements 0 to 4
    // Takes over the move that the close appended, so the path has 7 elements and not 8.
    path.moveTo({5, 5});                // element 5
    path.lineTo({6, 5});                // element 6
    ASSERT_EQ(path.elementCount(), 7);
    EXPECT_EQ(subpathIndices(path), (std::vector<qsizetype>{0, 5}));
    EXPECT_EQ(countSubPaths(path), 2);
    EXPECT_EQ(countSubPaths(BezierPath()), 0);
    const struct
    {
        qsizetype element;
        qsizetype count;
    } cases[] = {{0, 5}, {2, 3}, {5, 2}, {6, 1}, {7, 1}, {100, 1}};
    // The count covers the rest of the sub-path from the given element on: from 2 it is elements
    // 2, 3 and 4. An index past the end still answers 1.
    for (const auto& c : cases)
        EXPECT_EQ(subPathCountStartingAtElement(path, c.element), c.count) << c.element;
}
