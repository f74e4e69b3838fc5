/*
 * Checks the path helpers that cut outlines into short pieces, measure them, fit them into
 * rectangles, draw them, hit-test them and turn closed contours into Ogre splines. Most tests walk
 * a table of named cases, and SCOPED_TRACE puts the case name into a failure message. The builders
 * at the top make paths by hand, while pointsOf turns a result back into a plain list of points
 * that can be held against literals. Expected numbers come from simple geometry, not from a second
 * run of the helpers. No test leaves anything behind for another, so they can run in any order.
 */
#include "Sources/Foundation/BezierPathGlyphexAdditional.h"

#include "Sources/Ogre/Procedural/ProceduralCubicHermiteSpline2.h"
#include "Sources/Ogre/Procedural/ProceduralMultiShape.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

using namespace BezierPathGlyphexAdditional;

namespace {

BezierPath line(QPointF from, QPointF to)
{
    BezierPath path;
    path.moveTo(from);
    path.lineTo(to);
    return path;
}

// The first point becomes the move and each later one a line. With closed set, closePath adds two
// elements, the close and a move back to the start, so n points give n + 2 elements: the unit
// square has 6. Tests that use element indices depend on this.
BezierPath polygon(std::initializer_list<QPointF> points, bool closed = true)
{
    BezierPath path;
    bool first = true;
    for (const QPointF& point : points) {
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    if (closed)
        path.closePath();
    return path;
}

BezierPath unitSquare()
{
    return polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
}

// Closes are left out here, so a caller that cares about them has to count them separately, as the
// divide test does. Moves count as points like lines do, and a curve would contribute just its end
// point.
std::vector<QPointF> pointsOf(const BezierPath& path)
{
    std::vector<QPointF> points;
    for (const BezierPath::Element& element : path.elements()) {
        if (element.type != BezierPathElement::ClosePath)
            points.push_back(element.endPoint());
    }
    return points;
}

} // namespace

// --- Subdivision before a warp

struct DivideCase
{
    const char* name;
    BezierPath path;
    // Pieces per unit of length: an edge of length 10 at density 1 becomes 10 pieces. At 0.15 it
    // would be 1.5 pieces, and the edge stays whole.
    double density;
    std::vector<QPointF> expectedPoints; // end points of every element but closes
    int expectedCloses;
};

TEST(BezierPathGlyphexAdditionalTest, DivideSplitsStraightEdgesAndAppendsTheExtentMark)
{
    // The last side, from (0, 10) back to (0, 0), is drawn by the close alone, yet it must be
    // split like the other three. That makes 1 start + 4 x 10 pieces + 2 points of the mark = 43
    // expected points.
    BezierPath square10 = polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    std::vector<QPointF> squarePoints{{0, 0}};
    for (int k = 1; k <= 10; ++k)
        squarePoints.push_back({double(k), 0});
    for (int k = 1; k <= 10; ++k)
        squarePoints.push_back({10, double(k)});
    for (int k = 1; k <= 10; ++k)
        squarePoints.push_back({10 - double(k), 10});
    for (int k = 1; k <= 10; ++k)
        squarePoints.push_back({0, 10 - double(k)});
    squarePoints.push_back({0, 0}); // mark: start x 0, y of (10, 0)
    squarePoints.push_back({0, 0});

    std::vector<QPointF> lineByOne{{0, 0}};
    for (int k = 1; k <= 10; ++k)
        lineByOne.push_back({double(k), 0});
    lineByOne.push_back({0, 0});
    lineByOne.push_back({0, 0});

    // Sub-paths starting at x = 2 and x = 5: the mark takes the greatest
    // start x, and the y of the rightmost end point (12, 7).
    BezierPath twoLines = line({2, 1}, {12, 7});
    twoLines.appendPath(line({5, 3}, {6, 3}));

    // In the last case the sub-paths start at x = 2 and x = 5, so the mark sits at x = 5, and it
    // takes y = 7 from (12, 7). The mark is two elements at the same place, which is why each list
    // ends with a repeated point.
    const std::vector<DivideCase> cases = {
        {"line by density 1", line({0, 0}, {10, 0}), 1.0, lineByOne, 0},
        {"density 0.15 inserts nothing", line({0, 0}, {10, 0}), 0.15, {{0, 0}, {10, 0}, {0, 0}, {0, 0}}, 0},
        {"density 0 inserts nothing", line({0, 0}, {10, 0}), 0.0, {{0, 0}, {10, 0}, {0, 0}, {0, 0}}, 0},
        {"closed square, closing edge split too", square10, 1.0, squarePoints, 1},
        {"mark from greatest start and rightmost end", twoLines, 0.0,
         {{2, 1}, {12, 7}, {5, 3}, {6, 3}, {5, 7}, {5, 7}}, 0},
    };
    for (const DivideCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BezierPath divided = divide(c.path, c.density);
        const std::vector<QPointF> points = pointsOf(divided);
        // Has to stop the test on a mismatch, because the loop below indexes both lists with the
        // same i and would run past the end of the shorter one.
        ASSERT_EQ(points.size(), c.expectedPoints.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points[i].x(), c.expectedPoints[i].x(), 1e-9) << i;
            EXPECT_NEAR(points[i].y(), c.expectedPoints[i].y(), 1e-9) << i;
        }
        int closes = 0;
        // The comparison yields a bool, which adds 1 for a close and 0 for anything else.
        for (const BezierPath::Element& element : divided.elements())
            closes += element.type == BezierPathElement::ClosePath;
        EXPECT_EQ(closes, c.expectedCloses);
        // The input paths set no cap style, so the round cap has to come from divide itself.
        EXPECT_EQ(divided.lineCapStyle(), LineCapStyle::Round);
    }
}

