// A 2000 x 700 text layer's content image with three post effects
// (displacement, roundness, blur, with the effects menu's defaults and the
// content library's textures), as an export asks for it: the silhouette
// drawn from the outline, the effects applied and the whole rendered. Beside
// it, the whole layer through exportImageWithRect() onto a clear background,
// and the yardstick: a Gaussian blur of radius 20 of the same silhouette.
//
// Each iteration builds the recipe anew, as an export does, and renders it
// on all cores. The textures come from the bundle (GLYPHEX_RESOURCES).
#include "Sources/Core3/GX3DataProvider2D.h"
#include "Sources/Core3/GX3Layer.h"
#include "Sources/Core3/GX3StyleUnit2D.h"
#include "Sources/Core3/GX3TextDataSource.h"
#include "Sources/Filters/GXFilterCatalog.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

constexpr int kWidth = 2000;
constexpr int kHeight = 700;

std::unique_ptr<GX3Layer> textLayer(bool withEffects)
{
    GXFilterCatalog::registerAll();
    auto layer = std::make_unique<GX3Layer>();
    layer->init2D();
    layer->setDataSource(std::make_shared<GX3TextDataSource>(GX3Layer::defaultAttributedString(
        QStringLiteral("Glyphex"), 120.0)));
    layer->setBoundsWithoutBinding(QRectF(0, 0, kWidth, kHeight));
    layer->styleUnit2D()->gradientUnit()->setColor(QColor(200, 40, 20));
    if (withEffects) {
        GX3DataProvider2D* provider = layer->dataProvider2D();
        for (const char* filter : {"GXDistortionFilter", "GXRoundnessFilter", "GXBlurFilter"})
            provider->addPostEffect(nullptr, QString::fromLatin1(filter), QString(), provider->postEffectCount());
    }
    return layer;
}

void renderLoop(benchmark::State& state, const std::function<CIImage()>& build)
{
    const CIContext context;
    QRectF extent;
    for (auto _ : state) {
        const CIImage image = build();
        extent = image.extent();
        const CIBitmap out = context.createBitmap(image, extent);
        benchmark::DoNotOptimize(out.row(0));
    }
    state.counters["width"] = extent.width();
    state.counters["height"] = extent.height();
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

} // namespace

static void BM_LayerExport_ContentImageThreeEffects(benchmark::State& state)
{
    auto layer = textLayer(true);
    GX3DataProvider2D* provider = layer->dataProvider2D();
    renderLoop(state, [&] {
        return provider->ciImageForRect(QRectF(0, 0, kWidth, kHeight), 1.0, layer->effectsScaleFactor(), true);
    });
}
BENCHMARK(BM_LayerExport_ContentImageThreeEffects)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

static void BM_LayerExport_ContentImageNoEffects(benchmark::State& state)
{
    auto layer = textLayer(false);
    GX3DataProvider2D* provider = layer->dataProvider2D();
    renderLoop(state, [&] {
        return provider->ciImageForRect(QRectF(0, 0, kWidth, kHeight), 1.0, layer->effectsScaleFactor(), true);
    });
}
BENCHMARK(BM_LayerExport_ContentImageNoEffects)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

static void BM_LayerExport_ComposeThreeEffects(benchmark::State& state)
{
    auto layer = textLayer(true);
    const CIImage clear =
        CIImage::imageWithColor(CIColor(0, 0, 0, 0)).imageByCroppingToRect(QRectF(0, 0, kWidth, kHeight));
    renderLoop(state, [&] { return layer->exportImageWithRect(QRectF(), 1.0, clear); });
}
BENCHMARK(BM_LayerExport_ComposeThreeEffects)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

static void BM_LayerExport_GaussianBlur20(benchmark::State& state)
{
    auto layer = textLayer(false);
    // The silhouette rendered once: the blur alone is timed.
    const CIImage content =
        layer->dataProvider2D()->ciImageForRect(QRectF(0, 0, kWidth, kHeight), 1.0, 1.0, true);
    const CIImage pixels = CIImage::imageWithBitmap(CIContext().createBitmap(content, content.extent()));
    renderLoop(state, [&] {
        return pixels.imageByApplyingFilter(QStringLiteral("CIGaussianBlur"), {{QStringLiteral("inputRadius"), 20.0}})
            .imageByCroppingToRect(pixels.extent());
    });
}
BENCHMARK(BM_LayerExport_GaussianBlur20)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
