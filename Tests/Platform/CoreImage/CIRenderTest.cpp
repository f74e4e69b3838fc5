// The renderer: tiles, regions of interest, infinite extents, shared nodes,
// conversions, kernels and hostile inputs.
#include "CITestSupport.h"

#include "Platform/CoreImage/CIColorKernel.h"
#include "Platform/CoreImage/CIFilter.h"
#include "Platform/CoreImage/CIImageAdditions.h"
#include "Platform/CoreImage/CIWarpKernel.h"

#include <QColorSpace>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using citest::Pixel;

namespace {

CIImage applied(const char* name, const QVariantMap& parameters)
{
    // An unknown filter name yields a null pointer, which becomes an empty image here, so a
    // mistyped name shows up as missing pixels and not as a crash.
    const auto f = CIFilter::filterWithName(QString::fromLatin1(name), parameters);
    return f ? f->outputImage() : CIImage();
}

QVariant v(const CIImage& image)
{
    return QVariant::fromValue(image);
}

// A chain with every kind of node: colour kernels, blurs of both kinds, a
// clamp, a transform, a tiled texture and a blend.
CIImage busyChain()
{
    const CIImage a = citest::randomImage(300, 200, 11, QPoint(-20, 10));
    const CIImage texture = citest::randomImage(17, 13, 12);
    const CIImage tiled = applied("CIAffineTile", {{"inputImage", v(texture)},
                                                   {"inputTransform", QVariant::fromValue(QTransform().rotate(30).scale(1.5, 1.5))}});
    // Clamping first gives the blur endless edge colour to read, so this layer does not fade at
    // the border. It also makes the layer infinite, unlike the blur of the bare image below.
    const CIImage soft = applied("CIGaussianBlur", {{"inputImage", v(a.imageByClampingToExtent())}, {"inputRadius", 6.0}});
    const CIImage sharp = applied("CIGaussianBlur", {{"inputImage", v(a)}, {"inputRadius", 1.5}});
    const CIImage mixed = applied("CIOverlayBlendMode", {{"inputImage", v(sharp)}, {"inputBackgroundImage", v(tiled)}});
    // The angle and the fractional shift put sample points between pixels, so this step has to
    // resample and reads neighbours of its destination.
    const CIImage turned = mixed.imageByApplyingTransform(QTransform().rotate(10).translate(5.5, -3.25));
    const CIImage toned = applied("CIColorControls", {{"inputImage", v(turned)}, {"inputSaturation", 0.5}});
    // The blurred, clamped background has no end, so the crop is what gives the chain a finite
    // extent: x from -30 to 309 and y from 0 to 229. Tests that render the whole chain use that
    // same rectangle.
    return applied("CISourceOverCompositing", {{"inputImage", v(toned)}, {"inputBackgroundImage", v(soft)}})
        .imageByCroppingToRect(QRectF(-30, 0, 340, 230));
}

} // namespace

TEST(CIRender, TilesOfARenderEqualTheWholeRender)
{
    const CIImage image = busyChain();
    const QRect whole(-30, 0, 340, 230);
    // The reference is one render of the full rectangle; each piece below is a separate render
    // that has to work out its own input regions.
    const citest::Rendered all = citest::render(image, whole);
    // Pieces that cut through tiles, strips and the blur margins.
    const QRect pieces[] = {QRect(-30, 0, 17, 230), QRect(100, 37, 91, 5), QRect(-13, 150, 323, 80),
                            QRect(250, 0, 60, 1), QRect(0, 0, 1, 1)};
    for (const QRect& piece : pieces) {
        SCOPED_TRACE(piece.x());
        const citest::Rendered part = citest::render(image, piece);
        double worst = 0;
        // Both renders are addressed in image coordinates, so the same (x, y) fits either one.
        // QRect's bottom() and right() are the last row and column inside the rectangle, hence <=
        // and not <.
        for (int y = piece.y(); y <= piece.bottom(); ++y)
            for (int x = piece.x(); x <= piece.right(); ++x)
                for (int k = 0; k < 4; ++k)
                    worst = std::max(worst, std::fabs(part.at(x, y)[size_t(k)] - all.at(x, y)[size_t(k)]));
        // The recursive blur starts its rows and columns where the piece
        // needs them: far below what a pixel can show.
        EXPECT_LT(worst, 2e-4);
    }
}

