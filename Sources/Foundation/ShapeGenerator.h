#pragma once

#include "Platform/Graphics/BezierPath.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

// The basic shapes that shape layers and the shape browser draw. The names of
// the values (stringFromType) are fixed English strings that the content
// library uses to name its built-in shapes; 0 means no shape.
enum compType : int {
    compNone = 0,
    compRectangularTriangleLeft = 8,
    compRectangularTriangleRight = 9,
    compRectangularTriangleUp = 10,
    compRectangularTriangleDown = 11,
    compTriangleLeft = 12,
    compTriangleRight = 13,
    compTriangleUp = 14,
    compTriangleDown = 15,
    compPolygon = 16,
    compCircle = 17,
    compDiamond = 18,
    compPentagon = 19,
    compHexagon = 20,
    compOctagon = 21,
    compRoundedRectangle = 22,
    compSquashedRectangle = 23,
    compCross = 24,
    compArrow = 25,
    compTwoWayArrow = 26,
    compDonut = 27,
    compTrapezoid = 28,
    compMoon = 29,
    compFivePointStar = 30,
    compEightPointStar = 31,
    compThirtyTwoPointStar = 32,
    compNewStar = 33,
    compCloud = 34,
    compCallout = 35,
    compWave = 36,
    compHorizontalLine = 37,
    compVerticalLine = 38,
    compLeftDiagonalLine = 39,
    compRightDiagonalLine = 40,
    compRectangle = 41,
    compRoundedRectangle2 = 42,
};

inline constexpr int compFirstShape = compRectangularTriangleLeft;
inline constexpr int compLastShape = compRoundedRectangle2;

// Marks a parameter that a shape type does not have (FLT_MAX held as a
// double); the layer model offers a parameter for editing only when it is not
// this value.
inline constexpr double compNoParameter = 3.4028234663852886e38;

// The largest number of corners or star points a shape is drawn with. Counts
// come from documents; beyond this a polygon is indistinguishable from its
// ellipse, and an unchecked count could make a path of billions of elements.
inline constexpr int compMaxCount = 1000;

// The value whose name equals `name` exactly; 0 for the four line names and
// for anything unknown.
compType typeFromString(const QString& name);
// The name of a value from 8 to 42 (the line names included); "" otherwise.
QString stringFromType(int type);
// The default parameters of a type (compNoParameter where it has none). The
// rectangle is not used.
void defaultParamForPathType(int type, const QRectF& rect, double& param1, double& param2);

// The outline of a shape in the rectangle, in coordinates where y grows
// downward ("Triangle Up" has its apex at the rectangle's top, minY).
// param1 is a ratio (q = param1 × 0.125), param2 a count (n = param2 + 3,
// truncated). Empty for the horizontal and vertical line types, for values
// outside 8…42, and for a rectangle or parameter that is not a finite number.
std::optional<BezierPath> pathByTypeRect(int type, const QRectF& rect);
std::optional<BezierPath> pathByTypeRect(int type, const QRectF& rect, double param1, double param2);
// The same shapes mirrored for y growing upward; the lowest point of the
// result lies at the rectangle's y.
std::optional<BezierPath> pathFlippedByTypeRect(int type, const QRectF& rect);
std::optional<BezierPath> pathFlippedByTypeRect(int type, const QRectF& rect, double param1, double param2);

// The generators. q and n are the converted parameters.
BezierPath PathTriangle(double x, double y, double w, double h, int corner, bool rightAngled);
BezierPath PathPolygon(double x, double y, double w, double h, double q, int n);
BezierPath PathCircle(double x, double y, double w, double h, double q);
BezierPath PathRoundedRectangle(double x, double y, double w, double h, double q);
BezierPath PathHexagon(double x, double y, double w, double h);
BezierPath PathOctagon(double x, double y, double w, double h);
BezierPath PathCross(double x, double y, double w, double h);
BezierPath PathArrow(double x, double y, double w, double h);
BezierPath PathTwoWayArrow(double x, double y, double w, double h);
BezierPath PathTrapezoid(double x, double y, double w, double h, double q);
BezierPath PathMoon(double x, double y, double w, double h, double q);
BezierPath PathStar(double x, double y, double w, double h, double q, int n);
BezierPath PathCloud(double x, double y, double w, double h);
BezierPath PathCallout(double x, double y, double w, double h);
BezierPath PathWave(double x, double y, double w, double h);
BezierPath PathLine(double x, double y, double w, double h);
BezierPath PathRect(double x, double y, double w, double h);

// The source's aspect ratio scaled to fit the target, centred in it (origin
// relative to a target at 0, 0). A source without area gives an empty
// rectangle at the target's centre.
QRectF getFitRect(const QSizeF& sourceSize, const QSizeF& targetSize);
// The same, except that without `enlarge` the source is never made larger.
QRectF getFitRect(const QSizeF& sourceSize, const QSizeF& targetSize, bool enlarge);

// Rotates the point held in *x, *y about (cx, cy) by `angle` radians, in
// place; nothing when either pointer is null.
void rotatePoint(double* x, double* y, double angle, double cx, double cy);
// Whether (x, y) lies in the circle; the boundary counts as inside.
bool pointInCircle(double x, double y, double cx, double cy, double radius);
