#include "Sources/Foundation/ShapeGenerator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QRectF kRect(10.0, 20.0, 120.0, 80.0);

int countElements(const BezierPath& path, BezierPathElement type)
{
    int count = 0;
    for (const BezierPath::Element& element : path.elements())
        count += element.type == type ? 1 : 0;
    return count;
}

// The end points of the line-tos, in order.
std::vector<QPointF> linePoints(const BezierPath& path)
{
    std::vector<QPointF> points;
    for (const BezierPath::Element& element : path.elements()) {
        if (element.type == BezierPathElement::LineTo)
            points.push_back(element.points[0]);
    }
    return points;
}

bool near(const QPointF& a, const QPointF& b, double tolerance = 1e-9)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

bool inside(const QRectF& bounds, const QRectF& rect, double tolerance)
{
    return bounds.left() >= rect.left() - tolerance && bounds.right() <= rect.right() + tolerance
        && bounds.top() >= rect.top() - tolerance && bounds.bottom() <= rect.bottom() + tolerance;
}

// Every named shape draws inside its rectangle, with its default parameters
// and with others, upright and flipped; the flipped form is the upright one
// mirrored inside the rectangle.
TEST(ShapeGenerator, EveryShapeTypeDrawsInsideItsRectangleUprightAndFlipped)
{
    struct Parameters
    {
        const char* label;
        bool defaults;
        double param1;
        double param2;
    };
    const std::vector<Parameters> parameterSets = {
        {"defaults", true, 0.0, 0.0},
        {"given", false, 2.0, 4.0},
        {"extreme", false, 8.0, 0.0},
    };
    for (int type = compFirstShape; type <= compLastShape; ++type) {
        for (const Parameters& set : parameterSets) {
            SCOPED_TRACE(stringFromType(type).toStdString() + " / " + set.label);
            const auto upright = set.defaults ? pathByTypeRect(type, kRect)
                                              : pathByTypeRect(type, kRect, set.param1, set.param2);
            const auto flipped = set.defaults ? pathFlippedByTypeRect(type, kRect)
                                              : pathFlippedByTypeRect(type, kRect, set.param1, set.param2);
            if (type == compHorizontalLine || type == compVerticalLine) {
                EXPECT_FALSE(upright.has_value());
                EXPECT_FALSE(flipped.has_value());
                continue;
            }
            ASSERT_TRUE(upright.has_value());
            ASSERT_TRUE(flipped.has_value());
            ASSERT_FALSE(upright->isEmpty());

            // The wave's curves bulge a hair beyond the rectangle (0.06 % of
            // its height at either edge, twice that once flipped).
            const double tolerance = kRect.height() * 2e-3;
            const QRectF bounds = upright->bounds();
            EXPECT_TRUE(inside(bounds, kRect, tolerance)) << bounds.x() << "," << bounds.y() << " "
                                                          << bounds.width() << "x" << bounds.height();
            EXPECT_GT(bounds.width(), 0.0);
            EXPECT_GT(bounds.height(), 0.0);

            const QRectF flippedBounds = flipped->bounds();
            EXPECT_NEAR(flippedBounds.top(), kRect.top(), 1e-9);
            EXPECT_TRUE(inside(flippedBounds, kRect, tolerance));
            ASSERT_EQ(flipped->elementCount(), upright->elementCount());

            // Shapes that span the rectangle's height mirror within it.
            if (std::abs(bounds.height() - kRect.height()) < 1e-9) {
                const QTransform mirror(1.0, 0.0, 0.0, -1.0, 0.0, 2.0 * kRect.y() + kRect.height());
                const BezierPath mirrored = upright->transformed(mirror);
                for (qsizetype i = 0; i < mirrored.elementCount(); ++i) {
                    const BezierPath::Element a = mirrored.element(i);
                    const BezierPath::Element b = flipped->element(i);
                    ASSERT_EQ(a.type, b.type);
                    for (int p = 0; p < 3; ++p)
                        EXPECT_TRUE(near(a.points[p], b.points[p], 1e-9)) << "element " << i;
                }
            }
        }
    }
}

