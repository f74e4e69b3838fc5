#pragma once

#include "Platform/CoreImage/CIKernel.h"

#include <QPointF>
#include <QRectF>
#include <QString>

// The kernels of the outline style filters (glow, inner shadow, stroke), by
// the kernel files and indices those filters read. The glow and the inner
// shadow share the "GlowFilterExpand" kernels, so they are declared here
// once for both. Each accessor declares its kernel with the loader on first
// use and returns it (built once per process).
//
// Pixels are the engine's working space (linear, premultiplied); coverage is
// read from alpha. Every result but the stroke's is grey mask or painted
// colour, premultiplied.
namespace GXOutlineKernels {

inline const QString expandFile = QStringLiteral("GlowFilterExpand");
inline const QString colorizeFile = QStringLiteral("GlowFilterColorize");
inline const QString strokeFile = QStringLiteral("StrokeFilter");

constexpr int clampIndex = 4;
constexpr int invertIndex = 5;
constexpr int maskIndex = 6;
constexpr int colorizeIndex = 0;
constexpr int strokeIndex = 0;

// (sampler: blurred coverage; number: width fraction w) -> a grey mask m
// (all four components m): the coverage b stretched to b / (1 - w), limited
// to 0..1. w = 0 keeps the coverage; as w grows the full mask reaches to
// ever fainter coverage, so further out; from w = 1 on, everything above
// 1/256 is full.
CIKernel clampKernel();
// The mask value of the clamp kernel for coverage b and width fraction w.
float clampMask(float coverage, float widthFraction);

// (sampler: the shape, wrap black; number: offset; number: azimuth in
// radians) -> grey 1 - coverage, the coverage read `offset` pixels back
// along the azimuth: the outside of the shape moved by the offset in the
// direction of the azimuth. It reads away from the destination: apply it
// with invertRegion() as its region of interest.
CIKernel invertKernel();
// The shift of the invert kernel: offset * (cos azimuth, sin azimuth), in
// single precision; no shift when either is not a finite number.
QPointF invertShift(float offset, float azimuth);
// What the invert kernel reads for a destination rectangle.
QRectF invertRegion(const QRectF& destination, float offset, float azimuth);

// (sampler: clamped shadow mask, wrap clamp; sampler: the shape; colour) ->
// the colour where both the shadow mask and the shape's coverage are
// present: colour * mask * coverage.
CIKernel maskKernel();

// (sampler: the clamped mask, wrap black; colour; tint colour; number: 1.0
// to paint with the tint colour, 0.0 with the colour) -> that colour times
// the mask.
CIKernel colorizeKernel();

// (image: the shape; image: the shape blurred by 1.5 d; number d; colour)
// -> the colour over the shape and a band around it: the band ends where
// the blurred coverage falls to the level a straight edge has 3 d outside
// (2 standard deviations of the blur), with a one-pixel soft edge. The fill
// is drawn over the shape afterwards, so the stroke covers the shape too:
// no seam opens between fill and band at the outline.
CIKernel strokeKernel();
// The blurred-coverage level at the band's outer edge, and the coverage of
// the stroke for shape coverage a, blurred coverage b and factor d.
inline constexpr float strokeEdgeLevel = 0.0227501319f; // Phi(-2)
float strokeMask(float coverage, float blurredCoverage, float d);

} // namespace GXOutlineKernels
