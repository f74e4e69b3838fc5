/*
 * Checks that values survive a trip through a keyed archive, that the archive has the platform's
 * layout, and that bad input ends in an error rather than a value. The writer is tested by round
 * trips in both property list formats and by walking the object table it produces. The reader is
 * also fed tables assembled by hand, where a reference is a plain position in a list: inserting or
 * moving an entry means renumbering the uid values that point at or past it. Coders are registered
 * by class name, so a test that needs one registers it before archiving or decoding.
 */
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/PropertyList.h"

#include <QColor>
#include <QDateTime>
#include <QLocale>
#include <QUrl>

#include <gtest/gtest.h>

#include "Platform/Foundation/VariantPrinter.h"

#include <ostream>


// A value class of the kind later parts register: three doubles.
struct TestPosition
{
    double x = 0, y = 0, z = 0;
    friend bool operator==(const TestPosition& a, const TestPosition& b)
    {
        // Exact, with no tolerance, so a round trip that loses even the last bits of a double
        // fails.
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }
};
// Lets a QVariant carry the type. The macro specialises a Qt template and has to stand at global
// scope, which is why the struct is outside the unnamed namespace below.
Q_DECLARE_METATYPE(TestPosition)

namespace {

using Format = PropertyList::Format;

// Wraps the number in PlistUid so that it is written as a reference. A bare integer in its place
// is an ordinary number, which the hostile cases use to provoke errors.
QVariant uid(quint64 value) { return QVariant::fromValue(PlistUid{value}); }

QStringList everyStandardClass()
{
    // The allow list for round trips. The reader refuses classes that are not named, so a new case
    // in archiveCases with another class needs its name added here or at the call.
    return KeyedUnarchiver::propertyListClasses() + QStringList{"NSColor", "NSValue", "NSURL"};
}

void registerTestPosition()
{
    // Ties the class name to a pair of functions that must agree on the keys x, y and z. It runs
    // before each round-trip test and once more in a fixture test, so registering the same name
    // again has to be harmless.
    KeyedArchiver::registerCoder({
        .className = "TestPosition",
        .type = QMetaType::fromType<TestPosition>(),
        .encode = [](const QVariant& value, ArchiveEncoder& encoder) {
            const TestPosition p = value.value<TestPosition>();
            encoder.encodeDouble("x", p.x);
            encoder.encodeDouble("y", p.y);
            encoder.encodeDouble("z", p.z);
        },
        .decode = [](ArchiveDecoder& decoder) -> Result<QVariant> {
            TestPosition p;
            // Pairs each key with the address of its field, so one loop fills all three. The first
            // value that cannot be read ends the decoding with that value's error, and the
            // half-filled position is dropped.
            for (auto [key, field] : {std::pair{"x", &p.x}, std::pair{"y", &p.y}, std::pair{"z", &p.z}}) {
                Result<double> value = decoder.decodeDouble(key);
                if (!value)
                    return Result<QVariant>::failure(value.error());
                *field = *value;
            }
            return QVariant::fromValue(p);
        },
    });
}

// ---------------------------------------------------------------------------
// Round trips

struct ArchiveCase
{
    const char* name;
    QVariant value;
};

std::vector<ArchiveCase> archiveCases()
{
    // The 890 milliseconds give the time a fractional part; an archive that kept whole seconds
    // would fail the comparison.
    const QDateTime date(QDate(2019, 3, 4), QTime(5, 6, 7, 890), Qt::UTC);
    // Values picked for what they could lose: 1 << 50 does not fit in 32 bits, 0.1 has no exact
    // binary form, and 3.0000001 would return as 3 if rounded to six digits. The byte array passes
    // its length 4 because its first byte is NUL and would otherwise end it. The nested case puts
    // colours, points and a repeated string inside containers.
    return {
        {"string", QStringLiteral("layer")},
        {"empty string", QString(QLatin1String(""))},
        {"unicode string", QStringLiteral(u"Grüße 日本 🎨")},
        {"integer", qint64(-42)},
        {"large integer", qint64(1) << 50},
        {"real", 0.1},
        {"boolean", true},
        {"data", QByteArray("\x00\x01\xfe\xff", 4)},
        {"empty data", QByteArray()},
        {"array", QVariantList{QString("a"), qint64(1), 2.5, false}},
        {"empty array", QVariantList{}},
        {"dictionary", QVariantMap{{"a", qint64(1)}, {"b", QVariantList{QString("x")}}}},
        {"empty dictionary", QVariantMap{}},
        {"date", date},
        {"opaque colour", QColor::fromRgbF(0.29f, 0.62f, 0.95f)},
        {"translucent colour", QColor::fromRgbF(1.0f, 0.75f, 0.18f, 0.5f)},
        {"black", QColor(Qt::black)},
        {"transparent", QColor(Qt::transparent)},
        {"point", QPointF(12.5, -3)},
        {"size", QSizeF(600, 400.25)},
        {"rect", QRectF(-1.5, 2, 3, 1e-3)},
        {"file url", QUrl::fromLocalFile("/home/user/My Styles/a b.gyxstyle")},
        {"registered class", QVariant::fromValue(TestPosition{1, 2, 3.0000001})},
        {"nested", QVariantMap{{"lights",
                                QVariantList{QVariantMap{{"DiffuseColor", QColor(Qt::red)}, {"position", QPointF(1, 2)}},
                                             QVariantMap{{"state", true}, {"shared", QString("layer")}}}},
                               {"frame", QRectF(0, 0, 10, 10)},
                               {"when", date}}},
    };
}

class KeyedArchiverRoundTrip : public ::testing::TestWithParam<Format>
{
protected:
    // Encoding and decoding the "registered class" case both look the coder up, so it has to be
    // there before the test body runs.
    void SetUp() override { registerTestPosition(); }
};

TEST_P(KeyedArchiverRoundTrip, ValuesComeBackEqual)
{
    // All cases share one test per format, so the trace is what names the failing one. A failed
    // ASSERT leaves the loop and skips the cases after it; a failed EXPECT does not.
    for (const ArchiveCase& c : archiveCases()) {
        SCOPED_TRACE(c.name);
        const Result<QByteArray> data = KeyedArchiver::archivedData(c.value, GetParam());
        ASSERT_TRUE(data.isOk()) << data.error().toStdString();
        const Result<QVariant> back = KeyedUnarchiver::unarchive(*data, everyStandardClass() + QStringList{"TestPosition"});
        ASSERT_TRUE(back.isOk()) << back.error().toStdString();
        EXPECT_EQ(*back, c.value);
    }
}

TEST_P(KeyedArchiverRoundTrip, StringListsAndHashesBecomeArraysAndDictionaries)
{
    // These two types are kept out of archiveCases because they do not come back as they went in:
    // the archive has just an array and a dictionary for them, so the reader returns the
    // QVariantList and QVariantMap forms.
    const QVariant list = QStringList{"a", "b"};
    const QVariant hash = QVariantHash{{"k", QString("v")}};
    const QStringList allowed = KeyedUnarchiver::propertyListClasses();
    // A failed read becomes an invalid QVariant through valueOr and shows up as a mismatch. The
    // archiving itself is dereferenced unchecked, so it has to succeed.
    EXPECT_EQ(KeyedUnarchiver::unarchive(*KeyedArchiver::archivedData(list, GetParam()), allowed).valueOr({}),
              QVariant(QVariantList{"a", "b"}));
    EXPECT_EQ(KeyedUnarchiver::unarchive(*KeyedArchiver::archivedData(hash, GetParam()), allowed).valueOr({}),
              QVariant(QVariantMap{{"k", QString("v")}}));
}

// The lambda supplies the last part of the test name, giving names that end in /Xml or /Binary
// instead of /0 and /1.
INSTANTIATE_TEST_SUITE_P(Keyed, KeyedArchiverRoundTrip, ::testing::Values(Format::Binary, Format::Xml),
                         [](const auto& info) { return info.param == Format::Xml ? "Xml" : "Binary"; });

TEST(KeyedArchiver, WritesTheStandardLayout)
{
    // Takes the tree before it is serialised, so the layout is checked apart from the binary and
    // XML writers.
    const Result<QVariant> archive = KeyedArchiver::archivedPropertyList(QVariantList{QColor(255, 0, 0), QPointF(1.5, -2)});
    ASSERT_TRUE(archive.isOk());
    const QVariantMap top = archive->toMap();
    EXPECT_EQ(top["$version"], QVariant(qint64(100000)));
    EXPECT_EQ(top["$archiver"], QVariant("NSKeyedArchiver"));
    const QVariantList objects = top["$objects"].toList();
    ASSERT_FALSE(objects.isEmpty());
    EXPECT_EQ(objects[0], QVariant("$null"));
    // Follows a reference by using its number as an index into the object table. An index past the
    // end yields an invalid QVariant, so a wrong reference fails the comparison that uses it
    // instead of crashing the test.
    auto deref = [&](const QVariant& reference) { return objects.value(qsizetype(reference.value<PlistUid>().value)); };

    // From here the test goes the way a reader does: the root reference leads to the array's
    // record, its $class to the class record, and its NS.objects to the members, which are
    // references again.
    const QVariantMap array = deref(top["$top"].toMap()["root"]).toMap();
    EXPECT_EQ(deref(array["$class"]).toMap()["$classname"], QVariant("NSArray"));
    // The class itself comes first, followed by its superclasses up to NSObject.
    EXPECT_EQ(deref(array["$class"]).toMap()["$classes"], QVariant(QVariantList{"NSArray", "NSObject"}));
    const QVariantList members = array["NS.objects"].toList();
    ASSERT_EQ(members.size(), 2);

    const QVariantMap color = deref(members[0]).toMap();
    EXPECT_EQ(deref(color["$class"]).toMap()["$classname"], QVariant("NSColor"));
    EXPECT_EQ(color["NSColorSpace"], QVariant(qint64(2)));
    // Six bytes: the five characters of "1 0 0" and the closing NUL. The length is given because a
    // plain C string would lose the NUL. An opaque colour has no fourth component.
    EXPECT_EQ(color["NSRGB"], QVariant(QByteArray("1 0 0\0", 6)));

    const QVariantMap value = deref(members[1]).toMap();
    EXPECT_EQ(deref(value["$class"]).toMap()["$classname"], QVariant("NSValue"));
    EXPECT_EQ(value["NS.special"], QVariant(qint64(1)));
    // The point is not stored in the value's record but as a string of its own in the table, hence
    // the second lookup.
    EXPECT_EQ(deref(value["NS.pointval"]), QVariant("{1.5, -2}"));
}

TEST(KeyedArchiver, NumbersInArchivesIgnoreTheLocale)
{
    // A default-constructed QLocale is a copy of the current default, kept here so it can be put
    // back.
    const QLocale previous;
    // French writes 0.5 as "0,5", so a number formatted with the default locale would show up in
    // the checks below.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const Result<QVariant> archive =
        KeyedArchiver::archivedPropertyList(QVariantList{QColor::fromRgbF(0.5f, 0.25f, 1.0f, 0.75f), QPointF(0.5, 0.25)});
    // Restored before the first assertion: a failed ASSERT returns at once and would leave the
    // French default to the tests that run later.
    QLocale::setDefault(previous);
    ASSERT_TRUE(archive.isOk());
    const QVariantList objects = archive->toMap()["$objects"].toList();
    // The loop searches the whole table rather than fixed positions, so it does not depend on the
    // order of objects. Its checks run just for entries that match, and the two flags prove that
    // there were some.
    bool sawColour = false;
    bool sawPoint = false;
    for (const QVariant& object : objects) {
        const QByteArray rgb = object.toMap().value("NSRGB").toByteArray();
        if (!rgb.isEmpty()) {
            sawColour = true;
            EXPECT_FALSE(rgb.contains(','));
            // Three spaces separate four numbers: the 0.75 alpha must be written after red, green
            // and blue.
            EXPECT_EQ(rgb.count(' '), 3);
            EXPECT_TRUE(rgb.startsWith("0.5"));
        }
        // The comma here separates x from y; with French numbers the text would not match.
        if (object == QVariant("{0.5, 0.25}"))
            sawPoint = true;
    }
    EXPECT_TRUE(sawColour);
    EXPECT_TRUE(sawPoint);
}

TEST(KeyedArchiver, ValuesWithoutACoderAreErrors)
{
    // QSize and QPoint are refused although QSizeF and QPointF are archived. Inside a container
    // such a value must fail the whole archive rather than be dropped or become null. The invalid
    // colour and date have types that can be archived but no value to write.
    const std::vector<std::pair<const char*, QVariant>> cases = {
        {"integer size", QVariant(QSize(1, 2))},
        {"inside an array", QVariant(QVariantList{1, QVariant(QSize(1, 2))})},
        {"inside a dictionary", QVariant(QVariantMap{{"k", QVariant(QPoint(1, 2))}})},
        {"invalid colour", QVariant(QColor())},
        {"invalid date", QVariant(QDateTime())},
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        const Result<QByteArray> data = KeyedArchiver::archivedData(value);
        EXPECT_FALSE(data.isOk());
        EXPECT_TRUE(data.error().startsWith("keyed archive: ")) << data.error().toStdString();
    }
    // The message names the offending type, so the caller can tell which value has no coder.
    EXPECT_TRUE(KeyedArchiver::archivedData(QVariant(QSize(1, 2))).error().contains("QSize"));
}

// ---------------------------------------------------------------------------
// Archives built by hand, in the layout the platform writes.

QVariantMap classRecord(const QString& name, const QStringList& superclasses = {"NSObject"})
{
    // For "NSColor" this gives the $classname NSColor and the $classes NSColor, NSObject. The
    // string list is turned into a QVariantList, the array type the other records use.
    return {{"$classname", name}, {"$classes", QVariant(QStringList{name} + superclasses).toList()}};
}

QVariantMap object(quint64 classUid, QVariantMap fields)
{
    // The class is given by its position in the table, so the caller has to place a matching
    // classRecord there. A $class already among the fields is replaced.
    fields.insert("$class", uid(classUid));
    return fields;
}

// Puts the envelope around an object table. Entry 0 is meant to be "$null", so the first real
// object has position 1, the default root. Tests that break the envelope pass another root or edit
// the returned map.
QVariantMap archiveOf(const QVariantList& objects, const QVariant& root = uid(1))
{
    return {{"$version", qint64(100000)},
            {"$archiver", "NSKeyedArchiver"},
            {"$top", QVariantMap{{"root", root}}},
            {"$objects", objects}};
}

// Dereferences the result unchecked, so it suits just those trees that the binary writer accepts,
// however wrong they are as archives.
QByteArray binary(const QVariantMap& archive) { return *PropertyList::writeBinary(archive); }

// Colours as the platform archives them: the model number, then the
// components as text with a trailing NUL.
TEST(KeyedUnarchiverFixture, DecodesColoursInTheStandardLayout)
{
    const QVariantMap colorClass = classRecord("NSColor");
    struct Case
    {
        const char* name;
        QVariantList objects;
        QColor expected;
    };
    // Calibrated and device spaces are expected to give the same components, without conversion.
    // White 0.5 with alpha 0.25 becomes equal red, green and blue of 0.5, and out-of-range
    // components are cut to the limits: 1.2 to 1 and -0.1 to 0. In the custom space NSRGB decides
    // and the meaningless NSComponents does no harm. The named colour takes its value from the
    // fallback at position 4.
    const std::vector<Case> cases = {
        {"calibrated RGB",
         {"$null", object(2, {{"NSColorSpace", 1}, {"NSRGB", QByteArray("0.25 0.5 0.75\0", 14)}}), colorClass},
         QColor::fromRgbF(0.25f, 0.5f, 0.75f)},
        {"device RGB with alpha",
         {"$null", object(2, {{"NSColorSpace", 2}, {"NSRGB", QByteArray("1 0 0 0.5\0", 10)}}), colorClass},
         QColor::fromRgbF(1, 0, 0, 0.5f)},
        {"RGB without the NUL",
         {"$null", object(2, {{"NSColorSpace", 2}, {"NSRGB", QByteArray("0 1 0")}}), colorClass},
         QColor::fromRgbF(0, 1, 0)},
        {"calibrated white", {"$null", object(2, {{"NSColorSpace", 3}, {"NSWhite", QByteArray("1\0", 2)}}), colorClass},
         QColor(Qt::white)},
        {"device white with alpha",
         {"$null", object(2, {{"NSColorSpace", 4}, {"NSWhite", QByteArray("0.5 0.25\0", 9)}}), colorClass},
         QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.25f)},
        {"device CMYK", {"$null", object(2, {{"NSColorSpace", 5}, {"NSCMYK", QByteArray("0 0 0 1\0", 8)}}), colorClass},
         QColor(Qt::black)},
        {"wide gamut values are clamped",
         {"$null", object(2, {{"NSColorSpace", 1}, {"NSRGB", QByteArray("1.2 -0.1 0.5\0", 13)}}), colorClass},
         QColor::fromRgbF(1, 0, 0.5f)},
        {"custom space with an RGB form",
         {"$null", object(2, {{"NSColorSpace", 10}, {"NSRGB", QByteArray("0 0 1\0", 6)}, {"NSComponents", QByteArray("x")}}),
          colorClass},
         QColor(Qt::blue)},
        {"named colour with its fallback",
         {"$null",
          object(5, {{"NSColorSpace", 6}, {"NSCatalogName", uid(2)}, {"NSColorName", uid(3)}, {"NSColor", uid(4)}}),
          "System", "textColor", object(5, {{"NSColorSpace", 3}, {"NSWhite", QByteArray("0\0", 2)}}), colorClass},
         QColor(Qt::black)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // NSColor alone is allowed, so a decoder that went on to decode the strings for the
        // catalogue and colour names would fail the named-colour case.
        const Result<QVariant> color = KeyedUnarchiver::unarchive(binary(archiveOf(c.objects)), {"NSColor"});
        ASSERT_TRUE(color.isOk()) << color.error().toStdString();
        EXPECT_EQ(color->value<QColor>(), c.expected);
    }
}

// The same colour archive as XML text, references written as CF$UID.
TEST(KeyedUnarchiverFixture, DecodesAnXmlArchiveWrittenByHand)
{
    // This text bypasses the project's own writer, so a mistake shared by writer and reader cannot
    // cancel out. XML property lists have no element for a reference; a dictionary whose one key
    // is CF$UID takes its place. Positions count from 0 in the $objects array: the colour is 1 and
    // its class 2.
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>$archiver</key><string>NSKeyedArchiver</string>
	<key>$objects</key>
	<array>
		<string>$null</string>
		<dict>
			<key>$class</key><dict><key>CF$UID</key><integer>2</integer></dict>
			<key>NSColorSpace</key><integer>1</integer>
			<key>NSRGB</key><data>MC41IDAuMjUgMC4xMjUA</data>
		</dict>
		<dict>
			<key>$classes</key><array><string>NSColor</string><string>NSObject</string></array>
			<key>$classname</key><string>NSColor</string>
		</dict>
	</array>
	<key>$top</key><dict><key>root</key><dict><key>CF$UID</key><integer>1</integer></dict></dict>
	<key>$version</key><integer>100000</integer>
</dict>
</plist>)";
    const Result<QVariant> color = KeyedUnarchiver::unarchive(xml, {"NSColor"});
    ASSERT_TRUE(color.isOk()) << color.error().toStdString();
    EXPECT_EQ(color->value<QColor>(), QColor::fromRgbF(0.5f, 0.25f, 0.125f));
}

