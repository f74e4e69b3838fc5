/*
 * Checks the writing and reading of property lists in XML and binary form. Values go through
 * write() and read() and must come back equal in value and type, first in a suite run once for
 * each format and then in tests of what differs between the two. The hostile tests feed damaged,
 * oversized or malicious input, the binary kind assembled byte by byte by small helpers, and
 * expect a clear error. Last come an exchange with libplist as an independent implementation and
 * the file functions with their size limit.
 */
#include "Platform/Foundation/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Platform/Foundation/VariantPrinter.h"
#include <plist/plist.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>


namespace {

using PlistFormat = PropertyList::Format;

// Wrapped in its own type so that a reference stays distinct from a plain integer of the same
// value.
QVariant plistUid(quint64 value) { return QVariant::fromValue(PlistUid{value}); }

// All dates are built in UTC, so the comparisons do not depend on the time zone of the machine.
QDateTime utc(int year, int month, int day, int h, int m, int s, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(h, m, s, ms), Qt::UTC);
}

QByteArray allBytes()
{
    QByteArray bytes;
    // The counter is an int because a char could not reach 256 to end the loop. The result
    // includes the zero byte, which would cut short any code that took the data for a C string.
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

// Values already in the types the readers produce, so a round trip must give
// back an equal QVariant.
struct RoundTripCase
{
    const char* name;
    QVariant value;
};

// Integers are qint64 here and quint64 only above the signed range, since the round trip compares
// types as well as values. A plain int would come back as another type; the test for other Qt
// types covers that.
std::vector<RoundTripCase> roundTripCases()
{
    // Mixes a negative number with an empty dictionary and an empty array inside a list, and is
    // used twice in the "nested" case.
    QVariantMap layer{{"layer name", "Title"},
                      {"opacity", 0.75},
                      {"visible", true},
                      {"children", QVariantList{QVariantMap{{"x", qint64(-3)}}, QVariantMap{}, QVariantList{}}}};
    // The integers sit at the edges of the binary widths of 1, 2, 4 and 8 bytes: 255 is the last
    // to fit in one, 256 needs two, 70000 is above 65535 and needs four, and 1 << 40 needs eight.
    // The text with "]]>" and both kinds of quotes would break XML that was not escaped, and the
    // one with "\r\n" would change if line ends were normalized.
    return {
        {"empty dict", QVariantMap{}},
        {"empty array", QVariantList{}},
        {"empty string", QString(QLatin1String(""))},
        {"ascii string", QStringLiteral("layer version")},
        {"unicode string", QStringLiteral(u"Grüße — 日本語 🎨 ﬁ")},
        {"markup characters", QStringLiteral("a < b && c > d ]]> \"q\" 'a'")},
        {"whitespace kept", QStringLiteral("  line1\r\nline2\ttab\r  ")},
        {"zero", qint64(0)},
        {"one byte", qint64(255)},
        {"two bytes", qint64(256)},
        {"four bytes", qint64(70000)},
        {"eight bytes", qint64(1) << 40},
        {"negative", qint64(-1)},
        {"int64 min", std::numeric_limits<qint64>::min()},
        {"int64 max", std::numeric_limits<qint64>::max()},
        {"uint64 max", std::numeric_limits<quint64>::max()},
        {"real", 0.1},
        {"tiny real", -2.5e-300},
        {"huge real", 1.7976931348623157e308},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"true", true},
        {"false", false},
        {"date", utc(2020, 2, 29, 23, 59, 58)},
        {"old date", utc(1901, 12, 13, 20, 45, 52)},
        {"far date", utc(2400, 1, 1, 0, 0, 0)},
        {"empty data", QByteArray()},
        {"every byte", allBytes()},
        {"uid", plistUid(7)},
        {"big uid", plistUid(0x123456789AULL)},
        {"unicode keys", QVariantMap{{QStringLiteral(u"ключ"), qint64(1)}, {QStringLiteral(u"🎨"), qint64(2)}}},
        {"nested", QVariantMap{{"layers", QVariantList{layer, layer}}, {"size", "{600, 400}"}, {"data", allBytes()}}},
        {"array of everything",
         QVariantList{QString("s"), qint64(1), 2.5, false, utc(2001, 1, 1, 0, 0, 0), QByteArray("x"), plistUid(0)}},
    };
}

// The parameter is the format, so each TEST_P below runs once for XML and once for binary.
class PropertyListRoundTrip : public ::testing::TestWithParam<PlistFormat>
{
};

