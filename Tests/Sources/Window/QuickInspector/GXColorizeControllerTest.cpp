/*
 * Checks that the colourise button opens and closes the shared quick inspector, and that its
 * sliders write the hue, saturation and brightness of a document. The fixture builds a one-shape
 * document, a window over it, a plain button and the controller under test, in that order, because
 * each later object points to an earlier one. The tests toggle the panel or emit a slider's
 * signals by hand, then read the document, its layer and the undo manager. The inspector is one
 * object shared by the tests, so whatever a test leaves open or bound must be undone in TearDown.
 */
#include "Sources/Window/QuickInspector/GXColorizeController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Core3/Content/GX3ShapeDataSource.h"
#include "Sources/Core3/Content/GXShape.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Support/TestWorkspace.h"

#include <QPushButton>
#include <QToolButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class GXColorizeControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults, TestBundle::Own);
        GXWorkspace::setLocations(locations);
        document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(540, 300));
        auto layer = std::make_shared<GX3Layer>();
        layer->init2D();
        layer->setDataSource(std::make_shared<GX3ShapeDataSource>(GXShape::shapeWithType(41)));
        document->addLayer(layer);
        window = std::make_unique<GXWindowController>();
        window->setDocument(document.get());
        // The window is the button's parent and deletes it, so this raw pointer must not be used
        // after the window is reset.
        button = new QPushButton(QStringLiteral("Colorize"), window.get());
        button->setGeometry(10, 10, 40, 20);
        colorize = std::make_unique<GXColorizeController>(window.get());
    }
    void TearDown() override
    {
        // The shared inspector outlives this test. It is closed and its sliders are unbound while
        // the document and window still exist, otherwise it would keep pointing at them. The
        // controller then goes before the window it was made with.
        inspector()->close();
        inspector()->bindColorizeSliders(nullptr);
        colorize.reset();
        window.reset();
        GXWorkspace::setLocations({});
    }

    static GXFreeInspectorController* inspector() { return GXFreeInspectorController::sharedInspectorController(); }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<GX3Document> document;
    std::unique_ptr<GXWindowController> window;
    QPushButton* button = nullptr;
    std::unique_ptr<GXColorizeController> colorize;
};

TEST_F(GXColorizeControllerTest, ButtonOpensColorizeViewAndClosesItAgain)
{
    EXPECT_EQ(colorize->currContextButton(), 0);
    colorize->toggleColorizePanel(button);
    EXPECT_TRUE(inspector()->isVisible());
    EXPECT_TRUE(inspector()->colorizeView()->isVisible());
    EXPECT_FALSE(inspector()->colorView()->isVisible());
    EXPECT_EQ(inspector()->colorizeColorMode(), 1);
    EXPECT_EQ(inspector()->windowController(), window.get());
    EXPECT_EQ(colorize->currContextButton(), GXColorizeController::kColorizeContextButton);

    colorize->toggleColorizePanel(button);
    EXPECT_FALSE(inspector()->isVisible());
    // The marker stays once set.
    EXPECT_EQ(colorize->currContextButton(), GXColorizeController::kColorizeContextButton);
}

TEST_F(GXColorizeControllerTest, ButtonOverASettingsViewSwitchesToColorize)
{
    // The pop-over is already open here, but with another panel. A press must then switch it to
    // colourise rather than close it, so visibility alone cannot decide what the toggle does.
    inspector()->showRelativeToRect(QRect(0, 0, 10, 10), {QStringLiteral("COLOR")}, button);
    ASSERT_TRUE(inspector()->isVisible());
    colorize->toggleColorizePanel(button);
    EXPECT_TRUE(inspector()->isVisible());
    EXPECT_TRUE(inspector()->colorizeView()->isVisible());

    // Now showing colourise, but an effect's settings view took its place.
    inspector()->setSettingsVisible(true);
    colorize->toggleColorizePanel(button);
    EXPECT_TRUE(inspector()->isVisible());
    EXPECT_FALSE(inspector()->isSettingsVisible());
}

TEST_F(GXColorizeControllerTest, UnknownIdentifiersShowNothing)
{
    inspector()->showRelativeToRect(QRect(0, 0, 10, 10), {QStringLiteral("NOTHING")}, button);
    EXPECT_FALSE(inspector()->isVisible());
}

