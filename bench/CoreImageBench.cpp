// The imaging engine: the expensive built-ins and the ten-filter chain, on
// float images rendered into float buffers (real time: the renders use
// every core).
#include "tools/TenFilterChain.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIFilter.h"
#include "Platform/CoreImage/CIImageAdditions.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// The generator has a fixed seed, so every run filters the same pixels and timings stay comparable
// between runs.
CIImage noiseImage(int size)
{
    CIBitmap b(size, size);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Alpha falls between 0.5 and 1, and each colour is multiplied by it, so the pixels
            // are premultiplied and no channel exceeds its alpha: a draw of 0.5 gives alpha 0.75
            // and colours up to 0.75.
            const float a = 0.5f + 0.5f * u(rng);
            b.setPixel(x, y, CIFloat4{u(rng) * a, u(rng) * a, u(rng) * a, a});
        }
    return CIImage::imageWithBitmap(b);
}

const CIImage& input(int size)
{
    // One image is kept per size for the life of the process. Map nodes do not move on later
    // insertions, so references handed out earlier stay valid.
    static std::map<int, CIImage> images;
    auto it = images.find(size);
    if (it == images.end())
        it = images.emplace(size, noiseImage(size)).first;
    return it->second;
}

void renderImageLoop(benchmark::State& state, const CIImage& image, int size)
{
    // The buffer can start uninitialised because the render rectangle below covers all of it. It
    // is reused by every iteration, so its allocation is not timed.
    CIBitmap out(size, size, CIBitmap::Initialisation::Uninitialised);
    CIContext context;
    for (auto _ : state) {
        context.render(image, out, QRectF(0, 0, size, size));
        benchmark::DoNotOptimize(out.row(0));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(size) * size);
    // A pixel is four floats, 16 bytes, so one 2048 x 2048 frame counts as 67,108,864 bytes.
    state.SetBytesProcessed(state.iterations() * int64_t(size) * size * 16);
}

// The named filter over `image`.
CIImage applyFilter(const char* name, const CIImage& image, QVariantMap parameters = {})
{
    // Inserting replaces an existing key, so `image` wins over an input image already in the
    // parameters.
    parameters.insert(kCIInputImageKey, QVariant::fromValue(image));
    return filtered(QString::fromLatin1(name), parameters);
}

} // namespace

// Edges continued, the result cropped back: what an export of a blurred layer does.
static void BM_CoreImage_GaussianBlur(benchmark::State& state)
{
    const int size = 2048;
    const double sigma = double(state.range(0));
    const CIImage& in = input(size);
    // Clamping comes before the blur so that the border mixes with repeated edge pixels instead of
    // transparency; the crop then restores the original extent.
    const CIImage blurred = applyFilter("CIGaussianBlur", in.imageByClampingToExtent(), {{"inputRadius", sigma}})
                                .imageByCroppingToRect(in.extent());
    renderImageLoop(state, blurred, size);
}
BENCHMARK(BM_CoreImage_GaussianBlur)->Arg(1)->Arg(2)->Arg(8)->Arg(20)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_CoreImage_TenFilterChain(benchmark::State& state)
{
    const int size = int(state.range(0));
    renderImageLoop(state, tenFilterChain(input(size)), size);
}
BENCHMARK(BM_CoreImage_TenFilterChain)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ten per-pixel filters in a row: one pass over each tile.
static void BM_CoreImage_ColourChain(benchmark::State& state)
{
    const int size = 2048;
    // This is a copy, so reassigning it in the loop leaves the cached input untouched.
    CIImage image = input(size);
    // Five rounds of two filters make the ten; alpha ends at about 0.95 of its start (0.99 to the
    // fifth power).
    for (int i = 0; i < 5; ++i) {
        image = applyFilter("CIColorControls", image, {{"inputSaturation", 1.1}, {"inputContrast", 1.05}});
        image = applyFilter("CIColorMatrix", image, {{"inputAVector", QVariant::fromValue(CIVector(0, 0, 0, 0.99))}});
    }
    renderImageLoop(state, image, size);
}
BENCHMARK(BM_CoreImage_ColourChain)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_CoreImage_BlendMode(benchmark::State& state)
{
    const int size = 2048;
    // The benchmark argument indexes this table, so the registered range 0 to 3 must change with
    // its length.
    static const char* names[] = {"CISourceOverCompositing", "CIMultiplyBlendMode", "CISoftLightBlendMode",
                                  "CIHueBlendMode"};
    const char* name = names[state.range(0)];
    state.SetLabel(name);
    const CIImage top = applyFilter("CIColorInvert", input(size));
    renderImageLoop(state, applyFilter(name, top, {{"inputBackgroundImage", QVariant::fromValue(input(size))}}), size);
}
BENCHMARK(BM_CoreImage_BlendMode)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_CoreImage_Rotate(benchmark::State& state)
{
    const int size = 2048;
    // Qt applies the left factor first: the centre moves to the origin, the picture turns 17
    // degrees, and the centre moves back. The 1024 is half of `size` and must follow it.
    const QTransform t = QTransform::fromTranslate(-1024, -1024) * QTransform().rotate(17) * QTransform::fromTranslate(1024, 1024);
    renderImageLoop(state, input(size).imageByApplyingTransform(t), size);
}
BENCHMARK(BM_CoreImage_Rotate)->Unit(benchmark::kMillisecond)->UseRealTime();

// Rendering to 8-bit sRGB for the screen.
static void BM_CoreImage_RenderTo8Bit(benchmark::State& state)
{
    const int size = 2048;
    const CIImage image = applyFilter("CIColorControls", input(size), {{"inputSaturation", 1.1}});
    CIContext context;
    for (auto _ : state) {
        // Each iteration creates a new QImage, so its allocation is part of the time, unlike in
        // renderImageLoop.
        const QImage out = context.createImage(image, QRectF(0, 0, size, size));
        benchmark::DoNotOptimize(out.constBits());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(size) * size);
}
BENCHMARK(BM_CoreImage_RenderTo8Bit)->Unit(benchmark::kMillisecond)->UseRealTime();
