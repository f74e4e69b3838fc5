/*
 * Lets the user browse mask pictures by category and makes a clicked picture the mask of the
 * selected layers. The pop-up decides what is listed in m_maskItems, and reloadCollection() turns
 * that list into model rows numbered like the list. A click goes through chooseMaskAtRow() to
 * chooseMask(), which writes a reference to the document or hands it to applyChoice. In the other
 * direction, updateControls() reads the current layer's reference and brings pop-up, listing and
 * selection to it. Preference keys, key paths and the mask lookup come from m_keys, so setKeys()
 * belongs before the pop-up is first filled.
 */
#include "Sources/Window/StyleInspector/GXMaskCatalogController.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Controls/ContentFolderPopUp.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/GXFolderChooser.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GXLayersController.h"
#include "Sources/Core3/Style2D/GX3MaskUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Environment/RVSecurityScopedBookmark.h"
#include "Sources/Environment/TextureMaterialItem.h"
#include "Sources/Foundation/CollectionAdditions.h"
#include "Sources/Foundation/ImageAdditions.h"
#include "Sources/Foundation/StringAdditions.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMenu>
#include <QMimeData>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// The mask unit the catalogue works on, null when the layer or its style has none. The null test
// comes first because maskOf may use the layer unchecked, as the one in keys3D() does. Without a
// maskOf the 2D style's mask is taken.
GX3MaskUnit* maskCatalogUnitOfLayer(const GXMaskCatalogController::Keys& keys, GX3Layer* layer)
{
    if (!layer)
        return nullptr;
    if (keys.maskOf)
        return keys.maskOf(layer);
    return layer->styleUnit2D() ? layer->styleUnit2D()->maskUnit() : nullptr;
}

Q_LOGGING_CATEGORY(lcMaskCatalog, "glyphex.maskcatalog")

constexpr int kThumbnailSide = 96;
// Holds the full path of a row's picture, since the row's text is only the file name without its
// last extension.
constexpr int kPathRole = Qt::UserRole + 1;

// The existing absolute paths of a list, in order.
QStringList maskCatalogExistingPaths(const QStringList& listed)
{
    QStringList paths;
    for (const QString& path : listed) {
        if (QDir::isAbsolutePath(path) && QFileInfo::exists(path))
            paths << path;
    }
    return paths;
}

} // namespace

QStringList GXMaskCatalogController::maskFixedFolders()
{
    // These are relative names: folderOfItem() places them below the textures folder.
    return {QStringLiteral("Masks"), QStringLiteral("Mask_2")};
}

GXMaskCatalogController::GXMaskCatalogController(QObject* parent) : QObject(parent)
{
    // Created without a parent. m_view is a QPointer, so it turns null when the section that took
    // the view in deletes it. The pop-up and the collection are children of the view, so their
    // plain pointers are valid only while it lives.
    m_view = new QWidget;
    auto* layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_popUp = new QComboBox(m_view);
    m_popUp->setObjectName(QStringLiteral("maskCategoryPopUpButton"));
    m_collectionView = new GXCollectionView(m_view);
    m_collectionView->setObjectName(QStringLiteral("maskCollectionView"));
    // Cells of one fixed size, as the texture page's: their size never
    // depends on which picture or title happened to come first.
    m_collectionView->setupLayout();
    // A child of the controller, not of the view, so the model still exists while the destructor
    // deletes the view that shows it.
    m_model = new QStandardItemModel(this);
    m_collectionView->setModel(m_model);
    m_collectionView->setDelegate(this);
    layout->addWidget(m_popUp);
    layout->addWidget(m_collectionView, 1);
    // Qt sends activated for the user's choices, not for setCurrentIndex(). Code that moves the
    // pop-up therefore has to load the category itself, as fillMasksPopupMenu() and
    // applyCustomChoice() do.
    connect(m_popUp, &QComboBox::activated, this, [this] { changeMaskCategory(); });
}

GXMaskCatalogController::~GXMaskCatalogController()
{
    // Thumbnails still being read find the catalogue gone (m_thumbnailLoader).
    // The view may already have gone with the section that holds it.
    if (m_view) {
        // The delegate is taken away first, so that the collection cannot call back into a
        // controller that is being destroyed.
        m_collectionView->setDelegate(nullptr);
        delete m_view;
    }
}

