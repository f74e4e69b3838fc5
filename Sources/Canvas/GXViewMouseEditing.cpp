/*
 * Turns mouse and key events into gestures on the document: moving, resizing, rotating, warping,
 * rubber band selection and panning. A press records its starting state in m_drag and picks one
 * gesture, moves pass through dragStep() to that gesture's step, and the release ends it in
 * endDrag(). m_dragInfo runs alongside with the gesture's type and a status that changes from
 * start to continue once a step takes effect, which is how the release tells a click from a drag.
 * A tracked gesture holds the mouse and an open undo group, and endDrag() gives both back. The
 * split mode and the pen tool have their own gestures and are asked first.
 */
#include "Sources/Canvas/GXView.h"
#include "Sources/Canvas/GXViewDragState.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/BezierPath.h"
#include "Sources/Canvas/GXLayersController.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/GXToolBox.h"

#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Keys and values of m_dragInfo. endDrag() compares the status with kContinue, so a step that
// changes something has to store it.
const QString kType = QStringLiteral("type");
const QString kStatus = QStringLiteral("status");
const QString kStart = QStringLiteral("start");
const QString kContinue = QStringLiteral("continue");
const QString kCenterPoint = QStringLiteral("centerPoint");
// A layer with this tag is treated by a press as empty ground unless it is already the current
// layer.
constexpr qint64 kBackgroundTag = 100;

// snapOccur() takes pointers to std::vector, so the document's lists are converted once at the
// press.
std::vector<double> toVector(const QList<double>& list)
{
    return std::vector<double>(list.begin(), list.end());
}

// Halves away from zero.
long roundedDegrees(double angle)
{
    // 89.6 gives 90, so moveStep() treats a layer turned by almost a right angle as turned by
    // exactly one.
    return std::lround(angle);
}

// The key is looked up in the "GXView" context; without a translation Qt returns the key itself.
QString localizedEditingText(const char* key)
{
    return QCoreApplication::translate("GXView", key);
}

} // namespace

QPointF GXView::documentPointForWidgetPoint(const QPointF& point) const
{
    // Qt returns the identity for a matrix that cannot be inverted, so the point would then come
    // back unchanged.
    return documentToWidget().inverted().map(point);
}

// The key that switches the hand moves no pointer, so the cursor is looked up again at once
// instead of at the next mouse move.
void GXView::setPanHandMode(bool on)
{
    m_panHandMode = on;
    resetCursorRects(documentPointForWidgetPoint(mapFromGlobal(QCursor::pos())));
}

// Distance from the press to the centre of the rotate button, which lies at half the width of R
// plus the offset. Both are measured in the unrotated frame of drag.q, so the selection must have
// been read before. beginDrag() compares the result with 27 * currentScale().
double GXView::rotateButtonDistance(const GXViewDragState& drag) const
{
    QRectF R;
    const QList<GX3Layer*> layers = selectedLayers();
    if (layers.size() == 1) {
        R = layers.first()->bounds();
    } else {
        for (const GX3Layer* layer : layers) {
            const QRectF outline = layer->bezierPathInDocCoordinats().bounds();
            R = R.isNull() ? outline : R | outline;
        }
    }
    const QPointF o = centerOffsetForRotateButtonInRect(R);
    const QPointF v = drag.q - o - QPointF(R.width() * 0.5, 0);
    return std::hypot(v.x(), v.y());
}

// ---- Press --------------------------------------------------------------------------

