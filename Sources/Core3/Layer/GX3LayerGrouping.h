#pragma once

#include "Platform/Foundation/IndexSet.h"

#include <QList>
#include <QStringList>

#include <optional>

class GX3Document;
class GX3Layer;

// Group selections of the window's commands: grouping gathers the selected
// layers under the topmost of them, ungrouping dissolves their groups, and a
// group may be recorded in place. The calls are undoable operations of the
// document; the caller brackets and names a command's step.
namespace GX3LayerGrouping {

// Undo action names (looked up in the translations at use).
inline constexpr char groupActionName[] = "Group Layers";
inline constexpr char ungroupActionName[] = "Ungroup Layers";

// The identifiers a group of these layers lists, one per layer in order. A
// layer whose identifier another layer of the document carries as well gets
// one of its own first, with undo, so that the group names it alone.
QStringList groupIdentifiersForLayers(GX3Document& document, const QList<GX3Layer*>& layers);

// The layers at the indexes move, lowest first, directly below the topmost
// of them, keeping their order, and are recorded as one group. The indexes
// they end at (topmost - count + 1 to topmost); empty for no selection.
IndexSet groupLayers(GX3Document& document, const IndexSet& selection);

// Every group that lists any of the layers at the indexes. The first layer
// of the first such group, for the caller to make current; nullopt when no
// group was dissolved.
std::optional<qsizetype> ungroupLayers(GX3Document& document, const IndexSet& selection);

// Whether any group lists one of the layers at the indexes.
bool hasGroups(const GX3Document& document, const IndexSet& selection);

// Records the layers at the indexes as one group, moving nothing. An empty
// selection records nothing.
void addGroup(GX3Document& document, const IndexSet& selection);

} // namespace GX3LayerGrouping
