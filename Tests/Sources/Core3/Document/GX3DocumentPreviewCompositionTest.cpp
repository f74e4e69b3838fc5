// The document's rendered pictures (previews, export bitmaps) lay the layers
// on one by one, each over the area it changes: the picture must be the one
// the whole-area composition of every layer gives, whatever the layers'
// effects, blend modes, opacity, turns and export background.
#include "Sources/Core3/Document/GX3Document.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIImage.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Core3/Style2D/GX3GlowUnit.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3InnerShadowUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/TestWorkspace.h"

#include <QRegion>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// A styled word: glow, drop shadow and stroke around a coloured fill.
std::shared_ptr<GX3Layer> styledWordLayer(const QString& word, const QRectF& frame, const QColor& color)
{
    // Later tests change single effects on this layer, so it comes with glow, drop shadow and
    // stroke switched on. The inner shadow is not set here; tests that want one turn it on
    // themselves.
    auto layer = std::make_shared<GX3Layer>();
    layer->init2D();
    layer->setDataSource(std::make_shared<GX3TextDataSource>(GX3Layer::defaultAttributedString(word, 40.0)));
    layer->setBoundsWithoutBinding(frame);
    GX3StyleUnit2D* style = layer->styleUnit2D();
    style->gradientUnit()->setColor(color);
    // The list says what the stroke looks like, and the switch on the next line turns it on.
    style->strokeUnit()->setStrokeList({GX3StrokeUnit::strokeWithColor(QColor(20, 20, 20), 2.0)});
    style->strokeUnit()->setIsStroke(true);
    style->shadowUnit()->setIsShadow(true);
    style->shadowUnit()->setOffset(4.0);
    style->setIsGlow(true);
    return layer;
}

// A layer's composite operation is stored as a position in the workspace's filter list. The name
// must be in that list, as indexOf() gives -1 for others.
qint64 blendMode(const QString& name)
{
    return qint64(GXWorkspace::compositingFilters().indexOf(name));
}

// The largest difference of one channel between two pictures of one size,
// or 256 when their sizes differ.
int largestChannelDifference(const QImage& a, const QImage& b)
{
    // A channel differs by 255 at most, so 256 fails whatever limit the caller sets.
    if (a.size() != b.size())
        return 256;
    // Premultiplied, so that a fully transparent pixel is zero in each channel and a leftover
    // colour nobody can see does not count as a difference.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const uchar*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const uchar*>(y.constScanLine(row));
        // Four bytes per pixel, so alpha is compared along with the three colours.
        for (int i = 0; i < x.width() * 4; ++i)
            largest = std::max(largest, std::abs(int(p[i]) - int(q[i])));
    }
    return largest;
}

// Counts pixels with an alpha above zero, so half-transparent ones are included. The tests use it
// to make sure that two equal pictures are not simply both blank.
int opaquePixelCount(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int row = 0; row < argb.height(); ++row) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(row));
        for (int i = 0; i < argb.width(); ++i)
            count += qAlpha(line[i]) > 0 ? 1 : 0;
    }
    return count;
}

// Adds nothing to its base and only gives these tests a suite name of their own.
class GX3DocumentPreviewCompositionTest : public OwnContainerTest
{
};

} // namespace

