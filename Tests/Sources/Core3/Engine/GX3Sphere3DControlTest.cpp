// The rotation gizmo in a scene of the engine: its shared meshes, its own
// names, its place and size in front of the camera and its rotation.
#include "Sources/Core3/Style3D/GX3Sphere3DControl.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"

#include "Sources/Ogre/Renderer/CGXSceneManager.h"

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreMesh.h>
#include <OgreMeshManager.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>
#include <OgreSubMesh.h>

#include <gtest/gtest.h>

#include <cctype>
#include <stdexcept>
#include <string>

namespace {

class GX3Sphere3DControlTest : public RendererTest::EngineTest
{
protected:
    GX3Sphere3DControlTest()
        : EngineTest(64, 64)
    {
    }
    Ogre::SceneManager* manager() const { return scene->scene(); }
    Ogre::SceneNode* node(const char* prefix, const GX3Sphere3DControl& gizmo) const
    {
        return manager()->getSceneNode(prefix + gizmo.name());
    }
    // The ring's height on screen, as a fraction of the view's height: the
    // circle of the mesh's diameter at the ring's centre, through the camera.
    double heightOnScreen(const GX3Sphere3DControl& gizmo) const
    {
        const Ogre::SceneNode* ring = node("Sphere3DControl_RingZNode_", gizmo);
        const Ogre::Real radius = 5.4f * ring->getScale().y;
        const Ogre::Matrix4 projection = scene->camera()->getProjectionMatrix();
        const Ogre::Vector3 top = projection * (ring->getPosition() + Ogre::Vector3(0, radius, 0));
        const Ogre::Vector3 bottom = projection * (ring->getPosition() - Ogre::Vector3(0, radius, 0));
        return (top.y - bottom.y) / 2;
    }
};

} // namespace

TEST_F(GX3Sphere3DControlTest, NeedsACamera)
{
    EXPECT_THROW(GX3Sphere3DControl(nullptr, GX3Sphere3DControl::SHAPE_RING), std::invalid_argument);
}

TEST_F(GX3Sphere3DControlTest, GizmosShareTheMeshUnderTheirOwnNames)
{
    ASSERT_TRUE(scene);
    std::string firstName;
    {
        GX3Sphere3DControl first(scene->camera(), GX3Sphere3DControl::SHAPE_RING);
        GX3Sphere3DControl second(scene->camera(), GX3Sphere3DControl::SHAPE_RING);
        firstName = first.name();
        EXPECT_NE(first.name(), second.name());
        Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().getByName(GX3Sphere3DControl::kRingMeshName);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->getGroup(), Ogre::RGN_DEFAULT);
        for (const char* axis : {"X", "Y", "Z"}) {
            Ogre::Entity* a = manager()->getEntity(std::string("Sphere3DControl_Ring") + axis + "_" + first.name());
            Ogre::Entity* b = manager()->getEntity(std::string("Sphere3DControl_Ring") + axis + "_" + second.name());
            EXPECT_EQ(a->getMesh(), mesh);
            EXPECT_EQ(b->getMesh(), mesh);
            EXPECT_FALSE(a->getCastShadows());
            EXPECT_EQ(a->getSubEntity(0)->getMaterialName(),
                      std::string("sphere3dcontrol/ring_") + char(std::tolower(axis[0])));
            EXPECT_EQ(a->getParentSceneNode(),
                      manager()->getSceneNode(std::string("Sphere3DControl_Ring") + axis + "Node_" + first.name()));
            EXPECT_EQ(a->getParentSceneNode()->getParent(), scene->cameraNode());
        }
        // The square plates are a mesh of their own, two-sided.
        GX3Sphere3DControl square(scene->camera(), GX3Sphere3DControl::SHAPE_SQUARE);
        Ogre::MeshPtr plates = Ogre::MeshManager::getSingleton().getByName(GX3Sphere3DControl::kSquareMeshName);
        ASSERT_TRUE(plates);
        EXPECT_EQ(plates->getSubMesh(0)->indexData->indexCount, 12u);
        EXPECT_NEAR(plates->getBounds().getSize().x, 10.8, 1e-4);
    }
    // Gone with their gizmos: entities and nodes alike; the mesh stays for
    // the next one.
    EXPECT_FALSE(manager()->hasEntity("Sphere3DControl_RingX_" + firstName));
    EXPECT_FALSE(manager()->hasSceneNode("Sphere3DControl_RingXNode_" + firstName));
    EXPECT_EQ(scene->cameraNode()->numChildren(), 0u);
    EXPECT_TRUE(Ogre::MeshManager::getSingleton().resourceExists(GX3Sphere3DControl::kRingMeshName));
}

