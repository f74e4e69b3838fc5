// The layer's export image: compose and direct mode, the drawing modes
// (whole, without glow, glow alone, depth map), placement on the output,
// opacity and colour adjustment, blend modes, zero-size layers, 3D layers
// through the 3D style, and vector output to PDF.
#include "Sources/Core3/Layer/GX3Layer.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"
#include "Platform/Foundation/ZNLock.h"
#include "Platform/Graphics/BezierPath.h"
#include "Platform/Graphics/FlippedCoordinates.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/PDFDocument.h"
#include "Platform/Graphics/PDFOperatorScanner.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Core3/Style2D/GX3GlowUnit.h"
#include "Sources/Core3/Style2D/GX3InnerShadowUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style3D/GX3GlowUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Sources/Foundation/ImageAdditions.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Sources/Core3/WithoutRenderer.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace {

using core3test::at;
using core3test::kRed;
using core3test::lowerLeftTriangle;
using core3test::plainLayer;
using core3test::rectangleLayer;

CIImage background(const QSizeF& size, const CIColor& color)
{
    return CIImage::imageWithColor(color).imageByCroppingToRect(QRectF(QPointF(0, 0), size));
}

CIImage clearBackground(const QSizeF& size)
{
    return background(size, CIColor(0, 0, 0, 0));
}

// Straight (not premultiplied) 8-bit sRGB pixels of the rectangle.
QImage render(const CIImage& image, const QRectF& rect)
{
    return CIContext().createImage(image, rect).convertToFormat(QImage::Format_ARGB32);
}

// The layer drawn in direct mode into a transparent bitmap of `pixels`.
QImage drawDirect(GX3Layer& layer, double scale, const QSize& pixels)
{
    Image picture{QSizeF(pixels)};
    ImageFocus focus = ImageAdditions::correctedLockFocus(picture);
    EXPECT_TRUE(focus.isValid());
    EXPECT_TRUE(GX3LayerExport::exportImageWithRect(layer, QRectF(), scale, CIImage(), focus.painter()).isEmpty());
    focus.unlock();
    return picture.toQImage().convertToFormat(QImage::Format_ARGB32);
}

int opaqueCount(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 127 ? 1 : 0;
    return count;
}

// ---- Placement ------------------------------------------------------------------------

// The frame lands at origin × scale with size × scale pixels, at any scale,
// in both modes.
TEST(GX3LayerExportImageTest, PlacementScalesWithTheOutput)
{
    for (const double scale : {0.5, 1.0, 2.0, 3.0}) {
        SCOPED_TRACE(scale);
        auto layer = rectangleLayer(QRectF(4, 6, 20, 10));
        const QSizeF output(40 * scale, 30 * scale);
        const QImage composed = render(GX3LayerExport::exportImageWithRect(*layer, QRectF(), scale, clearBackground(output)),
                                       QRectF(QPointF(0, 0), output));
        const QImage direct = drawDirect(*layer, scale, output.toSize());
        for (const QImage& image : {composed, direct}) {
            EXPECT_NEAR(opaqueCount(image), 20 * 10 * scale * scale, 2 * (20 + 10) * scale + 2);
            EXPECT_EQ(at(image, int(5 * scale), int(7 * scale)), kRed);
            EXPECT_EQ(at(image, int(23 * scale), int(15 * scale)), kRed);
            EXPECT_EQ(qAlpha(at(image, int(2 * scale), int(7 * scale)).rgba()), 0);
            EXPECT_EQ(qAlpha(at(image, int(5 * scale), int(17 * scale)).rgba()), 0);
        }
    }
}

