/*
 * Archives dots and positions and reads them back, both through the real archiver and from
 * archives built by hand. The coders are registered while this file's globals are initialised, so
 * they are in place before a test runs. roundTrip() covers the path through bytes, while
 * archiveWithRecord() supplies property lists in which keys are absent or wrongly typed. Together
 * the tests separate two rules: a missing key falls back to a default, but a key with an unusable
 * value makes the whole read fail.
 */
#include "Sources/Foundation/FoundationArchiveCoders.h"
#include "Sources/Foundation/GXDot.h"
#include "Sources/Foundation/GXDot_pt.h"
#include "Sources/Foundation/GXPosition.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The class names handed to each unarchive call in these tests.
const QStringList kValueClasses{QStringLiteral("GXDot"), QStringLiteral("GXDot_pt"), QStringLiteral("GXPosition"),
                                QStringLiteral("NSValue"), QStringLiteral("NSArray")};

// What the application does at start-up.
const bool coders = (registerFoundationArchiveCoders(), true);

// On failure the cause is reported here and an invalid QVariant is returned, so the caller goes on
// to its own comparison.
QVariant roundTrip(const QVariant& value)
{
    const Result<QByteArray> data = KeyedArchiver::archivedData(value);
    EXPECT_TRUE(data) << qPrintable(data.error());
    if (!data)
        return {};
    const Result<QVariant> back = KeyedUnarchiver::unarchive(*data, kValueClasses);
    EXPECT_TRUE(back) << qPrintable(back.error());
    return back ? *back : QVariant();
}

