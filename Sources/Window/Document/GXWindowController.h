#pragma once

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Result.h"
#include "Platform/Text/AttributedString.h"
#include "Sources/Core3/Document/GX3DocumentServices.h"
#include "Sources/Window/AIWizard/GXAIWizardWindowController.h"
#include "Sources/Window/Document/GXGeneralWindowController.h"
#include "Sources/Window/Textures/GXTextureParameters.h"

#include <QHash>
#include <QPoint>
#include <QStringList>

#include <functional>
#include <memory>

class GX3Layer;
class GXBackgroundView;
class GXColorizeController;
class GXComboView;
class GXContentReplacement;
class GXContentSourceController;
class GXDocumentSetupController;
class GXEditIconsController;
class GXExportProgress;
class GXFontPanel;
class GXExportVideoAccViewController;
class GXInspectorSections;
class GXLayersPanelController;
class GXStyleController;
class GXTextureBrowser;
class GXIconButton;
class GXMenuValidation;
class GXSolidButton;
class GXRecorderStrip;
class GXRangeSlider;
class GXTextInspectorController;
class GXTransformController;
class FontManager;
class QAbstractButton;
class QFileDialog;
class GX3MaterialUnitController;
class QButtonGroup;
class QMenu;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

// The document window: toolbar, the left content panel (content browsers and
// layers), the canvas, the right inspector (the accordion of sections, or the
// empty-selection view) and the floating inspector, a tool window over the
// document window. One per open document; every observation names this
// window's own document, canvas or panel, so open documents refresh apart.
// It is the window its document reaches (GX3DocumentWindowInterface) while
// the document controller has them paired.
class GXWindowController : public GXGeneralWindowController, public GX3DocumentWindowInterface
{
    Q_OBJECT
public:
    static inline const QString RecentMainWindowFrame = QStringLiteral("RecentMainWindowFrame");
    static inline const QString RecentContentSourceIdx = QStringLiteral("RecentContentSourceIdx");
    static inline const QString GXInspectorHUDPanelVisible = QStringLiteral("GXInspectorHUDPanelVisible");
    static inline const QString GXAnimationDidFinish = QStringLiteral("GXAnimationDidFinish");
    static inline const QString GXValidateViewFromPrefs = QStringLiteral("GXValidateViewFromPrefs");
    static inline const QString GXSourceElementDidChanged = QStringLiteral("GXSourceElementDidChanged");
    static inline const QString GXComboViewItemSelectionDidChange =
        QStringLiteral("GXComboViewItemSelectionDidChange");

    static constexpr int leftPanelWidth = 222;
    static constexpr int rightPanelWidth = 260;
    static constexpr int toolbarHeight = 44;
    // The floating panel: the height given to a section that grows with it,
    // and the panel's height above its section's.
    static constexpr int floatingSectionHeight = 625;
    static constexpr int floatingTitleHeight = 20;

    // The application's commands of the File menu; a command left empty
    // falls back to closing this window (Close) or quitting (Quit), or does
    // nothing.
    struct Commands
    {
        std::function<void()> newDocument;
        std::function<void()> open;
        std::function<QStringList()> recentDocuments;
        std::function<void(const QString&)> openRecent;
        std::function<void()> clearRecent;
        std::function<void(GX3Document*)> save;
        std::function<void(GX3Document*)> saveAs;
        std::function<void(GX3Document*)> exportDocument;
        std::function<void(GX3Document*)> print;
        std::function<void(GX3Document*)> revert;
        std::function<void()> quit;
        // The design gallery, on the tab of the given tag (500: tutorials).
        std::function<void(int)> templatesBrowser;
        // Asked before the window closes; false keeps it open.
        std::function<bool(GX3Document*)> shouldClose;
    };

    explicit GXWindowController(QWidget* parent = nullptr);
    ~GXWindowController() override;

    void setCommands(Commands commands) { m_commands = std::move(commands); }
    // Starts the window on its document (once): observers, the first
    // selection, the panels' layout and the inspector. Null shows the empty
    // window.
    void setDocument(GX3Document* document);
    // A name shown in place of the document's own (a design another program
    // sent for editing); empty gives the document's name back.
    void setDisplayNameOverride(const QString& name);
    void showFontPanel();
    // The shared Fonts window with this window's accessory in its slot, as
    // it shows; null without one.
    GXFontPanel* preparedFontPanel();

