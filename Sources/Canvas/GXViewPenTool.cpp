// The pen tool on the canvas: drawing pen paths point by point, closing and
// joining sub-paths, splitting a segment, deleting points, and moving and
// converting points and handles. Every change of a layer goes through the
// document's pen operations, and a press, its drags and its release are one
// undo step. Points of a pen layer live in its path space (the layer's
// convertPointToLayer / convertPointFromLayer); without a pen layer the tool
// works in document units.

#include "Sources/Canvas/GXView.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Content/GX3PenDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Envelope/GXSplines.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerHandles.h"
#include "Sources/Core3/Layer/GX3LayerPenEditing.h"
#include "Sources/Foundation/GXDot_pt.h"
#include "Sources/Foundation/GXToolBox.h"
#include "Sources/Foundation/GraphicsContextAdditions.h"

#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <array>
#include <cmath>
#include <numbers>
#include <optional>

using PenToolDot = std::shared_ptr<GXDot_pt>;
using PenToolDotList = QList<PenToolDot>;

// What a pen press keeps until its release.
struct GXViewPenGesture
{
    enum class Kind { Ended, Pan, Shaping, Move, Convert };
    enum class MoveTarget { None, Point, Handle, SubPaths, RubberBand };
    Kind kind = Kind::Ended;
    QPointF click;  // the press in document units
    QPointF p;      // the press in the pen layer's path space (document units without one)
    double t = 0;   // the hit tolerance in the same space
    Qt::KeyboardModifiers pressModifiers;
    // Panning.
    QPoint pressGlobal;
    QPointF scrollAtPress;
    // Shaping.
    bool moved = false;
    // Moving and converting.
    MoveTarget target = MoveTarget::None;
    int handle = 0;
    bool click_ = true;
    QPointF previousDisplacement;
    QPointF previousLayerPoint;
    bool pathRegistered = false;
    bool groupOpen = false;
    bool validate = true;
};

namespace {

constexpr double kPenShapeMoveThreshold = 3.0;

PenToolDot newPenToolDot(const QPointF& point, bool start = false)
{
    auto dot = std::make_shared<GXDot_pt>(GXDot_pt::newPenDotForPoint(point));
    dot->setIsStart(start);
    return dot;
}

bool penListHolds(const GX3Layer* layer, const GXDot_pt* dot)
{
    return layer && dot && GX3LayerPen::indexOfPenSegment(*layer, dot) != GX3LayerPen::kPenNotFound;
}

// The handle square of the move and convert modes: lower and left edges
// inside, upper and right outside.
bool inPenHandleSquare(const QPointF& p, const QPointF& handle, double t)
{
    return p.x() >= handle.x() - t && p.x() < handle.x() + t && p.y() >= handle.y() - t && p.y() < handle.y() + t;
}

// The displacement turned to the nearest multiple of 45°, its length kept;
// the angle is counted from the y axis, halves rounded away from zero.
QPointF penConstrainedDisplacement(const QPointF& d)
{
    const double length = std::hypot(d.x(), d.y());
    const double step = std::numbers::pi / 4;
    const double a = std::round(std::atan2(d.x(), d.y()) / step) * step;
    return QPointF(length * std::sin(a), length * std::cos(a));
}

// The whole pen path of a layer as it stands: the order of its points,
// each point's value, and the layer's frame.
struct PenPathRecord
{
    PenToolDotList order;
    PenToolDotList copies;
    QRectF frame;
    // The envelope's grid as archived; nothing when the layer had none.
    std::optional<QVariantMap> envelopeGrid;
};

PenPathRecord penPathRecordOf(const GX3Layer& layer)
{
    PenPathRecord record;
    record.frame = layer.bounds();
    record.order = GX3LayerPen::splineDots(layer);
    record.copies.reserve(record.order.size());
    for (const PenToolDot& dot : std::as_const(record.order))
        record.copies.append(std::make_shared<GXDot_pt>(*dot));
    if (const GX3TransformUnit2D* unit = layer.transformUnit2D(); unit && unit->currentSplines())
        record.envelopeGrid = unit->currentSplines()->saveData();
    return record;
}

void registerPenPathRecord(GX3Document* document, GX3Layer* layer);

void restorePenPathRecord(GX3Document* document, GX3Layer* layer, const PenPathRecord& record)
{
    if (!document || !layer || document->indexOfLayer(layer) < 0)
        return;
    // Redo puts back what undo replaces.
    registerPenPathRecord(document, layer);
    GX3LayerPen::setSplineDots(*layer, record.order);
    for (qsizetype i = 0; i < record.order.size(); ++i)
        *record.order[i] = *record.copies[i];
    if (GX3DataSource* source = layer->dataSource())
        source->setCacheInvalidate();
    layer->setBounds(record.frame);
    if (GX3TransformUnit2D* unit = layer->transformUnit2D()) {
        if (!record.envelopeGrid) {
            if (unit->currentSplines())
                unit->setSplines(nullptr);
        } else if (!unit->currentSplines() || unit->currentSplines()->saveData() != *record.envelopeGrid) {
            auto grid = std::make_shared<GXSplines>();
            if (grid->loadData(*record.envelopeGrid))
                unit->setSplines(std::move(grid));
        }
    }
    layer->setCacheInvalidate();
    document->validateLayers();
    document->validateView();
}

// One undo action that gives the layer's pen path back as it is now, so
// that the direct edits of a drag that follow undo together.
void registerPenPathRecord(GX3Document* document, GX3Layer* layer)
{
    if (!document || !layer || GX3LayerPen::splineDots(*layer).isEmpty())
        return;
    const PenPathRecord record = penPathRecordOf(*layer);
    QPointer<GX3Document> owner(document);
    QPointer<GX3Layer> target(layer);
    document->undoManager()->prepareWithInvocationTarget(
        document, [owner, target, record] { restorePenPathRecord(owner, target, record); });
}

// The list with the sub-path holding `moved` taken out and put back right
// after (or right before) the sub-path holding `anchor`; nothing when it is
// already there or either point is not on the path. A sub-path runs from
// its start point to the entry before the next start point, its closing
// repeat included.
std::optional<PenToolDotList> penSubPathsBroughtTogether(const PenToolDotList& dots, const GXDot_pt* anchor,
                                                         const GXDot_pt* moved, bool after)
{
    QList<qsizetype> subPathOf;
    subPathOf.reserve(dots.size());
    const GXDot_pt* currentStart = dots.isEmpty() ? nullptr : dots.first().get();
    qsizetype counter = 0;
    for (const PenToolDot& dot : dots) {
        if (dot->isStart() && dot.get() != currentStart) {
            currentStart = dot.get();
            ++counter;
        }
        subPathOf.append(counter);
    }
    const auto subPathIndexOf = [&](const GXDot_pt* dot) -> qsizetype {
        for (qsizetype i = 0; i < dots.size(); ++i)
            if (dots[i].get() == dot)
                return subPathOf[i];
        return -1;
    };
    const qsizetype anchorPath = subPathIndexOf(anchor);
    const qsizetype movedPath = subPathIndexOf(moved);
    if (anchorPath < 0 || movedPath < 0 || anchorPath == movedPath)
        return std::nullopt;
    if (movedPath == anchorPath + (after ? 1 : -1))
        return std::nullopt;
    PenToolDotList block;
    PenToolDotList rest;
    for (qsizetype i = 0; i < dots.size(); ++i)
        (subPathOf[i] == movedPath ? block : rest).append(dots[i]);
    // Where the anchor's sub-path begins or ends in what is left.
    qsizetype at = after ? 0 : rest.size();
    for (qsizetype i = 0; i < dots.size(); ++i) {
        if (subPathOf[i] != anchorPath)
            continue;
        const qsizetype inRest = i - (movedPath < anchorPath ? block.size() : 0);
        at = after ? inRest + 1 : std::min(at, inRest);
    }
    PenToolDotList result = rest.mid(0, at);
    result += block;
    result += rest.mid(at);
    return result;
}

} // namespace

