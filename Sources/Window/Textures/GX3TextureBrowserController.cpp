/*
 * Runs the picture-choosing pop-over of a document window: a stack of pages for the named kinds
 * plus one page that the spray and relief kinds share. Showing a kind builds the pages on first
 * use, fills the category pop-up and loads a folder's pictures into a list kept per kind, which
 * the page's grid shows through its model. A click on a thumbnail becomes a reference to the file,
 * which goes to the material pane, the style controller, the spray browser or the document,
 * depending on the kind. Chosen categories and custom folders are kept in the user defaults under
 * keys built from the kind. The pages must be loaded before a group is looked up, since until then
 * a lookup finds nothing.
 */
#include "Sources/Window/Textures/GX3TextureBrowserController.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/Binding.h"
#include "Platform/Foundation/KeyValue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PathNames.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/ContentFolderPopUp.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Controls/GXFolderChooser.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Shading/GX3ShaderUnit.h"
#include "Sources/Core3/Style2D/GX3MaskUnit.h"
#include "Sources/Core3/Style2D/GX3PictureSprayUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/RVSecurityScopedBookmark.h"
#include "Sources/Environment/TextureMaterialItem.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/ImageAdditions.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/StyleInspector/GX3MaterialUnitController.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Sources/Window/Textures/GXSprayPresetsBrowser.h"
#include "Sources/Window/Textures/GXTextureItemListModel.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcTextureBrowserPopover, "glyphex.window.texturebrowser.popover")

