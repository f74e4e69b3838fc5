/*
 * Checks how a shape-backed data source turns named, custom and archived shapes into outlines, and
 * how the shape object beneath it builds, caches and copies them. Two routes run through the
 * tests: a source that allows transformations generates its outline for the size asked for, while
 * the other named shapes are turned into pen points and drawn from those. Setting a shape or a
 * parameter on a pen-point source rebuilds the points and notifies observers. Serialized archives
 * are read back both intact and with single entries damaged, to pin down what is refused and what
 * is merely odd.
 */
#include "Sources/Core3/Content/GX3ShapeDataSource.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Foundation/ShapeGenerator.h"
#include "Tests/Sources/Foundation/GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Marks a parameter the shape does not have. The tables compare against it to decide whether the
// matching enabled flag should be set.
constexpr double none = compNoParameter;

using geometrytest::expectRectNear;

// Wraps a single path in an array behind a pointer to const, so a test can check both its contents
// and whether the very same array is handed back.
std::shared_ptr<const GXBezierPathArray> arrayWith(const BezierPath& path)
{
    auto array = std::make_shared<GXBezierPathArray>();
    array->addObject(path);
    return array;
}

} // namespace

// A source without a shape reports 0.0 for both parameters and does not allow transformations,
// which differs from a fresh text source, where they are allowed from the start.
TEST(GX3ShapeDataSourceTest, FreshSourceIsAnEmptyPenPathWithoutShape)
{
    GX3ShapeDataSource source;
    EXPECT_EQ(source.sourceType(), GX3SourceTypeShape);
    EXPECT_FALSE(source.isPlaceholderForBezierPath());
    EXPECT_FALSE(source.allowTranformation());
    EXPECT_EQ(source.shape(), nullptr);
    EXPECT_EQ(source.param1(), 0.0);
    EXPECT_EQ(source.param2(), 0.0);
    EXPECT_TRUE(source.splineDots().isEmpty());
}

// One row of the table drives every accessor of a source built from that shape. Polygon, for
// example, has no first parameter and a second of 6.0, so only the second is enabled, and as
// transformations are off it must own pen points.
TEST(GX3ShapeDataSourceTest, ParametersAndTransformationsByShape)
{
    struct Case
    {
        QString name;
        double param1;
        double param2;
        bool allow; // transformations: generated at every size
    };
    const std::vector<Case> cases = {
        {"Polygon", none, 6.0, false},
        {"5-Point Star", 4.0, 2.0, false},
        {"Circle", 0.0, none, false},
        {"Triangle Up", none, none, false},
        {"Rectangle", none, none, false},
        {"Rounded Rectangle", 4.0, none, true},
        {"Squashed Rectangle", 8.0, none, true},
        {"Rounded Rectangle 2", 1.5, none, true},
        {"New Star", 6.4, 15.0, false},
    };
    for (const Case& c : cases) {
        GX3ShapeDataSource source(GXShape::shapeWithName(c.name));
        ASSERT_NE(source.shape(), nullptr) << c.name.toStdString();
        EXPECT_EQ(source.param1(), c.param1) << c.name.toStdString();
        EXPECT_EQ(source.param2(), c.param2) << c.name.toStdString();
        // Enabled is derived from the sentinel and not from zero: the 0.0 of Circle is a real
        // value, and its expected flag comes from comparing that value with the sentinel.
        EXPECT_EQ(source.isParam1Enabled(), c.param1 != none) << c.name.toStdString();
        EXPECT_EQ(source.isParam2Enabled(), c.param2 != none) << c.name.toStdString();
        EXPECT_EQ(source.allowTranformation(), c.allow) << c.name.toStdString();
        // Shapes that become pen paths have points; generated ones need none.
        EXPECT_EQ(source.splineDots().isEmpty(), c.allow) << c.name.toStdString();
        const auto outlines = source.bezierPathArrayForSize(QSizeF(128, 128));
        ASSERT_NE(outlines, nullptr) << c.name.toStdString();
        ASSERT_EQ(outlines->count(), 1) << c.name.toStdString();
        // Only a lower bound, because a star or polygon drawn inside the 128 square need not touch
        // both of its sides.
        EXPECT_GT(outlines->bounds().width(), 100.0) << c.name.toStdString();
    }
}

