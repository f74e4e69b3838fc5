#pragma once

#include <QImage>

#include <cstddef>

// Large working memory mapped straight from the system on huge pages.
// Fresh memory costs a page fault on first touch of every page; the
// system's allocator maps large blocks in 4 KB pages, so a picture of a few
// megabytes filled once (a one-shot export) spends more time in faults than
// in drawing. Mapped here a fault brings 2 MB, and the memory starts zeroed.
namespace HugePageMemory {

// Huge pages are this large on the systems we run on.
constexpr std::size_t kHugePage = std::size_t(2) << 20;
// And the pages a mapping's length is rounded to.
constexpr std::size_t kSmallPage = std::size_t(4) << 10;

// `bytes` (a multiple of kSmallPage) of zeroed memory aligned to a huge
// page, or null when the system has none. Give it back with unmap().
void* map(std::size_t bytes);
void unmap(void* memory, std::size_t bytes);

// A QImage whose bytes are all zero (transparent for the formats with
// alpha). At least kMinimumImageBytes large it lives in mapped memory, which
// the system hands out already cleared; smaller ones are plain QImages.
constexpr std::size_t kMinimumImageBytes = std::size_t(1) << 20;
QImage zeroedImage(int width, int height, QImage::Format format);

} // namespace HugePageMemory
