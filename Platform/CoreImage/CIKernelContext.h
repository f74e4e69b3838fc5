#pragma once

#include "Platform/CoreImage/CIPixel.h"
#include "Platform/CoreImage/CISamplerView.h"

#include <QRect>

#include <cstddef>
#include <vector>

// What a general kernel gets for one destination rectangle: where to write,
// its samplers (each holding the region of interest the kernel declared)
// and its other arguments. Arguments keep the kernel's order within their
// kind: sampler(0) is the first image argument, value(0) the first
// non-image argument (a number in [0], a vector's values, a colour in the
// working space, linear and premultiplied).
class CIKernelContext
{
public:
    CIKernelContext(const QRect& destination, CIFloat4* bottomRow, std::ptrdiff_t stride,
                    std::vector<CISamplerView> samplers, const CIFloat4* values, int valueCount)
        : m_destination(destination), m_out(bottomRow), m_stride(stride), m_samplers(std::move(samplers)),
          m_values(values), m_valueCount(valueCount)
    {
    }

    QRect destination() const { return m_destination; }
    // Output row `row` (0 = bottom row of the destination): pixel i of it is
    // the destination pixel (destination().x() + i, destination().y() + row).
    CIFloat4* outputRow(int row) const { return m_out + std::ptrdiff_t(row) * m_stride; }

    int samplerCount() const { return int(m_samplers.size()); }
    const CISamplerView& sampler(int index) const { return m_samplers[std::size_t(index)]; }

    int valueCount() const { return m_valueCount; }
    CIFloat4 value(int index) const { return index >= 0 && index < m_valueCount ? m_values[index] : ciSplat(0.0f); }
    float number(int index) const { return value(index)[0]; }

private:
    QRect m_destination;
    CIFloat4* m_out;
    std::ptrdiff_t m_stride;
    std::vector<CISamplerView> m_samplers;
    const CIFloat4* m_values;
    int m_valueCount;
};
