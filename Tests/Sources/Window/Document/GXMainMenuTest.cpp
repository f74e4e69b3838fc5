/*
 * Checks the menu bar that GXMainMenu builds by its item texts, shortcuts and tags; no command is
 * run. The first four tests build a bar of their own, and either walk its actions or look an item
 * up through findItem by its action name, adding a tag where several items share one action. The
 * last test has installInWindow make the bar for a window and a local router instead.
 */
#include "Sources/Window/Document/GXMainMenu.h"

#include "Sources/Window/Document/GXCommandsRouter.h"
#include "Sources/Window/Document/GXWorkspaceWidgets.h"

#include <QAction>
#include <QHash>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

#include <memory>

TEST(GXMainMenu, SixMenusInOrder)
{
    std::unique_ptr<QMenuBar> menuBar(GXMainMenu::createMenuBar());
    QStringList titles;
    for (QAction* item : menuBar->actions())
        titles.append(item->text());
    // The lists are compared whole, so a menu added, dropped, renamed or moved fails the test.
    EXPECT_EQ(titles, (QStringList{"File", "Edit", "View", "Inspector", "Format", "Window"}));
}

// The standard commands carry the desktop's keys; the others Ctrl.
TEST(GXMainMenu, StandardCommandsUseTheDesktopsKeys)
{
    std::unique_ptr<QMenuBar> menuBar(GXMainMenu::createMenuBar());
    const std::pair<const char*, QKeySequence::StandardKey> standard[] = {
        {"undo:", QKeySequence::Undo},          {"redo:", QKeySequence::Redo},
        {"cut:", QKeySequence::Cut},            {"copy:", QKeySequence::Copy},
        {"paste:", QKeySequence::Paste},
        {"selectAll:", QKeySequence::SelectAll}, {"zoomIn:", QKeySequence::ZoomIn},
        {"zoomOut:", QKeySequence::ZoomOut},    {"openDocument:", QKeySequence::Open},
        {"saveDocument:", QKeySequence::Save},  {"saveDocumentAs:", QKeySequence::SaveAs},
        {"performClose:", QKeySequence::Close}, {"terminate:", QKeySequence::Quit},
    };
    for (const auto& [action, key] : standard) {
        QAction* item = GXMainMenu::findItem(menuBar.get(), action);
        ASSERT_NE(item, nullptr) << action;
        // keyBindings gives the platform's full list for a standard key, so alternative keys must
        // be on the item too, in the same order. Where the platform binds nothing the list is
        // empty, and the item must then have no shortcut.
        EXPECT_EQ(item->shortcuts(), QKeySequence::keyBindings(key)) << action;
    }
    // Delete takes the Delete key only: the desktop's Delete keys include
    // Ctrl+D, which is Duplicate's.
    const std::pair<const char*, const char*> ctrl[] = {{"duplicate:", "Ctrl+D"},
                                                         {"groupUngroupSelection:", "Ctrl+G"},
                                                         {"actualSize:", "Ctrl+0"},
                                                         {"delete:", "Del"}};
    for (const auto& [action, keys] : ctrl)
        EXPECT_EQ(GXMainMenu::findItem(menuBar.get(), action)->shortcut(), QKeySequence(QString::fromLatin1(keys)))
            << action;
}

// No key is claimed twice: an ambiguous key runs neither command.
TEST(GXMainMenu, EachKeyBelongsToOneItem)
{
    std::unique_ptr<QMenuBar> menuBar(GXMainMenu::createMenuBar());
    QHash<QKeySequence, QString> owners;
    // findChildren searches recursively, so submenus below the bar are walked as well.
    QList<QMenu*> menus = menuBar->findChildren<QMenu*>();
    for (QMenu* menu : menus)
        for (QAction* item : menu->actions())
            for (const QKeySequence& key : item->shortcuts()) {
                const QString owner = item->text();
                // Owners are told apart by title, so two items with the same text may share a key.
                // If one item had put Ctrl+D under "Duplicate" and "Delete" claimed it later, the
                // check would fail and print both titles.
                EXPECT_TRUE(!owners.contains(key) || owners.value(key) == owner)
                    << key.toString().toStdString() << ": " << owners.value(key).toStdString() << " and "
                    << owner.toStdString();
                owners.insert(key, owner);
            }
    // Shows that the loops did collect keys; with no menus found they would pass without checking
    // anything.
    EXPECT_EQ(owners.value(QKeySequence(QStringLiteral("Ctrl+D"))), QStringLiteral("Duplicate"));
}

// Items that carry a choice carry it as their tag: the inspector's sections
// from 0, the content pages, the alignment in the order left, centre, right.
TEST(GXMainMenu, ChoicesAreTags)
{
    std::unique_ptr<QMenuBar> menuBar(GXMainMenu::createMenuBar());
    for (int tag = 0; tag < GXMainMenu::inspectorSectionItemCount; ++tag)
        EXPECT_NE(GXMainMenu::findItem(menuBar.get(), "inspectorComboViewIndexMenuItem:", tag), nullptr) << tag;
    for (int tag = 0; tag < GXMainMenu::contentPageCount; ++tag)
        EXPECT_NE(GXMainMenu::findItem(menuBar.get(), "switchContentPanel:", tag), nullptr) << tag;
    EXPECT_EQ(GXMainMenu::findItem(menuBar.get(), "alignText:", 1)->text(), QStringLiteral("Center"));
    EXPECT_EQ(GXMainMenu::findItem(menuBar.get(), "alignText:", 2)->text(), QStringLiteral("Align Right"));
    EXPECT_NE(GXMainMenu::openRecentMenu(menuBar.get()), nullptr);
    // The add-layer rows are the toolbar button's.
    EXPECT_NE(GXMainMenu::findItem(menuBar.get(), "add2DLayer"), nullptr);
}

TEST(GXMainMenu, InstallingGivesTheWindowItsMenusAndRegistersIt)
{
    // Declared before the window, so the window registered with it is destroyed first.
    GXCommandsRouter router;
    QMainWindow window;
    QMenuBar* menuBar = GXMainMenu::installInWindow(&window, {}, &router);
    // QMainWindow::menuBar() creates an empty bar when there is none, so only comparing the
    // pointers proves that this bar was installed.
    EXPECT_EQ(window.menuBar(), menuBar);
    EXPECT_TRUE(router.isRegistered(&window));
}
