#pragma once

#include "Platform/Foundation/Result.h"
#include "Platform/Graphics/BezierPath.h"

#include <polyclipping/clipper.hpp>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <memory>

namespace Procedural {
class CubicHermiteSpline2;
class MultiShape;
}

// The application's additions to the platform path: rounded rectangles for
// the custom-drawn controls, moving and fitting, subdivision before an
// envelope warp, measuring, a PDF of the path, a rectangle hit test, and the
// road to the extrusion (non-intersecting polygons, multi-shapes).
//
// The operations that flatten set the process-wide default flatness to 0.02
// first, the value the application sets at launch, so measurements do not
// depend on who ran first.
namespace BezierPathGlyphexAdditional {

// --- Shapes

// A new path with appendBezierPathWithRoundedRect applied.
BezierPath bezierPathWithRoundedRect(const QRectF& rect, qreal cornerRadius);
// Appends a closed rectangle with circular corners of radius
// min(cornerRadius, half the shorter side), starting at the middle of the top
// edge; a plain rectangle for a radius <= 0; nothing for an empty rectangle.
void appendBezierPathWithRoundedRect(BezierPath& path, const QRectF& rect, qreal cornerRadius);
// An open path of the rectangle whose corners are curves with both control
// points on the corner; the radius is not limited by the rectangle's size.
BezierPath bezierPathWithRect(const QRectF& rect, qreal cornerRadius);

// --- Moving and fitting

// Moves the path so that its bounds start at (0, 0).
void translateToZero(BezierPath& path);
// Scales the path by the factor about (0, 0).
void translateForScale(BezierPath& path, double factor);
// Scales uniformly and centres the bounds in the rectangle; a rectangle
// without area is logged ("empty fitting rect") and changes nothing.
void transformToFitInRect(BezierPath& path, const QRectF& rect);

// --- Subdivision and measuring

// divide(path, 1.0).
BezierPath divide(const BezierPath& path);
// Splits straight edges into pieces so that an envelope warp can bend them
// (`density` pieces per unit of length), flattens the curves, and appends a
// zero-length segment at (greatest sub-path start x, y of the rightmost end
// point) that keeps the warped extent stable. The result has the default
// settings but a round line cap. An empty path or one without extent (a
// lone point) is returned unchanged; a straight line is split like any edge.
BezierPath divide(const BezierPath& path, double density);

// The point of the cubic segment p0..p3 at parameter t.
QPointF pointForPartSpline(double t, const QPointF& p0, const QPointF& p1, const QPointF& p2,
                           const QPointF& p3);
// The point at `proportion` (0..1) of the segment's flattened length; past
// the end it is p3.
QPointF pointProportionalForPartSpline(double proportion, const QPointF& p0, const QPointF& p1,
                                       const QPointF& p2, const QPointF& p3);

// The length of the flattened path's line segments; the closing segment of a
// closed sub-path is not counted.
double length(const BezierPath& path);

bool containsCurveElement(const BezierPath& path);

// --- Pictures

// The path stretched over an image of the size (not fitted), filled with
// `fill` over `background`; a null image for an empty size.
QImage imageWithSize(const BezierPath& path, const QSize& size, const QColor& fill,
                     const QColor& background = QColor(Qt::transparent));
// A one-page PDF of the path filled black; the page is the path's bounds
// made integral. Empty when the bounds have no area.
QByteArray pdfData(const BezierPath& path);
// Debugging aid: writes pdfData to "Desktop/TestBezierPath.pdf" in the home
// folder.
Status writeToDesktop(const BezierPath& path);
// Debugging aid: a 100 x 100 image filled red.
QImage debugQuickLookObject();

// --- Hit test

// Whether the path's filled area meets the rectangle.
bool intersectsRect(const BezierPath& path, const QRectF& rect);

// --- Towards the extrusion

// A closed cubic Hermite spline through the end points of the elements from
// `firstIndex` (which must be a move-to) to `lastIndex`; null when the range
// is not one sub-path.
std::shared_ptr<Procedural::CubicHermiteSpline2> splineFromElementIndex(const BezierPath& path,
                                                                        qsizetype firstIndex,
                                                                        qsizetype lastIndex);

// The area the path fills under its own winding rule, as non-intersecting
// integer polygons: outer contours oriented positively, holes negatively.
// Contours keep their own direction, so a counter drawn against its outline
// stays a hole while overlapping contours drawn the same way merge under the
// non-zero rule. Null or empty when the path gives no polygons.
std::shared_ptr<ClipperLib::Paths> nonIntersectableClipperPolygons(const BezierPath& path);

// Those polygons as a multi-shape, outer contours and holes by orientation;
// empty when the path gives no polygons.
std::shared_ptr<Procedural::MultiShape> multiShape(const BezierPath& path);

} // namespace BezierPathGlyphexAdditional
