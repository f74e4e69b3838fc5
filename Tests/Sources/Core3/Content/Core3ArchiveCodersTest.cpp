/*
 * Checks that paths, styled text and shapes survive a trip through the keyed archive format, and
 * that damaged archives are refused with an error rather than read as a wrong value. Round-trip
 * tests encode a value, decode the bytes and compare the two. Damage tests archive a valid value
 * as a property-list tree, overwrite one field through editedArchive and hand the tree to
 * KeyedUnarchiver with the classes it may contain. Tests that pass paths or shapes straight to the
 * keyed archiver call registerCore3ArchiveCoders first.
 */
#include "Sources/Core3/Content/Core3ArchiveCoders.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Text/ApplicationFonts.h"
#include "Sources/Core3/Content/GXShape.h"
#include "Sources/Environment/GXEnvironment.h"

#include <QColor>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace {

// Two subpaths, one closed and one left open, so that a move, a line, a curve and a close all pass
// through the coder. The fractional and negative coordinates would expose rounding to integers or
// a lost sign.
BezierPath samplePath()
{
    BezierPath path;
    path.moveTo(QPointF(1.5, -2.25));
    path.lineTo(QPointF(10, 0));
    path.curveTo(QPointF(20, 30), QPointF(12, 5), QPointF(18, 25));
    path.closePath();
    path.moveTo(QPointF(100, 100));
    path.lineTo(QPointF(110, 120));
    return path;
}

// The archive of `value` as a property-list tree, with `edit` applied to the
// record of class `className`.
QVariant editedArchive(const QVariant& value, const QString& recordKey,
                       const std::function<void(QVariantMap&)>& edit)
{
    Result<QVariant> tree = KeyedArchiver::archivedPropertyList(value);
    EXPECT_TRUE(tree) << tree.error().toStdString();
    QVariantMap archive = tree->toMap();
    // toMap and toList return copies, so the edited list has to be inserted into the archive again
    // after the loop. Without that the caller would get the undamaged tree.
    QVariantList objects = archive.value(QStringLiteral("$objects")).toList();
    for (QVariant& object : objects) {
        // A record is recognised by a key it holds, not by its class. Each record with that key is
        // edited, so choose a key that no unrelated record carries. If nothing matches, the
        // archive comes back unchanged and a test expecting a read error fails.
        if (object.metaType() == QMetaType::fromType<QVariantMap>() && object.toMap().contains(recordKey)) {
            QVariantMap record = object.toMap();
            edit(record);
            object = record;
        }
    }
    archive.insert(QStringLiteral("$objects"), objects);
    return archive;
}

// Gives the bit pattern of the double, lowest byte first whatever the byte order of the host, as
// the path tests need for coordinates in NSSegments. Copying the bits keeps NaN and infinity
// intact.
QByteArray doubleBytes(double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    char buffer[8];
    qToLittleEndian(bits, buffer);
    return QByteArray(buffer, 8);
}

} // namespace

TEST(Core3ArchiveCodersTest, PathsRoundTripWithElementsAndWindingRule)
{
    BezierPath evenOdd = samplePath();
    evenOdd.setWindingRule(WindingRule::EvenOdd);
    BezierPath nonZero = samplePath();
    nonZero.setWindingRule(WindingRule::NonZero);
    for (const BezierPath& path : {BezierPath(), nonZero, evenOdd}) {
        Result<QByteArray> data = Core3ArchiveCoders::archivedBezierPath(path);
        ASSERT_TRUE(data) << data.error().toStdString();
        Result<BezierPath> back = Core3ArchiveCoders::unarchiveBezierPath(*data);
        ASSERT_TRUE(back) << back.error().toStdString();
        EXPECT_EQ(*back, path);
        // The winding rule is compared on its own, so the test does not depend on path equality
        // covering it.
        EXPECT_EQ(back->windingRule(), path.windingRule());
    }
}

