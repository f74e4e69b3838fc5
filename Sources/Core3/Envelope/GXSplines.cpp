/*
 * Holds the control points of an envelope grid and turns them into curve strips, drag handles,
 * guide paths, a pick outline and an archive map. A grid uses one of two shapes: a middle list, or
 * an upper and a lower list of equal length cut into strips, and the setters that fill one clear
 * the other. Upper and lower lists store node 0, its right handle, then a left handle and node for
 * each later node; the right handles of inner nodes are computed by mirroring, not stored. Dots
 * from allDotsArray carry list indexes as tags, which setDot uses to write a dragged position
 * back. Edits emit gridChanged after the lists and counts agree again, and nothing here takes a
 * lock.
 */
#include "Sources/Core3/Envelope/GXSplines.h"

#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/PropertyListValues.h"
#include "Sources/Core3/Core3Logging.h"

#include <QLoggingCategory>
#include <QMetaType>

#include <cmath>
#include <limits>

namespace {

// A point of a list, or (0, 0) beyond it: the warp functions read grids that
// may lack points of their kind and must not fail on them.
QPointF splinePointAt(const std::vector<QPointF>& list, size_t index)
{
    // Callers such as stripPoints and the path builders index without checking the list length
    // first, so this test is what keeps a short grid from being read past its end.
    return index < list.size() ? list[index] : QPointF();
}

// The cubic control points of strip k of one list of a curve grid. Strip 0
// starts at node 0 with its stored right handle; later strips start at node k
// with that node's left handle mirrored through it.
std::array<QPointF, 4> stripPoints(const std::vector<QPointF>& list, size_t k)
{
    if (k == 0)
        return {splinePointAt(list, 0), splinePointAt(list, 1), splinePointAt(list, 2), splinePointAt(list, 3)};
    // Strip 1 uses entries 3, 2, 4 and 5. With node 3 at x = 150 and its left handle 2 at x = 100,
    // the computed right handle lies at 2 * 150 - 100 = 200, so the curve passes through the node
    // without a kink.
    const QPointF node = splinePointAt(list, 2 * k + 1);
    return {node, 2.0 * node - splinePointAt(list, 2 * k), splinePointAt(list, 2 * k + 2), splinePointAt(list, 2 * k + 3)};
}

// An archived count: a non-negative whole number that fits 32 bits. Texts,
// booleans and fractions are not counts.
bool readCount(const QVariant& value, quint32& count)
{
    if (!PropertyListValues::isNumber(value) || value.typeId() == QMetaType::Bool)
        return false;
    const double number = value.toDouble();
    // The negated comparison also refuses NaN, which a plain "number < 0" would let through to the
    // cast. 3.0 becomes 3, while 2.5 and -1 are refused. The range is checked before the cast
    // because converting an out-of-range double to an integer is undefined.
    if (!(number >= 0.0) || number > double(std::numeric_limits<quint32>::max()) || number != std::floor(number))
        return false;
    // Written only on success, so a refused value leaves the caller's count as it was.
    count = quint32(number);
    return true;
}

// An archived point list: an array whose every entry is a point text.
bool readPointList(const QVariant& value, std::vector<QPointF>& points)
{
    // The list may arrive as a variant list or as a string list; both are brought to one form so
    // that the entries are checked in a single loop.
    QVariantList entries;
    if (value.typeId() == QMetaType::QVariantList)
        entries = value.toList();
    else if (value.typeId() == QMetaType::QStringList)
        for (const QString& text : value.toStringList())
            entries.append(text);
    else
        return false;
    // From here on a failure can leave the output partly filled. loadData therefore passes local
    // vectors and drops them when this answers false.
    points.clear();
    points.reserve(size_t(entries.size()));
    for (const QVariant& entry : entries) {
        if (entry.typeId() != QMetaType::QString)
            return false;
        points.push_back(GeometryStrings::pointFromString(entry.toString()));
    }
    return true;
}

// Counterpart of readPointList: one text per point, in list order, since the position in the list
// is what gives a point its role.
QVariantList pointTexts(const std::vector<QPointF>& points)
{
    QVariantList texts;
    texts.reserve(qsizetype(points.size()));
    for (const QPointF& point : points)
        texts.append(GeometryStrings::stringFromPoint(point));
    return texts;
}

} // namespace

// ---- Making ------------------------------------------------------------------------

