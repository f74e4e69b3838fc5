#include "Sources/Window/Document/GXWindowController.h"

#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Application/GXApplication.h"
#include "Sources/Canvas/GXPasteboardTypes.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXComboView.h"
#include "Sources/Controls/GXComboViewItem.h"
#include "Sources/Controls/GXIconButton.h"
#include "Sources/Controls/GXSwitchButton.h"
#include "Sources/Core3/Content/GX3ImageDataSource.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Content/GXSourceElement.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXFontManager.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Window/Content/GXContentSourceController.h"
#include "Sources/Window/Document/GXCommandsRouter.h"
#include "Sources/Window/Document/GXMainMenu.h"
#include "Sources/Window/Fonts/GXFontAccessoryController.h"
#include "Sources/Window/Fonts/GXFontPanel.h"
#include "Sources/Window/StyleInspector/GXInspectorSections.h"
#include "Tests/Support/TestWorkspace.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMimeData>
#include <QPointer>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Settings of their own for each test.
class GXWindowControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults);
        GXWorkspace::setLocations(locations);
    }
    void TearDown() override { GXWorkspace::setLocations({}); }

    // A document of 800 × 600 with text layers and, after them, picture
    // layers, each 80 × 40 side by side.
    static std::unique_ptr<GX3Document> makeDocument(int texts, int pictures = 0)
    {
        auto document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(800, 600));
        for (int i = 0; i < texts + pictures; ++i) {
            std::shared_ptr<GX3Layer> layer;
            if (i < texts) {
                layer = GX3Layer::defaultLayer3D(false, document->size());
            } else {
                QImage picture(2, 2, QImage::Format_ARGB32_Premultiplied);
                picture.fill(Qt::white);
                auto source = std::make_shared<GX3ImageDataSource>();
                source->setSourceImage(Image::imageWithQImage(picture));
                layer = GX3Layer::defaultLayer3D(false, document->size(), source);
            }
            layer->setSize(QSizeF(80, 40));
            layer->setOriginPoint(QPointF(20 + 100 * i, 50));
            document->addLayer(layer);
        }
        return document;
    }

    // Shows the window as the active one, which menus and shortcuts need.
    static bool showActive(GXWindowController& window)
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

QString controllerTextOf(const GX3Layer* layer)
{
    return layer->textUpdateBound().string();
}

// What the text inspector posts for a typed text.
QVariantMap sourceElement(const QString& header, const QVariant& object)
{
    return {{QStringLiteral("sourceElement"),
             QVariantMap{{GXSourceElement::key_header, header}, {GXSourceElement::key_object, object}}}};
}

QVariantMap typed(const QString& text)
{
    return sourceElement(GXSourceElement::headerText, QVariant::fromValue(AttributedString(text)));
}

} // namespace

// Format > Show Fonts opens the one shared panel with the web-font accessory
// in its slot, whichever window asks and however often.
TEST_F(GXWindowControllerTest, ShowFontsOpensTheSharedPanelWithTheWebFontAccessory)
{
    GXApplication::installFontClasses();
    GXFontManager* manager = GXFontManager::sharedFontManager();
    ASSERT_NE(manager, nullptr);
    manager->awakeFromNib();

    GXWindowController window;
    window.showFontPanel();
    GXFontPanel* panel = GXFontPanel::sharedFontPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    QWidget* accessory = panel->accessoryView();
    ASSERT_NE(accessory, nullptr);
    EXPECT_NE(dynamic_cast<GXFontAccessoryController*>(accessory), nullptr);

    window.showFontPanel();
    EXPECT_EQ(panel->accessoryView(), accessory);
    panel->hide();
}

