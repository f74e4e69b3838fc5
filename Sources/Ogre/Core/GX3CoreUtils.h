#pragma once

#include <polyclipping/clipper.hpp>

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

    // Appends one closed shape per non-empty polygon, made by polygonToShape.
    static void addPolygonsToMultiShape(const ClipperLib::Paths* polygons, Procedural::MultiShape* multiShape,
                                        ContourType type);

    // In every polygon a point equal to the one before it is dropped, and the
    // last point when it equals the first; polygons stay in the list however
    // few points remain.
    static void removeDuplicatePoints(ClipperLib::Paths* polygons);
};