void GXMaskCatalogController::setHooks(Hooks hooks)
{
    m_hooks = std::move(hooks);
}

// The store given by setUserDefaults(), otherwise the workspace's. m_defaults is not owned here,
// so it has to outlive the controller.
UserDefaults& GXMaskCatalogController::userDefaults() const
{
    return m_defaults ? *m_defaults : GXWorkspace::userDefaults();
}

// Relative categories and the absolute user folder both come out as clean absolute paths, which
// lets changeMaskCategoryWithPath() compare them with ==. With the textures in "/T", "Masks" gives
// "/T/Masks". An index out of range, another tag or an item without a path gives an empty string,
// so a negative index for a missing tag can be passed in directly.
QString GXMaskCatalogController::folderOfItem(int index) const
{
    if (index < 0 || index >= m_popUp->count())
        return QString();
    const int tag = m_popUp->itemData(index, ControlAdditions::TagRole).toInt();
    const QVariant object = m_popUp->itemData(index, ControlAdditions::RepresentedObjectRole);
    if ((tag != TagCategory && tag != TagCustomFolder) || object.typeId() != QMetaType::QString)
        return QString();
    const QString path = object.toString();
    if (path.isEmpty())
        return QString();
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir(GXWorkspace::texturesFolder()).filePath(path));
}

void GXMaskCatalogController::importMaskPopupMenu()
{
    GXEnvironment::ContentFolderRequest request;
    request.paths = maskFixedFolders();
    request.ignoreList = GXEnvironment::maskCategoryIgnoreList();
    request.recentsIdentifierPrefix = m_keys.recentsPrefix;
    // The pop-up reads the user's folder and files from the store that applyCustomChoice() writes
    // to. That is why a new import after a choice brings the choice into the list.
    request.defaults = &userDefaults();
    ContentFolderPopUp::importPaths(*m_popUp, request);
}

// Without force a filled pop-up is left alone, selection included, so repeated calls do not reset
// the category.
void GXMaskCatalogController::fillMasksPopupMenu(bool force)
{
    if (!force && m_popUp->count() > 0)
        return;
    importMaskPopupMenu();
    // The stored value is a position, and the list may have changed since it was saved. With 5
    // items a stored 7 is out of range, and item 0 is taken instead.
    const int stored = int(userDefaults().integerForKey(m_keys.selectedIndexKey));
    // A separator, the submenu or the command is no category to show.
    const bool usable = stored >= 0 && stored < m_popUp->count()
                        && (m_popUp->model()->flags(m_popUp->model()->index(stored, 0)) & Qt::ItemIsEnabled)
                        && stored != indexOfTag(TagChooseCustom) && stored != indexOfTag(TagCategorySubmenu);
    m_popUp->setCurrentIndex(usable ? stored : 0);
    changeMaskCategory();
}

// The answer is -1 while the pop-up has no current item, which changeMaskCategory() takes as
// nothing to do.
int GXMaskCatalogController::selectedTag() const
{
    return m_popUp->currentIndex() < 0 ? -1 : ContentFolderPopUp::selectedTag(*m_popUp);
}

int GXMaskCatalogController::indexOfTag(int tag) const
{
    return ContentFolderPopUp::indexOfTag(*m_popUp, tag);
}

// A tag that no item carries leaves the selection as it was.
void GXMaskCatalogController::selectTag(int tag)
{
    const int index = indexOfTag(tag);
    if (index >= 0)
        m_popUp->setCurrentIndex(index);
}

