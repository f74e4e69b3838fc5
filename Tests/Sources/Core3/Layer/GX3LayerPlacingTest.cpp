// Centring, stretching and fitting: the rectangles as tables, then each
// placement's result on a layer and one undo giving its archive back.
#include "Sources/Core3/Layer/GX3LayerPlacing.h"

#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Envelope/GXSplines.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Sources/Core3/DocumentCommandsTestSupport.h"

using core3test::expectRectNear;
using core3test::LogCapture;
using core3test::plainLayer;
using core3test::rectangleLayer;
using GX3LayerPlacing::Placement;

namespace {

class GX3LayerPlacingTest : public commandstest::DocumentCommandsTest
{
public:
    // The layer's extent in document units.
    static QRectF extentOnDocument(const GX3Layer& layer)
    {
        return layer.extentBoundForFittingToDoc().translated(layer.originPoint());
    }
    bool place(GX3Layer& layer, const QRectF& rect, Placement placement)
    {
        document.undoManager()->beginUndoGrouping();
        const bool changed = GX3LayerPlacing::placeLayerInRect(document, layer, rect, placement, 0.25);
        document.undoManager()->endUndoGrouping();
        return changed;
    }
    // One undo gives the layer's archive back, and leaves nothing else to undo.
    void undoGivesBack(const QVariantList& before)
    {
        document.undoManager()->undo();
        const QVariantList after = archives();
        ASSERT_EQ(after.size(), before.size());
        for (qsizetype i = 0; i < before.size(); ++i)
            EXPECT_EQ(commandstest::firstDifference(before[i], after[i]).toStdString(), "") << "layer " << i;
        EXPECT_FALSE(document.undoManager()->canUndo());
    }
};

} // namespace

