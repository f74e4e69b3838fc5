// The parallax kernel of the depth-map preview against a per-pixel
// reference worked out here from its steps, on a 16 x 16 height ramp at
// three track points; and the preview with its blur.
#include "Sources/Filters/GXDepthParallax.h"

#include "Platform/CoreImage/CIBitmap.h"
#include "Platform/CoreImage/CIContext.h"
#include "Sources/Filters/GXFilterCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The 16.0f divisors in parallaxTestBitmap repeat this value: a larger side on its own would push
// the diffuse channels to 1 and beyond.
constexpr int kParallaxSide = 16;

// The height ramp runs from exactly 0 at x = 0 to exactly 1 at x = 15. The diffuse picture holds x
// in red and y in green, so a shift that is off by one pixel on either axis changes a channel by
// 1/16, far above the 1e-3 tolerance.
CIBitmap parallaxTestBitmap(bool heights)
{
    CIBitmap bitmap(kParallaxSide, kParallaxSide);
    for (int y = 0; y < kParallaxSide; ++y)
        for (int x = 0; x < kParallaxSide; ++x) {
            const float ramp = float(x) / float(kParallaxSide - 1);
            bitmap.setPixel(x, y,
                            heights ? CIFloat4{ramp, ramp, ramp, 1}
                                    : CIFloat4{float(x) / 16.0f, float(y) / 16.0f, 0.5f, 1});
        }
    return bitmap;
}

// Bilinear with pixel centres at +0.5, clamped to the edge pixels.
CIFloat4 parallaxTestSample(const CIBitmap& bitmap, float x, float y)
{
    const float u = std::clamp(x - 0.5f, 0.0f, float(bitmap.width() - 1));
    const float v = std::clamp(y - 0.5f, 0.0f, float(bitmap.height() - 1));
    // The cell stops at the last but one pixel so that i + 1 stays inside; the bitmap must be at
    // least 2 x 2. At the right edge of a 16-pixel row u = 15 gives i = 14 and tx = 1, which is
    // pixel 15 itself.
    const int i = std::min(int(std::floor(u)), bitmap.width() - 2);
    const int j = std::min(int(std::floor(v)), bitmap.height() - 2);
    const float tx = u - float(i);
    const float ty = v - float(j);
    const CIFloat4 bottom = bitmap.pixel(i, j) + (bitmap.pixel(i + 1, j) - bitmap.pixel(i, j)) * tx;
    const CIFloat4 top = bitmap.pixel(i, j + 1) + (bitmap.pixel(i + 1, j + 1) - bitmap.pixel(i, j + 1)) * tx;
    return bottom + (top - bottom) * ty;
}

// The steps: offset x 3, scale x 2; the direction from the centre; the eye
// vector; down the height map in 80 layers; occlusion back up; the diffuse
// picture at the shifted point with alpha 1 - light.
CIFloat4 parallaxTestReference(const CIBitmap& diffuse, const CIBitmap& heights, int px, int py, QPointF track,
                               float depthValue)
{
    const float offsetX = float(track.x()) * 3;
    const float offsetY = float(track.y()) * 3;
    const float scale = depthValue * 2;
    const float x = float(px) + 0.5f;
    const float y = float(py) + 0.5f;
    const float largest = float(std::max(diffuse.width(), diffuse.height()));
    // Both axes are divided by the larger side, so in a 150 x 100 picture the direction vanishes
    // at (75, 75).
    float dx = x / largest - 0.5f;
    float dy = y / largest - 0.5f;
    const float dl = std::sqrt(dx * dx + dy * dy);
    // At the very centre the length is 0, and dividing by it would give NaN.
    dx = dl > 0 ? dx / dl : 0;
    dy = dl > 0 ? dy / dl : 0;
    float ex = dx - offsetX;
    float ey = dy - offsetY;
    // The fixed z keeps the shift small: with track (1, 0) and depth value 20, dx = -1 gives ex =
    // -4, a length of about 30.3 and a shift of about -5.3 pixels per unit of depth.
    float ez = -30;
    const float el = std::sqrt(ex * ex + ey * ey + ez * ez);
    ex = ex / el * scale;
    ey = ey / el * scale;
    // Heights 0 to 1 become depths -1 to 1, the range the 80 layers of 0.025 cover. A height of
    // 0.5 is depth 0 and does not move.
    auto heightAt = [&](float sx, float sy) { return parallaxTestSample(heights, sx, sy)[0] * 2 - 1; };
    const float layer = 2.0f / 80;
    float step = 1;
    float sampled = heightAt(x + ex * step, y + ey * step);
    float depth = sampled;
    // Depth trails one sample behind, so it ends as the height read one layer above the hit. If
    // the first sample is already 1, the loop is skipped and depth keeps that value. Heights of 0
    // or more bound the walk, since a sample is then never below -1.
    while (step > sampled) {
        depth = sampled;
        step -= layer;
        sampled = heightAt(x + ex * step, y + ey * step);
    }
    int lit = 0;
    int samples = 0;
    // The walk back up starts at the hit layer and runs to the opposite side of the pixel,
    // counting samples that lie below the ray.
    for (float up = step; up < 1; up += layer) {
        lit += heightAt(x - ex * up, y - ey * up) < up ? 1 : 0;
        ++samples;
    }
    CIFloat4 colour = parallaxTestSample(diffuse, x + ex * depth, y + ey * depth);
    // A hit at the top layer takes no samples; light is then 0 and alpha 1, instead of 0 / 0.
    colour[3] = 1 - (samples ? float(lit) / float(samples) : 0.0f);
    return colour;
}

} // namespace

