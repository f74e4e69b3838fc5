/*
 * Keeps a process-wide table of kernel factories and, apart from it, reads kernel texts out of
 * plain files or zip archives. On the kernel side, a declaration stores a factory, and a later
 * request finds the entry under the registry lock but builds it after releasing that lock. On the
 * text side, kernelSource() picks a plain file or an archive; archive bytes pass raw from minizip
 * through decryption, inflation and a CRC check into one buffer shared by the archive's entries.
 * The two sides share no state. Declarations have to come before requests, since an unknown file
 * or index gives an invalid kernel.
 */
#include "Sources/Filters/GXKernelLoader.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Filters/GXFilter.h"

#include <QFile>
#include <QStringDecoder>

#include <minizip/unzip.h>
#include <zlib.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace {

// ---- Kernel registry ----------------------------------------------------

struct Entry
{
    // Set under the registry lock when the entry is created and not changed afterwards, so build()
    // can read it without that lock.
    GXKernelLoader::Factory factory = nullptr;
    std::once_flag built;
    // Written only inside the call_once of build(); read it only after that call has returned.
    CIKernel kernel;
};

// Thrown inside the once-only guard when a factory gives no kernel, so that
// the guard stays open and the next request tries again.
struct KernelNotBuilt
{
};

struct Registry
{
    // Guards the map, not the building of kernels: no factory runs while it is held.
    std::mutex mutex;
    // Entries are never removed: their addresses stay valid outside the lock.
    std::map<QString, std::map<int, std::unique_ptr<Entry>>> files;
};

Registry& registry()
{
    // Allocated and never deleted, so the registry and its entries remain usable while other
    // static objects are destroyed at exit.
    static Registry& instance = *new Registry;
    return instance;
}

// Gives null for an undeclared file or index. Uses find() rather than operator[], so that asking
// for an unknown kernel leaves no empty slot behind.
Entry* findEntry(const QString& fileName, int index)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto file = r.files.find(fileName);
    if (file == r.files.end())
        return nullptr;
    auto entry = file->second.find(index);
    return entry == file->second.end() ? nullptr : entry->second.get();
}

// Runs the factory at most once successfully. Concurrent callers for the same entry wait in
// call_once, so a factory must not request its own kernel. An exception of another type also
// leaves the guard open, but passes on to the caller.
CIKernel build(Entry& entry)
{
    try {
        std::call_once(entry.built, [&entry] {
            CIKernel kernel = entry.factory();
            if (!kernel.isValid())
                throw KernelNotBuilt();
            entry.kernel = std::move(kernel);
        });
    } catch (const KernelNotBuilt&) {
        return CIKernel();
    }
    // Needs no lock: a normal return from call_once guarantees that the finished write to the
    // kernel is visible to this thread.
    return entry.kernel;
}

// ---- Archive reader -----------------------------------------------------

// One lock per archive path: readers of the same archive wait for each
// other, readers of different archives do not.
std::shared_ptr<std::mutex> lockForPath(const QString& path)
{
    // Protects only the table of locks and is released before the archive is read, so a slow read
    // does not hold up other paths. The table is keyed by the path as spelled: two spellings of
    // one file get two locks.
    static std::mutex& mapMutex = *new std::mutex;
    static auto& locks = *new std::map<QString, std::shared_ptr<std::mutex>>;
    std::lock_guard lock(mapMutex);
    std::shared_ptr<std::mutex>& m = locks[path];
    if (!m)
        m = std::make_shared<std::mutex>();
    return m;
}

// Lets unique_ptr close the archive on each return path; unique_ptr does not call it for a null
// handle.
struct ZipCloser
{
    void operator()(void* file) const { unzClose(file); }
};

// The two failures differ in effect: Unreadable ends the reading but keeps the entries before it,
// while TooLarge makes the whole archive fail.
enum class EntryRead { Done, Unreadable, TooLarge };

