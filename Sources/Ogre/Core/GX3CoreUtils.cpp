/*
 * Converts between clipper polygons in integer units and shapes in float model units, and reworks
 * polygons in place. On the way to a shape every outline is walked counter-clockwise, and whether
 * it was a hole survives only in the shape's out side; on the way back that side alone decides the
 * point order, so the two directions must agree on its meaning. The list versions pass each
 * polygon to the single-polygon versions. The cleaning and dividing functions build a new point
 * list and swap it in, while the loop splitting edits the list directly. Only the guarded UUID
 * generator keeps state between calls.
 */
#include "Sources/Ogre/Core/GX3CoreUtils.h"

#include "Sources/Ogre/Procedural/ProceduralMultiShape.h"
#include "Sources/Ogre/Procedural/ProceduralShape.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace {

constexpr double unitsToModel = 1e-7;

bool samePoint(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b)
{
    return a.X == b.X && a.Y == b.Y;
}

// The outer and inner types ignore the polygon's orientation; the other two depend on it. A value
// outside the enum is treated as by-orientation.
Procedural::Side sideFor(ContourType type, bool isOuter)
{
    switch (type) {
    case CONTOUR_OUTER:
        return Procedural::SIDE_RIGHT;
    case CONTOUR_INNER:
        return Procedural::SIDE_LEFT;
    case CONTOUR_INVERTED:
        return isOuter ? Procedural::SIDE_LEFT : Procedural::SIDE_RIGHT;
    case CONTOUR_BY_ORIENTATION:
    default:
        return isOuter ? Procedural::SIDE_RIGHT : Procedural::SIDE_LEFT;
    }
}

} // namespace

void GX3CoreUtils::polygonToShape(const ClipperLib::Path* polygon, Procedural::Shape* shape, ContourType type)
{
    if (!polygon || !shape)
        return;
    const ClipperLib::Path& points = *polygon;
    // Clipper counts a zero area as positive orientation, so paths of fewer than three points take
    // the outer branch below, and the reversed walk can rely on having at least three.
    const bool isOuter = ClipperLib::Orientation(points);

    // Points are compared after the conversion to floats: two integer points
    // that land on the same float point would give a zero-length edge, which
    // the triangulation cannot take. Only such neighbours go: an outline may
    // pass one vertex twice (a counter touching its outline), and dropping
    // the second visit would cut that corner off.
    std::vector<Ogre::Vector2> walk;
    walk.reserve(points.size());
    auto emitPoint = [&](const ClipperLib::IntPoint& point) {
        // The scaling is done in double and narrowed once. Floats near 100 are about 0.0000076
        // apart, so X values 1000000000 and 1000000010 both become 100.0 and, with equal Y, the
        // second point is left out.
        const Ogre::Vector2 converted(float(double(point.X) * unitsToModel), float(double(point.Y) * unitsToModel));
        if (walk.empty() || walk.back() != converted)
            walk.push_back(converted);
    };

    const std::size_t count = points.size();
    if (count > 0) {
        // Both walks go counter-clockwise, and the closing repeat of the
        // first point is not emitted twice.
        if (isOuter) {
            for (std::size_t i = 0; i + 1 < count; ++i)
                emitPoint(points[i]);
            // A single point is its own first and last point, so samePoint alone would drop it;
            // the count test keeps it.
            if (count == 1 || !samePoint(points[count - 1], points[0]))
                emitPoint(points[count - 1]);
        } else {
            // The reversed walk starts at the last point. When that is the closing repeat, it
            // stands in for points[0], which is then skipped after the loop.
            for (std::size_t i = count - 1; i >= 1; --i)
                emitPoint(points[i]);
            if (!samePoint(points[0], points[count - 1]))
                emitPoint(points[0]);
        }
    }
    // The shape closes back to its first point by itself.
    while (walk.size() > 1 && walk.back() == walk.front())
        walk.pop_back();
    for (const Ogre::Vector2& point : walk)
        shape->addPoint(point);
    // The side comes from the orientation before any reversal, because the walk itself is
    // counter-clockwise in both cases and no longer tells a hole from an outer contour.
    shape->setOutSide(sideFor(type, isOuter));
    shape->close();
}

void GX3CoreUtils::addPolygonsToMultiShape(const ClipperLib::Paths* polygons, Procedural::MultiShape* multiShape,
                                           ContourType type)
{
    if (!polygons || !multiShape)
        return;
    for (const ClipperLib::Path& polygon : *polygons) {
        // Without this an empty path would still add a shape, one without points.
        if (polygon.empty())
            continue;
        Procedural::Shape shape;
        polygonToShape(&polygon, &shape, type);
        multiShape->addShape(std::move(shape));
    }
}

