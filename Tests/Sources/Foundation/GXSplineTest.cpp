/*
 * Checks a function that evaluates a curve over sampled points, and a class that owns such samples
 * and is called like a function. The class gets its samples either from four control points or as
 * copies of the caller's arrays. Straight lines must come back exactly within rounding, while
 * curved data is held to its end points and its symmetry.
 */
#include "Sources/Foundation/GXSpline.h"
#include "Sources/Foundation/SplineRoutines.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(SplineRoutines, TwoSamplesInterpolateLinearly)
{
    const double t[] = {0, 1};
    const double y[] = {3, -5};
    // Positions outside 0 to 1 continue the same line: x = -2 gives 3 + 16 = 19.
    for (double x : {-2.0, -0.5, 0.0, 0.25, 0.5, 1.0, 1.75, 4.0})
        EXPECT_NEAR(spline_b_val(2, t, y, x), 3 + (-5 - 3) * x, 1e-12) << x;
}

TEST(SplineRoutines, ReproducesAStraightLine)
{
    double t[11], y[11];
    for (int i = 0; i < 11; ++i) {
        t[i] = i / 10.0;
        y[i] = 2 * t[i] + 1;
    }
    for (double x : {-0.3, 0.0, 0.05, 0.3, 0.5, 0.71, 1.0, 1.4})
        EXPECT_NEAR(spline_b_val(11, t, y, x), 2 * x + 1, 1e-12) << x;
}

TEST(SplineRoutines, PassesThroughTheEndsOnly)
{
    const double t[] = {0, 1, 2, 3};
    const double y[] = {0, 4, -2, 1};
    EXPECT_NEAR(spline_b_val(4, t, y, 0), 0, 1e-12);
    EXPECT_NEAR(spline_b_val(4, t, y, 3), 1, 1e-12);
    EXPECT_GT(std::fabs(spline_b_val(4, t, y, 1) - 4), 0.1); // an approximant, not an interpolant
}

TEST(SplineRoutines, BadArgumentsGiveDefinedResults)
{
    const double t[] = {1, 1, 1};
    const double y[] = {1, 3, 5};
    struct Case
    {
        int n;
        const double* t;
        const double* y;
        double x;
        double expected;
    };
    // No samples, or a null array, gives 0. In the last row x = 2 lies beyond samples that all sit
    // at 1, and the middle value 3 is expected.
    const Case cases[] = {
        {0, t, y, 0.5, 0},
        {-4, t, y, 0.5, 0},
        {2, nullptr, y, 0.5, 0},
        {1, t, y, 7, 1},   // one sample: its value
        {2, t, y, 1, 1},   // zero-length interval: evaluated at its start
        {3, t, y, 2, 3},
    };
    for (const Case& c : cases) {
        const double value = spline_b_val(c.n, c.t, c.y, c.x);
        EXPECT_TRUE(std::isfinite(value)) << c.n;
        EXPECT_NEAR(value, c.expected, 1e-12) << c.n;
    }
}

TEST(GXSpline, EaseInOutTimingCurve)
{
    const float a = 0.5f;
    // The arguments are four control points: (0, 0), (0.5, 0), (0.5, 1) and (1, 1). They are
    // symmetric about (0.5, 0.5), which is why x is paired with 1 - x below.
    const GXSpline ease(0, 0, a, 0, 1 - a, 1, 1, 1);
    ASSERT_EQ(ease.count(), 11);
    EXPECT_FLOAT_EQ(ease(0), 0);
    EXPECT_FLOAT_EQ(ease(1), 1);
    EXPECT_NEAR(ease(0.5f), 0.5f, 1e-6);
    for (float x : {0.1f, 0.2f, 0.33f, 0.45f})
        EXPECT_NEAR(ease(1 - x), 1 - ease(x), 1e-6) << x;
    EXPECT_LT(ease(0.2f), 0.2f); // eases in
}

TEST(GXSpline, SamplesAreCopied)
{
    float x[] = {0, 0.5f, 1};
    float y[] = {0, 0.5f, 1};
    const GXSpline line(x, y, 3);
    // If the spline still read the caller's array, its middle sample would now sit at 7.
    x[1] = 7;
    EXPECT_NEAR(line(0.25f), 0.25f, 1e-6);

    // A negative count is treated as no samples, and the value is then 0.
    const GXSpline empty(x, y, -3);
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(empty(0.5f), 0.0f);
}

} // namespace
