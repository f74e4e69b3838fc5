/*
 * Builds the outline of a ready-made shape from a type number, a rectangle and up to two shape
 * parameters. One table, in type order, supplies both the names and the default parameters.
 * pathByTypeRect checks the input, turns the parameters into a ratio and a corner count and hands
 * them to one builder per family of shapes; the flipped variant mirrors that result. The builders
 * leave validation to it and share no state. Helpers for fitting, rotating and hit-testing stand
 * apart at the end.
 */
#include "Sources/Foundation/ShapeGenerator.h"

#include <QTransform>

#include <array>
#include <cmath>
#include <numbers>

namespace {

// One table row. param1 later becomes a ratio (times 0.125) and param2 a corner count (plus 3), so
// the Donut's 4 means 0.5 and the Pentagon's 2 means five corners.
struct ShapeInfo
{
    const char* name;
    double param1;
    double param2;
};

constexpr double kNone = compNoParameter;

// Indexed by type − 8.
constexpr std::array<ShapeInfo, compLastShape - compFirstShape + 1> kShapes = {{
    {"Rectangular Triangle Left", kNone, kNone},
    {"Rectangular Triangle Right", kNone, kNone},
    {"Rectangular Triangle Up", kNone, kNone},
    {"Rectangular Triangle Down", kNone, kNone},
    {"Triangle Left", kNone, kNone},
    {"Triangle Right", kNone, kNone},
    {"Triangle Up", kNone, kNone},
    {"Triangle Down", kNone, kNone},
    {"Polygon", kNone, 6},
    {"Circle", 0, kNone},
    {"Diamond", kNone, 1},
    {"Pentagon", kNone, 2},
    {"Hexagon", kNone, kNone},
    {"Octagon", kNone, kNone},
    {"Rounded Rectangle", 4, kNone},
    {"Squashed Rectangle", 8, kNone},
    {"Cross", kNone, kNone},
    {"Arrow", kNone, kNone},
    {"Two-way Arrow", kNone, kNone},
    {"Donut", 4, kNone},
    {"Trapezoid", 4, kNone},
    {"Moon", 4, kNone},
    {"5-Point Star", 4, 2},
    {"8-Point Star", 4, 5},
    {"32-Point Star", 4, 12},
    {"New Star", 6.4, 15},
    {"Cloud", kNone, kNone},
    {"Callout", kNone, kNone},
    {"Wave", kNone, kNone},
    {"Horizontal Line", kNone, kNone},
    {"Vertical Line", kNone, kNone},
    {"Left Diagonal Line", kNone, kNone},
    {"Right Diagonal Line", kNone, kNone},
    {"Rectangle", kNone, kNone},
    {"Rounded Rectangle 2", 1.5, kNone},
}};

// Guards the table: a caller's type must pass this before it is used as an index, since a number
// outside the range would read beyond kShapes.
bool isShapeType(int type)
{
    return type >= compFirstShape && type <= compLastShape;
}

// These types have table rows, and so names, but typeFromString refuses to turn the names back
// into types.
bool isLineName(int type)
{
    return type == compHorizontalLine || type == compVerticalLine || type == compLeftDiagonalLine
        || type == compRightDiagonalLine;
}

// Ratio stands for param1, Count for param2.
enum class Uses { None, Ratio, Count, Both };

// Tells pathByTypeRect which parameters must be finite; the others may hold compNoParameter, as
// their builders never read them. A shape whose builder starts to use a count must be listed here,
// or its n stays 0.
Uses parametersUsed(int type)
{
    switch (type) {
    case compPolygon:
    case compDiamond:
    case compPentagon:
        return Uses::Count;
    case compCircle:
    case compDonut:
    case compRoundedRectangle:
    case compSquashedRectangle:
    case compRoundedRectangle2:
    case compTrapezoid:
    case compMoon:
        return Uses::Ratio;
    case compFivePointStar:
    case compEightPointStar:
    case compThirtyTwoPointStar:
    case compNewStar:
        return Uses::Both;
    default:
        return Uses::None;
    }
}

// Straight-edged shapes: move to the first point, a line to each further
// point, a line back to the first, close.
BezierPath closedPolygon(const std::vector<QPointF>& points)
{
    BezierPath path;
    if (points.empty())
        return path;
    path.moveTo(points.front());
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    path.lineTo(points.front());
    path.closePath();
    return path;
}

// A local frame that is h units tall is stretched to the rectangle's width.
// A rectangle without height has nothing to stretch.
double widthScale(double w, double h)
{
    return h != 0.0 ? w / h : 0.0;
}

// Vertices on the ellipse inscribed in the rectangle, at angles measured from
// the direction of minY toward maxX, each on the ellipse scaled by its radius
// factor.
QPointF ellipsePoint(double x, double y, double w, double h, double angle, double radiusFactor)
{
    return {x + w / 2.0 + radiusFactor * (w / 2.0) * std::sin(angle),
            y + h / 2.0 - radiusFactor * (h / 2.0) * std::cos(angle)};
}

// Drops the fraction after adding 3: 2.9 gives 5, and −4 gives −1, raised to 0. The clamp comes
// before the cast because converting a double outside int's range is undefined; NaN has to be
// excluded by the caller.
int countFromParameter(double param2)
{
    // Negative counts draw nothing more than a count of 0 does.
    const double n = std::trunc(param2 + 3.0);
    return int(std::clamp(n, 0.0, double(compMaxCount)));
}

} // namespace

