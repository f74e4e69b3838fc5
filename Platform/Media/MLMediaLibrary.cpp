/*
 * Turns a folder tree into groups of pictures and finds pictures in it by their resolved path. A
 * recursive scan builds one group per folder, with one state object passed through all levels to
 * stop link cycles and to limit the total work. A source scans its folder on the first request for
 * its root group and keeps the result; lookups by identifier search that kept tree and never start
 * a scan. The library offers the pictures folder as its one source.
 */
#include "Platform/Media/MLMediaLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <sys/stat.h>

#include <functional>

namespace {

// What one scan has seen: the folders entered (device and inode) and the
// entries read.
struct MediaScanState
{
    QSet<QPair<quint64, quint64>> visited;
    // Counted over the whole tree, not per folder, and including folders and files that are not
    // pictures.
    int entries = 0;
};

// stat() follows links, so a link to a folder and the folder itself give the same key. False means
// either that the folder cannot be examined or that it was entered before; the caller skips it in
// both cases.
bool enterMediaScanFolder(const QString& path, MediaScanState& state)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    const QPair<quint64, quint64> key(quint64(info.st_dev), quint64(info.st_ino));
    if (state.visited.contains(key))
        return false;
    state.visited.insert(key);
    return true;
}

QList<MLMediaObject> scanMediaFolderLevel(const MediaFolderScan& scan, const QString& path,
                                          QList<std::shared_ptr<MLMediaGroup>>& groups, int depth,
                                          MediaScanState& state)
{
    QList<MLMediaObject> objects;
    // Entering comes last because it records the folder: one refused for its depth stays
    // unrecorded and can still be reached by a shorter path. The starting folder has depth 0, so a
    // maxDepth of 16 allows 17 levels.
    if (path.isEmpty() || !QFileInfo(path).isDir() || depth > scan.maxDepth || !enterMediaScanFolder(path, state))
        return objects;
    const QDir folder(path);
    if (!folder.isReadable())
        return objects;
    const QStringList names = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                               QDir::Name | QDir::IgnoreCase);
    QList<std::shared_ptr<MLMediaGroup>> children;
    for (const QString& name : names) {
        // Ends the folder, not the scan: what was read so far still becomes a group below. As the
        // count stays above the limit, the folders further up stop at their next entry too.
        if (++state.entries > scan.maxEntries)
            break;
        const QString entry = folder.filePath(name);
        const QFileInfo info(entry);
        if (info.isDir()) {
            // The pictures returned are dropped here; the sub-folder's group, which holds them,
            // has been added to children.
            scanMediaFolderLevel(scan, entry, children, depth + 1, state);
            continue;
        }
        // Empty for a link whose target is gone. The extension and the name are taken from the
        // target, not from the link, and two links to one picture give two objects with the same
        // identifier.
        const QString resolved = info.canonicalFilePath();
        if (resolved.isEmpty())
            continue;
        const QFileInfo file(resolved);
        if (!scan.extensions.contains(file.suffix().toLower()))
            continue;
        MLMediaObject object;
        object.identifier = resolved;
        object.mediaSourceIdentifier = scan.objectSourceIdentifier;
        object.name = file.completeBaseName();
        object.originalURL = QUrl::fromLocalFile(resolved);
        objects << object;
    }
    auto group = std::make_shared<MLMediaGroup>();
    group->mediaSourceIdentifier = scan.groupSourceIdentifier;
    // cleanPath() drops a trailing slash, after which fileName() would be empty: "/a/Pictures/"
    // gives "Pictures".
    group->name = QFileInfo(QDir::cleanPath(path)).fileName();
    if (!children.isEmpty())
        group->childGroups = children;
    group->mediaObjects = objects;
    groups << group;
    return objects;
}

// Looks through a group's own pictures before its sub-folders and answers the first match. The
// pointer leads into the group's list, so it holds only while the tree is kept unchanged.
const MLMediaObject* findMediaObject(const MLMediaGroup& group, const QString& identifier)
{
    if (group.mediaObjects)
        for (const MLMediaObject& object : *group.mediaObjects)
            if (object.identifier == identifier)
                return &object;
    if (group.childGroups)
        for (const auto& child : *group.childGroups)
            if (const MLMediaObject* found = child ? findMediaObject(*child, identifier) : nullptr)
                return found;
    return nullptr;
}

} // namespace

QList<MLMediaObject> MediaFolderScan::scan(const QString& path, QList<std::shared_ptr<MLMediaGroup>>& groups) const
{
    MediaScanState state;
    return scanMediaFolderLevel(*this, path, groups, 0, state);
}

MLMediaSource::MLMediaSource(QString identifier, QString folder, QStringList extensions)
    : m_identifier(std::move(identifier)), m_folder(std::move(folder)), m_extensions(std::move(extensions))
{
}

std::shared_ptr<MLMediaGroup> MLMediaSource::rootMediaGroup()
{
    // A root group once made is returned as it is, so later changes in the folder do not show. A
    // scan without a result is not kept, and the next call scans again.
    if (m_root)
        return m_root;
    MediaFolderScan scan;
    scan.extensions = m_extensions;
    scan.groupSourceIdentifier = m_identifier;
    scan.objectSourceIdentifier = m_identifier;
    QList<std::shared_ptr<MLMediaGroup>> groups;
    scan.scan(m_folder, groups);
    if (groups.isEmpty())
        return nullptr;
    m_root = groups.first();
    return m_root;
}

std::optional<MLMediaObject> MLMediaSource::mediaObjectForIdentifier(const QString& identifier) const
{
    if (!m_root || identifier.isEmpty())
        return std::nullopt;
    if (const MLMediaObject* found = findMediaObject(*m_root, identifier))
        return *found;
    return std::nullopt;
}

MLMediaLibrary::MLMediaLibrary(const QStringList& extensions, QString picturesFolder)
    : m_picturesFolder(picturesFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)
                                                : std::move(picturesFolder))
{
    // Takes the member, not the parameter, which may have been moved from by now.
    m_pictures = std::make_shared<MLMediaSource>(picturesFolderSourceIdentifier, m_picturesFolder, extensions);
}

QMap<QString, std::shared_ptr<MLMediaSource>> MLMediaLibrary::mediaSources() const
{
    QMap<QString, std::shared_ptr<MLMediaSource>> sources;
    // Looked up on disk at each call, so the folder may come and go. The source object stays the
    // same, and with it a root group already made.
    if (!m_picturesFolder.isEmpty() && QFileInfo(m_picturesFolder).isDir())
        sources.insert(picturesFolderSourceIdentifier, m_pictures);
    return sources;
}
