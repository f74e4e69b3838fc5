/*
 * Checks how ball descriptions and picture files become rendered images, miniatures and the
 * portable saved form. Most tests write a description below the workspace's content path, hand its
 * relative name to a calculator and compare the resulting pixels or extents with values worked out
 * by hand or with a second rendering. The calculator keeps what it last read, its size coefficient
 * and its shape number between calls, and several tests reuse one object to exercise that. Later
 * tests feed malformed values, paths outside the roots and the balls the application ships.
 */
#include "Sources/Core3/Shading/GXShaderCalculator.h"
#include "Sources/Core3/Shading/GXCustomShaderModel.h"

#include "Platform/CoreImage/CIBitmap.h"
#include "Platform/CoreImage/CIContext.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SequentialArchive.h"
#include "Platform/Graphics/ImageArchive.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXWorkspaceFixture.h"
#include "Sources/Filters/GXBallFilters.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/TestWorkspace.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// A colour ball described by hand: colours as sequential archives, the
// reals in radians.
QVariantMap calculatorColourBall(const QColor& ball, const QColor& spec, double azimuth, double elevation)
{
    // The diffuse colour is black, which leaves the main highlight as the only coloured light
    // unless a test inserts other values. The highlight list is present but empty.
    return {{"version", 3},
            {"azimuth", azimuth},
            {"elevation", elevation},
            {"specShine", 2.0},
            {"specSpot", 1.0},
            {"specBorder", 0.0},
            {"diffiseShine", 1.0},
            {"diffuseSpot", 0.0},
            {"diffuseBorder", 0.0},
            {"colorBall", SequentialArchive::archivedDataWithColor(ball)},
            {"colorSpec", SequentialArchive::archivedDataWithColor(spec)},
            {"colorDiffuse", SequentialArchive::archivedDataWithColor(Qt::black)},
            {"rotate", 0.0},
            {"miniSpecular", QVariantList()}};
}

// The colour is archived here, ready for a file. As with the other optional values, a negative
// enabled omits the key.
QVariantMap calculatorHighlight(const QColor& color, double azimuth, double elevation, qint64 enabled = -1)
{
    QVariantMap h{{"color", SequentialArchive::archivedDataWithColor(color)},
                  {"azimuth", azimuth},
                  {"elevation", elevation},
                  {"shine", 3.0},
                  {"spot", 1.0},
                  {"border", 0.0}};
    if (enabled >= 0)
        h.insert("enabled", enabled);
    return h;
}

CIBitmap calculatorRender(const CIImage& image)
{
    return CIContext().createBitmap(image, image.extent());
}

// The extents are compared first because the loop uses the size of one bitmap to index both.
// Channels are floats, and a difference of up to 1e-6 in each of the four still counts as equal.
bool calculatorSamePixels(const CIImage& a, const CIImage& b)
{
    if (a.extent() != b.extent())
        return false;
    const CIBitmap x = calculatorRender(a), y = calculatorRender(b);
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i)
            for (int c = 0; c < 4; ++c)
                if (std::abs(x.pixel(i, j)[c] - y.pixel(i, j)[c]) > 1e-6f)
                    return false;
    return true;
}

// The brightest point of what the light added over the unlit disc.
QPointF calculatorPeak(const CIBitmap& lit)
{
    // Starting below any channel value makes the first pixel count, and the strict comparison
    // keeps the first of equally bright ones. Only red is read, which is enough for the grey
    // colours the caller uses.
    float best = -1;
    QPointF at;
    for (int j = 0; j < lit.height(); ++j)
        for (int i = 0; i < lit.width(); ++i)
            if (lit.pixel(i, j)[0] > best) {
                best = lit.pixel(i, j)[0];
                // The half moves from the pixel's index to its centre, so the result can be
                // compared with positions in image coordinates.
                at = QPointF(i + 0.5, j + 0.5);
            }
    return at;
}

QByteArray calculatorPng(int w, int h, const QColor& color)
{
    QImage picture(w, h, QImage::Format_ARGB32);
    picture.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

class GXShaderCalculatorTest : public GXWorkspaceFixture
{
protected:
    // Returns the relative name it was given, so a call can stand directly as the argument of
    // getImage, which looks the name up below the content path.
    QString writeDescription(const QString& relative, const QVariantMap& description)
    {
        const QString file = GXWorkspace::contentPath() + QLatin1Char('/') + relative;
        writeFile(file, *PropertyList::writeXml(description));
        return relative;
    }
};

} // namespace