TEST_P(PropertyListRoundTrip, EveryTypeComesBackEqual)
{
    for (const RoundTripCase& c : roundTripCases()) {
        SCOPED_TRACE(c.name);
        const Result<QByteArray> data = PropertyList::write(c.value, GetParam());
        // An ASSERT rather than an EXPECT, because the next step dereferences the result, which
        // holds a value only on success.
        ASSERT_TRUE(data.isOk()) << data.error().toStdString();
        const Result<QVariant> back = PropertyList::read(*data);
        ASSERT_TRUE(back.isOk()) << back.error().toStdString();
        EXPECT_EQ(*back, c.value);
        // QVariant compares numbers of different types by value, so an integer that came back as a
        // real could pass the line above. The type check catches it.
        EXPECT_EQ(back->metaType(), c.value.metaType());
    }
}

TEST_P(PropertyListRoundTrip, OtherQtTypesAreWrittenAsTheirPropertyListForm)
{
    QVariantHash hash{{"a", 1}};
    // Each pair is the value written and the value expected back. 4000000000 does not fit a signed
    // 32-bit integer and so shows a widening that keeps the sign right; 0.5 is exact in single
    // precision, so the float equals the double.
    const std::vector<std::pair<QVariant, QVariant>> cases = {
        {QVariant(int(-5)), QVariant(qint64(-5))},
        {QVariant(uint(4000000000u)), QVariant(qint64(4000000000LL))},
        {QVariant(float(0.5f)), QVariant(0.5)},
        {QVariant(QStringList{"a", "b"}), QVariant(QVariantList{"a", "b"})},
        {QVariant(hash), QVariant(QVariantMap{{"a", qint64(1)}})},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input.metaType().name());
        const Result<QByteArray> data = PropertyList::write(input, GetParam());
        ASSERT_TRUE(data.isOk()) << data.error().toStdString();
        // A failed read yields an invalid variant, which equals none of the expected values, so
        // the comparison also covers errors.
        EXPECT_EQ(PropertyList::read(*data).valueOr({}), expected);
    }
}

TEST_P(PropertyListRoundTrip, NotANumberSurvives)
{
    // Kept out of the common table because NaN is unequal to itself, so comparing the variants
    // would fail even after a perfect trip.
    const Result<QByteArray> data = PropertyList::write(QVariantList{std::nan("")}, GetParam());
    ASSERT_TRUE(data.isOk());
    const Result<QVariant> back = PropertyList::read(*data);
    ASSERT_TRUE(back.isOk());
    // If the list came back empty, value(0) would convert to 0.0 and the check would fail as it
    // should.
    EXPECT_TRUE(std::isnan(back->toList().value(0).toDouble()));
}

TEST_P(PropertyListRoundTrip, UnwritableValuesAreErrorsNotLosses)
{
    // The two containers show that one bad value deep inside makes the whole write fail, rather
    // than being dropped. The last date is moved back 20000 years from 9999, to some ten thousand
    // years before year 1.
    const std::vector<std::pair<const char*, QVariant>> cases = {
        {"null", QVariant()},
        {"point", QVariant(QPointF(1, 2))},
        {"inside an array", QVariant(QVariantList{1, QVariant(QPointF(1, 2))})},
        {"inside a dictionary", QVariant(QVariantMap{{"k", QVariant(QSizeF(1, 2))}})},
        {"invalid date", QVariant(QDateTime())},
        {"date beyond the format", QVariant(utc(9999, 1, 1, 0, 0, 0).addYears(-20000))},
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        const Result<QByteArray> data = PropertyList::write(value, GetParam());
        EXPECT_FALSE(data.isOk());
        EXPECT_FALSE(data.error().isEmpty());
    }
}

// The lambda gives the instances readable names, ending in Xml or Binary instead of 0 or 1.
INSTANTIATE_TEST_SUITE_P(PropertyList, PropertyListRoundTrip, ::testing::Values(PlistFormat::Xml, PlistFormat::Binary),
                         [](const auto& info) { return info.param == PlistFormat::Xml ? "Xml" : "Binary"; });

TEST(PropertyListFormat, DatesKeepMillisecondsInBinaryAndWholeSecondsInXml)
{
    const QDateTime date = utc(2021, 6, 1, 12, 30, 15, 250);
    EXPECT_EQ(PropertyList::read(*PropertyList::writeBinary(date)).valueOr({}), QVariant(date));
    // XML dates have no fraction, so 15.250 seconds comes back as 15. The fraction is cut and is
    // not an error.
    EXPECT_EQ(PropertyList::read(*PropertyList::writeXml(date)).valueOr({}), QVariant(utc(2021, 6, 1, 12, 30, 15)));
}

