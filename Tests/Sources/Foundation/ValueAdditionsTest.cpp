/*
 * Checks helpers that read geometry, 3D values and numbers out of variants, and those that
 * measure, shorten and inspect attributed text. The text tests share a font loaded from the test
 * data and express expected sizes through that font's own metrics, so they hold on different
 * machines. Where a helper reports a problem by logging, a capture object replaces Qt's message
 * handler for the rest of the scope and the test reads the collected messages.
 */
#include "Sources/Foundation/ValueAdditions.h"

#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/NSPointWrapper.h"
#include "Sources/Foundation/NSSizeWrapper.h"
#include "Tests/Support/TestPaths.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFontDatabase>
#include <QFontMetricsF>

namespace {

using namespace ValueAdditions;

// The font shipped with the tests, so that measures do not depend on the
// machine's fonts.
QFont valueTestFont(double pointSize)
{
    // Runs once per process, so the font is registered a single time. If loading fails the family
    // stays empty, which the text fixture checks before each of its tests.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(TestPaths::testData(QStringLiteral("Fonts/DejaVuSans.ttf")));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.front();
    }();
    QFont font(family);
    font.setPointSizeF(pointSize);
    return font;
}

double lineHeight(const QFont& font)
{
    const QFontMetricsF metrics(font);
    // A negative leading is counted as zero, so it cannot make the line shorter than ascent plus
    // descent.
    return metrics.ascent() + metrics.descent() + std::max(0.0, metrics.leading());
}

// Collects the warnings logged while it lives.
class LogCapture
{
public:
    // The list is shared by all instances and outlives them, so it is cleared here to keep
    // messages of an earlier test out of the counts.
    LogCapture() { previous = qInstallMessageHandler(&LogCapture::handler); messages().clear(); }
    // Puts the former handler back, also when a failed assertion leaves the test early.
    ~LogCapture() { qInstallMessageHandler(previous); }
    // Static because Qt takes a plain function as handler, which has no object to store messages
    // in.
    static QStringList& messages()
    {
        static QStringList list;
        return list;
    }

private:
    // Takes messages of any severity and does not pass them on, so they do not reach the normal
    // log while the capture lives.
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message) { messages().append(message); }
    QtMessageHandler previous = nullptr;
};

} // namespace

TEST(ValueAdditions, BoxedGeometry)
{
    const QVariant rect(QRectF(10, 20, 4, 6));
    // Half the size is added to the origin: 10 + 4/2 = 12 and 20 + 6/2 = 23.
    EXPECT_EQ(centerPoint(rect), QPointF(12, 23));
    EXPECT_EQ(minX(rect), 10);
    EXPECT_EQ(minY(rect), 20);
    EXPECT_EQ(maxX(rect), 14);
    EXPECT_EQ(maxY(rect), 26);
    EXPECT_EQ(origin(rect), QPointF(10, 20));
    EXPECT_EQ(rectSize(rect), QSizeF(4, 6));

    const QVariant point(QPointF(1.5, -2));
    EXPECT_EQ(x(point), 1.5);
    EXPECT_EQ(y(point), -2);
    EXPECT_EQ(width(QVariant(QSizeF(3, 4))), 3);
    EXPECT_EQ(height(QVariant(QSizeF(3, 4))), 4);
    // The second point is an offset added to the first, not a target: 1.5 + 1 and -2 + 1.
    EXPECT_EQ(moveToValuePoint(point, QVariant(QPointF(1, 1))).toPointF(), QPointF(2.5, -1));
}

