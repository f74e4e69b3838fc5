// The pop-overs a document window opens from its buttons, and the Fonts
// window, with the window at the corners of the screen: each stays on the
// screen's available area and off the window's toolbar.
#include "Sources/Window/Document/GXWindowController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Application/GXApplication.h"
#include "Sources/Controls/GXSharpButton.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Environment/GXFontManager.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Window/Document/GXWorkspaceWidgets.h"
#include "Sources/Window/Document/WindowAdditions.h"
#include "Sources/Window/Fonts/GXFontPanel.h"
#include "Sources/Window/QuickInspector/GXColorizeController.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Sources/Window/StyleInspector/GXTextInspectorController.h"
#include "Sources/Window/StyleInspector/GXTransformController.h"
#include "Tests/Support/TestWorkspace.h"

#include <QAction>
#include <QFrame>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Opens each pop-over with a shown document window at the four corners of its screen's available
// area, where a badly chosen frame would leave the screen or cover the toolbar. SetUp builds a
// document with one text layer and shows the window. The tests then walk corners(), call moveTo(),
// open something by its button, and judge the resulting frame against area(). The Fonts window
// checks its frame itself, while the pop-overs go through expectPlaced(). The separate
// GXPopoverFrame test needs no window and checks the frame arithmetic with fixed rectangles.
class GXPopoverPlacementTest : public ::testing::Test
{
protected:
    // The locations are set before the document and window are made. The defaults pointer starts
    // null and is filled by testWorkspaceLocations(); the Fonts test relies on it later. A fatal
    // assertion here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        // The process's font manager and panel are the application's.
        GXApplication::installFontClasses();
        GXFilterCatalog::registerAll();
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults);
        GXWorkspace::setLocations(locations);
        document = std::make_unique<GX3Document>();
        document->setWritesPreviews(false);
        document->setSize(QSizeF(500, 300));
        window = std::make_unique<GXWindowController>();
        window->setDocument(document.get());
        // A text layer from the add-layer menu, selected.
        QAction* row = nullptr;
        for (QAction* item : window->addLayerMenu()->actions())
            if (GXWorkspaceWidgets::actionOf(item) == "add2DLayer")
                row = item;
        ASSERT_NE(row, nullptr);
        // trigger() does not emit aboutToShow, so the signal is sent by hand to run whatever
        // prepares the menu's rows without opening it.
        QMetaObject::invokeMethod(window->addLayerMenu(), "aboutToShow");
        row->trigger();
        ASSERT_EQ(document->layerCount(), 1);
        window->resize(700, 500);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // The inspector and the font panel are shared objects that outlive the fixture, so they
        // are closed and hidden before the window goes. The window goes before the document, to
        // which it was given a plain pointer.
        GXFreeInspectorController::sharedInspectorController()->close(window.get());
        if (GXFontPanel* panel = GXFontPanel::sharedFontPanel())
            panel->hide();
        window.reset();
        document.reset();
        GXWorkspace::setLocations({});
    }

    // The screen's available area, and the window's places at its corners.
    QRect area() const { return window->screen()->availableGeometry(); }
    QList<QPoint> corners() const
    {
        const QRect a = area();
        // The frame's size is used, so that the title bar and borders stay inside the area too.
        // QRect::right() is the last column inside, hence the + 1: in an area 800 wide from 0, a
        // frame 700 wide goes to 799 + 1 - 700 = 100 and ends on column 799.
        const QSize size = window->frameGeometry().size();
        return {a.topLeft(), QPoint(a.right() + 1 - size.width(), a.top()),
                QPoint(a.left(), a.bottom() + 1 - size.height()),
                QPoint(a.right() + 1 - size.width(), a.bottom() + 1 - size.height())};
    }
    void moveTo(const QPoint& corner)
    {
        window->move(corner);
        // Lets pending move and layout events be handled before a test opens a pop-over from the
        // new position.
        QCoreApplication::processEvents();
    }
    // The pop-over window on the screen, off the toolbar, of some size.
    void expectPlaced(const QWidget* popover)
    {
        ASSERT_NE(popover, nullptr);
        EXPECT_TRUE(popover->isVisible());
        const QRect frame = popover->frameGeometry();
        EXPECT_FALSE(frame.isEmpty());
        EXPECT_TRUE(area().contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                            << frame.height();
        const QRect toolbar = WindowAdditions::toolbarFrame(window->toolbarView());
        // A null rectangle intersects nothing, so without this check the next expectation would
        // pass even if no toolbar had been found.
        ASSERT_FALSE(toolbar.isEmpty());
        EXPECT_FALSE(frame.intersects(toolbar)) << frame.y() << " " << toolbar.bottom();
    }

    // Members are destroyed in reverse order, so the temporary folder goes after the defaults.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<GX3Document> document;
    std::unique_ptr<GXWindowController> window;
};

} // namespace

