/*
 * Checks GXSplines, a grid of draggable points kept either in one middle list or in a pair of
 * upper and lower lists. The table-driven tests build a preset for a transform kind, apply one
 * operation and compare the outcome with points worked out by hand; listsOf takes the snapshots
 * and expectNear compares them. In a curve grid, index 0 is the first node and 1 its right handle,
 * followed by pairs of left handle and node, so n strips take 2n + 2 points per side. The right
 * handles of inner nodes are not stored: they are the left handles mirrored through the node.
 */
#include "Sources/Core3/Envelope/GXSplines.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Single-precision thirds, as the curve preset stores them.
double f(double value)
{
    // Leaves only the digits a float can hold: 100.0f / 3 is about 33.3333321, not 33.3333333.
    // That gap is over 1e-6, so thirds computed in double precision would miss the 1e-9 tolerance
    // of expectNear.
    return double(float(value));
}

// An empty vector stands for a list the grid does not have. In a curve grid, equal indexes in up
// and down belong to the same place along the curve.
struct Lists
{
    std::vector<QPointF> middle;
    std::vector<QPointF> up;
    std::vector<QPointF> down;
};

// Everything a grid holds, read through its point accessors (the archive
// only says which lists exist).
Lists listsOf(const GXSplines& grid)
{
    Lists lists;
    const quint32 count = grid.countPoints();
    // numPoint returns a zero point for a list that does not exist, which looks just like a real
    // point at the origin. The archive keys settle which lists are read.
    const QVariantMap archive = grid.saveData();
    for (quint32 i = 0; i < count; ++i) {
        if (archive.contains(key_transformMiddleSpline))
            lists.middle.push_back(grid.numPoint(i));
        // The upper key stands for both sides, as a curve grid holds them as a pair of equal
        // length.
        if (archive.contains(key_transformUpSpline)) {
            lists.up.push_back(grid.numPoint(i, true));
            lists.down.push_back(grid.numPoint(i, false));
        }
    }
    return lists;
}

// Counts the grid's change signals.
struct ChangeCounter
{
    explicit ChangeCounter(GXSplines* grid)
    {
        // The lambda keeps this object's address and the connection lasts as long as the grid, so
        // the counter must stay alive and in place while the grid can still emit. Create it after
        // the setup, or the setup's own changes may be counted too.
        QObject::connect(grid, &GXSplines::gridChanged, grid, [this] { ++count; });
    }
    int count = 0;
};

void expectNear(const std::vector<QPointF>& actual, const std::vector<QPointF>& expected, const char* what)
{
    // A failed ASSERT returns from this helper only, which keeps the loop from indexing past the
    // shorter vector; the calling test carries on with its next check.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i) {
        // Wide enough for rounding in double arithmetic such as 2 * node - handle, yet far below
        // the spacing of floats near 33, about 4e-6, so a third rounded another way still fails.
        EXPECT_NEAR(actual[i].x(), expected[i].x(), 1e-9) << what << " point " << i;
        EXPECT_NEAR(actual[i].y(), expected[i].y(), 1e-9) << what << " point " << i;
    }
}

// Suits one side of an undragged curve grid, where nodes and handles share the same height.
std::vector<QPointF> atY(const std::vector<double>& xs, double y)
{
    std::vector<QPointF> points;
    for (double x : xs)
        points.emplace_back(x, y);
    return points;
}

// x positions of a 3-strip grid over a width of 300.
const std::vector<double> threeStripXs = {0, f(100.0f / 3), f(100.0f - 100.0f / 3), 100, f(200.0f - 100.0f / 3),
                                          200, f(300.0f - 100.0f / 3), 300};

} // namespace

// ---- Presets ---------------------------------------------------------------------

