#pragma once

#include "Platform/Foundation/IndexSet.h"
#include "Platform/Graphics/BezierPath.h"

#include <QString>
#include <QtGlobal>

#include <optional>

class GX3Document;
class GX3Layer;

// Merging the outlines of selected 2D layers into one layer by a boolean
// operation. The window's combine command, the canvas's context menu and the
// layers panel's buttons all end here; the sender's tag picks the operation.
namespace GX3LayerCombining {

// The tags the senders carry.
enum class Operation : qint64 {
    Union = 0,
    ExclusiveOr = 1,
    Intersection = 2,
    Difference = 3,
};

// The operation of a sender's tag; nothing for any other tag.
std::optional<Operation> operationForTag(qint64 tag);

// The untranslated title of the menu item and tool tip ("Union", "Exclude",
// "Intersect", "Subtract") and the layers panel's button picture.
QString titleForOperation(Operation operation);
QString imageNameForOperation(Operation operation);
// The context menu's order: Union, Subtract, Intersect, Exclude.
inline constexpr Operation menuOrder[] = {Operation::Union, Operation::Difference, Operation::Intersection,
                                          Operation::ExclusiveOr};

// The layer's outline in document coordinates, as the canvas shows it: the
// outline at the layer's size, mirrored, turned and moved by the layer's
// display transform. Nothing for a 3D layer or content without an outline (a
// picture).
std::optional<BezierPath> outlineInDocument(const GX3Layer& layer);

// Combines the 2D layers among `selection` (document indexes) that have an
// outline, folding from the lowest upwards: the lowest keeps its title, style
// and effects and takes the result as plain-path content, framed by the
// result's bounds, unturned and unmirrored; the others are removed. 3D
// layers, pictures and locked layers stay as they are. One undo step (the command names
// none); the combined layer ends selected alone. Nothing changes and no
// step is left with fewer than two such layers or an empty result (the
// intersection of layers that do not overlap). True when it combined.
bool combineLayers(GX3Document& document, const IndexSet& selection, Operation operation);

} // namespace GX3LayerCombining