// With transformations on, the outline is generated for the requested size, so its bounds equal
// that size exactly instead of being those of a stored 128 by 128 drawing.
TEST(GX3ShapeDataSourceTest, RoundedRectangleFollowsEverySizeAndKeepsTransformationsOn)
{
    GX3ShapeDataSource source(GXShape::shapeWithName("Rounded Rectangle"));
    ASSERT_TRUE(source.allowTranformation());
    // A wide, a tall and a square size on the same source, so an outline kept from the previous
    // request would show up as wrong bounds.
    for (const QSizeF& size : {QSizeF(300, 100), QSizeF(40, 90), QSizeF(128, 128)}) {
        const auto outlines = source.bezierPathArrayForSize(size);
        ASSERT_NE(outlines, nullptr);
        expectRectNear(outlines->bounds(), QRectF(QPointF(0, 0), size), 1e-6);
    }
    source.setShape(GXShape::shapeWithName("Hexagon"));
    // The flag outlives the change of shape, so the hexagon is also fitted to the full 200 by 50
    // below.
    EXPECT_TRUE(source.allowTranformation());
    const auto outlines = source.bezierPathArrayForSize(QSizeF(200, 50));
    ASSERT_NE(outlines, nullptr);
    expectRectNear(outlines->bounds(), QRectF(0, 0, 200, 50), 1e-6);
}

TEST(GX3ShapeDataSourceTest, CircleBecomesPenPointsThatFollowItsParameter)
{
    GX3ShapeDataSource source;
    int notifications = 0;
    QObject context;
    // Registered for this source alone and before the first change, so the count covers both
    // setters called below.
    NotificationCenter::defaultCenter().addObserver(GX3DataSourceChangedNotificationName, &source, &context,
                                                    [&](const Notification&) { ++notifications; });
    source.setShape(GXShape::shapeWithName("Circle"));
    // Choosing a shape also rebuilds the points, yet observers hear of it once.
    EXPECT_EQ(notifications, 1);
    const GXPenDotList dots = source.splineDots();
    ASSERT_GE(dots.size(), 4);
    // A closed sub-path: the start object repeated at the end.
    EXPECT_EQ(dots.front(), dots.back());

    const auto outlines = source.bezierPathArray();
    ASSERT_NE(outlines, nullptr);
    // The half unit is a coarse check against the ideal circle. The comparison with the generator
    // further down is held to 1e-9.
    expectRectNear(outlines->bounds(), QRectF(0, 0, 128, 128), 0.5);
    // Every point of the outline lies on the circle inscribed in the square.
    for (const GXPenDot& dot : dots)
        EXPECT_NEAR(std::hypot(dot->point().x() - 64, dot->point().y() - 64), 64.0, 0.5);
    // The outline of the points is the circle the generator draws.
    const std::optional<BezierPath> circle = pathFlippedByTypeRect(compCircle, QRectF(0, 0, 128, 128), 0.0, none);
    ASSERT_TRUE(circle);
    expectRectNear(outlines->bounds(), circle->bounds(), 1e-9);

    source.setParam1(4.0);
    // A parameter change counts as one more change, which brings the total to two.
    EXPECT_EQ(notifications, 2);
    const GXPenDotList changed = source.splineDots();
    ASSERT_FALSE(changed.isEmpty());
    // Compares the entries themselves, not their coordinates: the new parameter must produce new
    // point objects.
    EXPECT_NE(changed.front(), dots.front());
    const std::optional<BezierPath> expected = pathFlippedByTypeRect(compCircle, QRectF(0, 0, 128, 128), 4.0, none);
    ASSERT_TRUE(expected);
    expectRectNear(source.bezierPathArray()->bounds(), expected->bounds(), 1e-9);
}

