/*
 * Inspects and edits a path element by element: it finds end points, control points and their
 * partners across a sub-path's seam, hit-tests and draws the point markers, and removes, replaces
 * or moves elements. A curve stores its two control points at 0 and 1 and its end at 2; moves and
 * lines store their one point at 0. Functions returning a path rebuild it by appending to an
 * emptied copy, while the move functions change the given path in place. A closed path is expected
 * to end in a close-path followed by a move-to, and many branches exist to handle that trailing
 * move. Index searches answer -1 when they find nothing.
 */
#include "Sources/Foundation/BezierPathEditIconsView.h"

#include "Sources/Foundation/GraphicsContextAdditions.h"

#include <QColor>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

Q_LOGGING_CATEGORY(lcEditIconsPath, "glyphex.foundation.editicons")

namespace BezierPathEditIconsView {

namespace {

const BezierPath::Element kEditIconsNoElement{};

qsizetype editCount(const BezierPath& path) { return path.elementCount(); }

bool editInRange(const BezierPath& path, qsizetype i) { return i >= 0 && i < path.elementCount(); }

// An index out of range gives a shared default element, so neighbours at i - 1 and i + 1 can be
// looked up without a check first. That element has a type too, which is why callers that depend
// on the type also ask editInRange.
const BezierPath::Element& editElement(const BezierPath& path, qsizetype i)
{
    return editInRange(path, i) ? path.elements()[size_t(i)] : kEditIconsNoElement;
}

Kind editKind(const BezierPath& path, qsizetype i) { return editElement(path, i).type; }

bool editIsSegment(Kind kind) { return kind == Kind::LineTo || kind == Kind::CurveTo; }

// The angle, in degrees within [0, 360), from the point towards the centre.
double editDirection(const QPointF& p, const QPointF& c)
{
    if (p == c)
        return 0;
    // Horizontal and vertical directions are returned as exact numbers, free of rounding from the
    // arc tangent.
    if (p.y() == c.y())
        return p.x() < c.x() ? 0 : 180;
    if (p.x() == c.x())
        return c.y() > p.y() ? 90 : 270;
    // The arc tangent lies between -180 and 180, so a full turn is added and taken off again where
    // it is too much: -90 becomes 270, while 45 becomes 405 and then 45. A tiny negative angle
    // that rounds up to 360 ends as 0, which keeps the range half-open.
    double angle = std::atan2(c.y() - p.y(), c.x() - p.x()) * 360.0 / (2.0 * std::numbers::pi);
    if (angle < 360)
        angle += 360;
    if (angle >= 360)
        angle -= 360;
    return angle;
}

void editAppendCopy(BezierPath& out, const BezierPath::Element& element)
{
    addElement(out, element.type, element.points);
}

// Starts from a copy instead of a new path, so the settings that removeAllPoints leaves alone
// carry over to the rebuilt path.
BezierPath editEmptyCopy(const BezierPath& path)
{
    BezierPath out = path;
    out.removeAllPoints();
    return out;
}

} // namespace

// ---- Queries -----------------------------------------------------------------------------

Kind lastElement(const BezierPath& path)
{
    return path.isEmpty() ? Kind::ClosePath : path.elements().back().type;
}

Kind beforeLastElement(const BezierPath& path)
{
    return editCount(path) < 2 ? Kind::ClosePath : editKind(path, editCount(path) - 2);
}

// An empty path counts as closed, and so does a lone move-to, because beforeLastElement answers
// close-path when there are fewer than two elements. A path whose last element is the close-path
// itself does not count: the move-to after it is required.
bool isClosed(const BezierPath& path)
{
    return path.isEmpty() || (lastElement(path) == Kind::MoveTo && beforeLastElement(path) == Kind::ClosePath);
}

// The main point is where the element ends. A close-path has none and gives the origin, which
// could also be a real point, so callers filter close-paths out first or check for the index -1.
QPointF mainPointForElementIndex(const BezierPath& path, qsizetype i, int* assPointIndex)
{
    const BezierPath::Element& element = editElement(path, i);
    if (!editInRange(path, i) || element.type == Kind::ClosePath) {
        qCWarning(lcEditIconsPath) << "Element" << i << "has no main point (a close-path or out of range)";
        if (assPointIndex)
            *assPointIndex = -1;
        return {};
    }
    const int index = element.type == Kind::CurveTo ? 2 : 0;
    if (assPointIndex)
        *assPointIndex = index;
    return element.points[size_t(index)];
}

// The point index matters for curves alone; a move or a line returns its one point whatever index
// is passed. A curve asked for an index outside 0 to 2 gives the origin.
QPointF pointAtIndex(const BezierPath& path, qsizetype i, int assPointIndex)
{
    const BezierPath::Element& element = editElement(path, i);
    switch (element.type) {
    case Kind::MoveTo:
    case Kind::LineTo:
        return element.points[0];
    case Kind::CurveTo:
        return assPointIndex >= 0 && assPointIndex <= 2 ? element.points[size_t(assPointIndex)] : QPointF();
    case Kind::ClosePath:
        break;
    }
    return {};
}

qsizetype indexOfPreviousMoveToPointForElementIndex(const BezierPath& path, qsizetype i)
{
    if (i <= 0 || i >= editCount(path))
        return -1;
    // The search begins before i, so a move-to at i finds the start of the sub-path before it, not
    // itself.
    for (qsizetype k = i - 1; k >= 0; --k)
        if (editKind(path, k) == Kind::MoveTo)
            return k;
    return -1;
}

QPointF previousMoveToPointForElementIndex(const BezierPath& path, qsizetype i)
{
    const qsizetype k = indexOfPreviousMoveToPointForElementIndex(path, i);
    return k < 0 ? QPointF() : editElement(path, k).points[0];
}

qsizetype indexOfElementBeforeNextClosePathForElementIndex(const BezierPath& path, qsizetype i)
{
    if (i < 0 || i >= editCount(path))
        return -1;
    // Looking from i + 1 on means the answer can be i itself: in move, line, line, close, both
    // element 0 and element 2 give 2.
    for (qsizetype j = i + 1; j < editCount(path); ++j)
        if (editKind(path, j) == Kind::ClosePath)
            return j - 1;
    return -1;
}

QPointF pointBeforeNextClosePathForElementIndex(const BezierPath& path, qsizetype i)
{
    if (i < 0 || i >= editCount(path))
        return {};
    // Unlike the index search above, this one starts at i, so asking on a close-path gives the
    // point just before it. Two close-paths in a row have no point between them and give the
    // origin.
    for (qsizetype j = i; j < editCount(path); ++j)
        if (editKind(path, j) == Kind::ClosePath)
            return j > 0 && editKind(path, j - 1) != Kind::ClosePath ? mainPointForElementIndex(path, j - 1)
                                                                      : QPointF();
    return {};
}

qsizetype indexOfNextClosePathElementForElementIndex(const BezierPath& path, qsizetype i)
{
    // The last index is turned away before the search: with a close-path at 3 in a path of four
    // elements, element 2 gives 3 but element 3 gives -1.
    if (i < 0 || i >= editCount(path) - 1)
        return -1;
    for (qsizetype j = i; j < editCount(path); ++j)
        if (editKind(path, j) == Kind::ClosePath)
            return j;
    return -1;
}

bool isElementClosePathWithZeroLengthAtIndex(const BezierPath& path, qsizetype i)
{
    if (i <= 0 || editKind(path, i) != Kind::ClosePath || !editInRange(path, i))
        return false;
    const qsizetype start = indexOfPreviousMoveToPointForElementIndex(path, i);
    if (start < 0 || editKind(path, i - 1) == Kind::ClosePath)
        return false;
    // The closing edge has no length when the last drawn point already lies on the start of the
    // sub-path. QPointF compares with a small tolerance, so tiny rounding differences still count
    // as equal.
    return editElement(path, start).points[0] == mainPointForElementIndex(path, i - 1);
}

// Tells whether an end point coincides with the one on the other side of the seam. A move-to is
// compared with the last element before the next close-path, a line or curve with the start of its
// own sub-path. With move A, line B, line C, line A, close, elements 0 and 3 are such a pair and
// the others are not.
bool hasBindedPointForElementIndex(const BezierPath& path, qsizetype i)
{
    if (!editInRange(path, i))
        return false;
    switch (editKind(path, i)) {
    case Kind::MoveTo: {
        const qsizetype e = indexOfElementBeforeNextClosePathForElementIndex(path, i);
        if (e < 0 || editKind(path, e) == Kind::ClosePath)
            return false;
        return mainPointForElementIndex(path, e) == editElement(path, i).points[0];
    }
    case Kind::LineTo:
    case Kind::CurveTo: {
        const qsizetype start = indexOfPreviousMoveToPointForElementIndex(path, i);
        return start >= 0 && mainPointForElementIndex(path, i) == editElement(path, start).points[0];
    }
    case Kind::ClosePath:
        break;
    }
    return false;
}

qsizetype indexOfBindedElementForElementIndex(const BezierPath& path, qsizetype i)
{
    if (!hasBindedPointForElementIndex(path, i))
        return -1;
    const qsizetype partner = editKind(path, i) == Kind::MoveTo
                                  ? indexOfElementBeforeNextClosePathForElementIndex(path, i)
                                  : indexOfPreviousMoveToPointForElementIndex(path, i);
    // A move-to directly followed by a close-path finds itself as the element before the close;
    // that is no pair.
    return partner == i ? -1 : partner;
}

// Finds the control point on the far side of the end point that control point a belongs to,
// provided the two handles lie opposite each other. The output index is written only on success.
// In move, curve, curve, close that ends on its start, point 0 of element 1 and point 1 of element
// 2 find each other across the seam.
qsizetype indexOfBindedElementForElementIndex(const BezierPath& path, qsizetype i, int a,
                                              int* bindedAssPointIndex)
{
    if (editKind(path, i) != Kind::CurveTo || !editInRange(path, i))
        return -1;
    const BezierPath::Element& element = editElement(path, i);
    auto found = [&](qsizetype index, int ass) {
        if (bindedAssPointIndex)
            *bindedAssPointIndex = ass;
        return index;
    };
    // The first curve of a sub-path has no curve before it, so its partner is the second control
    // point of the curve that ends the sub-path, as long as that curve ends on the start point.
    // With one closed curve this is the same element.
    if (a == 0 && editKind(path, i - 1) == Kind::MoveTo && i >= 1) {
        const qsizetype e = indexOfElementBeforeNextClosePathForElementIndex(path, i);
        if (e == -1 || editKind(path, e) != Kind::CurveTo)
            return -1;
        const BezierPath::Element& end = editElement(path, e);
        if (editElement(path, i - 1).points[0] != end.points[2])
            return -1;
        return isPointsOpposite(element.points[0], end.points[1], end.points[2]) ? found(e, 1) : -1;
    }
    // The same seam from the other side: the curve before the close-path looks to the first
    // control point of the curve after the move-to. This has to come before the plain case below,
    // which would see the close-path and give up.
    if (a == 1 && editInRange(path, i + 1) && editKind(path, i + 1) == Kind::ClosePath) {
        const qsizetype m = indexOfPreviousMoveToPointForElementIndex(path, i);
        if (m == -1 || editKind(path, m + 1) != Kind::CurveTo)
            return -1;
        if (element.points[2] != editElement(path, m).points[0])
            return -1;
        return isPointsOpposite(element.points[1], editElement(path, m + 1).points[0], element.points[2])
                   ? found(m + 1, 0)
                   : -1;
    }
    if (a == 1) {
        if (!editInRange(path, i + 1) || editKind(path, i + 1) != Kind::CurveTo)
            return -1;
        return isPointsOpposite(element.points[1], editElement(path, i + 1).points[0], element.points[2])
                   ? found(i + 1, 0)
                   : -1;
    }
    // Inside a sub-path the partner is simply the second control point of the curve before.
    if (a == 0) {
        if (i < 1 || editKind(path, i - 1) != Kind::CurveTo)
            return -1;
        const BezierPath::Element& previous = editElement(path, i - 1);
        return isPointsOpposite(element.points[0], previous.points[1], previous.points[2]) ? found(i - 1, 1) : -1;
    }
    return -1;
}

bool isPointsOpposite(const QPointF& a, const QPointF& b, const QPointF& c)
{
    // Both directions run towards c, so opposite handles differ by half a turn; the handle lengths
    // play no part. Directions of 10 and 190.5 give -180.5, wrapped to 179.5, which is 0.5 from
    // 180 and passes; 10 and 191 give 179 and fail.
    double d = editDirection(a, c) - editDirection(b, c);
    if (d < 360)
        d += 360;
    if (d >= 360)
        d -= 360;
    return std::abs(d - 180) < 0.6;
}

// ---- Lists -------------------------------------------------------------------------------

std::optional<std::vector<QPointF>> mainPointsWithLastMoveTo(const BezierPath& path, bool withLastMoveTo)
{
    // An empty path gives no list at all, whereas a path that holds just a move-to can give a list
    // without points.
    if (path.isEmpty())
        return std::nullopt;
    std::vector<QPointF> points;
    const qsizetype count = editCount(path);
    for (qsizetype i = 0; i < count; ++i) {
        const Kind kind = editKind(path, i);
        if (kind == Kind::ClosePath)
            continue;
        if (!withLastMoveTo && i == count - 1 && kind == Kind::MoveTo)
            continue;
        points.push_back(mainPointForElementIndex(path, i));
    }
    return points;
}

// Collects the main point of each element and, around the selected ones, the control points on
// both sides. In move, curve, curve, close with element 2 selected, that is three main points,
// point 1 of element 2 and, across the seam, point 0 of element 1.
std::optional<std::vector<QPointF>> controlPointsForSelectedSet(const BezierPath& path, const IndexSet& selection)
{
    if (path.isEmpty())
        return std::nullopt;
    std::vector<QPointF> points;
    const qsizetype count = editCount(path);
    for (qsizetype i = 0; i < count; ++i) {
        const BezierPath::Element& element = editElement(path, i);
        if (element.type == Kind::ClosePath)
            continue;
        points.push_back(mainPointForElementIndex(path, i));
        if (!selection.contains(i))
            continue;
        if (element.type == Kind::CurveTo)
            points.push_back(element.points[1]);
        // The handle leaving a point is stored in the next element, not in its own. Before a
        // close-path the next segment is the first one after the sub-path's move-to.
        const Kind next = editKind(path, i + 1);
        if (editInRange(path, i + 1) && next == Kind::CurveTo) {
            points.push_back(editElement(path, i + 1).points[0]);
        } else if (editInRange(path, i + 1) && next == Kind::ClosePath) {
            const qsizetype start = indexOfPreviousMoveToPointForElementIndex(path, i + 1);
            if (start >= 0 && editKind(path, start + 1) == Kind::CurveTo)
                points.push_back(editElement(path, start + 1).points[0]);
        }
        // The handle arriving at the start point belongs to the last curve before the close-path,
        // so it has to be fetched from the far end.
        if (element.type == Kind::MoveTo) {
            const qsizetype end = indexOfElementBeforeNextClosePathForElementIndex(path, i);
            if (end >= 0 && editKind(path, end) == Kind::CurveTo)
                points.push_back(editElement(path, end).points[1]);
        }
    }
    return points;
}

std::optional<std::vector<QPointF>> controlPoints(const BezierPath& path)
{
    if (path.isEmpty())
        return std::nullopt;
    std::vector<QPointF> points;
    for (const BezierPath::Element& element : path.elements())
        for (int k = 0; k < pointCount(element.type); ++k)
            points.push_back(element.points[size_t(k)]);
    return points;
}

void drawPointsWithTailPoint(const BezierPath& path, QPainter& painter, bool tailPoint, const QRectF* within)
{
    std::vector<QRectF> squares;
    std::vector<QRectF> circles;
    QPainterPath tail;
    const qsizetype count = editCount(path);
    // The pixel centres, with the painter's transformation worked out once.
    const QTransform toDevice = GraphicsContextAdditions::currentTransform(painter);
    bool invertible = false;
    const QTransform fromDevice = toDevice.inverted(&invertible);
    // Moves the marker's centre to the middle of the device pixel it falls in, then maps it back:
    // a device x of 10.3 becomes 10.5. This keeps marker edges equally sharp wherever the point
    // lies. When the transformation has no inverse, the point is used as it is. The side is in the
    // painter's own units, so markers scale with the view.
    auto box = [&](const QPointF& point, qreal side) {
        QPointF centre = point;
        const QPointF device = toDevice.map(point);
        if (invertible && std::isfinite(device.x()) && std::isfinite(device.y()))
            centre = fromDevice.map(QPointF(std::floor(device.x()) + 0.5, std::floor(device.y()) + 0.5));
        return QRectF(centre - QPointF(side / 2, side / 2), QSizeF(side, side));
    };
    squares.reserve(size_t(count));
    // A marker's box with its line and its antialiased edge.
    const QRectF reach = within ? within->adjusted(-5, -5, 5, 5) : QRectF();
    auto wanted = [&](const QPointF& point) { return !within || reach.contains(point); };
    for (qsizetype i = 0; i < count; ++i) {
        const BezierPath::Element& element = editElement(path, i);
        switch (element.type) {
        case Kind::MoveTo:
            // A closing move-to is marked only on request, since in a closed path it marks no
            // segment end of its own.
            if (i == count - 1 && !tailPoint)
                break;
            if (wanted(element.points[0]))
                squares.push_back(box(element.points[0], 6));
            break;
        case Kind::LineTo:
            if (wanted(element.points[0]))
                squares.push_back(box(element.points[0], 6));
            break;
        case Kind::CurveTo:
            if (wanted(element.points[2]))
                circles.push_back(box(element.points[2], 6));
            break;
        case Kind::ClosePath:
            break;
        }
    }
    // An open end on a curve shows where the handle of a smooth continuation would lie: the last
    // control point mirrored through the end. With the end at (10, 10) and the control point at
    // (7, 10) the mirror is (13, 10). This depends on neither tailPoint nor the visible rectangle.
    if (lastElement(path) == Kind::CurveTo && count > 0) {
        const BezierPath::Element& last = path.elements().back();
        const QPointF mirror = 2 * last.points[2] - last.points[1];
        tail.addEllipse(box(mirror, 6));
        tail.moveTo(last.points[2]);
        tail.lineTo(mirror);
    }
    painter.save();
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.8f));
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0.5f, 1), 0.5));
    if (!squares.empty())
        painter.drawRects(squares.data(), int(squares.size()));
    for (const QRectF& circle : circles)
        painter.drawEllipse(circle);
    if (!tail.isEmpty()) {
        QColor blue(Qt::blue);
        blue.setAlphaF(0.5f);
        painter.setBrush(blue);
        painter.setPen(QPen(blue, 1.0));
        painter.drawPath(tail);
    }
    painter.restore();
}

