#include "Sources/Core3/Content/GX3PenDataSource.h"

#include "Platform/Foundation/GeometryStrings.h"
#include "Sources/Foundation/BezierPathClipper.h"

#include <QLoggingCategory>
#include <QMetaType>

#include <cmath>
#include <mutex>
#include <optional>

Q_LOGGING_CATEGORY(lcPenSource, "glyphex.content")

namespace {

// How close a segment's end must come to its sub-path's start to close it.
constexpr double kClosingTolerance = 1e-8;

GXPenDot newPenDot(QPointF point)
{
    return std::make_shared<GXDot_pt>(GXDot_pt::newPenDotForPoint(point));
}

qsizetype indexOf(const GXPenDotList& dots, const GXDot_pt* dot, qsizetype from = 0)
{
    if (!dot)
        return -1;
    for (qsizetype i = qMax<qsizetype>(from, 0); i < dots.size(); ++i) {
        if (dots[i].get() == dot)
            return i;
    }
    return -1;
}

bool isStartAt(const GXPenDotList& dots, qsizetype i)
{
    return i >= 0 && i < dots.size() && dots[i] && dots[i]->isStart();
}

// The navigation rules on a list, shared by the public queries and the
// removal (which needs them on the list it is changing).

GXPenDot nextIn(const GXPenDotList& dots, const GXDot_pt* dot, bool cycle)
{
    const GXDot_pt* lastStart = nullptr;
    for (qsizetype i = 0; i < dots.size(); ++i) {
        const GXDot_pt* entry = dots[i].get();
        if (entry && entry->isStart())
            lastStart = entry;
        if (entry != dot)
            continue;
        if (i + 1 >= dots.size())
            return nullptr;
        const GXPenDot& after = dots[i + 1];
        if (!after || !after->isStart())
            return after;
        // A start point after the point is either the closing repeat of this
        // sub-path (wrap when cycling) or the beginning of the next one.
        return cycle && after.get() == lastStart ? after : nullptr;
    }
    return nullptr;
}

GXPenDot prevIn(const GXPenDotList& dots, const GXDot_pt* dot, bool cycle)
{
    const qsizetype i = indexOf(dots, dot);
    if (i < 0 || dots.size() < 2)
        return nullptr;
    if (!dot->isStart())
        return i > 0 ? dots[i - 1] : nullptr;
    if (!cycle)
        return nullptr;
    const qsizetype repeat = indexOf(dots, dot, i + 1);
    return repeat > 0 ? dots[repeat - 1] : nullptr;
}

// Walking forward without wrapping stops before the next start point. The
// walk goes by position, so a list that holds an ordinary point twice (which
// no operation makes) cannot send it round in circles.
GXPenDot endIn(const GXPenDotList& dots, const GXDot_pt* dot)
{
    qsizetype i = indexOf(dots, dot);
    if (i < 0)
        return nullptr;
    while (i + 1 < dots.size() && !isStartAt(dots, i + 1))
        ++i;
    return dots[i];
}

GXPenDot startIn(const GXPenDotList& dots, const GXDot_pt* dot)
{
    const qsizetype i = indexOf(dots, dot);
    if (i <= 0 || dot->isStart() || dots.size() < 2)
        return nullptr;
    qsizetype j = i - 1;
    while (j > 0 && !isStartAt(dots, j))
        --j;
    return dots[j];
}

// Reading of one number or point of an archive entry: a missing value reads
// as zero, as the platform's conversions of nothing do; a value of another
// type makes the entry unreadable.
std::optional<QPointF> readPoint(const QVariantMap& entry, const QString& key)
{
    const auto it = entry.constFind(key);
    if (it == entry.constEnd())
        return QPointF();
    if (it->typeId() != QMetaType::QString)
        return std::nullopt;
    return GeometryStrings::pointFromString(it->toString());
}

std::optional<qint64> readTag(const QVariantMap& entry)
{
    const auto it = entry.constFind(GX3PenDataSource::key_dotTag);
    if (it == entry.constEnd())
        return qint64(0);
    switch (it->typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return it->toLongLong();
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const qulonglong value = it->toULongLong();
        if (value > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(value);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // Some writers store every number as a real.
        const double value = it->toDouble();
        if (!std::isfinite(value) || value != std::trunc(value) || std::fabs(value) > 9.0e15)
            return std::nullopt;
        return qint64(value);
    }
    default:
        return std::nullopt;
    }
}

bool sameValues(const GXDot_pt& a, const GXDot_pt& b)
{
    return a.point() == b.point() && a.controlPoint1() == b.controlPoint1()
        && a.controlPoint2() == b.controlPoint2() && a.tag() == b.tag();
}

} // namespace