TEST(GXDepthParallax, TheKernelFollowsItsStepsAtThreeTrackPoints)
{
    GXFilterCatalog::registerAll();
    const CIBitmap diffuse = parallaxTestBitmap(false);
    const CIBitmap heights = parallaxTestBitmap(true);
    const CIImage diffuseImage = CIImage::imageWithBitmap(diffuse);
    const CIImage heightImage = CIImage::imageWithBitmap(heights);
    // The origin leaves only the direction from the centre; the last point has unequal shifts of
    // opposite sign, so swapped or mirrored axes would show.
    for (const QPointF track : {QPointF(0, 0), QPointF(1, 0), QPointF(-0.5, 0.75)}) {
        SCOPED_TRACE(track.x() * 10 + track.y());
        const CIImage parallax = GXDepthParallax::parallaxImage(diffuseImage, heightImage, track, 20);
        ASSERT_FALSE(parallax.isEmpty());
        ASSERT_EQ(parallax.extent(), QRectF(0, 0, kParallaxSide, kParallaxSide));
        CIBitmap out(kParallaxSide, kParallaxSide);
        ASSERT_TRUE(CIContext().render(parallax, out, parallax.extent()));
        double worst = 0;
        for (int y = 0; y < kParallaxSide; ++y)
            for (int x = 0; x < kParallaxSide; ++x) {
                const CIFloat4 expected = parallaxTestReference(diffuse, heights, x, y, track, 20);
                const CIFloat4 got = out.pixel(x, y);
                for (int c = 0; c < 4; ++c)
                    worst = std::max(worst, double(std::abs(expected[c] - got[c])));
            }
        // Alpha is a share of at most about 80 samples, so even a single miscounted sample moves
        // it by more than 0.01 and fails.
        EXPECT_LT(worst, 1e-3);
    }
}

// A wider picture whose heights have plateaus, slopes and a bare floor, so
// that the kernel passes over long stretches of the map at once: it must
// still give what the steps give one by one.
TEST(GXDepthParallax, TheKernelFollowsItsStepsOverPlateausAndSlopes)
{
    GXFilterCatalog::registerAll();
    constexpr int width = 150;
    constexpr int height = 100;
    CIBitmap diffuse(width, height);
    CIBitmap heights(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float dx = float(x - 60) / 40.0f;
            const float dy = float(y - 50) / 35.0f;
            // The dome peaks at 1 at (60, 50) and reaches 0 at x = 100, just where the plateau
            // begins, so the map also has a sheer step of 0.6 there.
            const float dome = std::max(0.0f, 1.0f - (dx * dx + dy * dy));
            const float plateau = x > 100 && x < 130 && y > 20 && y < 80 ? 0.6f : 0.0f;
            const float level = std::max(dome, plateau);
            heights.setPixel(x, y, CIFloat4{level, level, level, 1});
            // The pattern repeats every 32 columns and 16 rows, which keeps neighbouring pixels at
            // least 1/32 apart across the whole width.
            diffuse.setPixel(x, y, CIFloat4{float(x % 32) / 32.0f, float(y % 16) / 16.0f, 0.25f, 1});
        }
    const CIImage diffuseImage = CIImage::imageWithBitmap(diffuse);
    const CIImage heightImage = CIImage::imageWithBitmap(heights);
    for (const QPointF track : {QPointF(0, 0), QPointF(1, 0), QPointF(-0.5, 0.75)}) {
        SCOPED_TRACE(track.x() * 10 + track.y());
        const CIImage parallax = GXDepthParallax::parallaxImage(diffuseImage, heightImage, track, 20);
        CIBitmap out(width, height);
        ASSERT_TRUE(CIContext().render(parallax, out, QRectF(0, 0, width, height)));
        int differing = 0;
        double worst = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const CIFloat4 expected = parallaxTestReference(diffuse, heights, x, y, track, 20);
                const CIFloat4 got = out.pixel(x, y);
                double most = 0;
                for (int c = 0; c < 4; ++c)
                    most = std::max(most, double(std::abs(expected[c] - got[c])));
                worst = std::max(worst, most);
                differing += most > 1e-3 ? 1 : 0;
            }
        EXPECT_EQ(differing, 0) << "worst " << worst;
    }
}

TEST(GXDepthParallax, ThePreviewIsOpaqueAndCroppedAndNothingWithoutPictures)
{
    GXFilterCatalog::registerAll();
    const CIImage diffuse = CIImage::imageWithBitmap(parallaxTestBitmap(false));
    const CIImage heights = CIImage::imageWithBitmap(parallaxTestBitmap(true));
    const CIImage shown = GXDepthParallax::drawImageForTrackPoint(diffuse, heights, QPointF(0.3, -0.2), 20);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.extent(), QRectF(0, 0, kParallaxSide, kParallaxSide));
    CIBitmap out(kParallaxSide, kParallaxSide);
    ASSERT_TRUE(CIContext().render(shown, out, shown.extent()));
    // The parallax picture carries 1 - light in its alpha, so a full alpha here shows that the
    // preview does not pass it on.
    EXPECT_NEAR(out.pixel(8, 8)[3], 1.0f, 1e-4);
    EXPECT_TRUE(GXDepthParallax::drawImageForTrackPoint(diffuse, CIImage(), QPointF(), 20).isEmpty());
}
