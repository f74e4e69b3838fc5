/*
 * Tests the picture helpers, from questions about an image's representations through scaling,
 * tinting, drawing and bitmap making to file previews, pasteboard pictures and the cache of named
 * templates. The usual source is redOverBlue, red in its top half and blue below, so one or two
 * pixels show whether a result is upright and in place. Results are read back as QImage, which
 * counts rows from the top, while much of the drawing is y up. Where a helper renders for the
 * screen, expected pixel sizes are multiplied by Image::screenScale().
 */
#include "Sources/Foundation/ImageAdditions.h"

#include "Platform/CoreImage/CIImageRep.h"
#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Graphics/FlippedCoordinates.h"
#include "Platform/Graphics/ImageFixtures.h"
#include "Platform/Graphics/PDFImageRep.h"
#include "Sources/Foundation/TemplateImageCache.h"

#include <QColorSpace>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace ImageAdditions;
using namespace ImageFixtures;

namespace {

QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size alone holds uninitialised pixels, so the transparency has to be
    // written.
    image.fill(Qt::transparent);
    return image;
}

// Thresholds instead of exact colours let a pixel pass after smoothing or colour conversion, but
// it must still be almost fully opaque.
bool isRed(QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60 && qAlpha(p) > 250; }
bool isBlue(QRgb p) { return qBlue(p) > 200 && qGreen(p) < 60 && qRed(p) < 60 && qAlpha(p) > 250; }

// An opaque red disc on transparency.
Image disc(int side)
{
    QImage pixels = canvas(side, side);
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::red);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(0, 0, side, side));
    // Ended before the pixels are handed on, so nothing is still painting on them when the image
    // takes them.
    painter.end();
    return Image::imageWithQImage(pixels);
}

Image pdfImage(const QSizeF& size)
{
    return Image::imageWithData(pdfWithRedTopLeft(size)).value();
}

} // namespace