namespace {

// bindKindControls appends the material unit's property to this, so the closing dot belongs to it.
// The path starts at the window controller, which the binding takes as its source.
const QString kTextureBrowserSelection = QStringLiteral("selectedLayersController.selection.");

// The named groups; the spray and relief kinds use "Browser".
const QStringList& textureBrowserGroupKeys()
{
    // The order is a contract: positions 0 to 5 are the tags that textureBrowserIdentifierForTag
    // and tagForTextureBrowserIdentifier exchange, and the pages are stacked in this order. The
    // shared group comes last, at position 6, which is also the tag given to identifiers that are
    // not listed. A new named group therefore needs both range checks changed as well.
    static const QStringList keys = {
        GX3TextureBrowserController::TextureItemsIdentifier,
        GX3TextureBrowserController::EnvironmentMapItemsIdentifier,
        GX3TextureBrowserController::NormalMapItemsIdentifier,
        GX3TextureBrowserController::ReflectionMapItemsIdentifier,
        GX3TextureBrowserController::DistortionEffectTextureItemsIdentifier,
        GX3TextureBrowserController::ParticleItemsIdentifier,
        GX3TextureBrowserController::SharedGroupIdentifier,
    };
    return keys;
}

// Drops repeats after lower-casing and keeps the first place of a type: "PNG", "png", "JPG" gives
// "png", "jpg". File extensions are lower-cased too before they are looked up in such a list.
QStringList textureBrowserLowerCased(const QStringList& types)
{
    QStringList lower;
    for (const QString& type : types)
        if (!lower.contains(type.toLower()))
            lower << type.toLower();
    return lower;
}

// "prefix/" before each sub-folder name of `folder`, sorted without case.
QStringList textureBrowserSubfolderPaths(const QString& folder, const QString& prefix, bool localizedOrder)
{
    QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    // A leading dot hides a folder on Unix but not on Windows, where QDir lists it like the
    // others, so such names are taken out by hand.
    names.erase(std::remove_if(names.begin(), names.end(), [](const QString& n) { return n.startsWith('.'); }),
                names.end());
    // With localizedOrder the comparison uses the translated titles, yet the returned paths keep
    // the real folder names. The order can therefore look unsorted when the raw paths are read,
    // while it is right for the titles.
    std::sort(names.begin(), names.end(), [localizedOrder](const QString& a, const QString& b) {
        if (localizedOrder)
            return StringAdditions::localizedIconTableString(a).compare(StringAdditions::localizedIconTableString(b),
                                                                         Qt::CaseInsensitive) < 0;
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    QStringList paths;
    for (const QString& name : names)
        paths << prefix + name;
    return paths;
}

} // namespace

// ---- Tables -------------------------------------------------------------------------------------

GX3TextureBrowserController::Folders GX3TextureBrowserController::Folders::workspace()
{
    // The values fill the members by position, so this order (textures, particles, normal maps)
    // has to follow the declaration of Folders.
    return {GXWorkspace::texturesFolder(), GXWorkspace::particlesFolder(), GXWorkspace::normalTexturesFolder()};
}

// Works as a table from the kind to what importPaths needs; normalMapTag matters for the normal
// map kind alone, where 1 means bump maps. Some branches set the categories to an empty list and
// others leave them at their default. Keep that difference when editing, because the value is
// passed on to the request unchanged.
GX3TextureBrowserController::CategorySource
GX3TextureBrowserController::categorySourceFor(const QString& kind, int normalMapTag, const Folders& folders)
{
    CategorySource source;
    // openPanelDidEnd stores a custom folder or files under keys made from the same prefix and
    // then refills the pop-up with this one. If the two spellings drift apart, the chosen folder
    // no longer turns up as an entry.
    source.recentsPrefix = QStringLiteral("Recent%1Custom").arg(kind);
    const QString fx = QStringLiteral("fx"), normals = QStringLiteral("Normals"), env = QStringLiteral("3DEnvironment"),
                  pano = QStringLiteral("3DPanoramas"), masks = QStringLiteral("Masks"), mask2 = QStringLiteral("Mask_2"),
                  brush = QStringLiteral("Brush"), noTile = QStringLiteral("Images No Tile"),
                  vector = QStringLiteral("Vector_tile"), reflection = QStringLiteral("ReflectionMaps"),
                  particles = QStringLiteral("Particles");
    if (kind == TextureItemsIdentifier) {
        source.ignoreList = {fx, normals, env, pano, masks, mask2, brush, noTile, vector, reflection, particles};
    } else if (kind == EnvironmentMapItemsIdentifier) {
        source.paths = {env, pano};
        source.categories = QStringList();
    } else if (kind == NormalMapItemsIdentifier) {
        // Bump and normal maps get separate prefixes, "_BumpMap_Custom" and "_NormalMap_Custom",
        // so that each remembers its own custom folder. Bump maps come from the mask folders,
        // normal maps from the sub-folders of the normals folder, read anew at each call.
        if (normalMapTag == 1) {
            source.recentsPrefix = QStringLiteral("Recent%1_BumpMap_Custom").arg(kind);
            source.paths = {masks, mask2};
            source.ignoreList = {fx, normals, env, pano, noTile, vector, particles, masks, mask2};
        } else {
            source.recentsPrefix = QStringLiteral("Recent%1_NormalMap_Custom").arg(kind);
            source.paths = textureBrowserSubfolderPaths(folders.normals, QStringLiteral("Normals/"), false);
            source.categories = QStringList();
            source.ignoreList = {fx, normals, env, pano, masks, mask2, noTile, vector, reflection};
        }
    } else if (kind == ReflectionMapItemsIdentifier) {
        source.paths = {masks, mask2};
        source.ignoreList = {fx, normals, env, pano, masks, mask2, noTile, vector, particles};
    } else if (kind == DistortionEffectTextureItemsIdentifier) {
        source.paths = {masks, mask2};
        source.ignoreList = {fx, masks, mask2, env, pano, normals, particles};
    } else if (kind == ParticleItemsIdentifier) {
        source.paths = textureBrowserSubfolderPaths(folders.particles, QStringLiteral("Particles/"), true);
        source.categories = QStringList();
    } else if (kind == PictureSprayDistrMapItemsIdentifier || kind == ShaderReliefItemsIdentifier
               || kind == PictureSprayColorizeMapItemsIdentifier) {
        // The shared kinds list the library's categories in the "Images"
        // submenu, their default category among them.
        if (kind == PictureSprayColorizeMapItemsIdentifier) {
            source.paths = {noTile};
            source.ignoreList = {fx, env, pano, brush, normals, noTile, vector, reflection, particles};
        } else {
            source.paths = {masks, mask2};
            source.ignoreList = {fx, masks, mask2, env, pano, normals, noTile, vector, reflection, particles};
        }
        // The empty prefix gives plain top-level folder names, relative to the textures folder as
        // changeCategoryWithName expects them.
        source.categories = textureBrowserSubfolderPaths(folders.textures, QString(), true);
    } else {
        source.ignoreList = {fx, normals, env, pano, masks, noTile, vector, reflection, particles};
    }
    return source;
}

// Gives the folder opened when a kind is shown after a different one. The values are relative to
// the textures folder, so "Normals/Stones" means the folder Stones inside Normals; a kind without
// a line of its own, such as the spray and relief kinds, gets "Images".
QString GX3TextureBrowserController::defaultPathForTextureBrowserWithIdentifier(const QString& identifier)
{
    if (identifier == TextureItemsIdentifier)
        return QStringLiteral("Grunge");
    if (identifier == EnvironmentMapItemsIdentifier)
        return QStringLiteral("3DEnvironment");
    if (identifier == NormalMapItemsIdentifier)
        return QStringLiteral("Normals/Stones");
    if (identifier == ReflectionMapItemsIdentifier || identifier == DistortionEffectTextureItemsIdentifier)
        return QStringLiteral("Masks");
    if (identifier == ParticleItemsIdentifier)
        return QStringLiteral("Particles/Leaves");
    return QStringLiteral("Images");
}

// Tags outside 0 to 5, negative ones included, give the shared group. The way there and back is
// thus not lossless: a spray kind becomes tag 6 and comes back as the shared identifier, which
// toggleBrowserViewRepresentationMode uses to bring such kinds under one name.
QString GX3TextureBrowserController::textureBrowserIdentifierForTag(int tag)
{
    if (tag >= 0 && tag <= 5)
        return textureBrowserGroupKeys().at(tag);
    return SharedGroupIdentifier;
}

int GX3TextureBrowserController::tagForTextureBrowserIdentifier(const QString& identifier)
{
    const qsizetype index = textureBrowserGroupKeys().indexOf(identifier);
    return index >= 0 && index <= 5 ? int(index) : 6;
}

// ---- Life -------------------------------------------------------------------------------------

GX3TextureBrowserController::GX3TextureBrowserController(Folders folders, UserDefaults* defaults)
    : m_folders(std::move(folders)), m_defaults(defaults)
{
}

GX3TextureBrowserController::~GX3TextureBrowserController()
{
    // The pop-over is created without a parent, so no other widget deletes it. The pages are its
    // children and go with it.
    delete m_popover;
}

GX3TextureBrowserController* GX3TextureBrowserController::sharedTextureBrowserForWindowController(GXWindowController* window)
{
    // The lookup returns a more general type, hence the cast, which gives null when the object is
    // not a texture browser. A shared browser found this way is pointed at the given window before
    // it is returned; with a null window it goes on serving the one it had.
    auto* shared = dynamic_cast<GX3TextureBrowserController*>(GXWindowController::sharedTextureBrowserForWindowController(window));
    if (shared && window)
        shared->setWindowController(window);
    return shared;
}

GXWindowController* GX3TextureBrowserController::windowController() const
{
    return m_windowController;
}

void GX3TextureBrowserController::setWindowController(GXWindowController* window)
{
    m_windowController = window;
}

UserDefaults& GX3TextureBrowserController::defaults() const
{
    // A store given to the constructor takes precedence over the workspace's defaults. Reads and
    // writes both go through here, so they cannot end up in different stores.
    return m_defaults ? *m_defaults : GXWorkspace::userDefaults();
}

bool GX3TextureBrowserController::isShown() const
{
    return m_popover && m_popover->isVisible();
}

void GX3TextureBrowserController::close()
{
    // Hiding keeps the pages, the loaded lists and the chosen category, so showing the same kind
    // again needs no refill.
    if (m_popover)
        m_popover->hide();
}

// Identifiers without a page of their own map to the shared page. Several kinds can thus use one
// grid and one pop-up, and the grid's represented object tells which of them is being shown.
QString GX3TextureBrowserController::groupKey(const QString& identifier) const
{
    return textureBrowserGroupKeys().contains(identifier) ? identifier : SharedGroupIdentifier;
}

// The result points into m_groups and is null when the page has not been built. Inserting a group
// may invalidate it; makeGroup inserts them while loadResources builds the pages, so callers that
// need the pages load them first and may then hold on to the pointer.
GX3TextureBrowserController::Group* GX3TextureBrowserController::groupFor(const QString& identifier)
{
    auto found = m_groups.find(groupKey(identifier));
    return found == m_groups.end() ? nullptr : &*found;
}

const GX3TextureBrowserController::Group* GX3TextureBrowserController::groupFor(const QString& identifier) const
{
    auto found = m_groups.constFind(groupKey(identifier));
    return found == m_groups.cend() ? nullptr : &*found;
}

QString GX3TextureBrowserController::kindOfGroup(const Group& group) const
{
    const QVariant object = group.grid->representedObject();
    // The distortion page keeps a map with the kind under "TextureBrowserIdentifier", because it
    // also stores which texture of the effect is edited; the other pages keep the kind as a plain
    // string. Converting a map to a string would give an empty kind, so the type is tested first.
    if (object.typeId() == QMetaType::QVariantMap)
        return object.toMap().value(QStringLiteral("TextureBrowserIdentifier")).toString();
    return object.toString();
}

QWidget* GX3TextureBrowserController::contentViewForTextureBrowserWithIdentifier(const QString& identifier) const
{
    const Group* group = groupFor(identifier);
    return group ? group->content : nullptr;
}

GXPopUpButton* GX3TextureBrowserController::categoryPopUpButtonForTextureBrowserWithIdentifier(const QString& identifier) const
{
    const Group* group = groupFor(identifier);
    return group ? group->popUp : nullptr;
}

// The menu belongs to the given parent and may outlive the browser, so the actions hold a guarded
// pointer to it. The window is read when an action is triggered and not when the menu is made, so
// copy and paste act on the window being served at that moment. With no browser or no window they
// do nothing.
QMenu* GX3TextureBrowserController::createContextMenu(GX3TextureBrowserController* browser, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("texturesContextMenu"));
    QAction* copy = menu->addAction(StringAdditions::localizedString(QStringLiteral("Copy")));
    QAction* paste = menu->addAction(StringAdditions::localizedString(QStringLiteral("Paste")));
    const QPointer<GX3TextureBrowserController> guarded(browser);
    QObject::connect(copy, &QAction::triggered, menu, [guarded, copy] {
        if (guarded && guarded->m_windowController)
            guarded->m_windowController->copyTextureParamInfo(copy);
    });
    QObject::connect(paste, &QAction::triggered, menu, [guarded, paste] {
        if (guarded && guarded->m_windowController)
            guarded->m_windowController->pasteTextureParamInfo(paste);
    });
    return menu;
}

QString GX3TextureBrowserController::selectedMaterialNameForBrowserView(GXCollectionView* view) const
{
    if (!view || !view->selectionModel())
        return {};
    QModelIndexList selected = view->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return {};
    // The selection model promises no order for its indexes. Sorting by row makes the uppermost
    // selected thumbnail the answer when several are selected.
    std::sort(selected.begin(), selected.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    auto* model = qobject_cast<GXTextureItemListModel*>(view->model());
    if (!model || selected.first().row() < 0 || size_t(selected.first().row()) >= model->items().size())
        return {};
    const auto& item = model->items()[size_t(selected.first().row())];
    const QVariant represented = item->representedObject();
    // The represented object wins when it holds text; otherwise the item's path stands in for it.
    const QString name = represented.isValid() && !represented.toString().isEmpty() ? represented.toString() : item->path();
    // The closing slash keeps a sibling folder out: with the textures in "/a/Textures", the file
    // "/a/Textures2/x.png" does not start with "/a/Textures/" and is returned as it is, while
    // "/a/Textures/Grunge/x.png" becomes "Grunge/x.png".
    const QString root = QDir::cleanPath(m_folders.textures) + QLatin1Char('/');
    if (!m_folders.textures.isEmpty() && QDir::cleanPath(name).startsWith(root))
        return QDir(m_folders.textures).relativeFilePath(name);
    return name;
}

GXCollectionView* GX3TextureBrowserController::collectionViewForTextureBrowserWithIdentifier(const QString& identifier) const
{
    const Group* group = groupFor(identifier);
    return group ? group->grid : nullptr;
}

QToolButton* GX3TextureBrowserController::representationModeButton(const QString& identifier) const
{
    const Group* group = groupFor(identifier);
    return group ? group->sizeButton : nullptr;
}

QString GX3TextureBrowserController::statusMessage() const
{
    return m_statusLabel ? m_statusLabel->text() : QString();
}

// An empty message hides the label, so it takes no room under the page. Before the views exist the
// call does nothing.
void GX3TextureBrowserController::setStatus(const QString& message)
{
    if (!m_statusLabel)
        return;
    m_statusLabel->setText(message);
    m_statusLabel->setVisible(!message.isEmpty());
}

// ---- The views ----------------------------------------------------------------------------------

void GX3TextureBrowserController::loadResources()
{
    // The views are built once, at the first call that needs them. Methods that touch a group call
    // this first, and later calls return here, which is what keeps pointers into the groups
    // usable.
    if (m_popover)
        return;
    m_popover = new QWidget(nullptr, Qt::Popup);
    m_popover->setObjectName(QStringLiteral("textureBrowserPopover"));
    auto* outer = new QVBoxLayout(m_popover);
    outer->setContentsMargins(6, 6, 6, 6);
    m_stack = new QStackedLayout;
    outer->addLayout(m_stack, 1);
    m_statusLabel = new QLabel(m_popover);
    m_statusLabel->setObjectName(QStringLiteral("textureBrowserStatus"));
    m_statusLabel->setWordWrap(true);
    m_statusLabel->hide();
    outer->addWidget(m_statusLabel);
    const QVariant stored = defaults().objectForKey(QStringLiteral("RecentTextureBrowserRepresentationMode"));
    // A stored value is forced into the two modes there are: 0 becomes 1 and 7 becomes 2. The
    // result is the starting point for a kind that has no stored mode of its own.
    if (stored.isValid())
        m_defaultRepresentationMode = unsigned(std::clamp<qint64>(stored.toLongLong(), 1, 2));
    for (const QString& key : textureBrowserGroupKeys())
        makeGroup(key);
}

// Builds one page and registers it under its key. The Group holds plain pointers to widgets that
// the page owns. The extra controls of the normal map, texture and environment pages are kept in
// members instead, because each of them exists on one page only.
void GX3TextureBrowserController::makeGroup(const QString& key)
{
    Group group;
    group.content = new QWidget(m_popover);
    group.content->setObjectName(key + QStringLiteral("_content"));
    auto* layout = new QVBoxLayout(group.content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    group.popUp = new GXPopUpButton(group.content);
    group.popUp->setObjectName(key + QStringLiteral("_categories"));
    row->addWidget(group.popUp, 1);
    group.sizeButton = new QToolButton(group.content);
    group.sizeButton->setObjectName(key + QStringLiteral("_gridSize"));
    group.sizeButton->setText(QStringLiteral("⊞"));
    group.sizeButton->setToolTip(StringAdditions::localizedString(QStringLiteral("Thumbnail Size")));
    row->addWidget(group.sizeButton);
    layout->addLayout(row);

    if (key == NormalMapItemsIdentifier) {
        auto* kinds = new QHBoxLayout;
        m_normalMapRadio = new QRadioButton(StringAdditions::localizedString(QStringLiteral("Normal Map")), group.content);
        m_normalMapRadio->setObjectName(QStringLiteral("normalMapRadio"));
        m_bumpMapRadio = new QRadioButton(StringAdditions::localizedString(QStringLiteral("Bump Map")), group.content);
        m_bumpMapRadio->setObjectName(QStringLiteral("bumpMapRadio"));
        auto* buttons = new QButtonGroup(group.content);
        buttons->addButton(m_normalMapRadio, 0);
        buttons->addButton(m_bumpMapRadio, 1);
        m_normalMapRadio->setChecked(true);
        // The button ids 0 and 1 are the tags that categorySourceFor understands. The signal comes
        // from a click and not from setChecked, so fillNormalMapCategoriesWithTag can set the
        // radio buttons without being called again through here.
        connect(buttons, &QButtonGroup::idClicked, this, [this](int tag) { normalMapRadioButtonChosen(tag); });
        kinds->addWidget(m_normalMapRadio);
        kinds->addWidget(m_bumpMapRadio);
        kinds->addStretch(1);
        layout->addLayout(kinds);
        auto* scale = new QHBoxLayout;
        scale->addWidget(new QLabel(StringAdditions::localizedString(QStringLiteral("Scale")), group.content));
        m_normalMapScaleSlider = new GXSlider(group.content);
        m_normalMapScaleSlider->setObjectName(QStringLiteral("normalMapScaleSlider"));
        m_normalMapScaleSlider->setMinValue(0);
        m_normalMapScaleSlider->setMaxValue(2);
        scale->addWidget(m_normalMapScaleSlider, 1);
        layout->addLayout(scale);
    }
    if (key == TextureItemsIdentifier) {
        auto* solid = new QHBoxLayout;
        solid->addWidget(new QLabel(StringAdditions::localizedString(QStringLiteral("Solid Color")), group.content));
        // This well is not bound to the layers: its action goes to textureSolidColorChosen, and
        // its colour is set by hand after a pick or when the page is shown. The tint well beside
        // it gets its value from bindKindControls.
        m_solidColorWell = new GXColorWell(group.content);
        m_solidColorWell->setObjectName(QStringLiteral("textureSolidColorWell"));
        m_solidColorWell->setColorSwatchInset(6);
        m_solidColorWell->setSendActionOnActivate(true);
        connect(m_solidColorWell, &GXColorWell::action, this,
                [this] { textureSolidColorChosen(m_solidColorWell->color()); });
        solid->addWidget(m_solidColorWell);
        solid->addSpacing(12);
        solid->addWidget(new QLabel(StringAdditions::localizedString(QStringLiteral("Tint")), group.content));
        m_textureOffsetColorWell = new GXColorWell(group.content);
        m_textureOffsetColorWell->setObjectName(QStringLiteral("textureOffsetColorWell"));
        solid->addWidget(m_textureOffsetColorWell);
        solid->addStretch(1);
        layout->addLayout(solid);
    }

    if (key == EnvironmentMapItemsIdentifier) {
        auto* tint = new QHBoxLayout;
        tint->addWidget(new QLabel(StringAdditions::localizedString(QStringLiteral("Tint")), group.content));
        m_environmentOffsetColorWell = new GXColorWell(group.content);
        m_environmentOffsetColorWell->setObjectName(QStringLiteral("environmentOffsetColorWell"));
        tint->addWidget(m_environmentOffsetColorWell);
        tint->addStretch(1);
        layout->addLayout(tint);
    }

    group.grid = new GXCollectionView(group.content);
    group.grid->setObjectName(key + QStringLiteral("_grid"));
    group.grid->setupLayout();
    group.grid->setItemSize(QSizeF(96, 115));
    group.grid->setMargin(QSizeF(8, 8));
    // As the grid's delegate, the browser receives the clicks in collectionViewDidSelectItems.
    group.grid->setDelegate(this);
    // Several particles can be chosen together, and pickItemAtRow switches single rows on and off.
    // The other kinds stand for one picture at a time.
    group.grid->setSelectionMode(key == ParticleItemsIdentifier ? QAbstractItemView::MultiSelection
                                                                : QAbstractItemView::SingleSelection);
    group.model = new GXTextureItemListModel(group.grid);
    group.grid->setModel(group.model);
    layout->addWidget(group.grid, 1);
    if (key == TextureItemsIdentifier) {
        QMenu* menu = createContextMenu(this, group.grid);
        group.grid->setContextMenuPolicy(Qt::CustomContextMenu);
        // A scroll area reports the position in the coordinates of its viewport, so it is mapped
        // from there and not from the grid itself. The menu is the context of the connection,
        // which therefore ends with the menu.
        connect(group.grid, &QWidget::customContextMenuRequested, menu,
                [grid = group.grid, menu](const QPoint& at) { menu->popup(grid->viewport()->mapToGlobal(at)); });
    }

    // The map leaves room for "TextureIdentifier", which is added when the page is shown for a
    // particular texture of the effect.
    if (key == DistortionEffectTextureItemsIdentifier)
        group.grid->setRepresentedObject(QVariantMap{{QStringLiteral("TextureBrowserIdentifier"), key}});
    else
        group.grid->setRepresentedObject(key);
    group.popUp->setProperty("representedObject", key);
    connect(group.sizeButton, &QToolButton::clicked, this, [this, key] {
        const Group* shown = groupFor(key);
        toggleBrowserViewRepresentationMode(key == SharedGroupIdentifier && shown ? kindOfGroup(*shown) : key);
    });
    m_stack->addWidget(group.content);
    // The group is stored by value, so this has to come after its pointers are filled in; anything
    // set on the local variable later would not reach the stored copy.
    m_groups.insert(key, group);
}

// ---- Showing --------------------------------------------------------------------------------------

void GX3TextureBrowserController::showTexturesOfKind(const QString& itemKind, const QPoint& at, QObject* delegate,
                                                     QWidget* sender)
{
    // The place of the pop-over follows from the sender. A delegate that is not a window
    // controller turns into null here, and the browser then keeps the window it already serves.
    Q_UNUSED(at);
    showTextureBrowserWithIdentifier(itemKind, qobject_cast<GXWindowController*>(delegate), sender);
}

void GX3TextureBrowserController::showTextureBrowserWithIdentifier(const QString& identifier,
                                                                   GXWindowController* delegate, QWidget* sender)
{
    if (identifier.isEmpty())
        return;
    loadResources();
    if (delegate)
        m_windowController = delegate;
    Group* group = groupFor(identifier);
    if (!group)
        return;
    if (!textureBrowserGroupKeys().contains(identifier)) {
        // The shared page takes on the kind it is about to show. Later clicks and category choices
        // read it back from here, so it must be set before the categories are filled.
        group->grid->setRepresentedObject(identifier);
        group->popUp->setProperty("representedObject", identifier);
    }
    // A kind different from the last one shown gets fresh categories and its default folder. The
    // same kind shown again keeps the pictures and the category the user left.
    if (identifier != m_recentBrowserIdentifier) {
        fillCategoriesForTextureBrowserWithIdentifier(identifier, 0);
        changeCategoryWithName(defaultPathForTextureBrowserWithIdentifier(identifier), identifier);
    }
    // A call while the pop-over is up closes it, so one button can both open and close it. The
    // remembered kind is left alone on this path.
    if (isShown()) {
        close();
        return;
    }
    int height = 640;
    bool leftOfSender = false;
    if (identifier == DistortionEffectTextureItemsIdentifier) {
        // The sender says which texture of the effect it stands for. That name and the sender
        // itself are kept for the pick, which hands both to the style controller.
        m_textureIdentifier = sender ? sender->property("representedObject").toString() : QString();
        m_previewImageView = sender;
        QVariantMap object = group->grid->representedObject().toMap();
        object.insert(QStringLiteral("TextureIdentifier"), m_textureIdentifier);
        group->grid->setRepresentedObject(object);
    } else if (identifier == ParticleItemsIdentifier) {
        leftOfSender = true;
    } else {
        bindKindControls(identifier);
        QWidget* window = m_windowController ? m_windowController->window() : nullptr;
        // Most kinds take nine tenths of the window's height: a window 1000 high gives 900.
        // Without a window the height is 0 here, and the lower limit of 320 set afterwards
        // applies; the distortion and particle pages stay at 640.
        height = window ? int(0.9 * window->frameGeometry().height()) : 0;
    }
    height = std::max(height, 320);
    setStatus(QString());
    m_stack->setCurrentWidget(group->content);
    const int width = std::max(m_popover->width(), 340);
    m_popover->resize(width, height);
    // Beside the sender: right of it, the particles left of it; kept on its screen.
    QPoint topLeft;
    if (sender) {
        const QPoint senderTop = sender->mapToGlobal(QPoint(0, 0));
        topLeft = leftOfSender ? senderTop - QPoint(width, 0) : senderTop + QPoint(sender->width(), 0);
        if (QScreen* screen = sender->screen()) {
            const QRect area = screen->availableGeometry();
            // The upper bound is raised to the left edge because std::clamp needs its upper bound
            // not to lie below the lower one, which a pop-over wider than the screen would cause.
            // On an area from 0 to 1919 with a width of 340, x stops at 1579, so a sender ending
            // at 1700 gets the pop-over over itself and not off the screen. The vertical line
            // works the same way.
            topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - width)));
            topLeft.setY(std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() - height)));
        }
    }
    m_popover->move(topLeft);
    m_popover->show();
    // The particles take their selection from the spray browser, while the other kinds take theirs
    // from the selected layer, which can change the category just opened. Without a canvas view
    // there is no layer to follow, and the page stays at the folder it has.
    if (identifier == ParticleItemsIdentifier)
        updateParticlesSelection();
    else if (m_windowController && m_windowController->view())
        updateControlsForTextureBrowserWithIdentifier(identifier);
    m_recentBrowserIdentifier = identifier;
}

