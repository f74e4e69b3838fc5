// The window's arranging and placement commands as the menus, the canvas's
// context menu and the keyboard reach them, and what the canvas shows.
#include "Sources/Window/Document/GXWindowController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Canvas/GXCALayer.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Content/GX3ImageDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerPenEditing.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Sources/Foundation/GXDot_pt.h"
#include "Sources/Window/Document/GXCommandsRouter.h"
#include "Sources/Window/Document/GXMainMenu.h"
#include "Tests/Support/TestWorkspace.h"
#include "Tests/Support/WindowCommands.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs the window's stacking, placement, selection and delete commands on documents built in
// memory, and checks layer order, geometry, selection, undo names and canvas pixels. Commands
// arrive by three ways: menu items validated by the router and then triggered, direct calls
// through run(), and key events, some of which need the window to be active. Layer index 0 is the
// bottom of the stack, so title lists read from back to front. The fixture points the shared
// workspace at a temporary folder for each test and resets it afterwards.
class GXWindowArrangeCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults);
        GXWorkspace::setLocations(locations);
    }
    // Runs before the fixture's members are destroyed, so the shared workspace no longer refers to
    // the folder and defaults when they go.
    void TearDown() override { GXWorkspace::setLocations({}); }

    // A plain rectangle layer filled with one colour.
    static std::shared_ptr<GX3Layer> rectangleLayer(const QString& title, const QRectF& frame,
                                                    const QColor& colour = QColor(255, 0, 0))
    {
        QImage picture(2, 2, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::white);
        auto source = std::make_shared<GX3ImageDataSource>();
        source->setSourceImage(Image::imageWithQImage(picture));
        std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(false, QSizeF(800, 600), source);
        layer->setTitle(title);
        layer->setSize(frame.size());
        // Set after the size, so the top left corner ends up at the frame's even if sizing moves
        // the layer.
        layer->setOriginPoint(frame.topLeft());
        layer->styleUnit2D()->gradientUnit()->setTypeAndColor(0, colour);
        return layer;
    }
    // A layer of plain-path content: its outline is the path.
    static std::shared_ptr<GX3Layer> pathLayer(const QString& title, const QRectF& frame, const BezierPath& path)
    {
        auto layer = std::make_shared<GX3Layer>();
        layer->init2D();
        GXBezierPathArray outline;
        outline.addObject(path);
        layer->setDataSource(std::make_shared<GX3DataSource>(outline));
        // The path is given in the layer's own coordinates, starting at (0, 0); this frame is what
        // places it on the document.
        layer->setBoundsWithoutBinding(frame);
        layer->setTitle(title);
        return layer;
    }
    // 800 × 600, layers "L0" … of 100 × 50 side by side from x = 0 in steps of 120.
    static std::unique_ptr<GX3Document> makeDocument(int count)
    {
        auto document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(800, 600));
        // L1 covers x from 120 to 220, so neighbours are 20 apart and do not overlap.
        for (int i = 0; i < count; ++i)
            document->addLayer(rectangleLayer(QStringLiteral("L%1").arg(i), QRectF(120.0 * i, 100, 100, 50)));
        return document;
    }
    static QStringList titlesOf(const GX3Document& document)
    {
        QStringList titles;
        for (const auto& layer : document.layers())
            titles << layer->title();
        return titles;
    }
    // Runs a command as the router would: validated first.
    static bool run(GXWindowController& window, const QByteArray& action, int tag = -1)
    {
        return runWindowCommand(window, action, tag);
    }
    static bool showActive(GXWindowController& window)
    {
        window.show();
        window.activateWindow();
        // Gives false when the window does not become active in time. Tests that rely on shortcuts
        // assert this first, as Qt delivers those to the active window.
        return QTest::qWaitForWindowActive(&window);
    }
    static QRectF extentOnDocument(const GX3Layer& layer)
    {
        // The fitting extent is relative to the layer's origin, so it is shifted by the origin to
        // be compared with the document's size.
        return layer.extentBoundForFittingToDoc().translated(layer.originPoint());
    }

    // Declared before the defaults, so that it is destroyed after them and the folder still exists
    // while they are torn down.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

