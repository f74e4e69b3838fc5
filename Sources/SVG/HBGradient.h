#pragma once

#include "Platform/Graphics/Gradient.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

// One colour stop of an SVG gradient: its offset and the colour read from
// the file, and the recoloured colour while a recolouring is in force.
struct HBGradientStop
{
    float offset = 0.0f;
    QColor stopColor;
    std::optional<QColor> changedStopColor;
};

// A linear or radial gradient read from an SVG file. Its geometry is kept as
// read but not used for drawing: shapes draw linear gradients horizontally
// across themselves and radial ones from their centre.
class HBGradient
{
public:
    HBGradient();

    static HBGradient gradientLinearWithPoint1(const QPointF& point1, const QPointF& point2,
                                               const std::optional<QString>& identifier,
                                               const std::optional<QString>& gradientUnits);
    static HBGradient gradientRadialWithPointF(const QPointF& pointF, const QPointF& pointC, float radius,
                                               const std::optional<QString>& identifier,
                                               const std::optional<QString>& gradientUnits);

    // "linearGradient" or "radialGradient"; empty for a gradient made by the
    // plain constructor.
    const QString& gradientType() const { return m_gradientType; }
    const std::optional<QString>& identifier() const { return m_identifier; }
    const std::optional<QString>& gradientUnits() const { return m_gradientUnits; }
    // A linear gradient's start and end; a radial gradient keeps its focal
    // point in the first and its centre in the second.
    QPointF point1() const { return m_point1; }
    QPointF point2() const { return m_point2; }
    QPointF pointF() const { return m_point1; }
    QPointF pointC() const { return m_point2; }
    float radius() const { return m_radius; }

    const std::vector<HBGradientStop>& stops() const { return m_stops; }
    // Appends a stop (document order). Once the colours have been changed or
    // reset the stop list is fixed and further stops are ignored.
    void addStop(const HBGradientStop& stop);

    // Every stop gets the recoloured form of its file colour; see
    // HBColorShift::shiftedColor.
    void changeColorsWithDeltaHue(double deltaHue, double deltaSaturation, double deltaBrightness);
    // Every stop back to its file colour.
    void resetChangedColors();

    // The drawable gradient, made on first use and kept until the stops
    // change: the changed colours when the first stop has one, else the file
    // colours, at the stops' offsets, in the first colour's colour space.
    const Gradient& nsGradient() const;

private:
    QString m_gradientType;
    std::optional<QString> m_identifier;
    std::optional<QString> m_gradientUnits;
    QPointF m_point1;
    QPointF m_point2;
    float m_radius = 0.0f;
    std::vector<HBGradientStop> m_stops;
    bool m_stopsFixed = false;
    mutable std::optional<Gradient> m_platformGradient;
};
