// The envelope kinds shaped by the spline grid (frame, horizontal-vertical
// curve, one line, along a line) and the random jitter.

#include "Sources/Core3/Envelope/GXTransformConverter.h"

#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Envelope/GXSplines.h"
#include "Sources/Foundation/BezierPathGlyphexAdditional.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

namespace {

QPointF gridPoint(const GXSplines* splines, quint32 index)
{
    return splines ? splines->numPoint(index) : QPointF();
}

double vectorLength(const QPointF& v)
{
    return std::hypot(v.x(), v.y());
}

// Bounds without width (or height) cannot be divided by: the point is then
// taken as lying on the left (or lower) edge of a unit-wide patch, which is
// what the bilinear patch does for such bounds too.
void giveExtent(QPointF& point, QRectF& bounds)
{
    if (bounds.width() == 0.0) {
        bounds.setWidth(1.0);
        point.setX(bounds.x());
    }
    if (bounds.height() == 0.0) {
        bounds.setHeight(1.0);
        point.setY(bounds.y());
    }
}

} // namespace

QPointF GXTransformConverter::newFramePoint(const QPointF& point, const QRectF& bounds,
                                            const std::array<QPointF, 2>& upSpline,
                                            const std::array<QPointF, 2>& downSpline)
{
    const double w = bounds.width();
    const double h = bounds.height();
    // Thin bounds (a horizontal stroke, a one-pixel glyph) are worked with as
    // they are; only bounds of no extent at all would divide by zero, and
    // then the point maps as if it lay on the lower-left edge.
    if (int(w) == 0 || int(h) == 0)
        qCDebug(lcEnvelope) << "divide na null";
    const double u = w != 0.0 ? (point.x() - bounds.x()) / w : 0.0;
    const double v = h != 0.0 ? (point.y() - bounds.y()) / h : 0.0;
    const QPointF e0 = v * upSpline[0] + (1.0 - v) * downSpline[0];
    const QPointF e1 = v * upSpline[1] + (1.0 - v) * downSpline[1];
    return (1.0 - u) * e0 + u * e1;
}

QPointF GXTransformConverter::frame(const GXSplines* splines, const QPointF& point, const QRectF& bounds)
{
    return newFramePoint(point, bounds, {gridPoint(splines, 2), gridPoint(splines, 3)},
                         {gridPoint(splines, 0), gridPoint(splines, 1)});
}

QPointF GXTransformConverter::hvCurve(const GXSplines* splines, const QPointF& point, const QRectF& bounds)
{
    const quint32 n = splines ? splines->countSpline() : 0;
    if (n == 0)
        return point;
    const double s = bounds.width() / n;
    // Points outside the bounds use the nearest strip; a zero width puts
    // everything in the first.
    double stripIndex = s != 0.0 ? std::trunc((point.x() - bounds.x()) / s) : 0.0;
    if (!(stripIndex >= 0.0))
        stripIndex = 0.0;
    const quint32 k = quint32(std::min(stripIndex, double(n - 1)));
    std::array<QPointF, 4> up;
    std::array<QPointF, 4> down;
    if (!splines->getPoints(up, down, k))
        return point;
    QPointF inside = point;
    QRectF strip = QRectF(bounds.x() + k * s, bounds.y(), s, bounds.height());
    giveExtent(inside, strip);
    return newPoint(inside, strip, up, down);
}

QPointF GXTransformConverter::oneLine(const GXSplines* splines, const QPointF& point, const QRectF& bounds)
{
    const QPointF p0 = gridPoint(splines, 0), p1 = gridPoint(splines, 1), p2 = gridPoint(splines, 2),
                  p3 = gridPoint(splines, 3), p4 = gridPoint(splines, 4), p5 = gridPoint(splines, 5),
                  p6 = gridPoint(splines, 6), p7 = gridPoint(splines, 7);
    // The edges take the centre curve's handle offsets, so the outline bends
    // as one line while the edge ends set its thickness at each end.
    const QPointF startHandle = p3 - p1;
    const QPointF endHandle = p4 - p6;
    QPointF inside = point;
    QRectF patch = bounds;
    giveExtent(inside, patch);
    return newPoint(inside, patch, {p2, p2 + startHandle, p7 + endHandle, p7},
                    {p0, p0 + startHandle, p5 + endHandle, p5});
}

