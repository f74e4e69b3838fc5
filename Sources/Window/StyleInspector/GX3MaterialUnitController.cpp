/*
 * Builds the inspector's panes for the 3D material, effects, mask and geometry of the selected
 * layers, plus a pop-up browser of material templates. Many controls are bound by key path to the
 * window controller; the others write through the document's set-value operation and are refilled
 * by updateControls, whose m_refreshing flag keeps a refill from being written back as an edit.
 * Templates are listed by loadMaterials, shown by selectMaterialCategory and loadMatrix, and
 * applied by setMaterialTemplate as one undo step. The first selected layer supplies what is
 * shown, while writes go to the whole selection. The widgets must be built before anything fills
 * them.
 */
#include "Sources/Window/StyleInspector/GX3MaterialUnitController.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/Binding.h"
#include "Platform/Foundation/KeyValue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXCircularSlider.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Controls/GXComboView.h"
#include "Sources/Controls/GXGroupControlView.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXSharpButton.h"
#include "Sources/Controls/GXSharpImageView.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXStereoSlider.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/StyleInspector/GX3LightingUnitController.h"
#include "Sources/Window/StyleInspector/GXGradientPanelController.h"
#include "Sources/Window/StyleInspector/GXInspectorSections.h"
#include "Sources/Window/StyleInspector/GXMaskCatalogController.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcMaterialPane, "glyphex.window.material")

namespace {

// Bindings resolve this prefix from the window controller. The closing dot is part of it, so a
// path such as "opacity" can be appended directly. writeThroughWindow takes paths without the
// prefix, because the document applies them to the layers themselves.
const QString kMaterialPaneSelection = QStringLiteral("selectedLayersController.selection.");
// Both the item data of the last category and the first part of a custom template's path, as in
// "Custom/Red". Several methods compare against it to decide whether a template may be renamed,
// overwritten or deleted.
const QString kMaterialPaneCustom = QStringLiteral("Custom");
// The width the layout gives a caption of the blend-mode rows.
constexpr int kMaterialPaneTitleWidth = 72;
// Template files are small property lists with one preview picture.
constexpr qint64 kMaterialTemplateFileLimit = 16 * 1024 * 1024;

// A template's cell, read once per file version: decoding previews is the
// slow part of showing a category.
struct MaterialTemplateCell
{
    // Together with size this identifies the file version the cell was read from.
    QDateTime modified;
    // QFileInfo reports 0 or more, so -1 makes a newly inserted entry count as stale.
    qint64 size = -1;
    // Stays null when the template has no preview or the preview can't be decoded; loadMatrix then
    // uses the default picture.
    QImage picture;
    QString title;
    // True only when the file was read and holds a non-empty material dictionary. loadMatrix
    // passes an empty title for the rest.
    bool readable = false;
};

// One table for the whole process, keyed by file path and shared by the panes of the different
// windows. It has no lock, so it must be used from one thread, the GUI thread here.
QHash<QString, MaterialTemplateCell>& materialTemplateCellCache()
{
    static QHash<QString, MaterialTemplateCell> cache;
    return cache;
}

// The file path locates the template on disk, while cellPath is its "category/file" name, used
// here only to derive a title when the template carries none. The result is a copy, so the caller
// may keep it after the cache changes.
MaterialTemplateCell readMaterialTemplateCell(const QString& file, const QString& cellPath)
{
    const QFileInfo info(file);
    // operator[] inserts an empty entry for a new path. The reference points into the hash, and a
    // later insertion could move the entry, so nothing between here and the assignment at the end
    // may touch the cache.
    MaterialTemplateCell& cached = materialTemplateCellCache()[file];
    // Size and modification time must both match. A template saved again that grows from 5120 to
    // 5300 bytes is therefore read anew. A file that has gone fails the exists() test, so its old
    // picture isn't returned.
    if (cached.size == info.size() && cached.modified == info.lastModified() && info.exists())
        return cached;
    // Filled from scratch and not in the cached entry, so a picture or title of the previous file
    // version can't survive a failed read.
    MaterialTemplateCell cell;
    cell.modified = info.lastModified();
    cell.size = info.size();
    // The limit works out at 16,777,216 bytes and is handed to the reader.
    PropertyList::Limits limits;
    limits.maxBytes = kMaterialTemplateFileLimit;
    // The category listings include directories, and isFile() turns those into an ordinary failure
    // without trying to parse them.
    const Result<QVariant> read = info.isFile() ? PropertyList::readFile(file, limits)
                                                : Result<QVariant>::failure(QStringLiteral("not a file"));
    // A missing key or a value of another type gives an empty map through toMap(), so a valid
    // property list that is no material template ends up unreadable as well.
    const QVariantMap unit = read ? read->toMap().value(GX3MaterialUnit3D::key_templateMaterialUnit).toMap() : QVariantMap();
    if (read && !unit.isEmpty()) {
        cell.readable = true;
        const QByteArray png = unit.value(GX3MaterialUnit3D::key_previewImageData).toByteArray();
        if (!png.isEmpty()) {
            QBuffer buffer;
            buffer.setData(png);
            // QImageReader opens the buffer itself. A decoding failure returns a null image and
            // leaves the cell readable, so the template can still be chosen with the default
            // picture.
            QImageReader reader(&buffer);
            // The limit is in megabytes, and in Qt 6 it is a static setting that holds for the
            // other image readers of the process too. A 4096 by 4096 picture at 4 bytes a pixel
            // takes exactly 64 MB.
            reader.setAllocationLimit(64);
            cell.picture = reader.read();
        }
        // Without a display name the title comes from the file: "Custom/Gold.v2.plist" gives
        // "Gold.v2", since completeBaseName cuts only the last suffix.
        cell.title = unit.value(GX3MaterialUnit3D::key_displayName).toString();
        if (cell.title.isEmpty())
            cell.title = QFileInfo(cellPath).completeBaseName();
    }
    // Failures are stored too, so a broken template isn't parsed again each time its category is
    // shown, only after its size or time changes.
    cached = cell;
    return cell;
}

// The pane's tinted pictures, read once per name and colour: every window
// makes a pane, and the workspace looks a missing rendition up on disk.
Image materialPaneTemplateImage(const QString& name, const QColor& tint = QColor())
{
    static QHash<QString, Image> pictures;
    // The colour is part of the key with its alpha, for example "chamfer_1/#ff336699", while an
    // untinted picture ends in the bare slash. A changed text colour therefore gets a new entry
    // and doesn't reuse the old tint.
    const QString key = name + QLatin1Char('/') + (tint.isValid() ? tint.name(QColor::HexArgb) : QString());
    // A null picture is inserted like any other, so a name that can't be found is looked up only
    // once.
    auto found = pictures.constFind(key);
    if (found == pictures.constEnd())
        found = pictures.insert(key, tint.isValid() ? GXWorkspace::templateImageNamed(name, tint)
                                                    : GXWorkspace::templateImageNamed(name));
    return *found;
}

// Loaded on the first call and kept for the life of the process. If the file can't be read the
// image stays null, and loadMatrix then leaves out the templates that have no preview of their
// own.
QImage materialDefaultPreview()
{
    static const QImage preview(QDir(GXWorkspace::materialsFolder3D()).filePath(QStringLiteral("preview.png")));
    return preview;
}

// The title is the key for the localized text and is read as Latin-1, so only Latin-1 text may be
// passed. The parent owns the check box.
GXCheckBox* materialPaneCheck(QWidget* parent, const char* title)
{
    auto* check = new GXCheckBox(parent);
    check->setTitle(StringAdditions::localizedString(QLatin1String(title)));
    return check;
}

QLabel* materialPaneCaption(QWidget* parent, const char* text)
{
    return new QLabel(StringAdditions::localizedString(QLatin1String(text)), parent);
}

} // namespace

// The order matters. The lighting controller comes first because buildMaterialView places its
// view, and the appearance and blend-mode steps fill controls that the build methods create. The
// window controller becomes the QObject parent and so deletes this object with itself.
GX3MaterialUnitController::GX3MaterialUnitController(GXWindowController* windowController)
    : QObject(windowController), m_windowController(windowController)
{
    m_lightUnitController = new GX3LightingUnitController(windowController, this);
    buildMaterialView();
    buildTemplateBrowser();
    buildEffects3DView();
    buildMask3DView();
    buildGeometryView();
    reflectEffectiveAppearance();
    fillBlendModePopUps();

    // Representation mode, then the categories, starting in "Custom".
    const qint64 mode = GXWorkspace::userDefaults().integerForKey(RecentMaterialsBrowserRepresentationMode);
    // Mode 0 shows two columns and other values show one. This is set before the first category is
    // loaded, so the matrix is laid out once with the right number of columns.
    m_sourceMatrix->setColumnsCount(mode == 0 ? 2 : 1);
    m_toggleRepresentationButton->setChecked(mode != 0);
    // Fills the category pop-up and the file lists; selectMaterialCategory needs both, since it
    // looks the name up in the pop-up and takes the files from the lists.
    loadMaterials();
    selectMaterialCategory(kMaterialPaneCustom);
    relayoutForLanguage(GXEnvironment::languageCode());

    // The observers are registered last, when the controls their callbacks touch exist. The user
    // info of a catalog choice goes unchanged to changeTextureWithDict, which decides from its
    // flags what to write.
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(QStringLiteral("MaterialCatalogDidSelectedCell"), windowController, this,
                       [this](const Notification& notification) { changeTextureWithDict(notification.userInfo); });
    // Without a canvas at this point no selection observer is registered, and updateControls runs
    // only when something else calls it.
    if (windowController && windowController->editView())
        center.addObserver(QStringLiteral("GXSelectionDidChange"), windowController->editView(), this,
                           [this](const Notification&) { updateControls(); });
    center.addObserver(QLatin1String(GXSourceMatrixCellDidEndEditingNotification), m_sourceMatrix, this,
                       [this](const Notification& notification) {
                           // The notification carries the typed title and the cell's
                           // "category/file" path. The return value is dropped, so a refused title
                           // simply leaves the template as it was.
                           setTitleForTemplateAtPath(notification.userInfo.value(QStringLiteral("title")).toString(),
                                                     notification.userInfo.value(QStringLiteral("templatePath")).toString());
                       });
}

