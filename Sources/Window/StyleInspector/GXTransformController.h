#pragma once

#include <QFrame>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class GX3Document;
class GX3Layer;
class GXBackgroundView;
class GXSlider;
class GXStepper;
class GXTextField;
class GXVisualEffectView;
class GXWindowController;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QPainter;
class QPushButton;
class QScrollArea;

// One preview of an envelope transform: a frame of the transform sprite
// sheets ("transforms_2D", "transforms_3D", with "_light" in the light
// appearance), 24 frames of 90 x 60 points stacked from the top in the order
// of the matrix's cell sets. The cell keeps the type it stands for as its
// tag; it paints, the matrix holds and hit-tests it.
class GXTransformCell
{
public:
    static constexpr int kFrameCount = 24;
    static constexpr double kFrameWidth = 90.0;
    static constexpr double kFrameHeight = 60.0;

    bool is3D() const { return m_is3D; }
    void setIs3D(bool is3D) { m_is3D = is3D; }
    qint64 tag() const { return m_tag; }
    void setTag(qint64 tag) { m_tag = tag; }
    bool state() const { return m_state; }
    void setState(bool on) { m_state = on; }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted) { m_highlighted = highlighted; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    QString toolTip() const { return m_toolTip; }
    void setToolTip(const QString& toolTip) { m_toolTip = toolTip; }

    // The frame of a type's preview in the sheets, or -1 when the sheets
    // hold none (the no-transform type 301, negative tags, and types whose
    // index would fall outside the 24 frames).
    static int frameIndexForTag(qint64 tag);
    // The sheet a cell draws from in the given appearance.
    static QString sheetName(bool is3D, bool darkAppearance);
    // The sheet for the appearance in force now.
    QString sheetName() const;

    // The selection ring of an enabled cell that is on or pressed, then the
    // preview centred in the frame; nothing for a tag without a frame.
    // `frame` is in the view's own (y-down) coordinates.
    void drawInteriorWithFrame(QPainter& painter, const QRectF& frame, const QWidget* view) const;

private:
    bool m_is3D = false;
    qint64 m_tag = 0;
    bool m_state = false;
    bool m_highlighted = false;
    bool m_enabled = true;
    QString m_toolTip;
};

// The radio matrix of transform types: 12 rows of 2 cells, 100 x 76 points
// each, without spacing. A click picks the cell under it when its tag is
// below maxTag and sends action(); any other click does nothing.
class GXTransformMatrix : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRows = 12;
    static constexpr int kColumns = 2;
    static constexpr double kCellWidth = 100.0;
    static constexpr double kCellHeight = 76.0;
    static constexpr qint32 kNoTransform = 301;

    // The two cell sets, position i at row i / 2, column i % 2.
    static const std::array<qint32, 24> transforms_2D;
    static const std::array<qint32, 24> transforms_3D;

    explicit GXTransformMatrix(QWidget* parent = nullptr);

    // The English title of a type ("Slant" ... "Shear"); empty for any other
    // number.
    static QString titleByNumber(qint64 type);

    quint64 maxTag() const { return m_maxTag; }
    // Rebuilds the cells from the 3D set (maxTag 300) or the 2D set (maxTag
    // 25), each with its type as tag and its localised title as tool tip,
    // and sizes the matrix to them. The selection goes.
    void fillCellsWith3DContent(bool is3D);

    const std::vector<GXTransformCell>& cells() const { return m_cells; }
    const GXTransformCell* cellAtPosition(int index) const;
    // The cell that is on, or null.
    const GXTransformCell* selectedCell() const;
    // Turns on the cell of the tag (and off every other); false and nothing
    // selected when no cell has it.
    bool selectCellWithTag(qint64 tag);
    void deselectAllCells();
    bool allowsEmptySelection() const { return m_allowsEmptySelection; }
    void setAllowsEmptySelection(bool allows) { m_allowsEmptySelection = allows; }
    // The position of the cell under a point of the widget, or -1.
    int cellIndexAtPoint(const QPointF& point) const;
    // A click at the point, as the mouse gives it: false when it is ignored.
    bool clickAtPoint(const QPointF& point);

    QSize sizeHint() const override;

signals:
    void action();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRectF cellFrame(int index) const;

    std::vector<GXTransformCell> m_cells;
    quint64 m_maxTag = 25;
    bool m_allowsEmptySelection = false;
    int m_pressed = -1;
};

