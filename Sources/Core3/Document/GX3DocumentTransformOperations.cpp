// The undoable edits of a layer's envelope (factors, types, grid and
// handles) and of a pen path's points, on the pattern of the other undoable
// operations: register the inverse, apply, refresh.
#include "Sources/Core3/Document/GX3Document.h"

#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Envelope/GXSplines.h"
#include "Sources/Core3/Envelope/GXTransformConverter.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerHandles.h"
#include "Sources/Core3/Layer/GX3LayerPenEditing.h"
#include "Sources/Core3/Style3D/GX3TransformUnit3D.h"
#include "Sources/Core3/Style3D/GX3TransformUnit3D.h"
#include "Sources/Foundation/GXDot_pt.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Changes a layer's bend factors, envelope type, grid, frame and pen points. Plain values go
// through setValueWithKeyPathForLayer, while grids, handles, frames and pen points register an
// inverse of their own, mostly the same method called with the old state, which then registers its
// own inverse in turn. Pen edits on a layer that record its pen state keep a fixed order: layer
// validation first, then the pen state, then the opposite edit. Undo runs the latest registration
// first, so the points return before the frame and marks, and validation comes last.
const QString kFactor1Path = QStringLiteral("dataProvider2D.transformUnit.factor1");
const QString kFactor2Path = QStringLiteral("dataProvider2D.transformUnit.factor2");
const QString kTypePath = QStringLiteral("dataProvider2D.transformUnit.transformType");
const QString kType3DPath = QStringLiteral("dataProvider3D.transformUnit.transformType");
const QString kFactor1UpdateBound = QStringLiteral("transformFactor1UpdateBound");
const QString kFactor2UpdateBound = QStringLiteral("transformFactor2UpdateBound");
const QString kFactor1UpdateBound2D = QStringLiteral("transformFactor1UpdateBound2D");
const QString kBounds = QStringLiteral("bounds");

// Factors are single precision in the envelope's own terms.
QVariant asFloat(double value)
{
    // Digits that single precision cannot hold are dropped here: 0.1 comes out as about
    // 0.1000000015.
    return double(float(value));
}

// The bend ratio of a factor: how much larger the bent extent is than the
// unbent one along the bent side.
double bendRatio(double factor, qint32 type)
{
    // The ratio grows without limit as the converted factor nears 1, so the factor is capped
    // first. The sign is dropped: with a cap above 0.5, both 0.5 and -0.5 give 1 / (1 - 0.5) = 2,
    // and 0 gives 1, the unbent extent.
    const double converted = std::min(std::fabs(GXTransformConverter::convertFactor(factor, type)),
                                      GX3Document::kMaxConvertedFactor);
    return 1.0 / (1.0 - converted);
}

// The grid as it is, without making one: nothing stands for "no grid".
std::shared_ptr<GXSplines> currentGrid(GX3TransformUnit2D& unit)
{
    return unit.currentSplines() ? unit.sharedSplines() : nullptr;
}

} // namespace

// ---- Factors and types ---------------------------------------------------------------------

