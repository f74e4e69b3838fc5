/*
 * Shows folders of texture pictures as thumbnails and hands the picked one to the style
 * controller. A folder is chosen in the category pop-up, in the open panel, by a drop, or from the
 * selected layer's picture reference, and these routes meet in loadIKBrowserWithInfo, which
 * rebuilds the picture list and the model and queues the thumbnails. Row numbers tie the picture
 * list, the model and the arriving thumbnails together, so they are replaced in one go. The
 * settings remember the custom folder or files and the chosen category, and the pop-up has to be
 * refilled after they change.
 */
#include "Sources/Window/Textures/GXTextureBrowserView.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/PathNames.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/GXFolderChooser.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style2D/GX3TextureUnit.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Environment/RVSecurityScopedBookmark.h"
#include "Sources/Environment/TextureMaterialItem.h"
#include "Sources/Foundation/ImageAdditions.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/SVG/GXSVGImageRep.h"
#include "Sources/Window/Content/GXPictCatalog.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcTextureBrowser, "glyphex.window.texturebrowser")

namespace {

// Holds the full path of each model item's picture. The item's text is a reworded title, so the
// path cannot be recovered from it.
constexpr int PathRole = Qt::UserRole + 10;
const QSize kThumbnailSize(96, 96);
// Stands in for an empty picture reference. It has a folder part, so resolveReference treats it as
// a catalogue picture and not as one of the document's own.
const QString kDefaultReference = QStringLiteral("Vector_tile/abstract_10.pdf");

// Only "~" itself and "~/..." are expanded: "~/Pictures" loses its first character and "/Pictures"
// is appended to the home folder. A form such as "~name/x" comes back unchanged.
QString expandTilde(const QString& path)
{
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// The reverse of expandTilde, for display. The part after the home folder keeps its leading slash,
// so "/home/u/Pictures" with the home "/home/u" becomes "~/Pictures".
QString abbreviateTilde(const QString& path)
{
    const QString home = QDir::homePath();
    if (ApplicationFolders::isInside(home, path))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

// An empty path counts as no folder, so callers may pass an unset custom folder without testing it
// first.
bool isFolder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

// The paths are taken once, and the view works on its own copy. Category folders are joined to
// textures, while relative picture references are joined to textureRoot.
GXTextureBrowserView::Folders GXTextureBrowserView::Folders::workspace()
{
    Folders folders;
    folders.textures = GXWorkspace::texturesFolder();
    folders.textureRoot = texturePath();
    folders.vectorTiles = smartTextureFolder();
    folders.resources = GXWorkspace::getSandboxResourcesPath();
    folders.pictures = expandTilde(QStringLiteral("~/Pictures"));
    return folders;
}

// Vector_tile is in the list although the texture page offers it, because categoriesFor adds that
// entry itself. The list is a local static, so the returned reference stays valid.
const QStringList& GXTextureBrowserView::ignoredCategoryFolders()
{
    static const QStringList names = {QStringLiteral("3DEnvironment"), QStringLiteral("3DPanoramas"),
                                      QStringLiteral("Normals"),       QStringLiteral("Simply"),
                                      QStringLiteral("Vector_tile"),   QStringLiteral("Particles"),
                                      QStringLiteral("Masks"),         QStringLiteral("Mask_2"),
                                      QStringLiteral("Brush")};
    return names;
}

// The fields not set here keep their CategoryList defaults. The prefix and the index key decide
// under which settings the page remembers its choices.
GXTextureBrowserView::CategoryList GXTextureBrowserView::texturePageList()
{
    CategoryList list;
    list.ignoreList = ignoredCategoryFolders();
    list.recentsPrefix = recentCustomPrefix;
    list.categoryIndexKey = recentCategoryIndexKey;
    return list;
}

// The two mask folders are both fixed and ignored: they are asked for by name through fixedFolders
// and left out of the folders found otherwise.
GXTextureBrowserView::CategoryList GXTextureBrowserView::kindList(const QString& kind)
{
    CategoryList list;
    list.fixedFolders = {QStringLiteral("Masks"), QStringLiteral("Mask_2")};
    list.ignoreList = {QStringLiteral("fx"),          QStringLiteral("Masks"),     QStringLiteral("Mask_2"),
                       QStringLiteral("3DEnvironment"), QStringLiteral("3DPanoramas"), QStringLiteral("Normals"),
                       QStringLiteral("Particles")};
    // The kind becomes part of both settings keys, so each kind remembers its own choice. The kind
    // "Mask" gives "RecentMaskCustom" and "RecentMaskBrowserCategoryIndex".
    list.recentsPrefix = QStringLiteral("Recent%1Custom").arg(kind);
    list.categoryIndexKey = QStringLiteral("Recent%1BrowserCategoryIndex").arg(kind);
    // With this off, categoriesFor starts as though the vector tiles had already been added and so
    // never inserts them.
    list.vectorTiles = false;
    return list;
}

// Translates the environment's content items into pop-up entries, keeping their order. A
// default-made Category stands for a separator, and fillTextureCatalogPopUpButton recognises it by
// its empty title and folder.
QList<GXTextureBrowserView::Category> GXTextureBrowserView::categoriesFor(const Folders& folders,
                                                                          UserDefaults& defaults,
                                                                          const CategoryList& categoryList)
{
    GXEnvironment::ContentFolderRequest request;
    request.paths = categoryList.fixedFolders;
    request.ignoreList = categoryList.ignoreList;
    request.recentsIdentifierPrefix = categoryList.recentsPrefix;
    request.texturesFolder = folders.textures;
    request.defaults = &defaults;
    using Item = GXEnvironment::ContentFolderItem;
    const QList<Item> items = GXEnvironment::importPaths(request);
    QList<Category> list;
    bool vectorTilesAdded = !categoryList.vectorTiles;
    // Adds the entry together with the separator that follows it, and sets the flag so that this
    // happens once at most.
    const auto addVectorTiles = [&] {
        list << Category{StringAdditions::localizedIconTableString(QStringLiteral("Vector_tile")), TagVectorTiles, {}};
        list << Category{};
        vectorTilesAdded = true;
    };
    for (const Item& item : items) {
        // Separators are copied only once the vector tiles are settled. Before that, the first
        // separator is the place where they go in.
        if (item.kind == Item::Kind::Separator && vectorTilesAdded) {
            list << Category{};
            continue;
        }
        // The vector tiles close the categories.
        if (!vectorTilesAdded && (item.kind != Item::Kind::Item || item.tag != GXEnvironment::ContentFolderNoTag)) {
            // The items A, B, separator, Choose become A, B, vector tiles, separator, Choose. The
            // separator that led here is skipped because addVectorTiles has just added one, while
            // an item with a special tag goes on to the switch.
            addVectorTiles();
            if (item.kind == Item::Kind::Separator)
                continue;
        }
        switch (item.tag) {
        case GXEnvironment::ContentFolderNoTag:
            // A plain category carries a folder relative to the textures folder and is joined to
            // it here. The custom folder below is used as it was given.
            list << Category{item.title, TagCategory,
                             PathNames::appendingPathComponent(folders.textures, item.representedObject.toString())};
            break;
        case GXEnvironment::ContentFolderCustomFolderTag:
            list << Category{item.title, TagCustomFolder, item.representedObject.toString()};
            break;
        case GXEnvironment::ContentFolderCustomFilesTag:
            list << Category{item.title, TagCustomFiles, {}, item.representedObject.toStringList()};
            break;
        case GXEnvironment::ContentFolderChooseCustomTag:
            list << Category{item.title, TagChooseFolder, {}};
            break;
        // Items with a tag not handled above get no entry.
        default:
            break;
        }
    }
    return list;
}

// Works out what the browser should show for a reference without touching any control. In the
// answer, a tag of zero or more names a pop-up entry by tag, and -1 means it is found by
// categoryTitle. Empty paths mean the collection keeps its present pictures, and an empty
// selectedPath means nothing is to be selected.
GXTextureBrowserView::Resolution GXTextureBrowserView::resolveReference(const Folders& folders,
                                                                        const QString& customFolder,
                                                                        const QString& dataRef, bool hasTexture,
                                                                        const QString& currentSelectedPath)
{
    const QString reference = dataRef.isEmpty() ? kDefaultReference : dataRef;
    Resolution result;
    // Cleaning the path and skipping empty parts makes "./leaf.png" count as one component, like
    // "leaf.png", while "Vector_tile/abstract_10.pdf" counts as two.
    const QStringList components = QDir::cleanPath(reference).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (components.size() < 2) {
        // A picture of the document's own, named by file name: the user's
        // folder first, else the copy in the container's resources.
        const QString name = PathNames::lastPathComponent(reference);
        if (isFolder(customFolder)) {
            // Names are compared exactly, case included, and the first match ends the search. The
            // whole folder is shown, with the match selected in it.
            for (const QString& path : picturePaths({customFolder})) {
                if (PathNames::lastPathComponent(path) == name) {
                    result.tag = TagCustomFolder;
                    result.paths = {customFolder};
                    result.selectedPath = path;
                    return result;
                }
            }
        }
        // The path is answered without testing the disk. It is listed as a single file and not as
        // a folder, so the collection shows just this picture.
        const QString copy = PathNames::appendingPathComponent(folders.resources, name);
        result.tag = TagChooseFolder;
        result.paths = {copy};
        result.selectedPath = copy;
        return result;
    }
    // This is the name of the folder right above the picture, "Vector_tile" for
    // "Vector_tile/abstract_10.pdf". Its localized form has to equal a pop-up title for
    // selectItemWithTitle to find the entry.
    const QString category = PathNames::lastPathComponent(PathNames::deletingLastPathComponent(reference));
    const QString path = QDir::isAbsolutePath(reference)
                             ? reference
                             : PathNames::appendingPathComponent(folders.textureRoot, reference);
    QString folder = PathNames::deletingLastPathComponent(path);
    // Without a texture or its file, the folder is shown but selectedPath stays empty, so no
    // thumbnail appears chosen.
    if (!hasTexture || !QFileInfo::exists(path)) {
        result.tag = TagVectorTiles;
        result.paths = {folder};
        return result;
    }
    // The picture is selected already. Leaving paths empty keeps updateControlsForReference from
    // reloading, which would rebuild the model and load the thumbnails again.
    if (path == currentSelectedPath) {
        result.tag = -1;
        result.categoryTitle = StringAdditions::localizedIconTableString(category);
        result.selectedPath = path;
        return result;
    }
    // The vector tiles entry is found by its tag. Other folders share the plain category tag, so
    // only their title tells them apart.
    if (ApplicationFolders::isInside(folders.vectorTiles, path)) {
        result.tag = TagVectorTiles;
    } else {
        result.tag = -1;
        result.categoryTitle = StringAdditions::localizedIconTableString(category);
    }
    if (folder.isEmpty())
        folder = folders.vectorTiles;
    result.paths = {folder};
    result.selectedPath = path;
    return result;
}

// Turns a mix of folders and files into one flat list in the order given. A folder gives its
// pictures, a file is kept by its extension alone without testing that it exists, and other paths
// are dropped. Repeated paths are not merged.
QStringList GXTextureBrowserView::picturePaths(const QStringList& paths)
{
    QStringList result;
    for (const QString& path : paths) {
        if (isFolder(path)) {
            GXWorkspace::TextureMaterialItems items;
            // Items that are null or are not regular files are filtered out below, so a subfolder
            // among the results never becomes a thumbnail.
            GXWorkspace::addImagesWithPath(path, false, items);
            for (const auto& item : items)
                if (item && QFileInfo(item->path()).isFile())
                    result << item->path();
        } else if (StringAdditions::hasImageExtention(path)) {
            result << path;
        }
    }
    return result;
}

// Runs on the loader's queue, away from the main thread, which is why it answers a QImage. The
// pixmap is made later, in thumbnailArrived.
QImage GXTextureBrowserView::loadThumbnail(const QString& path, const QSize& size)
{
    return GXThumbnailLoader::readScaledPicture(path, size);
}

// ---- The view ---------------------------------------------------------------------------------

GXTextureBrowserView::GXTextureBrowserView(GXStyleController* styleController, QWidget* parent, Folders folders,
                                           UserDefaults* defaults)
    : QWidget(parent), m_styleController(styleController), m_folders(std::move(folders)), m_defaults(defaults)
{
    setObjectName(QStringLiteral("textureBrowserView"));
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout();
    m_categoryPopUp = new GXPopUpButton(this);
    m_categoryPopUp->setObjectName(QStringLiteral("textureCatalogPopUpButton"));
    // The activated signal comes only from the user's choice, also when the same entry is chosen
    // again. Setting the index in code therefore does not run categoryPopUp.
    connect(m_categoryPopUp, &QComboBox::activated, this, [this] { categoryPopUp(); });
    row->addWidget(m_categoryPopUp, 1);
    m_openButton = new QToolButton(this);
    m_openButton->setObjectName(QStringLiteral("openButton"));
    m_openButton->setText(QStringLiteral("…"));
    m_openButton->setToolTip(StringAdditions::localizedString(QStringLiteral("You can choose folder or file")));
    connect(m_openButton, &QAbstractButton::clicked, this, [this] { showOpenPanel(); });
    row->addWidget(m_openButton);
    layout->addLayout(row);
    m_pathLabel = new QLabel(this);
    m_pathLabel->setObjectName(QStringLiteral("pathLabel"));
    layout->addWidget(m_pathLabel);
    // The file catalogue: shown while it holds a file.
    m_filesCatalogMatrix = new GXPictCatalog(this);
    m_filesCatalogMatrix->setObjectName(QStringLiteral("filesCatalogMatrix"));
    m_filesCatalogMatrix->setPostsContentPick(false);
    m_filesCatalogMatrix->setFixedHeight(int(GXPictCatalog::kCellHeight + 2 * GXPictCatalog::kSpacing));
    m_filesCatalogMatrix->hide();
    // The signal goes out before the controller changes the layer. Without a controller, the
    // signal is the only effect of a pick.
    connect(m_filesCatalogMatrix, &GXPictCatalog::cellPicked, this, [this](const QString& path) {
        if (path.isEmpty())
            return;
        emit texturePicked(path);
        if (m_styleController)
            m_styleController->changeTextureWithPath(path);
    });
    layout->addWidget(m_filesCatalogMatrix);

    m_collectionView = new GXCollectionView(this);
    m_collectionView->setObjectName(QStringLiteral("textureCollectionView"));
    m_collectionView->setupLayout();
    m_collectionView->setItemSize(QSizeF(96, 115));
    m_collectionView->setMargin(QSizeF(8, 8));
    m_collectionView->setInteritemSpacing(6);
    // Two rows of thumbnails at least: the inspector's section gives its
    // pages only the height they ask for.
    m_collectionView->setMinimumHeight(2 * 115 + 3 * 8);
    // The model belongs to the collection view and is deleted with it.
    m_model = new QStandardItemModel(m_collectionView);
    // Setting the model also gives the view its selection model, which the selection methods below
    // depend on.
    m_collectionView->setModel(m_model);
    // As the delegate, this object receives the user's picks in collectionViewDidSelectItems.
    m_collectionView->setDelegate(this);
    m_collectionView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_collectionView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = createContextMenu(this);
        // popup() returns at once and nothing here keeps the menu, so it has to delete itself when
        // it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const QList<QAction*> actions = menu->actions();
        // Relies on createContextMenu putting Copy first. The state is set each time the menu
        // opens, since the selected layer may have changed.
        actions.first()->setEnabled(canCopyTexture());
        connect(actions.first(), &QAction::triggered, this, [this] { copyTexture(); });
        // For a scroll area the requested position is in viewport coordinates, so it is mapped
        // from the viewport and not from the view itself.
        menu->popup(m_collectionView->viewport()->mapToGlobal(at));
    });
    layout->addWidget(m_collectionView, 1);
}

// Thumbnails still on their way find the view gone and are dropped.
GXTextureBrowserView::~GXTextureBrowserView() = default;

// Settings passed to the constructor are held by pointer only, so they must outlive the view.
UserDefaults& GXTextureBrowserView::defaults() const
{
    // The workspace's settings, like every other remembered choice.
    return m_defaults ? *m_defaults : GXWorkspace::userDefaults();
}

// The folder is stored as a bookmark under the list's own prefix. A missing or unresolvable
// bookmark, or a folder that is gone, gives an empty string, and resolveReference then goes
// straight to the resources copy.
QString GXTextureBrowserView::customFolder() const
{
    const Result<QString> stored = RVSecurityScopedBookmark::resolveBookmarkData(defaults().objectForKey(GXEnvironment::recentsFolderKey(m_categoryList.recentsPrefix)));
    return stored && isFolder(*stored) ? *stored : QString();
}

// Rebuilds the entries from the folders and the settings as they are now. The earlier choice is
// lost with the old entries, so callers set the current index afterwards. Signals are blocked
// because clearing and adding move that index.
void GXTextureBrowserView::fillTextureCatalogPopUpButton()
{
    const QSignalBlocker blocker(m_categoryPopUp);
    m_categoryPopUp->clear();
    for (const Category& category : categoriesFor(m_folders, defaults(), m_categoryList)) {
        // A separator takes up an index like any entry, so the remembered category indexes count
        // separators too. It gets no tag, which selectItemWithTag allows for.
        if (category.title.isEmpty() && category.tag == TagCategory && category.folder.isEmpty()) {
            m_categoryPopUp->insertSeparator(m_categoryPopUp->count());
            continue;
        }
        m_categoryPopUp->addItem(category.title);
        const int index = m_categoryPopUp->count() - 1;
        m_categoryPopUp->setItemData(index, category.tag, ControlAdditions::TagRole);
        // A folder is stored as a map under "category" and remembered files as a plain string
        // list, and categoryPopUp reads them back in these forms. Entries with neither carry no
        // object.
        if (!category.folder.isEmpty())
            m_categoryPopUp->setItemData(index, QVariantMap{{QStringLiteral("category"), category.folder}},
                                         ControlAdditions::RepresentedObjectRole);
        else if (!category.files.isEmpty())
            m_categoryPopUp->setItemData(index, category.files, ControlAdditions::RepresentedObjectRole);
    }
}

// Fills only the pop-up and sets its index. The collection is loaded separately.
void GXTextureBrowserView::loadData()
{
    fillTextureCatalogPopUpButton();
    // The list may have become shorter since the index was stored. With 12 entries the valid range
    // is 0 to 11, so a stored 12 falls back to the first entry.
    qint64 index = defaults().integerForKey(recentTextureIndexKey);
    if (index < 0 || index >= m_categoryPopUp->count())
        index = 0;
    const QSignalBlocker blocker(m_categoryPopUp);
    m_categoryPopUp->setCurrentIndex(int(index));
}

// No "selectedPath" is passed, so the tiles appear from the top with nothing selected.
void GXTextureBrowserView::loadDefaultIKBrowserData()
{
    loadIKBrowserWithInfo({{QStringLiteral("paths"), QStringList{m_folders.vectorTiles}}});
    m_isLoaded = true;
}

// Loads the collection for the current entry. An index of -1 is allowed and is read as a plain
// category without a folder, which leads to the remembered location. dropMimeData depends on this.
void GXTextureBrowserView::categoryPopUp()
{
    const int index = m_categoryPopUp->currentIndex();
    const int tag = index < 0 ? TagCategory : m_categoryPopUp->itemData(index, ControlAdditions::TagRole).toInt();
    // The collection keeps its pictures while the panel is open. If it is cancelled,
    // openPanelDidEnd moves the pop-up off this entry again.
    if (tag == TagChooseFolder) {
        showOpenPanel();
        return;
    }
    QString folder;
    if (tag == TagCustomFiles) {
        // The remembered files, those still there.
        QStringList files;
        for (const QString& file : m_categoryPopUp->itemData(index, ControlAdditions::RepresentedObjectRole).toStringList())
            if (QFileInfo(file).isFile())
                files << file;
        // The list may be empty if all the files are gone, and the collection is then emptied.
        emit textureControlsPageRequested(QStringLiteral("TEXTURE"));
        loadIKBrowserWithInfo({{QStringLiteral("paths"), files}});
        return;
    }
    if (tag == TagVectorTiles) {
        folder = m_folders.vectorTiles;
        emit textureControlsPageRequested(QStringLiteral("SMART_TEXTURE"));
    } else {
        QVariantMap info = index < 0 ? QVariantMap()
                                     : m_categoryPopUp->itemData(index, ControlAdditions::RepresentedObjectRole).toMap();
        // The folder is looked for in order: the entry's own, then the remembered texture
        // location, then the user's pictures folder.
        if (info.isEmpty())
            info = GXPreferencesController::recentTextureDictionary();
        folder = info.value(QStringLiteral("category")).toString();
        if (folder.isEmpty())
            folder = m_folders.pictures;
        emit textureControlsPageRequested(QStringLiteral("TEXTURE"));
    }
    loadIKBrowserWithInfo({{QStringLiteral("paths"), QStringList{folder}}});
}

void GXTextureBrowserView::showOpenPanel()
{
    // An installed runner takes the place of the chooser and is given the view. Nothing more is
    // done here in that case.
    if (m_openPanelRunner) {
        m_openPanelRunner(this);
        return;
    }
    // A folder, or picture files, several at once.
    QStringList patterns;
    // Each type becomes a name pattern, "png" giving "*.png", and together they form a filter such
    // as "Pictures (*.png *.jpg)".
    for (const QString& type : ImageAdditions::imageFileTypesEx())
        patterns << QStringLiteral("*.") + type;
    // The answer can arrive after the view has been deleted, so the callback checks a guarded
    // pointer. An empty choice is passed on as a cancelled panel.
    QPointer<GXTextureBrowserView> self(this);
    GXFolderChooser::open(window(), GXFolderChooser::Mode::FolderOrFiles,
                          StringAdditions::localizedString(QStringLiteral("Pictures")) + QStringLiteral(" (") +
                              patterns.join(QLatin1Char(' ')) + QLatin1Char(')'),
                          [self](const QStringList& chosen) {
                              if (self)
                                  self->openPanelDidEnd(!chosen.isEmpty(), chosen);
                          });
}

// Stores the choice first, then rebuilds the pop-up from the settings, then shows the pictures. A
// cancelled panel changes no settings.
void GXTextureBrowserView::openPanelDidEnd(bool accepted, const QStringList& paths)
{
    if (!accepted) {
        // Choosing the open entry has already moved the pop-up onto it, so the remembered index is
        // put back, or the first entry if that index no longer fits.
        const qint64 index = defaults().integerForKey(m_categoryList.categoryIndexKey);
        const QSignalBlocker blocker(m_categoryPopUp);
        m_categoryPopUp->setCurrentIndex(index >= 0 && index < m_categoryPopUp->count() ? int(index) : 0);
        return;
    }
    // One folder is remembered as the custom folder; files (one or
    // several) as the custom files. Either replaces the other.
    int tag = TagCustomFiles;
    QStringList shown;
    const QString folderKey = GXEnvironment::recentsFolderKey(m_categoryList.recentsPrefix);
    const QString filesKey = GXEnvironment::recentsFilesKey(m_categoryList.recentsPrefix);
    // Only a single folder counts as the custom folder. Several paths take the other branch, even
    // if all of them are folders.
    if (paths.size() == 1 && isFolder(paths.first())) {
        const QString folder = QFileInfo(paths.first()).absoluteFilePath();
        defaults().removeObjectForKey(filesKey);
        defaults().setObject(RVSecurityScopedBookmark::bookmarkDataForPath(folder), folderKey);
        tag = TagCustomFolder;
        shown = {folder};
    } else {
        QVariantList files;
        // Folders within a multiple choice are not remembered, but they stay in the shown list,
        // where picturePaths expands them.
        for (const QString& path : paths)
            if (QFileInfo(path).isFile())
                files << RVSecurityScopedBookmark::bookmarkDataForPath(path);
        shown = paths;
        // Nothing here can be remembered, so the stored folder or files and the pop-up are left
        // alone and the paths are merely shown.
        if (files.isEmpty()) {
            loadIKBrowserWithInfo({{QStringLiteral("paths"), paths}});
            return;
        }
        defaults().removeObjectForKey(folderKey);
        defaults().setObject(files, filesKey);
    }
    // This must follow the writes above, because categoriesFor reads the new custom entry from the
    // settings. The entry's index is known only after the refill.
    fillTextureCatalogPopUpButton();
    for (int i = 0; i < m_categoryPopUp->count(); ++i) {
        if (m_categoryPopUp->itemData(i, ControlAdditions::TagRole).toInt() == tag) {
            // The position is stored, separators included, so that a later cancelled panel can
            // return to it.
            defaults().setInteger(i, m_categoryList.categoryIndexKey);
            const QSignalBlocker blocker(m_categoryPopUp);
            m_categoryPopUp->setCurrentIndex(i);
            break;
        }
    }
    loadIKBrowserWithInfo({{QStringLiteral("paths"), shown}});
}

// Handles the texture folder, the vector tiles and the selected category. Other tags return
// without changing anything. The "selectedPath" key is passed even when selectPath is empty, and
// in that case the first picture gets selected.
void GXTextureBrowserView::loadIKBrowserWithTag(int tag, const QString& selectPath)
{
    QString folder;
    if (tag == TagTextureFolder) {
        folder = PathNames::appendingPathComponent(m_folders.textureRoot, QStringLiteral("Textures"));
    } else if (tag == TagVectorTiles) {
        folder = m_folders.vectorTiles;
    } else if (tag == TagSelectedCategory) {
        const int index = m_categoryPopUp->currentIndex();
        if (index >= 0)
            folder = m_categoryPopUp->itemData(index, ControlAdditions::RepresentedObjectRole)
                         .toMap()
                         .value(QStringLiteral("category"))
                         .toString();
        if (folder.isEmpty())
            folder = GXPreferencesController::recentTextureDictionary().value(QStringLiteral("category")).toString();
        if (folder.isEmpty())
            folder = m_folders.pictures;
        // Called without files, this hides the file catalogue and puts the folder in the path
        // label.
        changeFinderCategory(folder, {});
    } else {
        return;
    }
    loadIKBrowserWithInfo({{QStringLiteral("paths"), QStringList{folder}}, {QStringLiteral("selectedPath"), selectPath}});
}

// The common end of all loading routes. "paths" may hold folders, files, strings or file URLs. The
// mere presence of "selectedPath" matters, since it decides whether anything is selected at the
// end.
void GXTextureBrowserView::loadIKBrowserWithInfo(const QVariantMap& info)
{
    QStringList paths;
    for (const QVariant& entry : info.value(QStringLiteral("paths")).toList()) {
        const QUrl url = entry.toUrl();
        paths << (url.isLocalFile() ? url.toLocalFile() : entry.toString());
    }
    // A value that is no list, such as one plain string, gives nothing above. Here it becomes a
    // list with one path.
    if (paths.isEmpty())
        paths = info.value(QStringLiteral("paths")).toStringList();
    m_images = picturePaths(paths);

    // Earlier requests know only their row number. Renewing the loader before the model changes
    // keeps an old picture from landing on a new item with the same row.
    m_thumbnailLoader.renew();
    // This also drops the selection, so a caller that needs the selected path has to read it
    // beforehand.
    m_model->clear();
    // One item is appended for each path, in order, so row n of the model is always m_images[n].
    // Selection and thumbnails both rely on this.
    for (const QString& path : std::as_const(m_images)) {
        auto* item = new QStandardItem(
            StringAdditions::humanReadableTitle(PathNames::deletingPathExtension(PathNames::lastPathComponent(path))));
        item->setData(path, PathRole);
        item->setEditable(false);
        m_model->appendRow(item);
    }
    requestThumbnails();

    if (info.contains(QStringLiteral("selectedPath"))) {
        const QString wanted = info.value(QStringLiteral("selectedPath")).toString();
        const qsizetype row = m_images.indexOf(wanted);
        // A wanted picture that is not in the list gives way to the first one.
        // updateControlsForReference corrects this afterwards for its own case.
        if (row >= 0)
            selectCollectionPath(wanted);
        else if (!m_images.isEmpty())
            selectCollectionPath(m_images.first());
    } else {
        m_collectionView->clearSelection();
        m_collectionView->scrollToTop();
    }
}

void GXTextureBrowserView::requestThumbnails()
{
    // Thumbnails load on the shared queue as QImages; each arrives on the
    // main thread and is dropped when another load has begun since.
    for (int row = 0; row < m_images.size(); ++row) {
        // The path is copied for the worker, because the list may be replaced while the picture is
        // still being read.
        const QString path = m_images.at(row);
        m_thumbnailLoader.load([path] { return loadThumbnail(path, kThumbnailSize); },
                               [this, row](const QImage& image) { thumbnailArrived(row, image); });
    }
}

// The count also goes up for a picture that could not be read. Such an item keeps its title and
// gets no image.
void GXTextureBrowserView::thumbnailArrived(int row, const QImage& image)
{
    QStandardItem* item = m_model->item(row);
    if (!item)
        return;
    ++m_loadedThumbnails;
    // A QPixmap may be made only on the main thread, so the conversion waits until here.
    if (!image.isNull())
        item->setData(QPixmap::fromImage(image), Qt::DecorationRole);
}

void GXTextureBrowserView::waitForThumbnails()
{
    // Bounded all the same, so that a stuck file cannot hang a test.
    constexpr int kTextureBrowserWaitMs = 60000;
    m_thumbnailLoader.waitForAll(kTextureBrowserWaitMs);
}

// A path that is not listed clears the selection. The layer itself is not changed here.
void GXTextureBrowserView::selectCollectionPath(const QString& path)
{
    const qsizetype row = m_images.indexOf(path);
    if (row < 0) {
        m_collectionView->clearSelection();
        return;
    }
    const QModelIndex index = m_model->index(int(row), 0);
    m_collectionView->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    m_collectionView->scrollTo(index, QAbstractItemView::EnsureVisible);
}

// Gives the path kept in the first selected item, or an empty string when the list or the
// selection is empty.
QString GXTextureBrowserView::selectedPath() const
{
    if (m_images.isEmpty() || !m_collectionView->selectionModel())
        return {};
    const QModelIndexList rows = m_collectionView->selectionModel()->selectedIndexes();
    if (rows.isEmpty())
        return {};
    return rows.first().data(PathRole).toString();
}

bool GXTextureBrowserView::selectItemWithTag(int tag)
{
    const QSignalBlocker blocker(m_categoryPopUp);
    // Separators have no tag, and their missing value would read as 0. The null test keeps them
    // from matching a tag of 0. The first entry with the tag wins, and without one the pop-up
    // stays as it is.
    for (int i = 0; i < m_categoryPopUp->count(); ++i)
        if (!m_categoryPopUp->itemData(i, ControlAdditions::TagRole).isNull() &&
            m_categoryPopUp->itemData(i, ControlAdditions::TagRole).toInt() == tag) {
            m_categoryPopUp->setCurrentIndex(i);
            return true;
        }
    return false;
}

// The title must match the whole entry text, case included. Callers therefore pass the localized
// title, not the folder name.
bool GXTextureBrowserView::selectItemWithTitle(const QString& title)
{
    const int index = m_categoryPopUp->findText(title);
    if (index < 0)
        return false;
    const QSignalBlocker blocker(m_categoryPopUp);
    m_categoryPopUp->setCurrentIndex(index);
    return true;
}

// Empty without a controller, a layer or a 2D style. resolveReference then uses the default
// picture's reference.
QString GXTextureBrowserView::currentTextureReference() const
{
    GX3Layer* layer = m_styleController ? m_styleController->currentLayer() : nullptr;
    return layer && layer->styleUnit2D() ? layer->styleUnit2D()->textureUnit()->dataRef() : QString();
}

void GXTextureBrowserView::updateControlsWithImage(const QImage& texture)
{
    updateControlsForReference(currentTextureReference(), !texture.isNull());
}

// Only whether there is a picture matters: the layer's own is not drawn.
void GXTextureBrowserView::updateControlsWithImage(const Image& texture)
{
    updateControlsForReference(currentTextureReference(), !texture.isNull());
}

void GXTextureBrowserView::updateControlsForReference(const QString& dataRef, bool hasTexture)
{
    // Shown, never applied: selecting in code does not change the layer.
    const Resolution shown = resolveReference(m_folders, customFolder(), dataRef, hasTexture, selectedPath());
    // The pop-up is set by tag or by title. If neither finds an entry, it keeps its present
    // choice.
    if (shown.tag >= 0)
        selectItemWithTag(shown.tag);
    else if (!shown.categoryTitle.isEmpty())
        selectItemWithTitle(shown.categoryTitle);
    if (!shown.paths.isEmpty()) {
        QVariantMap info{{QStringLiteral("paths"), shown.paths}};
        if (!shown.selectedPath.isEmpty())
            info.insert(QStringLiteral("selectedPath"), shown.selectedPath);
        loadIKBrowserWithInfo(info);
    }
    // Repeats the selection on purpose. When the wanted picture is missing, loadIKBrowserWithInfo
    // has selected the first one, and selectCollectionPath now clears that again, so no other
    // picture passes for the layer's.
    if (shown.selectedPath.isEmpty())
        m_collectionView->clearSelection();
    else
        selectCollectionPath(shown.selectedPath);
}

// Redraws the selected SVG tile in the given colour and keeps the result in m_tilePicture. That
// picture is cleared first, so it stays null when nothing is selected, the file is no SVG, or it
// cannot be opened or parsed.
void GXTextureBrowserView::setKeyColor(const QColor& color)
{
    m_tilePicture = QImage();
    const QString path = selectedPath();
    if (path.isEmpty() || PathNames::pathExtension(path).compare(QLatin1String("svg"), Qt::CaseInsensitive) != 0)
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // At most 64 MiB, or 67,108,864 bytes, are read into memory.
    auto rep = GXSVGImageRep::imageRepWithData(file.read(64 * 1024 * 1024));
    if (!rep) {
        qCWarning(lcTextureBrowser) << "not an SVG drawing" << path << rep.error();
        return;
    }
    // An invalid colour is the way to ask for the drawing's own colours.
    if (color.isValid())
        rep.value()->setKeyColor(color);
    else
        rep.value()->resetKeyColor();
    // Each side is held between 1 and 4096 on its own: 0 x 30 becomes 1 x 30, and 8000 x 2000
    // becomes 4096 x 2000. The image therefore never has an empty side, and its memory is bounded.
    const QSize size = rep.value()->size().toSize().expandedTo(QSize(1, 1)).boundedTo(QSize(4096, 4096));
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    rep.value()->drawInRect(painter, QRectF(QPointF(), QSizeF(size)));
    // Drawing has to be finished before the image is copied into the member, since an image still
    // being painted on should not be shared.
    painter.end();
    m_tilePicture = picture;
    updateControlsWithImage(picture);
}

// Switches only the controls named here, and the collection view keeps its state.
// QWidget::setEnabled is not virtual, so a call through a QWidget pointer does not come here.
void GXTextureBrowserView::setEnabled(bool enabled)
{
    m_categoryPopUp->setEnabled(enabled);
    m_openButton->setEnabled(enabled);
    m_filesCatalogMatrix->setEnabled(enabled);
    m_pathLabel->setEnabled(enabled);
}

// Calls for another view, with same false or without a valid index are ignored.
void GXTextureBrowserView::collectionViewDidSelectItems(GXCollectionView* view, bool same, const QModelIndex& pressed)
{
    if (view != m_collectionView || !same || !pressed.isValid())
        return;
    // Selecting comes before the layer is changed. If that change leads back to
    // updateControlsWithImage, the path is already the selected one and no reload is needed.
    m_collectionView->selectionModel()->select(pressed, QItemSelectionModel::ClearAndSelect);
    const QString path = pressed.data(PathRole).toString();
    if (path.isEmpty())
        return;
    emit texturePicked(path);
    if (m_styleController)
        m_styleController->changeTextureWithPath(path);
}

// ---- Drops ----------------------------------------------------------------------------------

bool GXTextureBrowserView::acceptsMimeData(const QMimeData* data) const
{
    // A rough test for the start of a drag. Whether a URL is a local picture file is decided only
    // in dropMimeData.
    return data && (data->hasImage() || data->hasUrls());
}

// Shows the file alone in the file catalogue and remembers its folder. That memory is what
// categoryPopUp falls back on when no entry is selected.
void GXTextureBrowserView::showDroppedFile(const QString& file)
{
    const QString folder = PathNames::deletingLastPathComponent(file);
    changeFinderCategory(folder, {file});
    GXPreferencesController::setRecentTextureCategory(folder, {file});
}

// Shows the file as a drop would, but leaves the remembered location unchanged.
void GXTextureBrowserView::setOneFilename(const QString& path)
{
    changeFinderCategory(PathNames::deletingLastPathComponent(path), {path});
}

// Shows those entries that lie inside the folder, named relative to it. For "/a" the entry
// "/a/sub/leaf.png" is named "sub/leaf.png" with the hint "leaf". Without entries the catalogue is
// hidden and only the path label changes.
void GXTextureBrowserView::changeFinderCategory(const QString& folder, const QStringList& entries)
{
    QList<GXPictCatalogEntry> shown;
    // The closing slash makes the prefix end at a folder boundary, so "/a/Leaf" does not take in
    // "/a/Leaf2/x.png".
    const QString inside = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const QString& path : entries) {
        if (!path.startsWith(inside))
            continue;
        const QString name = path.mid(inside.size());
        if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
            continue;
        GXPictCatalogEntry entry;
        entry.name = name;
        entry.hint = PathNames::deletingPathExtension(PathNames::lastPathComponent(name));
        shown << entry;
    }
    m_filesCatalogMatrix->changeBySearch(shown, folder);
    m_filesCatalogMatrix->scrollToTop();
    // The count is read after changeBySearch, since it depends on the entries just handed over.
    m_filesCatalogMatrix->setVisible(m_filesCatalogMatrix->imagesCount() > 0);
    m_pathLabel->setText(abbreviateTilde(folder));
    m_pathLabel->setToolTip(m_pathLabel->text());
}