TEST(KeyedUnarchiverFixture, DecodesMutableClassesAndInlineValues)
{
    // The root at 1 pairs the keys at 2 and 3 with the values at 4 and 8. The array at 8 holds the
    // data at 5, the bare number and boolean at 11 and 12, and a reference to 0, which reads as an
    // invalid QVariant. Strings thus occur both ways, bare in the table and wrapped in an
    // NSMutableString record.
    const QVariantList objects = {
        "$null",
        object(6, {{"NS.keys", QVariantList{uid(2), uid(3)}}, {"NS.objects", QVariantList{uid(4), uid(8)}}}),
        "name",
        "list",
        object(7, {{"NS.string", QStringLiteral(u"Grüße")}}),
        object(9, {{"NS.data", QByteArray("abc")}}),
        classRecord("NSMutableDictionary", {"NSDictionary", "NSObject"}),
        classRecord("NSMutableString", {"NSString", "NSObject"}),
        object(10, {{"NS.objects", QVariantList{uid(5), uid(11), uid(12), uid(0)}}}),
        classRecord("NSMutableData", {"NSData", "NSObject"}),
        classRecord("NSMutableArray", {"NSArray", "NSObject"}),
        qint64(7),
        true,
    };
    const Result<QVariant> value =
        KeyedUnarchiver::unarchive(binary(archiveOf(objects)), KeyedUnarchiver::propertyListClasses());
    ASSERT_TRUE(value.isOk()) << value.error().toStdString();
    EXPECT_EQ(*value, QVariant(QVariantMap{{"name", QStringLiteral(u"Grüße")},
                                           {"list", QVariantList{QByteArray("abc"), qint64(7), true, QVariant()}}}));
}

