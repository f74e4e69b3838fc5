#include "Sources/Core3/Layer/GX3DataProvider2D.h"

#include "Sources/Core3/Content/GX3ImageDataSource.h"
#include "Sources/Core3/Envelope/GXSplines.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Two "glyphs" away from the origin, so that placing at the origin shows.
GXBezierPathArray twoBoxes()
{
    GXBezierPathArray array = GXBezierPathArray::bezierPathArrayWithPath(BezierPath::bezierPathWithRect(QRectF(5, 5, 15, 20)));
    array.addObject(BezierPath::bezierPathWithRect(QRectF(25, 5, 20, 20)));
    return array;
}

struct Provider2DFixture
{
    Provider2DFixture()
        : source(std::make_shared<GX3DataSource>(twoBoxes())), unit(std::make_shared<GX3TransformUnit2D>())
    {
        provider.setTransformUnit(unit);
        provider.assignDataSource(source.get());
        QObject::connect(&provider, &GX3DataProvider2D::cacheValidChanged, [this](bool valid) {
            ++announcements;
            lastAnnounced = valid;
        });
    }

    std::shared_ptr<GX3DataSource> source;
    std::shared_ptr<GX3TransformUnit2D> unit;
    GX3DataProvider2D provider;
    int announcements = 0;
    bool lastAnnounced = true;
};

double highestYNearX(const BezierPath& path, double x)
{
    double best = -1e300;
    const std::vector<std::vector<QPointF>> polygons = path.flattenedPolygons();
    for (const std::vector<QPointF>& polygon : polygons)
        for (const QPointF& p : polygon)
            if (std::abs(p.x() - x) < 1.0)
                best = std::max(best, p.y());
    return best;
}

} // namespace

TEST(GX3DataProvider2DTest, NewProviderHasNothing)
{
    GX3DataProvider2D provider;
    EXPECT_EQ(provider.dataSource(), nullptr);
    EXPECT_EQ(provider.transformUnit(), nullptr);
    EXPECT_FALSE(provider.cacheValid());
    EXPECT_FALSE(provider.isImageProvider());
    EXPECT_EQ(provider.sourceType(), -1);
    EXPECT_EQ(provider.extendSize(), QSizeF(0, 0));
    EXPECT_FALSE(provider.bezierPathForSize(QSizeF(10, 10)));
    EXPECT_TRUE(provider.instantBezierPathArrayForSize(QSizeF(10, 10)).isEmpty());
}

TEST(GX3DataProvider2DTest, OutlinesAreWarpedPlacedAtOriginAndStretched)
{
    Provider2DFixture f;
    // No envelope: the union of the source's outlines, at the origin,
    // stretched over the size.
    std::optional<BezierPath> plain = f.provider.bezierPathForSize(QSizeF(200, 100));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->bounds(), QRectF(0, 0, 200, 100));
    EXPECT_EQ(f.provider.extendSize(), QSizeF(200, 100));
    EXPECT_TRUE(f.provider.cacheValid());

    // An arch: the upper middle of the outline is the highest point, the
    // upper corners are lower, and the whole still fills the size.
    f.unit->setTransformType(6);
    f.unit->setFactor1(0.5);
    const GXBezierPathArray instant = f.provider.instantBezierPathArrayForSize(QSizeF(200, 100));
    ASSERT_EQ(instant.count(), 2);
    EXPECT_EQ(instant.bounds().topLeft(), QPointF(0, 0));
    const std::optional<BezierPath> arched = f.provider.bezierPathForSize(QSizeF(200, 100));
    ASSERT_TRUE(arched);
    EXPECT_NEAR(arched->bounds().width(), 200, 1e-6);
    EXPECT_NEAR(arched->bounds().height(), 100, 1e-6);
    EXPECT_NEAR(arched->bounds().x(), 0, 1e-6);
    // Upper corner: 20 high over 27.5 of arch height.
    EXPECT_NEAR(highestYNearX(*arched, 0.0), 100 * 20 / 27.5, 0.5);

    // Another size at the same envelope: the cached outline is stretched.
    const std::optional<BezierPath> wider = f.provider.bezierPathForSize(QSizeF(400, 100));
    ASSERT_TRUE(wider);
    EXPECT_NEAR(wider->bounds().width(), 400, 1e-6);
    EXPECT_EQ(f.provider.extendSize(), QSizeF(400, 100));
}

