#include "Sources/Core3/Shading/GXShaderLightPoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

const QPointF kLightPointsCentre(200, 150);

} // namespace

// r = 128 cos e from the centre towards the azimuth (clockwise from the top,
// y up); above π/2 the point lies beyond the centre.
TEST(GXShaderLightPoints, MarkersLieAt128CosElevationTowardsTheAzimuth)
{
    constexpr double pi = std::numbers::pi;
    const struct
    {
        double azimuth, elevation;
        QPointF expected;
    } cases[] = {
        {0, 0, {200, 278}},                                    // top of the rim
        {pi / 2, 0, {328, 150}},                               // right
        {0, pi / 2, {200, 150}},                               // centre
        {pi / 2, pi / 3, {264, 150}},                          // half way to the right
        {0, 2 * pi / 3, {200, 86}},                            // beyond the centre: below it
        {pi, pi / 3, {200, 86}},                               // the same point the other way
    };
    for (const auto& c : cases) {
        const QPointF p = GXShaderLightPoints::pointForLight(c.azimuth, c.elevation, kLightPointsCentre);
        EXPECT_NEAR(p.x(), c.expected.x(), 1e-9) << c.azimuth << " " << c.elevation;
        EXPECT_NEAR(p.y(), c.expected.y(), 1e-9) << c.azimuth << " " << c.elevation;
    }
}

// The drag's inverse: inside the disc the marker lands under the cursor,
// outside it on the rim towards the cursor, also level with the centre.
TEST(GXShaderLightPoints, DragsPutTheMarkerUnderTheCursorOrOnTheRim)
{
    constexpr double pi = std::numbers::pi;
    const struct
    {
        const char* name;
        QPointF cursor;
        double elevation, azimuth; // NaN: not checked
        QPointF marker;
    } cases[] = {
        {"the centre", {200, 150}, pi / 2, 0, {200, 150}},
        {"up from the centre", {200, 214}, pi / 3, 0, {200, 214}},
        {"up to the rim", {200, 278}, 0, 0, {200, 278}},
        {"below the centre", {230, 100}, NAN, NAN, {230, 100}},
        {"straight below", {200, 86}, 2 * pi / 3, 0, {200, 86}},
        {"past the rim, level with the centre, right", {500, 150}, 0, pi / 2, {328, 150}},
        {"past the rim, level with the centre, left", {-100, 150}, 0, -pi / 2, {72, 150}},
        {"past the rim below", {200 + 300, 150 - 400}, pi, NAN, {200 + 128 * 0.6, 150 - 128 * 0.8}},
        {"on the rim at an angle", {200 + 128 * 0.6, 150 + 128 * 0.8}, NAN, NAN, {200 + 128 * 0.6, 150 + 128 * 0.8}},
    };
    for (const auto& c : cases) {
        const GXShaderLightPoints::LightDirection d = GXShaderLightPoints::directionForDrag(c.cursor, kLightPointsCentre);
        EXPECT_TRUE(std::isfinite(d.elevation) && std::isfinite(d.azimuth)) << c.name;
        if (!std::isnan(c.elevation)) {
            EXPECT_NEAR(d.elevation, c.elevation, 1e-5) << c.name;
        }
        if (!std::isnan(c.azimuth)) {
            EXPECT_NEAR(d.azimuth, c.azimuth, 1e-5) << c.name;
        }
        const QPointF p = GXShaderLightPoints::pointForLight(d.azimuth, d.elevation, kLightPointsCentre);
        EXPECT_NEAR(p.x(), c.marker.x(), 0.01) << c.name;
        EXPECT_NEAR(p.y(), c.marker.y(), 0.01) << c.name;
    }
}

// With the ball turned by π/2 a light stored at azimuth 0 is drawn on the
// right; dragging it there gives the screen azimuth π/2, of which the
// editor stores π/2 − π/2 = 0.
TEST(GXShaderLightPoints, RotationTurnsTheDrawnPointAQuarterClockwise)
{
    constexpr double rotate = std::numbers::pi / 2;
    const QPointF p = GXShaderLightPoints::pointForLight(0 + rotate, 0.5, kLightPointsCentre);
    EXPECT_NEAR(p.x(), 200 + 128 * std::cos(0.5), 1e-9);
    EXPECT_NEAR(p.y(), 150, 1e-9);
    const GXShaderLightPoints::LightDirection d = GXShaderLightPoints::directionForDrag(p, kLightPointsCentre);
    EXPECT_NEAR(d.azimuth - rotate, 0, 1e-5);
    EXPECT_NEAR(d.elevation, 0.5, 1e-5);
}

TEST(GXShaderLightPoints, AHighlightBeatsTheMainLightAndALaterOneAnEarlier)
{
    const std::vector<QPointF> points{{100, 100}, {104, 103}, {160, 100}, {162, 101}};
    EXPECT_EQ(GXShaderLightPoints::lightAt({102, 101}, points), 0);  // main light and highlight 0
    EXPECT_EQ(GXShaderLightPoints::lightAt({97, 97}, points), GXShaderLightPoints::mainLight);
    EXPECT_EQ(GXShaderLightPoints::lightAt({161, 100}, points), 2); // highlights 1 and 2
    EXPECT_EQ(GXShaderLightPoints::lightAt({130, 100}, points), GXShaderLightPoints::noLight);
    EXPECT_EQ(GXShaderLightPoints::lightAt({100, 106}, points), 0); // only highlight 0's square
    EXPECT_EQ(GXShaderLightPoints::lightAt({100, 100}, {}), GXShaderLightPoints::noLight);
}
