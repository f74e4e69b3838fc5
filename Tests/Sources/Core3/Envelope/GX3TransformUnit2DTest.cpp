/*
 * Checks the warping unit that bends bezier outlines according to a numeric kind, two factors and,
 * for some kinds, a spline grid. Most tests set the kind first, then factors or grid, and then
 * warp an outline or query the result. They share two threads of state: the cache flag, which a
 * warp sets and a change clears, and the grid, which appears on demand and depends on the kind.
 * Two local helpers build the source rectangle and flatten paths to points, and a small spy counts
 * signals. The later tests cover archiving, refused input, seeded jitter and the link to a layer.
 */
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"

#include "Sources/Core3/Envelope/GXSplines.h"
#include "Sources/Core3/Envelope/GXTransformConverter.h"
#include "Sources/Core3/Layer/GX3Layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Counts the signals a unit sends, by name.
struct UnitSignals
{
    // The lambdas capture this and the connections have no receiver object, so they last as long
    // as the unit does. The spy must therefore stay at its address, uncopied, for as long as the
    // unit can still signal.
    explicit UnitSignals(GX3TransformUnit2D& unit)
    {
        QObject::connect(&unit, &GX3TransformUnit2D::cacheValidChanged, [this](bool valid) {
            ++cacheValid;
            lastCacheValid = valid;
        });
        QObject::connect(&unit, &GX3TransformUnit2D::factor1Changed, [this] { ++factor1; });
        QObject::connect(&unit, &GX3TransformUnit2D::transformTypeChanged, [this] { ++type; });
        QObject::connect(&unit, &GX3TransformUnit2D::splinesChanged, [this] { ++splines; });
    }
    int total() const { return cacheValid + factor1 + type + splines; }

    int cacheValid = 0;
    // Starts as true so that a later false proves a signal arrived carrying that value.
    bool lastCacheValid = true;
    int factor1 = 0;
    int type = 0;
    int splines = 0;
};

// Flattens a path for comparison with a tolerance. A curve gives all its stored points, a close
// gives none and other elements give their first point. Element types are lost, so a match here
// says nothing about them.
std::vector<QPointF> pointsOf(const BezierPath& path)
{
    std::vector<QPointF> points;
    for (const BezierPath::Element& e : path.elements()) {
        if (e.type == BezierPathElement::CurveTo)
            points.insert(points.end(), e.points.begin(), e.points.end());
        else if (e.type != BezierPathElement::ClosePath)
            points.push_back(e.points[0]);
    }
    return points;
}

GXBezierPathArray rectangleArray(const QRectF& rect)
{
    // The target size is what lets a warp cut the outline into pieces. It holds only the size, so
    // the rectangle's origin lives in the path alone.
    GXBezierPathArray array = GXBezierPathArray::bezierPathArrayWithPath(BezierPath::bezierPathWithRect(rect));
    array.setTargetSize(rect.size());
    return array;
}

} // namespace

TEST(GX3TransformUnit2DTest, NewUnitMovesOutlinesToTheOriginWithoutBendingThem)
{
    GX3TransformUnit2D unit;
    EXPECT_EQ(unit.transformType(), 301);
    EXPECT_EQ(unit.factor1(), 0.0);
    EXPECT_FALSE(unit.cacheValid());
    EXPECT_EQ(unit.currentSplines(), nullptr);
    UnitSignals spy(unit);

    const GXBezierPathArray source = rectangleArray(QRectF(10, 20, 100, 50));
    const std::optional<GXBezierPathArray> warped = unit.transformBezierPathArray(source);
    ASSERT_TRUE(warped);
    ASSERT_EQ(warped->count(), 1);
    // Not subdivided: the same elements, moved by minus the bounds' origin.
    const BezierPath expected = source.objectAtIndex(0).transformed(QTransform::fromTranslate(-10, -20));
    // Exact equality is possible because whole numbers are shifted by whole numbers: the corner
    // (110, 70) becomes (100, 50).
    EXPECT_EQ(warped->objectAtIndex(0), expected);
    // Valid after the warp, and nobody told.
    EXPECT_TRUE(unit.cacheValid());
    EXPECT_EQ(spy.cacheValid, 0);
}

