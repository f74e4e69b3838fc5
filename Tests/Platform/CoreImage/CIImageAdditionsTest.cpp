// The image additions the filter chains use.
#include "CITestSupport.h"

#include "Platform/CoreImage/CIImageAdditions.h"
#include "Platform/CoreImage/CISampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using citest::Pixel;

namespace {

// A square whose pixels tell where they came from.
CIImage numbered(int w, int h, QPoint origin = QPoint())
{
    // The generator receives image coordinates, so the origin is taken off first and the colours
    // count from the image's own corner. With origin (2, 3), pixel (3, 5) gets red 1/256 and green
    // 2/256. Dividing by 256 keeps red below 1 for the widest image here, 199/256.
    return citest::makeImage(
        w, h, [&](int x, int y) { return Pixel{(x - origin.x()) / 256.0, (y - origin.y()) / 256.0, 0.5, 1}; }, origin);
}

// Both images are rendered over the same rectangle, so this fits only images that share
// coordinates. Tests whose result is shifted or turned compare pixel by pixel instead.
void expectSamePixels(const CIImage& a, const CIImage& b, const QRect& rect, double tolerance = 1e-6)
{
    EXPECT_LE(citest::maxDifference(citest::render(a, rect), citest::render(b, rect)), tolerance);
}

} // namespace

TEST(CIImageAdditions, RotationTurnsTheSquareClockwise)
{
    const CIImage square = numbered(8, 8);
    // A whole turn has to land on the same extent and pixels as no turn at all.
    for (double degrees : {0.0, 360.0}) {
        const CIImage turned = imageAfterRotate(square, degrees);
        EXPECT_EQ(turned.extent(), QRectF(0, 0, 8, 8));
        expectSamePixels(turned, square, QRect(0, 0, 8, 8));
    }
    // A quarter clockwise: the bottom-left pixel comes from the bottom-right.
    const citest::Rendered in = citest::render(square, QRect(0, 0, 8, 8));
    const citest::Rendered quarter = citest::render(imageAfterRotate(square, 90), QRect(0, 0, 8, 8));
    // Output (x, y) takes its pixel from input (7 - y, x): (0, 0) reads (7, 0), and (7, 0) reads
    // (7, 7). Neighbours differ by 1/256, about 0.0039, so a tolerance of 1e-5 still catches a
    // shift by one pixel.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(quarter.at(x, y)[size_t(k)], in.at(7 - y, x)[size_t(k)], 1e-5);
    // A 200 x 100 image keeps its left 100 x 100 square.
    const CIImage wide = numbered(200, 100);
    // An angle of zero is no shortcut here: the crop to a square still has to happen.
    const CIImage kept = imageAfterRotate(wide, 0);
    EXPECT_EQ(kept.extent(), QRectF(0, 0, 100, 100));
    expectSamePixels(kept, wide, QRect(0, 0, 100, 100));
}

TEST(CIImageAdditions, ExpandingCentresTheImageOnAMargin)
{
    const CIImage image = numbered(100, 100);
    // The size is the total growth, not the growth per side: 20 adds 10 columns left and right, 10
    // adds 5 rows below and above. The image then covers x 10 to 109 and y 5 to 104, and a margin
    // without a colour is opaque black.
    const CIImage expanded = expandedWithFactor(image, QSizeF(20, 10), std::nullopt);
    EXPECT_EQ(expanded.extent(), QRectF(0, 0, 120, 110));
    const citest::Rendered r = citest::render(expanded, QRect(0, 0, 120, 110));
    const citest::Rendered in = citest::render(image, QRect(0, 0, 100, 100));
    // The four probes sit on the last margin pixel next to each side of the image, where an offset
    // wrong by one would show.
    EXPECT_EQ(r.at(9, 50), (Pixel{0, 0, 0, 1}));
    EXPECT_EQ(r.at(110, 50), (Pixel{0, 0, 0, 1}));
    EXPECT_EQ(r.at(50, 4), (Pixel{0, 0, 0, 1}));
    EXPECT_EQ(r.at(50, 105), (Pixel{0, 0, 0, 1}));
    // Exact equality holds only if the image is moved by whole pixels and not resampled.
    EXPECT_EQ(r.at(10, 5), in.at(0, 0));
    EXPECT_EQ(r.at(109, 104), in.at(99, 99));
    // A colour of its own for the margin.
    const CIImage red = expandedWithFactor(image, QSizeF(4, 4), CIColor(1, 0, 0));
    EXPECT_EQ(citest::render(red, QRect(0, 0, 1, 1)).at(0, 0), (Pixel{1, 0, 0, 1}));
}

