/*
 * Shows the document's layers as a table, with a bar of buttons to combine, group, add and delete
 * them. The model holds no rows of its own: it asks the panel for the current document on each
 * call and hands edits and drops back to the panel. Rows run against document order, so row 0 is
 * the last layer index, and each edit converts between the two. Notifications from the document
 * and its view refresh table and buttons, while table selections are written to the view;
 * m_updating keeps the panel's own selection changes from echoing back.
 */
#include "Sources/Window/Document/GXLayersPanelController.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXIconButton.h"
#include "Sources/Controls/GXLayersTableView.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerCombining.h"
#include "Sources/Core3/Layer/GX3LayerPreviews.h"
#include "Sources/Core3/Layer/GXLayersController.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXWindowController.h"

#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelection>
#include <QLoggingCategory>
#include <QMimeData>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcLayersPanel, "glyphex.window.layerspanel")

namespace {

// The values are the model's column numbers. headerData uses the same numbers to index
// columnIdentifiers, so a column added or moved in one place must change in the other too.
enum Column
{
    TitleColumn = 0,
    PreviewColumn = 1,
    VisibilityColumn = 2,
    LockedColumn = 3,
    ColorColumn = 4,
};

constexpr int rowHeight = 40;

QString localizedPanelText(const char* key)
{
    return StringAdditions::localizedString(QString::fromLatin1(key));
}

// The group key of a group selection: the hash of its first identifier.
quint64 groupKey(const QStringList& group)
{
    // first() needs at least one element, hence the 0 for an empty group. As only the first
    // identifier counts, a group whose first identifier changes looks like a new group to the
    // colour map.
    return group.isEmpty() ? 0 : quint64(qHash(group.first()));
}

// Whether a drop's value is a check box's number (a check state or a bool).
std::optional<bool> checkValue(const QVariant& value)
{
    // Both kinds of number lead to the same answer: Qt::Unchecked is 0 and Qt::Checked is 2, so
    // any nonzero integer means on. Types outside these cases, such as strings, give no value, and
    // the callers then refuse the edit.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toInt() != 0;
    default:
        // The exact type is compared as well, because canConvert alone would also accept values
        // that merely convert to a check state. A partially checked state counts as on.
        if (value.canConvert<Qt::CheckState>() && value.metaType() == QMetaType::fromType<Qt::CheckState>())
            return value.value<Qt::CheckState>() != Qt::Unchecked;
        return std::nullopt;
    }
}

} // namespace

// ---- Model --------------------------------------------------------------------------

GXLayersPanelModel::GXLayersPanelModel(GXLayersPanelController* panel)
    : QAbstractTableModel(panel)
    , m_panel(panel)
{
}

// Takes a table row, not a document index; the reversed lookup must agree with
// documentIndexForRow, which the edits use. Without a document, or with a row outside 0 to
// layerCount - 1, the result is null, so a stale index reads as empty.
GX3Layer* GXLayersPanelModel::layerAtRow(int row) const
{
    GX3Document* document = m_panel->document();
    if (!document || row < 0 || row >= document->layerCount())
        return nullptr;
    return document->layerAtReversedIndex(row);
}

// The count is read live from the document rather than cached. A valid parent has no children, as
// Qt expects of a flat table.
int GXLayersPanelModel::rowCount(const QModelIndex& parent) const
{
    GX3Document* document = m_panel->document();
    return parent.isValid() || !document ? 0 : int(document->layerCount());
}

int GXLayersPanelModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columnIdentifiers.size());
}

QVariant GXLayersPanelModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < columnIdentifiers.size()
        && (role == GXLayersTableView::IdentifierRole || role == Qt::DisplayRole))
        return columnIdentifiers[section];
    return {};
}

