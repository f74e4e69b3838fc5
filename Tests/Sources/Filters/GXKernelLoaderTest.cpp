/*
 * Checks GXKernelLoader in three parts: the registry that builds kernels from functions, the
 * password setting, and the reader that joins the entries of a zip archive into one text. The
 * registry tests count calls of the make functions and tell kernels apart by name. The archive
 * tests write their zips with writeZip, which encrypts through ZipEncrypter, then damage or crowd
 * them before calling dataFromArchiveFile. A registration lasts for the whole process, so each
 * registry test declares kernels under file names of its own.
 */
#include "Sources/Filters/GXKernelLoader.h"

#include "Platform/CoreImage/CIColorKernel.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Tests/Support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// ---- Kernels ------------------------------------------------------------

CIKernel passKernel(const QString& name)
{
    // Returns the first input's pixel unchanged. The tests look at name and validity, so the name
    // is what tells one kernel from another.
    return CIColorKernel::kernelWithPixelFunction(name, [](const CIColorKernelSpan& s, int i) { return s.in[0][i]; });
}

// Counts builds over the whole process and is not reset, so a second test using makeOnce would
// upset the expected 1.
std::atomic<int> onceBuilds{0};
CIKernel makeOnce()
{
    ++onceBuilds;
    // Long enough for the other threads to arrive while it is being built.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return passKernel("once");
}

std::atomic<int> flakyBuilds{0};
CIKernel makeFlaky()
{
    // The first call increments the counter to 1 and returns an invalid kernel; from the second
    // call on the build succeeds.
    return ++flakyBuilds == 1 ? CIKernel() : passKernel("flaky");
}

CIKernel makeFirst() { return passKernel("first"); }
CIKernel makeSecond() { return passKernel("second"); }

// ---- Archives -----------------------------------------------------------

const QByteArray password = "abcdefghijklmnopqrstuvwxy_01";

struct ZipEntry
{
    QByteArray name;
    QByteArray data;
};

// The traditional zip cipher, written out here independently of the reader:
// the system's minizip can neither write nor read encrypted entries.
class ZipEncrypter
{
public:
    // The password is run through the keys before any data. Since encrypting goes on changing
    // them, an entry needs a fresh object.
    explicit ZipEncrypter(const QByteArray& password)
    {
        for (char c : password)
            update(quint8(c));
    }
    char encrypt(char plain)
    {
        // The keystream byte comes from k2 as it stands before this character. The keys are then
        // updated with the plain byte, not the cipher byte, so a reader has to decrypt a byte
        // before it can advance its own keys.
        const quint32 t = (k2 & 0xffff) | 2;
        const char cipher = char(quint8(plain) ^ quint8((t * (t ^ 1)) >> 8));
        update(quint8(plain));
        return cipher;
    }

private:
    // One CRC-32 step with the reflected polynomial, without the inversion before and after that
    // zlib's crc32() applies. That function could therefore not simply take its place.
    static quint32 step(quint32 crc, quint8 b)
    {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
        return crc;
    }
    void update(quint8 c)
    {
        // The order matters: k1 takes the low byte of the new k0, and k2 the top byte of the new
        // k1. The unsigned arithmetic is meant to wrap at 32 bits.
        k0 = step(k0, c);
        k1 = (k1 + (k0 & 0xff)) * 134775813u + 1;
        k2 = step(k2, quint8(k1 >> 24));
    }
    quint32 k0 = 0x12345678u, k1 = 0x23456789u, k2 = 0x34567890u;
};

