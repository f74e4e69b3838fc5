/*
 * Drives the one shared quick inspector through document windows and checks which panels it shows,
 * what its controls write and what undo gives back. FreeInspectorWindow builds a document with
 * selected text layers and opens the pop-over for them. The fixture closes and unbinds the
 * inspector after each test, because it outlives the windows it serves. A typical test shows a
 * panel by identifier, moves a control, then reads the layer or document and the undo manager.
 * Some tests show the whole window and compare canvas images taken before the edit, after it and
 * after Ctrl+Z.
 */
#include "Sources/Window/QuickInspector/GXFreeInspectorController.h"

#include "Platform/Foundation/Binding.h"
#include "Platform/Foundation/IndexSet.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXCALayer.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Controls/GXGroupControlView.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXStepper.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GXLayersController.h"
#include "Sources/Core3/Shading/GX3ShaderUnit.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3MaskUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXValueTransformers.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/QuickInspector/GXFreeInspectorLayout.h"
#include "Sources/Window/StyleInspector/GXTextInspectorController.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/AppearanceTestSupport.h"
#include "Tests/Support/TestWorkspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QToolButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A document window over a document with `count` 2D text layers, all
// selected, each with the effects given by filter name.
struct FreeInspectorWindow
{
    explicit FreeInspectorWindow(int count = 1, const QList<QStringList>& filters = {}, bool threeD = false)
    {
        document.setSize(QSizeF(400, 300));
        for (int i = 0; i < count; ++i) {
            std::shared_ptr<GX3Layer> text = GX3Layer::defaultLayer3D(threeD, document.size());
            text->setSize(QSizeF(200, 80));
            // Layers are placed 100 points apart so that they do not overlap: with a height of 80,
            // the first spans 40 to 120 and the second 140 to 220.
            text->setOriginPoint(QPointF(60, 40 + 100 * i));
            document.addLayer(text);
        }
        window.resize(1200, 800);
        window.setDocument(&document);
        IndexSet all;
        for (int i = 0; i < count; ++i)
            all.insert(i);
        // The selection can only be set once the window has its document, as the indexes refer to
        // that document's layers. The inspector's controls edit whatever is selected here.
        window.selectedLayersController()->setSelectionIndexes(all);
        // `filters` may be shorter than `count`; the layers past its end get no effects. Each
        // effect is inserted at the current effect count, that is at the end, so the order of the
        // names is the order of the effects.
        for (int i = 0; i < count && i < filters.size(); ++i) {
            for (const QString& filter : filters.at(i))
                provider(i)->addPostEffect(nullptr, filter, filter, provider(i)->postEffectCount());
        }
        button = new QPushButton(QStringLiteral("Show"), &window);
        button->setGeometry(10, 10, 40, 20);
    }
    GX3Layer* layer(int i = 0) { return document.layerAtIndex(i); }
    GX3DataProvider2D* provider(int i = 0) { return layer(i)->dataProvider2D(); }
    GXFreeInspectorController* show(const QStringList& identifiers)
    {
        // Asking for the inspector by window makes this window the one it serves. Calling show()
        // on a second FreeInspectorWindow therefore moves the shared inspector, with its bindings,
        // over to that window.
        GXFreeInspectorController* inspector =
            GXFreeInspectorController::sharedInspectorControllerForWindowController(&window);
        inspector->showRelativeToRect(button->geometry(), identifiers, &window);
        return inspector;
    }

    // The document is declared before the window so that it is destroyed after it; the window
    // holds a plain pointer to the document. Swapping the two members would leave the window with
    // a dangling pointer while it is torn down.
    GX3Document document;
    GXWindowController window;
    QPushButton* button = nullptr;
};

class GXFreeInspectorControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Filters and value transformers are registered by name, and the tests go on to add
        // effects by filter name, so this comes before any window is built.
        GXFilterCatalog::registerAll();
        GXValueTransformers::registerNamedValueTransformers();
        GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults, TestBundle::Own));
    }
    void TearDown() override
    {
        // The inspector is shared with the following tests, so the pop-over, the served window and
        // the colourise sliders are released one by one. A leftover window or binding would change
        // what the next test sees.
        inspector()->close();
        inspector()->setWindowController(nullptr);
        inspector()->bindColorizeSliders(nullptr);
        GXWorkspace::setLocations({});
    }
    static GXFreeInspectorController* inspector() { return GXFreeInspectorController::sharedInspectorController(); }
    // The mean lightness of what the pop-over shows.
    static double shownLightness()
    {
        const QImage shown = inspector()->inspectorPopover()->grab().toImage();
        double sum = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x)
                sum += shown.pixelColor(x, y).lightnessF();
        }
        // The mean runs from 0 for black to 1 for white. An empty grab gives -1, which also keeps
        // the division by a pixel count of zero from being reached.
        return shown.isNull() ? -1 : sum / (double(shown.width()) * shown.height());
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

// A style designed with a drop shadow offers it, switched off here.
void freeInspectorOfferShadow(GX3StyleUnit2D* style)
{
    // The order matters: the style's properties are written back while the shadow is on, which is
    // what makes the panel offer it. Switching it off afterwards leaves the offer in place, so a
    // test can start with a box that is visible and enabled but not checked.
    style->setIsShadow(true);
    style->setProperties(style->properties());
    style->setIsShadow(false);
}

} // namespace

TEST_F(GXFreeInspectorControllerTest, EveryIdentifierOfTheTableHasAPanel)
{
    FreeInspectorWindow w;
    for (const QString& identifier : GXFreeInspectorLayout::knownIdentifiers()) {
        // The distortion panel is built from the effects of the selected layers, and this window's
        // layer has none, so there would be no panel to find. It has tests of its own further
        // down.
        if (identifier == GXFreeInspectorLayout::kDistortion)
            continue;
        w.show({identifier});
        EXPECT_TRUE(inspector()->isVisible()) << identifier.toStdString();
        ASSERT_EQ(inspector()->shownPanels().size(), 1) << identifier.toStdString();
        EXPECT_EQ(inspector()->shownPanels().first(), inspector()->panelForIdentifier(identifier));
        // Closed after each round, so that the visibility check of the next identifier proves that
        // its own show opened the pop-over.
        inspector()->close();
    }
}

