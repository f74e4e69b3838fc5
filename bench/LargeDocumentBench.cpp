// Large documents through the running application: styled designs of 200,
// 500, 1,000 and 4,500 text layers (each with a texture fill, a stroke, a
// drop shadow and a glow, every layer on the page), made by the generator
// below and saved as packages before the timed part. Reported per size:
// the time from asking the application to open the file to its window
// shown with the canvas painted and every layer's picture in (first_paint_s),
// and the peak resident memory of the process over that time (peak_rss_mb,
// with the resident memory before the opening in rss_before_mb). Beside it,
// a user's save of a 500-layer document (previews included), and the
// reading of a large document's archive alone by each of the two readers
// of the XML form.
//
// The mixed design (BM_LargeMixedDocument*): 128 styled text layers as above
// and 128 3D text layers (the engine's default look) between them, opened,
// saved and restacked through the application: the peak and the resident
// memory after the opening and after the save, the save's time, and after
// one layer is brought a step forward, the time until the canvas is composed
// again and the 3D pictures rendered for it. Needs an X server (`xvfb-run -a`).
//
// Memory is read from the kernel's accounting of this process (VmHWM, reset
// before each run), so run one size at a time for figures that are not
// raised by an earlier benchmark's allocations:
//   glyphex_bench --benchmark_filter='BM_LargeDocumentOpen/layers:4500'
#include "Platform/Foundation/PropertyListXml.h"
#include "Platform/Graphics/PictureBudget.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Application/GX3DocumentController.h"
#include "Sources/Application/GXApplication.h"
#include "Sources/Application/GXApplicationUI.h"
#include "Sources/Canvas/GXCALayer.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Style2D/GX3GlowUnit.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Canvas/GXOpenGLLayer.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerArranging.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Style2D/GX3TextureUnit.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Support/TestWorkspace.h"


#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

struct LargeDocumentWorkspace
{
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    LargeDocumentWorkspace()
    {
        GXFilterCatalog::registerAll();
        GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults));
        QApplication::setQuitOnLastWindowClosed(false);
    }
    // The process's resources folder lives in the temporary folder: let go
    // of its lock before the folder goes.
    ~LargeDocumentWorkspace() { GXWorkspace::setLocations({}); }
};

LargeDocumentWorkspace& largeDocumentWorkspace()
{
    static LargeDocumentWorkspace workspace;
    return workspace;
}

const char* const kLargeDocumentWords[] = {"Glyphex", "Sunrise", "Ocean", "Forest", "Berry",
                                           "Slate",   "Neon",    "Retro", "Gold",   "Sale"};

// One styled layer of the design: a word with a texture fill, a stroke, a
// drop shadow and a glow, somewhere on the page.
std::shared_ptr<GX3Layer> largeDocumentLayer(int index, const QSizeF& page)
{
    auto layer = std::make_shared<GX3Layer>();
    layer->init2D();
    const QString word = QString::fromLatin1(kLargeDocumentWords[index % 10]);
    layer->setDataSource(std::make_shared<GX3TextDataSource>(GX3Layer::defaultAttributedString(word, 96.0)));
    // A design of 50 layers repeated: ten columns, five rows, each copy a
    // little further in, all on the page.
    const int cell = index % 50;
    const int copy = index / 50;
    const QSizeF size(420, 150);
    const double x = 10 + (cell % 10) * (page.width() - size.width() - 40) / 9.0 + (copy % 7) * 3.0;
    const double y = 10 + (cell / 10) * (page.height() - size.height() - 40) / 4.0 + (copy % 5) * 3.0;
    layer->setBoundsWithoutBinding(QRectF(QPointF(x, y), size));
    layer->setTitle(QStringLiteral("%1 %2").arg(word).arg(index));
    GX3StyleUnit2D* style = layer->styleUnit2D();
    style->setFillType(GX3StyleUnit2D::FillTexture);
    style->textureUnit()->setDataRef(QStringLiteral("Grunge/concrete.jpg"));
    style->gradientUnit()->setColor(QColor::fromHsv((index * 37) % 360, 200, 230));
    style->strokeUnit()->setStrokeList({GX3StrokeUnit::strokeWithColor(QColor(20, 20, 20), 2.0)});
    style->strokeUnit()->setIsStroke(true);
    style->shadowUnit()->setIsShadow(true);
    style->shadowUnit()->setOffset(4.0);
    style->setIsGlow(true);
    return layer;
}

