/*
 * Checks a data source that holds attributed text and offers its glyph outlines, and in particular
 * when those outlines and the factors derived from them are computed again. Expected outlines and
 * heights come from the toolbox, so the source is measured against the same glyph layout and not
 * against fixed numbers. The fixture points the shared font manager at folders inside the test
 * workspace, which lets one test add a font file and have archived text bound to it. The archive
 * tests cover an unchanged round trip, the rebinding of fonts by stored name, and damaged entries
 * that must be refused.
 */
#include "Sources/Core3/Content/GX3TextDataSource.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Text/ApplicationFonts.h"
#include "Platform/Text/FontTestSupport.h"
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXFontManager.h"
#include "Sources/Environment/GXWorkspaceFixture.h"
#include "Sources/Foundation/GXToolBox.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QColor>
#include <gtest/gtest.h>

namespace {

// As the entry point does it, before anything asks for the shared manager.
const bool textFontManagerInstalled = [] {
    // Runs while the flag below is initialised, ahead of the tests. The factory has to build the
    // derived manager, because the fixture uses the shared one through a pointer to that type.
    FontManager::setFontManagerFactory([]() -> FontManager* { return new GXFontManager; });
    return true;
}();

// Looks the font up by PostScript name, the same way the archive tests do, so text built here and
// text read back name their fonts alike.
QFont dejaVuFont(double size)
{
    return Core3ArchiveCoders::fontForPostScriptName(QStringLiteral("DejaVuSans"), size);
}

// Height of the text's outlines, or 0.0 when there are none. The tests divide by it, so the text
// passed as divisor must contain visible glyphs.
double outlineHeight(const AttributedString& text)
{
    const auto outlines = GXToolBox::bezierPathArrayWithAttributedString(text);
    return outlines ? outlines->bounds().height() : 0.0;
}

using core3test::SourceObserver;

// Gives each test the shared font manager with its folders set to the test workspace. The
// assertions in the set-up are fatal, and GoogleTest then skips the test body, so tests may use
// the manager without checking it.
class GX3TextDataSourceTest : public GXWorkspaceFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, before the workspace folders are asked for below.
        GXWorkspaceFixture::SetUp();
        ASSERT_TRUE(textFontManagerInstalled);
        manager = GXFontManager::sharedFontManager();
        ASSERT_NE(manager, nullptr);
        manager->setFontFolders(container(QStringLiteral("Fonts")), container(QStringLiteral("Google Fonts")));
    }

    // Points at the shared manager; the fixture does not own or delete it.
    GXFontManager* manager = nullptr;
};

} // namespace

TEST_F(GX3TextDataSourceTest, KindAndEmptiness)
{
    GX3TextDataSource empty;
    EXPECT_EQ(empty.sourceType(), GX3SourceTypeText);
    EXPECT_TRUE(empty.isTextSource());
    EXPECT_FALSE(empty.isImageSource());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.allowTranformation());
    // A source without text answers null here, where an unknown shape answers with an empty array,
    // so callers have to check the pointer.
    EXPECT_EQ(empty.bezierPathArray(), nullptr);

    GX3TextDataSource text(AttributedString(QStringLiteral("A"), dejaVuFont(20)));
    EXPECT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.allowTranformation());
}

// Compares by content with the toolbox result for text in two font sizes, and requires the
// non-zero winding rule on each path.
TEST_F(GX3TextDataSourceTest, OutlinesAreTheToolboxGlyphOutlinesFilledNonZero)
{
    AttributedString text(QStringLiteral("Glyph\nOutlines"), dejaVuFont(48));
    // Characters 6 to 8, the "Out" after the line break at index 5, get the smaller font, so one
    // line mixes two sizes.
    text.addAttribute(AttributedString::fontAttributeName, QVariant::fromValue(dejaVuFont(20)), 6, 3);
    GX3TextDataSource source(text);

    const auto expected = GXToolBox::bezierPathArrayWithAttributedString(text);
    ASSERT_TRUE(expected);
    // The text is outlined at its own sizes whatever size is asked for.
    for (const QSizeF& size : {QSizeF(10, 10), QSizeF(900, 300)}) {
        const auto outlines = source.bezierPathArrayForSize(size);
        ASSERT_NE(outlines, nullptr);
        EXPECT_TRUE(outlines->isEqualTo(*expected));
        for (const BezierPath& path : outlines->array())
            EXPECT_EQ(path.windingRule(), WindingRule::NonZero);
    }
}