TEST(GX3DataProvider2DTest, ControlPointBoxFollowsTheOutlineThroughSizesAndEdits)
{
    Provider2DFixture f;
    f.unit->setTransformType(6);
    f.unit->setFactor1(0.5);
    const auto boxOfOutline = [&f](const QSizeF& size) {
        const std::optional<BezierPath> outline = f.provider.bezierPathForSize(size);
        return outline ? std::optional<QRectF>(outline->controlPointBounds()) : std::nullopt;
    };
    // Asked first, then at another size (the outline stretched), then after
    // an edit of the envelope (made again): always the outline's box.
    const struct
    {
        QSizeF size;
        bool editFirst;
    } steps[] = {{QSizeF(200, 100), false}, {QSizeF(400, 100), false}, {QSizeF(400, 100), true}};
    std::optional<QRectF> last;
    for (const auto& step : steps) {
        if (step.editFirst)
            f.unit->setFactor1(0.2);
        const std::optional<QRectF> box = f.provider.outlineControlPointBoundsForSize(step.size);
        ASSERT_TRUE(box) << step.size.width();
        EXPECT_EQ(*box, *boxOfOutline(step.size)) << step.size.width();
        if (!step.editFirst) {
            EXPECT_NE(box, last) << "a new size, a new box";
        }
        last = box;
    }
    GX3DataProvider2D none;
    EXPECT_FALSE(none.outlineControlPointBoundsForSize(QSizeF(10, 10)));
}

TEST(GX3DataProvider2DTest, FactorChangeInvalidatesOnce)
{
    Provider2DFixture f;
    f.unit->setTransformType(3);
    f.provider.bezierPathForSize(QSizeF(100, 50));
    ASSERT_TRUE(f.provider.cacheValid());
    f.announcements = 0;

    f.unit->setFactor1(0.3);
    EXPECT_EQ(f.announcements, 1);
    EXPECT_FALSE(f.lastAnnounced);
    EXPECT_FALSE(f.provider.cacheValid());
    // Still invalid: a second edit before the next render says nothing new.
    f.unit->setFactor1(0.4);
    EXPECT_EQ(f.announcements, 1);

    // Refilled silently, then the next edit is announced again, once.
    const std::optional<BezierPath> before = f.provider.bezierPathForSize(QSizeF(100, 50));
    EXPECT_TRUE(f.provider.cacheValid());
    EXPECT_EQ(f.announcements, 1);
    f.unit->setFactor1(-0.5);
    EXPECT_EQ(f.announcements, 2);
    const std::optional<BezierPath> after = f.provider.bezierPathForSize(QSizeF(100, 50));
    ASSERT_TRUE(before && after);
    EXPECT_NE(*before, *after);

    // The unit turning valid does not make the provider valid.
    f.unit->setFactor1(0.1);
    f.unit->setCacheValid(true);
    EXPECT_FALSE(f.provider.cacheValid());
}

TEST(GX3DataProvider2DTest, ReplacingUnitAndSource)
{
    Provider2DFixture f;
    f.provider.bezierPathForSize(QSizeF(10, 10));
    f.announcements = 0;

    // The old unit no longer reaches the provider; the new one does.
    auto fresh = std::make_shared<GX3TransformUnit2D>();
    f.provider.setTransformUnit(fresh);
    EXPECT_EQ(f.provider.transformUnit(), fresh.get());
    EXPECT_EQ(f.announcements, 1);
    f.provider.bezierPathForSize(QSizeF(10, 10));
    f.unit->setFactor1(0.5);
    EXPECT_TRUE(f.provider.cacheValid());
    fresh->setFactor1(0.5);
    EXPECT_FALSE(f.provider.cacheValid());
    EXPECT_EQ(f.announcements, 2);

    // The same source again changes nothing; nothing invalidates but keeps
    // the source.
    f.provider.bezierPathForSize(QSizeF(10, 10));
    f.provider.assignDataSource(f.source.get());
    EXPECT_TRUE(f.provider.cacheValid());
    f.provider.assignDataSource(nullptr);
    EXPECT_FALSE(f.provider.cacheValid());
    EXPECT_EQ(f.provider.dataSource(), f.source.get());

    // A new source resets the cache size.
    auto other = std::make_shared<GX3DataSource>(twoBoxes());
    f.provider.assignDataSource(other.get());
    EXPECT_EQ(f.provider.dataSource(), other.get());
    EXPECT_EQ(f.provider.extendSize(), QSizeF(0, 0));
    // Held weakly: the layer owns the source.
    other.reset();
    EXPECT_EQ(f.provider.dataSource(), nullptr);
    EXPECT_FALSE(f.provider.bezierPathForSize(QSizeF(10, 10)));
}

