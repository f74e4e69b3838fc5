// The shape editor's commands: point types, removing, Select All, Clear,
// Duplicate, Revert, OK and Cancel, undo and the keyboard.
#include "Sources/Window/ShapeEditor/GXEditIconsView.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/BezierPathEditIconsView.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/GXToolBox.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Foundation/ValueAdditions.h"
#include "Sources/Window/Document/GXWorkspaceWidgets.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QCursor>
#include <QPixmap>

#include <cmath>

namespace EIP = BezierPathEditIconsView;

// The segments around the one selected point A: the incoming one from P, the
// outgoing one to N (element indexes; -1 when there is none). A closing
// segment is its close-path element.
struct GXEditIconsView::PointTypeSegments
{
    QPointF a;
    // The order of in and out is not fixed: at the start of a closed sub-path the incoming segment
    // sits near its end, so in can be larger than out, such as in 3 and out 1 for a triangle.
    qsizetype in = -1;
    QPointF p;
    qsizetype out = -1;
    QPointF n;
    // Set when the selected element is a move-to with a segment after it. makeCornerPoint treats
    // that case by a stricter rule.
    bool startOfSubPath = false;
};

namespace {

bool editIconsIsSegment(BezierPathElement kind)
{
    return kind == BezierPathElement::LineTo || kind == BezierPathElement::CurveTo;
}

// An index outside the path reads as ClosePath, so callers can probe the neighbours at either end.
// Where a real close-path matters, they pair this with editIconsInRange.
BezierPathElement editIconsKindAt(const BezierPath& path, qsizetype i)
{
    return i >= 0 && i < path.elementCount() ? path.elements()[size_t(i)].type : BezierPathElement::ClosePath;
}

bool editIconsInRange(const BezierPath& path, qsizetype i) { return i >= 0 && i < path.elementCount(); }

// The angle at a between the directions to u and v, in degrees from 0 to 180. Neither u nor v may
// equal a, as the product of the lengths is the divisor.
double editIconsAngleAt(const QPointF& a, const QPointF& u, const QPointF& v)
{
    const QPointF du = u - a;
    const QPointF dv = v - a;
    const double lu = std::hypot(du.x(), du.y());
    const double lv = std::hypot(dv.x(), dv.y());
    // Rounding can push the quotient slightly past 1 or -1, where acos would return NaN, hence the
    // clamp.
    const double cosine = std::clamp((du.x() * dv.x() + du.y() * dv.y()) / (lu * lv), -1.0, 1.0);
    return std::acos(cosine) * 180.0 / M_PI;
}

} // namespace

