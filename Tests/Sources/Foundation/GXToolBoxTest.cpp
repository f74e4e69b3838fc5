/*
 * Checks how GXToolBox turns attributed text and PDF pages into Bézier outlines. The text tests
 * build an AttributedString with testFont, convert it and compare the outlines with positions
 * worked out separately from pointMetrics and from QRawFont reading the same font file. The
 * fixture GXToolBoxText stops a test at once if that font did not load, since counts and positions
 * would mean nothing without it. Outlines are y-up with the first line highest, and text with
 * nothing to draw gives no result instead of an empty array. The PDF test writes small files to a
 * temporary directory and reads them back.
 */
#include "Sources/Foundation/GXToolBox.h"

#include "Platform/Text/AttributedString.h"
#include "Tests/Platform/Graphics/PdfFixture.h"
#include "Tests/Support/TestPaths.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QRawFont>
#include <QTemporaryDir>

#include <set>
#include <thread>

namespace {

// The font shipped with the tests, so that counts and positions do not
// depend on the machine's fonts.
QFont testFont(double pointSize)
{
    // The font is registered once, on the first call. If loading fails, the family list is empty
    // and so is the name, which SetUp turns into a failed test.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(TestPaths::testData(QStringLiteral("Fonts/DejaVuSans.ttf")));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.front();
    }();
    QFont font(family);
    font.setPointSizeF(pointSize);
    // Hinting could shift outlines to a pixel grid, and they would no longer match the unhinted
    // QRawFont outlines.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Metrics in points: a 72 dpi device.
QFontMetricsF pointMetrics(const QFont& font)
{
    // Only the resolution of this image matters: 72 / 0.0254 = 2834.6 dots per metre, rounded to
    // 2835.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return QFontMetricsF(font, &device);
}

class GXToolBoxText : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running.
    void SetUp() override { ASSERT_FALSE(testFont(12).family().isEmpty()) << "test font not loaded"; }
};

// A short string becomes one outline per visible glyph, each where the text
// system sets it: 5 points of line padding, baselines measured down from the
// top of the text and flipped so that y points up.
TEST_F(GXToolBoxText, ShortStringGivesPositionedGlyphOutlines)
{
    const QFont font = testFont(24);
    const QString text = QStringLiteral("Hi you");
    const auto array = GXToolBox::bezierPathArrayWithAttributedString(AttributedString(text, font));
    ASSERT_TRUE(array);
    ASSERT_EQ(array->count(), 5); // the blank has no ink

    const QFontMetricsF metrics = pointMetrics(font);
    const double lineHeight = metrics.ascent() + metrics.descent() + metrics.leading();
    const double baseline = lineHeight - metrics.ascent(); // y up, one line
    // The glyphs' own outlines, read straight from the font file at 24 units
    // to the em: a 24-point font gives outlines in points, not pixels.
    const QRawFont raw(TestPaths::testData(QStringLiteral("Fonts/DejaVuSans.ttf")), 24.0, QFont::PreferNoHinting);
    ASSERT_TRUE(raw.isValid());
    // Positions in the text, without the blank at 2. Outline i is matched with entry i, so the
    // outlines must come in reading order, and the count of 5 asserted above keeps the index in
    // range.
    const QList<int> inkedCharacters = {0, 1, 3, 4, 5};
    for (qsizetype i = 0; i < array->count(); ++i) {
        const int character = inkedCharacters[i];
        const QList<quint32> glyph = raw.glyphIndexesForString(text.mid(character, 1));
        ASSERT_EQ(glyph.size(), 1);
        const QRectF ink = raw.pathForGlyph(glyph.front()).boundingRect(); // y down from the baseline
        // The blank has no outline but still moves what follows: for the y at position 3 the
        // advance is that of "Hi " with its space.
        const double originX = 5.0 + metrics.horizontalAdvance(text.left(character));
        const QRectF bounds = array->objectAtIndex(i).bounds();
        SCOPED_TRACE(text.mid(character, 1).toStdString());
        EXPECT_NEAR(bounds.left(), originX + ink.left(), 0.05);
        EXPECT_NEAR(bounds.width(), ink.width(), 0.05);
        // The flip swaps the edges: the ink's bottom is its largest y while y points down, and
        // becomes the smallest y, which QRectF calls top().
        EXPECT_NEAR(bounds.top(), baseline - ink.bottom(), 0.05);
        EXPECT_NEAR(bounds.height(), ink.height(), 0.05);
    }
    EXPECT_FALSE(array->hasBoundPath());
    EXPECT_EQ(array->targetSize(), QSizeF(0, 0));

    const auto joined = GXToolBox::bezierFromAttributedString(AttributedString(text, font));
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->bounds(), array->bounds());
    // Equal bounds alone would not notice a contour lost inside another, such as the hole of the
    // o. Comparing the number of closes covers that.
    int closes = 0;
    for (const BezierPath& path : array->array())
        for (const BezierPath::Element& element : path.elements())
            closes += element.type == BezierPathElement::ClosePath ? 1 : 0;
    int joinedCloses = 0;
    for (const BezierPath::Element& element : joined->elements())
        joinedCloses += element.type == BezierPathElement::ClosePath ? 1 : 0;
    EXPECT_EQ(joinedCloses, closes);
}

