// The resize and rotation drags and the arrow-key nudges of the canvas.
#include "Sources/Canvas/GXView.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXViewDragState.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerFitting.h"
#include "Sources/Core3/Layer/GX3LayerHandles.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/GXToolBox.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <array>
#include <cmath>

namespace {

// Status entry of m_dragInfo, set by the resize, rotation and spline steps. rotateStep also reads
// it: as long as it is not "continue", the step is the first of its drag and records the starting
// direction.
const QString kTransformStatus = QStringLiteral("status");
const QString kTransformContinue = QStringLiteral("continue");
// Smallest width and height a resize can give the box, applied after proportions and snapping.
constexpr double kMinimumSize = 0.2;
constexpr double kDegreesPerRadian = 57.29577951308232;

// Adds or takes off one turn at most, so the result lies from 0 to below 360 only for input from
// -360 to below 720: -90 gives 270 and 405 gives 45.
double normalized(double angle)
{
    if (angle < 0)
        angle += 360;
    else if (angle >= 360)
        angle -= 360;
    return angle;
}

bool isSplineTransform(const GX3Layer* layer)
{
    const GX3TransformUnit2D* unit = layer->transformUnit2D();
    return unit && unit->isSplineTransform();
}

// A layer of several, turned by `angle`, whose box `saved` fills E within the
// selection box `from`: its frame once E is mapped into the new box (O, S).
// Corners keep the layer scaled with the box; an edge handle rebuilds the
// outline as a rectangle inscribed in the mapped box. A fit that yields no
// number keeps the mapped box and the angle.
struct Fit
{
    QRectF bounds;
    double angle;
    QRectF mapped;
};

Fit rotatedLayerFit(const QRectF& saved, double angle, const QRectF& from, const QPointF& O, const QSizeF& S,
                    bool scaleWithBox)
{
    // The second fmod brings negative angles into range, so -90 becomes 270. The quadrant choice
    // below relies on a value from 0 to below 360.
    const double a = std::fmod(std::fmod(angle, 360.0) + 360.0, 360.0);
    const QPointF center = saved.center();
    const std::array<QPointF, 4> turned = {
        GXToolBox::rotatePoint(saved.topLeft(), a, center),
        GXToolBox::rotatePoint(QPointF(saved.left(), saved.bottom()), a, center),
        GXToolBox::rotatePoint(QPointF(saved.right(), saved.top()), a, center),
        GXToolBox::rotatePoint(saved.bottomRight(), a, center),
    };
    const QRectF E = GXToolBox::boundsFor4Points(turned);
    // E keeps its relative place in the box. With from at x 0 and 100 wide, E at 20 and 30 wide,
    // O.x 10 and S 200 wide, M starts at 20 / 100 * 200 + 10 = 50 and is 60 wide.
    const QRectF M(QPointF((E.x() - from.x()) / from.width() * S.width() + O.x(),
                           (E.y() - from.y()) / from.height() * S.height() + O.y()),
                   QSizeF(E.width() / from.width() * S.width(), E.height() / from.height() * S.height()));
    // Carries a point of E to the same relative place in M. Unequal scaling in x and y turns the
    // tilted rectangle into a slanted one, which is why an edge handle needs the rebuild below.
    const auto map = [&E, &M](const QPointF& point) {
        return QPointF(M.x() + (point.x() - E.x()) / E.width() * M.width(),
                       M.y() + (point.y() - E.y()) / E.height() * M.height());
    };
    // The corners (x, y), (x, y + h), (x + w, y), (x + w, y + h), mapped.
    std::array<QPointF, 4> outline = {map(turned[0]), map(turned[1]), map(turned[2]), map(turned[3])};
    if (!scaleWithBox) {
        // One corner on each edge of M, with right angles: the corners that
        // touch the side edges keep their heights.
        const int quadrant = a <= 90 ? 1 : a <= 180 ? 2 : a <= 270 ? 3 : 4;
        const bool odd = quadrant == 1 || quadrant == 3;
        const int i = odd ? 0 : 1;
        const int j = odd ? 3 : 2;
        const int k = odd ? 1 : 0;
        const int l = odd ? 2 : 3;
        // For a right angle at k, its distances to the two side edges must multiply to the same
        // value as the heights of i and j. With M 100 by 100 and heights 20 and 80, under is 2500
        // - 1600 = 900, rootX is 30, and k and l land at 20 and 80.
        double under = std::pow(M.width() * 0.5, 2) - (outline[i].y() - M.y()) * (outline[j].y() - M.y());
        // A negative value means M is too narrow for a rectangle with these corner heights. k and
        // l then go almost to the middle, and the heights are worked out again from them.
        const double rootX = under < 0 ? 0.0001 * M.width() : std::sqrt(under);
        // Each corner keeps the side of the centre it lay on.
        const double mx = M.x() + M.width() * 0.5;
        const double signK = outline[k].x() < mx ? -1 : 1;
        const double xk = mx + signK * rootX;
        const double xl = mx - signK * rootX;
        outline[k].setX(xk);
        outline[l].setX(xl);
        // The same relation the other way round. In the example it gives 2500 - 20 * 80 = 900 and
        // so the old heights 20 and 80; after the narrow case above it moves i and j to restore
        // the right angles.
        under = std::pow(M.height() * 0.5, 2) - (xk - M.x()) * (xl - M.x());
        const double my = M.y() + M.height() * 0.5;
        const double rootY = std::sqrt(under);
        const double signI = outline[i].y() < my ? -1 : 1;
        outline[i].setY(my + signI * rootY);
        outline[j].setY(my - signI * rootY);
    }
    // Corner 0 to corner 2 is the width side and corner 0 to corner 1 the height side, so their
    // lengths are the size of the unturned frame.
    const QPointF wide = outline[2] - outline[0];
    const QPointF high = outline[1] - outline[0];
    const QSizeF size(std::hypot(wide.x(), wide.y()), std::hypot(high.x(), high.y()));
    // Clockwise in y-up coordinates: the turned x axis points to (cos, -sin).
    const double turnedAngle = normalized(std::atan2(-wide.y(), wide.x()) * kDegreesPerRadian);
    // Corners 0 and 3 are opposite, so their midpoint is the centre. The frame is laid unturned
    // around it, as the angle is returned separately.
    const QPointF middle = (outline[0] + outline[3]) / 2;
    const QRectF result(middle - QPointF(size.width() / 2, size.height() / 2), size);
    if (!std::isfinite(turnedAngle) || !std::isfinite(result.x()) || !std::isfinite(result.y())
        || !std::isfinite(size.width()) || !std::isfinite(size.height())) {
        // The mapped box, at the old angle: the layer is stretched with it.
        const QSizeF kept(saved.width() * M.width() / E.width(), saved.height() * M.height() / E.height());
        // Each side is scaled by the growth of the enclosing box: a saved width of 40 in an E 50
        // wide becomes 80 when M is 100 wide.
        return {QRectF(M.center() - QPointF(kept.width() / 2, kept.height() / 2), kept), angle, M};
    }
    return {result, turnedAngle, M};
}

} // namespace

