/*
 * Checks a positioned dot whose orientation and tag are sets of bits, and the pen point derived
 * from it, which adds two control points. Table rows drive the larger tests: each row builds a
 * dot, applies an operation and compares the result with fixed numbers. Orientation bits decide
 * how a dot mirrors and whether it is a corner, while two low tag bits hold flags, one of which
 * uncouples the handles of a pen point. A pen point also counts as curved once a control point
 * leaves its anchor, and that in turn bars rotation.
 */
#include "Sources/Foundation/GXDot.h"
#include "Sources/Foundation/GXDot_pt.h"

#include <gtest/gtest.h>

#include <QTransform>

#include <cmath>
#include <limits>

namespace {

// Bit value 2 of the tag is the start flag and bit value 1 the non-symmetric flag; a setter must
// leave the other bits alone. Switching non-symmetric off in 0x103 gives 0x102, so both 0x100 and
// the start bit survive. Setting a flag that is already on changes nothing: 3 stays 3.
TEST(GXDot, TagFlagSettersKeepOtherBits)
{
    enum Flag { Start, NonSymmetric };
    struct Case
    {
        qint64 tag;
        Flag flag;
        bool on;
        qint64 expected;
    };
    const Case cases[] = {
        {1, Start, true, 3},          {3, NonSymmetric, false, 2}, {3, Start, true, 3},
        {6, Start, false, 4},         {4, NonSymmetric, true, 5},  {0x100, Start, true, 0x102},
        {0x103, NonSymmetric, false, 0x102},
    };
    for (const Case& c : cases) {
        GXDot dot(0, {}, c.tag);
        if (c.flag == Start)
            dot.setIsStart(c.on);
        else
            dot.setIsNonSymmetric(c.on);
        EXPECT_EQ(dot.tag(), c.expected) << "tag " << c.tag;
        EXPECT_EQ(dot.isStart(), (c.expected & 2) != 0);
        EXPECT_EQ(dot.isNonSymmetric(), (c.expected & 1) != 0);
    }
}

// Mirroring in x works on 1 (left) and 2 (right), in y on 4 (top) and 8 (bottom). A left bit turns
// into right; without one the result is left, even if no horizontal edge was set. So 20 = 16 + 4
// becomes 21 in x, and in y its 4 turns into 8, giving 24. Bits outside the pair pass through, as
// 64 does in 68.
TEST(GXDot, MirroredOrientations)
{
    struct Case
    {
        qint64 orientation;
        qint64 x;
        qint64 y;
    };
    const Case cases[] = {
        {5, 6, 9},    // left top
        {6, 5, 10},   // right top
        {9, 10, 5},   // left bottom
        {20, 21, 24}, // top centre: gains DT_LEFT
        {33, 34, 37}, // left middle: gains DT_TOP
        {7, 6, 11},   // both horizontal edges become right
        {13, 14, 9},  // both vertical edges become bottom
        {0, 1, 4},
        {68, 69, 72},
    };
    for (const Case& c : cases) {
        const GXDot dot(c.orientation, {3, 4}, 7);
        EXPECT_EQ(dot.dotXConvertOrientation(), c.x) << c.orientation;
        EXPECT_EQ(dot.dotYConvertOrientation(), c.y) << c.orientation;

        // The in-place conversions build on each other: 5 becomes 6 in x, and the y step then
        // starts from 6 and gives 10, not 9.
        GXDot converted = dot;
        converted.convertDotX();
        EXPECT_EQ(converted.orientation(), c.x);
        converted.convertDotY();
        EXPECT_EQ(converted.orientation(), GXDot(c.x).dotYConvertOrientation());

        // Mirroring by these functions changes the orientation alone; the point stays at (3, 4)
        // and the tag at 7.
        const GXDot byX = GXDot::dotXConvertedOrientationByDot(dot);
        const GXDot byY = GXDot::dotYConvertedOrientationByDot(dot);
        EXPECT_EQ(byX, GXDot(c.x, {3, 4}, 7));
        EXPECT_EQ(byY, GXDot(c.y, {3, 4}, 7));
    }
}

// A corner has a horizontal and a vertical edge, as in 5 = 1 + 4; 20 and 33 have one edge each and
// are none. The bit 64 marks a spline dot and takes rotation away even from a corner: 69 = 64 + 5
// is a corner that may not rotate.
TEST(GXDot, Kinds)
{
    struct Case
    {
        qint64 orientation;
        bool corner;
        bool spline;
        bool rotate;
    };
    const Case cases[] = {
        {5, true, false, true},   {6, true, false, true},   {9, true, false, true},
        {10, true, false, true},  {20, false, false, false}, {33, false, false, false},
        {68, false, true, false}, {69, true, true, false},  {84, false, true, false},
        {0, false, false, false},
    };
    for (const Case& c : cases) {
        const GXDot dot(c.orientation);
        EXPECT_EQ(dot.isCornerDot(), c.corner) << c.orientation;
        EXPECT_EQ(dot.isSplineDot(), c.spline) << c.orientation;
        EXPECT_EQ(dot.isAllowedRotateDot(), c.rotate) << c.orientation;
    }
    EXPECT_EQ(GXDot::dotSize(), 6.0);

    // A curved pen point on a corner is a spline dot, so it may not rotate.
    EXPECT_TRUE(GXDot_pt(5, {0, 0}, 0, {0, 0}, {0, 0}).isAllowedRotateDot());
    EXPECT_FALSE(GXDot_pt(5, {0, 0}, 0, {1, 0}, {0, 0}).isAllowedRotateDot());
}

TEST(GXDot, LocatedInsideRect)
{
    struct Case
    {
        QPointF point;
        QRectF rect;
        bool inside;
    };
    const Case cases[] = {
        {{5, 5}, {0, 0, 10, 10}, true},
        {{0, 0}, {0, 0, 10, 10}, true},   // minimum edges belong to the rectangle
        {{10, 5}, {0, 0, 10, 10}, false}, // maximum edges do not
        {{5, 10}, {0, 0, 10, 10}, false},
        {{0, 0}, QRectF(), false},        // no rectangle holds nothing
        {{-1, 5}, {0, 0, 10, 10}, false},
    };
    for (const Case& c : cases) {
        const GXDot dot(5, c.point);
        // A hit returns the address of the dot itself, not of a copy, so the pointer lives no
        // longer than the dot. Null means outside.
        const GXDot* found = dot.locatedInsideRect(c.rect);
        EXPECT_EQ(found != nullptr, c.inside) << c.point.x() << "," << c.point.y();
        if (found) {
            EXPECT_EQ(found, &dot);
        }
    }
}

// Names for combinations are listed after those of the single bits: 84 = 64 + 16 + 4 has three
// bits but yields five names. Orientation 0 leaves the list empty and keeps its label.
TEST(GXDot, DescriptionNamesBitsAndCombinations)
{
    struct Case
    {
        qint64 orientation;
        const char* suffix;
    };
    const Case cases[] = {
        {5, "; point={1.5, -2}; tag=3; orientation= DT_LEFT DT_TOP;"},
        {34, "; point={1.5, -2}; tag=3; orientation= DT_RIGHT DT_VCENTER;"},
        {84, "; point={1.5, -2}; tag=3; orientation= DT_TOP DT_HCENTER DT_SPLINE DT_SPLINEUP DT_SPLINEDOPUP;"},
        {0, "; point={1.5, -2}; tag=3; orientation=;"},
    };
    for (const Case& c : cases) {
        // The hexadecimal number after the class name has no fixed value to compare with, so the
        // text is matched at its two ends.
        const QString text = GXDot(c.orientation, {1.5, -2}, 3).description();
        EXPECT_TRUE(text.startsWith(QStringLiteral("<GXDot: 0x"))) << qPrintable(text);
        EXPECT_TRUE(text.endsWith(QLatin1String(c.suffix))) << qPrintable(text);
    }
    EXPECT_TRUE(GXDot_pt().description().startsWith(QStringLiteral("<GXDot_pt: 0x")));
}

TEST(GXDot_pt, NewPointsAndCurvedness)
{
    // A new pen point has both control points on the point itself, which counts as not curved.
    GXDot_pt pen = GXDot_pt::newPenDotForPoint({4, 5});
    EXPECT_EQ(pen, GXDot_pt(0, {4, 5}, 0, {4, 5}, {4, 5}));
    EXPECT_FALSE(pen.isSplineDot());

    pen.movePenDotToPoint({6, 5}, GXDot_pt::MoveControlPoint1, false, false);
    EXPECT_TRUE(pen.isSplineDot());

    // The converse case: the spline bit alone makes the point curved, with both control points
    // still on the anchor.
    EXPECT_TRUE(GXDot_pt(GXDot::DT_SPLINE, {1, 1}, 0, {1, 1}, {1, 1}).isSplineDot());
    // Seen through the base class, a pen point still answers for itself.
    const GXDot& asDot = pen;
    EXPECT_TRUE(asDot.isSplineDot());

    // Made from a plain dot: its fields, control points at the origin.
    EXPECT_EQ(GXDot_pt(GXDot(5, {1, 2}, 3)), GXDot_pt(5, {1, 2}, 3, {}, {}));
}

TEST(GXDot_pt, DerivedPointsDropFlags)
{
    const GXDot_pt pen(68, {10, 20}, 3, {8, 20}, {12, 21});

    // The new origin is subtracted from the point and from both control points, so (8, 20) becomes
    // (-2, 10). Orientation 68 is kept, while tag 3 drops to 0.
    EXPECT_EQ(pen.newPenDotForNewOrigin({10, 10}), GXDot_pt(68, {0, 10}, 0, {-2, 10}, {2, 11}));

    // Qt applies the scale before the translation here, so x maps to 2x + 1 and y to 3y + 2: (10,
    // 20) lands on (21, 62).
    const QTransform transform = QTransform::fromTranslate(1, 2).scale(2, 3);
    const GXDot_pt mapped = pen.transformUsingAffineTransform(transform);
    EXPECT_EQ(mapped, GXDot_pt(68, transform.map(QPointF(10, 20)), 0, transform.map(QPointF(8, 20)),
                               transform.map(QPointF(12, 21))));
    EXPECT_EQ(pen.tag(), 3); // the receiver is unchanged

    GXDot_pt reversed = pen;
    reversed.reverseControlPoints();
    EXPECT_EQ(reversed.controlPoint1(), QPointF(12, 21));
    EXPECT_EQ(reversed.controlPoint2(), QPointF(8, 20));
}

// Moving a handle swings the other one to the opposite side of the anchor. With reflect it takes
// the same length; without, it keeps its own, so (-10, 0) becomes (0, -10) when its partner goes
// to (0, 5). A non-symmetric tag, or a moved handle with practically no length, leaves the other
// where it was. Snapping turns a handle to an axis or diagonal and keeps its length.
TEST(GXDot_pt, MovePenDot)
{
    // The offset (10, 9) has length sqrt(181); turned to the diagonal, both its coordinates are
    // that length over sqrt(2), about 9.51.
    const double r = std::sqrt(181.0) / std::sqrt(2.0);
    struct Case
    {
        const char* name;
        GXDot_pt before;
        QPointF target;
        // 0 moves the point together with its handles, 1 and 2 move a control point.
        int which;
        bool reflect;
        bool snap;
        QPointF point;
        QPointF controlPoint1;
        QPointF controlPoint2;
    };
    const Case cases[] = {
        {"the point carries its handles", GXDot_pt(0, {10, 10}, 0, {5, 10}, {15, 10}), {20, 30}, 0, false, false,
         {20, 30}, {15, 30}, {25, 30}},
        {"snapping leaves the point's own move raw", GXDot_pt(0, {10, 10}, 0, {5, 10}, {15, 10}), {21, 30}, 0,
         true, true, {21, 30}, {16, 30}, {26, 30}},
        {"reflect mirrors the other handle", GXDot_pt::newPenDotForPoint({0, 0}), {-3, 4}, 1, true, false, {0, 0},
         {-3, 4}, {3, -4}},
        {"without reflect the other handle keeps its length", GXDot_pt(0, {0, 0}, 0, {-10, 0}, {3, 0}), {0, 5}, 2,
         false, false, {0, 0}, {0, -10}, {0, 5}},
        {"a non-symmetric point moves one handle", GXDot_pt(0, {0, 0}, 1, {-1, 0}, {1, 0}), {3, 4}, 1, true, false,
         {0, 0}, {3, 4}, {1, 0}},
        {"snap turns the handle to the diagonal", GXDot_pt::newPenDotForPoint({0, 0}), {10, 9}, 2, true, true,
         {0, 0}, {-r, -r}, {r, r}},
        {"snap to the nearest axis", GXDot_pt(0, {1, 1}, 0, {1, 1}, {1, 1}), {1.5, 11}, 1, true, true, {1, 1},
         {1, 1 + std::hypot(0.5, 10.0)}, {1, 1 - std::hypot(0.5, 10.0)}},
        {"a handle dropped on its anchor leaves the other one", GXDot_pt(0, {2, 2}, 0, {0, 2}, {5, 2}), {2, 2}, 1,
         false, false, {2, 2}, {2, 2}, {5, 2}},
        {"a handle a hair from its anchor leaves the other one", GXDot_pt(0, {0, 0}, 0, {-1, 0}, {1e30, 0}),
         {1e-39, 0}, 2, false, false, {0, 0}, {-1, 0}, {1e-39, 0}},
        {"a target that is not a point changes nothing", GXDot_pt(0, {2, 2}, 0, {0, 2}, {5, 2}),
         {std::numeric_limits<double>::quiet_NaN(), 1}, 0, false, false, {2, 2}, {0, 2}, {5, 2}},
        {"an unknown handle changes nothing", GXDot_pt(0, {2, 2}, 0, {0, 2}, {5, 2}), {9, 9}, 3, true, true,
         {2, 2}, {0, 2}, {5, 2}},
    };
    for (const Case& c : cases) {
        GXDot_pt pen = c.before;
        pen.movePenDotToPoint(c.target, c.which, c.reflect, c.snap);
        // The checks below run in a loop and do not say which row they belong to; the trace adds
        // the row's name to their failures.
        SCOPED_TRACE(c.name);
        for (const auto& [got, want] : {std::pair{pen.point(), c.point}, std::pair{pen.controlPoint1(), c.controlPoint1},
                                        std::pair{pen.controlPoint2(), c.controlPoint2}}) {
            ASSERT_TRUE(std::isfinite(got.x()) && std::isfinite(got.y()));
            EXPECT_NEAR(got.x(), want.x(), 1e-5);
            EXPECT_NEAR(got.y(), want.y(), 1e-5);
        }
        // The move reads the non-symmetric flag but must not change the tag.
        EXPECT_EQ(pen.tag(), c.before.tag());
    }
}

} // namespace
