#include "Platform/Graphics/HugePageMemory.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <sys/mman.h>

namespace HugePageMemory {

void* map(std::size_t bytes)
{
    // Aligned to a huge page: map one more and trim both ends.
    const std::size_t mapped = bytes + kHugePage;
    void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start)
        ::munmap(p, aligned - start);
    const std::size_t tail = start + mapped - (aligned + bytes);
    if (tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    // Huge pages where the system offers them: a hundred page faults for a
    // 256 MB image instead of sixty thousand.
    ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void unmap(void* memory, std::size_t bytes)
{
    if (memory)
        ::munmap(memory, bytes);
}

namespace {

struct Mapping
{
    void* memory;
    std::size_t bytes;
};

void unmapImage(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    unmap(mapping->memory, mapping->bytes);
    delete mapping;
}

} // namespace

QImage zeroedImage(int width, int height, QImage::Format format)
{
    if (width <= 0 || height <= 0 || format == QImage::Format_Invalid)
        return QImage();
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Rows padded as QImage pads its own: code that takes the rows to be
    // laid out as usual keeps working.
    const qint64 bytesPerLine = (qint64(width) * depth + 31) / 32 * 4;
    const qint64 bytes = bytesPerLine * height;
    if (depth % 8 != 0 || bytes < qint64(kMinimumImageBytes) || bytesPerLine > std::numeric_limits<int>::max()) {
        QImage image(width, height, format);
        if (!image.isNull())
            std::memset(image.bits(), 0, size_t(image.sizeInBytes()));
        return image;
    }
    // Rounded to whole small pages only: the huge pages cover the picture's
    // whole 2 MB stretches, the rest lies on small pages. Rounded up to huge
    // pages, a picture of a little over 1 MB held 2 MB for as long as it
    // lived (the canvas keeps two such pictures per layer).
    const std::size_t rounded = (std::size_t(bytes) + kSmallPage - 1) / kSmallPage * kSmallPage;
    void* memory = map(rounded);
    if (!memory)
        return QImage();
    auto* mapping = new Mapping{memory, rounded};
    QImage image(static_cast<uchar*>(memory), width, height, qsizetype(bytesPerLine), format, unmapImage, mapping);
    if (image.isNull())
        unmapImage(mapping);
    return image;
}

} // namespace HugePageMemory
