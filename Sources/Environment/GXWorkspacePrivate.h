#pragma once

#include <atomic>

// Helpers shared by the source files of GXWorkspace; not part of its interface.

#include "Platform/Foundation/PathNames.h"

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

// The path-name helpers, under the names the workspace's files use.
using PathNames::appendingPathComponent;
using PathNames::deletingLastPathComponent;
using PathNames::deletingPathExtension;
using PathNames::isPlainFileName;
using PathNames::itemExists;
using PathNames::lastPathComponent;
using PathNames::pathExtension;
using PathNames::subpathsOfFolder;

// folder/relativePath when that stays inside the folder (no "..", no
// absolute path, no link that leads out); an empty string otherwise, with
// a warning naming the refused name.
QString confinedPath(const QString& folder, const QString& relativePath);

// Copies a file, or a folder with everything in it, to `destination`, which
// must not exist; never overwrites. A folder is assembled under a hidden
// name beside the destination and renamed when complete, so a failure never
// leaves half a folder under the final name. Links inside a folder are not
// copied.
bool copyItem(const QString& source, const QString& destination);

// Deletes a file, a link or a folder with everything in it (links are
// removed, never followed). True when nothing is there afterwards.
bool removeItem(const QString& path);

} // namespace GXWorkspacePrivate
