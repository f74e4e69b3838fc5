#include "Platform/Foundation/SequentialArchive.h"

#include <QByteArray>
#include <QColor>
#include <QSet>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Hand-made streams, spelled out byte by byte so that each case shows what
// it exercises.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

const char* const kLittleHeader = "04 0b 73747265616d7479706564 81 e803"; // 4, "streamtyped", 1000
const char* const kBigHeader = "04 0b 747970656473747265616d 81 03e8";    // 4, "typedstream", 1000
// "@", a new object of new class NSColor (version 0) whose superclass is
// NSObject (version 0), end of chain.
const char* const kColorObject = "840140 84 84 84074e53436f6c6f72 00 84 84084e534f626a656374 00 85";

QByteArray stream(const char* header, const char* values)
{
    return hex(header) + hex(kColorObject) + hex(values) + hex("86");
}

QByteArray realFloat(float value, bool bigEndian = false)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = bigEndian ? qToBigEndian(bits) : qToLittleEndian(bits);
    return QByteArray(1, char(0x83)) + QByteArray(reinterpret_cast<const char*>(&bits), sizeof bits);
}

void expectColor(const QColor& actual, double r, double g, double b, double a)
{
    EXPECT_NEAR(actual.redF(), r, 1e-4);
    EXPECT_NEAR(actual.greenF(), g, 1e-4);
    EXPECT_NEAR(actual.blueF(), b, 1e-4);
    EXPECT_NEAR(actual.alphaF(), a, 1e-4);
}

} // namespace

TEST(SequentialArchive, WritesTheColourStreamByteForByte)
{
    // Whole numbers are single bytes: opaque white is 01 01 01 01.
    const QByteArray expected = stream(kLittleHeader, "840163 02 840466666666 01 01 01 01");
    EXPECT_EQ(SequentialArchive::archivedDataWithColor(QColor::fromRgbF(1, 1, 1, 1)).toHex(' '), expected.toHex(' '));
    EXPECT_TRUE(SequentialArchive::archivedDataWithColor(QColor()).isEmpty());
}

