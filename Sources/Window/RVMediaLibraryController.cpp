/*
 * Turns the folder the user last picked into a tree of media groups whose objects are the picture
 * and document files found in it. The path comes from a bookmark in the user defaults, is kept in
 * a static guarded by a mutex, and has to pass a security-scoped grant before a recursive scan
 * reads the disk. Depth, a total entry count and the set of folders already entered bound that
 * scan, so links that form a loop cannot keep it running. A separate query flattens chosen groups
 * into one object list, with an optional name filter.
 */
#include "Sources/Window/RVMediaLibraryController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Environment/RVSecurityScopedBookmark.h"
#include "Sources/Foundation/ImageAdditions.h"
#include "Sources/Foundation/StringAdditions.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>

#include <sys/stat.h>

namespace {

Q_LOGGING_CATEGORY(lcMediaLibrary, "glyphex.medialibrary")

// The held custom folder: resolved once, renewed after a change.
QMutex g_mediaCustomFolderMutex;
// Read and written under g_mediaCustomFolderMutex. No value means "not resolved yet", which makes
// the next lookup go back to the stored bookmark.
std::optional<QString> g_mediaHeldCustomFolder;

// What one scan has seen: the folders entered (device and inode) and the
// entries read.
struct MediaFolderScan
{
    // Keyed by device and inode, not by path, so a folder reached both directly and through a link
    // counts as one.
    QSet<QPair<quint64, quint64>> visited;
    // Counted over the whole recursion, not per folder.
    int entries = 0;
};

// Whether the folder may be entered: not seen before by this scan.
bool enterMediaFolder(const QString& path, MediaFolderScan& scan)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a folder yields the key of its target. A path that
    // cannot be examined is refused.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    const QPair<quint64, quint64> key(quint64(info.st_dev), quint64(info.st_ino));
    if (scan.visited.contains(key))
        return false;
    scan.visited.insert(key);
    return true;
}

// Returns the files lying directly in the folder, while those of subfolders are reached through
// the group tree. A folder that could be read appends one group to `groups`, even with no pictures
// in it; a refused folder appends nothing.
QList<RVMediaObject> scanMediaFolder(const QString& path, QList<std::shared_ptr<RVMediaGroup>>& groups, int depth,
                                     MediaFolderScan& scan)
{
    QList<RVMediaObject> objects;
    // enterMediaFolder stands last because it marks the folder as seen. A folder refused for its
    // depth is therefore not marked, and can still be entered later by a shorter route.
    if (path.isEmpty() || !QFileInfo(path).isDir() || depth > RVMediaLibraryController::maxScanDepth
        || !enterMediaFolder(path, scan))
        return objects;
    const QDir folder(path);
    if (!folder.isReadable())
        return objects;
    // Hidden entries are pictures too; the order is the names', case ignored.
    const QStringList names = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                               QDir::Name | QDir::IgnoreCase);
    QList<std::shared_ptr<RVMediaGroup>> children;
    const QStringList& extensions = RVMediaLibraryController::customFolderExtensions();
    for (const QString& name : names) {
        // The counter is shared, so once the limit is passed the enclosing calls stop at their
        // next entry too. What was gathered up to then is kept and still gets its groups.
        if (++scan.entries > RVMediaLibraryController::maxScanEntries)
            break;
        const QString entry = folder.filePath(name);
        const QFileInfo info(entry);
        if (info.isDir()) {
            scanMediaFolder(entry, children, depth + 1, scan);
            continue;
        }
        // Links are followed before the type is judged: "a" pointing to "b.png" is taken as a
        // picture and named "b". A dangling link resolves to an empty path and is skipped.
        const QString resolved = info.canonicalFilePath();
        if (resolved.isEmpty())
            continue;
        const QFileInfo file(resolved);
        if (!extensions.contains(file.suffix().toLower()))
            continue;
        RVMediaObject object;
        object.identifier = resolved;
        object.mediaSourceIdentifier = RVMediaLibraryController::customFolderChildIdentifier;
        object.name = file.completeBaseName();
        object.originalURL = QUrl::fromLocalFile(resolved);
        objects << object;
    }
    auto group = std::make_shared<RVMediaGroup>();
    group->mediaSourceIdentifier = RVMediaLibraryController::customFolderChildIdentifier;
    // cleanPath drops a trailing slash, without which fileName() would be empty: "/a/b/" gives
    // "b".
    group->name = QFileInfo(QDir::cleanPath(path)).fileName();
    if (!children.isEmpty())
        group->childGroups = children;
    group->mediaObjects = objects;
    groups << group;
    return objects;
}

} // namespace

// Returns an empty string when no usable folder is known. A failed lookup is not held, so the next
// call tries the bookmark again.
QString RVMediaLibraryController::lastCustomFolderPath()
{
    const QMutexLocker locker(&g_mediaCustomFolderMutex);
    if (!g_mediaHeldCustomFolder) {
        const Result<QString> stored =
            RVSecurityScopedBookmark::resolveBookmarkData(GXWorkspace::userDefaults().objectForKey(lastCustomFolderKey));
        if (!stored || !QFileInfo(*stored).isDir())
            return QString();
        g_mediaHeldCustomFolder = *stored;
    }
    // A held folder that has gone since is no folder any more.
    return QFileInfo(*g_mediaHeldCustomFolder).isDir() ? *g_mediaHeldCustomFolder : QString();
}

