// The pen tool, the canvas's hit tests and the document's pen operations
// reach a pen path through its layer: the layer converts points between the
// page and the path's own coordinates and keeps the frame fitted to the path.

#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerHandles.h"
#include "Sources/Core3/Layer/GX3LayerPenEditing.h"

#include "Platform/Graphics/BezierPath.h"
#include "Sources/Core3/Content/GX3PenDataSource.h"
#include "Sources/Foundation/GXDot_pt.h"
#include "Sources/Foundation/GXToolBox.h"

#include <QSet>

#include <cmath>

namespace {

GX3PenDataSource* penSource(const GX3Layer& layer)
{
    return qobject_cast<GX3PenDataSource*>(layer.dataSource());
}

// A point in the rectangle: lower and left edges inside, upper and right
// edges outside; a rectangle without area holds nothing.
bool pointInRect(const QPointF& point, const QRectF& rect)
{
    return rect.width() > 0 && rect.height() > 0 && point.x() >= rect.left() && point.x() < rect.right()
        && point.y() >= rect.top() && point.y() < rect.bottom();
}

// How the path is laid onto the frame: the path's bounds and the scale from
// path units to page units. Nothing for a layer without pen content, or
// while either side has no area (a young path of one or two points, a
// collapsed frame): the path's coordinates are then the page's.
struct PenMapping
{
    QRectF pathBounds;
    double kx;
    double ky;
};

std::optional<PenMapping> penMapping(const GX3Layer& layer)
{
    GX3PenDataSource* source = penSource(layer);
    if (!source)
        return std::nullopt;
    const QRectF pathBounds = source->bounds();
    const QSizeF size = layer.size();
    if (!(pathBounds.width() > 0 && pathBounds.height() > 0 && size.width() > 0 && size.height() > 0))
        return std::nullopt;
    const double kx = size.width() / pathBounds.width();
    const double ky = size.height() / pathBounds.height();
    if (!std::isfinite(kx) || !std::isfinite(ky) || kx == 0 || ky == 0)
        return std::nullopt;
    return PenMapping{pathBounds, kx, ky};
}

} // namespace

// ---- Creation and the point list --------------------------------------------------

std::unique_ptr<GX3Layer> GX3LayerPen::newPenLayerForDot(PenDot dot)
{
    auto layer = std::make_unique<GX3Layer>();
    layer->init2D();
    const QPointF origin = dot ? dot->point() : QPointF();
    layer->setDataSource(std::make_shared<GX3PenDataSource>(std::move(dot)));
    layer->setOriginPoint(origin);
    return layer;
}

GX3LayerPen::PenDotList GX3LayerPen::splineDots(const GX3Layer& layer)
{
    GX3PenDataSource* source = penSource(layer);
    return source ? source->splineDots() : PenDotList();
}

void GX3LayerPen::setSplineDots(GX3Layer& layer, const PenDotList& dots)
{
    GX3PenDataSource* source = penSource(layer);
    // The same point objects in the same order: nothing to replace.
    if (!source || source->splineDots() == dots)
        return;
    source->setSplineDots(dots);
}

// ---- Navigation ---------------------------------------------------------------------

GX3LayerPen::PenDot GX3LayerPen::prevToDot(const GX3Layer& layer, const GXDot_pt* dot, bool cycle)
{
    GX3PenDataSource* source = penSource(layer);
    return source ? source->prevToDot(dot, cycle) : nullptr;
}

GX3LayerPen::PenDot GX3LayerPen::nextToDot(const GX3Layer& layer, const GXDot_pt* dot, bool cycle)
{
    GX3PenDataSource* source = penSource(layer);
    return source ? source->nextToDot(dot, cycle) : nullptr;
}

GX3LayerPen::PenDot GX3LayerPen::startDotForDot(const GX3Layer& layer, const GXDot_pt* dot)
{
    GX3PenDataSource* source = penSource(layer);
    return source ? source->startDotForDot(dot) : nullptr;
}

GX3LayerPen::PenDot GX3LayerPen::endDotForDot(const GX3Layer& layer, const GXDot_pt* dot)
{
    GX3PenDataSource* source = penSource(layer);
    return source ? source->endDotForDot(dot) : nullptr;
}

qsizetype GX3LayerPen::indexOfPenSegment(const GX3Layer& layer, const GXDot_pt* dot)
{
    GX3PenDataSource* source = penSource(layer);
    return source ? source->indexOfDot(dot) : kPenNotFound;
}

std::optional<GX3LayerPen::PenDotList> GX3LayerPen::dotsForPathIndex(const GX3Layer& layer, qsizetype index)
{
    const PenDotList dots = splineDots(layer);
    if (dots.isEmpty())
        return std::nullopt;
    PenDotList result;
    qsizetype counter = 0;
    const GXDot_pt* currentStart = dots.first().get();
    for (const PenDot& dot : dots) {
        // The closing repeat is the current start again and begins nothing.
        if (dot->isStart() && dot.get() != currentStart) {
            currentStart = dot.get();
            ++counter;
        }
        if (counter == index && !result.contains(dot))
            result.append(dot);
    }
    return result;
}