GX3MaterialUnitController::~GX3MaterialUnitController()
{
    // Removed before the widgets go, since the callbacks use them: the source matrix, for one,
    // dies with the pop-over.
    NotificationCenter::defaultCenter().removeObservers(this);
    // The pop-over and the four panes are created without a parent, so they are deleted here.
    // Deleting a null pointer does nothing, which covers a pane that is already gone.
    delete m_materialsPopover.data();
    delete m_materialView.data();
    delete m_effects3DView.data();
    delete m_mask3DView.data();
    delete m_geometryView.data();
}

// A null window gives a null pane, so callers need to test only the result.
GX3MaterialUnitController* GX3MaterialUnitController::of(const GXWindowController* window)
{
    return window ? window->materialPane() : nullptr;
}

QObject* GX3MaterialUnitController::windowControllerObject() const
{
    return m_windowController.data();
}

void GX3MaterialUnitController::installInSections(GXInspectorSections& sections)
{
    // The strings name the slots of the inspector and have to match the names its sections use.
    // The panes are only placed here; the destructor above still deletes them.
    sections.setContentView(QStringLiteral("advancedMaterialSettingsView"), m_materialView);
    sections.setContentView(QStringLiteral("shadowsView"), m_effects3DView);
    sections.setContentView(QStringLiteral("mask3DView"), m_mask3DView);
    sections.setContentView(QStringLiteral("geometryView"), m_geometryView);
    sections.setMaterialUnitController(this);
}

// ---- Building ------------------------------------------------------------------------

void GX3MaterialUnitController::bindControl(QObject* control, const QByteArray& property, const QString& path,
                                           const QString& transformer)
{
    // Without a window there is nothing to bind to, and the control is left as built.
    if (!control || !m_windowController)
        return;
    // Leading "self." parts are removed however many there are, because the path already starts at
    // the window controller: "self.self.opacity" becomes "opacity". The 5 is the length of
    // "self.".
    QString keyPath = path;
    while (keyPath.startsWith(QLatin1String("self.")))
        keyPath = keyPath.mid(5);
    Binding::Options options;
    options.valueTransformerName = transformer;
    new Binding(control, property, m_windowController, keyPath, options);
}

// Two kinds of controls are made here. Those given to bindControl follow the selection through
// their key path. The parameter and lights sliders, the swatches, the flip buttons and the layer's
// blend mode have no binding; they write in code, and updateControls must refill them after a
// change of selection.
void GX3MaterialUnitController::buildMaterialView()
{
    m_materialView = new QWidget();
    m_materialView->setObjectName(QStringLiteral("advancedMaterialSettingsView"));
    auto* layout = new QVBoxLayout(m_materialView);
    GXWindowController* window = m_windowController;

    // Maps: the texture and environment swatches and the map buttons.
    auto* maps = new QGridLayout;
    m_textureImageView = new GXSharpImageView(m_materialView);
    m_textureImageView->setObjectName(QStringLiteral("textureImageView"));
    m_textureImageView->setFixedSize(56, 56);
    m_envTextureImageView = new GXSharpImageView(m_materialView);
    m_envTextureImageView->setObjectName(QStringLiteral("envTextureImageView"));
    m_envTextureImageView->setFixedSize(56, 56);
    m_envTextureImageView->setContainerFolder(GXWorkspace::texturesFolder());
    maps->addWidget(materialPaneCaption(m_materialView, "Texture"), 0, 0);
    maps->addWidget(m_textureImageView, 1, 0);
    maps->addWidget(materialPaneCaption(m_materialView, "Environment"), 0, 1);
    maps->addWidget(m_envTextureImageView, 1, 1);
    auto mapButton = [this](const char* title, const char* name) {
        auto* button = new GXSharpButton(StringAdditions::localizedString(QLatin1String(title)), m_materialView);
        button->setObjectName(QLatin1String(name));
        return button;
    };
    GXSharpButton* normal = mapButton("Normal Map", "chooseNormalMapButton");
    GXSharpButton* reflection = mapButton("Reflection", "chooseReflectionMapButton");
    GXSharpButton* envChoose = mapButton("Environment...", "chooseEnvMapButton");
    GXSharpButton* bumpChoose = mapButton("Bump Map...", "chooseBumpMapButton");
    // Kept as a member because reflectEffectiveAppearance later puts the arrow icon on it.
    m_chooseNormalMapButton = normal;
    maps->addWidget(normal, 2, 0);
    maps->addWidget(reflection, 2, 1);
    maps->addWidget(envChoose, 3, 0);
    maps->addWidget(bumpChoose, 3, 1);
    layout->addLayout(maps);
    // Without a window the buttons are still laid out but have no action.
    if (window) {
        // The window is the context object, so Qt ends the connection when it is destroyed. The
        // captured pane outlives the sender, which sits in a view the pane's destructor deletes.
        connect(m_textureImageView, &GXSharpImageView::action, window,
                [window, this] { window->toggleTextureBrowserPanel(m_textureImageView); });
        connect(m_envTextureImageView, &GXSharpImageView::action, window,
                [window, this] { window->toggleEnvTextureBrowserPanel(m_envTextureImageView); });
        connect(normal, &QAbstractButton::clicked, window, [window, normal] { window->toggleNormalMapBrowserPanel(normal); });
        connect(reflection, &QAbstractButton::clicked, window,
                [window, reflection] { window->toggleReflectionMapBrowserPanel(reflection); });
        connect(envChoose, &QAbstractButton::clicked, window, [window, envChoose] { window->toggleEnvMapChoosePanel(envChoose); });
        connect(bumpChoose, &QAbstractButton::clicked, window, [window, bumpChoose] { window->toggleBumpMapChoosePanel(bumpChoose); });
    }

    auto* form = new QFormLayout;
    auto* textureAngle = new GXCircularSlider(m_materialView);
    textureAngle->setFixedSize(40, 40);
    bindControl(textureAngle, "value", kMaterialPaneSelection + "styleUnit3D.materialUnit.textureAngle");
    form->addRow(materialPaneCaption(m_materialView, "Texture Angle"), textureAngle);
    auto* pan = new GXStereoSlider(m_materialView);
    pan->setStereoSliderStyle(0);
    pan->setFixedSize(40, 40);
    bindControl(pan, "value", kMaterialPaneSelection + "styleUnit3D.materialUnit.texturePan");
    form->addRow(materialPaneCaption(m_materialView, "Texture Offset"), pan);
    auto* envAngle = new GXCircularSlider(m_materialView);
    envAngle->setFixedSize(40, 40);
    bindControl(envAngle, "value", kMaterialPaneSelection + "styleUnit3D.materialUnit.evironmentAngle");
    // changeTextureWithDict sets this same property when an environment is chosen and clears it
    // when none is, which switches the angle control with it.
    bindControl(envAngle, "enabled", kMaterialPaneSelection + "styleUnit3D.materialUnit.hasEnvironment");
    form->addRow(materialPaneCaption(m_materialView, "Environment Angle"), envAngle);

    // One slider serves different materials: changeMaterialParameter and updateControls choose the
    // property from the material's display name. Its range of 0 to 1 is shared by those
    // properties.
    m_materialParameterSlider = new GXSlider(m_materialView);
    m_materialParameterSlider->setObjectName(QStringLiteral("materialParameterSlider"));
    m_materialParameterSlider->setMinValue(0);
    m_materialParameterSlider->setMaxValue(1);
    connect(m_materialParameterSlider, &GXSlider::valueChanged, this, [this] {
        // updateControls sets the slider too. Without this test merely selecting a layer would
        // write its own value back as an undoable change.
        if (!m_refreshing)
            changeMaterialParameter();
    });
    form->addRow(materialPaneCaption(m_materialView, "Parameter"), m_materialParameterSlider);

    m_lightNodeAngleCircularSlider = new GXCircularSlider(m_materialView);
    m_lightNodeAngleCircularSlider->setFixedSize(40, 40);
    connect(m_lightNodeAngleCircularSlider, &GXCircularSlider::valueChanged, this, [this] {
        // The same guard as for the parameter slider. changeMaterialAction sets this slider
        // outside a refresh and blocks its signals for that reason.
        if (!m_refreshing)
            lightNodeAngleCircularSlider();
    });
    form->addRow(materialPaneCaption(m_materialView, "Lights Angle"), m_lightNodeAngleCircularSlider);

    // The layer's own opacity: 3D layers draw with it too.
    m_opacityTextField = new GXTextField(m_materialView);
    m_opacityTextField->setObjectName(QStringLiteral("opacityTextField"));
    m_opacityTextField->setPercentFormat(true);
    m_opacityTextField->setFixedWidth(56);
    m_opacityTextField->setAccessibleName(StringAdditions::localizedString(QStringLiteral("Opacity")));
    bindControl(m_opacityTextField, "value", kMaterialPaneSelection + "opacity");
    form->addRow(materialPaneCaption(m_materialView, "Opacity"), m_opacityTextField);

    m_blendModePopUpButton = new GXPopUpButton(m_materialView);
    m_blendModePopUpButton->setObjectName(QStringLiteral("blendModePopUpButton"));
    m_blendModeTitleTextField = materialPaneCaption(m_materialView, "Blend Mode");
    // The fixed width suits short captions; relayoutForLanguage releases it for the languages with
    // longer ones.
    m_blendModeTitleTextField->setFixedWidth(kMaterialPaneTitleWidth);
    // The pop-up takes the pane's whole width under its title: beside the
    // title the longest modes ("Linear Dodge") would not show whole.
    form->addRow(m_blendModeTitleTextField);
    form->addRow(m_blendModePopUpButton);
    // The layer's own blend mode, stored as the filter's index.
    connect(m_blendModePopUpButton, &QComboBox::activated, this, [this](int index) {
        // activated is sent for a user's choice and not for setCurrentIndex, so a refresh writes
        // nothing. The tag lies in its own role, because the ordinary item data holds the filter's
        // name.
        const QVariant tag = m_blendModePopUpButton->itemData(index, Qt::UserRole + 1);
        if (tag.isValid())
            writeThroughWindow(QStringLiteral("compositeOperation"), tag.toLongLong());
    });

    // Colours.
    const char* colours[][2] = {{"Ambient", "ambientColor"}, {"Diffuse", "diffuseColor"}, {"Specular", "specularColor"}};
    auto* wells = new QHBoxLayout;
    // The second string serves twice: "ambientColor" gives the object name "ambientColorWell" and
    // the last part of the path "styleUnit3D.materialUnit.ambientColor". It must therefore be the
    // name of a material property.
    for (const auto& colour : colours) {
        auto* well = new GXColorWell(m_materialView);
        well->setObjectName(QLatin1String(colour[1]) + QStringLiteral("Well"));
        well->setToolTip(StringAdditions::localizedString(QLatin1String(colour[0])));
        bindControl(well, "value", kMaterialPaneSelection + "styleUnit3D.materialUnit." + QLatin1String(colour[1]));
        // Collected so that deactivateColor can reach the wells later.
        m_colorWells << well;
        wells->addWidget(well);
    }
    form->addRow(materialPaneCaption(m_materialView, "Colors"), wells);

    // The 3D gradient: its switch, the well that opens the shared pop-over,
    // and its blend mode.
    auto* gradientRow = new QHBoxLayout;
    GXCheckBox* showGradient = materialPaneCheck(m_materialView, "Gradient");
    bindControl(showGradient, "value", kMaterialPaneSelection + "styleUnit3D.gradientUnit3D.showGradient");
    auto* gradientWell = new GXGradientWell(m_materialView);
    gradientWell->setObjectName(QStringLiteral("gradientWell"));
    gradientWell->setFixedSize(44, 23);
    m_gradientWell = gradientWell;
    // The well holds the gradient itself as its object value, and the gradientWell method reads it
    // from there when it opens the panel.
    bindControl(gradientWell, "objectValue", kMaterialPaneSelection + "styleUnit3D.gradientUnit3D.gradient");
    bindControl(gradientWell, "enabled", kMaterialPaneSelection + "styleUnit3D.gradientUnit3D.showGradient");
    // The local variable hides the method of the same name, hence the call through this.
    connect(gradientWell, &GXGradientWell::action, this, [this, gradientWell] { this->gradientWell(gradientWell); });
    m_gradientBlendModePopUpButton = new GXPopUpButton(m_materialView);
    m_gradientBlendModePopUpButton->setObjectName(QStringLiteral("gradientBlendModePopUpButton"));
    // Bound while still empty; fillBlendModePopUps adds the items later, with the filter's name as
    // the data of each.
    bindControl(m_gradientBlendModePopUpButton, "value", kMaterialPaneSelection + "styleUnit3D.materialUnit.gradientBlendMode");
    gradientRow->addWidget(showGradient);
    gradientRow->addWidget(gradientWell);
    form->addRow(gradientRow);
    m_gradientBlendModeTitleTextField = materialPaneCaption(m_materialView, "Blend Mode");
    m_gradientBlendModeTitleTextField->setFixedWidth(kMaterialPaneTitleWidth);
    form->addRow(m_gradientBlendModeTitleTextField, m_gradientBlendModePopUpButton);

    // Flips.
    auto* flips = new QHBoxLayout;
    auto* flipX = new GXSharpButton(QStringLiteral("X"), m_materialView);
    auto* flipY = new GXSharpButton(QStringLiteral("Y"), m_materialView);
    flipX->setObjectName(QStringLiteral("flipXButton"));
    flipY->setObjectName(QStringLiteral("flipYButton"));
    flipX->setToolTip(StringAdditions::localizedString(QStringLiteral("flipX")));
    flipY->setToolTip(StringAdditions::localizedString(QStringLiteral("flipY")));
    // Both buttons call the same method of the window, and the tag is what tells them apart: 0 for
    // X, 1 for Y.
    ControlAdditions::setTag(flipX, 0);
    ControlAdditions::setTag(flipY, 1);
    for (GXSharpButton* flip : {flipX, flipY}) {
        // Checkable, so that updateControls can show whether the layer is flipped on that axis.
        flip->setCheckable(true);
        flips->addWidget(flip);
        if (window)
            connect(flip, &QAbstractButton::clicked, window, [window, flip] { window->flipButton(flip); });
    }
    m_flipXButton = flipX;
    m_flipYButton = flipY;
    form->addRow(materialPaneCaption(m_materialView, "Flip"), flips);
    layout->addLayout(form);

    // The lights.
    layout->addWidget(m_lightUnitController->view(m_materialView));
}

