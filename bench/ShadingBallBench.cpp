// The shading balls: a 1024-pixel colour ball with four highlights built by
// the ball renderer and rendered to pixels on all cores; a miniature read
// from a shipped ball's stored preview; and the shading fill of a 2000 x 700
// text layer lit by a shipped colour ball (the picture-ball fill is
// BM_FillUnits_Shading).
#include "bench/LayerBenchSupport.h"
#include "Platform/CoreImage/CIContext.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SequentialArchive.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/Shading/GX3ShaderUnit.h"
#include "Sources/Core3/Shading/GXShaderCalculator.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace layerbench;

namespace {

// A colour ball with four highlights, written beside the benchmark.
QString shadingBenchBall(const QTemporaryDir& folder)
{
    QVariantList highlights;
    // The azimuth steps by 1.5 from 0.8, giving 0.8, 2.3, 3.8 and 5.3, so the four highlights
    // differ only in direction and no two coincide.
    for (int i = 0; i < 4; ++i)
        highlights.append(QVariantMap{{"color", SequentialArchive::archivedDataWithColor(Qt::white)},
                                      {"azimuth", 0.8 + 1.5 * i},
                                      {"elevation", 0.6},
                                      {"shine", 20.0},
                                      {"spot", 0.5},
                                      {"border", 0.0}});
    const QVariantMap ball{{"version", 3},
                           {"azimuth", 0.6},
                           {"elevation", 1.1},
                           {"specShine", 6.0},
                           {"specSpot", 1.0},
                           {"specBorder", 0.0},
                           {"diffiseShine", 0.6},
                           {"diffuseSpot", 0.9},
                           {"diffuseBorder", 0.0},
                           {"colorSpec", SequentialArchive::archivedDataWithColor(Qt::white)},
                           {"colorBall", SequentialArchive::archivedDataWithColor(QColor(200, 20, 30))},
                           {"colorDiffuse", SequentialArchive::archivedDataWithColor(QColor(255, 120, 90))},
                           {"rotate", 0.0},
                           {"miniSpecular", highlights}};
    // Inside the data folder, where absolute ball paths may lie.
    const QString path = GXWorkspace::getSandboxDataPath() + QStringLiteral("/Shaders/Custom/Bench.xml");
    // The container is a fresh temporary one, so the custom folder has to be made before the ball
    // can be written into it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    PropertyList::writeFile(path, ball, PropertyList::Format::Xml);
    Q_UNUSED(folder);
    return path;
}

} // namespace

// The ball file is written once, before the loop. Each iteration then asks the calculator for the
// ball's image and renders its full extent, so the time covers both building and drawing.
static void BM_ShadingBall_ColourBallWithFourHighlights(benchmark::State& state)
{
    // A container of its own, the shipped bundle.
    QTemporaryDir folder;
    // Declared after the folder, so it is destroyed first, while the directory that holds its file
    // still exists.
    auto defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.conf")));
    GXWorkspace::Locations locations;
    locations.container = folder.filePath(QStringLiteral("container"));
    locations.homeFolder = folder.filePath(QStringLiteral("home"));
    locations.defaults = defaults.get();
    // Must come before shadingBenchBall(), which asks the workspace for the data path and would
    // otherwise write outside this container.
    GXWorkspace::setLocations(locations);
    const QString ball = shadingBenchBall(folder);
    // Calculator and context are made once, which keeps their construction out of the measured
    // time.
    GXShaderCalculator calculator;
    const CIContext context;
    for (auto _ : state) {
        const CIImage image = calculator.getImage(ball, 0);
        // The image is only a recipe until a bitmap is made from it. DoNotOptimize keeps the
        // compiler from dropping the unused result.
        benchmark::DoNotOptimize(context.createBitmap(image, image.extent()));
    }
    // The workspace was given a raw pointer to the defaults, so the locations are reset before
    // that object goes out of scope.
    GXWorkspace::setLocations({});
}
// Rendering uses several threads: process CPU time adds up the work of them all, while real time
// is what decides the iteration count.
BENCHMARK(BM_ShadingBall_ColourBallWithFourHighlights)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

static void BM_ShadingBall_MiniatureFromStoredPreview(benchmark::State& state)
{
    // One calculator serves all iterations, so anything it keeps between calls counts in favour of
    // the later ones.
    GXShaderCalculator calculator;
    for (auto _ : state) {
        const Image miniature = calculator.getMiniImageForXmlFile(QStringLiteral("Shaders/Glossy/Red Glossy.xml"));
        if (miniature.isNull()) {
            // SkipWithError does not leave the loop by itself, hence the return.
            state.SkipWithError("the shipped ball has no readable miniature");
            return;
        }
    }
}
BENCHMARK(BM_ShadingBall_MiniatureFromStoredPreview)->Unit(benchmark::kMicrosecond);

static void BM_ShadingBall_LitShadingFill(benchmark::State& state)
{
    auto layer = textLayer();
    // Rendered once here, so the loop times the shading fill and not the drawing of the text.
    const CIImage flat = frozenContent(*layer);
    GX3ShaderUnit* shading = layer->styleUnit2D()->shaderUnit();
    shading->setPathToShaderFile(QStringLiteral("Shaders/Glossy/Red Glossy.xml"));
    // The lambda only builds the fill's image from the frozen content; renderLoop calls it anew
    // for each iteration and renders what it returns.
    renderLoop(state, [&] { return shading->ciImageForRect(kRect, 1.0, flat, false, true); });
}
BENCHMARK(BM_ShadingBall_LitShadingFill)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
