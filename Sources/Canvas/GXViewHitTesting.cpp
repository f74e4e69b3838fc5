/*
 * Finds what lies under a point: a handle of the selection, a layer by its outline, or a layer by
 * its box. Layer searches run from the end of the document's list to its start, so the topmost
 * match wins, and they return an index into that list or -1. Rather than rotating shapes, the
 * outline search turns the point back by the layer's angle and compares it with the unrotated
 * shape. The handle search expects a point already converted in that way, relative to the corner
 * of the selection's bounds.
 */
#include "Sources/Canvas/GXView.h"

#include "Platform/Graphics/BezierPath.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerHandles.h"
#include "Sources/Core3/Layer/GX3LayerPlacement3D.h"
#include "Sources/Foundation/GXToolBox.h"

namespace {

// The outline a click must hit: the provider's at the layer's size, or the
// layer's box when it has none.
BezierPath pickOutline(GX3Layer& layer)
{
    const QSizeF size = layer.size();
    if (GX3DataProvider2D* provider = layer.dataProvider2D()) {
        if (std::optional<BezierPath> path = provider->bezierPathForSize(size))
            return *path;
    }
    BezierPath box;
    box.appendRect(QRectF(QPointF(0, 0), size));
    return box;
}

} // namespace

// Gathers the dots whose position falls into a square around the point, then settles ties by the
// side on which the point lies. Gives nothing if no dot is near or the single selected layer is
// tagged 100.
std::optional<GXDot> GXView::pickDot(const QPointF& point, double sensitivity, bool rotateDot) const
{
    GX3Layer* current = currentLayer();
    const QList<GX3Layer*> layers = selectedLayers();
    QPointF p = point;
    if (mode() == 4 && current) {
        // Spline points are kept unflipped.
        if (current->isFlipX())
            p.setX(current->size().width() - p.x());
        if (current->isFlipY())
            p.setY(current->size().height() - p.y());
    }

    QList<GXDot> candidates;
    if (layers.size() == 1) {
        if (current->tag() == 100)
            return std::nullopt;
        const GX3TransformUnit2D* unit = current->transformUnit2D();
        const bool splineWarp = unit && unit->isSplineTransform();
        const bool rectangleModes = mode() == 2 || mode() == 3;
        for (const GXDot& dot : GX3LayerHandles::transformDotList(*current).value(0)) {
            if (!splineWarp || dot.isSplineDot() != rectangleModes)
                candidates.append(dot);
        }
    } else {
        // The rectangle starts at 0,0 because the point is relative to the top left of the
        // selection's bounds.
        candidates = GX3LayerHandles::dotsForRect(QRectF(QPointF(0, 0), selectedLayersBounds().size()),
                                           isSelectedLayersHas3D());
    }

    // Rotating reaches twice as far as resizing, since its area lies around the handle: a
    // sensitivity of 8 gives a square of 32 instead of 16.
    const double side = rotateDot ? 4 * sensitivity : 2 * sensitivity;
    const QRectF square(p.x() - side / 2, p.y() - side / 2, side, side);
    QList<GXDot> hits;
    for (const GXDot& dot : candidates) {
        if (dot.locatedInsideRect(square))
            hits.append(dot);
    }
    if (hits.isEmpty())
        return std::nullopt;
    if (rotateDot || hits.size() == 1)
        return hits.first();

    // Outside the box the handle facing the pointer's side wins, inside it
    // the first in the list.
    const QSizeF all = selectedLayersBounds().size();
    // Without a current layer this size is -1 by -1, so the inside test below fails for each hit.
    const QSizeF own = current ? current->size() : QSizeF();
    // In a box of 100x40, the point 104,20 lies past the right edge, so the first near hit with
    // DT_RIGHT is taken, even if another hit precedes it in the list.
    for (const GXDot& hit : hits) {
        const QRectF near(hit.point().x() - sensitivity, hit.point().y() - sensitivity, 2 * sensitivity,
                          2 * sensitivity);
        if (!near.contains(p))
            continue;
        const qint64 o = hit.orientation();
        if (hit.isSplineDot() || (p.y() <= 0 && (o & GXDot::DT_BOTTOM))
            || (p.y() >= all.height() && (o & GXDot::DT_TOP)) || (p.x() <= 0 && (o & GXDot::DT_LEFT))
            || (p.x() >= all.width() && (o & GXDot::DT_RIGHT))
            || (p.y() > 0 && p.y() < own.height() && p.x() > 0 && p.x() < own.width()))
            return hit;
    }
    // No hit faced the pointer's side; the last one still makes the press count.
    return hits.last();
}

