#pragma once

#include <QDebug>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <array>
#include <cstddef>
#include <vector>

class QPainter;

// The kinds of element a path is made of. A curve carries three points:
// the first control point, the second control point and the end point.
enum class BezierPathElement { MoveTo, LineTo, CurveTo, ClosePath };

// The points an element carries: 1 for a move or a line, 3 for a curve, none for a close.
int pointCount(BezierPathElement type);

enum class WindingRule { NonZero, EvenOdd };
enum class LineJoinStyle { Miter, Round, Bevel };
enum class LineCapStyle { Butt, Round, Square };

// An outline made of move-to, line-to, cubic curve-to and close-path elements
// with the settings used to fill and stroke it. The model keeps points in its
// own coordinates (origin bottom-left, y up); drawing flips them at the
// painter (see FlippedCoordinates.h).
//
// A value type: copies are independent, moves are cheap.
//
// Rules the rest of the application relies on:
// - Every sub-path begins with a move-to. Closing a sub-path appends a
//   close-path followed by a move-to back to the sub-path's start (the
//   trailing move-to), so a closed outline ends with close-path, move-to, and
//   the current point after a close is the start of the closed sub-path.
//   Closing again right after a close changes nothing.
// - A move-to appended directly after a move-to replaces it, so copying a path
//   element by element never doubles the trailing move-to.
// - A line-to or curve-to on a path without a current point is taken as a
//   move-to to its end point (and logged).
// - Points are finite. Elements or transforms that would bring NaN or
//   infinity into the path are refused (logged, path unchanged), so bounds,
//   flattening and hit tests never see them.
// - Line width, flatness, join, cap, miter limit and winding rule that were
//   never set on a path read the process-wide defaults at the time they are
//   asked for (line width 1, flatness 0.6, miter limit 10, butt cap, miter
//   join, non-zero rule until the application changes them at launch).
class BezierPath
{
public:
    // One element with its points; points beyond the element's count are
    // (0, 0).
    struct Element
    {
        BezierPathElement type = BezierPathElement::ClosePath;
        std::array<QPointF, 3> points{};

        // Same kind and exactly equal points (no tolerance, unlike QPointF's
        // own comparison).
        bool operator==(const Element& other) const;
        // The point the element ends at (the move or line point, the curve's
        // end point); (0, 0) for a close-path.
        QPointF endPoint() const;
    };

    BezierPath();

    static BezierPath bezierPathWithRect(const QRectF& rect);
    static BezierPath bezierPathWithOvalInRect(const QRectF& rect);
    static BezierPath bezierPathWithRoundedRect(const QRectF& rect, qreal xRadius, qreal yRadius);

    // Building.
    void moveTo(const QPointF& point);
    void lineTo(const QPointF& point);
    void curveTo(const QPointF& endPoint, const QPointF& controlPoint1, const QPointF& controlPoint2);
    void closePath();
    void removeAllPoints();

    // Appends another path's elements, optionally through a transform (the
    // settings of this path are kept).
    void appendPath(const BezierPath& path);
    void appendPath(const BezierPath& path, const QTransform& transform);
    // A closed rectangle: move to the rectangle's origin, then along the
    // width first (counter-clockwise for a rectangle of positive size).
    void appendRect(const QRectF& rect);
    // A closed ellipse inscribed in the rectangle, made of four curves
    // beginning at the right-hand end of the horizontal axis, counter-clockwise.
    void appendOval(const QRectF& rect);
    // A closed rectangle whose corners are quarter ellipses of the radii
    // (clamped to half the width and height); a plain rectangle when a radius
    // is not greater than 0.
    void appendRoundedRect(const QRectF& rect, qreal xRadius, qreal yRadius);
    // An arc of the circle around `center`, angles in degrees measured
    // counter-clockwise from the positive x axis (y up). Counter-clockwise from
    // start to end unless `clockwise`. Draws a line from the current point to
    // the start of the arc, or begins with a move-to when there is none.
    void appendArc(const QPointF& center, qreal radius, qreal startAngle, qreal endAngle,
                   bool clockwise = false);
    // A corner rounding: the arc of the given radius tangent to the line from
    // the current point to `point1` and to the line from `point1` to `point2`,
    // preceded by a line from the current point to the arc's start. When the
    // three points are collinear (or the radius is 0) a line to `point1` is
    // appended. Needs a current point; without one it does nothing but log.
    void appendArcFromPointToPoint(const QPointF& point1, const QPointF& point2, qreal radius);
    // An open polyline: a move-to to the first point and line-tos to the others.
    void appendPolygon(const std::vector<QPointF>& points);

    // Elements.
    bool isEmpty() const { return m_elements.empty(); }
    qsizetype elementCount() const { return qsizetype(m_elements.size()); }
    // The kind of element at `index` and, when `points` is not null, its
    // points written into points[0..2] (one for move and line, three for a
    // curve in the order control 1, control 2, end; none for a close). Out of
    // range: logs and answers ClosePath without writing points.
    BezierPathElement elementAt(qsizetype index, QPointF* points = nullptr) const;
    // The element with its points; out of range: logs and answers a close-path.
    Element element(qsizetype index) const;
    const std::vector<Element>& elements() const { return m_elements; }
    // Replaces the points of the element at `index` (as many as the element
    // has, same order as elementAt). Out of range or non-finite points: logs
    // and changes nothing.
    void setAssociatedPoints(qsizetype index, const QPointF* points);
    // Where the next element starts: the end point of the last element (after
    // a close, the trailing move-to's point, the start of the closed
    // sub-path). (0, 0), with a warning, when the path is empty.
    QPointF currentPoint() const;
    bool hasCurrentPoint() const { return !m_elements.empty(); }

