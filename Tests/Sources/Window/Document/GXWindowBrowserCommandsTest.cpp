// The window's side of the shared browsers and pop-overs: which one opens,
// with which kind, where and for whom; closing the material page; the text
// editor the canvas asks for.
#include "Sources/Window/Document/GXWindowController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXValueTransformers.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Document/GXCommandsRouter.h"
#include "Sources/Window/StyleInspector/GXEffectsPopoverController.h"
#include "Sources/Window/StyleInspector/GXPostEffectSettingsView.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Tests/Support/TestWorkspace.h"
#include "Tests/Support/WindowCommands.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A browser that toggles as the shared one does and remembers its last call.
struct RecordingCommandsBrowser : GXTextureBrowser
{
    // Flips shown on each call, whatever the kind, delegate or sender, so two calls leave the
    // browser closed even when two different windows make them. The arguments overwrite those of
    // the call before, so a test has to check them before it runs the next command.
    void showTexturesOfKind(const QString& itemKind, const QPoint& at, QObject* delegate, QWidget* sender) override
    {
        shown = !shown;
        kind = itemKind;
        point = at;
        lastDelegate = delegate;
        lastSender = sender;
        ++calls;
    }
    bool shown = false;
    QString kind;
    QPoint point;
    QObject* lastDelegate = nullptr;
    QWidget* lastSender = nullptr;
    int calls = 0;
};

// Keeps a shown window with one 2D layer at index 0 and installs the recording browser for every
// window of the process. Tests that need a 3D layer add it themselves, and it then sits at index
// 1.
class GXWindowBrowserCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXValueTransformers::registerNamedValueTransformers();
        // Passed while defaults is still null; both arguments are members, so they stay alive as
        // long as the locations are in use.
        GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults));
        document = std::make_unique<GX3Document>();
        document->setWritesPreviews(false);
        document->setSize(QSizeF(800, 600));
        document->addLayer(GX3Layer::defaultLayer3D(false, document->size()));
        window = makeWindow(document.get());
        // Stands for a button of the material pane.
        button = new QPushButton(window.get());
        // The anchor test writes its offsets in terms of this width of 40 and height of 24, so a
        // change here has to be made there too.
        button->setGeometry(100, 80, 40, 24);
        button->show();
        // A failed assertion here ends SetUp and skips the test body, but TearDown still runs, so
        // it has to cope with a browser that was never installed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The window class keeps a plain pointer to a member of this fixture, which is why
        // TearDown has to take it back.
        GXWindowController::setSharedTextureBrowser(&browser);
    }
    void TearDown() override
    {
        // The order matters: the browser is withdrawn before it dies with the fixture, and the
        // window goes before the document it was given as a raw pointer.
        GXWindowController::setSharedTextureBrowser(nullptr);
        window.reset();
        document.reset();
        GXWorkspace::setLocations({});
    }

    // The window does not own the document, so the caller has to keep the document alive longer
    // than the returned window.
    static std::unique_ptr<GXWindowController> makeWindow(GX3Document* document)
    {
        auto window = std::make_unique<GXWindowController>();
        window->setDocument(document);
        window->resize(1100, 750);
        window->show();
        return window;
    }
    // Runs a command as the router would: validated first.
    static bool run(GXWindowController& window, const QByteArray& action, QObject* sender)
    {
        return runWindowCommand(window, action, sender);
    }
    QString openSection() const
    {
        // A negative index means that no section is open and gives an empty string, which equals
        // none of the section names the tests compare with.
        const int index = window->visibleSectionIndex();
        return index < 0 ? QString() : window->shownSectionIdentifiers().value(index);
    }

    // Declared first and so destroyed last: the directory is removed from disk only after the
    // other members are gone.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<GX3Document> document;
    std::unique_ptr<GXWindowController> window;
    // Owned by the window as its Qt parent; it is deleted by window.reset() and must not be
    // deleted here.
    QPushButton* button = nullptr;
    RecordingCommandsBrowser browser;
};

