/*
 * Points the process-wide GXWorkspace locations at folders under a QTemporaryDir before a test and
 * clears them after it. SetUp makes the bundle and home folders but not the container, so a test
 * can see which container folders the workspace creates itself. The path helpers turn relative
 * names into full ones, and the file helpers write and read the contents that tests compare.
 */
#pragma once

// A workspace of its own for each test: a bundle, a container, a home folder
// and user defaults under one temporary folder, so that tests never see the
// user's data nor each other's.

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

class GXWorkspaceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_defaults = std::make_unique<UserDefaults>(path(QStringLiteral("defaults.conf")));
        m_locations.bundleResources = path(QStringLiteral("bundle"));
        m_locations.container = path(QStringLiteral("container"));
        m_locations.homeFolder = path(QStringLiteral("home"));
        m_locations.defaults = m_defaults.get();
        QDir().mkpath(m_locations.bundleResources);
        QDir().mkpath(m_locations.homeFolder);
        GXWorkspace::setLocations(m_locations);
    }

    void TearDown() override
    {
        // The locations hold a plain pointer to the defaults object, so they are cleared before
        // that object is destroyed.
        GXWorkspace::setLocations({});
        m_defaults.reset();
    }

    void relocate(const GXWorkspace::Locations& locations)
    {
        m_locations = locations;
        GXWorkspace::setLocations(m_locations);
    }

    QString path(const QString& relative) const { return m_root.filePath(relative); }
    QString bundle(const QString& relative = QString()) const
    {
        return relative.isEmpty() ? m_locations.bundleResources : m_locations.bundleResources + QLatin1Char('/') + relative;
    }
    QString container(const QString& relative = QString()) const
    {
        return relative.isEmpty() ? m_locations.container : m_locations.container + QLatin1Char('/') + relative;
    }

    static void writeFile(const QString& filePath, const QByteArray& contents)
    {
        QDir().mkpath(QFileInfo(filePath).absolutePath());
        QFile file(filePath);
        // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs
        // on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << filePath.toStdString();
        file.write(contents);
    }

    static QByteArray readFile(const QString& filePath)
    {
        QFile file(filePath);
        // A file that cannot be opened and an empty file both give an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static bool isDir(const QString& p) { return QFileInfo(p).isDir(); }
    static bool isFile(const QString& p) { return QFileInfo(p).isFile(); }

    UserDefaults& defaults() { return *m_defaults; }

    // Declared first and so destroyed last, after the defaults object whose file lies in this
    // folder.
    QTemporaryDir m_root;
    std::unique_ptr<UserDefaults> m_defaults;
    GXWorkspace::Locations m_locations;
};