void GX3Document::setFactor1ForLayers(const QList<GX3Layer*>& layers, double value)
{
    // Layers are handled one at a time, so one that has to be skipped does not stop the others.
    for (GX3Layer* layer : layers) {
        if (!layer || indexOfLayer(layer) < 0) {
            qCWarning(lcDocument) << "setFactor1ForLayers: a layer of no document skipped";
            continue;
        }
        if (layer->is3D()) {
            setFactor1_3DForLayer(layer, value);
            continue;
        }
        GX3TransformUnit2D* unit = layer->transformUnit2D();
        if (!unit) {
            qCWarning(lcDocument) << "setFactor1ForLayers: a layer without an envelope skipped";
            continue;
        }
        // The unbent base rectangle stays in place while the bent extent
        // grows or shrinks about the edge or centre line the kind keeps.
        const qint32 type = unit->transformType();
        const double f0 = float(unit->factor1());
        const int a0 = GXTransformConverter::alignmentForTransformType(type, f0);
        // With alignment 0 for the old factor the frame is left alone and only the factor changes.
        if (a0 != 0) {
            const double k0 = bendRatio(f0, type);
            const double w = layer->sizeWidth();
            const double h = layer->sizeHeight();
            double x = layer->originPointX();
            double y = layer->originPointY();
            // The current bend is divided out to find the base. A 100 by 200 frame with k0 = 2 has
            // a base of 50 by 200 for alignment 16, set in by 25 along x. The other alignments
            // give 100 by 100, which starts 100 further along y for 4, 50 further for 32, and at
            // the frame's own origin for 8.
            const double wb = a0 == 16 ? w / k0 : w;
            const double hb = a0 == 16 ? h : h / k0;
            if (a0 == 4)
                y += h - hb;
            else if (a0 == 16)
                x += (w - wb) / 2;
            else if (a0 == 32)
                y += (h - hb) / 2;

            // Narrowed to float just like the value written below, so the frame is worked out from
            // the same factor the envelope is given.
            const double f1 = float(value);
            // The alignment depends on the factor as well as on the type, so it is asked again:
            // the new bend may extend from another side of the base than the old one did.
            const int a1 = GXTransformConverter::alignmentForTransformType(type, f1);
            const double k1 = bendRatio(f1, type);
            const QSizeF size = a1 == 16 ? QSizeF(k1 * wb, h) : QSizeF(w, k1 * hb);
            QRectF bounds = layer->bounds();
            switch (a1) {
            // The base's far edge along y stays put. A base 100 high at y = 100 with k1 = 1.5
            // becomes 150 high and starts at 100 - 50 = 50, so it still ends at 200.
            case 4:
                bounds = QRectF(QPointF(x, y - (size.height() - hb)), size);
                break;
            case 8:
                bounds = QRectF(QPointF(x, y), size);
                break;
            case 16:
                bounds = QRectF(QPointF(x - (size.width() - wb) / 2, y), size);
                break;
            case 32:
                bounds = QRectF(QPointF(x, y - (size.height() - hb) / 2), size);
                break;
            // A new alignment outside these four leaves the bounds as read from the layer, and the
            // same frame is written back.
            default:
                break;
            }
            setValueWithKeyPathForLayer(bounds, kBounds, layer);
        }
        setValueWithKeyPathForLayer(asFloat(value), kFactor1Path, layer);
    }
}

void GX3Document::setFactor2ForLayers(const QList<GX3Layer*>& layers, double value)
{
    for (GX3Layer* layer : layers) {
        if (!layer)
            continue;
        // In 2D the second factor is stored without the frame calculation the first one gets. In
        // 3D it takes the anchored route, with its own undo step.
        if (layer->is3D())
            setFactor2_3DForLayer(layer, value);
        else
            setValueWithKeyPathForLayer(asFloat(value), kFactor2Path, layer);
    }
}

