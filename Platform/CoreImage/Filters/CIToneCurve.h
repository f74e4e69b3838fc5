#pragma once

#include "Platform/CoreImage/CIPixel.h"

#include <array>

// The curve of the tone-curve filter: a monotone cubic through five points
// (Fritsch-Carlson slopes), so that steep points make clean steps without
// overshoot; flat beyond the first and last point.
class CIToneCurve
{
public:
    explicit CIToneCurve(const std::array<double, 10>& points);

    // The curve at one value, from its Hermite form.
    float operator()(float x) const;

    // The curve at the red, green and blue of `c` at once (alpha passes),
    // per pixel. Each segment's cubic is a power series worked out once,
    // less its start value, so that it runs from 0 to its rise as t runs
    // from 0 to 1; with t clamped to [0, 1] the segments left of x give
    // their whole rise and those right of it nothing, and the first value
    // plus every segment's part is the curve at x. No lane searches for its
    // segment, and below the first point (or for a NaN) every t is 0.
    CIFloat4 applyToColor(CIFloat4 c) const
    {
        if (m_count < 2) {
            if (m_count == 0)
                return c;
            return CIFloat4{m_y[0], m_y[0], m_y[0], c[3]};
        }
        CIFloat4 y = curveLanes(c);
        y[3] = c[3];
        return y;
    }

    // Premultiplied pixels through the curve: each colour without its
    // alpha factor, curved, and multiplied by it again; alpha is kept. The
    // values are those of applyToColor(), four pixels at a time with one
    // channel of four pixels in each vector, and a single channel's work
    // where the four pixels are grey.
    void applyToPremultiplied(const CIFloat4* in, CIFloat4* out, int count) const;

private:
    // One channel of four pixels through the curve.
    CIFloat4 curveLanes(CIFloat4 x) const
    {
        CIFloat4 y = ciSplat(m_y[0]);
        for (int k = 0; k + 1 < m_count; ++k) {
            const CIFloat4 t = ciClamp01((x - m_start[size_t(k)]) * m_invLength[size_t(k)]);
            y += ((m_c3[size_t(k)] * t + m_c2[size_t(k)]) * t + m_c1[size_t(k)]) * t;
        }
        return y;
    }

    int m_count = 0;
    std::array<float, 5> m_x{};
    std::array<float, 5> m_y{};
    std::array<float, 5> m_slope{};
    // Segment k from m_x[k]: y = m_y[k] + c1 t + c2 t^2 + c3 t^3 with
    // t = (x - m_x[k]) / length, each value in all four lanes.
    std::array<CIFloat4, 4> m_start{};
    std::array<CIFloat4, 4> m_invLength{};
    std::array<CIFloat4, 4> m_c1{}, m_c2{}, m_c3{};
};
