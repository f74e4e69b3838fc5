/*
 * Lays out a row of exclusive, checkable buttons and couples them to a stacked widget. A choice by
 * mouse, by selectColumn() or by arrow key ends in a button click, so all take the same path
 * through the group: idClicked switches the page, idToggled reports the new column. A cell's id in
 * the group is its index in m_cells, so ids serve directly as columns.
 */
#include "Sources/Controls/SwitcherMatrix.h"

#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/GXFlatButton.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QPainter>
#include <QStackedWidget>

#include <algorithm>

SwitcherMatrix::SwitcherMatrix(int numberOfColumns, QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this))
{
    m_group->setExclusive(true);
    const int columns = std::max(numberOfColumns, 0);
    for (int column = 0; column < columns; ++column) {
        auto* cell = new GXFlatButton(this);
        cell->setCheckable(true);
        cell->setGeometry(int(column * (cellWidth + 1)), 0, int(cellWidth), int(cellHeight));
        m_group->addButton(cell, column);
        m_cells.push_back(cell);
    }
    // Must follow the loop, since sizeHint() counts the cells.
    setFixedSize(sizeHint());
    connect(m_group, &QButtonGroup::idClicked, this, [this](int column) {
        changeState(ControlAdditions::representedObject(cellAt(column)));
    });
    connect(m_group, &QButtonGroup::idToggled, this, [this](int column, bool on) {
        // The exclusive group also reports the cell that goes off; passing on only the other one
        // gives a single signal per change.
        if (on)
            emit selectedColumnChanged(column);
    });
}

QSize SwitcherMatrix::sizeHint() const
{
    // Three cells give a width of 142; the last begins at 94 and ends at 140.
    return QSize(int(47 * m_cells.size() + 1), int(cellHeight));
}

GXFlatButton* SwitcherMatrix::cellAt(int column) const
{
    return column >= 0 && column < int(m_cells.size()) ? m_cells[size_t(column)] : nullptr;
}

void SwitcherMatrix::setTabView(QStackedWidget* tabView)
{
    m_tabView = tabView;
}

void SwitcherMatrix::changeState(const QVariant& identifier)
{
    if (m_tabView && identifier.isValid()) {
        const QString name = identifier.toString();
        for (int i = 0; i < m_tabView->count(); ++i) {
            if (m_tabView->widget(i)->objectName() == name) {
                m_tabView->setCurrentIndex(i);
                break;
            }
        }
    }
    update();
}

void SwitcherMatrix::setDrawSeparator(bool draw)
{
    if (draw == m_drawSeparator)
        return;
    m_drawSeparator = draw;
    update();
}

std::vector<double> SwitcherMatrix::separatorPositions() const
{
    std::vector<double> positions;
    for (int i = 0; i + 1 < numberOfColumns(); ++i)
        positions.push_back((i + 1) * (cellWidth + 0.5));
    return positions;
}

int SwitcherMatrix::selectedColumn() const
{
    return m_group->checkedId();
}

void SwitcherMatrix::selectColumn(int column)
{
    // A column out of range gives a null cell and is ignored.
    if (GXFlatButton* cell = cellAt(column))
        cell->click();
}

void SwitcherMatrix::paintEvent(QPaintEvent*)
{
    if (!m_drawSeparator)
        return;
    QPainter painter(this);
    painter.setPen(QPen(ColorAdditions::sharpSelectionColor(), 1.0));
    // y-up from 4 to the height less 4: symmetric, so the same in widget space.
    for (double x : separatorPositions())
        painter.drawLine(QPointF(x, 4.0), QPointF(x, height() - 4.0));
}

void SwitcherMatrix::keyPressEvent(QKeyEvent* event)
{
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    // The check for cells also keeps the bounds of the clamp below in order.
    if (!step || m_cells.empty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // With nothing chosen, Right enters at the first cell and Left at the last: for three cells,
    // −1 + 1 = 0 and 3 − 1 = 2. At either end the clamp chooses the same cell again.
    const int from = selectedColumn() < 0 ? (step > 0 ? -1 : numberOfColumns()) : selectedColumn();
    const int to = std::clamp(from + step, 0, numberOfColumns() - 1);
    selectColumn(to);
    if (GXFlatButton* cell = cellAt(to))
        cell->setFocus();
    event->accept();
}