// The traditional zip encryption (the one the kernel archives use): a
// stream cipher keyed by the password whose state advances with every
// plain byte. The system's minizip is built without it, so entries are read
// raw and decrypted here.
class ZipDecrypter
{
public:
    // Mixes the password into the starting keys byte by byte, so both its bytes and their order
    // matter.
    explicit ZipDecrypter(const QByteArray& password)
    {
        for (const char c : password)
            update(quint8(c));
    }

    quint8 decrypt(quint8 c)
    {
        // Works in 32 bits without overflow: t is at most 0xffff, and 0xffff * 0xfffe = 0xfffd0002
        // still fits.
        const quint32 t = (m_keys[2] & 0xffff) | 2;
        const quint8 plain = c ^ quint8((t * (t ^ 1)) >> 8);
        // The keys advance with the plain byte, not the encrypted one, so bytes must be decrypted
        // in order with none skipped; one wrong byte upsets those that follow.
        update(plain);
        return plain;
    }

private:
    // One table step of CRC-32 without the inversions that zlib's crc32() applies before and
    // after, which is why crc32() cannot stand in for it.
    static quint32 crcStep(quint32 crc, quint8 b) { return quint32(get_crc_table()[(crc ^ b) & 0xff]) ^ (crc >> 8); }

    void update(quint8 c)
    {
        // The order matters: the second key uses the new value of the first, and the third uses
        // the top byte of the new second key.
        m_keys[0] = crcStep(m_keys[0], c);
        m_keys[1] = (m_keys[1] + (m_keys[0] & 0xff)) * 134775813u + 1;
        m_keys[2] = crcStep(m_keys[2], quint8(m_keys[1] >> 24));
    }

    quint32 m_keys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

// Turns the raw bytes of one entry into its text: decrypts (after the
// 12-byte encryption header, whose last byte checks the password), inflates
// and checks the CRC. Output is counted against the reader's limit as it
// grows; the sizes the archive declares are never trusted.
class EntryDecoder
{
public:
    EntryDecoder(const unz_file_info64& info, const QByteArray& password, QByteArray& out)
        : m_out(out), m_deflated(info.compression_method == Z_DEFLATED), m_expectedCrc(quint32(info.crc)),
          m_headerLeft((info.flag & 1) ? 12 : 0)
    {
        if (m_headerLeft) {
            // Reached only with a non-empty password, because appendCurrentEntry() turns encrypted
            // entries away when there is none.
            m_decrypter.emplace(password);
            // With a trailing data descriptor the check byte comes from the
            // modification time, else from the CRC.
            m_checkByte = (info.flag & 8) ? quint8((info.dosDate >> 8) & 0xff) : quint8(info.crc >> 24);
        }
        // The negative window size selects raw deflate data, as zip entries hold it, without
        // zlib's header and trailer. Inflate therefore verifies no checksum of its own, and
        // finish() has to compare the CRC.
        if (m_deflated) {
            m_stream.zalloc = nullptr;
            m_stream.zfree = nullptr;
            m_stream.opaque = nullptr;
            m_inflating = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK;
            if (!m_inflating)
                m_status = EntryRead::Unreadable;
        }
    }

    ~EntryDecoder()
    {
        if (m_inflating)
            inflateEnd(&m_stream);
    }

    // A copy would share the inflate state, and both destructors would then end it.
    EntryDecoder(const EntryDecoder&) = delete;
    EntryDecoder& operator=(const EntryDecoder&) = delete;

    // False once the entry is known to be unreadable or too large.
    bool feed(char* data, int size)
    {
        // Decrypts in place, so the caller's buffer is overwritten. The encryption header is
        // decrypted too, although it is dropped below, because its bytes advance the keys for the
        // data after it.
        for (int i = 0; i < size && m_status == EntryRead::Done; ++i) {
            if (m_decrypter)
                data[i] = char(m_decrypter->decrypt(quint8(data[i])));
        }
        int at = 0;
        // The header may be split over several calls. With 5 bytes in the first, m_headerLeft
        // falls from 12 to 7 and the call returns with nothing decoded; the next call skips 7
        // bytes and starts its data at offset 7.
        while (m_headerLeft > 0 && at < size) {
            --m_headerLeft;
            // A wrong password still matches this single byte about once in 256 times, so a match
            // here does not replace the CRC check in finish().
            if (m_headerLeft == 0 && quint8(data[at]) != m_checkByte)
                m_status = EntryRead::Unreadable;
            ++at;
        }
        if (m_status != EntryRead::Done || at == size)
            return m_status == EntryRead::Done;
        return m_deflated ? inflateBytes(data + at, size - at) : append(data + at, size - at);
    }

