/*
 * Shows picture thumbnails in a list view whose model keeps each cell's path, caption and loading
 * state. A fill reuses the cells of the earlier rows, writes the new entries and cuts off what is
 * left over. Thumbnails load later, when GXPictCell::paint() meets a cell not yet loaded:
 * requestPicture() hands its path to the loader, and pictureArrived() finds the cell again by
 * number alone, so a refill renews the loader before it writes. The mouse handlers turn a left
 * press into a pick, announced by a signal and a notification, or into a drag that carries the
 * file's path.
 */
#include "Sources/Window/Content/GXPictCatalog.h"

#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Sources/Canvas/GXPasteboardTypes.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Content/GXContentReplacement.h"
#include "Sources/Window/Content/GXFinderSourceController.h"
#include "Sources/Window/Content/RVMediaLibraryController.h"

#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStyle>
#include <QStandardItemModel>

#include <cmath>

namespace {

Q_LOGGING_CATEGORY(lcPictCatalog, "glyphex.window.pictures")

// A drag starts past this distance from the press; nearer, it is a click.
constexpr qreal kPictCatalogDragDistance = 10;

// A relative reference names a file in the texture folder. An empty one is returned as it is,
// because callers read it as "no file"; joined to the folder, it would become the folder itself.
QString pictCatalogFullPath(const QString& reference)
{
    if (reference.isEmpty() || QDir::isAbsolutePath(reference))
        return reference;
    return QDir(GXWorkspace::textureImagesPath()).filePath(reference);
}

} // namespace

// ---- The cell ---------------------------------------------------------------------------------

QRectF GXPictCell::pictureBox(const QRectF& cell)
{
    // Keeps 5 free at the top and sides and 20 at the bottom. A cell of 100 by 100 gets a box of
    // 90 by 75 that ends at 80, and captionRect() starts at 85.
    return QRectF(cell.x() + 5, cell.y() + 5, cell.width() - 10, cell.height() - 25);
}

QRectF GXPictCell::fittedPictureRect(const QRectF& box, const QSizeF& pictureSize)
{
    QRectF rect = box;
    rect.moveLeft(std::ceil(box.x()));
    // Without a positive size there is no ratio to keep, and the divisions below could be by zero,
    // so the whole box is returned.
    if (pictureSize.width() <= 0 || pictureSize.height() <= 0 || box.width() <= 0 || box.height() <= 0)
        return rect;
    const qreal pictureRatio = pictureSize.width() / pictureSize.height();
    // The picture is wider in proportion than the box and fills its width. In a box of 90 by 75 at
    // (5, 5), a picture of 200 by 100 becomes 90 by 45 with its top at 5 + (75 - 45) / 2 = 20. The
    // move comes first because it needs the old height.
    if (pictureRatio > box.width() / box.height()) {
        const qreal height = box.width() * pictureSize.height() / pictureSize.width();
        rect.moveTop(rect.y() + (rect.height() - height) / 2);
        rect.setHeight(height);
    } else {
        // Otherwise the height is filled: 100 by 200 in the same box becomes 37.5 by 75, with its
        // left edge at 5 + (90 - 37.5) / 2 = 31.25. Small pictures are enlarged in the same way.
        const qreal width = pictureSize.width() * box.height() / pictureSize.height();
        rect.moveLeft(rect.x() + (rect.width() - width) / 2);
        rect.setWidth(width);
    }
    return rect;
}

QRectF GXPictCell::captionRect(const QRectF& cell, qreal captionWidth)
{
    // In a cell 100 wide, a caption of 60 gets an inset of 20 and a rectangle exactly as wide as
    // itself. A caption of 120 gets the fixed inset of 4, which leaves 92, and paint() shortens
    // the text to fit.
    const qreal inset = captionWidth < cell.width() ? (cell.width() - captionWidth) / 2 : 4;
    return QRectF(cell.x() + inset, cell.y() + cell.height() - 15, cell.width() - 2 * inset, 15);
}

