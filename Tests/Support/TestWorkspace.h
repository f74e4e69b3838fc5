#pragma once

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// Whether a test reads the application's own content library or one of its
// own, an empty "bundle" folder inside its folder.
enum class TestBundle { Shared, Own };

// The workspace's locations for one test: its settings in "defaults.conf" of
// `folder` (made into `defaults`), its container and home folder inside that
// folder. The caller may change more of them before setting them.
inline GXWorkspace::Locations testWorkspaceLocations(const QTemporaryDir& folder,
                                                     std::unique_ptr<UserDefaults>& defaults,
                                                     TestBundle bundle = TestBundle::Shared)
{
    defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.conf")));
    GXWorkspace::Locations locations;
    locations.container = folder.filePath(QStringLiteral("container"));
    locations.homeFolder = folder.filePath(QStringLiteral("home"));
    locations.defaults = defaults.get();
    if (bundle == TestBundle::Own) {
        locations.bundleResources = folder.filePath(QStringLiteral("bundle"));
        QDir().mkpath(locations.bundleResources);
    }
    return locations;
}

// A test whose workspace is a temporary folder of its own as the container,
// with its settings in "defaults.conf" there.
class OwnContainerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        defaults = std::make_unique<UserDefaults>(container.filePath(QStringLiteral("defaults.conf")));
        GXWorkspace::Locations locations;
        locations.container = container.path();
        locations.defaults = defaults.get();
        GXWorkspace::setLocations(locations);
    }
    void TearDown() override { GXWorkspace::setLocations({}); }

    QTemporaryDir container;
    std::unique_ptr<UserDefaults> defaults;
};