TEST_F(GXShaderCalculatorTest, ColourBallIsALitDiscOfTheBallsSide)
{
    const QString ball = writeDescription("Shaders/Test/Ball.xml", calculatorColourBall(QColor(20, 20, 20), Qt::white, 0.6, 1.0));
    GXShaderCalculator calculator;
    // Starts with the opposite of the expected answer, so the check fails if getImage leaves the
    // flag untouched.
    bool isPicture = true;
    const CIImage image = calculator.getImage(ball, 0, &isPicture);
    ASSERT_FALSE(image.isEmpty());
    EXPECT_FALSE(isPicture);
    EXPECT_EQ(image.extent(), QRectF(0, 0, 1024, 1024));
    const CIBitmap b = calculatorRender(image);
    // Pixel (2, 2) lies about 720 from the centre at (512, 512), well beyond the disc's radius of
    // 512.
    EXPECT_EQ(b.pixel(2, 2)[3], 0.0f);          // outside the disc
    EXPECT_NEAR(b.pixel(512, 512)[3], 1.0, 1e-6); // inside
}

// The main highlight's brightest point lies cos(elevation) × radius from the
// centre in the azimuth's direction (clockwise from the top); "rotate" π/2
// turns it a quarter clockwise.
TEST_F(GXShaderCalculatorTest, MainHighlightPeaksWhereTheContractPlacesIt)
{
    const struct
    {
        // The last case has an elevation above a quarter turn, where the cosine is negative:
        // cos(2.2) is about -0.59, so the peak falls on the far side of the centre from its
        // azimuth.
        double azimuth, elevation, rotate;
    } cases[] = {{0.0, 0.9, 0.0}, {0.6, 1.1, 0.0}, {std::numbers::pi / 2, 0.7, 0.0}, {4.0, 1.2, 0.0},
                 {0.0, 0.9, std::numbers::pi / 2}, {2.0, 2.2, 0.0}};
    for (const auto& c : cases) {
        QVariantMap d = calculatorColourBall(QColor(10, 10, 10), QColor(200, 200, 200), c.azimuth, c.elevation);
        d.insert("specShine", 8.0);
        d.insert("rotate", c.rotate);
        const QString ball = writeDescription("Shaders/Test/Peak.xml", d);
        GXShaderCalculator calculator;
        // A coefficient of 1 gives a side of 256; without this call the side is 1024, as in the
        // test before. The expected positions below therefore use a centre and radius of 128.
        calculator.setKoeffBallSize(1);
        const CIImage image = calculator.getImage(ball, 0);
        ASSERT_EQ(image.extent(), QRectF(0, 0, 256, 256));
        const QPointF peak = calculatorPeak(calculatorRender(image));
        const double a = c.azimuth + c.rotate;
        // Rows count upwards, so the top of the ball is at high y. Azimuth 0 with elevation 0.9
        // gives 0.62 × 128 ≈ 79.6 and a peak at (128, 207.6); a rotation of π/2 moves it to
        // (207.6, 128).
        const QPointF expected(128 + std::cos(c.elevation) * 128 * std::sin(a),
                               128 + std::cos(c.elevation) * 128 * std::cos(a));
        // Two pixels of slack are allowed, since the peak found is a pixel centre and the expected
        // point can lie between pixels.
        EXPECT_LE(std::hypot(peak.x() - expected.x(), peak.y() - expected.y()), 2.0)
            << c.azimuth << " " << c.elevation << " " << c.rotate << ": (" << peak.x() << ", " << peak.y() << ")";
    }
}

TEST_F(GXShaderCalculatorTest, HighlightsApplyInOrderUnlessSwitchedOff)
{
    GXShaderCalculator calculator;
    calculator.setKoeffBallSize(1);
    const QVariantMap plain = calculatorColourBall(QColor(30, 60, 90), Qt::white, 0.6, 1.0);
    // The ball without highlights is the reference: a highlight that is off or black must leave it
    // unchanged, a lit white one must not.
    const CIImage main = calculator.getImage(writeDescription("Shaders/Test/Plain.xml", plain), 0);

    const struct
    {
        const char* name;
        QVariantList highlights;
        bool same;
    } cases[] = {
        {"switched off", {calculatorHighlight(Qt::white, 3.0, 0.8, 0)}, true},
        {"black", {calculatorHighlight(Qt::black, 3.0, 0.8)}, true},
        {"on without the key", {calculatorHighlight(Qt::white, 3.0, 0.8)}, false},
        {"on", {calculatorHighlight(Qt::white, 3.0, 0.8, 1)}, false},
    };
    for (const auto& c : cases) {
        QVariantMap d = plain;
        d.insert("miniSpecular", c.highlights);
        // Every case overwrites the same file and uses the same calculator, so the file has to be
        // read anew on each call. An image kept by name would make the third case equal the
        // reference and fail.
        const CIImage image = calculator.getImage(writeDescription("Shaders/Test/H.xml", d), 0);
        EXPECT_EQ(calculatorSamePixels(image, main), c.same) << c.name;
    }
}