std::shared_ptr<GXSplines> GXSplines::splinesWithTransform(qint32 transform, const QSizeF& size)
{
    return std::make_shared<GXSplines>(transform, size, 1u);
}

std::shared_ptr<GXSplines> GXSplines::splinesWithTransform(qint32 transform, const QSizeF& size,
                                                           quint32 splineCount)
{
    // Zero strips are raised to one, because initHVCURVEWithRect answers a zero count with an
    // empty grid that has nothing to drag or warp.
    return std::make_shared<GXSplines>(transform, size, splineCount == 0 ? 1u : splineCount);
}

GXSplines::GXSplines(QObject* parent) : QObject(parent) {}

GXSplines::GXSplines(qint32 transform, const QSizeF& size, quint32 countSpline, QObject* parent)
    : QObject(parent)
{
    fillPreset(transform, size, countSpline);
}

GXSplines::~GXSplines() = default;

// Expects empty lists, as in the constructor: the middle presets do not clear the upper and lower
// ones. An unknown kind leaves the grid without points.
void GXSplines::fillPreset(qint32 transform, const QSizeF& size, quint32 countSpline)
{
    const double w = size.width();
    const double h = size.height();
    switch (transform) {
    case KindFrame:
        // Corners are stored row by row, so walking the outline takes the order 0, 1, 3, 2.
        m_middleSpline = {{0, 0}, {w, 0}, {0, h}, {w, h}};
        break;
    case KindHVCurve:
        // Returns instead of breaking out, since the strip preset sets its own point count and the
        // line after the switch would overwrite it with the size of the empty middle list, 0.
        initHVCURVEWithRect(QRectF(0, 0, w, h), countSpline);
        return;
    case KindOneLine:
        // Entries 0, 1, 2 are the start edge with its centre node in the middle, 5, 6, 7 the end
        // edge likewise, and 3 and 4 the handles of the centre curve from 1 to 6. setDot and the
        // path builders rely on these positions.
        m_middleSpline = {{0, 0},         {0, h / 2},     {0, h}, {w / 3, h / 2},
                          {2 * w / 3, h / 2}, {w, 0}, {w, h / 2}, {w, h}};
        break;
    case KindAlongLine:
        m_middleSpline = {{0, 0}, {w / 3, 0}, {2 * w / 3, 0}, {w, 0}};
        break;
    default:
        return;
    }
    m_countPoints = quint32(m_middleSpline.size());
}

// Lays out straight, evenly spaced strips between the rectangle's lower and upper edges, replacing
// whatever grid was there. A zero count still clears the grid and signals, but answers false.
bool GXSplines::initHVCURVEWithRect(const QRectF& rect, quint32 countSplines)
{
    m_countSpline = 0;
    m_countPoints = 0;
    m_upSpline.clear();
    m_downSpline.clear();
    m_middleSpline.clear();
    if (countSplines == 0) {
        emit gridChanged();
        return false;
    }
    // Positions are single precision, as they always were in archived grids:
    // a preset made now lines up with one read from an older document.
    const float x0 = float(rect.x());
    const float s = float(rect.width() / countSplines);
    const double top = rect.y() + rect.height();
    const double bottom = rect.y();
    std::vector<double> xs;
    xs.reserve(2 * size_t(countSplines) + 2);
    xs.push_back(double(x0));
    xs.push_back(double(x0 + s / 3.0f));
    // Each pass adds a node and the left handle a third of a strip before it. For width 300 and
    // two strips, s is 150 and the positions are 0, 50, 100, 150, 250, 300: six entries, which is
    // 2 * 2 + 2. The handle at 200 is left out because stripPoints mirrors it from 100.
    for (quint32 k = 1; k <= countSplines; ++k) {
        const float node = x0 + float(k) * s;
        xs.push_back(double(node - s / 3.0f));
        xs.push_back(double(node));
    }
    m_upSpline.reserve(xs.size());
    m_downSpline.reserve(xs.size());
    for (double x : xs) {
        m_upSpline.emplace_back(x, top);
        m_downSpline.emplace_back(x, bottom);
    }
    m_countSpline = countSplines;
    m_countPoints = quint32(xs.size());
    emit gridChanged();
    return true;
}

void GXSplines::deleteAll()
{
    m_countSpline = 0;
    m_countPoints = 0;
    m_upSpline.clear();
    m_downSpline.clear();
    m_middleSpline.clear();
    emit gridChanged();
}

