// The shape editor's view through synthetic mouse and key events: fitting,
// the drawing tools, selection and snapping, point types, drawing, and the
// sheet's rulers.
#include "Sources/Window/ShapeEditor/GXEditIconsView.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/BezierPathEditIconsView.h"
#include "Sources/Window/ShapeEditor/GXEditIconsController.h"
#include "Sources/Window/ShapeEditor/GXEditIconsRuler.h"
#include "Tests/Support/TestWorkspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Builds one sub-path of straight lines; no points give an empty path. Closing adds a ClosePath
// and then a MoveTo back on the start, so a closed triangle has its points at 0 to 2, the
// ClosePath at 3 and the MoveTo at 4. The element indices in the tests below count on this.
BezierPath editViewPolyline(std::initializer_list<QPointF> points, bool closed = false)
{
    BezierPath path;
    bool first = true;
    for (const QPointF& p : points) {
        if (first)
            path.moveTo(p);
        else
            path.lineTo(p);
        first = false;
    }
    if (closed)
        path.closePath();
    return path;
}

// Twice the signed area of the main points (counter-clockwise positive).
double editViewSignedArea(const BezierPath& path)
{
    std::vector<QPointF> points;
    // A ClosePath is skipped, but the MoveTo that follows it on the start is kept. That brings the
    // list back to its first point, so the sum covers the closing edge without wrapping around. A
    // square of side 30 gives 1800 or -1800, depending on its direction.
    for (const BezierPath::Element& e : path.elements())
        if (e.type != BezierPathElement::ClosePath)
            points.push_back(e.endPoint());
    double area = 0;
    // Written as i + 1 < size so that an empty list ends the loop at once; size() - 1 would wrap
    // around to a huge number.
    for (size_t i = 0; i + 1 < points.size(); ++i)
        area += points[i].x() * points[i + 1].y() - points[i + 1].x() * points[i].y();
    return area;
}

// The default tolerance suits expected values written with two decimals, such as 22.93 for
// 22.9289. Tests of exact results use EXPECT_EQ instead.
void editViewExpectNear(const QPointF& actual, const QPointF& expected, double tolerance = 0.01)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << "x of " << actual.x() << "," << actual.y();
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << "y of " << actual.x() << "," << actual.y();
}

// Holds a shown, empty view of 400 by 300 and drives it with events sent straight to it. The mouse
// helpers take path coordinates, so a test can name the points of its outline directly. Tests that
// need known coordinates put their path in with useUnfitted, because loadBezierPath scales and
// moves it.
class GXEditIconsViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults));
        view = std::make_unique<GXEditIconsView>();
        // The size is set before the load, because a path is fitted to the view's size at that
        // moment. Loading nullopt leaves an empty drawing with the Line tool chosen, and the
        // drawing tests start clicking from that state.
        view->resize(400, 300);
        view->show();
        view->loadBezierPath(std::nullopt);
    }
    void TearDown() override
    {
        // The view goes first, while the workspace still has its locations; the locations are
        // taken back only after that.
        view.reset();
        GXWorkspace::setLocations({});
    }

    void send(QEvent::Type type, const QPointF& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The view maps the path position to its own widget position. sendEvent delivers at once,
        // so the path, the selection and the guides can be checked as soon as this returns.
        const QPointF local = view->widgetPoint(at);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, view->mapToGlobal(local), button, buttons, modifiers);
        QApplication::sendEvent(view.get(), &event);
    }
    void click(const QPointF& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // No move is sent between the two, so a tool sees a press and a release on the same spot,
        // unlike dragFromTo, which sends one move straight to the end point.
        send(QEvent::MouseButtonPress, at, modifiers);
        send(QEvent::MouseButtonRelease, at, modifiers);
    }
    void dragFromTo(const QPointF& from, const QPointF& to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        send(QEvent::MouseButtonPress, from, modifiers);
        send(QEvent::MouseMove, to, modifiers);
        send(QEvent::MouseButtonRelease, to, modifiers);
    }
    void key(int keyCode, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QEvent::Type type = QEvent::KeyPress)
    {
        // The event goes to the view itself, past focus and window shortcuts, so this tests the
        // view's own key handling. Shortcuts of the sheet need its actions instead.
        QKeyEvent event(type, keyCode, modifiers);
        QApplication::sendEvent(view.get(), &event);
    }
    // Puts a path in as it is (no fitting), with an empty history.
    void useUnfitted(const BezierPath& path, GXEditIconsView::Tool tool = GXEditIconsView::Tool::Select)
    {
        // The order counts: the history is emptied after the path is set, so nothing that setting
        // it may record is left, and a later canUndo() speaks only of the step under test.
        // Selected indices of the earlier path are dropped too.
        view->setBezierPath(path);
        view->undoManager()->removeAllActions();
        view->setSelection({});
        view->setActiveTool(tool);
    }
    QImage render(double ratio)
    {
        QImage image(int(view->width() * ratio), int(view->height() * ratio), QImage::Format_ARGB32_Premultiplied);
        // With the ratio set before the painter begins, drawing stays in view coordinates while
        // the image has ratio times as many pixels each way, 800 by 600 at ratio 2. Pixel lookups
        // in the tests therefore multiply by the ratio.
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        QPainter painter(&image);
        view->drawContents(painter);
        painter.end();
        return image;
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<GXEditIconsView> view;
};

} // namespace