TEST(ImageAdditions, RepresentationQuestions)
{
    const Image bitmap = Image::imageWithQImage(redOverBlue());
    const Image pdf = pdfImage(QSizeF(200, 100));
    EXPECT_FALSE(hasVectorRep(bitmap));
    EXPECT_TRUE(hasVectorRep(pdf));
    EXPECT_TRUE(pdfRep(pdf));
    EXPECT_FALSE(svgRep(pdf));
    EXPECT_FALSE(epsRep(pdf));
    EXPECT_EQ(repWithClassName(bitmap, BitmapImageRep::kClassName), bitmap.representations().front());
    EXPECT_FALSE(repWithClassName(bitmap, QStringLiteral("Bitmap")));
    EXPECT_TRUE(hasAlpha(pdf)); // PDF counts as transparent
    EXPECT_TRUE(hasAlpha(bitmap)); // ARGB pixels
    // The answer has to come from the format, which has no alpha channel, since these pixels were
    // never filled.
    EXPECT_FALSE(hasAlpha(Image::imageWithQImage(QImage(4, 4, QImage::Format_RGB32))));

    struct Case
    {
        const char* what;
        Image image;
        QSize expected;
    };
    // The largest representation is added in the middle, so taking simply the first or the last
    // one would fail.
    Image two = Image::imageWithQImage(redOverBlue(10, 10));
    two.addRepresentation(std::make_shared<BitmapImageRep>(30, 5));  // larger area: 150 > 100
    two.addRepresentation(std::make_shared<BitmapImageRep>(12, 12)); // 144: not larger
    // A PDF has no pixels to count and gets 512 × 512, although its page is 200 × 100. An image
    // without representations gives 0 × 0, not its own size of 10 × 10.
    const std::vector<Case> cases = {
        {"bitmap", Image::imageWithQImage(redOverBlue(7, 3)), QSize(7, 3)},
        {"pdf alone", pdf, QSize(512, 512)},
        {"largest area wins", two, QSize(30, 5)},
        {"no representation", Image(QSizeF(10, 10)), QSize(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bestRepresentationSize(c.image), c.expected);
    }
}

TEST(ImageAdditions, RasterTypesLeaveOutEveryVectorType)
{
    const QStringList& raster = rasterImageFileTypes();
    EXPECT_TRUE(raster.contains(QStringLiteral("png")));
    EXPECT_TRUE(raster.contains(QStringLiteral("jpg")));
    for (const QString& type : raster) {
        // Compared in capitals, so that both pdf and PDF in the list would be caught.
        for (const char* vector : {"PDF", "EPS", "SVG", "AI"})
            EXPECT_NE(type.toUpper(), QLatin1String(vector));
    }
    EXPECT_TRUE(imageFileTypesEx().endsWith(QStringLiteral("SVG")));
}

TEST(ImageAdditions, CorrectedLockFocusDrawsOnePixelPerPoint)
{
    Image image(QSizeF(100, 50));
    {
        // The block ends the focus before the image is examined.
        ImageFocus focus = correctedLockFocus(image);
        ASSERT_TRUE(focus);
        focus->fillRect(QRectF(0, 0, 100, 10), Qt::blue); // y up: the bottom band
    }
    ASSERT_EQ(image.representations().size(), 1u);
    const QImage pixels = image.firstBitmapRep()->pixels();
    EXPECT_EQ(pixels.size(), QSize(100, 50));
    // The band from y 0 to 10 covers rows 40 to 49 of the 50. Row 45 is therefore blue, and row 5
    // was never drawn on.
    EXPECT_TRUE(isBlue(pixels.pixel(50, 45)));
    EXPECT_EQ(qAlpha(pixels.pixel(50, 5)), 0);

    Image empty(QSizeF(0, 10));
    // A size without area gives no focus, and no empty representation may be left behind.
    EXPECT_FALSE(correctedLockFocus(empty));
    EXPECT_TRUE(empty.representations().empty());
}

TEST(ImageAdditions, ScalingKeepsTheAspectRatioAndCopiesAtTheSameSize)
{
    struct Case
    {
        QSize source;
        QSizeF requested;
        QSizeF expected;
    };
    // The longer side of the source takes the requested 50 and the other follows: 200 × 100 gives
    // a height of 50 * 100 / 200 = 25. A square source takes the requested size as it is, so 100 ×
    // 100 becomes 40 × 20.
    const std::vector<Case> cases = {
        {QSize(200, 100), QSizeF(50, 50), QSizeF(50, 25)},
        {QSize(100, 200), QSizeF(50, 50), QSizeF(25, 50)},
        {QSize(100, 100), QSizeF(40, 20), QSizeF(40, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.width());
        const Image image = Image::imageWithQImage(redOverBlue(c.source.width(), c.source.height()));
        const Image scaled = imageByScalingToSize(image, c.requested);
        EXPECT_EQ(scaled.size(), c.expected);
        const QImage pixels = scaled.toQImage();
        EXPECT_EQ(pixels.size(), c.expected.toSize());
        // One row in from the top and one from the bottom show that scaling did not turn the
        // picture over.
        EXPECT_TRUE(isRed(pixels.pixel(pixels.width() / 2, 1)));
        EXPECT_TRUE(isBlue(pixels.pixel(pixels.width() / 2, pixels.height() - 2)));
    }
    const Image same = Image::imageWithQImage(redOverBlue(100, 100));
    const Image copy = imageByScalingToSize(same, QSizeF(100, 100));
    EXPECT_FALSE(copy.isSameImage(same));
    EXPECT_EQ(copy.size(), QSizeF(100, 100));

    const Image flipped = imageByScalingToSize(same, QSizeF(10, 10), 1.0, true, true, true);
    // With these flags the picture comes out upside down, so blue, otherwise at the bottom, is
    // found in row 1.
    EXPECT_TRUE(isBlue(flipped.toQImage().pixel(5, 1)));
    const Image faded = imageByFadingToFraction(same, 0.5);
    // Half of the full alpha 255 is 127.5, so 128 with a little room for rounding.
    EXPECT_NEAR(qAlpha(faded.toQImage().pixel(50, 50)), 128, 2);
}

TEST(ImageAdditions, ScalingKeepsAnimatedPicturesUnscaled)
{
    const Image gif = Image::imageWithData(animatedGif(10)).value();
    const Image scaled = imageByScalingToSize(gif, QSizeF(50, 50));
    ASSERT_EQ(scaled.representations().size(), 1u);
    const auto frames = std::dynamic_pointer_cast<BitmapImageRep>(scaled.representations().front());
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->frameCount(), 10);
    // The frames keep their own 1 × 1 pixels even though 50 × 50 was asked for. With a fraction of
    // 0.5 the picture is reduced to a single frame, as the next check shows.
    EXPECT_EQ(frames->pixelSize(), QSize(1, 1));
    // At another fraction the frames cannot stay.
    EXPECT_EQ(imageByScalingToSize(gif, QSizeF(50, 50), 0.5).firstBitmapRep()->frameCount(), 1);
}

TEST(ImageAdditions, TintingColoursOnlyTheOpaquePixels)
{
    const Image shape = disc(20);
    const Image tinted = imageWithTintColor(shape, QColor(0, 0, 255));
    EXPECT_EQ(tinted.size(), QSizeF(20, 20));
    const QImage pixels = tinted.toQImage(Image::screenScale());
    // The centre of the disc is opaque, while the corner pixel lies outside the circle and has to
    // stay clear.
    const int c = pixels.width() / 2;
    EXPECT_TRUE(isBlue(pixels.pixel(c, c)));
    EXPECT_EQ(qAlpha(pixels.pixel(0, 0)), 0);

    const QImage big = imageWithTintColor(shape, QColor(0, 0, 255), QSizeF(40, 40)).toQImage();
    // The size asked for is in points, so on a screen of scale 2 the picture has 80 × 80 pixels.
    EXPECT_EQ(big.size(), QSize(40, 40) * Image::screenScale());
    // An invalid QColor means no tint: the disc keeps its red.
    const QImage untinted = imageWithTintColor(shape, QColor()).toQImage();
    EXPECT_TRUE(isRed(untinted.pixel(untinted.width() / 2, untinted.height() / 2)));

    // Multiplied by the colour: white becomes the colour, black stays black,
    // transparency stays.
    QImage grey = canvas(3, 1);
    // Opaque colours have the same value premultiplied or not, so qRgb can be written directly
    // into the premultiplied canvas. Pixel 2 is left transparent for the last check.
    grey.setPixel(0, 0, qRgb(255, 255, 255));
    grey.setPixel(1, 0, qRgb(0, 0, 0));
    const QImage product = imageTintedWithColor(Image::imageWithQImage(grey), QColor(255, 0, 0)).toQImage();
    EXPECT_TRUE(near(product.pixel(0, 0), qRgb(255, 0, 0), 2)) << std::hex << product.pixel(0, 0);
    EXPECT_TRUE(near(product.pixel(1, 0), qRgb(0, 0, 0), 2));
    EXPECT_EQ(qAlpha(product.pixel(2, 0)), 0);
    // Even without a valid colour the result is a separate image, not the one passed in.
    EXPECT_FALSE(imageTintedWithColor(shape, QColor()).isSameImage(shape));
}

TEST(ImageAdditions, BackgroundUnmaskingAndRoundedCorners)
{
    QImage half = canvas(4, 4);
    // Filling with a number writes the raw pixel value, which this format needs premultiplied: red
    // 255 at alpha 128 is stored as 128.
    half.fill(qPremultiply(qRgba(255, 0, 0, 128)));
    const Image translucent = Image::imageWithQImage(half);

    const QImage onWhite = imageWithBackgroundColor(translucent, Qt::white).toQImage();
    // Over white, red is 128 + 127 = 255, while green and blue get just the 127 that shows through
    // from the white.
    EXPECT_TRUE(near(onWhite.pixel(1, 1), qRgb(255, 127, 127), 2)) << std::hex << onWhite.pixel(1, 1);

    const QImage unmasked = unmaskedImage(translucent).toQImage();
    // The colour comes back at full strength and opaque. Laying the picture over black instead
    // would give a red of 128.
    EXPECT_TRUE(near(unmasked.pixel(1, 1), qRgb(255, 0, 0), 2)) << std::hex << unmasked.pixel(1, 1);

    QImage clear = canvas(20, 10);
    const Image transparent = Image::imageWithQImage(clear);
    struct Case
    {
        double radius;
        QSizeF expectedSize;
        int cornerAlpha;
        int insideAlpha; // where the picture is transparent
    };
    // A 20 × 10 picture asked to fit 40 × 40 is enlarged to 40 × 20, with its ratio kept. As the
    // picture is wholly transparent, an alpha of 255 can only come from the background.
    const std::vector<Case> cases = {
        {0, QSizeF(40, 20), 0, 0},       // drawn alone: nothing filled
        {10, QSizeF(40, 20), 0, 255},    // background inside, corners left clear
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        const Image rounded = imageWithSize(transparent, QSizeF(40, 40), c.radius);
        EXPECT_EQ(rounded.size(), c.expectedSize);
        const QImage pixels = rounded.toQImage();
        // Pixels per point of the result, so that (20, 10) in points finds the centre at whatever
        // scale it was rendered.
        const double s = pixels.width() / 40.0;
        EXPECT_EQ(qAlpha(pixels.pixel(0, 0)), c.cornerAlpha);
        EXPECT_EQ(qAlpha(pixels.pixel(int(20 * s), int(10 * s))), c.insideAlpha);
    }
    // The radius of 12 is more than half the side of 20. The corners must still be clear and the
    // middle of the top edge still covered.
    const QImage redCorners = imageWithSize(Image::imageWithQImage(redOverBlue(20, 20)), QSizeF(20, 20), 12).toQImage();
    EXPECT_EQ(qAlpha(redCorners.pixel(0, 0)), 0);
    EXPECT_TRUE(isRed(redCorners.pixel(redCorners.width() / 2, 1)));
}

TEST(ImageAdditions, DarkBlurIsDarkenedOpaqueAndCropped)
{
    QImage white(30, 30, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    const Image dark = imageByApplyingDarkBlurEffect(Image::imageWithQImage(white), 2, QSizeF(20, 10));
    EXPECT_EQ(dark.size(), QSizeF(20, 10));
    EXPECT_EQ(dark.representations().front()->className(), CIImageRep::kClassName);
    const QImage pixels = dark.toQImage();
    // White blurred with white stays white, so the darkening alone shows here: 255 * 0.32 = 81.6.
    const QRgb middle = pixels.pixel(10, 5);
    EXPECT_EQ(qAlpha(middle), 255);
    // White darkened to the white point 0.32.
    EXPECT_NEAR(qRed(middle), 82, 2);
}

TEST(ImageAdditions, MinimumSizeBitmapsAreReusedOrReplaced)
{
    struct Case
    {
        const char* what;
        QSize existing;
        QImage::Format format;
        bool premultiplied;
        QSize expected;
        bool reused;
    };
    // At least 64 × 64 is asked for. A side that is too short grows and the other keeps its
    // length, so 128 × 32 becomes 128 × 64. An existing bitmap is reused only if it is large
    // enough and its alpha is of the kind asked for; one with the wrong kind is replaced at its
    // own size.
    const std::vector<Case> cases = {
        {"too low: grown", QSize(128, 32), QImage::Format_ARGB32_Premultiplied, true, QSize(128, 64), false},
        {"large enough: reused", QSize(128, 128), QImage::Format_ARGB32_Premultiplied, true, QSize(128, 128), true},
        {"wrong alpha: replaced", QSize(128, 128), QImage::Format_ARGB32_Premultiplied, false, QSize(128, 128), false},
        {"straight reused", QSize(64, 64), QImage::Format_ARGB32, false, QSize(64, 64), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage pixels(c.existing, c.format);
        pixels.fill(Qt::red);
        Image image = Image::imageWithQImage(pixels);
        // Kept to compare pointers afterwards: reuse means the very same representation, not an
        // equal one.
        const auto before = image.firstBitmapRep();
        const auto bitmap = bitmapImageRepWithMinWidth(image, 64, 64, c.premultiplied);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap == before, c.reused);
        EXPECT_EQ(bitmap->pixelSize(), c.expected);
        EXPECT_EQ(bitmap->isPremultiplied(), c.premultiplied);
        // A new bitmap takes the place of the old one, so the image never ends up with both.
        EXPECT_EQ(image.representations().size(), 1u);
        EXPECT_EQ(image.firstBitmapRep(), bitmap);
        // The lower 64 of 128 rows are rows 64 to 127, so the first pixel, in row 118, lies in the
        // cleared part. The pixel at (100, 10) is outside it both across and down. Nothing is
        // asked here of straight pixels.
        if (c.reused && c.premultiplied) {
            // The lower-left 64 × 64 cleared, the rest kept.
            EXPECT_EQ(bitmap->pixels().pixel(10, c.existing.height() - 10), 0u);
            EXPECT_TRUE(isRed(bitmap->pixels().pixel(100, 10)));
            // The alignment rectangle tells which part of the larger bitmap is in use: the 64 × 64
            // asked for, not the whole 128 × 128.
            EXPECT_EQ(image.alignmentRect(), QRectF(0, 0, 64, 64));
        }
        if (!c.reused) {
            // With a new bitmap the image takes over its size, for example 128 × 64 for the first
            // case.
            EXPECT_EQ(image.size(), QSizeF(c.expected));
        }
    }
    Image none(QSizeF(10, 10));
    const auto made = bitmapImageRepWithMinSize(none, QSizeF(10.9, 5.2));
    ASSERT_TRUE(made);
    // Fractions are cut off, not rounded: 10.9 gives 10.
    EXPECT_EQ(made->pixelSize(), QSize(10, 5));
    EXPECT_EQ(made->pixels().colorSpace(), QColorSpace(QColorSpace::SRgb));
    Image untagged(QSizeF(10, 10));
    // This variant leaves the pixels without a colour space, where the one above marks them as
    // sRGB.
    EXPECT_FALSE(bitmapImageRepWithMinWidth2(untagged, 8, 8, true)->pixels().colorSpace().isValid());
}

TEST(ImageAdditions, BitmapOfAVectorPictureIsCapturedLarge)
{
    struct Case
    {
        QSizeF page;
        QSize expected;
    };
    const double s = Image::screenScale();
    // The longer side of the page becomes 1024 points and the other follows, then both are
    // multiplied by the screen scale: 200 × 100 gives 2048 × 1024 pixels at scale 2.
    const std::vector<Case> cases = {
        {QSizeF(200, 100), QSize(1024, 512) * s},
        {QSizeF(100, 200), QSize(512, 1024) * s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page.width());
        // Not const, because bitmap adds the pixels it captures to the picture, which then has two
        // representations.
        Image pdf = pdfImage(c.page);
        const auto made = bitmap(pdf);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->pixelSize(), c.expected);
        EXPECT_EQ(pdf.representations().size(), 2u);
        EXPECT_EQ(bitmap(pdf), made); // found again, not made again
        EXPECT_TRUE(isRed(made->pixels().pixel(5, 5)));
    }
    Image fromEngine = Image::imageWithRepresentation(
        CIImageRep::imageRepWithCIImage(CIImage::imageWithQImage(redOverBlue(6, 6))));
    EXPECT_EQ(cgImage(fromEngine).size(), QSize(6, 6));
    // Asking for the pixels has added a bitmap beside the engine's representation, as it does for
    // the PDF above.
    EXPECT_EQ(fromEngine.representations().size(), 2u);
    EXPECT_FALSE(bitmapImageRepNative(pdfImage(QSizeF(10, 10)))->isNull());

    const auto grey = hdrGrayscaleImageRep(Image::imageWithQImage(redOverBlue(4, 4)));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->pixels().format(), QImage::Format_RGBX32FPx4);
    // Row 0 is pure red and row 3 pure blue. Their greys are the luminance weights these colours
    // have in Rec. 709, so the grey is a weighted sum and not an average of the channels.
    EXPECT_NEAR(grey->pixels().pixelColor(1, 0).redF(), 0.2126, 0.01);
    EXPECT_NEAR(grey->pixels().pixelColor(1, 3).redF(), 0.0722, 0.01);
}