TEST(ShapeGenerator, NamesAndTypes)
{
    EXPECT_EQ(typeFromString(QStringLiteral("Rectangle")), 41);
    EXPECT_EQ(typeFromString(QStringLiteral("Rounded Rectangle 2")), 42);
    EXPECT_EQ(typeFromString(QStringLiteral("Rounded Rectangle")), 22);
    EXPECT_EQ(typeFromString(QStringLiteral("Rectangular Triangle Left")), 8);
    EXPECT_EQ(typeFromString(QStringLiteral("Vertical Line")), 0);
    EXPECT_EQ(typeFromString(QStringLiteral("Left Diagonal Line")), 0);
    EXPECT_EQ(typeFromString(QStringLiteral("rectangle")), 0);
    EXPECT_EQ(typeFromString(QString()), 0);
    EXPECT_EQ(stringFromType(38), QStringLiteral("Vertical Line"));
    EXPECT_EQ(stringFromType(32), QStringLiteral("32-Point Star"));
    EXPECT_EQ(stringFromType(7), QString());
    EXPECT_EQ(stringFromType(43), QString());
    // Every name but the lines' leads back to its value.
    for (int type = compFirstShape; type <= compLastShape; ++type) {
        const bool line = type >= compHorizontalLine && type <= compRightDiagonalLine;
        EXPECT_EQ(typeFromString(stringFromType(type)), line ? 0 : type) << type;
    }

    double param1 = 0.0, param2 = 0.0;
    defaultParamForPathType(33, kRect, param1, param2);
    EXPECT_EQ(param1, 6.4);
    EXPECT_EQ(param2, 15.0);
    defaultParamForPathType(12, kRect, param1, param2);
    EXPECT_EQ(param1, compNoParameter);
    EXPECT_EQ(param2, compNoParameter);
    defaultParamForPathType(0, kRect, param1, param2);
    EXPECT_EQ(param1, compNoParameter);
    defaultParamForPathType(43, kRect, param1, param2);
    EXPECT_EQ(param2, compNoParameter);
}

TEST(ShapeGenerator, TypesWithoutAPath)
{
    for (int type : {0, 7, 37, 38, 43, -1}) {
        EXPECT_FALSE(pathByTypeRect(type, kRect).has_value()) << type;
        EXPECT_FALSE(pathFlippedByTypeRect(type, kRect).has_value()) << type;
    }
    const auto left = pathByTypeRect(39, kRect);
    const auto right = pathByTypeRect(40, kRect);
    ASSERT_TRUE(left && right);
    EXPECT_EQ(*left, *right);
    EXPECT_EQ(countElements(*left, BezierPathElement::ClosePath), 0);
    EXPECT_EQ(left->element(0).points[0], kRect.topLeft());
    EXPECT_EQ(left->element(1).points[0], kRect.bottomRight());
}