    // ---- What the document asks of its window (GX3DocumentWindowInterface)
    void synchronizeWindowTitleWithDocumentName() override { synchronizeTitle(); }
    double currentScale() const override;
    void zoomToValue(double value) override { GXGeneralWindowController::zoomToValue(value); }
    void centerView() override { GXGeneralWindowController::centerView(); }
    void drawingLayersCheck() override;
    void layersContentChanged() override;
    void changeWindowsItemTitle(const QString& title) override;
    void selectedLayersControllerAddedLayer(QObject* layer) override;
    void selectedLayersControllerRemovedLayerAtIndex(qsizetype index, bool clearSelection) override;
    IndexSet selectedLayerIndexes() const override;
    void setSelectedLayerIndexes(const IndexSet& indexes) override;
    // The window's entry in the Window menu: the document's display name as
    // the document last gave it (or the name shown in its place).
    QString windowsItemTitle() const;

    // ---- Refresh road
    void updateView();
    void validateSelection();
    void selectionDidChange();
    void updateControls();
    // After an undo or redo of the window's document: the inspector and the
    // layers panel read the model again.
    void undoDidChangeModel();
    GX3Layer* currentLayer() const;

    // ---- Inspector sections: the accordion and what decides its sections.
    QStringList inspectorComboViewIdentifiersForLayer(const GX3Layer* layer) const;
    GXComboView* inspector2DContentView() const { return m_accordion; }
    GXInspectorSections* inspectorSections() const { return m_sections; }
    void setInstantLayerInspectorViewIdentifier(const QString& identifier, const QString& key) override;
    GXStyleController* styleController() const { return m_styleController; }
    QStringList shownSectionIdentifiers() const;
    // -1 when no section is open.
    int visibleSectionIndex() const;
    void setVisibleSectionIndex(int index);
    // A section's content for the floating panel (made anew; the style
    // inspector's panes arrive with their own work); "heightSizable" tells
    // whether it grows with its container.
    QWidget* makeSectionView(const QString& identifier) const;

    // ---- Text road
    QObject* textSourceController() const { return m_textSourceController; }
    // The text inspector whose "GXSourceElementDidChanged" this window takes.
    void setTextSourceController(QObject* controller);
    // A text inspector's change of the source element: the current text
    // layer takes the text (the quick inspector's text panel sends it too).
    // Typed text is one undo step, "Typing", per run of typing: the
    // keystrokes join until the run ends.
    void sourceDidChange(const Notification& notification);
    void setTextForLayer(const AttributedString& text, GX3Layer* layer);
    // Ends the run of typing: the text field lets the keyboard go, the
    // selection changes or another command runs.
    void endTypingRun();
    // The text inspector of the TEXT section (null when another object
    // stands in).
    GXTextInspectorController* textInspector() const;
    // The range selected in the text inspector (location, length); empty
    // without one.
    std::pair<qsizetype, qsizetype> textSelectionRange() const;
    void setTextSelectionRange(qsizetype location, qsizetype length);

    // ---- Text commands (GXWindowTextCommands.cpp): every selected text
    // layer, each over its own text; one undo step each.
    bool validateWindowTextCommand(const QByteArray& action, GXCommandState& state);
    bool performWindowTextCommand(const QByteArray& action, QObject* sender);
    QList<GX3Layer*> selectedTextLayers() const;
    // Alignment codes: 0 left, 1 right, 2 centre; another code rewrites the
    // text with its alignments as they are.
    void changeAlignment(qint64 code);
    void changeLineSpacing(double multiple);
    // With increment 0 the kerning becomes the value, else each run's own
    // kerning moves by increment / 10 points.
    void changeKerningForLayers(const QList<GX3Layer*>& layers, int increment, double value,
                                const QString& actionName);
    void tightenKerning();
    void loosenKerning();
    void changeKerning(double value);
    void changeFont(FontManager* sender);

