/*
 * Checks how a transform unit bends text, both as triangle meshes and as flat outlines. A type
 * number chooses the bend and two factors set its amount; the unit then moves a buffer's vertices
 * in place, or returns new outlines. The helpers build small meshes whose vertex order the tests
 * rely on, and bend a copy so that the result can be compared with the source point by point. Also
 * covered are when outlines need subdividing first and how types from old archives are read.
 */
#include "Sources/Core3/Style3D/GX3TransformUnit3D.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Sources/Ogre/Procedural/ProceduralTriangleBuffer.h"
#include "Sources/Ogre/Transformers/GX3Transformer.h"

#include <gtest/gtest.h>

#include <cmath>

using Procedural::TriangleBuffer;

namespace {

// Columns of points over x 0…8 in the plane z = 0, two rows in y, and one
// point behind the plane so that the box's centre stays at z = 0.
TriangleBuffer grid()
{
    // Nine columns of two points make 18 vertices, stored column by column, so a point's index is
    // column × 2 + row. Index 8 is thus the bottom of the middle column, at x = 4.
    TriangleBuffer buffer;
    for (int column = 0; column <= 8; ++column)
        for (int row = 0; row <= 1; ++row)
            buffer.position(float(column), float(row), 0).normal(Ogre::Vector3::UNIT_Z);
    return buffer;
}

TriangleBuffer slab()
{
    // The three back points at z = -1 come first, then the three front ones at z = 1. The box is 2
    // wide and 2 deep with its centre at x = 1, z = 0.
    TriangleBuffer buffer;
    for (float z : {-1.0f, 1.0f})
        for (int column = 0; column <= 2; ++column)
            buffer.position(float(column), 0, z).normal(Ogre::Vector3::UNIT_Z);
    return buffer;
}

// The buffer is taken by value because the unit bends in place; the caller's source stays as it
// was and serves for comparison.
TriangleBuffer bent(qint32 type, double factor1, double factor2, TriangleBuffer buffer)
{
    GX3TransformUnit3D unit;
    unit.setTransformType(type);
    unit.setFactor1(factor1);
    unit.setFactor2(factor2);
    unit.transformTriangleBuffer(buffer);
    return buffer;
}

} // namespace

TEST(GX3TransformUnit3DTest, FreshUnitBendsNothing)
{
    GX3TransformUnit3D unit;
    EXPECT_EQ(unit.transformType(), 301);
    EXPECT_EQ(unit.name(), QStringLiteral("transformUnit3D"));
    EXPECT_FALSE(unit.mustDividePath());
    EXPECT_FALSE(unit.isSplineTransform());
    const TriangleBuffer before = grid();
    TriangleBuffer buffer = before;
    unit.transformTriangleBuffer(buffer);
    // Compared exactly, without a tolerance: the type of a new unit must not even send the points
    // through arithmetic that rounds.
    for (std::size_t v = 0; v < buffer.getVertices().size(); ++v)
        EXPECT_EQ(buffer.getVertices()[v].position, before.getVertices()[v].position);
}

TEST(GX3TransformUnit3DTest, MustDividePathByTypeAndFactors)
{
    // The first two rows never need dividing at these factors. Type 3 starts just above -0.96,
    // while type 5 goes by the size of factor1, with 0.04 too small and 0.05 enough; types 17 and
    // 12 show the same for negative amounts. Type 16 needs both factors: 0.5 divides with factor2
    // at 0 but not at -0.96. The remaining types, the unknown -1 among them, divide even at 0.
    const struct
    {
        qint32 type;
        double f1, f2;
        bool divide;
    } cases[] = {
        {0, 1, 0, false},     {1, 1, 0, false},     {2, 1, 0, false},     {8, 1, 0, false},
        {13, 1, 0, false},    {25, 1, 0, false},    {300, 1, 0, false},   {301, 1, 0, false},
        {3, -0.96, 0, false}, {3, -0.95, 0, true},  {4, 0, 0, true},      {5, 0.04, 0, false},
        {5, 0.05, 0, true},   {17, -0.04, 0, false}, {12, -0.06, 0, true}, {16, 0.5, -0.96, false},
        {16, 0.01, 0, false}, {16, 0.5, 0, true},   {14, 0, 0, true},     {18, 0, 0, true},
        {24, 0, 0, true},     {100, 0, 0, true},    {103, 0, 0, true},    {-1, 0, 0, true},
    };
    for (const auto& item : cases) {
        GX3TransformUnit3D unit;
        unit.setTransformType(item.type);
        unit.setFactor1(item.f1);
        unit.setFactor2(item.f2);
        EXPECT_EQ(unit.mustDividePath(), item.divide) << item.type << " " << item.f1 << " " << item.f2;
    }
}

TEST(GX3TransformUnit3DTest, ShearInOldArchivesReadsAsNoBend)
{
    const QVariantMap archive{{"TransformType", 103}, {"factor1", 0.1f}, {"factor2", 0.3f}};
    GX3TransformUnit3D old;
    // Builds 639 and 640 lie on either side of the change: the same archive reads as type 301 in
    // the first and stays 103 from the second on.
    EXPECT_TRUE(old.deserialize(archive, 639));
    EXPECT_EQ(old.transformType(), 301);
    GX3TransformUnit3D current;
    EXPECT_TRUE(current.deserialize(archive, 640));
    EXPECT_EQ(current.transformType(), 103);

    GX3TransformUnit3D copy;
    current.setFactor1(0.1);
    copy.deserialize(current.serialize(), 1094);
    // The factors pass through single precision, so 0.1 comes back as the double nearest to 0.1f,
    // about 0.1000000015. Comparing it with plain 0.1 would fail.
    EXPECT_EQ(copy.factor1(), double(0.1f));
    EXPECT_EQ(copy.factor2(), double(0.3f));
}

