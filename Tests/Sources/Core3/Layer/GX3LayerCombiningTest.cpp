// Combining selected 2D layers: each case's resulting layer list, frame and
// covered points, then one undo giving every archive back.
#include "Sources/Core3/Layer/GX3LayerCombining.h"

#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Content/GX3PenDataSource.h"
#include "Sources/Core3/Layer/GX3LayerConversion.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Sources/Core3/DocumentCommandsTestSupport.h"

#include <QScopeGuard>

#include <functional>
#include <vector>

using core3test::expectRectNear;
using core3test::lowerLeftTriangle;
using core3test::plainLayer;
using core3test::rectangleLayer;
using GX3LayerCombining::Operation;

namespace {

class GX3LayerCombiningTest : public commandstest::DocumentCommandsTest
{
public:
    // Brings the document, the undo stack and the selection back to empty between rows. The undo
    // stack is cleared after the layers are removed, so that no removal remains to be undone.
    void clear()
    {
        while (document.layerCount() > 0)
            document.removeLayerAtIndex(0);
        document.undoManager()->removeAllActions();
        // Several rows expect {0} afterwards, so a selection left from the row before could hide a
        // command that does not set it.
        window.selection.clear();
    }
};

// One row of the table. The frame and the sample points are in document coordinates, with y
// pointing up, so they can be compared with the shown outline directly.
struct CombineCase
{
    const char* name;
    // Adds the layers (from the bottom up) and answers the selection.
    std::function<IndexSet(GX3LayerCombiningTest&)> build;
    Operation operation;
    QStringList titles;      // afterwards, from the bottom up
    // Not always 0: the combined layer takes the place of the lowest layer that takes part, and a
    // layer staying out can lie below it.
    qsizetype combinedIndex; // where the combined layer ends
    QRectF frame;
    std::vector<QPointF> inside;
    std::vector<QPointF> outside;
};

} // namespace

