// The export types of Save To: names, the export scale, and the data written
// for the archive, pictures, PDF and EPS.
#include "Sources/Core3/Document/GX3DocumentExport.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/PDFDocument.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/TestWorkspace.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

using namespace GX3DocumentExport;

// One document with a single rectangle, which the tests export through dataOfType(). Settings such
// as the export size live in the workspace and not in the document, so a test sets them before it
// asks for data.
class GX3DocumentExportTest : public OwnContainerTest
{
protected:
    void SetUp() override
    {
        OwnContainerTest::SetUp();
        // The layer covers x from 100 to 300 and y from 50 to 150, with y counted upwards. Its
        // centre (200, 100) is therefore row 300 - 100 = 200 of a picture, which is why the tests
        // probe pixel (200, 200).
        document.addLayer(core3test::rectangleLayer(QRectF(100, 50, 200, 100)));
    }

    GX3Document document;
};

TEST(GX3DocumentExportNames, ShortNamesGiveTypes)
{
    const struct
    {
        const char* name;
        QString type;
    } cases[] = {
        {"tiff", typeTIFF}, {"JPG", typeJPEG}, {"jpg", typeJPEG}, {"Png", typePNG}, {"gif", typeGIF},
        {"pdf", typePDF},   {"EPS", typeEPS},  {"bmp", typeDocument}, {"", typeDocument}, {"jpeg", typeDocument},
    };
    // Case does not count, but the spelling does: "jpg" is known and "jpeg" is not. An unknown or
    // empty name falls back to the document type and is no error.
    for (const auto& c : cases)
        EXPECT_EQ(documentExportTypeForName(QString::fromLatin1(c.name)), c.type) << c.name;
}

TEST(GX3DocumentExportNames, ScaleIsTheSmallerRatio)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        QSizeF exportSize;
        double k;
    } cases[] = {
        {{1080, 300}, 1.0}, {{1080, 600}, 2.0}, {{270, 300}, 0.5}, {{0, 0}, 1.0},
        {{inf, 600}, 1.0},  {{nan, 600}, 1.0},  {{-540, -300}, 1.0},
    };
    // For 1080 x 300 the ratios are 2 and 1, so k is 1; for 270 x 300 they are 0.5 and 1, so k is
    // 0.5. A zero, negative or non-finite side gives 1 for the whole size: (inf, 600) does not
    // become the 2 of its height.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(exportScaleFactor(QSizeF(540, 300), c.exportSize), c.k) << c.exportSize.width();
    // A document without width would divide by zero, so it too gets the neutral factor.
    EXPECT_DOUBLE_EQ(exportScaleFactor(QSizeF(0, 300), QSizeF(1080, 600)), 1.0);
}

TEST_F(GX3DocumentExportTest, DocumentTypeIsTheArchive)
{
    const Result<QByteArray> data = dataOfType(document, typeDocument);
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, document.documentData());
}

