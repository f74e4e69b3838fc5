#pragma once

#include "Platform/Foundation/Binding.h"
#include "Platform/Foundation/IndexSet.h"
#include "Platform/Foundation/Result.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXStrokeTableCellView.h"
#include "Sources/Window/Textures/GXSprayPresetsBrowser.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTableWidget>

#include <functional>
#include <memory>

class GX3Document;
class GX3Layer;
class GXEffectsInspectorController;
class GXPostEffectCommands;
class GXTextureBrowser;
class GXTextureBrowserView;
class GX3StrokeUnit;
class GX3StyleUnit2D;
class GXCircularSlider;
class GXCollectionView;
class GXColorWell;
class GXGradientControl;
class GXGroupControlView;
class GXShaderController;
class GXSharpButton;
class GXSharpImageView;
class GXSlider;
class SwitcherMatrix;
class GXInspectorSections;
class GXMaskCatalogController;
class GXStereoSlider;
class GXSwitchButton;
class GXTextField;
class QAbstractButton;
class QButtonGroup;
class QImage;
class QLabel;
class QMenu;
class QStackedWidget;
class QStandardItemModel;
class QTabWidget;
class QVBoxLayout;

// The stroke list of the style inspector: one row per stroke of the current
// layer. Every table tagged 300 is treated as one, wherever it lives.
class GXStrokeTableView : public QTableWidget
{
    Q_OBJECT
public:
    static constexpr int kTag = 300;
    explicit GXStrokeTableView(QWidget* parent = nullptr);
    int tag() const { return property("tag").toInt(); }
};

// The post-effect list: rows are reordered by dragging one of them within
// the table. The payload is a property list of the one dragged row.
class GXEffectTableView : public QTableWidget
{
    Q_OBJECT
public:
    static inline const QString draggedType = QStringLiteral("EffectsDraggedType");

    explicit GXEffectTableView(QWidget* parent = nullptr);

