#pragma once

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>

// TIFF pictures with a chosen compression (the image writer of the toolkit
// knows only none and LZW). The codes are the file format's own.
namespace TIFFWriter {

inline constexpr int compressionNone = 1;
inline constexpr int compressionLZW = 5;
inline constexpr int compressionPackBits = 32773;

// Whether `compression` is one of the three codes above.
bool isSupportedCompression(int compression);

// The picture as 8-bit RGB, or RGBA with unassociated alpha when it has an
// alpha channel; its resolution in the file is the picture's dots per inch.
// An unknown compression or an empty picture is an error.
Result<QByteArray> encode(const QImage& image, int compression);
// The same with the resolution in the file given in dots per inch, across
// and down: the picture's own dots per metre are whole numbers, too coarse
// to say 144 dpi exactly.
Result<QByteArray> encode(const QImage& image, int compression, const QSizeF& dotsPerInch);

} // namespace TIFFWriter