    // ---- Panels and layout (GXWindowControllerLayout.cpp)
    bool isLeftPanelVisible() const override { return m_isLeftPanelVisible; }
    bool isRightPanelVisible() const override { return m_isRightPanelVisible; }
    bool isWideViewMode() const { return m_isWideViewMode; }
    bool inspectorFloatPanelMode() const { return m_inspectorFloatPanelMode; }
    bool inspectorHUDPanelVisible() const { return m_inspectorHUDPanelVisible; }
    bool isAnimating() const { return m_isAnimating; }
    void setContentPanelVisible(bool visible);
    void switchContentPanel(int tag);
    void setInspectorPanelVisible(bool visible, bool animate = true);
    void toggleInspectorPanel();
    bool isInspectorVisible() const;
    void setInspectorVisible(bool visible);
    void setWideViewMode(bool wide, bool animate, bool resetView) override;
    void toggleInspectorHUDPanel();
    void setInspectorHUDPanelVisible(bool visible);
    void setInspectorHUDPanelDisplayViewWithIdentifier(const QString& identifier);
    void closeInspectorHUDPanel();
    void layoutViewContainersWithAnimation(bool animate);
    void toggleViews(QWidget* container, QWidget* source, QWidget* destination, bool resizeSubviews = true);
    void animateViews(QWidget* container, QWidget* source, QWidget* destination);

    // The areas, for hosting and for tests.
    QWidget* toolbarView() const { return m_toolbarView; }
    QWidget* containerSplitView() const { return m_containerSplitView; }
    QWidget* rightSplitView() const { return m_rightSplitView; }
    QWidget* leftPanelView() const { return m_leftPanelView; }
    QWidget* rightPanelView() const { return m_rightPanelView; }
    QWidget* rightPanel2DView() const { return m_rightPanel2DView; }
    QWidget* emptySelectionView() const { return m_emptySelectionView; }
    QWidget* inspectorHUDPanel() const { return m_inspectorHUDPanel; }
    QWidget* inspectorHUDContainerView() const { return m_inspectorHUDContainerView; }
    QTabWidget* contentTabView() const { return m_contentTabView; }
    GXContentSourceController* contentSourceController() const { return m_contentSourceController; }
    // Applies the content browsers' "GXReplaceContentDataNotification"
    // posted by this window or one of its own objects.
    GXContentReplacement* contentReplacement() const { return m_contentReplacement; }
    QWidget* layersView() const { return m_layersView; }
    GXLayersPanelController* layersPanelController() const { return m_layersPanelController; }
    QList<GXIconButton*> toolbarButtons() const { return m_toolbarButtons; }
    // The toolbar's colourise button opens and closes the colourise panel.
    QToolButton* colorizeButton() const { return m_colorizeButton; }
    GXColorizeController* colorizeController() const { return m_colorizeController; }
    QMenu* addLayerMenu() const { return m_addLayerMenu; }
    // The transform pop-over and the toolbar button that opens and closes
    // it ("toggleTransformPanelAction:").
    GXTransformController* transformController() const { return m_transformController; }
    QToolButton* toolbarToggleTransformButton() const { return m_toolbarToggleTransformButton; }
    // Opens the transform pop-over next to the sender (a view), anchored at
    // its top-right corner moved 30 points left and 10 down; closes it when
    // it shows.
    void toggleTransformPanelAction(QObject* sender);
    // The view a container shows: its last child widget.
    static QWidget* lastSubview(QWidget* container);

    // ---- Layer commands: adding, mirroring, grouping, tags, 2D/3D, handles
    // (GXWindowLayerCommands.cpp). The two hooks answer the commands' names.
    bool validateWindowLayerCommand(const QByteArray& action, GXCommandState& state);
    bool performWindowLayerCommand(const QByteArray& action, QObject* sender);
    void add2DLayer();
    void add3DLayer();
    void addBackgroundLayer();
    // A picture file as the texture fill of the background (see
    // GXBackgroundReplacement), one undo step without a name of its own.
    bool replaceBackground(bool replace, const QString& path);
    void addCustomShapeLayer(QObject* sender);
    // Asks for a picture in a window-modal panel (picturePanel() while it
    // shows); the answer goes to addLayerWithImageAtPath().
    void addLayerWithImage();
    void addLayerWithImageAtPath(const QString& path);
    QFileDialog* picturePanel() const;
    // The sender's tag chooses the axis (0 horizontal), its check state the value.
    void flipButton(QObject* sender);
    void groupSelection();
    void ungroupSelection();
    void groupUngroupSelection();
    void addGroupSelection();
    void setLayerTag(qint64 tag);
    void convertLayer2D3D();
    void showBorders();
    QRectF totalLayersBoundsWithGap(double gap) const;

