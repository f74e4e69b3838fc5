// Freed memory that the C library keeps between allocations still in use
// goes back to the system when asked.
#include "Platform/Foundation/MemoryRelease.h"

#include "Tests/Support/ProcessMemory.h"

#include <chrono>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using testsupport::residentAnonymousKB;

TEST(MemoryRelease, FreedMemoryBetweenBlocksInUseGoesBack)
{
#if !defined(__GLIBC__)
    GTEST_SKIP() << "only the GNU C library keeps freed memory this way";
#endif
    const long start = residentAnonymousKB();
    if (start < 0)
        GTEST_SKIP() << "no /proc/self/status";
    // 128 MB in blocks small enough for the library's heap, each followed
    // by a small block that stays: freeing the large ones leaves them
    // between blocks in use, where the heap cannot shrink by itself.
    constexpr int kBlocks = 2048;
    constexpr std::size_t kBlockBytes = 64 * 1024;
    std::vector<void*> large;
    std::vector<void*> kept;
    for (int i = 0; i < kBlocks; ++i) {
        void* block = std::malloc(kBlockBytes);
        ASSERT_TRUE(block);
        std::memset(block, 1, kBlockBytes);
        large.push_back(block);
        kept.push_back(std::malloc(64));
    }
    for (void* block : large)
        std::free(block);
    const long freed = residentAnonymousKB();
    // The library kept what was freed.
    ASSERT_GT(freed - start, 64 * 1024) << "start " << start << " KB, after freeing " << freed << " KB";

    EXPECT_TRUE(MemoryRelease::returnFreedMemory());
    const long returned = residentAnonymousKB();
    EXPECT_LT(returned, freed - 64 * 1024) << "after freeing " << freed << " KB, after returning " << returned << " KB";
    for (void* block : kept)
        std::free(block);
}

// Blocks of `bytes` each, `total` in all, every one followed by a small
// block that stays, so that freeing the large ones leaves holes in the
// library's heaps rather than a top it can shrink by itself.
struct HeapHoles
{
    std::vector<void*> large;
    std::vector<void*> kept;

    HeapHoles(std::size_t total, std::size_t bytes)
    {
        for (std::size_t made = 0; made < total; made += bytes) {
            void* block = std::malloc(bytes);
            if (!block)
                break;
            std::memset(block, 1, bytes);
            large.push_back(block);
            kept.push_back(std::malloc(64));
        }
    }
    ~HeapHoles()
    {
        freeLarge();
        for (void* block : kept)
            std::free(block);
    }
    void freeLarge()
    {
        for (void* block : large)
            std::free(block);
        large.clear();
    }
};

// The watch gives back what was freed since its last look once it adds up
// to its threshold, and leaves less than that for the next allocations.
TEST(MemoryRelease, WatchGivesBackWhatWasFreedPastItsThreshold)
{
#if !defined(__GLIBC__)
    GTEST_SKIP() << "only the GNU C library keeps freed memory this way";
#endif
    if (residentAnonymousKB() < 0)
        GTEST_SKIP() << "no /proc/self/status";
    // Looked at by hand only: an hour between the timer's looks.
    MemoryRelease::FreedMemoryWatch watch(std::chrono::hours(1), std::size_t(32) << 20);
    struct Case
    {
        std::size_t freed;
        bool givesBack;
    };
    const Case cases[] = {{std::size_t(8) << 20, false}, {std::size_t(96) << 20, true}};
    for (const Case& c : cases) {
        HeapHoles holes(c.freed, 64 * 1024);
        // The memory in use now is not the watch's business.
        EXPECT_FALSE(watch.look()) << c.freed;
        const long before = residentAnonymousKB();
        holes.freeLarge();
        // The library holds what was freed (but for what joined the top of
        // its heap, which it may give back by itself).
        EXPECT_GE(MemoryRelease::heldFreeBytes(), c.freed / 2);
        EXPECT_EQ(watch.look(), c.givesBack) << c.freed;
        const long after = residentAnonymousKB();
        if (c.givesBack) {
            EXPECT_LT(after, before - long(c.freed / 1024) / 2) << "before " << before << " KB, after " << after << " KB";
        }
        // Given back or not, nothing more goes at the next look.
        EXPECT_FALSE(watch.look()) << c.freed;
    }
}

} // namespace
