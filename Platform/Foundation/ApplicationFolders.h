#pragma once

#include "Platform/Foundation/Result.h"

#include <QString>

// Where the application keeps things, mapped onto Linux:
// - the bundle's resources: `Resources/` next to the binary in a build tree,
//   `<prefix>/share/glyphex/Resources` when installed, or the folder that the
//   environment variable GLYPHEX_RESOURCES names (tests use it);
// - the container: the application's XDG data folder;
// - caches: the XDG cache folder;
// - temporary files: a private folder of this process (mode 0700), removed
//   when the process ends.
namespace ApplicationFolders {

QString bundleResourcesPath();

// The absolute path of a file or folder inside the bundle's resources, or an
// empty string when it does not exist there or the name leaves the folder.
QString resourcePath(const QString& relativePath);

// Created on first request.
QString containerPath();
QString cachesPath();
QString temporaryPath();

// Resolves a relative name that came from outside (a document, the
// pasteboard, a download, a service reply) inside `folder`. The result is
// canonical where the file exists; "..", absolute names and links that lead
// out of the folder are refused with a clear error. The target need not
// exist, but any part of it that exists must stay inside.
Result<QString> resolveInside(const QString& folder, const QString& relativePath);

// True when `path` (after canonicalising what exists of it) lies inside
// `folder` or is the folder itself.
bool isInside(const QString& folder, const QString& path);

} // namespace ApplicationFolders