// ---- Hit tests -----------------------------------------------------------------------------

bool hitsPoint(const QPointF& point, const QPointF& target, double accuracy)
{
    // The target area is a half-open square: with a target x of 10 and an accuracy of 3, 7 hits
    // and 13 misses.
    return point.x() >= target.x() - accuracy && point.x() < target.x() + accuracy
           && point.y() >= target.y() - accuracy && point.y() < target.y() + accuracy;
}

// Control points are tried in a pass of their own before the main points, so a handle lying over
// an end point can still be grabbed. Both passes run from the back, letting the later element win
// where points overlap. The outputs are written only on a hit.
bool hitPoint(const BezierPath& path, const QPointF& point, double accuracy, bool includeAssPoints,
              qsizetype* elementIndex, int* assPointIndex)
{
    const qsizetype count = editCount(path);
    auto report = [&](qsizetype i, int a) {
        if (elementIndex)
            *elementIndex = i;
        if (assPointIndex)
            *assPointIndex = a;
        return true;
    };
    if (includeAssPoints) {
        for (qsizetype i = count - 1; i >= 0; --i) {
            const BezierPath::Element& element = editElement(path, i);
            if (element.type != Kind::CurveTo)
                continue;
            if (hitsPoint(point, element.points[0], accuracy))
                return report(i, 0);
            if (hitsPoint(point, element.points[1], accuracy))
                return report(i, 1);
        }
    }
    for (qsizetype i = count - 1; i >= 0; --i) {
        const BezierPath::Element& element = editElement(path, i);
        switch (element.type) {
        case Kind::LineTo:
            if (hitsPoint(point, element.points[0], accuracy))
                return report(i, 0);
            break;
        case Kind::MoveTo:
            // The trailing move-to is passed over, because in a closed path it lies on a
            // sub-path's start and would be reported in place of the real start element.
            if (i != count - 1 && hitsPoint(point, element.points[0], accuracy))
                return report(i, 0);
            break;
        case Kind::CurveTo:
            if (hitsPoint(point, element.points[2], accuracy))
                return report(i, 2);
            break;
        case Kind::ClosePath:
            break;
        }
    }
    return false;
}

