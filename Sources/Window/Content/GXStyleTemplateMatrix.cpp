/*
 * Shows the gyxstyle templates of one folder as a grid of previews that can be clicked or dragged.
 * setFolder fills a row-major vector of cells, and painting loads each cell's preview the first
 * time it is needed. A filter on the parent's resize events refits the columns and then the
 * spacing, so the grid follows its host's width. A press starts tracking, which ends either as a
 * drag, once the pointer has moved far enough, or as a pick on release, announced by a
 * notification and then a signal. Cells may be empty, so code that takes an index also checks the
 * cell's path.
 */
#include "Sources/Window/Content/GXStyleTemplateMatrix.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Sources/Canvas/GXPasteboardTypes.h"
#include "Sources/Window/Content/GXContentReplacement.h"

#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTemplateGridMargin = 8;
constexpr double kTemplateGridMinimumSpacing = 4;
constexpr double kTemplateGridDragDistance = 10;

} // namespace

// ---- GXStyleTemplateCell ----------------------------------------------------------

void GXStyleTemplateCell::setFullPath(const QString& path)
{
    if (path != m_path) {
        m_path = path;
        m_name = path.isEmpty() ? QString() : QFileInfo(path).completeBaseName();
    }
    // Setting the same path again also drops the preview, so the next paint reads it afresh from
    // disk.
    m_preview = QImage();
    m_previewMade = false;
}