QSize GXPictCell::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The catalog narrows its cells with the panel, so its current size counts. The constants
    // serve a delegate that has no catalog as its parent.
    if (const auto* catalog = qobject_cast<const GXPictCatalog*>(parent()))
        return catalog->cellSize();
    return QSize(int(GXPictCatalog::kCellWidth), int(GXPictCatalog::kCellHeight));
}

void GXPictCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    auto* catalog = qobject_cast<GXPictCatalog*>(parent());
    const QRectF cell = QRectF(option.rect).adjusted(0, 0, 0, 0);
    QPixmap picture = index.data(Qt::DecorationRole).value<QPixmap>();
    const QString path = index.data(GXPictCatalog::PathRole).toString();
    // Loading starts from drawing, so cells that are never scrolled into view cost no file access.
    // A cell that already has a picture is just marked as loaded; the index gives a const model,
    // hence the cast.
    if (!index.data(GXPictCatalog::LoadedRole).toBool()) {
        if (!picture.isNull())
            const_cast<QAbstractItemModel*>(index.model())->setData(index, true, GXPictCatalog::LoadedRole);
        else if (catalog && !path.isEmpty())
            catalog->requestPicture(index.row());
    }
    // A cell with a path but no picture goes on, so its plate and caption show while the thumbnail
    // is on its way.
    if (path.isEmpty() && picture.isNull())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (option.state & QStyle::State_Selected) {
        // The light plate under the chosen picture.
        QPainterPath plate;
        plate.addRoundedRect(cell.adjusted(1, 2, -1, -2), 4, 4);
        painter->fillPath(plate, QColor::fromRgbF(0.98, 0.98, 0.98, 1.0));
    }
    if (!picture.isNull()) {
        // The fit uses the logical size while the source rectangle counts real pixels, so a
        // high-density pixmap is drawn whole and in the right proportion.
        const QSizeF size = picture.deviceIndependentSize();
        painter->drawPixmap(fittedPictureRect(pictureBox(cell), size), picture, QRectF(picture.rect()));
    }
    const std::optional<QString> hint =
        index.data(GXPictCatalog::HintRole).isValid() ? std::optional(index.data(GXPictCatalog::HintRole).toString())
                                                      : std::nullopt;
    if (hint && !hint->isEmpty()) {
        QFont font = painter->font();
        font.setPointSizeF(10);
        painter->setFont(font);
        const QFontMetricsF metrics(font);
        // When the caption fits, this rectangle is as wide as the text, so left-aligned text still
        // appears centred under the picture.
        const QRectF rect = captionRect(cell, metrics.horizontalAdvance(*hint));
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(*hint, Qt::ElideRight, rect.width()));
    }
    painter->restore();
}

// ---- The grid ---------------------------------------------------------------------------------

GXPictCatalog::GXPictCatalog(QWidget* parent)
    : QListView(parent), m_model(new QStandardItemModel(this))
{
    setObjectName(QStringLiteral("pictCatalog"));
    setModel(m_model);
    // The delegate reaches the catalog through its parent, both for the cell size and to request
    // pictures, so the catalog must be passed here.
    setItemDelegate(new GXPictCell(this));
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    // Lets the view measure one item for all of them, which holds as long as sizeHint() does not
    // depend on the index.
    setUniformItemSizes(true);
    setGridSize(QSize(int(kCellWidth + kSpacing), int(kCellHeight + kSpacing)));
    setViewportMargins(12, 2, 0, 0);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // mouseMoveEvent() starts drags itself, with the data of dragDataForCell(), so the view's own
    // dragging stays off.
    setDragEnabled(false);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
}

GXPictCatalog::~GXPictCatalog()
{
    // The picture names are registered outside this object and would otherwise stay taken after it
    // is gone.
    releaseRegisteredNames();
}

int GXPictCatalog::numberOfRows() const
{
    // Rounds up, so a partly filled row counts: with two columns, 5 pictures make (5 + 1) / 2 = 3
    // rows.
    return int((m_imagesCount + kColumns - 1) / kColumns);
}

