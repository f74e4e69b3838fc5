#include "Platform/CoreImage/Engine/CIBufferPool.h"

#include <chrono>
#include <memory>
#include <cstdlib>
#include <mutex>
#include <vector>
#include <sys/mman.h>

namespace {

using Clock = std::chrono::steady_clock;

// Sizes go up in huge pages, so that buffers of nearby sizes share blocks.
constexpr std::size_t kGranule = std::size_t(2) << 20;

struct Block
{
    void* memory;
    std::size_t bytes;
    Clock::time_point freed;
};

struct Pool
{
    std::mutex mutex;
    std::vector<Block> free; // oldest first
    std::size_t keptBytes = 0;

    // Blocks idle too long, or the oldest past the limit, leave `free` for
    // `out`; the caller frees them outside the lock.
    void expire(Clock::time_point now, std::vector<void*>& out)
    {
        const auto idle = std::chrono::seconds(CIBufferPool::kIdleSeconds);
        std::size_t drop = 0;
        while (drop < free.size()
               && (keptBytes > CIBufferPool::kKeepBytes || now - free[drop].freed > idle)) {
            keptBytes -= free[drop].bytes;
            out.push_back(free[drop].memory);
            ++drop;
        }
        free.erase(free.begin(), free.begin() + std::ptrdiff_t(drop));
    }
};

Pool& pool()
{
    // Never destroyed: buffers may come back from static bitmaps at exit.
    static Pool* instance = new Pool;
    return *instance;
}

void freeAll(const std::vector<void*>& blocks)
{
    for (void* p : blocks)
        std::free(p);
}

void giveBack(void* memory, std::size_t bytes)
{
    Pool& p = pool();
    std::vector<void*> dropped;
    {
        const std::lock_guard<std::mutex> lock(p.mutex);
        if (bytes > CIBufferPool::kKeepBytes) {
            dropped.push_back(memory);
        } else {
            const Clock::time_point now = Clock::now();
            p.free.push_back(Block{memory, bytes, now});
            p.keptBytes += bytes;
            p.expire(now, dropped);
        }
    }
    freeAll(dropped);
}

// A kept block of at least `bytes`, or {nullptr, 0}.
Block take(std::size_t bytes)
{
    Pool& p = pool();
    std::vector<void*> dropped;
    Block found{nullptr, 0, {}};
    {
        const std::lock_guard<std::mutex> lock(p.mutex);
        p.expire(Clock::now(), dropped);
        // The smallest kept block that fits; one more than half again as
        // large would hold memory the request does not use.
        int best = -1;
        for (int i = 0; i < int(p.free.size()); ++i) {
            const std::size_t b = p.free[size_t(i)].bytes;
            if (b == bytes) {
                best = i;
                break;
            }
            if (b > bytes && b <= bytes + bytes / 2 && (best < 0 || b < p.free[size_t(best)].bytes))
                best = i;
        }
        if (best >= 0) {
            found = p.free[size_t(best)];
            p.keptBytes -= found.bytes;
            p.free.erase(p.free.begin() + best);
        }
    }
    freeAll(dropped);
    return found;
}

} // namespace

CIBitmap CIBufferPool::bitmap(int width, int height)
{
    if (width <= 0 || height <= 0)
        return CIBitmap();
    const std::ptrdiff_t stride = (std::ptrdiff_t(width) + 3) & ~std::ptrdiff_t(3);
    const std::size_t bytes = std::size_t(stride) * std::size_t(height) * sizeof(CIFloat4);
    if (bytes < kMinimumBytes)
        return CIBitmap(width, height, CIBitmap::Initialisation::Uninitialised);
    const std::size_t rounded = (bytes + kGranule - 1) / kGranule * kGranule;
    Block block = take(rounded);
    if (!block.memory) {
        block.memory = std::aligned_alloc(kGranule, rounded);
        if (!block.memory)
            return CIBitmap();
        block.bytes = rounded;
        // Huge pages where the system offers them: a hundred page faults
        // for a 256 MB image instead of sixty thousand.
        ::madvise(block.memory, rounded, MADV_HUGEPAGE);
    }
    const std::size_t blockBytes = block.bytes;
    std::shared_ptr<void> owner(block.memory, [blockBytes](void* m) { giveBack(m, blockBytes); });
    return CIBitmap::wrap(static_cast<CIFloat4*>(block.memory), width, height, stride, std::move(owner));
}

void CIBufferPool::clear()
{
    Pool& p = pool();
    std::vector<void*> dropped;
    {
        const std::lock_guard<std::mutex> lock(p.mutex);
        for (const Block& b : p.free)
            dropped.push_back(b.memory);
        p.free.clear();
        p.keptBytes = 0;
    }
    freeAll(dropped);
}

std::size_t CIBufferPool::keptBytes()
{
    Pool& p = pool();
    const std::lock_guard<std::mutex> lock(p.mutex);
    return p.keptBytes;
}
