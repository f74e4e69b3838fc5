/*
 * Runs a document's main window: it builds the toolbar, side panels, inspector and menus, keeps
 * them in step with the document and canvas, and answers commands. The constructor builds
 * everything without a document; the first setDocument finishes the load, and later calls only
 * rewire. After that, selection changes and undo steps lead to updateControls, which refreshes the
 * inspector. Menu and toolbar actions arrive at validateCommand and performCommand, which try a
 * chain of handlers and end at the base class. Text edited in the inspector returns as a
 * notification and is written to the current layer in an undo group. Open windows share one list.
 */
#include "Sources/Window/Document/GXWindowController.h"

#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXComboView.h"
#include "Sources/Controls/GXIconButton.h"
#include "Sources/Controls/GXRangeSlider.h"
#include "Sources/Controls/GXSharpScrollView.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXSolidButton.h"
#include "Sources/Controls/GXTextView.h"
#include "Sources/Core3/AI/GXAIPropertyStorage.h"
#include "Sources/Core3/Animation/GXRecorder.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Content/GXSourceElement.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXFontManager.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/AIWizard/GXAIWizardWindowController.h"
#include "Sources/Window/Animation/GXExportProgress.h"
#include "Sources/Window/Animation/GXRecorderAnnotationPanel.h"
#include "Sources/Window/Animation/GXRecorderStrip.h"
#include "Sources/Window/Content/GXBackgroundReplacement.h"
#include "Sources/Window/Content/GXContentReplacement.h"
#include "Sources/Window/Content/GXContentSourceController.h"
#include "Sources/Window/Content/GXFinderSourceController.h"
#include "Sources/Window/Content/GXIconController.h"
#include "Sources/Window/Content/GXTemplatesController.h"
#include "Sources/Window/Document/GXAuthoringPreviews.h"
#include "Sources/Window/Document/GXCommandsRouter.h"
#include "Sources/Window/Document/GXLayersPanelController.h"
#include "Sources/Window/Document/GXMainMenu.h"
#include "Sources/Window/Document/GXMenuValidation.h"
#include "Sources/Window/Document/GXWorkspaceWidgets.h"
#include "Sources/Window/Document/WindowAdditions.h"
#include "Sources/Window/Fonts/GXFontAccessoryController.h"
#include "Sources/Window/Fonts/GXFontPanel.h"
#include "Sources/Window/QuickInspector/GXColorizeController.h"
#include "Sources/Window/ShapeEditor/GXEditIconsController.h"
#include "Sources/Window/StyleInspector/GX3MaterialUnitController.h"
#include "Sources/Window/StyleInspector/GXEffectsPopoverController.h"
#include "Sources/Window/StyleInspector/GXInspectorSections.h"
#include "Sources/Window/StyleInspector/GXPostEffectCommands.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Sources/Window/StyleInspector/GXTextInspectorController.h"
#include "Sources/Window/StyleInspector/GXTransformController.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// The open windows in the order they were made; a new window takes the size
// of the first while another document is open.
QList<QPointer<GXWindowController>>& openWindows()
{
    // Built on the first call and shared by every window of the process. The entries are
    // QPointers, so one whose window has been destroyed reads as null; readers must check each
    // entry before using it.
    static QList<QPointer<GXWindowController>> windows;
    return windows;
}

// One button of the content panel's switcher. The title and tool tip hold the untranslated source
// text and pass through tr() when the button is made; the identifier is stored on the button as it
// stands and must not be translated.
struct ContentTab
{
    const char* title;
    const char* identifier;
    const char* toolTip;
};

// The row order is a contract: buildContentPanel numbers the buttons from 0 in this order, and
// that number goes straight to selectTabViewItemAtIndex. "Shapes", the third row, has id 2 and
// opens page 2, so rows must not be moved without moving the pages. QT_TRANSLATE_NOOP only marks
// the strings for extraction; its context has to be this class's name for tr() to find them.
constexpr ContentTab kContentTabs[] = {
    {QT_TRANSLATE_NOOP("GXWindowController", "Styles"), "TEMPLATES", QT_TRANSLATE_NOOP("GXWindowController", "Style Presets")},
    {QT_TRANSLATE_NOOP("GXWindowController", "Images"), "FINDER_EX", QT_TRANSLATE_NOOP("GXWindowController", "Images")},
    {QT_TRANSLATE_NOOP("GXWindowController", "Shapes"), "ICONS", QT_TRANSLATE_NOOP("GXWindowController", "Shapes")},
    {QT_TRANSLATE_NOOP("GXWindowController", "Layers"), "LAYERS", QT_TRANSLATE_NOOP("GXWindowController", "Layers")},
};

// True only for a layer whose text data source is a GX3TextDataSource. A null layer, a layer
// without a text source and one with a source of another class all give false, so callers can pass
// currentLayer() unchecked.
bool isWindowTextLayer(const GX3Layer* layer)
{
    return layer && qobject_cast<const GX3TextDataSource*>(layer->textDataSource());
}

} // namespace

// Builds the whole widget tree with no document attached. m_loaded is not set here, so sizing,
// remembered panels and the first refresh wait for the first setDocument.
GXWindowController::GXWindowController(QWidget* parent)
    : GXGeneralWindowController(parent)
    , m_menuValidation(std::make_unique<GXMenuValidation>(*this))
{
    setWindowTitle(tr("Untitled"));
    resize(1280, 800);
    m_customParticlesSaver = [this] { return bool(saveCustomParticlesForSelectedLayer()); };
    m_editIconsController = GXEditIconsController::sharedEditIconsController();
    // The window joins the list before any document is set, so applyRememberedSize already counts
    // it: two or more entries there mean that another window was registered too.
    openWindows().append(this);

    // A hidden parent for views that are made before they have a place in the window.
    // installSectionPanes creates the text inspector in it, which keeps that widget owned and out
    // of sight until its section takes it.
    m_parking = new QWidget(this);
    m_parking->hide();

    m_mainView = new QWidget(this);
    // The same event filter is also installed on the canvas's viewport and on the floating
    // inspector panel, so this window's eventFilter has to tell the watched objects apart.
    m_mainView->installEventFilter(this);
    setCentralWidget(m_mainView);
    m_containerSplitView = new QWidget(m_mainView);
    m_leftPanelView = new GXBackgroundView(m_containerSplitView);
    m_rightSplitView = new QWidget(m_containerSplitView);
    // Two names for one widget: whatever is done to the canvas area is done to the right split
    // view as well.
    m_canvasArea = m_rightSplitView;
    editScrollView()->setParent(m_rightSplitView);
    editScrollView()->viewport()->installEventFilter(this);
    m_rightPanelView = new GXBackgroundView(m_mainView);
    static_cast<GXBackgroundView*>(m_rightPanelView)->setColorName(QStringLiteral("contentPanelBackgroundColor"));

    // The order matters. buildContentPanel creates m_layersView, which installSectionPanes hands
    // to the inspector sections during buildInspector, and the toolbar step creates the recorder
    // strip that setDocument and closeEvent use without a null check.
    buildToolbar();
    buildContentPanel();
    buildInspector();
    buildMenus();
    installArrangeKeys();
    // The canvas takes the keys from the start: a new layer can be nudged
    // or deleted at once.
    editView()->setFocus();
}

// Takes the window apart by hand before Qt deletes its child widgets. Links that point back at
// this object go first (the document's pointer, observers, bindings, selection callbacks), then
// the layers panel, and last the entry in the shared window list.
GXWindowController::~GXWindowController()
{
    // The document may outlive its window: it must not reach a window gone.
    if (GX3Document* doc = document(); doc && doc->windowController() == this)
        doc->setWindowController(nullptr);
    GXEffectsInspectorController::shared()->windowControllerWillClose(this);
    // The observers' callbacks capture this window, so a notification posted after this point must
    // no longer find them.
    NotificationCenter::defaultCenter().removeObservers(this);
    // The inspector's bindings read through this controller: they go before
    // the parts they read do.
    if (m_styleController) {
        m_styleController->removeBindings();
        // A field that loses the focus while the window goes still ends its
        // editing: the inspector then reads no selection of this window.
        m_styleController->setSelection({});
    }
    if (m_accordion)
        m_accordion->removeBindings();
    // The layers panel reads this window's document and canvas: it goes
    // before they do.
    delete m_layersPanelController;
    // Other methods, such as updateControls' caller undoDidChangeModel, test this pointer before
    // use. Clearing it makes them skip the panel if they still run during the rest of the
    // teardown.
    m_layersPanelController = nullptr;
    openWindows().removeAll(this);
    // Also sweeps out entries whose windows are gone and whose QPointers have become null, so that
    // the first entry and the count stay meaningful for applyRememberedSize.
    openWindows().removeAll(nullptr);
    // The toolbar waiting out of the container is the window's alone.
    for (QWidget* toolbar : {m_mainToolbarView, m_editorToolbarView}) {
        // Qt deletes a widget along with its parent. Only the toolbar that is out of the container
        // at this moment has no parent, so only that one is deleted by hand; deleting the other
        // here is left to its parent.
        if (toolbar && !toolbar->parentWidget())
            delete toolbar;
    }
}

