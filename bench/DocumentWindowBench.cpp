// The document window over styled documents of 50 and 200 text layers
// (gradient fill, stroke and drop shadow each): opening, from a new window
// to one shown and painted with its inspector filled (items are layers, so
// the per-layer time, with the empty document's opening taken off, is the
// counter per_layer_ms); and a selection switch, a
// click on another layer until the event queue is idle, with the inspector
// rebuilt and painted, its bindings following the new selection (also with
// the layers panel shown); a
// stroke width typed into the inspector's stroke row until the model and the
// row hold it (the canvas picture follows when the canvas next paints, outside
// the timed part); one keystroke in the text inspector; and one zoom step.
#include "Sources/Canvas/GXCALayer.h"
#include "Sources/Canvas/GXOpenGLLayer.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GX3SourceMatrix.h"
#include "Sources/Controls/GXSharpScrollView.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXStrokeTableCellView.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Controls/GXTextView.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GXLayersController.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3PictureSprayUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXValueTransformers.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Ogre/Renderer/GX3Renderer3D.h"
#include "Sources/Window/Document/GXLayersPanelController.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/StyleInspector/GX3MaterialUnitController.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Sources/Window/StyleInspector/GXTextInspectorController.h"
#include "Sources/Window/Textures/GXParticlesBrowserController.h"

#include <QApplication>
#include <QTest>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <memory>

