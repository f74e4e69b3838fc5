// The windows side: one window per document, closing the window closes the
// document, and files that cannot be opened leave nothing behind.
#include "Sources/Application/GXApplicationUI.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Application/GX3DocumentController.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Document/GXAuthoringPreviews.h"
#include "Sources/Window/Document/GXCommandsRouter.h"
#include "Sources/Window/Document/GXMainMenu.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/Gallery/GXTemplatesBrowserController.h"
#include "Tests/Support/TestWorkspace.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A container, home folder and settings of the test's own.
struct ScratchWorkspace
{
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;

    ScratchWorkspace()
    {
        GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults));
        QApplication::setQuitOnLastWindowClosed(false);
    }
};

} // namespace


TEST(GXApplicationUI, WindowsFollowTheirDocuments)
{
    ScratchWorkspace workspace;
    QTemporaryDir& folder = workspace.folder;
    {
        GXApplicationUI ui;
        ui.launch({folder.filePath(QStringLiteral("missing.gyx4"))}, {});
        // The file that failed is reported; the untitled document opens once
        // the files named have been tried, from the event loop.
        QDeadlineTimer deadline(20000);
        while (ui.isOpeningFiles() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(ui.controller().documents().size(), 1);
        Document* document = ui.controller().documents().first();
        GXWindowController* window = ui.windowForDocument(document);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->document(), document);
        EXPECT_EQ(window->editView()->document(), document);
        // The canvas asks the controller whether its document came by a live link.
        ASSERT_TRUE(window->editView()->liveLinkQuery());
        EXPECT_FALSE(window->editView()->liveLinkQuery()(qobject_cast<GX3Document*>(document)));

        EXPECT_TRUE(window->close());
        EXPECT_TRUE(ui.controller().documents().isEmpty());
        EXPECT_EQ(ui.windowForDocument(document), nullptr);
    }
    QApplication::setQuitOnLastWindowClosed(true);
    GXWorkspace::setLocations({});
}