void GXView::mousePressEvent(QMouseEvent* event)
{
    // A right press during a drag does not open a second gesture.
    if (event->button() == Qt::RightButton && !m_drag) {
        rightMouseDown(documentPointForWidgetPoint(event->position()), event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton || !m_document) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (m_splitMode) {
        splitModePress(documentPointForWidgetPoint(event->position()));
        return;
    }
    if (m_ptOperation > 0) {
        penToolPress(documentPointForWidgetPoint(event->position()), event->modifiers(), false);
        return;
    }
    beginDrag(documentPointForWidgetPoint(event->position()), event->modifiers(), false);
}

// Qt delivers the second press of a double click here and not to mousePressEvent(), so this must
// start the gesture itself.
void GXView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_document) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    if (m_ptOperation > 0) {
        penToolPress(documentPointForWidgetPoint(event->position()), event->modifiers(), true);
        return;
    }
    beginDrag(documentPointForWidgetPoint(event->position()), event->modifiers(), true);
}

// Captures the press, tests what lies under it and chooses the gesture. The early returns leave
// m_drag set with tracking false: moves then do nothing, and the release only clears up. Tracking,
// the mouse grab and the undo group come at the end, once it is certain that a gesture starts.
void GXView::beginDrag(const QPointF& point, Qt::KeyboardModifiers modifiers, bool doubleClick)
{
    m_dragInfo.clear();
    auto drag = std::make_shared<GXViewDragState>();
    drag->p = point;
    drag->pressFlags = modifiers;
    // Panning measures in screen coordinates, because the document point under a resting pointer
    // changes as the view scrolls.
    drag->pressGlobal = mapToGlobal(documentToWidget().map(point)).toPoint();
    if (QScrollArea* area = scrollArea())
        drag->scrollAtPress = QPointF(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
    // Needs drag->p, from which it derives q, the press in the selection's own frame.
    drag->readSelection(*this);
    const auto& layers = m_document->layers();
    const auto layerAt = [&layers](qsizetype index) -> GX3Layer* {
        return index >= 0 && index < qsizetype(layers.size()) ? layers[size_t(index)].get() : nullptr;
    };

    // Hit tests.
    drag->hitIndex = pickLayer(point);
    drag->t = layerAt(drag->hitIndex);
    GX3Layer* current = currentLayer();
    // A press on the background counts as a press on nothing, so that a drag draws a rubber band
    // over it. It is remembered because a click without a drag selects it in endDrag().
    if (drag->t && drag->t->tag() == kBackgroundTag && !(current && current->tag() == kBackgroundTag)) {
        drag->pressedBackground = drag->t;
        drag->t = nullptr;
    }
    drag->boundsLayerIndex = pickLayerBounds(point);
    // A press in a gap between several selected layers, but within their common bounds, drags them
    // all; the current layer stands in as the one that was hit.
    if (selectedLayersCount() > 1 && !drag->t && drag->B.contains(point) && current) {
        drag->t = current;
        drag->hitIndex = m_document->indexOfLayer(current);
    }
    // The gesture follows the cursor shown at the point, so the press does what the pointer
    // announces.
    const int cursorType = cursorTypeAtPoint(point);
    // Both range tests need the resize and the rotate cursors to stay contiguous and in this order
    // in the enumeration.
    const bool resizing = cursorType >= GXEnvironment::CursorResizeH && cursorType <= GXEnvironment::CursorResizeD2;
    const bool rotating = cursorType >= GXEnvironment::CursorRotateN && cursorType <= GXEnvironment::CursorRotateNW;
    const bool splining = cursorType == GXEnvironment::CursorSpline;
    const double sensitivity = GXDot::dotSize() * currentScale();
    std::optional<GXDot> d;
    if (!rotating && !splining)
        d = pickDot(drag->q, sensitivity, false);

    // Set before the early returns, so that until the release a right press or the space bar finds
    // a gesture in progress.
    m_drag = drag;
    if (doubleClick) {
        if (drag->t) {
            editPickForLayer(drag->t);
            return;
        }
        // A double click on nothing may still turn into a rubber band; rubberBandStep() then
        // supplies the missing type and begin point.
        drag->tracking = true;
    } else if (resizing || d) {
        // A resize cursor without a dot under the press, or a selection of locked layers, starts
        // nothing.
        if (selectedUnlockedLayers().isEmpty() || !d)
            return;
        m_dragInfo[kType] = QStringLiteral("resize");
        m_dragInfo[QStringLiteral("startDot")] = QVariant::fromValue(*d);
        m_dragInfo[QStringLiteral("isFlipX")] = current && current->isFlipX();
        m_dragInfo[QStringLiteral("isFlipY")] = current && current->isFlipY();
        // dragStep() and endDrag() go by which of these fields is set, not by the type in
        // m_dragInfo.
        drag->startDot = d;
        const QList<GX3Layer*> selected = selectedLayers();
        // Collected once at the press and kept for the whole drag.
        drag->targetsX = toVector(m_document->snapArrayTargetXForLayers(selected));
        drag->targetsY = toVector(m_document->snapArrayTargetYForLayers(selected));
    } else if (splining) {
        if (selectedUnlockedLayers().isEmpty() || !current)
            return;
        drag->splineDot = pickDot(drag->q, sensitivity, false);
        if (!drag->splineDot)
            return;
        m_dragInfo[kType] = QStringLiteral("dragSpline");
        const QSizeF size = current->size();
        // Spline dots are unflipped, so the press is mirrored as in pickDot() before the two are
        // compared.
        const QPointF pressed(current->isFlipX() ? size.width() - drag->q.x() : drag->q.x(),
                              current->isFlipY() ? size.height() - drag->q.y() : drag->q.y());
        // The press rarely hits the dot exactly: a dot at 50 pressed at 47 gives 3.
        drag->mouseToDotVector = drag->splineDot->point() - pressed;
        m_dragInfo[QStringLiteral("mouseToDotVector")] = drag->mouseToDotVector;
    } else if (rotating) {
        if (selectedUnlockedLayers().isEmpty())
            return;
        // The true asks for the wider square, as the rotate area surrounds the handle rather than
        // covering it.
        drag->rotateDot = pickDot(drag->q, sensitivity, true);
        if (!drag->rotateDot)
            return;
        m_dragInfo[kType] = QStringLiteral("dragRotate");
        update();
    } else if (current && current->is3D() && rotateButtonDistance(*drag) < 27 * currentScale()) {
        m_dragInfo[kType] = QStringLiteral("dragRotate3D");
        drag->rotate3D = true;
        // rotate3DStep() is given widget points, so its starting point is kept in widget
        // coordinates.
        drag->lastWidgetPoint = documentToWidget().map(point);
    } else if (cursorType == GXEnvironment::CursorArrow && drag->t) {
        m_dragInfo[kType] = QStringLiteral("dragLayer");
        // Alt leaves the selection as it is, so the drag moves the layers selected before, even if
        // the pressed one is not among them.
        if (!(modifiers & Qt::AltModifier)) {
            const IndexSet selection = selectedLayerIndexes();
            const qsizetype index = drag->hitIndex;
            const bool selected = selection.count(index) > 0;
            const bool extend = modifiers & (Qt::ControlModifier | Qt::ShiftModifier);
            if (!drag->t->isLocked()) {
                // With layers 2 and 5 selected, a plain press on 3 selects 3 alone, and with Ctrl
                // or Shift 2, 3 and 5. Ctrl or Shift on 5 leaves 2. A plain press on 5 keeps both,
                // so that they can be dragged together.
                if (!selected && !extend) {
                    if (selectedLayer() != drag->t.data())
                        m_dragInfo[QStringLiteral("wasChangedSelection")] = true;
                    selectLayerAtIndex(index);
                } else if (!selected) {
                    IndexSet more = selection;
                    more.insert(index);
                    selectLayersAtIndexSet(more);
                    // The flag keeps the release from clearing the new selection, and makes it set
                    // mode 0 if a layer is still held.
                    m_dragInfo[QStringLiteral("wasChangedSelection")] = true;
                } else if (extend && selection.size() >= 2) {
                    // Two or more are required, so this never takes away the last selected layer.
                    IndexSet fewer = selection;
                    fewer.erase(index);
                    setSelectedLayerIndexes(fewer);
                    m_dragInfo[QStringLiteral("wasChangedSelection")] = true;
                }
                // The bounds and saved layers were read for the old selection; without this the
                // drag would move the layers that were selected before the press.
                drag->readSelection(*this);
            }
            // The press has just deselected this layer, so there is nothing to move and a drag
            // becomes a rubber band.
            if (selectedLayerIndexes().count(drag->hitIndex) == 0)
                drag->t = nullptr;
        }
        // Taken after the selection change, since the targets depend on which layers move.
        const QList<GX3Layer*> selected = selectedLayers();
        drag->targetsX = toVector(m_document->snapArrayTargetXForLayers(selected));
        drag->targetsY = toVector(m_document->snapArrayTargetYForLayers(selected));
        drag->centersX = toVector(m_document->snapArrayCentersTargetXForLayers(selected));
        drag->centersY = toVector(m_document->snapArrayCentersTargetYForLayers(selected));
    } else if (cursorType == GXEnvironment::CursorArrow) {
        m_dragInfo[kType] = QStringLiteral("dragSelection");
        m_dragInfo[QStringLiteral("beginPoint")] = point;
    } else if (cursorType != kCursorOpenHand && cursorType != kCursorClosedHand) {
        // Other cursors, and the -1 of a point without one, start no gesture.
        return;
    }
    // Panning and a double click on nothing have no type, so they get no status either.
    if (m_dragInfo.contains(kType))
        m_dragInfo[kStatus] = kStart;
    drag->tracking = true;
    drag->tolerance = 5 * currentScale();
    drag->k = (modifiers & Qt::AltModifier) ? 2.0 : 1.0;
    m_isMouseDragging = true;
    // Steps keep arriving while the pointer is outside the widget; endDrag() releases the grab.
    grabMouse();
    // The whole gesture is one undo step.
    m_document->undoManager()->beginUndoGrouping();
    // Tells endDrag() that there is a group to close.
    drag->groupOpen = true;
    // The button is down by now, so the open hand changes to the closed one.
    if (m_panHandMode)
        resetCursorRects(point);
}

// ---- Steps ------------------------------------------------------------------------

void GXView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = documentPointForWidgetPoint(event->position());
    // A split or pen gesture takes all moves while it lasts, even those without the left button,
    // so that no hover or drag code runs beside it.
    if (m_splitTracking) {
        if (event->buttons() & Qt::LeftButton)
            splitModeDrag(point);
        return;
    }
    if (m_penGesture) {
        if (event->buttons() & Qt::LeftButton)
            penToolDrag(point, event->modifiers());
        return;
    }
    if (m_drag && m_drag->tracking && (event->buttons() & Qt::LeftButton)) {
        dragStep(point, event->modifiers());
        return;
    }
    // The cursor follows the pointer only while hovering; during a press it stays as it was.
    if (!(event->buttons() & Qt::LeftButton))
        resetCursorRects(point);
    QWidget::mouseMoveEvent(event);
}

