/*
 * Puts 2D units through their archive maps: serialize() writes the state out, deserialize() reads
 * it back under a build number, and copies or factory-made units are judged by comparing the maps.
 * TestUnit2D supplies two declared properties and a reader whose result depends on the build, so a
 * copy read under an old build number shows up as a halved width. UnitNotices counts
 * cacheValidChanged signals, which tells calls that notify from calls that clear the flag
 * silently. The moc include at the end is needed because TestUnit2D declares Q_OBJECT inside a
 * .cpp file.
 */
#include "Sources/Core3/Style2D/GX3Unit2D.h"

#include "Sources/Core3/Style2D/GX3GlowUnit.h"
#include "Sources/Core3/Style2D/GX3UnitFactory.h"
#include "Sources/Environment/GXEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A 2D unit with two archived parameters (one invalidating) and a reader
// gated at build 700, as the texture unit's key colour is: what a copy reads
// shows which build it was given.
class TestUnit2D : public GX3Unit2D
{
    Q_OBJECT
    GX_MODEL_OBJECT(TestUnit2D)
    GX_PROPERTY(double, width, width, setWidth, 3.0, QStringLiteral("width"),
                ModelProperty::Archived | ModelProperty::InvalidatesCache)
    GX_PROPERTY(qint32, mode, mode, setMode, 0, QStringLiteral("mode"), ModelProperty::Archived)

public:
    // Q_INVOKABLE exposes the constructor to the meta-object, so an instance can be created from a
    // QMetaObject alone.
    Q_INVOKABLE explicit TestUnit2D(QObject* parent = nullptr) : GX3Unit2D(parent) {}
    const ModelProperty::Table& unitProperties() const override { return modelProperties(); }
    QString name() const override { return QStringLiteral("testUnit"); }

    bool deserialize(const QVariantMap& dict, double buildVersion) override
    {
        // The base reader runs first, so width() already holds the archived value when the gate
        // halves it: 8.0 read under build 527 ends as 4.0, under 1094 it stays 8.0. A refusal
        // returns before the gate, and the gate also asks for the key, since otherwise an archive
        // without a width would halve the value the unit already had.
        if (!GX3Unit2D::deserialize(dict, buildVersion))
            return false;
        // Archives before 700 held the width doubled.
        if (buildVersion < 700 && dict.contains(QStringLiteral("width")))
            setWidth(width() / 2.0);
        return true;
    }
};

// Counts cacheValid notices.
struct UnitNotices
{
    explicit UnitNotices(GX3Unit& unit)
    {
        // The lambda holds this, so the counter must stay at its address for as long as the unit
        // can still emit.
        QObject::connect(&unit, &GX3Unit::cacheValidChanged, &unit, [this](bool valid) {
            ++count;
            last = valid;
        });
    }
    int count = 0;
    // Starts as true so that a false seen later must have come from a notice.
    bool last = true;
};

} // namespace

TEST(GX3UnitTest, BaseArchivesItsEmptyNameAndStartsInvalid)
{
    GX3Unit unit;
    EXPECT_FALSE(unit.isCacheValid());
    // The name is written even when it is empty, so this map has one entry rather than none.
    EXPECT_EQ(unit.serialize(), (QVariantMap{{QStringLiteral("unit name"), QString()}}));
    EXPECT_EQ(unit.properties(), unit.serialize());
}

