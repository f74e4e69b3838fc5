// The frame of a layer on the document: origin, centre, bounds and angle, the
// boxed-value helpers of undo and drag bookkeeping, and the conversions
// between layer space and document coordinates.

#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerPrivate.h"

#include "Platform/Graphics/BezierPath.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Sources/Foundation/GXToolBox.h"

#include <QLoggingCategory>
#include <QTransform>

#include <cmath>

namespace {

bool isFiniteGeometryPoint(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

} // namespace

GX3Layer::GeometryKeyRelay::GeometryKeyRelay(GX3Layer* layer)
{
    // centerPoint and bounds are derived from origin and size; the outline
    // on the page also follows the angle and the mirror flags.
    for (auto signal : {&GX3Layer::originPointChanged, &GX3Layer::sizeChanged}) {
        QObject::connect(layer, signal, layer, &GX3Layer::centerPointChanged);
        QObject::connect(layer, signal, layer, &GX3Layer::boundsChanged);
    }
    for (auto signal : {&GX3Layer::originPointChanged, &GX3Layer::sizeChanged, &GX3Layer::angleChanged,
                        &GX3Layer::flipXChanged, &GX3Layer::flipYChanged})
        QObject::connect(layer, signal, layer, &GX3Layer::docCoordinatsChanged);
}

bool GX3Layer::hasFiniteFrame() const
{
    const QSizeF s = size();
    return std::isfinite(d->originPoint.x()) && std::isfinite(d->originPoint.y()) && std::isfinite(s.width())
           && std::isfinite(s.height()) && std::isfinite(m_angle);
}

QPointF GX3Layer::docDisplacementForLayerVector(const QPointF& vector) const
{
    // A single mirror reverses the sense of the turn.
    const double angle = m_flipX != m_flipY ? -m_angle : m_angle;
    QPointF r = GXToolBox::rotatePoint(vector, angle, QPointF(0.0, 0.0));
    if (m_flipX)
        r.setX(-r.x());
    if (m_flipY)
        r.setY(-r.y());
    return r;
}

// ---- Accessors -----------------------------------------------------------------------

QPointF GX3Layer::centerPoint() const
{
    const QSizeF s = size();
    return QPointF(d->originPoint.x() + s.width() / 2.0, d->originPoint.y() + s.height() / 2.0);
}

void GX3Layer::setCenterPoint(const QPointF& point)
{
    const QSizeF s = size();
    const QPointF origin(point.x() - s.width() / 2.0, point.y() - s.height() / 2.0);
    // A drag computed from a frame without extent, or a layer whose 3D
    // object is unbounded, would otherwise leave NaN or infinity in the
    // origin, and the layer could then never be placed again.
    if (!isFiniteGeometryPoint(origin)) {
        qCWarning(lcLayer) << "ignored a centre that leaves the origin not finite";
        return;
    }
    setOriginPoint(origin);
}

QRectF GX3Layer::bounds() const
{
    return QRectF(d->originPoint, size());
}

void GX3Layer::setBounds(const QRectF& bounds)
{
    // Resizing a turned layer divides by its sides; a division by a side of
    // zero must not reach the frame.
    if (!std::isfinite(bounds.x()) || !std::isfinite(bounds.y()) || !std::isfinite(bounds.width())
        || !std::isfinite(bounds.height())) {
        qCWarning(lcLayer) << "ignored bounds that are not finite";
        return;
    }
    setSize(bounds.size());
    setOriginPoint(bounds.topLeft());
}

double GX3Layer::normalizeAngle() const
{
    if (!std::isfinite(m_angle))
        return 0.0;
    // Tenths of a degree, truncated toward zero, then the remainder of a
    // whole turn; done in doubles so that no value can overflow an integer.
    const double tenths = std::trunc((m_angle + 360.0) * 10.0);
    double r = std::fmod(tenths, 3600.0);
    if (r < 0)
        r += 3600.0;
    return r / 10.0;
}

double GX3Layer::angleFlippedX() const
{
    if (m_angle > 0)
        return 360.0 - m_angle;
    if (m_angle < 0)
        return -m_angle;
    return 0.0;
}

double GX3Layer::angleFlippedY() const
{
    return angleFlippedX();
}

// ---- Boxed values ----------------------------------------------------------------------

QPointF GX3Layer::originWithAddPoint(const QPointF& delta) const
{
    return d->originPoint + delta;
}

QPointF GX3Layer::originWithPosition(const QPointF& position, const QPointF& axis) const
{
    return QPointF(axis.x() > 0 ? position.x() : d->originPoint.x(), axis.y() > 0 ? position.y() : d->originPoint.y());
}

QSizeF GX3Layer::sizeWithValue(const QSizeF& value, const QPointF& axis) const
{
    const QSizeF s = size();
    return QSizeF(axis.x() > 0 ? value.width() : s.width(), axis.y() > 0 ? value.height() : s.height());
}

QRectF GX3Layer::boundsReflectedXAboutCenter(const QPointF& center) const
{
    const QRectF b = bounds();
    return QRectF(2.0 * center.x() - (b.x() + b.width()), b.y(), b.width(), b.height());
}

QRectF GX3Layer::boundsReflectedYAboutCenter(const QPointF& center) const
{
    const QRectF b = bounds();
    return QRectF(b.x(), 2.0 * center.y() - (b.y() + b.height()), b.width(), b.height());
}

QRectF GX3Layer::boundsReflectedXAxis(bool xAxis, const QPointF& center) const
{
    return xAxis ? boundsReflectedXAboutCenter(center) : boundsReflectedYAboutCenter(center);
}

QRectF GX3Layer::relatedBoundsInRect(const QRectF& rect) const
{
    // A side without extent has no fractions along it.
    const QRectF b = bounds();
    const bool alongX = rect.width() != 0 && std::isfinite(rect.width());
    const bool alongY = rect.height() != 0 && std::isfinite(rect.height());
    return QRectF(alongX ? (b.x() - rect.x()) / rect.width() : 0.0, alongY ? (b.y() - rect.y()) / rect.height() : 0.0,
                  alongX ? b.width() / rect.width() : 0.0, alongY ? b.height() / rect.height() : 0.0);
}

// ---- Transforms and outlines ------------------------------------------------------------

QTransform GX3Layer::layerAffineTransform() const
{
    const QSizeF s = size();
    const double w = s.width();
    const double h = s.height();
    // Each step applies after the previous one (QTransform multiplies row
    // vectors: a * b is "a, then b").
    QTransform transform = QTransform::fromTranslate(-w / 2.0, -h / 2.0);
    transform *= QTransform::fromScale(m_flipX ? -1.0 : 1.0, m_flipY ? -1.0 : 1.0);
    // QTransform turns counter-clockwise in a y-up space: minus the angle
    // turns the layer clockwise.
    QTransform rotation;
    rotation.rotate(-m_angle);
    transform *= rotation;
    transform *= QTransform::fromTranslate(w / 2.0, h / 2.0);
    transform *= QTransform::fromTranslate(d->originPoint.x(), d->originPoint.y());
    return transform;
}

QPointF GX3Layer::convertWithoutFlipsFromDocPoint(const QPointF& point) const
{
    // Turned back counter-clockwise about the frame centre.
    const QPointF turned = GXToolBox::rotatePoint(point, -normalizeAngle(), centerPoint());
    return turned - d->originPoint;
}

QPointF GX3Layer::convertFromDocPoint(const QPointF& point) const
{
    QPointF p = convertWithoutFlipsFromDocPoint(point);
    const QSizeF s = size();
    if (m_flipX)
        p.setX(s.width() - p.x());
    if (m_flipY)
        p.setY(s.height() - p.y());
    return p;
}

BezierPath GX3Layer::bezierPathInDocCoordinats() const
{
    // A frame of infinite or undefined extent would give a path of NaN
    // corners, which no hit test or union of selection bounds can use.
    if (!hasFiniteFrame())
        return BezierPath();
    const QSizeF s = size();
    BezierPath path = BezierPath::bezierPathWithRect(QRectF(0.0, 0.0, s.width(), s.height()));
    path.transformUsingAffineTransform(layerAffineTransform());
    return path;
}

QRectF GX3Layer::boundsInDocCoordinats() const
{
    const BezierPath path = bezierPathInDocCoordinats();
    if (path.isEmpty())
        return QRectF();
    return path.bounds();
}

GXBezierPathArray GX3Layer::bezierPathArrayInDocCoordinats() const
{
    // The 3D provider has no outline reader of its own yet.
    if (d->is3D || !d->dataProvider2D || !hasFiniteFrame())
        return GXBezierPathArray();
    // Not cached by the provider: the copy is ours to transform.
    GXBezierPathArray array = d->dataProvider2D->instantBezierPathArrayForSize(size());
    if (array.isEmpty())
        return array;
    // The bounding path is made (from the bounds) before the transform so
    // that it travels with the outlines.
    array.boundPath();
    array.transformUsingAffineTransform(layerAffineTransform());
    return array;
}

std::optional<BezierPath> GX3Layer::boundPath() const
{
    if (d->is3D || !d->dataProvider2D)
        return std::nullopt;
    GXBezierPathArray array = d->dataProvider2D->instantBezierPathArrayForSize(size());
    if (array.isEmpty())
        return std::nullopt;
    return array.boundPath();
}
