/*
 * Keeps the parameters of an inner shadow and turns them into bounds, a configured filter and an
 * archive map. Blur and distance are stored divided by the unit's scale factor: their setters
 * divide, their getters multiply, and the archive holds the stored form. Distance and direction
 * can also be read and written as one point, so a change to either announces the position too.
 */
#include "Sources/Core3/GX3InnerShadowUnit.h"

#include "Platform/CoreImage/CIColor.h"
#include "Platform/CoreImage/CIFilterConstants.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Filters/GXInnerShadowFilter.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/UnitsAndAngles.h"


#include <cmath>

GX3InnerShadowUnit::GX3InnerShadowUnit(QObject* parent) : GX3Unit2D(parent) {}

GX3InnerShadowUnit::~GX3InnerShadowUnit() = default;

QColor GX3InnerShadowUnit::defaultColor()
{
    return QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.8f);
}

double GX3InnerShadowUnit::unscaled(double length) const
{
    // With a factor of 2, setBlur(10) stores 5 and blur() reads 10 again. With a factor of 0 the
    // length is stored undivided, since the division has no finite result, but the getter then
    // reads 0 until the factor changes.
    const double factor = scaleFactor();
    return factor != 0.0 && std::isfinite(factor) ? length / factor : length;
}

void GX3InnerShadowUnit::setBlur(double blur)
{
    m_blur = unscaled(blur);
    emit blurChanged();
    setCacheInvalidate();
}

void GX3InnerShadowUnit::setOffset(double offset)
{
    m_offset = unscaled(offset);
    emit offsetChanged();
    emit positionChanged();
    setCacheInvalidate();
}

void GX3InnerShadowUnit::setAzimuth(double azimuth)
{
    m_azimuth = azimuth;
    emit azimuthChanged();
    emit positionChanged();
    setCacheInvalidate();
}

QPointF GX3InnerShadowUnit::position() const
{
    const double distance = offset();
    return QPointF(std::sin(2.0 * M_PI * m_azimuth) * distance, std::cos(2.0 * M_PI * m_azimuth) * distance);
}

void GX3InnerShadowUnit::setPosition(const QPointF& position)
{
    double angle = 0.0;
    double radius = 0.0;
    if (!position.isNull()) {
        // x is the first argument, so the angle is measured from +y: (0, 10) gives 0 and (10, 0)
        // gives π/2, stored as 0.25 turns. position() inverts this with the sine for x and the
        // cosine for y.
        angle = std::atan2(position.x(), position.y());
        radius = std::hypot(position.x(), position.y());
        validateAngle(&angle, &radius);
    }
    setAzimuth(angle / (2.0 * M_PI));
    setOffset(radius);
    setCacheInvalidate();
}

double GX3InnerShadowUnit::azimuthInRadiansAsControls() const
{
    return azimuthAsControlAngle(m_azimuth);
}

void GX3InnerShadowUnit::setScaleFactor(double factor)
{
    GX3Unit2D::setScaleFactor(factor);
    emit blurChanged();
    emit offsetChanged();
    emit positionChanged();
    setCacheInvalidate();
}

QRectF GX3InnerShadowUnit::extentBound(const QRectF& rect) const
{
    // What a Gaussian blur of the stored radius adds to an opaque rectangle
    // the size of the content plus the band: the engine's own growth rule,
    // so the bounds always hold what the filter draws.
    const double band = std::floor(std::max(m_width, 0.0));
    const QRectF widened(0, 0, rect.width() + band, rect.height() + band);
    const QRectF blurred = CIImage::imageWithColor(CIColor(1, 1, 1, 1))
                               .imageByCroppingToRect(widened)
                               .imageByApplyingFilter(QStringLiteral("CIGaussianBlur"),
                                                      {{QStringLiteral("inputRadius"), m_blur}})
                               .extent();
    // For a 100 by 50 rectangle a width of 4.7 gives a band of 4 and an image of 104 by 54. If the
    // blur adds 15 on each side, dx is 2 + 15 plus the distance. The distance goes on all four
    // sides, so the bounds do not depend on the azimuth.
    const double dx = (blurred.width() - rect.width()) / 2.0 + m_offset;
    const double dy = (blurred.height() - rect.height()) / 2.0 + m_offset;
    return rect.adjusted(-dx, -dy, dx, dy);
}