    // ---- Arranging: stepping the selection, Select All, deleting (with the
    // pen tool's Delete rule), duplicating with groups, stacking
    // (GXWindowArrangeCommands.cpp). The two hooks answer the commands' names.
    bool validateWindowArrangeCommand(const QByteArray& action, GXCommandState& state);
    bool performWindowArrangeCommand(const QByteArray& action, QObject* sender);
    void selectNextLayer(QObject* sender) override;
    void selectPreviousLayer(QObject* sender) override;
    void selectLayerNextToCurrent(bool next);
    void selectAll();
    // The Delete key: with the pen tool at work, its selected points go
    // unless (nearly) all of the path would; otherwise the selected layers.
    void deleteBackward();
    void deleteCurrentLayers();
    void duplicateLayerAtIndexes(const IndexSet& indexes);
    void editSelectedLayer();
    // The sender's tag 1: one step; any other: all the way.
    void bringToFront(QObject* sender);
    void sendToBack(QObject* sender);
    // Backspace on the canvas is the Delete key too (Edit > Delete has Del).
    void installArrangeKeys();

    // ---- Placement: centring, stretching and fitting, each selected layer
    // measured and placed on its own in one undo step
    // (GXWindowPlacementCommands.cpp).
    bool validateWindowPlacementCommand(const QByteArray& action, GXCommandState& state);
    bool performWindowPlacementCommand(const QByteArray& action, QObject* sender);
    // The sender's tag 0: horizontally; any other: vertically.
    void moveToCenter(QObject* sender);
    void stretchToDoc();
    void stretchToRect(const QRectF& rect);
    void fitToDoc();
    void fitToDocLayer(GX3Layer* layer);
    void fitToRect(const QRectF& rect);
    void fitLayerToRect(GX3Layer* layer, const QRectF& rect);
    // ---- Clipboard and style commands, menu validation, texture parameters
    // (GXWindowClipboardCommands.cpp). Copy, Paste, Duplicate and Delete act
    // on the post effects while the post-effect table has the focus, on the
    // canvas's layers otherwise.
    // The post-effect table's forms of the four commands; an empty one does
    // nothing (the post-effect commands set them).
    struct EffectClipboardCommands
    {
        std::function<void(QObject* sender)> copyEffect;
        std::function<void(QObject* sender)> pasteEffect;
        std::function<void(QObject* sender)> duplicateEffect;
        std::function<void(QObject* sender)> deleteEffect;
    };
    void setEffectClipboardCommands(EffectClipboardCommands commands) { m_effectClipboardCommands = std::move(commands); }
    bool isEffectTableFocused() const;
    bool validateClipboardCommand(const QByteArray& action, GXCommandState& state);
    bool performClipboardCommand(const QByteArray& action, QObject* sender);
    GXMenuValidation& menuValidation() const { return *m_menuValidation; }
    // Copy Style: the selected layer's archive as layer-style data.
    void copyStyle();
    // Paste Style onto the selected layers of the clipboard's kind, one undo
    // step "Paste Style" (style units, post effects and their parameters);
    // false, nothing changed, when the clipboard holds no usable style.
    bool applyStyle();
    // Texture parameters between texture wells: the source or target is the
    // sender's menu's delegate (see GXTextureParameters). A paste is one
    // undo step.
    void copyTextureParamInfo(QObject* sender);
    void pasteTextureParamInfo(QObject* sender);
    // The same for a well's binding information; false when nothing was
    // copied or pasted.
    bool copyTextureParameters(const GXTextureParameters::BindingInfo& info);
    bool pasteTextureParameters(const GXTextureParameters::BindingInfo& info);
    // ---- Sheets of the window: the document size sheet and the shape
    // editor (GXWindowSheetCommands.cpp). The two hooks answer the
    // commands' names.
    bool validateWindowSheetCommand(const QByteArray& action, GXCommandState& state);
    bool performWindowSheetCommand(const QByteArray& action, QObject* sender);
    // The toolbar's "Document Size": the recorder strip closes, then the
    // size sheet opens.
    void documentSizeButton(QObject* sender);
    QToolButton* documentSizeButtonWidget() const { return m_documentSizeButton; }
    // The size sheet over this window, its controller made on first use.
    void documentSetup(QObject* sender);
    GXDocumentSetupController* documentSetupController() const { return m_documentSetupController; }
    // On 1 (OK): the document's new size and units as one undo step (see
    // documentSetupSheetDidEnd() of the sheet), new layers placed at the
    // centre of the new page. Any other code changes nothing.
    void documentSetupSheetDidEnd(GXDocumentSetupController& sheet, int returnCode);
    // The shape editor for the selected layer, or the pen tool's move
    // operation for a layer whose source takes no transformation.
    void editIcons(QObject* sender) override;
    void showEditIcons();
    void setEditIconsController(GXEditIconsController* editor) { m_editIconsController = editor; }
    GXEditIconsController* editIconsController() const { return m_editIconsController; }
    // ---- Browsers and pop-overs of the material and effect panes
    // (GXWindowBrowserCommands.cpp): the shared texture browser for the
    // material's maps, the gradient presets, the environment and bump-map
    // effect pop-overs, closing the advanced material page, and the text
    // editor. The two hooks answer the commands' names.
    // The texture browser's kinds.
    static inline const QString TextureItemsIdentifier = QStringLiteral("TEXTURES");
    static inline const QString EnvironmentMapItemsIdentifier = QStringLiteral("ENVIRONMENT_MAPS");
    static inline const QString NormalMapItemsIdentifier = QStringLiteral("NORMAL_MAPS");
    static inline const QString ReflectionMapItemsIdentifier = QStringLiteral("REFLECTION_MAPS");
    // The effect pop-overs the material pane opens.
    static inline const QString environmentPopoverIdentifier = QStringLiteral("ENVIRONMENT_ID");
    static inline const QString bumpMapPopoverIdentifier = QStringLiteral("BUMPMAP_ID");
    bool validateWindowBrowserCommand(const QByteArray& action, GXCommandState& state);
    bool performWindowBrowserCommand(const QByteArray& action, QObject* sender);
    // Where the pop-over of a browser action ("toggleTextureBrowserPanel:",
    // "toggleEnvTextureBrowserPanel:", "toggleNormalMapBrowserPanel:",
    // "toggleReflectionMapBrowserPanel:", "toggleGradientBrowserPanel:",
    // "toggleTransformPanelAction:") is anchored, in global coordinates, for
    // the control `sender`; (0, 0) for another action or no sender.
    static QPoint browserAnchorPoint(const QByteArray& action, const QWidget* sender);
    // The process's texture browser for the material's maps, re-targeted
    // to `window` at each use; null until one is installed (the material's
    // browser comes with the content browsers).
    static GXTextureBrowser* sharedTextureBrowserForWindowController(GXWindowController* window);
    static void setSharedTextureBrowser(GXTextureBrowser* browser);
    // Each shows the shared texture browser with its kind next to the
    // sender; a second press closes it (the browser toggles).
    void toggleTextureBrowserPanel(QObject* sender);
    void toggleEnvTextureBrowserPanel(QObject* sender);
    void toggleNormalMapBrowserPanel(QObject* sender);
    void toggleReflectionMapBrowserPanel(QObject* sender);
    // Opens or closes the style inspector's gradient presets.
    void toggleGradientBrowserPanel(QObject* sender);
    // The shared effect pop-overs "ENVIRONMENT_ID" and "BUMPMAP_ID".
    void toggleEnvMapChoosePanel(QObject* sender);
    void toggleBumpMapChoosePanel(QObject* sender);
    // Closes the advanced material page (back to the inspector's page);
    // with the sender's tag 1 the material pane then saves the edited
    // material as a template.
    void advancedMaterialSaveButton(QObject* sender);
    // The 3D material pane, for saving templates; null while there is none.
    void setMaterialPane(GX3MaterialUnitController* pane) { m_materialPane = pane; }
    GX3MaterialUnitController* materialPane() const { return m_materialPane; }
    // Shows the inspector (when hidden) open at its "TEXT" section.
    void editText(QObject* sender) override;
    // A key typed on the canvas with a text layer current: the text editor
    // takes the keyboard (editText) and the key. An added layer's
    // placeholder text (tag 103) is selected, so the key replaces it; other
    // text goes on after its last character.
    bool takeTypedKey(QKeyEvent* event) override;

