#pragma once

#include <vector>

// A curve y = f(x) through samples, evaluated by the uniform cubic B-spline
// approximant (spline_b_val). Animation timing curves are made from the four
// control points of a cubic Bézier curve, (0, 0), (a, 0), (1 − a, 1), (1, 1);
// the shader reader's response curves from sample tables.
//
// The curve passes exactly through the first and the last sample, so a
// timing curve keeps f(0) = 0 and f(1) = 1.
class GXSpline
{
public:
    // Copies `count` samples of each array (abscissas ascending). A negative
    // count or a null array gives a curve without samples, which is 0
    // everywhere.
    GXSpline(const float* x, const float* y, int count);
    // 11 samples of the cubic Bézier curve with control points (x0, y0) …
    // (x3, y3), at t = 0, 0.1, … 1.
    GXSpline(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3);

    float operator()(float x) const;

    int count() const { return int(m_x.size()); }
    const std::vector<double>& xSamples() const { return m_x; }
    const std::vector<double>& ySamples() const { return m_y; }

private:
    std::vector<double> m_x;
    std::vector<double> m_y;
};
