// The shape editor's selection tool: picking points and handles, the
// rubber band, dragging with the seam partners, snapping to points and the
// grid with guides, arrow nudges and the cursor rectangles.
#include "Sources/Window/ShapeEditor/GXEditIconsView.h"

#include "Sources/Foundation/BezierPathEditIconsView.h"
#include "Sources/Foundation/GXToolBox.h"

#include <algorithm>

namespace EIP = BezierPathEditIconsView;

namespace {

// Hit radius that pressSelect passes to its tests. It also decides when a handle counts as lying
// on its own point.
constexpr double kEditIconsSelectAccuracy = 4.0;
constexpr double kEditIconsSnapSensitivity = 10.0;
// dragSelection clamps the pointer, not the points themselves, to this margin. A view 200 wide
// allows x from 3 to 197. For a view 4 wide the upper bound is max(3, 1) = 3, because std::clamp
// needs an upper bound that is not below the lower one.
constexpr double kEditIconsKeepInside = 3.0;

} // namespace

void GXEditIconsView::pressSelect(const QPointF& point, Qt::KeyboardModifiers modifiers)
{
    // The tests below run in order of precedence: a handle of the single selected point, then a
    // main point looked up with the selection, then the path as a whole. A later test runs only
    // when the earlier ones missed, and each one that runs overwrites h and a.
    qsizetype h = -1;
    int a = -1;
    bool mainHit = false;
    bool hit = false;
    if (m_selection.size() == 1) {
        hit = EIP::hitAssPoint(m_bezier, point, m_selection, kEditIconsSelectAccuracy, &h, &a);
        m_indexOfSelectedAssPoint = a;
        // A handle that lies on the selected point itself (a corner keeps its
        // handles there) hides under the point's marker: the press takes the
        // point, so that a drag moves it instead of pulling out a handle the
        // person cannot see. A handle once pulled off its point is taken
        // where it lies.
        qsizetype mainIndex = -1;
        int mainAss = -1;
        if (hit
            && EIP::hitMainPoint(m_bezier, point, m_selection, kEditIconsSelectAccuracy, &mainIndex, &mainAss)
            && EIP::hitsPoint(EIP::pointAtIndex(m_bezier, h, a),
                              EIP::mainPointForElementIndex(m_bezier, mainIndex), kEditIconsSelectAccuracy))
            hit = false;
    }
    if (!hit && !m_selection.empty()) {
        hit = mainHit = EIP::hitMainPoint(m_bezier, point, m_selection, kEditIconsSelectAccuracy, &h, &a);
        m_indexOfSelectedAssPoint = a;
    }
    if (!hit) {
        hit = mainHit = EIP::hitPoint(m_bezier, point, kEditIconsSelectAccuracy, false, &h, &a);
        m_indexOfSelectedAssPoint = a;
    }

    // Starting from a fresh state drops the partners and snap targets of the previous gesture. The
    // path and selection are copied here, before the code below changes the selection.
    m_gesture = GestureState();
    m_gesture.press = point;
    m_gesture.last = point;
    m_gesture.before = m_bezier;
    m_gesture.selectionAtPress = m_selection;
    if (!hit) {
        // The selection stays as it is on a press that hits nothing; dragSelection changes it once
        // the pointer moves.
        m_gesture.kind = Gesture::RubberBand;
        m_selectBox = QRectF(point, QSizeF());
        return;
    }

    m_isMainPointSelected = mainHit;
    m_gesture.kind = mainHit ? Gesture::MainPoints : Gesture::Handle;
    m_gesture.hit = h;
    m_gesture.hitAss = a;
    if (!modifiers.testFlag(Qt::ShiftModifier)) {
        // Pressing a main point that is already selected keeps the group, so the drag moves it
        // together. With {2, 5} selected, a press on 5 keeps both, while a press on 7 leaves {7}.
        if (!mainHit || !m_selection.contains(h))
            m_selection = {h};
        if (mainHit) {
            // Partners are collected first and the selected ones removed afterwards. dragSelection
            // shifts both sets by the same offset, so an index in both would move twice. If 0 and
            // 4 are partners and both are selected, the first loop gathers {0, 4} and the second
            // empties it.
            for (qsizetype i : m_selection) {
                const qsizetype partner = EIP::indexOfBindedElementForElementIndex(m_bezier, i);
                if (partner != -1)
                    m_gesture.bound.insert(partner);
            }
            for (qsizetype i : m_selection)
                m_gesture.bound.erase(i);
        } else {
            // Remembers the handle tied to this one, which dragSelection then turns along with it.
            // With Shift held this branch is skipped and no partner is recorded.
            int ab = -1;
            const qsizetype b = EIP::indexOfBindedElementForElementIndex(m_bezier, h, a, &ab);
            if (b != -1) {
                m_gesture.boundElement = b;
                m_gesture.boundAss = ab;
            }
        }
    } else if (mainHit) {
        if (m_selection.contains(h))
            m_selection.erase(h);
        else
            m_selection.insert(h);
    } else {
        m_selection = {h};
    }
    update();

    // Must follow the selection change above, since fillSnapArrays leaves selected points out of
    // the targets. They are gathered once per press, so the drag compares against positions from
    // before it began.
    fillSnapArrays(m_gesture.targetsX, m_gesture.targetsY, nullptr);
    if (m_gridVisible) {
        const std::vector<double> xs = gridLinesX();
        const std::vector<double> ys = gridLinesY();
        m_gesture.targetsX.insert(m_gesture.targetsX.end(), xs.begin(), xs.end());
        m_gesture.targetsY.insert(m_gesture.targetsY.end(), ys.begin(), ys.end());
    }
}

