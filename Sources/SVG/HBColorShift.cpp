#include "Sources/SVG/HBColorShift.h"

#include "Sources/Foundation/ColorAdditions.h"

namespace HBColorShift {

namespace {

// Also takes a value that is not a number to 0, so no delta can make an
// invalid colour.
double unitClamped(double value)
{
    if (value > 1.0)
        return 1.0;
    return value >= 0.0 ? value : 0.0;
}

// One wrap step each way, as the recolouring has always done; a hue still
// outside 0..1 after it (a delta beyond -1..1) is held at the nearest end.
double wrappedHue(double hue)
{
    if (hue < 0.0)
        hue += 1.0;
    else if (hue > 1.0)
        hue -= 1.0;
    return unitClamped(hue);
}

QColor colorFromComponents(const HSBA& hsba)
{
    QColor color = ColorAdditions::colorFromHSB(float(hsba.hue), float(hsba.saturation), float(hsba.brightness));
    color.setAlphaF(float(unitClamped(hsba.alpha)));
    return color;
}

} // namespace

HSBA components(const std::optional<QColor>& color)
{
    if (!color || !color->isValid())
        return {};
    // Split as everywhere else in the application (a grey has hue 0).
    return {ColorAdditions::hue(*color), ColorAdditions::saturation(*color), ColorAdditions::brightness(*color),
            ColorAdditions::convertToNormalModel(*color).alphaF()};
}

QColor shiftedColor(const std::optional<QColor>& color, double deltaHue, double deltaSaturation,
                    double deltaBrightness)
{
    HSBA hsba = components(color);
    hsba.hue = wrappedHue(hsba.hue + deltaHue);
    hsba.saturation = unitClamped(hsba.saturation + deltaSaturation);
    hsba.brightness = unitClamped(hsba.brightness + deltaBrightness);
    return colorFromComponents(hsba);
}

QColor proportionallyShiftedColor(const std::optional<QColor>& color, double deltaHue, double partBrightness,
                                  double partSaturation)
{
    HSBA hsba = components(color);
    hsba.hue = wrappedHue(hsba.hue + deltaHue);
    const double s = hsba.saturation;
    const double b = hsba.brightness;
    hsba.saturation = unitClamped(partSaturation > 0.0 ? s + (1.0 - s) * partSaturation : s + s * partSaturation);
    hsba.brightness = unitClamped(partBrightness > 0.0 ? b + (1.0 - b) * partBrightness : b + b * partBrightness);
    return colorFromComponents(hsba);
}

} // namespace HBColorShift
