// Files brought into the resources folder, images written into it, and the
// temporary folder.

#include "Sources/Environment/GXWorkspaceFixture.h"

#include <QImageWriter>
#include <QRegularExpression>

namespace {

using GXWorkspaceFiles = GXWorkspaceFixture;

// Hidden entries are listed too, so a stray hidden file would show up in the counts below. Sorting
// by name keeps comparisons with a fixed list independent of the order in which the file system
// returns entries.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Three sources share the name photo.png but hold only two different contents, so the resources
// folder must end up with two files, whatever the number of calls.
TEST_F(GXWorkspaceFiles, BringingInReusesEqualFilesAndAvoidsClashes)
{
    const QString resources = GXWorkspace::getSandboxResourcesPath();
    writeFile(path("a/photo.png"), "first picture");
    writeFile(path("b/photo.png"), "second picture");
    writeFile(path("c/photo.png"), "second picture");

    // The first call copies the file under its own name. The second finds equal contents under
    // that name and returns it, and the listing that follows shows that no second copy was made.
    EXPECT_EQ(GXWorkspace::sandboxFile(path("a/photo.png")), QStringLiteral("photo.png"));
    EXPECT_EQ(GXWorkspace::sandboxFile(path("a/photo.png")), QStringLiteral("photo.png"));
    EXPECT_EQ(entriesOf(resources), QStringList{QStringLiteral("photo.png")});

    const QString second = GXWorkspace::sandboxFile(path("b/photo.png"));
    // A clash keeps the base name and extension and puts a marker between them: _img, a number of
    // one to four digits, a hyphen and a counter, as in photo_img12-3.png.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^photo_img[0-9]{1,4}-[0-9]+\\.png$")).match(second).hasMatch())
        << second.toStdString();
    EXPECT_EQ(readFile(resources + "/" + second), QByteArray("second picture"));
    // A third copy of the second picture is found by its contents.
    EXPECT_EQ(GXWorkspace::sandboxFile(path("c/photo.png")), second);
    EXPECT_EQ(entriesOf(resources).size(), 2);

    // A name already made unique still finds its twin by the name before the marker.
    writeFile(path("d/photo_img12-3.png"), "first picture");
    // Cutting _img12-3 from the name leaves photo.png, which is in the folder with the same bytes,
    // so that file is the match.
    EXPECT_EQ(GXWorkspace::findEqualInSandbox(path("d/photo_img12-3.png")), QStringLiteral("photo.png"));
    writeFile(path("d/other.png"), "first picture");
    // Equal bytes alone are not enough: other.png has the contents of photo.png, but no file in
    // the folder goes by its name, so the answer is an empty string.
    EXPECT_EQ(GXWorkspace::findEqualInSandbox(path("d/other.png")), QString());
}

TEST_F(GXWorkspaceFiles, EmptyFilesNeverMatch)
{
    writeFile(path("a/empty.png"), "");
    const QString first = GXWorkspace::sandboxFile(path("a/empty.png"));
    // Two empty files are equal byte for byte, so a plain comparison would hand back empty.png
    // here. The second call has to give a new name instead.
    const QString second = GXWorkspace::sandboxFile(path("a/empty.png"));
    EXPECT_EQ(first, QStringLiteral("empty.png"));
    // An empty string, the result of a refused copy, would also differ from the first name and
    // pass the last check, so it is ruled out separately.
    EXPECT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
}

TEST_F(GXWorkspaceFiles, GivenNamesAreUsedAsTheyAreButConfined)
{
    const QString resources = GXWorkspace::getSandboxResourcesPath();
    writeFile(path("a/one.png"), "one");
    writeFile(path("a/two.png"), "two");
    // A name passed as second argument is used without a marker. A clash therefore cannot be
    // solved by renaming, and the only answer left for different contents is an empty string.
    EXPECT_EQ(GXWorkspace::sandboxFile(path("a/one.png"), QStringLiteral("layer.png")), QStringLiteral("layer.png"));
    // Taken by a different file: the copy never overwrites.
    EXPECT_EQ(GXWorkspace::sandboxFile(path("a/two.png"), QStringLiteral("layer.png")), QString());
    EXPECT_EQ(readFile(resources + "/layer.png"), QByteArray("one"));

    // Names from documents never leave the folder.
    for (const char* bad : {"../escaped.png", "../../escaped.png", "sub/dir.png", "..", ".", "/tmp/escaped.png"})
        EXPECT_EQ(GXWorkspace::sandboxFile(path("a/two.png"), QString::fromLatin1(bad)), QString()) << bad;
    // Joined to the resources folder, "../escaped.png" would land in its parent, so that is where
    // to look. The listing after it shows that nothing was added inside the folder either, such as
    // the sub folder of "sub/dir.png".
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(resources).absolutePath() + "/escaped.png"));
    EXPECT_EQ(entriesOf(resources), QStringList{QStringLiteral("layer.png")});
}

