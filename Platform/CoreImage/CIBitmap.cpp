#include "Platform/CoreImage/CIBitmap.h"

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

CIBitmap::CIBitmap(int width, int height, Initialisation init)
{
    if (width <= 0 || height <= 0)
        return;
    // Rows padded to whole cache lines: four pixels.
    const std::ptrdiff_t stride = (std::ptrdiff_t(width) + 3) & ~std::ptrdiff_t(3);
    const std::size_t bytes = std::size_t(stride) * std::size_t(height) * sizeof(CIFloat4);
    // Large buffers on huge pages where the system offers them: a 256 MB
    // image then costs a hundred page faults instead of sixty thousand.
    const bool large = bytes >= (std::size_t(4) << 20);
    const std::size_t alignment = large ? (std::size_t(2) << 20) : 64;
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    void* memory = std::aligned_alloc(alignment, rounded);
    if (!memory)
        return;
    if (large)
        ::madvise(memory, rounded, MADV_HUGEPAGE);
    if (init == Initialisation::Zeroed)
        std::memset(memory, 0, bytes);
    m_owner = std::shared_ptr<void>(memory, [](void* p) { std::free(p); });
    m_base = static_cast<CIFloat4*>(memory);
    m_width = width;
    m_height = height;
    m_stride = stride;
}

CIBitmap CIBitmap::wrap(CIFloat4* bottomRow, int width, int height, std::ptrdiff_t stride, std::shared_ptr<void> owner)
{
    CIBitmap bitmap;
    if (!bottomRow || width <= 0 || height <= 0)
        return bitmap;
    bitmap.m_owner = std::move(owner);
    bitmap.m_base = bottomRow;
    bitmap.m_width = width;
    bitmap.m_height = height;
    bitmap.m_stride = stride;
    return bitmap;
}