TEST_F(GXWindowBrowserCommandsTest, EachTextureActionOpensTheSharedBrowserWithItsKindAndASecondPressClosesIt)
{
    const struct
    {
        QByteArray action;
        QString kind;
    } cases[] = {
        {"toggleTextureBrowserPanel:", "TEXTURES"},
        {"toggleEnvTextureBrowserPanel:", "ENVIRONMENT_MAPS"},
        {"toggleNormalMapBrowserPanel:", "NORMAL_MAPS"},
        {"toggleReflectionMapBrowserPanel:", "REFLECTION_MAPS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action.constData());
        ASSERT_TRUE(run(*window, c.action, button));
        EXPECT_TRUE(browser.shown);
        EXPECT_EQ(browser.kind, c.kind);
        // The point is compared with the window's own calculation; the actual offsets are checked
        // with numbers in the anchor test.
        EXPECT_EQ(browser.point, GXWindowController::browserAnchorPoint(c.action, button));
        EXPECT_EQ(browser.lastDelegate, window.get());
        EXPECT_EQ(browser.lastSender, button);
        ASSERT_TRUE(run(*window, c.action, button));
        EXPECT_FALSE(browser.shown);
    }
    // Four actions pressed twice each make 8 calls: the closing press goes through the browser as
    // well and is not handled by the window alone.
    EXPECT_EQ(browser.calls, 8);
}

TEST_F(GXWindowBrowserCommandsTest, TheOneBrowserServesWhicheverWindowAsks)
{
    // Declared before the second window, so it is destroyed after it.
    GX3Document otherDocument;
    otherDocument.setWritesPreviews(false);
    std::unique_ptr<GXWindowController> other = makeWindow(&otherDocument);
    ASSERT_TRUE(run(*window, "toggleTextureBrowserPanel:", button));
    EXPECT_EQ(browser.lastDelegate, window.get());
    // The recorder is toggled to closed by this second call, so only the delegate is checked, not
    // whether the browser is shown.
    ASSERT_TRUE(run(*other, "toggleTextureBrowserPanel:", other.get()));
    EXPECT_EQ(browser.lastDelegate, other.get());
    EXPECT_EQ(GXWindowController::sharedTextureBrowserForWindowController(other.get()),
              GXWindowController::sharedTextureBrowserForWindowController(window.get()));
}

TEST_F(GXWindowBrowserCommandsTest, AnchorsSitOnTheSendersCornerWithTheirOffsets)
{
    // The button is 40 × 24; y grows downwards on screen.
    const QPoint origin = button->mapToGlobal(QPoint(0, 0));
    const struct
    {
        QByteArray action;
        // Measured from the button's top left corner. For the texture action 40 - 20 and -10 give
        // a point 20 to the right of the corner and 10 above it; for the transform panel 40 - 30
        // and 24 + 10 give 10 to the right and 34 down, which is 10 below the button.
        QPoint offset;
    } cases[] = {
        {"toggleTextureBrowserPanel:", {40 - 20, -10}},
        {"toggleEnvTextureBrowserPanel:", {40 - 20, -10}},
        {"toggleNormalMapBrowserPanel:", {40, 0}},
        {"toggleReflectionMapBrowserPanel:", {40, 0}},
        {"toggleGradientBrowserPanel:", {40, 24}},
        {"toggleTransformPanelAction:", {40 - 30, 24 + 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action.constData());
        EXPECT_EQ(GXWindowController::browserAnchorPoint(c.action, button), origin + c.offset);
    }
    // A missing sender and an action that opens no browser both give the null point rather than
    // failing.
    EXPECT_EQ(GXWindowController::browserAnchorPoint("toggleTextureBrowserPanel:", nullptr), QPoint());
    EXPECT_EQ(GXWindowController::browserAnchorPoint("copy:", button), QPoint());
}

TEST_F(GXWindowBrowserCommandsTest, WithoutABrowserTheTextureActionsShowNothing)
{
    GXWindowController::setSharedTextureBrowser(nullptr);
    // The command still counts as handled; having no browser is not an error.
    EXPECT_TRUE(run(*window, "toggleTextureBrowserPanel:", button));
    EXPECT_EQ(browser.calls, 0);
}

TEST_F(GXWindowBrowserCommandsTest, TheGradientActionOpensAndClosesTheStylePresets)
{
    ASSERT_TRUE(run(*window, "toggleGradientBrowserPanel:", button));
    QWidget* presets = window->styleController()->gradientBrowserPopover();
    ASSERT_NE(presets, nullptr);
    EXPECT_TRUE(presets->isVisible());
    // The pointer from the first press is used again below, so closing has to hide the pop-over
    // and not delete it.
    ASSERT_TRUE(run(*window, "toggleGradientBrowserPanel:", button));
    EXPECT_FALSE(presets->isVisible());
}

TEST_F(GXWindowBrowserCommandsTest, TheEffectPopoverActionsOpenTheMaterialPanesOfASelected3DLayer)
{
    GXEffectsInspectorController* popover = window->styleController()->effectsInspectorController();
    // The fixture's layer is 2D; a 3D one goes on top.
    document->addLayer(GX3Layer::defaultLayer3D(true, document->size()));
    const struct
    {
        QByteArray action;
        QString identifier;
    } cases[] = {
        {"toggleEnvMapChoosePanel:", "ENVIRONMENT_ID"},
        {"toggleBumpMapChoosePanel:", "BUMPMAP_ID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action.constData());
        // Nothing selected: nothing to edit, so disabled.
        window->editView()->setSelectedLayerIndexes(IndexSet{});
        GXCommandState state;
        // The return value and the state answer different questions: true means the window knows
        // the command, while state.enabled says whether it can be used now.
        ASSERT_TRUE(window->validateCommand(c.action, state));
        EXPECT_FALSE(state.enabled);

        // Index 1 is the 3D layer added above, on top of the fixture's 2D layer at index 0.
        window->editView()->setSelectedLayerIndexes(IndexSet{1});
        ASSERT_TRUE(window->validateCommand(c.action, state));
        EXPECT_TRUE(state.enabled);
        ASSERT_TRUE(run(*window, c.action, button));
        ASSERT_TRUE(popover->isShown());
        ASSERT_NE(popover->contentViewController(), nullptr);
        EXPECT_EQ(popover->contentViewController()->identifier(), c.identifier);
        EXPECT_EQ(popover->contentViewController()->windowController(), window.get());
        // The same button closes it.
        ASSERT_TRUE(run(*window, c.action, button));
        EXPECT_FALSE(popover->isShown());
    }
    // A 2D layer has no 3D material: disabled again.
    window->editView()->setSelectedLayerIndexes(IndexSet{0});
    GXCommandState state;
    ASSERT_TRUE(window->validateCommand("toggleEnvMapChoosePanel:", state));
    EXPECT_FALSE(state.enabled);
}

TEST_F(GXWindowBrowserCommandsTest, TheMaterialPageClosesAndOnlyTagOneSavesATemplate)
{
    document->addLayer(GX3Layer::defaultLayer3D(true, document->size()));
    window->editView()->setSelectedLayerIndexes(IndexSet{1});
    ASSERT_NE(window->materialPane(), nullptr);
    const QString custom = GXWorkspace::getSandboxMaterials3DPath();
    // Reads the directory again on each call, so the counts before and after a command can be
    // compared.
    auto templates = [&] { return QDir(custom).entryList(QDir::Files | QDir::NoDotAndDotDot); };
    const struct
    {
        int tag;
        qsizetype added;
    } cases[] = {{1, 1}, {0, 0}, {2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        // Counted anew for each case because the file saved for tag 1 is still there when tags 0
        // and 2 are tried.
        const qsizetype before = templates().size();
        // Another page shows first.
        window->animateViews(window->rightPanelView(), nullptr, window->emptySelectionView());
        // Both conditions are needed: the new page can already be the last subview while the
        // animation is still running.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return GXWindowController::lastSubview(window->rightPanelView()) == window->emptySelectionView()
                   && !window->isAnimating();
        }));
        // The tag travels as a dynamic property of the sender, so a bare button that is never
        // shown is enough.
        QPushButton save;
        save.setProperty(GXCommandsRouter::tagPropertyName, c.tag);
        ASSERT_TRUE(run(*window, "advancedMaterialSaveButton:", &save));
        // Checked without waiting: the template has to be on disk when the command returns,
        // whereas the page change below is animated and is waited for. The page closes for all
        // three tags.
        EXPECT_EQ(templates().size(), before + c.added);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return GXWindowController::lastSubview(window->rightPanelView()) == window->rightPanel2DView()
                   && !window->isAnimating();
        }));
    }
    // The layer now carries the saved template of the custom category.
    EXPECT_TRUE(document->layers().back()->styleUnit3D()->materialUnit()->materialTemplate().startsWith("Custom/"));
}

