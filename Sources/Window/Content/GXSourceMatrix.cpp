/*
 * Shows a grid of picture files or named shape outlines, and turns a click into a content pick and
 * a longer pull into a drag. A fill clears the grid, sets m_countTrueCell, lays out rows and fills
 * one cell per item; rebildingCells later refits the columns to the enclosing width. Painting
 * requests missing thumbnails from the loader, and each result comes back through
 * thumbnailArrived, which checks that the cell still shows the same file. Cells past
 * m_countTrueCell are blanks that pad the last row. Mouse handling keeps its state in m_tracking
 * and m_pressedIndex between press, move and release.
 */
#include "Sources/Window/Content/GXSourceMatrix.h"

#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Sources/Canvas/GXPasteboardTypes.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/ImageAdditions.h"
#include "Sources/Foundation/ShapeGenerator.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Content/GXContentReplacement.h"

#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLoggingCategory>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolTip>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

Q_LOGGING_CATEGORY(lcSourceMatrix, "glyphex.window.sourcematrix")

// Where the cells start inside the grid, and what the grid adds around them.
constexpr double kSourceMatrixOffsetX = 6;
constexpr double kSourceMatrixOffsetY = 10;
// Added to the width of the cells: 6 of the 11 points lie left of the first column, which leaves 5
// on the right.
constexpr double kSourceMatrixExtraWidth = 11;
// Likewise 10 of these 15 points lie above the first row and 5 below the last.
constexpr double kSourceMatrixExtraHeight = 15;
// The columns a fill lays out before rebildingCells works them out from the real width.
constexpr int kSourceMatrixInitialColumns = 6;
// Movement up to this many points is still a click.
constexpr double kSourceMatrixDragDistance = 10;

// Attempts to read a picture file, counted by makeThumbnail and bgImage together. Atomic because
// thumbnails are made by loader jobs while bgImage reads on its caller's thread.
std::atomic<int> sourceCellReads{0};

namespace pb = GXPasteboardTypes;

// A shape outline (made for y growing downward, at the origin) moved into a
// frame of the grid.
QPainterPath sourceMatrixPlacedPath(const BezierPath& path, const QRectF& frame)
{
    // The translation maps a copy, so the outline cached in a cell stays at the origin and remains
    // usable when the cell's frame moves.
    return QTransform::fromTranslate(frame.x(), frame.y()).map(path.toQPainterPath());
}

// The drag of one cell: the formats it declares, each made when a receiver
// asks for it.
class GXSourceMatrixDragData : public QMimeData
{
public:
    // Each field serves one format: file the URL, context the context property list, shapeType the
    // shape number. A field whose format is not listed is never handed out.
    struct Contents
    {
        QStringList formats;
        QString file;
        QVariantMap context;
        qint32 shapeType = 0;
    };

    explicit GXSourceMatrixDragData(Contents contents) : m_contents(std::move(contents)) {}

    // Nothing is stored in the base class, which would otherwise report only stored data, so both
    // queries answer from the declared list.
    QStringList formats() const override { return m_contents.formats; }
    bool hasFormat(const QString& type) const override { return m_contents.formats.contains(type); }

protected:
    QVariant retrieveData(const QString& type, QMetaType wanted) const override
    {
        if (!m_contents.formats.contains(type))
            return QVariant();
        if (type == pb::FileURLsType) {
            const QUrl url = QUrl::fromLocalFile(m_contents.file);
            // A receiver that wants typed data gets a list with one QUrl. Others get the encoded
            // URL as bytes ended by CR LF, the line ending of a URI list.
            if (wanted.id() == QMetaType::QVariantList || wanted.id() == QMetaType::QUrl)
                return QVariantList{url};
            return QByteArray(url.toEncoded() + "\r\n");
        }
        // The number travels as a property list too. When writing fails, the receiver gets empty
        // bytes rather than an invalid variant.
        if (type == pb::ShapePBoardType)
            return PropertyList::writeXml(QVariant(qint64(m_contents.shapeType))).valueOr(QByteArray());
        if (type == pb::ContextFilenamesPBoardType)
            return PropertyList::writeXml(m_contents.context).valueOr(QByteArray());
        return QVariant();
    }

private:
    Contents m_contents;
};

} // namespace

// ---- GXSourceCell -------------------------------------------------------------------

