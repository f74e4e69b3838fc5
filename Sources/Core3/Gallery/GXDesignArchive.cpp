/*
 * Unpacks a zip archive in two stages: its entries are checked and written into a fresh staging
 * folder beside the archive, then the finished top-level names are moved over the ones in place.
 * unzipContent holds a lock for the archive's path throughout and has unpackDesignEntries walk the
 * archive, which hands each wanted file to readDesignEntry to be inflated and verified. Errors
 * travel up as text, an empty string meaning success, and become a Status at the end. Nothing in
 * the target folder is replaced until the whole walk has succeeded, so the move has to stay last.
 */
#include "Sources/Core3/Gallery/GXDesignArchive.h"

#include "Platform/Foundation/PathNames.h"
#include "Sources/Core3/Gallery/GXTemplateIdentifiers.h"
#include "Sources/Core3/Gallery/GalleryLogging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <minizip/unzip.h>
#include <zlib.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace {

struct DesignZipCloser
{
    void operator()(void* file) const { unzClose(file); }
};

// Gives callers with the same path text the same mutex. The map holds only weak references, so a
// mutex lives as long as some caller keeps the returned pointer; an expired entry is filled again
// on the next call. The caller must keep that pointer until after it has unlocked.
std::shared_ptr<std::mutex> designArchiveLock(const QString& path)
{
    // Allocated and never freed, so both remain usable by threads that still run while static
    // objects are destroyed at exit.
    static std::mutex& mapMutex = *new std::mutex;
    static auto& locks = *new std::map<QString, std::weak_ptr<std::mutex>>;
    std::lock_guard lock(mapMutex);
    std::shared_ptr<std::mutex> m = locks[path].lock();
    if (!m) {
        m = std::make_shared<std::mutex>();
        locks[path] = m;
    }
    return m;
}

// File type bits of a Unix mode: 0100644 masked gives 0100000, a regular file, while 0120777 gives
// 0120000, a symbolic link, which matches neither constant below.
constexpr unsigned long kUnixTypeMask = 0170000;
constexpr unsigned long kUnixDirectory = 0040000;
constexpr unsigned long kUnixRegular = 0100000;

// The names one design's archive may put into its set's folder: its
// document and its own preview files, never the set's property list, another
// design's files or the archive itself.
bool isOwnDesignName(const QString& name, const QString& design)
{
    static const QStringList patterns{QStringLiteral("%1.gyx4"), QStringLiteral("Preview.%1.jpg"),
                                      QStringLiteral("Thumbnail.%1.jpg"), QStringLiteral("Animation.%1.gif"),
                                      QStringLiteral("Animation.%1.mp4")};
    for (const QString& pattern : patterns)
        if (name == pattern.arg(design))
            return true;
    return false;
}

