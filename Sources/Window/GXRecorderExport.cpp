/*
 * Exports a document's animation by playing it frame by frame into a GIF or movie writer. An
 * installed exporter takes precedence over both; otherwise the file type decides. The two built-in
 * paths run alike: set up the recorder, apply the samples for each frame time in order, render,
 * add the frame and ask whether to cancel. Output goes to a temporary file beside the destination
 * and is renamed over it only after the writer has finished. Cancel questions are asked directly
 * on the exporting thread, while completion is queued to the main thread.
 */
#include "Sources/Window/GXRecorderExport.h"

#include "Platform/Media/AnimatedGIFWriter.h"
#include "Platform/Media/MovieWriter.h"
#include "Sources/Core3/GX3Document.h"
#include "Sources/Core3/GXRecorder.h"
#include "Sources/Window/GXExportProgress.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLoggingCategory>
#include <QMutex>
#include <QPainter>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

Q_LOGGING_CATEGORY(lcRecorderExport, "glyphex.window.recorderexport")

namespace GXRecorderExport {

namespace {

// A function-local static is created on first use, and the language makes that creation
// thread-safe. It guards the exporter below, so installedExporter() may only be touched with this
// mutex held.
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
    // The application object belongs to the main thread, so a queued call on it runs there once
    // the event loop gets to it. Without an application the work is dropped.
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

// Returns a frame of exactly the export size, which is the size the writers are opened with. A
// document without a positive size gives just the background.
QImage renderFrame(GX3Document& document, const GXMovieExportSettings& settings)
{
    QImage frame(settings.width, settings.height, QImage::Format_ARGB32_Premultiplied);
    frame.fill(settings.transparentBackground ? Qt::transparent : Qt::white);
    const QSizeF size = document.size();
    // Written as negated comparisons so that a NaN size is caught too, before it is used as a
    // divisor.
    if (!(size.width() > 0) || !(size.height() > 0))
        return frame;
    // The height alone sets the scale. A 400 by 300 document exported at 640 by 480 renders at 1.6
    // and fits exactly; exported at 800 by 480 it also renders at 640 by 480, and the draw below
    // stretches it to the full width.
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

// Puts a complete export in place: one rename of `written` over `file`,
// with the permissions of a file saved the ordinary way, not a temporary
// file's. Empty when done; else why, and the old file stays.
QString deliverOverDestination(const QString& written, const QString& file)
{
    // Done before the rename, so the destination never appears with the owner-only permissions of
    // a temporary file.
    QFile::setPermissions(written, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                       | QFileDevice::ReadOther);
    std::error_code error;
    // The error-code form reports a failure instead of throwing, so it can be returned as text.
    std::filesystem::rename(QFile::encodeName(written).toStdString(), QFile::encodeName(file).toStdString(), error);
    if (error)
        return QStringLiteral("\"%1\" could not be written: %2")
            .arg(file, QString::fromLocal8Bit(error.message().c_str()));
    return QString();
}

} // namespace

// A length of 2.5 at rate 30 gives n = 75 and so 76 frames, the last at exactly 2.5. A length of
// 1.01 at rate 10 gives 10.1, rounded up to 11, and so 12 frames.
int frameCountForDuration(double duration, double fps)
{
    // Frames 0 to n at n = the rate times the length, rounded up, in single
    // precision: the last frame shows the end.
    const float n = std::ceil(float(duration) * float(fps));
    // Catches NaN, infinity and zero or negative lengths. At least one frame is always written.
    if (!std::isfinite(n) || n < 1)
        return 1;
    // The limit is applied while the value is still a float, because converting one too large for
    // an int is undefined.
    return int(std::min<float>(n + 1, float(maximumFrameCount)));
}

// The time is capped at the length, since rounding the frame count up can push the last index past
// the end: at length 1.01 and rate 10, index 11 would be 1.1 and becomes 1.01.
double frameTime(int index, double duration, double fps)
{
    const float time = std::min(float(duration), float(index) / float(fps));
    return std::isfinite(time) && time > 0 ? double(time) : 0.0;
}

bool exportAsMovieToFile(const QString& file, GX3Document& document, const GXMovieExportSettings& settings,
                         std::shared_ptr<IProgressCallback> progressCallback)
{
    Exporter exporter;
    {
        // Copies the exporter under the lock and calls it after the lock is released. An export
        // can take long, and an exporter that calls setExporter() itself would otherwise deadlock
        // on this non-recursive mutex.
        QMutexLocker locker(&exporterMutex());
        exporter = installedExporter();
    }
    if (exporter)
        return exporter(file, document, settings, std::move(progressCallback));
    if (settings.writeToFileAttributes.value(key_AVFileType).toString() == fileTypeGIF)
        return exportAnimatedGIF(file, document, settings, std::move(progressCallback));
    return exportMovie(file, document, settings, std::move(progressCallback));
}

// An empty exporter brings back the built-in choice between GIF and movie. An export already
// running keeps the copy it took.
void setExporter(Exporter exporter)
{
    QMutexLocker locker(&exporterMutex());
    installedExporter() = std::move(exporter);
}

bool exportAnimatedGIF(const QString& file, GX3Document& document, const GXMovieExportSettings& settings,
                       std::shared_ptr<IProgressCallback> progressCallback)
{
    // Checked here as well as in exportAsMovieToFile(), because this function can be called
    // directly.
    if (settings.writeToFileAttributes.value(key_AVFileType).toString() != fileTypeGIF) {
        qCWarning(lcRecorderExport) << "Movie export: only animated GIF can be written here";
        return false;
    }
    const auto cancelled = [&](double progress) {
        return progressCallback && progressCallback->shouldCancelForProgressIndication(progress);
    };
    // The queued lambda holds its own shared pointer, so the callback stays alive until the main
    // thread has run it, even after this function has returned.
    const auto completed = [&] {
        if (progressCallback)
            onMainThread([progressCallback] { progressCallback->progressCompleted(); });
    };
    if (cancelled(0)) {
        completed();
        return false;
    }
    if (settings.width < 1 || settings.height < 1 || settings.width > AnimatedGIFWriter::kMaxSide
        || settings.height > AnimatedGIFWriter::kMaxSide) {
        qCWarning(lcRecorderExport) << "Movie export: a size of" << settings.width << "×" << settings.height
                                    << "pixels cannot be written";
        completed();
        return false;
    }
    const int frameCount = frameCountForDuration(settings.movieDuration, settings.fps);
    // The delay is in hundredths of a second, so rates are rounded: 30 frames per second gives
    // 3.33 and thus 3, and 24 gives 4. A rate of 250 would round to 0 and is raised to 1.
    const int delay = std::clamp(int(std::lround(100.0 / std::max(settings.fps, 1.0))), 1, 65535);

    // The GIF goes to a file of its own beside the destination, which
    // replaces the destination only once it is complete; a preview without
    // destination is written to memory.
    QByteArray memory;
    QBuffer preview(&memory);
    std::unique_ptr<QTemporaryFile> temporary;
    QIODevice* device = &preview;
    if (file.isEmpty()) {
        preview.open(QIODevice::WriteOnly);
    } else {
        const QFileInfo destination(file);
        // Being in the destination's own directory keeps both names on one file system, which the
        // rename needs. For "loop.gif" the name starts with ".loop.gif." and ends in ".part", with
        // the X's replaced by a unique part. Until auto-remove is switched off, each early return
        // deletes this file.
        temporary = std::make_unique<QTemporaryFile>(destination.absoluteDir().filePath(
            QStringLiteral(".%1.XXXXXX.part").arg(destination.fileName())));
        if (!temporary->open()) {
            qCWarning(lcRecorderExport).noquote() << QStringLiteral("Movie export: no file can be written beside \"%1\": %2")
                                                         .arg(file, temporary->errorString());
            completed();
            return false;
        }
        device = temporary.get();
    }
    const auto failed = [&](const QString& why) {
        qCWarning(lcRecorderExport).noquote() << QStringLiteral("Movie export: %1").arg(why);
        completed();
        return false;
    };
    // Declared after the buffer and the temporary file, so it is destroyed before the device it
    // writes to.
    AnimatedGIFWriter writer;
    AnimatedGIFWriter::Settings gif;
    gif.delayCentiseconds = delay;
    gif.loops = settings.loopVideo;
    gif.transparent = settings.transparentBackground;
    if (Status opened = writer.open(device, QSize(settings.width, settings.height), gif); !opened)
        return failed(opened.error());
    // The document's animation plays from its starting state, one frame
    // time after another.
    GXRecorder* recorder = document.recorder();
    // Has to come before the first sample. The loop then plays the document itself forward, each
    // step building on the state left by the one before, so frames cannot be skipped or reordered.
    recorder->setupForExport(document);
    double previousTime = 0;
    for (int index = 0; index < frameCount; ++index) {
        const double time = frameTime(index, settings.movieDuration, std::max(settings.fps, 1.0));
        // Takes the span from the previous frame time to this one. For the first frame both are 0.
        GXRecorder::applySamples(document, recorder->samplesForTime(time, previousTime));
        previousTime = time;
        if (Status added = writer.addFrame(renderFrame(document, settings)); !added)
            return failed(added.error());
        if (cancelled(double(index + 1) / frameCount)) {
            completed();
            return false;
        }
    }
    if (Status finished = writer.finish(); !finished)
        return failed(finished.error());
    // The last chance to cancel: the GIF is complete, but the destination has not been touched
    // yet.
    if (cancelled(1.0)) {
        completed();
        return false;
    }
    if (temporary) {
        // When the rename fails, the temporary file goes with its object.
        temporary->close();
        if (const QString why = deliverOverDestination(temporary->fileName(), file); !why.isEmpty())
            return failed(why);
        // The file now bears the destination's name, so the object has nothing left to clean up.
        temporary->setAutoRemove(false);
    }
    completed();
    // Queued after the completion call on the same object, so the callback hears of completion
    // first and then gets the bytes. The captured copy keeps the data alive after the local buffer
    // is gone.
    if (file.isEmpty() && progressCallback)
        onMainThread([progressCallback, bytes = memory] { progressCallback->previewAnimationDataUpdated(bytes); });
    return true;
}

namespace {

// What the movie writer is asked for, from the export's settings; nothing
// for a codec it does not write or video settings without a quality.
std::optional<MovieWriter::Settings> movieWriterSettings(const QString& file, const GXMovieExportSettings& settings)
{
    MovieWriter::Settings movie;
    const QVariantMap video = settings.addImageAttributes;
    // Without video attributes the codec is H.264 and the quality comes from the export settings.
    // With attributes both must come from them, so a map lacking the codec key yields an empty
    // name and is refused.
    const QString codec = video.isEmpty() ? QStringLiteral("avc1") : video.value(key_AVVideoCodecKey).toString();
    if (codec == QLatin1String("avc1"))
        movie.codec = MovieWriter::Codec::H264;
    else if (codec == QLatin1String("hvc1"))
        movie.codec = MovieWriter::Codec::HEVC;
    else if (codec == codecProRes4444)
        movie.codec = MovieWriter::Codec::ProRes4444;
    else
        return std::nullopt;
    if (!video.isEmpty() && !video.contains(key_AVVideoQualityKey))
        return std::nullopt;
    const double quality = video.isEmpty() ? settings.quality : video.value(key_AVVideoQualityKey).toDouble();
    const QString type = settings.writeToFileAttributes.value(key_AVFileType).toString();
    // The key's presence alone counts, and a preset wins over the file type. The codec and quality
    // checks above have already run, so a preset does not excuse an unsupported codec.
    const bool preset = settings.writeToFileAttributes.contains(key_AVAssetExportPreset);
    if (preset) {
        // The fixed-size M4V presets: Motion JPEG at quality 0.9, which
        // the M4V muxer does not take: a QuickTime movie.
        movie.codec = MovieWriter::Codec::MotionJPEG;
        movie.jpegQuality = 0.9;
        movie.container = QStringLiteral("mov");
    } else if (type == fileTypeMPEG4) {
        movie.container = QStringLiteral("mp4");
    } else if (type == fileTypeM4V) {
        movie.container = QStringLiteral("ipod");
    } else if (type == fileTypeQuickTime) {
        movie.container = QStringLiteral("mov");
    } else {
        // With no known type the file's suffix decides, whatever its case: "clip.MP4" becomes mp4,
        // and any other suffix becomes mov.
        movie.container = QFileInfo(file).suffix().compare(QLatin1String("mp4"), Qt::CaseInsensitive) == 0
                              ? QStringLiteral("mp4")
                              : QStringLiteral("mov");
    }
    movie.framesPerSecond = settings.fps;
    movie.size = QSize(settings.width, settings.height);
    // Presets have a fixed JPEG quality instead, and transparent exports keep the writer's
    // default. The rate is computed from the size the codec will really output, which may differ
    // from the requested one.
    if (!preset && !settings.transparentBackground)
        movie.bitRate = MovieWriter::bitRateFor(quality, MovieWriter::outputSize(movie.codec, movie.size), settings.fps);
    return movie;
}

} // namespace

bool exportMovie(const QString& file, GX3Document& document, const GXMovieExportSettings& settings,
                 std::shared_ptr<IProgressCallback> progressCallback)
{
    const auto completed = [&] {
        if (progressCallback)
            onMainThread([progressCallback] { progressCallback->progressCompleted(); });
    };
    const auto failed = [&](const QString& why) {
        qCWarning(lcRecorderExport).noquote() << QStringLiteral("Movie Export Failed: %1").arg(why);
        completed();
        return false;
    };
    const auto cancelled = [&](double progress) {
        return progressCallback && progressCallback->shouldCancelForProgressIndication(progress);
    };
    if (file.isEmpty())
        return failed(QStringLiteral("a movie needs a file"));
    const std::optional<MovieWriter::Settings> movie = movieWriterSettings(file, settings);
    if (!movie)
        return failed(QStringLiteral("the video settings name no codec this system writes, or no quality"));
    if (cancelled(0)) {
        completed();
        return false;
    }
    // Written beside the destination, which it replaces in one rename when
    // complete.
    const QFileInfo destination(file);
    // Keeps the destination's suffix at the end: "my.clip.mov" becomes ".my.clip.", a unique part
    // and ".mov".
    QTemporaryFile temporary(destination.absoluteDir().filePath(
        QStringLiteral(".%1.XXXXXX.%2").arg(destination.completeBaseName(), destination.suffix())));
    if (!temporary.open())
        return failed(QStringLiteral("no file can be written beside \"%1\": %2").arg(file, temporary.errorString()));
    // The writer opens the file by name, so the handle is closed here. The object stays, because
    // it holds the name and deletes the file on each return before delivery.
    temporary.close();
    MovieWriter writer;
    if (Status opened = writer.open(temporary.fileName(), *movie); !opened)
        return failed(opened.error());

    const int frameCount = frameCountForDuration(settings.movieDuration, settings.fps);
    GXRecorder* recorder = document.recorder();
    recorder->setupForExport(document);
    double previousTime = 0;
    for (int index = 0; index < frameCount; ++index) {
        const double time = frameTime(index, settings.movieDuration, settings.fps);
        GXRecorder::applySamples(document, recorder->samplesForTime(time, previousTime));
        previousTime = time;
        if (Status added = writer.addFrame(renderFrame(document, settings)); !added)
            return failed(added.error());
        // Asked after each frame with the share done, so frame 38 of 76 reports 0.5. Without a
        // callback the answer is no and the export runs to its end.
        if (cancelled(double(index + 1) / frameCount)) {
            // Stops the writer while its movie is still unfinished. The temporary file is then
            // removed as the function returns.
            writer.cancel();
            completed();
            return false;
        }
    }
    if (Status finished = writer.finish(); !finished)
        return failed(finished.error());
    if (cancelled(1.0)) {
        completed();
        return false;
    }
    // Reached only after finish() has succeeded and the last cancel question was answered with no.
    // If the rename fails, the old destination stays and the temporary file is deleted.
    if (const QString why = deliverOverDestination(temporary.fileName(), file); !why.isEmpty())
        return failed(why);
    temporary.setAutoRemove(false);
    completed();
    return true;
}

} // namespace GXRecorderExport
