#pragma once

// Writes small zip archives for the catalogue's tests, honest or hostile:
// any entry name, Unix modes, the encryption flag, and declared sizes that lie.

#include <QByteArray>
#include <QDirIterator>
#include <QString>
#include <QStringList>

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

namespace gallerytest {

struct ZipEntrySpec
{
    QByteArray name;
    QByteArray data;
    unsigned long unixMode = 0100644; // 0120777: a link; 0040755: a folder
    bool encryptedFlag = false;
    qint64 declaredSize = -1;         // another uncompressed size than the data's
    // With a declared size: the checksum of the declared bytes only, as an
    // archive made to pass a reader that stops there would carry.
    bool checksumOfDeclared = false;
    bool stored = false;              // with a declared size: the data stored, not deflated
    QByteArray trailing{};            // with a declared size: bytes after the deflated data
    int cutBytes = 0;                 // with a declared size: bytes cut from the deflated data's end
};

inline bool writeTestZip(const QString& path, const std::vector<ZipEntrySpec>& entries)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (const ZipEntrySpec& entry : entries) {
        zip_fileinfo info{};
        info.external_fa = uLong(entry.unixMode) << 16;
        const bool raw = entry.declaredSize >= 0;
        const int method = (entry.data.isEmpty() && entry.name.endsWith('/')) || (raw && entry.stored) ? 0 : Z_DEFLATED;
        ok = ok
             && zipOpenNewFileInZip4_64(zip, entry.name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                        raw ? 0 : Z_DEFAULT_COMPRESSION, raw ? 1 : 0, -MAX_WBITS, 8,
                                        Z_DEFAULT_STRATEGY, nullptr, 0, (3 << 8) | 20,
                                        entry.encryptedFlag ? 1 : 0, 0)
                    == ZIP_OK;
        if (!ok)
            break;
        if (raw) {
            // Deflate by hand so that the declared size can be anything.
            QByteArray packed = entry.data;
            if (!entry.stored) {
                z_stream stream{};
                deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
                packed = QByteArray(int(deflateBound(&stream, uLong(entry.data.size()))), '\0');
                stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(entry.data.constData()));
                stream.avail_in = uInt(entry.data.size());
                stream.next_out = reinterpret_cast<Bytef*>(packed.data());
                stream.avail_out = uInt(packed.size());
                deflate(&stream, Z_FINISH);
                packed.truncate(int(stream.total_out));
                deflateEnd(&stream);
                packed.chop(entry.cutBytes);
                packed += entry.trailing;
            }
            const qsizetype summed =
                entry.checksumOfDeclared ? std::min<qsizetype>(entry.data.size(), entry.declaredSize) : entry.data.size();
            const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(entry.data.constData()), uInt(summed));
            ok = zipWriteInFileInZip(zip, packed.constData(), unsigned(packed.size())) == ZIP_OK
                 && zipCloseFileInZipRaw64(zip, ZPOS64_T(entry.declaredSize), crc) == ZIP_OK;
        } else {
            ok = (entry.data.isEmpty() || zipWriteInFileInZip(zip, entry.data.constData(), unsigned(entry.data.size())) == ZIP_OK)
                 && zipCloseFileInZip(zip) == ZIP_OK;
        }
        if (!ok)
            break;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// Every file and folder under the root, relative to it.
inline QStringList everythingUnder(const QString& root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next().mid(root.size() + 1));
    found.sort();
    return found;
}

} // namespace gallerytest