QImage GXStyleTemplateCell::previewImageForFittingInSize(const QSizeF& size) const
{
    // The template is treated as a folder, with its preview images looked up inside it.
    if (m_path.isEmpty() || QFileInfo(m_path).suffix().toLower() != QLatin1String("gyxstyle"))
        return QImage();
    QImage image;
    // Tried in order of preference; a candidate that is missing or does not load gives way to the
    // next one.
    for (const char* candidate : {"Quicklook/Preview.png", "Preview/Sample.png", "Preview/preview.png", "Quicklook/Thumbnail.jpg"}) {
        const QString file = QDir(m_path).filePath(QString::fromLatin1(candidate));
        if (QFileInfo(file).isFile() && image.load(file))
            break;
    }
    if (image.isNull())
        return QImage();
    // Small images are returned as they are and never enlarged.
    if (image.width() <= size.width() && image.height() <= size.height())
        return image;
    // The smaller ratio keeps the whole image inside: 400 × 300 into 200 × 200 gives min(0.5,
    // 0.67) = 0.5, so 200 × 150. The lower bound of 1 keeps a very thin image from rounding to
    // nothing.
    const double scale = std::min(size.width() / image.width(), size.height() / image.height());
    const QSize scaled(std::max(1, int(std::lround(image.width() * scale))), std::max(1, int(std::lround(image.height() * scale))));
    return image.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void GXStyleTemplateCell::makePreviewForFittingInSize(const QSizeF& size)
{
    // Set even when no image is found, so a template without a preview is not searched for again
    // on each paint.
    m_previewMade = true;
    m_preview = previewImageForFittingInSize(size);
}

// ---- GXStyleTemplateMatrix --------------------------------------------------------

GXStyleTemplateMatrix::GXStyleTemplateMatrix(QWidget* parent) : QWidget(parent)
{
    // Placeholder cells without a path; they are neither painted nor pickable until setFolder
    // replaces them.
    renewRows(15, 1);
    sizeToCells();
    if (parent)
        parent->installEventFilter(this);
}

void GXStyleTemplateMatrix::renewRows(int rows, int columns)
{
    m_rows = std::max(0, rows);
    m_columns = std::max(0, columns);
    // Resizing keeps the cells that still fit, so callers wanting fresh ones clear the vector
    // first.
    m_cells.resize(size_t(m_rows) * size_t(m_columns));
}

double GXStyleTemplateMatrix::hostWidth() const
{
    return parentWidget() ? parentWidget()->width() : width();
}

void GXStyleTemplateMatrix::setFolder(const QString& folder)
{
    QStringList names;
    const QDir dir(folder);
    if (!folder.isEmpty() && dir.exists())
        for (const QString& name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            if (QFileInfo(name).suffix().toLower() == QLatin1String("gyxstyle"))
                names.append(name);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    m_count = names.size();
    const int columns = std::max(1, m_columns);
    m_cells.clear();
    // The column count is kept and the rows are rounded up: 7 templates in 3 columns give (7 + 2)
    // / 3 = 3 rows, leaving two empty cells at the end.
    renewRows(int((m_count + columns - 1) / columns), columns);
    for (qsizetype i = 0; i < names.size(); ++i)
        m_cells[size_t(i)].setFullPath(dir.filePath(names[i]));
    // Old indices would point at unrelated templates in the new listing.
    m_selected = -1;
    m_highlighted = -1;
    sizeToCells();
    update();
}

GXStyleTemplateCell* GXStyleTemplateMatrix::cellAt(int row, int column)
{
    if (row < 0 || column < 0 || row >= m_rows || column >= m_columns)
        return nullptr;
    // The pointer is good only until the cells are rebuilt by setFolder or a change of column
    // count.
    return &m_cells[size_t(row * m_columns + column)];
}

QRectF GXStyleTemplateMatrix::cellFrameAtRow(int row, int column) const
{
    return QRectF(kTemplateGridMargin + column * (m_cellSize.width() + m_spacing.width()),
                  row * (m_cellSize.height() + m_spacing.height()), m_cellSize.width(), m_cellSize.height());
}

int GXStyleTemplateMatrix::indexAtPoint(const QPointF& point) const
{
    // A point in the gaps or the left margin hits no cell, while an empty cell still yields its
    // index.
    for (int row = 0; row < m_rows; ++row)
        for (int column = 0; column < m_columns; ++column)
            if (cellFrameAtRow(row, column).contains(point))
                return row * m_columns + column;
    return -1;
}

void GXStyleTemplateMatrix::sizeToCells()
{
    // The margin is counted once because only the left side has one.
    const double width = m_columns * m_cellSize.width() + std::max(0, m_columns - 1) * m_spacing.width() + kTemplateGridMargin;
    const double height = m_rows * m_cellSize.height() + std::max(0, m_rows - 1) * m_spacing.height();
    resize(int(std::lround(width)), int(std::lround(height)));
}

double GXStyleTemplateMatrix::fitMatrixWithSize(double width, double oldWidth, bool liveResize)
{
    const double w = m_cellSize.width();
    const double s = m_spacing.width();
    int n = int(width / (w + s));
    // Another column is added when the remainder covers more than 0.8 of one. With w = 200 and s =
    // 4, a width of 600 gives n = 2 and a rest of 192, above 163.2, so 3 columns; a width of 500
    // leaves 92 and stays at 2.
    const double rest = width - (w + 4) * n;
    if (n == 0 || rest > 0.8 * (w + 4))
        ++n;
    // While the host is being resized, shrinking never adds a column and growing never removes
    // one, so the layout does not jump against the movement.
    if (liveResize) {
        if (oldWidth > width)
            n = std::min(n, m_columns);
        else
            n = std::max(n, m_columns);
    }
    if (n == m_columns) {
        sizeToCells();
        return width;
    }
    // Copying the filled cells carries their loaded previews over. Their order is unchanged, so
    // the selected and highlighted indices still name the same templates.
    std::vector<GXStyleTemplateCell> kept(m_cells.begin(), m_cells.begin() + std::min<qsizetype>(m_count, qsizetype(m_cells.size())));
    m_cells.clear();
    renewRows(int((m_count + n - 1) / n), n);
    for (size_t i = 0; i < kept.size() && i < m_cells.size(); ++i)
        m_cells[i] = kept[i];
    sizeToCells();
    resize(int(std::lround(width)), height());
    sizeToCells();
    return width;
}

void GXStyleTemplateMatrix::adjustIntercellSpacing()
{
    const double width = hostWidth();
    // The leftover width is shared among the columns: 700 with 3 columns gives (700 - 612) / 3,
    // about 29.3, while 620 gives 2.7 and is raised to 4.
    const double spacing = m_columns > 0 ? std::max(kTemplateGridMinimumSpacing, (width - 204.0 * m_columns) / m_columns)
                                         : kTemplateGridMinimumSpacing;
    m_spacing = QSizeF(spacing, kTemplateGridMinimumSpacing);
    update();
}

bool GXStyleTemplateMatrix::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        // Columns go first because the spacing is computed from their number.
        fitMatrixWithSize(resize->size().width(), resize->oldSize().width(), true);
        adjustIntercellSpacing();
    }
    return QWidget::eventFilter(watched, event);
}