    // Settings.
    WindingRule windingRule() const;
    void setWindingRule(WindingRule rule);
    qreal lineWidth() const;
    void setLineWidth(qreal width);
    LineJoinStyle lineJoinStyle() const;
    void setLineJoinStyle(LineJoinStyle style);
    LineCapStyle lineCapStyle() const;
    void setLineCapStyle(LineCapStyle style);
    qreal miterLimit() const;
    void setMiterLimit(qreal limit);
    // The largest distance allowed between a curve and the lines that replace
    // it when the path is flattened.
    qreal flatness() const;
    void setFlatness(qreal flatness);
    // Dash lengths (on, off, on, ...) in path units, and the distance into
    // the pattern at which stroking starts. An empty pattern strokes solid.
    const std::vector<qreal>& lineDashPattern() const { return m_dashPattern; }
    qreal lineDashPhase() const { return m_dashPhase; }
    void setLineDash(const std::vector<qreal>& pattern, qreal phase);

    // Process-wide defaults for the settings of paths that never set their
    // own. Thread-safe.
    static WindingRule defaultWindingRule();
    static void setDefaultWindingRule(WindingRule rule);
    static qreal defaultLineWidth();
    static void setDefaultLineWidth(qreal width);
    static LineJoinStyle defaultLineJoinStyle();
    static void setDefaultLineJoinStyle(LineJoinStyle style);
    static LineCapStyle defaultLineCapStyle();
    static void setDefaultLineCapStyle(LineCapStyle style);
    static qreal defaultMiterLimit();
    static void setDefaultMiterLimit(qreal limit);
    static qreal defaultFlatness();
    static void setDefaultFlatness(qreal flatness);

    // Geometry.
    // Tight bounds of what the path draws: end points and the extrema of the
    // curves (control points that the curve does not reach are left out). A
    // null QRectF for an empty path.
    QRectF bounds() const;
    // Bounds of all points including curve control points; null when empty.
    QRectF controlPointBounds() const;

    // A copy (same settings) whose curves are replaced by line-tos lying
    // within flatness() of the curve; each replaced curve ends exactly on its
    // end point.
    BezierPath bezierPathByFlatteningPath() const;
    // The flattened path as one point list per sub-path that draws something
    // (a lone move-to gives none). A closed sub-path does not repeat its first
    // point at the end; open ones are listed as they are (filling closes them).
    std::vector<std::vector<QPointF>> flattenedPolygons() const;

    // Every sub-path traversed backwards, sub-paths in the same order; a
    // closed sub-path stays closed. Same settings.
    BezierPath bezierPathByReversingPath() const;

    void transformUsingAffineTransform(const QTransform& transform);
    BezierPath transformed(const QTransform& transform) const;

    // Whether the point lies inside the filled area under the path's winding
    // rule (open sub-paths count as closed), tested on the flattened path.
    bool containsPoint(const QPointF& point) const;

    // Drawing, in the painter's current coordinates (set the painter up with
    // FlippedCoordinates to draw model coordinates). fill uses the painter's
    // brush and the winding rule; stroke uses the painter's pen colour/brush
    // with this path's width, join, cap and miter limit; addClip intersects
    // the painter's clip with the filled area.
    void fill(QPainter& painter) const;
    void stroke(QPainter& painter) const;
    void addClip(QPainter& painter) const;

    // Conversion for drawing. The fill rule follows the winding rule.
    QPainterPath toQPainterPath() const;
    // QPainterPath has no close element: a sub-path of more than one element
    // that ends on its starting point is read as closed (a final line back to
    // the start becomes the close-path itself). Even-odd fill reads as the
    // even-odd rule, winding fill as non-zero.
    static BezierPath fromQPainterPath(const QPainterPath& path);

    // Equality by elements: same kinds, exactly equal points. Settings are
    // not compared.
    bool operator==(const BezierPath& other) const;
    bool operator!=(const BezierPath& other) const { return !(*this == other); }
    // A hash consistent with operator==.
    size_t hash() const;

private:
    enum SettingFlag : quint8 {
        HasWindingRule = 1 << 0,
        HasLineWidth = 1 << 1,
        HasLineJoin = 1 << 2,
        HasLineCap = 1 << 3,
        HasMiterLimit = 1 << 4,
        HasFlatness = 1 << 5,
    };

    bool appendElement(BezierPathElement type, const QPointF* points);
    qsizetype lastMoveIndex() const;

    std::vector<Element> m_elements;
    std::vector<qreal> m_dashPattern;
    qreal m_dashPhase = 0.0;
    qreal m_lineWidth = 1.0;
    qreal m_miterLimit = 10.0;
    qreal m_flatness = 0.6;
    WindingRule m_windingRule = WindingRule::NonZero;
    LineJoinStyle m_lineJoin = LineJoinStyle::Miter;
    LineCapStyle m_lineCap = LineCapStyle::Butt;
    quint8 m_setFlags = 0;
};

QDebug operator<<(QDebug debug, const BezierPath& path);
QDebug operator<<(QDebug debug, BezierPathElement element);

inline size_t qHash(const BezierPath& path, size_t seed = 0) { return path.hash() ^ seed; }