TEST_F(GXToolBoxText, NothingVisibleGivesNothing)
{
    const QFont font = testFont(24);
    EXPECT_FALSE(GXToolBox::bezierPathArrayWithAttributedString(AttributedString()));
    EXPECT_FALSE(GXToolBox::bezierPathArrayWithAttributedString(AttributedString(QString(), font)));
    // Blanks, tabs and line breaks leave no ink, whether or not they take up room.
    EXPECT_FALSE(GXToolBox::bezierPathArrayWithAttributedString(AttributedString(QStringLiteral("  \n\t \r\n "), font)));
    EXPECT_FALSE(GXToolBox::bezierPathArrayWithAttributedString(AttributedString(QStringLiteral("no font"))));
    EXPECT_FALSE(GXToolBox::bezierFromAttributedString(AttributedString(QStringLiteral(" "), font)));
}

TEST_F(GXToolBoxText, GlyphCounts)
{
    const QFont font = testFont(24);
    struct Case
    {
        const char* text;
        int outlines;
    };
    const std::vector<Case> cases = {
        {"a b", 2},
        {"fi", 1}, // the font joins f and i into one ligature glyph
        {"f i", 2},
        {"A\tB\nC\r\nD\u2029E", 5},
        {"\n\nA\n", 1},
    };
    for (const Case& c : cases) {
        const auto array = GXToolBox::bezierPathArrayWithAttributedString(
            AttributedString(QString::fromUtf8(c.text), font));
        ASSERT_TRUE(array) << c.text;
        EXPECT_EQ(array->count(), c.outlines) << c.text;
    }

    // Characters without a font take no outline; the other runs still do.
    AttributedString mixed(QStringLiteral("AB CD EF"), font);
    // Start 2 and length 3 take the font from the blank, C and D, which splits the text into "AB",
    // " CD" and " EF". The letters A, B, E and F keep their outlines.
    mixed.removeAttribute(AttributedString::fontAttributeName, 2, 3);
    EXPECT_EQ(mixed.runs().size(), 3u);
    EXPECT_FALSE(mixed.fontAt(3).has_value());
    const auto array = GXToolBox::bezierPathArrayWithAttributedString(mixed);
    ASSERT_TRUE(array);
    EXPECT_EQ(array->count(), 4);
}

TEST_F(GXToolBoxText, LinesStackDownwardFromTheTop)
{
    const QFont font = testFont(24);
    const QFontMetricsF metrics = pointMetrics(font);
    const double lineHeight = metrics.ascent() + metrics.descent() + metrics.leading();
    const auto array = GXToolBox::bezierPathArrayWithAttributedString(AttributedString(QStringLiteral("H\nH"), font));
    ASSERT_TRUE(array);
    ASSERT_EQ(array->count(), 2);
    const double height = 2.0 * lineHeight;
    // The capital sits on its baseline: H − (line y + ascent).
    EXPECT_NEAR(array->objectAtIndex(0).bounds().top(), height - metrics.ascent(), 0.05);
    // The second baseline lies one line height further down, and y points up, so the line height
    // is subtracted as well.
    EXPECT_NEAR(array->objectAtIndex(1).bounds().top(), height - (lineHeight + metrics.ascent()), 0.05);
    // With y up, top() is the lower edge of an H and bottom() the upper one, so this asks for a
    // gap between the two lines.
    EXPECT_GT(array->objectAtIndex(0).bounds().top(), array->objectAtIndex(1).bounds().bottom());

    const QRectF measured = GXToolBox::boundingRectForAttributedString(AttributedString(QStringLiteral("H\nH"), font));
    EXPECT_EQ(measured.topLeft(), QPointF(0, 0));
    EXPECT_NEAR(measured.height(), height, 0.05);
    // The measured width is the bare advance of the wider line, without the 5 points of padding
    // that shift the outlines.
    EXPECT_NEAR(measured.width(), metrics.horizontalAdvance(QStringLiteral("H")), 0.05);
    EXPECT_EQ(GXToolBox::boundingRectForAttributedString(AttributedString()), QRectF());
}

