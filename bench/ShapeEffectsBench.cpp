// The Mask, Blur, Displacement and Roundness post effects on a text layer's
// content image, with the effects' default parameters and a cloud texture,
// beside a Gaussian blur of radius 20 of the same image: the yardstick each
// effect is held to (at most four times its time). The set-up is described
// in PostEffectsBenchSupport.h.
#include "Sources/Filters/GXBlurFilter.h"
#include "Sources/Filters/GXDistortionFilter.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Filters/GXMaskFilter.h"
#include "Sources/Filters/GXRoundnessFilter.h"

#include "bench/PostEffectsBenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace postbench;

// A soft cloud texture of 256 x 256, periodic so that it tiles.
const CIImage& cloudTexture()
{
    static const CIImage image = [] {
        const int n = 256;
        CIBitmap b(n, n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const double u = 2 * M_PI * x / n, v = 2 * M_PI * y / n;
                const double g = 0.5 + 0.2 * std::sin(3 * u + std::cos(2 * v)) + 0.15 * std::cos(5 * v + std::sin(4 * u))
                                 + 0.1 * std::sin(11 * u + 7 * v);
                const float l = ciSrgbToLinear(float(std::clamp(g, 0.0, 1.0)));
                b.setPixel(x, y, CIFloat4{l, l, l, 1.0f});
            }
        return CIImage::imageWithBitmap(b);
    }();
    return image;
}

void registerShapeEffects()
{
    GXFilterCatalog::registerAll();
}

void runShapeEffect(benchmark::State& state, const char* name, const QVariantMap& parameters,
               double lineHeight = kLineHeight)
{
    registerShapeEffects();
    const std::shared_ptr<CIFilter> f = CIFilter::filterWithName(QString::fromLatin1(name));
    postbench::renderLoop(state, [&] { return effectOutput(*f, cloudTexture(), parameters, lineHeight); });
}

} // namespace

static void BM_ShapeEffects_GaussianBlur20(benchmark::State& state)
{
    gaussianBlurYardstick(state);
}
BENCHMARK(BM_ShapeEffects_GaussianBlur20)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_ShapeEffects_Mask(benchmark::State& state)
{
    runShapeEffect(state, "GXMaskFilter", {});
}
BENCHMARK(BM_ShapeEffects_Mask)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The mask with its texture softened and a hard contrast.
static void BM_ShapeEffects_MaskSoftened(benchmark::State& state)
{
    runShapeEffect(state, "GXMaskFilter", {{"inputBlur", 20.0f}, {"inputContrast", 0.4f}});
}
BENCHMARK(BM_ShapeEffects_MaskSoftened)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_ShapeEffects_Blur(benchmark::State& state)
{
    runShapeEffect(state, "GXBlurFilter", {});
}
BENCHMARK(BM_ShapeEffects_Blur)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The strongest blur the inspector offers: amount 100.
static void BM_ShapeEffects_BlurStrongest(benchmark::State& state)
{
    runShapeEffect(state, "GXBlurFilter", {{"inputAmount", 100.0f}});
}
BENCHMARK(BM_ShapeEffects_BlurStrongest)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The shift grows with the square of the line height (scale 1.96 h^2 / 1000
// at the default amount), and with it the margin that the displacement
// reads around each tile: 128 gives a scale of 32, 512 one of 514.
static void BM_ShapeEffects_Displacement(benchmark::State& state)
{
    runShapeEffect(state, "GXDistortionFilter", {}, double(state.range(0)));
}
BENCHMARK(BM_ShapeEffects_Displacement)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Tile scale 5: the work runs on a fifth of the image.
static void BM_ShapeEffects_DisplacementReduced(benchmark::State& state)
{
    runShapeEffect(state, "GXDistortionFilter", {{"inputScale", 5.0f}});
}
BENCHMARK(BM_ShapeEffects_DisplacementReduced)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_ShapeEffects_Roundness(benchmark::State& state)
{
    runShapeEffect(state, "GXRoundnessFilter", {});
}
BENCHMARK(BM_ShapeEffects_Roundness)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
