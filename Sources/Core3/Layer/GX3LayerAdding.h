#pragma once

#include "Platform/Foundation/Result.h"

#include <QSizeF>
#include <QString>

#include <memory>

class GX3Document;
class GX3Layer;

// The layers the window's add-layer commands make: 2D and 3D text, the
// background and pictures. Each adding call is one undoable operation of the
// document (the caller brackets a command into one step) and answers the new
// layer's index; the window then selects it.
namespace GX3LayerAdding {

// User-defaults key of the 3D material template chosen last.
inline const QString RecentMaterialTemplate = QStringLiteral("RecentMaterialTemplate");
// The template every new 3D layer ends with, whatever was chosen last.
inline constexpr char newLayerMaterialTemplate[] = "Simple/Simple_02";

// "Layer <count + 1>" in the user's language, made unique among the titles
// of the document's layers ("Layer 4" taken: "Layer 5").
QString newLayerTitle(const GX3Document& document);

// A text layer for the document: "Text" at 22 points in 2D, the default text
// in 3D, centred over a quarter of the document's area, tag 103, a fresh
// title; a 3D layer carries the new-layer material template.
std::shared_ptr<GX3Layer> makeTextLayer(const GX3Document& document, bool is3D);
// Adds it on top of the stack ("Add Layer"); its index.
qsizetype addTextLayer(GX3Document& document, bool is3D);

// A 2D layer covering a document of that size with the background shape and
// a black-to-white gradient fill, tag 100.
std::shared_ptr<GX3Layer> makeBackgroundLayer(const QSizeF& documentSize);
// Puts a background directly above the topmost one, or at the bottom when
// there is none; its index.
qsizetype addBackgroundLayer(GX3Document& document);

// Copies the picture file into the container and adds a layer showing it on
// top of the stack, fitted into the document less a twentieth of each side.
// A path without a picture extension, a file that cannot be copied or a
// picture that does not load changes nothing and says why.
Result<qsizetype> addPictureLayer(GX3Document& document, const QString& path);

} // namespace GX3LayerAdding
