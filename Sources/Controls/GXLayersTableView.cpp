/*
 * Lays out a table of layers and paints its cells, each column's kind chosen by the identifier in
 * the model's header data. The table creates one delegate per named column and rebuilds them when
 * the model is set, reset, or changes its columns or headers. Painting goes from the table, which
 * fills the selected rows first, to each delegate's paint and on to its own drawWithFrame.
 * Painting and the check's click test both take their rectangle from the table's frameOfCell, so
 * what is drawn and what reacts stay in step. Edits leave through the model: a check writes its
 * state with setData, a title through the editor the table opens.
 */
#include "Sources/Controls/GXLayersTableView.h"

#include "Sources/Controls/ControlAccessibility.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace {
// Scaled previews kept at most; a table shows a few hundred rows.
constexpr qsizetype maximumKeptPreviews = 2048;

// Asks for the exact type, so a decoration of another kind, such as a colour, gives a null image
// and the caller draws no preview.
QImage previewOf(const QVariant& value)
{
    if (value.canConvert<QImage>() && value.typeId() == QMetaType::QImage)
        return value.value<QImage>();
    if (value.typeId() == QMetaType::QPixmap)
        return value.value<QPixmap>().toImage();
    return {};
}
} // namespace

// ---- Cells -------------------------------------------------------------------

GXLayersCell::GXLayersCell(GXLayersTableView* table)
    : QStyledItemDelegate(table)
{
}

GXLayersTableView* GXLayersCell::table() const
{
    // The cast holds because the constructor accepts only a GXLayersTableView as parent; a cell
    // must not be given another parent later.
    return static_cast<GXLayersTableView*>(parent());
}

void GXLayersCell::paint(QPainter* painter, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // Saved and restored around the drawing, since the view passes one painter from cell to cell
    // and a pen or font set here would carry over.
    painter->save();
    // The frame comes from the table and not from the style option, because frameOfCell shortens
    // one column's cells. Its arguments are column first, then row.
    drawWithFrame(*painter, table()->frameOfCell(index.column(), index.row()), index);
    painter->restore();
}

GXTextFieldCell::GXTextFieldCell(GXLayersTableView* table)
    : GXLayersCell(table)
{
}

// The base class picks the editor by the type of the index's data and may return null, which is
// passed on unchanged.
QWidget* GXTextFieldCell::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // The table hides the style's selection highlight; the editor's own
    // text selection keeps the application's.
    if (editor)
        editor->setPalette(QApplication::palette(editor));
    return editor;
}

QColor GXTextFieldCell::textColor() const
{
    return ColorAdditions::sharpTextColor();
}

// With bounds 24 high at y 0 and text 16 high, the result starts at y 4 and is 16 high. Text
// taller than the bounds gets the bounds' height and no offset, so the rectangle never leaves the
// cell.
QRectF GXTextFieldCell::titleRectForBounds(const QRectF& bounds, double textHeight)
{
    const double height = std::min(textHeight, bounds.height());
    return QRectF(bounds.x(), bounds.y() + (bounds.height() - height) / 2, bounds.width(), height);
}

void GXTextFieldCell::drawWithFrame(QPainter& painter, const QRectF& frame, const QModelIndex& index) const
{
    // The editor covers the cell while the title is edited.
    if (table()->isEditingIndex(index))
        return;
    const QString text = index.data(Qt::DisplayRole).toString();
    const QFontMetricsF metrics(table()->font());
    // The title keeps 2 points free on the left and right, and it is elided to this narrower
    // width.
    const QRectF bounds = frame.adjusted(2, 0, -2, 0);
    const QRectF title = titleRectForBounds(bounds, metrics.height());
    painter.setPen(textColor());
    painter.setFont(table()->font());
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text, Qt::ElideRight, title.width()));
}

GXImageCell::GXImageCell(GXLayersTableView* table)
    : GXLayersCell(table)
{
}

// Looks for a scaled copy of the preview and makes one only on a miss, then centres it in the
// frame. The backing colour is painted even when the index has no preview.
void GXImageCell::drawWithFrame(QPainter& painter, const QRectF& frame, const QModelIndex& index) const
{
    if (m_backgroundColor.isValid())
        painter.fillRect(frame, m_backgroundColor);
    const QImage preview = previewOf(index.data(Qt::DecorationRole));
    if (preview.isNull())
        return;
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    // The largest size with the preview's proportions that fits the frame: a 200 by 100 preview in
    // a 40 by 30 frame becomes 40 by 20, and is later drawn 5 points below the frame's top.
    const QSizeF fitted = preview.deviceIndependentSize().scaled(frame.size(), Qt::KeepAspectRatio);
    // The image's cache key changes when its pixels are modified, so an edited preview misses the
    // old entry. Frame size and ratio are part of the key because the scaled pixels depend on
    // them.
    const QString key = QStringLiteral("%1/%2x%3@%4")
                            .arg(preview.cacheKey())
                            .arg(frame.width())
                            .arg(frame.height())
                            .arg(ratio);
    auto found = m_scaled.constFind(key);
    if (found == m_scaled.constEnd()) {
        // At the limit every entry is dropped at once, and the previews still in view are scaled
        // again as they are next painted. This must come before the insert, as clearing would
        // invalidate the iterator it returns.
        if (m_scaled.size() >= maximumKeptPreviews)
            m_scaled.clear();
        // Scaled in device pixels: 40 by 20 points at ratio 2 makes 80 by 40 pixels. The
        // proportions were settled above, so they are ignored here and only rounding can shift
        // them.
        QPixmap scaled = QPixmap::fromImage(preview.scaled((fitted * ratio).toSize(), Qt::IgnoreAspectRatio,
                                                           Qt::SmoothTransformation));
        // Without the ratio the pixmap would count as 80 by 40 points, and both the centring and
        // the drawn size would be doubled.
        scaled.setDevicePixelRatio(ratio);
        ++m_scaleCount;
        found = m_scaled.insert(key, scaled);
    }
    const QPixmap& pixmap = found.value();
    const QSizeF size = pixmap.deviceIndependentSize();
    painter.drawPixmap(QPointF(frame.x() + (frame.width() - size.width()) / 2,
                               frame.y() + (frame.height() - size.height()) / 2),
                       pixmap);
}