    EntryRead finish()
    {
        if (m_status != EntryRead::Done)
            return m_status;
        // Rejects an entry that ends inside its encryption header or before the deflate stream is
        // complete, then compares the CRC of the plain text. An empty stored entry passes with a
        // CRC of 0 and adds nothing.
        if (m_headerLeft > 0 || (m_deflated && !m_ended) || m_crc != m_expectedCrc)
            return EntryRead::Unreadable;
        return EntryRead::Done;
    }

private:
    bool append(const char* data, int size)
    {
        // m_out already holds the earlier entries, so the limit applies to the whole archive.
        // Reaching it exactly is allowed: with 16777000 bytes held, 216 more fit the 16777216, and
        // 217 are refused before being copied.
        if (m_out.size() + size > GXKernelLoader::maximumTotalBytes) {
            m_status = EntryRead::TooLarge;
            return false;
        }
        m_out.append(data, size);
        m_crc = quint32(crc32(m_crc, reinterpret_cast<const Bytef*>(data), uInt(size)));
        return true;
    }

    bool inflateBytes(char* data, int size)
    {
        // Bytes that follow the end of the deflate stream are ignored.
        if (m_ended)
            return true;
        // The stream points into the caller's buffer only during this call: on success, the loop
        // below uses up the input unless the deflate stream ends first.
        m_stream.next_in = reinterpret_cast<Bytef*>(data);
        m_stream.avail_in = uInt(size);
        char block[4096];
        while (m_stream.avail_in > 0 && !m_ended) {
            m_stream.next_out = reinterpret_cast<Bytef*>(block);
            m_stream.avail_out = sizeof block;
            const int result = inflate(&m_stream, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END) {
                m_status = EntryRead::Unreadable;
                return false;
            }
            if (!append(block, int(sizeof block - m_stream.avail_out)))
                return false;
            m_ended = result == Z_STREAM_END;
        }
        // Inflate may hold output back until it gets more input; drain it.
        while (!m_ended && m_stream.avail_in == 0) {
            m_stream.next_out = reinterpret_cast<Bytef*>(block);
            m_stream.avail_out = sizeof block;
            const int result = inflate(&m_stream, Z_NO_FLUSH);
            // Means here that inflate can do nothing more without further input, not that the data
            // is damaged; the next feed() carries on from the same state.
            if (result == Z_BUF_ERROR)
                break;
            if (result != Z_OK && result != Z_STREAM_END) {
                m_status = EntryRead::Unreadable;
                return false;
            }
            const int produced = int(sizeof block - m_stream.avail_out);
            if (!append(block, produced))
                return false;
            m_ended = result == Z_STREAM_END;
            if (produced == 0)
                break;
        }
        return true;
    }

    QByteArray& m_out;
    bool m_deflated;
    quint32 m_expectedCrc;
    int m_headerLeft;
    quint8 m_checkByte = 0;
    std::optional<ZipDecrypter> m_decrypter;
    z_stream m_stream{};
    bool m_inflating = false;
    bool m_ended = false;
    quint32 m_crc = 0;
    EntryRead m_status = EntryRead::Done;
};

// Appends the current entry's text to `out`. An entry that cannot be opened,
// decrypted, inflated or checked adds nothing: garbage is not kernel text.
EntryRead appendCurrentEntry(unzFile zip, const QByteArray& password, QByteArray& out)
{
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return EntryRead::Unreadable;
    const bool encrypted = info.flag & 1;
    // Strong encryption (bit 6) and methods other than stored and deflated
    // are not what the kernel archives hold.
    if ((encrypted && password.isEmpty()) || (info.flag & 0x40)
        || (info.compression_method != 0 && info.compression_method != Z_DEFLATED))
        return EntryRead::Unreadable;
    int method = 0, level = 0;
    // The last argument asks for raw mode: minizip hands over the stored bytes and leaves
    // decrypting and inflating to EntryDecoder.
    if (unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK)
        return EntryRead::Unreadable;
    // Text is appended before its CRC can be known, so this marks where to cut `out` back if the
    // entry fails.
    const qsizetype start = out.size();
    EntryRead result = EntryRead::Done;
    {
        EntryDecoder decoder(info, password, out);
        char block[4096];
        for (;;) {
            const int n = unzReadCurrentFile(zip, block, sizeof block);
            if (n < 0) {
                result = EntryRead::Unreadable;
                break;
            }
            // A refused feed() also leaves through here; the decoder remembers the cause, and
            // finish() reports it.
            if (n == 0 || !decoder.feed(block, n))
                break;
        }
        if (result == EntryRead::Done)
            result = decoder.finish();
    }
    unzCloseCurrentFile(zip);
    if (result != EntryRead::Done)
        out.truncate(start);
    return result;
}

} // namespace

