#include "Sources/Window/AIWizard/GXAIWizardPictures.h"

#include <QColor>
#include <QSize>

#include <gtest/gtest.h>

namespace P = GXAIWizardPictures;

// PNG keeps every pixel, JPEG is smaller at a lower quality; a null
// picture or an unknown format gives no data.
TEST(GXAIWizardPicturesTest, EncodedDataReadsBackOrIsEmpty)
{
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(QColor(200, 40, 10, 120));
    const QByteArray png = P::encoded(picture, "PNG");
    ASSERT_FALSE(png.isEmpty());
    QImage read;
    ASSERT_TRUE(read.loadFromData(png, "PNG"));
    EXPECT_EQ(read.convertToFormat(QImage::Format_ARGB32), picture);

    QImage noisy(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x + y * 53) % 256));
    const QByteArray best = P::encoded(noisy, "JPEG", 95);
    const QByteArray rough = P::encoded(noisy, "JPEG", 10);
    ASSERT_FALSE(best.isEmpty());
    ASSERT_FALSE(rough.isEmpty());
    EXPECT_LT(rough.size(), best.size());

    EXPECT_TRUE(P::encoded(QImage(), "PNG").isEmpty());
    EXPECT_TRUE(P::encoded(picture, "NO-SUCH-FORMAT").isEmpty());
}

// The opaque copy keeps the colours under the transparency, pixel by pixel.
TEST(GXAIWizardPicturesTest, UnmaskedShowsTheColoursUnderTheTransparency)
{
    QImage picture(3, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(10, 20, 30, 0));
    picture.setPixel(1, 0, qRgba(40, 50, 60, 128));
    picture.setPixel(2, 0, qRgba(70, 80, 90, 255));
    const QImage opaque = P::unmasked(picture);
    EXPECT_EQ(opaque.format(), QImage::Format_RGB32);
    ASSERT_EQ(opaque.size(), picture.size());
    EXPECT_EQ(opaque.pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(opaque.pixel(1, 0), qRgb(40, 50, 60));
    EXPECT_EQ(opaque.pixel(2, 0), qRgb(70, 80, 90));
}

// Thumbnails are 54 high, the width in proportion, rounded, at least 1.
TEST(GXAIWizardPicturesTest, ThumbnailSizes)
{
    struct Case
    {
        QSize picture;
        QSize thumbnail;
    };
    const Case cases[] = {
        {{108, 108}, {54, 54}},
        {{300, 100}, {162, 54}},
        {{100, 300}, {18, 54}},
        {{10, 7}, {77, 54}},    // 77.14 rounds down
        {{1, 1000}, {1, 54}},   // never narrower than one pixel
    };
    for (const Case& c : cases) {
        QImage picture(c.picture, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        EXPECT_EQ(P::thumbnail(picture).size(), c.thumbnail) << c.picture.width() << "x" << c.picture.height();
    }
    EXPECT_TRUE(P::thumbnail(QImage()).isNull());
}
