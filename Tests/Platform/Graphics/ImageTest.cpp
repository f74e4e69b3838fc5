/*
 * Tests how pictures are loaded, drawn, drawn into, shared, named and matched to a representation.
 * Input is built by the tests themselves, passed through Image or a representation class, and the
 * outcome is judged by sizes, errors and single pixels. The fixture picture is red above blue, so
 * one pixel near the top and one near the bottom tell its orientation. Painters and ImageFocus
 * objects live in inner scopes, so that drawing has ended before the pixels are read. Names and
 * registered representation kinds are reached through static calls and shared by the tests of one
 * process.
 */
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/FlippedCoordinates.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/ImageRepresentationRegistry.h"
#include "Platform/Graphics/PDFImageRep.h"
#include "Platform/Graphics/ImageFixtures.h"

#include <QMimeData>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

using namespace ImageFixtures;

namespace {

QImage transparentCanvas(int w, int h)
{
    QImage canvas(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; without this fill the checks for untouched, transparent
    // areas would read garbage.
    canvas.fill(Qt::transparent);
    return canvas;
}

// Loose enough for JPEG's colour subsampling at a red/blue edge.
bool isRed(QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60 && qAlpha(p) > 250; }
// The alpha bound matters as much as the colour: a half-transparent blue does not count as blue.
bool isBlue(QRgb p) { return qBlue(p) > 200 && qGreen(p) < 60 && qRed(p) < 60 && qAlpha(p) > 250; }

} // namespace

TEST(Image, ReadsPngJpegAndPdfFilesIntoTheirRepresentations)
{
    QTemporaryDir dir;
    const QImage picture = redOverBlue(16, 12);
    ASSERT_TRUE(writeFile(dir.filePath("a.png"), encoded(picture, "png")));
    ASSERT_TRUE(writeFile(dir.filePath("a.jpg"), encoded(picture, "jpeg", 100)));
    ASSERT_TRUE(writeFile(dir.filePath("a.pdf"), pdfWithRedTopLeft(QSizeF(200, 100))));
    // A JPEG that calls itself PNG is read as what its bytes are.
    ASSERT_TRUE(writeFile(dir.filePath("mislabelled.png"), encoded(picture, "jpeg", 100)));

    struct Case
    {
        const char* file;
        QString className;
        QSizeF size;
    };
    const std::vector<Case> cases = {
        {"a.png", BitmapImageRep::kClassName, QSizeF(16, 12)},
        {"a.jpg", BitmapImageRep::kClassName, QSizeF(16, 12)},
        {"mislabelled.png", BitmapImageRep::kClassName, QSizeF(16, 12)},
        {"a.pdf", PDFImageRep::kClassName, QSizeF(200, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Result<Image> image = Image::imageWithContentsOfFile(dir.filePath(c.file));
        ASSERT_TRUE(image) << image.error().toStdString();
        // Fatal on failure, because the next line calls front(), which is undefined on an empty
        // list.
        ASSERT_EQ(image->representations().size(), 1u);
        EXPECT_EQ(image->representations().front()->className(), c.className);
        EXPECT_NEAR(image->size().width(), c.size.width(), 0.5);
        EXPECT_NEAR(image->size().height(), c.size.height(), 0.5);
        // Upright: the top of the picture is red whatever its kind.
        const QImage pixels = image->toQImage();
        ASSERT_FALSE(pixels.isNull());
        // Pixel (1, 1) is red in each case: the 16 × 12 pictures are red in rows 0 to 5, and the
        // PDF has its 20-point square in that corner.
        EXPECT_TRUE(isRed(pixels.pixel(1, 1))) << std::hex << pixels.pixel(1, 1);
    }
    // PNG is lossless, so its pixels can be compared exactly; the JPEG cases above only get the
    // tolerant colour check.
    const Image png = Image::imageWithContentsOfFile(dir.filePath("a.png")).value();
    const QImage read = png.firstBitmapRep()->pixels();
    ASSERT_EQ(read.size(), picture.size());
    for (int y = 0; y < read.height(); ++y)
        for (int x = 0; x < read.width(); ++x)
            ASSERT_EQ(read.pixel(x, y), picture.pixel(x, y)) << x << "," << y;
}

TEST(Image, PdfPageRendersSharpAndTransparentWhereEmpty)
{
    const Result<Image> image = Image::imageWithData(pdfWithRedTopLeft(QSizeF(200, 100)));
    ASSERT_TRUE(image) << image.error().toStdString();
    EXPECT_TRUE(image->representations().front()->isVector());
    // Drawn at twice its size, the 20-point square covers 40 pixels.
    QImage canvas = transparentCanvas(400, 200);
    {
        QPainter painter(&canvas);
        ASSERT_TRUE(image->drawInRect(painter, QRectF(0, 0, 400, 200)));
    }
    // The edge of the square lies at pixel 40. Probing at 38 and 42 leaves two pixels for a
    // blended edge, yet a page first rendered small and then enlarged would blur into this range.
    EXPECT_TRUE(isRed(canvas.pixel(38, 38)));
    EXPECT_FALSE(isRed(canvas.pixel(42, 42)));
    // Nothing is painted here on the page, so the canvas must show through; a renderer that lays
    // down white paper first would give alpha 255.
    EXPECT_EQ(qAlpha(canvas.pixel(300, 150)), 0);
}

TEST(Image, RefusesHostileAndBrokenInput)
{
    QTemporaryDir dir;
    const QByteArray png = encoded(redOverBlue(64, 64), "png");
    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* errorPart;
    };
    // Each case pairs the bytes with a text its error message must contain. The first PNG is tiny
    // as a file but declares 100000 × 100000 pixels, which at 4 bytes each would need 40 GB, so it
    // has to be refused from the declared size, before any allocation.
    const std::vector<Case> cases = {
        {"huge.png", pngDeclaring(100000, 100000), "too large"},
        // Refused by the decoder's own limit before ours sees a size.
        {"wide.png", pngDeclaring(2000000, 1), ""},
        {"truncated.png", png.left(png.size() / 2), ""},
        {"garbage.png", QByteArray(300, 'x'), ""},
        {"empty.png", QByteArray(), ""},
        {"header-only.pdf", QByteArray("%PDF-1.4\n%%EOF\n"), ""},
        {"huge-page.pdf", pdfWithHugePage(), "page size"},
        {"picture.eps", QByteArray("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n"), "PostScript"},
        {"unknown.xyz", QByteArray("hello"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(dir.filePath(c.name), c.bytes));
        const Result<Image> fromFile = Image::imageWithContentsOfFile(dir.filePath(c.name));
        ASSERT_FALSE(fromFile);
        EXPECT_FALSE(fromFile.error().isEmpty());
        EXPECT_TRUE(fromFile.error().contains(QLatin1String(c.errorPart))) << fromFile.error().toStdString();
        // The same bytes must also fail without a file name, where no extension can help to tell
        // the format.
        EXPECT_FALSE(Image::imageWithData(c.bytes));
    }
    EXPECT_TRUE(Image::imageWithData("%!PS-Adobe-3.0 EPSF-3.0\n").error().contains(QLatin1String("PostScript")));
    EXPECT_FALSE(Image::imageWithContentsOfFile(dir.filePath("missing.png")));
    // A directory exists but is no readable file, so it must give an error like the missing file
    // above.
    EXPECT_FALSE(Image::imageWithContentsOfFile(dir.path()));
}

TEST(Image, DrawsUprightOrAsItIsByThePaintersOrientation)
{
    const Image image = Image::imageWithQImage(redOverBlue(4, 4));
    struct Case
    {
        const char* what;
        bool modelPainter; // y up, as FlippedCoordinates sets it up
        bool respectFlipped;
        bool topIsRed;
    };
    // With a y-up painter the picture is upright whatever respectFlipped says. The flag matters
    // only when y points down: set, it keeps the picture upright; unset, the picture comes out
    // upside down.
    const std::vector<Case> cases = {
        {"y-up painter", true, true, true},
        {"y-up painter, plain", true, false, true},
        {"y-down painter, respecting", false, true, true},
        {"y-down painter, plain", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage canvas = transparentCanvas(8, 8);
        {
            QPainter painter(&canvas);
            if (c.modelPainter)
                FlippedCoordinates::setUpPainter(painter, 8);
            EXPECT_EQ(Image::isFlippedPainter(painter), !c.modelPainter);
            // The 4 × 4 target is centred on the 8 × 8 canvas, so it covers rows 2 to 5 whether y
            // points up or down (8 - 2 - 4 = 2), and the same pixels can be probed in all cases.
            ASSERT_TRUE(image.drawInRect(painter, QRectF(2, 2, 4, 4), QRectF(), QPainter::CompositionMode_SourceOver,
                                         1.0, c.respectFlipped));
        }
        // Row 2 is the first row of the target and row 5 the last. In the upside-down case row 2
        // is blue and row 5 red, so both checks expect false.
        EXPECT_EQ(isRed(canvas.pixel(3, 2)), c.topIsRed);
        EXPECT_EQ(isBlue(canvas.pixel(3, 5)), c.topIsRed);
        EXPECT_EQ(qAlpha(canvas.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(canvas.pixel(7, 7)), 0);
    }
}

TEST(Image, DrawsAPartOfThePictureWithOperationAndFraction)
{
    const Image image = Image::imageWithQImage(redOverBlue(4, 4));
    QImage canvas = transparentCanvas(4, 4);
    {
        QPainter painter(&canvas);
        FlippedCoordinates::setUpPainter(painter, 4);
        // The upper half of the picture (y up: from y = 2) stretched over the canvas.
        ASSERT_TRUE(image.drawInRect(painter, QRectF(0, 0, 4, 4), QRectF(0, 2, 4, 2)));
    }
    // The two red source rows must fill all four canvas rows; a source rectangle measured from the
    // top would pick the blue half instead.
    for (int y = 0; y < 4; ++y)
        EXPECT_TRUE(isRed(canvas.pixel(1, y))) << y;

    QImage faded = transparentCanvas(4, 4);
    {
        QPainter painter(&faded);
        ASSERT_TRUE(image.drawInRect(painter, QRectF(0, 0, 4, 4), QRectF(), QPainter::CompositionMode_SourceOver, 0.5));
    }
    // Half of 255 is 127.5, and the tolerance of 2 absorbs rounding during blending.
    EXPECT_NEAR(qAlpha(faded.pixel(1, 1)), 128, 2);
}

TEST(Image, LockFocusDrawsInPointsWithYUpUnlessFlipped)
{
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped);
        Image image(QSizeF(10, 5));
        image.setFlipped(flipped);
        {
            ImageFocus focus = image.lockFocus();
            ASSERT_TRUE(focus);
            // A strip one point high at y = 0 tells the orientations apart: it lands in the bottom
            // row when y points up and in the top row when the image is flipped.
            focus->fillRect(QRectF(0, 0, 10, 1), Qt::red);
        }
        ASSERT_EQ(image.representations().size(), 1u);
        const QImage pixels = image.firstBitmapRep()->pixels();
        // The image is measured in points, its bitmap in pixels; at a screen scale of 2, 10 × 5
        // points give 20 × 10 pixels.
        EXPECT_EQ(pixels.size(), QSize(10, 5) * Image::screenScale());
        const int filledRow = flipped ? 0 : pixels.height() - 1;
        const int emptyRow = flipped ? pixels.height() - 1 : 0;
        EXPECT_TRUE(isRed(pixels.pixel(5, filledRow)));
        EXPECT_EQ(qAlpha(pixels.pixel(5, emptyRow)), 0);
    }
    // An image without an area has nothing to draw into, so the returned focus must test false;
    // callers have to check it before using the painter.
    EXPECT_FALSE(Image(QSizeF(0, 10)).lockFocus());
    EXPECT_FALSE(Image().lockFocus());
}

TEST(Image, LockFocusForAPaintersDeviceHasItsPixelRatio)
{
    // The ratio of the device the picture is made for, whatever the screen's;
    // a ratio that is not a finite positive number counts as the screen's.
    struct Case { double ratio; double pixelsPerPoint; };
    // NaN needs a case of its own because each ordered comparison with it is false, so a test such
    // as ratio <= 0 would let it through.
    const Case cases[] = {{1.0, 1.0}, {2.0, 2.0}, {0.0, Image::screenScale()}, {-1.0, Image::screenScale()},
                          {std::numeric_limits<double>::quiet_NaN(), Image::screenScale()}};
    for (const Case& c : cases) {
        Image image(QSizeF(10, 5));
        {
            ImageFocus focus = image.lockFocus(c.ratio);
            ASSERT_TRUE(focus) << c.ratio;
            EXPECT_EQ(focus.size(), QSizeF(10, 5));
            focus->fillRect(QRectF(0, 0, 10, 5), Qt::red);
        }
        // The ratio changes only the pixel count: with 2.0 the bitmap is 20 × 10 pixels while the
        // image still measures 10 × 5 points.
        EXPECT_EQ(image.size(), QSizeF(10, 5));
        EXPECT_EQ(image.firstBitmapRep()->pixels().size(), QSize(10, 5) * c.pixelsPerPoint) << c.ratio;
    }
}

TEST(Image, LockFocusOnALoadedPictureDrawsOverIt)
{
    Image image = Image::imageWithData(pdfWithRedTopLeft(QSizeF(40, 40))).value();
    {
        ImageFocus focus = image.lockFocus();
        ASSERT_TRUE(focus);
        focus->fillRect(QRectF(30, 0, 10, 10), Qt::blue); // bottom right, y up
    }
    // One representation remains: the bitmap with the drawing takes the place of the PDF page,
    // whose content must survive in it as the background.
    ASSERT_EQ(image.representations().size(), 1u);
    const QImage pixels = image.toQImage();
    const double s = Image::screenScale();
    EXPECT_TRUE(isRed(pixels.pixel(int(5 * s), int(5 * s))));
    // The blue square spans y 0 to 10 from the bottom of a 40-point page, which is 30 to 40 from
    // the top. Point 35 is its middle, scaled to pixels by s.
    EXPECT_TRUE(isBlue(pixels.pixel(int(35 * s), int(35 * s))));
}

TEST(Image, HandlesShareOnePictureAndCopiesDoNot)
{
    Image a = Image::imageWithQImage(redOverBlue());
    Image b = a;
    // Assigning an Image copies the handle, not the picture, so a size set through b is seen
    // through a.
    b.setSize(QSizeF(40, 40));
    EXPECT_EQ(a.size(), QSizeF(40, 40));
    EXPECT_TRUE(a.isSameImage(b));

    Image c = a.copy();
    EXPECT_FALSE(c.isSameImage(a));
    c.setSize(QSizeF(1, 1));
    // The copy has its own size and its own list of representations; emptying that list must leave
    // the one in a.
    c.removeRepresentation(c.representations().front());
    EXPECT_EQ(a.size(), QSizeF(40, 40));
    EXPECT_EQ(a.representations().size(), 1u);
    EXPECT_TRUE(Image().isNull());
    EXPECT_TRUE(Image().toQImage().isNull());
}

TEST(Image, NamesRegisterPicturesAndStayInsideTheBundle)
{
    Image a = Image::imageWithQImage(redOverBlue());
    Image b = Image::imageWithQImage(redOverBlue());
    ASSERT_TRUE(a.setName(QStringLiteral("test-named-picture")));
    EXPECT_FALSE(b.setName(QStringLiteral("test-named-picture")));
    EXPECT_TRUE(Image::imageNamed(QStringLiteral("test-named-picture")).isSameImage(a));
    // Renaming releases the old name: looking it up then gives a null image, and b, refused a
    // moment ago, can take it.
    ASSERT_TRUE(a.setName(QStringLiteral("test-named-picture-2")));
    EXPECT_TRUE(Image::imageNamed(QStringLiteral("test-named-picture")).isNull());
    EXPECT_TRUE(b.setName(QStringLiteral("test-named-picture")));
    // Gives the names back, since they are shared by the whole process and would otherwise be
    // taken for later users.
    a.setName(QString());
    b.setName(QString());

    EXPECT_TRUE(Image::imageNamed(QStringLiteral("../../../../../../etc/passwd")).isNull());
    EXPECT_TRUE(Image::imageNamed(QStringLiteral("/etc/hostname")).isNull());
    EXPECT_TRUE(Image::imageNamed(QStringLiteral("no-such-picture")).isNull());
}

TEST(Image, BestRepresentationCoversTheDestination)
{
    Image image(QSizeF(10, 10));
    auto small = std::make_shared<BitmapImageRep>(10, 10);
    auto large = std::make_shared<BitmapImageRep>(40, 40);
    image.addRepresentation(small);
    image.addRepresentation(large);
    EXPECT_EQ(image.bestRepresentationForRect(QRectF(0, 0, 10, 10)), small);
    // The smallest bitmap with enough pixels wins. At scale 3 the 10-point rectangle needs 30
    // pixels a side, so 10 is too few and 40 will do.
    EXPECT_EQ(image.bestRepresentationForRect(QRectF(0, 0, 10, 10), QTransform::fromScale(3, 3)), large);
    // At scale 8 it needs 80 pixels, which neither bitmap has, so the larger one is the fallback
    // until a vector representation joins below.
    EXPECT_EQ(image.bestRepresentationForRect(QRectF(0, 0, 10, 10), QTransform::fromScale(8, 8)), large);
    auto pdf = PDFImageRep::imageRepWithData(pdfWithRedTopLeft(QSizeF(10, 10))).value();
    image.addRepresentation(pdf);
    EXPECT_EQ(image.bestRepresentationForRect(QRectF(0, 0, 10, 10), QTransform::fromScale(8, 8)), pdf);
}

TEST(ImageRepresentationRegistry, RegisteredKindsAreFoundByTypeDataAndPasteboard)
{
    // A made-up kind: its bytes start with "TESTREP", its files end in .tst.
    class TestRep : public ImageRepresentation
    {
    public:
        QString className() const override { return QStringLiteral("TestRep"); }
        bool drawInRect(QPainter& painter, const QRectF& rect) const override
        {
            painter.fillRect(rect, Qt::green);
            return true;
        }
        std::shared_ptr<ImageRepresentation> clone() const override { return std::make_shared<TestRep>(*this); }
    };
    ImageRepresentationKind kind;
    kind.className = QStringLiteral("TestRep");
    kind.fileTypes = {QStringLiteral("TST")};
    kind.pasteboardTypes = {QStringLiteral("application/x-test-rep")};
    kind.canInitWithData = [](const QByteArray& data) { return data.startsWith("TESTREP"); };
    kind.fromData = [](const QByteArray&) -> Result<std::shared_ptr<ImageRepresentation>> {
        auto rep = std::make_shared<TestRep>();
        rep->setSize(QSizeF(3, 2));
        return std::shared_ptr<ImageRepresentation>(rep);
    };
    kind.canInitWithPasteboard = [](const QMimeData& p) { return p.hasFormat(QStringLiteral("application/x-test-rep")); };
    // The capture copies kind as it stands at this line, so fromData must be set before it;
    // otherwise the copy would hold an empty function.
    kind.fromPasteboard = [kind](const QMimeData& p) { return kind.fromData(p.data(QStringLiteral("application/x-test-rep"))); };
    ImageRepresentationRegistry::registerKind(kind);
    ImageRepresentationRegistry::registerKind(kind); // a second registration replaces the first

    int count = 0;
    for (const auto& k : ImageRepresentationRegistry::kinds())
        count += k.className == QLatin1String("TestRep");
    EXPECT_EQ(count, 1);
    // The type was registered as "TST" but is listed in lower case, and the lookup below ignores
    // case too.
    EXPECT_TRUE(ImageRepresentationRegistry::imageFileTypes().contains(QStringLiteral("tst")));
    ASSERT_TRUE(ImageRepresentationRegistry::kindForFileType(QStringLiteral("TsT")));
    EXPECT_EQ(ImageRepresentationRegistry::kindForFileType(QStringLiteral("png"))->className,
              BitmapImageRep::kClassName);
    EXPECT_EQ(ImageRepresentationRegistry::kindForFileType(QStringLiteral("svg")), nullptr);

    const Result<Image> image = Image::imageWithData("TESTREP and more");
    ASSERT_TRUE(image);
    // This size is set only by the fromData function above, so it shows that the bytes were routed
    // to the registered kind.
    EXPECT_EQ(image->size(), QSizeF(3, 2));
    EXPECT_EQ(image->toQImage().pixel(1, 1), qRgba(0, 255, 0, 255));

    QMimeData pasteboard;
    EXPECT_FALSE(Image::canInitWithPasteboard(pasteboard));
    pasteboard.setData(QStringLiteral("application/x-test-rep"), "TESTREP");
    ASSERT_TRUE(Image::canInitWithPasteboard(pasteboard));
    // The registry picks the kind by its pasteboard test, then fromPasteboard hands the stored
    // bytes on to fromData.
    EXPECT_EQ(Image::imageWithPasteboard(pasteboard)->representations().front()->className(), QStringLiteral("TestRep"));

    // Bytes of a real format go to their own kind even if a later kind's
    // weak test would also say yes.
    EXPECT_EQ(ImageRepresentationRegistry::kindForData(encoded(redOverBlue(), "png"))->className,
              BitmapImageRep::kClassName);
    EXPECT_EQ(ImageRepresentationRegistry::kindForData(pdfWithRedTopLeft())->className, PDFImageRep::kClassName);
}

TEST(BitmapImageRep, KeepsItsSizeInPointsInThePixelRatio)
{
    BitmapImageRep rep(200, 100);
    ASSERT_FALSE(rep.isNull());
    EXPECT_EQ(rep.size(), QSizeF(200, 100));
    // The pixels stay as they are and only the ratio changes: 200 pixels over 100 points give 2.0.
    rep.setSize(QSizeF(100, 50));
    EXPECT_DOUBLE_EQ(rep.pixels().devicePixelRatio(), 2.0);
    // Qt-only code (a cache of QImages) gets the size back.
    EXPECT_EQ(Image::imageWithQImage(rep.pixels()).size(), QSizeF(100, 50));
    EXPECT_TRUE(BitmapImageRep(0, 10).isNull());
    // A size that is too large must give a null representation, as an empty one does, and not fail
    // in the constructor; callers check isNull().
    EXPECT_TRUE(BitmapImageRep(100000, 100000).isNull());
}

TEST(BitmapImageRep, KeepsTheFramesOfAnimatedPictures)
{
    const auto rep = BitmapImageRep::imageRepWithData(animatedGif(10));
    ASSERT_TRUE(rep) << rep.error().toStdString();
    EXPECT_EQ(rep.value()->frameCount(), 10);
    EXPECT_FALSE(rep.value()->encodedData().isEmpty());
    const auto still = BitmapImageRep::imageRepWithData(encoded(redOverBlue(), "png"));
    // A still picture counts as one frame, not zero.
    EXPECT_EQ(still.value()->frameCount(), 1);
}