TEST(GX3TransformUnit3DTest, CylindersWrapTheWidth)
{
    for (qint32 type : {100, 101}) {
        SCOPED_TRACE(type);
        TriangleBuffer source = grid();
        if (type == 101) {
            // The same grid standing up: columns along y.
            for (auto& vertex : source.getVertices())
                vertex.position = Ogre::Vector3(vertex.position.y, vertex.position.x, 0);
        }
        // Picks the axis along which the text runs: x for type 100, y for type 101.
        const auto along = [type](const Ogre::Vector3& p) { return type == 100 ? p.x : p.y; };

        const TriangleBuffer unchanged = bent(type, 0, 0, source);
        for (std::size_t v = 0; v < source.getVertices().size(); ++v)
            EXPECT_EQ(unchanged.getVertices()[v].position, source.getVertices()[v].position);

        // Twice π: the first and the last column meet.
        const TriangleBuffer round = bent(type, 2, 0, source);
        const auto& vertices = round.getVertices();
        for (std::size_t row = 0; row < 2; ++row) {
            const Ogre::Vector3 first = vertices[row].position;
            const Ogre::Vector3 last = vertices[vertices.size() - 2 + row].position;
            EXPECT_LT(first.distance(last), 1e-4f);
        }
        // The middle column stays; the others move out of the plane, towards
        // the axis for a positive amount and away from it for a negative.
        const TriangleBuffer other = bent(type, -1, 0, source);
        const TriangleBuffer half = bent(type, 1, 0, source);
        // Index 8 lies at 4, halfway along the width of 8, and is the point about which both ends
        // bend equally.
        EXPECT_NEAR(along(half.getVertices()[8].position), 4.0f, 1e-5f);
        EXPECT_GT(half.getVertices()[0].position.z, 1.0f);
        EXPECT_LT(other.getVertices()[0].position.z, -1.0f);
        // Amounts of 1 and -1 must mirror each other in the plane z = 0, so the end's two depths
        // add up to nothing.
        EXPECT_NEAR(half.getVertices()[0].position.z, -other.getVertices()[0].position.z, 1e-4f);
    }
}

TEST(GX3TransformUnit3DTest, ShearMovesTheFrontFace)
{
    const TriangleBuffer source = slab();
    // A factor2 of -1 is the zero point of the amount, so the direction in factor1 has no effect
    // and the points stay exactly where they were.
    const TriangleBuffer still = bent(103, 0.25, -1, source);
    for (std::size_t v = 0; v < source.getVertices().size(); ++v)
        EXPECT_EQ(still.getVertices()[v].position, source.getVertices()[v].position);

    // factor2 0: half the full 10 units, in the direction 0.5 π (up).
    const TriangleBuffer sheared = bent(103, 0.5, 0, source);
    for (std::size_t v = 0; v < source.getVertices().size(); ++v) {
        const Ogre::Vector3 before = source.getVertices()[v].position;
        const Ogre::Vector3 after = sheared.getVertices()[v].position;
        // The shift depends on depth: the back at z = -1 stays and the front at z = 1 moves the
        // full 5 units. At 0.5 π the whole of it goes into y, and x must not change.
        const float expected = before.z > 0 ? 5.0f : 0.0f;
        EXPECT_NEAR(after.x, before.x, 1e-5f);
        EXPECT_NEAR(after.y - before.y, expected, 1e-5f);
    }
}

TEST(GX3TransformUnit3DTest, GlyphRotationTurnsAboutTheBottomCentre)
{
    const TriangleBuffer turned = bent(102, 0.5, 0, slab());
    // Seen from above the slab is a 2 by 2 square, so a quarter turn about its middle leaves both
    // extents at 2 and the centre at x = 1. A turn of 45 degrees would widen them to about 2.83,
    // and another pivot would move the centre.
    const Ogre::AxisAlignedBox box = GX3Transformer::positionBounds(turned);
    EXPECT_NEAR(box.getSize().x, 2.0f, 1e-5f);
    EXPECT_NEAR(box.getSize().z, 2.0f, 1e-5f);
    EXPECT_NEAR(box.getCenter().x, 1.0f, 1e-5f);
}

TEST(GX3TransformUnit3DTest, OutlinesAreSubdividedAndBentByTheEnvelope)
{
    GXBezierPathArray outlines = GXBezierPathArray::bezierPathArrayWithPath(
        BezierPath::bezierPathWithRect(QRectF(0, 0, 100, 20)));
    outlines.setTargetSize(QSizeF(100, 20));
    GX3TransformUnit3D unit;
    unit.setTransformType(100);
    const GXBezierPathArray divided = unit.transformBezierPathArray(outlines);
    // A 3D type only subdivides.
    EXPECT_GT(divided.objectAtIndex(0).elementCount(), 5);
    EXPECT_EQ(divided.bounds().size(), QSizeF(100, 20));

    GXBezierPathArray again = GXBezierPathArray::bezierPathArrayWithPath(
        BezierPath::bezierPathWithRect(QRectF(0, 0, 100, 20)));
    again.setTargetSize(QSizeF(100, 20));
    // A flat type with an amount well above its threshold of about 0.05. The outline is built anew
    // from the same rectangle, so any difference from the subdivided one comes from the warp.
    unit.setTransformType(5);
    unit.setFactor1(0.5);
    const GXBezierPathArray warped = unit.transformBezierPathArray(again);
    EXPECT_FALSE(warped.isEqualTo(divided));
}