TEST_F(GXFreeInspectorControllerTest, ThreePanelsStackWithTheFirstOnTopAndSeparatorsAboveTheBottomOne)
{
    FreeInspectorWindow w;
    w.show({"COLOR", "EFFECTS_2D", "MASK_2D"});
    const QList<QWidget*> panels = inspector()->shownPanels();
    ASSERT_EQ(panels.size(), 3);
    QWidget* color = inspector()->panelForIdentifier("COLOR");
    QWidget* effects = inspector()->panelForIdentifier("EFFECTS_2D");
    QWidget* mask = inspector()->panelForIdentifier("MASK_2D");
    // The first identifier sits at y 0 and the next starts where it ends. The last panel is
    // checked from the other side: its lower edge must meet the container's height, so the
    // container has neither a gap below the stack nor a cut-off panel.
    EXPECT_EQ(color->y(), 0);
    EXPECT_EQ(effects->y(), color->height());
    EXPECT_EQ(mask->y() + mask->height(), inspector()->inspectorContainerView()->height());
    // The separators are the panels' own bottom lines. The lowest panel has nothing below it to be
    // separated from and must draw none, which depends on its place in this request and not on the
    // panel itself.
    EXPECT_TRUE(static_cast<GXBackgroundView*>(color)->drawsBottomLine());
    EXPECT_TRUE(static_cast<GXBackgroundView*>(effects)->drawsBottomLine());
    EXPECT_FALSE(static_cast<GXBackgroundView*>(mask)->drawsBottomLine());
    EXPECT_EQ(inspector()->inspectorContainerView()->width(), GXFreeInspectorController::kContentWidth);
    EXPECT_EQ(inspector()->inspectorScrollView()->verticalScrollBar()->value(), 0);
}

TEST_F(GXFreeInspectorControllerTest, TransformAndTexturePanelsTakeTheirHeights)
{
    FreeInspectorWindow w;
    w.show({"TRANSFORM"});
    EXPECT_EQ(inspector()->panelForIdentifier("TRANSFORM")->height(), 169);
    w.show({"TEXTURE_2D"});
    EXPECT_EQ(inspector()->panelForIdentifier("TEXTURE_2D")->height(), 219);
}

TEST_F(GXFreeInspectorControllerTest, TheTextRequestShowsTheTextPanelAndOneViewShowsAlone)
{
    FreeInspectorWindow w;
    inspector()->setWindowController(&w.window);
    // The identifiers passed in are not those of the text panel, yet the text panel must come up
    // alone. They do not add panels of their own to this kind of request.
    inspector()->showTextInspectorWithIdentifiers({"COLOR", "MASK_2D"}, QRect(10, 10, 40, 20), &w.window);
    ASSERT_EQ(inspector()->shownPanels().size(), 1);
    EXPECT_EQ(inspector()->shownPanels().first(), inspector()->panelForIdentifier("TEXT"));

    // The view is made without a parent and lent to the inspector. The container takes its size,
    // 150 by 90, instead of the usual content width. The test closes the pop-over before it
    // deletes the view, so the inspector is not left showing a deleted widget.
    auto* view = new QWidget;
    view->resize(150, 90);
    inspector()->showRelativeToRect(QRect(10, 10, 40, 20), view, QSize(), &w.window);
    EXPECT_TRUE(inspector()->isVisible());
    EXPECT_EQ(inspector()->shownPanels(), QList<QWidget*>{view});
    EXPECT_EQ(inspector()->inspectorContainerView()->size(), QSize(150, 90));
    inspector()->close();
    delete view;
}

TEST_F(GXFreeInspectorControllerTest, TheFactorSlidersShowTheCurrentLayersFactors)
{
    FreeInspectorWindow w;
    // Set before the panel is shown, so the slider has to read it from the layer. 0.4 has no exact
    // single precision value; the stored number is about 0.400000006, which is why the check
    // compares with double(0.4f) and would fail against 0.4.
    w.layer()->transformUnit2D()->setFactor1(0.4);
    w.show({"TRANSFORM"});
    // The factor is held in single precision, as it is archived.
    EXPECT_DOUBLE_EQ(inspector()->transformFactor1Slider()->doubleValue(), double(0.4f));
}

TEST_F(GXFreeInspectorControllerTest, EmptyAndUnknownListsShowNothing)
{
    FreeInspectorWindow w;
    // Two ways to end up without a panel: an empty list, and names that match nothing. "color"
    // differs from the valid "COLOR" by case alone, so the lookup is case sensitive. The container
    // keeps a width of 227 but has no height.
    for (const QStringList& identifiers : {QStringList{}, QStringList{"color", "NOPE"}}) {
        w.show(identifiers);
        EXPECT_FALSE(inspector()->isVisible());
        EXPECT_TRUE(inspector()->shownPanels().isEmpty());
        EXPECT_EQ(inspector()->inspectorContainerView()->size(), QSize(227, 0));
    }
}

TEST_F(GXFreeInspectorControllerTest, ShadowBoxTurnsTheLayersShadowOnAsOneUndoStep)
{
    FreeInspectorWindow w;
    GX3StyleUnit2D* style = w.layer()->styleUnit2D();
    freeInspectorOfferShadow(style);
    ASSERT_FALSE(style->isShadow());
    w.show({"EFFECTS_2D"});
    GXCheckBox* shadow = inspector()->effects2DShadowButton();
    ASSERT_TRUE(shadow->isVisible());
    ASSERT_TRUE(shadow->isEnabled());
    // The click goes to the left end of the control, where a check box has its box, at half its
    // height. A click in the middle of a wide control could land beside the box and its caption.
    QTest::mouseClick(shadow, Qt::LeftButton, {}, QPoint(8, shadow->height() / 2));
    EXPECT_TRUE(style->isShadow());
    w.document.undoManager()->undo();
    EXPECT_FALSE(style->isShadow());
    EXPECT_FALSE(shadow->isChecked());
}

TEST_F(GXFreeInspectorControllerTest, MaskScaleShowsTheCubeLogarithm)
{
    FreeInspectorWindow w;
    GX3MaskUnit* mask = w.layer()->styleUnit2D()->maskUnit();
    mask->setTextureScale(9);
    w.show({"MASK_2D"});
    EXPECT_NEAR(inspector()->mask2DScaleSlider()->doubleValue(), 2.0, 1e-9);
    // The slider works in powers of three: a scale of 9 shows as 2, as 3 × 3 = 9, and -1 is stored
    // as 1/3. propagateDoubleValue sends the value on through the binding to the mask, so the
    // conversion is checked in both directions.
    inspector()->mask2DScaleSlider()->propagateDoubleValue(-1);
    EXPECT_NEAR(mask->textureScale(), 1.0 / 3.0, 1e-9);
}

