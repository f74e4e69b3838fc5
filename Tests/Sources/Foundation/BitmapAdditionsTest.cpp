/*
 * Checks helpers that build bitmaps from bytes or from a size and clear parts of them, a formatter
 * between fractions and percent text, and an image cache shared by the whole process. Bitmaps
 * store the top row first, while clearRect counts rows from the bottom, so expected pixels are
 * given in image coordinates. Sizes without a whole pixel give a null image. The cache is the one
 * piece of state that outlives a test.
 */
#include "Sources/Foundation/BitmapAdditions.h"
#include "Sources/Foundation/GXPercentNumberFormatter.h"
#include "Sources/Foundation/TemplateImageCache.h"

#include <gtest/gtest.h>

#include <QColorSpace>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

TEST(BitmapAdditions, FromRawDataCopiesRowsInOrder)
{
    // 2 × 2 premultiplied RGBA: red, half-transparent green / blue, clear.
    const uchar original[] = {255, 0, 0, 255, 0, 128, 0, 128, 0, 0, 255, 255, 0, 0, 0, 0};
    uchar bytes[16];
    std::memcpy(bytes, original, sizeof bytes);
    const QImage bitmap = BitmapAdditions::bitmapFromRawData(bytes, 2, 2);
    ASSERT_EQ(bitmap.size(), QSize(2, 2));
    bytes[0] = 7; // the bitmap holds its own copy
    // A row is 2 pixels of 4 bytes, so the second one starts at byte 8. Had the buffer been
    // shared, the first byte would now be 7.
    EXPECT_EQ(std::memcmp(bitmap.constScanLine(0), original, 8), 0);
    EXPECT_EQ(std::memcmp(bitmap.constScanLine(1), original + 8, 8), 0);
    EXPECT_EQ(bitmap.pixelColor(0, 0), QColor(255, 0, 0, 255));
    EXPECT_EQ(bitmap.pixelColor(0, 1), QColor(0, 0, 255, 255));
    EXPECT_EQ(qAlpha(bitmap.pixel(1, 0)), 128);

    EXPECT_TRUE(BitmapAdditions::bitmapFromRawData(bytes, 0, 2).isNull());
    EXPECT_TRUE(BitmapAdditions::bitmapFromRawData(bytes, 2, -1).isNull());
    EXPECT_TRUE(BitmapAdditions::bitmapFromRawData(nullptr, 2, 2).isNull());
}

TEST(BitmapAdditions, MinSizeRoundsDown)
{
    struct Case
    {
        QSizeF size;
        QSize pixels; // empty: no bitmap
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Sizes are cut, not rounded: 10.7 x 3.2 gives 10 x 3, and 0.9 becomes 0, which leaves no
    // bitmap.
    const Case cases[] = {
        {{10.7, 3.2}, {10, 3}},
        {{1, 1}, {1, 1}},
        {{0.9, 5}, {}},
        {{-4, 5}, {}},
        {{nan, 5}, {}},
    };
    for (const Case& c : cases) {
        const QImage bitmap = BitmapAdditions::bitmapImageRepWithMinSize(c.size);
        if (c.pixels.isEmpty())
            EXPECT_TRUE(bitmap.isNull()) << c.size.width();
        else
            EXPECT_EQ(bitmap.size(), c.pixels) << c.size.width();
        if (!bitmap.isNull()) {
            EXPECT_EQ(bitmap.colorSpace(), QColorSpace(QColorSpace::SRgb));
            // A new QImage holds undefined pixels, so transparency has to come from an explicit
            // fill.
            EXPECT_EQ(bitmap.pixelColor(0, 0).alpha(), 0);
            EXPECT_EQ(bitmap.bytesPerLine(), bitmap.width() * 4);
        }
    }
}

TEST(BitmapAdditions, ClearRectCountsRowsFromTheBottom)
{
    struct Case
    {
        QRectF rect;
        QList<QPoint> cleared; // in image (top-left) pixels
    };
    // In a 4 row image, row y from the bottom is image row 3 - y, so y = 0 clears row 3, and y = 2
    // with height 2 clears rows 1 and 0. The rectangle at -5 with size 6 reaches just column 0 and
    // y = 0.
    const Case cases[] = {
        {{1, 0, 2, 1}, {{1, 3}, {2, 3}}},
        {{0, 2, 1, 2}, {{0, 1}, {0, 0}}},
        {{2.9, 3.9, 1.9, 1.1}, {{2, 0}}},          // truncated toward zero
        {{3, 3, 10, 10}, {{3, 0}}},                 // the part outside is ignored
        {{-5, -5, 6, 6}, {{0, 3}}},
        {{10, 10, 2, 2}, {}},
    };
    for (const Case& c : cases) {
        QImage bitmap(4, 4, QImage::Format_ARGB32_Premultiplied);
        bitmap.fill(Qt::white);
        BitmapAdditions::clearRect(bitmap, c.rect);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                const bool expected = c.cleared.contains(QPoint(x, y));
                EXPECT_EQ(bitmap.pixel(x, y) == 0, expected) << c.rect.x() << "," << c.rect.y() << " at " << x << "," << y;
            }
        }
    }
}

TEST(GXPercentNumberFormatter, ShowsTruncatedPercent)
{
    struct Case
    {
        QVariant value;
        const char* text;
    };
    // 55.5 is cut to 55, and -0.4 to 0 without a minus sign. Unlike reading, showing does not
    // clamp: 1.239 stays 123%.
    const Case cases[] = {
        {0.555, "55%"}, {-0.004, "0%"}, {1.239, "123%"}, {1, "100%"}, {-0.5, "-50%"},
        {QVariant(), "0%"}, {std::numeric_limits<double>::quiet_NaN(), "0%"},
    };
    const GXPercentNumberFormatter formatter;
    for (const Case& c : cases)
        EXPECT_EQ(formatter.stringForObjectValue(c.value), QLatin1String(c.text)) << c.text;
}

TEST(GXPercentNumberFormatter, ReadsClampedFraction)
{
    struct Case
    {
        const char* text;
        double value;
    };
    // Leading digits count and the rest is dropped, so "12.7" reads as 12, then 0.12. The 23-digit
    // number fits no 64-bit integer and must still end at 1.
    const Case cases[] = {
        {"150", 1.0}, {"-20", 0.0}, {"abc", 0.0}, {"12.7", 0.12}, {"55%", 0.55}, {" 7", 0.07},
        {"+30", 0.3}, {"", 0.0},    {"99999999999999999999999", 1.0},
    };
    const GXPercentNumberFormatter formatter;
    for (const Case& c : cases) {
        // Starts outside the range 0 to 1, so a call that returned true without writing a value
        // would be noticed.
        double value = -1;
        EXPECT_TRUE(formatter.getObjectValue(&value, QLatin1String(c.text)));
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
    EXPECT_FALSE(formatter.getObjectValue(nullptr, QStringLiteral("50")));
}

TEST(TemplateImageCache, IsOneProcessWideMap)
{
    // Has to be bound as a reference: a copy would take the insert below and the shared map would
    // never see it.
    QHash<QString, QImage>& cache = templateImageCache();
    EXPECT_EQ(&cache, &templateImageCache());
    cache.insert(QStringLiteral("probe"), QImage(1, 1, QImage::Format_ARGB32_Premultiplied));
    EXPECT_TRUE(templateImageCache().contains(QStringLiteral("probe")));
    // The map lives as long as the process, so the entry is removed before other tests can find
    // it.
    cache.remove(QStringLiteral("probe"));
}

} // namespace
