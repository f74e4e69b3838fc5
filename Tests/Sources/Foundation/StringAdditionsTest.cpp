/*
 * Checks the string helpers for unique names, titles, digests, file names, image types and
 * volume-style paths against fixed expected values. Most tests walk a table of cases, and a trace
 * of the input tells which row failed. Two fixtures supply surroundings: one installs a small
 * in-memory translator for the length of a test, the other gives each test its own temporary
 * folder. The file helpers look at what is on disk, so those tests create their files first and
 * the order of the steps inside a test matters.
 */
#include "Sources/Foundation/StringAdditions.h"

#include "Sources/Foundation/ImageAdditions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTranslator>

namespace {

using namespace StringAdditions;

// Returns true only when the file opened and took the full contents, so callers can assert on it.
// An existing file is truncated. The QFile closes as it goes out of scope, so the data is written
// out before the caller looks at the path. The one-byte default serves tests where only the
// existence of the file counts.
bool writeStringFile(const QString& path, const QByteArray& contents = "x")
{
    // Opening a file for writing does not create missing folders. The result is not checked here
    // because a failure shows up as a failed open below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// A translator with a few entries per table, installed for one test.
class TableTranslator : public QTranslator
{
public:
    // Looks up "context|text" and ignores the disambiguation and the plural count. An unknown key
    // gives a null string, which Qt takes as "no translation here" and answers with the source
    // text.
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        const QString key = QString::fromLatin1(context) + QLatin1Char('|') + QString::fromUtf8(sourceText);
        // The entries for "apple" and "zoo" sort the other way round once translated (Zebra, Aal),
        // so a comparison of the untranslated keys gives the opposite result.
        static const QHash<QString, QString> entries = {
            {QStringLiteral("Localizable|copy"), QStringLiteral("Kopie")},
            {QStringLiteral("LocalizableIcons|Metal"), QStringLiteral("Metall")},
            {QStringLiteral("LocalizableIcons|apple"), QStringLiteral("Zebra")},
            {QStringLiteral("LocalizableIcons|zoo"), QStringLiteral("Aal")},
        };
        return entries.value(key);
    }
    // The base class reports empty as long as no catalogue was loaded, and installTranslator()
    // then returns false. The entries here live in code, so the class has to answer for itself.
    bool isEmpty() const override { return false; }
};

// Installs the translator around each test and removes it again before the member is destroyed,
// since the application keeps only a pointer to it. Without the removal, the tests that expect
// untranslated text would depend on the order of running.
class StringAdditionsTranslated : public ::testing::Test
{
protected:
    void SetUp() override { QCoreApplication::installTranslator(&translator); }
    void TearDown() override { QCoreApplication::removeTranslator(&translator); }
    TableTranslator translator;
};

} // namespace

