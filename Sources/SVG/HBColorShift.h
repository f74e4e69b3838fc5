#pragma once

#include <QColor>

#include <optional>

// The colour arithmetic of recolouring an SVG drawing, in hue, saturation
// and brightness (each 0..1). A missing colour counts as hue, saturation,
// brightness and alpha 0, so it shifts into a fully transparent colour.
namespace HBColorShift {

struct HSBA
{
    double hue = 0.0;
    double saturation = 0.0;
    double brightness = 0.0;
    double alpha = 0.0;
};

// A grey has hue 0.
HSBA components(const std::optional<QColor>& color);

// Hue + dH, wrapped once each way (below 0: + 1, above 1: - 1); saturation
// and brightness + their deltas, clamped to 0..1; alpha kept.
QColor shiftedColor(const std::optional<QColor>& color, double deltaHue, double deltaSaturation,
                    double deltaBrightness);

// Hue as shiftedColor; saturation and brightness moved the given part of
// the way towards 1 (a positive part) or towards 0 (a negative part).
QColor proportionallyShiftedColor(const std::optional<QColor>& color, double deltaHue, double partBrightness,
                                  double partSaturation);

} // namespace HBColorShift