// The title: name, size and unit, with the edited mark.
TEST_F(GXWindowControllerTest, TitlesCarryTheSizeInTheDocumentsUnit)
{
    struct Case
    {
        qint64 units;
        const char* title;
    };
    const Case cases[] = {
        {2, "Untitled 800x600 px"},
        {3, "Untitled 800x600 pt"},
        {0, "Untitled 282.22x211.67 mm"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GXGeneralWindowController::windowTitleForDocumentDisplayName(QStringLiteral("Untitled"),
                                                                               QSizeF(800, 600), c.units),
                  QString::fromUtf8(c.title))
            << c.units;
    }
    EXPECT_EQ(GXGeneralWindowController::windowTitleForDocumentDisplayName(QStringLiteral("A"), QSizeF(800.5, 599.5), 2),
              QStringLiteral("A 801x600 px"));

    std::unique_ptr<GX3Document> document = makeDocument(1);
    document->setUnits(2);
    GXWindowController window;
    window.setDocument(document.get());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Untitled 800x600 px[*]"));
    EXPECT_FALSE(window.isWindowModified());
    document->updateChangeCount(Document::ChangeType::Done);
    EXPECT_TRUE(window.isWindowModified());
    window.setDisplayNameOverride(QStringLiteral("Cover (Notes)"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Cover (Notes) 800x600 px[*]"));
}

// The canvas area starts at 222 beside the content panel and at 0 without
// it; without the inspector the container takes the window's width; the
// empty window selects nothing and shows the empty-selection view.
TEST_F(GXWindowControllerTest, PanelsGiveTheCanvasItsArea)
{
    std::unique_ptr<GX3Document> document = makeDocument(2);
    GXWindowController window;
    window.setDocument(document.get());
    window.resize(1200, 800);
    window.show();
    const int width = window.centralWidget()->width();

    struct Case
    {
        bool left, right;
        int canvasX, canvasWidth, containerWidth;
    };
    const int inner = width - GXWindowController::rightPanelWidth;
    const Case cases[] = {
        {true, true, 222, inner - 222, inner},
        {false, true, 0, inner, inner},
        {true, false, 222, width - 222, width},
        {false, false, 0, width, width},
    };
    for (const Case& c : cases) {
        window.setContentPanelVisible(c.left);
        window.setInspectorPanelVisible(c.right, false);
        EXPECT_EQ(window.rightSplitView()->x(), c.canvasX);
        EXPECT_EQ(window.rightSplitView()->width(), c.canvasWidth);
        EXPECT_EQ(window.containerSplitView()->width(), c.containerWidth);
        EXPECT_EQ(window.leftPanelView()->isVisible(), c.left);
        EXPECT_EQ(window.rightPanelView()->isVisible(), c.right);
    }

    GX3Document empty;
    GXWindowController emptyWindow;
    emptyWindow.setDocument(&empty);
    EXPECT_TRUE(emptyWindow.editView()->selectedLayerIndexes().empty());
    EXPECT_EQ(GXWindowController::lastSubview(emptyWindow.rightPanelView()), emptyWindow.emptySelectionView());
}

// Tab: both side panels go and the canvas fits the wider area; Tab again
// brings them back, docked.
TEST_F(GXWindowControllerTest, WideViewFitsTheCanvasToTheWiderArea)
{
    std::unique_ptr<GX3Document> document = makeDocument(1);
    GXWindowController window;
    window.setDocument(document.get());
    window.resize(1200, 800);
    window.show();
    const double before = 1.0 / window.editView()->currentScale();
    QTest::keyClick(window.editView(), Qt::Key_Tab);
    EXPECT_TRUE(window.isWideViewMode());
    EXPECT_FALSE(window.isLeftPanelVisible());
    EXPECT_FALSE(window.isRightPanelVisible());
    const double wide = 1.0 / window.editView()->currentScale();
    EXPECT_GT(wide, before);
    EXPECT_DOUBLE_EQ(wide, window.zoomToFitValue());
    QTest::keyClick(window.editView(), Qt::Key_Tab);
    EXPECT_FALSE(window.isWideViewMode());
    EXPECT_TRUE(window.isRightPanelVisible());
    EXPECT_DOUBLE_EQ(1.0 / window.editView()->currentScale(), before);
}

// The floating panel: 645 high for a section that grows with it, h + 20
// for one of fixed height h, its top edge kept; toggling twice docks again
// and stores the mode each time.
TEST_F(GXWindowControllerTest, FloatingPanelKeepsItsTopAndFitsItsSection)
{
    std::unique_ptr<GX3Document> document = makeDocument(1);
    GXWindowController window;
    window.setDocument(document.get());
    window.show();
    window.toggleInspectorHUDPanel();
    EXPECT_TRUE(window.inspectorFloatPanelMode());
    EXPECT_FALSE(window.isRightPanelVisible());
    EXPECT_TRUE(defaults->boolForKey(GXWindowController::GXInspectorHUDPanelVisible));
    QWidget* panel = window.inspectorHUDPanel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->isWindow());
    EXPECT_EQ(panel->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    panel->move(100, 200);
    const int top = panel->geometry().top();

    // The panel shows the section's own pane, fitted as the pane asks.
    for (const char* identifier : {"EFFECTS", "FILL"}) {
        const std::optional<GXComboViewItem> item =
            window.inspectorSections()->inspectorComboViewItemWithIdentifier(QString::fromLatin1(identifier));
        ASSERT_TRUE(item && item->view()) << identifier;
        QWidget* pane = item->view();
        window.setInspectorHUDPanelDisplayViewWithIdentifier(QString::fromLatin1(identifier));
        EXPECT_EQ(GXWindowController::lastSubview(window.inspectorHUDContainerView()), pane) << identifier;
        const int height = pane->property("heightSizable").toBool() ? 645 : pane->height() + 20;
        EXPECT_EQ(panel->height(), height) << identifier;
        EXPECT_EQ(panel->geometry().top(), top) << identifier;
        EXPECT_EQ(panel->windowTitle(), item->title());
    }
    QPointer<QWidget> fill = GXWindowController::lastSubview(window.inspectorHUDContainerView());
    window.setInspectorHUDPanelDisplayViewWithIdentifier(QString());
    EXPECT_EQ(GXWindowController::lastSubview(window.inspectorHUDContainerView()), window.emptySelectionView());
    // The pane the panel showed is kept for the accordion.
    EXPECT_FALSE(fill.isNull());

    window.toggleInspectorHUDPanel();
    EXPECT_FALSE(window.inspectorFloatPanelMode());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(window.isRightPanelVisible());
    EXPECT_FALSE(defaults->boolForKey(GXWindowController::GXInspectorHUDPanelVisible));
}

// A fade cut short by a second one ends with the last content and posts
// nothing; a fade left to run posts "GXAnimationDidFinish" once.
TEST_F(GXWindowControllerTest, CrossFadesEndWithTheLastRequest)
{
    GXWindowController window;
    window.show();
    QWidget* container = window.rightPanelView();
    QWidget* empty = window.emptySelectionView();
    QWidget* inspector = window.rightPanel2DView();
    // The accordion lays itself out (and announces it) when first shown.
    window.toggleViews(container, nullptr, inspector);
    QTest::qWait(300);
    window.toggleViews(container, nullptr, empty);
    int finished = 0;
    NotificationCenter::defaultCenter().addObserver(GXWindowController::GXAnimationDidFinish, &window, &window,
                                                    [&finished](const Notification&) { ++finished; });

    window.animateViews(container, empty, empty);
    EXPECT_FALSE(window.isAnimating());

    window.animateViews(container, nullptr, inspector);
    EXPECT_TRUE(window.isAnimating());
    window.animateViews(container, nullptr, empty);
    EXPECT_FALSE(window.isAnimating());
    QTest::qWait(300);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(GXWindowController::lastSubview(container), empty);
    EXPECT_EQ(empty->graphicsEffect(), nullptr);

    window.animateViews(container, nullptr, inspector);
    QTRY_COMPARE(finished, 1);
    EXPECT_EQ(GXWindowController::lastSubview(container), inspector);
    EXPECT_FALSE(empty->isVisible());
    QTest::qWait(50);
    EXPECT_EQ(finished, 1);

    // A fade cut short by a request for its own destination (a second
    // selection change while the document opens) still takes the old view
    // away: the empty-selection note must not stay behind the inspector.
    window.toggleViews(container, nullptr, empty);
    window.animateViews(container, nullptr, inspector);
    window.animateViews(container, nullptr, inspector);
    QTest::qWait(300);
    EXPECT_EQ(GXWindowController::lastSubview(container), inspector);
    EXPECT_FALSE(empty->isVisible());
    EXPECT_NE(empty->parentWidget(), container);
}

// The remembered section opens for its kind; without memory a layer tagged
// 101 (no fill section) opens the third section and any other the first.
TEST_F(GXWindowControllerTest, InspectorOpensTheRememberedSection)
{
    std::unique_ptr<GX3Document> document = makeDocument(2);
    document->layers()[0]->setTag(101);
    document->layers()[1]->setTag(5);
    GXWindowController window;
    window.setDocument(document.get());

    struct Case
    {
        qsizetype layer;
        const char* memory;
        const char* opened;
    };
    const Case cases[] = {{0, "", "MASK"}, {1, "", "TEXT"}, {1, "MASK", "MASK"}, {0, "MISC", "MISC"}};
    for (const Case& c : cases) {
        window.inspectorSections()->setInstantLayerInspectorViewIdentifier(QString::fromLatin1(c.memory),
                                                                           QStringLiteral("2D"));
        window.editView()->setCurrentLayerIndex(c.layer);
        window.validateSelection();
        ASSERT_GE(window.visibleSectionIndex(), 0) << c.opened;
        EXPECT_EQ(window.shownSectionIdentifiers().at(window.visibleSectionIndex()), QString::fromLatin1(c.opened));
        // Opening records the section for the kind.
        EXPECT_EQ(window.inspectorSections()->instantLayerInspectorViewIdentifier(QStringLiteral("2D")),
                  QString::fromLatin1(c.opened));
    }
}

// Two open documents: a notification of one document, canvas or text
// inspector reaches its own window only.
TEST_F(GXWindowControllerTest, TwoDocumentsRefreshApart)
{
    std::unique_ptr<GX3Document> first = makeDocument(1);
    std::unique_ptr<GX3Document> second = makeDocument(1);
    GXWindowController one;
    GXWindowController two;
    one.setDocument(first.get());
    two.setDocument(second.get());
    int selections[2] = {0, 0};
    NotificationCenter::defaultCenter().addObserver(GXLayersController::GXSelectionDidChange, one.editView(), &one,
                                                    [&selections](const Notification&) { ++selections[0]; });
    NotificationCenter::defaultCenter().addObserver(GXLayersController::GXSelectionDidChange, two.editView(), &two,
                                                    [&selections](const Notification&) { ++selections[1]; });
    NotificationCenter::defaultCenter().post(GX3Document::GXValidateSelection, first.get());
    EXPECT_EQ(selections[0], 2);
    EXPECT_EQ(selections[1], 0);

    const QString before = controllerTextOf(second->layers()[0].get());
    NotificationCenter::defaultCenter().post(GXWindowController::GXSourceElementDidChanged, one.textSourceController(),
                                             typed(QStringLiteral("Hi")));
    EXPECT_EQ(controllerTextOf(first->layers()[0].get()), QStringLiteral("Hi"));
    EXPECT_EQ(controllerTextOf(second->layers()[0].get()), before);
}

// Typed text reaches the layer the text inspector shows (the current one),
// which stops being a placeholder; undo brings the old text back and asks
// for a redraw.
TEST_F(GXWindowControllerTest, TypedTextReachesTheShownLayerOnly)
{
    std::unique_ptr<GX3Document> document = makeDocument(2, 1);
    GXWindowController window;
    window.setDocument(document.get());
    IndexSet all;
    for (qsizetype i = 0; i < 3; ++i)
        all.insert(i);
    window.editView()->setSelectedLayerIndexes(all);
    GX3Layer* current = window.currentLayer();
    ASSERT_EQ(current, document->layers()[0].get());
    const QString other = controllerTextOf(document->layers()[1].get());
    ASSERT_EQ(current->tag(), 103);

    NotificationCenter::defaultCenter().post(GXWindowController::GXSourceElementDidChanged, window.textSourceController(),
                                             typed(QStringLiteral("Typed")));
    EXPECT_EQ(controllerTextOf(current), QStringLiteral("Typed"));
    EXPECT_EQ(current->tag(), 0);
    EXPECT_EQ(controllerTextOf(document->layers()[1].get()), other);

    int redraws = 0;
    NotificationCenter::defaultCenter().addObserver(GX3Document::GXValidateView, document.get(), &window,
                                                    [&redraws](const Notification&) { ++redraws; });
    window.undo();
    EXPECT_NE(controllerTextOf(current), QStringLiteral("Typed"));
    EXPECT_GE(redraws, 1);

    // Another header, or no element at all, changes nothing.
    const QString now = controllerTextOf(current);
    NotificationCenter::defaultCenter().post(GXWindowController::GXSourceElementDidChanged, window.textSourceController(),
                                             sourceElement(GXSourceElement::headerBasicShapes, QStringLiteral("Star")));
    NotificationCenter::defaultCenter().post(GXWindowController::GXSourceElementDidChanged, window.textSourceController());
    EXPECT_EQ(controllerTextOf(current), now);
}

// The window's state from the settings: the size, the content page and the
// floating mode; closing stores the frame.
TEST_F(GXWindowControllerTest, WindowStateComesFromTheSettings)
{
    defaults->setObject(GeometryStrings::stringFromRect(QRectF(10, 20, 1000, 700)), GXWindowController::RecentMainWindowFrame);
    defaults->setInteger(2, GXWindowController::RecentContentSourceIdx);
    defaults->setBool(true, GXWindowController::GXInspectorHUDPanelVisible);
    defaults->setObject(QStringLiteral("someone@example.org"), GXGeneralWindowController::GXNewsDialogRequestUserEmail);
    std::unique_ptr<GX3Document> document = makeDocument(1);
    {
        GXWindowController window;
        window.setDocument(document.get());
        EXPECT_EQ(window.size(), QSize(1000, 700));
        EXPECT_EQ(window.contentTabView()->currentIndex(), 2);
        EXPECT_TRUE(window.inspectorFloatPanelMode());
        EXPECT_FALSE(window.isRightPanelVisible());
        // A user who gave an address is not counted for the prompt.
        EXPECT_EQ(defaults->integerForKey(GXGeneralWindowController::GXDesignGalleryToSubscribeRequestPromptDialogShowCount), 0);
        window.show();
        window.resize(900, 650);
        window.close();
    }
    EXPECT_EQ(GeometryStrings::rectFromString(defaults->stringForKey(GXWindowController::RecentMainWindowFrame)).size(), QSizeF(900, 650));

    // While another document is open, a new window takes the size of the
    // first one's window rather than the stored one.
    std::unique_ptr<GX3Document> other = makeDocument(1);
    GXWindowController first;
    first.setDocument(document.get());
    first.resize(1100, 720);
    GXWindowController second;
    second.setDocument(other.get());
    EXPECT_EQ(second.size(), QSize(1100, 720));
}

// The content panel: the layers view sits in the "LAYERS" page, a page
// chosen makes its browser once and is remembered; the remembered page is
// shown again, with its browser, when the next window loads.
TEST_F(GXWindowControllerTest, ContentPanelHostsTheBrowsersAndRemembersThePage)
{
    std::unique_ptr<GX3Document> document = makeDocument(1);
    {
        GXWindowController window;
        window.setDocument(document.get());
        GXContentSourceController* panel = window.contentSourceController();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->contentTabView(), window.contentTabView());
        ASSERT_NE(window.layersView(), nullptr);
        EXPECT_EQ(window.layersView()->parentWidget(), window.contentTabView()->widget(3));
        EXPECT_EQ(window.contentTabView()->widget(3)->property("identifier").toString(), QStringLiteral("LAYERS"));
        window.switchContentPanel(1);
        EXPECT_EQ(window.contentTabView()->currentIndex(), 1);
        ASSERT_NE(panel->finderSourceController(), nullptr);
        EXPECT_EQ(defaults->integerForKey(GXWindowController::RecentContentSourceIdx), 1);
        window.switchContentPanel(3);
        EXPECT_EQ(defaults->integerForKey(GXWindowController::RecentContentSourceIdx), 3);
        // The page's view fills the page as the window resizes.
        window.show();
        window.resize(900, 700);
        QCoreApplication::processEvents();
        EXPECT_EQ(window.layersView()->size(), window.contentTabView()->widget(3)->size());
    }
    defaults->setInteger(2, GXWindowController::RecentContentSourceIdx);
    GXWindowController window;
    window.setDocument(document.get());
    EXPECT_EQ(window.contentTabView()->currentIndex(), 2);
    EXPECT_NE(window.contentSourceController()->iconController(), nullptr);
}

// The canvas's context menu and the toolbar's add-layer menu run through the
// commands router: a row whose command somebody answers is enabled and runs
// there with its tag; a row nobody answers is disabled.
TEST_F(GXWindowControllerTest, ContextAndAddLayerMenusRunThroughTheRouter)
{
    std::unique_ptr<GX3Document> document = makeDocument(2);
    GXWindowController window;
    window.setDocument(document.get());
    window.editView()->setSelectedLayerIndexes(IndexSet{0});
    GXCommandTable application;
    QList<int> ran;
    application.add("copyStyle:", [&](QObject*) { ran << 1; });
    application.add("add2DLayer", [&](QObject*) { ran << 2; });
    GXCommandsRouter* router = GXCommandsRouter::shared();
    router->setApplicationTarget(&application);

    std::unique_ptr<QMenu> menu(window.editView()->contextMenu());
    QMetaObject::invokeMethod(menu.get(), "aboutToShow");
    QHash<QString, QAction*> items;
    for (QAction* item : menu->actions())
        items.insert(item->objectName(), item);
    ASSERT_TRUE(items.contains(QStringLiteral("copyStyle:")));
    EXPECT_TRUE(items.value(QStringLiteral("copyStyle:"))->isEnabled());
    // A text layer converts to 3D; the window answers that command itself.
    EXPECT_TRUE(items.value(QStringLiteral("convertLayer2D3D:"))->isEnabled());
    // Copy Style is the window's own: the style goes to the clipboard.
    QGuiApplication::clipboard()->clear();
    items.value(QStringLiteral("copyStyle:"))->trigger();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->hasFormat(QStringLiteral("com.morvanelabs.glyphex.layerStylePboardType")));
    // The window removes the selected layer itself.
    items.value(QStringLiteral("removeLayerFromMenu:"))->trigger();
    EXPECT_EQ(document->layers().size(), 1u);

    QMenu* addLayer = window.addLayerMenu();
    ASSERT_NE(addLayer, nullptr);
    QMetaObject::invokeMethod(addLayer, "aboutToShow");
    const QList<QAction*> rows = addLayer->actions();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[0]->isEnabled());
    EXPECT_TRUE(rows[1]->isEnabled());
    // The window answers the add-layer rows before the application.
    rows[0]->trigger();
    router->setApplicationTarget(nullptr);
    // Copy Style and Remove are the window's own; the application never ran.
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(document->layers().size(), 2u);
}

