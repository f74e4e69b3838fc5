/*
 * Creates 32-bit premultiplied bitmaps, from packed pixel bytes or empty and transparent, and
 * zeroes rectangles in existing ones. Sizes and coordinates arriving as doubles pass through
 * helpers that bring them into the int range first. Input that gives no bitmap yields a null
 * image, which the clearing function accepts and ignores.
 */
#include "Sources/Foundation/BitmapAdditions.h"

#include <QColorSpace>

#include <cmath>
#include <cstring>
#include <limits>

namespace BitmapAdditions {

namespace {

int floorToInt(double value)
{
    if (!(value >= 0)) // also NaN
        return 0;
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(std::floor(value));
}

// Truncated toward zero and kept inside the int range.
int truncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    // Clamping has to precede the cast, since converting a double outside the int range is
    // undefined.
    constexpr double limit = double(std::numeric_limits<int>::max());
    return int(std::trunc(std::clamp(value, -limit, limit)));
}

} // namespace

QImage bitmapFromRawData(const uchar* bytes, qint32 width, qint32 height)
{
    if (!bytes || width <= 0 || height <= 0)
        return {};
    QImage bitmap(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (bitmap.isNull())
        return {};
    // Widened before multiplying so that large widths and row offsets do not overflow an int.
    const qsizetype rowBytes = qsizetype(width) * 4;
    for (int row = 0; row < height; ++row)
        std::memcpy(bitmap.scanLine(row), bytes + rowBytes * row, size_t(rowBytes));
    return bitmap;
}

QImage bitmapImageRepWithMinSize(QSizeF size)
{
    const int width = floorToInt(size.width());
    const int height = floorToInt(size.height());
    if (width <= 0 || height <= 0)
        return {};
    QImage bitmap(width, height, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return {};
    // A new QImage has uninitialised pixels, so they must be filled before use.
    bitmap.fill(Qt::transparent);
    bitmap.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return bitmap;
}

void clearRect(QImage& bitmap, const QRectF& rect)
{
    if (bitmap.isNull())
        return;
    // Formats with less than one byte per pixel give 0 here and are left unchanged.
    const int bytesPerPixel = bitmap.depth() / 8;
    if (bytesPerPixel <= 0)
        return;
    // Bottom-left origin: image row y is memory row (height - 1 - y).
    const qint64 x0 = std::max<qint64>(truncateToInt(rect.x()), 0);
    const qint64 y0 = std::max<qint64>(truncateToInt(rect.y()), 0);
    // The sum is formed in 64 bits, as start plus width may exceed an int. With x = -5, width 20
    // and a bitmap 10 wide, the columns run from 0 up to 10.
    const qint64 x1 = std::min<qint64>(qint64(truncateToInt(rect.x())) + truncateToInt(rect.width()), bitmap.width());
    const qint64 y1 = std::min<qint64>(qint64(truncateToInt(rect.y())) + truncateToInt(rect.height()), bitmap.height());
    if (x0 >= x1 || y0 >= y1)
        return;
    const size_t count = size_t((x1 - x0) * bytesPerPixel);
    for (qint64 y = y0; y < y1; ++y) {
        uchar* row = bitmap.scanLine(int(bitmap.height() - 1 - y));
        std::memset(row + x0 * bytesPerPixel, 0, count);
    }
}

} // namespace BitmapAdditions
