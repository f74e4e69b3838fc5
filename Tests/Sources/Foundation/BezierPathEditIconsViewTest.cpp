/*
 * Exercises the editing functions for path points: hit testing, moving, removing, tidying and
 * drawing markers. Points are addressed by an element index plus, for curves, an index into that
 * element's points, and hits are reported through two output arguments. Much of the checking
 * concerns the seam of a closed sub-path, where the opening move-to, the last segment's end and
 * the trailing move-to after the close-path all sit on one spot and have to behave as one point.
 * Small hand-built triangles and curves supply the input.
 */
#include "Sources/Foundation/BezierPathEditIconsView.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace EIP = BezierPathEditIconsView;

namespace {

using EIKind = BezierPathElement;

// move A, line B, line C, line A, close, move A.
BezierPath editIconsTriangle()
{
    // The explicit line back to A makes the close-path zero-length, and closing appends the
    // trailing move-to. The elements are therefore 0 to 5, with 0, 3 and 5 all at A.
    BezierPath path;
    path.moveTo(QPointF(0, 0));
    path.lineTo(QPointF(100, 0));
    path.lineTo(QPointF(50, 80));
    path.lineTo(QPointF(0, 0));
    path.closePath();
    return path;
}

// Two curves from (0, 0) over (60, 0) to (120, 0).
BezierPath editIconsTwoCurves()
{
    // curveTo takes the end point first, but an element stores its points as first control, second
    // control, end. Thus points[0] of element 1 is (10, 20) and points[2] is (60, 0). The handles
    // around (60, 0) are offset by (-10, 20) and (10, -20), exactly opposite each other.
    BezierPath path;
    path.moveTo(QPointF(0, 0));
    path.curveTo(QPointF(60, 0), QPointF(10, 20), QPointF(50, 20));
    path.curveTo(QPointF(120, 0), QPointF(70, -20), QPointF(110, -20));
    return path;
}

QPointF editIconsAtAngle(const QPointF& centre, double degrees, double length)
{
    const double r = degrees * std::numbers::pi / 180;
    return centre + QPointF(std::cos(r), std::sin(r)) * length;
}

} // namespace

TEST(BezierPathEditIconsViewTest, EmptyPathAnswersNone)
{
    const BezierPath empty;
    EXPECT_TRUE(EIP::isClosed(empty));
    EXPECT_EQ(EIP::lastElement(empty), EIKind::ClosePath);
    EXPECT_EQ(EIP::beforeLastElement(empty), EIKind::ClosePath);
    EXPECT_FALSE(EIP::mainPointsWithLastMoveTo(empty, true));
    EXPECT_FALSE(EIP::controlPointsForSelectedSet(empty, {0}));
    EXPECT_FALSE(EIP::controlPoints(empty));
    // A starting value that no hit on this path could produce: it must still be there after the
    // three misses, so a miss leaves the index unwritten.
    qsizetype i = 7;
    int a = 7;
    EXPECT_FALSE(EIP::hitPoint(empty, QPointF(), 4, true, &i, &a));
    EXPECT_FALSE(EIP::hitMainPoint(empty, QPointF(), {0}, 4, &i, &a));
    EXPECT_FALSE(EIP::hitAssPoint(empty, QPointF(), {0}, 4, &i, &a));
    EXPECT_EQ(i, 7);
    EXPECT_EQ(EIP::indexOfPreviousMoveToPointForElementIndex(empty, 0), -1);
    EXPECT_EQ(EIP::indexOfNextClosePathElementForElementIndex(empty, 0), -1);
    EXPECT_EQ(EIP::bezierPathByRemovedElement(empty, 0), empty);
}

