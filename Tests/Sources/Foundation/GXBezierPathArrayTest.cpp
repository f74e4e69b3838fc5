/*
 * Exercises a container of outlines: its bounds, copies, equality, transforms, storage and
 * conversion to solid shapes. The helpers build small squares, rings and lines whose sizes and
 * areas can be worked out by hand, and arrayOf() collects them in order. Order matters throughout,
 * since results are looked up by index. Besides its paths a container holds a bound path and a
 * target size, and several tests check which operations use, keep or drop these two. Shape results
 * are judged by contour count and signed area instead of by exact points.
 */
#include "Sources/Foundation/GXBezierPathArray.h"

#include "Sources/Foundation/BezierPathGlyphexAdditional.h"
#include "Sources/Ogre/Procedural/ProceduralMultiShape.h"

#include <gtest/gtest.h>

namespace {

// Both directions start at the same corner. The default one gives a positive area in shapeArea(),
// the clockwise one a negative area. A square has six elements: a move, three lines, the close and
// the move that follows it.
BezierPath arraySquare(double x, double y, double size, bool clockwise = false)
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

// A 10 x 10 square with a 4 x 4 counter from 3 to 7 in both directions, wound the other way. Its
// solid area is 100 - 16 = 84.
BezierPath ring(double x, double y)
{
    BezierPath path = arraySquare(x, y, 10);
    path.appendPath(arraySquare(x + 3, y + 3, 4, true));
    return path;
}

BezierPath arrayLine(QPointF from, QPointF to)
{
    BezierPath path;
    path.moveTo(from);
    path.lineTo(to);
    return path;
}

GXBezierPathArray arrayOf(std::initializer_list<BezierPath> paths)
{
    GXBezierPathArray array;
    for (const BezierPath& path : paths)
        array.addObject(path);
    return array;
}

// Shoelace formula: the cross products of neighbouring points add up to twice the signed area, and
// the modulo joins the last point to the first. A square of side 10 gives 200 / 2 = 100, and a
// shape without points gives 0.
double shapeArea(const Procedural::Shape& shape)
{
    const auto& p = shape.getPoints();
    double twice = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const auto& a = p[i];
        const auto& b = p[(i + 1) % p.size()];
        twice += double(a.x) * b.y - double(b.x) * a.y;
    }
    return twice / 2;
}

// Area of the solid: outer contours count, holes (out side left) subtract.
double solidArea(const Procedural::MultiShape& shape)
{
    // The areas are signed, so a hole is subtracted only if it is wound in the positive direction
    // like the outer contour. For the ring that gives 100 - 16 = 84.
    double area = 0;
    for (const Procedural::Shape& contour : shape.getShapes())
        area += contour.getOutSide() == Procedural::SIDE_RIGHT ? shapeArea(contour) : -shapeArea(contour);
    return area;
}

// Adds nothing, so in the equality test only its type can make a difference.
class SubclassedArray : public GXBezierPathArray
{
};

} // namespace

TEST(GXBezierPathArrayTest, CreationAndAccess)
{
    const BezierPath path = arraySquare(0, 0, 1);
    EXPECT_EQ(GXBezierPathArray::bezierPathArrayWithPath(nullptr).count(), 0);
    EXPECT_EQ(GXBezierPathArray::bezierPathArrayWithPath(&path).count(), 1);
    EXPECT_EQ(GXBezierPathArray::emptyBezierArray().count(), 0);

    // The argument creates no paths: after two accepted additions the count is 2, not 6.
    GXBezierPathArray array(4);
    array.addObject(path);
    // The cast selects the overload that takes a pointer.
    array.addObject(static_cast<const BezierPath*>(nullptr)); // refused
    array.addObject(arraySquare(5, 5, 1));
    ASSERT_EQ(array.count(), 2);
    EXPECT_EQ(array.objectAtIndex(0), path);
    EXPECT_EQ(array.countElementsTotal(), 12); // a close ends in a move back
    // Both accessors must refer to the same stored array, so the addresses are compared and not
    // the contents.
    EXPECT_EQ(&array.mainArray(), &array.array());
}

