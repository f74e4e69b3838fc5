#include "Platform/Graphics/PNGWriter.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>

#include <QThread>
#include <QThreadPool>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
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
// Compressed data goes into IDAT chunks of at most this size.
constexpr size_t kMaximumChunkBytes = size_t(1) << 30;

// Row `y` of `pixels` as the file holds it: its filter's number, 0 (none)
// for the first row and 2 (up) for the others, then the filtered bytes.
void filteredRow(const QImage& pixels, int y, qsizetype rowBytes, uchar* out)
{
    if (y == 0) {
        out[0] = 0;
        std::memcpy(out + 1, pixels.constScanLine(0), size_t(rowBytes - 1));
    } else {
        out[0] = 2;
        filterRowUp(out + 1, pixels.constScanLine(y), pixels.constScanLine(y - 1), rowBytes - 1);
    }
}

struct CompressedPiece
{
    bool ok = false;
    std::vector<uchar> bytes; // raw deflate blocks
    uLong adler = 1;
    size_t inputBytes = 0;
};

// Rows `first` to `end` (exclusive) filtered and deflated as raw blocks,
// primed with the 32 KB of filtered rows before them and ended by a flush
// to a byte boundary, or as the stream's final block when `last`. The rows
// are filtered a few at a time into a small buffer: no copy of the whole
// picture is made.
CompressedPiece compressedPiece(const QImage& pixels, qsizetype rowBytes, int first, int end, int level, bool last)
{
    CompressedPiece piece;
    z_stream stream{};
    if (::deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return piece;
    // Room for the worst case from the start: grown as it fills, the
    // output would be copied into fresh memory at every step, and fresh
    // memory costs a page fault for every page first written.
    piece.bytes.reserve(::deflateBound(&stream, uLong(qint64(end - first) * rowBytes)) + 64);
    const int batchRows = int(std::max<qsizetype>(1, 65536 / rowBytes));
    std::vector<uchar> rows(size_t(batchRows) * size_t(rowBytes));
    std::vector<uchar> out(65536);
    bool ok = true;

    if (first > 0) {
        const int before = int(std::min<qsizetype>(first, (32768 + rowBytes - 1) / rowBytes));
        std::vector<uchar> dictionary(size_t(before) * size_t(rowBytes));
        for (int i = 0; i < before; ++i)
            filteredRow(pixels, first - before + i, rowBytes, dictionary.data() + size_t(i) * size_t(rowBytes));
        // Only the window's last 32 KB count.
        const size_t keep = std::min<size_t>(dictionary.size(), 32768);
        ok = ::deflateSetDictionary(&stream, dictionary.data() + dictionary.size() - keep, uInt(keep)) == Z_OK;
    }

    // Deflates what is in `stream` with `flush`, appending the output.
    auto drain = [&](int flush) {
        int status = Z_OK;
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            status = ::deflate(&stream, flush);
            if (status == Z_STREAM_ERROR)
                return false;
            piece.bytes.insert(piece.bytes.end(), out.data(), out.data() + (out.size() - stream.avail_out));
        } while (stream.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
        return stream.avail_in == 0;
    };

    uLong adler = ::adler32(0L, nullptr, 0);
    for (int y = first; ok && y < end; y += batchRows) {
        const int count = std::min(batchRows, end - y);
        for (int i = 0; i < count; ++i)
            filteredRow(pixels, y + i, rowBytes, rows.data() + size_t(i) * size_t(rowBytes));
        const size_t bytes = size_t(count) * size_t(rowBytes);
        adler = ::adler32_z(adler, rows.data(), bytes);
        piece.inputBytes += bytes;
        stream.next_in = rows.data();
        stream.avail_in = uInt(bytes);
        ok = drain(Z_NO_FLUSH);
    }
    if (ok)
        ok = drain(last ? Z_FINISH : Z_SYNC_FLUSH);
    ::deflateEnd(&stream);
    piece.adler = adler;
    piece.ok = ok;
    return piece;
}

// The pieces of one picture, taken in turn by the encoding thread and by
// helpers until none is left. The encoding thread waits only for pieces
// under way, never for a helper to start: with the pool busy (or the
// encoding running on one of its threads) it compresses every piece
// itself, and a helper that starts late finds nothing left and ends. The
// work is shared with the helpers, so it outlives a late one.
struct PieceWork
{
    PieceWork(const QImage& pixels, qsizetype rowBytes, int height, int level, int count)
        : pixels(pixels), rowBytes(rowBytes), height(height), level(level), count(count),
          pieces(static_cast<size_t>(count))
    {
    }

    void takePieces() noexcept
    {
        for (int index = next.fetch_add(1); index < count; index = next.fetch_add(1)) {
            const int first = int(qint64(height) * index / count);
            const int end = int(qint64(height) * (index + 1) / count);
            try {
                pieces[size_t(index)] = compressedPiece(pixels, rowBytes, first, end, level, index == count - 1);
            } catch (const std::exception&) {
                // Out of memory: the piece is marked failed, and so the file.
                pieces[size_t(index)] = CompressedPiece{};
            }
            const std::lock_guard<std::mutex> lock(mutex);
            if (++done == count)
                finished.notify_all();
        }
    }

    void waitUntilDone()
    {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [this] { return done == count; });
    }

    const QImage pixels;
    const qsizetype rowBytes;
    const int height;
    const int level;
    const int count;
    std::vector<CompressedPiece> pieces;
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    int done = 0;
};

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
    if (!layout || (image.colorSpace().isValid() && profile.isEmpty()) || !image.textKeys().isEmpty())
        return encodeWithToolkit(image, level);

    const QImage pixels = image.format() == layout->format ? image : image.convertToFormat(layout->format);
    if (pixels.isNull())
        return Encoded::failure(QStringLiteral("The picture could not be converted for PNG."));
    const int width = pixels.width();
    const int height = pixels.height();

    // The rows are filtered and compressed in pieces side by side, each
    // piece a run of deflate blocks ended by a flush to a byte boundary, so
    // that the pieces joined are one stream (each primed with the 32 KB
    // before it, which keeps the file as small as in one piece).
    const int pieceCount = int(std::clamp<qint64>(
        std::min<qint64>(rowBytes * height / kPieceBytes, std::min(height, QThread::idealThreadCount())), 1, 16));
    const std::shared_ptr<PieceWork> work =
        std::make_shared<PieceWork>(pixels, rowBytes, height, level, pieceCount);
    // Helpers from the application's shared pool, whose threads are often
    // running already (the toolkit's painter blends large pictures on
    // them): threads of our own would each cost their start, their stack and
    // their memory, as much as a piece's work for a picture of a few
    // megapixels.
    if (QThreadPool* pool = QThreadPool::globalInstance()) {
        for (int i = 1; i < pieceCount; ++i)
            pool->start([work] { work->takePieces(); });
    }
    work->takePieces();
    work->waitUntilDone();
    const std::vector<CompressedPiece>& pieces = work->pieces;

    size_t compressedBytes = 0;
    uLong adler = ::adler32(0L, nullptr, 0);
    for (const CompressedPiece& piece : pieces) {
        if (!piece.ok)
            return Encoded::failure(QStringLiteral("The PNG picture could not be compressed."));
        compressedBytes += piece.bytes.size();
        adler = ::adler32_combine(adler, piece.adler, z_off_t(piece.inputBytes));
    }

    QByteArray file;
    file.reserve(qsizetype(compressedBytes) + qsizetype(pieces.size()) * 12 + 4096);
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

    // The zlib stream: its header, the pieces (a chunk each, cut where a
    // piece is longer than a chunk may be), the checksum of all the rows.
    const uchar streamHeader[2] = {0x78, uchar(level <= 1 ? 0x01 : (level < 6 ? 0x5e : (level == 6 ? 0x9c : 0xda)))};
    appendChunk(file, "IDAT", streamHeader, sizeof streamHeader);
    for (const CompressedPiece& piece : pieces) {
        for (size_t at = 0; at < piece.bytes.size(); at += kMaximumChunkBytes)
            appendChunk(file, "IDAT", piece.bytes.data() + at, std::min(kMaximumChunkBytes, piece.bytes.size() - at));
    }
    uchar checksum[4];
    putBigEndian(checksum, quint32(adler));
    appendChunk(file, "IDAT", checksum, sizeof checksum);
    appendChunk(file, "IEND", nullptr, 0);
    return file;
}

} // namespace PNGWriter
