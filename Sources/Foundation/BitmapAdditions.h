#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>

// The application's additions to bitmaps.
namespace BitmapAdditions {

// A bitmap holding its own copy of `width` × `height` pixels of 8-bit RGBA
// with premultiplied alpha, rows of width × 4 bytes, first row first. A
// width or height of 0 or less (or null bytes) gives a null image.
QImage bitmapFromRawData(const uchar* bytes, qint32 width, qint32 height);

// A new transparent 8-bit premultiplied bitmap of the size rounded down,
// tagged sRGB. Null for a size under one pixel or too large to allocate.
QImage bitmapImageRepWithMinSize(QSizeF size);

// Sets every byte of the pixels in `rect` to zero; `rect` is in pixels with
// its origin at the bottom left. The part of the rectangle outside the
// bitmap is ignored.
void clearRect(QImage& bitmap, const QRectF& rect);

} // namespace BitmapAdditions