void GX3MaterialUnitController::buildTemplateBrowser()
{
    // A parentless window of type Qt::Popup closes by itself on a click outside it. It is built
    // once and then shown and hidden, so its category and cells persist between openings.
    m_materialsPopover = new QWidget(nullptr, Qt::Popup);
    m_materialsPopover->setObjectName(QStringLiteral("materialsPopover"));
    auto* layout = new QVBoxLayout(m_materialsPopover);
    m_categoryPopUp = new GXPopUpButton(m_materialsPopover);
    m_categoryPopUp->setObjectName(QStringLiteral("materialCategoryPopupButton"));
    connect(m_categoryPopUp, &QComboBox::activated, this, [this](int index) {
        // The data is the untranslated category name, while the visible text is localized. A row
        // without data, such as the separator, is ignored.
        const QString category = m_categoryPopUp->itemData(index).toString();
        if (!category.isEmpty())
            selectMaterialCategory(category);
    });
    layout->addWidget(m_categoryPopUp);
    // Made without a parent, since setWidget below hands it to the scroll area, which then owns
    // it.
    m_sourceMatrix = new GX3SourceMatrix();
    m_sourceMatrix->setObjectName(QStringLiteral("sourceMatrix"));
    m_sourceMatrix->setDelegate(this);
    auto* scroll = new QScrollArea(m_materialsPopover);
    scroll->setWidget(m_sourceMatrix);
    // The matrix keeps its own size and is scrolled; a resizable widget would be fitted to the
    // visible area.
    scroll->setWidgetResizable(false);
    layout->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    auto button = [this](const QString& title, const char* name) {
        auto* b = new GXSharpButton(title, m_materialsPopover);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    m_addTemplateButton = button(QStringLiteral("+"), "addTemplateButton");
    m_addTemplateButton->setToolTip(StringAdditions::localizedString(QStringLiteral("Add Custom Material")));
    m_deleteTemplateButton = button(QStringLiteral("−"), "deleteTemplateButton");
    m_deleteTemplateButton->setToolTip(StringAdditions::localizedString(QStringLiteral("Delete Custom Material")));
    m_editButton = button(StringAdditions::localizedString(QStringLiteral("Edit")), "editButton");
    m_toggleRepresentationButton = button(QStringLiteral("☰"), "toggleRepresentationButton");
    // The checked state stands for the one-column mode and is set from the stored preference, both
    // in the constructor and in the toggle method.
    m_toggleRepresentationButton->setCheckable(true);
    connect(m_addTemplateButton, &QAbstractButton::clicked, this, &GX3MaterialUnitController::addMaterialButton);
    connect(m_deleteTemplateButton, &QAbstractButton::clicked, this, &GX3MaterialUnitController::deleteMaterialButton);
    connect(m_toggleRepresentationButton, &QAbstractButton::clicked, this,
            &GX3MaterialUnitController::toggleBrowserViewRepresentationMode);
    // "Edit" saves the edited material over the chosen custom template.
    connect(m_editButton, &QAbstractButton::clicked, this, &GX3MaterialUnitController::saveMaterialTemplate);
    for (QAbstractButton* b : {m_addTemplateButton, m_deleteTemplateButton, m_editButton, m_toggleRepresentationButton})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    // The width is kept from here on. The height is only a start value, since
    // toggleMaterialsBrowserPanel sets it from the window's height at each opening.
    m_materialsPopover->resize(300, 480);
}

// In each effect the check box writes a switch property, and the enabled state of that effect's
// other controls is bound to the same property. Unticking "Glow", for example, writes
// glowUnit.showGlowEffect and thereby greys out its width slider, with no code here. A new control
// of an effect needs both bindings.
void GX3MaterialUnitController::buildEffects3DView()
{
    m_effects3DView = new QWidget();
    m_effects3DView->setObjectName(QStringLiteral("shadowsView"));
    auto* form = new QFormLayout(m_effects3DView);
    // Extends the selection prefix down to the 3D style, so the paths below name only the unit and
    // its property.
    const QString style = kMaterialPaneSelection + "styleUnit3D.";
    GXCheckBox* shadow = materialPaneCheck(m_effects3DView, "Shadow");
    shadow->setObjectName(QStringLiteral("shadowCheck"));
    bindControl(shadow, "value", style + "shadowUnit.showShadow");
    auto* shadowColor = new GXColorWell(m_effects3DView);
    bindControl(shadowColor, "value", style + "shadowUnit.color");
    bindControl(shadowColor, "enabled", style + "shadowUnit.showShadow");
    form->addRow(shadow, shadowColor);
    // Where the wall shadow falls: the pad shows the light's offset mirrored
    // through the centre, so the ball sits on the side the shadow goes to.
    m_shadowPositionSlider = new GXStereoSlider(m_effects3DView);
    m_shadowPositionSlider->setObjectName(QStringLiteral("shadowPositionSlider"));
    m_shadowPositionSlider->setAccessibleName(StringAdditions::localizedString(QStringLiteral("Shadow Position")));
    m_shadowPositionSlider->setStereoSliderStyle(GXStereoSlider::RoundPicture);
    m_shadowPositionSlider->setMaxRadius(100);
    m_shadowPositionSlider->setFixedSize(64, 64);
    bindControl(m_shadowPositionSlider, "value", style + "shadowUnit.lightPosition",
                QStringLiteral("CartesianInverseTransformer"));
    bindControl(m_shadowPositionSlider, "enabled", style + "shadowUnit.showShadow");
    form->addRow(materialPaneCaption(m_effects3DView, "Position"), m_shadowPositionSlider);
    auto* shadowBlur = new GXSlider(m_effects3DView);
    shadowBlur->setMinValue(0);
    shadowBlur->setMaxValue(30);
    bindControl(shadowBlur, "value", style + "shadowUnit.blur");
    bindControl(shadowBlur, "enabled", style + "shadowUnit.showShadow");
    form->addRow(materialPaneCaption(m_effects3DView, "Blur"), shadowBlur);
    GXCheckBox* glow = materialPaneCheck(m_effects3DView, "Glow");
    glow->setObjectName(QStringLiteral("glowCheck"));
    bindControl(glow, "value", style + "glowUnit.showGlowEffect");
    auto* glowWidth = new GXSlider(m_effects3DView);
    glowWidth->setMinValue(0);
    glowWidth->setMaxValue(1);
    bindControl(glowWidth, "value", style + "glowUnit.glowEffectWidth");
    bindControl(glowWidth, "enabled", style + "glowUnit.showGlowEffect");
    form->addRow(glow, glowWidth);
    GXCheckBox* focus = materialPaneCheck(m_effects3DView, "Focus Blur");
    focus->setObjectName(QStringLiteral("focusCheck"));
    bindControl(focus, "value", style + "focusUnit.focusBlurEffect");
    auto* focusWidth = new GXSlider(m_effects3DView);
    focusWidth->setMinValue(0);
    focusWidth->setMaxValue(20);
    bindControl(focusWidth, "value", style + "focusUnit.blurEffectWidth");
    bindControl(focusWidth, "enabled", style + "focusUnit.focusBlurEffect");
    form->addRow(focus, focusWidth);
}

// The mask's offset and rotation can each be set in two ways, by a round control and by typed
// numbers. Both write to the same mask unit, so the bindings keep them in step. Below them the
// mask catalog supplies the picture itself.
void GX3MaterialUnitController::buildMask3DView()
{
    m_mask3DView = new QWidget();
    m_mask3DView->setObjectName(QStringLiteral("mask3DView"));
    auto* layout = new QVBoxLayout(m_mask3DView);
    const QString mask = kMaterialPaneSelection + "styleUnit3D.maskUnit.";
    auto* offset = new GXStereoSlider(m_mask3DView);
    offset->setStereoSliderStyle(0);
    offset->setFixedSize(40, 40);
    bindControl(offset, "value", mask + "phase");
    bindControl(offset, "enabled", mask + "isMask");
    auto* angle = new GXCircularSlider(m_mask3DView);
    angle->setFixedSize(40, 40);
    // The dial goes through a transformer while the typed rotation field below binds the same
    // property directly. A change of unit in the property would have to take in both.
    bindControl(angle, "value", mask + "textureAngle", QStringLiteral("DirectDegreeValueTransformer"));
    bindControl(angle, "enabled", mask + "isMask");
    auto* row = new QHBoxLayout;
    row->addWidget(offset);
    row->addWidget(angle);
    row->addStretch(1);
    layout->addLayout(row);
    // Position: the offset's X and Y and the rotation as typed numbers.
    m_maskPositionGroupControlView = new GXGroupControlView(m_mask3DView);
    m_maskPositionGroupControlView->setObjectName(QStringLiteral("maskPositionGroupControlView"));
    // The cast calls QWidget's own setFixedSize instead of one looked up in the group class.
    static_cast<QWidget*>(m_maskPositionGroupControlView)->setFixedSize(200, 27);
    // Each further field is given the previous one, so the order of creation X, Y, rotation is
    // also the order of the chain.
    GXTextField* x = m_maskPositionGroupControlView->addTextFieldLabeled(QStringLiteral("X"), QString(), nullptr);
    GXTextField* y = m_maskPositionGroupControlView->addTextFieldLabeled(QStringLiteral("Y"), QString(), x);
    GXTextField* rotation =
        m_maskPositionGroupControlView->addTextFieldLabeled(QString(), QStringLiteral("angle_icon"), y);
    x->setObjectName(QStringLiteral("maskPhaseXField"));
    y->setObjectName(QStringLiteral("maskPhaseYField"));
    rotation->setObjectName(QStringLiteral("maskRotationField"));
    m_maskPositionFields = {x, y, rotation};
    bindControl(x, "value", mask + "phaseX");
    bindControl(y, "value", mask + "phaseY");
    bindControl(rotation, "value", mask + "textureAngle");
    // One binding on the group covers the three fields, which therefore have none of their own for
    // the enabled state.
    bindControl(m_maskPositionGroupControlView, "enabled", mask + "isMask");
    layout->addWidget(m_maskPositionGroupControlView);
    struct Group
    {
        const char* caption;
        double min;
        double max;
        const char* key;
        const char* transformer;
    };
    // Each row of the table becomes one group with its range, property and optional transformer. A
    // null transformer leaves the option unset, as for Brightness with -4 to 4 and Contrast with
    // 0.25 to 20.
    for (const Group& g : {Group{"Scale", -2, 2, "textureScale", "CubePowerValueTransformer"},
                           Group{"Brightness", -4, 4, "brightness", nullptr},
                           Group{"Contrast", 0.25, 20, "contrast", nullptr}}) {
        GXGroupControlView* group = GXGroupControlView::groupControlsView(QSizeF(200, 27), g.min, g.max, true, m_mask3DView);
        group->setCaption(StringAdditions::localizedString(QLatin1String(g.caption)));
        Binding::Options options;
        if (g.transformer)
            options.valueTransformerName = QLatin1String(g.transformer);
        if (m_windowController) {
            // The group has a bind method of its own, so the path is passed to it and not to
            // bindControl. The window is tested here because bindControl's own test is bypassed.
            group->bind("value", m_windowController, mask + QLatin1String(g.key), options);
            group->bind("enabled", m_windowController, mask + "isMask", Binding::Options());
        }
        layout->addWidget(group);
    }

    // The catalog is a child of this object, which keeps the captured pointer in the functions
    // below valid for as long as the catalog exists.
    auto* catalog = new GXMaskCatalogController(this);
    GXMaskCatalogController::Keys keys = GXMaskCatalogController::keys3D();
    // Replaces the way the standard 3D keys apply a choice. A refused reference returns false
    // before anything is written; an accepted one goes through changeTextureWithDict, the same
    // route as a catalog notification.
    keys.applyChoice = [this](const QString& reference) {
        if (!isAcceptableMaskReference(reference))
            return false;
        // changeTextureWithDict tests its flags in a fixed order and takes the first that is true,
        // so isMask3D takes effect only while the environment, bump map and 2D mask flags are
        // false. A missing flag counts as false.
        changeTextureWithDict({{QStringLiteral("selectedTextureName"), reference},
                               {QStringLiteral("isEnvTexture"), false},
                               {QStringLiteral("isNormalMap"), false},
                               {QStringLiteral("isMask"), false},
                               {QStringLiteral("isMask3D"), true}});
        return true;
    };
    catalog->setKeys(std::move(keys));
    GXMaskCatalogController::Hooks hooks;
    // The hooks are evaluated when the catalog calls them, so it gets the document and selection
    // of that moment and not those at construction.
    hooks.document = [this] { return m_windowController ? m_windowController->document() : nullptr; };
    hooks.selectedLayers = [this] { return selectedLayers(); };
    hooks.currentLayer = [this] { return firstSelectedLayer(); };
    // Asks the view for its present window, because the pane has no parent here and is placed in
    // the inspector later.
    hooks.window = [this] { return m_mask3DView ? m_mask3DView->window() : nullptr; };
    catalog->setHooks(std::move(hooks));
    catalog->setObjectName(QStringLiteral("mask3DCatalog"));
    m_mask3DCatalog = catalog;
    layout->addWidget(catalog->view(), 1);
}

void GX3MaterialUnitController::buildGeometryView()
{
    m_geometryView = new QWidget();
    m_geometryView->setObjectName(QStringLiteral("geometryView"));
    auto* form = new QFormLayout(m_geometryView);
    // The shape's properties lie in the layer's data provider and not in its 3D style, so this
    // pane has a prefix of its own.
    const QString provider = kMaterialPaneSelection + "dataProvider3D.";
    // Still without items here: initChamferShapePopUpButton adds them, since their pictures depend
    // on the appearance.
    m_chamferShapePopUpButton = new GXPopUpButton(m_geometryView);
    m_chamferShapePopUpButton->setObjectName(QStringLiteral("chamferShapePopUpButton"));
    form->addRow(materialPaneCaption(m_geometryView, "Bevel"), m_chamferShapePopUpButton);
    bindControl(m_chamferShapePopUpButton, "value", provider + "chamferShape");
    auto* chamfer = new GXSlider(m_geometryView);
    chamfer->setObjectName(QStringLiteral("chamferSlider"));
    chamfer->setMinValue(0);
    chamfer->setMaxValue(1);
    bindControl(chamfer, "value", provider + "chamfer");
    form->addRow(materialPaneCaption(m_geometryView, "Bevel Size"), chamfer);
    auto* thickness = new GXSlider(m_geometryView);
    thickness->setObjectName(QStringLiteral("thicknessSlider"));
    thickness->setMinValue(0);
    thickness->setMaxValue(2);
    bindControl(thickness, "value", provider + "thickness");
    form->addRow(materialPaneCaption(m_geometryView, "Thickness"), thickness);
    auto* angle = new GXCircularSlider(m_geometryView);
    angle->setFixedSize(40, 40);
    // This is the angle of the layer itself, outside the data provider, hence the plain selection
    // prefix.
    bindControl(angle, "value", kMaterialPaneSelection + "angle", QStringLiteral("DegreeValueTransformer"));
    form->addRow(materialPaneCaption(m_geometryView, "Angle"), angle);
    m_transformImageView = new GXSharpImageView(m_geometryView);
    m_transformImageView->setObjectName(QStringLiteral("transformImageView"));
    m_transformImageView->setFixedSize(90, 60);
    m_transformImageView->setMenu(new QMenu(m_transformImageView));
    // The index picks one picture out of the image map that reflectEffectiveAppearance gives to
    // this view.
    bindControl(m_transformImageView, "imageIndex", kMaterialPaneSelection + "dataProvider3D.transformUnit.transformType");
    // A click opens the transform pop-over beside the well, as the toolbar's button does.
    if (GXWindowController* window = m_windowController) {
        connect(m_transformImageView, &GXSharpImageView::action, window,
                [window, this] { window->toggleTransformPanelAction(m_transformImageView); });
    }
    m_transform3DLabelTextField = materialPaneCaption(m_geometryView, "Transform");
    form->addRow(m_transform3DLabelTextField, m_transformImageView);
}

void GX3MaterialUnitController::fillBlendModePopUps()
{
    // The layer's blend mode: the workspace's compositing filters without
    // "CISourceAtopCompositing", each item's tag its index in that table.
    m_blendModePopUpButton->clear();
    // Rows and tags need not agree. If the entry at index 4 is left out of the pop-up, row 4
    // carries tag 5. Code that stores or compares a blend mode must therefore use the tag and not
    // the current row.
    for (const GXStyleController::BlendModeItem& item : GXStyleController::blendModeItems(GXWorkspace::compositingFilters())) {
        if (item.isSeparator) {
            m_blendModePopUpButton->insertSeparator(m_blendModePopUpButton->count());
            // insertSeparator returns no index, so the new row is found as count() - 1. Separators
            // carry a tag too, which is why updateControls also checks that a row has text.
            m_blendModePopUpButton->setItemData(m_blendModePopUpButton->count() - 1, item.tag, Qt::UserRole + 1);
            continue;
        }
        // The filter's name goes into the ordinary item data, and the next line adds the tag in a
        // separate role.
        m_blendModePopUpButton->addItem(item.title, item.filterName);
        m_blendModePopUpButton->setItemData(m_blendModePopUpButton->count() - 1, item.tag, Qt::UserRole + 1);
    }
    m_gradientBlendModePopUpButton->clear();
    for (const QString& name : GXWorkspace::gradientCompositingFilters()) {
        // In this list the word "Separator" is a marker and not a filter.
        if (name == QLatin1String("Separator")) {
            m_gradientBlendModePopUpButton->insertSeparator(m_gradientBlendModePopUpButton->count());
            continue;
        }
        // "Default" is a plain word and is localized directly; the filter names get their title
        // from the style controller.
        const QString title = name == QLatin1String("Default") ? StringAdditions::localizedString(name)
                                                                : GXStyleController::blendModeTitle(name, 1);
        m_gradientBlendModePopUpButton->addItem(title, name);
    }
}

// Can be called again after a change of appearance: it replaces pictures and adds no widgets.
// Pictures already made for the same name and colour come from the cache.
void GX3MaterialUnitController::reflectEffectiveAppearance()
{
    // The dark picture has the bare name, so dark gives "transforms_3D" and light
    // "transforms_3D_light".
    const QString suffix = GXEnvironment::isDarkAppearance() ? QString() : QStringLiteral("_light");
    if (m_transformImageView) {
        const Image map = materialPaneTemplateImage(QStringLiteral("transforms_3D") + suffix);
        // A picture that can't be found leaves the present one in place.
        if (!map.isNull())
            m_transformImageView->setImageMap(map.toQImage());
    }
    if (auto* button = qobject_cast<GXSharpButton*>(m_chooseNormalMapButton)) {
        const Image arrow =
            materialPaneTemplateImage(QStringLiteral("rightFacedArrow"), ColorAdditions::sharpAlternateTextColor());
        if (!arrow.isNull())
            button->setIcon(QIcon(QPixmap::fromImage(arrow.toQImage())));
    }
    // The bevel icons are tinted with the text colour, so their items are rebuilt along with the
    // rest.
    initChamferShapePopUpButton();
}

void GX3MaterialUnitController::initChamferShapePopUpButton()
{
    if (!m_chamferShapePopUpButton)
        return;
    // Clearing and refilling moves the current index. Unblocked, those passing values could reach
    // the binding and change the bevel of the selected layers.
    const QSignalBlocker blocker(m_chamferShapePopUpButton);
    const int current = m_chamferShapePopUpButton->currentIndex();
    m_chamferShapePopUpButton->clear();
    // Tags run from 0 to 4 and the pictures from chamfer_1 to chamfer_5, so tag 2 shows chamfer_3.
    for (int tag = 0; tag < 5; ++tag) {
        const Image image = materialPaneTemplateImage(QStringLiteral("chamfer_%1").arg(tag + 1),
                                                      ColorAdditions::sharpAlternateTextColor());
        // An item is added even when its picture is missing, which keeps row and tag equal for all
        // five.
        m_chamferShapePopUpButton->addItem(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image.toQImage())),
                                           QString(), tag);
    }
    // Restores the row chosen before the rebuild. On the first run the index is -1, and the
    // maximum makes it 0.
    m_chamferShapePopUpButton->setCurrentIndex(std::max(0, current));
}