TEST(Core3ArchiveCodersTest, DamagedPathArchivesAreErrors)
{
    registerCore3ArchiveCoders();
    // One complete element of 17 bytes: a kind byte, here 0 for a move, then x = 1 and y = 2 as 8
    // bytes each. Cases that need a valid start put it first, so the error can come only from what
    // follows.
    const QByteArray move = QByteArray(1, char(0)) + doubleBytes(1) + doubleBytes(2);
    struct Case
    {
        const char* what;
        std::function<void(QVariantMap&)> edit;
    };
    // Each edit replaces one field and leaves the rest of the record valid. In "element cut short"
    // the line element has its kind byte and x but no y, 9 bytes instead of 17. The two "before
    // the first move" cases are complete elements that are wrong only by their position, since
    // there is no current point yet. The lambdas hold a reference to the local move, so the list
    // must not outlive it.
    const std::vector<Case> cases = {
        {"unknown element kind", [&](QVariantMap& r) { r["NSSegments"] = move + QByteArray(1, char(9)); }},
        {"element cut short", [&](QVariantMap& r) { r["NSSegments"] = move + QByteArray(1, char(1)) + doubleBytes(3); }},
        {"not a number", [&](QVariantMap& r) {
             r["NSSegments"] = QByteArray(1, char(0)) + doubleBytes(std::numeric_limits<double>::quiet_NaN()) + doubleBytes(0);
         }},
        {"infinite point", [&](QVariantMap& r) {
             r["NSSegments"] = move + QByteArray(1, char(1)) + doubleBytes(INFINITY) + doubleBytes(0);
         }},
        {"line before the first move", [&](QVariantMap& r) { r["NSSegments"] = QByteArray(1, char(1)) + doubleBytes(1) + doubleBytes(2); }},
        {"close before the first move", [&](QVariantMap& r) { r["NSSegments"] = QByteArray(1, char(3)); }},
        {"unknown winding rule", [&](QVariantMap& r) { r["NSWindingRule"] = qint64(7); }},
        {"winding rule of the wrong type", [&](QVariantMap& r) { r["NSWindingRule"] = QStringLiteral("even"); }},
        {"segments of the wrong type", [&](QVariantMap& r) { r["NSSegments"] = qint64(12); }},
    };
    for (const Case& c : cases) {
        // The archive is built anew for each case, so damage from one edit cannot hide whether the
        // next is detected.
        const QVariant archive = editedArchive(QVariant::fromValue(samplePath()), QStringLiteral("NSSegments"), c.edit);
        Result<QVariant> read = KeyedUnarchiver::unarchivePropertyList(archive, Core3ArchiveCoders::bezierPathClasses());
        EXPECT_FALSE(read) << c.what;
    }

    EXPECT_FALSE(Core3ArchiveCoders::unarchiveBezierPath(QByteArray("not an archive")));
    EXPECT_FALSE(Core3ArchiveCoders::unarchiveBezierPath(QByteArray()));
    // A well-formed archive of something else is not a path.
    Result<QByteArray> colour = KeyedArchiver::archivedData(QColor(Qt::red));
    ASSERT_TRUE(colour);
    EXPECT_FALSE(Core3ArchiveCoders::unarchiveBezierPath(*colour));
}

TEST(Core3ArchiveCodersTest, StyledTextRoundTripsRunsFontsColoursAndAlignment)
{
    const QFont regular = Core3ArchiveCoders::fontForPostScriptName(QStringLiteral("DejaVuSans"), 24);
    const QFont bold = Core3ArchiveCoders::fontForPostScriptName(QStringLiteral("DejaVuSans-Bold"), 36.5);
    AttributedString text(QStringLiteral("Hello, wide world\nsecond line"), regular);
    // Characters 7 to 10 are "wide"; the colour below covers "Hello" and the kerning covers "wor".
    // With the alignment over the whole text, the attributes change at 5, 7, 11, 12 and 15, so
    // runs of different lengths and attribute sets are written.
    text.addAttribute(AttributedString::fontAttributeName, QVariant::fromValue(bold), 7, 4);
    text.addAttribute(GXEnvironment::foregroundColorAttributeName, QColor(255, 0, 0), 0, 5);
    text.addAttribute(GXEnvironment::paragraphStyleAttributeName, QVariant::fromValue(Qt::Alignment(Qt::AlignHCenter)), 0,
                      text.length());
    text.addAttribute(QStringLiteral("NSKern"), 1.5, 12, 3);

    // The empty text and the text without attributes are the edge cases: one has no characters to
    // cover, the other has characters but nothing to style.
    for (const AttributedString& sample : {AttributedString(), AttributedString(QStringLiteral("plain")), text}) {
        Result<QByteArray> data = Core3ArchiveCoders::archivedAttributedString(sample);
        ASSERT_TRUE(data) << data.error().toStdString();
        Result<AttributedString> back = Core3ArchiveCoders::unarchiveAttributedString(*data);
        ASSERT_TRUE(back) << back.error().toStdString();
        EXPECT_EQ(back->string(), sample.string());
        EXPECT_TRUE(*back == sample);
    }
}

