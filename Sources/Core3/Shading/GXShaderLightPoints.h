#pragma once

#include <QPointF>

#include <vector>

// Where the ball editor's preview draws the lights of a ball and how a drag
// over it turns into a light's direction. Points are in the preview's
// coordinates with y growing upwards; the markers lie on a disc of fixed
// radius around the preview's centre, whatever the preview's size.
namespace GXShaderLightPoints {

constexpr double markerRadius = 128;
// The side of the square around a marker that a click must hit.
constexpr double hitSide = 10;
// Index of the main light; of no light.
constexpr int mainLight = -1;
constexpr int noLight = -2;

// The marker of a light with azimuth a (radians from the top, clockwise,
// the ball's rotation included) and elevation e: at r = 128 cos e from the
// centre towards a; an elevation above π/2 gives a negative r, the
// opposite side of the centre.
QPointF pointForLight(double azimuth, double elevation, const QPointF& centre);

struct LightDirection
{
    double elevation = 0;
    double azimuth = 0;
};

// The direction that puts the marker under the cursor inside the disc, and
// on the rim towards the cursor outside it. The distance is signed
// (negative below the centre); the arc sine and arc cosine take single
// precision arguments held to [−1, 1].
LightDirection directionForDrag(const QPointF& position, const QPointF& centre);

// The light whose marker square holds the click: `points` holds the main
// light's marker first, then each highlight's; the last hit in that order
// wins (a highlight over the main light). noLight when none is hit.
int lightAt(const QPointF& click, const std::vector<QPointF>& points);

} // namespace GXShaderLightPoints
