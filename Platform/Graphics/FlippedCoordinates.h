#pragma once

#include <QPointF>
#include <QRectF>
#include <QTransform>

class QImage;
class QPainter;

// The model keeps its coordinates with the origin at the bottom-left and y
// growing upwards; Qt paints with the origin at the top-left and y growing
// downwards. These helpers are the one place where one becomes the other, for
// a drawing area of a given height (the model's y = 0 is the area's bottom
// edge, y = height its top edge).
namespace FlippedCoordinates {

// The model-to-painter transform: (x, y) -> (x, height - y).
QTransform modelToPainter(qreal height);

QPointF toPainter(const QPointF& point, qreal height);
QRectF toPainter(const QRectF& rect, qreal height);
// A model transform expressed in painter coordinates: flip, apply, flip back.
QTransform toPainter(const QTransform& modelTransform, qreal height);

// The flip is its own inverse, so these are the same maps the other way; they
// exist so that call sites read in the right direction (mouse positions).
QPointF toModel(const QPointF& painterPoint, qreal height);
QRectF toModel(const QRectF& painterRect, qreal height);

// Makes the painter draw model coordinates: combines the flip with the
// painter's current transform. Text and images drawn afterwards would come
// out upside down; draw them with drawImage below (or undo the flip locally).
void setUpPainter(QPainter& painter, qreal height);

// Draws an image (stored top row first, as QImage keeps it) upright into a
// model rectangle on a painter that setUpPainter prepared.
void drawImage(QPainter& painter, const QRectF& modelRect, const QImage& image);

} // namespace FlippedCoordinates
