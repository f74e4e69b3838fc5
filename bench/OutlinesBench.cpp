// The union of a layer's outlines into the one multi-shape that the
// extrusion takes: 200 overlapping ring-shaped outlines with curves, the
// shape of a long line of bold text whose glyphs touch and overlap.
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Sources/Ogre/Procedural/ProceduralMultiShape.h"

#include <benchmark/benchmark.h>

namespace {

GXBezierPathArray overlappingRings(int count)
{
    GXBezierPathArray array(count);
    for (int i = 0; i < count; ++i) {
        // Twenty to a row, 6 units apart: each ring (radius 5) overlaps its
        // neighbours in both directions.
        const double x = (i % 20) * 6.0;
        const double y = (i / 20) * 6.0;
        BezierPath ring = BezierPath::bezierPathWithOvalInRect(QRectF(x, y, 10, 10));
        ring.appendPath(BezierPath::bezierPathWithOvalInRect(QRectF(x + 2.5, y + 2.5, 5, 5)).bezierPathByReversingPath());
        ring.setFlatness(0.02); // what the application runs with
        array.addObject(std::move(ring));
    }
    return array;
}

void BM_OutlinesUnionOf200(benchmark::State& state)
{
    const GXBezierPathArray array = overlappingRings(200);
    std::size_t shapes = 0;
    for (auto _ : state) {
        const auto shape = array.multiShape();
        shapes = shape->getShapeCount();
        benchmark::DoNotOptimize(shapes);
    }
    state.counters["shapes"] = double(shapes);
}
BENCHMARK(BM_OutlinesUnionOf200)->Unit(benchmark::kMillisecond);

void BM_OutlinesMultiShapesOf200(benchmark::State& state)
{
    const GXBezierPathArray array = overlappingRings(200);
    for (auto _ : state)
        benchmark::DoNotOptimize(array.multiShapes());
}
BENCHMARK(BM_OutlinesMultiShapesOf200)->Unit(benchmark::kMillisecond);

} // namespace
