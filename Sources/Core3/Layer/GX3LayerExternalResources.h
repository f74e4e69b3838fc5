#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// GX3LayerExternalResources::Inputs, read by
// GX3LayerExternalResources::collectExternalResources(). What the layer's members name outside the document, as plain values.
// Only the live side is filled in; empty strings stand for "not set".
struct GX3LayerExternalResourceInputs
{
    struct PostEffect
    {
        // The list entry's "name": the file name of a composition.
        QString name;
        // The effect's parameters (those ending in "_dataRef" name
        // pictures).
        QVariantMap parameters;
    };

    bool is3D = false;
    // The live style's mask unit.
    bool isMask = false;
    QString maskDataRef;
    // 2D style.
    qint32 fillType = 0;
    QString textureDataRef;
    QString pathToShaderFile;
    bool hasReliefTexture = false;
    QString reliefMaskDataRef;
    QStringList sprayDataRefs;
    bool useCustomDistrMap = false;
    QString distrMapDataRef;
    bool useColorizeTexture = false;
    QString colorizeTextureDataRef;
    // 2D data provider, in list order.
    QList<PostEffect> postEffects;
    // The picture content's reference, and the package it belongs to.
    QString pictureName;
    QString packageFolder;
    // 3D material.
    QString textureFileName;
    bool hasReflectionMap = false;
    QString reflectionMapFileName;
    bool hasBumpMap = false;
    QString normalMapFileName;
    QString textureEnvFileName;
    // PostScript names of the text's fonts.
    QStringList fontNames;
};

class GX3Layer;

// The files a layer refers to outside the document.
struct GX3LayerExternalResources
{
    // What the layer's members name outside the document, as plain values
    // (GX3LayerExternalResources.h).
    using ExternalResourceInputs = GX3LayerExternalResourceInputs;

    // Appends the files the layer refers to outside the document, in the
    // order the document copies them into its package: references as the
    // units hold them, composition files and fonts by absolute path.
    // Duplicates stay; nothing already in the list is touched. A reference
    // that would lead out of the known folders (the content library, the
    // container's resources, the picture's package) is left out and logged:
    // documents are outside input, and what is listed here gets copied.
    static void collectExternalResourcesToArray(const GX3Layer& layer, QStringList& resources);
    static ExternalResourceInputs externalResourceInputs(const GX3Layer& layer);
    static void collectExternalResources(const ExternalResourceInputs& inputs, QStringList& resources);
};
