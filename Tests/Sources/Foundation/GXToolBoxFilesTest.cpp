/*
 * Checks image helpers, identifier suffixes on file names, copying files into an in-memory package
 * of file wrappers, and finding an icon by its contents. The image and name tests work on values
 * alone, while the package and icon tests first write small files into a temporary folder. In the
 * package tests a path is split into folders, which are created on the way down, and a last name,
 * under which the file is stored unless that name is taken. The icon test also depends on the
 * workspace locations, which are global and have to be set before the search and reset after it.
 */
#include "Sources/Foundation/GXToolBox.h"

#include "Sources/Environment/GXWorkspace.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Creates missing parent folders first, because opening a file for writing does not. The result is
// true if the file opened and write took every byte; closing happens when the local file object is
// destroyed, so a caller can read the file straight away.
bool writeToolBoxFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// Turns a missing wrapper or a failed read into a marker text, so that a comparison fails with a
// readable message instead of dereferencing null.
QByteArray contentsOf(const FileWrapper* wrapper)
{
    if (!wrapper)
        return QByteArrayLiteral("<missing>");
    const Result<QByteArray> contents = wrapper->regularFileContents();
    return contents ? contents.value() : QByteArrayLiteral("<unreadable>");
}

// A sheet of one-colour rows, row r (from the top) in grey level 8 * r.
QImage spriteSheet(int rows, int cell)
{
    QImage sheet(cell, rows * cell, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < sheet.height(); ++y) {
        const int level = 8 * (y / cell);
        for (int x = 0; x < sheet.width(); ++x)
            sheet.setPixel(x, y, qRgb(level, level, level));
    }
    return sheet;
}

// The identifier is matched in upper case only, which is the form that adding a suffix must
// produce. Recognition of an existing suffix is wider and takes lower case too.
const QRegularExpression kSuffixedPhoto(QStringLiteral(
    "^photo_GX[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.png$"));

const QString kUuid = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");

} // namespace

