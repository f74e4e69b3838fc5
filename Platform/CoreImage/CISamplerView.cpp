/*
 * Takes the reads that the inline sample() does not settle itself: nearest filtering, and linear
 * points at or past the data's edge.
 */
#include "Platform/CoreImage/CISamplerView.h"

CIFloat4 CISamplerView::sampleSlow(float x, float y) const
{
    // Converting NaN or infinity to int is undefined, so these points read transparent, even in
    // clamp mode.
    if (!std::isfinite(x) || !std::isfinite(y))
        return ciSplat(0.0f);
    // Keep far-away points in integer range; they read the wrap value anyway.
    x = std::clamp(x, -1.0e9f, 1.0e9f);
    y = std::clamp(y, -1.0e9f, 1.0e9f);
    if (m_filter == CISampler::FilterMode::Nearest)
        return pixel(int(std::floor(x)), int(std::floor(y)));
    // With centres at +0.5, x = 3.25 gives u = 2.75, hence i = 2 and tx = 0.75: a quarter of pixel
    // 2 and three quarters of pixel 3.
    const float u = x - 0.5f;
    const float v = y - 0.5f;
    const float fu = std::floor(u);
    const float fv = std::floor(v);
    const int i = int(fu);
    const int j = int(fv);
    const float tx = u - fu;
    const float ty = v - fv;
    const CIFloat4 p00 = pixel(i, j), p10 = pixel(i + 1, j), p01 = pixel(i, j + 1), p11 = pixel(i + 1, j + 1);
    const CIFloat4 bottom = p00 + (p10 - p00) * tx;
    const CIFloat4 top = p01 + (p11 - p01) * tx;
    return bottom + (top - bottom) * ty;
}
