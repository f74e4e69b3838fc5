#include "Platform/CoreImage/Engine/CIScratch.h"

#include <cstdlib>
#include <vector>

namespace {

struct Block
{
    CIFloat4* memory;
    std::size_t capacity;
};

// Blocks larger than this go straight back to the system: keeping them
// would hold memory that only an unusual region of interest needed.
constexpr std::size_t kKeepLimit = std::size_t(4) << 20; // pixels
constexpr std::size_t kKeepCount = 16;

struct Pool
{
    std::vector<Block> free;
    ~Pool()
    {
        for (const Block& b : free)
            std::free(b.memory);
    }
};

Pool& pool()
{
    thread_local Pool instance;
    return instance;
}

} // namespace

CIScratch::CIScratch(const CIPixelRect& rect)
{
    if (rect.isEmpty())
        return;
    const std::ptrdiff_t stride = (std::ptrdiff_t(rect.w) + 3) & ~std::ptrdiff_t(3);
    const std::size_t needed = std::size_t(stride) * std::size_t(rect.h);
    Pool& p = pool();
    // The smallest kept block that fits.
    int best = -1;
    for (int i = 0; i < int(p.free.size()); ++i) {
        if (p.free[size_t(i)].capacity >= needed && (best < 0 || p.free[size_t(i)].capacity < p.free[size_t(best)].capacity))
            best = i;
    }
    if (best >= 0) {
        m_memory = p.free[size_t(best)].memory;
        m_capacity = p.free[size_t(best)].capacity;
        p.free.erase(p.free.begin() + best);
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
    : m_memory(other.m_memory), m_capacity(other.m_capacity), m_view(other.m_view)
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
    Pool& p = pool();
    if (m_capacity <= kKeepLimit && p.free.size() < kKeepCount)
        p.free.push_back(Block{m_memory, m_capacity});
    else
        std::free(m_memory);
    m_memory = nullptr;
    m_capacity = 0;
    m_view = CIPixelView{};
}

void CIScratch::trimThreadPool()
{
    Pool& p = pool();
    for (const Block& b : p.free)
        std::free(b.memory);
    p.free.clear();
}
