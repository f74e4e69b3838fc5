#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <memory>

class GX3Layer;

// The layer's archives of every version, and layers read from data or a layer file.
struct GX3LayerArchive
{
    // ---- Archive of every version ----

    // The reader of the oldest format: always a 2D layer.
    static bool loadDataVersion2(GX3Layer& layer, const QVariantMap& dictionary);
    // No archive leads here; answers false.
    static bool loadDataVersion1(GX3Layer& layer, const QVariantMap& dictionary);
    // A bare layer that then reads the property list (XML or binary) with
    // deserialize(dictionary). The layer comes back also when the data is
    // no layer archive or reading failed (both logged), in whatever state
    // reading left it.
    static std::unique_ptr<GX3Layer> initWithData(const QByteArray& data);
    // Reads the layer file at the path (a folder whose member "layer" holds
    // an archive) into the layer with deserialize(dictionary). False, the
    // layer untouched, without a layer, a folder, that member or a property
    // list dictionary in it.
    static bool loadFromFile(const QString& path, GX3Layer* layer);
};