quint32 GXSplines::countPoints() const
{
    // A missing point count is derived from the strips: two entries for the first node and its
    // handle plus two per strip, so 3 strips give 8.
    if (m_countPoints == 0 && m_countSpline != 0)
        return 2 * m_countSpline + 2;
    return m_countPoints;
}

// ---- Points ------------------------------------------------------------------------

void GXSplines::setOneSpline(const std::vector<QPointF>& points)
{
    // The strip count goes to zero with the curve lists, since loadData refuses a middle list that
    // comes with strips. The length of the new list is not checked; numPoint answers (0, 0) for
    // entries it lacks.
    m_countSpline = 0;
    m_upSpline.clear();
    m_downSpline.clear();
    m_middleSpline = points;
    m_countPoints = quint32(points.size());
    emit gridChanged();
}

QPointF GXSplines::numPoint(quint32 index) const
{
    return splinePointAt(m_middleSpline, index);
}

QPointF GXSplines::numPoint(quint32 index, bool up) const
{
    // Both lists must be present even though one is read, so half a grid answers (0, 0) like an
    // empty one.
    if (m_upSpline.empty() || m_downSpline.empty())
        return QPointF();
    return splinePointAt(up ? m_upSpline : m_downSpline, index);
}

// Writes a single stored point of a curve list and moves nothing else. Use setDot when a node
// should take its handle along. An index past the list answers false and emits nothing.
bool GXSplines::changePoint(const QPointF& point, quint32 num, bool up)
{
    std::vector<QPointF>& list = up ? m_upSpline : m_downSpline;
    if (num >= list.size())
        return false;
    list[num] = point;
    emit gridChanged();
    return true;
}

bool GXSplines::setUpSpline(const QStringList& upSpline, const QStringList& downSpline)
{
    // All checks come before the first clear, so refused lists leave the grid intact. Even and not
    // empty means at least two entries, which keeps the subtraction below from going negative.
    if (upSpline.isEmpty() || upSpline.size() != downSpline.size() || upSpline.size() % 2 != 0)
        return false;
    m_middleSpline.clear();
    m_upSpline.clear();
    m_downSpline.clear();
    for (const QString& text : upSpline)
        m_upSpline.push_back(GeometryStrings::pointFromString(text));
    for (const QString& text : downSpline)
        m_downSpline.push_back(GeometryStrings::pointFromString(text));
    // Removes the first node and its handle, then counts pairs: 8 entries give 3 strips. Two
    // entries are accepted and give 0 strips, for which getPoints always answers false.
    m_countSpline = quint32((upSpline.size() - 2) / 2);
    m_countPoints = quint32(upSpline.size());
    emit gridChanged();
    return true;
}

bool GXSplines::getPoints(std::array<QPointF, 4>& upPoints, std::array<QPointF, 4>& downPoints,
                          quint32 numSpline) const
{
    // Strip n would begin at the last node and read past both lists.
    if (numSpline >= m_countSpline || m_upSpline.empty())
        return false;
    upPoints = stripPoints(m_upSpline, numSpline);
    downPoints = stripPoints(m_downSpline, numSpline);
    return true;
}

// ---- Handles -----------------------------------------------------------------------

std::vector<QPointF>* GXSplines::listForOrientation(qint64 orientation)
{
    // A mirrored handle maps to the same list as the stored points of its side, because moving it
    // is carried out by changing the stored left handle. An empty list gives nullptr, which setDot
    // treats as a refusal.
    switch (orientation) {
    case GXDot::DT_SPLINEUP:
    case GXDot::DT_SPLINEDOPUP:
        return m_upSpline.empty() ? nullptr : &m_upSpline;
    case GXDot::DT_SPLINEDOWN:
    case GXDot::DT_SPLINEDOPDOWN:
        return m_downSpline.empty() ? nullptr : &m_downSpline;
    default:
        return nullptr;
    }
}