// Each step works from the values saved at the press, not from the result of the step before, so
// rounding does not add up and moving the pointer back undoes the change. The new box is built as
// origin O and size S in turn by flip, handle movement, proportions, snapping and minimum size,
// and is then written to the layers.
void GXView::resizeStep(const QPointF& point, Qt::KeyboardModifiers modifiers)
{
    GXViewDragState& drag = *m_drag;
    const QRectF B = drag.B;
    if (B.width() <= 0 || B.height() <= 0)
        return;
    // Alt counts as it was at the press, while Ctrl is read anew and may change during the drag.
    const bool alt = drag.pressFlags & Qt::AltModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const double k = drag.k;
    m_dragInfo[QStringLiteral("type")] = QStringLiteral("resize");
    m_dragInfo[kTransformStatus] = kTransformContinue;
    QPointF O = B.topLeft();
    QSizeF S = B.size();
    // A copy, because a flip swaps its orientation while the start dot must stay as pressed for
    // the next step.
    GXDot h = *drag.startDot;
    // Turning the pointer back by the box angle puts it in the box's own axes, measured from the
    // corner with the smallest x and y.
    const QPointF m = GXToolBox::rotatePoint(point, -drag.A, drag.C) - B.topLeft();
    double dx = m.x() - drag.q.x();
    double dy = m.y() - drag.q.y();

    // Flips start again from the press.
    for (const GXViewDragState::Saved& saved : drag.saved) {
        if (saved.layer) {
            saved.layer->setFlipX(saved.flipX);
            saved.layer->setFlipY(saved.flipY);
        }
    }
    const qint64 o0 = h.orientation();
    {
        const double half = alt ? B.width() * 0.5 : 0;
        // The pointer travel that brings the width to zero, since the width changes by k for each
        // unit. A 100 wide box gives 100 with k at 1 and 50 with k at 2.
        const double t = B.width() / k;
        // The handle has passed the opposite edge, or with Alt and k at 2 the centre. The box
        // starts again there with no width, and dx keeps only the travel beyond. For a left handle
        // with width 100, k 1 and dx 130, the origin moves to the right edge and dx becomes 30.
        if (((o0 & GXDot::DT_LEFT) && m.x() > t) || ((o0 & GXDot::DT_RIGHT) && m.x() < B.width() - t)) {
            h = GXDot::dotXConvertedOrientationByDot(h);
            if (m.x() >= B.width() - t) {
                O.setX(B.x() + B.width() - half);
                dx -= t;
            } else {
                O.setX(B.x() + half);
                dx += t;
            }
            S.setWidth(0);
            // Toggling from the saved state, not the current one, gives the same flip at each step
            // for as long as the pointer stays across.
            for (const GXViewDragState::Saved& saved : drag.saved) {
                if (saved.layer)
                    saved.layer->setFlipX(!saved.flipX);
            }
        }
    }
    {
        const double half = alt ? B.height() * 0.5 : 0;
        const double t = B.height() / k;
        // The same test in y, where the bottom edge has the smaller value. It uses the pressed
        // orientation o0, so a flip in x has no influence on it.
        if (((o0 & GXDot::DT_BOTTOM) && m.y() > t) || ((o0 & GXDot::DT_TOP) && m.y() < B.height() - t)) {
            h = GXDot::dotYConvertedOrientationByDot(h);
            if (m.y() >= B.height() - t) {
                O.setY(B.y() + B.height() - half);
                dy -= t;
            } else {
                O.setY(B.y() + half);
                dy += t;
            }
            S.setHeight(0);
            for (const GXViewDragState::Saved& saved : drag.saved) {
                if (saved.layer)
                    saved.layer->setFlipY(!saved.flipY);
            }
        }
    }
    // Read after both flips, so that the pointer moves the side the handle is on now.
    const qint64 o = h.orientation();
    // A left handle moves the origin along with its edge. A right handle leaves it, except with
    // Alt: at k 2 and dx 10 the width grows by 20 and the origin goes back by 10, which keeps the
    // centre.
    if (o & GXDot::DT_LEFT) {
        O.rx() += dx;
        S.rwidth() -= dx * k;
    } else if (o & GXDot::DT_RIGHT) {
        if (alt)
            O.rx() -= dx;
        S.rwidth() += dx * k;
    }
    if (o & GXDot::DT_BOTTOM) {
        O.ry() += dy;
        S.rheight() -= dy * k;
    } else if (o & GXDot::DT_TOP) {
        if (alt)
            O.ry() -= dy;
        S.rheight() += dy * k;
    }

    GX3Layer* first = drag.saved.isEmpty() ? nullptr : drag.saved.first().layer.data();
    // A corner keeps the proportions of B by taking the smaller ratio. If B is 100 by 50 and S is
    // 150 by 60, r is 1.2 and S becomes 120 by 60. Ctrl lets both sides go free.
    if (h.isCornerDot() && !ctrl) {
        const double r = std::min(S.width() / B.width(), S.height() / B.height());
        S = QSizeF(r * B.width(), r * B.height());
        if (!alt) {
            // S has just changed, so the origin is set again from the edge that must stay put.
            // That is the far edge of B, or after a flip the near edge, which the handle has
            // crossed.
            if (o & GXDot::DT_LEFT)
                O.setX((first && first->isFlipX() == drag.saved.first().flipX ? B.x() + B.width() : B.x())
                       - S.width());
            if (o & GXDot::DT_BOTTOM)
                O.setY((first && first->isFlipY() == drag.saved.first().flipY ? B.y() + B.height() : B.y())
                       - S.height());
        } else {
            // Half of the growth goes to each side, which keeps the centre of B.
            O = B.topLeft() - QPointF((r * B.width() - B.width()) * 0.5, (r * B.height() - B.height()) * 0.5);
        }
    }
    const double A = drag.A;
    if (drag.saved.size() == 1 && A != 0) {
        const QPointF c = O + QPointF(S.width() * 0.5, S.height() * 0.5);
        const QPointF c1 = GXToolBox::rotatePoint(c, A, drag.C);
        const QPointF o1 = GXToolBox::rotatePoint(O, A, c);
        O = GXToolBox::rotatePoint(o1 - c + c1, -A, drag.C);
    }

    // Guides belong to a single step. They are emptied even when snapping is off, or old lines
    // would stay on the canvas.
    m_snapGuidelinesXAxisArray.clear();
    m_snapGuidelinesYAxisArray.clear();
    if (isSnapLayersOn() && !ctrl) {
        const QSizeF doc = documentSize();
        const QSizeF own = drag.L ? drag.L->size() : QSizeF(1, 1);
        std::vector<double> sources;
        // Only an edge that the handle moves may snap; a handle for the top or bottom alone offers
        // none here.
        if (o & GXDot::DT_LEFT)
            sources.push_back(O.x());
        if (o & GXDot::DT_RIGHT)
            sources.push_back(O.x() + S.width());
        bool snapped = false;
        double e = 0;
        double target = GXToolBox::snapOccur(&snapped, nullptr, &e, drag.tolerance, 0, &sources, &drag.targetsX);
        if (snapped && own.height() > 0) {
            const double rho = own.width() / own.height();
            if (o & GXDot::DT_RIGHT) {
                // The correction e moves the dragged edge. At a corner the other side follows in
                // the layer's proportions: for a layer 200 by 100 and e 4 the height grows by 2,
                // and a bottom handle lowers the origin by 2 so that the top edge stays.
                S.rwidth() += e;
                if (h.isCornerDot()) {
                    S.rheight() += e / rho;
                    if (o & GXDot::DT_BOTTOM)
                        O.ry() -= e / rho;
                }
            } else if (o & GXDot::DT_LEFT) {
                O.rx() += e;
                S.rwidth() -= e;
                if (h.isCornerDot()) {
                    S.rheight() -= e / rho;
                    if (o & GXDot::DT_BOTTOM)
                        O.ry() += e / rho;
                }
            }
            // Two points make one guide, here a vertical line over the full document height.
            m_snapGuidelinesXAxisArray << QPointF(target, 0) << QPointF(target, doc.height());
        }
        // The list is used again for y; x edges left in it would be compared with y targets. This
        // pass starts from the box as the x snap left it.
        sources.clear();
        if (o & GXDot::DT_BOTTOM)
            sources.push_back(O.y());
        if (o & GXDot::DT_TOP)
            sources.push_back(O.y() + S.height());
        target = GXToolBox::snapOccur(&snapped, nullptr, &e, drag.tolerance, 0, &sources, &drag.targetsY);
        if (snapped && own.width() > 0) {
            const double sigma = own.height() / own.width();
            if (o & GXDot::DT_TOP) {
                S.rheight() += e;
                if (h.isCornerDot()) {
                    S.rwidth() += e / sigma;
                    if (o & GXDot::DT_LEFT)
                        O.rx() -= e / sigma;
                }
            } else if (o & GXDot::DT_BOTTOM) {
                O.ry() += e;
                S.rheight() -= e;
                if (h.isCornerDot()) {
                    S.rwidth() -= e / sigma;
                    if (o & GXDot::DT_LEFT)
                        O.rx() += e / sigma;
                }
            }
            m_snapGuidelinesYAxisArray << QPointF(0, target) << QPointF(doc.width(), target);
        }
    }
    S = QSizeF(std::max(S.width(), kMinimumSize), std::max(S.height(), kMinimumSize));

    if (drag.saved.size() == 1) {
        GX3Layer* layer = drag.saved.first().layer;
        // A locked layer refuses the resize: it stays and registers nothing.
        if (layer && !layer->isLocked()) {
            // Layers with a spline transform take the whole box through GX3LayerFitting instead of
            // separate size and centre values.
            if (isSplineTransform(layer)) {
                GX3LayerFitting::setBoundsWithRecalculateDots(*layer, QRectF(O, S));
            } else if (!alt) {
                m_document->setValueWithKeyPathForLayer(layer->centerPoint(), QStringLiteral("centerPoint"), layer);
                m_document->setValueWithKeyPathForLayer(S, QStringLiteral("size"), layer);
                // The centre is written after the size, so O and S decide where the layer ends up.
                m_document->setValueWithKeyPathForLayer(O + QPointF(S.width() * 0.5, S.height() * 0.5),
                                                        QStringLiteral("centerPoint"), layer);
            } else {
                m_document->setValueWithKeyPathForLayer(S, QStringLiteral("sizeCentered"), layer);
            }
        }
    } else {
        for (const GXViewDragState::Saved& saved : drag.saved) {
            GX3Layer* layer = saved.layer;
            if (!layer || layer->isLocked())
                continue;
            if (saved.angle == 0) {
                // The saved frame is a fraction of the box. A relative x of 0 and width of 0.25 in
                // a box at 10 and 200 wide give origin 10 and width 50.
                const QRectF& rel = saved.related;
                QSizeF size(rel.width() * S.width(), rel.height() * S.height());
                QPointF origin(rel.x() * S.width() + O.x(), rel.y() * S.height() + O.y());
                // A flip also mirrors the layer's place about the middle of the box. In that
                // example the origin becomes 2 * 110 - 60 = 160, so the layer ends at 210, the
                // right edge.
                if (layer->isFlipX() != saved.flipX)
                    origin.setX(2 * (O.x() + S.width() * 0.5) - (origin.x() + size.width()));
                if (layer->isFlipY() != saved.flipY)
                    origin.setY(2 * (O.y() + S.height() * 0.5) - (origin.y() + size.height()));
                if (isSplineTransform(layer)) {
                    GX3LayerFitting::setBoundsWithRecalculateDots(*layer, QRectF(origin, size));
                } else {
                    m_document->setValueWithKeyPathForLayer(size, QStringLiteral("size"), layer);
                    m_document->setValueWithKeyPathForLayer(
                        origin + QPointF(size.width() * 0.5, size.height() * 0.5), QStringLiteral("centerPoint"),
                        layer);
                }
            } else {
                // A turned layer cannot simply take the scaled fractions, as its sides do not run
                // along the box, so its origin, size and angle may all change.
                const Fit fit = rotatedLayerFit(saved.bounds, saved.angle, B, O, S, h.isCornerDot() && !ctrl);
                m_dragInfo[QStringLiteral("newRotLayerBound")] = fit.mapped;
                m_document->setValueWithKeyPathForLayer(fit.bounds.topLeft(), QStringLiteral("originPoint"), layer);
                m_document->setValueWithKeyPathForLayer(fit.bounds.size(), QStringLiteral("size"), layer);
                m_document->setValueWithKeyPathForLayer(double(float(fit.angle)), QStringLiteral("angle"), layer);
            }
        }
    }
    updateServiceLayer();
}

