#pragma once

#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/GXSprayPresetsBrowser.h"

#include "Platform/Foundation/Result.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

class GXCollectionView;
class GXPopUpButton;
class GXTextureItemListModel;
class GXWindowController;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;
class UserDefaults;

// The fill section's "Particles" page: the pictures the selected layer
// sprays (added from the texture browser's particles, removed with the minus
// button) and the catalogue pop-over of spray presets, the content library's
// by category and the user's own ("Custom"), which applies a preset on a
// click, saves the selected layer's spray as a preset and moves a user
// preset to the Trash.
class GXParticlesBrowserController : public QObject, public GXSprayPresetsBrowser
{
    Q_OBJECT
public:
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

    QWidget* catalogPopover() const { return m_popover; }
    GXPopUpButton* categoryPopUpButton() const { return m_categoryPopUp; }
    GXCollectionView* pictureGrid() const { return m_pictureGrid; }
    GXCollectionView* catalogGrid() const { return m_catalogGrid; }
    QLabel* emptyLabel() const { return m_emptyLabel; }
    QLabel* catalogStatus() const { return m_catalogStatus; }
    QPushButton* removePresetButton() const { return m_removePresetButton; }
    QToolButton* addButton() const { return m_addButton; }
    QToolButton* distrMapWell() const { return m_distrMapWell; }
    QToolButton* colorizeMapWell() const { return m_colorizeMapWell; }
    const GXWorkspace::TextureMaterialItems& catalogItems() const { return m_catalogItems; }
    unsigned representationMode() const { return m_representationMode; }

private:
    void updateCollectionView();
    void updateCatalogControls();
    QString pictureFileForReference(const QString& reference) const;
    void openTextureBrowser(const QString& kind, QWidget* sender);
    void showMapInWell(QToolButton* well, const QString& reference);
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
    QToolButton* m_distrMapWell = nullptr;
    QToolButton* m_colorizeMapWell = nullptr;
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
};