// Runs one step of the gesture chosen by beginDrag(). Modifier keys call it too, with the pointer
// at rest, so a step has to give the right result when repeated at the same point.
void GXView::dragStep(const QPointF& point, Qt::KeyboardModifiers modifiers)
{
    if (!m_drag || !m_drag->tracking || !m_document)
        return;
    // Panning comes first: with the hand on, a press may also have found a handle, which must not
    // be resized.
    if (m_panHandMode)
        panStep(mapToGlobal(documentToWidget().map(point)).toPoint());
    else if (m_drag->startDot)
        resizeStep(point, modifiers);
    else if (m_drag->rotateDot)
        rotateStep(point, modifiers);
    else if (m_drag->splineDot)
        splineStep(point);
    else if (m_drag->rotate3D)
        rotate3DStep(documentToWidget().map(point), modifiers);
    else if (m_drag->t && m_drag->t->tag() != kBackgroundTag)
        moveStep(point, modifiers);
    else
        rubberBandStep(point);
}

// Places the layers from their saved positions plus the whole way since the press, not from the
// last step. A snap in one step therefore leaves nothing behind in the next, and rounding does not
// add up.
void GXView::moveStep(const QPointF& point, Qt::KeyboardModifiers modifiers)
{
    GXViewDragState& drag = *m_drag;
    if (m_dragInfo.value(kType).toString() != QLatin1String("dragLayer") || selectedUnlockedLayers().isEmpty())
        return;
    m_dragInfo[kStatus] = kContinue;
    QPointF delta = point - drag.p;
    QRectF box = drag.B.translated(delta);
    // Guides belong to a single step: they go away unless this step snaps again.
    m_snapGuidelinesXAxisArray.clear();
    m_snapGuidelinesYAxisArray.clear();
    // Holding Ctrl suspends snapping; pressing or releasing it reruns the step at once.
    if (isSnapLayersOn() && !(modifiers & Qt::ControlModifier)) {
        const long r = drag.L ? roundedDegrees(drag.L->angle()) : 0;
        const bool several = drag.saved.size() > 1;
        // The edges of a single layer at an oblique angle are not parallel to the axes, so only
        // its centre can snap.
        const bool edges = several || r % 90 == 0;
        // A quarter turn swaps the sides about the centre: a box of 100x40 at 0,0 becomes 40x100
        // at 30,-30.
        if (!several && (r == 90 || r == 270))
            box = QRectF(box.center().x() - box.height() / 2, box.center().y() - box.width() / 2, box.height(),
                         box.width());
        // Read before this step moves the layers, so it shows where the previous step left them.
        const QRectF guideBox = several ? selectedLayersBounds()
                                        : (drag.L ? drag.L->boundsInDocCoordinats() : QRectF());
        const QSizeF doc = documentSize();
        // Tries the edges first and the centre only if no edge snapped. On success it adds the
        // correction to offset and returns the coordinate for the guide; otherwise offset stays
        // unchanged.
        const auto snapAxis = [&](std::vector<double> edgeSources, std::vector<double> centerSources,
                                  const std::vector<double>& edgeTargets, const std::vector<double>& centerTargets,
                                  double& offset) -> std::optional<double> {
            bool snapped = false;
            double correction = 0;
            double target = 0;
            if (edges)
                target = GXToolBox::snapOccur(&snapped, nullptr, &correction, drag.tolerance, 0, &edgeSources,
                                              &edgeTargets);
            if (!snapped)
                target = GXToolBox::snapOccur(&snapped, nullptr, &correction, drag.tolerance, 0, &centerSources,
                                              &centerTargets);
            if (!snapped)
                return std::nullopt;
            offset += correction;
            return target;
        };
        double dx = 0;
        double dy = 0;
        // The guide spans the document and the box together: with a height of 600 and a box from
        // 500 to 650 it runs from 0 to 650.
        if (const auto x0 = snapAxis({box.left(), box.right()}, {box.center().x()}, drag.targetsX, drag.centersX, dx)) {
            m_snapGuidelinesXAxisArray << QPointF(*x0, std::min(0.0, guideBox.top()))
                                       << QPointF(*x0, std::max(guideBox.bottom(), doc.height()));
        }
        if (const auto y0 = snapAxis({box.top(), box.bottom()}, {box.center().y()}, drag.targetsY, drag.centersY, dy)) {
            m_snapGuidelinesYAxisArray << QPointF(std::min(0.0, guideBox.left()), *y0)
                                       << QPointF(std::max(guideBox.right(), doc.width()), *y0);
        }
        // Added after both axes were tested, so a snap in x does not shift the box used for y.
        delta += QPointF(dx, dy);
    }
    for (const GXViewDragState::Saved& saved : drag.saved) {
        // A locked layer refuses the move: it stays and registers nothing.
        if (!saved.layer || saved.layer->isLocked())
            continue;
        // The path is the centre, which does not depend on the layer's angle, so rotated layers
        // need no special case.
        m_document->setValueWithKeyPathForLayer(saved.bounds.center() + delta, kCenterPoint, saved.layer);
    }
    updateServiceLayer();
}

