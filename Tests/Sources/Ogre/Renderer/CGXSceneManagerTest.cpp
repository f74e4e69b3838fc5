// The custom scene manager and its shadow cameras.
#include "Sources/Ogre/Renderer/CGXSceneManager.h"
#include "Sources/Ogre/Renderer/CShadowCameraSetup.h"
#include "Sources/Ogre/Renderer/GX3Renderer3D.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"

#include "Sources/Ogre/Core/ZNOgreLock.h"

#include <Ogre.h>
#include <OgreCompositorChain.h>
#include <OgreCompositorManager.h>
#include <OgreMovablePlane.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Fixture for the scene manager tests. The scene manager, camera, viewport and render target come
// from the base fixture's `scene`, and the helpers add lights and read where a camera looks.
class CGXSceneManagerTest : public RendererTest::EngineTest
{
protected:
    CGXSceneManager* manager() const { return scene->scene(); }

    // Each light hangs on its own node below the root, which gives it its position and lets a test
    // aim it through its parent node.
    Ogre::Light* addLight(const Ogre::String& name, Ogre::Light::LightTypes type, const Ogre::Vector3& position)
    {
        Ogre::Light* light = manager()->createLight(name);
        light->setType(type);
        Ogre::SceneNode* node = manager()->getRootSceneNode()->createChildSceneNode(position);
        node->attachObject(light);
        return light;
    }

    // The direction the texture camera looks along.
    static Ogre::Vector3 lookDirection(const Ogre::Camera* camera)
    {
        // An Ogre camera looks along its local -z axis, so turning that axis by the world
        // orientation gives the view direction.
        return camera->getDerivedOrientation() * Ogre::Vector3::NEGATIVE_UNIT_Z;
    }
};

TEST_F(CGXSceneManagerTest, IsMadeByItsFactoryWithItsTypeName)
{
    EXPECT_EQ(manager()->getTypeName(), "CGXSceneManager");
    EXPECT_FALSE(manager()->getShowDebugShadows());
    // A new manager starts out stale, as no shadow texture has been prepared yet.
    EXPECT_TRUE(manager()->areCachedLightsStale());
}

TEST_F(CGXSceneManagerTest, TheShadowLightAndInvisibleLightsDoNotCount)
{
    EXPECT_FALSE(manager()->hasVisibleLights());
    // This light is visible, so it is the name that keeps it from being counted.
    addLight("ShadowLight", Ogre::Light::LT_DIRECTIONAL, Ogre::Vector3::ZERO);
    EXPECT_FALSE(manager()->hasVisibleLights());
    Ogre::Light* hidden = addLight("Hidden", Ogre::Light::LT_POINT, Ogre::Vector3(1, 0, 0));
    hidden->setVisible(false);
    EXPECT_FALSE(manager()->hasVisibleLights());
    // The same light counts as soon as it is shown, so visibility is read at the time of the call
    // and not when the light is created.
    hidden->setVisible(true);
    EXPECT_TRUE(manager()->hasVisibleLights());
}

TEST_F(CGXSceneManagerTest, TextureShadowsUseOurCameraAndCasters)
{
    manager()->setShadowTechnique(Ogre::SHADOWTYPE_TEXTURE_ADDITIVE_INTEGRATED);
    // The getter returns the base type, so the cast is what proves that our own camera setup is
    // installed.
    EXPECT_TRUE(dynamic_cast<const CShadowCameraSetup*>(manager()->getShadowCameraSetup().get()));
    ASSERT_TRUE(manager()->spotCasterMaterial());
    EXPECT_EQ(manager()->spotCasterMaterial()->getName(), "gxshadow/Caster_spot");
    ASSERT_TRUE(manager()->directionalCasterMaterial());
    EXPECT_EQ(manager()->directionalCasterMaterial()->getName(), "gxshadow/Caster");
    // Shadow textures made under another technique can't be kept, so the change must leave the
    // cache stale.
    EXPECT_TRUE(manager()->areCachedLightsStale());
}

