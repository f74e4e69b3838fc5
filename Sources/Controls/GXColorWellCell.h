#pragma once

#include <QStyledItemDelegate>

// The colour-swatch cell of table rows. An item's value (Qt::DisplayRole,
// or the role given) is a map with "color" (a colour), "image" and
// "alt_image" (pictures); any may be missing. With a colour the cell draws a
// 22-point swatch; without one it draws a picture: "alt_image" while the
// mouse is over the first column of the table's selected row, else "image".
// Drawing happens only inside a table view. Pressing a cell lets go of
// every colour well, so the row's own colour editing takes the panel.
class GXColorWellCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit GXColorWellCell(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the mouse is, in the table's viewport (tests set it; otherwise
    // the cursor's position is read outside the event stream).
    void setMousePositionForTesting(const QPoint& position) { m_mouseForTesting = position; m_hasTestMouse = true; }

    // A press posts "GXDiacivateAllColorWells", then the item view tracks it.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    QPoint m_mouseForTesting;
    bool m_hasTestMouse = false;
};
