// The Side Displacement, Outer Defects, Erosion and Brush post effects on a
// text layer's content image, with the effects' default parameters and their
// default textures from the content library, beside a Gaussian blur of
// radius 20 of the same image, the yardstick their times are read against.
// The set-up is described in PostEffectsBenchSupport.h.
#include "Sources/Filters/GXBrushFilter.h"
#include "Sources/Filters/GXErosionFilter.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Filters/GXOuterDefectsFilter.h"
#include "Sources/Filters/GXSideDistortionFilter.h"

#include "bench/PostEffectsBenchSupport.h"

#include <benchmark/benchmark.h>

namespace {

using namespace postbench;

void registerEffects()
{
    GXFilterCatalog::registerAll();
}

// The effect by name with its default texture; one instance for the whole
// run, as a layer keeps its effects between renders.
void runEffect(benchmark::State& state, const char* name, const char* texturePath, const QVariantMap& parameters = {})
{
    registerEffects();
    const Result<CIImage> texture = GXFilter::loadTexture(QString::fromLatin1(texturePath));
    if (!texture) {
        state.SkipWithError(qPrintable(texture.error()));
        return;
    }
    const std::shared_ptr<CIFilter> f = CIFilter::filterWithName(QString::fromLatin1(name));
    if (auto* side = dynamic_cast<GXSideDistortionFilter*>(f.get()); side && side->gradientImage().isEmpty()) {
        state.SkipWithError("the shading picture is missing");
        return;
    }
    postbench::renderLoop(state, [&] { return effectOutput(*f, *texture, parameters); });
}

} // namespace

static void BM_EdgeEffects_GaussianBlur20(benchmark::State& state)
{
    gaussianBlurYardstick(state);
}
BENCHMARK(BM_EdgeEffects_GaussianBlur20)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_EdgeEffects_SideDisplacement(benchmark::State& state)
{
    runEffect(state, "GXSideDistortionFilter", "Masks/clouds.jpg");
}
BENCHMARK(BM_EdgeEffects_SideDisplacement)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_EdgeEffects_OuterDefects(benchmark::State& state)
{
    runEffect(state, "GXOuterDefectsFilter", "Masks/Mask13.jpg");
}
BENCHMARK(BM_EdgeEffects_OuterDefects)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The texture softened as far as the inspector goes (details 0: radius 100),
// which happens once on the small texture, before it is tiled.
static void BM_EdgeEffects_OuterDefectsSoftTexture(benchmark::State& state)
{
    runEffect(state, "GXOuterDefectsFilter", "Masks/Mask13.jpg", {{"inputDetails", 0.0f}});
}
BENCHMARK(BM_EdgeEffects_OuterDefectsSoftTexture)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_EdgeEffects_Erosion(benchmark::State& state)
{
    runEffect(state, "GXErosionFilter", "Masks/Mask27.jpg");
}
BENCHMARK(BM_EdgeEffects_Erosion)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The strongest simplification: a second blur of radius h / 10.
static void BM_EdgeEffects_ErosionSimplest(benchmark::State& state)
{
    runEffect(state, "GXErosionFilter", "Masks/Mask27.jpg", {{"inputSimplicity", 100.0f}});
}
BENCHMARK(BM_EdgeEffects_ErosionSimplest)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_EdgeEffects_Brush(benchmark::State& state)
{
    runEffect(state, "GXBrushFilter", "Masks/clouds.jpg");
}
BENCHMARK(BM_EdgeEffects_Brush)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The widest height field the inspector offers: density 0.5, radius h / 2.
static void BM_EdgeEffects_BrushDensest(benchmark::State& state)
{
    runEffect(state, "GXBrushFilter", "Masks/clouds.jpg", {{"inputDensity", 0.5f}});
}
BENCHMARK(BM_EdgeEffects_BrushDensest)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