// Writes a source, reads it into a second one and compares the two, for shapes that are generated
// at each size as well as shapes stored as pen points.
TEST(GX3ShapeDataSourceTest, ArchivesRoundTripForSeveralTypes)
{
    for (const QString& name : {QStringLiteral("5-Point Star"), QStringLiteral("Rounded Rectangle"),
                                QStringLiteral("Rectangle"), QStringLiteral("Arrow"), QStringLiteral("Polygon")}) {
        GX3ShapeDataSource source(GXShape::shapeWithName(name));
        // Moves the second parameter off its default where there is one, from 2.0 to 3.0 for the
        // star and from 6.0 to 3.0 for the polygon. A reader that ignored the archive and used
        // defaults would then be caught. Other shapes get their own value back.
        source.setParam2(source.isParam2Enabled() ? 3.0 : source.param2());
        const auto outlines = source.bezierPathArrayForSize(QSizeF(128, 128));
        ASSERT_NE(outlines, nullptr);

        const QVariantMap archive = source.serialize();
        // The literal number pins the stored form, since existing archives depend on it. Text
        // sources store 0 under the same key.
        EXPECT_EQ(archive.value(GX3DataSource::key_layerSourceType).toInt(), 1);
        EXPECT_EQ(archive.value(GX3ShapeDataSource::key_shape).toInt(), typeFromString(name));
        // The placeholder flag is left out of the archive when it is false.
        EXPECT_FALSE(archive.contains(GX3DataSource::key_isBezierPathPlaceholder));

        const auto back = GX3DataSource::fromDictionary<GX3ShapeDataSource>(archive);
        ASSERT_NE(back, nullptr) << name.toStdString();
        ASSERT_NE(back->shape(), nullptr);
        EXPECT_EQ(back->shape()->type(), typeFromString(name));
        EXPECT_EQ(back->param1(), source.param1());
        EXPECT_EQ(back->param2(), source.param2());
        EXPECT_EQ(back->allowTranformation(), source.allowTranformation());
        EXPECT_EQ(back->splineDots().size(), source.splineDots().size());
        const auto read = back->bezierPathArrayForSize(QSizeF(128, 128));
        ASSERT_NE(read, nullptr);
        // Points travel as text: the outline comes back to within rounding.
        ASSERT_EQ(read->count(), outlines->count()) << name.toStdString();
        EXPECT_EQ(read->countElementsTotal(), outlines->countElementsTotal()) << name.toStdString();
        expectRectNear(read->bounds(), outlines->bounds(), 1e-6);
    }
}

// The types 0, 1 and -5 name no shape that can be generated, so the source has to keep a null
// shape and fall back on the path in the archive.
TEST(GX3ShapeDataSourceTest, ArchivesWithoutAGeneratedShapeShowTheStoredPath)
{
    // The oval starts at (3, 4) and is not square, so moving it to the origin or fitting it to a
    // requested size would break the equality below.
    const BezierPath stored = BezierPath::bezierPathWithOvalInRect(QRectF(3, 4, 50, 20));
    const QByteArray path = *Core3ArchiveCoders::archivedBezierPath(stored);
    for (int type : {0, 1, -5}) {
        // The keys are spelled out instead of taken from the constants, so renaming a stored key
        // makes this test fail.
        const QVariantMap archive{{"layer source type", 1}, {"path", path}, {"shape", type}};
        const auto source = GX3DataSource::fromDictionary<GX3ShapeDataSource>(archive);
        ASSERT_NE(source, nullptr) << type;
        EXPECT_EQ(source->shape(), nullptr) << type;
        for (const QSizeF& size : {QSizeF(128, 128), QSizeF(10, 900)}) {
            const auto outlines = source->bezierPathArrayForSize(size);
            ASSERT_NE(outlines, nullptr);
            ASSERT_EQ(outlines->count(), 1);
            // The stored path comes back unscaled, for 128 by 128 and for 10 by 900 alike.
            EXPECT_EQ(outlines->objectAtIndex(0), stored);
        }
    }
}

