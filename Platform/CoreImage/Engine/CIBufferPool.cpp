#include "Platform/CoreImage/Engine/CIBufferPool.h"

#include "Platform/Graphics/HugePageMemory.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>
#include <sys/mman.h>

namespace {

using Clock = std::chrono::steady_clock;

// Sizes go up in huge pages, so that buffers of nearby sizes share blocks.
constexpr std::size_t kGranule = HugePageMemory::kHugePage;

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
    void expire(Clock::time_point now, std::vector<Block>& out)
    {
        const auto idle = std::chrono::seconds(CIBufferPool::kIdleSeconds);
        std::size_t drop = 0;
        while (drop < free.size()
               && (keptBytes > CIBufferPool::kKeepBytes || now - free[drop].freed > idle)) {
            keptBytes -= free[drop].bytes;
            out.push_back(free[drop]);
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

// Blocks are mapped and unmapped whole, not taken from malloc: its dynamic
// threshold would soon serve blocks of up to 32 MB from the heap, where
// memory freed in the middle stays resident, and a block the pool lets go
// must leave the process.
void freeAll(const std::vector<Block>& blocks)
{
    for (const Block& b : blocks)
        HugePageMemory::unmap(b.memory, b.bytes);
}

void giveBack(void* memory, std::size_t bytes)
{
    Pool& p = pool();
    std::vector<Block> dropped;
    {
        const std::lock_guard<std::mutex> lock(p.mutex);
        if (bytes > CIBufferPool::kKeepBytes) {
            dropped.push_back(Block{memory, bytes, {}});
        } else {
            const Clock::time_point now = Clock::now();
            p.free.push_back(Block{memory, bytes, now});
            p.keptBytes += bytes;
            p.expire(now, dropped);
        }
    }
    freeAll(dropped);
}

// A kept block of at least `bytes`, or {nullptr, 0}. On a miss the kept
// block nearest in size is remapped to the request, and as much as it still
// lacks is made of older kept blocks, their pages moved into its end (the
// oldest first; of the last one only the part needed, the rest stays kept):
// what the pool keeps then replaces memory rather than adding to it, and a
// render holds little more than its live buffers. Moving pages already
// touched instead of mapping fresh ones, which the kernel would clear on
// first touch, matters: at the sizes a render asks for, clearing cost more
// than the effects' own work. A render repeated with the same buffers still
// finds them all kept.
Block take(std::size_t bytes)
{
    struct Donation
    {
        void* memory;
        std::size_t bytes;
    };
    Pool& p = pool();
    std::vector<Block> dropped;
    std::vector<Donation> donations;
    Block found{nullptr, 0, {}};
    Block reused{nullptr, 0, {}};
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
        } else {
            // Blocks below the request first, as growing one gives nothing
            // back; among them, and among those above, the nearest in size.
            const auto distance = [bytes](const Block& b) {
                return b.bytes < bytes ? std::pair{0, bytes - b.bytes} : std::pair{1, b.bytes - bytes};
            };
            const auto nearest = std::min_element(p.free.begin(), p.free.end(), [&](const Block& a, const Block& b) {
                return distance(a) < distance(b);
            });
            if (nearest != p.free.end()) {
                reused = *nearest;
                p.keptBytes -= reused.bytes;
                p.free.erase(nearest);
            }
            // What the grown block lacks, from the oldest kept blocks. Sizes
            // are whole granules, so every part moved stays aligned to a
            // huge page.
            std::size_t gap = reused.memory && reused.bytes < bytes ? bytes - reused.bytes : 0;
            for (auto it = p.free.begin(); gap > 0 && it != p.free.end();) {
                if (it->bytes <= gap) {
                    donations.push_back(Donation{it->memory, it->bytes});
                    gap -= it->bytes;
                    p.keptBytes -= it->bytes;
                    it = p.free.erase(it);
                } else {
                    const std::size_t kept = it->bytes - gap;
                    donations.push_back(Donation{static_cast<char*>(it->memory) + kept, gap});
                    it->bytes = kept;
                    p.keptBytes -= gap;
                    gap = 0;
                }
            }
        }
    }
    freeAll(dropped);
    if (reused.memory) {
        void* moved = ::mremap(reused.memory, reused.bytes, bytes, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED) {
            HugePageMemory::unmap(reused.memory, reused.bytes);
            for (const Donation& d : donations)
                HugePageMemory::unmap(d.memory, d.bytes);
            return found;
        }
        // The donated pages replace the fresh ones of the grown end (which
        // no one has touched yet); one that cannot be moved leaves them.
        std::size_t at = reused.bytes;
        for (const Donation& d : donations) {
            void* target = static_cast<char*>(moved) + at;
            if (::mremap(d.memory, d.bytes, d.bytes, MREMAP_MAYMOVE | MREMAP_FIXED, target) == MAP_FAILED)
                HugePageMemory::unmap(d.memory, d.bytes);
            at += d.bytes;
        }
        found = Block{moved, bytes, {}};
    }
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
        block.memory = HugePageMemory::map(rounded);
        if (!block.memory)
            return CIBitmap();
        block.bytes = rounded;
    }
    const std::size_t blockBytes = block.bytes;
    std::shared_ptr<void> owner(block.memory, [blockBytes](void* m) { giveBack(m, blockBytes); });
    return CIBitmap::wrap(static_cast<CIFloat4*>(block.memory), width, height, stride, std::move(owner));
}

void CIBufferPool::clear()
{
    Pool& p = pool();
    std::vector<Block> dropped;
    {
        const std::lock_guard<std::mutex> lock(p.mutex);
        dropped = std::move(p.free);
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
