// A 3D text layer as the add-layer menu makes it, rendered through the engine.
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GX3DocumentExport.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerAdding.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"
#include "Tests/Support/TestWorkspace.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace {

// Gives each test a workspace in its own temporary folder. The tests write to defaults directly,
// so the call that builds the locations must have filled it by the time SetUp ends.
class GX3LayerAddingRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerCore3ArchiveCoders();
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults);
        GXWorkspace::setLocations(locations);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so nothing tries to render
        // without a renderer.
        ASSERT_TRUE(RendererTest::startedRenderer());
    }
    // Runs before the members are destroyed, so the workspace lets go of its locations while the
    // folder and defaults still exist.
    void TearDown() override { GXWorkspace::setLocations({}); }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

// The new layer carries the new-layer material over the one chosen last and
// renders its glyphs, centred in the document, with a clear background.
TEST_F(GX3LayerAddingRenderTest, NewThreeDLayerRendersWithTheNewLayerMaterial)
{
    // A recent choice that differs from the expected Simple/Simple_02, so the check below fails if
    // the last choice wins.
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
    // Four bytes a pixel, 240 × 120 × 4 = 115200 in all, zeroed so that untouched pixels count as
    // clear.
    std::vector<uchar> pixels(std::size_t(w) * h * 4, 0);
    ASSERT_TRUE(style->renderToTextureInRect(QRectF(0, 0, w, h), 1.0f, pixels.data(), nullptr));
    int opaque = 0;
    double sumX = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The fourth byte is alpha; any coverage counts, soft glyph edges included.
            if (pixels[(std::size_t(y) * w + x) * 4 + 3] > 0) {
                ++opaque;
                sumX += x;
            }
        }
    }
    EXPECT_GT(opaque, w * h / 50) << "the glyphs show";
    EXPECT_LT(opaque, w * h) << "the background stays clear";
    // The checks above let the test go on after a failure, so this one stops it before the
    // division by zero.
    ASSERT_GT(opaque, 0);
    // The mean column must lie within 30 of 120, that is 90 to 150. Only the horizontal position
    // is checked.
    EXPECT_NEAR(sumX / opaque, w / 2.0, w / 8.0) << "centred in the document";
}

// A 3D text layer added as the add-layer menu adds it is lit: its export
// shows the glyphs' faces and bevels in many shades, not the one flat grey
// of ambient light alone (0.2 of the material: #333333), whichever
// template the user chose last.
TEST_F(GX3LayerAddingRenderTest, NewThreeDLayerIsLitAndShowsItsBevelsInTheExport)
{
    for (const QString& recent : {QString(), QStringLiteral("Metal/Gold"), QStringLiteral("Simple/Simple_03")}) {
        SCOPED_TRACE(recent.toStdString());
        // The defaults outlive each pass of the loop, so the empty case removes the key to stand
        // for a user who has chosen nothing.
        if (recent.isEmpty())
            defaults->removeObjectForKey(GX3LayerAdding::RecentMaterialTemplate);
        else
            defaults->setObject(recent, GX3LayerAdding::RecentMaterialTemplate);
        GX3Document document;
        document.setSize(QSizeF(400, 200));
        document.setWritesPreviews(false);
        const qsizetype index = GX3LayerAdding::addTextLayer(document, true);
        ASSERT_EQ(index, 0);

        // ARGB32 is not premultiplied, so the greys read below are the colours themselves, not
        // darkened by alpha.
        const QImage picture = GX3DocumentExport::bitmapDocumentImageWithResolution(document, 72)
                                   .convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(picture.isNull());
        std::set<int> shades;
        int covered = 0;
        // Both start at the opposite extreme, so the first covered pixel sets them.
        int brightest = 0;
        int darkest = 255;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb pixel = picture.pixel(x, y);
                // Partly covered edge pixels are left out, so the shades come from the faces and
                // bevels.
                if (qAlpha(pixel) < 250)
                    continue;
                const int grey = qGray(pixel);
                // Four neighbouring greys share one bucket, so tiny variations don't pass as
                // shading: 48 to 51 all give 12.
                shades.insert(grey / 4);
                brightest = std::max(brightest, grey);
                darkest = std::min(darkest, grey);
                ++covered;
            }
        }
        // Fatal, since with no covered pixel the extremes would still hold their starting values.
        ASSERT_GT(covered, picture.width() * picture.height() / 50) << "the glyphs show";
        EXPECT_GT(int(shades.size()), 8) << "more than one shade";
        EXPECT_GT(brightest - darkest, 60) << "faces and bevels differ";
        // 0x55 is 85, well above the 51 of #333333, so a picture lit by ambient light alone fails
        // here.
        EXPECT_GT(brightest, 0x55) << "brighter than ambient light alone";
    }
}

} // namespace