// A palette switch re-tints the toolbar's icons.
TEST_F(GXWindowControllerTest, PaletteSwitchRetintsToolbarIcons)
{
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    QPalette light = original;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    light.setColor(QPalette::WindowText, Qt::black);

    QApplication::setPalette(dark);
    GXWindowController window;
    window.setDocument(nullptr);
    window.show();
    ASSERT_FALSE(window.toolbarButtons().isEmpty());
    GXIconButton* button = window.toolbarButtons().first();
    const QImage inDark = button->grab().toImage();
    QApplication::setPalette(light);
    QCoreApplication::processEvents();
    const QImage inLight = button->grab().toImage();
    QApplication::setPalette(original);
    ASSERT_EQ(inDark.size(), inLight.size());
    EXPECT_NE(inDark, inLight);
}

// End to end: a small styled document; a click selects a layer and the
// inspector shows its sections; an arrow-key nudge undone with Ctrl+Z gives
// the same canvas pixels; Tab fits the document to the wider area.
TEST_F(GXWindowControllerTest, ClickNudgeUndoAndWideView)
{
    GXFilterCatalog::registerAll();
    auto document = std::make_unique<GX3Document>();
    document->setSize(QSizeF(800, 600));
    for (int i = 0; i < 2; ++i) {
        auto layer = std::make_shared<GX3Layer>();
        layer->init2D();
        layer->setDataSource(std::make_shared<GX3TextDataSource>(
            GX3Layer::defaultAttributedString(QStringLiteral("Glyphex %1").arg(i), 60.0)));
        layer->setBoundsWithoutBinding(QRectF(QPointF(60 + 360 * i, 240), QSizeF(300, 110)));
        GX3StyleUnit2D* style = layer->styleUnit2D();
        style->gradientUnit()->setType(1);
        style->gradientUnit()->setColor(QColor(200, 40, 20));
        style->strokeUnit()->setIsStroke(true);
        style->shadowUnit()->setIsShadow(true);
        document->addLayer(layer);
    }
    GXWindowController window;
    window.setDocument(document.get());
    window.resize(1200, 800);
    ASSERT_TRUE(showActive(window));
    GXView* canvas = window.editView();

    GX3Layer* target = document->layers()[1].get();
    // A point on the layer's ink: the canvas picks layers by their pixels.
    QPointF onInk = target->bounds().center();
    const QRectF box = target->bounds();
    for (double y = box.top(); y < box.bottom() && canvas->pickLayer(onInk) != 1; y += 4)
        for (double x = box.left(); x < box.right() && canvas->pickLayer(onInk) != 1; x += 4)
            onInk = QPointF(x, y);
    ASSERT_EQ(canvas->pickLayer(onInk), 1);
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, canvas->documentToWidget().map(onInk).toPoint());
    ASSERT_EQ(canvas->selectedLayer(), target);
    EXPECT_EQ(GXWindowController::lastSubview(window.rightPanelView()), window.rightPanel2DView());
    EXPECT_EQ(window.shownSectionIdentifiers(), window.inspectorComboViewIdentifiersForLayer(target));
    EXPECT_GE(window.visibleSectionIndex(), 0);

    const QImage before = canvas->grab().toImage();
    const QPointF origin = target->bounds().topLeft();
    QTest::keyClick(canvas, Qt::Key_Right);
    EXPECT_NE(target->bounds().topLeft(), origin);
    QTest::keySequence(&window, QKeySequence::Undo);
    EXPECT_EQ(target->bounds().topLeft(), origin);
    EXPECT_EQ(canvas->grab().toImage(), before);

    QTest::keyClick(canvas, Qt::Key_Tab);
    EXPECT_TRUE(window.isWideViewMode());
    EXPECT_EQ(window.rightSplitView()->width(), window.centralWidget()->width());
    EXPECT_DOUBLE_EQ(1.0 / canvas->currentScale(), window.zoomToFitValue());
}