void GXSourceCell::setIconPath(const QString& path)
{
    // Setting the same path again keeps the picture and thumbnail already loaded; a different path
    // drops both so that they are read afresh.
    if (path == m_iconPath)
        return;
    m_iconPath = path;
    m_pictureRead = false;
    m_picture = Image();
    dropThumbnail();
}

// Clears the requested flag along with the pixels; if it stayed set, requestThumbnail would refuse
// to ask again.
void GXSourceCell::dropThumbnail()
{
    m_thumbnail = QImage();
    m_fitted = QRectF();
    m_thumbnailReady = false;
    m_thumbnailRequested = false;
}

// Works from values alone and touches no cell, so the grid may be cleared or refilled while it
// runs. A file that can't be read gives a result with null pixels, which adoptThumbnail still
// accepts as final.
GXSourceCell::Thumbnail GXSourceCell::makeThumbnail(const QString& path, const QSizeF& cellSize, const QColor& tint)
{
    Thumbnail made;
    ++sourceCellReads;
    const Result<Image> read = Image::imageWithContentsOfFile(path);
    // The size check also protects the division that gives the aspect below.
    if (!read || read->isNull() || read->size().isEmpty())
        return made;
    made.picture = *read;
    // The picture fitted inside the cell, inset by 6, keeping its shape.
    QRectF fitted = QRectF(QPointF(0, 0), cellSize).adjusted(6, 6, -6, -6);
    // In a 60 × 60 cell the inset box is 48 × 48 at (6, 6). A 200 × 100 picture has aspect 2, so
    // it gets height 24 and moves down by 12, to (6, 18, 48, 24).
    const double aspect = made.picture.size().width() / made.picture.size().height();
    if (aspect > 1) {
        const double height = fitted.width() / aspect;
        fitted = QRectF(fitted.x(), fitted.y() + (fitted.height() - height) / 2, fitted.width(), height);
    } else {
        const double width = fitted.height() * aspect;
        fitted = QRectF(fitted.x() + (fitted.width() - width) / 2, fitted.y(), width, fitted.height());
    }
    made.fitted = fitted;
    // A very thin picture could round to nothing: 1 × 1000 in a box 48 high is 0.048 wide. At
    // least one pixel is kept, so the image is never null for that reason.
    const QSize size = fitted.size().toSize().expandedTo(QSize(1, 1));
    QImage pixels(size, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is moved out; an image must not be
        // moved while a painter is active on it.
        QPainter painter(&pixels);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        made.picture.drawInRect(painter, QRectF(QPointF(0, 0), QSizeF(size)));
        if (tint.isValid()) {
            // The icon takes the tint where it is opaque.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            // SourceIn scales the tint by the alpha already drawn, so a half-transparent edge
            // takes the tint at half strength and empty pixels stay empty.
            painter.fillRect(pixels.rect(), tint);
        }
    }
    made.pixels = std::move(pixels);
    return made;
}

void GXSourceCell::adoptThumbnail(const Thumbnail& thumbnail)
{
    // The full picture comes along with the thumbnail, which spares bgImage a second read. If
    // bgImage has already read the file, its picture is kept.
    if (!m_pictureRead) {
        m_pictureRead = true;
        m_picture = thumbnail.picture;
    }
    m_thumbnail = thumbnail.pixels;
    // Relative to the cell's own corner; drawCell moves it to wherever the cell stands.
    m_fitted = thumbnail.fitted;
    m_thumbnailReady = true;
    m_thumbnailRequested = false;
}

Image GXSourceCell::bgImage()
{
    if (m_iconPath.isEmpty())
        return Image();
    // The flag is set before reading, so a failed read is remembered as a null picture and not
    // tried again until the path changes or recache is called. The read happens on the calling
    // thread.
    if (!m_pictureRead) {
        m_pictureRead = true;
        ++sourceCellReads;
        const Result<Image> read = Image::imageWithContentsOfFile(m_iconPath);
        m_picture = read ? *read : Image();
    }
    return m_picture;
}

int GXSourceCell::pictureReadCount()
{
    return sourceCellReads.load();
}

// The first outline made is cached, and later calls return it whatever rectangle they pass. A
// change of cell size therefore has to go through recache, as setCellSize does.
std::optional<BezierPath> GXSourceCell::bezierPathWithRect(const QRectF& rect)
{
    if (m_path)
        return m_path;
    // Type 0 means the title names no known shape.
    const int type = int(typeFromString(m_title));
    if (type == 0)
        return std::nullopt;
    QRectF box = rect;
    // In a 60 × 60 cell the box becomes 40 high, starting at 10. After the inset of 6 the outline
    // gets (6, 16, 48, 28).
    if (m_title == QLatin1String("Squashed Rectangle"))
        box = QRectF(box.x(), box.y() + box.height() / 6, box.width(), box.height() / 1.5);
    m_path = pathByTypeRect(type, box.adjusted(6, 6, -6, -6));
    return m_path;
}

