// A text layer whose shading fill names a colour ball of the content
// library, opened through the application: its export image and the canvas
// show the lit ball's colours (its red body and its white highlight), not
// the fallback material.
#include "Sources/Application/GXApplicationUI.h"

#include "Platform/CoreImage/CIColor.h"
#include "Platform/CoreImage/CIImage.h"
#include "Platform/CoreImage/CIImageConversions.h"
#include "Platform/Text/AttributedString.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXCircularSlider.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Core3/Shading/GX3ShaderUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/Shading/GXShaderController.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class GXShadingBallRoadTest : public WindowRoadTest
{
};

// How many pixels of the picture are strongly red and how many nearly white
// inside the text.
struct ShadingBallTally
{
    int red = 0;
    int light = 0;
};

ShadingBallTally shadingBallTally(const QImage& picture)
{
    ShadingBallTally tally;
    const QImage pixels = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x) {
            const QColor c = QColor::fromRgba(pixels.pixel(x, y));
            if (c.alpha() < 200)
                continue;
            if (c.red() > 120 && c.green() < 80 && c.blue() < 80)
                ++tally.red;
            // The highlight on the red body: light, but still reddish (the
            // canvas's checkerboard is white and grey).
            if (c.red() > 230 && c.green() > 110 && c.red() - c.green() > 12 && c.red() - c.blue() > 12)
                ++tally.light;
        }
    return tally;
}

// A 600 x 400 design (previews off) and its text layer "OX" in large black
// letters, not yet added.
std::shared_ptr<GX3Layer> bigOXLayer(GX3Document& design)
{
    design.setWritesPreviews(false);
    design.setSize(QSizeF(600, 400));
    std::shared_ptr<GX3Layer> made = GX3Layer::defaultLayer3D(false, design.size());
    const QVariantMap attributes{
        {AttributedString::fontAttributeName, QVariant::fromValue(QFont(QStringLiteral("DejaVu Sans"), 160, QFont::Black))}};
    qobject_cast<GX3TextDataSource*>(made->dataSource())->setText(AttributedString(QStringLiteral("OX"), attributes));
    return made;
}

} // namespace

TEST_F(GXShadingBallRoadTest, ALibraryColourBallLightsTheTextsShadingFill)
{
    GXApplicationUI ui;
    GX3Document design;
    std::shared_ptr<GX3Layer> made = bigOXLayer(design);
    GX3StyleUnit2D* madeStyle = made->styleUnit2D();
    madeStyle->setFillType(GX3StyleUnit2D::FillShading);
    madeStyle->shaderUnit()->setPathToShaderFile(QStringLiteral("Shaders/Glossy/Red Glossy.xml"));
    // A round surface, so that its slopes meet the ball's highlights.
    madeStyle->shaderUnit()->setRadiusHFFM(25);
    design.addLayer(made);
    const QString path = save(design, QStringLiteral("Shading.gyx4"));
    ASSERT_FALSE(path.isEmpty());

    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    ASSERT_NE(document, nullptr);
    GX3Layer* layer = document->layers().front().get();
    EXPECT_EQ(layer->styleUnit2D()->fillType(), GX3StyleUnit2D::FillShading);

    // The export image: the text in the ball's red with its highlight.
    const QRectF page(QPointF(0, 0), document->size());
    const CIImage exported = GX3LayerExport::exportImageWithRect(*layer, QRectF(), 1.0, CIImage::imageWithColor(CIColor(0, 0, 0, 0)).imageByCroppingToRect(page));
    const ShadingBallTally inExport = shadingBallTally(qImageFromCIImage(exported));
    EXPECT_GT(inExport.red, 2000);
    EXPECT_GT(inExport.light, 20);

    // The canvas shows the same.
    const ShadingBallTally onCanvas = shadingBallTally(shot(window));
    EXPECT_GT(onCanvas.red, 2000);
    EXPECT_GT(onCanvas.light, 20);

    window->document()->updateChangeCount(Document::ChangeType::Cleared);
    window->close();
}

