/*
 * Lays titled pictures out in a grid of equal cells and lets the user choose one by mouse or arrow
 * key, or rename it in place. loadImageArray() fills the cells, renew() sets the row count and
 * sizeToCells() then fits the widget to it. A click or arrow key changes m_selected and calls the
 * delegate's changeMaterialAction(). beginRenaming() moves the one editor over a caption, and
 * m_activeRenamingCell stays at 0 or above until endEditingTitleWithString() closes it. A new name
 * is posted as a notification; the cell's own title changes when pictures are loaded again.
 */
#include "Sources/Controls/GX3SourceMatrix.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Controls/GXTextView.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>
#include <QToolTip>

namespace {
// The offsets are a margin at the left and top only; sizeToCells() adds each of them once.
constexpr int gridOffsetX = 12;
constexpr int gridOffsetY = 10;
constexpr int spacingX = 6;
constexpr int spacingY = 8;
constexpr int fullWidth = 180;
constexpr int fullPictureSide = 175;

// Screen readers read the matrix as a list of its titled pictures.
QAccessibleInterface* matrixAccessibility(const QString& className, QObject* object)
{
    // Qt asks the factory about objects of other classes as well; null leaves those to other
    // factories. The widget test guards the cast below.
    if (className != QLatin1String("GX3SourceMatrix") || !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::List);
}

// Shared by the painted captions and the editor, so the text keeps its size when renaming starts.
QFont captionFont()
{
    QFont font;
    font.setPointSizeF(10);
    return font;
}
} // namespace

GX3SourceMatrix::GX3SourceMatrix(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // A static initialiser runs once per process, so further matrices do not install the factory
    // again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(matrixAccessibility);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // The editor exists whether the matrix comes from an interface file or
    // from code, so that renaming works in both.
    m_editor = new GXRenameTextView(this);
    m_editor->setGeometry(QRect());
    m_editor->setFont(captionFont());
    m_editor->setAcceptRichText(false);
    m_editor->setAlignment(Qt::AlignCenter);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setWordWrapMode(QTextOption::NoWrap);
    m_editor->hide();
    // Lets eventFilter() see Return, Enter and Tab before the editor does.
    m_editor->installEventFilter(this);
    connect(m_editor, &GXRenameTextView::shouldChangeTextInRange, this,
            [this](GXRenameTextView*, int, int, const QString& replacement) { editorShouldChange(replacement); });
    // Must come after the editor is made, because sizeToCells() asks whether it is visible.
    rebildingCells();
}

GX3SourceMatrix::~GX3SourceMatrix()
{
    // The editor's focus-out must not report into a matrix being destroyed.
    m_editor->removeEventFilter(this);
    // The editor is a child widget, deleted by QWidget's destructor when this class's own members
    // are already gone.
    disconnect(m_editor, nullptr, this, nullptr);
}

void GX3SourceMatrix::setColumnsCount(quint64 count)
{
    m_columnsCount = std::max<quint64>(count, 1);
    // Whole-number division: 3 columns give cells 60 wide and 80 high, the extra 20 being room for
    // the caption.
    const int side = fullWidth / static_cast<int>(m_columnsCount);
    m_cellSize = QSize(side, side + 20);
    rebildingCells();
}

int GX3SourceMatrix::pictureSide() const
{
    // Slightly less than the cell's width: with 3 columns 175 / 3 is 58 in a cell of 60, and
    // paintEvent() centres it.
    return fullPictureSide / static_cast<int>(std::max<quint64>(m_columnsCount, 1));
}

void GX3SourceMatrix::renew(int rows)
{
    m_rows = std::max(rows, 0);
    // The grid is always full rows, so cells past the last picture are blank padding. Cells that
    // still fit keep their contents.
    m_cells.resize(static_cast<size_t>(m_rows) * m_columnsCount);
    if (m_selected >= cellCount())
        m_selected = -1;
}

