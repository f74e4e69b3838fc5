/*
 * Checks an SVG image representation from recognising its input to drawing, recolouring and PDF
 * output. Most tests build a small drawing as text, open it through rep(), and then either query
 * it or paint it with drawn() and compare single pixels. The drawing mode and the key colour are
 * state of the representation, so what a test sets stays in force for its later lines. The last
 * test goes through the general Image type and the registry instead, after load() has been called.
 */
#include "Sources/SVG/GXSVGImageRep.h"

#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/ImageRepresentationRegistry.h"
#include "Tests/Support/TestPaths.h"

#include <QBuffer>
#include <QMimeData>
#include <QPainter>
#include <QPdfDocument>
#include <QUrl>
#include <gtest/gtest.h>


namespace {

// The attributes are pasted into the root tag as they are, so a test passes its view box there.
// Left out, the root has no view box and the size has to come from the shapes.
QByteArray svg(const char* body, const char* rootAttributes = "")
{
    return QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" ") + rootAttributes + ">" + body + "</svg>";
}

// A failure to open is recorded against the running test, and the caller then gets null, because
// EXPECT does not stop the test. Input that should be refused goes to imageRepWithData directly.
std::shared_ptr<GXSVGImageRep> rep(const QByteArray& data)
{
    auto made = GXSVGImageRep::imageRepWithData(data);
    EXPECT_TRUE(made.isOk()) << made.error().toStdString();
    return made.isOk() ? made.value() : nullptr;
}

// The representation drawn the Qt way (top edge at the rectangle's top).
QImage drawn(const GXSVGImageRep& representation, int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. The tests read alpha 0 as "nothing drawn here", which
    // works only from a cleared image.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    EXPECT_TRUE(representation.drawInRect(painter, QRectF(0, 0, width, height)));
    painter.end();
    return image;
}

// Red in the file's top-left quarter, blue in its bottom-right one.
const QByteArray kQuarters = svg("<rect width=\"12\" height=\"12\" fill=\"#ff0000\"/>"
                                 "<rect x=\"12\" y=\"12\" width=\"12\" height=\"12\" fill=\"#0000ff\"/>",
                                 "viewBox=\"0 0 24 24\"");

} // namespace

TEST(GXSVGImageRep, RecognisesSVGBytes)
{
    const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    QByteArray late = declaration + QByteArray(1100, ' ') + "<svg/>";
    // 5 + 1018 = 1023 bytes come before the é, so its first byte is the 1024th and its second the
    // 1025th. A 1024-byte prefix therefore ends in half a character and is refused, although the
    // tag stands at the very start.
    QByteArray cut = "<svg>" + QByteArray(1018, 'a') + "\xc3\xa9" + "</svg>"; // é split at byte 1024
    struct Case
    {
        const char* name;
        QByteArray data;
        bool expected;
    };
    // The tag is found in either case, but the bare word svg is not enough. In the late case the
    // tag starts at byte offset 39 + 1100 = 1139.
    const Case cases[] = {
        {"declaration then svg", declaration + "<svg viewBox=\"0 0 1 1\"/>", true},
        {"upper case", "<SVG/>", true},
        {"svg only after 1024 bytes", late, false},
        {"starts with svg only", "svg and nothing more", false},
        {"split character at the cut", cut, false},
        {"not UTF-8", QByteArray("<\xff\xfe svg"), false},
        {"empty", QByteArray(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GXSVGImageRep::canInitWithData(c.data), c.expected) << c.name;
}

TEST(GXSVGImageRep, RecognisesPasteboards)
{
    // The test creates none of these files, so the answers rest on the names in the URLs.
    auto withFiles = [](const QStringList& names) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& name : names)
            urls.append(QUrl::fromLocalFile(QStringLiteral("/tmp/") + name));
        data->setUrls(urls);
        return data;
    };
    EXPECT_FALSE(GXSVGImageRep::canInitWithPasteboard(*withFiles({QStringLiteral("b.png")})));
    // One matching file among several is enough, and it need not be the first. The suffix is
    // compared with its case, so a.SVG is refused below, although upper-case <SVG/> bytes are
    // accepted.
    EXPECT_TRUE(GXSVGImageRep::canInitWithPasteboard(*withFiles({QStringLiteral("b.png"), QStringLiteral("a.svg")})));
    EXPECT_FALSE(GXSVGImageRep::canInitWithPasteboard(*withFiles({QStringLiteral("a.SVG")})));
    QMimeData bytes;
    EXPECT_FALSE(GXSVGImageRep::canInitWithPasteboard(bytes));
    // Raw bytes under the class's own pasteboard type are enough, with no URL present.
    bytes.setData(GXSVGImageRep::kSVGDataPasteboardType, kQuarters);
    EXPECT_TRUE(GXSVGImageRep::canInitWithPasteboard(bytes));
    auto fromPasteboard = GXSVGImageRep::imageRepWithPasteboard(bytes);
    ASSERT_TRUE(fromPasteboard.isOk());
    EXPECT_EQ(fromPasteboard.value()->size(), QSizeF(24, 24));

    EXPECT_EQ(GXSVGImageRep::imageUnfilteredFileTypes(), QStringList{QStringLiteral("svg")});
    EXPECT_EQ(GXSVGImageRep::imageUnfilteredPasteboardTypes().front(), QStringLiteral("SVGDataPasteboardType"));
}