// Exact, case-sensitive search through the table. The line names are found but still answer
// compNone, so a name from stringFromType does not always lead back to its type.
compType typeFromString(const QString& name)
{
    for (int type = compFirstShape; type <= compLastShape; ++type) {
        if (name == QLatin1String(kShapes[type - compFirstShape].name))
            return isLineName(type) ? compNone : compType(type);
    }
    return compNone;
}

QString stringFromType(int type)
{
    if (!isShapeType(type))
        return QString();
    return QString::fromLatin1(kShapes[type - compFirstShape].name);
}

// Both outputs are written on every path, so callers need not rely on what they held before. The
// rectangle has no influence on the defaults.
void defaultParamForPathType(int type, const QRectF& /*rect*/, double& param1, double& param2)
{
    if (!isShapeType(type)) {
        param1 = compNoParameter;
        param2 = compNoParameter;
        return;
    }
    param1 = kShapes[type - compFirstShape].param1;
    param2 = kShapes[type - compFirstShape].param2;
}

std::optional<BezierPath> pathByTypeRect(int type, const QRectF& rect)
{
    double param1 = 0.0;
    double param2 = 0.0;
    defaultParamForPathType(type, rect, param1, param2);
    return pathByTypeRect(type, rect, param1, param2);
}

// Gives nullopt for an unknown type, for horizontal and vertical lines, for a rectangle that is
// not finite and for a needed parameter that is not a number. Negative widths and heights pass
// through to the builders.
std::optional<BezierPath> pathByTypeRect(int type, const QRectF& rect, double param1, double param2)
{
    if (!isShapeType(type) || type == compHorizontalLine || type == compVerticalLine)
        return std::nullopt;
    const double x = rect.x();
    const double y = rect.y();
    const double w = rect.width();
    const double h = rect.height();
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h))
        return std::nullopt;

    // Parameters come from documents: a type that uses one needs a number.
    const Uses uses = parametersUsed(type);
    if ((uses == Uses::Ratio || uses == Uses::Both) && !std::isfinite(param1))
        return std::nullopt;
    if ((uses == Uses::Count || uses == Uses::Both) && !std::isfinite(param2))
        return std::nullopt;
    // Parameters count in eighths: 4 gives a ratio of 0.5, 8 gives 1.0 and 1.5 gives 0.1875. For
    // types without a ratio the product is meaningless, but nothing reads it.
    const double q = param1 * 0.125;
    const int n = (uses == Uses::Count || uses == Uses::Both) ? countFromParameter(param2) : 0;

    switch (type) {
    case compRectangularTriangleLeft:
        return PathTriangle(x, y, w, h, 0, true);
    case compRectangularTriangleRight:
        return PathTriangle(x, y, w, h, 3, true);
    case compRectangularTriangleUp:
        return PathTriangle(x, y, w, h, 2, true);
    case compRectangularTriangleDown:
        return PathTriangle(x, y, w, h, 1, true);
    case compTriangleLeft:
        return PathTriangle(x, y, w, h, 2, false);
    case compTriangleRight:
        return PathTriangle(x, y, w, h, 3, false);
    case compTriangleUp:
        return PathTriangle(x, y, w, h, 0, false);
    case compTriangleDown:
        return PathTriangle(x, y, w, h, 1, false);
    case compPolygon:
    case compDiamond:
    case compPentagon:
        return PathPolygon(x, y, w, h, param1, n);
    case compCircle:
    // One builder serves both: the Circle's default ratio of 0 leaves out the hole, the Donut's
    // 0.5 cuts one of half the diameter.
    case compDonut:
        return PathCircle(x, y, w, h, q);
    case compHexagon:
        return PathHexagon(x, y, w, h);
    case compOctagon:
        return PathOctagon(x, y, w, h);
    case compRoundedRectangle:
    case compSquashedRectangle:
    case compRoundedRectangle2:
        return PathRoundedRectangle(x, y, w, h, q);
    case compCross:
        return PathCross(x, y, w, h);
    case compArrow:
        return PathArrow(x, y, w, h);
    case compTwoWayArrow:
        return PathTwoWayArrow(x, y, w, h);
    case compTrapezoid:
        return PathTrapezoid(x, y, w, h, q);
    case compMoon:
        return PathMoon(x, y, w, h, q);
    case compFivePointStar:
    case compEightPointStar:
    case compThirtyTwoPointStar:
    case compNewStar:
        return PathStar(x, y, w, h, q, n);
    case compCloud:
        return PathCloud(x, y, w, h);
    case compCallout:
        return PathCallout(x, y, w, h);
    case compWave:
        return PathWave(x, y, w, h);
    case compLeftDiagonalLine:
    case compRightDiagonalLine:
        return PathLine(x, y, w, h);
    case compRectangle:
        return BezierPath::bezierPathWithRect(rect);
    default:
        return std::nullopt;
    }
}