TEST(GXBezierPathArrayTest, BoundsUniteOnlyRectanglesWithArea)
{
    // For the two squares x runs from 0 to 6 and y from -2 to 1, hence (0, -2, 6, 3). The
    // horizontal line reaches from -5 to 20 but has no height, so it does not widen the result.
    const struct
    {
        const char* name;
        GXBezierPathArray array;
        QRectF expected;
    } cases[] = {
        {"empty", GXBezierPathArray(), QRectF(0, 0, 0, 0)},
        {"two squares", arrayOf({arraySquare(0, 0, 1), arraySquare(4, -2, 2)}), QRectF(0, -2, 6, 3)},
        {"a horizontal line adds nothing", arrayOf({arraySquare(0, 0, 1), arrayLine({-5, 0.5}, {20, 0.5})}), QRectF(0, 0, 1, 1)},
        {"an empty path adds nothing", arrayOf({BezierPath(), arraySquare(2, 2, 1)}), QRectF(2, 2, 1, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.array.bounds(), c.expected);
    }
}

TEST(GXBezierPathArrayTest, BoundPathIsMadeOnceOrStoredAsACopy)
{
    GXBezierPathArray array = arrayOf({arraySquare(1, 2, 3)});
    // Asked before boundPath(), because that call creates the path and keeps it.
    EXPECT_FALSE(array.hasBoundPath());
    EXPECT_EQ(array.boundPath(), BezierPath::bezierPathWithRect({1, 2, 3, 3}));
    // Kept once made: paths added later do not change it.
    array.addObject(arraySquare(10, 10, 1));
    EXPECT_EQ(array.boundPath(), BezierPath::bezierPathWithRect({1, 2, 3, 3}));

    BezierPath frame = BezierPath::bezierPathWithOvalInRect({0, 0, 5, 5});
    array.setBoundPath(frame);
    // Changes the caller's path after it was handed over, and the container must not follow.
    frame.transformUsingAffineTransform(QTransform::fromTranslate(100, 0));
    EXPECT_EQ(array.boundPath(), BezierPath::bezierPathWithOvalInRect({0, 0, 5, 5}));

    // Geometry applies to the bound path too.
    array.translateForScale(2);
    // The factor 2 scales about the origin, so the oval grows from 5 x 5 to 10 x 10.
    EXPECT_EQ(array.boundPath(), BezierPath::bezierPathWithOvalInRect({0, 0, 10, 10}));
}

TEST(GXBezierPathArrayTest, CopyIsDeep)
{
    GXBezierPathArray original = arrayOf({arraySquare(0, 0, 1)});
    original.setBoundPath(arraySquare(0, 0, 2));
    original.setTargetSize({30, 40});
    GXBezierPathArray copied = original.copy();
    // objectAtIndex() gives access to the stored path itself, so this edits the copy in place. If
    // the two containers shared paths, the original would change as well.
    copied.objectAtIndex(0).lineTo({50, 50});
    copied.transformUsingAffineTransform(QTransform::fromTranslate(7, 7));
    EXPECT_EQ(original.objectAtIndex(0), arraySquare(0, 0, 1));
    EXPECT_EQ(original.boundPath(), arraySquare(0, 0, 2));
    EXPECT_EQ(copied.targetSize(), QSizeF(30, 40));
}

TEST(GXBezierPathArrayTest, EqualityByPathsOnly)
{
    GXBezierPathArray a = arrayOf({arraySquare(0, 0, 1), ring(0, 0)});
    GXBezierPathArray b = a.copy();
    // The bound path and the target size now differ, yet neither equality nor the hash may take
    // notice.
    b.setBoundPath(arraySquare(9, 9, 9));
    b.setTargetSize({100, 100});
    EXPECT_TRUE(a.isEqualTo(b));
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_TRUE(a.isEqualTo(a));

    GXBezierPathArray moved = a.copy();
    // Even a shift of 1e-9 makes paths unequal, so the comparison uses no tolerance.
    moved.objectAtIndex(1).transformUsingAffineTransform(QTransform::fromTranslate(1e-9, 0));
    EXPECT_FALSE(a.isEqualTo(moved));
    EXPECT_FALSE(a.isEqualTo(arrayOf({arraySquare(0, 0, 1)})));
    EXPECT_TRUE(GXBezierPathArray().isEqualTo(GXBezierPathArray()));
    EXPECT_EQ(GXBezierPathArray().hash(), 0u);

    // Holds the same paths as a, but the differing class alone makes the two unequal.
    SubclassedArray sub;
    sub.addObject(arraySquare(0, 0, 1));
    sub.addObject(ring(0, 0));
    EXPECT_FALSE(a.isEqualTo(sub));
}

TEST(GXBezierPathArrayTest, UnionPathAppendsEveryPath)
{
    // With no paths there is no union, which is reported as an empty optional and not as an empty
    // path.
    EXPECT_FALSE(GXBezierPathArray().unionPath().has_value());
    GXBezierPathArray array = arrayOf({arraySquare(0, 0, 1), arraySquare(3, 3, 1)});
    const auto joined = array.unionPath();
    ASSERT_TRUE(joined);
    // Two squares have 12 elements. The move that ends the first one serves as the start of the
    // second, which leaves 11.
    EXPECT_EQ(joined->elementCount(), array.countElementsTotal() - 1); // the trailing move is reused
    array.restructureInOneElement();
    ASSERT_EQ(array.count(), 1);
    EXPECT_EQ(array.objectAtIndex(0), *joined);
}

TEST(GXBezierPathArrayTest, FittingAndMovingApplyToAllPaths)
{
    GXBezierPathArray array = arrayOf({arraySquare(10, 10, 50), arraySquare(100, 20, 10)});
    // The bounds are 100 x 50, so the width limits the scale to 20 / 100 = 0.2. The result is 20 x
    // 10 and is centred in the height of 20, which puts its top at 5. One common scale is used, so
    // the paths keep their relative places.
    array.transformToFitInRect({0, 0, 20, 20});
    EXPECT_EQ(array.bounds(), QRectF(0, 5, 20, 10));

    const GXBezierPathArray before = array.copy();
    // A target without width gives no usable scale, and the paths stay untouched.
    array.transformToFitInRect({0, 0, 0, 10});
    EXPECT_TRUE(array.isEqualTo(before));

    array.translateToZero();
    EXPECT_EQ(array.bounds().topLeft(), QPointF(0, 0));
}

TEST(GXBezierPathArrayTest, DivideSelfDensityFollowsTheTargetSize)
{
    // Bounds 100 x 50 (the rectangle), target 1000 x 500: f = 1, density 4,
    // so the 10-long line is cut into 40 pieces.
    GXBezierPathArray array = arrayOf({BezierPath::bezierPathWithRect({0, 0, 100, 50}), arrayLine({0, 0}, {10, 0})});
    // Must come before divideSelf(), which derives the density from it. The flat line adds nothing
    // to the bounds, so the rectangle is what sets them to 100 x 50.
    array.setTargetSize({1000, 500});
    array.divideSelf();
    const BezierPath& divided = array.objectAtIndex(1);
    ASSERT_EQ(divided.elementCount(), 1 + 40 + 2);
    // Ten units in 40 pieces make steps of 0.25, and element 1 is the end of the first piece.
    EXPECT_DOUBLE_EQ(divided.element(1).points[0].x(), 0.25);

    // No target size yet: density 0, no split, but flattened and marked.
    GXBezierPathArray untargeted = arrayOf({arrayLine({0, 0}, {10, 5})});
    untargeted.divideSelf();
    // One move, one unsplit line and the same two closing elements as above.
    EXPECT_EQ(untargeted.objectAtIndex(0).elementCount(), 4);

    // divide() leaves the receiver alone and uses density 1.
    const GXBezierPathArray source = arrayOf({arrayLine({0, 0}, {10, 0})});
    const GXBezierPathArray once = source.divide();
    EXPECT_EQ(source.objectAtIndex(0).elementCount(), 2);
    // At density 1 the line of length 10 becomes 10 pieces.
    EXPECT_EQ(once.objectAtIndex(0).elementCount(), 1 + 10 + 2);
}

TEST(GXBezierPathArrayTest, SaveAndLoadRoundTrip)
{
    BezierPath curved;
    curved.moveTo({0.1, 0.2});
    curved.curveTo({3, 4}, {1.5, 7.25}, {-2, 1e-3});
    curved.closePath();
    // The empty path at the end must come back too, since equality compares the number of paths.
    const GXBezierPathArray saved = arrayOf({curved, ring(2, 3), BezierPath()});

    GXBezierPathArray loaded;
    // Set before loading to show what loadData() leaves alone and what it clears.
    loaded.setTargetSize({64, 32});
    loaded.setBoundPath(arraySquare(0, 0, 1));
    ASSERT_TRUE(loaded.loadData(saved.saveData()).isOk());
    EXPECT_TRUE(loaded.isEqualTo(saved));
    EXPECT_EQ(loaded.targetSize(), QSizeF(64, 32)); // kept
    EXPECT_FALSE(loaded.hasBoundPath());              // dropped
}

TEST(GXBezierPathArrayTest, DamagedOutlinesReadEmptyInTheirPlaces)
{
    // The middle element is a curve with only one of its two control points. It alone is left out,
    // and the move and the line around it survive as moveLine.
    const QVariantMap damagedElement{
        {"elements", QVariantList{QVariantMap{{"element", "MOVETO"}, {"point", "{0, 0}"}},
                                  QVariantMap{{"element", "CURVETO"}, {"point", "{1, 1}"}, {"control1", "{0, 1}"}},
                                  QVariantMap{{"element", "LINETO"}, {"point", "{2, 0}"}}}}};
    BezierPath moveLine;
    moveLine.moveTo({0, 0});
    moveLine.lineTo({2, 0});
    const QVariantList good = arrayOf({arraySquare(5, 5, 1)}).saveData();
    const struct
    {
        const char* name;
        QVariant damaged;
        BezierPath survives;
    } cases[] = {
        {"text for an outline", QString("not a path"), BezierPath()},
        {"array for an outline", QVariantList{good.first()}, BezierPath()},
        {"number for an outline", 3, BezierPath()},
        {"elements not an array", QVariantMap{{"elements", 1}}, BezierPath()},
        {"one damaged element", damagedElement, moveLine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GXBezierPathArray array = arrayOf({arraySquare(0, 0, 1)});
        // The damaged entry sits between two good ones, so a dropped or shifted entry would show
        // in the count or at index 2. The square that was in the container before is replaced, not
        // kept.
        ASSERT_TRUE(array.loadData({good.first(), c.damaged, good.first()}).isOk());
        ASSERT_EQ(array.count(), 3);
        EXPECT_EQ(array.objectAtIndex(0), arraySquare(5, 5, 1));
        EXPECT_EQ(array.objectAtIndex(1), c.survives);
        EXPECT_EQ(array.objectAtIndex(2), arraySquare(5, 5, 1));
    }
}

TEST(GXBezierPathArrayTest, SimplifyGivesStraightEvenOddPolygonPaths)
{
    BezierPath point;
    point.moveTo({1, 1});
    const GXBezierPathArray source =
        arrayOf({BezierPath::bezierPathWithOvalInRect({0, 0, 10, 10}), point, ring(20, 0)});
    const GXBezierPathArray simplified = source.simplify();
    // The ring therefore moves from index 2 to index 1.
    ASSERT_EQ(simplified.count(), 2); // the lone point gives no polygon
    for (const BezierPath& path : simplified.array()) {
        EXPECT_FALSE(BezierPathGlyphexAdditional::containsCurveElement(path));
        EXPECT_EQ(path.windingRule(), WindingRule::EvenOdd);
    }
    // The counter spans 23 to 27 in x, so 25 lies in it, while 21 lies in the solid wall to its
    // left.
    EXPECT_FALSE(simplified.objectAtIndex(1).containsPoint({25, 5})); // the counter
    EXPECT_TRUE(simplified.objectAtIndex(1).containsPoint({21, 5}));
    EXPECT_FALSE(simplified.hasBoundPath());
    EXPECT_EQ(simplified.targetSize(), QSizeF(0, 0));
    EXPECT_EQ(source.count(), 3);
}

TEST(GXBezierPathArrayTest, MultiShapeIsTheUnionOfAllPaths)
{
    BezierPath moveOnly;
    moveOnly.moveTo({3, 3});
    // Two squares of 100 that share a 5 x 5 corner cover 175. A unit square inside the counter
    // adds a third contour and 1 to the 84 of the ring. The 5 x 5 square covers 2 x 3 of the
    // counter, giving 84 + 6 = 90. The 6 x 6 square covers the counter completely, so one contour
    // of area 100 remains.
    const struct
    {
        const char* name;
        GXBezierPathArray array;
        std::size_t shapes;
        double area;
    } cases[] = {
        {"empty container", GXBezierPathArray(), 0, 0},
        {"two overlapping squares", arrayOf({arraySquare(0, 0, 10), arraySquare(5, 5, 10)}), 1, 175},
        {"opposite directions still unite", arrayOf({arraySquare(0, 0, 10), arraySquare(5, 5, 10, true)}), 1, 175},
        {"last path empty", arrayOf({arraySquare(0, 0, 10), arraySquare(5, 5, 10), BezierPath()}), 1, 175},
        {"last path a lone move", arrayOf({arraySquare(0, 0, 10), moveOnly}), 1, 100},
        {"only paths without polygons", arrayOf({BezierPath(), moveOnly}), 0, 0},
        {"ring keeps its counter", arrayOf({ring(0, 0)}), 2, 84},
        // Another glyph over part of the counter fills that part only.
        {"square inside a counter", arrayOf({ring(0, 0), arraySquare(4, 4, 1)}), 3, 85},
        {"square over part of a counter", arrayOf({ring(0, 0), arraySquare(5, 4, 5)}), 2, 90},
        {"square covering the counter", arrayOf({ring(0, 0), arraySquare(2, 2, 6)}), 1, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shape = c.array.multiShape();
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape->getShapeCount(), c.shapes);
        EXPECT_NEAR(solidArea(*shape), c.area, 1e-4);
    }
}

// Here nothing is united: the overlapping squares stay separate. A path without a polygon gives an
// empty shape instead of being left out, so index i of the result belongs to path i.
TEST(GXBezierPathArrayTest, MultiShapesKeepOnePerPath)
{
    BezierPath moveOnly;
    moveOnly.moveTo({3, 3});
    const GXBezierPathArray array = arrayOf({arraySquare(0, 0, 10), moveOnly, arraySquare(5, 5, 10), ring(30, 0)});
    const auto shapes = array.multiShapes();
    ASSERT_TRUE(shapes);
    ASSERT_EQ(shapes->size(), 4u);
    EXPECT_EQ((*shapes)[0].getShapeCount(), 1u);
    EXPECT_EQ((*shapes)[1].getShapeCount(), 0u);
    EXPECT_EQ((*shapes)[2].getShapeCount(), 1u);
    EXPECT_EQ((*shapes)[3].getShapeCount(), 2u);
    EXPECT_NEAR(solidArea((*shapes)[0]), 100, 1e-4);
    EXPECT_NEAR(solidArea((*shapes)[3]), 84, 1e-4);
}

// Only the opening and the label of each path are checked, so the rest of the text may change.
TEST(GXBezierPathArrayTest, DescriptionListsEveryPath)
{
    const QString text = arrayOf({arraySquare(0, 0, 1), arraySquare(1, 1, 1)}).description();
    EXPECT_TRUE(text.startsWith("<GXBezierPathArray: "));
    EXPECT_TRUE(text.contains("\n element 0: "));
    EXPECT_TRUE(text.contains("\n element 1: "));
}