QByteArray deflateRaw(const QByteArray& data)
{
    z_stream s{};
    // Negative window bits give a bare deflate stream without zlib header and checksum, which is
    // the form a zip entry holds.
    deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest possible result, so the single deflate call with Z_FINISH has
    // room to complete.
    QByteArray out(qsizetype(deflateBound(&s, uLong(data.size()))), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    // total_out has to be read before deflateEnd releases the stream.
    out.truncate(qsizetype(s.total_out));
    deflateEnd(&s);
    return out;
}

// Writes a zip of deflated entries, encrypted with `pass` unless it is empty.
bool writeZip(const QString& path, const std::vector<ZipEntry>& entries, const QByteArray& pass)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (const ZipEntry& e : entries) {
        zip_fileinfo info{};
        // Taken over the plain data, before compression and encryption, because zip stores the
        // checksum of the extracted content.
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(e.data.constData()), uInt(e.data.size()));
        QByteArray payload = deflateRaw(e.data);
        if (!pass.isEmpty()) {
            ZipEncrypter encrypter(pass);
            // An encrypted entry starts with 12 extra bytes, here 11 of filler and the top byte of
            // the checksum, which lets a reader test the password early. The fixed filler makes
            // the archive come out the same for the same input.
            QByteArray header(11, 'h');
            header.append(char(crc >> 24));
            QByteArray cipher;
            // Header and payload go through one running key state, so the header has to come
            // first. The stored compressed size includes its 12 bytes.
            for (char c : header + payload)
                cipher.append(encrypter.encrypt(c));
            payload = cipher;
        }
        // Raw mode makes minizip copy the payload as it is, since it is already deflated and
        // perhaps encrypted. The last argument sets the flag bit that marks an entry as encrypted;
        // without it a reader would take the cipher for deflate data.
        ok = ok && zipOpenNewFileInZip4(zip, e.name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                        nullptr, 0, 0, pass.isEmpty() ? 0 : 1) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zip, payload.constData(), unsigned(payload.size())) == ZIP_OK;
        // In raw mode minizip has not seen the plain data, so its size and checksum are supplied
        // here.
        ok = ok && zipCloseFileInZipRaw(zip, uLong(e.data.size()), crc) == ZIP_OK;
    }
    // zipClose stands first so that the archive is closed even when an entry failed; the other way
    // round, && would skip it.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// A file that cannot be opened reads as empty.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failed ASSERT leaves this helper but not the test that called it. The bytes are on disk
    // when the helper returns, because the QFile destructor closes the file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

void putLE32(QByteArray& bytes, qsizetype at, quint32 value)
{
    // Writes the lowest byte first whatever the host's byte order, as zip fields require:
    // 0x7ffffff0 becomes f0 ff ff 7f. All four positions must already exist in the array.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

} // namespace

// ---- Kernel registry --------------------------------------------------------

TEST(GXKernelLoaderTest, KernelIsBuiltOncePerProcessWhateverThreadAsks)
{
    ASSERT_TRUE(GXKernelLoader::registerKernel("TestOnce", 0, &makeOnce));
    std::vector<std::thread> threads;
    std::atomic<int> valid{0};
    // Eight threads ask while makeOnce is still sleeping, so the latecomers have to wait for the
    // running build instead of starting another.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&valid] {
            if (GXKernelLoader::kernel("TestOnce", 0).isValid())
                ++valid;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(valid.load(), 8);
    EXPECT_EQ(GXKernelLoader::kernel("TestOnce", 0).name(), "once");
    EXPECT_EQ(onceBuilds.load(), 1);
}

TEST(GXKernelLoaderTest, FailedBuildIsTriedAgainOnTheNextRequest)
{
    ASSERT_TRUE(GXKernelLoader::registerKernel("TestFlaky", 0, &makeFlaky));
    EXPECT_FALSE(GXKernelLoader::kernel("TestFlaky", 0).isValid());
    EXPECT_TRUE(GXKernelLoader::kernel("TestFlaky", 0).isValid());
    EXPECT_TRUE(GXKernelLoader::kernel("TestFlaky", 0).isValid());
    // Two builds for three requests: the failure was not kept, the success was.
    EXPECT_EQ(flakyBuilds.load(), 2);
}

TEST(GXKernelLoaderTest, DeclarationsAreOneLineAndTheFirstStands)
{
    EXPECT_TRUE(GXKernelLoader::registerKernel("TestFile", 0, &makeFirst));
    // Declaring the same function again is accepted, while a different one for the same file and
    // index is refused and the first stays in force.
    EXPECT_TRUE(GXKernelLoader::registerKernel("TestFile", 0, &makeFirst));
    EXPECT_FALSE(GXKernelLoader::registerKernel("TestFile", 0, &makeSecond));
    EXPECT_FALSE(GXKernelLoader::registerKernel("TestFile", -1, &makeSecond));
    EXPECT_FALSE(GXKernelLoader::registerKernel("", 0, &makeSecond));
    EXPECT_EQ(GXKernelLoader::kernel("TestFile", 0).name(), "first");
    // An unknown index or file gives an invalid kernel.
    EXPECT_FALSE(GXKernelLoader::kernel("TestFile", 5).isValid());
    EXPECT_FALSE(GXKernelLoader::kernel("NoSuchFile", 0).isValid());
}