TEST_F(GX3TextDataSourceTest, OutlinesAreLaidOutOnceWhateverSizesAskUntilTheTextChanges)
{
    // Counts the layouts.
    struct CountingTextSource : GX3TextDataSource
    {
        using GX3TextDataSource::GX3TextDataSource;
        // Counts calls made after construction only: a virtual call from the base constructor
        // would not reach this override.
        void updateCache() override
        {
            ++layouts;
            GX3TextDataSource::updateCache();
        }
        int layouts = 0;
    };
    CountingTextSource source(AttributedString(QStringLiteral("Sale"), dejaVuFont(48)));
    const auto first = source.bezierPathArrayForSize(QSizeF(420, 150));
    ASSERT_NE(first, nullptr);
    // Comparing pointers shows that the same array is handed out again, not an equal one laid out
    // a second time.
    EXPECT_EQ(source.bezierPathArray(), first);
    EXPECT_EQ(source.bezierPathArrayForSize(QSizeF(837.5, 301)), first);
    // Three requests, one without a size and two with different sizes, share a single layout.
    EXPECT_EQ(source.layouts, 1);

    source.setText(AttributedString(QStringLiteral("Sunrise"), dejaVuFont(48)));
    const auto second = source.bezierPathArrayForSize(QSizeF(837.5, 301));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(source.layouts, 2);
    // The longer word must be wider, which rules out the old outlines being returned under a new
    // pointer.
    EXPECT_GT(second->bounds().width(), first->bounds().width());
}

// The factor is the outline height of "Qj" in the text's font divided by the outline height of the
// whole text. If "Qj" were 40 high and the text 160, it would be 0.25.
TEST_F(GX3TextDataSourceTest, OneLineHeightFactor)
{
    GX3TextDataSource source;
    // Without text there is no height to divide by, and both factors answer zero.
    EXPECT_EQ(source.oneStringHeightAspect(), 0.0f);
    EXPECT_EQ(source.oneStringHeightAspectOldVersion(), 0.0f);

    const AttributedString one(QStringLiteral("Hamburg"), dejaVuFont(40));
    source.setText(one);
    const float expectedOne =
        float(outlineHeight(AttributedString(QStringLiteral("Qj"), dejaVuFont(40))) / outlineHeight(one));
    EXPECT_GT(expectedOne, 0.0f);
    EXPECT_FLOAT_EQ(source.oneStringHeightAspect(), expectedOne);

    // A new text is measured afresh at the next request.
    const AttributedString three(QStringLiteral("Ab\nCd\nEf"), dejaVuFont(40));
    source.setText(three);
    // Asks for the outlines before the factor, which the first text did not do; the factor has to
    // come out right in either order.
    source.bezierPathArray();
    const float expectedThree =
        float(outlineHeight(AttributedString(QStringLiteral("Qj"), dejaVuFont(40))) / outlineHeight(three));
    EXPECT_FLOAT_EQ(source.oneStringHeightAspect(), expectedThree);
    // Three lines are taller than one while "Qj" stays the same, so the factor must shrink.
    EXPECT_LT(expectedThree, expectedOne);

    // The old factor measures the first line of the text itself.
    EXPECT_FLOAT_EQ(source.oneStringHeightAspectOldVersion(),
                    float(outlineHeight(AttributedString(QStringLiteral("Ab"), dejaVuFont(40))) / outlineHeight(three)));

    // Only spaces: nothing to outline, no factor.
    source.setText(AttributedString(QStringLiteral("   "), dejaVuFont(40)));
    // Spaces have no outlines, so the division would be by zero; the answer is 0 instead.
    EXPECT_EQ(source.oneStringHeightAspect(), 0.0f);
}

