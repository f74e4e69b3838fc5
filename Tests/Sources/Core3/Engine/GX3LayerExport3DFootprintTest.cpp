// A 3D layer composed over what lies below (previews, exports) changes only
// the part of the output where the engine drew: the footprint it reports
// holds every pixel of its picture and its glow, and is the part of the
// output the words cover, not all of it. Outside the footprint the picture
// below stands as it was.
#include "Platform/CoreImage/CIColor.h"
#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Core3/Style3D/GX3GlowUnit3D.h"
#include "Sources/Core3/Style3D/GX3ShadowUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

class GX3LayerExport3DFootprintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerCore3ArchiveCoders();
        ASSERT_TRUE(RendererTest::startedRenderer());
    }
};

// The rectangle of a premultiplied RGBA buffer outside which every pixel is
// clear.
QRect drawn(const std::vector<uchar>& pixels, int w, int h)
{
    QRect box;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uchar* p = &pixels[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4u];
            if (p[0] || p[1] || p[2] || p[3])
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

std::unique_ptr<GX3Layer> wordLayer(const QSizeF& page, const QRectF& frame)
{
    std::unique_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(
        true, page, std::make_shared<GX3TextDataSource>(GX3Layer::defaultAttributedString(QStringLiteral("Go"), 48.0)));
    layer->setBoundsWithoutBinding(frame);
    return layer;
}

} // namespace

TEST_F(GX3LayerExport3DFootprintTest, ComposedThreeDLayerChangesOnlyWhereTheEngineDrew)
{
    const QSizeF page(400, 300);
    const double scale = 1.5;
    const QRectF area(0, 0, 600, 450);
    const struct
    {
        const char* name;
        bool glow;
        bool wallShadow;
        QString blendMode;
    } rows[] = {
        {"plain", false, false, QString()},
        {"glowing", true, false, QString()},
        {"with its wall shadow", false, true, QString()},
        {"multiplied", false, false, QStringLiteral("CIMultiplyBlendMode")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<GX3Layer> layer = wordLayer(page, QRectF(40, 30, 120, 60));
        GX3StyleUnit3D* style = layer->styleUnit3D();
        style->glowUnit()->setShowGlowEffect(row.glow);
        style->shadowUnit()->setShowShadow(row.wallShadow);
        if (!row.blendMode.isEmpty())
            layer->setCompositeOperation(qint64(GXWorkspace::compositingFilters().indexOf(row.blendMode)));

        // The engine's whole picture and glow of the output rectangle.
        const int w = int(area.width()), h = int(area.height());
        std::vector<uchar> pixels(std::size_t(w) * std::size_t(h) * 4u, 0);
        std::vector<uchar> glow(std::size_t(w + 1) * std::size_t(h + 1) * 4u, 0);
        ASSERT_TRUE(style->renderToTextureInRect(area, float(scale), pixels.data(), row.glow ? glow.data() : nullptr));
        glow.resize(pixels.size());
        const QRect engine = drawn(pixels, w, h) | (row.glow ? drawn(glow, w, h) : QRect());
        ASSERT_FALSE(engine.isEmpty());

        const CIImage below =
            CIImage::imageWithColor(CIColor(0.2, 0.5, 0.7, 1.0)).imageByCroppingToRect(area);
        GX3LayerExport::Footprint footprint;
        bool notRendered = false;
        const CIImage composed =
            GX3LayerExport::exportComposedWithFootprint(*layer, area, scale, below, footprint, &notRendered);
        EXPECT_FALSE(notRendered);
        EXPECT_FALSE(footprint.sourceOver);
        // The engine's rows run top down, the output's y up.
        const QRectF engineArea(engine.x(), h - engine.y() - engine.height(), engine.width(), engine.height());
        EXPECT_TRUE(footprint.changed.contains(engineArea)) << "every drawn pixel lies in the footprint";
        EXPECT_LT(footprint.changed.width() * footprint.changed.height(), area.width() * area.height() / 2);

        // Outside the footprint, what lay below; inside, the layer.
        const QImage result = CIContext().createImage(composed, area).convertToFormat(QImage::Format_ARGB32);
        const QImage plain = CIContext().createImage(below, area).convertToFormat(QImage::Format_ARGB32);
        const QRectF changedArea = footprint.changed;
        const QRect changed = QRectF(changedArea.x(), h - changedArea.y() - changedArea.height(), changedArea.width(),
                                     changedArea.height())
                                  .toAlignedRect();
        const auto drawnAt = [&](int x, int y) {
            const std::size_t at = (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4u;
            const auto any = [at](const std::vector<uchar>& p) { return p[at] || p[at + 1] || p[at + 2] || p[at + 3]; };
            return any(pixels) || (row.glow && any(glow));
        };
        int outside = 0, inside = 0, whereClear = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool differs = result.pixel(x, y) != plain.pixel(x, y);
                (changed.contains(x, y) ? inside : outside) += differs;
                whereClear += differs && !drawnAt(x, y);
            }
        EXPECT_EQ(outside, 0);
        EXPECT_GT(inside, 100);
        // Where the engine's picture lies: not moved, not flipped.
        EXPECT_EQ(whereClear, 0);
    }
}

// A document of 3D words between styled ones: the picture laid on layer by
// layer, each 3D word over the part it draws, is the whole-area composition.
TEST_F(GX3LayerExport3DFootprintTest, LayerByLayerPictureOfThreeDWordsEqualsTheWholeAreaComposition)
{
    GX3Document document;
    document.setSize(QSizeF(200, 120));
    for (int i = 0; i < 4; ++i) {
        std::unique_ptr<GX3Layer> layer = wordLayer(document.size(), QRectF(10 + i * 35, 15 + (i % 2) * 30, 90, 45));
        if (i == 1)
            layer->styleUnit3D()->glowUnit()->setShowGlowEffect(true);
        if (i == 2)
            layer->setCompositeOperation(qint64(GXWorkspace::compositingFilters().indexOf("CIScreenBlendMode")));
        document.addLayer(std::shared_ptr<GX3Layer>(std::move(layer)));
    }
    const double scale = 2.0;
    const QRectF area(0, 0, 400, 240);
    const QImage composed = document.renderImageWithSize(document.size(), scale, area, nullptr, area);
    const QImage whole = CIContext().createImage(document.createLayersImage(document.layerPointers(), area, scale), area);
    ASSERT_EQ(composed.size(), QSize(400, 240));
    const QImage a = composed.convertToFormat(QImage::Format_ARGB32);
    const QImage b = whole.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    EXPECT_LE(largest, 1);
}