void GXStyleTemplateMatrix::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int row = 0; row < m_rows; ++row) {
        for (int column = 0; column < m_columns; ++column) {
            const int index = row * m_columns + column;
            GXStyleTemplateCell& cell = m_cells[size_t(index)];
            if (cell.fullPath().isEmpty())
                continue;
            const QRectF frame = cellFrameAtRow(row, column);
            // With editable cells the selected template stays highlighted, not just the pressed
            // one.
            const bool highlighted = index == m_highlighted || (m_editableCells && index == m_selected);
            if (highlighted) {
                QPainterPath rounded;
                rounded.addRoundedRect(frame.adjusted(2, 2, -2, -2), 8, 8);
                painter.fillPath(rounded, QColor(179, 179, 179, 51));
            }
            if (!cell.hasPreviewMade())
                cell.makePreviewForFittingInSize(frame.size());
            const QImage preview = cell.preview();
            // Without a preview the template's name is drawn at the top of the cell instead.
            if (preview.isNull()) {
                QFont font(QStringLiteral("Aldine721 BT Bold"));
                if (!QFontDatabase::families().contains(font.family()))
                    font = QFont();
                font.setPixelSize(30);
                painter.setFont(font);
                painter.setPen(Qt::gray);
                painter.drawText(QRectF(frame.x(), frame.y(), frame.width(), 40), Qt::AlignHCenter | Qt::AlignVCenter,
                                 cell.displayName());
                continue;
            }
            // Rounding up puts the centred preview on whole coordinates.
            const QPointF at(std::ceil(frame.x() + (frame.width() - preview.width()) / 2),
                             std::ceil(frame.y() + (frame.height() - preview.height()) / 2));
            painter.save();
            // Darken keeps the darker value of each channel, so the highlight shows through the
            // preview's light areas. The save and restore around it stop the mode from reaching
            // later cells.
            if (highlighted)
                painter.setCompositionMode(QPainter::CompositionMode_Darken);
            painter.drawImage(at, preview);
            painter.restore();
        }
    }
}

QMimeData* GXStyleTemplateMatrix::dragDataForIndex(int index) const
{
    if (index < 0 || size_t(index) >= m_cells.size() || m_cells[size_t(index)].fullPath().isEmpty())
        return nullptr;
    // The canonical path is empty when the template no longer exists on disk, and then there is
    // nothing to drag.
    const QString path = QFileInfo(m_cells[size_t(index)].fullPath()).canonicalFilePath();
    if (path.isEmpty())
        return nullptr;
    auto* data = new QMimeData();
    data->setData(GXPasteboardTypes::StyleTemplateURLPBoardType,
                  PropertyList::writeXml(QUrl::fromLocalFile(path).toString()).valueOr(QByteArray()));
    return data;
}

void GXStyleTemplateMatrix::mousePressEvent(QMouseEvent* event)
{
    // Cleared before the checks, so a press with another button or outside the templates also
    // cancels a running gesture.
    m_tracking = false;
    const int index = indexAtPoint(event->position());
    if (event->button() != Qt::LeftButton || index < 0 || m_cells[size_t(index)].fullPath().isEmpty())
        return;
    m_highlighted = index;
    m_pressed = index;
    m_pressPoint = event->position();
    m_tracking = true;
    update();
}

void GXStyleTemplateMatrix::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_tracking || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF travel = event->position() - m_pressPoint;
    // Travel of exactly 10, such as (6, 8), does not yet start a drag.
    if (std::hypot(travel.x(), travel.y()) <= kTemplateGridDragDistance)
        return;
    // Ending the tracking here keeps the following release from also counting as a pick.
    m_tracking = false;
    m_highlighted = -1;
    update();
    QMimeData* data = dragDataForIndex(m_pressed);
    if (!data)
        return;
    GXStyleTemplateCell& cell = m_cells[size_t(m_pressed)];
    // The cached preview is reused; without one the files are tried again at a slightly smaller
    // size, and the image may still be null.
    const QImage image = cell.preview().isNull() ? cell.previewImageForFittingInSize(m_cellSize - QSizeF(12, 12)) : cell.preview();
    if (m_dragStarter) {
        m_dragStarter(data, image);
        return;
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    if (!image.isNull())
        drag->setPixmap(QPixmap::fromImage(image));
    drag->exec(Qt::CopyAction);
}

void GXStyleTemplateMatrix::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_tracking || event->button() != Qt::LeftButton)
        return;
    m_tracking = false;
    if (!m_editableCells)
        m_highlighted = -1;
    // The pick goes to the pressed cell, wherever within the drag distance the button is let go.
    // It is stored before the notification and the signal, so receivers already see the new
    // selection.
    m_selected = m_pressed;
    update();
    const QVariantMap info{{GXContentReplacement::key_dataType, QStringLiteral("Template")},
                           {GXContentReplacement::key_filenames, QStringList{m_cells[size_t(m_pressed)].fullPath()}}};
    NotificationCenter::defaultCenter().post(GXContentReplacement::GXReplaceContentDataNotification, window(), info);
    emit matrixSelectionDidChange(this);
}