void RVMediaLibraryController::setLastCustomFolderPath(const QString& path)
{
    // An empty path leaves both the held and the stored folder as they were.
    if (path.isEmpty())
        return;
    const QMutexLocker locker(&g_mediaCustomFolderMutex);
    // Dropped before the bookmark is made, so the next lookup resolves whatever is stored. If no
    // valid bookmark data comes back, that is the earlier one.
    g_mediaHeldCustomFolder.reset();
    const QString resolved = QFileInfo(path).canonicalFilePath();
    const QVariant data = RVSecurityScopedBookmark::bookmarkDataForPath(resolved);
    if (data.isValid())
        GXWorkspace::userDefaults().setObject(data, lastCustomFolderKey);
}

QString RVMediaLibraryController::groupIconName(const RVMediaGroup* group)
{
    if (!group)
        return QString();
    if (group->mediaSourceIdentifier == customFolderIdentifier
        || group->mediaSourceIdentifier == customFolderChildIdentifier)
        return QStringLiteral("media_custom_folder");
    return QString();
}

const QStringList& RVMediaLibraryController::customFolderExtensions()
{
    // Built on first use, in lower case and without duplicates. The scan lowers a file's suffix
    // before looking it up here, so an entry with capitals would not match.
    static const QStringList extensions = [] {
        QStringList list;
        for (const QString& type : ImageAdditions::imageFileTypesEx())
            if (!list.contains(type.toLower()))
                list << type.toLower();
        for (const char* type : {"pdf", "eps", "ps", "hpi"})
            if (!list.contains(QLatin1String(type)))
                list << QLatin1String(type);
        return list;
    }();
    return extensions;
}

// The result is not null: without a folder, or without access to it, the caller gets a root that
// has a name and an identifier but no contents.
std::shared_ptr<RVMediaGroup> RVMediaLibraryController::loadCustomFolderMediaGroup()
{
    auto root = std::make_shared<RVMediaGroup>();
    root->mediaSourceIdentifier = customFolderIdentifier;
    root->name = StringAdditions::localizedString(QStringLiteral("Custom Folder"));
    const QString folder = lastCustomFolderPath();
    if (folder.isEmpty())
        return root;
    // The folder is read through its grant: itself while it can be read;
    // otherwise the grant's message says why nothing is shown.
    const RVSecurityScopedBookmark access(RVSecurityScopedBookmark::defaultMessage,
                                          RVSecurityScopedBookmark::defaultExplanation, folder);
    const Result<QString> usable = access.bookmarkedPath();
    if (!usable) {
        qCInfo(lcMediaLibrary).noquote() << usable.error();
        return root;
    }
    QList<std::shared_ptr<RVMediaGroup>> groups;
    // `groups` receives the folder's own group, with the subfolders beneath it, and `objects`
    // repeats that group's files for the root.
    const QList<RVMediaObject> objects = addRecursivelyCustomFolderMediaGroupsFromPath(*usable, groups);
    if (!groups.isEmpty())
        root->childGroups = groups;
    root->mediaObjects = objects;
    return root;
}

QList<RVMediaObject> RVMediaLibraryController::addRecursivelyCustomFolderMediaGroupsFromPath(
    const QString& path, QList<std::shared_ptr<RVMediaGroup>>& groups)
{
    // A fresh scan for this call, so neither the entry count nor the visited folders carry over
    // from an earlier load.
    MediaFolderScan scan;
    return scanMediaFolder(path, groups, 0, scan);
}

// Reads the given groups without descending into their child groups. `abort` is asked once before
// a group is read, and a stop returns what was found so far. The filter ignores case, so "sun"
// finds "Sunset".
QList<RVMediaObject> RVMediaLibraryController::loadMediaObjectsForGroups(
    const QList<std::shared_ptr<RVMediaGroup>>& groups, const std::function<bool()>& abort,
    const std::optional<QString>& filter)
{
    QList<RVMediaObject> result;
    // An empty filter finds nothing (every name would contain it).
    if (filter && filter->isEmpty())
        return result;
    for (const std::shared_ptr<RVMediaGroup>& group : groups) {
        if (abort && abort())
            return result;
        if (!group || !group->mediaObjects)
            continue;
        for (const RVMediaObject& object : *group->mediaObjects) {
            if (!filter || object.name.contains(*filter, Qt::CaseInsensitive))
                result << object;
        }
    }
    return result;
}

// Drops the held path but leaves the stored bookmark alone, so the next lookup resolves it anew.
void RVMediaLibraryController::forgetHeldCustomFolder()
{
    const QMutexLocker locker(&g_mediaCustomFolderMutex);
    g_mediaHeldCustomFolder.reset();
}
