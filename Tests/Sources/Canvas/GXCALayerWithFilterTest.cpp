#include "Sources/Canvas/GXCALayer.h"
#include "Sources/Canvas/GXCALayerWithFilter.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIFilter.h"
#include "Platform/CoreImage/CIImage.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Core3/Style2D/GX3GlowUnit.h"
#include "Sources/Core3/Style2D/GX3InnerShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <utility>

namespace {

// A small default text layer shown by a display layer at z 4 in a plain
// superlayer of the given contents scale, with a glow and, when asked, an
// inner shadow.
struct Shown
{
    // The model outlives the display layers, which stop observing it first.
    std::unique_ptr<GX3Layer> layer;
    CALayer root;
    GXCALayer* display = nullptr;
    explicit Shown(double scale, bool innerShadow = false)
    {
        GXCALayer::install();
        root.setContentsScale(scale);
        layer = GX3Layer::defaultLayer3D(false, QSizeF(160, 80));
        layer->setOriginPoint(QPointF(30, 20));
        GX3StyleUnit2D* style = layer->styleUnit2D();
        style->glowUnit()->setColor(QColor(0, 90, 255));
        style->glowUnit()->setBlur(3.0);
        style->glowUnit()->setIsGlow(true);
        style->innerShadowUnit()->setIsInnerShadow(innerShadow);
        display = qobject_cast<GXCALayer*>(style->makeCALayer(&root, QRectF(layer->originPoint(), layer->size()), 4.0));
    }
    GXCALayerWithFilter* glow() const { return qobject_cast<GXCALayerWithFilter*>(display->dependentLayer()); }
    GXCALayerWithFilter* innerShadow() const { return qobject_cast<GXCALayerWithFilter*>(display->dependentLayer2()); }
    // The display layer's picture made, the companions fed and displayed.
    void draw()
    {
        display->displayIfNeeded();
        GXCALayer::finishPendingRenders();
        for (CALayer* companion : {display->dependentLayer(), display->dependentLayer2()})
            companion->displayIfNeeded();
    }
};

// The largest difference of any channel (premultiplied), and how many
// pixels of `expected` are more than faintly covered.
std::pair<int, int> compare(const QImage& actual, const QImage& expected)
{
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int worst = 0;
    int covered = 0;
    for (int y = 0; y < b.height(); ++y) {
        for (int x = 0; x < b.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            covered += qAlpha(q) > 40;
        }
    }
    return {worst, covered};
}

double parameter(const GXCALayerWithFilter* companion, const char* key)
{
    return companion->filter()->value(QString::fromLatin1(key)).toDouble();
}

TEST(GXCALayerWithFilterTest, CompanionsStandBesideTheLayerAndTakeTheirUnitsInPixels)
{
    Shown shown(2.0, true);
    ASSERT_NE(shown.display, nullptr);
    ASSERT_NE(shown.glow(), nullptr);
    ASSERT_NE(shown.innerShadow(), nullptr);
    // The glow just below the layer, the inner shadow just above it.
    EXPECT_EQ(shown.glow()->zPosition(), 3.5);
    EXPECT_EQ(shown.innerShadow()->zPosition(), 4.2);
    EXPECT_EQ(shown.glow()->superlayer(), &shown.root);
    EXPECT_EQ(shown.innerShadow()->contentsScale(), 2.0);

    GX3StyleUnit2D* style = shown.layer->styleUnit2D();
    style->glowUnit()->setBlur(10.0);
    style->glowUnit()->setWidth(5.0);
    style->innerShadowUnit()->setBlur(2.0);
    style->innerShadowUnit()->setOffset(3.0);
    style->innerShadowUnit()->setAzimuth(0.0);
    shown.draw();
    // Lengths in pixels at scale 2; a width is a share, not a length.
    EXPECT_FLOAT_EQ(parameter(shown.glow(), "inputBlur"), 20.0);
    EXPECT_FLOAT_EQ(parameter(shown.glow(), "inputWidth"), 5.0);
    EXPECT_FLOAT_EQ(parameter(shown.innerShadow(), "inputBlur"), 4.0);
    EXPECT_FLOAT_EQ(parameter(shown.innerShadow(), "inputOffset"), 6.0);
    EXPECT_NEAR(parameter(shown.innerShadow(), "inputAzimuth"), std::numbers::pi / 2, 1e-6);
    // Each companion filters the picture it was given, pixel for pixel.
    EXPECT_EQ(shown.glow()->image().cacheKey(), shown.display->contents().cacheKey());
    EXPECT_EQ(shown.glow()->contents().size(), shown.display->contents().size());
    EXPECT_EQ(shown.innerShadow()->contents().size(), shown.display->contents().size());
    EXPECT_EQ(shown.glow()->contentsRect(), shown.display->contentsRect());

    // A new colour reaches the filter at once and shows on the next
    // display, without a new picture.
    const quint64 pictures = shown.display->renderedImages();
    style->glowUnit()->setColor(QColor(255, 0, 0));
    EXPECT_TRUE(shown.glow()->needsDisplay());
    EXPECT_DOUBLE_EQ(shown.glow()->filter()->value(QStringLiteral("inputColor")).value<CIColor>().green(), 0.0);
    shown.glow()->displayIfNeeded();
    EXPECT_EQ(shown.display->renderedImages(), pictures);

    // Without pixels a companion shows nothing.
    shown.glow()->makeImage(QImage());
    shown.glow()->displayIfNeeded();
    EXPECT_TRUE(shown.glow()->contents().isNull());
}

// The glow the canvas shows beside a layer is the glow its export draws.
TEST(GXCALayerWithFilterTest, TheGlowCompanionShowsTheLayersGlowOnlyExportImage)
{
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        Shown shown(scale);
        ASSERT_NE(shown.glow(), nullptr);
        shown.draw();
        const QImage canvas = shown.glow()->contents();
        ASSERT_FALSE(canvas.isNull());
        // The picture starts at the layer's origin (whole pixels may reach
        // a little past its far edges).
        ASSERT_EQ(shown.display->contentsRect().topLeft(), QPointF(0, 0));

        // The export in output pixels, where the display layer's pixels lie.
        shown.layer->setDrawingMode(GX3LayerExport::kDrawingModeGlowOnly);
        const QRectF output(QPointF(0, 0), QSizeF(400, 300) * scale);
        const CIImage exported = GX3LayerExport::exportImageWithRect(*shown.layer, QRectF(), scale,
            CIImage::imageWithColor(CIColor(0, 0, 0, 0)).imageByCroppingToRect(output));
        const QRectF place(shown.display->position() * scale, QSizeF(canvas.size()));
        ASSERT_EQ(place.x(), std::round(place.x()));
        ASSERT_EQ(place.y(), std::round(place.y()));
        const QImage expected = CIContext().createImage(exported, place);
        ASSERT_EQ(expected.size(), canvas.size());

        const auto [worst, glowing] = compare(canvas, expected);
        EXPECT_LE(worst, 2);
        EXPECT_GT(glowing, 100);
    }
}