TEST(GXKernelLoaderTest, AFileListsItsKernelsInIndexOrder)
{
    // Registered in reverse, so the order found below comes from the index and not from the time
    // of registration.
    GXKernelLoader::registerKernel("TestList", 1, &makeSecond);
    GXKernelLoader::registerKernel("TestList", 0, &makeFirst);
    const QList<CIKernel> kernels = GXKernelLoader::kernelsWithName("TestList");
    ASSERT_EQ(kernels.size(), 2);
    EXPECT_EQ(kernels[0].name(), "first");
    EXPECT_EQ(kernels[1].name(), "second");
    // The engine finds the file's kernels under the same name.
    EXPECT_EQ(CIKernel::kernelsWithName("TestList").size(), 2);

    // A gap makes the file incomplete.
    GXKernelLoader::registerKernel("TestGap", 0, &makeFirst);
    // Index 1 is missing, and the file then lists nothing at all rather than the two kernels it
    // has.
    GXKernelLoader::registerKernel("TestGap", 2, &makeSecond);
    EXPECT_TRUE(GXKernelLoader::kernelsWithName("TestGap").isEmpty());
}

// ---- Password setting -------------------------------------------------------

TEST(GXKernelLoaderTest, PasswordFormIsChecked)
{
    struct Case
    {
        QString password;
        bool wellFormed;
    };
    // Both accepted forms have 28 characters and end in two digits; the one before the digits may
    // be a letter or an underscore. The refused ones have a second underscore, 27 characters, a
    // capital, a hyphen in place of a digit, or nothing.
    const std::vector<Case> cases = {
        {"abcdefghijklmnopqrstuvwxy_01", true},
        {"abcdefghijklmnopqrstuvwxyz01", true},
        {"abcdefghijklmnopqrstuvwx__01", false},
        {"abcdefghijklmnopqrstuvwxyz0", false},
        {"Abcdefghijklmnopqrstuvwxyz01", false},
        {"abcdefghijklmnopqrstuvwxyz-1", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GXKernelLoader::isWellFormedPassword(c.password), c.wellFormed) << c.password.toStdString();
}

TEST(GXKernelLoaderTest, PasswordIsASettingAndTheEnvironmentWins)
{
    UserDefaults& defaults = UserDefaults::standard();
    // Both sources are cleared first, because a value left in the environment or the settings
    // would hide the empty default.
    qunsetenv(GXKernelLoader::passwordEnvironmentVariable);
    defaults.removeObjectForKey(GXKernelLoader::passwordSettingKey);
    EXPECT_TRUE(GXKernelLoader::archivePassword().isEmpty());

    defaults.setObject(QString::fromLatin1(password), GXKernelLoader::passwordSettingKey);
    EXPECT_EQ(GXKernelLoader::archivePassword(), QString::fromLatin1(password));

    qputenv(GXKernelLoader::passwordEnvironmentVariable, "zzzzzzzzzzzzzzzzzzzzzzzzzzzz");
    EXPECT_EQ(GXKernelLoader::archivePassword(), "zzzzzzzzzzzzzzzzzzzzzzzzzzzz");

    // Environment and settings outlive the test, so both are put back to empty for the tests that
    // follow.
    qunsetenv(GXKernelLoader::passwordEnvironmentVariable);
    defaults.removeObjectForKey(GXKernelLoader::passwordSettingKey);
}

// ---- Archive reader ---------------------------------------------------------

class GXKernelArchiveTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    // googletest makes a new fixture object for each test, so every test has its own folder,
    // removed with its contents at the end.
    QTemporaryDir dir;
};