// Writes a dragged handle back and moves the points tied to it. The tag is the list index that
// allDotsArray gave the dot, and the transform decides which points move together. A refusal
// answers false before any point is changed and without a signal.
bool GXSplines::setDot(const GXDot& dot, qint32 transform)
{
    const QPointF newPoint = dot.point();
    const qint64 tag = dot.tag();
    // Must precede the cast: a negative tag would turn into a huge unsigned index.
    if (tag < 0)
        return false;
    const size_t t = size_t(tag);

    if (transform == KindHVCurve) {
        std::vector<QPointF>* list = listForOrientation(dot.orientation());
        if (!list || t >= list->size())
            return false;
        const bool mirrored = dot.orientation() == GXDot::DT_SPLINEDOPUP
                              || dot.orientation() == GXDot::DT_SPLINEDOPDOWN;
        // The mirrored right handle is not stored, so its new position is solved for the left one:
        // with the node at x = 150, dragging the right handle to 210 stores the left at 2 * 150 -
        // 210 = 90. Entry 0 and odd entries from 3 on are nodes and shift their stored handle by
        // the same offset; the mirrored handle then follows by itself. Other entries are handles
        // and move alone.
        if (mirrored) {
            // A mirrored handle is tagged with the stored left handle of its
            // node (even, from 2 on); the node follows at t + 1.
            if (t < 2 || t % 2 != 0 || t + 1 >= list->size())
                return false;
            (*list)[t] = 2.0 * (*list)[t + 1] - newPoint;
        } else if (t == 0 || (t >= 3 && t % 2 == 1)) {
            // A node carries its handle along.
            const QPointF d = newPoint - (*list)[t];
            (*list)[t] = newPoint;
            (*list)[t == 0 ? 1 : t - 1] += d;
        } else {
            (*list)[t] = newPoint;
        }
        emit gridChanged();
        return true;
    }

    if (dot.orientation() != GXDot::DT_SPLINE || t >= m_middleSpline.size())
        return false;
    std::vector<QPointF>& p = m_middleSpline;
    // Taken before the point is overwritten; afterwards the offset would be zero and the linked
    // points would stay behind.
    const QPointF d = newPoint - p[t];

    if (transform == KindAlongLine) {
        if (t > 3 || p.size() < 4)
            return false;
        p[t] = newPoint;
        // The ends carry their handles.
        if (t == 0)
            p[1] += d;
        else if (t == 3)
            p[2] += d;
    } else if (transform == KindOneLine) {
        // The cases below write to entries up to 7, so a shorter list is refused before anything
        // moves.
        if (p.size() < 8)
            return false;
        p[t] = newPoint;
        // An edge's ends stay symmetric about its centre node; a centre node
        // carries its edge and its handle.
        switch (t) {
        // The opposite end moves by the reverse offset, which keeps the centre in place. With ends
        // (0, 0) and (0, 100), dragging the first to (10, -5) puts the other at (-10, 105), and
        // the midpoint remains (0, 50).
        case 0: p[2] -= d; break;
        case 1: p[0] += d; p[2] += d; p[3] += d; break;
        case 2: p[0] -= d; break;
        case 5: p[7] -= d; break;
        case 6: p[4] += d; p[5] += d; p[7] += d; break;
        case 7: p[5] -= d; break;
        default: break;
        }
    } else {
        // Corners of a frame are independent, so the dragged point moves alone.
        p[t] = newPoint;
    }
    emit gridChanged();
    return true;
}

// Maps the stored points of the given kind. Mirrored handles need no step of their own: an affine
// map keeps a point and its mirror image symmetric about the mapped node. An unknown kind changes
// nothing and emits nothing.
void GXSplines::transformAllDots(const QTransform& transform, qint32 transformType)
{
    auto mapFirst = [&](std::vector<QPointF>& list, size_t count) {
        for (size_t i = 0; i < list.size() && i < count; ++i)
            list[i] = transform.map(list[i]);
    };
    switch (transformType) {
    case KindFrame:
    case KindAlongLine:
        mapFirst(m_middleSpline, 4);
        break;
    case KindOneLine:
        mapFirst(m_middleSpline, 8);
        break;
    case KindHVCurve:
        mapFirst(m_upSpline, m_upSpline.size());
        mapFirst(m_downSpline, m_downSpline.size());
        break;
    default:
        return;
    }
    emit gridChanged();
}