    // ---- Export progress (GXExportProgress)
    // The progress of one movie export of this window's document: its sheet
    // shows over this window, an animated preview's data goes to the
    // document. Released on the main thread whichever thread lets it go.
    std::shared_ptr<GXExportProgress> makeExportProgress();
    // ---- Spray presets
    // What the spray browser's add button runs: stores the selected layer's
    // picture spray as a custom preset (saveCustomParticlesForSelectedLayer
    // unless replaced).
    void setCustomParticlesSaver(std::function<bool()> saver) { m_customParticlesSaver = std::move(saver); }
    const std::function<bool()>& customParticlesSaver() const { return m_customParticlesSaver; }

    // ---- Toolbar services (GXWindowToolbarServices.cpp): the pen tool's
    // editor toolbar, the wireframe switch, the AI wizard, saving, the live
    // link and the share button. The two hooks answer the commands' names.
    bool validateWindowToolbarCommand(const QByteArray& action, GXCommandState& state);
    bool performWindowToolbarCommand(const QByteArray& action, QObject* sender);
    // The editor toolbar's buttons call the pen tool; another sender does
    // nothing.
    void editorToolbarButtonAction(QObject* sender);
    // The toolbar follows the canvas's pen-tool operation and path selection.
    void ptOperationDidChangeNotification();
    void ptSelectionDidChangeNotification();
    // The toolbar the pen tool's state asks for (the cross-fade may still
    // be running).
    QWidget* mainToolbarView() const { return m_mainToolbarView; }
    QWidget* editorToolbarView() const { return m_editorToolbarView; }
    QWidget* chosenToolbarView() const { return m_chosenToolbarView; }
    QAbstractButton* editorToolbarPenToolButton() const { return m_editorToolbarPenToolButton; }
    QAbstractButton* editorToolbarMoveButton() const { return m_editorToolbarMoveButton; }
    QAbstractButton* editorToolbarConvertButton() const { return m_editorToolbarConvertButton; }
    QAbstractButton* editorToolbarReverseButton() const { return m_editorToolbarReverseButton; }
    QAbstractButton* editorToolbarDoneButton() const;
    QToolButton* zoomInButton() const { return m_zoomInButton; }
    QToolButton* zoomOutButton() const { return m_zoomOutButton; }
    // Flips the shared 3D renderer's wireframe drawing and redraws every 3D
    // layer.
    void toggleWireframeMode();
    // Opens the document's AI wizard, made by the factory; `modifiers` are
    // those of the event that asked.
    void aiWizardButton(Qt::KeyboardModifiers modifiers);
    using AIWizardFactory = std::function<std::unique_ptr<GXAIWizardWindowController>(const QString& nibName)>;
    // The toolbar's AI button is enabled only while a factory is set.
    void setAIWizardFactory(AIWizardFactory factory);
    bool hasAIWizardFactory() const { return bool(m_aiWizardFactory); }
    // Null until the wizard was first opened.
    GXAIWizardWindowController* aiWizardWindowController() const override { return m_aiWizardWindowController.get(); }
    GXIconButton* toolbarAiButton() const { return m_toolbarAiButton; }
    // Opens the design gallery (the Help menu's "Design Gallery").
    GXIconButton* designGalleryButton() const { return m_designGalleryButton; }
    // The toolbar's range slider and the three segments it starts with.
    GXRangeSlider* rangeSlider() const { return m_rangeSlider; }
    static QVariantList toolbarRangeSegments();

