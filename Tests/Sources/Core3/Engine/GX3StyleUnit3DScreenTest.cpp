// The canvas's picture of a 3D layer: rendered into the style's one
// screen-sized texture, whose viewport follows the drawn size only when it
// changes by more than 30 pixels, and read back from the part it used.
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"

#include <OgreTextureManager.h>

#include <gtest/gtest.h>

namespace {

class GX3StyleUnit3DScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerCore3ArchiveCoders();
        ASSERT_TRUE(RendererTest::startedRenderer());
    }
};

// Textures whose names begin with `prefix`, or all of them.
std::size_t screenTextureCount(const std::string& prefix = {})
{
    std::size_t n = 0;
    for (auto it = Ogre::TextureManager::getSingleton().getResourceIterator(); it.hasMoreElements(); it.moveNext())
        n += it.peekNextValue()->getName().rfind(prefix, 0) == 0;
    return n;
}

// Canvas sizes in turn, and the picture each gives: the used part of the
// texture keeps its size through changes of up to 30 pixels either way.
TEST_F(GX3StyleUnit3DScreenTest, ViewportFollowsOnlyChangesOfMoreThanThirtyPixels)
{
    std::unique_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(true, QSizeF(300, 200));
    GX3StyleUnit3D* style = layer->styleUnit3D();
    struct Step
    {
        QSize canvas;
        QSize picture;
    };
    const Step steps[] = {
        {{300, 200}, {300, 200}},
        {{320, 200}, {300, 200}}, // + 20: kept
        {{331, 200}, {331, 200}}, // + 31: follows
        {{331, 230}, {331, 200}}, // + 30: kept
        {{301, 169}, {301, 169}}, // - 31 in height alone is enough
        {{331, 169}, {301, 169}},
    };
    const std::size_t before = screenTextureCount("LayerTexture_");
    for (const Step& step : steps) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(step.canvas.width()).arg(step.canvas.height()).toStdString());
        const QImage picture = style->renderForScreen(QRectF(QPointF(), QSizeF(step.canvas)), 1.0f);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), step.picture);
        EXPECT_EQ(picture.format(), QImage::Format_RGBA8888_Premultiplied);
        // The first render makes the screen texture; the others reuse it
        // (the effects' pictures follow the viewport: they are the
        // compositors' own).
        EXPECT_EQ(screenTextureCount("LayerTexture_"), before + 1);
    }
}

// Every style's screen texture leaves the texture manager with it.
TEST_F(GX3StyleUnit3DScreenTest, StylesLeaveNoScreenTexturesBehind)
{
    // The shared engine resources are made by the first render.
    GX3Layer::defaultLayer3D(true, QSizeF(64, 32))->styleUnit3D()->renderForScreen(QRectF(0, 0, 64, 32), 1.0f);
    const std::size_t textures = screenTextureCount();
    for (int i = 0; i < 20; ++i) {
        std::unique_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(true, QSizeF(64, 32));
        ASSERT_FALSE(layer->styleUnit3D()->renderForScreen(QRectF(0, 0, 64, 32), 1.0f).isNull());
    }
    EXPECT_EQ(screenTextureCount(), textures);
}

} // namespace
