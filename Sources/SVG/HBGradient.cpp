/*
 * Builds linear and radial gradients, recolours their stops and turns them into a drawable
 * gradient on demand. Stops are added first; the first recolouring or reset closes the list. Each
 * change to the stops also drops the cached drawable, which nsGradient() rebuilds when it is next
 * asked for.
 */
#include "Sources/SVG/HBGradient.h"

#include "Sources/SVG/HBColorShift.h"
#include "Sources/SVG/SVGLogging.h"

#include <QLoggingCategory>

HBGradient::HBGradient() = default;

HBGradient HBGradient::gradientLinearWithPoint1(const QPointF& point1, const QPointF& point2,
                                                const std::optional<QString>& identifier,
                                                const std::optional<QString>& gradientUnits)
{
    HBGradient gradient;
    gradient.m_gradientType = QStringLiteral("linearGradient");
    gradient.m_point1 = point1;
    gradient.m_point2 = point2;
    gradient.m_radius = 0.0f;
    gradient.m_identifier = identifier;
    gradient.m_gradientUnits = gradientUnits;
    return gradient;
}

HBGradient HBGradient::gradientRadialWithPointF(const QPointF& pointF, const QPointF& pointC, float radius,
                                                const std::optional<QString>& identifier,
                                                const std::optional<QString>& gradientUnits)
{
    HBGradient gradient;
    gradient.m_gradientType = QStringLiteral("radialGradient");
    gradient.m_point1 = pointF;
    gradient.m_point2 = pointC;
    gradient.m_radius = radius;
    gradient.m_identifier = identifier;
    gradient.m_gradientUnits = gradientUnits;
    return gradient;
}

void HBGradient::addStop(const HBGradientStop& stop)
{
    if (m_stopsFixed) {
        qCWarning(lcSVG) << "Gradient stop ignored: the stops were already recoloured";
        return;
    }
    m_stops.push_back(stop);
    m_platformGradient.reset();
}

void HBGradient::changeColorsWithDeltaHue(double deltaHue, double deltaSaturation, double deltaBrightness)
{
    // Shifts from stopColor, not from the previous result, so repeated calls do not add up: a hue
    // of 0.2 shifted by 0.1 twice is 0.3 both times, not 0.4.
    for (HBGradientStop& stop : m_stops)
        stop.changedStopColor = HBColorShift::shiftedColor(stop.stopColor, deltaHue, deltaSaturation, deltaBrightness);
    m_stopsFixed = true;
    m_platformGradient.reset();
}

void HBGradient::resetChangedColors()
{
    for (HBGradientStop& stop : m_stops)
        stop.changedStopColor.reset();
    m_stopsFixed = true;
    m_platformGradient.reset();
}

const Gradient& HBGradient::nsGradient() const
{
    if (!m_platformGradient) {
        // The first stop decides for the whole list, since a recolouring or a reset treats all
        // stops alike.
        const bool useChanged = !m_stops.empty() && m_stops.front().changedStopColor.has_value();
        std::vector<Gradient::ColorStop> colorStops;
        colorStops.reserve(m_stops.size());
        for (const HBGradientStop& stop : m_stops) {
            const QColor color = useChanged ? stop.changedStopColor.value_or(stop.stopColor) : stop.stopColor;
            colorStops.push_back({color, double(stop.offset)});
        }
        // Must be read before the list is moved away below. Without stops there is no front() to
        // ask, hence the RGB fallback.
        const QColor::Spec colorSpace = colorStops.empty() ? QColor::Rgb : colorStops.front().color.spec();
        m_platformGradient = Gradient(std::move(colorStops), colorSpace);
    }
    // The reference points into the cache, so it must not be held across addStop(), a recolouring
    // or a reset.
    return *m_platformGradient;
}
