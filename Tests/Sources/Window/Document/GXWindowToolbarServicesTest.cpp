// The window's toolbar services: the pen tool's editor toolbar following the
// canvas, the wireframe switch, the choice of the AI wizard's layout, and
// saving, linking back and sharing.
#include "Sources/Window/Document/GXWindowController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXIconButton.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerPenEditing.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/GXDot_pt.h"
#include "Sources/Ogre/Renderer/GX3Renderer3D.h"
#include "Sources/Window/AIWizard/GXAIWizardWindowController.h"
#include "Sources/Window/Document/GXCommandsRouter.h"
#include "Sources/Window/Document/GXWorkspaceWidgets.h"
#include "Tests/Sources/Core3/WithoutRenderer.h"
#include "Tests/Support/TestWorkspace.h"
#include "Tests/Support/WindowCommands.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Gives window toolbar tests their own settings and a small document, then drives a real window
// through canvas calls, button clicks and routed commands. A test builds the document first and
// the window after it, so the window is destroyed before the document it shows. The toolbar and
// command state is then read back, with a wait where a fade has to finish. The AI wizard is
// replaced by a recording fake that the window gets from a factory, and saving and exporting are
// replaced by counters. Settings, the fake's record of the last layout and the renderer hook are
// shared state, so they are set up per test and reset afterwards.
class GXWindowToolbarServicesTest : public ::testing::Test
{
protected:
    void SetUp() override { GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults)); }
    // Runs after the test body, whose windows and documents are gone by then while the locations
    // are still set. The hook is replaced for each test because the wireframe test leaves one that
    // refers to a renderer on its own stack.
    void TearDown() override
    {
        // Back to the interface tests' failed engine (their environment's).
        GX3Renderer3D::setApplicationRendererHook([] { return &core3test::WithoutRenderer::failedRenderer(); });
        // The locations were made from folder and defaults, which are destroyed with the fixture,
        // so they are taken back here.
        GXWorkspace::setLocations({});
    }

    // 800 × 600 with a 2D text layer and a 3D text layer.
    static std::unique_ptr<GX3Document> makeDocument()
    {
        auto document = std::make_unique<GX3Document>();
        // The size comes before the layers, since each default layer is created from
        // document->size(). The 2D layer ends up at index 0 and the 3D one at index 1, so a layer
        // that a test adds gets index 2.
        document->setSize(QSizeF(800, 600));
        document->addLayer(GX3Layer::defaultLayer3D(false, document->size()));
        document->addLayer(GX3Layer::defaultLayer3D(true, document->size()));
        return document;
    }
    // False means the command was refused, which the share test uses to tell a disabled command
    // from one that ran.
    static bool run(GXWindowController& window, const QByteArray& action, int tag = -1)
    {
        return runWindowCommand(window, action, tag);
    }
    // The toolbar the container shows once its cross-fade is over.
    static bool showsOnly(GXWindowController& window, QWidget* toolbar)
    {
        QWidget* other = toolbar == window.mainToolbarView() ? window.editorToolbarView() : window.mainToolbarView();
        // qWaitFor keeps processing events, which lets the fade advance, and returns false if the
        // condition is still unmet at its timeout. Visibility is compared with the window's own,
        // so the check also works for a window that was never shown. The other toolbar must have
        // lost its parent, not just be hidden.
        return QTest::qWaitFor([&] {
            return toolbar->parentWidget() == window.toolbarView() && toolbar->isVisible() == window.isVisible()
                   && !other->parentWidget();
        });
    }

    // Declared before defaults, so the defaults object is destroyed before the temporary directory
    // is removed.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

// A wizard that records how it was shown and, as the real one, the layout it
// showed.
struct FakeWizard : GXAIWizardWindowController
{
    explicit FakeWizard(QString nib) : nib(std::move(nib)) {}
    QString windowNibName() const override { return nib; }
    void showDialogForDocument(GX3Document* document, QWidget* window) override
    {
        shownFor = document;
        shownOver = window;
        ++showings;
        // The layout choice reads this key. The reuse test stores no recent layout itself, so what
        // its Shift press finds there is what this line wrote.
        GXWorkspace::userDefaults().setObject(nib, RecentAIWindowNibName);
    }
    bool isRequestInProgress() const override { return false; }
    // Follows the count of showings, which performClose() leaves alone, so a fake once shown stays
    // visible for good.
    bool isWindowVisible() const override { return showings > 0; }
    void performClose() override {}
    void showWindow() override {}

