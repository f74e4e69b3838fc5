/*
 * Checks the conversion between a path and a property list, a dictionary whose "elements" array
 * holds one dictionary per path element. Reading is forgiving inside the array: an unknown or
 * damaged entry is dropped and the entries after it are still read. A list that is not a
 * dictionary at all is an error and leaves the receiving path untouched. The helpers build lists
 * by hand, including broken ones, and pathOf builds the path that should survive. A Result has to
 * pass isOk before its value is used.
 */
#include "Sources/Foundation/BezierPathPropertyList.h"

#include <gtest/gtest.h>

#include <QVariantList>

using namespace BezierPathPropertyList;

namespace {

// A null string leaves the "point" key out, while an empty but non-null one stores it. The cases
// "line without point" and "empty string" rely on that difference: the first is dropped, the
// second reads as (0, 0).
QVariantMap entry(const QString& name, const QString& point = {})
{
    QVariantMap map{{"element", name}};
    if (!point.isNull())
        map.insert("point", point);
    return map;
}

// The end point comes first, as in curveTo. Passing {} for a control gives a null string and so a
// dictionary without that key.
QVariantMap curve(const QString& point, const QString& control1, const QString& control2)
{
    QVariantMap map{{"element", "CURVETO"}, {"point", point}};
    if (!control1.isNull())
        map.insert("control1", control1);
    if (!control2.isNull())
        map.insert("control2", control2);
    return map;
}

QVariantMap listOf(const QVariantList& elements)
{
    return {{"elements", elements}};
}

} // namespace

TEST(BezierPathPropertyListTest, RoundTripKeepsEveryElementExactly)
{
    BezierPath path;
    // The values are hard to write as text: 2.0 / 3.0 needs up to 17 significant digits to come
    // back as the same double, and 1e-7 and 1e20 invite exponents. Path equality has no tolerance,
    // so a single lost digit fails.
    path.moveTo({0.1, -3.25});
    path.lineTo({1e-7, 1e20});
    path.curveTo({100.07, 2.0 / 3.0}, {-0.3, 5}, {7, 8});
    path.closePath();
    path.moveTo({12.5, 3});
    path.lineTo({-1, -2});

    const QVariantMap list = propertyListRepresentation(path);
    const Result<BezierPath> read = bezierPathWithPropertyList(list);
    ASSERT_TRUE(read.isOk()) << read.error().toStdString();
    EXPECT_EQ(read.value(), path);
}

TEST(BezierPathPropertyListTest, WrittenForm)
{
    BezierPath path;
    path.moveTo({12.5, 3});
    path.curveTo({1, 2}, {3, 4}, {5, 6});
    path.closePath();
    const QVariantList elements = propertyListRepresentation(path).value("elements").toList();
    // The close is followed by the move back to the start that every closed
    // sub-path ends with.
    ASSERT_EQ(elements.size(), 4);
    EXPECT_EQ(elements[0].toMap(), (QVariantMap{{"element", "MOVETO"}, {"point", "{12.5, 3}"}}));
    EXPECT_EQ(elements[1].toMap(),
              (QVariantMap{{"element", "CURVETO"}, {"point", "{1, 2}"}, {"control1", "{3, 4}"}, {"control2", "{5, 6}"}}));
    // A close carries its name alone.
    EXPECT_EQ(elements[2].toMap(), (QVariantMap{{"element", "CLOSE"}}));
    EXPECT_EQ(elements[3].toMap(), (QVariantMap{{"element", "MOVETO"}, {"point", "{12.5, 3}"}}));
    // An empty path still writes the "elements" key, with an empty array.
    EXPECT_EQ(propertyListRepresentation(BezierPath()), (QVariantMap{{"elements", QVariantList()}}));
}