qsizetype GXView::pickLayer(const QPointF& point) const
{
    if (!m_document)
        return -1;
    const auto& layers = m_document->layers();
    for (qsizetype i = qsizetype(layers.size()) - 1; i >= 0; --i) {
        GX3Layer* layer = layers[size_t(i)].get();
        if (!layer || !layer->isVisible() || layer->isLocked())
            continue;
        if (layer->is3D()) {
            // The 3D pick alone decides here; after a miss the search goes on with the layers
            // below.
            if (GX3LayerPlacement3D::pickLayer(*layer, point, visibleDocumentRect()))
                return i;
            continue;
        }
        const QSizeF size = layer->size();
        // A layer without area covers no point, but layers below it may.
        if (!(size.width() > 0) || !(size.height() > 0))
            continue;
        const QPointF origin = layer->originPoint();
        const QPointF center = origin + QPointF(size.width() / 2, size.height() / 2);
        // With origin 100,100 and angle 0, the point 110,105 becomes 10,5 in local, the frame in
        // which the outline is given.
        const QPointF q = GXToolBox::rotatePoint(point, -layer->angle(), center);
        const QPointF local = q - origin;
        // The control points enclose the curves: a point outside their box
        // misses the layer without the tight bounds' extrema or a copy of the
        // outline, which a click would otherwise pay for every layer above
        // the hit. The box is kept with the outline.
        GX3DataProvider2D* provider = layer->dataProvider2D();
        const std::optional<QRectF> hull = provider ? provider->outlineControlPointBoundsForSize(size) : std::nullopt;
        if (hull && !hull->contains(local))
            continue;
        const BezierPath outline = pickOutline(*layer);
        if (outline.elementCount() > 0) {
            // No box was kept for this outline, so the same early rejection uses the outline
            // itself.
            if (!hull && !outline.controlPointBounds().contains(local))
                continue;
            const QRectF b = outline.bounds();
            // The flip maps x to left + right - x: with bounds from 10 to 50, 15 becomes 45. The
            // bounds stay the same under it, so b and the control point box above hold for a
            // flipped layer too.
            QTransform mirror;
            if (layer->isFlipX())
                mirror = mirror * QTransform(-1, 0, 0, 1, b.left() + b.right(), 0);
            if (layer->isFlipY())
                mirror = mirror * QTransform(1, 0, 0, -1, 0, b.top() + b.bottom());
            if (b.contains(local) && outline.transformed(mirror).containsPoint(local))
                return i;
        } else if (isPickPoint(q, i)) {
            // An outline without elements leaves the decision to isPickPoint(), which takes the
            // unrotated document point and subtracts the origin itself.
            return i;
        }
    }
    return -1;
}

// Tests the rotated boxes and ignores outlines, so it also finds a layer through a hole in its
// shape. rubberBandStep() relies on this to know in whose box the press lay.
qsizetype GXView::pickLayerBounds(const QPointF& point) const
{
    if (!m_document)
        return -1;
    const auto& layers = m_document->layers();
    for (qsizetype i = qsizetype(layers.size()) - 1; i >= 0; --i) {
        const GX3Layer* layer = layers[size_t(i)].get();
        if (!layer || !layer->isVisible() || layer->isLocked())
            continue;
        if (GXToolBox::isIntersectRect(QRectF(point, QSizeF(1, 1)), layer->bounds(), layer->angle()))
            return i;
    }
    return -1;
}

// Expects a document point already turned back by the layer's angle. An index out of range or an
// empty slot counts as a miss.
bool GXView::isPickPoint(const QPointF& point, qsizetype index) const
{
    if (!m_document || index < 0 || index >= qsizetype(m_document->layers().size()))
        return false;
    GX3Layer* layer = m_document->layers()[size_t(index)].get();
    if (!layer)
        return false;
    // If the layer has a picked area, that area alone decides; the grown box below serves the
    // others.
    if (const std::optional<BezierPath> area = GX3LayerHandles::pickedArea(*layer))
        return area->containsPoint(point - layer->originPoint());
    // Half a dot on each side: dot size 8 at scale 1 grows the box by 4.
    const double grow = 0.5 * GXDot::dotSize() * currentScale();
    return QRectF(layer->originPoint(), layer->size()).adjusted(-grow, -grow, grow, grow).contains(point);
}
