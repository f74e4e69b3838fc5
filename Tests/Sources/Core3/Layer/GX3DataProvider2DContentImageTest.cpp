// The content image of the 2D data provider: the white silhouette, its
// placement, the cache per zoom level with the background re-render, export
// requests, the post effects on top, and the bitmap for the style units.
#include "Sources/Core3/Layer/GX3DataProvider2D.h"

#include "Platform/CoreImage/CIContext.h"
#include "Sources/Core3/Content/GX3ImageDataSource.h"
#include "Sources/Core3/Envelope/GXSplines.h"
#include "Sources/Filters/GXFilter.h"
#include "Sources/Filters/GXFilterCatalog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>
#include <mutex>
#include <thread>

namespace {

// ---- A post effect that hands its input on and counts ----------------------

std::atomic<int> g_passInstances{0};
std::atomic<int> g_passApplications{0};

class PassFilter : public CIFilter
{
public:
    explicit PassFilter(const QString& name)
        : CIFilter(name, {kCIInputImageKey, GXFilter::inputScaleKey, GXFilter::inputHeightKey,
                          GXFilter::inputDrawScaleKey, GXFilter::inputEffectsScaleFactorKey})
    {
        ++g_passInstances;
    }

    CIImage outputImage() override
    {
        ++g_passApplications;
        return value(kCIInputImageKey).value<CIImage>();
    }
};

const QString kPass = QStringLiteral("TestContentImagePass");

void registerPass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        CIFilter::registerFilterName(
            kPass, [](const QString& name) { return std::make_shared<PassFilter>(name); },
            {{GXFilter::inputScaleKey, QVariantMap{{kCIAttributeClass, QStringLiteral("NSNumber")},
                                                   {kCIAttributeDefault, 1.0}}}});
    });
}

// ---- Content ---------------------------------------------------------------

// 40 x 20 points of outline at (5, 5): a box the full height on the left, a
// half-height box on the right, a gap between. Stretched over W x H:
// [0, 3/8 W] x [0, H], then [1/2 W, W] x [0, H/2].
GXBezierPathArray boxes()
{
    GXBezierPathArray array =
        GXBezierPathArray::bezierPathArrayWithPath(BezierPath::bezierPathWithRect(QRectF(5, 5, 15, 20)));
    array.addObject(BezierPath::bezierPathWithRect(QRectF(25, 5, 20, 10)));
    return array;
}

// Text without any line: nothing to outline and no line height.
class EmptyTextSource : public GX3DataSource
{
public:
    EmptyTextSource() : GX3DataSource(GXBezierPathArray()) {}
    float oneStringHeightAspect() override { return 0.0f; }
};

struct Fixture
{
    explicit Fixture(std::shared_ptr<GX3DataSource> content = std::make_shared<GX3DataSource>(boxes()))
        : source(std::move(content)), unit(std::make_shared<GX3TransformUnit2D>())
    {
        registerPass();
        GXFilterCatalog::registerAll();
        provider.setTransformUnit(unit);
        provider.assignDataSource(source.get());
        QObject::connect(&provider, &GX3DataProvider2D::cacheValidChanged, [this](bool valid) {
            if (!valid)
                ++invalidations;
        });
    }

    ~Fixture()
    {
        // No render may outlive the test that started it.
        waitForBackgroundRender();
    }

    CIImage request(double scale, bool isExport = false, const QRectF& rect = QRectF(0, 0, 40, 20))
    {
        return provider.ciImageForRect(rect, scale, 1.0, isExport);
    }

    // A visible pass effect.
    QString addPass()
    {
        const QString id = provider.insertPostEffectWithFilterID(kPass, QString(), provider.postEffectCount());
        provider.assignParameters(std::make_shared<GXPropertyDict>(QVariantMap{{GXPropertyDict::key_visible, true}}),
                                  id);
        return id;
    }

    // Spins the event loop until the main thread has taken the render in.
    bool waitForBackgroundRender()
    {
        if (!provider.isCacheInProcess())
            return true;
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!provider.isCacheInProcess())
                loop.quit();
        });
        poll.start(1);
        // A guard against a render that never comes back, not a measure.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        return !provider.isCacheInProcess();
    }

    std::shared_ptr<GX3DataSource> source;
    std::shared_ptr<GX3TransformUnit2D> unit;
    GX3DataProvider2D provider;
    int invalidations = 0;
};

