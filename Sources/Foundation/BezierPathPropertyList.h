#pragma once

#include "Platform/Foundation/Result.h"
#include "Platform/Graphics/BezierPath.h"

#include <QVariant>
#include <QVariantMap>

// The path property list, the archive form of one path inside documents,
// layer archives and pasteboard data:
//   {"elements": [{"element": "MOVETO", "point": "{x, y}"},
//                 {"element": "LINETO", "point": "{x, y}"},
//                 {"element": "CURVETO", "point": "{x, y}", "control1": "{x, y}", "control2": "{x, y}"},
//                 {"element": "CLOSE"}, ...]}
// Only the elements are stored: winding rule, flatness and line settings are
// not part of it.
namespace BezierPathPropertyList {

// One element dictionary per element, in order.
QVariantMap propertyListRepresentation(const BezierPath& path);

// Appends the elements of a path property list to `path` (callers pass a new
// empty path), reading on past damage so that one bad element does not cost
// the outline. A missing "elements" array, or one that is not an array, reads
// as no elements; entries with no or an unknown "element" name (names are
// upper case) are skipped silently, so that lists written by newer versions
// still read. A point string is read by its first two numbers, 0 for a
// missing one. An element lacking a point it needs (a curve without
// "control2"), or whose point is no string or holds a number out of range,
// is skipped with a warning. A close with no open sub-path adds nothing; a
// line or curve before any move starts the sub-path at its point. Only a list
// that is not a dictionary at all is an error, and leaves `path` unchanged.
Status loadPropertyListRepresentation(BezierPath& path, const QVariant& propertyList);

// Reads a whole list into a new path; fails only where loading does.
Result<BezierPath> bezierPathWithPropertyList(const QVariant& propertyList);

} // namespace BezierPathPropertyList
