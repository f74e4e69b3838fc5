/*
 * Holds a curve's samples as doubles and hands them to spline_b_val on every evaluation; nothing
 * is precomputed.
 */
#include "Sources/Foundation/GXSpline.h"

#include "Sources/Foundation/SplineRoutines.h"

GXSpline::GXSpline(const float* x, const float* y, int count)
{
    if (count <= 0 || !x || !y)
        return;
    m_x.assign(x, x + count);
    m_y.assign(y, y + count);
}

GXSpline::GXSpline(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3)
{
    constexpr int samples = 11;
    m_x.reserve(samples);
    m_y.reserve(samples);
    for (int i = 0; i < samples; ++i) {
        // Taken from the index, not summed, so the last t is exactly 1 and the last sample exactly
        // (x3, y3); at i = 5 the weights are 0.125, 0.375, 0.375 and 0.125.
        const double t = i / 10.0;
        const double s = 1 - t;
        const double w0 = s * s * s;
        const double w1 = 3 * t * s * s;
        const double w2 = 3 * t * t * s;
        const double w3 = t * t * t;
        m_x.push_back(w0 * x0 + w1 * x1 + w2 * x2 + w3 * x3);
        m_y.push_back(w0 * y0 + w1 * y1 + w2 * y2 + w3 * y3);
    }
}

float GXSpline::operator()(float x) const
{
    return float(spline_b_val(count(), m_x.data(), m_y.data(), x));
}