bool hitMainPoint(const BezierPath& path, const QPointF& point, const IndexSet& elements, double accuracy,
                  qsizetype* elementIndex, int* assPointIndex)
{
    // Only the given elements are tried, from the back, and indices that no longer fit the path
    // are skipped. Unlike in hitPoint, a trailing move-to can be hit here if it is in the set.
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        const qsizetype i = *it;
        if (!editInRange(path, i) || editKind(path, i) == Kind::ClosePath)
            continue;
        int a = 0;
        const QPointF main = mainPointForElementIndex(path, i, &a);
        if (hitsPoint(point, main, accuracy)) {
            if (elementIndex)
                *elementIndex = i;
            if (assPointIndex)
                *assPointIndex = a;
            return true;
        }
    }
    return false;
}

// Tests the handles around the given elements, the same neighbours that
// controlPointsForSelectedSet collects. The element reported is the one that stores the control
// point, not the selected one: with element 0 given in move, curve, curve, close, a hit is either
// point 1 of element 2 or point 0 of element 1.
bool hitAssPoint(const BezierPath& path, const QPointF& point, const IndexSet& elements, double accuracy,
                 qsizetype* elementIndex, int* assPointIndex)
{
    auto report = [&](qsizetype i, int a) {
        if (elementIndex)
            *elementIndex = i;
        if (assPointIndex)
            *assPointIndex = a;
        return true;
    };
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        const qsizetype i = *it;
        if (!editInRange(path, i) || editKind(path, i) == Kind::ClosePath)
            continue;
        if (editKind(path, i) == Kind::MoveTo) {
            const qsizetype c = indexOfNextClosePathElementForElementIndex(path, i);
            if (c > 0 && editKind(path, c - 1) == Kind::CurveTo
                && hitsPoint(point, editElement(path, c - 1).points[1], accuracy))
                return report(c - 1, 1);
        }
        if (editInRange(path, i + 1)) {
            // Past the close-path the sub-path goes on at its start, so the leaving handle is the
            // first control point of the segment after the move-to.
            if (editKind(path, i + 1) == Kind::ClosePath) {
                const qsizetype k = indexOfPreviousMoveToPointForElementIndex(path, i + 1);
                if (k >= 0 && editKind(path, k + 1) == Kind::CurveTo
                    && hitsPoint(point, editElement(path, k + 1).points[0], accuracy))
                    return report(k + 1, 0);
            } else if (editKind(path, i + 1) == Kind::CurveTo
                       && hitsPoint(point, editElement(path, i + 1).points[0], accuracy)) {
                return report(i + 1, 0);
            }
        }
        if (editKind(path, i) == Kind::CurveTo && hitsPoint(point, editElement(path, i).points[1], accuracy))
            return report(i, 1);
    }
    return false;
}