// Selects what the band from the begin point to the pointer touches. The set is built anew in each
// step, so layers drop out again when the band shrinks.
void GXView::rubberBandStep(const QPointF& point)
{
    GXViewDragState& drag = *m_drag;
    const auto& layers = m_document->layers();
    if (drag.hitIndex > 0 && drag.hitIndex < qsizetype(layers.size()) && layers[size_t(drag.hitIndex)]
        && layers[size_t(drag.hitIndex)]->isLocked())
        return;
    m_dragInfo[kStatus] = kContinue;
    m_dragInfo[QStringLiteral("endPoint")] = point;
    // A drag that stored no begin point spans the band from the press.
    if (!m_dragInfo.contains(QStringLiteral("beginPoint")))
        m_dragInfo[QStringLiteral("beginPoint")] = drag.p;
    if (!m_dragInfo.contains(kType))
        m_dragInfo[kType] = QStringLiteral("dragSelection");
    const QPointF begin = m_dragInfo.value(QStringLiteral("beginPoint")).toPointF();
    QRectF band = GXToolBox::boundsForArrayPoints({begin, point});
    // QRectF::intersects() is false for a rectangle without width or height, so a straight
    // horizontal or vertical drag needs this minimum to touch anything.
    band.setSize(band.size().expandedTo(QSizeF(0.1, 0.1)));
    IndexSet hit;
    for (qsizetype i = 0; i < qsizetype(layers.size()); ++i) {
        GX3Layer* layer = layers[size_t(i)].get();
        if (!layer || layer->isLocked() || !layer->isVisible() || layer->tag() == kBackgroundTag)
            continue;
        bool meets = false;
        // The press lay in this layer's box, so a box test would select it right away. Testing the
        // outline lets a band be drawn in a hole or an empty corner without taking the layer.
        if (i == drag.boundsLayerIndex && !layer->is3D()) {
            const QRectF local = band.translated(-layer->bounds().topLeft());
            std::optional<BezierPath> outline;
            if (GX3DataProvider2D* provider = layer->dataProvider2D())
                outline = provider->bezierPathForSize(layer->size());
            meets = outline ? outline->toQPainterPath().intersects(local)
                            : QRectF(QPointF(0, 0), layer->size()).intersects(local);
        } else {
            // For the others, touching the rotated box is enough.
            meets = GXToolBox::isIntersectRect(band, layer->bounds(), layer->angle());
        }
        if (meets)
            hit.insert(i);
    }
    if (hit.empty())
        setSelectedLayerIndexes(IndexSet());
    else
        selectLayersAtIndexSet(hit);
    updateServiceLayer();
}