QImage shot(GXView& canvas)
{
    // The first grab only makes the canvas ask for its renders; its picture is dropped. Once those
    // are finished, the second grab shows the final pixels.
    canvas.grab();
    GXCALayer::finishPendingRenders();
    return canvas.grab().toImage();
}

QColor at(const GXView& canvas, const QImage& image, const QPointF& documentPoint)
{
    // Expects an image grabbed from this canvas with one image pixel to a widget unit; the mapped
    // point is cut down to whole pixels.
    const QPointF point = canvas.documentToWidget().map(documentPoint);
    return image.pixelColor(int(point.x()), int(point.y()));
}

} // namespace

// The Format menu's stacking items and the Edit menu's rows reach the
// commands with their tags; each stacking step is named for undo.
TEST_F(GXWindowArrangeCommandsTest, MenuItemsStackStepAndSelect)
{
    // The window gets a bare pointer, so the document is declared first and outlives it. The other
    // tests keep the same order.
    std::unique_ptr<GX3Document> document = makeDocument(4);
    GXWindowController window;
    window.setDocument(document.get());
    GXCommandsRouter* router = GXCommandsRouter::shared();
    GXView* canvas = window.editView();
    GXUndoManager* undo = document->undoManager();

    struct Case
    {
        QByteArray action;
        int tag;
        IndexSet selection;
        QStringList titles;
        IndexSet selected;
        QString undoName;
    };
    // Each row starts from the order the row before left. Tag 1 moves by one place and tag 0 all
    // the way: L0, L1, L2, L3 becomes L0, L2, L1, L3 when index 1 goes forward, and then L0 goes
    // to the top. The last row sends two layers at once, and they keep their order among
    // themselves: L0 stays below L3.
    const QList<Case> cases{
        {"bringToFront:", 1, {1}, {"L0", "L2", "L1", "L3"}, {2}, "Bring Forward"},
        {"bringToFront:", 0, {0}, {"L2", "L1", "L3", "L0"}, {3}, "Bring to Front"},
        {"sendToBack:", 1, {3}, {"L2", "L1", "L0", "L3"}, {2}, "Send Backward"},
        {"sendToBack:", 0, {2, 3}, {"L0", "L3", "L2", "L1"}, {0, 1}, "Send to Back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.action + QByteArray::number(c.tag)).constData());
        QAction* item = GXMainMenu::findItem(window.menuBar(), c.action, c.tag);
        ASSERT_NE(item, nullptr);
        // With nothing selected the item must be disabled; selecting and validating again must
        // enable it. Without the second validation the trigger would do nothing, since a disabled
        // QAction ignores it.
        canvas->setSelectedLayerIndexes(IndexSet());
        router->validateItem(item);
        EXPECT_FALSE(item->isEnabled());
        canvas->setSelectedLayerIndexes(c.selection);
        router->validateItem(item);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        EXPECT_EQ(titlesOf(*document), c.titles);
        // The selection follows the moved layers to their new indexes instead of staying at the
        // old ones.
        EXPECT_EQ(canvas->selectedLayerIndexes(), c.selected);
        EXPECT_EQ(undo->undoActionName(), c.undoName);
    }

    // Stepping and Select All from the Edit menu.
    document->layerAtIndex(1)->setVisible(false);
    canvas->setSelectedLayerIndexes(IndexSet{0});
    // Index 1 has just been hidden, so stepping on from 0 lands on 2, and stepping back from 2
    // lands on 0.
    GXMainMenu::findItem(window.menuBar(), "selectNextLayer:")->trigger();
    EXPECT_EQ(canvas->selectedLayerIndexes(), IndexSet{2});
    GXMainMenu::findItem(window.menuBar(), "selectPreviousLayer:")->trigger();
    EXPECT_EQ(canvas->selectedLayerIndexes(), IndexSet{0});
    // Alt with the brackets on the canvas steps as well.
    QTest::keyClick(canvas, Qt::Key_BracketRight, Qt::AltModifier);
    EXPECT_EQ(canvas->selectedLayerIndexes(), IndexSet{2});
    QTest::keyClick(canvas, Qt::Key_BracketLeft, Qt::AltModifier);
    EXPECT_EQ(canvas->selectedLayerIndexes(), IndexSet{0});
    // Unlike stepping, Select All takes in the hidden layer as well.
    GXMainMenu::findItem(window.menuBar(), "selectAll:")->trigger();
    EXPECT_EQ(canvas->selectedLayerIndexes(), (IndexSet{0, 1, 2, 3}));
}

// The canvas's context menu: Duplicate selects the copy, Remove deletes the
// selection under "Delete Layer", and both are one undo step each.
TEST_F(GXWindowArrangeCommandsTest, ContextMenuDuplicatesAndRemoves)
{
    std::unique_ptr<GX3Document> document = makeDocument(2);
    GXWindowController window;
    window.setDocument(document.get());
    GXView* canvas = window.editView();
    GXUndoManager* undo = document->undoManager();
    canvas->setSelectedLayerIndexes(IndexSet{0});

    // Fetches a new menu for each command, validates the item as the router would, and deletes the
    // menu itself. A failed ASSERT leaves only this lambda, so the test goes on to its next check.
    const auto trigger = [&](const QString& action) {
        QMenu* menu = canvas->contextMenu();
        QAction* item = menu->findChild<QAction*>(action);
        ASSERT_NE(item, nullptr);
        GXCommandsRouter::shared()->validateItem(item);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        delete menu;
    };
    trigger(QStringLiteral("duplicateLayerFromPopUpMenu:"));
    EXPECT_EQ(titlesOf(*document), (QStringList{"L0", "L0 copy", "L1"}));
    EXPECT_EQ(canvas->selectedLayerIndexes(), IndexSet{1});
    // The original stands at (0, 100), so the copy is shifted by 10 in x and by -10 in y, which
    // keeps it from hiding the original exactly.
    EXPECT_EQ(document->layerAtIndex(1)->originPoint(), QPointF(10, 90));

    // Acts on the copy, because duplicating left index 1 selected.
    trigger(QStringLiteral("removeLayerFromMenu:"));
    EXPECT_EQ(titlesOf(*document), (QStringList{"L0", "L1"}));
    EXPECT_TRUE(canvas->selectedLayerIndexes().empty());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Delete Layer"));

    undo->undo();
    EXPECT_EQ(titlesOf(*document), (QStringList{"L0", "L0 copy", "L1"}));
    undo->undo();
    EXPECT_EQ(titlesOf(*document), (QStringList{"L0", "L1"}));
    // Two undos empty the stack, so neither the selection changes nor the building of the document
    // registered a step.
    EXPECT_FALSE(undo->canUndo());
}

// The Delete key with the pen tool at work: a few selected points go through
// the canvas's pen tool, cutting the path; all of them, or all but one, take
// the layer with them.
TEST_F(GXWindowArrangeCommandsTest, DeleteMindsThePenTool)
{
    struct Case
    {
        const char* name;
        qint32 operation;
        int selectedDots;
        qsizetype pointsLeft;
        qsizetype layersLeft;
    };
    // The document starts with two layers, L0 and the pen layer. Cutting two of five points leaves
    // 3 points and 2 layers. With four selected a single point would remain, so the whole layer
    // goes instead: 1 layer is left, and the removed layer still has its 5 points.
    const QList<Case> cases{
        {"no pen tool", 0, 0, 5, 1},
        {"two of five points", 3, 2, 3, 2},
        {"three of five points", 3, 3, 2, 2},
        {"four of five points", 3, 4, 5, 1},
        {"all five points", 3, 5, 5, 1},
        {"no point selected", 3, 0, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GX3Document> document = makeDocument(1);
        std::shared_ptr<GX3Layer> pen = GX3LayerPen::newPenLayerForDot(nullptr);
        GX3LayerPen::PenDotList dots;
        // Gives a zigzag: (0, 0), (10, 5), (20, 0), (30, 5), (40, 0).
        for (int i = 0; i < 5; ++i)
            dots << std::make_shared<GXDot_pt>(GXDot_pt::newPenDotForPoint(QPointF(10.0 * i, 5.0 * (i % 2))));
        GX3LayerPen::setSplineDots(*pen, dots);
        pen->setTitle(QStringLiteral("Pen"));
        document->addLayer(pen);
        GXWindowController window;
        window.setDocument(document.get());
        GXView* canvas = window.editView();
        canvas->setSelectedLayerIndexes(IndexSet{1});
        canvas->setPtOperation(c.operation);
        if (c.operation != 0)
            canvas->setPtOperationLayer(pen.get());
        // Selects the first points of the path, as many as the row says.
        canvas->setPtSelectedDots(dots.mid(0, c.selectedDots));

        // No editing of the layer while the pen tool works on it.
        GXCommandState edit;
        // Only asks for the command's state; nothing is run.
        window.validateCommand("editSelectedLayer:", edit);
        EXPECT_EQ(edit.enabled, c.operation == 0);

        ASSERT_TRUE(run(window, "delete:"));
        EXPECT_EQ(document->layerCount(), c.layersLeft);
        // The test's own shared pointer keeps the layer alive after it has left the document, so
        // its points can be counted in every row.
        EXPECT_EQ(GX3LayerPen::splineDots(*pen).size(), c.pointsLeft);
        // Where points were cut, the canvas must have dropped its selection of them. Rows that
        // leave all 5 points ask nothing here.
        EXPECT_TRUE(canvas->ptSelectedDots().isEmpty() || c.pointsLeft == 5);
    }
}

// The keys: Del through Edit > Delete, Backspace on the canvas; each one
// undo step.
TEST_F(GXWindowArrangeCommandsTest, DeleteAndBackspaceOnTheCanvasDeleteTheSelection)
{
    std::unique_ptr<GX3Document> document = makeDocument(3);
    GXWindowController window;
    window.setDocument(document.get());
    // Delete reaches the command through the Edit menu's shortcut, which works only in an active
    // window.
    ASSERT_TRUE(showActive(window));
    GXView* canvas = window.editView();
    canvas->setFocus();

    canvas->setSelectedLayerIndexes(IndexSet{1});
    QTest::keyClick(canvas, Qt::Key_Delete);
    EXPECT_EQ(titlesOf(*document), (QStringList{"L0", "L2"}));
    // Selected anew by index, since removing L1 has moved L2 down to index 1.
    canvas->setSelectedLayerIndexes(IndexSet{0});
    QTest::keyClick(canvas, Qt::Key_Backspace);
    EXPECT_EQ(titlesOf(*document), QStringList{"L2"});
    // Nothing selected: the keys do nothing.
    QTest::keyClick(canvas, Qt::Key_Backspace);
    EXPECT_EQ(document->layerCount(), 1);

    // The first Undo must already bring L0 back, which also shows that the Backspace with nothing
    // selected left no step behind.
    QTest::keySequence(&window, QKeySequence::Undo);
    EXPECT_EQ(titlesOf(*document), (QStringList{"L0", "L2"}));
    QTest::keySequence(&window, QKeySequence::Undo);
    EXPECT_EQ(titlesOf(*document), (QStringList{"L0", "L1", "L2"}));
}

// Fit to Document places each selected layer by its own extent, in one undo
// step; a layer without height stays where it is.
TEST_F(GXWindowArrangeCommandsTest, FitAndStretchPlaceEachLayerOnItsOwn)
{
    auto document = std::make_unique<GX3Document>();
    document->setSize(QSizeF(800, 600));
    document->addLayer(pathLayer(QStringLiteral("Wide"), QRectF(10, 10, 400, 100),
                                 BezierPath::bezierPathWithRect(QRectF(0, 0, 400, 100))));
    document->addLayer(pathLayer(QStringLiteral("Tall"), QRectF(500, 10, 100, 300),
                                 BezierPath::bezierPathWithRect(QRectF(0, 0, 100, 300))));
    // A horizontal line has an outline of zero height, so no scale could make it fill the
    // document; its frame gets a height of 0.1.
    BezierPath line;
    line.moveTo(QPointF(0, 0));
    line.lineTo(QPointF(100, 0));
    document->addLayer(pathLayer(QStringLiteral("Line"), QRectF(20, 400, 100, 0.1), line));
    GXWindowController window;
    window.setDocument(document.get());
    GXView* canvas = window.editView();
    GXUndoManager* undo = document->undoManager();
    const QRectF lineBounds = document->layerAtIndex(2)->bounds();

    canvas->setSelectedLayerIndexes(IndexSet{0, 1, 2});
    ASSERT_TRUE(run(window, "fitToDoc:"));
    // 400 × 100 into 800 × 600: the width rules, at 95 %.
    const QRectF wide = extentOnDocument(*document->layerAtIndex(0));
    // The scales would be 800 / 400 = 2 and 600 / 100 = 6. The smaller one is taken, times 0.95,
    // which gives 1.9 and so 760 by 190.
    EXPECT_NEAR(wide.width(), 760.0, 0.5);
    EXPECT_NEAR(wide.height(), 190.0, 0.5);
    // 100 × 300: the height rules.
    const QRectF tall = extentOnDocument(*document->layerAtIndex(1));
    // Here 800 / 100 = 8 and 600 / 300 = 2, so the factor is again 1.9 and the result 190 by 570.
    // Fitting the selection as one block would not give both sizes.
    EXPECT_NEAR(tall.height(), 570.0, 0.5);
    EXPECT_NEAR(tall.width(), 190.0, 0.5);
    for (const QRectF& extent : {wide, tall}) {
        EXPECT_NEAR(extent.center().x(), 400.0, 0.5);
        EXPECT_NEAR(extent.center().y(), 300.0, 0.5);
    }
    EXPECT_EQ(document->layerAtIndex(2)->bounds(), lineBounds);
    undo->undo();
    EXPECT_EQ(document->layerAtIndex(0)->bounds(), QRectF(10, 10, 400, 100));
    EXPECT_EQ(document->layerAtIndex(1)->bounds(), QRectF(500, 10, 100, 300));
    // A single undo restored both layers and nothing remains, so the whole command was one step.
    EXPECT_FALSE(undo->canUndo());

    ASSERT_TRUE(run(window, "stretchToDoc:"));
    // Each axis gets its own scale and there is no 95 % margin: Wide grows by 2 across and 6 down,
    // Tall by 8 across and 2 down.
    for (qsizetype i : {0, 1}) {
        const QRectF extent = extentOnDocument(*document->layerAtIndex(i));
        EXPECT_NEAR(extent.x(), 0.0, 0.5);
        EXPECT_NEAR(extent.y(), 0.0, 0.5);
        EXPECT_NEAR(extent.width(), 800.0, 0.5);
        EXPECT_NEAR(extent.height(), 600.0, 0.5);
    }
    EXPECT_EQ(document->layerAtIndex(2)->bounds(), lineBounds);
    undo->undo();
    EXPECT_EQ(document->layerAtIndex(0)->bounds(), QRectF(10, 10, 400, 100));
    EXPECT_EQ(document->layerAtIndex(1)->bounds(), QRectF(500, 10, 100, 300));
    EXPECT_FALSE(undo->canUndo());
}

// Centring moves the selection as one block along one axis.
TEST_F(GXWindowArrangeCommandsTest, MoveToCenterKeepsTheArrangement)
{
    std::unique_ptr<GX3Document> document = makeDocument(2);
    GXWindowController window;
    window.setDocument(document.get());
    window.editView()->setSelectedLayerIndexes(IndexSet{0, 1});

    // The block is 220 wide from x = 0, 50 high from y = 100.
    ASSERT_TRUE(run(window, "moveToCenter:", 0));
    // (800 - 220) / 2 = 290 for the block's left edge; L1 keeps its distance of 120 and lands on
    // 410. Tag 0 leaves y alone.
    EXPECT_EQ(document->layerAtIndex(0)->originPoint(), QPointF(290, 100));
    EXPECT_EQ(document->layerAtIndex(1)->originPoint(), QPointF(410, 100));
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Move to Center"));
    ASSERT_TRUE(run(window, "moveToCenter:", 1));
    // Tag 1 centres the height: (600 - 50) / 2 = 275, with x kept from the step before.
    EXPECT_EQ(document->layerAtIndex(0)->originPoint(), QPointF(290, 275));
    EXPECT_EQ(document->layerAtIndex(1)->originPoint(), QPointF(410, 275));
}

// Two overlapping layers: Send to Back on the top one shows the other one
// where they overlap; Ctrl+Z gives the former pixels back exactly.
TEST_F(GXWindowArrangeCommandsTest, SendToBackChangesTheOverlapAndUndoRestoresIt)
{
    auto document = std::make_unique<GX3Document>();
    document->setSize(QSizeF(600, 400));
    // Red covers (100, 100) to (300, 250) and Blue, added later and so on top, (200, 150) to (400,
    // 300). They share (200, 150) to (300, 250), with the overlap point in its middle.
    document->addLayer(rectangleLayer(QStringLiteral("Red"), QRectF(100, 100, 200, 150), QColor(255, 0, 0)));
    document->addLayer(rectangleLayer(QStringLiteral("Blue"), QRectF(200, 150, 200, 150), QColor(0, 0, 255)));
    GXWindowController window;
    window.setDocument(document.get());
    window.resize(1200, 800);
    ASSERT_TRUE(showActive(window));
    GXView* canvas = window.editView();
    // The selection is cleared before each compared picture, so that its marks on the canvas
    // cannot count as a difference.
    canvas->setSelectedLayerIndexes(IndexSet());
    const QImage before = shot(*canvas);
    const QPointF overlap(250, 200);
    const QPointF redOnly(150, 120);
    // Limits instead of exact colours leave room for small shifts in tone while still telling blue
    // from red.
    EXPECT_GT(at(*canvas, before, overlap).blue(), 200);
    EXPECT_LT(at(*canvas, before, overlap).red(), 60);

    canvas->setSelectedLayerIndexes(IndexSet{1});
    // Draws the canvas with Blue selected before the command runs; the picture itself is not
    // compared.
    const QImage selected = shot(*canvas);
    QAction* back = GXMainMenu::findItem(window.menuBar(), "sendToBack:", 0);
    ASSERT_NE(back, nullptr);
    GXCommandsRouter::shared()->validateItem(back);
    ASSERT_TRUE(back->isEnabled());
    back->trigger();
    ASSERT_EQ(titlesOf(*document), (QStringList{"Blue", "Red"}));
    canvas->setSelectedLayerIndexes(IndexSet());
    const QImage sent = shot(*canvas);
    EXPECT_GT(at(*canvas, sent, overlap).red(), 200);
    EXPECT_LT(at(*canvas, sent, overlap).blue(), 60);
    // A point that only Red covers must not change when the order does.
    EXPECT_EQ(at(*canvas, sent, redOnly), at(*canvas, before, redOnly));

    // Blue now sits at index 0, so this selects it again at its new place before the undo.
    canvas->setSelectedLayerIndexes(IndexSet{0});
    QTest::keySequence(&window, QKeySequence::Undo);
    ASSERT_EQ(titlesOf(*document), (QStringList{"Red", "Blue"}));
    canvas->setSelectedLayerIndexes(IndexSet());
    // Compares the whole picture for exact equality, which holds only because window size, view
    // and empty selection are the same as at the start.
    EXPECT_EQ(shot(*canvas), before);
    Q_UNUSED(selected);
}
