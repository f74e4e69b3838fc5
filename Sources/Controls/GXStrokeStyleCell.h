#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

#include <QMenu>

// The cell of column 1 of a stroke list: the stroke's style picture as a
// track with the slider knob at the stroke's width, and at its right end a
// presets button that opens the menu of stroke styles (items tagged with
// the style numbers) with the current style under the pointer. Pressing
// and dragging along the track sets the width. The value is a dictionary
// ("width", "style", optional "image" and "alt_image", a ready picture of
// the row, the second while the pointer is over the selected row); a text
// value draws nothing.
class GXStrokeStyleCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int column = 1;
    // The presets button's side, and the cell's right band that the track
    // leaves to it.
    static constexpr double presetsSize = 16.0;
    static constexpr double buttonZone = 24.0;

    explicit GXStrokeStyleCell(QObject* parent = nullptr);

    double minValue() const { return m_minValue; }
    void setMinValue(double value) { m_minValue = value; }
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double value) { m_maxValue = value; }
    QMenu* popUpMenu() const { return m_menu; }
    void setPopUpMenu(QMenu* menu) { m_menu = menu; }

    // The width under a pointer at x over a column from columnX, columnWidth
    // wide: the range laid along the column, held in the range; the minimum
    // for an empty range or column.
    double widthAt(double x, double columnX, double columnWidth) const;
    // The presets button of a cell: its top-right 16-point square, 16
    // points down.
    static QRectF presetsButtonRect(const QRectF& cell);
    // Whether a pointer at x lies on the track (not the button zone).
    static bool isOnTrack(double x, const QRectF& cell);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // The press comes here; the drag's moves and release, which the view
    // keeps to itself, through a filter on its viewport while it lasts.
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    void storeWidth(QAbstractItemModel* model, const QModelIndex& index, double width) const;

    double m_minValue = 0.0;
    double m_maxValue = 0.0;
    double m_trackingValue = 0.0;
    bool m_tracking = false;
    QPersistentModelIndex m_trackingIndex;
    QRectF m_trackingCell;
    QPointer<QWidget> m_trackingViewport;
    QPointer<QMenu> m_menu;
};
