// The fill and stroke units on a 2000 x 700 text layer, as an export asks
// for them: a linear gradient of ten stops shaped by the content image, and
// three nested strokes around it. Beside them, the yardstick: the content
// image alone, which both start from.
//
// Each iteration builds the recipe anew from the content image rendered
// once before the loop, and renders it on all cores.
#include "Sources/Core3/GX3DataProvider2D.h"
#include "Sources/Core3/GX3GradientUnit.h"
#include "Sources/Core3/GX3Layer.h"
#include "Sources/Core3/GX3StrokeUnit.h"
#include "Sources/Core3/GX3StyleUnit2D.h"
#include "Sources/Core3/GX3TextDataSource.h"
#include "Sources/Filters/GXFilterCatalog.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"
#include "Platform/Graphics/Gradient.h"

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
    GX3StyleUnit2D* style = layer->styleUnit2D();

    std::vector<Gradient::ColorStop> stops;
    for (int i = 0; i < 10; ++i)
        stops.push_back({QColor::fromHsvF(i / 10.0, 0.8, 0.9), i / 9.0});
    GX3GradientUnit* fill = style->gradientUnit();
    fill->setType(GX3GradientUnit::Linear);
    fill->setAngle(30.0);
    fill->setGradient(Gradient(stops));

    GX3StrokeUnit* strokes = style->strokeUnit();
    strokes->setStrokeList({GX3StrokeUnit::strokeWithColor(Qt::black, 4.0),
                            GX3StrokeUnit::strokeWithColor(Qt::white, 6.0),
                            GX3StrokeUnit::strokeWithColor(Qt::blue, 10.0)});
    strokes->setIsStroke(true);
    return layer;
}

CIImage contentImage(GX3Layer& layer)
{
    return layer.dataProvider2D()->ciImageForRect(kRect, 1.0, layer.effectsScaleFactor(), true);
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

// The content image rendered once, as a flat image the units start from.
CIImage frozenContent(GX3Layer& layer)
{
    const CIImage content = contentImage(layer);
    const QRectF extent = content.extent();
    return CIImage::imageWithBitmap(CIContext().createBitmap(content, extent), extent.topLeft().toPoint());
}

} // namespace

static void BM_StyleUnits_ContentImage(benchmark::State& state)
{
    auto layer = textLayer();
    renderLoop(state, [&] { return contentImage(*layer); });
}
BENCHMARK(BM_StyleUnits_ContentImage)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_StyleUnits_TenStopGradientFill(benchmark::State& state)
{
    auto layer = textLayer();
    const CIImage flat = frozenContent(*layer);
    GX3GradientUnit* fill = layer->styleUnit2D()->gradientUnit();
    renderLoop(state, [&] { return fill->ciImageForRect(kRect, 1.0, flat, false, true); });
}
BENCHMARK(BM_StyleUnits_TenStopGradientFill)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_StyleUnits_ThreeStrokes(benchmark::State& state)
{
    auto layer = textLayer();
    const CIImage flat = frozenContent(*layer);
    GX3StrokeUnit* strokes = layer->styleUnit2D()->strokeUnit();
    renderLoop(state, [&] { return strokes->ciImageForRect(kRect, 1.0, flat, false, true); });
}
BENCHMARK(BM_StyleUnits_ThreeStrokes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_StyleUnits_GradientOverThreeStrokes(benchmark::State& state)
{
    auto layer = textLayer();
    const CIImage flat = frozenContent(*layer);
    GX3StyleUnit2D* style = layer->styleUnit2D();
    renderLoop(state, [&] {
        const CIImage rings = style->strokeUnit()->ciImageForRect(kRect, 1.0, flat, false, true);
        return style->gradientUnit()->ciImageForRect(kRect, 1.0, flat, false, true).imageByCompositingOverImage(rings);
    });
}
BENCHMARK(BM_StyleUnits_GradientOverThreeStrokes)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