// A person picks "Red Glossy" in the shading page's grid for a text layer
// with a plain colour fill: the canvas and the export image show the lit
// red ball; one Ctrl+Z brings the plain fill back.
TEST_F(GXShadingBallRoadTest, ChoosingALibraryBallInThePageLightsTheLayerAndUndoesInOneStep)
{
    GXApplicationUI ui;
    GX3Document design;
    std::shared_ptr<GX3Layer> made = bigOXLayer(design);
    made->styleUnit2D()->setFillType(GX3StyleUnit2D::FillColor);
    made->styleUnit2D()->shaderUnit()->setRadiusHFFM(25);
    design.addLayer(made);
    const QString path = save(design, QStringLiteral("Choose.gyx4"));
    ASSERT_FALSE(path.isEmpty());

    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    ASSERT_NE(document, nullptr);
    GX3Layer* layer = document->layers().front().get();
    window->editView()->setSelectedLayerIndexes({0});
    settle();
    const ShadingBallTally before = shadingBallTally(shot(window));
    EXPECT_LT(before.light, 20);

    GXShaderController* page = window->styleController()->shaderController();
    ASSERT_NE(page, nullptr);
    page->changeCategoryWithName(QStringLiteral("Glossy"));
    const int red = int(page->items().indexOf(QStringLiteral("Red Glossy.xml")));
    ASSERT_GE(red, 0);
    QListWidget* grid = page->ballGrid();
    // The ball's cell becomes the grid's current one, as a click or the arrow keys make it.
    grid->setCurrentRow(red);
    settle();
    EXPECT_EQ(layer->styleUnit2D()->fillType(), GX3StyleUnit2D::FillShading);
    EXPECT_EQ(layer->styleUnit2D()->shaderUnit()->pathToShaderFile(), QStringLiteral("Shaders/Glossy/Red Glossy.xml"));

    const QRectF pageRect(QPointF(0, 0), document->size());
    const CIImage exported = GX3LayerExport::exportImageWithRect(*layer, QRectF(), 1.0, CIImage::imageWithColor(CIColor(0, 0, 0, 0)).imageByCroppingToRect(pageRect));
    const ShadingBallTally inExport = shadingBallTally(qImageFromCIImage(exported));
    const ShadingBallTally onCanvas = shadingBallTally(shot(window));
    EXPECT_GT(inExport.red, 2000);
    EXPECT_GT(inExport.light, 20);
    EXPECT_GT(onCanvas.red, 2000);
    EXPECT_GT(onCanvas.light, 20);

    // One undo step.
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(layer->styleUnit2D()->fillType(), GX3StyleUnit2D::FillColor);
    const ShadingBallTally undone = shadingBallTally(shot(window));
    EXPECT_EQ(undone.light, before.light);
    EXPECT_EQ(undone.red, before.red);

    window->document()->updateChangeCount(Document::ChangeType::Cleared);
    window->close();
}

// The shading page's rotation dial turns the selected layer's ball and shows
// the turn the layer holds; one Ctrl+Z turns it back.
TEST_F(GXShadingBallRoadTest, TheRotationDialTurnsTheLayersBall)
{
    GXApplicationUI ui;
    GX3Document design;
    design.setWritesPreviews(false);
    design.setSize(QSizeF(400, 300));
    std::shared_ptr<GX3Layer> made = GX3Layer::defaultLayer3D(false, design.size());
    made->styleUnit2D()->setFillType(GX3StyleUnit2D::FillShading);
    made->styleUnit2D()->shaderUnit()->setPathToShaderFile(QStringLiteral("Shaders/Glossy/Red Glossy.xml"));
    design.addLayer(made);
    const QString path = save(design, QStringLiteral("Rotate.gyx4"));
    ASSERT_FALSE(path.isEmpty());
    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    GX3ShaderUnit* shading = document->layers().front()->styleUnit2D()->shaderUnit();
    window->editView()->setSelectedLayerIndexes({0});
    settle();

    GXShaderController* page = window->styleController()->shaderController();
    GXCircularSlider* dial = page->rotateSlider();
    ASSERT_NE(dial, nullptr);
    EXPECT_TRUE(dial->isEnabled());
    EXPECT_EQ(page->activeCategory(), QStringLiteral("Glossy"));
    const double shownAtRest = dial->doubleValue();

    dial->setDoubleValue(shownAtRest + 1.0);
    settle();
    EXPECT_GT(std::abs(shading->rotate()), 1e-6);
    const double turned = shading->rotate();
    const double shownTurned = dial->doubleValue();

    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_NEAR(shading->rotate(), 0.0, 1e-9);
    EXPECT_NEAR(dial->doubleValue(), shownAtRest, 1e-6);

    // The layer's turn shows on the dial.
    shading->setRotate(turned);
    settle();
    EXPECT_NEAR(dial->doubleValue(), shownTurned, 1e-6);

    window->document()->updateChangeCount(Document::ChangeType::Cleared);
    window->close();
}