TEST(Core3ArchiveCodersTest, ParagraphAlignmentsKeepTheirMeaning)
{
    // The last entry is an empty flag set. It has to come back empty and not as AlignLeft,
    // although both may look alike on screen.
    const std::vector<Qt::Alignment> alignments = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter, Qt::AlignJustify,
                                                   Qt::Alignment()};
    for (Qt::Alignment alignment : alignments) {
        AttributedString text(QStringLiteral("x"), QVariantMap{{GXEnvironment::paragraphStyleAttributeName,
                                                                QVariant::fromValue(alignment)}});
        Result<QByteArray> data = Core3ArchiveCoders::archivedAttributedString(text);
        ASSERT_TRUE(data);
        Result<AttributedString> back = Core3ArchiveCoders::unarchiveAttributedString(*data);
        ASSERT_TRUE(back) << back.error().toStdString();
        EXPECT_EQ(back->attribute(GXEnvironment::paragraphStyleAttributeName, 0).value<Qt::Alignment>(), alignment);
    }
}

TEST(Core3ArchiveCodersTest, DamagedTextArchivesAreErrors)
{
    registerCore3ArchiveCoders();
    const QFont font = Core3ArchiveCoders::fontForPostScriptName(QStringLiteral("DejaVuSans"), 24);
    AttributedString text(QStringLiteral("abcdef"), font);
    text.addAttribute(GXEnvironment::foregroundColorAttributeName, QColor(0, 0, 255), 2, 2);
    const QVariant value = QVariant::fromValue(text);

    // Writes each number as one raw byte and does no encoding of its own. Numbers up to 127 are
    // therefore complete varints, while 0x80 has the continuation bit set and announces another
    // byte.
    auto varint = [](std::initializer_list<int> numbers) {
        QByteArray bytes;
        for (int n : numbers)
            bytes.append(char(n));
        return bytes;
    };
    // recordKey selects the record to damage: NSAttributeInfo finds the text record and NSSize the
    // font record. The edit may change a different field of that record, as the NSString and
    // NSName cases do.
    struct Case
    {
        const char* what;
        QString recordKey;
        std::function<void(QVariantMap&)> edit;
    };
    // NSAttributeInfo holds pairs of run length and attribute index, and the lengths must add up
    // to the 6 characters of "abcdef". So {2, 0} leaves 4 characters uncovered, and {2, 0, 2, 1,
    // 9, 0} covers 13. In {6, 5} the length is right, but a text with three runs has no attribute
    // set number 5. {6, 0x80} ends in the middle of its second number.
    const std::vector<Case> cases = {
        {"runs shorter than the text", "NSAttributeInfo", [&](QVariantMap& r) { r["NSAttributeInfo"] = varint({2, 0}); }},
        {"runs longer than the text", "NSAttributeInfo",
         [&](QVariantMap& r) { r["NSAttributeInfo"] = varint({2, 0, 2, 1, 9, 0}); }},
        {"a run of length zero", "NSAttributeInfo",
         [&](QVariantMap& r) { r["NSAttributeInfo"] = varint({0, 0, 6, 0}); }},
        {"attributes out of range", "NSAttributeInfo", [&](QVariantMap& r) { r["NSAttributeInfo"] = varint({6, 5}); }},
        {"run list cut short", "NSAttributeInfo", [&](QVariantMap& r) { r["NSAttributeInfo"] = varint({6, 0x80}); }},
        {"run length wider than 63 bits", "NSAttributeInfo", [&](QVariantMap& r) {
             // Ten bytes with the continuation bit set carry 70 bits of payload before the closing
             // 1, more than a signed 64-bit length can hold. The reader must refuse this and not
             // let the length wrap round.
             r["NSAttributeInfo"] = QByteArray(10, char(0xff)) + varint({1, 0});
         }},
        {"text of the wrong type", "NSAttributeInfo", [&](QVariantMap& r) { r["NSString"] = qint64(3); }},
        {"negative font size", "NSSize", [&](QVariantMap& r) { r["NSSize"] = -12.0; }},
        {"huge font size", "NSSize", [&](QVariantMap& r) { r["NSSize"] = 1e300; }},
        {"font size not a number", "NSSize",
         [&](QVariantMap& r) { r["NSSize"] = std::numeric_limits<double>::quiet_NaN(); }},
        {"font without a name", "NSSize", [&](QVariantMap& r) { r["NSName"] = QString(); }},
        {"font name of the wrong type", "NSSize", [&](QVariantMap& r) { r["NSName"] = 5.0; }},
    };
    for (const Case& c : cases) {
        const QVariant archive = editedArchive(value, c.recordKey, c.edit);
        Result<QVariant> read =
            KeyedUnarchiver::unarchivePropertyList(archive, Core3ArchiveCoders::attributedStringClasses());
        EXPECT_FALSE(read) << c.what;
    }

    // A font attribute that is not a font, and an attribute of a class the
    // text may not contain.
    AttributedString wrongFont(QStringLiteral("ab"), QVariantMap{{AttributedString::fontAttributeName, QStringLiteral("Helvetica")}});
    Result<QByteArray> data = Core3ArchiveCoders::archivedAttributedString(wrongFont);
    // Writing succeeds although the value has the wrong type for a font; the refusal is expected
    // from the reader. The shape below follows the same pattern.
    ASSERT_TRUE(data);
    EXPECT_FALSE(Core3ArchiveCoders::unarchiveAttributedString(*data));
    AttributedString foreign(QStringLiteral("ab"),
                             QVariantMap{{QStringLiteral("shape"), QVariant::fromValue(GXShape::shapeWithType(17))}});
    data = Core3ArchiveCoders::archivedAttributedString(foreign);
    ASSERT_TRUE(data) << data.error().toStdString();
    EXPECT_FALSE(Core3ArchiveCoders::unarchiveAttributedString(*data));
    EXPECT_FALSE(Core3ArchiveCoders::unarchiveAttributedString(QByteArray("garbage")));
}