// Renders each design in two ways, once through the document's own rendering and once as a single
// composition over the whole area, and compares the pixels.
TEST_F(GX3DocumentPreviewCompositionTest, LayerByLayerPictureEqualsTheWholeAreaComposition)
{
    const struct
    {
        const char* name;
        QString exportType;
        // Fills a new document. The page is 160 by 90, and the frames below are chosen against
        // that size.
        std::function<void(GX3Document&)> design;
    } rows[] = {
        {"overlapping styled words", QString(),
         [](GX3Document& d) {
             // Two rows of four words. For i = 5 the frame starts at x = 4 + 30.5 and y = 6 +
             // 33.25. The steps are smaller than the frames of 90 by 40, so neighbours overlap,
             // and the fractions put their edges between pixels.
             for (int i = 0; i < 8; ++i)
                 d.addLayer(styledWordLayer(QStringLiteral("Word"),
                                            QRectF(4 + (i % 4) * 30.5, 6 + (i / 4) * 33.25, 90, 40),
                                            QColor::fromHsv(i * 40, 200, 230)));
         }},
        {"blend modes, opacity, turns, a hidden layer, a layer off the page", QString(),
         [](GX3Document& d) {
             d.addLayer(styledWordLayer(QStringLiteral("Base"), QRectF(10, 10, 120, 60), QColor(30, 160, 90)));
             // Needs the layer below it to have an effect, so the order in which layers are added
             // is part of the case.
             auto multiplied = styledWordLayer(QStringLiteral("Mul"), QRectF(40, 20, 90, 50), QColor(200, 40, 40));
             multiplied->setCompositeOperation(blendMode(QStringLiteral("CIMultiplyBlendMode")));
             d.addLayer(multiplied);
             // A fractional position, partial opacity and a turn together give soft edges that do
             // not follow the pixel grid.
             auto faded = core3test::rectangleLayer(QRectF(20.3, 30.7, 50, 30));
             faded->setOpacity(0.55);
             faded->setAngle(30.0);
             d.addLayer(std::shared_ptr<GX3Layer>(std::move(faded)));
             // Starts 30 points left of the page, so part of its picture has to be cut off.
             auto screened = styledWordLayer(QStringLiteral("Scr"), QRectF(-30, 50, 90, 40), QColor(40, 40, 220));
             screened->setTag(GX3Layer::kTagScreenLayer);
             d.addLayer(screened);
             // As large as the page, so it would change the whole picture if it were drawn in
             // spite of being hidden.
             auto hidden = core3test::rectangleLayer(QRectF(0, 0, 160, 90));
             hidden->setVisible(false);
             d.addLayer(std::shared_ptr<GX3Layer>(std::move(hidden)));
             // Reaches from 100 to 190 and so passes the right edge of the page at 160.
             auto difference = styledWordLayer(QStringLiteral("Dif"), QRectF(100, 40, 90, 40), QColor(250, 200, 0));
             difference->setCompositeOperation(blendMode(QStringLiteral("CIDifferenceBlendMode")));
             d.addLayer(difference);
             d.addLayer(styledWordLayer(QStringLiteral("Top"), QRectF(60, 45, 80, 40), QColor(240, 120, 200)));
         }},
        {"an export background under the words", QStringLiteral("public.jpeg"),
         [](GX3Document& d) {
             d.addLayer(styledWordLayer(QStringLiteral("One"), QRectF(5, 5, 90, 40), QColor(90, 30, 160)));
             d.addLayer(styledWordLayer(QStringLiteral("Two"), QRectF(50, 35, 90, 40), QColor(20, 180, 200)));
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GX3Document document;
        // Set before the design runs, so the layers are added to a page of the final size.
        document.setSize(QSizeF(160, 90));
        row.design(document);
        document.setExportDocumentType(row.exportType);
        const double scale = 2.5;
        // The page at this scale: 160 x 2.5 = 400 and 90 x 2.5 = 225.
        const QRectF area(0, 0, 400, 225);

        const QImage composed = document.renderImageWithSize(document.size(), scale, area, nullptr, area);
        const QList<GX3Layer*> layers = document.layerPointers();
        // The reference picture: all layers composed as one image over the full area, without
        // limiting a layer to the part it changes.
        const QImage whole = CIContext().createImage(document.createLayersImage(layers, area, scale), area);

        ASSERT_EQ(composed.size(), QSize(400, 225));
        // More than a tenth of the 90,000 pixels must show something, or two empty pictures would
        // pass as equal.
        EXPECT_GT(opaquePixelCount(composed), 400 * 225 / 10);
        // One step in 255 is allowed for rounding, since the two ways combine the layers
        // differently.
        EXPECT_LE(largestChannelDifference(composed, whole), 1);
    }
}

// Mixes large and small layers in one stack, so both ways of rendering them have to come together
// in the right order.
TEST_F(GX3DocumentPreviewCompositionTest, LargeLayersRenderedOneAfterAnotherEqualTheWholeAreaComposition)
{
    // At this scale each word's picture holds over a million pixels and is
    // rendered alone; the small ones between them side by side.
    GX3Document document;
    document.setSize(QSizeF(160, 90));
    // The small words lie between two large ones. At scale 10 a small frame of 14 by 8 is only 140
    // by 80 pixels, while this one is 1200 by 660.
    document.addLayer(styledWordLayer(QStringLiteral("Large"), QRectF(10, 8, 120, 66), QColor(30, 160, 90)));
    for (int i = 0; i < 3; ++i)
        document.addLayer(styledWordLayer(QStringLiteral("s"), QRectF(4 + i * 40, 60, 14, 8), QColor(200, 40, 40)));
    document.addLayer(styledWordLayer(QStringLiteral("Over"), QRectF(30, 14, 124, 70), QColor(40, 40, 220)));
    const double scale = 10.0;
    const QRectF area(0, 0, 1600, 900);
    const QImage composed = document.renderImageWithSize(document.size(), scale, area, nullptr, area);
    const QImage whole = CIContext().createImage(document.createLayersImage(document.layerPointers(), area, scale), area);
    ASSERT_EQ(composed.size(), QSize(1600, 900));
    // A quarter of the area is 360,000 pixels, which the small words alone could not fill.
    EXPECT_GT(opaquePixelCount(composed), 1600 * 900 / 4);
    EXPECT_LE(largestChannelDifference(composed, whole), 1);
}

// Compares the preview made from a fit size with a composition at the scale which that size
// implies.
TEST_F(GX3DocumentPreviewCompositionTest, PreviewOfManyStackedLayersEqualsTheWholeAreaComposition)
{
    GX3Document document;
    document.setSize(QSizeF(64, 36));
    // The offsets repeat after 7 and 5 steps, so the first 35 words all have different places and
    // the last five lie exactly on the first five. The remainder keeps the hue below 360.
    for (int i = 0; i < 40; ++i)
        document.addLayer(styledWordLayer(QStringLiteral("Stack"), QRectF(2 + (i % 7) * 1.7, 3 + (i % 5) * 2.1, 42, 20),
                                          QColor::fromHsv((i * 37) % 360, 200, 230)));
    const QImage preview = document.previewImageWithFitSize(256, 1.0);
    // The longer side of 64 has to fit 256, which gives a scale of 4 and a height of 36 x 4 = 144.
    const double scale = 256.0 / 64.0;
    const QRectF area(0, 0, 256, 144);
    const QImage whole =
        CIContext().createImage(document.createLayersImage(document.layerPointers(), area, scale), area);
    ASSERT_EQ(preview.size(), QSize(256, 144));
    EXPECT_GT(opaquePixelCount(preview), 256 * 144 / 10);
    EXPECT_LE(largestChannelDifference(preview, whole), 1);
}

TEST_F(GX3DocumentPreviewCompositionTest, LayersHiddenUnderOpaqueOnesAboveAreNotDrawn)
{
    // Styled words under a cover over the whole page: an opaque cover hides
    // them (only the layers above it are drawn, and only those prepared
    // while the cover was drawn besides); a half-transparent one, or one laid
    // on by another blend mode, does not, and the words are composed from the
    // bottom up under the layers above it. The picture is the whole-area
    // composition's every time.
    const struct
    {
        const char* name;
        double coverOpacity;
        QString coverBlendMode;
        // An upper limit, because layers may be prepared ahead and then turn out to be hidden. The
        // number drawn is exact. Each document has 12 words, the cover and 2 words above it, 15 in
        // all.
        qsizetype mostPrepared;
        qsizetype drawn;
    } rows[] = {
        {"opaque cover", 1.0, QString(), 7, 3},
        {"half-transparent cover", 0.5, QString(), 15, 15},
        {"multiplied cover", 1.0, QStringLiteral("CIMultiplyBlendMode"), 2, 2},
    };
    // With the opaque cover 3 layers are drawn: the cover and the two above it. With the
    // half-transparent one it is all 15. With the multiplied one the count of 2 matches the words
    // above the cover, while the picture must still show what lies below.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GX3Document document;
        document.setSize(QSizeF(160, 90));
        for (int i = 0; i < 12; ++i)
            document.addLayer(styledWordLayer(QStringLiteral("Under"), QRectF(4 + (i % 4) * 20.5, 6 + (i / 4) * 20.25, 90, 40),
                                              QColor::fromHsv(i * 50, 200, 230)));
        // Goes 10 points past the page on each side, so the cover's own edges cannot leave a
        // border pixel uncovered.
        auto cover = core3test::rectangleLayer(QRectF(-10, -10, 180, 110));
        cover->setOpacity(row.coverOpacity);
        if (!row.coverBlendMode.isEmpty())
            cover->setCompositeOperation(blendMode(row.coverBlendMode));
        document.addLayer(std::shared_ptr<GX3Layer>(std::move(cover)));
        // Above the cover: a word and a second one partly off the page.
        document.addLayer(styledWordLayer(QStringLiteral("Top"), QRectF(30, 20, 90, 40), QColor(240, 120, 200)));
        // Runs from 120 to 210 across, past the page's right edge at 160.
        document.addLayer(styledWordLayer(QStringLiteral("Edge"), QRectF(120, 50, 90, 40), QColor(40, 40, 220)));

        const double scale = 2.5;
        const QRectF area(0, 0, 400, 225);
        const QImage composed = document.renderImageWithSize(document.size(), scale, area, nullptr, area);
        EXPECT_LE(document.lastRenderCounts().prepared, row.mostPrepared);
        // A layer has to be prepared before it can be drawn, so this count is never below the
        // drawn one.
        EXPECT_GE(document.lastRenderCounts().prepared, row.drawn);
        EXPECT_EQ(document.lastRenderCounts().drawn, row.drawn);
        const QImage whole =
            CIContext().createImage(document.createLayersImage(document.layerPointers(), area, scale), area);
        ASSERT_EQ(composed.size(), QSize(400, 225));
        // All 90,000 pixels must have some alpha, as the cover reaches over the whole page in each
        // row, even at half opacity.
        EXPECT_EQ(opaquePixelCount(composed), 400 * 225);
        EXPECT_LE(largestChannelDifference(composed, whole), 1);
    }
}

// Compares the reach, which is reckoned from the layer and the scale alone, with the area reported
// by the drawing and then with the pixels.
TEST_F(GX3DocumentPreviewCompositionTest, ALayersReachHoldsWhatItsPicturesChange)
{
    // What a layer's composition changes lies within the reach reckoned
    // before anything is drawn, whatever its effects, turn and flips.
    const struct
    {
        const char* name;
        // Changes the styled word made by styledWordLayer(); an empty function leaves its glow,
        // shadow and stroke as they are.
        std::function<void(GX3Layer&)> style;
    } rows[] = {
        {"glow, shadow and stroke", [](GX3Layer&) {}},
        {"wide glow, far shadow",
         [](GX3Layer& l) {
             l.styleUnit2D()->glowUnit()->setBlur(12);
             l.styleUnit2D()->shadowUnit()->setOffset(14);
             l.styleUnit2D()->shadowUnit()->setBlur(9);
         }},
        {"inner shadow, no glow",
         [](GX3Layer& l) {
             l.styleUnit2D()->setIsGlow(false);
             l.styleUnit2D()->innerShadowUnit()->setBlur(3);
             l.styleUnit2D()->innerShadowUnit()->setIsInnerShadow(true);
         }},
        {"turned and flipped",
         [](GX3Layer& l) {
             l.setAngle(33.0);
             l.setFlipX(true);
         }},
        {"turned, flipped upside down, faded",
         [](GX3Layer& l) {
             l.setAngle(-120.0);
             l.setFlipY(true);
             l.setOpacity(0.4);
         }},
    };
    for (const auto& row : rows) {
        for (const double scale : {1.0, 2.5, 4.4}) {
            SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(scale));
            auto layer = styledWordLayer(QStringLiteral("Reach"), QRectF(20.3, 10.6, 90, 40), QColor(30, 160, 90));
            row.style(*layer);
            // Starts well before the layer and ends far beyond it at the largest scale, so the
            // effects are not cut off by the area itself.
            const QRectF area(-200, -200, 1400, 1000);
            const std::optional<QRectF> reach = GX3LayerExport::composedReach(*layer, scale);
            // Stops here if there is no value, because the reach is dereferenced below.
            ASSERT_TRUE(reach.has_value());
            GX3LayerExport::Footprint footprint;
            // An image of one colour has no bounds in Core Image, so it is cropped to the area
            // before the layer is laid on it. Being transparent, it leaves only the layer's own
            // pixels to be found.
            const CIImage transparent = CIImage::imageWithColor(CIColor(0, 0, 0, 0)).imageByCroppingToRect(area);
            const CIImage picture =
                GX3LayerExport::exportComposedWithFootprint(*layer, area, scale, transparent, footprint);
            // The pixels examined below are chosen around this area, so it must not be empty.
            ASSERT_FALSE(footprint.changed.isEmpty());
            EXPECT_TRUE(reach->contains(footprint.changed)) << "reach " << reach->x() << ", " << reach->y() << " "
                                                             << reach->width() << " x " << reach->height();
            // The pixels themselves: none drawn outside the reach.
            const QRect outside = footprint.changed.toAlignedRect().adjusted(-8, -8, 8, 8);
            const QImage pixels = CIContext().createImage(picture, QRectF(outside));
            int strays = 0;
            for (int y = 0; y < pixels.height(); ++y) {
                for (int x = 0; x < pixels.width(); ++x) {
                    // Image rows count from the top, while the area's y grows upwards, so the row
                    // is turned round. QRect's bottom() is the last row inside: for y = 0 and
                    // height 10 it is 9, row 0 has its centre at 9.5 and row 9 at 0.5.
                    const QPointF centre(outside.x() + x + 0.5, outside.bottom() - y + 0.5);
                    // A pixel counts as stray if its centre lies outside the reach and it has any
                    // alpha at all.
                    if (!reach->contains(centre) && qAlpha(pixels.pixel(x, y)) > 0)
                        ++strays;
                }
            }
            EXPECT_EQ(strays, 0);
        }
    }
    auto hidden = styledWordLayer(QStringLiteral("Hidden"), QRectF(0, 0, 90, 40), QColor(30, 160, 90));
    hidden->setVisible(false);
    // A hidden layer has a known reach that is empty, which is not the same as having no value.
    ASSERT_TRUE(GX3LayerExport::composedReach(*hidden, 2.0).has_value());
    EXPECT_TRUE(GX3LayerExport::composedReach(*hidden, 2.0)->isEmpty());
}

