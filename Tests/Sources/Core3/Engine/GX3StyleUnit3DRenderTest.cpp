// A 3D layer's style rendered through its own scene and read back into the
// export buffers.
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Core3/Layer/GX3LayerPlacement3D.h"
#include "Sources/Core3/Style3D/GX3FocusUnit3D.h"
#include "Sources/Core3/Style3D/GX3GlowUnit3D.h"
#include "Sources/Core3/Style3D/GX3GlowUnit3D.h"
#include "Sources/Core3/Style2D/GX3MaskUnit.h"
#include "Sources/Core3/Style3D/GX3ShadowUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Ogre/Core/GXCompositorListeners.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"

#include <OgreCompositorInstance.h>
#include <OgreMeshManager.h>
#include <OgreTextureManager.h>

#include <QImage>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

class GX3StyleUnit3DRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerCore3ArchiveCoders();
        ASSERT_TRUE(RendererTest::startedRenderer());
    }
};

// Alpha of each pixel of a premultiplied RGBA buffer, first row on top.
int opaqueCount(const std::vector<uchar>& pixels)
{
    int count = 0;
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        count += pixels[i] > 0;
    return count;
}

// The default 3D text layer, exported at a small size, shows its glyphs:
// opaque pixels inside the layer's frame, none outside it, none brighter
// than their own alpha (premultiplied).
TEST_F(GX3StyleUnit3DRenderTest, DefaultTextLayerExportsItsGlyphs)
{
    const QSizeF docSize(240, 120);
    std::unique_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(true, docSize);
    ASSERT_TRUE(layer);
    GX3StyleUnit3D* style = layer->styleUnit3D();
    ASSERT_TRUE(style);
    const int w = 240, h = 120;
    std::vector<uchar> pixels(std::size_t(w) * h * 4, 0);
    ASSERT_TRUE(style->renderToTextureInRect(QRectF(0, 0, w, h), 1.0f, pixels.data(), nullptr));
    const int opaque = opaqueCount(pixels);
    EXPECT_GT(opaque, w * h / 50) << "the glyphs show";
    EXPECT_LT(opaque, w * h) << "the background stays clear";
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            ASSERT_LE(pixels[i + c], pixels[i + 3]) << "pixel " << i / 4;

    // The layer export composes the same picture over what lies below.
    const CIImage below = CIImage::imageWithColor(CIColor(0, 0, 0, 0)).imageByCroppingToRect(QRectF(0, 0, w, h));
    const QImage composed = CIContext()
                                .createImage(GX3LayerExport::exportImageWithRect(*layer, QRectF(0, 0, w, h), 1.0, below),
                                             QRectF(0, 0, w, h))
                                .convertToFormat(QImage::Format_ARGB32);
    int shown = 0;
    for (int y = 0; y < composed.height(); ++y)
        for (int x = 0; x < composed.width(); ++x)
            shown += qAlpha(composed.pixel(x, y)) > 0;
    EXPECT_GT(shown, w * h / 50);

    // The canvas's picture is the same render.
    const QImage screen = style->renderForScreen(QRectF(0, 0, w, h), 1.0f);
    ASSERT_EQ(screen.size(), QSize(w, h));
    EXPECT_EQ(screen.format(), QImage::Format_RGBA8888_Premultiplied);
    int differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            differing += std::abs(qAlpha(screen.pixel(x, y)) - int(pixels[(std::size_t(y) * w + x) * 4 + 3])) > 2;
    EXPECT_LE(differing, w * h / 1000);
    EXPECT_TRUE(GX3StyleUnit3D().renderForScreen(QRectF(0, 0, 16, 16), 1.0f).isNull());
}