void GXEditIconsView::dragSelection(const QPointF& point, Qt::KeyboardModifiers modifiers)
{
    GestureState& g = m_gesture;
    if (g.kind == Gesture::RubberBand) {
        // Without Shift the selection is rebuilt on each move, so a point drops out again when the
        // band leaves it. With Shift the band adds to what was selected at the press.
        if (!modifiers.testFlag(Qt::ShiftModifier))
            m_selection.clear();
        else if (!g.moved)
            m_selection = g.selectionAtPress;
        // Set after the test above, which needs to recognise the first move.
        g.moved = true;
        // The corner is the minimum and the size the absolute difference, so dragging up or left
        // still gives a positive rectangle. A press at (50, 40) dragged to (20, 70) gives left 20,
        // top 40, width 30 and height 30. The containment test below is half open: x = 20 is
        // inside, x = 50 is not.
        m_selectBox = QRectF(QPointF(std::min(g.press.x(), point.x()), std::min(g.press.y(), point.y())),
                             QSizeF(std::abs(point.x() - g.press.x()), std::abs(point.y() - g.press.y())));
        for (qsizetype i = 0; i < m_bezier.elementCount(); ++i) {
            if (m_bezier.element(i).type == BezierPathElement::ClosePath)
                continue;
            const QPointF p = EIP::mainPointForElementIndex(m_bezier, i);
            if (p.x() >= m_selectBox.left() && p.x() < m_selectBox.right() && p.y() >= m_selectBox.top()
                && p.y() < m_selectBox.bottom())
                m_selection.insert(i);
        }
        m_isMainPointSelected = !m_selection.empty();
        return;
    }
    g.moved = true;
    if (g.kind == Gesture::Handle) {
        const qsizetype h = g.hit;
        const int a = g.hitAss;
        // Handles follow the pointer's step since the last move directly; the clamping and
        // snapping further down apply to main points.
        EIP::relativeMoveElementIndex(m_bezier, h, a, point - g.last);
        if (g.boundElement != -1) {
            // Read after the move, so p is the handle's new place. k is the point the handle
            // belongs to: the element's own end for handle 1, otherwise the main point of the
            // element before. The partner keeps its own length: with k at (10, 10) and q at (13,
            // 14) it stays 5 long, however far p is pulled.
            const QPointF p = EIP::pointAtIndex(m_bezier, h, a);
            const QPointF k = a == 1 ? EIP::pointAtIndex(m_bezier, h, 2)
                                     : EIP::mainPointForElementIndex(m_bezier, h - 1);
            const QPointF q = EIP::pointAtIndex(m_bezier, g.boundElement, g.boundAss);
            const QPointF n = GXToolBox::pointOppositeToPoint(p, k, QLineF(k, q).length());
            EIP::relativeMoveElementIndex(m_bezier, g.boundElement, g.boundAss, n - q);
        }
        g.last = point;
        setBezierPathDirectly(m_bezier);
        return;
    }
    // Main points: kept inside the view, snapped when asked.
    const QPointF inside(std::clamp(point.x(), kEditIconsKeepInside, std::max(kEditIconsKeepInside, width() - kEditIconsKeepInside)),
                         std::clamp(point.y(), kEditIconsKeepInside, std::max(kEditIconsKeepInside, height() - kEditIconsKeepInside)));
    QPointF offset = inside - g.last;
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    // Control inverts the grid setting: with the grid shown it suspends snapping, with the grid
    // hidden it turns snapping on. In the latter case the targets are path points alone, as
    // pressSelect adds grid lines only for a visible grid.
    const bool snapping = m_gridVisible != ctrl;
    if (snapping) {
        std::vector<double> xs, ys;
        fillSnapArrays(xs, ys, &offset);
        snap(xs, ys, g.targetsX, g.targetsY, &offset);
        // Advances by the distance really moved, not to the pointer, so a snap causes no lasting
        // drift. From 100 with the pointer at 104 and a snap of +3, the points and last both reach
        // 107; with the pointer then at 109 the next offset starts as 2.
        g.last += offset;
    } else {
        m_guidesX.clear();
        m_guidesY.clear();
        g.last = inside;
    }
    EIP::relativeMoveElementIndexSet(m_bezier, m_selection, offset);
    EIP::relativeMoveElementIndexSet(m_bezier, g.bound, offset);
    setBezierPathDirectly(m_bezier);
}

