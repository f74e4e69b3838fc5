#pragma once

#include "Platform/CoreImage/CIBitmap.h"

#include <QString>

#include <cstddef>

// The native file format of the reference image library, float RGBA only:
// a 64-byte header, then the pixels row by row from the top, four
// little-endian floats each. Both the library and our tool read and write
// it directly, so neither side pays for a conversion.
namespace VipsFile {

// The pixels of `path` as a bitmap (y up), mapped from the file without a
// copy; a null bitmap and `error` set when the file is not a w x h x 4
// float image.
CIBitmap map(const QString& path, QString* error);

// Writable pixels for a new file of w x h, in memory laid out as the file
// wants it; `commit` writes them out, in parallel pieces.
struct Output
{
    CIBitmap bitmap;
    unsigned char* memory = nullptr; // header, then pixels
    std::size_t length = 0;
    int fd = -1;
};
Output create(const QString& path, int width, int height, QString* error);
bool commit(Output& output);

} // namespace VipsFile