// For a file this is the picture's own size, not its fitted size, and it may read the file at once
// if no thumbnail has arrived. For a shape it is the bounds of the outline made for this cell
// size. Without either, the size is invalid, which counts as empty.
QSizeF GXSourceCell::contentDimensions(const QSizeF& cellSize)
{
    if (!m_iconPath.isEmpty()) {
        const Image picture = bgImage();
        return picture.isNull() ? QSizeF() : picture.size();
    }
    const std::optional<BezierPath> path = bezierPathWithRect(QRectF(QPointF(0, 0), cellSize));
    return path ? path->bounds().size() : QSizeF();
}

QString GXSourceCell::shortIconPath() const
{
    const QString folder = QDir::cleanPath(iconartPath());
    const QString path = QDir::cleanPath(m_iconPath);
    // The slash is part of the comparison so that a folder "/art" does not claim
    // "/art-old/cat.pdf". For "/art/animals/cat.pdf" the result is "animals/cat.pdf".
    if (m_iconPath.isEmpty() || !path.startsWith(folder + QLatin1Char('/')))
        return QString();
    return path.mid(folder.size() + 1);
}

bool GXSourceCell::isEqualToShortPath(const QString& relativePath) const
{
    // Both sides are cleaned, so doubled slashes or ".." in either path do not spoil the
    // comparison.
    return QDir::cleanPath(iconartPath() + QLatin1Char('/') + relativePath) == QDir::cleanPath(m_iconPath);
}

// Forgets the outline and the full picture but leaves the thumbnail; setCellSize calls
// dropThumbnail as well because the pixels depend on the size too.
void GXSourceCell::recache()
{
    m_path.reset();
    m_pictureRead = false;
    m_picture = Image();
}

void GXSourceCell::clearIcon()
{
    // With the path gone, a thumbnail still under way no longer matches in thumbnailArrived and is
    // dropped.
    m_iconPath.clear();
    m_picture = Image();
    m_pictureRead = false;
    m_thumbnail = QImage();
}

// ---- GXSourceMatrix -----------------------------------------------------------------

GXSourceMatrix::GXSourceMatrix(QWidget* parent) : QWidget(parent)
{
    // Move events are needed only while a button is held, to tell a drag from a click.
    setMouseTracking(false);
    renewRows(3, 3);
    rebildingCells();
}

GXSourceMatrix::~GXSourceMatrix()
{
    // Notifications posted later must not reach a destroyed widget.
    NotificationCenter::defaultCenter().removeObservers(this);
}

void GXSourceMatrix::renewRows(int rows, int columns)
{
    m_rows = std::max(0, rows);
    m_columns = std::max(0, columns);
    const size_t count = size_t(m_rows) * size_t(m_columns);
    // Cells are cut only when the smaller grid still holds all filled ones. With 10 filled cells,
    // 3 × 4 trims 18 cells to 12, but 2 × 4 leaves them alone, so a narrow or zero-width layout
    // loses no content and m_cells can be longer than the grid.
    if (m_cells.size() > count && qint64(count) >= m_countTrueCell)
        m_cells.resize(count);
    else if (m_cells.size() < count)
        m_cells.resize(count);
}

QStringList GXSourceMatrix::loadIconArtForPath(const QString& folder)
{
    const QString path = folder.isEmpty() ? iconartPath() : folder;
    const QDir dir(path);
    if (path.isEmpty() || !dir.exists())
        return {};
    QStringList files;
    // Folders are listed when their name carries a matching extension, but they are not searched
    // for further files.
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort))
        if (StringAdditions::hasImageExtention(entry.filePath())
            || entry.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0
            || entry.suffix().compare(QLatin1String("eps"), Qt::CaseInsensitive) == 0)
            files.append(entry.filePath());
    // Sorts by whole path and character code, so capitals come before small letters: "Zebra.pdf"
    // precedes "apple.pdf".
    std::sort(files.begin(), files.end());
    return files;
}