// The in-house authoring items of the Edit menu carry their commands: the
// router validates and runs them in the window (the layer tags) and in the
// application (the wizard-layout switch).
TEST(GXApplicationUI, AuthoringItemsRunTheirCommands)
{
    ScratchWorkspace workspace;
    {
        GXApplicationUI ui;
        ui.appendAuthoringMenuItems({
            {QStringLiteral("DEBUG: Set Background"), QStringLiteral("setLayerTag:"), 100},
            {QStringLiteral("DEBUG: Set Placeholder"), QStringLiteral("setLayerTag:"), 104},
            {QStringLiteral("Toggle AIWizard Master Window State"),
             QStringLiteral("toggleAIWizardMasterWindowStateActive:"), 0},
        });
        ui.launch({}, {});
        // The untitled document comes once the launch's files were tried.
        QDeadlineTimer deadline(30000);
        while ((ui.isOpeningFiles() || ui.controller().documents().isEmpty()) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(ui.controller().documents().size(), 1);
        auto* document = qobject_cast<GX3Document*>(ui.controller().documents().first());
        GXWindowController* window = ui.windowForDocument(document);
        ASSERT_NE(window, nullptr);
        window->performCommand("add2DLayer", nullptr);
        ASSERT_GE(document->layerCount(), 1);
        GX3Layer* layer = document->layerAtIndex(document->layerCount() - 1);
        ASSERT_EQ(window->editView()->selectedLayer(), layer);

        GXCommandsRouter* router = GXCommandsRouter::shared();
        QAction* placeholder = GXMainMenu::findItem(window->menuBar(), "setLayerTag:", 104);
        ASSERT_NE(placeholder, nullptr);
        EXPECT_EQ(placeholder->text(), QStringLiteral("DEBUG: Set Placeholder"));
        EXPECT_TRUE(router->validateItem(placeholder).enabled);
        placeholder->trigger();
        EXPECT_EQ(layer->tag(), 104);

        QAction* toggle = GXMainMenu::findItem(window->menuBar(), "toggleAIWizardMasterWindowStateActive:");
        ASSERT_NE(toggle, nullptr);
        const bool before = ui.controller().aiWizardMasterWindowStateActive();
        const GXCommandState state = router->validateItem(toggle);
        EXPECT_TRUE(state.enabled);
        EXPECT_EQ(state.checked, before ? GXCommandState::On : GXCommandState::Off);
        toggle->trigger();
        EXPECT_NE(ui.controller().aiWizardMasterWindowStateActive(), before);
    }
    QApplication::setQuitOnLastWindowClosed(true);
    GXWorkspace::setLocations({});
}

// Launched with the in-house mode on, an authoring build puts the items the
// application names at launch into its windows' Edit menu, and each reaches
// its handler: the snapshot and the layer tags in the window, the wizard
// switch in the application. Any other build shows none of them.
TEST(GXApplicationUI, TheLaunchsAuthoringItemsReachTheirHandlersOnlyInAnAuthoringBuild)
{
    ScratchWorkspace workspace;
    GXWorkspace::userDefaults().setBool(true, QStringLiteral("GXTrevikEdition"));
    {
        GXApplicationUI ui;
        ui.launch({}, {});
        QDeadlineTimer deadline(30000);
        while ((ui.isOpeningFiles() || ui.controller().documents().isEmpty()) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(ui.controller().documents().size(), 1);
        auto* document = qobject_cast<GX3Document*>(ui.controller().documents().first());
        GXWindowController* window = ui.windowForDocument(document);
        ASSERT_NE(window, nullptr);
        window->performCommand("add2DLayer", nullptr);
        ASSERT_GE(document->layerCount(), 1);
        GX3Layer* layer = document->layerAtIndex(document->layerCount() - 1);
        ASSERT_EQ(window->editView()->selectedLayer(), layer);

        struct Item
        {
            const char* title;
            const char* action;
            int tag;
        };
        const Item items[] = {
            {"Make Preview Snapshot", "makeShapshotPrevieData:", 0},
            {"Animation Preview", "makePreviewAnimationImage:", 0},
            {"DEBUG: Set Background", "setLayerTag:", 100},
            {"DEBUG: Set Placeholder", "setLayerTag:", 104},
            {"Toggle AIWizard Master Window State", "toggleAIWizardMasterWindowStateActive:", 0},
        };
        const bool authoring = GXAuthoringPreviews::isAuthoringBuild();
        GXCommandsRouter* router = GXCommandsRouter::shared();
        for (const Item& item : items) {
            SCOPED_TRACE(item.title);
            QAction* action = GXMainMenu::findItem(window->menuBar(), item.action, item.tag);
            if (!authoring) {
                if (action) {
                    EXPECT_NE(action->text(), QLatin1String(item.title));
                }
                continue;
            }
            ASSERT_NE(action, nullptr);
            EXPECT_EQ(action->text(), QLatin1String(item.title));
            EXPECT_TRUE(router->validateItem(action).enabled);
        }
        // The animation preview renders frames and asks where to export
        // them; its item is answered (above) by the window that runs it.
        if (authoring) {
            GXMainMenu::findItem(window->menuBar(), "makeShapshotPrevieData:")->trigger();
            EXPECT_TRUE(document->isPreviewSnapshotted());
            GXMainMenu::findItem(window->menuBar(), "setLayerTag:", 100)->trigger();
            EXPECT_EQ(layer->tag(), 100);
            GXMainMenu::findItem(window->menuBar(), "setLayerTag:", 104)->trigger();
            EXPECT_EQ(layer->tag(), 104);
            const bool before = ui.controller().aiWizardMasterWindowStateActive();
            GXMainMenu::findItem(window->menuBar(), "toggleAIWizardMasterWindowStateActive:")->trigger();
            EXPECT_NE(ui.controller().aiWizardMasterWindowStateActive(), before);
        }
    }
    QApplication::setQuitOnLastWindowClosed(true);
    GXWorkspace::setLocations({});
}

// The Quit key in the design gallery quits as the menu's Quit does: with an
// edited document, the question about its changes comes first; cancelling it
// keeps everything open.
TEST(GXApplicationUI, TheQuitKeyInTheGalleryAsksAboutUnsavedChanges)
{
    ScratchWorkspace workspace;
    {
        GXApplicationUI ui;
        ui.launch({}, {});
        QDeadlineTimer deadline(20000);
        while (ui.isOpeningFiles() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(ui.controller().documents().size(), 1);
        auto* document = qobject_cast<GX3Document*>(ui.controller().documents().first());
        ASSERT_NE(document, nullptr);
        document->updateChangeCount(Document::ChangeType::Done);
        QWidget* gallery = ui.designGallery();
        ASSERT_NE(gallery, nullptr);
        gallery->show();
        gallery->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(gallery));

        QString asked;
        QTimer::singleShot(0, [&asked] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                asked = box->text();
                box->button(QMessageBox::Cancel)->click();
            }
        });
        // The gallery's own Quit: the key the menu's Quit has (Ctrl+Q on the
        // desktops; the road test presses it), the same command.
        auto* quit = gallery->findChild<QAction*>(QStringLiteral("galleryQuitAction"));
        ASSERT_NE(quit, nullptr);
        EXPECT_EQ(quit->shortcuts(), QKeySequence::keyBindings(QKeySequence::Quit));
        EXPECT_EQ(quit->shortcutContext(), Qt::WindowShortcut);
        quit->trigger();
        EXPECT_TRUE(asked.contains(QStringLiteral("save the changes"))) << asked.toStdString();
        EXPECT_EQ(ui.controller().documents().size(), 1);
        gallery->hide();
    }
    QApplication::setQuitOnLastWindowClosed(true);
    GXWorkspace::setLocations({});
}
