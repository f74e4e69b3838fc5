/*
 * Checks a triangle buffer's numbering, its transform, the settings a generator applies to its
 * points, and the conversion to an engine mesh. A helper builds one triangle with known
 * coordinates, and the tests compare exact vertices, indices and sections derived from it or from
 * small buffers of their own. The first three tests work on the buffer's own data. The last one
 * needs the engine's log, root and buffer managers, so it creates them first and takes them down
 * in a fixed order.
 */
#include "Sources/Ogre/Procedural/ProceduralMeshGenerator.h"
#include "Sources/Ogre/Procedural/ProceduralTriangleBuffer.h"

#include <OGRE/OgreDefaultHardwareBufferManager.h>
#include <OGRE/OgreLogManager.h>
#include <OGRE/OgreMeshManager.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSubMesh.h>

#include <gtest/gtest.h>

#include <memory>

using Procedural::TriangleBuffer;

namespace {

// One right triangle in the plane z = 0, facing +z.
TriangleBuffer triangleBuffer()
{
    TriangleBuffer buffer;
    buffer.estimateVertexCount(3);
    buffer.estimateIndexCount(3);
    buffer.position(0, 0, 0).normal(Ogre::Vector3::UNIT_Z).textureCoord(0, 0);
    // Setting the extra values on the middle vertex alone lets the tests tell a stored value from
    // the default on its neighbours.
    buffer.position(2, 0, 0).normal(Ogre::Vector3::UNIT_Z).textureCoord(1, 0).extra(0.5f, 0.25f, 1, 1);
    buffer.position(0, 4, 0).normal(Ogre::Vector3::UNIT_Z).textureCoord(0, 1);
    buffer.triangle(0, 1, 2);
    // Records the counts reached so far, 3 vertices and 3 indices, as the end of a section.
    buffer.section();
    return buffer;
}

// A generator that places one triangle through the shared settings.
class TriangleGenerator : public Procedural::MeshGenerator<TriangleGenerator>
{
public:
    // The points are given in plain coordinates; addPoint applies the generator's scale, position
    // and texture settings, so one body serves both default and changed settings.
    void addToTriangleBuffer(TriangleBuffer& buffer) const override
    {
        addPoint(buffer, Ogre::Vector3(0, 0, 0), Ogre::Vector3::UNIT_Z, Ogre::Vector2(0, 0));
        addPoint(buffer, Ogre::Vector3(1, 0, 0), Ogre::Vector3::UNIT_Z, Ogre::Vector2(1, 0));
        addPoint(buffer, Ogre::Vector3(0, 1, 0), Ogre::Vector3::UNIT_Z, Ogre::Vector2(0, 1));
        buffer.triangle(0, 1, 2);
    }
};

} // namespace

