#pragma once

#include "Platform/Graphics/Gradient.h"

#include <QByteArray>
#include <QPointF>
#include <QRectF>

#include <vector>

class QPainter;

// The application's additions to gradients, shared by the gradient units of
// the 2D and 3D styles, the gradient control and the inspectors.
namespace GradientAdditions {

// The default of every new gradient fill: opaque black at 0, opaque white at
// 1. One process-wide gradient, made on first use: every call answers the
// same object (Gradient::isSharedWith).
const Gradient& defaultGradient();

// The gradient archived in keyed-archive data; the default gradient for
// empty data, and also (with a warning) for data that holds no readable
// gradient, so that a damaged archive still gives its layer a fill.
Gradient gradientWithArchivedData(const QByteArray& data);

// The same colours, each stop at 1 - its location, in the colour space of
// the last colour: the gradient runs the other way. Empty for an empty
// gradient.
Gradient inverseGradient(const Gradient& gradient);

// The same locations, each colour's alpha multiplied by the opacity
// (clamped to 0..1; not a number reads as 0), in the colour space of the
// last new colour. Empty for an empty gradient.
Gradient gradientWithOpacity(const Gradient& gradient, double opacity);

// One more stop at the location (clamped to 0..1), coloured as the gradient
// is there. Empty for an empty gradient.
Gradient gradientWithAddLocation(const Gradient& gradient, double location);

// Stop `index` moved to the location (clamped to 0..1); the stops are then
// in location order again. An index outside the stops changes nothing.
Gradient gradientWithMoveIndex(const Gradient& gradient, int index, double location);

// The stops from `first` on moved to the locations in order (clamped to
// 0..1); stops beyond the gradient are ignored.
Gradient gradientWithMoveIndexes(const Gradient& gradient, int first, const std::vector<double>& locations);
// Stop `index` in another colour; an index outside the stops or an invalid
// colour changes nothing.
Gradient gradientWithChangeColor(const Gradient& gradient, const QColor& color, int index);
// Every stop but `index`; an index outside the stops changes nothing.
Gradient gradientWithRemoveIndex(const Gradient& gradient, int index);
// The first stop at exactly that location, scanning in order and stopping
// at the first location beyond it; -1 when none.
int indexAtLocation(const Gradient& gradient, double location);

// Fills the rectangle with the gradient's radial fill stretched to an
// ellipse: the circular fill of the square of side max(width, height) is
// scaled onto the rectangle. Nothing is drawn for an empty rectangle.
void drawOvalInRect(const Gradient& gradient, QPainter& painter, const QRectF& rect,
                    const QPointF& relativeCenterPosition);

} // namespace GradientAdditions