void GX3MaterialUnitController::relayoutForLanguage(const QString& languageCode)
{
    // Longer captions: the blend-mode titles take their text's width, and
    // the transform caption a smaller font.
    if (languageCode != QLatin1String("es") && languageCode != QLatin1String("fr")
        && languageCode != QLatin1String("de"))
        return;
    for (QLabel* title : {m_blendModeTitleTextField, m_gradientBlendModeTitleTextField}) {
        if (!title)
            continue;
        title->setText(StringAdditions::localizedString(QStringLiteral("Blend Mode")));
        // The earlier setFixedWidth set both the minimum and the maximum. Both are released before
        // the width is fixed again to what the translated text asks for.
        title->setMinimumWidth(0);
        title->setMaximumWidth(QWIDGETSIZE_MAX);
        title->setFixedWidth(title->sizeHint().width());
    }
    if (m_transform3DLabelTextField) {
        // A widget's font can't be changed in place, so a copy is altered and set again.
        QFont font = m_transform3DLabelTextField->font();
        font.setPointSizeF(10);
        m_transform3DLabelTextField->setFont(font);
    }
}

// m_colorWells holds the ambient, diffuse and specular wells made in buildMaterialView.
void GX3MaterialUnitController::deactivateColor()
{
    for (GXColorWell* well : std::as_const(m_colorWells))
        well->deactivate();
}

