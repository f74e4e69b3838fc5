/*
 * Checks the data source that keeps pen points as one flat list and turns them into outlines. A
 * start point opens a sub-path, and the same point object standing again at its end closes it;
 * many tests turn on that rule. Lists are written as words, such as S a b S, where an upper-case
 * letter is a start and a repeated letter is the same object, and results are described back in
 * that form. Edits drop the cached outline, which is rebuilt when asked for, while replacing the
 * whole list leaves it alone. Conversion from Bezier paths, hit tests and archives build on the
 * same list.
 */
#include "Sources/Core3/Content/GX3PenDataSource.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Points the source makes get the next free letters.
struct PenSourceDots : core3test::PenDots
{
    PenSourceDots() : PenDots(Unnamed::Named) {}
};

// The path's elements in a short text form: "M x,y", "C c1 c2 end", "L x,y", "Z".
QString elementsOf(const BezierPath& path)
{
    QStringList out;
    const auto p = [](QPointF q) { return QStringLiteral("%1,%2").arg(q.x()).arg(q.y()); };
    for (const BezierPath::Element& e : path.elements()) {
        switch (e.type) {
        case BezierPathElement::MoveTo: out << QStringLiteral("M ") + p(e.points[0]); break;
        case BezierPathElement::LineTo: out << QStringLiteral("L ") + p(e.points[0]); break;
        case BezierPathElement::CurveTo:
            // The element holds the two handles first and the end point last, while curveTo in
            // these tests is given the end point first: curveTo({10, 0}, {1, 5}, {9, 5}) reads C
            // 1,5 9,5 10,0.
            out << QStringLiteral("C %1 %2 %3").arg(p(e.points[0]), p(e.points[1]), p(e.points[2]));
            break;
        case BezierPathElement::ClosePath: out << QStringLiteral("Z"); break;
        }
    }
    return out.join(QStringLiteral(" | "));
}

