/*
 * Reads and writes float RGBA images whose pixels sit uncompressed behind a 64-byte header, so a
 * bitmap can lie directly over the file's layout. Reading checks the header and file size, then
 * maps the file read-only. Writing takes two calls with the rendering between them: the first
 * opens the file and lays out header and pixels in anonymous memory, the second copies that memory
 * to the file and closes it. Bitmaps carry a shared owner that unmaps their memory.
 */
#include "VipsFile.h"

#include <QFile>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VipsFile {

namespace {

constexpr std::uint32_t kMagic = 0x08f2a6b6; // little-endian files
constexpr int kHeader = 64;
constexpr int kFormatFloat = 6;

// Copies the bytes, so p needs no alignment; the value is taken in the host's byte order.
std::int32_t readInt(const unsigned char* p)
{
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

CIBitmap map(const QString& path, QString* error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0) {
        *error = QStringLiteral("cannot open %1").arg(path);
        return CIBitmap();
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size < kHeader) {
        ::close(fd);
        *error = QStringLiteral("%1 is too short").arg(path);
        return CIBitmap();
    }
    unsigned char header[kHeader];
    if (::pread(fd, header, kHeader, 0) != kHeader) {
        ::close(fd);
        *error = QStringLiteral("cannot read %1").arg(path);
        return CIBitmap();
    }
    const std::uint32_t magic = std::uint32_t(readInt(header));
    const int width = readInt(header + 4), height = readInt(header + 8), bands = readInt(header + 12);
    const int format = readInt(header + 20), coding = readInt(header + 24);
    if (magic != kMagic || bands != 4 || format != kFormatFloat || coding != 0 || width <= 0 || height <= 0
        || width > 65536 || height > 65536) {
        ::close(fd);
        *error = QStringLiteral("%1 is not a little-endian 4-band float image").arg(path);
        return CIBitmap();
    }
    // Four floats make 16 bytes a pixel. With both sides capped at 65536 the product is at most
    // 2^36, which fits a 64-bit size.
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 16;
    // A longer file is accepted; whatever follows the pixels is left unmapped.
    if (std::size_t(st.st_size) < kHeader + bytes) {
        ::close(fd);
        *error = QStringLiteral("%1 is shorter than its header says").arg(path);
        return CIBitmap();
    }
    const std::size_t length = kHeader + bytes;
    // Maps from offset 0 because mmap needs a page-aligned offset, which 64 is not. The mapping
    // outlives the descriptor, and writing through it would fault.
    void* mapping = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapping == MAP_FAILED) {
        *error = QStringLiteral("cannot map %1").arg(path);
        return CIBitmap();
    }
    auto* pixels = reinterpret_cast<CIFloat4*>(static_cast<unsigned char*>(mapping) + kHeader);
    std::shared_ptr<void> owner(mapping, [length](void* p) { ::munmap(p, length); });
    // Rows run top-down in the file; the bitmap's bottom row is the last.
    return CIBitmap::wrap(pixels + std::ptrdiff_t(height - 1) * width, width, height, -std::ptrdiff_t(width),
                          std::move(owner));
}

// An existing file is emptied as soon as it opens. Failures return an Output with a null bitmap
// and fd -1.
Output create(const QString& path, int width, int height, QString* error)
{
    Output out;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        *error = QStringLiteral("cannot create %1").arg(path);
        return out;
    }
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 16;
    out.length = kHeader + bytes;
    // Anonymous memory on huge pages: cheap to fault in, written with pwrite.
    const std::size_t huge = std::size_t(2) << 20;
    // For 1000 x 1000 pixels, 16000064 bytes round up to eight 2 MiB pages; length keeps the exact
    // size for the file.
    const std::size_t rounded = (out.length + huge - 1) / huge * huge;
    void* memory = ::mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        ::close(fd);
        *error = QStringLiteral("no memory for %1").arg(path);
        return out;
    }
    ::madvise(memory, rounded, MADV_HUGEPAGE);
    out.fd = fd;
    out.memory = static_cast<unsigned char*>(memory);
    unsigned char* header = out.memory;
    std::memset(header, 0, kHeader);
    // Same order as the offsets map reads: width at 4, height at 8, bands at 12, format at 20,
    // coding at 24.
    const std::int32_t fields[] = {std::int32_t(kMagic), width, height, 4, 32, kFormatFloat, 0, 0};
    std::memcpy(header, fields, sizeof(fields));
    const float resolution = 1.0f;
    std::memcpy(header + 32, &resolution, 4);
    std::memcpy(header + 36, &resolution, 4);
    auto* pixels = reinterpret_cast<CIFloat4*>(header + kHeader);
    std::shared_ptr<void> owner(memory, [rounded](void* p) { ::munmap(p, rounded); });
    // With width 4 and height 3, bitmap row 0 starts at pixel 8 and each next row lies 4 pixels
    // earlier.
    out.bitmap = CIBitmap::wrap(pixels + std::ptrdiff_t(height - 1) * width, width, height, -std::ptrdiff_t(width),
                                std::move(owner));
    return out;
}

bool commit(Output& output)
{
    bool ok = output.fd >= 0 && output.memory;
    if (ok) {
        // A few writers at once fill the page cache faster than one.
        constexpr int kWriters = 4;
        const std::size_t piece = (output.length + kWriters - 1) / kWriters;
        std::vector<std::thread> writers;
        // Separate chars, unlike the packed bits of vector<bool>, can be set by different threads
        // without a race.
        std::vector<char> done(kWriters, 0);
        for (int i = 0; i < kWriters; ++i) {
            writers.emplace_back([&, i] {
                std::size_t at = std::size_t(i) * piece;
                const std::size_t end = std::min(output.length, at + piece);
                while (at < end) {
                    // pwrite takes its own offset, so the writers share no file position; a short
                    // write continues from where it stopped.
                    const ssize_t n = ::pwrite(output.fd, output.memory + at, end - at, off_t(at));
                    if (n <= 0)
                        return;
                    at += std::size_t(n);
                }
                done[size_t(i)] = 1;
            });
        }
        for (std::thread& t : writers)
            t.join();
        for (char d : done)
            ok = ok && d;
    }
    // Only after the joins, since dropping the bitmap may unmap the memory the writers read.
    output.bitmap = CIBitmap();
    output.memory = nullptr;
    if (output.fd >= 0)
        ok = ::close(output.fd) == 0 && ok;
    output.fd = -1;
    return ok;
}

} // namespace VipsFile
