// The content panel's shapes and styles pages: choosing a folder of 300 icon
// PDFs and one of 200 style templates until the visible cells are drawn
// (budget 100 ms each), and one scroll step of the icon grid redrawn
// (budget 16 ms). The thumbnails are made on the shared queue: a choice
// counts until the visible ones have arrived and are drawn.
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/BezierPath.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/BezierPathGlyphexAdditional.h"
#include "Sources/Window/Content/GXSourceMatrix.h"
#include "Sources/Window/Content/GXTemplatesController.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

// Generates folders of icons and templates on disk, then drives the real widgets through a choice
// or a scroll step and draws them with grab, without showing a window. Each loop runs its own
// stopwatch and hands the result to SetIterationTime, which keeps the checks after it out of the
// figures. A choice is drawn twice: once at once, and again after waitForThumbnails.
constexpr int kContentBenchIcons = 300;
constexpr int kContentBenchTemplates = 200;

// A folder of icon PDFs, each a different star.
QString contentBenchIconFolder(const QTemporaryDir& dir)
{
    // The folder lives inside the caller's temporary directory, so dir has to outlive every use of
    // the returned path.
    const QString folder = dir.filePath(QStringLiteral("Icons"));
    QDir().mkpath(folder);
    for (int i = 0; i < kContentBenchIcons; ++i) {
        BezierPath star;
        // Between 5 and 11 points, repeating every seven icons. Icon 0 has 5 points and so 10
        // corners, 36 degrees apart, with radius 50 at even corners and 20 at odd ones; around the
        // centre (50, 50) they all stay within 0 to 100.
        const int points = 5 + i % 7;
        for (int k = 0; k < points * 2; ++k) {
            const double radius = k % 2 ? 20 : 50;
            const double angle = k * M_PI / points;
            const QPointF at(50 + radius * std::cos(angle), 50 + radius * std::sin(angle));
            if (k == 0)
                star.moveTo(at);
            else
                star.lineTo(at);
        }
        star.closePath();
        // Padded to three digits, so that sorting by name gives the order of the numbers: "icon
        // 007.pdf" comes before "icon 010.pdf".
        QFile file(QStringLiteral("%1/icon %2.pdf").arg(folder).arg(i, 3, 10, QLatin1Char('0')));
        if (file.open(QIODevice::WriteOnly))
            file.write(BezierPathGlyphexAdditional::pdfData(star));
    }
    return folder;
}

// The icon grid as the page holds it: in a scroll view 260 points wide.
struct ContentBenchIconPage
{
    ContentBenchIconPage()
    {
        scroll.resize(260, 600);
        // The grid keeps its own size instead of being stretched to the viewport, so it can be
        // taller than the 600 points shown and scroll.
        scroll.setWidgetResizable(false);
        matrix = new GXSourceMatrix();
        // The scroll area takes ownership of the grid; the matrix pointer only refers to it and
        // must not be deleted here.
        scroll.setWidget(matrix);
    }
    // Grabbing paints the viewport into a pixmap before it returns, so the drawing falls inside
    // the stopwatch; the picture itself is dropped.
    void drawVisible() { scroll.viewport()->grab(); }

    QScrollArea scroll;
    GXSourceMatrix* matrix = nullptr;
};

void BM_IconPickerChooseCategory(benchmark::State& state)
{
    // Declared before the page, so the page is destroyed first and the icon files outlast it.
    QTemporaryDir dir;
    const QString folder = contentBenchIconFolder(dir);
    ContentBenchIconPage page;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        page.matrix->loadImagesForPath(folder, GXSourceMatrix::typeIcons);
        page.matrix->rebildingCells();
        // Placeholders first; the thumbnails come from the shared queue.
        page.drawVisible();
        if (!page.matrix->waitForThumbnails(10000))
            state.SkipWithError("thumbnails did not arrive");
        page.drawVisible();
        // UseManualTime needs this in every pass, in seconds. It stands before the count below, so
        // that check is not timed.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (page.matrix->countTrueCell() != kContentBenchIcons)
            state.SkipWithError("not every icon listed");
    }
}
BENCHMARK(BM_IconPickerChooseCategory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_IconPickerScrollFrame(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString folder = contentBenchIconFolder(dir);
    ContentBenchIconPage page;
    page.matrix->loadImagesForPath(folder, GXSourceMatrix::typeIcons);
    page.matrix->rebildingCells();
    page.drawVisible();
    // Waiting here keeps the first making of the thumbnails out of the scroll steps.
    page.matrix->waitForThumbnails(10000);
    QScrollBar* bar = page.scroll.verticalScrollBar();
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Moves 65 units a step and starts over near the top: with a maximum of 1000, step 15
        // gives 975 and step 16 gives 40. The max keeps the remainder from dividing by zero when
        // there is nothing to scroll.
        bar->setValue((step++ * 65) % std::max(1, bar->maximum()));
        page.drawVisible();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_IconPickerScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_TemplatesChooseCategory(benchmark::State& state)
{
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.conf")));
    GXWorkspace::Locations locations;
    locations.container = dir.filePath(QStringLiteral("container"));
    locations.homeFolder = dir.filePath(QStringLiteral("home"));
    locations.bundleResources = dir.filePath(QStringLiteral("bundle"));
    locations.defaults = defaults.get();
    // Set before styleTemplatePath is asked, so that the templates go under the temporary folder.
    GXWorkspace::setLocations(locations);
    const QString folder = GXWorkspace::styleTemplatePath() + QStringLiteral("/Bench");
    GX3Document document;
    document.setSize(QSizeF(400, 300));
    // One archive serves all templates; they differ only in their name and the colour of their
    // thumbnail.
    const QByteArray archive = document.documentData();
    QImage thumbnail(300, 225, QImage::Format_RGB32);
    for (int i = 0; i < kContentBenchTemplates; ++i) {
        const QString package = QStringLiteral("%1/Template %2.gyxstyle").arg(folder).arg(i, 5, 10, QLatin1Char('0'));
        // Creates the package folder along with Quicklook, so it has to run before doc.thread is
        // opened inside it.
        QDir().mkpath(package + QStringLiteral("/Quicklook"));
        QFile thread(package + QStringLiteral("/doc.thread"));
        if (thread.open(QIODevice::WriteOnly))
            thread.write(archive);
        thumbnail.fill(QColor::fromHsv(i % 360, 160, 220));
        thumbnail.save(package + QStringLiteral("/Quicklook/Thumbnail.jpg"), "JPG");
    }
    {
        // The braces end the page's life before the locations are reset, and while defaults and
        // the folder still exist.
        GXTemplatesController page(defaults.get());
        page.loadView();
        page.view()->resize(260, 600);
        for (auto _ : state) {
            QElapsedTimer timer;
            timer.start();
            // The same page chooses the same folder in each of the five passes; only the first
            // starts from a newly loaded view.
            page.chooseTemplatesAtPath(folder);
            page.templatesCollectionView()->viewport()->grab();
            if (!page.waitForThumbnails(10000))
                state.SkipWithError("thumbnails did not arrive");
            page.templatesCollectionView()->viewport()->grab();
            state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
            if (page.templateItems().size() != kContentBenchTemplates)
                state.SkipWithError("not every template listed");
        }
    }
    GXWorkspace::setLocations({});
}
BENCHMARK(BM_TemplatesChooseCategory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
