// The document window over styled documents of 50 and 200 text layers
// (gradient fill, stroke and drop shadow each): opening, from a new window
// to one shown and painted with its inspector filled (items are layers, so
// the per-layer time, with the empty document's opening taken off, is the
// counter per_layer_ms); and a selection switch, a
// click on another layer until the event queue is idle, with the inspector
// rebuilt and painted, also with the layers panel shown.
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/GX3Document.h"
#include "Sources/Core3/GX3GradientUnit.h"
#include "Sources/Core3/GX3Layer.h"
#include "Sources/Core3/GX3ShadowUnit.h"
#include "Sources/Core3/GX3StrokeUnit.h"
#include "Sources/Core3/GX3StyleUnit2D.h"
#include "Sources/Core3/GX3TextDataSource.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Window/GXLayersPanelController.h"
#include "Sources/Window/GXWindowController.h"

#include <QApplication>
#include <QTest>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

std::unique_ptr<GX3Document> styledDocument(int count)
{
    GXFilterCatalog::registerAll();
    auto document = std::make_unique<GX3Document>();
    document->setSize(QSizeF(1600, 1200));
    for (int i = 0; i < count; ++i) {
        auto layer = std::make_shared<GX3Layer>();
        layer->init2D();
        layer->setDataSource(std::make_shared<GX3TextDataSource>(
            GX3Layer::defaultAttributedString(QStringLiteral("Glyphex %1").arg(i), 40.0)));
        // A grid of 10 columns, 120 × 50 each.
        layer->setBoundsWithoutBinding(QRectF(QPointF(20 + (i % 10) * 155, 20 + (i / 10) * 55), QSizeF(120, 50)));
        GX3StyleUnit2D* style = layer->styleUnit2D();
        style->gradientUnit()->setType(1);
        style->gradientUnit()->setColor(QColor::fromHsv((i * 17) % 360, 200, 220));
        style->strokeUnit()->setIsStroke(true);
        style->shadowUnit()->setIsShadow(true);
        document->addLayer(layer);
    }
    return document;
}

// A widget point on the layer's ink: the canvas picks layers by their pixels.
QPoint inkPoint(GXView* canvas, qsizetype index)
{
    const QRectF box = canvas->document()->layers()[size_t(index)]->bounds();
    for (double y = box.top(); y < box.bottom(); y += 2) {
        for (double x = box.left(); x < box.right(); x += 2) {
            // The click lands on a whole pixel: that pixel must be on the ink.
            const QPoint widget = canvas->documentToWidget().map(QPointF(x, y)).toPoint();
            if (canvas->pickLayer(canvas->documentToWidget().inverted().map(QPointF(widget))) == index)
                return widget;
        }
    }
    return canvas->documentToWidget().map(box.center()).toPoint();
}

// One opening, from a new window to one shown and painted with its inspector
// filled; returns its seconds by the steady clock, closing left out.
double openOnce(GX3Document* document)
{
    const auto start = std::chrono::steady_clock::now();
    GXWindowController window;
    window.resize(1280, 800);
    window.setDocument(document);
    window.show();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(window.grab());
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    window.setDocument(nullptr);
    window.hide();
    return seconds.count();
}

void openDocumentWindow(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::unique_ptr<GX3Document> document = styledDocument(count);
    const std::unique_ptr<GX3Document> empty = styledDocument(0);
    {
        // Fonts, filters and kernels are loaded once per process, not per
        // window.
        GXWindowController warmUp;
        warmUp.setDocument(document.get());
        warmUp.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(warmUp.grab());
        warmUp.setDocument(nullptr);
    }
    // The window's fixed cost, an empty document's opening, is timed beside
    // every styled opening (outside the reported time) so that both see the
    // same load; what the layers add is the difference. The reported time is
    // the opening alone, without closing the window.
    double styled = 0;
    double fixed = 0;
    for (auto _ : state) {
        const double seconds = openOnce(document.get());
        state.SetIterationTime(seconds);
        styled += seconds;
        fixed += openOnce(empty.get());
    }
    state.SetItemsProcessed(state.iterations() * count);
    const double iterations = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["empty_ms"] = fixed / iterations * 1e3;
    // Milliseconds per layer with the empty opening taken off: the figure
    // whose growth from 50 to 200 layers tells whether the opening scales.
    state.counters["per_layer_ms"] = count > 0 ? (styled - fixed) / iterations / count * 1e3 : 0.0;
}

// The selection switch; with `layersPanel` the content panel shows the
// layers panel, whose rows follow the selection (painted with the window).
void switchSelectionWith(benchmark::State& state, bool layersPanel)
{
    const int count = int(state.range(0));
    std::unique_ptr<GX3Document> document = styledDocument(count);
    GXWindowController window;
    window.resize(1280, 800);
    window.setDocument(document.get());
    window.show();
    window.activateWindow();
    if (layersPanel)
        window.switchContentPanel(3);
    QCoreApplication::processEvents();
    GXView* canvas = window.editView();
    const QPoint points[2] = {inkPoint(canvas, 0), inkPoint(canvas, 1)};
    int next = 1;
    for (auto _ : state) {
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, points[next]);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.rightPanelView()->grab());
        if (layersPanel)
            benchmark::DoNotOptimize(window.layersPanelController()->grab());
        next = 1 - next;
    }
    if (canvas->selectedLayer() != document->layers()[size_t(1 - next)].get())
    {
        const QPointF at = canvas->documentToWidget().inverted().map(QPointF(points[1 - next]));
        const std::string why = "the click did not select the layer: picked " + std::to_string(canvas->pickLayer(at))
            + ", selected " + std::to_string(canvas->selectedLayersCount()) + ", at " + std::to_string(at.x()) + ","
            + std::to_string(at.y());
        state.SkipWithError(why.c_str());
    }
    if (layersPanel && !window.layersPanelController()->isVisible())
        state.SkipWithError("the layers panel is not shown");
}

void switchSelection(benchmark::State& state)
{
    switchSelectionWith(state, false);
}

void switchSelectionWithLayersPanel(benchmark::State& state)
{
    switchSelectionWith(state, true);
}

} // namespace

BENCHMARK(openDocumentWindow)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseManualTime();
BENCHMARK(switchSelection)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(switchSelectionWithLayersPanel)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
