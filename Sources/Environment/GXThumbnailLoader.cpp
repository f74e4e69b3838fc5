#include "Sources/Environment/GXThumbnailLoader.h"

#include "Sources/Environment/GXEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImageReader>
#include <QThreadPool>

// Shared with the work on the queue, which may outlive the loader: the
// generation is read there to skip stale work; the count only on the main
// thread.
struct GXThumbnailLoader::State
{
    std::atomic<quint64> generation{0};
    int pending = 0;
};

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
    while (m_state->pending > 0 && !deadline.hasExpired()) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return m_state->pending == 0;
}

void GXThumbnailLoader::enqueue(std::function<void()> work, std::function<void()> deliver)
{
    const quint64 generation = m_state->generation.load();
    ++m_state->pending;
    GXEnvironment::sharedQueue()->start(
        [state = m_state, generation, work = std::move(work), deliver = std::move(deliver)]() mutable {
            if (state->generation.load() == generation)
                work();
            QCoreApplication* application = QCoreApplication::instance();
            if (!application)
                return;
            // The answer is checked on the main thread, where the loader ends
            // and renews, so a generation that still matches there means the
            // loader and its owner are alive.
            QMetaObject::invokeMethod(
                application,
                [state, generation, deliver = std::move(deliver)] {
                    --state->pending;
                    if (state->generation.load() == generation)
                        deliver();
                },
                Qt::QueuedConnection);
        });
}

QImage GXThumbnailLoader::readScaledPicture(const QString& path, const QSize& size)
{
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