// Fills the main toolbar from left to right, puts the zoom controls in a sibling view, and then
// builds the pen tool's toolbar. The two final loops set icon tags and focus policies on controls
// that already exist, so a control added after them would keep its defaults.
void GXWindowController::buildToolbar()
{
    auto* toolbar = new GXBackgroundView(m_mainView);
    toolbar->setColorName(QStringLiteral("sharpContentViewColor"));
    m_toolbarView = toolbar;
    // The main toolbar and the pen tool's editor toolbar take turns in the
    // container; the zoom controls stay over both, in the middle.
    m_mainToolbarView = new QWidget(m_toolbarView);
    auto* layout = new QHBoxLayout(m_mainToolbarView);
    layout->setContentsMargins(12, 4, 12, 4);
    auto* addLayer = new GXIconButton(m_mainToolbarView);
    addLayer->setImageName(QString::fromLatin1(GXIconButton::defaultImageName));
    addLayer->setToolTip(tr("Add Layer..."));
    addLayer->setFixedSize(32, 32);
    // The add-layer rows run through the commands router like the menu bar's.
    m_addLayerMenu = GXWorkspaceWidgets::addLayerMenu();
    // The flags are passed along because setParent with a parent alone resets them, and the menu
    // would turn into an embedded child instead of a popup. With the button as parent, the menu is
    // deleted together with it.
    m_addLayerMenu->setParent(addLayer, m_addLayerMenu->windowFlags());
    GXCommandsRouter::shared()->attachMenu(m_addLayerMenu);
    connect(addLayer, &QAbstractButton::clicked, this, [this, addLayer] {
        // The point (0, height) is the button's lower left corner in its own coordinates. For this
        // 32 by 32 button that is (0, 32), mapped to the screen, so the menu opens directly
        // underneath.
        m_addLayerMenu->popup(addLayer->mapToGlobal(QPoint(0, addLayer->height())));
    });
    m_toolbarButtons.append(addLayer);
    layout->addWidget(addLayer);
    layout->addWidget(makeDocumentSizeButton(m_mainToolbarView));
    layout->addStretch(1);
    m_zoomView = new QWidget(m_toolbarView);
    auto* zoomLayout = new QHBoxLayout(m_zoomView);
    zoomLayout->setContentsMargins(0, 0, 0, 0);
    auto* zoomOut = new QToolButton(m_zoomView);
    zoomOut->setText(QStringLiteral("−"));
    zoomOut->setToolTip(tr("Zoom Out"));
    zoomOut->setAutoRaise(true);
    auto* zoomIn = new QToolButton(m_zoomView);
    zoomIn->setText(QStringLiteral("+"));
    zoomIn->setToolTip(tr("Zoom In"));
    zoomIn->setAutoRaise(true);
    m_zoomInButton = zoomIn;
    m_zoomOutButton = zoomOut;
    // Inside the lambda the name zoomIn means the captured button, so the qualified name is needed
    // to reach the method. The same holds for zoomOut below.
    connect(zoomIn, &QToolButton::clicked, this, [this, zoomIn] { GXGeneralWindowController::zoomIn(zoomIn); });
    connect(zoomOut, &QToolButton::clicked, this, [this, zoomOut] { GXGeneralWindowController::zoomOut(zoomOut); });
    zoomSlider()->setParent(m_zoomView);
    zoomSlider()->setFixedWidth(140);
    zoomSliderTickMarkImageView()->setParent(m_zoomView);
    zoomLayout->addWidget(zoomOut);
    auto* zoomBox = new QVBoxLayout;
    zoomBox->setSpacing(0);
    zoomBox->addWidget(zoomSlider());
    zoomBox->addWidget(zoomSliderTickMarkImageView(), 0, Qt::AlignHCenter);
    zoomLayout->addLayout(zoomBox);
    zoomLayout->addWidget(zoomIn);
    layout->addStretch(1);
    // The design gallery, as the Help menu's item opens it.
    m_designGalleryButton = new GXIconButton(m_mainToolbarView);
    m_designGalleryButton->setObjectName(QStringLiteral("designGalleryButton"));
    m_designGalleryButton->setImageName(QStringLiteral("GX_icon_gallery"));
    m_designGalleryButton->setToolTip(tr("Design Gallery"));
    m_designGalleryButton->setAccessibleName(tr("Design Gallery"));
    m_designGalleryButton->setFixedSize(32, 32);
    connect(m_designGalleryButton, &QAbstractButton::clicked, this, [this] {
        // The hook is looked up at click time, not when the toolbar is built, so it may be
        // assigned after the window is constructed. While it is unset the click does nothing.
        if (m_commands.templatesBrowser)
            m_commands.templatesBrowser(0);
    });
    m_toolbarButtons.append(m_designGalleryButton);
    // At this point the layout holds the add-layer button (0), the document size button (1) and
    // two stretches (2 and 3). Inserting at 2 puts the gallery button to the right of the size
    // button, before the stretches that push later controls to the right edge.
    layout->insertWidget(2, m_designGalleryButton);
    // The range slider of the toolbar holds its three segments from the
    // start; nothing reads them yet, so it stays out of sight.
    m_rangeSlider = new GXRangeSlider(m_mainToolbarView);
    m_rangeSlider->setObjectName(QStringLiteral("rangeSlider"));
    m_rangeSlider->setSegments(toolbarRangeSegments());
    m_rangeSlider->hide();
    m_toolbarAiButton = new GXIconButton(m_mainToolbarView);
    m_toolbarAiButton->setObjectName(QStringLiteral("toolbarAiButton"));
    m_toolbarAiButton->setImageName(QStringLiteral("GX_icon_ai"));
    m_toolbarAiButton->setToolTip(tr("AI"));
    m_toolbarAiButton->setAccessibleName(tr("AI"));
    m_toolbarAiButton->setFixedSize(32, 32);
    // A disabled button emits no click, so the wizard cannot be opened from here until the button
    // has been enabled.
    m_toolbarAiButton->setEnabled(false);
    connect(m_toolbarAiButton, &QAbstractButton::clicked, this,
            [this] { aiWizardButton(QGuiApplication::keyboardModifiers()); });
    m_toolbarButtons.append(m_toolbarAiButton);
    layout->addWidget(m_toolbarAiButton);
    m_shareServiceButton = new QToolButton(m_mainToolbarView);
    m_shareServiceButton->setText(tr("Export"));
    m_shareServiceButton->setToolTip(tr("Export..."));
    m_shareServiceButton->setAutoRaise(true);
    connect(m_shareServiceButton, &QToolButton::clicked, this, [this] { shareServiceButton(m_shareServiceButton); });
    layout->addWidget(m_shareServiceButton);
    m_colorizeController = new GXColorizeController(this);
    m_colorizeButton = new QToolButton(m_mainToolbarView);
    m_colorizeButton->setText(tr("Colorize"));
    m_colorizeButton->setToolTip(tr("Colorize"));
    m_colorizeButton->setAutoRaise(true);
    // The button is passed along as the panel's reference widget; the controller decides from its
    // own state whether to open or close.
    connect(m_colorizeButton, &QToolButton::clicked, this,
            [this] { m_colorizeController->toggleColorizePanel(m_colorizeButton); });
    layout->addWidget(m_colorizeButton);
    m_transformController = new GXTransformController(this);
    m_toolbarToggleTransformButton = new QToolButton(m_mainToolbarView);
    m_toolbarToggleTransformButton->setObjectName(QStringLiteral("toolbarToggleTransformButton"));
    m_toolbarToggleTransformButton->setText(tr("Transform"));
    m_toolbarToggleTransformButton->setToolTip(tr("Transform"));
    m_toolbarToggleTransformButton->setAutoRaise(true);
    // Runs through performCommand, the same route a menu item takes, and ends in
    // toggleTransformPanelAction. The button goes along as sender because the panel is anchored to
    // it.
    connect(m_toolbarToggleTransformButton, &QToolButton::clicked, this,
            [this] { performCommand("toggleTransformPanelAction:", m_toolbarToggleTransformButton); });
    layout->addWidget(m_toolbarToggleTransformButton);
    // The strip makes the recording button itself; this code only gives the button a place in the
    // toolbar's layout and in the list of buttons redrawn on appearance changes.
    m_recorderStrip = new GXRecorderStrip(*this);
    m_recorderStrip->recordingButton()->setParent(m_mainToolbarView);
    m_toolbarButtons.append(m_recorderStrip->recordingButton());
    layout->addWidget(m_recorderStrip->recordingButton());
    auto* inspector = new GXIconButton(m_mainToolbarView);
    inspector->setImageName(QStringLiteral("expand_icon"));
    inspector->setToolTip(tr("Inspector"));
    inspector->setFixedSize(32, 32);
    connect(inspector, &QAbstractButton::clicked, this, &GXWindowController::toggleInspectorPanel);
    m_toolbarButtons.append(inspector);
    layout->addWidget(inspector);
    // The toolbar sits on the content colour, not on a dark title bar: its
    // icons take the context colour, which reads on it in either appearance.
    for (GXIconButton* button : std::as_const(m_toolbarButtons))
        button->setTag(101);
    // The zoom view is a sibling of the toolbars and not part of either layout. It has to be on
    // top, or a toolbar covering the same area would take its clicks.
    m_zoomView->raise();
    m_chosenToolbarView = m_mainToolbarView;
    buildEditorToolbar();
    // A click on the toolbar leaves the keys where they were (the canvas,
    // most often); Tab still reaches its controls.
    for (QWidget* bar : {m_mainToolbarView, m_zoomView, m_editorToolbarView})
        for (QWidget* control : bar->findChildren<QWidget*>())
            if (control->focusPolicy() & Qt::ClickFocus)
                control->setFocusPolicy(Qt::TabFocus);
}