TEST_F(GX3Sphere3DControlTest, RingNoneChangesNothing)
{
    ASSERT_TRUE(scene);
    GX3Sphere3DControl gizmo(scene->camera(), GX3Sphere3DControl::SHAPE_RING);
    Ogre::SceneNode* ring = node("Sphere3DControl_RingXNode_", gizmo);
    gizmo.rotate(GX3Sphere3DControl::RING_NONE, Ogre::Radian(1));
    EXPECT_EQ(gizmo.turn(), Ogre::Quaternion::IDENTITY);
    // Not even placed: the nodes are where they were made.
    EXPECT_EQ(ring->getPosition(), Ogre::Vector3::ZERO);
    EXPECT_EQ(ring->getScale(), Ogre::Vector3::UNIT_SCALE);
    EXPECT_EQ(gizmo.pickRing(Ogre::Ray(Ogre::Vector3::ZERO, Ogre::Vector3::NEGATIVE_UNIT_Z)),
              GX3Sphere3DControl::RING_NONE);

    // A real turn accumulates and places the rings.
    gizmo.rotate(GX3Sphere3DControl::RING_Y, Ogre::Radian(Ogre::Math::HALF_PI));
    gizmo.rotate(GX3Sphere3DControl::RING_Y, Ogre::Radian(Ogre::Math::HALF_PI));
    // Two quarter turns about y: a half turn.
    EXPECT_TRUE((gizmo.turn() * Ogre::Vector3::UNIT_X).positionEquals(Ogre::Vector3::NEGATIVE_UNIT_X, 1e-5f));
    EXPECT_TRUE((gizmo.turn() * Ogre::Vector3::UNIT_Y).positionEquals(Ogre::Vector3::UNIT_Y, 1e-5f));
    EXPECT_LT(ring->getPosition().z, -1.0f);
    // The x ring's axis, turned by the gizmo's half turn about y.
    const Ogre::Vector3 axis = ring->getOrientation() * Ogre::Vector3::UNIT_Y;
    EXPECT_TRUE(axis.positionEquals(Ogre::Vector3::UNIT_X, 1e-5f)) << axis;
}

TEST_F(GX3Sphere3DControlTest, KeepsItsPlaceAndSizeOnScreen)
{
    ASSERT_TRUE(scene);
    Ogre::Camera* camera = scene->camera();
    camera->setFOVy(Ogre::Degree(40));
    GX3Sphere3DControl gizmo(camera, GX3Sphere3DControl::SHAPE_RING);
    gizmo.update();
    const double before = heightOnScreen(gizmo);
    // A quarter of the view wide, less the perspective of its own depth.
    EXPECT_NEAR(before, 0.25, 0.03);

    // A wider field of view shrinks the gizmo until it is placed again.
    camera->setFOVy(Ogre::Degree(50));
    EXPECT_LT(heightOnScreen(gizmo), 0.85 * before);
    gizmo.update();
    EXPECT_NEAR(heightOnScreen(gizmo), before, 0.05 * before);

    // The clip distance only moves it along the view: exactly the same size.
    const double atNear1 = heightOnScreen(gizmo);
    camera->setNearClipDistance(5);
    gizmo.update();
    EXPECT_NEAR(heightOnScreen(gizmo), atNear1, 1e-4);

    // Bottom right: the centre half a gizmo from the corner.
    const Ogre::Vector3 centre = camera->getProjectionMatrix() * node("Sphere3DControl_RingXNode_", gizmo)->getPosition();
    EXPECT_GT(centre.x, 0.5);
    EXPECT_LT(centre.y, -0.5);
}

TEST_F(GX3Sphere3DControlTest, DrawsFlatColouredRingsInTheBottomRightCorner)
{
    ASSERT_TRUE(scene);
    GX3Sphere3DControl gizmo(scene->camera(), GX3Sphere3DControl::SHAPE_SQUARE);
    // Turned so that every plate shows some face to the camera.
    gizmo.rotate(GX3Sphere3DControl::RING_X, Ogre::Radian(0.5f));
    gizmo.rotate(GX3Sphere3DControl::RING_Y, Ogre::Radian(0.5f));
    const RendererTest::Picture picture = scene->render();
    int inCorner = 0, elsewhere = 0;
    bool red = false, green = false, blue = false;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const RendererTest::Pixel& p = picture.at(x, y);
            if (p[3] == 0)
                continue;
            (x >= picture.width / 2 && y >= picture.height / 2 ? inCorner : elsewhere)++;
            red = red || (p[0] > 200 && p[1] < 80 && p[2] < 80);
            green = green || (p[1] > 180 && p[0] < 80 && p[2] < 80);
            blue = blue || (p[2] > 200 && p[0] < 80);
        }
    }
    EXPECT_GT(inCorner, 20);
    EXPECT_EQ(elsewhere, 0);
    EXPECT_TRUE(red);
    EXPECT_TRUE(green);
    EXPECT_TRUE(blue);
}
