#pragma once

#include "Platform/Foundation/IndexSet.h"

class GX3Document;

// Commands that change what kind of content the selected layers hold: text
// split into one layer per letter, content given outlines that the envelope
// may bend, text turned into pen paths. Each takes the selection as
// document indexes, is one undo step under its own name, and skips the
// layers that do not qualify; a selection without any leaves the document
// as it was. The window posts "GXSelectionDidChange" after the last two.
namespace GX3LayerSplitting {

// Undo action names (looked up in the translations at use).
inline constexpr char splitIntoLettersActionName[] = "Split into Letters";
inline constexpr char enableTransformationsActionName[] = "Enable Geometry Transformations";
inline constexpr char convertToShapeActionName[] = "Convert to Shape";

// Each 2D text layer of at least two characters gives way, in its place in
// the stacking order, to one layer per visible letter; the letters end
// selected.
void splitIntoLetters(GX3Document& document, const IndexSet& selection);

// Layers whose content does not let the envelope bend it (pen paths, most
// parametric shapes) get plain-path content of their current outlines.
// Content without outlines is left alone.
void enableTransformations(GX3Document& document, const IndexSet& selection);

// Text layers get pen-path content of their glyph outlines, in the same
// frame; their text can no longer be edited as text.
void convertToShape(GX3Document& document, const IndexSet& selection);

} // namespace GX3LayerSplitting