// Builds the left panel: a tab view with the browsers and the layers page, and under it a row of
// exclusive buttons. A click sends the button's id to the content source controller, which
// switches the page; windowDidLoad later restores the remembered page.
void GXWindowController::buildContentPanel()
{
    m_leftPanel2DView = new QWidget(m_leftPanelView);
    auto* layout = new QVBoxLayout(m_leftPanel2DView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_contentTabView = GXContentSourceController::makeContentTabView(m_leftPanel2DView);
    m_contentSourceController = new GXContentSourceController(this, m_contentTabView, &GXWorkspace::userDefaults(), this);
    // The content panel's three browsers: pictures, shapes and styles.
    m_contentSourceController->setBrowserFactory([this](const QString& nibName) -> std::unique_ptr<GXContentBrowserController> {
        // The factory turns a nib name into a new browser and passes its ownership to the caller.
        // An unknown name gives null. The layers page does not come from here: it is built below
        // and added with addContentView.
        if (nibName == QLatin1String("FinderView"))
            return std::make_unique<GXFinderSourceController>();
        if (nibName == QLatin1String("IconView"))
            return std::make_unique<GXIconController>();
        if (nibName == QLatin1String("TemplatesView")) {
            auto templates = std::make_unique<GXTemplatesController>();
            // "More Templates..." opens the design gallery.
            connect(templates.get(), &GXTemplatesController::moreTemplatesRequested, this, [this](int tag) {
                if (m_commands.templatesBrowser)
                    m_commands.templatesBrowser(tag);
            });
            return templates;
        }
        return nullptr;
    });
    auto* layersView = new GXBackgroundView;
    // The same identifier appears as object name, as the key given to addContentView and in the
    // "Layers" row of kContentTabs; change all of them together.
    layersView->setObjectName(QStringLiteral("LAYERS"));
    auto* layersLayout = new QVBoxLayout(layersView);
    layersLayout->setContentsMargins(0, 0, 0, 0);
    m_layersPanelController = new GXLayersPanelController(this, layersView);
    layersLayout->addWidget(m_layersPanelController);
    // Kept for the inspector as well, where installSectionPanes passes this same page to the
    // sections.
    m_layersView = layersView;
    m_contentSourceController->setLayersView(layersView);
    m_contentSourceController->addContentView(layersView, QStringLiteral("LAYERS"));
    layout->addWidget(m_contentTabView, 1);
    auto* switcher = new QWidget(m_leftPanel2DView);
    switcher->setFixedHeight(32);
    auto* row = new QHBoxLayout(switcher);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // This stretch and the one after the loop share the spare width equally, which centres the
    // buttons in the row.
    row->addStretch(1);
    m_contentSwitchMatrix = new QButtonGroup(this);
    m_contentSwitchMatrix->setExclusive(true);
    int index = 0;
    for (const ContentTab& tab : kContentTabs) {
        auto* cell = new QToolButton(switcher);
        cell->setCheckable(true);
        cell->setAutoRaise(true);
        cell->setText(tr(tab.title));
        cell->setToolTip(tr(tab.toolTip));
        cell->setProperty("representedObject", QString::fromLatin1(tab.identifier));
        // The ids run 0, 1, 2, 3 for Styles, Images, Shapes and Layers. Without explicit ids
        // QButtonGroup would assign negative ones, which are no page indexes.
        m_contentSwitchMatrix->addButton(cell, index++);
        row->addWidget(cell);
    }
    row->addStretch(1);
    layout->addWidget(switcher);
    // The panel remembers the page it shows.
    connect(m_contentSwitchMatrix, &QButtonGroup::idClicked, m_contentSourceController,
            &GXContentSourceController::selectTabViewItemAtIndex);
    // setChecked does not emit idClicked, so this marks the first button without selecting a page.
    // The remembered page therefore stays untouched until windowDidLoad has read it.
    m_contentSwitchMatrix->button(0)->setChecked(true);
}

// Builds the right panel's accordion and its sections, the hint shown without a selection, and the
// floating panel. The sections know the window only through the hooks, which are set before
// installSectionPanes fills them.
void GXWindowController::buildInspector()
{
    m_rightPanel2DView = new QWidget(m_rightPanelView);
    auto* layout = new QVBoxLayout(m_rightPanel2DView);
    layout->setContentsMargins(0, 0, 0, 0);
    m_accordion = new GXComboView(m_rightPanel2DView);
    m_accordion->setWindowController(this);
    layout->addWidget(m_accordion);
    m_sections = new GXInspectorSections(m_accordion, this);
    GXInspectorSections::Hooks hooks;
    // The two layer hooks differ: currentLayer() gives null when nothing is selected, while the
    // other returns whatever the canvas reports as its selected layer.
    hooks.currentLayer = [this] { return currentLayer(); };
    hooks.firstSelectedLayer = [this] { return editView()->selectedLayer(); };
    hooks.isInspectorVisible = [this] { return isInspectorVisible(); };
    hooks.showInspector = [this] { setInspectorVisible(true); };
    // The null check is needed because the hooks are installed and the panes built before the
    // floating panel is created further down in this method.
    hooks.isFloatingPanelVisible = [this] { return m_inspectorHUDPanel && m_inspectorHUDPanel->isVisible(); };
    hooks.showSectionInFloatingPanel = [this](const QString& identifier) {
        setInspectorHUDPanelDisplayViewWithIdentifier(identifier);
    };
    hooks.focusTextInspector = [this] {
        if (GXTextInspectorController* inspector = textInspector()) {
            inspector->textView()->selectAll();
            inspector->textView()->setFocus();
        }
    };
    m_sections->setHooks(std::move(hooks));
    installSectionPanes();

    auto* empty = new GXBackgroundView;
    empty->setColorName(QStringLiteral("contentPanelBackgroundColor"));
    auto* emptyLayout = new QVBoxLayout(empty);
    auto* label = new QLabel(tr("Select a layer to edit its style."), empty);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    emptyLayout->addWidget(label);
    m_emptySelectionView = empty;
    // A new window has no selection, so the accordion's view is taken out and the hint put in its
    // place. From then on updateControls swaps the two.
    detach(m_rightPanel2DView);
    attach(m_rightPanelView, m_emptySelectionView);

    // A tool window of the document window: it floats above it and never
    // becomes the document's window.
    m_inspectorHUDPanel = new QWidget(this, Qt::Tool);
    m_inspectorHUDPanel->setWindowTitle(tr("Inspector"));
    m_inspectorHUDPanel->resize(rightPanelWidth, 400);
    // Lets this window notice events of the floating panel, which is a top-level window of its own
    // and not part of the main view.
    m_inspectorHUDPanel->installEventFilter(this);
    m_inspectorHUDContainerView = new GXBackgroundView(m_inspectorHUDPanel);
    static_cast<GXBackgroundView*>(m_inspectorHUDContainerView)->setColorName(QStringLiteral("sharpContentViewColor"));
}

void GXWindowController::buildMenus()
{
    // The menu bar's commands reach this window through the commands router;
    // undo and redo go to the document's undo manager there.
    QMenuBar* bar = GXMainMenu::installInWindow(this, {this, {}, [this]() -> UndoManager* {
                                                            // Asked anew at each use, so undo and redo follow
                                                            // the window when it gets another document, and find
                                                            // null while it has none.
                                                            return document() ? document()->undoManager() : nullptr;
                                                        }});
    // The canvas's context menu validates and runs its rows there too.
    editView()->setContextMenuHook([](QMenu* menu) { GXCommandsRouter::shared()->attachMenu(menu); });
    // Can be null. The fill method is connected only when the menu exists, which is why
    // fillRecentMenu uses the pointer without a check. Filling on aboutToShow means that the list
    // is current each time the menu opens.
    m_recentMenu = GXMainMenu::openRecentMenu(bar);
    if (m_recentMenu)
        connect(m_recentMenu, &QMenu::aboutToShow, this, &GXWindowController::fillRecentMenu);
    // The Window menu lists the open document windows under its own items.
    if (QMenu* windows = GXMainMenu::windowMenu(bar))
        connect(windows, &QMenu::aboutToShow, this, &GXWindowController::fillWindowMenu);
}

// Rebuilds the submenu from nothing on each opening. Without a hook for the list it shows only a
// separator and a disabled "Clear Menu".
void GXWindowController::fillRecentMenu()
{
    m_recentMenu->clear();
    const QStringList recent = m_commands.recentDocuments ? m_commands.recentDocuments() : QStringList();
    for (const QString& path : recent) {
        // The label is only the file name, but the lambda keeps the full path. Two files called
        // "logo" in different folders thus look alike in the menu, yet each entry opens its own.
        m_recentMenu->addAction(QFileInfo(path).fileName(), this, [this, path] {
            if (m_commands.openRecent)
                m_commands.openRecent(path);
        });
    }
    m_recentMenu->addSeparator();
    QAction* clear = m_recentMenu->addAction(tr("Clear Menu"), this, [this] {
        if (m_commands.clearRecent)
            m_commands.clearRecent();
    });
    clear->setEnabled(!recent.isEmpty());
}

// ---- Start-up ---------------------------------------------------------------------

void GXWindowController::setDocument(GX3Document* document)
{
    // Switches the window to another document or to none. Everything tied to the old one is cut
    // first, then the new one is attached, then the signals, observers and first selection follow.
    // The qualified call is needed because the parameter hides the method of the same name.
    if (GX3Document* old = GXGeneralWindowController::document()) {
        disconnect(old, nullptr, this, nullptr);
        disconnect(old->undoManager(), nullptr, this, nullptr);
    }
    // Removes all of this window's observers, including those not bound to the document.
    // registerObservers adds the full set again, so none is registered twice; with a null document
    // the window is left without observers.
    NotificationCenter::defaultCenter().removeObservers(this);
    // The selection refers to layers of the old document, so it is let go before attachDocument
    // puts the new one in place.
    releaseSelection();
    attachDocument(document);
    m_windowsItemTitle = document ? document->displayName() : QString();
    // The text inspector follows the window's canvas and document.
    if (GXTextInspectorController* inspector = textInspector())
        inspector->setWindowController(this);
    if (m_layersPanelController)
        m_layersPanelController->updateControls();
    m_recorderStrip->setDocument(document);
    // The AI button is marked while the document's AI parameters came
    // with its file.
    m_toolbarAiButton->setMarkColor(document && document->hasAiProperties() && document->aiProperties()->isLoaded()
                                        ? QColor(Qt::red)
                                        : QColor());
    if (document) {
        connect(document, &Document::changeCountUpdated, this, &GXWindowController::synchronizeTitle);
        // An undone or redone step changes the model behind the controls'
        // backs: whatever it touched, the inspector and the layers panel
        // show the model again.
        connect(document->undoManager(), &UndoManager::didUndoChange, this, &GXWindowController::undoDidChangeModel);
        connect(document->undoManager(), &UndoManager::didRedoChange, this, &GXWindowController::undoDidChangeModel);
        // Must come after attachDocument, since it reads document(), and before the first
        // selection below, so that a selection notification posted there already reaches
        // selectionDidChange.
        registerObservers();
        // The first selection: the topmost visible text layer, else the
        // bottom layer.
        if (!document->layers().empty()) {
            // A negative index means that no text layer qualifies. An answer of 2 selects layer 2,
            // and -1 selects layer 0, which exists because an empty document never gets here.
            const qsizetype text = document->indexOfTextLayer();
            editView()->setCurrentLayerIndex(text >= 0 ? text : 0);
        }
    }
    synchronizeTitle();
    updateShareServiceButton();
    // Fitting needs the viewport at its real size. If the canvas is not visible yet the flag stays
    // set and the fit waits; if it is visible, the fit happens at once and the flag is cleared.
    m_fitOnFirstLayout = document != nullptr;
    if (document && editScrollView()->viewport()->isVisible()) {
        m_fitOnFirstLayout = false;
        zoomToFit(nullptr);
    }
    // Runs once in the life of the window, even if the first document is null. windowDidLoad ends
    // in updateControls itself, so both branches leave the inspector refreshed.
    if (!m_loaded) {
        m_loaded = true;
        reflectEffectiveAppearance();
        applyRememberedSize();
        windowDidLoad();
    } else {
        updateControls();
    }
}

// Connects the notifications that drive the window. Call it only with a document attached and
// after removeObservers, as setDocument does; a second call on its own would add a second copy of
// each handler.
void GXWindowController::registerObservers()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Passed as the sender, so that another document's validation requests do not reach this
    // window. Handlers registered with a null sender have no such filter.
    GX3Document* doc = document();
    // The preferences changed the page's background or the glass overlay.
    center.addObserver(GXValidateViewFromPrefs, nullptr, this, [this](const Notification&) {
        editView()->updateSharpViewGlassOverlayByCondition(true);
        updateView();
    });
    center.addObserver(GX3Document::GXValidateView, doc, this, [this](const Notification&) { updateView(); });
    center.addObserver(GX3Document::GXValidateSelection, doc, this, [this](const Notification&) { validateSelection(); });
    center.addObserver(GXLayersController::GXSelectionDidChange, editView(), this,
                       [this](const Notification&) { selectionDidChange(); });
    center.addObserver(GXView::GXptOperationDidChangeNotification, editView(), this,
                       [this](const Notification&) { ptOperationDidChangeNotification(); });
    center.addObserver(GXView::GXptSelectionDidChangeNotification, editView(), this,
                       [this](const Notification&) { ptSelectionDidChangeNotification(); });
    // Bound to the text source in place at this moment. After that object changes, the observers
    // have to be registered anew, which setTextSourceController does.
    center.addObserver(GXSourceElementDidChanged, m_textSourceController, this,
                       [this](const Notification& notification) { sourceDidChange(notification); });
    // Made once and kept when the document changes; the window is its parent and deletes it.
    if (!m_contentReplacement)
        m_contentReplacement = new GXContentReplacement(this);
    center.addObserver(GXContentReplacement::GXReplaceContentDataNotification, nullptr, this,
                       [this](const Notification& notification) {
                           // Only this window's own browsers change its document.
                           for (const QObject* object = notification.sender; object; object = object->parent()) {
                               // The loop climbs from the sender through its parents. Reaching
                               // this window means that the sender belongs to it, and the return
                               // makes the replacement run once. A null sender or one under
                               // another window runs off the end of the chain and changes nothing.
                               if (object == this) {
                                   m_contentReplacement->replaceContentDataNotification(notification);
                                   return;
                               }
                           }
                       });
}