// A tiled export matches the untiled one, and failure answers false.
TEST_F(GX3StyleUnit3DRenderTest, TiledExportMatchesOneTileAndFailureIsNotSuccess)
{
    std::unique_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(true, QSizeF(600, 200));
    GX3StyleUnit3D* style = layer->styleUnit3D();
    const int w = 600, h = 200;
    std::vector<uchar> whole(std::size_t(w) * h * 4, 0);
    ASSERT_TRUE(style->renderToTextureInRect(QRectF(0, 0, w, h), 1.0f, whole.data(), nullptr));
    style->setExportTileSize(256);
    std::vector<uchar> tiled(whole.size(), 0);
    ASSERT_TRUE(style->renderToTextureInRect(QRectF(0, 0, w, h), 1.0f, tiled.data(), nullptr));
    int far = 0;
    for (std::size_t i = 0; i < whole.size(); ++i)
        far += std::abs(int(whole[i]) - int(tiled[i])) > 2;
    EXPECT_LE(far, int(whole.size() / 1000)) << "tiles join without a seam";

    // No layer, or no pixels: nothing rendered, and the answer says so.
    std::vector<uchar> untouched(16 * 16 * 4, 7);
    EXPECT_FALSE(style->renderToTextureInRect(QRectF(0, 0, 0, 16), 1.0f, untouched.data(), nullptr));
    GX3StyleUnit3D detached;
    EXPECT_FALSE(detached.renderToTextureInRect(QRectF(0, 0, 16, 16), 1.0f, untouched.data(), nullptr));
    EXPECT_EQ(untouched, std::vector<uchar>(16 * 16 * 4, 7));
}

// A style's export texture, scene and mesh go with it.
TEST_F(GX3StyleUnit3DRenderTest, StylesLeaveNoTexturesOrMeshesBehind)
{
    auto count = [](Ogre::ResourceManager& manager) {
        std::size_t n = 0;
        for (auto it = manager.getResourceIterator(); it.hasMoreElements(); it.moveNext())
            ++n;
        return n;
    };
    std::vector<uchar> pixels(64 * 32 * 4, 0);
    {
        // The shared engine resources are made by the first render.
        std::unique_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(true, QSizeF(64, 32));
        layer->styleUnit3D()->renderToTextureInRect(QRectF(0, 0, 64, 32), 1.0f, pixels.data(), nullptr);
    }
    const std::size_t textures = count(Ogre::TextureManager::getSingleton());
    const std::size_t meshes = count(Ogre::MeshManager::getSingleton());
    for (int i = 0; i < 20; ++i) {
        std::unique_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(true, QSizeF(64, 32));
        ASSERT_TRUE(layer->styleUnit3D()->renderToTextureInRect(QRectF(0, 0, 64, 32), 1.0f, pixels.data(), nullptr));
    }
    EXPECT_EQ(count(Ogre::TextureManager::getSingleton()), textures);
    EXPECT_EQ(count(Ogre::MeshManager::getSingleton()), meshes);
}

// A 3D layer whose object lies outside the exported rectangle renders clear
// pixels in every drawing mode, size after size: never what its buffers
// held before.
TEST_F(GX3StyleUnit3DRenderTest, ThreeDLayerNeverShowsUninitialisedPixels)
{
    std::unique_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(true, QSizeF(400, 300));
    layer->setOriginPoint(QPointF(5000, 5000));
    layer->styleUnit3D()->glowUnit()->setShowGlowEffect(true);
    auto pixelsOf = [](const CIImage& image, const QRectF& rect) {
        return CIContext().createImage(image, rect).convertToFormat(QImage::Format_ARGB32);
    };
    auto shown = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += qAlpha(image.pixel(x, y)) > 0;
        return count;
    };
    const QSizeF below(320, 220);
    auto clear = [&below] { return CIImage::imageWithColor(CIColor(0, 0, 0, 0)).imageByCroppingToRect(QRectF(QPointF(), below)); };
    for (int round = 0; round < 2; ++round) {
        for (const QSize size : {QSize(1, 1), QSize(37, 23), QSize(300, 200)}) {
            SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
            const QRectF rect(QPointF(3, 4), QSizeF(size));
            layer->setDrawingMode(GX3LayerExport::kDrawingModeWhole);
            EXPECT_EQ(shown(pixelsOf(GX3LayerExport::exportImageWithRect(*layer, rect, 1.0, clear()), QRectF(QPointF(), below))), 0);
            layer->setDrawingMode(GX3LayerExport::kDrawingModeDepthMap);
            const CIImage own = GX3LayerExport::exportImageWithRect(*layer, rect, 1.0, CIImage());
            EXPECT_EQ(own.extent(), rect);
            EXPECT_EQ(shown(pixelsOf(own, rect)), 0);
            layer->setDrawingMode(GX3LayerExport::kDrawingModeGlowOnly);
            const CIImage glow = GX3LayerExport::exportImageWithRect(*layer, rect, 1.0, clear());
            EXPECT_EQ(glow.extent(), rect);
            EXPECT_EQ(shown(pixelsOf(glow, rect)), 0);
        }
    }
    // A compose-mode render leaves the style to redraw.
    layer->styleUnit3D()->setCacheValid(true);
    layer->setDrawingMode(GX3LayerExport::kDrawingModeWhole);
    GX3LayerExport::exportImageWithRect(*layer, QRectF(0, 0, 10, 10), 1.0, clear());
    EXPECT_FALSE(layer->styleUnit3D()->cacheValid());
}

