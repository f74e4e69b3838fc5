// The renderer's wireframe switch on a 3D layer's pictures: the canvas's
// picture shows the mesh's edges while it is on, the exported one stays
// solid.
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Ogre/Renderer/GX3Renderer3D.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Counts alpha above zero, so a pixel that an edge touches only faintly counts as much as a solid
// one. A null picture has no rows and gives 0.
qsizetype coveredPixels(const QImage& picture)
{
    qsizetype covered = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            covered += qAlpha(picture.pixel(x, y)) > 0;
    }
    return covered;
}

// Grows the rectangle one pixel at a time. Uniting with a null QRect returns the other rectangle,
// so the first covered pixel sets the bounds, and a clear picture leaves them null.
QRect coveredBounds(const QImage& picture)
{
    QRect bounds;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (qAlpha(picture.pixel(x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

TEST(GX3StyleUnit3DWireframe, CanvasPictureFollowsTheSwitchExportStaysSolid)
{
    registerCore3ArchiveCoders();
    GX3Renderer3D* renderer = RendererTest::startedRenderer();
    ASSERT_NE(renderer, nullptr);
    std::unique_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(true, QSizeF(300, 200));
    GX3StyleUnit3D* style = layer->styleUnit3D();
    const QRectF frame(0, 0, 300, 200);

    // The switch belongs to the renderer and not to the style, so one style is drawn with it off,
    // on and off again.
    renderer->setWireframeMode(false);
    const QImage solid = style->renderForScreen(frame, 1.0f);
    ASSERT_FALSE(solid.isNull());
    const qsizetype solidCover = coveredPixels(solid);
    ASSERT_GT(solidCover, 0);

    renderer->setWireframeMode(true);
    const QImage wire = style->renderForScreen(frame, 1.0f);
    QImage exported(300, 200, QImage::Format_RGBA8888_Premultiplied);
    // QImage leaves new pixels uninitialised, hence the fill. A row of 300 pixels takes 1200
    // bytes, a multiple of four, so the image has no row padding and its bits serve as one packed
    // buffer.
    exported.fill(Qt::transparent);
    ASSERT_TRUE(style->renderToTextureInRect(frame, 1.0f, exported.bits(), nullptr));
    renderer->setWireframeMode(false);
    const QImage again = style->renderForScreen(frame, 1.0f);

    ASSERT_FALSE(wire.isNull());
    const qsizetype wireCover = coveredPixels(wire);
    // The edges of the whole mesh: over the same extent as the faces, with
    // less of it covered.
    EXPECT_GT(wireCover, solidCover / 10);
    EXPECT_LT(wireCover, solidCover);
    const QRect faces = coveredBounds(solid);
    const QRect edges = coveredBounds(wire);
    // Corners may differ by 4 pixels, horizontal and vertical distance added together.
    EXPECT_LE((faces.topLeft() - edges.topLeft()).manhattanLength(), 4);
    EXPECT_LE((faces.bottomRight() - edges.bottomRight()).manhattanLength(), 4);
    EXPECT_EQ(coveredPixels(exported), solidCover);
    // Compares size and pixels, so a trace of the wireframe frame would show.
    EXPECT_EQ(again, solid);
}

} // namespace
