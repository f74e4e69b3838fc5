#include "Sources/Ogre/Core/GX3CoreUtils.h"

#include "Sources/Ogre/Procedural/ProceduralMultiShape.h"
#include "Sources/Ogre/Procedural/ProceduralShape.h"

#include <set>
#include <utility>

namespace {

constexpr double unitsToModel = 1e-7;

bool samePoint(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b)
{
    return a.X == b.X && a.Y == b.Y;
}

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
    const bool isOuter = ClipperLib::Orientation(points);

    // Points are compared after the conversion to floats: two integer points
    // that land on the same float point would give a zero-length edge, which
    // the triangulation cannot take. Only such neighbours go: an outline may
    // pass one vertex twice (a counter touching its outline), and dropping
    // the second visit would cut that corner off.
    std::vector<Ogre::Vector2> walk;
    walk.reserve(points.size());
    auto emitPoint = [&](const ClipperLib::IntPoint& point) {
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
            if (count == 1 || !samePoint(points[count - 1], points[0]))
                emitPoint(points[count - 1]);
        } else {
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
    shape->setOutSide(sideFor(type, isOuter));
    shape->close();
}

void GX3CoreUtils::addPolygonsToMultiShape(const ClipperLib::Paths* polygons, Procedural::MultiShape* multiShape,
                                           ContourType type)
{
    if (!polygons || !multiShape)
        return;
    for (const ClipperLib::Path& polygon : *polygons) {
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
            if (i > 0 && samePoint(polygon[i], polygon[i - 1]))
                continue;
            if (i > 0 && i + 1 == count && samePoint(polygon[i], polygon[0]))
                continue;
            kept.push_back(polygon[i]);
        }
        rebuilt.push_back(std::move(kept));
    }
    polygons->swap(rebuilt);
}