TEST(PropertyListFormat, XmlCannotCarryControlCharactersOrLoneSurrogates)
{
    // A control character, a high surrogate alone, a low surrogate followed by a letter, and a
    // code point that XML excludes.
    for (const QString& text : {QString(QChar(0x01)), QString(QChar(0xD800)), QString(QChar(0xDC00)) + "x",
                                QString(QChar(0xFFFF))}) {
        EXPECT_FALSE(PropertyList::writeXml(text).isOk());
        // Keys are written along another path than values, so the same text is tried as a key.
        EXPECT_FALSE(PropertyList::writeXml(QVariantMap{{text, 1}}).isOk());
        // The binary form carries any UTF-16 text but a lone surrogate.
        if (!text[0].isSurrogate()) {
            EXPECT_EQ(PropertyList::read(*PropertyList::writeBinary(text)).valueOr({}), QVariant(text));
        }
    }
}

TEST(PropertyListFormat, DetectsTheFormat)
{
    EXPECT_TRUE(PropertyList::isBinary(*PropertyList::writeBinary(1)));
    EXPECT_FALSE(PropertyList::isBinary(*PropertyList::writeXml(1)));
    // The binary writer stores each distinct string once.
    const QVariantList repeated(100, QStringLiteral("a fairly long repeated dictionary key"));
    // The string has 37 characters, so 100 copies would take 3700 bytes. Stored once, it leaves
    // one copy and 100 short references, well below 400.
    EXPECT_LT(PropertyList::writeBinary(repeated)->size(), 400);
}

TEST(PropertyListFormat, ReadsHandWrittenXml)
{
    // Gathers forms that our writer need not produce but other programs or people may: comments
    // around the root, CDATA, character references, hexadecimal and signed integers, spaces around
    // a real, a zone offset and wrapped base64. The DOCTYPE names a file that does not exist, so
    // the read succeeds only if it is not needed.
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist SYSTEM "file:///nonexistent/plist.dtd">
<!-- a comment before -->
<plist version="1.0">
<dict>
	<key>text</key><string><![CDATA[a<b]]> &amp; &#x41;&#66;</string>
	<key>hex</key><integer>0x1F</integer>
	<key>plus</key><integer>+12</integer>
	<key>real</key><real> 2.5e3 </real>
	<key>inf</key><real>-infinity</real>
	<key>zone</key><date>2020-01-01T02:00:00+02:00</date>
	<key>data</key><data>
		AAEC
		/w==
	</data>
	<key>ref</key><dict><key>CF$UID</key><integer>3</integer></dict>
	<key>empty</key><string/>
</dict>
</plist>
<!-- and after -->
)";
    const Result<QVariant> read = PropertyList::read(xml);
    ASSERT_TRUE(read.isOk()) << read.error().toStdString();
    const QVariantMap map = read->toMap();
    // CDATA gives a<b as it stands, &amp; gives the ampersand, and the references 0x41 and 66 give
    // A and B; the pieces join into one string.
    EXPECT_EQ(map["text"], QVariant("a<b & AB"));
    EXPECT_EQ(map["hex"], QVariant(qint64(31)));
    EXPECT_EQ(map["plus"], QVariant(qint64(12)));
    EXPECT_EQ(map["real"], QVariant(2500.0));
    EXPECT_EQ(map["inf"], QVariant(-std::numeric_limits<double>::infinity()));
    // 02:00 at two hours ahead of UTC is midnight UTC.
    EXPECT_EQ(map["zone"], QVariant(utc(2020, 1, 1, 0, 0, 0)));
    // The explicit length is needed because the data begins with a zero byte, where a C string
    // would end. AAEC decodes to 0, 1, 2 and /w== to 0xFF, with the line breaks and tabs skipped.
    EXPECT_EQ(map["data"], QVariant(QByteArray("\x00\x01\x02\xff", 4)));
    // XML has no element for references, so a dictionary whose only key is CF$UID stands for one.
    EXPECT_EQ(map["ref"], plistUid(3));
    EXPECT_EQ(map["empty"], QVariant(QString("")));
    // A bare value without the <plist> wrapper is accepted too.
    EXPECT_EQ(PropertyList::read("<array><true/></array>").valueOr({}), QVariant(QVariantList{true}));
}

