#pragma once

#include "Platform/Graphics/BezierPath.h"

#include <polyclipping/clipper.hpp>

#include <memory>

// The path operations that go through the polygon clipper: a path becomes
// integer polygons (one model unit is 10^7 clipper units) and polygons become
// a path again.
namespace BezierPathClipper {

// Clipper units per model unit.
inline constexpr double clipperScale = 1e7;

// The non-zero rule gives the non-zero fill type, every other rule even-odd.
ClipperLib::PolyFillType windingRuleToPolyFillType(WindingRule rule);

// The path flattened at its own flatness, one polygon per sub-path of more
// than two elements; each coordinate times 10^7, truncated toward zero; a
// close-path repeats the polygon's first point. Null when a coordinate lies
// beyond what the clipper can hold (about 4.6e11 model units); callers treat
// null as "no polygons".
std::shared_ptr<ClipperLib::Paths> clipperPolygons(const BezierPath& path);

// One closed sub-path per non-empty polygon (move to its first point, line to
// the others, close), coordinates times 10^-7, even-odd rule. A null list
// gives an empty path.
BezierPath bezierPathWithClipperPolygons(const ClipperLib::Paths& polygons);
BezierPath bezierPathWithClipperPolygons(const std::shared_ptr<ClipperLib::Paths>& polygons);

// Whether the bounds of the two paths overlap (touching is not enough) and
// the areas the two paths fill, each under its own winding rule, have a
// common part. A null path gives false.
bool intersectsPath(const BezierPath& path, const BezierPath* other);
bool intersectsPath(const BezierPath& path, const BezierPath& other);

} // namespace BezierPathClipper