// The binding of the kind shown before is deleted first, so that at most one of the three controls
// is tied to the layers. Kinds without such a control, or a browser without a window, end up with
// none. For textures the whole path reads
// "selectedLayersController.selection.styleUnit3D.materialUnit.textureOffsetColor".
void GX3TextureBrowserController::bindKindControls(const QString& identifier)
{
    // The kind's own control follows the selected layers of the window served.
    delete m_kindBinding.data();
    QObject* control = nullptr;
    QString keyPath;
    if (identifier == TextureItemsIdentifier) {
        control = m_textureOffsetColorWell;
        keyPath = QStringLiteral("textureOffsetColor");
    } else if (identifier == EnvironmentMapItemsIdentifier) {
        control = m_environmentOffsetColorWell;
        keyPath = QStringLiteral("environmentOffsetColor");
    } else if (identifier == NormalMapItemsIdentifier) {
        control = m_normalMapScaleSlider;
        keyPath = QStringLiteral("normalMapScale");
    }
    if (!control || !m_windowController)
        return;
    Binding::Options options;
    m_kindBinding = new Binding(control, "value", m_windowController,
                                kTextureBrowserSelection + QStringLiteral("styleUnit3D.materialUnit.") + keyPath, options);
}

// ---- Categories -----------------------------------------------------------------------------------

