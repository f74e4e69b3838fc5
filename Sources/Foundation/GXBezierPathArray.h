#pragma once

#include "Platform/Foundation/Result.h"
#include "Platform/Graphics/BezierPath.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

namespace Procedural {
class MultiShape;
}

// The form in which outlines travel between the parts of the application:
// an ordered list of paths, a bounding path (stored by whoever warped the
// outlines, or made from the bounds on demand) and the size the outlines are
// meant to fill.
//
// A value type: the paths are held by value, so a copy (copy constructor or
// copy()) is deep and changing it never touches the original. Not safe for
// concurrent use; keep each container on one thread at a time.
//
// Coordinates are the model's (origin bottom-left, y up).
class GXBezierPathArray
{
public:
    GXBezierPathArray();
    // An empty container whose array has room for `capacity` paths.
    explicit GXBezierPathArray(qsizetype capacity);
    virtual ~GXBezierPathArray();

    GXBezierPathArray(const GXBezierPathArray&);
    GXBezierPathArray& operator=(const GXBezierPathArray&);
    GXBezierPathArray(GXBezierPathArray&&) noexcept;
    GXBezierPathArray& operator=(GXBezierPathArray&&) noexcept;

    // A container holding the path; empty when `path` is null.
    static GXBezierPathArray bezierPathArrayWithPath(const BezierPath* path);
    static GXBezierPathArray bezierPathArrayWithPath(const BezierPath& path);
    static GXBezierPathArray emptyBezierArray();
    // Deep copy: every path, the stored bound path (absent stays absent) and
    // the target size.
    GXBezierPathArray copy() const;

    // The paths themselves (not a copy); callers may read and change them.
    std::vector<BezierPath>& mainArray() { return m_paths; }
    const std::vector<BezierPath>& mainArray() const { return m_paths; }
    std::vector<BezierPath>& array() { return m_paths; }
    const std::vector<BezierPath>& array() const { return m_paths; }

    qsizetype count() const { return qsizetype(m_paths.size()); }
    bool isEmpty() const { return m_paths.empty(); }
    // Index must be in [0, count()).
    const BezierPath& objectAtIndex(qsizetype index) const;
    BezierPath& objectAtIndex(qsizetype index);

    void addObject(const BezierPath& path);
    void addObject(BezierPath&& path);
    // A null path is refused (logged); the container is unchanged.
    void addObject(const BezierPath* path);

    // Union of the paths' bounds, in which a rectangle without area adds
    // nothing; the zero rectangle for an empty container. Recomputed on every
    // call.
    QRectF bounds() const;

    // The stored bound path; when none is stored, a rectangle path of
    // bounds() is made, stored and returned. Paths added later do not update
    // it.
    const BezierPath& boundPath();
    bool hasBoundPath() const { return m_boundPath.has_value(); }
    // Stores a copy of the path.
    void setBoundPath(const BezierPath& path);

    QSizeF targetSize() const { return m_targetSize; }
    void setTargetSize(const QSizeF& size) { m_targetSize = size; }

    // One new path holding every path's elements in order (sub-paths kept,
    // nothing merged); nothing for an empty container.
    std::optional<BezierPath> unionPath() const;
    // Replaces all paths by the single unionPath().
    void restructureInOneElement();
    qsizetype countElementsTotal() const;

    QString description() const;
    // Combination of the paths' hashes, consistent with isEqualTo().
    size_t hash() const;
    // Same number of paths, pairwise equal by elements (exact points). The
    // bound path and the target size are not compared.
    bool isEqualTo(const GXBezierPathArray& other) const;

    // Geometry, in place; each also applies to the stored bound path.
    void transformUsingAffineTransform(const QTransform& transform);
    void translateToZero();
    void translateForScale(double factor);
    // Scales uniformly and centres in the rectangle; a rectangle without area
    // is logged and changes nothing.
    void transformToFitInRect(const QRectF& rect);
    // Subdivides every path before an envelope warp, at a density that grows
    // with the ratio of the target size to the bounds.
    void divideSelf();
    // A new container of the paths subdivided at density 1; this one is
    // unchanged.
    GXBezierPathArray divide() const;

    // Polygon clipping.
    // A new container with, per path, the path's filled area as
    // non-intersecting, duplicate-free straight-edged polygons (even-odd
    // rule). Paths that give no polygons are left out.
    GXBezierPathArray simplify() const;
    // One multi-shape holding the union of all paths (outer contours and
    // holes by orientation); empty for an empty container.
    std::shared_ptr<Procedural::MultiShape> multiShape() const;
    // One multi-shape per path, in order; no union across paths.
    std::shared_ptr<std::vector<Procedural::MultiShape>> multiShapes() const;

    // Archive: one path property list per path, in order.
    QVariantList saveData() const;
    // Replaces the paths by those read from the list and drops the stored
    // bound path; the target size stays. Reads on past damage: an entry that
    // is no path list becomes an empty path in its place, with a warning,
    // and damaged elements inside a path are skipped as the path list
    // reader does. Whether the data is a list at all is the caller's check.
    Status loadData(const QVariantList& data);

private:
    std::vector<BezierPath> m_paths;
    std::optional<BezierPath> m_boundPath;
    QSizeF m_targetSize{0.0, 0.0};
};

QDebug operator<<(QDebug debug, const GXBezierPathArray& array);