TEST(Core3ArchiveCodersTest, ManyRunsReadBackInOrder)
{
    // Alternating colours on every character: the reader must not merge
    // them wrongly.
    QString string(3000, QLatin1Char('x'));
    AttributedString text(string);
    // Red goes on the even positions and the odd ones stay plain, so equal attribute sets recur
    // but are never neighbours.
    for (qsizetype i = 0; i < string.size(); i += 2)
        text.addAttribute(GXEnvironment::foregroundColorAttributeName, QColor(Qt::red), i, 1);
    Result<QByteArray> data = Core3ArchiveCoders::archivedAttributedString(text);
    ASSERT_TRUE(data);
    Result<AttributedString> back = Core3ArchiveCoders::unarchiveAttributedString(*data);
    ASSERT_TRUE(back) << back.error().toStdString();
    // The run count is checked apart from equality: joining two runs or splitting one would change
    // it.
    EXPECT_EQ(back->runs().size(), text.runs().size());
    EXPECT_TRUE(*back == text);
}

TEST(Core3ArchiveCodersTest, UnknownFontNamesKeepTheirName)
{
    // Size 0 stands for no size given and must yield the default point size. The unknown name is
    // kept as the family, so it is not lost when the font is missing.
    const QFont missing = Core3ArchiveCoders::fontForPostScriptName(QStringLiteral("NoSuchFont-Regular"), 0);
    EXPECT_EQ(missing.family(), QStringLiteral("NoSuchFont-Regular"));
    EXPECT_EQ(missing.pointSizeF(), ApplicationFonts::defaultPointSize);
    const QFont installed = Core3ArchiveCoders::fontForPostScriptName(QStringLiteral("DejaVuSans"), 30);
    // Maps the font back to its PostScript name, which shows that the name was resolved to an
    // installed font. This needs DejaVuSans to be available to the test.
    EXPECT_EQ(ApplicationFonts::postScriptName(installed), QStringLiteral("DejaVuSans"));
    EXPECT_EQ(installed.pointSizeF(), 30.0);
}

TEST(Core3ArchiveCodersTest, ShapesArchiveTheirTypeOnly)
{
    registerCore3ArchiveCoders();
    for (qint32 type : {0, 1, 17, 41}) {
        Result<QByteArray> data = KeyedArchiver::archivedData(QVariant::fromValue(GXShape::shapeWithType(type)));
        ASSERT_TRUE(data) << data.error().toStdString();
        // The class list is what permits a GXShape to be read; the text test above shows one
        // refused where it is not listed.
        Result<QVariant> back = KeyedUnarchiver::unarchive(*data, {QStringLiteral("GXShape")});
        ASSERT_TRUE(back) << back.error().toStdString();
        const auto shape = back->value<std::shared_ptr<GXShape>>();
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape->type(), type);
    }
    // The same key finds the record and names the field to damage. 1 << 40 does not fit in 32
    // bits, and its low 32 bits are all zero, so a plain narrowing would turn it into type 0,
    // which the loop above accepts as valid.
    const QVariant archive =
        editedArchive(QVariant::fromValue(GXShape::shapeWithType(17)), GXShape::key_shapeType,
                      [](QVariantMap& r) { r[GXShape::key_shapeType] = qint64(1) << 40; });
    EXPECT_FALSE(KeyedUnarchiver::unarchivePropertyList(archive, {QStringLiteral("GXShape")}));
}
