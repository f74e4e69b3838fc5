// The depth-map export's 3D preview: one parallax frame with its blur at
// 640 x 480, rendered into a float buffer, as the preview draws it for each
// pointer move (real time: the render uses every core of the engine's arena).
#include "Platform/CoreImage/CIBitmap.h"
#include "Platform/CoreImage/CIContext.h"
#include "Sources/Filters/GXDepthParallax.h"
#include "Sources/Filters/GXFilterCatalog.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

CIImage depthPreviewBenchPicture(bool heights)
{
    CIBitmap bitmap(640, 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const float dx = float(x - 320) / 320.0f;
            const float dy = float(y - 240) / 240.0f;
            const float dome = std::max(0.0f, 1.0f - (dx * dx + dy * dy));
            bitmap.setPixel(x, y,
                            heights ? CIFloat4{dome, dome, dome, 1}
                                    : CIFloat4{float(x % 64) / 64.0f, float(y % 48) / 48.0f, 0.5f, 1});
        }
    return CIImage::imageWithBitmap(bitmap);
}

void BM_DepthPreviewParallaxFrame(benchmark::State& state)
{
    GXFilterCatalog::registerAll();
    const CIImage diffuse = depthPreviewBenchPicture(false);
    const CIImage heights = depthPreviewBenchPicture(true);
    CIBitmap out(640, 480, CIBitmap::Initialisation::Uninitialised);
    const CIContext context;
    double t = 0;
    for (auto _ : state) {
        // A new track point each frame, as the pointer moves.
        t += 0.1;
        const CIImage frame =
            GXDepthParallax::drawImageForTrackPoint(diffuse, heights, QPointF(std::sin(t), std::cos(t)), 20);
        context.render(frame, out, QRectF(0, 0, 640, 480));
        benchmark::DoNotOptimize(out.row(0));
    }
    state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_DepthPreviewParallaxFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

namespace {

// The parallax kernel alone, without the mask and the blur.
void BM_DepthPreviewParallaxKernelOnly(benchmark::State& state)
{
    GXFilterCatalog::registerAll();
    const CIImage diffuse = depthPreviewBenchPicture(false);
    const CIImage heights = depthPreviewBenchPicture(true);
    CIBitmap out(640, 480, CIBitmap::Initialisation::Uninitialised);
    const CIContext context;
    double t = 0;
    for (auto _ : state) {
        t += 0.1;
        const CIImage frame = GXDepthParallax::parallaxImage(diffuse, heights, QPointF(std::sin(t), std::cos(t)), 20);
        context.render(frame, out, QRectF(0, 0, 640, 480));
        benchmark::DoNotOptimize(out.row(0));
    }
    state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_DepthPreviewParallaxKernelOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
