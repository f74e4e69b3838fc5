// The pen tool's overlay repaints only the marks a drag step changed: after
// every kind of drag its picture is, pixel for pixel, the one a whole redraw
// makes. CTest runs these also at pixel ratios 2 and 1.5.
#include "Tests/Sources/Canvas/GXPenRoundPathsCanvas.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Called on the class rather than on a canvas, so rows that press at a sub-path's centre can
// ignore the canvas they are handed.
QPointF repaintCentre(int path)
{
    return GXPenRoundPathsCanvas::centre(path);
}

// The round paths with the pen tool's layer set, painted as the event loop
// would after every event.
class PenRepaintCanvas : public GXPenRoundPathsCanvas
{
public:
    PenRepaintCanvas()
    {
        // The layer is set before the first grab, so that the overlay has been painted once before
        // an event arrives and later steps have a picture to build on.
        view().setPtOperationLayer(&pen());
        view().grab();
    }

    // Zoomed, with a document point in the middle of the viewport.
    void zoom(double factor, const QPointF& around)
    {
        // The scale has to change first, because documentToWidget() is read right after it and the
        // scroll values are in the zoomed widget's pixels.
        view().setCurrentScale(factor);
        const QPoint at = view().documentToWidget().map(around).toPoint();
        // Half the viewport is taken off to centre the point: at x 1000 in a viewport 600 wide,
        // the bar goes to 700. A scroll bar clamps its value, so a point near the document's edge
        // ends up off centre.
        area().horizontalScrollBar()->setValue(at.x() - area().viewport()->width() / 2);
        area().verticalScrollBar()->setValue(at.y() - area().viewport()->height() / 2);
        view().grab();
    }

    // One mouse event, then the canvas painted as the event loop would.
    void send(QEvent::Type type, const QPointF& point, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
    {
        // The position stays a QPointF, so a zoomed drag can move by fractions of a document unit
        // without being rounded first.
        const QPointF local = view().documentToWidget().map(point);
        QMouseEvent event(type, local, view().mapToGlobal(local), Qt::LeftButton, buttons, modifiers);
        // sendEvent() handles the event before it returns, so the grab below already sees its
        // effect and steps are never merged.
        QCoreApplication::sendEvent(&view(), &event);
        view().grab();
    }
    void click(const QPointF& point, Qt::KeyboardModifiers modifiers)
    {
        send(QEvent::MouseButtonPress, point, Qt::LeftButton, modifiers);
        // The buttons argument is the state after the event, hence NoButton on the release
        // although the left button caused it.
        send(QEvent::MouseButtonRelease, point, Qt::NoButton, modifiers);
    }
};

// The overlay's picture against the one a whole redraw makes now.
void expectSameAsWholeRedraw(GXView& view, const char* when)
{
    CALayer& overlay = *view.overlayLayer();
    // A deep copy taken before the redraw is forced; otherwise the picture under test could be
    // lost to the one it is compared with.
    const QImage shown = overlay.contents().copy();
    // Marking the whole overlay and displaying it at once counts as a whole redraw, so a caller
    // that compares displayCount() must read it again after this helper.
    overlay.setNeedsDisplay();
    overlay.displayIfNeeded();
    const QImage whole = overlay.contents();
    // Equal sizes are required before the loop, which reads both images with the same coordinates.
    // A failed ASSERT leaves just this helper; the calling test carries on.
    ASSERT_EQ(shown.size(), whole.size()) << when;
    ASSERT_FALSE(shown.isNull()) << when;
    int differing = 0;
    QRect where;
    for (int y = 0; y < whole.height(); ++y) {
        for (int x = 0; x < whole.width(); ++x) {
            if (shown.pixel(x, y) != whole.pixel(x, y)) {
                ++differing;
                where |= QRect(x, y, 1, 1);
            }
        }
    }
    // The count must be exactly zero, with no tolerance for antialiasing. The rectangle is the
    // union of the differing pixels and shows which mark was left stale.
    EXPECT_EQ(differing, 0) << when << ": differing pixels within (" << where.x() << ", " << where.y() << ") "
                            << where.width() << " × " << where.height() << " at pixel ratio "
                            << view.devicePixelRatioF();
}

} // namespace

