// Edit Shape in a document window, from the command to the canvas's pixels
// and back with the document's undo.
#include "Sources/Window/Document/GXWindowController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXCALayer.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/BezierPathEditIconsView.h"
#include "Sources/Window/ShapeEditor/GXEditIconsController.h"
#include "Sources/Window/ShapeEditor/GXEditIconsView.h"
#include "Tests/Support/TestWorkspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs Edit Shape against a real document window. The fixture gives the workspace locations of its
// own for each test, and the static helpers take a settled picture of the canvas and drag a point
// in the editor. The test then compares the layer and the canvas before the edit, after OK, after
// undo and after Cancel.
class GXEditIconsEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override { GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults)); }
    // The locations are reset here because the folder and the defaults go away with the fixture,
    // right after this.
    void TearDown() override { GXWorkspace::setLocations({}); }

    // The canvas with nothing selected, once its pictures have settled (a
    // picture made at another zoom is shown scaled until its own render lands).
    static QImage editShapeShot(GXWindowController& window)
    {
        // This changes the window's own selection, so a caller has to select the layer again
        // before the next command on it, as the test does before its second editIcons:.
        GXView* canvas = window.editView();
        canvas->setSelectedLayerIndexes(IndexSet());
        QImage last;
        // Two equal shots in a row count as settled. The first pass can't match, since last is
        // still a null image. After 20 passes the latest shot is returned without a failure, and
        // the caller's comparison has to show the difference.
        for (int attempt = 0; attempt < 20; ++attempt) {
            canvas->grab();
            GXCALayer::finishPendingRenders();
            QCoreApplication::processEvents();
            QImage shot = canvas->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            if (shot == last)
                return shot;
            last = shot;
            QTest::qWait(20);
        }
        return last;
    }

    // Drags the editor's first point 20 to the right with snapping off (Ctrl
    // while the grid shows), in two steps as a hand would.
    static void dragFirstPoint(GXEditIconsView* view, QPointF* from)
    {
        const QPointF start = BezierPathEditIconsView::mainPointForElementIndex(view->bezierPath(), 0);
        *from = start;
        // Ctrl flips snapping rather than just switching it off: with the grid hidden, holding it
        // would turn snapping on and the point could miss the full 20.
        const Qt::KeyboardModifiers snapOff = view->gridVisible() ? Qt::ControlModifier : Qt::NoModifier;
        // Takes positions in path coordinates. A move names no button of its own but reports the
        // left one as held; a release names the left one and reports none held.
        auto send = [&](QEvent::Type type, const QPointF& at) {
            const QPointF local = view->widgetPoint(at);
            QMouseEvent event(type, local, view->mapToGlobal(local),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, snapOff);
            QApplication::sendEvent(view, &event);
        };
        send(QEvent::MouseButtonPress, start);
        send(QEvent::MouseMove, start + QPointF(10, 0));
        send(QEvent::MouseMove, start + QPointF(20, 0));
        send(QEvent::MouseButtonRelease, start + QPointF(20, 0));
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

} // namespace