TEST(BezierPathGlyphexAdditionalTest, DivideFlattensCurvesAndUsesDefaultSettings)
{
    BezierPath path;
    path.moveTo({0, 0});
    path.curveTo({10, 0}, {0, 10}, {10, 10});
    path.setWindingRule(WindingRule::EvenOdd);
    // The density is left to its default here. The even-odd rule set above must not reach the
    // result, which comes back with the non-zero rule.
    const BezierPath divided = divide(path);
    EXPECT_FALSE(containsCurveElement(divided));
    // A move, a single line and the two elements of the mark would make 4. More than that shows
    // the curve became several pieces and not just its chord.
    EXPECT_GT(divided.elementCount(), 4);
    EXPECT_EQ(divided.windingRule(), WindingRule::NonZero);
    // Read after divide has run, so a different default flatness left behind by the call would
    // show up here.
    EXPECT_DOUBLE_EQ(BezierPath::defaultFlatness(), 0.02);
}

TEST(BezierPathGlyphexAdditionalTest, DivideLeavesPathsWithoutExtentAlone)
{
    EXPECT_TRUE(divide(BezierPath()).isEmpty());
    BezierPath point;
    point.moveTo({3, 4});
    // Equality compares elements, so this also proves that no mark was appended to a lone move.
    EXPECT_EQ(divide(point), point);
}

TEST(BezierPathGlyphexAdditionalTest, DivideBoundsPiecesOfAnAbsurdDensity)
{
    // 1000 x 1e300 is a finite double but far beyond any integer type, and the infinite density
    // below has no finite count at all. Both must end at no more than 65536 pieces, with 3 more
    // elements for the starting move and the mark.
    const BezierPath divided = divide(line({0, 0}, {1000, 0}), 1e300);
    EXPECT_LE(divided.elementCount(), 65536 + 3);
    const BezierPath infinite = divide(line({0, 0}, {1000, 0}), INFINITY);
    EXPECT_LE(infinite.elementCount(), 65536 + 3);
}

// --- Measuring