QPointF snapPoint(const BezierPath& path, const QPointF& point, double accuracy)
{
    qsizetype i = -1;
    int a = -1;
    // Control points are left out of the search, so a point snaps to main points only; without a
    // hit it comes back unchanged.
    if (hitPoint(path, point, accuracy, false, &i, &a))
        return mainPointForElementIndex(path, i);
    return point;
}

// ---- Building and editing -----------------------------------------------------------------

void addElement(BezierPath& path, Kind kind, const std::array<QPointF, 3>& points)
{
    switch (kind) {
    case Kind::MoveTo:
        path.moveTo(points[0]);
        break;
    case Kind::LineTo:
        path.lineTo(points[0]);
        break;
    case Kind::CurveTo:
        // The storage order is control, control, end, but curveTo takes the end first; the indices
        // are reordered here.
        path.curveTo(points[2], points[0], points[1]);
        break;
    case Kind::ClosePath:
        path.closePath();
        break;
    }
}

BezierPath bezierPathByReplacingElementAtIndex(const BezierPath& path, qsizetype i, Kind kind,
                                               const std::array<QPointF, 3>& points)
{
    BezierPath out = editEmptyCopy(path);
    for (qsizetype k = 0; k < editCount(path); ++k) {
        if (k != i) {
            editAppendCopy(out, editElement(path, k));
            continue;
        }
        addElement(out, kind, points);
        // Replacing a close-path puts the new element in front of it and closes again, so the
        // sub-path stays closed.
        if (editKind(path, k) == Kind::ClosePath)
            out.closePath();
    }
    return out;
}

