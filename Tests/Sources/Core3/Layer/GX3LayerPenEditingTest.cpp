/*
 * Exercises the editing, lookup and hit testing of pen paths drawn through a layer's frame. A
 * layer is built around a list of shared points, calls are made on it, and the list, the frame and
 * the cache flags are then compared with expected values. The points keep their own path
 * coordinates, while the frame's size, position, angle and mirrors decide where they appear in the
 * document. Lists are compared by point object, so two points at the same place still count as
 * different.
 */
#include "Sources/Core3/Layer/GX3Layer.h"

#include "Platform/Graphics/BezierPath.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Content/GX3PenDataSource.h"
#include "Sources/Core3/Layer/GX3LayerPenEditing.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Sources/Foundation/GXDot_pt.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace {

using PenDot = GX3LayerPen::PenDot;
using PenDotList = GX3LayerPen::PenDotList;

// Within 1e-6 unless a test says otherwise.
void expectPenPoint(const QPointF& actual, const QPointF& expected, double tolerance = 1e-6)
{
    core3test::expectPointNear(actual, expected, tolerance);
}

void expectPenRect(const QRectF& actual, const QRectF& expected, double tolerance = 1e-6)
{
    core3test::expectRectNear(actual, expected, tolerance);
}

// Gives a new point object on each call. Lookups and list comparisons go by object, so a test that
// wants to find a point again must keep this pointer; a second penDot(1, 1) would not match the
// first.
PenDot penDot(double x, double y)
{
    return std::make_shared<GXDot_pt>(GXDot_pt::newPenDotForPoint({x, y}));
}

using Dots = core3test::PenDots;

GX3PenDataSource* penSource(const GX3Layer& layer)
{
    return qobject_cast<GX3PenDataSource*>(layer.dataSource());
}

// A pen layer holding the list, its frame at the path's bounds.
std::unique_ptr<GX3Layer> penLayer(const PenDotList& dots)
{
    // The null point asks for a pen layer with an empty path, which then takes the whole list at
    // once. With the frame set to the path's bounds, path and document coordinates coincide until
    // a test changes the frame.
    auto layer = GX3LayerPen::newPenLayerForDot(nullptr);
    GX3LayerPen::setSplineDots(*layer, dots);
    penSource(*layer)->setCacheInvalidate();
    layer->setBounds(penSource(*layer)->bounds());
    return layer;
}

// A closed square of side 10 from (0, 0), as straight segments.
PenDotList penSquare()
{
    // The same object ends the list as begins it, which is what closes the sub-path; another point
    // at (0, 0) would be a separate corner.
    PenDot s = penDot(0, 0);
    s->setIsStart(true);
    return {s, penDot(0, 10), penDot(10, 10), penDot(10, 0), s};
}

// A layer with a fixed outline instead of a pen source, for checking that the pen functions leave
// such layers alone. It has a real size, so that a changed frame would show.
std::unique_ptr<GX3Layer> nonPenLayer()
{
    auto layer = std::make_unique<GX3Layer>();
    layer->init2D();
    GXBezierPathArray outline;
    outline.addObject(BezierPath::bezierPathWithRect(QRectF(0, 0, 10, 10)));
    layer->setDataSource(std::make_shared<GX3DataSource>(outline));
    layer->setBounds(QRectF(0, 0, 10, 10));
    return layer;
}

// ---- Creation and the young path -----------------------------------------------------------