// The transform pop-over of a document window: the matrix of types, the two
// factor sliders with their captions, the segment stepper and field of the
// spline curve, reset, use font size, fix aspect, resize mode and fit to
// document. Every change goes through the document's undoable operations on
// all selected layers, but the segment count, which is the current layer's.
// The controller lives as long as its window.
class GXTransformController : public QObject
{
    Q_OBJECT
public:
    // The factor sliders store 0 for values closer to it than this.
    static constexpr double kDeadZone = 0.025;
    static constexpr double kFactorMin = -1.0;
    static constexpr double kFactorMax = 1.0;
    // Strips of a spline curve: enough for any design, few enough that the
    // grid stays cheap to bend.
    static constexpr int kSegmentsMin = 1;
    static constexpr int kSegmentsMax = 20;
    // Canvas modes: the envelope frame, the spline grid.
    static constexpr qint32 kCanvasModeTransform = 3;
    static constexpr qint32 kCanvasModeSplineGrid = 4;

    explicit GXTransformController(GXWindowController* window);
    ~GXTransformController() override;

    GXWindowController* windowController() const { return m_windowController; }

    // Factor 1 given to a layer when the type is chosen.
    static double initialFactorForType(qint64 type);
    // A slider value as stored: 0 inside the dead zone.
    static double factorFromSliderValue(double value);

    // Which controls a type shows; an empty entry leaves the control as it is.
    struct Visibility
    {
        std::optional<bool> factor1;
        std::optional<bool> factor2;
        std::optional<bool> labels;
        std::optional<bool> segments;
        std::optional<bool> resizeMode;
    };
    static Visibility visibilityForType(qint64 type);
    void showOrHideControls(qint64 type);
    void showOrHideControls3D(qint64 type);

    // Opens the pop-over next to the sender, or closes it when it shows.
    // The point and the delegate are not used.
    void showTransformPanelAtPoint(const QPointF& point, QObject* delegate, QWidget* sender);
    bool isShown() const;
    void close();
    void updateControls();
    // The one action of the pop-over's controls.
    void transformControls(QObject* sender);
    // Removes the transform and gives the selected text layers the size of
    // their text's outline, about their centres: one undo step.
    void resetToRespectSizeFont(QObject* sender);
    bool resizeMode() const;
    void setResizeMode(bool on);
    void setEditingControlsEnabled(bool enabled);

    QFrame* transformPopover() const { return m_transformPopover; }
    GXVisualEffectView* containerView() const { return m_containerView; }
    GXBackgroundView* matrixContainerView() const { return m_matrixContainerView; }
    GXTransformMatrix* matrixTransform() const { return m_matrixTransform; }
    GXSlider* sliderFactor1() const { return m_sliderFactor1; }
    GXSlider* sliderFactor2() const { return m_sliderFactor2; }
    QLabel* label1() const { return m_label1; }
    QLabel* label2() const { return m_label2; }
    QLabel* label3() const { return m_label3; }
    GXStepper* stepperTransform() const { return m_stepperTransform; }
    GXTextField* textFieldTransform() const { return m_textFieldTransform; }
    QLabel* labelSegments() const { return m_labelSegments; }
    QPushButton* resetButton() const { return m_resetButton; }
    QCheckBox* fixAspectCheck() const { return m_fixAspectCheck; }
    QPushButton* resizeModeButton() const { return m_resizeModeButton; }
    QPushButton* fitToDocumentButton() const { return m_fitToDocumentButton; }
    QPushButton* useFontSizeButton() const { return m_useFontSizeButton; }

private:
    void buildPopover();
    void awakeFromNib();
    template <typename Control>
    void connectGestures(Control* control);
    // Canvas mode 4 for a spline-grid transform of the layer, else 3.
    void setCanvasModeForLayer(const GX3Layer* layer);
    void finishUndoStep(GX3Document* document, const QString& actionName);
    // Brings the chosen type into view.
    void scrollToSelectedCell();

    GXWindowController* m_windowController;
    QPointer<QFrame> m_transformPopover;
    GXVisualEffectView* m_containerView = nullptr;
    GXBackgroundView* m_matrixContainerView = nullptr;
    GXTransformMatrix* m_matrixTransform = nullptr;
    QScrollArea* m_matrixScrollView = nullptr;
    GXSlider* m_sliderFactor1 = nullptr;
    GXSlider* m_sliderFactor2 = nullptr;
    QLabel* m_label1 = nullptr;
    QLabel* m_label2 = nullptr;
    QLabel* m_label3 = nullptr;
    GXStepper* m_stepperTransform = nullptr;
    GXTextField* m_textFieldTransform = nullptr;
    QLabel* m_labelSegments = nullptr;
    QPushButton* m_resetButton = nullptr;
    QCheckBox* m_fixAspectCheck = nullptr;
    QPushButton* m_resizeModeButton = nullptr;
    QPushButton* m_fitToDocumentButton = nullptr;
    QPushButton* m_useFontSizeButton = nullptr;
    // A slider drag is one undo step.
    QPointer<GX3Document> m_gestureDocument;
};
