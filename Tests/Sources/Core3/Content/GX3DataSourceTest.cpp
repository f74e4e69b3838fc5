/*
 * Exercises the data source that supplies outline paths at a requested size, covering its
 * defaults, its dictionary form and its cache. Plain sources wrap a fixed array, return it at the
 * sizes tried and archive it as one united path. For the cache rules, CountingSource overrides
 * updateCache, so a test can tell a refill from a cache hit. SourceObserver records validity
 * changes and content notifications separately, because the two do not always occur together.
 */
#include "Sources/Core3/Content/GX3DataSource.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QColor>
#include <gtest/gtest.h>

#include <memory>

namespace {

BezierPath square(double x, double y, double side)
{
    return BezierPath::bezierPathWithRect(QRectF(x, y, side, side));
}

// The squares span 0 to 10 and 20 to 50 in x, so they do not overlap and their union still has two
// separate outlines.
GXBezierPathArray twoSquares()
{
    GXBezierPathArray array;
    array.addObject(square(0, 0, 10));
    array.addObject(square(20, 5, 30));
    return array;
}

// Counts the refills and records the size each was made for.
class CountingSource : public GX3DataSource
{
public:
    using GX3DataSource::GX3DataSource;
    // The requested size is already in cacheSize() when this runs. The square takes its side from
    // the width alone, so a request for 50 by 60 gives a 50 by 50 outline, and the bounds reveal
    // which size the cache was made for.
    void updateCache() override
    {
        ++updates;
        sizes.push_back(cacheSize());
        auto array = std::make_shared<GXBezierPathArray>();
        array->addObject(square(0, 0, cacheSize().width()));
        setCachedBezierPathArray(array);
    }
    int updates = 0;
    std::vector<QSizeF> sizes;
};

using core3test::SourceObserver;

} // namespace

TEST(GX3DataSourceTest, FreshSourceHasNoCacheAndAllowsTransformations)
{
    GX3DataSource source;
    EXPECT_FALSE(source.cacheValid());
    EXPECT_EQ(source.cacheSize(), QSizeF(0, 0));
    EXPECT_TRUE(source.allowTranformation());
    EXPECT_FALSE(source.isPlaceholderForBezierPath());
    EXPECT_EQ(source.sourceType(), GX3SourceTypePath);
    EXPECT_FALSE(source.isEmpty());
    EXPECT_FALSE(source.isImageSource());
    EXPECT_FALSE(source.isTextSource());
    EXPECT_EQ(source.param1(), 0.0);
    // The base source has no parameters: the setter is accepted but the value stays 0, in line
    // with isParam1Enabled() being false.
    source.setParam1(5.0);
    EXPECT_EQ(source.param1(), 0.0);
    EXPECT_FALSE(source.isParam1Enabled());
    EXPECT_FALSE(source.isParam2Enabled());
    EXPECT_EQ(source.oneStringHeightAspect(), 1.0f);
    EXPECT_EQ(source.oneStringHeightAspectOldVersion(), 1.0f);
    EXPECT_EQ(source.bezierPathArray(), nullptr);
    EXPECT_TRUE(source.image().isNull());
}

TEST(GX3DataSourceTest, PlainSourceHandsOutItsArrayAtEverySizeAndArchivesTheUnion)
{
    auto array = std::make_shared<const GXBezierPathArray>(twoSquares());
    GX3DataSource source(array);
    EXPECT_TRUE(source.isPlaceholderForBezierPath());
    // Compares shared pointers, so the source must hand out the very same array and not an equal
    // copy. The loop below expects this even for the empty size.
    EXPECT_EQ(source.bezierPathArray(), array);
    for (const QSizeF& size : {QSizeF(1, 1), QSizeF(500, 20), QSizeF(0, 0)})
        EXPECT_EQ(source.bezierPathArrayForSize(size), array);

    const QVariantMap archive = source.serialize();
    // The literal 3 pins the number stored in archives; renumbering the source types would change
    // what existing archives mean.
    EXPECT_EQ(archive.value(GX3DataSource::key_layerSourceType).toInt(), 3);
    EXPECT_EQ(archive.value(GX3DataSource::key_allowTransformation), QVariant(true));
    EXPECT_EQ(archive.value(GX3DataSource::key_isBezierPathPlaceholder), QVariant(true));
    ASSERT_EQ(archive.value(GX3DataSource::key_path).metaType(), QMetaType::fromType<QByteArray>());

    const std::shared_ptr<GX3DataSource> back = GX3DataSource::fromDictionary(archive);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isPlaceholderForBezierPath());
    const auto outlines = back->bezierPathArray();
    ASSERT_NE(outlines, nullptr);
    // Two squares went in but one path comes back, because the archive stores the union and not
    // the separate array entries.
    ASSERT_EQ(outlines->count(), 1);
    EXPECT_EQ(outlines->objectAtIndex(0), *array->unionPath());
}

TEST(GX3DataSourceTest, ArchivesWithoutUsablePathAreNotPlainSources)
{
    // The braces matter: with parentheses this line would declare a function instead of creating a
    // source.
    GX3DataSource empty{GXBezierPathArray()};
    const QVariantMap archive = empty.serialize();
    EXPECT_FALSE(archive.contains(GX3DataSource::key_isBezierPathPlaceholder));
    EXPECT_FALSE(archive.contains(GX3DataSource::key_path));
    EXPECT_EQ(GX3DataSource::fromDictionary(archive), nullptr);

    // A source that is no placeholder (as a pen path) writes the two base
    // keys only.
    GX3DataSource pen;
    const QVariantMap penArchive = pen.serialize();
    // QVariantMap::keys() returns the keys in ascending order, so the expected list has to be in
    // that order too.
    EXPECT_EQ(penArchive.keys(), (QStringList{GX3DataSource::key_allowTransformation, GX3DataSource::key_layerSourceType}));
}

