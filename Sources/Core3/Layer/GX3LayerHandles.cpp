// The handles of a layer on the canvas (rectangle handles and envelope grid
// dots), the envelope's pick area and guide lines, the positions other layers
// snap to, and the re-fit of the frame to the outline after an edit.

#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerHandles.h"
#include "Sources/Core3/Layer/GX3LayerPrivate.h"

#include "Platform/Graphics/BezierPath.h"
#include "Sources/Core3/Content/GX3PenDataSource.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Envelope/GXSplines.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Sources/Foundation/GXToolBox.h"

#include <QLoggingCategory>
#include <QTransform>

#include <cmath>

namespace {

// Where a rectangle handle sits on a w × h frame; nothing for an orientation
// that is not one of the eight rectangle handles.
std::optional<QPointF> rectHandlePoint(qint64 orientation, double w, double h)
{
    switch (orientation) {
    case GXDot::DT_LEFT | GXDot::DT_TOP:
        return QPointF(0.0, h);
    case GXDot::DT_LEFT | GXDot::DT_BOTTOM:
        return QPointF(0.0, 0.0);
    case GXDot::DT_RIGHT | GXDot::DT_TOP:
        return QPointF(w, h);
    case GXDot::DT_RIGHT | GXDot::DT_BOTTOM:
        return QPointF(w, 0.0);
    case GXDot::DT_HCENTER | GXDot::DT_TOP:
        return QPointF(w / 2.0, h);
    case GXDot::DT_HCENTER | GXDot::DT_BOTTOM:
        return QPointF(w / 2.0, 0.0);
    case GXDot::DT_VCENTER | GXDot::DT_LEFT:
        return QPointF(0.0, h / 2.0);
    case GXDot::DT_VCENTER | GXDot::DT_RIGHT:
        return QPointF(w, h / 2.0);
    default:
        return std::nullopt;
    }
}

bool isFiniteHandlePoint(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

bool isFiniteRect(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// Exact comparison (QPointF's own is fuzzy and never equal for infinities).
bool samePoint(const QPointF& a, const QPointF& b)
{
    return a.x() == b.x() && a.y() == b.y();
}

} // namespace

// ---- Rectangle handles -------------------------------------------------------------------

QList<GXDot> GX3LayerHandles::dotsForRect(const QRectF& rect, bool cornerDotsOnly)
{
    static constexpr qint64 corners[] = {5, 9, 6, 10};
    static constexpr qint64 middles[] = {20, 24, 33, 34};
    QList<GXDot> dots;
    dots.reserve(8);
    auto add = [&](qint64 orientation) {
        const QPointF p = *rectHandlePoint(orientation, rect.width(), rect.height());
        dots.append(GXDot(orientation, p + rect.topLeft(), 0));
    };
    for (qint64 orientation : corners)
        add(orientation);
    if (!cornerDotsOnly) {
        for (qint64 orientation : middles)
            add(orientation);
    }
    return dots;
}

void GX3LayerHandles::updateRectTransformDots(GX3Layer& layer)
{
    const QSizeF s = layer.size();
    bool changed = false;
    for (GXDot& dot : layer.d->rectTransformDots) {
        const std::optional<QPointF> p = rectHandlePoint(dot.orientation(), s.width(), s.height());
        if (p && !samePoint(*p, dot.point())) {
            dot.setPoint(*p);
            changed = true;
        }
    }
    if (changed)
        emit layer.rectTransformDotsChanged();
}

std::optional<GXDot> GX3LayerHandles::rectTransformDotWithOrientation(const GX3Layer& layer, qint64 orientation)
{
    for (const GXDot& dot : layer.d->rectTransformDots) {
        if (dot.orientation() == orientation)
            return dot;
    }
    return std::nullopt;
}

// ---- Handle list and enumeration ----------------------------------------------------------

QList<QList<GXDot>> GX3LayerHandles::transformDotList(GX3Layer& layer)
{
    updateRectTransformDots(layer);
    QList<GXDot> dots = layer.d->rectTransformDots;
    // The grid is made on first request; the handles may be asked for
    // before anything has drawn the layer.
    if (!layer.d->is3D && layer.envelopeGrid())
        dots.append(layer.transformUnit2D()->transformDots());
    return {dots};
}

void GX3LayerHandles::beginTransformDotEnum(GX3Layer& layer)
{
    layer.d->iEnumerator = 0;
    layer.d->jEnumerator = 0;
}

void GX3LayerHandles::endTransformDotEnum(GX3Layer& layer)
{
    layer.d->iEnumerator = 0;
    layer.d->jEnumerator = 0;
}

std::optional<GXDot> GX3LayerHandles::nextTransformDotEnum(GX3Layer& layer)
{
    // Fetched anew on every step, so the points are always current.
    const QList<QList<GXDot>> lists = transformDotList(layer);
    if (layer.d->jEnumerator >= quint64(lists.size()))
        return std::nullopt;
    const QList<GXDot>& inner = lists.at(qsizetype(layer.d->jEnumerator));
    std::optional<GXDot> result;
    if (layer.d->iEnumerator < quint64(inner.size())) {
        result = inner.at(qsizetype(layer.d->iEnumerator));
        ++layer.d->iEnumerator;
    }
    if (layer.d->iEnumerator >= quint64(inner.size())) {
        layer.d->iEnumerator = 0;
        ++layer.d->jEnumerator;
    }
    return result;
}

std::optional<GXDot> GX3LayerHandles::dotWithOrientation(GX3Layer& layer, qint64 orientation)
{
    std::optional<GXDot> found;
    beginTransformDotEnum(layer);
    while (std::optional<GXDot> dot = nextTransformDotEnum(layer)) {
        if (dot->orientation() == orientation) {
            found = dot;
            break;
        }
    }
    endTransformDotEnum(layer);
    return found;
}

std::optional<GXDot> GX3LayerHandles::dotWithOrientation(GX3Layer& layer, qint64 orientation, qint64 tag)
{
    std::optional<GXDot> found;
    beginTransformDotEnum(layer);
    while (std::optional<GXDot> dot = nextTransformDotEnum(layer)) {
        if (dot->orientation() == orientation && dot->tag() == tag) {
            found = dot;
            break;
        }
    }
    endTransformDotEnum(layer);
    return found;
}

// ---- Envelope dots --------------------------------------------------------------------------

bool GX3LayerHandles::setDot(GX3Layer& layer, const GXDot& dot)
{
    GX3TransformUnit2D* unit = layer.transformUnit2D();
    if (!unit)
        return false;
    // A dot dragged to nowhere would bend the whole outline to NaN.
    if (!isFiniteHandlePoint(dot.point())) {
        qCWarning(lcLayer) << "ignored an envelope dot at a position that is not finite";
        return false;
    }
    return unit->setDot(dot);
}

void GX3LayerHandles::placeDot(GX3Layer& layer, const GXDot& dot, const QPointF& point)
{
    GXDot placed(dot);
    placed.setPoint(point);
    setDot(layer, placed);
}

void GX3LayerHandles::setTransformDot(GX3Layer& layer, const GXDot& dot)
{
    setDot(layer, dot);
    normalizeBounds(layer);
}

GXSplines* GX3Layer::envelopeGrid() const
{
    // Kinds without a grid draw no lines and pick nothing; asking their unit
    // for its grid would make (and archive) an empty one.
    GX3TransformUnit2D* unit = transformUnit2D();
    if (!unit || !unit->isSplineTransform())
        return nullptr;
    return unit->splines();
}

std::optional<BezierPath> GX3LayerHandles::additionalSplineLines(GX3Layer& layer)
{
    GXSplines* grid = layer.envelopeGrid();
    if (!grid)
        return std::nullopt;
    return grid->additionalLinesForTransform(layer.transformUnit2D()->transformType());
}

std::optional<BezierPath> GX3LayerHandles::additionalControlSplineLines(GX3Layer& layer)
{
    GXSplines* grid = layer.envelopeGrid();
    if (!grid)
        return std::nullopt;
    return grid->additionalControlLinesForTransform(layer.transformUnit2D()->transformType());
}

std::optional<BezierPath> GX3LayerHandles::pickedArea(GX3Layer& layer)
{
    if (layer.d->is3D)
        return std::nullopt;
    GX3TransformUnit2D* unit = layer.transformUnit2D();
    if (!unit)
        return std::nullopt;
    const qint32 kind = unit->transformType();
    if (kind != GXSplines::KindAlongLine) {
        GXSplines* grid = layer.envelopeGrid();
        if (!grid)
            return std::nullopt;
        return grid->pickedAreaForTransform(kind);
    }

    // The characters stand one by one along the line: the band through
    // their boxes, plus each box, so that the gaps between baselines and
    // tops pick as well.
    const GXBezierPathArray outlines = layer.d->dataProvider2D->instantBezierPathArrayForSize(layer.size());
    if (outlines.isEmpty())
        return std::nullopt;
    std::vector<QRectF> boxes;
    boxes.reserve(size_t(outlines.count()));
    for (const BezierPath& path : outlines.array())
        boxes.push_back(path.bounds());
    // y up: the lower edge is the minimum y.
    auto lowerLeft = [](const QRectF& r) { return QPointF(r.left(), r.top()); };
    auto lowerRight = [](const QRectF& r) { return QPointF(r.right(), r.top()); };
    auto upperLeft = [](const QRectF& r) { return QPointF(r.left(), r.bottom()); };
    auto upperRight = [](const QRectF& r) { return QPointF(r.right(), r.bottom()); };

    BezierPath band;
    band.moveTo(lowerLeft(boxes.front()));
    band.lineTo(lowerRight(boxes.front()));
    for (size_t i = 1; i < boxes.size(); ++i) {
        band.lineTo(lowerLeft(boxes[i]));
        band.lineTo(lowerRight(boxes[i]));
    }
    band.lineTo(upperRight(boxes.back()));
    band.lineTo(upperLeft(boxes.back()));
    for (size_t i = boxes.size() - 1; i-- > 0;) {
        band.lineTo(upperRight(boxes[i]));
        band.lineTo(upperLeft(boxes[i]));
    }
    band.lineTo(lowerLeft(boxes.front()));
    band.closePath();

    BezierPath area;
    area.appendPath(band);
    for (const QRectF& box : boxes)
        area.appendRect(box);
    area.setWindingRule(WindingRule::NonZero);
    return area;
}

// ---- Snapping ---------------------------------------------------------------------------------

QSizeF GX3Layer::turnedFrameSize() const
{
    return GXToolBox::sizeWithAngle(size(), m_angle * M_PI / 180.0);
}

QList<double> GX3LayerHandles::snapArrayX(const GX3Layer& layer)
{
    if (!layer.hasFiniteFrame())
        return {};
    // The box around the turned frame shares the frame's centre.
    const double w = layer.size().width();
    const double bw = layer.turnedFrameSize().width();
    const double x0 = layer.d->originPoint.x() + (w - bw) / 2.0;
    return {x0, x0 + bw};
}

QList<double> GX3LayerHandles::snapArrayY(const GX3Layer& layer)
{
    if (!layer.hasFiniteFrame())
        return {};
    const double h = layer.size().height();
    const double bh = layer.turnedFrameSize().height();
    const double y0 = layer.d->originPoint.y() + (h - bh) / 2.0;
    return {y0, y0 + bh};
}

QList<double> GX3LayerHandles::snapArrayCentersX(const GX3Layer& layer)
{
    if (!layer.hasFiniteFrame())
        return {};
    return {layer.d->originPoint.x() + layer.size().width() / 2.0};
}

QList<double> GX3LayerHandles::snapArrayCentersY(const GX3Layer& layer)
{
    if (!layer.hasFiniteFrame())
        return {};
    return {layer.d->originPoint.y() + layer.size().height() / 2.0};
}

// ---- Frame normalisation ----------------------------------------------------------------------

void GX3LayerHandles::normalizeBounds(GX3Layer& layer)
{
    if (auto* pen = qobject_cast<GX3PenDataSource*>(layer.d->dataSource.get())) {
        normalizeBoundsUsingOldSourceRect(layer, pen->bounds());
        return;
    }
    if (layer.d->is3D)
        return; // no 3D envelope kind has a grid
    GX3TransformUnit2D* unit = layer.transformUnit2D();
    if (!unit || !unit->isSplineTransform() || !layer.d->dataProvider2D)
        return;

    const QSizeF current = layer.size();
    const std::optional<BezierPath> outline = layer.d->dataProvider2D->bezierPathForSize(current);
    const QRectF b = outline ? outline->bounds() : QRectF();

    // The outline's corner and the change of half the size, both turned and
    // mirrored as the layer shows them on the page.
    const QPointF r1 = layer.docDisplacementForLayerVector(b.topLeft());
    const QPointF o1 = layer.d->originPoint + r1;
    const QPointF d((b.width() - current.width()) / 2.0, (b.height() - current.height()) / 2.0);
    const QPointF r2 = layer.docDisplacementForLayerVector(d);
    const QPointF origin = o1 - d + r2;
    if (!isFiniteRect(b) || !isFiniteHandlePoint(o1) || !isFiniteHandlePoint(origin)) {
        qCWarning(lcLayer) << "frame not fitted to an outline without finite bounds";
        return;
    }

    layer.setOriginPoint(o1);
    layer.setSize(b.size());
    layer.setOriginPoint(origin);
    // The dots are in layer space, whose origin moved to the outline's corner.
    unit->transormAllDots(QTransform::fromTranslate(-b.x(), -b.y()));
}

void GX3LayerHandles::normalizeBoundsUsingOldSourceRect(GX3Layer& layer, const QRectF& oldSourceRect)
{
    auto* pen = qobject_cast<GX3PenDataSource*>(layer.d->dataSource.get());
    if (!pen)
        return;
    // The bounds must come from the edited path.
    pen->setCacheInvalidate();
    const QRectF n = pen->bounds();

    const QSizeF current = layer.size();
    const QPointF c = layer.centerPoint();
    QSizeF newSize;
    QPointF p;
    const QRectF& o = oldSourceRect;
    if (o.width() == 0 || o.height() == 0) {
        // The path was empty: its own coordinates are document positions.
        newSize = n.size();
        p = n.topLeft();
    } else {
        const double sx = current.width() / o.width();
        const double sy = current.height() / o.height();
        newSize = QSizeF(n.width() * sx, n.height() * sy);
        p = QPointF((n.x() - o.x()) * sx + layer.d->originPoint.x(), (n.y() - o.y()) * sy + layer.d->originPoint.y());
    }
    // The new content centre relative to the frame centre, unrotated; then as
    // the page shows it.
    const QPointF v(p.x() + newSize.width() / 2.0 - c.x(), p.y() + newSize.height() / 2.0 - c.y());
    const QPointF r = layer.docDisplacementForLayerVector(v);
    const QPointF origin(c.x() + r.x() - newSize.width() / 2.0, c.y() + r.y() - newSize.height() / 2.0);
    if (!std::isfinite(newSize.width()) || !std::isfinite(newSize.height()) || !isFiniteHandlePoint(origin)) {
        qCWarning(lcLayer) << "pen-path frame not fitted: the new frame is not finite";
        return;
    }

    // A frame that stays as it is announces nothing: the display layer
    // would redraw the whole layer for it.
    if (newSize != current)
        layer.setSize(newSize);
    if (origin != layer.d->originPoint)
        layer.setOriginPoint(origin);
}