std::optional<BezierPath> pathFlippedByTypeRect(int type, const QRectF& rect)
{
    double param1 = 0.0;
    double param2 = 0.0;
    defaultParamForPathType(type, rect, param1, param2);
    return pathFlippedByTypeRect(type, rect, param1, param2);
}

// Mirrors the shape top to bottom and puts it back at the rectangle's y. The path is built at y =
// 0, so the real y enters only in the last step.
std::optional<BezierPath> pathFlippedByTypeRect(int type, const QRectF& rect, double param1, double param2)
{
    std::optional<BezierPath> path =
        pathByTypeRect(type, QRectF(rect.x(), 0.0, rect.width(), rect.height()), param1, param2);
    if (!path)
        return std::nullopt;
    path->transformUsingAffineTransform(QTransform::fromScale(1.0, -1.0));
    // Measured after mirroring, from the path and not from the rectangle, because a shape need not
    // fill its height. A pentagon 100 high reaches only from 0 to about 90.5; mirrored it lies
    // between −90.5 and 0, and the shift makes it start exactly at rect.y.
    const QRectF bounds = path->bounds();
    path->transformUsingAffineTransform(QTransform::fromTranslate(0.0, rect.y() - bounds.top()));
    return path;
}

// The corner number means different things in the two families. Right-angled, the square corner
// lies at minX, maxY for 0, at maxX, maxY for 1, at minX, minY for 2 and at maxX, minY for 3.
// Otherwise it picks the side whose middle holds the tip: minY for 0, maxY for 1, minX for 2, maxX
// for 3.
BezierPath PathTriangle(double x, double y, double w, double h, int corner, bool rightAngled)
{
    const double minX = x, maxX = x + w, midX = x + w / 2.0;
    const double minY = y, maxY = y + h, midY = y + h / 2.0;
    if (rightAngled) {
        switch (corner) {
        case 0:
            return closedPolygon({{minX, minY}, {minX, maxY}, {maxX, maxY}});
        case 3:
            return closedPolygon({{minX, minY}, {maxX, minY}, {maxX, maxY}});
        case 2:
            return closedPolygon({{maxX, minY}, {minX, maxY}, {minX, minY}});
        default:
            return closedPolygon({{maxX, minY}, {maxX, maxY}, {minX, maxY}});
        }
    }
    switch (corner) {
    case 2:
        return closedPolygon({{minX, midY}, {maxX, maxY}, {maxX, minY}});
    case 3:
        return closedPolygon({{maxX, midY}, {minX, minY}, {minX, maxY}});
    case 0:
        return closedPolygon({{midX, minY}, {minX, maxY}, {maxX, maxY}});
    default:
        return closedPolygon({{midX, maxY}, {maxX, minY}, {minX, minY}});
    }
}

