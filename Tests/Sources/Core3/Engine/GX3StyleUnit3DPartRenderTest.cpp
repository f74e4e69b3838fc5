// An export renders a 3D layer only over the part of the output it can
// reach: its outline as the camera sees it, the wall its shadow falls on,
// and how far its glow, shadow and focus blurs carry. The part holds every
// pixel the whole render draws, and its pixels are the whole render's.
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Platform/CoreImage/CIColor.h"
#include "Platform/CoreImage/CIImage.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Core3/Style3D/GX3CameraUnit3D.h"
#include "Sources/Core3/Style3D/GX3FocusUnit3D.h"
#include "Sources/Core3/Style3D/GX3GlowUnit3D.h"
#include "Sources/Core3/Style3D/GX3ShadowUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"

#include <OgreMath.h>
#include <OgreQuaternion.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

class GX3StyleUnit3DPartRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerCore3ArchiveCoders();
        ASSERT_TRUE(RendererTest::startedRenderer());
    }
};

std::unique_ptr<GX3Layer> partWordLayer(const QSizeF& page, const QRectF& frame)
{
    std::unique_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(
        true, page, std::make_shared<GX3TextDataSource>(GX3Layer::defaultAttributedString(QStringLiteral("Go"), 48.0)));
    layer->setBoundsWithoutBinding(frame);
    return layer;
}

bool anyDrawnAt(const std::vector<uchar>& pixels, std::size_t at)
{
    return pixels[at] || pixels[at + 1] || pixels[at + 2] || pixels[at + 3];
}

// The camera moved about the point it looks at, or towards and away from it.
void turnCameraAbout(GX3CameraUnit3D& camera, double yawDegrees, double pitchDegrees)
{
    const Ogre::Quaternion turn = Ogre::Quaternion(Ogre::Degree(Ogre::Real(yawDegrees)), Ogre::Vector3::UNIT_Y)
                                  * Ogre::Quaternion(Ogre::Degree(Ogre::Real(pitchDegrees)), Ogre::Vector3::UNIT_X);
    camera.setPosition(turn * camera.position());
    camera.setLookAt(Ogre::Vector3::ZERO);
}

void moveCameraAlong(GX3CameraUnit3D& camera, double factor)
{
    camera.setPosition(camera.position() * Ogre::Real(factor));
    camera.setLookAt(Ogre::Vector3::ZERO);
}

} // namespace