TEST_F(GXWindowBrowserCommandsTest, EditTextOpensTheHiddenInspectorAtText)
{
    window->editView()->setSelectedLayerIndexes(IndexSet{0});
    window->setInspectorPanelVisible(false, false);
    ASSERT_FALSE(window->isInspectorVisible());
    // Closes every section first, so that TEXT found open below cannot be left over from before.
    window->setVisibleSectionIndex(-1);
    // The canvas asks for the text editor on a double click.
    window->editText(window->editView());
    EXPECT_TRUE(window->isInspectorVisible());
    EXPECT_EQ(openSection(), QStringLiteral("TEXT"));

    // Shown already: it stays so, and the text section opens.
    window->setVisibleSectionIndex(window->shownSectionIdentifiers().indexOf(QStringLiteral("FILL")));
    // Also catches a missing FILL section: indexOf would then give -1 and openSection() an empty
    // string.
    ASSERT_EQ(openSection(), QStringLiteral("FILL"));
    ASSERT_TRUE(run(*window, "editText:", window->editView()));
    EXPECT_TRUE(window->isInspectorVisible());
    EXPECT_EQ(openSection(), QStringLiteral("TEXT"));
}

TEST_F(GXWindowBrowserCommandsTest, EditTextKeepsAShownFloatingInspector)
{
    window->editView()->setSelectedLayerIndexes(IndexSet{0});
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Puts the inspector into its floating mode; the assertions after it make sure that editText()
    // starts from a shown panel.
    window->toggleInspectorHUDPanel();
    ASSERT_TRUE(window->inspectorFloatPanelMode());
    ASSERT_TRUE(window->isInspectorVisible());
    window->editText(window->editView());
    EXPECT_TRUE(window->isInspectorVisible());
    // The floating panel itself has to be visible, since isInspectorVisible() alone does not tell
    // which form of the inspector is shown.
    EXPECT_TRUE(window->inspectorHUDPanel()->isVisible());
}

} // namespace
