#pragma once

#include "Platform/CoreImage/CIPixel.h"
#include "Platform/CoreImage/Engine/CIPixelRect.h"

#include <cstddef>
#include <cstring>

// A window on pixels held somewhere else: `rect` in working coordinates,
// `base` the pixel at (rect.x, rect.y), `stride` pixels from one row to the
// next one up (negative when the memory runs top-down, as in a QImage).
struct CIPixelView
{
    CIFloat4* base = nullptr;
    std::ptrdiff_t stride = 0;
    CIPixelRect rect;

    bool isNull() const { return base == nullptr; }
    CIFloat4* row(int y) const { return base + std::ptrdiff_t(y - rect.y) * stride; }
    CIFloat4* at(int x, int y) const { return row(y) + (x - rect.x); }
    CIPixelView sub(const CIPixelRect& r) const { return CIPixelView{at(r.x, r.y), stride, r}; }

    void fill(const CIPixelRect& r, CIFloat4 value) const
    {
        const CIPixelRect c = rect.intersected(r);
        for (int y = c.y; y < c.top(); ++y) {
            CIFloat4* p = at(c.x, y);
            for (int i = 0; i < c.w; ++i)
                p[i] = value;
        }
    }
    void clear() const { fill(rect, CIFloat4{0, 0, 0, 0}); }
    // Zero everything outside `keep`.
    void clearOutside(const CIPixelRect& keep) const
    {
        const CIPixelRect k = rect.intersected(keep);
        if (k.isEmpty()) {
            clear();
            return;
        }
        fill(CIPixelRect::fromEdges(rect.x, rect.y, rect.right(), k.y), CIFloat4{0, 0, 0, 0});
        fill(CIPixelRect::fromEdges(rect.x, k.top(), rect.right(), rect.top()), CIFloat4{0, 0, 0, 0});
        fill(CIPixelRect::fromEdges(rect.x, k.y, k.x, k.top()), CIFloat4{0, 0, 0, 0});
        fill(CIPixelRect::fromEdges(k.right(), k.y, rect.right(), k.top()), CIFloat4{0, 0, 0, 0});
    }
    // Copies the overlap of the two views.
    void copyFrom(const CIPixelView& source) const
    {
        const CIPixelRect c = rect.intersected(source.rect);
        for (int y = c.y; y < c.top(); ++y)
            std::memcpy(static_cast<void*>(at(c.x, y)), source.at(c.x, y), std::size_t(c.w) * sizeof(CIFloat4));
    }
};