void GX3TextureBrowserController::fillCategoriesForTextureBrowserWithIdentifier(const QString& identifier, int tag)
{
    loadResources();
    // Normal maps have their own filler because the radio buttons must follow the tag; for other
    // kinds the tag makes no difference.
    if (identifier == NormalMapItemsIdentifier) {
        fillNormalMapCategoriesWithTag(tag);
        return;
    }
    Group* group = groupFor(identifier);
    if (!group)
        return;
    const CategorySource source = categorySourceFor(identifier, tag, m_folders);
    GXEnvironment::ContentFolderRequest request;
    request.paths = source.paths;
    request.categories = source.categories;
    request.ignoreList = source.ignoreList;
    request.recentsIdentifierPrefix = source.recentsPrefix;
    request.texturesFolder = m_folders.textures;
    request.defaults = &defaults();
    // The callback looks the group up again when an entry is chosen and does not hold on to the
    // group found above. A choice made by the user ends in changeCategoryPopUpButton with the
    // entry's object and tag.
    ContentFolderPopUp::importPaths(*group->popUp, request, [this, identifier](QComboBox&, const QVariant& object, int entryTag) {
        // The shared group's pop-up serves whichever kind it shows now.
        const Group* shown = groupFor(identifier);
        const QString kind = identifier == SharedGroupIdentifier || !textureBrowserGroupKeys().contains(identifier)
                                 ? (shown ? kindOfGroup(*shown) : identifier)
                                 : identifier;
        changeCategoryPopUpButton(kind, object, entryTag);
    });
}