void GXSourceMatrix::fillCell(GXSourceCell& cell, const QString& item, const QString& type, bool tint)
{
    if (type == typeBasicShapes) {
        // The title keeps the untranslated shape name because typeFromString looks the shape up by
        // it; only the tooltip is localized.
        cell.setTitle(item);
        cell.setToolTip(StringAdditions::localizedString(item));
        return;
    }
    const QFileInfo file(item);
    // Only the last extension goes: "arrow.left.pdf" becomes "arrow.left".
    cell.setTitle(file.completeBaseName());
    cell.setIconPath(item);
    if (tint)
        cell.setTintColor(ColorAdditions::sharpAlternateTextColor());
    if (type == typeIcons) {
        cell.setToolTip(StringAdditions::localizedIconTableString(file.completeBaseName()));
    } else {
        cell.setToolTip(file.fileName());
        const QString extension = file.suffix().toUpper();
        // Files other than PDF, EPS and SVG are tagged here, and dragDataForCell then describes
        // them by context instead of a file URL. Files loaded as icons never get the tag.
        if (extension != QLatin1String("PDF") && extension != QLatin1String("EPS") && extension != QLatin1String("SVG"))
            cell.setTag(GXSourceCell::kBitmapTag);
    }
}

void GXSourceMatrix::loadImagesForPath(const QString& folder, const QString& type)
{
    QStringList items;
    if (type == typeBasicShapes)
        items = shapes();
    else if (type == typeIcons || type == typeFinder)
        items = loadIconArtForPath(folder);
    else {
        // An unknown type leaves an empty grid instead of the previous contents.
        clearMatrix();
        update();
        return;
    }
    clearMatrix();
    // Set after clearMatrix, which zeroes it, and before renewRows, which consults it.
    m_countTrueCell = items.size();
    // Rounds up to whole rows: 14 items give (14 + 5) / 6 = 3 rows, or 18 cells, of which the last
    // 4 stay blank.
    renewRows(int((items.size() + kSourceMatrixInitialColumns - 1) / kSourceMatrixInitialColumns),
              kSourceMatrixInitialColumns);
    for (qsizetype i = 0; i < items.size(); ++i)
        fillCell(m_cells[size_t(i)], items[i], type, true);
    sizeToCells();
    update();
}

void GXSourceMatrix::loadImageArray(const QStringList& paths, const QString& type)
{
    clearMatrix();
    if (type != typeIcons && type != typeFinder && type != typeBasicShapes) {
        update();
        return;
    }
    m_countTrueCell = paths.size();
    renewRows(int((paths.size() + kSourceMatrixInitialColumns - 1) / kSourceMatrixInitialColumns),
              kSourceMatrixInitialColumns);
    // Files given as a list are tinted only for typeFinder, while loadImagesForPath tints files of
    // both kinds.
    for (qsizetype i = 0; i < paths.size(); ++i)
        fillCell(m_cells[size_t(i)], paths[i], type, type == typeFinder);
    sizeToCells();
    update();
}

// Results of earlier requests are dropped by the loader, so the requested flags must be cleared
// with them; otherwise those cells would wait for thumbnails that never arrive.
void GXSourceMatrix::renewGeneration()
{
    m_thumbnailLoader.renew();
    for (GXSourceCell& cell : m_cells)
        cell.setThumbnailRequested(false);
}

void GXSourceMatrix::requestThumbnail(int index)
{
    GXSourceCell& cell = m_cells[size_t(index)];
    // Painting calls this repeatedly, and these checks keep it to one request per cell.
    if (cell.thumbnailRequested() || cell.hasThumbnail() || cell.iconPath().isEmpty())
        return;
    cell.setThumbnailRequested(true);
    // A grid refilled or resized since skips the work without reading the file.
    const QString path = cell.iconPath();
    // Path, size and tint are copied because the job must not reach into m_cells, which may be
    // resized meanwhile. The result finds its cell again by index and path.
    const QSizeF size = m_cellSize;
    const QColor tint = cell.tintColor();
    m_thumbnailLoader.load([path, size, tint] { return GXSourceCell::makeThumbnail(path, size, tint); },
                           [this, index, path](const GXSourceCell::Thumbnail& made) { thumbnailArrived(index, path, made); });
}

void GXSourceMatrix::thumbnailArrived(int index, const QString& path, const GXSourceCell::Thumbnail& thumbnail)
{
    if (index < 0 || size_t(index) >= m_cells.size())
        return;
    GXSourceCell& cell = m_cells[size_t(index)];
    // The index may belong to another file by now, or to a cell whose icon was cleared.
    if (cell.iconPath() != path)
        return;
    cell.adoptThumbnail(thumbnail);
    // Row and column come from the present column count, so the right area is repainted after a
    // reflow. Rounding outward covers a frame with fractional edges.
    if (m_columns > 0)
        update(cellFrameAtRow(index / m_columns, index % m_columns).toAlignedRect());
}