// One element becomes two, so the elements behind it move up by one index. An index outside the
// path leaves the copy with the same elements.
BezierPath bezierPathByReplacingElementAtIndex(const BezierPath& path, qsizetype i, Kind kind1,
                                               const std::array<QPointF, 3>& points1, Kind kind2,
                                               const std::array<QPointF, 3>& points2)
{
    BezierPath out = editEmptyCopy(path);
    for (qsizetype k = 0; k < editCount(path); ++k) {
        if (k != i) {
            editAppendCopy(out, editElement(path, k));
            continue;
        }
        addElement(out, kind1, points1);
        addElement(out, kind2, points2);
    }
    return out;
}

// Takes out one element and repairs its surroundings so that the rest still joins up. What happens
// depends on the element and on the one after it, which is sometimes absorbed by stepping i once
// more. An index outside the path, or the trailing move-to of a closed path, gives the path back
// unchanged.
BezierPath bezierPathByRemovedElement(const BezierPath& path, qsizetype r)
{
    const qsizetype count = editCount(path);
    if (r < 0 || r >= count || (r == count - 1 && isClosed(path)))
        return path;
    BezierPath out = editEmptyCopy(path);
    for (qsizetype i = 0; i < count; ++i) {
        const BezierPath::Element& element = editElement(path, i);
        if (i != r) {
            editAppendCopy(out, element);
            continue;
        }
        const Kind next = i + 1 < count ? editKind(path, i + 1) : Kind::ClosePath;
        const bool hasNext = i + 1 < count;
        switch (element.type) {
        case Kind::MoveTo:
            if (!hasNext)
                break;
            // The sub-path now starts where its first segment ended, and that segment is used up:
            // move A, line B, line C becomes move B, line C.
            if (next == Kind::CurveTo || next == Kind::LineTo) {
                out.moveTo(mainPointForElementIndex(path, i + 1));
                ++i;
            }
            break;
        case Kind::LineTo: {
            // In a closed sub-path of one or two segments, removing its first line would leave
            // nothing with an area. For move, line, line, close with r = 1, e is 2 and the copying
            // resumes after element 3, leaving the move-to alone.
            const qsizetype e = indexOfElementBeforeNextClosePathForElementIndex(path, r);
            if (r > 0 && editKind(path, r - 1) == Kind::MoveTo && e != -1 && e - r < 2) {
                i = e + 1; // the line, what follows it and the close-path go
                break;
            }
            // The curve after the removed line has lost its starting point, so it is replaced by a
            // straight line to its end.
            if (hasNext && next == Kind::CurveTo) {
                out.lineTo(editElement(path, i + 1).points[2]);
                ++i;
            }
            break;
        }
        case Kind::CurveTo:
            // Removing the last curve of a closed sub-path takes away the seam point, so the seam
            // moves on to the end of the first segment. With start A, curves to B, C and back to
            // A, removing the last one draws a curve from C to B and makes B the new start. It
            // leaves C by the removed curve's first handle and reaches B by the first segment's
            // second handle, or straight onto B if that segment was a line.
            if (hasNext && next == Kind::ClosePath) {
                const qsizetype m = indexOfPreviousMoveToPointForElementIndex(path, r);
                const qsizetype k = m + 1;
                if (m < 0 || !editIsSegment(editKind(path, k)))
                    break;
                const BezierPath::Element& first = editElement(path, k);
                const QPointF start = mainPointForElementIndex(path, k);
                const QPointF control2 = first.type == Kind::LineTo ? start : first.points[1];
                out.curveTo(start, element.points[0], control2);
                // The old first segment turns into the new start, since the curve just added
                // covers its stretch. This relies on the elements before r having been copied one
                // for one, so that k names the same segment in out as in path.
                out = bezierPathByReplacingElementAtIndex(out, k, Kind::MoveTo, {start, QPointF(), QPointF()});
            } else if (hasNext && next == Kind::CurveTo) {
                // Two curves merge into one that keeps the outer handles: the first control point
                // of the removed curve and the second of the following one.
                const BezierPath::Element& following = editElement(path, i + 1);
                out.curveTo(following.points[2], element.points[0], following.points[1]);
                ++i;
            }
            break;
        case Kind::ClosePath:
            break;
        }
    }
    return out;
}