TEST(GX3DataSourceTest, ReadingTheBaseKeys)
{
    const QByteArray path = *Core3ArchiveCoders::archivedBezierPath(square(1, 2, 3));
    const QByteArray colour = *KeyedArchiver::archivedData(QColor(Qt::red));
    // When read is false, fromDictionary must return null, and allow and paths are then not
    // examined.
    struct Case
    {
        const char* what;
        QVariantMap archive;
        bool read;
        bool allow;
        int paths; // outline paths after reading
    };
    // A path entry that is missing or not a byte array makes the whole read fail. Bytes that do
    // not decode to a path still give a source, but with an empty outline array. For the flag, a
    // missing key means true and the number 0 means false, while a string or a list is refused.
    const std::vector<Case> cases = {
        {"no allow key", {{"path", path}}, true, true, 1},
        {"allow off", {{"path", path}, {"allow transformation", false}}, true, false, 1},
        {"allow as a number", {{"path", path}, {"allow transformation", 0}}, true, false, 1},
        {"no path", {{"allow transformation", true}}, false, true, 0},
        {"path of garbage", {{"path", QByteArray("garbage")}}, true, true, 0},
        {"path archive of a colour", {{"path", colour}}, true, true, 0},
        {"path of the wrong type", {{"path", QStringLiteral("M 0 0")}}, false, true, 0},
        {"allow of the wrong type", {{"path", path}, {"allow transformation", QStringLiteral("yes")}}, false, true, 0},
        {"allow as a list", {{"path", path}, {"allow transformation", QVariantList{true}}}, false, true, 0},
    };
    for (const Case& c : cases) {
        const std::shared_ptr<GX3DataSource> source = GX3DataSource::fromDictionary(c.archive);
        EXPECT_EQ(source != nullptr, c.read) << c.what;
        if (!source)
            continue;
        EXPECT_EQ(source->allowTranformation(), c.allow) << c.what;
        EXPECT_FALSE(source->cacheValid()) << c.what;
        const auto outlines = source->bezierPathArray();
        ASSERT_NE(outlines, nullptr) << c.what;
        EXPECT_EQ(outlines->count(), c.paths) << c.what;
    }
}

TEST(GX3DataSourceTest, RefillsRunOncePerSizeAndNaturalSizeIs128)
{
    CountingSource source;
    source.bezierPathArrayForSize(QSizeF(50, 60));
    source.bezierPathArrayForSize(QSizeF(50, 60));
    EXPECT_EQ(source.updates, 1);
    // Only the height differs, by 1, and that is enough for a refill: the cache serves the exact
    // size it was made for.
    source.bezierPathArrayForSize(QSizeF(50, 61));
    EXPECT_EQ(source.updates, 2);
    // The natural-size reader keeps a valid cache whatever size made it.
    source.bezierPathArray();
    EXPECT_EQ(source.updates, 2);

    // With the cache invalid, the natural-size reader has to refill, and it asks for 128 by 128
    // instead of reusing the last size, 50 by 61.
    source.setCacheInvalidate();
    const auto outlines = source.bezierPathArray();
    EXPECT_EQ(source.updates, 3);
    EXPECT_EQ(source.sizes.back(), QSizeF(128, 128));
    EXPECT_EQ(source.cacheSize(), QSizeF(128, 128));
    ASSERT_NE(outlines, nullptr);
    EXPECT_EQ(outlines->bounds(), QRectF(0, 0, 128, 128));
    EXPECT_TRUE(source.cacheValid());
}

TEST(GX3DataSourceTest, InvalidationIsObservedOnceAndRefillsAreSilent)
{
    CountingSource source;
    // Fills the cache before the observer is attached, so the invalidation below is a real change
    // from valid to invalid and this first fill is not recorded.
    source.bezierPathArray();
    SourceObserver observer(source);

    source.setCacheInvalidate();
    EXPECT_EQ(observer.changes, std::vector<bool>{false});
    EXPECT_EQ(observer.notifications, 1);

    source.bezierPathArray();
    source.bezierPathArrayForSize(QSizeF(3, 4));
    EXPECT_TRUE(source.cacheValid());
    // The refill made the cache valid again, yet no true was recorded and no notification was
    // added. Observers that read the outlines in response to a change therefore do not trigger
    // themselves again.
    EXPECT_EQ(observer.changes, std::vector<bool>{false});
    EXPECT_EQ(observer.notifications, 1);

    // setCacheValid signals only real changes.
    source.setCacheValid(true);
    // The cache was already valid, so the call above records nothing. This one adds the second
    // false, and its repetition adds none.
    source.setCacheValid(false);
    source.setCacheValid(false);
    EXPECT_EQ(observer.changes, (std::vector<bool>{false, false}));
    // Invalidating an invalid cache still tells about the content change.
    source.setCacheInvalidate();
    // The count rises by one over the setCacheValid calls and this invalidation together.
    EXPECT_EQ(observer.notifications, 2);
}

TEST(GX3DataSourceTest, AllowTranformationIsAPlainFlag)
{
    GX3DataSource source;
    SourceObserver observer(source);
    source.setAllowTranformation(false);
    EXPECT_FALSE(source.allowTranformation());
    // Changing the flag leaves observers untouched, so code that must react to it cannot rely on
    // the cache signals. The new value does reach the archive.
    EXPECT_TRUE(observer.changes.empty());
    EXPECT_EQ(observer.notifications, 0);
    EXPECT_EQ(source.serialize().value(GX3DataSource::key_allowTransformation), QVariant(false));
}
