/*
 * Converts the shadow's parameters between the lengths shown, the lengths stored (divided by the
 * effect scale factor) and the archive's dictionary. The length setters divide by the factor and
 * the getters multiply it back, so a new factor changes blur, offset and position without touching
 * the stored fields. Direction and distance are the state, while the position is computed from
 * them and written back through their setters.
 */
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"

#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/UnitsAndAngles.h"

#include <cmath>

GX3ShadowUnit::GX3ShadowUnit(QObject* parent) : GX3Unit2D(parent) {}

GX3ShadowUnit::~GX3ShadowUnit() = default;

QColor GX3ShadowUnit::defaultColor()
{
    return QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.8f);
}

void GX3ShadowUnit::setBlur(double blur)
{
    m_blur = unscaled(blur);
    emit blurChanged();
    setCacheInvalidate();
}

void GX3ShadowUnit::setOffset(double offset)
{
    m_offset = unscaled(offset);
    emit offsetChanged();
    emit positionChanged();
    setCacheInvalidate();
}

void GX3ShadowUnit::setAzimuth(double azimuth)
{
    m_azimuth = azimuth;
    emit azimuthChanged();
    emit positionChanged();
    setCacheInvalidate();
}

QPointF GX3ShadowUnit::position() const
{
    const double distance = offset();
    return QPointF(std::sin(2.0 * M_PI * m_azimuth) * distance, std::cos(2.0 * M_PI * m_azimuth) * distance);
}

void GX3ShadowUnit::setPosition(const QPointF& position)
{
    double angle = 0.0;
    double radius = 0.0;
    // The zero point has no direction: it sets azimuth and distance to 0, and the earlier
    // direction is not kept.
    if (!position.isNull()) {
        // x comes first because position() puts the sine on x. The point (3, 4) gives about 0.6435
        // radians, or 0.102 turns, and distance 5 before validateAngle().
        angle = std::atan2(position.x(), position.y());
        radius = std::hypot(position.x(), position.y());
        validateAngle(&angle, &radius);
    }
    setAzimuth(angle / (2.0 * M_PI));
    setOffset(radius);
    setCacheInvalidate();
}

double GX3ShadowUnit::azimuthInRadiansAsControls() const
{
    return azimuthAsControlAngle(m_azimuth);
}

void GX3ShadowUnit::setScaleFactor(double factor)
{
    GX3Unit2D::setScaleFactor(factor);
    emit blurChanged();
    emit offsetChanged();
    emit positionChanged();
    setCacheInvalidate();
}

QRectF GX3ShadowUnit::extentBound(const QRectF& rect) const
{
    // The distance counts on every side whatever the azimuth, so turning the shadow leaves the
    // bound alone. Blur 5 and offset 3 give a margin of 13.
    const double margin = std::ceil(2.0 * blur() + offset());
    if (!std::isfinite(margin))
        return rect;
    return rect.adjusted(-margin, -margin, margin, margin);
}

QVariantMap GX3ShadowUnit::serialize() const
{
    QVariantMap dict = GX3Unit2D::serialize();
    dict.insert(key_isShadow, m_isShadow);
    dict.insert(key_color, ColorAdditions::archiveWithColor(m_color));
    dict.insert(key_blur, m_blur);
    dict.insert(key_distance, m_offset);
    dict.insert(key_angle, m_azimuth);
    return dict;
}

bool GX3ShadowUnit::deserialize(const QVariantMap& dict, double buildVersion)
{
    // Refused before anything changes.
    if (hasUnreadableNumber(dict, {key_isShadow, key_blur, key_distance, key_angle}))
        return false;
    if (!GX3Unit2D::deserialize(dict, buildVersion))
        return false;
    // Stored directly: reading runs no cascade of cache notices.
    m_isShadow = dict.value(key_isShadow).toBool();
    m_color = ColorAdditions::colorWithArchive(dict.value(key_color));
    m_blur = dict.value(key_blur).toDouble();
    m_offset = dict.value(key_distance).toDouble();
    m_azimuth = dict.value(key_angle).toDouble();
    // Builds 690 and 691 stored the lengths scaled: fold the factor in.
    const double factor = scaleFactor();
    // Blur 5 at factor 2 becomes 10 at factor 1, so blur() still returns 10. The base setter is
    // called to skip this class's notices.
    if (buildVersion >= 690.0 && buildVersion <= 691.0 && factor > 0.0) {
        m_blur *= factor;
        m_offset *= factor;
        GX3Unit2D::setScaleFactor(1.0);
    }
    // Inspectors still hear of the new values.
    for (const ModelProperty::Descriptor& descriptor : modelProperties().descriptors())
        descriptor.announce(this);
    emit positionChanged();
    return true;
}
