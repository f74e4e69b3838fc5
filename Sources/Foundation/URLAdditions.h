#pragma once

#include <QByteArray>
#include <QUrl>

// The application's additions to URLs: bookmarks of files the user chose
// outside the application's own folders, and an ordering for URL lists.
//
// A bookmark holds the item's absolute path (UTF-8). There is no sandbox on
// this platform, so a bookmark grants nothing; resolving it only checks that
// the item is still there.
namespace URLAdditions {

// Bookmark data of a local file or folder that exists; empty on failure.
QByteArray bookmark(const QUrl& url);

// The file URL that `bookmark` data names, when it still exists; an empty
// URL for data that is not a bookmark or whose item has gone. Staleness is
// not reported.
QUrl fromBookmark(const QByteArray& data);

// Case-sensitive, literal comparison of the two URLs' paths: negative, 0 or
// positive, so that URL lists can be sorted and compared.
int compare(const QUrl& a, const QUrl& b);

} // namespace URLAdditions
