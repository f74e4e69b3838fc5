/*
 * Gives renderer tests a locked engine and a small scene that draws into its own texture. The
 * fixture checks that the engine started, takes the lock and builds the scene; the end of the test
 * undoes the last two in reverse order. A picture comes from updating the texture's render target
 * by hand and copying its pixels to memory.
 */
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"

#include "Sources/Ogre/Core/GX3CoreUtils.h"
#include "Sources/Ogre/Core/ZNOgreLock.h"
#include "Sources/Ogre/Renderer/CGXSceneManager.h"
#include "Sources/Ogre/Renderer/GX3Renderer3D.h"

#include <OgreCamera.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreRenderTexture.h>
#include <OgreRoot.h>
#include <OgreSceneNode.h>
#include <OgreTextureManager.h>
#include <OgreViewport.h>


namespace RendererTest {

GX3Renderer3D* startedRenderer()
{
    GX3Renderer3D* renderer = GX3Renderer3D::sharedRenderer3D();
    EXPECT_TRUE(renderer && renderer->isAvailable()) << "the 3D renderer did not start (is there an X display?)";
    return renderer && renderer->isAvailable() ? renderer : nullptr;
}

namespace {
Ogre::String uniqueName(const char* prefix)
{
    // Scene managers and textures are registered by name engine-wide, so a fresh UUID keeps scenes
    // that exist together from colliding.
    return prefix + GX3CoreUtils::stringWithUUID().toStdString();
}
} // namespace

RenderScene::RenderScene(int width, int height)
{
    mScene = static_cast<CGXSceneManager*>(
        Ogre::Root::getSingleton().createSceneManager(CGXSceneManagerFactory::FACTORY_TYPE_NAME, uniqueName("Scene_")));
    mCamera = mScene->createCamera(uniqueName("Camera_"));
    mCamera->setNearClipDistance(1);
    mCamera->setFarClipDistance(2000);
    mCameraNode = mScene->getRootSceneNode()->createChildSceneNode();
    mCameraNode->attachObject(mCamera);
    mTexture = Ogre::TextureManager::getSingleton().createManual(
        uniqueName("LayerTexture_"), Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME, Ogre::TEX_TYPE_2D,
        Ogre::uint(width), Ogre::uint(height), 0, Ogre::PF_A8B8G8R8, Ogre::TU_RENDERTARGET);
    mViewport = target()->addViewport(mCamera);
    // Pixels that nothing is drawn on keep alpha 0, which lets a test tell covered from empty.
    mViewport->setBackgroundColour(Ogre::ColourValue(0, 0, 0, 0));
    mViewport->setOverlaysEnabled(false);
    target()->setAutoUpdated(false);
    mCamera->setAspectRatio(Ogre::Real(width) / Ogre::Real(height));
}

RenderScene::~RenderScene()
{
    // The viewports refer to the camera, which belongs to the scene manager, so they go first.
    target()->removeAllViewports();
    Ogre::TextureManager::getSingleton().remove(mTexture);
    Ogre::Root::getSingleton().destroySceneManager(mScene);
}

Ogre::RenderTexture* RenderScene::target() const
{
    return mTexture->getBuffer()->getRenderTarget();
}

Picture RenderScene::render()
{
    target()->update();
    Picture picture;
    picture.width = int(mTexture->getWidth());
    picture.height = int(mTexture->getHeight());
    // The box below has no row padding: a 64 by 64 picture takes exactly 4096 pixels of four
    // bytes.
    picture.pixels.resize(std::size_t(picture.width) * std::size_t(picture.height));
    Ogre::PixelBox box(Ogre::uint32(picture.width), Ogre::uint32(picture.height), 1, Ogre::PF_A8B8G8R8,
                       picture.pixels.data());
    mTexture->getBuffer()->blitToMemory(box);
    return picture;
}

void EngineTest::SetUp()
{
    // A failure returns from here with `scene` null and `mLocked` false, so derived set-ups must
    // test `scene` and tear-down unlocks nothing.
    ASSERT_TRUE(startedRenderer());
    ZNOgreLock::lock();
    mLocked = true;
    scene = std::make_unique<RenderScene>(mWidth, mHeight);
}

void EngineTest::TearDown()
{
    finish();
}

void EngineTest::finish()
{
    if (!mLocked)
        return;
    // The scene must be destroyed while the lock is still held.
    scene.reset();
    ZNOgreLock::unlock();
    mLocked = false;
}

Ogre::TexturePtr makeTexture(const Ogre::String& name, int width, int height, const std::vector<Pixel>& pixels)
{
    Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().createManual(
        name, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME, Ogre::TEX_TYPE_2D, Ogre::uint(width),
        Ogre::uint(height), 0, Ogre::PF_A8B8G8R8, Ogre::TU_DEFAULT);
    // The box takes a non-const pointer, but the blit only reads. `pixels` must hold at least
    // width times height entries.
    Ogre::PixelBox box(Ogre::uint32(width), Ogre::uint32(height), 1, Ogre::PF_A8B8G8R8,
                       const_cast<Pixel*>(pixels.data()));
    texture->getBuffer()->blitFromMemory(box);
    return texture;
}

} // namespace RendererTest
