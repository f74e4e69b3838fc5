// The style inspector in a real document window: a click selects a layer,
// the inspector's bound controls show it, a width typed into its stroke row
// reaches the canvas pixels, and Ctrl+Z gives the canvas back exactly.
#include "Sources/Window/StyleInspector/GXStyleController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXCALayer.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXCircularSlider.h"
#include "Sources/Controls/GXColorPanel.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Controls/GXGradientControl.h"
#include "Sources/Controls/GXGroupControlView.h"
#include "Sources/Controls/GXSharpButton.h"
#include "Sources/Controls/GXSharpImageView.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXStereoSlider.h"
#include "Sources/Controls/GXSwitchButton.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Content/GX3ImageDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GXLayersController.h"
#include "Sources/Core3/Style2D/GX3GlowUnit.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3MaskUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style2D/GX3TextureUnit.h"
#include "Sources/Environment/GXValueTransformers.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Content/GXContentSourceController.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/StyleInspector/GX3MaterialUnitController.h"
#include "Sources/Window/StyleInspector/GXTransformController.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/TestWorkspace.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

const QColor kStrokeColour(20, 170, 40);
const QColor kFillColour(40, 60, 220);

// A shown document window over an 800 × 600 document with two 2D rectangle
// layers (the first with one stroke), one 3D layer and a picture layer, with
// settings of its own.
class GXStyleControllerEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXFilterCatalog::registerAll();
        GXValueTransformers::registerNamedValueTransformers();
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults);
        GXWorkspace::setLocations(locations);

        document = std::make_unique<GX3Document>();
        document->setWritesPreviews(false);
        document->setSize(QSizeF(800, 600));
        for (int i = 0; i < 2; ++i) {
            std::shared_ptr<GX3Layer> layer = core3test::rectangleLayer(QRectF(150 + 300 * i, 250, 200, 100));
            GX3StyleUnit2D* style = layer->styleUnit2D();
            style->gradientUnit()->setColor(kFillColour);
            if (i == 0) {
                style->strokeUnit()->setStrokeList({GX3StrokeUnit::strokeWithColor(kStrokeColour, 2.0)});
                style->strokeUnit()->setIsStroke(true);
            }
            document->addLayer(layer);
        }
        document->addLayer(GX3Layer::defaultLayer3D(true, document->size()));
        // A picture layer below the rest of the page.
        QImage picture(8, 8, QImage::Format_ARGB32_Premultiplied);
        picture.fill(kFillColour);
        auto source = std::make_shared<GX3ImageDataSource>();
        source->setSourceImage(Image::imageWithQImage(picture));
        std::shared_ptr<GX3Layer> pictureLayer = GX3Layer::defaultLayer3D(false, document->size(), source);
        pictureLayer->setBoundsWithoutBinding(QRectF(150, 450, 80, 80));
        document->addLayer(pictureLayer);
        window = std::make_unique<GXWindowController>();
        window->setDocument(document.get());
        window->resize(1200, 800);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        style = window->styleController();
        canvas = window->editView();
    }
    void TearDown() override
    {
        window.reset();
        document.reset();
        GXWorkspace::setLocations({});
    }

    // Clicks a point on the ink of layer `index`, as a user selects it.
    bool clickLayer(int index)
    {
        GX3Layer* layer = document->layerAtIndex(index);
        const QRectF box = layer->bounds();
        QPointF onInk = box.center();
        for (double y = box.top(); y < box.bottom() && canvas->pickLayer(onInk) != index; y += 4)
            for (double x = box.left(); x < box.right() && canvas->pickLayer(onInk) != index; x += 4)
                onInk = QPointF(x, y);
        if (canvas->pickLayer(onInk) != index)
            return false;
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, canvas->documentToWidget().map(onInk).toPoint());
        return canvas->selectedLayer() == layer;
    }

    // The canvas with every layer picture in place.
    QImage shot()
    {
        canvas->grab();
        GXCALayer::finishPendingRenders();
        return canvas->grab().toImage();
    }

    QColor pixelAt(const QImage& shot, const QPointF& documentPoint) const
    {
        const QPointF at = canvas->documentToWidget().map(documentPoint) * shot.devicePixelRatio();
        return shot.pixelColor(int(std::floor(at.x())), int(std::floor(at.y())));
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<GX3Document> document;
    std::unique_ptr<GXWindowController> window;
    GXStyleController* style = nullptr;
    GXView* canvas = nullptr;
};

