/*
 * Checks that images from HugePageMemory::zeroedImage are cleared, have the row length Qt would
 * choose and behave like ordinary QImages when written or copied. One loop runs the same checks
 * over several sizes and formats, and an empty size must give a null image.
 */
#include "Platform/Graphics/HugePageMemory.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

bool allZero(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        // Counts only the bytes that hold pixels, so row padding may hold anything: 3001
        // Grayscale8 pixels use 3001 bytes of a 3004-byte row.
        const qsizetype used = qsizetype(image.width()) * image.depth() / 8;
        if (std::any_of(row, row + used, [](uchar b) { return b != 0; }))
            return false;
    }
    return true;
}

} // namespace

TEST(HugePageMemory, ZeroedImagesAreClearAndLaidOutAsQtsOwn)
{
    struct Case
    {
        int width, height;
        QImage::Format format;
    };
    // Below and above the size that is mapped from the system.
    const Case cases[] = {{64, 48, QImage::Format_ARGB32_Premultiplied},
                          {2001, 700, QImage::Format_ARGB32_Premultiplied},
                          {1499, 999, QImage::Format_RGBA8888},
                          {701, 500, QImage::Format_RGBA32FPx4_Premultiplied},
                          {3001, 1500, QImage::Format_Grayscale8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        QImage image = HugePageMemory::zeroedImage(c.width, c.height, c.format);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(c.width, c.height));
        EXPECT_EQ(image.format(), c.format);
        EXPECT_EQ(image.bytesPerLine(), QImage(1, 1, c.format).scaled(c.width, 1).bytesPerLine());
        EXPECT_TRUE(allZero(image));
        // Written in place, and shared by copies until one of them writes.
        const uchar* before = image.constBits();
        // The image has a single owner here, so scanLine() must not detach and the address stays
        // the same.
        image.scanLine(c.height - 1)[0] = 7;
        EXPECT_EQ(image.constBits(), before);
        const QImage copy = image;
        // The live copy makes this write detach, so the copy keeps its 0 in the first row and the
        // earlier 7 in the last.
        image.scanLine(0)[0] = 9;
        EXPECT_EQ(copy.constScanLine(0)[0], 0);
        EXPECT_EQ(copy.constScanLine(c.height - 1)[0], 7);
    }
    EXPECT_TRUE(HugePageMemory::zeroedImage(0, 10, QImage::Format_ARGB32).isNull());
}