TEST(KeyedUnarchiverFixture, RegisteredClassesReadMissingKeysAsZero)
{
    registerTestPosition();
    // Here x is a real, y an integer that is read as the double 2, and z is absent, which gives 0
    // and not an error.
    const QVariantList objects = {"$null", object(2, {{"x", 1.5}, {"y", qint64(2)}}), classRecord("TestPosition")};
    const Result<QVariant> value = KeyedUnarchiver::unarchive(binary(archiveOf(objects)), {"TestPosition"});
    ASSERT_TRUE(value.isOk()) << value.error().toStdString();
    EXPECT_EQ(value->value<TestPosition>(), (TestPosition{1.5, 2, 0}));
}

TEST(KeyedUnarchiverFixture, SharedObjectsAreDecodedOnce)
{
    // One dictionary referred to from two places, as the platform writes an
    // object that two others hold.
    const QVariantList objects = {
        "$null",
        object(3, {{"NS.objects", QVariantList{uid(2), uid(2)}}}),
        object(4, {{"NS.keys", QVariantList{}}, {"NS.objects", QVariantList{}}}),
        classRecord("NSArray"),
        classRecord("NSDictionary"),
    };
    // The check is on the result: both places hold an equal, empty dictionary. A second reference
    // to an object that is already finished must not be taken for a cycle.
    const Result<QVariant> value =
        KeyedUnarchiver::unarchive(binary(archiveOf(objects)), KeyedUnarchiver::propertyListClasses());
    ASSERT_TRUE(value.isOk()) << value.error().toStdString();
    EXPECT_EQ(*value, QVariant(QVariantList{QVariantMap{}, QVariantMap{}}));
}