// Works by the kind of the selected element: a segment ends at A and so is the incoming one
// itself, a move-to starts at A, and a close-path stands for the seam where its sub-path's end
// meets its start. The point-type commands share this lookup and replace the elements it names.
std::optional<GXEditIconsView::PointTypeSegments> GXEditIconsView::segmentsAroundSelection() const
{
    if (m_selection.size() != 1)
        return std::nullopt;
    const BezierPath& path = m_bezier;
    const qsizetype a = *m_selection.begin();
    // An index past the path's end gives no result instead of a read outside the elements.
    if (!editIconsInRange(path, a))
        return std::nullopt;
    PointTypeSegments s;
    const BezierPathElement kind = editIconsKindAt(path, a);
    if (editIconsIsSegment(kind)) {
        s.a = EIP::mainPointForElementIndex(path, a);
        s.in = a;
        s.p = EIP::mainPointForElementIndex(path, a - 1);
        const BezierPathElement next = editIconsKindAt(path, a + 1);
        if (editIconsInRange(path, a + 1) && editIconsIsSegment(next)) {
            s.out = a + 1;
            s.n = EIP::mainPointForElementIndex(path, a + 1);
        } else if (editIconsInRange(path, a + 1) && next == BezierPathElement::ClosePath) {
            // With a close-path next, the outgoing side depends on the seam. For move (0,0), line
            // (10,0), line (10,10), close, selecting element 2 gives out 3 and n (0,0), as the
            // close-path itself draws that side. With a further line to (0,0) before the close,
            // selecting that line gives out 1 and n (10,0), as the close-path then has no length.
            const qsizetype m = EIP::indexOfPreviousMoveToPointForElementIndex(path, a);
            if (m >= 0) {
                const QPointF start = path.element(m).points[0];
                if (s.a != start) {
                    s.out = a + 1;
                    s.n = start;
                } else if (editIconsIsSegment(editIconsKindAt(path, m + 1)) && m + 1 != a) {
                    // The test against a keeps a lone segment that returns to its own start from
                    // being taken as both incoming and outgoing.
                    s.out = m + 1;
                    s.n = EIP::mainPointForElementIndex(path, m + 1);
                }
            }
        }
        return s;
    }
    if (kind == BezierPathElement::MoveTo) {
        // A move-to with no segment after it returns a value with both indexes at -1, which the
        // commands take as nothing to convert.
        if (!editIconsIsSegment(editIconsKindAt(path, a + 1)) || !editIconsInRange(path, a + 1))
            return s;
        s.startOfSubPath = true;
        s.a = path.element(a).points[0];
        s.out = a + 1;
        s.n = EIP::mainPointForElementIndex(path, a + 1);
        // Only the sub-path's own close counts: none when a move-to comes first.
        const qsizetype e = EIP::indexOfElementBeforeNextClosePathForElementIndex(path, a);
        // The next close-path may belong to a later sub-path. A move-to between a and e shows
        // that, and then this sub-path is open and in stays -1.
        bool closed = e > a;
        for (qsizetype k = a + 1; closed && k <= e; ++k)
            closed = editIconsKindAt(path, k) != BezierPathElement::MoveTo;
        if (closed) {
            const QPointF k = EIP::mainPointForElementIndex(path, e);
            // The same seam rule seen from the start: in the triangle (0,0), (10,0), (10,10), e is
            // 2 and its point differs from A, so the close-path at 3 is incoming and p is (10,10).
            // If the last point lies on A, the segment that reaches it is incoming instead.
            if (s.a != k) {
                s.in = e + 1;
                s.p = k;
            } else if (editIconsIsSegment(editIconsKindAt(path, e)) && e != s.out) {
                s.in = e;
                s.p = EIP::mainPointForElementIndex(path, e - 1);
            }
        }
        return s;
    }
    // A close-path followed by a move-to (selected by Select All).
    if (a < 1 || editIconsKindAt(path, a + 1) != BezierPathElement::MoveTo || !editIconsInRange(path, a + 1)
        || editIconsKindAt(path, a - 1) == BezierPathElement::ClosePath)
        return std::nullopt;
    // q is the last point drawn before the close-path. Comparing it with the sub-path's start
    // tells whether the close-path draws a visible side.
    const QPointF q = EIP::mainPointForElementIndex(path, a - 1);
    const qsizetype m = EIP::indexOfPreviousMoveToPointForElementIndex(path, a);
    if (m < 0)
        return std::nullopt;
    const QPointF start = path.element(m).points[0];
    if (q != start) {
        s.a = start;
        s.in = a;
        s.p = q;
    } else {
        s.a = q;
        // Staying after the move-to at m keeps a - 2 inside this sub-path.
        if (editIconsIsSegment(editIconsKindAt(path, a - 1)) && a - 1 > m) {
            s.in = a - 1;
            s.p = EIP::mainPointForElementIndex(path, a - 2);
        }
    }
    // The first segment leaves the seam point, unless it was already taken as the incoming one.
    if (editIconsIsSegment(editIconsKindAt(path, m + 1)) && m + 1 != s.in) {
        s.out = m + 1;
        s.n = EIP::mainPointForElementIndex(path, m + 1);
    }
    return s;
}

// Wraps setBezierPath in a step of its own, so a conversion that replaced two elements is undone
// in one go.
void GXEditIconsView::replacePathForConversion(const BezierPath& path)
{
    beginStep();
    setBezierPath(path);
    endStep();
    update();
}