TEST(SequentialArchive, RoundTripsColours)
{
    const std::vector<QColor> colors = {
        QColor::fromRgbF(0, 0, 0, 1),
        QColor::fromRgbF(1, 0, 0, 1),
        QColor::fromRgbF(0.25f, 0.5f, 0.75f, 0.4f),
        QColor::fromHsvF(0.3f, 0.6f, 0.9f), // converted to RGB on the way
    };
    for (const QColor& color : colors) {
        const Result<QColor> read = SequentialArchive::colorFromArchivedData(SequentialArchive::archivedDataWithColor(color));
        ASSERT_TRUE(read) << read.error().toStdString();
        const QColor rgb = color.toRgb();
        expectColor(*read, rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
    }
}

TEST(SequentialArchive, ReadsEveryColourSpaceAndByteOrder)
{
    struct Case
    {
        const char* what;
        QByteArray data;
        double r, g, b, a;
    };
    const QByteArray quarter = realFloat(0.25f).toHex();
    const QByteArray half = realFloat(0.5f).toHex();
    const std::vector<Case> cases = {
        {"calibrated RGB with marked floats", stream(kLittleHeader, ("840163 01 840466666666 " + quarter + half + "01" + half).constData()),
         0.25, 0.5, 1, 0.5},
        {"device white", stream(kLittleHeader, ("840163 04 84026666 " + half + "01").constData()), 0.5, 0.5, 0.5, 1},
        {"calibrated white, transparent", stream(kLittleHeader, "840163 03 84026666 01 00"), 1, 1, 1, 0},
        {"device CMYK: pure cyan", stream(kLittleHeader, "840163 05 84056666666666 01 00 00 00 01"), 0, 1, 1, 1},
        {"big-endian stream", stream(kBigHeader, ("840163 02 840466666666 " + realFloat(0.25f, true).toHex() + "00 00 01").constData()),
         0.25, 0, 0, 1},
        // The second and later "f" groups refer back to the type string
        // (strings so far: "@", "NSColor", "NSObject", "c", "f": number 4).
        {"type string by reference", stream(kLittleHeader, "840163 02 840166 01 96 00 96 01 96 01"), 1, 0, 1, 1},
        {"components above 1 are clamped", stream(kLittleHeader, "840163 02 840466666666 02 00 00 01"), 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        const Result<QColor> read = SequentialArchive::colorFromArchivedData(c.data);
        ASSERT_TRUE(read) << c.what << ": " << read.error().toStdString();
        SCOPED_TRACE(c.what);
        expectColor(*read, c.r, c.g, c.b, c.a);
    }
}

TEST(SequentialArchive, RefusesWhatIsNotAColourArchive)
{
    const QByteArray nan = realFloat(std::numeric_limits<float>::quiet_NaN()).toHex();
    const QByteArray chain = [] {
        // Eleven nested new classes: a chain no colour has.
        QByteArray values = hex(kLittleHeader) + hex("840140 84");
        for (int i = 0; i < 11; ++i)
            values += hex("84 840141 00");
        return values + hex("85 86");
    }();
    struct Case
    {
        const char* what;
        QByteArray data;
    };
    const std::vector<Case> cases = {
        {"empty", QByteArray()},
        {"wrong signature", hex("04 0b 6e6f74617374726561616d 81 e803")},
        {"unknown streamer version", hex("09 0b 73747265616d7479706564 81 e803")},
        {"another class", hex(kLittleHeader) + hex("840140 84 84 84084e53537472696e67 00 85 86")},
        {"root is not an object", hex(kLittleHeader) + hex("840163 02")},
        {"unsupported colour space (named)", stream(kLittleHeader, "840163 06")},
        {"too few components", stream(kLittleHeader, "840163 02 84026666 01 01")},
        {"no colour space", stream(kLittleHeader, "")},
        {"component not a number", stream(kLittleHeader, ("840163 02 840466666666 " + nan + "00 00 01").constData())},
        {"string longer than the data", hex(kLittleHeader) + hex("8440 40")},
        {"negative string length", hex(kLittleHeader) + hex("84ff 40")},
        {"reference to an unknown string", hex(kLittleHeader) + hex("c0")},
        {"reference to an unknown class", hex(kLittleHeader) + hex("840140 84 a0")},
        {"unsupported value type", stream(kLittleHeader, "840163 02 84015b")},
        {"class chain too long", chain},
        {"far too large", QByteArray(200 * 1024, '\x04')},
    };
    for (const Case& c : cases) {
        const Result<QColor> read = SequentialArchive::colorFromArchivedData(c.data);
        EXPECT_FALSE(read) << c.what;
        EXPECT_FALSE(read.error().isEmpty()) << c.what;
    }
}

TEST(SequentialArchive, EveryTruncationIsAnError)
{
    const QByteArray whole = SequentialArchive::archivedDataWithColor(QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.8f));
    ASSERT_TRUE(SequentialArchive::colorFromArchivedData(whole));
    for (qsizetype length = 0; length < whole.size(); ++length)
        EXPECT_FALSE(SequentialArchive::colorFromArchivedData(whole.left(length))) << "length " << length;
}

// The general reader: nested objects with their byte arrays, structures and
// numbers read by their types; classes outside the list, deep nesting and
// short streams are errors.
TEST(SequentialArchive, ReadsObjectGraphsWithinTheirLimits)
{
    // "@": a Box (NSObject by reference) holding "{_S=ff}", then "@" another
    // Box by class reference holding "[3c]" bytes.
    const QByteArray boxClass = hex("84 84 03 426f78 00 84 84084e534f626a656374 00 85");
    const QByteArray inner = hex("92 84 93") + hex("84 04 5b33635d 61 62 63") + hex("86");
    const QByteArray graph = hex(kLittleHeader) + hex("840140 84") + boxClass
                             + hex("84 07 7b5f533d66667d 83 0000803f 01") + inner + hex("86");
    const QSet<QByteArray> allowed{"Box", "NSObject"};
    const Result<std::vector<SequentialArchive::SequentialObject>> read =
        SequentialArchive::objectsFromArchivedData(graph, allowed);
    ASSERT_TRUE(read) << read.error().toStdString();
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ(read->at(0).className, "Box");
    EXPECT_EQ(read->at(0).children, std::vector<int>{1});
    ASSERT_EQ(read->at(1).byteArrays.size(), 1);
    EXPECT_EQ(read->at(1).byteArrays.first(), "abc");

    EXPECT_FALSE(SequentialArchive::objectsFromArchivedData(graph, {"Box"})); // NSObject not allowed
    EXPECT_FALSE(SequentialArchive::objectsFromArchivedData(graph.left(graph.size() - 3), allowed));
    SequentialArchive::SequentialLimits shallow;
    shallow.maxDepth = 1;
    EXPECT_FALSE(SequentialArchive::objectsFromArchivedData(graph, allowed, shallow));
    SequentialArchive::SequentialLimits few;
    few.maxObjects = 1;
    EXPECT_FALSE(SequentialArchive::objectsFromArchivedData(graph, allowed, few));
    // An array that claims more bytes than the stream holds.
    const QByteArray claims = hex(kLittleHeader) + hex("840140 84") + boxClass + hex("84 06 5b393939635d 61 86");
    EXPECT_FALSE(SequentialArchive::objectsFromArchivedData(claims, allowed));
}
