// The mask, texture fill and shading fill units on a 2000 x 700 text layer,
// as an export asks for them, with the shipped pictures: the default mask
// tiled at half scale (built anew, and taken from its kept bitmap), the
// default texture tiled and covering, and the shading fill with a picture
// ball, with and without its relief texture.
//
// Each iteration builds the recipe anew from the content image rendered
// once before the loop, and renders it on all cores.
#include "Sources/Core3/GX3DataProvider2D.h"
#include "Sources/Core3/GX3Layer.h"
#include "Sources/Core3/GX3MaskUnit.h"
#include "Sources/Core3/GX3ShaderUnit.h"
#include "Sources/Core3/GX3StyleUnit2D.h"
#include "Sources/Core3/GX3TextDataSource.h"
#include "Sources/Core3/GX3TextureUnit.h"
#include "Sources/Filters/GXFilterCatalog.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

constexpr int kWidth = 2000;
constexpr int kHeight = 700;
const QRectF kRect(0, 0, kWidth, kHeight);

std::unique_ptr<GX3Layer> textLayer()
{
    GXFilterCatalog::registerAll();
    auto layer = std::make_unique<GX3Layer>();
    layer->init2D();
    layer->setDataSource(std::make_shared<GX3TextDataSource>(GX3Layer::defaultAttributedString(
        QStringLiteral("Glyphex"), 120.0)));
    layer->setBoundsWithoutBinding(kRect);
    return layer;
}

CIImage frozenContent(GX3Layer& layer)
{
    const CIImage content = layer.dataProvider2D()->ciImageForRect(kRect, 1.0, layer.effectsScaleFactor(), true);
    const QRectF extent = content.extent();
    return CIImage::imageWithBitmap(CIContext().createBitmap(content, extent), extent.topLeft().toPoint());
}

void renderLoop(benchmark::State& state, const std::function<CIImage()>& build)
{
    const CIContext context;
    QRectF extent;
    for (auto _ : state) {
        const CIImage image = build();
        if (image.isEmpty()) {
            state.SkipWithError("the unit gave no image (a shipped picture is missing?)");
            return;
        }
        extent = image.extent();
        const CIBitmap out = context.createBitmap(image, extent);
        benchmark::DoNotOptimize(out.row(0));
    }
    state.counters["width"] = extent.width();
    state.counters["height"] = extent.height();
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

} // namespace

static void BM_FillUnits_MaskBuilt(benchmark::State& state)
{
    auto layer = textLayer();
    GX3MaskUnit* mask = layer->styleUnit2D()->maskUnit();
    mask->setIsMask(true);
    mask->setBlur(double(state.range(0)));
    renderLoop(state, [&] {
        mask->setCacheInvalidate();
        return mask->maskImageForRect(kRect, 1.0f, true);
    });
}
BENCHMARK(BM_FillUnits_MaskBuilt)
    ->ArgName("blur")
    ->Arg(0)
    ->Arg(2)
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

static void BM_FillUnits_MaskCached(benchmark::State& state)
{
    auto layer = textLayer();
    GX3MaskUnit* mask = layer->styleUnit2D()->maskUnit();
    mask->setIsMask(true);
    mask->setBlur(2.0);
    renderLoop(state, [&] { return mask->maskImageForRect(kRect, 1.0f, true); });
}
BENCHMARK(BM_FillUnits_MaskCached)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_FillUnits_TextureTiled(benchmark::State& state)
{
    auto layer = textLayer();
    const CIImage flat = frozenContent(*layer);
    GX3TextureUnit* texture = layer->styleUnit2D()->textureUnit();
    texture->setTextureAngle(15.0);
    renderLoop(state, [&] { return texture->ciImageForRect(kRect, 1.0, flat, false, true); });
}
BENCHMARK(BM_FillUnits_TextureTiled)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_FillUnits_TextureCovering(benchmark::State& state)
{
    auto layer = textLayer();
    const CIImage flat = frozenContent(*layer);
    GX3TextureUnit* texture = layer->styleUnit2D()->textureUnit();
    texture->setType(GX3TextureUnit::TypeCover);
    renderLoop(state, [&] { return texture->ciImageForRect(kRect, 1.0, flat, false, true); });
}
BENCHMARK(BM_FillUnits_TextureCovering)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_FillUnits_Shading(benchmark::State& state)
{
    auto layer = textLayer();
    const CIImage flat = frozenContent(*layer);
    GX3ShaderUnit* shading = layer->styleUnit2D()->shaderUnit();
    shading->setPathToShaderFile(QStringLiteral("Shaders/Basic/Gold.png"));
    shading->setHasReliefTexture(state.range(0) != 0);
    renderLoop(state, [&] { return shading->ciImageForRect(kRect, 1.0, flat, false, true); });
}
BENCHMARK(BM_FillUnits_Shading)
    ->ArgName("relief")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
