/*
 * Exercises FontManager: listing fonts, converting a QFont to another size, face, family or trait,
 * converting the font runs of an AttributedString, and reporting the selected font. A conversion
 * that finds no match must return the font unchanged, and one that succeeds must keep what it was
 * not asked to change. The fixed cases use the test font through testMono, while the bold cases
 * need two suitable families on the machine and are skipped without them.
 */
#include "Platform/Text/FontManager.h"

#include "Platform/Text/ApplicationFonts.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/FontDescriptor.h"
#include "Platform/Text/FontTestSupport.h"
#include "Tests/Support/RequiredTools.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <gtest/gtest.h>

using namespace FontTestSupport;

namespace {

QFont testMono(double size)
{
    // A failed load is recorded as a failure, but the test goes on with a default font, as EXPECT
    // does not stop it.
    const auto font = ApplicationFonts::fontFromFile(testMonoPath(), size);
    EXPECT_TRUE(font) << font.error().toStdString();
    return font ? *font : QFont();
}

// A family of the system with a regular and a bold upright face, and
// another such family, when the machine has them.
std::optional<std::pair<QString, QString>> twoFamiliesWithBold()
{
    QStringList found;
    for (const QString& family : QFontDatabase::families()) {
        bool regular = false, bold = false;
        for (const QString& style : QFontDatabase::styles(family)) {
            // Italic styles are passed over, so a bold italic face alone does not make a family
            // count as having bold.
            if (QFontDatabase::italic(family, style))
                continue;
            const int weight = QFontDatabase::weight(family, style);
            regular = regular || weight == QFont::Normal;
            bold = bold || weight == QFont::Bold;
        }
        if (regular && bold)
            found.append(family);
        if (found.size() == 2)
            return std::make_pair(found[0], found[1]);
    }
    return std::nullopt;
}

} // namespace

TEST(FontManager, ListsInstalledAndLoadedFonts)
{
    FontManager manager;
    // Called for its effect: it registers the test font with the process, and the manager, made
    // earlier, must list it all the same.
    testMono(12);
    EXPECT_TRUE(manager.availableFonts().contains(testMonoPostScriptName()));
    EXPECT_TRUE(manager.availableFontFamilies().contains(testMonoFamily()));
    const auto members = manager.availableMembersOfFontFamily(testMonoFamily());
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members.front().postScriptName, testMonoPostScriptName());
    EXPECT_FALSE(members.front().italic);
    EXPECT_TRUE(manager.availableMembersOfFontFamily("No Such Family").empty());
}

TEST(FontManager, ConvertsSizeFaceAndFamily)
{
    FontManager manager;
    const QFont mono = testMono(18);
    EXPECT_EQ(manager.convertFontToSize(mono, 36).pointSizeF(), 36.0);
    // Zero and negative sizes both give the default of 12 points.
    EXPECT_EQ(manager.convertFontToSize(mono, 0).pointSizeF(), 12.0);
    EXPECT_EQ(manager.convertFontToSize(mono, -3).pointSizeF(), 12.0);

    const QFont other = testMono(18);
    // Only the face is replaced; the 25 points of the original font must survive.
    const QFont byFace = manager.convertFontToFace(QFont("Sans", 25), testMonoPostScriptName());
    EXPECT_EQ(QFontInfo(byFace).family(), testMonoFamily());
    EXPECT_EQ(byFace.pointSizeF(), 25.0);
    // Unknown faces and families leave the font as it was.
    EXPECT_EQ(manager.convertFontToFace(other, "NoSuchFont-Bold"), other);
    EXPECT_EQ(manager.convertFontToFamily(other, "No Such Family"), other);
    // The test family has no bold face: asking for one changes nothing.
    EXPECT_EQ(manager.convertFontToHaveTrait(other, FontManager::Trait::Bold), other);
}

