/*
 * Remembers the user's custom folder, turns it into a tree of media groups and picks the pictures
 * out of chosen groups. The path is kept in the settings as bookmark data and, once resolved, in a
 * process-wide copy guarded by a mutex, because the main thread sets it while workers read it.
 * loadCustomFolderMediaGroup() gets the path from there and has it scanned;
 * loadMediaObjectsForGroups() then works on the finished groups without reading the disk.
 */
#include "Sources/Window/Content/RVMediaLibraryController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Environment/RVSecurityScopedBookmark.h"
#include "Sources/Foundation/ImageAdditions.h"
#include "Sources/Foundation/StringAdditions.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>

namespace {

Q_LOGGING_CATEGORY(lcMediaLibrary, "glyphex.medialibrary")

// The held custom folder: resolved once, renewed after a change.
QMutex g_mediaCustomFolderMutex;
// No value means the settings must be read at the next call. Access it only with the mutex held.
std::optional<QString> g_mediaHeldCustomFolder;

} // namespace

// Only a folder that exists is held, so after a failure the next call reads the settings again. A
// held folder that disappears gives an empty path but stays held, and is answered again once it is
// back.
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
    if (path.isEmpty())
        return;
    const QMutexLocker locker(&g_mediaCustomFolderMutex);
    // Dropped before the new data is stored, so the next lastCustomFolderPath() resolves what the
    // settings then contain. That function takes the same non-recursive mutex and must not be
    // called from here.
    g_mediaHeldCustomFolder.reset();
    const QString resolved = QFileInfo(path).canonicalFilePath();
    const QVariant data = RVSecurityScopedBookmark::bookmarkDataForPath(resolved);
    if (data.isValid())
        GXWorkspace::userDefaults().setObject(data, lastCustomFolderKey);
}

// An empty name leaves the choice to the caller; the catalogue view then uses its album icon.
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
    // Built once, on first use, which C++ makes safe across threads. Types differing only in case
    // are merged: "JPG" and "jpg" give one "jpg".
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

// Never answers null: without a usable folder the named root comes back with neither children nor
// pictures.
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
    const QList<RVMediaObject> objects = addRecursivelyCustomFolderMediaGroupsFromPath(*usable, groups);
    // Left unset when the scan added nothing, so readers testing childGroups see no children.
    if (!groups.isEmpty())
        root->childGroups = groups;
    root->mediaObjects = objects;
    return root;
}

QList<RVMediaObject> RVMediaLibraryController::addRecursivelyCustomFolderMediaGroupsFromPath(
    const QString& path, QList<std::shared_ptr<RVMediaGroup>>& groups)
{
    MediaFolderScan scan;
    scan.extensions = customFolderExtensions();
    // The child identifier sets the scanned folders apart from the root, which alone carries
    // customFolderIdentifier.
    scan.groupSourceIdentifier = customFolderChildIdentifier;
    scan.objectSourceIdentifier = customFolderChildIdentifier;
    return scan.scan(path, groups);
}

// Takes each group's own pictures and does not go down into childGroups. With the filter "sea",
// both "Seaside.jpg" and "overseas.png" are found.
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

// Clears only the copy in memory; the stored setting stays.
void RVMediaLibraryController::forgetHeldCustomFolder()
{
    const QMutexLocker locker(&g_mediaCustomFolderMutex);
    g_mediaHeldCustomFolder.reset();
}
