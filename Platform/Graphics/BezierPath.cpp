/*
 * Builds, measures, flattens, hit-tests and draws outlines kept as one flat list of move, line,
 * curve and close elements. The building calls refuse non-finite points, start a path with a move
 * and follow each close with a move back to the sub-path's start, so the other methods can walk
 * the list with just a running current point. Flattening and hit testing cut curves into the same
 * chords, while painting goes through a QPainterPath. A winding, line or flatness setting that a
 * path has not been given is read from process-wide atomic defaults at the time of use.
 */
#include "Platform/Graphics/BezierPath.h"

#include "Platform/Graphics/GraphicsLogging.h"

#include <QHash>
#include <QLoggingCategory>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace {

// Control-point distance for a quarter circle of radius 1 drawn with one
// cubic: 4/3 (sqrt(2) - 1).
constexpr qreal kQuarterCircleKappa = 0.55228474983079339840;

// A curve never becomes more lines than this when flattened, whatever the
// flatness asked for or the size of the curve: a path read from a file can
// carry huge coordinates or a flatness near 0, and must not make us allocate
// without bound.
constexpr int kMaxSegmentsPerCurve = 4096;
// Keeps the division in flatteningSegments() away from zero and negative flatness. With a flatness
// of 0 and a second difference of 14 the estimate is about 100000 steps, which the cap above then
// cuts to 4096.
constexpr qreal kMinFlatness = 1e-9;

// The enums are held as int and cast back in the getters. Relaxed order is enough for these
// defaults: each value stands alone and no other data is published through it.
std::atomic<int> g_defaultWindingRule{int(WindingRule::NonZero)};
std::atomic<qreal> g_defaultLineWidth{1.0};
std::atomic<int> g_defaultLineJoin{int(LineJoinStyle::Miter)};
std::atomic<int> g_defaultLineCap{int(LineCapStyle::Butt)};
std::atomic<qreal> g_defaultMiterLimit{10.0};
std::atomic<qreal> g_defaultFlatness{0.6};

// Exact comparison: QPointF's own operator== forgives small differences, but
// path equality and the "ends where it started" tests must not.
bool samePoint(const QPointF& a, const QPointF& b)
{
    // Still treats -0.0 and 0.0 as the same, which hash() has to allow for.
    return a.x() == b.x() && a.y() == b.y();
}

