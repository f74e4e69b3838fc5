#pragma once

#include "Platform/Graphics/BezierPath.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Sources/Foundation/GXDot_pt.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <limits>
#include <memory>
#include <mutex>

// A pen point as the pen path holds it. Points are shared objects: the
// canvas's selection and undo records keep the very objects that stand in
// the list, and a closed sub-path is recognised by its start object standing
// a second time after its last point.
using GXPenDot = std::shared_ptr<GXDot_pt>;
using GXPenDotList = QList<GXPenDot>;

// The content of a pen-path layer: an ordered list of pen points, grouped into
// sub-paths, from which the layer's outlines are built (one bezier path per
// sub-path).
//
// Structure of the list, kept by every editing operation:
// - A sub-path begins at a point whose start bit (tag bit 1) is set and runs
//   up to the next start point or the end of the list.
// - A closed sub-path ends with its own start object repeated after its last
//   point (S, a, b, c, S); an open one has no repeat (S, a, b, c). The repeat
//   is recognised by identity, never by coordinates.
// - The segment from A to the following B is the cubic from A.point to
//   B.point with control points A.controlPoint2 and B.controlPoint1.
// - The index of a point is the position of its first occurrence.
//
// The source never offers the 2D envelope warp (allowTranformation is false
// after every constructor) and ignores the size outlines are asked for.
//
// Main thread, except that the data provider's background re-render may ask
// for outlines. The list member is read and changed under the base's cache
// mutex, so a background rebuild sees either the old or the new list; the
// point objects themselves are changed by main-thread edits only.
class GX3PenDataSource : public GX3DataSource
{
    Q_OBJECT

public:
    // The index meaning "not in the list" (the largest signed integer).
    static constexpr qsizetype notFound = std::numeric_limits<qsizetype>::max();

    // Archive keys of a pen path, on top of the base keys (the union outline
    // goes under the base's key_path).
    inline static const QString key_splineDots = QStringLiteral("spline dots");
    // Keys of one entry of "spline dots".
    inline static const QString key_dotPoint = QStringLiteral("point");
    inline static const QString key_dotControlPoint1 = QStringLiteral("controlPoint1");
    inline static const QString key_dotControlPoint2 = QStringLiteral("controlPoint2");
    inline static const QString key_dotTag = QStringLiteral("tag");

    // No point list yet (splineDots() is empty).
    explicit GX3PenDataSource(QObject* parent = nullptr);
    // The points of the array's union path (splineDotsFromBezierPath).
    explicit GX3PenDataSource(const GXBezierPathArray& array, QObject* parent = nullptr);
    // A list holding that one point (a null point gives an empty list).
    explicit GX3PenDataSource(GXPenDot dot, QObject* parent = nullptr);
    ~GX3PenDataSource() override;

    // The point list. A copy of the list (cheap, implicitly shared) holding
    // the same point objects. setSplineDots replaces the list and does not
    // invalidate: whoever replaces the whole list also invalidates.
    GXPenDotList splineDots() const;
    void setSplineDots(GXPenDotList dots);
    qsizetype dotCount() const;

    // Editing. Each invalidates (setCacheInvalidate).
    // Appends the point.
    void addDot(GXPenDot dot);
    // Inserts keeping the sub-path structure: a start point inserted before a
    // start point takes over its sub-path (and its closing repeat); at or
    // beyond the end it appends.
    void insertDot(GXPenDot dot, qsizetype index);
    // Removes the point. `closePath` true keeps the closure of its sub-path;
    // false cuts there (splits an open sub-path, opens a closed one at the
    // point). Returns the index at which inserting the point again restores
    // its position, or notFound when it is not in the list.
    qsizetype removeDot(const GXDot_pt* dot, bool closePath);
    // Removes the list entry at the index (the point argument is not used).
    void removeLastDot(const GXDot_pt* dot, qsizetype index);
    // Replaces the first occurrence of `oldDot` and, when there is one, its
    // closing repeat by `newDot`.
    void replaceDot(const GXDot_pt* oldDot, GXPenDot newDot);

    // Queries; nothing (null) when there is no answer.
    GXPenDot dotAtIndex(qsizetype index) const;
    // Position of the point's first occurrence, or notFound.
    qsizetype indexOfDot(const GXDot_pt* dot) const;
    // Neighbours within the point's sub-path. With `cycle` a closed sub-path
    // wraps around (the last point's next is the start, the start's previous
    // is the last point).
    GXPenDot prevToDot(const GXDot_pt* dot, bool cycle) const;
    GXPenDot nextToDot(const GXDot_pt* dot, bool cycle) const;
    // First point of the sub-path reached by walking back without wrapping;
    // null for a start point.
    GXPenDot startDotForDot(const GXDot_pt* dot) const;
    // Last point reached by walking forward without wrapping; the point itself
    // when it has no next point.
    GXPenDot endDotForDot(const GXDot_pt* dot) const;

    // Hit tests on the outlines (built first when none are cached). pickPath:
    // a one-element list with the index of the first sub-path whose filled
    // outline contains the point. intersectPath: the indices of all sub-paths
    // that overlap the path, in order. Empty when nothing is hit.
    QList<qsizetype> pickPath(const QPointF& point);
    QList<qsizetype> intersectPath(const BezierPath& path);

    // Bounds of the outlines; the zero rectangle when there are none.
    QRectF bounds();

    // Rebuilds the cached outlines from the points: one path per sub-path,
    // a move to its start and a curve per following entry; no close-path
    // element (a closed sub-path returns to its start by its last curve).
    // The shape source calls this to build its outlines from its points.
    void updateCache() override;

    // Converts a bezier path into a new point list: a move starts a sub-path
    // (only once a segment follows it), lines and curves add points, a
    // segment ending exactly on its sub-path's start (within 1e-8) closes onto
    // that start object, a close-path element repeats the start.
    static GXPenDotList splineDotsFromBezierPath(const BezierPath& path);
    // The outlines the points describe (what updateCache caches).
    static GXBezierPathArray bezierPathArrayFromSplineDots(const GXPenDotList& dots);

    // Archive: the base keys, "spline dots" (one dictionary per list entry,
    // a closing repeat written again) and "path" (the union outline).
    // Reading fails on a missing, empty or malformed "spline dots"; an entry
    // equal to its sub-path's start, after at least one point of it and
    // followed by the end of the list or by a start point, is read as the
    // closing repeat (the start object again).
    QVariantMap serialize() const override;
    bool deserialize(const QVariantMap& dict, double buildVersion) override;

private:
    GXPenDotList m_splineDots;
    // bounds() of the outlines array it was worked out for.
    std::mutex m_boundsMutex;
    std::shared_ptr<const GXBezierPathArray> m_boundsOf;
    QRectF m_bounds;
};