    // ---- Fading a panel: a pop-over panel the window shows marks itself
    // active; fading it out lowers its opacity by 0.15 every 10 ms and hides
    // it at 0, which ends the active state.
    void popOverPanelWillShow(QWidget* panel);
    bool isPopOverPanelActive() const { return m_isPopOverActive; }
    void fadeOutAndCloseWindow(QWidget* window);
    // Whether the document was opened for a live-link client.
    bool haveLink() const;
    void saveDocument(QObject* sender);
    void linkback(QObject* sender);
    void shareServiceButton(QObject* sender);
    QToolButton* shareServiceButtonView() const { return m_shareServiceButton; }
    // The share button as the document asks: the link-back look with a live
    // link, else the share menu (made once).
    void updateShareServiceButton();

    // ---- Spray presets and authoring previews (GXSprayPresets.cpp,
    // GXAuthoringPreviews.cpp)
    // The selected layer's spray as a new custom preset: the package's path,
    // empty when the selection has no spray to keep; a failed write is also
    // shown over the window.
    Result<QString> saveCustomParticlesForSelectedLayer();
    // The document's still preview and thumbnail, rendered now.
    void makeShapshotPrevieData();
    // The document's animated preview, rendered from a private copy on a
    // worker thread; the data reaches the document later.
    void makePreviewAnimationImage();