TEST(CIRender, BlurNearACropEdgeReadsOnlyTheCroppedImage)
{
    // Everything outside the crop is transparent for the blur, however
    // close the rendered region is to the edge.
    const CIImage bright = CIImage::imageWithColor(CIColor(1, 1, 1));
    // White is opaque, so after the blur the alpha of a pixel is simply the share of the
    // Gaussian's weight that falls inside the box.
    const CIImage cropped = bright.imageByCroppingToRect(QRectF(0, 0, 50, 40));
    for (double sigma : {2.0, 7.0}) {
        SCOPED_TRACE(sigma);
        const CIImage blurred = applied("CIGaussianBlur", {{"inputImage", v(cropped)}, {"inputRadius", sigma}});
        // Ten columns across the edge and four rows are all that is asked for. The blur has to
        // fetch its margin beyond them, and must find nothing there from x = 50 on, although the
        // uncropped colour is endless.
        const citest::Rendered edge = citest::render(blurred, QRect(45, 10, 10, 4));
        // The sampled Gaussian summed over the box's pixels, across its
        // right edge at x = 50.
        auto covered = [sigma](int from, int to, int at) {
            // Returns the weight inside [from, to) divided by the total weight, for a Gaussian
            // centred on pixel at. With sigma 2, pixel 49 gets about 0.60 and pixel 50 about 0.40.
            // A reach of 200 pixels is over 28 sigmas even for sigma 7, so the cut-off tail does
            // not count.
            double in = 0, all = 0;
            for (int i = at - 200; i <= at + 200; ++i) {
                const double w = std::exp(-double(i - at) * (i - at) / (2 * sigma * sigma));
                all += w;
                if (i >= from && i < to)
                    in += w;
            }
            return in / all;
        };
        for (int x = 45; x < 55; ++x) {
            // A Gaussian separates into rows and columns, so the two shares multiply. The vertical
            // one matters too: for sigma 7, row 12 is close enough to the lower edge to lose about
            // 4 percent.
            const double expected = covered(0, 50, x) * covered(0, 40, 12);
            EXPECT_NEAR(edge.at(x, 12)[3], expected, 1e-3) << x;
        }
    }
}