TEST(GX3TransformUnit2DTest, EveryOtherKindSubdividesAndCarriesItsBoundingPath)
{
    GX3TransformUnit2D unit;
    // factor1 is still 0 here, so the extra elements below come from subdividing and not from a
    // bend.
    unit.setTransformType(6);
    const GXBezierPathArray source = rectangleArray(QRectF(0, 0, 100, 50));
    const std::optional<GXBezierPathArray> warped = unit.transformBezierPathArray(source);
    ASSERT_TRUE(warped);
    EXPECT_GT(warped->objectAtIndex(0).elementCount(), source.objectAtIndex(0).elementCount());
    // The arch's bounding path has 50 pieces per long edge.
    GXBezierPathArray result = *warped;
    // The two long edges account for 100 of these elements, leaving three for the rest of the
    // outline.
    EXPECT_EQ(result.boundPath().elementCount(), 103);
    // The argument is left as it was.
    EXPECT_TRUE(source.isEqualTo(rectangleArray(QRectF(0, 0, 100, 50))));
    // An empty array yields no result at all rather than an empty array, so callers must test the
    // optional before using it.
    EXPECT_FALSE(unit.transformBezierPathArray(GXBezierPathArray()));

    // With a factor the subdivided upper edge bows up by 0.75 · f1 · h.
    unit.setFactor1(0.5);
    const std::optional<GXBezierPathArray> bent = unit.transformBezierPathArray(source);
    ASSERT_TRUE(bent);
    // The expected height is 50 + 18.75 = 68.75.
    EXPECT_NEAR(bent->bounds().height(), 50 + 0.75 * 0.5 * 50, 0.5);
    // A single path carries no target size, so it is not cut into pieces:
    // only its corners are bent.
    const std::optional<BezierPath> one = unit.transformBezierPath(BezierPath::bezierPathWithRect(QRectF(0, 0, 100, 50)));
    ASSERT_TRUE(one);
    // The factor is still 0.5, so unchanged bounds mean that this bend leaves the four corners
    // where they are.
    EXPECT_EQ(one->bounds(), QRectF(0, 0, 100, 50));
}

TEST(GX3TransformUnit2DTest, SettersNotifyOnlyOnChange)
{
    GX3TransformUnit2D unit;
    // Warping first makes the cache valid. Without this the unit would start out invalid and the
    // factor change below would have no transition to announce.
    unit.transformBezierPathArray(rectangleArray(QRectF(0, 0, 10, 10)));
    ASSERT_TRUE(unit.cacheValid());
    UnitSignals spy(unit);

    // Both values are those a new unit already has, so neither the property signals nor the cache
    // signal may fire.
    unit.setFactor1(0.0);
    unit.setTransformType(301);
    EXPECT_EQ(spy.total(), 0);

    unit.setFactor1(0.25);
    EXPECT_EQ(spy.factor1, 1);
    EXPECT_EQ(spy.cacheValid, 1);
    EXPECT_FALSE(spy.lastCacheValid);

    // Values that are not finite are refused outright.
    unit.setFactor1(std::numeric_limits<double>::quiet_NaN());
    unit.setFactor2(std::numeric_limits<double>::infinity());
    EXPECT_EQ(unit.factor1(), 0.25);
    // The spy has no counter for factor2, so its refusal shows only in the value staying at its
    // initial 0.
    EXPECT_EQ(unit.factor2(), 0.0);
    EXPECT_EQ(spy.factor1, 1);

    unit.setTransformType(4);
    EXPECT_EQ(spy.type, 1);
    EXPECT_EQ(spy.cacheValid, 1); // already invalid: no second announcement
}

TEST(GX3TransformUnit2DTest, GridFollowsTheKind)
{
    GX3TransformUnit2D unit;
    unit.setTransformType(19);
    // This local pointer keeps the grid alive after the unit drops it, so the address compared
    // below cannot be reused by another grid.
    std::shared_ptr<GXSplines> grid = GXSplines::splinesWithTransform(19, QSizeF(300, 100), 3);
    unit.setSplines(grid);
    EXPECT_EQ(unit.segmentCount(), 3u);

    unit.setTransformType(20);
    // Kinds 19 and 20 share a grid: the very same object must survive the switch, not an equal
    // copy, or edited handles would be lost.
    EXPECT_EQ(unit.currentSplines(), grid.get());
    unit.setTransformType(19);
    unit.setTransformType(5);
    // Kind 5 has no use for the grid, so it is dropped. currentSplines() only looks and does not
    // create one, which is why null can be seen here.
    EXPECT_EQ(unit.currentSplines(), nullptr);
    EXPECT_EQ(unit.segmentCount(), 0u);
    EXPECT_TRUE(unit.transformDots().isEmpty());

    // The next warp makes an empty grid for the non-spline kind.
    unit.transformBezierPathArray(rectangleArray(QRectF(0, 0, 10, 10)));
    ASSERT_NE(unit.currentSplines(), nullptr);
    EXPECT_EQ(unit.currentSplines()->countPoints(), 0u);
    EXPECT_EQ(unit.segmentCount(), 0u);
}