// Rebuilds the entries for normal maps, or for bump maps when the tag is 1, and returns the
// defaults key under which that kind remembers its category. It opens no folder itself;
// normalMapRadioButtonChosen and updateControlsForTextureBrowserWithIdentifier do that afterwards.
QString GX3TextureBrowserController::fillNormalMapCategoriesWithTag(int tag)
{
    loadResources();
    Group* group = groupFor(NormalMapItemsIdentifier);
    const CategorySource source = categorySourceFor(NormalMapItemsIdentifier, tag, m_folders);
    GXEnvironment::ContentFolderRequest request;
    request.paths = source.paths;
    request.categories = source.categories;
    request.ignoreList = source.ignoreList;
    request.recentsIdentifierPrefix = source.recentsPrefix;
    request.texturesFolder = m_folders.textures;
    request.defaults = &defaults();
    ContentFolderPopUp::importPaths(*group->popUp, request, [this](QComboBox&, const QVariant& object, int entryTag) {
        changeCategoryPopUpButton(NormalMapItemsIdentifier, object, entryTag);
    });
    const bool bump = tag == 1;
    // The radio buttons are the record of which kind is active: the defaults keys, the custom
    // folder prefix and the kind sent along with a pick are all read from them. They must
    // therefore agree with the entries just filled in.
    m_bumpMapRadio->setChecked(bump);
    m_normalMapRadio->setChecked(!bump);
    // This has to spell the same key as recentCategoryKeyFor, which writes the value that is read
    // back with it.
    return QStringLiteral("Recent%1_%2_BrowserCategory").arg(NormalMapItemsIdentifier, bump ? QStringLiteral("BumpMap") : QStringLiteral("NormalMap"));
}

// The result is lower-cased and free of repeats. It decides which files of a category folder are
// listed; the custom files entry always uses the extended list.
QStringList GX3TextureBrowserController::fileTypesFor(const QString& identifier) const
{
    if (identifier == DistortionEffectTextureItemsIdentifier || identifier == ParticleItemsIdentifier
        || identifier == ShaderReliefItemsIdentifier)
        return textureBrowserLowerCased(ImageAdditions::imageFileTypesEx());
    return textureBrowserLowerCased(ImageAdditions::rasterImageFileTypes());
}

// Normal and bump maps remember their categories apart, by the radio button that is checked. While
// the buttons do not exist, the kind falls back to the general key.
QString GX3TextureBrowserController::recentCategoryKeyFor(const QString& identifier) const
{
    if (identifier == NormalMapItemsIdentifier && m_normalMapRadio) {
        if (m_normalMapRadio->isChecked())
            return QStringLiteral("Recent%1_NormalMap_BrowserCategory").arg(identifier);
        if (m_bumpMapRadio->isChecked())
            return QStringLiteral("Recent%1_BumpMap_BrowserCategory").arg(identifier);
    }
    return QStringLiteral("Recent%1BrowserCategory").arg(identifier);
}

// Opens a folder for a kind in a fixed order: move the pop-up, remember the name, reload the list,
// show it, then mark the layer's own picture. The name is either relative to the textures folder
// or an absolute path. An empty name changes nothing, and a folder that does not exist leaves an
// empty grid.
void GX3TextureBrowserController::changeCategoryWithName(const QString& name, const QString& identifier)
{
    loadResources();
    Group* group = groupFor(identifier);
    if (name.isEmpty() || !group)
        return;
    // The entry that carries the name; a named category of the submenu
    // selects the submenu's entry.
    int index = -1;
    for (int i = 0; i < group->popUp->count(); ++i)
        if (group->popUp->itemData(i, ControlAdditions::RepresentedObjectRole).toString() == name) {
            index = i;
            break;
        }
    // A relative name without an entry of its own belongs to the submenu, so the submenu's entry
    // is selected; if there is none, the first entry is, and an empty pop-up stays at -1. An
    // absolute path without an entry leaves the pop-up where it stands.
    const bool absolute = QDir::isAbsolutePath(name);
    if (index < 0 && !absolute) {
        index = ContentFolderPopUp::indexOfTag(*group->popUp, GXEnvironment::ContentFolderSubmenuTag);
        if (index < 0)
            index = group->popUp->count() > 0 ? 0 : -1;
    }
    if (index >= 0) {
        // With its signals blocked, the pop-up does not report this move to its listeners as a
        // change.
        const QSignalBlocker blocker(group->popUp);
        group->popUp->setCurrentIndex(index);
    }
    const QString folder = absolute ? name : PathNames::appendingPathComponent(m_folders.textures, name);
    // Just the last part is kept here, "Stones" for "Normals/Stones", whereas the defaults get the
    // full name, which is needed to open the folder again.
    m_currentCategory = PathNames::lastPathComponent(folder);
    defaults().setObject(name, recentCategoryKeyFor(identifier));

    // The lists are keyed by the kind itself and not by its group, so the kinds that share a page
    // still have separate lists.
    GXWorkspace::TextureMaterialItems& items = m_items[identifier];
    items.clear();
    if (QFileInfo(folder).isDir())
        GXWorkspace::addImagesWithPath(folder, false, items, fileTypesFor(identifier),
                                       identifier == NormalMapItemsIdentifier ? QString() : TextureMaterialItem::normalMapPrefix);
    showItemsOfKind(identifier);

    // The selected layer's choice, when it lies in this category.
    const QString current = selectedTextureNameForTextureBrowserIdentifier(identifier);
    // For a layer that uses "Grunge/rust.png", opening "Grunge" selects that file, while opening
    // another category clears the selection.
    if (!current.isEmpty() && name == PathNames::deletingLastPathComponent(current))
        selectPath(identifier, PathNames::appendingPathComponent(m_folders.textures, current));
    else
        group->grid->clearSelection();
}

// Must follow every change to a kind's list. A clicked row is used directly as an index into that
// list, so a model that still showed the old pictures would lead to the wrong file.
void GX3TextureBrowserController::showItemsOfKind(const QString& identifier)
{
    Group* group = groupFor(identifier);
    if (!group)
        return;
    group->model->setItems(m_items[identifier], m_folders.textures);
    group->grid->scrollToTop();
}

void GX3TextureBrowserController::selectPath(const QString& identifier, const QString& path)
{
    Group* group = groupFor(identifier);
    const int row = indexOfItemWithPath(path, identifier);
    if (!group || !group->grid->selectionModel())
        return;
    // The row comes from the kind's list but is selected in the model, so it has to exist in both.
    // A path that is not listed clears the selection, so that no unrelated picture stays marked.
    if (row < 0 || groupFor(identifier)->model->rowCount() <= row) {
        group->grid->clearSelection();
        return;
    }
    const QModelIndex index = group->model->index(row, 0);
    group->grid->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    group->grid->scrollTo(index, QAbstractItemView::EnsureVisible);
}

void GX3TextureBrowserController::changeCategoryPopUpButton(const QString& identifier, const QVariant& representedObject,
                                                            int tag)
{
    Group* group = groupFor(identifier);
    if (!group)
        return;
    // This returns before the index is stored below. The defaults therefore still hold the entry
    // used before, and openPanelDidEnd goes back to it when the dialog is cancelled.
    if (tag == GXEnvironment::ContentFolderChooseCustomTag) {
        runOpenPanel(identifier);
        return;
    }
    if (tag == GXEnvironment::ContentFolderCustomFilesTag) {
        QStringList files;
        const QStringList extended = textureBrowserLowerCased(ImageAdditions::imageFileTypesEx());
        // The entry carries a list of paths. A folder among them is replaced by the pictures in
        // it, and a file is kept when it exists and has a known type; the others are left out
        // without a message.
        for (const QString& path : representedObject.toStringList()) {
            if (QFileInfo(path).isDir()) {
                GXWorkspace::TextureMaterialItems inside;
                GXWorkspace::addImagesWithPath(path, false, inside, extended);
                for (const auto& item : inside)
                    files << item->path();
            } else if (extended.contains(PathNames::pathExtension(path).toLower()) && QFileInfo(path).isFile()) {
                files << path;
            }
        }
        GXWorkspace::TextureMaterialItems& items = m_items[identifier];
        items.clear();
        GXWorkspace::addImagesWithPathList(files, items);
        showItemsOfKind(identifier);
    } else {
        changeCategoryWithName(representedObject.toString(), identifier);
    }
    // Read after the category has been opened, because changeCategoryWithName may itself have
    // moved the pop-up to another entry.
    defaults().setInteger(group->popUp->currentIndex(), QStringLiteral("Recent%1BrowserCategoryIndex").arg(identifier));
    // Loading another category clears the grid's selection, so the pictures being sprayed are
    // marked again.
    if (identifier == ParticleItemsIdentifier)
        updateParticlesSelection();
}

