// The custom folder of the media browsers: the remembered folder, its scan
// into groups (safe against link loops and deep trees), and the pictures of
// selected groups with the name filter and the abort.

#include "Sources/Window/Content/RVMediaLibraryController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Tests/Support/TestWorkspace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The file stays empty, so the scan has to know pictures by their names. A failed ASSERT leaves
// only this helper; the calling test goes on.
void touchMediaFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

QStringList mediaObjectNames(const QList<RVMediaObject>& objects)
{
    QStringList names;
    for (const RVMediaObject& object : objects)
        names << object.name;
    return names;
}

// The controller keeps its custom folder in static state and the workspace locations are global,
// so both are put back around each test. TearDown does this while the temporary folder and the
// defaults still exist, since members are destroyed only after it.
class RVMediaLibraryControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults));
        RVMediaLibraryController::forgetHeldCustomFolder();
        custom = folder.filePath(QStringLiteral("Holiday"));
        // One name for each rule of the scan: an upper-case suffix and a hidden file are taken,
        // b.txt is left out, c.hpi is taken, and d/e.pdf makes a subfolder with a picture of its
        // own.
        for (const char* name : {"a.JPG", ".hidden.png", "b.txt", "c.hpi", "d/e.pdf"})
            touchMediaFile(QDir(custom).filePath(QLatin1String(name)));
    }
    void TearDown() override
    {
        RVMediaLibraryController::forgetHeldCustomFolder();
        GXWorkspace::setLocations({});
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    QString custom;
};

} // namespace

TEST_F(RVMediaLibraryControllerTest, TheCustomFolderBecomesATreeOfGroups)
{
    RVMediaLibraryController::setLastCustomFolderPath(custom);
    const std::shared_ptr<RVMediaGroup> root = RVMediaLibraryController::loadCustomFolderMediaGroup();
    EXPECT_EQ(root->mediaSourceIdentifier, RVMediaLibraryController::customFolderIdentifier);
    // Names lose their last suffix, so ".hidden.png" becomes ".hidden" and "a.JPG" becomes "a";
    // b.txt is missing because it is not a picture. The list is in sorted order, not the order of
    // creation.
    EXPECT_EQ(root->name, QStringLiteral("Custom Folder"));
    // The root repeats the folder's own pictures and holds its group.
    const QStringList own{QStringLiteral(".hidden"), QStringLiteral("a"), QStringLiteral("c")};
    ASSERT_TRUE(root->mediaObjects);
    EXPECT_EQ(mediaObjectNames(*root->mediaObjects), own);
    ASSERT_TRUE(root->childGroups);
    ASSERT_EQ(root->childGroups->size(), 1);
    const RVMediaGroup& top = *root->childGroups->first();
    EXPECT_EQ(top.name, QStringLiteral("Holiday"));
    EXPECT_EQ(top.mediaSourceIdentifier, RVMediaLibraryController::customFolderChildIdentifier);
    EXPECT_EQ(mediaObjectNames(*top.mediaObjects), own);
    ASSERT_TRUE(top.childGroups);
    ASSERT_EQ(top.childGroups->size(), 1);
    const RVMediaGroup& d = *top.childGroups->first();
    EXPECT_EQ(d.name, QStringLiteral("d"));
    // A folder without subfolders leaves childGroups unset instead of holding an empty list, so
    // callers must test it before they dereference it.
    EXPECT_FALSE(d.childGroups);
    EXPECT_EQ(mediaObjectNames(*d.mediaObjects), QStringList{QStringLiteral("e")});
    // Index 1, because ".hidden" sorts before "a".
    const RVMediaObject& a = top.mediaObjects->at(1);
    // The identifier is the canonical path, so the expected value is resolved too; the two would
    // differ where the temporary folder is itself reached through a link.
    EXPECT_EQ(a.identifier, QFileInfo(QDir(custom).filePath(QStringLiteral("a.JPG"))).canonicalFilePath());
    EXPECT_EQ(a.originalURL, QUrl::fromLocalFile(a.identifier));
    EXPECT_TRUE(a.URL.isEmpty());
    EXPECT_EQ(a.mediaType, 2u);
}

