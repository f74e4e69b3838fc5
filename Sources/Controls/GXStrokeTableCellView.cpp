/*
 * Supplies the row background, stroke row, footer and effect row of the stroke and effect tables.
 * The stroke row does the most: its slider and text field show the same width, and an edit in one
 * is copied to the other before the delegate is told. Colour changes go straight to the delegate.
 * Each delegate call passes the control that was used and the table given to setControl, so that
 * table should be set before the user can edit. The other views mainly paint or lay out their
 * children.
 */
#include "Sources/Controls/GXStrokeTableCellView.h"

#include "Sources/Controls/ControlSkin.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Controls/GXSharpButton.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

// ---- Row view -------------------------------------------------------------------

GXSharpTableRowView::GXSharpTableRowView(QWidget* parent)
    : QWidget(parent)
{
}

void GXSharpTableRowView::setSelected(bool selected)
{
    // Repaints only on a real change, so setting the same state again for many rows costs nothing.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void GXSharpTableRowView::setAllowRoundedSelection(bool allow)
{
    m_allowRoundedSelection = allow;
    update();
}

// The rounded form is inset by 4 points on each side, so a 200 by 40 row gets a 192 by 32 shape
// with corners of radius 4; the plain form fills the bounds.
void GXSharpTableRowView::drawSelection(QPainter& painter, const QRectF& bounds, bool rounded)
{
    const QColor fill = ColorAdditions::sharpSelectionColor();
    if (!rounded) {
        painter.fillRect(bounds, fill);
        return;
    }
    QPainterPath path;
    path.addRoundedRect(bounds.adjusted(4, 4, -4, -4), 4, 4);
    // Saved and restored so that antialiasing does not leak into what the caller paints next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, fill);
    painter.restore();
}

void GXSharpTableRowView::paintEvent(QPaintEvent*)
{
    // An unselected row paints nothing and leaves its background to whatever lies behind it.
    if (!m_selected)
        return;
    QPainter painter(this);
    // Rounding needs both the row's own permission and a system that GXWorkspace reports as
    // suitable; otherwise the selection is square.
    drawSelection(painter, QRectF(rect()), m_allowRoundedSelection && GXWorkspace::isBigSurOrBetter());
}

// ---- Stroke row ---------------------------------------------------------------------

GXStrokeTableCellView::GXStrokeTableCellView(QWidget* parent)
    : QWidget(parent)
    , m_colorWell(new GXColorWell(this))
    , m_widthSlider(new GXSlider(this))
    , m_widthTextField(new GXTextField(this))
{
    m_colorWell->setAccessibleName(QStringLiteral("Stroke color"));
    // Slider and text field carry the same accessible name because they edit the same number.
    m_widthSlider->setAccessibleName(QStringLiteral("Stroke width"));
    m_widthTextField->setAccessibleName(QStringLiteral("Stroke width"));
    m_widthSlider->setMinValue(0);
    // The slider covers widths from 0 to 20.
    m_widthSlider->setMaxValue(20);
    m_widthTextField->setNumeric(true, 1);
    m_widthTextField->setFixedWidth(44);
    auto* layout = new QHBoxLayout(this);
    // The table sizes its rows.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setContentsMargins(10, 4, 10, 5);
    layout->setSpacing(8);
    layout->addWidget(m_colorWell);
    // The stretch of 1 gives spare width to the slider, while the text field stays at 44.
    layout->addWidget(m_widthSlider, 1);
    layout->addWidget(m_widthTextField);

    // The lambdas pass the control itself, as the handlers take their sender as an argument.
    connect(m_widthSlider, &GXSlider::action, this, [this] { changeStrokeWidthAction(m_widthSlider); });
    // The slider's gesture signals are passed on unchanged, so a listener of the row can treat a
    // whole drag as one edit.
    connect(m_widthSlider, &GXSlider::gestureStarted, this, &GXStrokeTableCellView::gestureStarted);
    connect(m_widthSlider, &GXSlider::gestureEnded, this, &GXStrokeTableCellView::gestureEnded);
    // editingFinished comes on Return or when focus leaves, so a half-typed number is not
    // reported.
    connect(m_widthTextField, &QLineEdit::editingFinished, this,
            [this] { changeStrokeWidthTextFieldAction(m_widthTextField); });
    connect(m_colorWell, &GXColorWell::action, this, [this] { changeStrokeColorAction(m_colorWell); });
}

void GXStrokeTableCellView::setControl(QAbstractItemView* table)
{
    m_control = table;
}

void GXStrokeTableCellView::changeStrokeWidthAction(GXSlider* sender)
{
    const double value = sender->doubleValue();
    // Redundant when the sender is the row's own slider, as the constructor wires it; with another
    // sender it keeps both controls in step.
    m_widthSlider->setDoubleValue(value);
    m_widthTextField->setValue(value);
    // Called after both controls hold the new width, so the delegate can read either one. Without
    // a delegate the row still keeps them matched.
    if (m_delegate)
        m_delegate->tableCellViewStrokeWidthDidChange(m_widthSlider, m_control);
}

void GXStrokeTableCellView::changeStrokeWidthTextFieldAction(GXTextField* sender)
{
    // Text that is not a number converts to 0, which moves the slider to its low end.
    m_widthSlider->setDoubleValue(sender->value().toDouble());
    if (m_delegate)
        m_delegate->tableCellViewStrokeWidthDidChange(m_widthTextField, m_control);
}

void GXStrokeTableCellView::changeStrokeColorAction(GXColorWell*)
{
    if (m_delegate)
        m_delegate->tableCellViewStrokeColorDidChange(m_colorWell, m_control);
}

void GXStrokeTableCellView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // After the flip y = 0 is the bottom edge, so a line at 0.5 with a 1-point pen covers exactly
    // the lowest point row.
    ControlSkin::flipToYUp(painter, height());
    QPen pen(ColorAdditions::sharpBackgroundViewColor(), 1.0);
    // Flat caps end the line exactly at its end points; square caps would add half a point at each
    // end.
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    // Along the bottom edge, 10.5 in from the left and 9.5 from the right.
    painter.drawLine(QPointF(10.5, 0.5), QPointF(width() - 9.5, 0.5));
}