TEST(ShapeGenerator, CountsAndCorners)
{
    const double midX = kRect.center().x();
    struct Case
    {
        int type;
        int lines;
    };
    // The default "32-Point Star" has 15 points, the default "Polygon" 9
    // corners.
    for (const Case& c : std::vector<Case>{{32, 30}, {16, 9}, {18, 4}, {19, 5}, {30, 10}, {31, 16}, {33, 36}}) {
        const auto path = pathByTypeRect(c.type, kRect);
        ASSERT_TRUE(path);
        EXPECT_EQ(countElements(*path, BezierPathElement::LineTo), c.lines) << c.type;
    }

    // The diamond has a corner at the top middle; a six-corner polygon a flat
    // top edge (its first and last corners, the topmost, level).
    const auto diamond = pathByTypeRect(18, kRect);
    EXPECT_TRUE(near(diamond->element(0).points[0], {midX, kRect.top()}));
    const auto hexagon = pathByTypeRect(16, kRect, 0.0, 3.0);
    const std::vector<QPointF> corners = linePoints(*hexagon);
    ASSERT_EQ(corners.size(), 6u);
    const double top = hexagon->element(0).points[0].y();
    EXPECT_NEAR(corners[corners.size() - 2].y(), top, 1e-9);
    EXPECT_NEAR(hexagon->bounds().top(), top, 1e-9);
    EXPECT_GT(top, kRect.top());

    // Corners lie on the ellipse inscribed in a non-square rectangle.
    const auto polygon = pathByTypeRect(16, kRect, 0.0, 4.0);
    for (const QPointF& corner : linePoints(*polygon)) {
        const double u = (corner.x() - midX) / (kRect.width() / 2.0);
        const double v = (corner.y() - kRect.center().y()) / (kRect.height() / 2.0);
        EXPECT_NEAR(u * u + v * v, 1.0, 1e-9);
    }

    // A star without an inner ratio keeps its inner vertices at 0.005.
    const auto thin = pathByTypeRect(30, kRect, 0.0, 2.0);
    const QPointF inner = linePoints(*thin).front();
    const double u = (inner.x() - midX) / (kRect.width() / 2.0);
    const double v = (inner.y() - kRect.center().y()) / (kRect.height() / 2.0);
    EXPECT_NEAR(std::sqrt(u * u + v * v), 0.005, 1e-9);

    // The triangles point where their names say (y grows downward).
    EXPECT_TRUE(near(pathByTypeRect(14, kRect)->element(0).points[0], {midX, kRect.top()}));
    EXPECT_TRUE(near(pathByTypeRect(15, kRect)->element(0).points[0], {midX, kRect.bottom()}));
    EXPECT_TRUE(near(pathByTypeRect(12, kRect)->element(0).points[0], {kRect.left(), kRect.center().y()}));
}

TEST(ShapeGenerator, OvalsAndMoons)
{
    // "Circle" with 0 has no hole; "Donut" with 8 has a hole of 0.995.
    const auto circle = pathByTypeRect(17, kRect, 0.0, compNoParameter);
    EXPECT_EQ(countElements(*circle, BezierPathElement::MoveTo), 2); // the oval and its closing move
    EXPECT_TRUE(circle->containsPoint(kRect.center()));
    const auto donut = pathByTypeRect(27, kRect, 8.0, compNoParameter);
    EXPECT_FALSE(donut->containsPoint(kRect.center()));
    EXPECT_TRUE(donut->containsPoint({kRect.left() + 0.1, kRect.center().y()}));
    EXPECT_FALSE(donut->containsPoint({kRect.left() + kRect.width() * 0.004, kRect.center().y()}));
    const auto defaultDonut = pathByTypeRect(27, kRect);
    EXPECT_FALSE(defaultDonut->containsPoint(kRect.center()));
    EXPECT_TRUE(defaultDonut->containsPoint({kRect.left() + kRect.width() * 0.2, kRect.center().y()}));

    // Below a ratio of 0.1 the moon is a half ellipse spanning the rectangle.
    const auto halfDisc = pathByTypeRect(29, kRect, 0.5, compNoParameter);
    EXPECT_NEAR(halfDisc->bounds().width(), kRect.width(), 1e-6);
    EXPECT_TRUE(halfDisc->containsPoint({kRect.right() - 1.0, kRect.center().y()}));
    // With exactly 0 it ends with an open segment down the flat side.
    const auto zero = pathByTypeRect(29, kRect, 0.0, compNoParameter);
    const BezierPath::Element last = zero->element(zero->elementCount() - 1);
    EXPECT_EQ(last.type, BezierPathElement::LineTo);
    EXPECT_TRUE(near(last.points[0], {kRect.right(), kRect.top()}));
    // A deep cut leaves the middle of the flat side outside.
    const auto crescent = pathByTypeRect(29, kRect, 7.0, compNoParameter);
    EXPECT_FALSE(crescent->containsPoint({kRect.right() - 1.0, kRect.center().y()}));

    // The cloud covers only part of its rectangle.
    const QRectF cloud = pathByTypeRect(34, kRect)->bounds();
    EXPECT_NEAR(cloud.left(), kRect.left() + 0.2835 * kRect.width(), 0.01 * kRect.width());
    // (Arcs are drawn as curves, which stray from the circle by a hair.)
    EXPECT_NEAR(cloud.bottom(), kRect.top() + 0.375 * kRect.height(), 1e-3);
    EXPECT_NEAR(cloud.right(), kRect.right(), 1e-3);
}

