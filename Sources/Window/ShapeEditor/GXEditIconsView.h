#pragma once

#include "Platform/Foundation/IndexSet.h"
#include "Platform/Graphics/BezierPath.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QAbstractButton;
class QAction;
class QMenu;
class UndoManager;

// The editing surface of the shape editor: one outline, y up, in the view's
// own coordinates (the bottom-left corner of the view is (0, 0)), with a
// selection of elements, the drawing tools, snapping to points and the grid,
// point types and an undo history of its own (the document's never sees the
// steps). Each gesture and each command is one step of that history.
//
// Gestures run as small state machines: the press starts one and grabs the
// mouse, each move (and each change of Shift or Ctrl while the button is held,
// which re-runs the step at the pointer) advances it, the release ends it.
// Modifiers: Shift constrains, Ctrl inverts snapping (and switches off the
// guides of the straight tool); Alt with a letter picks a tool.
class GXEditIconsView : public QWidget
{
    Q_OBJECT

public:
    enum class Tool { Select, Line, Curve, Rect, Circle, Add, ChoosePointType };
    // The sheet's controls the view enables and checks.
    enum class Control {
        Select, Line, Curve, Rect, Circle, Add, Remove, ClearAll, ChoosePointType, GridVisible, Revert, OK,
        Cancel, Corner, Count
    };

    explicit GXEditIconsView(QWidget* parent = nullptr);
    ~GXEditIconsView() override;

    // The sheet hands its buttons over once; any may be missing.
    void setControl(Control control, QAbstractButton* button);
    QAbstractButton* control(Control control) const;

    // ---- Loading and the path ------------------------------------------------------------
    // Tidies a copy of the path, fits it into the view inset by a tenth of
    // each side, keeps it as the revert point and clears the history; none
    // (or no elements) starts an empty drawing with the straight tool.
    void loadBezierPath(const std::optional<BezierPath>& path);
    const BezierPath& bezierPath() const { return m_bezier; }
    // Replaces the path as one undoable change (a step of its own unless a
    // step is being recorded).
    void setBezierPath(const BezierPath& path);
    void moveTo(const QPointF& point);
    void lineTo(const QPointF& point);
    void closePath();
    UndoManager* undoManager() const { return m_undoManager; }

    // ---- State ---------------------------------------------------------------------------
    Tool activeTool() const { return m_tool; }
    // Makes a tool active as its button does, without the button's other
    // effects (closing an open path, clearing the selection).
    void setActiveTool(Tool tool);
    int drawingState() const { return m_drawingState; }
    const IndexSet& selection() const { return m_selection; }
    void setSelection(const IndexSet& selection);
    bool isMainPointSelected() const { return m_isMainPointSelected; }
    int indexOfSelectedAssPoint() const { return m_indexOfSelectedAssPoint; }
    const std::vector<QPointF>& snapGuidelinesX() const { return m_guidesX; }
    const std::vector<QPointF>& snapGuidelinesY() const { return m_guidesY; }
    QRectF selectBox() const { return m_selectBox; }

    // ---- Grid and rulers -----------------------------------------------------------------
    double gridStep() const { return m_gridStep; }
    void setGridStep(double step);
    bool gridVisible() const { return m_gridVisible; }
    // Remembered as the preference "GXIconEditorGridEnabled".
    void setGridVisible(bool visible);
    // Where the rulers' zero lies, in view units from the view's origin; the
    // grid starts from there.
    void setRulerOriginOffsets(double horizontal, double vertical);
    QPointF rulerOriginOffsets() const { return {m_rulerOffsetX, m_rulerOffsetY}; }
    // The grid lines (x values, y values) the view draws and snaps to.
    std::vector<double> gridLinesX() const;
    std::vector<double> gridLinesY() const;

    // View coordinates (y up) of a widget position, and back.
    QPointF viewPoint(const QPointF& widgetPosition) const;
    QPointF widgetPoint(const QPointF& viewPoint) const;

    // ---- Tools and commands --------------------------------------------------------------
    void selectButtonClick();
    void lineButtonClick();
    void curveButtonClick();
    void rectButtonClick();
    void circleButtonClick();
    void addButtonClick();
    void gridVisibleClick(bool on);
    void removeButtonClick();
    // Opens the point-type menu at the sending button (the point-type button
    // when none is given; popUp false: only builds it, for a caller that
    // drives the menu itself). Each sender keeps a menu of its own.
    void choosePointType(QAbstractButton* sender = nullptr, bool popUp = true);
    // The menu of that sender (the point-type button when none is given);
    // null before it was first opened.
    QMenu* pointTypeMenu(QAbstractButton* sender = nullptr) const;
    void makeCornerPoint();
    void makeSmoothPoint();
    void makeSharpPoint();
    void selectAll();
    bool isSelectedAll() const;
    void clearAll();
    void duplicate();
    void revert();
    // OK (tag 1 or 100: the path is tidied and the history cleared) and
    // Cancel (any other tag); the sheet ends with the tag.
    void complete(int tag);
    void undo();
    void redo();
    // Arrow nudges: by one unit, by five with Shift; one undo step each.
    void nudge(const QPointF& offset);

    // Whether a menu item or action reaching the view can run now, by its
    // command (the property GXWorkspaceWidgets::actionPropertyName):
    // "undo:" and "redo:" when the history can, "selectAll:" when there is a
    // path, "duplicate:" and the three point types always, anything else
    // never.
    bool validateMenuItem(const QAction* item) const;

    // Enables and checks the sheet's controls from the state.
    void updateControls();

