#pragma once

#include <QColor>
#include <QColorSpace>

// Colours derived from a base hue for a colour scheme: given a value between
// 0 and 1 (where a swatch lies in the scheme) and the kind of scheme, one
// colour of the scheme. Hues, saturations and brightnesses are fractions;
// colours are made from hue, saturation and brightness with alpha 1.
//
// Percentages are whole numbers: a value or hue is cut to its hundredths
// before the scheme works on it, so neighbouring values share a colour.
enum CIFColorScheme : int {
    CIFColorSchemeComplementQuads = 0,
    CIFColorSchemeTriad = 1,
    CIFColorSchemeTetrad = 2,
    CIFColorSchemeQuarterTones = 3,
    CIFColorSchemeBrightness = 4,
    CIFColorSchemeSaturation = 5,
    CIFColorSchemeMuted = 6,
};

// One colour of the scheme; an unknown scheme gives the plain hue `value`.
QColor computeSchemeColor(double value, double baseHue, int scheme);

// When low < position < high, the saturation and brightness of the quarter
// of [low, high] the position lies in: (0.5, 0.5), (0.5, 1), (1, 0.5),
// (1, 1). Otherwise both are left as they are.
void computeColorQuadSplit(double low, double high, double position, double& saturation, double& brightness);

// The same four pairs by k = trunc(12 value) mod 4; a negative k leaves both
// as they are.
void computeColorSBSplit(double& saturation, double& brightness, double value);

// Full saturation and brightness at hue t (hue2 - hue1) + hue1.
QColor computeColor(double t, double hue1, double hue2);

// The colour's sRGB red, green, blue and alpha, to be taken in `space`
// (a colour of this kind carries no space of its own).
QColor CGColorCreateFromNSColor(const QColorSpace& space, const QColor& color);
