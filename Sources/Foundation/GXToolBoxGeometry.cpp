// GXToolBox: point, rectangle and curve geometry for hit tests and snapping.

#include "Sources/Foundation/GXToolBox.h"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Works out the plane geometry behind hit tests, fitting and snapping, keeping nothing between
// calls: results are returned or written through optional pointers. The helpers build on each
// other. The turned-rectangle test combines point rotation, four-point bounds and the strict
// overlap test, while the curve test halves a cubic and compares the bounds of its pieces with a
// rectangle. Distance to a segment goes through the nearest point on it, and triangle and
// quadrangle tests rest on one area formula. Angles are in degrees except where a parameter name
// says radians.
constexpr double kDegreesToRadians = std::numbers::pi / 180.0;

// Rectangles that overlap with some area; a rectangle without area meets
// nothing (as the platform's rectangle test answers).
bool toolBoxRectsIntersect(const QRectF& a, const QRectF& b)
{
    // Written as a negated "greater than", so a NaN side is refused along with zero and negative
    // ones.
    if (!(a.width() > 0.0 && a.height() > 0.0 && b.width() > 0.0 && b.height() > 0.0))
        return false;
    // The comparisons are strict: rectangles that only share an edge do not intersect here, unlike
    // in rectsMeet.
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

// Rectangles that touch or overlap, edges and flat rectangles included: the
// bounds of a straight curve piece have no height (or width) and must still
// be found by the rectangle around them.
bool rectsMeet(const QRectF& a, const QRectF& b)
{
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

double diagonal(const QRectF& rect)
{
    return std::hypot(rect.width(), rect.height());
}

QPointF midPoint(const QPointF& a, const QPointF& b)
{
    return (a + b) / 2.0;
}

// One piece of a curve in the hit test, with the curve parameters at its ends.
struct CurvePiece
{
    std::array<QPointF, 4> points;
    // The parameter runs backwards along the stored points: 1 at points[0] and 0 at points[3].
    // Halving must keep this direction, or the parameter handed back by intersectsCurve would be
    // mirrored.
    double tLeft = 1.0;
    double tRight = 0.0;

    QRectF bounds() const { return GXToolBox::boundsFor4Points(points); }
};

// Halving stops here even when the pieces are still larger than the
// rectangle: after this many rounds a piece is far below any distance the
// pointer can tell, and a rectangle without size (a click) would otherwise
// halve until the coordinates stop changing.
constexpr int kMaxHalvingRounds = 64;
// A curve passes through a rectangle a few times at most; a work list longer
// than this means degenerate input, and the pieces found so far decide.
constexpr size_t kMaxPieces = 4096;

} // namespace

double GXToolBox::distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

// The angle is in degrees, and one below 1e-7 in size gives the point back unchanged. With y taken
// as growing upwards the turn is clockwise: (1, 0) turned by 90 about the origin becomes (0, -1).
QPointF GXToolBox::rotatePoint(const QPointF& point, double angle, const QPointF& centerPoint)
{
    if (std::abs(angle) < 1e-7)
        return point;
    // Clockwise by the angle is counter-clockwise by minus the angle.
    const double radians = -angle * kDegreesToRadians;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const double dx = point.x() - centerPoint.x();
    const double dy = point.y() - centerPoint.y();
    return QPointF(centerPoint.x() + dx * c - dy * s, centerPoint.y() + dx * s + dy * c);
}

// Gives the size of the upright box around a rectangle turned by the angle. Each side adds its
// projection on both axes, and the absolute values make this hold in every quadrant: 4 by 2 turned
// by a quarter circle gives 2 by 4.
QSizeF GXToolBox::sizeWithAngle(const QSizeF& size, double angleRadians)
{
    const double c = std::cos(angleRadians);
    const double s = std::sin(angleRadians);
    const double w = size.width();
    const double h = size.height();
    return QSizeF(std::abs(w * c) + std::abs(h * s), std::abs(h * c) + std::abs(w * s));
}

// Keeps the proportions of the size and centres the result in the container. The side that runs
// out of room first sets the scale: 200 by 100 in a 300 by 300 container has rate 2, so the width
// decides. With scaleUp the result is 300 by 150 at offset (0, 75); without it the size stays 200
// by 100 at offset (50, 100).
QRectF GXToolBox::fitRectForSize(const QSizeF& size, const QRectF& containerRect, bool scaleUp)
{
    const double rate = size.width() / size.height();
    if (std::isnan(rate)) // no width and no height: no proportions to keep
        return QRectF(containerRect.center(), QSizeF(0.0, 0.0));
    QSizeF result;
    if (containerRect.width() / containerRect.height() > rate) {
        const double h = scaleUp ? containerRect.height() : std::min(containerRect.height(), size.height());
        result = QSizeF(rate * h, h);
    } else {
        const double w = scaleUp ? containerRect.width() : std::min(containerRect.width(), size.width());
        result = QSizeF(w, w / rate);
    }
    const QPointF origin(containerRect.x() + (containerRect.width() - result.width()) / 2.0,
                         containerRect.y() + (containerRect.height() - result.height()) / 2.0);
    return QRectF(origin, result);
}

// Tests overlap along the axes of both rectangles, since two convex shapes are apart only if some
// side direction separates them. The bounds of the turned rectangle settle the axes of rect; its
// own frame settles the other two. The first test alone would also report hits in the empty
// corners of those bounds.
bool GXToolBox::isIntersectRect(const QRectF& rect, const QRectF& rotatedRect, double angle)
{
    if (angle == 0.0)
        return toolBoxRectsIntersect(rect, rotatedRect);

    const QPointF center = rotatedRect.center();
    const std::array<QPointF, 4> turned = {
        rotatePoint(QPointF(rotatedRect.left(), rotatedRect.top()), angle, center),
        rotatePoint(QPointF(rotatedRect.left(), rotatedRect.bottom()), angle, center),
        rotatePoint(QPointF(rotatedRect.right(), rotatedRect.top()), angle, center),
        rotatePoint(QPointF(rotatedRect.right(), rotatedRect.bottom()), angle, center),
    };
    if (!toolBoxRectsIntersect(rect, boundsFor4Points(turned)))
        return false;

    // The turned rectangle's own frame: its first corner at the origin, its
    // sides along the axes. A point of that frame is turned clockwise by the
    // angle and moved to the turned first corner.
    QTransform frame;
    // Qt applies the operation added last to a point first, so points are turned and then moved.
    // The sign of the rotation has to match rotatePoint, or the frame would not line up with the
    // turned corners.
    frame.translate(turned[0].x(), turned[0].y());
    frame.rotate(-angle);
    bool invertible = false;
    const QTransform toFrame = frame.inverted(&invertible);
    if (!invertible)
        return false;
    const std::array<QPointF, 4> corners = {
        toFrame.map(QPointF(rect.left(), rect.top())),
        toFrame.map(QPointF(rect.left(), rect.bottom())),
        toFrame.map(QPointF(rect.right(), rect.top())),
        toFrame.map(QPointF(rect.right(), rect.bottom())),
    };
    return toolBoxRectsIntersect(boundsFor4Points(corners),
                          QRectF(0.0, 0.0, rotatedRect.width(), rotatedRect.height()));
}

QRectF GXToolBox::snapRect(const QRectF& rect, double scale)
{
    // A zero, negative, NaN or infinite scale has no usable pixel grid, so the rectangle comes
    // back unchanged.
    if (!(scale > 0.0) || !std::isfinite(scale))
        return rect;
    const double x = std::floor((rect.x() + 0.5) * scale) / scale;
    const double y = std::floor((rect.y() + 0.5) * scale) / scale;
    const double w = std::floor((rect.x() + rect.width() + 0.5) * scale) / scale - rect.x();
    const double h = std::floor((rect.y() + rect.height() + 0.5) * scale) / scale - rect.y();
    return QRectF(x, y, w, h);
}

// The minimum and maximum start from the first point rather than zero, so points far from the
// origin do not stretch the result. Points on a horizontal or vertical line give a rectangle
// without height or width.
QRectF GXToolBox::boundsFor4Points(const std::array<QPointF, 4>& points)
{
    double minX = points[0].x();
    double maxX = minX;
    double minY = points[0].y();
    double maxY = minY;
    for (const QPointF& p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}

QRectF GXToolBox::boundsForArrayPoints(const QList<QPointF>& points)
{
    // An empty list has no first point to start from, and front() must not be called on it.
    if (points.isEmpty())
        return QRectF(0.0, 0.0, 0.0, 0.0);
    double minX = points.front().x();
    double maxX = minX;
    double minY = points.front().y();
    double maxY = minY;
    for (const QPointF& p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}

// Keeps area and centre while setting width over height to proportions. The two roots multiply
// back to the area and divide to the proportions: a 4 by 9 rectangle with proportions 4 becomes 12
// by 3.
QRectF GXToolBox::rectWithEqualAreasTo(const QRectF& rect, double proportions)
{
    if (!(proportions > 0.0) || !std::isfinite(proportions))
        return rect;
    const double area = rect.width() * rect.height();
    const QSizeF size(std::sqrt(area * proportions), std::sqrt(area / proportions));
    const QPointF center = rect.center();
    return QRectF(center.x() - size.width() / 2.0, center.y() - size.height() / 2.0, size.width(),
                  size.height());
}

// The longer side is always 1000 for a positive rate of width to height: rate 2 gives 1000 by 500,
// rate 0.5 gives 500 by 1000.
QSizeF GXToolBox::unifiedSizeForRate(double rate)
{
    if (rate > 1.0)
        return QSizeF(1000.0, 1000.0 / rate);
    return QSizeF(1000.0 * rate, 1000.0);
}

// Codes the quadrant as 5, 6, 9 or 10: 1 is added when x is greater than the centre's, 4 when y is
// not greater. A point on a centre line counts as not greater, so the centre itself gives 9.
int GXToolBox::orientationPoint(const QPointF& point, const QPointF& center)
{
    return 5 + (point.x() > center.x() ? 1 : 0) + (point.y() > center.y() ? 0 : 4);
}

// The absolute cross product of the two edges leaving point0, which is twice the area of the
// triangle. The order of the points does not matter.
double GXToolBox::areaOfParallelogram(const QPointF& point0, const QPointF& point1, const QPointF& point2)
{
    return std::abs((point1.y() - point0.y()) * (point2.x() - point0.x())
                    - (point2.y() - point0.y()) * (point1.x() - point0.x()));
}

// Replacing each corner in turn by the point gives three triangles. For a point inside they add up
// to the whole; for one outside a proper triangle they add up to more. The doubled areas can be
// compared directly because the factor is on both sides.
bool GXToolBox::containsTriangle(const std::array<QPointF, 3>& triangle, const QPointF& point)
{
    const QPointF& t0 = triangle[0];
    const QPointF& t1 = triangle[1];
    const QPointF& t2 = triangle[2];
    return areaOfParallelogram(t0, t1, t2) >= areaOfParallelogram(point, t1, t2)
                                                   + areaOfParallelogram(t0, point, t2)
                                                   + areaOfParallelogram(t0, t1, point);
}

// Cuts the shape along the diagonal from corner 1 to corner 3, so the corners must be given in
// order around a convex outline.
bool GXToolBox::containsFourangle(const std::array<QPointF, 4>& fourangle, const QPointF& point)
{
    return containsTriangle({fourangle[0], fourangle[1], fourangle[3]}, point)
           || containsTriangle({fourangle[1], fourangle[2], fourangle[3]}, point);
}

// Halves the curve until the box of the largest piece is no bigger than the rectangle, dropping
// pieces that miss it, and then picks one piece. A curve already small enough is not halved, so a
// hit on it reports 0.5. The parameter is written only on a hit and may be null.
bool GXToolBox::intersectsCurve(const std::array<QPointF, 4>& points, const QRectF& rect, double* parameterT)
{
    std::vector<CurvePiece> work{CurvePiece{points, 1.0, 0.0}};
    const double rectDiagonal = diagonal(rect);
    double curveDiagonal = diagonal(work.front().bounds());

    for (int round = 0; rectDiagonal < curveDiagonal && round < kMaxHalvingRounds; ++round) {
        if (work.empty())
            break;
        std::vector<CurvePiece> halves;
        double largest = 0.0;
        for (const CurvePiece& piece : work) {
            // A cubic stays within the hull of its four points, so a piece whose box misses the
            // rectangle cannot pass through it.
            if (!rectsMeet(piece.bounds(), rect))
                continue;
            const auto& [p0, p1, p2, p3] = piece.points;
            // Repeated midpoints split the cubic exactly at its middle parameter. Both halves
            // share mid, so no gap opens between them.
            const QPointF m01 = midPoint(p0, p1);
            const QPointF m12 = midPoint(p1, p2);
            const QPointF m23 = midPoint(p2, p3);
            const QPointF m012 = midPoint(m01, m12);
            const QPointF m123 = midPoint(m12, m23);
            const QPointF mid = midPoint(m012, m123);
            const double tm = (piece.tLeft + piece.tRight) / 2.0;
            halves.push_back(CurvePiece{{p0, m01, m012, mid}, piece.tLeft, tm});
            halves.push_back(CurvePiece{{mid, m123, m23, p3}, tm, piece.tRight});
            largest = std::max({largest, diagonal(halves[halves.size() - 2].bounds()),
                                diagonal(halves.back().bounds())});
        }
        // Steers the loop: if every piece was dropped this is 0, the loop ends, and the empty list
        // gives no hit.
        curveDiagonal = largest;
        work = std::move(halves);
        if (work.size() > kMaxPieces)
            break;
    }

    // The piece nearest the rectangle's centre; of two equally near, the
    // later one. A piece 1000 or more away is never taken.
    const QPointF center = rect.center();
    const CurvePiece* best = nullptr;
    double bestDistance = 1000.0;
    for (auto it = work.rbegin(); it != work.rend(); ++it) {
        const QRectF bounds = it->bounds();
        // The halves made in the last round have not been tested against the rectangle yet.
        if (!rectsMeet(bounds, rect))
            continue;
        const double d = distance(bounds.center(), center);
        if (d < bestDistance) {
            bestDistance = d;
            best = &*it;
        }
    }
    if (!best)
        return false;
    if (parameterT)
        *parameterT = (best->tLeft + best->tRight) / 2.0;
    return true;
}

QPointF GXToolBox::nearestPointToPoint(const QPointF& point, const QPointF& lineFrom, const QPointF& lineTo)
{
    const QPointF ab = lineTo - lineFrom;
    // Not divided by the length yet: k lies between 0 and lengthSquared exactly when the foot of
    // the perpendicular is on the segment. A segment of no length gives k = 0 and returns here, so
    // the division below never meets zero. For (3, 4) and the segment (0, 0) to (10, 0), k is 30
    // of 100 and the result is (3, 0).
    const double k = QPointF::dotProduct(point - lineFrom, ab);
    if (k <= 0.0)
        return lineFrom;
    const double lengthSquared = QPointF::dotProduct(ab, ab);
    if (k >= lengthSquared)
        return lineTo;
    return lineFrom + ab * (k / lengthSquared);
}

double GXToolBox::distanceBetweenPoint(const QPointF& point, const QPointF& lineFrom, const QPointF& lineTo)
{
    return distance(point, nearestPointToPoint(point, lineFrom, lineTo));
}

// Only the direction of the point counts, not how far it lies from the centre: (5, 0) about the
// origin with distance 3 gives (-3, 0). A point on the centre is given angle 0, so its opposite
// lies towards negative x.
QPointF GXToolBox::pointOppositeToPoint(const QPointF& point, const QPointF& center, double distance)
{
    double angle = 0.0;
    if (point == center) {
        angle = 0.0;
    } else if (point.y() == center.y()) {
        angle = point.x() > center.x() ? 0.0 : 180.0;
    } else if (point.x() == center.x()) {
        angle = point.y() > center.y() ? 90.0 : 270.0;
    } else {
        angle = std::atan2(point.y() - center.y(), point.x() - center.x()) / kDegreesToRadians;
        if (angle < 0.0)
            angle += 360.0;
    }
    const double opposite = std::fmod(angle + 180.0, 360.0) * kDegreesToRadians;
    return QPointF(center.x() + distance * std::cos(opposite), center.y() + distance * std::sin(opposite));
}

// Moves the point onto the nearest of eight directions from staticPoint, each owning a sector of
// 45 degrees. Horizontal and vertical sectors keep one coordinate; diagonal ones project onto the
// diagonal. A sector excludes its lower limit and includes its upper one.
QPointF GXToolBox::snappedByShiftKeyPoint(const QPointF& point, const QPointF& staticPoint)
{
    const QPointF d = point - staticPoint;
    const double length = std::hypot(d.x(), d.y());
    // The angle of d against the positive x axis, by the arc cosine of the
    // normalised dot product with (100, 0); a zero vector has angle 0.
    double theta = 0.0;
    if (length > 0.0) {
        // Rounding can push the quotient just past 1, where acos would give NaN and no sector
        // would match.
        const double cosine = std::clamp(d.x() * 100.0 / (length * 100.0), -1.0, 1.0);
        theta = std::acos(cosine) / kDegreesToRadians;
        // acos only covers 0 to 180, so the half with smaller y is mirrored into 180 to 360.
        if (point.y() < staticPoint.y())
            theta = 360.0 - theta;
    }
    if (theta >= 360.0)
        theta -= 360.0;

    const QPointF& s = staticPoint;
    if (theta > 22.5 && theta <= 67.5) {
        // The mean of the two offsets is the projection onto the diagonal: an offset of (10, 6)
        // lies at about 31 degrees and becomes (8, 8). The other diagonal sectors do the same with
        // their own signs.
        const double m = (d.x() + d.y()) / 2.0;
        return s + QPointF(m, m);
    }
    if (theta > 67.5 && theta <= 112.5)
        return QPointF(s.x(), point.y());
    if (theta > 112.5 && theta <= 157.5) {
        const double m = (d.y() - d.x()) / 2.0;
        return s + QPointF(-m, m);
    }
    if (theta > 157.5 && theta <= 202.5)
        return QPointF(point.x(), s.y());
    if (theta > 202.5 && theta <= 247.5) {
        const double m = -(d.x() + d.y()) / 2.0;
        return s - QPointF(m, m);
    }
    if (theta > 247.5 && theta <= 292.5)
        return QPointF(s.x(), point.y());
    if (theta > 292.5 && theta <= 337.5) {
        const double m = (d.x() - d.y()) / 2.0;
        return s + QPointF(m, -m);
    }
    // Takes the sector around angle 0, which wraps past 360 and so fits none of the ranges above,
    // and also the zero vector.
    return QPointF(point.x(), s.y());
}

// Compares each source, shifted by deltaOffset, with each target. For source 10, offset 2, target
// 13 and sensitivity 5 the gap is 1, so delta becomes 3, position 10 and the answer 13. Delta
// leaves the offset out and is untouched when nothing matches.
double GXToolBox::snapOccur(bool* snapped, double* position, double* delta, double sensitivity,
                            double deltaOffset, const std::vector<double>* sources,
                            const std::vector<double>* targets)
{
    if (snapped)
        *snapped = false;
    // Without both lists the answer is 0 and position is not written; with lists but no match the
    // answer is 1000000 and position becomes 0.
    if (!sources || !targets)
        return 0.0;
    double answer = 1000000.0;
    double snappedPosition = 0.0;
    for (const double s : *sources) {
        for (const double g : *targets) {
            if (std::abs(s + deltaOffset - g) < sensitivity) {
                if (snapped)
                    *snapped = true;
                if (delta)
                    *delta = g - s;
                // Later matches overwrite earlier ones, so the order of the lists decides which
                // pair is reported.
                snappedPosition = s;
                answer = g;
            }
        }
    }
    if (position)
        *position = snappedPosition;
    return answer;
}

bool GXToolBox::isClockwiseForBezierPath(const BezierPath& path)
{
    const qsizetype count = path.elementCount();
    double sum = 0.0;
    for (qsizetype a = 0; a + 1 < count - 1; ++a) {
        const QPointF p0 = path.element(a).endPoint();
        const QPointF p1 = path.element(a + 1).endPoint();
        const QPointF p2 = path.element(a + 2).endPoint();
        sum += (p2.y() - p1.y()) * (p1.x() - p0.x()) - (p2.x() - p1.x()) * (p1.y() - p0.y());
    }
    return sum == 0.0;
}

// Rebuilds a path from maps holding a kind under "element" and its points under "controlPoints".
// Entries with an unknown kind or an unsuitable number of points are skipped, and the rest are
// still applied in order.
BezierPath GXToolBox::bezierPathWithElementsArray(const QVariantList& elements)
{
    BezierPath path;
    for (const QVariant& entry : elements) {
        const QVariantMap element = entry.toMap();
        const QVariantList controlPoints = element.value(QStringLiteral("controlPoints")).toList();
        bool isNumber = false;
        const int kind = element.value(QStringLiteral("element")).toInt(&isNumber);
        // A missing or unreadable kind converts to 0, which would otherwise be taken for a move.
        if (!isNumber)
            continue;
        switch (kind) {
        case 0:
            if (!controlPoints.isEmpty())
                path.moveTo(controlPoints.front().toPointF());
            break;
        case 1:
            if (!controlPoints.isEmpty())
                path.lineTo(controlPoints.front().toPointF());
            break;
        case 2:
            // The list stores the curve's points in another order than curveTo takes them: the
            // third stored point is passed first.
            if (controlPoints.size() == 3)
                path.curveTo(controlPoints[2].toPointF(), controlPoints[0].toPointF(),
                             controlPoints[1].toPointF());
            break;
        case 3:
            path.closePath();
            break;
        default:
            break;
        }
    }
    return path;
}