TEST_F(GXPopoverPlacementTest, ToolbarPopoversOpenUnderTheToolbarOnTheScreen)
{
    for (const QPoint& corner : corners()) {
        SCOPED_TRACE(QStringLiteral("window at %1,%2").arg(corner.x()).arg(corner.y()).toStdString());
        moveTo(corner);

        QToolButton* transform = window->toolbarToggleTransformButton();
        ASSERT_TRUE(transform->isVisible());
        QTest::mouseClick(transform, Qt::LeftButton);
        QWidget* transformPopover = window->transformController()->transformPopover();
        expectPlaced(transformPopover);
        // Hidden before the next button is clicked, so that each pop-over is opened and measured
        // alone.
        transformPopover->hide();

        QToolButton* colorize = window->colorizeButton();
        ASSERT_TRUE(colorize->isVisible());
        QTest::mouseClick(colorize, Qt::LeftButton);
        QWidget* colorizePopover = GXFreeInspectorController::sharedInspectorController()->inspectorPopover();
        expectPlaced(colorizePopover);
        colorizePopover->hide();
    }
}

TEST_F(GXPopoverPlacementTest, GradientPresetsOpenBesideTheirButtonOnTheScreen)
{
    GXStyleController* style = window->styleController();
    for (const QPoint& corner : corners()) {
        SCOPED_TRACE(QStringLiteral("window at %1,%2").arg(corner.x()).arg(corner.y()).toStdString());
        moveTo(corner);
        style->gradientPresetButton()->click();
        QWidget* popover = style->gradientBrowserPopover();
        expectPlaced(popover);
        popover->hide();
    }
}

TEST_F(GXPopoverPlacementTest, FontsWindowIsAToolWindowOfTheDocumentWindowOnTheScreen)
{
    GXFontManager* manager = GXFontManager::sharedFontManager();
    ASSERT_NE(manager, nullptr);
    manager->awakeFromNib();
    GXFontPanel* panel = GXFontPanel::sharedFontPanel();
    ASSERT_NE(panel, nullptr);
    GXTextInspectorController* inspector = window->textInspector();
    ASSERT_NE(inspector, nullptr);
    for (const QPoint& corner : corners()) {
        SCOPED_TRACE(QStringLiteral("window at %1,%2").arg(corner.x()).arg(corner.y()).toStdString());
        moveTo(corner);
        // Hidden first, so the click has to show the panel again at this corner instead of meeting
        // the one left from the corner before.
        panel->hide();
        // The first showing places it by the button; later ones keep the
        // place, which must still be on the screen.
        defaults->removeObjectForKey(GXTextInspectorController::GXFontsDialogFirstShown);
        inspector->fontsButton()->click();
        ASSERT_TRUE(panel->isVisible());
        EXPECT_TRUE(panel->windowFlags().testFlag(Qt::Tool));
        ASSERT_NE(panel->windowHandle(), nullptr);
        // The transient parent is what ties the panel to this document window in the window
        // system; the Tool flag alone does not name a parent.
        EXPECT_EQ(panel->windowHandle()->transientParent(), window->windowHandle());
        EXPECT_TRUE(area().contains(panel->frameGeometry()));
        // Dragged half off the screen and opened again: back on it.
        panel->move(area().right() - 20, area().bottom() - 20);
        inspector->fontsButton()->click();
        EXPECT_TRUE(area().contains(panel->frameGeometry()));
    }
}

TEST(GXPopoverFrame, StaysOnTheAreaAndOffTheToolbar)
{
    const QRect area(0, 0, 800, 600);
    using WindowAdditions::PopoverEdge;
    struct Case
    {
        const char* what;
        QRect anchor, toolbar;
        QSize size;
        PopoverEdge edge;
        QRect expected;
    };
    // Centres are QRect centres, rounded down: for the first case (300 + 331) / 2 = 315, less half
    // of 200, gives x 215, and y is 100 + 44 = 144. In the second, 564 + 300 passes 600, so y is
    // 520 - 300 = 220. Beside leaves 2 pixels: 760 - 2 - 200 = 558 on the left, or 10 + 30 + 2 =
    // 42 on the right. The tall one is cut to 600 - 44 = 556.
    const Case cases[] = {
        {"under a toolbar button", QRect(300, 106, 32, 32), QRect(100, 100, 600, 44), QSize(200, 300), PopoverEdge::Below,
         QRect(215, 144, 200, 300)},
        {"toolbar at the screen's bottom: above it", QRect(300, 526, 32, 32), QRect(100, 520, 600, 44), QSize(200, 300),
         PopoverEdge::Below, QRect(215, 220, 200, 300)},
        {"button at the right edge", QRect(780, 106, 16, 32), QRect(100, 100, 700, 44), QSize(200, 300),
         PopoverEdge::Below, QRect(600, 144, 200, 300)},
        {"beside a button near the right edge: to its left", QRect(760, 300, 30, 20), QRect(0, 0, 800, 44),
         QSize(200, 300), PopoverEdge::Beside, QRect(558, 159, 200, 300)},
        {"taller than the room under the toolbar", QRect(10, 60, 30, 20), QRect(0, 0, 800, 44), QSize(200, 900),
         PopoverEdge::Beside, QRect(42, 44, 200, 556)},
        {"no toolbar, near the bottom", QRect(10, 580, 30, 20), QRect(), QSize(200, 300), PopoverEdge::Beside,
         QRect(42, 300, 200, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect frame = WindowAdditions::popoverFrame(c.size, c.anchor, area, c.toolbar, c.edge);
        EXPECT_EQ(frame, c.expected);
        // These two hold for the expected rectangles as well, so a wrong row in the table shows up
        // too. With the null toolbar of the last case the second is true by itself.
        EXPECT_TRUE(area.contains(frame));
        EXPECT_FALSE(frame.intersects(c.toolbar));
    }
}
