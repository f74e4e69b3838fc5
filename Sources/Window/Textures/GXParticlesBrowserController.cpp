/*
 * Runs the picture-spray panel: a grid of the selected layer's pictures, two map wells, and a
 * pop-over catalogue of presets read from disk. updateControls() pulls picture references from the
 * selected layer into m_particles, updateCollectionView() turns them into grid items, and edits go
 * back through the host's sprayFillChange callback as the complete list. In the catalogue, the
 * chosen category supplies a folder, presetItems() lists it, and applyPresetAtRow() reads a
 * preset, copies its pictures into the resources folder and hands the resulting map to the host.
 * The static functions take plain paths and folders and touch no widgets. Rows in both grids are
 * indexes into the lists behind them, so a list and its model have to be replaced together.
 */
#include "Sources/Window/Textures/GXParticlesBrowserController.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/Binding.h"
#include "Platform/Foundation/KeyValue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PathNames.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXCollectionView.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXStepper.h"
#include "Sources/Controls/GXStereoSlider.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3PictureSprayUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/TextureMaterialItem.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/Textures/GX3TextureBrowserController.h"
#include "Sources/Window/Textures/GXSprayPresets.h"
#include "Sources/Window/Textures/GXTextureBrowserView.h"
#include "Sources/Window/Textures/GXTextureItemListModel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QStackedLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcParticlesBrowser, "glyphex.window.particles")

namespace {

// A preset's files are pictures: none larger than this is copied.
constexpr qint64 kParticlesMaxResourceBytes = qint64(64) * 1024 * 1024;

// Streams the file through SHA-256, so the whole picture is not held in memory. An empty result
// means the file could not be opened, is over the size limit or failed while being read. A real
// digest is 32 bytes long, so it can't be mistaken for that.
QByteArray particlesFileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kParticlesMaxResourceBytes)
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result();
}

} // namespace

GXParticlesBrowserController::Folders GXParticlesBrowserController::Folders::workspace()
{
    // These values are positional, so their order has to follow the way Folders takes them;
    // swapping two paths would still compile.
    return {GXWorkspace::pictureSprayPresetFolder(), GXWorkspace::getSandboxParticlesPath(),
            GXWorkspace::texturesFolder(), GXWorkspace::getSandboxResourcesPath()};
}

// Builds the pop-up's entries: one per visible subfolder of the presets folder, then a blank entry
// and "Custom". The blank entry, with neither title nor folder, is what the constructor turns into
// a separator. An empty or missing presets folder gives an empty list, without "Custom".
QList<GXParticlesBrowserController::Category> GXParticlesBrowserController::presetCategories(const Folders& folders)
{
    QList<Category> list;
    QStringList names = QDir(folders.presets).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::NoSort);
    // Taken before the filter below, and hidden entries are listed too. A presets folder that
    // holds just a dot file therefore yields no preset category but still gets the blank entry and
    // "Custom".
    const bool any = !names.isEmpty();
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&folders](const QString& name) {
                                   return name.startsWith(QLatin1Char('.'))
                                          || !QFileInfo(PathNames::appendingPathComponent(folders.presets, name)).isDir();
                               }),
                names.end());
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // The title loses its extension and is localized, but the folder keeps the full name on disk,
    // since that path is what gets listed later. Tag 0 marks an ordinary category.
    for (const QString& name : names)
        list << Category{StringAdditions::localizedString(PathNames::deletingPathExtension(name)), 0,
                         PathNames::appendingPathComponent(folders.presets, name)};
    if (any) {
        list << Category{};
        // updateCatalogControls() looks for this tag to decide whether the Delete button is shown.
        list << Category{StringAdditions::localizedString(QStringLiteral("Custom")), CustomCategoryTag, folders.custom};
    }
    return list;
}

// Lists the presets of one folder: packages ending in "gyxstyle" and single "plist" files, with
// other extensions skipped. The order of the result matters, because applyPresetAtRow() and
// removeCatalogItemButton() use a grid row directly as an index into it.
GXWorkspace::TextureMaterialItems GXParticlesBrowserController::presetItems(const QString& folder)
{
    GXWorkspace::TextureMaterialItems items;
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString& name : names) {
        const QString path = PathNames::appendingPathComponent(folder, name);
        // Lower-cased so that "Leaves.GYXSTYLE" is recognised as well.
        const QString extension = PathNames::pathExtension(name).toLower();
        auto item = std::make_shared<TextureMaterialItem>(path);
        if (extension == QLatin1String("gyxstyle")) {
            const QString preview = path + QStringLiteral("/Quicklook/Preview.png");
            // A package without a usable preview stays in the list; it just gets no represented
            // object. A preview that is a symbolic link is ignored.
            if (QFileInfo(preview).isFile() && !QFileInfo(preview).isSymLink())
                item->setRepresentedObject(preview);
        } else if (extension != QLatin1String("plist")) {
            continue;
        }
        items.push_back(std::move(item));
    }
    return items;
}

