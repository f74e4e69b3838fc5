/*
 * Finds a path through which an item can be read when it may lie in a folder the user chose
 * earlier. storeGrantForItem() writes the folder into the workspace's user defaults, and
 * hasBookmarkFor() and bookmarkedPathFromStore() derive the same key from an item's path, so one
 * entry serves the files directly in that folder but not those in its subfolders. bookmarkedPath()
 * tries the path itself before the store. The object holds only the prompt texts and an optional
 * path; the grants are shared by all instances.
 */
#include "Sources/Environment/RVSecurityScopedBookmark.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Environment/EnvironmentLogging.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString resolvedBookmarkPath(const QString& path)
{
    // canonicalFilePath() is empty for an item that does not exist, so the cleaned absolute path
    // stands in, with links left unresolved.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

} // namespace

RVSecurityScopedBookmark::RVSecurityScopedBookmark(QString messageText, QString informativeText, QString originalPath)
    : m_messageText(std::move(messageText))
    , m_informativeText(std::move(informativeText))
    , m_originalPath(std::move(originalPath))
{
}

const RVSecurityScopedBookmark& RVSecurityScopedBookmark::defaultBookmark()
{
    static const RVSecurityScopedBookmark bookmark(defaultMessage, defaultExplanation);
    return bookmark;
}

RVSecurityScopedBookmark::FolderOfItem RVSecurityScopedBookmark::folderOfItem(const QString& path)
{
    const QString resolved = resolvedBookmarkPath(path);
    // A folder that has vanished fails this test and is taken for a file: a missing /a/b gives
    // folder /a and name b.
    if (QFileInfo(resolved).isDir())
        return {resolved, {}};
    const QFileInfo item(resolved);
    return {QDir::cleanPath(item.absolutePath()), item.fileName()};
}

QString RVSecurityScopedBookmark::keyForFolder(const QString& folder)
{
    return resolvedBookmarkPath(folder).toLower();
}

Result<QString> RVSecurityScopedBookmark::bookmarkedPath() const
{
    return bookmarkedPath(m_originalPath);
}

Result<QString> RVSecurityScopedBookmark::bookmarkedPath(const QString& path) const
{
    const QString prompt = m_messageText + QLatin1Char(' ') + m_informativeText;
    if (!path.isEmpty() && QFileInfo(path).isReadable())
        return path;
    // Without this check the store would answer the path itself for a missing grant.
    if (!path.isEmpty() && hasBookmarkFor(path)) {
        // A failure from the store is dropped here, so the caller gets this object's own prompt
        // texts.
        Result<QString> stored = bookmarkedPathFromStore(path);
        if (stored && QFileInfo::exists(*stored))
            return stored;
    }
    qCInfo(lcEnvironment) << "An item outside the application's folders cannot be read";
    return Result<QString>::failure(prompt);
}

bool RVSecurityScopedBookmark::hasBookmarkFor(const QString& path)
{
    const FolderOfItem item = folderOfItem(path);
    return GXWorkspace::userDefaults().objectForKey(keyForFolder(item.folder)).isValid();
}

Result<QString> RVSecurityScopedBookmark::bookmarkedPathFromStore(const QString& path)
{
    const FolderOfItem item = folderOfItem(path);
    const QString stored = GXWorkspace::userDefaults().stringForKey(keyForFolder(item.folder));
    if (stored.isEmpty())
        return path;
    // A grant is a plain absolute path, good while the folder is there.
    if (!QDir::isAbsolutePath(stored) || !QFileInfo(stored).isDir()) {
        qCInfo(lcEnvironment) << "A stored folder is no longer there; it is left out";
        return Result<QString>::failure(defaultMessage + QLatin1Char(' ') + defaultExplanation);
    }
    // With /data/Pics stored, the item /data/Pics/a.png gives that same path; an item that is
    // itself a folder has no file name and gives the stored folder.
    return item.fileName.isEmpty() ? QDir::cleanPath(stored) : QDir(stored).filePath(item.fileName);
}

bool RVSecurityScopedBookmark::storeGrantForItem(const QString& chosenPath)
{
    if (chosenPath.isEmpty() || !QFileInfo::exists(chosenPath))
        return false;
    const FolderOfItem item = folderOfItem(chosenPath);
    // The value keeps the folder's case, which the lower-case key loses.
    GXWorkspace::userDefaults().setObject(item.folder, keyForFolder(item.folder));
    return true;
}

QVariant RVSecurityScopedBookmark::bookmarkDataForPath(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

Result<QString> RVSecurityScopedBookmark::resolveBookmarkData(const QVariant& data)
{
    // Checked by type because toString() would also convert numbers; the invalid variant from
    // bookmarkDataForPath() ends here too.
    if (data.typeId() != QMetaType::QString)
        return Result<QString>::failure(QStringLiteral("The stored item is no path"));
    const QString path = data.toString();
    if (!QDir::isAbsolutePath(path))
        return Result<QString>::failure(QStringLiteral("The stored item is no absolute path"));
    if (!QFileInfo::exists(path))
        return Result<QString>::failure(QStringLiteral("The stored item is no longer there"));
    return QDir::cleanPath(path);
}