// ---------------------------------------------------------------------------
// Hostile archives

struct HostileArchive
{
    const char* name;
    QByteArray data;
    // The classes passed to the reader; whether an archive fails can depend on this list as much
    // as on its bytes.
    QStringList allowed;
    // A part of the expected message, searched for anywhere in it.
    const char* error;
};

QVariantList arrayChain(int depth)
{
    // The arrays start at position 2, after "$null" and the shared class, so the root has to be
    // uid(2). Before an append, size() is the position of the entry being added, and one more is
    // the next. Depth 2 gives 2 -> 3 -> 4, with "end" at 4.
    QVariantList objects{"$null", classRecord("NSArray")};
    for (int i = 0; i < depth; ++i)
        objects.append(object(1, {{"NS.objects", QVariantList{uid(quint64(objects.size() + 1))}}}));
    objects.append("end");
    return objects;
}

QVariantList sharedBomb(int levels)
{
    // Each array holds the next one twice: 2^levels uses of the last.
    QVariantList objects{"$null", classRecord("NSArray")};
    for (int i = 0; i < levels; ++i) {
        // Taken once before the append, so both references name the same entry. With 2 levels,
        // entry 2 holds 3 twice and 3 holds 4 twice, which makes four uses of "end" from a table
        // of five entries. As with arrayChain, the root is uid(2).
        const quint64 next = quint64(objects.size() + 1);
        objects.append(object(1, {{"NS.objects", QVariantList{uid(next), uid(next)}}}));
    }
    objects.append("end");
    return objects;
}

