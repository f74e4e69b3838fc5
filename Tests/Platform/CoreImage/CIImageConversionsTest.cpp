/*
 * Checks the ways in and out of the image engine: from a QImage and back, into bitmaps and
 * pictures, and onto a painter. The helpers build pictures whose rows can be told apart, because
 * the engine counts rows from the bottom and QImage from the top, and a lost or doubled flip has
 * to show. A test sends such a picture in, renders it out by one of the conversions, and compares
 * size, format or chosen pixels. Round trips are judged by channelDifference, while the two-colour
 * pictures are probed well away from the seam, where scaling cannot blend the halves.
 */
#include "Platform/CoreImage/CIFilterConstants.h"
#include "Platform/CoreImage/CIImageConversions.h"
#include "Platform/CoreImage/CIImageRep.h"
#include "Platform/CoreImage/CIPainterContext.h"
#include "Platform/Graphics/FlippedCoordinates.h"

#include "CITestSupport.h"

#include <QColorSpace>
#include <QPainter>
#include <gtest/gtest.h>

#include <random>

namespace {

// Every 8-bit premultiplied value a picture can hold, with alpha from fully
// transparent to opaque, top rows different from bottom rows.
QImage randomPicture(int w, int h, unsigned seed)
{
    // The generator is seeded by the caller, so a failing picture comes back on the next run of
    // the same build.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.setColorSpace(QColorSpace::SRgb);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixels along every seventh diagonal are fully transparent, and qPremultiply then
            // clears their colour too. Random bytes alone would give alpha 0 only about once in
            // 256 pixels.
            const int a = (x + y) % 7 == 0 ? 0 : byte(rng);
            image.setPixel(x, y, qPremultiply(qRgba(byte(rng), byte(rng), byte(rng), a)));
        }
    return image;
}

int channelDifference(QRgb a, QRgb b)
{
    // Compared unpremultiplied where alpha is large enough for colour to mean
    // anything at 8 bits; alpha always.
    int d = std::abs(qAlpha(a) - qAlpha(b));
    // Unpremultiplying magnifies rounding: at alpha 10 one stored step becomes about 25 levels, at
    // alpha 128 or more at most 2. Fainter pixels are therefore compared as stored.
    if (qAlpha(a) >= 128) {
        const QRgb ua = qUnpremultiply(a), ub = qUnpremultiply(b);
        d = std::max({d, std::abs(qRed(ua) - qRed(ub)), std::abs(qGreen(ua) - qGreen(ub)),
                      std::abs(qBlue(ua) - qBlue(ub))});
    } else {
        d = std::max({d, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
    }
    return d;
}

// Top half red, bottom half blue.
QImage redOverBlue(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0, 0, 255));
    // Row 0 is the top scan line. With an odd height the middle row stays blue, since h / 2 rounds
    // down.
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

} // namespace

TEST(CIImageConversions, QImageRoundTripIsExactWithinOneLevelAndUpright)
{
    // Width and height are odd and unequal, so swapped axes or a flip about the wrong row cannot
    // go unnoticed.
    const QImage picture = randomPicture(37, 23, 7);
    const CIImage image = ciImageFromQImage(picture);
    EXPECT_EQ(image.extent(), QRectF(0, 0, 37, 23));
    const QImage back = qImageFromCIImage(image);
    ASSERT_EQ(back.size(), picture.size());
    int worst = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            worst = std::max(worst, channelDifference(picture.pixel(x, y), back.pixel(x, y)));
    EXPECT_LE(worst, 1);

    // The engine's pixel (0, 0) is the QImage's bottom-left one.
    const QImage corner = CIContext().createImage(image, QRectF(0, 0, 1, 1));
    EXPECT_LE(channelDifference(corner.pixel(0, 0), picture.pixel(0, picture.height() - 1)), 1);
    // The picture is 23 rows high, so engine row 22 is its top scan line, row 0 of the QImage.
    const QImage top = CIContext().createImage(image, QRectF(0, 22, 1, 1));
    EXPECT_LE(channelDifference(top.pixel(0, 0), picture.pixel(0, 0)), 1);
}

