#include "Sources/Window/Animation/GXRecorderExport.h"

#include "Platform/Media/AnimatedGIFWriter.h"
#include "Platform/Media/MovieWriter.h"
#include "Sources/Core3/Animation/GXRecorder.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Window/Animation/GXExportProgress.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLoggingCategory>
#include <QMutex>
#include <QPainter>
#include <QPen>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The document drawn over the frame's background at the frame's size; null
// when the rendering fails (a size it refuses, a picture it cannot make, a
// 3D layer it could not render: the frame without it would be wrong), with
// the reason in `why` when one is known.
QImage renderFrame(GX3Document& document, const GXMovieExportSettings& settings, QString* why = nullptr)
{
    QImage frame(settings.width, settings.height, QImage::Format_ARGB32_Premultiplied);
    if (frame.isNull())
        return {};
    frame.fill(settings.transparentBackground ? Qt::transparent : Qt::white);
    const QSizeF size = document.size();
    if (!(size.width() > 0) || !(size.height() > 0))
        return {};
    const double scale = settings.height / size.height();
    const QRectF rect(0, 0, std::round(size.width() * scale), std::round(size.height() * scale));
    QStringList notRendered;
    const QImage rendered = document.renderImageWithSize(size, scale, rect, nullptr, rect, &notRendered);
    if (!notRendered.isEmpty()) {
        qCWarning(lcRecorderExport) << "A frame misses the 3D layers that could not be rendered:" << notRendered;
        if (why)
            *why = QStringLiteral("the 3D layer \"%1\" could not be rendered").arg(notRendered.first());
        return {};
    }
    if (rendered.isNull())
        return {};
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, settings.width, settings.height), rendered);
    return frame;
}

// The preview's frame line: one pixel of grey 0.8 around the picture.
void strokePreviewBorder(QImage& frame)
{
    QPainter painter(&frame);
    painter.setPen(QPen(QColor::fromRgbF(0.8f, 0.8f, 0.8f), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(0.5, 0.5, frame.width() - 1, frame.height() - 1));
}

// Why the settings cannot be written, or empty.
QString refusedSettings(const GXMovieExportSettings& settings, int maxSide)
{
    if (!std::isfinite(settings.fps) || settings.fps <= 0 || settings.fps > maximumFramesPerSecond)
        return QStringLiteral("a frame rate of %1 is not above 0 and at most %2")
            .arg(settings.fps)
            .arg(maximumFramesPerSecond);
    if (!std::isfinite(settings.movieDuration) || settings.movieDuration < 0)
        return QStringLiteral("an animation length of %1 seconds cannot be played").arg(settings.movieDuration);
    if (settings.width < minimumSide || settings.height < minimumSide || settings.width > maxSide
        || settings.height > maxSide)
        return QStringLiteral("a size of %1 × %2 pixels is outside %4 to %3")
            .arg(settings.width)
            .arg(settings.height)
            .arg(maxSide)
            .arg(minimumSide);
    return QString();
}

// Rendering and encoding overlap: the export's thread renders the frames
// (it owns the document) and hands them to an encoding thread through a
// queue of at most kDepth frames, so that memory holds at most kDepth + 2
// pictures whatever the animation's length. The first failure of the
// encoder stops the queue; the frames after it are dropped.
class RecorderExportFrameQueue
{
public:
    static constexpr int kDepth = 3;
    using Encode = std::function<Status(const QImage&)>;

    explicit RecorderExportFrameQueue(Encode encode)
        : m_encode(std::move(encode))
        , m_thread([this] { run(); })
    {
    }
    ~RecorderExportFrameQueue() { close(); }

    // Waits while the queue is full; false once the encoder has failed.
    bool push(QImage frame)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return int(m_frames.size()) < kDepth || !m_failure.isEmpty(); });
        if (!m_failure.isEmpty())
            return false;
        m_frames.push_back(std::move(frame));
        m_changed.notify_all();
        return true;
    }
    // Waits until every frame is encoded (or dropped after a failure); the
    // encoder's error, or empty.
    QString close()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
            m_changed.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
        return m_failure;
    }

private:
    void run()
    {
        for (;;) {
            QImage frame;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_frames.empty() || m_closed; });
                if (m_frames.empty())
                    return;
                frame = std::move(m_frames.front());
                m_frames.pop_front();
                m_changed.notify_all();
                if (!m_failure.isEmpty())
                    continue;
            }
            const Status encoded = m_encode(frame);
            if (!encoded) {
                std::lock_guard lock(m_mutex);
                m_failure = encoded.error().isEmpty() ? QStringLiteral("a frame could not be encoded") : encoded.error();
                m_frames.clear();
                m_changed.notify_all();
            }
        }
    }

    Encode m_encode;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QImage> m_frames;
    bool m_closed = false;
    QString m_failure;
    std::thread m_thread;
};

