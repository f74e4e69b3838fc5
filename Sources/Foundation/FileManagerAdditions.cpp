/*
 * Lists the subfolders of a folder by name and picks the first existing path from a list, with an
 * empty result when there is nothing to give.
 */
#include "Sources/Foundation/FileManagerAdditions.h"

#include <QDir>
#include <QFileInfo>

namespace FileManagerAdditions {

QStringList directoryContentsOnlyDirectoriesAtPath(const QString& path)
{
    // QDir takes an empty path as the current folder, whose subfolders would be listed instead.
    if (path.isEmpty())
        return {};
    const QDir folder(path);
    QStringList folders;
    // Unsorted: the order the folder lists its entries in.
    const QFileInfoList entries = folder.entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir())
            folders.append(entry.fileName());
    }
    return folders;
}

QString fileExistPathFromPathArray(const QStringList& paths)
{
    for (const QString& path : paths) {
        // A link whose target is gone counts as missing.
        if (!path.isEmpty() && QFileInfo::exists(path))
            return path;
    }
    return {};
}

} // namespace FileManagerAdditions