TEST(GX3TransformUnit2DTest, GridHandles)
{
    GX3TransformUnit2D unit;
    unit.setTransformType(18);
    // Without a grid a handle is refused and nothing is invalidated.
    ASSERT_EQ(unit.currentSplines(), nullptr);
    // The flag is set by hand so that a wrongly cleared cache would show after the refused handle.
    unit.setCacheValid(true);
    EXPECT_FALSE(unit.setDot(GXDot(GXDot::DT_SPLINE, {5, 5}, 0)));
    EXPECT_TRUE(unit.cacheValid());

    unit.setSplines(GXSplines::splinesWithTransform(18, QSizeF(100, 50)));
    // Set again because the next check must see setDot() itself clear the flag, whatever
    // setSplines() did to it.
    unit.setCacheValid(true);
    EXPECT_TRUE(unit.setDot(GXDot(GXDot::DT_SPLINE, {5, 5}, 0)));
    EXPECT_FALSE(unit.cacheValid());
    EXPECT_EQ(unit.splines()->numPoint(0), QPointF(5, 5));
    EXPECT_EQ(unit.transformDots().size(), 4);

    unit.setCacheValid(true);
    unit.transormAllDots(QTransform::fromTranslate(10, 0));
    EXPECT_FALSE(unit.cacheValid());
    // Point 1 began at the corner (100, 0) of the 100 by 50 grid and moves by 10. Point 0 was
    // edited above, so it would not show the original layout.
    EXPECT_EQ(unit.splines()->numPoint(1), QPointF(110, 0));

    // A kind without a grid ignores moving all handles.
    GX3TransformUnit2D plain;
    plain.setTransformType(6);
    plain.setCacheValid(true);
    plain.transormAllDots(QTransform::fromTranslate(10, 0));
    EXPECT_TRUE(plain.cacheValid());
    EXPECT_EQ(plain.currentSplines(), nullptr);
}

TEST(GX3TransformUnit2DTest, MustDividePath)
{
    struct Case { qint32 type; double f1; double f2; bool expected; };
    // Kinds 0 and 13 divide once the magnitude of f1 reaches 0.05, the limit included. Kind 3
    // measures f1 from −1 instead, so −0.95 is 0.05 away and divides while −0.96 does not. Kind 16
    // needs both: f1 far enough from 0 and f2 far enough from −1. Kinds 4, 14, 22, 24 and 500
    // divide even at zero factors, whereas 25, 300 and 301 stay whole even at 1.
    const std::vector<Case> cases{
        {0, 0.05, 0, true},   {0, 0.049, 0, false}, {13, -0.05, 0, true}, {17, 0.01, 0, false},
        {3, -0.95, 0, true},  {3, -0.96, 0, false}, {4, 0.0, 0, true},    {14, 0, 0, true},
        {22, 0, 0, true},     {24, 0, 0, true},     {16, 0.5, -1, false}, {16, 0.5, -0.95, true},
        {16, 0.01, 1, false}, {25, 1, 1, false},    {300, 1, 1, false},   {301, 1, 1, false},
        {500, 0, 0, true},
    };
    for (const Case& c : cases) {
        // A fresh unit per row keeps factors and grid from leaking into the next case.
        GX3TransformUnit2D unit;
        unit.setTransformType(c.type);
        unit.setFactor1(c.f1);
        unit.setFactor2(c.f2);
        EXPECT_EQ(unit.mustDividePath(), c.expected) << "type " << c.type << " f1 " << c.f1 << " f2 " << c.f2;
    }
}

TEST(GX3TransformUnit2DTest, ExtentForSize)
{
    GX3TransformUnit2D unit;
    EXPECT_EQ(unit.extentForSize(QSizeF(200, 100)), QRectF(0, 0, 200, 100));

    // The slant moves the corners: the upper edge leans left by g·w·(1 + v).
    unit.setTransformType(1);
    unit.setFactor1(0.5);
    const QRectF slant = unit.extentForSize(QSizeF(200, 100));
    // Corners at x −50, 100, 50, −100, moved so the extent starts at 0.
    EXPECT_NEAR(slant.x(), 0, 1e-9);
    // The outermost corners, −100 and 100, give the width of 200.
    EXPECT_NEAR(slant.width(), 200, 1e-9);
    EXPECT_NEAR(slant.height(), 100, 1e-9);
    // The circle puts the lower corners on radius w and the upper ones on
    // w + h, at both ends of the horizontal diameter.
    unit.setTransformType(14);
    // The unit is reused, so the slant's factor has to be cleared before the circle is measured.
    unit.setFactor1(0.0);
    // The outer radius is 200 + 100 = 300, and the diameter twice that.
    EXPECT_NEAR(unit.extentForSize(QSizeF(200, 100)).width(), 600, 1e-9);

    // A zero size gives the zero rectangle, never NaN.
    for (qint32 type : {0, 6, 14, 15, 301}) {
        unit.setTransformType(type);
        const QRectF extent = unit.extentForSize(QSizeF(0, 0));
        // Dividing by a zero width or height would give NaN or infinity. The height is checked
        // only for being finite, the width also for being exactly 0.
        EXPECT_TRUE(std::isfinite(extent.width()) && std::isfinite(extent.height())) << type;
        EXPECT_EQ(extent.width(), 0.0) << type;
    }
}

