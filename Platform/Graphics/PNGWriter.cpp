#include "Platform/Graphics/PNGWriter.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>

#include <QThread>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace PNGWriter {

namespace {

// How the rows are laid out in the file: the picture is converted to
// `format` first, whose rows then hold exactly the file's samples.
struct PNGRowLayout
{
    QImage::Format format;
    quint8 colourType; // 0 grey, 2 RGB, 6 RGBA
    int bytesPerPixel;
};

std::optional<PNGRowLayout> rowLayoutFor(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Grayscale8:
        return PNGRowLayout{QImage::Format_Grayscale8, 0, 1};
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB16:
    case QImage::Format_ARGB8565_Premultiplied:
    case QImage::Format_RGB666:
    case QImage::Format_ARGB6666_Premultiplied:
    case QImage::Format_RGB555:
    case QImage::Format_ARGB8555_Premultiplied:
    case QImage::Format_RGB888:
    case QImage::Format_RGB444:
    case QImage::Format_ARGB4444_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_BGR888:
        if (image.hasAlphaChannel())
            return PNGRowLayout{QImage::Format_RGBA8888, 6, 4};
        return PNGRowLayout{QImage::Format_RGB888, 2, 3};
    default:
        return std::nullopt;
    }
}

void appendBigEndian(QByteArray& out, quint32 value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

void appendChunk(QByteArray& out, const char (&type)[5], const uchar* data, size_t size)
{
    appendBigEndian(out, quint32(size));
    out.append(type, 4);
    if (size > 0)
        out.append(reinterpret_cast<const char*>(data), qsizetype(size));
    uLong crc = ::crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
    if (size > 0)
        crc = ::crc32_z(crc, data, size);
    appendBigEndian(out, crc);
}

void putBigEndian(uchar* at, quint32 value)
{
    at[0] = uchar(value >> 24);
    at[1] = uchar(value >> 16);
    at[2] = uchar(value >> 8);
    at[3] = uchar(value);
}

// The "up" filter: each byte less the byte above it, sixteen at a time.
void filterRowUp(uchar* out, const uchar* row, const uchar* above, qsizetype bytes)
{
    typedef uchar Bytes16 __attribute__((vector_size(16)));
    qsizetype i = 0;
    for (; i + 16 <= bytes; i += 16) {
        Bytes16 a;
        Bytes16 b;
        std::memcpy(&a, row + i, 16);
        std::memcpy(&b, above + i, 16);
        const Bytes16 d = a - b;
        std::memcpy(out + i, &d, 16);
    }
    for (; i < bytes; ++i)
        out[i] = uchar(row[i] - above[i]);
}

// The name of an embedded colour profile: printable Latin-1, 1 to 79
// characters, no spaces at either end or two in a row.
QByteArray profileName(const QColorSpace& space)
{
    QByteArray name;
    for (const uchar c : space.description().toLatin1()) {
        const bool printable = (c >= 32 && c <= 126) || c >= 161;
        if (!printable || (c == ' ' && (name.isEmpty() || name.endsWith(' '))))
            continue;
        name.append(char(c));
    }
    name = name.left(79).trimmed();
    return name.isEmpty() ? QByteArrayLiteral("Custom") : name;
}

// Rows are compressed in pieces of about this many bytes or more, one
// thread each.
constexpr qint64 kPieceBytes = qint64(512) << 10;

struct CompressedPiece
{
    bool ok = false;
    std::vector<uchar> bytes; // raw deflate blocks
    uLong adler = 1;
    size_t inputBytes = 0;
};

// One piece of the rows as raw deflate blocks: primed with `dictionary`
// (the bytes just before it), ended by a flush to a byte boundary, or as
// the stream's final block when `last`.
CompressedPiece compressedPiece(const uchar* in, size_t size, const std::vector<uchar>& dictionary, int level, bool last)
{
    CompressedPiece piece;
    piece.inputBytes = size;
    piece.adler = ::adler32_z(::adler32(0L, nullptr, 0), in, size);
    z_stream stream{};
    if (::deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return piece;
    bool ok = dictionary.empty()
              || ::deflateSetDictionary(&stream, dictionary.data(), uInt(dictionary.size())) == Z_OK;
    if (ok) {
        piece.bytes.resize(size_t(::deflateBound(&stream, uLong(size))) + 16);
        stream.next_in = const_cast<Bytef*>(in);
        stream.avail_in = uInt(size);
        stream.next_out = piece.bytes.data();
        stream.avail_out = uInt(piece.bytes.size());
        const int status = ::deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
        ok = (last ? status == Z_STREAM_END : status == Z_OK) && stream.avail_in == 0;
        piece.bytes.resize(piece.bytes.size() - stream.avail_out);
    }
    ::deflateEnd(&stream);
    piece.ok = ok;
    return piece;
}

// The toolkit's writer at the same zlib level: its 0-100 compression maps
// c to level c * 9 / 91.
Result<QByteArray> encodeWithToolkit(const QImage& image, int level)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setCompression((level * 91 + 8) / 9);
    if (!writer.write(image))
        return Result<QByteArray>::failure(QStringLiteral("The PNG picture could not be written: %1").arg(writer.errorString()));
    return data;
}

} // namespace

