#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

class GX3Layer;
class GXDot_pt;

// A pen-path layer's points, reached through its layer: the layer converts points between the page and
// the path's own coordinates and keeps its frame fitted to the path.
struct GX3LayerPen
{
    // Pen-path editing. A pen point is the very object the pen source holds
    // (GXPenDot of GX3PenDataSource.h). Every operation first checks that the
    // content is a pen path; on other layers queries answer nothing (an empty
    // list, a null point, notFound, the point unchanged) and edits do nothing.
    using PenDot = std::shared_ptr<class GXDot_pt>;
    using PenDotList = QList<PenDot>;
    // The index meaning "not in the list" (the largest signed integer).
    static constexpr qsizetype kPenNotFound = std::numeric_limits<qsizetype>::max();

    // A new 2D layer whose content is a new pen path holding the point, with
    // its origin at the point.
    static std::unique_ptr<GX3Layer> newPenLayerForDot(PenDot dot);
    // The pen source's points (the same objects); empty on other layers.
    static PenDotList splineDots(const GX3Layer& layer);
    // Hands the source a copy of the list unless it holds the same point
    // objects already. Like the source's own setter it does not invalidate:
    // whoever replaces the whole list also invalidates.
    static void setSplineDots(GX3Layer& layer, const PenDotList& dots);

    // Navigation along a sub-path (null when there is no such point). With
    // `cycle` a closed sub-path wraps around.
    static PenDot prevToDot(const GX3Layer& layer, const GXDot_pt* dot, bool cycle = true);
    static PenDot nextToDot(const GX3Layer& layer, const GXDot_pt* dot, bool cycle = true);
    static PenDot startDotForDot(const GX3Layer& layer, const GXDot_pt* dot);
    static PenDot endDotForDot(const GX3Layer& layer, const GXDot_pt* dot);
    // Position of the point in splineDots(), or kPenNotFound.
    static qsizetype indexOfPenSegment(const GX3Layer& layer, const GXDot_pt* dot);
    // The points of sub-path number `index` (the first sub-path is 0 whether
    // or not its first point is marked as a start); an empty list for an
    // index beyond the last sub-path; nothing when there are no points.
    static std::optional<PenDotList> dotsForPathIndex(const GX3Layer& layer, qsizetype index);

    // Editing in path space. Insertion, removal, replacement and moves keep
    // the unchanged part of the drawing where it is on the page (a path of
    // fewer than three points sets the frame to its own bounds instead).
    static void addPenSegment(GX3Layer& layer, PenDot dot);
    // Also invalidates the layer's caches, on every layer.
    static void insertPenSegment(GX3Layer& layer, PenDot dot, qsizetype index);
    // Removes the entry at the index; the frame is not re-fitted.
    static void removeLastPenSegment(GX3Layer& layer, const GXDot_pt* dot, qsizetype index);
    // The source's answer (the index that restores the point when inserting
    // it again), kPenNotFound on other layers.
    static qsizetype removePenSegment(GX3Layer& layer, const GXDot_pt* dot, bool closePath);
    static void replacePenSegment(GX3Layer& layer, const GXDot_pt* oldDot, PenDot newDot);
    // `control`: 0 the point with both control points, 1 control point 1,
    // 2 control point 2; `point` in path space.
    static void movePenSegment(GX3Layer& layer, const PenDot& dot, QPointF point, int control, bool reflect, bool snap);
    // Reverses the stretch from the point to the end of its sub-path (the
    // closing repeat included), swapping control points so that the curves
    // keep their shape; always invalidates the source.
    static void reorderPathStartingWithDot(GX3Layer& layer, const GXDot_pt* dot);
    // reorderPathStartingWithDot() of the list's first point.
    static void reverseDots(GX3Layer& layer, const PenDotList& dots);

    // Document point -> path point, and back; inverse to each other for a
    // frame with positive sides. The point unchanged on other layers.
    static QPointF convertPointToLayer(const GX3Layer& layer, QPointF point);
    static QPointF convertPointFromLayer(const GX3Layer& layer, QPointF point);
    // convertPointFromLayer() worked out once for the layer as it stands,
    // for converting many points (the overlay's marks, hit tests over the
    // whole list); valid until the frame or the path changes.
    static std::function<QPointF(QPointF)> penPointFromLayerConverter(const GX3Layer& layer);
    // The first point lying strictly closer than `sensitivity` (in document
    // space when `viewCoord`), as a one-element list; empty when none does.
    static PenDotList pickDot(const GX3Layer& layer, QPointF point, double sensitivity, bool viewCoord);
    // The points inside the rectangle (lower and left edges included, upper
    // and right excluded), once each, in list order.
    static PenDotList pickDotInRect(const GX3Layer& layer, const QRectF& rect, bool viewCoord = false);
    // Indexes of the sub-paths meeting the document rectangle, tested in path
    // space (so a rotated layer tests the rotated rectangle).
    static QList<qsizetype> intersectPathWithRect(const GX3Layer& layer, const QRectF& rect);
    // Index of the first sub-path containing the path-space point (one
    // element), empty when none does.
    static QList<qsizetype> pickPath(const GX3Layer& layer, QPointF point);
};
