// The shared colour panel through a document window: a swatch click shows
// it without asking to take the keys from the document, and once the person closed
// it, selecting other layers or adding one leaves it closed; it only follows
// the colour of the selection.
#include "Sources/Controls/GXColorPanel.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QColorDialog>

namespace {

const QColor kRoadFills[] = {QColor(40, 60, 220), QColor(220, 120, 30)};

class GXColorPanelRoadTest : public WindowRoadTest
{
protected:
    QString writeSample()
    {
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(QSizeF(600, 400));
        for (int i = 0; i < 2; ++i) {
            std::shared_ptr<GX3Layer> layer = core3test::rectangleLayer(QRectF(40 + 260 * i, 120, 140, 100));
            layer->styleUnit2D()->gradientUnit()->setColor(kRoadFills[i]);
            design.addLayer(layer);
        }
        return save(design, QStringLiteral("Swatches.gyx4"));
    }

    // Clicks the middle of layer `index` on the canvas, as a person selects it.
    static bool clickLayer(GXWindowController* window, int index)
    {
        GXView* canvas = window->editView();
        const QPointF centre = canvas->document()->layerAtIndex(index)->bounds().center();
        if (canvas->pickLayer(centre) != index)
            return false;
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, canvas->documentToWidget().map(centre).toPoint());
        return canvas->selectedLayerIndexes() == IndexSet{index};
    }
};

} // namespace

TEST_F(GXColorPanelRoadTest, AClosedPanelStaysClosedAndAShownOneLeavesTheKeysToTheDocument)
{
    GXApplicationUI ui;
    GXWindowController* window = open(ui, writeSample());
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    GXStyleController* style = window->styleController();
    ASSERT_TRUE(clickLayer(window, 1));

    // The swatch shows the panel, which asks the window system not to make
    // it active: the keys stay with the document. (A screen without a window
    // manager, as here, gives the keys to whatever the pointer is over.)
    QColorDialog* panel = GXColorPanel::sharedColorPanel();
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    GXColorWell* well = style->fillColorWell();
    QTest::mouseClick(well, Qt::LeftButton);
    ASSERT_EQ(GXColorPanel::client(), well);
    EXPECT_TRUE(panel->isVisible());
    const QColor picked(120, 40, 200);
    panel->setCurrentColor(picked);
    QCoreApplication::processEvents();
    EXPECT_EQ(document->layerAtIndex(1)->styleUnit2D()->gradientUnit()->color(), picked);

    // Closed with its title bar's button, it stays closed while other layers
    // are selected and a layer is added; its colour follows the selection.
    panel->close();
    ASSERT_FALSE(panel->isVisible());
    ASSERT_TRUE(clickLayer(window, 0));
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->currentColor(), kRoadFills[0]);
    EXPECT_EQ(document->layerAtIndex(1)->styleUnit2D()->gradientUnit()->color(), picked);
    window->performCommand("add2DLayer", nullptr);
    QCoreApplication::processEvents();
    ASSERT_EQ(document->layerCount(), 3);
    EXPECT_FALSE(panel->isVisible());
    ASSERT_TRUE(clickLayer(window, 0));
    EXPECT_FALSE(panel->isVisible());

    // A click on the swatch brings it back.
    QTest::mouseClick(well, Qt::LeftButton);
    if (GXColorPanel::client() != well)
        QTest::mouseClick(well, Qt::LeftButton);
    EXPECT_EQ(GXColorPanel::client(), well);
    EXPECT_TRUE(panel->isVisible());
    well->deactivate();
    panel->hide();
}
