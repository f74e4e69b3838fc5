/*
 * Drives a shown GXView with synthetic mouse, wheel and key events and checks the layers, the undo
 * stack and the pixels that result. Tests that need a view build an EditCanvas, select layers by
 * index and act at document points, which at() converts to widget pixels. Table-driven tests run
 * one body over rows of numbers worked out from that canvas's fixed geometry, so changing its
 * layout breaks their expectations. The tests for rectangle subtraction, camera elevation and
 * letter runs call their functions directly, without a canvas.
 */
#include "Sources/Canvas/GXView.h"
#include "Sources/Canvas/GXLayersController.h"
#include "Sources/Canvas/GXViewOrbit.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Envelope/GXSplines.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerConversion.h"
#include "Sources/Core3/Layer/GX3LayerHandles.h"
#include "Sources/Core3/Style3D/GX3CameraUnit3D.h"
#include "Sources/Core3/Style3D/GX3CameraUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/GXToolBox.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A canvas at zoom 1 in a scroll area of 600 × 500 over a document of
// 400 × 300 with two red 80 × 40 rectangles side by side at y 50: the first
// from x 20 to 100, the second from x 120 to 200.
struct EditCanvas
{
    QScrollArea area;
    GXView* view = nullptr;
    GX3Document document;
    // The count sets how many rectangles there are and the size how large they are, but their
    // origins stay 100 points apart from x 20. A count of 0 gives an empty document for tests that
    // add their own layer.
    explicit EditCanvas(int count = 2, QSizeF size = QSizeF(80, 40))
    {
        area.resize(600, 500);
        // The view keeps its own size instead of being stretched to the viewport, which is what
        // lets a zoomed canvas scroll.
        area.setWidgetResizable(false);
        // The scroll area owns the view from setWidget() on, so nothing here deletes it.
        view = new GXView;
        area.setWidget(view);
        document.setSize(QSizeF(400, 300));
        for (int i = 0; i < count; ++i)
            document.addLayer(core3test::rectangleLayer(QRectF(QPointF(20 + 100 * i, 50), size)));
        area.show();
        view->setDocument(&document);
        view->setCurrentScale(1.0);
        // In this mode a selected layer offers both resize handles and rotate areas; the cursor
        // table further down shows how other modes differ.
        view->setMode(2);
        // Comes last so that nothing done during setup can be undone; undoOnce() counts on an
        // empty stack at the start.
        document.undoManager()->removeAllActions();
    }
    GX3Layer* layer(size_t index) const { return document.layers()[index].get(); }
    // Rounds to whole widget pixels, so a point with fractions can end up half a pixel off on each
    // axis. Tests that need a precise direction move the pointer further out to make up for it.
    QPoint at(const QPointF& documentPoint) const { return view->documentToWidget().map(documentPoint).toPoint(); }
    QImage pixels() const { return view->grab().toImage(); }
    // Presses, moves half way, moves to the end and releases, with the same keys held throughout.
    // Tests that must look at the canvas in mid-drag send these events themselves.
    void drag(const QPointF& from, const QPointF& to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mousePress(view, Qt::LeftButton, modifiers, at(from));
        move((from + to) / 2, modifiers);
        move(to, modifiers);
        QTest::mouseRelease(view, Qt::LeftButton, modifiers, at(to));
    }
    // A drag step with the keys held.
    void move(const QPointF& to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // QTest::mouseMove() takes no modifier keys, so the more general mouseEvent() is used.
        QTest::mouseEvent(QTest::MouseMove, view, Qt::NoButton, modifiers, at(to));
    }
    // Requires the whole edit to be one step: it fails when there is nothing to undo and also when
    // something is left afterwards. The ASSERT leaves only this helper, so the calling test
    // carries on after a failure.
    void undoOnce()
    {
        ASSERT_TRUE(document.undoManager()->canUndo());
        document.undoManager()->undo();
        EXPECT_FALSE(document.undoManager()->canUndo());
    }
};

// ---- Hit testing ------------------------------------------------------------------------

struct PickDotCase
{
    // In the layer's own coordinates, where (0, 0) is its corner, although the layer sits at (20,
    // 50) in the document.
    QPointF point;
    // Asks for the rotate area, which searches a square twice as wide and settles ties
    // differently.
    bool rotate;
    qint64 expected; // orientation, or -1 for none
};

class GXViewPickDotTest : public ::testing::TestWithParam<PickDotCase>
{};

