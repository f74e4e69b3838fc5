// The content folder list of the picture pickers: fixed folders, category
// folders of the texture library (or a submenu of chosen ones), the user's
// remembered folder or files, and "Custom Folder...".

#include "Sources/Environment/GXEnvironment.h"

#include "GXWorkspaceFixture.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Environment/RVSecurityScopedBookmark.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using ContentFoldersTestItem = GXEnvironment::ContentFolderItem;

// The default tag of 0 suits fixed folders and categories; the user's own entries pass 110, 111 or
// 112. The kind is left at its default, and the tests compare items whole, so a field left alone
// here must match what importPaths leaves alone.
ContentFoldersTestItem contentListEntry(const QString& title, const QVariant& object = {}, int tag = 0)
{
    ContentFoldersTestItem item;
    item.title = title;
    item.representedObject = object;
    item.tag = tag;
    return item;
}

ContentFoldersTestItem contentListSeparator()
{
    ContentFoldersTestItem item;
    item.kind = ContentFoldersTestItem::Kind::Separator;
    return item;
}

// The title and tag take part in the comparison, so a submenu under another title fails even when
// its entries match. The entries are compared in the order given.
ContentFoldersTestItem contentListSubmenu(const QList<ContentFoldersTestItem>& entries)
{
    ContentFoldersTestItem item;
    item.kind = ContentFoldersTestItem::Kind::Submenu;
    item.title = QStringLiteral("Images");
    item.tag = GXEnvironment::ContentFolderSubmenuTag;
    item.submenu = entries;
    return item;
}

// Gives one line per item for failure messages: a category reads "Wood [0] Wood", a separator
// "---", and two remembered files "Mine [112] " followed by both paths with a comma between.
// Submenu entries follow their parent on the same line in braces, one level deep.
std::string describeContentList(const QList<ContentFoldersTestItem>& items)
{
    QStringList lines;
    for (const ContentFoldersTestItem& item : items) {
        if (item.kind == ContentFoldersTestItem::Kind::Separator) {
            lines << QStringLiteral("---");
            continue;
        }
        // A list is joined by hand because QVariant::toString gives an empty string for a list of
        // two paths, which would hide the difference being reported.
        QString line = QStringLiteral("%1 [%2] %3").arg(item.title).arg(item.tag).arg(
            item.representedObject.typeId() == QMetaType::QStringList ? item.representedObject.toStringList().join(QLatin1Char(','))
                                                                      : item.representedObject.toString());
        for (const ContentFoldersTestItem& entry : item.submenu)
            line += QStringLiteral(" {%1 %2}").arg(entry.title, entry.representedObject.toString());
        lines << line;
    }
    return lines.join(QLatin1Char('\n')).toStdString();
}