TEST(ImageAdditions, EngineImagesAreUpright)
{
    Image picture = Image::imageWithQImage(redOverBlue(8, 8));
    const CIImage image = ciImage(picture);
    EXPECT_EQ(image.extent(), QRectF(0, 0, 8, 8));
    // y up: the top row of the picture is the engine's row 7.
    EXPECT_TRUE(isRed(CIContext().createImage(image, QRectF(0, 7, 1, 1)).pixel(0, 0)));
    EXPECT_TRUE(isBlue(CIContext().createImage(image, QRectF(0, 0, 1, 1)).pixel(0, 0)));
    EXPECT_EQ(ciImage2(picture).extent(), QRectF(0, 0, 8, 8));
    const Image tiff = Image::imageWithData(correctedTIFFRepresentation(pdfImage(QSizeF(30, 20)))).value();
    // A page of 30 × 20 points is written with one pixel per point, whatever the scale of the
    // screen.
    EXPECT_EQ(tiff.firstBitmapRep()->pixelSize(), QSize(30, 20));
}

TEST(ImageAdditions, DrawAtPointRespectsFlippedPainters)
{
    const Image image = Image::imageWithQImage(redOverBlue(4, 4));
    struct Case
    {
        const char* what;
        bool respect;
        QPoint redPixel;  // a device pixel expected red
        QPoint bluePixel; // and one expected blue
    };
    // On a y-down painter at (2, 6): respecting, the picture stands upright
    // above the point (rows 2..5); plain, it hangs below it upside down.
    const std::vector<Case> cases = {
        {"respecting", true, QPoint(3, 2), QPoint(3, 5)},
        {"plain", false, QPoint(3, 9), QPoint(3, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage target = canvas(12, 12);
        {
            // The painter keeps its default transform, y down, and ends with the block so that the
            // target can be read.
            QPainter painter(&target);
            drawAtPoint(image, painter, QPointF(2, 6), QPainter::CompositionMode_SourceOver, c.respect);
        }
        EXPECT_TRUE(isRed(target.pixel(c.redPixel)));
        EXPECT_TRUE(isBlue(target.pixel(c.bluePixel)));
    }
}

TEST(ImageAdditions, DrawCenterAtPointTurnsClockwise)
{
    const Image image = Image::imageWithQImage(redOverBlue(8, 8));
    QImage target = canvas(16, 16);
    {
        QPainter painter(&target);
        FlippedCoordinates::setUpPainter(painter, 16);
        // The 8 × 8 picture centred at (8, 8) covers 4 to 12 both ways. Columns 10 and 5 lie in
        // its right and left halves, and (1, 1) is outside. The angle is in radians.
        drawCenterAtPoint(image, painter, QPointF(8, 8), M_PI / 2);
    }
    // The red top turned a quarter clockwise lies on the right.
    EXPECT_TRUE(isRed(target.pixel(10, 8)));
    EXPECT_TRUE(isBlue(target.pixel(5, 8)));
    EXPECT_EQ(qAlpha(target.pixel(1, 1)), 0);
}

TEST(ImageAdditions, ThumbnailsAndPreviewsOfFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath("wide.png"), encoded(redOverBlue(400, 200), "png")));
    ASSERT_TRUE(writeFile(dir.filePath("small.png"), encoded(redOverBlue(10, 6), "png")));
    // The file declares 60000 × 60000 pixels, which at four bytes each would need 14.4 GB. It has
    // to be refused instead of decoded.
    ASSERT_TRUE(writeFile(dir.filePath("huge.png"), pngDeclaring(60000, 60000)));
    ASSERT_TRUE(writeFile(dir.filePath("page.pdf"), pdfWithRedTopLeft(QSizeF(200, 100))));
    const double s = Image::screenScale();

    struct Case
    {
        const char* file;
        QSizeF size;
        QSize expected; // empty: no thumbnail
    };
    // The wide picture is fitted into 50 × 50 points as 50 × 25, times the screen scale. The small
    // one keeps its 10 × 6 pixels and is not multiplied by that scale.
    const std::vector<Case> cases = {
        {"wide.png", QSizeF(50, 50), QSize(50, 25) * s},
        {"small.png", QSizeF(50, 50), QSize(10, 6)}, // never enlarged
        {"huge.png", QSizeF(50, 50), QSize()},
        {"missing.png", QSizeF(50, 50), QSize()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Image thumbnail = imageWithSourceURL(QUrl::fromLocalFile(dir.filePath(c.file)), c.size);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(thumbnail.isNull());
            // A null thumbnail has no bitmap, so the checks below would have nothing to read.
            continue;
        }
        ASSERT_FALSE(thumbnail.isNull());
        EXPECT_EQ(thumbnail.firstBitmapRep()->pixelSize(), c.expected);
        // The size in points is the number of pixels, not the size asked for: at scale 2 the wide
        // picture is 100 × 50 points.
        EXPECT_EQ(thumbnail.size(), QSizeF(c.expected));
        EXPECT_TRUE(isRed(thumbnail.toQImage().pixel(c.expected.width() / 2, 1)));
    }
    // An address that is not a local file gives a null image.
    EXPECT_TRUE(imageWithSourceURL(QUrl(QStringLiteral("https://example.com/a.png")), QSizeF(50, 50)).isNull());

    // With false as the last argument the preview keeps the ratio of the picture, 64 × 32; with
    // true, as in the next call, it fills the whole 64 × 64.
    const Image preview = imageWithPreviewOfFileAtPath(dir.filePath("wide.png"), QSizeF(64, 64), false);
    EXPECT_EQ(preview.size(), QSizeF(64, 32));
    const Image icon = imageWithPreviewOfFileAtPath(dir.filePath("wide.png"), QSizeF(64, 64), true);
    EXPECT_EQ(icon.size(), QSizeF(64, 64));
    const Image page = imageWithPreviewOfFileAtPath(dir.filePath("page.pdf"), QSizeF(64, 64), false);
    EXPECT_EQ(page.size(), QSizeF(64, 32));
    EXPECT_TRUE(isRed(page.toQImage().pixel(2, 2)));
    EXPECT_TRUE(imageWithPreviewOfFileAtPath(QString(), QSizeF(64, 64), false).isNull());
    EXPECT_TRUE(imageWithPreviewOfFileAtPath(dir.filePath("missing.png"), QSizeF(64, 64), false).isNull());
    // A file that is no picture gives its type's icon, or nothing without an
    // icon theme; never a crash.
    ASSERT_TRUE(writeFile(dir.filePath("notes.txt"), "hello"));
    const Image text = imageWithPreviewOfFileAtPath(dir.filePath("notes.txt"), QSizeF(32, 32), false);
    // Whether there is an icon depends on the machine the test runs on, so its size is checked
    // only when one was found.
    if (!text.isNull()) {
        EXPECT_LE(text.size().width(), 32);
    }

    const Image first = imageFromPathArray({dir.filePath("missing.png"), dir.filePath("huge.png"),
                                            dir.filePath("small.png")});
    // The size tells which file was taken: the missing one and the refused one are passed over,
    // and the first readable picture wins.
    EXPECT_EQ(first.size(), QSizeF(10, 6));
    EXPECT_TRUE(imageFromPathArray({}).isNull());
}

