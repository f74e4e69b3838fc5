#pragma once

#include <QString>
#include <QStringList>

// The application's additions to listing and testing files.
namespace FileManagerAdditions {

// The names (single path components, not paths) of the folder's entries
// that are folders (links to folders included), hidden ones too, in the
// order of the folder listing. Empty when the folder cannot be listed.
QStringList directoryContentsOnlyDirectoriesAtPath(const QString& path);

// The first path of the list at which a file or folder exists; an empty
// string when there is none.
QString fileExistPathFromPathArray(const QStringList& paths);

} // namespace FileManagerAdditions