std::unique_ptr<GX3Document> largeDocument(int layerCount)
{
    auto document = std::make_unique<GX3Document>();
    document->setSize(QSizeF(640, 360));
    for (int i = 0; i < layerCount; ++i)
        document->addLayer(largeDocumentLayer(i, document->size()));
    return document;
}

// The mixed design: `count2D` styled layers and `count3D` 3D text layers
// over the same cells, a 2D and a 3D layer in turn while both last.
std::unique_ptr<GX3Document> largeMixedDocument(int count2D, int count3D)
{
    auto document = std::make_unique<GX3Document>();
    document->setSize(QSizeF(640, 360));
    for (int i = 0; i < std::max(count2D, count3D); ++i) {
        if (i < count2D)
            document->addLayer(largeDocumentLayer(i, document->size()));
        if (i < count3D) {
            const QString word = QString::fromLatin1(kLargeDocumentWords[(i + 5) % 10]);
            std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(
                true, document->size(),
                std::make_shared<GX3TextDataSource>(GX3Layer::defaultAttributedString(word, 96.0)));
            const int cell = (i + 25) % 50;
            const QSizeF size(300, 110);
            const QSizeF page = document->size();
            const double x = 10 + (cell % 10) * (page.width() - size.width() - 40) / 9.0 + (i / 50 % 7) * 3.0;
            const double y = 10 + (cell / 10) * (page.height() - size.height() - 40) / 4.0 + (i / 50 % 5) * 3.0;
            layer->setBoundsWithoutBinding(QRectF(QPointF(x, y), size));
            layer->setTitle(QStringLiteral("3D %1 %2").arg(word).arg(i));
            document->addLayer(layer);
        }
    }
    return document;
}

// The package of a design of `layerCount` layers, written once per run.
QString largeDocumentPackage(int layerCount)
{
    const QString path =
        largeDocumentWorkspace().folder.filePath(QStringLiteral("Large-%1.gyx4").arg(layerCount));
    if (!QFileInfo::exists(path)) {
        std::unique_ptr<GX3Document> document = largeDocument(layerCount);
        document->setWritesPreviews(false);
        if (!document->saveToURL(path, GX3Document::documentType, Document::SaveOperation::SaveAs))
            return QString();
    }
    return path;
}

QString largeMixedDocumentPackage(int count2D, int count3D)
{
    const QString path = largeDocumentWorkspace().folder.filePath(
        QStringLiteral("Mixed-%1-%2.gyx4").arg(count2D).arg(count3D));
    if (!QFileInfo::exists(path)) {
        std::unique_ptr<GX3Document> document = largeMixedDocument(count2D, count3D);
        document->setWritesPreviews(false);
        if (!document->saveToURL(path, GX3Document::documentType, Document::SaveOperation::SaveAs))
            return QString();
    }
    return path;
}

// A field of /proc/self/status in megabytes.
double statusMegabytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0.0;
}

// Starts the peak over again at what the process holds now.
void resetPeakResidentMemory()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Opens the file through the application and waits for its window to be
// shown with the canvas painted and every picture in; the window, or
// nothing.
GXWindowController* openAndPaint(GXApplicationUI& ui, const QString& path)
{
    ui.openFile(path);
    QDeadlineTimer deadline(600000);
    while (ui.isOpeningFiles() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    Document* opened = ui.controller().documentForURL(path);
    GXWindowController* window = opened ? ui.windowForDocument(opened) : nullptr;
    if (!window)
        return nullptr;
    window->resize(1400, 900);
    window->show();
    QCoreApplication::processEvents();
    GXView* canvas = window->editView();
    canvas->grab();
    GXCALayer::finishPendingRenders();
    canvas->grab();
    return window;
}

} // namespace