void GX3SourceMatrix::rebildingCells()
{
    const qsizetype columns = static_cast<qsizetype>(m_columnsCount);
    // Rounds up to whole rows: 7 pictures in 3 columns give (7 + 2) / 3 = 3 rows, so 9 cells with
    // 2 blank.
    renew(columns == 0 ? 0 : static_cast<int>((m_countTrueCell + columns - 1) / columns));
    sizeToCells();
    update();
}

void GX3SourceMatrix::sizeToCells()
{
    const int columns = static_cast<int>(m_columnsCount);
    const int width = columns * m_cellSize.width() + std::max(columns - 1, 0) * spacingX;
    const int height = m_rows * m_cellSize.height() + std::max(m_rows - 1, 0) * spacingY;
    QSize size(width + gridOffsetX, height + gridOffsetY);
    // A visible editor may reach past the grid, and the widget grows to hold it. QRect's right()
    // and bottom() lie on the last pixel, hence the + 1.
    if (m_editor->isVisible())
        size = size.expandedTo(QSize(m_editor->geometry().right() + 1, m_editor->geometry().bottom() + 1));
    setFixedSize(size);
}

QSize GX3SourceMatrix::sizeHint() const
{
    return size();
}

void GX3SourceMatrix::loadImageArray(const QList<QImage>& pictures, const QStringList& titles,
                                     const QStringList& paths)
{
    // The shortest list decides how many cells are filled; surplus entries in the others are
    // ignored.
    const qsizetype n = std::min({pictures.size(), titles.size(), paths.size()});
    // The null string abandons an open rename without posting anything. This must happen while the
    // old cells still exist.
    if (m_activeRenamingCell >= 0)
        endEditingTitleWithString(QString());
    m_countTrueCell = n;
    m_cells.clear();
    const qsizetype columns = static_cast<qsizetype>(m_columnsCount);
    // renew() drops the selection only if its index no longer fits; otherwise the same index stays
    // selected among the new pictures.
    renew(static_cast<int>((n + columns - 1) / columns));
    for (qsizetype i = 0; i < cellCount(); ++i) {
        GX3SourceCell& cell = m_cells[static_cast<size_t>(i)];
        cell = GX3SourceCell();
        cell.textColor = ColorAdditions::sharpTextColor();
        if (i >= n)
            continue;
        cell.cellImage = pictures[i];
        cell.title = titles[i];
        cell.path = paths[i];
        // Only the folder directly holding the file counts: "Custom/a.png" is editable,
        // "Custom/sub/a.png" is not.
        cell.editableTitle = !paths[i].isEmpty() && QFileInfo(paths[i]).dir().dirName() == QLatin1String("Custom");
        // Drops the last suffix only: "Steel.v2.png" gives "Steel.v2", which is then translated.
        cell.toolTip = ControlSkin::localized(QFileInfo(titles[i]).completeBaseName());
    }
    sizeToCells();
    update();
}

void GX3SourceMatrix::clearMatrix()
{
    if (m_activeRenamingCell >= 0)
        endEditingTitleWithString(QString());
    m_countTrueCell = 0;
    m_cells.clear();
    renew(0);
    sizeToCells();
    update();
}

// Compares the stored titles, not the translated captions on screen; of equal titles the first
// wins.
qsizetype GX3SourceMatrix::cellByTitle(const QString& title) const
{
    for (qsizetype i = 0; i < cellCount(); ++i) {
        if (m_cells[static_cast<size_t>(i)].title == title)
            return i;
    }
    return -1;
}

void GX3SourceMatrix::selectCell(qsizetype index)
{
    // An index outside the grid clears the selection. The delegate is not told here; the mouse and
    // key handlers do that themselves.
    m_selected = index >= 0 && index < cellCount() ? index : -1;
    update();
}

void GX3SourceMatrix::deselectAllCells()
{
    selectCell(-1);
}