// Numbers must not follow the user's locale: a comma-decimal desktop reads
// and writes the same files.
TEST(PropertyListFormat, NumbersIgnoreTheLocale)
{
    // A default-constructed QLocale takes the current default, which is put back at the end.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // With nullptr this only asks for the current setting. The answer is copied into a string
    // because the buffer behind it may be overwritten by the next setlocale call.
    const std::string cLocale = std::setlocale(LC_NUMERIC, nullptr);
    // Qt and the C library keep separate locales, so both are switched. The names vary by system
    // and the first one installed wins; with none installed the C locale stays as it was and only
    // the Qt half is put to the test.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name))
            break;
    }
    // Both numbers are exact in binary, so their text has one obvious form. The larger one would
    // also reveal thousands separators.
    const QVariantMap value{{"r", 0.5}, {"big", 1234567.25}};
    const Result<QByteArray> xml = PropertyList::writeXml(value);
    ASSERT_TRUE(xml.isOk());
    EXPECT_TRUE(xml->contains("<real>0.5</real>"));
    EXPECT_TRUE(xml->contains("<real>1234567.25</real>"));
    EXPECT_EQ(PropertyList::read(*xml).valueOr({}), QVariant(value));
    EXPECT_EQ(PropertyList::read("<real>0.75</real>").valueOr({}), QVariant(0.75));
    // A comma must be an error; a parser that stopped at it would quietly read 0.
    EXPECT_FALSE(PropertyList::read("<real>0,75</real>").isOk());
    // Both settings hold for the whole process, so later tests would inherit them.
    std::setlocale(LC_NUMERIC, cLocale.c_str());
    QLocale::setDefault(previous);
}

// ---------------------------------------------------------------------------
// Hostile XML

QByteArray nested(const char* open, const char* close, int depth, const QByteArray& inner = {})
{
    // Repeats the opening text, places the inner value once and closes as often: depth 2 with
    // "<array>" gives two openings and two closings.
    return QByteArray(open).repeated(depth) + inner + QByteArray(close).repeated(depth);
}

struct HostileCase
{
    const char* name;
    QByteArray data;
    // Matched with contains(), so the wording around the fragment can change freely.
    const char* error; // a fragment of the message
};

TEST(PropertyListHostile, XmlInputsGiveClearErrors)
{
    // Each entity repeats the one before it many times, so a few short lines would grow to an
    // enormous text if they were expanded.
    const QByteArray laughs = R"(<?xml version="1.0"?>
<!DOCTYPE plist [
 <!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">
 <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
 <!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
]><plist><string>&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;</string></plist>)";
    // Expanding this entity would put the contents of a local file into the result.
    const QByteArray external = R"(<?xml version="1.0"?>
<!DOCTYPE plist [<!ENTITY x SYSTEM "file:///etc/passwd">]><plist><string>&x;</string></plist>)";
    // Here the entity is not declared in the document itself, only an external DTD is named, so a
    // parser would have to load that file to look for it.
    const QByteArray undeclared = R"(<?xml version="1.0"?>
<!DOCTYPE plist SYSTEM "file:///etc/passwd"><plist><string>&x;</string></plist>)";
    // Three groups: input that is not well-formed XML, well-formed XML that breaks the property
    // list structure, and values whose text does not parse. The integers bracket the range: twenty
    // nines are above even the unsigned 64-bit maximum, and -9223372036854775809 is one below the
    // signed minimum. The 100000 nested arrays must be stopped by the depth limit before recursion
    // uses up the stack.
    const std::vector<HostileCase> cases = {
        {"empty", "", "empty"},
        {"blank", "  \n ", "empty"},
        {"not xml", "hello", "XML property list"},
        {"truncated", "<plist><dict><key>a</key><string>abc", "XML property list"},
        {"mismatched", "<plist><array><dict></array></dict></plist>", "XML property list"},
        {"deep arrays", nested("<array>", "</array>", 100000), "nested deeper"},
        {"deep dicts", "<plist>" + nested("<dict><key>k</key>", "</dict>", 5000, "<true/>") + "</plist>",
         "nested deeper"},
        {"entity expansion", laughs, "entity"},
        {"external entity", external, "entity"},
        {"undeclared entity", undeclared, ""},
        {"unknown element", "<plist><set/></plist>", "unknown element"},
        {"bad integer", "<integer>12abc</integer>", "bad integer"},
        {"integer overflow", "<integer>99999999999999999999</integer>", "bad integer"},
        {"negative overflow", "<integer>-9223372036854775809</integer>", "out of range"},
        {"empty integer", "<integer></integer>", "bad integer"},
        {"comma real", "<real>1,5</real>", "bad real"},
        {"bad date", "<date>garbage</date>", "bad date"},
        {"date without zone", "<date>2020-01-01T00:00:00</date>", "bad date"},
        {"bad base64", "<data>!!!notbase64</data>", "base64"},
        {"key without value", "<dict><key>a</key></dict>", "without a value"},
        {"value without key", "<dict><string>a</string></dict>", "without a key"},
        {"duplicate key", "<dict><key>a</key><true/><key>a</key><false/></dict>", "duplicate key"},
        {"two values", "<plist><true/><false/></plist>", "more than one value"},
        {"no value", "<plist></plist>", "no value"},
        {"text between values", "<array>x<true/></array>", "text outside"},
        {"key outside a dictionary", "<array><key>a</key></array>", "key outside"},
        {"text inside true", "<true>yes</true>", "text inside"},
        {"element inside string", "<string>a<b/></string>", "XML property list"},
        {"content after the value", "<plist><true/></plist><x/>", "XML property list"},
        {"nul character", "<string>&#0;</string>", "XML property list"},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<QVariant> result = PropertyList::read(c.data);
        // On failure, shows the start of the value that was wrongly accepted, cut to 80 characters
        // because some inputs are huge.
        ASSERT_FALSE(result.isOk()) << result.value().toString().left(80).toStdString();
        EXPECT_TRUE(result.error().contains(QLatin1String(c.error))) << result.error().toStdString();
    }
}

