// The browsers' one folder chooser: its Choose button returns the folder
// selected in the list instead of going into it, and, where files are
// taken, returns the files chosen.

#include "Sources/Controls/GXFolderChooser.h"

#include "Tests/Support/FolderChooserTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// Each case opens its own chooser on one shared folder, selects names in the list, presses Choose
// and compares the paths handed to the callback. Selecting "Pictures" must give the folder's own
// path in both modes, not leaf.png inside it.
TEST(GXFolderChooser, ChooseReturnsTheSelectedFolderOrTheChosenFiles)
{
    QTemporaryDir folder;
    const QString pictures = folder.filePath(QStringLiteral("Pictures"));
    ASSERT_TRUE(QDir().mkpath(pictures));
    // Pictures has to exist by now: opening a QFile for writing creates the file but no missing
    // directory.
    for (const QString& name : {pictures + QStringLiteral("/leaf.png"), folder.filePath(QStringLiteral("sun.png")),
                                folder.filePath(QStringLiteral("moon.png"))}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The temporary path may run through a symbolic link, so the expected paths are built on its
    // resolved form, which is also where the chooser opens.
    const QString root = QDir(folder.path()).canonicalPath();
    const struct
    {
        const char* name;
        GXFolderChooser::Mode mode;
        QStringList selected;
        QStringList chosen;
    } cases[] = {
        {"a folder, files allowed", GXFolderChooser::Mode::FolderOrFiles, {QStringLiteral("Pictures")},
         {root + QStringLiteral("/Pictures")}},
        {"one file", GXFolderChooser::Mode::FolderOrFiles, {QStringLiteral("sun.png")}, {root + QStringLiteral("/sun.png")}},
        {"two files", GXFolderChooser::Mode::FolderOrFiles, {QStringLiteral("sun.png"), QStringLiteral("moon.png")},
         {root + QStringLiteral("/sun.png"), root + QStringLiteral("/moon.png")}},
        {"a folder, folders only", GXFolderChooser::Mode::Folder, {QStringLiteral("Pictures")},
         {root + QStringLiteral("/Pictures")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList received;
        bool answered = false;
        // The callback writes to this round's locals by reference, so the round must have its
        // answer before it ends.
        GXFolderChooser* chooser = GXFolderChooser::open(
            nullptr, c.mode, QStringLiteral("Pictures (*.png)"),
            [&](const QStringList& paths) {
                received = paths;
                answered = true;
            },
            root);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser));
        folderChooserTest::selectInList(*chooser, c.selected);
        folderChooserTest::pressChoose(*chooser);
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000));
        QStringList sorted = received;
        QStringList expected = c.chosen;
        // The order of the paths is left open: sun, moon and moon, sun both pass once sorted.
        sorted.sort();
        expected.sort();
        EXPECT_EQ(sorted, expected);
    }
}

TEST(GXFolderChooser, CancelReturnsNothing)
{
    QTemporaryDir folder;
    // The entry tells an empty answer from no answer: it stays if the callback never runs.
    QStringList received{QStringLiteral("untouched")};
    GXFolderChooser* chooser = GXFolderChooser::open(
        nullptr, GXFolderChooser::Mode::FolderOrFiles, QString(), [&](const QStringList& paths) { received = paths; },
        folder.path());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser));
    chooser->reject();
    // Read without waiting, so reject() must have delivered the empty list before it returned.
    EXPECT_TRUE(received.isEmpty());
}
