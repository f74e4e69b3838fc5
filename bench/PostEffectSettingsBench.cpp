// The settings of a post effect, built afresh on every opening: the view of
// each built-in effect with its controls bound to the selected layer through
// a document window (made and destroyed per iteration), and the whole
// opening from an effect row's settings button to the pop-over shown (and
// closed again by the second click). Budget: 16 ms per view.
#include "Sources/Controls/GXPopoverContentView.h"
#include "Sources/Controls/GXStrokeTableCellView.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXValueTransformers.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/StyleInspector/GXEffectsPopoverController.h"
#include "Sources/Window/StyleInspector/GXPostEffectCommands.h"
#include "Sources/Window/StyleInspector/GXPostEffectSettingsView.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"

#include <QAbstractButton>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A document window over one selected text layer carrying the eight
// built-in effects.
struct EffectsWindow
{
    EffectsWindow()
    {
        GXFilterCatalog::registerAll();
        GXValueTransformers::registerNamedValueTransformers();
        document.setSize(QSizeF(400, 300));
        std::shared_ptr<GX3Layer> text = GX3Layer::defaultLayer3D(false, document.size());
        text->setSize(QSizeF(200, 80));
        text->setOriginPoint(QPointF(60, 80));
        document.addLayer(text);
        window.setDocument(&document);
        window.selectedLayersController()->setSelectionIndexes(IndexSet{0});
        GX3DataProvider2D* provider = text->dataProvider2D();
        for (const GXPostEffectCommands::BuiltInEffect& effect : GXPostEffectCommands::builtInEffects())
            provider->addPostEffect(nullptr, effect.filterID, effect.name, provider->postEffectCount());
        window.styleController()->updateControls();
    }
    GX3DataProvider2D* provider() { return document.layerAtIndex(0)->dataProvider2D(); }

    GX3Document document;
    GXWindowController window;
};

void BM_PostEffectSettingsView(benchmark::State& state)
{
    EffectsWindow w;
    const int row = int(state.range(0));
    const QString id = w.provider()->postEffects().at(row).toMap().value(QStringLiteral("id")).toString();
    const GXPostEffectSettingsView::Inputs inputs = GXPostEffectSettingsView::inputsOfEffect(w.provider(), row);
    if (inputs.isEmpty()) {
        state.SkipWithError("the effect has no inputs");
        return;
    }
    state.SetLabel(GXPostEffectCommands::builtInEffects().at(row).name.toStdString());
    for (auto _ : state) {
        std::unique_ptr<GXPopoverContentView> view(GXPostEffectSettingsView::settingsViewForInputKeys(
            inputs.keys, inputs.attributes, id, &w.window, w.window.styleController()));
        benchmark::DoNotOptimize(view.get());
    }
}
BENCHMARK(BM_PostEffectSettingsView)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

void BM_PostEffectSettingsOpening(benchmark::State& state)
{
    EffectsWindow w;
    GXStyleController* style = w.window.styleController();
    auto* row = qobject_cast<GXEffectTableCellView*>(style->effectsDistortionTableView()->cellWidget(7, 0));
    if (!row) {
        state.SkipWithError("no effect row");
        return;
    }
    QAbstractButton* button = row->settingsButton();
    GXEffectsInspectorController* popover = GXEffectsInspectorController::shared();
    for (auto _ : state) {
        style->settingsDistortionEffectButton(button);
        if (!popover->isShown()) {
            state.SkipWithError("the settings did not open");
            return;
        }
        style->settingsDistortionEffectButton(button);
    }
    popover->windowControllerWillClose(&w.window);
}
BENCHMARK(BM_PostEffectSettingsOpening)->Unit(benchmark::kMillisecond);

} // namespace