BezierPath bezierPathByRemovedLastElement(const BezierPath& path)
{
    // An empty path passes -1 and a closed path its trailing move-to; both come back unchanged.
    return bezierPathByRemovedElement(path, editCount(path) - 1);
}

BezierPath bezierPathWithoutElementsSet(const BezierPath& path, const IndexSet& elements)
{
    // Works on a second set, so that erasing does not disturb the walk over the original one.
    IndexSet pruned = elements;
    const qsizetype count = editCount(path);
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        const qsizetype i = *it;
        // A trailing move-to is never removed by itself, as it only follows the sub-path before
        // it.
        if (i == count - 1 && editKind(path, i) == Kind::MoveTo) {
            pruned.erase(i);
            continue;
        }
        if (editIsSegment(editKind(path, i)) && editInRange(path, i + 1)
            && editKind(path, i + 1) == Kind::ClosePath) {
            // When the start of a closed sub-path and its last segment are both chosen, the start
            // is spared: removing both would take two steps out of the outline around the same
            // seam.
            const qsizetype start = indexOfPreviousMoveToPointForElementIndex(path, i);
            if (start >= 0 && pruned.contains(start) && pruned.contains(i))
                pruned.erase(start);
        }
    }
    BezierPath out = path;
    // Goes from the back, because taking out an element shifts those behind it, and they have been
    // dealt with by then.
    for (auto it = pruned.rbegin(); it != pruned.rend(); ++it)
        out = bezierPathByRemovedElement(out, *it);
    return out;
}