TEST_F(GX3DocumentExportTest, PNGIsTheDocumentBitmapAtTheSmallerRatio)
{
    // 1080 x 300 for a 540 x 300 design: k = 1, so 72 dpi and 540 x 300 pixels.
    GXWorkspace::setExportDocumentSize(QSizeF(1080, 300));
    const Result<QByteArray> data = dataOfType(document, typePNG);
    ASSERT_TRUE(data) << data.error().toStdString();
    // Both pictures are brought to one pixel format, because images of different formats do not
    // compare as equal.
    const QImage written = QImage::fromData(*data, "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(written.size(), QSize(540, 300));

    // dataOfType() gets the type as an argument. The direct rendering call has none, so the
    // document is told beforehand.
    document.setExportDocumentType(typePNG);
    const QRectF rect(0, 0, 540, 300);
    const QImage own = document.renderImageWithSize(document.size(), 1.0, rect, nullptr, rect)
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(written, own);
    // The layer is drawn (its centre is opaque) and the rest is transparent.
    EXPECT_EQ(qAlpha(written.pixel(200, 200)), 255);
    EXPECT_EQ(qAlpha(written.pixel(10, 10)), 0);
}

TEST_F(GX3DocumentExportTest, GIFHoldsTheDesignOverItsBackground)
{
    // A GIF is transparent only when the preferences ask for it.
    for (const bool transparent : {false, true}) {
        defaults->setBool(transparent, QStringLiteral("GXGifDitherTransparency"));
        const Result<QByteArray> data = dataOfType(document, typeGIF);
        ASSERT_TRUE(data) << data.error().toStdString();
        const QImage written = QImage::fromData(*data, "GIF").convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(written.size(), QSize(540, 300));
        EXPECT_EQ(qAlpha(written.pixel(200, 200)), 255);
        // The corner lies outside the layer. It is clear with the setting on and filled by the
        // background with it off, while the layer's centre is opaque either way.
        EXPECT_EQ(qAlpha(written.pixel(10, 10)), transparent ? 0 : 255);
    }
}

TEST_F(GX3DocumentExportTest, ExportSizeScalesTheResolution)
{
    GXWorkspace::setExportDocumentSize(QSizeF(1080, 900));
    const Result<QByteArray> data = dataOfType(document, typeJPEG);
    ASSERT_TRUE(data);
    // The ratios are 2 and 3. The smaller one wins, so the picture is 1080 x 600 and the 900 asked
    // for is not filled.
    EXPECT_EQ(QImage::fromData(*data, "JPEG").size(), QSize(1080, 600));
}

namespace {

// The density of a JPEG file's JFIF header in dots per inch, or -1.
int exportTestJfifDotsPerInch(const QByteArray& jpeg)
{
    // The literal keeps its closing zero byte, so five bytes are matched. From there, byte 7 is
    // the unit, where 1 means dots per inch, and bytes 8 and 9 are the horizontal density. The
    // size check covers the vertical density after it as well.
    const qsizetype at = jpeg.indexOf(QByteArrayLiteral("JFIF\0"));
    if (at < 0 || at + 12 > jpeg.size() || jpeg[at + 7] != 1)
        return -1;
    // High byte first: 300 is stored as 1 and 44, and 1 * 256 + 44 gives it back. The casts keep a
    // byte above 127, as in 144, from turning negative where char is signed.
    return (uchar(jpeg[at + 8]) << 8) | uchar(jpeg[at + 9]);
}

} // namespace

TEST_F(GX3DocumentExportTest, PicturesStateTheResolutionTheyWereMadeAt)
{
    // The 540 x 300 point design; the resolution read back as its format
    // keeps it: TIFF and PNG through the picture reader, JPEG from its
    // header's whole dots per inch.
    const struct
    {
        QString type;
        quint64 resolution;
        qint64 units;
        QSizeF exportSize;
        // Points times resolution over 72: 540 at 144 dpi gives 1080, 270 at 300 dpi gives 1125,
        // and 540 at 96 dpi gives 720. For the 1000 x 556 box k is 1000 / 540, and 300 times that
        // is 555.6, rounded to 556.
        QSize pixels;
        double dotsPerInch;
    } cases[] = {
        {typeTIFF, 144, 3, QSizeF(540, 300), QSize(1080, 600), 144},
        {typePNG, 144, 3, QSizeF(540, 300), QSize(1080, 600), 144},
        {typeJPEG, 72, 3, QSizeF(540, 300), QSize(540, 300), 72},
        {typeJPEG, 300, 1, QSizeF(270, 150), QSize(1125, 625), 300},
        // No size chosen: the document's size at the chosen resolution.
        {typePNG, 96, 3, QSizeF(), QSize(720, 400), 96},
        // A box of pixels is at 72 dpi whatever resolution is stored.
        {typeTIFF, 300, 2, QSizeF(1000, 556), QSize(1000, 556), 72},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.toStdString() + " " + std::to_string(c.resolution) + " dpi");
        // All three settings outlive a pass of the loop, so each case writes all of them. The
        // resolution is stored per type, the units and the size are not.
        GXWorkspace::setExportResolution(c.resolution, c.type);
        GXWorkspace::setExportUnits(c.units);
        GXWorkspace::setExportDocumentSize(c.exportSize);
        const Result<QByteArray> data = dataOfType(document, c.type);
        ASSERT_TRUE(data) << data.error().toStdString();
        const QImage read = QImage::fromData(*data);
        EXPECT_EQ(read.size(), c.pixels);
        if (c.type == typeJPEG) {
            EXPECT_EQ(exportTestJfifDotsPerInch(*data), int(c.dotsPerInch));
        } else {
            // Qt keeps whole dots per metre. 72 dpi is 2834.6, kept as 2835, which reads back as
            // 72.009. Rounding costs at most 0.0127 dpi, within the tolerance.
            EXPECT_NEAR(read.dotsPerMeterX() * 0.0254, c.dotsPerInch, 0.02);
            EXPECT_NEAR(read.dotsPerMeterY() * 0.0254, c.dotsPerInch, 0.02);
        }
    }
}

