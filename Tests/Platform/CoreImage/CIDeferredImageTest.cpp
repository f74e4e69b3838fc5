// An image drawn on first use: read as the picture it draws, drawn once
// whichever threads render it, and transparent when the drawing comes out
// of another size.
#include "Platform/CoreImage/CIDeferredImage.h"

#include "Platform/CoreImage/CIContext.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A picture with alpha and colour that premultiplication rounds.
QImage deferredTestPicture(const QSize& size)
{
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(200, 30, 90, 130));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(QPointF(1.5, 2.5), QSizeF(size) * 0.7));
    return picture;
}

} // namespace

TEST(CIDeferredImageTest, ReadsAsThePictureItDrawsDrawnOnceAcrossThreads)
{
    const QSize size(37, 23);
    const QPoint origin(4, -3);
    const QImage picture = deferredTestPicture(size);
    const CIImage eager = CIImage::imageWithQImage(picture, origin);
    const QImage expected = CIContext().createImage(eager, eager.extent());

    std::atomic<int> drawings{0};
    const CIImage deferred = ciImageDrawnOnFirstUse(
        size,
        [&] {
            ++drawings;
            return deferredTestPicture(size);
        },
        origin);
    // The recipe knows its extent without drawing.
    EXPECT_EQ(deferred.extent(), eager.extent());
    EXPECT_EQ(drawings.load(), 0);

    std::vector<QImage> rendered(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < rendered.size(); ++i)
        threads.emplace_back([&, i] { rendered[i] = CIContext().createImage(deferred, deferred.extent()); });
    for (std::thread& thread : threads)
        thread.join();
    for (const QImage& image : rendered)
        EXPECT_EQ(image, expected);
    EXPECT_EQ(drawings.load(), 1);
    // Kept: rendering again draws nothing.
    EXPECT_EQ(CIContext().createImage(deferred, QRectF(4, -3, 10, 10)),
              CIContext().createImage(eager, QRectF(4, -3, 10, 10)));
    EXPECT_EQ(drawings.load(), 1);
}

TEST(CIDeferredImageTest, ADrawingOfAnotherSizeReadsAsTransparent)
{
    const CIImage deferred = ciImageDrawnOnFirstUse(QSize(8, 8), [] { return deferredTestPicture(QSize(9, 8)); });
    ASSERT_EQ(deferred.extent(), QRectF(0, 0, 8, 8));
    const QImage image = CIContext().createImage(deferred, deferred.extent());
    ASSERT_FALSE(image.isNull());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            EXPECT_EQ(qAlpha(image.pixel(x, y)), 0);
    // Nothing to draw: nothing at all.
    EXPECT_TRUE(ciImageDrawnOnFirstUse(QSize(0, 5), [] { return QImage(); }).isEmpty());
}