// ---- Operations -------------------------------------------------------------------------

void GXView::penToolCreate(QObject* sender)
{
    Q_UNUSED(sender);
    setPtOperation(3);
    m_operationDot.reset();
    m_ptSelectedDots.clear();
    updateServiceLayer();
}

void GXView::penToolDone(QObject* sender)
{
    Q_UNUSED(sender);
    setPtOperation(0);
    updateServiceLayer();
}

void GXView::penToolMove(QObject* sender)
{
    Q_UNUSED(sender);
    if (!m_ptOperationLayer && selectedLayer())
        m_ptOperationLayer = selectedLayer();
    if (m_ptOperationLayer)
        setPtOperation(4);
    updateServiceLayer();
}

void GXView::penToolConvertDot(QObject* sender)
{
    Q_UNUSED(sender);
    setPtOperation(5);
}

// ---- Path edits -----------------------------------------------------------------------------

bool GXView::insertPoint(const QPointF& point, double sensitivity)
{
    GX3Layer* layer = m_ptOperationLayer;
    if (!layer || !m_document)
        return false;
    const PenToolDotList dots = GX3LayerPen::splineDots(*layer);
    const qsizetype n = dots.size();
    if (n < 2)
        return false;
    const QRectF box(point - QPointF(1.5 * sensitivity, 1.5 * sensitivity), QSizeF(3 * sensitivity, 3 * sensitivity));
    for (qsizetype k = n - 1; k >= 1; --k) {
        const PenToolDot a = dots[k - 1];
        const PenToolDot b = dots[k];
        // A start point that is not a closing repeat begins a sub-path of
        // its own: no segment leads to it.
        if (a == b || (b->isStart() && dots.indexOf(b) == k))
            continue;
        const std::array<QPointF, 4> curve{a->point(), a->controlPoint2(), b->controlPoint1(), b->point()};
        double t = 0;
        if (!GXToolBox::intersectsCurve(curve, box, &t))
            continue;
        const double w = t;
        const double u = 1 - t;
        const QPointF q0 = w * curve[0] + u * curve[1];
        const QPointF q1 = w * curve[1] + u * curve[2];
        const QPointF q2 = w * curve[2] + u * curve[3];
        const QPointF r0 = w * q0 + u * q1;
        const QPointF r1 = w * q1 + u * q2;
        const QPointF s = w * r0 + u * r1;

        auto newA = std::make_shared<GXDot_pt>(*a);
        newA->setControlPoint2(q0);
        // A curved segment keeps its shape only with both inner handles; a
        // straight one (its handles on its ends) gets a corner point.
        auto middle = newPenToolDot(s);
        if (a->controlPoint2() != a->point() || b->controlPoint1() != b->point()) {
            middle->setControlPoint1(r0);
            middle->setControlPoint2(r1);
        }
        auto newB = std::make_shared<GXDot_pt>(*b);
        newB->setControlPoint1(q2);
        m_document->replacePenSegmentWithSegmentForLayer(a, newA, layer);
        m_document->replacePenSegmentWithSegmentForLayer(b, newB, layer);
        m_document->insertPenSegmentAtIndexForLayer(middle, k, layer);
        return true;
    }
    return false;
}

