// The quick inspector over the 200-layer styled document of the document
// window benchmarks: re-targeted to the window (every control bound again)
// and shown with all sixteen sub-panels and the distortion panel, first with
// every layer selected (and the show alone, already bound), then with the
// two layers that carry distortion effects selected (the distortion panel
// then narrows their keys).
#include "Platform/Foundation/IndexSet.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GXLayersController.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXValueTransformers.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/QuickInspector/GXFreeInspectorController.h"
#include "Sources/Window/QuickInspector/GXFreeInspectorLayout.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Needs a count of at least 2, because layers 0 and 1 are fetched by index at the end to receive
// their effects. The caller owns the document and must keep it alive while a window shows it.
std::unique_ptr<GX3Document> quickInspectorBenchDocument(int count)
{
    // Registered before any effect is added by its filter identifier and before a window binds
    // controls to the document.
    GXFilterCatalog::registerAll();
    GXValueTransformers::registerNamedValueTransformers();
    auto document = std::make_unique<GX3Document>();
    document->setSize(QSizeF(1600, 1200));
    for (int i = 0; i < count; ++i) {
        auto layer = std::make_shared<GX3Layer>();
        layer->init2D();
        layer->setDataSource(std::make_shared<GX3TextDataSource>(
            GX3Layer::defaultAttributedString(QStringLiteral("Glyphex %1").arg(i), 40.0)));
        // Lays the layers out ten to a row: layer 23 sits in column 3 of row 2, at (485, 130).
        // With 200 layers the last one ends at (1535, 1115), inside the 1600 x 1200 document.
        layer->setBoundsWithoutBinding(QRectF(QPointF(20 + (i % 10) * 155, 20 + (i / 10) * 55), QSizeF(120, 50)));
        GX3StyleUnit2D* style = layer->styleUnit2D();
        style->gradientUnit()->setType(1);
        // Steps of 17 degrees, wrapped at 360, give neighbouring layers different hues: layer 23
        // gets 391 % 360 = 31.
        style->gradientUnit()->setColor(QColor::fromHsv((i * 17) % 360, 200, 220));
        style->strokeUnit()->setStrokeList({GX3StrokeUnit::strokeWithColor(Qt::black, 1.0)});
        style->strokeUnit()->setIsStroke(true);
        style->shadowUnit()->setIsShadow(true);
        document->addLayer(layer);
    }
    // Two layers with distortion effects that share some of their inputs.
    document->layerAtIndex(0)->dataProvider2D()->addPostEffect(nullptr, QStringLiteral("GXBlurFilter"),
                                                               QStringLiteral("Blur"), 0);
    document->layerAtIndex(1)->dataProvider2D()->addPostEffect(nullptr, QStringLiteral("GXDistortionFilter"),
                                                               QStringLiteral("Distortion"), 0);
    return document;
}

// Shared body of the three benchmarks. twoLayers selects only the layers that carry effects;
// retarget decides whether binding the controls falls inside the timed part or happens once before
// the loop.
void quickInspectorShowAll(benchmark::State& state, bool twoLayers, bool retarget = true)
{
    const int count = int(state.range(0));
    // Declared before the window so that it is destroyed after it: the window is handed a plain
    // pointer and does not own the document.
    std::unique_ptr<GX3Document> document = quickInspectorBenchDocument(count);
    GXWindowController window;
    window.resize(1280, 800);
    window.setDocument(document.get());
    window.show();
    // Handles the events queued by showing the window now, so that they do not run during the
    // first timed pass.
    QCoreApplication::processEvents();
    IndexSet selection;
    // Indexes 0 and 1 are the layers to which the document builder gave the blur and distortion
    // effects.
    for (int i = 0; i < (twoLayers ? 2 : count); ++i)
        selection.insert(i);
    window.selectedLayersController()->setSelectionIndexes(selection);
    GXFreeInspectorController* inspector = GXFreeInspectorController::sharedInspectorController();
    const QStringList all = GXFreeInspectorLayout::knownIdentifiers();
    // Without retargeting the inspector is bound here, once, and stays bound through the loop,
    // leaving only the show to be timed.
    if (!retarget)
        inspector->setWindowController(&window);
    for (auto _ : state) {
        if (retarget)
            inspector->setWindowController(&window);
        inspector->showRelativeToRect(QRect(10, 10, 40, 20), all, &window);
        benchmark::DoNotOptimize(inspector->shownPanels().size());
        // Closing, unbinding and the events that follow are cleanup, kept off the clock.
        state.PauseTiming();
        inspector->close();
        // Unbinding makes the next pass start from no window, so that its setWindowController()
        // call is a real change of target and not a repeat of the same one.
        if (retarget)
            inspector->setWindowController(nullptr);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    // Shows the inspector once more, untimed, to check what was measured, since each pass leaves
    // it closed. The panel count and the distortion view are read before it is closed again.
    inspector->setWindowController(&window);
    inspector->showRelativeToRect(QRect(10, 10, 40, 20), all, &window);
    const qsizetype shown = inspector->shownPanels().size();
    const bool distortion = inspector->distortionView() != nullptr;
    inspector->close();
    // The inspector is shared and outlives this function, so it has to let go of the local window
    // before that is destroyed.
    inspector->setWindowController(nullptr);
    // A run with too few panels is reported as an error instead of a misleadingly short time. The
    // distortion view is required only when just the two layers with effects are selected.
    if (shown < 16 || (twoLayers && !distortion))
        state.SkipWithError("the quick inspector did not show every sub-panel");
}

void quickInspectorAllLayers(benchmark::State& state)
{
    quickInspectorShowAll(state, false);
}

// The show alone, the controls already bound to the window.
void quickInspectorShowOnlyAllLayers(benchmark::State& state)
{
    quickInspectorShowAll(state, false, false);
}

void quickInspectorDistortionTwoLayers(benchmark::State& state)
{
    quickInspectorShowAll(state, true);
}

} // namespace

// The argument is the layer count, read through state.range(0); the two-layer benchmark uses it
// too, for the size of the document and not of the selection.
BENCHMARK(quickInspectorAllLayers)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(quickInspectorShowOnlyAllLayers)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(quickInspectorDistortionTwoLayers)->Arg(200)->Unit(benchmark::kMillisecond);