// Scrolls against the movement, so that the canvas follows the pointer: scrolled to 200 at the
// press and moved 30 to the right, the bar goes to 170. Values below 0 stop at 0, and the scroll
// bar itself limits the other end.
void GXView::panStep(const QPoint& globalPoint)
{
    QScrollArea* area = scrollArea();
    if (!area || !m_drag)
        return;
    const QPoint moved = globalPoint - m_drag->pressGlobal;
    area->horizontalScrollBar()->setValue(int(std::max(0.0, m_drag->scrollAtPress.x() - moved.x())));
    area->verticalScrollBar()->setValue(int(std::max(0.0, m_drag->scrollAtPress.y() - moved.y())));
}

// ---- Release ----------------------------------------------------------------------

void GXView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_splitTracking && event->button() == Qt::LeftButton) {
        splitModeRelease();
        return;
    }
    if (m_penGesture && event->button() == Qt::LeftButton) {
        penToolRelease(documentPointForWidgetPoint(event->position()));
        return;
    }
    if (event->button() != Qt::LeftButton || !m_drag) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    endDrag();
    // Comes after endDrag(), so the cursor matches the selection and mode that the gesture left
    // behind.
    resetCursorRects(documentPointForWidgetPoint(event->position()));
}

// Finishes the gesture in a fixed order: release the mouse, drop the guides, commit by kind of
// gesture, close the undo group, then clear m_dragInfo. The status is read before that and decides
// whether anything is committed.
void GXView::endDrag()
{
    // Moving it out empties m_drag first, so whatever is called from here on finds no drag in
    // progress.
    const std::shared_ptr<GXViewDragState> drag = std::move(m_drag);
    if (!drag)
        return;
    if (!drag->tracking) {
        // The press started no drag: nothing to commit.
        m_dragInfo.clear();
        return;
    }
    releaseMouse();
    m_isMouseDragging = false;
    m_snapGuidelinesXAxisArray.clear();
    m_snapGuidelinesYAxisArray.clear();
    // The guides were just cleared; this takes them off the overlay.
    updateServiceLayer();
    const QString type = m_dragInfo.value(kType).toString();
    const bool dragged = m_dragInfo.value(kStatus).toString() == kContinue;
    GXUndoManager* undo = m_document ? m_document->undoManager() : nullptr;

    if (drag->startDot) {
        if (dragged && m_document)
            commitResize(*drag);
    } else if (drag->rotateDot) {
        // The name is given while the group is still open; a click that turned nothing gets none.
        if (dragged && undo)
            undo->setActionName(localizedEditingText("CHANGE_ANGLE"));
    } else if (drag->splineDot) {
        if (dragged && m_document)
            commitSpline(*drag);
    } else if (drag->t) {
        if (dragged && m_document) {
            m_document->undoValidateView();
            if (undo)
                undo->setActionName(localizedEditingText("CHANGE_ORIGIN"));
        }
        if (m_dragInfo.value(QStringLiteral("wasChangedSelection")).toBool())
            setMode(0);
    } else if (drag->rotate3D) {
        if (dragged) {
            m_dragInfo.remove(kStatus);
            m_dragInfo.remove(kType);
        }
        setMode(0);
    } else if (drag->pressedBackground) {
        // A click without a drag selects the background after all; had a step run, the band's
        // selection stands.
        if (type == QLatin1String("dragSelection") && !dragged && m_document) {
            const qsizetype index = m_document->indexOfLayer(drag->pressedBackground);
            if (index >= 0)
                selectLayerAtIndex(index);
        }
    } else {
        // A plain click on nothing deselects. It must not when a rubber band ran, when the press
        // itself took a layer out of the selection, or when the hand was only panning.
        if (!dragged && !m_dragInfo.value(QStringLiteral("wasChangedSelection")).toBool() && !m_panHandMode)
            setSelectedLayerIndexes(IndexSet());
        setMode(0);
    }
    // Stays below the branches above, so that what they commit belongs to the same undo step.
    if (drag->groupOpen && undo)
        undo->endUndoGrouping();
    m_dragInfo.clear();
    // The display layers mark what they change and the overlay the pixels of
    // its own that changed: the release repaints nothing more (a click on a
    // layer of a large canvas no longer composites the whole canvas again).
    updateServiceLayer();
}

