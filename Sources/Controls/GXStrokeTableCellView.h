#pragma once

#include <QPointer>
#include <QWidget>

class GXCheckBox;
class GXColorWell;
class GXSharpButton;
class GXSlider;
class GXTextField;
class QAbstractButton;
class QAbstractItemView;

// The style inspector's side of a stroke row: it writes the new width or
// colour to the selected layers (with undo) and finds the row from the
// table. A callback it does not override does nothing.
class GXStrokeTableCellViewDelegate
{
public:
    virtual ~GXStrokeTableCellViewDelegate() = default;
    // `control` is the row's width slider or width field: the one that changed.
    virtual void tableCellViewStrokeWidthDidChange(QWidget* control, QAbstractItemView* table)
    {
        Q_UNUSED(control);
        Q_UNUSED(table);
    }
    virtual void tableCellViewStrokeColorDidChange(GXColorWell* well, QAbstractItemView* table)
    {
        Q_UNUSED(well);
        Q_UNUSED(table);
    }
};

// The row view of the inspector's tables: selected, it fills the row in the
// selection colour, on current systems as a rounded rectangle inset by 4.
class GXSharpTableRowView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool selected READ isSelected WRITE setSelected)
public:
    explicit GXSharpTableRowView(QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool allowRoundedSelection() const { return m_allowRoundedSelection; }
    void setAllowRoundedSelection(bool allow);

    // The selection of a row of that size, in the painter's coordinates.
    static void drawSelection(QPainter& painter, const QRectF& bounds, bool rounded);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected = false;
    bool m_allowRoundedSelection = true;
};

// One stroke of the style inspector: colour well, width slider and width
// field. Slider and field stay in step; every change goes to the delegate
// with the control that changed and the table. The slider's press and
// release are passed on (gestureStarted / gestureEnded), so the inspector
// can make a whole drag one undo step.
//
// The view is not flipped: its separator runs along the bottom edge.
class GXStrokeTableCellView : public QWidget
{
    Q_OBJECT
public:
    explicit GXStrokeTableCellView(QWidget* parent = nullptr);

    GXStrokeTableCellViewDelegate* delegate() const { return m_delegate; }
    // Not owned: the inspector outlives its rows.
    void setDelegate(GXStrokeTableCellViewDelegate* delegate) { m_delegate = delegate; }
    QAbstractItemView* control() const { return m_control; }
    void setControl(QAbstractItemView* table);

    GXColorWell* colorWell() const { return m_colorWell; }
    GXSlider* widthSlider() const { return m_widthSlider; }
    GXTextField* widthTextField() const { return m_widthTextField; }

    void changeStrokeWidthAction(GXSlider* sender);
    void changeStrokeWidthTextFieldAction(GXTextField* sender);
    void changeStrokeColorAction(GXColorWell* sender);

signals:
    void gestureStarted();
    void gestureEnded();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GXStrokeTableCellViewDelegate* m_delegate = nullptr;
    QPointer<QAbstractItemView> m_control;
    GXColorWell* m_colorWell;
    GXSlider* m_widthSlider;
    GXTextField* m_widthTextField;
};

// The footer of the stroke list: add and remove buttons, wired by the
// inspector.
class GXStrokeTableFooterView : public QWidget
{
    Q_OBJECT
public:
    explicit GXStrokeTableFooterView(QWidget* parent = nullptr);

    GXSharpButton* addButton() const { return m_addButton; }
    GXSharpButton* removeButton() const { return m_removeButton; }

private:
    GXSharpButton* m_addButton;
    GXSharpButton* m_removeButton;
};

// One post effect: visibility check box, title and settings button, bound
// and wired by the inspector.
class GXEffectTableCellView : public QWidget
{
    Q_OBJECT
public:
    explicit GXEffectTableCellView(QWidget* parent = nullptr);

    GXCheckBox* visibleCheckButton() const { return m_visibleCheckButton; }
    GXTextField* titleTextField() const { return m_titleTextField; }
    QAbstractButton* settingsButton() const { return m_settingsButton; }

private:
    GXCheckBox* m_visibleCheckButton;
    GXTextField* m_titleTextField;
    QAbstractButton* m_settingsButton;
};