namespace {

std::unique_ptr<GX3Document> styledWindowDocument(int count)
{
    GXFilterCatalog::registerAll();
    // The inspector's bindings convert through the named transformers.
    GXValueTransformers::registerNamedValueTransformers();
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
        style->strokeUnit()->setStrokeList({GX3StrokeUnit::strokeWithColor(Qt::black, 1.0)});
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

// The rest of an opening finished before a step after it is timed: the
// canvas composed from every layer's picture (the canvas goes on composing
// after its first paint; that is the opening's time, measured above, not the
// step's).
void finishOpening()
{
    QCoreApplication::processEvents();
    GXCALayer::finishPendingRenders();
    QCoreApplication::processEvents();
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
    std::unique_ptr<GX3Document> document = styledWindowDocument(count);
    const std::unique_ptr<GX3Document> empty = styledWindowDocument(0);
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
void switchSelectionWith(benchmark::State& state, bool layersPanel, bool sprayPage = false)
{
    const int count = int(state.range(0));
    std::unique_ptr<GX3Document> document = styledWindowDocument(count);
    if (sprayPage) {
        // The two clicked layers spray pictures: the inspector shows the
        // spray page, bound, on every switch.
        for (int i = 0; i < 2; ++i) {
            GX3StyleUnit2D* style = document->layerAtIndex(i)->styleUnit2D();
            if (!style) {
                state.SkipWithError("the first layers are not 2D");
                return;
            }
            style->setFillType(GX3StyleUnit2D::FillPictureSpray);
            style->pictureSprayUnit()->setDataRefArray({QStringLiteral("Particles/Leaves/leaf_green.png")});
        }
        GXSprayPresetsBrowser::setFactory(GXParticlesBrowserController::factory());
    }
    GXWindowController window;
    window.resize(1280, 800);
    window.setDocument(document.get());
    window.show();
    window.activateWindow();
    if (layersPanel)
        window.switchContentPanel(3);
    if (sprayPage)
        window.setInstantLayerInspectorViewIdentifier(QStringLiteral("FILL"), QStringLiteral("2D"));
    finishOpening();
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
    if (sprayPage) {
        auto* spray = dynamic_cast<GXParticlesBrowserController*>(window.styleController()->particlesBrowserController());
        if (!spray || spray->selectedDataRefs().size() != 1)
            state.SkipWithError("the spray page does not list the selected layer's pictures");
        else if (!spray->browserView()->isVisible())
            state.SkipWithError("the spray page is not shown");
        GXSprayPresetsBrowser::setFactory({});
    }
}

void switchSelection(benchmark::State& state)
{
    switchSelectionWith(state, false);
}

// The selection switch between two 3D text layers of different material
// templates (among the styled 2D layers): the click, the inspector's 3D
// sections with the material pane refreshed (its category's matrix rebuilt,
// the template cell chosen, swatches, mask browser and lights), and the
// canvas. Needs the 3D engine: run under xvfb-run with QT_QPA_PLATFORM=xcb.
void switchSelection3D(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::unique_ptr<GX3Document> document = styledWindowDocument(count);
    if (!GX3Renderer3D::sharedRenderer3D()) {
        state.SkipWithError("the 3D renderer did not start (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
        return;
    }
    const char* const templates[2] = {"Metal/Gold", "Simple/Simple_02"};
    for (int i = 0; i < 2; ++i) {
        std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(true, QSizeF(600, 300));
        layer->setBoundsWithoutBinding(QRectF(QPointF(100 + i * 700, 800), QSizeF(600, 300)));
        layer->styleUnit3D()->materialUnit()->setMaterialTemplate(QLatin1String(templates[i]));
        document->insertLayerAtIndex(layer, 0);
    }
    GXWindowController window;
    window.resize(1280, 800);
    window.setDocument(document.get());
    window.show();
    window.activateWindow();
    QCoreApplication::processEvents();
    GXView* canvas = window.editView();
    const QPoint points[2] = {inkPoint(canvas, 0), inkPoint(canvas, 1)};
    // A selection changes no picture: the engine draws neither layer again.
    auto renders = [&] {
        quint64 total = 0;
        for (qsizetype i = 0; i < 2; ++i)
            if (auto* display = qobject_cast<GXOpenGLLayer*>(canvas->findDrawingLayerForGXLayer(document->layerAtIndex(i))))
                total += display->renderCount();
        return total;
    };
    const quint64 rendersBefore = renders();
    int next = 1;
    for (auto _ : state) {
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, points[next]);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.rightPanelView()->grab());
        next = 1 - next;
    }
    state.counters["renders_per_switch"] =
        double(renders() - rendersBefore) / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    GX3Layer* shown = document->layers()[size_t(1 - next)].get();
    if (canvas->selectedLayer() != shown)
        state.SkipWithError("the click did not select the 3D layer");
    else if (window.materialPane()->sourceMatrix()->selectedCell() < 0
             || window.materialPane()->sourceMatrix()->cellAt(window.materialPane()->sourceMatrix()->selectedCell()).path
                 != shown->styleUnit3D()->materialUnit()->materialTemplate())
        state.SkipWithError("the material pane does not show the layer's template");
}

void switchSelectionWithLayersPanel(benchmark::State& state)
{
    switchSelectionWith(state, true);
}

// The inspector's share of a selection switch: the selection set through the
// selected-layers controller, its notification refreshing the inspector and
// every binding, without the canvas painting.
void switchSelectionInspector(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::unique_ptr<GX3Document> document = styledWindowDocument(count);
    GXWindowController window;
    window.resize(1280, 800);
    window.setDocument(document.get());
    window.show();
    QCoreApplication::processEvents();
    GXLayersController* controller = window.selectedLayersController();
    GXStrokeTableView* table = window.styleController()->strokeTableView();
    qsizetype next = 1;
    for (auto _ : state) {
        controller->setSelectionIndexes(IndexSet{next});
        benchmark::DoNotOptimize(table->rowCount());
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        next = 1 - next;
    }
    if (table->rowCount() != 1)
        state.SkipWithError("the inspector did not show the selected layer's stroke");
}

void strokeWidthEntry(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::unique_ptr<GX3Document> document = styledWindowDocument(count);
    GXWindowController window;
    window.resize(1280, 800);
    window.setDocument(document.get());
    window.show();
    window.activateWindow();
    finishOpening();
    GXView* canvas = window.editView();
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, inkPoint(canvas, 0));
    QCoreApplication::processEvents();
    GX3StrokeUnit* unit = document->layers()[0]->styleUnit2D()->strokeUnit();
    GXStrokeTableView* table = window.styleController()->strokeTableView();
    auto* row = qobject_cast<GXStrokeTableCellView*>(table->cellWidget(0, 0));
    if (canvas->selectedLayer() != document->layers()[0].get() || !row) {
        state.SkipWithError("the click did not bring the layer's stroke row");
        return;
    }
    const QString widths[2] = {QStringLiteral("4"), QStringLiteral("7")};
    int next = 0;
    bool reached = true;
    for (auto _ : state) {
        // The inspector may have made the row anew since the last entry.
        auto* cell = qobject_cast<GXStrokeTableCellView*>(table->cellWidget(0, 0));
        if (!cell) {
            reached = false;
            break;
        }
        GXTextField* field = cell->widthTextField();
        field->setText(widths[next]);
        QTest::keyClick(field, Qt::Key_Return);
        const double expected = widths[next].toDouble();
        auto* shown = qobject_cast<GXStrokeTableCellView*>(table->cellWidget(0, 0));
        reached &= std::abs(unit->widthStrokeForIndex(0) - expected) < 1e-6 && shown
                   && std::abs(shown->widthSlider()->doubleValue() - expected) < 1e-6;
        state.PauseTiming();
        // The canvas renders the new picture; not part of the entry.
        QCoreApplication::processEvents();
        state.ResumeTiming();
        next = 1 - next;
    }
    if (!reached)
        state.SkipWithError("a typed width did not reach the model and the stroke row");
}

// One keystroke in the text inspector on a 30-character layer of the styled
// document: typed at the end of the text (a Backspace every other time, so
// the text keeps its length), timed to the layer's new outline and the
// inspector painted with the text that came back from the layer. The rest
// of the turn (the canvas's redraw of the document, the undo step's close)
// runs untimed after it and is reported as the counter rest_ms.
void typeInTextInspector(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::unique_ptr<GX3Document> document = styledWindowDocument(count);
    const qsizetype index = count / 2;
    GX3Layer* layer = document->layers()[size_t(index)].get();
    auto* source = qobject_cast<GX3TextDataSource*>(layer->dataSource());
    source->setText(GX3Layer::defaultAttributedString(QStringLiteral("Thirty characters of text here"), 40.0));
    GXWindowController window;
    window.resize(1280, 800);
    window.setDocument(document.get());
    window.show();
    window.activateWindow();
    window.editView()->setCurrentLayerIndex(index);
    finishOpening();
    GXTextInspectorController* inspector = window.textInspector();
    GXTextView* view = inspector->textView();
    view->moveCursor(QTextCursor::End);
    bool typed = false;
    double rest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (typed)
            QTest::keyClick(view, Qt::Key_Backspace);
        else
            QTest::keyClicks(view, QStringLiteral("x"));
        typed = !typed;
        benchmark::DoNotOptimize(source->bezierPathArrayForSize(layer->bounds().size()));
        benchmark::DoNotOptimize(inspector->grab());
        const auto timed = std::chrono::steady_clock::now();
        QCoreApplication::processEvents();
        const auto idle = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(timed - start).count());
        rest += std::chrono::duration<double>(idle - timed).count();
    }
    state.counters["rest_ms"] = rest / double(std::max<benchmark::IterationCount>(1, state.iterations())) * 1e3;
    if (source->text().length() < 30 || source->text().length() > 31 || inspector->attributedString() != source->text())
        state.SkipWithError("the keystrokes did not reach the layer");
}

} // namespace

