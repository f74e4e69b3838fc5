#pragma once

#include <QPointF>
#include <QTransform>

class QPainter;

// The application's additions to drawing contexts: the painter's current
// transformation and points aligned to device pixels, for crisp one-pixel
// lines on the canvas and in the pen tool.
namespace GraphicsContextAdditions {

// The painter's current transformation from its user coordinates to device
// pixels (world and view transforms combined).
QTransform currentTransform(const QPainter& painter);

// Logs the six values of the current transformation as
// "m11 m12 m21 m22 dx dy" (a debugging aid).
void logCurrentTransform(const QPainter& painter);

// The point moved onto the centre of the device pixel that contains it:
// mapped to device space, each coordinate c replaced by floor(c) + 0.5, and
// mapped back. A transform that cannot be inverted leaves the point as it is.
QPointF prettyPoint(const QTransform& currentTransform, const QPointF& point);
QPointF prettyPoint(const QPainter& painter, const QPointF& point);

} // namespace GraphicsContextAdditions
