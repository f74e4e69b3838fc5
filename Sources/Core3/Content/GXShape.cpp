/*
 * Supplies outlines for a rectangle, either by generating a shape from its type number or by
 * stretching a custom outline given at construction. The overload without parameters looks up the
 * type's defaults and passes them on, and bezierPathWithRect merges the result into one path.
 * Generating also replaces the stored outline and rectangle, and the class does no locking of its
 * own, so callers sharing a shape between threads have to lock around it.
 */
#include "Sources/Core3/Content/GXShape.h"

#include "Platform/Foundation/ArchiveCoder.h"
#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Sources/Foundation/ShapeGenerator.h"

#include <QTransform>

#include <mutex>

// The rectangle is taken from the member because the argument has been moved from by then. This
// relies on m_bezierPathArray being declared before m_cachedRect in the class.
GXShape::GXShape(std::shared_ptr<const GXBezierPathArray> bezierPathArray)
    : m_bezierPathArray(std::move(bezierPathArray))
    , m_shapeType(customShapeType)
    , m_cachedRect(m_bezierPathArray ? m_bezierPathArray->bounds() : QRectF())
{
}

GXShape::GXShape(qint32 shapeType)
    : m_shapeType(shapeType)
{
}

std::shared_ptr<GXShape> GXShape::shapeWithBezierPathArray(std::shared_ptr<const GXBezierPathArray> bezierPathArray)
{
    return std::make_shared<GXShape>(std::move(bezierPathArray));
}

std::shared_ptr<GXShape> GXShape::shapeWithType(qint32 shapeType)
{
    return std::make_shared<GXShape>(shapeType);
}

std::shared_ptr<GXShape> GXShape::shapeWithName(const QString& name)
{
    return shapeWithType(qint32(typeFromString(name)));
}

std::shared_ptr<const GXBezierPathArray> GXShape::bezierPathArrayWithRect(const QRectF& rect)
{
    double param1 = compNoParameter;
    double param2 = compNoParameter;
    defaultParamForPathType(m_shapeType, rect, param1, param2);
    return bezierPathArrayWithRect(rect, param1, param2);
}

std::shared_ptr<const GXBezierPathArray> GXShape::bezierPathArrayWithRect(const QRectF& rect, double param1,
                                                                         double param2)
{
    if (m_shapeType == customShapeType) {
        // Stretches a copy, so the original outline stays exact however often it is asked for and
        // can be shared between shapes.
        auto mapped = std::make_shared<GXBezierPathArray>(m_bezierPathArray ? m_bezierPathArray->copy()
                                                                             : GXBezierPathArray());
        const QRectF bounds = mapped->bounds();
        // An outline without width or height cannot be stretched in that
        // direction; it keeps its extent there instead of becoming infinite.
        const double sx = bounds.width() > 0.0 ? rect.width() / bounds.width() : 1.0;
        const double sy = bounds.height() > 0.0 ? rect.height() / bounds.height() : 1.0;
        // Qt applies the left factor first: move to the origin, then scale. With bounds (10, 20,
        // 50, 100) and a rectangle (0, 0, 100, 100), sx is 2 and sy is 1, so the point (35, 70)
        // becomes (25, 50) and then (50, 50).
        QTransform transform = QTransform::fromTranslate(-bounds.x(), -bounds.y()) * QTransform::fromScale(sx, sy);
        if (rect.topLeft() != QPointF(0.0, 0.0))
            transform *= QTransform::fromTranslate(rect.x(), rect.y());
        if (!mapped->isEmpty())
            mapped->transformUsingAffineTransform(transform);
        return mapped;
    }

    m_cachedRect = rect;
    // If the generator gives no path the array stays empty but is not null, so callers must not
    // take a non-null result as a drawn shape.
    auto generated = std::make_shared<GXBezierPathArray>(1);
    if (std::optional<BezierPath> path = pathFlippedByTypeRect(m_shapeType, rect, param1, param2))
        generated->addObject(std::move(*path));
    m_bezierPathArray = generated;
    return generated;
}

std::optional<BezierPath> GXShape::bezierPathWithRect(const QRectF& rect)
{
    const std::shared_ptr<const GXBezierPathArray> array = bezierPathArrayWithRect(rect);
    return array ? array->unionPath() : std::nullopt;
}

QSizeF GXShape::size() const
{
    // The answer does not depend on the rectangle last generated.
    if (isSmartShape())
        return QSizeF(128.0, 128.0);
    return m_bezierPathArray ? m_bezierPathArray->bounds().size() : QSizeF(0.0, 0.0);
}

std::shared_ptr<GXShape> GXShape::copy() const
{
    // A copied smart shape starts without an outline and generates its own. A custom one shares
    // the array, which works because it is held as const and stretching uses a copy.
    if (isSmartShape())
        return shapeWithType(m_shapeType);
    return shapeWithBezierPathArray(m_bezierPathArray);
}

QString GXShape::description() const
{
    const QString name = stringFromType(m_shapeType);
    // The two texts go into one arg() call, so a percent sign in the name is not taken for a place
    // marker.
    return QStringLiteral("<GXShape: 0x%1>\ntype: %2\nrect: %3\n")
        .arg(quintptr(this), 0, 16)
        .arg(name.isEmpty() ? QStringLiteral("general") : name, GeometryStrings::stringFromRect(m_cachedRect));
}

void GXShape::registerArchiveCoder()
{
    static std::once_flag once;
    // Repeated or simultaneous calls register the coder a single time.
    std::call_once(once, [] {
        ArchiveCoder coder;
        coder.className = QStringLiteral("GXShape");
        coder.type = QMetaType::fromType<std::shared_ptr<GXShape>>();
        coder.encode = [](const QVariant& value, ArchiveEncoder& encoder) {
            const auto shape = value.value<std::shared_ptr<GXShape>>();
            if (!shape)
                return encoder.fail(QStringLiteral("GXShape: no shape"));
            // A generated shape needs just its type, as its outline is made again on request.
            encoder.encodeInt(key_shapeType, shape->type());
        };
        coder.decode = [](ArchiveDecoder& decoder) -> Result<QVariant> {
            Result<qint32> type = decoder.decodeInt32(key_shapeType);
            if (!type)
                return Result<QVariant>::failure(type.error());
            return QVariant::fromValue(shapeWithType(*type));
        };
        KeyedArchiver::registerCoder(std::move(coder));
    });
}