// Reads a preset and brings the pictures it carries into resourcesFolder, returning the preset's
// map with references changed where a picture had to take a new name. It fails just when no
// property list with a dictionary at its root can be read. A picture that is rejected or can't be
// copied is logged and the rest carries on. Files already copied stay in the folder whatever the
// caller does with the map.
Result<QVariantMap> GXParticlesBrowserController::readPresetForApplying(const QString& presetPath,
                                                                         const QString& resourcesFolder)
{
    // A package keeps its archive inside, under unitArchiveName. When that can't be read, the path
    // itself is tried as a property list, which is how single-file presets load.
    Result<QVariant> read = PropertyList::readFile(PathNames::appendingPathComponent(presetPath, GXSprayPresets::unitArchiveName));
    if (!read)
        read = PropertyList::readFile(presetPath);
    // The root of a property list can also be an array or a plain value, so a successful read is
    // not enough.
    if (!read || read->typeId() != QMetaType::QVariantMap)
        return Result<QVariantMap>::failure(QStringLiteral("The preset “%1” cannot be read").arg(PathNames::lastPathComponent(presetPath)));
    QVariantMap preset = read->toMap();
    const QString resources = PathNames::appendingPathComponent(presetPath, GXSprayPresets::resourcesFolderName);
    const QFileInfo resourcesInfo(resources);
    if (!resourcesInfo.isDir() || resourcesInfo.isSymLink())
        return preset;
    // The canonical form resolves links in the parent folders. The loop compares canonical parents
    // with it, so a library reached through a linked folder still matches.
    const QString root = resourcesInfo.canonicalFilePath();
    QDir().mkpath(resourcesFolder);
    // Maps a picture's name in the preset to the fresh name it was copied under. Pictures that
    // keep their name have no entry.
    QHash<QString, QString> renamed;
    // Hidden and system entries are listed as well, so that the check below can log them as left
    // out instead of their being passed over silently.
    const QStringList names = QDir(resources).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString source = PathNames::appendingPathComponent(resources, name);
        const QFileInfo info(source);
        // Only regular files of the package itself: no links, nothing from outside.
        if (info.isSymLink() || !info.isFile() || PathNames::deletingLastPathComponent(info.canonicalFilePath()) != root
            || name.startsWith(QLatin1Char('.')) || info.size() > kParticlesMaxResourceBytes) {
            qCWarning(lcParticlesBrowser).noquote() << "A preset file is left out:" << name.left(256);
            continue;
        }
        QString target = PathNames::appendingPathComponent(resourcesFolder, name);
        // exists() follows links and returns false for a dangling one, so the link itself is
        // tested separately. Either way the name counts as taken.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            // Reuses a file that already has the same content, so applying a preset twice adds no
            // second copy. If "leaf.png" is there with equal bytes, nothing is copied and the
            // reference stays "leaf.png"; with different bytes, the preset's picture is stored
            // under a fresh name and its references are rewritten further down.
            if (!QFileInfo(target).isSymLink() && particlesFileDigest(target) == particlesFileDigest(source))
                continue;
            // A different file already has the name: the preset's takes a fresh one.
            const QString fresh = PathNames::lastPathComponent(GXWorkspace::tempFileGUIDForName(name));
            renamed.insert(name, fresh);
            target = PathNames::appendingPathComponent(resourcesFolder, fresh);
        }
        // QFile::copy() refuses to overwrite, so a file already in the resources folder is not
        // replaced here. If the copy fails, the rename is withdrawn, because no file exists under
        // the fresh name for a reference to point to.
        if (!QFile::copy(source, target)) {
            qCWarning(lcParticlesBrowser).noquote() << "A preset file could not be copied:" << name.left(256);
            renamed.remove(name);
        }
    }
    // References that lead out of the library and the container are dropped.
    if (preset.contains(GX3PictureSprayUnit::key_dataRefArray)) {
        QStringList kept;
        for (const QVariant& value : preset.value(GX3PictureSprayUnit::key_dataRefArray).toList()) {
            const QString reference = value.toString();
            // Path components are compared whole: "Wood/a.png" and "a..b.png" are kept, while
            // "/x/a.png", "Wood/../a.png" and any reference with a backslash are dropped.
            if (reference.isEmpty() || QDir::isAbsolutePath(reference) || reference.contains(QLatin1Char('\\'))
                || reference.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
                qCWarning(lcParticlesBrowser).noquote() << "A preset picture reference is refused:" << reference.left(256);
                continue;
            }
            kept << reference;
        }
        preset.insert(GX3PictureSprayUnit::key_dataRefArray, kept);
    }
    if (!renamed.isEmpty()) {
        // Matches the whole reference. A bare "leaf.png" names a file in the resources folder and
        // may have been renamed, whereas "Wood/leaf.png" belongs to the textures folder and stays
        // as it is; pictureFileForReference() draws the same line.
        const auto rewrite = [&renamed](const QString& reference) {
            if (renamed.contains(reference))
                return renamed.value(reference);
            return reference;
        };
        QStringList references;
        for (const QVariant& reference : preset.value(GX3PictureSprayUnit::key_dataRefArray).toList())
            references << rewrite(reference.toString());
        // Checked so that a preset without the array is not given an empty one.
        if (preset.contains(GX3PictureSprayUnit::key_dataRefArray))
            preset.insert(GX3PictureSprayUnit::key_dataRefArray, references);
        // Each of these keys holds one reference instead of a list. Absent keys are left absent.
        for (const QString& key : {QStringLiteral("distrMapDataRef"), QStringLiteral("colorizeTextureDataRef")})
            if (preset.contains(key))
                preset.insert(key, rewrite(preset.value(key).toString()));
    }
    return preset;
}