int GXPictCatalog::numberOfCells() const
{
    // Counts whole rows, so it can exceed the items in the model: 5 pictures in two columns give 6
    // cells. The cell accessors below return empty values for a cell that has no item.
    return numberOfRows() * kColumns;
}

QString GXPictCatalog::cellPath(int cell) const
{
    const QStandardItem* item = m_model->item(cell);
    return item ? item->data(PathRole).toString() : QString();
}

// Tells two cases apart: nullopt when the cell was given no caption, and an empty string when its
// caption is empty. paint() draws nothing for either.
std::optional<QString> GXPictCatalog::cellHint(int cell) const
{
    const QStandardItem* item = m_model->item(cell);
    if (!item || !item->data(HintRole).isValid())
        return std::nullopt;
    return item->data(HintRole).toString();
}

QString GXPictCatalog::cellImageName(int cell) const
{
    const QStandardItem* item = m_model->item(cell);
    return item ? item->data(ImageNameRole).toString() : QString();
}

QImage GXPictCatalog::cellPicture(int cell) const
{
    const QStandardItem* item = m_model->item(cell);
    return item ? item->data(Qt::DecorationRole).value<QPixmap>().toImage() : QImage();
}

bool GXPictCatalog::cellLoaded(int cell) const
{
    const QStandardItem* item = m_model->item(cell);
    return item && item->data(LoadedRole).toBool();
}

QVariantMap GXPictCatalog::cellOptions(int cell) const
{
    const QStandardItem* item = m_model->item(cell);
    return item ? item->data(OptionsRole).toMap() : QVariantMap();
}

void GXPictCatalog::setCellPath(int cell, const QString& path)
{
    QStandardItem* item = m_model->item(cell);
    if (!item)
        return;
    // Clearing both flags makes the next paint look at the cell afresh. An empty path also drops
    // the picture, since there is no file left that it could stand for.
    item->setData(path.isEmpty() ? QVariant() : QVariant(path), PathRole);
    item->setData(false, LoadedRole);
    item->setData(false, RequestedRole);
    if (path.isEmpty())
        item->setData(QVariant(), Qt::DecorationRole);
}

void GXPictCatalog::releaseRegisteredNames()
{
    for (const QString& name : std::as_const(m_registeredNames)) {
        // The name is cleared only where the lookup still returns an image that bears it.
        // Releasing the names lets the next fill use them again instead of appending numbers.
        Image image = Image::imageNamed(name);
        if (!image.isNull() && image.name() == name)
            image.setName(QString());
    }
    m_registeredNames.clear();
}

void GXPictCatalog::fitRows(int count)
{
    // The rows before the last needed one keep their cells; the last row is
    // always made of new cells.
    const int rows = (count + kColumns - 1) / kColumns;
    // For 5 entries in two columns, 3 rows are needed and the first 4 cells are kept. For none,
    // the maximum prevents a negative count and every cell is removed.
    const int keep = std::max(0, (rows - 1) * kColumns);
    if (m_model->rowCount() > keep)
        m_model->removeRows(keep, m_model->rowCount() - keep);
    releaseRegisteredNames();
    // Answers to requests made for the earlier content must not arrive now: they carry only a cell
    // number, which may soon belong to another picture.
    m_pictureLoader.renew();
}

void GXPictCatalog::finishFill(int count)
{
    // Fills can skip entries, so `count` may be lower than the number fitRows() prepared for, and
    // kept cells beyond it would still show old content.
    if (m_model->rowCount() > count)
        m_model->removeRows(count, m_model->rowCount() - count);
    m_imagesCount = count;
    viewport()->update();
}