TEST_F(GXEditIconsViewTest, ALoadedPathIsFittedAndRevertComesBackToIt)
{
    EXPECT_EQ(view->activeTool(), GXEditIconsView::Tool::Line);
    EXPECT_EQ(view->drawingState(), 0);
    // The insets leave 320 by 240. A 10 by 10 square could grow 32 times across but only 24 times
    // in height, so the height decides and both sides become 240.
    view->loadBezierPath(BezierPath::bezierPathWithRect(QRectF(0, 0, 10, 10)));
    const QRectF fitted = view->bezierPath().bounds();
    // Inside 400 x 300 inset by 40 and 30: a 240-point square in the middle.
    EXPECT_NEAR(fitted.height(), 240, 1e-9);
    EXPECT_NEAR(fitted.center().x(), 200, 1e-9);
    EXPECT_NEAR(fitted.center().y(), 150, 1e-9);
    EXPECT_EQ(view->activeTool(), GXEditIconsView::Tool::Select);
    EXPECT_EQ(view->drawingState(), 3);
    EXPECT_FALSE(view->undoManager()->canUndo());
    const BezierPath loaded = view->bezierPath();

    view->setSelection({1});
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_NE(view->bezierPath(), loaded);
    EXPECT_TRUE(view->undoManager()->canUndo());
    // Revert is no undo step: it puts the fitted path back, not the 10 by 10 one that was passed
    // in, and empties the history. The drawing state becomes 0 here, while loading the same path
    // left it at 3.
    view->revert();
    EXPECT_EQ(view->bezierPath(), loaded);
    EXPECT_EQ(view->drawingState(), 0);
    EXPECT_FALSE(view->undoManager()->canUndo());
}

TEST_F(GXEditIconsViewTest, StraightToolDrawsATriangleClosedOnItsStart)
{
    click(QPointF(10, 10));
    click(QPointF(100, 10));
    click(QPointF(100, 100));
    EXPECT_EQ(view->drawingState(), 2);
    // This click is about 2.2 away from the start at (10, 10), near enough to close the outline
    // instead of adding a fourth point. Closing also hands over to the Select tool.
    click(QPointF(11, 12));
    EXPECT_EQ(view->activeTool(), GXEditIconsView::Tool::Select);
    EXPECT_EQ(view->drawingState(), 3);
    EXPECT_TRUE(BezierPathEditIconsView::isClosed(view->bezierPath()));
    const auto points = BezierPathEditIconsView::mainPointsWithLastMoveTo(view->bezierPath(), false);
    ASSERT_TRUE(points);
    EXPECT_EQ(points->size(), 3u);

    EXPECT_EQ(view->undoManager()->undoActionName(), QStringLiteral("closePath"));
    // Closing and each line are steps of their own. The first undo only opens the triangle again;
    // the second takes away the line to (100, 100), which leaves (100, 10) as the last point.
    view->undo();
    EXPECT_FALSE(BezierPathEditIconsView::isClosed(view->bezierPath()));
    EXPECT_EQ(view->undoManager()->undoActionName(), QStringLiteral("lineTo"));
    view->undo();
    EXPECT_EQ(view->bezierPath().elements().back().endPoint(), QPointF(100, 10));
}

TEST_F(GXEditIconsViewTest, ShiftKeepsTheStraightSegmentOnFortyFiveDegreeSteps)
{
    click(QPointF(0, 0));
    // The direction to (50, 12) is about 13 degrees, and the nearest step of 45 is 0. The end
    // keeps its x of 50 and loses its y; it isn't turned at its full length, which would put it at
    // about 51.4.
    click(QPointF(50, 12), Qt::ShiftModifier);
    EXPECT_EQ(view->bezierPath().elements().back().endPoint(), QPointF(50, 0));
}

