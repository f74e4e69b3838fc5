/*
 * Runs each transformer on the same small bevelled block and compares the result with a copy or
 * with bounds taken beforehand. The block comes from the chamfer generator and spans z from −0.9
 * to 0.1, figures that the shift and surface tests build on. A transformer edits the
 * TriangleBuffer in place, so the earlier state has to be saved first. Where the surface should
 * stay watertight or turn inside out, the closure helper checks edges and signed volume.
 */
#include "Sources/Ogre/Generators/GX3ChamferGenerator.h"
#include "Sources/Ogre/Transformers/GX3BackFaceTransformer.h"
#include "Sources/Ogre/Transformers/GX3CenterTransformer.h"
#include "Sources/Ogre/Transformers/GX3CylinderTransformer.h"
#include "Sources/Ogre/Transformers/GX3RotationTransformer.h"
#include "Sources/Ogre/Transformers/GX3ShiftTransformer.h"
#include "Sources/Ogre/Transformers/GX3SurfaceTransformer.h"
#include "Tests/Sources/Ogre/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using Procedural::TriangleBuffer;

namespace {

// A bevelled 4 × 2 block, 1.0 deep, standing on the origin. Its walls sit
// 0.0007 inside the outline: the last bevel ring is closer to the wall than
// the offsets' resolution and the wall reuses it.
TriangleBuffer block()
{
    const Procedural::MultiShape shapes = MeshTestSupport::polygonShapes({{{0, 0}, {4, 0}, {4, 2}, {0, 2}}});
    GX3ChamferGenerator generator;
    // The bevel of 0.1 lies in front of z = 0 and the walls reach back 0.9, which adds up to the
    // total depth of 1.0. The generator receives a pointer, so the shapes must still exist when
    // the buffer is filled.
    generator.setMultiShape(&shapes).setChamferSize(0.1).setChamferInset(0.1).setDepth(0.9).setThickness(0);
    TriangleBuffer buffer;
    generator.addToTriangleBuffer(buffer);
    return buffer;
}

} // namespace

TEST(GX3TransformersTest, CenterPutsTheBoxCentreAtTheOrigin)
{
    TriangleBuffer buffer = block();
    GX3CenterTransformer().transform(buffer);
    const Ogre::AxisAlignedBox box = GX3Transformer::positionBounds(buffer);
    EXPECT_NEAR(box.getCenter().length(), 0.0f, 1e-6f);
    // The walls sit 0.0007 inside the outline on both sides, so the width is about 3.9986; the
    // tolerance has to cover that gap.
    EXPECT_NEAR(box.getSize().x, 4.0f, 2e-3f);
    EXPECT_NEAR(box.getSize().z, 1.0f, 1e-5f);
}

TEST(GX3TransformersTest, CylinderKeepsArcLengthsAndTurnsNormals)
{
    TriangleBuffer buffer = block();
    // Centring comes first so that x = 0 lies straight below the axis and the block bends equally
    // to both sides.
    GX3CenterTransformer().transform(buffer);
    const TriangleBuffer before = buffer;
    // A quarter turn over the width: radius 4 / (π/2).
    const float radius = float(4.0 / (M_PI / 2));
    // The axis runs along y through (0, 0, radius), about 2.546 in front of the block's centre.
    GX3CylinderTransformer(Ogre::Vector3::UNIT_Y, Ogre::Vector3(0, 0, radius)).transform(buffer);
    for (std::size_t v = 0; v < buffer.getVertices().size(); ++v) {
        const auto& a = before.getVertices()[v];
        const auto& b = buffer.getVertices()[v];
        // Heights along the axis stay; a vertex's depth below the axis
        // becomes its distance from it, its x an arc on that circle.
        EXPECT_FLOAT_EQ(a.position.y, b.position.y);
        // From the axis to the bent vertex, in the xz plane: y of this 2D vector holds z.
        const Ogre::Vector2 fromAxis = Ogre::Vector2(b.position.x, b.position.z) - Ogre::Vector2(0, radius);
        // The block reaches only to about z = 0.5, below the axis, so the difference is negative
        // and needs the absolute value.
        const float distance = std::abs(a.position.z - radius);
        EXPECT_NEAR(fromAxis.length(), distance, 1e-4f) << v;
        // The angle is measured from straight below the axis, hence the negated y. For x = 2 it is
        // 2 / 2.546 = π/4, and multiplying by the radius gives 2 again. Vertices at other depths
        // keep the same angle on a larger or smaller circle.
        EXPECT_NEAR(std::atan2(fromAxis.x, -fromAxis.y) * radius, a.position.x, 1e-4f) << v;
        EXPECT_NEAR(b.normal.length(), 1.0f, 1e-4f);
    }
    EXPECT_TRUE(MeshTestSupport::closure(buffer).closed);
}