TEST(ValueAdditions, Boxed3DValues)
{
    const Ogre::Vector3 position(1, 2, 3);
    // Four parts of 0.5 make a quaternion of length 1, and these floats are exact, so the
    // comparisons below need no tolerance.
    const Ogre::Quaternion orientation(0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(vector3(valuewithVector3(position)), position);
    EXPECT_EQ(quaternion(valuewithQuaternion(orientation)), orientation);
    // A value that holds something else gives zero and the identity.
    EXPECT_EQ(vector3(QVariant(QPointF(1, 2))), Ogre::Vector3::ZERO);
    EXPECT_EQ(quaternion(QVariant(5)), Ogre::Quaternion::IDENTITY);

    const QVariant boxed = valuewithPosition(position, orientation);
    Ogre::Vector3 p = Ogre::Vector3::ZERO;
    Ogre::Quaternion q = Ogre::Quaternion::IDENTITY;
    EXPECT_TRUE(getPosition(boxed, &p, &q));
    EXPECT_EQ(p, position);
    EXPECT_EQ(q, orientation);

    // One output missing: the other is left as it was.
    Ogre::Vector3 untouched(9, 9, 9);
    EXPECT_FALSE(getPosition(boxed, &untouched, nullptr));
    EXPECT_EQ(untouched, Ogre::Vector3(9, 9, 9));
    Ogre::Quaternion untouchedQ = Ogre::Quaternion::IDENTITY;
    EXPECT_FALSE(getPosition(boxed, nullptr, &untouchedQ));
    EXPECT_EQ(untouchedQ, Ogre::Quaternion::IDENTITY);
    // A boxed vector alone is not a position with orientation. The call fails and leaves both
    // outputs alone.
    EXPECT_FALSE(getPosition(valuewithVector3(position), &untouched, &untouchedQ));
    EXPECT_EQ(untouched, Ogre::Vector3(9, 9, 9));
}

TEST(ValueAdditions, NumbersAndTransforms)
{
    EXPECT_EQ(notBoolNumber(QVariant(true)), QVariant(false));
    EXPECT_EQ(notBoolNumber(QVariant(0)), QVariant(true));

    // Counter-clockwise (y up) about the point.
    const QPointF turned = transformRotatingAroundPoint(QPointF(1, 1), 90).map(QPointF(2, 1));
    // Relative to the centre (1, 1) the point is (1, 0). A quarter turn makes that (0, 1), which
    // is (1, 2) after adding the centre again.
    EXPECT_NEAR(turned.x(), 1, 1e-12);
    EXPECT_NEAR(turned.y(), 2, 1e-12);

    // The first two groups are read down the matrix: m11 and m21, then m12 and m22. The third
    // holds the translation.
    EXPECT_EQ(description(QTransform(1, 2, 3, 4, 5, 6)),
              QStringLiteral("((1.000000,3.000000,0.000000),(2.000000,4.000000,0.000000),(5.000000,6.000000,1.000000))"));
    EXPECT_EQ(effectiveScreenScale(), 1.0);
}

TEST(ValueAdditions, IndexSets)
{
    LogCapture log;
    // Each index i becomes 4 - i: 0, 1 and 4 give 4, 3 and 0. The 7 lies above the maximum, so it
    // is left out and logged.
    EXPECT_EQ(reversedIndexSetWithMaxIndex({0, 1, 4, 7}, 4), (IndexSet{0, 3, 4}));
    // An assertion rather than an expectation, since front() needs an entry.
    ASSERT_EQ(LogCapture::messages().size(), 1);
    EXPECT_EQ(LogCapture::messages().front(), QStringLiteral("Reversed index 7 out of range [0-4]"));

    EXPECT_EQ(getAllIndexes({5, 1, 3}), (std::vector<qsizetype>{1, 3, 5}));
    // Each index becomes a path whose first part is 0 and whose second is the index.
    EXPECT_EQ(indexPathSet({2, 0}), (std::set<IndexPath>{{0, 0}, {0, 2}}));
}

TEST(ValueAdditions, PointAndSizeWrappers)
{
    NSPointWrapper point(QPointF(1, 2), QVariant(QStringLiteral("delegate")));
    EXPECT_EQ(point.pointValue(), QPointF(1, 2));
    int changes = 0;
    // Both signals feed one counter, so it shows that setting the whole point notifies once per
    // coordinate.
    QObject::connect(&point, &NSPointWrapper::xChanged, [&] { ++changes; });
    QObject::connect(&point, &NSPointWrapper::yChanged, [&] { ++changes; });
    point.setValue(QPointF(3, 4));
    EXPECT_EQ(changes, 2); // observers see x, then y
    EXPECT_EQ(point.property("x").toDouble(), 3);
    EXPECT_EQ(point.delegate().toString(), QStringLiteral("delegate"));

    NSSizeWrapper size(QSizeF(5, 6));
    // Goes through the property system by name and changes the height only; the width stays 5.
    size.setProperty("height", 7.0);
    EXPECT_EQ(size.sizeValue(), QSizeF(5, 7));
}

class ValueAdditionsText : public ::testing::Test
{
protected:
    // Without this check a missing font would be silently replaced by another, and the
    // measurements would fail in ways that are hard to read.
    void SetUp() override { ASSERT_FALSE(valueTestFont(12).family().isEmpty()) << "test font not loaded"; }
};

// The used size: the widest line with 5 units of padding at either end, the
// lines that were laid out.
TEST_F(ValueAdditionsText, MeasuresLinesAsLaidOut)
{
    const QFont font = valueTestFont(20);
    const QFontMetricsF metrics(font);
    const double line = lineHeight(font);

    // Lines are as tall as the font's lines, on whole pixels as drawn.
    const QSizeF hello = sizeForWidth(QStringLiteral("Hello"), unlimitedExtent, unlimitedExtent, font);
    // Measured height of one line, used as the unit for the exact comparisons below in place of
    // the unrounded font metrics.
    const double single = hello.height();
    // The 10 is the padding of 5 at both ends. The tolerance of 1 leaves room for rounding to
    // whole pixels.
    EXPECT_NEAR(hello.width(), metrics.horizontalAdvance(QStringLiteral("Hello")) + 10, 1.0);
    EXPECT_NEAR(single, line, 1.0);

    // A final line break adds no line; empty lines inside do, in the font of
    // their line break.
    EXPECT_EQ(heightForWidth(QStringLiteral("Hello\n"), unlimitedExtent, font), single);
    EXPECT_EQ(heightForWidth(QStringLiteral("Hello\n\nWorld"), unlimitedExtent, font), 3 * single);
    // A text of nothing but a line break still takes up one line.
    EXPECT_EQ(heightForWidth(QStringLiteral("\n"), unlimitedExtent, font), single);

    // A narrow box wraps at the blank; a short one drops the lines that do not fit.
    const double word = metrics.horizontalAdvance(QStringLiteral("Hello"));
    // The width is one word plus 10 for the padding and 2 to spare, too little for both words.
    EXPECT_EQ(heightForWidth(QStringLiteral("Hello Hello"), float(word + 12), font), 2 * single);
    EXPECT_EQ(heightForWidth(QStringLiteral("Hello Hello"), unlimitedExtent, font), single);
    // Room for two and a half lines shows two; the third is not cut but left out.
    EXPECT_EQ(sizeForWidth(QStringLiteral("a\nb\nc"), unlimitedExtent, float(2.5 * single), font).height(),
              2 * single);
    // When not even the first line fits, nothing is laid out and the width is zero as well.
    EXPECT_EQ(sizeForWidth(QStringLiteral("a"), unlimitedExtent, float(single / 2), font), QSizeF(0, 0));
    EXPECT_NEAR(widthForHeight(QStringLiteral("Hello"), unlimitedExtent, font), hello.width(), 0.01);

    EXPECT_EQ(sizeForWidth(AttributedString(), 100, 100), QSizeF(0, 0));
    const QVariantMap attributes = {{AttributedString::fontAttributeName, QVariant::fromValue(font)}};
    EXPECT_EQ(heightForWidth(QStringLiteral("Hello"), unlimitedExtent, attributes), single);

    LogCapture log;
    // A missing font is reported in the log and gives an empty size instead of a measurement in
    // some default font.
    EXPECT_EQ(sizeForWidth(QStringLiteral("Hello"), 100, 100, std::optional<QFont>()), QSizeF(0, 0));
    ASSERT_EQ(LogCapture::messages().size(), 1);
    EXPECT_TRUE(LogCapture::messages().front().contains(QStringLiteral("Internal Error 561-3810: Nil font")));
}

TEST_F(ValueAdditionsText, TruncationEndsInAnEllipsis)
{
    const QFont font = valueTestFont(20);
    const QFontMetricsF metrics(font);
    const float tall = unlimitedExtent;
    const QVariantMap plain = {{AttributedString::fontAttributeName, QVariant::fromValue(font)}};
    const AttributedString text(QStringLiteral("Typography"), plain);

    // Fits: as it is.
    EXPECT_EQ(attributedStringTruncatedToWidth(text, 1000, tall).string(), QStringLiteral("Typography"));

    // A box for about "Typo…": the longest shortened text that fits.
    const float width = float(metrics.horizontalAdvance(QStringLiteral("Typo") + QChar(0x2026)) + 10.5);
    // The exact cut depends on the font's spacing, so the checks below describe the result by its
    // properties: it ends in the ellipsis, fits the width and begins like the original.
    const AttributedString cut = attributedStringTruncatedToWidth(text, width, tall);
    EXPECT_TRUE(cut.string().endsWith(QChar(0x2026)));
    EXPECT_LE(widthForHeight(cut, tall), width);
    // Without the ellipsis, the rest must be an unchanged beginning of the text.
    EXPECT_TRUE(QStringLiteral("Typography").startsWith(cut.string().chopped(1)));
    // At least three letters and the ellipsis must remain, so that cutting far more than needed
    // fails.
    EXPECT_GE(cut.length(), 4);
    EXPECT_EQ(cut.attributesAt(cut.length() - 1), plain);

    // Nothing fits: down to the ellipsis alone. Two characters stay as they are.
    EXPECT_EQ(attributedStringTruncatedToWidth(text, 1, tall).string(), QString(QChar(0x2026)));
    // Although it does not fit either, a text of two characters is not shortened.
    EXPECT_EQ(attributedStringTruncatedToWidth(AttributedString(QStringLiteral("Wo"), plain), 1, tall).string(),
              QStringLiteral("Wo"));
    EXPECT_EQ(attributedStringTruncatedToWidth(AttributedString(QStringLiteral("W"), plain), 1, 1).string(),
              QStringLiteral("W"));

    // The ellipsis takes the attributes of the character it replaces.
    AttributedString mixed(QStringLiteral("abcdefghij"), plain);
    const QVariantMap red = {{AttributedString::fontAttributeName, QVariant::fromValue(font)},
                             {GXEnvironment::foregroundColorAttributeName, QColor(Qt::red)}};
    // Start 5 and length 5: "f" to "j" are red, "a" to "e" stay plain.
    mixed.setAttributes(red, 5, 5);
    const AttributedString shortened = attributedStringTruncatedToWidth(mixed, width, tall);
    // Ensures that the first and the last character are different ones before their attributes are
    // compared.
    ASSERT_GE(shortened.length(), 2);
    EXPECT_EQ(shortened.attributesAt(0), plain);
    // How many characters fit is left open. The ellipsis stands where the character of the same
    // index stood, so it is red from index 5 on.
    EXPECT_EQ(shortened.attributesAt(shortened.length() - 1), shortened.length() - 1 >= 5 ? red : plain);
}

TEST_F(ValueAdditionsText, FontNamesAndLinks)
{
    AttributedString text(QStringLiteral("Hello World"), valueTestFont(12));
    // Start 5 and length 6 cover the blank and "World", which makes a second font run.
    text.setAttributes({{AttributedString::fontAttributeName, QVariant::fromValue(valueTestFont(30))}}, 5, 6);
    // A colour change inside a font run starts no new entry.
    text.addAttribute(GXEnvironment::foregroundColorAttributeName, QColor(Qt::red), 2, 1);
    const QVariantMap names = fontNames(text);
    // The keys are the start positions of the font runs, written as text.
    EXPECT_EQ(names.keys(), (QStringList{QStringLiteral("0"), QStringLiteral("5")}));
    EXPECT_EQ(names.value(QStringLiteral("0")).toString(), QStringLiteral("DejaVuSans"));
    // Text without a font attribute adds no entry, not even one for a default font.
    EXPECT_TRUE(fontNames(AttributedString(QStringLiteral("no font"))).isEmpty());

    const AttributedString link = hyperlinkFromString(QStringLiteral("Visit"), QUrl(QStringLiteral("https://example.com/a b")));
    // Link, colour and underline cover the same range, so the text stays a single run, and the
    // lookups below may use any position in it.
    ASSERT_EQ(link.runs().size(), 1u);
    // The target is stored in encoded form, with the blank written as "%20".
    EXPECT_EQ(link.attribute(linkAttributeName, 0).toString(), QStringLiteral("https://example.com/a%20b"));
    EXPECT_EQ(link.attribute(GXEnvironment::foregroundColorAttributeName, 4).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(link.attribute(underlineStyleAttributeName, 2).toInt(), underlineStyleSingle);
}
