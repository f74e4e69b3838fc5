#pragma once

// What the renderer's tests share: the started engine, small scenes that
// render into a texture, and the pixels read back.

#include <OgreTexture.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

class CGXSceneManager;
class GX3Renderer3D;

namespace RendererTest {

// The shared renderer, started on first call; null when it is unavailable
// (the calling test then fails).
GX3Renderer3D* startedRenderer();

using Pixel = std::array<std::uint8_t, 4>; // R, G, B, A

// Pixels of a render texture, first row at the top.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;
    const Pixel& at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// A scene of our scene manager with a camera and a render texture to look
// through it. Everything is destroyed with the object. Call under the engine
// lock.
class RenderScene
{
public:
    RenderScene(int width, int height);
    ~RenderScene();
    RenderScene(const RenderScene&) = delete;
    RenderScene& operator=(const RenderScene&) = delete;

    CGXSceneManager* scene() const { return mScene; }
    Ogre::Camera* camera() const { return mCamera; }
    Ogre::SceneNode* cameraNode() const { return mCameraNode; }
    Ogre::Viewport* viewport() const { return mViewport; }
    Ogre::RenderTexture* target() const;

    Picture render();

private:
    CGXSceneManager* mScene = nullptr;
    Ogre::Camera* mCamera = nullptr;
    Ogre::SceneNode* mCameraNode = nullptr;
    Ogre::TexturePtr mTexture;
    Ogre::Viewport* mViewport = nullptr;
};

// A test that holds the engine lock from set-up to tear-down, with a scene
// of the given size in `scene`.
class EngineTest : public ::testing::Test
{
protected:
    explicit EngineTest(int width = 16, int height = 16)
        : mWidth(width)
        , mHeight(height)
    {
    }
    void SetUp() override;
    void TearDown() override;
    // Ends the scene, then the lock, before the test does (for what happens
    // after); tear-down then does nothing.
    void finish();

    std::unique_ptr<RenderScene> scene;

private:
    int mWidth;
    int mHeight;
    bool mLocked = false;
};

// A texture of premultiplied RGBA pixels, first row at the top.
Ogre::TexturePtr makeTexture(const Ogre::String& name, int width, int height, const std::vector<Pixel>& pixels);

} // namespace RendererTest