bool GXSourceMatrix::waitForThumbnails(int timeoutMs)
{
    return m_thumbnailLoader.waitForAll(timeoutMs);
}

void GXSourceMatrix::clearMatrix()
{
    renewGeneration();
    m_cells.clear();
    m_countTrueCell = 0;
    m_rows = 0;
    m_columns = 0;
    m_selected = -1;
    // A press under way is forgotten; the next move or release would otherwise index the emptied
    // m_cells.
    m_pressedIndex = -1;
    m_tracking = false;
    sizeToCells();
}

double GXSourceMatrix::enclosingWidth() const
{
    return parentWidget() ? parentWidget()->width() : width();
}

void GXSourceMatrix::rebildingCells()
{
    const int selected = m_selected;
    const double enclosing = enclosingWidth();
    // With an enclosing width of 330 and cells 60 wide there are 5 columns; 14 items then take (14
    // + 4) / 5 = 3 rows, and the spare 30 points become a spacing of 6.
    const int columns = m_cellSize.width() > 0 ? int(std::floor(enclosing / m_cellSize.width())) : 0;
    const int rows = columns > 0 ? int((m_countTrueCell + columns - 1) / columns) : 0;
    renewRows(rows, columns);
    m_spacing = QSizeF(columns > 0 ? std::max(0.0, (enclosing - columns * m_cellSize.width()) / columns) : 0.0, 1);
    sizeToCells();
    // Only the height from sizeToCells is kept; the width follows the enclosing widget.
    resize(int(std::lround(enclosing)), height());
    // The selection survives a reflow because indexes do not change, but an index past the filled
    // cells is dropped.
    m_selected = selected < int(m_countTrueCell) ? selected : -1;
    if (m_selected >= 0 && m_columns > 0) {
        // The scroll area is not the direct parent, since its viewport sits between, so the
        // nearest one is searched for upward.
        for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                const QRectF frame = cellFrameAtRow(m_selected / m_columns, m_selected % m_columns);
                // The centre with half the cell's size as margins brings the whole cell into view,
                // not just a point of it.
                scroll->ensureVisible(int(frame.center().x()), int(frame.center().y()), int(frame.width() / 2),
                                      int(frame.height() / 2));
                break;
            }
        }
    }
    update();
}

void GXSourceMatrix::setCellSize(const QSizeF& size)
{
    m_cellSize = size;
    // Must come before the thumbnails are dropped and asked for again: a late result of the old
    // size would pass thumbnailArrived, as the path is unchanged.
    renewGeneration();
    for (GXSourceCell& cell : m_cells) {
        cell.recache();
        cell.dropThumbnail();
    }
    // Uses the present column count; fitting the columns to the new size is left to
    // rebildingCells.
    sizeToCells();
    update();
}

void GXSourceMatrix::sizeToCells()
{
    // Spacing counts only between cells: 3 columns of 60 with spacing 4 give 188, and 199 with the
    // extra width.
    const double width = m_columns * m_cellSize.width() + std::max(0, m_columns - 1) * m_spacing.width();
    const double height = m_rows * m_cellSize.height() + std::max(0, m_rows - 1) * m_spacing.height();
    resize(int(std::lround(width + kSourceMatrixExtraWidth)), int(std::lround(height + kSourceMatrixExtraHeight)));
}

// The pointer is good only until a fill or a reflow resizes m_cells.
GXSourceCell* GXSourceMatrix::cellAtIndex(qint64 index)
{
    if (index < 0 || size_t(index) >= m_cells.size()) {
        qCWarning(lcSourceMatrix).noquote()
            << QStringLiteral("Source Matrix cell index %1 out of bounds [0..%2]").arg(index).arg(m_cells.size());
        return nullptr;
    }
    return &m_cells[size_t(index)];
}

// Returns the first match. Blank and shape cells have no path and are skipped, so an empty path
// finds nothing.
GXSourceCell* GXSourceMatrix::cellByIconPath(const QString& path)
{
    for (GXSourceCell& cell : m_cells)
        if (!cell.iconPath().isEmpty() && cell.iconPath() == path)
            return &cell;
    return nullptr;
}

