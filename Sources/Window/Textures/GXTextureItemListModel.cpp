/*
 * Serves a list of texture items to Qt views, with titles worked out once per list and thumbnails
 * fetched on demand. A view asking for a row's decoration starts its load and gets a clear
 * placeholder. When the picture arrives it is stored under the row number and a change signal
 * makes the view ask again. Rows are the only link between items, titles and thumbnails, so
 * setItems replaces all of them together.
 */
#include "Sources/Window/Textures/GXTextureItemListModel.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/PathNames.h"
#include "Sources/Environment/TextureMaterialItem.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Textures/GXTextureBrowserView.h"

#include <QDir>
#include <QPixmap>

GXTextureItemListModel::GXTextureItemListModel(QObject* parent) : QAbstractListModel(parent) {}

// Thumbnails still on their way find the model gone and are dropped.
GXTextureItemListModel::~GXTextureItemListModel() = default;

QString GXTextureItemListModel::titleForPath(const QString& path, const QString& texturesFolder)
{
    QString title = TextureMaterialItem(path).imageTitle();
    if (texturesFolder.isEmpty() || !ApplicationFolders::isInside(texturesFolder, path))
        return title;
    // A file titled "12" in the folder "Paper" becomes the localised name of "Paper" followed by
    // "12", since a bare number would not tell textures of different folders apart.
    const bool hasLetter = std::any_of(title.cbegin(), title.cend(), [](QChar c) { return c.isLetter(); });
    if (!hasLetter) {
        const QString folder = PathNames::lastPathComponent(PathNames::deletingLastPathComponent(path));
        title = QStringLiteral("%1 %2").arg(StringAdditions::localizedIconTableString(folder), title);
    }
    return StringAdditions::humanReadableTitle(title);
}

void GXTextureItemListModel::setItems(const GXWorkspace::TextureMaterialItems& items, const QString& texturesFolder)
{
    beginResetModel();
    // Must come before the new items are in place: a late picture for old row 3 would otherwise be
    // stored as the thumbnail of new row 3.
    m_loader.renew();
    m_items = items;
    m_titles.clear();
    m_titles.reserve(qsizetype(m_items.size()));
    for (const auto& item : m_items)
        m_titles << (item ? titleForPath(item->path(), texturesFolder) : QString());
    m_thumbnails.clear();
    m_requested.clear();
    endResetModel();
}

int GXTextureItemListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant GXTextureItemListModel::data(const QModelIndex& index, int role) const
{
    // A null item still takes up a row, so it answers with no data here instead of being
    // dereferenced below.
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_items.size()) || !m_items[size_t(index.row())])
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return m_titles.value(row);
    case PathRole:
        return m_items[size_t(row)]->path();
    case Qt::DecorationRole: {
        const auto found = m_thumbnails.constFind(row);
        // A null image is stored for a picture that could not be read. It shows no decoration, and
        // the row is not asked for again.
        if (found != m_thumbnails.constEnd())
            return found->isNull() ? QVariant() : QVariant(QPixmap::fromImage(*found));
        requestThumbnail(row);
        // A clear picture of the thumbnail's size until it arrives, so the
        // view lays the cell out at its final size.
        if (m_placeholder.size() != m_thumbnailSize) {
            m_placeholder = QPixmap(m_thumbnailSize);
            m_placeholder.fill(Qt::transparent);
        }
        return m_placeholder;
    }
    default:
        return {};
    }
}

void GXTextureItemListModel::requestThumbnail(int row) const
{
    if (m_requested.contains(row))
        return;
    m_requested.insert(row);
    // An item may name its picture apart from its file (a preset's preview).
    const QString preview = m_items[size_t(row)]->representedObject().toString();
    const QString path = !preview.isEmpty() && QDir::isAbsolutePath(preview) ? preview : m_items[size_t(row)]->path();
    const QSize size = m_thumbnailSize;
    auto* self = const_cast<GXTextureItemListModel*>(this);
    // The job holds copies of the path and size, so it reads nothing from the model while it runs.
    m_loader.load([path, size] { return GXTextureBrowserView::loadThumbnail(path, size); },
                  [self, row](const QImage& image) { self->thumbnailArrived(row, image); });
}

void GXTextureItemListModel::thumbnailArrived(int row, const QImage& image)
{
    if (row >= int(m_items.size()))
        return;
    m_thumbnails.insert(row, image);
    const QModelIndex at = index(row, 0);
    emit dataChanged(at, at, {Qt::DecorationRole});
}
