// Opening the texture browser pop-over on a category of 300 pictures
// (512 × 512 PNG files): the time until the kind's grid lists them all and
// the first twelve cells (what the pop-over shows at once) have their
// thumbnails. Budget: 100 ms.
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Window/Textures/GX3TextureBrowserController.h"
#include "Sources/Window/Textures/GXTextureItemListModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>
#include <benchmark/benchmark.h>

namespace {

constexpr int kPopoverPictures = 300;
constexpr int kPopoverFirstShown = 12;

// Times itself by hand: the clock runs from the category change until the first cells have
// thumbnails, while making the pictures and draining the remaining work stay outside it.
void BM_TexturePopoverOpenCategory(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Grunge"));
    QDir().mkpath(folder);
    QImage picture(512, 512, QImage::Format_RGB32);
    for (int i = 0; i < kPopoverPictures; ++i) {
        // With 300 pictures the hue never wraps at 360, so each file has a colour of its own.
        picture.fill(QColor::fromHsv(i % 360, 180, 200));
        // The number is padded to three digits, so picture 7 becomes grunge_007.png and name order
        // equals creation order.
        picture.save(QStringLiteral("%1/grunge_%2.png").arg(folder).arg(i, 3, 10, QLatin1Char('0')), "PNG");
    }
    // Declared before the browser, which holds a pointer to it, so that it outlives the browser.
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.conf")));
    GX3TextureBrowserController browser({dir.path(), dir.filePath(QStringLiteral("Particles")), dir.filePath(QStringLiteral("Normals"))},
                                        &defaults);
    const QString kind = GX3TextureBrowserController::TextureItemsIdentifier;
    browser.fillCategoriesForTextureBrowserWithIdentifier(kind, 0);

    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        browser.changeCategoryWithName(QStringLiteral("Grunge"), kind);
        auto* model = qobject_cast<GXTextureItemListModel*>(browser.collectionViewForTextureBrowserWithIdentifier(kind)->model());
        // What the grid asks for its first rows.
        for (int row = 0; row < kPopoverFirstShown; ++row)
            (void)model->data(model->index(row, 0), Qt::DecorationRole);
        auto firstShown = [model] {
            for (int row = 0; row < kPopoverFirstShown; ++row)
                if (!model->hasThumbnail(row))
                    return false;
            return true;
        };
        while (!firstShown()) {
            // Lets finished thumbnails reach the model on this thread; the limit of 1 ms keeps the
            // check frequent.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (timer.elapsed() > 5000) {
                state.SkipWithError("thumbnails did not arrive");
                // Leaves only the waiting loop; the rest of the iteration still runs.
                break;
            }
        }
        // Manual time is in seconds: 85,000,000 ns is reported as 0.085. It is taken before the
        // wait below, so later thumbnails do not count.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (model->rowCount() != kPopoverPictures)
            state.SkipWithError("not every picture listed");
        // First the pool finishes its jobs, then their queued results are delivered, so neither
        // spills into the next iteration's time.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_TexturePopoverOpenCategory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