bool near(const QColor& a, const QColor& b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST_F(GXStyleControllerEndToEndTest, TypedStrokeWidthReachesTheCanvasAndUndoRestoresIt)
{
    ASSERT_TRUE(clickLayer(0));
    GXStrokeTableView* table = style->strokeTableView();
    ASSERT_EQ(table->rowCount(), 1);
    auto* row = qobject_cast<GXStrokeTableCellView*>(table->cellWidget(0, 0));
    ASSERT_NE(row, nullptr);
    GX3Layer* layer = document->layerAtIndex(0);
    ASSERT_DOUBLE_EQ(layer->styleUnit2D()->strokeUnit()->scaleFactor(), 1.0);

    // A line out of the right edge, clear of the selection handles.
    const QRectF box = layer->bounds();
    const double y = box.top() + box.height() * 0.3;
    auto outside = [&](const QImage& image, double distance) {
        return pixelAt(image, QPointF(box.right() + distance, y));
    };
    const QVariantList otherStrokes = document->layerAtIndex(1)->styleUnit2D()->strokeUnit()->strokeList();
    const QImage before = shot();
    EXPECT_TRUE(near(outside(before, -2), kFillColour));
    EXPECT_TRUE(near(outside(before, 1), kStrokeColour));
    for (double d : {10.0, 11.0})
        EXPECT_FALSE(near(outside(before, d), kStrokeColour)) << d;

    GXTextField* field = row->widthTextField();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("12"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_NEAR(layer->styleUnit2D()->strokeUnit()->widthStrokeForIndex(0), 12.0, 1e-6);
    EXPECT_EQ(document->undoManager()->undoActionName(),
              StringAdditions::localizedString(QStringLiteral("CHANGE_STROKE_WIDTH")));

    // The stroke colour now reaches out to the new width (the band's soft
    // edge takes its last pixel), and no further.
    const QImage after = shot();
    EXPECT_TRUE(near(outside(after, -2), kFillColour));
    for (double d = 1.0; d <= 10.0; d += 1.0)
        EXPECT_TRUE(near(outside(after, d), kStrokeColour)) << d;
    for (double d : {14.0, 16.0})
        EXPECT_FALSE(near(outside(after, d), kStrokeColour)) << d;
    // The layer that was not selected keeps its own list.
    EXPECT_EQ(document->layerAtIndex(1)->styleUnit2D()->strokeUnit()->strokeList(), otherStrokes);

    canvas->setFocus();
    QTest::keySequence(window.get(), QKeySequence::Undo);
    EXPECT_NEAR(layer->styleUnit2D()->strokeUnit()->widthStrokeForIndex(0), 2.0, 1e-6);
    EXPECT_EQ(shot(), before);
}

// A distance and a direction typed into the drop shadow's fields, each
// ended with Enter, are the shadow's values and move its picture on the
// canvas; the pad follows.
TEST_F(GXStyleControllerEndToEndTest, TypedShadowDistanceAndAngleReachTheCanvas)
{
    GX3Layer* layer = document->layerAtIndex(1);
    GX3ShadowUnit* shadow = layer->styleUnit2D()->shadowUnit();
    shadow->setIsShadow(true);
    shadow->setColor(Qt::black);
    shadow->setBlur(0);
    ASSERT_TRUE(clickLayer(1));
    style->shadowTabView()->setCurrentIndex(0);
    struct Case
    {
        GXTextField* field;
        const char* typed;
        double offset, azimuth;
    };
    const Case cases[] = {{style->offSetShadowTextField(), "12", 12.0, 0.0},
                          {style->azimuthShadowTextField(), "90", 12.0, 0.25}};
    QImage previous = shot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        c.field->setFocus();
        c.field->selectAll();
        QTest::keyClicks(c.field, QString::fromLatin1(c.typed));
        QTest::keyClick(c.field, Qt::Key_Return);
        EXPECT_NEAR(shadow->offset(), c.offset, 1e-9);
        EXPECT_NEAR(shadow->azimuth(), c.azimuth, 1e-9);
        EXPECT_NEAR(style->shadowSlider()->radius(), c.offset, 1e-9);
        EXPECT_NEAR(style->shadowSlider()->angleDegree(), c.azimuth * 360.0, 1e-9);
        const QImage next = shot();
        EXPECT_NE(next, previous);
        previous = next;
    }
    // Undo takes the direction back, and the field shows it again.
    document->undoManager()->undo();
    EXPECT_NEAR(shadow->azimuth(), 0.0, 1e-9);
    EXPECT_NEAR(style->azimuthShadowTextField()->value().toDouble(), 0.0, 1e-9);
}

// The Glow page stays open while its values are edited, also when the drop
// shadow is on (which the page chosen on a selection change shows first):
// a width typed and ended with Enter, a colour picked, the tint switched.
TEST_F(GXStyleControllerEndToEndTest, TheGlowPageStaysOpenWhileItsValuesAreEdited)
{
    GX3Layer* layer = document->layerAtIndex(1);
    layer->styleUnit2D()->shadowUnit()->setIsShadow(true);
    layer->styleUnit2D()->glowUnit()->setIsGlow(true);
    ASSERT_TRUE(clickLayer(1));
    ASSERT_EQ(style->shadowTabView()->currentIndex(), 0);
    style->shadowTabView()->setCurrentIndex(1);
    GX3GlowUnit* glow = layer->styleUnit2D()->glowUnit();

    GXTextField* width = style->glowWidthTextField();
    width->setFocus();
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("7"));
    QTest::keyClick(width, Qt::Key_Return);
    EXPECT_NEAR(glow->width(), 7.0, 1e-9);
    EXPECT_EQ(style->shadowTabView()->currentIndex(), 1);

    style->glowColorWell()->setColor(QColor(250, 20, 20));
    emit style->glowColorWell()->action();
    EXPECT_EQ(glow->color(), QColor(250, 20, 20));
    EXPECT_EQ(style->shadowTabView()->currentIndex(), 1);

    style->glowTintCheckButton()->click();
    EXPECT_TRUE(glow->isTint());
    EXPECT_EQ(style->shadowTabView()->currentIndex(), 1);

    // Another layer chosen shows the page of its state again.
    ASSERT_TRUE(clickLayer(0));
    ASSERT_TRUE(clickLayer(1));
    EXPECT_EQ(style->shadowTabView()->currentIndex(), 0);
}

