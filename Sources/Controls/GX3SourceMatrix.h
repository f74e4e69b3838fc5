#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

class GX3SourceMatrix;
class GXRenameTextView;

// The notification a renaming of a cell's title ends with: object the
// matrix, user info {"templatePath": the cell's path, "title": the new title}.
inline constexpr char GXSourceMatrixCellDidEndEditingNotification[] = "GXSourceMatrixCellDidEndEditingNotification";

// The material pane's side of the matrix: a click on a cell (the pane reads
// the matrix's selected cell); the pane renames the template on the
// notification above.
class GX3SourceMatrixDelegate
{
public:
    virtual ~GX3SourceMatrixDelegate() = default;
    virtual void changeMaterialAction(GX3SourceMatrix* matrix) = 0;
};

// One cell: a picture with its title under it.
struct GX3SourceCell
{
    QImage cellImage;
    QString title;
    QString path;
    QString toolTip;
    // The cell's file lies directly in a folder named "Custom"; kept for the
    // owner (renaming is the matrix's editableTitles).
    bool editableTitle = false;
    // The title is being edited in place: the cell draws no title.
    bool isEditing = false;
    QColor textColor;
};

// A grid of titled pictures, one selectable at a time; a double click (or F2
// on the selected cell) renames a title in place where titles are editable.
// The matrix never changes a title itself: the end of a renaming is posted
// (GXSourceMatrixCellDidEndEditingNotification), the observer renames the
// file and reloads the matrix.
//
// A title is refused, and the editor stays open, when it is empty, holds "/"
// or a control character, or starts with ".". A cell without a path posts
// nothing: there is no file to rename.
//
// The matrix is flipped (y down); the grid sits 12 points right and 10
// points down inside it, cells 6 apart across and 8 down.
class GX3SourceMatrix : public QWidget
{
    Q_OBJECT
public:
    explicit GX3SourceMatrix(QWidget* parent = nullptr);
    ~GX3SourceMatrix() override;

    GX3SourceMatrixDelegate* delegate() const { return m_delegate; }
    void setDelegate(GX3SourceMatrixDelegate* delegate) { m_delegate = delegate; }

    qsizetype countTrueCell() const { return m_countTrueCell; }
    quint64 columnsCount() const { return m_columnsCount; }
    // At least one column; the cells become (180 div n) × (180 div n + 20).
    void setColumnsCount(quint64 count);
    int numberOfRows() const { return m_rows; }
    QSize cellSize() const { return m_cellSize; }
    qsizetype cellCount() const { return static_cast<qsizetype>(m_cells.size()); }
    const GX3SourceCell& cellAt(qsizetype index) const { return m_cells.at(static_cast<size_t>(index)); }

    bool editableTitles() const { return m_editableTitles; }
    void setEditableTitles(bool editable) { m_editableTitles = editable; }

    // Parallel lists of equal length.
    void loadImageArray(const QList<QImage>& pictures, const QStringList& titles, const QStringList& paths);
    void rebildingCells();
    void clearMatrix();
    // The first cell with that title, or -1.
    qsizetype cellByTitle(const QString& title) const;

    qsizetype selectedCell() const { return m_selected; }
    void selectCell(qsizetype index);
    void deselectAllCells();

    // Hit test in the matrix's coordinates; false off every cell.
    bool getRowColumnForPoint(int* row, int* column, const QPointF& point) const;
    QRectF cellFrameAtRowColumn(int row, int column) const;
    static QRectF rectTitleByFrame(const QRectF& frame);
    // The side of a cell's picture square: 175 div the number of columns.
    int pictureSide() const;

    GXRenameTextView* editTitleTextView() const { return m_editor; }
    qsizetype activeRenamingCell() const { return m_activeRenamingCell; }
    // Renames the cell in place (F2, double click); false where titles are
    // not editable or the cell holds no picture.
    bool beginRenaming(qsizetype index);
    // Ends a renaming: a null string ends it without a report; a refused
    // title keeps the editor open (false).
    bool endEditingTitleWithString(const QString& title);
    static bool isAcceptableTitle(const QString& title);

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sizeToCells();
    void renew(int rows);
    void editorShouldChange(const QString& replacement);
    void cellDidEndEditing(qsizetype index, const QString& title);
    qsizetype indexAt(const QPointF& point) const;

    GX3SourceMatrixDelegate* m_delegate = nullptr;
    std::vector<GX3SourceCell> m_cells;
    qsizetype m_countTrueCell = 0;
    quint64 m_columnsCount = 1;
    int m_rows = 0;
    QSize m_cellSize{180, 200};
    qsizetype m_selected = -1;
    qsizetype m_activeRenamingCell = -1;
    bool m_editableTitles = false;
    // The press of the second click of a double click: its release renames.
    bool m_doubleClick = false;
    qsizetype m_pressedCell = -1;
    GXRenameTextView* m_editor = nullptr;
};
