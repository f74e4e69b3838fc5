#pragma once

#include "Sources/Controls/GXCollectionView.h"
#include "Sources/Environment/GXThumbnailLoader.h"
#include "Sources/Window/Content/GXContentBrowserController.h"

#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

class GXPopUpButton;
class QStackedWidget;
class QStandardItemModel;
class RVCatalogPictureView;
class UserDefaults;

// The data of a drag out of the pictures page: the file-list dictionary is
// written at once, the style-unit bytes of a saved unit are read from its
// file only when a receiver asks for them.
class GXFinderDragData : public QMimeData
{
    Q_OBJECT

public:
    // The most bytes a saved unit may have to be offered.
    static constexpr qint64 kMaxStyleUnitBytes = 16 * 1024 * 1024;

    GXFinderDragData(const QVariantMap& context, const QString& styleUnitPath);

    QStringList formats() const override;
    bool hasFormat(const QString& type) const override;
    // How often the style-unit bytes were read.
    int styleUnitReads() const { return m_styleUnitReads; }

protected:
    QVariant retrieveData(const QString& type, QMetaType preferred) const override;

private:
    QString m_styleUnitPath;
    mutable int m_styleUnitReads = 0;
};

// The pictures page ("FINDER_EX") of the content panel: a category pop-up of
// the clip-art folders, "Photos" (the media catalogue), the user's own folder
// or files and "Custom Folder..."; the pictures of a folder category in a
// collection view whose thumbnails load on the shared queue. A click hands
// the picture to the document window as a content pick, a drag carries it
// to the canvas.
class GXFinderSourceController : public GXContentBrowserController, public GXCollectionViewDelegate
{
    Q_OBJECT

public:
    enum Tag {
        TagClipArt = 0,
        TagPhotos = 100,
        TagCustomFolder = 110,
        TagChooseFolder = 111,
        TagCustomFiles = 112,
    };
    static constexpr int PathRole = Qt::UserRole + 20;
    // True once the item shows its thumbnail.
    static constexpr int ThumbnailRole = Qt::UserRole + 21;
    static inline const QString photosPathValue = QStringLiteral("{PHOTOS}");
    static inline const QString recentClipartPathKey = QStringLiteral("RecentClipartPath");
    static inline const QString recentCategoryIndexKey = QStringLiteral("RecentFinderCategoryIndex");
    static inline const QString recentCustomFilesKey = QStringLiteral("RecentFinderCustomFileURLList");
    // The size thumbnails are made at: the item's picture box.
    static QSize thumbnailSize();

    // `defaults` null: the workspace's; `clipArtFolder` empty: the content
    // library's.
    explicit GXFinderSourceController(UserDefaults* defaults = nullptr, QString clipArtFolder = {},
                                      QObject* parent = nullptr);
    ~GXFinderSourceController() override;

    QString nibName() const override { return QStringLiteral("FinderView"); }
    void loadView() override;
    QWidget* view() const override;
    void setWindowController(QObject* controller) override { m_windowController = controller; }
    QObject* windowController() const override { return m_windowController; }
    // Selects and chooses the remembered category.
    void start() override;
    void updateControls() override {}

    void setDisableClipArtCategory(bool disable) { m_disableClipArtCategory = disable; }
    void setSelfHosted(bool selfHosted) { m_selfHosted = selfHosted; }

    void fillCategoriesPopUpButton();
    void chooseCategoryAtIndex(int index);
    void chooseMediaLibraryCategory();
    // The open panel: folders or files, several at once. Tests answer it.
    void setOpenPanelRunner(std::function<void(GXFinderSourceController*)> runner) { m_openPanelRunner = std::move(runner); }
    void openPanelDidEnd(bool accepted, const QStringList& paths);

    // Collecting items (main thread).
    bool addAnImageWithPath(const QString& path);
    void addImagesWithPath(const QString& path, bool recursive);
    void addImagesWithPaths(const QStringList& paths);
    void addImagesWithPathList(const QStringList& paths);
    void updateDatasource();
    const QStringList& images() const { return m_images; }
    const QString& activePath() const { return m_activePath; }

    // The kind of pick of the selected category: "Light_effects",
    // "PlainImage" or "Background"; a style template is a "Template".
    QString pickDataType(const QString& path) const;
    void pickItemAtRow(int row);
    // The data a drag of the row carries; null for a row without a file.
    std::unique_ptr<GXFinderDragData> dragDataForRow(int row) const;

    GXPopUpButton* categoryPopUp() const { return m_categoryPopUp; }
    GXCollectionView* collectionView() const { return m_collectionView; }
    RVCatalogPictureView* catalogView() const { return m_catalogView; }
    QString currentPageIdentifier() const;
    // Waits at most `timeoutMs` for the thumbnails asked for to arrive;
    // false when some are still missing then.
    bool waitForThumbnails(int timeoutMs);
    int loadedThumbnailCount() const { return m_loadedThumbnails; }

    int implementedCalls() const override { return DidSelectItems | DragItem | DidCompleteLayout; }
    void collectionViewDidCompleteLayout(GXCollectionView* view) override;
    void collectionViewDidSelectItems(GXCollectionView* view, bool same, const QModelIndex& pressed) override;
    void collectionViewDragItem(GXCollectionView* view, const QModelIndex& item, const QPoint& pressPosition) override;

    // One thumbnail of the page at the size: a picture file's scaled
    // picture, a saved unit's or an exported list's stored preview, a
    // document's or template's preview file. Safe on any thread.
    static QImage loadItemThumbnail(const QString& path, const QSize& size);

private:
    UserDefaults& defaults() const;
    int selectedTag() const;
    QString selectedCategoryFolder() const;
    void showOpenPanel();
    // Asks for the thumbnails of the rows in view and of the screen below;
    // the others are asked for as they scroll near. A page not shown asks
    // for all.
    void requestThumbnails();
    void requestThumbnailOfRow(int row);
    void thumbnailArrived(int row, const QImage& image);

    UserDefaults* m_defaults;
    QString m_clipArtFolder;
    QPointer<QObject> m_windowController;
    QPointer<QWidget> m_view;
    GXPopUpButton* m_categoryPopUp = nullptr;
    QStackedWidget* m_tabs = nullptr;
    GXCollectionView* m_collectionView = nullptr;
    QStandardItemModel* m_model = nullptr;
    RVCatalogPictureView* m_catalogView = nullptr;
    QStringList m_images;
    QString m_activePath;
    bool m_disableClipArtCategory = false;
    bool m_selfHosted = false;
    std::function<void(GXFinderSourceController*)> m_openPanelRunner;
    // Thumbnails of an older listing are dropped, and not even made.
    GXThumbnailLoader m_thumbnailLoader;
    QList<bool> m_requestedRows;
    int m_loadedThumbnails = 0;
};
