// A pen layer edited by a drag keeps its picture until the next one arrives
// and then marks only the pixels that changed: the canvas repainted only
// where it was marked, step after step, ends up pixel for pixel as a whole
// repaint of it, and no step draws the layer on the spot.
#include "Sources/Canvas/GXCALayer.h"
#include "Tests/Sources/Canvas/GXPenRoundPathsCanvas.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

// The round paths, the pen tool in move mode; `screen` holds what the
// canvas shows, repainted only where it was marked.
class PenEditRepaintCanvas : public GXPenRoundPathsCanvas
{
public:
    PenEditRepaintCanvas()
    {
        view().penToolMove(nullptr);
        if (!view().ptOperationLayer())
            view().setPtOperationLayer(&pen());
        view().grab();
        GXCALayer::finishPendingRenders();
        QCoreApplication::processEvents();
        screen = view().grab().toImage();
    }

    GXCALayer* display() { return qobject_cast<GXCALayer*>(view().findDrawingLayerForGXLayer(&pen())); }

    void send(QEvent::Type type, const QPointF& point, Qt::MouseButtons buttons)
    {
        const QPointF local = view().documentToWidget().map(point);
        QMouseEvent event(type, local, view().mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&view(), &event);
        QCoreApplication::sendPostedEvents(&view(), QEvent::MetaCall);
    }
    // The marked area repainted into `screen`, as the window system would;
    // returns that area.
    QRegion repaintMarked()
    {
        const QRegion marked = view().pendingDirtyRegion();
        if (!marked.isEmpty())
            view().render(&screen, marked.boundingRect().topLeft(), marked);
        return marked;
    }
    // The new picture made and shown.
    QRegion pictureArrives()
    {
        QCoreApplication::processEvents();
        GXCALayer::finishPendingRenders();
        return repaintMarked();
    }

    QImage screen;
};

int penEditDifferingPixels(const QImage& a, const QImage& b, QRect* where)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    if (x.size() != y.size())
        return -1;
    int differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            if (x.pixel(column, row) != y.pixel(column, row)) {
                ++differing;
                *where |= QRect(column, row, 1, 1);
            }
        }
    }
    return differing;
}

struct PenEditRepaintCase
{
    const char* name;
    // The point dragged: sub-path and index.
    int path;
    int index;
    QList<QPointF> offsets;
    // The new picture arrives after every step, or only after the release.
    bool pictureEachStep;
    // The layer's frame stays as it was: the new picture marks only its
    // changed pixels. (A frame that grows or shrinks marks the whole frame.)
    bool frameStays;
};

class GXCALayerPenEditRepaintTest : public ::testing::TestWithParam<PenEditRepaintCase>
{};

} // namespace

TEST_P(GXCALayerPenEditRepaintTest, MarkedRepaintsEqualAWholeRepaint)
{
    const PenEditRepaintCase& row = GetParam();
    PenEditRepaintCanvas canvas;
    GXCALayer* display = canvas.display();
    ASSERT_NE(display, nullptr);
    ASSERT_FALSE(display->contents().isNull());
    const QRect frame = canvas.view().documentToWidget().mapRect(QRectF(canvas.pen().originPoint(), canvas.pen().size())).toAlignedRect();
    const quint64 displaysBefore = display->displayCount();

    const QPointF press = canvas.point(row.path, row.index);
    canvas.send(QEvent::MouseButtonPress, press, Qt::LeftButton);
    canvas.repaintMarked();
    int steps = 0;
    for (const QPointF& offset : row.offsets) {
        canvas.send(QEvent::MouseMove, press + offset, Qt::LeftButton);
        canvas.repaintMarked();
        // The step showed the picture it had: the new one is made later.
        EXPECT_EQ(display->displayCount(), displaysBefore + quint64(row.pictureEachStep ? steps : 0));
        ++steps;
        if (row.pictureEachStep) {
            const QRegion marked = canvas.pictureArrives();
            if (!row.frameStays)
                continue;
            // Only the moved point's neighbourhood, not the layer's frame.
            EXPECT_LT(marked.boundingRect().width() * marked.boundingRect().height(),
                      frame.width() * frame.height() / 2)
                << "after step " << steps;
        }
    }
    canvas.send(QEvent::MouseButtonRelease, press + row.offsets.last(), Qt::NoButton);
    canvas.repaintMarked();
    canvas.pictureArrives();
    EXPECT_FALSE(display->isRenderPending());

    QRect where;
    const QImage whole = canvas.view().grab().toImage();
    EXPECT_EQ(penEditDifferingPixels(canvas.screen, whole, &where), 0)
        << "differing pixels within (" << where.x() << ", " << where.y() << ") " << where.width() << " × "
        << where.height();
    // The picture shown is the one a new render makes now.
    const QImage shown = display->contents().copy();
    display->setNeedsDisplay();
    display->displayIfNeeded();
    GXCALayer::finishPendingRenders();
    where = QRect();
    EXPECT_EQ(penEditDifferingPixels(shown, display->contents(), &where), 0);
}

INSTANTIATE_TEST_SUITE_P(
    PenDrags, GXCALayerPenEditRepaintTest,
    ::testing::Values(
        // Inside the layer's frame: the frame stays.
        PenEditRepaintCase{"InsidePictureEachStep", 1, 0, {{4, 3}, {12, 9}, {20, -6}, {2, 1}}, true, true},
        PenEditRepaintCase{"InsidePictureAfterRelease", 1, 0, {{4, 3}, {12, 9}, {20, -6}}, false, true},
        // Out past the frame's left and top edges: the frame grows.
        PenEditRepaintCase{"OutwardPictureEachStep", 0, 4, {{-6, 0}, {-15, -4}, {-25, -12}}, true, false},
        PenEditRepaintCase{"OutwardPictureAfterRelease", 0, 6, {{-3, -8}, {-10, -30}}, false, false},
        // Back in from the edge: the frame shrinks.
        PenEditRepaintCase{"InwardPictureEachStep", 2, 0, {{-8, 0}, {-20, 3}}, true, false}),
    [](const ::testing::TestParamInfo<PenEditRepaintCase>& info) { return std::string(info.param.name); });
