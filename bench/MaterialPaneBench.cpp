// The material pane's template browser showing a category of 40 templates
// (the user's "Custom" folder, each file with its preview picture): from the
// category's choice to the matrix painted. Cold: files never shown before,
// so every preview is read and decoded; warm: the same files again, their
// cells taken from what the pane read the first time.
#include "Sources/Controls/GX3SourceMatrix.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GXLayersController.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXValueTransformers.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/StyleInspector/GX3MaterialUnitController.h"
#include "Tests/Support/TestWorkspace.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kMaterialBenchTemplates = 40;

// A window over one 3D layer, its workspace in a folder of its own.
struct MaterialBenchWindow
{
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    GX3Document document;
    std::unique_ptr<GXWindowController> window;

    MaterialBenchWindow()
    {
        GXValueTransformers::registerNamedValueTransformers();
        GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults));
        document.setSize(QSizeF(800, 600));
        document.addLayer(GX3Layer::defaultLayer3D(true, document.size()));
        window = std::make_unique<GXWindowController>();
        window->resize(1280, 800);
        window->setDocument(&document);
        window->selectedLayersController()->setSelectionIndexes(IndexSet{0});
    }
    ~MaterialBenchWindow()
    {
        window.reset();
        GXWorkspace::setLocations({});
    }
    GX3MaterialUnitController* pane() const { return window->materialPane(); }

    // Fills the custom folder with 40 templates, copies of the library's
    // (each with its preview), under names never used before in the process.
    bool fillCustomFolder(int generation)
    {
        const QDir custom(GXWorkspace::getSandboxMaterials3DPath());
        for (const QString& name : custom.entryList(QDir::Files))
            QFile::remove(custom.filePath(name));
        const QStringList library = {QStringLiteral("Metal/Gold"), QStringLiteral("Metal/Chrome"),
                                     QStringLiteral("Metal/Copper"), QStringLiteral("Simple/Simple_02")};
        for (int i = 0; i < kMaterialBenchTemplates; ++i) {
            const QString source = QDir(GXWorkspace::materialsFolder3D()).filePath(library[i % library.size()]);
            const QString target = custom.filePath(QStringLiteral("Template %1-%2").arg(generation).arg(i));
            if (!QFile::copy(source, target))
                return false;
        }
        pane()->loadMaterials();
        return true;
    }
};

// Shows the category and paints the matrix; false when it is not all there.
bool showMaterialBenchCategory(GX3MaterialUnitController* pane)
{
    pane->selectMaterialCategory(QStringLiteral("Custom"));
    benchmark::DoNotOptimize(pane->sourceMatrix()->grab());
    return pane->sourceMatrix()->cellCount() == kMaterialBenchTemplates;
}

void showTemplateCategoryCold(benchmark::State& state)
{
    MaterialBenchWindow bench;
    int generation = 0;
    if (!bench.fillCustomFolder(generation++)) {
        state.SkipWithError("the library templates could not be copied");
        return;
    }
    bool whole = true;
    for (auto _ : state) {
        state.PauseTiming();
        // Another category in between, and files the pane has never read.
        bench.pane()->selectMaterialCategory(QStringLiteral("Simple"));
        whole = bench.fillCustomFolder(generation++) && whole;
        state.ResumeTiming();
        whole = showMaterialBenchCategory(bench.pane()) && whole;
    }
    state.SetItemsProcessed(state.iterations() * kMaterialBenchTemplates);
    if (!whole)
        state.SkipWithError("the category did not show its 40 templates");
}

void showTemplateCategoryWarm(benchmark::State& state)
{
    MaterialBenchWindow bench;
    if (!bench.fillCustomFolder(0) || !showMaterialBenchCategory(bench.pane())) {
        state.SkipWithError("the category did not show its 40 templates");
        return;
    }
    bool whole = true;
    for (auto _ : state) {
        state.PauseTiming();
        bench.pane()->selectMaterialCategory(QStringLiteral("Simple"));
        state.ResumeTiming();
        whole = showMaterialBenchCategory(bench.pane()) && whole;
    }
    state.SetItemsProcessed(state.iterations() * kMaterialBenchTemplates);
    if (!whole)
        state.SkipWithError("the category did not show its 40 templates");
}

} // namespace

BENCHMARK(showTemplateCategoryCold)->Unit(benchmark::kMillisecond);
BENCHMARK(showTemplateCategoryWarm)->Unit(benchmark::kMillisecond);