TEST(ProceduralTriangleBufferTest, OffsetsSectionsAndAppending)
{
    TriangleBuffer buffer = triangleBuffer();
    EXPECT_EQ(buffer.getEstimatedVertexCount(), 3u);
    EXPECT_GE(buffer.getVertices().capacity(), 3u);
    EXPECT_EQ(buffer.getVertices()[0].extra, (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(buffer.getVertices()[1].extra, (std::array<float, 4>{0.5f, 0.25f, 1, 1}));

    // A second part numbers its vertices from 0 through the global offset.
    buffer.rebaseOffset();
    EXPECT_EQ(buffer.getGlobalOffset(), 3u);
    buffer.position(9, 9, 9).position(8, 8, 8).position(7, 7, 7);
    // The offset of 3 is added to each index, so 2, 1, 0 is stored as 5, 4, 3.
    buffer.triangle(2, 1, 0);
    EXPECT_EQ(buffer.getIndices(), (std::vector<std::uint32_t>{0, 1, 2, 5, 4, 3}));

    TriangleBuffer joined = triangleBuffer();
    // Appended indices shift by the 3 vertices already present: 0, 1, 2, 5, 4, 3 becomes 3, 4, 5,
    // 8, 7, 6.
    joined.append(buffer);
    EXPECT_EQ(joined.getVertices().size(), 9u);
    EXPECT_EQ(joined.getIndices(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 8, 7, 6}));
    // Section ends shift as well, {3, 3} to {6, 6}. The last three vertices came after the final
    // section() call and belong to no section.
    EXPECT_EQ(joined.getSections(), (std::vector<TriangleBuffer::Section>{{3, 3}, {6, 6}}));
}

TEST(ProceduralTriangleBufferTest, TransformRenormalisesNormals)
{
    TriangleBuffer buffer;
    const Ogre::Vector3 slanted = Ogre::Vector3(1, 1, 0).normalisedCopy();
    buffer.position(1, 1, 1).normal(slanted);
    Ogre::Matrix4 matrix = Ogre::Matrix4::IDENTITY;
    matrix.makeTransform(Ogre::Vector3(10, 0, 0), Ogre::Vector3(2, 1, 1), Ogre::Quaternion::IDENTITY);
    buffer.applyTransform(matrix);
    const TriangleBuffer::Vertex& vertex = buffer.getVertices()[0];
    EXPECT_TRUE(vertex.position.positionEquals(Ogre::Vector3(12, 1, 1), 1e-6f));
    // Stretching x tilts the surface towards y: the normal follows the
    // inverse transpose and stays unit length.
    EXPECT_TRUE(vertex.normal.positionEquals(Ogre::Vector3(0.5f, 1, 0).normalisedCopy(), 1e-6f));
}

TEST(ProceduralTriangleBufferTest, GeneratorSettingsPlaceVertices)
{
    TriangleGenerator generator;
    TriangleBuffer plain;
    generator.addToTriangleBuffer(plain);
    EXPECT_EQ(plain.getVertices()[1].position, Ogre::Vector3(1, 0, 0));
    EXPECT_EQ(plain.getVertices()[1].uv, Ogre::Vector2(1, 0));

    generator.setUTile(2).setTextureOrigin(Ogre::Vector2(0.5f, 0)).setSwitchUV(true);
    generator.setScale(Ogre::Vector3(3, 3, 3)).setPosition(Ogre::Vector3(0, 0, 5));
    TriangleBuffer placed;
    generator.addToTriangleBuffer(placed);
    // Scale comes before position: z is 0 * 3 + 5 = 5, where the other order would give 15.
    EXPECT_EQ(placed.getVertices()[1].position, Ogre::Vector3(3, 0, 5));
    // Tiling comes first, then the origin, then the swap: u = 1 * 2 + 0.5 = 2.5 ends up in v.
    EXPECT_EQ(placed.getVertices()[1].uv, Ogre::Vector2(0, 2.5f));
    EXPECT_EQ(placed.getVertices()[1].normal, Ogre::Vector3::UNIT_Z);
}

TEST(ProceduralTriangleBufferTest, ConvertsToAnEngineMesh)
{
    // The engine's managers without a render system: nothing is drawn.
    auto* logs = new Ogre::LogManager();
    // The log must exist before the root, which would otherwise create a log manager of its own.
    // This one writes no file.
    logs->createLog("test", true, false, true);
    auto root = std::make_unique<Ogre::Root>("", "", "");
    // Keeps hardware buffers in main memory, so they can be filled and read back without a render
    // system.
    auto buffers = std::make_unique<Ogre::DefaultHardwareBufferManager>();

    {
        // The inner block releases the mesh pointer and its buffers while the managers are still
        // alive.
        const Ogre::MeshPtr mesh = triangleBuffer().transformToMesh("Mesh_test.mesh", "General");
        ASSERT_TRUE(mesh);
        ASSERT_EQ(mesh->getNumSubMeshes(), 1u);
        const Ogre::SubMesh* subMesh = mesh->getSubMesh(0);
        EXPECT_EQ(subMesh->vertexData->vertexCount, 3u);
        EXPECT_EQ(subMesh->indexData->indexCount, 3u);
        EXPECT_EQ(subMesh->indexData->indexBuffer->getType(), Ogre::HardwareIndexBuffer::IT_32BIT);

        // The extra values travel as the second texture coordinate set, index 1.
        const Ogre::VertexElement* extra =
            subMesh->vertexData->vertexDeclaration->findElementBySemantic(Ogre::VES_TEXTURE_COORDINATES, 1);
        ASSERT_NE(extra, nullptr);
        EXPECT_EQ(extra->getType(), Ogre::VET_FLOAT4);
        const Ogre::HardwareVertexBufferSharedPtr vertices = subMesh->vertexData->vertexBufferBinding->getBuffer(0);
        std::vector<float> data(vertices->getSizeInBytes() / sizeof(float));
        vertices->readData(0, vertices->getSizeInBytes(), data.data());
        // Stride and offset come in bytes; as float counts they index the data directly, so vertex
        // 1's extra values start at stride + at.
        const std::size_t stride = vertices->getVertexSize() / sizeof(float);
        const std::size_t at = extra->getOffset() / sizeof(float);
        EXPECT_EQ(std::vector<float>(data.begin() + at, data.begin() + at + 4), (std::vector<float>{1, 1, 1, 1}));
        EXPECT_EQ(std::vector<float>(data.begin() + stride + at, data.begin() + stride + at + 4),
                  (std::vector<float>{0.5f, 0.25f, 1, 1}));

        std::vector<std::uint32_t> indices(3);
        subMesh->indexData->indexBuffer->readData(0, 3 * sizeof(std::uint32_t), indices.data());
        EXPECT_EQ(indices, (std::vector<std::uint32_t>{0, 1, 2}));

        EXPECT_EQ(mesh->getBounds().getMinimum(), Ogre::Vector3(0, 0, 0));
        EXPECT_EQ(mesh->getBounds().getMaximum(), Ogre::Vector3(2, 4, 0));
        // The radius is measured from the origin to the farthest vertex, (0, 4, 0), not from the
        // centre of the box.
        EXPECT_FLOAT_EQ(mesh->getBoundingSphereRadius(), 4.0f);
        Ogre::MeshManager::getSingleton().remove(mesh);
    }
    // The root goes first because its shutdown still uses the buffer manager and the log.
    root.reset();
    buffers.reset();
    delete logs;
}