// The three anchored setters share this body and differ only in the table row they pick. The
// inverse calls it again with the old factor.
void GX3Document::setAnchoredFactor(AnchoredFactor which, GX3Layer* layer, double value)
{
    // The layer keys that set a factor and keep the layer in place, and the
    // factor's current value for the inverse.
    struct Kind
    {
        const char* operation;
        const QString& key;
        std::optional<double> (*current)(const GX3Layer&);
    };
    // Rows are found by the enum's number, so their order has to follow the enumerators of
    // AnchoredFactor; a new enumerator needs a row at the matching place.
    static const Kind kinds[] = {
        {"setFactor1_3DForLayer", kFactor1UpdateBound,
         [](const GX3Layer& l) -> std::optional<double> {
             if (const GX3TransformUnit3D* unit = l.transformUnit3D())
                 return unit->factor1();
             return std::nullopt;
         }},
        {"setFactor2_3DForLayer", kFactor2UpdateBound,
         [](const GX3Layer& l) -> std::optional<double> {
             if (const GX3TransformUnit3D* unit = l.transformUnit3D())
                 return unit->factor2();
             return std::nullopt;
         }},
        {"setFactor1_2DForLayer", kFactor1UpdateBound2D,
         [](const GX3Layer& l) -> std::optional<double> {
             if (const GX3TransformUnit2D* unit = l.transformUnit2D())
                 return unit->factor1();
             return std::nullopt;
         }},
    };
    const Kind& kind = kinds[int(which)];
    // The empty optional covers a null layer, a layer outside the document and a layer lacking the
    // envelope this row reads, so one test below refuses all three before an undo step is
    // registered.
    const std::optional<double> old =
        layer && indexOfLayer(layer) >= 0 ? kind.current(*layer) : std::optional<double>();
    if (!old) {
        qCWarning(lcDocument, "%s: no such envelope on the document's layers, nothing changed", kind.operation);
        return;
    }
    // A QPointer turns null when its object is destroyed, so an undo step that outlives the layer
    // does nothing.
    QPointer<GX3Layer> target(layer);
    registerUndo([this, which, target, old] {
        if (target)
            setAnchoredFactor(which, target, *old);
    });
    setValueWithKeyPathForLayer(asFloat(value), kind.key, layer);
    validateView();
}

void GX3Document::setFactor1_3DForLayer(GX3Layer* layer, double value)
{
    setAnchoredFactor(AnchoredFactor::Factor1_3D, layer, value);
}

void GX3Document::setFactor2_3DForLayer(GX3Layer* layer, double value)
{
    setAnchoredFactor(AnchoredFactor::Factor2_3D, layer, value);
}

void GX3Document::setFactor1_2DForLayer(GX3Layer* layer, double value)
{
    setAnchoredFactor(AnchoredFactor::Factor1_2D, layer, value);
}

void GX3Document::setTransformTypeForLayers(qint32 type, const QList<GX3Layer*>& layers)
{
    for (auto it = layers.crbegin(); it != layers.crend(); ++it) {
        GX3Layer* layer = *it;
        if (!layer)
            continue;
        // A 3D layer only changes its type. A 2D layer also gets a new grid built from the type
        // and its present size, so handle positions from the old grid are not carried over.
        if (layer->is3D())
            setTransformType3DForLayer(type, layer);
        else
            setTransformTypeWithSplineForLayer(type, GXSplines::splinesWithTransform(type, layer->size(), 0), layer);
    }
}

void GX3Document::setTransformType3DForLayer(qint32 type, GX3Layer* layer)
{
    setValueWithKeyPathForLayer(qint32(type), kType3DPath, layer);
}

void GX3Document::setTransformTypeWithSplineForLayer(qint32 type, std::shared_ptr<GXSplines> splines,
                                                     GX3Layer* layer)
{
    GX3TransformUnit2D* unit = layer && indexOfLayer(layer) >= 0 ? layer->transformUnit2D() : nullptr;
    if (!unit) {
        qCWarning(lcDocument) << "setTransformTypeWithSplineForLayer: no 2D envelope of the document's layers";
        return;
    }
    // The type goes in before the grid made for it, so the grid handed in is the one that stays,
    // whatever the type change does to the previous one.
    setValueWithKeyPathForLayer(qint32(type), kTypePath, layer);
    setSplinesForLayer(std::move(splines), layer);
}

void GX3Document::setSplinesForLayer(std::shared_ptr<GXSplines> splines, GX3Layer* layer)
{
    // The grid is an object, not a value: it is swapped, and the old one
    // kept for undo.
    GX3TransformUnit2D* unit = layer ? layer->transformUnit2D() : nullptr;
    if (!unit)
        return;
    // Null is a valid old state: undo then hands null back, and the envelope is without a grid
    // again.
    std::shared_ptr<GXSplines> old = currentGrid(*unit);
    QPointer<GX3Layer> target(layer);
    // The closure shares ownership of the old grid, which therefore lives as long as this step can
    // still be undone.
    registerUndo([this, target, old] {
        if (target)
            setSplinesForLayer(old, target);
    });
    // The raw pointer has to be read here, because the move further down empties the shared
    // pointer.
    m_recorder->recordObjectReplacement(layer, QStringLiteral("dataProvider2D.transformUnit.splines"), splines.get(),
                                        old.get());
    unit->setSplines(std::move(splines));
}