void GXEditIconsView::makeSharpPoint()
{
    const std::optional<PointTypeSegments> s = segmentsAroundSelection();
    // Both sides are needed; a missing one leaves the path as it is.
    if (!s || s->in < 0 || s->out < 0)
        return;
    const QPointF a = s->a, p = s->p, n = s->n;
    // Control points at the thirds of a straight line make a curve that still looks straight, but
    // has handles that can be dragged. With p (0,0) and a (9,0) they are (3,0) and (6,0). A side
    // that was already curved loses its bend.
    BezierPath path = EIP::bezierPathByReplacingElementAtIndex(m_bezier, s->in, BezierPathElement::CurveTo,
                                                               {p * 2 / 3 + a / 3, p / 3 + a * 2 / 3, a});
    path = EIP::bezierPathByReplacingElementAtIndex(path, s->out, BezierPathElement::CurveTo,
                                                    {a * 2 / 3 + n / 3, a / 3 + n * 2 / 3, n});
    replacePathForConversion(path);
    updateControls();
}

void GXEditIconsView::makeCornerPoint()
{
    if (m_selection.size() != 1)
        return;
    BezierPath path = m_bezier;
    const std::optional<PointTypeSegments> s = segmentsAroundSelection();
    // At a sub-path's start the command converts when the incoming segment is a curve, and
    // otherwise leaves both sides. For other points either side may be missing, which is why in
    // and out are tested again below.
    const bool act = s && (!s->startOfSubPath
                           || (s->in >= 0 && editIconsKindAt(m_bezier, s->in) == BezierPathElement::CurveTo));
    if (act) {
        // Lines and close-paths are already straight and stay as they are. A line-to uses just the
        // first of the three points; the others are fillers.
        if (s->in >= 0 && editIconsKindAt(m_bezier, s->in) == BezierPathElement::CurveTo)
            path = EIP::bezierPathByReplacingElementAtIndex(path, s->in, BezierPathElement::LineTo,
                                                            {s->a, QPointF(), QPointF()});
        // The new line ends at n, so the neighbouring point does not move.
        if (s->out >= 0 && editIconsKindAt(m_bezier, s->out) == BezierPathElement::CurveTo)
            path = EIP::bezierPathByReplacingElementAtIndex(path, s->out, BezierPathElement::LineTo,
                                                            {s->n, QPointF(), QPointF()});
    }
    // A step even when nothing changed, as the command promises one.
    beginStep();
    setBezierPath(path);
    endStep();
    updateControls();
}

void GXEditIconsView::makeSmoothPoint()
{
    const std::optional<PointTypeSegments> s = segmentsAroundSelection();
    if (!s || s->in < 0 || s->out < 0)
        return;
    const BezierPath::Element in = m_bezier.element(s->in);
    const BezierPath::Element out = m_bezier.element(s->out);
    // A close-path counts as straight here, the same as a line-to.
    const bool inCurve = in.type == BezierPathElement::CurveTo;
    const bool outCurve = out.type == BezierPathElement::CurveTo;
    const QPointF a = s->a, p = s->p, n = s->n;
    BezierPath path = m_bezier;
    if (inCurve == outCurve) {
        // u and v give the direction in which the outline enters and leaves A: the near handles
        // for two curves, the neighbouring points for two straight sides.
        const QPointF u = inCurve ? in.points[1] : p;
        const QPointF v = outCurve ? out.points[0] : n;
        // A handle without length has no direction to turn.
        if (u == a || v == a)
            return;
        const double theta = editIconsAngleAt(a, u, v);
        // Both directions turn by the same amount until they lie opposite each other. For an angle
        // of 90 degrees each turns by 45, and 90 + 45 + 45 gives 180.
        const double delta = 90 - theta / 2;
        // Which way to turn depends on the side u lies on, so both ways are tried and the pair
        // closer to 180 degrees wins. With a (0,0), u (1,0) and v (0,1), one way brings both to 45
        // degrees, an angle of 0; the other gives -45 and 135 degrees, an angle of 180.
        const QPointF u1 = GXToolBox::rotatePoint(u, delta, a), v1 = GXToolBox::rotatePoint(v, -delta, a);
        const QPointF u2 = GXToolBox::rotatePoint(u, -delta, a), v2 = GXToolBox::rotatePoint(v, delta, a);
        const bool first = std::abs(180 - editIconsAngleAt(a, u1, v1)) < std::abs(180 - editIconsAngleAt(a, u2, v2));
        const QPointF uu = first ? u1 : u2;
        const QPointF vv = first ? v1 : v2;
        if (!inCurve) {
            // uu is as far from A as the neighbour p, so a third of that distance makes the
            // handle. The control point near p stays on the old straight line, so the outline
            // leaves p in the same direction as before.
            path = EIP::bezierPathByReplacingElementAtIndex(path, s->in, BezierPathElement::CurveTo,
                                                            {p * 2 / 3 + a / 3, uu / 3 + a * 2 / 3, a});
            path = EIP::bezierPathByReplacingElementAtIndex(path, s->out, BezierPathElement::CurveTo,
                                                            {vv / 3 + a * 2 / 3, n * 2 / 3 + a / 3, n});
        } else {
            // Two curves keep their far control points and the lengths of the near handles; just
            // the directions at A change.
            path = EIP::bezierPathByReplacingElementAtIndex(path, s->in, BezierPathElement::CurveTo,
                                                            {in.points[0], uu, a});
            path = EIP::bezierPathByReplacingElementAtIndex(path, s->out, BezierPathElement::CurveTo,
                                                            {vv, out.points[1], n});
        }
    } else if (!inCurve) {
        // With one curve and one straight side, the curve is left alone and its handle is mirrored
        // through A for the other side: a (10,10) and c (13,14) give (7,6).
        const QPointF c = out.points[0];
        if (c == a)
            return;
        path = EIP::bezierPathByReplacingElementAtIndex(path, s->in, BezierPathElement::CurveTo,
                                                        {p * 2 / 3 + a / 3, 2 * a - c, a});
    } else {
        // The mirrored case: the incoming curve sets the direction and the straight outgoing side
        // becomes a curve.
        const QPointF c = in.points[1];
        if (c == a)
            return;
        path = EIP::bezierPathByReplacingElementAtIndex(path, s->out, BezierPathElement::CurveTo,
                                                        {2 * a - c, n * 2 / 3 + a / 3, n});
    }
    replacePathForConversion(path);
    updateControls();
}