// Picking meets the object's triangles, not its box: a triangle filling the
// lower-left half of its frame is hit there and missed in the other half,
// mirrored or scaled alike, wherever the canvas's view lies.
TEST_F(GX3StyleUnit3DRenderTest, PickingHitsTheMeshWhereTheLayerShowsIt)
{
    struct Case
    {
        const char* what;
        bool flipX;
        double size3DScale;
        QPointF hit;  // fractions of the frame, y up
        QPointF miss;
    };
    const Case cases[] = {
        {"plain", false, 1.0, {0.25, 0.25}, {0.75, 0.75}},
        {"mirrored", true, 1.0, {0.75, 0.25}, {0.25, 0.75}},
        {"twice as large", false, 2.0, {0.25, 0.25}, {0.75, 0.75}},
    };
    const QRectF views[] = {QRectF(0, 0, 768, 768), QRectF(100, 50, 800, 400)};
    for (const QRectF& view : views) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (view.x() > 0 ? ", wide view" : ", square view"));
            std::unique_ptr<GX3Layer> layer =
                GX3Layer::defaultLayer3D(true, QSizeF(400, 300), core3test::pathSource(core3test::lowerLeftTriangle(120, 90)));
            layer->setOriginPoint(QPointF(200, 100));
            layer->setSize3DScale(c.size3DScale);
            layer->setFlipX(c.flipX);
            // As the render of that view leaves the camera.
            layer->styleUnit3D()->cameraUnit()->setAspectRatio(view.width() / view.height());
            const QRectF frame = layer->bounds();
            auto at = [&frame](const QPointF& f) {
                return QPointF(frame.x() + f.x() * frame.width(), frame.y() + f.y() * frame.height());
            };
            EXPECT_TRUE(GX3LayerPlacement3D::pickLayer(*layer, at(c.hit), view));
            EXPECT_FALSE(GX3LayerPlacement3D::pickLayer(*layer, at(c.miss), view));
            EXPECT_FALSE(GX3LayerPlacement3D::pickLayer(*layer, at({1.5, 0.5}), view));
        }
    }
}

// The camera distance counts in lengths of the object's diagonal; beyond
// ten the camera looks without perspective from where it stands.
TEST_F(GX3StyleUnit3DRenderTest, CameraDistanceTurnsParallelBeyondTenWithoutMoving)
{
    std::unique_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(true, QSizeF(400, 300));
    GX3StyleUnit3D* style = layer->styleUnit3D();
    style->setCameraDistance(10.0f);
    EXPECT_FALSE(style->cameraUnit()->parallelProjection());
    EXPECT_NEAR(style->cameraDistance(), 10.0f, 1e-3f);
    const Ogre::Vector3 position = style->cameraUnit()->position();
    style->setCameraDistance(10.5f);
    EXPECT_TRUE(style->cameraUnit()->parallelProjection());
    EXPECT_EQ(style->cameraUnit()->position(), position);
    EXPECT_FLOAT_EQ(style->cameraDistance(), 11.0f);
    style->setCameraDistance(2.0f);
    EXPECT_FALSE(style->cameraUnit()->parallelProjection());
    EXPECT_NEAR(style->cameraDistance(), 2.0f, 1e-3f);
    EXPECT_NEAR(style->cameraUnit()->position().length(), position.length() / 5.0f, 1e-2f);
}

