#pragma once

#include "Platform/Graphics/BezierPath.h"

#include <QPointF>

namespace BezierPathQuadCurve {

// A quadratic curve from the current point P0 through control point Q to P,
// appended as the cubic curve with control points P0 + 2/3 (Q - P0) and
// P + 2/3 (Q - P), which draws the same curve.
void addQuadCurveToPoint(BezierPath& path, const QPointF& point, const QPointF& controlPoint);

} // namespace BezierPathQuadCurve