TEST(KeyedUnarchiverHostile, BadArchivesGiveClearErrors)
{
    const QStringList plist = KeyedUnarchiver::propertyListClasses();
    const QStringList colour{"NSColor"};
    const QVariantMap colorClass = classRecord("NSColor");
    // The colour is entry 1 and its class entry 2, so uid(1) among the fields makes a colour refer
    // to itself.
    auto colourWith = [&](QVariantMap fields) {
        return binary(archiveOf({"$null", object(2, fields), colorClass}));
    };
    // Each of these three starts from a complete envelope and spoils one entry, so the error can
    // come from that entry alone.
    QVariantMap noVersion = archiveOf({"$null", "x"});
    noVersion.remove("$version");
    QVariantMap wrongArchiver = archiveOf({"$null", "x"});
    wrongArchiver["$archiver"] = "SomethingElse";
    QVariantMap badVersion = archiveOf({"$null", "x"});
    badVersion["$version"] = qint64(99999);
    // An array with one colour in it. It serves the truncated case and the one that allows NSArray
    // but not NSColor, where the refusal has to come from a member rather than the root.
    const QByteArray good = *KeyedArchiver::archivedData(QVariantList{QColor(Qt::red)});

    // The cases run from the outside in: the file format, the envelope, the root and class
    // references, then containers and single classes. A case should be wrong in one respect, since
    // the expected text belongs to one check; two faults would make the result depend on the order
    // of checks. The chain of 1000 arrays and the 40-level bomb run against the default limits.
    // The bomb has just 43 entries but about 10^12 uses, so it must be stopped while it is being
    // expanded.
    const std::vector<HostileArchive> cases = {
        {"not a property list", "not a property list", plist, "XML property list"},
        {"truncated", good.left(good.size() - 10), colour, "binary property list"},
        {"not a dictionary", *PropertyList::writeBinary(QVariantList{}), plist, "not a keyed archive"},
        {"wrong archiver", binary(wrongArchiver), plist, "not a keyed archive"},
        {"no version", binary(noVersion), plist, "version"},
        {"wrong version", binary(badVersion), plist, "version"},
        {"empty object table", binary(archiveOf({})), plist, "object table"},
        {"first object not null", binary(archiveOf({"x", "y"})), plist, "object table"},
        {"root not a reference", binary(archiveOf({"$null", "x"}, qint64(1))), plist, "no root object"},
        {"root out of range", binary(archiveOf({"$null", "x"}, uid(9))), plist, "reference 9 out of range"},
        {"class not allowed", good, {"NSArray"}, "class \"NSColor\" is not allowed"},
        {"inline string not allowed", binary(archiveOf({"$null", "x"})), colour, "class \"NSString\" is not allowed"},
        {"inline number not allowed", binary(archiveOf({"$null", qint64(3)})), colour, "\"NSNumber\" is not allowed"},
        {"unknown class", binary(archiveOf({"$null", object(2, {}), classRecord("GXUnheardOf")})), {"GXUnheardOf"},
         "no decoder for class \"GXUnheardOf\""},
        {"class reference dangling", binary(archiveOf({"$null", object(7, {})})), plist, "class reference"},
        {"class reference to null", binary(archiveOf({"$null", object(0, {})})), plist, "class reference"},
        {"class reference not a reference",
         binary(archiveOf({"$null", QVariantMap{{"$class", qint64(2)}}, colorClass})), colour, "has no class"},
        {"class record malformed", binary(archiveOf({"$null", object(2, {}), "NSColor"})), colour, "malformed"},
        {"root is a class record", binary(archiveOf({"$null", colorClass})), colour, "has no class"},
        {"root is a bare array", binary(archiveOf({"$null", QVariantList{}})), plist, "not an archived object"},
        {"member dangling",
         binary(archiveOf({"$null", object(2, {{"NS.objects", QVariantList{uid(40)}}}), classRecord("NSArray")})),
         plist, "reference 40 out of range"},
        {"member not a reference",
         binary(archiveOf({"$null", object(2, {{"NS.objects", QVariantList{qint64(1)}}}), classRecord("NSArray")})),
         plist, "not an object reference"},
        {"members not an array",
         binary(archiveOf({"$null", object(2, {{"NS.objects", "x"}}), classRecord("NSArray")})), plist,
         "not an array"},
        {"array contains itself",
         binary(archiveOf({"$null", object(2, {{"NS.objects", QVariantList{uid(1)}}}), classRecord("NSArray")})), plist,
         "refers back to itself"},
        {"two arrays contain each other",
         binary(archiveOf({"$null", object(3, {{"NS.objects", QVariantList{uid(2)}}}),
                           object(3, {{"NS.objects", QVariantList{uid(1)}}}), classRecord("NSArray")})),
         plist, "refers back"},
        {"deep nesting", binary(archiveOf(arrayChain(1000), uid(2))), plist, "nested deeper"},
        {"shared-reference bomb", binary(archiveOf(sharedBomb(40), uid(2))), plist, "more than"},
        {"keys and values differ",
         binary(archiveOf({"$null", object(3, {{"NS.keys", QVariantList{uid(2)}}, {"NS.objects", QVariantList{}}}), "k",
                           classRecord("NSDictionary")})),
         plist, "1 keys for 0 values"},
        {"key not a string",
         binary(archiveOf({"$null",
                           object(3, {{"NS.keys", QVariantList{uid(2)}}, {"NS.objects", QVariantList{uid(2)}}}),
                           qint64(5), classRecord("NSDictionary")})),
         plist, "a key is not a string"},
        {"date as text",
         binary(archiveOf({"$null", object(2, {{"NS.time", "yesterday"}}), classRecord("NSDate")})), plist,
         "\"NS.time\" does not hold"},
        {"date far away", binary(archiveOf({"$null", object(2, {{"NS.time", 1e300}}), classRecord("NSDate")})), plist,
         "out of range"},
        {"colour space as text", colourWith({{"NSColorSpace", "RGB"}}), colour, "\"NSColorSpace\" does not hold"},
        {"colour without a space", colourWith({{"NSWhite", QByteArray("1")}}), colour, "unsupported colour space 0"},
        {"components as a number", colourWith({{"NSColorSpace", 1}, {"NSRGB", 1.0}}), colour, "\"NSRGB\" does not hold"},
        {"components missing", colourWith({{"NSColorSpace", 1}}), colour, "too few components"},
        {"components not numbers", colourWith({{"NSColorSpace", 1}, {"NSRGB", QByteArray("a b c")}}), colour,
         "bad number"},
        {"components with a comma", colourWith({{"NSColorSpace", 1}, {"NSRGB", QByteArray("0,5 0 0")}}), colour,
         "bad number"},
        {"components not finite", colourWith({{"NSColorSpace", 1}, {"NSRGB", QByteArray("nan 0 0")}}), colour,
         "bad number"},
        {"too many components", colourWith({{"NSColorSpace", 4}, {"NSWhite", QByteArray("1 1 1")}}), colour,
         "too many components"},
        {"named colour without fallback", colourWith({{"NSColorSpace", 6}}), colour, "without a fallback"},
        {"named colour whose fallback is itself", colourWith({{"NSColorSpace", 6}, {"NSColor", uid(1)}}), colour,
         "refers back"},
        {"value of unknown kind", binary(archiveOf({"$null", object(2, {{"NS.special", 99}}), classRecord("NSValue")})),
         {"NSValue"}, "unsupported kind 99"},
        {"point text not a string",
         binary(archiveOf({"$null", object(2, {{"NS.special", 1}, {"NS.pointval", uid(3)}}), classRecord("NSValue"),
                           qint64(4)})),
         {"NSValue"}, "not allowed"},
        {"mutable string of bytes",
         binary(archiveOf({"$null", object(2, {{"NS.string", QByteArray("x")}}), classRecord("NSMutableString")})),
         plist, "\"NS.string\" is data"},
    };
    for (const HostileArchive& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<QVariant> result = KeyedUnarchiver::unarchive(c.data, c.allowed);
        // An ASSERT because the next lines read error(), which needs a failed result. If the
        // archive was accepted, the decoded value is printed.
        ASSERT_FALSE(result.isOk()) << result.value().toString().toStdString();
        // The prefix is expected on all of them, including failures found while parsing the
        // property list underneath.
        EXPECT_TRUE(result.error().startsWith("keyed archive: ")) << result.error().toStdString();
        EXPECT_TRUE(result.error().contains(QLatin1String(c.error))) << result.error().toStdString();
    }
}