// Without highlights the ball is the main highlight pass over the diffuse
// pass over the ball-coloured disc, each pass one light of the lighting
// filter with the file's values.
TEST_F(GXShaderCalculatorTest, WithoutHighlightsTheBallIsTheMainPass)
{
    // The diffuse values differ from those of the main highlight and the rotation is not zero, so
    // swapped settings or a dropped rotation would change the pixels.
    QVariantMap d = calculatorColourBall(QColor(40, 90, 160), QColor(250, 240, 200), 0.9, 1.1);
    d.insert("diffuseSpot", 0.7);
    d.insert("diffiseShine", 0.6);
    d.insert("colorDiffuse", SequentialArchive::archivedDataWithColor(QColor(120, 60, 200)));
    d.insert("rotate", 0.4);
    GXShaderCalculator calculator;
    calculator.setKoeffBallSize(1);
    const CIImage ball = calculator.getImage(writeDescription("Shaders/Test/Passes.xml", d), 0);

    GXCircleCreatorFilter circle;
    // The disc's size has to match the 256 side that the coefficient of 1 gives, or the extents
    // would differ before any pixel is compared.
    circle.setValue(QVariant(256.0), GXCircleCreatorFilter::sizeKey);
    circle.setValue(QVariant::fromValue(ColorAdditions::ciColor(QColor(40, 90, 160))), GXCircleCreatorFilter::colorKey);
    CustomShaderFilter light;
    const auto pass = [&light](const CIImage& input, const QColor& colour, double shine, double spot) {
        // One filter object serves both passes, so it is reset first and nothing set for the
        // diffuse pass can carry over into the main one.
        light.setDefaults();
        light.setValue(QVariant::fromValue(input), kCIInputImageKey);
        light.setValue(QVariant::fromValue(ColorAdditions::ciColor(colour)), CustomShaderFilter::inputColorKey);
        // The ball's azimuth 0.9 plus its rotation 0.4; both passes use the same direction.
        light.setValue(0.9 + 0.4, GXSpecularFilterNew::azimuthKey);
        light.setValue(1.1, GXSpecularFilterNew::elevationKey);
        light.setValue(shine, GXSpecularFilterNew::specShineKey);
        light.setValue(spot, GXSpecularFilterNew::spotKey);
        light.setValue(0.0, GXSpecularFilterNew::borderKey);
        return light.outputImage();
    };
    // The order matters: the diffuse result is the input of the main pass, which then uses the
    // helper's specShine 2.0 and specSpot 1.0.
    const CIImage diffuse = pass(circle.outputImage(), QColor(120, 60, 200), 0.6, 0.7);
    const CIImage main = pass(diffuse, QColor(250, 240, 200), 2.0, 1.0);
    EXPECT_TRUE(calculatorSamePixels(ball, main));
    // Guards the comparison above: if the main pass added nothing, the ball would equal the
    // diffuse stage and the match would prove little.
    EXPECT_FALSE(calculatorSamePixels(ball, diffuse));
}

TEST_F(GXShaderCalculatorTest, ShapesSelectTheirKernelsAndOtherNumbersTheBall)
{
    const QString ball = writeDescription("Shaders/Test/S.xml", calculatorColourBall(QColor(40, 40, 40), Qt::white, 0.6, 0.9));
    GXShaderCalculator calculator;
    calculator.setKoeffBallSize(1);
    const CIImage zero = calculator.getImage(ball, 0);
    // No shape has the number 5, so the ball's kernel is used, the same one as for 0.
    const CIImage five = calculator.getImage(ball, 5);
    const CIImage hill = calculator.getImage(ball, 1);
    const CIImage cosine = calculator.getImage(ball, 2);
    // The number passed to the latest getImage call stays with the calculator.
    EXPECT_EQ(calculator.shapeNumber(), 2);
    EXPECT_TRUE(calculatorSamePixels(zero, five));
    EXPECT_FALSE(calculatorSamePixels(zero, hill));
    EXPECT_FALSE(calculatorSamePixels(hill, cosine));
}