TEST(GX3UnitTest, ArchiveWithoutKeysHoldsNameAndFactor)
{
    GX3Unit2D unit;
    unit.setScaleFactor(2.5);
    EXPECT_EQ(unit.serialize(),
              (QVariantMap{{QStringLiteral("unit name"), QString()}, {QStringLiteral("effect scale factor"), 2.5}}));
    EXPECT_TRUE(unit.archiveKeys().isEmpty());

    // A factor that is not a number leaves everything but the name out.
    TestUnit2D nan;
    nan.setScaleFactor(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(nan.serialize(), (QVariantMap{{QStringLiteral("unit name"), QStringLiteral("testUnit")}}));
}

TEST(GX3UnitTest, MissingOrNaNFactorReadsAsOne)
{
    const QVariantMap archives[] = {
        {},
        {{QStringLiteral("effect scale factor"), std::numeric_limits<double>::quiet_NaN()}},
    };
    for (const QVariantMap& archive : archives) {
        GX3Unit2D unit;
        // Set to something other than 1.0 first: the 1.0 expected below must then come from the
        // read, not from a value left alone.
        unit.setScaleFactor(4.0);
        EXPECT_TRUE(unit.deserialize(archive, 1094));
        EXPECT_EQ(unit.scaleFactor(), 1.0);
    }
}

TEST(GX3UnitTest, DeclaredPropertiesAreTheArchiveKeys)
{
    TestUnit2D unit;
    // The list comparison is ordered, so the keys must come out in the order of declaration.
    EXPECT_EQ(unit.archiveKeys(), (QStringList{QStringLiteral("width"), QStringLiteral("mode")}));
    unit.setMode(2);
    const QVariantMap archive = unit.serialize();
    EXPECT_EQ(archive.value(QStringLiteral("width")).toDouble(), 3.0);
    EXPECT_EQ(archive.value(QStringLiteral("mode")).toInt(), 2);

    // Read through the setters: the invalidating one notifies.
    TestUnit2D other;
    UnitNotices notices(other);
    // 1094 is past the gate. Halving would turn 6.0 into 3.0, which is also the default, so a
    // wrong build would look like a width that was not read at all.
    ASSERT_TRUE(other.deserialize({{QStringLiteral("width"), 6.0}}, 1094));
    EXPECT_EQ(other.width(), 6.0);
    EXPECT_EQ(other.mode(), 0); // missing keeps the value
    // The single notice comes from setWidth(); mode is missing from the archive and is not
    // declared as invalidating either.
    EXPECT_EQ(notices.count, 1);
    EXPECT_FALSE(other.isCacheValid());
}

TEST(GX3UnitTest, WrongKindRefusesTheArchiveUnchanged)
{
    TestUnit2D unit;
    // The mode of 4 is valid by itself. That it still reads 0 afterwards shows that one refused
    // value keeps the others in the same archive from being applied.
    EXPECT_FALSE(unit.deserialize({{QStringLiteral("width"), QStringLiteral("wide")}, {QStringLiteral("mode"), 4}}, 1094));
    EXPECT_FALSE(unit.deserialize({{QStringLiteral("effect scale factor"), QStringLiteral("big")}}, 1094));
    EXPECT_EQ(unit.width(), 3.0);
    EXPECT_EQ(unit.mode(), 0);
}

TEST(GX3UnitTest, SerializeKeysWithShortMapUsesNamesBeyondIt)
{
    TestUnit2D unit;
    // The second list renames by position: width becomes "w", mode has no partner at index 1 and
    // keeps its own name, and a key that matches no property is left out of the map.
    const QVariantMap dict = unit.serializeKeys(
        {QStringLiteral("width"), QStringLiteral("mode"), QStringLiteral("noSuchProperty")}, {QStringLiteral("w")});
    EXPECT_EQ(dict, (QVariantMap{{QStringLiteral("w"), 3.0}, {QStringLiteral("mode"), 0}}));
}

TEST(GX3UnitTest, CopyIsOfTheOwnClassWithTheSameArchive)
{
    TestUnit2D unit;
    unit.setWidth(8.0);
    unit.setMode(3);
    unit.setScaleFactor(2.0);
    const std::unique_ptr<GX3Unit> copy = unit.copy();
    ASSERT_NE(copy, nullptr);
    // copy() returns a base pointer, so this cast is what shows that the derived class was
    // created.
    EXPECT_NE(qobject_cast<TestUnit2D*>(copy.get()), nullptr);
    // Read as the running build: the gate at 700 leaves the width alone.
    EXPECT_EQ(copy->serialize(), unit.serialize());
    EXPECT_FALSE(copy->isCacheValid());
}

TEST(GX3UnitTest, CopyCarriesOverWhatTheArchiveLacks)
{
    TestUnit2D unit;
    unit.setScaleFactorNeedsSetup(true);
    // NaN reduces the archive to the name, and an archive without a factor reads as 1.0. A copy
    // made from the archive alone would therefore lose the factor, so it has to be carried over
    // separately, like the setup flag.
    unit.setScaleFactor(std::numeric_limits<double>::quiet_NaN());
    const std::unique_ptr<TestUnit2D> copy = unit.copyAs<TestUnit2D>();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->scaleFactorNeedsSetup());
    // NaN is unequal to itself, so EXPECT_EQ would fail here even for a correct copy.
    EXPECT_TRUE(std::isnan(copy->scaleFactor()));
    EXPECT_EQ(copy->serialize(), unit.serialize());
}