// One drag sequence. Positions that depend on the canvas are functions, since the table is built
// before a canvas exists; an empty clicks function means nothing is selected beforehand.
struct PenRepaintCase
{
    const char* name;
    double zoom;
    bool convert;
    // Clicks before the drag, with their modifiers (a selection).
    std::function<QList<QPointF>(const PenRepaintCanvas&)> clicks;
    Qt::KeyboardModifiers clickModifiers;
    std::function<QPointF(const PenRepaintCanvas&)> press;
    // The drag's positions, as offsets from the press (document units).
    QList<QPointF> offsets;
    Qt::KeyboardModifiers modifiers;
};

class GXViewPenOverlayRepaintTest : public ::testing::TestWithParam<PenRepaintCase>
{};

TEST_P(GXViewPenOverlayRepaintTest, EveryStepEqualsAWholeRedraw)
{
    const PenRepaintCase& row = GetParam();
    // Makes sure that the scale factor of 2 really reached the view; without this the run could
    // pass while testing ratio 1 again.
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("2")) {
        PenRepaintCanvas probe;
        ASSERT_DOUBLE_EQ(probe.view().devicePixelRatioF(), 2.0);
    }
    PenRepaintCanvas canvas;
    GXView& view = canvas.view();
    if (row.convert)
        view.penToolConvertDot(nullptr);
    else
        view.penToolMove(nullptr);
    // Choosing a tool may leave the view without an operation layer, so the pen layer is put back
    // if it is gone.
    if (!view.ptOperationLayer())
        view.setPtOperationLayer(&canvas.pen());
    // Zooming around the press keeps the place where the drag happens inside the viewport.
    if (row.zoom != 1.0)
        canvas.zoom(row.zoom, row.press(canvas));
    if (row.clicks) {
        for (const QPointF& point : row.clicks(canvas))
            canvas.click(point, row.clickModifiers);
    }
    // Whatever the tool choice, zoom and clicks left to paint is painted here, so that the count
    // and picture taken next belong to the state before the drag.
    view.grab();
    CALayer& overlay = *view.overlayLayer();
    const QImage start = overlay.contents().copy();
    const quint64 wholeRedraws = overlay.displayCount();

    const QPointF press = row.press(canvas);
    canvas.send(QEvent::MouseButtonPress, press, Qt::LeftButton, row.modifiers);
    for (const QPointF& offset : row.offsets)
        canvas.send(QEvent::MouseMove, press + offset, Qt::LeftButton, row.modifiers);
    // Every step repainted only the marks that changed.
    EXPECT_EQ(overlay.displayCount(), wholeRedraws);
    // Guards against an empty success: a drag that hit nothing would also need no whole redraw and
    // match one.
    EXPECT_NE(overlay.contents(), start) << "the drag changed nothing on the overlay";
    expectSameAsWholeRedraw(view, "while dragging");

    // Two more steps from the whole picture, then the release.
    const quint64 afterCheck = overlay.displayCount();
    // Steps away and back, so old marks must be erased and redrawn in place: with a last offset of
    // (-30, 45) the drag goes to (-27, 43) and returns. The offsets list must not be empty.
    canvas.send(QEvent::MouseMove, press + row.offsets.last() + QPointF(3, -2), Qt::LeftButton, row.modifiers);
    canvas.send(QEvent::MouseMove, press + row.offsets.last(), Qt::LeftButton, row.modifiers);
    canvas.send(QEvent::MouseButtonRelease, press + row.offsets.last(), Qt::NoButton, row.modifiers);
    // Work posted by the release is delivered before the last grab, so its repainting is part of
    // what is counted and compared.
    QCoreApplication::processEvents();
    view.grab();
    EXPECT_EQ(overlay.displayCount(), afterCheck);
    expectSameAsWholeRedraw(view, "after the release");
}

