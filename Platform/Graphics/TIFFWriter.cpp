/*
 * Turns a picture into a complete TIFF file held in a byte array. The encoder converts the pixels
 * to 8-bit RGB or RGBA, then hands libtiff a set of callbacks that treat a growing buffer as the
 * file. Tags come first, then the rows from top to bottom, then the directory. The buffer is
 * returned only once libtiff has closed its handle, and a failed step yields an error instead of
 * partial data.
 */
#include "Platform/Graphics/TIFFWriter.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TIFFWriter {

namespace {

// The file grows in memory; libtiff seeks back to patch its directory.
struct TiffMemoryFile
{
    QByteArray data;
    // Where the next write lands; a seek may put it past the end of the data.
    qint64 position = 0;
};

tmsize_t tiffMemoryRead(thandle_t, void*, tmsize_t)
{
    return 0;
}

// Overwrites in place or grows the buffer as needed. With 100 bytes held and the position at 96,
// writing 8 bytes grows it to 104; writing 4 bytes at position 8 leaves the size at 100.
tmsize_t tiffMemoryWrite(thandle_t handle, void* bytes, tmsize_t size)
{
    auto* file = static_cast<TiffMemoryFile*>(handle);
    const qint64 end = file->position + qint64(size);
    if (end > file->data.size())
        file->data.resize(end);
    std::memcpy(file->data.data() + file->position, bytes, size_t(size));
    file->position = end;
    return size;
}

toff_t tiffMemorySeek(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<TiffMemoryFile*>(handle);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = file->position;
    else if (whence == SEEK_END)
        base = file->data.size();
    // The offset type is unsigned, so the cast restores a negative step: -4 from the end of 100
    // bytes gives 96. A target before the start fails and leaves the position alone.
    const qint64 target = base + qint64(offset);
    if (target < 0)
        return toff_t(-1);
    file->position = target;
    return toff_t(target);
}

int tiffMemoryClose(thandle_t)
{
    return 0;
}

toff_t tiffMemorySize(thandle_t handle)
{
    return toff_t(static_cast<TiffMemoryFile*>(handle)->data.size());
}

int tiffMemoryMap(thandle_t, void**, toff_t*)
{
    // Zero says that no mapping is available, so libtiff keeps to the other callbacks.
    return 0;
}

void tiffMemoryUnmap(thandle_t, void*, toff_t) {}

} // namespace

bool isSupportedCompression(int compression)
{
    return compression == compressionNone || compression == compressionLZW || compression == compressionPackBits;
}

Result<QByteArray> encode(const QImage& image, int compression)
{
    // Dots per metre times 0.0254 gives dots per inch: 11811 becomes about 300. Each axis falls
    // back to 72 separately.
    return encode(image, compression,
                  QSizeF(image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() * 0.0254 : 72.0,
                         image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() * 0.0254 : 72.0));
}

Result<QByteArray> encode(const QImage& image, int compression, const QSizeF& dotsPerInch)
{
    if (!isSupportedCompression(compression))
        return Result<QByteArray>::failure(QStringLiteral("TIFF compression %1 is not supported").arg(compression));
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return Result<QByteArray>::failure(QStringLiteral("an empty picture cannot be written as TIFF"));

    const bool alpha = image.hasAlphaChannel();
    const QImage pixels = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // Must match the pixel format above, as libtiff derives the bytes it takes from each row from
    // it: 400 for 100 RGBA pixels, 300 for RGB.
    const int samples = alpha ? 4 : 3;

    TiffMemoryFile file;
    TIFF* tiff = TIFFClientOpen("picture", "w", &file, tiffMemoryRead, tiffMemoryWrite, tiffMemorySeek,
                                tiffMemoryClose, tiffMemorySize, tiffMemoryMap, tiffMemoryUnmap);
    if (!tiff)
        return Result<QByteArray>::failure(QStringLiteral("the TIFF writer could not start"));

    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(pixels.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(pixels.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(compression));
    if (alpha) {
        // RGB accounts for three samples, so the fourth is declared as alpha not multiplied into
        // the colours, which is how Format_RGBA8888 stores it.
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
    // A resolution that is no positive number says what the format's
    // readers assume when there is none.
    const auto usable = [](double value) { return std::isfinite(value) && value > 0 ? value : 72.0; };
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(usable(dotsPerInch.width())));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(usable(dotsPerInch.height())));
    // The default depends on the size of a row, so the width and sample tags have to be set before
    // this.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));

    bool written = true;
    for (int y = 0; y < pixels.height() && written; ++y) {
        // libtiff takes a writable row but does not change it.
        auto* row = const_cast<uchar*>(pixels.constScanLine(y));
        written = TIFFWriteScanline(tiff, row, uint32_t(y), 0) == 1;
    }
    written = written && TIFFWriteDirectory(tiff) == 1;
    // Closed on failure too, to free the handle, and before the data is taken, since closing may
    // still write through the callbacks.
    TIFFClose(tiff);
    if (!written)
        return Result<QByteArray>::failure(QStringLiteral("the TIFF picture could not be written"));
    return std::move(file.data);
}

} // namespace TIFFWriter
