#pragma once

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GX3DocumentServices.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

// What the tests of the window's layer commands share: a document whose
// window only keeps the canvas's selection, and the layers' archives to
// tell whether an undo gave everything back.
namespace commandstest {

// The key path of the first value that differs ("" when none does), so that
// a failed comparison of archives says where they part.
inline QString firstDifference(const QVariant& a, const QVariant& b, const QString& path = QString())
{
    if (a.typeId() == QMetaType::QVariantMap && b.typeId() == QMetaType::QVariantMap) {
        const QVariantMap x = a.toMap(), y = b.toMap();
        for (const QString& key : x.keys() + y.keys()) {
            const QString difference = firstDifference(x.value(key), y.value(key), path + QLatin1Char('/') + key);
            if (!difference.isEmpty())
                return difference;
        }
        return QString();
    }
    if (a.typeId() == QMetaType::QVariantList && b.typeId() == QMetaType::QVariantList) {
        const QVariantList x = a.toList(), y = b.toList();
        for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
            const QString difference = firstDifference(x.value(i), y.value(i), path + QLatin1Char('/') + QString::number(i));
            if (!difference.isEmpty())
                return difference;
        }
        return QString();
    }
    if (a == b)
        return QString();
    const auto text = [](const QVariant& v) {
        return v.isValid() ? QString::fromLatin1(v.typeName()) + QLatin1Char(' ') + v.toString() : QStringLiteral("none");
    };
    return path + QLatin1String(": ") + text(a) + QLatin1String(" / ") + text(b);
}

struct SelectingWindow : GX3DocumentWindowInterface
{
    void synchronizeWindowTitleWithDocumentName() override {}
    double currentScale() const override { return 1.0; }
    void zoomToValue(double) override {}
    void centerView() override {}
    void drawingLayersCheck() override {}
    void layersContentChanged() override {}
    IndexSet selectedLayerIndexes() const override { return selection; }
    void setSelectedLayerIndexes(const IndexSet& indexes) override { selection = indexes; }
    IndexSet selection;
};

// An empty 540 x 300 document with its own workspace; undo steps only
// through explicit groups, so every command must make its own.
class DocumentCommandsTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        defaults = std::make_unique<UserDefaults>(container.filePath(QStringLiteral("defaults.conf")));
        GXWorkspace::Locations locations;
        locations.container = container.path();
        locations.bundleResources = container.filePath(QStringLiteral("Bundle"));
        locations.defaults = defaults.get();
        GXWorkspace::setLocations(locations);
        document.setWritesPreviews(false);
        document.undoManager()->setGroupsByEvent(false);
        document.setWindowController(&window);
    }
    void TearDown() override { GXWorkspace::setLocations({}); }

    GX3Layer* add(std::unique_ptr<GX3Layer> layer, const QString& title)
    {
        layer->setTitle(title);
        // Drawn once, as the canvas would: the first drawing fills caches
        // that the archive holds (an envelope's grid, a pen path's outline).
        if (GX3DataProvider2D* provider = layer->dataProvider2D())
            provider->bezierPathForSize(layer->size());
        GX3Layer* added = layer.get();
        document.addLayer(std::move(layer));
        return added;
    }
    QVariantList archives() const
    {
        QVariantList out;
        for (const auto& layer : document.layers())
            out.append(layer->serialize());
        return out;
    }
    // From the bottom up.
    QStringList titles() const
    {
        QStringList out;
        for (const auto& layer : document.layers())
            out.append(layer->title());
        return out;
    }

    QTemporaryDir container;
    std::unique_ptr<UserDefaults> defaults;
    SelectingWindow window;
    GX3Document document;
};

} // namespace commandstest