// indexAtPoint reverses this formula, so offset and step must be the same in both.
QRectF GXSourceMatrix::cellFrameAtRow(int row, int column) const
{
    return QRectF(kSourceMatrixOffsetX + column * (m_cellSize.width() + m_spacing.width()),
                  kSourceMatrixOffsetY + row * (m_cellSize.height() + m_spacing.height()), m_cellSize.width(),
                  m_cellSize.height());
}

int GXSourceMatrix::indexAtPoint(const QPointF& point) const
{
    if (m_columns <= 0 || m_rows <= 0)
        return -1;
    const QPointF inside = point - QPointF(kSourceMatrixOffsetX, kSourceMatrixOffsetY);
    if (inside.x() < 0 || inside.y() < 0)
        return -1;
    const double stepX = m_cellSize.width() + m_spacing.width();
    const double stepY = m_cellSize.height() + m_spacing.height();
    const int column = int(std::floor(inside.x() / stepX));
    const int row = int(std::floor(inside.y() / stepY));
    if (column >= m_columns || row >= m_rows)
        return -1;
    // A point in the spacing belongs to no cell. With width 60 and spacing 6, x = 70 is 64 inside
    // the grid, past the first cell's 60, while x = 75 falls 3 points into the second.
    if (inside.x() - column * stepX >= m_cellSize.width() || inside.y() - row * stepY >= m_cellSize.height())
        return -1;
    const int index = row * m_columns + column;
    // The index can be that of a blank cell at the end, so callers check for content themselves.
    return size_t(index) < m_cells.size() ? index : -1;
}

GXSourceCell* GXSourceMatrix::selectedCell()
{
    return m_selected >= 0 && size_t(m_selected) < m_cells.size() ? &m_cells[size_t(m_selected)] : nullptr;
}

void GXSourceMatrix::selectCellAtIndex(int index)
{
    // An index outside the cells clears the selection.
    m_selected = index >= 0 && size_t(index) < m_cells.size() ? index : -1;
    update();
}

void GXSourceMatrix::drawCell(QPainter& painter, GXSourceCell& cell, int index, const QRectF& frame, bool selected)
{
    if (selected) {
        // A light grey (178) on dark appearance and a dark one (76) on light, both partly
        // transparent under the icon.
        const int level = GXEnvironment::isDarkAppearance() ? int(0.7 * 255) : int(0.3 * 255);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(level, level, level, int(0.4 * 255)));
        painter.drawRoundedRect(frame.adjusted(2, 2, -2, -2), 6, 6);
    }
    if (!cell.iconPath().isEmpty()) {
        if (!QFileInfo::exists(cell.iconPath())) {
            // The file is gone: the cell is empty from now on.
            cell.clearIcon();
            return;
        }
        if (!cell.hasThumbnail()) {
            // Until the thumbnail arrives: a faint box where the icon goes.
            painter.save();
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(128, 128, 128, 40));
            painter.drawRoundedRect(frame.adjusted(6, 6, -6, -6), 4, 4);
            painter.restore();
            // Asking from here means that only cells actually painted are loaded. thumbnailArrived
            // repaints the cell when the result is in.
            requestThumbnail(index);
            return;
        }
        const QImage thumbnail = cell.thumbnailPixels();
        // The file was read without success; the cell stays blank and is not requested again.
        if (thumbnail.isNull())
            return;
        const QRectF fitted = cell.thumbnailFrame().translated(frame.topLeft());
        painter.save();
        // The pixel size was rounded from the fitted size, so the clip stops the image from
        // spilling over by a fraction of a point.
        painter.setClipRect(fitted);
        painter.drawImage(fitted.topLeft(), thumbnail);
        painter.restore();
        return;
    }
    if (cell.title().isEmpty())
        return;
    const std::optional<BezierPath> path =
        cell.bezierPathWithRect(QRectF(QPointF(0, 0), frame.size()));
    if (!path)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(sourceMatrixPlacedPath(*path, frame), ColorAdditions::sharpAlternateTextColor());
    painter.restore();
}

void GXSourceMatrix::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRectF dirty = event->rect();
    for (int row = 0; row < m_rows; ++row) {
        for (int column = 0; column < m_columns; ++column) {
            const QRectF frame = cellFrameAtRow(row, column);
            // Skipping untouched cells also keeps them from requesting thumbnails before they come
            // into view.
            if (!frame.intersects(dirty))
                continue;
            const int index = row * m_columns + column;
            if (size_t(index) >= m_cells.size() || index >= m_countTrueCell)
                continue;
            drawCell(painter, m_cells[size_t(index)], index, frame, index == m_selected);
        }
    }
}