// Moves a preset to the Trash if it lies directly inside the custom folder. Both sides are
// compared in canonical form, so a path with ".." in it can't pass by its spelling, and an entry
// one level deeper, such as custom/a/b, is refused.
Status GXParticlesBrowserController::removeCustomPreset(const QString& presetPath, const QString& customFolder)
{
    const QFileInfo info(presetPath);
    // canonicalFilePath() is empty for a folder that doesn't exist; the test below treats that as
    // a refusal.
    const QString root = QFileInfo(customFolder).canonicalFilePath();
    if (root.isEmpty() || !info.exists() || info.isSymLink()
        || PathNames::deletingLastPathComponent(info.canonicalFilePath()) != root)
        return Status::failure(QStringLiteral("Only your own presets can be deleted."));
    QFile file(presetPath);
    if (!file.moveToTrash())
        return Status::failure(QStringLiteral("The preset “%1” could not be moved to the Trash: %2")
                                   .arg(info.fileName(), file.errorString()));
    return success();
}

// ---- The map wells -------------------------------------------------------------------------

GXParticlesMapWell::GXParticlesMapWell(Loader loader, QWidget* parent) : QToolButton(parent), m_loader(std::move(loader))
{
}

// Stores the reference, reloads the thumbnail through the loader and emits dataRefChanged(). A
// repeated call does nothing when the icon agrees with the reference, meaning both are present or
// both are absent. If the earlier thumbnail failed to load, the same reference is tried again, so
// a picture that has since appeared on disk shows up.
void GXParticlesMapWell::setDataRef(const QString& reference)
{
    if (reference == m_dataRef && !icon().isNull() == !reference.isEmpty())
        return;
    // Set before the signal, so a connected slot already sees the new reference.
    m_dataRef = reference;
    const QImage thumbnail = m_loader ? m_loader(reference, iconSize()) : QImage();
    // A null thumbnail clears the icon, so the previous picture does not linger for an empty or
    // unreadable reference.
    setIcon(thumbnail.isNull() ? QIcon() : QIcon(QPixmap::fromImage(thumbnail)));
    emit dataRefChanged();
}

// ---- Life -------------------------------------------------------------------------------------

