// The settings view of a post effect: which inputs get controls, its height,
// the bindings of its rows against a real document window, expanding the
// picture group, the effects pop-over, and the end-to-end road from the
// add-effect menu to the canvas.
#include "Sources/Window/StyleInspector/GXPostEffectSettingsView.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIFilter.h"
#include "Platform/CoreImage/CIImage.h"
#include "Platform/Foundation/Binding.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXCALayer.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXCircularSlider.h"
#include "Sources/Controls/GXGroupControlView.h"
#include "Sources/Controls/GXPopoverContentView.h"
#include "Sources/Controls/GXSharpImageView.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXStereoSlider.h"
#include "Sources/Controls/GXStrokeTableCellView.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Environment/GXValueTransformers.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Filters/GXPropertyDict.h"
#include "Sources/Window/Document/GXCommandTarget.h"
#include "Sources/Window/Document/GXCommandsRouter.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/StyleInspector/GXEffectsPopoverController.h"
#include "Sources/Window/StyleInspector/GXPostEffectCommands.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Tests/Support/TestWorkspace.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

// Only the type changes what the height table expects: an integer number stands as tall as a
// scalar one, at 80, and a boolean takes a switch's 58. The range defaults to 0 to 100, and no
// test passes another.
QVariantMap number(const char* type = "CIAttributeTypeScalar", double minimum = 0, double maximum = 100)
{
    return {{kCIAttributeClass, QStringLiteral("NSNumber")},
            {kCIAttributeType, QString::fromLatin1(type)},
            {kCIAttributeMin, minimum},
            {kCIAttributeMax, maximum}};
}

// An image is told by its class alone, so the map carries neither a type nor a range.
QVariantMap image()
{
    return {{kCIAttributeClass, QStringLiteral("CIImage")}};
}

// Settings of their own for each test.
class GXPostEffectSettingsViewTest : public ::testing::Test
{
protected:
    // The filters and value transformers are registered before a test body can build a window or
    // ask for an effect's inputs. testWorkspaceLocations has to fill defaults as well as return
    // the locations, because setExpanded dereferences it and nothing else here assigns it.
    void SetUp() override
    {
        GXFilterCatalog::registerAll();
        GXValueTransformers::registerNamedValueTransformers();
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults);
        GXWorkspace::setLocations(locations);
    }
    // The pop-over controller is one shared object, and a test's local SettingsWindow is already
    // destroyed when this runs. Closing it keeps a shown pane, and the tag it carries, from
    // reaching the next test. The locations are reset while folder and defaults still exist.
    void TearDown() override
    {
        GXEffectsInspectorController::shared()->close();
        GXWorkspace::setLocations({});
    }
    // Height calculation takes no expanded flag but reads this stored default, and a settings view
    // reads it when it is built. Set it before calling openSettings or asking for a height; a view
    // already open is changed with toggleExpandControls instead.
    void setExpanded(bool expanded) { defaults->setBool(expanded, GXPostEffectSettingsView::expandControlsKey); }

    // Declared before defaults, so it is destroyed after it and the directory is still there while
    // the settings object goes away.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

// A document window over a document with one 2D text layer, selected, and
// the effects given by filter name on it.
struct SettingsWindow
{
    // The order matters: the document gets its layer, the window gets the document, and the layer
    // is selected before the effects go in. Each effect is inserted at the current count, so the
    // list order is the row order. They are added straight to the provider, so updateControls
    // comes last to give the table a row for each of them.
    explicit SettingsWindow(const QStringList& filters = {})
    {
        document.setSize(QSizeF(400, 300));
        std::shared_ptr<GX3Layer> text = GX3Layer::defaultLayer3D(false, document.size());
        text->setSize(QSizeF(200, 80));
        text->setOriginPoint(QPointF(60, 80));
        document.addLayer(text);
        window.resize(1200, 800);
        window.setDocument(&document);
        window.selectedLayersController()->setSelectionIndexes(IndexSet{0});
        for (const QString& filter : filters)
            provider()->addPostEffect(nullptr, filter, filter, provider()->postEffectCount());
        style()->updateControls();
    }
    GX3Layer* layer() { return document.layerAtIndex(0); }
    GX3DataProvider2D* provider() { return layer()->dataProvider2D(); }
    GXStyleController* style() { return window.styleController(); }
    // The id is looked up afresh on each call, so after a deletion the same row can answer with
    // another effect's id. The row must exist, since at() does not accept an index out of range.
    QString id(int row) { return provider()->postEffects().at(row).toMap().value("id").toString(); }
    GXPropertyDict* parameters(int row) { return provider()->parametersForPostEffect(id(row)); }
    // Null when the row has no cell widget or one of another type, so a test that doubts the row
    // should check before using the button.
    GXEffectTableCellView* row(int r)
    {
        return qobject_cast<GXEffectTableCellView*>(style()->effectsDistortionTableView()->cellWidget(r, 0));
    }
    // The settings view of row `r` as the row's button opens it.
    GXPopoverContentView* openSettings(int r)
    {
        // This calls the action method directly with the row's own button as sender, so the tag
        // and effect id the button carries decide what opens. It acts as a toggle: a second call
        // for the row already shown closes the pop-over rather than returning the same view.
        style()->settingsDistortionEffectButton(row(r)->settingsButton());
        GXInspectorViewController* pane = GXEffectsInspectorController::shared()->contentViewController();
        return pane ? qobject_cast<GXPopoverContentView*>(pane->view()) : nullptr;
    }