// The "Qj" measure is kept per font and size: texts sharing them get the
// answer the layout gives, and another font or size is measured afresh.
TEST_F(GX3TextDataSourceTest, LineHeightFactorKeptPerFontFollowsTheFont)
{
    // Bold at the same size of 40 shows that the kept measure depends on the face as well as the
    // size.
    const QFont bold = Core3ArchiveCoders::fontForPostScriptName(QStringLiteral("DejaVuSans-Bold"), 40);
    const struct
    {
        QString word;
        QFont font;
    } cases[] = {{QStringLiteral("Sunrise"), dejaVuFont(40)}, {QStringLiteral("Ocean"), dejaVuFont(40)},
                 {QStringLiteral("Ocean"), dejaVuFont(90)},   {QStringLiteral("Ocean"), bold},
                 {QStringLiteral("Sunrise"), dejaVuFont(40)}};
    // The order matters: the last case returns to the first font after another size and another
    // face have been measured, so a measure overwritten in between would be noticed.
    for (const auto& c : cases) {
        SCOPED_TRACE((c.word + QLatin1Char(' ') + c.font.toString()).toStdString());
        const AttributedString text(c.word, c.font);
        const float expected =
            float(outlineHeight(AttributedString(QStringLiteral("Qj"), c.font)) / outlineHeight(text));
        // Each case starts with a new source, so a measure kept from an earlier case can reach it
        // only through storage the sources share.
        GX3TextDataSource source(text);
        EXPECT_FLOAT_EQ(source.oneStringHeightAspect(), expected);
        // The same source after a change of font.
        const QFont other = c.font.pointSizeF() > 50 ? dejaVuFont(40) : dejaVuFont(90);
        // The other font is always the regular face, at 90 for the cases of size 40 and at 40 for
        // the case of size 90. The bold case therefore changes face and size together.
        const AttributedString changed(c.word, other);
        source.setText(changed);
        EXPECT_FLOAT_EQ(source.oneStringHeightAspect(),
                        float(outlineHeight(AttributedString(QStringLiteral("Qj"), other)) / outlineHeight(changed)));
    }
}

// The answer is 1 for right, 2 for centred and 0 for everything else, including justified text and
// a missing or unusable style.
TEST_F(GX3TextDataSourceTest, AlignmentOfTheFirstParagraph)
{
    struct Case
    {
        const char* what;
        // An invalid variant means that the attribute is not set at all, which is a different case
        // from a style holding no alignment.
        QVariant style;
        int alignment;
    };
    // Qt::AlignCenter combines horizontal and vertical centring, so the source must test for the
    // horizontal flag and not compare the whole value. The string "right" is not interpreted and
    // counts as no style.
    const std::vector<Case> cases = {
        {"right", QVariant::fromValue(Qt::Alignment(Qt::AlignRight)), 1},
        {"centred", QVariant::fromValue(Qt::Alignment(Qt::AlignHCenter)), 2},
        {"centred both ways", QVariant::fromValue(Qt::Alignment(Qt::AlignCenter)), 2},
        {"justified", QVariant::fromValue(Qt::Alignment(Qt::AlignJustify)), 0},
        {"left", QVariant::fromValue(Qt::Alignment(Qt::AlignLeft)), 0},
        {"natural", QVariant::fromValue(Qt::Alignment()), 0},
        {"no paragraph style", QVariant(), 0},
        {"a style of another type", QVariant(QStringLiteral("right")), 0},
    };
    for (const Case& c : cases) {
        QVariantMap attributes{{AttributedString::fontAttributeName, QVariant::fromValue(dejaVuFont(12))}};
        if (c.style.isValid())
            attributes.insert(GXEnvironment::paragraphStyleAttributeName, c.style);
        // The first line and its break take up indexes 0 to 5, so the right alignment added next
        // covers exactly "second". In the left case the answer must still be 0.
        AttributedString text(QStringLiteral("first\nsecond"), attributes);
        // Only the first character's paragraph counts.
        text.addAttribute(GXEnvironment::paragraphStyleAttributeName,
                          QVariant::fromValue(Qt::Alignment(Qt::AlignRight)), 6, 6);
        GX3TextDataSource source(text);
        EXPECT_EQ(source.textAlignment(), c.alignment) << c.what;
    }
    // With no first character to look at, the answer is the default.
    EXPECT_EQ(GX3TextDataSource().textAlignment(), 0);
}