TEST_F(GXWorkspaceFiles, AFileWithoutExtensionStaysAFile)
{
    const QString resources = GXWorkspace::getSandboxResourcesPath();
    writeFile(path("a/README"), "text");
    writeFile(path("b/README"), "other text");
    EXPECT_EQ(GXWorkspace::sandboxFile(path("a/README")), QStringLiteral("README"));
    // copyFilePath takes a destination without extension for a folder, which for this name would
    // give README/README. The check makes sure that README itself is the file.
    EXPECT_TRUE(isFile(resources + "/README"));
    const QString second = GXWorkspace::sandboxFile(path("b/README"));
    // With no extension to stay in front of, the marker follows the whole name. Only the prefix is
    // compared, because the number and counter vary between runs.
    EXPECT_TRUE(second.startsWith(QStringLiteral("README_img"))) << second.toStdString();
    EXPECT_TRUE(isFile(resources + "/" + second));
}

TEST_F(GXWorkspaceFiles, UniqueAndNumberedNames)
{
    // Group 1 captures the number and group 2 the counter. The folder /a/b has to stay in front of
    // the new name, although it need not exist.
    const QRegularExpression unique(QStringLiteral("^/a/b/photo_img([0-9]+)-([0-9]+)\\.png$"));
    const QRegularExpressionMatch first = unique.match(GXWorkspace::tempFileGUIDForName(QStringLiteral("/a/b/photo.png")));
    const QRegularExpressionMatch second = unique.match(GXWorkspace::tempFileGUIDForName(QStringLiteral("/a/b/photo.png")));
    ASSERT_TRUE(first.hasMatch() && second.hasMatch());
    const int random = first.captured(1).toInt();
    EXPECT_GE(random, 1);
    EXPECT_LE(random, 9999);
    // Both calls share the number and only the counter moves, so photo_img57-4.png would be
    // followed by photo_img57-5.png. The counter is what keeps names apart within one process.
    EXPECT_EQ(second.captured(1), first.captured(1));
    EXPECT_EQ(second.captured(2).toLongLong(), first.captured(2).toLongLong() + 1);
    // The dot before the extension is written even when there is no extension, so a name made from
    // README ends with a dot.
    EXPECT_TRUE(GXWorkspace::tempFileGUIDForName(QStringLiteral("README")).endsWith(QLatin1Char('.')));
    // QString::arg would take the %1 in this name for a place marker and replace it. The name has
    // to come through letter for letter.
    EXPECT_TRUE(GXWorkspace::tempFileGUIDForName(QStringLiteral("50%1.png")).startsWith(QStringLiteral("50%1_img")));

    const QString resources = GXWorkspace::getSandboxResourcesPath();
    // Only the file name of the argument counts: /x/y is dropped and the resources folder takes
    // its place. A free name is returned without a number.
    EXPECT_EQ(GXWorkspace::nextTempFilePath(QStringLiteral("/x/y/photo.png")), resources + "/photo.png");
    writeFile(resources + "/photo.png", "0");
    writeFile(resources + "/photo-1.png", "1");
    // photo.png and photo-1.png are both taken by now, so the count goes on to the first free
    // number, 2.
    EXPECT_EQ(GXWorkspace::nextTempFilePath(QStringLiteral("/x/y/photo.png")), resources + "/photo-2.png");
    // The last part of this path is "..", which names a folder and not a file, so no path is
    // given.
    EXPECT_EQ(GXWorkspace::nextTempFilePath(QStringLiteral("/x/..")), QString());
}

