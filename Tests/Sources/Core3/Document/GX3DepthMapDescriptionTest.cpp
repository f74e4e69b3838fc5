// The depth ranges of a design for the depth-map export: automatic ranges
// by group from the top, stored ranges when every layer has them, dots for
// layers without a depth map, the half-width held at 0 for many layers, and
// the ranges written back into the layers.
#include "Sources/Core3/Document/GX3DepthMapDescription.h"

#include "Platform/CoreImage/CIColor.h"
#include "Platform/CoreImage/CIContext.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A layer whose fill is shading: it has a depth map.
std::shared_ptr<GX3Layer> depthDescriptionLayer(bool withDepthMap)
{
    // The 40 x 40 rectangle is the same for both kinds; only the fill type decides whether the
    // layer has a depth map. With a plain colour fill its group turns into a dot.
    std::shared_ptr<GX3Layer> layer = core3test::rectangleLayer(QRectF(10, 10, 40, 40));
    layer->styleUnit2D()->setIsFill(true);
    layer->styleUnit2D()->setFillType(withDepthMap ? GX3StyleUnit2D::FillShading : GX3StyleUnit2D::FillColor);
    return layer;
}

// A design of `count` layers, each its own group; the first added lies
// at the bottom.
void fillDepthDescriptionDocument(GX3Document& document, int count)
{
    document.setSizeUnits(QSizeF(100, 100), 3);
    // No groups are set, so describe gives one range per layer.
    for (int i = 0; i < count; ++i)
        document.addLayer(depthDescriptionLayer(true));
}

} // namespace

TEST(GX3DepthMapDescription, AutomaticRangesByGroupFromTheTop)
{
    GX3Document document;
    fillDepthDescriptionDocument(document, 3);
    const GX3DepthMapDescription description = GX3DepthMap::describe(document, false);
    ASSERT_EQ(description.ranges.size(), 3);
    // With n layers the k-th range from the top is centred at k / (n + 1) and its half-width is (1
    // / (n + 1) - 0.03125) / 2. For n = 3 the half-width is (0.25 - 0.03125) / 2 = 0.109375, so
    // the first range runs from 0.25 - 0.109375 = 0.140625 to 0.359375, and a gap of 0.03125
    // follows before the next one.
    const double expected[3][2] = {{0.140625, 0.359375}, {0.390625, 0.609375}, {0.640625, 0.859375}};
    // Layers are listed from the bottom up, ranges from the top down, so range i belongs to layer
    // 2 - i.
    const QList<GX3Layer*> layers = document.layerPointers();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const GX3DepthMapRange& range = description.ranges[i];
        EXPECT_FALSE(range.isDot);
        EXPECT_DOUBLE_EQ(range.fromValue, expected[i][0]);
        EXPECT_DOUBLE_EQ(range.toValue, expected[i][1]);
        ASSERT_EQ(range.drawingDesc.size(), 1);
        // The topmost group first.
        EXPECT_EQ(range.drawingDesc[0].identifier, layers[2 - i]->identifier());
    }
    EXPECT_TRUE(description.ranges[0].segment().contains(QStringLiteral("toValue")));
}

TEST(GX3DepthMapDescription, StoredRangesOnlyWhenEveryLayerHasThem)
{
    GX3Document document;
    fillDepthDescriptionDocument(document, 2);
    const QList<GX3Layer*> layers = document.layerPointers();
    // Only the top layer gets stored values, so the whole design must stay automatic; stored and
    // automatic ranges are not mixed.
    layers[1]->setDepthMapMin(0.2f);
    layers[1]->setDepthMapMax(0.3f);
    GX3DepthMapDescription description = GX3DepthMap::describe(document, false);
    // The automatic start for two layers, about 0.182, which differs clearly from the stored 0.2.
    EXPECT_DOUBLE_EQ(description.ranges[0].fromValue, 1.0 / 3 - (1.0 / 3 - 0.03125) / 2);

    layers[0]->setDepthMapMin(0.6f);
    layers[0]->setDepthMapMax(0.9f);
    description = GX3DepthMap::describe(document, false);
    // Layers keep their ranges as float, and 0.2f widened to double is not 0.2, so the values are
    // compared as float.
    EXPECT_FLOAT_EQ(float(description.ranges[0].fromValue), 0.2f);
    EXPECT_FLOAT_EQ(float(description.ranges[0].toValue), 0.3f);
    EXPECT_FLOAT_EQ(float(description.ranges[1].fromValue), 0.6f);
    EXPECT_FLOAT_EQ(float(description.ranges[1].toValue), 0.9f);
}