// Goes through the whole of setDocument with the same document to bind the observer to the new
// source. That also drops the current selection, makes the first selection again and fits the
// zoom.
void GXWindowController::setTextSourceController(QObject* controller)
{
    m_textSourceController = controller;
    if (document())
        setDocument(document());
}

// Picks the window's size from one of three sources: the first open window, the size saved when a
// window last closed, or a share of the screen. Only the size is applied, although a full
// rectangle is stored.
void GXWindowController::applyRememberedSize()
{
    QSize size = this->size();
    const QList<QPointer<GXWindowController>>& windows = openWindows();
    const QPointer<GXWindowController> first = windows.isEmpty() ? nullptr : windows.first();
    // The list may hold this window alone, or its first entry may be null because that window was
    // destroyed. In both cases the stored size decides.
    if (windows.size() >= 2 && first && first != this) {
        size = first->size();
    } else {
        // A stored rectangle less than 1 wide or high counts as no stored size.
        const QRectF stored = GeometryStrings::rectFromString(GXWorkspace::userDefaults().stringForKey(RecentMainWindowFrame));
        if (stored.width() >= 1 && stored.height() >= 1) {
            size = stored.size().toSize();
        } else if (const QScreen* screen = this->screen()) {
            // The first window ever: most of a large screen, so every panel
            // has room.
            size = (QSizeF(screen->availableGeometry().size()) * 0.9).toSize().expandedTo(size);
        }
    }
    // The position is the window manager's.
    resize(size.expandedTo(QSize(640, 480)));
}