TEST_F(GXToolBoxText, TheColumnIsAThousandPointsSquare)
{
    const QFont font = testFont(24);
    // 80 capitals are wider than a line: they wrap onto a second one.
    const auto wide = GXToolBox::bezierPathArrayWithAttributedString(AttributedString(QString(80, QLatin1Char('H')), font));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->count(), 80);
    // Every H stands on its baseline, so its lower edge tells which line it is on. Rounding merges
    // tiny differences within a line, which would otherwise count as extra lines.
    std::set<double> baselines;
    for (const BezierPath& path : wide->array()) {
        // The column's 1000 points less 5 points of padding on the right.
        EXPECT_LE(path.bounds().right(), 995.0);
        baselines.insert(std::round(path.bounds().top()));
    }
    EXPECT_EQ(baselines.size(), 2u);

    // Lines below the column's height are not laid out.
    const QFontMetricsF metrics = pointMetrics(font);
    const double lineHeight = metrics.ascent() + metrics.descent() + metrics.leading();
    QString tall;
    for (int i = 0; i < 60; ++i)
        tall += QStringLiteral("H\n");
    const auto clipped = GXToolBox::bezierPathArrayWithAttributedString(AttributedString(tall, font));
    ASSERT_TRUE(clipped);
    // The cast truncates, so a line that fits only in part is not counted. At about 1.164 x 24 =
    // 27.9 points a line, 1000 / 27.9 = 35.8 gives 35 of the 60 lines, one H each.
    EXPECT_EQ(clipped->count(), int(1000.0 / lineHeight));
}

TEST_F(GXToolBoxText, ConversionsFromSeveralThreadsAgree)
{
    const AttributedString text(QStringLiteral("Glyphs, from any thread."), testFont(30));
    // The reference is made on this thread before the others start, and they only read it.
    const auto expected = GXToolBox::bezierPathArrayWithAttributedString(text);
    ASSERT_TRUE(expected);
    std::atomic<int> mismatches = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                const auto result = GXToolBox::bezierPathArrayWithAttributedString(text);
                // The check for a missing result comes first, so that it counts as a mismatch and
                // is never dereferenced.
                if (!result || !result->isEqualTo(*expected))
                    ++mismatches;
            }
        });
    }
    // The threads hold references to locals of this test, so they must finish before it returns.
    // Destroying a std::thread that was not joined would also end the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// Sizes are kept to a fraction of a point, not rounded to whole points.
TEST_F(GXToolBoxText, FractionalAndLargeSizes)
{
    // Read at 100 units to the em, so the height of H divided by 100 is its height for each point
    // of font size.
    const QRawFont unit(TestPaths::testData(QStringLiteral("Fonts/DejaVuSans.ttf")), 100.0, QFont::PreferNoHinting);
    const double capitalPerPoint = unit.pathForGlyph(unit.glyphIndexesForString(QStringLiteral("H")).front())
                                       .boundingRect()
                                       .height()
        / 100.0;
    // The tolerance grows with the size, at 0.01 / 12 or about 0.08 percent of it. Rounding 12.5
    // to a whole point would change the height by 4 percent and fail. The sizes stop at 800
    // because a line is about 1.164 times the font size: 800 needs 931 points and fits the column,
    // while 900 needs 1048 and does not.
    for (double size : {12.5, 7.25, 24.0, 300.0, 800.0}) {
        const auto array = GXToolBox::bezierPathArrayWithAttributedString(
            AttributedString(QStringLiteral("H"), testFont(size)));
        ASSERT_TRUE(array) << size;
        EXPECT_NEAR(array->objectAtIndex(0).bounds().height(), capitalPerPoint * size, 0.01 * size / 12.0)
            << size;
    }
    // A line taller than the column is not laid out, however large.
    for (double size : {900.0, 2000.0, 1e6})
        EXPECT_FALSE(GXToolBox::bezierPathArrayWithAttributedString(AttributedString(QStringLiteral("H"), testFont(size))))
            << size;
    // An 800-point line fills most of the column.
    EXPECT_NEAR(GXToolBox::boundingRectForAttributedString(AttributedString(QStringLiteral("H"), testFont(800))).height(),
                800 * 1.164, 1.0);
}

TEST(GXToolBoxPdf, ReadsTheFirstPageOutline)
{
    // The directory and the files in it are removed when dir goes out of scope.
    QTemporaryDir dir;
    const QString drawn = dir.filePath(QStringLiteral("drawn.pdf"));
    // A filled triangle through (0, 0), (10, 0) and (10, 10), closed by the h operator.
    PdfFixture::write(drawn, {"0 0 m 10 0 l 10 10 l h f"});
    const QString blank = dir.filePath(QStringLiteral("blank.pdf"));
    // This page shows text but constructs no path, so both readers report nothing for it.
    PdfFixture::write(blank, {"BT (text) Tj ET"});

    const auto path = GXToolBox::bezierPathFromPDF(drawn);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->bounds(), QRectF(0, 0, 10, 10));
    const auto array = GXToolBox::bezierPathArrayFromPathToPDF(drawn);
    ASSERT_TRUE(array);
    ASSERT_EQ(array->count(), 1);
    // The array form wraps the page's whole outline as a single entry, equal to what
    // bezierPathFromPDF returns.
    EXPECT_EQ(array->objectAtIndex(0), *path);

    EXPECT_FALSE(GXToolBox::bezierPathFromPDF(blank));
    EXPECT_FALSE(GXToolBox::bezierPathArrayFromPathToPDF(blank));
    EXPECT_FALSE(GXToolBox::bezierPathArrayFromPathToPDF(dir.filePath(QStringLiteral("missing.pdf"))));
}

} // namespace