GXParticlesBrowserController::GXParticlesBrowserController(GXWindowController* window, Host host, Folders folders,
                                                           UserDefaults* defaults)
    : GXSprayPresetsBrowser(std::move(host)), m_window(window), m_folders(std::move(folders)), m_defaults(defaults)
{
    // The constructor parameter hides the method of the same name, hence this->. It may be null,
    // which the method handles by falling back to the shared defaults.
    const QVariant stored = this->defaults().objectForKey(representationModeKey);
    // Just the stored value 2 selects the second mode; a missing value or something like 7 falls
    // back to 1, so the member holds 1 or 2 from here on.
    m_representationMode = stored.isValid() && stored.toLongLong() == 2 ? 2 : 1;

    // Created without a parent. The destructor deletes it unless a parent widget has done so by
    // then.
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("particlesBrowserView"));
    auto* layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_presetButton = new QPushButton(StringAdditions::localizedString(QStringLiteral("Presets")), m_view);
    m_presetButton->setObjectName(QStringLiteral("particlesPresetButton"));
    connect(m_presetButton, &QPushButton::clicked, this, [this] { toggleCatalogButton(); });
    layout->addWidget(m_presetButton, 0, Qt::AlignLeft);
    m_pictureGrid = new GXCollectionView(m_view);
    m_pictureGrid->setObjectName(QStringLiteral("particlesPictureGrid"));
    m_pictureGrid->setupLayout();
    m_pictureGrid->setItemSize(QSizeF(96, 115));
    m_pictureGrid->setMargin(QSizeF(8, 8));
    // Several pictures can be selected at once, and removeItemButton() removes them together.
    m_pictureGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Room for two rows of 115-high cells and the three 8-wide margins around them: 230 + 24 =
    // 254. Keep it in step with the item size and margin set above.
    m_pictureGrid->setMinimumHeight(2 * 115 + 3 * 8);
    m_pictureModel = new GXTextureItemListModel(m_pictureGrid);
    m_pictureGrid->setModel(m_pictureModel);
    layout->addWidget(m_pictureGrid, 1);
    m_emptyLabel = new QLabel(StringAdditions::localizedString(
                                  QStringLiteral("Add Spray Fill objects using plus button below or choose one of the ready-made Presets")),
                              m_view);
    m_emptyLabel->setObjectName(QStringLiteral("particlesEmptyLabel"));
    m_emptyLabel->setWordWrap(true);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_emptyLabel);
    auto* bar = new QHBoxLayout;
    m_addButton = new QToolButton(m_view);
    m_addButton->setObjectName(QStringLiteral("particlesAddButton"));
    m_addButton->setText(QStringLiteral("+"));
    connect(m_addButton, &QToolButton::clicked, this, [this] { addItemButton(); });
    m_removeButton = new QToolButton(m_view);
    m_removeButton->setObjectName(QStringLiteral("particlesRemoveButton"));
    m_removeButton->setText(QStringLiteral("−"));
    connect(m_removeButton, &QToolButton::clicked, this, [this] { removeItemButton(); });
    bar->addWidget(m_addButton);
    bar->addWidget(m_removeButton);
    bar->addStretch(1);
    layout->addLayout(bar);
    const auto makeWell = [this](const char* name, const char* title) {
        auto* well = new GXParticlesMapWell(
            [this](const QString& reference, const QSize& size) {
                // An empty reference gives a null image, which makes the well clear its icon.
                // Other references resolve through pictureFileForReference(), as the pictures in
                // the grid do.
                return reference.isEmpty() ? QImage()
                                           : GXTextureBrowserView::loadThumbnail(pictureFileForReference(reference), size);
            },
            m_view);
        well->setObjectName(QLatin1String(name));
        well->setText(StringAdditions::localizedString(QLatin1String(title)));
        well->setToolTip(well->text());
        well->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        well->setIconSize(QSize(48, 48));
        return well;
    };
    // The map wells: placed on the distribution-map and colorize pages.
    m_distrMapWell = makeWell("particlesDistrMapWell", "Distribution Map");
    m_colorizeMapWell = makeWell("particlesColorizeMapWell", "Colorize");
    connect(m_distrMapWell, &QToolButton::clicked, this, [this] { distrMapImageView(); });
    connect(m_colorizeMapWell, &QToolButton::clicked, this, [this] { colorizeMapImageView(); });
    buildSettingsControls(m_view);

    // The catalogue pop-over.
    m_popover = new QWidget(nullptr, Qt::Popup);
    m_popover->setObjectName(QStringLiteral("particlesCatalogPopover"));
    auto* catalog = new QVBoxLayout(m_popover);
    auto* top = new QHBoxLayout;
    m_categoryPopUp = new GXPopUpButton(m_popover);
    m_categoryPopUp->setObjectName(QStringLiteral("particlesCategories"));
    for (const Category& category : presetCategories(m_folders)) {
        // Recognises the blank entry from presetCategories(). The separator takes up an index in
        // the pop-up, so pop-up indexes don't match positions in a list without it.
        if (category.title.isEmpty() && category.folder.isEmpty()) {
            m_categoryPopUp->insertSeparator(m_categoryPopUp->count());
            continue;
        }
        m_categoryPopUp->addItem(category.title);
        // Tag and folder travel with the entry, so later code asks the pop-up itself and doesn't
        // need the category list again.
        m_categoryPopUp->setItemData(m_categoryPopUp->count() - 1, category.tag, ControlAdditions::TagRole);
        m_categoryPopUp->setItemData(m_categoryPopUp->count() - 1, category.folder, ControlAdditions::RepresentedObjectRole);
    }
    // With no categories the index is -1, which reloadCatalogFromSelectedFolder() and
    // updateCatalogControls() handle as nothing chosen.
    m_categoryPopUp->setCurrentIndex(m_categoryPopUp->count() > 0 ? 0 : -1);
    // activated() fires on a user's choice and not on setCurrentIndex(), so the catalogue isn't
    // loaded during construction. toggleCatalogButton() loads it on opening.
    connect(m_categoryPopUp, &QComboBox::activated, this, [this] { reloadCatalogFromSelectedFolder(); });
    top->addWidget(m_categoryPopUp, 1);
    m_sizeButton = new QToolButton(m_popover);
    m_sizeButton->setObjectName(QStringLiteral("particlesCatalogSize"));
    m_sizeButton->setText(QStringLiteral("⊞"));
    m_sizeButton->setCheckable(true);
    m_sizeButton->setChecked(m_representationMode != 1);
    connect(m_sizeButton, &QToolButton::clicked, this, [this] { toggleBrowserViewRepresentationMode(); });
    top->addWidget(m_sizeButton);
    catalog->addLayout(top);
    m_catalogGrid = new GXCollectionView(m_popover);
    m_catalogGrid->setObjectName(QStringLiteral("particlesCatalogGrid"));
    m_catalogGrid->setupLayout();
    m_catalogGrid->setItemSize(QSizeF(86, 104));
    m_catalogGrid->setMargin(QSizeF(14, 8));
    m_catalogGrid->setInteritemSpacing(14);
    m_catalogGrid->setRepresentationMode(m_representationMode);
    m_catalogModel = new GXTextureItemListModel(m_catalogGrid);
    m_catalogGrid->setModel(m_catalogModel);
    // A single click applies the preset, and it also leaves the row selected for the Delete
    // button.
    connect(m_catalogGrid, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { applyPresetAtRow(index.row()); });
    catalog->addWidget(m_catalogGrid, 1);
    m_catalogStatus = new QLabel(m_popover);
    m_catalogStatus->setObjectName(QStringLiteral("particlesCatalogStatus"));
    m_catalogStatus->setWordWrap(true);
    m_catalogStatus->hide();
    catalog->addWidget(m_catalogStatus);
    m_bottomBar = new QWidget(m_popover);
    auto* bottom = new QHBoxLayout(m_bottomBar);
    bottom->setContentsMargins(0, 0, 0, 0);
    m_savePresetButton = new QPushButton(StringAdditions::localizedString(QStringLiteral("Save")), m_bottomBar);
    m_savePresetButton->setObjectName(QStringLiteral("particlesSavePreset"));
    connect(m_savePresetButton, &QPushButton::clicked, this, [this] { addCatalogItemButton(); });
    m_removePresetButton = new QPushButton(StringAdditions::localizedString(QStringLiteral("Delete")), m_bottomBar);
    m_removePresetButton->setObjectName(QStringLiteral("particlesRemovePreset"));
    connect(m_removePresetButton, &QPushButton::clicked, this, [this] { removeCatalogItemButton(); });
    bottom->addWidget(m_savePresetButton);
    bottom->addWidget(m_removePresetButton);
    bottom->addStretch(1);
    catalog->addWidget(m_bottomBar);
    m_popover->resize(420, 480);
    // Has to come after the pop-up, the catalogue grid and the Delete button exist, since it uses
    // all three. It sets the button's first state.
    updateCatalogControls();
    // A controller built without a window or edit view skips the registration and isn't refreshed
    // by this notification.
    if (m_window && m_window->editView())
        NotificationCenter::defaultCenter().addObserver(QStringLiteral("GXSelectionDidChange"), m_window->editView(), this,
                                                        [this](const Notification&) { updateControls(); });
    updateControls();
    bindControls();
}

