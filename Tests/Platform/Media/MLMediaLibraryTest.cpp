// The desktop's media library: the pictures folder as its one source, with
// its sub-folders as groups, and the folder scan every source shares.

#include "Platform/Media/MLMediaLibrary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Lower case only; the test below expects b.JPG to be found as well, so matching must ignore case.
const QStringList kMediaTestExtensions{QStringLiteral("png"), QStringLiteral("jpg")};

void touchLibraryFile(const QString& path)
{
    // QFile does not create missing folders. The file itself stays empty, which is enough because
    // the scan has to list pictures without decoding them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

} // namespace

TEST(MLMediaLibrary, ThePicturesFolderIsTheOneSourceWhileItExists)
{
    QTemporaryDir home;
    const QString pictures = home.filePath(QStringLiteral("Pictures"));
    for (const char* name : {"a.png", "notes.txt", "Trips/b.JPG", "Trips/Sea/c.png"})
        touchLibraryFile(QDir(pictures).filePath(QLatin1String(name)));
    MLMediaLibrary library(kMediaTestExtensions, pictures);
    const auto sources = library.mediaSources();
    ASSERT_EQ(sources.size(), 1);
    // Sources are looked up by identifier in the returned container, which gives a null pointer
    // for one it does not hold.
    const std::shared_ptr<MLMediaSource> source = sources.value(MLMediaLibrary::picturesFolderSourceIdentifier);
    ASSERT_NE(source, nullptr);
    // Nothing is found before the root group was made.
    const QString b = QFileInfo(QDir(pictures).filePath(QStringLiteral("Trips/b.JPG"))).canonicalFilePath();
    // Making the root group is what fills the lookup table. The identifier is the canonical path,
    // needed because the temporary folder may itself be reached through a link.
    EXPECT_FALSE(source->mediaObjectForIdentifier(b));
    const std::shared_ptr<MLMediaGroup> root = source->rootMediaGroup();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name, QStringLiteral("Pictures"));
    EXPECT_EQ(root->mediaSourceIdentifier, MLMediaLibrary::picturesFolderSourceIdentifier);
    // Only a.png: notes.txt has another extension, and the pictures in Trips belong to that
    // folder's group.
    ASSERT_EQ(root->mediaObjects->size(), 1);
    EXPECT_EQ(root->mediaObjects->first().name, QStringLiteral("a"));
    ASSERT_TRUE(root->childGroups);
    const MLMediaGroup& trips = *root->childGroups->first();
    EXPECT_EQ(trips.name, QStringLiteral("Trips"));
    EXPECT_EQ(trips.childGroups->first()->name, QStringLiteral("Sea"));
    // The same root again, and a picture found by its identifier.
    EXPECT_EQ(source->rootMediaGroup(), root);
    const auto found = source->mediaObjectForIdentifier(b);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, QStringLiteral("b"));
    EXPECT_EQ(found->mediaType, 2u);
    EXPECT_FALSE(source->mediaObjectForIdentifier(QStringLiteral("/nowhere.png")));

    // Without the folder the library has no source.
    ASSERT_TRUE(QDir(pictures).removeRecursively());
    // The same library object is asked again, so the folder's existence has to be checked on each
    // call and not just at construction.
    EXPECT_TRUE(library.mediaSources().isEmpty());
}

TEST(MLMediaLibrary, TheScanEndsInLinkLoopsAndDeepTreesAndWithinItsEntries)
{
    QTemporaryDir root;
    const QString top = root.filePath(QStringLiteral("Top"));
    touchLibraryFile(QDir(top).filePath(QStringLiteral("p.png")));
    // The folder now contains a link to itself. Following it would never end or would list p.png
    // repeatedly; the scan must give one picture and no child group.
    ASSERT_TRUE(QFile::link(top, QDir(top).filePath(QStringLiteral("self"))));
    MediaFolderScan scan;
    scan.extensions = kMediaTestExtensions;
    QList<std::shared_ptr<MLMediaGroup>> groups;
    EXPECT_EQ(scan.scan(top, groups).size(), 1);
    ASSERT_EQ(groups.size(), 1);
    EXPECT_FALSE(groups.first()->childGroups);

    // Depth: three levels allowed below the top.
    QString deep = root.filePath(QStringLiteral("Deep"));
    const QString deepTop = deep;
    // Builds l0 to l5 inside one another, six levels below Deep. None holds a picture, so the walk
    // below also relies on empty folders getting groups.
    for (int level = 0; level < 6; ++level)
        deep = QDir(deep).filePath(QStringLiteral("l%1").arg(level));
    QDir().mkpath(deep);
    scan.maxDepth = 3;
    groups.clear();
    scan.scan(deepTop, groups);
    int depth = 0;
    // Follows the first child until a group has none. With maxDepth 3 it passes l0, l1 and l2 and
    // stops there.
    for (const MLMediaGroup* group = groups.first().get(); group->childGroups; group = group->childGroups->first().get())
        ++depth;
    EXPECT_EQ(depth, 3);

    // Entries: the scan stops reading after the limit.
    const QString many = root.filePath(QStringLiteral("Many"));
    for (int i = 0; i < 10; ++i)
        touchLibraryFile(QDir(many).filePath(QStringLiteral("%1.png").arg(i)));
    // The same scan object is used a third time, so the count of entries must start afresh with
    // each scan for exactly 4 of the 10 files to come back.
    scan.maxEntries = 4;
    groups.clear();
    EXPECT_EQ(scan.scan(many, groups).size(), 4);
}
