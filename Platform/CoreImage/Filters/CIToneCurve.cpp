/*
 * Builds a monotone cubic through up to five points and evaluates it for single values or rows of
 * premultiplied pixels. The constructor sorts the points, limits the slopes and stores each
 * segment twice: as points and slopes for the scalar call, and as power series coefficients for
 * the vector code. Evaluation only reads these tables. With no usable point the curve is the
 * identity, with one it is a constant.
 */
#include "Platform/CoreImage/Filters/CIToneCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

CIToneCurve::CIToneCurve(const std::array<double, 10>& points)
{
    std::vector<std::pair<double, double>> p;
    for (int i = 0; i < 5; ++i) {
        const double x = points[size_t(2 * i)], y = points[size_t(2 * i + 1)];
        if (std::isfinite(x) && std::isfinite(y))
            p.emplace_back(x, y);
    }
    // Stable, so that points on the same x keep the order they were given in and the loop below
    // can keep the first.
    std::stable_sort(p.begin(), p.end(), [](auto& a, auto& b) { return a.first < b.first; });
    // Points on the same x: the first one counts.
    for (const auto& q : p) {
        if (m_count > 0 && !(q.first > m_x[size_t(m_count - 1)]))
            continue;
        m_x[size_t(m_count)] = float(q.first);
        m_y[size_t(m_count)] = float(q.second);
        ++m_count;
    }
    // No segment exists below two points; the evaluating methods handle these counts themselves
    // and never read the slopes.
    if (m_count < 2)
        return;
    std::array<float, 4> delta{};
    for (int i = 0; i + 1 < m_count; ++i)
        delta[size_t(i)] = (m_y[size_t(i + 1)] - m_y[size_t(i)]) / (m_x[size_t(i + 1)] - m_x[size_t(i)]);
    m_slope[0] = delta[0];
    m_slope[size_t(m_count - 1)] = delta[size_t(m_count - 2)];
    for (int i = 1; i + 1 < m_count; ++i) {
        const float a = delta[size_t(i - 1)], b = delta[size_t(i)];
        // Where the curve turns or meets a flat segment the tangent is level, which prevents
        // overshoot; elsewhere it is the mean. Rises of 1 and 3 give 2, rises of 1 and -2 give 0.
        m_slope[size_t(i)] = a * b <= 0.0f ? 0.0f : (a + b) / 2.0f;
    }
    for (int i = 0; i + 1 < m_count; ++i) {
        const float d = delta[size_t(i)];
        if (d == 0.0f) {
            m_slope[size_t(i)] = m_slope[size_t(i + 1)] = 0.0f;
            continue;
        }
        const float a = m_slope[size_t(i)] / d, b = m_slope[size_t(i + 1)] / d;
        const float s = a * a + b * b;
        // Slopes relative to the segment's rise stay within a circle of radius 3, which keeps the
        // cubic monotone. For a = 4 and b = 3, s is 25 and t is 0.6, giving 2.4 and 1.8. Slopes
        // only shrink here, so the segment before, which shares the first one, keeps its bound.
        if (s > 9.0f) {
            const float t = 3.0f / std::sqrt(s);
            m_slope[size_t(i)] = t * a * d;
            m_slope[size_t(i + 1)] = t * b * d;
        }
    }
    // The Hermite form of each segment multiplied out.
    for (int i = 0; i + 1 < m_count; ++i) {
        const double x0 = m_x[size_t(i)], x1 = m_x[size_t(i + 1)];
        const double h = double(float(x1 - x0));
        const double y0 = m_y[size_t(i)], y1 = m_y[size_t(i + 1)];
        const double m0 = h * double(m_slope[size_t(i)]), m1 = h * double(m_slope[size_t(i + 1)]);
        m_start[size_t(i)] = ciSplat(float(x0));
        // Points a denormal apart: a finite step still puts t in [0, 1].
        m_invLength[size_t(i)] = ciSplat(float(std::min(1.0 / h, double(std::numeric_limits<float>::max()))));
        m_c1[size_t(i)] = ciSplat(float(m0));
        // The three coefficients add up to y1 - y0, the segment's whole rise; y0 is left out
        // because curveLanes() sums the rises from the first value. A straight segment has m0 = m1
        // = y1 - y0, so c2 and c3 are 0.
        m_c2[size_t(i)] = ciSplat(float(3.0 * (y1 - y0) - 2.0 * m0 - m1));
        m_c3[size_t(i)] = ciSplat(float(2.0 * (y0 - y1) + m0 + m1));
    }
}