void GX3Document::setSegmentCountForLayerIndex(quint32 count, qsizetype index)
{
    if (!checkLayerIndex(index, "setSegmentCountForLayerIndex"))
        return;
    GX3Layer* layer = m_layers[size_t(index)].get();
    GX3TransformUnit2D* unit = layer->is3D() ? nullptr : layer->transformUnit2D();
    if (!unit) {
        qCWarning(lcDocument) << "setSegmentCountForLayerIndex: the layer has no 2D envelope, nothing changed";
        return;
    }
    // Type and size stay the same, but the grid is built anew with the wanted count and the
    // current one is swapped out whole. Undo and the action name come from the call below.
    setSplinesForLayerIndex(GXSplines::splinesWithTransform(unit->transformType(), layer->size(), count), index);
}

void GX3Document::setSplinesForLayerIndex(std::shared_ptr<GXSplines> splines, qsizetype index)
{
    if (!checkLayerIndex(index, "setSplinesForLayerIndex"))
        return;
    GX3Layer* layer = m_layers[size_t(index)].get();
    GX3TransformUnit2D* unit = layer->is3D() ? nullptr : layer->transformUnit2D();
    if (!unit) {
        qCWarning(lcDocument) << "setSplinesForLayerIndex: the layer has no 2D envelope, nothing changed";
        return;
    }
    std::shared_ptr<GXSplines> old = currentGrid(*unit);
    // The inverse finds its layer by index, not by pointer. It relies on the layer list having the
    // same order again when it runs, which holds as long as later changes to the list are undone
    // first.
    registerUndo([this, old, index] { setSplinesForLayerIndex(old, index); });
    m_recorder->recordObjectReplacement(layer, QStringLiteral("dataProvider2D.transformUnit.splines"), splines.get(),
                                        old.get());
    unit->setSplines(std::move(splines));
    validateView();
    m_undoManager->setActionName(tr("CHANGE_TRANSFORM"));
}

// ---- Envelope handles -------------------------------------------------------------------------

void GX3Document::undoMoveDotToPointForLayerIndex(const GXDot& dot, const QPointF& point, qsizetype index)
{
    if (!checkLayerIndex(index, "undoMoveDotToPointForLayerIndex"))
        return;
    const GXDot moved = dot;
    // Nothing is moved here; only the way back is registered. The dot handed in should carry the
    // handle's present position, since setPointInDotForLayerIndex reads from it where a redo has
    // to return to.
    registerUndo([this, point, moved, index] { setPointInDotForLayerIndex(point, moved, index); });
    validateView();
}

void GX3Document::setPointInDotForLayerIndex(const QPointF& point, const GXDot& dot, qsizetype index)
{
    if (!checkLayerIndex(index, "setPointInDotForLayerIndex"))
        return;
    // The old position is read from the caller's dot, not from the envelope. A dot at (0, 0) sent
    // to (10, 5) registers an inverse with the point (0, 0) and a dot at (10, 5), so running that
    // inverse registers (10, 5) as the next way back.
    const QPointF previous = dot.point();
    GXDot moved = dot;
    moved.setPoint(point);
    registerUndo([this, previous, moved, index] { setPointInDotForLayerIndex(previous, moved, index); });
    GX3LayerHandles::setDot(*m_layers[size_t(index)], moved);
    validateView();
}

