#pragma once

#include "Platform/CoreImage/CIBitmap.h"

#include <cstddef>

// Large working buffers kept from one render to the next. Each render of a
// recipe stores the same few intermediates (a blur's result, the rows it
// works on); memory fresh from the system costs a page fault and a page
// cleared by the kernel on first touch, which for a simple effect is more
// than the work done on it. Buffers freed by the engine wait here for the
// next render, up to kKeepBytes in all, and go back to the system once
// unused for kIdleSeconds (checked whenever the pool is used) or on clear().
// A request no kept buffer fits takes the kept buffer nearest in size,
// remapped to the request, and as far as it grew, the pages of the oldest
// others moved into its end: kept memory stands in for new memory rather
// than adding to it, so a render's peak stays that of its live buffers, and
// its pages, already touched, are not cleared again.
class CIBufferPool
{
public:
    // Below this size a buffer comes straight from the system allocator,
    // whose own free lists already serve it well.
    static constexpr std::size_t kMinimumBytes = std::size_t(4) << 20;
    static constexpr std::size_t kKeepBytes = std::size_t(384) << 20;
    static constexpr int kIdleSeconds = 10;

    // An uninitialised bitmap laid out as CIBitmap's own (rows padded to 64
    // bytes); its memory returns to the pool when the last copy goes. Null
    // when there is no memory.
    static CIBitmap bitmap(int width, int height);

    // Gives every kept buffer back to the system.
    static void clear();
    static std::size_t keptBytes();
};