TEST_F(GXFreeInspectorControllerTest, TransformFactorsHaveADeadZoneAndUndoAsOneStep)
{
    FreeInspectorWindow w;
    GX3TransformUnit2D* unit = w.layer()->transformUnit2D();
    ASSERT_NE(unit, nullptr);
    const double before = unit->factor1();
    w.show({"TRANSFORM"});
    struct Case
    {
        double moved;
        double stored;
    };
    // Small factors count as zero so that the slider can be brought to rest in its middle: 0.02 is
    // stored as 0.0, while -0.03 is already kept as it is. The rows run one after the other on the
    // same layer and each makes its own undo step, which the undos below rely on.
    for (const Case c : {Case{0.02, 0.0}, Case{-0.03, -0.03}, Case{0.5, 0.5}}) {
        inspector()->transformFactor1Slider()->setDoubleValue(c.moved);
        inspector()->transformControls(inspector()->transformFactor1Slider());
        EXPECT_NEAR(unit->factor1(), c.stored, 1e-9) << c.moved;
        EXPECT_EQ(w.document.undoManager()->undoActionName(), QStringLiteral("CHANGE_TRANSFORM"));
    }
    // The undos go back through the rows: from 0.5 to -0.03, then to 0.0, then to the factor the
    // layer had before the loop.
    w.document.undoManager()->undo();
    EXPECT_NEAR(unit->factor1(), -0.03, 1e-9);
    w.document.undoManager()->undo();
    w.document.undoManager()->undo();
    EXPECT_NEAR(unit->factor1(), before, 1e-9);
}

TEST_F(GXFreeInspectorControllerTest, DraggingAFactorSliderIsOneUndoStep)
{
    FreeInspectorWindow w;
    w.window.show();
    GX3TransformUnit2D* unit = w.layer()->transformUnit2D();
    ASSERT_NE(unit, nullptr);
    const double before = unit->factor1();
    w.show({"TRANSFORM"});
    GXSlider* slider = inspector()->transformFactor1Slider();
    ASSERT_TRUE(slider->isVisible());
    ASSERT_GT(slider->width(), 40);
    const int y = slider->height() / 2;
    // The undo stack is emptied before the drag. Only then does the canUndo check at the end prove
    // that the drag left exactly one step, with nothing from the setup behind it.
    w.document.undoManager()->removeAllActions();
    // Pressed at the middle, dragged in steps to three quarters, released.
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() / 2, y));
    // Four moves of a sixteenth of the width lead from the middle to three quarters. On a slider
    // 160 wide, the press is at 80, the moves go to 90, 100, 110 and 120, and the release is at
    // 120. The width check above keeps these steps from shrinking to next to nothing.
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(slider, QPoint(slider->width() / 2 + step * slider->width() / 16, y));
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() * 3 / 4, y));
    const double dragged = slider->doubleValue();
    EXPECT_GT(dragged, 0.2);
    // The factor is kept in single precision.
    EXPECT_NEAR(unit->factor1(), dragged, 1e-6);
    EXPECT_EQ(w.document.undoManager()->undoActionName(), QStringLiteral("CHANGE_TRANSFORM"));
    // The whole drag is one step.
    w.document.undoManager()->undo();
    EXPECT_NEAR(unit->factor1(), before, 1e-6);
    EXPECT_FALSE(w.document.undoManager()->canUndo());
}

TEST_F(GXFreeInspectorControllerTest, ColourSlidersSnapToTheirMiddle)
{
    FreeInspectorWindow w;
    w.show({"COLOR"});
    GXSlider* saturation = inspector()->colorSaturationSlider();
    ASSERT_EQ(saturation->minValue(), 0.0);
    ASSERT_EQ(saturation->maxValue(), 2.0);
    // The middle of the range from 0 to 2 is 1.0, the neutral saturation. Values released at 0.97
    // and 1.03 are pulled onto it, while 1.04 stays. The handler changes the slider itself, so the
    // user sees the value that counts.
    for (const auto& [released, shown] : {std::pair{1.03, 1.0}, std::pair{1.04, 1.04}, std::pair{0.97, 1.0}}) {
        saturation->setDoubleValue(released);
        inspector()->colorControls(saturation);
        EXPECT_DOUBLE_EQ(saturation->doubleValue(), shown) << released;
    }
}

TEST_F(GXFreeInspectorControllerTest, Reset3DColourSetsNeutralValuesAndNamesTheStep)
{
    FreeInspectorWindow w;
    w.show({"COLOR_3D"});
    inspector()->color3DHueSlider()->setDoubleValue(0.3);
    inspector()->color3DSaturationSlider()->setDoubleValue(0.2);
    inspector()->color3DBrightnessSlider()->setDoubleValue(0.4);
    inspector()->colorize3DCheckBox()->setChecked(true);
    // The button's tag chooses which group of controls is reset. Neutral is 0.0 for hue and
    // brightness but 1.0 for saturation, where 0.0 would take the colour away.
    inspector()->resetButton(GXFreeInspectorController::kResetColor3DTag);
    EXPECT_EQ(inspector()->color3DHueSlider()->doubleValue(), 0.0);
    EXPECT_EQ(inspector()->color3DSaturationSlider()->doubleValue(), 1.0);
    EXPECT_EQ(inspector()->color3DBrightnessSlider()->doubleValue(), 0.0);
    EXPECT_FALSE(inspector()->colorize3DCheckBox()->isChecked());

    // The colourise reset writes the document as one step named "Reset".
    inspector()->bindColorizeSliders(&w.document);
    w.document.setHueAngle(0.2);
    w.document.setColorSaturation(0.5);
    // Tag 0 is the colourise reset. It writes the document to which the sliders were bound just
    // above, and the bound saturation slider has to follow the document back to 1.0.
    inspector()->resetButton(0);
    EXPECT_EQ(w.document.hueAngle(), 0.0);
    EXPECT_EQ(w.document.colorSaturation(), 1.0);
    EXPECT_EQ(inspector()->colorizeSaturationSlider()->doubleValue(), 1.0);
    EXPECT_EQ(w.document.undoManager()->undoActionName(), QStringLiteral("Reset"));
}

