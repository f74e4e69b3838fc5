/*
 * Packs working pixels into 8-bit sRGB and supplies the table for decoding the other way. Both
 * tables are built together on first use and only read afterwards, and one packing routine serves
 * both public ARGB forms.
 */
#include "Platform/CoreImage/Engine/CISrgb.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSteps = 4096;

struct Tables
{
    float decode[256];
    float encode[kSteps + 2];
    Tables()
    {
        for (int i = 0; i < 256; ++i)
            decode[i] = float(i <= 10 ? (i / 255.0) / 12.92 : std::pow((i / 255.0 + 0.055) / 1.055, 2.4));
        for (int i = 0; i <= kSteps + 1; ++i) {
            const double v = std::min(1.0, double(i) / kSteps);
            encode[i] = float(v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055);
        }
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

} // namespace

const float* CISrgb::decode8()
{
    return tables().decode;
}

float CISrgb::encode(float v)
{
    // The negated test also sends NaN to zero, before it could reach the conversion to a table
    // index.
    if (!(v > 0.0f))
        return 0.0f;
    if (v >= 1.0f)
        return 1.0f;
    const float f = v * kSteps;
    const int i = int(f);
    const float t = f - float(i);
    const float* e = tables().encode;
    return e[i] + (e[i + 1] - e[i]) * t;
}

namespace {

// Both 8-bit forms divide the colour out in floats and encode it; the
// premultiplied one scales it back by the alpha.
inline std::uint32_t packArgb32(CIFloat4 p, bool premultiplied)
{
    float a = p[3];
    if (!(a > 0.0f))
        return 0;
    a = std::min(a, 1.0f);
    const float inv = 1.0f / a;
    const float scale = premultiplied ? a * 255.0f : 255.0f;
    // Colour 0.5 at alpha 0.5 divides out to 1: the premultiplied code is 127.5 + 0.5 = 128, the
    // straight one 255. Since encode() stops at 1, a premultiplied code never exceeds the alpha
    // code.
    auto code = [&](float c) { return std::uint32_t(CISrgb::encode(c * inv) * scale + 0.5f); };
    const std::uint32_t alpha = std::uint32_t(a * 255.0f + 0.5f);
    return (alpha << 24) | (code(p[0]) << 16) | (code(p[1]) << 8) | code(p[2]);
}

} // namespace

std::uint32_t CISrgb::toArgb32Premultiplied(CIFloat4 p)
{
    return packArgb32(p, true);
}

std::uint32_t CISrgb::toArgb32(CIFloat4 p)
{
    return packArgb32(p, false);
}