TEST(BezierPathGlyphexAdditionalTest, LengthSumsDrawnSegmentsWithoutTheImplicitClose)
{
    // The fifth point draws the way back as a real line, which counts, and the close after it adds
    // nothing: 4. The unit square leaves that side to its close and therefore measures 3.
    BezierPath explicitClose = polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
    BezierPath circle = BezierPath::bezierPathWithOvalInRect(QRectF(0, 0, 20, 20));
    const struct
    {
        const char* name;
        BezierPath path;
        double expected;
        // Straight paths have to be right to 1e-12 and the empty path has to give exactly 0. The
        // circle, about 62.83, gets 0.05 because it is built from curves whose length is
        // approximated. For two sub-paths the gap between them is not counted: 1 + 2 = 3.
        double tolerance;
    } cases[] = {
        {"closed unit square", unitSquare(), 3.0, 1e-12},
        {"explicit line back to the start", explicitClose, 4.0, 1e-12},
        {"3-4-5 line", line({0, 0}, {3, 4}), 5.0, 1e-12},
        {"empty", BezierPath(), 0.0, 0.0},
        {"two sub-paths", [] { BezierPath p = line({0, 0}, {1, 0}); p.appendPath(line({5, 5}, {5, 7})); return p; }(),
         3.0, 1e-12},
        {"circle of radius 10", circle, 2 * M_PI * 10, 0.05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(length(c.path), c.expected, c.tolerance);
    }
}

TEST(BezierPathGlyphexAdditionalTest, PointsOnACubicSegment)
{
    const QPointF p0(0, 0), p1(10, 20), p2(30, 20), p3(40, 0);
    EXPECT_EQ(pointForPartSpline(0, p0, p1, p2, p3), p0);
    EXPECT_EQ(pointForPartSpline(1, p0, p1, p2, p3), p3);
    const QPointF half = pointForPartSpline(0.5, p0, p1, p2, p3);
    // At t = 0.5 the four points weigh 1, 3, 3 and 1 eighths, so x = 160 / 8 = 20 and y = 120 / 8
    // = 15.
    EXPECT_DOUBLE_EQ(half.x(), (0 + 3 * 10 + 3 * 30 + 40) / 8.0);
    EXPECT_DOUBLE_EQ(half.y(), (0 + 3 * 20 + 3 * 20 + 0) / 8.0);

    const struct
    {
        double proportion;
        QPointF expected;
    } proportional[] = {
        {0, p0}, {1, p3}, {2, p3}, // past the end: the segments run out
    };
    for (const auto& c : proportional) {
        SCOPED_TRACE(c.proportion);
        const QPointF point = pointProportionalForPartSpline(c.proportion, p0, p1, p2, p3);
        EXPECT_NEAR(point.x(), c.expected.x(), 1e-9);
        EXPECT_NEAR(point.y(), c.expected.y(), 1e-9);
    }
    // On a straight segment with evenly spaced control points, proportion
    // is distance along the line.
    const QPointF quarter = pointProportionalForPartSpline(0.25, {0, 0}, {10, 0}, {20, 0}, {30, 0});
    // A quarter of 30 units. The y check can be much tighter than the x check, since every control
    // point has y = 0 and the curve stays on the axis whichever parameter is found.
    EXPECT_NEAR(quarter.x(), 7.5, 1e-6);
    EXPECT_NEAR(quarter.y(), 0, 1e-12);
}

// --- Moving and fitting

TEST(BezierPathGlyphexAdditionalTest, FittingScalesUniformlyAndCentres)
{
    // The smaller of the two ratios is used for both axes and the space left over is halved. For
    // 100 x 50 into 20 x 20 that is min(0.2, 0.4) = 0.2, giving 20 x 10 with 5 free on either
    // side, so y = 5. The last case has a ratio of 10, which shows that growing is allowed too.
    const struct
    {
        const char* name;
        QRectF pathRect;
        QRectF target;
        QRectF expected;
    } cases[] = {
        {"wide into square", {0, 0, 100, 50}, {0, 0, 20, 20}, {0, 5, 20, 10}},
        {"tall into offset square", {10, 10, 50, 100}, {100, 200, 20, 20}, {105, 200, 10, 20}},
        {"small is enlarged", {-2, -1, 4, 2}, {0, 0, 40, 40}, {0, 10, 40, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BezierPath path = BezierPath::bezierPathWithRect(c.pathRect);
        transformToFitInRect(path, c.target);
        const QRectF bounds = path.bounds();
        EXPECT_NEAR(bounds.x(), c.expected.x(), 1e-9);
        EXPECT_NEAR(bounds.y(), c.expected.y(), 1e-9);
        EXPECT_NEAR(bounds.width(), c.expected.width(), 1e-9);
        EXPECT_NEAR(bounds.height(), c.expected.height(), 1e-9);
    }
}

TEST(BezierPathGlyphexAdditionalTest, FittingIntoARectangleWithoutAreaChangesNothing)
{
    const BezierPath original = BezierPath::bezierPathWithRect({0, 0, 100, 50});
    // A width or height of 0 would scale the outline down to nothing, and a negative width would
    // give a negative ratio. The path is changed in place, so each rectangle gets a fresh copy.
    for (const QRectF& rect : {QRectF(0, 0, 0, 20), QRectF(0, 0, 20, 0), QRectF(0, 0, -5, 20)}) {
        BezierPath path = original;
        transformToFitInRect(path, rect);
        EXPECT_EQ(path, original);
    }
}

TEST(BezierPathGlyphexAdditionalTest, TranslateToZeroAndScale)
{
    BezierPath path = BezierPath::bezierPathWithRect({5, -3, 4, 2});
    translateToZero(path);
    EXPECT_EQ(path.bounds(), QRectF(0, 0, 4, 2));
    // Works on the result of the step before: with the corner already at the origin, 4 x 2 times
    // 2.5 gives 10 x 5 and the corner stays where it is.
    translateForScale(path, 2.5);
    EXPECT_EQ(path.bounds(), QRectF(0, 0, 10, 5));
}

// --- Shapes

TEST(BezierPathGlyphexAdditionalTest, RectangleWithCornerRadiusIsOpenWithCornerControlPoints)
{
    // The namespace function with a radius, not the static BezierPath::bezierPathWithRect used
    // elsewhere, which takes only the rectangle.
    const BezierPath path = bezierPathWithRect({0, 0, 10, 6}, 0);
    ASSERT_EQ(path.elementCount(), 9);
    EXPECT_NE(path.elements().back().type, BezierPathElement::ClosePath);
    // Radius 0: every curve starts, ends and is controlled at its corner.
    const BezierPath::Element corner = path.element(2);
    ASSERT_EQ(corner.type, BezierPathElement::CurveTo);
    EXPECT_EQ(corner.points[0], QPointF(10, 6));
    EXPECT_EQ(corner.points[1], QPointF(10, 6));
    EXPECT_EQ(corner.points[2], QPointF(10, 6));

    // The radius is not limited by the size.
    const BezierPath wide = bezierPathWithRect({0, 0, 10, 6}, 8);
    // The outline starts on the edge y = 6, one radius in from the left, hence x = 8. A radius
    // held to half the shorter side would be 3 and would start at (3, 6).
    EXPECT_EQ(wide.element(0).points[0], QPointF(8, 6));
}

TEST(BezierPathGlyphexAdditionalTest, RoundedRectangle)
{
    EXPECT_TRUE(bezierPathWithRoundedRect({0, 0, 0, 10}, 3).isEmpty());
    // With radius 0 the result must match the plain rectangle element for element, so no zero-size
    // corner curves may be left in it.
    EXPECT_EQ(bezierPathWithRoundedRect({0, 0, 10, 4}, 0), BezierPath::bezierPathWithRect({0, 0, 10, 4}));

    // The radius is clamped to half the shorter side: a 10 x 4 rectangle with
    // radius 100 still fills its rectangle.
    const BezierPath rounded = bezierPathWithRoundedRect({0, 0, 10, 4}, 100);
    EXPECT_EQ(rounded.element(0).points[0], QPointF(5, 4));
    // The close is the last but one element because the move back to the start follows it.
    EXPECT_EQ(rounded.element(rounded.elementCount() - 2).type, BezierPathElement::ClosePath);
    const QRectF bounds = rounded.bounds();
    EXPECT_NEAR(bounds.left(), 0, 1e-9);
    EXPECT_NEAR(bounds.right(), 10, 1e-9);
    EXPECT_NEAR(bounds.top(), 0, 1e-9);
    EXPECT_NEAR(bounds.bottom(), 4, 1e-9);
    // The clamped radius is 2, so the arc of this corner is centred on (2, 2). The point lies 1.9
    // x 1.414 = 2.69 away from that centre, outside the arc though inside the rectangle.
    EXPECT_FALSE(rounded.containsPoint({0.1, 0.1})); // the corner is cut
    EXPECT_TRUE(rounded.containsPoint({5, 2}));
}

// --- Pictures

TEST(BezierPathGlyphexAdditionalTest, ImageStretchesThePathUpright)
{
    // A triangle in the lower-left half (y up): in the image, stored top row
    // first, the bottom-left pixel is filled and the top-right one is not.
    const BezierPath triangle = polygon({{0, 0}, {10, 0}, {0, 10}});
    // The 10 x 10 bounds are stretched to 40 x 20, by 4 across and 2 down, so proportions are not
    // kept here as they are in transformToFitInRect.
    const QImage image = imageWithSize(triangle, QSize(40, 20), Qt::blue, Qt::white);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(40, 20));
    // The centre of pixel (1, 18) maps back to about (0.4, 0.75), well below the slanted side x +
    // y = 10. The centre of pixel (38, 1) maps to about (9.6, 9.25), well above it. Both lie far
    // enough from the edge that smoothing cannot tint them.
    EXPECT_EQ(image.pixelColor(1, 18), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(38, 1), QColor(Qt::white));
    EXPECT_TRUE(imageWithSize(triangle, QSize(0, 10), Qt::blue).isNull());
}

TEST(BezierPathGlyphexAdditionalTest, PdfDataIsOnePageOfTheIntegralBounds)
{
    // The rectangle spans 0.5 to 9.5 across and 0.5 to 4.5 up. Rounded outwards to whole units
    // that is 0 to 10 and 0 to 5, the page size expected below.
    const QByteArray pdf = pdfData(BezierPath::bezierPathWithRect({0.5, 0.5, 9, 4}));
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_TRUE(pdf.contains("/MediaBox [0 0 10.000000 5.000000]")) << pdf.left(2000).constData();
    EXPECT_TRUE(pdfData(BezierPath()).isEmpty());
}

TEST(BezierPathGlyphexAdditionalTest, DebugImageIsRed)
{
    // Just the size and the middle pixel are pinned, so the drawing may change near its edges.
    const QImage image = debugQuickLookObject();
    EXPECT_EQ(image.size(), QSize(100, 100));
    EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::red));
}

