/*
 * Converts both ways between a light's two angles and its marker's place on the disc, and finds
 * the marker under a click, with no state kept between calls.
 */
#include "Sources/Core3/Shading/GXShaderLightPoints.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace GXShaderLightPoints {

QPointF pointForLight(double azimuth, double elevation, const QPointF& centre)
{
    const double r = markerRadius * std::cos(elevation);
    return QPointF(centre.x() + r * std::sin(azimuth), centre.y() + r * std::cos(azimuth));
}

LightDirection directionForDrag(const QPointF& position, const QPointF& centre)
{
    const double dx = position.x() - centre.x();
    const double dy = position.y() - centre.y();
    const double d = std::sqrt(dx * dx + dy * dy);
    // The sign carries the lower half, so the azimuth stays within ±π/2: a cursor 64 left of and
    // 64 below the centre gives azimuth π/4 and elevation 3π/4, which pointForLight maps back to
    // that spot.
    const double signedDistance = dy >= 0 ? d : -d;
    LightDirection direction;
    if (d > 0.0001)
        direction.azimuth = std::asin(std::clamp(float(dx / signedDistance), -1.0f, 1.0f));
    if (d < markerRadius - 0.0001)
        direction.elevation = std::acos(std::clamp(float(signedDistance / markerRadius), -1.0f, 1.0f));
    else
        direction.elevation = dy >= 0 ? 0.0 : std::numbers::pi;
    return direction;
}

int lightAt(const QPointF& click, const std::vector<QPointF>& points)
{
    int hit = noLight;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF& p = points[i];
        // Entry 0 is the main light, so entry i stands for light i − 1.
        if (std::abs(click.x() - p.x()) <= hitSide / 2 && std::abs(click.y() - p.y()) <= hitSide / 2)
            hit = int(i) - 1;
    }
    return hit;
}

} // namespace GXShaderLightPoints