TEST_F(GXFreeInspectorControllerTest, ASecondWindowTakesTheBindingsAndTheSameWindowRebindsNothing)
{
    FreeInspectorWindow a;
    FreeInspectorWindow b;
    freeInspectorOfferShadow(b.layer()->styleUnit2D());
    // A is served first so that B has something to take over. The bindings keep the same
    // controller, the inspector's selection object, whichever window is served; what changes is
    // the window behind that object.
    a.show({"EFFECTS_2D"});
    const QList<Binding*> ofA = inspector()->bindings();
    ASSERT_FALSE(ofA.isEmpty());
    // Every control is bound through the inspector's one selection object,
    // which serves A.
    for (Binding* binding : ofA)
        EXPECT_EQ(binding->controller(), inspector()->selection());
    EXPECT_EQ(inspector()->selection()->windowController(), &a.window);
    b.show({"EFFECTS_2D"});
    const QList<Binding*> ofB = inspector()->bindings();
    ASSERT_EQ(ofB.size(), ofA.size());
    for (Binding* binding : ofB)
        EXPECT_EQ(binding->controller(), inspector()->selection());
    EXPECT_EQ(inspector()->selection()->windowController(), &b.window);
    // Asking for another panel of the same window must leave the very same binding objects in
    // place. The lists hold pointers, so equality here means that nothing was torn down and made
    // again.
    b.show({"MASK_2D"});
    EXPECT_EQ(inspector()->bindings(), ofB);

    // B's shadow box edits B's layer only.
    inspector()->effects2DShadowButton()->click();
    EXPECT_TRUE(b.layer()->styleUnit2D()->isShadow());
    EXPECT_FALSE(a.layer()->styleUnit2D()->isShadow());
}

TEST_F(GXFreeInspectorControllerTest, TheShadingGroupsFollowTheServedWindowOnly)
{
    FreeInspectorWindow a;
    FreeInspectorWindow b;
    a.show({"SHADING"});
    b.show({"SHADING"});
    const QList<GXGroupControlView*> groups =
        inspector()->panelForIdentifier(QStringLiteral("SHADING"))->findChildren<GXGroupControlView*>();
    ASSERT_EQ(groups.size(), 2);
    for (GXGroupControlView* group : groups) {
        // One binding per bound member (slider and field), to B alone.
        const QList<Binding*> bound = group->findChildren<Binding*>();
        ASSERT_FALSE(bound.isEmpty());
        EXPECT_LE(bound.size(), 3);
        for (Binding* binding : bound)
            EXPECT_EQ(binding->controller(), inspector()->selection());
    }
    EXPECT_EQ(inspector()->selection()->windowController(), &b.window);
    // Moving B's depth slider changes B's layer, not A's.
    const double depthOfA = a.layer()->styleUnit2D()->shaderUnit()->radiusHFFM();
    GXSlider* depth = groups.first()->slider();
    ASSERT_NE(depth, nullptr);
    // The value to write has to differ from the one shown, or the write would prove nothing. If
    // the slider already stands at 0.25 it is moved to 0.75, otherwise to 0.25.
    const double moved = std::abs(depth->doubleValue() - 0.25) < 1e-6 ? 0.75 : 0.25;
    depth->propagateDoubleValue(moved);
    EXPECT_NEAR(b.layer()->styleUnit2D()->shaderUnit()->radiusHFFM(), moved, 1e-9);
    EXPECT_DOUBLE_EQ(a.layer()->styleUnit2D()->shaderUnit()->radiusHFFM(), depthOfA);
    // Served by no window, the groups are bound to nothing.
    inspector()->setWindowController(nullptr);
    for (GXGroupControlView* group : groups)
        EXPECT_TRUE(group->findChildren<Binding*>().isEmpty());
}

TEST_F(GXFreeInspectorControllerTest, OnlyTheServedWindowTakesTheTextPanelsChanges)
{
    FreeInspectorWindow a;
    FreeInspectorWindow b;
    const QString textOfA = a.layer()->textUpdateBound().string();
    a.show({"TEXT"});
    b.show({"TEXT"});
    GXTextInspectorController* text = inspector()->textSourceController();
    EXPECT_EQ(text->windowController(), &b.window);
    // The text panel has one controller, which was handed from A to B by the second show. A change
    // announced now must reach B's layer, and A's text must still equal the copy taken before
    // either window was shown.
    text->setAttributedString(AttributedString(QStringLiteral("Quick")), false);
    text->sendMessageAboutChanging();
    EXPECT_EQ(b.layer()->textUpdateBound().string(), QStringLiteral("Quick"));
    EXPECT_EQ(a.layer()->textUpdateBound().string(), textOfA);
}

TEST_F(GXFreeInspectorControllerTest, AClosedWindowIsLetGoAndItsPopoverCloses)
{
    auto w = std::make_unique<FreeInspectorWindow>();
    w->show({"EFFECTS_2D"});
    ASSERT_TRUE(inspector()->isVisible());
    // Destroys the window while its pop-over is open. The inspector lives on, so it must close,
    // forget the window and drop its bindings during this call; no event loop runs before the
    // checks.
    w.reset();
    EXPECT_FALSE(inspector()->isVisible());
    EXPECT_EQ(inspector()->windowController(), nullptr);
    EXPECT_TRUE(inspector()->bindings().isEmpty());
    // The next window is served as usual.
    FreeInspectorWindow next;
    next.show({"EFFECTS_2D"});
    EXPECT_TRUE(inspector()->isVisible());
    EXPECT_FALSE(inspector()->bindings().isEmpty());
}