TEST(FontManager, FamilyAndTraitConversionsKeepTheOtherTraits)
{
    const auto families = twoFamiliesWithBold();
    if (!families)
        GLYPHEX_SKIP_FOR_MISSING_TOOL("no two installed families with bold faces");
    FontManager manager;
    QFont regular(families->first, 17);
    // The bold font made here goes through the family change next, so the second family must
    // supply its own bold face, still at 17 points.
    const QFont bold = manager.convertFontToHaveTrait(regular, FontManager::Trait::Bold);
    EXPECT_EQ(QFontInfo(bold).weight(), QFont::Bold);
    EXPECT_EQ(QFontInfo(bold).family(), families->first);

    const QFont otherBold = manager.convertFontToFamily(bold, families->second);
    EXPECT_EQ(QFontInfo(otherBold).family(), families->second);
    EXPECT_EQ(QFontInfo(otherBold).weight(), QFont::Bold);
    EXPECT_EQ(otherBold.pointSizeF(), 17.0);

    const QFont unbold = manager.convertFontToHaveTrait(otherBold, FontManager::Trait::Unbold);
    EXPECT_EQ(QFontInfo(unbold).weight(), QFont::Normal);
}

TEST(FontManager, ConvertFontsOfStringTouchesOnlyFontRunsInTheRange)
{
    FontManager manager;
    // After these three calls the font runs are: characters 0 and 1 Sans 10, 2 and 3 Sans 20, 4
    // Sans 10, and 5 without a font.
    AttributedString text("abcdef", QFont("Sans", 10));
    text.addAttribute(AttributedString::fontAttributeName, QVariant::fromValue(QFont("Sans", 20)), 2, 2);
    text.removeAttribute(AttributedString::fontAttributeName, 5, 1);
    const QFont mono = testMono(12);
    QObject::connect(&manager, &FontManager::changeFont, [&](FontManager* sender) {
        sender->convertFontsOfString(text, 1, 5);
    });
    // Outside a panel's action the manager converts nothing.
    EXPECT_TRUE(manager.sendAction());
    // sendAction returned true because a listener is connected, yet the text the listener passed
    // on is unchanged.
    EXPECT_EQ(text.fontAt(1)->pointSizeF(), 10.0);
    EXPECT_EQ(text.fontAt(1)->family(), "Sans");

    // Overrides convertFont, from which convertFontsOfString gets the replacement for a run: the
    // target's face at the run's own size.
    struct ToMono : FontManager
    {
        QFont target;
        QFont convertFont(const QFont& font) override { return convertFontToSize(target, font.pointSizeF()); }
    } converting;
    converting.target = mono;
    AttributedString copy = text;
    // Start 1 and length 4 cover characters 1 to 4. Character 0 keeps Sans although it began in
    // the same run as character 1, so the run has to be split. Characters 1 and 4 stay at 10
    // points and 3 at 20.
    converting.convertFontsOfString(copy, 1, 4);
    EXPECT_EQ(copy.fontAt(0)->family(), "Sans");
    EXPECT_EQ(copy.fontAt(1)->family(), testMonoFamily());
    EXPECT_EQ(copy.fontAt(1)->pointSizeF(), 10.0);
    EXPECT_EQ(copy.fontAt(3)->family(), testMonoFamily());
    EXPECT_EQ(copy.fontAt(3)->pointSizeF(), 20.0);
    EXPECT_EQ(copy.fontAt(4)->family(), testMonoFamily());
    EXPECT_FALSE(copy.fontAt(5)); // a run without a font stays without
}

TEST(FontManager, SelectedFontIgnoresAMissingFont)
{
    FontManager manager;
    int reports = 0;
    QObject::connect(&manager, &FontManager::selectedFontChanged, [&] { ++reports; });
    // Without a font the call must change nothing: no selection and no signal, even with the
    // second argument true.
    manager.setSelectedFont(std::nullopt, true);
    EXPECT_FALSE(manager.selectedFont());
    EXPECT_EQ(reports, 0);
    manager.setSelectedFont(QFont("Sans", 14), true);
    ASSERT_TRUE(manager.selectedFont());
    EXPECT_EQ(manager.selectedFont()->pointSizeF(), 14.0);
    // The second argument of setSelectedFont comes back here as isMultiple.
    EXPECT_TRUE(manager.isMultiple());
    // Still 1 after two calls, as only the one with a font is reported.
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(FontManager().sendAction()); // nobody listens
}
