// PNG pictures read back with the toolkit's reader (libpng, which checks the
// chunks' checksums and the compressed stream): the same pixels as the
// toolkit's own writer gives, in every format an export hands over, at the
// fastest and the smallest level.
#include "Platform/Graphics/PNGWriter.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QSemaphore>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

// Every pixel different from its neighbours, with a transparent margin, a
// band of partial alpha and flat runs, over a width that is no multiple of
// sixteen bytes.
QImage pngWriterSample(QImage::Format format)
{
    QImage image(53, 29, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = x < 4 ? 0 : (y < 10 ? 40 + 7 * x : 255);
            image.setPixel(x, y, qRgba((x * 37 + y * 11) & 255, (x * 5 + y * 29) & 255, y > 20 ? 90 : (x * y) & 255, alpha));
        }
    }
    return image.convertToFormat(format);
}

// The picture written by the toolkit and read back: what the file must show.
QImage pngWriterToolkitRoundTrip(const QImage& image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return QImage::fromData(data, "PNG");
}

// The pixels alone (a read picture's colour space is no part of them).
QList<QRgb> pngWriterPixels(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QList<QRgb> pixels;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            pixels.append(argb.pixel(x, y));
    return pixels;
}

int pngWriterColourType(const QByteArray& file)
{
    // Signature (8), the header's length and name (8), width and height (8),
    // bit depth (1), then the colour type.
    return file.size() > 25 ? int(quint8(file.at(25))) : -1;
}

} // namespace

TEST(PNGWriter, KeepsThePixelsOfEveryFormatAtEveryLevel)
{
    const struct
    {
        QImage::Format format;
        int colourType; // 0 grey, 2 RGB, 6 RGBA
        QImage::Format compared;
    } cases[] = {
        {QImage::Format_ARGB32_Premultiplied, 6, QImage::Format_ARGB32},
        {QImage::Format_ARGB32, 6, QImage::Format_ARGB32},
        {QImage::Format_RGBA8888, 6, QImage::Format_ARGB32},
        {QImage::Format_RGB32, 2, QImage::Format_ARGB32},
        {QImage::Format_RGB888, 2, QImage::Format_ARGB32},
        {QImage::Format_Grayscale8, 0, QImage::Format_Grayscale8},
        // 16 bits a channel: the toolkit's writer keeps them.
        {QImage::Format_RGBA64, 6, QImage::Format_RGBA64},
    };
    for (const auto& c : cases) {
        const QImage image = pngWriterSample(c.format);
        const QImage expected = pngWriterToolkitRoundTrip(image).convertToFormat(c.compared);
        ASSERT_FALSE(expected.isNull());
        for (const int level : {PNGWriter::fastestLevel, PNGWriter::defaultLevel, 9}) {
            SCOPED_TRACE(testing::Message() << "format " << int(c.format) << " level " << level);
            const Result<QByteArray> png = PNGWriter::encode(image, level);
            ASSERT_TRUE(png) << png.error().toStdString();
            EXPECT_TRUE(png->startsWith("\x89PNG\r\n\x1a\n"));
            EXPECT_EQ(pngWriterColourType(*png), c.colourType);
            EXPECT_TRUE(png->endsWith(QByteArray("IEND\xae\x42\x60\x82", 8)));
            const QImage read = QImage::fromData(*png, "PNG");
            ASSERT_FALSE(read.isNull());
            EXPECT_EQ(read.convertToFormat(c.compared), expected);
        }
    }
}

TEST(PNGWriter, WritesTheResolutionAndTheColourSpace)
{
    QImage image = pngWriterSample(QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(11811); // 300 dpi
    image.setDotsPerMeterY(5906);  // 150 dpi
    const Result<QByteArray> png = PNGWriter::encode(image);
    ASSERT_TRUE(png);
    const QImage read = QImage::fromData(*png, "PNG");
    EXPECT_EQ(read.dotsPerMeterX(), 11811);
    EXPECT_EQ(read.dotsPerMeterY(), 5906);

    // The colour spaces the imaging engine's pictures carry, and another.
    for (const QColorSpace::NamedColorSpace named : {QColorSpace::SRgb, QColorSpace::SRgbLinear, QColorSpace::DisplayP3}) {
        SCOPED_TRACE(int(named));
        image.setColorSpace(QColorSpace(named));
        const Result<QByteArray> tagged = PNGWriter::encode(image, PNGWriter::fastestLevel);
        ASSERT_TRUE(tagged);
        EXPECT_TRUE(tagged->contains("iCCP"));
        const QImage readTagged = QImage::fromData(*tagged, "PNG");
        EXPECT_EQ(readTagged.colorSpace(), QColorSpace(named));
        EXPECT_EQ(readTagged.colorSpace(), pngWriterToolkitRoundTrip(image).colorSpace());
        EXPECT_EQ(pngWriterPixels(readTagged), pngWriterPixels(read));
    }

    EXPECT_FALSE(PNGWriter::encode(QImage()));
}

TEST(PNGWriter, APictureCompressedInPiecesReadsBackAsOne)
{
    // Several megabytes of rows: compressed in pieces side by side, joined
    // into one stream with one checksum.
    QImage image(1200, 700, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = (x / 40 + y / 30) % 3 == 0 ? 0u : qPremultiply(qRgba(x & 255, y & 255, (x ^ y) & 255, 64 + (x + y) % 192));
    }
    const QImage expected = pngWriterToolkitRoundTrip(image).convertToFormat(QImage::Format_ARGB32);
    for (const int level : {PNGWriter::fastestLevel, PNGWriter::defaultLevel}) {
        SCOPED_TRACE(level);
        const Result<QByteArray> png = PNGWriter::encode(image, level);
        ASSERT_TRUE(png) << png.error().toStdString();
        const QImage read = QImage::fromData(*png, "PNG");
        ASSERT_FALSE(read.isNull());
        EXPECT_EQ(read.convertToFormat(QImage::Format_ARGB32), expected);
    }
}

TEST(PNGWriter, APictureIsWrittenWhileTheSharedPoolIsBusy)
{
    // Every thread of the shared pool held until the picture is written:
    // the writer compresses all its pieces itself rather than wait for a
    // helper that cannot start, and the helpers that start afterwards find
    // nothing left to do.
    QImage image(1500, 900, QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            line[4 * x] = uchar(x * 7 + y);
            line[4 * x + 1] = uchar(y * 3);
            line[4 * x + 2] = uchar(x ^ y);
            line[4 * x + 3] = uchar((x + y) % 4 == 0 ? 0 : 128 + (x & 127));
        }
    }
    const QImage expected = pngWriterToolkitRoundTrip(image).convertToFormat(QImage::Format_ARGB32);

    QThreadPool* pool = QThreadPool::globalInstance();
    QSemaphore started;
    QSemaphore release;
    const int holders = pool->maxThreadCount();
    for (int i = 0; i < holders; ++i) {
        pool->start([&] {
            started.release();
            release.acquire();
        });
    }
    ASSERT_TRUE(started.tryAcquire(holders, 30000));
    const Result<QByteArray> png = PNGWriter::encode(image, PNGWriter::fastestLevel);
    release.release(holders);
    pool->waitForDone();

    ASSERT_TRUE(png) << png.error().toStdString();
    const QImage read = QImage::fromData(*png, "PNG");
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(read.convertToFormat(QImage::Format_ARGB32), expected);
    // The same file as with the pool free: the pieces do not depend on who
    // compressed them.
    EXPECT_EQ(*png, *PNGWriter::encode(image, PNGWriter::fastestLevel));
}