// ---- Selection -----------------------------------------------------------------------

QList<GX3Layer*> GX3MaterialUnitController::selectedLayers() const
{
    // Asked from the canvas at each call and not stored, so the list can't go stale. Without a
    // window or canvas it is empty, which the callers treat like an empty selection.
    GXView* canvas = m_windowController ? m_windowController->editView() : nullptr;
    return canvas ? canvas->selectedLayers() : QList<GX3Layer*>();
}

// The layer whose values the pane shows. Methods that write to the layers mostly take the whole
// selection, so a mixed selection shows the first layer's value and gives it to the others on an
// edit.
GX3Layer* GX3MaterialUnitController::firstSelectedLayer() const
{
    const QList<GX3Layer*> layers = selectedLayers();
    return layers.isEmpty() ? nullptr : layers.first();
}

void GX3MaterialUnitController::writeThroughWindow(const QString& path, const QVariant& value)
{
    // Callers get no result: without a window the value is dropped here, and a failed write
    // further down is only logged.
    if (!m_windowController)
        return;
    // Through the document's set-value operation: each change is undoable.
    GX3Document* document = m_windowController->document();
    // The path is relative to a layer, for example "styleUnit3D.maskUnit.isMask", and one
    // operation covers all the selected layers.
    const QList<GX3Layer*> layers = selectedLayers();
    if (document && !layers.isEmpty()) {
        document->setValueWithKeyPathForLayersArray(value, path, layers);
        return;
    }
    // Reached without a document or without selected layers. The same path is then set through the
    // window's selection, which is why the prefix is added only here.
    const Status status = KeyValue::setValueForKeyPath(m_windowController, kMaterialPaneSelection + path, value);
    if (!status)
        qCWarning(lcMaterialPane).noquote() << "Not written:" << path << status.error();
}

// ---- Templates -----------------------------------------------------------------------

QString GX3MaterialUnitController::templateFolderForCategory(const QString& category) const
{
    // Custom templates lie in the user's own folder, which has no subfolder of that name. Any
    // other category is a folder inside the library: "Metal" gives the library folder followed by
    // "Metal".
    if (category == kMaterialPaneCustom)
        return GXWorkspace::getSandboxMaterials3DPath();
    return QDir(GXWorkspace::materialsFolder3D()).filePath(category);
}

bool GX3MaterialUnitController::isPlainTemplateTitle(const QString& title)
{
    // A title that passes becomes a file name in the custom folder, so it must not be able to name
    // another place. Two dots are refused anywhere, even in "a..b", and a leading dot would make
    // the file hidden.
    if (title.isEmpty() || title.startsWith(QLatin1Char('.')) || title.contains(QLatin1String("..")))
        return false;
    // Both kinds of slash are refused on every platform, and control characters such as a line
    // break as well.
    for (const QChar c : title)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    // Counted in UTF-16 units: 200 is accepted and 201 is not.
    return title.size() <= 200;
}

// Reads the categories and their file names from disk; the templates themselves are opened later,
// in loadMatrix. It rebuilds the pop-up but not the matrix, so the callers follow it with
// selectMaterialCategory.
void GX3MaterialUnitController::loadMaterials()
{
    m_materials.clear();
    // Each subfolder of the library is a category, and its name serves as the key throughout.
    QStringList folders = QDir(GXWorkspace::materialsFolder3D()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) {
        return StringAdditions::localizedIconsCaseInsensitiveCompare(a, b) < 0;
    });
    m_materials = folders;
    m_materials << kMaterialPaneCustom;

    {
        // Clearing and adding items changes the current row, which must not be taken for a choice
        // of category.
        const QSignalBlocker blocker(m_categoryPopUp);
        m_categoryPopUp->clear();
        for (const QString& category : std::as_const(m_materials)) {
            // The separator takes a row of its own. With four library folders "Custom" is entry 4
            // of m_materials but row 5 of the pop-up, so categories are found by their data and
            // not by index.
            if (category == kMaterialPaneCustom)
                m_categoryPopUp->insertSeparator(m_categoryPopUp->count());
            m_categoryPopUp->addItem(StringAdditions::localizedIconTableString(category), category);
        }
    }

    m_materialsTemplates.clear();
    for (const QString& category : std::as_const(m_materials)) {
        // mkdir makes only the last folder and needs its parent to exist. addMaterialTemplate uses
        // mkpath for the same folder, so saving doesn't depend on this step.
        const QString folder = templateFolderForCategory(category);
        if (category == kMaterialPaneCustom && !QFileInfo::exists(folder))
            QDir().mkdir(folder);
        const QDir dir(folder);
        // Such a category stays in the pop-up but gets no list; value() later returns an empty one
        // and the matrix shows no cells.
        if (!dir.exists())
            continue;
        // Hidden and system entries are listed as well, and directories too, which
        // readMaterialTemplateCell then reports as unreadable.
        QStringList entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        std::sort(entries.begin(), entries.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        // The Finder's own file appears because hidden entries are listed. Left in, it would get a
        // cell with the default picture.
        entries.removeOne(QStringLiteral(".DS_Store"));
        m_materialsTemplates.insert(category, entries);
    }
}