Result<QByteArray> encode(const QImage& image, int level)
{
    using Encoded = Result<QByteArray>;
    if (image.isNull())
        return Encoded::failure(QStringLiteral("There is no picture to write as PNG."));
    level = std::clamp(level, 1, 9);

    const std::optional<PNGRowLayout> layout = rowLayoutFor(image);
    const qint64 rowBytes = layout ? qint64(image.width()) * layout->bytesPerPixel + 1 : 0;
    const QByteArray profile = image.colorSpace().isValid() ? image.colorSpace().iccProfile() : QByteArray();
    if (!layout || (image.colorSpace().isValid() && profile.isEmpty()) || !image.textKeys().isEmpty()
        || rowBytes * image.height() > kMaximumRowBytes)
        return encodeWithToolkit(image, level);

    const QImage pixels = image.format() == layout->format ? image : image.convertToFormat(layout->format);
    if (pixels.isNull())
        return Encoded::failure(QStringLiteral("The picture could not be converted for PNG."));
    const int width = pixels.width();
    const int height = pixels.height();
    const size_t filteredBytes = size_t(rowBytes) * size_t(height);

    // Each row starts with its filter's number: 0 (none) for the first
    // row, 2 (up) for the others.
    const std::unique_ptr<uchar[]> filtered(new (std::nothrow) uchar[filteredBytes]);
    if (!filtered)
        return Encoded::failure(QStringLiteral("There is not enough memory to write the PNG picture."));

    // The rows are filtered and compressed in pieces side by side, each
    // piece a run of deflate blocks ended by a flush to a byte boundary, so
    // that the pieces joined are one stream (each primed with the 32 KB
    // before it, which keeps the file as small as in one piece).
    const int pieceCount = int(std::clamp<qint64>(
        std::min<qint64>(qint64(filteredBytes) / kPieceBytes, std::min(height, QThread::idealThreadCount())), 1, 16));
    std::vector<CompressedPiece> pieces(static_cast<size_t>(pieceCount));
    auto compressRows = [&](int index) {
        const int first = int(qint64(height) * index / pieceCount);
        const int end = int(qint64(height) * (index + 1) / pieceCount);
        for (int y = first; y < end; ++y) {
            uchar* out = filtered.get() + size_t(y) * size_t(rowBytes);
            const uchar* row = pixels.constScanLine(y);
            if (y == 0) {
                out[0] = 0;
                std::memcpy(out + 1, row, size_t(rowBytes - 1));
            } else {
                out[0] = 2;
                filterRowUp(out + 1, row, pixels.constScanLine(y - 1), rowBytes - 1);
            }
        }
        const uchar* in = filtered.get() + size_t(first) * size_t(rowBytes);
        const size_t inBytes = size_t(end - first) * size_t(rowBytes);
        // The 32 KB before the piece are the previous piece's rows, which
        // its own task filters: the dictionary is filtered here again.
        std::vector<uchar> dictionary;
        if (first > 0) {
            const int rows = int(std::min<qint64>(first, (32768 + rowBytes - 1) / rowBytes + 1));
            dictionary.resize(size_t(rows) * size_t(rowBytes));
            for (int i = 0; i < rows; ++i) {
                const int y = first - rows + i;
                uchar* out = dictionary.data() + size_t(i) * size_t(rowBytes);
                out[0] = y == 0 ? 0 : 2;
                if (y == 0)
                    std::memcpy(out + 1, pixels.constScanLine(0), size_t(rowBytes - 1));
                else
                    filterRowUp(out + 1, pixels.constScanLine(y), pixels.constScanLine(y - 1), rowBytes - 1);
            }
        }
        pieces[size_t(index)] = compressedPiece(in, inBytes, dictionary, level, index == pieceCount - 1);
    };
    auto compressPiece = [&](int index) noexcept {
        try {
            compressRows(index);
        } catch (const std::bad_alloc&) {
            pieces[size_t(index)] = CompressedPiece{};
        }
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < pieceCount; ++i) {
        try {
            helpers.emplace_back(compressPiece, i);
        } catch (const std::system_error&) {
            compressPiece(i);
        }
    }
    compressPiece(0);
    for (std::thread& helper : helpers)
        helper.join();

    size_t compressedBytes = 2 + 4;
    uLong adler = ::adler32(0L, nullptr, 0);
    for (const CompressedPiece& piece : pieces) {
        if (!piece.ok)
            return Encoded::failure(QStringLiteral("The PNG picture could not be compressed."));
        compressedBytes += piece.bytes.size();
    }
    if (compressedBytes > size_t(std::numeric_limits<qint32>::max()))
        return Encoded::failure(QStringLiteral("The PNG picture could not be compressed."));
    // The zlib stream: its header, the pieces, the checksum of all the rows.
    std::vector<uchar> compressed;
    compressed.reserve(compressedBytes);
    compressed.push_back(0x78);
    compressed.push_back(level <= 1 ? 0x01 : (level < 6 ? 0x5e : (level == 6 ? 0x9c : 0xda)));
    for (const CompressedPiece& piece : pieces) {
        compressed.insert(compressed.end(), piece.bytes.begin(), piece.bytes.end());
        adler = ::adler32_combine(adler, piece.adler, z_off_t(piece.inputBytes));
    }
    uchar checksum[4];
    putBigEndian(checksum, quint32(adler));
    compressed.insert(compressed.end(), checksum, checksum + 4);

    QByteArray file;
    file.reserve(qsizetype(compressedBytes) + 128);
    static const char signature[8] = {char(0x89), 'P', 'N', 'G', '\r', '\n', char(0x1a), '\n'};
    file.append(signature, 8);

    uchar header[13];
    putBigEndian(header, quint32(width));
    putBigEndian(header + 4, quint32(height));
    header[8] = 8; // bits per sample
    header[9] = layout->colourType;
    header[10] = 0; // deflate
    header[11] = 0; // adaptive filtering, one filter per row
    header[12] = 0; // not interlaced
    appendChunk(file, "IHDR", header, sizeof header);

    // The picture's colour space as its ICC profile, compressed as the
    // rows are.
    if (!profile.isEmpty()) {
        QByteArray chunk = profileName(image.colorSpace());
        chunk.append('\0');
        chunk.append('\0'); // deflate
        uLongf profileBytes = ::compressBound(uLong(profile.size()));
        const qsizetype start = chunk.size();
        chunk.resize(start + qsizetype(profileBytes));
        if (::compress2(reinterpret_cast<Bytef*>(chunk.data() + start), &profileBytes,
                        reinterpret_cast<const Bytef*>(profile.constData()), uLong(profile.size()), level)
            != Z_OK)
            return Encoded::failure(QStringLiteral("The PNG picture's colour profile could not be compressed."));
        chunk.resize(start + qsizetype(profileBytes));
        appendChunk(file, "iCCP", reinterpret_cast<const uchar*>(chunk.constData()), size_t(chunk.size()));
    }

    if (image.dotsPerMeterX() > 0 || image.dotsPerMeterY() > 0) {
        uchar physical[9];
        putBigEndian(physical, quint32(std::max(image.dotsPerMeterX(), 0)));
        putBigEndian(physical + 4, quint32(std::max(image.dotsPerMeterY(), 0)));
        physical[8] = 1; // the unit is the metre
        appendChunk(file, "pHYs", physical, sizeof physical);
    }

    appendChunk(file, "IDAT", compressed.data(), compressed.size());
    appendChunk(file, "IEND", nullptr, 0);
    return file;
}

} // namespace PNGWriter