TEST(CIImageConversions, RendersTruncateTheExtentAndKeepTheirFormats)
{
    // The fractional size is cut to 10 x 5 by each path below, never rounded up to 11 x 6.
    const CIImage solid = CIImage::imageWithColor(CIColor(1, 0, 0)).imageByCroppingToRect(QRectF(0, 0, 10.7, 5.2));
    struct Case
    {
        const char* what;
        std::shared_ptr<BitmapImageRep> bitmap;
        QImage::Format format;
    };
    const std::vector<Case> cases = {
        {"8-bit", RGBABitmapImageRep(solid), QImage::Format_ARGB32_Premultiplied},
        {"software", RGBABitmapImageRepSoftwareRender(solid), QImage::Format_ARGB32_Premultiplied},
        {"float", hdrGrayScaleBitmapImageRep(solid), QImage::Format_RGBA32FPx4_Premultiplied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stops the test before a null bitmap is dereferenced by the checks that follow.
        ASSERT_TRUE(c.bitmap);
        EXPECT_EQ(c.bitmap->pixels().size(), QSize(10, 5));
        EXPECT_EQ(c.bitmap->pixels().format(), c.format);
        EXPECT_EQ(c.bitmap->pixels().pixelColor(4, 2).toRgb().red(), 255);
    }
    EXPECT_EQ(toBitmapNSImage(solid).size(), QSizeF(10, 5));
    EXPECT_EQ(toBitmapNSImageSoftwareRenderer(solid).size(), QSizeF(10, 5));
    EXPECT_EQ(RGBABitmapImageRep(solid)->pixels().colorSpace(), QColorSpace(QColorSpace::SRgb));

    // Nothing to render: no bitmap, no picture.
    EXPECT_FALSE(RGBABitmapImageRep(CIImage()));
    EXPECT_FALSE(RGBABitmapImageRep(CIImage::imageWithColor(CIColor(1, 1, 1))));
    EXPECT_TRUE(toNSImage(CIImage::imageWithColor(CIColor(1, 1, 1))).isNull());
    EXPECT_TRUE(toNSImage(CIImage()).isNull());
}

TEST(CIImageConversions, ToNSImageScalesTheWholeImageIntoTheRectangle)
{
    const CIImage image = ciImageFromQImage(redOverBlue(40, 40));
    // Only the rectangle's size matters: it lies wholly outside the 40 x 40 image, yet the whole
    // image must appear, halved. The colours then meet at row 10, and rows 2 and 17 are clear of
    // that seam.
    const Image small = toNSImageFromRect(image, QRectF(50, 50, 20, 20));
    EXPECT_EQ(small.size(), QSizeF(20, 20));
    ASSERT_EQ(small.representations().size(), 1u);
    // The picture holds the engine image itself as its representation, and toQImage turns it into
    // pixels. The PNG path below is asked for a bitmap representation instead.
    EXPECT_EQ(small.representations().front()->className(), CIImageRep::kClassName);
    const QImage pixels = small.toQImage();
    ASSERT_EQ(pixels.size(), QSize(20, 20));
    EXPECT_EQ(pixels.pixel(10, 2), qRgb(255, 0, 0));
    EXPECT_EQ(pixels.pixel(10, 17), qRgb(0, 0, 255));

    const Image png = toNSImagePNG(image);
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.firstBitmapRep()->pixels().pixel(3, 3), qRgb(255, 0, 0));
    EXPECT_EQ(png.firstBitmapRep()->pixels().pixel(3, 36), qRgb(0, 0, 255));
}

TEST(CIPainterContext, DrawsUprightOnEitherOrientationWithItsOptions)
{
    const CIImage image = ciImageFromQImage(redOverBlue(8, 8));
    for (bool modelPainter : {false, true}) {
        SCOPED_TRACE(modelPainter);
        QImage canvas(16, 16, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        {
            // The painter lives in its own block so that it has finished with the canvas before
            // the pixels are read.
            QPainter painter(&canvas);
            if (modelPainter)
                FlippedCoordinates::setUpPainter(painter, 16);
            const CIPainterContext context(painter, {{kCIContextUseSoftwareRenderer, true}});
            EXPECT_TRUE(context.isSoftwareRenderer());
            // Drawing 8 x 8 into 16 x 16 doubles the image, so red fills rows 0 to 7 and blue rows
            // 8 to 15. The result must be the same whether or not the painter was set up by
            // FlippedCoordinates.
            ASSERT_TRUE(context.drawImage(image, QRectF(0, 0, 16, 16), QRectF(0, 0, 8, 8)));
        }
        EXPECT_EQ(canvas.pixel(8, 2), qRgb(255, 0, 0));
        EXPECT_EQ(canvas.pixel(8, 13), qRgb(0, 0, 255));
    }
    QImage canvas(4, 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    EXPECT_FALSE(CIPainterContext(painter).isSoftwareRenderer());
    // Drawing an empty image reports false, so a caller can tell that nothing was painted.
    EXPECT_FALSE(CIPainterContext(painter).drawImage(CIImage(), QRectF(0, 0, 4, 4), QRectF(0, 0, 4, 4)));
}