TEST(BezierPathEditIconsViewTest, ClosedTriangleSeam)
{
    const BezierPath path = editIconsTriangle();
    ASSERT_EQ(path.elementCount(), 6);
    EXPECT_TRUE(EIP::isClosed(path));
    EXPECT_TRUE(EIP::hasBindedPointForElementIndex(path, 0));
    EXPECT_TRUE(EIP::hasBindedPointForElementIndex(path, 3));
    EXPECT_FALSE(EIP::hasBindedPointForElementIndex(path, 1));
    // Each end of the seam names the other, so an edit that starts from either one can find its
    // partner.
    EXPECT_EQ(EIP::indexOfBindedElementForElementIndex(path, 0), 3);
    EXPECT_EQ(EIP::indexOfBindedElementForElementIndex(path, 3), 0);
    EXPECT_TRUE(EIP::isElementClosePathWithZeroLengthAtIndex(path, 4));
    // The trailing move-to is never hit: element 3 answers at the start.
    qsizetype i = -1;
    int a = -1;
    ASSERT_TRUE(EIP::hitPoint(path, QPointF(1, 1), 4, true, &i, &a));
    EXPECT_EQ(i, 3);
    // Removing the trailing move-to is refused, and the path comes back unchanged.
    EXPECT_EQ(EIP::bezierPathByRemovedElement(path, 5), path);
    // The main point of a close-path is a checked mistake, not a crash.
    int ass = 5;
    EXPECT_EQ(EIP::mainPointForElementIndex(path, 4, &ass), QPointF());
    EXPECT_EQ(ass, -1);
}

TEST(BezierPathEditIconsViewTest, OpenPathAtOriginHasNoSeam)
{
    // The start equals a default QPointF, so a comparison with an unset point would report a seam
    // that does not exist.
    BezierPath path;
    path.moveTo(QPointF(0, 0));
    path.lineTo(QPointF(10, 0));
    EXPECT_EQ(EIP::indexOfBindedElementForElementIndex(path, 0), -1);
    EXPECT_FALSE(EIP::isClosed(path));
}

TEST(BezierPathEditIconsViewTest, OppositeWithinSixTenthsOfADegree)
{
    const QPointF centre(20, 30);
    struct Case
    {
        double turn;
        double otherLength;
        bool opposite;
    };
    // Only the angle counts: lengths 10 and 37 both pass at a turn of 0. The limit itself is
    // outside, so 0.59 passes and 0.6 does not, and -0.61 shows that it applies to both turning
    // directions.
    for (const Case& c : {Case{0, 10, true}, Case{0, 37, true}, Case{0.59, 10, true}, Case{0.6, 10, false},
                          Case{-0.61, 10, false}, Case{5, 10, false}}) {
        const QPointF a = editIconsAtAngle(centre, 25, 10);
        // 205 is 25 + 180, the exact opposite of the first point, before the turn is added.
        const QPointF b = editIconsAtAngle(centre, 205 + c.turn, c.otherLength);
        EXPECT_EQ(EIP::isPointsOpposite(a, b, centre), c.opposite) << c.turn << " " << c.otherLength;
    }
}

TEST(BezierPathEditIconsViewTest, ControlPointBeatsMainPoint)
{
    BezierPath path;
    path.moveTo(QPointF(0, 0));
    path.curveTo(QPointF(50, 0), QPointF(48, 1), QPointF(30, 30));
    qsizetype i = -1;
    int a = -1;
    // The probe (49, 0) is within reach of both the control point (48, 1) and the end point (50,
    // 0). With the flag true the control point wins, index 0; with false control points are passed
    // over and the end point answers, index 2.
    ASSERT_TRUE(EIP::hitPoint(path, QPointF(49, 0), 4, true, &i, &a));
    EXPECT_EQ(i, 1);
    EXPECT_EQ(a, 0);
    ASSERT_TRUE(EIP::hitPoint(path, QPointF(49, 0), 4, false, &i, &a));
    EXPECT_EQ(a, 2);
    // Lower-left edges inside, upper-right outside.
    EXPECT_TRUE(EIP::hitsPoint(QPointF(46, -4), QPointF(50, 0), 4));
    EXPECT_FALSE(EIP::hitsPoint(QPointF(54, 0), QPointF(50, 0), 4));
}

TEST(BezierPathEditIconsViewTest, MovingAnEndPointCarriesItsHandles)
{
    BezierPath path = editIconsTwoCurves();
    // The end point goes from (60, 0) to (65, 0), and the same shift of 5 is applied to the
    // handles on both sides of it, including the one stored in the next element. The far control
    // point (10, 20) belongs to the start and stays.
    EIP::moveElementIndex(path, 1, 2, QPointF(65, 0));
    EXPECT_EQ(path.element(1).points[1], QPointF(55, 20));
    EXPECT_EQ(path.element(1).points[2], QPointF(65, 0));
    EXPECT_EQ(path.element(2).points[0], QPointF(75, -20));
    EXPECT_EQ(path.element(1).points[0], QPointF(10, 20));

    BezierPath handle = editIconsTwoCurves();
    // Moving a handle by itself takes neither the end point nor the opposite handle with it, even
    // though the two handles were in line before.
    EIP::relativeMoveElementIndex(handle, 1, 1, QPointF(5, 0));
    EXPECT_EQ(handle.element(1).points[1], QPointF(55, 20));
    EXPECT_EQ(handle.element(1).points[2], QPointF(60, 0));
    EXPECT_EQ(handle.element(2).points[0], QPointF(70, -20));
}