float CIToneCurve::operator()(float x) const
{
    if (m_count == 0)
        return x;
    // Written as a negation so that a NaN also ends here.
    if (m_count == 1 || !(x > m_x[0]))
        return m_y[0];
    if (x >= m_x[size_t(m_count - 1)])
        return m_y[size_t(m_count - 1)];
    int i = 0;
    // Stops at the last segment at the latest: with five points i is at most 3, so i + 1 stays a
    // valid point.
    while (i + 2 < m_count && x >= m_x[size_t(i + 1)])
        ++i;
    const float h = m_x[size_t(i + 1)] - m_x[size_t(i)];
    const float t = (x - m_x[size_t(i)]) / h;
    const float t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * m_y[size_t(i)] + (t3 - 2 * t2 + t) * h * m_slope[size_t(i)]
           + (-2 * t3 + 3 * t2) * m_y[size_t(i + 1)] + (t3 - t2) * h * m_slope[size_t(i + 1)];
}

void CIToneCurve::applyToPremultiplied(const CIFloat4* in, CIFloat4* out, int count) const
{
    // The multiplication also scales the alpha lane, so the original alpha is put back afterwards.
    auto one = [this](CIFloat4 p) {
        CIFloat4 o = applyToColor(ciUnpremultiply(p)) * p[3];
        o[3] = p[3];
        return o;
    };
    int i = 0;
#if defined(__SSE__)
    // With no points curveLanes() would give 0 instead of the input, so short curves take the
    // scalar path.
    if (m_count >= 2) {
        const CIFloat4 zero = ciSplat(0.0f);
        for (; i + 4 <= count; i += 4) {
            __m128 r = __m128(in[i]), g = __m128(in[i + 1]), b = __m128(in[i + 2]), a = __m128(in[i + 3]);
            _MM_TRANSPOSE4_PS(r, g, b, a);
            const CIFloat4 alpha = CIFloat4(a);
            // As ciUnpremultiply: 1 / alpha times each channel, black where
            // alpha is not above zero.
            const auto opaque = alpha > zero;
            const CIFloat4 inverse = opaque ? ciSplat(1.0f) / alpha : zero;
            const CIFloat4 red = opaque ? CIFloat4(r) * inverse : zero;
            const CIFloat4 green = opaque ? CIFloat4(g) * inverse : zero;
            const CIFloat4 blue = opaque ? CIFloat4(b) * inverse : zero;
            CIFloat4 cr = curveLanes(red), cg, cb;
            // Only when all four pixels are grey can one curve serve three channels.
            if (_mm_movemask_ps(__m128((red == green) & (green == blue))) == 0xf) {
                cg = cr;
                cb = cr;
            } else {
                cg = curveLanes(green);
                cb = curveLanes(blue);
            }
            r = __m128(cr * alpha);
            g = __m128(cg * alpha);
            b = __m128(cb * alpha);
            _MM_TRANSPOSE4_PS(r, g, b, a);
            out[i] = CIFloat4(r);
            out[i + 1] = CIFloat4(g);
            out[i + 2] = CIFloat4(b);
            out[i + 3] = CIFloat4(a);
        }
    }
#endif
    // The rest: of 10 pixels, the last 2 after two vector rounds, or all of them when the vector
    // path was not taken.
    for (; i < count; ++i)
        out[i] = one(in[i]);
}
