#pragma once

#include "Platform/CoreImage/CIImage.h"
#include "Platform/CoreImage/CIPixel.h"

#include <QString>

#include <optional>

// Porter-Duff compositing and the blend modes of W3C Compositing and
// Blending Level 1, on premultiplied working-space pixels. Blend
// modes composite source-over:
//   co = cs (1 - ab) + cb (1 - as) + as ab B(Cb, Cs),  ao = as + ab - as ab
// with Cs, Cb the unpremultiplied source and backdrop colours. The modes
// outside that document (linear burn and dodge, pin light, subtract,
// divide) follow the same form and keep B within 0..1.
namespace CIBlendModes {

enum class Mode {
    SourceOver, SourceIn, SourceAtop, Addition, Maximum, MultiplyCompositing,
    Multiply, Screen, Overlay, Darken, Lighten, ColorDodge, ColorBurn, HardLight, SoftLight,
    Difference, Exclusion, LinearBurn, LinearDodge, PinLight, Subtract, Divide,
    Hue, Saturation, Color, Luminosity,
};

// `source` ("inputImage") composited with `background` ("inputBackgroundImage").
CIImage compose(Mode mode, const CIImage& source, const CIImage& background);

// One pixel of `mode`: premultiplied `source` over premultiplied `backdrop`.
// The formulas do not depend on the colour space, so a compositor working on
// other values than the engine's (QPainter's non-linear ones) can use them.
using PixelFunction = CIFloat4 (*)(CIFloat4 source, CIFloat4 backdrop);
PixelFunction pixelFunction(Mode mode);

// The mode of a compositing filter's name ("CIHueBlendMode"); none for
// other names.
std::optional<Mode> modeForFilterName(const QString& name);

} // namespace CIBlendModes
