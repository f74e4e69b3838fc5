/*
 * Checks how a folder of ball files becomes a grid of cells, and how clicks and titles behave on
 * it. The fixture writes small files into a temporary workspace; the model reads the folder and
 * then answers by cell index, in sorted order. Selection, right click and title editing are states
 * laid over that one list, so a folder has to be read before cells can be clicked.
 */
#include "Sources/Core3/Shading/GXShaderListModel.h"

#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXWorkspaceFixture.h"

#include <QCoreApplication>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

class GXShaderListModelTest : public GXWorkspaceFixture
{
protected:
    // The folder is made before the files are written, so an empty file list still gives a
    // readable folder, which the "none" case needs.
    QString folderWith(const QString& name, const QStringList& files)
    {
        const QString folder = path(name);
        QDir().mkpath(folder);
        for (const QString& file : files)
            writeFile(folder + QLatin1Char('/') + file, "<plist/>");
        return folder;
    }
};

// Library titles come from the shaders' table; this one knows one title.
class ShaderListTitles : public QTranslator
{
public:
    // No file is loaded here, so the base class would report itself empty, and installTranslator()
    // counts an empty translator as a failure.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (QByteArray(context) == "LocalizableShaders" && QByteArray(source) == "Red Glossy")
            return QStringLiteral("Glossy red");
        // A null string tells Qt that there is no translation, and the source text is used in the
        // end. That is how "Other" keeps its name.
        return QString();
    }
};

} // namespace

TEST_F(GXShaderListModelTest, RowsAndCellsComeFromOneSortedListOfBalls)
{
    // Two balls share a row: three files need 2 rows, while an empty folder still has 1.
    const struct
    {
        const char* name;
        QStringList files;
        QStringList listed;
        int rows;
    } cases[] = {
        {"three", {"b.xml", "A.xml", "c.xml"}, {"A.xml", "b.xml", "c.xml"}, 2},
        {"none", {}, {}, 1},
        {"one", {"Only.xml"}, {"Only.xml"}, 1},
        {"hidden and others", {".Hidden.xml", "Note.txt", "Pic.png", "Ball.XML", "z.xml"}, {"Ball.XML", "z.xml"}, 1},
    };
    for (const auto& c : cases) {
        GXShaderListModel list;
        const QString folder = folderWith(QString::fromLatin1(c.name), c.files);
        ASSERT_TRUE(list.setActiveFolderAndRead(folder)) << c.name;
        EXPECT_EQ(list.fileList(), c.listed) << c.name;
        EXPECT_EQ(list.rowCount(), c.rows) << c.name;
        for (int i = 0; i < list.cellCount(); ++i)
            EXPECT_EQ(list.fullPath(i), folder + QLatin1Char('/') + c.listed.at(i)) << c.name;
    }

    // The fourth cell of three balls: no path, no title, takes no clicks.
    GXShaderListModel list;
    ASSERT_TRUE(list.setActiveFolderAndRead(path("three")));
    // Row 1, column 1 is index 1 * 2 + 1 = 3, one past the last ball.
    const int fourth = GXShaderListModel::cellAt(1, 1);
    EXPECT_TRUE(list.fullPath(fourth).isEmpty());
    EXPECT_TRUE(list.displayTitle(fourth).isEmpty());
    EXPECT_FALSE(list.click(fourth));
    EXPECT_FALSE(list.rightClick(fourth));
    EXPECT_EQ(list.selectedCell(), -1);
    EXPECT_EQ(list.cellWithTitle("b"), 1);
    EXPECT_EQ(list.cellWithTitle("d"), -1);
    EXPECT_EQ(list.cellWithFullPath(path("three") + "/c.xml"), 2);

    // An unreadable folder leaves the list as it was.
    EXPECT_FALSE(list.setActiveFolderAndRead(path("missing")));
    EXPECT_FALSE(list.setActiveFolderAndRead(QString()));
    EXPECT_EQ(list.cellCount(), 3);
}

// While a context menu is open the right-clicked ball is filled and the
// selected one unmarked; afterwards the selected ball's outline returns.
TEST_F(GXShaderListModelTest, TheContextMenusMarkLastsWhileItIsOpen)
{
    GXShaderListModel list;
    ASSERT_TRUE(list.setActiveFolderAndRead(folderWith("marks", {"A.xml", "B.xml", "C.xml"})));
    // A selection has to exist first, or the right click would have no outline to suppress.
    ASSERT_TRUE(list.click(0));
    EXPECT_EQ(list.markFor(0), GXShaderListModel::Mark::Outline);
    ASSERT_TRUE(list.rightClick(2));
    EXPECT_EQ(list.activeCell(), 2);
    EXPECT_EQ(list.markFor(2), GXShaderListModel::Mark::Filled);
    EXPECT_EQ(list.markFor(0), GXShaderListModel::Mark::None);
    list.dropRightClickedCell();
    EXPECT_EQ(list.activeCell(), 0);
    EXPECT_EQ(list.markFor(0), GXShaderListModel::Mark::Outline);
    EXPECT_EQ(list.markFor(2), GXShaderListModel::Mark::None);

    // A title being renamed is not shown.
    list.setEditingCell(0);
    EXPECT_FALSE(list.showsTitle(0));
    EXPECT_TRUE(list.showsTitle(1));
    list.setEditingCell(-1);
    EXPECT_TRUE(list.showsTitle(0));
}

TEST_F(GXShaderListModelTest, CustomBallsShowTheirNamesLibraryBallsTheirTitles)
{
    ShaderListTitles titles;
    QCoreApplication::installTranslator(&titles);
    const QString custom = GXPreferencesController::folderCustomShaders();
    ASSERT_FALSE(custom.isEmpty());
    writeFile(custom + "/Red Glossy.xml", "<plist/>");
    GXShaderListModel list;
    ASSERT_TRUE(list.setActiveFolderAndRead(custom));
    EXPECT_EQ(list.displayTitle(0), "Red Glossy");
    // Sorting puts "Other" in cell 0 and "Red Glossy" in cell 1. The same file name gave the
    // untranslated text in the custom folder, so the folder decides, not the name.
    ASSERT_TRUE(list.setActiveFolderAndRead(folderWith("Glossy", {"Red Glossy.xml", "Other.xml"})));
    EXPECT_EQ(list.displayTitle(1), "Glossy red");
    EXPECT_EQ(list.displayTitle(0), "Other");
    QCoreApplication::removeTranslator(&titles);
}