TEST(ImageAdditions, PicturesFromThePasteboardAndFromPixels)
{
    QMimeData empty;
    EXPECT_TRUE(bestImageFromPasteboard(empty).isNull());

    QMimeData both;
    both.setData(QStringLiteral("image/png"), encoded(redOverBlue(), "png"));
    both.setData(QStringLiteral("application/pdf"), pdfWithRedTopLeft());
    // The PDF is preferred when both are offered, although the PNG was set first.
    EXPECT_TRUE(pdfRep(bestImageFromPasteboard(both)));

    QMimeData pixels;
    pixels.setImageData(redOverBlue(6, 6));
    const Image pasted = bestImageFromPasteboard(pixels);
    ASSERT_FALSE(pasted.isNull());
    EXPECT_TRUE(pasted.firstBitmapRep());

    const Image drawn = imageFromCGImageRef(redOverBlue(4, 4), Image(), QRectF(0, 0, 4, 4));
    // Given a null destination, the function makes a new picture of the rectangle's size.
    EXPECT_EQ(drawn.size(), QSizeF(4, 4));
    EXPECT_TRUE(isRed(drawn.toQImage().pixel(1, 0)));
    Image destination(QSizeF(8, 8));
    // The drawing goes into the destination itself, so the returned image is not needed. In an 8 ×
    // 8 picture this rectangle covers columns 4 to 7 and, counted from the top, rows 0 to 3.
    imageFromCGImageRef(redOverBlue(4, 4), destination, QRectF(4, 4, 4, 4)); // the upper right, y up
    const QImage placed = destination.toQImage();
    EXPECT_TRUE(isRed(placed.pixel(6, 0)));
    EXPECT_EQ(qAlpha(placed.pixel(1, 6)), 0);
}

