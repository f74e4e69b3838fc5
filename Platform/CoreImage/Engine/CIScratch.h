#pragma once

#include "Platform/CoreImage/Engine/CIPixelView.h"

#include <cstddef>

// Tile-sized working memory, reused per thread: a tile computation takes
// one block per intermediate and gives it back when done, so a long chain
// costs a few tiles of memory, not a buffer per node.
class CIScratch
{
public:
    CIScratch() = default;
    explicit CIScratch(const CIPixelRect& rect);
    ~CIScratch();
    CIScratch(CIScratch&& other) noexcept;
    CIScratch& operator=(CIScratch&& other) noexcept;
    CIScratch(const CIScratch&) = delete;
    CIScratch& operator=(const CIScratch&) = delete;

    const CIPixelView& view() const { return m_view; }

    // Drops the blocks kept by the calling thread (those cut from its slab
    // stay with it).
    static void trimThreadPool();

private:
    void release();

    CIFloat4* m_memory = nullptr;
    std::size_t m_capacity = 0;
    bool m_inSlab = false;
    CIPixelView m_view;
};
