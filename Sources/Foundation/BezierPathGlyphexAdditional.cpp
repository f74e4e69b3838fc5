#include "Sources/Foundation/BezierPathGlyphexAdditional.h"

#include "Platform/Foundation/FileWriting.h"
#include "Platform/Foundation/FoundationLogging.h"
#include "Platform/Graphics/FlippedCoordinates.h"
#include "Sources/Foundation/BezierPathClipper.h"
#include "Sources/Ogre/Core/GX3CoreUtils.h"
#include "Sources/Ogre/Procedural/ProceduralCubicHermiteSpline2.h"
#include "Sources/Ogre/Procedural/ProceduralMultiShape.h"

#include <QBuffer>
#include <QDir>
#include <QLoggingCategory>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

namespace {

// The flatness the application runs with; the measuring operations set it
// before they flatten so that their results never depend on call order.
constexpr qreal applicationFlatness = 0.02;

// However large the density, one straight edge is not split into more pieces
// than this: a document that asks for an absurd target size must not make the
// warp allocate without bound.
constexpr double maximumPiecesPerEdge = 65536;

bool isEmptyRect(const QRectF& rect)
{
    return rect.width() <= 0 || rect.height() <= 0;
}

bool boundsIntersect(const QRectF& a, const QRectF& b)
{
    if (isEmptyRect(a) || isEmptyRect(b))
        return false;
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

double distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

// Pieces a straight edge of the given length is cut into at a density:
// trunc(trunc(length) x density), both truncations toward zero.
qint64 pieceCount(double edgeLength, double density)
{
    const double pieces = std::trunc(std::trunc(edgeLength) * density);
    if (!(pieces >= 2)) // also false for NaN
        return 0;
    return qint64(std::min(pieces, maximumPiecesPerEdge));
}

void appendSplitLine(BezierPath& path, const QPointF& from, const QPointF& to, double density)
{
    const qint64 pieces = pieceCount(distance(from, to), density);
    for (qint64 k = 1; k < pieces; ++k)
        path.lineTo(from + (to - from) * (double(k) / double(pieces)));
}

Ogre::Vector2 toVector(const QPointF& point)
{
    return Ogre::Vector2(Ogre::Real(point.x()), Ogre::Real(point.y()));
}

// The first point an element is drawn towards: a curve's first control
// point, otherwise its end point (a close goes towards the sub-path start).
QPointF firstPointOf(const BezierPath::Element& element, const QPointF& subPathStart)
{
    switch (element.type) {
    case BezierPathElement::CurveTo:
    case BezierPathElement::MoveTo:
    case BezierPathElement::LineTo:
        return element.points[0];
    case BezierPathElement::ClosePath:
        break;
    }
    return subPathStart;
}

QPointF endPointOf(const BezierPath::Element& element, const QPointF& subPathStart)
{
    return element.type == BezierPathElement::ClosePath ? subPathStart : element.endPoint();
}

} // namespace

namespace BezierPathGlyphexAdditional {

BezierPath bezierPathWithRoundedRect(const QRectF& rect, qreal cornerRadius)
{
    BezierPath path;
    appendBezierPathWithRoundedRect(path, rect, cornerRadius);
    return path;
}

void appendBezierPathWithRoundedRect(BezierPath& path, const QRectF& rect, qreal cornerRadius)
{
    if (isEmptyRect(rect))
        return;
    if (!(cornerRadius > 0)) {
        path.appendRect(rect);
        return;
    }
    const qreal radius = std::min(cornerRadius, std::min(rect.width(), rect.height()) / 2);
    // Model coordinates: y grows upwards, so the top edge is at maxY.
    const qreal minX = rect.left(), maxX = rect.right(), minY = rect.top(), maxY = rect.bottom();
    path.moveTo(QPointF(minX + rect.width() / 2, maxY));
    path.appendArcFromPointToPoint(QPointF(minX, maxY), QPointF(minX, minY), radius);
    path.appendArcFromPointToPoint(QPointF(minX, minY), QPointF(maxX, minY), radius);
    path.appendArcFromPointToPoint(QPointF(maxX, minY), QPointF(maxX, maxY), radius);
    path.appendArcFromPointToPoint(QPointF(maxX, maxY), QPointF(minX, maxY), radius);
    path.closePath();
}

BezierPath bezierPathWithRect(const QRectF& rect, qreal r)
{
    const qreal minX = rect.left(), maxX = rect.right(), minY = rect.top(), maxY = rect.bottom();
    BezierPath path;
    path.moveTo(QPointF(minX + r, maxY));
    path.lineTo(QPointF(maxX - r, maxY));
    path.curveTo(QPointF(maxX, maxY - r), QPointF(maxX, maxY), QPointF(maxX, maxY));
    path.lineTo(QPointF(maxX, minY + r));
    path.curveTo(QPointF(maxX - r, minY), QPointF(maxX, minY), QPointF(maxX, minY));
    path.lineTo(QPointF(minX + r, minY));
    path.curveTo(QPointF(minX, minY + r), QPointF(minX, minY), QPointF(minX, minY));
    path.lineTo(QPointF(minX, maxY - r));
    path.curveTo(QPointF(minX + r, maxY), QPointF(minX, maxY), QPointF(minX, maxY));
    return path;
}

void translateToZero(BezierPath& path)
{
    const QRectF bounds = path.bounds();
    path.transformUsingAffineTransform(QTransform::fromTranslate(-bounds.x(), -bounds.y()));
}

void translateForScale(BezierPath& path, double factor)
{
    path.transformUsingAffineTransform(QTransform::fromScale(factor, factor));
}

void transformToFitInRect(BezierPath& path, const QRectF& rect)
{
    if (!(rect.width() * rect.height() > 0)) {
        qCWarning(lcFoundation) << "empty fitting rect";
        return;
    }
    if (path.isEmpty())
        return;
    const QRectF bounds = path.bounds();
    const double scale = std::min(rect.width() / bounds.width(), rect.height() / bounds.height());
    // A path without extent (a single point) cannot be scaled to fit; it is
    // only centred.
    if (std::isfinite(scale))
        path.transformUsingAffineTransform(QTransform::fromScale(scale, scale));
    const QPointF offset = rect.center() - path.bounds().center();
    path.transformUsingAffineTransform(QTransform::fromTranslate(offset.x(), offset.y()));
}

BezierPath divide(const BezierPath& path)
{
    return divide(path, 1.0);
}

BezierPath divide(const BezierPath& path, double density)
{
    const QRectF bounds = path.bounds();
    // A straight line has bounds without area but still has to bend under a
    // warp; only a path without any extent is returned as it is.
    if (path.isEmpty() || (bounds.width() <= 0 && bounds.height() <= 0))
        return path;

    BezierPath divided;
    QPointF pendingMove;
    bool movePending = false;
    bool hasSubPath = false;
    QPointF subPathStart;
    QPointF current;
    double greatestStartX = 0;
    double greatestEndX = 0;
    double endYAtGreatestX = 0;

    for (const BezierPath::Element& element : path.elements()) {
        switch (element.type) {
        case BezierPathElement::MoveTo:
            pendingMove = element.points[0];
            movePending = true;
            break;
        case BezierPathElement::LineTo:
        case BezierPathElement::CurveTo: {
            if (movePending) {
                divided.moveTo(pendingMove);
                subPathStart = current = pendingMove;
                greatestStartX = std::max(greatestStartX, pendingMove.x());
                movePending = false;
                hasSubPath = true;
            }
            const QPointF end = element.endPoint();
            if (element.type == BezierPathElement::LineTo) {
                appendSplitLine(divided, current, end, density);
                divided.lineTo(end);
            } else {
                divided.curveTo(end, element.points[0], element.points[1]);
            }
            current = end;
            if (end.x() > greatestEndX) {
                greatestEndX = end.x();
                endYAtGreatestX = end.y();
            }
            break;
        }
        case BezierPathElement::ClosePath:
            // A close right after a move (or before anything was drawn)
            // closes nothing that was written.
            if (movePending || !hasSubPath)
                break;
            if (current != subPathStart)
                appendSplitLine(divided, current, subPathStart, density);
            divided.lineTo(subPathStart);
            divided.closePath();
            break;
        }
    }

    BezierPath::setDefaultFlatness(applicationFlatness);
    BezierPath result = divided.bezierPathByFlatteningPath();
    // A zero-length mark keeps the warped extent of the outline where the
    // warp expects it.
    const QPointF mark(greatestStartX, endYAtGreatestX);
    result.moveTo(mark);
    result.lineTo(mark);
    result.setLineCapStyle(LineCapStyle::Round);
    return result;
}

QPointF pointForPartSpline(double t, const QPointF& p0, const QPointF& p1, const QPointF& p2, const QPointF& p3)
{
    const auto lerp = [t](const QPointF& a, const QPointF& b) { return a + (b - a) * t; };
    const QPointF a = lerp(p0, p1), b = lerp(p1, p2), c = lerp(p2, p3);
    const QPointF d = lerp(a, b), e = lerp(b, c);
    return lerp(d, e);
}

QPointF pointProportionalForPartSpline(double proportion, const QPointF& p0, const QPointF& p1, const QPointF& p2,
                                       const QPointF& p3)
{
    BezierPath segment;
    segment.moveTo(p0);
    segment.curveTo(p3, p1, p2);
    BezierPath::setDefaultFlatness(applicationFlatness);
    const BezierPath flat = segment.bezierPathByFlatteningPath();
    const double target = length(flat) * proportion;

    double walked = 0;
    QPointF previous = p0;
    QPointF lastLinePoint = p0;
    for (const BezierPath::Element& element : flat.elements()) {
        if (element.type != BezierPathElement::LineTo) {
            previous = element.endPoint();
            continue;
        }
        const QPointF point = element.points[0];
        const double step = distance(previous, point);
        if (walked + step == target)
            return point;
        if (walked + step > target) {
            const double u = (target - walked) / step;
            return previous * (1 - u) + point * u;
        }
        walked += step;
        previous = lastLinePoint = point;
    }
    return lastLinePoint;
}

double length(const BezierPath& path)
{
    BezierPath::setDefaultFlatness(applicationFlatness);
    const BezierPath flat = path.bezierPathByFlatteningPath();
    double total = 0;
    QPointF previous;
    for (const BezierPath::Element& element : flat.elements()) {
        if (element.type == BezierPathElement::LineTo)
            total += distance(previous, element.points[0]);
        if (element.type != BezierPathElement::ClosePath)
            previous = element.endPoint();
    }
    return total;
}

bool containsCurveElement(const BezierPath& path)
{
    for (const BezierPath::Element& element : path.elements()) {
        if (element.type == BezierPathElement::CurveTo)
            return true;
    }
    return false;
}

QImage imageWithSize(const BezierPath& path, const QSize& size, const QColor& fill, const QColor& background)
{
    if (size.width() <= 0 || size.height() <= 0)
        return QImage();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(background.isValid() ? background : QColor(Qt::transparent));

    BezierPath stretched = path;
    translateToZero(stretched);
    const QRectF bounds = stretched.bounds();
    stretched.transformUsingAffineTransform(
        QTransform::fromScale(size.width() / bounds.width(), size.height() / bounds.height()));

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    FlippedCoordinates::setUpPainter(painter, size.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    stretched.fill(painter);
    return image;
}

QByteArray pdfData(const BezierPath& path)
{
    const QRectF bounds = path.bounds();
    // The page is the bounds made integral: origin rounded down, far edges up.
    const double left = std::floor(bounds.left()), bottom = std::floor(bounds.top());
    const double width = std::ceil(bounds.right()) - left, height = std::ceil(bounds.bottom()) - bottom;
    if (path.isEmpty() || !(width > 0) || !(height > 0))
        return {};

    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72); // one device unit per point
        writer.setPageSize(QPageSize(QSizeF(width, height), QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        if (!painter.isActive())
            return {};
        painter.setRenderHint(QPainter::Antialiasing);
        FlippedCoordinates::setUpPainter(painter, height);
        painter.translate(-left, -bottom);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        path.fill(painter);
    }
    return data;
}

Status writeToDesktop(const BezierPath& path)
{
    const QString fileName = QDir::home().filePath(QStringLiteral("Desktop/TestBezierPath.pdf"));
    const Status written = FileWriting::writeAtomically(fileName, pdfData(path));
    if (!written)
        return Status::failure(QStringLiteral("Cannot write %1: %2").arg(fileName, written.error()));
    return success();
}

QImage debugQuickLookObject()
{
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    qCDebug(lcFoundation) << image;
    image.fill(Qt::red);
    return image;
}

bool intersectsRect(const BezierPath& path, const QRectF& rect)
{
    if (!boundsIntersect(rect, path.bounds()))
        return false;
    const qreal xs[] = {rect.left(), rect.center().x(), rect.right()};
    const qreal ys[] = {rect.top(), rect.center().y(), rect.bottom()};
    for (qreal x : xs) {
        for (qreal y : ys) {
            if (path.containsPoint(QPointF(x, y)))
                return true;
        }
    }
    // No sample point is inside: the path may still cross the rectangle (a
    // thin stroke through it), which only the overlap of the areas tells.
    return BezierPathClipper::intersectsPath(path, BezierPath::bezierPathWithRect(rect));
}

std::shared_ptr<Procedural::CubicHermiteSpline2> splineFromElementIndex(const BezierPath& path,
                                                                        qsizetype firstIndex, qsizetype lastIndex)
{
    const qsizetype count = path.elementCount();
    if (firstIndex < 0 || firstIndex >= count || lastIndex >= count || lastIndex <= firstIndex)
        return nullptr;
    const std::vector<BezierPath::Element>& elements = path.elements();
    if (elements[firstIndex].type != BezierPathElement::MoveTo)
        return nullptr;
    const QPointF start = elements[firstIndex].points[0];
    // A close that follows a segment already back at the start adds no
    // point of its own.
    if (elements[lastIndex].type == BezierPathElement::ClosePath
        && elements[lastIndex - 1].type != BezierPathElement::MoveTo
        && endPointOf(elements[lastIndex - 1], start) == start)
        --lastIndex;
    if (lastIndex <= firstIndex)
        return nullptr;
    for (qsizetype i = firstIndex + 1; i <= lastIndex; ++i) {
        const BezierPathElement type = elements[i].type;
        if (type == BezierPathElement::MoveTo || (type == BezierPathElement::ClosePath && i != lastIndex))
            return nullptr;
    }

    struct Point
    {
        Ogre::Vector2 position, before, after;
    };
    std::vector<Point> points;
    for (qsizetype i = firstIndex + 1; i <= lastIndex; ++i) {
        const BezierPath::Element& element = elements[i];
        const qsizetype next = i < lastIndex ? i + 1 : firstIndex + 1;
        Point point;
        point.position = toVector(endPointOf(element, start));
        point.before = element.type == BezierPathElement::CurveTo
            ? toVector((element.points[2] - element.points[1]) * 3.0)
            : Ogre::Vector2::ZERO;
        point.after = (toVector(firstPointOf(elements[next], start)) - point.position) * 3.0f;
        points.push_back(point);
    }

    auto spline = std::make_shared<Procedural::CubicHermiteSpline2>();
    spline->setAutoTangentMode(Procedural::AT_NONE).setNumSeg(4).close();
    // The spline begins at the contour's closing point, the end of the range.
    spline->addPoint(points.back().position, points.back().before, points.back().after);
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        spline->addPoint(points[i].position, points[i].before, points[i].after);
    return spline;
}

std::shared_ptr<ClipperLib::Paths> nonIntersectableClipperPolygons(const BezierPath& path)
{
    std::shared_ptr<ClipperLib::Paths> polygons = BezierPathClipper::clipperPolygons(path);
    if (!polygons || polygons->empty())
        return polygons;
    // One union of all contours under the path's own rule resolves exactly
    // the area the path fills: contours keep their direction, so a counter
    // drawn against its outline stays a hole, and contours that overlap in
    // the same direction (frequent in variable fonts) merge instead of
    // cancelling. Outer contours come out oriented positively, holes
    // negatively.
    const ClipperLib::PolyFillType fillType = BezierPathClipper::windingRuleToPolyFillType(path.windingRule());
    try {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(*polygons, ClipperLib::ptSubject, true);
        auto solution = std::make_shared<ClipperLib::Paths>();
        clipper.Execute(ClipperLib::ctUnion, *solution, fillType, fillType);
        return solution;
    } catch (const std::exception& error) {
        qCWarning(lcFoundation) << "Polygon clipping failed:" << error.what();
        return nullptr;
    }
}

std::shared_ptr<Procedural::MultiShape> multiShape(const BezierPath& path)
{
    auto shape = std::make_shared<Procedural::MultiShape>();
    const std::shared_ptr<ClipperLib::Paths> polygons = nonIntersectableClipperPolygons(path);
    GX3CoreUtils::addPolygonsToMultiShape(polygons.get(), shape.get(), CONTOUR_BY_ORIENTATION);
    return shape;
}

} // namespace BezierPathGlyphexAdditional