TEST_F(GXFreeInspectorControllerTest, DistortionShowsOneSettingsViewPerVisibleEffect)
{
    FreeInspectorWindow w(1, {{"GXBlurFilter", "GXDistortionFilter"}});
    w.show({"DISTORTION"});
    QWidget* panel = inspector()->distortionView();
    ASSERT_NE(panel, nullptr);
    // Only direct children with this name are counted. Background views nested inside a settings
    // view would otherwise raise the number above one per effect.
    const QList<GXBackgroundView*> views =
        panel->findChildren<GXBackgroundView*>(QStringLiteral("distortionSettingsView"), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(views.size(), 2);
    double sum = 0;
    for (GXBackgroundView* view : views)
        sum += view->height();
    // The panel is as high as its settings views together plus a fixed 55. With two views of 72,
    // for example, that would be 144 + 55 = 199.
    EXPECT_EQ(panel->height(), sum + 55);
    // Stacked at the pop-over's width; the views keep the panel's.
    EXPECT_EQ(panel->width(), GXFreeInspectorController::kContentWidth);
    EXPECT_EQ(views[0]->width(), 222);
    // The top line is the separator between stacked views, so the first view has none and the one
    // below it does.
    EXPECT_FALSE(views[0]->drawsTopLine());
    EXPECT_TRUE(views[1]->drawsTopLine());

    // Rebuilt at every show: none without effects.
    w.provider()->setPostEffects({});
    w.show({"DISTORTION"});
    EXPECT_EQ(inspector()->distortionView(), nullptr);
    EXPECT_TRUE(inspector()->shownPanels().isEmpty());
}

TEST_F(GXFreeInspectorControllerTest, DistortionOnTwoLayersBindsTheSharedKeysOfTheFirstEffects)
{
    // With several layers selected, the panel cannot list the effects of each, so it compares the
    // first effect of each layer and offers only the input keys that they share.
    FreeInspectorWindow w(2, {{"GXBlurFilter"}, {"GXDistortionFilter"}});
    w.show({"DISTORTION"});
    QWidget* panel = inspector()->distortionView();
    ASSERT_NE(panel, nullptr);
    const QList<Binding*> bindings = panel->findChildren<Binding*>();
    ASSERT_FALSE(bindings.isEmpty());
    // The bindings must go through the selection and its firstPostEffect rather than through one
    // layer's effect. That way one control stands for both selected layers.
    for (Binding* binding : bindings)
        EXPECT_TRUE(binding->keyPath().startsWith(
            QStringLiteral("selectedLayersController.selection.dataProvider2D.firstPostEffect.")))
            << binding->keyPath().toStdString();
    // One settings view: the keys both first effects have.
    const QList<GXBackgroundView*> views =
        panel->findChildren<GXBackgroundView*>(QStringLiteral("distortionSettingsView"), Qt::FindDirectChildrenOnly);
    EXPECT_EQ(views.size(), 1);

    // First effects without a key in common show no distortion panel.
    FreeInspectorWindow apart(2, {{"GXBlurFilter"}, {"GXRoundnessFilter"}});
    apart.show({"DISTORTION"});
    EXPECT_EQ(inspector()->distortionView(), nullptr);
}

TEST_F(GXFreeInspectorControllerTest, HostileEffectIdsGetNoSettingsView)
{
    FreeInspectorWindow w;
    GXFreeInspectorController* inspector = w.show({"EFFECTS_2D"});
    const QVariantMap attributes{{"inputAmount", QVariantMap{{"CIAttributeClass", "NSNumber"},
                                                             {"CIAttributeType", "CIAttributeTypeScalar"},
                                                             {"CIAttributeMin", 0.0},
                                                             {"CIAttributeMax", 1.0}}}};
    // The effect id becomes part of a binding's key path. A dot would split the path into further
    // parts and a leading @ names a collection operator, so such ids, and one with a space, are
    // refused with a null view before anything is bound.
    for (const char* id : {"a.b", "@count", "x y"})
        EXPECT_EQ(inspector->contextSettingsViewForInputKeys({"inputAmount"}, attributes, QLatin1String(id)), nullptr);
    // The caller owns the view that comes back, hence the unique_ptr. An id with braces and digits
    // is accepted, and one scalar key makes a view of 208 by 72.
    std::unique_ptr<GXBackgroundView> view(
        inspector->contextSettingsViewForInputKeys({"inputAmount"}, attributes, QStringLiteral("{GXBlur}01")));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->height(), 72);
    EXPECT_EQ(view->width(), 208);
}

// The real window, shown: the 2D effects panel's shadow box reaches the
// canvas pixels, and Ctrl+Z gives them back.
TEST_F(GXFreeInspectorControllerTest, ShadowBoxReachesTheCanvasAndUndoRestoresIt)
{
    GX3Document document;
    document.setWritesPreviews(false);
    document.setSize(QSizeF(800, 600));
    std::shared_ptr<GX3Layer> layer = core3test::rectangleLayer(QRectF(250, 250, 200, 100));
    freeInspectorOfferShadow(layer->styleUnit2D());
    document.addLayer(layer);
    GXWindowController window;
    window.setDocument(&document);
    window.resize(1200, 800);
    window.show();
    window.activateWindow();
    // Ctrl+Z is sent as a key sequence later on, and Qt delivers shortcuts only in the active
    // window. Failing here is clearer than an undo that silently does nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.selectedLayersController()->setSelectionIndexes(IndexSet{0});
    GXView* canvas = window.editView();
    // Takes two grabs on purpose. The first makes the canvas ask for its layers to be rendered,
    // finishPendingRenders waits for that work, and the second grab picks up the finished pixels.
    // With a single grab, the image could still show the state before the edit.
    const auto shot = [canvas] {
        canvas->grab();
        GXCALayer::finishPendingRenders();
        return canvas->grab().toImage();
    };
    const QImage before = shot();

    GXFreeInspectorController* quick = GXFreeInspectorController::sharedInspectorControllerForWindowController(&window);
    quick->showRelativeToRect(QRect(10, 10, 40, 20), {QStringLiteral("EFFECTS_2D")}, canvas);
    ASSERT_TRUE(quick->isVisible());
    GXCheckBox* box = quick->effects2DShadowButton();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    ASSERT_TRUE(layer->styleUnit2D()->isShadow());
    // The pop-over is closed before the canvas is compared and the keys are sent, so that Ctrl+Z
    // goes to the document window and not to a control in the pop-over.
    quick->close();
    const QImage after = shot();
    EXPECT_NE(after, before);

    QTest::keySequence(&window, QKeySequence::Undo);
    // No modifier stays pressed for the tests that follow.
    QTest::keyRelease(&window, Qt::Key_Control);
    EXPECT_FALSE(layer->styleUnit2D()->isShadow());
    EXPECT_EQ(shot(), before);
}

// The real window, shown: its colourise command opens the colourise panel,
// the hue slider turns the canvas's colours, and Ctrl+Z turns them back.
TEST_F(GXFreeInspectorControllerTest, ColorizeCommandStillChangesTheCanvasHue)
{
    GX3Document document;
    document.setWritesPreviews(false);
    document.setSize(QSizeF(800, 600));
    std::shared_ptr<GX3Layer> layer = core3test::rectangleLayer(QRectF(250, 250, 200, 100));
    // The fill is a strong blue because a change of hue does not show on grey: the comparison of
    // the images would then find no difference although the hue was written.
    layer->styleUnit2D()->gradientUnit()->setColor(QColor(40, 60, 220));
    document.addLayer(layer);
    GXWindowController window;
    window.setDocument(&document);
    window.resize(1200, 800);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    GXView* canvas = window.editView();
    const auto shot = [canvas] {
        canvas->grab();
        GXCALayer::finishPendingRenders();
        return canvas->grab().toImage();
    };
    const QImage before = shot();

    QTest::mouseClick(window.colorizeButton(), Qt::LeftButton);
    ASSERT_TRUE(inspector()->isVisible());
    ASSERT_TRUE(inspector()->colorizeView()->isVisible());
    GXSlider* hue = inspector()->colorizeHueSlider();
    hue->setDoubleValue(0.25);
    // The signal makes the panel read the slider and write the document. The hue is the
    // document's, not a layer's, so no layer has to be selected for this test.
    emit hue->action();
    EXPECT_DOUBLE_EQ(document.hueAngle(), 0.25);
    inspector()->close();
    EXPECT_NE(shot(), before);

    QTest::keySequence(&window, QKeySequence::Undo);
    // No modifier stays pressed for the tests that follow.
    QTest::keyRelease(&window, Qt::Key_Control);
    EXPECT_DOUBLE_EQ(document.hueAngle(), 0.0);
    EXPECT_EQ(shot(), before);
}