// The window's commands through the shared menu bar: the items take their
// titles from the window and run its panels' toggles and pages.
TEST_F(GXWindowControllerTest, MenuItemsRunTheWindowsCommands)
{
    std::unique_ptr<GX3Document> document = makeDocument(1);
    GXWindowController window;
    window.setDocument(document.get());
    ASSERT_TRUE(showActive(window));
    GXCommandsRouter* router = GXCommandsRouter::shared();

    QAction* floatItem = GXMainMenu::findItem(window.menuBar(), "toggleInspectorHUDPanel:");
    ASSERT_NE(floatItem, nullptr);
    router->validateItem(floatItem);
    EXPECT_EQ(floatItem->text(), QStringLiteral("Float Panel"));
    floatItem->trigger();
    EXPECT_TRUE(window.inspectorFloatPanelMode());
    router->validateItem(floatItem);
    EXPECT_EQ(floatItem->text(), QStringLiteral("Dock"));
    floatItem->trigger();
    EXPECT_FALSE(window.inspectorFloatPanelMode());

    QAction* layersItem = GXMainMenu::findItem(window.menuBar(), "switchContentPanel:", 3);
    ASSERT_NE(layersItem, nullptr);
    window.setContentPanelVisible(false);
    layersItem->trigger();
    EXPECT_TRUE(window.isLeftPanelVisible());
    EXPECT_EQ(window.contentTabView()->currentIndex(), 3);

    // Revert is refused for an unchanged document, so its item stays off.
    QAction* revert = GXMainMenu::findItem(window.menuBar(), "revertDocumentToSaved:");
    ASSERT_NE(revert, nullptr);
    EXPECT_FALSE(router->validateItem(revert).enabled);
}