void GX3TextureBrowserController::setTransient(bool transient)
{
    if (!m_popover)
        return;
    // While the file dialog is up the pop-over is a plain tool window, so
    // that working in the dialog does not close it.
    const bool shown = m_popover->isVisible();
    // Changing the window flags hides a widget in Qt. The position and the visible state are
    // therefore taken before the change and put back after it.
    const QPoint at = m_popover->pos();
    m_popover->setWindowFlags(transient ? Qt::Popup : Qt::Tool | Qt::FramelessWindowHint);
    m_popover->move(at);
    if (shown)
        m_popover->show();
}

void GX3TextureBrowserController::runOpenPanel(const QString& identifier)
{
    setTransient(false);
    // An installed runner replaces the dialog. It has to report back through openPanelDidEnd, on
    // cancel as well, because that is where the pop-over turns from a tool window into a pop-up
    // again.
    if (m_openPanelRunner) {
        m_openPanelRunner(identifier);
        return;
    }
    QWidget* parent = m_windowController ? m_windowController->window() : m_popover;
    QStringList patterns;
    for (const QString& type : ImageAdditions::imageFileTypesEx())
        patterns << QStringLiteral("*.") + type;
    // The answer arrives through a callback, by which time the browser may be gone; the guarded
    // pointer turns a late answer into nothing. An empty list counts as cancelled.
    QPointer<GX3TextureBrowserController> self(this);
    GXFolderChooser::open(parent, GXFolderChooser::Mode::FolderOrFiles,
                          StringAdditions::localizedString(QStringLiteral("Pictures")) + QStringLiteral(" (")
                              + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'),
                          [self, identifier](const QStringList& chosen) {
                              if (self)
                                  self->openPanelDidEnd(identifier, !chosen.isEmpty(), chosen);
                          });
}

void GX3TextureBrowserController::openPanelDidEnd(const QString& identifier, bool accepted, const QStringList& paths)
{
    // Done before anything can return, so the pop-over gets its normal behaviour back whatever the
    // outcome.
    setTransient(true);
    Group* group = groupFor(identifier);
    if (!group)
        return;
    // Handles the entry now selected as if the user had chosen it. Both outcomes end here: a
    // cancelled dialog reloads the former entry, an accepted one loads the new custom entry.
    const auto rerun = [this, group, identifier] {
        const int index = group->popUp->currentIndex();
        changeCategoryPopUpButton(identifier, group->popUp->itemData(index, ControlAdditions::RepresentedObjectRole),
                                  group->popUp->itemData(index, ControlAdditions::TagRole).toInt());
    };
    // The pop-up may still be on the entry that opened the dialog. It returns to the stored index,
    // or to 0 when that no longer fits, as with a stored 9 in a pop-up of 6 entries.
    if (!accepted || paths.isEmpty()) {
        const qint64 stored = defaults().integerForKey(QStringLiteral("Recent%1BrowserCategoryIndex").arg(identifier));
        {
            const QSignalBlocker blocker(group->popUp);
            group->popUp->setCurrentIndex(stored >= 0 && stored < group->popUp->count() ? int(stored) : 0);
        }
        rerun();
        return;
    }
    QString prefix = QStringLiteral("Recent%1Custom").arg(identifier);
    int refillTag = 0;
    if (identifier == NormalMapItemsIdentifier) {
        // The prefix and the refill tag must describe the same kind: bump maps use "BumpMap"
        // together with tag 1. Otherwise the choice would be saved for one kind and the entries
        // filled for the other.
        const bool normal = m_normalMapRadio->isChecked();
        prefix = QStringLiteral("Recent%1_%2_Custom").arg(identifier, normal ? QStringLiteral("NormalMap") : QStringLiteral("BumpMap"));
        refillTag = normal ? 0 : 1;
    }
    const QString folderKey = GXEnvironment::recentsFolderKey(prefix);
    const QString filesKey = GXEnvironment::recentsFilesKey(prefix);
    int chosenTag = GXEnvironment::ContentFolderCustomFilesTag;
    // One folder chosen alone is stored as the custom folder; a single file, or several paths, as
    // the custom files. Storing one removes the key of the other, so a new choice replaces the
    // former one even if it was of the other sort. What is stored is bookmark data for the
    // absolute path, not the path itself.
    if (paths.size() == 1 && QFileInfo(paths.first()).isDir()) {
        defaults().removeObjectForKey(filesKey);
        defaults().setObject(RVSecurityScopedBookmark::bookmarkDataForPath(QFileInfo(paths.first()).absoluteFilePath()),
                             folderKey);
        chosenTag = GXEnvironment::ContentFolderCustomFolderTag;
    } else {
        QVariantList files;
        for (const QString& path : paths)
            if (QFileInfo(path).exists())
                files << RVSecurityScopedBookmark::bookmarkDataForPath(QFileInfo(path).absoluteFilePath());
        defaults().removeObjectForKey(folderKey);
        defaults().setObject(files, filesKey);
    }
    // The refill creates the entry for what was just stored, so it must come before the search by
    // tag. The group pointer stays usable, since the pages already exist and no group is added.
    fillCategoriesForTextureBrowserWithIdentifier(identifier, refillTag);
    const int index = ContentFolderPopUp::indexOfTag(*group->popUp, chosenTag);
    if (index >= 0) {
        const QSignalBlocker blocker(group->popUp);
        group->popUp->setCurrentIndex(index);
    }
    rerun();
}

// Each of the two kinds returns to the category it last had. If none was remembered, the entries
// change but the pictures in the grid stay.
void GX3TextureBrowserController::normalMapRadioButtonChosen(int tag)
{
    const QString key = fillNormalMapCategoriesWithTag(tag);
    const QString stored = defaults().stringForKey(key);
    if (!stored.isEmpty())
        changeCategoryWithName(stored, NormalMapItemsIdentifier);
}

void GX3TextureBrowserController::toggleBrowserViewRepresentationMode(const QString& identifier)
{
    loadResources();
    // Maps the spray and relief kinds to the shared identifier, so they have one stored size
    // between them.
    const QString kind = textureBrowserIdentifierForTag(tagForTextureBrowserIdentifier(identifier));
    const QString key = QStringLiteral("Recent%1RepresentationMode").arg(kind);
    const QVariant stored = defaults().objectForKey(key);
    const unsigned current = stored.isValid() ? unsigned(stored.toLongLong()) : m_defaultRepresentationMode;
    // Any value other than 1 leads to 1. With nothing stored and a default of 2, the first click
    // gives 1 and the next one 2.
    const unsigned next = current == 1 ? 2 : 1;
    defaults().setInteger(next, key);
    if (Group* group = groupFor(kind); group && group->grid->representationMode() != next) {
        group->grid->setRepresentationMode(next);
        group->grid->reset();
    }
}

const GXWorkspace::TextureMaterialItems& GX3TextureBrowserController::itemsWithIdentifier(const QString& identifier)
{
    return m_items[identifier];
}

// Compares complete paths as text, so the caller must join them the way the list was built. Empty
// slots are skipped but still counted, so the result is also the row in the model. A kind that has
// not been loaded gives -1.
int GX3TextureBrowserController::indexOfItemWithPath(const QString& path, const QString& identifier) const
{
    const auto found = m_items.constFind(identifier);
    if (found == m_items.cend())
        return -1;
    for (size_t i = 0; i < found->size(); ++i)
        if ((*found)[i] && (*found)[i]->path() == path)
            return int(i);
    return -1;
}

// ---- Picks ----------------------------------------------------------------------------------------

void GX3TextureBrowserController::collectionViewDidSelectItems(GXCollectionView* view, bool same,
                                                               const QModelIndex& pressed)
{
    Q_UNUSED(same);
    if (!view || !pressed.isValid())
        return;
    // The grid identifies the page, and the page says which kind it is showing. On the shared page
    // the same grid can therefore serve a spray map now and a relief later.
    for (auto it = m_groups.cbegin(); it != m_groups.cend(); ++it)
        if (it->grid == view) {
            pickItemAtRow(kindOfGroup(*it), pressed.row());
            return;
        }
}