// ---- Modifier keys re-run the step where the pointer is --------------------------

namespace {

// Gives the modifiers as they are once the key has changed. The event's own flags may not reflect
// that key reliably, so its bit is set or removed explicitly: Shift pressed with Ctrl held gives
// both, and releasing it leaves Ctrl.
Qt::KeyboardModifiers modifiersAfterKey(const QKeyEvent* event, bool pressed)
{
    Qt::KeyboardModifiers modifiers = event->modifiers();
    Qt::KeyboardModifier changed = Qt::NoModifier;
    switch (event->key()) {
    case Qt::Key_Shift:
        changed = Qt::ShiftModifier;
        break;
    case Qt::Key_Control:
        changed = Qt::ControlModifier;
        break;
    case Qt::Key_Alt:
        changed = Qt::AltModifier;
        break;
    default:
        return modifiers;
    }
    return pressed ? (modifiers | changed) : (modifiers & ~Qt::KeyboardModifiers(changed));
}

// Has to name the same keys as the switch in modifiersAfterKey(), or a step would run with flags
// that were not corrected.
bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt;
}

// A key that types visible text: no command modifier, and no space (the
// space bar is the hand).
bool isTypingKey(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Empty text must be turned away here, because all_of() is true for an empty range. Shift is
    // not among the commands, so capitals count as typing.
    if ((event->modifiers() & commands) || event->text().isEmpty())
        return false;
    const QString text = event->text();
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint() && !c.isSpace(); });
}

} // namespace