// Restores the remembered content page and the inspector's mode, then lays out and refreshes.
// setDocument calls it once, after the size has been applied.
void GXWindowController::windowDidLoad()
{
    GXGeneralWindowController::windowDidLoad();
    const qint64 page = GXWorkspace::userDefaults().integerForKey(RecentContentSourceIdx);
    // The stored number may not fit the present pages, so it has to exist both in the tab view and
    // among the switcher's buttons. With four of each, 3 is accepted and 4 or -1 leaves the first
    // button checked.
    if (page >= 0 && page < m_contentTabView->count() && page < qint64(m_contentSwitchMatrix->buttons().size())) {
        m_contentSourceController->selectTabViewItemAtIndex(int(page));
        m_contentSwitchMatrix->button(int(page))->setChecked(true);
    }
    // The inspector is either docked or floating, so the two flags below are opposites.
    // m_inspectorHUDPanelVisible records only the wish; changeEvent shows the panel when this
    // window becomes active. The flags must be set before the layout call that follows.
    m_inspectorFloatPanelMode = GXWorkspace::userDefaults().boolForKey(GXInspectorHUDPanelVisible);
    m_isRightPanelVisible = !m_inspectorFloatPanelMode;
    m_inspectorHUDPanelVisible = m_inspectorFloatPanelMode;
    layoutViewContainersWithAnimation(false);
    updateControls();
    if (document())
        document()->validateLayers();
}

// Brings the title and the edited mark in line with the document. It runs whenever the document's
// change count is updated, so it has to cope with repeated calls and with no document.
void GXWindowController::synchronizeTitle()
{
    if (!document()) {
        setWindowTitle(tr("Untitled"));
        return;
    }
    // Qt puts the edited mark where "[*]" stands.
    const QString name = m_displayNameOverride.isEmpty() ? document()->displayName() : m_displayNameOverride;
    setWindowTitle(windowTitleForDocumentDisplayName(name) + QStringLiteral("[*]"));
    // Qt shows the modified state only where the title has the "[*]" placeholder, so the title is
    // set first.
    setWindowModified(document()->isDocumentEdited());
}

// An empty name cancels the override, and the title falls back to the document's display name.
void GXWindowController::setDisplayNameOverride(const QString& name)
{
    m_displayNameOverride = name;
    synchronizeTitle();
}

// ---- What the document asks of its window ---------------------------------------

double GXWindowController::currentScale() const
{
    return editView()->currentScale();
}

void GXWindowController::drawingLayersCheck()
{
    editView()->drawingLayersCheck();
}

void GXWindowController::layersContentChanged()
{
    // The same document read anew: the controller lets go of the selection
    // and the canvas brings its display layers in line.
    selectedLayersController()->setContent(document());
    editView()->drawingLayersCheck();
}

void GXWindowController::changeWindowsItemTitle(const QString& title)
{
    m_windowsItemTitle = title;
}

// The first name available wins: the override, then the title last set by changeWindowsItemTitle
// or setDocument, then the document's own name, and last "Untitled".
QString GXWindowController::windowsItemTitle() const
{
    if (!m_displayNameOverride.isEmpty())
        return m_displayNameOverride;
    if (!m_windowsItemTitle.isEmpty())
        return m_windowsItemTitle;
    return document() ? document()->displayName() : tr("Untitled");
}

void GXWindowController::selectedLayersControllerAddedLayer(QObject* layer)
{
    Q_UNUSED(layer);
    selectedLayersController()->contentAddedLayer();
}

// The index is the layer's former position. The selection controller is told first, so that the
// service layer is updated against the adjusted selection.
void GXWindowController::selectedLayersControllerRemovedLayerAtIndex(qsizetype index, bool clearSelection)
{
    selectedLayersController()->contentRemovedLayerAtIndex(index, clearSelection);
    editView()->updateServiceLayer();
}

IndexSet GXWindowController::selectedLayerIndexes() const
{
    return editView()->selectedLayerIndexes();
}

void GXWindowController::setSelectedLayerIndexes(const IndexSet& indexes)
{
    editView()->setSelectedLayerIndexes(indexes);
}

// Rebuilds the list of windows each time the Window menu opens. Its own entries carry the property
// windowsItemProperty, which is how the next opening tells them from the fixed commands.
void GXWindowController::fillWindowMenu()
{
    QMenu* menu = GXMainMenu::windowMenu(menuBar());
    if (!menu)
        return;
    // The entries of the last showing go; the frame commands stay.
    for (QAction* item : menu->actions()) {
        // actions() returns a copy of the list, so taking items off the menu inside the loop does
        // not disturb it. removeAction does not delete the item; deleteLater does that once
        // control is back in the event loop.
        if (item->property(windowsItemProperty).toBool()) {
            menu->removeAction(item);
            item->deleteLater();
        }
    }
    QList<GXWindowController*> windows;
    for (const QPointer<GXWindowController>& window : std::as_const(openWindows())) {
        // Skips entries whose window is gone and windows that have no document, so the second loop
        // can use plain pointers.
        if (window && window->document())
            windows.append(window);
    }
    if (windows.isEmpty())
        return;
    QAction* separator = menu->addSeparator();
    // The separator is marked like the entries. Otherwise one more would stay behind at each
    // opening.
    separator->setProperty(windowsItemProperty, true);
    for (GXWindowController* window : std::as_const(windows)) {
        QAction* item = menu->addAction(window->windowsItemTitle());
        item->setProperty(windowsItemProperty, true);
        item->setCheckable(true);
        item->setChecked(window == this);
        // The window may be closed while its entry still exists, so the lambda keeps a QPointer
        // and does nothing once that is null.
        QPointer<GXWindowController> target(window);
        connect(item, &QAction::triggered, this, [target] {
            if (!target)
                return;
            // showNormal brings a minimized window back, and it also ends a maximized state.
            // Raising and activating then put it in front with the keyboard.
            target->showNormal();
            target->raise();
            target->activateWindow();
        });
    }
}

// ---- Refresh road -----------------------------------------------------------------

void GXWindowController::updateView()
{
    editView()->update();
    editView()->updateServiceLayer();
}

// Empties the selection and sets the same indexes again, so that it is applied anew although the
// set has not changed. The indexes are copied first, because emptying the selection would lose
// them.
void GXWindowController::validateSelection()
{
    const IndexSet indexes = editView()->selectedLayerIndexes();
    selectedLayersController()->setSelectionIndexes(IndexSet());
    selectedLayersController()->setSelectionIndexes(indexes);
}

void GXWindowController::selectionDidChange()
{
    // Ends the run of typing first, so that text typed into the newly selected layer becomes an
    // undo step of its own instead of joining the previous layer's.
    endTypingRun();
    updateControls();
    editView()->updateServiceLayer();
    editView()->setMode(0);
    // The canvas's operation belongs to one layer. It is reset to 0 when the selected layer is a
    // different one, and goes on when the same layer is still selected.
    if (editView()->selectedLayer() != editView()->ptOperationLayer())
        editView()->setPtOperation(0);
}