    // The cursor rectangles over the editable points.
    void resetCursorRects();
    const std::vector<QRectF>& cursorRects() const { return m_cursorRects; }

    // Draws the view into the painter (widget coordinates, y down), as
    // paintEvent does. The picture is kept between calls and only the parts
    // that changed since the last call are drawn again (a drag of one point
    // redraws its neighbourhood, not the whole outline).
    void drawContents(QPainter& painter);

signals:
    // The pointer moved to this location (view coordinates): the rulers'
    // markers follow it.
    void markersLocationChanged(QPointF location);
    // OK or Cancel: the sheet ends with this code.
    void completed(int returnCode);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum class Gesture { None, Line, Curve, Shape, MainPoints, Handle, RubberBand };
    struct GestureState
    {
        Gesture kind = Gesture::None;
        QPointF press;          // C, the press location
        QPointF last;           // where the dragged points were last put
        BezierPath before;      // the path at the press: the undo step's target
        BezierPath shapeBase;   // rectangle and circle: the path without the shape
        qsizetype hit = -1;     // handle: its element
        int hitAss = -1;        // handle: its associated index
        qsizetype boundElement = -1;
        int boundAss = -1;
        IndexSet bound;         // partners dragged along
        IndexSet selectionAtPress;
        std::vector<double> targetsX;
        std::vector<double> targetsY;
        bool moved = false;
        bool pressedOnStart = false;
        QPointF curveEnd;       // curve tool: Q
        QPointF curveControl1;  // curve tool: C1
        QString actionName;
    };

    void press(const QPointF& point, Qt::KeyboardModifiers modifiers, int clickCount);
    void drag(const QPointF& point, Qt::KeyboardModifiers modifiers, bool flagsChanged);
    void release(const QPointF& point, Qt::KeyboardModifiers modifiers);
    void pressSelect(const QPointF& point, Qt::KeyboardModifiers modifiers);
    void pressLine(const QPointF& point, Qt::KeyboardModifiers modifiers, int clickCount);
    void pressCurve(const QPointF& point, int clickCount);
    void pressShape(const QPointF& point);
    void pressAdd(const QPointF& point);
    void dragLine(const QPointF& point, Qt::KeyboardModifiers modifiers, bool flagsChanged);
    void dragShape(const QPointF& point, Qt::KeyboardModifiers modifiers, bool flagsChanged);
    void dragSelection(const QPointF& point, Qt::KeyboardModifiers modifiers);
    BezierPath shapePath(Qt::KeyboardModifiers modifiers) const;
    void fillSnapArrays(std::vector<double>& xs, std::vector<double>& ys, const QPointF* shift) const;
    void snap(const std::vector<double>& sourcesX, const std::vector<double>& sourcesY,
              const std::vector<double>& targetsX, const std::vector<double>& targetsY, QPointF* shift);
    void beginStep();
    void endStep(const QString& actionName = QString());
    // Records one step that puts `before` back (when the path changed since).
    void recordStepFrom(const BezierPath& before, const QString& actionName = QString());
    void setBezierPathDirectly(const BezierPath& path);
    void setTool(Tool tool);
    // The rectangle and circle tools start on a closed path.
    void beginShapeTool(Tool tool);
    void endGesture();
    void replacePathForConversion(const BezierPath& path);

    struct PointTypeSegments;
    std::optional<PointTypeSegments> segmentsAroundSelection() const;
    // What the kept picture shows, to find what changed since.
    struct DrawnState
    {
        bool valid = false;
        QImage image;
        double ratio = 0;
        QSize size;
        BezierPath path;
        IndexSet selection;
        bool isMainPointSelected = true;
        int indexOfSelectedAssPoint = -1;
        int drawingState = 0;
        std::vector<QPointF> guidesX;
        std::vector<QPointF> guidesY;
        QRectF selectBox;
        bool gridVisible = true;
        double gridStep = 0;
        double rulerOffsetX = 0;
        double rulerOffsetY = 0;
    };
    // The areas (view coordinates) that differ between the kept picture and
    // the state now; empty when nothing does, none when all should be drawn.
    std::optional<std::vector<QRectF>> changedAreas() const;
    // Draws everything that lies in `area` (view coordinates; none: all).
    void drawLayers(QPainter& painter, const QRectF* area) const;
    void drawOutline(QPainter& painter, const QRectF* area) const;
    void drawGrid(QPainter& painter) const;
    void drawSelection(QPainter& painter) const;
    void drawGuides(QPainter& painter) const;

    BezierPath m_bezier;
    std::optional<BezierPath> m_startBezierPath;
    UndoManager* m_undoManager = nullptr;
    IndexSet m_selection;
    bool m_isMainPointSelected = true;
    int m_indexOfSelectedAssPoint = -1;
    int m_drawingState = 0;
    Tool m_tool = Tool::Line;
    QPointF m_startPoint;
    QPointF m_currentPoint;
    QRectF m_selectBox;
    std::vector<QPointF> m_guidesX;
    std::vector<QPointF> m_guidesY;
    bool m_gridVisible = true;
    double m_gridStep = 50;
    double m_rulerOffsetX = 0;
    double m_rulerOffsetY = 0;
    std::array<QAbstractButton*, size_t(Control::Count)> m_controls{};
    std::vector<std::pair<QAbstractButton*, QMenu*>> m_pointTypeMenus;
    GestureState m_gesture;
    QPointF m_lastPointer;
    Qt::KeyboardModifiers m_gestureModifiers;
    std::vector<QRectF> m_cursorRects;
    DrawnState m_drawn;
    bool m_hoverOverPoint = false;
};
