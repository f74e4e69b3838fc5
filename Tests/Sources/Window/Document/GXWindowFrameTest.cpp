#include "Sources/Window/Document/GXWindowController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Animation/GXExportProgress.h"
#include "Sources/Window/Document/GXCommandsRouter.h"
#include "Tests/Support/TestWorkspace.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

class GXWindowFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults);
        GXWorkspace::setLocations(locations);
    }
    void TearDown() override { GXWorkspace::setLocations({}); }

    static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

struct KeptCase
{
    QRect frame;
    QRect available;
    QRect expected;
};

} // namespace

// A frame above the top of the available area comes down with its height
// kept; one below it, or beside it, stays where it is.
TEST_F(GXWindowFrameTest, FrameIsKeptBelowTheTopOfTheAvailableArea)
{
    const QRect area(0, 25, 1440, 875);
    const KeptCase cases[] = {
        {QRect(100, 25 - 50, 800, 600), area, QRect(100, 25, 800, 600)},
        {QRect(100, -500, 800, 600), area, QRect(100, 25, 800, 600)},
        {QRect(100, 25, 800, 600), area, QRect(100, 25, 800, 600)},
        {QRect(100, 200, 800, 600), area, QRect(100, 200, 800, 600)},
        // Taller than the area: the top still meets the area's top.
        {QRect(0, 0, 800, 2000), area, QRect(0, 25, 800, 2000)},
        // No screen to keep it on: left as it is.
        {QRect(0, -50, 800, 600), QRect(), QRect(0, -50, 800, 600)},
    };
    for (const KeptCase& c : cases)
        EXPECT_EQ(GXGeneralWindowController::frameKeptBelowTop(c.frame, c.available), c.expected) << c.frame.y();
}

// A window given a frame whose top lies 50 points above the visible area
// gets its top at the area's top, its height unchanged, when set and when
// it opens.
TEST_F(GXWindowFrameTest, FrameFiftyPointsAboveTheScreenIsClamped)
{
    const QRect area = available();
    GXGeneralWindowController window;
    window.setFrame(QRect(area.left() + 40, area.top() - 50, 500, 400));
    EXPECT_EQ(window.frame().top(), area.top());
    EXPECT_EQ(window.frame().height(), 400);
    EXPECT_EQ(window.frame().left(), area.left() + 40);

    GXGeneralWindowController opened;
    opened.setGeometry(QRect(area.left() + 40, area.top() - 50, 500, 400));
    opened.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&opened));
    // The outer frame includes what the platform draws around the client
    // area; the client area keeps its height.
    EXPECT_EQ(opened.frame().top(), area.top());
    EXPECT_EQ(opened.geometry().height(), 400);
}

// Zoom fills the available area; zoom again gives back exactly the frame
// before, also twice over, and a zoom-out before any zoom-in keeps the
// frame the window opened with.
TEST_F(GXWindowFrameTest, ZoomTwiceGivesBackTheSameFrame)
{
    const QRect area = available();
    GXGeneralWindowController window;
    window.setFrame(QRect(area.left() + 30, area.top() + 20, 420, 310));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect before = window.frame();
    EXPECT_EQ(window.originalFrame(), before);
    EXPECT_FALSE(window.isZoomed());

    for (int round = 0; round < 2; ++round) {
        window.zoom();
        EXPECT_TRUE(window.isZoomed());
        EXPECT_EQ(window.frame(), area);
        EXPECT_EQ(window.originalFrame(), before);
        window.zoom();
        EXPECT_FALSE(window.isZoomed());
        EXPECT_EQ(window.frame(), before);
    }
}

// Maximised from the title bar, Zoom gives the window its own frame back
// and the next Zoom toggles as before.
TEST_F(GXWindowFrameTest, ZoomOfAMaximisedWindowRestoresIt)
{
    const QRect area = available();
    GXGeneralWindowController window;
    window.setFrame(QRect(area.left() + 30, area.top() + 20, 420, 310));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect before = window.frame();
    window.showMaximized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isMaximized(); }));
    window.zoom();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isMaximized(); }));
    EXPECT_FALSE(window.isZoomed());
    (void)QTest::qWaitFor([&] { return window.frame() == before; });
    EXPECT_EQ(window.frame(), before);
    window.zoom();
    EXPECT_TRUE(window.isZoomed());
    EXPECT_EQ(window.frame(), area);
}

