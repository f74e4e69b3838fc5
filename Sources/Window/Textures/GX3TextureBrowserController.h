#pragma once

#include "Sources/Controls/GXCollectionView.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/StyleInspector/GXPostEffectSettingsView.h"

#include <QColor>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class Binding;
class QMenu;
class GXColorWell;
class GXSlider;
class GXPopUpButton;
class GXTextureItemListModel;
class GXWindowController;
class QLabel;
class QRadioButton;
class QStackedLayout;
class QToolButton;
class QWidget;
class UserDefaults;

// The texture browser: one pop-over for the whole process in which the user
// picks the pictures 2D and 3D styles use as maps. Nine kinds of items, each
// named by an identifier, share it; six have their own group of views
// (category pop-up over a grid), the three spray and relief kinds share the
// group "Browser". Every request re-targets it to the asking document
// window. A click in a grid is a pick: material maps go to the window's
// material pane, post-effect textures to its style inspector, particles to
// the spray presets browser, spray maps and the relief texture through the
// selected layers' key paths, each an undoable change.
class GX3TextureBrowserController : public QObject, public GXTextureBrowser, public GXCollectionViewDelegate
{
    Q_OBJECT
public:
    static inline const QString TextureItemsIdentifier = QStringLiteral("TEXTURES");
    static inline const QString EnvironmentMapItemsIdentifier = QStringLiteral("ENVIRONMENT_MAPS");
    static inline const QString NormalMapItemsIdentifier = QStringLiteral("NORMAL_MAPS");
    static inline const QString ReflectionMapItemsIdentifier = QStringLiteral("REFLECTION_MAPS");
    static inline const QString DistortionEffectTextureItemsIdentifier = distortionEffectTextureMaps;
    static inline const QString ParticleItemsIdentifier = QStringLiteral("PARTICLE_ITEMS");
    static inline const QString PictureSprayDistrMapItemsIdentifier = QStringLiteral("SPRAY_DISTR_MAPS");
    static inline const QString PictureSprayColorizeMapItemsIdentifier = QStringLiteral("SPRAY_COLORIZE_MAPS");
    static inline const QString ShaderReliefItemsIdentifier = QStringLiteral("SHADER_RELIEF");
    // The group the three kinds without views of their own share.
    static inline const QString SharedGroupIdentifier = QStringLiteral("Browser");
    static inline const QString MaterialCatalogDidSelectedCellNotification =
        QStringLiteral("MaterialCatalogDidSelectedCell");
    static inline const QString solidColorTexture = QStringLiteral("WhiteTexture.jpg");

    // The folders it reads.
    struct Folders
    {
        QString textures;  // the categories' parent
        QString particles; // textures/"Particles"
        QString normals;   // textures/"Normals"
        static Folders workspace();
    };

    // What a kind's category pop-up lists (GXEnvironment's content folder list).
    struct CategorySource
    {
        QStringList paths;
        std::optional<QStringList> categories;
        QStringList ignoreList;
        QString recentsPrefix;
        bool operator==(const CategorySource&) const = default;
    };
    // The normal-map kind's list depends on the switch: tag 1 bump maps,
    // any other normal maps.
    static CategorySource categorySourceFor(const QString& kind, int normalMapTag, const Folders& folders);

    explicit GX3TextureBrowserController(Folders folders = Folders::workspace(), UserDefaults* defaults = nullptr);
    ~GX3TextureBrowserController() override;

    // The controller the application installed (GXWindowController's
    // shared texture browser), re-targeted to `window`.
    static GX3TextureBrowserController* sharedTextureBrowserForWindowController(GXWindowController* window);

    // GXTextureBrowser: shows the kind's pop-over beside `sender`, or closes
    // it when it is open.
    void showTexturesOfKind(const QString& itemKind, const QPoint& at, QObject* delegate, QWidget* sender) override;
    void showTextureBrowserWithIdentifier(const QString& identifier, GXWindowController* delegate, QWidget* sender);

    GXWindowController* windowController() const;
    void setWindowController(GXWindowController* window);
    QWidget* popover() const { return m_popover; }
    bool isShown() const;
    void close();
    QString recentBrowserIdentifier() const { return m_recentBrowserIdentifier; }
    QString currentCategory() const { return m_currentCategory; }

    QWidget* contentViewForTextureBrowserWithIdentifier(const QString& identifier) const;
    GXPopUpButton* categoryPopUpButtonForTextureBrowserWithIdentifier(const QString& identifier) const;
    GXCollectionView* collectionViewForTextureBrowserWithIdentifier(const QString& identifier) const;
    // The textures grid's menu: "Copy" and "Paste" of the served window's
    // texture parameters, sent with the menu entry as sender.
    static QMenu* createContextMenu(GX3TextureBrowserController* browser, QWidget* parent);
    // The first selected item of a grid: its represented object, or its
    // path, relative to the textures folder when inside it; empty when
    // nothing is selected.
    QString selectedMaterialNameForBrowserView(GXCollectionView* view) const;
    QRadioButton* normalMapRadioButton() const { return m_normalMapRadio; }
    QRadioButton* bumpMapRadioButton() const { return m_bumpMapRadio; }
    GXColorWell* textureSolidColorWell() const { return m_solidColorWell; }
    GXColorWell* textureOffsetColorWell() const { return m_textureOffsetColorWell; }
    GXColorWell* environmentOffsetColorWell() const { return m_environmentOffsetColorWell; }
    GXSlider* normalMapScaleSlider() const { return m_normalMapScaleSlider; }
    QToolButton* representationModeButton(const QString& identifier) const;
    // The last message of a pick that could not be made ("" after a good one).
    QString statusMessage() const;