TEST_F(GXKernelArchiveTest, PasswordProtectedEntriesAreJoinedInArchiveOrder)
{
    const QString zip = path("Shading.zikernel");
    ASSERT_TRUE(writeZip(zip, {{"one.cikernel", "kernel vec4 a() {}\n"}, {"two.cikernel", "kernel vec4 b() {}\n"}},
                         password));

    const std::optional<QByteArray> right = GXKernelLoader::dataFromArchiveFile(zip, password);
    ASSERT_TRUE(right);
    // The texts are joined without a separator; the line breaks come from the entries themselves.
    EXPECT_EQ(*right, "kernel vec4 a() {}\nkernel vec4 b() {}\n");

    // Wrong or no password: the archive opens but no entry yields text.
    const std::optional<QByteArray> wrong = GXKernelLoader::dataFromArchiveFile(zip, "wrongpasswordwrongpassword00");
    // An archive that opened gives a value even when it is empty. No value at all means that the
    // archive could not be used.
    ASSERT_TRUE(wrong);
    EXPECT_TRUE(wrong->isEmpty());
    const std::optional<QByteArray> none = GXKernelLoader::dataFromArchiveFile(zip, QByteArray());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());

    // The setting is the password the one-argument form uses.
    qputenv(GXKernelLoader::passwordEnvironmentVariable, password);
    EXPECT_EQ(GXKernelLoader::dataFromArchiveFile(zip).value_or(QByteArray()), *right);
    // Later tests in this process would otherwise see the password.
    qunsetenv(GXKernelLoader::passwordEnvironmentVariable);
}

TEST_F(GXKernelArchiveTest, ArchiveOfAStandardZipToolIsRead)
{
    // Encrypted by another encoder than the one of these tests (see the
    // fixture's README), with data descriptors.
    const QString fixture = TestPaths::testData(QStringLiteral("Filters/kernels.zikernel"));
    const std::optional<QByteArray> data = GXKernelLoader::dataFromArchiveFile(fixture, password);
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, "kernel vec4 first(sampler s) { return sample(s, samplerCoord(s)); }\n"
                     "kernel vec4 second(sampler s) { return vec4(1.0); }\n");
    // The password differs in its last digit alone. value() throws if the archive did not open, so
    // that case cannot pass for an empty text.
    EXPECT_TRUE(GXKernelLoader::dataFromArchiveFile(fixture, "abcdefghijklmnopqrstuvwxy_02").value().isEmpty());
}

TEST_F(GXKernelArchiveTest, EntriesWithoutEncryptionAreReadToo)
{
    const QString zip = path("plain.zikernel");
    ASSERT_TRUE(writeZip(zip, {{"a", "plain text"}}, QByteArray()));
    // The fallback "?" keeps a failed read apart from an empty text in the message.
    EXPECT_EQ(GXKernelLoader::dataFromArchiveFile(zip, password).value_or("?"), "plain text");
    EXPECT_EQ(GXKernelLoader::dataFromArchiveFile(zip, QByteArray()).value_or("?"), "plain text");
}

TEST_F(GXKernelArchiveTest, ArchivesThatDoNotOpenGiveNothing)
{
    writeAll(path("text.zikernel"), "this is not a zip archive");
    // A file of zero length exists but has no zip directory, a case apart from the missing file.
    writeAll(path("empty.zikernel"), "");
    EXPECT_FALSE(GXKernelLoader::dataFromArchiveFile(path("missing.zikernel"), password));
    EXPECT_FALSE(GXKernelLoader::dataFromArchiveFile(path("text.zikernel"), password));
    EXPECT_FALSE(GXKernelLoader::dataFromArchiveFile(path("empty.zikernel"), password));
    EXPECT_FALSE(GXKernelLoader::dataFromArchiveFile(QString(), password));
}

TEST_F(GXKernelArchiveTest, EntryThatCannotBeOpenedEndsTheReading)
{
    const QString zip = path("broken.zikernel");
    ASSERT_TRUE(writeZip(zip, {{"a", "first entry"}, {"b", "second entry"}, {"c", "third entry"}}, password));
    // Spoil the local header of the second entry.
    QByteArray bytes = readAll(zip);
    // The search starts at 4 to skip the signature of the first local header at offset 0.
    const qsizetype second = bytes.indexOf("PK\x03\x04", 4);
    ASSERT_GT(second, 0);
    // One byte of the signature is replaced, so the file keeps its length and the offsets in the
    // central directory stay valid. The archive opens as before and the fault is met at the second
    // entry.
    bytes[second + 2] = 'X';
    writeAll(zip, bytes);

    const std::optional<QByteArray> data = GXKernelLoader::dataFromArchiveFile(zip, password);
    ASSERT_TRUE(data);
    // The text read so far is kept, and the third entry is left out although it is intact.
    EXPECT_EQ(*data, "first entry");
}

