// Picking: reading meshes into world-space triangles, and the ray test on
// the entities the scene's query finds.
#include "Sources/Ogre/Core/CPickHelper.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"

#include "Sources/Ogre/Core/GX3CoreUtils.h"
#include "Sources/Ogre/Renderer/CGXSceneManager.h"

#include <Ogre.h>

#include <gtest/gtest.h>

namespace {

// Fixture that builds small meshes by hand, remembers them in `made`, and takes them out of the
// mesh manager after each test.
class CPickHelperTest : public RendererTest::EngineTest
{
protected:
    void TearDown() override
    {
        // The meshes go before the base teardown, while the mesh manager is still there to remove
        // them from.
        for (const Ogre::MeshPtr& mesh : made)
            Ogre::MeshManager::getSingleton().remove(mesh);
        made.clear();
        EngineTest::TearDown();
    }

    // One sub-mesh of its own vertices, 32-bit indices.
    Ogre::MeshPtr makeMesh(const std::vector<Ogre::Vector3>& positions, const std::vector<std::uint32_t>& indices,
                           Ogre::RenderOperation::OperationType type)
    {
        // The unique part of the name lets several meshes exist in the mesh manager at once.
        Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual(
            "PickMesh_" + GX3CoreUtils::stringWithUUID().toStdString(), Ogre::RGN_DEFAULT);
        made.push_back(mesh);
        Ogre::SubMesh* sub = mesh->createSubMesh();
        sub->useSharedVertices = false;
        sub->operationType = type;
        // The sub-mesh owns this vertex data and deletes it with itself.
        sub->vertexData = new Ogre::VertexData;
        sub->vertexData->vertexCount = positions.size();
        // A single float3 at offset 0 matches the tightly packed Vector3 array, so the positions
        // can be copied in one piece.
        sub->vertexData->vertexDeclaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
        // The last argument asks for a shadow copy. The buffer itself is write-only, and the
        // picker has to read it back.
        Ogre::HardwareVertexBufferSharedPtr vertices = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
            sizeof(float) * 3, positions.size(), Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
        vertices->writeData(0, vertices->getSizeInBytes(), positions.data(), true);
        sub->vertexData->vertexBufferBinding->setBinding(0, vertices);
        Ogre::HardwareIndexBufferSharedPtr index = Ogre::HardwareBufferManager::getSingleton().createIndexBuffer(
            Ogre::HardwareIndexBuffer::IT_32BIT, indices.size(), Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
        index->writeData(0, index->getSizeInBytes(), indices.data(), true);
        sub->indexData->indexBuffer = index;
        sub->indexData->indexCount = indices.size();
        // Bounds of a manual mesh are not computed by the engine. Without them the scene's ray
        // query could not find the entity.
        Ogre::AxisAlignedBox box;
        for (const Ogre::Vector3& p : positions)
            box.merge(p);
        mesh->_setBounds(box);
        mesh->_setBoundingSphereRadius(box.getHalfSize().length() * 2);
        mesh->load();
        return mesh;
    }

    std::vector<Ogre::MeshPtr> made;
};

// Four corners in strip order, then the centre at index 4 and two edge midpoints, so that lists
// and fans have further indices to use.
const std::vector<Ogre::Vector3> square{{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {0, 0, 0}, {0, 1, 0},
                                        {1, 0, 0}};

TEST_F(CPickHelperTest, StripsListsAndFansBecomeTriangles)
{
    ASSERT_TRUE(scene);
    struct Case
    {
        Ogre::RenderOperation::OperationType type;
        std::vector<std::uint32_t> indices;
        std::vector<std::array<std::uint64_t, 3>> triangles;
    };
    // The second strip triangle swaps its first two corners, {2, 1, 3}, to keep the winding. The
    // list has seven indices, and the seventh is dropped as an incomplete triangle. The fan shares
    // its first index, 4, between both triangles.
    const Case cases[] = {
        {Ogre::RenderOperation::OT_TRIANGLE_STRIP, {0, 1, 2, 3}, {{0, 1, 2}, {2, 1, 3}}},
        {Ogre::RenderOperation::OT_TRIANGLE_LIST, {0, 1, 2, 3, 4, 5, 6}, {{0, 1, 2}, {3, 4, 5}}},
        {Ogre::RenderOperation::OT_TRIANGLE_FAN, {4, 0, 1, 3}, {{4, 0, 1}, {4, 1, 3}}},
    };
    for (const Case& c : cases) {
        Ogre::MeshPtr mesh = makeMesh(square, c.indices, c.type);
        std::size_t vertexCount = 0;
        std::size_t triangleCount = 0;
        // The counts are worked out separately from the data read below, so the two results are
        // checked against each other.
        CPickHelper::GetBasicMeshInformation(mesh.get(), vertexCount, triangleCount);
        EXPECT_EQ(vertexCount, square.size());
        EXPECT_EQ(triangleCount, c.triangles.size());
        std::vector<Ogre::Vector3> vertices;
        std::vector<CPickHelper::t_triangle> triangles;
        CPickHelper::GetMeshInformation(mesh.get(), vertices, triangles, {1, 2, 3}, Ogre::Quaternion::IDENTITY,
                                        {2, 2, 2});
        ASSERT_EQ(triangles.size(), c.triangles.size());
        for (std::size_t i = 0; i < triangles.size(); ++i) {
            EXPECT_EQ(triangles[i].vertices[0], c.triangles[i][0]);
            EXPECT_EQ(triangles[i].vertices[1], c.triangles[i][1]);
            EXPECT_EQ(triangles[i].vertices[2], c.triangles[i][2]);
        }
        // Scale comes before position: (1, 1, 0) * 2 + (1, 2, 3) = (3, 4, 3). The other order
        // would give (4, 6, 6).
        EXPECT_EQ(vertices[3], Ogre::Vector3(3, 4, 3));
    }
}

TEST_F(CPickHelperTest, RaysHitTheNearestTriangleWithinTheLimit)
{
    ASSERT_TRUE(scene);
    std::unique_ptr<CPickHelper> picker = CPickHelper::create(scene->scene());
    ASSERT_TRUE(picker);
    Ogre::MeshPtr mesh = makeMesh(square, {0, 1, 2, 2, 1, 3}, Ogre::RenderOperation::OT_TRIANGLE_LIST);
    Ogre::Entity* entity = scene->scene()->createEntity("mainObject", mesh->getName());
    scene->scene()->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(0, 0, -5))->attachObject(entity);

    const Ogre::Ray ray({0.5f, 0.5f, 10}, Ogre::Vector3::NEGATIVE_UNIT_Z);
    // Passed in as the limit and handed back as the distance of the hit, so it has to be set again
    // before each further pick.
    Ogre::Real distance = 100;
    Ogre::Entity* hit = nullptr;
    Ogre::Vector3 normal;
    // 7 is no valid sub-mesh here, so a 0 afterwards must have been written by the pick.
    std::uint32_t subMesh = 7;
    ASSERT_TRUE(picker->pickSubEntity(ray, distance, hit, &subMesh, &normal));
    EXPECT_EQ(hit, entity);
    // The ray starts at z = 10 and the square stands at z = -5, which makes 15.
    EXPECT_FLOAT_EQ(distance, 15);
    EXPECT_EQ(subMesh, 0u);
    // The corners run counter-clockwise seen from +z, so the normal points back towards the start
    // of the ray.
    EXPECT_GT(normal.z, 0);

    // Beside the square: nothing.
    distance = 100;
    hit = nullptr;
    // The square reaches from -1 to 1 in x and y, so a ray at 3 passes it by.
    EXPECT_FALSE(picker->pickSubEntity(Ogre::Ray({3, 3, 10}, Ogre::Vector3::NEGATIVE_UNIT_Z), distance, hit, nullptr,
                                       nullptr));

    // A first result beyond the limit: false, and no mesh read.
    distance = 5;
    // The entity's box is 15 away, beyond the limit of 5, so it is rejected before its triangles
    // are needed. The count of 0 also shows that it starts again with each pick, since the first
    // one had to read the mesh.
    EXPECT_FALSE(picker->pickSubEntity(ray, distance, hit, nullptr, nullptr));
    EXPECT_EQ(picker->meshesRead(), 0u);

    // A side callback that refuses every sub-mesh.
    distance = 100;
    // The ray and limit are those of the first, successful pick; the miss comes from the callback
    // alone, which allows neither side of the sub-mesh to be hit.
    EXPECT_FALSE(picker->pickSubEntity(
        ray, distance, hit, nullptr, nullptr,
        [](Ogre::Entity*, std::uint32_t, void*) { return CPickHelper::SidesNone; }, nullptr));
}

TEST_F(CPickHelperTest, AnIndexOutOfRangeEndsTheEntity)
{
    ASSERT_TRUE(scene);
    std::unique_ptr<CPickHelper> picker = CPickHelper::create(scene->scene());
    ASSERT_TRUE(picker);
    // The first triangle is corrupt, the second would be hit.
    Ogre::MeshPtr mesh = makeMesh(square, {0, 1, 99, 0, 1, 2, 2, 1, 3}, Ogre::RenderOperation::OT_TRIANGLE_LIST);
    Ogre::Entity* entity = scene->scene()->createEntity("mainObject", mesh->getName());
    scene->scene()->getRootSceneNode()->createChildSceneNode()->attachObject(entity);
    Ogre::Real distance = 100;
    Ogre::Entity* hit = nullptr;
    EXPECT_FALSE(picker->pickSubEntity(Ogre::Ray({0.5f, -0.5f, 10}, Ogre::Vector3::NEGATIVE_UNIT_Z), distance, hit,
                                       nullptr, nullptr));
    // A count of 1 shows that the entity passed the box test and its mesh was read, so the miss is
    // due to the bad index and not to the aim of the ray.
    EXPECT_EQ(picker->meshesRead(), 1u);
    EXPECT_EQ(hit, nullptr);
}

} // namespace
