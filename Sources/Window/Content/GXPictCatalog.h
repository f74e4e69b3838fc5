#pragma once

#include "Platform/Graphics/Image.h"
#include "Platform/Media/MLMediaLibrary.h"
#include "Sources/Environment/GXThumbnailLoader.h"

#include <QImage>
#include <QListView>
#include <QStyledItemDelegate>

#include <atomic>
#include <memory>
#include <optional>

class QStandardItemModel;

// One entry of a folder fill: a file of the folder, or a picture in memory.
struct GXPictCatalogEntry
{
    // The file's path relative to the folder (or the in-memory picture's name).
    QString name;
    // A stored grant of the file (its path), tried before the folder's.
    QString bookmark;
    // Shown as it is, without a file.
    Image image;
    // The caption: empty for the file name without its extension, none
    // for no caption.
    std::optional<QString> hint;
};

// The cell of the picture grid: draws the selection plate, the picture
// fitted into its box and the caption under it. Pictures load off the main
// thread the first time a cell is drawn.
class GXPictCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The picture box of a cell's rectangle: 5 points in, 20 more below
    // for the caption.
    static QRectF pictureBox(const QRectF& cell);
    // The picture fitted into the box, aspect kept (small pictures grow),
    // centred on the side that has room; the box's x rounded up.
    static QRectF fittedPictureRect(const QRectF& box, const QSizeF& pictureSize);
    // Where a caption of that width is drawn: centred, or 4 points in from
    // both sides when it does not fit (and then cut at its end).
    static QRectF captionRect(const QRectF& cell, qreal captionWidth);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A two-column grid of picture cells with captions, filled from folder
// entries or from media objects. A click is a content pick for the
// document window ("PlainImage"); a drag of more than 10 points carries the
// file to the canvas.
class GXPictCatalog : public QListView
{
    Q_OBJECT

public:
    enum Role {
        PathRole = Qt::UserRole + 30,
        HintRole,
        LoadedRole,
        RequestedRole,
        ImageNameRole,
        OptionsRole,
    };
    static constexpr int kColumns = 2;
    static constexpr qreal kCellWidth = 94;
    static constexpr qreal kCellHeight = 114;
    static constexpr qreal kSpacing = 8;
    static inline const QString fullSizePrefix = QStringLiteral("FULLSIZE_");

    explicit GXPictCatalog(QWidget* parent = nullptr);
    ~GXPictCatalog() override;

    // Replaces the contents with the entries whose files exist (no gaps).
    void changeBySearch(const QList<GXPictCatalogEntry>& entries, const QString& folder);
    // Replaces the contents with the media objects that are pictures.
    void changeBySearch(const QList<MLMediaObject>& objects);
    // Empties the grid and releases the pictures registered by the fills.
    void clearMatrix();

    qint64 imagesCount() const { return m_imagesCount; }
    int numberOfRows() const;
    int numberOfCells() const;
    QString cellPath(int cell) const;
    // The caption; none for a cell without one.
    std::optional<QString> cellHint(int cell) const;
    QString cellImageName(int cell) const;
    // The picture the cell shows; null while none is loaded.
    QImage cellPicture(int cell) const;
    bool cellLoaded(int cell) const;
    // Gives the cell a new file; the picture it holds stays until the grid is
    // cleared (the cell then loads the new file when drawn again).
    void setCellPath(int cell, const QString& path);
    // The names registered by the last fill.
    const QStringList& registeredNames() const { return m_registeredNames; }
    // The media cell's identifiers: object and source.
    QVariantMap cellOptions(int cell) const;
    // The file a media cell's options name: the path itself for the custom
    // folder's objects, else the source's object's URL.
    static QString securityScopedPathWithOptions(const QVariantMap& options);

    // Picks the cell as a click does: selects it, announces it
    // (cellPicked) and, unless turned off, posts the content pick.
    void pickCell(int cell);
    // The texture page's file catalogue hands a click to its owner only.
    bool postsContentPick() const { return m_postsContentPick; }
    void setPostsContentPick(bool posts) { m_postsContentPick = posts; }
    // The drag data of a cell; null without a file.
    std::unique_ptr<QMimeData> dragDataForCell(int cell) const;

    // Loads the cell's picture off the main thread (once).
    void requestPicture(int cell);
    // Waits at most `timeoutMs` for requested pictures; false when some are
    // still missing.
    bool waitForPictures(int timeoutMs);

    // The cell size now: at most 94 × 114, narrower when two columns would
    // not fit.
    QSize cellSize() const { return m_cellSize; }

signals:
    // A click chose the cell's file.
    void cellPicked(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void fitRows(int count);
    void releaseRegisteredNames();
    void finishFill(int count);
    void pictureArrived(int cell, const QImage& image);

    QStandardItemModel* m_model;
    qint64 m_imagesCount = 0;
    QStringList m_registeredNames;
    // Renewed by every fill: pictures of an earlier one are dropped.
    GXThumbnailLoader m_pictureLoader;
    int m_pressedCell = -1;
    QPoint m_pressPosition;
    bool m_dragging = false;
    bool m_postsContentPick = true;
    QSize m_cellSize{int(kCellWidth), int(kCellHeight)};
};
