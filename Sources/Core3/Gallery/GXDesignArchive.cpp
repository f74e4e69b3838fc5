#include "Sources/Core3/Gallery/GXDesignArchive.h"

#include "Platform/Foundation/PathNames.h"
#include "Sources/Core3/Gallery/GalleryLogging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <minizip/unzip.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace {

struct DesignZipCloser
{
    void operator()(void* file) const { unzClose(file); }
};

std::shared_ptr<std::mutex> designArchiveLock(const QString& path)
{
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

constexpr unsigned long kUnixTypeMask = 0170000;
constexpr unsigned long kUnixDirectory = 0040000;
constexpr unsigned long kUnixRegular = 0100000;

// Unpacks every entry below `staging`; an error text on the first refusal.
QString unpackDesignEntries(unzFile zip, const QString& staging, const GXDesignArchive::Limits& limits)
{
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK)
        return QStringLiteral("the archive's directory cannot be read");
    if (global.number_entry > ZPOS64_T(limits.maximumEntries))
        return QStringLiteral("the archive has more than %1 entries").arg(limits.maximumEntries);

    qint64 total = 0;
    int entries = 0;
    char name[1024];
    char block[16384];
    int status = unzGoToFirstFile(zip);
    if (status == UNZ_END_OF_LIST_OF_FILE)
        return QStringLiteral("the archive is empty");
    for (; status == UNZ_OK; status = unzGoToNextFile(zip)) {
        if (++entries > limits.maximumEntries)
            return QStringLiteral("the archive has more than %1 entries").arg(limits.maximumEntries);
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK
            || info.size_filename >= sizeof name)
            return QStringLiteral("entry %1 cannot be read").arg(entries);
        const QByteArray entryName(name, int(info.size_filename));
        if (!GXDesignArchive::isSafeEntryName(entryName))
            return QStringLiteral("entry %1 has a name that leads outside the archive").arg(entries);
        if (info.flag & 1)
            return QStringLiteral("entry %1 is encrypted").arg(entries);
        const bool madeOnUnix = (info.version >> 8) == 3;
        const unsigned long mode = madeOnUnix ? (info.external_fa >> 16) & kUnixTypeMask : 0;
        const bool isFolder = entryName.endsWith('/') || mode == kUnixDirectory;
        if (mode != 0 && mode != kUnixDirectory && mode != kUnixRegular)
            return QStringLiteral("entry %1 is a link or a special file").arg(entries);

        const QString relative = QString::fromUtf8(entryName).chopped(entryName.endsWith('/') ? 1 : 0);
        const QString target = staging + QLatin1Char('/') + relative;
        if (isFolder) {
            if (!QDir().mkpath(target))
                return QStringLiteral("folder of entry %1 cannot be made").arg(entries);
            continue;
        }
        if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
            return QStringLiteral("entry %1 uses an unknown method").arg(entries);
        if (!QDir().mkpath(QFileInfo(target).path()))
            return QStringLiteral("folder of entry %1 cannot be made").arg(entries);
        QFile out(target);
        if (out.exists() || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return QStringLiteral("entry %1 cannot be written (twice in the archive?)").arg(entries);
        if (unzOpenCurrentFile(zip) != UNZ_OK)
            return QStringLiteral("entry %1 cannot be opened").arg(entries);
        qint64 written = 0;
        QString failure;
        for (;;) {
            const int n = unzReadCurrentFile(zip, block, sizeof block);
            if (n < 0) {
                failure = QStringLiteral("entry %1 does not inflate").arg(entries);
                break;
            }
            if (n == 0)
                break;
            written += n;
            total += n;
            if (written > limits.maximumEntryBytes || total > limits.maximumTotalBytes) {
                failure = QStringLiteral("entry %1 inflates past the size limit").arg(entries);
                break;
            }
            if (out.write(block, n) != n) {
                failure = QStringLiteral("entry %1 cannot be written").arg(entries);
                break;
            }
        }
        // Closing checks the CRC of what was read, so a body cut short or a
        // size that lies shows here.
        const int closed = unzCloseCurrentFile(zip);
        if (failure.isEmpty() && closed != UNZ_OK)
            failure = QStringLiteral("entry %1 fails its check").arg(entries);
        if (failure.isEmpty() && written != qint64(info.uncompressed_size))
            failure = QStringLiteral("entry %1 is not the size it declares").arg(entries);
        if (!failure.isEmpty())
            return failure;
        if (!out.flush())
            return QStringLiteral("entry %1 cannot be written").arg(entries);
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
    const std::shared_ptr<std::mutex> pathLock = designArchiveLock(archivePath);
    std::lock_guard lock(*pathLock);

    const QByteArray encoded = QFile::encodeName(archivePath);
    std::unique_ptr<void, DesignZipCloser> zip(archivePath.isEmpty() ? nullptr : unzOpen64(encoded.constData()));
    if (!zip)
        return Status::failure(QStringLiteral("%1 is not an archive").arg(archivePath));

    const QString folder = QFileInfo(archivePath).absolutePath();
    const QString staging =
        folder + QStringLiteral("/.unpack-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    if (!QDir().mkdir(staging))
        return Status::failure(QStringLiteral("no room to unpack in %1").arg(folder));
    const QString refusal = unpackDesignEntries(zip.get(), staging, limits);
    zip.reset();
    if (!refusal.isEmpty()) {
        QDir(staging).removeRecursively();
        qCWarning(lcGallery).noquote() << "archive" << PathNames::lastPathComponent(archivePath) << "refused:"
                                       << refusal;
        return Status::failure(refusal);
    }
    // Every entry read: the top-level entries replace what is there, but
    // never the archive itself.
    const QStringList names = QDir(staging).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (names.contains(QFileInfo(archivePath).fileName())) {
        QDir(staging).removeRecursively();
        return Status::failure(QStringLiteral("the archive holds an entry of its own name"));
    }
    QString failure;
    for (const QString& entry : names) {
        const QString destination = folder + QLatin1Char('/') + entry;
        const QFileInfo existing(destination);
        if (existing.exists() || existing.isSymLink()) {
            if (existing.isDir() && !existing.isSymLink())
                QDir(destination).removeRecursively();
            else
                QFile::remove(destination);
        }
        if (!QDir().rename(staging + QLatin1Char('/') + entry, destination))
            failure = QStringLiteral("%1 cannot be put in place").arg(entry);
    }
    QDir(staging).removeRecursively();
    if (!failure.isEmpty())
        return Status::failure(failure);
    return success();
}