GX3PenDataSource::GX3PenDataSource(QObject* parent)
    : GX3DataSource(parent)
{
    setAllowTranformation(false);
}

GX3PenDataSource::GX3PenDataSource(const GXBezierPathArray& array, QObject* parent)
    : GX3DataSource(parent)
{
    setAllowTranformation(false);
    if (const std::optional<BezierPath> path = array.unionPath())
        m_splineDots = splineDotsFromBezierPath(*path);
}

GX3PenDataSource::GX3PenDataSource(GXPenDot dot, QObject* parent)
    : GX3DataSource(parent)
{
    setAllowTranformation(false);
    if (dot)
        m_splineDots.append(std::move(dot));
}

GX3PenDataSource::~GX3PenDataSource() = default;

GXPenDotList GX3PenDataSource::splineDots() const
{
    std::lock_guard lock(cacheMutex());
    return m_splineDots;
}

void GX3PenDataSource::setSplineDots(GXPenDotList dots)
{
    dots.removeAll(nullptr);
    std::lock_guard lock(cacheMutex());
    m_splineDots = std::move(dots);
}

qsizetype GX3PenDataSource::dotCount() const
{
    std::lock_guard lock(cacheMutex());
    return m_splineDots.size();
}

void GX3PenDataSource::addDot(GXPenDot dot)
{
    if (!dot) {
        qCWarning(lcPenSource) << "Pen path: attempt to add a null point";
        return;
    }
    {
        std::lock_guard lock(cacheMutex());
        m_splineDots.append(std::move(dot));
    }
    setCacheInvalidate();
}

void GX3PenDataSource::insertDot(GXPenDot dot, qsizetype index)
{
    if (!dot) {
        qCWarning(lcPenSource) << "Pen path: attempt to insert a null point";
        return;
    }
    {
        std::lock_guard lock(cacheMutex());
        GXPenDotList& dots = m_splineDots;
        if (index < 0 || index >= dots.size()) {
            dots.append(std::move(dot));
        } else {
            const GXPenDot q = dots[index];
            if (q->isStart() && dot->isStart()) {
                // The new start takes over Q's sub-path, and with it the
                // closing repeat, so that re-inserting a removed start at its
                // old index restores the closed sub-path exactly. An ordinary
                // point put before a start must not take over the closure: it
                // would stand twice in the list without being a start.
                q->setIsStart(false);
                if (index != dots.size() - 1) {
                    const qsizetype repeat = indexOf(dots, q.get(), index + 1);
                    if (repeat >= 0)
                        dots[repeat] = dot;
                }
            }
            dots.insert(index, std::move(dot));
        }
    }
    setCacheInvalidate();
}

qsizetype GX3PenDataSource::removeDot(const GXDot_pt* dot, bool closePath)
{
    qsizetype result = notFound;
    {
        std::lock_guard lock(cacheMutex());
        GXPenDotList& dots = m_splineDots;
        const qsizetype i = indexOf(dots, dot);
        if (i >= 0) {
            // Keep the point alive while it is taken out of the list.
            const GXPenDot removed = dots[i];
            if (removed->isStart()) {
                dots.removeAt(i);
                if (dots.isEmpty()) {
                    result = 0;
                } else {
                    GXPenDot newStart = i < dots.size() ? dots[i] : nullptr;
                    if (newStart)
                        newStart->setIsStart(true);
                    const qsizetype repeat = indexOf(dots, removed.get());
                    if (repeat >= 0) {
                        // The removed start closed its sub-path. A start that
                        // was followed directly by its own repeat leaves
                        // nothing to close onto.
                        if (closePath && newStart && newStart != removed)
                            dots[repeat] = newStart;
                        else
                            dots.removeAt(repeat);
                    }
                    result = i;
                }
            } else {
                const GXPenDot start = startIn(dots, removed.get());
                const GXPenDot end = endIn(dots, removed.get());
                const qsizetype startIndex = indexOf(dots, start.get());
                const qsizetype endIndex = indexOf(dots, end.get());
                const GXPenDot afterEnd = nextIn(dots, end.get(), true);
                const bool wasClosed = start && afterEnd == start;

                dots.removeAt(i);
                result = i;
                if (!closePath && i < dots.size()) {
                    const GXPenDot r = dots[i];
                    if (r->isStart()) {
                        // R is the closing repeat when it stood earlier too:
                        // the removed point was the last of a closed
                        // sub-path, which now ends open at the point before.
                        if (indexOf(dots, r.get()) < i)
                            dots.removeAt(i);
                    } else {
                        r->setIsStart(true);
                        if (wasClosed && startIndex >= 0 && endIndex >= 1) {
                            // Open the loop at the cut: it now runs from R
                            // round through the former start to the point
                            // before the removed one.
                            dots.removeAt(startIndex);
                            start->setIsStart(false);
                            const qsizetype target = endIndex - 1;
                            // Each turn moves one point behind the rest of
                            // the sub-path; R arrives at startIndex within
                            // the sub-path's length.
                            for (qsizetype guard = dots.size();
                                 guard > 0 && startIndex < dots.size() && !dots[startIndex]->isStart()
                                 && target <= dots.size();
                                 --guard) {
                                const GXPenDot moved = dots.takeAt(startIndex);
                                dots.insert(target, moved);
                            }
                            result = dots.size();
                        }
                    }
                }
            }
        }
    }
    setCacheInvalidate();
    return result;
}

