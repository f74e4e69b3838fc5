#pragma once

#include <array>

// The curve of the tone-curve filter: a monotone cubic through five points
// (Fritsch-Carlson slopes), so that steep points make clean steps without
// overshoot; flat beyond the first and last point.
class CIToneCurve
{
public:
    explicit CIToneCurve(const std::array<double, 10>& points);
    float operator()(float x) const;

private:
    int m_count = 0;
    std::array<float, 5> m_x{};
    std::array<float, 5> m_y{};
    std::array<float, 5> m_slope{};
};
