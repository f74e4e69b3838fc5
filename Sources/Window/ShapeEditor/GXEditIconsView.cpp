// The shape editor's view: its state, loading, the undoable primitives, the
// tool buttons and the drawing tools' gestures. Selection and snapping are in
// GXEditIconsViewSelection.cpp, the commands in GXEditIconsViewCommands.cpp,
// drawing in GXEditIconsViewDrawing.cpp.
#include "Sources/Window/ShapeEditor/GXEditIconsView.h"

#include "Platform/Foundation/UndoManager.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Foundation/BezierPathEditIconsView.h"
#include "Sources/Foundation/BezierPathGlyphexAdditional.h"
#include "Sources/Foundation/GXToolBox.h"
#include "Sources/Foundation/StringAdditions.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

Q_LOGGING_CATEGORY(lcEditIconsView, "glyphex.window.editicons")

namespace EIP = BezierPathEditIconsView;

namespace {

// Points caught by a press or a drawn corner: a 6 × 6 box.
constexpr double kEditIconsCatchAccuracy = 3.0;

bool editIconsHasShift(Qt::KeyboardModifiers modifiers) { return modifiers.testFlag(Qt::ShiftModifier); }

} // namespace

GXEditIconsView::GXEditIconsView(QWidget* parent)
    : QWidget(parent)
    , m_undoManager(new UndoManager(this))
{
    setObjectName(QStringLiteral("editIconsView"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_gridVisible = GXPreferencesController::iconEditorGridEnabled();
    m_guidesX.reserve(2);
    m_guidesY.reserve(2);
}

GXEditIconsView::~GXEditIconsView() = default;

void GXEditIconsView::setControl(Control which, QAbstractButton* button)
{
    m_controls[size_t(which)] = button;
    if (!button)
        return;
    static const char* const kEditIconsTips[] = {"Selection Tool", "Straight Segment", "Curved Segment",
                                                 "Rectangle Tool", "Circle Tool",      "Add Point",
                                                 "Remove Point",   "Clear",            "Change Segment Type",
                                                 "Toggle Grid"};
    if (size_t(which) < std::size(kEditIconsTips))
        button->setToolTip(StringAdditions::localizedString(QString::fromLatin1(kEditIconsTips[size_t(which)])));
    if (which == Control::Corner)
        button->setToolTip(StringAdditions::localizedString(QStringLiteral("Change Segment Type")));
    if (which == Control::Revert)
        button->setText(StringAdditions::localizedString(QStringLiteral("Revert")));
    else if (which == Control::OK)
        button->setText(StringAdditions::localizedString(QStringLiteral("OK")));
    else if (which == Control::Cancel)
        button->setText(StringAdditions::localizedString(QStringLiteral("Cancel")));
    updateControls();
}

QAbstractButton* GXEditIconsView::control(Control which) const { return m_controls[size_t(which)]; }

// ---- Loading and the path ----------------------------------------------------------------

void GXEditIconsView::loadBezierPath(const std::optional<BezierPath>& path)
{
    endGesture();
    m_selection.clear();
    if (path && !path->isEmpty()) {
        // A malformed outline is rebuilt by the path's own rules and tidied.
        BezierPath copy = EIP::wellFormedPath(*path);
        const QRectF bounds(0, 0, width(), height());
        const QRectF fit = bounds.adjusted(bounds.width() / 10, bounds.height() / 10, -bounds.width() / 10,
                                           -bounds.height() / 10);
        if (!copy.bounds().isEmpty() || copy.bounds().width() > 0 || copy.bounds().height() > 0)
            BezierPathGlyphexAdditional::transformToFitInRect(copy, fit);
        setBezierPath(copy);
        m_startBezierPath = copy;
    } else {
        setBezierPathDirectly(BezierPath());
        m_startBezierPath.reset();
    }
    m_undoManager->removeAllActions();
    const bool hasElements = !m_bezier.isEmpty();
    m_tool = hasElements ? Tool::Select : Tool::Line;
    m_drawingState = hasElements ? 3 : 0;
    resetCursorRects();
    update();
    updateControls();
}

void GXEditIconsView::setBezierPath(const BezierPath& path)
{
    // Every registration goes into a group of the view's own, so no step
    // waits for the end of an event to close.
    const bool ownGroup = m_undoManager->groupingLevel() == 0;
    if (ownGroup)
        m_undoManager->beginUndoGrouping();
    const BezierPath old = m_bezier;
    m_undoManager->registerUndoWithTarget(this, [this, old] { setBezierPath(old); });
    setBezierPathDirectly(path);
    if (ownGroup)
        m_undoManager->endUndoGrouping();
}

void GXEditIconsView::setBezierPathDirectly(const BezierPath& path)
{
    m_bezier = path;
    // The editor's own look; the process-wide path defaults stay as they are.
    m_bezier.setLineWidth(1);
    m_bezier.setLineCapStyle(LineCapStyle::Round);
    m_bezier.setLineJoinStyle(LineJoinStyle::Round);
    // During a gesture the cursor table waits for the release.
    if (m_gesture.kind == Gesture::None)
        resetCursorRects();
    update();
}

void GXEditIconsView::beginStep() { m_undoManager->beginUndoGrouping(); }

void GXEditIconsView::endStep(const QString& actionName)
{
    if (!actionName.isEmpty())
        m_undoManager->setActionName(actionName);
    m_undoManager->endUndoGrouping();
}

void GXEditIconsView::recordStepFrom(const BezierPath& before, const QString& actionName)
{
    if (before == m_bezier)
        return;
    beginStep();
    const BezierPath after = m_bezier;
    m_bezier = before;
    setBezierPath(after);
    endStep(actionName);
}

void GXEditIconsView::moveTo(const QPointF& point)
{
    BezierPath path = m_bezier;
    path.moveTo(point);
    beginStep();
    setBezierPath(path);
    endStep(QStringLiteral("moveTo"));
}

void GXEditIconsView::lineTo(const QPointF& point)
{
    BezierPath path = m_bezier;
    path.lineTo(point);
    beginStep();
    setBezierPath(path);
    endStep(QStringLiteral("lineTo"));
}

void GXEditIconsView::closePath()
{
    BezierPath path = m_bezier;
    path.closePath();
    beginStep();
    setBezierPath(path);
    endStep(QStringLiteral("closePath"));
}

void GXEditIconsView::setSelection(const IndexSet& selection)
{
    m_selection = selection;
    m_isMainPointSelected = true;
    update();
    updateControls();
}

// ---- Grid -----------------------------------------------------------------------------------

void GXEditIconsView::setGridStep(double step)
{
    if (!(step > 0)) {
        qCWarning(lcEditIconsView) << "Refused a grid step of" << step;
        return;
    }
    m_gridStep = step;
    update();
}

void GXEditIconsView::setGridVisible(bool visible)
{
    m_gridVisible = visible;
    GXPreferencesController::setIconEditorGridEnabled(visible);
    update();
    updateControls();
}

void GXEditIconsView::gridVisibleClick(bool on) { setGridVisible(on); }

void GXEditIconsView::setRulerOriginOffsets(double horizontal, double vertical)
{
    m_rulerOffsetX = horizontal;
    m_rulerOffsetY = vertical;
    update();
}

namespace {

std::vector<double> editIconsGridLines(double offset, double step, double extent)
{
    std::vector<double> lines;
    if (!(step > 0))
        return lines;
    const double quotient = offset / step;
    const qint32 t = std::isfinite(quotient) && std::abs(quotient) < 2e9 ? qint32(quotient) : 0;
    const double first = offset - t * step;
    const qint64 count = qint64(std::floor(extent / step));
    for (qint64 k = 0; k <= count && k < 100000; ++k)
        lines.push_back(first + double(k) * step);
    return lines;
}

} // namespace

std::vector<double> GXEditIconsView::gridLinesX() const
{
    return editIconsGridLines(m_rulerOffsetX, m_gridStep, width());
}

std::vector<double> GXEditIconsView::gridLinesY() const
{
    return editIconsGridLines(m_rulerOffsetY, m_gridStep, height());
}

QPointF GXEditIconsView::viewPoint(const QPointF& widgetPosition) const
{
    return {widgetPosition.x(), height() - widgetPosition.y()};
}

QPointF GXEditIconsView::widgetPoint(const QPointF& point) const { return {point.x(), height() - point.y()}; }

// ---- Tools ------------------------------------------------------------------------------------

void GXEditIconsView::setTool(Tool tool) { m_tool = tool; }

void GXEditIconsView::setActiveTool(Tool tool)
{
    setTool(tool);
    updateControls();
    update();
}

void GXEditIconsView::selectButtonClick()
{
    if (!EIP::isClosed(m_bezier)) {
        closePath();
        m_drawingState = 3;
    }
    setTool(Tool::Select);
    updateControls();
    update();
}

void GXEditIconsView::lineButtonClick()
{
    m_selection.clear();
    setTool(Tool::Line);
    updateControls();
    update();
}

void GXEditIconsView::curveButtonClick()
{
    m_selection.clear();
    setTool(Tool::Curve);
    updateControls();
    update();
}

void GXEditIconsView::rectButtonClick()
{
    beginShapeTool(Tool::Rect);
}

void GXEditIconsView::circleButtonClick()
{
    beginShapeTool(Tool::Circle);
}

void GXEditIconsView::beginShapeTool(Tool tool)
{
    m_selection.clear();
    // Closing the open sub-path is a step of its own, so undo can reopen it.
    if (!EIP::isClosed(m_bezier)) {
        closePath();
        m_drawingState = 3;
    }
    setTool(tool);
    updateControls();
    update();
}

void GXEditIconsView::addButtonClick()
{
    setTool(Tool::Add);
    updateControls();
}

void GXEditIconsView::updateControls()
{
    auto enable = [this](Control which, bool on) {
        if (QAbstractButton* button = control(which))
            button->setEnabled(on);
    };
    switch (m_drawingState) {
    case 0:
        for (Control c : {Control::Select, Control::Line, Control::Curve, Control::Rect, Control::Circle})
            enable(c, true);
        for (Control c : {Control::Remove, Control::Add, Control::ClearAll})
            enable(c, false);
        break;
    case 1:
    case 2:
        for (Control c : {Control::Select, Control::Line, Control::Curve, Control::ClearAll})
            enable(c, true);
        for (Control c : {Control::Remove, Control::Add, Control::Rect, Control::Circle})
            enable(c, false);
        break;
    case 3:
        for (Control c : {Control::Select, Control::Line, Control::Curve, Control::Rect, Control::Circle,
                          Control::Remove, Control::Add, Control::ClearAll})
            enable(c, true);
        break;
    default:
        break;
    }
    const std::pair<Control, Tool> toolButtons[] = {
        {Control::Select, Tool::Select}, {Control::Line, Tool::Line}, {Control::Curve, Tool::Curve},
        {Control::Rect, Tool::Rect},     {Control::Circle, Tool::Circle}, {Control::Add, Tool::Add},
        {Control::ChoosePointType, Tool::ChoosePointType}};
    for (Control c : {Control::Remove, Control::ClearAll})
        if (QAbstractButton* button = control(c))
            button->setChecked(false);
    for (auto [which, tool] : toolButtons) {
        QAbstractButton* button = control(which);
        if (!button)
            continue;
        button->setChecked(tool == m_tool);
        if (tool == m_tool)
            button->setEnabled(true);
    }
    const QRectF bounds = m_bezier.bounds();
    const bool drawn = m_bezier.elementCount() > 1 && bounds.width() * bounds.height() != 0;
    enable(Control::OK, drawn);
    enable(Control::ClearAll, drawn);
    enable(Control::Remove, !m_selection.empty());
    enable(Control::ChoosePointType, m_selection.size() == 1);
    if (QAbstractButton* grid = control(Control::GridVisible))
        grid->setChecked(m_gridVisible);
}

// ---- Mouse --------------------------------------------------------------------------------------

void GXEditIconsView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    press(viewPoint(event->position()), event->modifiers(), 1);
}

void GXEditIconsView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    press(viewPoint(event->position()), event->modifiers(), 2);
}

