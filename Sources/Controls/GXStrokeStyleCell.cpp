/*
 * Draws and edits one stroke's width and style inside an item view, without creating an editor
 * widget. A press arrives in editorEvent, which either opens the presets menu or records index,
 * cell and width and puts a filter on the view's viewport. From then on eventFilter handles the
 * moves and the release, writing widths to the model through storeWidth. The m_tracking members
 * carry the state between the two, so the press must come first. paint reads the same map back
 * from the model and places the knob on the scale that widthAt uses.
 */
#include "Sources/Controls/GXStrokeStyleCell.h"

#include "Platform/Graphics/Image.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QAbstractItemView>
#include <QAction>
#include <QImage>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QString kWidth = QStringLiteral("width");
const QString kStyle = QStringLiteral("style");

// A missing key or a value that is no picture gives a null image, which paint takes as the cue to
// try the next source.
QImage pictureIn(const QVariantMap& value, const QString& key)
{
    const QVariant picture = value.value(key);
    if (picture.canConvert<QImage>())
        return picture.value<QImage>();
    return QImage();
}

} // namespace

GXStrokeStyleCell::GXStrokeStyleCell(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

// With a range of 0 to 20 and a column 100 wide starting at 10, x = 60 gives 10. Positions outside
// the column are clamped to the range.
double GXStrokeStyleCell::widthAt(double x, double columnX, double columnWidth) const
{
    const double low = std::min(m_minValue, m_maxValue);
    const double high = std::max(m_minValue, m_maxValue);
    // Written as a negated test so that a NaN column width also falls back to the minimum. The
    // default range of 0 to 0 ends here too.
    if (!(columnWidth > 0.0) || high == low || !std::isfinite(x))
        return m_minValue;
    return std::clamp(m_minValue + (x - columnX) * (high - low) / columnWidth, low, high);
}

QRectF GXStrokeStyleCell::presetsButtonRect(const QRectF& cell)
{
    return QRectF(cell.x() + cell.width() - presetsSize, cell.y() + presetsSize, presetsSize, presetsSize);
}

// Both ends are exclusive: a cell at 0 and 100 wide has its track strictly between 0 and 76.
bool GXStrokeStyleCell::isOnTrack(double x, const QRectF& cell)
{
    return cell.x() < x && x < cell.x() + cell.width() - buttonZone;
}

QSize GXStrokeStyleCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // At least 40 high, which leaves room for the track drawn 20 points down and the button square
    // that ends at 32.
    return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(120, 40));
}

// Reads the whole map and replaces one entry, so the style and any pictures of the row survive the
// write.
void GXStrokeStyleCell::storeWidth(QAbstractItemModel* model, const QModelIndex& index, double width) const
{
    QVariantMap value = index.data(Qt::EditRole).toMap();
    value.insert(kWidth, width);
    model->setData(index, value, Qt::EditRole);
}

bool GXStrokeStyleCell::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF point = mouse->position();
    const QRectF cell(option.rect);
    if (type == QEvent::MouseButtonPress) {
        // Text rows and other columns are left to the view; returning false marks the press as not
        // handled here.
        if (mouse->button() != Qt::LeftButton || index.column() != column
            || index.data(Qt::EditRole).typeId() == QMetaType::QString)
            return false;
        // The row under the pointer becomes the only selected row.
        if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) {
            if (QItemSelectionModel* selection = view->selectionModel())
                selection->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        // Tested before tracking starts, so a press on the button leaves the width alone.
        if (presetsButtonRect(cell).contains(point)) {
            if (m_menu) {
                // The style in the model is matched with the item tags; popup then places that
                // item under the pointer. With no match `current` stays null and the menu simply
                // opens at the point.
                const qint64 style = index.data(Qt::EditRole).toMap().value(kStyle).toLongLong();
                QAction* current = nullptr;
                for (QAction* item : m_menu->actions()) {
                    if (ControlAdditions::tag(item) == style)
                        current = item;
                }
                const QPoint global = option.widget ? option.widget->mapToGlobal(point.toPoint()) : point.toPoint();
                m_menu->popup(global, current);
            }
            // Opening the menu must not leave an earlier drag active.
            m_tracking = false;
            return true;
        }
        m_tracking = true;
        // Kept as a persistent index, which follows its row if others are inserted or removed
        // during the drag and turns invalid if the row itself goes.
        m_trackingIndex = index;
        m_trackingCell = cell;
        // Only remembered, not stored: the model first changes on a move along the track or on the
        // release.
        m_trackingValue = widthAt(point.x(), cell.x(), cell.width());
        if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) {
            m_trackingViewport = view->viewport();
            // Removed again when the drag ends, either at the release or when the row has
            // vanished.
            m_trackingViewport->installEventFilter(this);
        }
        return true;
    }
    return false;
}