std::shared_ptr<CIFilter> GX3InnerShadowUnit::makeInnerShadowFilter() const
{
    GXFilterCatalog::registerAll();
    std::shared_ptr<CIFilter> filter = CIFilter::filterWithName(GXInnerShadowFilter::className);
    if (!filter)
        return nullptr;
    filter->setValue(m_width, GXInnerShadowFilter::inputWidthKey);
    filter->setValue(blur(), GXInnerShadowFilter::inputBlurKey);
    filter->setValue(QVariant::fromValue(CIColor::colorWithQColor(m_color)), kCIInputColorKey);
    filter->setValue(offset(), GXInnerShadowFilter::inputOffsetKey);
    // An azimuth of 0 gives −π/2 and 0.25 gives −π: the filter's angle falls as the azimuth grows.
    filter->setValue(2.0 * M_PI * (-0.25 - m_azimuth), GXInnerShadowFilter::inputAzimuthKey);
    return filter;
}

QVariantMap GX3InnerShadowUnit::serialize() const
{
    QVariantMap dict = GX3Unit2D::serialize();
    dict.insert(key_isShadow, m_isShadow);
    dict.insert(key_color, ColorAdditions::archiveWithColor(m_color));
    // The stored fields are written, not blur() and offset(), because deserialize() puts them back
    // without dividing.
    dict.insert(key_blur, m_blur);
    dict.insert(key_distance, m_offset);
    dict.insert(key_angle, m_azimuth);
    dict.insert(key_isInnerShadow, m_isInnerShadow);
    dict.insert(key_width, m_width);
    dict.insert(key_compositeOperation, m_compositeOperationIndex);
    return dict;
}

bool GX3InnerShadowUnit::deserialize(const QVariantMap& dict, double buildVersion)
{
    if (!GX3Unit2D::deserialize(dict, buildVersion))
        return false;
    // Refused before anything changes.
    if (hasUnreadableNumber(dict, {key_isShadow, key_blur, key_distance, key_angle, key_isInnerShadow, key_width,
                                   key_compositeOperation}))
        return false;
    // Stored directly; missing flags read as off, numbers as 0, the colour
    // as white.
    m_isShadow = dict.value(key_isShadow).toBool();
    m_color = ColorAdditions::colorWithArchive(dict.value(key_color));
    m_blur = dict.value(key_blur).toDouble();
    m_offset = dict.value(key_distance).toDouble();
    m_azimuth = dict.value(key_angle).toDouble();
    // Builds 690 and 691 stored the lengths scaled: fold the factor in.
    const double factor = scaleFactor();
    if (buildVersion >= 690.0 && buildVersion <= 691.0 && factor > 0.0) {
        // A blur of 5 at factor 2 becomes 10 at factor 1, so blur() reads the same before and
        // after. The base setter is called directly, which leaves the announcing to the loop
        // below.
        m_blur *= factor;
        m_offset *= factor;
        GX3Unit2D::setScaleFactor(1.0);
    }
    m_isInnerShadow = dict.value(key_isInnerShadow).toBool();
    m_width = dict.value(key_width).toDouble();
    m_compositeOperationIndex = qint32(ModelProperty::integerValue(dict.value(key_compositeOperation)));
    for (const ModelProperty::Descriptor& descriptor : modelProperties().descriptors())
        descriptor.announce(this);
    // The position is computed and has no model property of its own, so the loop above does not
    // cover it.
    emit positionChanged();
    return true;
}