// A layer turns clockwise about its centre and mirrors about its centre
// lines. The triangle fills the frame's lower-left half (frame 10..30).
TEST(GX3LayerExportImageTest, TurnsAndMirrorsAboutTheCentre)
{
    struct Case
    {
        double angle;
        bool flipX;
        bool flipY;
        QPoint filled;
        QPoint empty;
    };
    const Case cases[] = {
        {0, false, false, {12, 12}, {28, 28}},
        {90, false, false, {12, 28}, {28, 12}},
        {180, false, false, {28, 28}, {12, 12}},
        {0, true, false, {28, 12}, {12, 28}},
        {0, false, true, {12, 28}, {28, 12}},
        // Mirrored first, then turned.
        {90, true, false, {12, 12}, {28, 28}},
        {90, false, true, {28, 28}, {12, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("angle %1 flips %2 %3").arg(c.angle).arg(c.flipX).arg(c.flipY).toStdString());
        auto layer = plainLayer(QRectF(10, 10, 20, 20), lowerLeftTriangle(20, 20));
        layer->setAngle(c.angle);
        layer->setFlipX(c.flipX);
        layer->setFlipY(c.flipY);
        const QSizeF output(40, 40);
        const QImage composed =
            render(GX3LayerExport::exportImageWithRect(*layer, QRectF(), 1.0, clearBackground(output)), QRectF(QPointF(0, 0), output));
        const QImage direct = drawDirect(*layer, 1.0, output.toSize());
        for (const QImage& image : {composed, direct}) {
            EXPECT_EQ(at(image, c.filled.x(), c.filled.y()), kRed);
            EXPECT_EQ(qAlpha(at(image, c.empty.x(), c.empty.y()).rgba()), 0);
        }
    }
}

// The sample has one pixel per image point at every scale, covering the
// drawing bounds rounded up.
TEST(GX3LayerExportImageTest, SampleSizeFollowsTheScaleAlone)
{
    auto layer = rectangleLayer(QRectF(0, 0, 21, 10));
    for (const double scale : {0.5, 1.0, 1.5, 3.3}) {
        SCOPED_TRACE(scale);
        const Image sample = GX3LayerExport::sampleImageWithScale(*layer, scale);
        ASSERT_FALSE(sample.isNull());
        const QImage pixels = sample.toQImage();
        EXPECT_EQ(pixels.width(), int(std::ceil(21 * scale)));
        EXPECT_EQ(pixels.height(), int(std::ceil(10 * scale)));
        EXPECT_EQ(sample.size(), QSizeF(pixels.size()));
    }
    auto turned = rectangleLayer(QRectF(0, 0, 21, 10));
    turned->set3D(true);
    EXPECT_TRUE(GX3LayerExport::sampleImageWithScale(*turned, 1.0).isNull());
}

// ---- Opacity and colour adjustment ------------------------------------------------------

// Opacity and colour adjustment show in compose and in direct mode alike.
TEST(GX3LayerExportImageTest, OpacityAndColourApplyInEveryMode)
{
    struct Case
    {
        const char* name;
        std::function<void(GX3Layer&)> set;
        std::function<void(const QColor&)> check;
    };
    const Case cases[] = {
        {"opacity", [](GX3Layer& l) { l.setOpacity(0.5); },
         [](const QColor& c) {
             EXPECT_NEAR(c.alpha(), 128, 3);
             EXPECT_EQ(c.red(), 255);
         }},
        {"hue turned half-way", [](GX3Layer& l) { l.setHueAngle(0.5); },
         [](const QColor& c) {
             EXPECT_EQ(c.alpha(), 255);
             EXPECT_LT(c.red(), 80);
             EXPECT_GT(c.green(), 150);
             EXPECT_GT(c.blue(), 150);
         }},
        {"solid colourise", [](GX3Layer& l) {
             l.styleUnit2D()->setColorizeWithSolidColor(true);
             l.styleUnit2D()->setColorizeColor(QColor(0, 0, 255));
         },
         [](const QColor& c) { EXPECT_EQ(c, QColor(0, 0, 255)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = rectangleLayer(QRectF(0, 0, 20, 10));
        c.set(*layer);
        const QSizeF output(20, 10);
        const QImage composed =
            render(GX3LayerExport::exportImageWithRect(*layer, QRectF(), 1.0, clearBackground(output)), QRectF(QPointF(0, 0), output));
        c.check(at(composed, 10, 5));
        const QImage direct = drawDirect(*layer, 1.0, output.toSize());
        c.check(at(direct, 10, 5));
    }
}

// ---- Blend modes --------------------------------------------------------------------------

// Red over blue by the layer's blend mode: the default puts it over, the
// screen-mode tag screens it; an index outside the table is the default.
TEST(GX3LayerExportImageTest, BlendModeChoosesTheComposite)
{
    const QStringList table = GXWorkspace::compositingFilters();
    const qint64 multiply = table.indexOf(QStringLiteral("CIMultiplyBlendMode"));
    ASSERT_GT(multiply, 1);
    struct Case
    {
        qint64 tag;
        qint64 index;
        QColor expected;
    };
    const Case cases[] = {
        {0, 0, kRed},
        {0, table.size(), kRed},
        {0, multiply, QColor(0, 0, 0)},
        {GX3Layer::kTagScreenLayer, 0, QColor(255, 0, 255)},
        {GX3Layer::kTagScreenLayer, multiply, QColor(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("tag %1 index %2").arg(c.tag).arg(c.index).toStdString());
        auto layer = rectangleLayer(QRectF(0, 0, 20, 10));
        layer->setTag(c.tag);
        layer->setCompositeOperation(c.index);
        const QSizeF output(30, 10);
        const CIImage blue = background(output, CIColor(0, 0, 1, 1));
        const QImage composed =
            render(GX3LayerExport::exportImageWithRect(*layer, QRectF(), 1.0, blue), QRectF(QPointF(0, 0), output));
        EXPECT_EQ(at(composed, 10, 5), c.expected);
        EXPECT_EQ(at(composed, 25, 5), QColor(0, 0, 255));
    }
}

// ---- Drawing modes --------------------------------------------------------------------------

// Whole, without glow and glow alone: the glow lies around the body (and
// under it), the body only in modes 0 and 3.
TEST(GX3LayerExportImageTest, GlowByDrawingMode)
{
    auto layer = rectangleLayer(QRectF(20, 20, 20, 20));
    GX3GlowUnit* glow = layer->styleUnit2D()->glowUnit();
    glow->setColor(QColor(0, 255, 0));
    glow->setBlur(4);
    glow->setWidth(50);
    layer->styleUnit2D()->setIsGlow(true);
    const QSizeF output(60, 60);
    const QPoint beside(18, 30);
    const QPoint inside(30, 30);

    struct Case
    {
        qint32 mode;
        bool glowBeside;
        bool bodyInside;
    };
    for (const Case c : {Case{GX3LayerExport::kDrawingModeWhole, true, true},
                         Case{GX3LayerExport::kDrawingModeWithoutGlow, false, true},
                         Case{GX3LayerExport::kDrawingModeGlowOnly, true, false}}) {
        SCOPED_TRACE(c.mode);
        layer->setDrawingMode(c.mode);
        const CIImage result = GX3LayerExport::exportImageWithRect(*layer, QRectF(), 1.0, clearBackground(output));
        ASSERT_FALSE(result.isEmpty());
        const QImage pixels = render(result, QRectF(QPointF(0, 0), output));
        const QColor b = at(pixels, beside.x(), beside.y());
        if (c.glowBeside) {
            EXPECT_GT(b.alpha(), 30);
            EXPECT_GT(b.green(), 200);
            EXPECT_LT(b.red(), 30);
        } else {
            EXPECT_EQ(b.alpha(), 0);
        }
        EXPECT_EQ(at(pixels, inside.x(), inside.y()) == kRed, c.bodyInside);
        EXPECT_EQ(qAlpha(at(pixels, 2, 2).rgba()), 0);
    }

    // Direct mode draws the glow in every mode but the depth map.
    layer->setDrawingMode(GX3LayerExport::kDrawingModeWithoutGlow);
    const QImage direct = drawDirect(*layer, 1.0, output.toSize());
    EXPECT_GT(at(direct, beside.x(), beside.y()).alpha(), 30);
    EXPECT_EQ(at(direct, inside.x(), inside.y()), kRed);

    // Without a glow there is no glow image.
    layer->styleUnit2D()->setIsGlow(false);
    layer->setDrawingMode(GX3LayerExport::kDrawingModeGlowOnly);
    EXPECT_TRUE(GX3LayerExport::exportImageWithRect(*layer, QRectF(), 1.0, clearBackground(output)).isEmpty());
}

// The drop shadow falls by its distance in its direction, scaled with the
// output, in both modes.
TEST(GX3LayerExportImageTest, DropShadowFollowsDistanceAndScale)
{
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        auto layer = rectangleLayer(QRectF(10, 10, 20, 20));
        GX3ShadowUnit* shadow = layer->styleUnit2D()->shadowUnit();
        shadow->setBlur(0);
        shadow->setOffset(5);
        shadow->setAzimuth(0.25);
        layer->styleUnit2D()->setIsShadow(true);
        const QSizeF output(40 * scale, 40 * scale);
        const QImage composed = render(GX3LayerExport::exportImageWithRect(*layer, QRectF(), scale, clearBackground(output)),
                                       QRectF(QPointF(0, 0), output));
        const QImage direct = drawDirect(*layer, scale, output.toSize());
        for (const QImage& image : {composed, direct}) {
            EXPECT_EQ(at(image, int(20 * scale), int(20 * scale)), kRed);
            // Black at 80 %, five units to the right, not above or below.
            const QColor cast = at(image, int(32 * scale), int(20 * scale));
            EXPECT_NEAR(cast.alpha(), 204, 3);
            EXPECT_EQ(cast.red(), 0);
            EXPECT_EQ(qAlpha(at(image, int(37 * scale), int(20 * scale)).rgba()), 0);
            EXPECT_EQ(qAlpha(at(image, int(20 * scale), int(32 * scale)).rgba()), 0);
        }
    }
}

// Depth: white shaped by the content, mapped into the layer's depth range,
// over the depth of the layers below by the layer's own alpha.
TEST(GX3LayerExportImageTest, DepthMapUsesTheDepthRange)
{
    struct Case
    {
        float depthMin;
        float depthMax;
        int grey;
    };
    // Grey levels of linear 0.8 and 0.4 in sRGB; an unset range (-1, -1)
    // maps everything to 2, white.
    for (const Case c :
         {Case{0.2f, 0.6f, 231}, Case{0.0f, 1.0f, 255}, Case{0.6f, 0.6f, 170}, Case{-1.0f, -1.0f, 255}}) {
        SCOPED_TRACE(QStringLiteral("%1..%2").arg(c.depthMin).arg(c.depthMax).toStdString());
        auto layer = rectangleLayer(QRectF(5, 5, 20, 10));
        layer->setDrawingMode(GX3LayerExport::kDrawingModeDepthMap);
        layer->setDepthMapMin(c.depthMin);
        layer->setDepthMapMax(c.depthMax);
        const QSizeF output(30, 20);
        const QImage depth = render(GX3LayerExport::exportImageWithRect(*layer, QRectF(), 1.0, background(output, CIColor(0, 0, 0, 1))),
                                    QRectF(QPointF(0, 0), output));
        const QColor inside = at(depth, 15, 10);
        EXPECT_NEAR(inside.red(), c.grey, 2);
        EXPECT_EQ(inside.red(), inside.green());
        EXPECT_EQ(at(depth, 2, 2), QColor(0, 0, 0));
    }

    // Direct mode hands back the layer's own depth picture, unplaced.
    auto layer = rectangleLayer(QRectF(5, 5, 20, 10));
    layer->setDrawingMode(GX3LayerExport::kDrawingModeDepthMap);
    const CIImage own = GX3LayerExport::exportImageWithRect(*layer, QRectF(), 2.0, CIImage());
    EXPECT_EQ(own.extent(), QRectF(0, 0, 40, 20));
    EXPECT_EQ(at(render(own, own.extent()), 20, 10), QColor(255, 255, 255));
}

// ---- Nothing to draw ---------------------------------------------------------------------------

// Nothing to draw leaves the layers below as they are; direct mode draws
// nothing. An invisible layer returns the background as it is in every mode.
TEST(GX3LayerExportImageTest, NothingToDrawKeepsTheBackground)
{
    const CIImage below = background(QSizeF(30, 20), CIColor(0, 0, 1, 1));
    struct Case
    {
        const char* name;
        QSizeF size;
        double scale;
        bool visible;
    };
    const Case cases[] = {
        {"zero size", {0, 0}, 1.0, true},
        {"zero width", {0, 10}, 1.0, true},
        {"zero scale", {20, 10}, 0.0, true},
        {"negative scale", {20, 10}, -1.0, true},
        {"scale not a number", {20, 10}, std::nan(""), true},
        {"invisible", {20, 10}, 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = rectangleLayer(QRectF(0, 0, 20, 10));
        layer->setSize(c.size);
        layer->setVisible(c.visible);
        for (const qint32 mode : {GX3LayerExport::kDrawingModeWhole, GX3LayerExport::kDrawingModeWithoutGlow,
                                  GX3LayerExport::kDrawingModeDepthMap}) {
            layer->setDrawingMode(mode);
            EXPECT_TRUE(GX3LayerExport::exportImageWithRect(*layer, QRectF(), c.scale, below).isSameImage(below)) << mode;
        }
        layer->setDrawingMode(GX3LayerExport::kDrawingModeWhole);
        EXPECT_EQ(opaqueCount(drawDirect(*layer, c.scale, QSize(30, 20))), 0);
        if (c.visible && c.scale == 1.0) {
            EXPECT_TRUE(GX3LayerExport::sampleImageWithScale(*layer, c.scale).isNull());
        }
    }

    // Pixels beyond any bitmap are refused, not allocated.
    auto layer = rectangleLayer(QRectF(0, 0, 20, 10));
    EXPECT_TRUE(GX3LayerExport::exportImageWithRect(*layer, QRectF(), 1e7, below).isSameImage(below));
    EXPECT_TRUE(GX3LayerExport::sampleImageWithScale(*layer, 1e7).isNull());
    auto layer3D = std::make_unique<GX3Layer>();
    layer3D->init3D();
    EXPECT_TRUE(GX3LayerExport::exportImageWithRect(*layer3D, QRectF(0, 0, 1e6, 1e6), 1.0, below).isSameImage(below));
    EXPECT_TRUE(GX3LayerExport::exportImageWithRect(*layer3D, QRectF(0, 0, 0, 10), 1.0, below).isSameImage(below));
}

// ---- 3D ------------------------------------------------------------------------------------------

// A 3D layer goes through its style's render into cleared buffers: what the
// render leaves is transparent, never old memory; the output rectangle
// places it.
// A 3D layer that cannot be rendered (no engine here) is left out of the
// export, and the log says so: the layers below stay as they were, never
// partial or stale pixels.
TEST(GX3LayerExportImageTest, ThreeDLayerThatCannotRenderIsLeftOut)
{
    const core3test::WithoutRenderer withoutRenderer;
    auto layer = std::make_unique<GX3Layer>();
    layer->init3D();
    layer->setSize(QSizeF(80, 40));
    layer->styleUnit3D()->glowUnit()->setShowGlowEffect(true);
    layer->styleUnit3D()->setCacheValid(true);
    const QRectF rect(3, 4, 37, 23);
    const core3test::LogCapture log;
    const QImage below = render(background(QSizeF(50, 40), CIColor(1, 0, 0, 1)), rect);
    const QImage composed = render(GX3LayerExport::exportImageWithRect(*layer, rect, 1.0, background(QSizeF(50, 40), CIColor(1, 0, 0, 1))), rect);
    EXPECT_EQ(composed, below);
    layer->setDrawingMode(GX3LayerExport::kDrawingModeDepthMap);
    EXPECT_TRUE(GX3LayerExport::exportImageWithRect(*layer, rect, 1.0, CIImage()).isEmpty());
    layer->setDrawingMode(GX3LayerExport::kDrawingModeGlowOnly);
    EXPECT_TRUE(GX3LayerExport::exportImageWithRect(*layer, rect, 1.0, clearBackground(QSizeF(50, 40))).isEmpty());
    EXPECT_EQ(log.messages().filter(QStringLiteral("left out")).size(), 3);
    EXPECT_FALSE(layer->styleUnit3D()->cacheValid());

    // The caller that asks learns it; the picture is the same.
    layer->setDrawingMode(GX3LayerExport::kDrawingModeWhole);
    bool notRendered = false;
    const CIImage kept = GX3LayerExport::exportImageWithRect(*layer, rect, 1.0, background(QSizeF(50, 40), CIColor(1, 0, 0, 1)),
                                                    nullptr, &notRendered);
    EXPECT_TRUE(notRendered);
    EXPECT_EQ(render(kept, rect), below);
    // An invisible layer is no failure.
    layer->setVisible(false);
    notRendered = false;
    GX3LayerExport::exportImageWithRect(*layer, rect, 1.0, background(QSizeF(50, 40), CIColor(1, 0, 0, 1)), nullptr, &notRendered);
    EXPECT_FALSE(notRendered);
}

// ---- Vector test, depth test ----------------------------------------------------------------------

TEST(GX3LayerExportImageTest, CanBeVector)
{
    struct Case
    {
        const char* name;
        std::function<void(GX3Layer&)> set;
        bool expected;
    };
    const Case cases[] = {
        {"plain fill", [](GX3Layer&) {}, true},
        {"blend mode", [](GX3Layer& l) { l.setCompositeOperation(2); }, false},
        {"screen-mode tag", [](GX3Layer& l) { l.setTag(GX3Layer::kTagScreenLayer); }, false},
        {"opacity", [](GX3Layer& l) { l.setOpacity(0.9); }, false},
        {"glow", [](GX3Layer& l) { l.styleUnit2D()->setIsGlow(true); }, false},
        {"glow blend mode", [](GX3Layer& l) { l.styleUnit2D()->glowUnit()->setCompositeOperationIndex(1); }, false},
        {"drop shadow", [](GX3Layer& l) { l.styleUnit2D()->setIsShadow(true); }, false},
        {"mask", [](GX3Layer& l) { l.styleUnit2D()->maskUnit()->setIsMask(true); }, false},
        {"shading fill", [](GX3Layer& l) { l.styleUnit2D()->setFillType(GX3StyleUnit2D::FillShading); }, false},
        {"hue adjusted", [](GX3Layer& l) { l.setHueAngle(0.3); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = rectangleLayer(QRectF(0, 0, 20, 10));
        c.set(*layer);
        EXPECT_EQ(GX3LayerExport::canBeVector(*layer), c.expected);
    }

    auto layer3D = std::make_unique<GX3Layer>();
    layer3D->init3D();
    EXPECT_FALSE(GX3LayerExport::canBeVector(*layer3D)) << "a 3D layer without a 2D style";
}

TEST(GX3LayerExportImageTest, HasDepthMap)
{
    auto layer = rectangleLayer(QRectF(0, 0, 20, 10));
    EXPECT_FALSE(GX3LayerExport::hasDepthMap(*layer));
    layer->styleUnit2D()->setFillType(GX3StyleUnit2D::FillShading);
    EXPECT_TRUE(GX3LayerExport::hasDepthMap(*layer));
    layer->styleUnit2D()->setIsFill(false);
    EXPECT_FALSE(GX3LayerExport::hasDepthMap(*layer));
    layer->set3D(true);
    EXPECT_TRUE(GX3LayerExport::hasDepthMap(*layer));
}

// ---- PDF -----------------------------------------------------------------------------------------

struct PdfOperators
{
    int paths = 0;
    int fills = 0;
    int images = 0;
};

PdfOperators operatorsOfPage(const QString& path)
{
    PdfOperators counts;
    const auto document = PDFDocument::open(path);
    EXPECT_TRUE(document.isOk()) << document.error().toStdString();
    if (!document.isOk())
        return counts;
    const auto contents = document.value()->pageContents(1);
    EXPECT_TRUE(contents.isOk()) << contents.error().toStdString();
    if (!contents.isOk())
        return counts;
    PDFOperatorTable table;
    for (const char* op : {"m", "l", "c", "re"})
        table.setCallback(op, [&](PDFOperatorScanner&) { ++counts.paths; });
    for (const char* op : {"f", "f*", "B", "B*"})
        table.setCallback(op, [&](PDFOperatorScanner&) { ++counts.fills; });
    for (const char* op : {"Do", "BI"})
        table.setCallback(op, [&](PDFOperatorScanner&) { ++counts.images; });
    PDFOperatorScanner scanner(contents.value(), table);
    EXPECT_TRUE(scanner.scan().isOk());
    return counts;
}

// Direct mode keeps a plain fill as vector paths in PDF output; an effect
// that needs pixels (here the opacity) makes it a picture.
TEST(GX3LayerExportImageTest, DirectModeKeepsPdfVector)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const bool faded : {false, true}) {
        SCOPED_TRACE(faded);
        const QString path = folder.filePath(faded ? QStringLiteral("faded.pdf") : QStringLiteral("plain.pdf"));
        auto layer = plainLayer(QRectF(10, 10, 50, 30), lowerLeftTriangle(50, 50));
        if (faded)
            layer->setOpacity(0.5);
        {
            QPdfWriter writer(path);
            writer.setPageSize(QPageSize(QSizeF(100, 100), QPageSize::Point));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            writer.setResolution(72);
            QPainter painter(&writer);
            FlippedCoordinates::setUpPainter(painter, 100);
            EXPECT_TRUE(GX3LayerExport::exportImageWithRect(*layer, QRectF(), 1.0, CIImage(), &painter).isEmpty());
        }
        const PdfOperators counts = operatorsOfPage(path);
        if (faded) {
            EXPECT_GE(counts.images, 1);
        } else {
            EXPECT_GE(counts.paths, 3);
            EXPECT_GE(counts.fills, 1);
            EXPECT_EQ(counts.images, 0);
        }
    }
}

// ---- Render lock ---------------------------------------------------------------------------------

// Exports wait for the render lock that another thread holds; an invisible
// layer does not.
TEST(GX3LayerExportImageTest, ExportsHoldTheRenderLock)
{
    auto layer = rectangleLayer(QRectF(0, 0, 20, 10));
    const CIImage below = clearBackground(QSizeF(20, 10));
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        GX3LayerExport::renderLock().lock();
        holding = true;
        while (!release)
            std::this_thread::yield();
        GX3LayerExport::renderLock().unlock();
    });
    while (!holding)
        std::this_thread::yield();

    layer->setVisible(false);
    EXPECT_TRUE(GX3LayerExport::exportImageWithRect(*layer, QRectF(), 1.0, below).isSameImage(below));

    layer->setVisible(true);
    std::atomic<bool> done{false};
    std::thread exporter([&] {
        GX3LayerExport::exportImageWithRect(*layer, QRectF(), 1.0, below);
        done = true;
    });
    // The exporter cannot finish while the lock is held elsewhere.
    for (int i = 0; i < 1000; ++i)
        std::this_thread::yield();
    EXPECT_FALSE(done);
    release = true;
    holder.join();
    exporter.join();
    EXPECT_TRUE(done);
}

} // namespace

// Content that reaches its layer's edges (as a text stretched over its
// frame does) keeps its strokes, shadow and glow on both sides: nothing cuts
// the picture at the layer's right edge, and the glow reaches as far right
// of the content as left of it.
TEST(GX3LayerExportImageTest, EffectsReachEquallyBeyondBothEdgesOfTheContent)
{
    const QRectF frame(40, 40, 60, 30);
    auto layer = rectangleLayer(frame);
    GX3StyleUnit2D* style = layer->styleUnit2D();
    GX3StrokeUnit* stroke = style->strokeUnit();
    stroke->setStrokeList({GX3StrokeUnit::strokeWithColor(QColor(0, 0, 255), 1.0)});
    stroke->setWidthStroke(3.0, 0);
    stroke->setIsStroke(true);
    style->shadowUnit()->setColor(QColor(0, 0, 0, 204));
    style->shadowUnit()->setBlur(8);
    style->shadowUnit()->setOffset(5);
    style->shadowUnit()->setAzimuth(0.5);
    style->shadowUnit()->setIsShadow(true);
    GX3GlowUnit* glow = style->glowUnit();
    glow->setColor(QColor(0, 255, 0));
    glow->setBlur(6);
    glow->setWidth(50);
    style->setIsGlow(true);
    style->innerShadowUnit()->setBlur(3);
    style->innerShadowUnit()->setIsInnerShadow(true);

    const QSizeF output(140, 110);
    const QImage pixels = render(GX3LayerExport::exportImageWithRect(*layer, QRectF(), 1.0, clearBackground(output)),
                                 QRectF(QPointF(0, 0), output));
    ASSERT_FALSE(pixels.isNull());
    const int row = int(output.height() - frame.center().y());
    const int left = int(frame.left());
    const int right = int(frame.right());
    // Beyond the stroke's ring (about 7 pixels for width 3): the glow.
    for (const int d : {9, 12}) {
        SCOPED_TRACE(d);
        const QColor beyondRight = at(pixels, right + d, row);
        const QColor beyondLeft = at(pixels, left - 1 - d, row);
        EXPECT_GT(beyondRight.alpha(), 30);
        EXPECT_GT(beyondRight.green(), beyondRight.red());
        EXPECT_NEAR(beyondRight.alpha(), beyondLeft.alpha(), 12);
    }
    // The glow's reach on either side.
    int leftReach = 0;
    int rightReach = 0;
    for (int x = left - 1; x >= 0 && at(pixels, x, row).alpha() > 0; --x)
        ++leftReach;
    for (int x = right; x < pixels.width() && at(pixels, x, row).alpha() > 0; ++x)
        ++rightReach;
    EXPECT_GT(rightReach, 10);
    EXPECT_NEAR(rightReach, leftReach, 1);
}
