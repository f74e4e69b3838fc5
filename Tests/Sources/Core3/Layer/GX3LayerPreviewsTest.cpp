// The layer's previews: the layers panel's silhouette (fit, colour, pictures,
// content without area, caching) and the thumbnail (size, the thumbnail's
// view of the layer, renders on another thread from a copy while the live
// layer is edited, invalidation, zero-size and 3D layers).
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerPreviewJob.h"

#include "Platform/Graphics/BezierPath.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Content/GX3ImageDataSource.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Layer/GX3LayerPreviews.h"
#include "Sources/Core3/Style2D/GX3GlowUnit.h"
#include "Sources/Core3/Style2D/GX3GlowUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace {

using core3test::at;
using core3test::kRed;
using core3test::lowerLeftTriangle;
using core3test::pathSource;
using core3test::plainLayer;
using core3test::rectangleLayer;

const QColor kBlack(0, 0, 0);

// The rectangle (pixels, y up) of the pixels at least half opaque; empty
// when there are none.
QRect opaqueBounds(const QImage& image)
{
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    QRect bounds;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            if (qAlpha(pixels.pixel(x, y)) > 127)
                bounds |= QRect(x, pixels.height() - 1 - y, 1, 1);
    return bounds;
}

bool isTransparent(const QImage& image)
{
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            if (qAlpha(pixels.pixel(x, y)) != 0)
                return false;
    return true;
}

// The preview's size in points.
QSizeF pointSize(const QImage& image)
{
    return QSizeF(image.size()) / image.devicePixelRatio();
}

// Whether every pixel of the thumbnail is `inside` where `contains` holds
// for the pixel's centre in layer points (the layer's frame starts 6 pixels
// in, one pixel per point) and opaque black elsewhere. Pixels within
// 1.5 points of an edge of the shape are antialiased and left out.
void expectThumbnail(const QImage& image, const std::function<double(QPointF)>& signedDistance,
                     const QColor& inside)
{
    int checked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QPointF point(x + 0.5 - GX3LayerPreviews::kThumbnailMargin, y + 0.5 - GX3LayerPreviews::kThumbnailMargin);
            const double distance = signedDistance(point);
            if (std::fabs(distance) < 1.5)
                continue;
            ++checked;
            const QColor expected = distance > 0 ? inside : kBlack;
            const QColor actual = at(image, x, y);
            if (actual != expected) {
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << actual.name(QColor::HexArgb).toStdString()
                              << ", expected " << expected.name(QColor::HexArgb).toStdString();
                return;
            }
        }
    }
    EXPECT_GT(checked, 0);
}

// Positive inside a rectangle at the origin, by the distance to its edge.
std::function<double(QPointF)> insideRectangle(const QSizeF& size)
{
    return [size](QPointF p) {
        return std::min({p.x(), size.width() - p.x(), p.y(), size.height() - p.y()});
    };
}

} // namespace

// ---- Layers panel -----------------------------------------------------------------------

// The content keeps its proportions, as large as the 200 x 68 row allows,
// centred; where the outline lies in its own space does not matter.
TEST(GX3LayerPreviewsTest, PreviewFitsTheContentIntoTheRow)
{
    struct Case
    {
        QRectF content;
        QRectF fit;
    };
    const Case cases[] = {
        {QRectF(0, 0, 100, 100), QRectF(66, 0, 68, 68)},
        {QRectF(0, 0, 100, 10), QRectF(0, 24, 200, 20)},
        {QRectF(0, 0, 200, 68), QRectF(0, 0, 200, 68)},
        {QRectF(0, 0, 30, 90), QRectF(100 - 68.0 / 6, 0, 68.0 / 3, 68)},
        {QRectF(40, -25, 50, 50), QRectF(66, 0, 68, 68)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("content %1 x %2").arg(c.content.width()).arg(c.content.height()).toStdString());
        auto layer = plainLayer(QRectF(0, 0, 300, 300), BezierPath::bezierPathWithRect(c.content));
        const QImage preview = GX3LayerPreviews::previewImage(*layer);
        ASSERT_FALSE(preview.isNull());
        EXPECT_EQ(pointSize(preview), QSizeF(GX3LayerPreviews::kPreviewWidth, GX3LayerPreviews::kPreviewHeight));
        const double s = preview.devicePixelRatio();
        const QRect bounds = opaqueBounds(preview);
        EXPECT_NEAR(bounds.left() / s, c.fit.left(), 1.0);
        EXPECT_NEAR((bounds.right() + 1) / s, c.fit.right(), 1.0);
        EXPECT_NEAR(bounds.top() / s, c.fit.top(), 1.0);
        EXPECT_NEAR((bounds.bottom() + 1) / s, c.fit.bottom(), 1.0);
        const QPointF centre = c.fit.center() * s;
        EXPECT_EQ(at(preview, int(centre.x()), int(centre.y())).rgba(),
                  ColorAdditions::sharpAlternateTextColor().rgba());
    }
}

