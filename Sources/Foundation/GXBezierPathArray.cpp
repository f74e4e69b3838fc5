/*
 * Keeps a list of outlines by value and measures, transforms, joins, subdivides, saves and loads
 * them. For solid geometry the outlines become Clipper polygons, which are then turned into
 * Procedural shapes, either united into one or one per outline. Beside the list stands an optional
 * bound path, made on demand or set by the caller: transforms move it along with the outlines, and
 * loadData drops it. Outlines are addressed by index, so it matters which methods keep the count:
 * divide and multiShapes do, while simplify and restructureInOneElement may not.
 */
#include "Sources/Foundation/GXBezierPathArray.h"

#include "Platform/Foundation/FoundationLogging.h"
#include "Sources/Foundation/BezierPathClipper.h"
#include "Sources/Foundation/BezierPathGlyphexAdditional.h"
#include "Sources/Foundation/BezierPathPropertyList.h"
#include "Sources/Ogre/Core/GX3CoreUtils.h"
#include "Sources/Ogre/Procedural/ProceduralMultiShape.h"

#include <QDebug>
#include <QLoggingCategory>

#include <cmath>
#include <typeinfo>

namespace {

// Union of rectangles as the platform forms it: a rectangle without area
// adds nothing, so a horizontal line does not widen the bounds of the rest.
QRectF unionRect(const QRectF& a, const QRectF& b)
{
    const bool aEmpty = a.width() <= 0 || a.height() <= 0;
    const bool bEmpty = b.width() <= 0 || b.height() <= 0;
    if (aEmpty && bEmpty)
        return QRectF();
    if (aEmpty)
        return b;
    if (bEmpty)
        return a;
    const qreal left = std::min(a.left(), b.left());
    const qreal top = std::min(a.top(), b.top());
    const qreal right = std::max(a.right(), b.right());
    const qreal bottom = std::max(a.bottom(), b.bottom());
    return QRectF(left, top, right - left, bottom - top);
}

// A zero extent gives 0 instead of infinity, so empty bounds lead divideSelf to a density of 0.
double ratio(double target, double extent)
{
    return extent > 0 ? target / extent : 0.0;
}

} // namespace

GXBezierPathArray::GXBezierPathArray() = default;

GXBezierPathArray::GXBezierPathArray(qsizetype capacity)
{
    // Capacity only reserves room and the count stays 0. A negative one would convert to a huge
    // size_t and make reserve throw.
    if (capacity > 0)
        m_paths.reserve(std::size_t(capacity));
}

GXBezierPathArray::~GXBezierPathArray() = default;
GXBezierPathArray::GXBezierPathArray(const GXBezierPathArray&) = default;
GXBezierPathArray& GXBezierPathArray::operator=(const GXBezierPathArray&) = default;
GXBezierPathArray::GXBezierPathArray(GXBezierPathArray&&) noexcept = default;
GXBezierPathArray& GXBezierPathArray::operator=(GXBezierPathArray&&) noexcept = default;

GXBezierPathArray GXBezierPathArray::bezierPathArrayWithPath(const BezierPath* path)
{
    GXBezierPathArray array;
    if (path)
        array.m_paths.push_back(*path);
    return array;
}

GXBezierPathArray GXBezierPathArray::bezierPathArrayWithPath(const BezierPath& path)
{
    return bezierPathArrayWithPath(&path);
}

GXBezierPathArray GXBezierPathArray::emptyBezierArray()
{
    return GXBezierPathArray();
}

GXBezierPathArray GXBezierPathArray::copy() const
{
    return *this;
}

const BezierPath& GXBezierPathArray::objectAtIndex(qsizetype index) const
{
    // The caller must keep the index in range, as Q_ASSERT does nothing in release builds. The
    // reference returned lasts only until the list grows or is replaced.
    Q_ASSERT(index >= 0 && index < count());
    return m_paths[std::size_t(index)];
}

BezierPath& GXBezierPathArray::objectAtIndex(qsizetype index)
{
    Q_ASSERT(index >= 0 && index < count());
    return m_paths[std::size_t(index)];
}

void GXBezierPathArray::addObject(const BezierPath& path)
{
    m_paths.push_back(path);
}

void GXBezierPathArray::addObject(BezierPath&& path)
{
    m_paths.push_back(std::move(path));
}

void GXBezierPathArray::addObject(const BezierPath* path)
{
    if (!path) {
        qCWarning(lcFoundation) << "BezierPathArray: attempt to insert nil path";
        return;
    }
    m_paths.push_back(*path);
}

QRectF GXBezierPathArray::bounds() const
{
    // The null rectangle to start from adds nothing to the union. If no outline has area, the
    // result is null as well.
    QRectF result;
    for (const BezierPath& path : m_paths)
        result = unionRect(result, path.bounds());
    return result;
}

