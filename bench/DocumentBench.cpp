// Opening and saving whole documents of 50, 100 and 200 styled text layers
// (a stroke, a drop shadow and a post effect each), with and without the
// package previews. Opening is timed from the package on disk to the layers
// in place; per-layer figures let a reader check that the cost of one layer
// does not grow with the list (the counter "us_per_layer").
//
// The textures of the post effect come from the bundle (GLYPHEX_RESOURCES).
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilterCatalog.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QTemporaryDir& scratch()
{
    static QTemporaryDir folder;
    static const bool located = [] {
        GXWorkspace::Locations locations;
        locations.container = folder.filePath(QStringLiteral("Container"));
        GXWorkspace::setLocations(locations);
        return true;
    }();
    (void)located;
    return folder;
}

std::unique_ptr<GX3Document> styledDocument(int layerCount)
{
    GXFilterCatalog::registerAll();
    auto document = std::make_unique<GX3Document>();
    document->setSize(QSizeF(1200, 800));
    for (int i = 0; i < layerCount; ++i) {
        std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(false, document->size());
        layer->setDataSource(std::make_shared<GX3TextDataSource>(
            GX3Layer::defaultAttributedString(QStringLiteral("Layer %1").arg(i), 36.0)));
        layer->setBoundsWithoutBinding(QRectF(10 + i % 20 * 5, 10 + i % 30 * 4, 300, 80));
        layer->setTitle(QStringLiteral("Layer %1").arg(i));
        GX3StyleUnit2D* style = layer->styleUnit2D();
        style->strokeUnit()->setIsStroke(true);
        style->setIsShadow(true);
        layer->dataProvider2D()->addPostEffect(nullptr, QStringLiteral("GXBlurFilter"), QString(), 0);
        document->addLayer(std::move(layer));
    }
    return document;
}

QString savedPackage(int layerCount, bool previews)
{
    const QString path = scratch().filePath(QStringLiteral("Bench-%1-%2.gyx4").arg(layerCount).arg(previews));
    if (!QFileInfo::exists(path)) {
        auto document = styledDocument(layerCount);
        document->setWritesPreviews(previews);
        (void)document->saveToURL(path, GX3Document::documentType, Document::SaveOperation::SaveAs);
    }
    return path;
}

void perLayer(benchmark::State& state, int layers)
{
    state.counters["layers"] = layers;
    state.counters["us_per_layer"] =
        benchmark::Counter(double(layers) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

} // namespace

static void BM_DocumentOpen(benchmark::State& state)
{
    const int layers = int(state.range(0));
    const QString path = savedPackage(layers, state.range(1) != 0);
    for (auto _ : state) {
        GX3Document document;
        const Status opened = document.openURL(path);
        if (!opened || document.layerCount() != layers)
            state.SkipWithError("the package did not open");
        benchmark::DoNotOptimize(document.layerCount());
    }
    perLayer(state, layers);
}
BENCHMARK(BM_DocumentOpen)
    ->ArgsProduct({{50, 100, 200}, {0, 1}})
    ->ArgNames({"layers", "previews"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

static void BM_DocumentSave(benchmark::State& state)
{
    const int layers = int(state.range(0));
    const bool previews = state.range(1) != 0;
    auto document = styledDocument(layers);
    document->setWritesPreviews(previews);
    const QString path = scratch().filePath(QStringLiteral("Save-%1-%2.gyx4").arg(layers).arg(previews));
    for (auto _ : state) {
        // A user's save: previews, when written, are rendered anew each time.
        document->setShouldSavePreview(true);
        if (!document->saveToURL(path, GX3Document::documentType, Document::SaveOperation::SaveAs))
            state.SkipWithError("the package was not written");
    }
    perLayer(state, layers);
}
BENCHMARK(BM_DocumentSave)
    ->ArgsProduct({{50, 100, 200}, {0, 1}})
    ->ArgNames({"layers", "previews"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
