#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

class GX3Document;
class GX3Layer;

// Placement of the window's commands: centring the selection on the
// document, stretching a layer's visible extent (outline with strokes, glow
// and shadows) over a rectangle, and fitting it into the document with its
// proportions kept. Each layer is measured and placed on its own; the
// changes are undoable operations of the document, which the caller brackets
// into one step and names.
namespace GX3LayerPlacing {

// The undo action name of a centring (looked up in the translations at use).
inline constexpr char moveToCenterActionName[] = "Move to Center";

// How far the block of `bounds` moves to sit centred on the document along
// one axis.
QPointF centeringOffset(const QRectF& bounds, const QSizeF& documentSize, bool horizontal);

// The extent scaled to the document with its proportions kept, centred, at
// 95 % of that size; the null rectangle when the extent or the document has
// no width or height.
QRectF fittingRectForExtent(const QRectF& extent, const QSizeF& documentSize);

enum class Placement { Stretch, Fit };

// Places the layer's extent into the rectangle with undo: a 3D layer takes it
// as its frame when fitted (stretching leaves it alone); a layer bent by a
// spline envelope has its envelope scaled (one factor per axis when
// stretched, their mean when fitted), then moved; any other 2D layer is
// settled in passes without undo, within `tolerance` (document units), and
// its final origin and size are then set once with undo. A layer whose
// extent or outline has no width or height is left unchanged (logged).
// Whether it changed.
bool placeLayerInRect(GX3Document& document, GX3Layer& layer, const QRectF& rect, Placement placement,
                      double tolerance);

} // namespace GX3LayerPlacing