TEST(GX3TransformersTest, RotationTurnsAboutTheBottomCentre)
{
    TriangleBuffer buffer = block();
    const Ogre::AxisAlignedBox before = GX3Transformer::positionBounds(buffer);
    GX3RotationTransformer(Ogre::Quaternion(Ogre::Degree(90), Ogre::Vector3::UNIT_Y)).transform(buffer);
    const Ogre::AxisAlignedBox after = GX3Transformer::positionBounds(buffer);
    EXPECT_NEAR(after.getCenter().x, before.getCenter().x, 1e-5f);
    EXPECT_NEAR(after.getCenter().z, before.getCenter().z, 1e-5f);
    EXPECT_NEAR(after.getMinimum().y, before.getMinimum().y, 1e-5f);
    // A quarter turn about y swaps the extents: 4 wide and 1 deep becomes 1 wide and 4 deep.
    EXPECT_NEAR(after.getSize().x, before.getSize().z, 1e-5f);
    EXPECT_NEAR(after.getSize().z, before.getSize().x, 1e-5f);
}

TEST(GX3TransformersTest, ShiftMovesTheFrontAndKeepsTheBack)
{
    TriangleBuffer buffer = block();
    const TriangleBuffer before = buffer;
    // An angle of π/2 sends the shift of 3 along +y.
    GX3ShiftTransformer(M_PI / 2, 3.0).transform(buffer);
    for (std::size_t v = 0; v < buffer.getVertices().size(); ++v) {
        const auto& a = before.getVertices()[v].position;
        const auto& b = buffer.getVertices()[v].position;
        // Runs from 0 at the back, z = −0.9, to 1 at the front, z = 0.1. A vertex halfway, at z =
        // −0.4, has t = 0.5 and rises by 1.5.
        const float t = (a.z + 0.9f) / 1.0f;
        EXPECT_NEAR(b.x, a.x, 1e-5f);
        EXPECT_NEAR(b.y, a.y + 3.0f * t, 1e-4f);
        EXPECT_EQ(b.z, a.z);
    }
}

