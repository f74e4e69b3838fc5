#pragma once

#include "Platform/CoreImage/CIPixel.h"

#include <cstdint>

// Conversions between sRGB-encoded storage and the working space, through
// tables: 8-bit codes to linear exactly, linear to sRGB within 1/200 of a
// code (a 4096-step table, interpolated).
class CISrgb
{
public:
    static const float* decode8();
    static float encode(float linear01);
    // Working pixel -> premultiplied 8-bit ARGB (0xAARRGGBB), sRGB encoded.
    static std::uint32_t toArgb32Premultiplied(CIFloat4 p);
    // Working pixel -> straight (unpremultiplied) 8-bit ARGB (0xAARRGGBB),
    // sRGB encoded: the colour is divided out in floats, so faint pixels
    // keep their colour. Clear pixels are transparent black.
    static std::uint32_t toArgb32(CIFloat4 p);
    // Unpremultiplied 8-bit RGBA bytes -> working pixel.
    static CIFloat4 fromRgba8(const std::uint8_t* rgba) { return fromRgba8(rgba, decode8()); }
    // The same with the table decode8() gives, for loops over many pixels.
    static CIFloat4 fromRgba8(const std::uint8_t* rgba, const float* table)
    {
        const float a = float(rgba[3]) * (1.0f / 255.0f);
        return CIFloat4{table[rgba[0]] * a, table[rgba[1]] * a, table[rgba[2]] * a, a};
    }
};