// The layers already hold their final values from resizeStep. This only registers the values saved
// at the press for undo, under one action name.
void GXView::commitResize(GXViewDragState& drag)
{
    QList<QObject*> targets;
    QVariantList origins, sizes, angles, flipsX, flipsY;
    bool flippedX = false;
    bool flippedY = false;
    for (const GXViewDragState::Saved& saved : drag.saved) {
        if (!saved.layer || saved.layer->isLocked())
            continue;
        if (saved.layer->tag() == 100)
            saved.layer->setTag(0);
        // The value lists must match targets entry for entry, so a locked or vanished layer is
        // left out of all of them.
        targets.append(saved.layer);
        origins.append(saved.bounds.topLeft());
        sizes.append(saved.bounds.size());
        angles.append(saved.angle);
        flipsX.append(saved.flipX);
        flipsY.append(saved.flipY);
    }
    if (targets.isEmpty())
        return;
    m_document->setUndoForValuesWithKeyForTargets(origins, QStringLiteral("originPoint"), targets);
    m_document->setUndoForValuesWithKeyForTargets(sizes, QStringLiteral("size"), targets);
    m_document->setUndoForValuesWithKeyForTargets(angles, QStringLiteral("angle"), targets);
    if (drag.L) {
        // The flips of drag.L decide for all targets, because resizeStep toggles the saved layers
        // together.
        flippedX = drag.L->isFlipX() != m_dragInfo.value(QStringLiteral("isFlipX")).toBool();
        flippedY = drag.L->isFlipY() != m_dragInfo.value(QStringLiteral("isFlipY")).toBool();
    }
    if (flippedX)
        m_document->setUndoForValuesWithKeyForTargets(flipsX, QStringLiteral("flipX"), targets);
    if (flippedY)
        m_document->setUndoForValuesWithKeyForTargets(flipsY, QStringLiteral("flipY"), targets);
    m_document->undoManager()->setActionName(QCoreApplication::translate("GXView", "CHANGE_SIZE"));
    updateServiceLayer();
}

