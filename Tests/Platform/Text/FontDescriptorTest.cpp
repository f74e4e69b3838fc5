/*
 * Checks how a FontDescriptor gets from a name or a QFont to a face and its file, and how
 * installed fonts are kept apart from those loaded from files. What the machine has installed
 * decides how much can be checked: someSystemFont picks a face to work with, and tests that find
 * nothing suitable skip themselves or leave out that part. The test font is loaded through
 * ApplicationFonts and stays registered for the process, so it must never pass for an installed
 * one.
 */
#include "Platform/Text/FontDescriptor.h"

#include "Platform/Text/ApplicationFonts.h"
#include "Platform/Text/FontTestSupport.h"
#include "Tests/Support/RequiredTools.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <gtest/gtest.h>

using namespace FontTestSupport;

namespace {

// An installed font of the system, when the machine has one.
std::optional<FontDescriptor> someSystemFont()
{
    // Takes the first face that fits. It needs a PostScript name, because the tests look it up by
    // that name, and a file in a system folder, which leaves out fonts installed elsewhere.
    for (const FontDescriptor& face : FontDescriptor::installedFonts()) {
        if (!face.postScriptName().isEmpty() && FontDescriptor::isInSystemFontFolder(face.filePath()))
            return face;
    }
    return std::nullopt;
}

} // namespace

TEST(FontDescriptor, FindsTheFileOfAnInstalledFontByPostScriptName)
{
    const auto installed = someSystemFont();
    if (!installed)
        GLYPHEX_SKIP_FOR_MISSING_TOOL("no font installed in the system font folders");
    // Built from the name alone, so the path can only come from a lookup.
    const QString path = FontDescriptor(installed->postScriptName(), 0).filePath();
    EXPECT_EQ(path, installed->filePath());
    EXPECT_TRUE(QFileInfo(path).isFile());

    const auto byFamily = FontDescriptor::installedFontWithFamily(installed->family(), installed->style());
    ASSERT_TRUE(byFamily);
    EXPECT_EQ(byFamily->postScriptName(), installed->postScriptName());
}

TEST(FontDescriptor, FontsLoadedFromFilesAreNotInstalledFonts)
{
    // Loading comes first so that Qt knows the font. Otherwise the lookups below would miss it for
    // the wrong reason.
    ASSERT_TRUE(ApplicationFonts::fontFromFile(testMonoPath(), 12));
    EXPECT_FALSE(FontDescriptor::installedFontWithName(testMonoPostScriptName()));
    EXPECT_TRUE(FontDescriptor(testMonoPostScriptName(), 12).filePath().isEmpty());
    EXPECT_TRUE(FontDescriptor("NoSuchFont-Regular", 12).filePath().isEmpty());
    EXPECT_TRUE(FontDescriptor(QString(), 12).filePath().isEmpty());
}

TEST(FontDescriptor, ForFontNamesTheFaceQtUses)
{
    const auto font = ApplicationFonts::fontFromFile(testMonoPath(), 20);
    ASSERT_TRUE(font);
    const FontDescriptor descriptor = FontDescriptor::forFont(*font);
    EXPECT_EQ(descriptor.postScriptName(), testMonoPostScriptName());
    EXPECT_EQ(descriptor.family(), testMonoFamily());
    EXPECT_EQ(descriptor.pointSize(), 20.0);
    // A descriptor made from the font does find the loaded file, whereas one made from the
    // PostScript name alone has an empty path, as the test above shows.
    EXPECT_EQ(descriptor.filePath(), QFileInfo(testMonoPath()).canonicalFilePath());
    // A font named only by family finds the face too.
    EXPECT_EQ(ApplicationFonts::postScriptName(QFont(testMonoFamily(), 9)), testMonoPostScriptName());
}

// Qt names a family that several foundries make "Family [Foundry]": a font of
// such a family still names its face, so that a saved text keeps its face.
TEST(FontDescriptor, ForFontNamesTheFaceOfAFamilyWithItsFoundry)
{
    // Counts the styles really checked, to tell a pass from a machine that has no such family.
    int checked = 0;
    for (const QString& family : QFontDatabase::families()) {
        if (!family.endsWith(QLatin1Char(']')) || !family.contains(QLatin1String(" [")))
            continue;
        for (const QString& style : QFontDatabase::styles(family)) {
            QFont font(family);
            font.setStyleName(style);
            const FontDescriptor descriptor = FontDescriptor::forFont(font);
            const auto face = FontDescriptor::installedFontWithName(descriptor.postScriptName());
            ASSERT_TRUE(face) << family.toStdString() << " " << style.toStdString();
            // The face carries the bare family name, without the foundry: for "Family [Foundry]"
            // it must be "Family".
            EXPECT_TRUE(family.startsWith(face->family() + QLatin1String(" ["))) << face->family().toStdString();
            EXPECT_EQ(face->style(), QFontInfo(font).styleName());
            ++checked;
        }
    }
    if (checked == 0)
        GTEST_SKIP() << "no family made by two foundries is installed";
}

TEST(FontDescriptor, SystemFoldersAreNotTheUsersAndHoldTheSystemFonts)
{
    const QStringList system = FontDescriptor::systemFontFolders();
    for (const QString& folder : FontDescriptor::userFontFolders())
        EXPECT_FALSE(system.contains(folder)) << folder.toStdString();
    // The test data folder is no font folder of the system.
    EXPECT_FALSE(FontDescriptor::isInSystemFontFolder(testMonoPath()));
    EXPECT_FALSE(FontDescriptor::isInSystemFontFolder(QStringLiteral("/no/such/font.ttf")));
    // Without a system font only this last check is left out; those above need none.
    if (const auto installed = someSystemFont()) {
        EXPECT_TRUE(FontDescriptor::isInSystemFontFolder(installed->filePath()));
    }
}