QMenu* GXEditIconsView::pointTypeMenu(QAbstractButton* sender) const
{
    // The owner can be null when no sender is given and no point-type button was set.
    // choosePointType files its menu under the same key, so that menu is found again too.
    QAbstractButton* owner = sender ? sender : control(Control::ChoosePointType);
    for (const auto& [button, menu] : m_pointTypeMenus)
        if (button == owner)
            return menu;
    return nullptr;
}

void GXEditIconsView::choosePointType(QAbstractButton* sender, bool popUp)
{
    // The tool stays on ChoosePointType until the menu hides, when the handler connected below
    // goes back to Select.
    setTool(Tool::ChoosePointType);
    updateControls();
    QAbstractButton* owner = sender ? sender : control(Control::ChoosePointType);
    QMenu* menu = pointTypeMenu(owner);
    if (!menu) {
        // Built once for each owner and then reused. The view is the parent, so it deletes the
        // menu with itself.
        menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("pointTypeMenu"));
        struct Item
        {
            const char* title;
            const char* command;
            void (GXEditIconsView::*action)();
            const char* image;
        };
        static constexpr Item items[] = {
            {"Lines with Corner Point", "makeCornerPoint:", &GXEditIconsView::makeCornerPoint, "edit_icon_make_corner"},
            {"Curves with Smooth Point", "makeSmoothPoint:", &GXEditIconsView::makeSmoothPoint, "edit_icon_make_smooth"},
            {"Curves with Sharp Point", "makeSharpPoint:", &GXEditIconsView::makeSharpPoint, "edit_icon_make_sharp"}};
        for (const Item& row : items) {
            QAction* item = menu->addAction(StringAdditions::localizedString(QString::fromLatin1(row.title)));
            // validateMenuItem recognises the item by this command and not by its title, which is
            // translated.
            item->setProperty(GXWorkspaceWidgets::actionPropertyName, QByteArray(row.command));
            const Image image = GXWorkspace::templateImageNamed(QString::fromLatin1(row.image),
                                                                ColorAdditions::sharpAlternateTextColor());
            if (!image.isNull())
                item->setIcon(QIcon(QPixmap::fromImage(image.toQImage(Image::screenScale()))));
            // The check is repeated here because an action can be triggered without the menu
            // having been shown. The member pointer is copied into the lambda, which outlives the
            // loop's row.
            connect(item, &QAction::triggered, this, [this, item, action = row.action] {
                if (validateMenuItem(item))
                    (this->*action)();
            });
        }
        // Items are enabled afresh at each opening, since the menu is kept while the state
        // changes.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            for (QAction* item : menu->actions())
                item->setEnabled(validateMenuItem(item));
        });
        connect(menu, &QMenu::aboutToHide, this, [this] {
            setTool(Tool::Select);
            updateControls();
        });
        m_pointTypeMenus.emplace_back(owner, menu);
    }
    if (!popUp)
        return;
    // The menu opens below the button's lower left corner, or at the pointer when there is no
    // button.
    const QPoint at = owner ? owner->mapToGlobal(QPoint(0, owner->height())) : QCursor::pos();
    menu->popup(at);
}