void GX3Document::transformAllDotsForLayer(const QTransform& transform, GX3Layer* layer)
{
    GX3TransformUnit2D* unit =
        layer && indexOfLayer(layer) >= 0 && !layer->is3D() ? layer->transformUnit2D() : nullptr;
    // Only a grid-driven envelope has handles to carry along; the others
    // would be given a grid they never had.
    if (!unit || !unit->isSplineTransform()) {
        qCDebug(lcDocument) << "transformAllDotsForLayer: no envelope grid, nothing changed";
        return;
    }
    // Scaling one axis by 0, for example, puts handles on top of each other, and no transform
    // could part them again.
    if (!transform.isInvertible()) {
        qCWarning(lcDocument) << "transformAllDotsForLayer: a transform that cannot be undone refused";
        return;
    }
    // Undo applies the inverse transform instead of saved positions: a scale by 2 is taken back by
    // a scale by 0.5, exact up to rounding.
    const QTransform inverse = transform.inverted();
    QPointer<GX3Layer> target(layer);
    registerUndo([this, inverse, target] {
        if (target)
            transformAllDotsForLayer(inverse, target);
    });
    unit->transormAllDots(transform);
    validateView();
}

void GX3Document::setSizeOriginForLayer(const QSizeF& size, const QPointF& origin, GX3Layer* layer)
{
    if (!layer || indexOfLayer(layer) < 0) {
        qCWarning(lcDocument) << "setSizeOriginForLayer: no layer of the document, nothing changed";
        return;
    }
    validateView();
    // Both old values are read before either setter runs, so undo brings size and origin back
    // together in one step.
    const QSizeF oldSize = layer->size();
    const QPointF oldOrigin = layer->originPoint();
    QPointer<GX3Layer> target(layer);
    registerUndo([this, oldSize, oldOrigin, target] {
        if (target)
            setSizeOriginForLayer(oldSize, oldOrigin, target);
    });
    // With the origin set last, the position asked for holds even if resizing shifts the layer.
    layer->setSize(size);
    layer->setOriginPoint(origin);
}

// ---- Pen paths ------------------------------------------------------------------------------------

namespace {

// Any number other than 0 and 1 selects the second control point.
QPointF pointOfControl(const GXDot_pt& dot, int control)
{
    return control == 0 ? dot.point() : control == 1 ? dot.controlPoint1() : dot.controlPoint2();
}

} // namespace

GX3Document::PenLayerState GX3Document::penLayerState(const GX3Layer& layer)
{
    // Positions are not part of this state; the opposite edit brings those back. What is kept is
    // the frame, the tag of each point and the grid, if there is one.
    PenLayerState state;
    state.frame = layer.bounds();
    for (const PenDot& dot : GX3LayerPen::splineDots(layer))
        state.tags.append({dot, dot->tag()});
    // The grid is kept as saved data and not as a pointer, so later changes to the grid object do
    // not reach the record. Without a grid the field stays unset, which restoring reads as "remove
    // it".
    if (const GX3TransformUnit2D* unit = layer.transformUnit2D(); unit && unit->currentSplines())
        state.envelopeGrid = unit->currentSplines()->saveData();
    return state;
}

namespace {

// Puts the envelope's grid back as the pen state recorded it: the frame's
// re-fit and the drawing in between may have changed or made one.
void restorePenStateEnvelopeGrid(GX3Layer& layer, const std::optional<QVariantMap>& archived)
{
    GX3TransformUnit2D* unit = layer.transformUnit2D();
    if (!unit)
        return;
    if (!archived) {
        if (unit->currentSplines())
            unit->setSplines(nullptr);
        return;
    }
    // Equal data means nothing changed in between, and the existing grid object stays in use
    // instead of being replaced by a twin.
    if (unit->currentSplines() && unit->currentSplines()->saveData() == *archived)
        return;
    auto grid = std::make_shared<GXSplines>();
    // If the data does not load, the present grid stays.
    if (grid->loadData(*archived))
        unit->setSplines(std::move(grid));
}

} // namespace