TEST_F(GXEditIconsEndToEndTest, EditShapeOnATextLayerThenUndoAndCancel)
{
    GX3Document document;
    document.setSize(QSizeF(400, 300));
    std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(false, document.size());
    document.addLayer(layer);
    ASSERT_TRUE(layer->dataSource()->isTextSource());

    // Declared after the document, so it is destroyed first and never outlives the document it
    // points to.
    GXWindowController window;
    window.setDocument(&document);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Fixes the zoom before the first picture, since the later ones are compared with it pixel by
    // pixel.
    window.performCommand("actualSize:", nullptr);
    const QImage before = editShapeShot(window);
    const QRectF bounds = layer->bounds();
    // Kept to compare by address: undo and Cancel have to leave the layer with this very object,
    // not with an equal copy.
    GX3DataSource* textSource = layer->dataSource();

    GXEditIconsController* editor = window.editIconsController();
    ASSERT_NE(editor, nullptr);
    window.editView()->setCurrentLayerIndex(0);
    window.performCommand("editIcons:", nullptr);
    ASSERT_TRUE(editor->window()->isVisible());
    EXPECT_EQ(editor->window()->windowModality(), Qt::WindowModal);
    QPointF from;
    dragFirstPoint(editor->view(), &from);
    EXPECT_EQ(BezierPathEditIconsView::mainPointForElementIndex(editor->bezierPath(), 0), from + QPointF(20, 0));
    // The drag is the editor's step, not the document's: Ctrl+Z in the
    // sheet takes it back, and Ctrl+Shift+Z brings it again.
    EXPECT_TRUE(editor->view()->undoManager()->canUndo());
    EXPECT_FALSE(document.undoManager()->canUndo());
    const BezierPath dragged = editor->bezierPath();
    // Key sequences reach the shortcuts of the active window, so the sheet has to be active before
    // Ctrl+Z is sent.
    QApplication::setActiveWindow(editor->window());
    editor->view()->setFocus();
    QTest::keySequence(editor->window(), QKeySequence::Undo);
    EXPECT_EQ(BezierPathEditIconsView::mainPointForElementIndex(editor->bezierPath(), 0), from);
    EXPECT_FALSE(document.undoManager()->canUndo());
    QTest::keySequence(editor->window(), QKeySequence::Redo);
    EXPECT_EQ(editor->bezierPath(), dragged);

    // The corner button's point types act on the one selected point; the
    // sheet's Undo item takes the change back.
    QAbstractButton* corner = editor->button(QStringLiteral("popUpCornerButton"));
    ASSERT_NE(corner, nullptr);
    editor->view()->setSelection({1});
    editor->view()->choosePointType(corner, false);
    QMenu* types = editor->view()->pointTypeMenu(corner);
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->actions().size(), 3);
    types->actions().at(2)->trigger();
    EXPECT_EQ(editor->bezierPath().element(1).type, BezierPathElement::CurveTo);
    QAction* undoItem = editor->commands().front();
    ASSERT_TRUE(editor->view()->validateMenuItem(undoItem));
    // Only the point type is taken back. The outline returns to the dragged state, not to the one
    // the sheet opened with.
    undoItem->trigger();
    EXPECT_EQ(editor->bezierPath(), dragged);

    editor->button(QStringLiteral("okButton"))->click();
    EXPECT_FALSE(editor->window()->isVisible());
    EXPECT_FALSE(layer->dataSource()->isTextSource());
    // The frame may change its proportions but keeps its area: 100 by 40 could become 125 by 32,
    // as both make 4000.
    EXPECT_NEAR(layer->bounds().width() * layer->bounds().height(), bounds.width() * bounds.height(), 1e-6);
    EXPECT_EQ(document.undoManager()->undoActionName(), QStringLiteral("Edit Shape"));
    const QImage after = editShapeShot(window);
    EXPECT_NE(after, before);

    // Ctrl+Z in the document window takes the whole edit back.
    QApplication::setActiveWindow(&window);
    window.editView()->setFocus();
    QTest::keySequence(&window, QKeySequence::Undo);
    EXPECT_EQ(layer->dataSource(), textSource);
    EXPECT_EQ(layer->bounds(), bounds);
    EXPECT_EQ(editShapeShot(window), before);

    // Cancel changes nothing.
    window.editView()->setCurrentLayerIndex(0);
    window.performCommand("editIcons:", nullptr);
    ASSERT_TRUE(editor->window()->isVisible());
    // The same controller is opened a second time, and the steps of the first session must not be
    // left in its history.
    EXPECT_FALSE(editor->view()->undoManager()->canUndo());
    dragFirstPoint(editor->view(), &from);
    editor->button(QStringLiteral("cancelButton"))->click();
    EXPECT_EQ(layer->dataSource(), textSource);
    EXPECT_EQ(layer->bounds(), bounds);
    EXPECT_EQ(editShapeShot(window), before);
}