// Edit > Copy, Cut and Paste reach the canvas through the router: Copy with nothing
// selected copies the document, Cut needs a selection and is one undo step.
TEST_F(GXWindowControllerTest, EditCopyAndCutReachTheCanvas)
{
    std::unique_ptr<GX3Document> document = makeDocument(2);
    GXWindowController window;
    window.setDocument(document.get());
    ASSERT_TRUE(showActive(window));
    GXCommandsRouter* router = GXCommandsRouter::shared();
    QAction* copy = GXMainMenu::findItem(window.menuBar(), "copy:");
    QAction* cut = GXMainMenu::findItem(window.menuBar(), "cut:");
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(cut, nullptr);

    window.editView()->setSelectedLayerIndexes({});
    EXPECT_TRUE(router->validateItem(copy).enabled);
    EXPECT_FALSE(router->validateItem(cut).enabled);
    copy->trigger();
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(GXPasteboardTypes::GlyphexPBoardType));

    window.editView()->setSelectedLayerIndexes({1});
    ASSERT_TRUE(router->validateItem(cut).enabled);
    cut->trigger();
    EXPECT_EQ(document->layers().size(), 1u);
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(GXPasteboardTypes::GlyphexLayerPBoardType));
    document->undoManager()->undo();
    EXPECT_EQ(document->layers().size(), 2u);

    // Paste puts the cut layer back as one more layer, one undo step.
    QAction* paste = GXMainMenu::findItem(window.menuBar(), "paste:");
    ASSERT_NE(paste, nullptr);
    ASSERT_TRUE(router->validateItem(paste).enabled);
    paste->trigger();
    EXPECT_EQ(document->layers().size(), 3u);
    document->undoManager()->undo();
    EXPECT_EQ(document->layers().size(), 2u);
}

