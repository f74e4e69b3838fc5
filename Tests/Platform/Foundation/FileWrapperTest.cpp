/*
 * Builds a small package in a temporary folder, reads it into a FileWrapper tree and checks the
 * children, their order and the moment their bytes are read; a second test builds trees purely in
 * memory to check which names a folder takes. The first test works on one package and changes it
 * midway, so the order of its steps matters: the link has to be there before the read, and b.png
 * is rewritten only after its wrapper has been found.
 */
#include "Platform/Foundation/FileWrapper.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// True only when the whole of `contents` was taken: write returns the number of bytes, or -1 on an
// error. WriteOnly alone also truncates, so a second call on a path replaces the old contents, as
// the test does when "b" becomes "B2".
bool writeFile(const QString& path, const QByteArray& contents)
{
    // QFile creates no folders, so the parents come first. mkpath also succeeds when they exist,
    // and if it fails, the open below fails too.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

} // namespace

// A folder is read with everything in it, children in name order; links are
// left out so that reading a package never follows a link out of it.
TEST(FileWrapper, ReadsAFolderTree)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString package = folder.filePath(QStringLiteral("Doc.gyx4"));
    ASSERT_TRUE(writeFile(package + QStringLiteral("/doc.thread"), "<plist/>"));
    ASSERT_TRUE(writeFile(package + QStringLiteral("/Resources/b.png"), "b"));
    ASSERT_TRUE(writeFile(package + QStringLiteral("/Resources/a.png"), "a"));
    ASSERT_TRUE(writeFile(folder.filePath(QStringLiteral("outside.txt")), "secret"));
    // The target lies outside the package, so a link that was not left out would show as a third
    // child of Resources.
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("outside.txt")), package + QStringLiteral("/Resources/link.txt")));

    const Result<FileWrapper> read = FileWrapper::fromPath(package);
    ASSERT_TRUE(read) << read.error().toStdString();
    const FileWrapper& wrapper = read.value();
    EXPECT_TRUE(wrapper.isDirectory());
    EXPECT_EQ(wrapper.filename(), QStringLiteral("Doc.gyx4"));
    EXPECT_EQ(wrapper.preferredFilename(), QStringLiteral("Doc.gyx4"));
    ASSERT_EQ(wrapper.fileWrappers().size(), 2u);
    // The order is case-sensitive: 'R' is 82 and 'd' is 100, so Resources comes before doc.thread.
    EXPECT_EQ(wrapper.fileWrappers()[0].filename(), QStringLiteral("Resources"));
    EXPECT_EQ(wrapper.fileWrappers()[1].filename(), QStringLiteral("doc.thread"));

    const FileWrapper* resources = wrapper.fileWrapperNamed(QStringLiteral("Resources"));
    ASSERT_NE(resources, nullptr);
    // Folders know where they were read from too.
    EXPECT_EQ(wrapper.sourcePath(), QFileInfo(package).absoluteFilePath());
    EXPECT_EQ(resources->sourcePath(), QFileInfo(package + QStringLiteral("/Resources")).absoluteFilePath());
    ASSERT_EQ(resources->fileWrappers().size(), 2u);
    // b.png was created first, so this order comes from the names, not from creation.
    EXPECT_EQ(resources->fileWrappers()[0].filename(), QStringLiteral("a.png"));
    EXPECT_EQ(resources->fileWrapperNamed(QStringLiteral("link.txt")), nullptr);

    // A referenced file is read when asked for, as it is then.
    const FileWrapper* b = resources->fileWrapperNamed(QStringLiteral("b.png"));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isRegularFile());
    EXPECT_EQ(b->sourcePath(), QFileInfo(package + QStringLiteral("/Resources/b.png")).absoluteFilePath());
    ASSERT_TRUE(writeFile(package + QStringLiteral("/Resources/b.png"), "B2"));
    EXPECT_EQ(b->regularFileContents().value(), "B2");

    EXPECT_FALSE(FileWrapper::fromPath(folder.filePath(QStringLiteral("missing"))));
    // A link given as the path itself is followed.
    const Result<FileWrapper> linked = FileWrapper::fromPath(package + QStringLiteral("/Resources/link.txt"));
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->filename(), QStringLiteral("link.txt"));
    EXPECT_EQ(linked->regularFileContents().value(), "secret");
    EXPECT_FALSE(FileWrapper::fromPath(QString()));
    // A folder has no bytes of its own, so asking for them gives a failed result, not empty data.
    EXPECT_FALSE(wrapper.regularFileContents());
}

TEST(FileWrapper, ChildrenHavePlainUniqueNames)
{
    FileWrapper folder = FileWrapper::directory();
    FileWrapper file = FileWrapper::regularFileWithContents("x");

    // The length 3 is needed for the last name: without it the string would end at the null and
    // leave "a", which is allowed.
    const QStringList refused = {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
                                 QString::fromUtf8("a\0b", 3)};
    for (const QString& name : refused) {
        SCOPED_TRACE(name.toStdString());
        FileWrapper child = file;
        child.setPreferredFilename(name);
        EXPECT_EQ(folder.addFileWrapper(child), nullptr);
    }
    EXPECT_TRUE(folder.fileWrappers().empty());

    for (const char* name : {"b", "c", "a"}) {
        FileWrapper child = file;
        child.setPreferredFilename(QString::fromLatin1(name));
        FileWrapper* added = folder.addFileWrapper(child);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->filename(), QString::fromLatin1(name));
    }
    FileWrapper again = file;
    again.setPreferredFilename(QStringLiteral("b"));
    // A name already taken is refused; the newcomer neither replaces the old child nor gets
    // another name, so the count stays at three.
    EXPECT_EQ(folder.addFileWrapper(again), nullptr);
    ASSERT_EQ(folder.fileWrappers().size(), 3u);
    EXPECT_EQ(folder.fileWrappers()[0].filename(), QStringLiteral("a"));
    EXPECT_EQ(folder.fileWrappers()[2].filename(), QStringLiteral("c"));

    // A file holds no children; copies are deep.
    FileWrapper child = file;
    child.setPreferredFilename(QStringLiteral("d"));
    EXPECT_EQ(file.addFileWrapper(child), nullptr);
    FileWrapper copy = folder;
    FileWrapper extra = file;
    extra.setPreferredFilename(QStringLiteral("e"));
    ASSERT_NE(copy.addFileWrapper(extra), nullptr);
    EXPECT_EQ(folder.fileWrappers().size(), 3u);
    EXPECT_EQ(folder.fileWrapperNamed(QStringLiteral("a"))->regularFileContents().value(), "x");
}