// Asks for the selection count first, so the result is null whenever nothing is selected, whatever
// the canvas holds as its current layer. Callers have to expect null.
GX3Layer* GXWindowController::currentLayer() const
{
    return editView()->selectedLayersCount() ? editView()->currentLayer() : nullptr;
}

void GXWindowController::undoDidChangeModel()
{
    updateControls();
    if (m_layersPanelController)
        m_layersPanelController->updateControls();
}

// The common refresh after a selection change, an undo or redo step, or a new document. The panes
// read the model first, and then the panel shows either the accordion or the hint. It uses
// m_styleController unchecked, so it must not run before buildInspector.
void GXWindowController::updateControls()
{
    m_styleController->updateControls();
    m_sections->updateSections();
    if (GX3MaterialUnitController* materialPane = GX3MaterialUnitController::of(this))
        materialPane->updateControls();
    if (editView()->selectedLayersCount() > 0) {
        animateViews(m_rightPanelView, nullptr, m_rightPanel2DView);
    } else if (m_inspectorHUDPanel->isVisible()) {
        // With nothing selected, the hint goes to the place where the inspector is being seen: the
        // floating panel while that is visible, otherwise the docked one.
        toggleViews(m_inspectorHUDContainerView, nullptr, m_emptySelectionView);
    } else {
        animateViews(m_rightPanelView, nullptr, m_emptySelectionView);
    }
}

// ---- Inspector sections -----------------------------------------------------------

QStringList GXWindowController::inspectorComboViewIdentifiersForLayer(const GX3Layer* layer) const
{
    return GXInspectorSections::inspectorComboViewIdentifiersForLayer(layer);
}

// Fills the sections made by buildInspector with their panes. The style controller gets its
// selection source before its panes are installed, and its bindings are made last, once both
// exist.
void GXWindowController::installSectionPanes()
{
    // The text inspector is the TEXT pane; the style inspector brings the
    // FILL, EFFECTS, MASK and MISC panes, the material pane the MATERIALS,
    // EFFECTS-3D, MASK-3D and GEOMETRY panes.
    auto* textInspector = new GXTextInspectorController(m_parking);
    textInspector->setObjectName(QStringLiteral("textSourceController"));
    // Also becomes the sender that registerObservers listens to, so edits made in this pane arrive
    // at sourceDidChange.
    m_textSourceController = textInspector;
    m_sections->setContentView(QStringLiteral("textView"), textInspector);
    m_styleController = new GXStyleController(this);
    // The style controller gets functions, not values: the document and the selected indexes are
    // read at each use and stay right after a document switch. The functions capture this window,
    // which is why the destructor replaces them with an empty set.
    m_styleController->setSelection({[this] { return document(); },
                                     [this] { return selectedLayersController()->selectionIndexes(); },
                                     [this]() -> QObject* { return this; }});
    m_styleController->installInSections(*m_sections);
    m_styleController->makeBindings();
    // Copy, Paste, Duplicate and Delete with the post-effect table focused
    // are the post-effect commands'.
    const auto effectCommand = [this](const QByteArray& action) {
        // Returns a callback that keeps its own copy of the action name, since it is stored and
        // called long after this method has ended.
        return [this, action](QObject* sender) { m_styleController->postEffectCommands()->performCommand(action, sender); };
    };
    setEffectClipboardCommands({effectCommand("copyEffect:"), effectCommand("pasteEffect:"),
                                effectCommand("duplicateEffect:"), effectCommand("deleteEffect:")});
    // The geometry section lives beside the layers panel: its page stands in.
    m_sections->setLayersPanelController(m_layersView);
    auto* materialPane = new GX3MaterialUnitController(this);
    materialPane->installInSections(*m_sections);
    m_materialPane = materialPane;
}

QStringList GXWindowController::shownSectionIdentifiers() const
{
    QStringList identifiers;
    for (const GXComboView::Section& section : m_accordion->comboViewItemsArray())
        identifiers << section.identifier;
    return identifiers;
}

// Turns the accordion's unsigned index into an int with -1 for none. With four sections, 2 stays
// 2, while quint64(-1) is far above the count and gives -1.
int GXWindowController::visibleSectionIndex() const
{
    const quint64 index = m_accordion->visibleIndex();
    return index < quint64(m_accordion->collectionViewCount()) ? int(index) : -1;
}

// The reverse of visibleSectionIndex: any negative number becomes quint64(-1), the value for no
// open section.
void GXWindowController::setVisibleSectionIndex(int index)
{
    m_accordion->setVisibleViewIndex(index < 0 ? quint64(-1) : quint64(index), false);
}

// Makes a labelled page without a parent, so the caller has to place it or delete it.
QWidget* GXWindowController::makeSectionView(const QString& identifier) const
{
    auto* view = new GXBackgroundView;
    view->setColorName(QStringLiteral("sharpContentViewColor"));
    view->setObjectName(identifier);
    // Tests the beginning only, so "EFFECTS" and "EFFECTS-3D" both match. Such a page starts 300
    // high and is marked as able to grow; the others start at 160.
    const bool grows = identifier.startsWith(QStringLiteral("EFFECTS"));
    view->setProperty("heightSizable", grows);
    view->resize(rightPanelWidth, grows ? 300 : 160);
    auto* layout = new QVBoxLayout(view);
    auto* label = new QLabel(identifier.toLower(), view);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return view;
}

// ---- Text road --------------------------------------------------------------------

void GXWindowController::sourceDidChange(const Notification& notification)
{
    // Carries an edit from the text inspector into the model. The notification's dictionary is
    // decoded to a source element, its text is taken out and written to the current layer. A
    // missing or empty dictionary ends the method before anything has changed.
    const QVariantMap dictionary = notification.userInfo.value(QStringLiteral("sourceElement")).toMap();
    if (dictionary.isEmpty())
        return;
    const Result<GXSourceElement> element = GXSourceElement::initWithDataDict(dictionary);
    // Decoding can fail, and an element can carry something other than text; both are ignored. The
    // result has to be tested before it is dereferenced.
    if (!element || element->header() != GXSourceElement::headerText)
        return;
    const QVariant object = element->object();
    // Accepts both forms of content: attributed text keeps its attributes, and anything else is
    // read as a plain string.
    const AttributedString text = object.canConvert<AttributedString>() ? object.value<AttributedString>()
                                                                        : AttributedString(object.toString());
    // The text inspector edits the layer it shows, the current one; other
    // selected text layers keep their own text.
    GX3Layer* layer = currentLayer();
    GX3Document* doc = document();
    // This check comes before the undo group is opened, so an edit without a suitable layer leaves
    // no empty step behind.
    if (!isWindowTextLayer(layer) || !doc)
        return;
    UndoManager* undo = doc->undoManager();
    undo->beginUndoGrouping();
    setTextForLayer(text, layer);
    // takeTypedKey compares this tag with kTagDefaultTextLayer to choose where typing starts, so
    // an edited layer gets 0 within the same group.
    layer->setTag(0);
    undo->setActionName(StringAdditions::localizedString(QStringLiteral("TYPING")));
    // Successive edits under the same key can merge into one undo step. endTypingRun closes the
    // run, for example when the selection changes.
    undo->setCoalescingKey(QStringLiteral("TYPING"));
    undo->endUndoGrouping();
}

// Lets the user start typing on the canvas: the key goes to the text inspector's editor. False
// means that the key was not used, because there is no event, no unlocked text layer or no
// writable editor, and the caller may treat it as something else.
bool GXWindowController::takeTypedKey(QKeyEvent* event)
{
    GX3Layer* layer = currentLayer();
    GXTextInspectorController* inspector = textInspector();
    if (!event || !isWindowTextLayer(layer) || layer->isLocked() || !inspector || inspector->textView()->isReadOnly())
        return false;
    // The text editor shows the current layer's text with all of it
    // selected and has the keyboard.
    editText(editView());
    // With the default tag all of the text stays selected, so the first key replaces it. Otherwise
    // the caret goes to the end: "Hello" has length 5, the range becomes (5, 0), and typing "!"
    // gives "Hello!".
    if (layer->tag() != GX3Layer::kTagDefaultTextLayer) {
        const qsizetype length = inspector->attributedString().length();
        inspector->setTextSelectionRange(length, 0);
    }
    // sendEvent delivers at once and does not take over the event, so the caller's object can be
    // passed on without a copy.
    QCoreApplication::sendEvent(inspector->textView(), event);
    return true;
}

