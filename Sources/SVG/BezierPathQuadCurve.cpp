/*
 * Raises a quadratic curve to a cubic one: from (0, 0) through (3, 3) to (6, 0), the control
 * points become (2, 2) and (4, 2).
 */
#include "Sources/SVG/BezierPathQuadCurve.h"

namespace BezierPathQuadCurve {

void addQuadCurveToPoint(BezierPath& path, const QPointF& point, const QPointF& controlPoint)
{
    // Without a current point, the controls are computed from the origin.
    const QPointF start = path.hasCurrentPoint() ? path.currentPoint() : QPointF();
    const QPointF control1 = start + (controlPoint - start) * (2.0 / 3.0);
    const QPointF control2 = point + (controlPoint - point) * (2.0 / 3.0);
    path.curveTo(point, control1, control2);
}

} // namespace BezierPathQuadCurve
