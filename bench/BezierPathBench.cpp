// Flattening and hit testing of a path of many curves: what the clipping
// helpers and the canvas's hit tests do with glyph outlines and shapes.
#include "Platform/Graphics/BezierPath.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A wavy closed outline of `curves` cubic segments around a circle of
// radius 500, the size of a large glyph in points.
BezierPath wavyOutline(int curves)
{
    BezierPath path;
    path.setFlatness(0.02);
    const double step = 2 * M_PI / curves;
    auto at = [](double angle, double radius) {
        return QPointF(radius * std::cos(angle), radius * std::sin(angle));
    };
    path.moveTo(at(0, 500));
    for (int i = 0; i < curves; ++i) {
        const double a = i * step;
        path.curveTo(at(a + step, 500), at(a + step / 3, 560), at(a + 2 * step / 3, 440));
    }
    path.closePath();
    return path;
}

void BM_BezierPathFlatten(benchmark::State& state)
{
    const BezierPath path = wavyOutline(int(state.range(0)));
    for (auto _ : state) {
        BezierPath flat = path.bezierPathByFlatteningPath();
        benchmark::DoNotOptimize(flat);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BezierPathFlatten)->Arg(100)->Arg(1000);

void BM_BezierPathContainsPoint(benchmark::State& state)
{
    const BezierPath path = wavyOutline(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(path.containsPoint(QPointF(10, 20)));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BezierPathContainsPoint)->Arg(100)->Arg(1000);

void BM_BezierPathBounds(benchmark::State& state)
{
    const BezierPath path = wavyOutline(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(path.bounds());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BezierPathBounds)->Arg(1000);

} // namespace