// The glow's wells show the colours the glow draws with, also when the drop
// shadow is on and the Shadow page is in front; the colour dialog opened from
// the well starts at that colour. The glow draws with the drop shadow off.
TEST_F(GXStyleControllerEndToEndTest, GlowWellsShowTheDrawnColourWithTheShadowOn)
{
    GX3StyleUnit2D* unit = document->layerAtIndex(1)->styleUnit2D();
    const QImage plain = shot();
    unit->glowUnit()->setColor(QColor(250, 220, 10));
    unit->glowUnit()->setTintColor(QColor(10, 90, 240));
    unit->glowUnit()->setIsTint(true);
    unit->glowUnit()->setWidth(8);
    unit->setIsGlow(true);
    EXPECT_NE(shot(), plain);
    unit->shadowUnit()->setIsShadow(true);
    ASSERT_TRUE(clickLayer(1));
    ASSERT_EQ(style->shadowTabView()->currentIndex(), 0);
    EXPECT_EQ(style->glowColorWell()->color(), QColor(250, 220, 10));
    EXPECT_TRUE(style->glowTintCheckButton()->isChecked());
    EXPECT_EQ(style->glowTintColorWell()->color(), QColor(10, 90, 240));

    style->shadowTabView()->setCurrentIndex(1);
    QTest::mouseClick(style->glowColorWell(), Qt::LeftButton);
    ASSERT_EQ(GXColorPanel::client(), style->glowColorWell());
    EXPECT_EQ(GXColorPanel::sharedColorPanel()->currentColor().name(), QStringLiteral("#fadc0a"));
    QTest::mouseClick(style->glowColorWell(), Qt::LeftButton);
    GXColorPanel::sharedColorPanel()->hide();
    EXPECT_EQ(unit->glowUnit()->color(), QColor(250, 220, 10));
}

