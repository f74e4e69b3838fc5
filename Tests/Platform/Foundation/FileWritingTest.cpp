#include "Platform/Foundation/FileWriting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray fileWritingContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A new write replaces the old file whole and leaves no temporary file.
TEST(FileWriting, ReplacesTheOldFileWhole)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("design.plist");
    ASSERT_TRUE(FileWriting::writeAtomically(path, QByteArray(4096, 'a')));
    ASSERT_TRUE(FileWriting::writeAtomically(path, "short"));
    EXPECT_EQ(fileWritingContents(path), "short");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"design.plist"});
}

// A write that cannot happen says why and leaves what was there untouched.
TEST(FileWriting, AFailedWriteKeepsWhatWasThere)
{
    QTemporaryDir folder;
    const Status missingFolder = FileWriting::writeAtomically(folder.filePath("gone/x.plist"), "data");
    ASSERT_FALSE(missingFolder);
    EXPECT_FALSE(missingFolder.error().isEmpty());

    // A folder in the file's place: the folder and its contents stay.
    ASSERT_TRUE(QDir(folder.path()).mkpath("taken"));
    ASSERT_TRUE(FileWriting::writeAtomically(folder.filePath("taken/inner"), "kept"));
    EXPECT_FALSE(FileWriting::writeAtomically(folder.filePath("taken"), "data"));
    EXPECT_EQ(fileWritingContents(folder.filePath("taken/inner")), "kept");
    EXPECT_TRUE(QFileInfo(folder.filePath("taken")).isDir());
}
