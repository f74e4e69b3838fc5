#pragma once

#include "Platform/Foundation/IndexSet.h"

#include <optional>

class GX3Document;

// The window's commands on the layer list: stepping the selection, deleting,
// duplicating with groups and moving up and down the stacking order. Index 0
// is the bottom-most layer. The calls are undoable operations of the
// document; the caller brackets and names a command's step and sets the
// selection it is given back.
namespace GX3LayerArranging {

// Undo action names (looked up in the translations at use).
inline constexpr char deleteActionName[] = "Delete Layer";
inline constexpr char bringForwardActionName[] = "Bring Forward";
inline constexpr char bringToFrontActionName[] = "Bring to Front";
inline constexpr char sendBackwardActionName[] = "Send Backward";
inline constexpr char sendToBackActionName[] = "Send to Back";

// The nearest visible layer above the highest selected index (next) or below
// the lowest (previous), wrapping around the ends; nullopt when nothing is
// selected or no other layer is visible.
std::optional<qsizetype> layerIndexNextToSelection(const GX3Document& document, const IndexSet& selection,
                                                   bool next);

// Removes the layers at the indexes, the highest first, and every group that
// lists any of them. Nothing for an empty document.
void deleteLayers(GX3Document& document, const IndexSet& selection);

// Copies the layers at the indexes together with every member of their
// groups directly above the top-most of them, each copy moved by (+10, -10)
// (a background keeps its place) under a title no layer has; the copies of a
// group form a group of their own. The indexes of the copies to select: those
// of the first unit and of every later unit that formed no group.
IndexSet duplicateLayers(GX3Document& document, const IndexSet& indexes);

// Moves the selected layers up one step (just above the highest of them,
// clamped to the top) or to the front, as one block in their order; the
// block's indexes.
IndexSet bringToFront(GX3Document& document, const IndexSet& selection, bool oneStep);

// Moves the selected layers down one step (below the layer under the lowest
// of them; a hidden layer there is jumped over) or to the back, as one block
// in their order; the block's indexes.
IndexSet sendToBack(GX3Document& document, const IndexSet& selection, bool oneStep);

} // namespace GX3LayerArranging