// The bound controls show the clicked layer and write every selected layer
// through the document, one undo step each.
TEST_F(GXStyleControllerEndToEndTest, BoundControlsShowAndWriteTheSelection)
{
    GX3Layer* first = document->layerAtIndex(0);
    GX3Layer* second = document->layerAtIndex(1);
    first->setAngle(90.0);
    first->setOpacity(0.5);
    first->setCompositeOperation(9);
    ASSERT_TRUE(clickLayer(0));
    EXPECT_NEAR(style->angleCircularSlider()->doubleValue(), -3.14159265358979323846, 1e-9);
    EXPECT_NEAR(style->opacityTextField()->value().toDouble(), 0.5, 1e-9);
    EXPECT_EQ(style->blendModePopUpButton()->selectedTag(), 9);
    EXPECT_EQ(style->strokeSwitch()->state(), 1);
    for (QWidget* control : style->maskControls())
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();

    // Both layers selected: a blend mode chosen goes to both as one step.
    window->selectedLayersController()->setSelectionIndexes(IndexSet{0, 1});
    style->blendModePopUpButton()->setSelectedTag(12);
    EXPECT_EQ(first->compositeOperation(), 12);
    EXPECT_EQ(second->compositeOperation(), 12);
    document->undoManager()->undo();
    EXPECT_EQ(first->compositeOperation(), 9);
    EXPECT_EQ(second->compositeOperation(), 0);

    // The mask switched on through the selection enables the mask controls.
    window->selectedLayersController()->setValueForKeyPath(true, QStringLiteral("selection.styleUnit2D.maskUnit.isMask"));
    for (QWidget* control : style->maskControls())
        EXPECT_TRUE(control->isEnabled()) << control->metaObject()->className();
    // The mask scale shows the power of 3 and stores 3 to the shown power.
    GXSlider* scale = style->maskScaleGroupControlView()->slider();
    ASSERT_NE(scale, nullptr);
    first->styleUnit2D()->maskUnit()->setTextureScale(9.0);
    EXPECT_NEAR(scale->doubleValue(), 2.0, 1e-6);

    // The inner-shadow switch writes the flag; undo shows in the switch and
    // the pad that follows it.
    ASSERT_TRUE(clickLayer(0));
    ASSERT_FALSE(style->innerShadowCheck()->isChecked());
    EXPECT_FALSE(style->innerShadowSlider()->isEnabled());
    style->innerShadowCheck()->click();
    EXPECT_TRUE(first->styleUnit2D()->isInnerShadow());
    EXPECT_TRUE(style->innerShadowSlider()->isEnabled());
    document->undoManager()->undo();
    EXPECT_FALSE(first->styleUnit2D()->isInnerShadow());
    EXPECT_FALSE(style->innerShadowCheck()->isChecked());
    EXPECT_FALSE(style->innerShadowSlider()->isEnabled());

    // The angle dial writes the compass angle back.
    ASSERT_TRUE(clickLayer(0));
    style->angleCircularSlider()->setDoubleValue(0.0);
    EXPECT_NEAR(first->angle(), 270.0, 1e-6);
    document->undoManager()->undo();
    EXPECT_NEAR(first->angle(), 90.0, 1e-6);
}

// A selection in which a layer lacks a bound key (a 3D style has no stroke
// unit) shows the control not applicable, disabled, and raises nothing; a
// selection that has the key again brings the control back.
TEST_F(GXStyleControllerEndToEndTest, KeysALayerLacksShowNotApplicable)
{
    GXCheckBox check;
    check.setEnabled(true);
    Binding* binding = style->bindControl(&check, "value",
                                          QStringLiteral("self.selectedLayersController.selection.styleUnit.strokeUnit.isStroke"));
    ASSERT_NE(binding, nullptr);
    EXPECT_TRUE(style->bindings().contains(binding));
    ASSERT_TRUE(clickLayer(0));
    EXPECT_EQ(binding->marker(), Binding::Marker::None);
    EXPECT_TRUE(check.isChecked());
    EXPECT_TRUE(check.isEnabled());

    window->selectedLayersController()->setSelectionIndexes(IndexSet{0, 2});
    EXPECT_EQ(binding->marker(), Binding::Marker::NotApplicable);
    EXPECT_FALSE(check.isEnabled());
    // The controls bound to keys every layer has stay usable.
    EXPECT_TRUE(style->blendModePopUpButton()->isEnabled());

    window->selectedLayersController()->setSelectionIndexes(IndexSet{1});
    EXPECT_EQ(binding->marker(), Binding::Marker::None);
    EXPECT_TRUE(check.isEnabled());
    EXPECT_FALSE(check.isChecked());
}

// Every selection change refreshes what the bindings cannot show: the stroke
// rows and the shadow pads follow the layer clicked.
TEST_F(GXStyleControllerEndToEndTest, SelectionChangesRefreshTheInspector)
{
    GX3StyleUnit2D* second = document->layerAtIndex(1)->styleUnit2D();
    second->strokeUnit()->setStrokeList({GX3StrokeUnit::strokeWithColor(Qt::red, 1.0),
                                         GX3StrokeUnit::strokeWithColor(Qt::blue, 2.0)});
    second->shadowUnit()->setAzimuth(0.25);
    second->shadowUnit()->setOffset(3.0);
    ASSERT_TRUE(clickLayer(0));
    EXPECT_EQ(style->strokeTableView()->rowCount(), 1);
    ASSERT_TRUE(clickLayer(1));
    EXPECT_EQ(style->strokeTableView()->rowCount(), 2);
    EXPECT_NEAR(style->shadowSlider()->angleDegree(), 90.0, 1e-6);
    EXPECT_NEAR(style->shadowSlider()->radius(), 3.0, 1e-6);
    EXPECT_EQ(style->strokeSwitch()->state(), 0);
    ASSERT_TRUE(clickLayer(0));
    EXPECT_EQ(style->strokeTableView()->rowCount(), 1);
    EXPECT_EQ(style->strokeSwitch()->state(), 1);    // Showing a layer is no edit: the bound controls wrote nothing.
    EXPECT_FALSE(document->undoManager()->canUndo());
}

