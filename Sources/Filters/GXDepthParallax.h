#pragma once

#include "Platform/CoreImage/CIImage.h"

#include <QPointF>

// The 3D preview of the depth-map export: the design seen from a point
// given by the pointer, each pixel shifted along the eye ray by the depth
// map (a height map in its red channel), with occluded parts blurred.
namespace GXDepthParallax {

inline constexpr double kEyeHeight = 30;
inline constexpr int kHeightLayers = 80;
inline constexpr double kBlurRadius = 5;

// The parallax picture alone (alpha = 1 - light), over the diffuse
// picture's extent; empty without both pictures. `trackPoint` has both
// coordinates in -1 to 1; `depthValue` is the depth slider's value.
CIImage parallaxImage(const CIImage& diffuse, const CIImage& depth, const QPointF& trackPoint, double depthValue);

// What the preview shows: the parallax picture made opaque, blurred through
// a mask of its alpha by the masked variable blur (radius 5), cropped to the
// diffuse picture's extent. Empty when the parallax picture is.
CIImage drawImageForTrackPoint(const CIImage& diffuse, const CIImage& depth, const QPointF& trackPoint,
                               double depthValue);

} // namespace GXDepthParallax
