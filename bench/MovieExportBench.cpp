// The whole movie export of the benchmark animation (the styled text layer
// of bench/tools/TextEffectsLayer.h moving, 5 s at 30 fps: 151 frames of
// 1920 × 1080, an H.264 MP4 at quality 0.8) through the recorder's export,
// against the rendering of the same frames alone. Encoding overlaps the
// rendering (a queue of a few frames), so the goal is that the whole export
// takes at most 1.2 times the rendering alone.
#include "tools/MovieExportDocument.h"

#include "Sources/Window/Animation/GXRecorderExport.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr double kMovieBenchSeconds = 5.0;
constexpr double kMovieBenchFPS = 30.0;
const QSize kMovieBenchSize(1920, 1080);

void BM_MovieExportRenderingAlone(benchmark::State& state)
{
    const int frames = GXRecorderExport::frameCountForDuration(kMovieBenchSeconds, kMovieBenchFPS);
    for (auto _ : state) {
        std::unique_ptr<GX3Document> document = movieexport::makeDocument(kMovieBenchSize, kMovieBenchSeconds);
        double previous = 0;
        for (int i = 0; i < frames; ++i) {
            const QImage frame = movieexport::renderFrame(*document, kMovieBenchSize, i, kMovieBenchFPS, &previous);
            if (frame.isNull()) {
                state.SkipWithError("a frame could not be rendered");
                return;
            }
            benchmark::DoNotOptimize(frame.constBits());
        }
    }
    state.counters["frames"] = frames;
}
BENCHMARK(BM_MovieExportRenderingAlone)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

void BM_MovieExportWhole(benchmark::State& state)
{
    QTemporaryDir folder;
    GXMovieExportSettings settings;
    settings.width = kMovieBenchSize.width();
    settings.height = kMovieBenchSize.height();
    settings.fps = kMovieBenchFPS;
    settings.quality = 0.8;
    settings.movieDuration = kMovieBenchSeconds;
    settings.addImageAttributes.insert(GXRecorderExport::key_AVVideoCodecKey, QStringLiteral("avc1"));
    settings.addImageAttributes.insert(GXRecorderExport::key_AVVideoQualityKey, 0.8);
    settings.writeToFileAttributes.insert(GXRecorderExport::key_AVFileType, GXRecorderExport::fileTypeMPEG4);
    const QString file = folder.filePath(QStringLiteral("bench.mp4"));
    for (auto _ : state) {
        std::unique_ptr<GX3Document> document = movieexport::makeDocument(kMovieBenchSize, kMovieBenchSeconds);
        if (!GXRecorderExport::exportMovie(file, *document, settings, nullptr)) {
            state.SkipWithError("the export failed");
            return;
        }
    }
    state.counters["frames"] = GXRecorderExport::frameCountForDuration(kMovieBenchSeconds, kMovieBenchFPS);
}
BENCHMARK(BM_MovieExportWhole)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

} // namespace
