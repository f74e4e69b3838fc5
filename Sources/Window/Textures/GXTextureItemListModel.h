#pragma once

#include "Sources/Environment/GXThumbnailLoader.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSize>

// The browser items of a texture grid as a list model: one row per
// TextureMaterialItem, titled as the grids title their cells (the file's
// name without extension and "normals_"; inside the textures folder a name
// without a letter follows its folder's localised name, then the display
// title rule), with a thumbnail that loads on the shared queue the
// first time a view asks for it (from the item's represented object when
// that is an absolute path: a preset's preview).
class GXTextureItemListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { PathRole = Qt::UserRole + 10 };

    explicit GXTextureItemListModel(QObject* parent = nullptr);
    ~GXTextureItemListModel() override;

    // The items and the textures folder their titles are formed against.
    void setItems(const GXWorkspace::TextureMaterialItems& items, const QString& texturesFolder);
    const GXWorkspace::TextureMaterialItems& items() const { return m_items; }
    void setThumbnailSize(const QSize& size) { m_thumbnailSize = size; }

    // The cell title of a picture file.
    static QString titleForPath(const QString& path, const QString& texturesFolder);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Whether the row's thumbnail has arrived.
    bool hasThumbnail(int row) const { return m_thumbnails.contains(row); }
    // Thumbnails asked for and still on their way (tests).
    int pendingThumbnails() const { return m_loader.pending(); }

private:
    void requestThumbnail(int row) const;
    void thumbnailArrived(int row, const QImage& image);

    GXWorkspace::TextureMaterialItems m_items;
    QStringList m_titles;
    QSize m_thumbnailSize{96, 96};
    mutable QHash<int, QImage> m_thumbnails;
    mutable QSet<int> m_requested;
    // Renewed with the items: thumbnails of earlier items are dropped.
    mutable GXThumbnailLoader m_loader;
    mutable QPixmap m_placeholder;
};