// A pasted picture opens at its effects, a pasted style unit (a new
// background) at its fill, whichever section was open before.
TEST_F(GXWindowControllerTest, PastedPicturesAndBackgroundsOpenTheirSection)
{
    QImage picture(30, 20, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    QMimeData image;
    image.setData(QStringLiteral("image/png"), png);
    QMimeData unit;
    unit.setData(GXPasteboardTypes::StyleUnitPBoardType,
                 PropertyList::writeXml(QVariantMap{{QStringLiteral("unit name"), QStringLiteral("gradientUnit")}}).value());
    const struct
    {
        const QMimeData* data;
        const char* opened;
    } cases[] = {{&image, "EFFECTS"}, {&unit, "FILL"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opened);
        std::unique_ptr<GX3Document> document = makeDocument(1);
        GXWindowController window;
        window.setDocument(document.get());
        window.inspectorSections()->setInstantLayerInspectorViewIdentifier(QStringLiteral("MISC"), QStringLiteral("2D"));
        ASSERT_TRUE(window.editView()->pastePasteboard(*c.data, QPointF(100, 100)));
        ASSERT_EQ(document->layerCount(), 2);
        window.validateSelection();
        ASSERT_GE(window.visibleSectionIndex(), 0);
        EXPECT_EQ(window.shownSectionIdentifiers().at(window.visibleSectionIndex()), QString::fromLatin1(c.opened));
    }
}

// The FILL header's switch shows the selected layer's fill flag through the
// window's selected-layers controller, and writes it back.
TEST_F(GXWindowControllerTest, FillSwitchFollowsTheSelectedLayer)
{
    std::unique_ptr<GX3Document> document = makeDocument(2);
    GX3Layer* second = document->layers()[1].get();
    second->styleUnit2D()->setIsFill(false);
    GXWindowController window;
    window.setDocument(document.get());
    window.show();

    for (const bool fill : {true, false}) {
        window.editView()->setSelectedLayerIndexes({fill ? 0 : 1});
        GXSwitchButton* toggle = window.inspector2DContentView()->controlCheckButtonForViewIdentifier("FILL");
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(toggle->state(), fill ? 1 : 0);
    }
    GXSwitchButton* toggle = window.inspector2DContentView()->controlCheckButtonForViewIdentifier("FILL");
    toggle->setState(1);
    EXPECT_TRUE(second->styleUnit2D()->isFill());
    // A change of the model (an undo, another inspector) shows on the switch.
    second->styleUnit2D()->setIsFill(false);
    EXPECT_EQ(toggle->state(), 0);
}

// The canvas's context menu combines the selected layers and splits text
// into letters through the window; each is one undo step.
TEST_F(GXWindowControllerTest, ContextMenuCombinesAndSplitsLayers)
{
    std::unique_ptr<GX3Document> document = makeDocument(2);
    document->layers()[1]->setOriginPoint(QPointF(60, 50)); // overlaps the first
    GXWindowController window;
    window.setDocument(document.get());
    auto contextItems = [&window](std::unique_ptr<QMenu>& menu) {
        menu.reset(window.editView()->contextMenu());
        QMetaObject::invokeMethod(menu.get(), "aboutToShow");
        QMultiHash<QString, QAction*> items;
        for (QAction* item : menu->actions())
            items.insert(item->objectName(), item);
        return items;
    };

    std::unique_ptr<QMenu> menu;
    window.editView()->setSelectedLayerIndexes(IndexSet{0, 1});
    QAction* unite = nullptr;
    for (QAction* item : contextItems(menu).values(QStringLiteral("combineLayersAction:")))
        if (GXCommandsRouter::tagOf(item) == 0)
            unite = item;
    ASSERT_NE(unite, nullptr);
    ASSERT_TRUE(unite->isEnabled());
    unite->trigger();
    EXPECT_EQ(document->layers().size(), 1u);
    document->undoManager()->undo();
    ASSERT_EQ(document->layers().size(), 2u);

    window.editView()->setSelectedLayerIndexes(IndexSet{0});
    const qsizetype letters = controllerTextOf(document->layers()[0].get()).remove(QLatin1Char(' ')).size();
    ASSERT_GT(letters, 1);
    QAction* split = contextItems(menu).value(QStringLiteral("splitIntoLetters:"));
    ASSERT_NE(split, nullptr);
    ASSERT_TRUE(split->isEnabled());
    split->trigger();
    EXPECT_EQ(document->layers().size(), std::size_t(1 + letters));
    document->undoManager()->undo();
    EXPECT_EQ(document->layers().size(), 2u);
}