BezierPath bezierPathWithoutUselessPoints(const BezierPath& path)
{
    const qsizetype count = editCount(path);
    if (count < 2)
        return path;
    // A close-path, move-to, close-path sequence holds a sub-path without any segment; the second
    // and third elements add nothing to the outline.
    auto emptyRunAt = [&](qsizetype i) {
        return i + 2 < count && editKind(path, i) == Kind::ClosePath && editKind(path, i + 1) == Kind::MoveTo
               && editKind(path, i + 2) == Kind::ClosePath;
    };
    const bool leadingEmpty =
        count >= 3 && editKind(path, 0) == Kind::MoveTo && editKind(path, 1) == Kind::ClosePath;
    bool needed = leadingEmpty;
    for (qsizetype i = 1; !needed && i <= count - 3; ++i)
        needed = emptyRunAt(i);
    // The trailing move-to belongs on the start of the sub-path it follows
    // (the first point of a single outline).
    auto startBeforeTrailingMove = [](const BezierPath& p) -> std::optional<QPointF> {
        const qsizetype n = p.elementCount();
        if (n < 2 || editKind(p, n - 1) != Kind::MoveTo)
            return std::nullopt;
        const qsizetype start = indexOfPreviousMoveToPointForElementIndex(p, n - 1);
        if (start < 0)
            return std::nullopt;
        return editElement(p, start).points[0];
    };
    // The path is rebuilt only if it has an empty run or its trailing move-to is off the start of
    // the last sub-path; otherwise it is returned as it is.
    const BezierPath::Element& last = path.elements().back();
    if (!needed && last.type == Kind::MoveTo) {
        const std::optional<QPointF> start = startBeforeTrailingMove(path);
        needed = start && *start != last.points[0];
    }
    if (!needed)
        return path;

    BezierPath out = editEmptyCopy(path);
    qsizetype i = leadingEmpty ? 2 : 0;
    for (; i < count; ++i) {
        // One close-path stands for the whole run; the step of two plus the loop's own lands
        // behind it.
        if (emptyRunAt(i) && i < count - 2) {
            out.closePath();
            i += 2;
            continue;
        }
        const BezierPath::Element& element = editElement(path, i);
        // The start is looked up in the new path, not the old one, because leading elements and
        // empty runs may have been dropped by now. The move-to has to be appended first, since the
        // lookup works from a last element of that type.
        if (i == count - 1 && element.type == Kind::MoveTo && !out.isEmpty()) {
            out.moveTo(element.points[0]);
            if (const std::optional<QPointF> start = startBeforeTrailingMove(out))
                out.moveTo(*start);
            continue;
        }
        editAppendCopy(out, element);
    }
    return out;
}