TEST(GXSVGImageRep, SizeAndCacheComeFromTheBox)
{
    const auto square = rep(kQuarters);
    ASSERT_TRUE(square);
    EXPECT_EQ(square->size(), QSizeF(24, 24));
    EXPECT_EQ(square->pixelSize(), QSize(24, 24));
    ASSERT_TRUE(square->cachedRep());
    // The cache has one pixel per unit of the box.
    EXPECT_EQ(square->cachedRep()->pixelSize(), QSize(24, 24));
    EXPECT_TRUE(square->hasAlpha());
    EXPECT_FALSE(square->isOpaque());
    EXPECT_TRUE(square->isVector());
    // Drawing from the cache is the default; a caller has to switch vector drawing on.
    EXPECT_FALSE(square->useVectorDrawing());

    // Without a view box: the shapes' bounds, 10..30 by 5..25.
    const auto bounded = rep(svg("<rect x=\"10\" y=\"5\" width=\"20\" height=\"20\"/>"));
    EXPECT_EQ(bounded->size(), QSizeF(20, 20));

    EXPECT_FALSE(GXSVGImageRep::imageRepWithData("<svg><rect></svg>").isOk());
    EXPECT_FALSE(GXSVGImageRep::imageRepWithData(QByteArray()).isOk());
}

TEST(GXSVGImageRep, HugeBoxesAreRefusedTinyOnesHaveNoCache)
{
    // One huge side is enough for a refusal, as the 1e300 by 1 boxes show. The last box is far
    // more ordinary, 8193 * 8192 = 67,117,056 pixels, and is still refused.
    const char* boxes[] = {"viewBox=\"0 0 1e9 1e9\"", "viewBox=\"0 0 1e300 1\"", "viewBox=\"0 0 1 1e300\"",
                           "viewBox=\"0 0 8193 8192\""};
    for (const char* box : boxes) {
        const auto huge = GXSVGImageRep::imageRepWithData(svg("<rect width=\"10\" height=\"10\"/>", box));
        EXPECT_FALSE(huge.isOk()) << box;
        EXPECT_FALSE(huge.error().isEmpty()) << box;
    }
    // Shapes as large as single precision allows, without a view box.
    EXPECT_FALSE(GXSVGImageRep::imageRepWithData(svg("<rect x=\"-3e38\" width=\"3e38\" height=\"1\"/>")).isOk());
    // The refusal also has to come through when the bytes are opened as a general Image.
    EXPECT_FALSE(Image::imageWithData(svg("", "viewBox=\"0 0 1e9 1e9\"")).isOk());

    // A box under one pixel has no cache and draws nothing, without fault.
    const auto tiny = rep(svg("", "viewBox=\"0 0 0.5 0.5\""));
    ASSERT_TRUE(tiny);
    EXPECT_FALSE(tiny->cachedRep());
    // Just the return value of the drawing call matters here, so the image is not cleared.
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    EXPECT_FALSE(tiny->drawInRect(painter, QRectF(0, 0, 4, 4)));
    // Recolouring has no cache to repaint here and must still return normally.
    tiny->setKeyColor(QColor(Qt::red));
    EXPECT_TRUE(tiny->pdfData().isEmpty());
}

