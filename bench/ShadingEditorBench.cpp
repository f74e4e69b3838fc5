// The custom ball editor and the shading page: one step of a light-point
// drag (the 512-pixel ball with four highlights re-made and rendered into
// the 256-point preview at pixel ratios 1 and 2; budget 16 ms), and a
// category of 60 balls shown with its miniatures in a document window's
// shading page (budget 100 ms).
#include "Platform/CoreImage/CIImage.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Shading/GXCustomShaderModel.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXValueTransformers.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/Shading/GXCustomShaderController.h"
#include "Sources/Window/Shading/GXShaderController.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A workspace in a folder of its own, the shipped bundle.
struct ShadingEditorBenchWorkspace
{
    ShadingEditorBenchWorkspace()
    {
        GXFilterCatalog::registerAll();
        GXValueTransformers::registerNamedValueTransformers();
        defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.conf")));
        GXWorkspace::Locations locations;
        locations.container = folder.filePath(QStringLiteral("container"));
        locations.homeFolder = folder.filePath(QStringLiteral("home"));
        locations.defaults = defaults.get();
        GXWorkspace::setLocations(locations);
    }
    ~ShadingEditorBenchWorkspace() { GXWorkspace::setLocations({}); }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

void BM_ShadingEditor_LightPointDragStep(benchmark::State& state)
{
    ShadingEditorBenchWorkspace workspace;
    GXCustomShaderModel ball;
    ball.toDefault();
    for (int i = 0; i < 4; ++i)
        ball.addHighlightWithDictionary({{QStringLiteral("azimuth"), 0.8 + 1.5 * i},
                                         {QStringLiteral("elevation"), 0.6},
                                         {QStringLiteral("shine"), 20.0},
                                         {QStringLiteral("spot"), 0.5},
                                         {QStringLiteral("border"), 0.0},
                                         {QStringLiteral("color"), QColor(Qt::white)}});
    const qreal ratio = qreal(state.range(0));
    double elevation = 0.2;
    for (auto _ : state) {
        // The drag moves the main light; the preview draws the new ball.
        elevation = elevation > 1.4 ? 0.2 : elevation + 0.01;
        ball.setElevationAzimuthForNumPoint(elevation, 0.7, -1);
        const QImage shown = GXShaderView::renderBall(ball.cimage(), GXShaderView::previewSide, ratio);
        benchmark::DoNotOptimize(shown.constBits());
    }
    state.SetLabel("ratio " + std::to_string(int(ratio)));
}
BENCHMARK(BM_ShadingEditor_LightPointDragStep)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShadingBrowser_CategoryOf60Balls(benchmark::State& state)
{
    ShadingEditorBenchWorkspace workspace;
    // Sixty balls with their stored previews, in the custom folder (which
    // the page reads again each time it is shown).
    const QString custom = GXPreferencesController::folderCustomShaders();
    QDir().mkpath(custom);
    const QString shipped = QDir(GXWorkspace::shadersPath()).filePath(QStringLiteral("Glossy/Red Glossy.xml"));
    for (int i = 0; i < 60; ++i)
        QFile::copy(shipped, QDir(custom).filePath(QStringLiteral("Ball %1.xml").arg(i, 2, 10, QLatin1Char('0'))));

    GX3Document document;
    document.setSize(QSizeF(400, 300));
    document.addLayer(GX3Layer::defaultLayer3D(false, document.size()));
    GXWindowController window;
    window.setDocument(&document);
    window.selectedLayersController()->setSelectionIndexes(IndexSet{0});
    window.resize(1300, 850);
    GXShaderController* page = window.styleController()->shaderController();
    if (!page) {
        state.SkipWithError("no shading page");
        return;
    }
    QListWidget* grid = page->ballGrid();
    grid->resize(220, 600);
    for (auto _ : state) {
        page->changeCategoryWithName(GXShaderController::customCategory);
        // The grid drawn with its miniatures.
        benchmark::DoNotOptimize(grid->viewport()->grab());
    }
    if (page->items().size() != 60)
        state.SkipWithError("the category did not show its 60 balls");
}
BENCHMARK(BM_ShadingBrowser_CategoryOf60Balls)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
