// GIF pictures: exact colours when there are few, a colour cube when there
// are many, transparency from alpha; animations written frame by frame.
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
TEST(GIFWriter, AnimationFramesReadBackInOrder)
{
    GIFWriter::Animation animation(QSize(30, 20), true);
    const QList<QRgb> colours{qRgb(200, 30, 40), qRgb(10, 250, 10), qRgb(20, 40, 220)};
    for (QRgb colour : colours) {
        QImage frame(30, 20, QImage::Format_ARGB32);
        frame.fill(colour);
        ASSERT_TRUE(animation.addFrame(frame, 4));
    }
    // A frame of another size is scaled to the animation's.
    QImage small(10, 10, QImage::Format_ARGB32);
    small.fill(qRgb(250, 250, 0));
    ASSERT_TRUE(animation.addFrame(small, 4));
    EXPECT_EQ(animation.frameCount(), 4);
    const Result<QByteArray> data = animation.finish();
    ASSERT_TRUE(data) << data.error().toStdString();
    EXPECT_TRUE(data->startsWith("GIF89a"));
    EXPECT_TRUE(data->contains("NETSCAPE2.0"));
    QBuffer buffer;
    buffer.setData(*data);
    QImageReader reader(&buffer, "GIF");
    EXPECT_EQ(reader.imageCount(), 4);
    for (QRgb colour : colours + QList<QRgb>{qRgb(250, 250, 0)}) {
        const QImage frame = reader.read().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(frame.size(), QSize(30, 20));
        EXPECT_EQ(frame.pixel(15, 10), colour);
    }
    EXPECT_FALSE(animation.finish()) << "finished once";

    GIFWriter::Animation empty(QSize(30, 20), false);
    EXPECT_FALSE(empty.finish());
    GIFWriter::Animation huge(QSize(70000, 2), false);
    EXPECT_FALSE(huge.addFrame(small, 0));
}