// Replaces one entry of a good archive at a time. A wrong type, a number that is not finite or a
// shape number that is not a 32-bit integer refuses the whole archive, while a well-formed but
// senseless value is accepted and must be coped with later.
TEST(GX3ShapeDataSourceTest, HostileArchives)
{
    // Polygon is the base because its second parameter is in use, so the extreme corner counts
    // concern a value the shape really reads.
    const QVariantMap good = GX3ShapeDataSource(GXShape::shapeWithName("Polygon")).serialize();
    struct Case
    {
        const char* what;
        QString key;
        QVariant value;
        // The expected result of reading the archive; rows with true go on to ask for outlines.
        bool read;
    };
    const std::vector<Case> cases = {
        {"shape as text", "shape", QStringLiteral("Polygon"), false},
        {"shape beyond 32 bits", "shape", 1e20, false},
        {"shape not whole", "shape", 16.5, false},
        {"shape unknown", "shape", 9999, true},
        {"parameter as text", "shape param 1", QStringLiteral("4"), false},
        {"parameter not a number", "shape param 2", std::numeric_limits<double>::quiet_NaN(), false},
        {"parameter infinite", "shape param 2", std::numeric_limits<double>::infinity(), false},
        {"huge corner count", "shape param 2", 1e12, true},
        {"negative corner count", "shape param 2", -1e6, true},
        {"points of the wrong type", "spline dots", QStringLiteral("none"), false},
        {"point entry of the wrong type", "spline dots", QVariantList{42}, false},
        {"no points", "spline dots", QVariantList{}, true},
        {"path of the wrong type", "path", 5, false},
        {"allow transformation as text", "allow transformation", QStringLiteral("yes"), false},
    };
    for (const Case& c : cases) {
        // A new copy per row, so damage from one row does not carry over into the next.
        QVariantMap archive = good;
        archive.insert(c.key, c.value);
        GX3ShapeDataSource source;
        EXPECT_EQ(source.deserialize(archive, 1094.0), c.read) << c.what;
        if (!c.read)
            continue;
        // Whatever was read, asking for outlines neither fails nor hangs.
        source.bezierPathArrayForSize(QSizeF(64, 64));
        // Sends the value just read through the setter as well, since setting a parameter is
        // another way to the points.
        source.setParam2(source.param2());
    }
}

TEST(GXShapeTest, NamesTypesAndSizes)
{
    EXPECT_EQ(GXShape::shapeWithName("Horizontal Line")->type(), 0);
    // An unknown name gives type 0, the same as "Horizontal Line", so the type alone cannot tell a
    // failed lookup from that shape.
    EXPECT_EQ(GXShape::shapeWithName("no such shape")->type(), 0);
    // This local hides the file's sentinel of the same name for the rest of the test.
    const auto none = GXShape::shapeWithName("no such shape");
    const auto outlines = none->bezierPathArrayWithRect(QRectF(0, 0, 10, 10));
    // Type 0 yields an empty array and not null, so callers may count it without a null check.
    ASSERT_NE(outlines, nullptr);
    EXPECT_EQ(outlines->count(), 0);
    EXPECT_TRUE(none->isSmartShape());
    EXPECT_EQ(none->size(), QSizeF(128, 128));

    const auto star = GXShape::shapeWithName("5-Point Star");
    EXPECT_EQ(star->type(), 30);
    EXPECT_TRUE(star->isSmartShape());
    const auto first = star->bezierPathArrayWithRect(QRectF(10, 20, 64, 32));
    // The shape remembers the last outline it made together with its rectangle, and hands out that
    // same array until another rectangle is asked for.
    EXPECT_EQ(star->bezierPathArray(), first);
    EXPECT_EQ(star->cachedRect(), QRectF(10, 20, 64, 32));
    ASSERT_EQ(first->count(), 1);
    EXPECT_TRUE(QRectF(10, 20, 64, 32).adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(first->bounds()));
    // A star kept to its proportions could be no wider than the 32 of the height, so a greater
    // width shows that it is stretched into the 64 by 32 rectangle.
    EXPECT_GT(first->bounds().width(), 32.0);
    const auto second = star->bezierPathArrayWithRect(QRectF(0, 0, 5, 5));
    EXPECT_NE(second, first);
    ASSERT_TRUE(star->bezierPathWithRect(QRectF(0, 0, 5, 5)));
    EXPECT_TRUE(star->description().contains("type: 5-Point Star\nrect: "));
    EXPECT_TRUE(GXShape::shapeWithType(0)->description().contains("type: general\n"));
}

