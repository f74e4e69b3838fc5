#include "Sources/Foundation/URLAdditions.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

namespace URLAdditions {

namespace {

// Longer than any path the system accepts; bookmark data beyond it is not
// ours.
constexpr qsizetype kMaxBookmarkBytes = 4096;

} // namespace

QByteArray bookmark(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    const QFileInfo item(url.toLocalFile());
    if (!item.exists())
        return {};
    const QByteArray data = QDir::cleanPath(item.absoluteFilePath()).toUtf8();
    return data.size() <= kMaxBookmarkBytes ? data : QByteArray();
}

QUrl fromBookmark(const QByteArray& data)
{
    // Bookmarks come back from settings: take nothing on trust.
    if (data.isEmpty() || data.size() > kMaxBookmarkBytes || data.contains('\0'))
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString path = decoder.decode(data);
    if (decoder.hasError() || !QDir::isAbsolutePath(path) || QDir::cleanPath(path) != path)
        return {};
    if (!QFileInfo::exists(path))
        return {};
    return QUrl::fromLocalFile(path);
}

int compare(const QUrl& a, const QUrl& b)
{
    const int order = QString::compare(a.path(), b.path(), Qt::CaseSensitive);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

} // namespace URLAdditions
