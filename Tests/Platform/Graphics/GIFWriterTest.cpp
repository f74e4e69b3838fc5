// GIF pictures: exact colours when there are few, a colour cube when there
// are many, transparency from alpha.
#include "Platform/Graphics/GIFWriter.h"

#include <QBuffer>
#include <QColor>
#include <QImageReader>
#include <gtest/gtest.h>

TEST(GIFWriter, FewColoursStayExactAndClearPixelsStayClear)
{
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 20; ++y)
            image.setPixel(x, y, qRgb(200, 30, 40));
    image.setPixel(25, 5, qRgba(10, 250, 10, 200));
    const Result<QByteArray> data = GIFWriter::encode(image);
    ASSERT_TRUE(data) << data.error().toStdString();
    EXPECT_TRUE(data->startsWith("GIF89a"));
    const QImage back = QImage::fromData(*data, "GIF").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(back.size(), image.size());
    EXPECT_EQ(back.pixel(3, 3), qRgb(200, 30, 40));
    EXPECT_EQ(back.pixel(25, 5), qRgb(10, 250, 10));
    EXPECT_EQ(qAlpha(back.pixel(35, 15)), 0);
}

TEST(GIFWriter, ManyColoursAreMappedAndBadSizesRefused)
{
    QImage image(256, 64, QImage::Format_RGB32);
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 64; ++y)
            image.setPixel(x, y, qRgb(x, y * 4, 255 - x));
    const Result<QByteArray> data = GIFWriter::encode(image);
    ASSERT_TRUE(data);
    const QImage back = QImage::fromData(*data, "GIF").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(back.size(), image.size());
    const QColor a(back.pixel(128, 32));
    EXPECT_NEAR(a.red(), 128, 40);
    EXPECT_NEAR(a.blue(), 127, 40);
    EXPECT_FALSE(GIFWriter::encode(QImage()));
}

// Frames written one by one read back in order, each with its own colours,
// and the file loops; no frame, or a size GIF cannot hold, is an error.