TEST_P(GXViewPickDotTest, HandleUnderThePoint)
{
    // An 8 × 8 layer, so that a 12-point square meets several handles.
    EditCanvas canvas(1, QSizeF(8, 8));
    canvas.view->setSelectedLayerIndexes(IndexSet{0});
    const PickDotCase& c = GetParam();
    // With a tolerance of 6 the plain search covers 6 points to each side and the rotate search
    // 12. From (-10, -10) the first reaches only to -4 and misses the corner at 0, while the
    // second reaches 2 and finds it.
    const std::optional<GXDot> dot = canvas.view->pickDot(c.point, 6, c.rotate);
    if (c.expected < 0) {
        EXPECT_FALSE(dot.has_value());
        return;
    }
    ASSERT_TRUE(dot.has_value());
    EXPECT_EQ(dot->orientation(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    TieBreaks, GXViewPickDotTest,
    ::testing::Values(
        // Below the box: the handle with the bottom bit.
        PickDotCase{QPointF(0, -1), false, 24},
        // Left of it: the handle with the left bit.
        PickDotCase{QPointF(-1, 4), false, 33},
        // Right of it: the handle with the right bit.
        PickDotCase{QPointF(9, 4), false, 34},
        // Inside: the first in the list.
        PickDotCase{QPointF(4, 4), false, 20},
        // The rotate flag takes the first hit of the 4t square.
        PickDotCase{QPointF(-1, 4), true, 20},
        // 10 points off the corner: outside the 2t square, inside the 4t one.
        PickDotCase{QPointF(-10, -10), false, -1}, PickDotCase{QPointF(-10, -10), true, 9}));

// A layer tagged 100 offers no handles when it is selected alone, not even at its exact corner.
TEST(GXViewHitTest, BackgroundLayerAloneHasNoHandles)
{
    EditCanvas canvas(1);
    canvas.layer(0)->setTag(100);
    canvas.view->setSelectedLayerIndexes(IndexSet{0});
    EXPECT_FALSE(canvas.view->pickDot(QPointF(0, 0), 6, false).has_value());
}

// pickLayer() answers with the layer's index, or -1 where there is none. Locked and hidden layers
// are passed over, and the search goes on to the layer beneath.
TEST(GXViewHitTest, PickLayerTakesTheTopmostPickableLayer)
{
    EditCanvas canvas(2);
    // The layers now cover x 20 to 100 and 40 to 120, so x 70 lies in both.
    canvas.layer(1)->setOriginPoint(QPointF(40, 50)); // over the first one
    const QPointF shared(70, 70);
    EXPECT_EQ(canvas.view->pickLayer(shared), 1);
    canvas.layer(1)->setLocked(true);
    EXPECT_EQ(canvas.view->pickLayer(shared), 0);
    canvas.layer(1)->setLocked(false);
    canvas.layer(1)->setVisible(false);
    EXPECT_EQ(canvas.view->pickLayer(shared), 0);
    EXPECT_EQ(canvas.view->pickLayer(QPointF(300, 250)), -1);
    // Layer 1 is still hidden at this point, so the search by bounds skips it as well.
    EXPECT_EQ(canvas.view->pickLayerBounds(shared), 0);
}

TEST(GXViewHitTest, PickLayerUnrotatesThePoint)
{
    EditCanvas canvas(1);
    canvas.layer(0)->setAngle(90); // now 40 wide and 80 high about (60, 70)
    // 35 points above the centre: outside the unturned layer, which reaches 20 that way, but
    // inside the turned one, which reaches 40. The next point is 35 to the right, where the two
    // cases swap.
    EXPECT_EQ(canvas.view->pickLayer(QPointF(60, 105)), 0);
    EXPECT_EQ(canvas.view->pickLayer(QPointF(95, 70)), -1);
}

TEST(GXViewHitTest, LayerWithoutAreaDoesNotHideTheLayersBelow)
{
    EditCanvas canvas(2);
    canvas.layer(1)->setOriginPoint(QPointF(40, 50));
    canvas.layer(1)->setSize(QSizeF(0, 40));
    // The case needs a layer of zero width. If the layer refuses that size there is nothing to
    // test.
    if (canvas.layer(1)->size().width() > 0)
        GTEST_SKIP() << "layers keep a width";
    EXPECT_EQ(canvas.view->pickLayer(QPointF(70, 70)), 0);
}

// ---- Cursor table -----------------------------------------------------------------------

struct RectMinusCase
{
    QRectF inner;
    int pieces;
    // The area left of the 14 × 14 outer square, 196, once the part covered by the inner one is
    // taken away.
    double area;
};

class GXViewRectMinusTest : public ::testing::TestWithParam<RectMinusCase>
{};

// Checks the pieces by their properties instead of by exact rectangles, so the way the ring is cut
// up may change as long as the number of pieces holds.
TEST_P(GXViewRectMinusTest, RotateRingPieces)
{
    const QRectF outer(-7, -7, 14, 14);
    const RectMinusCase& c = GetParam();
    const QList<QRectF> pieces = GXView::rectMinusRect(outer, c.inner);
    EXPECT_EQ(pieces.size(), c.pieces);
    double area = 0;
    for (const QRectF& piece : pieces) {
        // Pieces may share an edge with the inner rectangle, because QRectF::intersects() needs a
        // common area.
        EXPECT_FALSE(piece.intersects(c.inner));
        EXPECT_TRUE(outer.contains(piece));
        area += piece.width() * piece.height();
    }
    EXPECT_DOUBLE_EQ(area, c.area);
}

// The rows in order: a hole in the middle leaves four pieces, one in a corner two, a band across
// the full width two, an inner rectangle covering everything none, and one that misses leaves the
// outer square whole.
INSTANTIATE_TEST_SUITE_P(Ring, GXViewRectMinusTest,
                         ::testing::Values(RectMinusCase{QRectF(-4.5, -4.5, 9, 9), 4, 196 - 81},
                                           RectMinusCase{QRectF(-7, -7, 9, 9), 2, 196 - 81},
                                           RectMinusCase{QRectF(-7, -4.5, 14, 9), 2, 196 - 126},
                                           RectMinusCase{QRectF(-8, -8, 20, 20), 0, 0},
                                           RectMinusCase{QRectF(10, 10, 2, 2), 1, 196}));

// One row of the cursor table: a mode, and what the pointer should become on a corner handle and
// just outside it.
struct CursorCase
{
    int mode;
    // Turns the pan hand on over the mode; the open hand then replaces the cursors the mode would
    // give.
    bool panHand;
    // Expected kind at the corner handle and 6 points diagonally outside it:
    // 'a' arrow, 'r' resize, 't' rotate, 'h' open hand, '-' none.
    char atHandle;
    char outside;
};

class GXViewCursorTest : public ::testing::TestWithParam<CursorCase>
{};

// Reduces a cursor type to one letter so that the table need not name the exact direction. The
// range checks rely on the resize types, and likewise the rotate types, being numbered without a
// gap. A type that fits nowhere becomes '?', which matches no row.
char kindOf(int type)
{
    if (type == -1)
        return '-';
    if (type == GXView::kCursorOpenHand)
        return 'h';
    if (type >= GXEnvironment::CursorResizeH && type <= GXEnvironment::CursorResizeD2)
        return 'r';
    if (type >= GXEnvironment::CursorRotateN && type <= GXEnvironment::CursorRotateNW)
        return 't';
    return type == GXEnvironment::CursorArrow ? 'a' : '?';
}

TEST_P(GXViewCursorTest, TablePerMode)
{
    EditCanvas canvas(1);
    canvas.view->setSelectedLayerIndexes(IndexSet{0});
    const CursorCase& c = GetParam();
    canvas.view->setMode(c.mode);
    if (c.panHand)
        canvas.view->setPanHandMode(true);
    // The layer covers x 20 to 100 and y 50 to 90, and y grows upwards.
    const QPointF corner(100, 90); // the top-right handle
    EXPECT_EQ(kindOf(canvas.view->cursorTypeAtPoint(corner)), c.atHandle);
    EXPECT_EQ(kindOf(canvas.view->cursorTypeAtPoint(corner + QPointF(6, 6))), c.outside);
    int rotatePieces = 0;
    for (const GXView::CursorRect& rect : canvas.view->cursorRects()) {
        if (kindOf(rect.type) == 't')
            ++rotatePieces;
    }
    // Four corners, at most four pieces each.
    EXPECT_LE(rotatePieces, 16);
    // Modes that rotate need at least one piece for each of the four corners.
    if (c.outside == 't') {
        EXPECT_GE(rotatePieces, 4);
    }
}

// Modes 2 and 3 resize on the handle and rotate beside it, mode 4 resizes only, and mode 1 has no
// cursor at either place.
INSTANTIATE_TEST_SUITE_P(Modes, GXViewCursorTest,
                         ::testing::Values(CursorCase{2, false, 'r', 't'}, CursorCase{3, false, 'r', 't'},
                                           CursorCase{4, false, 'r', 'a'}, CursorCase{1, false, '-', '-'},
                                           CursorCase{2, true, 'h', 'h'}));

TEST(GXViewCursorTest, HandlesOutsideTheVisibleAreaGetNoRectangle)
{
    EditCanvas canvas(1);
    // The layer now ends at x -320, well to the left of what the canvas shows.
    canvas.layer(0)->setOriginPoint(QPointF(-400, 50));
    canvas.view->setSelectedLayerIndexes(IndexSet{0});
    EXPECT_EQ(canvas.view->cursorRects().size(), 1); // the arrow only
}

// ---- Moving -----------------------------------------------------------------------------

struct SnapCase
{
    double dx;
    Qt::KeyboardModifiers modifiers;
    double expectedX; // the first layer's new origin x
};

class GXViewMoveSnapTest : public ::testing::TestWithParam<SnapCase>
{};

TEST_P(GXViewMoveSnapTest, RightEdgeNearTheNextLayer)
{
    EditCanvas canvas(2);
    canvas.view->setSelectedLayerIndexes(IndexSet{0});
    const SnapCase& c = GetParam();
    // Dragging by 16 brings the right edge to 116, 4 short of the neighbour at 120, so the layer
    // goes the whole 20 and its origin ends at 40. Dragging by 14 leaves a gap of 6, and the
    // origin stays at 20 + 14 = 34.
    canvas.drag(QPointF(60, 70), QPointF(60 + c.dx, 70), c.modifiers);
    EXPECT_NEAR(canvas.layer(0)->originPoint().x(), c.expectedX, 1e-6);
}

// The right edge (100) lies 20 from the next layer's left edge (120).
INSTANTIATE_TEST_SUITE_P(Snapping, GXViewMoveSnapTest,
                         ::testing::Values(SnapCase{16, Qt::NoModifier, 40},      // 4 points off: snaps
                                           SnapCase{14, Qt::NoModifier, 34},      // 6 points off: stays
                                           SnapCase{16, Qt::ControlModifier, 36})); // Ctrl: never

TEST(GXViewMoveTest, DragMoveIsOneUndoStepAndThePixelsComeBack)
{
    EditCanvas canvas(2);
    canvas.view->setSelectedLayerIndexes(IndexSet{0});
    // Taken after the selection is made, so the frame and handles belong to both images and the
    // comparison at the end can be exact.
    const QImage before = canvas.pixels();
    canvas.drag(QPointF(60, 70), QPointF(90, 130));
    EXPECT_NEAR(canvas.layer(0)->originPoint().x(), 50, 1e-6);
    // Releasing the button has to clear the drag state as well as finish the move.
    EXPECT_FALSE(canvas.view->isMouseDragging());
    EXPECT_TRUE(canvas.view->dragInfo().isEmpty());
    canvas.undoOnce();
    EXPECT_EQ(canvas.layer(0)->originPoint(), QPointF(20, 50));
    EXPECT_EQ(canvas.pixels(), before);
}

TEST(GXViewMoveTest, SnappedMoveDrawsAGuideOverTheDocumentHeight)
{
    EditCanvas canvas(2);
    canvas.view->setSelectedLayerIndexes(IndexSet{0});
    QTest::mousePress(canvas.view, Qt::LeftButton, Qt::NoModifier, canvas.at(QPointF(60, 70)));
    // The button stays down here, because the guides exist only while the drag is going on.
    QTest::mouseMove(canvas.view, canvas.at(QPointF(76, 70)));
    const QList<QPointF>& guides = canvas.view->snapGuidelinesXAxisArray();
    // Two points are the two ends of one vertical line. It stands at the neighbour's left edge, x
    // 120, and spans at least the page's height, 0 to 300.
    ASSERT_EQ(guides.size(), 2);
    EXPECT_EQ(guides[0].x(), 120);
    EXPECT_LE(guides[0].y(), 0);
    EXPECT_GE(guides[1].y(), 300);
    QTest::mouseRelease(canvas.view, Qt::LeftButton, Qt::NoModifier, canvas.at(QPointF(76, 70)));
    EXPECT_TRUE(canvas.view->snapGuidelinesXAxisArray().isEmpty());
}

TEST(GXViewMoveTest, ShiftClickAddsAndADragMovesBoth)
{
    EditCanvas canvas(2);
    canvas.view->setSelectedLayerIndexes(IndexSet{0});
    // Pressing with Shift on the unselected second layer adds it, and the same gesture then moves
    // both down by 10, from y 50 to 40.
    canvas.drag(QPointF(160, 70), QPointF(160, 60), Qt::ShiftModifier);
    EXPECT_EQ(canvas.view->selectedLayerIndexes(), (IndexSet{0, 1}));
    EXPECT_NEAR(canvas.layer(0)->originPoint().y(), 40, 1e-6);
    EXPECT_NEAR(canvas.layer(1)->originPoint().y(), 40, 1e-6);
}

TEST(GXViewMoveTest, SelectedLockedLayerStaysInPlace)
{
    EditCanvas canvas(2);
    canvas.view->setSelectedLayerIndexes(IndexSet{0, 1});
    // Locked after it was selected, so the layer is part of the selection when the drag starts and
    // has to be left out by the move itself.
    canvas.layer(1)->setLocked(true);
    canvas.drag(QPointF(60, 70), QPointF(60, 100));
    EXPECT_NEAR(canvas.layer(0)->originPoint().y(), 80, 1e-6);
    EXPECT_EQ(canvas.layer(1)->originPoint(), QPointF(120, 50));
}

TEST(GXViewMoveTest, ClickOnEmptyCanvasClearsTheSelection)
{
    EditCanvas canvas(2);
    canvas.view->setSelectedLayerIndexes(IndexSet{0});
    QTest::mouseClick(canvas.view, Qt::LeftButton, Qt::NoModifier, canvas.at(QPointF(300, 250)));
    EXPECT_TRUE(canvas.view->selectedLayerIndexes().empty());
}

// Every region the canvas paints, as its paint events carry them.
struct PaintedRegions : QObject
{
    QRegion painted;
    // Adds up the regions of all paint events seen and hands the event on to the base class, so
    // the canvas still paints as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return QObject::eventFilter(watched, event);
    }
};

TEST(GXViewMoveTest, AClickThatSelectsRepaintsTheFramesAndNotTheCanvas)
{
    EditCanvas canvas(2);
    canvas.view->setSelectedLayerIndexes(IndexSet{0});
    // Paints once and then empties the event queue, so that leftovers from the setup are not
    // counted as repaints caused by the click.
    canvas.pixels();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    PaintedRegions regions;
    canvas.view->installEventFilter(&regions);
    QTest::mouseClick(canvas.view, Qt::LeftButton, Qt::NoModifier, canvas.at(QPointF(160, 70)));
    // update() only queues a paint event, so the queue has to run before the recorded regions are
    // complete.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    canvas.view->removeEventFilter(&regions);
    ASSERT_EQ(canvas.view->selectedLayerIndexes(), IndexSet{1});
    // The old and the new frame with their handles, not the whole canvas.
    const QRect frames = canvas.view->documentToWidget()
                             .mapRect(QRectF(QPointF(20, 50), QPointF(200, 90)))
                             .toAlignedRect()
                             .adjusted(-12, -12, 12, 12);
    // The allowed area above spans both layers, x 20 to 200 and y 50 to 90, plus 12 pixels on each
    // side for the handles.
    const QRect painted = regions.painted.boundingRect();
    EXPECT_FALSE(painted.isEmpty());
    EXPECT_TRUE(frames.contains(painted)) << painted.x() << "," << painted.y() << " " << painted.width() << "x"
                                          << painted.height();
    // What it repainted is what a whole repaint shows.
    const QImage partly = canvas.view->grab(painted).toImage();
    // Cut from a complete repaint at the same place. A difference would mean that the smaller
    // repaint left out something that had changed.
    const QImage whole = canvas.pixels().copy(painted);
    EXPECT_EQ(partly, whole);
}

// A rectangle without height intersects nothing in QRectF's terms, so a perfectly level drag has
// to be given some height before layers are compared with it. The drag starts at x 5, left of the
// first layer, so it begins a band and not a move.
TEST(GXViewMoveTest, FlatRubberBandSelectsTheLayersItCrosses)
{
    EditCanvas canvas(2);
    // A horizontal line from empty canvas across both layers: 0.1 high.
    canvas.drag(QPointF(5, 70), QPointF(250, 70));
    EXPECT_EQ(canvas.view->selectedLayerIndexes(), (IndexSet{0, 1}));
}

// ---- Resizing ---------------------------------------------------------------------------

struct ResizeCase
{
    // Where the handle lies before the drag, in document units.
    QPointF handle;
    QPointF offset;
    Qt::KeyboardModifiers modifiers;
    QRectF expected;
    // Whether the drag should leave the layer mirrored, as happens when one side is pulled past
    // the opposite one.
    bool flippedX;
};

class GXViewResizeTest : public ::testing::TestWithParam<ResizeCase>
{};

// Drags one handle, compares the new frame and mirroring, then undoes and expects the first frame
// and the same pixels. For the mirrored row the left handle goes from 20 to 110, past the right
// edge at 100, so the new frame spans 100 to 110.
TEST_P(GXViewResizeTest, HandleDrag)
{
    EditCanvas canvas(1);
    canvas.view->setSelectedLayerIndexes(IndexSet{0});
    const QImage before = canvas.pixels();
    const ResizeCase& c = GetParam();
    canvas.drag(c.handle, c.handle + c.offset, c.modifiers);
    const QRectF bounds = canvas.layer(0)->bounds();
    EXPECT_NEAR(bounds.x(), c.expected.x(), 1e-6);
    EXPECT_NEAR(bounds.y(), c.expected.y(), 1e-6);
    EXPECT_NEAR(bounds.width(), c.expected.width(), 1e-6);
    EXPECT_NEAR(bounds.height(), c.expected.height(), 1e-6);
    EXPECT_EQ(canvas.layer(0)->isFlipX(), c.flippedX);
    EXPECT_EQ(canvas.document.undoManager()->undoActionName(), QStringLiteral("CHANGE_SIZE"));
    canvas.undoOnce();
    EXPECT_EQ(canvas.layer(0)->bounds(), QRectF(20, 50, 80, 40));
    EXPECT_FALSE(canvas.layer(0)->isFlipX());
    EXPECT_EQ(canvas.pixels(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Handles, GXViewResizeTest,
    ::testing::Values(
        // The right handle 10 to the right: 10 wider.
        ResizeCase{QPointF(100, 70), QPointF(10, 0), Qt::NoModifier, QRectF(20, 50, 90, 40), false},
        // With Alt: 20 wider, about the centre.
        ResizeCase{QPointF(100, 70), QPointF(10, 0), Qt::AltModifier, QRectF(10, 50, 100, 40), false},
        // The left handle past the right edge: mirrored, from the old right edge to the pointer.
        ResizeCase{QPointF(20, 70), QPointF(90, 0), Qt::NoModifier, QRectF(100, 50, 10, 40), true},
        // The top handle down onto the bottom: never below 0.2.
        ResizeCase{QPointF(60, 90), QPointF(0, -40), Qt::NoModifier, QRectF(20, 50, 80, 0.2), false}));

class GXViewResizeSnapTest : public ::testing::TestWithParam<SnapCase>
{};

// The same 4 and 6 point gaps as in the move test, but here only the dragged edge follows: the
// left edge stays at 20 while the right one goes to 116 or 114 before snapping.
TEST_P(GXViewResizeSnapTest, RightHandleNearTheNextLayer)
{
    EditCanvas canvas(2);
    canvas.view->setSelectedLayerIndexes(IndexSet{0});
    const SnapCase& c = GetParam();
    canvas.drag(QPointF(100, 70), QPointF(100 + c.dx, 70), c.modifiers);
    // expectedX is the new right edge here.
    EXPECT_NEAR(canvas.layer(0)->bounds().right(), c.expectedX, 1e-6);
    // Checked after the release, when the guides have to be gone.
    EXPECT_EQ(canvas.view->snapGuidelinesXAxisArray().size(), 0);
}

INSTANTIATE_TEST_SUITE_P(Snapping, GXViewResizeSnapTest,
                         ::testing::Values(SnapCase{16, Qt::NoModifier, 120},       // 4 points off: snaps
                                           SnapCase{14, Qt::NoModifier, 114},       // 6 points off: stays
                                           SnapCase{16, Qt::ControlModifier, 116})); // Ctrl: never

// Resizing a layer tagged 100 along with another one resets its tag to 0. Ctrl keeps snapping out
// of the way.
TEST(GXViewResizeTest, BackgroundLayerBecomesOrdinary)
{
    EditCanvas canvas(2);
    canvas.layer(0)->setTag(100);
    canvas.view->setSelectedLayerIndexes(IndexSet{0, 1});
    // The selection's right handle: the union spans 20 to 200.
    canvas.drag(QPointF(200, 70), QPointF(210, 70), Qt::ControlModifier);
    EXPECT_EQ(canvas.layer(0)->tag(), 0);
    EXPECT_GT(canvas.layer(1)->size().width(), 80);
}

// ---- Rotation ---------------------------------------------------------------------------

struct RotateCase
{
    double turn; // degrees clockwise the pointer turns about the centre
    Qt::KeyboardModifiers modifiers;
    double expected;
    // Whether the cross that marks a snapped angle should be showing during the drag.
    bool cross;
};

class GXViewRotateTest : public ::testing::TestWithParam<RotateCase>
{};

// Turns the layer by dragging in the rotate ring, checks the cross while the button is down and
// the angle after the release, then undoes and compares the pixels.
TEST_P(GXViewRotateTest, RotateAreaDrag)
{
    EditCanvas canvas(1);
    canvas.view->setSelectedLayerIndexes(IndexSet{0});
    const QImage before = canvas.pixels();
    const RotateCase& c = GetParam();
    const QPointF center(60, 70);
    // The corner is at (100, 90), so this is 6 points outside it on both axes; the check below
    // makes sure that the press will rotate and not resize.
    const QPointF press(106, 96); // in the top-right corner's rotate ring
    ASSERT_EQ(kindOf(canvas.view->cursorTypeAtPoint(press)), 't');
    const QPointF to = GXToolBox::rotatePoint(press, c.turn, center);
    QTest::mousePress(canvas.view, Qt::LeftButton, c.modifiers, canvas.at(press));
    // The first step fixes the pointer's starting direction.
    canvas.move(press, c.modifiers);
    // Far from the centre, so that whole pixels keep the direction exact.
    const QPointF far = center + (to - center) * 3;
    canvas.move(far, c.modifiers);
    EXPECT_EQ(!canvas.view->snapGuidelinesXAxisArray().isEmpty(), c.cross);
    if (c.cross) {
        const QList<QPointF>& cross = canvas.view->snapGuidelinesXAxisArray();
        // The cross measures 44 points from its first point to its second.
        EXPECT_DOUBLE_EQ(cross[1].x() - cross[0].x(), 44);
    }
    QTest::mouseRelease(canvas.view, Qt::LeftButton, c.modifiers, canvas.at(far));
    EXPECT_NEAR(canvas.layer(0)->angle(), c.expected, 0.3);
    EXPECT_EQ(canvas.document.undoManager()->undoActionName(), QStringLiteral("CHANGE_ANGLE"));
    canvas.undoOnce();
    EXPECT_EQ(canvas.layer(0)->angle(), 0);
    EXPECT_EQ(canvas.pixels(), before);
}

// With Shift the angle goes to the nearest multiple of 45: 70 is 20 away from 90 but 25 from 45.
// Without keys, 90.3 settles on 90 and shows the cross, and Ctrl prevents that. Those two expected
// angles differ by no more than the tolerance, so the cross is what tells the rows apart.
INSTANTIATE_TEST_SUITE_P(Turns, GXViewRotateTest,
                         ::testing::Values(RotateCase{52, Qt::ShiftModifier, 45, false},
                                           RotateCase{70, Qt::ShiftModifier, 90, false},
                                           RotateCase{90.3, Qt::NoModifier, 90, true},
                                           RotateCase{90.3, Qt::ControlModifier, 90.3, false},
                                           RotateCase{30, Qt::NoModifier, 30, false}));

// A change of the Shift key has to recompute the angle by itself, with no mouse move in between.
TEST(GXViewRotateTest, ShiftPressedMidDragSnapsAtOnceAndItsReleaseFreesTheAngle)
{
    EditCanvas canvas(1);
    canvas.view->setSelectedLayerIndexes(IndexSet{0});
    const QPointF center(60, 70);
    const QPointF press(106, 96);
    const QPointF far = center + (GXToolBox::rotatePoint(press, 52, center) - center) * 3;
    QTest::mousePress(canvas.view, Qt::LeftButton, Qt::NoModifier, canvas.at(press));
    // Gives the drag its starting direction, as in the test above; the turn is measured from here.
    canvas.move(press);
    canvas.move(far);
    EXPECT_NEAR(canvas.layer(0)->angle(), 52, 0.3);
    // The key events carry no position: the step runs where the pointer is.
    QCursor::setPos(canvas.view->mapToGlobal(canvas.at(far)));
    QTest::keyPress(canvas.view, Qt::Key_Shift);
    EXPECT_EQ(canvas.layer(0)->angle(), 45);
    QTest::keyRelease(canvas.view, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_NEAR(canvas.layer(0)->angle(), 52, 0.3);
    QTest::mouseRelease(canvas.view, Qt::LeftButton, Qt::NoModifier, canvas.at(far));
    // Snapping and releasing the snap in mid-drag still add up to one step.
    canvas.undoOnce();
    EXPECT_EQ(canvas.layer(0)->angle(), 0);
}

// Resizes a selection in which one layer is turned by 30 degrees, in three ways, and checks that
// the layer's angle, position and size remain usable numbers.
TEST(GXViewResizeTest, RotatedLayerOfSeveralGetsAFiniteFit)
{
    EditCanvas canvas(2);
    canvas.layer(1)->setAngle(30);
    canvas.view->setSelectedLayerIndexes(IndexSet{0, 1});
    // Taken once before the loop. The handle positions remain right for later drags because each
    // pass ends with an undo back to this state.
    const QRectF all = canvas.view->selectedLayersBounds();
    // The right edge handle, and a corner: the box stretched, and scaled.
    const std::pair<QPointF, Qt::KeyboardModifiers> drags[] = {
        {QPointF(all.right(), all.center().y()), Qt::ControlModifier}, // rebuilt inside the stretched box
        {all.bottomRight(), Qt::ControlModifier},
        {all.bottomRight(), Qt::NoModifier}, // scaled with the box
    };
    for (const auto& [handle, modifiers] : drags) {
        canvas.drag(handle, handle + QPointF(30, 12), modifiers);
        const GX3Layer* turned = canvas.layer(1);
        EXPECT_TRUE(std::isfinite(turned->angle()));
        EXPECT_TRUE(std::isfinite(turned->originPoint().x()) && std::isfinite(turned->originPoint().y()));
        EXPECT_GT(turned->size().width(), 0);
        EXPECT_GT(turned->size().height(), 0);
        EXPECT_TRUE(canvas.view->selectedLayersBounds().width() > all.width());
        canvas.undoOnce();
        EXPECT_EQ(canvas.layer(1)->angle(), 30);
        EXPECT_EQ(canvas.layer(1)->bounds(), QRectF(120, 50, 80, 40));
    }
}

TEST(GXViewSplineTest, EnvelopeDotDragIsOneUndoStep)
{
    EditCanvas canvas(1);
    GX3Layer* layer = canvas.layer(0);
    GX3TransformUnit2D* unit = layer->transformUnit2D();
    unit->setTransformType(GXSplines::KindHVCurve);
    // The envelope's curves are made for the layer's current size, so its dots fall on the layer.
    unit->setSplines(GXSplines::splinesWithTransform(GXSplines::KindHVCurve, layer->size()));
    canvas.view->setSelectedLayerIndexes(IndexSet{0});
    canvas.view->setMode(4);
    std::optional<GXDot> dot;
    // Takes the first curve dot in the first list. If there is no list, value(0) gives an empty
    // one and the ASSERT below stops the test.
    for (const GXDot& candidate : GX3LayerHandles::transformDotList(*layer).value(0)) {
        if (candidate.isSplineDot()) {
            dot = candidate;
            break;
        }
    }
    ASSERT_TRUE(dot.has_value());
    // Dot positions are relative to the layer, so its origin is added to get a point in the
    // document.
    const QPointF onPage = layer->originPoint() + dot->point();
    ASSERT_EQ(canvas.view->cursorTypeAtPoint(onPage), GXEnvironment::CursorSpline);
    canvas.drag(onPage, onPage + QPointF(0, 10));
    // The dot kept above is a copy that does not follow the drag, so the current one is looked up
    // by its orientation and tag.
    const std::optional<GXDot> moved = GX3LayerHandles::dotWithOrientation(*layer, dot->orientation(), dot->tag());
    ASSERT_TRUE(moved.has_value());
    EXPECT_NEAR((layer->originPoint() + moved->point()).y(), onPage.y() + 10, 1e-6);
    EXPECT_EQ(canvas.document.undoManager()->undoActionName(), QStringLiteral("CHANGE_TRANSFORM_DOT"));
    canvas.undoOnce();
    const std::optional<GXDot> back = GX3LayerHandles::dotWithOrientation(*layer, dot->orientation(), dot->tag());
    ASSERT_TRUE(back.has_value());
    const QPointF backOnPage = layer->originPoint() + back->point();
    EXPECT_NEAR(backOnPage.x(), onPage.x(), 1e-6);
    EXPECT_NEAR(backOnPage.y(), onPage.y(), 1e-6);
}

// ---- Keys ---------------------------------------------------------------------------------

TEST(GXViewKeysTest, NudgesAtZoom200)
{
    EditCanvas canvas(1);
    // At zoom 2 a screen pixel is half a point. A plain arrow key moves the layer by one pixel, x
    // 20 to 20.5, and with Shift by five, y 50 to 52.5.
    canvas.view->setCurrentScale(2.0);
    canvas.view->setSelectedLayerIndexes(IndexSet{0});
    QTest::keyClick(canvas.view, Qt::Key_Right);
    EXPECT_NEAR(canvas.layer(0)->originPoint().x(), 20.5, 1e-6);
    QTest::keyClick(canvas.view, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_NEAR(canvas.layer(0)->originPoint().y(), 52.5, 1e-6);
    QTest::keyClick(canvas.view, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_NEAR(canvas.layer(0)->originPoint().x(), 18, 1e-6);
    QTest::keyClick(canvas.view, Qt::Key_Down);
    EXPECT_NEAR(canvas.layer(0)->originPoint().y(), 52, 1e-6);
}

TEST(GXViewKeysTest, SpaceBarPansAndKeepsTheSelection)
{
    EditCanvas canvas(1);
    // The page is 1600 pixels wide at this zoom, in an area of 600, so there is room to scroll
    // both ways from 200.
    canvas.view->setCurrentScale(4.0);
    canvas.view->setSelectedLayerIndexes(IndexSet{0});
    QScrollBar* bar = canvas.area.horizontalScrollBar();
    bar->setValue(200);
    QTest::keyPress(canvas.view, Qt::Key_Space);
    EXPECT_TRUE(canvas.view->isPanHandMode());
    // Given in the scroll area's coordinates and mapped into the view, because the view is
    // displaced by however far it is scrolled.
    const QPoint from(300, 200);
    QTest::mousePress(canvas.view, Qt::LeftButton, Qt::NoModifier, canvas.view->mapFrom(&canvas.area, from));
    QTest::mouseMove(canvas.view, canvas.view->mapFrom(&canvas.area, from) + QPoint(50, 0));
    QTest::mouseRelease(canvas.view, Qt::LeftButton, Qt::NoModifier,
                        canvas.view->mapFrom(&canvas.area, from) + QPoint(50, 0));
    QTest::keyRelease(canvas.view, Qt::Key_Space);
    EXPECT_FALSE(canvas.view->isPanHandMode());
    // Pulling the page to the right uncovers what lies to the left, so the scroll value has to
    // fall.
    EXPECT_LT(bar->value(), 200);
    EXPECT_EQ(canvas.view->selectedLayerIndexes(), IndexSet{0});
    EXPECT_FALSE(canvas.document.undoManager()->canUndo());
}

// ---- 3D orbit -----------------------------------------------------------------------------

struct OrbitCase
{
    Ogre::Vector3 start;
    double mx;
    double my;
    // The horizontal direction to fall back on when the camera is straight above the origin and
    // its own position gives none.
    Ogre::Vector2 lastHorizontal;
    bool clamped;
    Ogre::Vector3 expected; // checked when clamped
};

class GXViewOrbitTest : public ::testing::TestWithParam<OrbitCase>
{};

// Orbits a camera once and checks what must hold in all rows: a finite position, an unchanged
// distance and a view of the origin. Rows marked as clamped must also land exactly on the
// elevation limit.
TEST_P(GXViewOrbitTest, ElevationClamp)
{
    const OrbitCase& c = GetParam();
    Ogre::Vector2 last = c.lastHorizontal;
    const GXViewOrbit::Camera camera{c.start, GXViewOrbit::lookingAtOrigin(c.start)};
    const GXViewOrbit::Camera moved = GXViewOrbit::orbit(camera, c.mx, c.my, false, false, &last);
    const Ogre::Vector3 p = moved.position;
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    // The distance to the origin stays.
    EXPECT_NEAR(p.length(), c.start.length(), 1e-3);
    // Horizontal distance over height. A floor of 0.5 means that the camera is at most twice as
    // high, or as low, as it is far out.
    const double ratio = std::hypot(p.x, p.z) / std::abs(p.y);
    EXPECT_GE(ratio, 0.5 - 1e-5);
    if (c.clamped) {
        EXPECT_NEAR(ratio, 0.5, 1e-5);
        EXPECT_NEAR(p.x, c.expected.x, 1e-3);
        EXPECT_NEAR(p.y, c.expected.y, 1e-3);
        EXPECT_NEAR(p.z, c.expected.z, 1e-3);
    }
    // The camera looks at the origin.
    const Ogre::Vector3 axis = moved.orientation.zAxis();
    // An Ogre camera looks along its negative z axis, so when it faces the origin its positive z
    // axis points the same way as its position.
    EXPECT_NEAR(axis.dotProduct(p.normalisedCopy()), 1.0, 1e-4);
}

// At the limit the horizontal distance is half the height, so the squared distance is 1.25 ×
// height². For a distance of 100 that gives a height of about 89.4 and 44.7 across.
const double kClampedY = 100 / std::sqrt(1.25);

INSTANTIATE_TEST_SUITE_P(
    Cameras, GXViewOrbitTest,
    ::testing::Values(
        // A small pitch stays free.
        OrbitCase{Ogre::Vector3(0, 0, 100), 0, 50, Ogre::Vector2(0, 1), false, {}},
        // Pushed towards the top, the camera stops at twice its horizontal distance.
        OrbitCase{Ogre::Vector3(0, 0, 100), 0, 150, Ogre::Vector2(0, 1), true,
                  Ogre::Vector3(0, Ogre::Real(kClampedY), Ogre::Real(kClampedY / 2))},
        // Straight above the origin it keeps its last horizontal direction.
        OrbitCase{Ogre::Vector3(0, 100, 0), 0, 0, Ogre::Vector2(1, 0), true,
                  Ogre::Vector3(Ogre::Real(kClampedY / 2), Ogre::Real(kClampedY), 0)},
        // A yaw alone never changes the elevation.
        OrbitCase{Ogre::Vector3(0, 0, 100), 80, 0, Ogre::Vector2(0, 1), false, {}}));

// A window controller that counts what the canvas asks of it.
struct CountingController : GXCanvasWindowController
{
    GXLayersController layers;
    int next = 0;
    int previous = 0;
    int icons = 0;
    int text = 0;
    bool leftPanel = false;
    // Empty until the canvas calls setWideViewMode(), which keeps "never asked" apart from "asked
    // to turn it off".
    std::optional<bool> wide;
    GXLayersController* selectedLayersController() override { return &layers; }
    void selectNextLayer(QObject*) override { ++next; }
    void selectPreviousLayer(QObject*) override { ++previous; }
    bool isLeftPanelVisible() const override { return leftPanel; }
    void setWideViewMode(bool on, bool, bool) override { wide = on; }
    void editIcons(QObject*) override { ++icons; }
    void editText(QObject*) override { ++text; }
};

// Sends the keys a window controller answers and counts the calls. Tab passes on the left panel's
// state: with the panel hidden wide mode is turned off, and with it showing wide mode is turned
// on.
TEST(GXViewKeysTest, WindowControllerKeysAndDoubleClickEditing)
{
    EditCanvas canvas(1);
    CountingController controller;
    controller.layers.setDocument(&canvas.document);
    canvas.view->setWindowController(&controller);
    QTest::keyClick(canvas.view, Qt::Key_BracketRight, Qt::AltModifier);
    QTest::keyClick(canvas.view, Qt::Key_BracketLeft, Qt::AltModifier);
    QTest::keyClick(canvas.view, Qt::Key_A, Qt::AltModifier); // swallowed
    EXPECT_EQ(controller.next, 1);
    EXPECT_EQ(controller.previous, 1);
    QTest::keyClick(canvas.view, Qt::Key_Tab);
    EXPECT_EQ(controller.wide, std::optional<bool>(false));
    controller.leftPanel = true;
    QTest::keyClick(canvas.view, Qt::Key_Tab);
    EXPECT_EQ(controller.wide, std::optional<bool>(true));
    // A plain path layer opens the shape editor; nothing is tracked.
    QTest::mouseDClick(canvas.view, Qt::LeftButton, Qt::NoModifier, canvas.at(QPointF(60, 70)));
    EXPECT_EQ(controller.icons, 1);
    EXPECT_EQ(controller.text, 0);
    EXPECT_FALSE(canvas.view->isMouseDragging());
    // The controller is declared after the canvas and so is destroyed first; the view must not
    // keep its address.
    canvas.view->setWindowController(nullptr);
}

// A canvas holding one 3D layer, selected.
struct EditingCanvas3D : EditCanvas
{
    // Starts from an empty EditCanvas. The base constructor cleared the undo stack before this
    // layer existed, so it is cleared once more at the end.
    EditingCanvas3D()
        : EditCanvas(0)
    {
        document.addLayer(GX3Layer::defaultLayer3D(true, document.size()));
        layer(0)->setBounds(QRectF(100, 100, 200, 100));
        view->drawingLayersCheck();
        view->setSelectedLayerIndexes(IndexSet{0});
        document.undoManager()->removeAllActions();
    }
    // Null when the layer has no 3D style, which is why the tests check it before use.
    GX3CameraUnit3D* camera() const
    {
        GX3StyleUnit3D* style = layer(0)->styleUnit3D();
        return style ? style->cameraUnit() : nullptr;
    }
};

TEST(GXViewOrbitTest, DragOnTheRotateButtonOrbitsTheCameraInOneUndoStep)
{
    EditingCanvas3D canvas;
    ASSERT_TRUE(canvas.layer(0)->is3D());
    ASSERT_NE(canvas.camera(), nullptr);
    const Ogre::Vector3 before = canvas.camera()->position();
    const QRectF bounds = canvas.layer(0)->bounds();
    // The drag needs a button position worked out from the layer's frame, so the test is skipped
    // when the frame is too small.
    if (bounds.width() < 100)
        GTEST_SKIP() << "3D layers have no extent without a renderer";
    // The middle of the lower edge, since y grows upwards.
    const QPointF button(bounds.center().x(), bounds.y());
    canvas.drag(button, button + QPointF(40, 0));
    const Ogre::Vector3 after = canvas.camera()->position();
    EXPECT_GT((after - before).length(), 1e-3);
    // An orbit changes the direction from the origin but not the distance; the line before makes
    // sure that the camera moved at all.
    EXPECT_NEAR(after.length(), before.length(), 1e-2);
    EXPECT_EQ(canvas.document.undoManager()->undoActionName(), QStringLiteral("Rotate"));
    canvas.undoOnce();
    EXPECT_LT((canvas.camera()->position() - before).length(), 1e-3);
}

TEST(GXViewOrbitTest, AltWheelMovesTheCameraWithoutAnUndoStep)
{
    EditingCanvas3D canvas;
    ASSERT_NE(canvas.camera(), nullptr);
    const Ogre::Vector3 before = canvas.camera()->position();
    const QPointF at = canvas.at(canvas.layer(0)->bounds().center());
    // An angle delta of 120 is one notch of an ordinary wheel.
    QWheelEvent wheel(at, canvas.view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::AltModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas.view, &wheel);
    // One notch forward brings the camera 5 units nearer to the origin. The document counts as
    // edited although no undo step is made.
    EXPECT_NEAR(before.length() - canvas.camera()->position().length(), 5, 1e-3);
    EXPECT_TRUE(canvas.document.isDocumentEdited());
    EXPECT_FALSE(canvas.document.undoManager()->canUndo());
}

// ---- Split mode -------------------------------------------------------------------------

struct RunCase
{
    const char* letters; // w whitespace, t touched, u untouched
    // The expected runs as pairs of first letter and length.
    QList<std::pair<qsizetype, qsizetype>> runs;
};

class GXViewSplitRunsTest : public ::testing::TestWithParam<RunCase>
{};

// Builds the letter classes from the row's string and copies the resulting ranges into pairs,
// which can be compared as a list.
TEST_P(GXViewSplitRunsTest, Runs)
{
    QList<GXView::LetterClass> letters;
    for (const char* c = GetParam().letters; *c; ++c)
        letters << (*c == 'w' ? GXView::LetterClass::Whitespace
                              : *c == 't' ? GXView::LetterClass::Touched : GXView::LetterClass::Untouched);
    QList<std::pair<qsizetype, qsizetype>> runs;
    for (const GX3LayerConversion::CharacterRange& range : GXView::splitRuns(letters))
        runs.append({range.location, range.length});
    EXPECT_EQ(runs, GetParam().runs);
}

// Neighbours of the same class form one run. Whitespace joins the run before it, so "uuwtt" splits
// after the third letter, and leading whitespace joins the run that follows, so "wtt" stays whole.
// No letters give no runs.
INSTANTIATE_TEST_SUITE_P(
    Letters, GXViewSplitRunsTest,
    ::testing::Values(RunCase{"uuttu", {{0, 2}, {2, 2}, {4, 1}}},         // HELLO, band on LL: HE, LL, O
                      RunCase{"utuut", {{0, 1}, {1, 1}, {2, 2}, {4, 1}}}, // band on E and O: H, E, LL, O
                      RunCase{"uuwtt", {{0, 3}, {3, 2}}},                 // "AB CD", band on CD: "AB ", "CD"
                      RunCase{"wtt", {{0, 3}}}, RunCase{"", {}}));

// Leaving split mode with Escape must neither split the layer nor register a step.
TEST(GXViewSplitModeTest, EscapeEndsSplitModeWithoutChanges)
{
    EditCanvas canvas(1);
    canvas.view->setSelectedLayerIndexes(IndexSet{0});
    canvas.view->setSplitMode(true);
    QTest::keyClick(canvas.view, Qt::Key_Escape);
    EXPECT_FALSE(canvas.view->isSplitMode());
    EXPECT_EQ(canvas.document.layerCount(), 1);
    EXPECT_FALSE(canvas.document.undoManager()->canUndo());
}

TEST(GXViewSplitModeTest, BandSplitsTheTextLayerInOneUndoStep)
{
    EditCanvas canvas(0);
    std::shared_ptr<GX3Layer> text = GX3Layer::defaultLayer3D(false, canvas.document.size());
    text->setBounds(QRectF(20, 50, 200, 60));
    canvas.document.addLayer(text);
    canvas.view->drawingLayersCheck();
    // The split needs a layer made of letters, so the test is skipped if the default one cannot be
    // split.
    if (!GX3LayerConversion::canBeSplittedIntoLetters(*canvas.layer(0)))
        GTEST_SKIP() << "the default layer is not text";
    canvas.view->setSelectedLayerIndexes(IndexSet{0});
    const QImage before = canvas.pixels();
    canvas.view->setSplitMode(true);
    // A band over the left part of the layer only.
    canvas.drag(QPointF(10, 40), QPointF(40, 120));
    EXPECT_FALSE(canvas.view->isSplitMode());
    EXPECT_GE(canvas.document.layerCount(), 2);
    EXPECT_EQ(canvas.document.undoManager()->undoActionName(), QStringLiteral("Split into Letters"));
    canvas.undoOnce();
    EXPECT_EQ(canvas.document.layerCount(), 1);
    // The first image shows the layer selected, so it is selected again before the comparison; a
    // missing frame would make the images differ.
    canvas.view->setSelectedLayerIndexes(IndexSet{0});
    EXPECT_EQ(canvas.pixels(), before);
}

// ---- Context menu -----------------------------------------------------------------------

QStringList actionsOf(QMenu* menu)
{
    QStringList names;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            names << action->objectName();
    }
    return names;
}

// A selection and the groups of items that should appear for it, on top of those present in all
// cases.
struct MenuCase
{
    IndexSet selection;
    bool outlineOperations;
    bool group;
};

class GXViewContextMenuTest : public ::testing::TestWithParam<MenuCase>
{};

TEST_P(GXViewContextMenuTest, ItemsForTheSelection)
{
    EditCanvas canvas(3);
    const MenuCase& c = GetParam();
    canvas.view->setSelectedLayerIndexes(c.selection);
    // The caller owns the returned menu, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(canvas.view->contextMenu());
    const QStringList names = actionsOf(menu.get());
    for (const char* always : {"removeLayerFromMenu:", "duplicateLayerFromPopUpMenu:", "convertLayer2D3D:", "copyStyle:",
                               "applyStyle:", "editSelectedLayer:"})
        EXPECT_TRUE(names.contains(QLatin1String(always))) << always;
    // The four outline operations share one object name, so they are counted instead of looked up
    // one by one.
    EXPECT_EQ(names.count(QStringLiteral("combineLayersAction:")), c.outlineOperations ? 4 : 0);
    EXPECT_EQ(names.contains(QStringLiteral("groupUngroupSelection:")), c.group);
    EXPECT_EQ(menu->actions().first()->data().toInt(), -1);
    EXPECT_EQ(names.first(), QStringLiteral("removeLayerFromMenu:"));
    EXPECT_EQ(names.last(), QStringLiteral("editSelectedLayer:"));
}

// Combining and grouping both take at least two selected layers; with none or one, neither is
// offered.
INSTANTIATE_TEST_SUITE_P(Selections, GXViewContextMenuTest,
                         ::testing::Values(MenuCase{IndexSet{}, false, false}, MenuCase{IndexSet{0}, false, false},
                                           MenuCase{IndexSet{0, 1}, true, true},
                                           MenuCase{IndexSet{0, 1, 2}, true, true}));

// With this operation set, the usual layer items give way to a menu that is empty until a path is
// selected and then offers to reverse it.
TEST(GXViewContextMenuTest, PenToolMenu)
{
    EditCanvas canvas(1);
    canvas.view->setPtOperation(1);
    std::unique_ptr<QMenu> empty(canvas.view->contextMenu());
    EXPECT_TRUE(empty->actions().isEmpty());
    canvas.view->setPtSelectedPaths({0});
    std::unique_ptr<QMenu> one(canvas.view->contextMenu());
    EXPECT_EQ(actionsOf(one.get()), QStringList{QStringLiteral("reverseSelectedPaths:")});
}

// Copying needs only a layer in the document, because without a selection it takes the whole
// document. Cutting needs a selection.
TEST(GXViewContextMenuTest, CopyAndCutValidation)
{
    EditCanvas empty(0);
    EXPECT_FALSE(empty.view->validateMenuAction(QStringLiteral("copy:")));
    EditCanvas canvas(1);
    EXPECT_TRUE(canvas.view->validateMenuAction(QStringLiteral("copy:")));
    EXPECT_FALSE(canvas.view->validateMenuAction(QStringLiteral("cut:")));
    canvas.view->setSelectedLayerIndexes(IndexSet{0});
    EXPECT_TRUE(canvas.view->validateMenuAction(QStringLiteral("cut:")));
    EXPECT_TRUE(canvas.view->validateMenuAction(QStringLiteral("paste:")));
}

TEST(GXViewContextMenuTest, RightClickSelectsThenOpensTheMenu)
{
    EditCanvas canvas(2);
    canvas.view->setSelectedLayerIndexes(IndexSet{0});
    QTest::mouseClick(canvas.view, Qt::RightButton, Qt::NoModifier, canvas.at(QPointF(160, 70)));
    EXPECT_EQ(canvas.view->selectedLayerIndexes(), IndexSet{1});
    // The menu opens without blocking, so the test finds it as the active popup. It is closed
    // before the next click so that the later lookup cannot return this one.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(actionsOf(menu).contains(QStringLiteral("removeLayerFromMenu:")));
    menu->close();
    QTest::mouseClick(canvas.view, Qt::RightButton, Qt::NoModifier, canvas.at(QPointF(300, 250)));
    EXPECT_TRUE(canvas.view->selectedLayerIndexes().empty());
    // The click on empty canvas may or may not open a menu; the test accepts both and only cleans
    // up.
    if (auto* second = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
        second->close();
    EXPECT_FALSE(canvas.document.undoManager()->canUndo());
}

} // namespace
