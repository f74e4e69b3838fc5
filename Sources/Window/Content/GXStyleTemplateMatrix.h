#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QMimeData;

// One tile of the style template grid: a ".gyxstyle" package, its name and
// its preview, read once on the first drawing and kept.
class GXStyleTemplateCell
{
public:
    QString fullPath() const { return m_path; }
    // The same path again only drops the preview.
    void setFullPath(const QString& path);
    QString displayName() const { return m_name; }
    // The package's preview scaled down to fit (never up); null without one.
    // A property list with an old archived "preview" is not read: the cell
    // shows its name.
    QImage previewImageForFittingInSize(const QSizeF& size) const;
    QImage preview() const { return m_preview; }
    bool hasPreviewMade() const { return m_previewMade; }
    void makePreviewForFittingInSize(const QSizeF& size);

private:
    QString m_path;
    QString m_name;
    QImage m_preview;
    bool m_previewMade = false;
};

// A grid of the style templates of one folder as large tiles (200 × 90,
// spacing at least 4, an 8-point left margin). A click posts the "Template"
// content pick with the grid's window as object; a move of more than 10
// points drags the package's file URL. A host places it and sets its folder.
class GXStyleTemplateMatrix : public QWidget
{
    Q_OBJECT

public:
    explicit GXStyleTemplateMatrix(QWidget* parent = nullptr);

    void setFolder(const QString& folder);
    qsizetype templateCount() const { return m_count; }
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    QSizeF cellSize() const { return m_cellSize; }
    QSizeF intercellSpacing() const { return m_spacing; }
    GXStyleTemplateCell* cellAt(int row, int column);
    QRectF cellFrameAtRow(int row, int column) const;
    // -1 for a point outside every cell.
    int indexAtPoint(const QPointF& point) const;
    void sizeToCells();

    // Chooses the columns for a new width (during live resizing only one
    // way); answers the width.
    double fitMatrixWithSize(double width, double oldWidth, bool liveResize);
    // Spreads the columns over the host's width.
    void adjustIntercellSpacing();

    bool editableCells() const { return m_editableCells; }
    void setEditableCells(bool editable) { m_editableCells = editable; }
    int selectedIndex() const { return m_selected; }
    int highlightedIndex() const { return m_highlighted; }

    using DragStarter = std::function<void(QMimeData* data, const QImage& image)>;
    void setDragStarter(DragStarter starter) { m_dragStarter = std::move(starter); }
    QMimeData* dragDataForIndex(int index) const;

signals:
    void matrixSelectionDidChange(GXStyleTemplateMatrix* matrix);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void renewRows(int rows, int columns);
    double hostWidth() const;

    std::vector<GXStyleTemplateCell> m_cells;
    qsizetype m_count = 0;
    int m_rows = 0;
    int m_columns = 0;
    QSizeF m_cellSize{200, 90};
    QSizeF m_spacing{4, 4};
    bool m_editableCells = false;
    int m_selected = -1;
    int m_highlighted = -1;
    int m_pressed = -1;
    QPointF m_pressPoint;
    bool m_tracking = false;
    double m_lastHostWidth = 0;
    DragStarter m_dragStarter;
};