static void BM_LargeDocumentOpen(benchmark::State& state)
{
    const int layers = int(state.range(0));
    const QString path = largeDocumentPackage(layers);
    if (path.isEmpty()) {
        state.SkipWithError("the package was not written");
        return;
    }
    double peak = 0.0;
    double before = 0.0;
    double paint = 0.0;
    for (auto _ : state) {
        GXApplication::Session session;
        session.launch({{}, {}});
        QCoreApplication::processEvents();
        resetPeakResidentMemory();
        before = statusMegabytes("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        GXWindowController* window = openAndPaint(session.ui(), path);
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(seconds.count());
        paint = seconds.count();
        peak = statusMegabytes("VmHWM");
        if (!window) {
            state.SkipWithError("the document did not open");
            break;
        }
        auto* document = qobject_cast<GX3Document*>(window->document());
        if (!document || document->layerCount() != layers) {
            state.SkipWithError("the document opened without its layers");
            break;
        }
        session.ui().controller().closeDocument(document);
        QCoreApplication::processEvents();
    }
    state.counters["layers"] = layers;
    state.counters["first_paint_s"] = paint;
    state.counters["peak_rss_mb"] = peak;
    state.counters["rss_before_mb"] = before;
}
BENCHMARK(BM_LargeDocumentOpen)
    ->ArgName("layers")
    ->Arg(200)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(4500)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The same opening as a user sees it, without a grab that waits for the
// canvas: the longest time the event loop did not turn (longest_stall_ms)
// from asking to open the file to the canvas composed, with the time that
// took (composed_s).
static void BM_LargeDocumentOpenStalls(benchmark::State& state)
{
    const int layers = int(state.range(0));
    const QString path = largeDocumentPackage(layers);
    if (path.isEmpty()) {
        state.SkipWithError("the package was not written");
        return;
    }
    qint64 worst = 0;
    double composed = 0.0;
    for (auto _ : state) {
        GXApplication::Session session;
        session.launch({{}, {}});
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        qint64 last = 0;
        worst = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        clock.start();
        tick.start();
        GXApplicationUI& ui = session.ui();
        ui.openFile(path);
        QDeadlineTimer deadline(600000);
        while (ui.isOpeningFiles() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        Document* opened = ui.controller().documentForURL(path);
        GXWindowController* window = opened ? ui.windowForDocument(opened) : nullptr;
        if (!window) {
            state.SkipWithError("the document did not open");
            break;
        }
        window->resize(1400, 900);
        window->show();
        GXView* canvas = window->editView();
        // Composed once no composition has run for a while.
        qint64 quietSince = -1;
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (canvas->isComposing()) {
                quietSince = -1;
                composed = double(clock.elapsed()) / 1000.0;
            } else if (quietSince < 0) {
                quietSince = clock.elapsed();
            } else if (clock.elapsed() - quietSince > 500) {
                break;
            }
        }
        tick.stop();
        state.SetIterationTime(composed);
        session.ui().controller().closeDocument(window->document());
        QCoreApplication::processEvents();
    }
    state.counters["layers"] = layers;
    state.counters["longest_stall_ms"] = double(worst);
    state.counters["composed_s"] = composed;
}
BENCHMARK(BM_LargeDocumentOpenStalls)->ArgName("layers")->Arg(4500)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The archive's property list of a large document read on its own, as the
// opening reads it on its worker thread: by PropertyList::readXml (the quick
// scan) and, for comparison, by the stream reader the scan stands in front of.
static void BM_LargeDocumentArchiveRead(benchmark::State& state)
{
    const int layers = int(state.range(0));
    const bool scan = state.range(1) != 0;
    const QString path = largeDocumentPackage(layers);
    QFile file(QDir(path).filePath(GX3Document::archiveFileName));
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the package was not written");
        return;
    }
    const QByteArray archive = file.readAll();
    PropertyList::Limits limits;
    limits.maxBytes = GX3Document::kMaxArchiveBytes;
    for (auto _ : state) {
        const Result<QVariant> read =
            scan ? PropertyList::readXml(archive, limits) : PropertyListXml::readWithStreamReader(archive, limits);
        if (!read) {
            state.SkipWithError("the archive did not read");
            break;
        }
        benchmark::DoNotOptimize(read->toMap().size());
    }
    state.counters["layers"] = layers;
    state.counters["archive_mb"] = double(archive.size()) / (1024.0 * 1024.0);
    state.SetLabel(scan ? "scan" : "stream reader");
}
BENCHMARK(BM_LargeDocumentArchiveRead)
    ->ArgNames({"layers", "scan"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({4500, 0})
    ->Args({4500, 1})
    ->Unit(benchmark::kMillisecond);

static void BM_LargeDocumentSave(benchmark::State& state)
{
    const int layers = int(state.range(0));
    std::unique_ptr<GX3Document> document = largeDocument(layers);
    const QString path = largeDocumentWorkspace().folder.filePath(QStringLiteral("Save-%1.gyx4").arg(layers));
    for (auto _ : state) {
        // A user's save: the previews are rendered anew.
        document->setShouldSavePreview(true);
        if (!document->saveToURL(path, GX3Document::documentType, Document::SaveOperation::SaveAs))
            state.SkipWithError("the package was not written");
    }
    state.counters["layers"] = layers;
    // The layers the preview's render prepared and drew (the others lay
    // hidden under those above them).
    state.counters["prepared"] = double(document->lastRenderCounts().prepared);
    state.counters["drawn"] = double(document->lastRenderCounts().drawn);
}
// Wall time, and the CPU time of the whole process (the previews are drawn
// on the imaging engine's threads).
BENCHMARK(BM_LargeDocumentSave)
    ->ArgName("layers")
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The 3D pictures the canvas asked for.
quint64 renders3D(GXView* canvas)
{
    quint64 count = 0;
    for (CALayer* layer : canvas->layer()->sublayers()) {
        if (auto* display = qobject_cast<GXOpenGLLayer*>(layer))
            count += display->renderCount();
    }
    return count;
}

// Turns the event loop until the canvas has composed and stayed so for
// half a second; the seconds until it last composed.
double composeQuietly(GXView* canvas)
{
    QElapsedTimer clock;
    clock.start();
    double composed = 0.0;
    qint64 quietSince = -1;
    QDeadlineTimer deadline(600000);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        GXCALayer::finishPendingRenders();
        if (canvas->isComposing()) {
            quietSince = -1;
            composed = double(clock.elapsed()) / 1000.0;
        } else if (quietSince < 0) {
            quietSince = clock.elapsed();
        } else if (clock.elapsed() - quietSince > 500) {
            break;
        }
    }
    return composed;
}

// The mixed design opened, saved with its previews, and one layer
// restacked, through the application.
static void BM_LargeMixedDocument(benchmark::State& state)
{
    const int count2D = int(state.range(0));
    const int count3D = int(state.range(1));
    double openSeconds = 0.0, openPeak = 0.0, openAfter = 0.0;
    double saveSeconds = 0.0, savePeak = 0.0, saveAfter = 0.0;
    double restackSeconds = 0.0, restackRenders = 0.0, before = 0.0;
    for (auto _ : state) {
        GXApplication::Session session;
        session.launch({{}, {}});
        QCoreApplication::processEvents();
        // Written with the application's engine: the process has one.
        const QString path = largeMixedDocumentPackage(count2D, count3D);
        if (path.isEmpty()) {
            state.SkipWithError("the package was not written");
            break;
        }
        resetPeakResidentMemory();
        before = statusMegabytes("VmRSS");
        auto start = std::chrono::steady_clock::now();
        GXWindowController* window = openAndPaint(session.ui(), path);
        openSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        openPeak = statusMegabytes("VmHWM");
        malloc_trim(0);
        openAfter = statusMegabytes("VmRSS");
        // Long runs: each part's figures as soon as they are known.
        fprintf(stderr, "mixed %d+%d: open %.1f s, peak %.0f MB, after %.0f MB\n", count2D, count3D, openSeconds,
                openPeak, openAfter);
        auto* document = window ? qobject_cast<GX3Document*>(window->document()) : nullptr;
        if (!document || document->layerCount() != count2D + count3D) {
            state.SkipWithError("the document did not open with its layers");
            break;
        }
        GXView* canvas = window->editView();

        // One layer a step forward, as the window's command does it.
        const quint64 rendersBefore = renders3D(canvas);
        start = std::chrono::steady_clock::now();
        GX3LayerArranging::bringToFront(*document, IndexSet{0}, true);
        canvas->drawingLayersCheck();
        canvas->update();
        const double restacked = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        restackSeconds = restacked + composeQuietly(canvas);
        restackRenders = double(renders3D(canvas) - rendersBefore);
        fprintf(stderr, "mixed %d+%d: restack %.1f s, %.0f 3D renders\n", count2D, count3D, restackSeconds,
                restackRenders);

        resetPeakResidentMemory();
        const QString saved =
            largeDocumentWorkspace().folder.filePath(QStringLiteral("MixedSaved-%1-%2.gyx4").arg(count2D).arg(count3D));
        document->setShouldSavePreview(true);
        start = std::chrono::steady_clock::now();
        if (!document->saveToURL(saved, GX3Document::documentType, Document::SaveOperation::SaveTo)) {
            state.SkipWithError("the package was not saved");
            break;
        }
        saveSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        savePeak = statusMegabytes("VmHWM");
        malloc_trim(0);
        saveAfter = statusMegabytes("VmRSS");
        fprintf(stderr, "mixed %d+%d: save %.1f s, peak %.0f MB, after %.0f MB\n", count2D, count3D, saveSeconds,
                savePeak, saveAfter);
        state.SetIterationTime(openSeconds);
        // Restacked and saved elsewhere: closed without the question.
        document->updateChangeCount(Document::ChangeType::Cleared);
        session.ui().controller().closeDocument(document);
        QCoreApplication::processEvents();
    }
    state.counters["rss_before_mb"] = before;
    state.counters["open_s"] = openSeconds;
    state.counters["open_peak_rss_mb"] = openPeak;
    state.counters["open_rss_mb"] = openAfter;
    state.counters["restack_s"] = restackSeconds;
    state.counters["restack_3d_renders"] = restackRenders;
    state.counters["save_s"] = saveSeconds;
    state.counters["save_peak_rss_mb"] = savePeak;
    state.counters["save_rss_mb"] = saveAfter;
}
BENCHMARK(BM_LargeMixedDocument)
    ->ArgNames({"layers2d", "layers3d"})
    ->Args({32, 32})
    ->Args({128, 128})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// ---- Canvas steps on a 512-layer design ---------------------------------------------

namespace {

// A poster of four styled layers: a title (gradient, stroke, drop shadow and
// glow), a subtitle, a tagline with a texture fill and a badge word.
std::unique_ptr<GX3Document> posterDocument()
{
    auto document = std::make_unique<GX3Document>();
    document->setSize(QSizeF(1024, 768));
    const struct
    {
        const char* word;
        double size;
        QRectF bounds;
        bool glow;
    } parts[] = {{"Glyphex", 120.0, QRectF(80, 80, 700, 200), true},
                 {"Summer sale", 60.0, QRectF(120, 320, 600, 110), false},
                 {"Forest", 80.0, QRectF(160, 460, 500, 140), true},
                 {"Gold", 50.0, QRectF(700, 600, 240, 100), false}};
    int index = 0;
    for (const auto& part : parts) {
        auto layer = std::make_shared<GX3Layer>();
        layer->init2D();
        layer->setDataSource(std::make_shared<GX3TextDataSource>(
            GX3Layer::defaultAttributedString(QString::fromLatin1(part.word), part.size)));
        layer->setBoundsWithoutBinding(part.bounds);
        layer->setTitle(QString::fromLatin1(part.word));
        GX3StyleUnit2D* style = layer->styleUnit2D();
        if (index == 2) {
            style->setFillType(GX3StyleUnit2D::FillTexture);
            style->textureUnit()->setDataRef(QStringLiteral("Grunge/concrete.jpg"));
        } else {
            style->gradientUnit()->setType(1);
            style->gradientUnit()->setColor(QColor::fromHsv((index * 67) % 360, 200, 230));
        }
        style->strokeUnit()->setStrokeList({GX3StrokeUnit::strokeWithColor(QColor(20, 20, 20), 2.0)});
        style->strokeUnit()->setIsStroke(true);
        style->shadowUnit()->setIsShadow(true);
        style->shadowUnit()->setOffset(4.0);
        style->setIsGlow(part.glow);
        document->addLayer(layer);
        ++index;
    }
    return document;
}

QString posterPackage()
{
    const QString path = largeDocumentWorkspace().folder.filePath(QStringLiteral("Poster.gyx4"));
    if (!QFileInfo::exists(path)) {
        std::unique_ptr<GX3Document> document = posterDocument();
        document->setWritesPreviews(false);
        if (!document->saveToURL(path, GX3Document::documentType, Document::SaveOperation::SaveAs))
            return QString();
    }
    return path;
}

// The CPU time of the whole process (the imaging engine's threads too).
double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

quint64 renders2D(GXView* canvas)
{
    quint64 count = 0;
    for (CALayer* layer : canvas->layer()->sublayers()) {
        if (auto* display = qobject_cast<GXCALayer*>(layer))
            count += display->renderedImages() + display->droppedImages();
    }
    return count;
}

// A drag of the layer under `from` by `by` (document points) in ten steps,
// as the mouse makes it.
void dragOnCanvas(GXView* canvas, const QPointF& from, const QPointF& by)
{
    const QTransform toWidget = canvas->documentToWidget();
    const QPoint start = toWidget.map(from).toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 10; ++step) {
        const QPoint at = toWidget.map(from + by * (step / 10.0)).toPoint();
        QMouseEvent move(QEvent::MouseMove, QPointF(at), canvas->mapToGlobal(QPointF(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &move);
        QCoreApplication::processEvents();
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, toWidget.map(from + by).toPoint());
}

} // namespace

// The poster of four styled layers, opened in its window, then Select All
// and Duplicate until it has 512 layers (as a user builds a large design);
// then each step on the canvas until it is composed again: the last
// duplicate (256 → 512), zoom in, zoom out, a drag of the whole selection,
// its undo, a drag of one layer and its undo. Per step: the process's CPU
// seconds (`<step>_cpu_s`), wall seconds (`<step>_s`) and the style pictures
// rendered (`<step>_renders`); the picture budget's releases over all steps.
// The timed autosave is off during the steps and timed as the last one.
// Run at the picture budget's bound and at a small one, where the pictures
// the budget takes must be made again for every composition that needs them.
static void BM_LargeDocumentCanvasSteps(benchmark::State& state)
{
    std::map<std::string, double> figures;
    const qint64 budget = PictureBudget::shared().budget();
    PictureBudget::shared().setBudget(state.range(0) << 20);
    for (auto _ : state) {
        GXApplication::Session session;
        session.launch({{}, {}});
        QCoreApplication::processEvents();
        const QString path = posterPackage();
        GXWindowController* window = path.isEmpty() ? nullptr : openAndPaint(session.ui(), path);
        auto* document = window ? qobject_cast<GX3Document*>(window->document()) : nullptr;
        if (!document) {
            state.SkipWithError("the poster did not open");
            break;
        }
        GXView* canvas = window->editView();
        // The timed autosave (its previews render every layer) would fall
        // into any step: it is one step of its own, at the end.
        session.ui().controller().setAutosavingDelay(0);
        const quint64 releasedBefore = PictureBudget::shared().releasedCount();
        const auto step = [&](const char* name, const std::function<void()>& action) {
            const double cpu = processSeconds();
            const quint64 rendersBefore = renders2D(canvas);
            const auto start = std::chrono::steady_clock::now();
            action();
            canvas->update();
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
                                + composeQuietly(canvas);
            const double cpuSeconds = processSeconds() - cpu;
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            figures[std::string(name) + "_s"] = wall;
            figures[std::string(name) + "_cpu_s"] = cpuSeconds;
            figures[std::string(name) + "_renders"] = double(renders2D(canvas) - rendersBefore);
            fprintf(stderr, "%s: %.2f s to composed (%.2f s in all), %.2f s CPU, %llu renders, %llu released\n", name,
                    wall, elapsed, cpuSeconds,
                    (unsigned long long)(renders2D(canvas) - rendersBefore),
                    (unsigned long long)(PictureBudget::shared().releasedCount() - releasedBefore));
        };
        while (document->layerCount() < 256) {
            window->selectAll();
            window->duplicateLayerAtIndexes(canvas->selectedLayerIndexes());
            composeQuietly(canvas);
        }
        step("duplicate", [&] {
            window->selectAll();
            window->duplicateLayerAtIndexes(canvas->selectedLayerIndexes());
        });
        if (document->layerCount() != 512) {
            state.SkipWithError("the design did not reach 512 layers");
            break;
        }
        step("zoom_in", [&] { window->zoomIn(); });
        step("zoom_out", [&] { window->zoomOut(); });
        window->selectAll();
        composeQuietly(canvas);
        // The top layer's middle: a press there drags the whole selection.
        const QPointF top = document->layers().back()->boundsInDocCoordinats().center();
        step("move_all", [&] { dragOnCanvas(canvas, top, QPointF(30, 20)); });
        step("undo_move_all", [&] { document->undoManager()->undo(); });
        canvas->setSelectedLayerIndexes(IndexSet{document->layerCount() - 1});
        composeQuietly(canvas);
        step("move_one", [&] { dragOnCanvas(canvas, top, QPointF(30, 20)); });
        step("undo_move_one", [&] { document->undoManager()->undo(); });
        step("autosave", [&] { session.ui().controller().autosaveAllDocuments(); });
        figures["released"] = double(PictureBudget::shared().releasedCount() - releasedBefore);
        state.SetIterationTime(figures["duplicate_s"]);
        // The window goes with the session, without the question about the
        // changes.
    }
    PictureBudget::shared().setBudget(budget);
    for (const auto& [name, value] : figures)
        state.counters[name] = value;
}
// At the picture budget's own bound, and at one too small for the pictures
// on the screen (as larger layers or a larger window make it).
BENCHMARK(BM_LargeDocumentCanvasSteps)
    ->ArgName("budget_mb")
    ->Arg(PictureBudget::kDefaultBudget >> 20)
    ->Arg(16)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