// The stroke switch turned on for a layer without strokes: the binding sets
// the flag and the action gives the first stroke through the document's
// stroke-list setter; one undo takes both back.
TEST_F(GXStyleControllerEndToEndTest, StrokeSwitchOnIsOneUndoStep)
{
    GX3StrokeUnit* unit = document->layerAtIndex(1)->styleUnit2D()->strokeUnit();
    unit->setStrokeList({});
    unit->setIsStroke(false);
    ASSERT_TRUE(clickLayer(1));
    GXSwitchButton* strokeSwitch = style->strokeSwitch();
    ASSERT_EQ(strokeSwitch->state(), 0);
    QTest::mouseClick(strokeSwitch, Qt::LeftButton);
    EXPECT_EQ(strokeSwitch->state(), 1);
    EXPECT_TRUE(unit->isStroke());
    ASSERT_EQ(unit->countStroke(), 1);
    EXPECT_EQ(unit->strokeColorForIndex(0), QColor(Qt::black));
    EXPECT_EQ(style->strokeTableView()->rowCount(), 1);
    document->undoManager()->undo();
    EXPECT_EQ(unit->countStroke(), 0);
    EXPECT_FALSE(unit->isStroke());
    EXPECT_EQ(strokeSwitch->state(), 0);
}

// The inspector enabling or disabling a control bound to a flag (the mask
// switch's own action, a key not applicable) shows a state; it writes no
// flag to the layers.
TEST_F(GXStyleControllerEndToEndTest, EnablingAControlWritesNothing)
{
    document->layerAtIndex(0)->styleUnit2D()->maskUnit()->setIsMask(true);
    ASSERT_TRUE(clickLayer(0));
    for (QWidget* control : style->maskControls())
        ASSERT_TRUE(control->isEnabled());
    window->selectedLayersController()->setSelectionIndexes(IndexSet{0, 1});
    // Several layers enable the mask controls only when all are masked.
    style->toggleMask();
    for (QWidget* control : style->maskControls())
        EXPECT_FALSE(control->isEnabled());
    window->selectedLayersController()->setSelectionIndexes(IndexSet{0, 2});
    EXPECT_TRUE(document->layerAtIndex(0)->styleUnit2D()->maskUnit()->isMask());
    EXPECT_FALSE(document->layerAtIndex(1)->styleUnit2D()->maskUnit()->isMask());
    EXPECT_FALSE(document->undoManager()->canUndo());
}

// What no binding shows follows the clicked layer too: the flip buttons show
// its flips, and a picture layer shows the envelope picture disabled.
TEST_F(GXStyleControllerEndToEndTest, FlipsAndTransformPictureFollowTheLayer)
{
    document->layerAtIndex(1)->setFlipX(true);
    struct Case
    {
        int layer;
        bool flipX, flipY;
        bool transformEnabled;
    };
    for (const Case& c : {Case{1, true, false, true}, Case{3, false, false, false}}) {
        SCOPED_TRACE(c.layer);
        GX3Layer* layer = document->layerAtIndex(c.layer);
        // Whether the content offers the envelope at all is the content's say.
        const bool offered = layer->dataSource()->allowTranformation();
        ASSERT_TRUE(clickLayer(c.layer));
        EXPECT_EQ(style->flipXButton()->isChecked(), c.flipX);
        EXPECT_EQ(style->flipYButton()->isChecked(), c.flipY);
        EXPECT_EQ(style->transformImageView()->isEnabled(), c.transformEnabled && offered);
    }
    EXPECT_FALSE(document->undoManager()->canUndo());
}

} // namespace

