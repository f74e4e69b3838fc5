#pragma once

#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Textures/GXSprayPresetsBrowser.h"

#include "Platform/Foundation/Result.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QToolButton>

#include <functional>
#include <QVariantMap>

class Binding;
class GXCheckBox;
class GXCollectionView;
class GXColorWell;
class GXSlider;
class GXStepper;
class GXStereoSlider;
class GXTextField;
class QStackedLayout;
class GXPopUpButton;
class GXRadioButton;
class QAbstractButton;
class GXTextureItemListModel;
class GXWindowController;
class QLabel;
class QPushButton;
class QWidget;
class UserDefaults;

// A map well of the spray page: shows the picture its bound reference names.
class GXParticlesMapWell : public QToolButton
{
    Q_OBJECT
    Q_PROPERTY(QString dataRef READ dataRef WRITE setDataRef NOTIFY dataRefChanged)
public:
    using Loader = std::function<QImage(const QString& reference, const QSize& size)>;
    GXParticlesMapWell(Loader loader, QWidget* parent);
    QString dataRef() const { return m_dataRef; }
    void setDataRef(const QString& reference);
signals:
    void dataRefChanged();
private:
    Loader m_loader;
    QString m_dataRef;
};

// The distribution-map type buttons as one bound value: the tag of the
// button that is on (1 "Shape Based", 2 "Texture"), 0 when none is. Only a
// button turned on announces a change; the one the group turns off on the
// way holds no choice of its own. Binding the type itself, not a flag per
// button, keeps undo whole: a flag's undo writes "off", which is no type.
class GXParticlesTypeButtons : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int selectedTag READ selectedTag WRITE setSelectedTag NOTIFY selectedTagChanged)
public:
    explicit GXParticlesTypeButtons(QObject* parent) : QObject(parent) {}
    void addButton(QAbstractButton* button, int tag);
    int selectedTag() const;
    // Turns on the button of the tag, or every button off.
    void setSelectedTag(int tag);
signals:
    void selectedTagChanged(int tag);
private:
    QList<QPair<QAbstractButton*, int>> m_buttons;
};

// The fill section's "Particles" page: the pictures the selected layer
// sprays (added from the texture browser's particles, removed with the minus
// button) and the catalogue pop-over of spray presets, the content library's
// by category and the user's own ("Custom"), which applies a preset on a
// click, saves the selected layer's spray as a preset and moves a user
// preset to the Trash.
class GXParticlesBrowserController : public QObject, public GXSprayPresetsBrowser
{
    Q_OBJECT
    // How many pictures the page's spray holds: the controls' enable condition.
    Q_PROPERTY(int particlesCount READ particlesCount NOTIFY particlesCountChanged)
public:
    // The settings pages, by the tags of their buttons and check boxes.
    enum SettingsTag { NoSettingsTag = -1, LightsSettingsTag = 1, DistrMapSettingsTag = 2, ShadowSettingsTag = 3,
                       ColorizeSettingsTag = 4 };
    static inline const QString unitKeyPathFormat =
        QStringLiteral("selectedLayersController.selection.styleUnit2D.pictureSprayUnit.%1");
    static inline const QString representationModeKey = QStringLiteral("RecentPictureSprayCatalogRepresentationMode");
    static constexpr int CustomCategoryTag = 100;

    struct Folders
    {
        QString presets;   // the content library's "Particles" presets
        QString custom;    // the container's "Custom Particles"
        QString textures;  // the content library's textures
        QString resources; // the container's resources
        static Folders workspace();
    };

    // One entry of the category pop-up (an empty title: a separator).
    struct Category
    {
        QString title;
        int tag = 0;
        QString folder;
        bool operator==(const Category&) const = default;
    };
    static QList<Category> presetCategories(const Folders& folders);
    // The presets of a folder: ".plist" files and ".gyxstyle" packages.
    static GXWorkspace::TextureMaterialItems presetItems(const QString& folder);
    // The preset's spray parameters, with its "Resources" brought into the
    // container: only regular files inside the package are copied; a file
    // whose name is taken by a different file gets a fresh name and the
    // parameters' references follow it. An error when nothing readable.
    static Result<QVariantMap> readPresetForApplying(const QString& presetPath, const QString& resourcesFolder);
    // Moves a user preset to the Trash; refused outside the custom folder.
    static Status removeCustomPreset(const QString& presetPath, const QString& customFolder);

    GXParticlesBrowserController(GXWindowController* window, Host host, Folders folders = Folders::workspace(),
                                 UserDefaults* defaults = nullptr);
    ~GXParticlesBrowserController() override;

    // The application's factory (GXSprayPresetsBrowser::setFactory).
    static Factory factory();

    // GXSprayPresetsBrowser
    QWidget* browserView() const override { return m_view; }
    void updateControls() override;
    QStringList selectedDataRefs() const override { return m_particles; }
    void reloadCatalogFromSelectedFolder() override;
    void addDataRefs(const QStringList& dataRefs) override;
    void removeDataRefs(const QStringList& dataRefs) override;

    // The page's and the pop-over's controls.
    void addItemButton();
    // The distribution-map and colorize-map wells: the texture browser opens
    // on those kinds; its pick is written to the selected layers.
    void distrMapImageView();
    void colorizeMapImageView();
    void removeItemButton();
    void toggleCatalogButton();
    void toggleBrowserViewRepresentationMode();
    void removeCatalogItemButton();
    // A click on the catalogue's preset at `row`.
    void applyPresetAtRow(int row);
    void loadCatalogItemsAtPath(const QString& folder);