bool GXEditIconsView::validateMenuItem(const QAction* item) const
{
    const QByteArray command = GXWorkspaceWidgets::actionOf(item);
    if (command == "undo:")
        return m_undoManager->canUndo();
    if (command == "redo:")
        return m_undoManager->canRedo();
    if (command == "selectAll:")
        return !m_bezier.isEmpty();
    return command == "duplicate:" || command == "makeCornerPoint:" || command == "makeSharpPoint:"
           || command == "makeSmoothPoint:";
}

void GXEditIconsView::removeButtonClick()
{
    // With nothing selected the command records no step and just switches to the Select tool.
    if (m_selection.empty()) {
        setTool(Tool::Select);
        updateControls();
        return;
    }
    // The selected points and their seam partners; nothing else, even where
    // another sub-path has a point on the same spot.
    IndexSet doomed;
    for (qsizetype i : m_selection) {
        // Select All puts close-path elements into the selection as well; they are passed over
        // here.
        if (editIconsKindAt(m_bezier, i) == BezierPathElement::ClosePath || !editIconsInRange(m_bezier, i))
            continue;
        doomed.insert(i);
        // The partner is the element bound to this one at a seam. Removing one alone would leave
        // the other behind, and the set keeps a pair that was selected together from being removed
        // twice.
        const qsizetype partner = EIP::indexOfBindedElementForElementIndex(m_bezier, i);
        if (partner >= 0)
            doomed.insert(partner);
    }
    BezierPath path = m_bezier;
    // Removing from the highest index down keeps the remaining indexes valid: for 2 and 5, taking
    // out 2 first would shift the other to 4.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        path = EIP::bezierPathByRemovedElement(path, *it);
    path = EIP::bezierPathWithoutUselessPoints(path);
    // The selected indexes refer to the old path, so they go before the new one is set.
    m_selection.clear();
    beginStep();
    setBezierPath(path);
    endStep();
    // At most a lone element is left to edit, so drawing starts again with the straight tool.
    setTool(m_bezier.elementCount() <= 1 ? Tool::Line : Tool::Select);
    update();
    updateControls();
}

void GXEditIconsView::selectAll()
{
    // Closing comes before the loop because it can add an element, which the selection must then
    // include.
    if (!EIP::isClosed(m_bezier))
        closePath();
    m_selection.clear();
    for (qsizetype i = 0; i < m_bezier.elementCount(); ++i)
        m_selection.insert(i);
    m_isMainPointSelected = true;
    resetCursorRects();
    update();
    updateControls();
}

bool GXEditIconsView::isSelectedAll() const
{
    const qsizetype count = m_bezier.elementCount();
    // An empty path counts as fully selected, so duplicate tests for emptiness separately. Below,
    // unselected close-paths do not matter, as they are not points the user can pick.
    if (qsizetype(m_selection.size()) == count || count == 0)
        return true;
    for (qsizetype i = 0; i < count; ++i)
        if (editIconsKindAt(m_bezier, i) != BezierPathElement::ClosePath && !m_selection.contains(i))
            return false;
    return true;
}

void GXEditIconsView::clearAll()
{
    m_selection.clear();
    beginStep();
    setBezierPath(BezierPath());
    endStep();
    m_drawingState = 0;
    // Clearing keeps the curve tool if it is active; any other tool gives way to the straight one.
    if (m_tool != Tool::Curve)
        setTool(Tool::Line);
    updateControls();
    update();
}