BENCHMARK(openDocumentWindow)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseManualTime();
BENCHMARK(switchSelection)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(switchSelection3D)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(switchSelectionInspector)->Arg(200)->Unit(benchmark::kMillisecond);

// The selection switch with the spray page shown and bound: the two layers
// switched between spray pictures, so the page lists them on every switch.
void switchSelectionSprayPage(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::unique_ptr<GX3Document> document = styledWindowDocument(count);
    for (int i = 0; i < 2; ++i) {
        GX3StyleUnit2D* style = document->layerAtIndex(i)->styleUnit2D();
        if (!style) {
            state.SkipWithError("the first layers are not 2D");
            return;
        }
        style->setFillType(GX3StyleUnit2D::FillPictureSpray);
        style->pictureSprayUnit()->setDataRefArray({QStringLiteral("Particles/Leaves/leaf_green.png")});
    }
    GXSprayPresetsBrowser::setFactory(GXParticlesBrowserController::factory());
    GXWindowController window;
    window.resize(1280, 800);
    window.setDocument(document.get());
    window.show();
    GXLayersController* controller = window.selectedLayersController();
    controller->setSelectionIndexes(IndexSet{0});
    window.styleController()->updateControls();
    QCoreApplication::processEvents();
    auto* spray = dynamic_cast<GXParticlesBrowserController*>(window.styleController()->particlesBrowserController());
    qsizetype next = 1;
    for (auto _ : state) {
        controller->setSelectionIndexes(IndexSet{next});
        benchmark::DoNotOptimize(spray ? spray->selectedDataRefs().size() : 0);
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        next = 1 - next;
    }
    if (!spray || spray->selectedDataRefs().size() != 1)
        state.SkipWithError("the spray page did not show the selected layer's pictures");
    GXSprayPresetsBrowser::setFactory({});
}
BENCHMARK(switchSelectionSprayPage)->Arg(200)->Unit(benchmark::kMillisecond);

// The click-to-repainted-inspector switch of switchSelection with the spray
// page shown and bound for both layers.
void switchSelectionSprayPageRepainted(benchmark::State& state)
{
    switchSelectionWith(state, false, true);
}
BENCHMARK(switchSelectionSprayPageRepainted)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(strokeWidthEntry)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(typeInTextInspector)->Arg(200)->Unit(benchmark::kMillisecond)->UseManualTime();

namespace {

// One zoom step of the document window: Zoom In from actual size (and Zoom
// Out back on the next iteration), to the canvas repainted. The reported time
// is the step to the repainted canvas, whose layers show their old pictures
// scaled at once; the counter sharp_ms adds the layers' pictures rendered
// again at the new zoom and shown.
void zoomStep(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::unique_ptr<GX3Document> document = styledWindowDocument(count);
    GXWindowController window;
    window.resize(1280, 800);
    window.setDocument(document.get());
    window.show();
    QCoreApplication::processEvents();
    window.actualSize(nullptr);
    GXView* canvas = window.editView();
    // What the user sees: the canvas within the scroll view's viewport.
    QWidget* visible = window.editScrollView()->viewport();
    benchmark::DoNotOptimize(visible->grab());
    GXCALayer::finishPendingRenders();
    bool in = true;
    double sharp = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (in)
            window.zoomIn(nullptr);
        else
            window.zoomOut(nullptr);
        benchmark::DoNotOptimize(visible->grab());
        const auto shown = std::chrono::steady_clock::now();
        GXCALayer::finishPendingRenders();
        benchmark::DoNotOptimize(visible->grab());
        const auto done = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
        sharp += std::chrono::duration<double>(done - start).count();
        in = !in;
    }
    const double iterations = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["sharp_ms"] = sharp / iterations * 1e3;
    if (std::abs(1.0 / canvas->currentScale() - (in ? 1.0 : window.zoomInFactor)) > 1e-9)
        state.SkipWithError("the zoom did not step");
}

} // namespace

BENCHMARK(zoomStep)->Arg(200)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(switchSelectionWithLayersPanel)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
