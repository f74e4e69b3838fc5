#include "Sources/Window/GXRecorderExport.h"

#include "Platform/Graphics/GIFWriter.h"
#include "Sources/Core3/GX3Document.h"
#include "Sources/Core3/GXRecorder.h"
#include "Sources/Window/GXExportProgress.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QMutex>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcRecorderExport, "glyphex.window.recorderexport")

namespace GXRecorderExport {

namespace {

QMutex& exporterMutex()
{
    static QMutex mutex;
    return mutex;
}

Exporter& installedExporter()
{
    static Exporter exporter;
    return exporter;
}

// Runs on the main thread later; the callback lives as long as the work.
void onMainThread(std::function<void()> work)
{
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

QImage renderFrame(GX3Document& document, const GXMovieExportSettings& settings)
{
    QImage frame(settings.width, settings.height, QImage::Format_ARGB32_Premultiplied);
    frame.fill(settings.transparentBackground ? Qt::transparent : Qt::white);
    const QSizeF size = document.size();
    if (!(size.width() > 0) || !(size.height() > 0))
        return frame;
    const double scale = settings.height / size.height();
    const QRectF rect(0, 0, std::round(size.width() * scale), std::round(size.height() * scale));
    const QImage rendered = document.renderImageWithSize(size, scale, rect, nullptr, rect);
    if (!rendered.isNull()) {
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, settings.width, settings.height), rendered);
    }
    return frame;
}

} // namespace

int frameCountForDuration(double duration, double fps)
{
    const double frames = duration * fps;
    if (!std::isfinite(frames) || frames < 1)
        return 1;
    return int(std::min<double>(std::round(frames), maximumFrameCount));
}

bool exportAsMovieToFile(const QString& file, GX3Document& document, const GXMovieExportSettings& settings,
                         std::shared_ptr<IProgressCallback> progressCallback)
{
    Exporter exporter;
    {
        QMutexLocker locker(&exporterMutex());
        exporter = installedExporter();
    }
    if (exporter)
        return exporter(file, document, settings, std::move(progressCallback));
    return exportAnimatedGIF(file, document, settings, std::move(progressCallback));
}

void setExporter(Exporter exporter)
{
    QMutexLocker locker(&exporterMutex());
    installedExporter() = std::move(exporter);
}

bool exportAnimatedGIF(const QString& file, GX3Document& document, const GXMovieExportSettings& settings,
                       std::shared_ptr<IProgressCallback> progressCallback)
{
    if (settings.writeToFileAttributes.value(key_AVFileType).toString() != fileTypeGIF) {
        qCWarning(lcRecorderExport) << "Movie export: only animated GIF can be written here";
        return false;
    }
    const auto cancelled = [&](double progress) {
        return progressCallback && progressCallback->shouldCancelForProgressIndication(progress);
    };
    const auto completed = [&] {
        if (progressCallback)
            onMainThread([progressCallback] { progressCallback->progressCompleted(); });
    };
    if (cancelled(0)) {
        completed();
        return false;
    }
    const int frameCount = frameCountForDuration(settings.movieDuration, settings.fps);
    const int delay = std::clamp(int(std::lround(100.0 / std::max(settings.fps, 1.0))), 1, 65535);
    GIFWriter::Animation animation(QSize(settings.width, settings.height), settings.loopVideo);
    // The document's animation plays from its starting state, one frame
    // time after another.
    GXRecorder* recorder = document.recorder();
    recorder->setupForExport(document);
    double previousTime = 0;
    for (int index = 0; index < frameCount; ++index) {
        const double time = index / std::max(settings.fps, 1.0);
        GXRecorder::applySamples(document, recorder->samplesForTime(time, previousTime));
        previousTime = time;
        if (Status added = animation.addFrame(renderFrame(document, settings), delay); !added) {
            qCWarning(lcRecorderExport).noquote() << QStringLiteral("Movie export: %1").arg(added.error());
            completed();
            return false;
        }
        if (cancelled(double(index + 1) / frameCount)) {
            completed();
            return false;
        }
    }
    Result<QByteArray> data = animation.finish();
    if (!data) {
        qCWarning(lcRecorderExport).noquote() << QStringLiteral("Movie export: %1").arg(data.error());
        completed();
        return false;
    }
    if (cancelled(1.0)) {
        completed();
        return false;
    }
    if (!file.isEmpty()) {
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(*data) != data->size() || !out.commit()) {
            qCWarning(lcRecorderExport).noquote() << QStringLiteral("Movie export: \"%1\" could not be written: %2")
                                                         .arg(file, out.errorString());
            completed();
            return false;
        }
    }
    completed();
    if (file.isEmpty() && progressCallback)
        onMainThread([progressCallback, bytes = *data] { progressCallback->previewAnimationDataUpdated(bytes); });
    return true;
}

} // namespace GXRecorderExport