TEST(CIImageAdditions, KernelsSeeAClampedImage)
{
    // The origin is away from zero so that mixing up image coordinates and buffer offsets changes
    // the result.
    const CIImage image = numbered(6, 5, QPoint(2, 3));
    // Reads one pixel to the left: at the left edge the clamp repeats it.
    const CIKernel left(QStringLiteral("left"), [](const CIKernelContext& c) {
        // The destination is in image coordinates, as is the sampler, while output rows and
        // columns count from the destination's corner. Hence d.x() + i on the reading side and
        // plain i on the writing side.
        const QRect d = c.destination();
        for (int j = 0; j < d.height(); ++j)
            for (int i = 0; i < d.width(); ++i)
                c.outputRow(j)[i] = c.sampler(0).pixel(d.x() + i - 1, d.y() + j);
    });
    const CIImage out = imageByApplyingKernel(image, left);
    EXPECT_EQ(out.extent(), image.extent());
    const citest::Rendered in = citest::render(image, QRect(2, 3, 6, 5));
    const citest::Rendered o = citest::render(out, QRect(2, 3, 6, 5));
    // The image covers x 2 to 7 and y 3 to 7. Column 2 asks for x = 1, which the clamp answers
    // with column 2 itself; the columns after it show their left neighbour.
    for (int y = 3; y < 8; ++y) {
        EXPECT_EQ(o.at(2, y), in.at(2, y));
        for (int x = 3; x < 8; ++x)
            EXPECT_EQ(o.at(x, y), in.at(x - 1, y));
    }
}

TEST(CIImageAdditions, RenderedImagesStartAnewAtTheOrigin)
{
    const CIImage image = numbered(10, 6, QPoint(30, 40));
    const CIImage copy = renderedImage(image);
    EXPECT_EQ(copy.extent(), QRectF(0, 0, 10, 6));
    EXPECT_FALSE(copy.isSameImage(image));
    // 8-bit sRGB: within one code of the chain's own pixels.
    const citest::Rendered a = citest::render(copy, QRect(0, 0, 10, 6));
    const citest::Rendered b = citest::render(image, QRect(30, 40, 10, 6));
    // The copy begins at (0, 0), so its pixels are matched with the source's by adding (30, 40).
    // Near white one sRGB code is about 0.009 in linear light, which the 0.01 allows for.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(a.at(x, y)[size_t(k)], b.at(x + 30, y + 40)[size_t(k)], 0.01);
    // The extent's size is truncated: 10.7 x 5.2 gives 10 x 5.
    const CIImage fractional = image.imageByCroppingToRect(QRectF(30, 40, 10.7, 5.2));
    EXPECT_EQ(softwareRenderedImage(fractional).extent(), QRectF(0, 0, 10, 5));
    // Half-float precision is kept.
    const CIImage fine = citest::makeImage(4, 4, [](int x, int y) { const double v = 0.001 + x * 0.0001 + y * 0.01; return Pixel{v, v, v, 1}; });
    // Columns differ by only 0.0001, less than an 8-bit sRGB step near black (about 0.0003). The
    // largest value is 0.0313, where half-floats lie about 3e-5 apart, so rounding costs at most
    // 1.5e-5 and stays under the tolerance.
    const citest::Rendered h = citest::render(hdrGrayScaleRendered(fine), QRect(0, 0, 4, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_NEAR(h.at(x, y)[0], 0.001 + x * 0.0001 + y * 0.01, 2e-5);
    // An empty image and an endless one have no pixel size to render, so both come back empty.
    EXPECT_TRUE(renderedImage(CIImage()).isEmpty());
    EXPECT_TRUE(renderedImage(CIImage::imageWithColor(CIColor(1, 1, 1))).isEmpty());
}

TEST(CIImageAdditions, TheOnePixelImageIsOneObject)
{
    CIImage fromThreads[4];
    std::thread threads[4];
    for (int i = 0; i < 4; ++i)
        threads[i] = std::thread([&fromThreads, i] { fromThreads[i] = image1x1(); });
    // Each thread writes its own slot, so no lock is needed, but the slots may be read only after
    // the joins.
    for (std::thread& t : threads)
        t.join();
    const CIImage one = image1x1();
    EXPECT_EQ(one.extent(), QRectF(0, 0, 1, 1));
    for (const CIImage& other : fromThreads)
        EXPECT_TRUE(other.isSameImage(one));
    EXPECT_EQ(citest::render(one, QRect(0, 0, 1, 1)).at(0, 0), (Pixel{1, 1, 1, 1}));
}