TEST_F(GX3StyleUnit3DPartRenderTest, PartRenderHoldsEveryDrawnPixelAndMatchesTheWholeRender)
{
    const QSizeF page(400, 300);
    const struct
    {
        const char* name;
        QRectF frame;
        double scale;
        std::function<void(GX3StyleUnit3D&)> set;
    } rows[] = {
        {"plain", QRectF(40, 30, 120, 60), 1.5, [](GX3StyleUnit3D&) {}},
        {"rotated", QRectF(140, 90, 120, 60), 1.5, [](GX3StyleUnit3D& s) { turnCameraAbout(*s.cameraUnit(), 40, 25); }},
        {"camera near", QRectF(140, 90, 120, 60), 1.5, [](GX3StyleUnit3D& s) { moveCameraAlong(*s.cameraUnit(), 0.55); }},
        {"camera far", QRectF(140, 90, 120, 60), 1.5, [](GX3StyleUnit3D& s) { moveCameraAlong(*s.cameraUnit(), 2.5); }},
        {"glowing", QRectF(150, 100, 100, 50), 2.0,
         [](GX3StyleUnit3D& s) {
             s.glowUnit()->setShowGlowEffect(true);
             s.glowUnit()->setGlowEffectWidth(1.0f);
         }},
        {"wall shadow", QRectF(150, 100, 100, 50), 1.5,
         [](GX3StyleUnit3D& s) {
             s.shadowUnit()->setShowShadow(true);
             s.shadowUnit()->setLightPosition(QPointF(40, -60));
         }},
        {"wall shadow, light ahead", QRectF(40, 30, 120, 60), 1.5,
         [](GX3StyleUnit3D& s) { s.shadowUnit()->setShowShadow(true); }},
        {"floor shadow", QRectF(150, 100, 100, 50), 1.5,
         [](GX3StyleUnit3D& s) {
             s.shadowUnit()->setShowShadow(true);
             s.shadowUnit()->setType(1);
         }},
        {"focus blur", QRectF(150, 100, 100, 50), 1.5,
         [](GX3StyleUnit3D& s) {
             s.focusUnit()->setFocusBlurEffect(true);
             s.focusUnit()->setBlurEffectWidth(12.0f);
         }},
        {"partly off the page", QRectF(-50, 250, 140, 70), 1.5,
         [](GX3StyleUnit3D& s) { s.glowUnit()->setShowGlowEffect(true); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<GX3Layer> layer = partWordLayer(page, row.frame);
        GX3StyleUnit3D* style = layer->styleUnit3D();
        row.set(*style);
        const bool glowOn = style->glowUnit()->showGlowEffect();
        const QRectF area(0, 0, page.width() * row.scale, page.height() * row.scale);
        const int w = int(area.width()), h = int(area.height());

        std::vector<uchar> whole(std::size_t(w) * std::size_t(h) * 4u, 0);
        std::vector<uchar> wholeGlow(std::size_t(w + 1) * std::size_t(h + 1) * 4u, 0);
        ASSERT_TRUE(style->renderToTextureInRect(area, float(row.scale), whole.data(), glowOn ? wholeGlow.data() : nullptr));

        const QRect part = style->exportReachInRect(area, float(row.scale));
        ASSERT_FALSE(part.isEmpty());
        ASSERT_TRUE(QRect(0, 0, w, h).contains(part));
        // With a focus blur every row stays; otherwise the part is the
        // layer's neighbourhood, not the page.
        if (!style->focusUnit()->focusBlurEffect()) {
            EXPECT_LT(qint64(part.width()) * part.height(), qint64(w) * h / 2);
        }

        std::vector<uchar> pixels(std::size_t(part.width()) * std::size_t(part.height()) * 4u, 0);
        std::vector<uchar> glow(std::size_t(part.width() + 1) * std::size_t(part.height() + 1) * 4u, 0);
        ASSERT_TRUE(style->renderPartToTextureInRect(area, float(row.scale), part, pixels.data(),
                                                     glowOn ? glow.data() : nullptr));

        int drawnOutside = 0, drawn = 0, far = 0, largest = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t at = (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4u;
                const bool inWhole = anyDrawnAt(whole, at) || (glowOn && anyDrawnAt(wholeGlow, at));
                drawn += inWhole;
                if (!part.contains(x, y)) {
                    drawnOutside += inWhole;
                    continue;
                }
                const std::size_t in =
                    (std::size_t(y - part.y()) * std::size_t(part.width()) + std::size_t(x - part.x())) * 4u;
                for (int c = 0; c < 4; ++c) {
                    int d = std::abs(int(whole[at + c]) - int(pixels[in + c]));
                    if (glowOn)
                        d = std::max(d, std::abs(int(wholeGlow[at + c]) - int(glow[in + c])));
                    largest = std::max(largest, d);
                    far += d > 2;
                }
            }
        EXPECT_GT(drawn, 200) << "the layer shows";
        EXPECT_EQ(drawnOutside, 0) << "every drawn pixel lies in the part";
        // The same pixels (the wall shadow's camera fits the whole
        // picture's view of the wall, not the part's).
        EXPECT_EQ(far, 0) << "largest difference " << largest;
        EXPECT_LE(largest, 1);
    }
}

// The tiles of a large export cast the wall shadow of the whole picture:
// they join into the picture of one render.
TEST_F(GX3StyleUnit3DPartRenderTest, TiledWallShadowIsTheWholeRendersShadow)
{
    std::unique_ptr<GX3Layer> layer = partWordLayer(QSizeF(400, 300), QRectF(120, 80, 160, 90));
    GX3StyleUnit3D* style = layer->styleUnit3D();
    style->shadowUnit()->setShowShadow(true);
    const int w = 600, h = 450;
    std::vector<uchar> whole(std::size_t(w) * h * 4, 0);
    ASSERT_TRUE(style->renderToTextureInRect(QRectF(0, 0, w, h), 1.5f, whole.data(), nullptr));
    style->setExportTileSize(256);
    std::vector<uchar> tiled(whole.size(), 0);
    ASSERT_TRUE(style->renderToTextureInRect(QRectF(0, 0, w, h), 1.5f, tiled.data(), nullptr));
    int far = 0, shown = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        far += std::abs(int(whole[i]) - int(tiled[i])) > 2;
        shown += i % 4 == 3 && whole[i] > 0;
    }
    EXPECT_GT(shown, 1000);
    EXPECT_EQ(far, 0);
}

// A layer composed into a picture renders its part there and keeps no
// target of that size: no other picture could use it.
TEST_F(GX3StyleUnit3DPartRenderTest, ComposedLayerKeepsNoTargetOfItsPart)
{
    std::unique_ptr<GX3Layer> layer = partWordLayer(QSizeF(400, 300), QRectF(40, 30, 120, 60));
    const QRectF area(0, 0, 600, 450);
    const CIImage below = CIImage::imageWithColor(CIColor(0.2, 0.5, 0.7, 1.0)).imageByCroppingToRect(area);
    GX3LayerExport::Footprint footprint;
    bool notRendered = false;
    GX3LayerExport::exportComposedWithFootprint(*layer, area, 1.5, below, footprint, &notRendered);
    EXPECT_FALSE(notRendered);
    EXPECT_FALSE(footprint.changed.isEmpty());
    EXPECT_EQ(layer->styleUnit3D()->renderTargetBytes(), 0);
}

// A layer wholly off the picture reaches none of it; a part outside the
// picture is refused and leaves the buffers alone.
TEST_F(GX3StyleUnit3DPartRenderTest, OffThePictureReachesNothingAndAPartOutsideIsRefused)
{
    const QSizeF page(400, 300);
    std::unique_ptr<GX3Layer> away = partWordLayer(page, QRectF(900, 700, 120, 60));
    EXPECT_TRUE(away->styleUnit3D()->exportReachInRect(QRectF(0, 0, 400, 300), 1.0f).isEmpty());

    std::unique_ptr<GX3Layer> layer = partWordLayer(page, QRectF(40, 30, 120, 60));
    std::vector<uchar> untouched(std::size_t(64) * 64 * 4, 7);
    EXPECT_FALSE(layer->styleUnit3D()->renderPartToTextureInRect(QRectF(0, 0, 400, 300), 1.0f, QRect(380, 280, 64, 64),
                                                                 untouched.data(), nullptr));
    EXPECT_EQ(untouched, std::vector<uchar>(std::size_t(64) * 64 * 4, 7));
}
