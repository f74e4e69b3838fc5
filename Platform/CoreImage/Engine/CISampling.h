#pragma once

#include "Platform/CoreImage/Engine/CIPixelView.h"

#include <algorithm>
#include <cmath>

// Bilinear reads of a view at working-space points (pixel centres at +0.5).
// Indices are kept inside the view, so a point off the view reads its edge:
// callers size their regions of interest so that this never matters.
inline CIFloat4 ciSampleBilinear(const CIPixelView& v, float x, float y)
{
    const CIPixelRect& r = v.rect;
    if (r.isEmpty())
        return CIFloat4{0, 0, 0, 0};
    const float u = std::clamp(x - 0.5f, float(r.x) - 1.0f, float(r.right()));
    const float w = std::clamp(y - 0.5f, float(r.y) - 1.0f, float(r.top()));
    const float fu = std::floor(u);
    const float fw = std::floor(w);
    const float tx = u - fu;
    const float ty = w - fw;
    const int i0 = std::clamp(int(fu), r.x, r.right() - 1);
    const int i1 = std::clamp(int(fu) + 1, r.x, r.right() - 1);
    const int j0 = std::clamp(int(fw), r.y, r.top() - 1);
    const int j1 = std::clamp(int(fw) + 1, r.y, r.top() - 1);
    const CIFloat4* row0 = v.row(j0) - r.x;
    const CIFloat4* row1 = v.row(j1) - r.x;
    const CIFloat4 b = row0[i0] + (row0[i1] - row0[i0]) * tx;
    const CIFloat4 t = row1[i0] + (row1[i1] - row1[i0]) * tx;
    return b + (t - b) * ty;
}

inline CIFloat4 ciSampleNearest(const CIPixelView& v, float x, float y)
{
    const CIPixelRect& r = v.rect;
    if (r.isEmpty() || !std::isfinite(x) || !std::isfinite(y))
        return CIFloat4{0, 0, 0, 0};
    const int i = std::clamp(int(std::floor(std::clamp(x, -1.0e9f, 1.0e9f))), r.x, r.right() - 1);
    const int j = std::clamp(int(std::floor(std::clamp(y, -1.0e9f, 1.0e9f))), r.y, r.top() - 1);
    return *v.at(i, j);
}

// Bilinear reads that treat points outside the view as transparent, for
// samplers whose image ends there (wrap mode black).
inline CIFloat4 ciSampleBilinearBlack(const CIPixelView& v, float x, float y)
{
    const CIPixelRect& r = v.rect;
    if (r.isEmpty() || !std::isfinite(x) || !std::isfinite(y))
        return CIFloat4{0, 0, 0, 0};
    const float u = std::clamp(x - 0.5f, -1.0e9f, 1.0e9f);
    const float w = std::clamp(y - 0.5f, -1.0e9f, 1.0e9f);
    const float fu = std::floor(u);
    const float fw = std::floor(w);
    const float tx = u - fu;
    const float ty = w - fw;
    const int i0 = int(fu), j0 = int(fw);
    if (i0 >= r.x && j0 >= r.y && i0 + 1 < r.right() && j0 + 1 < r.top()) {
        // The common case: all four pixels in the view.
        const CIFloat4* row0 = v.at(i0, j0);
        const CIFloat4* row1 = v.at(i0, j0 + 1);
        const CIFloat4 b = row0[0] + (row0[1] - row0[0]) * tx;
        const CIFloat4 t = row1[0] + (row1[1] - row1[0]) * tx;
        return b + (t - b) * ty;
    }
    auto px = [&](int i, int j) {
        if (i < r.x || j < r.y || i >= r.right() || j >= r.top())
            return CIFloat4{0, 0, 0, 0};
        return *v.at(i, j);
    };
    const CIFloat4 b = px(i0, j0) + (px(i0 + 1, j0) - px(i0, j0)) * tx;
    const CIFloat4 t = px(i0, j0 + 1) + (px(i0 + 1, j0 + 1) - px(i0, j0 + 1)) * tx;
    return b + (t - b) * ty;
}