QList<GXDot> GXSplines::allDotsArray() const
{
    QList<GXDot> dots;
    if (!m_middleSpline.empty()) {
        for (size_t i = 0; i < m_middleSpline.size(); ++i)
            dots.append(GXDot(GXDot::DT_SPLINE, m_middleSpline[i], qint64(i)));
        return dots;
    }
    if (m_upSpline.empty() || m_downSpline.empty())
        return dots;
    // Taking the shorter length keeps every index valid in both lists.
    const size_t length = std::min(m_upSpline.size(), m_downSpline.size());
    // Walks the lists in pairs. The mirrored handle of node j - 1 is added once pair j exists,
    // since the last node begins no strip and has no right handle. Two strips give 12 stored dots
    // and 2 mirrored ones.
    for (size_t j = 0; 2 * j + 1 < length; ++j) {
        for (size_t i : {2 * j, 2 * j + 1}) {
            dots.append(GXDot(GXDot::DT_SPLINEUP, m_upSpline[i], qint64(i)));
            dots.append(GXDot(GXDot::DT_SPLINEDOWN, m_downSpline[i], qint64(i)));
        }
        if (j >= 2) {
            // The right handle of node j - 1, shown though not stored.
            const size_t node = 2 * j - 1;
            const size_t left = 2 * j - 2;
            // The tag names the stored left handle, not the node, because that is the entry setDot
            // rewrites when this dot is dragged.
            dots.append(GXDot(GXDot::DT_SPLINEDOPUP, 2.0 * m_upSpline[node] - m_upSpline[left], qint64(left)));
            dots.append(GXDot(GXDot::DT_SPLINEDOPDOWN, 2.0 * m_downSpline[node] - m_downSpline[left],
                              qint64(left)));
        }
    }
    return dots;
}

// ---- Guide lines and pick area -----------------------------------------------------

namespace {

void appendLine(BezierPath& path, const QPointF& from, const QPointF& to)
{
    path.moveTo(from);
    path.lineTo(to);
}

void appendCurve(BezierPath& path, const std::array<QPointF, 4>& points)
{
    // The array runs start, first control, second control, end, while curveTo takes the end point
    // first.
    path.moveTo(points[0]);
    path.curveTo(points[3], points[1], points[2]);
}

} // namespace

void GXSplines::appendStripCurves(BezierPath& path, bool up) const
{
    for (quint32 k = 0; k < m_countSpline; ++k)
        appendCurve(path, stripPoints(up ? m_upSpline : m_downSpline, k));
}

void GXSplines::appendStripHandleLines(BezierPath& path) const
{
    // For strips after the first, p[0] to p[1] is the line to the mirrored handle, so each inner
    // node shows handle lines on both sides.
    for (quint32 k = 0; k < m_countSpline; ++k) {
        for (const std::vector<QPointF>* list : {&m_upSpline, &m_downSpline}) {
            const std::array<QPointF, 4> p = stripPoints(*list, k);
            appendLine(path, p[0], p[1]);
            appendLine(path, p[3], p[2]);
        }
    }
}

std::optional<BezierPath> GXSplines::additionalLinesForTransform(qint32 transform) const
{
    // No points means no path at all. A grid whose lists do not fit the requested kind can still
    // give a path, with its absent points at (0, 0).
    if (m_middleSpline.empty() && m_upSpline.empty())
        return std::nullopt;
    const auto P = [this](quint32 i) { return numPoint(i); };
    BezierPath path;
    switch (transform) {
    case KindFrame:
        path.moveTo(P(0));
        path.lineTo(P(1));
        path.lineTo(P(3));
        path.lineTo(P(2));
        path.lineTo(P(0));
        break;
    case KindHVCurve: {
        if (m_upSpline.empty())
            return std::nullopt;
        for (quint32 k = 0; k < m_countSpline; ++k) {
            appendCurve(path, stripPoints(m_upSpline, k));
            appendCurve(path, stripPoints(m_downSpline, k));
        }
        appendStripHandleLines(path);
        // The test for zero avoids an unsigned wrap to a huge index when the grid has no points.
        const size_t last = countPoints() == 0 ? 0 : countPoints() - 1;
        appendLine(path, splinePointAt(m_downSpline, 0), splinePointAt(m_upSpline, 0));
        appendLine(path, splinePointAt(m_downSpline, last), splinePointAt(m_upSpline, last));
        break;
    }
    case KindOneLine:
        appendLine(path, P(0), P(2));
        appendLine(path, P(1), P(3));
        appendLine(path, P(5), P(7));
        appendLine(path, P(4), P(6));
        appendCurve(path, {P(1), P(3), P(4), P(6)});
        break;
    case KindAlongLine:
        appendCurve(path, {P(0), P(1), P(2), P(3)});
        appendLine(path, P(0), P(1));
        appendLine(path, P(2), P(3));
        break;
    default:
        return std::nullopt;
    }
    return path;
}

