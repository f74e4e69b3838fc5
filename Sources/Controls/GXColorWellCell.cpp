/*
 * Paints one table cell from the map in its display role and lets go of the colour wells when a
 * cell is pressed. paint() takes one of two paths: a map holding "color" gives a swatch, and a map
 * without it gives a picture picked by mouse column and selection. The mouse comes from the
 * cursor, or from the test position once one has been set. Nothing drawn is kept between calls, so
 * a change of hover shows at the next repaint.
 */
#include "Sources/Controls/GXColorWellCell.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Controls/GXColorWell.h"

#include <QCursor>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QTableView>

GXColorWellCell::GXColorWellCell(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QSize GXColorWellCell::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Leaves two points on each side of the 22-point swatch.
    return QSize(26, 26);
}

void GXColorWellCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* table = qobject_cast<const QTableView*>(option.widget);
    if (!table || !painter)
        return;
    const QVariantMap value = index.data(Qt::DisplayRole).toMap();
    const qreal ratio = ControlSkin::devicePixelRatio(*painter);
    const QRectF frame(option.rect);
    const bool enabled = option.state & QStyle::State_Enabled;
    painter->save();
    // The key's presence decides, not the colour's validity, and an entry with both a colour and
    // pictures draws the colour alone.
    if (value.contains(QStringLiteral("color"))) {
        const QColor color = value.value(QStringLiteral("color")).value<QColor>();
        const QRectF square = ControlSkin::centerScanRect(
            QRectF(frame.center().x() - 11, frame.center().y() - 11, 22, 22), ratio);
        if (enabled) {
            painter->fillRect(square, color);
            painter->setPen(QPen(QColor::fromRgbF(0.68, 0.68, 0.68), 1.0));
            painter->setBrush(Qt::NoBrush);
            // The half-point inset keeps the one-point outline inside the square, as the pen is
            // centred on its path.
            painter->drawRect(square.adjusted(0.5, 0.5, -0.5, -0.5));
        } else {
            // The platform's graphite control tint.
            painter->fillRect(square, QColor::fromRgbF(0.56, 0.58, 0.62));
        }
        painter->restore();
        return;
    }
    const QPoint mouse = m_hasTestMouse ? m_mouseForTesting : table->viewport()->mapFromGlobal(QCursor::pos());
    QString key = QStringLiteral("image");
    if (table->columnAt(mouse.x()) == 0) {
        const int row = table->rowAt(option.rect.top());
        const QModelIndexList selected = table->selectionModel() ? table->selectionModel()->selectedRows() : QModelIndexList();
        // The first selected row is the one compared, so with several rows selected at most one
        // shows "alt_image".
        if (!selected.isEmpty() && selected.first().row() == row)
            key = QStringLiteral("alt_image");
    }
    const QImage image = value.value(key).value<QImage>();
    if (!image.isNull()) {
        const QSizeF size = ControlSkin::pointSize(image);
        const QRectF target = ControlSkin::centerScanRect(
            QRectF(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2, size.width(),
                   size.height()),
            ratio);
        painter->drawImage(target, image);
    }
    painter->restore();
}

bool GXColorWellCell::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonPress)
        NotificationCenter::defaultCenter().post(GXColorWell::deactivateAllColorWellsNotification);
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