// ---- Kernel registry ----------------------------------------------------

bool GXKernelLoader::registerKernel(const QString& fileName, int index, Factory factory)
{
    if (fileName.isEmpty() || index < 0 || !factory) {
        qCWarning(lcFilters) << "kernel declaration without file, index or factory:" << fileName << index;
        return false;
    }
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // operator[] makes an empty slot for a new index. It is filled before the lock is released, so
    // findEntry() does not meet a null entry.
    std::unique_ptr<Entry>& entry = r.files[fileName][index];
    if (!entry) {
        entry = std::make_unique<Entry>();
        entry->factory = factory;
        return true;
    }
    if (entry->factory == factory)
        return true;
    qCWarning(lcFilters) << "kernel" << index << "of" << fileName << "is already declared; the new one is ignored";
    return false;
}

CIKernel GXKernelLoader::kernel(const QString& fileName, int index)
{
    // The entry pointer is used after the registry lock is released, which lets a factory declare
    // or request other kernels without blocking on it.
    Entry* entry = findEntry(fileName, index);
    if (!entry) {
        qCWarning(lcFilters) << "no kernel" << index << "in" << fileName;
        return CIKernel();
    }
    CIKernel built = build(*entry);
    if (!built.isValid())
        qCWarning(lcFilters) << "kernel" << index << "of" << fileName << "could not be built";
    return built;
}

QList<CIKernel> GXKernelLoader::kernelsWithName(const QString& fileName)
{
    // Only pointers are gathered under the lock; the factories run after it is released.
    std::vector<Entry*> entries;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        auto file = r.files.find(fileName);
        if (file == r.files.end())
            return {};
        // A file lists its kernels without gaps; a missing index means the
        // file is incomplete, as a text that fails to compile would be.
        int expected = 0;
        // The map iterates in ascending index order, so one counter finds a gap. With indices 0, 1
        // and 3, the third step expects 2, meets 3 and gives an empty list.
        for (const auto& [index, entry] : file->second) {
            if (index != expected++)
                return {};
            entries.push_back(entry.get());
        }
    }
    QList<CIKernel> kernels;
    for (Entry* entry : entries) {
        CIKernel k = build(*entry);
        if (!k.isValid())
            return {};
        kernels.append(k);
    }
    // Reached only with the complete list, so a partial one is not published; each successful call
    // publishes again.
    CIKernel::registerKernels(fileName, kernels);
    return kernels;
}

bool GXKernelLoader::isDeclared(const QString& fileName, int index)
{
    return findEntry(fileName, index) != nullptr;
}

// ---- Kernel texts -------------------------------------------------------

QString GXKernelLoader::archivePassword()
{
    // A variable that is set but empty counts as unset and falls through to the user defaults.
    const QByteArray fromEnvironment = qgetenv(passwordEnvironmentVariable);
    const QString password = !fromEnvironment.isEmpty() ? QString::fromUtf8(fromEnvironment)
                                                        : UserDefaults::standard().stringForKey(passwordSettingKey);
    static std::atomic<bool> warned{false};
    // A password of another form is still returned; the check only logs, once per process.
    // exchange() stands last so that only a malformed password uses up the single warning.
    if (!password.isEmpty() && !isWellFormedPassword(password) && !warned.exchange(true))
        qCWarning(lcFilters) << "the kernel-archive password setting is not of the expected form";
    return password;
}

