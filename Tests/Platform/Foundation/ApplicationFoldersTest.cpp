/*
 * Checks that ApplicationFolders keeps a name within a given package folder, and that the folders
 * and resources it reports can be used. A table of names with their expected verdicts drives the
 * first test, which builds real directories and symbolic links because a verdict can depend on
 * where a link leads. The remaining tests query the process's own folders and its bundle
 * resources.
 */
#include "Platform/Foundation/ApplicationFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The rows below depend on the files and links that the first test creates, so a new row may need
// a new fixture there.
struct ConfinementCase {
    const char* name;
    bool accepted;
};

// Names that documents, the pasteboard or a download may hand us.
const ConfinementCase kConfinementCases[] = {
    {"picture.png", true},
    {"Resources/picture.png", true},
    {"Resources/./picture.png", true},
    {"Resources//picture.png", true},
    {"not-there-yet/new.png", true},
    {"", false},
    {"../picture.png", false},
    {"Resources/../../picture.png", false},
    {"/etc/passwd", false},
    {"link-out/secret.txt", false},
    {"link-in/picture.png", true},
};

} // namespace

TEST(ApplicationFolders, ResolveInsideConfinesNamesFromOutside)
{
    QTemporaryDir outside;
    QTemporaryDir package;
    ASSERT_TRUE(outside.isValid() && package.isValid());
    QDir(package.path()).mkpath(QStringLiteral("Resources"));
    // Opening for writing creates the empty file. The folder not-there-yet is left out on purpose:
    // a name is accepted even when nothing exists at it.
    QFile(package.filePath(QStringLiteral("Resources/picture.png"))).open(QIODevice::WriteOnly);
    QFile(outside.filePath(QStringLiteral("secret.txt"))).open(QIODevice::WriteOnly);
    // The link leads to the other temporary folder, so link-out/secret.txt is an existing file
    // whose name holds no "..". Only following the link shows that it lies outside.
    ASSERT_TRUE(QFile::link(outside.path(), package.filePath(QStringLiteral("link-out"))));
    ASSERT_TRUE(QFile::link(package.filePath(QStringLiteral("Resources")),
                            package.filePath(QStringLiteral("link-in"))));

    for (const ConfinementCase& c : kConfinementCases) {
        const Result<QString> resolved =
            ApplicationFolders::resolveInside(package.path(), QString::fromUtf8(c.name));
        EXPECT_EQ(resolved.isOk(), c.accepted) << c.name << " " << resolved.error().toStdString();
        if (resolved) {
            EXPECT_TRUE(ApplicationFolders::isInside(package.path(), resolved.value())) << c.name;
        } else {
            EXPECT_FALSE(resolved.error().isEmpty()) << c.name;
        }
    }
}

TEST(ApplicationFolders, FoldersExistAndAreDistinct)
{
    const QString container = ApplicationFolders::containerPath();
    const QString caches = ApplicationFolders::cachesPath();
    const QString temporary = ApplicationFolders::temporaryPath();
    for (const QString& folder : {container, caches, temporary})
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    EXPECT_NE(container, caches);
    EXPECT_EQ(temporary, ApplicationFolders::temporaryPath());
    // Temporary files are private to the user.
    EXPECT_EQ(QFileInfo(temporary).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
}

TEST(ApplicationFolders, BundleResourcesFindTheIconAndRefuseEscapes)
{
    // CTest points GLYPHEX_RESOURCES at the source tree's Resources folder.
    EXPECT_FALSE(ApplicationFolders::resourcePath(QStringLiteral("Icons/glyphex.png")).isEmpty());
    // An empty string is the answer both for an absent file and for a refused name.
    EXPECT_TRUE(ApplicationFolders::resourcePath(QStringLiteral("Icons/missing.png")).isEmpty());
    EXPECT_TRUE(ApplicationFolders::resourcePath(QStringLiteral("../CMakeLists.txt")).isEmpty());
}
