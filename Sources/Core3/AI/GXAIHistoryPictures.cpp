/*
 * Turns encoded picture bytes into images on two paths, both keyed by a hash of those bytes. Whole
 * pictures are decoded in the calling thread and kept in a short list, ordered by last use, that
 * is trimmed by count and by bytes. Thumbnails are decoded on a one-thread pool, stored under a
 * mutex in a block shared with the tasks, and handed back through the application's event loop. A
 * caller looks with thumbnail() first and calls requestThumbnail() when that returns null.
 */
#include "Sources/Core3/AI/GXAIHistoryPictures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QMetaObject>
#include <QMutexLocker>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

// The thumbnails made and the worker that makes them, shared with the
// worker's tasks (which may outlive the pictures' owner).
struct GXAIHistoryPictures::Thumbnails
{
    QMutex mutex;
    QHash<QPair<quint64, QSize>, QImage> made;
    QList<QPair<quint64, QSize>> order;
    // Keys queued or being decoded now, so a repeated request does not queue the same work twice.
    QSet<QPair<quint64, QSize>> asked;
    // One at a time: a thumbnail decodes its whole picture first.
    QThreadPool worker;
    Thumbnails() { worker.setMaxThreadCount(1); }
    ~Thumbnails() { worker.waitForDone(); }
};

GXAIHistoryPictures::GXAIHistoryPictures(QObject* parent)
    : QObject(parent), m_thumbnails(std::make_shared<Thumbnails>())
{
}

GXAIHistoryPictures::~GXAIHistoryPictures() = default;

quint64 GXAIHistoryPictures::keyOf(const QByteArray& data)
{
    // The bytes themselves: an entry's data stays the same wherever the
    // entry goes, and two results with equal bytes are one picture.
    return quint64(qHash(data, 0x5eedu)) ^ (quint64(data.size()) << 40);
}

bool GXAIHistoryPictures::isReadablePicture(const QByteArray& data)
{
    if (data.isEmpty())
        return false;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.canRead() && reader.size().isValid();
}

QSize GXAIHistoryPictures::pictureSize(const QByteArray& data)
{
    const quint64 key = keyOf(data);
    if (const auto found = m_sizes.constFind(key); found != m_sizes.cend())
        return *found;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.canRead() ? reader.size() : QSize();
    // An unreadable picture is stored as an invalid size, so its header is not tried again.
    m_sizes.insert(key, size.isValid() ? size : QSize());
    return size.isValid() ? size : QSize();
}

// Touches no members, which lets the worker call it without the owner. A 4000 x 2000 picture in a
// 256 x 256 box gives 256 x 128; a picture that already fits is not enlarged.
QImage GXAIHistoryPictures::decode(const QByteArray& data, const QSize& box)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return QImage();
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return QImage();
    // Within the box when one is given, and always within the limits.
    QSize target = size;
    if (box.isValid() && !box.isEmpty() && (size.width() > box.width() || size.height() > box.height()))
        target = size.scaled(box, Qt::KeepAspectRatio);
    const double pixels = double(target.width()) * double(target.height());
    if (target.width() > kMaxPictureSide || target.height() > kMaxPictureSide || pixels > double(kMaxPicturePixels)) {
        // The square root is there because shrinking both sides by a factor shrinks the area by
        // its square. For 16384 x 4096 the side limit gives 0.5, hence 8192 x 2048.
        const double shrink = std::min({double(kMaxPictureSide) / target.width(),
                                        double(kMaxPictureSide) / target.height(),
                                        std::sqrt(double(kMaxPicturePixels) / pixels)});
        target = QSize(std::max(1, int(target.width() * shrink)), std::max(1, int(target.height() * shrink)));
    }
    if (target != size)
        reader.setScaledSize(target);
    QImage picture = reader.read();
    // Not every format handler honours the scaled size, so the result is brought to the target
    // here.
    if (!picture.isNull() && picture.size() != target)
        picture = picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
}