// Lists what the current item stands for and remembers that item. The command item goes another
// way: it gathers paths and leaves the rest to applyCustomChoice(), which moves the pop-up to
// another item and then calls back here.
void GXMaskCatalogController::changeMaskCategory()
{
    const int tag = selectedTag();
    if (tag < 0)
        return;
    if (tag == TagChooseCustom) {
        QStringList paths;
        if (m_hooks.chooseCustomPaths) {
            paths = m_hooks.chooseCustomPaths();
        } else {
            QWidget* window = m_hooks.window ? m_hooks.window() : nullptr;
            GXFolderChooser dialog(window, GXFolderChooser::Mode::FolderOrFiles);
            dialog.setWindowModality(Qt::WindowModal);
            if (dialog.exec() == QDialog::Accepted)
                paths = dialog.chosenPaths();
        }
        // The empty list of a cancelled dialog is passed on as well, because the pop-up still has
        // to leave the command item.
        applyCustomChoice(paths);
        return;
    }
    const QVariant chosen = ContentFolderPopUp::chosenRepresentedObject(*m_popUp);
    if (tag == TagCustomFiles) {
        // Checked again at each showing, as files may have gone since the pop-up was filled.
        const QStringList files = maskCatalogExistingPaths(chosen.toStringList());
        m_maskItems.clear();
        GXWorkspace::addImagesWithPathList(
            CollectionAdditions::listFilesWithExtensions(files, ImageAdditions::imageFileTypesEx(), false), m_maskItems);
        reloadCollection();
    } else {
        // A fixed folder or a category names a folder of the texture library
        // (the submenu's entry while it is announced); the user's folder is
        // absolute.
        const QString path = chosen.typeId() == QMetaType::QString ? chosen.toString() : QString();
        if (path.isEmpty())
            return;
        changeMaskCategoryWithPath(path);
    }
    // Saved last, because changeMaskCategoryWithPath() may have moved the pop-up to the matching
    // item. The command item and an item without a path return earlier, so the saved index remains
    // that of a category shown before, the one a cancelled choice goes back to.
    userDefaults().setInteger(m_popUp->currentIndex(), m_keys.selectedIndexKey);
}

// Turns the chosen paths into a stored folder or a stored list of files. A single folder is kept
// as the folder; anything else is kept as files, and folders among several paths are skipped.
// Choosing "/a" together with "/b/x.png" stores only "/b/x.png".
void GXMaskCatalogController::applyCustomChoice(const QStringList& chosen)
{
    UserDefaults& defaults = userDefaults();
    QStringList paths;
    for (const QString& path : chosen) {
        if (QDir::isAbsolutePath(path) && QFileInfo::exists(path))
            paths << QDir::cleanPath(path);
    }
    if (paths.isEmpty()) {
        // Cancelled, or nothing usable chosen: back to the category before.
        const int stored = int(defaults.integerForKey(m_keys.selectedIndexKey));
        // The pop-up moves silently here and in the other branch; the call at the end loads the
        // category once.
        const QSignalBlocker blocker(m_popUp);
        const bool usable = stored >= 0 && stored < m_popUp->count()
                            && (m_popUp->model()->flags(m_popUp->model()->index(stored, 0)) & Qt::ItemIsEnabled)
                            && stored != indexOfTag(TagChooseCustom) && stored != indexOfTag(TagCategorySubmenu);
        m_popUp->setCurrentIndex(usable ? stored : 0);
    } else {
        int tag = TagCustomFiles;
        if (paths.size() == 1 && QFileInfo(paths.first()).isDir()) {
            // Folder and files exclude each other: storing one removes the other, so that only the
            // latest choice is left in the defaults.
            defaults.removeObjectForKey(m_keys.customFilesKey);
            defaults.setObject(RVSecurityScopedBookmark::bookmarkDataForPath(paths.first()), m_keys.customFolderKey);
            tag = TagCustomFolder;
        } else {
            QVariantList files;
            for (const QString& path : std::as_const(paths)) {
                if (QFileInfo(path).isFile())
                    files << RVSecurityScopedBookmark::bookmarkDataForPath(path);
            }
            defaults.removeObjectForKey(m_keys.customFolderKey);
            defaults.setObject(files, m_keys.customFilesKey);
        }
        // The items are rebuilt from the defaults, so this has to come after the keys are written
        // and before the new item is looked up by its tag.
        importMaskPopupMenu();
        const QSignalBlocker blocker(m_popUp);
        selectTag(tag);
    }
    // If the command item were still current, changeMaskCategory() would ask for paths again; this
    // test prevents such a loop.
    if (selectedTag() != TagChooseCustom)
        changeMaskCategory();
}

