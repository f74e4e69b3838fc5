// Freed memory that the C library keeps between allocations still in use
// goes back to the system when asked.
#include "Platform/Foundation/MemoryRelease.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The process's resident anonymous memory in KB, or -1.
long residentAnonymousKB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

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

} // namespace
