/*
 * Turns paths into integer polygons for the Clipper library, runs boolean operations on them, and
 * builds paths from the result. Flattening, splitting into sub-paths and scaling happen in
 * clipperPolygons; executeClip then does the clipping, and bezierPathWithClipperPolygons scales
 * the points back and closes each contour. A path that cannot be converted comes out as a null
 * pointer, which the combining functions treat as an empty area and the intersection test as no
 * overlap. The sub-path helpers near the end read the path's elements directly and never touch the
 * clipper.
 */
#include "Sources/Foundation/BezierPathClipper.h"

#include "Platform/Foundation/FoundationLogging.h"

#include <QLoggingCategory>

#include <cmath>

namespace {

// The clipper refuses coordinates above this magnitude (it needs headroom
// for its 128-bit products); beyond it a path has no polygons.
constexpr double largestClipperCoordinate = 4611686018427387903.0; // 0x3FFFFFFFFFFFFFFF

// A path coordinate in clipper units, truncated toward zero. Dividing by
// 1e-7 rather than multiplying by 1e7 keeps decimal coordinates such as
// 100.07 on their integer (1000700000, not 1000699999).
bool toClipperUnits(double value, ClipperLib::cInt& result)
{
    const double scaled = std::trunc(value / 1e-7);
    // NaN and infinity fail the first test and huge values the second, so the cast below only sees
    // numbers a 64-bit integer can hold. On failure the result is left unwritten.
    if (!std::isfinite(scaled) || std::abs(scaled) > largestClipperCoordinate)
        return false;
    result = ClipperLib::cInt(scaled);
    return true;
}

// Overlap of two rectangles as the platform tests it: a rectangle without
// area meets nothing, and rectangles that only touch do not meet.
bool rectsIntersect(const QRectF& a, const QRectF& b)
{
    if (a.width() <= 0 || a.height() <= 0 || b.width() <= 0 || b.height() <= 0)
        return false;
    // Strict comparisons keep touching apart: spans 0 to 10 and 10 to 20 share x = 10, but 10 < 10
    // is false.
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

} // namespace

namespace BezierPathClipper {

ClipperLib::PolyFillType windingRuleToPolyFillType(WindingRule rule)
{
    return rule == WindingRule::NonZero ? ClipperLib::pftNonZero : ClipperLib::pftEvenOdd;
}

std::shared_ptr<ClipperLib::Paths> clipperPolygons(const BezierPath& path)
{
    // Flattening keeps the path's own flatness and winding rule.
    const BezierPath flat = path.bezierPathByFlatteningPath();
    const std::vector<BezierPath::Element>& elements = flat.elements();
    auto polygons = std::make_shared<ClipperLib::Paths>();

    std::size_t start = 0;
    // The element at start is taken without looking at its type, so the loop moves on by at least
    // one each time. For move, line, line, close, move the first run is elements 0 to 3, and the
    // lone last move is a run of one, which is dropped.
    while (start < elements.size()) {
        // A sub-path runs from its move-to to the next move-to.
        std::size_t end = start + 1;
        while (end < elements.size() && elements[end].type != BezierPathElement::MoveTo)
            ++end;
        // A move and a single line enclose nothing.
        if (end - start > 2) {
            // The length test counts elements, not points: move, line, close passes with three and
            // gives the points A, B, A.
            ClipperLib::Path polygon;
            polygon.reserve(end - start);
            for (std::size_t i = start; i < end; ++i) {
                const BezierPath::Element& element = elements[i];
                switch (element.type) {
                case BezierPathElement::MoveTo:
                case BezierPathElement::LineTo: {
                    ClipperLib::IntPoint point;
                    if (!toClipperUnits(element.points[0].x(), point.X)
                        || !toClipperUnits(element.points[0].y(), point.Y)) {
                        qCWarning(lcFoundation) << "Path coordinate too large for polygon clipping";
                        // One bad coordinate gives up the whole path, not just its sub-path. The
                        // null pointer differs from the empty list that a path without a usable
                        // sub-path gives.
                        return {};
                    }
                    polygon.push_back(point);
                    break;
                }
                case BezierPathElement::ClosePath:
                    // A run can begin with a close-path when no move-to comes before it; the
                    // polygon is then still empty and has no first point to repeat.
                    if (!polygon.empty())
                        polygon.push_back(polygon.front());
                    break;
                // Only straight elements can become polygon points, so a curve that is still here
                // voids the whole path just as an oversized coordinate does.
                case BezierPathElement::CurveTo:
                    qCWarning(lcFoundation) << "Curve path element detected in flattened path";
                    return {};
                }
            }
            polygons->push_back(std::move(polygon));
        }
        start = end;
    }
    return polygons;
}

BezierPath bezierPathWithClipperPolygons(const ClipperLib::Paths& polygons)
{
    BezierPath path;
    for (const ClipperLib::Path& polygon : polygons) {
        if (polygon.empty())
            continue;
        path.moveTo(QPointF(double(polygon[0].X) * 1e-7, double(polygon[0].Y) * 1e-7));
        for (std::size_t i = 1; i < polygon.size(); ++i)
            path.lineTo(QPointF(double(polygon[i].X) * 1e-7, double(polygon[i].Y) * 1e-7));
        path.closePath();
    }
    // Holes come back from the clipper as contours of their own; under the even-odd rule a contour
    // inside another one cuts it out.
    path.setWindingRule(WindingRule::EvenOdd);
    return path;
}

BezierPath bezierPathWithClipperPolygons(const std::shared_ptr<ClipperLib::Paths>& polygons)
{
    // Built by hand so that the null case carries the same winding rule as each other result.
    if (!polygons) {
        BezierPath path;
        path.setWindingRule(WindingRule::EvenOdd);
        return path;
    }
    return bezierPathWithClipperPolygons(*polygons);
}

bool intersectsPath(const BezierPath& path, const BezierPath& other)
{
    // The cheap test on the bounds comes before the costly flattening. It also settles paths whose
    // bounds have no area, such as one horizontal line.
    if (!rectsIntersect(other.bounds(), path.bounds()))
        return false;
    const std::shared_ptr<ClipperLib::Paths> subject = clipperPolygons(path);
    const std::shared_ptr<ClipperLib::Paths> clip = clipperPolygons(other);
    if (!subject || !clip)
        return false;
    // The clipper reports trouble, such as a coordinate out of its range, by throwing; here that
    // counts as no intersection.
    try {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(*subject, ClipperLib::ptSubject, true);
        clipper.AddPaths(*clip, ClipperLib::ptClip, true);
        ClipperLib::Paths solution;
        clipper.Execute(ClipperLib::ctIntersection, solution, windingRuleToPolyFillType(path.windingRule()),
                        windingRuleToPolyFillType(other.windingRule()));
        return !solution.empty();
    } catch (const std::exception& error) {
        qCWarning(lcFoundation) << "Polygon clipping failed:" << error.what();
        return false;
    }
}

ClipperLib::ClipType compositeOperationToClipType(int code)
{
    switch (code) {
    case 1:
        return ClipperLib::ctXor;
    case 2:
        return ClipperLib::ctDifference;
    case 3:
        return ClipperLib::ctIntersection;
    default:
        return ClipperLib::ctUnion;
    }
}

namespace {

// Runs one clipper operation; a failure of the clipper is logged and gives
// no polygons.
ClipperLib::Paths executeClip(const ClipperLib::Paths& subject, const ClipperLib::Paths& clip,
                              ClipperLib::ClipType clipType, ClipperLib::PolyFillType subjectFill,
                              ClipperLib::PolyFillType clipFill)
{
    ClipperLib::Paths solution;
    try {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(subject, ClipperLib::ptSubject, true);
        clipper.AddPaths(clip, ClipperLib::ptClip, true);
        clipper.Execute(clipType, solution, subjectFill, clipFill);
    } catch (const std::exception& error) {
        qCWarning(lcFoundation) << "Polygon clipping failed:" << error.what();
        // A failed run may have left contours behind, so they are dropped and the caller gets
        // nothing rather than part of an answer.
        solution.clear();
    }
    return solution;
}

ClipperLib::Paths polygonsOrNone(const BezierPath& path)
{
    // With null turned into an empty list, an unconvertible path adds nothing to a union and
    // empties an intersection.
    const std::shared_ptr<ClipperLib::Paths> polygons = clipperPolygons(path);
    return polygons ? *polygons : ClipperLib::Paths();
}

} // namespace

BezierPath pathFromPath(const BezierPath& path, const BezierPath* other, ClipperLib::ClipType clipType)
{
    // This has to be a named local because clipPath may refer to it until the end of the call.
    // With a null other, an intersection is empty, while a difference keeps the subject's area.
    const BezierPath empty;
    const BezierPath& clipPath = other ? *other : empty;
    return bezierPathWithClipperPolygons(executeClip(polygonsOrNone(path), polygonsOrNone(clipPath), clipType,
                                                     windingRuleToPolyFillType(path.windingRule()),
                                                     windingRuleToPolyFillType(clipPath.windingRule())));
}

BezierPath pathFromUnionWithPath(const BezierPath& path, const BezierPath* other)
{
    return pathFromPath(path, other, ClipperLib::ctUnion);
}

BezierPath pathFromIntersectionWithPath(const BezierPath& path, const BezierPath* other)
{
    return pathFromPath(path, other, ClipperLib::ctIntersection);
}

BezierPath pathFromDifferenceWithPath(const BezierPath& path, const BezierPath* other)
{
    return pathFromPath(path, other, ClipperLib::ctDifference);
}

BezierPath pathFromExclusiveOrWithPath(const BezierPath& path, const BezierPath* other)
{
    return pathFromPath(path, other, ClipperLib::ctXor);
}

std::optional<BezierPath> combineBezierPathes(const std::vector<BezierPath>& paths, int code, double flatness)
{
    if (paths.empty())
        return std::nullopt;
    // Each path is flattened at the flatness asked for through a copy: the
    // process-wide default stays as it is for the other threads.
    auto polygonsAtFlatness = [flatness](const BezierPath& path) {
        BezierPath copy = path;
        copy.setFlatness(flatness);
        return polygonsOrNone(copy);
    };
    const ClipperLib::ClipType clipType = compositeOperationToClipType(code);
    const ClipperLib::PolyFillType subjectFill = windingRuleToPolyFillType(paths.front().windingRule());
    ClipperLib::Paths accumulated = polygonsAtFlatness(paths.front());
    // The fold goes left to right: a difference of A, B and C is (A - B) - C, so the order of the
    // list matters there. A single path skips the loop and comes back as its flattened polygons.
    for (std::size_t i = 1; i < paths.size(); ++i) {
        accumulated = executeClip(accumulated, polygonsAtFlatness(paths[i]), clipType, subjectFill,
                                  windingRuleToPolyFillType(paths[i].windingRule()));
    }
    return bezierPathWithClipperPolygons(accumulated);
}

std::optional<BezierPath> combineBezierPathes(const std::vector<BezierPath>& paths, int code)
{
    return combineBezierPathes(paths, code, 0.08);
}

std::vector<qsizetype> subpathIndices(const BezierPath& path)
{
    // Works on the elements as stored, so a trailing move-to counts as well: move, line, line,
    // close, move gives the indices 0 and 4, hence a count of two.
    std::vector<qsizetype> indices;
    const std::vector<BezierPath::Element>& elements = path.elements();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (elements[i].type == BezierPathElement::MoveTo)
            indices.push_back(qsizetype(i));
    }
    return indices;
}

qsizetype countSubPaths(const BezierPath& path)
{
    return qsizetype(subpathIndices(path).size());
}

qsizetype subPathCountStartingAtElement(const BezierPath& path, qsizetype element)
{
    const std::vector<BezierPath::Element>& elements = path.elements();
    const qsizetype count = qsizetype(elements.size());
    if (element < 0 || element + 1 >= count)
        return 1;
    // Starting one past the element lets a move-to be the starting element without ending the run
    // at once. For move, line, line, close, move, element 0 gives 4 and element 2 gives 2.
    qsizetype end = element + 1;
    while (end < count && elements[std::size_t(end)].type != BezierPathElement::MoveTo)
        ++end;
    return end - element;
}

bool intersectsPath(const BezierPath& path, const BezierPath* other)
{
    return other && intersectsPath(path, *other);
}

} // namespace BezierPathClipper