TEST(GX3LayerPenEditingTest, YoungPathSetsTheFrameThenTheFrameIsRefitted)
{
    const PenDot first = penDot(10, 20);
    auto layer = GX3LayerPen::newPenLayerForDot(first);
    ASSERT_NE(penSource(*layer), nullptr);
    EXPECT_FALSE(layer->is3D());
    EXPECT_EQ(layer->originPoint(), QPointF(10, 20));
    ASSERT_EQ(GX3LayerPen::splineDots(*layer).size(), 1);
    EXPECT_EQ(GX3LayerPen::splineDots(*layer).first(), first);

    // The second point gives the path its first extent, from (10, 20) to (30, 60), and the frame
    // is set straight to it: 20 wide and 40 high.
    GX3LayerPen::addPenSegment(*layer, penDot(30, 60));
    expectPenRect(layer->bounds(), penSource(*layer)->bounds());
    expectPenRect(layer->bounds(), QRectF(10, 20, 20, 40));

    // Moved on the page, the two-point drawing lies 100 to the right of its
    // own coordinates; from the third point on the frame follows the
    // drawing where it stands instead of jumping back to the path's bounds.
    layer->setOriginPoint({110, 20});
    // The third point widens the path to (10, 20)-(50, 60). The width grows from 20 to 40, while
    // the left edge remains at 110, the 100 of the move included.
    GX3LayerPen::addPenSegment(*layer, penDot(50, 30));
    expectPenRect(layer->bounds(), QRectF(110, 20, 40, 40));
    EXPECT_EQ(GX3LayerPen::splineDots(*layer).size(), 3);
}

TEST(GX3LayerPenEditingTest, InsertionAtAnIndexGoesThroughTheSource)
{
    // Dots ties a letter to one point object, so a later make() or dot() with that letter gives
    // the same object. A capital marks the start of a sub-path; "S" and "s" are one point.
    Dots names;
    auto layer = penLayer(names.make(QStringLiteral("S a b")));
    GX3LayerPen::insertPenSegment(*layer, names.dot(QStringLiteral("c")), 1);
    EXPECT_EQ(names.describe(GX3LayerPen::splineDots(*layer)), QStringLiteral("S c a b"));
    GX3LayerPen::addPenSegment(*layer, names.dot(QStringLiteral("d")));
    EXPECT_EQ(names.describe(GX3LayerPen::splineDots(*layer)), QStringLiteral("S c a b d"));
}

TEST(GX3LayerPenEditingTest, EmptyPenLayer)
{
    auto layer = GX3LayerPen::newPenLayerForDot(nullptr);
    ASSERT_NE(penSource(*layer), nullptr);
    EXPECT_EQ(layer->originPoint(), QPointF(0, 0));
    EXPECT_TRUE(GX3LayerPen::splineDots(*layer).isEmpty());
    EXPECT_FALSE(GX3LayerPen::dotsForPathIndex(*layer, 0).has_value());
    EXPECT_TRUE(GX3LayerPen::pickDot(*layer, {0, 0}, 100, true).isEmpty());
    EXPECT_TRUE(GX3LayerPen::pickDotInRect(*layer, QRectF(-1, -1, 2, 2), true).isEmpty());
    EXPECT_TRUE(GX3LayerPen::pickPath(*layer, {0, 0}).isEmpty());
    EXPECT_TRUE(GX3LayerPen::intersectPathWithRect(*layer, QRectF(-1, -1, 2, 2)).isEmpty());
    EXPECT_EQ(GX3LayerPen::convertPointToLayer(*layer, {3, 4}), QPointF(3, 4));
    EXPECT_EQ(GX3LayerPen::convertPointFromLayer(*layer, {3, 4}), QPointF(3, 4));
    GX3LayerPen::reverseDots(*layer, {});
    EXPECT_EQ(GX3LayerPen::removePenSegment(*layer, penDot(0, 0).get(), true), GX3LayerPen::kPenNotFound);
    EXPECT_EQ(layer->bounds(), QRectF(0, 0, 0, 0));
}

TEST(GX3LayerPenEditingTest, SplineDotsAreTheSourcesPointObjects)
{
    Dots names;
    const PenDotList dots = names.make(QStringLiteral("S a b"));
    auto layer = penLayer(dots);
    EXPECT_EQ(GX3LayerPen::splineDots(*layer), dots);

    const PenDotList reordered = names.make(QStringLiteral("b a S"));
    GX3LayerPen::setSplineDots(*layer, reordered);
    EXPECT_EQ(penSource(*layer)->splineDots(), reordered);
    // A list of the same objects changes nothing.
    GX3LayerPen::setSplineDots(*layer, names.make(QStringLiteral("b a S")));
    EXPECT_EQ(penSource(*layer)->splineDots(), reordered);
}

// ---- Navigation ---------------------------------------------------------------------------

