// Opening a texture category of 200 pictures (512 × 512 PNG files): the
// time until the collection lists them all and the first twelve (the rows the
// page shows at once) have their thumbnails. Budget: 100 ms.
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Window/Textures/GXTextureBrowserView.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kPictures = 200;
constexpr int kFirstShown = 12;

void BM_TextureBrowserOpenCategory(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Wood"));
    QDir().mkpath(folder);
    QImage picture(512, 512, QImage::Format_RGB32);
    for (int i = 0; i < kPictures; ++i) {
        picture.fill(QColor::fromHsv(i % 360, 200, 200));
        picture.save(QStringLiteral("%1/texture_%2.png").arg(folder).arg(i, 3, 10, QLatin1Char('0')), "PNG");
    }
    GXTextureBrowserView::Folders folders;
    folders.textures = dir.path();
    folders.textureRoot = dir.path();
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.conf")));
    GXTextureBrowserView view(nullptr, nullptr, folders, &defaults);
    view.resize(260, 400);
    view.loadData();

    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        view.loadIKBrowserWithInfo({{QStringLiteral("paths"), QStringList{folder}}});
        const QAbstractItemModel* model = view.collectionView()->model();
        auto firstShown = [model] {
            for (int row = 0; row < kFirstShown; ++row)
                if (model->index(row, 0).data(Qt::DecorationRole).isNull())
                    return false;
            return true;
        };
        while (!firstShown()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (timer.elapsed() > 5000) {
                state.SkipWithError("thumbnails did not arrive");
                break;
            }
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (model->rowCount() != kPictures)
            state.SkipWithError("not every picture listed");
        // Let the rest arrive so the next opening starts from a quiet pool.
        view.waitForThumbnails();
    }
}
BENCHMARK(BM_TextureBrowserOpenCategory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
