// The glow of a 3D layer on the canvas: the style's on-screen render leaves
// the halo with its glow unit, whose own display layer shows it beside the
// object's, screen-blended over the canvas.
#include "Sources/Canvas/GXOpenGLLayer.h"
#include "Sources/Canvas/GXView.h"

#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style3D/GX3GlowUnit3D.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"

#include <QScrollArea>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A canvas of 600 × 500 over a document of 400 × 300 with the default 3D
// text layer, drawn by the engine.
struct EngineCanvas
{
    QScrollArea area;
    GXView* view = nullptr;
    GX3Document document;
    EngineCanvas()
    {
        area.resize(600, 500);
        area.setWidgetResizable(false);
        view = new GXView;
        area.setWidget(view);
        document.setSize(QSizeF(400, 300));
        std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(true, document.size());
        // A bright material: the glow rises from the object's light parts.
        layer->styleUnit3D()->materialUnit()->setMaterialTemplate(QStringLiteral("Metal/Gold"));
        document.addLayer(layer);
        area.show();
        view->setDocument(&document);
    }
    GX3Layer* layer() const { return document.layers()[0].get(); }
    GX3GlowUnit3D* glow() const { return layer()->styleUnit3D()->glowUnit(); }
    GXOpenGLLayer* display() const { return qobject_cast<GXOpenGLLayer*>(view->findDrawingLayerForGXLayer(layer())); }
    QImage paint() { return view->grab().toImage().convertToFormat(QImage::Format_ARGB32); }
};

class GXOpenGLLayerGlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerCore3ArchiveCoders();
        ASSERT_TRUE(RendererTest::startedRenderer());
    }
};

int alphaAt(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

// Pixels of `glow` that show where `object` (the same frame, maybe of
// another size) is clear: the halo around the glyphs.
int haloPixels(const QImage& object, const QImage& glow)
{
    const QImage o = object.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage g = glow.scaled(o.size()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int count = 0;
    for (int y = 0; y < o.height(); ++y)
        for (int x = 0; x < o.width(); ++x)
            count += alphaAt(o, x, y) == 0 && alphaAt(g, x, y) > 8;
    return count;
}

// Canvas pixels of the document page that differ between two paints.
int changedPixels(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            count += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 6;
        }
    return count;
}

TEST_F(GXOpenGLLayerGlowTest, GlowShowsAroundTheGlyphsOnlyWhileItIsOn)
{
    EngineCanvas canvas;
    GXOpenGLLayer* display = canvas.display();
    ASSERT_NE(display, nullptr);
    GXOpenGLLayer* glowLayer = display->dependentLayer();
    ASSERT_NE(glowLayer, nullptr);

    const QImage without = canvas.paint();
    ASSERT_FALSE(display->contents().isNull()) << "the glyphs render";
    EXPECT_TRUE(glowLayer->isHidden());
    EXPECT_TRUE(canvas.glow()->renderForCALayer(display->frame(), 1.0).isNull());

    canvas.glow()->setShowGlowEffect(true);
    canvas.glow()->setGlowEffectOpacity(1.0f);
    canvas.glow()->setGlowEffectBrightness(0.8f);
    const QImage with = canvas.paint();
    EXPECT_FALSE(glowLayer->isHidden());
    ASSERT_FALSE(glowLayer->contents().isNull()) << "the glow layer shows the halo";
    EXPECT_EQ(glowLayer->compositingFilter(), QStringLiteral("CIScreenBlendMode"));
    const int halo = haloPixels(display->contents(), glowLayer->contents());
    EXPECT_GT(halo, 200) << "glow pixels stand around the glyphs";
    EXPECT_GT(changedPixels(without, with), 200) << "the canvas shows them";

    canvas.glow()->setShowGlowEffect(false);
    const QImage off = canvas.paint();
    EXPECT_TRUE(glowLayer->isHidden());
    EXPECT_TRUE(canvas.glow()->renderForCALayer(display->frame(), 1.0).isNull());
    EXPECT_EQ(changedPixels(without, off), 0) << "no glow left on the canvas";
}

// A glow unit put in place whole (undo, a style applied) draws the glow
// from the next render; the one put aside lets go of its picture.
TEST_F(GXOpenGLLayerGlowTest, ReplacedGlowUnitDrawsTheGlow)
{
    EngineCanvas canvas;
    GXOpenGLLayer* display = canvas.display();
    ASSERT_NE(display, nullptr);
    canvas.glow()->setShowGlowEffect(true);
    canvas.glow()->setGlowEffectBrightness(0.8f);
    canvas.paint();
    const std::shared_ptr<GX3GlowUnit3D> before =
        std::static_pointer_cast<GX3GlowUnit3D>(canvas.layer()->styleUnit3D()->unitNamed(GX3GlowUnit3D::unitName));
    ASSERT_TRUE(before && before->renderTexture());

    auto replacement = std::make_shared<GX3GlowUnit3D>();
    replacement->setShowGlowEffect(true);
    replacement->setGlowEffectBrightness(0.8f);
    replacement->setGlowEffectOpacity(0.5f);
    canvas.layer()->styleUnit3D()->setGlowUnit(replacement);
    EXPECT_FALSE(before->renderTexture());
    canvas.paint();
    GXOpenGLLayer* glowLayer = display->dependentLayer();
    EXPECT_EQ(glowLayer->delegate(), replacement.get());
    EXPECT_FALSE(glowLayer->isHidden());
    EXPECT_NEAR(glowLayer->opacity(), canvas.layer()->opacity() * 0.5, 1e-6);
    ASSERT_FALSE(glowLayer->contents().isNull());
    EXPECT_GT(haloPixels(display->contents(), glowLayer->contents()), 200);
}

} // namespace