bool GXKernelLoader::isWellFormedPassword(const QString& password)
{
    if (password.size() != 28)
        return false;
    int underscores = 0;
    for (const QChar c : password) {
        const char16_t u = c.unicode();
        if (u == u'_')
            ++underscores;
        else if (!((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')))
            return false;
    }
    return underscores <= 1;
}

std::optional<QByteArray> GXKernelLoader::dataFromArchiveFile(const QString& path)
{
    return dataFromArchiveFile(path, archivePassword().toUtf8());
}

std::optional<QByteArray> GXKernelLoader::dataFromArchiveFile(const QString& path, const QByteArray& password)
{
    const std::shared_ptr<std::mutex> pathLock = lockForPath(path);
    std::lock_guard lock(*pathLock);

    const QByteArray encoded = QFile::encodeName(path);
    // The handle is declared after the lock, so it is closed before the next reader of this path
    // may start. An empty path is treated as an archive that cannot be opened.
    std::unique_ptr<void, ZipCloser> zip(path.isEmpty() ? nullptr : unzOpen64(encoded.constData()));
    if (!zip) {
        qCWarning(lcFilters) << "kernel archive" << path << "cannot be opened";
        return std::nullopt;
    }
    QByteArray data;
    int entries = 0;
    for (int status = unzGoToFirstFile(zip.get()); status == UNZ_OK; status = unzGoToNextFile(zip.get())) {
        // The 256th entry is still read; a 257th discards everything gathered so far.
        if (++entries > maximumEntries) {
            qCWarning(lcFilters) << "kernel archive" << path << "has too many entries";
            return std::nullopt;
        }
        const EntryRead read = appendCurrentEntry(zip.get(), password, data);
        if (read == EntryRead::TooLarge) {
            qCWarning(lcFilters) << "kernel archive" << path << "holds more than" << maximumTotalBytes << "bytes";
            return std::nullopt;
        }
        if (read == EntryRead::Unreadable) {
            qCWarning(lcFilters) << "kernel archive" << path << ": entry" << entries << "cannot be read";
            break;
        }
    }
    // May be empty without being nullopt, for example when the first entry is encrypted and no
    // password is set. A directory walk that stops with an error also ends up here, with the
    // entries read until then.
    return data;
}

Result<QString> GXKernelLoader::kernelSource(const QString& name)
{
    QByteArray bytes;
    const QString textPath = ApplicationFolders::resourcePath(name + QStringLiteral(".cikernel"));
    // A plain text file takes precedence, and if it exists but cannot be read or is too large,
    // that is a failure; the archive is not tried instead.
    if (!textPath.isEmpty()) {
        QFile file(textPath);
        if (!file.open(QIODevice::ReadOnly))
            return Result<QString>::failure(QStringLiteral("kernel file %1 cannot be read").arg(textPath));
        if (file.size() > maximumTotalBytes)
            return Result<QString>::failure(QStringLiteral("kernel file %1 is too large").arg(textPath));
        bytes = file.readAll();
    } else {
        const QString archivePath = ApplicationFolders::resourcePath(name + QStringLiteral(".zikernel"));
        if (archivePath.isEmpty())
            return Result<QString>::failure(QStringLiteral("no kernel resource named \"%1\"").arg(name));
        std::optional<QByteArray> data = dataFromArchiveFile(archivePath);
        if (!data)
            return Result<QString>::failure(QStringLiteral("kernel archive %1 cannot be opened").arg(archivePath));
        bytes = std::move(*data);
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode() does its work when its result is converted to QString, so hasError() means
    // something only after this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return Result<QString>::failure(QStringLiteral("kernel resource \"%1\" is not UTF-8 text").arg(name));
    qCDebug(lcFilters) << "kernel resource" << name << "loaded," << bytes.size() << "bytes";
    return text;
}
