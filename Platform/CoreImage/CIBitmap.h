#pragma once

#include "Platform/CoreImage/CIPixel.h"

#include <cstddef>
#include <memory>

// A block of working-space pixels: float RGBA, linear light, premultiplied,
// one 16-byte pixel after the other, rows padded to 64 bytes. Row 0 is the
// bottom row (y up), as everywhere in the engine.
//
// Copies share the pixels (like a shared pointer); a bitmap handed to
// CIImage::imageWithBitmap must not be written afterwards.
class CIBitmap
{
public:
    enum class Initialisation { Zeroed, Uninitialised };

    CIBitmap() = default;
    CIBitmap(int width, int height, Initialisation init = Initialisation::Zeroed);
    // Pixels owned elsewhere: `bottomRow` points at the first pixel of the
    // bottom row, `stride` counts pixels from one row to the next one up
    // (negative for top-down memory). `owner` keeps the memory alive.
    static CIBitmap wrap(CIFloat4* bottomRow, int width, int height, std::ptrdiff_t stride,
                         std::shared_ptr<void> owner);

    bool isNull() const { return !m_base; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    std::ptrdiff_t stride() const { return m_stride; }

    CIFloat4* row(int y) { return m_base + std::ptrdiff_t(y) * m_stride; }
    const CIFloat4* row(int y) const { return m_base + std::ptrdiff_t(y) * m_stride; }
    CIFloat4 pixel(int x, int y) const { return row(y)[x]; }
    void setPixel(int x, int y, CIFloat4 value) { row(y)[x] = value; }

    std::size_t byteCount() const { return std::size_t(m_height) * std::size_t(std::abs(m_stride)) * sizeof(CIFloat4); }

private:
    std::shared_ptr<void> m_owner;
    CIFloat4* m_base = nullptr;
    int m_width = 0;
    int m_height = 0;
    std::ptrdiff_t m_stride = 0;
};
