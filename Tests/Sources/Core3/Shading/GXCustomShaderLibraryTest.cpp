/*
 * Drives the custom ball library against real files: making, switching, copying, deleting and
 * renaming balls. The editor model holds the settings being edited, the library moves them between
 * that model and the files, and its list tracks the selected and the right-clicked cell. Each test
 * writes its balls before it builds the library and then calls showSelectTitle to take one up. The
 * azimuth acts as a marker that tells whose settings ended up in which file.
 */
#include "Sources/Core3/Shading/GXCustomShaderLibrary.h"

#include "Platform/Foundation/PropertyList.h"
#include "Sources/Core3/Shading/GXCustomShaderModel.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXWorkspaceFixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The editor's custom folder with the balls written by the editor itself
// (azimuths 1, 2, 3, … in the order given); deleted balls go to a folder
// of the test's own.
class GXCustomShaderLibraryTest : public GXWorkspaceFixture
{
protected:
    void SetUp() override
    {
        GXWorkspaceFixture::SetUp();
        folder = GXPreferencesController::folderCustomShaders();
        // An empty path would make QDir mean the current directory, which a later test clears
        // recursively. A fatal failure here keeps the test body from running.
        ASSERT_FALSE(folder.isEmpty());
        QDir().mkpath(path("trash"));
    }

    void balls(const QStringList& names)
    {
        GXCustomShaderModel writer;
        for (int i = 0; i < names.size(); ++i) {
            writer.azimuth = i + 1;
            ASSERT_TRUE(writer.saveToXMLFile(QDir(folder).filePath(names.at(i))));
        }
    }

    // Returns -1 for an unreadable file and 0 for a missing azimuth; written balls start at 1, so
    // neither can pass for one of them.
    double storedAzimuth(const QString& name)
    {
        Result<QVariant> read = PropertyList::readFile(QDir(folder).filePath(name));
        return read ? read->toMap().value("azimuth").toDouble() : -1;
    }

    // The returned function captures the fixture and must not outlive it. It reports the file's
    // new location, or a failure when the move is refused, as QFile::rename does if the target
    // already exists.
    GXCustomShaderLibrary::Trash toTestTrash()
    {
        return [this](const QString& file) -> Result<QString> {
            const QString to = path("trash/") + QFileInfo(file).fileName();
            if (!QFile::rename(file, to))
                return Result<QString>::failure(QStringLiteral("cannot move"));
            return to;
        };
    }

    QString folder;
};

} // namespace

TEST_F(GXCustomShaderLibraryTest, AnEmptyFolderOrAnUnknownTitleMakesANewBall)
{
    GXCustomShaderModel editor;
    GXCustomShaderLibrary library(editor, toTestTrash());
    library.showSelectTitle(QString());
    EXPECT_EQ(library.list().fileList(), QStringList{"Custom 001.xml"});
    EXPECT_EQ(library.list().selectedCell(), 0);
    EXPECT_EQ(library.editedCell(), 0);
    EXPECT_DOUBLE_EQ(storedAzimuth("Custom 001.xml"), editor.azimuth);

    // The unknown title is not used as a name; the new ball gets the next free number.
    library.showSelectTitle("Nowhere.xml");
    EXPECT_EQ(library.list().fileList(), (QStringList{"Custom 001.xml", "Custom 002.xml"}));
    EXPECT_EQ(library.list().fileName(library.list().selectedCell()), "Custom 002.xml");
}

// Taking up B writes A's edits to A; reverting then drops only B's.
TEST_F(GXCustomShaderLibraryTest, SwitchingBallsWritesTheEditedOneAndCancelRevertsOnlyTheCurrent)
{
    balls({"A.xml", "B.xml"});
    GXCustomShaderModel editor;
    GXCustomShaderLibrary library(editor, toTestTrash());
    library.showSelectTitle("A.xml");
    EXPECT_DOUBLE_EQ(editor.azimuth, 1);
    editor.azimuth = 5;
    // Cells count from 0 in list order, so cell 1 is B.
    ASSERT_TRUE(library.selectCell(1));
    EXPECT_DOUBLE_EQ(storedAzimuth("A.xml"), 5);
    EXPECT_DOUBLE_EQ(editor.azimuth, 2);
    editor.azimuth = 6;
    library.revertToSaved();
    EXPECT_DOUBLE_EQ(editor.azimuth, 2);
    EXPECT_DOUBLE_EQ(storedAzimuth("B.xml"), 2);
    EXPECT_DOUBLE_EQ(storedAzimuth("A.xml"), 5);
    // With two balls there is no cell 3, and the call reports this instead of selecting something
    // else.
    EXPECT_FALSE(library.selectCell(3));
}

