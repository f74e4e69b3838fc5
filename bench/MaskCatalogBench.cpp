// Opening a mask category of 200 pictures (512 × 512 PNG files): the time
// until the collection lists every entry and the first 12 thumbnails (the
// first rows the section shows) have arrived from the worker thread.

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/StyleInspector/GXMaskCatalogController.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Writes 200 grey PNG files into a temporary workspace, then has one controller load that folder
// in ten timed passes. Each pass makes the category change and then turns the event loop until the
// model returns a valid decoration for the first twelve rows. The pass time covers both parts,
// while listed_ms averages the category call alone. The folder and the defaults are declared
// before the controller, so they are destroyed after it.
void BM_MaskCategoryOf200Pictures(benchmark::State& state)
{
    QTemporaryDir folder;
    auto defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.conf")));
    GXWorkspace::Locations locations;
    locations.bundleResources = folder.filePath(QStringLiteral("bundle"));
    locations.container = folder.filePath(QStringLiteral("container"));
    locations.homeFolder = folder.filePath(QStringLiteral("home"));
    locations.defaults = defaults.get();
    GXWorkspace::setLocations(locations);
    const QString category = GXWorkspace::texturesFolder() + QStringLiteral("/Masks");
    QDir().mkpath(category);
    QImage picture(512, 512, QImage::Format_Grayscale8);
    for (int i = 0; i < 200; ++i) {
        // The index doubles as the grey level: 0 to 199 fits in 8 bits, so no two files hold the
        // same picture.
        picture.fill(i);
        // Padding to three digits makes name order match number order: 7 gives mask007.png, which
        // sorts before mask010.png.
        picture.save(QStringLiteral("%1/mask%2.png").arg(category).arg(i, 3, 10, QLatin1Char('0')), "PNG");
    }
    GXMaskCatalogController catalog;
    catalog.setUserDefaults(defaults.get());
    constexpr int kFirstItems = 12;
    double listedMs = 0;
    for (auto _ : state) {
        QElapsedTimer listed;
        listed.start();
        catalog.changeMaskCategoryWithPath(category);
        listedMs += listed.nsecsElapsed() / 1e6;
        QAbstractItemModel* model = catalog.collectionView()->model();
        QElapsedTimer timeout;
        timeout.start();
        auto shown = [&] {
            for (int row = 0; row < kFirstItems; ++row) {
                if (!model->index(row, 0).data(Qt::DecorationRole).isValid())
                    return false;
            }
            return true;
        };
        // Each call handles events for at most about 5 ms, so the condition is tested again soon;
        // the 5 second limit keeps a missing thumbnail from hanging the run.
        while (!shown() && timeout.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The wait can also end by timeout, so the thumbnails are tested again here along with the
        // full row count.
        if (model->rowCount() != 200 || !shown()) {
            state.SkipWithError("the category did not show its first items");
            break;
        }
    }
    // The part spent on the main thread listing the entries.
    state.counters["listed_ms"] = benchmark::Counter(listedMs / double(state.iterations()));
    // The locations hold a bare pointer to the local defaults, so they are replaced before the
    // defaults are destroyed at the end of the function.
    GXWorkspace::setLocations({});
}
BENCHMARK(BM_MaskCategoryOf200Pictures)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