TEST_F(GXColorizeControllerTest, SlidersSetTheDocumentsColorizeValuesWithUndo)
{
    // One row per slider, so the same steps run for the three of them. The member pointers name
    // the slider and the getters of the document and the layer; `before` is the value expected on
    // opening, `after` the one written.
    struct Case
    {
        const char* name;
        GXSlider* (GXFreeInspectorController::*slider)() const;
        double (GX3Document::*value)() const;
        double (GX3Layer::*layerValue)() const;
        double before;
        double after;
    };
    const Case cases[] = {
        {"hue", &GXFreeInspectorController::colorizeHueSlider, &GX3Document::hueAngle, &GX3Layer::hueAngle, 0.0, 0.25},
        {"saturation", &GXFreeInspectorController::colorizeSaturationSlider, &GX3Document::colorSaturation,
         &GX3Layer::colorSaturation, 1.0, 1.5},
        {"brightness", &GXFreeInspectorController::colorizeBrightnessSlider, &GX3Document::colorBrightness,
         &GX3Layer::colorBrightness, 0.0, -0.5},
    };
    colorize->toggleColorizePanel(button);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GXSlider* slider = (inspector()->*c.slider)();
        EXPECT_DOUBLE_EQ(slider->doubleValue(), c.before);
        slider->setDoubleValue(c.after);
        // The signal is emitted without a value, so the slider must already hold the new one.
        emit slider->action();
        EXPECT_NEAR(((*document).*c.value)(), c.after, 1e-6);
        EXPECT_NEAR(((*document->layerAtIndex(0)).*c.layerValue)(), c.after, 1e-6);

        // A single undo has to bring back the document, the layer and the slider together. It also
        // leaves neutral values for the next row: hue is 0.0 again before saturation goes from 1.0
        // to 1.5.
        document->undoManager()->undo();
        EXPECT_NEAR(((*document).*c.value)(), c.before, 1e-6);
        EXPECT_NEAR(((*document->layerAtIndex(0)).*c.layerValue)(), c.before, 1e-6);
        EXPECT_NEAR(slider->doubleValue(), c.before, 1e-6);
    }
}

TEST_F(GXColorizeControllerTest, ADragIsOneUndoStep)
{
    colorize->toggleColorizePanel(button);
    GXSlider* slider = inspector()->colorizeHueSlider();
    // The two gesture signals bracket the three actions and make them one undo group. Without that
    // grouping, the undo below would step from 0.3 back to 0.2 instead of to 0.0.
    emit slider->gestureStarted();
    for (double value : {0.1, 0.2, 0.3}) {
        slider->setDoubleValue(value);
        emit slider->action();
    }
    emit slider->gestureEnded();
    EXPECT_NEAR(document->hueAngle(), 0.3, 1e-6);
    document->undoManager()->undo();
    EXPECT_NEAR(document->hueAngle(), 0.0, 1e-6);
}

TEST_F(GXColorizeControllerTest, ExtraColorsEnableOrZeroTheColorSliders)
{
    colorize->setExtraColorsEnabled(true, QStringLiteral("COLOR"));
    EXPECT_TRUE(inspector()->colorSaturationSlider()->isEnabled());
    EXPECT_TRUE(inspector()->colorBrightnessSlider()->isEnabled());
    for (GXSlider* slider : {inspector()->colorHueSlider(), inspector()->colorSaturationSlider(),
                             inspector()->colorBrightnessSlider()})
        EXPECT_EQ(slider->property("representedObject").toString(), QStringLiteral("COLOR"));

    // Values other than zero are set first, so the zeros read below can only come from switching
    // the extra colours off. Saturation drops to 0.0 as well, not to 1.0.
    inspector()->colorSaturationSlider()->setDoubleValue(1.2);
    inspector()->colorBrightnessSlider()->setDoubleValue(0.4);
    colorize->setExtraColorsEnabled(false, QStringLiteral("COLOR"));
    EXPECT_FALSE(inspector()->colorSaturationSlider()->isEnabled());
    EXPECT_FALSE(inspector()->colorBrightnessSlider()->isEnabled());
    EXPECT_DOUBLE_EQ(inspector()->colorSaturationSlider()->doubleValue(), 0.0);
    EXPECT_DOUBLE_EQ(inspector()->colorBrightnessSlider()->doubleValue(), 0.0);
}

TEST_F(GXColorizeControllerTest, TheWindowsToolbarButtonTogglesThePanel)
{
    QToolButton* toolbarButton = window->colorizeButton();
    // Checked before the click, since a null button would crash the run instead of failing this
    // one test.
    ASSERT_TRUE(toolbarButton && window->colorizeController());
    toolbarButton->click();
    EXPECT_TRUE(inspector()->isVisible());
    EXPECT_EQ(inspector()->colorizeDocument(), document.get());
    toolbarButton->click();
    EXPECT_FALSE(inspector()->isVisible());
}

} // namespace