TEST_F(GX3LayerCombiningTest, CombinesTheSelected2DLayersIntoTheLowest)
{
    // Two overlapping rectangles: the lower one 100 x 50 at the origin, the
    // upper one the same size moved by (50, 25).
    const auto twoRectangles = [](GX3LayerCombiningTest& t) {
        t.add(rectangleLayer(QRectF(0, 0, 100, 50)), QStringLiteral("Low"));
        t.add(rectangleLayer(QRectF(50, 25, 100, 50)), QStringLiteral("High"));
        return IndexSet{0, 1};
    };
    // The two rectangles overlap on x 50 to 100 and y 25 to 50. So (90, 40) lies in both, (10, 10)
    // in Low alone and (140, 70) in High alone, while (10, 70) and (140, 10) lie inside the united
    // frame but in neither rectangle. The last two tell a true union from a mere bounding box.
    const std::vector<CombineCase> cases = {
        {"union of two rectangles, a 3D layer selected too",
         [](GX3LayerCombiningTest& t) {
             t.add(rectangleLayer(QRectF(0, 0, 100, 50)), QStringLiteral("Low"));
             t.add(rectangleLayer(QRectF(50, 25, 100, 50)), QStringLiteral("High"));
             // Once converted to 3D the layer is still part of the selection but takes no part. It
             // stays in the document and slides from index 2 to 1 when High is absorbed.
             GX3LayerConversion::convert2D3D(*t.add(rectangleLayer(QRectF(300, 150, 60, 40)), QStringLiteral("Solid")));
             return IndexSet{0, 1, 2};
         },
         Operation::Union, {"Low", "Solid"}, 0, QRectF(0, 0, 150, 75), {{10, 10}, {140, 70}}, {{10, 70}, {140, 10}}},
        {"difference: the higher layer cut out of the lower", twoRectangles, Operation::Difference, {"Low"}, 0,
         QRectF(0, 0, 100, 50), {{10, 10}, {90, 20}}, {{90, 40}, {120, 60}}},
        {"difference the other way round after swapping the stacking order",
         [](GX3LayerCombiningTest& t) {
             // High is now the lower layer, so it is the one cut and the one whose title survives.
             // The result is an L shape that still reaches the full frame of High.
             t.add(rectangleLayer(QRectF(50, 25, 100, 50)), QStringLiteral("High"));
             t.add(rectangleLayer(QRectF(0, 0, 100, 50)), QStringLiteral("Low"));
             return IndexSet{0, 1};
         },
         Operation::Difference, {"High"}, 0, QRectF(50, 25, 100, 50), {{140, 70}, {120, 60}}, {{90, 40}, {10, 10}}},
        {"exclusive or keeps what one layer covers", twoRectangles, Operation::ExclusiveOr, {"Low"}, 0,
         QRectF(0, 0, 150, 75), {{10, 10}, {140, 70}}, {{90, 40}}},
        // The triangle's right angle lies at its layer's lower-left corner;
        // mirrored along x and turned 90° clockwise about the frame's centre
        // (150, 125) it lies at (125, 75), reaching (125, 175) and (175, 75).
        {"a rotated and mirrored layer takes part as it is shown",
         [](GX3LayerCombiningTest& t) {
             GX3Layer* turned = t.add(plainLayer(QRectF(100, 100, 100, 50), lowerLeftTriangle(100, 50)),
                                      QStringLiteral("Triangle"));
             turned->setAngle(90);
             turned->setFlipX(true);
             // The cover contains the whole turned triangle, so the intersection is the triangle
             // itself. Its long side runs from (125, 175) to (175, 75) and crosses y 160 at x
             // 132.5, so (128, 160) is inside; at y 165 it is at x 130, so (165, 165) is outside
             // although within the frame.
             t.add(rectangleLayer(QRectF(0, 0, 540, 300)), QStringLiteral("Cover"));
             return IndexSet{0, 1};
         },
         Operation::Intersection, {"Triangle"}, 0, QRectF(125, 75, 50, 100), {{135, 85}, {128, 160}}, {{165, 165}}},
        {"a picture-like layer without outline stays out",
         [](GX3LayerCombiningTest& t) {
             auto empty = rectangleLayer(QRectF(0, 0, 10, 10));
             // Replaces the rectangle by a pen source without a path, so the layer has a frame but
             // no outline. It is the lowest selected layer and still must not receive the result,
             // which goes to Low at index 1.
             empty->setDataSource(std::make_shared<GX3PenDataSource>());
             t.add(std::move(empty), QStringLiteral("Nothing"));
             t.add(rectangleLayer(QRectF(0, 0, 100, 50)), QStringLiteral("Low"));
             t.add(rectangleLayer(QRectF(50, 25, 100, 50)), QStringLiteral("High"));
             return IndexSet{0, 1, 2};
         },
         Operation::Union, {"Nothing", "Low"}, 1, QRectF(0, 0, 150, 75), {{10, 10}}, {{10, 70}}},
    };
    for (const CombineCase& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        const IndexSet selection = c.build(*this);
        const QVariantList before = archives();

        // No undo group is opened around this call. The command has to make its own single step,
        // which the checks after undo() rely on.
        EXPECT_TRUE(GX3LayerCombining::combineLayers(document, selection, c.operation));
        EXPECT_EQ(titles(), c.titles);
        EXPECT_EQ(window.selection, IndexSet{c.combinedIndex});
        GX3Layer* combined = document.layerAtIndex(c.combinedIndex);
        ASSERT_TRUE(combined);
        expectRectNear(combined->bounds(), c.frame, 1e-3);
        // Rotation and mirroring are already part of the combined outline. Values left on the
        // layer would apply them a second time.
        EXPECT_EQ(combined->angle(), 0.0);
        EXPECT_FALSE(combined->isFlipX());
        EXPECT_FALSE(combined->isFlipY());
        const std::optional<BezierPath> shown = GX3LayerCombining::outlineInDocument(*combined);
        ASSERT_TRUE(shown);
        for (const QPointF& point : c.inside)
            EXPECT_TRUE(shown->containsPoint(point)) << point.x() << ", " << point.y();
        for (const QPointF& point : c.outside)
            EXPECT_FALSE(shown->containsPoint(point)) << point.x() << ", " << point.y();

        ASSERT_TRUE(document.undoManager()->canUndo());
        document.undoManager()->undo();
        EXPECT_EQ(commandstest::firstDifference(archives(), before).toStdString(), "");
        EXPECT_FALSE(document.undoManager()->canUndo());
        // The layer is looked up again by index after redo, because the pointer taken before the
        // undo need not belong to a layer that is still in the document.
        document.undoManager()->redo();
        EXPECT_EQ(titles(), c.titles);
        expectRectNear(document.layerAtIndex(c.combinedIndex)->bounds(), c.frame, 1e-3);
    }
}