TEST_F(GX3DocumentExportTest, VectorPDFHoldsPathsAndNoPicture)
{
    const Result<QByteArray> data = dataOfType(document, typePDF);
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->startsWith("%PDF-"));
    EXPECT_FALSE(data->contains("/Subtype /Image"));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*data);
    file.close();
    const auto pdf = PDFDocument::open(path);
    ASSERT_TRUE(pdf) << pdf.error().toStdString();
    // Read through the PDF reader, because a page's content stream may be compressed and a search
    // of the raw file would then find no operators.
    const Result<QByteArray> contents = (*pdf)->pageContents(1);
    ASSERT_TRUE(contents) << contents.error().toStdString();
    // In a content stream `m` starts a path, `f` fills it and `Do` paints an external object such
    // as an image. The first two must be there and the last must not.
    EXPECT_TRUE(contents->contains(" m\n") || contents->contains(" m ")) << contents->left(400).toStdString();
    EXPECT_TRUE(contents->contains("\nf") || contents->contains(" f"));
    EXPECT_FALSE(contents->contains(" Do"));
}

TEST_F(GX3DocumentExportTest, EPSBeginsWithItsHeaderAndTheExportBox)
{
    GXWorkspace::setExportDocumentSize(QSizeF(1080, 600));
    const Result<QByteArray> data = dataOfType(document, typeEPS);
    ASSERT_TRUE(data);
    // The box is the export size and not the document's 540 x 300, so the scale of 2 has to reach
    // the header too.
    EXPECT_TRUE(data->startsWith("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1080 600\n"))
        << data->left(80).toStdString();
    // A vector fill, by either rule (a fill clipped by the outline fills a
    // rectangle, whose rule does not matter).
    EXPECT_TRUE(data->contains(" f\n") || data->contains(" f*\n"));
    EXPECT_TRUE(data->trimmed().endsWith("%%EOF"));
}

TEST_F(GX3DocumentExportTest, TypesThatCannotBeMadeFail)
{
    // An empty type fails here, although an empty short name maps to the document type: that
    // fallback belongs to the name lookup and not to dataOfType().
    for (const QString& type : {QStringLiteral("public.bmp"), QString()}) {
        const Result<QByteArray> data = dataOfType(document, type);
        ASSERT_FALSE(data);
        EXPECT_TRUE(data.error().contains(QLatin1String("not supported")));
    }
    GX3Document empty;
    // Without an area there is nothing to draw, and the picture, PDF and EPS paths each have to
    // report that as an error.
    empty.setSize(QSizeF(0, 0));
    EXPECT_FALSE(dataOfType(empty, typePNG));
    EXPECT_FALSE(dataOfType(empty, typePDF));
    EXPECT_FALSE(dataOfType(empty, typeEPS));
}