// --- Hit test

TEST(BezierPathGlyphexAdditionalTest, IntersectsRect)
{
    const BezierPath square = BezierPath::bezierPathWithRect({0, 0, 10, 10});
    // A thin bar that crosses the rectangle between its sample points.
    const BezierPath bar = BezierPath::bezierPathWithRect({-5, 2, 30, 0.5});
    const struct
    {
        const char* name;
        // A reference, so square and bar have to outlive the table. Sharing an edge, as at x = 10,
        // does not count as an intersection.
        const BezierPath& path;
        QRectF rect;
        bool expected;
    } cases[] = {
        {"inside", square, {2, 2, 1, 1}, true},
        {"overlapping a corner", square, {9, 9, 5, 5}, true},
        {"outside", square, {20, 20, 5, 5}, false},
        {"touching only", square, {10, 0, 5, 5}, false},
        {"bar between the sample points", bar, {0, 0, 10, 10}, true},
        {"bar beside the rectangle", bar, {0, 3, 10, 10}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(intersectsRect(c.path, c.rect), c.expected);
    }
}

// --- Elements

TEST(BezierPathGlyphexAdditionalTest, ContainsCurveElement)
{
    EXPECT_FALSE(containsCurveElement(unitSquare()));
    EXPECT_TRUE(containsCurveElement(BezierPath::bezierPathWithOvalInRect({0, 0, 4, 4})));
}

TEST(BezierPathGlyphexAdditionalTest, SplineOfAClosedContourStartsAtTheClosingPoint)
{
    BezierPath path = polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    // A close is followed by the move back to the sub-path start.
    ASSERT_EQ(path.elementCount(), 7);
    ASSERT_EQ(path.element(5).type, BezierPathElement::ClosePath);
    // The last index belongs to the range, so 5 takes in the close and leaves out the move behind
    // it.
    const auto spline = splineFromElementIndex(path, 0, 5);
    ASSERT_TRUE(spline);
    EXPECT_TRUE(spline->isClosed());
    // Four drawn lines give four segments and four points. The end of the last line is the start
    // again, so it becomes point 0 and is not stored twice.
    EXPECT_EQ(spline->getNumSeg(), 4u);
    const auto& points = spline->getPoints();
    ASSERT_EQ(points.size(), 4u); // the close adds nothing: the line already came back
    EXPECT_EQ(points[0].position, Ogre::Vector2(0, 0));
    EXPECT_EQ(points[1].position, Ogre::Vector2(10, 0));
    EXPECT_EQ(points[3].position, Ogre::Vector2(0, 10));
    // Lines: no incoming tangent; outgoing three times the chord to the next.
    EXPECT_EQ(points[1].tangentBefore, Ogre::Vector2(0, 0));
    // 3 x ((10, 10) - (10, 0)) = (0, 30). Point 0 follows the same rule with the chord to (10, 0),
    // giving (30, 0).
    EXPECT_EQ(points[1].tangentAfter, Ogre::Vector2(0, 30));
    EXPECT_EQ(points[0].tangentAfter, Ogre::Vector2(30, 0));
    EXPECT_EQ(spline->realizeShape().getPointCount(), 16u);

    BezierPath curve;
    curve.moveTo({0, 0});
    curve.curveTo({10, 0}, {2, 5}, {8, 5});
    curve.lineTo({0, 0});
    // There is no close element here: a last line that returns to the start is enough to make a
    // contour.
    const auto curved = splineFromElementIndex(curve, 0, 2);
    ASSERT_TRUE(curved);
    // The curve's point: incoming 3 x (end - control 2).
    EXPECT_EQ(curved->getPoints()[1].tangentBefore, Ogre::Vector2(6, -15));
    // The closing line's outgoing tangent aims at the curve's first control.
    EXPECT_EQ(curved->getPoints()[0].tangentAfter, Ogre::Vector2(6, 15));

    EXPECT_FALSE(splineFromElementIndex(path, 1, 5)); // does not begin with a move
    BezierPath twoContours = unitSquare();
    twoContours.appendPath(unitSquare());
    // The first square takes up elements 0 to 5, so a range up to 8 runs into the second contour.
    // An end index beyond the path, as in the next check, also gives an empty result.
    EXPECT_FALSE(splineFromElementIndex(twoContours, 0, 8)); // a move inside the range
    EXPECT_FALSE(splineFromElementIndex(path, 0, 99));
}

// --- Equality by elements, which the outline container's comparison and
// the envelope's reuse of warped outlines build on.

TEST(BezierPathGlyphexAdditionalTest, EqualityComparesElementsExactly)
{
    BezierPath curved;
    curved.moveTo({0, 0});
    curved.curveTo({10, 0}, {2, 5}, {8, 5});
    BezierPath otherControl = curved;
    // The array holds the two controls first and the end last, whereas curveTo takes the end
    // first. Only the y of the second control changes, from 5 to 5.000001.
    otherControl.setAssociatedPoints(1, std::array<QPointF, 3>{QPointF(2, 5), QPointF(8, 5.000001), QPointF(10, 0)}.data());
    BezierPath straight = line({0, 0}, {10, 0});
    BezierPath evenOdd = unitSquare();
    evenOdd.setWindingRule(WindingRule::EvenOdd);
    evenOdd.setFlatness(0.5);
    BezierPath open = polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, false);

    // No tolerance is allowed: 1e-12 is about 4500 times the spacing of doubles near 1, so 1 +
    // 1e-12 is a different number and the paths differ. Winding rule and flatness, both changed in
    // evenOdd, have no influence.
    const struct
    {
        const char* name;
        BezierPath a, b;
        bool equal;
    } cases[] = {
        {"both empty", BezierPath(), BezierPath(), true},
        {"same elements", unitSquare(), unitSquare(), true},
        {"settings are not compared", unitSquare(), evenOdd, true},
        {"a control point differs", curved, otherControl, false},
        {"curve and line to the same end", curved, straight, false},
        {"closed and open", unitSquare(), open, false},
        {"one point moved by 1e-12", line({0, 0}, {1, 0}), line({0, 0}, {1 + 1e-12, 0}), false},
        {"empty and not", BezierPath(), straight, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        // Asked the other way round as well, so that a shorter path on either side, such as the
        // empty one, is covered.
        EXPECT_EQ(c.b == c.a, c.equal);
    }
}
