// The material previews: one shared scene, a 350 x 350 picture with the
// sample glyph in the middle, the same engine textures however many previews
// are made, and none at all without the renderer.
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Style3D/GX3MaterialPreview.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"

#include "Sources/Ogre/Core/ZNOgreLock.h"
#include "Sources/Ogre/Renderer/GX3Renderer3D.h"

#include <Ogre.h>

#include <gtest/gtest.h>

#include <array>

namespace {

// Makes material previews with the running renderer and looks at the pictures themselves: where
// the glyph lies, what colour it has, and whether an archive without a picture gets one. The
// engine's textures are counted by walking its resource iterator, before and after a run of
// previews, so that a texture left behind by each would show. The last test swaps in a renderer
// that failed to start and restores the usual one before it checks its results.
std::size_t textureCount()
{
    std::size_t count = 0;
    for (auto it = Ogre::TextureManager::getSingleton().getResourceIterator(); it.hasMoreElements(); it.moveNext())
        ++count;
    return count;
}

class GX3MaterialPreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerCore3ArchiveCoders();
        ASSERT_TRUE(RendererTest::startedRenderer());
    }
};

TEST_F(GX3MaterialPreviewTest, PreviewIsTheGlyphCentredOnATransparentSquare)
{
    GX3MaterialUnit3D unit;
    const QImage preview = GX3MaterialPreviewMaker::makePreviewOfMaterialUnit(unit);
    ASSERT_FALSE(preview.isNull());
    EXPECT_EQ(preview.size(), QSize(350, 350));
    EXPECT_EQ(preview.devicePixelRatio(), 1.0);
    // The last valid index is 349, one less than the side.
    for (const QPoint corner : {QPoint(0, 0), QPoint(349, 0), QPoint(0, 349), QPoint(349, 349)})
        EXPECT_EQ(qAlpha(preview.pixel(corner)), 0) << corner.x() << "," << corner.y();
    // The glyph covers the middle, and its covered box is centred.
    int left = 350, right = -1, top = 350, bottom = -1, covered = 0;
    // The box starts inside out (left 350, right -1), so the first covered pixel sets all four
    // sides. Pixels less than about half opaque are left out, which keeps soft edges from widening
    // the box.
    for (int y = 0; y < 350; ++y) {
        for (int x = 0; x < 350; ++x) {
            if (qAlpha(preview.pixel(x, y)) < 128)
                continue;
            ++covered;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // At least a fifth of the square, 24500 pixels, must be covered.
    EXPECT_GT(covered, 350 * 350 / 5);
    // A box from 0 to 349 has its middle at 174.5, so the tolerance of 6 leaves room for rounding
    // and soft edges.
    EXPECT_NEAR((left + right) / 2.0, 175, 6);
    EXPECT_NEAR((top + bottom) / 2.0, 175, 6);
    // The larger side spans the picture.
    EXPECT_GT(std::max(right - left, bottom - top), 330);
}

TEST_F(GX3MaterialPreviewTest, PreviewsShareOneSceneAndKeepTheTextureCount)
{
    GX3MaterialUnit3D unit;
    // One preview is made before anything is counted, so that whatever the first one sets up is
    // already part of the starting number.
    GX3MaterialPreviewMaker::makePreviewOfMaterialUnit(unit);
    GX3MaterialPreviewMaker* maker = GX3MaterialPreviewMaker::sharedMaker();
    ASSERT_TRUE(maker);
    Ogre::SceneManager* sceneManager = maker->sceneManager();
    Ogre::Entity* entity = maker->sampleEntity();
    ASSERT_TRUE(entity);
    EXPECT_EQ(entity->getName(), "mainObject");
    EXPECT_EQ(sceneManager->getName(), "MaterialPreviewSceneManager");
    EXPECT_EQ(maker->camera()->getName(), "MaterialPreviewCamera");

    const std::size_t textures = textureCount();
    for (int i = 0; i < 10; ++i) {
        const QImage preview = GX3MaterialPreviewMaker::makePreviewOfMaterialUnit(unit);
        ASSERT_FALSE(preview.isNull());
        // The lighting sets itself up again for the layer's own scene.
        EXPECT_FALSE(unit.lightingUnit()->cacheValid());
    }
    EXPECT_EQ(textureCount(), textures);
    EXPECT_EQ(GX3MaterialPreviewMaker::sharedMaker(), maker);
    EXPECT_EQ(maker->sceneManager(), sceneManager);
    EXPECT_EQ(maker->sampleEntity(), entity);
}

// Compares the average glyph colour of a default material with that of one wearing a blue texture:
// the first must be a visible grey, the second clearly blue.
TEST_F(GX3MaterialPreviewTest, PreviewShowsTheMaterial)
{
    // Average colour of the glyph's opaque pixels.
    const auto glyphColour = [](const QImage& image) {
        double r = 0, g = 0, b = 0;
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                // Edge pixels are blended with the clear background and would falsify the average.
                if (qAlpha(pixel) < 250)
                    continue;
                r += qRed(pixel);
                g += qGreen(pixel);
                b += qBlue(pixel);
                ++count;
            }
        }
        // Without an opaque pixel the result is black, which the check for a grey above 10 then
        // rejects.
        return count ? std::array<double, 3>{r / count, g / count, b / count} : std::array<double, 3>{};
    };
    GX3MaterialUnit3D plain;
    const std::array<double, 3> grey = glyphColour(GX3MaterialPreviewMaker::makePreviewOfMaterialUnit(plain));
    {
        // The texture is made directly in the engine, so the engine lock is held; the block ends
        // before the next preview is made.
        ZNOgreLock::Locker locker;
        RendererTest::makeTexture("PreviewTestBlue.png", 4, 4,
                                  std::vector<RendererTest::Pixel>(16, {20, 40, 230, 255}));
    }
    GX3MaterialUnit3D blue;
    blue.setTextureFileName(QStringLiteral("PreviewTestBlue.png"));
    const std::array<double, 3> tinted = glyphColour(GX3MaterialPreviewMaker::makePreviewOfMaterialUnit(blue));
    EXPECT_NEAR(grey[0], grey[2], 3);
    EXPECT_GT(grey[0], 10);
    // With a red of 20, for instance, the blue has to exceed 45.
    EXPECT_GT(tinted[2], 2 * tinted[0] + 5);
}

