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
// empty path). A missing "elements" array reads as no elements; entries with
// no or an unknown "element" name (names are upper case) are skipped, so that
// lists written by newer versions still read. Anything else malformed - a
// list that is not a dictionary, "elements" that is not an array, an entry
// that is not a dictionary, a drawing element before the first move, a point
// missing or not of the form "{x, y}" with two finite numbers - is an error
// naming the entry, and then `path` is left unchanged.
Status loadPropertyListRepresentation(BezierPath& path, const QVariant& propertyList);

// Reads a whole list into a new path.
Result<BezierPath> bezierPathWithPropertyList(const QVariant& propertyList);

} // namespace BezierPathPropertyList
