#include "Platform/CoreImage/Engine/CIScratch.h"

#include "Platform/Graphics/HugePageMemory.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

struct ScratchBlock
{
    CIFloat4* memory;
    std::size_t capacity;
    bool inSlab;
};

// Blocks larger than this go straight back to the system: keeping them
// would hold memory that only an unusual region of interest needed.
constexpr std::size_t kKeepLimit = std::size_t(4) << 20; // pixels
constexpr std::size_t kKeepCount = 16;

// Tile blocks (a 256x256 tile is 1 MB) are cut from one slab per thread,
// mapped on huge pages: from the system's allocator each would be a fresh
// mapping of small pages, a page fault every 4 KB on first touch, which in a
// short render (a one-shot export) cost more than the tiles' own work. A
// slab fault brings 2 MB at once.
constexpr std::size_t kSlabBytes = std::size_t(8) << 20;
constexpr std::size_t kSlabMinimumBytes = std::size_t(64) << 10;

struct Slab
{
    char* base = nullptr;
    std::size_t used = 0;
};

// Slabs of threads that ended, for the next thread to take: the engine's
// threads come and go with their pools, their slabs stay few.
struct SpareSlabs
{
    std::mutex mutex;
    std::vector<char*> slabs;
};

SpareSlabs& spareSlabs()
{
    // Never destroyed: threads may end after static destruction began.
    static SpareSlabs* instance = new SpareSlabs;
    return *instance;
}

char* mapSlab()
{
    {
        SpareSlabs& spare = spareSlabs();
        const std::lock_guard<std::mutex> lock(spare.mutex);
        if (!spare.slabs.empty()) {
            char* slab = spare.slabs.back();
            spare.slabs.pop_back();
            return slab;
        }
    }
    return static_cast<char*>(HugePageMemory::map(kSlabBytes));
}

struct ScratchPool
{
    std::vector<ScratchBlock> free;
    Slab slab;
    bool slabTried = false;

    // A block cut from the slab, or null when it has no room left.
    CIFloat4* cut(std::size_t bytes)
    {
        if (bytes < kSlabMinimumBytes || bytes > kSlabBytes)
            return nullptr;
        if (!slabTried) {
            slabTried = true;
            slab.base = mapSlab();
        }
        if (!slab.base || kSlabBytes - slab.used < bytes)
            return nullptr;
        CIFloat4* memory = reinterpret_cast<CIFloat4*>(slab.base + slab.used);
        slab.used += (bytes + 63) / 64 * 64;
        return memory;
    }

    ~ScratchPool()
    {
        for (const ScratchBlock& b : free) {
            if (!b.inSlab)
                std::free(b.memory);
        }
        // Every block of a thread's slab is back in its list by now: scratch
        // lives within one task on one thread.
        if (slab.base) {
            SpareSlabs& spare = spareSlabs();
            const std::lock_guard<std::mutex> lock(spare.mutex);
            spare.slabs.push_back(slab.base);
        }
    }
};

ScratchPool& scratchPool()
{
    thread_local ScratchPool instance;
    return instance;
}

} // namespace

CIScratch::CIScratch(const CIPixelRect& rect)
{
    if (rect.isEmpty())
        return;
    const std::ptrdiff_t stride = (std::ptrdiff_t(rect.w) + 3) & ~std::ptrdiff_t(3);
    const std::size_t needed = std::size_t(stride) * std::size_t(rect.h);
    ScratchPool& p = scratchPool();
    // The smallest kept block that fits.
    int best = -1;
    for (int i = 0; i < int(p.free.size()); ++i) {
        if (p.free[size_t(i)].capacity >= needed && (best < 0 || p.free[size_t(i)].capacity < p.free[size_t(best)].capacity))
            best = i;
    }
    if (best >= 0) {
        m_memory = p.free[size_t(best)].memory;
        m_capacity = p.free[size_t(best)].capacity;
        m_inSlab = p.free[size_t(best)].inSlab;
        p.free.erase(p.free.begin() + best);
    } else if (CIFloat4* cut = p.cut(needed * sizeof(CIFloat4))) {
        m_memory = cut;
        m_capacity = needed;
        m_inSlab = true;
    } else {
        m_memory = static_cast<CIFloat4*>(std::aligned_alloc(64, needed * sizeof(CIFloat4)));
        m_capacity = m_memory ? needed : 0;
    }
    if (m_memory)
        m_view = CIPixelView{m_memory, stride, rect};
}

CIScratch::~CIScratch()
{
    release();
}

CIScratch::CIScratch(CIScratch&& other) noexcept
    : m_memory(other.m_memory), m_capacity(other.m_capacity), m_inSlab(other.m_inSlab), m_view(other.m_view)
{
    other.m_memory = nullptr;
    other.m_capacity = 0;
    other.m_view = CIPixelView{};
}

CIScratch& CIScratch::operator=(CIScratch&& other) noexcept
{
    if (this != &other) {
        release();
        m_memory = other.m_memory;
        m_capacity = other.m_capacity;
        m_inSlab = other.m_inSlab;
        m_view = other.m_view;
        other.m_memory = nullptr;
        other.m_capacity = 0;
        other.m_view = CIPixelView{};
    }
    return *this;
}

void CIScratch::release()
{
    if (!m_memory)
        return;
    ScratchPool& p = scratchPool();
    // A slab's blocks are always kept: the slab bounds them.
    if (m_inSlab || (m_capacity <= kKeepLimit && p.free.size() < kKeepCount))
        p.free.push_back(ScratchBlock{m_memory, m_capacity, m_inSlab});
    else
        std::free(m_memory);
    m_memory = nullptr;
    m_capacity = 0;
    m_inSlab = false;
    m_view = CIPixelView{};
}

void CIScratch::trimThreadPool()
{
    ScratchPool& p = scratchPool();
    std::vector<ScratchBlock> kept;
    for (const ScratchBlock& b : p.free) {
        if (b.inSlab)
            kept.push_back(b);
        else
            std::free(b.memory);
    }
    p.free = std::move(kept);
}