bool GXSourceMatrix::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = indexAtPoint(help->pos());
        if (index >= 0 && index < m_countTrueCell && !m_cells[size_t(index)].toolTip().isEmpty())
            QToolTip::showText(help->globalPos(), m_cells[size_t(index)].toolTip(), this);
        else
            QToolTip::hideText();
        // The event counts as handled even over a gap, where any tooltip still showing is hidden.
        return true;
    }
    return QWidget::event(event);
}

void GXSourceMatrix::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base class would treat a double click as another press. Swallowing it leaves m_tracking
    // off, so the second release does not pick again.
    event->accept();
}

void GXSourceMatrix::mousePressEvent(QMouseEvent* event)
{
    m_tracking = false;
    if (event->button() != Qt::LeftButton)
        return;
    const int index = indexAtPoint(event->position());
    if (index < 0)
        return;
    GXSourceCell& cell = m_cells[size_t(index)];
    // Blank cells and titles that name no shape can't be selected, picked or dragged.
    if (cell.iconPath().isEmpty() && typeFromString(cell.title()) == 0)
        return;
    selectCellAtIndex(index);
    m_pressedIndex = index;
    m_pressPoint = event->position();
    // Move and release act only while this is set, which is also what makes m_pressedIndex usable
    // there.
    m_tracking = true;
}

void GXSourceMatrix::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_tracking || !(event->buttons() & Qt::LeftButton))
        return;
    if (m_cells[size_t(m_pressedIndex)].title().isEmpty())
        return;
    const QPointF travel = event->position() - m_pressPoint;
    // The distance is a straight line: a move of (6, 8) is exactly 10 and still a click, (7, 8) is
    // about 10.6 and starts a drag.
    if (std::hypot(travel.x(), travel.y()) <= kSourceMatrixDragDistance)
        return;
    // Cleared before the drag begins so that the release ending it is not taken for a pick as
    // well.
    m_tracking = false;
    startDrag(m_pressedIndex, m_pressPoint, travel);
}

void GXSourceMatrix::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_tracking || event->button() != Qt::LeftButton)
        return;
    m_tracking = false;
    // The release point is not compared with the cell; a press that never became a drag picks the
    // pressed cell. The notification goes out before action() is emitted.
    postPick(m_pressedIndex);
    emit action();
}

void GXSourceMatrix::postPick(int index)
{
    GXSourceCell& cell = m_cells[size_t(index)];
    QVariantMap info;
    info.insert(GXContentReplacement::key_contentDimensions,
                GeometryStrings::stringFromSize(cell.contentDimensions(m_cellSize)));
    info.insert(GXContentReplacement::key_dataType, QStringLiteral("Shape"));
    // The receiver gets either a shape type or a list with one file name, never both; a title that
    // names a shape decides for the shape.
    const int type = int(typeFromString(cell.title()));
    if (type != 0)
        info.insert(GXContentReplacement::key_shapeType, type);
    else
        info.insert(GXContentReplacement::key_filenames, QStringList{cell.iconPath()});
    // The top-level window is the sender, so observers can tell which window the pick belongs to.
    NotificationCenter::defaultCenter().post(GXContentReplacement::GXReplaceContentDataNotification, window(), info);
}

