#pragma once

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QImage>

// PNG pictures, written faster than the toolkit's image writer writes them.
// That writer tries every row filter on every row and compresses on one
// thread; for an exported picture of a few megapixels that is most of an
// export's time after the rendering. Here every row takes the "up" filter
// (the row above subtracted: flat areas, gradients and the transparent
// margins of an exported design become runs of zeros), and the rows are
// filtered and compressed (zlib) in pieces on several threads, joined into
// the one stream the file holds. The pixels are the same either way.
//
// Pictures with 8-bit channels are written as 8-bit RGBA with unassociated
// alpha when they have an alpha channel, as RGB when they have none, and
// grey as grey, with the picture's colour space as an embedded ICC profile
// and its dots per metre. Others (16-bit and float channels, palettes, one
// bit a pixel), and pictures with text of their own or a colour space
// without a profile go through the toolkit's writer, which keeps all of
// that.
namespace PNGWriter {

// Compression levels on zlib's scale: 1 the fastest, 9 the smallest.
inline constexpr int fastestLevel = 1;
inline constexpr int defaultLevel = 6;

// The whole PNG file. A null picture, or one that could not be converted
// or compressed, is an error.
Result<QByteArray> encode(const QImage& image, int level = defaultLevel);

} // namespace PNGWriter