QPointF GXTransformConverter::alongLine(const GXSplines* splines, const QPointF& point, const QRectF& bounds)
{
    return frame(splines, point, bounds);
}

QPointF GXTransformConverter::freePoints(Random& random, const QPointF& point, double f1, double f2,
                                         const QRectF& bounds)
{
    const double m = (f1 + 1.0) * 0.5;
    const int r1 = random.nextJitter();
    const int r2 = random.nextJitter();
    return QPointF(point.x() + m * r1 / 5.0, point.y() + m * r2 / 5.0);
}

std::shared_ptr<GXSplines> GXTransformConverter::splinesForAlongLine(const GXBezierPathArray& array,
                                                                     const QRectF& fullBounds,
                                                                     qsizetype numLetter,
                                                                     const GXSplines* splines)
{
    if (numLetter < 0 || numLetter >= array.count())
        return nullptr;

    const QPointF p0 = gridPoint(splines, 0), p1 = gridPoint(splines, 1), p2 = gridPoint(splines, 2),
                  p3 = gridPoint(splines, 3);
    BezierPath base;
    base.moveTo(p0);
    base.curveTo(p3, p1, p2);
    const double length = BezierPathGlyphexAdditional::length(base);

    const QRectF letter = array.objectAtIndex(numLetter).bounds();
    const double bx = letter.x(), by = letter.y(), bw = letter.width(), bh = letter.height();

    // An array of no width has nothing to spread along the line: its paths
    // stand at the start, unstretched.
    const double fullWidth = fullBounds.width();
    const bool hasWidth = fullWidth > 0.0;
    const double t0 = hasWidth ? (bx - fullBounds.x()) / fullWidth : 0.0;
    const double t1 = hasWidth ? (bx + bw - fullBounds.x()) / fullWidth : 0.0;
    QPointF q0 = BezierPathGlyphexAdditional::pointProportionalForPartSpline(t0, p0, p1, p2, p3);
    QPointF q1 = BezierPathGlyphexAdditional::pointProportionalForPartSpline(t1, p0, p1, p2, p3);
    const double stretch = hasWidth ? length / fullWidth : 1.0;

    // The direction the path stands on. A chord of no length (a path of no
    // width, a base line folded onto itself) has none of its own: the base
    // line's overall direction is taken, and the plain x axis when the base
    // line is a single point.
    QPointF direction = q1 - q0;
    if (vectorLength(direction) == 0.0)
        direction = p3 - p0;
    if (vectorLength(direction) == 0.0)
        direction = QPointF(1.0, 0.0);
    direction /= vectorLength(direction);

    // The chord about its midpoint, as long as the path's width stretched.
    const QPointF mid = (q0 + q1) / 2.0;
    const double chord = bw * stretch;
    const double distance = vectorLength(q1 - q0);
    if (distance != 0.0) {
        q0 = mid + (q0 - mid) * (chord / distance);
        q1 = mid + (q1 - mid) * (chord / distance);
    } else {
        q0 = mid - direction * (chord / 2.0);
        q1 = mid + direction * (chord / 2.0);
    }

    // Upright on the chord: a quarter turn anticlockwise, as long as the
    // path's height stretched.
    const QPointF normal(-direction.y(), direction.x());
    const QPointF up = normal * (bh * stretch);
    std::array<QPointF, 4> corners = {q0, q1, q0 + up, q1 + up};

    // The path's height above the array's lower edge, stretched alike.
    const double offset = stretch * (by - fullBounds.y());
    if (offset != 0.0)
        for (QPointF& corner : corners)
            corner += normal * offset;

    std::shared_ptr<GXSplines> grid = GXSplines::splinesWithTransform(KindFrame, QSizeF(100, 100));
    grid->setOneSpline({corners.begin(), corners.end()});
    return grid;
}