GXParticlesBrowserController::~GXParticlesBrowserController()
{
    // The page is unbound and the bindings are deleted while the widgets still exist; the widgets
    // go last.
    unbindSettingsPage();
    // A binding that is already gone reads as null through its QPointer, and deleting null does
    // nothing.
    for (const QPointer<Binding>& binding : std::as_const(m_bindings))
        delete binding.data();
    delete m_settingsPopover;
    delete m_popover;
    // data() is null if a parent widget has already destroyed the view, so it isn't deleted twice.
    delete m_view.data();
}

GXSprayPresetsBrowser::Factory GXParticlesBrowserController::factory()
{
    return [](QObject* windowController, Host host) -> std::unique_ptr<GXSprayPresetsBrowser> {
        // qobject_cast gives null when the object is not a GXWindowController. The constructor
        // accepts a null window, and the panel then shows no pictures.
        return std::make_unique<GXParticlesBrowserController>(qobject_cast<GXWindowController*>(windowController),
                                                              std::move(host));
    };
}

// Defaults passed to the constructor take precedence over the shared ones.
UserDefaults& GXParticlesBrowserController::defaults() const
{
    return m_defaults ? *m_defaults : GXWorkspace::userDefaults();
}

// ---- The pictures -------------------------------------------------------------------------------