// ---- Editing ------------------------------------------------------------------------

void GX3LayerPen::addPenSegment(GX3Layer& layer, PenDot dot)
{
    GX3PenDataSource* source = penSource(layer);
    insertPenSegment(layer, std::move(dot), source ? source->dotCount() : 0);
}

void GX3LayerPen::insertPenSegment(GX3Layer& layer, PenDot dot, qsizetype index)
{
    if (GX3PenDataSource* source = penSource(layer)) {
        const QRectF oldBounds = source->bounds();
        source->insertDot(std::move(dot), index);
        if (source->dotCount() < 3) {
            // A young path is drawn where it stands: its own coordinates are
            // the page's, and the frame is simply its bounds.
            source->setCacheInvalidate();
            const QRectF newBounds = source->bounds();
            layer.setSize(newBounds.size());
            layer.setOriginPoint(newBounds.topLeft());
        } else {
            GX3LayerHandles::normalizeBoundsUsingOldSourceRect(layer, oldBounds);
        }
    }
    layer.setCacheInvalidate();
}

void GX3LayerPen::removeLastPenSegment(GX3Layer& layer, const GXDot_pt* dot, qsizetype index)
{
    GX3PenDataSource* source = penSource(layer);
    if (!source)
        return;
    source->removeLastDot(dot, index);
    // The outline drawn from the points is stale now, like after any other
    // removal.
    source->setCacheInvalidate();
    layer.setCacheInvalidate();
}

qsizetype GX3LayerPen::removePenSegment(GX3Layer& layer, const GXDot_pt* dot, bool closePath)
{
    GX3PenDataSource* source = penSource(layer);
    if (!source)
        return kPenNotFound;
    const QRectF oldBounds = source->bounds();
    const qsizetype result = source->removeDot(dot, closePath);
    GX3LayerHandles::normalizeBoundsUsingOldSourceRect(layer, oldBounds);
    return result;
}

void GX3LayerPen::replacePenSegment(GX3Layer& layer, const GXDot_pt* oldDot, PenDot newDot)
{
    GX3PenDataSource* source = penSource(layer);
    if (!source)
        return;
    const QRectF oldBounds = source->bounds();
    source->replaceDot(oldDot, std::move(newDot));
    GX3LayerHandles::normalizeBoundsUsingOldSourceRect(layer, oldBounds);
}

void GX3LayerPen::movePenSegment(GX3Layer& layer, const PenDot& dot, QPointF point, int control, bool reflect, bool snap)
{
    GX3PenDataSource* source = penSource(layer);
    if (!source || !dot)
        return;
    const QRectF oldBounds = source->bounds();
    dot->movePenDotToPoint(point, control, reflect, snap);
    // The re-fit invalidates the source, which learns of the move only so.
    GX3LayerHandles::normalizeBoundsUsingOldSourceRect(layer, oldBounds);
}

void GX3LayerPen::reorderPathStartingWithDot(GX3Layer& layer, const GXDot_pt* dot)
{
    GX3PenDataSource* source = penSource(layer);
    if (!source)
        return;
    PenDotList dots = source->splineDots();
    const qsizetype first = source->indexOfDot(dot);
    const PenDot end = source->endDotForDot(dot);
    const qsizetype last = end ? source->indexOfDot(end.get()) : GX3PenDataSource::notFound;
    if (first != GX3PenDataSource::notFound && last != GX3PenDataSource::notFound && first < last) {
        // A closed sub-path ends with its start again: the repeat joins the
        // reversed stretch, so the loop still closes onto its start.
        qsizetype stretchEnd = last;
        if (last + 1 < dots.size() && dots[last + 1].get() == dot)
            stretchEnd = last + 1;
        std::reverse(dots.begin() + first, dots.begin() + stretchEnd + 1);
        // Each point once: the closing repeat is the start object again.
        for (qsizetype i = first; i <= last; ++i)
            dots[i]->reverseControlPoints();
        // An open sub-path reversed from its start now begins at its former
        // end: the start mark moves there, or the list would hold a sub-path
        // that begins unmarked and a start point left on its own at the end.
        if (dots[stretchEnd]->isStart() && dots[stretchEnd] != dots[first]) {
            dots[stretchEnd]->setIsStart(false);
            dots[first]->setIsStart(true);
        }
        source->setSplineDots(dots);
    }
    source->setCacheInvalidate();
}

void GX3LayerPen::reverseDots(GX3Layer& layer, const PenDotList& dots)
{
    if (dots.isEmpty())
        return;
    reorderPathStartingWithDot(layer, dots.first().get());
}