// The pop-over takes the application's look at every show: vibrant dark on
// a dark appearance, vibrant light otherwise, in its palette and its pixels.
TEST_F(GXFreeInspectorControllerTest, ThePopoverTakesTheAppearanceAtEveryShow)
{
    struct Look
    {
        QString appearance;
        QString popover;
        bool dark;
    };
    // Dark comes twice, around the light row, so the pop-over is switched in both directions. A
    // look that was taken once and then kept would fail on the second or the third row.
    const Look looks[] = {
        {GXEnvironment::darkAquaAppearanceName, GXEnvironment::vibrantDarkAppearanceName, true},
        {GXEnvironment::aquaAppearanceName, GXFreeInspectorController::vibrantLightAppearanceName, false},
        {GXEnvironment::darkAquaAppearanceName, GXEnvironment::vibrantDarkAppearanceName, true},
    };
    FreeInspectorWindow w;
    for (const Look& look : looks) {
        SCOPED_TRACE(look.appearance.toStdString());
        GXEnvironment::setApplicationAppearance(look.appearance);
        w.show({"COLOR", "EFFECTS_2D"});
        ASSERT_TRUE(inspector()->isVisible());
        EXPECT_EQ(inspector()->popoverAppearance(), look.popover);
        // Measured on the grabbed pixels, since the appearance name could be right while the
        // palette was never applied. The gap between 0.4 and 0.6 leaves room for the controls' own
        // colours.
        const double lightness = shownLightness();
        if (look.dark)
            EXPECT_LT(lightness, 0.4);
        else
            EXPECT_GT(lightness, 0.6);
        // Showing one view takes the look too.
        inspector()->close();
    }
    GXEnvironment::setApplicationAppearance(GXEnvironment::aquaAppearanceName);
    auto* single = new QWidget;
    single->resize(100, 60);
    inspector()->showRelativeToRect(w.button->geometry(), single, QSize(), &w.window);
    EXPECT_EQ(inspector()->popoverAppearance(), GXFreeInspectorController::vibrantLightAppearanceName);
    inspector()->close();
    // The appearance belongs to the whole application, not to this window, so it is not left at
    // the value chosen here for the tests that follow.
    GXEnvironment::setApplicationAppearance(QString());
    delete single;
}

// A change of the desktop's appearance while the pop-over is shown reaches
// it at once.
TEST_F(GXFreeInspectorControllerTest, ThePopoverFollowsAnAppearanceChangeWhileShown)
{
    const LightAndDarkPalettes palettes;
    FreeInspectorWindow w;
    w.show({"EFFECTS_2D"});
    ASSERT_TRUE(inspector()->isVisible());
    EXPECT_EQ(inspector()->popoverAppearance(), GXFreeInspectorController::vibrantLightAppearanceName);
    const double before = shownLightness();

    // The palette change alone has to reach the open pop-over: there is no new show and no event
    // processing before the checks. The lightness is compared with the earlier grab instead of a
    // fixed limit.
    QApplication::setPalette(palettes.dark);
    EXPECT_EQ(inspector()->popoverAppearance(), GXEnvironment::vibrantDarkAppearanceName);
    EXPECT_LT(shownLightness(), before);
}

// The colour panel, bound to the selected layer: the mode cells choose the
// solid colour and its well, the well and the colourise box write the
// layer, and each write is one undo step.
TEST_F(GXFreeInspectorControllerTest, ColourPanelModeWellAndColouriseBoxWriteTheLayer)
{
    FreeInspectorWindow w;
    GX3Layer* layer = w.layer();
    GX3StyleUnit2D* style = layer->styleUnit2D();
    w.show({"COLOR"});
    GXFreeInspectorColorMatrix* matrix = inspector()->colorMatrix();
    ASSERT_TRUE(matrix->isVisible());
    EXPECT_EQ(matrix->selectedTag(), 0);
    EXPECT_DOUBLE_EQ(inspector()->colorSaturationSlider()->doubleValue(), 1.0);

    QTest::mouseClick(inspector()->colorizeCheckBox(), Qt::LeftButton, {},
                      QPoint(8, inspector()->colorizeCheckBox()->height() / 2));
    EXPECT_TRUE(layer->colorize());

    // Tag 1 is the solid colour, tag 0 the adjustment. The two exclude each other: choosing the
    // solid colour enables its well and disables the hue slider and field.
    QTest::mouseClick(matrix->cellWithTag(1), Qt::LeftButton, {}, QPoint(6, matrix->cellWithTag(1)->height() / 2));
    EXPECT_TRUE(style->colorizeWithSolidColor());
    EXPECT_TRUE(inspector()->solidColorWell()->isEnabled());
    EXPECT_FALSE(inspector()->colorHueSlider()->isEnabled());
    EXPECT_FALSE(inspector()->colorHueTextField()->isEnabled());
    inspector()->solidColorWell()->setColor(QColor(200, 20, 20));
    EXPECT_EQ(style->colorizeColor(), QColor(200, 20, 20));

    GXUndoManager* undo = w.document.undoManager();
    // Three edits were made: the colourise box, the mode and the colour. They come back one at a
    // time in reverse order, so after the first undo only the colour has changed and the mode is
    // still solid.
    undo->undo();
    EXPECT_NE(style->colorizeColor(), QColor(200, 20, 20));
    undo->undo();
    EXPECT_FALSE(style->colorizeWithSolidColor());
    // The mode read back from the layer enables the adjustment again.
    EXPECT_EQ(matrix->selectedTag(), 0);
    EXPECT_FALSE(inspector()->solidColorWell()->isEnabled());
    EXPECT_TRUE(inspector()->colorHueSlider()->isEnabled());
    undo->undo();
    EXPECT_FALSE(layer->colorize());
    EXPECT_FALSE(inspector()->colorizeCheckBox()->isChecked());
}

