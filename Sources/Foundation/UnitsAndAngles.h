#pragma once

#include <QPointF>

#include <array>
#include <cstdint>

// Lengths in the five units users see document and export sizes in, and
// small functions on angles in radians (a normalised angle lies in [0, 2π)).

// The measurement unit, as documents and settings store it.
enum class cardUnits : std::int32_t {
    Millimetres = 0,
    Inches = 1,
    Pixels = 2, // pixels and points are the same length: 72 to the inch
    Points = 3,
    Centimetres = 4,
};

// Row: the unit converted from; column: the unit converted to; both in the
// order of `cardUnits`. The entry multiplies the length.
inline constexpr std::array<std::array<double, 5>, 5> measurementUnitsConversionMatrix = {{
    {1.0, 1.0 / 25.4, 72.0 / 25.4, 72.0 / 25.4, 0.1},
    {25.4, 1.0, 72.0, 72.0, 2.54},
    {25.4 / 72.0, 1.0 / 72.0, 1.0, 1.0, 2.54 / 72.0},
    {25.4 / 72.0, 1.0 / 72.0, 1.0, 1.0, 2.54 / 72.0},
    {10.0, 1.0 / 2.54, 72.0 / 2.54, 72.0 / 2.54, 1.0},
}};

// value × the table entry. A unit outside the enumeration counts as points,
// the unit the workspace falls back to for unknown unit names.
double SizeToSize(double value, cardUnits from, cardUnits to);

// The angle brought into [0, 2π). A negative angle so small that the turn
// rounds to a whole one gives exactly 2π.
double DWNormalizeMathAngle(double angle);

// Equal after normalisation, within a relative tolerance of 10^-12. There is
// no wrap-around: an angle just above 0 and one just below 2π differ.
bool anglesEqual(const double& a, const double& b);

// Raised by DWCounterClockwiseAngels when two of its angles are equal.
struct DWCounterClockwiseAngelsTwoAngleEqualsException
{
};

// Whether b lies strictly between a and c going counter-clockwise from a.
// Throws DWCounterClockwiseAngelsTwoAngleEqualsException when two of the
// three are equal (anglesEqual).
bool DWCounterClockwiseAngels(const double& a, const double& b, const double& c);

// The rotation cursor type (environment cursors) for a direction: 7 east, 8
// south-east, 9 south, 10 south-west, 11 west, 12 north-west, 5 north,
// 6 north-east; 21 for an angle that is not a number. An angle on the
// boundary of two sectors belongs to the sector that starts there.
int lookRotateCursorByAngle(double angle);

// Adds 2π once when the angle is negative. The second pointer is not used.
void validateAngle(double* angle, double* unused);

// A shadow's azimuth (a fraction of a turn from +y toward +x) as the angle
// its direction control shows: radians counter-clockwise from +x, in
// [0, 2π] for azimuths in [0, 1].
double azimuthAsControlAngle(double azimuth);

// The direction of `point` as a fraction of a turn in [0, 1), measured from
// the +y axis toward +x, and its distance divided by 200. Nothing happens
// when either pointer is null; the origin gives 0 and 0.
void positionToAngleOffset(QPointF point, double* angle, double* offset);