TEST(GX3TransformersTest, BackFacesDoubleTheSections)
{
    const TriangleBuffer original = block();
    const std::size_t vertices = original.getVertices().size();
    const std::size_t indices = original.getIndices().size();

    // Without split, both faces share the vertices and only the indices double; with it, the back
    // faces get vertices of their own.
    for (bool split : {false, true}) {
        SCOPED_TRACE(split);
        TriangleBuffer buffer = original;
        GX3BackFaceTransformer(true, true, split).transform(buffer);
        EXPECT_EQ(buffer.getIndices().size(), 2 * indices);
        EXPECT_EQ(buffer.getVertices().size(), split ? 2 * vertices : vertices);
        // Must hold before the loop indexes both section lists side by side.
        ASSERT_EQ(buffer.getSections().size(), original.getSections().size());
        for (std::size_t s = 0; s < buffer.getSections().size(); ++s) {
            EXPECT_EQ(buffer.getSections()[s].indexCount, 2 * original.getSections()[s].indexCount);
            EXPECT_EQ(buffer.getSections()[s].vertexCount,
                      (split ? 2 : 1) * original.getSections()[s].vertexCount);
        }
        // The offset has to keep up with the added vertices, or a part appended later would refer
        // to the wrong ones.
        EXPECT_EQ(buffer.getGlobalOffset(), buffer.getVertices().size());
        // Each triangle is followed, within its section, by itself turned
        // over; the front face comes first.
        const auto& first = original.getIndices();
        const auto& doubled = buffer.getIndices();
        // In the doubled buffer, section 0 holds this many front indices followed by as many for
        // the back.
        const std::size_t front = original.getSections()[0].indexCount;
        for (std::size_t i = 0; i < front; ++i)
            EXPECT_EQ(doubled[i], first[i]);
        // A triangle is turned over by swapping its first two corners. Positions are compared
        // instead of indices because split back faces point to new vertices.
        for (std::size_t i = 0; i + 2 < front; i += 3) {
            const auto& a = buffer.getVertices()[doubled[front + i]];
            const auto& b = buffer.getVertices()[doubled[front + i + 1]];
            EXPECT_EQ(a.position, original.getVertices()[first[i + 1]].position);
            EXPECT_EQ(b.position, original.getVertices()[first[i]].position);
            // Section 0 faces +z. Shared vertices can carry just one normal, which stays with the
            // front; separate ones are free to point to −z.
            EXPECT_EQ(a.normal, split ? -Ogre::Vector3::UNIT_Z : Ogre::Vector3::UNIT_Z);
        }
    }

    TriangleBuffer backOnly = original;
    GX3BackFaceTransformer(false, true, false).transform(backOnly);
    EXPECT_EQ(backOnly.getIndices()[0], original.getIndices()[1]);
    // With no front faces left to serve, the normals are flipped in place even though split is
    // off.
    EXPECT_EQ(backOnly.getVertices()[0].normal, -original.getVertices()[0].normal);
    // Every triangle now faces inwards, so the signed volume turns negative.
    EXPECT_LT(MeshTestSupport::closure(backOnly).volume, 0.0);

    TriangleBuffer none = original;
    // With neither face wanted the buffer is emptied, vertices included.
    GX3BackFaceTransformer(false, false, false).transform(none);
    EXPECT_TRUE(none.getVertices().empty());
    EXPECT_TRUE(none.getIndices().empty());
}

TEST(GX3TransformersTest, SurfacesStretchTheMeshBetweenThem)
{
    // A surface of constant height, so the expected stretch is a plain sum.
    struct Flat : GX3HeightFunction
    {
        double value;
        explicit Flat(double v) : value(v) {}
        double height(double, double, double) const override { return value; }
    };
    TriangleBuffer buffer = block();
    // Without both surfaces nothing moves.
    const TriangleBuffer before = buffer;
    // The buffer comes out unchanged here, which lets the next call start from the original block.
    GX3SurfaceTransformer(std::make_shared<Flat>(1.0), nullptr, 0, 0, 2).transform(buffer);
    EXPECT_EQ(buffer.getVertices()[0].position, before.getVertices()[0].position);

    // z from −0.9…0.1 to (−0.9 − 0.5 − 1)…(0.1 + 0.5 + 2).
    GX3SurfaceTransformer(std::make_shared<Flat>(1.0), std::make_shared<Flat>(2.0), 0.5, 0.5, 2).transform(buffer);
    const Ogre::AxisAlignedBox box = GX3Transformer::positionBounds(buffer);
    // The first surface moves the back and the second the front; swapping them would give −3.4 and
    // 1.6.
    EXPECT_NEAR(box.getMinimum().z, -2.4f, 1e-5f);
    EXPECT_NEAR(box.getMaximum().z, 2.6f, 1e-5f);
    // The stretch acts along z alone, so the width keeps its value and its tolerance.
    EXPECT_NEAR(box.getSize().x, 4.0f, 2e-3f);
}