void GXView::rotateStep(const QPointF& point, Qt::KeyboardModifiers modifiers)
{
    GXViewDragState& drag = *m_drag;
    const QPointF v = point - drag.C;
    const double length = std::hypot(v.x(), v.y());
    // On the centre the pointer has no direction: the angle stays.
    if (!(length > 0))
        return;
    // The arcsine gives 0 to 90, and the signs of x and y choose the quadrant. With y up, phi
    // grows clockwise from the positive x axis: straight down gives 90, left 180 and straight up
    // 270.
    double a = std::asin(std::abs(v.y()) / length) * kDegreesPerRadian;
    if (v.x() < 0)
        a = 180 - a;
    const double phi = v.y() < 0 ? a : 360 - a;
    // The first step keeps its direction as the zero point, so the layer does not jump to the
    // pointer.
    if (m_dragInfo.value(kTransformStatus).toString() != kTransformContinue) {
        m_dragInfo[kTransformStatus] = kTransformContinue;
        m_dragInfo[QStringLiteral("rotateCenter")] = drag.C;
        m_dragInfo[QStringLiteral("shiftedAngle")] = phi;
    }
    // The starting angle plus the turn since the first step: A 30, first direction 80 and current
    // direction 100 give 50.
    double theta = normalized(drag.A + phi - m_dragInfo.value(QStringLiteral("shiftedAngle")).toDouble());
    const bool one = drag.saved.size() == 1;
    if (drag.L)
        setCursor(GXEnvironment::cursorWithType(
            GXEnvironment::cursorTypeForDot(*drag.rotateDot, drag.L.data(), 1, one ? drag.L->angle() : theta)));
    m_snapGuidelinesXAxisArray.clear();
    m_snapGuidelinesYAxisArray.clear();
    if (modifiers & Qt::ShiftModifier) {
        // Shift allows steps of 45 degrees only: 100 becomes 90, and 350 rounds to 360, which
        // wraps to 0.
        theta = normalized(std::round(theta / 45) * 45);
    } else if (!(modifiers & Qt::ControlModifier)) {
        const long n = std::lround(theta);
        // Without Shift or Ctrl the angle snaps when it rounds to a multiple of 90, so 89.6
        // becomes 90 while 89.4 stays. Two crossing guides through the centre show the snap.
        if (n % 90 == 0) {
            theta = double(n);
            const double arm = 22 * currentScale();
            const QPointF c = drag.C;
            m_snapGuidelinesXAxisArray << QPointF(c.x() - arm, c.y()) << QPointF(c.x() + arm, c.y());
            m_snapGuidelinesYAxisArray << QPointF(c.x(), c.y() - arm) << QPointF(c.x(), c.y() + arm);
        }
    }
    if (one) {
        // theta already contains the starting angle, so a single layer takes it as it is.
        if (drag.L && !drag.L->isLocked())
            m_document->setValueWithKeyPathForLayer(theta, QStringLiteral("angle"), drag.L);
    } else {
        for (const GXViewDragState::Saved& saved : drag.saved) {
            if (!saved.layer || saved.layer->isLocked())
                continue;
            // Each layer's centre circles the common centre while the layer turns by the same
            // amount. Both start from the saved values; a saved angle of 300 and theta 90 give 30.
            const QPointF center = GXToolBox::rotatePoint(saved.bounds.center(), theta, drag.C);
            m_document->setValueWithKeyPathForLayer(
                center - QPointF(saved.bounds.width() / 2, saved.bounds.height() / 2), QStringLiteral("originPoint"),
                saved.layer);
            m_document->setValueWithKeyPathForLayer(normalized(saved.angle + theta), QStringLiteral("angle"),
                                                    saved.layer);
        }
    }
    updateServiceLayer();
}

