/*
 * Builds a table of cursor rectangles in document coordinates, looks a point up in it and sets the
 * matching cursor. The table is made afresh for each lookup from the mode, the selection, the pen
 * state and the mouse buttons, so there is no cached copy to invalidate. Later entries lie above
 * earlier ones, because the lookup scans from the end; the order of appending therefore decides
 * which cursor wins where areas overlap. An empty table has a meaning too, which the lookup reads
 * together with the pan hand flag.
 */
#include "Sources/Canvas/GXView.h"

#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerHandles.h"
#include "Sources/Core3/Layer/GX3LayerPenEditing.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/GXDot_pt.h"
#include "Sources/Foundation/GXToolBox.h"

#include <QApplication>

#include <cmath>

namespace {

QCursor cursorForType(int type)
{
    // The two hands are the view's own values and map to Qt shapes; GXEnvironment resolves the
    // rest.
    if (type == GXView::kCursorOpenHand)
        return QCursor(Qt::OpenHandCursor);
    if (type == GXView::kCursorClosedHand)
        return QCursor(Qt::ClosedHandCursor);
    return GXEnvironment::cursorWithType(type);
}

} // namespace

// Returns outer without inner as pieces that do not overlap. Outer 0,0 28x28 and inner 5,5 18x18
// give two bands of 28x5 and two sides of 5x18. If the two share no area, outer comes back whole;
// if inner covers outer, the list is empty.
QList<QRectF> GXView::rectMinusRect(const QRectF& outer, const QRectF& inner)
{
    const QRectF cut = outer & inner;
    if (cut.isEmpty())
        return {outer};
    QList<QRectF> pieces;
    const auto add = [&pieces](const QRectF& piece) {
        if (piece.width() > 0 && piece.height() > 0)
            pieces.append(piece);
    };
    // Full-width bands below and above the cut, then its two sides.
    add(QRectF(QPointF(outer.left(), outer.top()), QPointF(outer.right(), cut.top())));
    add(QRectF(QPointF(outer.left(), cut.bottom()), QPointF(outer.right(), outer.bottom())));
    add(QRectF(QPointF(outer.left(), cut.top()), QPointF(cut.left(), cut.bottom())));
    add(QRectF(QPointF(cut.right(), cut.top()), QPointF(outer.right(), cut.bottom())));
    return pieces;
}

