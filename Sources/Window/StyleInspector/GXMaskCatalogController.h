#pragma once

#include "Sources/Controls/GXCollectionView.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXThumbnailLoader.h"
#include "Sources/Window/Textures/GXTextureParameters.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class GX3Document;
class GX3Layer;
class QComboBox;
class QMenu;
class QStandardItemModel;
class QWidget;
class GX3MaskUnit;
class TextureMaterialItem;
class UserDefaults;

// The mask catalogue of the style inspector's MASK section: a category
// pop-up (the content library's mask folders, the user's own folder or
// files, "Custom Folder...") above a collection of the category's pictures.
// A click on a picture makes it the mask of the selected layers (one undo
// step); the refresh makes the pop-up and the collection follow the mask of
// the current layer. Thumbnails are read by the browsers' GXThumbnailLoader
// (QImage only, off the main thread) and handed back to the main thread.
//
// The pop-up is GXEnvironment's content folder list ("Masks", "Mask_2",
// the other categories, the user's folder or files, "Custom Folder...").
// The user's own folder and files are stored as plain absolute paths and
// checked to exist when read back; a path that has gone is dropped.
class GXMaskCatalogController : public QObject, public GXCollectionViewDelegate, public GXTextureParameters::BindingSource
{
    Q_OBJECT

public:
    // The pop-up's tags (GXEnvironment's content folder list): a fixed
    // folder or a category has none.
    enum Tag {
        TagCategory = GXEnvironment::ContentFolderNoTag,
        TagCategorySubmenu = GXEnvironment::ContentFolderSubmenuTag,
        TagCustomFolder = GXEnvironment::ContentFolderCustomFolderTag,
        TagChooseCustom = GXEnvironment::ContentFolderChooseCustomTag,
        TagCustomFiles = GXEnvironment::ContentFolderCustomFilesTag,
    };

    // Where the catalogue reads and writes.
    struct Hooks
    {
        std::function<GX3Document*()> document;
        std::function<QList<GX3Layer*>()> selectedLayers;
        // The layer whose mask the catalogue follows (the canvas's current).
        std::function<GX3Layer*()> currentLayer;
        // The window the file dialog is modal to.
        std::function<QWidget*()> window;
        // Replaces the file dialog (tests): the chosen paths, empty on cancel.
        std::function<QStringList()> chooseCustomPaths;
    };

    static inline const QString selectedIndexKey = QStringLiteral("RecentMasksSelectedIndex");
    static inline const QString recentsPrefix = QStringLiteral("RecentMasksCustom");
    static inline const QString customFolderKey = GXEnvironment::recentsFolderKey(recentsPrefix);
    static inline const QString customFilesKey = GXEnvironment::recentsFilesKey(recentsPrefix);
    static inline const QString isMaskPath = QStringLiteral("styleUnit2D.maskUnit.isMask");
    static inline const QString dataRefPath = QStringLiteral("styleUnit2D.maskUnit.dataRef");

    // What one catalogue edits: the style inspector's 2D mask by default,
    // the 3D mask for the material pane's MASK-3D section.
    struct Keys
    {
        QString selectedIndexKey = GXMaskCatalogController::selectedIndexKey;
        // The prefix of the two keys below (the content folder list's).
        QString recentsPrefix = GXMaskCatalogController::recentsPrefix;
        QString customFolderKey = GXMaskCatalogController::customFolderKey;
        QString customFilesKey = GXMaskCatalogController::customFilesKey;
        QString isMaskPath = GXMaskCatalogController::isMaskPath;
        QString dataRefPath = GXMaskCatalogController::dataRefPath;
        // The layer's mask unit the catalogue follows.
        std::function<GX3MaskUnit*(GX3Layer*)> maskOf;
        // Applies a chosen reference (a relative name or a container copy's
        // name) instead of the catalogue's own undoable write; answers
        // whether anything changed.
        std::function<bool(const QString& reference)> applyChoice;
    };
    static Keys keys3D();

    // The fixed folders of the pop-up, before the other categories of the
    // texture library (those of GXEnvironment::maskCategoryIgnoreList()
    // left out).
    static QStringList maskFixedFolders();

    explicit GXMaskCatalogController(QObject* parent = nullptr);
    ~GXMaskCatalogController() override;

    void setHooks(Hooks hooks);
    void setKeys(Keys keys) { m_keys = std::move(keys); }
    const Keys& keys() const { return m_keys; }
    void setUserDefaults(UserDefaults* defaults) { m_defaults = defaults; }
    UserDefaults& userDefaults() const;

    QComboBox* categoryPopUp() const { return m_popUp; }
    GXCollectionView* collectionView() const { return m_collectionView; }
    // The pop-up and the collection in one view, for the MASK section.
    QWidget* view() const { return m_view; }

    // Fills the pop-up (when `force` or still empty) and loads its selection.
    void fillMasksPopupMenu(bool force);
    // Action of the pop-up: a category is loaded; "Custom Folder..." asks
    // for a folder or files.
    void changeMaskCategory();
    // Shows the category of a folder path (nothing for an empty path).
    void changeMaskCategoryWithPath(const QString& path);
    // Appends the folder's pictures (not its sub-folders) and reloads.
    void loadMasksAtPath(const QString& folder);
    // Makes the picture the mask of the selected layers. An absolute path
    // is first brought into the container; false (nothing changed, a log
    // line) when that fails or there is no document or selection.
    bool chooseMask(const QString& path);
    // Chooses the entry at `row` of the collection.
    bool chooseMaskAtRow(int row);
    // The collection follows the mask of the current layer.
    void updateControls();

    QStringList maskPaths() const;
    // The selected row of the collection, -1 for none.
    int selectedRow() const;
    int selectedTag() const;
    // The thumbnails still being read.
    int pendingThumbnails() const { return m_thumbnailLoader.pending(); }

    // GXCollectionViewDelegate
    int implementedCalls() const override;
    void collectionViewDidSelectItems(GXCollectionView*, bool same, const QModelIndex& pressed) override;
    void collectionViewRightMouseDown(GXCollectionView*, const QModelIndex& item, const QPoint& globalPosition) override;

    // BindingSource: the mask's texture parameters, for "Copy".
    GXTextureParameters::BindingInfo infoForBinding(const QString& binding) const override;
    // Puts the current layer's mask parameters on the clipboard.
    bool copyTextureParameters();
    // The collection's context menu, the caller's: "Copy", enabled only
    // while the current layer's mask is on.
    std::unique_ptr<QMenu> createContextMenu();

private:
    void importMaskPopupMenu();
    void applyCustomChoice(const QStringList& paths);
    void reloadCollection();
    void selectTag(int tag);
    int indexOfTag(int tag) const;
    // The folder the item at `index` lists (absolute), empty for none.
    QString folderOfItem(int index) const;

    Hooks m_hooks;
    Keys m_keys;
    UserDefaults* m_defaults = nullptr;
    QPointer<QWidget> m_view;
    QComboBox* m_popUp = nullptr;
    GXCollectionView* m_collectionView = nullptr;
    QStandardItemModel* m_model = nullptr;
    std::vector<std::shared_ptr<TextureMaterialItem>> m_maskItems;
    GXThumbnailLoader m_thumbnailLoader;
};
