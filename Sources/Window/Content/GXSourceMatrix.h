#pragma once

#include "Platform/Graphics/BezierPath.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Environment/GXThumbnailLoader.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMimeData;

// One cell of the shape and icon grid: a basic shape (named by its title) or
// a picture file. An empty title marks an empty cell. The picture and its
// tinted thumbnail are made once off the main thread (see makeThumbnail), the
// shape's outline on first use; both are kept.
class GXSourceCell
{
public:
    // Cells of picture folders that hold bitmaps.
    static constexpr qint64 kBitmapTag = 102;

    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    QString toolTip() const { return m_toolTip; }
    void setToolTip(const QString& toolTip) { m_toolTip = toolTip; }
    QString iconPath() const { return m_iconPath; }
    void setIconPath(const QString& path);
    qint64 tag() const { return m_tag; }
    void setTag(qint64 tag) { m_tag = tag; }
    QColor tintColor() const { return m_tintColor; }
    void setTintColor(const QColor& color) { m_tintColor = color; }

    // The file read as a picture, once; null without a file or when it does
    // not read.
    Image bgImage();
    // The basic shape's outline inside the rectangle (inset by 6, a squashed
    // rectangle flattened), made once.
    std::optional<BezierPath> bezierPathWithRect(const QRectF& rect);
    // The natural size: the picture's size, else the outline's.
    QSizeF contentDimensions(const QSizeF& cellSize);
    // The path relative to the icon art folder, empty for a file elsewhere.
    QString shortIconPath() const;
    bool isEqualToShortPath(const QString& relativePath) const;
    // Drops the outline and the picture (the thumbnail stays).
    void recache();

    // Forgets the file once it is gone.
    void clearIcon();

    // The thumbnail made off the main thread for a cell of `cellSize`: the
    // picture read once, its place inside the cell and its tinted pixels.
    struct Thumbnail
    {
        Image picture;
        QRectF fitted;
        QImage pixels;
    };
    static Thumbnail makeThumbnail(const QString& path, const QSizeF& cellSize, const QColor& tint);
    // Takes a thumbnail made for this cell's file.
    void adoptThumbnail(const Thumbnail& thumbnail);
    bool hasThumbnail() const { return m_thumbnailReady; }
    QRectF thumbnailFrame() const { return m_fitted; }
    QImage thumbnailPixels() const { return m_thumbnail; }
    bool thumbnailRequested() const { return m_thumbnailRequested; }
    void setThumbnailRequested(bool requested) { m_thumbnailRequested = requested; }
    // Forgets the thumbnail (the cell size changed).
    void dropThumbnail();

    // How many times any cell has read its file: a cell reads it once.
    static int pictureReadCount();

private:
    QString m_title;
    QString m_toolTip;
    QString m_iconPath;
    qint64 m_tag = 0;
    QColor m_tintColor;
    bool m_pictureRead = false;
    Image m_picture;
    QImage m_thumbnail;
    QRectF m_fitted;
    bool m_thumbnailReady = false;
    bool m_thumbnailRequested = false;
    std::optional<BezierPath> m_path;
};

// The grid of the shapes and icons picker: the basic shapes drawn as filled
// outlines, or the picture and icon files of a folder drawn as tinted
// thumbnails. A click posts "GXReplaceContentDataNotification" with the
// grid's window as object and then emits `action`; dragging a cell more than
// 10 points puts the shape or file on a drag for the canvas, its data
// produced only when the receiver asks.
//
// Geometry: cells of 64 × 64 to start with, laid out from (6, 10); the grid
// is 11 and 15 points larger than its cells; a rebuild fits as many columns
// as the enclosing view's width holds and spreads the rest between them.
class GXSourceMatrix : public QWidget
{
    Q_OBJECT

public:
    static inline const QString typeBasicShapes = QStringLiteral("Basic Shapes");
    static inline const QString typeIcons = QStringLiteral("Icons");
    static inline const QString typeFinder = QStringLiteral("Finder");

    explicit GXSourceMatrix(QWidget* parent = nullptr);
    ~GXSourceMatrix() override;

    // Fills the grid with the basic shapes ("Basic Shapes", the folder
    // ignored) or the picture files of a folder ("Icons", "Finder"); any
    // other type only clears it.
    void loadImagesForPath(const QString& folder, const QString& type);
    // The same for a list of files (no listing, no filter; icons untinted).
    void loadImageArray(const QStringList& paths, const QString& type);
    // The picture files directly inside the folder (what the picture
    // reader takes, PDF and EPS among them), sorted by path; the content
    // library's icon art for an empty folder.
    static QStringList loadIconArtForPath(const QString& folder);
    void clearMatrix();

    // Columns for the enclosing view's width, spacing spread between them.
    void rebildingCells();

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    qint64 countTrueCell() const { return m_countTrueCell; }
    QSizeF cellSize() const { return m_cellSize; }
    void setCellSize(const QSizeF& size);
    QSizeF intercellSpacing() const { return m_spacing; }
    // Null (logged) at or beyond the cell count.
    GXSourceCell* cellAtIndex(qint64 index);
    GXSourceCell* cellByIconPath(const QString& path);
    QRectF cellFrameAtRow(int row, int column) const;
    // The cell index under a point, -1 for none.
    int indexAtPoint(const QPointF& point) const;
    int selectedIndex() const { return m_selected; }
    GXSourceCell* selectedCell();
    void selectCellAtIndex(int index);
    // Sized to the cells plus 11 × 15.
    void sizeToCells();
    // The width the rebuild fits: the parent's, or the grid's own without one.
    double enclosingWidth() const;

    // How a drag leaves: by default a real drag; tests take the data.
    using DragStarter = std::function<void(QMimeData* data, const QImage& image, const QPoint& hotSpot)>;
    void setDragStarter(DragStarter starter) { m_dragStarter = std::move(starter); }

    // The drag data of a cell (formats declared, contents made when asked);
    // null for an empty cell.
    QMimeData* dragDataForCell(int index, const QPointF& grabFractions);

    // Picture cells draw a placeholder until their thumbnail, made on the
    // application's shared queue, arrives. Waits (handling posted events)
    // until none is outstanding; false on timeout.
    bool waitForThumbnails(int timeoutMs);
    int pendingThumbnails() const { return m_thumbnailLoader.pending(); }

signals:
    // After a pick or at the start of a drag.
    void action();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void renewRows(int rows, int columns);
    void fillCell(GXSourceCell& cell, const QString& path, const QString& type, bool tint);
    void drawCell(QPainter& painter, GXSourceCell& cell, int index, const QRectF& frame, bool selected);
    void postPick(int index);
    void startDrag(int index, const QPointF& pressPoint, const QPointF& travel);
    QImage dragImage(GXSourceCell& cell, const QSizeF& size);
    void requestThumbnail(int index);
    void thumbnailArrived(int index, const QString& path, const GXSourceCell::Thumbnail& thumbnail);
    // A new listing or cell size: thumbnails asked for before are dropped.
    void renewGeneration();

    std::vector<GXSourceCell> m_cells;
    qint64 m_countTrueCell = 0;
    int m_rows = 0;
    int m_columns = 0;
    QSizeF m_cellSize{64, 64};
    QSizeF m_spacing{0, 0};
    int m_selected = -1;
    // The press being tracked.
    int m_pressedIndex = -1;
    QPointF m_pressPoint;
    bool m_tracking = false;
    DragStarter m_dragStarter;
    GXThumbnailLoader m_thumbnailLoader;
};
