/*
 * Checks the generator that turns 2D outlines into closed solids with a bevelled front edge. A
 * profile curve, running from the bevel's top down to the foot of the side wall, is checked by
 * itself and then through the meshes built from it. A mesh arrives in one vertex buffer as front
 * face, bevel with wall, and back face, and the tests find these parts through the buffer's
 * sections. Each bevel vertex also records its place along the profile, which lets the tests trace
 * it back to a contour point. Outlines come from simple polygons or from font glyphs.
 */
#include "Sources/Ogre/Generators/GX3ChamferGenerator.h"
#include "Tests/Sources/Ogre/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>

using Procedural::MultiShape;
using Procedural::TriangleBuffer;

namespace {

// Used for both the chamfer's size and its inset, so the expected profile values below can be
// worked out from this single number.
constexpr double c = 0.5;
constexpr double d = 2.0;

// Takes a pointer to the shapes, and callers here keep them in a local until the mesh is built.
// Null is enough when only the profile is wanted.
GX3ChamferGenerator generator(int type, double thickness, const MultiShape* shapes)
{
    GX3ChamferGenerator generator;
    generator.setMultiShape(shapes)
        .setChamferSize(c)
        .setChamferInset(c)
        .setDepth(d)
        .setChamferType(type)
        .setThickness(thickness);
    return generator;
}

MultiShape square()
{
    return MeshTestSupport::polygonShapes({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}});
}

// A square ring whose counter (0.6 wide) closes under the bevel's inward
// offsets.
MultiShape squareWithSmallCounter()
{
    // The counter is listed clockwise and the outline counterclockwise; the opposite winding marks
    // it as a hole.
    return MeshTestSupport::polygonShapes(
        {{{0, 0}, {6, 0}, {6, 6}, {0, 6}}, {{2.7, 2.7}, {2.7, 3.3}, {3.3, 3.3}, {3.3, 2.7}}});
}

struct Extent
{
    // Starts inside out, so the first point replaces both ends of each range. The upper ends need
    // -max(): min() for a float is the smallest positive normal value and would hide negative
    // coordinates.
    float minX = std::numeric_limits<float>::max(), maxX = -std::numeric_limits<float>::max();
    float minY = std::numeric_limits<float>::max(), maxY = -std::numeric_limits<float>::max();
};

Extent extentOf(const MultiShape& shapes)
{
    Extent extent;
    for (const auto& shape : shapes.getShapes())
        for (const auto& p : shape.getPoints()) {
            extent.minX = std::min(extent.minX, p.x), extent.maxX = std::max(extent.maxX, p.x);
            extent.minY = std::min(extent.minY, p.y), extent.maxY = std::max(extent.maxY, p.y);
        }
    return extent;
}

// Covers the front face, the bevel and the back face together, so it gives the silhouette of the
// whole solid seen from the front.
Extent extentOf(const TriangleBuffer& buffer)
{
    Extent extent;
    for (const auto& v : buffer.getVertices()) {
        extent.minX = std::min(extent.minX, v.position.x), extent.maxX = std::max(extent.maxX, v.position.x);
        extent.minY = std::min(extent.minY, v.position.y), extent.maxY = std::max(extent.maxY, v.position.y);
    }
    return extent;
}

} // namespace

