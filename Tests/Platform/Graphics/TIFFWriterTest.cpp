// TIFF pictures in each of the three compressions, read back with the TIFF
// library itself: the compression tag, the size and the pixels.
#include "Platform/Graphics/TIFFWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <vector>

namespace {

// Keeps its zeros and an empty rgba when the file cannot be written or opened, so the failure
// shows up in the caller's comparisons.
struct TiffWriterReadBack
{
    int compression = 0;
    int width = 0;
    int height = 0;
    int samples = 0;
    float xResolution = 0;
    float yResolution = 0;
    std::vector<uint32_t> rgba; // bottom row first, as TIFFReadRGBAImage gives it
};

TiffWriterReadBack tiffWriterReadBack(const QByteArray& data)
{
    // TIFFOpen takes a path, so the bytes go through a file in a folder that is deleted when this
    // function returns.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("picture.tiff"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return {};
    // Closing flushes what QFile still buffers; otherwise the library could open a file that is
    // not complete yet.
    file.close();
    TiffWriterReadBack back;
    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
    if (!tiff)
        return back;
    // TIFFGetField writes through untyped pointers, so the variables must have the widths the
    // library stores: 16 bits for compression and samples, 32 for the sizes, float for the
    // resolutions.
    uint16_t compression = 0;
    uint16_t samples = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &back.xResolution);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &back.yResolution);
    back.compression = compression;
    back.samples = samples;
    back.width = int(width);
    back.height = int(height);
    back.rgba.resize(size_t(width) * height);
    // A failed read empties rgba, so the caller's size check fails instead of blank pixels being
    // compared.
    if (TIFFReadRGBAImage(tiff, width, height, back.rgba.data(), 0) != 1)
        back.rgba.clear();
    TIFFClose(tiff);
    return back;
}

} // namespace

TEST(TIFFWriter, EachCompressionReachesTheFileAndKeepsThePixels)
{
    QImage image(37, 21, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, x < 20 ? qRgba(200, 40, 10, 255) : qRgba(0, 0, 0, 0));
    // One opaque pixel in the transparent part, close to the top: rows written upside down or
    // shifted would move it away from (30, 3).
    image.setPixel(30, 3, qRgba(10, 220, 90, 255));
    for (const int compression : {TIFFWriter::compressionNone, TIFFWriter::compressionLZW,
                                  TIFFWriter::compressionPackBits}) {
        SCOPED_TRACE(compression);
        const Result<QByteArray> data = TIFFWriter::encode(image, compression);
        ASSERT_TRUE(data) << data.error().toStdString();
        const TiffWriterReadBack back = tiffWriterReadBack(*data);
        EXPECT_EQ(back.compression, compression);
        EXPECT_EQ(back.samples, 4);
        // These three end the test on a mismatch because at() below indexes with the fixed size
        // and no bounds check.
        ASSERT_EQ(back.width, 37);
        ASSERT_EQ(back.height, 21);
        ASSERT_EQ(back.rgba.size(), size_t(37 * 21));
        // Turns a row counted from the top into one counted from the bottom: (30, 3) is in row 17,
        // at index 17 * 37 + 30 = 659.
        auto at = [&](int x, int y) { return back.rgba[size_t(20 - y) * 37 + size_t(x)]; };
        EXPECT_EQ(TIFFGetR(at(5, 5)), 200u);
        EXPECT_EQ(TIFFGetG(at(5, 5)), 40u);
        EXPECT_EQ(TIFFGetA(at(5, 5)), 255u);
        EXPECT_EQ(TIFFGetA(at(25, 10)), 0u);
        EXPECT_EQ(TIFFGetG(at(30, 3)), 220u);
    }
}

TEST(TIFFWriter, OpaquePicturesHaveThreeSamplesAndBadInputIsRefused)
{
    QImage opaque(8, 8, QImage::Format_RGB32);
    opaque.fill(qRgb(1, 2, 3));
    opaque.setDotsPerMeterX(11811); // 300 dpi
    opaque.setDotsPerMeterY(11811);
    const Result<QByteArray> data = TIFFWriter::encode(opaque, TIFFWriter::compressionPackBits);
    ASSERT_TRUE(data);
    EXPECT_EQ(tiffWriterReadBack(*data).samples, 3);
    // Read through Qt this time, which needs its TIFF image plugin at run time.
    const QImage read = QImage::fromData(*data, "TIFF");
    EXPECT_EQ(read.pixel(4, 4), qRgb(1, 2, 3));
    // 11811 dots per metre are 299.9994 dpi, hence a tolerance instead of equality.
    EXPECT_NEAR(read.dotsPerMeterX() * 0.0254, 300.0, 0.5);

    // An unknown compression value and a null image both give an error result, not an empty file.
    EXPECT_FALSE(TIFFWriter::encode(opaque, 7));
    EXPECT_FALSE(TIFFWriter::encode(QImage(), TIFFWriter::compressionNone));
}

TEST(TIFFWriter, AGivenResolutionIsWrittenExactly)
{
    // Dots per metre are whole numbers: 144 dpi is 5669 of them, 143.99 dpi.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(qRgb(9, 9, 9));
    // Differs from every expected value below, so a writer that took the image's own resolution
    // over the given one would fail. The last case also shows that an unusable size gives 72, not
    // the image's 143.99.
    image.setDotsPerMeterX(5669);
    image.setDotsPerMeterY(5669);
    const struct
    {
        QSizeF given;
        float x;
        float y;
    } cases[] = {
        {QSizeF(144, 144), 144.0f, 144.0f},
        {QSizeF(300, 150.5), 300.0f, 150.5f},
        // Nothing usable given: what readers assume without a tag.
        {QSizeF(0, -1), 72.0f, 72.0f},
    };
    for (const auto& c : cases) {
        const Result<QByteArray> data = TIFFWriter::encode(image, TIFFWriter::compressionLZW, c.given);
        ASSERT_TRUE(data);
        const TiffWriterReadBack back = tiffWriterReadBack(*data);
        EXPECT_FLOAT_EQ(back.xResolution, c.x) << c.given.width();
        EXPECT_FLOAT_EQ(back.yResolution, c.y) << c.given.height();
    }
}