void GX3CoreUtils::removeDuplicatePoints(ClipperLib::Paths* polygons)
{
    if (!polygons)
        return;
    ClipperLib::Paths rebuilt;
    rebuilt.reserve(polygons->size());
    for (const ClipperLib::Path& polygon : *polygons) {
        ClipperLib::Path kept;
        const std::size_t count = polygon.size();
        kept.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            // The comparison is with the input neighbour, not the last kept point; in a run of
            // equal points only the first stays, so A A B C A becomes A B C.
            if (i > 0 && samePoint(polygon[i], polygon[i - 1]))
                continue;
            // The i > 0 test protects a polygon of one point, whose only point is both first and
            // last.
            if (i > 0 && i + 1 == count && samePoint(polygon[i], polygon[0]))
                continue;
            kept.push_back(polygon[i]);
        }
        rebuilt.push_back(std::move(kept));
    }
    polygons->swap(rebuilt);
}

void GX3CoreUtils::shapeToPolygon(const Procedural::Shape* shape, ClipperLib::Path* polygon)
{
    if (!shape || !polygon)
        return;
    const std::vector<Ogre::Vector2>& points = shape->getPoints();
    polygon->reserve(polygon->size() + points.size());
    auto append = [polygon](const Ogre::Vector2& point) {
        // The cast cuts towards zero. The float nearest 0.7 lies slightly below it and comes back
        // as 6999999 rather than 7000000, so a round trip can shift a coordinate by a unit.
        polygon->push_back(ClipperLib::IntPoint(ClipperLib::cInt(double(point.x) / unitsToModel),
                                                ClipperLib::cInt(double(point.y) / unitsToModel)));
    };
    if (shape->getOutSide() == Procedural::SIDE_RIGHT)
        std::for_each(points.begin(), points.end(), append);
    else
        std::for_each(points.rbegin(), points.rend(), append);
}

void GX3CoreUtils::addMultiShapeToPolygons(const Procedural::MultiShape* multiShape, ClipperLib::Paths* polygons)
{
    if (!multiShape || !polygons)
        return;
    polygons->reserve(polygons->size() + multiShape->getShapeCount());
    for (const Procedural::Shape& shape : multiShape->getShapes()) {
        ClipperLib::Path polygon;
        shapeToPolygon(&shape, &polygon);
        polygons->push_back(std::move(polygon));
    }
}

bool GX3CoreUtils::hasDuplicatePoints(const ClipperLib::Paths* polygons)
{
    if (!polygons)
        return false;
    // One set serves the whole list, so a point shared by two different polygons counts as a
    // duplicate too.
    std::set<std::pair<ClipperLib::cInt, ClipperLib::cInt>> seen;
    for (const ClipperLib::Path& polygon : *polygons) {
        for (const ClipperLib::IntPoint& point : polygon) {
            if (!seen.insert({point.X, point.Y}).second)
                return true;
        }
    }
    return false;
}

std::size_t GX3CoreUtils::countPoints(const ClipperLib::Paths* polygons)
{
    if (!polygons)
        return 0;
    std::size_t count = 0;
    for (const ClipperLib::Path& polygon : *polygons)
        count += polygon.size();
    return count;
}

std::size_t GX3CoreUtils::countPoints(const Procedural::MultiShape* multiShape)
{
    return multiShape ? multiShape->getPointCount() : 0;
}

namespace {

// Lengths in clipper units below which an edge is dropped, and the distance
// of a sharp corner's neighbours from it.
constexpr double shortestEdge = 1000.0;
constexpr double cornerNeighbour = 10000.0;

// A unit vector with the length it was made from. For two equal points all three stay zero, which
// avoids a division by zero.
struct Direction
{
    double x = 0.0;
    double y = 0.0;
    double length = 0.0;
};

Direction directionBetween(const ClipperLib::IntPoint& from, const ClipperLib::IntPoint& to)
{
    Direction direction;
    const double dx = double(to.X - from.X);
    const double dy = double(to.Y - from.Y);
    direction.length = std::hypot(dx, dy);
    if (direction.length > 0.0) {
        direction.x = dx / direction.length;
        direction.y = dy / direction.length;
    }
    return direction;
}

// Only the offset is rounded, towards zero, and then added to the integer start. A diagonal
// direction of 0.7071 each way over 10000 units adds 7071 to both coordinates.
ClipperLib::IntPoint pointAlong(const ClipperLib::IntPoint& from, const Direction& direction, double distance)
{
    return ClipperLib::IntPoint(from.X + ClipperLib::cInt(std::trunc(direction.x * distance)),
                                from.Y + ClipperLib::cInt(std::trunc(direction.y * distance)));
}

} // namespace