// Spreads n corners evenly by angle, so a rectangle that is not square gives a stretched polygon.
// With six corners the first sits 30° past the top, with four exactly at the top. A count of 0
// takes the start angle 0, which avoids dividing by it, and leaves a path without edges.
BezierPath PathPolygon(double x, double y, double w, double h, double /*q*/, int n)
{
    BezierPath path;
    // An even polygon of six corners or more stands on a flat edge; the
    // others (the diamond among them) have a corner at the top.
    const double start = (n % 2 == 1 || n < 5) ? 0.0 : std::numbers::pi / n;
    const QPointF first = ellipsePoint(x, y, w, h, start, 1.0);
    path.moveTo(first);
    for (int k = 1; k < n; ++k)
        path.lineTo(ellipsePoint(x, y, w, h, start + 2.0 * std::numbers::pi * k / n, 1.0));
    if (n > 0)
        path.lineTo(first);
    path.closePath();
    return path;
}

// The ratio q is the hole's size relative to the oval. For 100 × 60 and q = 0.5 the hole measures
// 50 × 30 and begins 25 and 15 units inside the rectangle.
BezierPath PathCircle(double x, double y, double w, double h, double q)
{
    BezierPath path = BezierPath::bezierPathWithOvalInRect(QRectF(x, y, w, h));
    if (q != 0.0) {
        // A hole as large as the oval would leave a zero-width ring.
        if (q == 1.0)
            q = 0.995;
        const BezierPath hole = BezierPath::bezierPathWithOvalInRect(
            QRectF(x + w / 2.0 - q * w / 2.0, y + h / 2.0 - q * h / 2.0, q * w, q * h));
        // Running the hole against the outer oval's direction makes the windings cancel inside it;
        // in the same direction the nonzero winding rule would fill it.
        path.appendPath(hole.bezierPathByReversingPath());
    }
    path.closePath();
    return path;
}

BezierPath PathRoundedRectangle(double x, double y, double w, double h, double q)
{
    const double minX = x, maxX = x + w, minY = y, maxY = y + h;
    // The shorter side limits the radius, so at q = 1 the arcs just meet along it: a 100 × 40
    // rectangle has r = 20 there, and r = 10 at q = 0.5.
    const double r = std::min(w, h) / 2.0 * q;
    BezierPath path;
    path.moveTo({minX, maxY - r});
    // Each call names the corner and a point r beyond it on the next edge. The order goes once
    // round the rectangle, so the last arc ends at the starting point.
    path.appendArcFromPointToPoint({minX, minY}, {minX + r, minY}, r);
    path.appendArcFromPointToPoint({maxX, minY}, {maxX, minY + r}, r);
    path.appendArcFromPointToPoint({maxX, maxY}, {maxX - r, maxY}, r);
    path.appendArcFromPointToPoint({minX, maxY}, {minX, maxY - r}, r);
    path.closePath();
    return path;
}