TEST(GX3LayerPlacingRectsTest, FittingKeepsProportionsAtNinetyFivePercent)
{
    struct Case
    {
        const char* name;
        QRectF extent;
        QSizeF document;
        QRectF expected;
    };
    const QList<Case> cases{
        {"wide in a square", {0, 0, 200, 100}, {800, 800}, {20, 210, 760, 380}},
        {"tall in a wide document", {-5, -5, 100, 300}, {800, 600}, {305, 15, 190, 570}},
        {"the document's own shape", {0, 0, 54, 30}, {540, 300}, {13.5, 7.5, 513, 285}},
        {"zero height", {0, 0, 100, 0}, {800, 600}, {}},
        {"zero width", {0, 0, 0, 100}, {800, 600}, {}},
        {"empty document", {0, 0, 100, 100}, {0, 600}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF rect = GX3LayerPlacing::fittingRectForExtent(c.extent, c.document);
        if (c.expected.isNull())
            EXPECT_TRUE(rect.isNull());
        else
            expectRectNear(rect, c.expected, 1e-9);
    }
}

TEST(GX3LayerPlacingRectsTest, CentringMovesAlongOneAxis)
{
    struct Case
    {
        QRectF bounds;
        bool horizontal;
        QPointF expected;
    };
    const QList<Case> cases{
        {{0, 100, 220, 50}, true, {290, 0}},
        {{0, 100, 220, 50}, false, {0, 175}},
        {{500, 400, 100, 100}, true, {-150, 0}},
        {{500, 400, 100, 100}, false, {0, -150}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GX3LayerPlacing::centeringOffset(c.bounds, QSizeF(800, 600), c.horizontal), c.expected);
}

// The stroke's outer edge ends on the document's edges; the bounds stay
// inside by half the stroke. Undo gives the former frame back in one step,
// with no trace of the passes.
TEST_F(GX3LayerPlacingTest, StretchingPutsTheExtentOnTheRectangleWithOneUndo)
{
    GX3Layer* layer = add(rectangleLayer(QRectF(50, 60, 100, 40)), QStringLiteral("Stroked"));
    layer->styleUnit2D()->strokeUnit()->setIsStroke(true);
    ASSERT_GT(layer->styleUnit2D()->strokeUnit()->fullWidth(), 0.0);
    const QVariantList before = archives();
    const QRectF documentRect(0, 0, 540, 300);

    ASSERT_TRUE(place(*layer, documentRect, Placement::Stretch));
    expectRectNear(extentOnDocument(*layer), documentRect, 0.5);
    // The stroke grows with the layer: its half as it is now.
    const double half = layer->styleUnit2D()->strokeUnit()->fullWidth() / 2.0;
    EXPECT_GT(half, 0.0);
    expectRectNear(layer->bounds(), documentRect.adjusted(half, half, -half, -half), 0.5);
    undoGivesBack(before);
    expectRectNear(layer->bounds(), QRectF(50, 60, 100, 40), 1e-9);
    // Redo makes the same change again.
    document.undoManager()->redo();
    expectRectNear(extentOnDocument(*layer), documentRect, 0.5);
}

// Within the tolerance of the empty rectangle the passes start from, the
// first pass already settles (a tiny target at a far-out zoom): the change is
// still made with undo, and undo gives the former frame back.
TEST_F(GX3LayerPlacingTest, AFirstPassThatSettlesStillLeavesAnUndoStep)
{
    GX3Layer* layer = add(rectangleLayer(QRectF(50, 60, 100, 40)), QStringLiteral("Box"));
    const QRectF tiny(0.05, 0.05, 0.15, 0.15);
    ASSERT_TRUE(place(*layer, tiny, Placement::Stretch));
    expectRectNear(layer->bounds(), tiny, 1e-9);
    ASSERT_TRUE(document.undoManager()->canUndo());
    document.undoManager()->undo();
    expectRectNear(layer->bounds(), QRectF(50, 60, 100, 40), 1e-9);
    document.undoManager()->redo();
    expectRectNear(layer->bounds(), tiny, 1e-9);
}

TEST_F(GX3LayerPlacingTest, FittingAWideLayerTakesNinetyFivePercentOfTheWidth)
{
    GX3Layer* layer = add(rectangleLayer(QRectF(10, 10, 400, 100)), QStringLiteral("Wide"));
    document.setSize(QSizeF(600, 600));
    const QRectF rect = GX3LayerPlacing::fittingRectForExtent(layer->extentBoundForFittingToDoc(), document.size());
    const QVariantList before = archives();
    ASSERT_TRUE(place(*layer, rect, Placement::Fit));
    const QRectF extent = extentOnDocument(*layer);
    EXPECT_NEAR(extent.width(), 570.0, 0.5);
    EXPECT_NEAR(extent.width() / extent.height(), 4.0, 0.05);
    EXPECT_NEAR(extent.center().x(), 300.0, 0.5);
    EXPECT_NEAR(extent.center().y(), 300.0, 0.5);
    undoGivesBack(before);
}

// Without the 3D engine a 3D layer's frame has no size; its place is what
// shows here.
TEST_F(GX3LayerPlacingTest, A3DLayerIsFittedButNotStretched)
{
    auto solid = std::make_unique<GX3Layer>();
    solid->init3D();
    solid->setDataSource(core3test::pathSource(core3test::lowerLeftTriangle(40, 30)));
    solid->setBoundsWithoutBinding(QRectF(10, 10, 40, 30));
    GX3Layer* layer = add(std::move(solid), QStringLiteral("Solid"));

    EXPECT_FALSE(place(*layer, QRectF(0, 0, 540, 300), Placement::Stretch));
    EXPECT_EQ(layer->originPoint(), QPointF(10, 10));
    EXPECT_FALSE(document.undoManager()->canUndo());

    ASSERT_TRUE(place(*layer, QRectF(20, 30, 200, 150), Placement::Fit));
    EXPECT_EQ(layer->originPoint(), QPointF(20, 30));
    document.undoManager()->undo();
    EXPECT_EQ(layer->originPoint(), QPointF(10, 10));
}

// A layer without height (a straight line) or a rectangle without area cannot
// be scaled: the layer stays as it is, with a log line, and no step is made.
TEST_F(GX3LayerPlacingTest, ZeroWidthOrHeightLeavesTheLayerUnchanged)
{
    BezierPath line;
    line.moveTo(QPointF(0, 0));
    line.lineTo(QPointF(100, 0));
    GX3Layer* flat = add(plainLayer(QRectF(20, 40, 100, 0.1), line), QStringLiteral("Line"));
    GX3Layer* box = add(rectangleLayer(QRectF(50, 60, 100, 40)), QStringLiteral("Box"));
    auto bentLine = plainLayer(QRectF(20, 200, 100, 0.1), line);
    bentLine->transformUnit2D()->setTransformType(GXSplines::KindHVCurve);
    bentLine->transformUnit2D()->setSplines(
        GXSplines::splinesWithTransform(GXSplines::KindHVCurve, bentLine->size(), 2));
    GX3Layer* bent = add(std::move(bentLine), QStringLiteral("Bent line"));
    ASSERT_TRUE(bent->transformUnit2D()->isSplineTransform());
    // A stroke gives the extent a height that the outline has not.
    auto strokedLine = plainLayer(QRectF(20, 250, 100, 0.1), line);
    strokedLine->transformUnit2D()->setTransformType(GXSplines::KindHVCurve);
    strokedLine->transformUnit2D()->setSplines(
        GXSplines::splinesWithTransform(GXSplines::KindHVCurve, strokedLine->size(), 2));
    strokedLine->styleUnit2D()->strokeUnit()->setIsStroke(true);
    GX3Layer* stroked = add(std::move(strokedLine), QStringLiteral("Stroked line"));
    ASSERT_GT(stroked->extentBoundForFittingToDoc().height(), 0.0);
    ASSERT_EQ(flat->extentBoundForFittingToDoc().height(), 0.0);
    ASSERT_EQ(bent->extentBoundForFittingToDoc().height(), 0.0);
    const QVariantList before = archives();

    struct Case
    {
        const char* name;
        GX3Layer* layer;
        QRectF rect;
        Placement placement;
    };
    const QList<Case> cases{
        {"a line stretched", flat, {0, 0, 540, 300}, Placement::Stretch},
        {"a line fitted", flat, {0, 0, 540, 300}, Placement::Fit},
        {"a line in an envelope stretched", bent, {0, 0, 540, 300}, Placement::Stretch},
        {"a line in an envelope fitted", bent, {0, 0, 540, 300}, Placement::Fit},
        {"a stroked line in an envelope stretched", stroked, {0, 0, 540, 300}, Placement::Stretch},
        {"a stroked line in an envelope fitted", stroked, {0, 0, 540, 300}, Placement::Fit},
        {"into a rectangle without height", box, {0, 0, 540, 0}, Placement::Stretch},
        {"into a rectangle without width", box, {10, 10, 0, 40}, Placement::Fit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_FALSE(place(*c.layer, c.rect, c.placement));
        EXPECT_TRUE(log.messages().join(QLatin1Char('\n')).contains(QLatin1String("left unchanged")));
        EXPECT_EQ(archives(), before);
        EXPECT_FALSE(document.undoManager()->canUndo());
    }
}

// An envelope's points are scaled and the layer moved: one step undoes both.
TEST_F(GX3LayerPlacingTest, ASplineLayerIsScaledByItsEnvelope)
{
    auto bent = rectangleLayer(QRectF(40, 50, 100, 40));
    bent->transformUnit2D()->setTransformType(GXSplines::KindHVCurve);
    bent->transformUnit2D()->setSplines(GXSplines::splinesWithTransform(GXSplines::KindHVCurve, bent->size(), 2));
    GX3Layer* layer = add(std::move(bent), QStringLiteral("Bent"));
    ASSERT_TRUE(layer->transformUnit2D()->isSplineTransform());
    const QRectF target(0, 0, 540, 300);

    ASSERT_TRUE(place(*layer, target, Placement::Stretch));
    const QRectF extent = extentOnDocument(*layer);
    EXPECT_NEAR(extent.x(), 0.0, 1.0);
    EXPECT_NEAR(extent.y(), 0.0, 1.0);
    EXPECT_GT(extent.width(), 100.0);
    // The envelope's inverse scale gives its points back to rounding.
    document.undoManager()->undo();
    EXPECT_FALSE(document.undoManager()->canUndo());
    expectRectNear(layer->bounds(), QRectF(40, 50, 100, 40), 1e-9);

    // Fitting scales both ways alike: the outline keeps its proportions.
    const QRectF outlineBefore = layer->dataProvider2D()->bezierPathForSize(layer->size())->bounds();
    ASSERT_TRUE(place(*layer, QRectF(20, 20, 300, 120), Placement::Fit));
    const QRectF outlineAfter = layer->dataProvider2D()->bezierPathForSize(layer->size())->bounds();
    EXPECT_NEAR(outlineAfter.width() / outlineAfter.height(), outlineBefore.width() / outlineBefore.height(), 0.05);
    EXPECT_NEAR(extentOnDocument(*layer).x(), 20.0, 1.0);
}