void GXView::removeSelectedPenSegment()
{
    GX3Layer* layer = m_ptOperationLayer;
    if (layer && m_document) {
        PenToolDotList doomed = m_ptSelectedDots;
        if (doomed.isEmpty() && !m_ptSelectedPaths.isEmpty()) {
            for (const qsizetype index : std::as_const(m_ptSelectedPaths))
                doomed += GX3LayerPen::dotsForPathIndex(*layer, index).value_or(PenToolDotList());
            m_ptSelectedPaths.clear();
        }
        // The removals' own inverses put the points back but not a cut
        // loop's closing repeat: the whole path is registered first.
        if (!doomed.isEmpty())
            registerPenPathRecord(m_document, layer);
        for (const PenToolDot& dot : std::as_const(doomed))
            m_document->removePenSegmentForLayer(dot, layer, false);
    }
    m_ptSelectedDots.clear();
    updateServiceLayer();
}

void GXView::reverseSelectedPaths(QObject* sender)
{
    Q_UNUSED(sender);
    GX3Layer* layer = selectedLayer();
    if (!layer || !m_document)
        return;
    for (const qsizetype index : QList<qsizetype>(m_ptSelectedPaths)) {
        const PenToolDotList dots = GX3LayerPen::dotsForPathIndex(*layer, index).value_or(PenToolDotList());
        if (dots.isEmpty())
            continue;
        const qsizetype k = GX3LayerPen::indexOfPenSegment(*layer, dots.first().get());
        m_document->reversePenSegmentsForLayer(dots, layer);
        m_document->setDotTagStartForDot(false, dots.first());
        const PenToolDotList after = GX3LayerPen::splineDots(*layer);
        if (k >= 0 && k < after.size())
            m_document->setDotTagStartForDot(true, after[k]);
    }
}

// ---- The overlay's handle marks ------------------------------------------------------------

QPainterPath GXView::controlPointBezierPathForDot(const GXDot_pt& dot, const GX3Layer* layer, const QPointF& origin,
                                                  const QPainter& painter) const
{
    const double diameter = (GXDot::dotSize() - 2) * currentScale();
    const auto toCanvas = [layer](const QPointF& point) { return layer ? GX3LayerPen::convertPointFromLayer(*layer, point) : point; };
    QPainterPath path;
    const QPointF c1 = toCanvas(dot.controlPoint1());
    const QPointF c2 = toCanvas(dot.controlPoint2());
    for (const QPointF& c : {c1, c2}) {
        QRectF box = centerScanRect(QRectF(c - QPointF(diameter / 2, diameter / 2), QSizeF(diameter, diameter)));
        box.moveTopLeft(GraphicsContextAdditions::prettyPoint(painter, box.topLeft()));
        path.addEllipse(box);
    }
    const QPointF start = layer ? toCanvas(dot.point()) : origin;
    path.moveTo(start);
    path.lineTo(c1);
    path.moveTo(start);
    path.lineTo(c2);
    return path;
}

// ---- The press ---------------------------------------------------------------------------------