void GXView::splineStep(const QPointF& point)
{
    GXViewDragState& drag = *m_drag;
    GX3Layer* layer = drag.L;
    if (!layer)
        return;
    m_dragInfo[kTransformStatus] = kTransformContinue;
    // The layer itself follows the dot; its one undo entry comes at the release.
    GX3LayerHandles::placeDot(*layer, *drag.splineDot, layer->convertFromDocPoint(point) + drag.mouseToDotVector);
    GX3LayerHandles::normalizeBounds(*layer);
    updateServiceLayer();
}

void GXView::commitSpline(GXViewDragState& drag)
{
    GX3Layer* layer = drag.L;
    if (!layer)
        return;
    // The dot is looked up again by orientation and tag, because splineStep has changed the layer
    // since the press. If the dot or the layer's index is not found, no undo is registered.
    const std::optional<GXDot> moved = GX3LayerHandles::dotWithOrientation(*layer, drag.splineDot->orientation(), drag.splineDot->tag());
    const qsizetype index = m_document->indexOfLayer(layer);
    if (moved && index >= 0) {
        // The old point is restated for the layer's present origin. If B began at x 100 and the
        // origin is now 90, an old dot x of 0 becomes 10.
        m_document->undoMoveDotToPointForLayerIndex(
            *moved, drag.splineDot->point() + (drag.B.topLeft() - layer->originPoint()), index);
        m_document->undoManager()->setActionName(QCoreApplication::translate("GXView", "CHANGE_TRANSFORM_DOT"));
    }
    updateServiceLayer();
}