// ---- Coordinates and hit tests ----------------------------------------------------------

QPointF GX3LayerPen::convertPointToLayer(const GX3Layer& layer, QPointF point)
{
    const std::optional<PenMapping> mapping = penMapping(layer);
    if (!mapping)
        return point;
    const QSizeF size = layer.size();
    const QPointF origin = layer.originPoint();
    const QPointF center(origin.x() + size.width() / 2, origin.y() + size.height() / 2);
    const QPointF r = GXToolBox::rotatePoint(point, -layer.angle(), center);
    const QRectF& b = mapping->pathBounds;
    const double dx = (r.x() - origin.x()) / mapping->kx;
    const double dy = (r.y() - origin.y()) / mapping->ky;
    const double x = layer.flipX() ? b.width() - dx + b.x() : dx + b.x();
    const double y = layer.flipY() ? b.height() - dy + b.y() : dy + b.y();
    return QPointF(x, y);
}

namespace {

// Path point -> document point through a mapping worked out beforehand.
QPointF penPointFromLayerWith(const PenMapping& mapping, const QSizeF& size, const QPointF& origin, double angle,
                              bool flipX, bool flipY, const QPointF& point)
{
    const QRectF& b = mapping.pathBounds;
    const double dx = (point.x() - b.x()) * mapping.kx;
    const double dy = (point.y() - b.y()) * mapping.ky;
    const double x = flipX ? size.width() - dx + origin.x() : dx + origin.x();
    const double y = flipY ? size.height() - dy + origin.y() : dy + origin.y();
    const QPointF center(origin.x() + size.width() / 2, origin.y() + size.height() / 2);
    return GXToolBox::rotatePoint(QPointF(x, y), angle, center);
}

} // namespace

QPointF GX3LayerPen::convertPointFromLayer(const GX3Layer& layer, QPointF point)
{
    const std::optional<PenMapping> mapping = penMapping(layer);
    if (!mapping)
        return point;
    return penPointFromLayerWith(*mapping, layer.size(), layer.originPoint(), layer.angle(), layer.flipX(), layer.flipY(), point);
}

std::function<QPointF(QPointF)> GX3LayerPen::penPointFromLayerConverter(const GX3Layer& layer)
{
    const std::optional<PenMapping> mapping = penMapping(layer);
    if (!mapping)
        return [](QPointF point) { return point; };
    return [mapping = *mapping, size = layer.size(), origin = layer.originPoint(), angle = layer.angle(), flipX = layer.flipX(),
            flipY = layer.flipY()](QPointF point) {
        return penPointFromLayerWith(mapping, size, origin, angle, flipX, flipY, point);
    };
}

GX3LayerPen::PenDotList GX3LayerPen::pickDot(const GX3Layer& layer, QPointF point, double sensitivity, bool viewCoord)
{
    for (const PenDot& dot : splineDots(layer)) {
        const QPointF position = viewCoord ? convertPointFromLayer(layer, dot->point()) : dot->point();
        if (std::hypot(position.x() - point.x(), position.y() - point.y()) < sensitivity)
            return {dot};
    }
    return {};
}

GX3LayerPen::PenDotList GX3LayerPen::pickDotInRect(const GX3Layer& layer, const QRectF& rect, bool viewCoord)
{
    PenDotList picked;
    QSet<const GXDot_pt*> seen;
    const std::function<QPointF(QPointF)> toDocument = penPointFromLayerConverter(layer);
    for (const PenDot& dot : splineDots(layer)) {
        const QPointF position = viewCoord ? toDocument(dot->point()) : dot->point();
        if (pointInRect(position, rect) && !seen.contains(dot.get())) {
            seen.insert(dot.get());
            picked.append(dot);
        }
    }
    return picked;
}

QList<qsizetype> GX3LayerPen::intersectPathWithRect(const GX3Layer& layer, const QRectF& rect)
{
    GX3PenDataSource* source = penSource(layer);
    if (!source)
        return {};
    BezierPath polygon;
    polygon.moveTo(convertPointToLayer(layer, QPointF(rect.x(), rect.y())));
    polygon.lineTo(convertPointToLayer(layer, QPointF(rect.x(), rect.y() + rect.height())));
    polygon.lineTo(convertPointToLayer(layer, QPointF(rect.x() + rect.width(), rect.y() + rect.height())));
    polygon.lineTo(convertPointToLayer(layer, QPointF(rect.x() + rect.width(), rect.y())));
    polygon.closePath();
    return source->intersectPath(polygon);
}

QList<qsizetype> GX3LayerPen::pickPath(const GX3Layer& layer, QPointF point)
{
    GX3PenDataSource* source = penSource(layer);
    return source ? source->pickPath(point) : QList<qsizetype>();
}