void GX3PenDataSource::removeLastDot(const GXDot_pt* dot, qsizetype index)
{
    Q_UNUSED(dot);
    {
        std::lock_guard lock(cacheMutex());
        if (index >= 0 && index < m_splineDots.size())
            m_splineDots.removeAt(index);
    }
    setCacheInvalidate();
}

void GX3PenDataSource::replaceDot(const GXDot_pt* oldDot, GXPenDot newDot)
{
    if (!newDot) {
        qCWarning(lcPenSource) << "Pen path: attempt to replace a point by a null point";
        return;
    }
    {
        std::lock_guard lock(cacheMutex());
        const qsizetype first = indexOf(m_splineDots, oldDot);
        if (first >= 0) {
            m_splineDots[first] = newDot;
            const qsizetype repeat = indexOf(m_splineDots, oldDot, first + 1);
            if (repeat >= 0)
                m_splineDots[repeat] = newDot;
        }
    }
    setCacheInvalidate();
}

GXPenDot GX3PenDataSource::dotAtIndex(qsizetype index) const
{
    std::lock_guard lock(cacheMutex());
    return index >= 0 && index < m_splineDots.size() ? m_splineDots[index] : nullptr;
}

qsizetype GX3PenDataSource::indexOfDot(const GXDot_pt* dot) const
{
    std::lock_guard lock(cacheMutex());
    const qsizetype i = indexOf(m_splineDots, dot);
    return i < 0 ? notFound : i;
}

GXPenDot GX3PenDataSource::prevToDot(const GXDot_pt* dot, bool cycle) const
{
    std::lock_guard lock(cacheMutex());
    return prevIn(m_splineDots, dot, cycle);
}

GXPenDot GX3PenDataSource::nextToDot(const GXDot_pt* dot, bool cycle) const
{
    std::lock_guard lock(cacheMutex());
    return nextIn(m_splineDots, dot, cycle);
}

GXPenDot GX3PenDataSource::startDotForDot(const GXDot_pt* dot) const
{
    std::lock_guard lock(cacheMutex());
    return startIn(m_splineDots, dot);
}

GXPenDot GX3PenDataSource::endDotForDot(const GXDot_pt* dot) const
{
    std::lock_guard lock(cacheMutex());
    return endIn(m_splineDots, dot);
}

QList<qsizetype> GX3PenDataSource::pickPath(const QPointF& point)
{
    std::shared_ptr<const GXBezierPathArray> paths = cachedBezierPathArray();
    if (!paths) {
        updateCache();
        paths = cachedBezierPathArray();
    }
    if (!paths)
        return {};
    for (qsizetype i = 0; i < paths->count(); ++i) {
        if (paths->objectAtIndex(i).containsPoint(point))
            return {i};
    }
    return {};
}