// Roles a column doesn't handle fall through to the empty value at the end, so the view uses its
// defaults for them.
QVariant GXLayersPanelModel::data(const QModelIndex& index, int role) const
{
    GX3Layer* layer = layerAtRow(index.row());
    if (!layer)
        return {};
    switch (index.column()) {
    case TitleColumn:
        // A layer without a title shows the localized word "Layer", for display and for editing
        // alike, so the row is not blank.
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return layer->title().isEmpty() ? localizedPanelText("Layer") : layer->title();
        break;
    case PreviewColumn:
        if (role == Qt::DecorationRole)
            return GX3LayerPreviews::previewImage(*layer);
        break;
    case VisibilityColumn:
        if (role == Qt::CheckStateRole)
            return layer->isVisible() ? Qt::Checked : Qt::Unchecked;
        break;
    case LockedColumn:
        if (role == Qt::CheckStateRole)
            return layer->isLocked() ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::ToolTipRole)
            return layer->isLocked() ? localizedPanelText("Unlock Layer") : localizedPanelText("Lock Layer");
        break;
    case ColorColumn:
        if (role == Qt::DisplayRole) {
            const QColor color = m_panel->groupColorForLayer(*layer);
            // An ungrouped layer yields an invalid colour, which becomes an empty QVariant so that
            // the cell holds no colour at all.
            return color.isValid() ? QVariant(color) : QVariant();
        }
        break;
    default:
        break;
    }
    return {};
}

// Only routes the edit by column and role; the panel's methods validate the value and change the
// document. No dataChanged is emitted here, so the rows are redrawn through the notifications that
// the panel observes.
bool GXLayersPanelModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!layerAtRow(index.row()))
        return false;
    if (index.column() == TitleColumn && role == Qt::EditRole)
        return m_panel->renameRow(index.row(), value);
    if (index.column() == VisibilityColumn && role == Qt::CheckStateRole)
        return m_panel->setVisibleForRow(index.row(), value);
    if (index.column() == LockedColumn && role == Qt::CheckStateRole)
        return m_panel->setLockedForRow(index.row(), value);
    return false;
}