// The handle lines alone, without the curves that additionalLinesForTransform draws with them. A
// frame has no handles and so gives nothing.
std::optional<BezierPath> GXSplines::additionalControlLinesForTransform(qint32 transform) const
{
    if (m_middleSpline.empty() && m_upSpline.empty())
        return std::nullopt;
    const auto P = [this](quint32 i) { return numPoint(i); };
    BezierPath path;
    switch (transform) {
    case KindAlongLine:
        appendLine(path, P(0), P(1));
        appendLine(path, P(2), P(3));
        break;
    case KindOneLine:
        appendLine(path, P(0), P(2));
        appendLine(path, P(1), P(3));
        appendLine(path, P(5), P(7));
        appendLine(path, P(4), P(6));
        break;
    case KindHVCurve:
        if (m_upSpline.empty())
            return std::nullopt;
        appendStripHandleLines(path);
        break;
    default:
        return std::nullopt;
    }
    return path;
}

std::optional<BezierPath> GXSplines::pickedAreaForTransform(qint32 transform) const
{
    if (m_middleSpline.empty() && m_upSpline.empty())
        return std::nullopt;
    const auto P = [this](quint32 i) { return numPoint(i); };
    BezierPath path;
    switch (transform) {
    case KindFrame:
        path.moveTo(P(0));
        path.lineTo(P(1));
        path.lineTo(P(3));
        path.lineTo(P(2));
        path.closePath();
        break;
    case KindHVCurve: {
        if (m_upSpline.empty() || m_countSpline == 0)
            return std::nullopt;
        path.moveTo(splinePointAt(m_upSpline, 0));
        for (quint32 k = 0; k < m_countSpline; ++k) {
            const std::array<QPointF, 4> u = stripPoints(m_upSpline, k);
            path.curveTo(u[3], u[1], u[2]);
        }
        // Cannot wrap, since a non-zero strip count was required above and countPoints then
        // answers at least 2.
        const size_t last = countPoints() - 1;
        path.lineTo(splinePointAt(m_downSpline, last));
        // Goes back along the lower side from the last strip to the first, so that the outline
        // encloses the area between the curves. Each curve is drawn from its end to its start,
        // hence the swapped controls. The decrement inside the condition lets the unsigned counter
        // stop after strip 0.
        for (quint32 k = m_countSpline; k-- > 0;) {
            const std::array<QPointF, 4> d = stripPoints(m_downSpline, k);
            path.curveTo(d[0], d[2], d[1]);
        }
        path.lineTo(splinePointAt(m_upSpline, 0));
        path.closePath();
        break;
    }
    case KindOneLine: {
        // The centre curve's handles are taken as offsets and applied at both ends of each edge,
        // giving an upper and a lower border that follow the centre line. In the preset for 300 by
        // 100 the start offset is (100, 0), so the border from (0, 100) gets its first control at
        // (100, 100).
        const QPointF startHandle = P(3) - P(1);
        const QPointF endHandle = P(6) - P(4);
        path.moveTo(P(0));
        path.lineTo(P(2));
        path.curveTo(P(7), P(2) + startHandle, P(7) - endHandle);
        path.lineTo(P(5));
        path.curveTo(P(0), P(5) - endHandle, P(0) + startHandle);
        path.closePath();
        break;
    }
    case KindAlongLine: {
        // A band above the base line, so the line can be picked where the
        // glyphs stand on it.
        const QPointF up(0, 30);
        path.moveTo(P(0));
        path.curveTo(P(3), P(1), P(2));
        path.lineTo(P(3) + up);
        // Runs back from end to start, so the two handles are passed in reverse order; shifting
        // all four points equally makes this border an exact copy of the line.
        path.curveTo(P(0) + up, P(2) + up, P(1) + up);
        path.lineTo(P(0) + up);
        path.closePath();
        break;
    }
    default:
        return std::nullopt;
    }
    return path;
}

QString GXSplines::description() const
{
    QStringList dots;
    for (const GXDot& dot : allDotsArray())
        dots.append(dot.description());
    return QStringLiteral("<GXSplines: 0x%1>").arg(quintptr(this), 0, 16) + QLatin1Char('\n')
           + QStringLiteral("(\n") + dots.join(QStringLiteral(",\n")) + QStringLiteral("\n)");
}