TEST_F(GX3MaterialPreviewTest, ArchiveWithoutPreviewGetsOne)
{
    GX3MaterialUnit3D source;
    QVariantMap archive = source.serialize();
    // Without the stored picture, reading the archive has to make a new one.
    archive.remove(GX3MaterialUnit3D::key_previewImageData);
    GX3MaterialUnit3D unit;
    ASSERT_TRUE(unit.deserialize(archive, 1094));
    const QImage preview = QImage::fromData(unit.previewImageData(), "PNG");
    ASSERT_FALSE(preview.isNull());
    EXPECT_EQ(preview.size(), QSize(350, 350));
    // The new picture is also what the unit writes out again, byte for byte.
    EXPECT_EQ(unit.serialize().value(GX3MaterialUnit3D::key_previewImageData).toByteArray(), unit.previewImageData());
}

TEST_F(GX3MaterialPreviewTest, WithoutTheRendererThereIsNoPreviewAndTheUnitStaysUsable)
{
    // A renderer whose start failed (no plug-in list there).
    static GX3Renderer3D failed(GX3Renderer3D::Folders{QStringLiteral("/nonexistent-glyphex"),
                                                       QStringLiteral("/nonexistent-glyphex"), QString(), QString()});
    failed.awakeFromNib();
    // This may leave the test early, so it stands before the hook is installed; a failure here
    // cannot leave the failed renderer in place for later tests.
    ASSERT_FALSE(failed.isAvailable());
    // The lambda captures nothing and can still reach the renderer because that is static.
    GX3Renderer3D::setApplicationRendererHook([] { return &failed; });
    GX3MaterialUnit3D unit;
    const QImage preview = GX3MaterialPreviewMaker::makePreviewOfMaterialUnit(unit);
    GX3MaterialUnit3D read;
    const bool readBack = read.deserialize(unit.serialize(), 1094);
    // The picture is asked for while the failed renderer is still installed, and only the answer
    // is kept for the checks below.
    const bool previewMade = !read.previewImage().isNull();
    // From here on the usual renderer is back, before the expectations run.
    GX3Renderer3D::setApplicationRendererHook(nullptr);
    EXPECT_TRUE(preview.isNull());
    EXPECT_TRUE(readBack);
    EXPECT_TRUE(read.previewImageData().isEmpty());
    EXPECT_FALSE(previewMade);
    unit.setToonGradient(0.6f);
    EXPECT_FLOAT_EQ(unit.toonGradient(), 0.6f);
}

} // namespace