BezierPath PathHexagon(double x, double y, double w, double h)
{
    const double midY = y + h / 2.0;
    return closedPolygon({{x + w / 4.0, y},
                          {x + 3.0 * w / 4.0, y},
                          {x + w, midY},
                          {x + 3.0 * w / 4.0, y + h},
                          {x + w / 4.0, y + h},
                          {x, midY}});
}

// Cuts a quarter of each side off at every corner: 25 across and 15 down for 100 × 60, so the
// slanted edges are at 45° only in a square.
BezierPath PathOctagon(double x, double y, double w, double h)
{
    const double x1 = x + w / 4.0, x3 = x + 3.0 * w / 4.0;
    const double y1 = y + h / 4.0, y3 = y + 3.0 * h / 4.0;
    return closedPolygon({{x1, y}, {x3, y}, {x + w, y1}, {x + w, y3}, {x3, y + h}, {x1, y + h}, {x, y3}, {x, y1}});
}

// Both bars are half as thick as the rectangle is wide or high, centred, and reach its edges.
BezierPath PathCross(double x, double y, double w, double h)
{
    const double x1 = x + w / 4.0, x3 = x + 3.0 * w / 4.0, maxX = x + w;
    const double y1 = y + h / 4.0, y3 = y + 3.0 * h / 4.0, maxY = y + h;
    return closedPolygon({{x1, y},
                          {x3, y},
                          {x3, y1},
                          {maxX, y1},
                          {maxX, y3},
                          {x3, y3},
                          {x3, maxY},
                          {x1, maxY},
                          {x1, y3},
                          {x, y3},
                          {x, y1},
                          {x1, y1}});
}

// Points toward maxX: the head takes the last quarter of the width and the full height, the shaft
// the middle half of the height.
BezierPath PathArrow(double x, double y, double w, double h)
{
    const double x3 = x + 3.0 * w / 4.0;
    const double y1 = y + h / 4.0, y3 = y + 3.0 * h / 4.0;
    return closedPolygon(
        {{x, y1}, {x3, y1}, {x3, y}, {x + w, y + h / 2.0}, {x3, y + h}, {x3, y3}, {x, y3}});
}

BezierPath PathTwoWayArrow(double x, double y, double w, double h)
{
    const double x1 = x + w / 4.0, x3 = x + 3.0 * w / 4.0;
    const double y1 = y + h / 4.0, y3 = y + 3.0 * h / 4.0, midY = y + h / 2.0;
    return closedPolygon({{x, midY},
                          {x1, y},
                          {x1, y1},
                          {x3, y1},
                          {x3, y},
                          {x + w, midY},
                          {x3, y + h},
                          {x3, y3},
                          {x1, y3},
                          {x1, y + h}});
}

// The minY side keeps the full width and the maxY side loses the inset at both ends: with w = 100
// and q = 0.5 it is 50 long, and at q = 1 it shrinks to a point.
BezierPath PathTrapezoid(double x, double y, double w, double h, double q)
{
    const double inset = q * w / 2.0;
    return closedPolygon({{x, y}, {x + w, y}, {x + w - inset, y + h}, {x + inset, y + h}});
}

