#pragma once

#include <cmath>

// One pixel of the working space: linear-light, premultiplied red, green,
// blue and alpha in one 16-byte vector, so that per-pixel arithmetic in a
// kernel is one SIMD operation per step (c * 0.5f, a + b, a < b ...).
typedef float CIFloat4 __attribute__((vector_size(16)));

inline CIFloat4 ciFloat4(float r, float g, float b, float a) { return CIFloat4{r, g, b, a}; }
inline CIFloat4 ciSplat(float v) { return CIFloat4{v, v, v, v}; }

inline CIFloat4 ciMin(CIFloat4 a, CIFloat4 b) { return a < b ? a : b; }
inline CIFloat4 ciMax(CIFloat4 a, CIFloat4 b) { return a > b ? a : b; }
inline CIFloat4 ciClamp01(CIFloat4 v) { return ciMin(ciMax(v, ciSplat(0.0f)), ciSplat(1.0f)); }

// Colour without the alpha factor; transparent pixels give black.
inline CIFloat4 ciUnpremultiply(CIFloat4 p)
{
    const float a = p[3];
    if (!(a > 0.0f))
        return CIFloat4{0.0f, 0.0f, 0.0f, 0.0f};
    const float inv = 1.0f / a;
    return CIFloat4{p[0] * inv, p[1] * inv, p[2] * inv, a};
}

inline CIFloat4 ciPremultiply(CIFloat4 p)
{
    const float a = p[3];
    return CIFloat4{p[0] * a, p[1] * a, p[2] * a, a};
}

// The transfer function of sRGB, extended to negative values by symmetry
// so that out-of-gamut working values survive a round trip.
inline float ciSrgbToLinear(float v)
{
    const float m = std::fabs(v);
    const float r = m <= 0.04045f ? m / 12.92f : std::pow((m + 0.055f) / 1.055f, 2.4f);
    return v < 0.0f ? -r : r;
}

inline float ciLinearToSrgb(float v)
{
    const float m = std::fabs(v);
    const float r = m <= 0.0031308f ? m * 12.92f : 1.055f * std::pow(m, 1.0f / 2.4f) - 0.055f;
    return v < 0.0f ? -r : r;
}