    // The payload of a drag of `rows`; null unless exactly one row.
    QMimeData* dragDataForRows(const QList<int>& rows) const;
    // The dragged row of a drop, or -1 when the drop is not this table's own
    // drag of one row in range.
    int draggedRowOfDrop(const QMimeData* data, const QObject* source) const;

signals:
    // A row was dropped at an insertion place counted before the move.
    void rowMoved(int from, int to);

protected:
    QMimeData* mimeData(const QList<QTableWidgetItem*>& items) const override;
    QStringList mimeTypes() const override { return {draggedType}; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// The blend-mode pop-up: its items carry the index into the workspace's
// compositing-filter list as tag (a layer stores that index), so the shown
// item and the stored number differ wherever names are skipped or separated.
class GXBlendModePopUpButton : public GXPopUpButton
{
    Q_OBJECT
    Q_PROPERTY(qint64 selectedTag READ selectedTag WRITE setSelectedTag NOTIFY selectedTagChanged)
public:
    explicit GXBlendModePopUpButton(QWidget* parent = nullptr);
    // -1 when no item is chosen.
    qint64 selectedTag() const;
    // A tag without an item chooses none.
    void setSelectedTag(qint64 tag);
    int indexOfTag(qint64 tag) const;
    qint64 tagAt(int index) const;
signals:
    void selectedTagChanged(qint64 tag);
};

// The 2D style inspector of a document window: the panes of the sections
// FILL, EFFECTS, MASK and MISC, and the actions of the EFFECTS section's
// strokes, shadows and glow and of the mask switch. It keeps no style data:
// every action reads the selection afresh and changes the layers through the
// document's undoable operations, so undo and redo end in a refresh.
class GXStyleController : public QObject, public GXStrokeTableCellViewDelegate
{
    Q_OBJECT
    // The root of the section switches' bindings (the window controller).
    Q_PROPERTY(QObject* windowController READ windowControllerObject CONSTANT)

public:
    // What the window tells the inspector: its document and the selected
    // layers' indexes in document order (the first is the current layer).
    struct Selection
    {
        std::function<GX3Document*()> document;
        std::function<IndexSet()> selectedLayerIndexes;
        // The object of the stroke-selection announcement (the window
        // controller); the inspector itself while none is given.
        std::function<QObject*()> windowController;
    };

    // How a control's binding converts: each set names the value transformer
    // its bindings use (none for Plain).
    // FitOrTile: true for the placements Fit (1) and Tile (4); Tiled: true
    // for Tile alone.
    enum class BindingOptionSet { Plain, Compass, Direct, Negated, Cube, FitOrTile, Tiled };
    static QString transformerNameForOptionSet(BindingOptionSet set);
    // The transformer that turns a stored boolean over for display.
    static inline const QString negateBooleanTransformerName = QStringLiteral("NSNegateBoolean");

    // Shadow pads: the radius that reaches their edge.
    static constexpr double kShadowPadMaxRadius = 5.0;
    // Thinner strokes vanish on screen; typed widths are raised to this.
    static constexpr double kMinimumStrokeWidth = 0.1;

    explicit GXStyleController(QObject* parent = nullptr);
    ~GXStyleController() override;

    void setSelection(Selection selection) { m_selection = std::move(selection); }
    QObject* windowControllerObject() const
    {
        return m_selection.windowController ? m_selection.windowController() : nullptr;
    }
    GX3Document* document() const;
    QList<GX3Layer*> selectedLayers() const;
    GX3Layer* currentLayer() const;
    GX3StrokeUnit* currentStrokeUnit() const;

    // The panes by the window's outlet names: "fillView", "glowView" (the
    // EFFECTS section), "maskView", "miscView".
    QWidget* fillView() const { return m_fillView; }
    QWidget* effectsView() const { return m_effectsView; }
    QWidget* maskView() const { return m_maskView; }
    QWidget* miscView() const { return m_miscView; }
    // Hands the panes and the controller to the window's sections.
    void installInSections(GXInspectorSections& sections);

    GXStrokeTableView* strokeTableView() const { return m_strokeTableView; }
    GXEffectTableView* effectsDistortionTableView() const { return m_effectTableView; }
    GXSwitchButton* strokeSwitch() const { return m_strokeSwitch; }
    QAbstractButton* isShadowCheck() const { return m_isShadowCheck; }
    QTabWidget* shadowTabView() const { return m_shadowTabView; }
    GXStereoSlider* shadowSlider() const { return m_shadowSlider; }
    GXStereoSlider* innerShadowSlider() const { return m_innerShadowSlider; }
    GXColorWell* glowColorWell() const { return m_glowColorWell; }
    QAbstractButton* glowTintCheckButton() const { return m_glowTintCheckButton; }
    GXColorWell* glowTintColorWell() const { return m_glowTintColorWell; }
    QMenu* strokeStylePopUpMenu() const { return m_strokeStyleMenu; }
    GXTextField* blurShadowTextField() const { return m_blurShadowTextField; }
    GXTextField* offSetShadowTextField() const { return m_offSetShadowTextField; }
    GXTextField* azimuthShadowTextField() const { return m_azimuthShadowTextField; }
    GXTextField* offSetInnerShadowTextField() const { return m_offSetInnerShadowTextField; }
    GXTextField* azimuthInnerShadowTextField() const { return m_azimuthInnerShadowTextField; }
    GXTextField* glowBlurTextField() const { return m_glowBlurTextField; }
    GXTextField* glowWidthTextField() const { return m_glowWidthTextField; }
    // Every control of the MASK section that follows the mask switch.
    QList<QWidget*> maskControls() const { return m_maskControls; }
    GXSharpImageView* maskImageView() const { return m_maskImageView; }
    GXCircularSlider* maskAngleSlider() const { return m_maskAngleSlider; }
    GXStereoSlider* maskOffsetSlider() const { return m_maskOffsetSlider; }
    GXGroupControlView* maskPositionGroupControlView() const { return m_maskPositionGroupControlView; }
    GXGroupControlView* maskScaleGroupControlView() const { return m_maskScaleGroupControlView; }
    GXGroupControlView* maskBrightnessGroupControlView() const { return m_maskBrightnessGroupControlView; }
    GXGroupControlView* maskContrastGroupControlView() const { return m_maskContrastGroupControlView; }
    // The switches of the drop shadow, inner shadow and glow (bound); the
    // shadow check above shows whether either of shadow and glow is on.
    QAbstractButton* dropShadowCheck() const { return m_dropShadowCheck; }
    QAbstractButton* innerShadowCheck() const { return m_innerShadowCheck; }
    QAbstractButton* glowCheck() const { return m_glowCheck; }
    // MISC: the layer's angle, flips, opacity, blend mode and envelope kind.
    GXCircularSlider* angleCircularSlider() const { return m_angleCircularSlider; }
    GXSharpButton* flipXButton() const { return m_flipXButton; }
    GXSharpButton* flipYButton() const { return m_flipYButton; }
    GXTextField* opacityTextField() const { return m_opacityTextField; }
    GXBlendModePopUpButton* blendModePopUpButton() const { return m_blendModePopUpButton; }
    GXSharpImageView* transformImageView() const { return m_transformImageView; }

    // ---- Bindings
    // Ties `property` of `control` to `keyPath` on the window controller
    // ("selectedLayersController.selection…", a leading "self." allowed)
    // through the set's transformer. Never throws: while a selected layer
    // lacks a key of the path the control shows the not-applicable state
    // (disabled) and writes nothing. Null without a window controller.
    Binding* bindControl(QObject* control, const QByteArray& property, const QString& keyPath,
                         BindingOptionSet set = BindingOptionSet::Plain);
    // Makes the inspector's bindings once the window controller is known.
    void makeBindings();
    QList<Binding*> bindings() const;
    // Unbinds every control (the window controller is going away).
    void removeBindings();
    // Fills the blend-mode pop-up from the workspace's compositing filters.
    static void fillBlendModePopUp(GXBlendModePopUpButton* popUp);
    // Our own title of a compositing filter for the blend-mode list.
    static QString blendModeTitle(const QString& filterName, qsizetype index);

    // ---- Refresh
    // Shows the current layer: the stroke and effect rows, the shadow pads,
    // the shadow or glow page and the mask controls.
    void updateControls();
    // The shadow pads and the shadow, inner-shadow and glow fields from a
    // style; the page shown stays.
    void updateEffectValues(GX3StyleUnit2D* style);
    void reloadStrokeTable();
    void reloadEffectTable();
    // Shows the current layer's stroke `row` in that row's existing view.
    void reloadCellViewForTableView(QTableWidget* table, qsizetype row);

    // ---- Strokes
    // The stroke switch turned on gives the selected layers without a stroke
    // their first one (one undo step).
    void strokeControls(QAbstractButton* sender);
    void addStrokeButton();
    void deleteStrokeButton();
    // A width typed into row `row`: each selected layer that has that stroke
    // gets the width, at least kMinimumStrokeWidth, in its own list.
    void setStrokeWidthForRow(qsizetype row, double width);
    void setStrokeColorForRow(qsizetype row, const QColor& color);
    // Opens the line-style menu for row `row` under `anchor`.
    void showStrokeStyleMenu(qsizetype row, QWidget* anchor);
    // The action of the line-style menu's items.
    void strokeStylePopUpMenu(QAction* item);

    void tableCellViewStrokeWidthDidChange(QWidget* control, QAbstractItemView* table) override;
    void tableCellViewStrokeColorDidChange(GXColorWell* well, QAbstractItemView* table) override;

    // ---- Shadows and glow
    void shadowControls(QObject* sender);

    // ---- Post effects
    // A reorder dropped on the effect table, with undo.
    void moveEffect(int from, int to);
    // Adding, removing, copying, pasting and duplicating effects of the
    // selected layers (the window's commands call these).
    GXPostEffectCommands* postEffectCommands() const { return m_postEffectCommands; }
    // The add-effect button and its menu of the built-in effects.
    QAbstractButton* addDistortionEffectButton() const { return m_addDistortionEffectButton; }
    QAbstractButton* deleteDistortionEffectButton() const { return m_deleteDistortionEffectButton; }
    QMenu* distortionEffectsMenu() const { return m_distortionEffectsMenu; }
    // The shared effects pop-over.
    GXEffectsInspectorController* effectsInspectorController() const;
    // An effect row's settings button: opens the effect's settings next to
    // it, or closes them when they are shown for that row.
    Q_INVOKABLE void settingsDistortionEffectButton(QObject* sender);
    // A picture group's expand button: flips the remembered state and
    // resizes an open settings pop-over.
    Q_INVOKABLE void toggleExpandControls(QObject* sender);
    // A picture group's texture well: asks the texture browser.
    Q_INVOKABLE void distortionEffectTextureImageView(QObject* sender);
    // The section's delete button: removes the selected effect rows.
    void deleteDistortionEffectButtonAction();
    // The effect selection: none closes the effects pop-over; another row
    // moves an open settings pop-over to that row's effect.
    void effectSelectionDidChange();
    // The effect buttons of the shadow, glow, inner-shadow and stroke
    // sections (tags 1 to 4, unchecking 101 to 104).
    Q_INVOKABLE void popoverEffectsInspectorButton(QObject* sender);
    // The EFFECTS section's buttons that send it: tag 1 drop shadow, 2 glow,
    // 3 inner shadow, 4 stroke list.
    QAbstractButton* effectPopoverButton(int tag) const
    {
        return tag >= 1 && tag <= 4 ? m_effectPopoverButtons[tag - 1] : nullptr;
    }
    // Where the texture wells of the settings send their requests; none: the
    // requests are logged and dropped.
    void setTextureBrowser(GXTextureBrowser* browser) { m_textureBrowser = browser; }
    // The browser set for this inspector, else the application's shared one.
    GXTextureBrowser* textureBrowser() const;

    // ---- Mask
    // The MASK header switch's action (sent by name): the mask controls
    // follow the selected layers' mask flag.
    Q_INVOKABLE void toggleMask();
    // The mask catalogue below the mask controls; the window refills its
    // pop-up (sent by name) when the MASK section opens.
    GXMaskCatalogController* maskCatalog() const { return m_maskCatalog; }
    Q_INVOKABLE void fillMasksPopupMenu(bool force);

private:
    // A shadow's distance or direction field (degrees) written to the units.
    void writeShadowField(const GXTextField* field, bool isAzimuth, const QList<QObject*>& units);
    void buildEffectsPane();
    void buildMaskPane();
    void buildMiscPane();
    void followNotApplicable(Binding* binding);
    void buildEffectsFooter(QVBoxLayout* layout);
    QAbstractButton* makeEffectPopoverButton(QWidget* parent, int tag);
    void closeEffectPopoverOfSwitch(int buttonTag, bool on);
    void strokeSelectionDidChange();
    qsizetype rowOfView(const QWidget* view, const QAbstractItemView* table) const;
    // The refresh bracket around an action's writes.
    void beginChange();
    void endChange(const char* actionName);
    template <typename Unit>
    QList<QObject*> unitsOfSelection(Unit* (*unitOf)(GX3Layer*)) const;

    Selection m_selection;
    QPointer<QWidget> m_fillView;
    QPointer<QWidget> m_effectsView;
    QPointer<QWidget> m_maskView;
    QPointer<QWidget> m_miscView;

    GXStrokeTableView* m_strokeTableView = nullptr;
    GXEffectTableView* m_effectTableView = nullptr;
    GXSwitchButton* m_strokeSwitch = nullptr;
    QAbstractButton* m_effectPopoverButtons[4] = {};
    QAbstractButton* m_isShadowCheck = nullptr;
    QTabWidget* m_shadowTabView = nullptr;
    GXColorWell* m_shadowColorWell = nullptr;
    GXStereoSlider* m_shadowSlider = nullptr;
    GXStereoSlider* m_innerShadowSlider = nullptr;
    GXColorWell* m_glowColorWell = nullptr;
    QAbstractButton* m_glowTintCheckButton = nullptr;
    GXColorWell* m_glowTintColorWell = nullptr;
    QMenu* m_strokeStyleMenu = nullptr;
    GXTextField* m_blurShadowTextField = nullptr;
    GXTextField* m_offSetShadowTextField = nullptr;
    GXTextField* m_azimuthShadowTextField = nullptr;
    GXTextField* m_offSetInnerShadowTextField = nullptr;
    GXTextField* m_azimuthInnerShadowTextField = nullptr;
    GXTextField* m_glowBlurTextField = nullptr;
    GXTextField* m_glowWidthTextField = nullptr;
    QList<QWidget*> m_maskControls;
    GXSharpImageView* m_maskImageView = nullptr;
    GXCircularSlider* m_maskAngleSlider = nullptr;
    GXStereoSlider* m_maskOffsetSlider = nullptr;
    GXGroupControlView* m_maskPositionGroupControlView = nullptr;
    GXGroupControlView* m_maskScaleGroupControlView = nullptr;
    GXGroupControlView* m_maskBrightnessGroupControlView = nullptr;
    GXGroupControlView* m_maskContrastGroupControlView = nullptr;
    GXMaskCatalogController* m_maskCatalog = nullptr;
    QAbstractButton* m_dropShadowCheck = nullptr;
    QAbstractButton* m_innerShadowCheck = nullptr;
    QAbstractButton* m_glowCheck = nullptr;
    GXCircularSlider* m_angleCircularSlider = nullptr;
    GXSharpButton* m_flipXButton = nullptr;
    GXSharpButton* m_flipYButton = nullptr;
    GXTextField* m_opacityTextField = nullptr;
    GXBlendModePopUpButton* m_blendModePopUpButton = nullptr;
    GXSharpImageView* m_transformImageView = nullptr;
    QList<QPointer<Binding>> m_bindings;
    bool m_bindingsMade = false;
    // ==== Fill section (GXStyleControllerFill.cpp) ==========================
    // The fill kind, plain colour and gradient of the FILL pane, the gradient
    // preset pop-over, the lazily filled texture, shading and spray pages,
    // and the MISC pane's blend-mode list.
public:
    // The preset pop-over is this share of the window's height tall.
    static constexpr double kGradientPresetHeightFraction = 0.9;
    // A preset is a small property list; a bigger file is not one.
    static constexpr qsizetype kMaxGradientPresetBytes = 16 * 1024 * 1024;
    // The build number preset archives are read as.
    static constexpr double kGradientPresetBuildVersion = 162;

    // One entry of the preset list: the picture shown, the preset file it
    // stands for and its title.
    struct GradientPresetItem
    {
        QString path;
        QString representedObject;
        QString title;
    };
    // One entry of the blend-mode pop-up; a separator has no filter name.
    struct BlendModeItem
    {
        QString title;
        QString filterName;
        qsizetype tag = 0;
        bool isSeparator = false;
    };

    // Switcher column and page of a fill type; -1 and empty above 4.
    static int switcherColumnForFillType(qint32 fillType);
    static QString fillPageForFillType(qint32 fillType);
    // The kind pop-up's tag that shows a stored gradient kind; 0 for none.
    static int gradientPopUpTagForKind(qint32 kind);
    // The blend-mode pop-up's entries for a table of filter names.
    static QList<BlendModeItem> blendModeItems(const QStringList& filterNames);
    // The gradient archive a preset file holds; an error when it cannot be
    // read or holds none.
    static Result<QVariantMap> gradientArchiveOfPreset(const QString& presetPath);

    SwitcherMatrix* fillTypeSwitcherMatrix() const { return m_fillTypeSwitcherMatrix; }
    QStackedWidget* fillTabView() const { return m_fillTabView; }
    GXColorWell* fillColorWell() const { return m_fillColorWell; }
    QButtonGroup* plainOrGradientFillMatrix() const { return m_plainOrGradientFillMatrix; }
    GXPopUpButton* gradientPopUp() const { return m_gradientPopUp; }
    QStackedWidget* gradientTabView() const { return m_gradientTabView; }
    GXGradientControl* gradientControl() const { return m_gradientControl; }
    GXCircularSlider* gradientAngleSlider() const { return m_gradientAngleSlider; }
    GXStereoSlider* gradientCenterSlider() const { return m_gradientCenterSlider; }
    GXSlider* scaleTextureSlider() const { return m_scaleTextureSlider; }
    GXTextField* scaleTextureTextField() const { return m_scaleTextureTextField; }
    GXTextField* textureAngleTextField() const { return m_textureAngleTextField; }
    GXPopUpButton* gradientCompositeMode() const { return m_gradientCompositeMode; }
    GXSharpButton* gradientPresetButton() const { return m_gradientPresetButton; }
    QWidget* gradientBrowserPopover() const { return m_gradientBrowserPopover; }
    GXCollectionView* gradientCollectionView() const { return m_gradientCollectionView; }
    QAbstractButton* gradientImageBrowserRepresentationButton() const { return m_gradientRepresentationButton; }
    GXPopUpButton* textureFitPositionPopUpButton() const { return m_textureFitPositionPopUpButton; }
    GXColorWell* textureKeyColorWell() const { return m_textureKeyColorWell; }
    QAbstractButton* textureKeyColorResetButton() const { return m_textureKeyColorResetButton; }
    GXCircularSlider* textureAngleSlider() const { return m_textureAngleSlider; }
    GXStereoSlider* textureSlider() const { return m_textureSlider; }
    // The seven controls a texture placement enables: the offset pad, the
    // scale slider, its fields and title, the angle field and the angle pad.
    QList<QWidget*> textureTransformControls() const;
    // The hosts of the texture browser and the spray browser: empty until
    // their page first shows.
    QWidget* textureBrowserHost() const { return m_textureBrowserHost; }
    QWidget* particlesBrowserHost() const { return m_particlesBrowserHost; }
    bool isTexturePageLoaded() const { return m_texturePageLoaded; }
    bool isParticlesPageLoaded() const { return m_particlesPageLoaded; }
    // The texture controls below the browser: "TEXTURE" (a picture's
    // placement) or "SMART_TEXTURE" (a vector tile's key colour).
    QStackedWidget* textureControlsTabView() const { return m_textureControlsTabView; }
    void selectTextureControlsTabWithIdentifier(const QString& identifier);
    // The spray page's preset browser; made when the page first shows, null
    // while no browser factory is installed.
    GXSprayPresetsBrowser* particlesBrowserController() const { return m_particlesBrowserController.get(); }
    GXShaderController* shaderController() const { return m_shaderController; }
    QLabel* blendModeTitleTextField() const { return m_blendModeTitleTextField; }

    // The fill-kind switcher's action: turns the fill on and opens the page
    // of the chosen kind; the kind itself changes with the page's controls.
    void fillMode(QObject* sender);
    // The action of the plain-colour well, the plain/gradient matrix, the
    // gradient editor, the kind and composite pop-ups and the two pads.
    void fillControls(QObject* sender);
    // Opens the page of a fill type and shows the current layer on it.
    void updateFillControlsWithType(qint32 fillType);
    void updateTextureTransformControlsWithType(qint32 placement, bool textureFill);

    // ---- Texture and spray fill ----
    // The action of the placement pop-up, the offset pad, the key-colour
    // well and its reset button: a texture fill with that setting.
    void textureControls(QObject* sender);
    // The stored reference of a texture file: its path below `textureRoot`
    // (compared by canonical components), else the name of its copy in the
    // container's resources; an error when the copy failed.
    static Result<QString> textureReferenceForPath(const QString& path, const QString& textureRoot);
    // A picture as the texture fill of the selected layers; nothing for an
    // empty path or a file that cannot be copied (then false).
    bool changeTextureWithPath(const QString& path);
    // A texture for a post effect's picture input: `inputPath` is
    // "<effect id>.<input>_dataRef". A path inside the textures folder is
    // stored relative to it. The well `imageView` shows the picture.
    void changeTextureWithTextureMaterialItem(const QString& path, const QString& inputPath, QWidget* imageView);
    // The spray pictures chosen in the spray browser.
    void sprayFillChange(const QStringList& dataRefs);
    // A spray preset's parameters.
    void setParticlesForSelectedLayerWithDict(const QVariantMap& properties);
    // The texture page's browser; made when the page first shows.
    GXTextureBrowserView* textureBrowserView() const { return m_textureBrowserView; }

    // Opens the preset pop-over beside `sender`, or closes it when shown.
    void showGradientBrowserPanel(QWidget* sender);
    void toggleBrowserViewRepresentationMode();
    // Lists the preset folder again.
    void loadGradientItems();
    const QList<GradientPresetItem>& gradientItems() const { return m_gradientItems; }
    // Applies the preset at `index` of the list (a pick in the pop-over).
    void selectGradientItem(qsizetype index);
    // Gives each selected 2D layer the preset's gradient, keeping the
    // layer's angle. An unreadable preset changes nothing; false then.
    bool applyGradientPreset(const QString& presetPath);

    // The widths and fonts that the interface language needs.
    void applyLanguageAdjustments(const QString& languageCode);

private:
    void buildFillPane();
    void buildGradientPage(QWidget* page);
    void buildTexturePage(QWidget* page);
    void buildGradientBrowserPopover();
    void buildBlendModePopUp();
    // The fill part of the refresh: the switcher's column and the page.
    void updateFillSection(GX3Layer* layer);
    void fillPageWillShow(int index);
    // Writes one value to every selected layer as one undoable change.
    void setValueForSelection(const QVariant& value, const QString& keyPath);
    QImage gradientPresetImage(const GradientPresetItem& item) const;

    SwitcherMatrix* m_fillTypeSwitcherMatrix = nullptr;
    QStackedWidget* m_fillTabView = nullptr;
    GXColorWell* m_fillColorWell = nullptr;
    QButtonGroup* m_plainOrGradientFillMatrix = nullptr;
    GXPopUpButton* m_gradientPopUp = nullptr;
    QStackedWidget* m_gradientTabView = nullptr;
    GXGradientControl* m_gradientControl = nullptr;
    GXCircularSlider* m_gradientAngleSlider = nullptr;
    GXStereoSlider* m_gradientCenterSlider = nullptr;
    GXPopUpButton* m_gradientCompositeMode = nullptr;
    GXSharpButton* m_gradientPresetButton = nullptr;
    QPointer<QWidget> m_gradientBrowserPopover;
    GXCollectionView* m_gradientCollectionView = nullptr;
    QStandardItemModel* m_gradientModel = nullptr;
    QAbstractButton* m_gradientRepresentationButton = nullptr;
    QList<GradientPresetItem> m_gradientItems;
    GXPopUpButton* m_textureFitPositionPopUpButton = nullptr;
    GXColorWell* m_textureKeyColorWell = nullptr;
    QAbstractButton* m_textureKeyColorResetButton = nullptr;
    GXCircularSlider* m_textureAngleSlider = nullptr;
    GXStereoSlider* m_textureSlider = nullptr;
    GXSlider* m_scaleTextureSlider = nullptr;
    GXTextField* m_scaleTextureTextField = nullptr;
    QWidget* m_scaleTextureTitleTextField = nullptr;
    GXTextField* m_textureScaleTextField = nullptr;
    GXTextField* m_textureAngleTextField = nullptr;
    QWidget* m_textureBrowserHost = nullptr;
    QWidget* m_particlesBrowserHost = nullptr;
    QStackedWidget* m_textureControlsTabView = nullptr;
    std::unique_ptr<GXSprayPresetsBrowser> m_particlesBrowserController;
    bool m_texturePageLoaded = false;
    bool m_particlesPageLoaded = false;
    GXTextureBrowserView* m_textureBrowserView = nullptr;
    GXShaderController* m_shaderController = nullptr;
    QLabel* m_blendModeTitleTextField = nullptr;
    // ==== End of the fill section ===========================================

    GXPostEffectCommands* m_postEffectCommands = nullptr;
    QAbstractButton* m_addDistortionEffectButton = nullptr;
    QAbstractButton* m_deleteDistortionEffectButton = nullptr;
    QMenu* m_distortionEffectsMenu = nullptr;
    GXTextureBrowser* m_textureBrowser = nullptr;
    bool m_reloadingEffectTable = false;
};