bool isFinite(const QPointF& point)
{
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

const char* elementName(BezierPathElement type)
{
    switch (type) {
    case BezierPathElement::MoveTo:
        return "moveto";
    case BezierPathElement::LineTo:
        return "lineto";
    case BezierPathElement::CurveTo:
        return "curveto";
    case BezierPathElement::ClosePath:
        return "closepath";
    }
    // Reached only by a value outside the enumerators; a default label in the switch would silence
    // the compiler's warning about a new one.
    return "?";
}

// The distance from p to the chord from a to b.
qreal distanceToChord(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a;
    const qreal length2 = QPointF::dotProduct(ab, ab);
    // t is the foot of the perpendicular as a fraction of the chord, clamped so that a point
    // beyond an end is measured to that end. With a = (0, 0), b = (10, 0) and p = (13, 4), t is
    // cut from 1.3 to 1 and the distance is 5, not 4. A chord of no length measures to a.
    const qreal t = length2 > 0.0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0.0;
    const QPointF nearest = a + t * ab;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

// The four weights add up to 1 for every t; at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
QPointF cubicPoint(const QPointF& p0, const QPointF& p1, const QPointF& p2, const QPointF& p3,
                   qreal t)
{
    const qreal u = 1.0 - t;
    return u * u * u * p0 + 3.0 * u * u * t * p1 + 3.0 * u * t * t * p2 + t * t * t * p3;
}

// The number of equal parameter steps after which the chords of the cubic
// stay within `flatness` of it. The distance between a cubic and its chord
// over a step of h is at most h^2/8 max|B''|, and |B''| <= 6 max of the two
// second differences of the control polygon.
int flatteningSegments(const QPointF& p0, const QPointF& p1, const QPointF& p2, const QPointF& p3,
                       qreal flatness)
{
    // The curve lies inside the hull of its control points: when both
    // control points are within the flatness of the chord, so is all of the
    // curve, and one line draws it. A straight edge drawn as a curve (a
    // corner keeps its handles on its points) stays one edge instead of
    // dozens of points along a line.
    if (distanceToChord(p1, p0, p3) <= flatness && distanceToChord(p2, p0, p3) <= flatness)
        return 1;
    // With h = 1/n the bound becomes 0.75 dd / n^2, so n is the root of 0.75 dd / flatness,
    // rounded up. For (0, 0), (0, 10), (10, 10), (10, 0) both differences have length 14.14; a
    // flatness of 0.6 gives 4.2 and so 5 segments.
    const QPointF d1 = p0 - 2.0 * p1 + p2;
    const QPointF d2 = p1 - 2.0 * p2 + p3;
    const qreal dd = std::max(std::hypot(d1.x(), d1.y()), std::hypot(d2.x(), d2.y()));
    const qreal n = std::ceil(std::sqrt(0.75 * dd / std::max(flatness, kMinFlatness)));
    // Tested as a floating-point number first, because converting a NaN or a value too large for
    // int is undefined.
    if (!std::isfinite(n) || n >= kMaxSegmentsPerCurve)
        return kMaxSegmentsPerCurve;
    // n is 0 when both second differences vanish, and callers divide by the result.
    return std::max(1, int(n));
}

// Parameters in (0, 1) where one coordinate of the cubic has a turning point:
// roots of the derivative a t^2 + b t + c.
int curveExtremaParameters(qreal p0, qreal p1, qreal p2, qreal p3, qreal out[2])
{
    // This is the derivative with its common factor 3 dropped, which does not move the roots. For
    // the coordinates 0, 10, 10, 0 it gives a = 0, b = -20 and c = 10, so the linear branch finds
    // the turning point at t = 0.5.
    const qreal a = -p0 + 3.0 * p1 - 3.0 * p2 + p3;
    const qreal b = 2.0 * (p0 - 2.0 * p1 + p2);
    const qreal c = p1 - p0;
    int count = 0;
    auto take = [&](qreal t) {
        // The ends are left out because bounds() adds the end points itself. The comparison also
        // drops NaN and the infinities that a division by a tiny a can give.
        if (t > 0.0 && t < 1.0)
            out[count++] = t;
    };
    if (a == 0.0) {
        if (b != 0.0)
            take(-c / b);
        return count;
    }
    const qreal discriminant = b * b - 4.0 * a * c;
    // No real root: the coordinate runs one way along the whole curve.
    if (discriminant < 0.0)
        return count;
    // The stable form of the quadratic formula: no cancellation when a is
    // tiny next to b (a curve that is nearly a parabola).
    const qreal q = -0.5 * (b + std::copysign(std::sqrt(discriminant), b));
    // Since a is not 0 here, q is 0 when b and c both are: a double root at t = 0, which take()
    // drops as an end. Going on would divide 0 by 0.
    if (q == 0.0) {
        take(0.0);
        return count;
    }
    // The two roots multiply to c / a, so the second follows from the first without another
    // subtraction. A double root is reported twice, which only costs bounds() a repeated point.
    take(q / a);
    take(c / q);
    return count;
}

// cos and sin of an angle in degrees, exact on the axes so that arcs and
// ovals land exactly on the points their callers compute.
QPointF unitVectorDegrees(qreal degrees)
{
    // fmod keeps the sign of its argument, hence the shift into [0, 360): -90 becomes 270, and 450
    // becomes 90. The axis cases below are needed because M_PI / 2 is rounded and its cosine comes
    // out near 6e-17 instead of 0.
    const qreal reduced = std::fmod(degrees, 360.0);
    const qreal normal = reduced < 0.0 ? reduced + 360.0 : reduced;
    if (normal == 0.0)
        return {1.0, 0.0};
    if (normal == 90.0)
        return {0.0, 1.0};
    if (normal == 180.0)
        return {-1.0, 0.0};
    if (normal == 270.0)
        return {0.0, -1.0};
    const qreal radians = normal * M_PI / 180.0;
    return {std::cos(radians), std::sin(radians)};
}

// Callers start with the minima at the largest value and the maxima at the lowest, so the first
// point replaces all four.
void expand(qreal& minX, qreal& minY, qreal& maxX, qreal& maxY, const QPointF& point)
{
    minX = std::min(minX, point.x());
    minY = std::min(minY, point.y());
    maxX = std::max(maxX, point.x());
    maxY = std::max(maxY, point.y());
}

} // namespace

// Tells how many leading entries of Element::points carry meaning. The loops that check, copy, map
// and hash points stop there, which is why a close may be appended with a null point array.
int pointCount(BezierPathElement type)
{
    switch (type) {
    case BezierPathElement::MoveTo:
    case BezierPathElement::LineTo:
        return 1;
    case BezierPathElement::CurveTo:
        return 3;
    case BezierPathElement::ClosePath:
        return 0;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Element

bool BezierPath::Element::operator==(const Element& other) const
{
    // Compares the unused points too. That works as long as elements are filled from a fresh
    // Element and nothing writes past pointCount(), so the unused ones stay at QPointF's zero.
    return type == other.type && samePoint(points[0], other.points[0])
        && samePoint(points[1], other.points[1]) && samePoint(points[2], other.points[2]);
}

// A curve keeps its two control points first and its end last. A close has no point of its own and
// gives the origin, so code that needs the pen position after a close has to look up the
// sub-path's move.
QPointF BezierPath::Element::endPoint() const
{
    switch (type) {
    case BezierPathElement::MoveTo:
    case BezierPathElement::LineTo:
        return points[0];
    case BezierPathElement::CurveTo:
        return points[2];
    case BezierPathElement::ClosePath:
        break;
    }
    return {};
}

// ---------------------------------------------------------------------------
// Construction

BezierPath::BezierPath() = default;

BezierPath BezierPath::bezierPathWithRect(const QRectF& rect)
{
    BezierPath path;
    path.appendRect(rect);
    return path;
}

BezierPath BezierPath::bezierPathWithOvalInRect(const QRectF& rect)
{
    BezierPath path;
    path.appendOval(rect);
    return path;
}

BezierPath BezierPath::bezierPathWithRoundedRect(const QRectF& rect, qreal xRadius, qreal yRadius)
{
    BezierPath path;
    path.appendRoundedRect(rect, xRadius, yRadius);
    return path;
}

// The points are all checked before anything is stored, so a refused element leaves the path as it
// was. The array must hold pointCount(type) points.
bool BezierPath::appendElement(BezierPathElement type, const QPointF* points)
{
    const int count = pointCount(type);
    for (int i = 0; i < count; ++i) {
        if (!isFinite(points[i])) {
            qCWarning(lcGraphics) << "BezierPath: refused" << elementName(type)
                                  << "with a non-finite point";
            return false;
        }
    }
    Element element;
    element.type = type;
    for (int i = 0; i < count; ++i)
        element.points[i] = points[i];
    m_elements.push_back(element);
    return true;
}

// The signed index lets the loop end below 0, and an empty list never enters it. After a close the
// result is the trailing move.
qsizetype BezierPath::lastMoveIndex() const
{
    for (qsizetype i = elementCount() - 1; i >= 0; --i) {
        if (m_elements[size_t(i)].type == BezierPathElement::MoveTo)
            return i;
    }
    return -1;
}

// Replacing also covers the move that closePath() adds: a close followed by moveTo(5, 5) ends in
// one move at (5, 5), not two.
void BezierPath::moveTo(const QPointF& point)
{
    if (!m_elements.empty() && m_elements.back().type == BezierPathElement::MoveTo) {
        // A move right after a move only changes where the sub-path starts.
        if (!isFinite(point)) {
            // This branch writes past appendElement(), so it repeats the finite check; the earlier
            // start point stays when the new one is refused.
            qCWarning(lcGraphics) << "BezierPath: refused moveto with a non-finite point";
            return;
        }
        m_elements.back().points[0] = point;
        return;
    }
    appendElement(BezierPathElement::MoveTo, &point);
}

void BezierPath::lineTo(const QPointF& point)
{
    // On an empty path the point becomes the start and no line is drawn. This keeps a move as the
    // first element, which the walks over the list count on to set their current point.
    if (m_elements.empty()) {
        qCWarning(lcGraphics) << "BezierPath: lineto without a current point, starting a sub-path";
        moveTo(point);
        return;
    }
    appendElement(BezierPathElement::LineTo, &point);
}

void BezierPath::curveTo(const QPointF& endPoint, const QPointF& controlPoint1,
                         const QPointF& controlPoint2)
{
    // Only the end point survives here: without a start there is no curve, so both control points
    // are dropped.
    if (m_elements.empty()) {
        qCWarning(lcGraphics) << "BezierPath: curveto without a current point, starting a sub-path";
        moveTo(endPoint);
        return;
    }
    // The parameters name the end first, but elements store it last; endPoint() and the curve code
    // read it from index 2.
    const QPointF points[3] = {controlPoint1, controlPoint2, endPoint};
    appendElement(BezierPathElement::CurveTo, points);
}

// After moveto (0, 0), lineto (10, 0) and lineto (10, 10), closing appends closepath and moveto
// (0, 0), five elements in all. Closing again adds nothing, and an empty path stays empty.
void BezierPath::closePath()
{
    if (m_elements.empty())
        return;
    const qsizetype count = elementCount();
    // Already closed: the last element is the trailing move of a close.
    if (count >= 2 && m_elements.back().type == BezierPathElement::MoveTo
        && m_elements[size_t(count - 2)].type == BezierPathElement::ClosePath)
        return;
    const qsizetype start = lastMoveIndex();
    // A copy, not a reference: the appends below may reallocate the list.
    const QPointF startPoint = start >= 0 ? m_elements[size_t(start)].points[0] : QPointF();
    appendElement(BezierPathElement::ClosePath, nullptr);
    appendElement(BezierPathElement::MoveTo, &startPoint);
}

// Only the elements go; winding rule, line style and dashes stay for the next outline.
void BezierPath::removeAllPoints()
{
    m_elements.clear();
}

// ---------------------------------------------------------------------------
// Shapes

void BezierPath::appendPath(const BezierPath& path)
{
    appendPath(path, QTransform());
}

void BezierPath::appendPath(const BezierPath& path, const QTransform& transform)
{
    // Replayed through the building operations so that the rules on moves and
    // closes hold for the joined path too.
    const bool identity = transform.isIdentity();
    // Skipping the mapping for the identity keeps the copied points exact to the bit.
    auto map = [&](const QPointF& point) { return identity ? point : transform.map(point); };
    // Room for the whole path at once (a close adds its move after it):
    // outlines are joined from many small paths, and growing element by
    // element reallocated each of them several times. Growth stays
    // geometric, so joining many paths one after another stays linear.
    const size_t needed = m_elements.size() + path.m_elements.size() + 1;
    // A list of 100 elements at capacity 100 that is joined with 10 more needs 111 but reserves
    // 200. Reserving just 111 each time would copy the whole list at every join.
    if (needed > m_elements.capacity())
        m_elements.reserve(std::max(needed, 2 * m_elements.capacity()));
    for (const Element& element : path.m_elements) {
        switch (element.type) {
        case BezierPathElement::MoveTo:
            moveTo(map(element.points[0]));
            break;
        case BezierPathElement::LineTo:
            lineTo(map(element.points[0]));
            break;
        case BezierPathElement::CurveTo:
            // Stored order is control, control, end; curveTo() wants the end first.
            curveTo(map(element.points[2]), map(element.points[0]), map(element.points[1]));
            break;
        case BezierPathElement::ClosePath:
            // closePath() adds its own trailing move, and the source's trailing move, which comes
            // next in the loop, overwrites it instead of adding a second.
            closePath();
            break;
        }
    }
}

// Runs along x first and adds six elements: a move, three lines, the close and its trailing move.
// A rectangle of negative width or height is not normalized, so it can run the other way round,
// which matters where paths overlap under the non-zero rule.
void BezierPath::appendRect(const QRectF& rect)
{
    const qreal x0 = rect.x();
    const qreal y0 = rect.y();
    const qreal x1 = rect.x() + rect.width();
    const qreal y1 = rect.y() + rect.height();
    moveTo({x0, y0});
    lineTo({x1, y0});
    lineTo({x1, y1});
    lineTo({x0, y1});
    closePath();
}

// Four quarter curves from the middle of the x1 side by way of (cx, y1), (x0, cy) and (cx, y0).
// Each handle lies along the tangent, a kappa part of the radius away: a 200 by 100 rectangle has
// handles of about 55.2 in x and 27.6 in y.
void BezierPath::appendOval(const QRectF& rect)
{
    const qreal rx = rect.width() / 2.0;
    const qreal ry = rect.height() / 2.0;
    const qreal cx = rect.x() + rx;
    const qreal cy = rect.y() + ry;
    const qreal kx = rx * kQuarterCircleKappa;
    const qreal ky = ry * kQuarterCircleKappa;
    // The edges come from the rectangle and not from the centre plus or minus the radius, so the
    // oval touches them without extra rounding.
    const qreal x0 = rect.x();
    const qreal y0 = rect.y();
    const qreal x1 = rect.x() + rect.width();
    const qreal y1 = rect.y() + rect.height();
    moveTo({x1, cy});
    curveTo({cx, y1}, {x1, cy + ky}, {cx + kx, y1});
    curveTo({x0, cy}, {cx - kx, y1}, {x0, cy + ky});
    curveTo({cx, y0}, {x0, cy - ky}, {cx - kx, y0});
    curveTo({x1, cy}, {cx + kx, y0}, {x1, cy - ky});
    closePath();
}

void BezierPath::appendRoundedRect(const QRectF& rect, qreal xRadius, qreal yRadius)
{
    const QRectF r = rect.normalized();
    // The radii are cut to half a side each, independently: radii of 15 and 15 on a 40 by 20
    // rectangle become 15 and 10. Without this, opposite corners would overlap.
    const qreal rx = std::min(xRadius, r.width() / 2.0);
    const qreal ry = std::min(yRadius, r.height() / 2.0);
    // Written as a negated comparison so that a NaN radius, which std::min passes through as its
    // first argument, also ends in square corners. The caller's rectangle is handed on as it came,
    // not normalized.
    if (!(rx > 0.0) || !(ry > 0.0)) {
        appendRect(rect);
        return;
    }
    const qreal kx = rx * kQuarterCircleKappa;
    const qreal ky = ry * kQuarterCircleKappa;
    const qreal x0 = r.left(), x1 = r.right(), y0 = r.top(), y1 = r.bottom();
    // Starts after the first corner and ends with that corner's curve, so the close has no length
    // to draw. With a radius of half a side the straight lines between corners have no length but
    // are still stored.
    moveTo({x0 + rx, y0});
    lineTo({x1 - rx, y0});
    curveTo({x1, y0 + ry}, {x1 - rx + kx, y0}, {x1, y0 + ry - ky});
    lineTo({x1, y1 - ry});
    curveTo({x1 - rx, y1}, {x1, y1 - ry + ky}, {x1 - rx + kx, y1});
    lineTo({x0 + rx, y1});
    curveTo({x0, y1 - ry}, {x0 + rx - kx, y1}, {x0, y1 - ry + ky});
    lineTo({x0, y0 + ry});
    curveTo({x0 + rx, y0}, {x0, y0 + ry - ky}, {x0 + rx - kx, y0});
    closePath();
}

// Joins the arc to what is there: an empty path starts at the arc's first point, any other gets a
// line to it from the current point. Angles are in degrees, and counter-clockwise means growing
// angles.
void BezierPath::appendArc(const QPointF& center, qreal radius, qreal startAngle, qreal endAngle,
                           bool clockwise)
{
    if (!isFinite(center) || !std::isfinite(radius) || !std::isfinite(startAngle)
        || !std::isfinite(endAngle)) {
        qCWarning(lcGraphics) << "BezierPath: refused an arc with non-finite values";
        return;
    }
    // The sweep runs from start to end in the asked direction; a difference
    // of a whole turn or more draws the full circle once.
    qreal sweep;
    if (!clockwise) {
        const qreal difference = endAngle - startAngle;
        // From 350 to 10 the difference is -340, so the counter-clockwise sweep becomes 20;
        // clockwise the same angles give 340, negated below. Equal angles give a sweep of 0.
        sweep = difference >= 360.0 ? 360.0 : std::fmod(difference, 360.0);
        if (sweep < 0.0)
            sweep += 360.0;
    } else {
        const qreal difference = startAngle - endAngle;
        sweep = difference >= 360.0 ? 360.0 : std::fmod(difference, 360.0);
        if (sweep < 0.0)
            sweep += 360.0;
        sweep = -sweep;
    }

    const QPointF start = center + radius * unitVectorDegrees(startAngle);
    // The emptiness test has to come first because currentPoint() warns on an empty path. The
    // exact comparison avoids a line of no length when the arc starts where the path ends.
    if (m_elements.empty())
        moveTo(start);
    else if (!samePoint(currentPoint(), start))
        lineTo(start);

    // At most a quarter turn per curve keeps the cubic within a few parts in
    // ten thousand of the circle.
    const int pieces = int(std::ceil(std::abs(sweep) / 90.0 - 1e-9));
    // The 1e-9 taken off above keeps rounding from adding a sliver: a sweep of 90 is one piece,
    // 100 is two of 50 and 360 is four. A sweep of 0 has no piece, leaving just the move or line
    // to the start.
    if (pieces <= 0)
        return;
    const qreal step = sweep / pieces;
    // The usual handle length for a circular arc, 4/3 tan(angle / 4). For 90 degrees it is 0.5523
    // times the radius, matching kQuarterCircleKappa. It is negative for a clockwise step, which
    // turns both handles round without a separate case.
    const qreal handle = 4.0 / 3.0 * std::tan(step * M_PI / 180.0 / 4.0) * radius;
    qreal angle = startAngle;
    QPointF from = start;
    for (int i = 0; i < pieces; ++i) {
        // The last end is worked out from the whole sweep and not from added-up steps, so rounding
        // in the steps does not shift the end of the arc.
        const qreal next = (i + 1 == pieces) ? startAngle + sweep : angle + step;
        const QPointF u0 = unitVectorDegrees(angle);
        const QPointF u1 = unitVectorDegrees(next);
        const QPointF to = center + radius * u1;
        // (-y, x) is the radius direction turned by a quarter, the counter-clockwise tangent. The
        // first handle leads away from its point and the second leads into its point, hence the
        // plus and the minus.
        curveTo(to, from + handle * QPointF(-u0.y(), u0.x()), to - handle * QPointF(-u1.y(), u1.x()));
        from = to;
        angle = next;
    }
}

// Rounds the corner at point1 between the leg from the current point and the leg towards point2.
// The path ends at the second tangent point, not at point2, so the caller has to draw the rest of
// that leg.
void BezierPath::appendArcFromPointToPoint(const QPointF& point1, const QPointF& point2,
                                           qreal radius)
{
    if (m_elements.empty()) {
        qCWarning(lcGraphics) << "BezierPath: arc from point to point without a current point";
        return;
    }
    if (!isFinite(point1) || !isFinite(point2) || !std::isfinite(radius)) {
        qCWarning(lcGraphics) << "BezierPath: refused an arc with non-finite values";
        return;
    }
    const QPointF p0 = currentPoint();
    const QPointF v1 = p0 - point1;
    const QPointF v2 = point2 - point1;
    const qreal l1 = std::hypot(v1.x(), v1.y());
    const qreal l2 = std::hypot(v2.x(), v2.y());
    const qreal cross = v1.x() * v2.y() - v1.y() * v2.x();
    // There is no corner to round when the radius or a leg is zero or the legs lie on one line, so
    // the path just goes to point1. The cross product is compared with the product of the leg
    // lengths, which makes the test independent of scale.
    if (radius == 0.0 || l1 == 0.0 || l2 == 0.0 || std::abs(cross) <= 1e-12 * l1 * l2) {
        lineTo(point1);
        return;
    }
    const QPointF u1 = v1 / l1;
    const QPointF u2 = v2 / l2;
    const qreal r = std::abs(radius);
    // Half the angle between the two legs at point1; the arc touches each leg
    // r / tan(half) away from the corner.
    const qreal cosAngle = std::clamp(u1.x() * u2.x() + u1.y() * u2.y(), -1.0, 1.0);
    const qreal half = std::acos(cosAngle) / 2.0;
    const qreal distance = r / std::tan(half);
    // From (0, 0) with corner (10, 0), point2 (10, 10) and radius 2, half is 45 degrees and the
    // distance 2, so the tangent points are (8, 0) and (10, 2) and the centre is (8, 2). The
    // radius is not limited by the legs: a large one puts the tangent points beyond their ends.
    const QPointF tangent1 = point1 + u1 * distance;
    const QPointF tangent2 = point1 + u2 * distance;
    QPointF bisector = u1 + u2;
    // The sum cannot vanish here, since opposite legs were sent off by the cross product test.
    bisector /= std::hypot(bisector.x(), bisector.y());
    const QPointF center = point1 + bisector * (r / std::sin(half));

    if (!samePoint(tangent1, p0))
        lineTo(tangent1);
    const qreal startAngle = std::atan2(tangent1.y() - center.y(), tangent1.x() - center.x());
    // The arc turns by what the corner lacks to a straight line: a corner of 90 degrees gives 90,
    // a sharp one of 30 gives 150.
    qreal sweep = M_PI - 2.0 * half;
    // The path turns left at the corner (v1 runs backwards along the first
    // leg, so a negative cross product is a left turn): a counter-clockwise
    // arc.
    if (cross > 0.0)
        sweep = -sweep;
    const qreal handle = 4.0 / 3.0 * std::tan(sweep / 4.0) * r;
    const QPointF a0(std::cos(startAngle), std::sin(startAngle));
    const QPointF a1(std::cos(startAngle + sweep), std::sin(startAngle + sweep));
    // A corner turns by less than half a circle, so one cubic is enough; the
    // end lands exactly on the tangent point the caller will continue from.
    curveTo(tangent2, tangent1 + handle * QPointF(-a0.y(), a0.x()),
            tangent2 - handle * QPointF(-a1.y(), a1.x()));
}

// The polygon is left open; a caller that wants the last edge stroked closes it. A single point
// adds just a move.
void BezierPath::appendPolygon(const std::vector<QPointF>& points)
{
    if (points.empty())
        return;
    moveTo(points.front());
    for (size_t i = 1; i < points.size(); ++i)
        lineTo(points[i]);
}

// ---------------------------------------------------------------------------
// Elements

BezierPathElement BezierPath::elementAt(qsizetype index, QPointF* points) const
{
    // The index is checked before use, and a bad one yields a close, the one type without points,
    // so a caller looping over pointCount() reads nothing from its array.
    if (index < 0 || index >= elementCount()) {
        qCWarning(lcGraphics) << "BezierPath: element index" << index << "out of range [0,"
                              << elementCount() << ")";
        return BezierPathElement::ClosePath;
    }
    const Element& element = m_elements[size_t(index)];
    // Null is allowed when only the type is wanted. Otherwise the array needs room for three
    // points, of which only those the type uses are written.
    if (points) {
        for (int i = 0; i < pointCount(element.type); ++i)
            points[i] = element.points[i];
    }
    return element.type;
}

BezierPath::Element BezierPath::element(qsizetype index) const
{
    if (index < 0 || index >= elementCount()) {
        qCWarning(lcGraphics) << "BezierPath: element index" << index << "out of range [0,"
                              << elementCount() << ")";
        return {};
    }
    return m_elements[size_t(index)];
}

// Changes the points but not the type, and adjusts no other element. The array must hold as many
// points as the type uses; for a close it may be null.
void BezierPath::setAssociatedPoints(qsizetype index, const QPointF* points)
{
    if (index < 0 || index >= elementCount()) {
        qCWarning(lcGraphics) << "BezierPath: element index" << index << "out of range [0,"
                              << elementCount() << ")";
        return;
    }
    Element& element = m_elements[size_t(index)];
    const int count = pointCount(element.type);
    if (count > 0 && !points) {
        qCWarning(lcGraphics) << "BezierPath: no points given for element" << index;
        return;
    }
    // A pass of its own before the copy, so that a bad third point cannot leave a curve half
    // changed.
    for (int i = 0; i < count; ++i) {
        if (!isFinite(points[i])) {
            qCWarning(lcGraphics) << "BezierPath: refused non-finite points for element" << index;
            return;
        }
    }
    for (int i = 0; i < count; ++i)
        element.points[i] = points[i];
}

QPointF BezierPath::currentPoint() const
{
    if (m_elements.empty()) {
        qCWarning(lcGraphics) << "BezierPath: empty path has no current point";
        return {};
    }
    // The last element is never a close: a close is always followed by its
    // trailing move.
    const Element& last = m_elements.back();
    if (last.type != BezierPathElement::ClosePath)
        return last.endPoint();
    const qsizetype start = lastMoveIndex();
    return start >= 0 ? m_elements[size_t(start)].points[0] : QPointF();
}

// ---------------------------------------------------------------------------
// Settings

WindingRule BezierPath::windingRule() const
{
    // The flag, not the stored value, tells whether the path has its own rule. Until it is set, a
    // later change of the default changes this path as well; the other settings with a default
    // work the same way.
    return (m_setFlags & HasWindingRule) ? m_windingRule : defaultWindingRule();
}

void BezierPath::setWindingRule(WindingRule rule)
{
    m_windingRule = rule;
    m_setFlags |= HasWindingRule;
}

qreal BezierPath::lineWidth() const
{
    return (m_setFlags & HasLineWidth) ? m_lineWidth : defaultLineWidth();
}

void BezierPath::setLineWidth(qreal width)
{
    // A refused width leaves both value and flag alone, so the path keeps following the default if
    // it did before. Zero is accepted; Qt draws a pen of width 0 one pixel wide.
    if (!std::isfinite(width) || width < 0.0) {
        qCWarning(lcGraphics) << "BezierPath: refused line width" << width;
        return;
    }
    m_lineWidth = width;
    m_setFlags |= HasLineWidth;
}

LineJoinStyle BezierPath::lineJoinStyle() const
{
    return (m_setFlags & HasLineJoin) ? m_lineJoin : defaultLineJoinStyle();
}

void BezierPath::setLineJoinStyle(LineJoinStyle style)
{
    m_lineJoin = style;
    m_setFlags |= HasLineJoin;
}

LineCapStyle BezierPath::lineCapStyle() const
{
    return (m_setFlags & HasLineCap) ? m_lineCap : defaultLineCapStyle();
}

void BezierPath::setLineCapStyle(LineCapStyle style)
{
    m_lineCap = style;
    m_setFlags |= HasLineCap;
}

qreal BezierPath::miterLimit() const
{
    return (m_setFlags & HasMiterLimit) ? m_miterLimit : defaultMiterLimit();
}

void BezierPath::setMiterLimit(qreal limit)
{
    if (!std::isfinite(limit)) {
        qCWarning(lcGraphics) << "BezierPath: refused miter limit" << limit;
        return;
    }
    m_miterLimit = limit;
    m_setFlags |= HasMiterLimit;
}

qreal BezierPath::flatness() const
{
    return (m_setFlags & HasFlatness) ? m_flatness : defaultFlatness();
}

void BezierPath::setFlatness(qreal flatness)
{
    // Zero and negative values are let through, because flatteningSegments() applies its own lower
    // bound.
    if (!std::isfinite(flatness)) {
        qCWarning(lcGraphics) << "BezierPath: refused flatness" << flatness;
        return;
    }
    m_flatness = flatness;
    m_setFlags |= HasFlatness;
}

// Lengths and phase are in the path's units, not pen widths. Both are checked in full before
// either is stored, so a refused call keeps the old pattern with its old phase. An empty pattern
// means a solid line.
void BezierPath::setLineDash(const std::vector<qreal>& pattern, qreal phase)
{
    for (qreal length : pattern) {
        if (!std::isfinite(length) || length < 0.0) {
            qCWarning(lcGraphics) << "BezierPath: refused dash length" << length;
            return;
        }
    }
    if (!std::isfinite(phase)) {
        qCWarning(lcGraphics) << "BezierPath: refused dash phase" << phase;
        return;
    }
    m_dashPattern = pattern;
    m_dashPhase = phase;
}

WindingRule BezierPath::defaultWindingRule()
{
    return WindingRule(g_defaultWindingRule.load(std::memory_order_relaxed));
}

void BezierPath::setDefaultWindingRule(WindingRule rule)
{
    g_defaultWindingRule.store(int(rule), std::memory_order_relaxed);
}

qreal BezierPath::defaultLineWidth()
{
    return g_defaultLineWidth.load(std::memory_order_relaxed);
}

void BezierPath::setDefaultLineWidth(qreal width)
{
    // The same test as in setLineWidth(), so lineWidth() is finite and not negative whichever
    // source it reads.
    if (!std::isfinite(width) || width < 0.0) {
        qCWarning(lcGraphics) << "BezierPath: refused default line width" << width;
        return;
    }
    g_defaultLineWidth.store(width, std::memory_order_relaxed);
}

LineJoinStyle BezierPath::defaultLineJoinStyle()
{
    return LineJoinStyle(g_defaultLineJoin.load(std::memory_order_relaxed));
}

void BezierPath::setDefaultLineJoinStyle(LineJoinStyle style)
{
    g_defaultLineJoin.store(int(style), std::memory_order_relaxed);
}

LineCapStyle BezierPath::defaultLineCapStyle()
{
    return LineCapStyle(g_defaultLineCap.load(std::memory_order_relaxed));
}

void BezierPath::setDefaultLineCapStyle(LineCapStyle style)
{
    g_defaultLineCap.store(int(style), std::memory_order_relaxed);
}

qreal BezierPath::defaultMiterLimit()
{
    return g_defaultMiterLimit.load(std::memory_order_relaxed);
}

void BezierPath::setDefaultMiterLimit(qreal limit)
{
    if (!std::isfinite(limit)) {
        qCWarning(lcGraphics) << "BezierPath: refused default miter limit" << limit;
        return;
    }
    g_defaultMiterLimit.store(limit, std::memory_order_relaxed);
}

qreal BezierPath::defaultFlatness()
{
    return g_defaultFlatness.load(std::memory_order_relaxed);
}

void BezierPath::setDefaultFlatness(qreal flatness)
{
    if (!std::isfinite(flatness)) {
        qCWarning(lcGraphics) << "BezierPath: refused default flatness" << flatness;
        return;
    }
    g_defaultFlatness.store(flatness, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Geometry

QRectF BezierPath::bounds() const
{
    // Measures the curves themselves, not their handles: the curve (0, 0), (0, 10), (10, 10), (10,
    // 0) is 7.5 high here but 10 high in controlPointBounds(). An empty path has to leave early,
    // or the inverted start values below would become the result.
    if (m_elements.empty())
        return {};
    qreal minX = std::numeric_limits<qreal>::max();
    qreal minY = minX;
    qreal maxX = std::numeric_limits<qreal>::lowest();
    qreal maxY = maxX;
    QPointF current;
    for (const Element& element : m_elements) {
        switch (element.type) {
        case BezierPathElement::MoveTo:
        case BezierPathElement::LineTo:
            // Lone moves count too, so a path of just moveTo(3, 4) gives a rectangle of no size at
            // that point.
            expand(minX, minY, maxX, maxY, element.points[0]);
            current = element.points[0];
            break;
        case BezierPathElement::CurveTo: {
            const QPointF& c1 = element.points[0];
            const QPointF& c2 = element.points[1];
            const QPointF& end = element.points[2];
            expand(minX, minY, maxX, maxY, end);
            qreal ts[2];
            // x and y turn at different parameters and are solved apart. Each found point lies on
            // the curve, so adding both of its coordinates cannot make the box too large.
            const int nx = curveExtremaParameters(current.x(), c1.x(), c2.x(), end.x(), ts);
            for (int i = 0; i < nx; ++i)
                expand(minX, minY, maxX, maxY, cubicPoint(current, c1, c2, end, ts[i]));
            const int ny = curveExtremaParameters(current.y(), c1.y(), c2.y(), end.y(), ts);
            for (int i = 0; i < ny; ++i)
                expand(minX, minY, maxX, maxY, cubicPoint(current, c1, c2, end, ts[i]));
            current = end;
            break;
        }
        // Nothing to add: the closing line joins two points already in the box, and the trailing
        // move sets current again.
        case BezierPathElement::ClosePath:
            break;
        }
    }
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

// Needs no equation solving, and since a curve stays within the hull of its control points the box
// also holds the whole outline. containsPoint() uses it for a cheap first rejection.
QRectF BezierPath::controlPointBounds() const
{
    if (m_elements.empty())
        return {};
    qreal minX = std::numeric_limits<qreal>::max();
    qreal minY = minX;
    qreal maxX = std::numeric_limits<qreal>::lowest();
    qreal maxY = maxX;
    for (const Element& element : m_elements) {
        for (int i = 0; i < pointCount(element.type); ++i)
            expand(minX, minY, maxX, maxY, element.points[i]);
    }
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

// Starts as a copy so that the result keeps the path's settings. Curves turn into runs of lines;
// the other elements are carried over unchanged.
BezierPath BezierPath::bezierPathByFlatteningPath() const
{
    BezierPath flat = *this;
    flat.m_elements.clear();
    const qreal tolerance = flatness();

    // Count first so the result is allocated once: fresh memory is what
    // flattening a long outline spends most of its time on.
    std::vector<int> segmentCounts;
    size_t total = 0;
    QPointF current;
    // Both passes must track the current point alike and meet the curves in the same order, since
    // the second takes its counts from segmentCounts by position.
    for (const Element& element : m_elements) {
        if (element.type == BezierPathElement::CurveTo) {
            segmentCounts.push_back(flatteningSegments(current, element.points[0], element.points[1],
                                                       element.points[2], tolerance));
            total += size_t(segmentCounts.back());
        } else {
            ++total;
        }
        if (element.type != BezierPathElement::ClosePath)
            current = element.endPoint();
    }
    flat.m_elements.reserve(total);

    size_t curveIndex = 0;
    current = QPointF();
    for (const Element& element : m_elements) {
        if (element.type != BezierPathElement::CurveTo) {
            flat.m_elements.push_back(element);
            if (element.type != BezierPathElement::ClosePath)
                current = element.points[0];
            continue;
        }
        const QPointF& c1 = element.points[0];
        const QPointF& c2 = element.points[1];
        const QPointF& end = element.points[2];
        const int segments = segmentCounts[curveIndex++];
        Element line;
        line.type = BezierPathElement::LineTo;
        // Makes the inner points only: five segments give t = 0.2, 0.4, 0.6 and 0.8. The end is
        // then stored as it is, so rounding cannot open a gap to the next element.
        for (int i = 1; i < segments; ++i) {
            line.points[0] = cubicPoint(current, c1, c2, end, qreal(i) / segments);
            flat.m_elements.push_back(line);
        }
        line.points[0] = end;
        flat.m_elements.push_back(line);
        current = end;
    }
    return flat;
}

// Gives one point list per sub-path that has at least two points; the result does not tell open
// from closed. A rectangle yields its four corners, and the trailing move of its close, being a
// single point, is dropped.
std::vector<std::vector<QPointF>> BezierPath::flattenedPolygons() const
{
    std::vector<std::vector<QPointF>> polygons;
    const BezierPath flat = bezierPathByFlatteningPath();
    std::vector<QPointF> polygon;
    auto finish = [&](bool closed) {
        // A closed outline that was also drawn back to its start would repeat that point: (0, 0),
        // (10, 0), (10, 10), (0, 0) and a close become three points.
        if (closed && polygon.size() >= 2 && samePoint(polygon.back(), polygon.front()))
            polygon.pop_back();
        if (polygon.size() >= 2)
            polygons.push_back(std::move(polygon));
        // Needed even after the move above, because a moved-from vector may hold anything.
        polygon.clear();
    };
    for (const Element& element : flat.m_elements) {
        switch (element.type) {
        case BezierPathElement::MoveTo:
            // Ends an open sub-path that came before. After a close the list is already empty, so
            // this adds nothing.
            finish(false);
            polygon.push_back(element.points[0]);
            break;
        case BezierPathElement::LineTo:
            polygon.push_back(element.points[0]);
            break;
        case BezierPathElement::ClosePath:
            finish(true);
            break;
        case BezierPathElement::CurveTo:
            break; // not in a flattened path
        }
    }
    finish(false);
    return polygons;
}

// Reverses each sub-path in place and keeps their order and the settings. Move A, line B, curve to
// C with handles c1 and c2, close becomes move C, curve to B with handles c2 and c1, line A,
// close.
BezierPath BezierPath::bezierPathByReversingPath() const
{
    BezierPath reversed = *this;
    reversed.m_elements.clear();
    reversed.m_elements.reserve(m_elements.size());
    const qsizetype count = elementCount();
    qsizetype begin = 0;
    while (begin < count) {
        // A sub-path: its move-to up to the next move-to.
        qsizetype end = begin + 1;
        while (end < count && m_elements[size_t(end)].type != BezierPathElement::MoveTo)
            ++end;
        const Element& move = m_elements[size_t(begin)];
        bool closed = false;
        // A close has no end point, so it is set aside here and made again at the end.
        qsizetype lastSegment = end - 1;
        if (lastSegment > begin && m_elements[size_t(lastSegment)].type == BezierPathElement::ClosePath) {
            closed = true;
            --lastSegment;
        }
        if (lastSegment == begin) {
            // A lone move-to. The trailing move of a close is made again by
            // the reversed close, so only other lone moves are carried over.
            const bool trailing = begin > 0
                && m_elements[size_t(begin - 1)].type == BezierPathElement::ClosePath;
            if (!trailing)
                reversed.moveTo(move.points[0]);
            if (closed)
                reversed.closePath();
            begin = end;
            continue;
        }
        // After a closed sub-path this overwrites the trailing move that the reversed close has
        // just added.
        reversed.moveTo(m_elements[size_t(lastSegment)].endPoint());
        for (qsizetype i = lastSegment; i > begin; --i) {
            const Element& segment = m_elements[size_t(i)];
            // A segment starts where the element before it ends. For the first segment that
            // element is the move itself, so the loop stops above begin.
            const QPointF previous = m_elements[size_t(i - 1)].endPoint();
            if (segment.type == BezierPathElement::CurveTo)
                reversed.curveTo(previous, segment.points[1], segment.points[0]);
            else
                reversed.lineTo(previous);
        }
        // The old closing edge ran from the last point to the first; this one runs from the first
        // to the last, so the outline keeps its shape.
        if (closed)
            reversed.closePath();
        begin = end;
    }
    return reversed;
}

// Maps points only; line width, dash lengths and flatness keep their numbers whatever the scale.
void BezierPath::transformUsingAffineTransform(const QTransform& transform)
{
    if (transform.isIdentity())
        return;
    // Works on a copy, so a point that overflows halfway through leaves the path whole.
    std::vector<Element> mapped = m_elements;
    for (Element& element : mapped) {
        for (int i = 0; i < pointCount(element.type); ++i) {
            element.points[i] = transform.map(element.points[i]);
            if (!isFinite(element.points[i])) {
                qCWarning(lcGraphics) << "BezierPath: transform gives non-finite points, path left unchanged";
                return;
            }
        }
    }
    m_elements = std::move(mapped);
}

BezierPath BezierPath::transformed(const QTransform& transform) const
{
    BezierPath copy = *this;
    copy.transformUsingAffineTransform(transform);
    return copy;
}

bool BezierPath::containsPoint(const QPointF& point) const
{
    if (m_elements.empty() || !isFinite(point))
        return false;
    // The curves never leave the hull of their control points.
    const QRectF hull = controlPointBounds();
    // Points on the border of the box go on to the full test; only those strictly outside are
    // rejected.
    if (point.x() < hull.left() || point.x() > hull.right() || point.y() < hull.top()
        || point.y() > hull.bottom())
        return false;
    // Winding number over the flattened outline, made on the fly: hit tests
    // run on every mouse move and should not allocate.
    int winding = 0;
    auto edge = [&](const QPointF& a, const QPointF& b) {
        // The sign tells on which side of the line from a to b the point lies. Of each edge only
        // the lower end counts as part of it, so a vertex shared by two edges is not counted twice
        // and a level edge never counts. In a square from (0, 0) to (10, 10), the point (5, 5)
        // gets +1 from the edge at x = 10 and nothing from the one at x = 0.
        const qreal side = (b.x() - a.x()) * (point.y() - a.y()) - (point.x() - a.x()) * (b.y() - a.y());
        if (a.y() <= point.y()) {
            if (b.y() > point.y() && side > 0.0)
                ++winding;
        } else if (b.y() <= point.y() && side < 0.0) {
            --winding;
        }
    };
    const qreal tolerance = flatness();
    // Both begin at the origin, so the edge made by the first move has no length and counts
    // nothing. The same holds for the trailing move of a close, where current already equals
    // start.
    QPointF start;
    QPointF current;
    for (const Element& element : m_elements) {
        switch (element.type) {
        case BezierPathElement::MoveTo:
            edge(current, start); // open sub-paths fill as if closed
            start = current = element.points[0];
            break;
        case BezierPathElement::LineTo:
            edge(current, element.points[0]);
            current = element.points[0];
            break;
        case BezierPathElement::CurveTo: {
            const QPointF& c1 = element.points[0];
            const QPointF& c2 = element.points[1];
            const QPointF& end = element.points[2];
            // The same count and parameters as in bezierPathByFlatteningPath(), so a hit test
            // agrees with the flattened outline.
            const int segments = flatteningSegments(current, c1, c2, end, tolerance);
            QPointF from = current;
            for (int i = 1; i < segments; ++i) {
                const QPointF to = cubicPoint(current, c1, c2, end, qreal(i) / segments);
                edge(from, to);
                from = to;
            }
            edge(from, end);
            current = end;
            break;
        }
        case BezierPathElement::ClosePath:
            edge(current, start);
            current = start;
            break;
        }
    }
    // Closes the last sub-path, which has no later move to do it.
    edge(current, start);
    // Inside two nested squares drawn the same way the winding is 2: filled under the non-zero
    // rule, a hole under even-odd. The low bit is also right for negative windings.
    return windingRule() == WindingRule::EvenOdd ? (winding & 1) != 0 : winding != 0;
}

// ---------------------------------------------------------------------------
// Drawing

void BezierPath::fill(QPainter& painter) const
{
    // The colour is the painter's current brush, and the winding rule travels inside the converted
    // path.
    painter.fillPath(toQPainterPath(), painter.brush());
}

void BezierPath::stroke(QPainter& painter) const
{
    // A copy of the painter's pen: colour stays the painter's, while width, joins, caps and dashes
    // are replaced by the path's. The painter's own pen does not change.
    QPen pen = painter.pen();
    const qreal width = lineWidth();
    pen.setWidthF(width);
    switch (lineJoinStyle()) {
    case LineJoinStyle::Miter:
        // Falls back to a bevel past the limit, as PostScript-style miters do
        // (Qt's plain miter join clips instead).
        pen.setJoinStyle(Qt::SvgMiterJoin);
        break;
    case LineJoinStyle::Round:
        pen.setJoinStyle(Qt::RoundJoin);
        break;
    case LineJoinStyle::Bevel:
        pen.setJoinStyle(Qt::BevelJoin);
        break;
    }
    switch (lineCapStyle()) {
    case LineCapStyle::Butt:
        pen.setCapStyle(Qt::FlatCap);
        break;
    case LineCapStyle::Round:
        pen.setCapStyle(Qt::RoundCap);
        break;
    case LineCapStyle::Square:
        pen.setCapStyle(Qt::SquareCap);
        break;
    }
    // Both measure the miter's length over the line width.
    pen.setMiterLimit(miterLimit());

    qreal patternLength = 0.0;
    for (qreal length : m_dashPattern)
        patternLength += length;
    // Tests the sum and not the size, so a pattern of nothing but zeros is drawn solid as well.
    if (patternLength > 0.0) {
        // Qt's pattern is in units of the pen width, needs an even number of
        // positive entries; an odd pattern repeats with on and off swapped,
        // which doubling it spells out.
        const qreal unit = width > 0.0 ? width : 1.0;
        QList<qreal> pattern;
        // With width 2, the pattern 6, 3, 1 becomes 3, 1.5, 0.5, 3, 1.5, 0.5 and a phase of 4
        // becomes an offset of 2. Zero lengths are raised to 1e-6 to stay positive.
        const int repeat = m_dashPattern.size() % 2 == 1 ? 2 : 1;
        for (int r = 0; r < repeat; ++r) {
            for (qreal length : m_dashPattern)
                pattern.append(std::max(length / unit, 1e-6));
        }
        pen.setDashPattern(pattern);
        pen.setDashOffset(m_dashPhase / unit);
    } else {
        // Set on purpose, since the painter's pen may have brought a dash style of its own.
        pen.setStyle(Qt::SolidLine);
    }
    painter.strokePath(toQPainterPath(), pen);
}

// Can only narrow a clip that is in force, so a caller who wants the old one back saves and
// restores the painter. With no clipping on there is nothing to intersect, and the path becomes
// the clip.
void BezierPath::addClip(QPainter& painter) const
{
    painter.setClipPath(toQPainterPath(), painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

// ---------------------------------------------------------------------------
// Conversion

QPainterPath BezierPath::toQPainterPath() const
{
    // Curves are stored in the order cubicTo() takes. The move kept after each close sets the next
    // start outright, so the result does not depend on the position closeSubpath() leaves behind.
    QPainterPath path;
    path.setFillRule(windingRule() == WindingRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    for (const Element& element : m_elements) {
        switch (element.type) {
        case BezierPathElement::MoveTo:
            path.moveTo(element.points[0]);
            break;
        case BezierPathElement::LineTo:
            path.lineTo(element.points[0]);
            break;
        case BezierPathElement::CurveTo:
            path.cubicTo(element.points[0], element.points[1], element.points[2]);
            break;
        case BezierPathElement::ClosePath:
            path.closeSubpath();
            break;
        }
    }
    return path;
}

// QPainterPath has no element for a close, so a sub-path that ends exactly on its start is taken
// as closed. Only the winding rule is set on the result; the other settings follow the defaults.
BezierPath BezierPath::fromQPainterPath(const QPainterPath& source)
{
    BezierPath path;
    path.setWindingRule(source.fillRule() == Qt::OddEvenFill ? WindingRule::EvenOdd
                                                             : WindingRule::NonZero);
    QPointF start;
    int segments = 0;
    auto finishSubPath = [&]() {
        // Without the count a lone move would equal its own start and be closed. The points (0,
        // 0), (10, 0), (10, 10), (0, 0) become a move, two lines, a close and its trailing move; a
        // closing curve is kept, because a close draws only a straight line.
        if (segments > 0 && samePoint(path.currentPoint(), start)) {
            // The line back to the start is what closing draws.
            if (segments > 1 && path.m_elements.back().type == BezierPathElement::LineTo)
                path.m_elements.pop_back();
            path.closePath();
        }
        segments = 0;
    };
    const int count = source.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element element = source.elementAt(i);
        switch (element.type) {
        case QPainterPath::MoveToElement:
            finishSubPath();
            path.moveTo(element);
            start = element;
            break;
        case QPainterPath::LineToElement:
            // With no move so far, lineTo() makes this point the start of the sub-path, so start
            // has to follow it.
            if (path.isEmpty())
                start = element;
            path.lineTo(element);
            ++segments;
            break;
        case QPainterPath::CurveToElement:
            // A curve takes three source elements: the first control point here, then the second
            // control point and the end as data elements. All three are skipped together, and a
            // curve whose data is incomplete is left out.
            if (i + 2 < count && source.elementAt(i + 1).type == QPainterPath::CurveToDataElement
                && source.elementAt(i + 2).type == QPainterPath::CurveToDataElement) {
                if (path.isEmpty())
                    start = source.elementAt(i + 2);
                path.curveTo(source.elementAt(i + 2), element, source.elementAt(i + 1));
                ++segments;
            }
            i += 2;
            break;
        case QPainterPath::CurveToDataElement:
            break; // consumed with its curve
        }
    }
    // The loop finishes a sub-path only when the next move arrives, so the last one is finished
    // here.
    finishSubPath();
    return path;
}

// ---------------------------------------------------------------------------
// Equality

bool BezierPath::operator==(const BezierPath& other) const
{
    // Winding rule, line style and dashes are not compared: two paths with the same elements are
    // equal however they are drawn. hash() leaves the settings out as well, as equal paths must
    // hash alike.
    return m_elements == other.m_elements;
}

// Each step feeds the last result in as the seed, so the order of the elements counts. An empty
// path hashes to 0.
size_t BezierPath::hash() const
{
    size_t seed = 0;
    for (const Element& element : m_elements) {
        seed = qHashMulti(seed, int(element.type));
        for (int i = 0; i < pointCount(element.type); ++i) {
            // + 0.0 folds -0.0 into 0.0, which compare equal.
            seed = qHashMulti(seed, element.points[i].x() + 0.0, element.points[i].y() + 0.0);
        }
    }
    return seed;
}

QDebug operator<<(QDebug debug, BezierPathElement element)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << elementName(element);
    return debug;
}

// A single line prints as BezierPath(2 elements, moveto (0 0), lineto (10 0)). The state saver
// gives the stream its own spacing back afterwards.
QDebug operator<<(QDebug debug, const BezierPath& path)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "BezierPath(" << path.elementCount() << " elements";
    for (const BezierPath::Element& element : path.elements()) {
        debug << ", " << elementName(element.type);
        for (int i = 0; i < pointCount(element.type); ++i)
            debug << " (" << element.points[i].x() << ' ' << element.points[i].y() << ')';
    }
    debug << ')';
    return debug;
}
