// A 2000 x 700 text layer's content image with three post effects
// (displacement, roundness, blur, with the effects menu's defaults and the
// content library's textures), as an export asks for it: the silhouette
// drawn from the outline, the effects applied and the whole rendered. Beside
// it, the whole layer through exportImageWithRect() onto a clear background,
// and the yardstick: a Gaussian blur of radius 20 of the same silhouette.
//
// Each iteration builds the recipe anew, as an export does, and renders it
// on all cores. The textures come from the bundle (GLYPHEX_RESOURCES).
#include "bench/LayerBenchSupport.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Filters/GXFilterCatalog.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

using namespace layerbench;

namespace {

std::unique_ptr<GX3Layer> effectsLayer(bool withEffects)
{
    auto layer = layerbench::textLayer();
    layer->styleUnit2D()->gradientUnit()->setColor(QColor(200, 40, 20));
    if (withEffects) {
        GX3DataProvider2D* provider = layer->dataProvider2D();
        for (const char* filter : {"GXDistortionFilter", "GXRoundnessFilter", "GXBlurFilter"})
            provider->addPostEffect(nullptr, QString::fromLatin1(filter), QString(), provider->postEffectCount());
    }
    return layer;
}

} // namespace

static void BM_LayerExport_ContentImageThreeEffects(benchmark::State& state)
{
    auto layer = effectsLayer(true);
    GX3DataProvider2D* provider = layer->dataProvider2D();
    layerbench::renderLoop(state, [&] {
        return provider->ciImageForRect(kRect, 1.0, layer->effectsScaleFactor(), true);
    });
}
BENCHMARK(BM_LayerExport_ContentImageThreeEffects)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

static void BM_LayerExport_ContentImageNoEffects(benchmark::State& state)
{
    auto layer = effectsLayer(false);
    GX3DataProvider2D* provider = layer->dataProvider2D();
    layerbench::renderLoop(state, [&] {
        return provider->ciImageForRect(kRect, 1.0, layer->effectsScaleFactor(), true);
    });
}
BENCHMARK(BM_LayerExport_ContentImageNoEffects)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

static void BM_LayerExport_ComposeThreeEffects(benchmark::State& state)
{
    auto layer = effectsLayer(true);
    const CIImage clear =
        CIImage::imageWithColor(CIColor(0, 0, 0, 0)).imageByCroppingToRect(kRect);
    layerbench::renderLoop(state, [&] { return GX3LayerExport::exportImageWithRect(*layer, QRectF(), 1.0, clear); });
}
BENCHMARK(BM_LayerExport_ComposeThreeEffects)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

static void BM_LayerExport_GaussianBlur20(benchmark::State& state)
{
    auto layer = effectsLayer(false);
    // The silhouette rendered once: the blur alone is timed.
    const CIImage content =
        layer->dataProvider2D()->ciImageForRect(kRect, 1.0, 1.0, true);
    const CIImage pixels = CIImage::imageWithBitmap(CIContext().createBitmap(content, content.extent()));
    layerbench::renderLoop(state, [&] {
        return pixels.imageByApplyingFilter(QStringLiteral("CIGaussianBlur"), {{QStringLiteral("inputRadius"), 20.0}})
            .imageByCroppingToRect(pixels.extent());
    });
}
BENCHMARK(BM_LayerExport_GaussianBlur20)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