const BezierPath& GXBezierPathArray::boundPath()
{
    // Built from the bounds at the first call and then kept, so a path given to setBoundPath
    // beforehand is returned as it is.
    if (!m_boundPath)
        m_boundPath = BezierPath::bezierPathWithRect(bounds());
    return *m_boundPath;
}

void GXBezierPathArray::setBoundPath(const BezierPath& path)
{
    m_boundPath = path;
}

std::optional<BezierPath> GXBezierPathArray::unionPath() const
{
    if (m_paths.empty())
        return std::nullopt;
    // The outlines are only appended one after another; multiShape is the method that unites them
    // as polygons.
    BezierPath joined;
    for (const BezierPath& path : m_paths)
        joined.appendPath(path);
    return joined;
}

void GXBezierPathArray::restructureInOneElement()
{
    // The join has to come before the clear, since unionPath reads m_paths. An empty array stays
    // empty.
    std::optional<BezierPath> joined = unionPath();
    m_paths.clear();
    if (joined)
        m_paths.push_back(std::move(*joined));
}

qsizetype GXBezierPathArray::countElementsTotal() const
{
    qsizetype total = 0;
    for (const BezierPath& path : m_paths)
        total += path.elementCount();
    return total;
}

QString GXBezierPathArray::description() const
{
    QString text;
    QDebug stream(&text);
    stream.nospace() << "<GXBezierPathArray: " << static_cast<const void*>(this) << '>';
    for (std::size_t i = 0; i < m_paths.size(); ++i)
        stream << "\n element " << i << ": " << m_paths[i];
    return text;
}

size_t GXBezierPathArray::hash() const
{
    size_t result = 0;
    // XOR ignores order and two equal hashes cancel out, so arrays that isEqualTo tells apart can
    // share a hash. The bound path counts in neither method.
    for (const BezierPath& path : m_paths)
        result ^= path.hash();
    return result;
}

bool GXBezierPathArray::isEqualTo(const GXBezierPathArray& other) const
{
    if (this == &other)
        return true;
    if (typeid(*this) != typeid(other))
        return false;
    return m_paths == other.m_paths;
}

void GXBezierPathArray::transformUsingAffineTransform(const QTransform& transform)
{
    for (BezierPath& path : m_paths)
        path.transformUsingAffineTransform(transform);
    // An existing bound path must move with the outlines or it would no longer enclose them;
    // without one, boundPath builds it later from the new bounds.
    if (m_boundPath)
        m_boundPath->transformUsingAffineTransform(transform);
}

void GXBezierPathArray::translateToZero()
{
    const QRectF box = bounds();
    transformUsingAffineTransform(QTransform::fromTranslate(-box.x(), -box.y()));
}

void GXBezierPathArray::translateForScale(double factor)
{
    // Scaling is about the origin, so positions change as well as sizes: factor 2 takes (3, 4) to
    // (6, 8).
    transformUsingAffineTransform(QTransform::fromScale(factor, factor));
}

void GXBezierPathArray::transformToFitInRect(const QRectF& rect)
{
    if (!(rect.width() * rect.height() > 0)) {
        qCWarning(lcFoundation) << "empty fitting rect";
        return;
    }
    if (m_paths.empty())
        return;
    const QRectF box = bounds();
    // The smaller ratio keeps the proportions and fits both sides: a 50 by 20 box in a 100 by 100
    // rectangle gets min(2, 5) = 2 and becomes 100 by 40.
    const double scale = std::min(rect.width() / box.width(), rect.height() / box.height());
    // Outlines without area (a lone line) cannot be scaled to fit; they are
    // only centred.
    if (std::isfinite(scale))
        transformUsingAffineTransform(QTransform::fromScale(scale, scale));
    // The bounds are measured again because scaling about the origin has also moved the outlines.
    const QPointF offset = rect.center() - bounds().center();
    transformUsingAffineTransform(QTransform::fromTranslate(offset.x(), offset.y()));
}

void GXBezierPathArray::divideSelf()
{
    const QRectF box = bounds();
    // The finer the outlines will be shown (target size over their own size),
    // the more pieces a straight edge needs to bend smoothly; the fourth root
    // keeps the growth gentle. Computed in single precision on purpose: the
    // warped results must match outlines archived by earlier versions.
    const float factor = float(std::max(ratio(m_targetSize.width(), box.width()),
                                        ratio(m_targetSize.height(), box.height()))
                               * 0.1);
    // Outlines shown at 10 times their size give factor 1 and density 4; at 160 times, factor 16
    // and density 8.
    const double density = 4.0 * double(std::pow(factor, 0.25f));
    for (BezierPath& path : m_paths)
        path = BezierPathGlyphexAdditional::divide(path, density);
}

