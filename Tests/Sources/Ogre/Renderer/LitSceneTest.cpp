// A whole small scene through the engine: the lit material on a cube under
// one spot light, and the spot light's texture shadow on a wall.
#include "Sources/Ogre/Renderer/CGXSceneManager.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"

#include "Sources/Ogre/Core/ZNOgreLock.h"

#include <Ogre.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using RendererTest::Picture;

class LitSceneTest : public RendererTest::EngineTest
{
protected:
    LitSceneTest()
        : EngineTest(64, 64)
    {
    }
    void SetUp() override
    {
        EngineTest::SetUp();
        if (!scene)
            return;
        scene->camera()->setNearClipDistance(0.1f);
        scene->camera()->setFarClipDistance(100);
        manager()->setAmbientLight(Ogre::ColourValue(0.2f, 0.2f, 0.2f));
        // A cube two units wide at the origin.
        cube = manager()->createEntity("mainObject", Ogre::SceneManager::PT_CUBE);
        cube->setMaterialName("Bump Mapping");
        Ogre::SceneNode* cubeNode = manager()->getRootSceneNode()->createChildSceneNode();
        cubeNode->setScale(0.02f, 0.02f, 0.02f);
        cubeNode->attachObject(cube);
        light = manager()->createLight("Spot");
        light->setType(Ogre::Light::LT_SPOTLIGHT);
        light->setSpotlightRange(Ogre::Degree(60), Ogre::Degree(80));
        lightNode = manager()->getRootSceneNode()->createChildSceneNode();
        lightNode->attachObject(light);
    }
    CGXSceneManager* manager() const { return scene->scene(); }

    void placeLight(const Ogre::Vector3& position)
    {
        lightNode->setPosition(position);
        lightNode->lookAt(Ogre::Vector3::ZERO, Ogre::Node::TS_WORLD);
        manager()->movableObjectMoved(light);
    }

    // Mean of a channel over the columns [from, to).
    static double meanOf(const Picture& picture, int from, int to, int channel)
    {
        double sum = 0;
        int count = 0;
        for (int y = 0; y < picture.height; ++y) {
            for (int x = from; x < to; ++x) {
                sum += picture.at(x, y)[channel];
                ++count;
            }
        }
        return count ? sum / count : 0;
    }

    // The mean column of the pixels whose alpha passes one half; -1 for none.
    static double coveredCentre(const Picture& picture)
    {
        double sum = 0;
        int count = 0;
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                if (picture.at(x, y)[3] > 127) {
                    sum += x;
                    ++count;
                }
            }
        }
        return count ? sum / count : -1;
    }

    Ogre::Entity* cube = nullptr;
    Ogre::Light* light = nullptr;
    Ogre::SceneNode* lightNode = nullptr;
};

TEST_F(LitSceneTest, TheLitSideIsBrighter)
{
    // The viewer sees the +X face on the right and the +Z face on the left;
    // the spot shines on +X.
    scene->cameraNode()->setPosition(6, 0, 6);
    scene->cameraNode()->lookAt(Ogre::Vector3::ZERO, Ogre::Node::TS_WORLD);
    placeLight(Ogre::Vector3(6, 0, 0));
    const Picture picture = scene->render();
    const double left = meanOf(picture, 0, 32, 0), right = meanOf(picture, 32, 64, 0);
    EXPECT_GT(right, left + 20) << "left " << left << ", right " << right;
    EXPECT_EQ(picture.at(32, 32)[3], 255) << "the cube covers the middle of the picture";
}

TEST_F(LitSceneTest, AMovedLightMovesTheShadowAtTheNextRender)
{
    manager()->setShadowTechnique(Ogre::SHADOWTYPE_TEXTURE_ADDITIVE_INTEGRATED);
    // The floor under the cube shows the shadow in the "shadow_only"
    // drawing; the cube itself is transparent there.
    Ogre::MeshManager::getSingleton().createPlane("gxtest_floor", Ogre::RGN_DEFAULT,
                                                  Ogre::Plane(Ogre::Vector3::UNIT_Y, 0), 40, 40, 1, 1, true, 1, 1,
                                                  1, Ogre::Vector3::UNIT_Z);
    Ogre::Entity* floor = manager()->createEntity("WallEntity", "gxtest_floor");
    floor->setMaterialName("gxshadow/BasicTemplateMaterial");
    floor->setCastShadows(false);
    manager()->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(0, -1, 0))->attachObject(floor);
    cube->setMaterialName("gxshadow/Transparent");
    scene->viewport()->setMaterialScheme("shadow_only");
    scene->cameraNode()->setPosition(0, 20, 0.01f);
    scene->cameraNode()->lookAt(Ogre::Vector3::ZERO, Ogre::Node::TS_WORLD);

    placeLight(Ogre::Vector3(3, 6, 0));
    const double fromRight = coveredCentre(scene->render());
    placeLight(Ogre::Vector3(-3, 6, 0));
    const double fromLeft = coveredCentre(scene->render());
    ASSERT_GE(fromRight, 0) << "no shadow with the light on the right";
    ASSERT_GE(fromLeft, 0) << "no shadow with the light on the left";
    // Seen from above with +Z towards the viewer's bottom, +X is to the
    // right: the shadow falls away from the light.
    EXPECT_LT(fromRight, 31.5);
    EXPECT_GT(fromLeft, 31.5);
    EXPECT_GT(fromLeft - fromRight, 4);

    manager()->destroyEntity(floor);
    Ogre::MeshManager::getSingleton().remove("gxtest_floor", Ogre::RGN_DEFAULT);
}

} // namespace

namespace {

// Which lights had a shadow texture rendered.
struct CasterLights : Ogre::SceneManager::Listener
{
    std::set<const Ogre::Light*> lights;
    void shadowTextureCasterPreViewProj(Ogre::Light* light, Ogre::Camera*, size_t) override { lights.insert(light); }
};

TEST_F(LitSceneTest, AtMostFiveLightsCastShadows)
{
    manager()->setShadowTechnique(Ogre::SHADOWTYPE_TEXTURE_ADDITIVE_INTEGRATED);
    scene->cameraNode()->setPosition(0, 0, 8);
    for (int index = 0; index < 7; ++index) {
        Ogre::Light* spot = manager()->createLight("Spot " + std::to_string(index));
        spot->setType(Ogre::Light::LT_SPOTLIGHT);
        Ogre::SceneNode* node = manager()->getRootSceneNode()->createChildSceneNode(
            Ogre::Vector3(Ogre::Real(index - 3), 4, 4));
        node->attachObject(spot);
        node->lookAt(Ogre::Vector3::ZERO, Ogre::Node::TS_WORLD);
    }
    CasterLights casters;
    manager()->addListener(&casters);
    scene->render();
    manager()->removeListener(&casters);
    EXPECT_EQ(casters.lights.size(), std::size_t(CGXSceneManager::kShadowCasterLightsLimit));
}

} // namespace