void GXPictCatalog::changeBySearch(const QList<GXPictCatalogEntry>& entries, const QString& folder)
{
    fitRows(int(entries.size()));
    int k = 0;
    for (const GXPictCatalogEntry& entry : entries) {
        QString path;
        if (entry.image.isNull()) {
            const QString joined = QDir(folder).filePath(entry.name);
            // An existing bookmark file comes before the name joined to the folder. An entry with
            // neither file is skipped without advancing `k`, so the grid has no gaps.
            if (!entry.bookmark.isEmpty() && QFileInfo(entry.bookmark).isFile())
                path = entry.bookmark;
            else if (QFileInfo(joined).isFile())
                path = joined;
            else
                continue;
        }
        QStandardItem* item = m_model->item(k);
        if (!item) {
            item = new QStandardItem();
            item->setEditable(false);
            m_model->appendRow(item);
        }
        item->setData(QVariant(), OptionsRole);
        item->setData(QVariant(), ImageNameRole);
        if (!entry.image.isNull()) {
            // Clients learn the chosen entry from the picture's name.
            QString name = fullSizePrefix + entry.name;
            // Looks for a free name: if the prefixed "Star" is taken, "Star1" is tried, then
            // "Star2". The name finally used is remembered for releaseRegisteredNames().
            for (int n = 1; !Image::imageNamed(name).isNull(); ++n)
                name = fullSizePrefix + entry.name + QString::number(n);
            Image image = entry.image;
            image.setName(name);
            m_registeredNames << name;
            item->setData(name, ImageNameRole);
            // A picture held in memory has no file. The null path and the loaded flag keep paint()
            // from requesting one, and pickCell() and dragDataForCell() do nothing for such a
            // cell.
            item->setData(QVariant(), PathRole);
            item->setData(QPixmap::fromImage(image.toQImage()), Qt::DecorationRole);
            item->setData(true, LoadedRole);
        } else {
            item->setData(path, PathRole);
            item->setData(false, LoadedRole);
            item->setData(false, RequestedRole);
        }
        // An empty hint asks for the file's own name without its last suffix: "oak.leaf.png" is
        // shown as "oak.leaf". No hint at all leaves the cell without a caption.
        if (entry.hint)
            item->setData(entry.hint->isEmpty() ? QFileInfo(entry.name).completeBaseName() : *entry.hint, HintRole);
        else
            item->setData(QVariant(), HintRole);
        ++k;
    }
    finishFill(k);
}

void GXPictCatalog::changeBySearch(const QList<MLMediaObject>& objects)
{
    fitRows(int(objects.size()));
    int v = 0;
    for (const MLMediaObject& object : objects) {
        // Objects of other media types are passed over without using a cell, so `v` counts the
        // cells filled and not the objects seen.
        if (object.mediaType != 2)
            continue;
        QStandardItem* item = m_model->item(v);
        if (!item) {
            item = new QStandardItem();
            item->setEditable(false);
            m_model->appendRow(item);
        }
        // The URL only decides whether the object gets options at all; the path comes from the
        // identifiers. Without a valid URL the options stay empty and so does the path, but the
        // object still takes up a cell.
        const QUrl url = object.URL.isValid() ? object.URL : object.originalURL;
        QVariantMap options;
        if (url.isValid())
            options = {{QStringLiteral("DWSecurityScopedURLObjectIdentificator"), object.identifier},
                       {QStringLiteral("DWSecurityScopedURLSourceIdentificator"), object.mediaSourceIdentifier}};
        item->setData(options.isEmpty() ? QVariant() : QVariant(options), OptionsRole);
        const QString path = securityScopedPathWithOptions(options);
        item->setData(path.isEmpty() ? QVariant() : QVariant(path), PathRole);
        item->setData(QString(), HintRole);
        item->setData(QVariant(), ImageNameRole);
        item->setData(false, LoadedRole);
        item->setData(false, RequestedRole);
        ++v;
    }
    finishFill(v);
}

void GXPictCatalog::clearMatrix()
{
    // Pending requests are dropped before the items go, so that no answer is delivered to a cell
    // of the next fill.
    m_pictureLoader.renew();
    m_model->clear();
    releaseRegisteredNames();
    m_imagesCount = 0;
    // A press still held down refers to a row that no longer exists; without this, the release
    // would try to pick it.
    m_pressedCell = -1;
}

