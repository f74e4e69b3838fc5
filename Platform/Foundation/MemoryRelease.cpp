#include "Platform/Foundation/MemoryRelease.h"

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace MemoryRelease {

bool returnFreedMemory()
{
#if defined(__GLIBC__)
    return malloc_trim(0) != 0;
#else
    return false;
#endif
}

std::size_t heldFreeBytes()
{
#if defined(__GLIBC__)
    return mallinfo2().fordblks;
#else
    return 0;
#endif
}

FreedMemoryWatch::FreedMemoryWatch(std::chrono::milliseconds interval, std::size_t threshold)
    : m_threshold(threshold)
    , m_least(heldFreeBytes())
{
    m_timer.setTimerType(Qt::VeryCoarseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
    m_timer.start(interval);
}

bool FreedMemoryWatch::look()
{
    // Memory given back still counts as free in the library's figures, and
    // the pages of a free block taken again come back with it: what grew
    // since the least the library held is what was freed since, and may still
    // be resident.
    const std::size_t held = heldFreeBytes();
    m_least = std::min(m_least, held);
    if (held - m_least < m_threshold)
        return false;
    const bool returned = returnFreedMemory();
    m_least = heldFreeBytes();
    return returned;
}

} // namespace MemoryRelease
