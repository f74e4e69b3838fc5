#pragma once

#include "Sources/Foundation/GXDot.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <optional>

class GX3Layer;
class BezierPath;

// The layer's handles (the frame's and an envelope grid's), its snapping lines and the re-fit of its
// frame to a bent or pen-drawn outline, for the canvas and the document's commands.
struct GX3LayerHandles
{
    // ---- Handles ----
    //
    // The rectangle handles (eight for 2D in the order 20, 24, 33, 34, 5, 9,
    // 6, 10; the corners 5, 9, 6, 10 for 3D) and, for a spline envelope, the
    // grid's dots (orientation with DT_SPLINE, tag = point index). All in
    // layer space.

    // Handles for any rectangle: 5, 9, 6, 10, then 20, 24, 33, 34 unless only
    // the corners are asked for; offset by the rectangle's origin; tag 0.
    static QList<GXDot> dotsForRect(const QRectF& rect, bool cornerDotsOnly);
    // Sets the point of every rectangle handle from the current size.
    static void updateRectTransformDots(GX3Layer& layer);
    // The first rectangle handle of that orientation.
    static std::optional<GXDot> rectTransformDotWithOrientation(const GX3Layer& layer, qint64 orientation);
    // One inner list: the refreshed rectangle handles, then for a spline
    // envelope (kinds 18 to 22) the grid's dots (the grid is made at the
    // layer's size when the envelope has none yet).
    static QList<QList<GXDot>> transformDotList(GX3Layer& layer);
    // Both reset the cursors (iEnumerator, jEnumerator) to 0.
    static void beginTransformDotEnum(GX3Layer& layer);
    static void endTransformDotEnum(GX3Layer& layer);
    // The next handle of a fresh transformDotList(); nothing after the last
    // one, until beginTransformDotEnum(). One enumeration per layer at a time.
    static std::optional<GXDot> nextTransformDotEnum(GX3Layer& layer);
    // First handle in enumeration order with that orientation (and tag):
    // rectangle handles win over grid dots.
    static std::optional<GXDot> dotWithOrientation(GX3Layer& layer, qint64 orientation);
    static std::optional<GXDot> dotWithOrientation(GX3Layer& layer, qint64 orientation, qint64 tag);
    // Hands a dragged grid dot to the 2D envelope; its verdict (false
    // without a 2D provider, unit or grid).
    static bool setDot(GX3Layer& layer, const GXDot& dot);
    // setDot() with a copy of the dot placed at the point (layer space); the
    // handle objects are not changed.
    static void placeDot(GX3Layer& layer, const GXDot& dot, const QPointF& point);
    // setDot(), then normalizeBounds().
    static void setTransformDot(GX3Layer& layer, const GXDot& dot);
    // There is no single transform dot: always nothing.
    static std::optional<GXDot> transformDot(const GX3Layer&) { return std::nullopt; }
    // Guide lines and handle lines of the 2D envelope's grid for its kind;
    // nothing for kinds without a grid or without a 2D provider.
    static std::optional<BezierPath> additionalSplineLines(GX3Layer& layer);
    static std::optional<BezierPath> additionalControlSplineLines(GX3Layer& layer);
    // The area (layer space) in which a click grabs the envelope: nothing for
    // a 3D layer; for kind 21 the band of character boxes along the line;
    // otherwise the grid's pick area for its kind (nothing without a grid).
    static std::optional<BezierPath> pickedArea(GX3Layer& layer);
    // No handle points to the centre: always 0.
    static qint64 orientationToCenterForPoint(const GX3Layer&, const QPointF&) { return 0; }

    // ---- Snapping ----
    //
    // The edges of the axis-aligned box around the rotated frame, and the
    // frame centre. Empty lists for a frame that is not finite.
    static QList<double> snapArrayX(const GX3Layer& layer);
    static QList<double> snapArrayY(const GX3Layer& layer);
    static QList<double> snapArrayCentersX(const GX3Layer& layer);
    static QList<double> snapArrayCentersY(const GX3Layer& layer);

    // ---- Frame normalisation ----
    //
    // Re-fits the frame to the outline of a spline-transformed layer (or of a
    // pen path) without moving the drawing on the page, and moves the
    // envelope dots along. Nothing for other layers. A fit that would give a
    // size or origin that is not finite is refused (logged), frame unchanged.
    static void normalizeBounds(GX3Layer& layer);
    // Pen-path layers: after the path changed, the frame takes the new path
    // bounds at the old path-to-frame scale, centred where the new content
    // centre lies on the page. `oldSourceRect` is what the path occupied
    // before (path coordinates); an empty one places the frame at the path's
    // own bounds as a document position.
    static void normalizeBoundsUsingOldSourceRect(GX3Layer& layer, const QRectF& oldSourceRect);
};