// The extent rendered to pixels, read with y up from the extent's corner.
class Pixels
{
public:
    explicit Pixels(const CIImage& image) : m_image(CIContext().createImage(image, image.extent())) {}
    int alpha(int x, int y) const { return qAlpha(pixel(x, y)); }
    bool isWhite(int x, int y) const { return pixel(x, y) == qRgba(255, 255, 255, 255); }
    bool isClear(int x, int y) const { return alpha(x, y) == 0; }

private:
    QRgb pixel(int x, int y) const { return m_image.pixel(x, m_image.height() - 1 - y); }
    QImage m_image;
};

// The silhouette of boxes() over W x H pixels starting at (dx, dy).
void expectBoxes(const CIImage& image, int w, int h, int dx = 0, int dy = 0)
{
    const Pixels pixels(image);
    EXPECT_TRUE(pixels.isWhite(dx + w * 3 / 16, dy + h / 2)) << "left box";
    EXPECT_TRUE(pixels.isClear(dx + w * 7 / 16, dy + h / 2)) << "gap";
    EXPECT_TRUE(pixels.isWhite(dx + w * 3 / 4, dy + h / 4)) << "right box";
    EXPECT_TRUE(pixels.isClear(dx + w * 3 / 4, dy + h * 3 / 4)) << "above the right box";
}

} // namespace

// ---- The silhouette and where it goes ----------------------------------------