// Moves the pop-up to the item that stands for the folder, then lists the folder. When no item
// matches, a relative path falls back to item 0, while an absolute one leaves the pop-up where it
// is. updateControls() relies on the latter to show a single picture under the command item.
void GXMaskCatalogController::changeMaskCategoryWithPath(const QString& path)
{
    if (path.isEmpty())
        return;
    if (m_popUp->count() == 0)
        importMaskPopupMenu();
    const QString customFolderPath = folderOfItem(indexOfTag(TagCustomFolder));
    // loadMasksAtPath() appends, so the list has to be emptied before it is called.
    m_maskItems.clear();

    // Built by the same rule as in folderOfItem(), so that equal folders compare equal: "Masks"
    // and "Masks/" both become "/T/Masks" for textures in "/T".
    const QString wanted =
        QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir(GXWorkspace::texturesFolder()).filePath(path));
    int match = -1;
    for (int i = 0; i < m_popUp->count(); ++i) {
        if (folderOfItem(i) == wanted) {
            match = i;
            break;
        }
    }
    {
        const QSignalBlocker blocker(m_popUp);
        if (match >= 0)
            m_popUp->setCurrentIndex(match);
        else if (!QDir::isAbsolutePath(path))
            m_popUp->setCurrentIndex(0);
    }

    QString folder = path;
    // A path within the user's folder lists that folder itself: with "/P" as the user's folder,
    // "/P/sub" lists "/P".
    if (!customFolderPath.isEmpty() && ApplicationFolders::isInside(customFolderPath, path))
        folder = customFolderPath;
    if (!QDir::isAbsolutePath(folder)) {
        // A relative category stays inside the textures folder.
        const QString textures = GXWorkspace::texturesFolder();
        folder = QDir(textures).filePath(folder);
        if (!ApplicationFolders::isInside(textures, folder)) {
            qCWarning(lcMaskCatalog).noquote() << "Mask category outside the textures folder refused:" << path;
            // The list is already empty at this point; reloading removes the rows of the category
            // before, which would otherwise stay on show.
            reloadCollection();
            return;
        }
    }
    loadMasksAtPath(folder);
}

// Appends to m_maskItems without clearing it, so a caller that wants a new listing empties it
// first. A path that is neither a file nor a folder adds nothing, but the collection is still
// reloaded to match the list.
void GXMaskCatalogController::loadMasksAtPath(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.isFile()) {
        // One picture file: one item.
        GXWorkspace::TextureMaterialItems found;
        GXWorkspace::addImagesWithPath(folder, false, found);
        for (auto& item : found)
            if (item)
                m_maskItems.push_back(std::move(item));
    } else if (info.isDir()) {
        GXWorkspace::TextureMaterialItems found;
        GXWorkspace::addImagesWithPath(folder, false, found);
        // A link that leads out of the folder is no picture of it.
        for (auto& item : found) {
            if (item && ApplicationFolders::isInside(folder, item->path()))
                m_maskItems.push_back(std::move(item));
        }
    }
    reloadCollection();
}

QStringList GXMaskCatalogController::maskPaths() const
{
    QStringList paths;
    for (const auto& item : m_maskItems)
        paths << item->path();
    return paths;
}

// Rebuilds the rows from m_maskItems. A change to the list has to end here, because
// chooseMaskAtRow() and the thumbnails use a row number as an index into the list. Titles show at
// once and the pictures follow as they are read.
void GXMaskCatalogController::reloadCollection()
{
    // Thumbnails of the listing before are dropped, those not yet read never are.
    m_thumbnailLoader.renew();
    m_model->clear();
    // The rows go in at once, so the view lays them out once.
    QList<QStandardItem*> rows;
    rows.reserve(qsizetype(m_maskItems.size()));
    for (const auto& item : m_maskItems) {
        auto* row = new QStandardItem(QFileInfo(item->path()).completeBaseName());
        row->setData(item->path(), kPathRole);
        row->setEditable(false);
        rows << row;
    }
    if (!rows.isEmpty())
        m_model->appendColumn(rows);

    for (int index = 0; index < int(m_maskItems.size()); ++index) {
        const QString path = m_maskItems[size_t(index)]->path();
        // The reading function runs off the main thread, so it holds its own copy of the path and
        // touches neither items nor model. The second function runs on the main thread; its index
        // fits this listing alone, which is why renew() has to come before the rows change.
        m_thumbnailLoader.load(
            [path] { return GXThumbnailLoader::readScaledPicture(path, QSize(kThumbnailSide, kThumbnailSide)); },
            [this, index](const QImage& image) {
                // A picture that could not be read arrives as a null image, and its row keeps the
                // title alone.
                if (QStandardItem* row = m_model->item(index); row && !image.isNull())
                    row->setData(image, Qt::DecorationRole);
            });
    }
}