QList<qsizetype> GX3PenDataSource::intersectPath(const BezierPath& path)
{
    std::shared_ptr<const GXBezierPathArray> paths = cachedBezierPathArray();
    if (!paths) {
        updateCache();
        paths = cachedBezierPathArray();
    }
    QList<qsizetype> hits;
    if (!paths)
        return hits;
    for (qsizetype i = 0; i < paths->count(); ++i) {
        if (BezierPathClipper::intersectsPath(paths->objectAtIndex(i), path))
            hits.append(i);
    }
    return hits;
}

QRectF GX3PenDataSource::bounds()
{
    const std::shared_ptr<const GXBezierPathArray> paths = bezierPathArray();
    if (!paths)
        return QRectF();
    // Outlines are rebuilt as a new array after every edit: the bounds of
    // the one at hand are worked out once (every conversion of a point
    // between the page and the path asks for them).
    std::lock_guard lock(m_boundsMutex);
    if (m_boundsOf != paths) {
        m_bounds = paths->bounds();
        m_boundsOf = paths;
    }
    return m_bounds;
}

void GX3PenDataSource::updateCache()
{
    std::lock_guard lock(cacheMutex());
    setCachedBezierPathArray(std::make_shared<const GXBezierPathArray>(bezierPathArrayFromSplineDots(m_splineDots)));
}

GXBezierPathArray GX3PenDataSource::bezierPathArrayFromSplineDots(const GXPenDotList& dots)
{
    GXBezierPathArray array(1);
    std::optional<BezierPath> path;
    const GXDot_pt* currentStart = nullptr;
    const GXDot_pt* previous = nullptr;
    for (const GXPenDot& dot : dots) {
        if (!dot)
            continue;
        if (!path) {
            path.emplace();
            path->moveTo(dot->point());
            currentStart = dot.get();
        } else if (dot->isStart() && dot.get() != currentStart) {
            array.addObject(std::move(*path));
            path.emplace();
            path->moveTo(dot->point());
            currentStart = dot.get();
        } else {
            path->curveTo(dot->point(), previous->controlPoint2(), dot->controlPoint1());
        }
        previous = dot.get();
    }
    if (path)
        array.addObject(std::move(*path));
    return array;
}

GXPenDotList GX3PenDataSource::splineDotsFromBezierPath(const BezierPath& path)
{
    GXPenDotList dots;
    GXPenDot pendingStart; // made by a move, added once a segment follows
    GXPenDot lastStart;    // the added start of the current sub-path

    const auto appendPendingStart = [&] {
        if (!pendingStart)
            return;
        dots.append(pendingStart);
        lastStart = pendingStart;
        pendingStart.reset();
    };
    // A segment that ends on its sub-path's start closes it onto the start.
    const auto closeOntoStart = [&](const GXPenDot& added) {
        if (!lastStart)
            return;
        const QPointF d = added->point() - lastStart->point();
        if (std::fabs(d.x()) > kClosingTolerance || std::fabs(d.y()) > kClosingTolerance)
            return;
        added->setIsStart(true);
        added->setControlPoint2(lastStart->controlPoint2());
        const qsizetype at = indexOf(dots, lastStart.get());
        if (at >= 0)
            dots[at] = added;
        lastStart.reset();
        // A segment that follows without a move of its own begins a new
        // sub-path there. Continuing the closed one would run on after its
        // closing repeat, and a following curve would bend the repeat's
        // outgoing handle, which is also the first segment's.
        pendingStart = newPenDot(added->point());
        pendingStart->setIsStart(true);
    };

    for (const BezierPath::Element& element : path.elements()) {
        switch (element.type) {
        case BezierPathElement::MoveTo:
            lastStart.reset();
            pendingStart = newPenDot(element.points[0]);
            pendingStart->setIsStart(true);
            break;
        case BezierPathElement::LineTo: {
            appendPendingStart();
            GXPenDot dot = newPenDot(element.points[0]);
            dots.append(dot);
            closeOntoStart(dot);
            break;
        }
        case BezierPathElement::CurveTo: {
            appendPendingStart();
            GXPenDot dot = newPenDot(element.points[2]);
            dot->setControlPoint1(element.points[1]);
            if (!dots.isEmpty())
                dots.last()->setControlPoint2(element.points[0]);
            dots.append(dot);
            closeOntoStart(dot);
            break;
        }
        case BezierPathElement::ClosePath:
            if (lastStart) {
                dots.append(lastStart);
                // Segments after a close without a move start at the
                // closed sub-path's start, as a new sub-path.
                pendingStart = newPenDot(lastStart->point());
                pendingStart->setIsStart(true);
                lastStart.reset();
            }
            break;
        }
    }
    return dots;
}

