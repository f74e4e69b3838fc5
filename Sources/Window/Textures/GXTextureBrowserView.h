#pragma once

#include "Sources/Controls/GXCollectionView.h"
#include "Sources/Environment/GXThumbnailLoader.h"
#include "Sources/Window/StyleInspector/GXPostEffectSettingsView.h"
#include "Sources/Window/Textures/GXTextureParameters.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class GXPictCatalog;
class GXPopUpButton;
class Image;
class GXStyleController;
class QLabel;
class QMenu;
class QMimeData;
class QStandardItemModel;
class QToolButton;
class UserDefaults;

// The "Texture" page of the fill section: a pop-up of texture categories
// (the content library's texture folders, the vector tiles, the user's own
// folder and "Custom Folder..."), a collection of the chosen category's
// pictures whose thumbnails load on worker threads, an open button and a
// context menu with "Copy". Clicking a picture hands its path to the style
// controller; a refresh shows the selected layer's texture as the selected
// picture of its category without touching the layer.
class GXTextureBrowserView : public QWidget, public GXCollectionViewDelegate, public GXTextureParameters::BindingSource
{
    Q_OBJECT
public:
    // Pop-up tags.
    static constexpr int TagCategory = 0;
    static constexpr int TagCustomFolder = 110;
    static constexpr int TagChooseFolder = 111;
    static constexpr int TagCustomFiles = 112;
    static constexpr int TagDroppedFiles = 300;
    static constexpr int TagTextureFolder = 400;
    static constexpr int TagVectorTiles = 500;
    static constexpr int TagSelectedCategory = 600;

    // The stored keys.
    // The prefix of the remembered folder's and files' keys (the content
    // folder list's).
    static inline const QString recentCustomPrefix = QStringLiteral("RecentCustomTexture");
    static inline const QString recentCustomFolderKey = QStringLiteral("RecentCustomTextureFolderURL");
    static inline const QString recentCustomFilesKey = QStringLiteral("RecentCustomTextureFileURLList");
    static inline const QString recentCategoryIndexKey = QStringLiteral("RecentTextureCategoryIndex");
    static inline const QString recentTextureIndexKey = QStringLiteral("KPRecentTextureIndex");

    // The folders the view reads; the workspace's by default.
    struct Folders
    {
        QString textures;     // the categories' parent (texturesFolder)
        QString textureRoot;  // what stored references are relative to (texturePath)
        QString vectorTiles;  // textureRoot/"Vector_tile"
        QString resources;    // the container's resources (copies of user pictures)
        QString pictures;     // the fallback folder, "~/Pictures"
        static Folders workspace();
    };

    // One entry of the category pop-up; an empty title is a separator.
    struct Category
    {
        QString title;
        int tag = TagCategory;
        QString folder;
        // The remembered files (TagCustomFiles).
        QStringList files = {};
        bool operator==(const Category&) const = default;
    };

    // What the collection shows for a layer's texture reference.
    struct Resolution
    {
        int tag = TagCategory;     // pop-up item to select (by tag)
        QString categoryTitle;     // else the item with this title
        QStringList paths;         // the collection's load
        QString selectedPath;      // the picture to select; empty: none
        bool operator==(const Resolution&) const = default;
    };

    // The sub-folders that are no texture categories.
    static const QStringList& ignoredCategoryFolders();

    // What the category pop-up lists and where the user's choice is kept:
    // the fill's texture page by default, a kind of map in the pop-over.
    struct CategoryList
    {
        QStringList fixedFolders;
        QStringList ignoreList;
        // The prefix of the keys of the remembered folder and files.
        QString recentsPrefix;
        QString categoryIndexKey;
        // The vector tiles close the categories (the fill's page only).
        bool vectorTiles = true;
    };
    static CategoryList texturePageList();
    // The list of a kind of map of the pop-over ("DISTORTION_EFFECT_TEXTURE_MAPS").
    static CategoryList kindList(const QString& kind);
    void setCategoryList(CategoryList list) { m_categoryList = std::move(list); }
    const CategoryList& categoryList() const { return m_categoryList; }
    // The pop-up's entries: GXEnvironment's content folder list of the
    // texture library (the ignored folders left out) with the vector tiles
    // after the categories, and the folder or files remembered in
    // `defaults` (left out when they no longer exist).
    static QList<Category> categoriesFor(const Folders& folders, UserDefaults& defaults,
                                         const CategoryList& list = texturePageList());
    // Where a layer's texture reference `dataRef` shows: `hasTexture` is
    // false when the layer's fill is no texture or the picture did not load.
    static Resolution resolveReference(const Folders& folders, const QString& customFolder, const QString& dataRef,
                                       bool hasTexture, const QString& currentSelectedPath);
    // The picture files of the paths (folders not recursive, then files with
    // a picture extension), in order.
    static QStringList picturePaths(const QStringList& paths);
    // A thumbnail of at most `size` read from the file; null when unreadable.
    static QImage loadThumbnail(const QString& path, const QSize& size);