// A picture shows as the silhouette of its opaque parts in the preview
// colour: here its left half.
TEST(GX3LayerPreviewsTest, PictureShowsOnlyItsOpaqueParts)
{
    QImage pixels(100, 100, QImage::Format_ARGB32);
    pixels.fill(Qt::transparent);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 50; ++x)
            pixels.setPixel(x, y, qRgba(0, 0, 255, 255));
    auto source = std::make_shared<GX3ImageDataSource>();
    source->setSourceImage(Image::imageWithQImage(pixels));
    GX3Layer layer;
    layer.init2D();
    layer.setDataSource(source);
    layer.setBoundsWithoutBinding(QRectF(0, 0, 100, 100));

    const QImage preview = GX3LayerPreviews::previewImage(layer);
    const double s = preview.devicePixelRatio();
    // Fitted into (66, 0, 68, 68): opaque from 66 to 100, clear from 100 on.
    const QRect bounds = opaqueBounds(preview);
    EXPECT_NEAR(bounds.left() / s, 66, 1.0);
    EXPECT_NEAR((bounds.right() + 1) / s, 100, 1.0);
    EXPECT_EQ(at(preview, int(80 * s), int(34 * s)).rgba(), ColorAdditions::sharpAlternateTextColor().rgba());
    EXPECT_EQ(qAlpha(at(preview, int(120 * s), int(34 * s)).rgba()), 0);
}

