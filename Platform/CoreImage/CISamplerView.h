#pragma once

#include "Platform/CoreImage/CIPixel.h"
#include "Platform/CoreImage/CISampler.h"

#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstddef>

// The pixels of one sampler as a general kernel sees them during a render:
// the region of interest it asked for, already computed. Reads outside that
// region follow the sampler's wrap mode (black: transparent; clamp: the
// nearest pixel of the data), so no read can go astray.
//
// pixel() and sample() are called once or more per destination pixel: they
// are inline, with the common case (all pixels read inside the data) first.
class CISamplerView
{
public:
    CISamplerView() = default;
    CISamplerView(const CIFloat4* bottomLeft, std::ptrdiff_t stride, const QRect& dataRect, CISampler::WrapMode wrap,
                  CISampler::FilterMode filter)
        : m_base(bottomLeft), m_stride(stride), m_rect(dataRect), m_wrap(wrap), m_filter(filter),
          m_x0(dataRect.x()), m_y0(dataRect.y()), m_x1(dataRect.x() + dataRect.width()),
          m_y1(dataRect.y() + dataRect.height())
    {
        if (!m_base || m_x1 <= m_x0 || m_y1 <= m_y0)
            m_x1 = m_x0, m_y1 = m_y0; // nothing held: every read is outside
    }

    // Pixels held, in working coordinates (x, y of the bottom-left pixel).
    QRect dataRect() const { return m_rect; }
    CISampler::WrapMode wrapMode() const { return m_wrap; }
    CISampler::FilterMode filterMode() const { return m_filter; }
    // Pixels from one row of the data to the next one up.
    std::ptrdiff_t stride() const { return m_stride; }
    bool contains(int x, int y) const { return x >= m_x0 && y >= m_y0 && x < m_x1 && y < m_y1; }
    // Direct access inside dataRect(): a row pointer to pixel (x, y).
    const CIFloat4* pointer(int x, int y) const
    {
        return m_base + std::ptrdiff_t(y - m_y0) * m_stride + (x - m_x0);
    }

    // The pixel whose square holds (x, y) in integer pixel coordinates.
    [[gnu::always_inline]] CIFloat4 pixel(int x, int y) const
    {
        if (contains(x, y)) [[likely]]
            return *pointer(x, y);
        return outside(x, y);
    }

    // The image at a point of the working space, pixel centres at +0.5,
    // bilinear or nearest as the sampler says.
    [[gnu::always_inline]] CIFloat4 sample(float x, float y) const
    {
        if (m_filter == CISampler::FilterMode::Linear) {
            const float u = x - 0.5f;
            const float v = y - 0.5f;
            // Both neighbours inside (this also refuses NaN): one row pair.
            if (u >= float(m_x0) && v >= float(m_y0) && u < float(m_x1 - 1) && v < float(m_y1 - 1)) [[likely]] {
                int i = int(u);
                int j = int(v);
                i -= float(i) > u; // floor, also below zero
                j -= float(j) > v;
                const float tx = u - float(i);
                const float ty = v - float(j);
                const CIFloat4* r0 = pointer(i, j);
                const CIFloat4* r1 = r0 + m_stride;
                const CIFloat4 bottom = r0[0] + (r0[1] - r0[0]) * tx;
                const CIFloat4 top = r1[0] + (r1[1] - r1[0]) * tx;
                return bottom + (top - bottom) * ty;
            }
            // Wholly past the data (or not a number) in wrap mode black: a
            // wide displacement reads there often.
            if (m_wrap == CISampler::WrapMode::Black
                && !(u >= float(m_x0 - 1) && v >= float(m_y0 - 1) && u < float(m_x1) && v < float(m_y1)))
                return ciSplat(0.0f);
        }
        return sampleSlow(x, y);
    }

private:
    CIFloat4 outside(int x, int y) const
    {
        if (m_x1 <= m_x0 || m_wrap == CISampler::WrapMode::Black)
            return ciSplat(0.0f);
        x = std::clamp(x, m_x0, m_x1 - 1);
        y = std::clamp(y, m_y0, m_y1 - 1);
        return *pointer(x, y);
    }

    CIFloat4 sampleSlow(float x, float y) const;

    const CIFloat4* m_base = nullptr;
    std::ptrdiff_t m_stride = 0;
    QRect m_rect;
    CISampler::WrapMode m_wrap = CISampler::WrapMode::Black;
    CISampler::FilterMode m_filter = CISampler::FilterMode::Linear;
    int m_x0 = 0, m_y0 = 0, m_x1 = 0, m_y1 = 0;
};