// Returns an empty path when either identifier is missing. For the two custom-folder sources the
// object identifier is returned as it stands; for others it must be an absolute path.
QString GXPictCatalog::securityScopedPathWithOptions(const QVariantMap& options)
{
    const QString object = options.value(QStringLiteral("DWSecurityScopedURLObjectIdentificator")).toString();
    const QString source = options.value(QStringLiteral("DWSecurityScopedURLSourceIdentificator")).toString();
    if (object.isEmpty() || source.isEmpty())
        return QString();
    if (source == RVMediaLibraryController::customFolderIdentifier
        || source == RVMediaLibraryController::customFolderChildIdentifier)
        return object;
    // Every other source here is a folder of the desktop: its objects are
    // identified by their path as well.
    return QFileInfo(object).isAbsolute() ? object : QString();
}

void GXPictCatalog::requestPicture(int cell)
{
    QStandardItem* item = m_model->item(cell);
    // paint() can ask many times before the picture arrives; the requested flag keeps this to one
    // load per cell.
    if (!item || item->data(RequestedRole).toBool() || item->data(LoadedRole).toBool())
        return;
    // A cell given a new file goes on showing the picture it holds.
    if (item->data(Qt::DecorationRole).isValid()) {
        item->setData(true, LoadedRole);
        return;
    }
    const QString path = pictCatalogFullPath(item->data(PathRole).toString());
    if (path.isEmpty())
        return;
    item->setData(true, RequestedRole);
    // A grid refilled since does not want this picture any more.
    m_pictureLoader.load(
        [path] {
            // The loading step captures only a copy of the path and touches no item. The model is
            // changed in pictureArrived(), which receives the cell number.
            return path.endsWith(QLatin1String(".hpi"), Qt::CaseInsensitive)
                       ? QImage()
                       : GXFinderSourceController::loadItemThumbnail(path, GXFinderSourceController::thumbnailSize());
        },
        [this, cell](const QImage& image) { pictureArrived(cell, image); });
}

void GXPictCatalog::pictureArrived(int cell, const QImage& image)
{
    // The number is looked up again instead of keeping the item's pointer, since the item may have
    // been removed in the meantime.
    QStandardItem* item = m_model->item(cell);
    if (!item)
        return;
    if (image.isNull()) {
        qCInfo(lcPictCatalog).noquote() << QStringLiteral("No ClipArt image reference '%1' found")
                                                .arg(item->data(PathRole).toString());
        // A file that appears later is tried again at the next draw.
        item->setData(false, RequestedRole);
        return;
    }
    item->setData(QPixmap::fromImage(image), Qt::DecorationRole);
    item->setData(true, LoadedRole);
}

bool GXPictCatalog::waitForPictures(int timeoutMs)
{
    return m_pictureLoader.waitForAll(timeoutMs);
}

// Cells without a file cannot be picked. Listeners of cellPicked hear of the pick before the
// notification is posted, and when m_postsContentPick is false the signal is all that is sent.
void GXPictCatalog::pickCell(int cell)
{
    const QString path = pictCatalogFullPath(cellPath(cell));
    if (path.isEmpty())
        return;
    setCurrentIndex(m_model->index(cell, 0));
    emit cellPicked(path);
    if (!m_postsContentPick)
        return;
    QSizeF dimensions;
    QImageReader reader(path);
    // size() usually comes from the file's header, without decoding the whole picture. If it
    // cannot be read, the dimensions stay at QSizeF's default of -1 by -1.
    if (const QSize size = reader.size(); size.isValid())
        dimensions = size;
    NotificationCenter::defaultCenter().post(
        GXContentReplacement::GXReplaceContentDataNotification, window(),
        {{QStringLiteral("ContentDimensions"), GeometryStrings::stringFromSize(dimensions)},
         {QStringLiteral("DataType"), QStringLiteral("PlainImage")},
         {QStringLiteral("Filenames"), QStringList{path}}});
}