void GXView::penToolPress(const QPointF& click, Qt::KeyboardModifiers modifiers, bool doubleClick)
{
    if (!m_document)
        return;
    // A gesture whose release never came ends here.
    if (m_penGesture)
        endPenGesture();
    auto gesture = std::make_shared<GXViewPenGesture>();
    gesture->click = click;
    gesture->pressModifiers = modifiers;
    GX3Layer* layer = m_ptOperationLayer;
    double t = GXDot::dotSize() * currentScale();
    if (layer) {
        const QRectF box = QRectF(GX3LayerPen::convertPointToLayer(*layer, click - QPointF(t, t)),
                                  GX3LayerPen::convertPointToLayer(*layer, click + QPointF(t, t)))
                               .normalized();
        t = std::max(box.width() / 2, box.height() / 2);
    }
    gesture->t = t;
    gesture->p = layer ? GX3LayerPen::convertPointToLayer(*layer, click) : click;

    if (doubleClick) {
        // Ends the path: the top layer selected (which may end the tool
        // through the window's selection rule), drawing back to create.
        if (m_document->layerCount() > 0)
            selectLayerAtIndex(m_document->layerCount() - 1);
        m_operationDot.reset();
        if (m_ptOperation == 1 || m_ptOperation == 2)
            setPtOperation(3);
        else
            penToolDone(nullptr);
        updateServiceLayer();
        return;
    }

    m_penGesture = gesture;
    grabMouse();
    m_isMouseDragging = true;
    if (m_panHandMode) {
        gesture->kind = GXViewPenGesture::Kind::Pan;
        gesture->validate = false;
        gesture->pressGlobal = QCursor::pos();
        if (QScrollArea* area = scrollArea())
            gesture->scrollAtPress = QPointF(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
        resetCursorRects(click);
        return;
    }
    // The whole press is one undo step.
    m_document->undoManager()->beginUndoGrouping();
    gesture->groupOpen = true;
    switch (m_ptOperation) {
    case 1:
    case 2:
    case 3:
        penDrawingPress(*gesture);
        break;
    case 4:
        penMovePress(*gesture);
        break;
    case 5:
        penConvertPress(*gesture);
        break;
    default:
        break;
    }
}

void GXView::penDrawingPress(GXViewPenGesture& gesture)
{
    GX3Layer* layer = m_ptOperationLayer;
    const PenToolDotList hits = layer ? GX3LayerPen::pickDot(*layer, gesture.p, gesture.t, false) : PenToolDotList();
    const PenToolDot hit = hits.value(0);
    const PenToolDot operation = m_operationDot;

    if (!hit) {
        if (m_ptOperation == 3 && layer && GX3LayerPen::splineDots(*layer).size() >= 2 && insertPoint(gesture.p, gesture.t)) {
            updateServiceLayer();
            return;
        }
        if (layer && !operation) {
            // A first point waits, not yet in the layer.
            m_operationDot = newPenToolDot(gesture.p, true);
            setPtOperation(1);
        } else if (layer) {
            const PenToolDot next = newPenToolDot(gesture.p);
            if (m_ptOperation == 1) {
                // A waiting first point starts a new sub-path at the end.
                if (!penListHolds(layer, operation.get())) {
                    operation->setIsStart(true);
                    m_document->insertPenSegmentAtIndexForLayer(operation, GX3LayerPen::splineDots(*layer).size(), layer);
                }
                const PenToolDot end = GX3LayerPen::endDotForDot(*layer, operation.get());
                const qsizetype index = end ? GX3LayerPen::indexOfPenSegment(*layer, end.get()) : GX3LayerPen::kPenNotFound;
                if (index == GX3LayerPen::kPenNotFound)
                    return;
                m_document->insertPenSegmentAtIndexForLayer(next, index + 1, layer);
            } else {
                const qsizetype index = GX3LayerPen::indexOfPenSegment(*layer, operation.get());
                if (index == GX3LayerPen::kPenNotFound)
                    return;
                next->setIsStart(true);
                m_document->insertPenSegmentAtIndexForLayer(next, index, layer);
            }
            m_operationDot = next;
        } else {
            setPtOperation(1);
            if (!operation) {
                m_operationDot = newPenToolDot(gesture.click, true);
            } else {
                // The second point makes the layer, on top, selected.
                std::shared_ptr<GX3Layer> made = GX3LayerPen::newPenLayerForDot(operation);
                m_ptOperationLayer = made.get();
                const PenToolDot next = newPenToolDot(gesture.click);
                GX3LayerPen::addPenSegment(*made, next);
                m_operationDot = next;
                const qsizetype index = m_document->layerCount();
                m_document->insertLayerWithUndo(made, index);
                setSelectedLayerIndexes(IndexSet{index});
            }
        }
        penShapingStart(gesture);
        return;
    }

    const bool noPredecessor = !GX3LayerPen::prevToDot(*layer, hit.get());
    const bool noSuccessor = !GX3LayerPen::nextToDot(*layer, hit.get());
    // Closing and joining need an operation point on the path; an open end
    // pressed without one is continued from.
    const bool joinable = penListHolds(layer, operation.get());
    if (joinable && m_ptOperation == 1 && noPredecessor) {
        penJoin(gesture, hit, 'A');
    } else if (joinable && m_ptOperation == 1 && noSuccessor && hit != operation) {
        penJoin(gesture, hit, 'B');
    } else if (joinable && m_ptOperation == 2 && noSuccessor) {
        penJoin(gesture, hit, 'C');
    } else if (joinable && m_ptOperation == 2 && noPredecessor && hit != operation) {
        penJoin(gesture, hit, 'D');
    } else if ((m_ptOperation == 3 || !joinable) && (noPredecessor || noSuccessor)) {
        // Continue drawing from the open end.
        m_operationDot = hit;
        setPtOperation(noSuccessor ? 1 : 2);
        updateServiceLayer();
    } else {
        // Delete the point, or the selected points when it is one of them;
        // the neighbours close up.
        registerPenPathRecord(m_document, layer);
        if (m_ptSelectedDots.contains(hit)) {
            const PenToolDotList selected = m_ptSelectedDots;
            for (const PenToolDot& dot : selected)
                m_document->removePenSegmentForLayer(dot, layer, true);
            m_ptSelectedDots.clear();
        } else {
            m_document->removePenSegmentForLayer(hit, layer, true);
        }
        if (hit == operation)
            m_operationDot.reset();
        updateServiceLayer();
    }
}

void GXView::penJoin(GXViewPenGesture& gesture, const PenToolDot& hit, char row)
{
    GX3Layer* layer = m_ptOperationLayer;
    const PenToolDot operation = m_operationDot;
    const bool after = GX3LayerPen::indexOfPenSegment(*layer, hit.get()) > GX3LayerPen::indexOfPenSegment(*layer, operation.get());
    const auto start = [layer](const PenToolDot& dot) { return GX3LayerPen::startDotForDot(*layer, dot.get()); };
    const auto end = [layer](const PenToolDot& dot) { return GX3LayerPen::endDotForDot(*layer, dot.get()); };
    // The whole path once: reversals change the order and the handles.
    const auto snapshot = [this, &gesture] { penRegisterPathOnce(gesture); };
    const auto reverseFrom = [layer](const PenToolDot& dot) {
        if (dot)
            GX3LayerPen::reorderPathStartingWithDot(*layer, dot.get());
    };
    const auto mark = [this](const PenToolDot& dot, bool flag) {
        if (dot)
            m_document->setDotTagStartForDot(flag, dot);
    };
    // A join makes the other sub-path continue the one listed in front of
    // it: a sub-path that lies farther away in the list is first brought
    // next to the operation point's own (after it or before it, as it lay).
    const bool closes = (row == 'A' && end(hit) == operation) || (row == 'C' && start(hit) == operation);
    if (!closes) {
        // Every join records the whole path first (also the rows that only
        // move start marks): the frame and the envelope come back with it.
        snapshot();
        if (const std::optional<PenToolDotList> together =
                penSubPathsBroughtTogether(GX3LayerPen::splineDots(*layer), operation.get(), hit.get(), after))
            GX3LayerPen::setSplineDots(*layer, *together);
    }

    if (row == 'A') {
        // Row A: the press is on the first point of a sub-path.
        if (end(hit) == operation) {
            m_document->insertPenSegmentAtIndexForLayer(hit, GX3LayerPen::indexOfPenSegment(*layer, operation.get()) + 1, layer);
            m_operationDot = hit;
            penShapingStart(gesture);
            return;
        }
        if (after) {
            mark(hit, false);
        } else {
            snapshot();
            const PenToolDot e = end(hit);
            reverseFrom(hit);
            mark(hit, false);
            mark(e, true);
            const PenToolDot s = start(operation);
            reverseFrom(s);
            mark(operation, false);
            mark(s, false);
        }
    } else if (row == 'B') {
        // Row B: on the last point of another sub-path.
        snapshot();
        const PenToolDot s = after ? start(hit) : start(operation);
        reverseFrom(s);
        mark(after ? hit : operation, false);
        mark(s, false);
    } else if (row == 'C') {
        // Row C: the press is on the last point of a sub-path.
        if (start(hit) == operation) {
            // The last point comes in once more in front, as the new start;
            // the document takes no point twice but for a closing repeat
            // behind, so the whole path is registered and the layer edited.
            snapshot();
            hit->setIsStart(true);
            GX3LayerPen::insertPenSegment(*layer, hit, GX3LayerPen::indexOfPenSegment(*layer, operation.get()));
            m_document->validateView();
            m_operationDot = hit;
            penShapingStart(gesture);
            return;
        }
        if (after) {
            snapshot();
            const PenToolDot s = start(hit);
            const PenToolDot e = end(operation);
            reverseFrom(operation);
            mark(operation, false);
            mark(e, true);
            reverseFrom(s);
            mark(hit, false);
            mark(s, false);
        } else {
            mark(operation, false);
        }
    } else {
        // Row D: on the first point of another sub-path.
        snapshot();
        if (after) {
            const PenToolDot e = end(operation);
            reverseFrom(operation);
            mark(operation, false);
            mark(e, true);
            mark(hit, false);
        } else {
            const PenToolDot e = end(hit);
            reverseFrom(hit);
            mark(hit, false);
            mark(e, true);
            mark(operation, false);
        }
    }
    layer->setCacheInvalidate();
    m_document->validateView();
    setPtOperation(3);
    m_operationDot.reset();
    penShapingStart(gesture);
}

// ---- Shaping a handle while drawing -----------------------------------------------------------

void GXView::penShapingStart(GXViewPenGesture& gesture)
{
    gesture.kind = GXViewPenGesture::Kind::Shaping;
    if (m_operationDot)
        m_ptSelectedDots = {m_operationDot};
    updateServiceLayer();
    gesture.moved = false;
}

void GXView::penShapingDrag(GXViewPenGesture& gesture, const QPointF& point, Qt::KeyboardModifiers modifiers)
{
    GX3Layer* layer = m_ptOperationLayer;
    const QPointF inLayer = layer ? GX3LayerPen::convertPointToLayer(*layer, point) : point;
    if (std::hypot(point.x() - gesture.click.x(), point.y() - gesture.click.y()) > kPenShapeMoveThreshold)
        gesture.moved = true;
    const PenToolDot dot = m_operationDot;
    if (dot) {
        const int control = m_ptOperation == 2 ? GXDot_pt::MoveControlPoint1 : GXDot_pt::MoveControlPoint2;
        const bool snap = modifiers & Qt::ShiftModifier;
        const bool onPath = penListHolds(layer, dot.get());
        if (onPath)
            penRegisterPathOnce(gesture);
        if (onPath && gesture.moved) {
            auto* source = qobject_cast<GX3PenDataSource*>(layer->dataSource());
            const QRectF before = source ? source->bounds() : QRectF();
            dot->movePenDotToPoint(inLayer, control, true, snap);
            GX3LayerHandles::normalizeBoundsUsingOldSourceRect(*layer, before);
        } else {
            dot->movePenDotToPoint(inLayer, control, true, snap);
            // Not re-fitted, but the outline learns of the change.
            if (onPath && layer->dataSource())
                layer->dataSource()->setCacheInvalidate();
        }
    }
    updateServiceLayer();
}

// ---- Move mode -------------------------------------------------------------------------------

void GXView::penMovePress(GXViewPenGesture& gesture)
{
    gesture.kind = GXViewPenGesture::Kind::Move;
    GX3Layer* layer = m_ptOperationLayer;
    const QPointF p = gesture.p;
    const double t = gesture.t;
    const PenToolDotList hits = layer ? GX3LayerPen::pickDot(*layer, p, t, false) : PenToolDotList();
    const PenToolDot hit = hits.value(0);
    gesture.handle = 0;
    bool handleHit = false;
    if (layer && !m_ptSelectedDots.isEmpty() && !hit) {
        for (const PenToolDot& dot : std::as_const(m_ptSelectedDots)) {
            const PenToolDot previous = GX3LayerPen::prevToDot(*layer, dot.get());
            const PenToolDot next = GX3LayerPen::nextToDot(*layer, dot.get());
            const std::array<std::tuple<PenToolDot, int, QPointF>, 4> candidates{
                std::tuple{dot, 1, dot->controlPoint1()},
                std::tuple{dot, 2, dot->controlPoint2()},
                std::tuple{previous, 2, previous ? previous->controlPoint2() : QPointF()},
                std::tuple{next, 1, next ? next->controlPoint1() : QPointF()}};
            for (const auto& [owner, number, handle] : candidates) {
                if (owner && inPenHandleSquare(p, handle, t)) {
                    m_operationDot = owner;
                    gesture.handle = number;
                    handleHit = true;
                    break;
                }
            }
            if (handleHit)
                break;
        }
    }
    const bool shift = gesture.pressModifiers & Qt::ShiftModifier;
    if (hit) {
        if (shift) {
            if (m_ptSelectedDots.isEmpty())
                m_ptSelectedDots = hits;
            else if (!m_ptSelectedDots.contains(hit))
                m_ptSelectedDots += hits;
        } else if (m_ptSelectedDots.isEmpty() || !m_ptSelectedDots.contains(hit)) {
            m_ptSelectedDots = hits;
        }
        m_operationDot = hit;
    }
    if (m_ptSelectedDots.isEmpty() && m_operationDot)
        m_ptSelectedDots = {m_operationDot};
    else if (!m_ptSelectedDots.isEmpty() && !hit && !handleHit)
        m_operationDot.reset();

    const QList<qsizetype> picked = layer ? GX3LayerPen::pickPath(*layer, p) : QList<qsizetype>();
    if (m_ptSelectedPaths.isEmpty() || picked.isEmpty() || !m_ptSelectedPaths.contains(picked.first())) {
        m_ptSelectedPaths = picked;
        NotificationCenter::defaultCenter().post(GXptSelectionDidChangeNotification, this);
    }

    gesture.previousDisplacement = QPointF();
    gesture.previousLayerPoint = p;
    if (m_operationDot) {
        gesture.target = gesture.handle ? GXViewPenGesture::MoveTarget::Handle : GXViewPenGesture::MoveTarget::Point;
    } else if (!m_ptSelectedPaths.isEmpty()) {
        gesture.target = GXViewPenGesture::MoveTarget::SubPaths;
    } else {
        gesture.target = GXViewPenGesture::MoveTarget::RubberBand;
        if (!shift)
            m_ptSelectedDots.clear();
        m_dragInfo[QStringLiteral("type")] = QStringLiteral("dragSelection");
        m_dragInfo[QStringLiteral("status")] = QStringLiteral("start");
        m_dragInfo[QStringLiteral("beginPoint")] = gesture.click;
    }
    updateServiceLayer();
}

void GXView::penMoveDrag(GXViewPenGesture& gesture, const QPointF& point, Qt::KeyboardModifiers modifiers)
{
    GX3Layer* layer = m_ptOperationLayer;
    const QPointF inLayer = layer ? GX3LayerPen::convertPointToLayer(*layer, point) : point;
    const bool shift = modifiers & Qt::ShiftModifier;
    auto* source = layer ? qobject_cast<GX3PenDataSource*>(layer->dataSource()) : nullptr;
    switch (gesture.target) {
    case GXViewPenGesture::MoveTarget::RubberBand: {
        const QRectF band = GXToolBox::boundsForArrayPoints({gesture.click, point});
        const PenToolDotList dots = layer ? GX3LayerPen::pickDotInRect(*layer, band, true) : PenToolDotList();
        if (shift && !m_ptSelectedDots.isEmpty()) {
            for (const PenToolDot& dot : dots)
                if (!m_ptSelectedDots.contains(dot))
                    m_ptSelectedDots.append(dot);
        } else {
            m_ptSelectedDots = dots;
        }
        const QList<qsizetype> paths = layer ? GX3LayerPen::intersectPathWithRect(*layer, band) : QList<qsizetype>();
        if (shift && !m_ptSelectedPaths.isEmpty()) {
            for (const qsizetype index : paths)
                if (!m_ptSelectedPaths.contains(index))
                    m_ptSelectedPaths.append(index);
        } else {
            m_ptSelectedPaths = paths;
        }
        m_dragInfo[QStringLiteral("status")] = QStringLiteral("continue");
        m_dragInfo[QStringLiteral("endPoint")] = point;
        NotificationCenter::defaultCenter().post(GXptSelectionDidChangeNotification, this);
        break;
    }
    case GXViewPenGesture::MoveTarget::Handle:
        if (source && penListHolds(layer, m_operationDot.get())) {
            penRegisterPathOnce(gesture);
            GX3LayerPen::movePenSegment(*layer, m_operationDot, inLayer, gesture.handle, false, shift);
        }
        break;
    case GXViewPenGesture::MoveTarget::Point: {
        if (!source)
            break;
        QPointF d = inLayer - gesture.p;
        if (shift)
            d = penConstrainedDisplacement(d);
        penRegisterPathOnce(gesture);
        // All points move, then the frame is fitted once.
        const QRectF before = source->bounds();
        for (const PenToolDot& dot : std::as_const(m_ptSelectedDots)) {
            if (penListHolds(layer, dot.get()))
                dot->movePenDotToPoint(dot->point() - gesture.previousDisplacement + d, GXDot_pt::MovePoint, false,
                                       shift);
        }
        GX3LayerHandles::normalizeBoundsUsingOldSourceRect(*layer, before);
        gesture.previousDisplacement = d;
        break;
    }
    case GXViewPenGesture::MoveTarget::SubPaths: {
        if (!source)
            break;
        penRegisterPathOnce(gesture);
        const QPointF step = inLayer - gesture.previousLayerPoint;
        const QRectF before = source->bounds();
        for (const qsizetype index : std::as_const(m_ptSelectedPaths)) {
            for (const PenToolDot& dot : GX3LayerPen::dotsForPathIndex(*layer, index).value_or(PenToolDotList()))
                dot->movePenDotToPoint(dot->point() + step, GXDot_pt::MovePoint, false, shift);
        }
        GX3LayerHandles::normalizeBoundsUsingOldSourceRect(*layer, before);
        break;
    }
    case GXViewPenGesture::MoveTarget::None:
        break;
    }
    updateServiceLayer();
    gesture.previousLayerPoint = inLayer;
}

// ---- Convert mode ----------------------------------------------------------------------------

void GXView::penConvertPress(GXViewPenGesture& gesture)
{
    gesture.kind = GXViewPenGesture::Kind::Convert;
    GX3Layer* layer = m_ptOperationLayer;
    const PenToolDotList hits = layer ? GX3LayerPen::pickDot(*layer, gesture.p, gesture.t, false) : PenToolDotList();
    m_ptSelectedDots = hits;
    m_operationDot = hits.value(0);
    gesture.handle = 0;
    if (!m_operationDot && layer) {
        // The whole list: the last handle hit wins.
        for (const PenToolDot& dot : GX3LayerPen::splineDots(*layer)) {
            if (inPenHandleSquare(gesture.p, dot->controlPoint1(), gesture.t)) {
                m_operationDot = dot;
                gesture.handle = 1;
            }
            if (inPenHandleSquare(gesture.p, dot->controlPoint2(), gesture.t)) {
                m_operationDot = dot;
                gesture.handle = 2;
            }
        }
    }
    if (m_operationDot)
        m_document->setDotTagNonSymmetricForDot(gesture.handle != 0, m_operationDot);
    gesture.click_ = true;
    updateServiceLayer();
}

void GXView::penConvertDrag(GXViewPenGesture& gesture, const QPointF& point, Qt::KeyboardModifiers modifiers)
{
    GX3Layer* layer = m_ptOperationLayer;
    if (m_operationDot && penListHolds(layer, m_operationDot.get())) {
        const QPointF inLayer = GX3LayerPen::convertPointToLayer(*layer, point);
        const bool shift = modifiers & Qt::ShiftModifier;
        penRegisterPathOnce(gesture);
        if (gesture.handle)
            GX3LayerPen::movePenSegment(*layer, m_operationDot, inLayer, gesture.handle, false, shift);
        else
            GX3LayerPen::movePenSegment(*layer, m_operationDot, inLayer, GXDot_pt::MoveControlPoint2, true, shift);
    }
    gesture.click_ = false;
    updateServiceLayer();
}

void GXView::penConvertRelease(GXViewPenGesture& gesture)
{
    GX3Layer* layer = m_ptOperationLayer;
    const PenToolDot dot = m_operationDot;
    if (dot && !gesture.click_) {
        m_ptSelectedDots = {dot};
        m_operationDot.reset();
    } else if (dot) {
        auto converted = newPenToolDot(dot->point());
        converted->setTag(dot->tag());
        if (!dot->isSplineDot()) {
            // Smooth: handles along the line between the neighbours on the
            // point's own sub-path, a tenth of its length each way.
            const PenToolDot previous = layer ? GX3LayerPen::prevToDot(*layer, dot.get()) : nullptr;
            const PenToolDot next = layer ? GX3LayerPen::nextToDot(*layer, dot.get()) : nullptr;
            const QPointF d = ((next ? next : dot)->point() - (previous ? previous : dot)->point()) / 10.0;
            converted->setControlPoint1(dot->point() - d);
            converted->setControlPoint2(dot->point() + d);
        }
        if (penListHolds(layer, dot.get())) {
            m_document->replacePenSegmentWithSegmentForLayer(dot, converted, layer);
            m_operationDot = converted;
        }
    }
    update();
    updateServiceLayer();
}

// ---- Drags and the release ---------------------------------------------------------------------

void GXView::penRegisterPathOnce(GXViewPenGesture& gesture)
{
    if (gesture.pathRegistered || !m_ptOperationLayer || !m_document)
        return;
    gesture.pathRegistered = true;
    registerPenPathRecord(m_document, m_ptOperationLayer);
}

void GXView::penToolDrag(const QPointF& point, Qt::KeyboardModifiers modifiers)
{
    if (!m_penGesture || !m_document)
        return;
    GXViewPenGesture& gesture = *m_penGesture;
    switch (gesture.kind) {
    case GXViewPenGesture::Kind::Pan: {
        if (!m_panHandMode)
            break;
        if (QScrollArea* area = scrollArea()) {
            const QPoint moved = QCursor::pos() - gesture.pressGlobal;
            area->horizontalScrollBar()->setValue(int(std::max(0.0, gesture.scrollAtPress.x() - moved.x())));
            area->verticalScrollBar()->setValue(int(std::max(0.0, gesture.scrollAtPress.y() - moved.y())));
        }
        break;
    }
    case GXViewPenGesture::Kind::Shaping:
        penShapingDrag(gesture, point, modifiers);
        break;
    case GXViewPenGesture::Kind::Move:
        penMoveDrag(gesture, point, modifiers);
        break;
    case GXViewPenGesture::Kind::Convert:
        penConvertDrag(gesture, point, modifiers);
        break;
    case GXViewPenGesture::Kind::Ended:
        break;
    }
}

void GXView::penToolRelease(const QPointF& point)
{
    if (!m_penGesture)
        return;
    GXViewPenGesture& gesture = *m_penGesture;
    GX3Layer* layer = m_ptOperationLayer;
    switch (gesture.kind) {
    case GXViewPenGesture::Kind::Shaping: {
        const PenToolDot dot = m_operationDot;
        if (layer && dot && dot->isStart()
            && ((m_ptOperation == 1 && GX3LayerPen::nextToDot(*layer, dot.get())) || (m_ptOperation == 2 && GX3LayerPen::prevToDot(*layer, dot.get())))) {
            // The press closed a sub-path.
            m_operationDot.reset();
            setPtOperation(3);
        }
        update();
        updateServiceLayer();
        break;
    }
    case GXViewPenGesture::Kind::Move:
        m_operationDot.reset();
        update();
        updateServiceLayer();
        m_dragInfo.clear();
        break;
    case GXViewPenGesture::Kind::Convert:
        penConvertRelease(gesture);
        break;
    case GXViewPenGesture::Kind::Pan:
    case GXViewPenGesture::Kind::Ended:
        break;
    }
    endPenGesture();
    resetCursorRects(point);
}

void GXView::endPenGesture()
{
    const std::shared_ptr<GXViewPenGesture> gesture = std::move(m_penGesture);
    if (!gesture)
        return;
    releaseMouse();
    m_isMouseDragging = false;
    // The drags changed the path directly, step by step, and the canvas
    // followed by observation: the document's views hear of it once.
    if (m_document && gesture->pathRegistered)
        m_document->validateView();
    if (m_document && gesture->validate)
        m_document->validateLayers();
    if (gesture->groupOpen && m_document)
        m_document->undoManager()->endUndoGrouping();
    updateServiceLayer();
}
