#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <vector>

class GXFlatButton;
class QButtonGroup;
#include <QStackedWidget>

// A one-row radio matrix of flat picture cells (46 × 32 points, 1 point
// apart) that switches a stacked widget: choosing a cell shows the page
// whose object name is the cell's represented object
// (ControlAdditions::representedObject). Thin separators may be drawn
// between the cells. Left and Right choose the neighbouring cell.
class SwitcherMatrix : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int selectedColumn READ selectedColumn WRITE selectColumn NOTIFY selectedColumnChanged)

public:
    static constexpr double cellWidth = 46.0;
    static constexpr double cellHeight = 32.0;

    explicit SwitcherMatrix(int numberOfColumns, QWidget* parent = nullptr);

    int numberOfColumns() const { return int(m_cells.size()); }
    GXFlatButton* cellAt(int column) const;
    QButtonGroup* group() const { return m_group; }

    QStackedWidget* tabView() const { return m_tabView; }
    void setTabView(QStackedWidget* tabView);
    // Shows the page of that name; nothing when there is none.
    void changeState(const QVariant& identifier);

    bool isDrawSeparator() const { return m_drawSeparator; }
    void setDrawSeparator(bool draw);
    // The separators' x positions: after every cell but the last.
    std::vector<double> separatorPositions() const;

    // -1: none.
    int selectedColumn() const;
    // Chooses the cell as a click does.
    void selectColumn(int column);

    QSize sizeHint() const override;

signals:
    void selectedColumnChanged(int column);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::vector<GXFlatButton*> m_cells;
    QButtonGroup* m_group;
    QPointer<QStackedWidget> m_tabView;
    bool m_drawSeparator = false;
};