    // ---- The recorder strip (GXRecorderStrip) over the canvas area
    GXRecorderStrip* recorderStrip() const { return m_recorderStrip; }
    GXIconButton* recordingButton() const;
    bool isRecorderPanelVisible() const;
    // Hides the strip, ending the editing of a key point.
    void closeRecording(QObject* sender);
    // Ends the editing of a key point and closes the strip's note.
    void stopRecording(QObject* sender);
    void layoutRecorderContentView();
    // The strip's export button and the File menu's "Export Animation...":
    // asks for a file in a save panel (a sheet on the window) with the video
    // export accessory, then writes the animation through the recorder's
    // movie export (GXRecorderExport), from a private copy of the document on
    // a worker thread, with the progress sheet. An animation without length
    // is refused with a message.
    void createMovie(QObject* sender);
    // Chooses the file createMovie writes instead of the panel, with the
    // accessory's present choices (empty cancels).
    void setMovieFileChooser(std::function<QString()> chooser) { m_movieFileChooser = std::move(chooser); }
    // The movie export's accessory, made on the first export and kept; its
    // panel while one is open; the progress of the last export started.
    GXExportVideoAccViewController* exportVideoAccViewController() const;
    QFileDialog* movieExportPanel() const;
    std::shared_ptr<GXExportProgress> lastMovieExportProgress() const { return m_lastMovieExportProgress; }

    void reflectEffectiveAppearance() override;
    // The material pane's colour wells let go of the colour panel.
    void deactivateColor(QObject* sender) override;
    bool validateCommand(const QByteArray& action, GXCommandState& state) override;
    void performCommand(const QByteArray& action, QObject* sender) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The commands this window runs, before the menus' rules refine them.
    bool validateWindowCommand(const QByteArray& action, GXCommandState& state);
    // Hands a section pane back to the window, which keeps it hidden.
    void parkPane(QWidget* pane);
    void buildToolbar();
    QToolButton* makeDocumentSizeButton(QWidget* toolbar);
    void shapeEditorDidEnd(int returnCode);
    void buildEditorToolbar();
    void layoutToolbarViews();
    void buildContentPanel();
    void buildInspector();
    void buildMenus();
    void fillRecentMenu();
    void fillWindowMenu();
    // Marks the Window menu's entries of document windows.
    static constexpr const char* windowsItemProperty = "GXWindowsItem";
    void registerObservers();
    void synchronizeTitle();
    void windowDidLoad() override;
    void applyRememberedSize();
    void installSectionPanes();
    // Removing a view from its container parks it, hidden, off screen.
    void detach(QWidget* view);
    bool isInContainer(const QWidget* view) const;
    void attach(QWidget* container, QWidget* view);
    void fade(QWidget* source, QWidget* destination, int milliseconds, bool finishes);

    Commands m_commands;
    QString m_displayNameOverride;
    QString m_windowsItemTitle;
    bool m_loaded = false;
    // A new document is fitted once the canvas area has its size.
    bool m_fitOnFirstLayout = true;
    QObject* m_textSourceController = nullptr;