TEST(BezierPathEditIconsViewTest, OppositeHandleAcrossAPoint)
{
    BezierPath path;
    path.moveTo(QPointF(0, 0));
    // The handles around (60, 0) are offset by (-10, -10) and (20, 20): in line and opposite,
    // though of different lengths, which is enough to bind them.
    path.curveTo(QPointF(60, 0), QPointF(10, 20), QPointF(50, -10));
    path.curveTo(QPointF(120, 0), QPointF(80, 20), QPointF(110, -20));
    int b = -1;
    EXPECT_EQ(EIP::indexOfBindedElementForElementIndex(path, 1, 1, &b), 2);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(EIP::indexOfBindedElementForElementIndex(path, 2, 0, &b), 1);
    EXPECT_EQ(b, 1);
    // The first control point belongs to the start of an open path, where no curve arrives, so
    // there is no partner and the answer is -1.
    EXPECT_EQ(EIP::indexOfBindedElementForElementIndex(path, 1, 0, &b), -1);
}

TEST(BezierPathEditIconsViewTest, Removals)
{
    // The middle point of two curves: one curve from the outer control points.
    const BezierPath curves = EIP::bezierPathByRemovedElement(editIconsTwoCurves(), 1);
    ASSERT_EQ(curves.elementCount(), 2);
    EXPECT_EQ(curves.element(1).type, EIKind::CurveTo);
    EXPECT_EQ(curves.element(1).points[0], QPointF(10, 20));
    EXPECT_EQ(curves.element(1).points[1], QPointF(110, -20));
    EXPECT_EQ(curves.element(1).points[2], QPointF(120, 0));

    // A line followed by a curve becomes a straight line.
    BezierPath mixed;
    mixed.moveTo(QPointF(0, 0));
    mixed.lineTo(QPointF(50, 0));
    mixed.curveTo(QPointF(100, 0), QPointF(60, 10), QPointF(90, 10));
    const BezierPath straight = EIP::bezierPathByRemovedElement(mixed, 1);
    ASSERT_EQ(straight.elementCount(), 2);
    EXPECT_EQ(straight.element(1).type, EIKind::LineTo);
    EXPECT_EQ(straight.element(1).points[0], QPointF(100, 0));

    // The curve that ends a closed sub-path: last and first segments merge,
    // the first segment's end becomes the start; tidying puts the trailing
    // move-to there.
    BezierPath closed;
    closed.moveTo(QPointF(0, 0));
    closed.curveTo(QPointF(100, 0), QPointF(30, -10), QPointF(70, -10));
    closed.lineTo(QPointF(50, 80));
    closed.curveTo(QPointF(0, 0), QPointF(30, 60), QPointF(-10, 20));
    closed.closePath();
    // Element 3 ends at the start point, so removing it takes (0, 0) out of the outline
    // altogether. The path then has to begin at (100, 0), where the first curve ended.
    const BezierPath merged = EIP::bezierPathByRemovedElement(closed, 3);
    ASSERT_GE(merged.elementCount(), 4);
    EXPECT_EQ(merged.element(0).type, EIKind::MoveTo);
    EXPECT_EQ(merged.element(0).points[0], QPointF(100, 0));
    const BezierPath tidy = EIP::bezierPathWithoutUselessPoints(merged);
    EXPECT_EQ(tidy.elements().back().type, EIKind::MoveTo);
    EXPECT_EQ(tidy.elements().back().points[0], QPointF(100, 0));
    EXPECT_TRUE(EIP::isClosed(tidy));

    // A line in the same place is only dropped.
    const BezierPath triangle = editIconsTriangle();
    // Unlike the curve above, the start stays at (0, 0). The count falls from 6 to 5, and the
    // close-path moves from index 4 to 3 and now draws the side from (50, 80).
    const BezierPath dropped = EIP::bezierPathByRemovedElement(triangle, 3);
    ASSERT_EQ(dropped.elementCount(), 5);
    EXPECT_EQ(dropped.element(0).points[0], QPointF(0, 0));
    EXPECT_EQ(dropped.element(3).type, EIKind::ClosePath);
}