TEST_F(GXCustomShaderLibraryTest, CopiesOfTheSelectedBallHoldTheEditsOthersAreByteCopies)
{
    balls({"Ball.xml", "Other.xml"});
    GXCustomShaderModel editor;
    GXCustomShaderLibrary library(editor, toTestTrash());
    library.showSelectTitle("Ball.xml");
    editor.azimuth = 7;
    ASSERT_TRUE(library.copyBall());
    ASSERT_TRUE(library.copyBall());
    // A space sorts before a dot, which puts "Ball copy 1.xml" ahead of "Ball copy.xml" and both
    // ahead of "Ball.xml".
    EXPECT_EQ(library.list().fileList(), (QStringList{"Ball copy 1.xml", "Ball copy.xml", "Ball.xml", "Other.xml"}));
    // The file on disk still held azimuth 1, so a 7 in the copies can only come from the editor.
    EXPECT_DOUBLE_EQ(storedAzimuth("Ball copy.xml"), 7);
    EXPECT_DOUBLE_EQ(storedAzimuth("Ball copy 1.xml"), 7);
    EXPECT_EQ(library.list().fileName(library.editedCell()), "Ball copy 1.xml");

    // A right-clicked other ball: a byte copy, the selection stays.
    const int other = library.list().cellWithTitle("Other");
    ASSERT_TRUE(library.list().rightClick(other));
    ASSERT_TRUE(library.copyBall());
    EXPECT_TRUE(library.list().fileList().contains("Other copy 001.xml"));
    QFile a(QDir(folder).filePath("Other.xml")), b(QDir(folder).filePath("Other copy 001.xml"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
    EXPECT_EQ(library.list().fileName(library.list().selectedCell()), "Ball copy 1.xml");
    // Copying uses up the right click, so the next command applies to the selected ball again.
    EXPECT_EQ(library.list().rightClickedCell(), -1);
}

// After deleting the selected ball: the ball now at its place, else the one
// before it; deleting another ball keeps the selection.
TEST_F(GXCustomShaderLibraryTest, DeletionSelectsTheBallAtItsPlaceOrTheOneBefore)
{
    // Removing B from A, B, C moves C into cell 1, which is then selected. Removing the last ball
    // leaves its cell empty, so the one before is taken: B after C, or A after B.
    const struct
    {
        const char* name;
        QStringList balls;
        const char* deleted;
        bool rightClicked;
        const char* selectedAfter; // "" none
    } cases[] = {
        {"middle", {"A.xml", "B.xml", "C.xml"}, "B.xml", false, "C.xml"},
        {"last, first column", {"A.xml", "B.xml", "C.xml"}, "C.xml", false, "B.xml"},
        {"last, second column", {"A.xml", "B.xml"}, "B.xml", false, "A.xml"},
        {"the only one", {"A.xml"}, "A.xml", false, ""},
        {"another, right-clicked", {"A.xml", "B.xml", "C.xml"}, "C.xml", true, "A.xml"},
    };
    for (const auto& c : cases) {
        // The cases reuse the same names, so each starts with an empty folder.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        balls(c.balls);
        GXCustomShaderModel editor;
        GXCustomShaderLibrary library(editor, toTestTrash());
        library.showSelectTitle(c.rightClicked ? "A.xml" : c.deleted);
        if (c.rightClicked)
            library.list().rightClick(library.list().fileList().indexOf(c.deleted));
        ASSERT_TRUE(library.deleteBall()) << c.name;
        EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(c.deleted))) << c.name;
        EXPECT_TRUE(QFileInfo::exists(path("trash/") + c.deleted)) << c.name;
        // With no ball left, the selected cell has to yield an empty file name.
        EXPECT_EQ(library.list().fileName(library.list().selectedCell()), QString::fromLatin1(c.selectedAfter)) << c.name;
        if (*c.selectedAfter) {
            EXPECT_EQ(library.editedCell(), library.list().selectedCell()) << c.name;
        }
        // The trash is emptied as well, because a leftover B.xml would make the next move of that
        // name fail.
        QDir(path("trash")).removeRecursively();
        QDir().mkpath(path("trash"));
    }
}

TEST_F(GXCustomShaderLibraryTest, RenamesTakePlainNamesOnly)
{
    // A plain name is not empty, has no slash, backslash or control character and does not start
    // with a dot. Dots further in and non-ASCII letters are accepted.
    const struct
    {
        const char* text;
        bool plain;
    } names[] = {{"Shiny", true},      {"", false},        {"a/b", false},        {"a\\b", false}, {"..", false},
                 {".hidden", false},   {"tab\tname", false}, {"bell\x07", false}, {"Ü ball", true}, {"x.y", true}};
    for (const auto& n : names)
        EXPECT_EQ(GXCustomShaderLibrary::isPlainBallName(QString::fromUtf8(n.text)), n.plain) << n.text;

    balls({"A.xml", "B.xml"});
    GXCustomShaderModel editor;
    GXCustomShaderLibrary library(editor, toTestTrash());
    library.showSelectTitle("B.xml");
    EXPECT_TRUE(library.renameBall(1, "B"));           // the same title: nothing
    EXPECT_FALSE(library.renameBall(1, "A"));          // taken
    EXPECT_FALSE(library.renameBall(1, "../Out"));     // refused
    EXPECT_FALSE(library.renameBall(1, ".Hidden"));
    EXPECT_EQ(library.list().fileList(), (QStringList{"A.xml", "B.xml"}));
    // "0" sorts before "A", so the renamed ball moves from cell 1 to cell 0.
    ASSERT_TRUE(library.renameBall(1, "0 First"));
    EXPECT_EQ(library.list().fileList(), (QStringList{"0 First.xml", "A.xml"}));
    // The selection and the edited ball follow the file.
    EXPECT_EQ(library.list().selectedCell(), 0);
    EXPECT_EQ(library.editedCell(), 0);
    // Azimuth 2 was written for B, so the settings came along with the new name.
    EXPECT_DOUBLE_EQ(storedAzimuth("0 First.xml"), 2);
}
