// The effect compositors run on a viewport: with nothing to add (no wall
// shadow, no blur) each hands the scene on unchanged, and the glow leaves
// its picture in "rt01".
#include "Sources/Ogre/Renderer/CGXSceneManager.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"

#include "Sources/Ogre/Core/ZNOgreLock.h"

#include <Ogre.h>
#include <OgreCompositorChain.h>
#include <OgreCompositorInstance.h>
#include <OgreCompositorManager.h>

#include <gtest/gtest.h>

namespace {

using RendererTest::Picture;

// Renders a lit cube without and then with the compositor named by the test parameter, and
// compares the two pictures. SetUp adds the cube, light and camera to the base fixture's scene,
// the test puts the effect on that scene's viewport, and TearDown takes the chain off again before
// the base fixture cleans up.
class CompositorScriptsTest : public RendererTest::EngineTest, public ::testing::WithParamInterface<const char*>
{
protected:
    CompositorScriptsTest()
        : EngineTest(32, 32)
    {
    }
    void SetUp() override
    {
        EngineTest::SetUp();
        if (!scene)
            return;
        Ogre::SceneManager* manager = scene->scene();
        manager->setAmbientLight(Ogre::ColourValue(0.3f, 0.3f, 0.3f));
        // The prefab cube is 100 units a side; the scale of 0.02 below makes it 2 units, from -1
        // to 1 on each axis, about 7 units from the camera at (4, 3, 5).
        Ogre::Entity* cube = manager->createEntity("mainObject", Ogre::SceneManager::PT_CUBE);
        cube->setMaterialName("Bump Mapping");
        Ogre::SceneNode* node = manager->getRootSceneNode()->createChildSceneNode();
        node->setScale(0.02f, 0.02f, 0.02f);
        node->attachObject(cube);
        Ogre::Light* light = manager->createLight("Light");
        manager->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(3, 4, 5))->attachObject(light);
        scene->cameraNode()->setPosition(4, 3, 5);
        scene->cameraNode()->lookAt(Ogre::Vector3::ZERO, Ogre::Node::TS_WORLD);
        scene->camera()->setNearClipDistance(0.1f);
    }
    void TearDown() override
    {
        // The manager outlives the test and keeps its chains by viewport, so the chain has to go
        // while the viewport can still be asked for.
        if (scene)
            Ogre::CompositorManager::getSingleton().removeCompositorChain(scene->viewport());
        EngineTest::TearDown();
    }
};

TEST_P(CompositorScriptsTest, HandsTheSceneOnWhenItHasNothingToAdd)
{
    const Picture plain = scene->render();
    // Ogre adds a compositor disabled. Without the setEnabled below, the second render would equal
    // the first whatever the script does.
    Ogre::CompositorInstance* instance =
        Ogre::CompositorManager::getSingleton().addCompositor(scene->viewport(), GetParam());
    ASSERT_TRUE(instance);
    instance->setEnabled(true);
    // Without blur the focus passes copy (the listener sets the width on
    // every render; back to the program's default afterwards).
    const auto setFocusBlur = [](float width) {
        for (const char* name : {"gxfocus/FocusBlurH", "gxfocus/FocusBlurV"})
            Ogre::MaterialManager::getSingleton().getByName(name)->getTechnique(0)->getPass(0)
                ->getFragmentProgramParameters()->setNamedConstant("blurSize", width);
    };
    // These materials belong to the running engine, and a failed ASSERT leaves the test at once,
    // so the width goes back to 1 before the first check on the picture.
    setFocusBlur(0);
    const Picture composed = scene->render();
    setFocusBlur(1);
    ASSERT_EQ(composed.pixels.size(), plain.pixels.size());
    int covered = 0;
    for (std::size_t index = 0; index < plain.pixels.size(); ++index) {
        // Two empty pictures would match as well; counting pixels with alpha above 0 shows that
        // something was drawn.
        covered += plain.pixels[index][3] > 0;
        for (int channel = 0; channel < 4; ++channel)
            ASSERT_NEAR(composed.pixels[index][channel], plain.pixels[index][channel], 2)
                << "pixel " << index << " channel " << channel;
    }
    EXPECT_GT(covered, 0) << "the cube is in the picture";
    if (std::string(GetParam()) == "Glow") {
        Ogre::TexturePtr glow = instance->getTextureInstance("rt01", 0);
        ASSERT_TRUE(glow);
        EXPECT_EQ(glow->getWidth(), 32u);
        EXPECT_EQ(glow->getFormat(), Ogre::PF_A8B8G8R8);
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, CompositorScriptsTest, ::testing::Values("ShadowBlur", "FocusBlur", "Glow"));

} // namespace
