/*
 * Checks folder listing, the search for a first existing path, and URL bookmarks and ordering
 * against real items in temporary directories. Each test that touches the disk builds its own
 * tree, which disappears with its QTemporaryDir. Failures of the tested functions show as empty
 * lists, strings, URLs or byte arrays, so emptiness is what the negative cases look for.
 */
#include "Sources/Foundation/FileManagerAdditions.h"
#include "Sources/Foundation/URLAdditions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A failed ASSERT in here ends this helper only, and the calling test goes on.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

TEST(FileManagerAdditions, ListsOnlyFolders)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir dir(root.path());
    // Includes a hidden folder and a name with a space, both of which must be listed.
    for (const char* name : {"b", "a", ".hidden", "with space"})
        ASSERT_TRUE(dir.mkdir(QLatin1String(name)));
    touch(dir.filePath(QStringLiteral("file.txt")));
    // Links are judged by their target: the link to a folder is listed, the one to a file is not.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("link"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("file.txt")), dir.filePath(QStringLiteral("filelink"))));

    QStringList names = FileManagerAdditions::directoryContentsOnlyDirectoriesAtPath(root.path());
    // Sorted first, so the test does not depend on the order of the listing.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral(".hidden"), QStringLiteral("a"), QStringLiteral("b"),
                                  QStringLiteral("link"), QStringLiteral("with space")}));

    EXPECT_TRUE(FileManagerAdditions::directoryContentsOnlyDirectoriesAtPath(dir.filePath(QStringLiteral("missing"))).isEmpty());
    EXPECT_TRUE(FileManagerAdditions::directoryContentsOnlyDirectoriesAtPath(dir.filePath(QStringLiteral("file.txt"))).isEmpty());
    EXPECT_TRUE(FileManagerAdditions::directoryContentsOnlyDirectoriesAtPath(QString()).isEmpty());
}

TEST(FileManagerAdditions, FirstExistingPath)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString missing = root.filePath(QStringLiteral("missing"));
    const QString file = root.filePath(QStringLiteral("file"));
    touch(file);
    struct Case
    {
        QStringList paths;
        QString expected;
    };
    // The first hit in list order wins: in the first case the missing path is skipped and the file
    // is returned, although the folder after it exists too. Folders count as hits, and an empty
    // string is passed over.
    const Case cases[] = {
        {{missing, file, root.path()}, file},
        {{QString(), root.path()}, root.path()},
        {{missing}, QString()},
        {{}, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileManagerAdditions::fileExistPathFromPathArray(c.paths), c.expected) << qPrintable(c.paths.join(','));
}

TEST(URLAdditions, BookmarkRoundTrip)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The space and the non-ASCII letter must survive the trip through the bookmark bytes.
    const QString folder = root.filePath(QStringLiteral("Textures ü"));
    ASSERT_TRUE(QDir().mkpath(folder));

    const QByteArray data = URLAdditions::bookmark(QUrl::fromLocalFile(folder));
    ASSERT_FALSE(data.isEmpty());
    EXPECT_EQ(URLAdditions::fromBookmark(data), QUrl::fromLocalFile(folder));

    // Resolving checks that the item is still there.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_TRUE(URLAdditions::fromBookmark(data).isEmpty());

    // The folder was removed above, so a bookmark can no longer be made for it either.
    EXPECT_TRUE(URLAdditions::bookmark(QUrl::fromLocalFile(folder)).isEmpty());
    EXPECT_TRUE(URLAdditions::bookmark(QUrl(QStringLiteral("https://example.com/a"))).isEmpty());
    EXPECT_TRUE(URLAdditions::bookmark(QUrl()).isEmpty());
}

TEST(URLAdditions, ForeignBookmarkDataResolvesToNothing)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QByteArray existing = root.path().toUtf8();
    // The path with "/../" leads back to the existing directory, so it is refused for its form and
    // not because the item is missing. Explicit lengths keep the zero bytes, at which a C string
    // would end.
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("relative/path"),
        existing + QByteArray("/../") + QDir(root.path()).dirName().toUtf8(), // not a clean path
        existing + QByteArray("\0tail", 5),
        QByteArray("/tmp/\xff\xfe"),
        QByteArray(100000, '/'),
        QByteArray("book\x00\x00\x00\x02mark", 12),
    };
    for (const QByteArray& data : cases)
        EXPECT_TRUE(URLAdditions::fromBookmark(data).isEmpty()) << data.left(60).toHex().constData();
}

TEST(URLAdditions, CompareOrdersByPath)
{
    struct Case
    {
        const char* a;
        const char* b;
        int order;
    };
    // The exact values -1, 0 and 1 are expected, not just the sign. Upper-case B sorts before
    // lower-case b by character code.
    const Case cases[] = {
        {"file:///a/b", "file:///a/c", -1},
        {"file:///a/c", "file:///a/b", 1},
        {"file:///a/B", "file:///a/b", -1}, // case-sensitive
        {"file:///x/y", "https://host/x/y", 0}, // paths only
    };
    for (const Case& c : cases)
        EXPECT_EQ(URLAdditions::compare(QUrl(QLatin1String(c.a)), QUrl(QLatin1String(c.b))), c.order) << c.a << " " << c.b;
}

} // namespace