// ---- Archive -----------------------------------------------------------------------

QVariantMap GXSplines::saveData() const
{
    QVariantMap dict;
    // Counts are written even for an empty grid, where both are 0 and no list follows; loadData
    // accepts that form.
    dict.insert(key_transformCountSplines, QVariant::fromValue<quint32>(m_countSpline));
    dict.insert(key_transformCountPoints, QVariant::fromValue<quint32>(m_countPoints));
    if (!m_middleSpline.empty()) {
        dict.insert(key_transformMiddleSpline, pointTexts(m_middleSpline));
    } else if (!m_upSpline.empty() && !m_downSpline.empty()) {
        dict.insert(key_transformUpSpline, pointTexts(m_upSpline));
        dict.insert(key_transformDownSpline, pointTexts(m_downSpline));
    }
    return dict;
}

// Reads everything into locals, checks it, and only then replaces the grid. A refusal logs one
// warning, leaves the current points and counts untouched and emits nothing. An absent count reads
// as 0 and must still agree with the lists.
bool GXSplines::loadData(const QVariantMap& dict)
{
    auto refuse = [](const char* reason) {
        qCWarning(lcEnvelope) << "Spline grid not read:" << reason;
        return false;
    };

    quint32 countSpline = 0;
    quint32 countPoints = 0;
    if (dict.contains(key_transformCountSplines) && !readCount(dict.value(key_transformCountSplines), countSpline))
        return refuse("strip count is not a count");
    if (dict.contains(key_transformCountPoints) && !readCount(dict.value(key_transformCountPoints), countPoints))
        return refuse("point count is not a count");

    std::vector<QPointF> middle;
    std::vector<QPointF> up;
    std::vector<QPointF> down;
    const bool hasMiddle = dict.contains(key_transformMiddleSpline);
    const bool hasUp = dict.contains(key_transformUpSpline);
    const bool hasDown = dict.contains(key_transformDownSpline);
    if (hasMiddle && !readPointList(dict.value(key_transformMiddleSpline), middle))
        return refuse("middle list is not a list of points");
    if (hasUp && !readPointList(dict.value(key_transformUpSpline), up))
        return refuse("upper list is not a list of points");
    if (hasDown && !readPointList(dict.value(key_transformDownSpline), down))
        return refuse("lower list is not a list of points");
    if (hasUp != hasDown)
        return refuse("upper and lower lists come in pairs");
    if (hasMiddle && hasUp)
        return refuse("a grid has either a middle list or upper and lower lists");

    // The counts index the lists: every list must hold exactly as many points
    // as the counts promise, so no read can go past its end.
    if (hasMiddle) {
        if (countSpline != 0)
            return refuse("a middle list has no strips");
        if (countPoints != middle.size())
            return refuse("point count does not match the middle list");
    } else if (hasUp) {
        if (up.size() != down.size())
            return refuse("upper and lower lists differ in length");
        // Fewer than two points must be refused first, because the subtraction in the strip check
        // is unsigned and would wrap.
        if (up.size() < 2 || up.size() % 2 != 0)
            return refuse("curve lists need an even number of points");
        if (countSpline != (up.size() - 2) / 2)
            return refuse("strip count does not match the curve lists");
        // A point count of 0 is tolerated when strips are given and is derived as countPoints()
        // does: 3 strips stand for 8 points. The real length is stored afterwards, so the members
        // agree.
        const quint32 expectedPoints = countPoints == 0 && countSpline != 0 ? 2 * countSpline + 2 : countPoints;
        if (expectedPoints != up.size())
            return refuse("point count does not match the curve lists");
        countPoints = quint32(up.size());
    } else if (countSpline != 0 || countPoints != 0) {
        return refuse("counts without point lists");
    }

    // Nothing can be refused past this point, so the counts and lists change together and a slot
    // on gridChanged sees a consistent grid.
    m_countSpline = countSpline;
    m_countPoints = countPoints;
    m_middleSpline = std::move(middle);
    m_upSpline = std::move(up);
    m_downSpline = std::move(down);
    emit gridChanged();
    return true;
}

// The build version has no influence: archives of every version are read by the same rules.
bool GXSplines::deserialize(const QVariantMap& dict, double buildVersion)
{
    Q_UNUSED(buildVersion)
    return loadData(dict);
}