GXColorCell::GXColorCell(GXLayersTableView* table)
    : GXLayersCell(table)
{
}

// An index without a valid colour leaves the cell untouched, so a selected row's fill shows
// through.
void GXColorCell::drawWithFrame(QPainter& painter, const QRectF& frame, const QModelIndex& index) const
{
    const QVariant value = index.data(Qt::DisplayRole);
    if (value.typeId() == QMetaType::QColor && value.value<QColor>().isValid())
        painter.fillRect(frame, value.value<QColor>());
}

GXLayersButtonCell::GXLayersButtonCell(GXLayersTableView* table, const QString& offPicture, const QString& onPicture)
    : GXLayersCell(table)
    , m_offPicture(offPicture)
    , m_onPicture(onPicture)
{
}

// Draws the picture for the state if one is named and can be loaded, and otherwise falls through
// to the platform's check box. Only Qt::Checked counts as on; a partial or absent state is drawn
// as off.
void GXLayersButtonCell::drawWithFrame(QPainter& painter, const QRectF& frame, const QModelIndex& index) const
{
    const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    const QString name = on ? m_onPicture : m_offPicture;
    if (!name.isEmpty()) {
        const QImage picture = ControlSkin::picture(name, ControlSkin::devicePixelRatio(painter));
        if (!picture.isNull()) {
            const QSizeF size = ControlSkin::pointSize(picture);
            painter.drawImage(QRectF(QPointF(frame.x() + (frame.width() - size.width()) / 2,
                                             frame.y() + (frame.height() - size.height()) / 2),
                                     size),
                              picture);
            return;
        }
    }
    // The check is at most 13 points a side and shrinks with a lower cell, so it never sticks out
    // of the frame vertically.
    const int side = std::min(13, static_cast<int>(frame.height()));
    const bool enabled = index.flags() & Qt::ItemIsEnabled;
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    // Holds everything that varies in the drawing: an enabled, checked box of 13 points at ratio 2
    // has the key "11/13@2".
    const QString key = QStringLiteral("%1%2/%3@%4").arg(int(on)).arg(int(enabled)).arg(side).arg(ratio);
    auto found = m_checks.constFind(key);
    if (found == m_checks.constEnd()) {
        QPixmap check((QSizeF(side, side) * ratio).toSize());
        check.setDevicePixelRatio(ratio);
        check.fill(Qt::transparent);
        QPainter checkPainter(&check);
        QStyleOptionButton option;
        // Takes palette and direction from the table. The rectangle and state it fills in are the
        // whole table's, so both are replaced below; otherwise the table's focus or hover could be
        // drawn into the kept check.
        option.initFrom(table());
        option.rect = QRect(0, 0, side, side);
        option.state = (on ? QStyle::State_On : QStyle::State_Off)
                       | (enabled ? QStyle::State_Enabled : QStyle::State_None);
        table()->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &checkPainter, table());
        // The painter has to let go of the pixmap before it is copied into the hash.
        checkPainter.end();
        found = m_checks.insert(key, check);
    }
    // Rounded to whole points so that centring does not leave the check on a half point and blur
    // it.
    painter.drawPixmap(QPointF(qRound(frame.x() + (frame.width() - side) / 2),
                               qRound(frame.y() + (frame.height() - side) / 2)),
                       found.value());
}

// Toggles on the release of the left button inside the cell's frame, if the item is enabled. The
// state is only written to the model; the new look follows when the model reports the change.
bool GXLayersButtonCell::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem&,
                                     const QModelIndex& index)
{
    // A press is reported as unhandled and a double click as handled, and neither toggles: that
    // waits for the release.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        return event->type() == QEvent::MouseButtonDblClick;
    if (event->type() != QEvent::MouseButtonRelease || !(index.flags() & Qt::ItemIsEnabled))
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton
        || !table()->frameOfCell(index.column(), index.row()).contains(mouse->position().toPoint()))
        return false;
    const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // Anything but Checked turns into Checked, so a partially checked item becomes checked on the
    // first click.
    model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    return true;
}