void GXEditIconsView::duplicate()
{
    if (!isSelectedAll() || m_bezier.isEmpty())
        return;
    BezierPath moved = m_bezier;
    // Moves the copy in place by 5 units right and up, as y points up, so that it does not cover
    // the original.
    EIP::relativeMoveElementIndexSet(moved, m_selection, QPointF(5, 5));
    BezierPath path = m_bezier;
    path.appendPath(moved);
    IndexSet selection = m_selection;
    selection.erase(qsizetype(m_selection.size()) - 1);
    m_selection = ValueAdditions::reversedIndexSetWithMaxIndex(selection, path.elementCount() - 1);
    beginStep();
    setBezierPath(path);
    endStep();
    update();
}

void GXEditIconsView::revert()
{
    m_selection.clear();
    beginStep();
    // Without a kept start path, reverting gives an empty drawing.
    setBezierPath(m_startBezierPath ? *m_startBezierPath : BezierPath());
    endStep();
    m_drawingState = 0;
    updateControls();
    update();
    // Runs last so that it also drops the step just recorded: a revert cannot be undone.
    m_undoManager->removeAllActions();
}

void GXEditIconsView::complete(int tag)
{
    // Ends a drag that is still running before the path is tidied and the sheet closes.
    endGesture();
    if (tag == 1 || tag == 100) {
        // Set without recording a step, as the history is emptied right after. Cancel skips both
        // and leaves the path as it stands.
        setBezierPathDirectly(EIP::bezierPathWithoutUselessPoints(m_bezier));
        m_undoManager->removeAllActions();
    }
    // Emitted last, so a receiver that reads the path gets the tidied one.
    emit completed(tag);
}

void GXEditIconsView::undo()
{
    // A running gesture holds the path from its press as the target of its own undo step; changing
    // the path through the history meanwhile would make that target wrong.
    if (m_gesture.kind != Gesture::None)
        return;
    // Undo can bring back a path with other elements, where the old indexes would point at the
    // wrong ones.
    m_selection.clear();
    m_undoManager->undo();
    updateControls();
    update();
}

void GXEditIconsView::redo()
{
    if (m_gesture.kind != Gesture::None)
        return;
    m_undoManager->redo();
    updateControls();
    update();
}

void GXEditIconsView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (m_gesture.kind != Gesture::None) {
        // A modifier pressed while the button is held re-runs the step at the pointer.
        if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta)
            drag(m_lastPointer, modifiers, true);
        // Other keys are swallowed during a gesture, so Delete or a tool shortcut cannot change
        // the path in the middle of a drag.
        return;
    }
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    if (alt && key == Qt::Key_L)
        lineButtonClick();
    else if (alt && key == Qt::Key_C)
        curveButtonClick();
    else if (alt && key == Qt::Key_R)
        rectButtonClick();
    else if (alt && key == Qt::Key_O)
        circleButtonClick();
    else if (alt && key == Qt::Key_Plus && modifiers.testFlag(Qt::KeypadModifier))
        addButtonClick();
    else if (key == Qt::Key_Delete || key == Qt::Key_Backspace)
        removeButtonClick();
    else if (alt && key == Qt::Key_Space)
        clearAll();
    else if (ctrl && key == Qt::Key_A)
        selectAll();
    else if (alt && key == Qt::Key_S)
        selectButtonClick();
    else if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right) {
        const double step = modifiers.testFlag(Qt::ShiftModifier) ? 5 : 1;
        // The order matches the index chosen below: up, down, left, right. Up is positive because
        // y points up; Shift with Left gives (-5, 0).
        const QPointF offsets[] = {QPointF(0, step), QPointF(0, -step), QPointF(-step, 0), QPointF(step, 0)};
        const int index = key == Qt::Key_Up ? 0 : key == Qt::Key_Down ? 1 : key == Qt::Key_Left ? 2 : 3;
        nudge(offsets[index]);
    } else {
        // The base class ignores keys it does not use, which lets them travel on to the parent
        // widget.
        QWidget::keyPressEvent(event);
    }
}