QImage GXAIHistoryPictures::picture(const QByteArray& data)
{
    if (data.isEmpty())
        return QImage();
    const quint64 key = keyOf(data);
    for (qsizetype i = 0; i < m_decoded.size(); ++i) {
        if (m_decoded[i].key == key) {
            Decoded kept = m_decoded.takeAt(i);
            // Moving the entry to the end marks it as the latest used; the byte total does not
            // change.
            m_decoded.append(kept);
            return kept.picture;
        }
    }
    const QImage decoded = decode(data, QSize());
    ++m_decodes;
    if (!decoded.isNull())
        keep(key, decoded);
    return decoded;
}

void GXAIHistoryPictures::insert(const QByteArray& data, const QImage& picture)
{
    if (data.isEmpty() || picture.isNull())
        return;
    const quint64 key = keyOf(data);
    for (qsizetype i = 0; i < m_decoded.size(); ++i) {
        if (m_decoded[i].key == key) {
            // The old entry's bytes come off first, or the total would count this picture twice.
            m_decodedBytes -= m_decoded[i].picture.sizeInBytes();
            m_decoded.removeAt(i);
            break;
        }
    }
    keep(key, picture);
}

// Expects that the key is not in the list yet. An 8192 x 8192 picture at 4 bytes a pixel fills the
// 256 MiB exactly and stays until the next one arrives.
void GXAIHistoryPictures::keep(quint64 key, const QImage& picture)
{
    m_decoded.append(Decoded{key, picture});
    m_decodedBytes += picture.sizeInBytes();
    m_sizes.insert(key, picture.size());
    // The newest stays whatever it weighs; the oldest go first.
    while (m_decoded.size() > 1
           && (m_decoded.size() > kMaxDecodedPictures || m_decodedBytes > kMaxDecodedBytes)) {
        m_decodedBytes -= m_decoded.first().picture.sizeInBytes();
        m_decoded.removeFirst();
    }
}

qsizetype GXAIHistoryPictures::decodedCount() const
{
    return m_decoded.size();
}

qint64 GXAIHistoryPictures::decodedBytes() const
{
    return m_decodedBytes;
}

QImage GXAIHistoryPictures::thumbnail(const QByteArray& data, const QSize& box) const
{
    QMutexLocker lock(&m_thumbnails->mutex);
    return m_thumbnails->made.value(qMakePair(keyOf(data), box));
}

// When the thumbnail is already made or asked for, `done` is dropped without a call.
void GXAIHistoryPictures::requestThumbnail(const QByteArray& data, const QSize& box, QObject* context,
                                           std::function<void(const QImage&)> done)
{
    if (data.isEmpty() || !box.isValid())
        return;
    const auto key = qMakePair(keyOf(data), box);
    {
        QMutexLocker lock(&m_thumbnails->mutex);
        if (m_thumbnails->made.contains(key) || m_thumbnails->asked.contains(key))
            return;
        m_thumbnails->asked.insert(key);
    }
    std::shared_ptr<Thumbnails> thumbnails = m_thumbnails;
    QPointer<QObject> receiver(context);
    thumbnails->worker.start([thumbnails, key, data, box, receiver, done = std::move(done)] {
        // Decoded outside the lock, so thumbnail() does not wait for it.
        const QImage made = decode(data, box);
        {
            QMutexLocker lock(&thumbnails->mutex);
            thumbnails->asked.remove(key);
            // A null result is stored too, so unreadable data is not queued again while its entry
            // lasts.
            thumbnails->made.insert(key, made);
            thumbnails->order.append(key);
            while (thumbnails->order.size() > kMaxThumbnails)
                thumbnails->made.remove(thumbnails->order.takeFirst());
        }
        // Back on the main thread, where the receiver lives and is checked.
        QCoreApplication* application = QCoreApplication::instance();
        if (!application)
            return;
        QMetaObject::invokeMethod(
            application,
            [receiver, done, made] {
                if (receiver && done)
                    done(made);
            },
            Qt::QueuedConnection);
    });
}