// Serves both sides of a snap. With a shift it yields the selected points where the drag would put
// them; without one it yields the unselected points as targets.
void GXEditIconsView::fillSnapArrays(std::vector<double>& xs, std::vector<double>& ys, const QPointF* shift) const
{
    xs.clear();
    ys.clear();
    const qsizetype count = m_bezier.elementCount();
    if (shift) {
        for (qsizetype i : m_selection) {
            if (i < 0 || i >= count || m_bezier.element(i).type == BezierPathElement::ClosePath)
                continue;
            const QPointF p = EIP::mainPointForElementIndex(m_bezier, i);
            xs.push_back(p.x() + shift->x());
            ys.push_back(p.y() + shift->y());
        }
        return;
    }
    QPointF lastGiven;
    // The final element is not offered as a target: five elements give indices 0 to 3. The count
    // is signed, so an empty path ends at -2 and the loop does not run.
    for (qsizetype i = 0; i <= count - 2; ++i) {
        const BezierPath::Element& element = m_bezier.elements()[size_t(i)];
        // A closing element has no end point to use and takes the last one seen. That point is
        // updated before the selection test, so it is right even when its element is skipped.
        QPointF p = lastGiven;
        if (element.type != BezierPathElement::ClosePath)
            p = lastGiven = element.endPoint();
        if (m_selection.contains(i))
            continue;
        xs.push_back(p.x());
        ys.push_back(p.y());
    }
}

void GXEditIconsView::snap(const std::vector<double>& sourcesX, const std::vector<double>& sourcesY,
                           const std::vector<double>& targetsX, const std::vector<double>& targetsY, QPointF* shift)
{
    m_guidesX.clear();
    m_guidesY.clear();
    if (!shift)
        return;
    bool snapped = false;
    double position = 0;
    double delta = 0;
    // The axes are tried separately, so a drag can snap in x and stay free in y.
    double target = GXToolBox::snapOccur(&snapped, &position, &delta, kEditIconsSnapSensitivity, 0, &sourcesX,
                                         &targetsX);
    if (snapped)
        shift->rx() += delta;
    // For a target of 1000000 the shift still applies but no guide is added. Otherwise two points
    // span the view's full height.
    if (snapped && target != 1000000) {
        m_guidesX.push_back(QPointF(target, 0));
        m_guidesX.push_back(QPointF(target, height()));
    }
    // The variables are shared by both axes; without this reset a snap in x could be taken for one
    // in y.
    snapped = false;
    delta = 0;
    target = GXToolBox::snapOccur(&snapped, &position, &delta, kEditIconsSnapSensitivity, 0, &sourcesY, &targetsY);
    if (snapped)
        shift->ry() += delta;
    if (snapped && target != 1000000) {
        m_guidesY.push_back(QPointF(0, target));
        m_guidesY.push_back(QPointF(width(), target));
    }
}

void GXEditIconsView::nudge(const QPointF& offset)
{
    if (m_selection.empty())
        return;
    // Works on a copy, so m_bezier still holds the old path when the step begins.
    BezierPath moved = m_bezier;
    EIP::relativeMoveElementIndexSet(moved, m_selection, offset);
    // Each nudge is a step of its own, so undo puts it back.
    beginStep();
    setBezierPath(moved);
    endStep();
}

void GXEditIconsView::resetCursorRects()
{
    m_cursorRects.clear();
    IndexSet selection = m_selection;
    const qsizetype last = m_bezier.elementCount() - 1;
    if (selection.contains(last) && EIP::lastElement(m_bezier) == BezierPathElement::MoveTo)
        selection.erase(last);
    // The choice rests on m_selection, not on the copy that may have lost a trailing MoveTo. One
    // selected point asks for its control points, and other counts ask for the path's main points.
    const std::optional<std::vector<QPointF>> points = m_selection.size() == 1
                                                           ? EIP::controlPointsForSelectedSet(m_bezier, selection)
                                                           : EIP::mainPointsWithLastMoveTo(m_bezier, false);
    if (!points)
        return;
    // Centres a 6 by 6 rectangle on the point: (20, 10) gives (17, 7) to (23, 13).
    for (const QPointF& p : *points)
        m_cursorRects.push_back(QRectF(p - QPointF(3, 3), QSizeF(6, 6)));
}