TEST(BezierPathPropertyListTest, UnknownElementsAreSkipped)
{
    // Names are matched with their case, so "lineto" is dropped and two of three entries remain. A
    // missing array is no error either and gives an empty path.
    const struct
    {
        const char* name;
        QVariant list;
        int expectedElements;
    } cases[] = {
        {"no elements array", QVariantMap(), 0},
        {"lower-case name", listOf({entry("MOVETO", "{0, 0}"), entry("lineto", "{1, 1}"), entry("LINETO", "{2, 0}")}), 2},
        // What the writer leaves for element kinds it does not know.
        {"empty dictionary", listOf({entry("MOVETO", "{0, 0}"), QVariantMap(), entry("LINETO", "{2, 0}")}), 2},
        {"name that is not a string", listOf({entry("MOVETO", "{0, 0}"), QVariantMap{{"element", 3}}}), 1},
        {"spaces around numbers", listOf({entry("MOVETO", " { 1.5 ,-2 } ")}), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<BezierPath> read = bezierPathWithPropertyList(c.list);
        ASSERT_TRUE(read.isOk()) << read.error().toStdString();
        EXPECT_EQ(read->elementCount(), c.expectedElements);
    }
}

// Any letter other than M and L closes the path and its point is ignored; the table uses 'Z' with
// an empty point.
static BezierPath pathOf(std::initializer_list<std::pair<char, QPointF>> steps)
{
    BezierPath path;
    for (const auto& [kind, point] : steps) {
        if (kind == 'M')
            path.moveTo(point);
        else if (kind == 'L')
            path.lineTo(point);
        else
            path.closePath();
    }
    return path;
}

TEST(BezierPathPropertyListTest, DamagedElementsAreSkippedAndTheRestIsRead)
{
    // Most damaged entries below sit between this move and this line. A reader that stopped at the
    // damage would return the move alone, so getting both back proves that just the one entry was
    // dropped.
    const QVariantMap move = entry("MOVETO", "{0, 0}");
    const QVariantMap line = entry("LINETO", "{4, 0}");
    const BezierPath moveLine = pathOf({{'M', {0, 0}}, {'L', {4, 0}}});
    // 1e999 and -1e400 are beyond the largest double, about 1.8e308, and one such control drops
    // the whole curve. In "{a, 3}" the first number found is 3, so it becomes x and y is 0. In
    // "line before any move" the first line turns into the move to (4, 0), and the second stays a
    // line.
    const struct
    {
        const char* name;
        QVariant list;
        BezierPath survives;
    } cases[] = {
        {"curve without control2", listOf({move, curve("{1, 1}", "{0, 1}", {}), line}), moveLine},
        {"curve without control1", listOf({move, curve("{1, 1}", {}, "{0, 1}"), line}), moveLine},
        {"move without point", listOf({entry("MOVETO"), move, line}), moveLine},
        {"line without point", listOf({move, entry("LINETO"), line}), moveLine},
        {"point as a number", listOf({move, QVariantMap{{"element", "LINETO"}, {"point", 3.5}}, line}), moveLine},
        {"not a number", listOf({move, entry("LINETO", "{nan, 2}"), line}), moveLine},
        {"infinity", listOf({move, entry("LINETO", "{1, inf}"), line}), moveLine},
        {"out of range", listOf({move, entry("LINETO", "{1e999, 0}"), line}), moveLine},
        {"control out of range", listOf({move, curve("{1, 1}", "{0, -1e400}", "{0, 1}"), line}), moveLine},
        {"entry not a dictionary", listOf({move, QString("LINETO"), line}), moveLine},
        // Point strings read as the platform reads them: the first two
        // numbers found, 0 for a missing one.
        {"one number", listOf({move, entry("LINETO", "{7}")}), pathOf({{'M', {0, 0}}, {'L', {7, 0}}})},
        {"empty string", listOf({move, entry("LINETO", "")}), pathOf({{'M', {0, 0}}, {'L', {0, 0}}})},
        {"word for a number", listOf({move, entry("LINETO", "{a, 3}")}), pathOf({{'M', {0, 0}}, {'L', {3, 0}}})},
        {"three numbers", listOf({move, entry("LINETO", "{1, 2, 3}")}), pathOf({{'M', {0, 0}}, {'L', {1, 2}}})},
        {"no braces", listOf({move, entry("LINETO", "1, 2")}), pathOf({{'M', {0, 0}}, {'L', {1, 2}}})},
        // A close with no open sub-path adds nothing.
        {"close before any move", listOf({entry("CLOSE"), move, line}), moveLine},
        {"close twice", listOf({move, line, entry("CLOSE"), entry("CLOSE")}),
         pathOf({{'M', {0, 0}}, {'L', {4, 0}}, {'Z', {}}})},
        // A drawing element before any move starts the sub-path at its point.
        {"line before any move", listOf({line, entry("LINETO", "{4, 4}")}), pathOf({{'M', {4, 0}}, {'L', {4, 4}}})},
        {"elements not an array", QVariantMap{{"elements", "MOVETO"}}, BezierPath()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<BezierPath> read = bezierPathWithPropertyList(c.list);
        ASSERT_TRUE(read.isOk()) << read.error().toStdString();
        EXPECT_EQ(read.value(), c.survives);
    }
}

TEST(BezierPathPropertyListTest, AListThatIsNoDictionaryIsAnErrorAndChangesNothing)
{
    BezierPath path = pathOf({{'M', {9, 9}}, {'L', {8, 8}}});
    // Loading works on the caller's path in place, so a copy from before the call is needed to
    // show that a failed load left it alone.
    const BezierPath before = path;
    const Status status = loadPropertyListRepresentation(path, QVariantList{entry("MOVETO", "{0, 0}")});
    ASSERT_FALSE(status.isOk());
    EXPECT_TRUE(status.error().contains("must be a dictionary")) << status.error().toStdString();
    EXPECT_EQ(path, before);
}

TEST(BezierPathPropertyListTest, LoadingAppendsToTheReceiver)
{
    BezierPath path;
    path.moveTo({9, 9});
    path.lineTo({8, 8});
    ASSERT_TRUE(loadPropertyListRepresentation(path, listOf({entry("MOVETO", "{0, 0}"), entry("LINETO", "{1, 0}"),
                                                              entry("CLOSE")}))
                    .isOk());
    // Two elements from before, then the move, the line, the close and the move back that comes
    // with it. The loaded part therefore starts at index 2 and its close is at index 4.
    ASSERT_EQ(path.elementCount(), 6);
    EXPECT_EQ(path.element(2).points[0], QPointF(0, 0));
    EXPECT_EQ(path.element(4).type, BezierPathElement::ClosePath);
}

TEST(BezierPathPropertyListTest, ALineAfterACloseContinuesFromTheClosedStart)
{
    // After a close the current point is the start of the closed sub-path, so
    // a line needs no move of its own.
    const Result<BezierPath> read = bezierPathWithPropertyList(
        listOf({entry("MOVETO", "{0, 0}"), entry("LINETO", "{1, 0}"), entry("CLOSE"), entry("LINETO", "{0, 1}")}));
    ASSERT_TRUE(read.isOk()) << read.error().toStdString();
    // The list has four entries but the path five elements: the move at index 3 was added by the
    // close, and the line to (0, 1) starts from it.
    ASSERT_EQ(read->elementCount(), 5);
    EXPECT_EQ(read->element(3).type, BezierPathElement::MoveTo);
    EXPECT_EQ(read->element(3).points[0], QPointF(0, 0));
    EXPECT_EQ(read->element(4).points[0], QPointF(0, 1));
}