// ---- Nudges ------------------------------------------------------------------------

namespace {

// Steps are multiplied by the current scale, so at scale 2 a step of 5 moves the layers by 10.
// Without a document or a selection nothing happens.
void nudge(GXView& view, double dx, double dy)
{
    GX3Document* document = view.document();
    const QList<GX3Layer*> layers = view.selectedLayers();
    if (!document || layers.isEmpty())
        return;
    const double s = view.currentScale();
    document->moveByPointForLayers(QPointF(dx * s, dy * s), layers);
}

} // namespace

void GXView::moveLeft() { nudge(*this, -1, 0); }
void GXView::moveRight() { nudge(*this, 1, 0); }
// Up is positive, as y grows upwards on the canvas.
void GXView::moveUp() { nudge(*this, 0, 1); }
void GXView::moveDown() { nudge(*this, 0, -1); }
// These four leave the selection as it is; they nudge by five steps instead of one.
void GXView::moveLeftAndModifySelection() { nudge(*this, -5, 0); }
void GXView::moveRightAndModifySelection() { nudge(*this, 5, 0); }
void GXView::moveUpAndModifySelection() { nudge(*this, 0, 5); }
void GXView::moveDownAndModifySelection() { nudge(*this, 0, -5); }

// Returns true for an arrow key even when nothing is selected to move. With Alt held, or for other
// keys, it returns false and does nothing.
bool GXView::nudgeForKey(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
    if (modifiers & Qt::AltModifier)
        return false;
    const bool shift = modifiers & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Left:
        shift ? moveLeftAndModifySelection() : moveLeft();
        return true;
    case Qt::Key_Right:
        shift ? moveRightAndModifySelection() : moveRight();
        return true;
    case Qt::Key_Up:
        shift ? moveUpAndModifySelection() : moveUp();
        return true;
    case Qt::Key_Down:
        shift ? moveDownAndModifySelection() : moveDown();
        return true;
    default:
        return false;
    }
}