    QString nib;
    // Both pointers are borrowed from the latest showing and compared by address.
    GX3Document* shownFor = nullptr;
    QWidget* shownOver = nullptr;
    int showings = 0;
};

// Supplies the window with fake wizards and records the layout names asked for, in order. The
// caller of the factory owns each wizard; last is a borrowed pointer to the newest one and must
// not be used once its owner has dropped it.
struct WizardFactory
{
    GXWindowController::AIWizardFactory factory()
    {
        // Captures this, so the WizardFactory must still exist whenever the window asks for a
        // wizard.
        return [this](const QString& nib) {
            made << nib;
            auto wizard = std::make_unique<FakeWizard>(nib);
            // Taken before the return, which hands the ownership away.
            last = wizard.get();
            return wizard;
        };
    }
    QStringList made;
    FakeWizard* last = nullptr;
};

} // namespace

// Each operation of the pen tool: which tool button is on, which toolbar is
// chosen and the zoom buttons' tag; the container ends up showing it.
TEST_F(GXWindowToolbarServicesTest, PenToolOperationChoosesToolbarAndButtons)
{
    std::unique_ptr<GX3Document> document = makeDocument();
    GXWindowController window;
    window.setDocument(document.get());
    // With the window shown, showsOnly() also demands that the toolbar is really visible.
    window.show();
    ASSERT_TRUE(showsOnly(window, window.mainToolbarView()));
    EXPECT_EQ(GXCommandsRouter::tagOf(window.zoomInButton()), 100);

    struct Case
    {
        int operation;
        bool pen, move, convert;
        bool editor;
    };
    // Operations 1 to 3 all light the pen button, 4 lights Move and 5 Convert. The rows run in
    // sequence on one window: after 5 the tail 0, 4, 0 leaves the editor toolbar, enters it again
    // directly with Move, and leaves it once more.
    const Case cases[] = {
        {1, true, false, false, true},   {2, true, false, false, true},  {3, true, false, false, true},
        {4, false, true, false, true},   {5, false, false, true, true},  {0, false, false, false, false},
        {4, false, true, false, true},   {0, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        // Set on the canvas and not through a button, so the buttons can be right only if the
        // window follows the canvas.
        window.editView()->setPtOperation(c.operation);
        EXPECT_EQ(window.editorToolbarPenToolButton()->isChecked(), c.pen);
        EXPECT_EQ(window.editorToolbarMoveButton()->isChecked(), c.move);
        EXPECT_EQ(window.editorToolbarConvertButton()->isChecked(), c.convert);
        QWidget* expected = c.editor ? window.editorToolbarView() : window.mainToolbarView();
        // Checked before any waiting: the choice changes at once, while the container catches up
        // during the fade that showsOnly() waits for at the end of the row.
        EXPECT_EQ(window.chosenToolbarView(), expected);
        EXPECT_EQ(GXCommandsRouter::tagOf(window.zoomInButton()), c.editor ? 0 : 100);
        EXPECT_EQ(GXCommandsRouter::tagOf(window.zoomOutButton()), c.editor ? 0 : 100);
        EXPECT_TRUE(showsOnly(window, expected));
    }

    // A switch back before the fade is over still ends on the chosen one.
    window.editView()->setPtOperation(3);
    window.editView()->setPtOperation(0);
    EXPECT_TRUE(showsOnly(window, window.mainToolbarView()));
}

// The buttons drive the canvas's pen tool; done returns to the main toolbar,
// and a refused operation (Move with no layer to edit) leaves its button off.
TEST_F(GXWindowToolbarServicesTest, EditorButtonsDriveThePenTool)
{
    std::unique_ptr<GX3Document> document = makeDocument();
    GXWindowController window;
    window.setDocument(document.get());

    struct Step
    {
        const char* name;
        // A pointer to the window's getter, so the table can name a button and the loop fetches it
        // from the window at each step.
        QAbstractButton* (GXWindowController::*button)() const;
        // The layer the tool is given before the press, -1 for none.
        qsizetype penLayer;
        // The operation expected after the press. A refused press keeps the previous one, hence 3
        // again for the first Move.
        int operation;
    };
    // With nothing selected and no layer given to the tool, the first Move press has nothing to
    // edit.
    window.editView()->setSelectedLayerIndexes(IndexSet());
    // The steps form a chain, each starting from the state the one before left: 3, 3, 4, 5, 0.
    // Reordering them changes what they test.
    const Step steps[] = {
        {"pen", &GXWindowController::editorToolbarPenToolButton, -1, 3},
        {"move refused", &GXWindowController::editorToolbarMoveButton, -1, 3},
        {"move", &GXWindowController::editorToolbarMoveButton, 0, 4},
        {"convert", &GXWindowController::editorToolbarConvertButton, -1, 5},
        {"done", &GXWindowController::editorToolbarDoneButton, -1, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // A value of -1 makes no call; it does not clear a layer given in an earlier step.
        if (step.penLayer >= 0)
            window.editView()->setPtOperationLayer(document->layerAtIndex(step.penLayer));
        (window.*step.button)()->click();
        EXPECT_EQ(window.editView()->ptOperation(), step.operation);
        // Clicking a checkable button flips it by itself, so the expected state is taken from the
        // operation and not from the press. After the refused Move the operation is still 3, and
        // the Move button must have been switched off again.
        EXPECT_EQ(window.editorToolbarPenToolButton()->isChecked(), step.operation == 3);
        EXPECT_EQ(window.editorToolbarMoveButton()->isChecked(), step.operation == 4);
        EXPECT_EQ(window.editorToolbarConvertButton()->isChecked(), step.operation == 5);
        EXPECT_EQ(window.chosenToolbarView(),
                  step.operation ? window.editorToolbarView() : window.mainToolbarView());
        // Wrapped in std::string because comparing two character pointers would compare addresses.
        if (std::string(step.name) == "pen") {
            // The press and the pen tool's announcement make one fade.
            const QList<QVariantAnimation*> fades = window.toolbarView()->findChildren<QVariantAnimation*>();
            // Two fades here would mean that the press and the canvas each started their own. The
            // assertion also protects first() below from an empty list.
            ASSERT_EQ(fades.size(), 1);
            EXPECT_EQ(fades.first()->state(), QAbstractAnimation::Running);
        }
    }
    EXPECT_TRUE(showsOnly(window, window.mainToolbarView()));
}

// The reverse button and the context menu's command follow the pen tool's
// selected paths, and reverse the selected sub-path of the pen layer.
TEST_F(GXWindowToolbarServicesTest, ReverseFollowsTheSelectedPaths)
{
    std::unique_ptr<GX3Document> document = makeDocument();
    GX3LayerPen::PenDotList dots;
    for (const QPointF& point : {QPointF(100, 100), QPointF(200, 150), QPointF(300, 100)})
        dots << std::make_shared<GXDot_pt>(GXDot_pt::newPenDotForPoint(point));
    // The first dot is marked as the start before the layer is built from it; the full list of
    // three dots is set afterwards.
    dots.first()->setIsStart(true);
    std::shared_ptr<GX3Layer> path = GX3LayerPen::newPenLayerForDot(dots.first());
    GX3LayerPen::setSplineDots(*path, dots);
    document->addLayer(path);
    GXWindowController window;
    window.setDocument(document.get());
    GXView* canvas = window.editView();
    // Index 2 is the pen layer, added after the two text layers.
    canvas->setSelectedLayerIndexes(IndexSet{2});
    canvas->setPtOperationLayer(path.get());
    canvas->setPtOperation(3);

    struct Case
    {
        QList<qsizetype> paths;
        bool enabled;
    };
    // What counts is whether the list is empty: {0, 2} and {1} enable the command just as {0}
    // does. The second empty row checks that it is disabled again after having been on.
    const Case cases[] = {{{}, false}, {{0}, true}, {{0, 2}, true}, {{}, false}, {{1}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths.size());
        canvas->setPtSelectedPaths(c.paths);
        EXPECT_EQ(window.editorToolbarReverseButton()->isEnabled(), c.enabled);
        GXCommandState state;
        // The return value is true even for a disabled command; whether it may run comes back in
        // state.
        ASSERT_TRUE(window.validateCommand("reverseSelectedPaths:", state));
        EXPECT_EQ(state.enabled, c.enabled);
    }
    // The last row left {1} selected, so the path to reverse is chosen anew.
    canvas->setPtSelectedPaths({0});
    window.editorToolbarReverseButton()->click();
    // The lists hold shared pointers, so this compares identity: the same three dots in the
    // opposite order, not copies. The start mark belongs to the first position, so it moves from
    // dots[0] to dots[2], and the second reversal moves it back.
    EXPECT_EQ(GX3LayerPen::splineDots(*path), (GX3LayerPen::PenDotList{dots[2], dots[1], dots[0]}));
    EXPECT_TRUE(GX3LayerPen::splineDots(*path).first()->isStart());
    EXPECT_TRUE(run(window, "reverseSelectedPaths:"));
    EXPECT_EQ(GX3LayerPen::splineDots(*path), dots);
    EXPECT_TRUE(dots.first()->isStart());
    EXPECT_FALSE(dots.last()->isStart());
    // Done forgets the selection: the button goes off with it.
    window.editorToolbarDoneButton()->click();
    EXPECT_FALSE(window.editorToolbarReverseButton()->isEnabled());
}

// Wireframe twice: the renderer's mode flips and back, and every layer's 3D
// style is made stale both times; the View menu's item runs it.
TEST_F(GXWindowToolbarServicesTest, WireframeTogglesAndInvalidatesEvery3DStyle)
{
    // Declared before the window so that it outlives it, as the hook hands out its address.
    GX3Renderer3D renderer;
    GX3Renderer3D::setApplicationRendererHook([&renderer] { return &renderer; });
    std::unique_ptr<GX3Document> document = makeDocument();
    document->addLayer(GX3Layer::defaultLayer3D(true, document->size()));
    GXWindowController window;
    window.setDocument(document.get());

    QList<GX3StyleUnit3D*> styles;
    for (const auto& layer : document->layers()) {
        if (layer->styleUnit3D())
            styles << layer->styleUnit3D();
    }
    // Without at least two styles the loops below could pass while proving little about reaching
    // every layer.
    ASSERT_GE(styles.size(), 2);
    QList<int> invalidations(styles.size(), 0);
    for (qsizetype i = 0; i < styles.size(); ++i) {
        // Counts just the changes to invalid, so making the caches valid at the start of a round
        // adds nothing. The window is the context object, which ends the connections when it is
        // destroyed.
        QObject::connect(styles[i], &GX3StyleUnit3D::cacheValidChanged, &window, [&invalidations, i](bool valid) {
            if (!valid)
                ++invalidations[i];
        });
    }

    const bool before = renderer.wireframeMode();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // Made valid again in each round, so that a stale cache found below comes from this
        // round's command.
        for (GX3StyleUnit3D* style : styles)
            style->setCacheValid(true);
        ASSERT_TRUE(run(window, "toggleWireframeMode:"));
        EXPECT_EQ(renderer.wireframeMode(), round == 1 ? !before : before);
        for (qsizetype i = 0; i < styles.size(); ++i) {
            EXPECT_FALSE(styles[i]->cacheValid());
            // One invalidation per toggle: 1 after the first round, 2 after the second.
            EXPECT_EQ(invalidations[i], round);
        }
    }

    bool inViewMenu = false;
    for (const QAction* item : window.menuBar()->findChildren<QAction*>()) {
        if (GXWorkspaceWidgets::actionOf(item) == "toggleWireframeMode:")
            inViewMenu = true;
    }
    EXPECT_TRUE(inViewMenu);
}

// The wizard's layout: the in-house mode, the layout shown last, the
// master-window switch's key and Shift or Ctrl decide.
TEST_F(GXWindowToolbarServicesTest, AIWizardLayoutChoice)
{
    const QString normal = GXAIWizardWindowController::AIWizardWindow;
    const QString master = GXAIWizardWindowController::AIWizardMasterWindow;
    // Absent differs from Off. With the master layout recorded in the in-house mode, Absent lets
    // it stand and Off gives the normal one.
    enum MasterKey { Absent, On, Off };
    struct Case
    {
        const char* name;
        bool authoring;
        QString recent;
        MasterKey masterKey;
        Qt::KeyboardModifiers modifiers;
        QString expected;
    };
    // Shift and Ctrl turn the recorded layout round, not the one the switch would give: with
    // normal recorded and the switch on, master comes out with Ctrl and without it. With nothing
    // recorded the switch has no effect, yet Shift gives master. A recorded name that is neither
    // layout falls back to normal and never reaches the factory.
    const Case cases[] = {
        {"plain", false, {}, Absent, Qt::NoModifier, normal},
        {"plain ignores the recorded layout", false, master, On, Qt::NoModifier, normal},
        {"plain ignores Shift", false, master, Absent, Qt::ShiftModifier, normal},
        {"in-house, nothing recorded", true, {}, Absent, Qt::NoModifier, normal},
        {"in-house, nothing recorded, switch on", true, {}, On, Qt::NoModifier, normal},
        {"in-house, master recorded", true, master, Absent, Qt::NoModifier, master},
        {"in-house, normal recorded", true, normal, Absent, Qt::NoModifier, normal},
        {"in-house, switch on", true, normal, On, Qt::NoModifier, master},
        {"in-house, switch off", true, master, Off, Qt::NoModifier, normal},
        {"in-house, unknown recorded", true, QStringLiteral("../Elsewhere"), Absent, Qt::NoModifier, normal},
        {"Shift after master", true, master, Absent, Qt::ShiftModifier, normal},
        {"Ctrl after normal", true, normal, On, Qt::ControlModifier, master},
        {"Shift with nothing recorded", true, {}, Absent, Qt::ShiftModifier, master},
        {"Alt is no shortcut", true, master, Absent, Qt::AltModifier, master},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults& store = GXWorkspace::userDefaults();
        // All three keys are written for each row, since the store lives through the whole test
        // and the fake wizard of the row before has recorded its own layout there.
        store.setObject(c.authoring ? QVariant(true) : QVariant(), QStringLiteral("GXTrevikEdition"));
        store.setObject(c.recent.isEmpty() ? QVariant() : QVariant(c.recent),
                        GXAIWizardWindowController::RecentAIWindowNibName);
        store.setObject(c.masterKey == Absent ? QVariant() : QVariant(c.masterKey == On),
                        QStringLiteral("GXAIWizardMasterWindowStateActive"));
        std::unique_ptr<GX3Document> document = makeDocument();
        // A new window per row, because a window that already has a wizard would show that one
        // again.
        GXWindowController window;
        window.setDocument(document.get());
        WizardFactory wizards;
        window.setAIWizardFactory(wizards.factory());

        window.aiWizardButton(c.modifiers);
        ASSERT_EQ(wizards.made.size(), 1);
        EXPECT_EQ(wizards.made.first(), c.expected);
        ASSERT_EQ(window.aiWizardWindowController(), wizards.last);
        EXPECT_EQ(wizards.last->shownFor, document.get());
        EXPECT_EQ(wizards.last->shownOver, &window);
    }
}

// A second press shows the same wizard again; in the in-house mode Shift
// replaces it by the other layout. Without a factory nothing opens.
TEST_F(GXWindowToolbarServicesTest, AIWizardIsReusedUntilTheShortcut)
{
    std::unique_ptr<GX3Document> document = makeDocument();
    GXWindowController window;
    window.setDocument(document.get());
    window.aiWizardButton(Qt::NoModifier);
    EXPECT_EQ(window.aiWizardWindowController(), nullptr);
    EXPECT_FALSE(window.toolbarAiButton()->isEnabled());

    WizardFactory wizards;
    window.setAIWizardFactory(wizards.factory());
    EXPECT_TRUE(window.toolbarAiButton()->isEnabled());
    window.aiWizardButton(Qt::NoModifier);
    FakeWizard* first = wizards.last;
    window.aiWizardButton(Qt::ShiftModifier);
    EXPECT_EQ(wizards.made, QStringList{GXAIWizardWindowController::AIWizardWindow});
    EXPECT_EQ(window.aiWizardWindowController(), first);
    // Outside the in-house mode the Shift press counts as a plain one, so both presses showed the
    // same wizard.
    EXPECT_EQ(first->showings, 2);

    GXWorkspace::userDefaults().setBool(true, QStringLiteral("GXTrevikEdition"));
    window.aiWizardButton(Qt::ShiftModifier);
    EXPECT_EQ(wizards.made,
              (QStringList{GXAIWizardWindowController::AIWizardWindow, GXAIWizardWindowController::AIWizardMasterWindow}));
    EXPECT_EQ(window.aiWizardWindowController(), wizards.last);
    // The master layout is now the recorded one, so a plain press keeps the wizard and raises its
    // count to 2.
    window.aiWizardButton(Qt::NoModifier);
    EXPECT_EQ(wizards.made.size(), 2);
    EXPECT_EQ(wizards.last->showings, 2);
}

// Share and link back save only a linked document; otherwise the share
// button is the menu of copy, export and depth-map export.
TEST_F(GXWindowToolbarServicesTest, ShareAndLinkBackNeedALiveLink)
{
    std::unique_ptr<GX3Document> document = makeDocument();
    GXWindowController window;
    int saves = 0;
    QList<bool> exports;
    GXWindowController::Commands commands;
    commands.save = [&saves](GX3Document*) { ++saves; };
    // Notes the document's mode at the moment of the export, which is the one trace of which menu
    // item was meant.
    commands.exportDocument = [&exports](GX3Document* d) { exports << d->exportDepthMapMode(); };
    window.setCommands(commands);
    bool linked = false;
    // The query reads the local flag by reference, so the test can change the answer later.
    window.editView()->setLiveLinkQuery([&linked](const GX3Document*) { return linked; });
    window.setDocument(document.get());

    EXPECT_FALSE(run(window, "shareServiceButton:"));
    EXPECT_FALSE(run(window, "linkback:"));
    // Called directly, past the validation, the two methods must still save nothing by themselves.
    window.shareServiceButton(nullptr);
    window.linkback(nullptr);
    EXPECT_EQ(saves, 0);

    QMenu* menu = window.shareServiceButtonView()->menu();
    ASSERT_NE(menu, nullptr);
    struct Item
    {
        QString title;
        QByteArray action;
        int tag;
    };
    // The last two items send the same command and differ by their tag alone: 0 for a plain
    // export, 100 for the depth map.
    const QList<Item> expected{{"Copy to Clipboard", "copyDocument:", 0},
                               {"Export to File...", "saveDocumentTo:", 0},
                               {"Facebook 3D Photo...", "saveDocumentTo:", 100}};
    const QList<QAction*> items = menu->actions();
    // Further items may follow these three, which must come first and in this order.
    ASSERT_GE(items.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(items[i]->text(), expected[i].title);
        EXPECT_EQ(GXWorkspaceWidgets::actionOf(items[i]), expected[i].action);
        EXPECT_EQ(GXCommandsRouter::tagOf(items[i]), expected[i].tag);
    }
    // The two exports: Save To, in depth-map mode for the 3D photo.
    EXPECT_TRUE(run(window, "saveDocumentTo:", 100));
    // Run after the depth-map export to show that its mode does not stick: the list reads true,
    // then false.
    EXPECT_TRUE(run(window, "saveDocumentTo:"));
    EXPECT_EQ(exports, (QList<bool>{true, false}));

    // A linked design: the button sends it back, as Save does.
    linked = true;
    // Changing the flag notifies nobody, so the button has to be told to ask again. It then has no
    // menu, and a click acts at once.
    window.updateShareServiceButton();
    EXPECT_EQ(window.shareServiceButtonView()->menu(), nullptr);
    EXPECT_TRUE(run(window, "shareServiceButton:"));
    EXPECT_TRUE(run(window, "linkback:"));
    window.shareServiceButtonView()->click();
    EXPECT_TRUE(run(window, "saveDocument:"));
    // One save each from the share command, the link back, the button's click and Save.
    EXPECT_EQ(saves, 4);
}
