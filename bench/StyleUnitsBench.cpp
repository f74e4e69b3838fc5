// The fill and stroke units on a 2000 x 700 text layer, as an export asks
// for them: a linear gradient of ten stops shaped by the content image, and
// three nested strokes around it. Beside them, the yardstick: the content
// image alone, which both start from.
//
// Each iteration builds the recipe anew from the content image rendered
// once before the loop, and renders it on all cores.
#include "bench/LayerBenchSupport.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"

#include "Platform/Graphics/Gradient.h"

#include <benchmark/benchmark.h>

using namespace layerbench;

namespace {

// The text layer with a ten-stop linear gradient fill and three strokes.
std::unique_ptr<GX3Layer> styledLayer()
{
    auto layer = layerbench::textLayer();
    GX3StyleUnit2D* style = layer->styleUnit2D();

    std::vector<Gradient::ColorStop> stops;
    for (int i = 0; i < 10; ++i)
        stops.push_back({QColor::fromHsvF(i / 10.0, 0.8, 0.9), i / 9.0});
    GX3GradientUnit* fill = style->gradientUnit();
    fill->setType(GX3GradientUnit::Linear);
    fill->setAngle(30.0);
    fill->setGradient(Gradient(stops));

    GX3StrokeUnit* strokes = style->strokeUnit();
    strokes->setStrokeList({GX3StrokeUnit::strokeWithColor(Qt::black, 4.0),
                            GX3StrokeUnit::strokeWithColor(Qt::white, 6.0),
                            GX3StrokeUnit::strokeWithColor(Qt::blue, 10.0)});
    strokes->setIsStroke(true);
    return layer;
}

} // namespace

static void BM_StyleUnits_ContentImage(benchmark::State& state)
{
    auto layer = styledLayer();
    layerbench::renderLoop(state, [&] { return contentImage(*layer); });
}
BENCHMARK(BM_StyleUnits_ContentImage)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_StyleUnits_TenStopGradientFill(benchmark::State& state)
{
    auto layer = styledLayer();
    const CIImage flat = frozenContent(*layer);
    GX3GradientUnit* fill = layer->styleUnit2D()->gradientUnit();
    layerbench::renderLoop(state, [&] { return fill->ciImageForRect(kRect, 1.0, flat, false, true); });
}
BENCHMARK(BM_StyleUnits_TenStopGradientFill)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_StyleUnits_ThreeStrokes(benchmark::State& state)
{
    auto layer = styledLayer();
    const CIImage flat = frozenContent(*layer);
    GX3StrokeUnit* strokes = layer->styleUnit2D()->strokeUnit();
    layerbench::renderLoop(state, [&] { return strokes->ciImageForRect(kRect, 1.0, flat, false, true); });
}
BENCHMARK(BM_StyleUnits_ThreeStrokes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_StyleUnits_GradientOverThreeStrokes(benchmark::State& state)
{
    auto layer = styledLayer();
    const CIImage flat = frozenContent(*layer);
    GX3StyleUnit2D* style = layer->styleUnit2D();
    layerbench::renderLoop(state, [&] {
        const CIImage rings = style->strokeUnit()->ciImageForRect(kRect, 1.0, flat, false, true);
        return style->gradientUnit()->ciImageForRect(kRect, 1.0, flat, false, true).imageByCompositingOverImage(rings);
    });
}
BENCHMARK(BM_StyleUnits_GradientOverThreeStrokes)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
