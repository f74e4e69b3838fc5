// Choosing a folder of 1,000 photos (1600 × 1200 JPEG files) in the pictures
// page: the time until the page lists them all and the pictures of its first
// screen (the rows it shows at once) have their thumbnails. Budget: 100 ms.
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Window/Content/GXFinderSourceController.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kPicturesPagePhotos = 1000;

// The rows whose cells lie in the collection's visible area.
int picturesPageFirstScreen(GXCollectionView* view)
{
    int count = 0;
    const QRect visible = view->viewport()->rect();
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        if (!view->visualRect(view->model()->index(row, 0)).intersects(visible))
            break;
        ++count;
    }
    return count;
}

void BM_PicturesPageChooseFolder(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Photos1000"));
    QDir().mkpath(folder);
    // One photo-like picture (gradients and detail) written under every name.
    QImage photo(1600, 1200, QImage::Format_RGB32);
    {
        QPainter painter(&photo);
        QLinearGradient sky(0, 0, 0, 1200);
        sky.setColorAt(0, QColor(40, 90, 180));
        sky.setColorAt(1, QColor(240, 200, 120));
        painter.fillRect(photo.rect(), sky);
        for (int i = 0; i < 400; ++i)
            painter.fillRect(QRect((i * 97) % 1600, (i * 53) % 1200, 40, 30), QColor::fromHsv((i * 7) % 360, 160, 200));
    }
    QByteArray jpeg;
    {
        const QString first = folder + QStringLiteral("/photo_0000.jpg");
        photo.save(first, "JPEG", 85);
        QFile file(first);
        file.open(QIODevice::ReadOnly);
        jpeg = file.readAll();
    }
    for (int i = 1; i < kPicturesPagePhotos; ++i) {
        QFile file(QStringLiteral("%1/photo_%2.jpg").arg(folder).arg(i, 4, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
        file.write(jpeg);
    }
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.conf")));
    GXFinderSourceController finder(&defaults, dir.filePath(QStringLiteral("NoClipArt")));
    // The folder as the user's custom folder, chosen before.
    defaults.setObject(folder, QStringLiteral("LastCustomFolderURL"));
    finder.loadView();
    finder.view()->resize(240, 700);
    finder.view()->show();
    int customFolder = -1;
    for (int i = 0; i < finder.categoryPopUp()->count(); ++i)
        if (finder.categoryPopUp()->itemText(i) == QStringLiteral("Photos1000"))
            customFolder = i;
    if (customFolder < 0) {
        state.SkipWithError("the folder is not offered");
        return;
    }

    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        finder.chooseCategoryAtIndex(customFolder);
        GXCollectionView* view = finder.collectionView();
        const QAbstractItemModel* model = view->model();
        const int firstScreen = std::max(1, picturesPageFirstScreen(view));
        auto firstShown = [model, firstScreen] {
            for (int row = 0; row < firstScreen; ++row)
                if (!model->index(row, 0).data(GXFinderSourceController::ThumbnailRole).toBool())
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
        state.counters["firstScreen"] = firstScreen;
        if (model->rowCount() != kPicturesPagePhotos)
            state.SkipWithError("not every photo listed");
        // The rest of the listing is dropped before the next choice.
        finder.waitForThumbnails(60000);
    }
}

} // namespace

BENCHMARK(BM_PicturesPageChooseFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
