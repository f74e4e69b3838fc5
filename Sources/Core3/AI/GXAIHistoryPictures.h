#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <memory>

// The pictures of a document's AI history, decoded when they are shown. The
// history keeps what the package holds, the pictures' encoded files; this
// keeps the few decoded lately, so that opening a document, or a wizard over
// a long history, decodes nothing it does not show.
//
// Budget: at most kMaxDecodedPictures pictures and kMaxDecodedBytes of
// pixels stay decoded (the least recently shown go first; the one asked for
// last always stays). No picture is decoded larger than kMaxPictureSide a
// side or kMaxPicturePixels: a larger one is decoded at a size within them.
// Thumbnails are decoded on a worker thread, one at a time, at the box's
// size, and kept (kMaxThumbnails of them).
//
// Pictures are known by their encoded bytes: an entry's data, wherever the
// entry moves in the history.
class GXAIHistoryPictures : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxDecodedPictures = 6;
    static constexpr qint64 kMaxDecodedBytes = qint64(256) << 20;
    static constexpr int kMaxPictureSide = 8192;
    static constexpr qint64 kMaxPicturePixels = qint64(8192) * 8192;
    static constexpr int kMaxThumbnails = 512;

    explicit GXAIHistoryPictures(QObject* parent = nullptr);
    ~GXAIHistoryPictures() override;

    // Whether the bytes hold a picture a reader knows, by its header.
    static bool isReadablePicture(const QByteArray& data);
    // The picture's size by its header (no pixels decoded); empty when
    // unreadable.
    QSize pictureSize(const QByteArray& data);

    // The picture decoded (kept within the budget); null when unreadable.
    QImage picture(const QByteArray& data);
    // A picture already decoded by its maker (a new result): kept as if it
    // had just been decoded.
    void insert(const QByteArray& data, const QImage& picture);

    // The thumbnail kept for the picture within `box`, null while it is not
    // made; requestThumbnail() makes it on the worker and calls `done` on
    // the main thread while `context` (of the main thread) lives.
    QImage thumbnail(const QByteArray& data, const QSize& box) const;
    void requestThumbnail(const QByteArray& data, const QSize& box, QObject* context,
                          std::function<void(const QImage&)> done);

    qsizetype decodedCount() const;
    qint64 decodedBytes() const;
    // How many pictures were decoded whole since the object was made.
    quint64 decodeCount() const { return m_decodes; }

private:
    struct Decoded
    {
        quint64 key = 0;
        QImage picture;
    };
    static quint64 keyOf(const QByteArray& data);
    static QImage decode(const QByteArray& data, const QSize& box);
    void keep(quint64 key, const QImage& picture);

    // Least recently shown first.
    QList<Decoded> m_decoded;
    qint64 m_decodedBytes = 0;
    quint64 m_decodes = 0;
    QHash<quint64, QSize> m_sizes;
    struct Thumbnails;
    std::shared_ptr<Thumbnails> m_thumbnails;
};
