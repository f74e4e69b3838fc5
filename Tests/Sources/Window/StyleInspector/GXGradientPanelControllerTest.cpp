// The process's 3D gradient pop-over: bound again at each showing to the
// window that opens it, writing through that window's selection with undo.
#include "Sources/Window/StyleInspector/GXGradientPanelController.h"

#include "Platform/Foundation/Binding.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXGradientControl.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style3D/GX3GradientUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXValueTransformers.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Support/TestWorkspace.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Two document windows, each on a document of two 3D layers, both selected.
class GXGradientPanelControllerTest : public ::testing::Test
{
protected:
    // The well is a child widget of the controller and is destroyed with it, so the pointer is
    // good only while the controller lives.
    struct Window
    {
        std::unique_ptr<GX3Document> document;
        std::unique_ptr<GXWindowController> controller;
        QPushButton* well = nullptr;
    };

    void SetUp() override
    {
        GXValueTransformers::registerNamedValueTransformers();
        GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults));
        for (Window& window : windows) {
            window.document = std::make_unique<GX3Document>();
            window.document->setWritesPreviews(false);
            window.document->setSize(QSizeF(800, 600));
            for (int i = 0; i < 2; ++i)
                window.document->addLayer(GX3Layer::defaultLayer3D(true, window.document->size()));
            // Adding the layers may leave undo steps behind. With the stack emptied here, a later
            // canUndo() can only speak of what the test itself did.
            window.document->undoManager()->removeAllActions();
            window.controller = std::make_unique<GXWindowController>();
            window.controller->setDocument(window.document.get());
            window.controller->resize(1000, 700);
            window.controller->show();
            // Both layers are selected, so an edit through the panel has to reach index 0 and
            // index 1 alike.
            window.controller->editView()->setSelectedLayerIndexes(IndexSet{0, 1});
            // Stands for the material pane's gradient well.
            window.well = new QPushButton(window.controller.get());
            window.well->setGeometry(40, 60, 30, 20);
            window.well->show();
        }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(windows[1].controller.get()));
    }
    // The panel is shared by the process and outlives each test, so it is hidden before the
    // windows it may be bound to go. Each controller goes before its document, because it was
    // given a plain pointer to it.
    void TearDown() override
    {
        panel()->hidePanel();
        for (Window& window : windows) {
            window.controller.reset();
            window.document.reset();
        }
        GXWorkspace::setLocations({});
    }

    static GXGradientPanelController* panel() { return GXGradientPanelController::sharedGradientPanelController(); }
    // Returns a copy, so a value taken before an edit can be compared with the layer's gradient
    // afterwards.
    static Gradient gradientOf(const Window& window, int index)
    {
        return window.document->layerAtIndex(index)->styleUnit3D()->gradientUnit3D()->gradient();
    }
    // The gradient passed in is a default one. The tests expect the editor to show the selected
    // layer's gradient instead, so what they read back must come from the binding.
    void open(Window& window) { panel()->showPanelWithGradient(Gradient(), window.well, window.controller.get()); }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    Window windows[2];
};

TEST_F(GXGradientPanelControllerTest, OneControllerForTheProcessShownAndHiddenOnRequest)
{
    EXPECT_EQ(GXGradientPanelController::sharedGradientPanelController(), panel());
    open(windows[0]);
    ASSERT_TRUE(panel()->isVisible());
    EXPECT_TRUE(panel()->gradientPopover()->windowFlags().testFlag(Qt::Popup));
    // On the well's right edge.
    const QRect well(windows[0].well->mapToGlobal(QPoint(0, 0)), windows[0].well->size());
    // QRect::right() is left + width - 1. A well 30 wide whose left edge is at global x 40 gives
    // 69, so the pop-over may start at 69 or beyond.
    EXPECT_GE(panel()->gradientPopover()->geometry().left(), well.right());
    // The spy is created after the opening, so it counts just the closing that hidePanel() causes.
    QSignalSpy closing(panel(), &GXGradientPanelController::popoverWillClose);
    panel()->hidePanel();
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_EQ(closing.count(), 1);
}

