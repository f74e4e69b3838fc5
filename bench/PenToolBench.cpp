// The pen tool's move mode on a 1920 × 1080 canvas (offscreen) over a pen
// layer of 2,000 curved points in 20 closed sub-paths of 100. Measured, from
// the move event to the model changed (points moved, frame re-fitted, the
// path registered for undo at the gesture's first step) and the canvas's
// dirty area repainted: one drag step of one selected point, one drag step of
// a whole 100-point sub-path, and one rubber-band step over all points. The
// layer's style picture follows on the worker: its time after a step is
// reported by the last benchmark.
#include "Sources/Canvas/GXCALayer.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Content/GX3PenDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerPenEditing.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Foundation/GXDot_pt.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

constexpr int kPenBenchWidth = 1920;
constexpr int kPenBenchHeight = 1080;
constexpr int kPenBenchPaths = 20;
constexpr int kPenBenchPointsPerPath = 100;
constexpr double kPenBenchRadius = 110;

QPointF penBenchCentre(int path)
{
    return QPointF(200 + 380 * (path % 5), 150 + 260 * (path / 5));
}

struct PenBenchCanvas
{
    QScrollArea area;
    GXView* view = nullptr;
    GX3Document document;
    std::shared_ptr<GX3Layer> pen;

    PenBenchCanvas()
    {
        GXFilterCatalog::registerAll();
        area.resize(kPenBenchWidth, kPenBenchHeight);
        area.setWidgetResizable(false);
        view = new GXView;
        area.setWidget(view);
        document.setSize(QSizeF(kPenBenchWidth, kPenBenchHeight));
        GX3LayerPen::PenDotList dots;
        const double step = 2 * std::numbers::pi / kPenBenchPointsPerPath;
        const double handle = kPenBenchRadius * step / 3;
        for (int path = 0; path < kPenBenchPaths; ++path) {
            GX3LayerPen::PenDot first;
            for (int i = 0; i < kPenBenchPointsPerPath; ++i) {
                const double a = i * step;
                const QPointF on = penBenchCentre(path) + kPenBenchRadius * QPointF(std::cos(a), std::sin(a));
                const QPointF tangent(-std::sin(a) * handle, std::cos(a) * handle);
                auto dot = std::make_shared<GXDot_pt>(0, on, i == 0 ? qint64(GXDot::TagStart) : qint64(0), on - tangent, on + tangent);
                if (i == 0)
                    first = dot;
                dots << dot;
            }
            dots << first;
        }
        pen = GX3LayerPen::newPenLayerForDot(dots.first());
        GX3LayerPen::setSplineDots(*pen, dots);
        const QRectF bounds = qobject_cast<GX3PenDataSource*>(pen->dataSource())->bounds();
        pen->setOriginPoint(bounds.topLeft());
        pen->setSize(bounds.size());
        document.addLayer(pen);
        area.show();
        view->setDocument(&document);
        view->setCurrentScale(1.0);
        view->setSelectedLayerIndexes(IndexSet{0});
        view->penToolMove(nullptr);
        settle();
    }
    QPoint at(const QPointF& point) const { return view->documentToWidget().map(point).toPoint(); }
    void send(QEvent::Type type, const QPointF& point, Qt::MouseButtons buttons)
    {
        const QPoint local = at(point);
        QMouseEvent event(type, QPointF(local), QPointF(view->mapToGlobal(local)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }
    // Everything drawn and every picture in place.
    void settle()
    {
        view->repaint();
        GXCALayer::finishPendingRenders();
        QApplication::processEvents();
        view->repaint();
    }
    // One drag step, the overlay's picture redrawn (the canvas queues that
    // once per turn of the event loop), then the dirtied area repainted.
    void step(const QPointF& point)
    {
        send(QEvent::MouseMove, point, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(view, QEvent::MetaCall);
        const QRegion dirty = view->pendingDirtyRegion();
        view->repaint(dirty.isEmpty() ? QRegion(view->rect()) : dirty);
    }
};

PenBenchCanvas& penBenchCanvas()
{
    // Left to the end of the process: its widgets must not outlive the
    // application object, which the benchmark's main destroys first.
    static auto* canvas = new PenBenchCanvas;
    return *canvas;
}

void runPenDrag(benchmark::State& state, const QPointF& press)
{
    PenBenchCanvas& canvas = penBenchCanvas();
    canvas.view->setPtSelectedDots({});
    canvas.view->setPtSelectedPaths({});
    canvas.send(QEvent::MouseButtonPress, press, Qt::LeftButton);
    int i = 0;
    for (auto _ : state) {
        canvas.step(press + QPointF((i % 2) ? 2 : 4, 3));
        ++i;
    }
    canvas.send(QEvent::MouseButtonRelease, press, Qt::NoButton);
    QApplication::processEvents();
    // The drag undone: the next run presses on the path as it was.
    canvas.document.undoManager()->undo();
    canvas.document.undoManager()->removeAllActions();
    canvas.settle();
}

void BM_PenToolMoveOnePoint(benchmark::State& state)
{
    runPenDrag(state, penBenchCentre(7) + QPointF(kPenBenchRadius, 0));
    if (penBenchCanvas().view->ptSelectedDots().size() != 1)
        state.SkipWithError("the press selected no single point");
}

void BM_PenToolMoveSubPath(benchmark::State& state)
{
    runPenDrag(state, penBenchCentre(12));
    if (penBenchCanvas().view->ptSelectedPaths().size() != 1)
        state.SkipWithError("the press selected no sub-path");
}

void BM_PenToolRubberBandOverAllPoints(benchmark::State& state)
{
    PenBenchCanvas& canvas = penBenchCanvas();
    const QPointF corner(4, 4);
    canvas.send(QEvent::MouseButtonPress, corner, Qt::LeftButton);
    int i = 0;
    for (auto _ : state) {
        canvas.step(QPointF(kPenBenchWidth - 4 - (i % 2), kPenBenchHeight - 4 - (i % 2)));
        ++i;
    }
    const qsizetype selected = canvas.view->ptSelectedDots().size();
    canvas.send(QEvent::MouseButtonRelease, corner, Qt::NoButton);
    canvas.view->setPtSelectedDots({});
    canvas.view->setPtSelectedPaths({});
    canvas.settle();
    if (selected != kPenBenchPaths * kPenBenchPointsPerPath)
        state.SkipWithError("the band did not select every point");
}

// The layer's style picture after one point moved: the work the canvas
// leaves to its worker.
void BM_PenToolStylePictureAfterAStep(benchmark::State& state)
{
    PenBenchCanvas& canvas = penBenchCanvas();
    const QPointF press = penBenchCentre(3) + QPointF(kPenBenchRadius, 0);
    canvas.send(QEvent::MouseButtonPress, press, Qt::LeftButton);
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        canvas.step(press + QPointF((i % 2) ? 2 : 4, 3));
        ++i;
        state.ResumeTiming();
        // The display layer asks for its picture at the next turn of the
        // event loop; then the render pool makes it, and it is shown.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        GXCALayer::finishPendingRenders();
        canvas.view->repaint();
    }
    canvas.send(QEvent::MouseButtonRelease, press, Qt::NoButton);
    QApplication::processEvents();
    canvas.document.undoManager()->undo();
    canvas.document.undoManager()->removeAllActions();
    canvas.settle();
}

} // namespace

BENCHMARK(BM_PenToolMoveOnePoint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PenToolMoveSubPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PenToolRubberBandOverAllPoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PenToolStylePictureAfterAStep)->Unit(benchmark::kMillisecond);