// A free name is returned unchanged. A taken one has its final number counted up, or gets " 1"
// when it has none, until the result is not in the list.
TEST(StringAdditionsNames, UniqueNameCountsUp)
{
    struct Case
    {
        QString name;
        QStringList taken;
        QString expected;
    };
    // The number goes before the last extension only, so "a.b.png" becomes "a.b 1.png". What
    // follows the last blank counts as a number only in its plain form: "-1" is followed by 0,
    // while "007", "+7" and "7a" stay part of the name and get a new " 1".
    const std::vector<Case> cases = {
        {"Layer 7", {"Layer"}, "Layer 7"}, // not taken: as it is
        {"Layer", {"Layer"}, "Layer 1"},
        {"Layer", {"Layer", "Layer 1"}, "Layer 2"},
        {"Layer 4", {"Layer 4"}, "Layer 5"},
        {"Layer -1", {"Layer -1"}, "Layer 0"},
        {"Icon.png", {"Icon.png"}, "Icon 1.png"},
        {"Icon.png", {"Icon.png", "Icon 1.png", "Icon 2.png"}, "Icon 3.png"},
        {"a.b.png", {"a.b.png"}, "a.b 1.png"},
        {"Logo 007", {"Logo 007"}, "Logo 007 1"},
        {"Logo 7a", {"Logo 7a"}, "Logo 7a 1"},
        {"Logo +7", {"Logo +7"}, "Logo +7 1"},
        {"Layer ", {"Layer "}, "Layer  1"},
        {"Layer", {"layer"}, "Layer"}, // exact comparison
        // Counting goes on past the largest 32-bit number instead of repeating a name.
        {"N 2147483647", {"N 2147483647", "N 2147483648"}, "N 2147483649"},
        {"N 99999999999", {"N 99999999999"}, "N 99999999999 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(generateUniqueNameWithExistsNames(c.name, c.taken), c.expected);
    }
}

// In contrast to plain counting, a taken name first gets the copy word, and a number only follows
// when that is taken too.
TEST(StringAdditionsNames, CopyNamesAddTheCopyWord)
{
    struct Case
    {
        QString name;
        QStringList taken;
        QString expected;
    };
    // A final number is counted up only behind the copy word: "Star copy 3" gives "Star copy 4",
    // but the 2 in "Star 2" belongs to the name and gives "Star 2 copy". "copy 2" shows that the
    // copy word may be the whole stem. Extensions are not split off here, so the word lands after
    // ".xml".
    const std::vector<Case> cases = {
        {"Star", {}, "Star"},
        {"Star", {"Star"}, "Star copy"},
        {"Star", {"Star", "Star copy"}, "Star copy 1"},
        {"Star", {"Star", "Star copy", "Star copy 1"}, "Star copy 2"},
        {"Star copy", {"Star copy"}, "Star copy 1"},
        {"Star copy 3", {"Star copy 3"}, "Star copy 4"},
        {"Star 2", {"Star 2"}, "Star 2 copy"},
        {"Star 2", {"Star 2", "Star 2 copy"}, "Star 2 copy 1"},
        {"copy 2", {"copy 2"}, "copy 3"},
        {"Ball.xml", {"Ball.xml"}, "Ball.xml copy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(generateUniqueNameForCopyWithExistsNames(c.name, c.taken), c.expected);
    }
}

TEST_F(StringAdditionsTranslated, CopyWordAndIconTitlesAreTranslated)
{
    EXPECT_EQ(generateUniqueNameForCopyWithExistsNames(QStringLiteral("Star"), {QStringLiteral("Star")}),
              QStringLiteral("Star Kopie"));
    // The translated word is also the one recognised at the end of a name; otherwise the result
    // would be "Star Kopie Kopie".
    EXPECT_EQ(generateUniqueNameForCopyWithExistsNames(QStringLiteral("Star Kopie"), {QStringLiteral("Star Kopie")}),
              QStringLiteral("Star Kopie 1"));
    EXPECT_EQ(localizedString(QStringLiteral("copy")), QStringLiteral("Kopie"));
    // The first word only, and only when the table translates it.
    EXPECT_EQ(humanReadableTitle(QStringLiteral("metal_plate_metal")), QStringLiteral("Metall plate metal"));
    // The table has an entry for "Metal", yet a name of a single word is only capitalised and not
    // translated.
    EXPECT_EQ(humanReadableTitle(QStringLiteral("metal")), QStringLiteral("Metal"));
    // Compared by translation: "Aal" comes before "Zebra", although the key "zoo" comes after
    // "apple".
    EXPECT_LT(localizedIconsCaseInsensitiveCompare(QStringLiteral("zoo"), QStringLiteral("apple")), 0);
    // "Metal" translates to "Metall", while "METALL" has no entry and stands for itself; the two
    // then differ only in case.
    EXPECT_EQ(localizedIconsCaseInsensitiveCompare(QStringLiteral("Metal"), QStringLiteral("METALL")), 0);
}

TEST(StringAdditionsNames, TitlesAndLookupsWithoutTranslations)
{
    // A missing key comes back as it is.
    EXPECT_EQ(localizedString(QStringLiteral("NO_SUCH_KEY")), QStringLiteral("NO_SUCH_KEY"));
    EXPECT_EQ(localizedIconTableString(QStringLiteral("Granite")), QStringLiteral("Granite"));
    // QString treats null and empty as equal, so this accepts either as the answer.
    EXPECT_EQ(localizedString(QString()), QString());

    struct Case
    {
        QString name;
        QString title;
    };
    // Names with blanks have each word capitalised and the rest lowered, so "METAL" becomes
    // "Metal". Names with underscores keep the case of the later words. A trailing underscore
    // leaves a trailing blank, as in "Paper ".
    const std::vector<Case> cases = {
        {"metal_plate_dark", "Metal plate dark"},
        {"granite", "Granite"},
        {"dark METAL plate", "Dark Metal Plate"},
        {"wood_oak_light", "Wood oak_light"}, // catalogue prefix: the rest unchanged
        {"paper_", "Paper "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(humanReadableTitle(c.name), c.title);
    }
    // A comparison by character code would put "Z" before "a"; ignoring case puts "apple" first.
    EXPECT_LT(localizedIconsCaseInsensitiveCompare(QStringLiteral("apple"), QStringLiteral("Zoo")), 0);
}

// Digests are compared as lower-case hexadecimal text, so a change of letter case in the helper
// would fail here as well.
TEST(StringAdditionsConversions, DigestPointAndBytes)
{
    EXPECT_EQ(hash256(QString()), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(hash256(QStringLiteral("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // All UTF-8 bytes of non-ASCII text.
    EXPECT_EQ(hash256(QStringLiteral("Grüße, 世界")),
              QStringLiteral("49837434716aa6f6917104cbba82bd5b8e82a970ddc5bfef7bcc45e3d6ea60b6"));

    EXPECT_EQ(pointValue(QStringLiteral("{1.5, -2}")), QPointF(1.5, -2));
    const QByteArray bytes = toChar(QStringLiteral("é"));
    EXPECT_EQ(bytes, QByteArray("\xc3\xa9"));
    // The two bytes are followed by a terminator that size() does not count. It is read through
    // constData() because index 2 lies outside the array's own range.
    EXPECT_EQ(bytes.constData()[bytes.size()], '\0');
    // The prefix is the second argument of both helpers. The path variant adds no second slash
    // when the prefix already ends in one.
    EXPECT_EQ(stringAddPrefix(QStringLiteral("b"), QStringLiteral("a")), QStringLiteral("ab"));
    EXPECT_EQ(stringAddPrefixAsPathComponent(QStringLiteral("b.png"), QStringLiteral("/x/")), QStringLiteral("/x/b.png"));
}

TEST(StringAdditionsConversions, HexadecimalDigitsPerByte)
{
    // The explicit length is needed because the literal starts with a zero byte; without it the
    // array would be empty. Each byte takes two digits, so 0x00 gives "00".
    EXPECT_EQ(hexadecimalString(QByteArray("\x00\xab\x10", 3)), QStringLiteral("00ab10"));
    EXPECT_EQ(hexadecimalString(QByteArray()), QString());
}

// Each test gets a new folder that is deleted with the fixture. If it cannot be created, the
// assertion in SetUp() keeps the test body from running.
class StringAdditionsFiles : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    QString path(const QString& name) const { return folder.filePath(name); }
    QTemporaryDir folder;
};

// Covers two numbering schemes: at least three digits counted from 001, and five digits counted
// from an index the caller gives.
TEST_F(StringAdditionsFiles, NumberedFileNames)
{
    const QString style = path(QStringLiteral("Style.gyxstyle"));
    // The number is added even though no file of the plain name exists yet.
    EXPECT_EQ(generateUniqueFileName(style), path(QStringLiteral("Style 001.gyxstyle")));
    // Fills 001 to 999, padded with zeros (7 becomes "007"), so that the next free number needs a
    // fourth digit. Three digits are a minimum width, not a limit.
    for (int i = 1; i <= 999; ++i)
        ASSERT_TRUE(writeStringFile(path(QStringLiteral("Style %1.gyxstyle").arg(i, 3, 10, QLatin1Char('0')))));
    EXPECT_EQ(generateUniqueFileName(style), path(QStringLiteral("Style 1000.gyxstyle")));
    EXPECT_EQ(generateUniqueFileName(path(QStringLiteral("Readme"))), path(QStringLiteral("Readme 001")));

    ASSERT_TRUE(writeStringFile(path(QStringLiteral("Shape 00003.png"))));
    ASSERT_TRUE(writeStringFile(path(QStringLiteral("Shape 00004.png"))));
    quint64 used = 0;
    // Starting at 3, the numbers 3 and 4 are taken, so 5 is used and also reported through the
    // pointer. The pointer may be left out, as in the call with index 1.
    EXPECT_EQ(nextMatchingFilenameForIndex(path(QStringLiteral("Shape.png")), 3, &used),
              path(QStringLiteral("Shape 00005.png")));
    EXPECT_EQ(used, 5u);
    EXPECT_EQ(nextMatchingFilenameForIndex(path(QStringLiteral("Shape.png")), 1), path(QStringLiteral("Shape 00001.png")));
    // Past the last number: the three-digit numbering, reported as 1.
    ASSERT_TRUE(writeStringFile(path(QStringLiteral("Shape 65535.png"))));
    EXPECT_EQ(nextMatchingFilenameForIndex(path(QStringLiteral("Shape.png")), 65535, &used),
              path(QStringLiteral("Shape 001.png")));
    EXPECT_EQ(used, 1u);
}

TEST_F(StringAdditionsFiles, NamesWithAUuid)
{
    // Accepts upper-case digits only, without the braces that QUuid puts around its text by
    // default.
    const QRegularExpression uuid(QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"));
    const QString shortName = generateUniqueFileNameWithGUID(QStringLiteral("/x/photo.png"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^/x/photo_") + uuid.pattern() + QStringLiteral("\\.png$"))
                    .match(shortName)
                    .hasMatch())
        << shortName.toStdString();

    // A base longer than a UUID gives way to it: the name keeps its length.
    const QString base(50, QLatin1Char('b'));
    const QString longName = generateUniqueFileNameWithGUID(QStringLiteral("/x/") + base + QStringLiteral(".jpg"));
    // The 50 characters of the base become 13 kept ones, an underscore and the 36 of the UUID; the
    // last 4 are ".jpg".
    EXPECT_EQ(longName.size(), QStringLiteral("/x/").size() + 50 + 4);
    EXPECT_TRUE(longName.startsWith(QStringLiteral("/x/") + base.left(13) + QLatin1Char('_')));

    // Without an extension the name ends in ".".
    EXPECT_TRUE(generateUniqueFileNameWithGUID(QStringLiteral("Readme")).endsWith(QLatin1Char('.')));
}

TEST_F(StringAdditionsFiles, FolderChainsAndTests)
{
    const QString chain = path(QStringLiteral("a/b/c"));
    EXPECT_TRUE(createDirectoriesWithAttributes(chain, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                           | QFileDevice::ExeOwner));
    EXPECT_TRUE(isFolder(chain));
    // Masks out everything but the read bits of group and others, of which none may be set after
    // asking for owner permissions only.
    EXPECT_EQ(QFileInfo(chain).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    // A folder that is already there counts as success, and so does an empty path.
    EXPECT_TRUE(createDirectoriesWithAttributes(chain));
    EXPECT_TRUE(createDirectoriesWithAttributes(QString()));

    ASSERT_TRUE(writeStringFile(path(QStringLiteral("file"))));
    // A regular file in the middle of the chain cannot hold a folder, so the call has to report
    // failure.
    EXPECT_FALSE(createDirectoriesWithAttributes(path(QStringLiteral("file/below"))));

    // The link's target does not exist. existFile() still answers true because the link itself is
    // there, where QFileInfo::exists() would follow it and answer false.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("nothing")), path(QStringLiteral("dangling"))));
    EXPECT_TRUE(existFile(path(QStringLiteral("dangling"))));
    EXPECT_FALSE(isFolder(path(QStringLiteral("dangling"))));
    EXPECT_TRUE(existFile(path(QStringLiteral("file"))));
    EXPECT_FALSE(isFolder(path(QStringLiteral("file"))));
    EXPECT_FALSE(existFile(path(QStringLiteral("missing"))));
    EXPECT_FALSE(existFile(QString()));
}

TEST_F(StringAdditionsFiles, MovingToTheTrash)
{
    // Inside the (test-mode) data folder, so that the home Trash is used.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QTemporaryDir inData(data + QStringLiteral("/trash-test-XXXXXX"));
    ASSERT_TRUE(inData.isValid());
    const QString victim = inData.filePath(QStringLiteral("old.txt"));
    ASSERT_TRUE(writeStringFile(victim, "old"));

    const Result<QString> moved = moveFileToUserTrash(victim);
    // Stops the test on failure, since the path in the Trash is read from the result below.
    ASSERT_TRUE(moved) << moved.error().toStdString();
    EXPECT_FALSE(QFileInfo::exists(victim));
    EXPECT_TRUE(QFileInfo::exists(moved.value()));
    QFile trashed(moved.value());
    ASSERT_TRUE(trashed.open(QIODevice::ReadOnly));
    EXPECT_EQ(trashed.readAll(), QByteArray("old"));
    trashed.close();
    // Cleans up what the test left in the Trash: the file itself and its record in the
    // neighbouring "info" folder, which is named after the file, such as "old.txt.trashinfo".
    QFile::remove(moved.value());
    const QFileInfo inTrash(moved.value());
    QFile::remove(inTrash.dir().filePath(QStringLiteral("../info/%1.trashinfo").arg(inTrash.fileName())));

    EXPECT_FALSE(moveFileToUserTrash(inData.filePath(QStringLiteral("missing.txt"))));
}

TEST(StringAdditionsTypes, ImportableExtensions)
{
    const QStringList& types = ImageAdditions::imageFileTypesEx();
    // Keeps the start position of mid() below from becoming negative. Only the last four entries
    // are compared; what comes before them is left open.
    ASSERT_GE(types.size(), 4);
    EXPECT_EQ(types.mid(types.size() - 4),
              (QStringList{QStringLiteral("ai"), QStringLiteral("AI"), QStringLiteral("svg"), QStringLiteral("SVG")}));

    struct Case
    {
        const char* path;
        bool image;
        bool pdf;
        bool eps;
    };
    // The three checks exclude each other here: pdf and eps do not count as images. The dot needs
    // a base name in front of it, so "png" and ".png" have no extension.
    const std::vector<Case> cases = {
        {"a.png", true, false, false}, {"/x/a.PNG", true, false, false}, {"a.Ai", true, false, false},
        {"a.svg", true, false, false}, {"a.pdf", false, true, false},    {"a.EPS", false, false, true},
        {"a.epsf", false, false, true}, {"a.txt", false, false, false},  {"png", false, false, false},
        {".png", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = QString::fromLatin1(c.path);
        EXPECT_EQ(hasImageExtention(path), c.image);
        EXPECT_EQ(hasPDFExtention(path), c.pdf);
        EXPECT_EQ(hasEPSExtention(path), c.eps);
    }
    EXPECT_TRUE(hasExtension(QStringLiteral("a.JPG"), QStringLiteral("jpg")));
    EXPECT_FALSE(hasExtension(QStringLiteral("a.jpeg"), QStringLiteral("jpg")));

    // Unlike hasImageExtention(), this check takes pdf and eps as images too.
    const std::vector<std::pair<const char*, bool>> typeCases = {
        {"a.png", true}, {"a.jpg", true}, {"a.tiff", true}, {"a.svg", true}, {"a.gif", true},
        {"a.pdf", true}, {"a.eps", true}, {"a.txt", false}, {"a.mp4", false}, {"a", false},
    };
    for (const auto& [path, expected] : typeCases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(isImageFileType(QString::fromLatin1(path)), expected);
    }
}

TEST_F(StringAdditionsFiles, ImageFilesByTypeAndContents)
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path(QStringLiteral("picture.png"))));
    // The format is named because there is no suffix from which Qt could derive it. Recognising
    // this file later depends on its contents.
    ASSERT_TRUE(image.save(path(QStringLiteral("noextension")), "PNG"));
    ASSERT_TRUE(writeStringFile(path(QStringLiteral("doc.pdf")), "%PDF-1.4\n%%EOF\n"));
    ASSERT_TRUE(writeStringFile(path(QStringLiteral("art.eps")), "%!PS-Adobe-3.0 EPSF-3.0\n"));
    ASSERT_TRUE(writeStringFile(path(QStringLiteral("notes.txt")), "hello"));
    ASSERT_TRUE(writeStringFile(path(QStringLiteral("plain")), "just some words"));

    EXPECT_TRUE(isImageFile(path(QStringLiteral("picture.png"))));
    EXPECT_TRUE(isImageFile(path(QStringLiteral("noextension"))));
    EXPECT_TRUE(isImageFile(path(QStringLiteral("doc.pdf"))));
    EXPECT_TRUE(isImageFile(path(QStringLiteral("art.eps"))));
    EXPECT_FALSE(isImageFile(path(QStringLiteral("notes.txt"))));
    EXPECT_FALSE(isImageFile(path(QStringLiteral("plain"))));
    // The extension alone is not enough: the file has to exist.
    EXPECT_FALSE(isImageFile(path(QStringLiteral("missing.png"))));

    // "art.eps", "doc.pdf" and "noextension" come earlier in the alphabet but are passed over, so
    // the search goes by image extensions and not by isImageFile().
    EXPECT_EQ(firstImagePathInFolder(folder.path()), path(QStringLiteral("picture.png")));
    QTemporaryDir empty;
    EXPECT_EQ(firstImagePathInFolder(empty.path()), QString());
    ASSERT_TRUE(writeStringFile(empty.filePath(QStringLiteral("b.svg"))));
    ASSERT_TRUE(writeStringFile(empty.filePath(QStringLiteral("a.txt"))));
    ASSERT_TRUE(writeStringFile(empty.filePath(QStringLiteral("c.png"))));
    // The file holds only "x", so its extension decides; "b.svg" comes before "c.png" in name
    // order.
    EXPECT_EQ(firstImagePathInFolder(empty.path()), empty.filePath(QStringLiteral("b.svg")));

    EXPECT_EQ(ImageBrowserItem::title(path(QStringLiteral("picture.png"))), QStringLiteral("picture"));
    EXPECT_EQ(ImageBrowserItem::uid(QStringLiteral("/a/b.png")), QStringLiteral("/a/b.png"));
    EXPECT_EQ(ImageBrowserItem::subtitle(QString()), QStringLiteral("subtitle"));
    EXPECT_EQ(ImageBrowserItem::representation(path(QStringLiteral("picture.png"))).size(), QSize(2, 2));
}

TEST(StringAdditionsPaths, VolumePathsRoundTrip)
{
    // A relative path is marked by a leading colon and names no volume.
    EXPECT_EQ(fileSystemPathHFSStyle(QStringLiteral("a/b")), QStringLiteral(":a:b"));
    EXPECT_EQ(pathFromFileSystemPathHFSStyle(QStringLiteral(":a:b")), QStringLiteral("a/b"));
    // For an unknown volume the first part is dropped and the rest starts at the root. Slashes and
    // colons trade places, so "a/b.txt" turns into "a:b.txt".
    EXPECT_EQ(pathFromFileSystemPathHFSStyle(QStringLiteral("No Such Volume 7f3a:Users:me:a/b.txt")),
              QStringLiteral("/Users/me/a:b.txt"));
    EXPECT_EQ(pathFromFileSystemPathHFSStyle(QStringLiteral("No Such Volume 7f3a:Users:")), QStringLiteral("/Users/"));

    // Going there and back gives a result that holds whatever the volume is called, and it covers
    // a colon in a name, a trailing slash and the root.
    const QStringList paths = {QStringLiteral("/Users/me/a:b.txt"), QStringLiteral("/tmp/folder/"), QStringLiteral("/")};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(pathFromFileSystemPathHFSStyle(fileSystemPathHFSStyle(path)), path);
    }
    // Only the end is compared because the volume name in front varies from machine to machine.
    EXPECT_TRUE(fileSystemPathHFSStyle(QStringLiteral("/tmp/folder/")).endsWith(QStringLiteral(":tmp:folder:")));
}