QString GXParticlesBrowserController::pictureFileForReference(const QString& reference) const
{
    // The form of the reference decides the folder. "/tmp/a.png" keeps just its file name and
    // becomes resources/a.png, "a.png" also becomes resources/a.png, and "Wood/a.png" becomes
    // textures/Wood/a.png.
    if (QDir::isAbsolutePath(reference))
        return PathNames::appendingPathComponent(m_folders.resources, PathNames::lastPathComponent(reference));
    if (!reference.contains(QLatin1Char('/')))
        return PathNames::appendingPathComponent(m_folders.resources, reference);
    return PathNames::appendingPathComponent(m_folders.textures, reference);
}

// Rebuilds the grid from the selected layer. The list is cleared first, so having no window or
// selection, a 3D layer or a different fill ends in the empty label and not in the previous
// layer's pictures.
void GXParticlesBrowserController::updateControls()
{
    m_particles.clear();
    GX3Layer* layer = m_window && m_window->view() ? m_window->view()->selectedLayer() : nullptr;
    const GX3PictureSprayUnit* spray = layer && !layer->is3D() && layer->styleUnit2D() ? layer->styleUnit2D()->pictureSprayUnit() : nullptr;
    // A layer can have a spray unit while its fill type is another one; its pictures are not shown
    // then.
    if (spray && layer->styleUnit2D()->fillType() == GX3StyleUnit2D::FillPictureSpray)
        m_particles = spray->dataRefArray();
    updateCollectionView();
    // Has to follow updateCollectionView(), because the index must refer to the new items.
    // Selecting the first picture gives the remove button something to act on straight away.
    if (!m_particles.isEmpty() && m_pictureGrid->selectionModel())
        m_pictureGrid->selectionModel()->select(m_pictureModel->index(0, 0), QItemSelectionModel::ClearAndSelect);
}

// Turns m_particles into grid items one for one, so row n of the grid is m_particles[n];
// removeItemButton() depends on that. Call it after each change to the list. The signal is emitted
// even when the count is the same as before.
void GXParticlesBrowserController::updateCollectionView()
{
    m_pictureItems.clear();
    for (const QString& reference : std::as_const(m_particles))
        m_pictureItems.push_back(std::make_shared<TextureMaterialItem>(pictureFileForReference(reference)));
    m_pictureModel->setItems(m_pictureItems, m_folders.textures);
    m_emptyLabel->setVisible(m_particles.isEmpty());
    emit particlesCountChanged();
}