// Describes the file with the same three facts as the notification in pickCell(), under the
// pasteboard's keys, so a change to one probably concerns the other. The caller owns the result,
// which is null for a cell without a file.
std::unique_ptr<QMimeData> GXPictCatalog::dragDataForCell(int cell) const
{
    const QString path = pictCatalogFullPath(cellPath(cell));
    if (path.isEmpty())
        return nullptr;
    QSizeF dimensions;
    QImageReader reader(path);
    if (const QSize size = reader.size(); size.isValid())
        dimensions = size;
    const QVariantMap context{{GXPasteboardTypes::ContextKey::ContentDimensions, GeometryStrings::stringFromSize(dimensions)},
                              {GXPasteboardTypes::ContextKey::Filenames, QStringList{path}},
                              {GXPasteboardTypes::ContextKey::ContextObject, QStringLiteral("PlainImage")}};
    return std::make_unique<GXFinderDragData>(context, QString());
}

void GXPictCatalog::resizeEvent(QResizeEvent* event)
{
    // Two columns whatever the width: narrow panels get narrower cells.
    // The scroller's room is kept whether it shows or not, so the columns
    // do not change as it comes and goes.
    const int available = event->size().width() - 12 - 2 * frameWidth()
                           - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) - 1;
    // With 271 available and two columns, each column gets 135, and the cell that much less
    // kSpacing, unless kCellWidth is smaller still. The minimum of 40 keeps the width from
    // collapsing in a very narrow panel.
    const int column = std::max(40, available / kColumns);
    const int width = std::min(int(kCellWidth), column - int(kSpacing));
    // m_cellSize feeds the delegate's sizeHint(), so it must change together with the grid size.
    // Both are set before the base class handles the resize, which then works with the new
    // columns.
    if (width != m_cellSize.width()) {
        m_cellSize = QSize(width, int(kCellHeight));
        setGridSize(QSize(width + int(kSpacing), int(kCellHeight + kSpacing)));
    }
    QListView::resizeEvent(event);
}

void GXPictCatalog::mousePressEvent(QMouseEvent* event)
{
    m_pressedCell = -1;
    m_dragging = false;
    if (event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    // A left press is not passed to QListView; it only selects the cell here and remembers it, and
    // the pick waits for the release. A press on empty ground leaves m_pressedCell at -1, so
    // moving and releasing do nothing.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    m_pressedCell = index.row();
    m_pressPosition = event->position().toPoint();
    setCurrentIndex(index);
}

void GXPictCatalog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressedCell < 0 || m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF delta = event->position() - QPointF(m_pressPosition);
    // The distance is measured in a straight line: a move of (6, 8) is exactly 10 and still a
    // click, while (8, 8) is about 11.3 and starts the drag.
    if (std::hypot(delta.x(), delta.y()) <= kPictCatalogDragDistance)
        return;
    // Stays set until the next press, so the release that ends this gesture is not taken for a
    // click, even when the cell had no file to drag.
    m_dragging = true;
    std::unique_ptr<QMimeData> data = dragDataForCell(m_pressedCell);
    const int cell = m_pressedCell;
    // Reset before exec(), which runs its own event loop until the drop; events handled during
    // that time must not find a pressed cell.
    m_pressedCell = -1;
    if (!data)
        return;
    auto* drag = new QDrag(this);
    // QDrag takes ownership of the data, so the unique_ptr gives it up here.
    drag->setMimeData(data.release());
    const QPixmap picture = m_model->item(cell) ? m_model->item(cell)->data(Qt::DecorationRole).value<QPixmap>() : QPixmap();
    if (!picture.isNull())
        drag->setPixmap(picture);
    drag->exec(Qt::CopyAction);
}

void GXPictCatalog::mouseReleaseEvent(QMouseEvent* event)
{
    // The cell is copied and reset before any test, so each press leads to one pick at most, and
    // pickCell() runs with no press pending.
    const int cell = m_pressedCell;
    m_pressedCell = -1;
    if (event->button() != Qt::LeftButton || cell < 0 || m_dragging)
        return;
    pickCell(cell);
}
