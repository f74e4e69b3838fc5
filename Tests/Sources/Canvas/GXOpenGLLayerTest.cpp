/*
 * Checks how the canvas shows a 3D layer through a display layer and a dependent glow layer. The
 * fixture puts a counting fake renderer in place of the display layer's own, so tests can tell a
 * redraw from a mere move by the number of requests. Model changes reach the display layer's
 * properties without a paint, while pictures are asked for when the view is grabbed. Tests
 * therefore read properties right after a setter, but paint before they look at requests or
 * pixels.
 */
#include "Sources/Canvas/GXOpenGLLayer.h"
#include "Sources/Canvas/GXView.h"

#include "Platform/CoreImage/CIFilter.h"
#include "Platform/CoreImage/CIFilterConstants.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style3D/GX3GlowUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Core3/Style3D/GXOpenGLLayerDelegate.h"
#include "Tests/Sources/Core3/WithoutRenderer.h"

#include <QScrollArea>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Draws every frame asked for in one colour and counts the requests.
class FakeRenderer : public GXOpenGLLayerDelegate
{
public:
    // The picture is sized in pixels: a frame of 80 × 40 at scale 2 gives 160 × 80.
    QImage renderForCALayer(const QRectF& frame, double scale) override
    {
        ++requests;
        QImage picture((frame.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(QColor(255, 0, 0));
        return picture;
    }
    int requests = 0;
};

// A canvas of 600 × 500 over a document of 400 × 300 with one 3D layer of
// 80 × 40 at (20, 50), drawn by a fake renderer.
struct Canvas3D
{
    QScrollArea area;
    GXView* view = nullptr;
    GX3Document document;
    FakeRenderer renderer;
    Canvas3D()
    {
        area.resize(600, 500);
        area.setWidgetResizable(false);
        view = new GXView;
        // The scroll area takes ownership of the view, so nothing here deletes it.
        area.setWidget(view);
        document.setSize(QSizeF(400, 300));
        std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(true, document.size());
        layer->setSize(QSizeF(80, 40));
        layer->setOriginPoint(QPointF(20, 50));
        document.addLayer(layer);
        area.show();
        view->setDocument(&document);
        // The display layer can be looked up only once the view has its document, so the fake goes
        // in last. A failed lookup is passed over here and left to the tests to assert.
        if (GXOpenGLLayer* shown = display())
            shown->setRenderer(&renderer);
    }
    GX3Layer* layer() const { return document.layers()[0].get(); }
    GXOpenGLLayer* display() const { return qobject_cast<GXOpenGLLayer*>(view->findDrawingLayerForGXLayer(layer())); }
    QImage paint() { return view->grab().toImage(); }
};

} // namespace

TEST(GXOpenGLLayerTest, GlowStandsHalfAStepAboveOnlyForAPositiveZ)
{
    GXOpenGLLayer layer;
    std::unique_ptr<CALayer> glow = layer.makeDependentLayer();
    ASSERT_NE(glow, nullptr);
    // A value other than 0.5 shows that a z of 0 leaves the glow where it was, instead of placing
    // it half a step up.
    glow->setZPosition(1.0);
    layer.setZPosition(0.0);
    EXPECT_EQ(glow->zPosition(), 1.0);
    layer.setZPosition(3.0);
    EXPECT_EQ(glow->zPosition(), 3.5);
}

TEST(GXOpenGLLayerTest, ThreeDLayerGetsItsDisplayLayerWithAScreenBlendedGlow)
{
    Canvas3D canvas;
    GXOpenGLLayer* display = canvas.display();
    ASSERT_NE(display, nullptr);
    ASSERT_NE(display->dependentLayer(), nullptr);
    EXPECT_EQ(display->zPosition(), 1.0);
    EXPECT_EQ(display->dependentLayer()->zPosition(), 1.5);
    EXPECT_EQ(display->dependentLayer()->compositingFilter(), QStringLiteral("CIScreenBlendMode"));
    // Off by default: the glow stays hidden until its unit shows it.
    EXPECT_TRUE(display->dependentLayer()->isHidden());
    canvas.layer()->styleUnit3D()->glowUnit()->setShowGlowEffect(true);
    EXPECT_FALSE(display->dependentLayer()->isHidden());
    // The layer covers the visible part of the canvas.
    EXPECT_TRUE(display->layerFitsInVisibleRect());
}

TEST(GXOpenGLLayerTest, GlowOpacityIsTheLayersTimesTheGlows)
{
    Canvas3D canvas;
    GXOpenGLLayer* display = canvas.display();
    ASSERT_NE(display, nullptr);
    canvas.layer()->styleUnit3D()->glowUnit()->setGlowEffectOpacity(0.4f);
    canvas.layer()->setOpacity(0.5);
    EXPECT_FLOAT_EQ(display->opacity(), 0.5f);
    // 0.5 × 0.4 = 0.2; the tolerance absorbs the rounding of the float factor.
    EXPECT_NEAR(display->dependentLayer()->opacity(), 0.2, 1e-6);
}

TEST(GXOpenGLLayerTest, HueAngleTurnsTheEngineHueFilter)
{
    Canvas3D canvas;
    GXOpenGLLayer* display = canvas.display();
    ASSERT_NE(display, nullptr);
    canvas.layer()->setHueAngle(0.5);
    // No match leaves -1, so a missing filter fails the check below.
    double angle = -1.0;
    for (const std::shared_ptr<CIFilter>& filter : display->filters()) {
        if (filter && filter->name() == QStringLiteral("hueAjust"))
            angle = filter->value(kCIInputAngleKey).toDouble();
    }
    // Half a turn is expected as 3.14, not π: the two differ by about 0.0016, far more than the
    // tolerance.
    EXPECT_NEAR(angle, 3.14, 1e-5);
}

TEST(GXOpenGLLayerTest, HiddenLayerAsksNothingOfItsRenderer)
{
    Canvas3D canvas;
    ASSERT_NE(canvas.display(), nullptr);
    canvas.layer()->setVisible(false);
    // Marking the layer makes a display due, so the zero count comes from its being hidden and not
    // from having nothing to redraw.
    canvas.display()->setNeedsDisplay();
    canvas.paint();
    EXPECT_TRUE(canvas.display()->isHidden());
    EXPECT_EQ(canvas.renderer.requests, 0);
}

TEST(GXOpenGLLayerTest, MoveInsideTheViewOnlyMoves)
{
    Canvas3D canvas;
    GXOpenGLLayer* display = canvas.display();
    ASSERT_NE(display, nullptr);
    // The first move fits the layer to the view and draws it.
    canvas.layer()->setOriginPoint(QPointF(30, 60));
    canvas.paint();
    // Taken after the fitting draw, as the baseline for both later moves.
    const int requests = canvas.renderer.requests;
    EXPECT_GT(requests, 0);
    const QPointF before = display->position();
    canvas.layer()->setOriginPoint(QPointF(40, 55));
    EXPECT_FALSE(display->needsDisplay());
    // From (30, 60) to (40, 55) the display layer shifts by the same (10, -5).
    EXPECT_EQ(display->position(), before + QPointF(10, -5));
    canvas.paint();
    EXPECT_EQ(canvas.renderer.requests, requests);
    // Out of the view: the layer covers the view again and draws once.
    canvas.layer()->setOriginPoint(QPointF(2000, 2000));
    EXPECT_EQ(display->frame(), canvas.view->visibleDocumentRect());
    canvas.paint();
    EXPECT_EQ(canvas.renderer.requests, requests + 1);
}

TEST(GXOpenGLLayerTest, RendererPictureShowsOnTheCanvas)
{
    Canvas3D canvas;
    ASSERT_NE(canvas.display(), nullptr);
    const QImage pixels = canvas.paint();
    EXPECT_GT(canvas.renderer.requests, 0);
    // The page centre lies outside the model layer, which spans x 20 to 100 and y 50 to 90, so red
    // there shows that the picture covers more than the object's own frame. The grabbed image is
    // in device pixels, hence the factor.
    const QPoint centre = canvas.view->documentToWidget().map(QPointF(200, 150)).toPoint()
                          * canvas.view->devicePixelRatioF();
    ASSERT_TRUE(pixels.rect().contains(centre));
    EXPECT_EQ(pixels.pixelColor(centre).rgb(), QColor(255, 0, 0).rgb());
}

TEST(GXOpenGLLayerTest, WithoutARendererTheLayerShowsNothing)
{
    // No stand-in and no engine: the style, drawing for the canvas, has
    // nothing to show.
    const core3test::WithoutRenderer withoutRenderer;
    Canvas3D canvas;
    GXOpenGLLayer* display = canvas.display();
    ASSERT_NE(display, nullptr);
    display->setRenderer(nullptr);
    display->setNeedsDisplay();
    canvas.paint();
    EXPECT_TRUE(display->contents().isNull());
}