// What an export writes its frames with.
struct RecorderExportSink
{
    std::function<Status(const QImage&)> addFrame;
    std::function<Status()> finish;
    std::function<void()> cancel;
};

enum class RecorderExportEnd { Finished, Cancelled, Failed };

// Plays the document's animation from its starting state, one frame time
// after another, renders each frame and queues it for the sink; asks the
// progress before each frame is queued and once more when all are written.
RecorderExportEnd playIntoSink(GX3Document& document, const GXMovieExportSettings& settings, bool bordered,
                               const std::function<bool(double)>& cancelled, RecorderExportSink& sink, QString* why)
{
    const int frameCount = frameCountForDuration(settings.movieDuration, settings.fps);
    GXRecorder* recorder = document.recorder();
    recorder->setupForExport(document);
    RecorderExportFrameQueue queue(sink.addFrame);
    double previousTime = 0;
    QImage drawn;
    for (int index = 0; index < frameCount; ++index) {
        const double time = frameTime(index, settings.movieDuration, settings.fps);
        const QList<GXRecorderSamplePtr> samples = recorder->samplesForTime(time, previousTime);
        GXRecorder::applySamples(document, samples);
        previousTime = time;
        // A frame in which nothing moves shows the picture before it.
        QString reason;
        if (index == 0 || !samples.isEmpty() || drawn.isNull())
            drawn = renderFrame(document, settings, &reason);
        QImage frame = drawn;
        if (frame.isNull()) {
            queue.close();
            sink.cancel();
            *why = QStringLiteral("frame %1 of %2 (at %3 s) could not be drawn")
                       .arg(index + 1)
                       .arg(frameCount)
                       .arg(time, 0, 'f', 2);
            if (!reason.isEmpty())
                *why += QStringLiteral(": ") + reason;
            return RecorderExportEnd::Failed;
        }
        if (bordered)
            strokePreviewBorder(frame);
        if (cancelled(double(index + 1) / frameCount)) {
            queue.close();
            sink.cancel();
            return RecorderExportEnd::Cancelled;
        }
        if (!queue.push(std::move(frame)))
            break;
    }
    if (const QString failure = queue.close(); !failure.isEmpty()) {
        sink.cancel();
        *why = failure;
        return RecorderExportEnd::Failed;
    }
    if (Status finished = sink.finish(); !finished) {
        sink.cancel();
        *why = finished.error();
        return RecorderExportEnd::Failed;
    }
    if (cancelled(1.0)) {
        sink.cancel();
        return RecorderExportEnd::Cancelled;
    }
    return RecorderExportEnd::Finished;
}

// Puts a complete export in place: one rename of `written` over `file`,
// with the permissions of a file saved the ordinary way, not a temporary
// file's. Empty when done; else why, and the old file stays.
QString deliverOverDestination(const QString& written, const QString& file)
{
    QFile::setPermissions(written, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                       | QFileDevice::ReadOther);
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(written).toStdString(), QFile::encodeName(file).toStdString(), error);
    if (error)
        return QStringLiteral("\"%1\" could not be written: %2")
            .arg(file, QString::fromLocal8Bit(error.message().c_str()));
    return QString();
}

// ---- Temporaries beside the destination ----
//
// An export writes into a hidden file beside its destination, named
// ".<destination>.gxexport-XXXXXX.<suffix>", which takes the destination's
// place in one rename once it is complete. While an export writes it holds
// an advisory lock on that file, which the system drops when the process
// ends; a file of that naming that nobody holds was left by an export that
// was killed, and the next export to the same folder removes it.

const QLatin1String kExportTemporaryMark(".gxexport-");

std::mutex& exportTemporariesMutex()
{
    static std::mutex mutex;
    return mutex;
}

// A new temporary for the destination, open and locked; null with the
// reason in `why` when none can be made.
std::unique_ptr<QTemporaryFile> openExportTemporary(const QFileInfo& destination, const QString& suffix, QString* why)
{
    // Made and locked in one step against this process's own clearing.
    std::lock_guard lock(exportTemporariesMutex());
    auto temporary = std::make_unique<QTemporaryFile>(destination.absoluteDir().filePath(
        QStringLiteral(".%1%2XXXXXX.%3").arg(destination.fileName(), kExportTemporaryMark, suffix)));
    if (!temporary->open()) {
        *why = temporary->errorString();
        return nullptr;
    }
    if (flock(temporary->handle(), LOCK_EX | LOCK_NB) != 0) {
        *why = QString::fromLocal8Bit(strerror(errno));
        return nullptr;
    }
    return temporary;
}