// ---- Table -----------------------------------------------------------------------

GXLayersTableView::GXLayersTableView(QWidget* parent)
    : QTableView(parent)
{
    ControlAccessibility::install();
    setFocusPolicy(Qt::NoFocus);
    // No gesture of the base class opens an editor; mouseDoubleClickEvent does it with an explicit
    // call.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setShowGrid(false);
    verticalHeader()->hide();
    horizontalHeader()->hide();
    // The table fills selected rows itself (paintEvent): the style paints
    // no highlight of its own over them.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Active, QPalette::Highlight, Qt::transparent);
    palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::transparent);
    setPalette(palette);
    setMouseTracking(false);
}

void GXLayersTableView::setModel(QAbstractItemModel* model)
{
    // Must run before the base call, after which model() already returns the new model and the old
    // one could still trigger installCells.
    if (QAbstractItemModel* old = this->model())
        disconnect(old, nullptr, this, nullptr);
    QTableView::setModel(model);
    if (model) {
        connect(model, &QAbstractItemModel::headerDataChanged, this, &GXLayersTableView::installCells);
        connect(model, &QAbstractItemModel::columnsInserted, this, &GXLayersTableView::installCells);
        connect(model, &QAbstractItemModel::columnsRemoved, this, &GXLayersTableView::installCells);
        connect(model, &QAbstractItemModel::modelReset, this, &GXLayersTableView::installCells);
    }
    installCells();
}

QString GXLayersTableView::identifierOfColumn(int column) const
{
    return model() ? model()->headerData(column, Qt::Horizontal, IdentifierRole).toString() : QString();
}

// The first match wins if two columns share an identifier; -1 when there is no match or no model.
int GXLayersTableView::columnWithIdentifier(const QString& identifier) const
{
    for (int column = 0; model() && column < model()->columnCount(); ++column) {
        if (identifierOfColumn(column) == identifier)
            return column;
    }
    return -1;
}

// Replaces the delegate of each column the model has now. Any delegate found there is deleted, so
// one set from outside, a backing colour set on a cell and its kept previews do not survive a
// rebuild.
void GXLayersTableView::installCells()
{
    m_customCells = 0;
    for (int column = 0; model() && column < model()->columnCount(); ++column) {
        if (QAbstractItemDelegate* old = itemDelegateForColumn(column)) {
            setItemDelegateForColumn(column, nullptr);
            // Deleted later, not at once, because the model's signal may arrive while that very
            // delegate is still running, for instance inside its setData call.
            old->deleteLater();
        }
        const QString identifier = identifierOfColumn(column);
        GXLayersCell* cell = nullptr;
        if (identifier == QLatin1String("title"))
            cell = new GXTextFieldCell(this);
        else if (identifier == QLatin1String("preview"))
            cell = new GXImageCell(this);
        else if (identifier == QLatin1String("visibility_check"))
            cell = new GXLayersButtonCell(this);
        else if (identifier == QLatin1String("locked_check"))
            cell = new GXLayersButtonCell(this, QStringLiteral("LockOff"), QStringLiteral("LockOn"));
        else if (identifier == QLatin1String("color"))
            cell = new GXColorCell(this);
        if (cell) {
            setItemDelegateForColumn(column, cell);
            ++m_customCells;
        }
    }
}

QRect GXLayersTableView::frameOfCell(int column, int row) const
{
    if (!model())
        return {};
    QRect frame = visualRect(model()->index(row, column));
    if (column == 4) {
        // In a row 24 high the difference is 8, so the top moves down 4 and the height becomes 16.
        // Setting the top alone also changes the height, hence the explicit height after it.
        const int difference = frame.height() - 16;
        frame.setTop(frame.top() + difference / 2);
        frame.setHeight(16);
    }
    return frame;
}

void GXLayersTableView::paintEvent(QPaintEvent* event)
{
    // The fill goes down before the base class paints, so the cells land on top of it. The painter
    // ends with this block, since the base class opens its own on the same viewport.
    if (model() && selectionModel()) {
        QPainter painter(viewport());
        const QColor fill = ColorAdditions::sharpSelectionColor();
        for (const QModelIndex& selected : selectionModel()->selectedRows()) {
            const int y = rowViewportPosition(selected.row());
            const QRect row(0, y, viewport()->width(), rowHeight(selected.row()));
            painter.fillRect(row.intersected(event->rect()), fill);
        }
    }
    QTableView::paintEvent(event);
}

// Edits the title of the first selected row, or of the row that was hit when no row is selected.
// Without a title column the lookup gives -1, which no valid index matches, and the event goes to
// the base class.
void GXLayersTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex hit = indexAt(event->position().toPoint());
    const int titleColumn = columnWithIdentifier(QStringLiteral("title"));
    if (hit.isValid() && hit.column() == titleColumn) {
        const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
        const int row = rows.isEmpty() ? hit.row() : rows.first().row();
        const QModelIndex title = model()->index(row, titleColumn);
        // The title has to be current first: isEditingIndex compares with the current index, and
        // the title cell relies on it to stay unpainted under the editor.
        setCurrentIndex(title);
        QAbstractItemView::edit(title);
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}