QList<GXView::CursorRect> GXView::cursorRects() const
{
    QList<CursorRect> table;
    const QRectF visible = visibleDocumentRect();
    const double s = currentScale();
    const double d = (GXDot::dotSize() - 1) * s;
    const auto square = [this](const QPointF& center, double side) {
        return centerScanRect(QRectF(center.x() - side / 2, center.y() - side / 2, side, side));
    };

    if (m_panHandMode) {
        const Qt::MouseButtons buttons = QApplication::mouseButtons();
        // An empty table while the hand is on tells cursorTypeAtPoint() that the hand is closed.
        if (buttons & Qt::LeftButton)
            return {};
        table.append({visible, kCursorOpenHand});
        return table;
    }
    if (m_ptOperation != 0) {
        GX3Layer* pen = m_ptOperationLayer;
        int background = GXEnvironment::CursorArrow;
        int point = 0;
        switch (m_ptOperation) {
        case 1:
        case 2:
        case 3:
            background = m_ptSelectedDots.isEmpty() ? GXEnvironment::CursorPen : GXEnvironment::CursorPenPlus;
            point = GXEnvironment::CursorPenMinus;
            break;
        case 4:
            point = GXEnvironment::CursorMoveTool;
            break;
        case 5:
            point = GXEnvironment::CursorAnchorPoint;
            break;
        default:
            return table;
        }
        table.append({visible, background});
        if (pen) {
            const QTransform toView = pen->layerAffineTransform();
            for (const GX3LayerPen::PenDot& dot : GX3LayerPen::splineDots(*pen)) {
                if (!dot)
                    continue;
                const bool start = m_ptOperation <= 3 && dot->isStart();
                table.append({square(toView.map(dot->point()), 2 * d),
                              start ? int(GXEnvironment::CursorPenClosePath) : point});
            }
        }
        return table;
    }
    if (mode() == 1)
        return table;

    table.append({visible, GXEnvironment::CursorArrow});
    const QList<GX3Layer*> layers = selectedLayers();
    if (layers.isEmpty())
        return table;
    GX3Layer* current = layers.first();
    const QPointF center = selectedLayersBounds().center();
    QList<GXDot> dots;
    bool splineWarp = false;
    if (layers.size() == 1) {
        const GX3TransformUnit2D* unit = current->transformUnit2D();
        splineWarp = unit && unit->isSplineTransform();
        for (const GXDot& dot : GX3LayerHandles::transformDotList(*current).value(0)) {
            // A spline warp has two sets of dots: mode 4 shows the spline dots, other modes the
            // rest. Without a warp all dots stay.
            if (!splineWarp || dot.isSplineDot() == (mode() == 4))
                dots.append(dot);
        }
    } else {
        for (const GX3Layer* layer : layers) {
            const GX3TransformUnit2D* unit = layer->transformUnit2D();
            if (unit && unit->transformType() == GX3TransformUnit2D::kAlongLineTransform)
                return table;
        }
        // These dots are already in document coordinates, so the loop below converts positions for
        // a single layer only.
        dots = GX3LayerHandles::dotsForRect(selectedLayersBounds(), isSelectedLayersHas3D());
    }

    QList<CursorRect> rotateAreas;
    QList<CursorRect> handleSquares;
    for (const GXDot& dot : dots) {
        QPointF position = dot.point();
        if (std::isnan(position.x()) || std::isnan(position.y()))
            continue;
        int resizeType = 0;
        int rotateType = 0;
        if (layers.size() == 1) {
            // Spline points are kept unflipped, so they are mirrored to where they appear: at
            // width 100, x 30 becomes 70.
            if (splineWarp) {
                if (current->isFlipX())
                    position.setX(current->size().width() - position.x());
                if (current->isFlipY())
                    position.setY(current->size().height() - position.y());
            }
            // A single layer's dots are relative to its origin: shift them into the document
            // first, then turn them about the centre of the selection.
            position = GXToolBox::rotatePoint(position + current->originPoint(), current->angle(), center);
            if (current->tag() != 100) {
                resizeType = GXEnvironment::cursorTypeForDot(dot, current, 0);
                rotateType = GXEnvironment::cursorTypeForDot(dot, current, 1);
            }
        } else {
            resizeType = GXEnvironment::cursorTypeForDot(dot, QPointF(), 0);
            rotateType = GXEnvironment::cursorTypeForDot(dot, QPointF(), 1);
        }
        // The handle is 1.8 d wide and the rotate square below 2.8 d, which leaves a ring of d / 2
        // around the handle. Dot size 9 at scale 1 gives d = 8, sides of 14.4 and 22.4 and a ring
        // of 4, before centerScanRect() adjusts them.
        const QRectF handle = square(position, 1.8 * d);
        if (handle.intersects(visible))
            handleSquares.append({handle, resizeType});
        if ((mode() == 2 || mode() == 3) && dot.isAllowedRotateDot()) {
            for (const QRectF& piece : rectMinusRect(square(position, 2.8 * d), handle)) {
                if (piece.intersects(visible))
                    rotateAreas.append({piece, rotateType});
            }
        }
    }
    // Handles come last so that a handle wins over the rotate ring of a neighbouring dot; both win
    // over the arrow that covers the visible area.
    return table + rotateAreas + handleSquares;
}

// Takes a document point and returns the type of the last entry that contains it, or -1 if there
// is none, as in mode 1, where the table is empty.
int GXView::cursorTypeAtPoint(const QPointF& point) const
{
    const QList<CursorRect> table = cursorRects();
    for (qsizetype i = table.size() - 1; i >= 0; --i) {
        if (table[i].rect.contains(point))
            return table[i].type;
    }
    if (m_panHandMode && table.isEmpty())
        return kCursorClosedHand;
    return -1;
}

void GXView::resetCursorRects(const QPointF& point)
{
    const int type = cursorTypeAtPoint(point);
    // Without a cursor of its own the widget shows its parent's.
    if (type == -1)
        unsetCursor();
    else
        setCursor(cursorForType(type));
}
