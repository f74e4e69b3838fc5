#pragma once

#include <atomic>

// Helpers shared by the source files of GXWorkspace; not part of its interface.

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

Q_DECLARE_LOGGING_CATEGORY(lcGXWorkspace)

namespace GXWorkspacePrivate {

// The roots the workspace builds on, after GXWorkspace::setLocations.
QString bundleResourcesRoot();
QString containerRoot();
QString homeFolder();
// The version number chosen with setLocations, 0 for none; read by the
// version tests, which may be asked from any thread.
double chosenAppKitVersionNumber();
// The look of the controls as read from "GXNativeControls": -1 not read yet
// (setLocations starts over), else 0 or 1.
std::atomic<int>& nativeControlsChoice();

// Path strings as the platform's path additions treat them: the extension
// is the text after the last "." of the last component, unless that "."
// begins the component (".hidden" has none).
QString lastPathComponent(const QString& path);
QString deletingLastPathComponent(const QString& path);
QString pathExtension(const QString& path);
QString deletingPathExtension(const QString& path);
// folder + "/" + component, without doubling a "/".
QString appendingPathComponent(const QString& folder, const QString& component);

// One plain file name: not empty, no "/", not "." or "..", no NUL.
bool isPlainFileName(const QString& name);

// folder/relativePath when that stays inside the folder (no "..", no
// absolute path, no link that leads out); an empty string otherwise, with
// a warning naming the refused name.
QString confinedPath(const QString& folder, const QString& relativePath);

// True when anything is at the path, a dangling link included.
bool itemExists(const QString& path);

// Copies a file, or a folder with everything in it, to `destination`, which
// must not exist; never overwrites. A folder is assembled under a hidden
// name beside the destination and renamed when complete, so a failure never
// leaves half a folder under the final name. Links inside a folder are not
// copied.
bool copyItem(const QString& source, const QString& destination);

// Deletes a file, a link or a folder with everything in it (links are
// removed, never followed). True when nothing is there afterwards.
bool removeItem(const QString& path);

// Every path under `root`, relative to it, at all depths: each folder's
// entries sorted by name, a folder's contents right after it. Links to
// folders are listed but not entered.
QStringList subpathsOfFolder(const QString& root);

} // namespace GXWorkspacePrivate
