#pragma once

#include <polyclipping/clipper.hpp>

#include <QString>

#include <cstddef>

namespace Procedural {
class Shape;
class MultiShape;
}

// How a clipper polygon becomes a shape: which out side it is given.
enum ContourType {
    // Right for an outer contour (positive orientation), left for a hole.
    CONTOUR_BY_ORIENTATION = 0,
    CONTOUR_OUTER = 1,
    CONTOUR_INNER = 2,
    // Left for an outer contour, right for a hole.
    CONTOUR_INVERTED = 3,
};

// Conversions between clipper polygons (10^7 units per model unit) and the
// shapes the extrusion works on. A null pointer argument makes a function do
// nothing.
class GX3CoreUtils
{
public:
    GX3CoreUtils() = delete;

    // Fills `shape` with the polygon's points walked counter-clockwise (holes
    // are reversed), times 10^-7; a point equal (as floats) to the one just
    // before it, and a last point equal to the first, are left out. A vertex
    // the outline passes twice is kept both times. Sets the out side by
    // `type` and closes the shape.
    static void polygonToShape(const ClipperLib::Path* polygon, Procedural::Shape* shape, ContourType type);

    // Appends the shape's points to `polygon`, times 10^7 and truncated: in
    // point order when the out side is right, reversed when it is left, so
    // that a round trip keeps outer contours counter-clockwise and holes
    // clockwise. No closing point is added.
    static void shapeToPolygon(const Procedural::Shape* shape, ClipperLib::Path* polygon);

    // Appends one polygon per shape, made by shapeToPolygon.
    static void addMultiShapeToPolygons(const Procedural::MultiShape* multiShape, ClipperLib::Paths* polygons);

    // Appends one closed shape per non-empty polygon, made by polygonToShape.
    static void addPolygonsToMultiShape(const ClipperLib::Paths* polygons, Procedural::MultiShape* multiShape,
                                        ContourType type);

    // In every polygon a point equal to the one before it is dropped, and the
    // last point when it equals the first; polygons stay in the list however
    // few points remain.
    static void removeDuplicatePoints(ClipperLib::Paths* polygons);

    // Whether any point of the list (closing points included) equals one seen
    // before in it.
    static bool hasDuplicatePoints(const ClipperLib::Paths* polygons);

    static std::size_t countPoints(const ClipperLib::Paths* polygons);
    static std::size_t countPoints(const Procedural::MultiShape* multiShape);

    // Rebuilds a closed polygon for smooth bevel shading: smooth runs get a
    // vertex every `step` clipper units, corners sharper than `angleLimit`
    // (radians) get neighbours 10000 units before and after them, and
    // vertices within 1000 units of the previous kept one are dropped. Input
    // vertices keep their coordinates and inserted points are computed in
    // 64 bits, so outlines of any size stay intact.
    static void divide(ClipperLib::Path* polygon, ClipperLib::cInt step, double angleLimit);
    static void divide(ClipperLib::Paths* polygons, ClipperLib::cInt step, double angleLimit);

    // Splits self-touching polygons: the loop between the first repeated
    // point and its first occurrence is taken out of the polygon (both ends
    // included) and, when it has at least three points, appended to the list
    // as a polygon of its own; repeated until the polygon has no repeat but
    // its closing point. Appended loops are not split further.
    static void splitInnerLoops(ClipperLib::Paths* polygons);

    // A new random version-4 UUID, 36 lowercase characters, for the unique
    // names of engine resources. Safe to call from any thread.
    static QString stringWithUUID();
};