QStringList outlinesOf(const GXBezierPathArray& array)
{
    QStringList out;
    for (const BezierPath& path : array.array())
        out << elementsOf(path);
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Navigation

TEST(GX3PenDataSourceTest, NavigationAlongSubPaths)
{
    struct Case
    {
        const char* op; // next, prev, start, end
        const char* dot;
        bool cycle;
        const char* expected; // a letter, or "-" for nothing
    };
    // The list is a closed loop S a b c S followed by an open sub-path T d e. After c comes s when
    // cycling and nothing otherwise, although the repeat stands right behind c in the list.
    // Cycling has no effect on the open sub-path: e has no next and t no previous. The start of a
    // start point is nothing, and the end of the loop is c, the last distinct point, not the
    // repeat.
    const std::vector<Case> cases = {
        {"next", "c", true, "s"},  {"next", "c", false, "-"}, {"next", "s", false, "a"},
        {"next", "b", false, "c"}, {"next", "d", false, "e"}, {"next", "e", true, "-"},
        {"next", "x", true, "-"},  {"prev", "s", true, "c"},  {"prev", "s", false, "-"},
        {"prev", "t", true, "-"},  {"prev", "a", false, "s"}, {"prev", "d", true, "t"},
        {"prev", "x", true, "-"},  {"start", "b", false, "s"}, {"start", "c", false, "s"},
        {"start", "s", false, "-"}, {"start", "e", false, "t"}, {"start", "t", false, "-"},
        {"end", "a", false, "c"},  {"end", "c", false, "c"},  {"end", "s", false, "c"},
        {"end", "t", false, "e"},  {"end", "e", false, "e"},  {"end", "x", false, "-"},
    };
    for (const Case& c : cases) {
        PenSourceDots names;
        GX3PenDataSource source;
        source.setSplineDots(names.make(QStringLiteral("S a b c S T d e")));
        // x is created after the list was set and does not go into the source, so the table can
        // ask about a point the source does not know.
        const GXPenDot outsider = names.dot(QStringLiteral("x"));
        const GXDot_pt* dot = names.dot(QString::fromLatin1(c.dot)).get();
        (void)outsider;
        const QString op = QString::fromLatin1(c.op);
        GXPenDot result;
        if (op == QLatin1String("next"))
            result = source.nextToDot(dot, c.cycle);
        else if (op == QLatin1String("prev"))
            result = source.prevToDot(dot, c.cycle);
        else if (op == QLatin1String("start"))
            result = source.startDotForDot(dot);
        else
            result = source.endDotForDot(dot);
        const QString got = result ? names.describe({result}).toLower() : QStringLiteral("-");
        EXPECT_EQ(got, QString::fromLatin1(c.expected)) << c.op << " " << c.dot << " cycle " << c.cycle;
    }
}

TEST(GX3PenDataSourceTest, ClickingTheFirstPointAgainClosesTheSubPath)
{
    PenSourceDots names;
    GX3PenDataSource source(names.dot(QStringLiteral("S")));
    source.addDot(names.dot(QStringLiteral("a")));
    source.addDot(names.dot(QStringLiteral("b")));
    // The constructor and the two addDot calls leave three entries, so the index is 3 and the same
    // S object is appended as the closing repeat.
    source.insertDot(names.dot(QStringLiteral("S")), source.dotCount());
    EXPECT_EQ(names.describe(source.splineDots()), QStringLiteral("S a b S"));

    const GXDot_pt* s = names.dot(QStringLiteral("S")).get();
    const GXDot_pt* b = names.dot(QStringLiteral("b")).get();
    EXPECT_EQ(source.nextToDot(b, true).get(), s);
    EXPECT_EQ(source.nextToDot(b, false), nullptr);
    EXPECT_EQ(source.prevToDot(s, true).get(), b);
    // S stands at 0 and 3, and the search answers the first place. The repeat is looked up by its
    // index below.
    EXPECT_EQ(source.indexOfDot(s), 0);
    EXPECT_EQ(source.indexOfDot(nullptr), GX3PenDataSource::notFound);
    EXPECT_EQ(source.dotAtIndex(3).get(), s);
    EXPECT_EQ(source.dotAtIndex(4), nullptr);
    EXPECT_EQ(source.dotAtIndex(-1), nullptr);
}

// ---------------------------------------------------------------------------
// Editing

TEST(GX3PenDataSourceTest, InsertionKeepsTheSubPathStructure)
{
    struct Case
    {
        const char* before;
        const char* inserted; // upper case: a start point
        // May lie outside the list: 5 on the two entries S a and -1 both append.
        qsizetype index;
        const char* after;
    };
    // Closure has to survive edits. Putting S at 0 before A b c A makes a an ordinary point and
    // also swaps the repeat at the end for S, or the loop would close on a point that no longer
    // starts it. U at 4 in S a b S T c lands behind the finished loop, and T, now inside U's
    // sub-path, loses its start mark.
    const std::vector<Case> cases = {
        {"", "P", 0, "P"},
        {"S a", "b", 5, "S a b"},
        {"S a b", "S", 3, "S a b S"},          // the start again at the end closes
        {"S a b c S", "x", 2, "S a x b c S"},
        {"S a b c S", "x", 4, "S a b c x S"},  // between the last point and the repeat
        {"S a b c S T d", "x", 4, "S a b c x S T d"},
        {"A b c A", "S", 0, "S a b c S"},      // a new start takes over the closure
        {"S a b S T c", "U", 4, "S a b S U t c"},
        {"S a b S", "x", 0, "x S a b S"},      // an ordinary point never takes over a closure
        {"S a", "T", -1, "S a T"},
    };
    for (const Case& c : cases) {
        PenSourceDots names;
        GX3PenDataSource source;
        source.setSplineDots(names.make(QString::fromLatin1(c.before)));
        // For the closing case the name S yields the object already in the list. Closure rests on
        // that identity, not on equal coordinates.
        source.insertDot(names.dot(QString::fromLatin1(c.inserted)), c.index);
        EXPECT_EQ(names.describe(source.splineDots()), QString::fromLatin1(c.after))
            << c.before << " + " << c.inserted << " at " << c.index;
    }
}

TEST(GX3PenDataSourceTest, RemovalCutsOrKeepsClosure)
{
    struct Case
    {
        const char* before;
        const char* removed;
        // True keeps a loop closed around the gap; false cuts it open there.
        bool close;
        const char* after;
        // The index the point had, except when a loop is cut open and reordered; then it is the
        // number of entries left.
        qsizetype result;
    };
    constexpr qsizetype notFound = GX3PenDataSource::notFound;
    // Trace for S a b c S without b and not closed: the points behind the gap come first, then
    // those before it, and the repeat goes, giving C s a. c gets the start mark, s loses it, and
    // the result is the count 3, where b had index 2. With close set the order stays, S a c S, and
    // the result is that index 2. Cutting at s itself needs no reordering, so A b c answers 0. An
    // unknown x changes nothing and answers notFound.
    const std::vector<Case> cases = {
        {"S a b c S", "b", false, "C s a", 3},     // the loop opens at b
        {"S a b c S", "c", false, "S a b", 3},     // last point: the closure goes
        {"S a b c S", "b", true, "S a c S", 2},
        {"S a b c", "b", false, "S a C", 2},       // an open sub-path splits
        {"S a b c", "c", false, "S a b", 3},
        {"S a b c S", "s", true, "A b c A", 0},    // the next point takes the start
        {"S a b c S", "s", false, "A b c", 0},
        {"S a b c S", "a", false, "B c s", 3},
        {"S a b c d S", "c", false, "D s a b", 4},
        {"S a b c S T d", "b", false, "C s a T d", 5}, // an opened loop answers the count
        {"U y S a b c S", "b", false, "U y C s a", 5},
        {"S a b c S T d", "d", false, "S a b c S T", 6},
        {"S a b S T c", "t", true, "S a b S C", 4},
        {"S a S", "a", false, "S", 1},
        {"S", "s", false, "", 0},
        {"S S", "s", true, "", 0},
        {"S a", "x", false, "S a", notFound},
    };
    for (const Case& c : cases) {
        PenSourceDots names;
        GX3PenDataSource source;
        source.setSplineDots(names.make(QString::fromLatin1(c.before)));
        const GXPenDot removed = names.dot(QString::fromLatin1(c.removed));
        EXPECT_EQ(source.removeDot(removed.get(), c.close), c.result) << c.before << " - " << c.removed;
        EXPECT_EQ(names.describe(source.splineDots()), QString::fromLatin1(c.after))
            << c.before << " - " << c.removed << " close " << c.close;
    }
}

TEST(GX3PenDataSourceTest, ReinsertingARemovedStartRestoresTheClosedSubPath)
{
    PenSourceDots names;
    GX3PenDataSource source;
    const GXPenDotList original = names.make(QStringLiteral("S a b c S"));
    source.setSplineDots(original);
    const GXPenDot s = names.dot(QStringLiteral("S"));

    // Removing the start of a closed loop hands its role to a at both ends. The returned 0 is what
    // insertDot needs below to put S back, so the two methods must agree on the index.
    const qsizetype index = source.removeDot(s.get(), true);
    ASSERT_EQ(index, 0);
    EXPECT_EQ(names.describe(source.splineDots()), QStringLiteral("A b c A"));
    // The undo step: the removed point object goes back where it was.
    source.insertDot(s, index);
    EXPECT_EQ(names.describe(source.splineDots()), QStringLiteral("S a b c S"));
    // The lists hold shared pointers, so this compares objects: the original S has to stand at
    // both ends, not a copy.
    EXPECT_EQ(source.splineDots(), original);
}

TEST(GX3PenDataSourceTest, ReplaceAndRemoveAtIndex)
{
    PenSourceDots names;
    GX3PenDataSource source;
    source.setSplineDots(names.make(QStringLiteral("S a b S")));
    // S stands at both ends, and both places must change, or the sub-path would end on a point
    // that no longer starts it.
    source.replaceDot(names.dot(QStringLiteral("S")).get(), names.dot(QStringLiteral("R")));
    EXPECT_EQ(names.describe(source.splineDots()), QStringLiteral("R a b R"));
    source.replaceDot(names.dot(QStringLiteral("a")).get(), names.dot(QStringLiteral("x")));
    EXPECT_EQ(names.describe(source.splineDots()), QStringLiteral("R x b R"));
    source.replaceDot(names.dot(QStringLiteral("q")).get(), names.dot(QStringLiteral("y")));
    EXPECT_EQ(names.describe(source.splineDots()), QStringLiteral("R x b R"));

    // Index 3 is the closing repeat. Taking it away opens the sub-path and leaves its three
    // points. Index 7, tried next, lies beyond the list and has no effect.
    source.removeLastDot(nullptr, 3);
    EXPECT_EQ(names.describe(source.splineDots()), QStringLiteral("R x b"));
    source.removeLastDot(nullptr, 7);
    EXPECT_EQ(names.describe(source.splineDots()), QStringLiteral("R x b"));
}

TEST(GX3PenDataSourceTest, EveryEditInvalidatesOnceAndReplacingTheListDoesNot)
{
    PenSourceDots names;
    GX3PenDataSource source;
    source.setSplineDots(names.make(QStringLiteral("S a b")));
    int notifications = 0;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(GX3DataSourceChangedNotificationName, &source, &context,
                                                    [&](const Notification&) { ++notifications; });
    int changes = 0;
    QObject::connect(&source, &GX3DataSource::cacheValidChanged, &context, [&](bool) { ++changes; });

    // The edits build on one another, so their order matters: c makes S a b c, d at index 1 makes
    // S d a b c, and once d is gone index 3 is the last of four entries. Removing z finds nothing,
    // yet it is expected to invalidate and notify like the others.
    const std::vector<std::function<void()>> edits = {
        [&] { source.addDot(names.dot(QStringLiteral("c"))); },
        [&] { source.insertDot(names.dot(QStringLiteral("d")), 1); },
        [&] { source.removeDot(names.dot(QStringLiteral("d")).get(), true); },
        [&] { source.removeDot(names.dot(QStringLiteral("z")).get(), true); }, // not in the list
        [&] { source.removeLastDot(nullptr, 3); },
        [&] { source.replaceDot(names.dot(QStringLiteral("a")).get(), names.dot(QStringLiteral("e"))); },
    };
    for (size_t i = 0; i < edits.size(); ++i) {
        ASSERT_NE(source.bezierPathArray(), nullptr); // refills: valid again, silently
        ASSERT_TRUE(source.cacheValid());
        // Both counters are read after the refill, so a change signal raised by the refill itself
        // is not charged to the edit.
        const int before = notifications;
        const int changesBefore = changes;
        edits[i]();
        EXPECT_FALSE(source.cacheValid()) << "edit " << i;
        EXPECT_EQ(notifications, before + 1) << "edit " << i;
        EXPECT_EQ(changes, changesBefore + 1) << "edit " << i;
    }

    ASSERT_NE(source.bezierPathArray(), nullptr);
    const int before = notifications;
    // Setting a whole list neither drops the cache nor notifies. A caller that wants the outline
    // to follow has to call setCacheInvalidate itself, as the outline test does.
    source.setSplineDots(names.make(QStringLiteral("S a")));
    EXPECT_TRUE(source.cacheValid());
    EXPECT_EQ(notifications, before);
}

// ---------------------------------------------------------------------------
// Outlines

TEST(GX3PenDataSourceTest, OutlineHasOnePathPerSubPathAndUsesTheFacingHandles)
{
    // Each segment A -> B is the curve with A's outgoing and B's incoming
    // handle; a closed sub-path returns by a curve, with no close element.
    const auto dot = [](QPointF p, QPointF c1, QPointF c2, bool start) {
        // Handles are set as absolute positions, not offsets from the point. The first is the
        // incoming one and the second the outgoing one.
        auto d = std::make_shared<GXDot_pt>(GXDot_pt::newPenDotForPoint(p));
        d->setControlPoint1(c1);
        d->setControlPoint2(c2);
        d->setIsStart(start);
        return d;
    };
    const GXPenDot s = dot({0, 0}, {-1, 1}, {1, -1}, true);
    const GXPenDot a = dot({10, 0}, {9, -1}, {11, 1}, false);
    const GXPenDot b = dot({10, 10}, {11, 9}, {9, 11}, false);
    const GXPenDot t = dot({20, 20}, {20, 20}, {20, 20}, true);
    const GXPenDot c = dot({30, 20}, {30, 20}, {30, 20}, false);

    struct Case
    {
        GXPenDotList dots;
        QStringList outlines;
    };
    // From s to a the text is C 1,-1 9,-1 10,0: the outgoing handle of s, the incoming handle of
    // a, then a itself. The return segment of the closed list takes 9,11 from b and -1,1 from s.
    // An empty list gives an array without paths, not a null one, and a lone start gives just its
    // move.
    const std::vector<Case> cases = {
        {{}, {}},
        {{s}, {"M 0,0"}},
        {{s, a, b}, {"M 0,0 | C 1,-1 9,-1 10,0 | C 11,1 11,9 10,10"}},
        {{s, a, b, s}, {"M 0,0 | C 1,-1 9,-1 10,0 | C 11,1 11,9 10,10 | C 9,11 -1,1 0,0"}},
        {{s, a, b, s, t, c}, {"M 0,0 | C 1,-1 9,-1 10,0 | C 11,1 11,9 10,10 | C 9,11 -1,1 0,0",
                              "M 20,20 | C 20,20 30,20 30,20"}},
    };
    for (const Case& c : cases) {
        GX3PenDataSource source;
        source.setSplineDots(c.dots);
        source.setCacheInvalidate();
        const auto outlines = source.bezierPathArray();
        ASSERT_NE(outlines, nullptr);
        EXPECT_EQ(outlinesOf(*outlines), c.outlines);
    }

    GX3PenDataSource source;
    EXPECT_EQ(source.bounds(), QRectF());
    source.setSplineDots({s, a, b, s});
    // The bounds call above may have filled the cache from the empty list, and setSplineDots does
    // not drop it, so the source must be told to rebuild.
    source.setCacheInvalidate();
    EXPECT_EQ(source.bounds(), source.bezierPathArray()->bounds());
    EXPECT_GT(source.bounds().width(), 0.0);
}

TEST(GX3PenDataSourceTest, ConvertingABezierPathIntoPenPoints)
{
    struct Case
    {
        const char* name;
        std::function<void(BezierPath&)> build;
        const char* dots;
    };
    // Letters are handed out in order of first appearance, and a repeated object keeps its letter,
    // so A at the end proves that the closing entry is the start object itself. A move without a
    // following segment leaves no point: of two moves in a row the first is dropped, and the
    // sub-path begins at 5,5.
    const std::vector<Case> cases = {
        {"three lines and a close", [](BezierPath& p) {
             p.moveTo({0, 0}); p.lineTo({10, 0}); p.lineTo({10, 10}); p.lineTo({0, 10}); p.closePath();
         }, "A b c d A"},
        {"last curve ends on the move point", [](BezierPath& p) {
             // The end point comes first in curveTo, so this curve runs back to 0,0. Reaching the
             // start closes the sub-path even without closePath.
             p.moveTo({0, 0}); p.lineTo({10, 0}); p.curveTo({0, 0}, {10, 10}, {0, 10});
         }, "A b A"},
        {"open", [](BezierPath& p) { p.moveTo({0, 0}); p.lineTo({10, 0}); p.lineTo({10, 10}); }, "A b c"},
        {"lone move", [](BezierPath& p) { p.moveTo({0, 0}); }, ""},
        {"move then move", [](BezierPath& p) { p.moveTo({0, 0}); p.moveTo({5, 5}); p.lineTo({6, 6}); }, "A b"},
        {"move then close", [](BezierPath& p) { p.moveTo({0, 0}); p.closePath(); }, ""},
        {"two closed sub-paths", [](BezierPath& p) {
             p.appendRect({0, 0, 10, 10}); p.appendRect({20, 0, 5, 5});
         }, "A b c d A E f g h E"},
        {"segments after a close start a new sub-path", [](BezierPath& p) {
             // After the close the current point is 0,0 again. The following line thus begins a
             // new sub-path there: D has the position of A but is a separate object.
             p.moveTo({0, 0}); p.lineTo({10, 0}); p.lineTo({10, 10}); p.closePath(); p.lineTo({-5, -5});
         }, "A b c A D e"},
    };
    for (const Case& c : cases) {
        BezierPath path;
        c.build(path);
        PenSourceDots names;
        EXPECT_EQ(names.describe(GX3PenDataSource::splineDotsFromBezierPath(path)), QString::fromLatin1(c.dots))
            << c.name;
    }

    // The closing point takes the incoming handle of the last curve and the
    // outgoing handle of the start.
    BezierPath path;
    path.moveTo({0, 0});
    path.curveTo({10, 0}, {1, 2}, {9, 2});
    path.curveTo({0, 0}, {10, 10}, {0, 10});
    const GXPenDotList dots = GX3PenDataSource::splineDotsFromBezierPath(path);
    // Two distinct points plus the closing repeat. As the repeat is the start object, one point
    // holds 1,2 from the first curve and 0,10 from the curve back.
    ASSERT_EQ(dots.size(), 3);
    EXPECT_EQ(dots[0]->controlPoint2(), QPointF(1, 2));
    EXPECT_EQ(dots[0]->controlPoint1(), QPointF(0, 10));
    EXPECT_EQ(dots[1]->controlPoint1(), QPointF(9, 2));
    EXPECT_EQ(dots[1]->controlPoint2(), QPointF(10, 10));
    EXPECT_EQ(dots[0]->tag(), GXDot::TagStart);
}

TEST(GX3PenDataSourceTest, BezierToPenToOutlineRoundTrips)
{
    struct Case
    {
        const char* name;
        std::function<void(BezierPath&)> build;
        QStringList outlines; // the outline the pen points give
    };
    // A straight line becomes a curve whose handles lie on its end points, so the line from 0,0 to
    // 10,0 reads C 0,0 10,0 10,0. This is why the expected outlines hold no L or Z even where the
    // path was built with them.
    const std::vector<Case> cases = {
        {"open lines", [](BezierPath& p) { p.moveTo({0, 0}); p.lineTo({10, 0}); p.lineTo({10, 10}); },
         {"M 0,0 | C 0,0 10,0 10,0 | C 10,0 10,10 10,10"}},
        {"closed lines", [](BezierPath& p) {
             p.moveTo({0, 0}); p.lineTo({10, 0}); p.lineTo({10, 10}); p.closePath();
         },
         {"M 0,0 | C 0,0 10,0 10,0 | C 10,0 10,10 10,10 | C 10,10 0,0 0,0"}},
        {"open curves", [](BezierPath& p) {
             p.moveTo({0, 0}); p.curveTo({10, 0}, {1, 5}, {9, 5}); p.curveTo({20, 0}, {11, -5}, {19, -5});
         },
         {"M 0,0 | C 1,5 9,5 10,0 | C 11,-5 19,-5 20,0"}},
        {"closed curves, curve back to start", [](BezierPath& p) {
             p.moveTo({0, 0}); p.curveTo({10, 0}, {1, 5}, {9, 5}); p.curveTo({0, 0}, {9, -5}, {1, -5});
             // The last curve already ended on the start, so this close adds no segment; the
             // outline has two curves, not three.
             p.closePath();
         },
         {"M 0,0 | C 1,5 9,5 10,0 | C 9,-5 1,-5 0,0"}},
        {"curve, then close by a straight segment", [](BezierPath& p) {
             // Here the path ends at 10,0, away from the start, so the close has to add the
             // straight way back, C 10,0 0,0 0,0.
             p.moveTo({0, 0}); p.curveTo({10, 0}, {1, 5}, {9, 5}); p.closePath();
         },
         {"M 0,0 | C 1,5 9,5 10,0 | C 10,0 0,0 0,0"}},
        {"several sub-paths", [](BezierPath& p) {
             p.moveTo({0, 0}); p.lineTo({10, 0}); p.lineTo({0, 10}); p.closePath();
             p.moveTo({20, 20}); p.curveTo({30, 20}, {22, 25}, {28, 25});
             p.moveTo({40, 0}); p.lineTo({50, 0});
         },
         {"M 0,0 | C 0,0 10,0 10,0 | C 10,0 0,10 0,10 | C 0,10 0,0 0,0",
          "M 20,20 | C 22,25 28,25 30,20",
          "M 40,0 | C 40,0 50,0 50,0"}},
    };
    for (const Case& c : cases) {
        BezierPath path;
        c.build(path);
        GX3PenDataSource source(GXBezierPathArray::bezierPathArrayWithPath(path));
        EXPECT_FALSE(source.allowTranformation());
        const auto outline = source.bezierPathArray();
        ASSERT_NE(outline, nullptr) << c.name;
        EXPECT_EQ(outlinesOf(*outline), c.outlines) << c.name;

        // The outline converts back to the same points and outline.
        PenSourceDots first, second;
        // Each list gets its own naming, so both begin at the same letter and equal texts mean
        // equal structure.
        const QString firstDots = first.describe(source.splineDots());
        // Joins the sub-paths into one path for the second conversion. The outline has no close
        // elements, so closure must be found again from the last curve ending on the start point.
        const std::optional<BezierPath> unionPath = outline->unionPath();
        ASSERT_TRUE(unionPath) << c.name;
        GX3PenDataSource again(GXBezierPathArray::bezierPathArrayWithPath(*unionPath));
        EXPECT_EQ(second.describe(again.splineDots()), firstDots) << c.name;
        const GXPenDotList a = source.splineDots(), b = again.splineDots();
        ASSERT_EQ(a.size(), b.size());
        for (qsizetype i = 0; i < a.size(); ++i)
            EXPECT_TRUE(*a[i] == *b[i]) << c.name << " point " << i;
        EXPECT_EQ(outlinesOf(*again.bezierPathArray()), c.outlines) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Hit tests

TEST(GX3PenDataSourceTest, HitTestsAnswerSubPathIndices)
{
    BezierPath path;
    path.appendRect({0, 0, 10, 10});
    path.appendRect({20, 0, 10, 10});
    GX3PenDataSource source(GXBezierPathArray::bezierPathArrayWithPath(path));

    EXPECT_EQ(source.pickPath({5, 5}), QList<qsizetype>{0});
    EXPECT_EQ(source.pickPath({25, 5}), QList<qsizetype>{1});
    EXPECT_TRUE(source.pickPath({15, 5}).isEmpty());

    // The probe from x 5 to 25 touches both shapes. The next one, from 22 to 24, lies wholly
    // inside the second and crosses no edge, yet counts as a hit, so the test is about area and
    // not just about outlines.
    EXPECT_EQ(source.intersectPath(BezierPath::bezierPathWithRect({5, 2, 20, 2})), (QList<qsizetype>{0, 1}));
    EXPECT_EQ(source.intersectPath(BezierPath::bezierPathWithRect({22, 2, 2, 2})), QList<qsizetype>{1});
    EXPECT_TRUE(source.intersectPath(BezierPath::bezierPathWithRect({12, 2, 2, 2})).isEmpty());

    GX3PenDataSource empty;
    EXPECT_TRUE(empty.pickPath({0, 0}).isEmpty());
    EXPECT_TRUE(empty.intersectPath(BezierPath::bezierPathWithRect({0, 0, 5, 5})).isEmpty());
}

// ---------------------------------------------------------------------------
// Archive

TEST(GX3PenDataSourceTest, ConstructorsNeverAllowTheEnvelopeWarp)
{
    GX3PenDataSource plain;
    EXPECT_FALSE(plain.allowTranformation());
    EXPECT_TRUE(plain.splineDots().isEmpty());
    EXPECT_EQ(plain.sourceType(), GX3SourceTypePath);
    GX3PenDataSource one(std::make_shared<GXDot_pt>(GXDot_pt::newPenDotForPoint({1, 2})));
    EXPECT_FALSE(one.allowTranformation());
    EXPECT_EQ(one.dotCount(), 1);
    // Braces are needed: with parentheses C++ would read this as the declaration of a function.
    GX3PenDataSource fromPaths{GXBezierPathArray()};
    EXPECT_FALSE(fromPaths.allowTranformation());
    EXPECT_TRUE(fromPaths.splineDots().isEmpty());
}

TEST(GX3PenDataSourceTest, ArchiveRoundTripKeepsPointsAndClosures)
{
    const std::vector<const char*> lists = {
        "S",
        "S a b c",
        "S a b c S",
        "S a b S T c d T U e",
        "S a S T b",
    };
    for (const char* words : lists) {
        PenSourceDots names;
        GX3PenDataSource source;
        source.setSplineDots(names.make(QString::fromLatin1(words)));
        // The list S has no a; there the flag goes to a point outside the source and the archive
        // is not affected.
        names.dot(QStringLiteral("a"))->setIsNonSymmetric(true);
        ASSERT_NE(source.bezierPathArray(), nullptr); // so that "path" is written
        const QVariantMap dict = source.serialize();
        EXPECT_EQ(dict.value(GX3DataSource::key_layerSourceType).toInt(), 3);
        EXPECT_EQ(dict.value(GX3DataSource::key_allowTransformation).toBool(), false);
        EXPECT_TRUE(dict.contains(GX3DataSource::key_path)) << words;
        // The closing repeat is written as an entry of its own: S a b c S gives five entries. The
        // reader has to recognise it and put the start object there again.
        EXPECT_EQ(dict.value(GX3PenDataSource::key_splineDots).toList().size(), source.dotCount());

        const auto read = GX3DataSource::fromDictionary<GX3PenDataSource>(dict);
        ASSERT_NE(read, nullptr) << words;
        EXPECT_FALSE(read->allowTranformation());
        PenSourceDots readNames;
        PenSourceDots writtenNames;
        EXPECT_EQ(readNames.describe(read->splineDots()), writtenNames.describe(source.splineDots())) << words;
        const GXPenDotList a = source.splineDots(), b = read->splineDots();
        ASSERT_EQ(a.size(), b.size());
        for (qsizetype i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i]->point(), b[i]->point());
            EXPECT_EQ(a[i]->controlPoint1(), b[i]->controlPoint1());
            EXPECT_EQ(a[i]->controlPoint2(), b[i]->controlPoint2());
            EXPECT_EQ(a[i]->tag(), b[i]->tag());
        }
        EXPECT_EQ(outlinesOf(*read->bezierPathArray()), outlinesOf(*source.bezierPathArray())) << words;
    }
}

TEST(GX3PenDataSourceTest, ArchiveTellsAClosingRepeatFromAStartWithTheSameValues)
{
    // Sub-paths beginning exactly where the one before began: after a close
    // (a segment following the close) and after an open sub-path.
    struct Case
    {
        const char* name;
        std::function<void(BezierPath&)> build;
    };
    // The first path gives A b c A D e, the second A b c D e. The segments are straight, so the
    // handles lie on the points and D has the same values as A. Position and handles cannot tell a
    // closing entry from a new start; the entries around it have to decide.
    const std::vector<Case> cases = {
        {"closed, then a segment from the same start", [](BezierPath& p) {
             p.moveTo({0, 0}); p.lineTo({10, 0}); p.lineTo({10, 10}); p.closePath(); p.lineTo({-5, -5});
         }},
        {"open, then a new sub-path at its start", [](BezierPath& p) {
             p.moveTo({0, 0}); p.lineTo({10, 0}); p.lineTo({10, 10}); p.moveTo({0, 0}); p.lineTo({-5, -5});
         }},
    };
    for (const Case& c : cases) {
        BezierPath path;
        c.build(path);
        GX3PenDataSource source(GXBezierPathArray::bezierPathArrayWithPath(path));
        const auto read = GX3DataSource::fromDictionary<GX3PenDataSource>(source.serialize());
        ASSERT_NE(read, nullptr) << c.name;
        PenSourceDots a, b;
        EXPECT_EQ(b.describe(read->splineDots()), a.describe(source.splineDots())) << c.name;
    }
}

TEST(GX3PenDataSourceTest, ArchiveWithoutStoredOutlineIsReadFromThePoints)
{
    PenSourceDots names;
    GX3PenDataSource source;
    source.setSplineDots(names.make(QStringLiteral("S a b S")));
    const QVariantMap dict = source.serialize(); // no outline built yet
    EXPECT_FALSE(dict.contains(GX3DataSource::key_path));
    // With no stored outline the points must be enough. The naming is new, so S a b S comes back
    // as A b c A, with the repeat again the same object as the start.
    const auto read = GX3DataSource::fromDictionary<GX3PenDataSource>(dict);
    ASSERT_NE(read, nullptr);
    PenSourceDots readNames;
    EXPECT_EQ(readNames.describe(read->splineDots()), QStringLiteral("A b c A"));
}

TEST(GX3PenDataSourceTest, HostileArchivesAreRefused)
{
    const QVariantMap good{{QStringLiteral("point"), QStringLiteral("{1, 2}")},
                           {QStringLiteral("controlPoint1"), QStringLiteral("{1, 2}")},
                           {QStringLiteral("controlPoint2"), QStringLiteral("{1, 2}")},
                           {QStringLiteral("tag"), 2}};
    const auto with = [&](const QString& key, const QVariant& value) {
        QVariantMap entry = good;
        entry.insert(key, value);
        return entry;
    };
    const auto archive = [](const QVariant& dots) {
        QVariantMap dict{{QStringLiteral("layer source type"), 3},
                         {QStringLiteral("allow transformation"), false}};
        // An invalid QVariant leaves the key out, which is how the case without a point list is
        // made.
        if (dots.isValid())
            dict.insert(QStringLiteral("spline dots"), dots);
        return dict;
    };
    struct Case
    {
        const char* name;
        QVariantMap dict;
        bool readable;
    };
    QVariantMap badAllow = archive(QVariantList{good});
    badAllow.insert(QStringLiteral("allow transformation"), QStringLiteral("yes"));
    QVariantMap badPath = archive(QVariantList{good});
    badPath.insert(QStringLiteral("path"), QStringLiteral("not data"));
    QVariantMap garbagePath = archive(QVariantList{good});
    // The length is given because the data begins with a zero byte, at which the constructor would
    // otherwise stop.
    garbagePath.insert(QStringLiteral("path"), QByteArray("\x00\x01garbage", 9));

    // Wrong types are refused, while the right type with unreadable content is accepted. So a tag
    // given as the text 2 fails although QVariant could convert it, 2.5 fails because it is not
    // whole, and 2.0 passes. A path of garbage bytes is no reason to refuse, since the points are
    // still there to give an outline.
    const std::vector<Case> cases = {
        {"no point list", archive(QVariant()), false},
        {"point list of the wrong type", archive(QStringLiteral("dots")), false},
        {"point list as a dictionary", archive(QVariantMap{{QStringLiteral("0"), good}}), false},
        {"empty point list", archive(QVariantList{}), false},
        {"entry not a dictionary", archive(QVariantList{good, QStringLiteral("x")}), false},
        {"point as a number", archive(QVariantList{with(QStringLiteral("point"), 3)}), false},
        {"handle as a list", archive(QVariantList{with(QStringLiteral("controlPoint2"), QVariantList{1, 2})}), false},
        {"tag as text", archive(QVariantList{with(QStringLiteral("tag"), QStringLiteral("2"))}), false},
        {"tag not whole", archive(QVariantList{with(QStringLiteral("tag"), 2.5)}), false},
        {"tag beyond range", archive(QVariantList{with(QStringLiteral("tag"), QVariant(qulonglong(-1)))}), false},
        {"allow transformation as text", badAllow, false},
        {"path not data", badPath, false},
        {"path data unreadable", garbagePath, true},
        {"point text unreadable", archive(QVariantList{with(QStringLiteral("point"), QStringLiteral("nan, inf"))}), true},
        {"entry without keys", archive(QVariantList{QVariantMap{}}), true},
        {"tag as a whole real", archive(QVariantList{with(QStringLiteral("tag"), 2.0)}), true},
    };
    for (const Case& c : cases) {
        const auto read = GX3DataSource::fromDictionary<GX3PenDataSource>(c.dict);
        EXPECT_EQ(read != nullptr, c.readable) << c.name;
        if (read) {
            EXPECT_NE(read->bezierPathArray(), nullptr) << c.name;
        }
    }

    const auto unreadable =
        GX3DataSource::fromDictionary<GX3PenDataSource>(archive(QVariantList{with(QStringLiteral("point"), QStringLiteral("x"))}));
    // An ASSERT, as the pointer is dereferenced next. Point text that cannot be parsed falls back
    // to 0,0 and does not fail the archive.
    ASSERT_NE(unreadable, nullptr);
    EXPECT_EQ(unreadable->dotAtIndex(0)->point(), QPointF(0, 0));
}

TEST(GX3PenDataSourceTest, ArchiveClosingRepeatsResolveOnlyToTheirOwnStart)
{
    // Entries that look like closing repeats but have no sub-path to close:
    // each becomes its own point, and no object stands twice except a real
    // closing repeat.
    const auto entry = [](QPointF p, int tag) {
        // Both handles sit on the point, so two entries with the same position and tag are equal
        // in value and differ just by their place in the list.
        const QString text = QStringLiteral("{%1, %2}").arg(p.x()).arg(p.y());
        return QVariantMap{{QStringLiteral("point"), text}, {QStringLiteral("controlPoint1"), text},
                           {QStringLiteral("controlPoint2"), text}, {QStringLiteral("tag"), tag}};
    };
    struct Case
    {
        const char* name;
        QVariantList entries;
        const char* dots;
    };
    // Tag 2 marks a start and 0 an ordinary point. To close, an entry must repeat the start of the
    // sub-path it stands in, with a point in between and no ordinary point behind it. Thus 0,0 1,0
    // 0,0 gives A b A, but with 2,0 behind it the third entry opens a new sub-path C d. After the
    // sub-path from 5,5 a return to 0,0 becomes E, since 0,0 is not where that sub-path began.
    const std::vector<Case> cases = {
        {"start twice in a row", {entry({0, 0}, 2), entry({0, 0}, 2)}, "A B"},
        {"repeat followed by an ordinary point", {entry({0, 0}, 2), entry({1, 0}, 0), entry({0, 0}, 2), entry({2, 0}, 0)},
         "A b C d"},
        {"repeat at the end", {entry({0, 0}, 2), entry({1, 0}, 0), entry({0, 0}, 2)}, "A b A"},
        {"repeat of an earlier sub-path", {entry({0, 0}, 2), entry({1, 0}, 0), entry({5, 5}, 2), entry({6, 0}, 0),
                                           entry({0, 0}, 2)}, "A b C d E"},
        {"ordinary points before any start", {entry({1, 0}, 0), entry({2, 0}, 0)}, "a b"},
    };
    for (const Case& c : cases) {
        const QVariantMap dict{{QStringLiteral("allow transformation"), false},
                               {QStringLiteral("spline dots"), c.entries}};
        const auto read = GX3DataSource::fromDictionary<GX3PenDataSource>(dict);
        ASSERT_NE(read, nullptr) << c.name;
        PenSourceDots names;
        EXPECT_EQ(names.describe(read->splineDots()), QString::fromLatin1(c.dots)) << c.name;
    }
}