// Frames of one size keep the effects' pictures: the engine makes a
// compositor's textures again only when the viewport's size changes (a
// narrower last tile), never for a frame like the one before.
TEST_F(GX3StyleUnit3DRenderTest, FramesOfOneSizeKeepTheCompositorTextures)
{
    std::unique_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(true, QSizeF(300, 200));
    GX3StyleUnit3D* style = layer->styleUnit3D();
    style->glowUnit()->setShowGlowEffect(true);
    std::vector<uchar> pixels(std::size_t(300) * 200 * 4);
    const auto glowPicture = [&] {
        Ogre::CompositorInstance* glow = compositorOf(style->glowUnit()->viewport(), "Glow");
        return glow ? glow->getTextureInstance("rt01", 0) : Ogre::TexturePtr();
    };
    ASSERT_TRUE(style->renderToTextureInRect(QRectF(0, 0, 300, 200), 1.0f, pixels.data(), nullptr));
    const Ogre::TexturePtr first = glowPicture();
    ASSERT_TRUE(first);
    ASSERT_TRUE(style->renderToTextureInRect(QRectF(0, 0, 300, 200), 1.0f, pixels.data(), nullptr));
    EXPECT_EQ(glowPicture(), first);
    // Two tiles of different widths: the second tile's viewport is narrower.
    style->setExportTileSize(256);
    ASSERT_TRUE(style->renderToTextureInRect(QRectF(0, 0, 300, 200), 1.0f, pixels.data(), nullptr));
    EXPECT_GT(opaqueCount(pixels), 0);
}

