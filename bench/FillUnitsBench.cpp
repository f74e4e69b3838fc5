// The mask, texture fill and shading fill units on a 2000 x 700 text layer,
// as an export asks for them, with the shipped pictures: the default mask
// tiled at half scale (built anew, and taken from its kept bitmap), the
// default texture tiled and covering, and the shading fill with a picture
// ball, with and without its relief texture.
//
// Each iteration builds the recipe anew from the content image rendered
// once before the loop, and renders it on all cores.
#include "bench/LayerBenchSupport.h"
#include "Sources/Core3/Shading/GX3ShaderUnit.h"
#include "Sources/Core3/Style2D/GX3MaskUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style2D/GX3TextureUnit.h"

#include <benchmark/benchmark.h>

using namespace layerbench;

static void BM_FillUnits_MaskBuilt(benchmark::State& state)
{
    auto layer = layerbench::textLayer();
    GX3MaskUnit* mask = layer->styleUnit2D()->maskUnit();
    mask->setIsMask(true);
    mask->setBlur(double(state.range(0)));
    layerbench::renderLoop(state, [&] {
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
    auto layer = layerbench::textLayer();
    GX3MaskUnit* mask = layer->styleUnit2D()->maskUnit();
    mask->setIsMask(true);
    mask->setBlur(2.0);
    layerbench::renderLoop(state, [&] { return mask->maskImageForRect(kRect, 1.0f, true); });
}
BENCHMARK(BM_FillUnits_MaskCached)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_FillUnits_TextureTiled(benchmark::State& state)
{
    auto layer = layerbench::textLayer();
    const CIImage flat = frozenContent(*layer);
    GX3TextureUnit* texture = layer->styleUnit2D()->textureUnit();
    texture->setTextureAngle(15.0);
    layerbench::renderLoop(state, [&] { return texture->ciImageForRect(kRect, 1.0, flat, false, true); });
}
BENCHMARK(BM_FillUnits_TextureTiled)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_FillUnits_TextureCovering(benchmark::State& state)
{
    auto layer = layerbench::textLayer();
    const CIImage flat = frozenContent(*layer);
    GX3TextureUnit* texture = layer->styleUnit2D()->textureUnit();
    texture->setType(GX3TextureUnit::TypeCover);
    layerbench::renderLoop(state, [&] { return texture->ciImageForRect(kRect, 1.0, flat, false, true); });
}
BENCHMARK(BM_FillUnits_TextureCovering)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_FillUnits_Shading(benchmark::State& state)
{
    auto layer = layerbench::textLayer();
    const CIImage flat = frozenContent(*layer);
    GX3ShaderUnit* shading = layer->styleUnit2D()->shaderUnit();
    shading->setPathToShaderFile(QStringLiteral("Shaders/Basic/Gold.png"));
    shading->setHasReliefTexture(state.range(0) != 0);
    layerbench::renderLoop(state, [&] { return shading->ciImageForRect(kRect, 1.0, flat, false, true); });
}
BENCHMARK(BM_FillUnits_Shading)
    ->ArgName("relief")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