// A keyed archive whose root is one object record of `className`, written
// by hand so that keys can be left out or given the wrong type.
QVariantMap archiveWithRecord(const QString& className, QVariantMap record)
{
    // The record is a by-value copy, so the caller's map stays unchanged. The reference 2 is the
    // index of the class record in $objects below.
    record.insert(QStringLiteral("$class"), QVariant::fromValue(PlistUid{2}));
    const QVariantMap classRecord{
        {QStringLiteral("$classname"), className},
        {QStringLiteral("$classes"), QVariantList{className, QStringLiteral("NSObject")}},
    };
    // References are positions in $objects: root points to 1, the record, whose $class points to
    // 2. Index 0 holds the "$null" placeholder, so changing the order of the list breaks both
    // references.
    return {
        {QStringLiteral("$version"), qint64(100000)},
        {QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver")},
        {QStringLiteral("$top"), QVariantMap{{QStringLiteral("root"), QVariant::fromValue(PlistUid{1})}}},
        {QStringLiteral("$objects"), QVariantList{QStringLiteral("$null"), record, classRecord}},
    };
}

TEST(GXDot, ArchiveRoundTrip)
{
    const GXDot dot(GXDot::DT_SPLINEDOPUP, {1.25, -7}, 3);
    const GXDot_pt pen(GXDot::DT_LEFT, {10, 20}, 2, {8.5, 19}, {11.5, 21});

    // Both types travel in one list, so the archive has to keep two classes apart.
    const QVariant back = roundTrip(QVariantList{QVariant::fromValue(dot), QVariant::fromValue(pen)});
    const QVariantList list = back.toList();
    ASSERT_EQ(list.size(), 2);
    // The stored types are compared before the values, because value<T>() gives a default object
    // when the type does not fit and would hide the real cause.
    ASSERT_EQ(list[0].metaType(), QMetaType::fromType<GXDot>());
    ASSERT_EQ(list[1].metaType(), QMetaType::fromType<GXDot_pt>());
    EXPECT_EQ(list[0].value<GXDot>(), dot);
    EXPECT_EQ(list[1].value<GXDot_pt>(), pen);
}

TEST(GXDot, ArchiveKeysAndMissingValues)
{
    // The class names and keys are those of stored documents.
    const Result<QVariant> archive = KeyedArchiver::archivedPropertyList(
        QVariant::fromValue(GXDot_pt(5, {1, 2}, 1, {3, 4}, {5, 6})));
    ASSERT_TRUE(archive) << qPrintable(archive.error());
    const QVariantList objects = archive->toMap().value(QStringLiteral("$objects")).toList();
    // Without these flags the loop would pass silently if no object matched, as its checks run
    // only on matches.
    bool sawRecord = false, sawClass = false;
    for (const QVariant& object : objects) {
        const QVariantMap map = object.toMap();
        // Records are found by a key they contain, not by index, so the test does not depend on
        // the order of $objects. Entries that are not maps become empty maps and match nothing.
        if (map.contains(QStringLiteral("controlPoint1"))) {
            sawRecord = true;
            for (const char* key : {"orientation", "point", "tag", "controlPoint2"})
                EXPECT_TRUE(map.contains(QLatin1String(key))) << key;
        }
        if (map.value(QStringLiteral("$classname")) == QStringLiteral("GXDot_pt")) {
            sawClass = true;
            // The chain runs from the class itself to its ancestors, and the order is compared
            // too.
            EXPECT_EQ(map.value(QStringLiteral("$classes")).toStringList(),
                      (QStringList{QStringLiteral("GXDot_pt"), QStringLiteral("GXDot"), QStringLiteral("NSObject")}));
        }
    }
    EXPECT_TRUE(sawRecord);
    EXPECT_TRUE(sawClass);

    // Without the control points (and the point) they read as (0, 0).
    const Result<QVariant> pen = KeyedUnarchiver::unarchivePropertyList(
        archiveWithRecord(QStringLiteral("GXDot_pt"), {{QStringLiteral("orientation"), qint64(5)}, {QStringLiteral("tag"), qint64(2)}}),
        kValueClasses);
    ASSERT_TRUE(pen) << qPrintable(pen.error());
    EXPECT_EQ(pen->value<GXDot_pt>(), GXDot_pt(5, {}, 2, {}, {}));

    // With every key missing, the result equals a default-constructed dot.
    const Result<QVariant> bare = KeyedUnarchiver::unarchivePropertyList(archiveWithRecord(QStringLiteral("GXDot"), {}), kValueClasses);
    ASSERT_TRUE(bare) << qPrintable(bare.error());
    EXPECT_EQ(bare->value<GXDot>(), GXDot());
}

TEST(GXDot, HostileArchivesAreErrors)
{
    struct Case
    {
        const char* name;
        QString className;
        QVariantMap record;
    };
    // The low 32 bits of 1 << 40 are all zero, so plain truncation would quietly give orientation
    // 0 where an error is wanted. Reference 99 lies far outside the three objects of the hand-made
    // archive.
    const Case cases[] = {
        {"orientation beyond 32 bits", QStringLiteral("GXDot"), {{QStringLiteral("orientation"), qint64(1) << 40}}},
        {"tag as text", QStringLiteral("GXDot"), {{QStringLiteral("tag"), QStringLiteral("7")}}},
        {"point as a number", QStringLiteral("GXDot_pt"), {{QStringLiteral("point"), qint64(3)}}},
        {"control point referring nowhere", QStringLiteral("GXDot_pt"),
         {{QStringLiteral("controlPoint1"), QVariant::fromValue(PlistUid{99})}}},
        {"component as text", QStringLiteral("GXPosition"), {{QStringLiteral("x"), QStringLiteral("1")}}},
    };
    for (const Case& c : cases) {
        const Result<QVariant> value =
            KeyedUnarchiver::unarchivePropertyList(archiveWithRecord(c.className, c.record), kValueClasses);
        EXPECT_FALSE(value) << c.name;
    }
}

TEST(GXPosition, EqualityAndArchive)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        GXPosition a;
        GXPosition b;
        bool equal;
    };
    // Components are compared exactly, without a tolerance, so a difference of 0.0000001 counts.
    // The usual floating-point rules show through: -0.0 equals 0, and a position with a NaN is not
    // equal even to an identical one.
    const Case cases[] = {
        {GXPosition(1, 2, 3), GXPosition(1, 2, 3), true},
        {GXPosition(1, 2, 3), GXPosition(1, 2, 3.0000001), false},
        {GXPosition::positionWithXY(1, 2), GXPosition(1, 2, 0), true},
        {GXPosition::zeroPosition(), GXPosition(-0.0, 0, 0), true},
        {GXPosition(nan, 0, 0), GXPosition(nan, 0, 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.x() << "," << c.a.y() << "," << c.a.z();

    GXPosition position;
    position.setXYZ(0.1, -2e10, 3.5);
    // Replaces x and y only, so z keeps the 3.5 set before.
    position.setXY(4, 5);
    EXPECT_EQ(position, GXPosition(4, 5, 3.5));
    EXPECT_EQ(roundTrip(QVariant::fromValue(position)).value<GXPosition>(), position);

    // An archive without "z" gives z = 0.
    const Result<QVariant> partial = KeyedUnarchiver::unarchivePropertyList(
        archiveWithRecord(QStringLiteral("GXPosition"), {{QStringLiteral("x"), 1.5}, {QStringLiteral("y"), 2.5}}),
        kValueClasses);
    ASSERT_TRUE(partial) << qPrintable(partial.error());
    EXPECT_EQ(partial->value<GXPosition>(), GXPosition(1.5, 2.5, 0));
}

} // namespace