TEST(KeyedUnarchiverHostile, TypedAccessorsCheckRanges)
{
    // Has neither a type nor an encode function: a class can be registered for reading alone. The
    // decoder returns the accessor's result directly, so the test sees its conversions and errors.
    KeyedArchiver::registerCoder({
        .className = "TestCounter",
        .decode = [](ArchiveDecoder& decoder) -> Result<QVariant> {
            Result<qint32> count = decoder.decodeInt32("count");
            if (!count)
                return Result<QVariant>::failure(count.error());
            return QVariant(*count);
        },
    });
    // Builds a one-object archive around the given count and reads it back, so the value passes
    // through the binary format first.
    auto decode = [](const QVariant& count) {
        return KeyedUnarchiver::unarchive(
            binary(archiveOf({"$null", object(2, {{"count", count}}), classRecord("TestCounter")})), {"TestCounter"});
    };
    EXPECT_EQ(decode(qint64(-7)).valueOr({}), QVariant(-7));
    // Reals lose their fraction and are not rounded: 3.9 gives 3.
    EXPECT_EQ(decode(3.9).valueOr({}), QVariant(3));
    EXPECT_EQ(decode(true).valueOr({}), QVariant(1));
    // 2^40 lies beyond the 32-bit maximum of 2147483647; cutting it to its low 32 bits would give
    // 0 without an error.
    EXPECT_TRUE(decode(qint64(1) << 40).error().contains("out of range"));
    // Read as a signed 64-bit number this would be -1, which fits in 32 bits, so the range has to
    // be checked on the unsigned value.
    EXPECT_TRUE(decode(std::numeric_limits<quint64>::max()).error().contains("out of range"));
    EXPECT_TRUE(decode(1e300).error().contains("out of range"));
    // Text is not converted, even if it spells a number.
    EXPECT_TRUE(decode(QString("7")).error().contains("does not hold"));
}