// Removes the temporaries of killed exports from the folder: files of our
// naming, this user's, that no export holds. Links and other kinds of files
// are left alone.
void removeStaleExportTemporaries(const QString& folder)
{
    static const QRegularExpression ourNaming(QStringLiteral("^\\..+\\.gxexport-[A-Za-z0-9]{6}\\.[^.]+$"));
    std::lock_guard lock(exportTemporariesMutex());
    const QStringList names = QDir(folder).entryList({QStringLiteral(".*") + kExportTemporaryMark + QLatin1Char('*')},
                                                      QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!ourNaming.match(name).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
        const int descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (descriptor < 0)
            continue;
        struct stat status {};
        if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == getuid()
            && flock(descriptor, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.constData()) == 0)
            qCInfo(lcRecorderExport).noquote() << "Removed" << name << "left by an export that did not finish";
        ::close(descriptor);
    }
}

} // namespace

int frameCountForDuration(double duration, double fps)
{
    // Frames 0 to n at n = the rate times the length, rounded up, in single
    // precision: the last frame shows the end.
    const float n = std::ceil(float(duration) * float(fps));
    if (!std::isfinite(n) || n < 1)
        return 1;
    return int(std::min<float>(n + 1, float(maximumFrameCount)));
}

double frameTime(int index, double duration, double fps)
{
    const float time = std::min(float(duration), float(index) / float(fps));
    return std::isfinite(time) && time > 0 ? double(time) : 0.0;
}

QImage renderFrameAtTime(GX3Document& document, QSize size, double frameNumber, double fps, double duration,
                         bool bordered)
{
    if (size.isEmpty() || !(fps > 0) || !std::isfinite(fps))
        return {};
    const double at = std::min(float(duration), float(frameNumber) / float(fps));
    GXRecorder::applySamples(document, document.recorder()->samplesForTime(at, at));
    GXMovieExportSettings settings;
    settings.width = size.width();
    settings.height = size.height();
    QImage frame = renderFrame(document, settings);
    if (!frame.isNull() && bordered)
        strokePreviewBorder(frame);
    return frame;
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
    if (settings.writeToFileAttributes.value(key_AVFileType).toString() == fileTypeGIF)
        return exportAnimatedGIF(file, document, settings, std::move(progressCallback));
    return exportMovie(file, document, settings, std::move(progressCallback));
}

void setExporter(Exporter exporter)
{
    QMutexLocker locker(&exporterMutex());
    installedExporter() = std::move(exporter);
}

namespace {

// The export's answers to its progress receiver: success only for a
// delivered file, a reason for every failure, nothing more after a cancel.
struct RecorderExportReport
{
    std::shared_ptr<IProgressCallback> progress;
    const char* prefix;

    bool cancelled(double fraction) const { return progress && progress->shouldCancelForProgressIndication(fraction); }
    bool completed() const
    {
        if (progress)
            onMainThread([progress = progress] { progress->progressCompleted(); });
        return true;
    }
    bool failed(const QString& why) const
    {
        qCWarning(lcRecorderExport).noquote() << QString::fromLatin1(prefix) << why;
        if (progress)
            onMainThread([progress = progress, why] { progress->exportFailed(why); });
        return false;
    }
    bool ended(RecorderExportEnd end, const QString& why) const
    {
        return end == RecorderExportEnd::Failed ? failed(why) : false;
    }
};

} // namespace