void GXEditIconsView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = viewPoint(event->position());
    m_lastPointer = point;
    emit markersLocationChanged(point);
    if (m_gesture.kind != Gesture::None) {
        drag(point, event->modifiers(), false);
        return;
    }
    // The cursor table, read on hover.
    bool over = false;
    for (const QRectF& rect : m_cursorRects)
        if (rect.contains(point))
            over = true;
    if (over != m_hoverOverPoint) {
        m_hoverOverPoint = over;
        if (over)
            setCursor(GXEnvironment::cursorWithType(13));
        else
            unsetCursor();
    }
}

void GXEditIconsView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    release(viewPoint(event->position()), event->modifiers());
}

void GXEditIconsView::keyReleaseEvent(QKeyEvent* event)
{
    // A modifier let go while the button is held re-runs the step at the pointer.
    if (m_gesture.kind != Gesture::None) {
        drag(m_lastPointer, event->modifiers(), true);
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void GXEditIconsView::press(const QPointF& point, Qt::KeyboardModifiers modifiers, int clickCount)
{
    m_lastPointer = point;
    emit markersLocationChanged(point);
    m_gestureModifiers = modifiers;
    switch (m_tool) {
    case Tool::Select:
        pressSelect(point, modifiers);
        break;
    case Tool::Line:
        pressLine(point, modifiers, clickCount);
        break;
    case Tool::Curve:
        pressCurve(point, clickCount);
        break;
    case Tool::Rect:
    case Tool::Circle:
        pressShape(point);
        break;
    case Tool::Add:
        pressAdd(point);
        break;
    case Tool::ChoosePointType:
        break;
    }
    // The gesture takes every mouse event until the release.
    if (m_gesture.kind != Gesture::None && isVisible()
        && QGuiApplication::platformName() != QLatin1String("offscreen"))
        grabMouse();
    update();
}

void GXEditIconsView::drag(const QPointF& point, Qt::KeyboardModifiers modifiers, bool flagsChanged)
{
    m_gestureModifiers = modifiers;
    switch (m_gesture.kind) {
    case Gesture::Line:
        dragLine(point, modifiers, flagsChanged);
        break;
    case Gesture::Curve:
        if (!flagsChanged) {
            const QPointF q = m_gesture.curveEnd;
            BezierPath path = m_gesture.shapeBase;
            path.curveTo(q, m_gesture.curveControl1, 2 * q - point);
            setBezierPathDirectly(path);
            m_gesture.moved = true;
            updateControls();
        }
        break;
    case Gesture::Shape:
        dragShape(point, modifiers, flagsChanged);
        break;
    case Gesture::MainPoints:
    case Gesture::Handle:
    case Gesture::RubberBand:
        dragSelection(point, modifiers);
        break;
    case Gesture::None:
        break;
    }
    update();
}

void GXEditIconsView::release(const QPointF& point, Qt::KeyboardModifiers modifiers)
{
    const Gesture kind = m_gesture.kind;
    if (kind == Gesture::None)
        return;
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    m_guidesX.clear();
    m_guidesY.clear();
    switch (kind) {
    case Gesture::Line:
        break;
    case Gesture::Curve: {
        m_drawingState = 2;
        const QPointF start =
            EIP::previousMoveToPointForElementIndex(m_bezier, m_bezier.elementCount() - 1);
        if (m_gesture.curveEnd == start) {
            m_bezier.closePath();
            setBezierPathDirectly(m_bezier);
            setTool(Tool::Select);
            m_drawingState = 3;
        }
        // The press, its drag and the closing are one step.
        recordStepFrom(m_gesture.before);
        updateControls();
        break;
    }
    case Gesture::Shape: {
        m_drawingState = 3;
        BezierPath shaped = m_gesture.shapeBase;
        shaped.appendPath(shapePath(modifiers));
        shaped.closePath();
        setBezierPathDirectly(m_gesture.shapeBase);
        beginStep();
        setBezierPath(shaped);
        endStep();
        setTool(Tool::Select);
        updateControls();
        break;
    }
    case Gesture::MainPoints:
    case Gesture::Handle:
    case Gesture::RubberBand:
        Q_UNUSED(point);
        break;
    case Gesture::None:
        break;
    }
    if (kind == Gesture::MainPoints || kind == Gesture::Handle || kind == Gesture::RubberBand) {
        const GestureState gesture = m_gesture;
        m_gesture = GestureState();
        if (kind == Gesture::RubberBand) {
            m_selectBox = QRectF(m_selectBox.topLeft(), QSizeF());
            if (!gesture.moved)
                m_selection.clear();
        } else {
            recordStepFrom(gesture.before);
            if (kind == Gesture::Handle) {
                if (gesture.hitAss == 0)
                    m_selection = {gesture.hit - 1};
                m_isMainPointSelected = true;
            }
            resetCursorRects();
        }
        updateControls();
        update();
        return;
    }
    m_gesture = GestureState();
    resetCursorRects();
    update();
}

void GXEditIconsView::endGesture()
{
    if (m_gesture.kind == Gesture::None)
        return;
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    m_gesture = GestureState();
    m_guidesX.clear();
    m_guidesY.clear();
}

// ---- Straight segments --------------------------------------------------------------------

void GXEditIconsView::pressLine(const QPointF& point, Qt::KeyboardModifiers modifiers, int clickCount)
{
    if (m_drawingState == 0 || m_drawingState == 3) {
        m_drawingState = 1;
        const QPointF start = EIP::snapPoint(m_bezier, point, kEditIconsCatchAccuracy);
        m_currentPoint = m_startPoint = start;
        moveTo(start);
        updateControls();
    } else if (m_drawingState == 2 && clickCount == 2) {
        closePath();
        m_drawingState = 3;
        setTool(Tool::Select);
        updateControls();
        return;
    } else {
        QPointF q = EIP::snapPoint(m_bezier, point, kEditIconsCatchAccuracy);
        if (editIconsHasShift(modifiers) && q == point && !m_bezier.isEmpty()
            && EIP::lastElement(m_bezier) != BezierPathElement::ClosePath)
            q = GXToolBox::snappedByShiftKeyPoint(
                point, EIP::mainPointForElementIndex(m_bezier, m_bezier.elementCount() - 1));
        m_currentPoint = q;
        if (m_drawingState == 2) {
            const QPointF start =
                EIP::previousMoveToPointForElementIndex(m_bezier, m_bezier.elementCount() - 1);
            if (q == start) {
                closePath();
                setTool(Tool::Select);
                m_drawingState = 3;
                updateControls();
            } else {
                lineTo(q);
            }
        } else {
            lineTo(q);
            m_drawingState = 2;
            updateControls();
        }
    }
    if (EIP::isClosed(m_bezier))
        return;
    m_gesture = GestureState();
    m_gesture.kind = Gesture::Line;
    m_gesture.press = point;
    fillSnapArrays(m_gesture.targetsX, m_gesture.targetsY, nullptr);
}

void GXEditIconsView::dragLine(const QPointF& point, Qt::KeyboardModifiers modifiers, bool flagsChanged)
{
    BezierPath base = EIP::lastElement(m_bezier) == BezierPathElement::LineTo
                          ? EIP::bezierPathByRemovedLastElement(m_bezier)
                          : m_bezier;
    // The segment being dragged is no candidate of its own.
    QPointF q = EIP::snapPoint(base, point, kEditIconsCatchAccuracy);
    if (!modifiers.testFlag(Qt::ControlModifier)) {
        QPointF shift(0, 0);
        const std::vector<double> xs{q.x()};
        const std::vector<double> ys{q.y()};
        snap(xs, ys, m_gesture.targetsX, m_gesture.targetsY, &shift);
        q += shift;
    } else {
        m_guidesX.clear();
        m_guidesY.clear();
    }
    if ((q == point || flagsChanged) && editIconsHasShift(modifiers) && !base.isEmpty()
        && EIP::lastElement(base) != BezierPathElement::ClosePath)
        q = GXToolBox::snappedByShiftKeyPoint(point,
                                              EIP::mainPointForElementIndex(base, base.elementCount() - 1));
    base.lineTo(q);
    m_currentPoint = q;
    setBezierPathDirectly(base);
}

// ---- Curved segments ------------------------------------------------------------------------

void GXEditIconsView::pressCurve(const QPointF& point, int clickCount)
{
    const QPointF q = EIP::snapPoint(m_bezier, point, kEditIconsCatchAccuracy);
    if (m_drawingState == 0 || m_drawingState == 3) {
        // A start point is a step of its own.
        moveTo(q);
        m_drawingState = 1;
        updateControls();
        return;
    }
    if (clickCount == 2) {
        closePath();
        m_drawingState = 3;
        updateControls();
        return;
    }
    m_drawingState = 2;
    const BezierPath::Element last = m_bezier.elements().back();
    QPointF control1 = last.points[0];
    if (last.type == BezierPathElement::CurveTo)
        control1 = 2 * last.points[2] - last.points[1];
    else if (last.type == BezierPathElement::ClosePath)
        control1 = m_bezier.currentPoint();
    m_gesture = GestureState();
    m_gesture.kind = Gesture::Curve;
    m_gesture.press = point;
    m_gesture.before = m_bezier;
    m_gesture.shapeBase = m_bezier;
    m_gesture.curveEnd = q;
    m_gesture.curveControl1 = control1;
    BezierPath path = m_bezier;
    path.curveTo(q, control1, q);
    setBezierPathDirectly(path);
    updateControls();
}

// ---- Rectangles and ovals -------------------------------------------------------------------

void GXEditIconsView::pressShape(const QPointF& point)
{
    const QPointF start = EIP::snapPoint(m_bezier, point, kEditIconsCatchAccuracy);
    m_gesture = GestureState();
    m_gesture.kind = Gesture::Shape;
    m_gesture.press = point;
    m_gesture.before = m_bezier;
    m_gesture.shapeBase = m_bezier;
    m_startPoint = m_currentPoint = start;
    BezierPath path = m_bezier;
    path.appendPath(shapePath(Qt::NoModifier));
    path.closePath();
    setBezierPathDirectly(path);
}

BezierPath GXEditIconsView::shapePath(Qt::KeyboardModifiers modifiers) const
{
    const double sx = m_startPoint.x(), sy = m_startPoint.y();
    const double cx = m_currentPoint.x(), cy = m_currentPoint.y();
    QRectF rect;
    if (!editIconsHasShift(modifiers)) {
        rect = QRectF(std::min(sx, cx), std::min(sy, cy), std::abs(cx - sx), std::abs(cy - sy));
    } else {
        const double side = std::min(std::abs(cx - sx), std::abs(cy - sy));
        rect = QRectF(cx >= sx ? sx : sx - side, cy >= sy ? sy : sy - side, side, side);
    }
    BezierPath shape = m_tool == Tool::Circle ? BezierPath::bezierPathWithOvalInRect(rect)
                                              : BezierPath::bezierPathWithRect(rect);
    if (cy < sy)
        shape = shape.bezierPathByReversingPath();
    return shape;
}

void GXEditIconsView::dragShape(const QPointF& point, Qt::KeyboardModifiers modifiers, bool flagsChanged)
{
    if (!flagsChanged)
        m_currentPoint = EIP::snapPoint(m_gesture.shapeBase, point, kEditIconsCatchAccuracy);
    BezierPath path = m_gesture.shapeBase;
    path.appendPath(shapePath(modifiers));
    path.closePath();
    setBezierPathDirectly(path);
    updateControls();
}

// ---- Add point -----------------------------------------------------------------------------

void GXEditIconsView::pressAdd(const QPointF& point)
{
    const qsizetype count = m_bezier.elementCount();
    for (qsizetype i = count - 1; i >= 1; --i) {
        const BezierPath::Element element = m_bezier.element(i);
        if (element.type == BezierPathElement::MoveTo)
            continue;
        if (m_bezier.element(i - 1).type == BezierPathElement::ClosePath)
            continue;
        const QPointF a = EIP::mainPointForElementIndex(m_bezier, i - 1);
        if (element.type == BezierPathElement::LineTo || element.type == BezierPathElement::ClosePath) {
            QPointF e = element.points[0];
            if (element.type == BezierPathElement::ClosePath) {
                const qsizetype start = EIP::indexOfPreviousMoveToPointForElementIndex(m_bezier, i);
                if (start < 0)
                    continue;
                e = m_bezier.element(start).points[0];
            }
            const QPointF n = GXToolBox::nearestPointToPoint(point, a, e);
            if (QLineF(point, n).length() > 3 || QLineF(point, e).length() <= 3 || QLineF(point, a).length() <= 3)
                continue;
            BezierPath result;
            if (element.type == BezierPathElement::LineTo) {
                result = EIP::bezierPathByReplacingElementAtIndex(m_bezier, i, BezierPathElement::LineTo,
                                                                  {n, QPointF(), QPointF()},
                                                                  BezierPathElement::LineTo, {e, QPointF(), QPointF()});
            } else {
                // The closing segment gets its point and the sub-path stays closed.
                result = EIP::bezierPathByReplacingElementAtIndex(m_bezier, i, BezierPathElement::LineTo,
                                                                  {n, QPointF(), QPointF()});
            }
            beginStep();
            setBezierPath(result);
            endStep();
            setTool(Tool::Select);
            update();
            updateControls();
            return;
        }
        if (element.type == BezierPathElement::CurveTo) {
            const std::array<QPointF, 4> curve{a, element.points[0], element.points[1], element.points[2]};
            double t = 0;
            if (!GXToolBox::intersectsCurve(curve, QRectF(point - QPointF(1.5, 1.5), QSizeF(3, 3)), &t))
                continue;
            const double u = 1 - t;
            const QPointF m01 = t * curve[0] + u * curve[1];
            const QPointF m12 = t * curve[1] + u * curve[2];
            const QPointF m23 = t * curve[2] + u * curve[3];
            const QPointF m012 = t * m01 + u * m12;
            const QPointF m123 = t * m12 + u * m23;
            const QPointF m = t * m012 + u * m123;
            const BezierPath result = EIP::bezierPathByReplacingElementAtIndex(
                m_bezier, i, BezierPathElement::CurveTo, {m01, m012, m}, BezierPathElement::CurveTo,
                {m123, m23, curve[3]});
            beginStep();
            setBezierPath(result);
            endStep();
            setTool(Tool::Select);
            update();
            updateControls();
            return;
        }
    }
}

void GXEditIconsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    resetCursorRects();
}