TEST(KeyedUnarchiverHostile, ExpansionLimitsCountEverySharedUse)
{
    // A 20-level bomb stays small on disk but is a million uses.
    const QByteArray data = binary(archiveOf(sharedBomb(20), uid(2)));
    KeyedUnarchiverLimits limits;
    limits.maxObjects = 10'000;
    EXPECT_TRUE(KeyedUnarchiver::unarchive(data, KeyedUnarchiver::propertyListClasses(), limits)
                    .error()
                    .contains("more than 10000 objects"));

    // A long string used many times counts its bytes each time.
    QVariantList objects{"$null", object(2, {{"NS.objects", QVariantList(400, uid(3))}}), classRecord("NSArray"),
                         QString(1000, 'x')};
    // Starts again from the defaults so that the small object limit of the first half cannot
    // trigger before the byte limit.
    limits = KeyedUnarchiverLimits{};
    // The string has 1000 characters and is used 400 times, at least 400,000 bytes when expanded.
    // Counted once, it would stay far below this limit and the archive would be accepted.
    limits.maxBytes = 100'000;
    EXPECT_TRUE(KeyedUnarchiver::unarchive(binary(archiveOf(objects)), KeyedUnarchiver::propertyListClasses(), limits)
                    .error()
                    .contains("expands to more than"));
}

} // namespace