TEST_F(CGXSceneManagerTest, ShadowTexturesClearToTheDepthTheirLightsCasterKeeps)
{
    manager()->setShadowTechnique(Ogre::SHADOWTYPE_TEXTURE_ADDITIVE_INTEGRATED);
    Ogre::Light* wallLight = addLight("ShadowLight", Ogre::Light::LT_DIRECTIONAL, Ogre::Vector3::ZERO);
    Ogre::Light* spot = addLight("Spot", Ogre::Light::LT_SPOTLIGHT, Ogre::Vector3(0, 0, 10));
    // One texture's camera serving the wall light, then a spot.
    Ogre::Camera* camera = scene->camera();
    // The event is fired by hand, without a render, and the depth clear value is read from the
    // viewport of the camera passed in.
    manager()->fireShadowTexturesPreCaster(wallLight, camera, 0);
    EXPECT_EQ(scene->viewport()->getDepthClear(), 0.0f);
    // The value must be set again for each light: a spot served after the wall light would
    // otherwise inherit the 0. Clearing to 0 suits a caster that keeps larger depths, clearing to
    // 1 one that keeps smaller depths.
    manager()->fireShadowTexturesPreCaster(spot, camera, 0);
    EXPECT_EQ(scene->viewport()->getDepthClear(), 1.0f);
}

TEST_F(CGXSceneManagerTest, MovedCastersMarkTheShadowTexturesStale)
{
    manager()->setShadowTechnique(Ogre::SHADOWTYPE_TEXTURE_ADDITIVE_INTEGRATED);
    Ogre::Entity* object = manager()->createEntity("mainObject", Ogre::SceneManager::PT_CUBE);
    manager()->getRootSceneNode()->createChildSceneNode()->attachObject(object);
    Ogre::Light* spot = addLight("Spot", Ogre::Light::LT_SPOTLIGHT, Ogre::Vector3(0, 0, 300));
    // The flag starts out stale, so a render has to clear it before the moves below can show their
    // effect.
    scene->render();
    EXPECT_FALSE(manager()->areCachedLightsStale()) << "the render prepared the shadow textures";
    manager()->movableObjectMoved(spot);
    EXPECT_FALSE(manager()->areCachedLightsStale()) << "a light's shadow is rendered anew anyway";
    manager()->movableObjectMoved(object);
    EXPECT_TRUE(manager()->areCachedLightsStale());
    // Clears the flag again, since the moved object has just set it.
    scene->render();
    // Casting is turned off before the detach is reported, because the manager looks at the
    // object's state at that moment.
    object->setCastShadows(false);
    manager()->movableObjectDetached(object);
    EXPECT_FALSE(manager()->areCachedLightsStale()) << "an object that casts nothing changes no shadow";
    // A null object must be accepted as well.
    manager()->movableObjectMoved(nullptr);
}

// Counts the renders of the shadow textures.
struct ShadowTextureRenders : Ogre::SceneManager::Listener
{
    // The engine raises this once after a round of shadow textures, whatever their number, so the
    // count is of rounds and not of textures.
    void shadowTexturesUpdated(size_t) override { ++count; }
    int count = 0;
};