// Reads the open entry whole into `out`: its data must end exactly where
// the header says, at the declared compressed size and at the declared size
// once inflated, with the declared checksum. (The archive library stops at
// the declared size and checks the sum of what it handed out, so data that
// inflates further would pass it.) An error text on the first fault.
QString readDesignEntry(unzFile zip, const unz_file_info64& info, QFile& out, qint64& total,
                        const GXDesignArchive::Limits& limits)
{
    const qint64 declared = qint64(info.uncompressed_size);
    // The unsigned comparison comes first: a size too large for qint64 would turn negative in
    // `declared` and slip under the total limit. This early refusal only saves work, as the bytes
    // are counted again while they are produced.
    if (info.uncompressed_size > ZPOS64_T(limits.maximumEntryBytes) || total + declared > limits.maximumTotalBytes)
        return QStringLiteral("declares more than the size limit");
    if (info.compression_method == 0 && info.compressed_size != info.uncompressed_size)
        return QStringLiteral("is stored, but its sizes differ");
    // The entry's bytes as they lie in the archive, inflated here.
    if (unzOpenCurrentFile2(zip, nullptr, nullptr, 1) != UNZ_OK)
        return QStringLiteral("cannot be opened");
    const bool deflated = info.compression_method == Z_DEFLATED;
    z_stream stream{};
    // Negative window bits select raw deflate data, the form zip entries have, without a zlib
    // header or trailer.
    if (deflated && inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        unzCloseCurrentFile(zip);
        return QStringLiteral("cannot be inflated");
    }
    char packed[16384];
    char block[16384];
    qint64 written = 0;
    uLong crc = crc32(0, nullptr, 0);
    // Stored data has no end marker of its own, so it counts as ended from the start and only its
    // length and checksum decide.
    bool ended = !deflated;
    QString failure;
    // Both limits are tested before the write, so excess bytes never reach the disk. With 20000
    // bytes declared, a first block of 16384 is written and a second full one brings the count to
    // 32768 and is refused. `total` belongs to the caller and carries on from entry to entry.
    const auto take = [&](const char* data, qint64 n) {
        written += n;
        total += n;
        if (written > declared)
            return QStringLiteral("inflates past its declared size");
        if (written > limits.maximumEntryBytes || total > limits.maximumTotalBytes)
            return QStringLiteral("inflates past the size limit");
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data), uInt(n));
        if (out.write(data, n) != n)
            return QStringLiteral("cannot be written");
        return QString();
    };
    // From here on a failure is recorded and the loop left, never returned directly, so that the
    // inflater and the open entry are released below.
    while (failure.isEmpty()) {
        const int n = unzReadCurrentFile(zip, packed, sizeof packed);
        if (n < 0) {
            failure = QStringLiteral("cannot be read");
            break;
        }
        if (n == 0)
            break;
        if (!deflated) {
            failure = take(packed, n);
            continue;
        }
        // The deflate stream finished in an earlier read, yet the entry has more packed bytes. The
        // check after the inner loop catches the same surplus within a single read.
        if (ended) {
            failure = QStringLiteral("holds data after its end");
            break;
        }
        stream.next_in = reinterpret_cast<Bytef*>(packed);
        stream.avail_in = uInt(n);
        while (failure.isEmpty() && !ended && stream.avail_in > 0) {
            stream.next_out = reinterpret_cast<Bytef*>(block);
            stream.avail_out = uInt(sizeof block);
            // With input and room for output there is always progress.
            const int inflated = inflate(&stream, Z_NO_FLUSH);
            if (inflated != Z_OK && inflated != Z_STREAM_END) {
                failure = QStringLiteral("does not inflate");
                break;
            }
            const qint64 produced = qint64(sizeof block) - qint64(stream.avail_out);
            if (produced > 0)
                failure = take(block, produced);
            ended = inflated == Z_STREAM_END;
        }
        if (failure.isEmpty() && ended && stream.avail_in > 0)
            failure = QStringLiteral("holds data after its end");
    }
    // The inflater may still hold output when the last block filled the
    // buffer exactly.
    while (failure.isEmpty() && deflated && !ended) {
        stream.next_in = nullptr;
        stream.avail_in = 0;
        stream.next_out = reinterpret_cast<Bytef*>(block);
        stream.avail_out = uInt(sizeof block);
        // With no input left, a call that can make no progress reports Z_BUF_ERROR and ends the
        // loop. A stream cut short therefore leaves `ended` false and is refused below.
        const int inflated = inflate(&stream, Z_NO_FLUSH);
        const qint64 produced = qint64(sizeof block) - qint64(stream.avail_out);
        if (produced > 0)
            failure = take(block, produced);
        ended = inflated == Z_STREAM_END;
        if (inflated != Z_OK || produced == 0)
            break;
    }
    if (deflated)
        inflateEnd(&stream);
    // The result is not needed: an entry opened raw is not checked by the library, which is why
    // the checksum is kept here.
    unzCloseCurrentFile(zip);
    if (!failure.isEmpty())
        return failure;
    if (!ended)
        return QStringLiteral("ends before its data does");
    // More bytes than declared were already stopped on the way, so this catches too few.
    if (written != declared)
        return QStringLiteral("is not the size it declares");
    if (crc != info.crc)
        return QStringLiteral("fails its check");
    // QFile buffers its writes, so a full disk may only show up here.
    if (!out.flush())
        return QStringLiteral("cannot be written");
    return QString();
}