// Makes a category current: pop-up, matrix, buttons and stored preference. It relies on the lists
// from loadMaterials and doesn't look at the disk for new files.
void GX3MaterialUnitController::selectMaterialCategory(const QString& category)
{
    QString name = category;
    // An empty or unknown name falls back to "Simple". updateControls depends on this when a
    // layer's template isn't found in the lists.
    if (name.isEmpty() || m_categoryPopUp->findData(name) < 0)
        name = QStringLiteral("Simple");
    {
        const QSignalBlocker blocker(m_categoryPopUp);
        // If the fallback is missing as well, the pop-up keeps its row.
        if (const int index = m_categoryPopUp->findData(name); index >= 0)
            m_categoryPopUp->setCurrentIndex(index);
    }
    // An open title field belongs to a cell that loadMatrix is about to replace, so the editing
    // ends first.
    m_sourceMatrix->endEditingTitleWithString(QString());
    // Only custom templates can be renamed, the same rule setTitleForTemplateAtPath applies to the
    // path.
    m_sourceMatrix->setEditableTitles(name == kMaterialPaneCustom);
    // Must be set before loadMatrix, which builds its cells from this list.
    m_templates = m_materialsTemplates.value(name);
    loadMatrix();
    // Read back from the pop-up, so the buttons match the category that is really displayed. A
    // library category hides both editing and deletion.
    const bool custom = m_categoryPopUp->currentData().toString() == kMaterialPaneCustom;
    m_editButton->setVisible(custom);
    m_deleteTemplateButton->setVisible(custom);
    GXWorkspace::userDefaults().setObject(name, RecentMaterialCategoryTitle);
}

// Rebuilds the cells of m_templates under the current category. Unchanged files come from the cell
// cache, so calling it again after a save or a change of columns decodes only what is new.
void GX3MaterialUnitController::loadMatrix()
{
    QString category = m_categoryPopUp->currentData().toString();
    // Without a current category the material's display name stands in as the first part of the
    // path.
    if (category.isEmpty())
        category = getSelectedMaterialName();
    QList<QImage> pictures;
    QStringList titles;
    QStringList paths;
    for (const QString& file : std::as_const(m_templates)) {
        // The path that identifies a cell and is stored in the material, for example "Metal/Gold".
        // It always has the category in front, even for custom templates, whose folder doesn't.
        const QString cellPath = category + QLatin1Char('/') + file;
        // For a custom template the "Custom/" part is dropped and only the file name is looked up
        // in the user's folder.
        const QString filePath = category == kMaterialPaneCustom
                                     ? QDir(GXWorkspace::getSandboxMaterials3DPath()).filePath(file)
                                     : QDir(GXWorkspace::materialsFolder3D()).filePath(cellPath);
        const MaterialTemplateCell cell = readMaterialTemplateCell(filePath, cellPath);
        QImage picture = cell.picture;
        if (picture.isNull())
            picture = materialDefaultPreview();
        // Without any picture the file gets no cell. Cell numbers can thus fall behind the
        // positions in m_templates, and cells have to be matched by path.
        if (picture.isNull())
            continue;
        // The three lists grow together, so entry i of each describes the same cell.
        pictures << picture;
        // An unreadable file passes an empty title. changeMaterialAction doesn't apply a cell
        // whose title is empty.
        titles << StringAdditions::humanReadableTitle(cell.readable ? cell.title : QString());
        paths << cellPath;
    }
    m_sourceMatrix->loadImageArray(pictures, titles, paths);
    m_sourceMatrix->rebildingCells();
    // Rebuilding loses the selection, so the cell of the layer's template is selected again. If it
    // belongs to another category nothing is selected.
    const QString current = getSelectedMaterialTemplate();
    m_sourceMatrix->deselectAllCells();
    for (qsizetype i = 0; i < m_sourceMatrix->cellCount(); ++i)
        if (!current.isEmpty() && m_sourceMatrix->cellAt(i).path == current)
            m_sourceMatrix->selectCell(i);
}

QString GX3MaterialUnitController::getSelectedMaterialTemplate() const
{
    GX3Layer* layer = firstSelectedLayer();
    // The stored form is "category/file". The result is empty without a layer or without a 3D
    // style.
    return layer && layer->styleUnit3D() ? layer->styleUnit3D()->materialUnit()->materialTemplate() : QString();
}

QString GX3MaterialUnitController::getSelectedMaterialName() const
{
    GX3Layer* layer = firstSelectedLayer();
    // The display name also decides which property the parameter slider edits, and it stands in
    // for the category when a template path has none.
    return layer && layer->is3D() ? layer->styleUnit3D()->materialUnit()->displayName() : QString();
}

// Runs when a cell is chosen: applies its template, then refreshes the pane. The refresh also
// follows a failed choice, which brings the selected cell back to the layer's real template.
void GX3MaterialUnitController::changeMaterialAction(GX3SourceMatrix* matrix)
{
    const qsizetype selected = matrix ? matrix->selectedCell() : -1;
    // The range is tested before the cell is read; a null matrix counts as no selection. An empty
    // title marks a template that couldn't be read.
    if (selected < 0 || selected >= matrix->cellCount() || matrix->cellAt(selected).title.isEmpty()) {
        m_editButton->setEnabled(false);
    } else {
        // The path is put together from the current category and the bare file name, giving the
        // same "category/file" form that the material stores.
        const QString templatePath = m_categoryPopUp->currentData().toString() + QLatin1Char('/')
                                     + QFileInfo(matrix->cellAt(selected).path).fileName();
        if (setMaterialTemplate(templatePath)) {
            m_editButton->setEnabled(true);
            GX3Layer* layer = firstSelectedLayer();
            // m_refreshing is false here, so without the blocker setting the slider would write
            // the angle back as a second undoable change after the template.
            const QSignalBlocker blocker(m_lightNodeAngleCircularSlider);
            m_lightNodeAngleCircularSlider->setDoubleValue(
                layer && layer->is3D() ? layer->styleUnit3D()->materialUnit()->lightingUnit()->nodeAngle() : 0.0);
            // Stored only after the template was applied, so a failed one isn't remembered.
            GXWorkspace::userDefaults().setObject(templatePath, RecentMaterialTemplate);
        }
    }
    updateControls();
}

// Applies a template to the selected 3D layers and tells whether that happened. Every reason to
// refuse is checked before the undo group opens, so a false result means that no layer was
// touched.
bool GX3MaterialUnitController::setMaterialTemplate(const QString& templatePath)
{
    if (templatePath.isEmpty() || !m_windowController)
        return false;
    // The file is loaded into a temporary material, which keeps the layers out of it until the
    // loading has succeeded.
    GX3MaterialUnit3D unit;
    // An unreadable template changes nothing (a fresh material would
    // silently replace the layer's).
    if (const Status loaded = unit.loadFromFile(templatePath); !loaded) {
        qCWarning(lcMaterialPane).noquote() << "The material template could not be read:" << templatePath << loaded.error();
        return false;
    }
    GX3Document* document = m_windowController->document();
    if (!document || selectedLayers().isEmpty())
        return false;
    // One step, named after the choice, whatever the write names it.
    document->undoManager()->beginUndoGrouping();
    // Read once and given to each layer. The group opened above must be closed again, so no return
    // may be added between here and endUndoGrouping.
    const QVariantMap properties = unit.properties();
    // Other layers in a mixed selection are skipped, as they don't take a 3D material.
    for (GX3Layer* layer : selectedLayers())
        if (layer->is3D())
            document->setValueWithKeyPathForLayer(properties, QStringLiteral("styleUnit3D.materialUnit.properties"), layer);
    // Set after the writes and before the group closes, so it replaces a name they may have given.
    document->undoManager()->setActionName(StringAdditions::localizedString(QStringLiteral("Change Material Preset")));
    document->undoManager()->endUndoGrouping();
    document->validateView();
    return true;
}

void GX3MaterialUnitController::addMaterialButton()
{
    addMaterialTemplate();
    updateControls();
}

// Saves the first selected layer's material as a new custom template and applies it. True means
// that the file was written and the template set; the layer's own material isn't changed before
// the save succeeds.
bool GX3MaterialUnitController::addMaterialTemplate()
{
    GX3Layer* layer = firstSelectedLayer();
    if (!layer || !layer->is3D())
        return false;
    GX3MaterialUnit3D* unit = layer->styleUnit3D()->materialUnit();
    const QString folder = GXWorkspace::getSandboxMaterials3DPath();
    // Makes missing parent folders too and does no harm if the folder exists. A failure shows up
    // later, when the file is saved.
    QDir().mkpath(folder);
    // Three candidates in turn: the file name of the current template, the material's display
    // name, then "Material". Each must be usable as a file name, so a display name such as
    // "Red/Blue" is passed over.
    QString base = QFileInfo(getSelectedMaterialTemplate()).fileName();
    if (!isPlainTemplateTitle(base))
        base = unit->displayName();
    if (!isPlainTemplateTitle(base))
        base = QStringLiteral("Material");
    // Hidden entries are included, so the new name can't meet a file that an ordinary listing
    // leaves out.
    const QStringList existing = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const QString name = StringAdditions::generateUniqueNameWithExistsNames(base, existing);
    const QString templatePath = kMaterialPaneCustom + QLatin1Char('/') + name;
    // The preview goes with the first write; a failed write adds no cell.
    auto copy = unit->copyAs<GX3MaterialUnit3D>();
    if (!copy)
        return false;
    // The path is only recorded. Loading would fail, as no file of that name exists yet.
    copy->setMaterialTemplateWithoutLoading(templatePath);
    copy->makePreviewImage();
    if (const Status saved = GX3MaterialUnit3D::saveToFile(templatePath, copy.get()); !saved) {
        qCWarning(lcMaterialPane).noquote() << QStringLiteral("Failed to save template \"%1\"").arg(templatePath);
        return false;
    }
    // Appended without a rescan of the folder, so the new template comes last until loadMaterials
    // sorts the list again.
    m_materialsTemplates[kMaterialPaneCustom].append(name);
    // Shows the new cell before the template is applied, since applying it can select only a cell
    // that exists.
    selectMaterialCategory(kMaterialPaneCustom);
    // Reads the file just written and sets it as an ordinary undoable choice, for the other
    // selected 3D layers as well.
    return setMaterialTemplate(templatePath);
}

