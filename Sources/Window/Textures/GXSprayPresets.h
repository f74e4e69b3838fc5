#pragma once

#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Result.h"

#include <QString>

class GX3Layer;

// Custom picture-spray presets: the spray of a layer kept as a package
// "<first picture name>.gyxstyle" in the container's presets folder, which
// the spray presets browser lists. The package holds
//   "unit.thread"          the spray unit's archive (XML property list) with
//                          "InputHeight", the layer's height in points;
//   "Resources/"           each picture and, where one lies beside it, its
//                          normal map "normals_<picture file>";
//   "Quicklook/Preview.png" the spray on a circle, when one could be drawn.
//
// Picture references are read only inside the container's resources folder:
// "..", absolute names and links that lead out are left out of the package
// (logged), as are pictures that cannot be read. The package is assembled in
// a scratch folder beside the presets folder and renamed into place, so the
// browser never sees half a package and a failed write leaves nothing.
//
// Main thread (the preview renders the layer's style).
namespace GXSprayPresets {

inline const QString packageExtension = QStringLiteral("gyxstyle");
inline const QString unitArchiveName = QStringLiteral("unit.thread");
inline const QString resourcesFolderName = QStringLiteral("Resources");
inline const QString quicklookFolderName = QStringLiteral("Quicklook");
inline const QString previewName = QStringLiteral("Preview.png");
inline const QString key_InputHeight = QStringLiteral("InputHeight");
inline const QString normalMapPrefix = QStringLiteral("normals_");
// The preview: the spray on a circle of this many points a side.
constexpr double previewSide = 172.0;
// The parametric shape of the preview, a circle.
constexpr qint32 previewShapeType = 17;

// The file of a picture reference inside `resourcesFolder`; an error for an
// empty, absolute or escaping reference (a link out included).
Result<QString> resolvePictureReference(const QString& resourcesFolder, const QString& reference);

// Whether the layer has a spray to keep: a 2D layer whose spray lists at
// least one picture.
bool canSaveCustomParticles(const GX3Layer* layer);

// The package's tree for the layer (see the namespace comment).
FileWrapper makePackage(GX3Layer& layer, const QString& resourcesFolder);

// "<first picture's name without extension>.gyxstyle", numbered on while
// the presets folder holds that name ("Leaf 1.gyxstyle", "Leaf 2.gyxstyle").
QString uniquePackageName(const QString& firstReference, const QString& presetsFolder);

// Writes the layer's spray as a new preset in `presetsFolder` and answers
// the package's path; an empty path when the layer has no spray to keep
// (nothing is written); an error, with nothing left behind, when the
// package could not be written. `faults` stands for a failing disk in tests.
Result<QString> saveCustomParticles(GX3Layer* layer, const QString& presetsFolder, const QString& resourcesFolder,
                                    const FileWrapper::FaultHook& faults = {});

} // namespace GXSprayPresets
