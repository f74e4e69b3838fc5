// Fitting a 3D layer into the document: its frame, which needs the engine to
// have a size, becomes the fitting rectangle of its extent.
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerAdding.h"
#include "Sources/Core3/Layer/GX3LayerPlacing.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"
#include "Tests/Support/TestWorkspace.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Places a 3D text layer in an 800 by 600 document, then takes the placement back with one undo.
// Before each test the workspace is pointed at a temporary folder and the renderer is started,
// since the layer's extent is measured with it. The test notes the frame and extent, derives the
// fitting rectangle, places the layer inside one undo group, and measures again.
class GX3LayerPlacingRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerCore3ArchiveCoders();
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults);
        GXWorkspace::setLocations(locations);
        ASSERT_TRUE(RendererTest::startedRenderer());
    }
    // Runs while the temporary folder still exists, so the workspace does not keep pointing at a
    // folder that is about to be deleted.
    void TearDown() override { GXWorkspace::setLocations({}); }

    QTemporaryDir folder;
    // Declared after the folder and therefore destroyed before it.
    std::unique_ptr<UserDefaults> defaults;
};

TEST_F(GX3LayerPlacingRenderTest, AFitted3DLayerTakesTheFittingRectangleAsItsFrame)
{
    GX3Document document;
    document.setSize(QSizeF(800, 600));
    // With grouping by event off, the explicit begin and end below decide what the single undo
    // takes back.
    document.undoManager()->setGroupsByEvent(false);
    const qsizetype index = GX3LayerAdding::addTextLayer(document, true);
    GX3Layer* layer = document.layerAtIndex(index);
    ASSERT_TRUE(layer && layer->is3D());
    const QRectF before = layer->bounds();
    const QRectF extent = layer->extentBoundForFittingToDoc();
    ASSERT_GT(extent.width(), 0.0);
    ASSERT_GT(extent.height(), 0.0);
    const QRectF rect = GX3LayerPlacing::fittingRectForExtent(extent, document.size());

    document.undoManager()->beginUndoGrouping();
    // Stretch is refused for this 3D layer, and the call reports that by returning false.
    EXPECT_FALSE(GX3LayerPlacing::placeLayerInRect(document, *layer, QRectF(0, 0, 800, 600),
                                                   GX3LayerPlacing::Placement::Stretch, 0.5));
    EXPECT_TRUE(GX3LayerPlacing::placeLayerInRect(document, *layer, rect, GX3LayerPlacing::Placement::Fit, 0.5));
    document.undoManager()->endUndoGrouping();
    EXPECT_EQ(layer->originPoint(), rect.topLeft());
    EXPECT_NEAR(layer->size().width(), rect.width(), 1e-6);
    EXPECT_NEAR(layer->size().height(), rect.height(), 1e-6);
    // The extent is measured anew and may differ by one unit, while the frame must match almost
    // exactly.
    const QRectF fitted = layer->extentBoundForFittingToDoc();
    EXPECT_NEAR(fitted.width(), rect.width(), 1.0);
    EXPECT_NEAR(fitted.height(), rect.height(), 1.0);
    // 95 % of the document's width or height, whichever the proportions reach first.
    EXPECT_TRUE(std::abs(rect.width() - 760.0) < 1e-6 || std::abs(rect.height() - 570.0) < 1e-6);

    document.undoManager()->undo();
    EXPECT_EQ(layer->bounds(), before);
}

} // namespace
