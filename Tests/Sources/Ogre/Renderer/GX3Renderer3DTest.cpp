// The renderer's context moving between threads with the engine lock, its
// limits and the read-back copy.
#include "Sources/Ogre/Renderer/GX3Renderer3D.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"

#include "Sources/Ogre/Core/ZNOgreLock.h"

#include <OgreRenderWindow.h>
#include <OgreViewport.h>

#include <QImage>

#include <gtest/gtest.h>

#include <thread>

namespace {

// A GL context can be current on one thread at a time. The test renders the same scene on this
// thread and on a worker, and checks that taking the outermost lock makes the context current and
// releasing it lets go, so that the next thread can take it.
TEST(GX3Renderer3D, TheContextFollowsTheOutermostLockOntoAWorker)
{
    GX3Renderer3D* renderer = RendererTest::startedRenderer();
    ASSERT_TRUE(renderer);
    ASSERT_TRUE(renderer->mainContext());
    EXPECT_EQ(GX3Renderer3D::currentContext(), nullptr) << "the start-up thread keeps no context";

    RendererTest::Picture onMain;
    std::unique_ptr<RendererTest::RenderScene> scene;
    {
        ZNOgreLock::Locker locker;
        EXPECT_EQ(GX3Renderer3D::currentContext(), renderer->mainContext());
        scene = std::make_unique<RendererTest::RenderScene>(8, 8);
        scene->viewport()->setBackgroundColour(Ogre::ColourValue(0.2f, 0.4f, 0.6f, 1.0f));
        onMain = scene->render();
    }
    EXPECT_EQ(GX3Renderer3D::currentContext(), nullptr);

    // The last value starts as a non-null marker because null is the expected result; were it null
    // from the start, a missing assignment would go unnoticed.
    ZNOpenGLContext afterLock = nullptr, nested = nullptr, afterUnlock = reinterpret_cast<ZNOpenGLContext>(1);
    RendererTest::Picture onWorker;
    std::thread worker([&] {
        ZNOgreLock::lock();
        afterLock = GX3Renderer3D::currentContext();
        // The lock is recursive: its depth goes 1, 2, 1 here, and 0 after the last unlock. The
        // context may be dropped only at 0, or the render below would run without one.
        ZNOgreLock::lock();
        ZNOgreLock::unlock();
        nested = GX3Renderer3D::currentContext();
        onWorker = scene->render();
        ZNOgreLock::unlock();
        afterUnlock = GX3Renderer3D::currentContext();
    });
    // The results are plain variables written by the worker, so they may be read only after the
    // join.
    worker.join();
    EXPECT_EQ(afterLock, renderer->mainContext());
    EXPECT_EQ(nested, renderer->mainContext()) << "an inner unlock keeps the context";
    EXPECT_EQ(afterUnlock, nullptr);
    ASSERT_EQ(onWorker.pixels.size(), onMain.pixels.size());
    EXPECT_EQ(onWorker.pixels, onMain.pixels);
    // The scene is empty, so the background fills the picture: 0.2, 0.4 and 0.6 times 255 are 51,
    // 102 and 153.
    const RendererTest::Pixel expected{51, 102, 153, 255};
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_NEAR(onMain.at(3, 3)[channel], expected[channel], 1) << "channel " << channel;

    // Freeing the scene's GL resources needs the context. The scene was declared before this
    // locker and would otherwise be destroyed after the locker has released it, hence the explicit
    // reset.
    ZNOgreLock::Locker locker;
    scene.reset();
}

TEST(GX3Renderer3D, TextureSizeFollowsTheReportedMaximum)
{
    struct Case
    {
        int reported;
        std::uint64_t expected;
    };
    // The step lies between 64 and 65. A large report such as 16384 is held at 2048, and 0 or a
    // negative report still gives 1024.
    for (const Case& c : {Case{64, 1024}, Case{65, 2048}, Case{16384, 2048}, Case{1, 1024}, Case{0, 1024},
                          Case{-1, 1024}})
        EXPECT_EQ(GX3Renderer3D::textureSizeForReportedMaximum(c.reported), c.expected) << c.reported;
}

TEST(GX3Renderer3D, RenderViewSizeFollowsVideoMemory)
{
    struct Case
    {
        std::int64_t megabytes;
        std::uint64_t expected;
    };
    // The steps lie at 1536, 384 and 96 megabytes; each is tested at its value and one below, and
    // 0 gives the smallest size.
    for (const Case& c : {Case{1536, 4096}, Case{1535, 2048}, Case{384, 2048}, Case{383, 1024}, Case{96, 1024},
                          Case{95, 512}, Case{0, 512}})
        EXPECT_EQ(GX3Renderer3D::renderViewSizeForVideoMemory(c.megabytes), c.expected) << c.megabytes;
}

TEST(GX3Renderer3D, LimitsAreQueriedOnceUnderTheLock)
{
    ASSERT_TRUE(RendererTest::startedRenderer());
    // Drops values cached by earlier tests, so the next two calls really query. This thread holds
    // no context, so the query has to take the lock itself and give it back, which the null
    // context below confirms.
    GX3Renderer3D::resetCachedLimits();
    // Mesa's software renderer holds far more than 65 texels a side and
    // reports its memory through GLX_MESA_query_renderer.
    EXPECT_EQ(GX3Renderer3D::maxTextureSize(), 2048u);
    const std::uint64_t viewSize = GX3Renderer3D::maxRenderViewSize();
    EXPECT_TRUE(viewSize == 512 || viewSize == 1024 || viewSize == 2048 || viewSize == 4096) << viewSize;
    EXPECT_EQ(GX3Renderer3D::currentContext(), nullptr);
    EXPECT_EQ(GX3Renderer3D::maxTextureSize(), 2048u);
    EXPECT_EQ(GX3Renderer3D::maxRenderViewSize(), viewSize);
    // toInt gives 0 for text that is not a number, so this also checks that the string is numeric.
    EXPECT_NE(GX3Renderer3D::defaultAntialiasing().toInt(), 0);
}

TEST(GX3Renderer3D, WithoutContextTheLimitsFallBack)
{
    // Outside the engine lock this thread holds no context.
    ASSERT_EQ(GX3Renderer3D::currentContext(), nullptr);
    EXPECT_EQ(GX3Renderer3D::defaultAntialiasing(), QStringLiteral("4"));
}

TEST(GX3Renderer3D, CopyDataFillsTheBottomBlockOnly)
{
    QImage image(3, 4, QImage::Format_RGBA8888);
    image.fill(QColor(10, 20, 30, 40));
    const unsigned char block[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The block's rows land on the last rows of the image: with 4 rows and a block of 2, block row
    // 0 goes to image row 2 and block row 1 to row 3. Column 2 lies outside the block and keeps
    // its fill.
    GX3Renderer3D::copyData(block, image, 2, 2);
    ASSERT_EQ(image.size(), QSize(3, 4));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(10, 20, 30, 40));
    EXPECT_EQ(image.pixelColor(1, 1), QColor(10, 20, 30, 40));
    EXPECT_EQ(image.pixelColor(2, 2), QColor(10, 20, 30, 40)) << "columns right of the block stay";
    const unsigned char* row2 = image.constScanLine(2);
    const unsigned char* row3 = image.constScanLine(3);
    EXPECT_EQ(std::vector<int>(row2, row2 + 8), std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(std::vector<int>(row3, row3 + 8), std::vector<int>({9, 10, 11, 12, 13, 14, 15, 16}));

    QImage empty;
    // A width of 0 leaves a null image null, while a real size makes copyData create the image in
    // the block's size.
    GX3Renderer3D::copyData(block, empty, 0, 2);
    EXPECT_TRUE(empty.isNull());
    GX3Renderer3D::copyData(block, empty, 2, 2);
    EXPECT_EQ(empty.size(), QSize(2, 2));
}

TEST(GX3Renderer3D, TheRenderViewTakesTheRequestedSize)
{
    GX3Renderer3D* renderer = RendererTest::startedRenderer();
    ASSERT_TRUE(renderer);
    renderer->setRenderViewSize(QSize(32, 16), false);
    EXPECT_EQ(renderer->renderWindow()->getWidth(), 32u);
    EXPECT_EQ(renderer->renderWindow()->getHeight(), 16u);
    renderer->setRenderViewSize(QSize(1, 1), true);
    EXPECT_EQ(renderer->renderWindow()->getWidth(), 1u);
}

TEST(GX3Renderer3D, WireframeFlagIsStored)
{
    // This renderer is not started, so the flag has to work without an engine.
    GX3Renderer3D renderer;
    EXPECT_FALSE(renderer.wireframeMode());
    renderer.setWireframeMode(true);
    EXPECT_TRUE(renderer.wireframeMode());
}

TEST(GX3Renderer3D, TheApplicationsRendererIsTheSharedOne)
{
    GX3Renderer3D* started = RendererTest::startedRenderer();
    ASSERT_TRUE(started);
    // Not started either; only its address matters. The hook refers to this local, so it has to be
    // cleared before the test ends. The check in between is an EXPECT, which does not leave the
    // test early, so the clearing line is reached.
    GX3Renderer3D applications{GX3Renderer3D::Folders{}};
    GX3Renderer3D::setApplicationRendererHook([&] { return &applications; });
    EXPECT_EQ(GX3Renderer3D::sharedRenderer3D(), &applications);
    GX3Renderer3D::setApplicationRendererHook({});
    EXPECT_EQ(GX3Renderer3D::sharedRenderer3D(), started);
}

} // namespace