TEST_F(GXShaderCalculatorTest, PictureBallsPassSquaresAndSqueezeTheRest)
{
    writeFile(GXWorkspace::contentPath() + "/Shaders/Test/Square.png", calculatorPng(512, 512, Qt::red));
    writeFile(GXWorkspace::contentPath() + "/Shaders/Test/Wide.png", calculatorPng(2000, 1000, Qt::blue));
    GXShaderCalculator calculator;
    bool isPicture = false;
    EXPECT_EQ(calculator.getImage("Shaders/Test/Square.png", 0, &isPicture).extent(), QRectF(0, 0, 512, 512));
    EXPECT_TRUE(isPicture);
    // The side of the result is the shorter side of the picture: 2000 by 1000 becomes 1000 by
    // 1000.
    EXPECT_EQ(calculator.getImage("Shaders/Test/Wide.png", 0).extent(), QRectF(0, 0, 1000, 1000));
    // A plain picture file is drawn as a picture but is no description marked isImage, which is
    // what this question is about.
    EXPECT_FALSE(GXShaderCalculator::isCustomImageForXmlFile("Shaders/Test/Square.png"));

    // Found nowhere: no picture afterwards, "Error in open file".
    core3test::LogCapture log;
    EXPECT_FALSE(calculator.readFile("Shaders/Test/Missing.png"));
    // The calculator still held the wide picture from before, so the failed read has to clear it.
    EXPECT_TRUE(calculator.picture().isNull());
    EXPECT_TRUE(log.messages().join(' ').contains("Error in open file"));
}

TEST_F(GXShaderCalculatorTest, ImageBallsAndMiniaturesComeFromTheirArchives)
{
    // A keyed picture archive written by hand in the platform's layout.
    const QByteArray png = calculatorPng(12, 12, Qt::green);
    // The PlistUid numbers are positions in $objects: 1 is the image, 2 its size, 3 an array
    // holding array 4, which holds the plain 0 at 6 and the bitmap at 7; 5, 8 and 9 are the class
    // records. Inserting an entry shifts all the numbers after it. The bitmap's
    // NSTIFFRepresentation carries PNG bytes, so the decoder must accept that format as well.
    const QVariantMap archive{
        {"$version", 100000},
        {"$archiver", "NSKeyedArchiver"},
        {"$top", QVariantMap{{"root", QVariant::fromValue(PlistUid{1})}}},
        {"$objects",
         QVariantList{"$null",
                      QVariantMap{{"$class", QVariant::fromValue(PlistUid{5})},
                                  {"NSSize", QVariant::fromValue(PlistUid{2})},
                                  {"NSImageFlags", 12582912},
                                  {"NSReps", QVariant::fromValue(PlistUid{3})}},
                      "{12, 12}",
                      QVariantMap{{"$class", QVariant::fromValue(PlistUid{8})},
                                  {"NS.objects", QVariantList{QVariant::fromValue(PlistUid{4})}}},
                      QVariantMap{{"$class", QVariant::fromValue(PlistUid{8})},
                                  {"NS.objects", QVariantList{QVariant::fromValue(PlistUid{6}),
                                                              QVariant::fromValue(PlistUid{7})}}},
                      QVariantMap{{"$classname", "NSImage"}, {"$classes", QVariantList{"NSImage", "NSObject"}}},
                      0,
                      QVariantMap{{"$class", QVariant::fromValue(PlistUid{9})}, {"NSTIFFRepresentation", png}},
                      QVariantMap{{"$classname", "NSArray"}, {"$classes", QVariantList{"NSArray", "NSObject"}}},
                      QVariantMap{{"$classname", "NSBitmapImageRep"},
                                  {"$classes", QVariantList{"NSBitmapImageRep", "NSImageRep", "NSObject"}}}}}};
    const QByteArray keyed = *PropertyList::writeBinary(archive);
    // The same archive serves as the ball's picture and as its miniature, so both readings must
    // give 12 by 12.
    writeDescription("Shaders/Test/Image.xml", {{"isImage", true}, {"imageKeyedData", keyed}, {"miniatureKeyedData", keyed}});
    GXShaderCalculator calculator;
    bool isPicture = false;
    EXPECT_EQ(calculator.getImage("Shaders/Test/Image.xml", 0, &isPicture).extent(), QRectF(0, 0, 12, 12));
    EXPECT_TRUE(isPicture);
    EXPECT_TRUE(GXShaderCalculator::isCustomImageForXmlFile("Shaders/Test/Image.xml"));
    EXPECT_EQ(calculator.getMiniImageForXmlFile("Shaders/Test/Image.xml").size(), QSizeF(12, 12));

    // The old non-keyed archive: a typed stream whose root is an NSImage
    // with its bitmap's TIFF as a byte array.
    QImage tiffPicture(9, 7, QImage::Format_ARGB32);
    tiffPicture.fill(Qt::yellow);
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    tiffPicture.save(&buffer, "TIFF");
    // Header; "@"; the NSImage (class chain NSImage, NSObject) with one
    // "i" value and its representation "@": an NSBitmapImageRep (NSImageRep,
    // NSObject by reference) holding an NSData ("i" length, "[<n>c]" bytes).
    QByteArray old("\x04\x0bstreamtyped\x81\xe8\x03", 16);
    // The byte counts are given explicitly because the pieces contain zero bytes, at which a plain
    // C string would end. A name is preceded by its length, as 7 before NSImage, so changing one
    // means changing that length and the count.
    old += QByteArray("\x84\x01@\x84\x84\x84\x07NSImage\x00\x84\x84\x08NSObject\x00\x85", 28);
    old += QByteArray("\x84\x01i\x00", 4);
    old += QByteArray("\x92\x84\x84\x84\x10NSBitmapImageRep\x00\x84\x84\x0aNSImageRep\x00\x94", 37);
    old += QByteArray("\x92\x84\x84\x84\x06NSData\x00\x94", 13);
    old += QByteArray("\x95\x81", 2); // "i" by reference, then a 16-bit length
    // The low byte comes first: a size of 300, which is 0x12c, is written as 2c 01. Two bytes
    // limit the TIFF to what 16 bits can hold.
    old += char(tiff.size() & 0xff);
    old += char(tiff.size() >> 8);
    // The same length appears again as text in the array's type, so 300 bytes give "[300c]",
    // itself preceded by its own length of 6.
    const QByteArray arrayType = QByteArray("[") + QByteArray::number(tiff.size()) + "c]";
    old += char(0x84);
    old += char(arrayType.size());
    // The three closing bytes end the nested objects from the inside out: the data, the bitmap and
    // the image.
    old += arrayType + tiff + "\x86\x86\x86";
    // The stream is decoded on its own first, so a mistake in the bytes shows up here with the
    // decoder's error and not as an empty miniature below.
    const Result<Image> decoded = ImageArchive::imageFromSequentialArchive(old);
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    EXPECT_EQ(decoded->size(), QSizeF(9, 7));
    // The old archive goes under "miniature", the keyed one above under "miniatureKeyedData"; the
    // same call has to find either.
    writeDescription("Shaders/Test/Old.xml", {{"miniature", old}});
    EXPECT_EQ(calculator.getMiniImageForXmlFile("Shaders/Test/Old.xml").size(), QSizeF(9, 7));
}