std::optional<QString> GX3TextureBrowserController::referenceForPath(const QString& path, const QString& category) const
{
    // With the textures in "/T", the file "/T/Grunge/rust.png" and the category "Grunge" give
    // "Grunge/rust.png". With no category the path relative to "/T" is used, but a file lying
    // directly in "/T" gives no reference, since it has no folder to name.
    if (!m_folders.textures.isEmpty() && ApplicationFolders::isInside(m_folders.textures, path)) {
        const QString relative = QDir(m_folders.textures).relativeFilePath(path);
        if (category.isEmpty())
            return PathNames::deletingLastPathComponent(relative).isEmpty() ? std::optional<QString>() : relative;
        return PathNames::appendingPathComponent(category, PathNames::lastPathComponent(relative));
    }
    // A file of the user's own: its copy in the container (an equal copy reused).
    const QString copy = GXWorkspace::sandboxFile(path);
    // An empty name means that the copy failed. The caller then shows a message and leaves the
    // layers as they are.
    if (copy.isEmpty())
        return std::nullopt;
    return copy;
}

// Finds the folder part of a reference. Environment, normal and reflection maps take it from the
// file, so "Normals/Stones/a.png" gives "Normals/Stones". The other kinds take the name carried by
// the selected entry, if that is a plain category.
QString GX3TextureBrowserController::pickCategory(const QString& identifier, const QString& relative) const
{
    if (identifier == EnvironmentMapItemsIdentifier || identifier == NormalMapItemsIdentifier
        || identifier == ReflectionMapItemsIdentifier)
        return PathNames::deletingLastPathComponent(relative);
    const Group* group = groupFor(identifier);
    if (!group)
        return {};
    const int index = group->popUp->currentIndex();
    const int tag = group->popUp->itemData(index, ControlAdditions::TagRole).toInt();
    // The custom entries and the submenu carry no category name: the file's
    // own folder is its category.
    if (tag != GXEnvironment::ContentFolderNoTag)
        return PathNames::deletingLastPathComponent(relative);
    return group->popUp->itemData(index, ControlAdditions::RepresentedObjectRole).toString();
}

void GX3TextureBrowserController::pickItemAtRow(const QString& identifier, int row)
{
    Group* group = groupFor(identifier);
    const GXWorkspace::TextureMaterialItems& items = m_items[identifier];
    if (!group || row < 0 || size_t(row) >= items.size() || !items[size_t(row)])
        return;
    // A copy, so the path stays valid even if one of the calls below reloads the kind's list.
    const TextureMaterialItem item = *items[size_t(row)];
    if (item.path().isEmpty())
        return;
    const bool inside = !m_folders.textures.isEmpty() && ApplicationFolders::isInside(m_folders.textures, item.path());
    const QString relative = inside ? QDir(m_folders.textures).relativeFilePath(item.path()) : item.path();
    const QModelIndex index = group->model->index(row, 0);

    if (identifier == ParticleItemsIdentifier) {
        GXStyleController* style = m_windowController ? m_windowController->styleController() : nullptr;
        GXSprayPresetsBrowser* spray = style ? style->particlesBrowserController() : nullptr;
        // Read before the selection changes, because the same answer decides both steps: a
        // selected picture is unmarked and removed from the spray, an unselected one is marked and
        // added.
        const bool selected = group->grid->selectionModel()->isSelected(index);
        group->grid->selectionModel()->select(index, selected ? QItemSelectionModel::Deselect : QItemSelectionModel::Select);
        // A picture of the user's own goes by its path: the spray browser
        // copies it into the container and sprays the copy.
        if (spray) {
            if (selected)
                spray->removeDataRefs({relative});
            else
                spray->addDataRefs({relative});
        }
        return;
    }
    group->grid->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);

    const QString category = pickCategory(identifier, relative);
    const std::optional<QString> reference = referenceForPath(item.path(), inside ? category : QString());
    if (!reference) {
        // Nothing changes: the file could not be brought into the document.
        const QString message = StringAdditions::localizedString(QStringLiteral("The picture could not be copied into the document; nothing was changed."));
        qCWarning(lcTextureBrowserPopover).noquote() << "Not copied into the container:" << item.path();
        setStatus(message);
        return;
    }
    // Removes the message of an earlier pick that failed.
    setStatus(QString());
    GXWindowController* window = m_windowController;
    if (!window)
        return;
    GX3Document* document = window->document();
    UndoManager* undo = document ? document->undoManager() : nullptr;

    if (identifier == TextureItemsIdentifier || identifier == EnvironmentMapItemsIdentifier
        || identifier == NormalMapItemsIdentifier || identifier == ReflectionMapItemsIdentifier) {
        QVariantMap choice;
        choice.insert(QStringLiteral("selectedTextureName"), *reference);
        choice.insert(QStringLiteral("isEnvTexture"), identifier == EnvironmentMapItemsIdentifier);
        choice.insert(QStringLiteral("isBumpMap"), identifier == NormalMapItemsIdentifier);
        quint32 kind = 1;
        // The kind is 2 for a bump map and 1 otherwise, including for choices that are not normal
        // maps at all. updateControlsForTextureBrowserWithIdentifier reads 2 back as bump map when
        // the page is shown.
        if (identifier == NormalMapItemsIdentifier && !m_normalMapRadio->isChecked() && m_bumpMapRadio->isChecked())
            kind = 2;
        choice.insert(QStringLiteral("bumpMapTextureKind"), kind);
        choice.insert(QStringLiteral("isReflectionMap"), identifier == ReflectionMapItemsIdentifier);
        choice.insert(QStringLiteral("isMask"), false);
        choice.insert(QStringLiteral("isDistortionEffectTexture"), false);
        m_lastTextureChoice = choice;
        if (GX3MaterialUnitController* pane = window->materialPane()) {
            // The pane may change several properties for one choice; the group makes them one undo
            // step. Beginning and ending test the same pointer, so they stay balanced.
            if (undo)
                undo->beginUndoGrouping();
            pane->changeTextureWithDict(choice);
            if (undo)
                undo->endUndoGrouping();
        }
        GX3Layer* layer = window->view() ? window->view()->selectedLayer() : nullptr;
        GX3MaterialUnit3D* material = layer && layer->styleUnit3D() ? layer->styleUnit3D()->materialUnit() : nullptr;
        // This reads the material after the pane has applied the choice, so the well shows the
        // resulting colour. The well is switched off first, and an invalid colour leaves it as it
        // was.
        if (material && m_solidColorWell && material->textureOffsetColor().isValid()) {
            m_solidColorWell->deactivate();
            m_solidColorWell->setSelected(false);
            m_solidColorWell->setColor(material->textureOffsetColor());
        }
        return;
    }
    if (identifier == DistortionEffectTextureItemsIdentifier) {
        GXStyleController* style = window->styleController();
        // The style controller gets a full path in both cases: the reference is joined to the
        // textures folder for a library picture and to the container's resources folder for a
        // copied one. Nothing is sent unless the page was opened by a sender that names a texture.
        const QString texturesReference = inside ? *reference
                                                 : PathNames::appendingPathComponent(GXWorkspace::getSandboxResourcesPath(), *reference);
        if (style && !m_textureIdentifier.isEmpty()) {
            const QString path = inside ? PathNames::appendingPathComponent(m_folders.textures, *reference) : texturesReference;
            style->changeTextureWithTextureMaterialItem(path, m_textureIdentifier, m_previewImageView);
        }
        return;
    }
    QString keyPath;
    // The remaining kinds differ just in the property they write, so they share the code below. A
    // kind without a key path stops before an undo group is opened.
    if (identifier == PictureSprayDistrMapItemsIdentifier)
        keyPath = QStringLiteral("styleUnit2D.pictureSprayUnit.distrMapDataRef");
    else if (identifier == PictureSprayColorizeMapItemsIdentifier)
        keyPath = QStringLiteral("styleUnit2D.pictureSprayUnit.colorizeTextureDataRef");
    else if (identifier == ShaderReliefItemsIdentifier)
        keyPath = QStringLiteral("styleUnit2D.shaderUnit.reliefMaskUnit.dataRef");
    if (keyPath.isEmpty())
        return;
    // The relief texture and the reset of its settings are one step, so Undo
    // brings both back.
    if (undo)
        undo->beginUndoGrouping();
    const QList<GX3Layer*> layers = window->view() ? window->view()->selectedLayers() : QList<GX3Layer*>();
    // The undo group is already open here, so this way out has to close it too; left open, it
    // would take in later, unrelated edits.
    if (!document || layers.isEmpty()) {
        if (undo)
            undo->endUndoGrouping();
        return;
    }
    document->setValueWithKeyPathForLayersArray(*reference, keyPath, layers);
    if (identifier == ShaderReliefItemsIdentifier) {
        // A fresh unit supplies the starting values, so they are not written down a second time
        // here. The picture reference is not among the resets, or the choice made just above would
        // be lost.
        const GX3MaskUnit defaultsUnit;
        const QString relief = QStringLiteral("styleUnit2D.shaderUnit.reliefMaskUnit.");
        const std::pair<const char*, QVariant> resets[] = {
            {"isInverse", defaultsUnit.isInverse()},   {"textureScale", defaultsUnit.textureScale()},
            {"type", defaultsUnit.type()},             {"phaseX", defaultsUnit.phaseX()},
            {"phaseY", defaultsUnit.phaseY()},         {"brightness", defaultsUnit.brightness()},
            {"contrast", defaultsUnit.contrast()},     {"opacity", defaultsUnit.opacity()},
            {"blur", defaultsUnit.blur()},
        };
        for (const auto& [key, value] : resets)
            document->setValueWithKeyPathForLayersArray(value, relief + QLatin1String(key), layers);
    }
    if (undo)
        undo->endUndoGrouping();
}

