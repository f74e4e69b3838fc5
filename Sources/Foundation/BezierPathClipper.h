#pragma once

#include "Platform/Graphics/BezierPath.h"

#include <polyclipping/clipper.hpp>

#include <memory>
#include <optional>
#include <vector>

// The path operations that go through the polygon clipper: a path becomes
// integer polygons (one model unit is 10^7 clipper units) and polygons become
// a path again.
namespace BezierPathClipper {

// Clipper units per model unit.
inline constexpr double clipperScale = 1e7;

// Composite code of combineBezierPathes: 1 exclusive-or, 2 difference, 3
// intersection, 0 and every other value union.
ClipperLib::ClipType compositeOperationToClipType(int code);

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

// The path is the subject and `other` the clip, each filled by its own
// winding rule; the result uses the even-odd rule. A null `other` counts as
// an empty path.
BezierPath pathFromPath(const BezierPath& path, const BezierPath* other, ClipperLib::ClipType clipType);
BezierPath pathFromUnionWithPath(const BezierPath& path, const BezierPath* other);
BezierPath pathFromIntersectionWithPath(const BezierPath& path, const BezierPath* other);
BezierPath pathFromDifferenceWithPath(const BezierPath& path, const BezierPath* other);
BezierPath pathFromExclusiveOrWithPath(const BezierPath& path, const BezierPath* other);

// Folds the paths in order with the composite code's operation, each path
// flattened at `flatness`; the fill of the accumulated result is the first
// path's rule. The result uses the even-odd rule; an empty list gives none.
std::optional<BezierPath> combineBezierPathes(const std::vector<BezierPath>& paths, int code, double flatness);
std::optional<BezierPath> combineBezierPathes(const std::vector<BezierPath>& paths, int code);

// Indices of the path's move-to elements, in order, and their count.
std::vector<qsizetype> subpathIndices(const BezierPath& path);
qsizetype countSubPaths(const BezierPath& path);
// The number of elements from `element` up to the next move-to (exclusive);
// 1 when `element` is the last element or beyond, and never more than the
// elements left.
qsizetype subPathCountStartingAtElement(const BezierPath& path, qsizetype element);

} // namespace BezierPathClipper
