/*
 * Turns a value and a base hue into one colour of a scheme. computeSchemeColor settles hue,
 * saturation and brightness, and hsb builds the colour, wrapping the hue and clamping the other
 * two. The quads, triad and tetrad schemes take their pair from two tables through quarter, which
 * leaves its outputs alone for an index out of range, so the starting values of 1 stand.
 */
#include "Sources/Foundation/ColorSchemes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr std::array<double, 4> kSaturation = {0.5, 0.5, 1.0, 1.0};
constexpr std::array<double, 4> kBrightness = {0.5, 1.0, 0.5, 1.0};

// Whole hundredths, cut toward zero.
int percent(double fraction)
{
    return int(std::trunc(100.0 * fraction));
}

QColor hsb(double hue, double saturation, double brightness)
{
    // Hues of a full turn and beyond wrap; the colour model wants [0, 1].
    double h = std::fmod(hue, 1.0);
    // fmod keeps the sign: a hue of -0.25 comes through as -0.25 and becomes 0.75 here.
    if (h < 0.0)
        h += 1.0;
    return QColor::fromHsvF(float(h), float(std::clamp(saturation, 0.0, 1.0)),
                            float(std::clamp(brightness, 0.0, 1.0)), 1.0f);
}

// Saturation and brightness of quarter k, when k is one.
void quarter(int k, double& saturation, double& brightness)
{
    if (k < 0 || k > 3)
        return;
    saturation = kSaturation[size_t(k)];
    brightness = kBrightness[size_t(k)];
}

} // namespace

void computeColorQuadSplit(double low, double high, double position, double& saturation, double& brightness)
{
    if (!(low < position && position < high))
        return;
    const double step = (high - low) / 4.0;
    // Rounding may carry a position just below high to 4, so the index is capped at 3.
    int k = int((position - low) / step);
    quarter(std::min(k, 3), saturation, brightness);
}

void computeColorSBSplit(double& saturation, double& brightness, double value)
{
    quarter(int(std::trunc(12.0 * value)) % 4, saturation, brightness);
}

QColor computeColor(double t, double hue1, double hue2)
{
    return hsb(t * (hue2 - hue1) + hue1, 1.0, 1.0);
}

QColor computeSchemeColor(double value, double baseHue, int scheme)
{
    // A value or hue of 1.0 becomes 100 mod 100 = 0, the same as 0.
    const int Y = percent(baseHue) % 100;
    const int X = percent(value) % 100;
    double hue = baseHue;
    double saturation = 1.0;
    double brightness = 1.0;
    switch (scheme) {
    case CIFColorSchemeComplementQuads: {
        int e = Y;
        const int A = (e + 25) % 100;
        const int Bq = (e + 75) % 100;
        // The base hue holds near itself on the wheel, the opposite hue from A to Bq. Base 0.10
        // gives A = 35 and Bq = 85: X = 20 is shifted to 45, quarter 0 at hue 0.10, while X = 50
        // is quarter 1 at hue 0.60.
        if (A < Bq) {
            if (X < A) {
                computeColorQuadSplit(A / 100.0, Bq / 100.0, (X + 25) / 100.0, saturation, brightness);
            } else if (X > Bq) {
                computeColorQuadSplit(A / 100.0, Bq / 100.0, (X - 25) / 100.0, saturation, brightness);
            } else {
                computeColorQuadSplit(A / 100.0, Bq / 100.0, X / 100.0, saturation, brightness);
                e = (e + 50) % 100;
            }
        } else {
            const int C = (e - 25) % 100;
            computeColorQuadSplit(C / 100.0, A / 100.0, (X + 25) / 100.0, saturation, brightness);
            if (X < C || X > A)
                e = (e + 50) % 100;
        }
        hue = e / 100.0;
        break;
    }
    case CIFColorSchemeTriad: {
        // g measures thirds of the wheel from the base hue: its whole part picks the hue, its
        // fraction the quarter. Base 0.10 with X = 60 gives g = 1.5, so hue 0.433 and quarter 2.
        const int D = (X - Y) % 100;
        double g = 0.0;
        if (D >= 0) {
            g = 3.0 * D / 100.0;
            hue = Y / 100.0 + std::floor(g) / 3.0;
        } else {
            g = 3.0 * (D + 100) / 100.0;
            hue = (percent(Y / 100.0 + std::floor(g) / 3.0) % 100) / 100.0;
        }
        quarter(int(std::trunc(4.0 * g)) % 4, saturation, brightness);
        break;
    }
    case CIFColorSchemeTetrad: {
        const int D = (X - Y) % 100;
        double f = 0.0;
        if (D >= 0) {
            f = D / 100.0;
            hue = Y / 100.0 + std::floor(4.0 * f) * 0.25;
        } else {
            f = (D + 100) / 100.0;
            hue = (percent(Y / 100.0 + std::floor(4.0 * f) * 0.25) % 100) / 100.0;
        }
        // The pairs run through three times round the wheel while the hue takes four steps, so the
        // second hue starts at quarter 3, not 0.
        const double g = 3.0 * f;
        quarter(int(std::trunc(4.0 * g)) % 4, saturation, brightness);
        break;
    }
    case CIFColorSchemeQuarterTones:
        // A value of 1.0 gives 4 and takes the default, full saturation and brightness, like the
        // first quarter.
        switch (int(std::trunc(4.0 * value))) {
        case 1:
            saturation = 0.5;
            break;
        case 2:
            brightness = 0.5;
            break;
        case 3:
            saturation = 0.5;
            brightness = 0.5;
            break;
        default:
            break;
        }
        break;
    case CIFColorSchemeBrightness:
        brightness = value;
        break;
    case CIFColorSchemeSaturation:
        saturation = value;
        break;
    case CIFColorSchemeMuted:
        saturation = value / 5.0 + 0.8;
        brightness = saturation;
        break;
    default:
        hue = value;
        break;
    }
    return hsb(hue, saturation, brightness);
}

QColor CGColorCreateFromNSColor(const QColorSpace& space, const QColor& color)
{
    (void)space;
    const QColor rgb = color.toRgb();
    return QColor::fromRgbF(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}
