// One frame of a 3D text layer, as the user sees it while turning it and as
// an export takes it: "Glyphex" in DejaVu Sans Bold, bevelled with the data
// provider's defaults, lit by one spot, with the wall shadow on, rendered
// into the style's own texture at 2000 x 700 and read back as premultiplied
// RGBA. The scene is built once; each iteration renders and reads back a
// whole frame. Needs an X server (`xvfb-run -a`); the engine draws on
// whatever OpenGL the server offers (llvmpipe under Xvfb), so the time is
// wall-clock time, not this thread's; the CPU column counts every thread of
// the process (llvmpipe's too), which a busy machine disturbs less.
#include "bench/tools/LitTextLayer.h"

#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kRenderWidth = 2000;
constexpr int kRenderHeight = 700;
const QRectF kFrame(0, 0, kRenderWidth, kRenderHeight);

// The layer of bench/tools/LitTextLayer.h after its first frame. Null when
// the engine cannot start.
std::unique_ptr<GX3Layer> litTextLayer(benchmark::State& state)
{
    const char* error = nullptr;
    std::unique_ptr<GX3Layer> layer = littext::makeLayer(kFrame.size(), &error);
    if (!layer) {
        state.SkipWithError(error);
        return nullptr;
    }
    // The first frame builds the mesh, the lights, the wall and the
    // compositors, and compiles the programs: not part of a frame.
    std::vector<uchar> pixels(std::size_t(kRenderWidth) * kRenderHeight * 4);
    if (!layer->styleUnit3D()->renderToTextureInRect(kFrame, 1.0f, pixels.data(), nullptr)) {
        state.SkipWithError("the first render failed");
        return nullptr;
    }
    return layer;
}

// Pixels with any coverage in a premultiplied RGBA buffer.
int shownPixels(const uchar* pixels, std::size_t count)
{
    int shown = 0;
    for (std::size_t i = 3; i < count * 4; i += 4)
        shown += pixels[i] > 0;
    return shown;
}

void reportFrame(benchmark::State& state, int shown)
{
    state.counters["shown_pixels"] = shown;
    state.SetItemsProcessed(state.iterations() * int64_t(kRenderWidth) * kRenderHeight);
    // A frame without the glyphs measured nothing worth reporting.
    if (shown < kRenderWidth * kRenderHeight / 50)
        state.SkipWithError("the frame does not show the text");
}

// The export path: the frame rendered into the export texture and read back
// straight into the caller's buffer.
void BM_Render3DFrameExport(benchmark::State& state)
{
    std::unique_ptr<GX3Layer> layer = litTextLayer(state);
    if (!layer)
        return;
    GX3StyleUnit3D* style = layer->styleUnit3D();
    std::vector<uchar> pixels(std::size_t(kRenderWidth) * kRenderHeight * 4);
    for (auto _ : state) {
        if (!style->renderToTextureInRect(kFrame, 1.0f, pixels.data(), nullptr)) {
            state.SkipWithError("the render failed");
            return;
        }
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    reportFrame(state, shownPixels(pixels.data(), std::size_t(kRenderWidth) * kRenderHeight));
}
BENCHMARK(BM_Render3DFrameExport)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The canvas's path: the frame rendered for the screen and handed over as a
// picture.
void BM_Render3DFrameScreen(benchmark::State& state)
{
    std::unique_ptr<GX3Layer> layer = litTextLayer(state);
    if (!layer)
        return;
    GX3StyleUnit3D* style = layer->styleUnit3D();
    QImage picture;
    for (auto _ : state) {
        picture = style->renderForScreen(kFrame, 1.0f);
        if (picture.isNull()) {
            state.SkipWithError("the render failed");
            return;
        }
        benchmark::DoNotOptimize(picture.constBits());
    }
    reportFrame(state, shownPixels(picture.constBits(), std::size_t(kRenderWidth) * kRenderHeight));
}
BENCHMARK(BM_Render3DFrameScreen)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