void GX3CoreUtils::divide(ClipperLib::Path* polygon, ClipperLib::cInt step, double angleLimit)
{
    if (!polygon || polygon->empty())
        return;
    const ClipperLib::Path& input = *polygon;
    const std::size_t count = input.size();
    ClipperLib::Path output;
    output.reserve(count * 3);

    // Points that fall on the same single-precision model point would make a
    // zero-length edge in the shape built from the polygon, so such repeats
    // are left out.
    std::set<std::pair<float, float>> emitted;
    auto keep = [&](const ClipperLib::IntPoint& point) {
        const std::pair<float, float> key(float(double(point.X) * unitsToModel), float(double(point.Y) * unitsToModel));
        if (emitted.insert(key).second)
            output.push_back(point);
    };

    ClipperLib::IntPoint current = input.front();
    // Directions at a vertex both point away from it: backward to the previous vertex, outgoing to
    // the next. The first vertex takes the last point as its previous one.
    Direction backward = directionBetween(input.front(), input.back());
    double incomingLength = backward.length;

    for (std::size_t i = 0; i < count; ++i) {
        const ClipperLib::IntPoint& next = input[(i + 1) % count];
        Direction outgoing = directionBetween(current, next);
        double outgoingLength = outgoing.length;
        // Skipping leaves `current` where it is, so `next` is dropped and the following edge is
        // measured from the same vertex. A vertex is emitted only once a long enough edge leaves
        // it; this also removes a closing repeat, and a polygon lying wholly within 1000 units of
        // its first point comes out empty.
        if (outgoingLength <= shortestEdge)
            continue;

        const double backwardLength = std::hypot(backward.x, backward.y);
        // A closing repeat makes the first backward vector zero. The floor then gives a cosine of
        // 0, a right angle, instead of NaN.
        const double denominator = std::max(backwardLength, 1e-6);
        // Rounding can push the product just past 1 or -1, where acos would return NaN.
        const double cosine = std::clamp((backward.x * outgoing.x + backward.y * outgoing.y) / denominator, -1.0, 1.0);
        const double angle = std::acos(cosine);

        // The angle is the one between the two edges: pi for a straight run, about 1.571 for a
        // square corner, near 0 for a spike. With a limit of 2.0 the square corner is sharp and
        // the straight run is not.
        if (angleLimit > angle) {
            if (incomingLength > cornerNeighbour)
                keep(pointAlong(current, backward, cornerNeighbour));
            keep(current);
            if (outgoingLength > cornerNeighbour) {
                // From here on the edge starts at the inserted neighbour, so its remaining length
                // shrinks with it and the step points below are measured from there.
                current = pointAlong(current, outgoing, cornerNeighbour);
                keep(current);
                outgoingLength -= cornerNeighbour;
            }
        } else {
            keep(current);
        }
        // A step of zero or less would never end the loop. The last 10000 units stay free for the
        // neighbour of a sharp corner ahead: on a 50000 edge between two sharp corners with step
        // 10000, the neighbour sits at 10000, step points at 20000 and 30000, and the next
        // corner's neighbour at 40000.
        if (step > 0) {
            for (double distance = double(step); outgoingLength - distance > cornerNeighbour;
                 distance += double(step))
                keep(pointAlong(current, outgoing, distance));
        }
        current = next;
        backward = Direction{-outgoing.x, -outgoing.y, outgoingLength};
        incomingLength = outgoingLength;
    }
    polygon->swap(output);
}

void GX3CoreUtils::divide(ClipperLib::Paths* polygons, ClipperLib::cInt step, double angleLimit)
{
    if (!polygons)
        return;
    for (ClipperLib::Path& polygon : *polygons)
        divide(&polygon, step, angleLimit);
}

void GX3CoreUtils::splitInnerLoops(ClipperLib::Paths* polygons)
{
    if (!polygons)
        return;
    // Fixed before the loop, because the appended loops lengthen the list and are not to be
    // visited.
    const std::size_t originalCount = polygons->size();
    for (std::size_t index = 0; index < originalCount; ++index) {
        bool split = true;
        while (split) {
            split = false;
            ClipperLib::Path& polygon = (*polygons)[index];
            // Rebuilt on each pass, since erasing a loop shifts the indices after it.
            std::map<std::pair<ClipperLib::cInt, ClipperLib::cInt>, std::size_t> firstSeen;
            for (std::size_t i = 0; i < polygon.size(); ++i) {
                const auto [found, inserted] = firstSeen.insert({{polygon[i].X, polygon[i].Y}, i});
                if (inserted)
                    continue;
                const std::size_t begin = found->second;
                if (begin == 0 && i + 1 == polygon.size())
                    break; // the closing repeat of the whole polygon
                // For A B C D B E F the loop is B C D B and A E F remains. Two equal neighbours
                // give a loop of two points, which is erased but not appended. Each split removes
                // at least two points, so the passes come to an end.
                ClipperLib::Path loop(polygon.begin() + std::ptrdiff_t(begin), polygon.begin() + std::ptrdiff_t(i) + 1);
                polygon.erase(polygon.begin() + std::ptrdiff_t(begin), polygon.begin() + std::ptrdiff_t(i) + 1);
                // `polygon` may move when the list grows.
                if (loop.size() >= 3)
                    polygons->push_back(std::move(loop));
                split = true;
                break;
            }
        }
    }
}

QString GX3CoreUtils::stringWithUUID()
{
    // The generator is not safe for concurrent use; names are made rarely,
    // so one guarded generator serves every thread.
    static std::mutex mutex;
    static boost::uuids::random_generator generator;
    boost::uuids::uuid uuid;
    {
        // Only the draw from the generator needs the lock; the text is made from the local copy
        // afterwards.
        std::lock_guard guard(mutex);
        uuid = generator();
    }
    return QString::fromStdString(boost::uuids::to_string(uuid));
}
