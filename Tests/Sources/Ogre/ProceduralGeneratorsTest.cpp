// The torus and plane generators: counts, closure, facing and placement.
#include "Sources/Ogre/Procedural/ProceduralPlaneGenerator.h"
#include "Sources/Ogre/Procedural/ProceduralTorusGenerator.h"
#include "Tests/Sources/Ogre/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using Procedural::PlaneGenerator;
using Procedural::TorusGenerator;
using Procedural::TriangleBuffer;

TEST(ProceduralTorusGenerator, IsAClosedOutwardFacingRingOfTheGivenSize)
{
    struct Case
    {
        // Segments around the tube and around the ring.
        unsigned section, circle;
    };
    // Three by three gives the coarsest ring tried, a triangular tube bent into a triangle. The
    // uneven counts of 5 and 7 would expose the two being mixed up.
    for (const Case& c : {Case{8, 64}, Case{3, 3}, Case{5, 7}}) {
        TriangleBuffer buffer;
        TorusGenerator().setRadius(5).setSectionRadius(0.4f).setNumSegSection(c.section).setNumSegCircle(c.circle)
            .addToTriangleBuffer(buffer);
        // The seam is stored twice in each direction, hence the + 1: 8 by 64 segments give 9 × 65
        // = 585 vertices.
        EXPECT_EQ(buffer.getVertices().size(), (c.section + 1) * (c.circle + 1)) << c.section << " " << c.circle;
        // Two triangles per grid cell, so 8 by 64 segments give 3072 indices.
        EXPECT_EQ(buffer.getIndices().size(), 6u * c.section * c.circle);
        // Vertices are welded on exactly equal coordinates, so the two copies of a seam have to
        // match bit for bit or the ring counts as open.
        const MeshTestSupport::Closure closure = MeshTestSupport::closure(buffer);
        EXPECT_TRUE(closure.closed) << closure.badEdges;
        EXPECT_EQ(closure.nonManifoldEdges, 0u);
        EXPECT_GT(closure.volume, 0.0);
        for (const TriangleBuffer::Vertex& vertex : buffer.getVertices()) {
            // On the tube: 0.4 from the circle of radius 5 in the xz plane,
            // the normal pointing away from that circle.
            const Ogre::Vector3& p = vertex.position;
            // Dropping y and scaling to length 5 gives the nearest point on the centre circle. The
            // tube radius of 0.4 keeps vertices well away from the y axis, where there would be no
            // direction to normalise.
            const Ogre::Vector3 centre = Ogre::Vector3(p.x, 0, p.z).normalisedCopy() * 5;
            EXPECT_NEAR((p - centre).length(), 0.4, 1e-5);
            EXPECT_NEAR(vertex.normal.dotProduct((p - centre).normalisedCopy()), 1.0, 1e-5);
        }
    }
    // The volume of a fine one approaches 2π²Rr².
    TriangleBuffer fine;
    TorusGenerator().setRadius(5).setSectionRadius(0.4f).setNumSegSection(64).setNumSegCircle(256)
        .addToTriangleBuffer(fine);
    // A faceted ring lies inside the true one. At this resolution it falls about 0.03 short of
    // 15.79, which the tolerance of 0.05 allows for.
    EXPECT_NEAR(MeshTestSupport::closure(fine).volume, 2 * M_PI * M_PI * 5 * 0.16, 0.05);
}

TEST(ProceduralPlaneGenerator, IsAGridFacingItsNormal)
{
    struct Case
    {
        // Need not have unit length: (1, 1, 0) is passed as it is, and the results are compared
        // with its normalised copy.
        Ogre::Vector3 normal;
        unsigned segX, segY;
    };
    for (const Case& c : {Case{Ogre::Vector3::UNIT_Y, 1, 1}, Case{Ogre::Vector3::NEGATIVE_UNIT_Y, 1, 1},
                          Case{Ogre::Vector3(1, 1, 0), 3, 2}}) {
        TriangleBuffer buffer;
        PlaneGenerator().setSizeX(10.8f).setSizeY(10.8f).setNumSegX(c.segX).setNumSegY(c.segY).setNormal(c.normal)
            .addToTriangleBuffer(buffer);
        // For 3 by 2 segments that is 4 × 3 = 12 vertices, and 36 indices below.
        EXPECT_EQ(buffer.getVertices().size(), (c.segX + 1) * (c.segY + 1));
        ASSERT_EQ(buffer.getIndices().size(), 6u * c.segX * c.segY);
        const Ogre::Vector3 normal = c.normal.normalisedCopy();
        Ogre::Vector3 sum = Ogre::Vector3::ZERO;
        Ogre::Real farthest = 0;
        for (const TriangleBuffer::Vertex& vertex : buffer.getVertices()) {
            // A dot product of 0 puts the vertex on the plane through the origin.
            EXPECT_NEAR(vertex.position.dotProduct(normal), 0, 1e-5);
            EXPECT_TRUE(vertex.normal.positionEquals(normal));
            sum += vertex.position;
            farthest = std::max(farthest, vertex.position.length());
        }
        // The mean of an evenly spaced grid is its centre, so this shows the plate is centred on
        // the origin.
        EXPECT_TRUE((sum / Ogre::Real(buffer.getVertices().size())).positionEquals(Ogre::Vector3::ZERO, 1e-5f));
        // The corners are half the diagonal of the 10.8 square away.
        EXPECT_NEAR(farthest, 10.8 * std::sqrt(0.5), 1e-4);
        const auto& v = buffer.getVertices();
        const auto& i = buffer.getIndices();
        for (std::size_t t = 0; t < i.size(); t += 3) {
            const Ogre::Vector3 face =
                (v[i[t + 1]].position - v[i[t]].position).crossProduct(v[i[t + 2]].position - v[i[t]].position);
            // The cross product follows the winding, so a positive dot product means the triangle
            // faces the same way as its vertex normals.
            EXPECT_GT(face.dotProduct(normal), 0) << "triangle " << t / 3;
        }
    }
}

TEST(ProceduralPlaneGenerator, TwoPlatesInOneBufferNumberTheirOwnVertices)
{
    // The gizmo's square: one plate each way, one after the other.
    TriangleBuffer buffer;
    // The default segment counts give one cell: 4 vertices and 6 indices per plate.
    PlaneGenerator().setNormal(Ogre::Vector3::UNIT_Y).addToTriangleBuffer(buffer);
    PlaneGenerator().setNormal(Ogre::Vector3::NEGATIVE_UNIT_Y).addToTriangleBuffer(buffer);
    ASSERT_EQ(buffer.getVertices().size(), 8u);
    ASSERT_EQ(buffer.getIndices().size(), 12u);
    // Indices 6 to 11 belong to the second plate, whose vertices start at 4. Had its numbering
    // restarted at 0, it would have drawn the first plate again.
    for (std::size_t t = 6; t < 12; ++t)
        EXPECT_GE(buffer.getIndices()[t], 4u);
    // The first plate faces up, the second down.
    const auto& v = buffer.getVertices();
    const auto& i = buffer.getIndices();
    for (std::size_t t = 0; t < i.size(); t += 3) {
        const Ogre::Vector3 face =
            (v[i[t + 1]].position - v[i[t]].position).crossProduct(v[i[t + 2]].position - v[i[t]].position);
        // The sign flips for the second plate, so one comparison covers both directions.
        EXPECT_GT(face.y * (t < 6 ? 1 : -1), 0) << "triangle " << t / 3;
    }
}
