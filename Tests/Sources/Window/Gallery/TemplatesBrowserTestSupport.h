#pragma once

// What the gallery window's tests over a bundle of their own share: the
// workspace with its own "bundle" folder, sets of six designs written into
// it, a set's section in the grid, and the window shown small enough that
// the grid scrolls.

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Gallery/GXTemplatesBrowserController.h"
#include "Tests/Support/TestWorkspace.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

class TemplatesBrowserSetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults, TestBundle::Own);
        bundle = locations.bundleResources;
        GXWorkspace::setLocations(locations);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override
    {
        QApplication::setQuitOnLastWindowClosed(true);
        GXWorkspace::setLocations({});
    }

    // Writes the set `name` ("<name> Set", dated `date`) with six designs,
    // `name` + `designSeparator` + 0 … 5, each a 640 × 480 design with a
    // preview in a hue of `date` × `hueStep` degrees.
    void writeTemplatesTestSet(const QString& name, int date, const QString& designSeparator, int hueStep)
    {
        const QString set = bundle + QStringLiteral("/Content/Designs/") + name;
        QJsonObject sizes;
        for (int i = 0; i < 6; ++i) {
            const QString design = name + designSeparator + QString::number(i);
            const QString quicklook = set + QLatin1Char('/') + design + QStringLiteral(".gyx4/Quicklook");
            QDir().mkpath(quicklook);
            QImage preview(64, 48, QImage::Format_RGB32);
            preview.fill(QColor::fromHsv(date * hueStep % 360, 200, 200));
            preview.save(quicklook + QStringLiteral("/Preview.jpg"));
            sizes.insert(design, QStringLiteral("{640, 480}"));
        }
        const QJsonObject manifest{{"title", name + QStringLiteral(" Set")}, {"sizes", sizes}, {"date", date}};
        QFile file(set + QStringLiteral("/Design.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(manifest).toJson());
    }

    // The grid's section of a set, -1 when it has none.
    static int templatesTestSection(GXTemplatesBrowserController& gallery, const QString& title)
    {
        const QList<QVariantMap> sections = gallery.sectionData().currTemplates();
        for (int i = 0; i < sections.size(); ++i)
            if (sections[i].value(QStringLiteral("title")).toString() == title)
                return i;
        return -1;
    }

    // The window at 1000 × 420, where the grid of these bundles scrolls, shown.
    static void showTemplatesTestGallery(GXTemplatesBrowserController& gallery)
    {
        gallery.resize(1000, 420);
        gallery.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    QString bundle;
};