// Content with nothing to fit gives a clear preview of the row's size,
// cached like any other.
TEST(GX3LayerPreviewsTest, ContentWithoutAreaGivesAClearCachedPreview)
{
    struct Case
    {
        const char* name;
        std::function<void(GX3Layer&)> set;
    };
    BezierPath line;
    line.moveTo(QPointF(0, 10));
    line.lineTo(QPointF(50, 10));
    const Case cases[] = {
        {"text of spaces",
         [](GX3Layer& l) {
             const AttributedString spaces = GX3Layer::defaultAttributedString(QStringLiteral("   "), 30);
             l.setDataSource(std::make_shared<GX3TextDataSource>(spaces));
         }},
        {"no outlines", [](GX3Layer& l) { l.setDataSource(std::make_shared<GX3DataSource>(GXBezierPathArray())); }},
        {"a lone line", [&](GX3Layer& l) { l.setDataSource(pathSource(line)); }},
        {"picture without pixels", [](GX3Layer& l) { l.setDataSource(std::make_shared<GX3ImageDataSource>()); }},
        {"no content, no size", [](GX3Layer& l) { l.setSize(QSizeF()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GX3Layer layer;
        layer.init2D();
        layer.setBoundsWithoutBinding(QRectF(0, 0, 80, 40));
        c.set(layer);
        const QImage preview = GX3LayerPreviews::previewImage(layer);
        ASSERT_FALSE(preview.isNull());
        EXPECT_EQ(pointSize(preview), QSizeF(GX3LayerPreviews::kPreviewWidth, GX3LayerPreviews::kPreviewHeight));
        EXPECT_TRUE(isTransparent(preview));
        EXPECT_EQ(GX3LayerPreviews::previewImage(layer).cacheKey(), preview.cacheKey());
    }
}

// The preview is made once and made again after a content change.
TEST(GX3LayerPreviewsTest, PreviewFollowsTheContent)
{
    auto layer = rectangleLayer(QRectF(0, 0, 100, 100));
    const QImage square = GX3LayerPreviews::previewImage(*layer);
    EXPECT_EQ(GX3LayerPreviews::previewImage(*layer).cacheKey(), square.cacheKey());

    layer->setDataSource(pathSource(BezierPath::bezierPathWithRect(QRectF(0, 0, 100, 10))));
    const QImage wide = GX3LayerPreviews::previewImage(*layer);
    EXPECT_NE(wide.cacheKey(), square.cacheKey());
    EXPECT_NEAR(opaqueBounds(wide).width() / wide.devicePixelRatio(), 200, 1.0);

    layer->dataSource()->setCacheInvalidate();
    EXPECT_TRUE(layer->cachedPreviewImage(GX3Layer::key_layerPreview).isNull());
}

// ---- Thumbnail ---------------------------------------------------------------------------

// The layer scaled to 30 high, or 100 wide when narrower, rounded, plus 6
// on each side; a side without length sets no limit.
TEST(GX3LayerPreviewsTest, ThumbnailSizeFollowsTheLayer)
{
    struct Case
    {
        QSizeF layer;
        QSizeF thumbnail;
    };
    const Case cases[] = {
        {{500, 30}, {112, 18}}, {{100, 30}, {112, 42}}, {{60, 30}, {72, 42}},  {{25, 20}, {50, 42}},
        {{1000, 1}, {112, 12}}, {{0, 20}, {12, 42}},    {{50, 0}, {112, 12}}, {{0, 0}, {12, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(c.layer.width()).arg(c.layer.height()).toStdString());
        auto layer = rectangleLayer(QRectF(7, 9, 10, 10));
        layer->setSize(c.layer);
        EXPECT_EQ(GX3LayerPreviews::touchBarImageSize(*layer), c.thumbnail);
        const QImage thumbnail = GX3LayerPreviews::createTouchBarPreviewImage(*layer);
        EXPECT_EQ(QSizeF(thumbnail.size()), c.thumbnail);
        EXPECT_EQ(GX3LayerPreviews::touchBarPreviewImage(*layer).cacheKey(), thumbnail.cacheKey());
    }
}

// The thumbnail shows the layer unturned and without glow or drop shadow,
// still mirrored, on black; the live layer, its style and their observers
// see nothing of it.
TEST(GX3LayerPreviewsTest, ThumbnailShowsTheLayerUnturnedWithoutGlowOrShadow)
{
    // 50 x 30 at scale 1: a thumbnail of 62 x 42.
    auto layer = plainLayer(QRectF(10, 20, 50, 30), lowerLeftTriangle(50, 30));
    layer->setAngle(30);
    layer->setFlipX(true);
    GX3StyleUnit2D* style = layer->styleUnit2D();
    style->glowUnit()->setWidth(8);
    style->glowUnit()->setColor(QColor(255, 255, 255));
    style->setIsGlow(true);
    style->shadowUnit()->setColor(QColor(0, 255, 0));
    style->shadowUnit()->setOffset(6);
    style->setIsShadow(true);
    style->setCacheValid(true);

    int changes = 0;
    const auto count = [&changes] { ++changes; };
    QObject::connect(layer.get(), &GX3Layer::angleChanged, count);
    QObject::connect(layer.get(), &GX3Layer::flipXChanged, count);
    QObject::connect(style, &GX3StyleUnit2D::isGlowChanged, count);
    QObject::connect(style, &GX3StyleUnit2D::isShadowChanged, count);
    QObject::connect(style, &GX3StyleUnit2D::cacheValidChanged, count);

    const QImage thumbnail = GX3LayerPreviews::createTouchBarPreviewImage(*layer);
    ASSERT_EQ(thumbnail.size(), QSize(62, 42));
    // Mirrored: the triangle fills the frame's lower-right half.
    expectThumbnail(
        thumbnail,
        [](QPointF p) {
            const double toSlope = (30.0 * p.x() / 50.0 - p.y()) * 50.0 / std::hypot(30.0, 50.0);
            return std::min({toSlope, 50.0 - p.x(), p.y()});
        },
        kRed);

    EXPECT_EQ(changes, 0);
    EXPECT_EQ(layer->angle(), 30);
    EXPECT_TRUE(layer->flipX());
    EXPECT_TRUE(style->isGlow());
    EXPECT_TRUE(style->isShadow());
    EXPECT_TRUE(style->cacheValid());
    EXPECT_EQ(GX3LayerPreviews::touchBarPreviewImage(*layer).cacheKey(), thumbnail.cacheKey());
}

// A render on another thread works on the copy taken when the job was
// prepared: while the main thread keeps editing the live layer, the
// thumbnail shows the layer as it was, the live layer keeps every edit, and
// the outdated thumbnail stays out of the cache.
TEST(GX3LayerPreviewsTest, ThumbnailRenderedOnAnotherThreadShowsTheCopy)
{
    // 40 x 20: scale 1.5, a thumbnail of 72 x 42.
    auto layer = rectangleLayer(QRectF(5, 5, 40, 20));
    GX3LayerPreviews::TouchBarPreviewJob job = GX3LayerPreviews::touchBarPreviewJob(*layer);
    ASSERT_TRUE(job.isValid());

    std::atomic<bool> done{false};
    QImage thumbnail;
    std::thread render([&] {
        thumbnail = job.render();
        done = true;
    });
    int edits = 0;
    do {
        ++edits;
        layer->styleUnit2D()->gradientUnit()->setColor(edits % 2 ? QColor(0, 0, 255) : QColor(0, 255, 0));
        layer->setAngle(edits % 90);
        layer->setBoundsWithoutBinding(QRectF(edits % 7, 3, 60 + edits % 5, 10));
        layer->setFlipY(edits % 2);
    } while (!done && edits < 100000);
    render.join();

    ASSERT_EQ(thumbnail.size(), QSize(72, 42));
    expectThumbnail(thumbnail, [](QPointF p) { return std::min({p.x(), 60 - p.x(), p.y(), 30 - p.y()}); }, kRed);

    EXPECT_EQ(layer->styleUnit2D()->gradientUnit()->color(), edits % 2 ? QColor(0, 0, 255) : QColor(0, 255, 0));
    EXPECT_EQ(layer->angle(), edits % 90);
    EXPECT_EQ(layer->size(), QSizeF(60 + edits % 5, 10));

    EXPECT_FALSE(GX3LayerPreviews::finishTouchBarPreview(*layer, job, thumbnail));
    EXPECT_TRUE(GX3LayerPreviews::touchBarPreviewImage(*layer).isNull());

    // The next thumbnail shows the edits.
    layer->styleUnit2D()->gradientUnit()->setColor(QColor(0, 0, 255));
    layer->setAngle(0);
    layer->setFlipY(false);
    layer->setBoundsWithoutBinding(QRectF(0, 0, 50, 10));
    const QImage current = GX3LayerPreviews::createTouchBarPreviewImage(*layer);
    expectThumbnail(current, insideRectangle(QSizeF(100, 20)), QColor(0, 0, 255));
}

// A style change drops the cached thumbnail, and a render prepared before
// it caches nothing; of two renders in flight only the later one is cached.
TEST(GX3LayerPreviewsTest, StyleChangesDropTheThumbnail)
{
    struct Case
    {
        const char* name;
        bool is3D;
        std::function<void(GX3Layer&)> change;
    };
    const Case cases[] = {
        {"fill colour", false,
         [](GX3Layer& l) {
             GX3GradientUnit* fill = l.styleUnit2D()->gradientUnit();
             fill->setColor(fill->color() == kRed ? QColor(0, 0, 255) : kRed);
         }},
        {"fill", false, [](GX3Layer& l) { l.styleUnit2D()->setIsFill(!l.styleUnit2D()->isFill()); }},
        {"colourise", false,
         [](GX3Layer& l) { l.styleUnit2D()->setColorizeWithSolidColor(!l.styleUnit2D()->colorizeWithSolidColor()); }},
        {"camera distance", true,
         [](GX3Layer& l) { l.styleUnit3D()->setCameraDistance(l.styleUnit3D()->cameraDistance() + 1.0f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = rectangleLayer(QRectF(0, 0, 40, 20));
        if (c.is3D)
            layer->set3D(true);

        ASSERT_FALSE(GX3LayerPreviews::createTouchBarPreviewImage(*layer).isNull());
        c.change(*layer);
        EXPECT_TRUE(GX3LayerPreviews::touchBarPreviewImage(*layer).isNull());

        GX3LayerPreviews::TouchBarPreviewJob stale = GX3LayerPreviews::touchBarPreviewJob(*layer);
        c.change(*layer);
        EXPECT_FALSE(GX3LayerPreviews::finishTouchBarPreview(*layer, stale, stale.render()));
        EXPECT_TRUE(GX3LayerPreviews::touchBarPreviewImage(*layer).isNull());
    }

    auto layer = rectangleLayer(QRectF(0, 0, 40, 20));
    GX3LayerPreviews::TouchBarPreviewJob older = GX3LayerPreviews::touchBarPreviewJob(*layer);
    GX3LayerPreviews::TouchBarPreviewJob newer = GX3LayerPreviews::touchBarPreviewJob(*layer);
    const QImage newerImage = newer.render();
    EXPECT_TRUE(GX3LayerPreviews::finishTouchBarPreview(*layer, newer, newerImage));
    EXPECT_FALSE(GX3LayerPreviews::finishTouchBarPreview(*layer, older, older.render()));
    EXPECT_EQ(GX3LayerPreviews::touchBarPreviewImage(*layer).cacheKey(), newerImage.cacheKey());
}

// Layers with nothing to scale give the black margin alone; a 3D layer is
// drawn through its style without invalidating it.
TEST(GX3LayerPreviewsTest, ZeroSizeAnd3DLayersGiveBlackThumbnails)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<GX3Layer>()> make;
        QSize size;
    };
    const Case cases[] = {
        {"zero size",
         [] {
             auto layer = rectangleLayer(QRectF(3, 4, 10, 10));
             layer->setSize(QSizeF(0, 0));
             return layer;
         },
         {12, 12}},
        {"no content",
         [] {
             auto layer = std::make_unique<GX3Layer>();
             layer->init2D();
             return layer;
         },
         {12, 12}},
        {"3D",
         [] {
             auto layer = std::make_unique<GX3Layer>();
             layer->init3D();
             layer->styleUnit3D()->setObjectBounds2D(
                 Ogre::AxisAlignedBox(Ogre::Vector3(0, 0, 0), Ogre::Vector3(60, 30, 10)));
             layer->styleUnit3D()->setCacheValid(true);
             return layer;
         },
         {72, 42}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GX3Layer> layer = c.make();
        EXPECT_EQ(GX3LayerPreviews::touchBarImageSize(*layer), QSizeF(c.size));
        const QImage thumbnail = GX3LayerPreviews::createTouchBarPreviewImage(*layer);
        ASSERT_EQ(thumbnail.size(), c.size);
        expectThumbnail(thumbnail, [](QPointF) { return -10.0; }, kBlack);
        if (layer->is3D()) {
            EXPECT_TRUE(layer->styleUnit3D()->cacheValid());
        }
    }
}

// A picture handed in as pixels, which the layer archive cannot carry,
// still reaches the thumbnail's copy.
TEST(GX3LayerPreviewsTest, ThumbnailShowsAPictureHandedInAsPixels)
{
    QImage pixels(40, 20, QImage::Format_ARGB32);
    pixels.fill(qRgba(0, 0, 255, 255));
    auto source = std::make_shared<GX3ImageDataSource>();
    source->setSourceImage(Image::imageWithQImage(pixels));
    GX3Layer layer;
    layer.init2D();
    layer.setDataSource(source);
    layer.setBoundsWithoutBinding(QRectF(0, 0, 40, 20));
    layer.styleUnit2D()->gradientUnit()->setColor(kRed);

    const QImage thumbnail = GX3LayerPreviews::createTouchBarPreviewImage(layer);
    ASSERT_EQ(thumbnail.size(), QSize(72, 42));
    expectThumbnail(thumbnail, insideRectangle(QSizeF(60, 30)), kRed);
}