TEST(GX3DataProvider2DTest, PictureSourceHasNoOutline)
{
    GX3DataProvider2D provider;
    provider.setTransformUnit(std::make_shared<GX3TransformUnit2D>());
    GX3ImageDataSource picture;
    provider.assignDataSource(&picture);
    EXPECT_TRUE(provider.isImageProvider());
    EXPECT_FALSE(provider.isSourcePath());
    EXPECT_FALSE(provider.bezierPathForSize(QSizeF(100, 100)));
}

TEST(GX3DataProvider2DTest, GridOutlinesKeepTheirPlace)
{
    // A frame grid gives the outline the grid's place and size, whatever
    // size is asked for, and the size field is left alone.
    Provider2DFixture f;
    f.unit->setTransformType(18);
    f.unit->setSplines(GXSplines::splinesWithTransform(18, QSizeF(300, 100)));
    f.provider.assignSize(QSizeF(0, 0));
    const std::optional<BezierPath> framed = f.provider.bezierPathForSize(QSizeF(200, 50));
    ASSERT_TRUE(framed);
    EXPECT_NEAR(framed->bounds().width(), 300, 1e-6);
    EXPECT_NEAR(framed->bounds().height(), 100, 1e-6);
    EXPECT_EQ(f.provider.extendSize(), QSizeF(0, 0));
}

TEST(GX3DataProvider2DTest, DegenerateSizes)
{
    Provider2DFixture f;
    f.unit->setTransformType(14);
    for (const QSizeF& size : {QSizeF(0, 0), QSizeF(100, 0), QSizeF(0, 100)}) {
        const std::optional<BezierPath> path = f.provider.bezierPathForSize(size);
        if (!path)
            continue;
        const QRectF bounds = path->bounds();
        EXPECT_TRUE(std::isfinite(bounds.width()) && std::isfinite(bounds.height()));
    }
    // An empty source gives no outline.
    GX3DataProvider2D provider;
    GX3DataSource empty{GXBezierPathArray()};
    provider.assignDataSource(&empty);
    EXPECT_TRUE(provider.instantBezierPathArrayForSize(QSizeF(10, 10)).isEmpty());
    EXPECT_FALSE(provider.bezierPathForSize(QSizeF(10, 10)));
}

TEST(GX3DataProvider2DTest, ArchiveHoldsTheTransformUnit)
{
    Provider2DFixture f;
    f.unit->setTransformType(12);
    f.unit->setFactor1(0.25);
    const QVariantMap dict = f.provider.serialize();
    ASSERT_TRUE(dict.contains(GX3DataProvider2D::key_transformUnit));
    EXPECT_EQ(dict.value(GX3DataProvider2D::key_transformUnit).toMap(), f.unit->serialize());

    Provider2DFixture g;
    g.provider.bezierPathForSize(QSizeF(10, 10));
    g.announcements = 0;
    ASSERT_TRUE(g.provider.deserialize(dict, 1094.0));
    EXPECT_EQ(g.unit->transformType(), 12);
    EXPECT_EQ(g.unit->factor1(), 0.25);
    EXPECT_EQ(g.announcements, 1);

    // An empty dictionary keeps the unit and only invalidates.
    g.provider.bezierPathForSize(QSizeF(10, 10));
    ASSERT_TRUE(g.provider.deserialize(QVariantMap(), 1094.0));
    EXPECT_EQ(g.unit->transformType(), 12);
    EXPECT_FALSE(g.provider.cacheValid());

    // A unit archive of the wrong kind is refused and the unit kept.
    EXPECT_FALSE(g.provider.deserialize({{GX3DataProvider2D::key_transformUnit, QStringLiteral("bend")}}, 1094.0));
    EXPECT_FALSE(g.provider.deserialize(
        {{GX3DataProvider2D::key_transformUnit, QVariantMap{{GX3TransformUnit2D::key_transformType, "x"}}}}, 1094.0));
    EXPECT_EQ(g.unit->transformType(), 12);

    // A provider without a unit still writes one and reads one.
    GX3DataProvider2D bare;
    EXPECT_EQ(bare.serialize().value(GX3DataProvider2D::key_transformUnit).toMap()
                  .value(GX3TransformUnit2D::key_transformType).toInt(), 301);
    ASSERT_TRUE(bare.deserialize(dict, 1094.0));
    ASSERT_NE(bare.transformUnit(), nullptr);
    EXPECT_EQ(bare.transformUnit()->transformType(), 12);
}