GXBezierPathArray GXBezierPathArray::divide() const
{
    // The result has one outline for each of this array's, in the same order, but takes over
    // neither its target size nor its bound path.
    GXBezierPathArray divided(count());
    for (const BezierPath& path : m_paths)
        divided.m_paths.push_back(BezierPathGlyphexAdditional::divide(path));
    return divided;
}

GXBezierPathArray GXBezierPathArray::simplify() const
{
    GXBezierPathArray simplified(count());
    for (const BezierPath& path : m_paths) {
        std::shared_ptr<ClipperLib::Paths> polygons = BezierPathGlyphexAdditional::nonIntersectableClipperPolygons(path);
        // An outline without polygons is left out, so later ones move down and indices need not
        // match this array's.
        if (!polygons || polygons->empty())
            continue;
        GX3CoreUtils::removeDuplicatePoints(polygons.get());
        simplified.m_paths.push_back(BezierPathClipper::bezierPathWithClipperPolygons(*polygons));
    }
    return simplified;
}

std::shared_ptr<Procedural::MultiShape> GXBezierPathArray::multiShape() const
{
    auto shape = std::make_shared<Procedural::MultiShape>();
    try {
        ClipperLib::Clipper clipper;
        bool hasPolygons = false;
        for (const BezierPath& path : m_paths) {
            const std::shared_ptr<ClipperLib::Paths> polygons =
                BezierPathGlyphexAdditional::nonIntersectableClipperPolygons(path);
            if (!polygons || polygons->empty())
                continue;
            clipper.AddPaths(*polygons, ClipperLib::ptSubject, true);
            hasPolygons = true;
        }
        // The union runs whenever any path gave polygons, whichever path it
        // was. Each path's polygons are already resolved (outer contours
        // positive, holes negative), so the non-zero rule unites the glyphs
        // and keeps the holes that no other glyph covers.
        if (hasPolygons) {
            ClipperLib::Paths solution;
            clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
            GX3CoreUtils::addPolygonsToMultiShape(&solution, shape.get(), CONTOUR_BY_ORIENTATION);
        }
    } catch (const std::exception& error) {
        qCWarning(lcFoundation) << "Polygon clipping failed:" << error.what();
        // Whatever was added before the failure is discarded, so the caller gets an empty shape,
        // never a partial or null one.
        shape->clear();
    }
    return shape;
}

std::shared_ptr<std::vector<Procedural::MultiShape>> GXBezierPathArray::multiShapes() const
{
    // Sized up front so that shape i belongs to outline i. Overlapping outlines are not united
    // with each other here.
    auto shapes = std::make_shared<std::vector<Procedural::MultiShape>>(m_paths.size());
    for (std::size_t i = 0; i < m_paths.size(); ++i) {
        const std::shared_ptr<ClipperLib::Paths> polygons =
            BezierPathGlyphexAdditional::nonIntersectableClipperPolygons(m_paths[i]);
        GX3CoreUtils::addPolygonsToMultiShape(polygons.get(), &(*shapes)[i], CONTOUR_BY_ORIENTATION);
    }
    return shapes;
}

QVariantList GXBezierPathArray::saveData() const
{
    QVariantList data;
    data.reserve(count());
    for (const BezierPath& path : m_paths)
        data.append(BezierPathPropertyList::propertyListRepresentation(path));
    return data;
}

Status GXBezierPathArray::loadData(const QVariantList& data)
{
    // A damaged outline reads as an empty one in its own place, so the
    // others keep their indices (callers pair outlines with letters and
    // styles by index).
    std::vector<BezierPath> paths;
    paths.reserve(std::size_t(data.size()));
    for (qsizetype index = 0; index < data.size(); ++index) {
        Result<BezierPath> path = BezierPathPropertyList::bezierPathWithPropertyList(data.at(index));
        if (path) {
            paths.push_back(std::move(path).value());
        } else {
            qCWarning(lcFoundation).noquote()
                << QStringLiteral("BezierPathArray: outline %1 is unreadable and stays empty: %2").arg(index).arg(path.error());
            paths.emplace_back();
        }
    }
    // The list is replaced only once all entries have been read. The old bound path described the
    // former outlines, so it is dropped and boundPath will make a new one.
    m_paths = std::move(paths);
    m_boundPath.reset();
    // Damaged entries do not change the status; they show only in the log and as empty outlines.
    return success();
}

QDebug operator<<(QDebug debug, const GXBezierPathArray& array)
{
    // The saver puts the caller's stream settings back on return, so noquote affects this output
    // alone.
    QDebugStateSaver saver(debug);
    debug.noquote() << array.description();
    return debug;
}
