// One drag step of the shape editor on a 2,000-element outline with snapping
// on (grid visible, step 50): the move of the dragged points, snapped against
// every other point and the grid lines, and the 600 × 450 view drawn again.
// Argument: 0 one point selected, 1 every point selected (each source is
// compared with each target, so this is the heavy case).
#include "Sources/Window/ShapeEditor/GXEditIconsView.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <thread>

namespace {

// A closed star-like outline of 1,998 points: 2,000 elements with the
// close-path and the trailing move-to.
BezierPath editIconsBenchOutline()
{
    BezierPath path;
    const int points = 1998;
    for (int i = 0; i < points; ++i) {
        const double angle = 2 * std::numbers::pi * i / points;
        const double radius = 150 + (i % 2 ? 30 : 0);
        const QPointF p(300 + radius * std::cos(angle), 225 + radius * std::sin(angle));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closePath();
    return path;
}

void editIconsSend(GXEditIconsView& view, QEvent::Type type, const QPointF& at)
{
    const QPointF local = view.widgetPoint(at);
    QMouseEvent event(type, local, local, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
}

void editIconsDragStep(benchmark::State& state)
{
    const bool all = state.range(0) != 0;
    GXEditIconsView view;
    view.resize(600, 450);
    view.setGridStep(50);
    view.setGridVisible(true);
    view.setBezierPath(editIconsBenchOutline());
    view.selectButtonClick();
    if (view.bezierPath().elementCount() != 2000) {
        state.SkipWithError("the outline does not have 2,000 elements");
        return;
    }
    IndexSet selection{10};
    if (all)
        for (qsizetype i = 0; i < view.bezierPath().elementCount(); ++i)
            selection.insert(i);
    view.setSelection(selection);
    const QPointF start = view.bezierPath().element(10).endPoint();
    editIconsSend(view, QEvent::MouseButtonPress, start);
    QImage frame(600, 450, QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        // Back and forth by a few points, across grid lines now and then.
        editIconsSend(view, QEvent::MouseMove, start + QPointF((step % 2 ? 7 : -7), (step % 3) * 3));
        QPainter painter(&frame);
        view.drawContents(painter);
        painter.end();
        ++step;
    }
    editIconsSend(view, QEvent::MouseButtonRelease, start);
    state.counters["cores"] = double(std::thread::hardware_concurrency());
}

} // namespace

BENCHMARK(editIconsDragStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