void GX3Document::restorePenLayerState(GX3Layer* layer, const PenLayerState& state)
{
    if (!layer)
        return;
    // The state about to be replaced is taken first and registered as the inverse, so undo and
    // redo swap the two states back and forth.
    const PenLayerState current = penLayerState(*layer);
    QPointer<GX3Layer> target(layer);
    // The pointer is passed on unchecked here because the null test at the top of this method
    // catches a destroyed layer.
    registerUndo([this, target, current] { restorePenLayerState(target, current); });
    for (const auto& [dot, tag] : state.tags)
        dot->setTag(tag);
    if (GX3DataSource* source = layer->dataSource())
        source->setCacheInvalidate();
    layer->setBounds(state.frame);
    // The grid has to follow the frame: setting the bounds can re-fit the grid, which would spoil
    // a grid restored earlier.
    restorePenStateEnvelopeGrid(*layer, state.envelopeGrid);
    layer->setCacheInvalidate();
}

// The layer is dereferenced without a test, so callers check it first. They call this before their
// edit, while the old state is still there, and before registering the opposite edit, so that this
// restore runs after it on undo.
void GX3Document::registerPenLayerState(GX3Layer* layer)
{
    // The opposite edit puts the points back, but re-fits the frame to the
    // path's new bounds and may leave the start marks it set or cleared
    // (a removal that opens a sub-path, a closing repeat taken out): the
    // frame and every point's marks come back too, after the points.
    const PenLayerState state = penLayerState(*layer);
    QPointer<GX3Layer> target(layer);
    registerUndo([this, target, state] { restorePenLayerState(target, state); });
}

bool GX3Document::penLayerHoldsDot(GX3Layer* layer, const PenDot& dot, const char* operation) const
{
    // The null tests stand first because the path lookup dereferences the layer.
    if (layer && dot && indexOfLayer(layer) >= 0 && GX3LayerPen::indexOfPenSegment(*layer, dot.get()) != GX3LayerPen::kPenNotFound)
        return true;
    qCWarning(lcDocument, "%s: the point is not on a pen path of the document, nothing changed", operation);
    return false;
}

void GX3Document::movePenDot(const PenDot& dot, const QPointF& point, int control, bool reflect, bool snap)
{
    if (!dot) {
        qCWarning(lcDocument) << "movePenDot: no point, nothing changed";
        return;
    }
    // No layer is passed in, so no pen state is recorded: undo moves the point back and then
    // validates the layers, but restores no frame or marks, unlike movePenSegmentForLayer.
    registerUndo([this] { validateLayers(); });
    const QPointF current = pointOfControl(*dot, control);
    registerUndo([this, dot, current, control, reflect, snap] { movePenDot(dot, current, control, reflect, snap); });
    dot->movePenDotToPoint(point, control, reflect, snap);
    validateView();
}

void GX3Document::movePenSegmentForLayer(const PenDot& dot, const QPointF& point, int control, bool reflect,
                                         bool snap, GX3Layer* layer)
{
    if (!penLayerHoldsDot(layer, dot, "movePenSegmentForLayer"))
        return;
    registerUndo([this] { validateLayers(); });
    registerPenLayerState(layer);
    // Read before the move, for the same control that is about to change, since this is the
    // position undo returns to.
    const QPointF current = pointOfControl(*dot, control);
    QPointer<GX3Layer> target(layer);
    registerUndo([this, dot, current, control, reflect, snap, target] {
        if (target)
            movePenSegmentForLayer(dot, current, control, reflect, snap, target);
    });
    GX3LayerPen::movePenSegment(*layer, dot, point, control, reflect, snap);
    validateView();
}