// The inner shadow the canvas shows falls as the export's does: the same
// filter on the upright picture, with the direction measured as it is there.
TEST(GXCALayerWithFilterTest, TheInnerShadowFallsAsInTheExport)
{
    Shown shown(2.0, true);
    GX3InnerShadowUnit* unit = shown.layer->styleUnit2D()->innerShadowUnit();
    unit->setColor(QColor(0, 0, 0));
    unit->setBlur(1.0);
    unit->setOffset(3.0);
    unit->setAzimuth(0.15);
    shown.draw();
    ASSERT_NE(shown.innerShadow(), nullptr);
    const QImage picture = shown.display->contents();
    ASSERT_FALSE(picture.isNull());

    const std::shared_ptr<CIFilter> filter = unit->makeInnerShadowFilter();
    ASSERT_NE(filter, nullptr);
    filter->setValue(float(unit->blur() * 2.0), QStringLiteral("inputBlur"));
    filter->setValue(float(unit->offset() * 2.0), QStringLiteral("inputOffset"));
    const CIImage upright = CIImage::imageWithQImage(picture);
    filter->setValue(QVariant::fromValue(upright), QStringLiteral("inputImage"));
    const QImage expected = CIContext().createImage(filter->outputImage(), upright.extent());
    const auto [worst, shaded] = compare(shown.innerShadow()->contents(), expected);
    EXPECT_LE(worst, 2);
    EXPECT_GT(shaded, 100);
}

} // namespace
