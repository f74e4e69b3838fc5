/*
 * Checks how a grant for a folder is stored, found again and turned into a usable path. The
 * fixture makes a real folder with one file; the tests store a grant for it, then ask for a path
 * through the default bookmark or one with its own prompt. Grants live in the defaults under a key
 * made from the folder's path, so some checks read that store directly. A Result holds either the
 * path or the prompt's text, and is tested before its value is read.
 */
#include "Sources/Environment/RVSecurityScopedBookmark.h"

#include "GXWorkspaceFixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class RVSecurityScopedBookmarkTest : public GXWorkspaceFixture
{
protected:
    // A folder "Pics" holding "a.png", outside anything the application owns.
    void SetUp() override
    {
        GXWorkspaceFixture::SetUp();
        m_pics = path(QStringLiteral("Outside/Pics"));
        ASSERT_TRUE(QDir().mkpath(m_pics));
        QFile file(QDir(m_pics).filePath(QStringLiteral("a.png")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("png");
    }

    QString m_pics;
};

} // namespace

TEST_F(RVSecurityScopedBookmarkTest, AReadableItemIsReturnedUnchanged)
{
    const QString picture = QDir(m_pics).filePath(QStringLiteral("a.png"));
    ASSERT_TRUE(RVSecurityScopedBookmark::storeGrantForItem(m_pics));
    const Result<QString> usable = RVSecurityScopedBookmark::defaultBookmark().bookmarkedPath(picture);
    ASSERT_TRUE(usable);
    EXPECT_EQ(*usable, picture);
    EXPECT_EQ(RVSecurityScopedBookmark::defaultBookmark().messageText(), QStringLiteral("Your permission is required."));
}

TEST_F(RVSecurityScopedBookmarkTest, GrantsAreKeptUnderTheLowerCasedFolderPath)
{
    const QString picture = QDir(m_pics).filePath(QStringLiteral("a.png"));
    // A chosen file grants its folder.
    ASSERT_TRUE(RVSecurityScopedBookmark::storeGrantForItem(picture));
    const QString key = RVSecurityScopedBookmark::keyForFolder(m_pics);
    // canonicalFilePath() resolves links, so different routes to one folder share a key. Only the
    // key is lower-cased; the stored value keeps the real letters.
    EXPECT_EQ(key, QFileInfo(m_pics).canonicalFilePath().toLower());
    EXPECT_EQ(defaults().stringForKey(key), QFileInfo(m_pics).canonicalFilePath());
    // The same folder written with other letters finds the grant.
    const QString otherCase = QFileInfo(m_pics).canonicalPath() + QStringLiteral("/PICS/a.png");
    EXPECT_TRUE(RVSecurityScopedBookmark::hasBookmarkFor(otherCase));
    const RVSecurityScopedBookmark asking(QStringLiteral("Allow?"), QStringLiteral("Please."), otherCase);
    const Result<QString> usable = asking.bookmarkedPath();
    ASSERT_TRUE(usable);
    // The path is rebuilt from the stored folder, so "PICS/a.png" comes back as "Pics/a.png",
    // which also opens where case matters.
    EXPECT_EQ(*usable, QDir(QFileInfo(m_pics).canonicalFilePath()).filePath(QStringLiteral("a.png")));
    // Without a grant the store gives the path back as it is.
    const QString elsewhere = path(QStringLiteral("Elsewhere/b.png"));
    EXPECT_FALSE(RVSecurityScopedBookmark::hasBookmarkFor(elsewhere));
    EXPECT_EQ(RVSecurityScopedBookmark::bookmarkedPathFromStore(elsewhere).valueOr(QString()), elsewhere);
    // Nothing was created at "Elsewhere", so there is no folder to grant.
    EXPECT_FALSE(RVSecurityScopedBookmark::storeGrantForItem(elsewhere));
}

TEST_F(RVSecurityScopedBookmarkTest, AFolderThatHasGoneGivesThePromptsMessage)
{
    const QString picture = QDir(m_pics).filePath(QStringLiteral("a.png"));
    ASSERT_TRUE(RVSecurityScopedBookmark::storeGrantForItem(m_pics));
    // Taken while the folder exists, because Qt gives an empty canonical path for a missing one.
    const QString key = RVSecurityScopedBookmark::keyForFolder(m_pics);
    ASSERT_TRUE(QDir(m_pics).removeRecursively());
    // The grant is still stored, under the key the folder had.
    EXPECT_TRUE(defaults().objectForKey(key).isValid());
    const RVSecurityScopedBookmark asking(QStringLiteral("Allow?"), QStringLiteral("Please."), picture);
    const Result<QString> usable = asking.bookmarkedPath();
    ASSERT_FALSE(usable);
    // The message is the prompt's title and text joined by a space.
    EXPECT_EQ(usable.error(), QStringLiteral("Allow? Please."));
    EXPECT_FALSE(RVSecurityScopedBookmark::defaultBookmark().bookmarkedPath(QString()));
}