TEST_F(GXKernelArchiveTest, HostileArchivesAreBounded)
{
    // An entry that inflates past the limit (a small archive, a large text).
    const QString bomb = path("bomb.zikernel");
    // One byte over the limit. Zeros deflate to roughly a thousandth of their size, so the archive
    // stays small, as the next line makes sure.
    ASSERT_TRUE(writeZip(bomb, {{"big", QByteArray(GXKernelLoader::maximumTotalBytes + 1, '\0')}}, password));
    ASSERT_LT(QFileInfo(bomb).size(), 1024 * 1024);
    // Going over the limit gives no value at all, not a text cut off at the limit.
    EXPECT_FALSE(GXKernelLoader::dataFromArchiveFile(bomb, password));

    // More entries than any kernel archive has.
    std::vector<ZipEntry> many;
    // The <= makes one entry more than the limit allows. Each holds a single byte, so it is the
    // number of entries that is tested.
    for (int i = 0; i <= GXKernelLoader::maximumEntries; ++i)
        many.push_back({QByteArray::number(i), "x"});
    const QString crowded = path("crowded.zikernel");
    ASSERT_TRUE(writeZip(crowded, many, password));
    EXPECT_FALSE(GXKernelLoader::dataFromArchiveFile(crowded, password));
}

TEST_F(GXKernelArchiveTest, DeclaredSizesAreNotTrusted)
{
    const QString zip = path("declared.zikernel");
    ASSERT_TRUE(writeZip(zip, {{"a", "small text"}}, password));
    QByteArray bytes = readAll(zip);
    // Claim an uncompressed size of about 2 GB in the central directory and
    // the local header.
    const qsizetype central = bytes.indexOf("PK\x01\x02");
    ASSERT_GT(central, 0);
    // The uncompressed size lies at offset 24 of a central directory record and at 22 of a local
    // header. The first local header starts the file, so its field is at 22 outright.
    putLE32(bytes, central + 24, 0x7ffffff0u);
    putLE32(bytes, 22, 0x7ffffff0u);
    writeAll(zip, bytes);

    const std::optional<QByteArray> data = GXKernelLoader::dataFromArchiveFile(zip, password);
    ASSERT_TRUE(data);
    // sizeof counts the closing zero, so the bound is 11 for a text of 10 characters. Both the
    // true text and an empty one would pass; a buffer of the claimed size would not.
    EXPECT_LE(data->size(), qsizetype(sizeof "small text"));
}

TEST_F(GXKernelArchiveTest, EntryNamesAreNeverPaths)
{
    const QString zip = path("names.zikernel");
    ASSERT_TRUE(writeZip(zip, {{"../../escaped.txt", "one "}, {"/tmp/absolute-escape.txt", "two"}}, password));
    const std::optional<QByteArray> data = GXKernelLoader::dataFromArchiveFile(zip, password);
    ASSERT_TRUE(data);
    // Entries with path-like names are read like the others; the name plays no part in the result.
    EXPECT_EQ(*data, "one two");
    // Nothing was written anywhere.
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).absoluteFilePath("../../escaped.txt")));
    // The archive itself is still the sole file in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"names.zikernel"});
}

TEST_F(GXKernelArchiveTest, ReadersOfOnePathDoNotDisturbEachOther)
{
    const QString zip = path("shared.zikernel");
    // The entries are large and made of different letters, so readers sharing a file position
    // would yield a wrong length or order. Each must see 100000 + 100000 = 200000 bytes, beginning
    // with a and ending with b.
    ASSERT_TRUE(writeZip(zip, {{"a", QByteArray(100000, 'a')}, {"b", QByteArray(100000, 'b')}}, password));
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            const std::optional<QByteArray> data = GXKernelLoader::dataFromArchiveFile(zip, password);
            if (data && data->size() == 200000 && data->startsWith('a') && data->endsWith('b'))
                ++good;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(good.load(), 6);
}

TEST(GXKernelLoaderTest, MissingKernelResourceIsAnError)
{
    EXPECT_FALSE(GXKernelLoader::kernelSource("NoSuchKernelFile"));
    // A name that climbs out of the resources is answered with an error, just like an unknown one.
    EXPECT_FALSE(GXKernelLoader::kernelSource("../../etc/passwd"));
}