// Minimize and Zoom are enabled by the window's own flags, whatever else
// the title bar has.
TEST_F(GXWindowFrameTest, MinimizeAndZoomFollowTheWindowFlags)
{
    struct Case
    {
        Qt::WindowFlags flags;
        bool minimize;
        bool zoom;
    };
    const Qt::WindowFlags titled = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    const Case cases[] = {
        {titled | Qt::WindowMinMaxButtonsHint, true, true},
        {titled | Qt::WindowMaximizeButtonHint, false, true},
        {titled | Qt::WindowMinimizeButtonHint, true, false},
        {titled, false, false},
    };
    for (const Case& c : cases) {
        GXGeneralWindowController window;
        window.setWindowFlags(c.flags);
        GXCommandState state;
        ASSERT_TRUE(window.validateCommand("performMiniaturize:", state));
        EXPECT_EQ(state.enabled, c.minimize) << int(c.flags);
        ASSERT_TRUE(window.validateCommand("performZoom:", state));
        EXPECT_EQ(state.enabled, c.zoom) << int(c.flags);
    }
    // A window made as usual offers both.
    GXGeneralWindowController plain;
    GXCommandState state;
    plain.validateCommand("performMiniaturize:", state);
    EXPECT_TRUE(state.enabled);
    plain.validateCommand("performZoom:", state);
    EXPECT_TRUE(state.enabled);
}

// The floating inspector is a tool window that never becomes the main
// window: the Window menu's Zoom and Minimize, asked from it, act on and
// are validated by the document window.
TEST_F(GXWindowFrameTest, FloatingPanelIsNeverTheMainWindow)
{
    GXWindowController window;
    window.setDocument(nullptr);
    QWidget* panel = window.inspectorHUDPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(GXGeneralWindowController::canBecomeMainWindow(panel));
    EXPECT_TRUE(GXGeneralWindowController::canBecomeMainWindow(&window));

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.setInspectorHUDPanelVisible(true);
    panel->activateWindow();
    const QRect before = window.frame();

    window.setWindowFlags(window.windowFlags() & ~Qt::WindowMaximizeButtonHint);
    window.show();
    bool handled = false;
    EXPECT_FALSE(GXCommandsRouter::shared()->validateCommand("performZoom:", panel, &handled).enabled);
    EXPECT_TRUE(handled);

    window.setWindowFlags(window.windowFlags() | Qt::WindowMaximizeButtonHint);
    window.show();
    EXPECT_TRUE(GXCommandsRouter::shared()->performCommand("performZoom:", nullptr, panel));
    EXPECT_TRUE(window.isZoomed());
    EXPECT_EQ(window.frame(), available());
    EXPECT_TRUE(GXCommandsRouter::shared()->performCommand("performZoom:", nullptr, panel));
    EXPECT_FALSE(window.isZoomed());
    EXPECT_EQ(window.frame().size(), before.size());
}

// The window's progress object shows its sheet over the window and stores
// an animated preview's data in the window's document.
TEST_F(GXWindowFrameTest, ExportProgressBelongsToItsWindowAndDocument)
{
    GX3Document document;
    document.setSize(QSizeF(800, 600));
    GXWindowController window;
    window.setDocument(&document);
    std::shared_ptr<GXExportProgress> progress = window.makeExportProgress();
    std::shared_ptr<GXExportProgress> other = window.makeExportProgress();
    EXPECT_NE(progress, other);

    std::thread([&] { progress->shouldCancelForProgressIndication(0.0); }).join();
    QCoreApplication::processEvents();
    ASSERT_NE(progress->exportVideoWindow(), nullptr);
    EXPECT_EQ(progress->exportVideoWindow()->parentWidget(), &window);

    progress->previewAnimationDataUpdated(QByteArrayLiteral("GIF89a"));
    EXPECT_EQ(document.previewAnimationData(), QByteArrayLiteral("GIF89a"));

    // Let go on the export's thread: deleted later on the main thread.
    QPointer<GXExportProgress> watched = progress.get();
    std::thread([held = std::move(progress)]() mutable { held.reset(); }).join();
    EXPECT_FALSE(watched.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
    window.setDocument(nullptr);
}