void GX3Document::insertPenSegmentAtIndexForLayer(const PenDot& dot, qsizetype index, GX3Layer* layer)
{
    const PenDotList dots = layer && indexOfLayer(layer) >= 0 ? GX3LayerPen::splineDots(*layer) : PenDotList();
    // An index equal to the number of points is accepted and appends. A layer outside the document
    // yields an empty list above and is refused here.
    if (!layer || !dot || index < 0 || index > dots.size() || indexOfLayer(layer) < 0) {
        qCWarning(lcDocument, "insertPenSegmentAtIndexForLayer: index %lld or layer not usable, nothing changed",
                  qlonglong(index));
        return;
    }
    // A point closes its sub-path when it is the start of the point before
    // it: the start comes in once more as the closing repeat.
    const bool closes = index > 0 && GX3LayerPen::startDotForDot(*layer, dots[index - 1].get()) == dot;
    // Apart from the closing repeat, a point may be on the path only once. On A, B, C with A as
    // the start, inserting A at 3 closes the path, while inserting B at 3 is refused.
    if (!closes && dots.contains(dot)) {
        qCWarning(lcDocument) << "insertPenSegmentAtIndexForLayer: the point is on the path already, nothing changed";
        return;
    }
    registerUndo([this] { validateLayers(); });
    registerPenLayerState(layer);
    QPointer<GX3Layer> target(layer);
    // After closing, the same point is on the path twice, so the inverse has to name the index:
    // the point alone would not tell the repeat from the start.
    if (closes) {
        registerUndo([this, dot, index, target] {
            if (target)
                removeLastPenSegmentAtIndexForLayer(dot, index, target);
        });
    } else {
        // The mark is read before the insertion can change it. Undoing the insertion of a start
        // point asks the removal not to close the path; for other points it asks to close it.
        const bool closePath = !dot->isStart();
        registerUndo([this, dot, target, closePath] {
            if (target)
                removePenSegmentForLayer(dot, target, closePath);
        });
    }
    GX3LayerPen::insertPenSegment(*layer, dot, index);
    validateView();
}

void GX3Document::removeLastPenSegmentAtIndexForLayer(const PenDot& dot, qsizetype index, GX3Layer* layer)
{
    const PenDotList dots = layer && indexOfLayer(layer) >= 0 ? GX3LayerPen::splineDots(*layer) : PenDotList();
    // A null or foreign layer gives an empty list, so every index fails this test. The last
    // comparison makes sure the index still refers to the point the caller means.
    if (!dot || index < 0 || index >= dots.size() || dots[index] != dot) {
        qCWarning(lcDocument, "removeLastPenSegmentAtIndexForLayer: no such point at %lld, nothing changed",
                  qlonglong(index));
        return;
    }
    registerUndo([this] { validateLayers(); });
    registerPenLayerState(layer);
    QPointer<GX3Layer> target(layer);
    // The same index works both ways. In A, B, C, A the repeat is at 3; once it is gone, inserting
    // A at 3 appends it and is recognised as closing again.
    registerUndo([this, dot, index, target] {
        if (target)
            insertPenSegmentAtIndexForLayer(dot, index, target);
    });
    GX3LayerPen::removeLastPenSegment(*layer, dot.get(), index);
    validateView();
}

void GX3Document::removePenSegmentForLayer(const PenDot& dot, GX3Layer* layer, bool closePath)
{
    if (!penLayerHoldsDot(layer, dot, "removePenSegmentForLayer"))
        return;
    registerUndo([this] { validateLayers(); });
    registerPenLayerState(layer);
    // The opposite edit can only be registered after the removal, because the index to insert at
    // is its result. It is still the last one registered, so it runs first on undo.
    const qsizetype former = GX3LayerPen::removePenSegment(*layer, dot.get(), closePath);
    if (former != GX3LayerPen::kPenNotFound) {
        QPointer<GX3Layer> target(layer);
        registerUndo([this, dot, former, target] {
            if (target)
                insertPenSegmentAtIndexForLayer(dot, former, target);
        });
    }
    validateView();
}