// A custom shape maps its own bounds onto the target rectangle, each axis scaled separately. For
// the 100 by 100 target, x grows by 100/20 = 5 and y by 100/40 = 2.5, so the corner (30, 50) lands
// on ((30-10)*5, (50-10)*2.5) = (100, 100).
TEST(GXShapeTest, CustomShapesFillTheRectangleAndShareTheirOutlinesWhenCopied)
{
    BezierPath path;
    path.moveTo(QPointF(10, 10));
    path.lineTo(QPointF(30, 10));
    path.lineTo(QPointF(30, 50));
    path.closePath();
    const auto wrapped = arrayWith(path);
    const auto custom = GXShape::shapeWithBezierPathArray(wrapped);
    EXPECT_EQ(custom->type(), 1);
    EXPECT_FALSE(custom->isSmartShape());
    EXPECT_EQ(custom->size(), QSizeF(20, 40));
    // Before any request the cached rectangle is the outline's own bounds, offset included.
    EXPECT_EQ(custom->cachedRect(), QRectF(10, 10, 20, 40));

    for (const QRectF& rect : {QRectF(0, 0, 100, 100), QRectF(5, 6, 7, 8)}) {
        const auto mapped = custom->bezierPathArrayWithRect(rect);
        ASSERT_NE(mapped, nullptr);
        EXPECT_NE(mapped, wrapped);
        expectRectNear(mapped->bounds(), rect, 1e-9);
    }
    // Mapping works on a new array; the wrapped one is shared with copies and must keep its
    // coordinates.
    EXPECT_EQ(wrapped->bounds(), QRectF(10, 10, 20, 40));

    const auto copy = custom->copy();
    EXPECT_EQ(copy->bezierPathArray(), wrapped);
    const auto parametric = GXShape::shapeWithType(17);
    // Fills the cache first, so the null outline of the copy shows that a parametric shape is
    // copied without its cache and generates again on demand.
    parametric->bezierPathArrayWithRect(QRectF(0, 0, 1, 1));
    const auto parametricCopy = parametric->copy();
    EXPECT_EQ(parametricCopy->type(), 17);
    EXPECT_EQ(parametricCopy->bezierPathArray(), nullptr);

    // A flat custom outline keeps its extent in the flat direction.
    BezierPath line;
    // The line has zero height, so a plain scale of 50/0 would give infinity and then spoil the
    // coordinates.
    line.moveTo(QPointF(0, 5));
    line.lineTo(QPointF(10, 5));
    const auto flat = GXShape::shapeWithBezierPathArray(arrayWith(line))->bezierPathArrayWithRect(QRectF(0, 0, 50, 50));
    ASSERT_EQ(flat->count(), 1);
    const QRectF points = flat->objectAtIndex(0).controlPointBounds();
    EXPECT_TRUE(std::isfinite(points.width()) && std::isfinite(points.y()));
    // A null array is accepted and measures as zero by zero.
    EXPECT_EQ(GXShape::shapeWithBezierPathArray(nullptr)->size(), QSizeF(0, 0));
}

// A custom shape also gets pen points, and these already fill the 128 square: the 10 by 20
// rectangle is scaled by 12.8 across and 6.4 down.
TEST(GX3ShapeDataSourceTest, FreshCustomShapeShowsTheOutlineOfItsPoints)
{
    const auto custom = GXShape::shapeWithBezierPathArray(
        arrayWith(BezierPath::bezierPathWithRect(QRectF(0, 0, 10, 20))));
    GX3ShapeDataSource source(custom);
    EXPECT_FALSE(source.splineDots().isEmpty());
    const auto outlines = source.bezierPathArray();
    ASSERT_NE(outlines, nullptr);
    expectRectNear(outlines->bounds(), QRectF(0, 0, 128, 128), 1e-9);
}