void GX3TextureBrowserController::textureSolidColorChosen(const QColor& color)
{
    // A plain colour takes the place of a picture, so no thumbnail may stay marked. This happens
    // even when no window is being served.
    if (Group* group = groupFor(TextureItemsIdentifier))
        group->grid->clearSelection();
    if (!m_windowController)
        return;
    // The window controller is sent as the notification's object, so that observers can tell which
    // window the colour is meant for. The colour travels in archived form.
    NotificationCenter::defaultCenter().post(MaterialCatalogDidSelectedCellNotification, m_windowController.data(),
                                             {{QStringLiteral("textureSolidColor"), ColorAdditions::archiveWithColor(color)}});
}

// Returns the reference stored in the selected layer for a kind. The result is empty when there is
// no layer, when the layer lacks the style concerned, and for kinds without a line here, such as
// distortion textures and particles.
QString GX3TextureBrowserController::selectedTextureNameForTextureBrowserIdentifier(const QString& identifier) const
{
    GX3Layer* layer = m_windowController && m_windowController->view() ? m_windowController->view()->selectedLayer() : nullptr;
    if (!layer)
        return {};
    GX3MaterialUnit3D* material = layer->styleUnit3D() ? layer->styleUnit3D()->materialUnit() : nullptr;
    GX3StyleUnit2D* style = layer->styleUnit2D();
    if (identifier == TextureItemsIdentifier)
        return material ? material->textureFileName() : QString();
    if (identifier == NormalMapItemsIdentifier)
        return material ? material->normalMapFileName() : QString();
    if (identifier == EnvironmentMapItemsIdentifier)
        return material ? material->textureEnvFileName() : QString();
    if (identifier == ReflectionMapItemsIdentifier)
        return material ? material->reflectionMapFileName() : QString();
    if (identifier == PictureSprayDistrMapItemsIdentifier)
        return style ? style->pictureSprayUnit()->distrMapDataRef() : QString();
    if (identifier == PictureSprayColorizeMapItemsIdentifier)
        return style ? style->pictureSprayUnit()->colorizeTextureDataRef() : QString();
    if (identifier == ShaderReliefItemsIdentifier)
        return style ? style->shaderUnit()->reliefMaskUnit()->dataRef() : QString();
    return {};
}

// Brings the page in line with the selected layer: its colour, the normal or bump switch, then the
// category and the picture in use. Without a selected layer the page stays as it is.
void GX3TextureBrowserController::updateControlsForTextureBrowserWithIdentifier(const QString& identifier)
{
    GX3Layer* layer = m_windowController && m_windowController->view() ? m_windowController->view()->selectedLayer() : nullptr;
    if (!layer)
        return;
    GX3MaterialUnit3D* material = layer->styleUnit3D() ? layer->styleUnit3D()->materialUnit() : nullptr;
    QString reference = selectedTextureNameForTextureBrowserIdentifier(identifier);
    if (identifier == TextureItemsIdentifier && material && m_solidColorWell && material->textureOffsetColor().isValid())
        m_solidColorWell->setColor(material->textureOffsetColor());
    if (identifier == NormalMapItemsIdentifier && material) {
        // A layer with a bump map may have no normal map name; its texture file is then the
        // picture to look for.
        if (reference.isEmpty() && material->hasBumpMap())
            reference = material->textureFileName();
        // This has to run before the category is opened: it rebuilds the entries and sets the
        // radio buttons, which decide the key under which the category is remembered.
        fillNormalMapCategoriesWithTag(material->normalMapTextureKind() == 2 ? 1 : 0);
    }
    if (identifier == ReflectionMapItemsIdentifier || identifier == ParticleItemsIdentifier)
        return;
    QString category = PathNames::deletingLastPathComponent(reference);
    // Environment categories are listed by their last folder name alone, so the folders above it
    // are cut off. The picture itself is still looked up with the whole reference.
    if (identifier == EnvironmentMapItemsIdentifier)
        category = PathNames::lastPathComponent(category);
    if (!category.isEmpty()) {
        changeCategoryWithName(category, identifier);
        selectPath(identifier, PathNames::appendingPathComponent(m_folders.textures, reference));
        return;
    }
    if (reference.isEmpty() || PathNames::lastPathComponent(reference) == solidColorTexture)
        return;
    // A copy of a picture of the user's folder: that folder, with the file chosen.
    Group* group = groupFor(identifier);
    const int customIndex = ContentFolderPopUp::indexOfTag(*group->popUp, GXEnvironment::ContentFolderCustomFolderTag);
    if (customIndex >= 0) {
        const QString folder = group->popUp->itemData(customIndex, ControlAdditions::RepresentedObjectRole).toString();
        // The copy's name is cut at "_img" to get back to the user's own file: "rust_img3.png"
        // gives "rust", which matches "rust.jpg" in the custom folder since extensions are
        // ignored. A name without "_img" is compared whole. The first match in the folder is
        // taken.
        const QString key = reference.left(reference.indexOf(QStringLiteral("_img")) < 0 ? reference.size()
                                                                                          : reference.indexOf(QStringLiteral("_img")));
        GXWorkspace::TextureMaterialItems inside;
        GXWorkspace::addImagesWithPath(folder, false, inside, textureBrowserLowerCased(ImageAdditions::rasterImageFileTypes()));
        for (const auto& item : inside) {
            if (PathNames::deletingPathExtension(PathNames::lastPathComponent(item->path()))
                == PathNames::deletingPathExtension(key)) {
                // The list must be loaded before the file can be selected in it. The pop-up is
                // then set to the custom folder's entry by its index, whatever entry the search by
                // name settled on.
                changeCategoryWithName(folder, identifier);
                {
                    const QSignalBlocker blocker(group->popUp);
                    group->popUp->setCurrentIndex(customIndex);
                }
                selectPath(identifier, item->path());
                return;
            }
        }
    }
    // The picture in use was not found, so nothing is marked.
    group->grid->clearSelection();
}

void GX3TextureBrowserController::updateParticlesSelection()
{
    Group* group = groupFor(ParticleItemsIdentifier);
    if (!group || !group->grid->selectionModel())
        return;
    GXStyleController* style = m_windowController ? m_windowController->styleController() : nullptr;
    GXSprayPresetsBrowser* spray = style ? style->particlesBrowserController() : nullptr;
    // The selection is rebuilt from nothing, which also leaves it empty when there is no spray
    // browser to ask.
    group->grid->clearSelection();
    if (!spray)
        return;
    for (const QString& reference : spray->selectedDataRefs()) {
        const int row = indexOfItemWithPath(PathNames::appendingPathComponent(m_folders.textures, reference),
                                            ParticleItemsIdentifier);
        // A sprayed picture from another category has no row here and is passed over; it stays in
        // the spray. Plain Select adds to the rows marked so far, where ClearAndSelect would leave
        // just the last one.
        if (row >= 0)
            group->grid->selectionModel()->select(group->model->index(row, 0), QItemSelectionModel::Select);
    }
}