// A larger q gives a thinner crescent. Below 0.1 the inner arc is left out and closing the path
// draws the straight side of a half disc.
BezierPath PathMoon(double x, double y, double w, double h, double q)
{
    // Built on a half disc of radius r in a local frame, then stretched so
    // that the half disc spans the rectangle's width.
    const double r = h / 2.0;
    BezierPath path;
    // Goes from (r, 2r) through x = 0 to (r, 0), the point where the inner arc has to begin.
    path.appendArc({r, r}, r, 90.0, 270.0, false);
    const bool exactlyZero = q == 0.0;
    if (q == 1.0)
        q = 0.995;
    if (q >= 0.1) {
        // The inner arc runs from the bottom to the top of the half disc
        // through a circle whose radius grows as the cut gets shallower.
        const double k = 1.0 - std::pow(1.0 - q, 3.0);
        // Radius and angle are chosen so that the inner circle passes through both tips of the
        // half disc. For q = 0.5, k is 0.875, the radius 1.14 r and the angle about 61°; the
        // centre lies 0.55 r beyond the disc's, which leaves a crescent 0.41 of the width thick.
        const float radius = float(r / k);
        const float angle = std::asin(float(k));
        const float cosAngle = std::cos(angle);
        const double degrees = double(angle) * 180.0 / std::numbers::pi;
        path.appendArc({r + double(radius) * double(cosAngle), r}, double(radius), 180.0 + degrees,
                       180.0 - degrees, true);
    }
    path.closePath();
    // The half disc is h / 2 wide, hence the factor 2: with h = 40 and w = 100 the scale is 5 and
    // 20 units become 100. Zero height gives 0 instead of a division by zero.
    const double s = h != 0.0 ? 2.0 * w / h : 0.0;
    path.transformUsingAffineTransform(QTransform(s, 0.0, 0.0, 1.0, x, y));
    if (exactlyZero)
        path.lineTo({x + w, y});
    return path;
}

// Alternates n tips on the ellipse with n notches at q times its radius. Five tips make ten
// points, 36° apart, even ones outside and odd ones inside. A count of 0 leaves only the move and
// the close.
BezierPath PathStar(double x, double y, double w, double h, double q, int n)
{
    // A star without an inner radius would collapse into lines.
    if (q == 0.0)
        q = 0.005;
    BezierPath path;
    const QPointF first = ellipsePoint(x, y, w, h, 0.0, 1.0);
    path.moveTo(first);
    for (int k = 1; k < 2 * n; ++k)
        path.lineTo(ellipsePoint(x, y, w, h, k * std::numbers::pi / n, k % 2 == 0 ? 1.0 : q));
    if (n > 0)
        path.lineTo(first);
    path.closePath();
    return path;
}

// Drawn in a frame of height h, with radii in fractions of h, and stretched to the width at the
// end; the circles turn into ellipses unless w equals h.
BezierPath PathCloud(double x, double y, double w, double h)
{
    const double radius = h / 4.0;
    const QPointF leftCentre(h / 2.0, h / 4.0);
    const double a210 = 210.0 * std::numbers::pi / 180.0;
    BezierPath path;
    // This is the point at 210° where the first arc begins, so no edge leads into the arc.
    path.moveTo({leftCentre.x() + radius * std::cos(a210), leftCentre.y() + radius * std::sin(a210)});
    path.appendArc(leftCentre, radius, 210.0, 330.0, false);
    // The second bump starts just short of its lowest point so that the two
    // bumps join below the cloud's base.
    path.appendArc({3.0 * h / 4.0, h / 4.0}, radius, 270.0 - 1.6646842, 30.0, false);
    path.closePath();
    path.transformUsingAffineTransform(QTransform(widthScale(w, h), 0.0, 0.0, 1.0, x, y));
    return path;
}

// The arc covers 339° of the circle and leaves a gap between 125° and 146°, from which the tail
// runs to the corner at minX, maxY.
BezierPath PathCallout(double x, double y, double w, double h)
{
    BezierPath path;
    path.appendArc({h / 2.0, h / 2.0}, h / 2.0, 146.0, 125.0, false);
    // The arc's first point is read back from the path, so the tail returns to exactly where the
    // outline began.
    const QPointF start = path.element(0).endPoint();
    path.lineTo({0.0, h});
    path.lineTo(start);
    path.closePath();
    path.transformUsingAffineTransform(QTransform(widthScale(w, h), 0.0, 0.0, 1.0, x, y));
    return path;
}

