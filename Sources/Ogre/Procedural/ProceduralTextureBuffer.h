#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Procedural {

// A picture a mesh may be textured with: width × height pixels of four
// bytes (R, G, B, A), rows from the top.
class TextureBuffer
{
public:
    TextureBuffer(std::size_t width, std::size_t height) : m_width(width), m_height(height), m_pixels(width * height * 4) {}

    std::size_t getWidth() const { return m_width; }
    std::size_t getHeight() const { return m_height; }
    std::vector<std::uint8_t>& getPixels() { return m_pixels; }
    const std::vector<std::uint8_t>& getPixels() const { return m_pixels; }

private:
    std::size_t m_width;
    std::size_t m_height;
    std::vector<std::uint8_t> m_pixels;
};

} // namespace Procedural