// ---- Footer and effect row -----------------------------------------------------------

GXStrokeTableFooterView::GXStrokeTableFooterView(QWidget* parent)
    : QWidget(parent)
    , m_addButton(new GXSharpButton(this))
    , m_removeButton(new GXSharpButton(this))
{
    m_addButton->setText(QStringLiteral("+"));
    m_removeButton->setText(QStringLiteral("-"));
    // Screen readers would otherwise have just "+" and "-" to announce.
    m_addButton->setAccessibleName(QStringLiteral("Add stroke"));
    m_removeButton->setAccessibleName(QStringLiteral("Remove stroke"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 2, 10, 2);
    layout->addWidget(m_addButton);
    layout->addWidget(m_removeButton);
    // The trailing stretch takes the spare width and keeps both buttons together at the left.
    layout->addStretch(1);
}

GXEffectTableCellView::GXEffectTableCellView(QWidget* parent)
    : QWidget(parent)
    , m_visibleCheckButton(new GXCheckBox(this))
    , m_titleTextField(new GXUITextField(this))
    , m_settingsButton(new QToolButton(this))
{
    m_settingsButton->setText(QStringLiteral("…"));
    m_visibleCheckButton->setAccessibleName(QStringLiteral("Visible"));
    m_settingsButton->setAccessibleName(QStringLiteral("Settings"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 2, 10, 2);
    layout->addWidget(m_visibleCheckButton);
    // The title takes the spare width, which holds the check box at the left edge and the settings
    // button at the right.
    layout->addWidget(m_titleTextField, 1);
    layout->addWidget(m_settingsButton);
}