QVariantMap GX3PenDataSource::serialize() const
{
    QVariantMap dict = GX3DataSource::serialize();
    QVariantList entries;
    {
        std::lock_guard lock(cacheMutex());
        entries.reserve(m_splineDots.size());
        for (const GXPenDot& dot : m_splineDots) {
            QVariantMap entry;
            entry.insert(key_dotPoint, GeometryStrings::stringFromPoint(dot->point()));
            entry.insert(key_dotControlPoint1, GeometryStrings::stringFromPoint(dot->controlPoint1()));
            entry.insert(key_dotControlPoint2, GeometryStrings::stringFromPoint(dot->controlPoint2()));
            entry.insert(key_dotTag, qint64(dot->tag()));
            entries.append(entry);
        }
    }
    dict.insert(key_splineDots, entries);
    const QByteArray pathData = bezierPathData();
    if (!pathData.isEmpty())
        dict.insert(key_path, pathData);
    return dict;
}

bool GX3PenDataSource::deserialize(const QVariantMap& dict, double buildVersion)
{
    // The base keys first: "allow transformation" and the stored outline
    // "path", which only stands in until the outline is rebuilt from the
    // points. A pen archive written before its outline was first built has
    // no "path"; the points are the content, so that is no reason to refuse.
    Q_UNUSED(buildVersion);
    bool foundPath = false;
    if (!deserializeBaseKeys(dict, foundPath))
        return false;

    {
        std::lock_guard lock(cacheMutex());
        m_splineDots.clear();
    }

    const auto found = dict.constFind(key_splineDots);
    if (found == dict.constEnd() || found->typeId() != QMetaType::QVariantList) {
        qCWarning(lcPenSource) << "Pen path archive: no point list";
        return false;
    }
    const QVariantList entries = found->toList();
    if (entries.isEmpty()) {
        qCWarning(lcPenSource) << "Pen path archive: the point list is empty";
        return false;
    }

    GXPenDotList dots;
    dots.reserve(entries.size());
    GXPenDot subPathStart; // start of the sub-path being read, until it closes
    bool pointSinceStart = false;
    for (qsizetype n = 0; n < entries.size(); ++n) {
        const QVariant& value = entries[n];
        if (value.typeId() != QMetaType::QVariantMap) {
            qCWarning(lcPenSource) << "Pen path archive: point" << n << "is not a dictionary";
            return false;
        }
        const QVariantMap entry = value.toMap();
        const std::optional<QPointF> point = readPoint(entry, key_dotPoint);
        const std::optional<QPointF> control1 = readPoint(entry, key_dotControlPoint1);
        const std::optional<QPointF> control2 = readPoint(entry, key_dotControlPoint2);
        const std::optional<qint64> tag = readTag(entry);
        if (!point || !control1 || !control2 || !tag) {
            qCWarning(lcPenSource) << "Pen path archive: point" << n << "has a value of the wrong type";
            return false;
        }
        GXDot_pt read = GXDot_pt::newPenDotForPoint(*point);
        read.setControlPoint1(*control1);
        read.setControlPoint2(*control2);
        read.setTag(*tag);

        if (read.isStart()) {
            // The closing repeat carries its start's values, follows at least
            // one point of that sub-path and ends the sub-path (the list ends
            // or a start follows). Only then does it stand for the start
            // object itself; otherwise it begins a new sub-path.
            const bool nextIsStartOrEnd = [&] {
                if (n + 1 >= entries.size())
                    return true;
                const QVariantMap next = entries[n + 1].toMap();
                const std::optional<qint64> nextTag = readTag(next);
                return nextTag && (*nextTag & GXDot::TagStart) != 0;
            }();
            if (subPathStart && pointSinceStart && nextIsStartOrEnd && sameValues(read, *subPathStart)) {
                dots.append(subPathStart);
                subPathStart.reset();
                pointSinceStart = false;
                continue;
            }
            subPathStart = std::make_shared<GXDot_pt>(read);
            pointSinceStart = false;
            dots.append(subPathStart);
            continue;
        }
        pointSinceStart = true;
        dots.append(std::make_shared<GXDot_pt>(read));
    }

    {
        std::lock_guard lock(cacheMutex());
        m_splineDots = std::move(dots);
    }
    return true;
}