// Reset in the colour panel writes the neutral values through the bindings
// as one step named "Reset".
TEST_F(GXFreeInspectorControllerTest, ColourResetIsOneStepThroughTheBindings)
{
    FreeInspectorWindow w;
    GX3Layer* layer = w.layer();
    w.show({"COLOR"});
    inspector()->colorHueSlider()->propagateDoubleValue(0.3);
    inspector()->colorSaturationSlider()->propagateDoubleValue(0.4);
    inspector()->colorBrightnessSlider()->propagateDoubleValue(-0.2);
    QTest::mouseClick(inspector()->colorizeCheckBox(), Qt::LeftButton, {},
                      QPoint(8, inspector()->colorizeCheckBox()->height() / 2));
    // Ends the event loop turn in which the edits were made and so closes their undo step. Without
    // it, the reset could join that step, and a single undo would go back past 0.3 to the
    // untouched layer.
    QCoreApplication::processEvents();
    ASSERT_NEAR(layer->hueAngle(), 0.3, 1e-6);
    ASSERT_TRUE(layer->colorize());
    GXUndoManager* undo = w.document.undoManager();
    inspector()->resetButton(GXFreeInspectorController::kResetColorTag);
    EXPECT_EQ(layer->hueAngle(), 0.0);
    EXPECT_EQ(layer->colorSaturation(), 1.0);
    EXPECT_EQ(layer->colorBrightness(), 0.0);
    EXPECT_FALSE(layer->colorize());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Reset"));
    // One undo must return all four values, including the colourise switch, and the hue slider has
    // to follow the layer back to 0.3.
    undo->undo();
    EXPECT_NEAR(layer->hueAngle(), 0.3, 1e-6);
    EXPECT_NEAR(layer->colorSaturation(), 0.4, 1e-6);
    EXPECT_NEAR(layer->colorBrightness(), -0.2, 1e-6);
    EXPECT_NEAR(inspector()->colorHueSlider()->doubleValue(), 0.3, 1e-6);
    EXPECT_TRUE(layer->colorize());
}

// The real window, shown: a hue typed into the colour panel's number field
// turns the canvas's colours and moves the slider; Ctrl+Z turns them back.
TEST_F(GXFreeInspectorControllerTest, ColourPanelHueFieldTurnsTheCanvasAndUndoRestoresIt)
{
    GX3Document document;
    document.setWritesPreviews(false);
    document.setSize(QSizeF(800, 600));
    std::shared_ptr<GX3Layer> layer = core3test::rectangleLayer(QRectF(250, 250, 200, 100));
    layer->styleUnit2D()->gradientUnit()->setColor(QColor(40, 60, 220));
    document.addLayer(layer);
    GXWindowController window;
    window.setDocument(&document);
    window.resize(1200, 800);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.selectedLayersController()->setSelectionIndexes(IndexSet{0});
    GXView* canvas = window.editView();
    const auto shot = [canvas] {
        canvas->grab();
        GXCALayer::finishPendingRenders();
        return canvas->grab().toImage();
    };
    const QImage before = shot();

    GXFreeInspectorController* quick = GXFreeInspectorController::sharedInspectorControllerForWindowController(&window);
    quick->showRelativeToRect(QRect(10, 10, 40, 20), {QStringLiteral("COLOR")}, canvas);
    ASSERT_TRUE(quick->isVisible());
    GXTextField* field = quick->colorHueTextField();
    ASSERT_TRUE(field->isVisible());
    field->setFocus();
    // Selecting the old text makes the typed digits replace it instead of being added to it.
    // Return then commits the field; until that point the layer is not expected to change.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("0.25"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_NEAR(layer->hueAngle(), 0.25, 1e-6);
    EXPECT_NEAR(quick->colorHueSlider()->doubleValue(), 0.25, 1e-6);
    quick->close();
    EXPECT_NE(shot(), before);

    QTest::keySequence(&window, QKeySequence::Undo);
    // No modifier stays pressed for the tests that follow.
    QTest::keyRelease(&window, Qt::Key_Control);
    EXPECT_EQ(layer->hueAngle(), 0.0);
    EXPECT_EQ(shot(), before);
}

// The controls show an edit of the document made while the pop-over was
// closed when it opens again, and while shown they follow a change of the
// selection.
TEST_F(GXFreeInspectorControllerTest, ControlsFollowTheSelectionWhenShownAndAtTheNextShow)
{
    FreeInspectorWindow w(2);
    // The helper selects both layers, so the selection is narrowed to the first one here. Its mask
    // is then the one the panel shows.
    w.window.selectedLayersController()->setSelectionIndexes(IndexSet{0});
    GX3MaskUnit* mask = w.layer(0)->styleUnit2D()->maskUnit();
    w.show({"MASK_2D"});
    inspector()->close();
    GXUndoManager* undo = w.document.undoManager();
    // The edit goes through the document's key path call, not through the inspector, and is put in
    // an undo group by hand. The pop-over is closed at this time, so the slider can show 2.0, for
    // a scale of 9, only if the next show reads the layer again.
    undo->beginUndoGrouping();
    w.document.setValueWithKeyPathForLayer(9.0, QStringLiteral("styleUnit2D.maskUnit.textureScale"), w.layer(0));
    undo->endUndoGrouping();
    ASSERT_EQ(mask->textureScale(), 9.0);
    w.show({"MASK_2D"});
    EXPECT_NEAR(inspector()->mask2DScaleSlider()->doubleValue(), 2.0, 1e-9);

    // The second layer is changed while it is not selected. The slider takes its value, -1.0 for a
    // scale of 1/3, when the selection moves there, and returns to 2.0 with the first layer,
    // without another show in between.
    w.layer(1)->styleUnit2D()->maskUnit()->setTextureScale(1.0 / 3.0);
    w.window.selectedLayersController()->setSelectionIndexes(IndexSet{1});
    EXPECT_NEAR(inspector()->mask2DScaleSlider()->doubleValue(), -1.0, 1e-9);
    w.window.selectedLayersController()->setSelectionIndexes(IndexSet{0});
    EXPECT_NEAR(inspector()->mask2DScaleSlider()->doubleValue(), 2.0, 1e-9);
}