TEST(GX3TransformUnit2DTest, ArchiveRoundTrip)
{
    GX3TransformUnit2D unit;
    unit.setTransformType(19);
    unit.setFactor1(0.3);
    unit.setFactor2(-0.7);
    unit.setSplines(GXSplines::splinesWithTransform(19, QSizeF(300, 100), 5));

    const QVariantMap dict = unit.serialize();
    EXPECT_EQ(dict.value(GX3TransformUnit2D::key_transformType).toInt(), 19);
    // Factors are archived in single precision, so 0.3 comes back as the nearest float widened to
    // double and would not equal the double 0.3.
    EXPECT_EQ(dict.value(GX3TransformUnit2D::key_transformFactor1).toDouble(), double(0.3f));
    ASSERT_TRUE(dict.contains(GX3TransformUnit2D::key_transformSplines));

    // A unit whose lazily made grid has one strip reads back five.
    GX3TransformUnit2D copy;
    copy.setTransformType(19);
    ASSERT_EQ(copy.segmentCount(), 0u);
    // Calling splines() creates the missing grid, unlike currentSplines() and segmentCount(). The
    // copy then holds a one-strip grid that reading must replace.
    copy.splines();
    ASSERT_EQ(copy.segmentCount(), 1u);
    UnitSignals spy(copy);
    ASSERT_TRUE(copy.deserialize(dict, 1094.0));
    // Reading an archive is silent: kind, factors and grid change without a signal, so whoever
    // calls it has to refresh anything that depends on them.
    EXPECT_EQ(spy.total(), 0);
    EXPECT_EQ(copy.transformType(), 19);
    EXPECT_EQ(copy.factor1(), double(0.3f));
    EXPECT_EQ(copy.factor2(), double(-0.7f));
    EXPECT_EQ(copy.segmentCount(), 5u);
    // The factors were already rounded to floats on the first write, so writing them again loses
    // nothing and the dictionaries match exactly.
    EXPECT_EQ(copy.serialize(), dict);

    // A unit without a grid writes none; a missing kind reads as kind 0.
    GX3TransformUnit2D bare;
    EXPECT_FALSE(bare.serialize().contains(GX3TransformUnit2D::key_transformSplines));
    GX3TransformUnit2D fromEmpty;
    ASSERT_TRUE(fromEmpty.deserialize(QVariantMap(), 1094.0));
    // This differs from a newly made unit, whose kind is 301.
    EXPECT_EQ(fromEmpty.transformType(), 0);
}

TEST(GX3TransformUnit2DTest, HostileArchivesAreRefusedAndChangeNothing)
{
    // Claims 2 splines and 100000 points but supplies a single entry, so trusting the counts would
    // read past the list.
    const QVariantMap badGrid{{key_transformCountSplines, 2}, {key_transformCountPoints, 100000},
                              {key_transformUpSpline, QVariantList{"{0, 0}"}}};
    struct Case { const char* what; QVariantMap dict; };
    // Each row has one bad value. Text is refused even where QVariant could convert it, 1e12 does
    // not fit a 32-bit kind, and 1e300 is finite as a double but exceeds the range of a float.
    const std::vector<Case> cases{
        {"kind as text", {{GX3TransformUnit2D::key_transformType, "18"}}},
        {"kind too large", {{GX3TransformUnit2D::key_transformType, 1e12}}},
        {"kind NaN", {{GX3TransformUnit2D::key_transformType, std::numeric_limits<double>::quiet_NaN()}}},
        {"factor as text", {{GX3TransformUnit2D::key_transformFactor1, "0.5"}}},
        {"factor NaN", {{GX3TransformUnit2D::key_transformFactor2, std::numeric_limits<double>::quiet_NaN()}}},
        {"factor beyond single precision", {{GX3TransformUnit2D::key_transformFactor1, 1e300}}},
        {"grid not a dictionary", {{GX3TransformUnit2D::key_transformSplines, QVariantList{1, 2}}}},
        {"grid with counts its lists lack", {{GX3TransformUnit2D::key_transformSplines, badGrid}}},
    };
    for (const Case& c : cases) {
        GX3TransformUnit2D unit;
        unit.setTransformType(18);
        unit.setFactor1(0.5);
        unit.setSplines(GXSplines::splinesWithTransform(18, QSizeF(10, 10)));
        GXSplines* grid = unit.currentSplines();
        const QVariantMap before = unit.serialize();
        QVariantMap dict = c.dict;
        // Adds a valid kind where the row has none, leaving the row's own entry as the only reason
        // to refuse. It differs from the unit's 18, so a half-applied read would show.
        if (!dict.contains(GX3TransformUnit2D::key_transformType))
            dict.insert(GX3TransformUnit2D::key_transformType, 7);
        EXPECT_FALSE(unit.deserialize(dict, 1094.0)) << c.what;
        EXPECT_EQ(unit.serialize(), before) << c.what;
        // Equal contents are not enough: the grid object itself must not have been replaced, since
        // others may hold its address.
        EXPECT_EQ(unit.currentSplines(), grid) << c.what;
    }
}