TEST_F(GXWorkspaceFiles, ImagesAreWrittenIntoTheResourcesFolder)
{
    const QByteArray pdf("%PDF-1.4 tiny");
    // The fields are, in order, a name, PDF data, EPS data and a bitmap. With no name to build on,
    // the file is called image, followed by the unique marker.
    const QString pdfPath = GXWorkspace::prefetchImage({QString(), pdf, QByteArray(), QImage()});
    EXPECT_TRUE(QFileInfo(pdfPath).fileName().startsWith(QStringLiteral("image_img"))) << pdfPath.toStdString();
    EXPECT_TRUE(pdfPath.endsWith(QStringLiteral(".pdf")));
    EXPECT_EQ(QFileInfo(pdfPath).absolutePath(), GXWorkspace::getSandboxResourcesPath());
    EXPECT_EQ(readFile(pdfPath), pdf);

    const QString epsPath = GXWorkspace::prefetchImage({QStringLiteral("/x/logo.eps"), QByteArray(), "%!PS", QImage()});
    EXPECT_TRUE(QFileInfo(epsPath).fileName().startsWith(QStringLiteral("logo_img")));
    EXPECT_TRUE(epsPath.endsWith(QStringLiteral(".eps")));

    // With neither data nor a bitmap there is nothing to write, and the path is empty.
    EXPECT_EQ(GXWorkspace::prefetchImage({}), QString());

    // A bitmap is written in the format its name says.
    QImage sky(4, 3, QImage::Format_ARGB32_Premultiplied);
    // The colour is opaque, so premultiplying by alpha leaves its components as they are and the
    // lossless formats can be compared exactly below.
    sky.fill(QColor(20, 120, 220));
    const struct
    {
        const char* name;
        const char* format;
        // The first bytes expected in the file. It is left empty for TIFF, which has two valid
        // beginnings and is checked apart.
        QByteArray signature;
        // The ending keeps the spelling of the given name: sky.PNG is recognised as PNG whatever
        // its case, and the file still ends in .PNG.
        const char* writtenAs;
    } bitmaps[] = {
        {"sky.jpg", "jpeg", QByteArray("\xff\xd8\xff", 3), ".jpg"},
        {"sky.PNG", "png", QByteArray("\x89PNG", 4), ".PNG"},
        {"sky.bmp", "bmp", QByteArray("BM"), ".bmp"},
        // Without a name, or with a name of no format that can be written:
        // TIFF, and the name says so.
        {"", "tiff", QByteArray(), ".tiff"},
        {"sky.nothing", "tiff", QByteArray(), ".tiff"},
    };
    // Qt writes TIFF only through an optional plugin, so the rows that depend on it are skipped
    // where it is absent.
    const bool tiff = QImageWriter::supportedImageFormats().contains("tiff");
    for (const auto& c : bitmaps) {
        SCOPED_TRACE(c.name);
        if (QByteArray(c.format) == "tiff" && !tiff)
            continue; // Qt's TIFF image plugin (qt6-image-formats-plugins) is not installed
        const QString written = GXWorkspace::prefetchImage({QString::fromLatin1(c.name), QByteArray(), QByteArray(), sky});
        EXPECT_TRUE(written.endsWith(QLatin1String(c.writtenAs))) << written.toStdString();
        const QByteArray data = readFile(written);
        // TIFF starts with II or MM, depending on its byte order. The second pattern is given its
        // length of 4, because the zero byte inside it would otherwise end the string after MM.
        if (!c.signature.isEmpty())
            EXPECT_TRUE(data.startsWith(c.signature));
        else
            EXPECT_TRUE(data.startsWith("II*\0") || data.startsWith(QByteArray("MM\0*", 4)));
        QImage back;
        ASSERT_TRUE(back.loadFromData(data, c.format));
        EXPECT_EQ(back.size(), sky.size());
        // JPEG is lossy and may shift the colour slightly, so for that format only the size is
        // compared.
        if (QByteArray(c.format) != "jpeg") {
            EXPECT_EQ(back.pixelColor(1, 1).rgb(), QColor(20, 120, 220).rgb());
        }
    }
}

TEST_F(GXWorkspaceFiles, CopyFilePath)
{
    writeFile(path("src/pic.png"), "pic");
    writeFile(path("src/folder/inner.txt"), "inner");
    // A destination without extension is a folder that receives the item.
    EXPECT_TRUE(GXWorkspace::copyFilePath(path("src/pic.png"), path("dest")));
    EXPECT_EQ(readFile(path("dest/pic.png")), QByteArray("pic"));
    // A destination with an extension is the new name of the file itself. The same call fails the
    // second time because dest/renamed.png now exists and is not overwritten.
    EXPECT_TRUE(GXWorkspace::copyFilePath(path("src/pic.png"), path("dest/renamed.png")));
    EXPECT_FALSE(GXWorkspace::copyFilePath(path("src/pic.png"), path("dest/renamed.png")));
    // The folder is placed inside dest with its contents, so inner.txt arrives at
    // dest/folder/inner.txt.
    EXPECT_TRUE(GXWorkspace::copyFilePath(path("src/folder"), path("dest")));
    EXPECT_EQ(readFile(path("dest/folder/inner.txt")), QByteArray("inner"));
    EXPECT_FALSE(GXWorkspace::copyFilePath(path("src/missing.png"), path("dest/missing.png")));
    // A folder is never copied into itself.
    EXPECT_FALSE(GXWorkspace::copyFilePath(path("src/folder"), path("src/folder/again")));
}

