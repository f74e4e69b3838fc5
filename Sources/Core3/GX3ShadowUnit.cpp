/*
 * Keeps shadow lengths divided by the scale factor, so they follow the layer's scale; value
 * changes are announced before the cache is invalidated.
 */
#include "Sources/Core3/GX3ShadowUnit.h"

#include "Sources/Foundation/UnitsAndAngles.h"

#include <cmath>

GX3ShadowUnit::GX3ShadowUnit(QObject* parent) : QObject(parent) {}

GX3ShadowUnit::~GX3ShadowUnit() = default;

double GX3ShadowUnit::unscaled(double length) const
{
    // A zero factor skips the division; the getters then read 0 until the factor changes.
    return m_scaleFactor != 0.0 ? length / m_scaleFactor : length;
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
    setCacheInvalidate();
}

void GX3ShadowUnit::setAzimuth(double azimuth)
{
    m_azimuth = azimuth;
    emit azimuthChanged();
    setCacheInvalidate();
}

double GX3ShadowUnit::azimuthInRadiansAsControls() const
{
    return azimuthAsControlAngle(m_azimuth);
}

void GX3ShadowUnit::setScaleFactor(double factor)
{
    // Stored lengths stay untouched: blur 10 set at factor 2 is kept as 5 and reads 15 at factor
    // 3.
    m_scaleFactor = factor;
    emit scaleFactorChanged();
    emit blurChanged();
    emit offsetChanged();
    setCacheInvalidate();
}

void GX3ShadowUnit::setCacheValid(bool valid)
{
    // Repeated invalidations emit once until the cache is marked valid again.
    if (valid == m_cacheValid)
        return;
    m_cacheValid = valid;
    emit cacheValidChanged(valid);
}
