#include "Sources/Environment/GXThumbnailLoader.h"

#include "Platform/Foundation/DeviceReading.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/SVG/GXSVGImageRep.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <mutex>

// Shared with the runners on the queue, which may outlive the loader: the
// generation is read there to skip stale work, the waiting requests are taken
// under the lock; the count belongs to the main thread.
struct GXThumbnailLoader::State
{
    struct Request
    {
        quint64 generation = 0;
        std::function<void()> work;
        std::function<void()> deliver;
    };

    std::atomic<quint64> generation{0};
    int pending = 0;
    std::mutex lock;
    std::deque<Request> waiting;
    int running = 0;
};

namespace {

// At most one request per processor of a loader is on the shared queue at a
// time: a listing of hundreds of pictures would otherwise fill every thread
// of the queue, and the first screen's pictures would share the processors
// with all the others.
int thumbnailLoaderRunners()
{
    return std::max(1, QThread::idealThreadCount());
}

} // namespace

GXThumbnailLoader::GXThumbnailLoader() : m_state(std::make_shared<State>()) {}

// Answers still on their way find another generation and are dropped.
GXThumbnailLoader::~GXThumbnailLoader()
{
    m_state->generation.fetch_add(1);
}

void GXThumbnailLoader::renew()
{
    m_state->generation.fetch_add(1);
}

int GXThumbnailLoader::pending() const
{
    return m_state->pending;
}

bool GXThumbnailLoader::waitForAll(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Sleeps until an answer (or another event) comes, rather than spinning
    // beside the runners; the timer only bounds each sleep.
    QTimer wake;
    wake.setSingleShot(true);
    while (m_state->pending > 0 && !deadline.hasExpired()) {
        const qint64 remaining = deadline.isForever() ? 50 : deadline.remainingTime();
        wake.start(int(std::clamp<qint64>(remaining, 1, 50)));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return m_state->pending == 0;
}

void GXThumbnailLoader::enqueue(std::function<void()> work, std::function<void()> deliver)
{
    ++m_state->pending;
    {
        const std::lock_guard<std::mutex> locked(m_state->lock);
        m_state->waiting.push_back({m_state->generation.load(), std::move(work), std::move(deliver)});
        if (m_state->running >= thumbnailLoaderRunners())
            return;
        ++m_state->running;
    }
    startRunner(m_state);
}

// A runner takes the waiting requests in the order asked until none is left.
void GXThumbnailLoader::startRunner(const std::shared_ptr<State>& shared)
{
    GXEnvironment::sharedQueue()->start([state = shared] {
        for (;;) {
            State::Request request;
            {
                const std::lock_guard<std::mutex> locked(state->lock);
                if (state->waiting.empty()) {
                    --state->running;
                    return;
                }
                request = std::move(state->waiting.front());
                state->waiting.pop_front();
            }
            if (state->generation.load() == request.generation)
                request.work();
            QCoreApplication* application = QCoreApplication::instance();
            if (!application)
                continue;
            // The answer is checked on the main thread, where the loader ends
            // and renews, so a generation that still matches there means the
            // loader and its owner are alive.
            QMetaObject::invokeMethod(
                application,
                [state, generation = request.generation, deliver = std::move(request.deliver)] {
                    --state->pending;
                    if (state->generation.load() == generation)
                        deliver();
                },
                Qt::QueuedConnection);
        }
    });
}

namespace {

// An SVG drawing rendered from its vectors: at its own size, or fitted into
// the box (grown as well as shrunk, a drawing stays sharp), keeping its shape.
QImage thumbnailOfDrawing(const QString& path, const QSize& size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    const QByteArray data = DeviceReading::readAtMost(file, Image::maximumFileSize());
    if (data.size() > Image::maximumFileSize())
        return QImage();
    auto rep = GXSVGImageRep::imageRepWithData(data);
    if (!rep)
        return QImage();
    const QSizeF own = rep.value()->size();
    if (own.isEmpty())
        return QImage();
    const bool bounded = size.isValid() && !size.isEmpty();
    const QSize pixels = (bounded ? own.scaled(QSizeF(size), Qt::KeepAspectRatio) : own).toSize().expandedTo(QSize(1, 1));
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    rep.value()->drawInRect(painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    painter.end();
    return picture;
}

} // namespace

QImage GXThumbnailLoader::readScaledPicture(const QString& path, const QSize& size)
{
    // The image reader has no SVG of its own: the application's reader draws it.
    if (QFileInfo(path).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0)
        return thumbnailOfDrawing(path, size);
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const bool bounded = size.isValid() && !size.isEmpty();
    const QSize full = reader.size();
    if (bounded && full.isValid() && (full.width() > size.width() || full.height() > size.height()))
        reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatio));
    QImage image = reader.read();
    // Formats that ignore the scaled size, or tell no size before decoding.
    if (bounded && !image.isNull() && (image.width() > size.width() || image.height() > size.height()))
        image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}