// Whatever a file holds, a hostile part reads as no picture, no colour or no
// file, with a warning, and never leaves the roots.
TEST_F(GXShaderCalculatorTest, HostileInputsReadAsNothing)
{
    // A complete, valid picture that compresses to little data, so only its width can be the
    // ground for refusing it.
    QImage wide(100000, 1, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    QByteArray widePng;
    {
        QBuffer buffer(&widePng);
        buffer.open(QIODevice::WriteOnly);
        wide.save(&buffer, "PNG");
    }
    // Builds a keyed archive with a single object at position 1 and its class record at position
    // 2. The record is copied so that the "$class" reference can be added to it.
    const auto keyedWith = [](const QString& className, const QVariantMap& record) {
        QVariantMap own = record;
        own.insert("$class", QVariant::fromValue(PlistUid{2}));
        return *PropertyList::writeBinary(QVariantMap{
            {"$version", 100000},
            {"$archiver", "NSKeyedArchiver"},
            {"$top", QVariantMap{{"root", QVariant::fromValue(PlistUid{1})}}},
            {"$objects", QVariantList{"$null", own,
                                      QVariantMap{{"$classname", className},
                                                  {"$classes", QVariantList{className, "NSObject"}}}}}});
    };
    const struct
    {
        const char* name;
        QByteArray data;
    } pictures[] = {
        {"another class", keyedWith("NSURL", {{"NS.relative", "file:///etc/passwd"}})},
        {"huge declared size", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\x7f\xff\xff\xff\x7f\xff\xff\xff\x08\x06\0\0\0", 33)},
        {"100,000 pixels wide", widePng},
        {"another class in an old archive", QByteArray("\x04\x0bstreamtyped\x81\xe8\x03\x84\x01@\x84\x84\x84\x07NSImage\x00\x84\x84\x08NSObject\x00\x85\x92\x84\x84\x84\x05NSURL\x00\x94\x86\x86", 58)},
        {"truncated old archive", QByteArray("\x04\x0bstreamtyped\x81\xe8\x03\x84\x01@\x84\x84\x84\x07NSImage\x00\x84", 28)},
        {"not an archive", QByteArray("garbage")},
    };
    GXShaderCalculator calculator;
    for (const auto& c : pictures) {
        EXPECT_FALSE(ImageArchive::imageFromArchive(c.data)) << c.name;
        // The bytes stand in for both the ball's picture and its miniature, so one file covers the
        // two ways of reading them.
        writeDescription("Shaders/Test/Bad.xml", {{"isImage", true}, {"imageKeyedData", c.data}, {"miniature", c.data}});
        // A fresh capture for each case, so a warning from an earlier one cannot satisfy the check
        // at the end of the loop.
        core3test::LogCapture log;
        EXPECT_TRUE(calculator.getMiniImageForXmlFile("Shaders/Test/Bad.xml").isNull()) << c.name;
        // Starts as true, so the flag must actually be written as false.
        bool isPicture = true;
        // The picture is refused; the description reads as the colour ball it describes.
        calculator.getImage("Shaders/Test/Bad.xml", 0, &isPicture);
        EXPECT_FALSE(isPicture) << c.name;
        EXPECT_FALSE(log.messages().isEmpty()) << c.name;
    }
    // A colour that is no colour archive reads as none: the fallback green.
    QVariantMap badColour = calculatorColourBall(Qt::red, Qt::white, 0, 1);
    // The bytes begin like an archive and stop before any colour. The ball was red, so green can
    // only come from the fallback.
    badColour.insert("colorBall", QByteArray("\x04\x0bstreamtyped\x81", 15));
    calculator.getImage(writeDescription("Shaders/Test/BadColour.xml", badColour), 0);
    EXPECT_EQ(calculator.ballColor(), QColor::fromRgbF(0, 1, 0));

    // Names that leave the roots.
    const QString outside = path("outside");
    // The file outside is a well-formed ball, so a refusal must be due to where it lies and not to
    // what it holds.
    writeFile(outside + "/x.xml", *PropertyList::writeXml(calculatorColourBall(Qt::red, Qt::white, 0, 1)));
    // The link is created inside this folder, which therefore has to exist first.
    QDir().mkpath(GXWorkspace::contentPath() + "/Shaders/Test");
    ASSERT_TRUE(QFile::link(outside + "/x.xml", GXWorkspace::contentPath() + "/Shaders/Test/Link.xml"));
    // The names leave in different ways: by climbing at the start, by climbing in the middle, by
    // an absolute path, and through a link whose own name lies inside the content folder while its
    // target does not.
    const char* names[] = {"../x.xml", "Shaders/../../outside/x.xml", "/etc/passwd.xml", "Shaders/Test/Link.xml"};
    for (const char* name : names) {
        core3test::LogCapture log;
        EXPECT_TRUE(calculator.getImage(QString::fromLatin1(name), 0).isEmpty()) << name;
        EXPECT_FALSE(calculator.readFile(QString::fromLatin1(name))) << name;
        EXPECT_TRUE(log.messages().join(' ').contains("error reading file")) << name;
    }
    // The absolute path of the well-formed file is refused like the others.
    EXPECT_TRUE(calculator.getImage((outside + "/x.xml"), 0).isEmpty());
}

TEST_F(GXShaderCalculatorTest, CircleMasksKeepACentredDisc)
{
    QImage preview(65, 65, QImage::Format_ARGB32_Premultiplied);
    preview.fill(Qt::red);
    const struct
    {
        bool gaps;
        // With gaps the disc leaves one pixel free on each side: (65 - 63) / 2 = 1. Without them
        // it spans the full width from column 0.
        int diameter;
    } cases[] = {{true, 63}, {false, 65}};
    for (const auto& c : cases) {
        const Image masked = GXShaderCalculator::applyCircleMask(Image::imageWithQImage(preview), c.gaps);
        const QImage pixels = masked.toQImage();
        ASSERT_EQ(pixels.size(), QSize(65, 65));
        // Row 32 is the middle of 65, where the disc is widest. The first covered column is kept
        // and the last one moves along: columns 1 to 63 give 63 - 1 + 1 = 63.
        int first = -1, last = -1;
        for (int x = 0; x < 65; ++x)
            if (qAlpha(pixels.pixel(x, 32)) > 0) {
                if (first < 0)
                    first = x;
                last = x;
            }
        EXPECT_EQ(last - first + 1, c.diameter) << c.gaps;
        EXPECT_EQ(first, (65 - c.diameter) / 2) << c.gaps;
        EXPECT_EQ(qAlpha(pixels.pixel(32, 32)), 255);
        // The preview was filled completely, so a transparent corner shows that the mask cut it
        // away.
        EXPECT_EQ(qAlpha(pixels.pixel(0, 0)), 0);
    }
    // An empty image converts to a picture of size zero.
    EXPECT_EQ(GXShaderCalculator::createNSImageForCIImage(CIImage()).size(), QSizeF(0, 0));
}

TEST_F(GXShaderCalculatorTest, PortableFormHasArraysAndBase64Pictures)
{
    // The miniature has no transparent pixels, so any found in the saved preview come from the
    // mask applied while saving.
    QImage mini(65, 65, QImage::Format_ARGB32);
    mini.fill(Qt::red);
    QVariantMap d = calculatorColourBall(QColor::fromRgbF(0.25, 0.5, 0.75), Qt::white, 0.6, 1.0);
    d.insert("miniSpecular", QVariantList{calculatorHighlight(Qt::white, 1.0, 1.0)});
    d.insert("miniatureKeyedData", *ImageArchive::keyedArchiveWithImage(Image::imageWithQImage(mini)));
    const struct
    {
        const char* file;
        // The expected first column depends on the file's name alone, since both cases save the
        // same dictionary: "1stWindow.xml" gets the disc with gaps, starting at column 1, the
        // other the full disc.
        int firstOpaque;
    } cases[] = {{"Ball.xml", 0}, {"1stWindow.xml", 1}};
    for (const auto& c : cases) {
        // Nothing in this test creates the two folders, so saving has to make them.
        const QString target = path(QStringLiteral("portable/deeper/") + c.file);
        ASSERT_TRUE(GXShaderCalculator::saveShaderDictionary(d, target));
        const QVariantMap written = PropertyList::readFile(target)->toMap();
        const QVariantList ball = written.value("colorBall").toList();
        ASSERT_EQ(ball.size(), 4);
        // The tolerance covers QColor's 16 bits per channel: 0.25 is held as 16384 / 65535, about
        // 0.250004.
        EXPECT_NEAR(ball.at(0).toDouble(), 0.25, 1e-4);
        EXPECT_NEAR(ball.at(2).toDouble(), 0.75, 1e-4);
        EXPECT_FLOAT_EQ(ball.at(3).toFloat(), 1.0f);
        // Colours inside the highlights are converted too, not just those at the top level.
        EXPECT_EQ(written.value("miniSpecular").toList().at(0).toMap().value("color").toList().size(), 4);
        const QString text = written.value("miniatureKeyedData").toString();
        const QStringList lines = text.split("\r\n");
        // With more than one line the first must be full, which makes its length of 64 a fair test
        // of the wrapping.
        ASSERT_GT(lines.size(), 1);
        EXPECT_EQ(lines.first().size(), 64);
        // fromBase64 skips characters outside its alphabet by default, so the line breaks need not
        // be removed first.
        const QImage preview = QImage::fromData(QByteArray::fromBase64(text.toLatin1()), "PNG");
        ASSERT_EQ(preview.size(), QSize(65, 65));
        int first = -1;
        for (int x = 0; x < 65 && first < 0; ++x)
            if (qAlpha(preview.pixel(x, 32)) > 0)
                first = x;
        EXPECT_EQ(first, c.firstOpaque) << c.file;
    }
    const QVariantList half = GXShaderCalculator::colorToArray(QColor::fromRgbF(1, 0, 0, 0.5));
    ASSERT_EQ(half.size(), 4);
    EXPECT_EQ(half.at(0).toDouble(), 1.0);
    // The fourth element is the alpha, kept at 0.5 and not multiplied into the red, which stays 1.
    EXPECT_NEAR(half.at(3).toDouble(), 0.5, 1e-4);
}

// Every colour ball the application ships, and its default ball: a
// 65-point miniature and a lit 1024-pixel ball.
TEST(GXShaderCalculatorShippedTest, ShippedBallsRenderAndKeepTheirMiniatures)
{
    // This test does not use the fixture, so it sets up the workspace itself. The folder and the
    // defaults are locals of the test so that they last until the locations are cleared at its
    // end.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults));
    QStringList balls;
    QDirIterator it(GXWorkspace::contentPath() + QStringLiteral("/Shaders"), {QStringLiteral("*.xml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        balls.append(it.next());
    // The default ball lies beside the content folder. cleanPath resolves the "..", so the path no
    // longer begins with the content path, which the loop below relies on.
    balls.append(QDir::cleanPath(GXWorkspace::contentPath() + QStringLiteral("/../DefaultBall.xml")));
    // A lower bound on the count keeps the test from passing with an empty or wrongly located
    // folder.
    EXPECT_GE(balls.size(), 7);
    GXShaderCalculator calculator;
    for (const QString& ball : balls) {
        // The name is the part after the content path and its slash. It stays empty for the
        // default ball, for which only the stored miniature is checked, since getImage is given
        // names relative to the content folder.
        const QString name = ball.startsWith(GXWorkspace::contentPath())
                                 ? ball.mid(GXWorkspace::contentPath().size() + 1)
                                 : QString();
        const Result<QVariant> stored = PropertyList::readFile(ball);
        ASSERT_TRUE(stored) << ball.toStdString();
        const Result<Image> miniature =
            ImageArchive::imageFromKeyedArchive(stored->toMap().value("miniatureKeyedData").toByteArray());
        ASSERT_TRUE(miniature) << ball.toStdString() << ": " << miniature.error().toStdString();
        EXPECT_EQ(miniature->size(), QSizeF(65, 65));
        if (name.isEmpty())
            continue;
        EXPECT_EQ(calculator.getImage(name, 0).extent(), QRectF(0, 0, 1024, 1024)) << name.toStdString();
        EXPECT_FALSE(calculator.getMiniImageForXmlFile(name).isNull()) << name.toStdString();
    }
    GXWorkspace::setLocations({});
}

// A hostile file reads the same in the renderer and in the editor's model:
// one reading of the values for both, with the renderer's cap.
TEST_F(GXShaderCalculatorTest, TheRendererAndTheEditorReadAHostileFileAlike)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The list starts with two entries that are no maps. The loop adds 1000 more, sound ones at
    // even i and ones with a text azimuth and a NaN elevation at odd i, for 1002 in all.
    QVariantList highlights{QStringLiteral("a highlight"), 2.5};
    for (int i = 0; i < 1000; ++i)
        highlights.append(i % 2 == 0 ? calculatorHighlight(Qt::red, i / 1000.0, 1.0)
                                     : QVariantMap{{"azimuth", QStringLiteral("0.5")}, {"elevation", nan}});
    QVariantMap description = calculatorColourBall(Qt::blue, Qt::white, 0.6, 1.0);
    description.insert("azimuth", QStringLiteral("0.5"));
    description.insert("elevation", std::numeric_limits<double>::infinity());
    description.insert("miniSpecular", highlights);
    const QString relative = QStringLiteral("Shaders/Test/Hostile.xml");
    const QString file = GXWorkspace::contentPath() + QLatin1Char('/') + relative;
    // Written in binary because a binary real keeps infinity and NaN as they are.
    writeFile(file, *PropertyList::write(description, PropertyList::Format::Binary));

    core3test::LogCapture log;
    GXShaderCalculator calculator;
    ASSERT_TRUE(calculator.readFile(relative));
    GXCustomShaderModel model;
    // The model takes the full path and the calculator the relative name, but both read the same
    // file.
    ASSERT_TRUE(model.openXMLFile(file));
    // The cap counts entries as they stand in the file, before unusable ones are dropped: of the
    // first 256, the two that are no maps go, leaving 254.
    ASSERT_EQ(calculator.highlights().size(), GXWorkspace::kMaximumShaderHighlights - 2);
    ASSERT_EQ(model.highlights.size(), calculator.highlights().size());
    for (qsizetype i = 0; i < model.highlights.size(); ++i) {
        const QVariantMap drawn = calculator.highlights().at(i).toMap();
        const QVariantMap edited = model.highlights.at(i).toMap();
        for (const char* key : {"azimuth", "elevation"}) {
            // Finiteness needs its own check, because two infinities would compare equal in the
            // next line.
            EXPECT_TRUE(std::isfinite(drawn.value(key).toDouble())) << i << key;
            EXPECT_EQ(drawn.value(key).toDouble(), edited.value(key).toDouble()) << i << key;
        }
    }
    // With the two leading entries dropped, index 1 is the loop's i = 1, the first with a text
    // azimuth.
    EXPECT_EQ(model.highlights.at(1).toMap().value("azimuth").toDouble(), 0.0) << "the text \"0.5\" is no number";
    // The text becomes neither 0.5 nor the model's fallback of 0.6, but 0. The infinite elevation
    // likewise becomes 0 and not 1.5.
    EXPECT_EQ(model.azimuth, 0.0);
    EXPECT_EQ(model.elevation, 0.0);
    // The warnings name what was dropped and replaced.
    const QString logged = log.messages().join(QLatin1Char('\n'));
    EXPECT_TRUE(logged.contains(QLatin1String("only the first 256 of 1002 highlights are read"))) << logged.toStdString();
    EXPECT_TRUE(logged.contains(QLatin1String("\"azimuth\" holds the text \"0.5\""))) << logged.toStdString();
    EXPECT_TRUE(logged.contains(QLatin1String("\"elevation\" holds inf"))) << logged.toStdString();
}
