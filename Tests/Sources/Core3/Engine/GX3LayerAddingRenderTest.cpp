// A 3D text layer as the add-layer menu makes it, rendered through the engine.
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/Core3ArchiveCoders.h"
#include "Sources/Core3/GX3Document.h"
#include "Sources/Core3/GX3Layer.h"
#include "Sources/Core3/GX3LayerAdding.h"
#include "Sources/Core3/GX3MaterialUnit3D.h"
#include "Sources/Core3/GX3StyleUnit3D.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"
#include "Tests/Support/TestWorkspace.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class GX3LayerAddingRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerCore3ArchiveCoders();
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults);
        GXWorkspace::setLocations(locations);
        ASSERT_TRUE(RendererTest::startedRenderer());
    }
    void TearDown() override { GXWorkspace::setLocations({}); }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

// The new layer carries the new-layer material over the one chosen last and
// renders its glyphs, centred in the document, with a clear background.
TEST_F(GX3LayerAddingRenderTest, NewThreeDLayerRendersWithTheNewLayerMaterial)
{
    defaults->setObject(QStringLiteral("Metal/Gold"), GX3LayerAdding::RecentMaterialTemplate);
    GX3Document document;
    document.setSize(QSizeF(240, 120));
    const qsizetype index = GX3LayerAdding::addTextLayer(document, true);
    ASSERT_EQ(index, 0);
    GX3Layer* layer = document.layerAtIndex(index);
    ASSERT_TRUE(layer && layer->is3D());
    GX3StyleUnit3D* style = layer->styleUnit3D();
    ASSERT_TRUE(style && style->materialUnit());
    EXPECT_EQ(style->materialUnit()->materialTemplate(), QStringLiteral("Simple/Simple_02"));

    const int w = 240, h = 120;
    std::vector<uchar> pixels(std::size_t(w) * h * 4, 0);
    ASSERT_TRUE(style->renderToTextureInRect(QRectF(0, 0, w, h), 1.0f, pixels.data(), nullptr));
    int opaque = 0;
    double sumX = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (pixels[(std::size_t(y) * w + x) * 4 + 3] > 0) {
                ++opaque;
                sumX += x;
            }
        }
    }
    EXPECT_GT(opaque, w * h / 50) << "the glyphs show";
    EXPECT_LT(opaque, w * h) << "the background stays clear";
    ASSERT_GT(opaque, 0);
    EXPECT_NEAR(sumX / opaque, w / 2.0, w / 8.0) << "centred in the document";
}

} // namespace