// When the fonts read from the archive are already the right ones, nothing is rebound: the text
// comes back equal and observers hear nothing.
TEST_F(GX3TextDataSourceTest, ArchiveRoundTripWithInstalledFontsChangesNothing)
{
    AttributedString text(QStringLiteral("Round trip"), dejaVuFont(30));
    text.addAttribute(AttributedString::fontAttributeName,
                      QVariant::fromValue(Core3ArchiveCoders::fontForPostScriptName(QStringLiteral("DejaVuSans-Bold"), 18)),
                      6, 4);
    // The colour ends at index 3, inside the first font run. It must not add an entry to the font
    // names, which are keyed by the start of each font run, here 0 and 6.
    text.addAttribute(GXEnvironment::foregroundColorAttributeName, QColor(10, 20, 30), 0, 3);
    GX3TextDataSource source(text);
    const QVariantMap archive = source.serialize();
    EXPECT_EQ(archive.value(GX3DataSource::key_layerSourceType).toInt(), 0);
    EXPECT_EQ(archive.value(GX3TextDataSource::key_customFontNames).toMap(),
              (QVariantMap{{"0", "DejaVuSans"}, {"6", "DejaVuSans-Bold"}}));
    // A text source can rebuild its outlines from the text, so no path is stored.
    EXPECT_FALSE(archive.contains(GX3DataSource::key_path));

    GX3TextDataSource back;
    // Attached before reading, so a notification sent during the read would be counted.
    SourceObserver observer(back);
    ASSERT_TRUE(back.deserialize(archive, 1094.0));
    EXPECT_TRUE(back.text() == text);
    EXPECT_EQ(observer.notifications, 0);
    EXPECT_TRUE(observer.changes.empty());

    const std::shared_ptr<GX3TextDataSource> made = GX3DataSource::fromDictionary<GX3TextDataSource>(archive);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->text() == text);
}