TEST(GX3DepthMapDescription, ALayerWithoutADepthMapMakesDotsDownItsGroup)
{
    GX3Document document;
    document.setSizeUnits(QSizeF(100, 100), 3);
    document.addLayer(depthDescriptionLayer(true));  // bottom of the group
    document.addLayer(depthDescriptionLayer(false)); // top of the group
    const QList<GX3Layer*> layers = document.layerPointers();
    // Both layers go into one group, which is why a single range with two entries is expected
    // below.
    document.setGroupSelections({{layers[0]->identifier(), layers[1]->identifier()}});
    const GX3DepthMapDescription description = GX3DepthMap::describe(document, false);
    ASSERT_EQ(description.ranges.size(), 1);
    ASSERT_EQ(description.ranges[0].drawingDesc.size(), 2);
    // One layer without a depth map is enough to make the group's range a dot, although the layer
    // beneath it has one.
    EXPECT_TRUE(description.ranges[0].isDot);
    // The divisor counts layers, not groups: two layers give 1 / 3, where a single group would
    // have given 1 / 2. A dot has just this one value, so its segment text carries no toValue.
    EXPECT_DOUBLE_EQ(description.ranges[0].fromValue, 1.0 / 3);
    EXPECT_FALSE(description.ranges[0].segment().contains(QStringLiteral("toValue")));
}

TEST(GX3DepthMapDescription, ManyLayersGiveSingleValuesNeverDownwardRanges)
{
    struct Case
    {
        int layers;
        double half;
    };
    // At 31 layers the spacing 1 / 32 equals the gap of 0.03125, and the half-width reaches
    // exactly 0. From 32 on the formula would turn negative and put fromValue above toValue, so it
    // is held at 0 and both ends coincide.
    for (const Case c : {Case{3, 0.109375}, Case{31, 0.0}, Case{32, 0.0}, Case{60, 0.0}}) {
        SCOPED_TRACE(c.layers);
        EXPECT_DOUBLE_EQ(GX3DepthMap::automaticHalfWidth(c.layers), c.half);
        GX3Document document;
        fillDepthDescriptionDocument(document, c.layers);
        const GX3DepthMapDescription description = GX3DepthMap::describe(document, false);
        ASSERT_EQ(description.ranges.size(), c.layers);
        for (const GX3DepthMapRange& range : description.ranges)
            EXPECT_LE(range.fromValue, range.toValue);
    }
}

TEST(GX3DepthMapDescription, RangesAreStoredBackAndAReopenedDesignStartsAutomatic)
{
    GX3Document document;
    fillDepthDescriptionDocument(document, 2);
    GX3DepthMapDescription description = GX3DepthMap::describe(document, false);
    // Range 0 is the topmost group, so the edited values have to arrive in layers[1], the layer
    // added last.
    description.ranges[0].takeSegment({{QStringLiteral("fromValue"), 0.05}, {QStringLiteral("toValue"), 0.15}});
    GX3DepthMap::storeRanges(document, description.ranges);
    const QList<GX3Layer*> layers = document.layerPointers();
    EXPECT_FLOAT_EQ(layers[1]->depthMapMin(), 0.05f);
    EXPECT_FLOAT_EQ(layers[1]->depthMapMax(), 0.15f);
    // Stored values count only when every layer has them, so getting 0.05 back also shows that
    // storeRanges wrote the untouched second range into its layer.
    description = GX3DepthMap::describe(document, false);
    EXPECT_FLOAT_EQ(float(description.ranges[0].fromValue), 0.05f);

    // The ranges are not archived.
    GX3Document reopened;
    ASSERT_TRUE(reopened.loadDocumentBytes(document.documentData()));
    const GX3DepthMapDescription fresh = GX3DepthMap::describe(reopened, false);
    ASSERT_EQ(fresh.ranges.size(), 2);
    EXPECT_DOUBLE_EQ(fresh.ranges[0].fromValue, 1.0 / 3 - (1.0 / 3 - 0.03125) / 2);
}