TEST_F(RVMediaLibraryControllerTest, AFolderThatHasGoneOrStoredNonsenseGivesAnEmptyRoot)
{
    // These values go straight into the defaults, past the setter, as a damaged or outdated
    // setting would. "Holiday" does exist inside the temporary folder, but a relative path must
    // not be looked up; the list is not a string at all.
    const struct
    {
        const char* name;
        QVariant stored;
    } cases[] = {
        {"nothing stored", QVariant()},
        {"a folder that has gone", folder.filePath(QStringLiteral("Gone"))},
        {"a relative path", QStringLiteral("Holiday")},
        {"no path at all", QVariantList{1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the folder held from the case before, so that the load has to read the value
        // stored next.
        RVMediaLibraryController::forgetHeldCustomFolder();
        GXWorkspace::userDefaults().setObject(c.stored, RVMediaLibraryController::lastCustomFolderKey);
        const std::shared_ptr<RVMediaGroup> root = RVMediaLibraryController::loadCustomFolderMediaGroup();
        EXPECT_FALSE(root->mediaObjects);
        EXPECT_FALSE(root->childGroups);
    }
    // A folder that cannot be read: its grant's message, and nothing shown.
    RVMediaLibraryController::setLastCustomFolderPath(custom);
    ASSERT_TRUE(QFile::setPermissions(custom, QFileDevice::Permissions()));
    // Removing the permissions does not stop a privileged user such as root from reading, so the
    // check runs only where the folder has really become unreadable.
    if (!QFileInfo(custom).isReadable()) {
        const std::shared_ptr<RVMediaGroup> root = RVMediaLibraryController::loadCustomFolderMediaGroup();
        EXPECT_FALSE(root->mediaObjects);
    }
    // The rights must come back, or the temporary folder could not be emptied and removed at the
    // end.
    QFile::setPermissions(custom, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A missing path scanned directly adds no group and no picture.
    QList<std::shared_ptr<RVMediaGroup>> groups;
    // The scan answers in two ways: it returns the folder's own pictures and appends the folder's
    // group to the list passed in. Both must stay empty here.
    EXPECT_TRUE(RVMediaLibraryController::addRecursivelyCustomFolderMediaGroupsFromPath(
                    folder.filePath(QStringLiteral("Gone")), groups)
                    .isEmpty());
    EXPECT_TRUE(groups.isEmpty());
}

TEST_F(RVMediaLibraryControllerTest, AnEmptyPathKeepsTheFolderAndANewOneReplacesIt)
{
    RVMediaLibraryController::setLastCustomFolderPath(custom);
    EXPECT_EQ(RVMediaLibraryController::lastCustomFolderPath(), QFileInfo(custom).canonicalFilePath());
    // An empty path is ignored and does not clear the setting, so a cancelled choice cannot lose
    // the remembered folder.
    RVMediaLibraryController::setLastCustomFolderPath(QString());
    EXPECT_EQ(RVMediaLibraryController::lastCustomFolderPath(), QFileInfo(custom).canonicalFilePath());
    const QString d = QDir(custom).filePath(QStringLiteral("d"));
    RVMediaLibraryController::setLastCustomFolderPath(d);
    EXPECT_EQ(RVMediaLibraryController::lastCustomFolderPath(), QFileInfo(d).canonicalFilePath());
    // The setter writes through to the user defaults, in canonical form, and does not just change
    // the held value.
    EXPECT_EQ(GXWorkspace::userDefaults().stringForKey(RVMediaLibraryController::lastCustomFolderKey),
              QFileInfo(d).canonicalFilePath());
}

TEST_F(RVMediaLibraryControllerTest, TheFilterAndTheAbortChooseThePictures)
{
    const QString photos = folder.filePath(QStringLiteral("Photos"));
    for (const char* name : {"img_0001.png", "Holiday-Img.jpg", "beach.png"})
        touchMediaFile(QDir(photos).filePath(QLatin1String(name)));
    QList<std::shared_ptr<RVMediaGroup>> groups;
    RVMediaLibraryController::addRecursivelyCustomFolderMediaGroupsFromPath(photos, groups);
    RVMediaLibraryController::addRecursivelyCustomFolderMediaGroupsFromPath(custom, groups);
    // Each call appends one top-level group, so the list keeps the order of the calls.
    ASSERT_EQ(groups.size(), 2); // Photos, then Holiday (d is Holiday's child)
    const auto never = [] { return false; };
    // Three pictures from Photos and three from Holiday (.hidden, a, c). The picture e in the
    // child group d is not counted, because child groups are not walked here.
    EXPECT_EQ(RVMediaLibraryController::loadMediaObjectsForGroups(groups, never, std::nullopt).size(), 3 + 3);
    // An empty filter is not the same as no filter: std::nullopt lets all pictures through, while
    // an empty string matches none.
    EXPECT_TRUE(RVMediaLibraryController::loadMediaObjectsForGroups(groups, never, QString()).isEmpty());
    // The filter ignores case and matches anywhere in the name: "IMG" finds "Holiday-Img" and
    // "img_0001", but not "beach" or Holiday's pictures.
    EXPECT_EQ(mediaObjectNames(RVMediaLibraryController::loadMediaObjectsForGroups(groups, never, QStringLiteral("IMG"))),
              (QStringList{QStringLiteral("Holiday-Img"), QStringLiteral("img_0001")}));
    // The abort asked before the second group: only the first one's.
    int asked = 0;
    // The abort is asked once before each group. The first question makes asked 1, and 1 > 1 is
    // false, so Photos is loaded; the second makes it 2, which stops the load before Holiday.
    const QList<RVMediaObject> first =
        RVMediaLibraryController::loadMediaObjectsForGroups(groups, [&asked] { return ++asked > 1; }, std::nullopt);
    // "beach" before "Holiday-Img" shows that sorting ignores case; by character code the capital
    // H would come first.
    EXPECT_EQ(mediaObjectNames(first),
              (QStringList{QStringLiteral("beach"), QStringLiteral("Holiday-Img"), QStringLiteral("img_0001")}));
    EXPECT_EQ(asked, 2);
}

TEST_F(RVMediaLibraryControllerTest, ALinkLoopAndADeepTreeBothEnd)
{
    // A folder holding a link to itself and one to its parent.
    const QString loop = folder.filePath(QStringLiteral("Loop"));
    touchMediaFile(QDir(loop).filePath(QStringLiteral("p.png")));
    // The first argument is the target and the second the name of the link. "again" leads back to
    // Loop at once, while "up" leads to the parent folder, from where Loop can be reached a second
    // time.
    ASSERT_TRUE(QFile::link(loop, QDir(loop).filePath(QStringLiteral("again"))));
    ASSERT_TRUE(QFile::link(folder.path(), QDir(loop).filePath(QStringLiteral("up"))));
    QList<std::shared_ptr<RVMediaGroup>> groups;
    const QList<RVMediaObject> own = RVMediaLibraryController::addRecursivelyCustomFolderMediaGroupsFromPath(loop, groups);
    EXPECT_EQ(mediaObjectNames(own), QStringList{QStringLiteral("p")});
    // Each folder is one group, however many links lead to it.
    QStringList names;
    // A std::function and not auto, because the lambda has to call itself by name.
    std::function<void(const QList<std::shared_ptr<RVMediaGroup>>&)> collect =
        [&](const QList<std::shared_ptr<RVMediaGroup>>& list) {
            for (const auto& group : list) {
                names << group->name;
                if (group->childGroups)
                    collect(*group->childGroups);
            }
        };
    collect(groups);
    // The folder may turn up under its own name or the link's, whichever the scan meets first, but
    // the two counts together must be one.
    EXPECT_EQ(names.count(QStringLiteral("Loop")) + names.count(QStringLiteral("again")), 1);

    // A tree deeper than the scan goes: it stops at the limit.
    QString deep = folder.filePath(QStringLiteral("Deep"));
    const QString top = deep;
    // Ten levels more than the scan may go down, so the end of the chain and bottom.png lie out of
    // its reach.
    for (int level = 0; level < RVMediaLibraryController::maxScanDepth + 10; ++level)
        deep = QDir(deep).filePath(QStringLiteral("l%1").arg(level));
    touchMediaFile(QDir(deep).filePath(QStringLiteral("bottom.png")));
    groups.clear();
    RVMediaLibraryController::addRecursivelyCustomFolderMediaGroupsFromPath(top, groups);
    ASSERT_EQ(groups.size(), 1);
    int depth = 0;
    // Counts the steps below the top group, which is itself depth 0. The walk ends at the group
    // whose childGroups is unset, and that must be exactly maxScanDepth steps down.
    for (const RVMediaGroup* group = groups.first().get(); group->childGroups; group = group->childGroups->first().get())
        ++depth;
    EXPECT_EQ(depth, RVMediaLibraryController::maxScanDepth);
}

TEST_F(RVMediaLibraryControllerTest, GroupIconsNameTheCustomFolderAndNothingUnknown)
{
    RVMediaLibraryController::setLastCustomFolderPath(custom);
    const std::shared_ptr<RVMediaGroup> root = RVMediaLibraryController::loadCustomFolderMediaGroup();
    // The root and the folder inside it carry different source identifiers but share one icon. An
    // unknown identifier and a null group both give an empty name.
    EXPECT_EQ(RVMediaLibraryController::groupIconName(root.get()), QStringLiteral("media_custom_folder"));
    EXPECT_EQ(RVMediaLibraryController::groupIconName(root->childGroups->first().get()), QStringLiteral("media_custom_folder"));
    RVMediaGroup unknown;
    unknown.mediaSourceIdentifier = QStringLiteral("elsewhere");
    EXPECT_TRUE(RVMediaLibraryController::groupIconName(&unknown).isEmpty());
    EXPECT_TRUE(RVMediaLibraryController::groupIconName(nullptr).isEmpty());
}