    // The window is handed a pointer to this document. Members are destroyed in reverse order, so
    // declaring the document first lets it outlive the window.
    GX3Document document;
    GXWindowController window;
};

Binding* bindingOf(QObject* control, const QByteArray& property)
{
    // Only direct children are searched, so a binding that belongs to a control nested inside this
    // one is never returned by mistake. The first match wins, and null means the property is not
    // bound.
    for (Binding* binding : control->findChildren<Binding*>(Qt::FindDirectChildrenOnly))
        if (binding->controlProperty() == property)
            return binding;
    return nullptr;
}

// ---- Inputs and height ---------------------------------------------------------------

TEST_F(GXPostEffectSettingsViewTest, PublicInputsAreNumbersAndImagesButNotThePipelines)
{
    struct Case
    {
        const char* key;
        QVariantMap attributes;
        // False passes a null pointer, which is not the same as an empty map: inputAmount without
        // attributes counts as public, while inputVector with an empty map does not.
        bool withAttributes;
        bool isPublic;
    };
    // The first four keys are refused by name, even where their attributes describe a plain
    // number. For other keys the class decides: numbers and images pass, a colour does not.
    const Case cases[] = {
        {"inputImage", number(), true, false},          {"inputHeight", number(), false, false},
        {"inputDrawScale", number(), true, false},      {"inputEffectsScaleFactor", number(), true, false},
        {"inputAmount", {}, false, true},               {"inputAmount", number(), true, true},
        {"inputTexture", image(), true, true},          {"inputColor", {{kCIAttributeClass, "CIColor"}}, true, false},
        {"inputVector", {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(GXPostEffectSettingsView::isPublicDistortionEffectInputKey(QString::fromLatin1(c.key),
                                                                             c.withAttributes ? &c.attributes : nullptr),
                  c.isPublic);
    }
}

TEST_F(GXPostEffectSettingsViewTest, HeightsFollowTheRowsAndTheExpandedState)
{
    // The pan, rotation, scale and placement keys come along with the picture, as they do for a
    // real texture effect. inputImage has no entry in the attribute map below, so the height must
    // cope with a key that lacks attributes.
    const QStringList texture{"inputImage",    "inputTexture", "inputX_Pan",    "inputY_Pan",
                              "inputRotation", "inputScale",   "inputPlacement"};
    QVariantMap textureAttributes{{"inputTexture", image()},
                                  {"inputX_Pan", number()},
                                  {"inputY_Pan", number()},
                                  {"inputRotation", number()},
                                  {"inputScale", number()},
                                  {"inputPlacement", number("CIAttributeTypeInteger")}};
    struct Case
    {
        const char* what;
        QStringList keys;
        QVariantMap attributes;
        bool expanded;
        double height;
    };
    // Expanding the picture group adds 56, from 200 to 256, the same 34 + 22 that a view built
    // expanded gains in a later test. The inverse switch alone gives 0 because it gets no row of
    // its own but becomes a check box of the picture group. With nothing to show the height stays
    // 0 even when expanded.
    const Case cases[] = {
        {"one number", {"inputImage", "inputAmount"}, {{"inputAmount", number()}}, false, 80},
        {"a picture with its group, collapsed", texture, textureAttributes, false, 200},
        {"a picture with its group, expanded", texture, textureAttributes, true, 256},
        {"a switch", {"inputOn"}, {{"inputOn", number("CIAttributeTypeBoolean")}}, false, 58},
        {"the inverse switch", {"inputInvert"}, {{"inputInvert", number("CIAttributeTypeBoolean")}}, false, 0},
        {"a number that is not scalar", {"inputCount"}, {{"inputCount", number("CIAttributeTypeInteger")}}, false, 80},
        {"nothing to show", {"inputImage", "inputColor"}, {{"inputColor", QVariantMap{{kCIAttributeClass, "CIColor"}}}},
         true, 0},
        {"no inputs", {}, {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set afresh for each case, since the stored default would otherwise carry over from the
        // case before.
        setExpanded(c.expanded);
        EXPECT_DOUBLE_EQ(GXPostEffectSettingsView::settingsViewHeightForInputKeys(c.keys, c.attributes), c.height);
    }
}

// The pop-over's tag equals the row of the effect it shows, so visibleTag is enough to tell which
// effect is being followed.
TEST_F(GXPostEffectSettingsViewTest, AnOpenSettingsPopoverFollowsTheSelectedEffect)
{
    SettingsWindow w({QStringLiteral("GXErosionFilter"), QStringLiteral("GXBlurFilter"), QStringLiteral("GXMaskFilter")});
    GXEffectTableView* table = w.style()->effectsDistortionTableView();
    GXEffectsInspectorController* popover = GXEffectsInspectorController::shared();
    // Selecting through the selection model replaces the previous selection with one whole row and
    // needs no mouse event. It must not open anything by itself; it only moves a pop-over that is
    // already open.
    auto select = [table](int row) {
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    // Closed, it stays closed.
    select(1);
    EXPECT_FALSE(popover->isShown());
    ASSERT_NE(w.openSettings(0), nullptr);
    EXPECT_EQ(popover->visibleTag(), 0);
    select(1);
    EXPECT_TRUE(popover->isShown());
    EXPECT_EQ(popover->visibleTag(), 1);
    GXInspectorViewController* pane = popover->contentViewController();
    ASSERT_NE(pane, nullptr);
    // The tag alone could change while the old pane stayed, so the content is checked too:
    // inputDetails is one of the blur's own inputs.
    EXPECT_NE(pane->view()->findChild<GXGroupControlView*>(QStringLiteral("inputDetails")), nullptr);
    // An effect that is off is not followed.
    w.parameters(2)->setValue(QStringLiteral("Visible"), false);
    select(2);
    // The selection has moved to row 2, but the pop-over keeps showing row 1, neither following
    // nor closing.
    EXPECT_EQ(popover->visibleTag(), 1);
    // Rows rebuilt keep it open; no selection closes it.
    w.style()->updateControls();
    EXPECT_TRUE(popover->isShown());
    table->clearSelection();
    EXPECT_FALSE(popover->isShown());
}

// The effect table's context menu aims the window's effect commands at the
// row it was opened on.
TEST_F(GXPostEffectSettingsViewTest, TheTablesContextMenuRunsTheWindowsEffectCommandsOnItsRow)
{
    SettingsWindow w({QStringLiteral("GXErosionFilter"), QStringLiteral("GXBlurFilter"), QStringLiteral("GXMaskFilter")});
    w.window.show();
    GXEffectTableView* table = w.style()->effectsDistortionTableView();
    auto* menu = table->findChild<QMenu*>(QStringLiteral("effectsContextMenu"));
    ASSERT_NE(menu, nullptr);
    QStringList actions;
    // Each menu item carries its command's name in the property "action", and the comparison below
    // fixes the order as well as the set.
    for (QAction* item : menu->actions())
        actions << QString::fromLatin1(item->property("action").toByteArray());
    EXPECT_EQ(actions, (QStringList{"copyEffect:", "pasteEffect:", "duplicateEffect:", "deleteEffect:"}));

    // Both answers are needed: validateCommand must recognise the command, and the state it fills
    // in must say enabled.
    auto enabled = [&w](const char* action) {
        GXCommandState state;
        return w.window.validateCommand(action, state) && state.enabled;
    };
    // No row has been clicked yet, so the commands that work on a clicked row have no target.
    EXPECT_FALSE(enabled("deleteEffect:"));
    // The vertical middle of row 1, so the point lies well inside that row whatever height the
    // style gives it.
    const int y = table->rowViewportPosition(1) + table->rowHeight(1) / 2;
    // Emitting the signal stands in for a right click. The handler finds the row under the point
    // and stores it as a property of the table, where the window's commands look it up.
    emit table->customContextMenuRequested(QPoint(4, y));
    EXPECT_EQ(table->property(GXPostEffectCommands::clickedRowProperty).toInt(), 1);
    menu->hide();
    // Hiding the menu must not forget the row at once, because the command is carried out only
    // after the menu has gone. A reset made directly on hiding would leave deleteEffect: without a
    // target here.
    EXPECT_TRUE(enabled("deleteEffect:"));
    // Taken before the deletion, as the rows close up afterwards. Both remaining ids are compared
    // with it, which proves that the clicked effect went and not merely one of the three.
    const QString blur = w.id(1);
    w.window.performCommand("deleteEffect:", nullptr);
    ASSERT_EQ(w.provider()->postEffectCount(), 2);
    EXPECT_NE(w.id(0), blur);
    EXPECT_NE(w.id(1), blur);
    // The row is forgotten once the menu's command has run.
    QCoreApplication::processEvents();
    // The reset waits for the event loop, hence the processEvents call before this check. A value
    // of -1 means no clicked row, which disables copying but leaves adding enabled, since adding
    // needs no row.
    EXPECT_EQ(table->property(GXPostEffectCommands::clickedRowProperty).toInt(), -1);
    EXPECT_FALSE(enabled("copyEffect:"));
    EXPECT_TRUE(enabled(GXPostEffectCommands::addEffectAction.constData()));
}

// ---- Views ---------------------------------------------------------------------------

TEST_F(GXPostEffectSettingsViewTest, BlurRowsAreBoundToTheEffectWithUndo)
{
    // Fixed to collapsed so that the view's height and the height computed below rest on the same
    // state.
    setExpanded(false);
    SettingsWindow w({QStringLiteral("GXBlurFilter")});
    ASSERT_NE(w.row(0), nullptr);
    // The window is never shown in this test, so isVisible would be false for any child. isHidden
    // asks only whether the button itself was hidden.
    EXPECT_FALSE(w.row(0)->settingsButton()->isHidden());
    GXPopoverContentView* view = w.openSettings(0);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(GXEffectsInspectorController::shared()->isShown());
    EXPECT_EQ(view->width(), 208);
    const GXPostEffectSettingsView::Inputs inputs = GXPostEffectSettingsView::inputsOfEffect(w.provider(), 0);
    EXPECT_DOUBLE_EQ(view->height(), GXPostEffectSettingsView::settingsViewHeightForInputKeys(inputs.keys, inputs.attributes));

    // One picture group, one slider per number, the inverse as the group's check box.
    auto* texture = view->findChild<GXGroupControlView*>(QStringLiteral("inputTexture"));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(view->expandGroupControlView(), texture);
    EXPECT_EQ(texture->imageView()->dataRef(), QStringLiteral("Masks/clouds.jpg"));
    EXPECT_NE(texture->expandControlsButton(), nullptr);
    for (const char* key : {"inputAmount", "inputDetails", "inputScale"})
        EXPECT_NE(view->findChild<GXGroupControlView*>(QString::fromLatin1(key)), nullptr) << key;
    // Pan has no row of its own: its fields sit inside the picture group, where the placement
    // check below reaches them through xPanTextField and stereoSlider.
    EXPECT_EQ(view->findChild<GXGroupControlView*>(QStringLiteral("inputX_Pan")), nullptr);
    EXPECT_EQ(view->findChild<GXCheckBox*>(QStringLiteral("inputInvert")), nullptr);

    auto* amount = view->findChild<GXGroupControlView*>(QStringLiteral("inputAmount"));
    EXPECT_DOUBLE_EQ(amount->slider()->doubleValue(), w.parameters(0)->value("inputAmount").toDouble());
    Binding* binding = bindingOf(amount->slider(), "value");
    ASSERT_NE(binding, nullptr);
    // Writing through the slider's binding takes the road a drag would take. The value has to
    // reach the effect's parameters and come back to the text field, which is bound to the same
    // input.
    ASSERT_TRUE(binding->setValue(61.0));
    EXPECT_DOUBLE_EQ(w.parameters(0)->value("inputAmount").toDouble(), 61.0);
    EXPECT_DOUBLE_EQ(amount->textField()->value().toDouble(), 61.0);
    w.document.undoManager()->undo();
    // One undo must take back the whole change. 23 is the amount a newly added blur starts with,
    // as nothing else has set it in this test.
    EXPECT_DOUBLE_EQ(w.parameters(0)->value("inputAmount").toDouble(), 23.0);

    // Scale, pan and rotation follow the placement: pan and scale for fit
    // and tile, rotation for tile only.
    auto* scale = view->findChild<GXGroupControlView*>(QStringLiteral("inputScale"));
    struct Placement
    {
        int tag;
        bool scaleAndPan;
        bool rotation;
    };
    // The tags run from the most permissive placement to the least: 4 is tile with all controls
    // on, 1 is fit and loses rotation, and 3 loses scale and pan too. The parameter is written
    // directly while the view is open, so the controls must follow without being rebuilt.
    for (const Placement& p : {Placement{4, true, true}, Placement{1, true, false}, Placement{3, false, false}}) {
        SCOPED_TRACE(p.tag);
        w.parameters(0)->setValue(QStringLiteral("inputPlacement"), p.tag);
        EXPECT_EQ(scale->slider()->isEnabled(), p.scaleAndPan);
        EXPECT_EQ(texture->xPanTextField()->isEnabled(), p.scaleAndPan);
        EXPECT_EQ(texture->stereoSlider()->isEnabled(), p.scaleAndPan);
        EXPECT_EQ(texture->circularSlider()->isEnabled(), p.rotation);
        EXPECT_EQ(texture->rotationTextField()->isEnabled(), p.rotation);
    }
}

TEST_F(GXPostEffectSettingsViewTest, TheBrushTurnsItsDialDirectlyAndHasNoPanFields)
{
    SettingsWindow w({QStringLiteral("GXBrushFilter"), QStringLiteral("GXBlurFilter")});
    // Opening row 1 while row 0 is shown replaces the pane instead of closing it, since the sender
    // is a different button.
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        w.parameters(row)->setValue(QStringLiteral("inputRotation"), 90.0);
        GXPopoverContentView* view = w.openSettings(row);
        ASSERT_NE(view, nullptr);
        auto* texture = view->findChild<GXGroupControlView*>(QStringLiteral("inputTexture"));
        ASSERT_NE(texture, nullptr);
        ASSERT_NE(texture->circularSlider(), nullptr);
        // The parameter is in degrees and the dial in radians. For the brush 90 degrees gives
        // pi/2, about 1.571; for the blur the direction is reversed, so the dial stands at 2 pi -
        // pi/2 = 3 pi/2, about 4.712.
        const double expected = row == 0 ? std::numbers::pi / 2 : 3 * std::numbers::pi / 2;
        EXPECT_NEAR(texture->circularSlider()->doubleValue(), expected, 1e-6);
        const bool pan = row == 1;
        // Pan fields are what the group expands to show. Without them there is neither an expand
        // button nor a group for the view to expand, so callers must allow for null in both.
        EXPECT_EQ(texture->expandControlsButton() != nullptr, pan);
        EXPECT_EQ(view->expandGroupControlView() != nullptr, pan);
    }
}

TEST_F(GXPostEffectSettingsViewTest, TheSettingsButtonOpensAndThenClosesAndFollowsTheSwitch)
{
    SettingsWindow w({QStringLiteral("GXErosionFilter"), QStringLiteral("GXMaskFilter")});
    // Row 1 is used rather than row 0, so a tag left at zero would be noticed.
    QAbstractButton* button = w.row(1)->settingsButton();
    EXPECT_EQ(GXCommandsRouter::tagOf(button), 1);
    EXPECT_TRUE(button->isEnabled());
    GXEffectsInspectorController* popover = GXEffectsInspectorController::shared();
    ASSERT_NE(w.openSettings(1), nullptr);
    EXPECT_TRUE(popover->isShown());
    EXPECT_EQ(popover->visibleTag(), 1);
    EXPECT_EQ(w.style()->effectsDistortionTableView()->currentRow(), 1);
    // The same button that opened the pop-over must not open it again, which is what turns its
    // next press into a close.
    EXPECT_FALSE(popover->shouldShowPopoverForSender(button));
    w.style()->settingsDistortionEffectButton(button);
    EXPECT_FALSE(popover->isShown());
    // A closed pop-over reports -1, because 0 is a valid tag: that of the first row.
    EXPECT_EQ(popover->visibleTag(), -1);

    // An effect that is off cannot be set.
    w.row(1)->visibleCheckButton()->click();
    EXPECT_FALSE(button->isEnabled());
    // An effect that has gone opens nothing.
    button->setProperty("representedObject", QStringLiteral("{GXMaskFilter}gone"));
    // The button names its effect by the id in representedObject. That id now matches no effect,
    // and the call is made directly, so the button's disabled state is not what stops it.
    w.style()->settingsDistortionEffectButton(button);
    EXPECT_FALSE(popover->isShown());
}

TEST_F(GXPostEffectSettingsViewTest, ExpandingTwiceRestoresThePopoverAndFlipsTheDefaultAlways)
{
    // A known starting value, since the test counts flips: true after one, false after two.
    setExpanded(false);
    SettingsWindow w({QStringLiteral("GXDistortionFilter")});
    // Without a pop-over the default flips all the same.
    w.style()->toggleExpandControls(nullptr);
    EXPECT_TRUE(defaults->boolForKey(GXPostEffectSettingsView::expandControlsKey));
    w.style()->toggleExpandControls(nullptr);
    EXPECT_FALSE(defaults->boolForKey(GXPostEffectSettingsView::expandControlsKey));

    GXPopoverContentView* view = w.openSettings(0);
    ASSERT_NE(view, nullptr);
    GXEffectsInspectorController* popover = GXEffectsInspectorController::shared();
    const QSize before = popover->contentSize();
    GXGroupControlView* group = view->expandGroupControlView();
    ASSERT_NE(group, nullptr);
    // Kept so that the second toggle can be checked against the exact starting height and not only
    // for having shrunk.
    const int collapsed = group->height();
    w.style()->toggleExpandControls(group->expandControlsButton());
    // An open pop-over grows by 57 when toggled, while a view built expanded is 34 + 22 = 56
    // taller than a collapsed one. The width stays as it is.
    EXPECT_EQ(popover->contentSize(), before + QSize(0, 57));
    EXPECT_EQ(group->height(), int(GXGroupControlView::kShownHeight));
    EXPECT_TRUE(defaults->boolForKey(GXPostEffectSettingsView::expandControlsKey));
    w.style()->toggleExpandControls(group->expandControlsButton());
    EXPECT_EQ(popover->contentSize(), before);
    EXPECT_EQ(group->height(), collapsed);
    EXPECT_FALSE(defaults->boolForKey(GXPostEffectSettingsView::expandControlsKey));

    // Built expanded, the view is taller by the expanded rows.
    popover->close();
    // The pop-over was closed first because openSettings would otherwise toggle the shown row
    // shut. The default is set before opening, as the view reads it while being built.
    setExpanded(true);
    GXPopoverContentView* expanded = w.openSettings(0);
    ASSERT_NE(expanded, nullptr);
    EXPECT_EQ(expanded->height(), before.height() + 34 + 22);
}

// The effect buttons of the other sections open their panes for the
// window; the same button closes; unchecking the button 100 above the shown
// pop-over's tag closes it.
TEST_F(GXPostEffectSettingsViewTest, EffectButtonsCloseThePopoverOfTheirTag)
{
    SettingsWindow w;
    GXEffectsInspectorController* popover = GXEffectsInspectorController::shared();
    // Indexed by tag - 1, so the order here must match the tags 1 to 4.
    const char* identifiers[] = {"SHADOW_ID", "GLOW_ID", "INNER_SHADOW_ID", "STROKE_ID"};
    for (int tag : {1, 2, 3, 4}) {
        SCOPED_TRACE(tag);
        // A new button for each tag. The second call closes the pop-over before the button is
        // destroyed at the end of the round, so the next tag starts from a closed pop-over.
        QPushButton button;
        button.setProperty("tag", tag);
        w.style()->popoverEffectsInspectorButton(&button);
        ASSERT_TRUE(popover->isShown());
        ASSERT_NE(popover->contentViewController(), nullptr);
        EXPECT_EQ(popover->contentViewController()->identifier(), QLatin1String(identifiers[tag - 1]));
        EXPECT_EQ(popover->contentViewController()->windowController(), &w.window);
        w.style()->popoverEffectsInspectorButton(&button);
        EXPECT_FALSE(popover->isShown());
    }
    QPushButton shadow;
    shadow.setProperty("tag", 1);
    // Opened directly with a bare pane, so only the sender's tag, 1, is known to the pop-over when
    // the checkable buttons are tried on it.
    popover->togglePopoverWithViewController(new GXInspectorViewController(new QWidget()), &shadow);
    ASSERT_TRUE(popover->isShown());
    QPushButton other;
    other.setCheckable(true);
    // 102 - 100 = 2 does not match the shown tag 1, so this button leaves the pop-over open even
    // though it is unchecked.
    other.setProperty("tag", 102);
    w.style()->popoverEffectsInspectorButton(&other);
    EXPECT_TRUE(popover->isShown());
    QPushButton mine;
    mine.setCheckable(true);
    mine.setChecked(true);
    // 101 - 100 = 1 matches the shown tag. While the button is checked the pop-over still stays
    // open; both the matching tag and the unchecked state are needed to close it.
    mine.setProperty("tag", 101);
    w.style()->popoverEffectsInspectorButton(&mine);
    EXPECT_TRUE(popover->isShown());
    mine.setChecked(false);
    w.style()->popoverEffectsInspectorButton(&mine);
    EXPECT_FALSE(popover->isShown());
}

// The texts a person reads in a view: captions, titles, field texts and the
// names read out for the controls, of the view and every widget it shows.
QStringList visibleTexts(QWidget* root)
{
    QStringList texts;
    // findChildren leaves out the widget it is called on, so the root is put in front by hand.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : std::as_const(widgets)) {
        // isVisibleTo asks whether the widget would show if the root did, so the helper works in a
        // window that was never shown, yet still skips controls hidden on purpose.
        if (widget != root && !widget->isVisibleTo(root))
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << button->text();
        else if (auto* field = qobject_cast<QLineEdit*>(widget))
            texts << field->text();
        // Read for every widget, whatever its kind, since sliders and image wells have no text but
        // still have a name that is read out.
        texts << widget->accessibleName();
    }
    // Widgets without text or name add empty strings. Without this the caller's check that some
    // text was found could pass on blanks alone.
    texts.removeAll(QString());
    return texts;
}

// Every post effect's settings name its inputs in words: no control shows
// or reads out an input's key ("inputTexture", "inputAmount", ...).
TEST_F(GXPostEffectSettingsViewTest, SettingsShowDisplayNamesNotInputKeys)
{
    const QStringList effects{"GXDistortionFilter",   "GXSideDistortionFilter", "GXRoundnessFilter", "GXBrushFilter",
                              "GXOuterDefectsFilter", "GXErosionFilter",        "GXMaskFilter",      "GXBlurFilter"};
    for (const QString& effect : effects) {
        SCOPED_TRACE(effect.toStdString());
        // A new window for each effect, so the effect under test is always row 0.
        SettingsWindow w({effect});
        GXPopoverContentView* view = w.openSettings(0);
        ASSERT_NE(view, nullptr);
        const QStringList keys = GXPostEffectSettingsView::inputsOfEffect(w.provider(), 0).keys;
        // With an empty key list the comparison below would pass without proving anything.
        ASSERT_FALSE(keys.isEmpty());
        const QStringList texts = visibleTexts(view);
        EXPECT_FALSE(texts.isEmpty());
        for (const QString& text : texts) {
            EXPECT_FALSE(keys.contains(text)) << text.toStdString();
            // Catches keys that are missing from the list too: in "inputX_Pan" the character at
            // index 5 is the capital X. An ordinary word such as "inputs" passes, and the size
            // check keeps at(5) within the text.
            EXPECT_FALSE(text.startsWith(QLatin1String("input")) && text.size() > 5 && text.at(5).isUpper())
                << text.toStdString();
        }
        GXEffectsInspectorController::shared()->close();
    }
}

// The name depends only on the two arguments, so this test needs no workspace or window and does
// without the fixture.
TEST(GXPostEffectSettingsViewNames, DisplayNameIsTheAttributesElseTheKeyInWords)
{
    struct Case
    {
        const char* key;
        const char* displayName;
        const char* expected;
    };
    // A given display name wins. Otherwise "input" is dropped when a capital follows, underscores
    // become spaces and a space goes before an inner capital: inputMinValue gives "Min Value". A
    // bare "input" and "inputs" stay as they are, as no capital follows the prefix.
    const Case cases[] = {{"inputLevel", "Brightness", "Brightness"}, {"inputTexture", "", "Texture"},
                          {"inputX_Pan", "", "X Pan"},                {"inputMinValue", "", "Min Value"},
                          {"X_Pan", "", "X Pan"},                     {"input", "", "input"},
                          {"inputs", "", "inputs"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        QVariantMap attributes;
        // An empty name leaves the attribute out altogether, so these cases test a missing entry
        // and not a blank one.
        if (*c.displayName)
            attributes.insert(kCIAttributeDisplayName, QString::fromLatin1(c.displayName));
        EXPECT_EQ(GXPostEffectSettingsView::displayNameOfInput(QString::fromLatin1(c.key), attributes),
                  QString::fromLatin1(c.expected));
    }
}

// The texture wells ask the window's texture browser.
struct RecordingBrowser : GXTextureBrowser
{
    void showTexturesOfKind(const QString& kind, const QPoint&, QObject* delegate, QWidget* sender) override
    {
        // The three lists grow together, so the same index in each describes one call. The
        // position is not recorded.
        kinds << kind;
        delegates << delegate;
        senders << sender;
    }
    QStringList kinds;
    QList<QObject*> delegates;
    QList<QWidget*> senders;
};

TEST_F(GXPostEffectSettingsViewTest, TextureWellsAskTheTextureBrowser)
{
    SettingsWindow w({QStringLiteral("GXSideDistortionFilter")});
    RecordingBrowser browser;
    w.style()->setTextureBrowser(&browser);
    GXPopoverContentView* view = w.openSettings(0);
    ASSERT_NE(view, nullptr);
    auto* texture = view->findChild<GXGroupControlView*>(QStringLiteral("inputTexture"));
    ASSERT_NE(texture, nullptr);
    GXSharpImageView* well = texture->imageView();
    // The effect's id, a dot and the parameter's key together tell whoever receives the well which
    // parameter of which effect a chosen texture belongs to.
    EXPECT_EQ(well->property("representedObject").toString(), w.id(0) + QStringLiteral(".inputTexture_dataRef"));
    emit well->action();
    // Exactly one request, and an assertion rather than an expectation because first() needs a
    // list that is not empty.
    ASSERT_EQ(browser.kinds.size(), 1);
    EXPECT_EQ(browser.kinds.first(), QStringLiteral("DISTORTION_EFFECT_TEXTURE_MAPS"));
    // The window controller is passed as the delegate, while the well is only the sender.
    EXPECT_EQ(browser.delegates.first(), &w.window);
    EXPECT_EQ(browser.senders.first(), well);
    // A texture the browser sets shows in the well.
    w.parameters(0)->setValue(QStringLiteral("inputTexture_dataRef"), QStringLiteral("Masks/Mask13.jpg"));
    EXPECT_EQ(well->dataRef(), QStringLiteral("Masks/Mask13.jpg"));
}

} // namespace

namespace {

// The largest difference of any channel (premultiplied), and how many
// pixels of `expected` are more than faintly covered.
std::pair<int, int> compareSettings(const QImage& actual, const QImage& expected)
{
    // Both pictures are brought to one premultiplied format, so channels compare like with like
    // and the colour of a nearly transparent pixel weighs little.
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int worst = 0;
    int covered = 0;
    // The loop runs over the size of `expected`, so `actual` must be at least as large. The test
    // asserts equal sizes before its first comparison.
    for (int y = 0; y < b.height(); ++y) {
        for (int x = 0; x < b.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            // The comparison adds 1 or 0. More than 40 of 255 in alpha counts as covered, which
            // leaves out the faint outer edge of a blur.
            covered += qAlpha(q) > 40;
        }
    }
    return {worst, covered};
}

// Blur added to a text layer from the add-effect menu and raised in its
// settings: the canvas shows what the layer exports.
TEST_F(GXPostEffectSettingsViewTest, BlurFromTheMenuRaisedInTheSettingsShowsOnTheCanvasAsExported)
{
    SettingsWindow w;
    w.window.show();
    // Actual size, so that the layer's pixels lie on whole output pixels.
    w.window.editView()->setCurrentScale(1.0);
    // The item is found by the filter id in its data, not by its caption, so the test does not
    // depend on the wording or order of the menu.
    QAction* blur = nullptr;
    for (QAction* item : w.style()->distortionEffectsMenu()->actions())
        if (item->data().toMap().value("id") == QStringLiteral("GXBlurFilter"))
            blur = item;
    ASSERT_NE(blur, nullptr);
    blur->trigger();
    ASSERT_EQ(w.provider()->postEffectCount(), 1);
    EXPECT_EQ(w.document.undoManager()->undoActionName(), QStringLiteral("Add Effect"));

    GXPopoverContentView* view = w.openSettings(0);
    ASSERT_NE(view, nullptr);
    auto* amount = view->findChild<GXGroupControlView*>(QStringLiteral("inputAmount"));
    ASSERT_NE(amount, nullptr);
    GXTextField* field = amount->textField();
    field->setFocus();
    // Selected first so that the typed digits replace the old amount instead of being added to it.
    // The Return key then commits the edit.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("90"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(w.parameters(0)->value("inputAmount").toDouble(), 90.0);

    GXView* canvas = w.window.editView();
    auto* display = qobject_cast<GXCALayer*>(canvas->findDrawingLayerForGXLayer(w.layer()));
    ASSERT_NE(display, nullptr);
    // The effect's margin lies around the layer: moved so that the display
    // layer starts on a whole pixel, the two pictures share their grid.
    const QPointF start = display->position();
    // The layer moves by the fraction that is missing to a whole number: a display layer starting
    // at 12.3 would move it by 12 - 12.3 = -0.3. The move is at most half a unit each way.
    w.layer()->setOriginPoint(w.layer()->originPoint() + QPointF(std::round(start.x()) - start.x(),
                                                                 std::round(start.y()) - start.y()));
    // The layer itself was placed at 60, so a display layer starting further left shows that room
    // was made for the blur.
    EXPECT_LT(display->position().x(), 60.0);
    // Rendering may finish later than the request for it, so pending renders are waited for before
    // the contents are read. Without that the picture could be missing or out of date.
    display->displayIfNeeded();
    GXCALayer::finishPendingRenders();
    const QImage shown = display->contents();
    ASSERT_FALSE(shown.isNull());
    const double scale = display->contentsScale();
    // The export in output pixels, where the display layer's picture lies.
    const QRectF output(QPointF(0, 0), w.document.size() * scale);
    // The clear background, cropped to the whole document in pixels, gives the export a fixed
    // extent: at a scale of 2 the 400 by 300 document becomes 800 by 600.
    const CIImage exported = GX3LayerExport::exportImageWithRect(*w.layer(), QRectF(), scale, CIImage::imageWithColor(CIColor(0, 0, 0, 0)).imageByCroppingToRect(output));
    // The position is in document units and needs the scale, whereas the size of the shown picture
    // is already in pixels.
    const QRectF place(display->position() * scale, QSizeF(shown.size()));
    // Exact equality is meant. On a fractional position the two pictures would be sampled at
    // different points, and the comparison would measure that shift.
    ASSERT_EQ(place.x(), std::round(place.x()));
    ASSERT_EQ(place.y(), std::round(place.y()));
    const QImage expected = CIContext().createImage(exported, place);
    ASSERT_EQ(expected.size(), shown.size());
    const auto [worst, covered] = compareSettings(shown, expected);
    // Two steps of 255 leave room for rounding between the two ways of rendering. The count of
    // covered pixels then makes sure that two empty pictures cannot pass as equal.
    EXPECT_LE(worst, 2);
    EXPECT_GT(covered, 500);

    // The blur shows: the same layer without it exports other pixels.
    w.parameters(0)->setValue(QStringLiteral("Visible"), false);
    // Same rectangle, scale and background as before, with only the effect switched off, so a
    // difference above 40 can come from the blur alone.
    const CIImage plain = GX3LayerExport::exportImageWithRect(*w.layer(), QRectF(), scale, CIImage::imageWithColor(CIColor(0, 0, 0, 0)).imageByCroppingToRect(output));
    EXPECT_GT(compareSettings(CIContext().createImage(plain, place), expected).first, 40);
    w.parameters(0)->setValue(QStringLiteral("Visible"), true);

    // Undone, the amount and then the effect go; the display layer shrinks
    // back to the layer without the effect's margin.
    const double grown = display->bounds().width();
    // The first undo must reach the typed amount, so moving the layer and switching Visible above
    // must not have left undo steps of their own.
    w.document.undoManager()->undo();
    EXPECT_DOUBLE_EQ(w.parameters(0)->value("inputAmount").toDouble(), 23.0);
    w.document.undoManager()->undo();
    EXPECT_EQ(w.provider()->postEffectCount(), 0);
    // The display layer found at the start is still in use here, so it must survive the undo and
    // be resized in place. At least 20 of the added width has to go again.
    EXPECT_LT(display->bounds().width(), grown - 20);
}

} // namespace