// The band's dashes start at the press's corner: dragged along x only, the
// edges through that corner keep their dashes, and the step repaints the
// moved edge and the far ends of the two along x, nothing of the edge that
// stays nor the middle of the others.
TEST(GXViewPenOverlayBandRepaintTest, AnEdgeThatStaysIsNotRepainted)
{
    PenRepaintCanvas canvas;
    GXView& view = canvas.view();
    view.penToolMove(nullptr);
    if (!view.ptOperationLayer())
        view.setPtOperationLayer(&canvas.pen());
    const QPointF press(20, 20);
    canvas.send(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::NoModifier);
    canvas.send(QEvent::MouseMove, QPointF(300, 300), Qt::LeftButton, Qt::NoModifier);
    // What that step left to repaint, repainted.
    view.grab();
    // Kept as the picture on screen before the next step; the two partial renders below are drawn
    // over it.
    QImage screen = view.grab().toImage();
    CALayer& overlay = *view.overlayLayer();
    const quint64 wholeRedraws = overlay.displayCount();

    const QPointF local = view.documentToWidget().map(QPointF(301, 300));
    // Sent by hand, since send() would grab the view and leave no pending region to examine.
    QMouseEvent move(QEvent::MouseMove, local, view.mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
    // Delivers the view's queued calls but not its paint events, so the region is complete and
    // still unpainted.
    QCoreApplication::sendPostedEvents(&view, QEvent::MetaCall);
    const QRegion dirty = view.pendingDirtyRegion();
    const auto at = [&view](double x, double y) { return view.documentToWidget().map(QPointF(x, y)).toPoint(); };
    // The band runs from 20 to 300, so 160 is the middle of an edge, well away from the corners
    // that do change.
    EXPECT_TRUE(dirty.contains(at(301, 160))) << "the moved edge";
    EXPECT_TRUE(dirty.contains(at(300, 20))) << "the moving end of the edge through the press";
    EXPECT_FALSE(dirty.contains(at(20, 160))) << "the edge that stays";
    EXPECT_FALSE(dirty.contains(at(160, 20))) << "the middle of an edge along x";
    EXPECT_FALSE(dirty.contains(at(160, 300))) << "the middle of the other edge along x";
    // render() puts the region's top left corner at the given offset, so passing that same corner
    // keeps each pixel in its own place on the screen image.
    view.render(&screen, dirty.boundingRect().topLeft(), dirty);

    // A step along both axes moves two edges: the canvas repainted only
    // there, strip by strip, shows what a whole repaint shows.
    const QPointF diagonal = view.documentToWidget().map(QPointF(305, 304));
    // From (301, 300) to (305, 304) both edges away from the press move, one along x and one along
    // y.
    QMouseEvent step(QEvent::MouseMove, diagonal, view.mapToGlobal(diagonal), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &step);
    QCoreApplication::sendPostedEvents(&view, QEvent::MetaCall);
    const QRegion strips = view.pendingDirtyRegion();
    // With a single rectangle, the render would cover the band's inside too and prove nothing
    // about painting in strips.
    ASSERT_GT(strips.rectCount(), 1);
    view.render(&screen, strips.boundingRect().topLeft(), strips);
    const QImage whole = view.grab().toImage();
    ASSERT_EQ(screen.size(), whole.size());
    int differing = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x)
            differing += screen.pixel(x, y) != whole.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0) << "pixels of the canvas differ from a whole repaint";
    // Checked before the comparison below, which redraws the overlay itself.
    EXPECT_EQ(overlay.displayCount(), wholeRedraws);
    expectSameAsWholeRedraw(view, "after a step along both axes");
    canvas.send(QEvent::MouseButtonRelease, QPointF(305, 304), Qt::NoButton, Qt::NoModifier);
}