void GX3MaterialUnitController::saveMaterialTemplate()
{
    GX3Layer* layer = firstSelectedLayer();
    if (!layer || !layer->is3D())
        return;
    GX3MaterialUnit3D* unit = layer->styleUnit3D()->materialUnit();
    const QString category = m_categoryPopUp->currentData().toString();
    // The file name alone: a path such as "Custom/Metal/Gold" is saved as "Custom/Gold", directly
    // in the user's folder.
    const QString name = QFileInfo(unit->materialTemplate()).fileName();
    // Only the user's own templates are written: a library category, or a
    // material without a template, becomes a new custom template.
    if (category != kMaterialPaneCustom || name.isEmpty() || !unit->materialTemplate().startsWith(kMaterialPaneCustom + '/')) {
        addMaterialTemplate();
        updateControls();
        return;
    }
    const QString target = kMaterialPaneCustom + QLatin1Char('/') + name;
    // The edits since the template was loaded are what is saved.
    unit->setMaterialTemplateWithoutLoading(target);
    // Made anew before saving, so the picture in the file shows the edited material. Here the
    // layer's own material is saved, not a copy.
    unit->makePreviewImage();
    if (const Status saved = GX3MaterialUnit3D::saveToFile(target, unit); !saved)
        qCWarning(lcMaterialPane).noquote() << QStringLiteral("Failed to save template \"%1\"").arg(target);
    // Saving changed the file's size or time, so its cache entry no longer matches and the cell
    // gets the new picture and title.
    loadMatrix();
    updateControls();
}

void GX3MaterialUnitController::deleteMaterialButton()
{
    const QString current = getSelectedMaterialTemplate();
    // Library templates are left alone, even if the button is reached while one is in use.
    if (!current.startsWith(kMaterialPaneCustom + QLatin1Char('/')))
        return;
    // Turns the "category/file" form into a real path and can refuse. Nothing is deleted then.
    const Result<QString> file = GX3MaterialUnit3D::templateFilePath(current);
    if (!file)
        return;
    // The file can be recovered from the trash. If it can't be moved there it stays, and so does
    // its cell.
    if (!QFile::moveToTrash(*file)) {
        qCWarning(lcMaterialPane).noquote()
            << QStringLiteral("Failed to remove material template at path '%1': %2").arg(*file, QStringLiteral("not moved to the trash"));
        return;
    }
    // The folder is read again so that the deleted file leaves the list before the category is
    // shown.
    loadMaterials();
    selectMaterialCategory(kMaterialPaneCustom);
}

bool GX3MaterialUnitController::setTitleForTemplateAtPath(const QString& title, const QString& templatePath)
{
    // The title becomes the file name, so it must pass the same test as the name of a new
    // template.
    if (!isPlainTemplateTitle(title))
        return false;
    // Splits at the last slash: "Custom/Gold" gives "Custom". Without a slash, or with one only at
    // the start, the category is empty and the next test refuses it.
    const qsizetype slash = templatePath.lastIndexOf(QLatin1Char('/'));
    const QString category = slash > 0 ? templatePath.left(slash) : QString();
    if (category != kMaterialPaneCustom)
        return false;
    // The old path is resolved before anything is written, because it is needed for the removal
    // after the save.
    const Result<QString> oldFile = GX3MaterialUnit3D::templateFilePath(templatePath);
    GX3Layer* layer = firstSelectedLayer();
    if (!oldFile || !layer || !layer->is3D())
        return false;
    const QString folder = GXWorkspace::getSandboxMaterials3DPath();
    // The old file is still in the listing, so the new name is made to differ from it as well as
    // from the other templates.
    const QString name = StringAdditions::generateUniqueNameWithExistsNames(
        title, QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    GX3MaterialUnit3D* unit = layer->styleUnit3D()->materialUnit();
    // A copy is saved first: a failed save leaves the layer as it was.
    auto renamed = unit->copyAs<GX3MaterialUnit3D>();
    if (!renamed)
        return false;
    // The display name keeps the title as typed, while the file name may differ from it to be
    // unique.
    renamed->setDisplayName(title);
    renamed->setMaterialTemplateWithoutLoading(category + QLatin1Char('/') + name);
    if (const Status saved = GX3MaterialUnit3D::saveToFile(category + QLatin1Char('/') + name, renamed.get()); !saved)
        return false;
    // Only now, with the file on disk, is the layer's material pointed at it.
    unit->setDisplayName(title);
    unit->setMaterialTemplateWithoutLoading(category + QLatin1Char('/') + name);
    // If both paths were the same, removing the old file would delete the one just saved.
    if (*oldFile != QDir(folder).filePath(name))
        QFile::remove(*oldFile);
    // The list still holds the old file name, so the folder is read again before the category is
    // shown.
    loadMaterials();
    selectMaterialCategory(category);
    return true;
}

void GX3MaterialUnitController::toggleBrowserViewRepresentationMode()
{
    UserDefaults& defaults = GXWorkspace::userDefaults();
    const qint64 mode = defaults.integerForKey(RecentMaterialsBrowserRepresentationMode);
    // Modes 0 and 1 change places; any other stored number is kept as it is.
    const qint64 next = mode == 0 ? 1 : mode == 1 ? 0 : mode;
    // Set before loadMatrix, so the cells are laid out with the new number of columns.
    m_sourceMatrix->setColumnsCount(next == 0 ? 2 : 1);
    m_toggleRepresentationButton->setChecked(next != 0);
    loadMatrix();
    updateControls();
    defaults.setInteger(next, RecentMaterialsBrowserRepresentationMode);
}

bool GX3MaterialUnitController::isMaterialsBrowserShown() const
{
    return m_materialsPopover && m_materialsPopover->isVisible();
}

void GX3MaterialUnitController::toggleMaterialsBrowserPanel(QWidget* sender)
{
    if (!m_materialsPopover)
        return;
    // The same call opens and closes the pop-over, so a button can be connected to it directly.
    if (m_materialsPopover->isVisible()) {
        m_materialsPopover->hide();
        return;
    }
    QWidget* window = m_windowController;
    // Nine tenths of the window's height, so a window of 1000 gives 900. Without a window, or with
    // a very low one, the minimum of 200 applies.
    const int height = window ? int(window->frameGeometry().height() * 0.9) : 0;
    // Resized before the position is worked out, as the calculation below uses the final width and
    // height.
    m_materialsPopover->resize(m_materialsPopover->width(), std::max(200, height));
    QPoint at;
    if (sender) {
        // Beside the inspector, on the sender's left (the inspector lies at
        // the window's right edge).
        const QPoint anchor = sender->mapToGlobal(QPoint(0, 0));
        // A gap of 4 separates it from the sender. With the sender at x = 1000 and a width of 300
        // the pop-over starts at 696.
        at = QPoint(anchor.x() - m_materialsPopover->width() - 4, anchor.y());
        if (const QScreen* screen = sender->screen()) {
            const QRect area = screen->availableGeometry();
            // Near the left edge of the screen it is moved back in, where it may cover the sender.
            at.setX(std::max(area.left(), at.x()));
            // Keeps the lower end on the screen. With a top of 0, a bottom of 1079 and a height of
            // 900, an anchor at 400 is moved up to 179. std::clamp needs a lower bound no greater
            // than the upper one, and the inner maximum ensures that when the pop-over is taller
            // than the screen.
            at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - m_materialsPopover->height())));
        }
    }
    m_materialsPopover->move(at);
    m_materialsPopover->show();
    m_materialsPopover->raise();
}

void GX3MaterialUnitController::popUpImageViewAction(QObject* sender)
{
    // A sender that is no widget becomes null, and the pop-over then opens at the origin of the
    // screen coordinates.
    toggleMaterialsBrowserPanel(qobject_cast<QWidget*>(sender));
}

// ---- Maps ----------------------------------------------------------------------------

bool GX3MaterialUnitController::isAcceptableMaskReference(const QString& reference)
{
    // A mask is stored as a relative reference with forward slashes; absolute paths and
    // backslashes are refused before any folder is consulted.
    if (reference.isEmpty() || QDir::isAbsolutePath(reference) || reference.contains(QLatin1Char('\\')))
        return false;
    for (const QChar c : reference)
        if (c.category() == QChar::Other_Control)
            return false;
    // The reference has to resolve inside one of two roots, the texture library or the user's
    // resources, and the first match is enough. An empty root is skipped, since it would mark no
    // boundary.
    for (const QString& folder : {GXWorkspace::texturesFolder(), GXWorkspace::getSandboxResourcesPath()})
        if (!folder.isEmpty() && ApplicationFolders::resolveInside(folder, reference))
            return true;
    return false;
}