// Coordinates are fractions of the rectangle. The long edges are point-symmetric about its centre:
// each fraction on the way back is 1 minus one on the way out, such as 0.901 for 0.099.
BezierPath PathWave(double x, double y, double w, double h)
{
    const auto at = [&](double fx, double fy) { return QPointF(x + fx * w, y + fy * h); };
    BezierPath path;
    path.moveTo(at(0.0, 0.099));
    // The end point comes first, then the two control points. The control at −0.245 lies outside
    // the rectangle, yet the curve itself only rises to about 0, so the wave just touches the
    // edge.
    path.curveTo(at(1.0, 0.099), at(0.35, -0.245), at(0.65, 0.44));
    path.lineTo(at(1.0, 0.901));
    path.curveTo(at(0.0, 0.901), at(0.65, 1.245), at(0.35, 0.56));
    path.lineTo(at(0.0, 0.099));
    path.closePath();
    return path;
}

// An open path, unlike the other builders' results. The signs of w and h decide which way the line
// slopes.
BezierPath PathLine(double x, double y, double w, double h)
{
    BezierPath path;
    path.moveTo({x, y});
    path.lineTo({x + w, y + h});
    return path;
}

BezierPath PathRect(double x, double y, double w, double h)
{
    return BezierPath::bezierPathWithRect(QRectF(x, y, w, h));
}

// Largest rectangle with the source's proportions that fits the target, centred in it. A 200 × 100
// source in a 100 × 100 target gives 100 × 50 at (0, 25).
QRectF getFitRect(const QSizeF& sourceSize, const QSizeF& targetSize)
{
    const double sw = sourceSize.width(), sh = sourceSize.height();
    const double tw = targetSize.width(), th = targetSize.height();
    // The negated comparisons also catch NaN, which a plain test for ≤ 0 would let through. Such
    // sources give an empty rectangle at the target's centre.
    if (!(sw > 0.0) || !(sh > 0.0) || !std::isfinite(sw) || !std::isfinite(sh))
        return QRectF(tw / 2.0, th / 2.0, 0.0, 0.0);
    const double rs = sw / sh;
    const double rt = tw / th;
    const QSizeF size = rs < rt ? QSizeF(rs * th, th) : QSizeF(tw, tw / rs);
    return QRectF((tw - size.width()) * 0.5, (th - size.height()) * 0.5, size.width(), size.height());
}

// Without enlarge, a source smaller than the target keeps its size: 50 × 25 in 100 × 100 stays as
// it is, at (25, 37.5), while enlarging gives 100 × 50 at (0, 25).
QRectF getFitRect(const QSizeF& sourceSize, const QSizeF& targetSize, bool enlarge)
{
    const double sw = sourceSize.width(), sh = sourceSize.height();
    const double tw = targetSize.width(), th = targetSize.height();
    if (!(sw > 0.0) || !(sh > 0.0) || !std::isfinite(sw) || !std::isfinite(sh))
        return QRectF(tw / 2.0, th / 2.0, 0.0, 0.0);
    const double rs = sw / sh;
    const double rt = tw / th;
    QSizeF size;
    // A target relatively wider than the source is limited by its height, otherwise by its width.
    // Capping just that side is enough, since the other follows from the ratio.
    if (rt > rs) {
        const double height = enlarge ? th : std::min(sh, th);
        size = QSizeF(height * rs, height);
    } else {
        const double width = enlarge ? tw : std::min(sw, tw);
        size = QSizeF(width, width / rs);
    }
    return QRectF((tw - size.width()) * 0.5, (th - size.height()) * 0.5, size.width(), size.height());
}

// Rotates in place about (cx, cy), with the angle in radians; a quarter turn about the origin
// takes (1, 0) to (0, 1). If either pointer is null, neither value changes.
void rotatePoint(double* x, double* y, double angle, double cx, double cy)
{
    if (!x || !y)
        return;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // Both offsets are taken before the first write, because the new y still needs the old x.
    const double dx = *x - cx;
    const double dy = *y - cy;
    *x = cx + dx * c - dy * s;
    *y = cy + dx * s + dy * c;
}

// Compares squares, which needs no root. A point on the circle counts as inside: (3, 4) lies
// within radius 5 of the origin, as 25 ≤ 25.
bool pointInCircle(double x, double y, double cx, double cy, double radius)
{
    return (cx - x) * (cx - x) + (cy - y) * (cy - y) <= radius * radius;
}