namespace {

// The plain-colour well shows the clicked layer's fill colour; a colour
// picked in the shared panel while the well holds it fills the selected
// layer, as one undo step with the fill made a plain colour.
TEST_F(GXStyleControllerEndToEndTest, FillColourWellShowsAndWritesTheLayersColour)
{
    GX3StyleUnit2D* first = document->layerAtIndex(0)->styleUnit2D();
    GX3StyleUnit2D* second = document->layerAtIndex(1)->styleUnit2D();
    second->gradientUnit()->setColor(QColor(200, 200, 20));
    second->setFillType(GX3StyleUnit2D::FillGradient);
    GXColorWell* well = style->fillColorWell();
    ASSERT_TRUE(clickLayer(0));
    EXPECT_EQ(well->color(), kFillColour);
    ASSERT_TRUE(clickLayer(1));
    EXPECT_EQ(well->color(), QColor(200, 200, 20));
    EXPECT_FALSE(document->undoManager()->canUndo());

    const QColor picked(200, 30, 120);
    QTest::mouseClick(well, Qt::LeftButton);
    ASSERT_EQ(GXColorPanel::client(), well);
    GXColorPanel::sharedColorPanel()->setCurrentColor(picked);
    QCoreApplication::processEvents();
    EXPECT_EQ(second->gradientUnit()->color(), picked);
    EXPECT_EQ(second->fillType(), GX3StyleUnit2D::FillColor);
    EXPECT_EQ(first->gradientUnit()->color(), kFillColour);
    EXPECT_EQ(document->undoManager()->undoActionName(),
              StringAdditions::localizedString(QStringLiteral("CHANGE_FILL_COLOR")));
    QTest::mouseClick(well, Qt::LeftButton);
    GXColorPanel::sharedColorPanel()->hide();

    document->undoManager()->undo();
    EXPECT_EQ(second->gradientUnit()->color(), QColor(200, 200, 20));
    EXPECT_EQ(second->fillType(), GX3StyleUnit2D::FillGradient);
    EXPECT_EQ(well->color(), QColor(200, 200, 20));
    EXPECT_FALSE(document->undoManager()->canUndo());
}

// The gradient's centre pad shows the layer's centre and writes a moved one
// to the selected layer, which undo takes back.
// The texture's scale slider and field, and its angle field, show the
// selected layer's values and write the selection's, one undo step each.
TEST_F(GXStyleControllerEndToEndTest, TextureScaleAndAngleShowAndWriteTheLayersTexture)
{
    GX3TextureUnit* first = document->layerAtIndex(0)->styleUnit2D()->textureUnit();
    GX3TextureUnit* second = document->layerAtIndex(1)->styleUnit2D()->textureUnit();
    first->setTextureScale(0.5);
    second->setTextureScale(0.8);
    second->setTextureAngle(30.0);
    GXSlider* slider = style->scaleTextureSlider();
    GXTextField* field = style->scaleTextureTextField();
    ASSERT_TRUE(clickLayer(1));
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.8);
    EXPECT_DOUBLE_EQ(field->value().toDouble(), 0.8);
    EXPECT_FALSE(document->undoManager()->canUndo());

    slider->setDoubleValue(1.5);
    emit slider->valueChanged(1.5);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(second->textureScale(), 1.5);
    EXPECT_DOUBLE_EQ(first->textureScale(), 0.5);
    EXPECT_DOUBLE_EQ(field->value().toDouble(), 1.5);
    ASSERT_TRUE(document->undoManager()->canUndo());
    document->undoManager()->undo();
    EXPECT_DOUBLE_EQ(second->textureScale(), 0.8);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.8);

    GXTextField* angle = style->textureAngleTextField();
    EXPECT_DOUBLE_EQ(angle->value().toDouble(), 30.0);
    angle->setValue(40.0);
    emit angle->valueChanged();
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(second->textureAngle(), 40.0);
    document->undoManager()->undo();
    EXPECT_DOUBLE_EQ(second->textureAngle(), 30.0);
}

TEST_F(GXStyleControllerEndToEndTest, GradientCentrePadShowsAndWritesTheLayersCentre)
{
    GX3StyleUnit2D* second = document->layerAtIndex(1)->styleUnit2D();
    second->gradientUnit()->setOffset(QPointF(0.25, -0.5));
    GXStereoSlider* pad = style->gradientCenterSlider();
    ASSERT_TRUE(clickLayer(1));
    EXPECT_EQ(pad->offset(), QPointF(0.25, -0.5));
    EXPECT_FALSE(document->undoManager()->canUndo());

    pad->setOffset(QPointF(0.5, 0.5));
    emit pad->valueChanged(pad->offset());
    QCoreApplication::processEvents();
    EXPECT_EQ(second->gradientUnit()->offset(), QPointF(0.5, 0.5));
    EXPECT_EQ(document->layerAtIndex(0)->styleUnit2D()->gradientUnit()->offset(), QPointF());
    ASSERT_TRUE(document->undoManager()->canUndo());
    document->undoManager()->undo();
    EXPECT_EQ(second->gradientUnit()->offset(), QPointF(0.25, -0.5));
    EXPECT_EQ(pad->offset(), QPointF(0.25, -0.5));
}

} // namespace

