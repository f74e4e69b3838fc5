// Our side of the thumbnail comparison (bench/compare-vipsthumbnail.sh), as a
// whole process:
//   gx_thumbnails make DIR COUNT WIDTH HEIGHT
//       writes COUNT photo-like JPEG pictures photo_NNN.jpg into DIR;
//   gx_thumbnails thumbnail OUT_DIR WIDTH HEIGHT FILE...
//       makes each file's thumbnail at the box size with the pictures page's
//       loader, on the application's shared queue, and writes it to OUT_DIR
//       as a JPEG of the file's name. Prints the queue's thread count.
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Window/Content/GXFinderSourceController.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QThreadPool>

#include <atomic>
#include <cstdio>

namespace {

int makePhotos(const QString& dir, int count, int width, int height)
{
    QDir().mkpath(dir);
    QRandomGenerator random(7);
    for (int i = 0; i < count; ++i) {
        QImage photo(width, height, QImage::Format_RGB32);
        QPainter painter(&photo);
        QLinearGradient sky(0, 0, width * 0.3, height);
        sky.setColorAt(0, QColor::fromHsv((i * 37) % 360, 120, 220));
        sky.setColorAt(1, QColor::fromHsv((i * 37 + 120) % 360, 180, 90));
        painter.fillRect(photo.rect(), sky);
        // Detail all over, as a photograph has.
        for (int k = 0; k < 1500; ++k) {
            const int x = int(random.bounded(width)), y = int(random.bounded(height));
            painter.fillRect(QRect(x, y, 8 + int(random.bounded(60)), 8 + int(random.bounded(40))),
                             QColor::fromHsv(int(random.bounded(360)), 140, 60 + int(random.bounded(190))));
        }
        painter.end();
        if (!photo.save(QStringLiteral("%1/photo_%2.jpg").arg(dir).arg(i, 3, 10, QLatin1Char('0')), "JPEG", 90))
            return 1;
    }
    return 0;
}

int makeThumbnails(const QString& outDir, const QSize& box, const QStringList& files)
{
    QDir().mkpath(outDir);
    QThreadPool* queue = GXEnvironment::sharedQueue();
    std::atomic<int> failed{0};
    for (const QString& file : files) {
        queue->start([file, outDir, box, &failed] {
            const QImage thumbnail = GXFinderSourceController::loadItemThumbnail(file, box);
            if (thumbnail.isNull()
                || !thumbnail.save(QDir(outDir).filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".jpg")),
                                   "JPEG", 75))
                ++failed;
        });
    }
    queue->waitForDone();
    std::fprintf(stderr, "gx_thumbnails: %lld files on %d threads\n", static_cast<long long>(files.size()),
                 queue->maxThreadCount());
    return failed.load() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication::setAttribute(Qt::AA_Use96Dpi);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 6 && args.at(1) == QLatin1String("make"))
        return makePhotos(args.at(2), args.at(3).toInt(), args.at(4).toInt(), args.at(5).toInt());
    if (args.size() >= 6 && args.at(1) == QLatin1String("thumbnail"))
        return makeThumbnails(args.at(2), QSize(args.at(3).toInt(), args.at(4).toInt()), args.mid(5));
    std::fprintf(stderr, "usage: gx_thumbnails make DIR COUNT W H | thumbnail OUT_DIR W H FILE...\n");
    return 2;
}