TEST(GX3TransformUnit2DTest, RandomKindRepeatsPerLayerAndDiffersBetweenLayers)
{
    const GXBezierPathArray source = rectangleArray(QRectF(0, 0, 100, 50));
    // Warps the same source twice with one unit. The results match only if the jitter starts again
    // from the seed rather than continuing where the first warp stopped.
    auto warp = [&](quint64 seed, double f1) {
        GX3TransformUnit2D unit;
        unit.setTransformType(22);
        unit.setFactor1(f1);
        unit.setRandomSeed(seed);
        std::optional<GXBezierPathArray> first = unit.transformBezierPathArray(source);
        std::optional<GXBezierPathArray> second = unit.transformBezierPathArray(source);
        EXPECT_TRUE(first && second && first->isEqualTo(*second));
        return *first;
    };
    const GXBezierPathArray a = warp(GX3TransformUnit2D::randomSeedForIdentifier("layer A"), 1.0);
    const GXBezierPathArray b = warp(GX3TransformUnit2D::randomSeedForIdentifier("layer B"), 1.0);
    EXPECT_FALSE(a.isEqualTo(b));

    // f1 = −1 jitters by nothing; the outline is only subdivided.
    const GXBezierPathArray calm = warp(1234, -1.0);
    // divideSelf() works in place, so it gets a copy and the shared source stays whole.
    GXBezierPathArray divided = source.copy();
    divided.divideSelf();
    divided.translateToZero();
    const std::vector<QPointF> got = pointsOf(calm.objectAtIndex(0));
    const std::vector<QPointF> want = pointsOf(divided.objectAtIndex(0));
    // Stops the test on a mismatch, because the loop indexes both lists by the length of the
    // first.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x(), want[i].x(), 1e-9);
        EXPECT_NEAR(got[i].y(), want[i].y(), 1e-9);
    }

    // The seed is fixed by the identifier's text alone.
    EXPECT_EQ(GX3TransformUnit2D::randomSeedForIdentifier("x"), GX3TransformUnit2D::randomSeedForIdentifier("x"));
    EXPECT_NE(GX3TransformUnit2D::randomSeedForIdentifier("x"), GX3TransformUnit2D::randomSeedForIdentifier("y"));
}

TEST(GX3TransformUnit2DTest, LinkedLayerSeedsTheJitterAndSizesTheGrid)
{
    // Declared before the unit so that it is destroyed after it; the unit is handed a plain
    // pointer to the layer.
    GX3Layer layer;
    layer.setSize(QSizeF(300, 120));
    GX3TransformUnit2D unit;
    unit.setLayer(&layer);
    EXPECT_EQ(unit.layer(), &layer);
    EXPECT_EQ(unit.randomSeed(), GX3TransformUnit2D::randomSeedForIdentifier(layer.identifier()));

    layer.setIdentifier(QStringLiteral("0F6A1C9E-0000-4000-8000-000000000001"));
    // The seed follows an identifier changed after linking, so it is not fixed at the moment
    // setLayer() is called.
    EXPECT_EQ(unit.randomSeed(),
              GX3TransformUnit2D::randomSeedForIdentifier(QStringLiteral("0F6A1C9E-0000-4000-8000-000000000001")));

    unit.setTransformType(18);
    ASSERT_NE(unit.splines(), nullptr);
    // No grid was set, so splines() makes one sized to the layer. Point 3 is the corner at full
    // width and height.
    EXPECT_EQ(unit.splines()->numPoint(3), QPointF(300, 120));
}