namespace {

// Scrolls the inspector until the control is in sight, as a person does
// before clicking it.
void scrollIntoView(QWidget* control)
{
    for (QWidget* parent = control->parentWidget(); parent; parent = parent->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(parent))
            area->ensureWidgetVisible(control);
    QCoreApplication::processEvents();
}

// The colour panel's field of HTML colour names, found by what it shows.
QLineEdit* htmlColorField(QColorDialog* panel)
{
    for (QLineEdit* field : panel->findChildren<QLineEdit*>())
        if (field->isVisible() && field->text().startsWith(QLatin1Char('#')))
            return field;
    return nullptr;
}

// With the fill a gradient, the colour panel opened on a stop by a
// double-click sends every colour picked in it to that stop, and none to the
// plain-colour well: the last pick (or the whole typed colour name) is the
// stop's colour.
TEST_F(GXStyleControllerEndToEndTest, ColourPanelOpenedOnAStopColoursThatStop)
{
    GX3StyleUnit2D* second = document->layerAtIndex(1)->styleUnit2D();
    ASSERT_TRUE(clickLayer(1));
    style->plainOrGradientFillMatrix()->button(1)->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(second->fillType(), GX3StyleUnit2D::FillGradient);
    GXColorWell* well = style->fillColorWell();
    const QColor wellBefore = well->color();
    const QColor plainBefore = second->gradientUnit()->color();
    const Gradient before = second->gradientUnit()->gradient();
    ASSERT_GE(before.numberOfColorStops(), 2);

    GXGradientControl* stops = style->gradientControl();
    ASSERT_TRUE(stops->isVisible());
    scrollIntoView(stops);
    // The plain-colour well held the panel before: the stop takes it over.
    QTest::mouseClick(well, Qt::LeftButton);
    ASSERT_EQ(GXColorPanel::client(), well);
    const QPoint bottomStop(stops->width() / 2, int(std::lround(stops->yForLocation(0.0))));
    // A double-click: its first click, then the second.
    QTest::mouseClick(stops, Qt::LeftButton, Qt::NoModifier, bottomStop);
    QTest::mouseDClick(stops, Qt::LeftButton, Qt::NoModifier, bottomStop);
    QCoreApplication::processEvents();
    QColorDialog* panel = GXColorPanel::sharedColorPanel();
    ASSERT_TRUE(panel->isVisible());
    ASSERT_TRUE(stops->isColorPanelDelegate());
    EXPECT_EQ(GXColorPanel::client(), nullptr);
    EXPECT_FALSE(well->isActive());

    for (const QColor& picked : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
        SCOPED_TRACE(picked.name().toStdString());
        panel->setCurrentColor(picked);
        QCoreApplication::processEvents();
        const Gradient now = second->gradientUnit()->gradient();
        ASSERT_EQ(now.numberOfColorStops(), before.numberOfColorStops());
        EXPECT_EQ(now.colorAt(0).toRgb(), picked);
        EXPECT_EQ(now.colorAt(now.numberOfColorStops() - 1), before.colorAt(before.numberOfColorStops() - 1));
        EXPECT_EQ(stops->gradient().colorAt(0).toRgb(), picked);
        EXPECT_EQ(well->color(), wellBefore);
        EXPECT_EQ(second->gradientUnit()->color(), plainBefore);
        EXPECT_EQ(second->fillType(), GX3StyleUnit2D::FillGradient);
    }

    // A colour name typed letter by letter: the whole name wins, not the
    // first short name on the way ("#0d4").
    QLineEdit* html = htmlColorField(panel);
    ASSERT_NE(html, nullptr);
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    html->setFocus();
    html->selectAll();
    QTest::keyClicks(html, QStringLiteral("#0d47a1"));
    QCoreApplication::processEvents();
    EXPECT_EQ(second->gradientUnit()->gradient().colorAt(0).toRgb(), QColor(QStringLiteral("#0d47a1")));
    EXPECT_EQ(well->color(), wellBefore);

    panel->hide();
}

// A click on a stop opens the colour panel; a click on the plain-colour
// well then takes it over and brings it in front of the document window,
// which keeps the keys.
TEST_F(GXStyleControllerEndToEndTest, ColourWellClickedAfterAStopBringsThePanelToTheFront)
{
    ASSERT_TRUE(clickLayer(1));
    style->plainOrGradientFillMatrix()->button(1)->click();
    QCoreApplication::processEvents();
    GXGradientControl* stops = style->gradientControl();
    scrollIntoView(stops);
    QTest::mouseClick(stops, Qt::LeftButton, Qt::NoModifier,
                      QPoint(stops->width() / 2, int(std::lround(stops->yForLocation(0.0)))));
    QColorDialog* panel = GXColorPanel::sharedColorPanel();
    ASSERT_TRUE(panel->isVisible());
    // The person goes back to the document window, which covers the panel.
    window->activateWindow();
    window->raise();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    QTest::mouseClick(style->fillColorWell(), Qt::LeftButton);
    EXPECT_EQ(GXColorPanel::client(), style->fillColorWell());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    QTest::qWait(100);
    EXPECT_TRUE(window->isActiveWindow());
    QTest::mouseClick(style->fillColorWell(), Qt::LeftButton);
    panel->hide();
}

// The envelope well under Geometry shows the clicked layer's envelope, its
// frame of the transforms sheet, and a click on it opens the transform
// pop-over beside it (a second click closes it); the 3D layer's well opens
// the same pop-over. Showing and opening change nothing in the document.
TEST_F(GXStyleControllerEndToEndTest, TheEnvelopeWellShowsTheEnvelopeAndOpensThePopover)
{
    document->layerAtIndex(0)->transformUnit2D()->setTransformType(8);
    document->layerAtIndex(1)->transformUnit2D()->setTransformType(5);
    GXSharpImageView* well = style->transformImageView();
    ASSERT_TRUE(clickLayer(0));
    EXPECT_EQ(well->imageIndex(), 8);
    const QImage first = well->shownPicture(1.0);
    EXPECT_FALSE(first.isNull());
    ASSERT_TRUE(clickLayer(1));
    EXPECT_EQ(well->imageIndex(), 5);
    const QImage second = well->shownPicture(1.0);
    EXPECT_FALSE(second.isNull());
    EXPECT_NE(second, first);

    GXTransformController* transform = window->transformController();
    ASSERT_NE(transform, nullptr);
    EXPECT_FALSE(transform->isShown());
    QTest::mouseClick(well, Qt::LeftButton);
    EXPECT_TRUE(transform->isShown());
    QTest::mouseClick(well, Qt::LeftButton);
    EXPECT_FALSE(transform->isShown());

    window->selectedLayersController()->setSelectionIndexes(IndexSet{2});
    GX3MaterialUnitController* material = GX3MaterialUnitController::of(window.get());
    ASSERT_NE(material, nullptr);
    QTest::mouseClick(material->transformImageView(), Qt::LeftButton);
    EXPECT_TRUE(transform->isShown());
    QTest::mouseClick(material->transformImageView(), Qt::LeftButton);
    EXPECT_FALSE(transform->isShown());
    EXPECT_FALSE(document->undoManager()->canUndo());
}

// Every pop-up of the inspector shows each of its items whole ("Linear
// Gradient", not "Linear Gradien"): in every section, for a 2D and a 3D
// layer, the widest item's picture and title fit the room the control gives
// its title.
TEST_F(GXStyleControllerEndToEndTest, EveryPopUpShowsItsItemsWhole)
{
    int checked = 0;
    const auto checkShownPopUps = [&](const std::string& where) {
        QCoreApplication::processEvents();
        for (QComboBox* popUp : window->findChildren<QComboBox*>()) {
            if (!popUp->isVisible())
                continue;
            ++checked;
            const int room = ControlAdditions::popUpTitleRoom(*popUp);
            for (int item = 0; item < popUp->count(); ++item) {
                EXPECT_LE(ControlAdditions::popUpItemWidth(*popUp, item), room)
                    << popUp->objectName().toStdString() << ": " << popUp->itemText(item).toStdString() << " ("
                    << where << ")";
            }
        }
    };
    for (int layer : {0, 2}) {
        window->selectedLayersController()->setSelectionIndexes(IndexSet{layer});
        const QStringList sections = window->shownSectionIdentifiers();
        for (int section = 0; section < sections.size(); ++section) {
            window->setVisibleSectionIndex(section);
            checkShownPopUps("layer " + std::to_string(layer) + ", section " + sections.at(section).toStdString());
        }
    }
    // The pages of the content panel on the left.
    GXContentSourceController* content = window->contentSourceController();
    ASSERT_NE(content, nullptr);
    for (int page = 0; page < 5; ++page) {
        content->selectTabViewItemAtIndex(page);
        checkShownPopUps("content page " + std::to_string(page));
    }
    EXPECT_GT(checked, 0);
}

} // namespace