TEST(GX3LayerPenEditingTest, NavigationIsTheSources)
{
    Dots names;
    auto layer = penLayer(names.make(QStringLiteral("S a b S T c")));
    const auto dot = [&](const char* word) { return names.dot(QString::fromLatin1(word)).get(); };
    const auto name = [&](const PenDot& d) { return d ? names.describe({d}) : QStringLiteral("-"); };
    // After b comes the closing repeat of s. With the flag off the step across the closure is not
    // taken and b has no next point; likewise s has b before it when the closure counts, and
    // nothing when it does not.
    EXPECT_EQ(name(GX3LayerPen::nextToDot(*layer, dot("b"))), QStringLiteral("S"));
    EXPECT_EQ(name(GX3LayerPen::nextToDot(*layer, dot("b"), false)), QStringLiteral("-"));
    EXPECT_EQ(name(GX3LayerPen::prevToDot(*layer, dot("s"))), QStringLiteral("b"));
    EXPECT_EQ(name(GX3LayerPen::prevToDot(*layer, dot("s"), false)), QStringLiteral("-"));
    EXPECT_EQ(name(GX3LayerPen::startDotForDot(*layer, dot("c"))), QStringLiteral("T"));
    EXPECT_EQ(name(GX3LayerPen::endDotForDot(*layer, dot("a"))), QStringLiteral("b"));
    // The closing repeat takes up index 3, so T stands at 4.
    EXPECT_EQ(GX3LayerPen::indexOfPenSegment(*layer, dot("t")), 4);
    EXPECT_EQ(GX3LayerPen::indexOfPenSegment(*layer, dot("x")), GX3LayerPen::kPenNotFound);
}