TEST_F(GXWorkspaceFiles, TemporaryFolder)
{
    // The temporary folder lasts as long as the process: start clean.
    for (const char* name : {"pic.png", "other.png"})
        GXWorkspace::removeFilePathFromTempPath(QString::fromLatin1(name));
    const QString temp = GXWorkspace::tempPath();
    EXPECT_TRUE(isDir(temp));
    EXPECT_EQ(QFileInfo(temp).absolutePath(), GXWorkspace::systemTempPath());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^gx_original_refimg\\.[0-9]{1,4}$"))
                    .match(QFileInfo(temp).fileName()).hasMatch());
    // Private to this user and process.
    EXPECT_EQ(QFileInfo(GXWorkspace::systemTempPath()).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);

    writeFile(path("src/pic.png"), "pic");
    EXPECT_TRUE(GXWorkspace::copyToTempPath(path("src/pic.png")));
    // The name pic.png is taken by the first copy, so the second is refused. This is also why
    // leftovers are removed at the start.
    EXPECT_FALSE(GXWorkspace::copyToTempPath(path("src/pic.png")));
    EXPECT_EQ(readFile(temp + "/pic.png"), QByteArray("pic"));

    // Only the file name of the destination is used: /any/where/other.png becomes other.png in the
    // temporary folder.
    EXPECT_TRUE(GXWorkspace::copyFilePathToTempFilePath(path("src/pic.png"), QStringLiteral("/any/where/other.png")));
    EXPECT_EQ(readFile(temp + "/other.png"), QByteArray("pic"));
    EXPECT_FALSE(GXWorkspace::copyFilePathToTempFilePath(path("src/pic.png"), QString()));
    EXPECT_FALSE(GXWorkspace::copyFilePathToTempFilePath(QString(), QStringLiteral("x.png")));

    EXPECT_TRUE(GXWorkspace::removeFilePathFromTempPath(QStringLiteral("/x/other.png")));
    EXPECT_FALSE(QFileInfo::exists(temp + "/other.png"));
    // Removing a file that does not exist counts as success, which lets a test clear names without
    // checking for them first.
    EXPECT_TRUE(GXWorkspace::removeFilePathFromTempPath(QStringLiteral("never-there.png")));
    // A name that points at the folder's parent is refused, never deleted.
    EXPECT_FALSE(GXWorkspace::removeFilePathFromTempPath(QStringLiteral("/x/..")));
    EXPECT_FALSE(GXWorkspace::removeFilePathFromTempPath(QStringLiteral("..")));
    EXPECT_TRUE(isDir(temp));
}

TEST_F(GXWorkspaceFiles, ValidatedTemporaryCopies)
{
    const QString resources = GXWorkspace::getSandboxResourcesPath();
    // The temporary folder outlives a single test, so a new.png left by an earlier run in the same
    // process is cleared first.
    GXWorkspace::removeFilePathFromTempPath(QStringLiteral("new.png"));
    writeFile(path("src/pic.png"), "pic");
    // Nothing in the resources folder corresponds to pic.png yet, so there is nothing to validate
    // against.
    EXPECT_FALSE(GXWorkspace::isValidateTempFileGUID(path("src/pic.png")));
    ASSERT_TRUE(QFile::copy(path("src/pic.png"), resources + "/pic.png"));
    {
        // The copy may carry a modification time of its own, so it is given that of the source.
        // setFileTime needs an open file, and the inner scope closes it again before the next
        // check.
        QFile copy(resources + "/pic.png");
        ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
        copy.setFileTime(QFileInfo(path("src/pic.png")).lastModified(), QFileDevice::FileModificationTime);
    }
    EXPECT_TRUE(GXWorkspace::isValidateTempFileGUID(path("src/pic.png")));
    EXPECT_FALSE(GXWorkspace::isValidateTempFileGUID(path("src/missing.png")));

    // Already validated: the temporary copy is made afresh under the same name.
    EXPECT_EQ(GXWorkspace::prefetchFileName(path("src/pic.png")), resources + "/pic.png");
    // The returned path points into the resources folder, while the contents are found in the
    // temporary folder under the same file name.
    EXPECT_EQ(readFile(GXWorkspace::tempPath() + "/pic.png"), QByteArray("pic"));
    writeFile(path("src/new.png"), "new");
    EXPECT_EQ(GXWorkspace::prefetchFileName(path("src/new.png")), resources + "/new.png");
}
