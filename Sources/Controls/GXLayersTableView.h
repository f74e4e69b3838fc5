#pragma once

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTableView>

class GXLayersTableView;

// The cells of the layers table. Each paints into the table's frame of its
// cell (GXLayersTableView::frameOfCell), never the selection: the table
// fills selected rows itself.
class GXLayersCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit GXLayersCell(GXLayersTableView* table);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    virtual void drawWithFrame(QPainter& painter, const QRectF& frame, const QModelIndex& index) const = 0;
    GXLayersTableView* table() const;
};

// The layer's title, centred vertically; edited in place with a line edit.
class GXTextFieldCell : public GXLayersCell
{
    Q_OBJECT
public:
    explicit GXTextFieldCell(GXLayersTableView* table);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

    // `bounds` with the height of the text (at most the bounds'), moved down
    // to the vertical centre.
    static QRectF titleRectForBounds(const QRectF& bounds, double textHeight);

    QColor textColor() const;

protected:
    void drawWithFrame(QPainter& painter, const QRectF& frame, const QModelIndex& index) const override;
};

// The layer's preview (the decoration of the index: a QImage or QPixmap)
// fitted into the cell, over an optional backing colour. A preview is
// scaled once for each row height and device pixel ratio and kept; painting
// a frame scales nothing.
class GXImageCell : public GXLayersCell
{
    Q_OBJECT
public:
    explicit GXImageCell(GXLayersTableView* table);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }

    // How many scaled previews were made (tests).
    int scaleCount() const { return m_scaleCount; }

protected:
    void drawWithFrame(QPainter& painter, const QRectF& frame, const QModelIndex& index) const override;

private:
    QColor m_backgroundColor;
    mutable QHash<QString, QPixmap> m_scaled;
    mutable int m_scaleCount = 0;
};

// A swatch of the index's colour; nothing without one.
class GXColorCell : public GXLayersCell
{
    Q_OBJECT
public:
    explicit GXColorCell(GXLayersTableView* table);

protected:
    void drawWithFrame(QPainter& painter, const QRectF& frame, const QModelIndex& index) const override;
};

// A check of the index's check state, drawn as the platform's check box or,
// with pictures, as the off and on pictures of the bundle. A click toggles
// the state through the model (setData with Qt::CheckStateRole), so the
// layers panel writes it with undo.
class GXLayersButtonCell : public GXLayersCell
{
    Q_OBJECT
public:
    GXLayersButtonCell(GXLayersTableView* table, const QString& offPicture = {}, const QString& onPicture = {});

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

protected:
    void drawWithFrame(QPainter& painter, const QRectF& frame, const QModelIndex& index) const override;

private:
    QString m_offPicture;
    QString m_onPicture;
    // The platform's check, drawn once per state, size and ratio.
    mutable QHash<QString, QPixmap> m_checks;
};

// The table of a document's layers, over any model. The model names its
// columns by the header data of IdentifierRole ("title", "preview",
// "visibility_check", "locked_check", "color"); the table gives each named
// column its cell and leaves the others to the platform's.
//
// It never takes keyboard focus (the canvas keeps the arrow keys); clicks
// still select, and screen readers still read its rows. A double click in
// the title column edits the selected row's title.
class GXLayersTableView : public QTableView
{
    Q_OBJECT
public:
    static constexpr int IdentifierRole = Qt::UserRole + 40;

    explicit GXLayersTableView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    // Gives the named columns their cells (done by setModel and whenever the
    // model's columns change).
    void installCells();
    // How many columns got a cell of their own.
    int customCellCount() const { return m_customCells; }

    QString identifierOfColumn(int column) const;
    int columnWithIdentifier(const QString& identifier) const;

    // The cell's frame in the viewport; the small fifth column's cell is 16
    // points high, centred in its row.
    QRect frameOfCell(int column, int row) const;
    // The index's editor is open.
    bool isEditingIndex(const QModelIndex& index) const
    {
        return state() == EditingState && currentIndex() == index;
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int m_customCells = 0;
};