// Adds pictures to the current list. An absolute path is copied into the sandbox and referred to
// by the name it gets there, while a relative entry is a library picture and keeps its path. A
// reference already in the list isn't added again. The host then receives the whole list, even if
// nothing was added.
void GXParticlesBrowserController::addDataRefs(const QStringList& dataRefs)
{
    for (const QString& entry : dataRefs) {
        QString reference;
        if (QDir::isAbsolutePath(entry)) {
            // A fresh name keeps two different pictures that are both called "a.png" from
            // colliding in the sandbox.
            const QString name = PathNames::lastPathComponent(GXWorkspace::tempFileGUIDForName(PathNames::lastPathComponent(entry)));
            reference = GXWorkspace::sandboxFile(entry, name);
            // One failed copy skips that entry; the remaining ones are still added.
            if (reference.isEmpty()) {
                qCWarning(lcParticlesBrowser).noquote() << "A picture could not be copied into the document:" << entry.left(256);
                continue;
            }
            const QString normal = PathNames::appendingPathComponent(PathNames::deletingLastPathComponent(entry),
                                                                     GXSprayPresets::normalMapPrefix + PathNames::lastPathComponent(entry));
            // A normal map belongs to its picture by name: the prefix plus the file name. As the
            // picture was given a new name, the map is copied under the prefix plus that new name,
            // so the pair still matches.
            if (QFileInfo(normal).isFile() && !QFileInfo(normal).isSymLink())
                GXWorkspace::sandboxFile(normal, GXSprayPresets::normalMapPrefix + reference);
        } else {
            reference = entry;
            const QString file = PathNames::appendingPathComponent(m_folders.textures, entry);
            const QString normal = PathNames::appendingPathComponent(PathNames::deletingLastPathComponent(file),
                                                                     GXSprayPresets::normalMapPrefix + PathNames::lastPathComponent(file));
            GX3Document* document = m_window ? m_window->document() : nullptr;
            // A library picture's normal map stays where it is. Finding one turns on useLights for
            // all the selected layers, which needs both a document and a view.
            if (QFileInfo(normal).isFile() && document && m_window->view())
                document->setValueWithKeyPathForLayersArray(true, QStringLiteral("styleUnit2D.pictureSprayUnit.useLights"),
                                                            m_window->view()->selectedLayers());
        }
        if (!m_particles.contains(reference))
            m_particles << reference;
    }
    updateCollectionView();
    if (host().sprayFillChange)
        host().sprayFillChange(m_particles);
}

// Drops each given reference wherever it occurs and ignores those not in the list. Removing the
// last picture still calls the host, with an empty list.
void GXParticlesBrowserController::removeDataRefs(const QStringList& dataRefs)
{
    for (const QString& reference : dataRefs)
        m_particles.removeAll(reference);
    updateCollectionView();
    if (host().sprayFillChange)
        host().sprayFillChange(m_particles);
}

void GXParticlesBrowserController::addItemButton()
{
    GX3TextureBrowserController* browser = GX3TextureBrowserController::sharedTextureBrowserForWindowController(m_window);
    if (!browser) {
        qCInfo(lcParticlesBrowser) << "No texture browser is installed; nothing shown";
        return;
    }
    browser->showTexturesOfKind(GX3TextureBrowserController::ParticleItemsIdentifier,
                                m_addButton->mapToGlobal(QPoint(m_addButton->width(), 0)) + QPoint(-20, 10), m_window,
                                m_addButton);
}

// Opens the shared texture browser for one kind of picture, next to the widget that asked. The
// anchor is the sender's top right corner moved 20 left and 10 down: a 60-wide button at global
// (100, 200) gives (140, 210).
void GXParticlesBrowserController::openTextureBrowser(const QString& kind, QWidget* sender)
{
    GX3TextureBrowserController* browser = GX3TextureBrowserController::sharedTextureBrowserForWindowController(m_window);
    if (!browser) {
        qCInfo(lcParticlesBrowser) << "No texture browser is installed; nothing shown";
        return;
    }
    browser->showTexturesOfKind(kind, sender->mapToGlobal(QPoint(sender->width(), 0)) + QPoint(-20, 10), m_window, sender);
}

void GXParticlesBrowserController::distrMapImageView()
{
    openTextureBrowser(GX3TextureBrowserController::PictureSprayDistrMapItemsIdentifier, m_distrMapWell);
}

void GXParticlesBrowserController::colorizeMapImageView()
{
    openTextureBrowser(GX3TextureBrowserController::PictureSprayColorizeMapItemsIdentifier, m_colorizeMapWell);
}

void GXParticlesBrowserController::removeItemButton()
{
    // The references are gathered before anything is removed, because removeDataRefs() rebuilds
    // the model and the selected indexes would no longer describe the old rows.
    QStringList chosen;
    if (m_pictureGrid->selectionModel())
        for (const QModelIndex& index : m_pictureGrid->selectionModel()->selectedIndexes())
            if (index.row() < m_particles.size())
                chosen << m_particles.at(index.row());
    if (!chosen.isEmpty())
        removeDataRefs(chosen);
}

// ---- The catalogue ------------------------------------------------------------------------------