// Within one frame (from `beginShadowFrame` to `endShadowFrame`) the shadow
// textures are rendered once for one camera, view and lights; a new frame,
// a moved object or another view renders them again, and outside a frame
// every render does.
TEST_F(CGXSceneManagerTest, ShadowTexturesRenderOncePerFrameAndView)
{
    manager()->setShadowTechnique(Ogre::SHADOWTYPE_TEXTURE_ADDITIVE_INTEGRATED);
    Ogre::Entity* object = manager()->createEntity("mainObject", Ogre::SceneManager::PT_CUBE);
    manager()->getRootSceneNode()->createChildSceneNode()->attachObject(object);
    Ogre::Light* spot = addLight("Spot", Ogre::Light::LT_SPOTLIGHT, Ogre::Vector3(0, 0, 300));
    ShadowTextureRenders renders;
    // The listener lives on the stack, so it has to be removed again before the test ends.
    manager()->addListener(&renders);
    struct Case
    {
        const char* name;
        std::function<void()> between; // after the frame's first render
        int expected;
    };
    // The first render of a case counts 1, and the second adds another when the step between them
    // asks for it. Moving the light does so here, although it leaves the stale flag alone in the
    // test above.
    const std::vector<Case> cases{
        {"one frame", [] {}, 1},
        {"a new frame", [&] { manager()->beginShadowFrame(); }, 2},
        {"a moved light", [&] { manager()->movableObjectMoved(spot); }, 2},
        {"another view", [&] { scene->viewport()->setDimensions(0, 0, 0.5f, 0.5f); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case shrinks the viewport; restoring it here keeps the cases independent of
        // their order.
        scene->viewport()->setDimensions(0, 0, 1, 1);
        // A new frame drops what the previous case rendered, so the first render below is sure to
        // count.
        manager()->beginShadowFrame();
        renders.count = 0;
        scene->render();
        c.between();
        scene->render();
        EXPECT_EQ(renders.count, c.expected);
    }
    // Outside a frame every render renders them.
    manager()->endShadowFrame();
    // With the frame closed nothing is reused, so two renders with no change between them count 2.
    renders.count = 0;
    scene->render();
    scene->render();
    EXPECT_EQ(renders.count, 2);
    manager()->removeListener(&renders);
}

TEST_F(CGXSceneManagerTest, ASpotLightsCameraStandsAtTheLight)
{
    manager()->setShadowTechnique(Ogre::SHADOWTYPE_TEXTURE_ADDITIVE_INTEGRATED);
    Ogre::Light* spot = addLight("Spot", Ogre::Light::LT_SPOTLIGHT, Ogre::Vector3(0, 0, 10));
    // A camera made by hand takes the place of one belonging to a shadow texture, so the setup can
    // be called without rendering.
    Ogre::Camera* textureCamera = manager()->createCamera("ShadowTextureCamera");
    CShadowCameraSetup setup;
    setup.getShadowCamera(manager(), scene->camera(), scene->viewport(), spot, textureCamera, 0);
    EXPECT_FLOAT_EQ(textureCamera->getFarClipDistance(), 41.0f);
    EXPECT_FLOAT_EQ(textureCamera->getNearClipDistance(), 0.01f);
    EXPECT_EQ(textureCamera->getProjectionType(), Ogre::PT_PERSPECTIVE);
    EXPECT_TRUE(textureCamera->getDerivedPosition().positionEquals(Ogre::Vector3(0, 0, 10)));
    // The test gives the light no direction. From (0, 0, 10) the way to the origin is -z.
    EXPECT_TRUE(lookDirection(textureCamera).positionEquals(Ogre::Vector3::NEGATIVE_UNIT_Z))
        << "towards the origin";
}

TEST_F(CGXSceneManagerTest, APointLightLooksBothWays)
{
    Ogre::Light* point = addLight("Point", Ogre::Light::LT_POINT, Ogre::Vector3(1, 2, 3));
    Ogre::Camera* textureCamera = manager()->createCamera("ShadowTextureCamera");
    CShadowCameraSetup setup;
    // The last argument chooses the direction for a point light: 0 looks along -z, 1 along +z.
    setup.getShadowCamera(manager(), scene->camera(), scene->viewport(), point, textureCamera, 0);
    EXPECT_TRUE(lookDirection(textureCamera).positionEquals(Ogre::Vector3::NEGATIVE_UNIT_Z));
    // The same camera is used again, so this call must replace the orientation left by the first.
    setup.getShadowCamera(manager(), scene->camera(), scene->viewport(), point, textureCamera, 1);
    EXPECT_TRUE(lookDirection(textureCamera).positionEquals(Ogre::Vector3::UNIT_Z));
}

TEST_F(CGXSceneManagerTest, AnotherSceneManagersCameraIsLeftAlone)
{
    // A scene manager of the engine's default type, not a CGXSceneManager.
    Ogre::SceneManager* plain = Ogre::Root::getSingleton().createSceneManager();
    Ogre::Light* spot = plain->createLight("Spot");
    spot->setType(Ogre::Light::LT_SPOTLIGHT);
    Ogre::Camera* textureCamera = plain->createCamera("ShadowTextureCamera");
    // 7 serves as a marker that shows whether the setup touched the camera.
    textureCamera->setFarClipDistance(7);
    // The null camera and viewport are acceptable because the setup must return before it needs
    // them.
    CShadowCameraSetup().getShadowCamera(plain, nullptr, nullptr, spot, textureCamera, 0);
    EXPECT_FLOAT_EQ(textureCamera->getFarClipDistance(), 7.0f);
    Ogre::Root::getSingleton().destroySceneManager(plain);
}

TEST(CShadowCameraSetup, ClipDistancesFollowTheDepthExtent)
{
    struct Case
    {
        Ogre::Real extent, nearDistance, farDistance;
    };
    // In these cases the far distance is the extent plus 2. The near distance is a thousandth of
    // the extent for 0.001 and 10, giving 0.000001 and 0.01, but 0.001 for the smaller 0.0005. The
    // extent 0.001 itself falls on the scaled side.
    for (const Case& c : {Case{0.0005f, 0.001f, 2.0005f}, Case{0.001f, 0.000001f, 2.001f}, Case{10, 0.01f, 12}}) {
        const CShadowCameraSetup::ClipDistances clip = CShadowCameraSetup::clipDistancesForDepthExtent(c.extent);
        EXPECT_FLOAT_EQ(clip.nearDistance, c.nearDistance) << c.extent;
        EXPECT_FLOAT_EQ(clip.farDistance, c.farDistance) << c.extent;
    }
}

TEST(CShadowCameraSetup, AnAxisAlongYTakesZAsUp)
{
    // Y is the usual up direction. An axis parallel to it would give a zero cross product and NaN,
    // so Z has to stand in as up.
    const Ogre::Quaternion alongY = CShadowCameraSetup::orientationFromAxis(Ogre::Vector3::UNIT_Y);
    EXPECT_FALSE(alongY.isNaN());
    EXPECT_TRUE(alongY.zAxis().positionEquals(Ogre::Vector3::UNIT_Y));
    // The absolute value accepts either sign; what matters is the line along which the up axis
    // lies.
    EXPECT_NEAR(std::abs(alongY.yAxis().z), 1.0, 1e-5) << "the up axis lies along Z";
    const Ogre::Quaternion alongZ = CShadowCameraSetup::orientationFromAxis(Ogre::Vector3::UNIT_Z);
    EXPECT_NEAR(std::abs(alongZ.yAxis().y), 1.0, 1e-5) << "otherwise along Y";
}

TEST_F(CGXSceneManagerTest, WithoutWallTheDirectionalCameraKeepsItsFirstSteps)
{
    manager()->setShadowTechnique(Ogre::SHADOWTYPE_TEXTURE_ADDITIVE_INTEGRATED);
    Ogre::Light* sun = addLight("ShadowLight", Ogre::Light::LT_DIRECTIONAL, Ogre::Vector3(0, 0, 5));
    // The direction is set on the node in world space, and the light follows its node.
    sun->getParentSceneNode()->setDirection(Ogre::Vector3::NEGATIVE_UNIT_Y, Ogre::Node::TS_WORLD);
    Ogre::Camera* textureCamera = manager()->createCamera("ShadowTextureCamera");
    CShadowCameraSetup().getShadowCamera(manager(), scene->camera(), scene->viewport(), sun, textureCamera, 0);
    EXPECT_EQ(textureCamera->getProjectionType(), Ogre::PT_ORTHOGRAPHIC);
    // With no wall in the scene there is nothing to derive a range from, so the clip distances
    // keep fixed starting values.
    EXPECT_FLOAT_EQ(textureCamera->getFarClipDistance(), 300.0f);
    EXPECT_FLOAT_EQ(textureCamera->getNearClipDistance(), 0.0001f);
    EXPECT_TRUE(lookDirection(textureCamera).positionEquals(Ogre::Vector3::NEGATIVE_UNIT_Y));
}

TEST_F(CGXSceneManagerTest, WithAWallTheDirectionalCameraFramesIt)
{
    manager()->setShadowTechnique(Ogre::SHADOWTYPE_TEXTURE_ADDITIVE_INTEGRATED);
    Ogre::MeshManager::getSingleton().createPlane(
        "gxtest_wall", Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME, Ogre::Plane(Ogre::Vector3::UNIT_Z, 0),
        40, 20);
    // The setup is handed no pointer to the wall, so it has to find this entity through the scene
    // manager.
    Ogre::Entity* wall = manager()->createEntity("WallEntity", "gxtest_wall");
    manager()->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(0, 0, -7))->attachObject(wall);
    Ogre::Light* sun = addLight("ShadowLight", Ogre::Light::LT_DIRECTIONAL, Ogre::Vector3(0, 0, 50));
    sun->getParentSceneNode()->setDirection(Ogre::Vector3::NEGATIVE_UNIT_Z, Ogre::Node::TS_WORLD);
    // Far enough back for the whole wall to be in view; the window is then not cut down to a
    // visible part.
    scene->cameraNode()->setPosition(0, 0, 500);
    Ogre::Camera* textureCamera = manager()->createCamera("ShadowTextureCamera");
    CShadowCameraSetup().getShadowCamera(manager(), scene->camera(), scene->viewport(), sun, textureCamera, 0);
    // The whole wall is in view: the window is the wall's box (the engine
    // pads mesh bounds a little), the camera one unit in front of it, and
    // the depth range the wall's (none) plus two.
    const Ogre::Vector3 wallSize = wall->getBoundingBox().getSize();
    EXPECT_NEAR(textureCamera->getOrthoWindowWidth(), wallSize.x, 1e-3);
    EXPECT_NEAR(textureCamera->getOrthoWindowHeight(), wallSize.y, 1e-3);
    // The wall stands at z = -7, so one unit in front is -6. The light's own z of 50 plays no part
    // in it.
    EXPECT_NEAR(textureCamera->getDerivedPosition().z, -6, 1e-3);
    EXPECT_NEAR(textureCamera->getFarClipDistance(), 2, 1e-3);
    // The mesh belongs to the engine-wide mesh manager and would outlive the scene, leaving its
    // name taken for a later run in the same process.
    Ogre::MeshManager::getSingleton().remove("gxtest_wall", Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
}

TEST_F(CGXSceneManagerTest, CompositorChainsStackOneDeep)
{
    // Viewports on one target need distinct z-orders, hence the 1.
    Ogre::Viewport* second = scene->target()->addViewport(scene->camera(), 1);
    Ogre::CompositorChain* a = Ogre::CompositorManager::getSingleton().getCompositorChain(scene->viewport());
    Ogre::CompositorChain* b = Ogre::CompositorManager::getSingleton().getCompositorChain(second);
    manager()->setActiveCompositorChain(a);
    manager()->setActiveCompositorChain(b);
    EXPECT_EQ(manager()->_getActiveCompositorChain(), b);
    // Null does not clear the chain outright; it goes back to the one that was active before, here
    // a. The second null then leaves none.
    manager()->setActiveCompositorChain(nullptr);
    EXPECT_EQ(manager()->_getActiveCompositorChain(), a);
    manager()->setActiveCompositorChain(nullptr);
    EXPECT_EQ(manager()->_getActiveCompositorChain(), nullptr);
    // Chains are kept by the compositor manager for each viewport, so they are removed while both
    // viewports still exist.
    Ogre::CompositorManager::getSingleton().removeCompositorChain(second);
    Ogre::CompositorManager::getSingleton().removeCompositorChain(scene->viewport());
}

// A movable object tells its listener when it is destroyed, so a counter attached to a shadow
// plane shows exactly when that plane is released.
struct DestructionCounter : Ogre::MovableObject::Listener
{
    int destroyed = 0;
    void objectDestroyed(Ogre::MovableObject*) override { ++destroyed; }
};

TEST_F(CGXSceneManagerTest, ShadowPlanesAreReleased)
{
    // The counters must outlive the planes, which is why finish() is called inside the test and
    // not left to the teardown.
    DestructionCounter first, second;
    manager()->createShadowPlane(Ogre::Plane(Ogre::Vector3::UNIT_Z, 0))->setListener(&first);
    // Creating the second plane releases the first, as the manager holds one shadow plane at a
    // time.
    manager()->createShadowPlane(Ogre::Plane(Ogre::Vector3::UNIT_Y, 1))->setListener(&second);
    EXPECT_EQ(first.destroyed, 1) << "the replaced plane";
    EXPECT_EQ(second.destroyed, 0);
    // Takes the scene manager down early, so manager() must not be used after this line.
    finish();
    EXPECT_EQ(second.destroyed, 1) << "the last plane goes with the scene manager";
}

TEST(CGXSceneManager, ReflectionUnitsAreSuppressed)
{
    // This test runs without the fixture, so it has to make sure the renderer is started itself.
    ASSERT_TRUE(RendererTest::startedRenderer());
    // Held to the end of the test, so that creating, changing and removing the material all happen
    // under the engine lock.
    ZNOgreLock::Locker locker;
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create(
        "gxtest/Suppressed", Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    // A newly created material already has one technique with one pass.
    Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
    // The exact name stands first and last, so the removal has to cope with indices that shift.
    // The lower-case and the longer name check that nothing but a full match is removed.
    for (const char* name : {"Reflection", "reflection", "Reflections", "Reflection"})
        pass->createTextureUnitState()->setName(name);
    CGXSceneManager::removeSuppressedTextureUnits(*material);
    ASSERT_EQ(pass->getNumTextureUnitStates(), 2u);
    // The two units that stay keep their order.
    EXPECT_EQ(pass->getTextureUnitState(0)->getName(), "reflection");
    EXPECT_EQ(pass->getTextureUnitState(1)->getName(), "Reflections");
    Ogre::MaterialManager::getSingleton().remove(material);
}

} // namespace
