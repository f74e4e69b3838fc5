#pragma once

#include "Platform/Foundation/IndexSet.h"
#include "Platform/Graphics/BezierPath.h"

#include <QPointF>
#include <QRectF>

#include <array>
#include <optional>
#include <vector>

class QPainter;

// What the shape editor asks of the path it edits: points addressed as
// (element index, associated-point index), hit tests, the handles around a
// point, the seam of a closed sub-path, moves and structural edits.
//
// Associated points: a move-to or line-to has its point at 0; a curve-to has
// its first control point at 0, its second at 1 and its end point at 2; a
// close-path has none. The main point of an element is the point of a
// move-to or line-to or the end point of a curve-to.
//
// Binded elements: in a sub-path whose last main point lies exactly on its
// start, the move-to and that last element show one visible point.
//
// No state of its own: queries read the path; the functions whose names begin
// with bezierPathBy / bezierPathWithout return a new path and leave theirs as
// it is; the move functions change the path's points in place (never its
// element count or kinds). -1 stands for "no element", the zero point for
// "no point"; out-of-range indexes give those answers.
namespace BezierPathEditIconsView {

using Kind = BezierPathElement;

// ---- Queries on elements ---------------------------------------------------------------

// Kind of the last element; ClosePath for an empty path.
Kind lastElement(const BezierPath& path);
// Kind of the element before the last; ClosePath with fewer than two elements.
Kind beforeLastElement(const BezierPath& path);
// Empty, or ending with close-path, move-to.
bool isClosed(const BezierPath& path);
// The main point of element i; *assPointIndex (when given) receives 0 or 2.
// A close-path has none: that is a caller's mistake, logged, answered with
// the zero point and -1.
QPointF mainPointForElementIndex(const BezierPath& path, qsizetype i, int* assPointIndex = nullptr);
// The addressed point: a move or line ignores the associated index; the zero
// point for a close-path or an index out of range.
QPointF pointAtIndex(const BezierPath& path, qsizetype i, int assPointIndex);
// The nearest move-to strictly before i (its point / its index).
QPointF previousMoveToPointForElementIndex(const BezierPath& path, qsizetype i);
qsizetype indexOfPreviousMoveToPointForElementIndex(const BezierPath& path, qsizetype i);
// The element just before the first close-path after i.
QPointF pointBeforeNextClosePathForElementIndex(const BezierPath& path, qsizetype i);
qsizetype indexOfElementBeforeNextClosePathForElementIndex(const BezierPath& path, qsizetype i);
// The first close-path at i or later.
qsizetype indexOfNextClosePathElementForElementIndex(const BezierPath& path, qsizetype i);
// Element i is a close-path whose closing segment has no length.
bool isElementClosePathWithZeroLengthAtIndex(const BezierPath& path, qsizetype i);
bool hasBindedPointForElementIndex(const BezierPath& path, qsizetype i);
qsizetype indexOfBindedElementForElementIndex(const BezierPath& path, qsizetype i);
// The handle opposite the control point (i, a) across a smooth main point:
// its element index (its associated index in *bindedAssPointIndex), or -1.
qsizetype indexOfBindedElementForElementIndex(const BezierPath& path, qsizetype i, int a,
                                              int* bindedAssPointIndex);

// A and B lie on opposite sides of the centre C, within 0.6 degrees of a line.
bool isPointsOpposite(const QPointF& a, const QPointF& b, const QPointF& c);

// ---- Lists ------------------------------------------------------------------------------

// Main points of every element but close-paths; a trailing move-to is left out
// unless withLastMoveTo. Nothing for an empty path.
std::optional<std::vector<QPointF>> mainPointsWithLastMoveTo(const BezierPath& path, bool withLastMoveTo);
// Every main point, with the handles of the selected points after theirs.
std::optional<std::vector<QPointF>> controlPointsForSelectedSet(const BezierPath& path, const IndexSet& selection);
// Every associated point in order.
std::optional<std::vector<QPointF>> controlPoints(const BezierPath& path);
// Draws the point markers (and the tail of a last curve) with the painter set
// up in path coordinates. With `within`, only the markers whose boxes meet
// that rectangle (path coordinates) are drawn: a caller that repaints part
// of a picture skips the rest.
void drawPointsWithTailPoint(const BezierPath& path, QPainter& painter, bool tailPoint,
                             const QRectF* within = nullptr);

// ---- Hit tests ---------------------------------------------------------------------------

// Whether `point` lies in the square of half side `accuracy` around `target`
// (lower and left edges inside, upper and right outside).
bool hitsPoint(const QPointF& point, const QPointF& target, double accuracy);

bool hitPoint(const BezierPath& path, const QPointF& point, double accuracy, bool includeAssPoints,
              qsizetype* elementIndex, int* assPointIndex);
bool hitMainPoint(const BezierPath& path, const QPointF& point, const IndexSet& elements, double accuracy,
                  qsizetype* elementIndex, int* assPointIndex);
bool hitAssPoint(const BezierPath& path, const QPointF& point, const IndexSet& elements, double accuracy,
                 qsizetype* elementIndex, int* assPointIndex);
// The main point hit (control points not candidates), or the point itself.
QPointF snapPoint(const BezierPath& path, const QPointF& point, double accuracy);

// ---- Building and editing ---------------------------------------------------------------

void addElement(BezierPath& path, Kind kind, const std::array<QPointF, 3>& points);
BezierPath bezierPathByReplacingElementAtIndex(const BezierPath& path, qsizetype i, Kind kind,
                                               const std::array<QPointF, 3>& points);
BezierPath bezierPathByReplacingElementAtIndex(const BezierPath& path, qsizetype i, Kind kind1,
                                               const std::array<QPointF, 3>& points1, Kind kind2,
                                               const std::array<QPointF, 3>& points2);
BezierPath bezierPathByRemovedElement(const BezierPath& path, qsizetype r);
BezierPath bezierPathByRemovedLastElement(const BezierPath& path);
BezierPath bezierPathWithoutElementsSet(const BezierPath& path, const IndexSet& elements);
// Without empty sub-paths, the trailing move-to on the first point; an equal
// path when nothing needs tidying.
BezierPath bezierPathWithoutUselessPoints(const BezierPath& path);
// The same outline rebuilt element by element through the path's own
// building rules, so no close-path follows a close-path and no sub-path
// lacks its move-to; then tidied.
BezierPath wellFormedPath(const BezierPath& path);

void moveElementIndex(BezierPath& path, qsizetype i, int assPointIndex, const QPointF& target);
void relativeMoveElementIndex(BezierPath& path, qsizetype i, int assPointIndex, const QPointF& offset);
void relativeMoveElementIndexSet(BezierPath& path, const IndexSet& elements, const QPointF& offset);

} // namespace BezierPathEditIconsView