// Answers whether something was taken from the drop. Image data goes before URLs: if it is present
// but unreadable, the drop is refused without looking at the URLs.
bool GXTextureBrowserView::dropMimeData(const QMimeData* data)
{
    if (!data)
        return false;
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (image.isNull())
            return false;
        // Kept as a file of the container's temporary pictures.
        const QString file = GXWorkspace::nextTempFilePath(QStringLiteral("dropped.png"));
        if (file.isEmpty() || !image.save(file, "PNG")) {
            qCWarning(lcTextureBrowser) << "could not keep the dropped picture";
            return false;
        }
        // A dropped image appears in the file catalogue only. The pop-up and the collection are
        // left as they were.
        showDroppedFile(file);
        return true;
    }
    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        // Only the first URL counts. It must be a local, existing file with a picture extension,
        // or the drop is refused.
        const QString first = urls.isEmpty() || !urls.first().isLocalFile() ? QString() : urls.first().toLocalFile();
        if (first.isEmpty() || !StringAdditions::hasImageExtention(first) || !QFileInfo(first).isFile())
            return false;
        showDroppedFile(first);
        // No category stands for dropped files: with none selected the
        // collection shows the remembered location, the file's folder.
        if (!selectItemWithTag(TagDroppedFiles)) {
            const QSignalBlocker blocker(m_categoryPopUp);
            m_categoryPopUp->setCurrentIndex(-1);
        }
        // With the index at -1 this loads the folder that showDroppedFile has just remembered, so
        // the order of these calls matters.
        categoryPopUp();
        return true;
    }
    return false;
}