    // The settings pop-over: a button opens its page beside itself, or closes
    // the pop-over when that page is shown; turning a feature off closes its
    // page. The pop-over closing by itself clears its content.
    void toggleSettingsButton(int tag, QWidget* sender);
    void toggleSettingsCheckBox(int tag, bool on);
    void popoverDidClose();
    // Either type button of the distribution-map page: both show the type
    // the spray now has.
    void distrMapTypeRadioButton();
    // The colorize page's reset: amount and contrast of the selected layers
    // go back to 0 (posterize stays).
    void colorizeReset();
    QWidget* settingsPopover() const { return m_settingsPopover; }
    // The page the pop-over shows, or null.
    QWidget* settingsContentPage() const;
    int visibleSettingsViewTag() const { return m_visibleSettingsViewTag; }
    QWidget* settingsPage(int tag) const;
    QToolButton* settingsButton(int tag) const;
    GXCheckBox* settingsCheckBox(int tag) const;
    // A control of the page or of a settings page by its object name.
    QWidget* control(const QString& objectName) const;
    // The bindings in force: those of the page, and those of the settings
    // page on show.
    QList<Binding*> bindings() const;
    int particlesCount() const { return int(m_particles.size()); }

    QWidget* catalogPopover() const { return m_popover; }
    GXPopUpButton* categoryPopUpButton() const { return m_categoryPopUp; }
    GXCollectionView* pictureGrid() const { return m_pictureGrid; }
    GXCollectionView* catalogGrid() const { return m_catalogGrid; }
    QLabel* emptyLabel() const { return m_emptyLabel; }
    QLabel* catalogStatus() const { return m_catalogStatus; }
    QPushButton* removePresetButton() const { return m_removePresetButton; }
    QToolButton* addButton() const { return m_addButton; }
    GXParticlesMapWell* distrMapWell() const { return m_distrMapWell; }
    GXParticlesMapWell* colorizeMapWell() const { return m_colorizeMapWell; }
    const GXWorkspace::TextureMaterialItems& catalogItems() const { return m_catalogItems; }
    unsigned representationMode() const { return m_representationMode; }

signals:
    void particlesCountChanged();

private:
    void buildSettingsControls(QWidget* page);
    QWidget* buildLightsPage();
    QWidget* buildShadowPage();
    QWidget* buildDistrMapPage();
    QWidget* buildColorizePage();
    void bindMapPages();
    void bindControls();
    Binding* bindUnit(QObject* control, const QByteArray& property, const QString& unitKey,
                      const QString& transformer = QString(), bool enableCondition = false);
    Binding* bindHasPictures(QObject* control);
    // Creates the binding now, or, for a control of a settings page, when
    // that page is shown (see m_pageBindingMakers).
    Binding* addBinding(QObject* control, std::function<Binding*()> make);
    int settingsPageTagOf(QObject* control) const;
    void bindSettingsPage(int tag);
    void unbindSettingsPage();
    void updateCollectionView();
    void updateCatalogControls();
    QString pictureFileForReference(const QString& reference) const;
    void openTextureBrowser(const QString& kind, QWidget* sender);
    UserDefaults& defaults() const;

    QPointer<GXWindowController> m_window;
    Folders m_folders;
    UserDefaults* m_defaults;
    QStringList m_particles;
    GXWorkspace::TextureMaterialItems m_pictureItems;
    GXWorkspace::TextureMaterialItems m_catalogItems;
    unsigned m_representationMode = 1;
    QPointer<QWidget> m_view;
    GXCollectionView* m_pictureGrid = nullptr;
    GXTextureItemListModel* m_pictureModel = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QToolButton* m_addButton = nullptr;
    QToolButton* m_removeButton = nullptr;
    GXParticlesMapWell* m_distrMapWell = nullptr;
    GXParticlesMapWell* m_colorizeMapWell = nullptr;
    QPushButton* m_presetButton = nullptr;
    QWidget* m_popover = nullptr;
    GXPopUpButton* m_categoryPopUp = nullptr;
    GXCollectionView* m_catalogGrid = nullptr;
    GXTextureItemListModel* m_catalogModel = nullptr;
    QWidget* m_bottomBar = nullptr;
    QPushButton* m_removePresetButton = nullptr;
    QPushButton* m_savePresetButton = nullptr;
    QToolButton* m_sizeButton = nullptr;
    QLabel* m_catalogStatus = nullptr;
    QWidget* m_settingsPopover = nullptr;
    QStackedLayout* m_settingsStack = nullptr;
    QWidget* m_emptySettingsPage = nullptr;
    QHash<int, QWidget*> m_settingsPages;
    QHash<int, QToolButton*> m_settingsButtons;
    QHash<int, GXCheckBox*> m_settingsCheckBoxes;
    GXRadioButton* m_shapeBasedRadioButton = nullptr;
    GXRadioButton* m_textureRadioButton = nullptr;
    GXParticlesTypeButtons* m_distrMapTypeButtons = nullptr;
    int m_visibleSettingsViewTag = NoSettingsTag;
    QList<QPointer<Binding>> m_bindings;
    // A settings page's controls are bound while the page is shown, so that
    // a selection switch does not read the spray for controls nobody sees;
    // showing a page binds them afresh, which brings them up to date. The
    // colour wells stay bound: the colour panel edits a well on a closed
    // pop-over.
    QHash<int, QList<std::function<Binding*()>>> m_pageBindingMakers;
    QList<QPointer<Binding>> m_pageBindings;
    int m_boundSettingsPageTag = NoSettingsTag;
};