// Takes a choice from a catalog and writes it to the selected layers. The flags are tested in
// order and the first match wins; with no flag and no solid colour the name is an ordinary
// texture. Each property is a separate write.
void GX3MaterialUnitController::changeTextureWithDict(const QVariantMap& dict)
{
    const QVariant nameValue = dict.value(QStringLiteral("selectedTextureName"));
    const QString name = nameValue.toString();
    // An absent and an empty name mean the same: nothing was chosen. Only the environment branch
    // uses this, to switch the environment off.
    const bool hasName = nameValue.isValid() && !name.isEmpty();
    const auto flag = [&dict](const char* key) { return dict.value(QLatin1String(key)).toBool(); };
    const QString material = QStringLiteral("styleUnit3D.materialUnit.");
    if (selectedLayers().isEmpty())
        return;
    if (flag("isEnvTexture")) {
        if (hasName) {
            // Without a name only the switch is cleared and the file name stays stored.
            writeThroughWindow(material + "hasEnvironment", true);
            writeThroughWindow(material + "textureEnvFileName", name);
        } else {
            writeThroughWindow(material + "hasEnvironment", false);
        }
    } else if (flag("isBumpMap")) {
        writeThroughWindow(material + "normalMapFileName", name);
        // The kind tells how the file in the same normal map property is to be read, so both are
        // written together.
        writeThroughWindow(material + "normalMapTextureKind", dict.value(QStringLiteral("bumpMapTextureKind")));
    } else if (flag("isMask")) {
        writeThroughWindow(QStringLiteral("styleUnit2D.maskUnit.isMask"), true);
        writeThroughWindow(QStringLiteral("styleUnit2D.maskUnit.dataRef"), name);
    } else if (flag("isMask3D")) {
        // Checked here as well as in applyChoice, because the catalog notification reaches this
        // method directly. The return comes before any write, so the mask isn't switched on for a
        // refused picture.
        if (!isAcceptableMaskReference(name)) {
            // The logged name is cut to 256 characters, since it can have any length.
            qCWarning(lcMaterialPane).noquote() << "A 3D mask outside the textures and resources is refused:" << name.left(256);
            return;
        }
        writeThroughWindow(QStringLiteral("styleUnit3D.maskUnit.isMask"), true);
        writeThroughWindow(QStringLiteral("styleUnit3D.maskUnit.dataRef"), name);
    } else if (dict.contains(QStringLiteral("textureSolidColor"))) {
        // A solid colour is stored as the white texture plus a colour. updateControls recognises
        // that file name and paints the swatch in the colour instead of a pattern.
        const QColor color = ColorAdditions::colorWithArchive(dict.value(QStringLiteral("textureSolidColor")), "A solid texture");
        writeThroughWindow(material + "textureFileName", QStringLiteral("WhiteTexture.jpg"));
        writeThroughWindow(material + "textureOffsetColor", color);
    } else if (flag("isReflectionMap")) {
        writeThroughWindow(material + "reflectionMapFileName", name);
        writeThroughWindow(material + "hasReflectionMap", true);
    } else {
        // An invalid colour removes the one left from an earlier solid texture, which would
        // otherwise stay with the new picture.
        writeThroughWindow(material + "textureOffsetColor", QColor());
        writeThroughWindow(material + "textureFileName", name);
    }
    updateControls();
}

void GX3MaterialUnitController::changeMaterialParameter()
{
    const double value = m_materialParameterSlider->doubleValue();
    // Only these two display names have a parameter. For other materials moving the slider writes
    // nothing, and updateControls sets it back to 0.
    const QString name = getSelectedMaterialName();
    if (name == QLatin1String("Glass"))
        writeThroughWindow(QStringLiteral("styleUnit3D.materialUnit.glassTransparency"), float(value));
    else if (name == QLatin1String("Toon"))
        writeThroughWindow(QStringLiteral("styleUnit3D.materialUnit.toonGradient"), float(value));
}

void GX3MaterialUnitController::lightNodeAngleCircularSlider()
{
    // Written to the whole selection, while the value shown comes from the first layer's lighting
    // unit.
    writeThroughWindow(QStringLiteral("styleUnit3D.materialUnit.lightingUnit.nodeAngle"),
                       float(m_lightNodeAngleCircularSlider->doubleValue()));
}

void GX3MaterialUnitController::gradientWell(QWidget* sender)
{
    // The panel is shared, so it is connected at each use and not once at construction.
    GXGradientPanelController* panel = GXGradientPanelController::sharedGradientPanelController();
    // Removes the connection of an earlier click; otherwise they would pile up and the function
    // below would run several times for one closing.
    disconnect(panel, &GXGradientPanelController::popoverWillClose, this, nullptr);
    connect(panel, &GXGradientPanelController::popoverWillClose, this, [this] {
        if (m_gradientWell)
            m_gradientWell->setSelected(false);
    });
    // A second click closes the panel. The connection is already in place by then, so the closing
    // also takes the selection off the well.
    if (panel->isVisible()) {
        panel->hidePanel();
        return;
    }
    // The well's own gradient: the first selected layer's.
    const QVariant value = m_gradientWell ? m_gradientWell->objectValue() : QVariant();
    // The type is compared exactly, so an empty value, or one of another type, opens the panel
    // with a default gradient.
    panel->showPanelWithGradient(value.metaType() == QMetaType::fromType<Gradient>() ? value.value<Gradient>() : Gradient(),
                                 sender, m_windowController);
    if (m_gradientWell)
        m_gradientWell->setSelected(true);
}

// ---- Refresh -------------------------------------------------------------------------

void GX3MaterialUnitController::updateControls()
{
    GX3Layer* layer = firstSelectedLayer();
    // A call that arrives during a refresh, caused by one of the changes below, ends here instead
    // of starting over.
    if (!layer || !layer->is3D() || m_refreshing)
        return;
    // Set until the unbound controls are filled. There must be no return before it is cleared, or
    // the sliders would stop writing and later refreshes would be skipped.
    m_refreshing = true;
    GX3MaterialUnit3D* unit = layer->styleUnit3D()->materialUnit();
    const QString templatePath = getSelectedMaterialTemplate();
    const QString displayName = getSelectedMaterialName();
    // Everything before the last slash: "Custom/Gold" gives "Custom", and a path without a slash
    // gives nothing, so the display name is tried next.
    QString category = templatePath.section(QLatin1Char('/'), 0, -2);
    if (category.isEmpty())
        category = displayName;
    // The template must be among the listed files. If it was deleted or came from elsewhere, the
    // empty category leads to the fallback in selectMaterialCategory.
    if (!m_materialsTemplates.value(category).contains(QFileInfo(templatePath).fileName()))
        category.clear();
    // Selecting a category rebuilds the matrix, so it is skipped while the right one is already
    // shown.
    if (m_categoryPopUp->currentData().toString() != category || category.isEmpty())
        selectMaterialCategory(category);
    // The cell of the template, else the first one.
    qsizetype cell = m_sourceMatrix->cellCount() > 0 ? 0 : -1;
    // Matched by the whole path. Without a match the first cell stays chosen, and with no cells
    // the value is -1 and nothing is selected.
    for (qsizetype i = 0; i < m_sourceMatrix->cellCount(); ++i)
        if (m_sourceMatrix->cellAt(i).path == templatePath)
            cell = i;
    m_sourceMatrix->deselectAllCells();
    if (cell >= 0)
        m_sourceMatrix->selectCell(cell);

    // The same two names as in changeMaterialParameter; the two methods have to be changed
    // together.
    const double parameter = displayName == QLatin1String("Glass")  ? unit->glassTransparency()
                             : displayName == QLatin1String("Toon") ? unit->toonGradient()
                                                                    : 0.0;
    // This sends valueChanged, and m_refreshing keeps the handler from writing the value back.
    m_materialParameterSlider->setDoubleValue(parameter);
    m_lightNodeAngleCircularSlider->setDoubleValue(unit->lightingUnit()->nodeAngle());

    // The texture swatch: the texture as a pattern, or the plain colour of a
    // solid texture.
    const QSize size = m_textureImageView->size().expandedTo(QSize(1, 1));
    QImage swatch(size, QImage::Format_ARGB32_Premultiplied);
    const Image texture = unit->textureFileName().isEmpty() ? Image() : GXWorkspace::loadImageByName(unit->textureFileName());
    // The white texture stands for a solid colour and takes the other branch, as do an empty name
    // and a picture that can't be loaded.
    if (!texture.isNull() && QFileInfo(unit->textureFileName()).completeBaseName() != QLatin1String("WhiteTexture")) {
        // The painter ends with this block, before the swatch is handed on below.
        QPainter painter(&swatch);
        // The tile is a square as high as the swatch, so at 56 by 56 it fills it once; a wider
        // swatch would repeat it.
        const QImage tile = texture.toQImage().scaled(size.height(), size.height(), Qt::IgnoreAspectRatio,
                                                      Qt::SmoothTransformation);
        painter.fillRect(swatch.rect(), QBrush(tile));
    } else {
        const QColor color = unit->textureOffsetColor();
        // An invalid colour means that none is set, and white is shown.
        swatch.fill(color.isValid() ? color : QColor(Qt::white));
    }
    m_textureImageView->setImage(Image::imageWithQImage(swatch));
    const Image environment =
        unit->textureEnvFileName().isEmpty() ? Image() : GXWorkspace::loadImageByName(unit->textureEnvFileName());
    // A null picture empties the swatch when the material names no environment or it can't be
    // loaded.
    m_envTextureImageView->setImage(environment);
    m_flipXButton->setChecked(layer->isFlipX());
    m_flipYButton->setChecked(layer->isFlipY());
    {
        const QSignalBlocker blocker(m_blendModePopUpButton);
        // A row without a tag converts to 0 and a separator has a tag of its own, so comparing
        // tags alone could pick a row that is no blend mode. The text test excludes it. If no row
        // matches, the present one stays.
        for (int i = 0; i < m_blendModePopUpButton->count(); ++i)
            if (m_blendModePopUpButton->itemData(i, Qt::UserRole + 1).toLongLong() == layer->compositeOperation()
                && !m_blendModePopUpButton->itemText(i).isEmpty())
                m_blendModePopUpButton->setCurrentIndex(i);
    }
    // Cleared before the mask catalog and the lights are refreshed; they are separate controllers
    // and don't depend on this flag.
    m_refreshing = false;
    if (auto* catalog = m_mask3DCatalog)
        catalog->updateControls();
    m_lightUnitController->updateControls();
}

// ---- 3D mask ---------------------------------------------------------------------------

void GX3MaterialUnitController::fillMask3DPopupMenu(bool force)
{
    // The catalog builds and fills its own menu; the pane only passes the call on, and does
    // nothing while there is no catalog.
    if (auto* catalog = m_mask3DCatalog)
        catalog->fillMasksPopupMenu(force);
}

void GX3MaterialUnitController::toggleMask3D(QObject* sender)
{
    Q_UNUSED(sender);
    // The switch itself isn't written here. The catalog is only refreshed to show the mask's
    // present state, and the sender plays no part.
    if (auto* catalog = m_mask3DCatalog)
        catalog->updateControls();
}
