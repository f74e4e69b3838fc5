// The picture spray fill of a 2000 x 700 text layer with one picture,
// lighting and shadow, as the canvas asks for it. The first render builds
// the content's intermediate image (its normal map); a second render at the
// same height takes the one the spray filter kept.
#include "bench/LayerBenchSupport.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3PictureSprayUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Filters/GXImageSprayFilter.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

namespace {

using layerbench::kHeight;
using layerbench::kRect;
using layerbench::kWidth;

std::unique_ptr<GX3Layer> sprayLayer()
{
    auto layer = layerbench::textLayer();
    GX3StyleUnit2D* style = layer->styleUnit2D();
    style->setFillType(GX3StyleUnit2D::FillPictureSpray);
    GX3PictureSprayUnit* spray = style->pictureSprayUnit();
    spray->setDataRefArray({QStringLiteral("Particles/particle_star.png")});
    spray->setUseLights(true);
    spray->setUseShadow(true);
    return layer;
}

void renderOnce(GX3PictureSprayUnit& spray, const CIContext& context, QRectF& extent)
{
    const CIImage image = spray.ciImageForRect(kRect, 1.0);
    extent = image.extent();
    if (extent.isEmpty())
        return;
    const CIBitmap out = context.createBitmap(image, extent);
    benchmark::DoNotOptimize(out.row(0));
}

void sprayLoop(benchmark::State& state, bool keepIntermediate)
{
    auto layer = sprayLayer();
    GX3PictureSprayUnit& spray = *layer->styleUnit2D()->pictureSprayUnit();
    const CIContext context;
    QRectF extent;
    // Strips, maps and the content image are made before the loop.
    renderOnce(spray, context, extent);
    if (extent.isEmpty())
        state.SkipWithError("no spray image");
    for (auto _ : state) {
        // Without a kept intermediate image every render is a first one.
        if (!keepIntermediate)
            spray.sprayFilter().setContentGeneration(std::nullopt);
        renderOnce(spray, context, extent);
    }
    state.counters["width"] = extent.width();
    state.counters["height"] = extent.height();
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

} // namespace

static void BM_PictureSpray_FirstRender(benchmark::State& state)
{
    sprayLoop(state, false);
}
BENCHMARK(BM_PictureSpray_FirstRender)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_PictureSpray_SecondRenderSameHeight(benchmark::State& state)
{
    sprayLoop(state, true);
}
BENCHMARK(BM_PictureSpray_SecondRenderSameHeight)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