TEST(GXSVGImageRep, DrawsUprightFromCacheOrVectors)
{
    const auto quarters = rep(kQuarters);
    for (bool vector : {false, true}) {
        quarters->setUseVectorDrawing(vector);
        // 24 units on 48 pixels is a scale of 2. Pixel (5, 5) is unit (2.5, 2.5) in the red
        // square, (40, 40) is (20, 20) in the blue one, and (40, 5) is (20, 2.5), where nothing is
        // drawn.
        const QImage image = drawn(*quarters, 48, 48);
        EXPECT_EQ(image.pixel(5, 5), qRgb(255, 0, 0)) << vector;
        EXPECT_EQ(image.pixel(40, 40), qRgb(0, 0, 255)) << vector;
        EXPECT_EQ(qAlpha(image.pixel(40, 5)), 0) << vector;
    }

    // An edge at 1.5 units: the cache, scaled up, keeps its half-covered
    // pixel; the vectors draw the edge sharp at the new scale.
    const auto edge = rep(svg("<rect width=\"1.5\" height=\"4\" fill=\"#000000\"/>", "viewBox=\"0 0 4 4\""));
    edge->setUseVectorDrawing(false);
    // At scale 2 the edge lies at 3, so pixel 2 is fully inside the shape. In the cache it comes
    // from column 1, which is half covered, with alpha near 128. The limit of 200 leaves room for
    // smoothing between columns.
    EXPECT_LT(qAlpha(drawn(*edge, 8, 8).pixel(2, 4)), 200);
    edge->setUseVectorDrawing(true);
    EXPECT_EQ(qAlpha(drawn(*edge, 8, 8).pixel(2, 4)), 255);

    // At a point, at its own size.
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Vector drawing is still on from the loop's last pass. The drawing covers 10 to 34 both ways,
    // so pixel (5, 5) stays clear and (12, 12) is two units into the red square.
    EXPECT_TRUE(quarters->drawAtPoint(painter, QPointF(10, 10)));
    painter.end();
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0);
    EXPECT_EQ(image.pixel(12, 12), qRgb(255, 0, 0));
}

TEST(GXSVGImageRep, KeyColourRecoloursTheCacheAndResetRestoresIt)
{
    const auto keyed = rep(svg("<rect id=\"key\" width=\"12\" height=\"24\" fill=\"#ff0000\"/>"
                               "<rect x=\"12\" width=\"12\" height=\"24\" fill=\"#00ff00\"/>",
                               "viewBox=\"0 0 24 24\""));
    // The deep copy keeps the first pixels, whatever recolouring later does to the cache.
    const QImage original = keyed->cachedRep()->pixels().copy();
    EXPECT_EQ(keyed->keyColor()->rgb(), qRgb(255, 0, 0));

    // Red to blue turns the hue by 2/3. The key shape becomes blue, and the green one goes from
    // 1/3 to 1, which wraps to 0 and gives red.
    keyed->setKeyColor(QColor(Qt::blue));
    EXPECT_EQ(keyed->keyColor()->rgb(), qRgb(0, 0, 255));
    const QImage recoloured = drawn(*keyed, 24, 24);
    EXPECT_EQ(recoloured.pixel(5, 5), qRgb(0, 0, 255));
    EXPECT_EQ(recoloured.pixel(18, 5), qRgb(255, 0, 0));

    // Recolouring a copy leaves the original alone.
    const auto copy = std::static_pointer_cast<GXSVGImageRep>(keyed->clone());
    // If the clone shared its colours or cache with the original, this reset would turn the
    // original red again.
    copy->resetKeyColor();
    EXPECT_EQ(drawn(*keyed, 24, 24).pixel(5, 5), qRgb(0, 0, 255));

    keyed->resetKeyColor();
    EXPECT_EQ(keyed->keyColor()->rgb(), qRgb(255, 0, 0));
    // Comparing whole images shows that the reset repaints the cache and does not merely put the
    // key colour back.
    EXPECT_EQ(keyed->cachedRep()->pixels(), original);
}