    static QString defaultPathForTextureBrowserWithIdentifier(const QString& identifier);
    static QString textureBrowserIdentifierForTag(int tag);
    static int tagForTextureBrowserIdentifier(const QString& identifier);

    void fillCategoriesForTextureBrowserWithIdentifier(const QString& identifier, int tag);
    // Answers the recent-category key of the mode.
    QString fillNormalMapCategoriesWithTag(int tag);
    // Lists the category (relative name or absolute folder) in the kind's grid.
    void changeCategoryWithName(const QString& name, const QString& identifier);
    // A choice in a kind's category pop-up (or its "Images" submenu).
    void changeCategoryPopUpButton(const QString& identifier, const QVariant& representedObject, int tag);
    // The open panel's answer for the kind.
    void openPanelDidEnd(const QString& identifier, bool accepted, const QStringList& paths);
    // The normal (0) and bump (1) map switch.
    void normalMapRadioButtonChosen(int tag);
    // The grid-size button of the kind: 1, 2, 1, …
    void toggleBrowserViewRepresentationMode(const QString& identifier);

    const GXWorkspace::TextureMaterialItems& itemsWithIdentifier(const QString& identifier);
    int indexOfItemWithPath(const QString& path, const QString& identifier) const;

    // ---- Picks ---------------------------------------------------------------
    // A click on the item at `row` of the kind's grid.
    void pickItemAtRow(const QString& identifier, int row);
    // The solid colour of the material texture.
    void textureSolidColorChosen(const QColor& color);
    // The selected layer's current reference of a material kind.
    QString selectedTextureNameForTextureBrowserIdentifier(const QString& identifier) const;
    // Shows the selected layer's current choice of the kind.
    void updateControlsForTextureBrowserWithIdentifier(const QString& identifier);
    // Marks the spray preset's particles in the particles grid.
    void updateParticlesSelection();
    // The texture-choice dictionary of a pick (tests: what the material pane is sent).
    QVariantMap lastTextureChoice() const { return m_lastTextureChoice; }

    // The reference of a picked file: relative to the textures folder, or
    // the name of its copy in the container's resources folder (nullopt
    // when that copy failed).
    std::optional<QString> referenceForPath(const QString& path, const QString& category) const;

    // Replaces the dialog (tests): called with the kind instead of opening it.
    using OpenPanelRunner = std::function<void(const QString& identifier)>;
    void setOpenPanelRunner(OpenPanelRunner runner) { m_openPanelRunner = std::move(runner); }

    // GXCollectionViewDelegate
    int implementedCalls() const override { return DidSelectItems; }
    void collectionViewDidSelectItems(GXCollectionView* view, bool same, const QModelIndex& pressed) override;

private:
    struct Group
    {
        QWidget* content = nullptr;
        GXPopUpButton* popUp = nullptr;
        GXCollectionView* grid = nullptr;
        GXTextureItemListModel* model = nullptr;
        QToolButton* sizeButton = nullptr;
    };

    QString groupKey(const QString& identifier) const;
    Group* groupFor(const QString& identifier);
    const Group* groupFor(const QString& identifier) const;
    QString kindOfGroup(const Group& group) const;
    void loadResources();
    void makeGroup(const QString& key);
    void showItemsOfKind(const QString& identifier);
    void selectPath(const QString& identifier, const QString& path);
    void runOpenPanel(const QString& identifier);
    void setTransient(bool transient);
    void bindKindControls(const QString& identifier);
    QStringList fileTypesFor(const QString& identifier) const;
    QString recentCategoryKeyFor(const QString& identifier) const;
    QString pickCategory(const QString& identifier, const QString& relative) const;
    void setStatus(const QString& message);
    UserDefaults& defaults() const;

    Folders m_folders;
    UserDefaults* m_defaults;
    QPointer<GXWindowController> m_windowController;
    QWidget* m_popover = nullptr;
    QStackedLayout* m_stack = nullptr;
    QLabel* m_statusLabel = nullptr;
    QMap<QString, Group> m_groups;
    QMap<QString, GXWorkspace::TextureMaterialItems> m_items;
    QString m_recentBrowserIdentifier;
    QString m_sharedKind;
    QString m_currentCategory;
    unsigned m_defaultRepresentationMode = 1;
    QRadioButton* m_normalMapRadio = nullptr;
    QRadioButton* m_bumpMapRadio = nullptr;
    GXColorWell* m_solidColorWell = nullptr;
    GXColorWell* m_textureOffsetColorWell = nullptr;
    GXColorWell* m_environmentOffsetColorWell = nullptr;
    GXSlider* m_normalMapScaleSlider = nullptr;
    QPointer<Binding> m_kindBinding;
    QPointer<QWidget> m_previewImageView;
    QString m_textureIdentifier;
    QVariantMap m_lastTextureChoice;
    OpenPanelRunner m_openPanelRunner;
};