TEST(ShapeGenerator, HostileParameters)
{
    // Counts from documents are bounded; numbers that are not finite draw
    // nothing instead of a broken path.
    const auto huge = pathByTypeRect(16, kRect, 0.0, 1e12);
    ASSERT_TRUE(huge);
    EXPECT_EQ(countElements(*huge, BezierPathElement::LineTo), compMaxCount);
    const auto noCount = pathByTypeRect(16, kRect, 0.0, compNoParameter);
    ASSERT_TRUE(noCount);
    EXPECT_EQ(countElements(*noCount, BezierPathElement::LineTo), compMaxCount);
    const auto negative = pathByTypeRect(30, kRect, 4.0, -50.0);
    ASSERT_TRUE(negative);
    EXPECT_EQ(countElements(*negative, BezierPathElement::LineTo), 0);
    EXPECT_FALSE(pathByTypeRect(30, kRect, std::nan(""), 2.0));
    EXPECT_FALSE(pathByTypeRect(16, kRect, 0.0, INFINITY));
    EXPECT_FALSE(pathByTypeRect(41, QRectF(0.0, 0.0, NAN, 10.0)));
    // A parameter the type does not use may hold anything.
    EXPECT_TRUE(pathByTypeRect(41, kRect, NAN, NAN));
    // A rectangle without height still gives a path.
    EXPECT_TRUE(pathByTypeRect(34, QRectF(0.0, 0.0, 10.0, 0.0)));
}

TEST(ShapeGenerator, FitRectRotationAndCircleTest)
{
    EXPECT_EQ(getFitRect({100, 50}, {200, 200}), QRectF(0, 50, 200, 100));
    EXPECT_EQ(getFitRect({50, 100}, {200, 200}), QRectF(50, 0, 100, 200));
    EXPECT_EQ(getFitRect({100, 50}, {200, 200}, false), QRectF(50, 75, 100, 50));
    EXPECT_EQ(getFitRect({100, 50}, {200, 200}, true), QRectF(0, 50, 200, 100));
    EXPECT_EQ(getFitRect({400, 100}, {200, 200}, false), QRectF(0, 75, 200, 50));
    EXPECT_EQ(getFitRect({50, 100}, {200, 200}, false), QRectF(75, 50, 50, 100));
    EXPECT_EQ(getFitRect({0, 100}, {200, 200}), QRectF(100, 100, 0, 0));

    double x = 2.0, y = 1.0;
    rotatePoint(&x, &y, M_PI / 2.0, 1.0, 1.0);
    EXPECT_NEAR(x, 1.0, 1e-12);
    EXPECT_NEAR(y, 2.0, 1e-12);
    rotatePoint(nullptr, &y, 1.0, 0.0, 0.0);
    rotatePoint(&x, nullptr, 1.0, 0.0, 0.0);
    EXPECT_NEAR(x, 1.0, 1e-12);

    EXPECT_TRUE(pointInCircle(3.0, 4.0, 0.0, 0.0, 5.0));
    EXPECT_FALSE(pointInCircle(3.0, 4.01, 0.0, 0.0, 5.0));
}

} // namespace