TEST(GXSVGImageRep, PdfPageIsTheIntegralBounds)
{
    const auto drawing = rep(svg("<rect width=\"99.5\" height=\"50.2\" fill=\"#ff0000\"/>"));
    QByteArray pdf = drawing->pdfData();
    ASSERT_FALSE(pdf.isEmpty());
    // The buffer reads from pdf and the document reads from the buffer, so the three are declared
    // in that order and destroyed in reverse.
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    // Loading from a device returns no result, so the status is what tells whether it worked.
    ASSERT_EQ(document.status(), QPdfDocument::Status::Ready);
    ASSERT_EQ(document.pageCount(), 1);
    const QSizeF page = document.pagePointSize(0);
    // The sides are rounded up to whole points, 99.5 to 100 and 50.2 to 51.
    EXPECT_NEAR(page.width(), 100, 0.5);
    EXPECT_NEAR(page.height(), 51, 0.5);
    // Making the PDF must leave the drawing mode as it was.
    EXPECT_FALSE(drawing->useVectorDrawing());
    EXPECT_TRUE(rep(svg(""))->pdfData().isEmpty());
}

TEST(GXSVGImageRep, OpensAsAnImageFromDataFilesAndThePasteboard)
{
    // Registers the class, so that the lookup by file type below can find it.
    GXSVGImageRep::load();
    // The registry finds the type in upper case too, unlike the pasteboard check on file names.
    const auto kind = ImageRepresentationRegistry::kindForFileType(QStringLiteral("SVG"));
    ASSERT_TRUE(kind);
    EXPECT_EQ(kind->className, GXSVGImageRep::kClassName);

    Result<Image> fromData = Image::imageWithData(kQuarters);
    ASSERT_TRUE(fromData.isOk()) << fromData.error().toStdString();
    ASSERT_EQ(fromData->representations().size(), 1u);
    EXPECT_EQ(fromData->representations().front()->className(), GXSVGImageRep::kClassName);
    EXPECT_EQ(fromData->size(), QSizeF(24, 24));
    // Drawn upright through the picture type.
    const QImage pixels = fromData->toQImage();
    ASSERT_FALSE(pixels.isNull());
    EXPECT_EQ(pixels.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(pixels.pixel(20, 20), qRgb(0, 0, 255));

    const QString leaf = TestPaths::source(QStringLiteral("Resources/Content/ClipArt/leaf.svg"));
    Result<Image> fromFile = Image::imageWithContentsOfFile(leaf);
    ASSERT_TRUE(fromFile.isOk()) << fromFile.error().toStdString();
    EXPECT_EQ(fromFile->size(), QSizeF(64, 64));

    QMimeData files;
    // A file URL on the pasteboard leads to the file's content, so the size matches the one read
    // from disk.
    files.setUrls({QUrl::fromLocalFile(leaf)});
    EXPECT_TRUE(Image::canInitWithPasteboard(files));
    Result<Image> pasted = Image::imageWithPasteboard(files);
    ASSERT_TRUE(pasted.isOk()) << pasted.error().toStdString();
    EXPECT_EQ(pasted->size(), QSizeF(64, 64));

    // Hostile bytes give an error, not a picture.
    EXPECT_FALSE(Image::imageWithData("<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"a\">]><svg>&a;</svg>")
                     .isOk());
}