bool GXStrokeStyleCell::eventFilter(QObject* watched, QEvent* event)
{
    // Anything outside a running drag goes to the base filter, which serves the delegate's
    // ordinary editors.
    if (watched != m_trackingViewport || !m_tracking)
        return QStyledItemDelegate::eventFilter(watched, event);
    if (event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonRelease)
        return false;
    // An index gives out its model as const, while storing the width needs a writable one.
    auto* model = const_cast<QAbstractItemModel*>(m_trackingIndex.model());
    const QModelIndex index = m_trackingIndex;
    // The row may have been removed since the press; the drag is then dropped without writing.
    if (!model || !index.isValid()) {
        m_tracking = false;
        m_trackingViewport->removeEventFilter(this);
        return false;
    }
    const double x = static_cast<QMouseEvent*>(event)->position().x();
    if (event->type() == QEvent::MouseMove) {
        // Beyond the track's ends the last width stays, and the release will store that one. The
        // move is consumed either way, so the view does not treat it as a drag of its own.
        if (isOnTrack(x, m_trackingCell)) {
            m_trackingValue = widthAt(x, m_trackingCell.x(), m_trackingCell.width());
            storeWidth(model, index, m_trackingValue);
        }
        return true;
    }
    // The release stores the width, so a click without a drag sets it too.
    m_tracking = false;
    // Unhooked before the model is written, so whatever the change sets off finds the drag already
    // over.
    m_trackingViewport->removeEventFilter(this);
    storeWidth(model, index, m_trackingValue);
    // Returning false lets the release continue to the view, which also saw the press.
    return false;
}

void GXStrokeStyleCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant data = index.data(Qt::EditRole);
    if (data.typeId() == QMetaType::QString || !data.canConvert<QVariantMap>())
        return;
    const QVariantMap value = data.toMap();
    const QRectF cell(option.rect);
    const qreal ratio = ControlSkin::devicePixelRatio(*painter);
    // The alternative picture needs both pointer and selection; if the row has none, the ordinary
    // picture is used.
    const bool pointed = (option.state & QStyle::State_MouseOver) && (option.state & QStyle::State_Selected);
    QImage picture = pointed ? pictureIn(value, QStringLiteral("alt_image")) : QImage();
    if (picture.isNull())
        picture = pictureIn(value, QStringLiteral("image"));
    // A ready picture replaces the whole control: neither track, knob nor button is drawn.
    if (!picture.isNull()) {
        const QSizeF size = ControlSkin::pointSize(picture);
        painter->drawImage(ControlSkin::centerScanRect(
                               QRectF(cell.x() + 4, cell.y() + (cell.height() - size.height()) / 2, size.width(),
                                      size.height()),
                               ratio),
                           picture);
        return;
    }
    const Image track = GXWorkspace::thumbForStrokeStyle(value.value(kStyle).toLongLong());
    if (track.isNull())
        return;
    track.drawInRect(*painter, ControlSkin::centerScanRect(QRectF(cell.x(), cell.y() + 20, cell.width() - buttonZone,
                                                                  track.size().height()),
                                                           ratio));
    const double range = m_maxValue - m_minValue;
    const double width = value.value(kWidth).toDouble();
    // The inverse of widthAt, over the full cell width and not just the track, so the knob sits
    // where the pointer was. With 0 to 20 and a cell 100 wide, width 5 gives offset 25. An empty
    // range or a width that is not finite puts the knob at the left end.
    const double offset = range != 0.0 && std::isfinite(width) ? (width - m_minValue) * (cell.width() / range) : 0.0;
    const QImage knob = ControlSkin::picture(QStringLiteral("GX_Slider_Knob"), ratio);
    if (!knob.isNull())
        painter->drawImage(ControlSkin::centerScanRect(QRectF(QPointF(offset + cell.x() - 9, cell.y() + 13),
                                                              ControlSkin::pointSize(knob)),
                                                       ratio),
                           knob);
    const QImage presets = ControlSkin::picture(QStringLiteral("strokeStylePresets"), ratio);
    if (!presets.isNull()) {
        const QSizeF size = ControlSkin::pointSize(presets);
        painter->drawImage(ControlSkin::centerScanRect(QRectF(QPointF(cell.x() + cell.width() - presetsSize,
                                                                      cell.y() + (cell.height() - size.height()) / 2),
                                                              size),
                                                       ratio),
                           presets);
    }
}
