#pragma once

#include "Platform/Foundation/Result.h"
#include "Platform/Graphics/Image.h"

#include <QByteArray>
#include <QMetaType>
#include <QSizeF>

// Pictures inside archives, the way shader files keep them: the keyed
// archive of an "NSImage" whose "NSReps" list holds one pair [0,
// "NSBitmapImageRep"] with the encoded bitmap under "NSTIFFRepresentation",
// its size in points as the string "NSSize" ("{w, h}").
//
// Reading is strict: only those classes (with arrays, numbers, strings,
// data and a background colour), archives of at most maximumArchiveBytes,
// and bitmaps whose declared dimensions are checked before any pixel is
// decoded (at most maximumSide on a side and maximumPixels in all).
// Anything else is an error, never a crash.
namespace ImageArchive {

constexpr qint64 maximumArchiveBytes = 32 * 1024 * 1024;
constexpr int maximumSide = 8192;
constexpr qint64 maximumPixels = qint64(4096) * 4096;

// The decoded bitmap of encoded bytes (PNG, TIFF, ...), after the check of
// its declared size.
Result<Image> imageWithEncodedData(const QByteArray& encoded);

Result<Image> imageFromKeyedArchive(const QByteArray& data);
// The picture's first bitmap (or its pixels) as TIFF in a keyed archive.
Result<QByteArray> keyedArchiveWithImage(const Image& image);

// The old sequential ("typed stream") archive of an NSImage, read value by
// value: only the classes of a picture (images, image representations,
// data, arrays, colours), nested at most 16 deep; the first bitmap
// representation's encoded bitmap (its TIFF data) decoded.
Result<Image> imageFromSequentialArchive(const QByteArray& data);

// The archive's picture in either form: a keyed archive (a property list)
// or a sequential one.
Result<Image> imageFromArchive(const QByteArray& data);

} // namespace ImageArchive

// The archived values of the two classes, as the coders hand them over.
struct ArchivedBitmapRep
{
    QByteArray encoded;
};
struct ArchivedPicture
{
    QSizeF size;
    QByteArray encoded;
};
Q_DECLARE_METATYPE(ArchivedBitmapRep)
Q_DECLARE_METATYPE(ArchivedPicture)