// Returns a new object that the caller must own or hand on, or null for a bad index or a cell
// without a title.
QMimeData* GXSourceMatrix::dragDataForCell(int index, const QPointF& grabFractions)
{
    if (index < 0 || size_t(index) >= m_cells.size() || m_cells[size_t(index)].title().isEmpty())
        return nullptr;
    GXSourceCell& cell = m_cells[size_t(index)];
    GXSourceMatrixDragData::Contents contents;
    const QString dimensions = GeometryStrings::stringFromSize(cell.contentDimensions(m_cellSize));
    if (cell.iconPath().isEmpty()) {
        contents.shapeType = qint32(typeFromString(cell.title()));
        contents.formats = {pb::ShapePBoardType, pb::ContextFilenamesPBoardType};
        contents.context = {{pb::ContextKey::Title, StringAdditions::localizedString(cell.title())},
                            {pb::ContextKey::ContentDimensions, dimensions},
                            {pb::ContextKey::DragOffset, GeometryStrings::stringFromSize(
                                                             QSizeF(grabFractions.x(), grabFractions.y()))}};
        return new GXSourceMatrixDragData(contents);
    }
    contents.file = cell.iconPath();
    // A tagged bitmap offers no file URL; its path travels inside the context, along with its
    // size.
    if (cell.tag() == GXSourceCell::kBitmapTag) {
        contents.formats = {pb::ContextFilenamesPBoardType};
        contents.context = {{pb::ContextKey::ContentDimensions, dimensions},
                            {pb::ContextKey::Filenames, QStringList{cell.iconPath()}},
                            {pb::ContextKey::ContextObject, QStringLiteral("ImageSource")}};
    } else if (QFileInfo(cell.iconPath()).suffix().toUpper() == QLatin1String("PDF")) {
        // PDF files offer the URL and, beside it, a context carrying only the size.
        contents.formats = {pb::FileURLsType, pb::ContextFilenamesPBoardType};
        contents.context = {{pb::ContextKey::ContentDimensions, dimensions}};
    } else {
        // EPS and SVG files (and other files of an icon folder) leave as
        // the file's URL, which the canvas opens like a dropped file.
        contents.formats = {pb::FileURLsType};
    }
    return new GXSourceMatrixDragData(contents);
}

QImage GXSourceMatrix::dragImage(GXSourceCell& cell, const QSizeF& size)
{
    QImage image(size.toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QSizeF dimensions = cell.contentDimensions(m_cellSize);
    // Without a size there is nothing to fit, and the scale below would divide by it; the drag
    // then gets a transparent image.
    if (dimensions.isEmpty())
        return image;
    const QRectF fitted = getFitRect(dimensions, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (cell.iconPath().isEmpty()) {
        // The outline is built anew at its natural size instead of taking the cell's cached one,
        // then scaled into the fitted rectangle.
        const std::optional<BezierPath> path = pathByTypeRect(
            int(typeFromString(cell.title())), QRectF(QPointF(0, 0), dimensions));
        if (!path)
            return image;
        QTransform place;
        // Points are scaled first and moved second, although the calls read the other way round:
        // with scale 2 and offset (10, 0), (24, 14) lands at (58, 28).
        place.translate(fitted.x(), fitted.y());
        place.scale(fitted.width() / dimensions.width(), fitted.height() / dimensions.height());
        painter.fillPath(place.map(sourceMatrixPlacedPath(*path, QRectF(QPointF(0, 0), dimensions))),
                         ColorAdditions::sharpAlternateTextColor());
        return image;
    }
    const Image tinted =
        ImageAdditions::imageWithTintColor(cell.bgImage(), ColorAdditions::sharpAlternateTextColor(), fitted.size(), 1);
    if (!tinted.isNull())
        tinted.drawInRect(painter, fitted);
    return image;
}

void GXSourceMatrix::startDrag(int index, const QPointF& pressPoint, const QPointF& travel)
{
    GXSourceCell& cell = m_cells[size_t(index)];
    // The same inset of 6 as for the drawn icon, so the drag image lies over what the user sees.
    const QRectF frame = cellFrameAtRow(index / m_columns, index % m_columns).adjusted(6, 6, -6, -6);
    // The grab point as fractions of the inset frame, with y measured up from the bottom. For a
    // frame at (12, 16) of 48 × 48, a press at (24, 52) gives 12 / 48 = 0.25 for both.
    const QPointF grab(std::abs(pressPoint.x() - frame.x()) / frame.width(),
                       std::abs(frame.y() + frame.height() - pressPoint.y()) / frame.height());
    QMimeData* data = dragDataForCell(index, grab);
    if (!data)
        return;
    const QImage image = dragImage(cell, frame.size());
    // A drag announces the action but posts no pick. The cell reference is not used after this,
    // since a handler that refills the grid would leave it dangling.
    emit action();
    const QPoint hotSpot = (pressPoint - frame.topLeft()).toPoint();
    Q_UNUSED(travel);
    if (m_dragStarter) {
        // When set, the starter replaces QDrag and receives the data, which is not deleted here.
        m_dragStarter(data, image, hotSpot);
        return;
    }
    auto* drag = new QDrag(this);
    // The drag object takes over ownership of the data.
    drag->setMimeData(data);
    drag->setPixmap(QPixmap::fromImage(image));
    drag->setHotSpot(hotSpot);
    // Blocks until the drop or cancellation, running its own event loop; only copying is offered.
    drag->exec(Qt::CopyAction);
}
