/*
 * Turns a basic shape and its two parameters into layer content along one of two routes. With
 * transformations allowed, updateCache asks the shape for its outlines at the requested size;
 * otherwise updateSplineDots converts the outline into pen points, and the base class makes the
 * content from those. The setters store under cacheMutex(), release it, then emit and call
 * updateSplineDots, which invalidates the content. Reading an archive has its own order: the shape
 * values are checked, then the pen points or base keys are read, and the shape and its parameters
 * are stored last.
 */
#include "Sources/Core3/Content/GX3ShapeDataSource.h"

#include "Platform/Foundation/PropertyListValues.h"
#include "Sources/Foundation/ShapeGenerator.h"

#include <cmath>
#include <limits>

namespace {

// The rounded and squashed rectangles keep their corners at any size, so
// they are generated for the size asked for and may be warped.
bool isResizableType(qint32 type)
{
    return type == compRoundedRectangle || type == compRoundedRectangle2 || type == compSquashedRectangle;
}

using PropertyListValues::isNumber;

std::optional<qint32> readType(const QVariant& value)
{
    if (!isNumber(value))
        return std::nullopt;
    // Whole numbers pass and fractions do not: 22.0 gives 22, 22.5 gives nothing. The range test
    // has to come before the cast, since converting 2147483648.0 to qint32 is undefined behaviour.
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::floor(number) || number < std::numeric_limits<qint32>::min()
        || number > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(number);
}

std::optional<double> readParameter(const QVariant& value)
{
    if (!isNumber(value) || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

} // namespace

GX3ShapeDataSource::GX3ShapeDataSource(QObject* parent)
    : GX3PenDataSource(parent)
{
}

GX3ShapeDataSource::GX3ShapeDataSource(std::shared_ptr<GXShape> shape, QObject* parent)
    : GX3PenDataSource(parent)
{
    setShape(std::move(shape));
}

GX3ShapeDataSource::~GX3ShapeDataSource() = default;

qint32 GX3ShapeDataSource::sourceType() const
{
    return GX3SourceTypeShape;
}

bool GX3ShapeDataSource::isPlaceholderForBezierPath() const
{
    return false;
}

std::shared_ptr<GXShape> GX3ShapeDataSource::shape() const
{
    std::lock_guard lock(cacheMutex());
    return m_shape;
}

void GX3ShapeDataSource::setShape(std::shared_ptr<GXShape> shape)
{
    // Read before the std::move below, which leaves the argument empty. A null shape counts as
    // type 0.
    const qint32 type = shape ? shape->type() : 0;
    {
        std::lock_guard lock(cacheMutex());
        // Compares pointers: the shape already held returns here with its parameters kept, while a
        // second object of the same type counts as new and resets them.
        if (shape == m_shape)
            return;
        m_shape = std::move(shape);
    }
    if (isResizableType(type))
        setAllowTranformation(true);
    // A parameter that defaultParamForPathType leaves alone stays compNoParameter and is then
    // reported as disabled.
    double param1 = compNoParameter;
    double param2 = compNoParameter;
    defaultParamForPathType(type, QRectF(), param1, param2);
    setParameters(param1, param2);
    updateSplineDots();
}

double GX3ShapeDataSource::param1() const
{
    std::lock_guard lock(cacheMutex());
    return m_param1;
}

double GX3ShapeDataSource::param2() const
{
    std::lock_guard lock(cacheMutex());
    return m_param2;
}

void GX3ShapeDataSource::setParam1(double value)
{
    {
        std::lock_guard lock(cacheMutex());
        m_param1 = value;
    }
    // Emitted before the regeneration, so a directly connected slot sees the new parameter but
    // still the old pen points.
    emit param1Changed();
    updateSplineDots();
}

void GX3ShapeDataSource::setParam2(double value)
{
    {
        std::lock_guard lock(cacheMutex());
        m_param2 = value;
    }
    emit param2Changed();
    updateSplineDots();
}

bool GX3ShapeDataSource::isParam1Enabled() const
{
    return param1() != compNoParameter;
}

bool GX3ShapeDataSource::isParam2Enabled() const
{
    return param2() != compNoParameter;
}

// Does not regenerate; setShape and deserialize deal with that afterwards. Both signals go out
// even when the values are unchanged, and after this method has released the lock.
void GX3ShapeDataSource::setParameters(double param1, double param2)
{
    {
        std::lock_guard lock(cacheMutex());
        m_param1 = param1;
        m_param2 = param2;
    }
    emit param1Changed();
    emit param2Changed();
}

void GX3ShapeDataSource::updateSplineDots()
{
    // Replaces the present pen points, edits included. Without a shape they stay as they are; a
    // shape that yields no path is treated as an empty one.
    if (!allowTranformation()) {
        std::unique_lock lock(cacheMutex());
        if (m_shape) {
            const std::shared_ptr<const GXBezierPathArray> outlines =
                m_shape->bezierPathArrayWithRect(QRectF(0.0, 0.0, kShapeSquare, kShapeSquare), m_param1, m_param2);
            const std::optional<BezierPath> path = outlines ? outlines->unionPath() : std::nullopt;
            setSplineDots(splineDotsFromBezierPath(path ? *path : BezierPath()));
        }
    }
    setCacheInvalidate();
}

void GX3ShapeDataSource::updateCache()
{
    std::lock_guard lock(cacheMutex());
    const qint32 type = m_shape ? m_shape->type() : 0;
    // Type 0 covers a null m_shape, so this test has to come before the branch below that
    // dereferences it.
    if (isPlaceholderForBezierPath() || type == 0 || type == GXShape::customShapeType) {
        // The outline restored from the archive is the content. A source
        // that never had one (a custom shape made fresh) shows its points.
        if (!cachedBezierPathArray())
            GX3PenDataSource::updateCache();
        return;
    }
    if (allowTranformation()) {
        const QSizeF size = cacheSize();
        setCachedBezierPathArray(
            m_shape->bezierPathArrayWithRect(QRectF(0.0, 0.0, size.width(), size.height()), m_param1, m_param2));
        return;
    }
    GX3PenDataSource::updateCache();
}

QVariantMap GX3ShapeDataSource::serialize() const
{
    QVariantMap dictionary = GX3PenDataSource::serialize();
    // The local pointer keeps the shape alive and makes the null test and type() use the same
    // object, even if setShape runs in between.
    const std::shared_ptr<GXShape> current = shape();
    dictionary.insert(key_shape, qint64(current ? current->type() : 0));
    dictionary.insert(key_shapeParam1, param1());
    dictionary.insert(key_shapeParam2, param2());
    return dictionary;
}

bool GX3ShapeDataSource::deserialize(const QVariantMap& dictionary, double buildVersion)
{
    const QVariant type = dictionary.value(key_shape);
    const QVariant param1 = dictionary.value(key_shapeParam1);
    const QVariant param2 = dictionary.value(key_shapeParam2);
    // A missing key reads as type 0, no shape; a present but unusable value fails.
    const std::optional<qint32> shapeType = type.isValid() ? readType(type) : std::optional<qint32>(0);
    if (!shapeType) {
        qCWarning(lcDataSource) << "Shape source archive: \"shape\" is not a shape type";
        return false;
    }
    // The 0.0 for a missing key only passes the check below; setParameters later takes the type's
    // default instead.
    const std::optional<double> value1 = param1.isValid() ? readParameter(param1) : std::optional<double>(0.0);
    const std::optional<double> value2 = param2.isValid() ? readParameter(param2) : std::optional<double>(0.0);
    if (!value1 || !value2) {
        qCWarning(lcDataSource) << "Shape source archive: a shape parameter is not a number";
        return false;
    }

    // A shape generated at every size has no pen points; the pen-path
    // reader refuses an archive without them, so only the base keys are
    // read then.
    const QVariant dots = dictionary.value(key_splineDots);
    // An absent value or an empty list counts as no points. A value of another type still goes to
    // the pen-path reader, which then has to judge it.
    const bool hasDots = dots.isValid() && !(dots.metaType() == QMetaType::fromType<QVariantList>() && dots.toList().isEmpty());
    if (hasDots) {
        if (!GX3PenDataSource::deserialize(dictionary, buildVersion))
            return false;
    } else {
        bool foundPath = false;
        if (!deserializeBaseKeys(dictionary, foundPath))
            return false;
        setSplineDots({});
    }

    double default1 = compNoParameter;
    double default2 = compNoParameter;
    defaultParamForPathType(*shapeType, QRectF(), default1, default2);
    {
        std::lock_guard lock(cacheMutex());
        // Types below 2 have no generator: the stored outline is shown.
        m_shape = *shapeType >= 2 ? GXShape::shapeWithType(*shapeType) : nullptr;
    }
    setParameters(param1.isValid() ? *value1 : default1, param2.isValid() ? *value2 : default2);
    // With transformations allowed this just invalidates the content. Otherwise it is skipped,
    // because it would replace the pen points just read with generated ones.
    if (allowTranformation())
        updateSplineDots();
    return true;
}