Qt::ItemFlags GXLayersPanelModel::flags(const QModelIndex& index) const
{
    // Drops go between rows only: the table itself, not a row, takes them.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    // Item flags leave out ItemIsDropEnabled on purpose: only the invalid root index has it, which
    // limits drops to the gaps between rows.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (index.column() == TitleColumn)
        flags |= Qt::ItemIsEditable;
    if (index.column() == VisibilityColumn || index.column() == LockedColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QStringList GXLayersPanelModel::mimeTypes() const
{
    return {LayerDataStorage};
}

// Writes each row as a 64-bit integer, the one entry type that readRows accepts, so the two must
// change together. If encoding fails, the result is an empty byte array and not an error.
QByteArray GXLayersPanelModel::writeRows(const QList<qsizetype>& rows)
{
    QVariantList list;
    for (qsizetype row : rows)
        list << QVariant::fromValue(qint64(row));
    return PropertyList::writeBinary(list).valueOr({});
}

// Turns a drag payload into sorted, distinct rows that are valid for a table of rowCount rows, or
// fails with a reason. One bad entry refuses the whole payload. With rowCount 5, the list 3, 1, 3
// becomes 1, 3, while 3, 5 fails because 5 is out of range.
Result<QList<qsizetype>> GXLayersPanelModel::readRows(const QByteArray& data, qsizetype rowCount)
{
    // The limits go into the reader itself, so that an oversized or deeply nested payload is
    // bounded while it is being read and not only afterwards.
    PropertyList::Limits limits;
    limits.maxBytes = 16 * maximumDraggedRows;
    limits.maxDepth = 2;
    limits.maxElements = maximumDraggedRows + 1;
    const Result<QVariant> read = PropertyList::read(data, limits);
    if (!read)
        return Result<QList<qsizetype>>::failure(QStringLiteral("unreadable layer rows: ") + read.error());
    if (read->typeId() != QMetaType::QVariantList)
        return Result<QList<qsizetype>>::failure(QStringLiteral("layer rows are not a list"));
    QList<qsizetype> rows;
    for (const QVariant& entry : read->toList()) {
        if (entry.typeId() != QMetaType::LongLong)
            return Result<QList<qsizetype>>::failure(QStringLiteral("a layer row is not a whole number"));
        const qint64 row = entry.toLongLong();
        if (row < 0 || row >= rowCount)
            return Result<QList<qsizetype>>::failure(QStringLiteral("layer row %1 out of range").arg(row));
        rows << qsizetype(row);
    }
    if (rows.isEmpty())
        return Result<QList<qsizetype>>::failure(QStringLiteral("no layer rows"));
    // std::unique removes only neighbouring duplicates, so the sort has to come first. The
    // ascending order also matters to acceptDrop, which takes the first entry as the smallest row.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QMimeData* GXLayersPanelModel::mimeData(const QModelIndexList& indexes) const
{
    QList<qsizetype> rows;
    // Qt passes one index per selected cell, not per row: two fully selected rows of five columns
    // arrive as ten indexes, and the contains test reduces them to two rows.
    for (const QModelIndex& index : indexes)
        if (index.isValid() && !rows.contains(index.row()))
            rows << index.row();
    // With null, Qt's item view starts no drag. Otherwise the caller takes ownership of the
    // returned object.
    if (rows.isEmpty())
        return nullptr;
    std::sort(rows.begin(), rows.end());
    auto* data = new QMimeData;
    data->setData(LayerDataStorage, writeRows(rows));
    return data;
}

// Runs repeatedly while the drag hovers, so it only tests and changes nothing. It decodes the
// payload in full, so that a drop that dropMimeData would refuse as unreadable or out of range is
// already refused here.
bool GXLayersPanelModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                         const QModelIndex& parent) const
{
    if (!data || parent.isValid() || !data->hasFormat(LayerDataStorage))
        return false;
    const qsizetype count = rowCount();
    if (!readRows(data->data(LayerDataStorage), count))
        return false;
    // Qt reports a row of -1 when the pointer is over the empty area and not between rows. That is
    // taken as the gap below the last row, which is row number count.
    return m_panel->canDropIntoGap(row < 0 ? count : row);
}

bool GXLayersPanelModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                      const QModelIndex& parent)
{
    if (!data || parent.isValid() || !data->hasFormat(LayerDataStorage) || action == Qt::IgnoreAction)
        return false;
    const qsizetype count = rowCount();
    // The payload is decoded again against the present row count, because layers may have been
    // added or removed since the last hover test.
    const Result<QList<qsizetype>> rows = readRows(data->data(LayerDataStorage), count);
    if (!rows) {
        qCWarning(lcLayersPanel) << "refused a drop:" << rows.error();
        return false;
    }
    Q_UNUSED(column);
    return m_panel->acceptDrop(*rows, row < 0 ? count : row);
}

// A model reset also drops the view's selection, so updateControlsWithReloadData selects the rows
// again straight after calling this.
void GXLayersPanelModel::reload()
{
    beginResetModel();
    endResetModel();
}

// Announces only the preview column with the decoration role, which keeps selection, scroll
// position and an open title editor intact, unlike a reset. An empty table is skipped, since there
// would be no valid last index to name.
void GXLayersPanelModel::previewsChanged()
{
    const int rows = rowCount();
    if (rows > 0)
        emit dataChanged(index(0, PreviewColumn), index(rows - 1, PreviewColumn), {Qt::DecorationRole});
}

// ---- Panel --------------------------------------------------------------------------

GXLayersPanelController::GXLayersPanelController(GXWindowController* windowController, QWidget* parent)
    : QWidget(parent)
    , m_windowController(windowController)
{
    setObjectName(QStringLiteral("GXLayersPanelController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_model = new GXLayersPanelModel(this);
    m_tableView = new GXLayersTableView(this);
    m_tableView->setModel(m_model);
    m_tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tableView->verticalHeader()->setDefaultSectionSize(rowHeight);
    m_tableView->horizontalHeader()->setSectionResizeMode(TitleColumn, QHeaderView::Stretch);
    m_tableView->setColumnWidth(PreviewColumn, 64);
    for (int column : {VisibilityColumn, LockedColumn, ColorColumn})
        m_tableView->setColumnWidth(column, 24);
    // Rows move by drag within this table only; the drop lands between rows.
    m_tableView->setDragEnabled(true);
    m_tableView->setAcceptDrops(true);
    m_tableView->setDragDropMode(QAbstractItemView::DragDrop);
    // In overwrite mode a table view aims drops at cells; with it off, a drop near a row's edge
    // lands in the gap above or below that row.
    m_tableView->setDragDropOverwriteMode(false);
    m_tableView->setDefaultDropAction(Qt::MoveAction);
    m_tableView->setDropIndicatorShown(true);
    // Drag events are delivered to the viewport and not to the table view itself, so the filter
    // has to sit there for eventFilter to see them.
    m_tableView->viewport()->installEventFilter(this);
    layout->addWidget(m_tableView, 1);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(32);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(2);
    // A tag of -1 means that the button gets no tag. Tags carry the display mode or the combine
    // operation that the click handlers need, so one handler serves several buttons.
    const auto makeButton = [bar, row](const QString& image, const QString& toolTip, qint64 tag = -1) {
        auto* button = new GXIconButton(bar);
        button->setImageName(image);
        button->setToolTip(toolTip);
        if (tag >= 0)
            button->setTag(tag);
        button->setFixedSize(24, 24);
        row->addWidget(button);
        return button;
    };
    for (qint64 mode : {0, 1}) {
        GXIconButton* button = makeButton(mode == 0 ? QStringLiteral("ListMode") : QStringLiteral("ThumbnailMode"),
                                          mode == 0 ? localizedPanelText("List") : localizedPanelText("Thumbnails"), mode);
        connect(button, &QAbstractButton::clicked, this, [this, button] { contentDisplayModeButton(button); });
        m_displayModeButtons << button;
    }
    row->addStretch(1);
    using GX3LayerCombining::Operation;
    for (Operation operation : {Operation::Union, Operation::ExclusiveOr, Operation::Intersection,
                                Operation::Difference}) {
        GXIconButton* button = makeButton(GX3LayerCombining::imageNameForOperation(operation),
                                          StringAdditions::localizedString(
                                              GX3LayerCombining::titleForOperation(operation)),
                                          qint64(operation));
        connect(button, &QAbstractButton::clicked, this, [this, button] { combineButtonClicked(button); });
        m_combineButtons << button;
    }
    m_groupButton = makeButton(QStringLiteral("Group-01"), localizedPanelText("Group"));
    connect(m_groupButton, &QAbstractButton::clicked, this, &GXLayersPanelController::groupButtonClicked);
    row->addStretch(1);
    m_addLayerButton = makeButton(QStringLiteral("addLayerTableItem"), localizedPanelText("Add Layer"));
    connect(m_addLayerButton, &QAbstractButton::clicked, this, &GXLayersPanelController::addLayerButtonClicked);
    m_removeLayerButton = makeButton(QStringLiteral("removeLayerTableItem"), localizedPanelText("Delete Layer"));
    connect(m_removeLayerButton, &QAbstractButton::clicked, this,
            &GXLayersPanelController::removeLayerButtonClicked);
    // The connection is made only when there is a window controller, as it is also the
    // connection's context object. The button belongs to this panel, so the captured pointer
    // cannot outlive it through a click.
    m_hidePanelButton = makeButton(QStringLiteral("HidePanel"), localizedPanelText("Hide"));
    if (m_windowController)
        connect(m_hidePanelButton, &QAbstractButton::clicked, m_windowController,
                [this] { m_windowController->setContentPanelVisible(false); });
    layout->addWidget(bar);

    // This must follow setModel, which gives the view a new selection model; a connection made
    // earlier would listen to the wrong one.
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &GXLayersPanelController::tableSelectionDidChange);
    reflectEffectiveAppearance();
    observe();
    // Runs last because it touches all the buttons and the selection model, and fills the panel
    // with the state that existed before the observers were added.
    updateControls();
}

GXLayersPanelController::~GXLayersPanelController()
{
    // The observer callbacks capture this panel, so they must be gone before it is.
    NotificationCenter::defaultCenter().removeObservers(this);
}

void GXLayersPanelController::observe()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The window may change its document: the sender is checked at the
    // moment of the notification.
    center.addObserver(GX3Document::GXValidateLayers, nullptr, this, [this](const Notification& notification) {
        if (notification.sender && notification.sender == document())
            updateControls();
    });
    // An edit of a layer (its text, its style) changes no row but may change
    // the row's thumbnail.
    center.addObserver(GX3Document::GXValidateView, nullptr, this, [this](const Notification& notification) {
        if (notification.sender && notification.sender == document())
            m_model->previewsChanged();
    });
    center.addObserver(GXLayersController::GXSelectionDidChange, nullptr, this,
                       [this](const Notification& notification) {
                           if (notification.sender && notification.sender == docView())
                               selectionDidChange();
                       });
}

GX3Document* GXLayersPanelController::document() const
{
    return m_windowController ? m_windowController->document() : nullptr;
}

GXView* GXLayersPanelController::docView() const
{
    return m_windowController ? m_windowController->editView() : nullptr;
}

// Mirrors the row: with 5 layers, row 0 gives index 4 and row 4 gives index 0. Rows out of range,
// or a lack of a document, give -1, which callers use as their validity test.
qsizetype GXLayersPanelController::documentIndexForRow(qsizetype row) const
{
    const qsizetype count = document() ? document()->layerCount() : 0;
    return row >= 0 && row < count ? count - 1 - row : -1;
}

qsizetype GXLayersPanelController::rowForDocumentIndex(qsizetype index) const
{
    const qsizetype count = document() ? document()->layerCount() : 0;
    return index >= 0 && index < count ? count - 1 - index : -1;
}

// ---- Refresh ----------------------------------------------------------------------------

void GXLayersPanelController::selectRows(const QList<qsizetype>& rows)
{
    // Whole rows are selected, from the first to the last column, because selectedRows() reports
    // only rows in which every column is selected. Rows out of range, including the -1 of a failed
    // conversion, are dropped.
    QItemSelection selection;
    const int lastColumn = m_model->columnCount() - 1;
    for (qsizetype row : rows)
        if (row >= 0 && row < m_model->rowCount())
            selection.select(m_model->index(int(row), 0), m_model->index(int(row), lastColumn));
    // The old flag is restored rather than set to false: this method also runs inside
    // updateControlsWithReloadData, whose own guard would otherwise end early.
    const bool updating = m_updating;
    m_updating = true;
    m_tableView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_updating = updating;
}

// Copies the view's selection into the table and sets the buttons to match. The flag is held
// throughout, so that tableSelectionDidChange does not write a half-built selection back to the
// view. Without a document or a view the selection counts as empty, which disables the
// selection-dependent buttons.
void GXLayersPanelController::updateControlsWithReloadData(bool reload)
{
    const bool updating = m_updating;
    m_updating = true;
    if (reload)
        m_model->reload();
    GX3Document* doc = document();
    GXView* view = docView();
    const IndexSet selected = doc && view ? view->selectedLayerIndexes() : IndexSet();
    QList<qsizetype> rows;
    for (qsizetype index : selected)
        rows << rowForDocumentIndex(index);
    selectRows(rows);

    const QList<GX3Layer*> layers = doc && view ? view->selectedLayers() : QList<GX3Layer*>();
    // Only layers that are not 3D count towards combining. Two flat layers and one 3D layer enable
    // the buttons; one of each does not.
    const auto flat = std::count_if(layers.begin(), layers.end(), [](GX3Layer* layer) { return !layer->is3D(); });
    for (GXIconButton* button : m_combineButtons)
        button->setEnabled(flat > 1);
    m_removeLayerButton->setEnabled(!selected.empty());
    m_groupButton->setEnabled(layers.size() > 1);
    const bool grouped = doc && !doc->groupSelectionSetForLayers(layers).isEmpty();
    // A selection switch repaints no button that stays as it was.
    const QString groupImage = grouped ? QStringLiteral("Ungroup-01") : QStringLiteral("Group-01");
    if (m_groupButton->imageName() != groupImage) {
        m_groupButton->setImageName(groupImage);
        m_groupButton->setToolTip(grouped ? localizedPanelText("Ungroup") : localizedPanelText("Group"));
    }
    m_addLayerButton->setEnabled(doc != nullptr);
    m_updating = updating;
}

void GXLayersPanelController::updateControls()
{
    // Colours must be assigned before the reload, because the table reads them through
    // groupColorForLayer, which only looks them up and gives an invalid colour for an unknown key.
    assignGroupColors();
    updateControlsWithReloadData(true);
}

// A change of selection leaves the rows as they are, so the table is not reset and keeps its
// scroll position.
void GXLayersPanelController::selectionDidChange()
{
    updateControlsWithReloadData(false);
}

void GXLayersPanelController::reflectEffectiveAppearance()
{
    QPalette palette = m_tableView->palette();
    // With a tinted window the table's base is transparent, so that what lies behind it shows
    // through; otherwise it is painted in the standard background colour.
    const QColor background = GXWorkspace::isTintedWindowColor() ? QColor(Qt::transparent)
                                                                  : ColorAdditions::sharpBackgroundViewColor();
    palette.setColor(QPalette::Base, background);
    m_tableView->setPalette(palette);
}

// A group keeps the colour it first received: known keys are skipped, and entries are not removed
// here when a group goes away. The index advances only for new groups, so three new groups take
// three successive colour indexes.
void GXLayersPanelController::assignGroupColors()
{
    GX3Document* doc = document();
    if (!doc)
        return;
    for (const QStringList& group : doc->groupSelections()) {
        const quint64 key = groupKey(group);
        if (!m_contentGroupSelectionColorMap.contains(key))
            m_contentGroupSelectionColorMap.insert(key,
                                                   GXWorkspace::predefinedColorWithIndex(m_groupSelectionColorIndex++));
    }
}

QColor GXLayersPanelController::groupColorForLayer(const GX3Layer& layer) const
{
    GX3Document* doc = document();
    const std::optional<QStringList> group = doc ? doc->groupSelectionForLayer(layer) : std::nullopt;
    return group ? m_contentGroupSelectionColorMap.value(groupKey(*group)) : QColor();
}

// ---- Selection from the table ---------------------------------------------------------

void GXLayersPanelController::tableSelectionDidChange()
{
    GXView* view = docView();
    // m_updating is set while the panel itself changes the table's selection. Without this test,
    // each refresh from the view would be sent back to it as a user's choice.
    if (m_updating || !view || !document())
        return;
    IndexSet indexes;
    for (const QModelIndex& selected : m_tableView->selectionModel()->selectedRows()) {
        const qsizetype index = documentIndexForRow(selected.row());
        if (index >= 0)
            indexes.insert(index);
    }
    view->setSelectedLayerIndexes(indexes);
}

// ---- Edits --------------------------------------------------------------------------------

bool GXLayersPanelController::renameRow(qsizetype row, const QVariant& value)
{
    GX3Document* doc = document();
    const qsizetype index = documentIndexForRow(row);
    if (!doc || index < 0 || value.typeId() != QMetaType::QString)
        return false;
    GX3Layer* layer = doc->layerAtIndex(index);
    // An unchanged title is refused, so that closing the editor without a change leaves no undo
    // step.
    if (value.toString() == layer->title())
        return false;
    doc->setTitleForLayerIndex(value.toString(), index);
    doc->undoManager()->setActionName(localizedPanelText("CHANGE_TITLE"));
    return true;
}

// Decides which layers a click on a check box affects: the whole selection if the clicked layer is
// part of it, otherwise that layer alone. With rows 1 and 2 selected, a click in row 2 changes
// both, and a click in row 4 changes only row 4. The matching table rows are appended to the
// output list. The caller must already have checked the document and the row, as neither is tested
// here.
QList<GX3Layer*> GXLayersPanelController::targetsOfCheckEdit(qsizetype row, QList<qsizetype>& rows) const
{
    GX3Layer* edited = document()->layerAtIndex(documentIndexForRow(row));
    const QList<GX3Layer*> selected = docView() ? docView()->selectedLayers() : QList<GX3Layer*>();
    if (selected.contains(edited)) {
        for (GX3Layer* layer : selected)
            rows << rowForDocumentIndex(document()->indexOfLayer(layer));
        return selected;
    }
    rows << row;
    return {edited};
}

bool GXLayersPanelController::setVisibleForRow(qsizetype row, const QVariant& value)
{
    GX3Document* doc = document();
    if (!doc || documentIndexForRow(row) < 0)
        return false;
    const std::optional<bool> visible = checkValue(value);
    if (!visible)
        return false;
    QList<qsizetype> rows;
    const QList<GX3Layer*> layers = targetsOfCheckEdit(row, rows);
    doc->setValueWithKeyPathForLayersArray(*visible, QStringLiteral("visible"), layers);
    // Highlights the affected rows in the table only; selectRows sets the guard, so the view's
    // selection is not changed by it.
    selectRows(rows);
    return true;
}

bool GXLayersPanelController::setLockedForRow(qsizetype row, const QVariant& value)
{
    GX3Document* doc = document();
    GXView* view = docView();
    const qsizetype index = documentIndexForRow(row);
    if (!doc || !view || index < 0)
        return false;
    const std::optional<bool> locked = checkValue(value);
    if (!locked)
        return false;
    QList<qsizetype> rows;
    const QList<GX3Layer*> layers = targetsOfCheckEdit(row, rows);
    // The layer itself is remembered, and its index is looked up again after the lock change, so
    // the selection step does not depend on the index staying the same.
    GX3Layer* edited = doc->layerAtIndex(index);
    doc->setLockedForLayers(*locked, layers);
    // A locked layer leaves the canvas's selection; an unlocked one joins it.
    const qsizetype editedIndex = doc->indexOfLayer(edited);
    IndexSet selection = view->selectedLayerIndexes();
    const bool inSelection = selection.count(editedIndex) > 0;
    if (*locked && inSelection) {
        selection.erase(editedIndex);
        view->setSelectedLayerIndexes(selection);
    } else if (!*locked && !inSelection) {
        selection.insert(editedIndex);
        view->setSelectedLayerIndexes(selection);
    }
    // The rows are selected after the validation, because a refresh of the panel would replace the
    // table's selection with the view's.
    doc->validateLayers();
    selectRows(rows);
    return true;
}

// Tells whether layers may land in the gap above the given row, where 0 is the top gap and the
// layer count is the bottom one. Both ends are allowed, since no group can span them. In between,
// a gap is refused only if the layers on both sides belong to the same group; a gap between two
// different groups is allowed.
bool GXLayersPanelController::canDropIntoGap(qsizetype dropRow) const
{
    GX3Document* doc = document();
    if (!doc)
        return false;
    const qsizetype count = doc->layerCount();
    if (dropRow < 0 || dropRow > count)
        return false;
    if (dropRow == count || dropRow == 0)
        return true;
    // The gap lies between document indexes N - R - 1 (below) and N - R.
    GX3Layer* above = doc->layerAtIndex(count - dropRow);
    GX3Layer* below = doc->layerAtIndex(count - dropRow - 1);
    const std::optional<QStringList> upper = doc->groupSelectionForLayer(*above);
    if (!upper)
        return true;
    const std::optional<QStringList> lower = doc->groupSelectionForLayer(*below);
    return !(lower && *lower == *upper);
}

// Moves the dragged layers into one gap as a single undo step and selects them afterwards. The
// rows must be sorted in ascending order, as readRows returns them. Everything that can refuse the
// drop is checked before the undo group opens, so a refused drop leaves the document untouched and
// no group stays open.
bool GXLayersPanelController::acceptDrop(const QList<qsizetype>& rows, qsizetype dropRow)
{
    GX3Document* doc = document();
    GXView* view = docView();
    if (!doc || !view || rows.isEmpty())
        return false;
    const qsizetype count = doc->layerCount();
    for (qsizetype row : rows)
        if (row < 0 || row >= count)
            return false;
    // A gap inside a group is refused before any layer moves.
    if (!canDropIntoGap(dropRow)) {
        qCInfo(lcLayersPanel) << "refused a drop into a group at row" << dropRow;
        return false;
    }
    // Rows are turned into layers before the first move, since each move shifts the indexes of
    // others. The guarded pointers become null if a layer is destroyed meanwhile, and such entries
    // are skipped.
    QList<QPointer<GX3Layer>> layers;
    for (qsizetype row : rows)
        layers << doc->layerAtIndex(documentIndexForRow(row));
    // Every layer goes into the same gap: walking from the far end keeps
    // the dragged layers in their order.
    if (dropRow < rows.first())
        std::reverse(layers.begin(), layers.end());
    // Gaps are mirrored like rows, but there is one more of them than layers, so there is no - 1
    // here: with 5 layers, drop row 0 is gap 5, drop row 1 is gap 4 and drop row 5 is gap 0.
    const qsizetype gap = count - dropRow;
    GXUndoManager* undo = doc->undoManager();
    undo->beginUndoGrouping();
    for (const QPointer<GX3Layer>& layer : layers) {
        // The index is looked up anew for each layer, because the moves before it may have shifted
        // it.
        const qsizetype from = layer ? doc->indexOfLayer(layer) : -1;
        if (from >= 0)
            doc->undoMoveLayerAtIndex(from, gap);
    }
    // The final positions are collected only after all moves are done, when the indexes no longer
    // change.
    IndexSet moved;
    for (const QPointer<GX3Layer>& layer : layers)
        if (layer && doc->indexOfLayer(layer) >= 0)
            moved.insert(doc->indexOfLayer(layer));
    view->setSelectedLayerIndexes(moved);
    undo->setActionName(localizedPanelText("LAYER_MOVE"));
    undo->endUndoGrouping();
    return true;
}

// ---- Buttons -------------------------------------------------------------------------------

void GXLayersPanelController::addLayerButtonClicked()
{
    if (m_windowController)
        m_windowController->add2DLayer();
}

void GXLayersPanelController::removeLayerButtonClicked()
{
    GX3Document* doc = document();
    GXView* view = docView();
    if (!doc || !view || !m_windowController)
        return;
    const IndexSet selected = view->selectedLayerIndexes();
    // The lowest index must be read before the deletion, which removes the selected layers it
    // refers to.
    const qsizetype lowest = selected.empty() ? 0 : *selected.begin();
    m_windowController->deleteCurrentLayers();
    // Selects the layer just below the lowest deleted one. Deleting indexes 2 and 3 of 5 selects
    // index 1; deleting index 0 gives -1, which is clamped to 0. The count test is needed because
    // std::clamp requires its upper bound not to be less than the lower.
    if (doc->layerCount() > 0)
        view->setSelectedLayerIndexes(IndexSet{std::clamp<qsizetype>(lowest - 1, 0, doc->layerCount() - 1)});
}

void GXLayersPanelController::contentDisplayModeButton(QObject* sender)
{
    // The tag is raised to at least 0 before the conversion, as a negative tag would turn into a
    // huge unsigned number.
    if (auto* button = qobject_cast<GXIconButton*>(sender))
        m_contentDisplayMode = quint64(std::max<qint64>(0, button->tag()));
}

void GXLayersPanelController::combineButtonClicked(QObject* sender)
{
    // The clicked button goes along as the sender, because its tag is what tells the four
    // operations apart.
    if (m_windowController)
        m_windowController->performCommand("combineLayersAction:", sender);
}

void GXLayersPanelController::groupButtonClicked()
{
    if (m_windowController)
        m_windowController->groupUngroupSelection();
}

// ---- Drag and drop from elsewhere ---------------------------------------------------------

bool GXLayersPanelController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tableView->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            // Only this table's own rows may be dropped: rows of another
            // window's panel name other layers.
            auto* drop = static_cast<QDropEvent*>(event);
            // A drag from another application has no source widget, so its null source is refused
            // here as well. Returning true stops the event before the table view could accept it.
            if (drop->source() != m_tableView) {
                drop->ignore();
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    // Drags from this table, and events that are not drags, go on to normal handling, where the
    // model decides about the gap.
    return QWidget::eventFilter(watched, event);
}