// Unpacks every entry below `staging`; an error text on the first refusal.
// Entries under a top-level name that is not the design's own are counted
// but not unpacked; their names land in `foreign`.
QString unpackDesignEntries(unzFile zip, const QString& staging, const QString& design,
                            const GXDesignArchive::Limits& limits, QStringList& foreign)
{
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK)
        return QStringLiteral("the archive's directory cannot be read");
    // This tests the count the archive states about itself; the loop below counts the entries it
    // really meets.
    if (global.number_entry > ZPOS64_T(limits.maximumEntries))
        return QStringLiteral("the archive has more than %1 entries").arg(limits.maximumEntries);

    qint64 total = 0;
    int entries = 0;
    char name[1024];
    int status = unzGoToFirstFile(zip);
    if (status == UNZ_END_OF_LIST_OF_FILE)
        return QStringLiteral("the archive is empty");
    // If the first entry cannot be reached for another reason, the loop body never runs and the
    // status check after it reports the damage.
    for (; status == UNZ_OK; status = unzGoToNextFile(zip)) {
        if (++entries > limits.maximumEntries)
            return QStringLiteral("the archive has more than %1 entries").arg(limits.maximumEntries);
        unz_file_info64 info{};
        // A name that fills the buffer would be cut off and have no terminator, so 1023 bytes is
        // the longest accepted.
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK
            || info.size_filename >= sizeof name)
            return QStringLiteral("entry %1 cannot be read").arg(entries);
        // Built from the stated length rather than up to the first zero byte, so an embedded zero
        // stays visible and isSafeEntryName refuses it.
        const QByteArray entryName(name, int(info.size_filename));
        if (!GXDesignArchive::isSafeEntryName(entryName))
            return QStringLiteral("entry %1 has a name that leads outside the archive").arg(entries);
        if (info.flag & 1)
            return QStringLiteral("entry %1 is encrypted").arg(entries);
        // The high byte of the version names the system that made the entry, 3 being Unix; only
        // then do the upper 16 bits of the external attributes hold a mode. A mode of 0 means no
        // type is known, and the entry passes as a file, or as a folder if its name ends in a
        // slash.
        const bool madeOnUnix = (info.version >> 8) == 3;
        const unsigned long mode = madeOnUnix ? (info.external_fa >> 16) & kUnixTypeMask : 0;
        const bool isFolder = entryName.endsWith('/') || mode == kUnixDirectory;
        if (mode != 0 && mode != kUnixDirectory && mode != kUnixRegular)
            return QStringLiteral("entry %1 is a link or a special file").arg(entries);

        const QString relative = QString::fromUtf8(entryName).chopped(entryName.endsWith('/') ? 1 : 0);
        const QString topLevel = relative.section(QLatin1Char('/'), 0, 0);
        // Foreign entries are skipped only after the name, encryption and link checks, so a bad
        // one still refuses the whole archive. Their data is never read and does not count towards
        // the byte limits.
        if (!isOwnDesignName(topLevel, design)) {
            if (!foreign.contains(topLevel))
                foreign.append(topLevel);
            continue;
        }
        const QString target = staging + QLatin1Char('/') + relative;
        if (isFolder) {
            if (!QDir().mkpath(target))
                return QStringLiteral("folder of entry %1 cannot be made").arg(entries);
            continue;
        }
        if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
            return QStringLiteral("entry %1 uses an unknown method").arg(entries);
        // An archive need not list a folder before the files in it, so the parents are made here.
        if (!QDir().mkpath(QFileInfo(target).path()))
            return QStringLiteral("folder of entry %1 cannot be made").arg(entries);
        QFile out(target);
        // NewOnly makes a repeated name an error instead of letting the later entry overwrite the
        // earlier one.
        if (out.exists() || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return QStringLiteral("entry %1 cannot be written (twice in the archive?)").arg(entries);
        if (const QString failure = readDesignEntry(zip, info, out, total, limits); !failure.isEmpty())
            return QStringLiteral("entry %1 %2").arg(entries).arg(failure);
    }
    if (status != UNZ_END_OF_LIST_OF_FILE)
        return QStringLiteral("the archive's directory is damaged after entry %1").arg(entries);
    return QString();
}

} // namespace