BezierPath wellFormedPath(const BezierPath& path)
{
    BezierPath out = editEmptyCopy(path);
    for (const BezierPath::Element& element : path.elements()) {
        // A close-path ahead of everything else has no sub-path to close, so it is dropped before
        // the other clean-up runs.
        if (element.type == Kind::ClosePath && out.isEmpty())
            continue;
        editAppendCopy(out, element);
    }
    return bezierPathWithoutUselessPoints(out);
}

// Moves one point in place and lets the handles attached to it follow. Moving a curve's end from
// (10, 10) to (12, 10) also takes its second control point from (8, 10) to (10, 10) and shifts the
// next curve's first control point by 2. Moving a control point changes that point alone. The
// partner across a closed sub-path's seam stays put, so a caller that wants both moved has to move
// both.
void moveElementIndex(BezierPath& path, qsizetype i, int assPointIndex, const QPointF& target)
{
    if (!editInRange(path, i))
        return;
    BezierPath::Element element = editElement(path, i);
    auto dragNextHandle = [&](const QPointF& offset) {
        if (editInRange(path, i + 1) && editKind(path, i + 1) == Kind::CurveTo) {
            BezierPath::Element next = editElement(path, i + 1);
            next.points[0] += offset;
            path.setAssociatedPoints(i + 1, next.points.data());
        }
    };
    switch (element.type) {
    case Kind::CurveTo:
        if (assPointIndex == 2) {
            const QPointF offset = target - element.points[2];
            element.points[1] += offset;
            element.points[2] = target;
            path.setAssociatedPoints(i, element.points.data());
            dragNextHandle(offset);
        } else if (assPointIndex == 0 || assPointIndex == 1) {
            element.points[size_t(assPointIndex)] = target;
            path.setAssociatedPoints(i, element.points.data());
        }
        break;
    case Kind::MoveTo:
    case Kind::LineTo: {
        // The offset has to be worked out before the old point is overwritten, as it is the
        // distance the next handle follows.
        const QPointF offset = target - element.points[0];
        dragNextHandle(offset);
        element.points[0] = target;
        path.setAssociatedPoints(i, element.points.data());
        break;
    }
    case Kind::ClosePath:
        break;
    }
}

void relativeMoveElementIndex(BezierPath& path, qsizetype i, int assPointIndex, const QPointF& offset)
{
    if (!editInRange(path, i) || editKind(path, i) == Kind::ClosePath)
        return;
    // The current position plus the offset becomes the target. A curve with a point index outside
    // 0 to 2 would start from the origin, but moveElementIndex ignores such an index.
    moveElementIndex(path, i, assPointIndex, pointAtIndex(path, i, assPointIndex) + offset);
}

void relativeMoveElementIndexSet(BezierPath& path, const IndexSet& elements, const QPointF& offset)
{
    // Moving main points one after another shifts each handle once: a curve's second control point
    // goes with its own end, its first with the element before. Selecting both ends of a curve
    // therefore moves it without changing its shape.
    for (qsizetype i : elements) {
        if (!editInRange(path, i) || editKind(path, i) == Kind::ClosePath)
            continue;
        int a = 0;
        const QPointF main = mainPointForElementIndex(path, i, &a);
        moveElementIndex(path, i, a, main + offset);
    }
}

} // namespace BezierPathEditIconsView