void GXTextureBrowserView::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag that is not accepted here brings no drop event to this view.
    if (acceptsMimeData(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void GXTextureBrowserView::dropEvent(QDropEvent* event)
{
    dropMimeData(event->mimeData());
    // Reporting a copy keeps the source from deleting its data, as it might after a move.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// ---- Copy ------------------------------------------------------------------------------------

QMenu* GXTextureBrowserView::createContextMenu(QWidget* parent)
{
    // Copy has to stay the first action, because the context menu handler connects and enables it
    // by position.
    auto* menu = new QMenu(parent);
    QAction* copy = menu->addAction(StringAdditions::localizedString(QStringLiteral("Copy")));
    copy->setObjectName(QStringLiteral("copyTexture"));
    return menu;
}

// True only when the selected layer has a 2D style that is filled with a texture. The menu uses it
// to enable Copy, and copyTexture tests it again.
bool GXTextureBrowserView::canCopyTexture() const
{
    GX3Layer* layer = m_styleController ? m_styleController->currentLayer() : nullptr;
    return layer && layer->styleUnit2D() && layer->styleUnit2D()->fillType() == GX3StyleUnit2D::FillTexture;
}

void GXTextureBrowserView::copyTexture()
{
    if (!m_styleController || !canCopyTexture())
        return;
    // The controller hands out its window as a plain object, so the cast decides. If it is not a
    // GXWindowController, nothing is copied.
    if (auto* window = qobject_cast<GXWindowController*>(m_styleController->windowControllerObject()))
        window->copyTextureParamInfo(this);
}

// Only "dataRef" is answered, and other names get an untouched info. The key path is filled in
// even without a layer, but unitObject is set only when the layer has a 2D style.
GXTextureParameters::BindingInfo GXTextureBrowserView::infoForBinding(const QString& binding) const
{
    GXTextureParameters::BindingInfo info;
    if (binding != QLatin1String("dataRef"))
        return info;
    info.keyPath = QStringLiteral("selected.styleUnit2D.textureUnit.dataRef");
    GX3Layer* layer = m_styleController ? m_styleController->currentLayer() : nullptr;
    if (layer && layer->styleUnit2D())
        info.unitObject = layer->styleUnit2D()->textureUnit();
    return info;
}