// A texture library with two categories, an ignored one, a hidden one, a
// plain file and a link that leads out of the library; a user's folder with
// two pictures outside it.
class GXEnvironmentContentFoldersTest : public GXWorkspaceFixture
{
protected:
    void SetUp() override
    {
        GXWorkspaceFixture::SetUp();
        m_textures = path(QStringLiteral("Textures"));
        // Wood is made before Stone, while the full category list is expected as Stone, Wood, so
        // the result can't simply follow the order of creation.
        for (const char* folder : {"Wood", "Stone", "Masks", "Mask_2", "Ignored", ".hidden"})
            ASSERT_TRUE(QDir().mkpath(QDir(m_textures).filePath(QLatin1String(folder))));
        QFile plain(QDir(m_textures).filePath(QStringLiteral("plain.txt")));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        // Outside lies next to Textures, so both the link made below and the name "../Outside"
        // lead to a folder that exists but isn't in the library.
        m_user = path(QStringLiteral("Outside/Mine"));
        ASSERT_TRUE(QDir().mkpath(m_user));
        for (const char* name : {"a.png", "b.png"}) {
            QFile file(QDir(m_user).filePath(QLatin1String(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // Followed, the link is an ordinary folder. Leaving it out therefore takes a check of
        // where it leads, not just of whether it is a folder.
        ASSERT_TRUE(QFile::link(path(QStringLiteral("Outside")), QDir(m_textures).filePath(QStringLiteral("Linked"))));
    }

    // Leaves paths and categories for the test to set. The defaults are passed as a plain pointer
    // that the fixture still owns, so a request must not outlive the fixture.
    GXEnvironment::ContentFolderRequest request() const
    {
        GXEnvironment::ContentFolderRequest request;
        request.ignoreList = {QStringLiteral("Masks"), QStringLiteral("Mask_2"), QStringLiteral("Ignored")};
        request.recentsIdentifierPrefix = QStringLiteral("RecentTestCustom");
        request.texturesFolder = m_textures;
        request.defaults = m_defaults.get();
        return request;
    }

    QString m_textures;
    QString m_user;
};

} // namespace

// Runs a table of requests against the one library of SetUp. Between cases only the fixed paths,
// the categories and the two remembered values change, so a difference in the list comes from one
// of those.
TEST_F(GXEnvironmentContentFoldersTest, BuildsTheListOfEveryPicker)
{
    // These two keys are the request's prefix, RecentTestCustom, plus the suffixes FolderURL and
    // FileURLList. If they stopped matching the prefix in request(), the stored cases would find
    // nothing.
    const QString folderKey = QStringLiteral("RecentTestCustomFolderURL");
    const QString filesKey = QStringLiteral("RecentTestCustomFileURLList");
    const QString a = QDir(m_user).filePath(QStringLiteral("a.png"));
    const QString b = QDir(m_user).filePath(QStringLiteral("b.png"));
    const QString gone = path(QStringLiteral("Outside/Gone"));
    // Both names are real folders of the library and also stand in the ignore list. That is why
    // they show once, as fixed entries, and not again among the categories.
    const QStringList fixed{QStringLiteral("Masks"), QStringLiteral("Mask_2")};
    const ContentFoldersTestItem choose = contentListEntry(QStringLiteral("Custom Folder..."), {}, 111);
    const ContentFoldersTestItem sep = contentListSeparator();
    const QList<ContentFoldersTestItem> categories{contentListEntry(QStringLiteral("Stone"), QStringLiteral("Stone")),
                                        contentListEntry(QStringLiteral("Wood"), QStringLiteral("Wood"))};
    struct Case
    {
        const char* name;
        QStringList paths;
        // No value asks for all categories of the library at the top level, an empty list asks for
        // none, and a list of names puts those that pass the folder tests in a submenu.
        std::optional<QStringList> categories;
        // An invalid variant means that nothing is stored under the key.
        QVariant storedFolder;
        QVariant storedFiles;
        QList<ContentFoldersTestItem> expected;
    };
    // Separators depend on what comes before them: fixed paths with no categories give two in a
    // row, while neither fixed paths nor categories give none. Named categories keep the order
    // asked for, Wood before Stone, where the full list is sorted. A remembered folder wins over
    // remembered files even when it has gone. Files that still exist become one entry titled after
    // their folder: of x.png, a.png and b.png the last two remain, under "Mine" with tag 112.
    const QList<Case> cases = {
        {"fixed paths, every category", fixed, std::nullopt, {}, {},
         QList<ContentFoldersTestItem>{contentListEntry(QStringLiteral("Masks"), QStringLiteral("Masks")),
                            contentListEntry(QStringLiteral("Mask_2"), QStringLiteral("Mask_2")), sep}
             + categories + QList<ContentFoldersTestItem>{sep, choose}},
        {"no fixed paths: the categories come first", {}, std::nullopt, {}, {},
         categories + QList<ContentFoldersTestItem>{sep, choose}},
        {"an empty category array lists none", fixed, QStringList{}, {}, {},
         {contentListEntry(QStringLiteral("Masks"), QStringLiteral("Masks")),
          contentListEntry(QStringLiteral("Mask_2"), QStringLiteral("Mask_2")), sep, sep, choose}},
        {"named categories go in a submenu, tested as folders are",
         {},
         QStringList{QStringLiteral("Wood"), QStringLiteral(".hidden"), QStringLiteral("Ignored"),
                     QStringLiteral("Missing"), QStringLiteral("plain.txt"), QStringLiteral("Linked"),
                     QStringLiteral("../Outside"), QStringLiteral("Stone")},
         {}, {},
         {contentListSubmenu({contentListEntry(QStringLiteral("Wood"), QStringLiteral("Wood")),
                              contentListEntry(QStringLiteral("Stone"), QStringLiteral("Stone"))}),
          sep, choose}},
        {"a stored folder", {}, QStringList{}, RVSecurityScopedBookmark::bookmarkDataForPath(m_user), {},
         {contentListEntry(QStringLiteral("Mine"), m_user, 110), choose}},
        {"a stored folder before stored files", {}, QStringList{}, RVSecurityScopedBookmark::bookmarkDataForPath(m_user),
         QVariantList{a}, {contentListEntry(QStringLiteral("Mine"), m_user, 110), choose}},
        {"a stored folder that has gone: neither it nor the files", {}, QStringList{}, gone, QVariantList{a},
         {choose}},
        {"stored files, one of them gone", {}, QStringList{}, {}, QVariantList{gone + QStringLiteral("/x.png"), a, b},
         {contentListEntry(QStringLiteral("Mine"), QStringList{a, b}, 112), choose}},
        {"stored files that have all gone", {}, QStringList{}, {}, QVariantList{gone + QStringLiteral("/x.png")},
         {choose}},
        {"a stored relative path is no folder", {}, QStringList{}, QStringLiteral("Outside/Mine"), {}, {choose}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both keys are cleared for each case, or a value from an earlier one would leak in: a
        // folder left behind would hide the files of the "stored files" cases.
        m_defaults->removeObjectForKey(folderKey);
        m_defaults->removeObjectForKey(filesKey);
        // The key stays absent when the case has no value, which is not the same as storing an
        // empty one.
        if (c.storedFolder.isValid())
            m_defaults->setObject(c.storedFolder, folderKey);
        if (c.storedFiles.isValid())
            m_defaults->setObject(c.storedFiles, filesKey);
        GXEnvironment::ContentFolderRequest asked = request();
        asked.paths = c.paths;
        asked.categories = c.categories;
        const QList<ContentFoldersTestItem> items = GXEnvironment::importPaths(asked);
        EXPECT_EQ(items, c.expected) << describeContentList(items) << "\n--- expected:\n"
                                     << describeContentList(c.expected);
    }
}

// A library folder that doesn't exist must cost only the categories: the remembered folder and the
// custom choice remain, with no separators around the missing part.
TEST_F(GXEnvironmentContentFoldersTest, AnUnreadableLibraryStillOffersTheUsersChoice)
{
    GXEnvironment::ContentFolderRequest asked = request();
    asked.texturesFolder = path(QStringLiteral("NoSuchLibrary"));
    m_defaults->setObject(RVSecurityScopedBookmark::bookmarkDataForPath(m_user), QStringLiteral("RecentTestCustomFolderURL"));
    const QList<ContentFoldersTestItem> items = GXEnvironment::importPaths(asked);
    // Stops the test on a wrong size, since the lines below index both items.
    ASSERT_EQ(items.size(), 2) << describeContentList(items);
    EXPECT_EQ(items[0].tag, GXEnvironment::ContentFolderCustomFolderTag);
    EXPECT_EQ(items[1].tag, GXEnvironment::ContentFolderChooseCustomTag);
}

TEST(GXEnvironmentMaskCategories, TheIgnoreListNamesTheFoldersThatHoldNoMasks)
{
    // The comparison is exact and ordered, so adding, dropping or moving a name has to be matched
    // here.
    EXPECT_EQ(GXEnvironment::maskCategoryIgnoreList(),
              (QStringList{QStringLiteral("Masks"), QStringLiteral("Mask_2"), QStringLiteral("3DEnvironment"),
                           QStringLiteral("3DPanoramas"), QStringLiteral("ReflectionMaps"), QStringLiteral("Normals"),
                           QStringLiteral("Particles")}));
    // Remembered choices are stored under these names. With another suffix, values saved under the
    // old key would no longer be found.
    EXPECT_EQ(GXEnvironment::recentsFolderKey(QStringLiteral("RecentMasksCustom")), QStringLiteral("RecentMasksCustomFolderURL"));
    EXPECT_EQ(GXEnvironment::recentsFilesKey(QStringLiteral("RecentMasksCustom")),
              QStringLiteral("RecentMasksCustomFileURLList"));
}