void GXWindowController::endTypingRun()
{
    if (GX3Document* doc = document())
        doc->undoManager()->endCoalescing();
}

// Writes the text through the document's key path instead of straight into the layer. The
// validation calls stand around the change, one with false before it and one with true after it,
// and this order must be kept. It opens no undo group; the caller does.
void GXWindowController::setTextForLayer(const AttributedString& text, GX3Layer* layer)
{
    GX3Document* doc = document();
    if (!doc || !layer)
        return;
    doc->undoValidateTextWithUpdateText(false);
    doc->setValueWithKeyPathForLayer(QVariant::fromValue(text), QStringLiteral("textUpdateBound"), layer);
    doc->undoValidateView();
    doc->undoValidateTextWithUpdateText(true);
}

// ---- Appearance, commands, closing -------------------------------------------------

void GXWindowController::reflectEffectiveAppearance()
{
    // Runs at the first load and at later palette changes. It uses m_toolbarView without a check,
    // so the toolbar must already exist; the optional parts are tested one by one.
    GXGeneralWindowController::reflectEffectiveAppearance();
    if (GXTextInspectorController* inspector = textInspector())
        inspector->reflectEffectiveAppearance();
    for (GXIconButton* button : std::as_const(m_toolbarButtons))
        button->update();
    // The pen tool's Done button takes the accent of the appearance.
    if (m_editorToolbarDoneButton) {
        m_editorToolbarDoneButton->setBackgroundColor(ColorAdditions::accentColor());
        m_editorToolbarDoneButton->setTextColor(ColorAdditions::sharpToolbarTextColor());
    }
    m_toolbarView->update();
    if (m_layersPanelController)
        m_layersPanelController->reflectEffectiveAppearance();
    if (m_materialPane)
        m_materialPane->reflectEffectiveAppearance();
}

void GXWindowController::deactivateColor(QObject* sender)
{
    Q_UNUSED(sender);
    if (m_materialPane)
        m_materialPane->deactivateColor();
}

void GXWindowController::changeEvent(QEvent* event)
{
    GXGeneralWindowController::changeEvent(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
        // Qt can send palette events while the window is still being built. Until m_loaded is set
        // they are ignored, and setDocument makes the first call itself.
        if (m_loaded)
            reflectEffectiveAppearance();
        break;
    case QEvent::ActivationChange:
        // Covers two cases: this window became active, or another window of the application did.
        // When no window of the application is active, or the active one is the floating panel
        // itself, the panel stays as it is.
        if (isActiveWindow()) {
            if (m_inspectorHUDPanelVisible)
                setInspectorHUDPanelVisible(true);
        } else if (QApplication::activeWindow() && QApplication::activeWindow() != m_inspectorHUDPanel) {
            // Another window took the keyboard: the panel goes, the wish stays.
            const bool wish = m_inspectorHUDPanelVisible;
            // Closing may clear the wish along with the panel, so the value is saved before and
            // written back after. The next activation of this window then shows the panel again.
            closeInspectorHUDPanel();
            m_inspectorHUDPanelVisible = wish;
        }
        break;
    default:
        break;
    }
}

namespace {

// The application's file commands that this window hands over with its
// document.
using DocumentCommand = std::function<void(GX3Document*)> GXWindowController::Commands::*;
// Maps an action name to a pointer to the matching member of Commands. Validation and execution
// both look it up here, so one new row serves both.
const QHash<QByteArray, DocumentCommand>& documentCommands()
{
    static const QHash<QByteArray, DocumentCommand> commands{
        {"saveDocument:", &GXWindowController::Commands::save},
        {"saveDocumentAs:", &GXWindowController::Commands::saveAs},
        {"saveDocumentTo:", &GXWindowController::Commands::exportDocument},
        {"printDocument:", &GXWindowController::Commands::print},
        {"revertDocumentToSaved:", &GXWindowController::Commands::revert},
    };
    return commands;
}

} // namespace

namespace {

// The picture wells' menus name the texture-parameter commands without the
// colon.
QByteArray normalizedAction(const QByteArray& action)
{
    // Gives both spellings one form: "copyTextureParamInfo" becomes "copyTextureParamInfo:".
    // validateCommand and performCommand both start with this, so the handlers after them need to
    // know only the form with the colon.
    if (action == "copyTextureParamInfo" || action == "pasteTextureParamInfo")
        return action + ':';
    return action;
}

} // namespace

// Returns whether this window takes the action; whether the item is enabled is written to the
// state. A true result with a disabled state is therefore normal, and false leaves the action to
// others.
bool GXWindowController::validateCommand(const QByteArray& givenAction, GXCommandState& state)
{
    const QByteArray action = normalizedAction(givenAction);
    // With the post-effect table focused, the clipboard commands are the
    // effects' and follow their own rules.
    if ((action == "copy:" || action == "paste:" || action == "duplicate:" || action == "delete:")
        && isEffectTableFocused())
        return validateClipboardCommand(action, state);
    // A command this window runs follows the menus' rules.
    if (!validateClipboardCommand(action, state) && !validateWindowCommand(action, state))
        return false;
    // Runs after the handlers have filled in the state, so the menus' rules have the last word.
    // The early return for a focused effect table skips this step.
    m_menuValidation->validate(action, state, GXCommandsRouter::validatingSender());
    return true;
}

// Goes through the handlers in turn and stops at the first that claims the action. Each command
// added here needs its counterpart in performCommand, or the menu would offer something that does
// nothing.
bool GXWindowController::validateWindowCommand(const QByteArray& action, GXCommandState& state)
{
    if (validateWindowToolbarCommand(action, state))
        return true;
    if (const auto found = documentCommands().constFind(action); found != documentCommands().constEnd()) {
        // Enabled only with a document and with the matching hook set, since performCommand needs
        // both.
        state.enabled = document() && m_commands.*found.value();
        // Revert needs changes and a saved file to go back to.
        if (action == "revertDocumentToSaved:")
            state.enabled =
                state.enabled && document()->isDocumentEdited() && !document()->fileURL().isEmpty();
        return true;
    }
    if (action == "newDocument:" || action == "openDocument:" || action == "terminate:"
        || action == "orderFrontFontPanel:" || action == "switchContentPanel:" || action == "toggleInspectorHUDPanel:"
        || action == "toggleWideView:") {
        if (action == "newDocument:")
            state.enabled = bool(m_commands.newDocument);
        else if (action == "openDocument:")
            state.enabled = bool(m_commands.open);
        else if (action == "toggleInspectorHUDPanel:")
            state.title = m_inspectorFloatPanelMode ? tr("Dock") : tr("Float Panel");
        // All the actions in this group are claimed. Only the first two tie their enabled state to
        // a hook; the others leave it as it was given.
        return true;
    }
    if (action == "toggleTransformPanelAction:")
        return true;
    if (action == "createMovie:") {
        // As the strip's export button: while the animation has key frames.
        state.enabled = document() && document()->recorder()->frameCount() > 0;
        return true;
    }
    if (action == "toggleContentPanel:") {
        state.title = m_isLeftPanelVisible ? tr("Hide") : tr("Show");
        return true;
    }
    // The build check is part of the condition, so in other builds these two names are not claimed
    // here and go on to the handlers below.
    if ((action == "makeShapshotPrevieData:" || action == "makePreviewAnimationImage:")
        && GXAuthoringPreviews::isAuthoringBuild()) {
        state.enabled = document() != nullptr;
        return true;
    }
    if (action == "toggleInspectorPanel:") {
        state.title = isInspectorVisible() ? tr("Hide") : tr("Show");
        return true;
    }
    if (action == GXInspectorSections::menuAction) {
        // One action serves all the inspector section items, and the tag of the item being
        // validated tells which section it stands for.
        m_sections->validateInspectorMenuItem(GXCommandsRouter::tagOf(GXCommandsRouter::validatingSender()), state);
        return true;
    }
    if (validateWindowLayerCommand(action, state) || validateWindowTextCommand(action, state))
        return true;
    if (validateWindowArrangeCommand(action, state) || validateWindowPlacementCommand(action, state))
        return true;
    if (validateWindowSheetCommand(action, state) || validateWindowBrowserCommand(action, state))
        return true;
    if (m_styleController && m_styleController->postEffectCommands()->validateCommand(action, state))
        return true;
    // The base class comes last, so a command handled above takes precedence over its version.
    return GXGeneralWindowController::validateCommand(action, state);
}