TEST(GXSplinesTest, PresetsPerKind)
{
    // make is called inside the loop, so a failure while building the grid is reported under its
    // case name. countSpline is the number of strips and is 0 for presets that fill only the
    // middle list.
    struct Case
    {
        const char* name;
        std::function<std::shared_ptr<GXSplines>()> make;
        quint32 countSpline;
        Lists expected;
    };
    // Frame corners go row by row, not around the outline. For one line, indexes 0 to 2 are the
    // left edge, 3 and 4 the handles at the thirds and 5 to 7 the right edge; a height of 90 puts
    // the centre points at y = 45. The curve's upper list lies at the full height and its lower
    // list at 0. The factory turns 0 strips into 1, while the constructor takes 0 as it is and
    // yields an empty grid.
    const std::vector<Case> cases = {
        {"frame", [] { return GXSplines::splinesWithTransform(18, QSizeF(300, 100)); }, 0,
         {{{0, 0}, {300, 0}, {0, 100}, {300, 100}}, {}, {}}},
        {"one line", [] { return GXSplines::splinesWithTransform(20, QSizeF(300, 90)); }, 0,
         {{{0, 0}, {0, 45}, {0, 90}, {100, 45}, {200, 45}, {300, 0}, {300, 45}, {300, 90}}, {}, {}}},
        {"along a line", [] { return GXSplines::splinesWithTransform(21, QSizeF(300, 90)); }, 0,
         {{{0, 0}, {100, 0}, {200, 0}, {300, 0}}, {}, {}}},
        {"curve, one strip by default", [] { return GXSplines::splinesWithTransform(19, QSizeF(300, 100)); }, 1,
         {{}, atY({0, 100, 200, 300}, 100), atY({0, 100, 200, 300}, 0)}},
        {"curve, 0 strips means 1", [] { return GXSplines::splinesWithTransform(19, QSizeF(300, 100), 0); }, 1,
         {{}, atY({0, 100, 200, 300}, 100), atY({0, 100, 200, 300}, 0)}},
        {"curve, three strips", [] { return GXSplines::splinesWithTransform(19, QSizeF(300, 100), 3); }, 3,
         {{}, atY(threeStripXs, 100), atY(threeStripXs, 0)}},
        {"curve made with 0 strips directly is empty",
         [] { return std::make_shared<GXSplines>(19, QSizeF(300, 100), 0u); }, 0, {}},
        {"random jitter has no grid", [] { return GXSplines::splinesWithTransform(22, QSizeF(300, 100)); }, 0, {}},
        {"factor kind has no grid", [] { return GXSplines::splinesWithTransform(5, QSizeF(300, 100)); }, 0, {}},
        {"zero size collapses onto the origin", [] { return GXSplines::splinesWithTransform(18, QSizeF(0, 0)); }, 0,
         {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<GXSplines> grid = c.make();
        EXPECT_EQ(grid->countSpline(), c.countSpline);
        // A grid has either the middle list or the curve lists, so the longer one gives the count.
        // An upper and a lower point at the same index count as one.
        const quint32 expectedCount = quint32(std::max(c.expected.middle.size(), c.expected.up.size()));
        EXPECT_EQ(grid->countPoints(), expectedCount);
        const Lists lists = listsOf(*grid);
        expectNear(lists.middle, c.expected.middle, "middle");
        expectNear(lists.up, c.expected.up, "up");
        expectNear(lists.down, c.expected.down, "down");
    }
}

// Two strips over a width of 90 are 45 wide each, with handles a third of that, 15, from their
// node: 10, 25, 40, 55, 85, 100. The upper list takes the larger y, 20 + 30 = 50, and the lower
// list the rectangle's own y, 20.
TEST(GXSplinesTest, CurvePresetOverAnOffsetRectangle)
{
    GXSplines grid;
    ASSERT_TRUE(grid.initHVCURVEWithRect(QRectF(10, 20, 90, 30), 2));
    const std::vector<double> xs = {10, f(10.0f + 15.0f), f(55.0f - 15.0f), 55, f(100.0f - 15.0f), 100};
    expectNear(listsOf(grid).up, atY(xs, 50), "up");
    expectNear(listsOf(grid).down, atY(xs, 20), "down");

    // Asking for zero strips fails and also clears the six points per side set above. This differs
    // from a refused loadData, which leaves the grid as it was.
    EXPECT_FALSE(grid.initHVCURVEWithRect(QRectF(0, 0, 10, 10), 0));
    EXPECT_EQ(grid.countSpline(), 0u);
    EXPECT_EQ(grid.countPoints(), 0u);
    EXPECT_TRUE(grid.allDotsArray().isEmpty());
}

// getPoints gives the four Bézier points of one strip for both sides. For a strip that starts at
// an inner node it has to rebuild the right handle from the stored left one: strip 1 gets 2 * 100
// - 66.667 = 133.333.
TEST(GXSplinesTest, StripControlPoints)
{
    const auto grid = GXSplines::splinesWithTransform(19, QSizeF(300, 100), 3);
    std::array<QPointF, 4> up;
    std::array<QPointF, 4> down;

    ASSERT_TRUE(grid->getPoints(up, down, 1));
    // Node 1, its mirrored right handle, node 2's left handle, node 2.
    const std::vector<double> xs = {100, 2 * 100 - threeStripXs[2], threeStripXs[4], 200};
    expectNear({up.begin(), up.end()}, atY(xs, 100), "up");
    expectNear({down.begin(), down.end()}, atY(xs, 0), "down");
    // Compares with a plain number, because the expected list above is itself computed by the
    // mirror formula. The tolerance is loose to match the four decimals written here.
    EXPECT_NEAR(up[1].x(), 133.3333, 1e-3);

    // Node 0 has no left handle to mirror, so strip 0 uses the right handle stored at index 1.
    ASSERT_TRUE(grid->getPoints(up, down, 0));
    expectNear({up.begin(), up.end()}, atY({0, threeStripXs[1], threeStripXs[2], 100}, 100), "strip 0");

    // There is no strip past the last node.
    EXPECT_FALSE(grid->getPoints(up, down, 3));
    EXPECT_FALSE(GXSplines().getPoints(up, down, 0));
}

// Reading past a list does not fail, so a caller cannot tell a bad index from a point at the
// origin. Writing does report it: changePoint returns false when the list or the index does not
// exist.
TEST(GXSplinesTest, PointsOutsideTheListsReadAsZeroAndAreNotWritten)
{
    const auto frame = GXSplines::splinesWithTransform(18, QSizeF(10, 10));
    EXPECT_EQ(frame->numPoint(3), QPointF(10, 10));
    EXPECT_EQ(frame->numPoint(4), QPointF());
    EXPECT_EQ(frame->numPoint(0, true), QPointF()); // no upper list
    EXPECT_FALSE(frame->changePoint(QPointF(1, 1), 0, true));

    const auto curve = GXSplines::splinesWithTransform(19, QSizeF(10, 10));
    // Without a side argument numPoint reads the middle list, which a curve grid lacks, even
    // though its upper list does have a point 0, at (0, 10).
    EXPECT_EQ(curve->numPoint(0), QPointF());
    EXPECT_EQ(curve->numPoint(4, true), QPointF());
    EXPECT_FALSE(curve->changePoint(QPointF(1, 1), 4, false));
    EXPECT_TRUE(curve->changePoint(QPointF(1, 1), 3, false));
    EXPECT_EQ(curve->numPoint(3, false), QPointF(1, 1));
}

// setOneSpline takes points and accepts an empty list as a way to clear the grid. setUpSpline
// takes text such as {0, 1} for each point and refuses empty lists.
TEST(GXSplinesTest, SetOneSplineAndSetUpSpline)
{
    GXSplines grid;
    grid.setOneSpline({{1, 2}, {3, 4}, {5, 6}});
    EXPECT_EQ(grid.countPoints(), 3u);
    EXPECT_EQ(grid.countSpline(), 0u);
    EXPECT_EQ(grid.numPoint(2), QPointF(5, 6));
    grid.setOneSpline({});
    EXPECT_EQ(grid.countPoints(), 0u);
    EXPECT_TRUE(grid.allDotsArray().isEmpty());

    const QStringList four = {"{0, 1}", "{2, 1}", "{4, 1}", "{6, 1}"};
    // Refused in turn: lists of unequal length, equal lists of three points, and empty lists. With
    // 2n + 2 points per side and at least one strip, four is the shortest length that fits. The
    // grid has to be still empty after these calls.
    EXPECT_FALSE(grid.setUpSpline(four, {"{0, 0}", "{2, 0}"}));
    EXPECT_FALSE(grid.setUpSpline({"{0, 0}", "{1, 0}", "{2, 0}"}, {"{0, 0}", "{1, 0}", "{2, 0}"}));
    EXPECT_FALSE(grid.setUpSpline({}, {}));
    EXPECT_EQ(grid.countPoints(), 0u);

    EXPECT_TRUE(grid.setUpSpline(four, {"{0, 0}", "{2, 0}", "{4, 0}", "{6, 0}"}));
    EXPECT_EQ(grid.countSpline(), 1u);
    EXPECT_EQ(grid.countPoints(), 4u);
    EXPECT_EQ(grid.numPoint(2, true), QPointF(4, 1));
    EXPECT_EQ(grid.numPoint(0), QPointF()); // the middle list went away
}

// ---- Handles ---------------------------------------------------------------------

TEST(GXSplinesTest, HandleLists)
{
    // The tag of a stored handle is its index in the list, and the side fixes y in this preset, so
    // x and tag are enough to describe one.
    const auto up = [](double x, qint64 tag) { return GXDot(GXDot::DT_SPLINEUP, QPointF(x, 100), tag); };
    const auto down = [](double x, qint64 tag) { return GXDot(GXDot::DT_SPLINEDOWN, QPointF(x, 0), tag); };
    const std::vector<double>& x = threeStripXs;

    struct Case
    {
        const char* name;
        std::shared_ptr<GXSplines> grid;
        QList<GXDot> expected;
    };
    // Handles are compared by position, so their order counts: each index gives its upper handle,
    // then its lower one, and the mirrored pair follows directly after its inner node. A mirrored
    // handle carries the index of the left handle it comes from, not that of the node: node 1 is
    // index 3, but its mirrored handles have tag 2 and x = 2 * 100 - 66.667 = 133.333. Three
    // strips thus give 16 stored and 4 mirrored handles.
    const std::vector<Case> cases = {
        {"frame: one middle handle per point",
         GXSplines::splinesWithTransform(18, QSizeF(300, 100)),
         {GXDot(64, {0, 0}, 0), GXDot(64, {300, 0}, 1), GXDot(64, {0, 100}, 2), GXDot(64, {300, 100}, 3)}},
        {"one strip: eight handles, none mirrored",
         GXSplines::splinesWithTransform(19, QSizeF(300, 100)),
         {up(0, 0), down(0, 0), up(100, 1), down(100, 1), up(200, 2), down(200, 2), up(300, 3), down(300, 3)}},
        {"three strips: mirrored right handles of nodes 1 and 2",
         GXSplines::splinesWithTransform(19, QSizeF(300, 100), 3),
         {up(x[0], 0), down(x[0], 0), up(x[1], 1), down(x[1], 1),
          up(x[2], 2), down(x[2], 2), up(x[3], 3), down(x[3], 3),
          up(x[4], 4), down(x[4], 4), up(x[5], 5), down(x[5], 5),
          GXDot(GXDot::DT_SPLINEDOPUP, {2 * x[3] - x[2], 100}, 2),
          GXDot(GXDot::DT_SPLINEDOPDOWN, {2 * x[3] - x[2], 0}, 2),
          up(x[6], 6), down(x[6], 6), up(x[7], 7), down(x[7], 7),
          GXDot(GXDot::DT_SPLINEDOPUP, {2 * x[5] - x[4], 100}, 4),
          GXDot(GXDot::DT_SPLINEDOPDOWN, {2 * x[5] - x[4], 0}, 4)}},
        {"empty grid: no handles", std::make_shared<GXSplines>(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<GXDot> dots = c.grid->allDotsArray();
        ASSERT_EQ(dots.size(), c.expected.size());
        for (qsizetype i = 0; i < dots.size(); ++i) {
            EXPECT_EQ(dots[i].orientation(), c.expected[i].orientation()) << i;
            EXPECT_EQ(dots[i].tag(), c.expected[i].tag()) << i;
            EXPECT_NEAR(dots[i].point().x(), c.expected[i].point().x(), 1e-9) << i;
            EXPECT_NEAR(dots[i].point().y(), c.expected[i].point().y(), 1e-9) << i;
            EXPECT_TRUE(dots[i].isSplineDot());
        }
    }
}

// A drag either moves the handle together with the points tied to it, or is refused and changes
// nothing. Which points are tied depends on the kind, so each kind has its own group of cases.
TEST(GXSplinesTest, DragConstraintsPerKind)
{
    // One expected point after the drag: list 'm', 'u' or 'd', index, and the
    // point as an offset from where it was (or an absolute position).
    struct Change
    {
        char list;
        quint32 index;
        QPointF value;
        // False where the expected position is written out in full, as for a mirrored handle,
        // whose drop point ends up reflected in the stored left handle.
        bool isOffset = true;
    };
    // dot holds the drop position, not the distance moved. strips matters only for the curve kind,
    // and changes stays empty for a refused drag.
    struct Case
    {
        const char* name;
        qint32 kind;
        quint32 strips;
        GXDot dot;
        bool accepted;
        std::vector<Change> changes;
    };
    // Drop points of the offset cases are the preset position plus this vector: the lower point of
    // curve node 1 goes from (100, 0) to (110, 5). The unequal parts would show up a swap of x and
    // y.
    const QPointF d(10, 5);
    // As the outcomes show, orientation 64 acts on the middle list, 68 on the upper and 72 on the
    // lower one, while 84 and 88 are their mirrored counterparts. A curve node takes its stored
    // handle along; as both shift by d, the mirrored handle shifts by d too. Dropping the mirrored
    // handle of node 1 at (150, 120) stores 2 * 100 - 150 = 50 and 2 * 100 - 120 = 80 at index 2.
    // In one line, an edge end moves the opposite end by -d, so P1 remains the midpoint: (10, 5)
    // and (-10, 85) still average to (0, 45).
    const std::vector<Case> cases = {
        // Horizontal-vertical curve, three strips over (300, 100).
        {"curve node 0 carries its right handle", 19, 3, GXDot(68, QPointF(10, 105), 0), true,
         {{'u', 0, d}, {'u', 1, d}}},
        {"curve node 1 carries its left handle", 19, 3, GXDot(72, QPointF(110, 5), 3), true,
         {{'d', 3, d}, {'d', 2, d}}},
        {"curve last node", 19, 3, GXDot(68, QPointF(310, 105), 7), true, {{'u', 7, d}, {'u', 6, d}}},
        {"curve stored right handle of node 0 alone", 19, 3, GXDot(68, QPointF(50, 150), 1), true,
         {{'u', 1, QPointF(50, 150), false}}},
        {"curve stored left handle alone", 19, 3, GXDot(72, QPointF(60, -20), 2), true,
         {{'d', 2, QPointF(60, -20), false}}},
        {"mirrored handle of node 1 sets the left handle", 19, 3, GXDot(84, QPointF(150, 120), 2), true,
         {{'u', 2, QPointF(2 * 100 - 150, 2 * 100 - 120), false}}},
        {"mirrored lower handle of node 2", 19, 3, GXDot(88, QPointF(250, -30), 4), true,
         {{'d', 4, QPointF(2 * 200 - 250, 2 * 0 + 30), false}}},
        {"mirrored handle with a node's tag is refused", 19, 3, GXDot(84, QPointF(1, 1), 3), false, {}},
        {"mirrored handle of node 0 is refused", 19, 3, GXDot(84, QPointF(1, 1), 0), false, {}},
        {"curve middle handle is refused", 19, 3, GXDot(64, QPointF(1, 1), 0), false, {}},
        {"curve handle past the list is refused", 19, 3, GXDot(68, QPointF(1, 1), 8), false, {}},
        {"negative tag is refused", 19, 3, GXDot(68, QPointF(1, 1), -1), false, {}},
        {"curve handle of an unknown orientation is refused", 19, 3, GXDot(4, QPointF(1, 1), 0), false, {}},
        // One line, preset over (300, 90).
        {"one line P0 mirrors P2", 20, 0, GXDot(64, QPointF(10, 5), 0), true, {{'m', 0, d}, {'m', 2, -d}}},
        {"one line P1 carries its edge and handle", 20, 0, GXDot(64, QPointF(10, 50), 1), true,
         {{'m', 1, d}, {'m', 0, d}, {'m', 2, d}, {'m', 3, d}}},
        {"one line P2 mirrors P0", 20, 0, GXDot(64, QPointF(10, 95), 2), true, {{'m', 2, d}, {'m', 0, -d}}},
        {"one line P3 alone", 20, 0, GXDot(64, QPointF(110, 50), 3), true, {{'m', 3, d}}},
        {"one line P4 alone", 20, 0, GXDot(64, QPointF(210, 50), 4), true, {{'m', 4, d}}},
        {"one line P5 mirrors P7", 20, 0, GXDot(64, QPointF(310, 5), 5), true, {{'m', 5, d}, {'m', 7, -d}}},
        {"one line P6 carries its edge and handle", 20, 0, GXDot(64, QPointF(310, 50), 6), true,
         {{'m', 6, d}, {'m', 4, d}, {'m', 5, d}, {'m', 7, d}}},
        {"one line P7 mirrors P5", 20, 0, GXDot(64, QPointF(310, 95), 7), true, {{'m', 7, d}, {'m', 5, -d}}},
        {"one line upper handle is refused", 20, 0, GXDot(68, QPointF(1, 1), 0), false, {}},
        {"one line tag 8 is refused", 20, 0, GXDot(64, QPointF(1, 1), 8), false, {}},
        // Along a line, preset over (300, 90).
        {"base start carries its handle", 21, 0, GXDot(64, QPointF(10, 5), 0), true, {{'m', 0, d}, {'m', 1, d}}},
        {"base end carries its handle", 21, 0, GXDot(64, QPointF(310, 5), 3), true, {{'m', 3, d}, {'m', 2, d}}},
        {"base handle 1 alone", 21, 0, GXDot(64, QPointF(110, 5), 1), true, {{'m', 1, d}}},
        {"base handle 2 alone", 21, 0, GXDot(64, QPointF(210, 5), 2), true, {{'m', 2, d}}},
        {"base tag 4 is refused", 21, 0, GXDot(64, QPointF(1, 1), 4), false, {}},
        // Frame, preset over (300, 90).
        {"frame corner alone", 18, 0, GXDot(64, QPointF(310, 95), 3), true, {{'m', 3, d}}},
        {"frame tag 4 is refused", 18, 0, GXDot(64, QPointF(1, 1), 4), false, {}},
        {"frame lower handle is refused", 18, 0, GXDot(72, QPointF(1, 1), 0), false, {}},
        // Kinds without a grid.
        {"no grid, no handle", 5, 0, GXDot(64, QPointF(1, 1), 0), false, {}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The drop points in the table rest on these sizes. With a height of 90 the centre of one
        // line is at 45, which is why its P1 is dropped at y = 50.
        const QSizeF size = c.kind == 19 ? QSizeF(300, 100) : QSizeF(300, 90);
        const auto grid = GXSplines::splinesWithTransform(c.kind, size, c.strips);
        const Lists before = listsOf(*grid);
        // Starts as a copy of the whole grid, so a point that moves without being listed in
        // changes makes the case fail.
        Lists expected = before;
        for (const Change& change : c.changes) {
            std::vector<QPointF>& list =
                change.list == 'm' ? expected.middle : change.list == 'u' ? expected.up : expected.down;
            // Stops on a mistyped index in the table before it is used to write into the vector.
            ASSERT_LT(change.index, list.size());
            list[change.index] = change.isOffset ? list[change.index] + change.value : change.value;
        }
        ChangeCounter changed(grid.get());
        EXPECT_EQ(grid->setDot(c.dot, c.kind), c.accepted);
        // One signal per accepted drag, however many points it moves; P1 of one line moves four.
        EXPECT_EQ(changed.count, c.accepted ? 1 : 0);
        const Lists after = listsOf(*grid);
        expectNear(after.middle, expected.middle, "middle");
        expectNear(after.up, expected.up, "up");
        expectNear(after.down, expected.down, "down");
    }
}

// The drop reaches the grid only as a new left handle, so the position shown must come back from
// mirroring twice: (140, 130) is stored as (60, 70), and 200 - 60 and 200 - 70 give (140, 130)
// again.
TEST(GXSplinesTest, DraggingTheMirroredHandleLeavesTheNode)
{
    const auto grid = GXSplines::splinesWithTransform(19, QSizeF(300, 100), 3);
    const QPointF q(140, 130);
    // The tag names the left handle at index 2. Its node is at index 3, which the next check
    // reads.
    ASSERT_TRUE(grid->setDot(GXDot(GXDot::DT_SPLINEDOPUP, q, 2), 19));
    EXPECT_EQ(grid->numPoint(3, true), QPointF(100, 100));
    // The shown right handle is where it was dropped.
    const QList<GXDot> dots = grid->allDotsArray();
    const auto mirrored = std::find_if(dots.begin(), dots.end(), [](const GXDot& dot) {
        return dot.orientation() == GXDot::DT_SPLINEDOPUP && dot.tag() == 2;
    });
    // Has to stop the test here, as the end iterator must not be dereferenced below.
    ASSERT_NE(mirrored, dots.end());
    EXPECT_EQ(mirrored->point(), q);
}

// The kind passed to transformAllDots, not the one the grid was built with, selects the lists to
// move. A curve grid moved as a frame therefore stays put, since it has no middle points.
TEST(GXSplinesTest, MovingWithTheLayer)
{
    const QTransform move = QTransform::fromTranslate(10, 20);
    struct Case
    {
        qint32 presetKind;
        quint32 strips;
        qint32 moveKind;
        bool moves;
    };
    const std::vector<Case> cases = {
        {18, 0, 18, true}, {19, 3, 19, true}, {20, 0, 20, true}, {21, 0, 21, true},
        {18, 0, 5, false}, {19, 3, 18, false}, // the frame kind moves middle points only
        {20, 0, 22, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.presetKind << " moved as " << c.moveKind);
        const auto grid = GXSplines::splinesWithTransform(c.presetKind, QSizeF(300, 100), c.strips);
        Lists expected = listsOf(*grid);
        // When nothing should move, expected remains the untouched snapshot, so the same
        // comparisons cover both outcomes.
        if (c.moves)
            for (auto* list : {&expected.middle, &expected.up, &expected.down})
                for (QPointF& point : *list)
                    point = move.map(point);
        grid->transformAllDots(move, c.moveKind);
        const Lists after = listsOf(*grid);
        expectNear(after.middle, expected.middle, "middle");
        expectNear(after.up, expected.up, "up");
        expectNear(after.down, expected.down, "down");
    }
}

// ---- Guide lines and pick area -------------------------------------------------

TEST(GXSplinesTest, GuideLinesPerKind)
{
    using E = BezierPathElement;
    // lines and controlElements are separate expectations because a frame has guide lines but no
    // control lines.
    struct Case
    {
        const char* name;
        std::shared_ptr<GXSplines> grid;
        qint32 kind;
        std::vector<BezierPath::Element> lines;   // empty: nothing
        qsizetype controlElements;                // -1: nothing
    };
    // The frame outline visits the corners as 0, 1, 3, 2 and returns to 0, because they are stored
    // row by row; taking them in index order would draw crossing lines. The control counts match
    // the guide lines without their curve: one line has ten elements, less two for the centre
    // curve, leaving 8.
    const std::vector<Case> cases = {
        {"frame quadrilateral", GXSplines::splinesWithTransform(18, QSizeF(30, 10)), 18,
         {{E::MoveTo, {QPointF(0, 0)}}, {E::LineTo, {QPointF(30, 0)}}, {E::LineTo, {QPointF(30, 10)}},
          {E::LineTo, {QPointF(0, 10)}}, {E::LineTo, {QPointF(0, 0)}}},
         -1},
        {"base curve and its handle lines", GXSplines::splinesWithTransform(21, QSizeF(30, 10)), 21,
         {{E::MoveTo, {QPointF(0, 0)}}, {E::CurveTo, {QPointF(10, 0), QPointF(20, 0), QPointF(30, 0)}},
          {E::MoveTo, {QPointF(0, 0)}}, {E::LineTo, {QPointF(10, 0)}},
          {E::MoveTo, {QPointF(20, 0)}}, {E::LineTo, {QPointF(30, 0)}}},
         4},
        {"one line edges, handles and centre curve", GXSplines::splinesWithTransform(20, QSizeF(30, 10)), 20,
         {{E::MoveTo, {QPointF(0, 0)}}, {E::LineTo, {QPointF(0, 10)}},
          {E::MoveTo, {QPointF(0, 5)}}, {E::LineTo, {QPointF(10, 5)}},
          {E::MoveTo, {QPointF(30, 0)}}, {E::LineTo, {QPointF(30, 10)}},
          {E::MoveTo, {QPointF(20, 5)}}, {E::LineTo, {QPointF(30, 5)}},
          {E::MoveTo, {QPointF(0, 5)}}, {E::CurveTo, {QPointF(10, 5), QPointF(20, 5), QPointF(30, 5)}}},
         8},
        {"kind without a grid", GXSplines::splinesWithTransform(18, QSizeF(30, 10)), 5, {}, -1},
        {"empty grid", std::make_shared<GXSplines>(), 18, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<BezierPath> lines = c.grid->additionalLinesForTransform(c.kind);
        // Asserting that both sides agree lets the block below skip the comparison when neither
        // has lines.
        ASSERT_EQ(lines.has_value(), !c.lines.empty());
        if (lines) {
            EXPECT_EQ(lines->elements(), c.lines);
        }
        const std::optional<BezierPath> control = c.grid->additionalControlLinesForTransform(c.kind);
        ASSERT_EQ(control.has_value(), c.controlElements >= 0);
        if (control) {
            EXPECT_EQ(control->elementCount(), c.controlElements);
        }
    }

    // Curve grid: two curves and four handle lines per strip, then both edges.
    const auto curve = GXSplines::splinesWithTransform(19, QSizeF(300, 100), 3);
    const std::optional<BezierPath> lines = curve->additionalLinesForTransform(19);
    ASSERT_TRUE(lines);
    // Each curve or line is one MoveTo and one drawing element, hence the factor 2: 3 strips * 2
    // curves * 2 = 12, 3 strips * 4 handle lines * 2 = 24, and 2 edges * 2 = 4, together 40.
    EXPECT_EQ(lines->elementCount(), 3 * 2 * 2 + 3 * 4 * 2 + 2 * 2);
    // The right edge comes last and ends on the upper side, at y = 100.
    const BezierPath::Element lastEdge = lines->element(lines->elementCount() - 1);
    EXPECT_EQ(lastEdge.points[0], QPointF(300, 100));
    const std::optional<BezierPath> control = curve->additionalControlLinesForTransform(19);
    ASSERT_TRUE(control);
    // Equals the handle line part of the sum above, 24, with neither curves nor edges.
    EXPECT_EQ(control->elementCount(), 3 * 4 * 2);
}

// Test points sit at least one unit off the outline, so the result does not hang on how a point
// exactly on it is treated. The base line has no area of its own and gets a band instead: with the
// line at y = 0, 29 is inside while 31 and -1 are outside.
TEST(GXSplinesTest, PickAreaPerKind)
{
    struct Case
    {
        const char* name;
        qint32 kind;
        quint32 strips;
        std::vector<QPointF> inside;
        std::vector<QPointF> outside;
    };
    // Presets over (300, 100).
    const std::vector<Case> cases = {
        {"frame", 18, 0, {{150, 50}, {1, 1}, {299, 99}}, {{-1, 50}, {150, 101}}},
        {"curve", 19, 3, {{150, 50}, {10, 90}, {290, 10}}, {{150, 101}, {301, 50}, {150, -1}}},
        {"one line", 20, 0, {{150, 50}, {1, 1}}, {{150, 101}, {-1, 50}}},
        {"band above the base line", 21, 0, {{150, 15}, {1, 29}}, {{150, 31}, {150, -1}, {301, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto grid = GXSplines::splinesWithTransform(c.kind, QSizeF(300, 100), c.strips);
        const std::optional<BezierPath> area = grid->pickedAreaForTransform(c.kind);
        ASSERT_TRUE(area);
        for (const QPointF& point : c.inside)
            EXPECT_TRUE(area->containsPoint(point)) << point.x() << ", " << point.y();
        for (const QPointF& point : c.outside)
            EXPECT_FALSE(area->containsPoint(point)) << point.x() << ", " << point.y();
    }
    // No area is given for a kind without a grid, even if the object holds points, nor for a known
    // kind when the grid is empty.
    EXPECT_FALSE(GXSplines::splinesWithTransform(18, QSizeF(300, 100))->pickedAreaForTransform(22));
    EXPECT_FALSE(GXSplines().pickedAreaForTransform(18));
}

// The address after the prefix changes from run to run, so only the start of the text and the
// number of handles, one per frame corner, are checked.
TEST(GXSplinesTest, DescriptionListsTheHandles)
{
    const auto grid = GXSplines::splinesWithTransform(18, QSizeF(30, 10));
    const QString text = grid->description();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<GXSplines: 0x")));
    EXPECT_EQ(text.count(QStringLiteral("<GXDot")), 4);
}

// ---- Archive ---------------------------------------------------------------------

TEST(GXSplinesTest, ArchiveRoundTrip)
{
    // The drag stores awkward numbers: tag 4 is the left handle of node 2 at (120, 100), so it
    // becomes about (239.6667, 200.00000025). Text with too few digits would lose part of that.
    auto edited = GXSplines::splinesWithTransform(19, QSizeF(300, 100), 5);
    edited->setDot(GXDot(GXDot::DT_SPLINEDOPUP, QPointF(1.0 / 3, -2.5e-7), 4), 19);
    // Adds a fraction that binary cannot hold exactly and a very large number.
    auto oddFrame = GXSplines::splinesWithTransform(18, QSizeF(0.1, 1e20));

    const std::vector<std::shared_ptr<GXSplines>> grids = {
        GXSplines::splinesWithTransform(18, QSizeF(300, 100)),
        GXSplines::splinesWithTransform(19, QSizeF(300, 100), 3),
        GXSplines::splinesWithTransform(20, QSizeF(300, 90)),
        GXSplines::splinesWithTransform(21, QSizeF(300, 90)),
        std::make_shared<GXSplines>(),
        edited,
        oddFrame,
    };
    for (size_t i = 0; i < grids.size(); ++i) {
        SCOPED_TRACE(i);
        const QVariantMap saved = grids[i]->saveData();
        // Read into a grid of another kind: the archive replaces it whole.
        const auto read = GXSplines::splinesWithTransform(20, QSizeF(7, 7));
        ASSERT_TRUE(read->loadData(saved));
        EXPECT_EQ(read->countSpline(), grids[i]->countSpline());
        EXPECT_EQ(read->countPoints(), grids[i]->countPoints());
        const Lists a = listsOf(*grids[i]);
        const Lists b = listsOf(*read);
        // Qt compares QPointF values approximately, so these three checks allow tiny differences.
        // The comparison of the two archives further down looks at the saved values themselves.
        EXPECT_EQ(a.middle, b.middle);
        EXPECT_EQ(a.up, b.up);
        EXPECT_EQ(a.down, b.down);
        EXPECT_EQ(read->saveData(), saved);
    }

    const QVariantMap empty = GXSplines().saveData();
    // Just the two counts: an empty grid writes no list keys, which is what listsOf relies on.
    EXPECT_EQ(empty.size(), 2);
    EXPECT_EQ(empty.value(key_transformCountSplines).toUInt(), 0u);
    EXPECT_EQ(empty.value(key_transformCountPoints).toUInt(), 0u);

    const QVariantMap curve = GXSplines::splinesWithTransform(19, QSizeF(300, 100), 3)->saveData();
    EXPECT_FALSE(curve.contains(key_transformMiddleSpline));
    EXPECT_EQ(curve.value(key_transformUpSpline).toList().size(), 8);
    // Points are archived as text. Index 3 is node 1, and whole numbers are written without
    // decimals.
    EXPECT_EQ(curve.value(key_transformUpSpline).toList().at(3).toString(), QStringLiteral("{100, 100}"));
}

// The reader is lenient about number and list types. It also accepts a point count of 0 beside
// curve lists, where one strip gives 2 * 1 + 2 = 4 points; a middle list without its count is
// refused in the damaged archive test.
TEST(GXSplinesTest, ArchiveReadsWhatOtherWritersProduce)
{
    // Counts as other number types, lists as string lists, and a curve grid
    // whose point count was never set (it follows from the strips).
    QVariantMap dict;
    dict.insert(key_transformCountSplines, qlonglong(1));
    dict.insert(key_transformCountPoints, 0.0);
    dict.insert(key_transformUpSpline, QStringList{"{0, 10}", "{1, 10}", "{2, 10}", "{3, 10}"});
    dict.insert(key_transformDownSpline, QStringList{"{0, 0}", "{1, 0}", "{2, 0}", "{3, 0}"});
    GXSplines grid;
    ASSERT_TRUE(grid.deserialize(dict, 1094.0));
    EXPECT_EQ(grid.countSpline(), 1u);
    EXPECT_EQ(grid.countPoints(), 4u);
    EXPECT_EQ(grid.numPoint(3, true), QPointF(3, 10));

    // Missing keys: an empty grid.
    ASSERT_TRUE(grid.loadData({}));
    EXPECT_EQ(grid.countPoints(), 0u);
}

// A refused archive must leave no trace: loadData and deserialize both return false, the points
// stay and no signal is sent.
TEST(GXSplinesTest, DamagedArchivesAreRefused)
{
    const QVariantList four = {"{0, 0}", "{1, 0}", "{0, 1}", "{1, 1}"};
    const QVariantList eight = {"{0, 1}", "{1, 1}", "{2, 1}", "{3, 1}", "{4, 1}", "{5, 1}", "{6, 1}", "{7, 1}"};
    // An invalid QVariant, written {} in the table, means that the key is left out, which is not
    // the same as storing an empty value.
    const auto middle = [&](QVariant countSplines, QVariant countPoints, QVariant list) {
        QVariantMap dict;
        if (countSplines.isValid())
            dict.insert(key_transformCountSplines, countSplines);
        if (countPoints.isValid())
            dict.insert(key_transformCountPoints, countPoints);
        if (list.isValid())
            dict.insert(key_transformMiddleSpline, list);
        return dict;
    };
    const auto curve = [&](QVariant countSplines, QVariant countPoints, QVariant up, QVariant down) {
        QVariantMap dict = middle(countSplines, countPoints, {});
        if (up.isValid())
            dict.insert(key_transformUpSpline, up);
        if (down.isValid())
            dict.insert(key_transformDownSpline, down);
        return dict;
    };

    struct Case
    {
        const char* name;
        QVariantMap dict;
    };
    // Counts and lists have to agree: 5 strips would need 12 points per side, not 8, and 2 strips
    // with 6 points add up but have no lists. Types are checked before values: the text 4 and the
    // value false, which QVariant could convert to the fitting 4 and 0, are still refused.
    // 4294967295 is the largest quint32, where arithmetic on the count could wrap around.
    const std::vector<Case> cases = {
        {"point count larger than the list", middle(0, 10, four)},
        {"point count much larger than the list", middle(0, 4294967295.0, four)},
        {"point count smaller than the list", middle(0, 2, four)},
        {"point count missing for a list", middle({}, {}, four)},
        {"strips with a middle list", middle(1, 4, four)},
        {"strip count larger than the lists", curve(5, 8, eight, eight)},
        {"point count larger than the curve lists", curve(3, 12, eight, eight)},
        {"upper list without a lower one", curve(3, 8, eight, {})},
        {"lower list without an upper one", curve(3, 8, {}, eight)},
        {"lists of different lengths", curve(3, 8, eight, four)},
        {"odd lists", curve(1, 3, QVariantList{"{0, 0}", "{1, 0}", "{2, 0}"},
                           QVariantList{"{0, 0}", "{1, 0}", "{2, 0}"})},
        {"middle and curve lists together", [&] {
             QVariantMap dict = curve(3, 8, eight, eight);
             dict.insert(key_transformMiddleSpline, eight);
             return dict;
         }()},
        {"counts without lists", middle(2, 6, {})},
        {"count as text", middle(0, QStringLiteral("4"), four)},
        {"count as a truth value", middle(false, 4, four)},
        {"negative count", middle(-1, 4, four)},
        {"fractional count", middle(0, 4.5, four)},
        {"count not a number", middle(0, std::nan(""), four)},
        {"list as text", middle(0, 4, QStringLiteral("{0, 0}"))},
        {"list as a dictionary", middle(0, 1, QVariantMap{{"a", "{0, 0}"}})},
        {"point as a number", middle(0, 4, QVariantList{"{0, 0}", 1.0, "{0, 1}", "{1, 1}"})},
        {"point as a list", middle(0, 2, QVariantList{"{0, 0}", QVariantList{1, 1}})},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a filled grid, so that a load which clears or partly overwrites it shows up
        // in the comparison below. An empty one would hide that.
        const auto grid = GXSplines::splinesWithTransform(21, QSizeF(30, 10));
        const QVariantMap before = grid->saveData();
        ChangeCounter changed(grid.get());
        // Both ways of reading run on the same grid, so the two checks after them cover the pair
        // together.
        EXPECT_FALSE(grid->loadData(c.dict));
        EXPECT_FALSE(grid->deserialize(c.dict, 1094.0));
        EXPECT_EQ(grid->saveData(), before); // refused whole: the grid is as it was
        EXPECT_EQ(changed.count, 0);
    }
}