TEST(GX3ChamferGeneratorTest, ContourOfEachProfile)
{
    const double t = 0.2;
    const double r0 = c, r2 = c / 2;
    // With t = 0.2, r0 = 0.5 and r2 = 0.25, type 0 starts at x = -0.3 - 0.25 / 5 = -0.35, and type
    // 2 at x = -0.05 - 0.5625 / 5 = -0.1625. Type 4 starts at height 0.3 and x = 0.2 - 0.3 = -0.1.
    // Negative x lies inside the outline.
    const struct
    {
        int type;
        std::size_t count;
        double firstHeight;
        double firstX; // NaN: not checked
    } cases[] = {
        {0, 19, c, (t - r0) - (r0 - 1) * (r0 - 1) / 5},
        {1, 20, c, t - c},
        {2, 19, 0, (t - r2) - (r2 - 1) * (r2 - 1) / 5},
        {3, 20, c / 3, std::nan("")},
        {4, 19, 3 * c / 5, t - 3 * c / 5},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.type);
        // The profile depends only on the settings, so it is available without any outline.
        const GX3ChamferGenerator chamfer = generator(item.type, t, nullptr);
        const auto& contour = chamfer.chamferContour();
        ASSERT_EQ(contour.getPointCount(), item.count);
        EXPECT_NEAR(contour.getPoint(0).y, item.firstHeight, 1e-5);
        // Comparing with NaN would fail for every value, so the marker has to be tested before the
        // check.
        if (!std::isnan(item.firstX)) {
            EXPECT_NEAR(contour.getPoint(0).x, item.firstX, 1e-5);
        }
        // Whatever the bevel, the profile ends at the foot of the side wall: moved out by the
        // thickness and down by the full depth.
        EXPECT_NEAR(contour.getPoint(item.count - 1).x, t, 1e-6);
        EXPECT_NEAR(contour.getPoint(item.count - 1).y, -d, 1e-6);
        EXPECT_EQ(contour.getOutSide(), Procedural::SIDE_LEFT);
    }

    // No bevel: the side wall alone, its top at a quarter of the depth.
    const GX3ChamferGenerator walls = generator(9, t, nullptr);
    const auto& wall = walls.chamferContour();
    // Must stop here on a mismatch, since the loop below reads four points.
    ASSERT_EQ(wall.getPointCount(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(wall.getPoint(i).x, t, 1e-6);
    // With d = 2 the wall starts at -0.5 rather than at 0; equal x values above make it vertical.
    EXPECT_NEAR(wall.getPoint(0).y, -d / 4, 1e-6);
}

TEST(GX3ChamferGeneratorTest, MeshesAreClosedWithFlatFacesAndOutlineBounds)
{
    const std::vector<MultiShape> glyphex = MeshTestSupport::glyphShapes(QStringLiteral("Glyphex"), 20);
    const std::vector<MultiShape> o = MeshTestSupport::glyphShapes(QStringLiteral("o"), 20);
    // One entry per letter of the seven-letter word. Stopping here with this message separates a
    // missing font from a fault in the mesh.
    ASSERT_EQ(glyphex.size(), 7u) << "DejaVu Sans Bold is missing";
    ASSERT_EQ(o.size(), 1u);
    // An outline and its counter, so this glyph exercises a solid with a hole.
    ASSERT_EQ(o[0].getShapeCount(), 2u);

    // Holds its shapes by value, so the pointer given to the generator stays valid for the whole
    // inner loop.
    struct Case
    {
        std::string name;
        MultiShape shapes;
    };
    std::vector<Case> cases{{"square", square()}, {"o", o[0]}, {"closing counter", squareWithSmallCounter()}};
    for (std::size_t g = 0; g < glyphex.size(); ++g)
        cases.push_back({"Glyphex " + std::to_string(g), glyphex[g]});

    // Type 9 is the profile without a bevel; it must give closed meshes just like the others.
    for (int type : {0, 1, 2, 3, 4, 9}) {
        for (double thickness : {0.0, 0.2}) {
            for (const Case& item : cases) {
                SCOPED_TRACE(item.name + " type " + std::to_string(type) + " t " + std::to_string(thickness));
                const GX3ChamferGenerator chamfer = generator(type, thickness, &item.shapes);
                TriangleBuffer buffer;
                chamfer.addToTriangleBuffer(buffer);

                const MeshTestSupport::Closure closure = MeshTestSupport::closure(buffer);
                EXPECT_TRUE(closure.closed) << closure.badEdges << " bad edges";
                EXPECT_GT(closure.volume, 0.0);
                // The half round and the grooved profile fold back under
                // the front face's plane (see Closure).
                if (type != 2 && type != 3) {
                    EXPECT_EQ(closure.nonManifoldEdges, 0u);
                }

                // The vertex counts are used as running totals: the front face ends at
                // sections[0].vertexCount, the bevel and wall end at sections[1].vertexCount, and
                // the back face takes the rest of the buffer. With counts 40 and 200, for example,
                // the bevel is vertices 40 to 199.
                const auto& sections = buffer.getSections();
                ASSERT_EQ(sections.size(), 2u);
                // The front face lies at the height where the profile starts, which differs by
                // type. It is kept as float so the exact comparison below is meaningful.
                const float top = chamfer.chamferContour().getPoint(0).y;
                for (std::size_t v = 0; v < sections[0].vertexCount; ++v) {
                    EXPECT_EQ(buffer.getVertices()[v].position.z, top);
                    EXPECT_EQ(buffer.getVertices()[v].normal, Ogre::Vector3::UNIT_Z);
                }
                // Starts after the second running total, so this loop sees only the back face.
                for (std::size_t v = sections[1].vertexCount; v < buffer.getVertices().size(); ++v) {
                    EXPECT_FLOAT_EQ(buffer.getVertices()[v].position.z, float(-d));
                    EXPECT_EQ(buffer.getVertices()[v].normal, Ogre::Vector3::NEGATIVE_UNIT_Z);
                }
                // Thickness must move each side of the square by its full amount: with 0.2 the
                // mesh spans -0.2 to 10.2. Glyph outlines are left out of this bounds check.
                if (thickness == 0.0 || item.name != "square")
                    continue;
                const Extent outline = extentOf(item.shapes);
                const Extent mesh = extentOf(buffer);
                EXPECT_NEAR(mesh.minX, outline.minX - thickness, 1e-4);
                EXPECT_NEAR(mesh.maxX, outline.maxX + thickness, 1e-4);
                EXPECT_NEAR(mesh.minY, outline.minY - thickness, 1e-4);
                EXPECT_NEAR(mesh.maxY, outline.maxY + thickness, 1e-4);
            }
        }
    }
}

TEST(GX3ChamferGeneratorTest, BoundsAreTheOutlinesAtZeroThickness)
{
    const std::vector<MultiShape> glyphex = MeshTestSupport::glyphShapes(QStringLiteral("Glyphex"), 20);
    ASSERT_FALSE(glyphex.empty());
    for (int type : {0, 1, 2, 3, 4}) {
        // The braced list holds its own copies for the length of the loop, so taking the address
        // of each one is valid.
        for (const MultiShape& shapes : {square(), glyphex[0], glyphex[3]}) {
            SCOPED_TRACE(type);
            TriangleBuffer buffer;
            generator(type, 0.0, &shapes).addToTriangleBuffer(buffer);
            const Extent outline = extentOf(shapes);
            const Extent mesh = extentOf(buffer);
            // At zero thickness the outline itself is the widest ring: the bevel may cut inwards
            // but must not reach past it. This is expected of glyphs as well as of the square.
            EXPECT_NEAR(mesh.minX, outline.minX, 1e-4);
            EXPECT_NEAR(mesh.maxX, outline.maxX, 1e-4);
            EXPECT_NEAR(mesh.minY, outline.minY, 1e-4);
            EXPECT_NEAR(mesh.maxY, outline.maxY, 1e-4);
        }
    }
}

TEST(GX3ChamferGeneratorTest, IndicesReferToTheVerticesOfTheSameCall)
{
    const MultiShape first = square();
    const MultiShape second = squareWithSmallCounter();
    TriangleBuffer alone;
    // The reference: the second solid built into an empty buffer, so its indices start from vertex
    // 0.
    generator(0, 0.1, &second).addToTriangleBuffer(alone);

    TriangleBuffer buffer;
    // Fills the buffer first with a different profile and outline, so that the second call has to
    // append after existing vertices.
    generator(2, 0.0, &first).addToTriangleBuffer(buffer);
    const std::size_t vertexBase = buffer.getVertices().size();
    const std::size_t indexBase = buffer.getIndices().size();
    generator(0, 0.1, &second).addToTriangleBuffer(buffer);

    ASSERT_EQ(buffer.getIndices().size() - indexBase, alone.getIndices().size());
    // Appending must shift each index by the number of vertices already present: with 100 of them,
    // index 7 becomes 107. An index left unshifted would point into the first solid.
    for (std::size_t i = 0; i < alone.getIndices().size(); ++i)
        ASSERT_EQ(buffer.getIndices()[indexBase + i], alone.getIndices()[i] + vertexBase) << i;
    // Starting at indexBase checks the second solid alone.
    EXPECT_TRUE(MeshTestSupport::closure(buffer, indexBase).closed);
}

TEST(GX3ChamferGeneratorTest, SteppedProfileHasAHardEdgeAtTheStep)
{
    const MultiShape shapes = square();
    const GX3ChamferGenerator chamfer = generator(4, 0.0, &shapes);
    TriangleBuffer buffer;
    chamfer.addToTriangleBuffer(buffer);
    const auto& contour = chamfer.chamferContour();
    const float length = contour.getTotalLength();
    // Contour points 6 and 7 lie at the same place, so one value finds both rings of the step. It
    // is compared exactly below, which works only while this expression rounds just as the
    // generator's does.
    const float atStep = 1.0f - contour.getLengthBetween(0, 6) / length;

    const auto& sections = buffer.getSections();
    // The step's vertices are sorted by normal: sideways for the upright face, straight up for the
    // flat one, and anything else.
    std::size_t horizontal = 0, vertical = 0, other = 0;
    for (std::size_t v = sections[0].vertexCount; v < sections[1].vertexCount; ++v) {
        const auto& vertex = buffer.getVertices()[v];
        if (vertex.extra[1] != atStep)
            continue;
        if (std::abs(vertex.normal.z) < 1e-6f)
            ++horizontal;
        else if (vertex.normal.distance(Ogre::Vector3::UNIT_Z) < 1e-6f)
            ++vertical;
        else
            ++other;
    }
    // Equal, non-zero numbers mean the step's ring exists twice, once for each face. A single
    // shared ring with averaged normals would be counted under other and shade the edge as if it
    // were round.
    EXPECT_GT(horizontal, 0u);
    EXPECT_EQ(horizontal, vertical);
    EXPECT_EQ(other, 0u);
}

TEST(GX3ChamferGeneratorTest, ExtraValuesCarryTheFlagAndThePlaceOnTheProfile)
{
    const std::vector<MultiShape> o = MeshTestSupport::glyphShapes(QStringLiteral("o"), 20);
    ASSERT_EQ(o.size(), 1u);
    for (int type : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(type);
        const GX3ChamferGenerator chamfer = generator(type, 0.1, &o[0]);
        TriangleBuffer buffer;
        chamfer.addToTriangleBuffer(buffer);
        const auto& contour = chamfer.chamferContour();
        // The places run from 1 at the profile's top to 0 at its foot. They are looked up as exact
        // floats, so this formula must stay in step with the generator's.
        std::set<float> places;
        for (std::size_t i = 0; i < contour.getPointCount(); ++i)
            places.insert(1.0f - contour.getLengthBetween(0, i) / contour.getTotalLength());

        const auto& sections = buffer.getSections();
        bool sawFlag = false;
        for (std::size_t v = 0; v < buffer.getVertices().size(); ++v) {
            const auto& extra = buffer.getVertices()[v].extra;
            // Between the two running totals lie the bevel and the wall; the faces on either side
            // of them carry 1 in all four values.
            const bool bevel = v >= sections[0].vertexCount && v < sections[1].vertexCount;
            if (!bevel) {
                EXPECT_EQ(extra, (std::array<float, 4>{1, 1, 1, 1}));
                continue;
            }
            // The first value is a two-way flag, either 0.5 or 1; sawFlag remembers whether 0.5
            // occurred at all, since no single vertex is required to have it.
            EXPECT_TRUE(extra[0] == 0.5f || extra[0] == 1.0f);
            sawFlag = sawFlag || extra[0] == 0.5f;
            EXPECT_TRUE(places.count(extra[1])) << extra[1];
            EXPECT_EQ(extra[2], 1.0f);
            EXPECT_EQ(extra[3], 1.0f);
        }
        // The counter's side wall is flagged.
        EXPECT_TRUE(sawFlag);
    }
}

TEST(GX3ChamferGeneratorTest, BadInputGivesNoMesh)
{
    // Three points in a row enclose no area, so there is nothing to fill or bevel.
    const MultiShape line = MeshTestSupport::polygonShapes({{{0, 0}, {5, 0}, {10, 0}}});
    MultiShape huge;
    huge.addShape(Procedural::Shape().addPoint(0, 0).addPoint(1e12f, 0).addPoint(1e12f, 1e12f).close());
    MultiShape notFinite;
    notFinite.addShape(Procedural::Shape()
                           .addPoint(0, 0)
                           .addPoint(std::numeric_limits<float>::infinity(), 0)
                           .addPoint(1, 1)
                           .close());
    // Valid in itself; the thickness given below is what makes it unusable.
    const MultiShape tiny = square();

    // One buffer collects all the bad cases, so a single check afterwards proves that none of them
    // left anything behind, not even stray vertices.
    TriangleBuffer buffer;
    generator(0, 0.2, &line).addToTriangleBuffer(buffer);
    generator(0, 0.2, &huge).addToTriangleBuffer(buffer);
    generator(0, 0.2, &notFinite).addToTriangleBuffer(buffer);
    // A thickness that shrinks the glyph to nothing.
    generator(0, -6.0, &tiny).addToTriangleBuffer(buffer);
    generator(0, std::nan(""), &tiny).addToTriangleBuffer(buffer);
    // Rings of a point per unit around an outline 80,000 long.
    const MultiShape vast = MeshTestSupport::polygonShapes({{{0, 0}, {20000, 0}, {20000, 20000}, {0, 20000}}});
    generator(0, 0.2, &vast).addToTriangleBuffer(buffer);
    // Also matters for the last case, which builds into the same buffer and checks it from the
    // start.
    EXPECT_TRUE(buffer.getVertices().empty());
    EXPECT_TRUE(buffer.getIndices().empty());

    // A chamfer deeper than the walls: no side wall, still closed.
    const MultiShape shapes = square();
    GX3ChamferGenerator flat = generator(0, 0.0, &shapes);
    // Replaces the depth set by the helper, leaving a chamfer of 0.5 on a solid with no depth.
    flat.setDepth(0.0);
    flat.addToTriangleBuffer(buffer);
    EXPECT_TRUE(MeshTestSupport::closure(buffer).closed);
}

TEST(GX3ChamferGeneratorTest, BevelNormalsCombineProfileAndOutline)
{
    // On the square's right side the outline faces +x, so a ring's normal is
    // the profile's own normal turned into the x-z plane, on growing and
    // shrinking rings alike (the half round's front band, the groove).
    const MultiShape shapes = square();
    for (int type : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(type);
        const GX3ChamferGenerator chamfer = generator(type, 0.0, &shapes);
        TriangleBuffer buffer;
        chamfer.addToTriangleBuffer(buffer);
        const auto& contour = chamfer.chamferContour();
        const std::size_t last = contour.getPointCount() - 1;
        // Maps a place on the profile to the normal expected there; a vertex is looked up by the
        // place stored in its second extra value.
        std::map<float, Ogre::Vector2> profileNormals;
        for (std::size_t i = 0; i <= last; ++i) {
            Ogre::Vector2 n = contour.getAvgNormal(i);
            // Smooth points use the average of both neighbouring segments, but some do not. The
            // first two take the normal of the first segment, or straight up for type 0, the last
            // has only a segment before it, and the step's two points keep the normals of their
            // own faces.
            if (i <= 1)
                n = type == 0 ? Ogre::Vector2::UNIT_Y : contour.getNormalAfter(0);
            else if (i == last)
                n = contour.getNormalBefore(i);
            else if (type == 4 && (i == 6 || i == 7))
                n = i == 6 ? Ogre::Vector2::UNIT_X : Ogre::Vector2::UNIT_Y;
            const float place = 1.0f - contour.getLengthBetween(0, i) / contour.getTotalLength();
            // The step's two rings share their place (see the stepped test).
            if (!profileNormals.emplace(place, n).second)
                profileNormals.erase(place);
        }
        const auto& sections = buffer.getSections();
        // Without this count the test would pass even if the filter below let no vertex through.
        std::size_t checked = 0;
        for (std::size_t v = sections[0].vertexCount; v < sections[1].vertexCount; ++v) {
            const auto& vertex = buffer.getVertices()[v];
            // Keeps x from 9 and y from 2 to 8: the middle of the right side, away from the
            // corners, where the outline's normal is purely +x. The bevel cuts in by about half a
            // unit at most, so its rings stay beyond x = 9.
            if (vertex.position.x < 9 || std::abs(vertex.position.y - 5) > 3 || !profileNormals.count(vertex.extra[1]))
                continue;
            // The profile's x becomes the mesh normal's x, and the profile's y becomes its z.
            const Ogre::Vector2 n = profileNormals[vertex.extra[1]];
            EXPECT_NEAR(vertex.normal.x, n.x, 1e-5f) << v;
            EXPECT_NEAR(vertex.normal.y, 0.0f, 1e-5f) << v;
            EXPECT_NEAR(vertex.normal.z, n.y, 1e-5f) << v;
            ++checked;
        }
        EXPECT_GT(checked, 0u);
    }
}

TEST(GX3ChamferGeneratorTest, InterpolatedNormalsTurnEvenly)
{
    // Halfway between the two axes is 45 degrees, so both parts are sqrt(0.5), about 0.707. A
    // plain average would give (0.5, 0.5), which is shorter than unit length.
    const Ogre::Vector2 half = interpolateNormal(Ogre::Vector2::UNIT_X, 0, Ogre::Vector2::UNIT_Y, 1, 0.5);
    EXPECT_NEAR(half.x, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(half.y, std::sqrt(0.5f), 1e-6f);
    // At the far end of the interval the second normal must come back unchanged.
    const Ogre::Vector2 end = interpolateNormal(Ogre::Vector2::UNIT_X, 0, Ogre::Vector2::UNIT_Y, 1, 1);
    EXPECT_NEAR(end.y, 1.0f, 1e-6f);
}

TEST(GX3ChamferGeneratorTest, ASingleShapeTakesThePlaceOfTheMultiShape)
{
    const MultiShape shapes = square();
    const MultiShape other = squareWithSmallCounter();
    TriangleBuffer fromMultiShape;
    generator(1, 0.1, &shapes).addToTriangleBuffer(fromMultiShape);
    TriangleBuffer fromShape;
    // Set up with a different multi-shape on purpose: if setShape failed to override it, the
    // counter's extra rings would change the mesh.
    GX3ChamferGenerator chamfer = generator(1, 0.1, &other);
    chamfer.setShape(&shapes.getShape(0));
    chamfer.addToTriangleBuffer(fromShape);
    // Both routes should do identical work on the same outline, so indices and positions are
    // compared exactly, with no tolerance.
    EXPECT_EQ(fromShape.getIndices(), fromMultiShape.getIndices());
    ASSERT_EQ(fromShape.getVertices().size(), fromMultiShape.getVertices().size());
    for (std::size_t v = 0; v < fromShape.getVertices().size(); ++v)
        EXPECT_EQ(fromShape.getVertices()[v].position, fromMultiShape.getVertices()[v].position);
}