TEST(CIRender, InfiniteImagesRenderWhenCropped)
{
    const CIImage colour = CIImage::imageWithColor(CIColor(0.2, 0.4, 0.6, 1));
    EXPECT_TRUE(CIImage::isInfinite(colour.extent()));
    // An infinite extent cannot become a bitmap, so the render returns a null image; the cases
    // below crop first.
    EXPECT_TRUE(CIContext().createImage(colour, colour.extent()).isNull());
    const CIImage clamped = citest::randomImage(5, 5, 21).imageByClampingToExtent();
    struct Case
    {
        const char* label;
        CIImage image;
    };
    // The crops lie where a finite source has no pixels of its own: the clamped one is wholly
    // outside the 5 x 5 image, and the tiled one is 100000 pixels away from it. The order matters,
    // because the blurred colour is fetched by index 3 further down.
    const Case cases[] = {
        {"colour", colour.imageByCroppingToRect(QRectF(-1e6, -1e6, 40, 30))},
        {"clamped", clamped.imageByCroppingToRect(QRectF(-100, 50, 30, 20))},
        {"tiled", applied("CIAffineTile", {{"inputImage", v(citest::randomImage(5, 5, 22))}})
                      .imageByCroppingToRect(QRectF(1e5, -1e5, 30, 30))},
        {"blurred colour", applied("CIGaussianBlur", {{"inputImage", v(colour)}, {"inputRadius", 20.0}})
                               .imageByCroppingToRect(QRectF(0, 0, 64, 64))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(CIImage::isInfinite(c.image.extent()));
        const QImage out = CIContext().createImage(c.image, c.image.extent());
        ASSERT_FALSE(out.isNull());
        EXPECT_EQ(out.size(), c.image.extent().size().toSize());
    }
    // A clamped corner repeats the corner pixel; a blurred colour stays that colour.
    const citest::Rendered corner = citest::render(clamped, QRect(-10, -10, 3, 3));
    const citest::Rendered source = citest::render(clamped, QRect(0, 0, 1, 1));
    EXPECT_EQ(corner.at(-9, -9), source.at(0, 0));
    const citest::Rendered flat = citest::render(cases[3].image, QRect(0, 0, 64, 64));
    // A blur changes a flat colour only if its weights do not add up to one. Green alone is enough
    // to show that.
    EXPECT_NEAR(flat.at(10, 50)[1], citest::render(colour, QRect(0, 0, 1, 1)).at(0, 0)[1], 1e-5);
}

TEST(CIRender, ANodeReadByManyIsComputedOncePerRender)
{
    // Atomic, so that the count stays right if the renderer runs spans on several threads.
    std::atomic<long> pixels{0};
    const CIColorKernel counting = CIColorKernel(QStringLiteral("counting"), [&pixels](const CIColorKernelSpan& s) {
        pixels += s.count;
        for (int i = 0; i < s.count; ++i)
            s.out[i] = s.in[0][i];
    });
    const CIImage base = citest::randomImage(200, 150, 31);
    // The extent given is the base's own, so exactly 200 x 150 pixels can be asked of the counting
    // kernel.
    const CIImage shared = counting.applyWithExtent(base.extent(), {v(base)});
    // Four consumers, two of them reading neighbours.
    const CIImage a = applied("CIColorInvert", {{"inputImage", v(shared)}});
    const CIImage b = applied("CIGaussianBlur", {{"inputImage", v(shared)}, {"inputRadius", 1.0}});
    const CIImage c = applied("CIGaussianBlur", {{"inputImage", v(shared)}, {"inputRadius", 9.0}});
    const CIImage ab = applied("CIMultiplyBlendMode", {{"inputImage", v(a)}, {"inputBackgroundImage", v(b)}});
    // The final compositing over the shared node is the fourth reader, next to the inversion and
    // the two blurs.
    const CIImage all = applied("CIScreenBlendMode", {{"inputImage", v(ab)}, {"inputBackgroundImage", v(c)}})
                            .imageByCompositingOverImage(shared);
    citest::render(all, QRect(0, 0, 200, 150));
    // The count must be 30000. Computing the node again for each of the four readers could bring
    // it to 120000, and pixels recomputed in overlapping blur margins would raise it as well.
    EXPECT_EQ(pixels.load(), 200L * 150L);
}

TEST(CIRender, QImagesRoundTripAndKeepTheirOrientation)
{
    QImage picture(7, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x)
            picture.setPixel(x, y, qRgba(x * 30, y * 60, (x * y * 17) % 256, 255));
    const CIImage image = CIImage::imageWithQImage(picture);
    EXPECT_EQ(image.extent(), QRectF(0, 0, 7, 4));
    // Opaque 8-bit pixels must survive the way into the working space and back without a change of
    // even one level, so equality is exact here.
    const QImage back = CIContext().createImage(image, image.extent(), QImage::Format_ARGB32);
    ASSERT_EQ(back.size(), picture.size());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(back.pixel(x, y), picture.pixel(x, y)) << x << "," << y;
    // The top scan line of the picture is the highest row, y = 3.
    const citest::Rendered top = citest::render(image, QRect(6, 3, 1, 1));
    EXPECT_NEAR(top.at(6, 3)[0], 1.0 * std::pow((180 / 255.0 + 0.055) / 1.055, 2.4), 1e-6);
    // Float renders keep the working space and read back as they are.
    const QImage linear = CIContext().createImage(image, image.extent(), QImage::Format_RGBA32FPx4_Premultiplied);
    // The linear tag is what keeps the next import from applying the sRGB curve a second time;
    // with it the float pixels come back with no difference at all.
    EXPECT_EQ(linear.colorSpace(), QColorSpace(QColorSpace::SRgbLinear));
    const citest::Rendered again = citest::render(CIImage::imageWithQImage(linear), QRect(0, 0, 7, 4));
    EXPECT_EQ(citest::maxDifference(again, citest::render(image, QRect(0, 0, 7, 4))), 0.0);
}

TEST(CIRender, RgbaBytesKeepTheColourOfFaintPixels)
{
    // Linear premultiplied pixels: one row, left to right.
    struct Case
    {
        Pixel pixel;
        QRgb straight; // the expected 0xAARRGGBB
    };
    // About 0.216, the linear value that encodes to code 128.
    const double mid = std::pow((128 / 255.0 + 0.055) / 1.055, 2.4); // code 128 in linear light
    // The conversion has to divide by alpha before it applies the sRGB curve. The faint green
    // gives 0.02 / 0.02 = 1, so code 255, with alpha 0.02 * 255 = 5.1, stored as 5. With alpha 0
    // there is nothing to divide by, and colour left in the pixel is dropped.
    const Case cases[] = {
        {{1.0, 0.0, 0.0, 1.0}, 0xffff0000u},
        {{0.0, 0.02, 0.0, 0.02}, 0x0500ff00u}, // faint: still pure green
        {{mid * 0.5, mid * 0.5, mid * 0.5, 0.5}, 0x80808080u},
        {{0.0, 0.0, 0.0, 0.0}, 0x00000000u},
        {{0.3, 0.3, 0.3, 0.0}, 0x00000000u}, // no alpha, no colour
    };
    const int n = int(std::size(cases));
    const CIImage image = citest::makeImage(n, 1, [&](int x, int) { return cases[x].pixel; });
    const QImage rgba = CIContext().createImage(image, image.extent(), QImage::Format_RGBA8888);
    ASSERT_EQ(rgba.format(), QImage::Format_RGBA8888);
    for (int x = 0; x < n; ++x) {
        SCOPED_TRACE(x);
        const QRgb expected = cases[x].straight;
        // Format_RGBA8888 stores red, green, blue and alpha in that byte order on every platform,
        // while a QRgb is one 0xAARRGGBB number. The bytes are therefore compared one at a time
        // through qRed and its companions.
        const uchar* bytes = rgba.constScanLine(0) + 4 * x;
        EXPECT_EQ(bytes[0], qRed(expected));
        EXPECT_EQ(bytes[1], qGreen(expected));
        EXPECT_EQ(bytes[2], qBlue(expected));
        EXPECT_EQ(bytes[3], qAlpha(expected));
    }
}

TEST(CIRender, KernelsOfEveryKind)
{
    const CIImage input = citest::randomImage(30, 20, 41, QPoint(5, 5));
    // The input covers x 5 to 34 and y 5 to 24. Rendering 40 x 30 around it adds a transparent
    // frame, which the reference sums below need when they read as far as x = 3 and x = 36.
    const citest::Rendered in = citest::render(input, QRect(0, 0, 40, 30));
    // General kernel: a 3x3 box reading one pixel around the destination.
    const CIKernel box(QStringLiteral("box"), [](const CIKernelContext& c) {
        const QRect d = c.destination();
        for (int j = 0; j < d.height(); ++j)
            for (int i = 0; i < d.width(); ++i) {
                CIFloat4 acc = ciSplat(0);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        acc += c.sampler(0).pixel(d.x() + i + dx, d.y() + j + dy);
                // Number 0 is the 2.0 passed after the image, so images and numbers are counted
                // apart. Each pixel becomes the sum of nine samples times 2/9, twice their mean.
                c.outputRow(j)[i] = acc * (c.number(0) / 9.0f);
            }
    });
    // The extent is one pixel larger on each side than the input, since a box centred just outside
    // still touches it. The callback grows the region of interest by the same one pixel, to match
    // the neighbours the kernel reads.
    const CIImage boxed = box.applyWithExtent(QRectF(4, 4, 32, 22),
                                              [](int, const QRectF& r) { return r.adjusted(-1, -1, 1, 1); },
                                              {v(input), 2.0});
    const citest::Rendered b = citest::render(boxed, QRect(4, 4, 32, 22));
    for (int y = 4; y < 26; ++y)
        for (int x = 4; x < 36; ++x) {
            // The same box is worked out in double precision from the rendered input,
            // independently of the sampler.
            Pixel ref{0, 0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    for (int k = 0; k < 4; ++k)
                        ref[size_t(k)] += in.at(x + dx, y + dy)[size_t(k)] * 2.0 / 9.0;
            for (int k = 0; k < 4; ++k)
                ASSERT_NEAR(b.at(x, y)[size_t(k)], ref[size_t(k)], 1e-5);
        }
    // Warp kernel: a mirror about x = 20.
    const CIWarpKernel mirror = CIWarpKernel::kernelWithPointFunction(
        QStringLiteral("mirror"), [](float x, float y, const CIFloat4*) { return std::pair<float, float>(40.0f - x, y); });
    // The point function goes from a destination point to its source, and the callback has to
    // mirror whole rectangles likewise. Left and right change places: x from 5 to 15 needs the
    // source from 25 to 35, so the new left edge is 40 - r.right().
    const CIImage mirrored = mirror.applyWithExtent(
        QRectF(5, 5, 30, 20), [](int, const QRectF& r) { return QRectF(40 - r.right(), r.y(), r.width(), r.height()); },
        input, {});
    const citest::Rendered m = citest::render(mirrored, QRect(5, 5, 30, 20));
    // Pixel centres sit at halves: destination pixel 5 has centre 5.5, which maps to 34.5, the
    // centre of pixel 34. That is why the index is 39 - x although the kernel uses 40 - x.
    for (int y = 5; y < 25; ++y)
        for (int x = 5; x < 35; ++x)
            for (int k = 0; k < 4; ++k)
                ASSERT_NEAR(m.at(x, y)[size_t(k)], in.at(39 - x, y)[size_t(k)], 1e-6);
    // Kernel files register their kernels by name, in order.
    CIKernel::registerKernels(QStringLiteral("TestKernels"), {box, mirror});
    const QList<CIKernel> found = CIKernel::kernelsWithName(QStringLiteral("TestKernels"));
    // Stops the test here if the count is wrong, as found[1] is read next.
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[1].name(), QStringLiteral("mirror"));
    // The list holds plain CIKernel values, yet the mirror must still know that it is a warp
    // kernel.
    EXPECT_EQ(found[1].kind(), CIKernel::Kind::Warp);
    EXPECT_TRUE(CIKernel::kernelsWithName(QStringLiteral("Missing")).isEmpty());
}

TEST(CIRender, CustomFiltersRegisterLikeBuiltIns)
{
    // A small filter that scales alpha by 1 - inputAmount through the built-in colour matrix. It
    // names its input keys in the constructor and reads them only when the output is asked for, so
    // values set after creation still count.
    class Darken : public CIFilter
    {
    public:
        explicit Darken(const QString& name) : CIFilter(name, {QStringLiteral("inputImage"), QStringLiteral("inputAmount")}) {}
        CIImage outputImage() override
        {
            return imageValue("inputImage").imageByApplyingFilter(
                QStringLiteral("CIColorMatrix"),
                {{"inputAVector", QVariant::fromValue(CIVector(0, 0, 0, 1 - numberValue("inputAmount")))}});
        }
    };
    QVariantMap amount{{kCIAttributeClass, QStringLiteral("NSNumber")}, {kCIAttributeDefault, 0.25}};
    // The factory makes a new filter per request, and the attributes supply category and default.
    // Nothing here takes the name out again, so it must not clash with one used by another test.
    CIFilter::registerFilterName(QStringLiteral("GXTestDarken"),
                                 [](const QString& name) { return std::make_shared<Darken>(name); },
                                 {{kCIAttributeFilterDisplayName, QStringLiteral("Darken")},
                                  {kCIAttributeFilterCategories, QStringList{kCICategoryDistortionEffect}},
                                  {QStringLiteral("inputAmount"), amount}});
    const auto f = CIFilter::filterWithName(QStringLiteral("GXTestDarken"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->inputKeys(), (QStringList{"inputImage", "inputAmount"}));
    // Creating a filter does not apply its defaults; the value stays unset until setDefaults puts
    // in the registered 0.25.
    EXPECT_FALSE(f->value("inputAmount").isValid());
    f->setDefaults();
    EXPECT_EQ(f->value("inputAmount").toDouble(), 0.25);
    // A key that the filter did not declare is ignored and not stored.
    f->setValue(42, QStringLiteral("inputNotThere"));
    EXPECT_FALSE(f->value("inputNotThere").isValid());
    f->setValue(v(CIImage::imageWithColor(CIColor(1, 1, 1)).imageByCroppingToRect(QRectF(0, 0, 2, 2))), "inputImage");
    // The output is fetched by key, the route generic callers take, and has to arrive at the
    // overridden outputImage. Opaque white then keeps alpha 1 - 0.25 = 0.75.
    const CIImage out = f->valueForKey(kCIOutputImageKey).value<CIImage>();
    EXPECT_NEAR(citest::render(out, QRect(0, 0, 1, 1)).at(0, 0)[3], 0.75, 1e-6);
    EXPECT_TRUE(CIFilter::filterNamesInCategory(kCICategoryDistortionEffect).contains(QStringLiteral("GXTestDarken")));
}

TEST(CIRender, BadInputsGiveDefinedResults)
{
    const CIImage input = citest::randomImage(10, 10, 51);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* label;
        CIImage result;
        bool expectEmpty;
        // Means the very same image as the input, not merely equal pixels. A case with both flags
        // false promises only that its result can be rendered.
        bool expectSameAsInput;
    };
    // Two outcomes recur: an effect that cannot be applied hands back its input, while a result
    // that depends wholly on what is missing, or has no valid area, is empty. Source-in without a
    // background is empty because nothing is left to lie inside of.
    const Case cases[] = {
        {"blur without image", applied("CIGaussianBlur", {{"inputRadius", 5.0}}), true, false},
        {"blend without background", applied("CIMultiplyBlendMode", {{"inputImage", v(input)}}), false, true},
        {"source-in without background", applied("CISourceInCompositing", {{"inputImage", v(input)}}), true, false},
        {"blur radius NaN", applied("CIGaussianBlur", {{"inputImage", v(input)}, {"inputRadius", nan}}), false, true},
        {"blur radius negative", applied("CIGaussianBlur", {{"inputImage", v(input)}, {"inputRadius", -4.0}}), false, true},
        {"blur radius text", applied("CIGaussianBlur", {{"inputImage", v(input)}, {"inputRadius", QStringLiteral("x")}}), false, false},
        {"variable blur NaN", applied("CIMaskedVariableBlur", {{"inputImage", v(input)}, {"inputMask", v(input)}, {"inputRadius", nan}}), false, true},
        {"crop to NaN", input.imageByCroppingToRect(QRectF(nan, 0, 5, 5)), true, false},
        {"crop to nothing", input.imageByCroppingToRect(QRectF(3, 3, 0, 4)), true, false},
        {"crop far away", input.imageByCroppingToRect(QRectF(100, 100, 5, 5)), true, false},
        {"singular transform", input.imageByApplyingTransform(QTransform::fromScale(0, 1)), true, false},
        {"NaN transform", input.imageByApplyingTransform(QTransform::fromTranslate(nan, 0)), true, false},
        {"tile of nothing", applied("CIAffineTile", {}), true, false},
        {"height field of nothing", applied("CIHeightFieldFromMask", {}), true, false},
        {"shading without ball", applied("CIShadedMaterial", {{"inputImage", v(input)}}), true, false},
        {"displacement without map", applied("CIDisplacementDistortion", {{"inputImage", v(input)}}), false, true},
        {"unknown filter", input.imageByApplyingFilter(QStringLiteral("CINoSuchFilter")), true, false},
        {"zero-size bitmap", CIImage::imageWithBitmap(CIBitmap(0, 0)), true, false},
        {"null picture", CIImage::imageWithQImage(QImage()), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.expectEmpty) {
            EXPECT_TRUE(c.result.isEmpty());
        }
        if (c.expectSameAsInput) {
            EXPECT_TRUE(c.result.isSameImage(input));
        }
        // Whatever it is, it renders: transparent where there is nothing.
        const citest::Rendered r = citest::render(c.result, QRect(-2, -2, 14, 14));
        ASSERT_FALSE(r.bitmap.isNull());
        if (c.expectEmpty) {
            // Pixel (3, 3) lies inside the input, so any of it leaking into an empty result would
            // show here.
            EXPECT_EQ(r.at(3, 3), (Pixel{0, 0, 0, 0}));
        }
    }
    EXPECT_EQ(CIFilter::filterWithName(QStringLiteral("CINoSuchFilter")), nullptr);
    // Rendering refuses what cannot be a bitmap, without trying.
    CIContext context;
    EXPECT_TRUE(context.createImage(input, QRectF(0, 0, 0, 10)).isNull());
    EXPECT_TRUE(context.createImage(input, QRectF(0, 0, nan, 10)).isNull());
    // A million by a million pixels would need 4 terabytes at four bytes each, so the size has to
    // be refused before any memory is requested.
    EXPECT_TRUE(context.createImage(input, QRectF(0, 0, 1e6, 1e6)).isNull());
    EXPECT_TRUE(context.createBitmap(input, CIImage::infiniteRect()).isNull());
    CIBitmap wrongSize(3, 3);
    // The caller's bitmap must match the rectangle: 3 x 3 for a 4 x 4 request is refused with
    // false.
    EXPECT_FALSE(context.render(input, wrongSize, QRectF(0, 0, 4, 4)));
    // A kernel whose region of interest is absurd is cut, not obeyed.
    const CIKernel greedy(QStringLiteral("greedy"), [](const CIKernelContext& c) {
        for (int j = 0; j < c.destination().height(); ++j)
            for (int i = 0; i < c.destination().width(); ++i)
                c.outputRow(j)[i] = c.sampler(0).pixel(c.destination().x() + i, c.destination().y() + j);
    });
    // The callback asks for the infinite rectangle and the source is an endless colour, so the
    // input's extent does not limit the region either. The renderer has to cut it down itself and
    // still give the kernel the pixels it reads.
    const CIImage everything = greedy.applyWithExtent(
        QRectF(0, 0, 8, 8), [](int, const QRectF&) { return CIImage::infiniteRect(); },
        {v(CIImage::imageWithColor(CIColor(1, 0, 0)))});
    EXPECT_NEAR(citest::render(everything, QRect(0, 0, 8, 8)).at(4, 4)[0], 1.0, 1e-6);
}

TEST(CIRender, AFarZoomOutReadsItsWholeInput)
{
    // Each output tile of a 1/200 zoom-out reads 51200 input columns: far
    // more than a tile, but all of it real.
    QImage wide(60000, 8, QImage::Format_ARGB32);
    wide.fill(qRgba(255, 255, 255, 255));
    // The second source is the same picture already rendered into a bitmap, so both ways of
    // holding pixels go through the zoom.
    const CIBitmap bitmapPixels = CIContext().createBitmap(CIImage::imageWithQImage(wide), QRectF(0, 0, 60000, 8));
    const CIImage sources[] = {CIImage::imageWithQImage(wide), CIImage::imageWithBitmap(bitmapPixels)};
    for (const CIImage& source : sources) {
        // 60000 * 0.005 gives 300 columns, each standing for 200 input columns.
        const CIImage small = source.imageByApplyingTransform(QTransform::fromScale(0.005, 1));
        EXPECT_EQ(small.extent(), QRectF(0, 0, 300, 8));
        const citest::Rendered r = citest::render(small, QRect(0, 0, 300, 8));
        // The input is white throughout, so a region of interest cut short would let transparency
        // in and darken some columns. The outermost columns, 0 and 299, are left out, as they
        // border on the transparent outside.
        for (int x = 1; x < 299; x += 7)
            EXPECT_NEAR(r.at(x, 4)[0], 1.0, 1e-6) << x;
    }
}

TEST(CIRender, ThreadsRenderTheSameRecipeAtOnce)
{
    const CIImage image = busyChain();
    const QRect whole(-30, 0, 340, 230);
    // The reference is rendered before any thread starts, with nothing else using the chain.
    const citest::Rendered alone = citest::render(image, whole);
    citest::Rendered results[4];
    std::thread threads[4];
    // The threads share the one image and write only to their own results, which are read after
    // the joins.
    for (int i = 0; i < 4; ++i)
        threads[i] = std::thread([&, i] { results[i] = citest::render(image, whole); });
    for (std::thread& t : threads)
        t.join();
    // The difference must be exactly zero, stricter than for the tiles above: the rectangle is the
    // same each time, so neither timing nor shared nodes may change a single value.
    for (const citest::Rendered& r : results)
        EXPECT_EQ(citest::maxDifference(r, alone), 0.0);
}
