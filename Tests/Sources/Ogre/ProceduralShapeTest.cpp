/*
 * Tests outline queries on Procedural shapes, the switching of sides in a multi-shape, and the
 * sampling of Hermite splines into shapes. Normals depend on both the walking direction and the
 * out side, so the square is checked before and after a switch. Open outlines get separate checks
 * because their end points have one segment instead of two.
 */
#include "Sources/Ogre/Procedural/ProceduralCubicHermiteSpline2.h"
#include "Sources/Ogre/Procedural/ProceduralMultiShape.h"

#include <gtest/gtest.h>

namespace {

Procedural::Shape unitSquare()
{
    Procedural::Shape shape;
    shape.addPoint(0, 0).addPoint(1, 0).addPoint(1, 1).addPoint(0, 1).close();
    return shape;
}

void expectNear(const Ogre::Vector2& actual, const Ogre::Vector2& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6);
    EXPECT_NEAR(actual.y, expected.y, 1e-6);
}

} // namespace

TEST(ProceduralShapeTest, NormalsPointToTheOutSide)
{
    Procedural::Shape shape = unitSquare(); // counter-clockwise, out side right
    const float h = std::sqrt(0.5f);
    expectNear(shape.getNormalAfter(0), {0, -1});
    // The mean of the two adjoining normals, (0, −1) and (−1, 0), brought to unit length.
    expectNear(shape.getAvgNormal(0), {-h, -h});
    expectNear(shape.getAvgNormal(2), {h, h});
    // Only the out side changes; the points keep their order.
    shape.switchSide(); // now a hole: normals point inwards
    EXPECT_EQ(shape.getOutSide(), Procedural::SIDE_LEFT);
    expectNear(shape.getAvgNormal(0), {h, h});

    Procedural::Shape open;
    open.addPoint(0, 0).addPoint(2, 0).addPoint(2, 3);
    expectNear(open.getAvgNormal(0), {0, -1}); // one segment at an end
    expectNear(open.getAvgNormal(2), {1, 0});
    EXPECT_EQ(open.getSegCount(), 2u);
    // Measured along the outline, 2 + 3, not straight from end to end.
    EXPECT_FLOAT_EQ(open.getLengthBetween(0, 2), 5);
    EXPECT_FLOAT_EQ(open.getLengthBetween(1, 2), 3);
    EXPECT_FLOAT_EQ(unitSquare().getTotalLength(), 4);
}

TEST(ProceduralShapeTest, MultiShapeSwitchesEverySide)
{
    Procedural::MultiShape shapes;
    shapes.addShape(unitSquare());
    // Starting from opposite sides shows that each shape is flipped, not set to one common side.
    shapes.addShape(Procedural::Shape(unitSquare()).setOutSide(Procedural::SIDE_LEFT));
    shapes.switchSide();
    EXPECT_EQ(shapes.getShape(0).getOutSide(), Procedural::SIDE_LEFT);
    EXPECT_EQ(shapes.getShape(1).getOutSide(), Procedural::SIDE_RIGHT);
    EXPECT_EQ(shapes.getPointCount(), 8u);
}

TEST(ProceduralShapeTest, StraightHermiteSplineRealisesEvenSteps)
{
    Procedural::CubicHermiteSpline2 spline;
    spline.setAutoTangentMode(Procedural::AT_STRAIGHT).setNumSeg(4);
    spline.addPoint(Ogre::Vector2(0.2f, -1)).addPoint(Ogre::Vector2(0.2f, 0));
    const Procedural::Shape shape = spline.realizeShape();
    ASSERT_EQ(shape.getPointCount(), 5u);
    // Four segments from y = −1 to 0 give steps of 0.25, with both ends included.
    for (std::size_t i = 0; i < 5; ++i)
        expectNear(shape.getPoint(i), {0.2f, -1 + 0.25f * float(i)});
    EXPECT_FALSE(shape.isClosed());

    Procedural::CubicHermiteSpline2 closed;
    closed.setNumSeg(3).close();
    closed.addPoint({0, 0}, {0, 0}, {0, 0}).addPoint({1, 0}, {0, 0}, {0, 0});
    const Procedural::Shape loop = closed.realizeShape();
    EXPECT_TRUE(loop.isClosed());
    // Closing adds a curve back to the first point: 2 curves of 3 segments, and the start is not
    // repeated at the end.
    EXPECT_EQ(loop.getPointCount(), 6u);
}