TEST(PropertyListHostile, LimitsAreEnforced)
{
    // Each object tightens one limit and leaves the others at their defaults, so an error can be
    // put down to that limit alone.
    PropertyListLimits fewElements;
    fewElements.maxElements = 50;
    PropertyListLimits fewBytes;
    fewBytes.maxBytes = 1000;
    PropertyListLimits shallow;
    shallow.maxDepth = 3;
    // Four lists inside each other, one more than the shallow limit of 3 allows.
    const QVariant deep = QVariantList{QVariantList{QVariantList{QVariantList{}}}};
    for (PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
        SCOPED_TRACE(format == PlistFormat::Xml ? "XML" : "binary");
        const QByteArray many = *PropertyList::write(QVariantList(100, qint64(1)), format);
        EXPECT_TRUE(PropertyList::read(many, fewElements).error().contains("more than 50"));
        // The same bytes read with the default limits, which shows that the limit and not the data
        // caused the error above.
        EXPECT_TRUE(PropertyList::read(many).isOk());
        const QByteArray large = *PropertyList::write(QString(2000, 'x'), format);
        EXPECT_TRUE(PropertyList::read(large, fewBytes).error().contains("larger than 1000 bytes"));
        const QByteArray deepData = *PropertyList::write(deep, format);
        EXPECT_TRUE(PropertyList::read(deepData, shallow).error().contains("nested deeper than 3"));
        EXPECT_TRUE(PropertyList::read(deepData).isOk());
    }
}

// ---------------------------------------------------------------------------
// Hostile binary: documents built byte by byte.