    explicit GXTextureBrowserView(GXStyleController* styleController, QWidget* parent = nullptr,
                                  Folders folders = Folders::workspace(), UserDefaults* defaults = nullptr);
    ~GXTextureBrowserView() override;

    bool isLoaded() const { return m_isLoaded; }
    // Builds the category list and selects the remembered index.
    void loadData();
    void fillTextureCatalogPopUpButton();
    // Loads the vector tiles and marks the view loaded.
    void loadDefaultIKBrowserData();
    // The pop-up's action.
    void categoryPopUp();
    // The open button: a window-modal open panel for folders and files.
    void showOpenPanel();
    // The open panel's answer: cancelled, or the chosen paths.
    void openPanelDidEnd(bool accepted, const QStringList& paths);
    // Empties the collection and loads "paths" (folders or picture files),
    // selecting "selectedPath" when given.
    void loadIKBrowserWithInfo(const QVariantMap& info);
    void loadIKBrowserWithTag(int tag, const QString& selectPath = QString());
    // Shows the current layer's texture (`texture` null when its fill is no
    // texture or nothing loaded).
    void updateControlsWithImage(const QImage& texture);
    void updateControlsWithImage(const Image& texture);
    void updateControlsForReference(const QString& dataRef, bool hasTexture);

    QString selectedPath() const;
    QStringList imagePaths() const { return m_images; }
    // A vector tile's key colour (invalid: reset) recolours the selected
    // tile's picture.
    void setKeyColor(const QColor& color);
    QImage selectedTilePicture() const { return m_tilePicture; }
    void setEnabled(bool enabled);

    // Pictures or picture files dropped on the view.
    bool acceptsMimeData(const QMimeData* data) const;
    bool dropMimeData(const QMimeData* data);

    // The context menu's "Copy".
    static QMenu* createContextMenu(QWidget* parent);
    bool canCopyTexture() const;
    void copyTexture();
    // "dataRef": the current layer's texture unit, for the copy command.
    GXTextureParameters::BindingInfo infoForBinding(const QString& binding) const override;

    // Blocks until every queued thumbnail has arrived (tests and benchmarks).
    void waitForThumbnails();
    int loadedThumbnailCount() const { return m_loadedThumbnails; }

    // The file catalogue: a folder's chosen files (a dropped picture) as a
    // grid of their own; a click makes the file the texture. `entries` are
    // full paths inside `folder`; names beginning with "." are left out.
    void changeFinderCategory(const QString& folder, const QStringList& entries);
    void setOneFilename(const QString& path);
    GXPictCatalog* filesCatalogMatrix() const { return m_filesCatalogMatrix; }

    GXPopUpButton* categoryPopUpButton() const { return m_categoryPopUp; }
    GXCollectionView* collectionView() const { return m_collectionView; }
    QToolButton* openButton() const { return m_openButton; }
    QLabel* pathLabel() const { return m_pathLabel; }
    QString customFolder() const;

    // Replaces the dialog for tests: answers accepted and the chosen paths.
    using OpenPanelRunner = std::function<void(GXTextureBrowserView*)>;
    void setOpenPanelRunner(OpenPanelRunner runner) { m_openPanelRunner = std::move(runner); }

    // GXCollectionViewDelegate
    int implementedCalls() const override { return DidSelectItems; }
    void collectionViewDidSelectItems(GXCollectionView* view, bool same, const QModelIndex& pressed) override;

signals:
    // The user picked a picture.
    void texturePicked(const QString& path);
    // The category asks the style controller for its "TEXTURE" or
    // "SMART_TEXTURE" controls.
    void textureControlsPageRequested(const QString& identifier);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The current layer's texture reference; empty without one.
    QString currentTextureReference() const;
    bool selectItemWithTag(int tag);
    bool selectItemWithTitle(const QString& title);
    void selectCollectionPath(const QString& path);
    void requestThumbnails();
    void thumbnailArrived(int row, const QImage& image);
    void showDroppedFile(const QString& file);
    UserDefaults& defaults() const;

    GXStyleController* m_styleController;
    Folders m_folders;
    UserDefaults* m_defaults;
    CategoryList m_categoryList = texturePageList();
    bool m_isLoaded = false;
    GXPopUpButton* m_categoryPopUp = nullptr;
    QToolButton* m_openButton = nullptr;
    QLabel* m_pathLabel = nullptr;
    GXPictCatalog* m_filesCatalogMatrix = nullptr;
    GXCollectionView* m_collectionView = nullptr;
    QStandardItemModel* m_model = nullptr;
    QStringList m_images;
    QImage m_tilePicture;
    int m_loadedThumbnails = 0;
    // Renewed with each listing: thumbnails of an earlier one are dropped.
    GXThumbnailLoader m_thumbnailLoader;
    OpenPanelRunner m_openPanelRunner;
};