bool GX3SourceMatrix::getRowColumnForPoint(int* row, int* column, const QPointF& point) const
{
    const double x = point.x() - gridOffsetX;
    const double y = point.y() - gridOffsetY;
    // Tested before the casts below, which round towards zero and would turn -0.5 into column 0.
    if (x < 0 || y < 0)
        return false;
    const int c = static_cast<int>(x / (m_cellSize.width() + spacingX));
    const int r = static_cast<int>(y / (m_cellSize.height() + spacingY));
    if (c >= static_cast<int>(m_columnsCount) || r >= m_rows)
        return false;
    // The gaps between cells belong to no cell. With 3 columns a step is 66: x 75 is 63 past the
    // margin, beyond the 60-wide cell, so it misses; x 80 is 2 into column 1.
    if (x - c * (m_cellSize.width() + spacingX) >= m_cellSize.width()
        || y - r * (m_cellSize.height() + spacingY) >= m_cellSize.height())
        return false;
    if (row)
        *row = r;
    if (column)
        *column = c;
    return true;
}

QRectF GX3SourceMatrix::cellFrameAtRowColumn(int row, int column) const
{
    return QRectF(gridOffsetX + column * (m_cellSize.width() + spacingX),
                  gridOffsetY + row * (m_cellSize.height() + spacingY), m_cellSize.width(), m_cellSize.height());
}

QRectF GX3SourceMatrix::rectTitleByFrame(const QRectF& frame)
{
    // In a cell of 60 by 80 the caption is 50 by 15, starting 62 down, just below the 58-point
    // picture.
    return QRectF(frame.x() + 5, frame.y() + frame.height() - 18, frame.width() - 10, 15);
}

qsizetype GX3SourceMatrix::indexAt(const QPointF& point) const
{
    int row = 0;
    int column = 0;
    if (!getRowColumnForPoint(&row, &column, point))
        return -1;
    // Cells run row by row: row 2, column 1 of 3 columns is index 7. The index may be that of a
    // blank padding cell.
    return static_cast<qsizetype>(row) * static_cast<qsizetype>(m_columnsCount) + column;
}

bool GX3SourceMatrix::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const qsizetype index = indexAt(help->pos());
        const QString tip = index >= 0 && index < cellCount() ? m_cells[static_cast<size_t>(index)].toolTip : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        // Taken even without a tip, so the event does not go on to the parent widget.
        return true;
    }
    return QWidget::event(event);
}

void GX3SourceMatrix::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int side = pictureSide();
    const QFont font = captionFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    for (qsizetype i = 0; i < cellCount(); ++i) {
        const GX3SourceCell& cell = m_cells[static_cast<size_t>(i)];
        // Padding cells have no picture and are skipped here.
        if (cell.cellImage.isNull())
            continue;
        const int columns = static_cast<int>(m_columnsCount);
        const QRectF frame = cellFrameAtRowColumn(static_cast<int>(i / columns), static_cast<int>(i % columns));
        const QRectF square(frame.x() + (frame.width() - side) / 2, frame.y(), side, side);
        const bool selected = i == m_selected;
        if (selected) {
            QPainterPath path;
            path.addRoundedRect(square, 4, 4);
            // A soft shadow just below the plate.
            painter.fillPath(path.translated(0, 0.3), QColor(0, 0, 0, 90));
            painter.fillPath(path, QColor::fromRgbF(0.46f, 0.46f, 0.46f, 1.0f));
        }
        // The inset of 3 leaves a rim of the plate showing around the selected picture.
        painter.drawImage(square.adjusted(3, 3, -3, -3), cell.cellImage);
        // The editor stands over the caption while the cell is being renamed.
        if (cell.isEditing)
            continue;
        const QRectF title = rectTitleByFrame(frame);
        const QString text = ControlSkin::localized(cell.title);
        QColor color = ColorAdditions::sharpAlternateTextColor();
        if (selected) {
            // The capped text width plus 8 at each end sets the pill: with 3 columns the side is
            // 58, so it is at most 46 + 16 = 62 wide.
            const double textWidth = std::min(metrics.horizontalAdvance(text), static_cast<double>(side - 12));
            const double textHeight = metrics.height();
            QPainterPath pill;
            pill.addRoundedRect(QRectF(title.x() + (title.width() - textWidth) / 2 - 8,
                                       title.y() + (title.height() - textHeight) / 2 - 2, textWidth + 16, textHeight),
                                6, 6);
            painter.fillPath(pill, ColorAdditions::accentColor());
            color = QColor::fromRgbF(1, 1, 1, 1);
        }
        painter.setPen(color);
        painter.drawText(title, Qt::AlignHCenter | Qt::AlignVCenter,
                         metrics.elidedText(text, Qt::ElideRight, title.width()));
    }
    // Drawn after all cells so that no neighbour covers the ring; it is left out during a rename.
    if (hasFocus() && m_selected >= 0 && m_activeRenamingCell < 0) {
        const int columns = static_cast<int>(m_columnsCount);
        const QRectF frame = cellFrameAtRowColumn(static_cast<int>(m_selected / columns),
                                                  static_cast<int>(m_selected % columns));
        ControlSkin::drawFocusRing(painter, QRectF(frame.x() + (frame.width() - side) / 2, frame.y(), side, side), 4);
    }
}

