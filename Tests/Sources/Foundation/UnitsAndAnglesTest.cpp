/*
 * Checks the unit conversion and the angle helpers against tables of worked values. Results of
 * floating-point arithmetic are compared with a tolerance, while exact comparison is kept for
 * values that must come out bit for bit or stay untouched. The edge cases are negative zero, NaN,
 * angles on a boundary and null output pointers.
 */
#include "Sources/Foundation/UnitsAndAngles.h"

#include <gtest/gtest.h>

#include <QtMath>

#include <cmath>
#include <limits>

namespace {

TEST(UnitsAndAngles, SizeToSize)
{
    using U = cardUnits;
    struct Case
    {
        double value;
        U from;
        U to;
        double expected;
    };
    // An inch is 72 points or 25.4 millimetres, and a pixel is as large as a point. So 144 pixels
    // make 2 inches, and 13 pixels stay 13 points.
    const Case cases[] = {
        {210, U::Millimetres, U::Centimetres, 21},
        {21, U::Centimetres, U::Millimetres, 210},
        {1, U::Inches, U::Pixels, 72},
        {72, U::Points, U::Millimetres, 25.4},
        {13, U::Pixels, U::Points, 13},
        {13, U::Points, U::Pixels, 13},
        {2.54, U::Centimetres, U::Inches, 1},
        {144, U::Pixels, U::Inches, 2},
        {7, U::Inches, U::Inches, 7},
        {10, static_cast<U>(9), U::Points, 10}, // an unknown unit counts as points
    };
    for (const Case& c : cases)
        EXPECT_NEAR(SizeToSize(c.value, c.from, c.to), c.expected, 1e-12)
            << c.value << " " << int(c.from) << "->" << int(c.to);

    // Each entry is the quotient as double arithmetic gives it.
    EXPECT_EQ(measurementUnitsConversionMatrix[0][2], 72.0 / 25.4);
    EXPECT_EQ(measurementUnitsConversionMatrix[2][4], 2.54 / 72.0);

    // There and back returns the value up to rounding.
    for (int from = 0; from < 5; ++from) {
        for (int to = 0; to < 5; ++to) {
            const double there = SizeToSize(123.456, U(from), U(to));
            EXPECT_NEAR(SizeToSize(there, U(to), U(from)), 123.456, 1e-9);
        }
    }
}

// Angles are brought into one turn by whole turns: 5π gives π, and -π/2 gives 3π/2. The upper end
// 2π can occur, but only through rounding.
TEST(UnitsAndAngles, NormalizeMathAngle)
{
    struct Case
    {
        double angle;
        double expected;
    };
    const Case cases[] = {
        {-M_PI / 2, 3 * M_PI / 2}, {2 * M_PI, 0},      {5 * M_PI, M_PI}, {1.0, 1.0},
        {-0.0, 0.0},               {-2 * M_PI, 0},     {-1e-300, 2 * M_PI},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DWNormalizeMathAngle(c.angle), c.expected, 1e-12) << c.angle;
    // Negative zero compares equal to zero, so only the sign bit shows that it was turned into a
    // positive one.
    EXPECT_FALSE(std::signbit(DWNormalizeMathAngle(-0.0)));
    // So small that the turn rounds to a whole one: exactly 2π.
    EXPECT_EQ(DWNormalizeMathAngle(-1e-300), 2 * M_PI);
    EXPECT_TRUE(std::isnan(DWNormalizeMathAngle(std::numeric_limits<double>::quiet_NaN())));
}

TEST(UnitsAndAngles, AnglesEqual)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double a;
        double b;
        bool equal;
    };
    // The tolerance grows with the values: a difference of 1e-13 passes near 1 but not against 0.
    // Both angles are normalised first, which makes -π/2 equal to 3π/2.
    const Case cases[] = {
        {0, 2 * M_PI, true},           {1e-13, 0, false},       {1, 1 + 1e-13, true},
        {1, 1 + 1e-9, false},          {-M_PI / 2, 3 * M_PI / 2, true},
        {1e-15, 2 * M_PI - 1e-15, false}, // no wrap-around
        {nan, 1, false},               {1, nan, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(anglesEqual(c.a, c.b), c.equal) << c.a << " " << c.b;
}

// True when turning counter-clockwise from the first angle meets the second before the third.
TEST(UnitsAndAngles, CounterClockwiseAngels)
{
    struct Case
    {
        double a;
        double b;
        double c;
        bool between;
    };
    const Case cases[] = {
        {0, M_PI / 2, M_PI, true},
        {0, M_PI, M_PI / 2, false},
        {3 * M_PI / 2, 0, M_PI / 2, true}, // wraps through 0
        {M_PI / 2, 0, 3 * M_PI / 2, false},
        {-M_PI / 8, 0, M_PI / 8, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DWCounterClockwiseAngels(c.a, c.b, c.c), c.between) << c.a << " " << c.b << " " << c.c;

    // No order exists when two of the three angles coincide, and the function throws. 0 and 2π
    // count as the same angle.
    const double zero = 0, one = 1, turn = 2 * M_PI;
    EXPECT_THROW(DWCounterClockwiseAngels(zero, zero, one), DWCounterClockwiseAngelsTwoAngleEqualsException);
    EXPECT_THROW(DWCounterClockwiseAngels(zero, one, turn), DWCounterClockwiseAngelsTwoAngleEqualsException);
    EXPECT_THROW(DWCounterClockwiseAngels(one, zero, one), DWCounterClockwiseAngelsTwoAngleEqualsException);
}

TEST(UnitsAndAngles, RotateCursorByAngle)
{
    struct Case
    {
        double angle;
        int cursor;
    };
    // Eight sectors of π/4 are centred on the multiples of π/4 and numbered 5 to 12, with 7 at
    // angle 0. For example, π/4 + 0.1 is about 0.885 and lies between π/8 and 3π/8, which gives 8.
    // NaN falls in no sector and has its own result.
    const Case cases[] = {
        {0, 7},
        {M_PI / 2, 9},
        {M_PI, 11},
        {-M_PI / 2, 5},
        {M_PI / 4 + 0.1, 8},
        {3 * M_PI / 4, 10},
        {5 * M_PI / 4, 12},
        {7 * M_PI / 4, 6},
        {2 * M_PI, 7},
        {M_PI / 8, 8},      // on a boundary: the sector that starts there
        {-M_PI / 8, 7},
        {std::numeric_limits<double>::quiet_NaN(), 21},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lookRotateCursorByAngle(c.angle), c.cursor) << c.angle;
}

TEST(UnitsAndAngles, ValidateAngle)
{
    double angle = -1;
    validateAngle(&angle, nullptr);
    EXPECT_DOUBLE_EQ(angle, 2 * M_PI - 1);
    // One turn is added, not as many as needed: the result is about -3.72 and still negative.
    angle = -10;
    validateAngle(&angle, nullptr); // once only
    EXPECT_DOUBLE_EQ(angle, 2 * M_PI - 10);
    angle = 1;
    validateAngle(&angle, nullptr);
    EXPECT_EQ(angle, 1);
    validateAngle(nullptr, nullptr);
}

TEST(UnitsAndAngles, PositionToAngleOffset)
{
    struct Case
    {
        QPointF point;
        double angle;
        double offset;
    };
    // The angle is a fraction of a turn, measured from the positive y axis towards positive x. The
    // offset is the distance divided by 200, so (30, 40) at distance 50 gives 0.25.
    const Case cases[] = {
        {{0, 200}, 0, 1},
        {{200, 0}, 0.25, 1},
        {{0, -100}, 0.5, 0.5},
        {{-100, 0}, 0.75, 0.5},
        {{0, 0}, 0, 0},
        {{30, 40}, std::atan2(30.0, 40.0) / (2 * M_PI), 0.25},
    };
    for (const Case& c : cases) {
        // Neither output can be -1, so a value that was not written shows up.
        double angle = -1, offset = -1;
        positionToAngleOffset(c.point, &angle, &offset);
        EXPECT_NEAR(angle, c.angle, 1e-12) << c.point.x() << "," << c.point.y();
        EXPECT_NEAR(offset, c.offset, 1e-12);
    }
    // With one output missing, the other is not written either.
    double untouched = 42;
    positionToAngleOffset({1, 1}, &untouched, nullptr);
    positionToAngleOffset({1, 1}, nullptr, &untouched);
    EXPECT_EQ(untouched, 42);
}

} // namespace