// The text is split into "mono" at 0 to 3, a space at 4 and "text" at 5 to 8. Both words carry an
// unknown font, and the stored names decide what each run is bound to.
TEST_F(GX3TextDataSourceTest, RunsWhoseFontIsOnlyADocumentFontAreReboundAtTheirSize)
{
    ASSERT_TRUE(FontTestSupport::writeFile(container(QStringLiteral("Fonts/Mono.ttf")),
                                           FontTestSupport::readFile(FontTestSupport::testMonoPath())));
    // The file was just written, so the manager has to rescan its folders before the font can be
    // looked up.
    manager->updateGlyphexFontCollection();
    ASSERT_TRUE(manager->documentFont(FontTestSupport::testMonoPostScriptName()));

    // The archive names a font the text system does not know (it
    // substitutes one), while the stored names say which font it was.
    const QFont unknown = Core3ArchiveCoders::fontForPostScriptName(QStringLiteral("Vanished-Font"), 30);
    AttributedString text(QStringLiteral("mono text"), unknown);
    text.addAttribute(GXEnvironment::foregroundColorAttributeName, QColor(Qt::blue), 5, 4);
    text.addAttribute(AttributedString::fontAttributeName, QVariant::fromValue(dejaVuFont(12)), 4, 1);
    QVariantMap archive = GX3TextDataSource(text).serialize();
    QVariantMap names = archive.value(GX3TextDataSource::key_customFontNames).toMap();
    // Keys are the start indexes of the font runs. The entry for the space at 4 is left as it was
    // serialized.
    names.insert("0", FontTestSupport::testMonoPostScriptName());
    names.insert("5", FontTestSupport::testMonoPostScriptName());
    archive.insert(GX3TextDataSource::key_customFontNames, names);

    GX3TextDataSource back;
    SourceObserver observer(back);
    ASSERT_TRUE(back.deserialize(archive, 1094.0));
    // Two runs are rebound, but observers get one notification for the whole read.
    EXPECT_EQ(observer.notifications, 1);
    const AttributedString read = back.text();
    // First and last characters of both rebound runs, so a replacement that is too short at either
    // end is caught.
    for (qsizetype index : {0, 3, 5, 8}) {
        const std::optional<QFont> font = read.fontAt(index);
        ASSERT_TRUE(font) << index;
        EXPECT_EQ(ApplicationFonts::postScriptName(*font), FontTestSupport::testMonoPostScriptName()) << index;
        // The replacement takes its size from the run, not from the document font.
        EXPECT_EQ(font->pointSizeF(), 30.0) << index;
    }
    // The installed font of the run between stays.
    EXPECT_EQ(ApplicationFonts::postScriptName(*read.fontAt(4)), QStringLiteral("DejaVuSans"));
    // Rebinding replaces the font attribute alone; the colour on the same run stays.
    EXPECT_EQ(read.attribute(GXEnvironment::foregroundColorAttributeName, 6).value<QColor>(), QColor(Qt::blue));

    // A name no font knows leaves the run as it was read.
    names.insert("0", QStringLiteral("Nobody-Has-This"));
    // The second word now has no stored name at all, next to a first word whose name matches no
    // font.
    names.remove("5");
    archive.insert(GX3TextDataSource::key_customFontNames, names);
    GX3TextDataSource unbound;
    ASSERT_TRUE(unbound.deserialize(archive, 1094.0));
    // The family is still the one asked for in the archive, and an unresolved name does not make
    // the read fail.
    EXPECT_EQ(unbound.text().fontAt(0)->family(), QStringLiteral("Vanished-Font"));
}

// Each row puts one value of the wrong kind into a good archive. Unlike the shape test, which also
// has odd but readable values, every row here must be refused.
TEST_F(GX3TextDataSourceTest, HostileArchivesAreRefused)
{
    const QVariantMap good = GX3TextDataSource(AttributedString(QStringLiteral("ok"), dejaVuFont(12))).serialize();
    struct Case
    {
        const char* what;
        QString key;
        QVariant value;
    };
    // The garbage bytes are given with their length of 9, because they begin with a zero byte and
    // would otherwise end there. The archived path is a valid archive, but of another type than
    // text.
    const std::vector<Case> cases = {
        {"text that is a string", GX3TextDataSource::key_text, QStringLiteral("ok")},
        {"text of garbage", GX3TextDataSource::key_text, QByteArray("\x00\x01garbage", 9)},
        {"text archive of a path", GX3TextDataSource::key_text,
         *Core3ArchiveCoders::archivedBezierPath(BezierPath::bezierPathWithRect(QRectF(0, 0, 1, 1)))},
        {"font names that are a list", GX3TextDataSource::key_customFontNames, QVariantList{"DejaVuSans"}},
        {"a font name that is a number", GX3TextDataSource::key_customFontNames, QVariantMap{{"0", 12}}},
        {"allow transformation as text", GX3DataSource::key_allowTransformation, QStringLiteral("no")},
    };
    for (const Case& c : cases) {
        QVariantMap archive = good;
        archive.insert(c.key, c.value);
        // A new source per row, so no state left by an earlier refusal can affect the result.
        GX3TextDataSource source;
        EXPECT_FALSE(source.deserialize(archive, 1094.0)) << c.what;
    }
    // Missing keys: an empty text.
    GX3TextDataSource empty;
    // An absent entry is accepted, in contrast to the entries of the wrong type above.
    EXPECT_TRUE(empty.deserialize(QVariantMap(), 1094.0));
    EXPECT_TRUE(empty.isEmpty());
}
