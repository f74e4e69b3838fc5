#include "Sources/Foundation/ParagraphLayout.h"

#include "Sources/Foundation/GXToolBox.h"
#include "Sources/Foundation/ValueAdditions.h"

#include "Tests/Support/TestPaths.h"

#include <gtest/gtest.h>

#include <QFontDatabase>

namespace {

// The font shipped with the tests, sized in pixels: the outlines take a
// pixel as a point and the controls draw in pixels, so both measure in the
// same unit.
QFont paragraphFont(int pixels)
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(TestPaths::testData(QStringLiteral("Fonts/DejaVuSans.ttf")));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.front();
    }();
    QFont font(family);
    font.setPixelSize(pixels);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

class ParagraphLayoutText : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(paragraphFont(12).family().isEmpty()) << "test font not loaded"; }
};

// The outline of a text and the size measured for it come from the same
// lines: the same widest line, the same line count and heights (an empty line
// in the font of its line break in both), within the controls' rounding to
// whole pixels; and the outline lies inside the measured box.
TEST_F(ParagraphLayoutText, OutlineAndMeasuredSizeAgree)
{
    const QFont font = paragraphFont(20);
    const struct
    {
        const char* text;
        int lines;
    } cases[] = {
        {"Hello", 1},
        {"H\nH", 2},
        {"Ag\n\nyW", 3},
        {"one two three four", 1},
        {"A\tB", 1},
        {"\tA\t\tB\nC\tD", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const AttributedString text(QString::fromUtf8(c.text), font);
        const QSizeF measured = ValueAdditions::sizeForWidth(text, ValueAdditions::unlimitedExtent,
                                                             ValueAdditions::unlimitedExtent);
        const QRectF outlineBox = GXToolBox::boundingRectForAttributedString(text);
        EXPECT_NEAR(measured.width(), outlineBox.width() + 2.0 * ParagraphLayout::kLineFragmentPadding, 1.0);
        EXPECT_NEAR(measured.height(), outlineBox.height(), 1.0 * c.lines);

        const auto outlines = GXToolBox::bezierPathArrayWithAttributedString(text);
        ASSERT_TRUE(outlines);
        const QRectF ink = outlines->bounds();
        EXPECT_GE(ink.left(), ParagraphLayout::kLineFragmentPadding - 1.0);
        EXPECT_LE(ink.right(), measured.width() - ParagraphLayout::kLineFragmentPadding + 1.0);
        EXPECT_GE(ink.top(), -1.0);
        EXPECT_LE(ink.bottom(), measured.height() + 1.0);
    }
}

// Both resolutions break lines at the same places.
TEST_F(ParagraphLayoutText, BothResolutionsWrapAlike)
{
    const AttributedString text(QStringLiteral("Hello Hello Hello"), paragraphFont(20));
    ParagraphLayout::Options options;
    options.width = 90.0;
    options.height = 1000.0;
    const ParagraphLayout::Text outlines = ParagraphLayout::layOut(text, options, true);
    options.resolution = ParagraphLayout::Resolution::Controls;
    const ParagraphLayout::Text controls = ParagraphLayout::layOut(text, options, false);
    ASSERT_TRUE(outlines.laidOut);
    ASSERT_TRUE(controls.laidOut);
    EXPECT_NEAR(outlines.height, controls.height, 3.0);
    EXPECT_GT(outlines.height, 2.5 * 20.0); // three lines
    EXPECT_NEAR(outlines.width, controls.width, 1.0);
    EXPECT_GE(outlines.glyphs.size(), 15u);
    EXPECT_TRUE(controls.glyphs.empty());
}

// A tab moves to the next stop 28 points on, in points at both
// resolutions, however finely the outlines are laid out.
TEST_F(ParagraphLayoutText, TabsStopEvery28PointsAtBothResolutions)
{
    for (const auto resolution : {ParagraphLayout::Resolution::Outlines, ParagraphLayout::Resolution::Controls}) {
        SCOPED_TRACE(int(resolution));
        ParagraphLayout::Options options;
        options.resolution = resolution;
        const ParagraphLayout::Text tabbed =
            ParagraphLayout::layOut(AttributedString(QStringLiteral("\tB\tC"), paragraphFont(12)), options, true);
        ASSERT_FALSE(tabbed.glyphs.empty());
        const QList<quint32> letters = tabbed.glyphs.front().font.glyphIndexesForString(QStringLiteral("BC"));
        ASSERT_EQ(letters.size(), 2);
        std::vector<double> stops;
        for (const ParagraphLayout::Glyph& glyph : tabbed.glyphs) {
            if (glyph.index == letters[0] || glyph.index == letters[1])
                stops.push_back(glyph.position.x());
        }
        ASSERT_EQ(stops.size(), 2u);
        EXPECT_NEAR(stops[0], options.padding + 28.0, 0.5);
        EXPECT_NEAR(stops[1], options.padding + 56.0, 0.5);
    }
}

// A run's kerning ("NSKern", points) is added after each of its characters:
// the glyphs spread by that much each, and the measured width with them;
// runs without it keep the font's own spacing.
TEST_F(ParagraphLayoutText, KerningSpreadsTheGlyphsOfItsRun)
{
    const QFont font = paragraphFont(20);
    const auto positions = [](const ParagraphLayout::Text& text) {
        std::vector<double> xs;
        for (const ParagraphLayout::Glyph& glyph : text.glyphs)
            xs.push_back(glyph.position.x());
        return xs;
    };
    for (const auto resolution : {ParagraphLayout::Resolution::Outlines, ParagraphLayout::Resolution::Controls}) {
        ParagraphLayout::Options options;
        options.resolution = resolution;
        const AttributedString plain(QStringLiteral("HHH"), font);
        const ParagraphLayout::Text unkerned = ParagraphLayout::layOut(plain, options, true);
        ASSERT_EQ(unkerned.glyphs.size(), 3u);
        for (const double kern : {5.0, 50.0, -2.0, 0.0}) {
            SCOPED_TRACE(testing::Message() << "resolution " << int(resolution) << " kern " << kern);
            AttributedString kerned = plain;
            kerned.addAttribute(QStringLiteral("NSKern"), kern, 0, 3);
            const ParagraphLayout::Text text = ParagraphLayout::layOut(kerned, options, true);
            const std::vector<double> xs = positions(text);
            const std::vector<double> before = positions(unkerned);
            ASSERT_EQ(xs.size(), 3u);
            for (size_t i = 0; i < xs.size(); ++i)
                EXPECT_NEAR(xs[i] - before[i], kern * double(i), 0.1) << "glyph " << i;
            EXPECT_NEAR(text.width - unkerned.width, 3.0 * kern, 0.1);
        }
    }

    // Only the kerned run spreads.
    AttributedString mixed(QStringLiteral("HHHH"), font);
    mixed.addAttribute(QStringLiteral("NSKern"), 10.0, 2, 2);
    const std::vector<double> xs = positions(ParagraphLayout::layOut(mixed, {}, true));
    const std::vector<double> before =
        positions(ParagraphLayout::layOut(AttributedString(QStringLiteral("HHHH"), font), {}, true));
    ASSERT_EQ(xs.size(), 4u);
    EXPECT_NEAR(xs[1] - before[1], 0.0, 0.1);
    EXPECT_NEAR(xs[2] - before[2], 0.0, 0.1);
    EXPECT_NEAR(xs[3] - before[3], 10.0, 0.1);
}

} // namespace