bool GXDesignArchive::isSafeEntryName(const QByteArray& name)
{
    if (name.isEmpty() || name.startsWith('/') || name.contains('\\') || name.contains('\0'))
        return false;
    if (name.size() >= 2 && name.at(1) == ':') // a drive letter
        return false;
    QByteArray trimmed = name;
    // One trailing slash marks a folder and is allowed. For "a//" one slash remains, the split
    // yields an empty part and the name is refused.
    if (trimmed.endsWith('/'))
        trimmed.chop(1);
    for (const QByteArray& part : trimmed.split('/')) {
        if (part.isEmpty() || part == "." || part == "..")
            return false;
        for (const char c : part)
            if (uchar(c) < 0x20)
                return false;
    }
    return true;
}

Status GXDesignArchive::unzipContent(const QString& archivePath, const Limits& limits)
{
    // Declared before the guard so that it is destroyed after it: the mutex must outlive its
    // unlocking.
    const std::shared_ptr<std::mutex> pathLock = designArchiveLock(archivePath);
    std::lock_guard lock(*pathLock);

    const QByteArray encoded = QFile::encodeName(archivePath);
    std::unique_ptr<void, DesignZipCloser> zip(archivePath.isEmpty() ? nullptr : unzOpen64(encoded.constData()));
    if (!zip)
        return Status::failure(QStringLiteral("%1 is not an archive").arg(archivePath));

    const QString folder = QFileInfo(archivePath).absolutePath();
    const QString design = GXTemplateIdentifiers::file2DesignID(QFileInfo(archivePath).fileName());
    const QString document = design + QStringLiteral(".gyx4");
    // Staging inside the target folder lets the final step be a plain rename. The random part
    // keeps it apart from other unpackings in the same folder, and mkdir fails if the name is
    // already taken.
    const QString staging =
        folder + QStringLiteral("/.unpack-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    if (!QDir().mkdir(staging))
        return Status::failure(QStringLiteral("no room to unpack in %1").arg(folder));
    QStringList foreign;
    QString refusal = unpackDesignEntries(zip.get(), staging, design, limits, foreign);
    zip.reset();
    // Logged even when the archive is refused afterwards. At most ten names are written out: with
    // 13, ten appear, followed by "and 3 more".
    if (!foreign.isEmpty())
        qCWarning(lcGallery).noquote() << "archive" << PathNames::lastPathComponent(archivePath)
                                       << "holds names that are not its design's; left out:"
                                       << foreign.mid(0, 10).join(QLatin1String(", "))
                                       << (foreign.size() > 10 ? QStringLiteral("and %1 more").arg(foreign.size() - 10)
                                                               : QString());
    if (refusal.isEmpty() && !QFileInfo::exists(staging + QLatin1Char('/') + document))
        refusal = QStringLiteral("the archive holds no %1").arg(document);
    if (!refusal.isEmpty()) {
        QDir(staging).removeRecursively();
        qCWarning(lcGallery).noquote() << "archive" << PathNames::lastPathComponent(archivePath) << "refused:"
                                       << refusal;
        return Status::failure(refusal);
    }
    // Every entry read: the design's own names replace what is there.
    const QStringList names = QDir(staging).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QString failure;
    for (const QString& entry : names) {
        const QString destination = folder + QLatin1Char('/') + entry;
        const QFileInfo existing(destination);
        // exists() follows links and is false for a dangling one, hence the second test. A link to
        // a folder is removed as a link, so the contents of the folder it points to stay
        // untouched.
        if (existing.exists() || existing.isSymLink()) {
            if (existing.isDir() && !existing.isSymLink())
                QDir(destination).removeRecursively();
            else
                QFile::remove(destination);
        }
        // A failed move does not stop the others; the error names the last entry that failed.
        if (!QDir().rename(staging + QLatin1Char('/') + entry, destination))
            failure = QStringLiteral("%1 cannot be put in place").arg(entry);
    }
    QDir(staging).removeRecursively();
    if (!failure.isEmpty())
        return Status::failure(failure);
    return success();
}