TEST(BezierPathEditIconsViewTest, TidyingDropsTheLeadingEmptySubPath)
{
    BezierPath path;
    path.moveTo(QPointF(5, 5));
    path.closePath();
    // Takes over the move that the close appended, so the empty sub-path consists of elements 0
    // and 1 only. Tidying removes exactly those two.
    path.moveTo(QPointF(0, 0));
    path.lineTo(QPointF(10, 0));
    path.lineTo(QPointF(10, 10));
    path.closePath();
    ASSERT_EQ(path.element(1).type, EIKind::ClosePath);
    const BezierPath tidy = EIP::bezierPathWithoutUselessPoints(path);
    ASSERT_EQ(tidy.element(0).type, EIKind::MoveTo);
    EXPECT_EQ(tidy.element(0).points[0], QPointF(0, 0));
    EXPECT_EQ(tidy.elementCount(), path.elementCount() - 2);
    EXPECT_TRUE(EIP::isClosed(tidy));
    // A tidy path is answered as it is.
    EXPECT_EQ(EIP::bezierPathWithoutUselessPoints(editIconsTriangle()), editIconsTriangle());
}

TEST(BezierPathEditIconsViewTest, SeveralRemovalsTakeTheSeamOnce)
{
    const BezierPath path = editIconsTriangle();
    // Elements 0 and 3 are the same point and 5 is the trailing move-to, so three indices lead to
    // a single removal: 6 - 1 = 5 elements.
    const BezierPath out = EIP::bezierPathWithoutElementsSet(path, {0, 3, 5});
    // The seam pair (0, 3) is removed once, through its end: the straight
    // line back to the start goes and the close-path draws that side.
    ASSERT_EQ(out.elementCount(), 5);
    EXPECT_EQ(out.element(0).points[0], QPointF(0, 0));
    EXPECT_EQ(out.element(3).type, EIKind::ClosePath);
    // The trailing move-to is never removed.
    EXPECT_EQ(EIP::bezierPathWithoutElementsSet(path, {5}), path);
}

TEST(BezierPathEditIconsViewTest, MarkersForASelectedSeamPoint)
{
    // The start point's incoming handle is held by the last curve, element 2, so selecting element
    // 0 has to look across the seam to find it.
    BezierPath path;
    path.moveTo(QPointF(0, 0));
    path.curveTo(QPointF(100, 0), QPointF(30, -10), QPointF(70, -10));
    path.curveTo(QPointF(0, 0), QPointF(60, 60), QPointF(-10, 20));
    path.closePath();
    const auto markers = EIP::controlPointsForSelectedSet(path, {0});
    ASSERT_TRUE(markers);
    // (0,0) + outgoing (30,-10) + incoming across the seam (-10,20), then the
    // other main points (the trailing move-to included).
    ASSERT_EQ(markers->size(), 6u);
    // The order is part of the contract checked here: the selected point first, then its outgoing
    // handle, then its incoming one.
    EXPECT_EQ((*markers)[1], QPointF(30, -10));
    EXPECT_EQ((*markers)[2], QPointF(-10, 20));
}

TEST(BezierPathEditIconsViewTest, MarkersAreDrawn)
{
    QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
    // A black ground makes the light markers measurable. The threshold of 150 leaves room for
    // blended edges, and (30, 40) lies away from both markers and must stay pure black.
    image.fill(Qt::black);
    QPainter painter(&image);
    BezierPath path;
    path.moveTo(QPointF(20, 20));
    path.lineTo(QPointF(40, 20));
    EIP::drawPointsWithTailPoint(path, painter, false);
    // Painting has to be finished before the pixels of the image are read.
    painter.end();
    // A white square around each point.
    EXPECT_GT(qGray(image.pixel(20, 20)), 150);
    EXPECT_GT(qGray(image.pixel(40, 20)), 150);
    EXPECT_EQ(qGray(image.pixel(30, 40)), 0);
}