// Draws the same layer twice over the same transparent ground, once in full and once with a wanted
// region, and compares them inside that region.
TEST_F(GX3DocumentPreviewCompositionTest, ALayerPreparedForPartOfItsPixelsGivesThemAsTheWholeDoes)
{
    // Wanted pixels: a strip along one side and a corner, as the layers
    // above leave them. Inside them the picture is the one the whole layer
    // gives; only the layer's own picture is drawn in part (for a turned
    // layer, in the parts of its own axes that hold the wanted ones: here
    // nearly all of it).
    const struct
    {
        const char* name;
        std::function<void(GX3Layer&)> style;
        // Whether the partial picture must hold visibly fewer pixels. It is false for the turned
        // layer, where nearly everything is still drawn.
        bool leftOutFar;
    } rows[] = {
        {"glow, shadow and stroke", [](GX3Layer&) {}, true},
        {"wide glow, far shadow, inner shadow",
         [](GX3Layer& l) {
             l.styleUnit2D()->glowUnit()->setBlur(8);
             l.styleUnit2D()->shadowUnit()->setOffset(10);
             l.styleUnit2D()->shadowUnit()->setBlur(9);
             l.styleUnit2D()->innerShadowUnit()->setBlur(3);
             l.styleUnit2D()->innerShadowUnit()->setIsInnerShadow(true);
         },
         true},
        {"turned and flipped, faded",
         [](GX3Layer& l) {
             l.setAngle(33.0);
             l.setFlipX(true);
             l.setOpacity(0.6);
         },
         false},
    };
    const double scale = 4.4;
    const QRectF area(0, 0, 800, 500);
    // An L-shaped strip 20 pixels wide and a separate patch that ends at the far corner (800,
    // 500). The region is in the pixels of the area, not in page points.
    QRegion wanted(QRect(0, 0, 800, 20));
    wanted += QRect(0, 20, 20, 300);
    wanted += QRect(700, 420, 100, 80);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // At scale 4.4 the frame of 160 by 100 is 704 by 440 pixels and fills most of the 800 by
        // 500 area, so much of the layer lies away from the wanted parts.
        auto layer = styledWordLayer(QStringLiteral("Parts"), QRectF(8.3, 6.6, 160, 100), QColor(30, 160, 90));
        row.style(*layer);
        const CIImage transparent = CIImage::imageWithColor(CIColor(0, 0, 0, 0)).imageByCroppingToRect(area);
        GX3LayerExport::Footprint whole;
        const CIImage all = GX3LayerExport::exportComposedWithFootprint(*layer, area, scale, transparent, whole);
        GX3LayerExport::Footprint partial;
        const CIImage part =
            GX3LayerExport::exportComposedWithFootprint(*layer, area, scale, transparent, partial, nullptr, &wanted);
        // The footprint describes the layer's full effect in both cases; it is not narrowed to the
        // wanted region.
        EXPECT_EQ(partial.changed, whole.changed);
        EXPECT_EQ(partial.sourceOver, whole.sourceOver);
        int drawnPixels = 0;
        // A QRegion gives its area as rectangles that do not overlap, so no pixel is counted
        // twice.
        for (const QRect& rect : wanted) {
            const QImage expected = CIContext().createImage(all, QRectF(rect));
            const QImage got = CIContext().createImage(part, QRectF(rect));
            // No difference at all is allowed here, unlike the one step in the tests above.
            EXPECT_LE(largestChannelDifference(got, expected), 0);
            drawnPixels += opaquePixelCount(expected);
        }
        // Makes sure that the layer really shows in the wanted parts; otherwise the comparison
        // would be between blank pieces.
        EXPECT_GT(drawnPixels, 1000);
        // Far from them, the layer's own picture was left out.
        if (row.leftOutFar) {
            // Taken over the whole area: the partial picture must have fewer visible pixels than
            // the full one, which shows that work was saved and not just the result kept.
            EXPECT_LT(opaquePixelCount(CIContext().createImage(part, area)),
                      opaquePixelCount(CIContext().createImage(all, area)));
        }
    }
}
