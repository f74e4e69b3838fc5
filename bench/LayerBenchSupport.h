#pragma once

// What the layer and style-unit benchmarks share: a 2000 x 700 text layer
// ("Glyphex" at 120 points, the style's defaults), its content image live or
// rendered once into a flat image, and the render loop. Each iteration
// builds its recipe anew, as an export does, and renders it whole on all
// cores.
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Filters/GXFilterCatalog.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace layerbench {

constexpr int kWidth = 2000;
constexpr int kHeight = 700;
inline const QRectF kRect(0, 0, kWidth, kHeight);

inline std::unique_ptr<GX3Layer> textLayer()
{
    GXFilterCatalog::registerAll();
    auto layer = std::make_unique<GX3Layer>();
    layer->init2D();
    layer->setDataSource(std::make_shared<GX3TextDataSource>(GX3Layer::defaultAttributedString(
        QStringLiteral("Glyphex"), 120.0)));
    layer->setBoundsWithoutBinding(kRect);
    return layer;
}

inline CIImage contentImage(GX3Layer& layer)
{
    return layer.dataProvider2D()->ciImageForRect(kRect, 1.0, layer.effectsScaleFactor(), true);
}

// The content image rendered once, as a flat image the units start from.
inline CIImage frozenContent(GX3Layer& layer)
{
    const CIImage content = contentImage(layer);
    const QRectF extent = content.extent();
    return CIImage::imageWithBitmap(CIContext().createBitmap(content, extent), extent.topLeft().toPoint());
}

inline void renderLoop(benchmark::State& state, const std::function<CIImage()>& build)
{
    const CIContext context;
    QRectF extent;
    for (auto _ : state) {
        const CIImage image = build();
        if (image.isEmpty()) {
            state.SkipWithError("no image to render (a shipped picture is missing?)");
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

} // namespace layerbench
