// The styled text layer of the SVG renderer comparison (bench/compare-rsvg.sh,
// bench/tools/TextEffectsLayer.h) through its export image, in process: a
// 2000 x 700 picture of "Glyphex" with a gradient fill, one stroke, a drop
// shadow, an outer glow and an inner shadow, at the comparison's sizes. Each
// iteration builds the recipe anew, as an export does, and renders it whole
// on all cores; the PNG coding of the whole-process side is left out.
#include "bench/LayerBenchSupport.h"
#include "bench/tools/TextEffectsLayer.h"

#include <benchmark/benchmark.h>

static void BM_TextEffects_ExportImage(benchmark::State& state)
{
    constexpr double kMargin = 80.0;
    const QSizeF picture(layerbench::kWidth, layerbench::kHeight);
    const auto layer = texteffects::makeLayer(
        QRectF(kMargin, kMargin, picture.width() - 2.0 * kMargin, picture.height() - 2.0 * kMargin),
        texteffects::Sizes());
    layerbench::renderLoop(state, [&] { return texteffects::exportImage(*layer, picture); });
}
BENCHMARK(BM_TextEffects_ExportImage)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