// Four different colours make a flip along the wrong axis visible. Swapping columns brings green
// to (0, 0) and blue to (1, 1); swapping rows does the reverse.
TEST(GXToolBoxImages, FlipsMirrorThePixels)
{
    QImage image(2, 2, QImage::Format_ARGB32_Premultiplied);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 255, 0));
    image.setPixel(0, 1, qRgb(0, 0, 255));
    image.setPixel(1, 1, qRgb(255, 255, 255));

    const QImage horizontal = GXToolBox::flipImageHorizontally(image);
    ASSERT_EQ(horizontal.size(), image.size());
    EXPECT_EQ(horizontal.pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(horizontal.pixel(1, 1), qRgb(0, 0, 255));

    const QImage vertical = GXToolBox::flipImageVertically(image);
    ASSERT_EQ(vertical.size(), image.size());
    EXPECT_EQ(vertical.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(vertical.pixel(1, 1), qRgb(0, 255, 0));

    EXPECT_TRUE(GXToolBox::flipImageHorizontally(QImage()).isNull());
}

// Plus-darker of the image with half of itself: white stays, black stays,
// a middle grey g becomes about 1.5 g - 128; clear pixels stay clear.
TEST(GXToolBoxImages, HighlightDarkensTheMiddleTones)
{
    QImage image(4, 1, QImage::Format_ARGB32_Premultiplied);
    image.setPixel(0, 0, qRgb(255, 255, 255));
    image.setPixel(1, 0, qRgb(0, 0, 0));
    image.setPixel(2, 0, qRgb(200, 200, 200));
    image.setPixel(3, 0, qRgba(0, 0, 0, 0));
    const QImage result = GXToolBox::highlightControlImageWithImage(image);
    ASSERT_EQ(result.size(), image.size());
    EXPECT_EQ(result.pixel(0, 0), qRgb(255, 255, 255));
    // The formula would give -128 for black, so this value depends on the result being held at 0.
    EXPECT_EQ(result.pixel(1, 0), qRgb(0, 0, 0));
    // 1.5 * 200 - 128 = 172; the tolerance of 1 leaves room for rounding.
    EXPECT_NEAR(qRed(result.pixel(2, 0)), 172, 1);
    EXPECT_EQ(qAlpha(result.pixel(2, 0)), 255);
    EXPECT_EQ(qAlpha(result.pixel(3, 0)), 0);
}

TEST(GXToolBoxImages, SpriteSheetCellsByIndex)
{
    const QImage sheet = spriteSheet(30, 4);
    struct Case
    {
        qint64 index;
        int row;
    };
    const std::vector<Case> cases = {
        {0, 0}, {15, 15}, {16, 18}, {22, 24}, {23, 16}, {24, 17}, {25, 27}, {100, 20}, {101, 21}, {103, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const QImage cell = GXToolBox::imageAtIndex(c.index, sheet, QSizeF(4, 4));
        ASSERT_EQ(cell.size(), QSize(4, 4));
        // Opposite corners are compared, so a cut that is off by even one line shows the level of
        // a neighbouring row.
        EXPECT_EQ(qRed(cell.pixel(0, 0)), 8 * c.row);
        EXPECT_EQ(qRed(cell.pixel(3, 3)), 8 * c.row);
    }

    // Rows that are not on the sheet, and arguments that name no cell.
    const QImage small = spriteSheet(10, 4);
    // Index 9 is the last row of a ten-row sheet, so the null results below come from the bounds
    // and not from the small sheet as such.
    EXPECT_FALSE(GXToolBox::imageAtIndex(9, small, QSizeF(4, 4)).isNull());
    EXPECT_TRUE(GXToolBox::imageAtIndex(12, small, QSizeF(4, 4)).isNull()); // row 14
    EXPECT_TRUE(GXToolBox::imageAtIndex(30, small, QSizeF(4, 4)).isNull()); // row -50
    EXPECT_TRUE(GXToolBox::imageAtIndex(-1, small, QSizeF(4, 4)).isNull());
    EXPECT_TRUE(GXToolBox::imageAtIndex(1, small, QSizeF(4, 0)).isNull());
    EXPECT_TRUE(GXToolBox::imageAtIndex(1, QImage(), QSizeF(4, 4)).isNull());
}

TEST(GXToolBoxIdentifiers, SuffixIsAddedOnceAndRemoved)
{
    const QString uuid = GXToolBox::stringWithUUID();
    EXPECT_EQ(uuid.size(), 36);
    EXPECT_NE(uuid, GXToolBox::stringWithUUID());

    const QString suffixed = GXToolBox::addUUIDSuffix(QStringLiteral("photo.png"));
    EXPECT_TRUE(kSuffixedPhoto.match(suffixed).hasMatch()) << suffixed.toStdString();
    // The suffix is "_GX" plus 36 characters of identifier, 39 in total, and it goes in front of
    // the extension.
    EXPECT_EQ(suffixed.size(), QStringLiteral("photo.png").size() + 39);
    // Adding is idempotent: a name that already carries a suffix comes back unchanged and does not
    // get a second one.
    EXPECT_EQ(GXToolBox::addUUIDSuffix(suffixed), suffixed);
    EXPECT_EQ(GXToolBox::removeUUIDSuffix(suffixed), QStringLiteral("photo.png"));

    const QString bare = GXToolBox::addUUIDSuffix(QStringLiteral("Images/photo"));
    EXPECT_TRUE(bare.startsWith(QStringLiteral("Images/photo_GX")));
    EXPECT_EQ(GXToolBox::removeUUIDSuffix(bare), QStringLiteral("Images/photo"));
}

// A suffix counts if something precedes it, the identifier is complete, and a dot or the end of
// the name follows. One character short, or an extra "x" directly behind it, and the name is taken
// as having none.
TEST(GXToolBoxIdentifiers, SuffixRecognition)
{
    struct Case
    {
        QString name;
        bool hasSuffix;
        // A null string stands for "the name comes back unchanged"; the comparison at the end of
        // the loop puts the name in its place.
        QString withoutSuffix;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("a_GX") + kUuid, true, QStringLiteral("a")},
        {QStringLiteral("a_GX") + kUuid + QStringLiteral(".png"), true, QStringLiteral("a.png")},
        {QStringLiteral("a_GX") + kUuid.toLower() + QStringLiteral(".png"), true, QStringLiteral("a.png")},
        // The whole suffix goes, however many extensions follow it.
        {QStringLiteral("a_GX") + kUuid + QStringLiteral(".tar.gz"), true, QStringLiteral("a.tar.gz")},
        {QStringLiteral("dir/photo_GX") + kUuid + QStringLiteral(".png"), true, QStringLiteral("dir/photo.png")},
        {QStringLiteral("_GX") + kUuid, false, QStringLiteral("_GX") + kUuid}, // nothing before it
        {QStringLiteral("a_GX") + kUuid.left(35) + QStringLiteral(".png"), false, QString()},
        {QStringLiteral("a_GX") + kUuid + QStringLiteral("x"), false, QString()},
        {QStringLiteral("photo.png"), false, QStringLiteral("photo.png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(GXToolBox::hasUUIDSuffix(c.name), c.hasSuffix);
        EXPECT_EQ(GXToolBox::removeUUIDSuffix(c.name), c.withoutSuffix.isNull() ? c.name : c.withoutSuffix);
    }
}

// Gives each package test a fresh temporary folder with two files whose contents differ, so a
// check can tell which of them ended up in the package. A failed assertion in the setup keeps the
// test body from running. The paths are usable only while the folder member exists, since its
// destructor removes the files.
class GXToolBoxPackage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        first = folder.filePath(QStringLiteral("first.png"));
        second = folder.filePath(QStringLiteral("second.png"));
        ASSERT_TRUE(writeToolBoxFile(first, "first"));
        ASSERT_TRUE(writeToolBoxFile(second, "second"));
    }

    QTemporaryDir folder;
    QString first;
    QString second;
};

// A name that is already taken counts as success: the call returns true and the stored file stays.
// Callers therefore cannot conclude from true that their own bytes are in the package.
TEST_F(GXToolBoxPackage, CopyCreatesFoldersAndNeverReplaces)
{
    FileWrapper package;
    ASSERT_TRUE(GXToolBox::copyFile(first, &package, QStringLiteral("Images/a.png")));
    const FileWrapper* images = package.fileWrapperNamed(QStringLiteral("Images"));
    ASSERT_NE(images, nullptr);
    EXPECT_TRUE(images->isDirectory());
    EXPECT_EQ(contentsOf(images->fileWrapperNamed(QStringLiteral("a.png"))), "first");
    EXPECT_EQ(images->fileWrapperNamed(QStringLiteral("a.png"))->preferredFilename(), QStringLiteral("a.png"));

    // The same name again: the first file stays.
    EXPECT_TRUE(GXToolBox::copyFile(second, &package, QStringLiteral("Images/a.png")));
    EXPECT_EQ(contentsOf(package.fileWrapperNamed(QStringLiteral("Images"))->fileWrapperNamed(QStringLiteral("a.png"))),
              "first");

    // Without a name the file keeps its own; "." and doubled slashes add nothing.
    EXPECT_TRUE(GXToolBox::copyFile(second, &package, QString()));
    EXPECT_EQ(contentsOf(package.fileWrapperNamed(QStringLiteral("second.png"))), "second");
    EXPECT_TRUE(GXToolBox::copyFile(second, &package, QStringLiteral("./Images//b.png")));
    EXPECT_EQ(contentsOf(package.fileWrapperNamed(QStringLiteral("Images"))->fileWrapperNamed(QStringLiteral("b.png"))),
              "second");
}

// Names from documents must not reach outside the package, nor through a file.
TEST_F(GXToolBoxPackage, HostileNamesAndMissingFilesAreRefused)
{
    FileWrapper package;
    ASSERT_TRUE(GXToolBox::copyFile(first, &package, QStringLiteral("a.png")));

    // The names climb out directly, climb out after entering a folder, start at the root, use a
    // file as a folder, or leave no file name at all. The last one contains a null character, and
    // the explicit length 8 is needed because the text would otherwise end after "bad".
    const QStringList names = {
        QStringLiteral("../escape.png"), QStringLiteral("Images/../../escape.png"), QStringLiteral("/etc/escape.png"),
        QStringLiteral("a.png/inside.png"), QStringLiteral("./"), QString::fromUtf8("bad\0name", 8),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(GXToolBox::copyFile(second, &package, name));
    }
    // Still one entry, so the refused "Images/../../escape.png" has not left an "Images" folder
    // behind either.
    ASSERT_EQ(package.fileWrappers().size(), 1u);
    EXPECT_EQ(contentsOf(package.fileWrapperNamed(QStringLiteral("a.png"))), "first");

    EXPECT_FALSE(GXToolBox::copyFile(QString(), &package, QStringLiteral("x.png")));
    EXPECT_FALSE(GXToolBox::copyFile(folder.filePath(QStringLiteral("missing.png")), &package, QStringLiteral("x.png")));
    EXPECT_FALSE(GXToolBox::copyFile(first, nullptr, QStringLiteral("x.png")));
    EXPECT_EQ(package.fileWrappers().size(), 1u);
}

// When a wrapper is copied, the path supplies only the folders: "Data/other.dat" stores the file
// as "Data/own.dat". A wrapper without a preferred name is refused, because the last part of the
// path does not stand in for it. The path is still checked as a whole, so "../x.dat" fails.
TEST_F(GXToolBoxPackage, WrapperCopyKeepsItsOwnName)
{
    FileWrapper package;
    FileWrapper file = FileWrapper::regularFileWithContents("bytes");
    file.setPreferredFilename(QStringLiteral("own.dat"));
    ASSERT_TRUE(GXToolBox::copyFile(file, &package, QStringLiteral("Data/other.dat")));
    const FileWrapper* data = package.fileWrapperNamed(QStringLiteral("Data"));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(contentsOf(data->fileWrapperNamed(QStringLiteral("own.dat"))), "bytes");
    EXPECT_EQ(data->fileWrapperNamed(QStringLiteral("other.dat")), nullptr);

    FileWrapper unnamed = FileWrapper::regularFileWithContents("x");
    EXPECT_FALSE(GXToolBox::copyFile(unnamed, &package, QStringLiteral("Data/x.dat")));
    EXPECT_FALSE(GXToolBox::copyFile(file, &package, QStringLiteral("../x.dat")));
}

TEST_F(GXToolBoxPackage, SubDirectoryIsMadeOnceAndNeverAFile)
{
    FileWrapper package;
    FileWrapper* fonts = GXToolBox::subDirectoryAtWrapper(package, QStringLiteral("Fonts"));
    ASSERT_NE(fonts, nullptr);
    EXPECT_TRUE(fonts->isDirectory());
    // The second call returns the same address, so the pointer refers to the folder inside the
    // package and changes made through it are seen there.
    EXPECT_EQ(GXToolBox::subDirectoryAtWrapper(package, QStringLiteral("Fonts")), fonts);
    EXPECT_EQ(package.fileWrappers().size(), 1u);

    ASSERT_TRUE(GXToolBox::copyFile(first, &package, QStringLiteral("a.png")));
    // Null is the answer when the name belongs to a file, when it is ".." or contains a slash, and
    // when the parent itself is a file.
    EXPECT_EQ(GXToolBox::subDirectoryAtWrapper(package, QStringLiteral("a.png")), nullptr);
    EXPECT_EQ(GXToolBox::subDirectoryAtWrapper(package, QStringLiteral("..")), nullptr);
    EXPECT_EQ(GXToolBox::subDirectoryAtWrapper(package, QStringLiteral("a/b")), nullptr);
    FileWrapper file = FileWrapper::regularFileWithContents("x");
    EXPECT_EQ(GXToolBox::subDirectoryAtWrapper(file, QStringLiteral("Fonts")), nullptr);
}

TEST_F(GXToolBoxPackage, ExpandListsEveryFileUnderItsPath)
{
    const QString resources = folder.filePath(QStringLiteral("Resources"));
    ASSERT_TRUE(writeToolBoxFile(resources + QStringLiteral("/a.png"), "a"));
    ASSERT_TRUE(writeToolBoxFile(resources + QStringLiteral("/F/b.png"), "b"));
    ASSERT_TRUE(QDir().mkpath(resources + QStringLiteral("/Empty")));
    const Result<FileWrapper> wrapper = FileWrapper::fromPath(resources);
    ASSERT_TRUE(wrapper) << wrapper.error().toStdString();

    QMap<QString, FileWrapper> files;
    GXToolBox::expandWrapper(wrapper.value(), QStringLiteral("X"), files);
    // Keys consist of the given prefix, the wrapper's own name and the path below it. The map
    // sorts by character code, so "F" comes before "a". The empty folder has no entry, as only
    // files are listed.
    EXPECT_EQ(files.keys(), (QStringList{QStringLiteral("X/Resources/F/b.png"), QStringLiteral("X/Resources/a.png")}));
    EXPECT_EQ(contentsOf(&files[QStringLiteral("X/Resources/F/b.png")]), "b");

    // A lone file is listed under the folder path and its own name.
    QMap<QString, FileWrapper> single;
    FileWrapper file = FileWrapper::regularFileWithContents("z");
    file.setPreferredFilename(QStringLiteral("z.txt"));
    GXToolBox::expandWrapper(file, QStringLiteral("Y"), single);
    EXPECT_EQ(single.keys(), QStringList{QStringLiteral("Y/z.txt")});
}

// The icon whose file holds the PDF data, relative to the icon folder.
TEST(GXToolBoxIcons, SearchFindsTheFileOfThePdf)
{
    QTemporaryDir bundle;
    ASSERT_TRUE(bundle.isValid());
    const QString icons = bundle.filePath(QStringLiteral("Content/Shapes/IconArt"));
    ASSERT_TRUE(writeToolBoxFile(icons + QStringLiteral("/a.pdf"), "%PDF-a"));
    ASSERT_TRUE(writeToolBoxFile(icons + QStringLiteral("/Sub/b.PDF"), "%PDF-b"));
    // Holds data that is searched for below, but under a different extension, to show that the
    // extension is checked as well as the contents.
    ASSERT_TRUE(writeToolBoxFile(icons + QStringLiteral("/c.svg"), "%PDF-c"));

    GXWorkspace::Locations locations;
    locations.bundleResources = bundle.path();
    GXWorkspace::setLocations(locations);
    // The search goes by contents, descends into subfolders and accepts the extension in either
    // case. No match, or empty data, gives an empty string.
    EXPECT_EQ(GXToolBox::searchIconWithPDFRep("%PDF-a"), QStringLiteral("a.pdf"));
    EXPECT_EQ(GXToolBox::searchIconWithPDFRep("%PDF-b"), QStringLiteral("Sub/b.PDF"));
    EXPECT_EQ(GXToolBox::searchIconWithPDFRep("%PDF-c"), QString()); // not a PDF file
    EXPECT_EQ(GXToolBox::searchIconWithPDFRep("%PDF-d"), QString());
    EXPECT_EQ(GXToolBox::searchIconWithPDFRep(QByteArray()), QString());
    // The locations outlive this test while the temporary bundle does not, so they are reset here.
    // The expectations above do not end the test when they fail, and so this line is still
    // reached.
    GXWorkspace::setLocations({});
}
