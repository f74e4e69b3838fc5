/*
 * Converts lengths by table lookup and works on angles in radians. lookRotateCursorByAngle tries
 * one sector after another with DWCounterClockwiseAngels, which rests on anglesEqual and
 * DWNormalizeMathAngle. The functions share no state.
 */
#include "Sources/Foundation/UnitsAndAngles.h"

#include <QtMath>

#include <cmath>

namespace {

constexpr double kTwoPi = 2 * M_PI;

std::size_t unitIndex(cardUnits unit)
{
    const auto index = static_cast<std::int32_t>(unit);
    // The range is checked while the value is still signed; a negative one cast to std::size_t
    // would become a huge index.
    if (index < 0 || index > 4)
        return static_cast<std::size_t>(cardUnits::Points);
    return static_cast<std::size_t>(index);
}

} // namespace

double SizeToSize(double value, cardUnits from, cardUnits to)
{
    return value * measurementUnitsConversionMatrix[unitIndex(from)][unitIndex(to)];
}

double DWNormalizeMathAngle(double angle)
{
    if (angle == 0)
        return 0; // also turns -0 into 0
    if (angle >= 0 && angle < kTwoPi)
        return angle;
    double whole = 0;
    double fraction = std::modf(angle / kTwoPi, &whole);
    // modf keeps the sign of its input, so -π/2 gives -0.25, which becomes 0.75 of a turn, or
    // 3π/2.
    if (fraction < 0)
        fraction += 1;
    return fraction * kTwoPi;
}

bool anglesEqual(const double& a, const double& b)
{
    const double na = DWNormalizeMathAngle(a);
    const double nb = DWNormalizeMathAngle(b);
    // Written so that a NaN first angle takes the second's magnitude.
    const double magnitude = std::fabs(na) > std::fabs(nb) ? std::fabs(na) : std::fabs(nb);
    return std::fabs(na - nb) <= magnitude * 1e-12;
}

bool DWCounterClockwiseAngels(const double& a, const double& b, const double& c)
{
    if (anglesEqual(a, b) || anglesEqual(a, c) || anglesEqual(b, c))
        throw DWCounterClockwiseAngelsTwoAngleEqualsException{};
    const double na = DWNormalizeMathAngle(a);
    double nb = DWNormalizeMathAngle(b);
    double nc = DWNormalizeMathAngle(c);
    // b and c are lifted past a, so that a range across 0 stays in order: 350°, 10°, 20° become
    // 350°, 370°, 380°.
    if (nb < na)
        nb += kTwoPi;
    if (nc < na)
        nc += kTwoPi;
    return na < nb && nb < nc;
}

int lookRotateCursorByAngle(double angle)
{
    // East, then clockwise on screen: south-east, south, … north-east.
    static constexpr int cursorTypes[8] = {7, 8, 9, 10, 11, 12, 5, 6};
    for (int i = 0; i < 8; ++i) {
        const double lower = i * M_PI / 4 - M_PI / 8;
        const double upper = i * M_PI / 4 + M_PI / 8;
        try {
            if (DWCounterClockwiseAngels(lower, angle, upper))
                return cursorTypes[i];
        } catch (const DWCounterClockwiseAngelsTwoAngleEqualsException&) {
            // On a boundary: the sector that starts there takes it.
            if (anglesEqual(lower, angle))
                return cursorTypes[i];
        }
    }
    // NaN fails each comparison above, so the loop runs out.
    return 21;
}

void validateAngle(double* angle, double*)
{
    if (angle && *angle < 0)
        *angle += kTwoPi;
}

double azimuthAsControlAngle(double azimuth)
{
    // Azimuth 0 gives a quarter turn, π/2; azimuth 0.5 gives -0.25, wrapped to 0.75, or 3π/2.
    double v = 0.25 - azimuth;
    if (v < 0.0)
        v += 1.0;
    return kTwoPi * v;
}

void positionToAngleOffset(QPointF point, double* angle, double* offset)
{
    if (!angle || !offset)
        return;
    if (point.x() == 0 && point.y() == 0) {
        *angle = 0;
        *offset = 0;
        return;
    }
    // x is passed first, so the angle starts at +y: (100, 0) gives π/2, hence a fraction of 0.25,
    // and an offset of 0.5.
    double t = std::atan2(point.x(), point.y());
    if (t < 0)
        t += kTwoPi;
    *angle = t / kTwoPi;
    *offset = std::sqrt(point.x() * point.x() + point.y() * point.y()) / 200;
}