// Without a 3D mask the wall shadow is laid straight under the scene in the
// render's own target; with one, the scene goes through the effects'
// textures and the mask pass. A white mask changes nothing, so both ways
// give the same frame, to a step of rounding, in export and on screen, and
// switching back and forth keeps it.
TEST_F(GX3StyleUnit3DRenderTest, ShadowWithoutMaskMatchesTheMaskedPasses)
{
    const int w = 400, h = 160;

    std::unique_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(true, QSizeF(w, h));
    GX3StyleUnit3D* style = layer->styleUnit3D();
    struct Frame
    {
        std::vector<uchar> exported;
        QImage screen;
    };
    const auto render = [&] {
        Frame frame{std::vector<uchar>(std::size_t(w) * h * 4, 0), QImage()};
        EXPECT_TRUE(style->renderToTextureInRect(QRectF(0, 0, w, h), 1.0f, frame.exported.data(), nullptr));
        frame.screen = style->renderForScreen(QRectF(0, 0, w, h), 1.0f);
        EXPECT_EQ(frame.screen.size(), QSize(w, h));
        EXPECT_EQ(frame.screen.format(), QImage::Format_RGBA8888_Premultiplied);
        return frame;
    };
    // Channels further apart than `tolerance`.
    const auto apart = [](const uchar* a, const uchar* b, std::size_t count, int tolerance) {
        int far = 0;
        for (std::size_t i = 0; i < count; ++i)
            far += std::abs(int(a[i]) - int(b[i])) > tolerance;
        return far;
    };
    const std::size_t count = std::size_t(w) * h * 4;

    const Frame withoutShadow = render();
    style->shadowUnit()->setShowShadow(true);
    // The unmasked passes keep to the shadow's bounds on the wall, where the
    // masked ones cover the whole picture: the light far to each side,
    // above and below, a near camera, and tiles of an export that each see
    // part of the shadow, all give the masked frame. The cases follow
    // each other without a fresh start, so that what one frame's passes
    // leave outside the next one's bounds is there to spoil it.
    struct Case
    {
        const char* name;
        QPointF light;
        float cameraDistance;
        int tileSize;
    };
    const Case cases[] = {
        {"default light", QPointF(11, 55), 0.0f, 2048},
        {"light far left and down", QPointF(-90, -70), 0.0f, 2048},
        {"light far right", QPointF(95, 5), 0.0f, 2048},
        {"near camera", QPointF(-40, 45), 2.0f, 2048},
        {"export tiles", QPointF(60, -50), 0.0f, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        style->shadowUnit()->setLightPosition(c.light);
        if (c.cameraDistance > 0.0f)
            style->setCameraDistance(c.cameraDistance);
        style->setExportTileSize(c.tileSize);
        const Frame unmasked = render();
        ASSERT_GT(apart(unmasked.exported.data(), withoutShadow.exported.data(), count, 2), w * h / 100)
            << "the shadow shows";
        // The last frame's passes kept to bounds smaller than the picture.
        const GXBlurCompositorListener* blur = GXBlurCompositorListener::sharedBlurCompositorListener();
        EXPECT_TRUE(blur->keepsToShadowBounds());
        const Ogre::Rect reach = blur->reachRect();
        EXPECT_LT(reach.width() * reach.height(), w * h);
        // The library's white picture.
        style->maskUnit()->setDataRef(QStringLiteral("WhiteTexture.jpg"));
        style->maskUnit()->setIsMask(true);
        const Frame masked = render();
        style->maskUnit()->setIsMask(false);
        const Frame again = render();

        for (const auto& [name, frame] : {std::pair("masked", &masked), std::pair("unmasked again", &again)}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(apart(frame->exported.data(), unmasked.exported.data(), count, 2), 0);
            if (frame->screen.size() == QSize(w, h) && unmasked.screen.size() == QSize(w, h)) {
                // Rows of the screen pictures may be padded: compared row by row.
                int far = 0;
                for (int y = 0; y < h; ++y)
                    far += apart(frame->screen.constScanLine(y), unmasked.screen.constScanLine(y), std::size_t(w) * 4,
                                 2);
                EXPECT_EQ(far, 0);
            }
        }
    }
}

// The shadow's passes keep to its bounds only while its last pass draws
// into the render's own target: with the depth of field on, a compositor
// after it takes the frame through a texture of its own, and the shadow's
// passes cover the whole picture again.
TEST_F(GX3StyleUnit3DRenderTest, ShadowKeepsToItsBoundsOnlyAsTheLastEffect)
{
    const int w = 300, h = 120;
    std::unique_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(true, QSizeF(w, h));
    GX3StyleUnit3D* style = layer->styleUnit3D();
    style->shadowUnit()->setShowShadow(true);
    std::vector<uchar> pixels(std::size_t(w) * h * 4);
    const GXBlurCompositorListener* blur = GXBlurCompositorListener::sharedBlurCompositorListener();
    for (const bool focus : {false, true, false}) {
        SCOPED_TRACE(focus ? "depth of field" : "shadow last");
        style->focusUnit()->setFocusBlurEffect(focus);
        ASSERT_TRUE(style->renderToTextureInRect(QRectF(0, 0, w, h), 1.0f, pixels.data(), nullptr));
        EXPECT_TRUE(blur->hasShadowBounds());
        EXPECT_EQ(blur->keepsToShadowBounds(), !focus);
        EXPECT_GT(opaqueCount(pixels), 0);
    }
}

// The shadow's bounds in the picture: the object's box carried along the
// light onto the wall, grown by the margin and a pixel, cut to the picture;
// none for a light along the wall or a point behind the eye.
TEST(GX3ShadowPixelBoundsTest, BoxCarriedAlongTheLightOntoTheWall)
{
    const Ogre::AxisAlignedBox object(Ogre::Vector3(-0.5f, -0.5f, 0.0f), Ogre::Vector3(0.5f, 0.5f, 0.2f));
    const Ogre::Plane wall(Ogre::Vector3::UNIT_Z, Ogre::Vector3(0, 0, -1));
    const Ogre::Matrix4 identity = Ogre::Matrix4::IDENTITY;
    struct Case
    {
        const char* name;
        Ogre::Vector3 direction;
        Ogre::Real margin;
        std::optional<Ogre::Rect> expected;
    };
    const Case cases[] = {
        // x -0.5 .. 0.5 of 200 pixels, y 0.5 .. -0.5 of 100, a pixel more;
        // with the margin x -0.605 .. 0.605 (39.5 .. 160.5), y 19.75 .. 80.25.
        {"straight", Ogre::Vector3(0, 0, -1), 0.0f, Ogre::Rect(49, 24, 151, 76)},
        {"straight with a margin", Ogre::Vector3(0, 0, -1), 0.105f, Ogre::Rect(38, 18, 162, 82)},
        // The far face lands 1 along, the near one 1.2: x 0.5 .. 1.7, cut.
        {"slanted", Ogre::Vector3(1, 0, -1), 0.0f, Ogre::Rect(149, 24, 200, 76)},
        {"off the picture", Ogre::Vector3(3, 0, -1), 0.0f, Ogre::Rect(0, 0, 0, 0)},
        {"along the wall", Ogre::Vector3(1, 0, 0), 0.0f, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Ogre::Rect> bounds =
            GX3ShadowUnit3D::shadowPixelBounds(identity, 200, 100, object, c.direction, wall, c.margin);
        ASSERT_EQ(bounds.has_value(), c.expected.has_value());
        if (bounds) {
            EXPECT_EQ(*bounds, *c.expected);
        }
    }
    Ogre::Matrix4 behind = Ogre::Matrix4::IDENTITY;
    behind[3][3] = -1;
    EXPECT_FALSE(GX3ShadowUnit3D::shadowPixelBounds(behind, 200, 100, object, Ogre::Vector3(0, 0, -1), wall, 0.0f));
}

} // namespace