int GXMaskCatalogController::selectedRow() const
{
    const QModelIndexList rows = m_collectionView->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Decides which kind of reference the row gives. With the textures in "/T", "dots.png" listed
// under "/T/Masks" becomes "Masks/dots.png". The same file in the user's folder "/P" stays
// "/P/dots.png", and chooseMask() then copies it.
bool GXMaskCatalogController::chooseMaskAtRow(int row)
{
    if (row < 0 || row >= int(m_maskItems.size()))
        return false;
    const QString entryPath = m_maskItems[size_t(row)]->path();
    const int tag = selectedTag();
    QString path = entryPath;
    if (tag != TagCustomFiles && tag != TagCustomFolder) {
        const QString folder = folderOfItem(m_popUp->currentIndex());
        if (!folder.isEmpty())
            path = QDir(folder).filePath(QFileInfo(entryPath).fileName());
        // A picture of the library is named by its category and file name,
        // relative to the textures folder: the document refers to it there
        // and the catalogue finds it again in its category.
        const QString textures = GXWorkspace::texturesFolder();
        if (ApplicationFolders::isInside(textures, path))
            path = QDir(textures).relativeFilePath(path);
    }
    return chooseMask(path);
}

bool GXMaskCatalogController::chooseMask(const QString& path)
{
    GX3Document* document = m_hooks.document ? m_hooks.document() : nullptr;
    const QList<GX3Layer*> layers = m_hooks.selectedLayers ? m_hooks.selectedLayers() : QList<GX3Layer*>();
    if (!document || layers.isEmpty() || path.isEmpty())
        return false;
    QString name = path;
    if (QDir::isAbsolutePath(path)) {
        // The document refers to its own copy in the container.
        name = QFileInfo(path).isFile() && QFileInfo(path).isReadable() ? GXWorkspace::sandboxFile(path) : QString();
        if (name.isEmpty()) {
            qCWarning(lcMaskCatalog).noquote() << "The mask picture could not be copied; nothing changed:" << path;
            return false;
        }
    }
    // applyChoice takes the place of the whole write below, so undo and refresh are then left to
    // it.
    if (m_keys.applyChoice)
        return m_keys.applyChoice(name);
    // Both writes stand between the prepare and validate calls, so that switching the mask on and
    // naming its picture are undone together.
    document->prepareValidateViewAndControlsWithUndo();
    document->setValueWithKeyPathForLayersArray(true, m_keys.isMaskPath, layers);
    document->setValueWithKeyPathForLayersArray(name, m_keys.dataRefPath, layers);
    document->validateViewAndControlsWithUndo();
    if (document->undoManager())
        document->undoManager()->setActionName(GXLayersController::undoActionNameForKeyPath(m_keys.dataRefPath));
    return true;
}

// Gives the 3D mask its own stored index and recent choices, so that the two catalogues do not
// overwrite each other's. The prefix is set first because the folder and files keys are made from
// it. applyChoice stays empty, so chooseMask() writes to these key paths unless the caller sets
// it.
GXMaskCatalogController::Keys GXMaskCatalogController::keys3D()
{
    Keys keys;
    keys.selectedIndexKey = QStringLiteral("RecentMasks3DSelectedIndex");
    keys.recentsPrefix = QStringLiteral("RecentMasks3DCustom");
    keys.customFolderKey = GXEnvironment::recentsFolderKey(keys.recentsPrefix);
    keys.customFilesKey = GXEnvironment::recentsFilesKey(keys.recentsPrefix);
    keys.isMaskPath = QStringLiteral("styleUnit3D.maskUnit.isMask");
    keys.dataRefPath = QStringLiteral("styleUnit3D.maskUnit.dataRef");
    keys.maskOf = [](GX3Layer* layer) -> GX3MaskUnit* {
        return layer->is3D() && layer->styleUnit3D() ? layer->styleUnit3D()->maskUnit() : nullptr;
    };
    return keys;
}

// Treats the reference by its form. One without a slash is a copy in the container, which is
// traced back to the user's folder or shown alone; one with a slash leads to the folder it lies
// in; an empty one keeps the listing and only clears the selection. On the way dataRef is
// rewritten to the path as listed, because the selection at the end compares paths.
void GXMaskCatalogController::updateControls()
{
    GX3Layer* layer = m_hooks.currentLayer ? m_hooks.currentLayer() : nullptr;
    GX3MaskUnit* mask = maskCatalogUnitOfLayer(m_keys, layer);
    QString dataRef = mask ? mask->dataRef() : QString();
    if (!dataRef.isEmpty() && !dataRef.contains(QLatin1Char('/'))) {
        bool found = false;
        const int folderIndex = indexOfTag(TagCustomFolder);
        if (folderIndex >= 0) {
            const QString folder = folderOfItem(folderIndex);
            GXWorkspace::TextureMaterialItems scratch;
            GXWorkspace::addImagesWithPath(folder, true, scratch);
            const qsizetype cut = dataRef.indexOf(QLatin1String("_img"));
            // "dots_img2-1.png" is cut at position 4 and gives "dots", which matches "dots.png" by
            // its base name. A name without "_img" is compared whole.
            const QString key = cut >= 0 ? dataRef.left(cut) : dataRef;
            for (const auto& item : scratch) {
                const QFileInfo info(item->path());
                // A copy in the container is named "<base>_img<n>-<m>.<ext>".
                if ((info.fileName() == key || info.fileName() == dataRef || info.completeBaseName() == key)
                    && ApplicationFolders::isInside(folder, item->path())) {
                    {
                        const QSignalBlocker blocker(m_popUp);
                        m_popUp->setCurrentIndex(folderIndex);
                    }
                    // This refills m_maskItems and not scratch, so item is still valid on the next
                    // line.
                    changeMaskCategoryWithPath(folder);
                    dataRef = item->path();
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            // A copy in the container that no folder of the user's holds:
            // "Custom Folder..." shows, and the catalogue lists that one
            // picture, so the mask's picture is still seen and selected.
            if (m_popUp->count() == 0)
                importMaskPopupMenu();
            {
                const QSignalBlocker blocker(m_popUp);
                selectTag(TagChooseCustom);
            }
            const QString resources = GXWorkspace::getSandboxResourcesPath();
            const QString copy = QDir::cleanPath(QDir(resources).filePath(dataRef));
            // Only something below the resources folder is listed. "." would clean to the folder
            // itself and ".." to its parent; both end in the branch that empties the listing.
            if (ApplicationFolders::isInside(resources, copy) && copy != QDir::cleanPath(resources)) {
                changeMaskCategoryWithPath(copy);
                dataRef = copy;
            } else {
                m_maskItems.clear();
                reloadCollection();
                dataRef.clear();
            }
        }
    } else if (!dataRef.isEmpty()) {
        // The reference comes from the document: only a folder the catalogue
        // offers (a category, the user's folder, a folder inside the textures
        // folder) is listed. A relative reference keeps its whole folder
        // path, so that a nested category is found as well.
        const QString textures = GXWorkspace::texturesFolder();
        // With the textures in "/T", "Masks/sub/dots.png" gives "/T/Masks/sub".
        const QString folder = QDir::cleanPath(
            QDir::isAbsolutePath(dataRef) ? QFileInfo(dataRef).path() : QDir(textures).filePath(QFileInfo(dataRef).path()));
        bool offered = ApplicationFolders::isInside(textures, folder);
        // Matters only for a folder outside the textures folder, and stops at the first item whose
        // folder holds it.
        for (int i = 0; i < m_popUp->count() && !offered; ++i) {
            const QString offeredFolder = folderOfItem(i);
            if (!offeredFolder.isEmpty())
                offered = ApplicationFolders::isInside(offeredFolder, folder);
        }
        if (offered) {
            changeMaskCategoryWithPath(folder);
        } else {
            qCWarning(lcMaskCatalog).noquote() << "The mask lies in no folder the catalogue offers:" << dataRef;
            m_maskItems.clear();
            reloadCollection();
        }
    }

    // Cleared before the tests, so that a layer without a mask, with its mask off or with a
    // picture that is not listed ends with nothing selected.
    m_collectionView->clearSelection();
    if (dataRef.isEmpty() || !mask || !mask->isMask())
        return;
    const QString absolute =
        QDir::isAbsolutePath(dataRef) ? dataRef : QDir(GXWorkspace::texturesFolder()).filePath(dataRef);
    const QStringList paths = maskPaths();
    // The position in maskPaths() is also the model row. The comparison is by text, hence the
    // cleaned path.
    const qsizetype row = paths.indexOf(QDir::cleanPath(absolute));
    if (row < 0)
        return;
    const QModelIndex index = m_model->index(int(row), 0);
    m_collectionView->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    m_collectionView->scrollTo(index);
}

int GXMaskCatalogController::implementedCalls() const
{
    return DidSelectItems | RightMouseDown;
}

// The pressed row is selected only after chooseMaskAtRow() has answered true, so a refused choice
// is not shown as the mask.
void GXMaskCatalogController::collectionViewDidSelectItems(GXCollectionView*, bool same, const QModelIndex& pressed)
{
    if (same && pressed.isValid() && chooseMaskAtRow(pressed.row()))
        m_collectionView->selectionModel()->select(pressed, QItemSelectionModel::ClearAndSelect);
}

void GXMaskCatalogController::collectionViewRightMouseDown(GXCollectionView*, const QModelIndex&, const QPoint& globalPosition)
{
    // exec() returns when the menu closes, and the temporary unique_ptr lives to the end of the
    // statement, so the menu exists for as long as it is open.
    createContextMenu()->exec(globalPosition);
}

std::unique_ptr<QMenu> GXMaskCatalogController::createContextMenu()
{
    auto menu = std::make_unique<QMenu>();
    // Stored as a QObject pointer, so whoever reads the property has to ask for that type and cast
    // from it.
    menu->setProperty(GXTextureParameters::menuDelegateProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    QAction* copy = menu->addAction(StringAdditions::localizedString(QStringLiteral("Copy")));
    GX3Layer* layer = m_hooks.currentLayer ? m_hooks.currentLayer() : nullptr;
    GX3MaskUnit* mask = maskCatalogUnitOfLayer(m_keys, layer);
    // Decided once, when the menu is built; a new menu is made for each right click, so the state
    // fits the layer of that moment.
    copy->setEnabled(mask && mask->isMask());
    connect(copy, &QAction::triggered, this, [this] { copyTextureParameters(); });
    return menu;
}

// The binding name is ignored, since the catalogue answers for its mask reference alone. Without a
// mask unit the key path is still filled in and unitObject keeps its default.
GXTextureParameters::BindingInfo GXMaskCatalogController::infoForBinding(const QString&) const
{
    GXTextureParameters::BindingInfo info;
    info.keyPath = QStringLiteral("selection.") + m_keys.dataRefPath;
    GX3Layer* layer = m_hooks.currentLayer ? m_hooks.currentLayer() : nullptr;
    if (GX3MaskUnit* mask = maskCatalogUnitOfLayer(m_keys, layer))
        info.unitObject = mask;
    return info;
}

// Answers false, with the clipboard untouched, when the layer has no mask unit or no parameters
// can be copied. Whether the mask is on is tested by the menu, not here.
bool GXMaskCatalogController::copyTextureParameters()
{
    GX3Layer* layer = m_hooks.currentLayer ? m_hooks.currentLayer() : nullptr;
    if (!maskCatalogUnitOfLayer(m_keys, layer))
        return false;
    const std::optional<QVariantMap> parameters =
        GXTextureParameters::copiedParameters(maskCatalogUnitOfLayer(m_keys, layer), QStringLiteral("selection.") + m_keys.dataRefPath);
    if (!parameters)
        return false;
    auto* data = new QMimeData;
    data->setData(GXTextureParameters::pasteboardType, GXTextureParameters::encode(parameters));
    // The clipboard takes ownership of the data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
    return true;
}