TEST_F(GXEditIconsViewTest, ChangingShiftDuringTheDragReRunsTheStep)
{
    click(QPointF(0, 0));
    // The button stays down from here to the release, and the Shift events come without a mouse
    // move. The view has to work from the last pointer position, (90, 13): about 8 degrees, so
    // Shift flattens it to (90, 0), and letting go of Shift restores (90, 13).
    send(QEvent::MouseButtonPress, QPointF(80, 13));
    send(QEvent::MouseMove, QPointF(90, 13));
    EXPECT_EQ(view->bezierPath().elements().back().endPoint(), QPointF(90, 13));
    // As the window system reports them: the state before the key, which
    // Qt turns into the state after it.
    key(Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(view->bezierPath().elements().back().endPoint(), QPointF(90, 0));
    key(Qt::Key_Shift, Qt::ShiftModifier, QEvent::KeyRelease);
    send(QEvent::MouseButtonRelease, QPointF(90, 13));
    EXPECT_EQ(view->bezierPath().elements().back().endPoint(), QPointF(90, 13));
}

TEST_F(GXEditIconsViewTest, CurvedToolPullsTheHandleAndUndoesTheGestureAtOnce)
{
    view->curveButtonClick();
    click(QPointF(0, 0));
    const BezierPath started = view->bezierPath();
    // The press places the point Q at (100, 0) and the end of the drag, L, is the handle going
    // out. The handle coming in is its mirror image through Q: 200 - 130 = 70 and 0 - 40 = -40.
    dragFromTo(QPointF(100, 0), QPointF(130, 40));
    const BezierPath::Element curve = view->bezierPath().elements().back();
    ASSERT_EQ(curve.type, BezierPathElement::CurveTo);
    EXPECT_EQ(curve.points[2], QPointF(100, 0));
    EXPECT_EQ(curve.points[1], QPointF(70, -40)); // 2Q - L
    // A drag of no length places the next point. The curve to it starts with the handle pulled out
    // in the gesture before, (130, 40), which the view has to remember between the two.
    dragFromTo(QPointF(200, 0), QPointF(200, 0));
    EXPECT_EQ(view->bezierPath().elements().back().points[0], QPointF(130, 40));

    // Each curve gesture is one step, press and drag together, so two undos lead back to the lone
    // start point and a third removes that as well.
    view->undo();
    view->undo();
    EXPECT_EQ(view->bezierPath(), started);
    view->undo();
    EXPECT_TRUE(view->bezierPath().isEmpty());
}

TEST_F(GXEditIconsViewTest, ShiftRectangleIsASquareTowardsThePointer)
{
    view->rectButtonClick();
    // The drag covers 40 to the left and 30 up. The shorter side wins, and the square stays on the
    // pointer's side of the start: x from 70 to 100 and y from 100 to 130.
    dragFromTo(QPointF(100, 100), QPointF(60, 130), Qt::ShiftModifier);
    const QRectF bounds = view->bezierPath().bounds();
    EXPECT_EQ(bounds, QRectF(70, 100, 30, 30));
    EXPECT_EQ(view->activeTool(), GXEditIconsView::Tool::Select);
    // The outline's direction isn't fixed. This drag, up and to the left, runs counter-clockwise;
    // the one below, down and to the right, runs clockwise.
    EXPECT_GT(editViewSignedArea(view->bezierPath()), 0);

    view->clearAll();
    // The tool has to be chosen again, since finishing the first rectangle switched to Select.
    view->rectButtonClick();
    dragFromTo(QPointF(100, 100), QPointF(140, 70));
    EXPECT_EQ(view->bezierPath().bounds(), QRectF(100, 70, 40, 30));
    EXPECT_LT(editViewSignedArea(view->bezierPath()), 0);
    view->undo();
    EXPECT_TRUE(view->bezierPath().isEmpty());
}

TEST_F(GXEditIconsViewTest, AddPointSplitsTheSegmentUnderThePress)
{
    useUnfitted(editViewPolyline({QPointF(0, 0), QPointF(100, 0)}), GXEditIconsView::Tool::Add);
    view->addButtonClick();
    // Only 2 away from the end point at (0, 0), this press adds nothing, and the Add tool stays
    // active for another try.
    click(QPointF(2, 0));
    EXPECT_EQ(view->bezierPath().elementCount(), 2);
    EXPECT_EQ(view->activeTool(), GXEditIconsView::Tool::Add);
    // The press is 2 off the line, and the new point lands on the line at (50, 0), not under the
    // pointer. A point that was really added ends the tool and brings back Select.
    click(QPointF(50, 2));
    ASSERT_EQ(view->bezierPath().elementCount(), 3);
    EXPECT_EQ(view->bezierPath().element(1).points[0], QPointF(50, 0));
    EXPECT_EQ(view->bezierPath().element(2).points[0], QPointF(100, 0));
    EXPECT_EQ(view->activeTool(), GXEditIconsView::Tool::Select);
}

TEST_F(GXEditIconsViewTest, APointAddedOnTheClosingSegmentKeepsTheSubPathClosed)
{
    useUnfitted(editViewPolyline({QPointF(0, 0), QPointF(100, 0), QPointF(100, 100)}, true),
                GXEditIconsView::Tool::Add);
    view->addButtonClick();
    // The press lies about 0.7 from the closing edge, which runs from (100, 100) back to (0, 0).
    // No LineTo stands for that edge, only the ClosePath, so the split has to add a point before
    // it and keep the ClosePath.
    click(QPointF(50, 51));
    EXPECT_TRUE(BezierPathEditIconsView::isClosed(view->bezierPath()));
    const auto points = BezierPathEditIconsView::mainPointsWithLastMoveTo(view->bezierPath(), false);
    ASSERT_TRUE(points);
    EXPECT_EQ(points->size(), 4u);
}

TEST_F(GXEditIconsViewTest, DraggedPointsSnapToTheGridAndThePoints)
{
    view->setGridVisible(true);
    view->setGridStep(50);
    // One drag of the point at (20, 120). grid shows or hides the grid, expectedX is where the
    // point has to be while the button is still down, and guide tells whether a vertical guide
    // shows at that place.
    struct Case
    {
        const char* name;
        double toX;
        Qt::KeyboardModifiers modifiers;
        bool grid;
        double expectedX;
        bool guide;
        double otherX; // another point of the outline, a target too
    };
    // A target 7 away catches the point and one 10 away doesn't. In the third case Ctrl keeps the
    // point at 57 although the outline's point at 54 is only 3 away. In the last the grid is
    // hidden, so Ctrl turns snapping on and the point at 54 is the target, not the grid line at
    // 50.
    const Case cases[] = {
        {"57 goes to the grid line", 57, Qt::NoModifier, true, 50, true, 240},
        {"60 is 10 away", 60, Qt::NoModifier, true, 60, false, 240},
        {"Ctrl switches snapping off", 57, Qt::ControlModifier, true, 57, false, 54},
        {"Ctrl switches it on without grid", 57, Qt::ControlModifier, false, 54, true, 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useUnfitted(editViewPolyline({QPointF(20, 120), QPointF(c.otherX, 250), QPointF(300, 250)}));
        view->setGridVisible(c.grid);
        view->setSelection({});
        const BezierPath before = view->bezierPath();
        send(QEvent::MouseButtonPress, QPointF(20, 120), c.modifiers);
        send(QEvent::MouseMove, QPointF(c.toX, 120), c.modifiers);
        // Checked before the release, because the guides are there only during the drag and the
        // release clears them.
        EXPECT_EQ(view->bezierPath().element(0).points[0].x(), c.expectedX);
        EXPECT_EQ(!view->snapGuidelinesX().empty(), c.guide);
        if (c.guide) {
            EXPECT_EQ(view->snapGuidelinesX().front().x(), c.expectedX);
        }
        send(QEvent::MouseButtonRelease, QPointF(c.toX, 120), c.modifiers);
        EXPECT_TRUE(view->snapGuidelinesX().empty());
        // One exact undo step.
        view->undo();
        EXPECT_EQ(view->bezierPath(), before);
    }
}

TEST_F(GXEditIconsViewTest, TheLaterTargetWins)
{
    view->setGridVisible(true);
    view->setGridStep(50);
    // The nearest target doesn't win: 54 is only 3 away from 57 and the grid line is 7 away, yet
    // the point ends on 50. The order in which the targets are tried decides.
    useUnfitted(editViewPolyline({QPointF(20, 120), QPointF(54, 250), QPointF(300, 250)}));
    dragFromTo(QPointF(20, 120), QPointF(57, 120));
    // The point at 54 and the grid line at 50 both qualify; the grid comes later.
    EXPECT_EQ(view->bezierPath().element(0).points[0].x(), 50);
}

TEST_F(GXEditIconsViewTest, ASeamPointTakesItsPartnerAlong)
{
    view->setGridVisible(false);
    // The last line returns to the start before the path is closed, so elements 0 and 3 lie on the
    // same spot. If a drag moved only one of them, the outline would come apart at the seam.
    useUnfitted(editViewPolyline({QPointF(100, 100), QPointF(200, 100), QPointF(150, 200), QPointF(100, 100)}, true));
    const BezierPath before = view->bezierPath();
    dragFromTo(QPointF(100, 100), QPointF(130, 80));
    EXPECT_EQ(view->bezierPath().element(0).points[0], QPointF(130, 80));
    EXPECT_EQ(view->bezierPath().element(3).points[0], QPointF(130, 80));
    view->undo();
    EXPECT_EQ(view->bezierPath(), before);
}

// A corner drawn as curves keeps its handles on its point: each drag on the
// point moves it (with its handles), the first drag and every later one, and
// never pulls a handle out of it.
TEST_F(GXEditIconsViewTest, DragsOnACornerWhoseHandlesLieOnItMoveThePoint)
{
    view->setGridVisible(false);
    BezierPath square;
    const QPointF corners[] = {{100, 100}, {200, 100}, {200, 200}, {100, 200}};
    square.moveTo(corners[0]);
    // curveTo takes the end point first and then the two handles, while an element stores the
    // handles in points[0] and points[1] and the end in points[2]. Each handle here lies on the
    // corner it belongs to, so the sides look straight. The index i % 4 brings the fourth curve
    // back to the first corner.
    for (int i = 1; i <= 4; ++i)
        square.curveTo(corners[i % 4], corners[i - 1], corners[i % 4]);
    square.closePath();
    useUnfitted(square);
    QPointF at = corners[1];
    // The corner goes from (200, 100) to (220, 90), (240, 80) and (260, 70). After each drag the
    // point, the handle before it in element 1 and the handle after it in element 2 have to be
    // together, or the next press would find a loose handle.
    for (int drag = 0; drag < 3; ++drag) {
        SCOPED_TRACE(drag);
        const QPointF to = at + QPointF(20, -10);
        dragFromTo(at, to);
        EXPECT_TRUE(view->isMainPointSelected());
        EXPECT_EQ(view->selection(), IndexSet{1});
        const BezierPath& path = view->bezierPath();
        EXPECT_EQ(path.element(1).points[2], to);
        EXPECT_EQ(path.element(1).points[1], to);
        EXPECT_EQ(path.element(2).points[0], to);
        at = to;
    }
    // A handle pulled off its point is taken where it lies.
    BezierPath pulled = view->bezierPath();
    const QPointF handles[] = {at + QPointF(0, 30), pulled.element(2).points[1], pulled.element(2).points[2]};
    // Replaces all three points of element 2, so the second handle and the end are passed back
    // unchanged. Only the first handle moves, to 30 above the corner that element 1 ends on.
    pulled.setAssociatedPoints(2, handles);
    useUnfitted(pulled);
    // Handles show only while a single curve point is selected, so the corner is selected before
    // its handle is dragged. The drag then moves the handle by (10, 10) and the corner stays.
    view->setSelection({1});
    dragFromTo(at + QPointF(0, 30), at + QPointF(10, 40));
    EXPECT_EQ(view->bezierPath().element(1).points[2], at);
    EXPECT_EQ(view->bezierPath().element(2).points[0], at + QPointF(10, 40));
}

TEST_F(GXEditIconsViewTest, RubberBandAndArrowNudgesAreUndoable)
{
    view->setGridVisible(false);
    useUnfitted(editViewPolyline({QPointF(100, 100), QPointF(200, 100), QPointF(150, 200)}, true));
    // The band holds (100, 100) and (200, 100) but not (150, 200). Index 4 is the MoveTo after the
    // ClosePath; it lies on the start point and has to be selected with it, so that both move
    // together.
    dragFromTo(QPointF(90, 90), QPointF(210, 110));
    EXPECT_EQ(view->selection(), (IndexSet{0, 1, 4}));
    const BezierPath before = view->bezierPath();
    // An arrow key moves by 1 and with Shift by 5: the point at (200, 100) goes to (199, 100) and
    // then to (199, 105). Each key press is its own undo step.
    key(Qt::Key_Left);
    key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(view->bezierPath().element(1).points[0], QPointF(199, 105));
    view->undo();
    EXPECT_EQ(view->bezierPath().element(1).points[0], QPointF(199, 100));
    view->undo();
    EXPECT_EQ(view->bezierPath(), before);
    // A press on nothing without a drag clears the selection.
    click(QPointF(300, 250));
    EXPECT_TRUE(view->selection().empty());
}

TEST_F(GXEditIconsViewTest, PointTypes)
{
    // Sharp on the middle of an open straight path.
    useUnfitted(editViewPolyline({QPointF(0, 0), QPointF(30, 0), QPointF(60, 30)}));
    view->setSelection({1});
    // Sharp turns both segments at the point into curves that still look straight, with handles at
    // a third and two thirds of each: 10 and 20 along the first, (40, 10) and (50, 20) on the
    // second.
    view->makeSharpPoint();
    BezierPath path = view->bezierPath();
    ASSERT_EQ(path.element(1).type, BezierPathElement::CurveTo);
    editViewExpectNear(path.element(1).points[0], QPointF(10, 0));
    editViewExpectNear(path.element(1).points[1], QPointF(20, 0));
    editViewExpectNear(path.element(2).points[0], QPointF(40, 10));
    editViewExpectNear(path.element(2).points[1], QPointF(50, 20));

    // Smooth on a corner of two straight segments.
    useUnfitted(editViewPolyline({QPointF(0, 0), QPointF(30, 0), QPointF(30, 30)}));
    view->setSelection({1});
    // The handles at the point lie on one line, halfway between the two directions, here at 45
    // degrees. Each is a third of its segment long, 10, so it is 7.07 off in x and in y. The far
    // handles stay on their segments, at (10, 0) and (30, 20).
    view->makeSmoothPoint();
    path = view->bezierPath();
    editViewExpectNear(path.element(1).points[0], QPointF(10, 0));
    editViewExpectNear(path.element(1).points[1], QPointF(22.93, -7.07));
    editViewExpectNear(path.element(2).points[0], QPointF(37.07, 7.07));
    editViewExpectNear(path.element(2).points[1], QPointF(30, 20));

    // Smooth between a line and a curve mirrors the curve's handle.
    BezierPath mixed = editViewPolyline({QPointF(0, 0), QPointF(30, 0)});
    mixed.curveTo(QPointF(60, 30), QPointF(40, 5), QPointF(50, 30));
    useUnfitted(mixed);
    view->setSelection({1});
    // The curve's handle (40, 5) is mirrored through the point (30, 0): 60 - 40 = 20 and 0 - 5 =
    // -5. Only the line becomes a curve; the existing curve must stay as it was.
    view->makeSmoothPoint();
    EXPECT_EQ(view->bezierPath().element(1).points[1], QPointF(20, -5));
    EXPECT_EQ(view->bezierPath().element(2), mixed.element(2));

    // Corner with nothing to straighten is still a step.
    useUnfitted(editViewPolyline({QPointF(0, 0), QPointF(30, 0), QPointF(60, 30)}));
    view->setSelection({1});
    view->makeCornerPoint();
    EXPECT_EQ(view->bezierPath(), editViewPolyline({QPointF(0, 0), QPointF(30, 0), QPointF(60, 30)}));
    EXPECT_TRUE(view->undoManager()->canUndo());

    // Sharp at an open end and smooth on a zero-length handle change nothing.
    useUnfitted(editViewPolyline({QPointF(0, 0), QPointF(30, 0), QPointF(60, 30)}));
    // The first point of an open path has no segment coming in, so there is nothing to make sharp,
    // and no empty step may be left in the history.
    view->setSelection({0});
    view->makeSharpPoint();
    EXPECT_EQ(view->bezierPath().element(0).type, BezierPathElement::MoveTo);
    EXPECT_FALSE(view->undoManager()->canUndo());
    BezierPath zero = editViewPolyline({QPointF(0, 0)});
    // The handle coming into (30, 0) lies on that point, so it has no direction that the other
    // handle could be lined up with.
    zero.curveTo(QPointF(30, 0), QPointF(0, 0), QPointF(30, 0));
    zero.curveTo(QPointF(60, 30), QPointF(40, 0), QPointF(60, 30));
    useUnfitted(zero);
    view->setSelection({1});
    view->makeSmoothPoint();
    EXPECT_EQ(view->bezierPath(), zero);
}

TEST_F(GXEditIconsViewTest, RemoveTakesTheSeamPartnerButNotAnotherSubPathsPoint)
{
    BezierPath path = editViewPolyline({QPointF(100, 100), QPointF(200, 100), QPointF(150, 200), QPointF(100, 100)}, true);
    // A second sub-path with a point on the same spot as the first's start.
    path.appendPath(editViewPolyline({QPointF(100, 100), QPointF(50, 50), QPointF(20, 120)}, true));
    useUnfitted(path);
    view->setSelection({0});
    // Three points lie on (100, 100): elements 0 and 3 of the first outline and the start of the
    // second. Removing element 0 takes 3 along, as they form one seam, and the one left belongs to
    // the second outline, which is matched by sub-path and not by position alone.
    view->removeButtonClick();
    const auto points = BezierPathEditIconsView::mainPointsWithLastMoveTo(view->bezierPath(), false);
    ASSERT_TRUE(points);
    EXPECT_EQ(std::count(points->begin(), points->end(), QPointF(100, 100)), 1);
    view->undo();
    EXPECT_EQ(view->bezierPath(), path);
}

TEST_F(GXEditIconsViewTest, SelectAllAndDuplicate)
{
    useUnfitted(editViewPolyline({QPointF(100, 100), QPointF(200, 100), QPointF(150, 200)}));
    key(Qt::Key_A, Qt::ControlModifier);
    // Select All on an open outline closes it first, and that is the step recorded here. The
    // element count below is taken after it, so it includes the ClosePath and the MoveTo behind
    // it.
    EXPECT_EQ(view->undoManager()->undoActionName(), QStringLiteral("closePath"));
    EXPECT_TRUE(view->isSelectedAll());
    const qsizetype count = view->bezierPath().elementCount();
    view->duplicate();
    // The closed triangle has 5 elements. The copy's first MoveTo takes the place of the trailing
    // one, which gives 9 instead of 10, so index 5 is the copy's second point: (200, 100) moved by
    // 5 both ways.
    EXPECT_EQ(view->bezierPath().elementCount(), 2 * count - 1);
    EXPECT_EQ(view->bezierPath().element(count).points[0], QPointF(205, 105));
}

TEST_F(GXEditIconsViewTest, KeysPickTheTools)
{
    key(Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(view->activeTool(), GXEditIconsView::Tool::Curve);
    key(Qt::Key_R, Qt::AltModifier);
    EXPECT_EQ(view->activeTool(), GXEditIconsView::Tool::Rect);
    key(Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(view->activeTool(), GXEditIconsView::Tool::Circle);
    key(Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(view->activeTool(), GXEditIconsView::Tool::Line);
    // An open sub-path closed by the rectangle tool's key is one undo step.
    click(QPointF(10, 10));
    click(QPointF(100, 10));
    click(QPointF(100, 100));
    // Choosing the rectangle tool closes the three-point outline first. One undo has to open it
    // again, without a separate step for the change of tool.
    key(Qt::Key_R, Qt::AltModifier);
    EXPECT_TRUE(BezierPathEditIconsView::isClosed(view->bezierPath()));
    view->undo();
    EXPECT_FALSE(BezierPathEditIconsView::isClosed(view->bezierPath()));
    // The plus on the number pad arrives with KeypadModifier set, and the shortcut has to match
    // all the same.
    key(Qt::Key_Plus, Qt::AltModifier | Qt::KeypadModifier);
    EXPECT_EQ(view->activeTool(), GXEditIconsView::Tool::Add);
    key(Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(view->activeTool(), GXEditIconsView::Tool::Select);
    key(Qt::Key_Space, Qt::AltModifier);
    EXPECT_TRUE(view->bezierPath().isEmpty());
}

TEST_F(GXEditIconsViewTest, PixelsAtRatiosOneAndTwo)
{
    view->setGridVisible(true);
    view->setGridStep(72);
    // The lines run both ways from the origin at 100 in steps of 72: 28, 100, 172, 244, 316 and
    // 388. That is six, the whole part of 400 / 72, which is 5, plus one.
    view->setRulerOriginOffsets(100, 0);
    const std::vector<double> lines = view->gridLinesX();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], 28);
    EXPECT_EQ(lines[1], 100);
    EXPECT_EQ(lines[2], 172);
    EXPECT_EQ(lines.size(), size_t(400 / 72) + 1);
    for (double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage image = render(ratio);
        // This row is 36 above the bottom edge, half a grid step, so it stays clear of the
        // horizontal lines and only vertical ones cross it. Grey 0.85 is 0.85 * 255, about 217,
        // and a grid line has to be darker than 214.
        const int row = int((300 - 36) * ratio);
        // Background grey 0.85 away from the grid; the grid lines at 28 and 100.
        EXPECT_NEAR(qGray(image.pixel(int(50 * ratio), row)), 217, 1);
        EXPECT_LT(qGray(image.pixel(int(28 * ratio), row)), 214);
        EXPECT_LT(qGray(image.pixel(int(100 * ratio), row)), 214);
    }

    // The snap guide is one device pixel wide at both ratios.
    view->setRulerOriginOffsets(0, 0);
    view->setGridStep(50);
    useUnfitted(editViewPolyline({QPointF(20, 120), QPointF(300, 250), QPointF(380, 280)}));
    send(QEvent::MouseButtonPress, QPointF(20, 120));
    // 57 snaps to the grid line at 50. The button stays down until both pictures are taken,
    // because the release would clear the guide.
    send(QEvent::MouseMove, QPointF(57, 120));
    ASSERT_FALSE(view->snapGuidelinesX().empty());
    for (double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage image = render(ratio);
        int widest = 0;
        // Counts the magenta pixels of each row and keeps the largest count. Exactly 1 is asked
        // for: 0 would mean no guide, and 2 at ratio 2 would mean a line one point wide instead of
        // one device pixel.
        for (int y = int(10 * ratio); y < int(60 * ratio); ++y) {
            int magenta = 0;
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                magenta += qRed(p) > 200 && qBlue(p) > 200 && qGreen(p) < 80;
            }
            widest = std::max(widest, magenta);
        }
        EXPECT_EQ(widest, 1);
    }
    send(QEvent::MouseButtonRelease, QPointF(57, 120));

    // One selected curve point shows its handles; two show none.
    BezierPath curves = editViewPolyline({QPointF(50, 150)});
    curves.curveTo(QPointF(150, 150), QPointF(80, 220), QPointF(120, 220));
    curves.curveTo(QPointF(250, 150), QPointF(180, 80), QPointF(220, 80));
    curves.lineTo(QPointF(300, 150));
    useUnfitted(curves);
    // Counts nearly pure blue pixels, the colour handles are drawn in. It renders on each call, so
    // it sees the selection set just before.
    auto handlePixels = [&] {
        const QImage image = render(1.0);
        int blue = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                blue += qRed(p) < 30 && qGreen(p) < 30 && qBlue(p) > 240;
            }
        return blue;
    };
    view->setSelection({1});
    EXPECT_GT(handlePixels(), 0);
    view->setSelection({1, 2});
    EXPECT_EQ(handlePixels(), 0);
}

TEST_F(GXEditIconsViewTest, RulersAndTheSheet)
{
    const auto& units = GXEditIconsRuler::registeredUnits();
    ASSERT_EQ(units.size(), 4u);
    struct Row
    {
        const char* name;
        const char* abbreviation;
        double points;
    };
    const Row rows[] = {{"Popuguys", "ppg", 50}, {"Inches", "in", 72}, {"Centimeters", "cm", 28.35}, {"Points", "pt", 1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(units[i].name, QString::fromLatin1(rows[i].name));
        EXPECT_EQ(units[i].abbreviation, QString::fromLatin1(rows[i].abbreviation));
        EXPECT_EQ(units[i].pointsPerUnit, rows[i].points);
    }
    // Codes 2 and 3 both mean points, and an unknown code such as 9 falls back to the same unit as
    // 0. The grid step doesn't follow the ruler unit: it is 72 for code 1 and 50 for the others,
    // centimetres included.
    const std::pair<qint32, const char*> mapping[] = {
        {0, "Popuguys"}, {1, "Inches"}, {2, "Points"}, {3, "Points"}, {4, "Centimeters"}, {9, "Popuguys"}};
    for (auto [unit, name] : mapping) {
        EXPECT_EQ(GXEditIconsController::rulerUnitForDocumentUnit(unit), QString::fromLatin1(name));
        EXPECT_EQ(GXEditIconsController::gridStepForDocumentUnit(unit), unit == 1 ? 72 : 50);
    }

    // A window that shows no document gives points; the markers follow the pointer.
    GXEditIconsController sheet;
    QWidget plain;
    plain.resize(700, 700);
    plain.show();
    // -1 isn't a code that Cancel gives, so the 0 checked at the end shows that the callback
    // really ran.
    int code = -1;
    sheet.showPanelForWindow(&plain, BezierPath::bezierPathWithRect(QRectF(0, 0, 40, 20)),
                             [&code](int returnCode) { code = returnCode; });
    EXPECT_EQ(sheet.horizontalRuler()->measurementUnits(), QStringLiteral("Points"));
    EXPECT_EQ(sheet.view()->gridStep(), 50);
    // The sheet's view is 450 high. Widget positions count down from the top and the vertical
    // ruler counts up from the bottom, so a pointer at 370 puts its marker at 80.
    QMouseEvent move(QEvent::MouseMove, QPointF(120, 450 - 80), sheet.view()->mapToGlobal(QPointF(120, 370)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(sheet.view(), &move);
    EXPECT_EQ(sheet.horizontalRuler()->markerLocation(), std::optional<double>(120));
    EXPECT_EQ(sheet.verticalRuler()->markerLocation(), std::optional<double>(80));

    // Help opens the page we ship.
    QUrl opened;
    // Replaces the opener, so help() only hands over its address and no browser starts during the
    // test.
    sheet.setUrlOpener([&opened](const QUrl& url) {
        opened = url;
        return true;
    });
    sheet.help();
    EXPECT_TRUE(opened.isLocalFile());
    EXPECT_TRUE(opened.toLocalFile().endsWith(QStringLiteral("Help/layers_vector_editor.html")));

    // Ctrl+Z in the sheet is the editor's own undo.
    auto* undo = sheet.window()->findChild<QAction*>(QStringLiteral("editIconsUndo"));
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->shortcut(), QKeySequence(QKeySequence::Undo));
    const BezierPath loaded = sheet.bezierPath();
    sheet.view()->setSelection({1});
    sheet.view()->nudge(QPointF(5, 0));
    undo->trigger();
    EXPECT_EQ(sheet.bezierPath(), loaded);

    // Ctrl+D duplicates the wholly selected outline.
    auto* duplicate = sheet.window()->findChild<QAction*>(QStringLiteral("editIconsDuplicate"));
    ASSERT_NE(duplicate, nullptr);
    EXPECT_EQ(duplicate->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    sheet.view()->selectAll();
    // As in the view's own test, the copy's first MoveTo replaces the trailing one, so the result
    // is one short of double.
    const qsizetype elements = sheet.bezierPath().elementCount();
    duplicate->trigger();
    EXPECT_EQ(sheet.bezierPath().elementCount(), 2 * elements - 1);

    sheet.button(QStringLiteral("cancelButton"))->click();
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(sheet.window()->isVisible());
}

TEST_F(GXEditIconsViewTest, TheKeptPictureMatchesAFreshOneAfterEachChange)
{
    view->setGridVisible(true);
    view->setGridStep(50);
    // A curved closed sub-path with its seam, and an open straight one.
    BezierPath path = editViewPolyline({QPointF(60, 60)});
    path.curveTo(QPointF(200, 70), QPointF(100, 20), QPointF(160, 20));
    path.curveTo(QPointF(180, 200), QPointF(250, 120), QPointF(240, 180));
    path.lineTo(QPointF(60, 60));
    path.closePath();
    path.appendPath(editViewPolyline({QPointF(260, 40), QPointF(350, 90), QPointF(300, 260)}));
    useUnfitted(path);
    // Fills the kept picture once, so that the first drag step is already drawn as a change on top
    // of it.
    render(1.0);

    // What the view shows after a change, drawn on top of the kept picture,
    // against the same state drawn from nothing (a change of pixel ratio
    // starts the picture anew).
    auto expectSameAsFresh = [&](const char* what) {
        SCOPED_TRACE(what);
        // The kept picture has to be taken first. The render at ratio 2 is there only to throw it
        // away, and the last render builds it again at ratio 1, where the next change starts from
        // it.
        const QImage kept = render(1.0);
        render(2.0);
        const QImage fresh = render(1.0);
        int worst = 0;
        for (int y = 0; y < kept.height(); ++y)
            for (int x = 0; x < kept.width(); ++x) {
                const QRgb a = kept.pixel(x, y);
                const QRgb b = fresh.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        // An edge drawn in a part of its own rounds its antialiasing a
        // shade differently; anything missed or stale shows as far more.
        EXPECT_LE(worst, 4);
    };

    // Dragging the seam point across a grid line: guides come and go.
    send(QEvent::MouseButtonPress, QPointF(60, 60));
    send(QEvent::MouseMove, QPointF(73, 67));
    expectSameAsFresh("first drag step");
    // An x of 96 is 4 from the grid line at 100, so the point snaps and a guide appears. At 120,
    // in the next step, it is 20 away, and the guide has to vanish from the picture without a
    // trace.
    send(QEvent::MouseMove, QPointF(96, 61));
    ASSERT_FALSE(view->snapGuidelinesX().empty());
    expectSameAsFresh("snapped with a guide");
    send(QEvent::MouseMove, QPointF(120, 85));
    expectSameAsFresh("away from the guide");
    send(QEvent::MouseButtonRelease, QPointF(120, 85));
    expectSameAsFresh("released");
    // One curve point with its handles, then two points without.
    view->setSelection({1});
    expectSameAsFresh("handles shown");
    view->setSelection({1, 6});
    expectSameAsFresh("handles gone");
    // The rubber band.
    send(QEvent::MouseButtonPress, QPointF(380, 290));
    send(QEvent::MouseMove, QPointF(250, 150));
    expectSameAsFresh("rubber band");
    send(QEvent::MouseButtonRelease, QPointF(250, 150));
    expectSameAsFresh("band released");
    // Undo puts the whole drag back.
    view->undo();
    expectSameAsFresh("undone");
}

TEST_F(GXEditIconsViewTest, TheSheetsItemsAskTheViewAndTheButtonsShowPictures)
{
    GXEditIconsController sheet;
    QWidget plain;
    plain.resize(700, 700);
    plain.show();
    sheet.showPanelForWindow(&plain, std::nullopt, [](int) {});
    GXEditIconsView* editor = sheet.view();
    auto item = [&](const char* name) { return sheet.window()->findChild<QAction*>(QString::fromLatin1(name)); };
    QAction* undo = item("editIconsUndo");
    QAction* redo = item("editIconsRedo");
    QAction* selectAll = item("editIconsSelectAll");
    QAction* duplicate = item("editIconsDuplicate");
    ASSERT_TRUE(undo && redo && selectAll && duplicate);
    EXPECT_EQ(sheet.commands().size(), 4u);

    // An empty drawing: nothing to undo, redo or select; Duplicate always.
    EXPECT_FALSE(editor->validateMenuItem(undo));
    EXPECT_FALSE(editor->validateMenuItem(redo));
    EXPECT_FALSE(editor->validateMenuItem(selectAll));
    EXPECT_TRUE(editor->validateMenuItem(duplicate));
    QAction stranger;
    stranger.setProperty("action", QByteArray("delete:"));
    EXPECT_FALSE(editor->validateMenuItem(&stranger));
    // An item that may not run does nothing.
    selectAll->trigger();
    // Select All would record a closePath step if it closed an outline, so the empty history shows
    // that the trigger was stopped.
    EXPECT_FALSE(editor->undoManager()->canUndo());

    editor->rectButtonClick();
    // The fixture's helpers act on the fixture's own view, so these events are built by hand for
    // the sheet's. The positions are widget coordinates here, with y counting down.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), editor->mapToGlobal(QPointF(100, 100)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 160), editor->mapToGlobal(QPointF(200, 160)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor, &move);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(200, 160), editor->mapToGlobal(QPointF(200, 160)),
                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(editor, &up);
    EXPECT_TRUE(editor->validateMenuItem(undo));
    EXPECT_TRUE(editor->validateMenuItem(selectAll));
    undo->trigger();
    EXPECT_TRUE(editor->bezierPath().isEmpty());
    EXPECT_TRUE(editor->validateMenuItem(redo));
    redo->trigger();
    EXPECT_FALSE(editor->bezierPath().isEmpty());
    selectAll->trigger();
    EXPECT_TRUE(editor->isSelectedAll());

    // The tool buttons show pictures, and the point-type button and the
    // corner between the rulers each keep a menu of their own, with the
    // point types' pictures; the menus' items may always run.
    for (const char* name : {"selectButton", "lineButton", "curveButton", "rectButton", "circleButton", "addButton",
                             "removeButton", "choosePointTypeButton", "clearAllButton", "gridVisibleButton",
                             "popUpCornerButton"}) {
        SCOPED_TRACE(name);
        QAbstractButton* button = sheet.button(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->icon().isNull());
    }
    QAbstractButton* pointType = sheet.button(QStringLiteral("choosePointTypeButton"));
    QAbstractButton* corner = sheet.button(QStringLiteral("popUpCornerButton"));
    EXPECT_EQ(editor->control(GXEditIconsView::Control::Corner), corner);
    // Both menus are asked for before either is read. Each is kept under the button it was opened
    // from, and pointTypeMenu() without a button gives the point-type button's, even though the
    // corner's was asked for last.
    editor->choosePointType(pointType, false);
    editor->choosePointType(corner, false);
    EXPECT_EQ(editor->activeTool(), GXEditIconsView::Tool::ChoosePointType);
    QMenu* fromButton = editor->pointTypeMenu(pointType);
    QMenu* fromCorner = editor->pointTypeMenu(corner);
    ASSERT_TRUE(fromButton && fromCorner);
    EXPECT_NE(fromButton, fromCorner);
    EXPECT_EQ(editor->pointTypeMenu(), fromButton);
    const QList<QAction*> types = fromCorner->actions();
    ASSERT_EQ(types.size(), 3);
    // The order matters as much as the titles, because the tests trigger the sharp point by its
    // index, 2.
    const char* const titles[] = {"Lines with Corner Point", "Curves with Smooth Point", "Curves with Sharp Point"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(types[i]->text(), QString::fromLatin1(titles[i]));
        EXPECT_FALSE(types[i]->icon().isNull());
        EXPECT_TRUE(editor->validateMenuItem(types[i]));
    }
    // The corner's menu converts the one selected point like the button's.
    BezierPath straight;
    straight.moveTo(QPointF(0, 0));
    straight.lineTo(QPointF(30, 0));
    straight.lineTo(QPointF(60, 30));
    editor->setBezierPath(straight);
    editor->setSelection({1});
    types[2]->trigger();
    EXPECT_EQ(editor->bezierPath().element(1).type, BezierPathElement::CurveTo);
    sheet.button(QStringLiteral("cancelButton"))->click();
}

TEST_F(GXEditIconsViewTest, AnUntidyOutlineIsTidiedOnLoading)
{
    // A leading sub-path with nothing in it, before a triangle.
    BezierPath untidy;
    // A MoveTo closed at once makes a sub-path without a single segment. The check on element 1
    // below makes sure that appending the triangle hasn't already dropped it, or the load would
    // have nothing to tidy.
    untidy.moveTo(QPointF(5, 5));
    untidy.closePath();
    untidy.appendPath(editViewPolyline({QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)}, true));
    ASSERT_EQ(untidy.element(1).type, BezierPathElement::ClosePath);
    view->loadBezierPath(untidy);
    const BezierPath& loaded = view->bezierPath();
    ASSERT_GE(loaded.elementCount(), 2);
    EXPECT_EQ(loaded.element(0).type, BezierPathElement::MoveTo);
    // A LineTo directly after the first MoveTo shows that the empty sub-path is gone, since its
    // ClosePath stood in this place before.
    EXPECT_EQ(loaded.element(1).type, BezierPathElement::LineTo);
    const auto points = BezierPathEditIconsView::mainPointsWithLastMoveTo(loaded, false);
    ASSERT_TRUE(points);
    EXPECT_EQ(points->size(), 3u);
    // Select All takes the close-path too; the point types ask no main point
    // of it and leave the outline whole.
    view->selectAll();
    ASSERT_EQ(view->bezierPath().element(3).type, BezierPathElement::ClosePath);
    // Selects the ClosePath alone. It has no end point to convert, so the three calls below must
    // each pass over it; turning it into a curve or a line would open the triangle.
    view->setSelection({3});
    view->makeSharpPoint();
    view->makeSmoothPoint();
    view->makeCornerPoint();
    EXPECT_TRUE(BezierPathEditIconsView::isClosed(view->bezierPath()));
}