// Carries out a command in the same order of handlers as the validation. The clipboard and toolbar
// handlers come first, then the commands named here, then the grouped handlers, which each return
// true once they have taken the action.
void GXWindowController::performCommand(const QByteArray& givenAction, QObject* sender)
{
    const QByteArray action = normalizedAction(givenAction);
    if (performClipboardCommand(action, sender) || performWindowToolbarCommand(action, sender))
        return;
    if (const auto found = documentCommands().constFind(action); found != documentCommands().constEnd()) {
        if (document() && m_commands.*found.value())
            (m_commands.*found.value())(document());
    } else if (action == "newDocument:") {
        m_commands.newDocument();
    } else if (action == "openDocument:") {
        m_commands.open();
    } else if (action == "terminate:") {
        // The application's hook decides how to quit; without one, Qt's own quit is used.
        if (m_commands.quit)
            m_commands.quit();
        else
            QApplication::quit();
    } else if (action == "toggleTransformPanelAction:") {
        toggleTransformPanelAction(sender);
    } else if (action == "createMovie:") {
        createMovie(sender);
    } else if (action == "toggleContentPanel:") {
        setContentPanelVisible(!m_isLeftPanelVisible);
    } else if (action == "toggleInspectorPanel:") {
        toggleInspectorPanel();
    } else if (action == "toggleInspectorHUDPanel:") {
        toggleInspectorHUDPanel();
    } else if (action == "toggleWideView:") {
        // Wide view is switched on while at least one side panel is visible. With the left one
        // shown and the right one hidden the argument is true; with both hidden it is false, which
        // leaves the mode.
        setWideViewMode(m_isLeftPanelVisible || m_isRightPanelVisible, false, false);
    } else if (action == "orderFrontFontPanel:") {
        showFontPanel();
    } else if (action == "switchContentPanel:") {
        switchContentPanel(GXCommandsRouter::tagOf(sender));
    } else if (action == "makeShapshotPrevieData:" && GXAuthoringPreviews::isAuthoringBuild()) {
        makeShapshotPrevieData();
    } else if (action == "makePreviewAnimationImage:" && GXAuthoringPreviews::isAuthoringBuild()) {
        makePreviewAnimationImage();
    } else if (action == "inspectorComboViewIndexMenuItem:") {
        m_sections->inspectorComboViewIndexMenuItem(GXCommandsRouter::tagOf(sender));
    } else if (!performWindowLayerCommand(action, sender) && !performWindowTextCommand(action, sender)
               && !performWindowArrangeCommand(action, sender) && !performWindowPlacementCommand(action, sender)
               && !performWindowSheetCommand(action, sender)
               && !performWindowBrowserCommand(action, sender)
               && !(m_styleController && m_styleController->postEffectCommands()->performCommand(action, sender))) {
        // Reached only when none of the handlers in the condition has taken the action. They run
        // as part of evaluating it, so their order is the order of precedence.
        GXGeneralWindowController::performCommand(action, sender);
    }
}

void GXWindowController::toggleTransformPanelAction(QObject* sender)
{
    // The panel is anchored to a widget. A null sender or one that is not a widget, such as a
    // QAction, fails the cast and the call ends without effect.
    auto* button = qobject_cast<QWidget*>(sender);
    if (!button || !m_transformController)
        return;
    const QPoint anchor = browserAnchorPoint("toggleTransformPanelAction:", button);
    m_transformController->showTransformPanelAtPoint(QPointF(anchor), this, button);
}

// Makes the progress object that an export shares. Its custom deleter calls deleteLater, so even
// when the last reference goes on another thread, the object is destroyed in the thread it lives
// in.
std::shared_ptr<GXExportProgress> GXWindowController::makeExportProgress()
{
    auto* progress = new GXExportProgress(this);
    // The handler may be called after the document has been closed, so it holds a QPointer and
    // drops the data once that is null.
    progress->setPreviewDataHandler([document = QPointer<GX3Document>(document())](const QByteArray& data) {
        if (document)
            document->setPreviewAnimationData(data);
    });
    // The export may hold the last reference on its own thread.
    return std::shared_ptr<GXExportProgress>(progress, [](GXExportProgress* object) { object->deleteLater(); });
}

// The hook is asked before anything else, so a refused close leaves the window as it was. Only
// then are the frame saved, the side windows closed and the selection released, and the base class
// finishes the close.
void GXWindowController::closeEvent(QCloseEvent* event)
{
    if (m_commands.shouldClose && document() && !m_commands.shouldClose(document())) {
        event->ignore();
        return;
    }
    // Each closing window overwrites this value, so the last one closed sets the size for the next
    // window that opens alone.
    GXWorkspace::userDefaults().setObject(GeometryStrings::stringFromRect(QRectF(geometry())), RecentMainWindowFrame);
    closeInspectorHUDPanel();
    // Asks first whether the panel exists, so that closing does not request one that was never
    // made.
    if (m_recorderStrip->hasRecorderAnnotationPanel() && !m_recorderStrip->recorderAnnotationPanel()->isHidden())
        m_recorderStrip->recorderAnnotationPanel()->close();
    // The AI wizard goes with its document's window.
    if (m_aiWizardWindowController && m_aiWizardWindowController->isWindowVisible())
        m_aiWizardWindowController->performClose();
    releaseSelection();
    GXGeneralWindowController::closeEvent(event);
}

void GXWindowController::setInstantLayerInspectorViewIdentifier(const QString& identifier, const QString& key)
{
    if (m_sections)
        m_sections->setInstantLayerInspectorViewIdentifier(identifier, key);
}

// Returns the shared font panel with its accessory in place, or null if there is no panel. If the
// font manager is missing or its controller is of another class, the panel is returned without the
// accessory and the next call tries again.
GXFontPanel* GXWindowController::preparedFontPanel()
{
    GXFontPanel* panel = GXFontPanel::sharedFontPanel();
    if (!panel)
        return nullptr;
    // The web-font accessory sits in the panel's slot from the first showing on.
    if (!panel->accessoryView()) {
        if (GXFontManager* manager = GXFontManager::sharedFontManager()) {
            if (auto* accessory = dynamic_cast<GXFontAccessoryController*>(manager->accessoryViewController()))
                panel->setAccessoryView(accessory);
        }
    }
    return panel;
}

void GXWindowController::showFontPanel()
{
    GXFontPanel* panel = preparedFontPanel();
    if (!panel)
        return;
    // A tool window of this window: the window manager keeps it above the
    // document window that opened it last, and it stays on the screen.
    // The window system reads the owner when the panel is shown: one shown
    // for another window is shown again.
    winId();
    // winId() makes Qt create the native window. Without it windowHandle() could still be null for
    // a panel that was never shown, and the owner could not be set.
    panel->winId();
    if (QWindow* handle = panel->windowHandle(); handle && handle->transientParent() != windowHandle()) {
        if (panel->isVisible())
            panel->hide();
        handle->setTransientParent(windowHandle());
    }
    panel->show();
    WindowAdditions::keepOnScreen(*panel);
    panel->raise();
    panel->activateWindow();
}

// ---- Background replacement ------------------------------------------------------

bool GXWindowController::replaceBackground(bool replace, const QString& path)
{
    // Replaces the document's background as one undo step. The return value tells whether it was
    // done; a window without a document gives false.
    GX3Document* doc = document();
    if (!doc || !editView())
        return false;
    GXUndoManager* undo = doc->undoManager();
    undo->beginUndoGrouping();
    // No return stands between the opening and the closing of the group, so it is closed on
    // failure too. The view is validated only after success.
    const bool done = GXBackgroundReplacement(*doc, *editView()).replaceBackground(replace, path);
    undo->endUndoGrouping();
    if (done)
        doc->validateView();
    return done;
}

// ---- Recorder strip ---------------------------------------------------------------

GXIconButton* GXWindowController::recordingButton() const
{
    // This and the methods below pass requests on to the recorder strip, which holds the recording
    // state. They rely on buildToolbar having created it and do not check the pointer.
    return m_recorderStrip->recordingButton();
}

bool GXWindowController::isRecorderPanelVisible() const
{
    return m_recorderStrip->isRecorderPanelVisible();
}

void GXWindowController::closeRecording(QObject* sender)
{
    m_recorderStrip->closeRecording(sender);
}

void GXWindowController::stopRecording(QObject* sender)
{
    m_recorderStrip->stopRecording(sender);
}

void GXWindowController::layoutRecorderContentView()
{
    m_recorderStrip->layoutRecorderContentView();
}