// Outlines whose straight edges are curves with their handles on their
// corners (as the pen draws corners) combine into an outline with a point
// at each corner and none between: the shape editor shows what a person
// placed, not a chain of points along every edge.
TEST_F(GX3LayerCombiningTest, StraightEdgesDrawnAsCurvesKeepOnlyTheirCorners)
{
    const qreal flatness = BezierPath::defaultFlatness();
    BezierPath::setDefaultFlatness(0.02);
    // The flatness is a static setting shared by all paths in the process. The guard puts it back
    // on each way out, including an ASSERT that returns early, so later tests do not run with
    // 0.02.
    const auto restore = qScopeGuard([flatness] { BezierPath::setDefaultFlatness(flatness); });
    const auto cornersAsCurves = [](double width, double height) {
        const QPointF corners[] = {{0, 0}, {width, 0}, {width, height}, {0, height}};
        BezierPath path;
        path.moveTo(corners[0]);
        // Edge i runs from corner i - 1 to corner i with its handles on those two corners, which
        // makes the curve straight. At i = 4 the remainder leads back to corner 0.
        for (int i = 1; i <= 4; ++i)
            path.curveTo(corners[i % 4], corners[i - 1], corners[i % 4]);
        path.closePath();
        return path;
    };
    add(plainLayer(QRectF(0, 0, 200, 100), cornersAsCurves(200, 100)), QStringLiteral("Low"));
    // High covers x 150 to 250 and y 50 to 150, so it overlaps the upper right corner of Low. Each
    // rectangle loses one corner, and two crossings at (200, 50) and (150, 100) are added: 3 + 3 +
    // 2 = 8.
    add(plainLayer(QRectF(150, 50, 100, 100), cornersAsCurves(100, 100)), QStringLiteral("High"));
    ASSERT_TRUE(GX3LayerCombining::combineLayers(document, {0, 1}, Operation::Union));
    const std::optional<BezierPath> shown = GX3LayerCombining::outlineInDocument(*document.layerAtIndex(0));
    ASSERT_TRUE(shown);
    // Eight corners: one move, seven lines (the eighth side is the close).
    qsizetype points = 0;
    for (const BezierPath::Element& element : shown->elements())
        if (element.type == BezierPathElement::MoveTo || element.type == BezierPathElement::LineTo)
            ++points;
    // Nine allows for a path that draws a line back to its start before closing. Curve elements
    // are not counted, so an outline that kept its curves would fail the lower bound below.
    EXPECT_LE(points, 9);
    EXPECT_GE(points, 8);
}

TEST_F(GX3LayerCombiningTest, NothingToCombineChangesNothing)
{
    // Left ends at x 50 and Right begins at 200, so their intersection is empty. Solid and Locked
    // both overlap Left, so it is their state and not their position that keeps them out.
    add(rectangleLayer(QRectF(0, 0, 50, 50)), QStringLiteral("Left"));
    add(rectangleLayer(QRectF(200, 100, 50, 50)), QStringLiteral("Right"));
    GX3LayerConversion::convert2D3D(*add(rectangleLayer(QRectF(20, 20, 50, 50)), QStringLiteral("Solid")));
    add(rectangleLayer(QRectF(10, 10, 50, 50)), QStringLiteral("Locked"))->setLocked(true);
    // Set to something other than empty, so that a refused call which clears or replaces the
    // selection is noticed.
    window.selection = {0, 1};
    const QVariantList before = archives();
    struct Refused
    {
        const char* name;
        IndexSet selection;
        Operation operation;
    };
    const Refused refused[] = {
        {"the intersection of layers that do not touch", {0, 1}, Operation::Intersection},
        {"one 2D layer beside a 3D one", {0, 2}, Operation::Union},
        {"one 2D layer beside a locked one", {0, 3}, Operation::Union},
        {"nothing selected", {}, Operation::Union},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(GX3LayerCombining::combineLayers(document, r.selection, r.operation));
        EXPECT_EQ(commandstest::firstDifference(archives(), before).toStdString(), "");
        EXPECT_EQ(window.selection, (IndexSet{0, 1}));
        // The undo stack is not cleared in this test, so this also depends on adding, converting
        // and locking the layers above having recorded nothing.
        EXPECT_FALSE(document.undoManager()->canUndo());
    }
}

TEST(GX3LayerCombiningTags, SendersTagsChooseTheOperation)
{
    const struct
    {
        qint64 tag;
        const char* title;
        const char* image;
    } tags[] = {
        {0, "Union", "layerUnion"},
        {1, "Exclude", "layerJoin"},
        {2, "Intersect", "layerIntersect"},
        {3, "Subtract", "layerSubstract"},
    };
    // Tag, title and image name are tied together through the operation: the tag chooses it and
    // the other two are looked up from it. The image names are compared letter by letter, so they
    // must stay as spelled here.
    for (const auto& t : tags) {
        const std::optional<Operation> operation = GX3LayerCombining::operationForTag(t.tag);
        ASSERT_TRUE(operation) << t.tag;
        EXPECT_EQ(GX3LayerCombining::titleForOperation(*operation), QLatin1String(t.title));
        EXPECT_EQ(GX3LayerCombining::imageNameForOperation(*operation), QLatin1String(t.image));
    }
    // One past each end of the range 0 to 3, where no operation may be answered.
    EXPECT_FALSE(GX3LayerCombining::operationForTag(4));
    EXPECT_FALSE(GX3LayerCombining::operationForTag(-1));
}