void GX3SourceMatrix::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_doubleClick = false;
    // The press only notes the cell. The release acts on it, wherever the pointer is by then.
    m_pressedCell = indexAt(event->position());
}

void GX3SourceMatrix::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    m_pressedCell = indexAt(event->position());
    // Qt sends press, release, double-click, release. The first release has already selected the
    // cell, and the second one starts the rename.
    m_doubleClick = true;
}

void GX3SourceMatrix::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const qsizetype index = m_pressedCell;
    const bool doubleClick = m_doubleClick;
    // Cleared before anything else so that every return below leaves no stale press behind.
    m_pressedCell = -1;
    m_doubleClick = false;
    if (index < 0 || index >= cellCount())
        return;
    if (doubleClick && m_editableTitles) {
        beginRenaming(index);
        return;
    }
    deselectAllCells();
    selectCell(index);
    // An open rename is settled before the delegate hears of the choice. If its text is refused
    // the editor stays open and the delegate is not called.
    if (m_activeRenamingCell >= 0 && !endEditingTitleWithString(m_editor->toPlainText()))
        return;
    if (m_delegate)
        m_delegate->changeMaterialAction(this);
}

void GX3SourceMatrix::keyPressEvent(QKeyEvent* event)
{
    const qsizetype columns = static_cast<qsizetype>(m_columnsCount);
    qsizetype target = m_selected;
    switch (event->key()) {
    case Qt::Key_F2:
        if (m_selected >= 0 && beginRenaming(m_selected))
            return;
        break;
    case Qt::Key_Left:
        // With nothing selected, any arrow key goes to the first cell. Left and Right run on
        // across row ends, as they step by index.
        target = m_selected < 0 ? 0 : m_selected - 1;
        break;
    case Qt::Key_Right:
        target = m_selected < 0 ? 0 : m_selected + 1;
        break;
    case Qt::Key_Up:
        target = m_selected < 0 ? 0 : m_selected - columns;
        break;
    case Qt::Key_Down:
        target = m_selected < 0 ? 0 : m_selected + columns;
        break;
    default:
        break;
    }
    // Bounded by the pictures, not the cells, so keys never reach padding: with 7 pictures in 3
    // columns, Down from 5 would give 8 and is refused. Unused keys go on to QWidget.
    if (target != m_selected && target >= 0 && target < m_countTrueCell) {
        selectCell(target);
        if (m_delegate)
            m_delegate->changeMaterialAction(this);
        return;
    }
    QWidget::keyPressEvent(event);
}

