#pragma once

#include "Platform/CoreImage/CIPixel.h"
#include "Platform/CoreImage/CISampler.h"

#include <QRect>

#include <cstddef>

// The pixels of one sampler as a general kernel sees them during a render:
// the region of interest it asked for, already computed. Reads outside that
// region follow the sampler's wrap mode (black: transparent; clamp: the
// nearest pixel of the data), so no read can go astray.
class CISamplerView
{
public:
    CISamplerView() = default;
    CISamplerView(const CIFloat4* bottomLeft, std::ptrdiff_t stride, const QRect& dataRect, CISampler::WrapMode wrap,
                  CISampler::FilterMode filter)
        : m_base(bottomLeft), m_stride(stride), m_rect(dataRect), m_wrap(wrap), m_filter(filter)
    {
    }

    // Pixels held, in working coordinates (x, y of the bottom-left pixel).
    QRect dataRect() const { return m_rect; }
    bool contains(int x, int y) const
    {
        return x >= m_rect.x() && y >= m_rect.y() && x < m_rect.x() + m_rect.width() && y < m_rect.y() + m_rect.height();
    }
    // Direct access inside dataRect(): a row pointer to pixel (x, y).
    const CIFloat4* pointer(int x, int y) const
    {
        return m_base + std::ptrdiff_t(y - m_rect.y()) * m_stride + (x - m_rect.x());
    }

    // The pixel whose square holds (x, y) in integer pixel coordinates.
    CIFloat4 pixel(int x, int y) const;
    // The image at a point of the working space, pixel centres at +0.5,
    // bilinear or nearest as the sampler says.
    CIFloat4 sample(float x, float y) const;

private:
    const CIFloat4* m_base = nullptr;
    std::ptrdiff_t m_stride = 0;
    QRect m_rect;
    CISampler::WrapMode m_wrap = CISampler::WrapMode::Black;
    CISampler::FilterMode m_filter = CISampler::FilterMode::Linear;
};
