#pragma once

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QTemporaryDir>

#include <memory>

// The workspace's locations for one test: its settings in "defaults.conf" of
// `folder` (made into `defaults`), its container and home folder inside that
// folder. The caller may change more of them before setting them.
inline GXWorkspace::Locations testWorkspaceLocations(const QTemporaryDir& folder,
                                                     std::unique_ptr<UserDefaults>& defaults)
{
    defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.conf")));
    GXWorkspace::Locations locations;
    locations.container = folder.filePath(QStringLiteral("container"));
    locations.homeFolder = folder.filePath(QStringLiteral("home"));
    locations.defaults = defaults.get();
    return locations;
}