QByteArray bigEndian(quint64 value, int size)
{
    // Most significant byte first, as the binary format stores its numbers: 258 in two bytes gives
    // 01 02. A value too large for the size loses its upper bytes.
    QByteArray bytes;
    for (int i = size - 1; i >= 0; --i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
    return bytes;
}

// Assembles a binary property list from ready-made objects. Left alone, the optional fields give a
// consistent table and trailer; setting one makes the document lie about that single fact while
// the rest stays valid, so the reader's check for it is the one that is met.
struct RawBinary
{
    // An object's position in this list is the number by which references and top name it.
    std::vector<QByteArray> objects{};
    // Only written to the trailer. The references inside the objects are already encoded, so their
    // size has to agree with this one.
    int refSize = 1;
    int offsetSize = 0; // 0: the smallest that fits
    // The number of the root object, from which reading starts.
    quint64 top = 0;
    // Replaces the object count in the trailer; the table still has one entry for each offset.
    std::optional<quint64> count{};
    // Replaces the whole offset table, not single entries.
    std::optional<std::vector<quint64>> offsets{};
    // Replaces the position stated in the trailer; the table itself is still written right after
    // the objects.
    std::optional<quint64> tableOffset{};

    QByteArray build() const
    {
        QByteArray out = "bplist00";
        std::vector<quint64> at;
        for (const QByteArray& object : objects) {
            // Offsets count from the start of the file, so the first object lies at 8, just behind
            // the header.
            at.push_back(quint64(out.size()));
            out += object;
        }
        if (offsets)
            at = *offsets;
        const quint64 table = quint64(out.size());
        // The true offsets are all below the table's own position, so a size that fits the table
        // fits them: a table at 300 gives 2 bytes.
        const int size = offsetSize ? offsetSize : table < 256 ? 1 : table < 65536 ? 2 : 4;
        for (quint64 offset : at)
            out += bigEndian(offset, size);
        // The trailer starts here and has 32 bytes: six zeros, the two sizes in one byte each, and
        // three numbers of eight bytes. The reader finds it by counting back from the end, so
        // nothing may follow it.
        out += QByteArray(6, '\0');
        out += char(size);
        out += char(refSize);
        out += bigEndian(count.value_or(objects.size()), 8);
        out += bigEndian(top, 8);
        out += bigEndian(tableOffset.value_or(table), 8);
        return out;
    }
};

// The byte that opens an object, with the type in the upper four bits and the count in the lower
// four. Three array elements give 0xA3.
QByteArray marker(int type, quint64 count)
{
    if (count < 15)
        return QByteArray(1, char((type << 4) | int(count)));
    // A lower half of 15 means that the count follows as an integer object, where 0x13 announces
    // 2^3 = 8 bytes. So 15 itself cannot be stored in the short form. Counts far beyond the real
    // data can be written this way, which the hostile cases use.
    return QByteArray(1, char((type << 4) | 0xF)) + char(0x13) + bigEndian(count, 8);
}

QByteArray arrayObject(const std::vector<quint64>& refs, int refSize = 1)
{
    // The count is the number of elements, not of bytes. The reference size must match the refSize
    // given to RawBinary.
    QByteArray out = marker(0xA, refs.size());
    for (quint64 ref : refs)
        out += bigEndian(ref, refSize);
    return out;
}

QByteArray asciiObject(const QByteArray& text) { return marker(0x5, quint64(text.size())) + text; }

QByteArray doubleBits(double value)
{
    quint64 bits;
    // Copies the bit pattern of the double into an integer, so that it can be written most
    // significant byte first whatever the byte order of the machine.
    std::memcpy(&bits, &value, 8);
    return bigEndian(bits, 8);
}

TEST(PropertyListHostile, BinaryInputsGiveClearErrors)
{
    const QByteArray abc = asciiObject("abc");
    // Forty arrays, each naming the next one twice. There is no cycle, but a reader that follows
    // each reference meets the last string 2^40 times, about a million million, from a file of a
    // few hundred bytes.
    std::vector<QByteArray> bomb;
    for (quint64 i = 0; i < 40; ++i)
        bomb.push_back(arrayObject({i + 1, i + 1}));
    bomb.push_back(asciiObject("x"));
    // Each array holds only the next, 20000 levels deep. The object numbers go beyond 255, so the
    // references take two bytes, as its RawBinary states below.
    std::vector<QByteArray> chain;
    for (quint64 i = 0; i < 20000; ++i)
        chain.push_back(arrayObject({i + 1}, 2));
    chain.push_back(asciiObject("x"));

    // The first entries falsify header, trailer or table, the next the references between objects,
    // and the rest single objects. Raw bytes are marker and payload: 0x14 and 0x15 announce
    // integers of 16 and 32 bytes, 0x5F 0x25 puts a real where a length belongs, 0x62 with D8 00
    // 00 41 is a high surrogate before a plain letter, D1 01 02 uses object 1, an array, as key,
    // and D2 01 01 02 02 uses one key twice. Counts such as 1 << 62 would overflow if multiplied
    // by an element size without a check.
    const std::vector<HostileCase> cases = {
        {"too short", "bplist00", "too short"},
        {"other version", QByteArray("bplist15") + QByteArray(40, '\0'), "supported binary format"},
        {"offset size zero", RawBinary{{abc}, 1, 9}.build(), "offset or reference size"},
        {"reference size zero", RawBinary{{abc}, 0}.build(), "offset or reference size"},
        {"object count too large", RawBinary{.objects = {abc}, .count = 1ULL << 62}.build(), "object count"},
        {"object count zero", RawBinary{.objects = {abc}, .count = 0}.build(), "object count"},
        {"top out of range", RawBinary{.objects = {abc}, .top = 5}.build(), "top object"},
        {"table before the header", RawBinary{.objects = {abc}, .tableOffset = 3}.build(), "offset table"},
        {"table past the end", RawBinary{.objects = {abc}, .tableOffset = 1ULL << 40}.build(), "offset table"},
        {"object past the table", RawBinary{.objects = {abc}, .offsets = std::vector<quint64>{200}}.build(),
         "offset of object"},
        {"object in the header", RawBinary{.objects = {abc}, .offsets = std::vector<quint64>{2}}.build(),
         "offset of object"},
        {"reference out of range", RawBinary{{arrayObject({9})}}.build(), "out of range"},
        {"contains itself", RawBinary{{arrayObject({0})}}.build(), "contains itself"},
        {"cycle of two", RawBinary{{arrayObject({1}), arrayObject({0})}}.build(), "contains itself"},
        {"shared-reference bomb", RawBinary{bomb}.build(), "more than"},
        {"deep chain", RawBinary{chain, 2, 4}.build(), "nested deeper"},
        {"array count beyond the file", RawBinary{{marker(0xA, 1ULL << 40)}}.build(), "truncated"},
        {"string count beyond the file", RawBinary{{marker(0x5, 1ULL << 40) + "abc"}}.build(), "truncated"},
        {"utf-16 count beyond the file", RawBinary{{marker(0x6, 1ULL << 62) + "ab"}}.build(), "truncated"},
        {"dictionary count beyond the file", RawBinary{{marker(0xD, 1ULL << 62)}}.build(), "truncated"},
        {"bad length marker", RawBinary{{QByteArray("\x5F\x25") + "abc"}}.build(), "bad length"},
        {"integer wider than 64 bits", RawBinary{{QByteArray(1, 0x14) + bigEndian(5, 8) + bigEndian(1, 8)}}.build(),
         "wider than 64 bits"},
        {"integer of 32 bytes", RawBinary{{QByteArray(1, 0x15) + QByteArray(32, '\0')}}.build(), "bad integer"},
        {"truncated integer", RawBinary{{QByteArray(1, 0x13) + "ab"}}.build(), "truncated integer"},
        {"unknown marker", RawBinary{{QByteArray(1, 0x70)}}.build(), "unsupported value"},
        {"null marker", RawBinary{{QByteArray(1, 0x00)}}.build(), "unsupported value"},
        {"set", RawBinary{{QByteArray(1, char(0xC0))}}.build(), "unsupported value"},
        {"date not a number", RawBinary{{QByteArray(1, 0x33) + doubleBits(std::nan(""))}}.build(), "date out of range"},
        {"date far away", RawBinary{{QByteArray(1, 0x33) + doubleBits(1e300)}}.build(), "date out of range"},
        {"lone surrogate", RawBinary{{QByteArray("\x62\xD8\x00\x00\x41", 5)}}.build(), "invalid UTF-16"},
        {"key not a string", RawBinary{{QByteArray("\xD1\x01\x02", 3), arrayObject({}), abc}}.build(),
         "key is not a string"},
        {"duplicate key", RawBinary{{QByteArray("\xD2\x01\x01\x02\x02", 5), abc, abc}}.build(), "duplicate key"},
        {"truncated real", RawBinary{{QByteArray(1, 0x23) + "abc"}}.build(), "bad real"},
        {"truncated uid", RawBinary{{QByteArray(1, char(0x87)) + "abc"}}.build(), "truncated reference"},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<QVariant> result = PropertyList::read(c.data);
        ASSERT_FALSE(result.isOk());
        // The prefix shows that the input was recognized as binary and refused by that reader, not
        // passed on to the XML one.
        EXPECT_TRUE(result.error().startsWith("binary property list: ")) << result.error().toStdString();
        EXPECT_TRUE(result.error().contains(QLatin1String(c.error))) << result.error().toStdString();
    }
}

TEST(PropertyListHostile, SharedObjectsCountForEveryUse)
{
    // One 1000-byte string referred to 500 times: small on disk, half a
    // megabyte for whoever walks the result.
    std::vector<quint64> refs(500, 1);
    // All 500 references name object 1, the string, so the file has roughly 1500 bytes while the
    // result stands for 500000.
    const QByteArray data = RawBinary{{arrayObject(refs, 1), asciiObject(QByteArray(1000, 'x'))}, 1}.build();
    ASSERT_TRUE(PropertyList::read(data).isOk());
    PropertyListLimits limits;
    // Chosen between the two sizes: the file itself is far below 100000 bytes, so only the
    // expanded size can exceed the limit.
    limits.maxBytes = 100000;
    EXPECT_TRUE(PropertyList::read(data, limits).error().contains("expands to more than"));
}

TEST(PropertyListHostile, EveryTruncationAndCorruptionIsHandled)
{
    // Mixes keys, text outside ASCII, a real, data, a date, an integer and a reference, so that
    // cuts and changes hit many kinds of object.
    const QVariantMap document{
        {"layers", QVariantList{QVariantMap{{"name", QStringLiteral(u"Ebene ü")}, {"opacity", 0.5}},
                                QVariantMap{{"data", allBytes()}, {"when", utc(2020, 1, 1, 0, 0, 0)}}}},
        {"version", qint64(1094)},
        {"ref", plistUid(3)},
    };
    for (PlistFormat format : {PlistFormat::Binary, PlistFormat::Xml}) {
        const QByteArray data = *PropertyList::write(document, format);
        // Stops one short of the full size, since the whole document is valid.
        for (qsizetype length = 0; length < data.size(); ++length) {
            const Result<QVariant> result = PropertyList::read(data.left(length));
            // A binary file ends with the trailer, so each shorter prefix lacks part of it and
            // must fail. An XML prefix may lack no more than the final line break and still be
            // complete; it may then succeed, but only with the full document and not a part of it.
            if (format == PlistFormat::Binary)
                EXPECT_FALSE(result.isOk()) << "binary prefix " << length;
            else
                EXPECT_TRUE(!result.isOk() || result.value() == QVariant(document)) << "XML prefix " << length;
        }
        // Random byte changes must give a value or an error, nothing worse.
        QRandomGenerator random(1094);
        // The generator has a fixed seed, so a failing round comes back on the next run.
        for (int round = 0; round < 3000; ++round) {
            QByteArray corrupt = data;
            // Changes one to four bytes, depending on the round. Positions may repeat, and a byte
            // may be replaced by itself.
            for (int i = 0; i < 1 + round % 4; ++i)
                corrupt[random.bounded(int(corrupt.size()))] = char(random.bounded(256));
            const Result<QVariant> result = PropertyList::read(corrupt);
            // A changed byte inside a string or number can still give a valid document, so both
            // outcomes are allowed, but a failure must carry a message.
            EXPECT_TRUE(result.isOk() || !result.error().isEmpty());
        }
    }
}

// ---------------------------------------------------------------------------
// Another implementation reads what we write and writes what we read.

// Our binary form read by libplist and written back in both of its forms.
std::pair<QVariant, QVariant> throughLibplist(const QByteArray& binary)
{
    plist_t node = nullptr;
    plist_from_bin(binary.constData(), uint32_t(binary.size()), &node);
    // A pair of invalid variants equals none of the expected values, so a refusal by libplist
    // fails the caller's comparisons.
    if (!node)
        return {};
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    // The constructor copies the bytes, so the buffer that libplist allocated can be freed on the
    // next line and the two variables used again for XML.
    const QByteArray binaryAgain(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    plist_to_xml(node, &bytes, &length);
    const QByteArray xml(bytes, qsizetype(length));
    plist_to_xml_free(bytes);
    plist_free(node);
    // Calls each reader by name instead of read(), so format detection plays no part in the
    // result.
    return {PropertyList::readBinary(binaryAgain).valueOr({}), PropertyList::readXml(xml).valueOr({})};
}

TEST(PropertyListInterop, AnotherReaderAgreesWithOurBinaryForm)
{
    // Includes a string repeated forty times, so the other reader also has to follow shared
    // objects and a count too large for the short marker form.
    const QVariantMap value{
        {"text", QStringLiteral(u"Grüße 🎨")},
        {"numbers", QVariantList{qint64(0), qint64(300), qint64(-7), qint64(1) << 40, 0.25, true}},
        {"data", allBytes()},
        {"date", utc(2015, 5, 5, 5, 5, 5)},
        {"ref", plistUid(12)},
        {"many", QVariantList(40, QStringLiteral("repeated"))},
    };
    const auto [binary, xml] = throughLibplist(*PropertyList::writeBinary(value));
    // Equality here covers both directions: libplist understood our bytes, and we understood the
    // ones it wrote back.
    EXPECT_EQ(binary, QVariant(value));
    EXPECT_EQ(xml, QVariant(value));
}

// ---------------------------------------------------------------------------
// Files

TEST(PropertyListFile, WritesAndReadsFilesWithinTheLimit)
{
    // A directory of its own, removed with its contents when the object goes out of scope.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("doc.thread");
    const QVariantMap value{{"a", qint64(1)}};
    ASSERT_TRUE(PropertyList::writeFile(path, value, PlistFormat::Xml).isOk());
    EXPECT_EQ(PropertyList::readFile(path).valueOr({}), QVariant(value));

    PropertyListLimits small;
    // Less than the XML markup alone takes up, so the file just written is over the limit.
    small.maxBytes = 16;
    EXPECT_TRUE(PropertyList::readFile(path, small).error().contains("larger than 16 bytes"));
    EXPECT_FALSE(PropertyList::readFile(dir.filePath("missing.plist")).isOk());
    EXPECT_FALSE(PropertyList::writeFile(dir.filePath("bad.plist"), QVariant(QPointF()), PlistFormat::Binary).isOk());
    // A value that cannot be written must not leave an empty or partial file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("bad.plist")));
}

} // namespace
