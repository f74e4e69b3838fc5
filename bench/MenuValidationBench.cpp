// Validating the document window's Edit and Format (layer) menus as they are
// about to show, with 200 styled text layers selected and a copied style on
// the clipboard: one opening is every item's rule through the commands
// router (enabling, title, check mark).
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Window/Document/GXWindowController.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Builds a document of text layers, opens it in a window, copies a style and selects every layer,
// then times the handlers of a menu's aboutToShow signal without putting the menu on screen. The
// benchmark argument picks the menu, which is looked up by title in the window's menu bar. Setup
// stays outside the timed loop, so each pass validates against the same selection.
std::unique_ptr<GX3Document> textDocument(int count)
{
    GXFilterCatalog::registerAll();
    auto document = std::make_unique<GX3Document>();
    document->setSize(QSizeF(1600, 1200));
    for (int i = 0; i < count; ++i) {
        auto layer = std::make_shared<GX3Layer>();
        layer->init2D();
        layer->setDataSource(std::make_shared<GX3TextDataSource>(
            GX3Layer::defaultAttributedString(QStringLiteral("Glyphex %1").arg(i), 40.0)));
        // Ten layers to a row, in steps of 155 by 55, so the 120 by 50 boxes do not overlap. Layer
        // 23 is in column 3 of row 2, at (485, 130); the last of 200 ends at (1535, 1115), inside
        // the page.
        layer->setBoundsWithoutBinding(QRectF(QPointF(20 + (i % 10) * 155, 20 + (i / 10) * 55), QSizeF(120, 50)));
        layer->styleUnit2D()->gradientUnit()->setColor(QColor::fromHsv((i * 17) % 360, 200, 220));
        document->addLayer(layer);
    }
    return document;
}

// The match is on the exact title, and entries without a submenu are skipped; the result is null
// when no title fits, so callers must test it.
QMenu* menuTitled(const QMenuBar* bar, const QString& title)
{
    for (QAction* item : bar->actions())
        if (item->menu() && item->menu()->title() == title)
            return item->menu();
    return nullptr;
}

// range(0): 0 the Edit menu, 1 the Format menu.
void validateMenuOpening(benchmark::State& state)
{
    const int count = 200;
    // Declared before the window, which gets only a bare pointer, so the document outlives it.
    std::unique_ptr<GX3Document> document = textDocument(count);
    GXWindowController window;
    window.setDocument(document.get());
    GXView* canvas = window.editView();
    // The style is copied while layer 0 is the only one selected; the full selection is made
    // afterwards.
    canvas->setSelectedLayerIndexes(IndexSet{0});
    window.copyStyle();
    IndexSet all;
    for (int i = 0; i < count; ++i)
        all.insert(i);
    canvas->setSelectedLayerIndexes(all);
    QMenu* menu = menuTitled(window.menuBar(), state.range(0) == 0 ? QStringLiteral("Edit") : QStringLiteral("Format"));
    if (!menu || canvas->selectedLayersCount() != count) {
        state.SkipWithError("no menu or no selection");
        return;
    }
    for (auto _ : state) {
        // The signal is invoked by name on the menu's own thread, so directly connected slots
        // finish before this returns and fall inside the timed pass.
        QMetaObject::invokeMethod(menu, "aboutToShow");
        benchmark::DoNotOptimize(menu->actions().first()->isEnabled());
    }
    state.SetLabel(state.range(0) == 0 ? "Edit" : "Format");
}

} // namespace

BENCHMARK(validateMenuOpening)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