void GX3Document::rearrangePenSegmentsForLayer(const PenDotList& dots, GX3Layer* layer)
{
    const PenDotList current = layer && indexOfLayer(layer) >= 0 ? GX3LayerPen::splineDots(*layer) : PenDotList();
    // A new order of the same points, each as often as before.
    const auto sortedByAddress = [](PenDotList list) {
        std::sort(list.begin(), list.end(), [](const PenDot& a, const PenDot& b) { return a.get() < b.get(); });
        return list;
    };
    // Sorting both lists by address makes them equal exactly when they hold the same points
    // equally often. For A, B, C, A the order A, C, B, A passes, while A, B, C is refused. A
    // foreign layer fails as an empty path.
    if (current.isEmpty() || sortedByAddress(current) != sortedByAddress(dots)) {
        qCWarning(lcDocument) << "rearrangePenSegmentsForLayer: not an order of the path's points, nothing changed";
        return;
    }
    registerUndo([this] { validateLayers(); });
    registerPenLayerState(layer);
    QPointer<GX3Layer> target(layer);
    registerUndo([this, current, target] {
        if (target)
            rearrangePenSegmentsForLayer(current, target);
    });
    GX3LayerPen::setSplineDots(*layer, dots);
    layer->setCacheInvalidate();
    validateView();
}

void GX3Document::reversePenSegmentsForLayer(const PenDotList& dots, GX3Layer* layer)
{
    // An empty list returns without a warning. Otherwise only the first point is checked for being
    // on the path.
    if (dots.isEmpty() || !penLayerHoldsDot(layer, dots.first(), "reversePenSegmentsForLayer"))
        return;
    // The position is taken before the reversal, since this point sits elsewhere afterwards.
    const qsizetype first = GX3LayerPen::indexOfPenSegment(*layer, dots.first().get());
    GX3LayerPen::reverseDots(*layer, dots);
    // The reversed stretch now starts with what was its last point: a
    // reversal from there puts it back, open sub-paths included.
    const PenDotList after = GX3LayerPen::splineDots(*layer);
    // If A, B, C, D becomes D, C, B, A, the index is 0 and the inverse starts from D. Should the
    // index lie beyond the new list, value() gives a null point, which the check above refuses
    // when undo runs.
    const PenDotList again{after.value(first)};
    QPointer<GX3Layer> target(layer);
    registerUndo([this, again, target] {
        if (target)
            reversePenSegmentsForLayer(again, target);
    });
    validateView();
}

void GX3Document::replacePenSegmentWithSegmentForLayer(const PenDot& oldDot, const PenDot& newDot, GX3Layer* layer)
{
    if (!newDot || !penLayerHoldsDot(layer, oldDot, "replacePenSegmentWithSegmentForLayer"))
        return;
    registerUndo([this] { validateLayers(); });
    registerPenLayerState(layer);
    QPointer<GX3Layer> target(layer);
    // The inverse is the same call with the two points swapped. The closure holds both, so the one
    // taken off the path stays alive for undo.
    registerUndo([this, oldDot, newDot, target] {
        if (target)
            replacePenSegmentWithSegmentForLayer(newDot, oldDot, target);
    });
    GX3LayerPen::replacePenSegment(*layer, oldDot.get(), newDot);
    validateView();
}

void GX3Document::setDotTagNonSymmetricForDot(bool flag, const PenDot& dot)
{
    if (!dot) {
        qCWarning(lcDocument) << "setDotTagNonSymmetricForDot: no point, nothing changed";
        return;
    }
    // The step is registered even if the flag already has this value, so each accepted call adds
    // one undo step.
    const bool old = dot->isNonSymmetric();
    registerUndo([this, old, dot] { setDotTagNonSymmetricForDot(old, dot); });
    dot->setIsNonSymmetric(flag);
    validateView();
}

void GX3Document::setDotTagStartForDot(bool flag, const PenDot& dot)
{
    if (!dot) {
        qCWarning(lcDocument) << "setDotTagStartForDot: no point, nothing changed";
        return;
    }
    // Only the mark on the point changes here; the order of points and the layer's frame are
    // neither touched nor recorded.
    const bool old = dot->isStart();
    registerUndo([this, old, dot] { setDotTagStartForDot(old, dot); });
    dot->setIsStart(flag);
    validateView();
}