    QWidget* m_mainView = nullptr;
    QWidget* m_toolbarView = nullptr;
    QList<GXIconButton*> m_toolbarButtons;
    QToolButton* m_colorizeButton = nullptr;
    GXColorizeController* m_colorizeController = nullptr;
    GXTransformController* m_transformController = nullptr;
    QToolButton* m_toolbarToggleTransformButton = nullptr;
    QWidget* m_containerSplitView = nullptr;
    QWidget* m_leftPanelView = nullptr;
    QWidget* m_leftPanel2DView = nullptr;
    QTabWidget* m_contentTabView = nullptr;
    GXContentSourceController* m_contentSourceController = nullptr;
    QWidget* m_layersView = nullptr;
    GXLayersPanelController* m_layersPanelController = nullptr;
    QButtonGroup* m_contentSwitchMatrix = nullptr;
    QWidget* m_rightSplitView = nullptr;
    QWidget* m_rightPanelView = nullptr;
    QWidget* m_rightPanel2DView = nullptr;
    GXComboView* m_accordion = nullptr;
    GXInspectorSections* m_sections = nullptr;
    GXStyleController* m_styleController = nullptr;
    QWidget* m_emptySelectionView = nullptr;
    QWidget* m_inspectorHUDPanel = nullptr;
    QWidget* m_inspectorHUDContainerView = nullptr;
    QWidget* m_parking = nullptr;
    QMenu* m_recentMenu = nullptr;
    QMenu* m_addLayerMenu = nullptr;
    std::unique_ptr<GXMenuValidation> m_menuValidation;
    EffectClipboardCommands m_effectClipboardCommands;
    // Toolbar services. The toolbar out of the container has no parent
    // while it waits: the window deletes it.
    QWidget* m_mainToolbarView = nullptr;
    QWidget* m_editorToolbarView = nullptr;
    QWidget* m_chosenToolbarView = nullptr;
    QWidget* m_zoomView = nullptr;
    QToolButton* m_zoomInButton = nullptr;
    QToolButton* m_zoomOutButton = nullptr;
    QAbstractButton* m_editorToolbarPenToolButton = nullptr;
    QAbstractButton* m_editorToolbarMoveButton = nullptr;
    QAbstractButton* m_editorToolbarConvertButton = nullptr;
    QAbstractButton* m_editorToolbarReverseButton = nullptr;
    GXSolidButton* m_editorToolbarDoneButton = nullptr;
    QToolButton* m_shareServiceButton = nullptr;
    GXIconButton* m_toolbarAiButton = nullptr;
    GXIconButton* m_designGalleryButton = nullptr;
    GXRangeSlider* m_rangeSlider = nullptr;
    bool m_isPopOverActive = false;
    AIWizardFactory m_aiWizardFactory;
    std::unique_ptr<GXAIWizardWindowController> m_aiWizardWindowController;
    GXContentReplacement* m_contentReplacement = nullptr;
    QToolButton* m_documentSizeButton = nullptr;
    GXDocumentSetupController* m_documentSetupController = nullptr;
    GXEditIconsController* m_editIconsController = nullptr;
    std::function<bool()> m_customParticlesSaver;
    GX3MaterialUnitController* m_materialPane = nullptr;
    GXRecorderStrip* m_recorderStrip = nullptr;
    std::function<QString()> m_movieFileChooser;
    // The accessory and the open panel (kept as widgets: the header does
    // not need their classes).
    QPointer<QWidget> m_exportVideoAccViewController;
    QPointer<QWidget> m_movieExportPanel;
    std::shared_ptr<GXExportProgress> m_lastMovieExportProgress;
    void startMovieExport(const QString& file);


    bool m_isLeftPanelVisible = true;
    bool m_isRightPanelVisible = true;
    bool m_isWideViewMode = false;
    bool m_inspectorFloatPanelMode = false;
    bool m_inspectorHUDPanelVisible = false;
    bool m_isAnimating = false;
    QPointer<QWidget> m_fadingSource;
    quint64 m_fadeGeneration = 0;
};