void GXParticlesBrowserController::toggleCatalogButton()
{
    if (m_popover->isVisible()) {
        m_popover->hide();
        return;
    }
    // Read again at each opening, so presets added or deleted on disk in the meantime show
    // correctly. An error left from an earlier deletion is hidden too.
    reloadCatalogFromSelectedFolder();
    m_catalogStatus->hide();
    // Beside the button, kept on its screen.
    QPoint at = m_presetButton->mapToGlobal(QPoint(m_presetButton->width(), 0));
    if (QScreen* screen = m_presetButton->screen()) {
        const QRect area = screen->availableGeometry();
        // Keeps the 420-wide pop-over on the screen: with an area from 0 to 1439, a button edge at
        // 1300 is pulled back to 1019. The inner max() matters when the pop-over is wider than the
        // screen, since std::clamp is undefined if its upper bound is below its lower one.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - m_popover->width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - m_popover->height())));
    }
    m_popover->setProperty("appearance", GXEnvironment::currentAppearance());
    m_popover->move(at);
    m_popover->show();
}

void GXParticlesBrowserController::reloadCatalogFromSelectedFolder()
{
    const int index = m_categoryPopUp->currentIndex();
    // Without a current category the folder is empty, which clears the catalogue.
    loadCatalogItemsAtPath(index < 0 ? QString() : m_categoryPopUp->itemData(index, ControlAdditions::RepresentedObjectRole).toString());
}

// Replaces the item list and the model together, so a row looked up later refers to what is on
// screen. The buttons are updated last, because they depend on the selection in the refilled grid.
void GXParticlesBrowserController::loadCatalogItemsAtPath(const QString& folder)
{
    m_catalogItems = folder.isEmpty() ? GXWorkspace::TextureMaterialItems() : presetItems(folder);
    m_catalogModel->setItems(m_catalogItems, QString());
    updateCatalogControls();
}

// Shows Delete for the custom category alone and enables it when a preset is selected. Nothing
// here watches the selection, so callers run this after a change; a click gets here through
// applyPresetAtRow().
void GXParticlesBrowserController::updateCatalogControls()
{
    const int index = m_categoryPopUp->currentIndex();
    const bool custom = index >= 0 && m_categoryPopUp->itemData(index, ControlAdditions::TagRole).toInt() == CustomCategoryTag;
    m_removePresetButton->setVisible(custom);
    m_removePresetButton->setEnabled(custom && m_catalogGrid->selectionModel()
                                     && m_catalogGrid->selectionModel()->hasSelection());
}

void GXParticlesBrowserController::toggleBrowserViewRepresentationMode()
{
    m_representationMode = m_representationMode == 1 ? 2 : 1;
    m_catalogGrid->setRepresentationMode(m_representationMode);
    // The button is checkable and has already flipped itself on the click; setting it from the
    // mode keeps the two in agreement.
    m_sizeButton->setChecked(m_representationMode == 2);
    // Stored under the key the constructor reads, so the choice is there for the next controller.
    defaults().setInteger(m_representationMode, representationModeKey);
}

void GXParticlesBrowserController::applyPresetAtRow(int row)
{
    // An invalid index has row -1, so the sign is tested before the cast to size_t, which would
    // turn it into a huge number.
    if (row < 0 || size_t(row) >= m_catalogItems.size())
        return;
    // The preset's pictures are copied before the host is called, so the files its references name
    // are in place when the host receives them.
    const Result<QVariantMap> preset = readPresetForApplying(m_catalogItems[size_t(row)]->path(), m_folders.resources);
    if (!preset) {
        qCWarning(lcParticlesBrowser).noquote() << preset.error();
    } else if (host().setParticlesForSelectedLayerWithDict) {
        host().setParticlesForSelectedLayerWithDict(*preset);
    }
    updateCatalogControls();
    // Reads the layer again, so the picture grid shows what the layer now holds and not what the
    // preset asked for. After a failed read it simply shows the unchanged layer.
    updateControls();
}

void GXParticlesBrowserController::removeCatalogItemButton()
{
    if (!m_catalogGrid->selectionModel() || !m_catalogGrid->selectionModel()->hasSelection())
        return;
    // Just the first selected row is deleted, even if more are selected.
    const int row = m_catalogGrid->selectionModel()->selectedIndexes().first().row();
    if (row < 0 || size_t(row) >= m_catalogItems.size())
        return;
    // removeCustomPreset() checks the location itself, so the visibility of the Delete button is
    // not what protects presets outside the custom folder.
    const Status removed = removeCustomPreset(m_catalogItems[size_t(row)]->path(), m_folders.custom);
    if (!removed) {
        qCWarning(lcParticlesBrowser).noquote() << "Error removing preset:" << removed.error();
        // The reason appears inside the pop-over and the list stays as it was. It is hidden again
        // by a successful deletion or the next opening.
        m_catalogStatus->setText(removed.error());
        m_catalogStatus->show();
        return;
    }
    m_catalogStatus->hide();
    reloadCatalogFromSelectedFolder();
}