bool exportAnimatedGIF(const QString& file, GX3Document& document, const GXMovieExportSettings& settings,
                       std::shared_ptr<IProgressCallback> progressCallback)
{
    const RecorderExportReport report{std::move(progressCallback), "Movie export:"};
    if (settings.writeToFileAttributes.value(key_AVFileType).toString() != fileTypeGIF)
        return report.failed(QStringLiteral("only an animated GIF is written here"));
    if (const QString why = refusedSettings(settings, AnimatedGIFWriter::kMaxSide); !why.isEmpty())
        return report.failed(why);
    if (report.cancelled(0))
        return false;
    // Hundredths of a second: 4 at 25 frames per second.
    const int delay = std::clamp(int(std::lround(100.0 / settings.fps)), 1, 65535);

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
        removeStaleExportTemporaries(destination.absolutePath());
        QString notMade;
        temporary = openExportTemporary(destination, QStringLiteral("part"), &notMade);
        if (!temporary)
            return report.failed(QStringLiteral("no file can be written beside \"%1\": %2").arg(file, notMade));
        device = temporary.get();
    }
    AnimatedGIFWriter writer;
    AnimatedGIFWriter::Settings gif;
    gif.delayCentiseconds = delay;
    gif.loops = settings.loopVideo;
    gif.transparent = settings.transparentBackground;
    if (Status opened = writer.open(device, QSize(settings.width, settings.height), gif); !opened)
        return report.failed(opened.error());
    RecorderExportSink sink{[&writer](const QImage& frame) { return writer.addFrame(frame); },
                            [&writer] { return writer.finish(); }, [] {}};
    QString why;
    // A preview, written without destination, shows its frame line.
    const RecorderExportEnd end = playIntoSink(document, settings, file.isEmpty(),
                                               [&report](double f) { return report.cancelled(f); }, sink, &why);
    if (end != RecorderExportEnd::Finished)
        return report.ended(end, why);
    if (temporary) {
        // Renamed while still open and locked; when the rename fails, the
        // temporary file goes with its object.
        if (!temporary->flush())
            return report.failed(QStringLiteral("\"%1\" could not be written: %2").arg(file, temporary->errorString()));
        if (const QString failure = deliverOverDestination(temporary->fileName(), file); !failure.isEmpty())
            return report.failed(failure);
        temporary->setAutoRemove(false);
        temporary->close();
    }
    report.completed();
    if (file.isEmpty() && report.progress)
        onMainThread([progress = report.progress, bytes = memory] { progress->previewAnimationDataUpdated(bytes); });
    return true;
}

namespace {

// What the movie writer is asked for, from the export's settings; nothing
// for a codec it does not write or video settings without a quality.
std::optional<MovieWriter::Settings> movieWriterSettings(const QString& file, const GXMovieExportSettings& settings)
{
    MovieWriter::Settings movie;
    const QVariantMap video = settings.addImageAttributes;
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
        movie.container = QFileInfo(file).suffix().compare(QLatin1String("mp4"), Qt::CaseInsensitive) == 0
                              ? QStringLiteral("mp4")
                              : QStringLiteral("mov");
    }
    movie.framesPerSecond = settings.fps;
    movie.size = QSize(settings.width, settings.height);
    if (!preset && !settings.transparentBackground)
        movie.bitRate = MovieWriter::bitRateFor(quality, MovieWriter::outputSize(movie.codec, movie.size), settings.fps);
    return movie;
}

} // namespace

bool exportMovie(const QString& file, GX3Document& document, const GXMovieExportSettings& settings,
                 std::shared_ptr<IProgressCallback> progressCallback)
{
    const RecorderExportReport report{std::move(progressCallback), "Movie Export Failed:"};
    if (file.isEmpty())
        return report.failed(QStringLiteral("a movie needs a file"));
    if (const QString why = refusedSettings(settings, MovieWriter::kMaxSide); !why.isEmpty())
        return report.failed(why);
    const std::optional<MovieWriter::Settings> movie = movieWriterSettings(file, settings);
    if (!movie)
        return report.failed(QStringLiteral("the video settings name no codec this system writes, or no quality"));
    if (report.cancelled(0))
        return false;
    // Written beside the destination, which it replaces in one rename when
    // complete; the temporary stays open (and locked) until then, the writer
    // writing it by its name.
    const QFileInfo destination(file);
    removeStaleExportTemporaries(destination.absolutePath());
    QString notMade;
    const std::unique_ptr<QTemporaryFile> temporary = openExportTemporary(
        destination, destination.suffix().isEmpty() ? QStringLiteral("movie") : destination.suffix(), &notMade);
    if (!temporary)
        return report.failed(QStringLiteral("no file can be written beside \"%1\": %2").arg(file, notMade));
    MovieWriter writer;
    if (Status opened = writer.open(temporary->fileName(), *movie); !opened)
        return report.failed(opened.error());
    RecorderExportSink sink{[&writer](const QImage& frame) { return writer.addFrame(frame); },
                            [&writer] { return writer.finish(); }, [&writer] { writer.cancel(); }};
    QString why;
    const RecorderExportEnd end = playIntoSink(document, settings, false,
                                               [&report](double f) { return report.cancelled(f); }, sink, &why);
    if (end != RecorderExportEnd::Finished)
        return report.ended(end, why);
    if (const QString failure = deliverOverDestination(temporary->fileName(), file); !failure.isEmpty())
        return report.failed(failure);
    temporary->setAutoRemove(false);
    return report.completed();
}

} // namespace GXRecorderExport