TEST(ImageAdditions, NamedImagesStayInsideTheBundle)
{
    // A name that climbs out of the resources gives a null image, and so does an empty one.
    EXPECT_TRUE(imageNamedEx(QStringLiteral("../../../../etc/passwd")).isNull());
    EXPECT_TRUE(imageNamedEx(QString()).isNull());
    const Image icon = imageNamedEx(QStringLiteral("Icons/glyphex"));
    // Where the resource file is not installed, the refusals above are all this test can check.
    if (!ApplicationFolders::resourcePath(QStringLiteral("Icons/glyphex.png")).isEmpty()) {
        ASSERT_FALSE(icon.isNull());
        EXPECT_TRUE(imageNamedEx(QStringLiteral("Icons/glyphex")).isSameImage(icon));
        // Takes the name off again, through a temporary copy because icon is const, so that the
        // image does not stay named for tests that run later.
        Image(icon).setName(QString());
    }
}

TEST(ImageAdditions, TemplateCacheHoldsEachPictureUnderOneName)
{
    // The cache outlives a single test, so it is emptied here and again at the end. Otherwise the
    // counts below would depend on what ran before.
    clearTemplateImagesCache();
    // Two discs with equal pixels, so isSameImage can only tell them apart as objects.
    const Image a = disc(8);
    const Image b = disc(8);
    setTemplateName(a, QStringLiteral("gear"));
    EXPECT_TRUE(templateImageNamed(QStringLiteral("gear")).isSameImage(a));
    EXPECT_TRUE(templateImageNamed(QStringLiteral("gear")).isSameImage(templateImageNamed(QStringLiteral("gear"))));
    // Looking a name up adds no entry.
    EXPECT_EQ(templateImageCache().size(), 1);

    // Moved: the old name gives nothing.
    setTemplateName(a, QStringLiteral("gear_colored"));
    EXPECT_TRUE(templateImageNamed(QStringLiteral("gear")).isNull());
    EXPECT_TRUE(templateImageNamed(QStringLiteral("gear_colored")).isSameImage(a));

    // Another picture under a taken name replaces it.
    setTemplateName(b, QStringLiteral("gear_colored"));
    EXPECT_TRUE(templateImageNamed(QStringLiteral("gear_colored")).isSameImage(b));
    // The entry of the first disc was overwritten, so there is still one.
    EXPECT_EQ(templateImageCache().size(), 1);

    // Vector pictures are cached as pixels of their size.
    const Image pdf = pdfImage(QSizeF(30, 20));
    setTemplateName(pdf, QStringLiteral("gear_colored_big"));
    EXPECT_TRUE(templateImageNamed(QStringLiteral("gear_colored_big")).isSameImage(pdf));
    // Giving a picture a second name moves it, for vector pictures as well: the first name is free
    // afterwards.
    setTemplateName(pdf, QStringLiteral("other"));
    EXPECT_TRUE(templateImageNamed(QStringLiteral("gear_colored_big")).isNull());
    // The cache itself holds a QImage. Its size is compared in points, as a capture for a dense
    // screen has more pixels than 30 × 20.
    EXPECT_EQ(templateImageCache().value(QStringLiteral("other")).deviceIndependentSize(), QSizeF(30, 20));

    // Pixels stored by code that knows only QImage come back as a picture.
    templateImageCache().insert(QStringLiteral("raw"), redOverBlue(4, 4));
    // No picture was ever named raw, so one is made from the stored pixels, with their size of 4 ×
    // 4.
    EXPECT_EQ(templateImageNamed(QStringLiteral("raw")).size(), QSizeF(4, 4));

    clearTemplateImagesCache();
    EXPECT_TRUE(templateImageCache().isEmpty());
    // Clearing drops the names too, not just the pixels: the second disc can no longer be found,
    // although b still holds it.
    EXPECT_TRUE(templateImageNamed(QStringLiteral("gear_colored")).isNull());
    EXPECT_FALSE(writeToDesktop(a));
}