// The 3D colour panel edits the colour adjustment of the selected 3D layer:
// each control writes it as one undo step, and Reset (tag 200) writes the
// neutral values as one step named "Reset".
TEST_F(GXFreeInspectorControllerTest, ThreeDColourPanelWritesTheThreeDLayerAndResets)
{
    FreeInspectorWindow w(1, {}, true);
    GX3Layer* layer = w.layer();
    ASSERT_TRUE(layer->is3D());
    w.show({"COLOR_3D"});
    GXSlider* hue = inspector()->color3DHueSlider();
    ASSERT_TRUE(hue->isVisible());
    EXPECT_DOUBLE_EQ(inspector()->color3DSaturationSlider()->doubleValue(), 1.0);
    GXUndoManager* undo = w.document.undoManager();
    undo->removeAllActions();

    // A single edit is undone first, on an emptied undo stack, to show that the slider follows the
    // layer back as well as writing it.
    hue->propagateDoubleValue(0.2);
    EXPECT_NEAR(layer->hueAngle(), 0.2, 1e-6);
    undo->undo();
    EXPECT_EQ(layer->hueAngle(), 0.0);
    EXPECT_EQ(hue->doubleValue(), 0.0);

    // Pairs each slider with the layer getter that should reflect it, so a slider bound to the
    // wrong property fails on its own row.
    struct Control
    {
        GXSlider* slider;
        double value;
        double (GX3Layer::*read)() const;
    };
    for (const Control& c : {Control{hue, 0.3, &GX3Layer::hueAngle},
                             Control{inspector()->color3DSaturationSlider(), 0.5, &GX3Layer::colorSaturation},
                             Control{inspector()->color3DBrightnessSlider(), -0.4, &GX3Layer::colorBrightness}}) {
        c.slider->propagateDoubleValue(c.value);
        EXPECT_NEAR((layer->*c.read)(), c.value, 1e-6);
    }
    GXCheckBox* colorize = inspector()->colorize3DCheckBox();
    QTest::mouseClick(colorize, Qt::LeftButton, {}, QPoint(8, colorize->height() / 2));
    EXPECT_TRUE(layer->colorize());
    // The edits so far end with this turn of the event loop.
    QCoreApplication::processEvents();

    QPushButton* reset = nullptr;
    // The reset button has no accessor here and is found by its tag property among the panel's
    // push buttons. If no button carries the tag, the pointer stays null and the assertion below
    // stops the test.
    for (QPushButton* button : inspector()->panelForIdentifier("COLOR_3D")->findChildren<QPushButton*>())
        reset = button->property("tag").toInt() == GXFreeInspectorController::kResetColor3DTag ? button : reset;
    ASSERT_NE(reset, nullptr);
    reset->click();
    EXPECT_EQ(layer->hueAngle(), 0.0);
    EXPECT_EQ(layer->colorSaturation(), 1.0);
    EXPECT_EQ(layer->colorBrightness(), 0.0);
    EXPECT_FALSE(layer->colorize());
    EXPECT_FALSE(colorize->isChecked());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Reset"));
    // One undo gives every value back.
    undo->undo();
    EXPECT_NEAR(layer->hueAngle(), 0.3, 1e-6);
    EXPECT_NEAR(layer->colorSaturation(), 0.5, 1e-6);
    EXPECT_NEAR(layer->colorBrightness(), -0.4, 1e-6);
    EXPECT_TRUE(layer->colorize());
    EXPECT_NEAR(inspector()->color3DSaturationSlider()->doubleValue(), 0.5, 1e-6);
    EXPECT_TRUE(colorize->isChecked());
}

// In Japanese and German the text panel's spacing groups line up after the
// kerning caption; in English and French they keep the layout's place. The
// French focus-blur box and the Spanish 2D glow box take their widths.
TEST_F(GXFreeInspectorControllerTest, SpacingGroupsFollowTheKerningCaptionByLanguage)
{
    FreeInspectorWindow w;
    w.show({"TEXT"});
    GXUITextField* caption = inspector()->textKerningLabelTextField();
    GXGroupControlView* lineSpacing = inspector()->lineSpacingControlsGroupView();
    GXGroupControlView* kerning = inspector()->kerningControlsGroupView();
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(lineSpacing, nullptr);
    ASSERT_NE(kerning, nullptr);
    // The groups hold the text panel's own fields and steppers.
    EXPECT_EQ(inspector()->textSourceController()->kerningField()->parentWidget(), kerning);
    EXPECT_EQ(inspector()->textSourceController()->linespacingStepper()->parentWidget(), lineSpacing);
    EXPECT_TRUE(kerning->isVisible());
    // The place given by the layout, read before any language is applied. Languages without an
    // anchor must return to exactly this x.
    const int laidOut = kerning->x();
    const struct
    {
        // German comes before English and again after French, and Spanish after that. The order
        // checks that the anchor is taken away again as well as set, which a list with the
        // anchored languages last would miss.
        const char* language;
        bool anchored;
    } cases[] = {{"ja", true}, {"de", true}, {"en", false}, {"fr", false}, {"de", true}, {"es", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // A long caption, as these languages have, shows what the anchor does.
        caption->setLabel(QStringLiteral("Zeichenabstand und Laufweite"));
        inspector()->localizeControlsForLanguage(QLatin1String(c.language));
        for (GXGroupControlView* group : {lineSpacing, kerning}) {
            EXPECT_EQ(group->leftAnchorView(), c.anchored ? static_cast<QWidget*>(caption) : nullptr);
            // An anchored group starts 8 to the right of the caption's end. With the caption at x
            // 10 and 150 wide, both groups would start at 168, and a longer caption would push
            // them further.
            EXPECT_EQ(group->x(), c.anchored ? caption->x() + caption->width() + 8 : laidOut);
        }
    }
    inspector()->localizeControlsForLanguage(QStringLiteral("fr"));
    EXPECT_GE(inspector()->effects3DFocusBlurButton()->minimumWidth(), 104);
    inspector()->localizeControlsForLanguage(QStringLiteral("es"));
    EXPECT_GE(inspector()->effects2DGlowButton()->minimumWidth(), 106);
    // The minimum width set for French must be gone once Spanish is applied. Each change of
    // language has to clear what the one before it left on the controls.
    EXPECT_EQ(inspector()->effects3DFocusBlurButton()->minimumWidth(), 0);
    // The caption and the language belong to the shared inspector, so both are put back for the
    // following tests. The caption comes first, because the groups are placed by its width when
    // the language is applied.
    caption->setLabel(QStringLiteral("Kerning"));
    inspector()->localizeControlsForLanguage(GXEnvironment::languageCode());
}