// The offsets mix long jumps, one-unit steps, returns and reversals. RubberBand, for instance,
// shrinks from (300, 330) to (120, 150) and then moves one unit along x. Row names become test
// names, so they hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    DragSequences, GXViewPenOverlayRepaintTest,
    ::testing::Values(
        PenRepaintCase{"OnePoint", 1.0, false, nullptr, Qt::NoModifier,
                       [](const PenRepaintCanvas& c) { return c.point(0, 0); },
                       {{5, 3}, {12, 7}, {40, -20}, {41, -19}, {2, 1}, {0, 0}, {-30, 45}},
                       Qt::NoModifier},
        PenRepaintCase{"AHandleOfASelectedPoint", 1.0, false,
                       [](const PenRepaintCanvas& c) { return QList<QPointF>{c.point(1, 2)}; }, Qt::NoModifier,
                       [](const PenRepaintCanvas& c) { return c.handle(1, 2, 2); },
                       {{4, 1}, {15, -6}, {30, 25}, {-10, 40}},
                       Qt::NoModifier},
        PenRepaintCase{"NeighboursSelectedThenDragged", 1.0, false,
                       [](const PenRepaintCanvas& c) { return QList<QPointF>{c.point(0, 1), c.point(0, 2)}; },
                       Qt::ShiftModifier, [](const PenRepaintCanvas& c) { return c.point(0, 2); },
                       {{3, 3}, {9, -4}, {25, 30}},
                       Qt::NoModifier},
        PenRepaintCase{"AWholeSubPath", 1.0, false, nullptr, Qt::NoModifier,
                       [](const PenRepaintCanvas&) { return repaintCentre(2); },
                       {{2, 1}, {10, 6}, {-20, 30}, {-21, 31}},
                       Qt::NoModifier},
        PenRepaintCase{"ASubPathAcrossAnother", 1.0, false, nullptr, Qt::NoModifier,
                       [](const PenRepaintCanvas&) { return repaintCentre(0); },
                       {{30, 0}, {60, 5}, {100, 10}, {140, 8}, {170, 0}, {200, -5}},
                       Qt::NoModifier},
        PenRepaintCase{"RubberBand", 1.0, false, nullptr, Qt::NoModifier,
                       [](const PenRepaintCanvas&) { return QPointF(20, 20); },
                       {{100, 100}, {180, 260}, {300, 330}, {120, 150}, {121, 150}, {430, 360}},
                       Qt::NoModifier},
        PenRepaintCase{"ShiftMoveAlong45Degrees", 1.0, false, nullptr, Qt::NoModifier,
                       [](const PenRepaintCanvas& c) { return c.point(2, 4); },
                       {{10, 2}, {12, 9}, {-5, 20}, {-30, -28}},
                       Qt::ShiftModifier},
        PenRepaintCase{"ZoomedIn", 4.0, false, nullptr, Qt::NoModifier,
                       [](const PenRepaintCanvas& c) { return c.point(1, 0); },
                       {{0.5, 0.25}, {2, 1}, {5, -3}, {5.25, -3.25}, {-4, 6}},
                       Qt::NoModifier},
        PenRepaintCase{"ZoomedInRubberBand", 4.0, false, nullptr, Qt::NoModifier,
                       [](const PenRepaintCanvas& c) { return c.point(1, 1) + QPointF(-20, -20); },
                       {{10, 10}, {30, 35}, {31, 35}, {12, 8}},
                       Qt::NoModifier},
        PenRepaintCase{"ConvertPullsHandles", 1.0, true, nullptr, Qt::NoModifier,
                       [](const PenRepaintCanvas& c) { return c.point(1, 4); },
                       {{3, 8}, {10, 20}, {-15, 25}},
                       Qt::NoModifier}),
    [](const ::testing::TestParamInfo<PenRepaintCase>& info) { return std::string(info.param.name); });