TEST(GX3LayerPenEditingTest, DotsForPathIndex)
{
    const struct
    {
        const char* list;
        qsizetype index;
        const char* expected;
    } cases[] = {
        {"a b C d E f", 0, "a b"}, // the first sub-path need not be marked
        {"a b C d E f", 1, "C d"},
        {"a b C d E f", 2, "E f"},
        {"a b C d E f", 3, ""}, // beyond the last: empty, not nothing
        {"a b C d E f", -1, ""},
        {"S a b S T c", 0, "S a b"}, // the closing repeat counts once
        {"S a b S T c", 1, "T c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " #" + std::to_string(c.index));
        Dots names;
        auto layer = penLayer(names.make(QString::fromLatin1(c.list)));
        const std::optional<PenDotList> dots = GX3LayerPen::dotsForPathIndex(*layer, c.index);
        // An index out of range must still give a value here, since nothing at all is the answer
        // for a path without points or a layer without a pen source.
        ASSERT_TRUE(dots.has_value());
        EXPECT_EQ(names.describe(*dots), QString::fromLatin1(c.expected));
    }
}

// ---- Reversing -------------------------------------------------------------------------------

TEST(GX3LayerPenEditingTest, ReversingAStretchKeepsTheCurves)
{
    // The stretch runs from the given point to the end of its sub-path. From a in "S a b c S" that
    // is a b c, and s keeps its handles, so the drawing may change at s. From s the whole loop
    // turns round and s swaps too, which leaves the drawing as it was.
    const struct
    {
        const char* name;
        const char* list;
        const char* from;
        const char* expected;
        const char* swapped; // points whose handles trade places
        bool sameDrawing;    // a whole sub-path, run the other way
    } cases[] = {
        {"closed, from its start", "S a b c S", "s", "S c b a S", "sabc", true},
        {"closed, from an inner point", "S a b c S", "a", "S c b a S", "abc", false},
        {"open, from an inner point", "S a b c", "a", "S c b a", "abc", false},
        // The start mark goes with the stretch's new first point, or the old
        // start would stand alone at the end and the first segment be lost.
        {"open, from its start", "S a b c", "s", "C b a s", "sabc", true},
        {"open, followed by another sub-path", "S a b T c d", "s", "B a s T c d", "sab", true},
        {"from the last point", "S a b c", "c", "S a b c", "", true},
        {"a point not in the list", "S a b c", "x", "S a b c", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dots names;
        auto layer = penLayer(names.make(QString::fromLatin1(c.list)));
        const PenDot from = names.dot(QString::fromLatin1(c.from));
        // The handles are noted by object before the call, because reversing changes the points in
        // place.
        std::map<const GXDot_pt*, std::pair<QPointF, QPointF>> handles;
        for (const PenDot& d : GX3LayerPen::splineDots(*layer))
            handles[d.get()] = {d->controlPoint1(), d->controlPoint2()};
        const QRectF pathBounds = penSource(*layer)->bounds();
        const qsizetype pathCount = penSource(*layer)->bezierPathArray()->count();
        // Set by hand, so that the check below proves reverseDots() clears it. That holds for the
        // last two cases as well, where the list stays as it was.
        penSource(*layer)->setCacheValid(true);

        GX3LayerPen::reverseDots(*layer, {from});

        EXPECT_EQ(names.describe(GX3LayerPen::splineDots(*layer)), QString::fromLatin1(c.expected));
        EXPECT_FALSE(penSource(*layer)->cacheValid());
        for (const PenDot& d : GX3LayerPen::splineDots(*layer)) {
            const auto& [cp1, cp2] = handles[d.get()];
            // Swapped exactly once, also for a point listed twice.
            const bool swapped = QString::fromLatin1(c.swapped).contains(names.describe({d}).toLower());
            expectPenPoint(d->controlPoint1(), swapped ? cp2 : cp1);
            expectPenPoint(d->controlPoint2(), swapped ? cp1 : cp2);
        }
        if (c.sameDrawing) {
            expectPenRect(penSource(*layer)->bounds(), pathBounds);
            EXPECT_EQ(penSource(*layer)->bezierPathArray()->count(), pathCount);
        }
    }
}

// ---- Coordinates and hit tests -------------------------------------------------------------

struct MappingCase
{
    const char* name;
    // In degrees, clockwise, about the centre of the frame.
    double angle;
    bool flipX;
    bool flipY;
    QPointF pathPoint;
    QPointF docPoint;
};

TEST(GX3LayerPenEditingTest, PathAndDocumentPointsConvertBothWays)
{
    // The path (0,0)-(100,50) shown in the frame (200, 300, 50, 100): x
    // halved, y doubled; the frame centre is (225, 350).
    const MappingCase cases[] = {
        {"plain, corner", 0, false, false, {0, 0}, {200, 300}},
        {"plain, far corner", 0, false, false, {100, 50}, {250, 400}},
        {"plain, inside", 0, false, false, {20, 10}, {210, 320}},
        {"mirrored in x", 0, true, false, {0, 0}, {250, 300}},
        {"mirrored in y", 0, false, true, {20, 10}, {210, 380}},
        {"turned clockwise by 90", 90, false, false, {0, 0}, {175, 375}},
        {"turned by 90 and mirrored", 90, true, true, {0, 0}, {275, 325}},
    };
    // Take the case turned by 90. Unturned, (0, 0) lies at (200, 300), which is (-25, -50) from
    // the centre. A clockwise turn with y upwards takes (x, y) to (y, -x), giving (-50, 25) and so
    // (175, 375).
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = penLayer({penDot(0, 0), penDot(100, 50)});
        layer->setBounds(QRectF(200, 300, 50, 100));
        layer->setAngle(c.angle);
        layer->setFlipX(c.flipX);
        layer->setFlipY(c.flipY);
        expectPenPoint(GX3LayerPen::convertPointFromLayer(*layer, c.pathPoint), c.docPoint);
        expectPenPoint(GX3LayerPen::convertPointToLayer(*layer, c.docPoint), c.pathPoint);
    }
}

TEST(GX3LayerPenEditingTest, ConversionsAreInverseOnATurnedMirroredFrame)
{
    auto layer = penLayer({penDot(-5, 3), penDot(40, 70), penDot(12, -9)});
    // The points span 45 by 79, so x is stretched about 2.9 times and y shrunk to about 0.44. With
    // unequal scales, undoing the scale and the turn in the wrong order would not lead back to the
    // start.
    layer->setBounds(QRectF(17, -40, 130, 35));
    layer->setAngle(30);
    layer->setFlipX(true);
    for (const QPointF& p : {QPointF(0, 0), QPointF(-5, 3), QPointF(100, -250), QPointF(33.3, 0.01)}) {
        expectPenPoint(GX3LayerPen::convertPointFromLayer(*layer, GX3LayerPen::convertPointToLayer(*layer, p)), p, 1e-9);
        expectPenPoint(GX3LayerPen::convertPointToLayer(*layer, GX3LayerPen::convertPointFromLayer(*layer, p)), p, 1e-9);
    }
}

TEST(GX3LayerPenEditingTest, PointsPassUnchangedWithoutAMapping)
{
    // In these layers the path or the frame lacks a width or a height, or there is no pen path.
    // The horizontal path, for one, has height 0, so the vertical scale would need a division by
    // zero.
    const struct
    {
        const char* name;
        std::function<std::unique_ptr<GX3Layer>()> make;
    } cases[] = {
        {"not a pen path", [] { return nonPenLayer(); }},
        {"one point", [] { return GX3LayerPen::newPenLayerForDot(penDot(4, 4)); }},
        {"a straight horizontal path", [] { return penLayer({penDot(0, 0), penDot(10, 0)}); }},
        {"a frame of no size",
         [] {
             auto layer = penLayer({penDot(0, 0), penDot(10, 10)});
             layer->setBounds(QRectF(5, 5, 0, 0));
             return layer;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = c.make();
        // The turn must be left out as well, not just the scale: a point turned by 30 degrees
        // would no longer be (3, 7).
        layer->setAngle(30);
        EXPECT_EQ(GX3LayerPen::convertPointToLayer(*layer, {3, 7}), QPointF(3, 7));
        EXPECT_EQ(GX3LayerPen::convertPointFromLayer(*layer, {3, 7}), QPointF(3, 7));
    }
}

TEST(GX3LayerPenEditingTest, PickDotNeedsToBeStrictlyCloser)
{
    const PenDot a = penDot(0, 0);
    const PenDot b = penDot(10, 0);
    const PenDot c = penDot(10, 1);
    auto layer = penLayer({a, b, c});
    const struct
    {
        QPointF point;
        double sensitivity;
        PenDot expected;
    } cases[] = {
        {{4, 0}, 4, nullptr},  // exactly 4 away is not picked
        {{3.9, 0}, 4, a},
        {{10, 0.5}, 4, b},     // both are close: the first in the list wins
        {{10, 3}, 1, nullptr},
        {{10, 1.5}, 1, c},
    };
    // At (10, 0.5) both b and c are 0.5 away and b is listed first. At (10, 1.5) b is 1.5 away,
    // beyond the reach of 1, so c is found although it comes later in the list.
    for (const auto& tc : cases) {
        const PenDotList picked = GX3LayerPen::pickDot(*layer, tc.point, tc.sensitivity, false);
        if (tc.expected)
            EXPECT_EQ(picked, PenDotList{tc.expected});
        else
            EXPECT_TRUE(picked.isEmpty());
    }

    // In document space the point is looked for where the frame shows it.
    layer->setBounds(QRectF(100, 100, 20, 2));
    // The path of 10 by 1 is now shown as 20 by 2, so a appears at (100, 100). The document point
    // (0, 0) is (-50, -50) in the path and finds nothing, while the same numbers taken as path
    // coordinates find a.
    EXPECT_EQ(GX3LayerPen::pickDot(*layer, {100, 100}, 0.5, true), PenDotList{a});
    EXPECT_TRUE(GX3LayerPen::pickDot(*layer, {0, 0}, 0.5, true).isEmpty());
    EXPECT_EQ(GX3LayerPen::pickDot(*layer, {0, 0}, 0.5, false), PenDotList{a});
}

TEST(GX3LayerPenEditingTest, PickDotInRectTakesLowerAndLeftEdgesOnly)
{
    Dots names;
    auto layer = penLayer(names.make(QStringLiteral("S a b c S")));
    // s (10, 5), a (20, 10), b (30, 15), c (40, 20).
    const struct
    {
        const char* name;
        QRectF rect;
        const char* expected;
    } cases[] = {
        {"s on the lower-left corner", {10, 5, 5, 5}, "S"},
        {"s on the upper-right corner", {5, 0, 5, 5}, ""},
        {"s on the left edge", {10, 0, 5, 10}, "S"},
        {"s on the right edge", {0, 0, 10, 10}, ""},
        {"everything, the closing repeat once", {0, -100, 100, 200}, "S a b c"},
        {"a rectangle without area", {10, 5, 0, 0}, ""},
    };
    // A point belongs to the rectangle when it is at or above the minimum and below the maximum,
    // in x and in y. Two rectangles that share an edge therefore do not both claim a point on it,
    // and one without area contains none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names.describe(GX3LayerPen::pickDotInRect(*layer, c.rect)), QString::fromLatin1(c.expected));
    }
    // In document space.
    const QRectF frame = layer->bounds();
    // Moves the frame 1000 to the right and leaves the path as it is, so s shows at (1010, 5)
    // while its own coordinates stay (10, 5). topLeft() is the corner of the smallest coordinates,
    // the lower left with y upwards.
    layer->setOriginPoint(frame.topLeft() + QPointF(1000, 0));
    EXPECT_EQ(names.describe(GX3LayerPen::pickDotInRect(*layer, QRectF(1010, 5, 1, 1), true)), QStringLiteral("S"));
    EXPECT_EQ(names.describe(GX3LayerPen::pickDotInRect(*layer, QRectF(10, 5, 1, 1), true)), QString());
}

TEST(GX3LayerPenEditingTest, IntersectPathWithRectTestsTheTurnedRectangle)
{
    // The square (0,0)-(10,10) shown 10 times larger at (0, 0), turned by 45
    // degrees: a diamond about (50, 50) reaching 70.7 from it.
    auto layer = penLayer(penSquare());
    layer->setBounds(QRectF(0, 0, 100, 100));
    layer->setAngle(45);
    const struct
    {
        const char* name;
        QRectF rect;
        QList<qsizetype> expected;
    } cases[] = {
        {"beyond the frame's right edge, inside the diamond", {105, 45, 10, 10}, {0}},
        {"inside the frame's corner, outside the diamond", {92, 92, 6, 6}, {}},
        {"far away", {500, 500, 10, 10}, {}},
    };
    // The diamond holds the points whose distances from (50, 50) in x and in y add up to at most
    // 70.7. The corner (105, 45) gives 55 + 5 = 60 and is inside; the nearest corner of the second
    // rectangle, (92, 92), gives 84 and is outside.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GX3LayerPen::intersectPathWithRect(*layer, c.rect), c.expected);
    }
    // pickPath takes path coordinates.
    EXPECT_EQ(GX3LayerPen::pickPath(*layer, {5, 5}), QList<qsizetype>{0});
    // (50, 50) is the middle of the drawing on the page, but in path coordinates it lies outside
    // the square of side 10.
    EXPECT_TRUE(GX3LayerPen::pickPath(*layer, {50, 50}).isEmpty());
}

// ---- Frame keeping and undo ------------------------------------------------------------------

struct PenEdit
{
    const char* name;
    // Changes the path of the layer and answers how the document's undo
    // operations take the change back.
    std::function<std::function<void()>(GX3Layer&, const PenDotList&)> apply;
};

// Each apply makes one change and returns a function that takes it back. That function holds the
// points by shared pointer, so a removed point lives on until it is put back, but it holds the
// layer by reference and must run while the layer exists.
std::vector<PenEdit> penEdits()
{
    // The list is s a b c (an open path); each edit changes the path's
    // bounds and leaves s and a where they are.
    return {
        {"move a point",
         [](GX3Layer& l, const PenDotList& d) -> std::function<void()> {
             GX3LayerPen::movePenSegment(l, d[2], QPointF(60, 80), 0, false, false);
             return [&l, d] { GX3LayerPen::movePenSegment(l, d[2], QPointF(30, 30), 0, false, false); };
         }},
        {"move a control point",
         [](GX3Layer& l, const PenDotList& d) -> std::function<void()> {
             // With the flag true the move goes to a control point of the last point. It starts on
             // the point itself at (40, 0), so moving it back there makes the segment straight
             // again.
             GX3LayerPen::movePenSegment(l, d[3], QPointF(70, -40), 1, true, false);
             return [&l, d] { GX3LayerPen::movePenSegment(l, d[3], QPointF(40, 0), 1, true, false); };
         }},
        {"insert a point",
         [](GX3Layer& l, const PenDotList&) -> std::function<void()> {
             const PenDot inserted = penDot(90, 90);
             GX3LayerPen::insertPenSegment(l, inserted, 4);
             return [&l, inserted] { GX3LayerPen::removePenSegment(l, inserted.get(), !inserted->isStart()); };
         }},
        {"remove a point",
         [](GX3Layer& l, const PenDotList& d) -> std::function<void()> {
             // The index must be taken from the removal itself: once the point is out of the list
             // it can no longer be looked up. Here it is 3, and the undo puts the same object back
             // there.
             const qsizetype formerIndex = GX3LayerPen::removePenSegment(l, d[3].get(), true);
             return [&l, d, formerIndex] { GX3LayerPen::insertPenSegment(l, d[3], formerIndex); };
         }},
        {"replace a point",
         [](GX3Layer& l, const PenDotList& d) -> std::function<void()> {
             const PenDot far = penDot(100, -60);
             GX3LayerPen::replacePenSegment(l, d[3].get(), far);
             return [&l, d, far] { GX3LayerPen::replacePenSegment(l, far.get(), d[3]); };
         }},
    };
}

// The points span 40 by 30 from (0, 0), which a frame of 80 by 60 shows at exactly twice the size.
PenDotList openPath()
{
    PenDot s = penDot(0, 0);
    s->setIsStart(true);
    return {s, penDot(10, 20), penDot(30, 30), penDot(40, 0)};
}

TEST(GX3LayerPenEditingTest, EditsKeepTheUnchangedDrawingInPlaceAndUndoRestoresTheFrame)
{
    const struct
    {
        const char* name;
        double angle;
        bool flipX;
    } frames[] = {{"upright", 0, false}, {"turned", 30, false}, {"turned and mirrored", -70, true}};
    for (const PenEdit& edit : penEdits()) {
        for (const auto& f : frames) {
            SCOPED_TRACE(std::string(edit.name) + ", " + f.name);
            const PenDotList dots = openPath();
            auto layer = penLayer(dots);
            // Twice as large on the page, somewhere else, turned.
            layer->setBounds(QRectF(300, 200, 80, 60));
            layer->setAngle(f.angle);
            layer->setFlipX(f.flipX);
            const QRectF frame = layer->bounds();
            const QPointF start = GX3LayerPen::convertPointFromLayer(*layer, dots[0]->point());
            const QPointF second = GX3LayerPen::convertPointFromLayer(*layer, dots[1]->point());

            const std::function<void()> undo = edit.apply(*layer, dots);
            // The frame has to change with the path's bounds, or the old points would be squeezed
            // into it. Moving the third point to (60, 80) makes the path 60 by 80, so the upright
            // frame must become (300, 200, 120, 160) for s to stay at (300, 200) and a at (320,
            // 240).
            EXPECT_NE(layer->bounds(), frame);
            // A turned frame turns about its centre, and the centre shifts when the size changes,
            // so keeping the corner alone would move the drawing.
            expectPenPoint(GX3LayerPen::convertPointFromLayer(*layer, dots[0]->point()), start, 1e-6);
            expectPenPoint(GX3LayerPen::convertPointFromLayer(*layer, dots[1]->point()), second, 1e-6);

            undo();
            // This compares objects and their order and would not notice a point left at the wrong
            // place; the frame check after it can, as the bounds depend on the positions.
            EXPECT_EQ(GX3LayerPen::splineDots(*layer), dots);
            expectPenRect(layer->bounds(), frame, 1e-6);
        }
    }
}

TEST(GX3LayerPenEditingTest, RemovingTheLastEntryDoesNotRefit)
{
    const PenDotList dots = openPath();
    auto layer = penLayer(dots);
    const QRectF frame = layer->bounds();
    layer->setOriginPoint({500, 500});
    // The path shrinks from 40 to 30 wide, yet the frame keeps its size and its new position.
    GX3LayerPen::removeLastPenSegment(*layer, dots[3].get(), 3);
    EXPECT_EQ(GX3LayerPen::splineDots(*layer).size(), 3);
    EXPECT_EQ(layer->bounds(), QRectF(QPointF(500, 500), frame.size()));

    // Its inverse, the insertion, invalidates the layer.
    layer->styleUnit2D()->setCacheValid(true);
    GX3LayerPen::insertPenSegment(*layer, dots[3], 3);
    EXPECT_EQ(GX3LayerPen::splineDots(*layer), dots);
    EXPECT_FALSE(layer->cacheValid());
}

TEST(GX3LayerPenEditingTest, ReversingAClosedPathTwiceRestoresIt)
{
    Dots names;
    const PenDotList dots = names.make(QStringLiteral("S a b c S"));
    auto layer = penLayer(dots);
    const QRectF frame = layer->bounds();
    GX3LayerPen::reverseDots(*layer, {names.dot(QStringLiteral("s"))});
    GX3LayerPen::reverseDots(*layer, {names.dot(QStringLiteral("s"))});
    EXPECT_EQ(names.describe(GX3LayerPen::splineDots(*layer)), QStringLiteral("S a b c S"));
    EXPECT_EQ(layer->bounds(), frame);
    const PenDot a = names.dot(QStringLiteral("a"));
    // Points made by Dots have their first control point at (-1, 2) from the point. Two swaps put
    // it back; a single one would leave the other handle here.
    expectPenPoint(a->controlPoint1(), a->point() + QPointF(-1, 2));
}

TEST(GX3LayerPenEditingTest, OtherLayersIgnorePenEditsButInsertionInvalidates)
{
    auto layer = nonPenLayer();
    // The layer's cacheValid() follows the flag of its 2D style, so setting it here lets the
    // checks below tell an ignored edit from one that invalidates.
    layer->styleUnit2D()->setCacheValid(true);
    const PenDot dot = penDot(1, 1);

    EXPECT_TRUE(GX3LayerPen::splineDots(*layer).isEmpty());
    GX3LayerPen::setSplineDots(*layer, {dot});
    EXPECT_EQ(GX3LayerPen::prevToDot(*layer, dot.get()), nullptr);
    EXPECT_EQ(GX3LayerPen::nextToDot(*layer, dot.get()), nullptr);
    EXPECT_EQ(GX3LayerPen::startDotForDot(*layer, dot.get()), nullptr);
    EXPECT_EQ(GX3LayerPen::endDotForDot(*layer, dot.get()), nullptr);
    EXPECT_EQ(GX3LayerPen::indexOfPenSegment(*layer, dot.get()), GX3LayerPen::kPenNotFound);
    EXPECT_FALSE(GX3LayerPen::dotsForPathIndex(*layer, 0).has_value());
    EXPECT_EQ(GX3LayerPen::removePenSegment(*layer, dot.get(), true), GX3LayerPen::kPenNotFound);
    GX3LayerPen::removeLastPenSegment(*layer, dot.get(), 0);
    GX3LayerPen::replacePenSegment(*layer, dot.get(), penDot(2, 2));
    // The point is handed over directly, yet it must not be moved when the layer has no pen path;
    // its position is checked below.
    GX3LayerPen::movePenSegment(*layer, dot, {50, 50}, 0, false, false);
    GX3LayerPen::reverseDots(*layer, {dot});
    EXPECT_TRUE(GX3LayerPen::pickDot(*layer, {1, 1}, 5, true).isEmpty());
    EXPECT_TRUE(GX3LayerPen::pickDotInRect(*layer, QRectF(0, 0, 5, 5)).isEmpty());
    EXPECT_TRUE(GX3LayerPen::intersectPathWithRect(*layer, QRectF(0, 0, 5, 5)).isEmpty());
    EXPECT_TRUE(GX3LayerPen::pickPath(*layer, {1, 1}).isEmpty());
    EXPECT_EQ(dot->point(), QPointF(1, 1));
    EXPECT_EQ(layer->bounds(), QRectF(0, 0, 10, 10));
    EXPECT_TRUE(layer->cacheValid());

    // Insertion has no path to put the point in and still clears the cache flag, unlike the calls
    // above; the frame stays as it is.
    GX3LayerPen::addPenSegment(*layer, dot);
    EXPECT_FALSE(layer->cacheValid());
    EXPECT_EQ(layer->bounds(), QRectF(0, 0, 10, 10));
}

} // namespace