TEST_F(GXGradientPanelControllerTest, OpeningFromTwoWindowsInTurnEditsTheSecondWindowsSelection)
{
    // The second window's layers start from a gradient of their own, which
    // the editor must show after the second opening.
    const Gradient second(QColor(0, 0, 255), QColor(255, 255, 0));
    // Written straight to the model while the panel is hidden, so only the second opening can
    // bring this gradient into the editor.
    for (int i = 0; i < 2; ++i)
        windows[1].document->layerAtIndex(i)->styleUnit3D()->gradientUnit3D()->setGradient(second);
    const Gradient firstBefore = gradientOf(windows[0], 0);

    open(windows[0]);
    EXPECT_EQ(panel()->gradientControl()->gradient(), firstBefore);
    // The controller object stays the same across both openings. Hiding it must not leave it tied
    // to the first window when the second one opens it.
    panel()->hidePanel();
    open(windows[1]);
    EXPECT_EQ(panel()->boundController(), windows[1].controller.get());
    EXPECT_EQ(panel()->gradientControl()->gradient(), second);

    panel()->gradientControl()->addStopAtLocation(0.5);
    EXPECT_EQ(gradientOf(windows[1], 0).numberOfColorStops(), second.numberOfColorStops() + 1);
    EXPECT_EQ(gradientOf(windows[0], 0), firstBefore);
    EXPECT_EQ(gradientOf(windows[0], 1), firstBefore);
    // The first window's stack was emptied in SetUp, so a step found here would mean the edit was
    // recorded in the wrong document.
    EXPECT_FALSE(windows[0].document->undoManager()->canUndo());
}

TEST_F(GXGradientPanelControllerTest, AStopChangeWritesEverySelectedLayerAsOneUndoStep)
{
    Window& window = windows[0];
    const Gradient before = gradientOf(window, 0);
    open(window);
    panel()->gradientControl()->addStopAtLocation(0.5);
    const Gradient after = panel()->gradientControl()->gradient();
    // Without a real change the comparisons below would hold even if nothing had been written to
    // the layers.
    ASSERT_NE(after, before);
    EXPECT_EQ(gradientOf(window, 0), after);
    EXPECT_EQ(gradientOf(window, 1), after);

    GXUndoManager* undo = window.document->undoManager();
    ASSERT_TRUE(undo->canUndo());
    // A single undo has to restore both layers. If each layer had a step of its own, one of them
    // would keep the new stop and canUndo() would still be true.
    undo->undo();
    EXPECT_EQ(gradientOf(window, 0), before);
    EXPECT_EQ(gradientOf(window, 1), before);
    EXPECT_FALSE(undo->canUndo());
    // The editor follows the model back.
    EXPECT_EQ(panel()->gradientControl()->gradient(), before);
}

TEST_F(GXGradientPanelControllerTest, TheEditorFollowsAReplacedGradientUnitOfTheFirstSelectedLayer)
{
    Window& window = windows[0];
    open(window);
    // A pasted 3D style brings its own unit: the editor shows the new one.
    auto unit = std::make_shared<GX3GradientUnit3D>();
    const Gradient pasted(QColor(10, 200, 30), QColor(240, 20, 90));
    unit->setGradient(pasted);
    // The unit is swapped while the panel stays open, so the editor has to notice the replacement
    // without being shown again. The test keeps its own shared pointer to read later writes from
    // the same object.
    window.document->layerAtIndex(0)->styleUnit3D()->setGradientUnit3D(unit);
    EXPECT_EQ(panel()->gradientControl()->gradient(), pasted);
    // And writes reach it.
    panel()->gradientControl()->addStopAtLocation(0.5);
    EXPECT_EQ(unit->gradient().numberOfColorStops(), pasted.numberOfColorStops() + 1);
}

TEST_F(GXGradientPanelControllerTest, AClosingWindowTakesTheBindingAlong)
{
    open(windows[1]);
    ASSERT_NE(panel()->binding(), nullptr);
    // Only the window is destroyed. Its document lives on, which lets the last check ask its undo
    // manager whether the edit arrived.
    windows[1].controller.reset();
    EXPECT_EQ(panel()->binding(), nullptr);
    EXPECT_FALSE(panel()->isVisible());
    // Edits then reach no document.
    panel()->gradientControl()->addStopAtLocation(0.3);
    EXPECT_FALSE(windows[1].document->undoManager()->canUndo());
}

// The controller passed is a valid one, so the missing sender alone keeps the panel hidden.
TEST_F(GXGradientPanelControllerTest, WithoutASenderNothingShows)
{
    panel()->showPanelWithGradient(Gradient(), nullptr, windows[0].controller.get());
    EXPECT_FALSE(panel()->isVisible());
}

} // namespace