bool GX3SourceMatrix::beginRenaming(qsizetype index)
{
    if (!m_editableTitles || index < 0 || index >= cellCount()
        || m_cells[static_cast<size_t>(index)].cellImage.isNull())
        return false;
    // Only one rename can be open, so moving to another cell abandons the first and its text is
    // lost.
    if (m_activeRenamingCell >= 0 && m_activeRenamingCell != index)
        endEditingTitleWithString(QString());
    GX3SourceCell& cell = m_cells[static_cast<size_t>(index)];
    m_activeRenamingCell = index;
    const int columns = static_cast<int>(m_columnsCount);
    m_editor->setGeometry(rectTitleByFrame(cellFrameAtRowColumn(static_cast<int>(index / columns),
                                                                static_cast<int>(index % columns)))
                              .toAlignedRect());
    // The suffix is not offered for editing: "Steel.png" appears as "Steel".
    m_editor->setPlainText(QFileInfo(cell.title).completeBaseName());
    // Alignment belongs to the paragraph, and setPlainText() has just replaced it.
    m_editor->setAlignment(Qt::AlignCenter);
    m_editor->show();
    m_editor->selectAll();
    // Must follow show(), since only a visible editor is counted in the size.
    sizeToCells();
    m_editor->setFocus(Qt::OtherFocusReason);
    cell.isEditing = true;
    update();
    return true;
}

bool GX3SourceMatrix::isAcceptableTitle(const QString& title)
{
    // Accepts what can serve as a plain file name: ".x" and "a/b" are refused, as is any control
    // character such as a tab.
    if (title.isEmpty() || title.startsWith(QLatin1Char('.')) || title.contains(QLatin1Char('/')))
        return false;
    for (const QChar c : title) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

bool GX3SourceMatrix::endEditingTitleWithString(const QString& title)
{
    const qsizetype index = m_activeRenamingCell;
    if (index < 0)
        return true;
    // A null title means abandon and skips the check. A refused title gives the editor the focus
    // back and returns false, with the rename still open.
    if (!title.isNull() && !isAcceptableTitle(title)) {
        m_editor->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // Reset before hiding and posting, so that a call arriving back here meanwhile finds no open
    // rename and returns at once.
    m_activeRenamingCell = -1;
    {
        // Hiding the focused editor moves the focus: no second report.
        const QSignalBlocker blocker(m_editor);
        m_editor->setGeometry(QRect());
        m_editor->hide();
    }
    // The grid may have shrunk during the rename, leaving the index past its end.
    if (index < cellCount()) {
        m_cells[static_cast<size_t>(index)].isEditing = false;
        if (!title.isNull())
            cellDidEndEditing(index, title);
    }
    sizeToCells();
    update();
    return true;
}

void GX3SourceMatrix::cellDidEndEditing(qsizetype index, const QString& title)
{
    const GX3SourceCell& cell = m_cells[static_cast<size_t>(index)];
    // A cell without a path has no file to name in the notification, so nothing is posted.
    if (cell.path.isEmpty())
        return;
    // The cell reference must not be used after the post: a listener may load new pictures, which
    // clears m_cells.
    NotificationCenter::defaultCenter().post(
        QLatin1String(GXSourceMatrixCellDidEndEditingNotification), this,
        QVariantMap{{QStringLiteral("templatePath"), cell.path}, {QStringLiteral("title"), title}});
}

void GX3SourceMatrix::editorShouldChange(const QString& replacement)
{
    if (m_activeRenamingCell < 0)
        return;
    if (replacement == QLatin1String("\n") || replacement == QLatin1String("\t")) {
        endEditingTitleWithString(m_editor->toPlainText());
    } else if (replacement == QLatin1String("\x1b")) {
        // Copied first, because ending the rename resets m_activeRenamingCell and may lead to the
        // cells being replaced.
        const QString old = m_cells[static_cast<size_t>(m_activeRenamingCell)].title;
        m_editor->setPlainText(old);
        endEditingTitleWithString(old);
    }
}

bool GX3SourceMatrix::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
            editorShouldChange(key == Qt::Key_Tab ? QStringLiteral("\t") : QStringLiteral("\n"));
            // The key is swallowed even when the title is refused, so the editor neither inserts
            // it nor passes the focus on.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