namespace {

// A white square of `side` points at the origin, as a depth picture with its
// red channel at the maximum.
GX3DepthMapEntry depthPreviewSquare(const QPointF& at, double side)
{
    GX3DepthMapEntry entry;
    // A colour image has no bounds of its own, so it is cropped to the square. The picture stays
    // at the origin; its place in the design is carried by drawingBounds.
    entry.image = CIImage::imageWithColor(CIColor(1, 1, 1, 1)).imageByCroppingToRect(QRectF(0, 0, side, side));
    entry.drawingBounds = QRectF(at, QSizeF(side, side));
    return entry;
}

// Reads a pixel with y counted from the bottom, while QImage counts rows from the top: in a
// picture 50 high, yUp 20 is row 50 - 1 - 20 = 29. The red channel stands for the grey.
int depthPreviewGrey(const QImage& image, int x, int yUp)
{
    return qRed(image.pixel(x, image.height() - 1 - yUp));
}

} // namespace

TEST(GX3DepthMapDescription, ThePreviewShowsTheTopGroupBrightestAndBlackWhereNoLayerLies)
{
    // Lower values lie nearer the top and show brighter, so the three groups must come out in
    // falling brightness.
    GX3DepthMapDescription description;
    GX3DepthMapRange top;
    top.fromValue = 0.1;
    top.toValue = 0.2;
    top.drawingDesc = {depthPreviewSquare(QPointF(10, 10), 20)};
    GX3DepthMapRange middle;
    middle.fromValue = 0.4;
    middle.toValue = 0.5;
    middle.drawingDesc = {depthPreviewSquare(QPointF(40, 10), 20)};
    GX3DepthMapRange bottom;
    bottom.isDot = true;
    bottom.fromValue = 0.7;
    // Under the top group's square too: the top one covers it there.
    bottom.drawingDesc = {depthPreviewSquare(QPointF(70, 10), 20), depthPreviewSquare(QPointF(0, 0), 35)};
    description.ranges = {top, middle, bottom};

    const CIImage preview = GX3DepthMap::previewImage(description, QSizeF(100, 50));
    ASSERT_FALSE(preview.isEmpty());
    EXPECT_EQ(preview.extent(), QRectF(0, 0, 100, 50));
    const QImage pixels = CIContext().createImage(preview, preview.extent());
    ASSERT_EQ(pixels.size(), QSize(100, 50));
    // The point (20, 20) lies in the top group's square and also in the bottom group's 35 x 35
    // square, so it shows which one covers the other. The point (2, 2), tested further down, lies
    // in the bottom group's square alone.
    const int topGrey = depthPreviewGrey(pixels, 20, 20);
    const int middleGrey = depthPreviewGrey(pixels, 50, 20);
    const int bottomGrey = depthPreviewGrey(pixels, 80, 20);
    EXPECT_GT(topGrey, middleGrey);
    EXPECT_GT(middleGrey, bottomGrey);
    EXPECT_GT(bottomGrey, 0);
    EXPECT_EQ(depthPreviewGrey(pixels, 2, 2), bottomGrey);
    EXPECT_EQ(depthPreviewGrey(pixels, 95, 45), 0);
    // Row 4 from the top is the pixel just read as yUp 45: the empty area is opaque black, not
    // transparent.
    EXPECT_EQ(qAlpha(pixels.pixel(95, 4)), 255);
}

TEST(GX3DepthMapDescription, EveryEntryOfADesignHasAPicture)
{
    GX3Document document;
    fillDepthDescriptionDocument(document, 2);
    // The other tests pass false and look only at the figures; here the argument keeps its default
    // and the pictures are expected too.
    const GX3DepthMapDescription description = GX3DepthMap::describe(document);
    ASSERT_EQ(description.ranges.size(), 2);
    EXPECT_FALSE(description.diffuseImage.isEmpty());
    for (const GX3DepthMapRange& range : description.ranges) {
        ASSERT_EQ(range.drawingDesc.size(), 1);
        EXPECT_FALSE(range.drawingDesc[0].image.isEmpty());
    }
    // Making the pictures must not leave a layer in another drawing mode, or the design would draw
    // differently afterwards.
    for (GX3Layer* layer : document.layerPointers())
        EXPECT_EQ(layer->drawingMode(), GX3LayerExport::kDrawingModeWhole);
    EXPECT_FALSE(GX3DepthMap::previewImage(description, document.size()).isEmpty());
}