TEST(GX3UnitTest, ArchivesFromOutsideReadAsBuild527)
{
    // Without a build number an archive is old: the gate converts.
    const std::unique_ptr<TestUnit2D> unit = GX3Unit::withDictionary<TestUnit2D>(
        QVariantMap{{QStringLiteral("width"), 8.0}});
    ASSERT_NE(unit, nullptr);
    // 8.0 / 2 = 4.0, so the build passed on lies below 700.
    EXPECT_EQ(unit->width(), 4.0);
    EXPECT_FALSE(unit->isCacheValid());
    // Nothing, or something that is no dictionary, makes no unit.
    EXPECT_EQ(GX3Unit::withDictionary<TestUnit2D>(QVariant()), nullptr);
    EXPECT_EQ(GX3Unit::withDictionary<TestUnit2D>(QVariant(3)), nullptr);
}

TEST(GX3UnitTest, SetPropertiesReadsAsTheRunningBuild)
{
    TestUnit2D unit;
    // The same 8.0 that was halved in the test above stays whole here, because 1094 does not fall
    // under the gate.
    unit.setProperties({{QStringLiteral("width"), 8.0}});
    EXPECT_EQ(unit.width(), 8.0);
    EXPECT_EQ(GXEnvironment::buildVersion(), 1094.0);
    EXPECT_EQ(unit.property("properties").toMap(), unit.serialize());
}

TEST(GX3UnitTest, CacheFlagNotifiesOnEveryCall)
{
    GX3Unit2D unit;
    UnitNotices notices(unit);
    // The unit is invalid from the start, yet both calls notify. Listeners must therefore cope
    // with repeated notices that bring no change.
    unit.setCacheInvalidate();
    unit.setCacheInvalidate();
    EXPECT_EQ(notices.count, 2);
    EXPECT_FALSE(notices.last);
    unit.setCacheValid(true);
    EXPECT_TRUE(unit.isCacheValid());
    EXPECT_EQ(notices.count, 3);
    unit.setCacheInvalidateNoKVO();
    EXPECT_FALSE(unit.isCacheValid());
    EXPECT_EQ(notices.count, 3);
}

TEST(GX3UnitTest, NewProviderClearsTheFlagSilently)
{
    GX3Unit2D unit;
    unit.setCacheValid(true);
    // Connected after setCacheValid(true), so that call's notice is not part of the count.
    UnitNotices notices(unit);
    unit.assignDataProvider(nullptr); // the same: nothing happens
    EXPECT_TRUE(unit.isCacheValid());
    EXPECT_EQ(notices.count, 0);
}

TEST(GX3UnitTest, EveryUnitsCopyHasTheOriginalsArchive)
{
    // Read back as 527, a glow's blur and width would be converted again.
    for (const QString& name : GX3UnitFactory::knownUnitNames()) {
        Result<std::unique_ptr<GX3Unit>> made = GX3UnitFactory::unitWithArchive(
            QVariantMap{{QStringLiteral("unit name"), name}, {QStringLiteral("effect scale factor"), 2.0}});
        ASSERT_TRUE(made.isOk()) << name.toStdString();
        GX3Unit& unit = *made.value();
        EXPECT_EQ(unit.name(), name);
        // setProperty() works by name, so the loop needs no casts: where a class declares no blur,
        // Qt merely stores a dynamic property on the object.
        unit.setProperty("blur", 3.0);
        const std::unique_ptr<GX3Unit> copy = unit.copy();
        ASSERT_NE(copy, nullptr) << name.toStdString();
        // Comparing meta-objects checks for the exact class without naming the unit types here.
        EXPECT_EQ(copy->metaObject(), unit.metaObject()) << name.toStdString();
        EXPECT_EQ(copy->serialize(), unit.serialize()) << name.toStdString();
    }
    GX3GlowUnit glow;
    EXPECT_EQ(glow.copyAs<GX3GlowUnit>()->width(), 7.0);

    // An unknown name gives an error result instead of a null unit, and the message must repeat
    // the name that was not found.
    const Result<std::unique_ptr<GX3Unit>> unknown =
        GX3UnitFactory::unitWithArchive(QVariantMap{{QStringLiteral("unit name"), QStringLiteral("sparkleUnit")}});
    ASSERT_FALSE(unknown.isOk());
    EXPECT_TRUE(unknown.error().contains(QStringLiteral("sparkleUnit")));
}

#include "GX3UnitTest.moc"