TEST(GX3DataProvider2DContentImageTest, SilhouetteIsPlacedAtTheRectangleInPixels)
{
    struct Case
    {
        QRectF rect;
        double scale;
        QRectF extent;
    };
    const Case cases[] = {
        {QRectF(0, 0, 40, 20), 1.0, QRectF(0, 0, 40, 20)},
        {QRectF(3, 4, 40, 20), 2.0, QRectF(6, 8, 80, 40)},
        // Pixel sizes are rounded up.
        {QRectF(0, 0, 40.2, 20.1), 1.0, QRectF(0, 0, 41, 21)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        Fixture f;
        const CIImage image = f.request(c.scale, false, c.rect);
        EXPECT_EQ(image.extent(), c.extent);
        expectBoxes(image, int(c.extent.width()), int(c.extent.height()));
    }

    // An empty rectangle has no pixels; unusable numbers give nothing.
    Fixture f;
    EXPECT_TRUE(f.request(1.0, false, QRectF(0, 0, 0, 20)).isEmpty());
    EXPECT_TRUE(f.request(qQNaN()).isEmpty());
    EXPECT_TRUE(f.request(1e300).isEmpty());
}

TEST(GX3DataProvider2DContentImageTest, PictureIsDrawnIntoThePixelSize)
{
    // Left column opaque white, right column clear.
    QImage picture(2, 1, QImage::Format_ARGB32_Premultiplied);
    picture.setPixel(0, 0, qRgba(255, 255, 255, 255));
    picture.setPixel(1, 0, qRgba(0, 0, 0, 0));
    auto source = std::make_shared<GX3ImageDataSource>();
    source->setSourceImage(Image::imageWithQImage(picture));
    Fixture f(source);

    const CIImage image = f.request(1.0);
    EXPECT_EQ(image.extent(), QRectF(0, 0, 40, 20));
    const Pixels pixels(image);
    EXPECT_TRUE(pixels.isWhite(5, 10));
    EXPECT_TRUE(pixels.isClear(35, 10));
    // Nothing outlines a picture, so nothing makes its cache valid: every
    // screen request draws it again.
    const CIImage first = f.provider.cachedContentImage();
    f.request(1.0);
    EXPECT_FALSE(f.provider.cachedContentImage().isSameImage(first));
    EXPECT_FALSE(f.provider.isCacheInProcess());

    // The bitmap for the style units is the picture itself, and makes the
    // cache valid; from then on the cache serves, and zooming re-renders in
    // the background.
    EXPECT_TRUE(f.provider.imageForSize(QSizeF(40, 20)).isSameImage(source->image()));
    const CIImage cached = f.provider.cachedContentImage();
    f.request(1.0);
    EXPECT_TRUE(f.provider.cachedContentImage().isSameImage(cached));
    f.request(2.0);
    EXPECT_TRUE(f.provider.isCacheInProcess());
    ASSERT_TRUE(f.waitForBackgroundRender());
    const Pixels zoomed(f.provider.cachedContentImage());
    EXPECT_EQ(f.provider.cachedContentImage().extent(), QRectF(0, 0, 80, 40));
    EXPECT_TRUE(zoomed.isWhite(10, 20));
    EXPECT_TRUE(zoomed.isClear(70, 20));
}

// ---- Caching per zoom level ----------------------------------------------------

TEST(GX3DataProvider2DContentImageTest, ZoomServesTheCachedImageScaledAndRendersOnceInTheBackground)
{
    Fixture f;
    f.request(1.0);
    const CIImage sampled = f.provider.cachedContentImage();
    ASSERT_FALSE(sampled.isEmpty());
    EXPECT_TRUE(f.provider.cacheValid());

    // The same rectangle and scale: the cached image, not a new sample.
    EXPECT_EQ(f.request(1.0).extent(), QRectF(0, 0, 40, 20));
    EXPECT_TRUE(f.provider.cachedContentImage().isSameImage(sampled));
    EXPECT_FALSE(f.provider.isCacheInProcess());

    // Twice the scale: the cached image scaled at once, the new size in the
    // background.
    const CIImage scaled = f.request(2.0);
    EXPECT_EQ(scaled.extent(), QRectF(0, 0, 80, 40));
    expectBoxes(scaled, 80, 40);
    EXPECT_TRUE(f.provider.isCacheInProcess());
    EXPECT_TRUE(f.provider.cachedContentImage().isSameImage(sampled));

    // Yet another scale meanwhile: scaled again, no second render.
    EXPECT_EQ(f.request(3.0).extent(), QRectF(0, 0, 120, 60));
    EXPECT_TRUE(f.provider.cachedContentImage().isSameImage(sampled));

    f.invalidations = 0;
    ASSERT_TRUE(f.waitForBackgroundRender());
    QCoreApplication::processEvents();
    // One swap, announced once, then valid at the new size.
    EXPECT_EQ(f.invalidations, 1);
    EXPECT_TRUE(f.provider.cacheValid());
    const CIImage swapped = f.provider.cachedContentImage();
    EXPECT_EQ(swapped.extent(), QRectF(0, 0, 80, 40));
    expectBoxes(swapped, 80, 40);

    // Served at the new scale without sampling or another render.
    EXPECT_EQ(f.request(2.0).extent(), QRectF(0, 0, 80, 40));
    EXPECT_TRUE(f.provider.cachedContentImage().isSameImage(swapped));
    EXPECT_FALSE(f.provider.isCacheInProcess());
}

namespace {

// An arch, and a frame grid pulled out of shape: envelopes drawn from their
// settings, not from the outline alone.
std::vector<std::function<void(GX3TransformUnit2D&)>> bentEnvelopes()
{
    return {
        [](GX3TransformUnit2D& unit) {
            unit.setTransformType(6);
            unit.setFactor1(0.5);
        },
        [](GX3TransformUnit2D& unit) {
            unit.setTransformType(GXSplines::KindFrame);
            unit.setSplines(GXSplines::splinesWithTransform(GXSplines::KindFrame, QSizeF(40, 20)));
            unit.transormAllDots(QTransform().shear(0.5, 0.0));
        },
    };
}

} // namespace

TEST(GX3DataProvider2DContentImageTest, ZoomRenderDrawsWhatTheMainThreadDraws)
{
    // Envelopes the background render rebuilds from their settings.
    for (const auto& envelope : bentEnvelopes()) {
        Fixture f;
        envelope(*f.unit);
        f.request(1.0);
        f.request(2.0);
        ASSERT_TRUE(f.waitForBackgroundRender());
        const CIImage background = f.provider.cachedContentImage();

        // The same size drawn on the main thread from scratch.
        Fixture g;
        envelope(*g.unit);
        const CIImage direct = g.request(2.0);
        ASSERT_EQ(background.extent(), direct.extent());
        const QImage drawn = CIContext().createImage(direct, direct.extent());
        EXPECT_EQ(CIContext().createImage(background, background.extent()), drawn);
        // Something was drawn, and not everywhere.
        int covered = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                covered += qAlpha(drawn.pixel(x, y)) > 0 ? 1 : 0;
        EXPECT_GT(covered, 0);
        EXPECT_LT(covered, drawn.width() * drawn.height());
    }
}

TEST(GX3DataProvider2DContentImageTest, ScreenImageDrawnOnAnotherThreadEqualsTheOneDrawnNow)
{
    // The screen's content image is drawn where it is first rendered; an
    // export's is drawn at once on the calling thread. Plain outlines, an
    // arch and a grid, at two scales.
    std::vector<std::function<void(GX3TransformUnit2D&)>> envelopes = bentEnvelopes();
    envelopes.insert(envelopes.begin(), [](GX3TransformUnit2D&) {});
    for (const double scale : {1.0, 2.5}) {
        for (const auto& envelope : envelopes) {
            SCOPED_TRACE(scale);
            Fixture screen;
            envelope(*screen.unit);
            const CIImage deferred = screen.request(scale, false, QRectF(3, 4, 40.2, 20));
            QImage drawnElsewhere;
            std::thread([&] { drawnElsewhere = CIContext().createImage(deferred, deferred.extent()); }).join();

            Fixture now;
            envelope(*now.unit);
            const CIImage sampled = now.request(scale, true, QRectF(3, 4, 40.2, 20));
            ASSERT_EQ(deferred.extent(), sampled.extent());
            const QImage drawn = CIContext().createImage(sampled, sampled.extent());
            EXPECT_EQ(drawnElsewhere, drawn);
            int covered = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    covered += qAlpha(drawn.pixel(x, y)) > 0 ? 1 : 0;
            EXPECT_GT(covered, 0);
        }
    }
}

TEST(GX3DataProvider2DContentImageTest, ExportSamplesAndLeavesTheScreenImages)
{
    Fixture f;
    f.addPass();
    f.request(1.0);
    const CIImage content = f.provider.cachedContentImage();
    const CIImage effects = f.provider.cachedPostEffectsImage();
    ASSERT_TRUE(f.provider.cacheValid());

    // Rendered now at the export's size, post effects applied; margin 15 at
    // an input height of 60.
    const CIImage exported = f.request(3.0, true);
    EXPECT_EQ(exported.extent(), QRectF(-15, -15, 150, 90));
    expectBoxes(exported, 120, 60, 15, 15);
    EXPECT_FALSE(f.provider.isCacheInProcess());
    EXPECT_TRUE(f.provider.cachedContentImage().isSameImage(content));
    EXPECT_TRUE(f.provider.cachedPostEffectsImage().isSameImage(effects));
    EXPECT_FALSE(f.provider.cacheValid());

    // The next screen request samples again.
    EXPECT_EQ(f.request(1.0).extent(), QRectF(-5, -5, 50, 30));
    EXPECT_FALSE(f.provider.cachedContentImage().isSameImage(content));
    EXPECT_TRUE(f.provider.cacheValid());
}

// ---- Post effects --------------------------------------------------------------

TEST(GX3DataProvider2DContentImageTest, PostEffectsApplyOnceAndMoveTheImageOutByTheirMargin)
{
    Fixture f;
    const QString id = f.addPass();
    g_passApplications = 0;

    // Input height 40 (a plain outline's line is its whole height): the
    // content lies on a margin of 10 per side, which the placement takes
    // off so that the content starts at the rectangle's origin in pixels.
    const CIImage image = f.request(2.0, false, QRectF(3, 4, 40, 20));
    EXPECT_EQ(image.extent(), QRectF(-4, -2, 100, 60));
    expectBoxes(image, 80, 40, 10, 10);
    // The black margin has turned transparent.
    EXPECT_TRUE(Pixels(image).isClear(2, 2));
    EXPECT_EQ(f.provider.gapSizeForSize(QSizeF(80, 40)), QSizeF(10, 10));
    EXPECT_EQ(g_passApplications, 1);

    // Served from the cache.
    f.request(2.0, false, QRectF(3, 4, 40, 20));
    EXPECT_EQ(g_passApplications, 1);

    // A parameter change applies the effects again, once.
    f.provider.parametersForPostEffect(id)->setValue(GXFilter::inputScaleKey, 2.0);
    EXPECT_FALSE(f.provider.cacheValid());
    f.request(2.0, false, QRectF(3, 4, 40, 20));
    f.request(2.0, false, QRectF(3, 4, 40, 20));
    EXPECT_EQ(g_passApplications, 2);
}

TEST(GX3DataProvider2DContentImageTest, MarginOfASizeIsTheSameWhateverWasDrawnBefore)
{
    // The margin follows the line height alone and pixel sizes are rounded
    // up: 40 x 21 has a margin of 21 / 4 on every side, while at a scale of
    // 1.3 (52 x 28 pixels) it is 7 on every side, a larger share of the
    // width. Whatever was drawn last, a size has its own margin.
    const QRectF content(0, 0, 40, 21);
    const QSizeF points = content.size();
    const QSizeF expected(21.0 / 4, 21.0 / 4);
    struct Case
    {
        const char* name;
        std::function<void(Fixture&)> before;
    };
    const Case cases[] = {
        {"nothing drawn", [](Fixture&) {}},
        {"drawn at a scale of 1.3", [&](Fixture& f) { f.request(1.3, false, content); }},
        {"drawn at 1.3, then at 1",
         [&](Fixture& f) {
             f.request(1.3, false, content);
             f.request(1.0, false, content);
         }},
        {"exported at 2", [&](Fixture& f) { f.request(2.0, true, content); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.addPass();
        c.before(f);
        f.waitForBackgroundRender();
        EXPECT_EQ(f.provider.gapSizeForSize(points), expected);
        // And the image drawn at that size starts where the content does.
        const CIImage image = f.request(1.0, false, content);
        f.waitForBackgroundRender();
        EXPECT_EQ(f.request(1.0, false, content).extent().topLeft(), QPointF(-21.0 / 4, -21.0 / 4));
        EXPECT_EQ(image.isEmpty(), false);
    }
}

TEST(GX3DataProvider2DContentImageTest, BackgroundRenderAppliesThePostEffectsWithFiltersOfItsOwn)
{
    Fixture f;
    f.addPass();
    f.request(1.0);
    ASSERT_NE(f.provider.compositionAtIndex(0), nullptr);
    const int instances = g_passInstances;
    g_passApplications = 0;

    // Meanwhile the old post-effect image, scaled, with the new margin.
    EXPECT_EQ(f.request(2.0).extent(), QRectF(-10, -10, 100, 60));
    ASSERT_TRUE(f.waitForBackgroundRender());
    EXPECT_EQ(g_passApplications, 1);
    EXPECT_EQ(g_passInstances, instances + 1);
    EXPECT_EQ(f.provider.cachedPostEffectsImage().extent(), QRectF(0, 0, 100, 60));
    expectBoxes(f.provider.cachedPostEffectsImage(), 80, 40, 10, 10);

    // Taken as valid: served without applying again.
    EXPECT_EQ(f.request(2.0).extent(), QRectF(-10, -10, 100, 60));
    EXPECT_EQ(g_passApplications, 1);
}

// ---- Invalidation ----------------------------------------------------------------

TEST(GX3DataProvider2DContentImageTest, AChangeInvalidatesOnceAndTheNextRequestShowsIt)
{
    Fixture f;
    f.request(1.0);
    f.invalidations = 0;

    // Another content: one full box.
    auto other = std::make_shared<GX3DataSource>(
        GXBezierPathArray::bezierPathArrayWithPath(BezierPath::bezierPathWithRect(QRectF(0, 0, 40, 20))));
    f.provider.assignDataSource(other.get());
    EXPECT_EQ(f.invalidations, 1);
    EXPECT_FALSE(f.provider.cacheValid());

    // The layer's geometry asks for the outline before the canvas redraws,
    // which makes the provider valid again; the content image must still
    // show the new content.
    f.provider.bezierPathForSize(QSizeF(40, 20));
    const CIImage image = f.request(1.0);
    EXPECT_TRUE(Pixels(image).isWhite(35, 15));
    EXPECT_EQ(f.invalidations, 1);
}

TEST(GX3DataProvider2DContentImageTest, ChangesDuringTheBackgroundRenderAreNotOverwritten)
{
    auto full = std::make_shared<GX3DataSource>(
        GXBezierPathArray::bezierPathArrayWithPath(BezierPath::bezierPathWithRect(QRectF(0, 0, 40, 20))));

    // The content changes: the render's images are dropped unannounced.
    {
        Fixture f;
        f.request(1.0);
        const CIImage before = f.provider.cachedContentImage();
        f.request(2.0);
        ASSERT_TRUE(f.provider.isCacheInProcess());
        f.invalidations = 0;
        f.provider.assignDataSource(full.get());
        ASSERT_TRUE(f.waitForBackgroundRender());
        QCoreApplication::processEvents();
        EXPECT_EQ(f.invalidations, 1);
        EXPECT_FALSE(f.provider.cacheValid());
        EXPECT_TRUE(f.provider.cachedContentImage().isSameImage(before));
        const CIImage image = f.request(2.0);
        EXPECT_EQ(image.extent(), QRectF(0, 0, 80, 40));
        EXPECT_TRUE(Pixels(image).isWhite(70, 30));
    }

    // A post-effect parameter changes: the content image is taken, the
    // post-effect image is made again from it.
    {
        Fixture f;
        const QString id = f.addPass();
        f.request(1.0);
        const CIImage effects = f.provider.cachedPostEffectsImage();
        f.request(2.0);
        ASSERT_TRUE(f.provider.isCacheInProcess());
        f.provider.parametersForPostEffect(id)->setValue(GXFilter::inputScaleKey, 3.0);
        ASSERT_TRUE(f.waitForBackgroundRender());
        EXPECT_EQ(f.provider.cachedContentImage().extent(), QRectF(0, 0, 80, 40));
        EXPECT_TRUE(f.provider.cachedPostEffectsImage().isSameImage(effects));
        EXPECT_FALSE(f.provider.cacheValid());
        g_passApplications = 0;
        EXPECT_EQ(f.request(2.0).extent(), QRectF(-10, -10, 100, 60));
        EXPECT_EQ(g_passApplications, 1);
    }
}

TEST(GX3DataProvider2DContentImageTest, EmptyTextHasNoLineHeight)
{
    Fixture f(std::make_shared<EmptyTextSource>());
    // Sampling alone needs no line height: a clear image.
    const CIImage clear = f.request(1.0);
    EXPECT_EQ(clear.extent(), QRectF(0, 0, 40, 20));
    EXPECT_TRUE(Pixels(clear).isClear(20, 10));
    ASSERT_TRUE(f.provider.cacheValid());

    // A zoom re-render needs one: nothing, and no render marked running.
    EXPECT_TRUE(f.request(2.0).isEmpty());
    EXPECT_FALSE(f.provider.isCacheInProcess());

    // So do the post effects.
    f.addPass();
    EXPECT_TRUE(f.request(1.0).isEmpty());
    EXPECT_TRUE(f.provider.imageForSize(QSizeF(40, 20)).isNull());
}

// ---- The bitmap for the style units ----------------------------------------------

TEST(GX3DataProvider2DContentImageTest, BitmapCarriesThePostEffectsAndIsCached)
{
    Fixture f;
    // Outline content without post effects has no bitmap.
    EXPECT_TRUE(f.provider.imageForSize(QSizeF(40, 20)).isNull());

    const QString id = f.addPass();
    // The style asks for the content image first, which makes the
    // post-effect image valid.
    f.request(1.0);
    const Image bitmap = f.provider.imageForSize(QSizeF(40, 20));
    ASSERT_FALSE(bitmap.isNull());
    const QImage pixels = bitmap.toQImage();
    // Input height 20: a margin of 5 per side.
    ASSERT_EQ(pixels.size(), QSize(50, 30));
    // Top row first: the right box is in the lower half.
    EXPECT_EQ(pixels.pixel(35, 29 - 10), qRgba(255, 255, 255, 255));
    EXPECT_EQ(qAlpha(pixels.pixel(35, 29 - 20)), 0);
    EXPECT_EQ(qAlpha(pixels.pixel(2, 2)), 0);

    EXPECT_TRUE(f.provider.imageForSize(QSizeF(40, 20)).isSameImage(bitmap));
    // Another scale, a parameter change: made again.
    EXPECT_EQ(f.provider.imageForSize(QSizeF(40, 20), 2.0, 1.0).toQImage().size(), QSize(100, 60));
    const Image again = f.provider.imageForSize(QSizeF(40, 20));
    f.provider.parametersForPostEffect(id)->setValue(GXFilter::inputScaleKey, 2.0);
    EXPECT_FALSE(f.provider.imageForSize(QSizeF(40, 20)).isSameImage(again));
}