// The order of the tests is the priority: a running drag takes modifier keys first, then come
// split mode, panels and hand, then Alt shortcuts, nudging and typing. Keys left over go to
// QWidget, which passes them on to the parent.
void GXView::keyPressEvent(QKeyEvent* event)
{
    if (m_drag && m_drag->tracking && isModifierKey(event->key())) {
        dragStep(documentPointForWidgetPoint(mapFromGlobal(QCursor::pos())), modifiersAfterKey(event, true));
        return;
    }
    if (event->key() == Qt::Key_Escape && m_splitMode) {
        setSplitMode(false);
        if (m_document) {
            m_document->validateView();
            m_document->validateLayers();
        }
        return;
    }
    if (event->key() == Qt::Key_Tab) {
        // If either side panel is visible the wide view is switched on, otherwise off.
        if (m_windowController)
            m_windowController->setWideViewMode(
                m_windowController->isLeftPanelVisible() || m_windowController->isRightPanelVisible(), false, false);
        return;
    }
    // A held space bar repeats, and only its first press counts. The hand is not taken up in the
    // middle of another gesture.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && !m_drag && !m_penGesture) {
        setPanHandMode(true);
        return;
    }
    if (event->modifiers() & Qt::AltModifier) {
        // Other keys with Alt are swallowed.
        if (m_windowController && event->key() == Qt::Key_BracketRight)
            m_windowController->selectNextLayer(this);
        else if (m_windowController && event->key() == Qt::Key_BracketLeft)
            m_windowController->selectPreviousLayer(this);
        // The return covers keys without a match too, so they reach neither nudging nor typing.
        return;
    }
    if (nudgeForKey(event))
        return;
    // Typing with a text layer current goes into its text.
    if (m_windowController && isTypingKey(event) && !m_drag && !m_penGesture && !m_splitMode && ptOperation() == 0
        && m_windowController->takeTypedKey(event))
        return;
    QWidget::keyPressEvent(event);
}

void GXView::keyReleaseEvent(QKeyEvent* event)
{
    if (m_drag && m_drag->tracking && isModifierKey(event->key())) {
        dragStep(documentPointForWidgetPoint(mapFromGlobal(QCursor::pos())), modifiersAfterKey(event, false));
        return;
    }
    // A held key also sends repeated releases on some platforms; without this test the hand would
    // flicker while the space bar is down.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        setPanHandMode(false);
        return;
    }
    QWidget::keyReleaseEvent(event);
}

// Opens the editor that suits the layer's content after a double click. Shapes and paths share one
// editor, text has its own, and other kinds, a null layer or a layer without a data source do
// nothing.
void GXView::editPickForLayer(GX3Layer* layer)
{
    const GX3DataSource* source = layer ? layer->dataSource() : nullptr;
    if (!m_windowController || !source)
        return;
    switch (source->sourceType()) {
    case GX3SourceTypeShape:
    case GX3SourceTypePath:
        m_windowController->editIcons(this);
        break;
    case GX3SourceTypeText:
        m_windowController->editText(this);
        break;
    default:
        break;
    }
}
