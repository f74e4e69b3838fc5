#include "Sources/Core3/Gallery/GXDesignArchive.h"
#include "Sources/Core3/Gallery/GalleryArchiveSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using gallerytest::ZipEntrySpec;

// A temporary home with the set folder inside it and one file beside it:
// after every case nothing may have appeared outside the set folder.
struct DesignArchiveHome
{
    QTemporaryDir home;
    QString setFolder;
    QString archive;

    DesignArchiveHome()
    {
        setFolder = home.path() + QStringLiteral("/DesignsV4/Neon_Signs");
        QDir().mkpath(setFolder);
        QFile marker(home.path() + QStringLiteral("/DesignsV4/beside.txt"));
        marker.open(QIODevice::WriteOnly);
        marker.write("x");
        archive = setFolder + QStringLiteral("/Design.Glow.zip");
    }

    QStringList outsideTheSetFolder() const
    {
        QStringList outside;
        for (const QString& path : gallerytest::everythingUnder(home.path()))
            if (!path.startsWith(QStringLiteral("DesignsV4/Neon_Signs")) && path != QStringLiteral("DesignsV4")
                && path != QStringLiteral("DesignsV4/beside.txt"))
                outside.append(path);
        return outside;
    }
};

TEST(GXDesignArchiveTest, UnpacksADesignPackageBesideTheArchiveAndReplacesAnOldOne)
{
    DesignArchiveHome h;
    QDir().mkpath(h.setFolder + QStringLiteral("/Glow.gyx4/old"));
    ASSERT_TRUE(gallerytest::writeTestZip(h.archive, {{"Glow.gyx4/", {}, 0040755},
                                                      {"Glow.gyx4/doc.thread", "document"},
                                                      {"Glow.gyx4/Quicklook/Preview.png", QByteArray(5000, 'p')}}));
    const Status unpacked = GXDesignArchive::unzipContent(h.archive);
    ASSERT_TRUE(unpacked) << unpacked.error().toStdString();
    EXPECT_EQ(gallerytest::everythingUnder(h.setFolder),
              (QStringList{"Design.Glow.zip", "Glow.gyx4", "Glow.gyx4/Quicklook", "Glow.gyx4/Quicklook/Preview.png",
                           "Glow.gyx4/doc.thread"}));
    QFile document(h.setFolder + QStringLiteral("/Glow.gyx4/doc.thread"));
    ASSERT_TRUE(document.open(QIODevice::ReadOnly));
    EXPECT_EQ(document.readAll(), "document");
}

struct HostileArchiveCase
{
    const char* name;
    std::vector<ZipEntrySpec> entries;
    const char* refusal; // part of the reason given
};

TEST(GXDesignArchiveTest, HostileArchivesAreRefusedWholeAndLeaveNothing)
{
    const QByteArray zeros(4 * 1024 * 1024, '\0');
    const QByteArray text = QByteArray("a design's own words, ").repeated(400);
    const HostileArchiveCase cases[] = {
        {"zip-slip", {{"Glow.gyx4/doc.thread", "ok"}, {"../../escaped.txt", "x"}}, "leads outside"},
        {"inner zip-slip", {{"Glow.gyx4/../../escaped.txt", "x"}}, "leads outside"},
        {"absolute", {{"/tmp/escaped.txt", "x"}}, "leads outside"},
        {"backslash", {{"..\\escaped.txt", "x"}}, "leads outside"},
        {"drive letter", {{"C:/escaped.txt", "x"}}, "leads outside"},
        {"dot part", {{"Glow.gyx4/./doc.thread", "x"}}, "leads outside"},
        {"empty part", {{"Glow.gyx4//doc.thread", "x"}}, "leads outside"},
        {"link", {{"Glow.gyx4/", {}, 0040755}, {"Glow.gyx4/link", "/etc/passwd", 0120777}}, "link"},
        {"device", {{"Glow.gyx4/fifo", "", 0010644}}, "special file"},
        {"encrypted", {{"Glow.gyx4/doc.thread", "secret", 0100644, true}}, "encrypted"},
        {"bomb", {{"Glow.gyx4/doc.thread", zeros}}, "size limit"},
        {"total bomb", {{"Glow.gyx4/a.bin", zeros.left(700 * 1024)}, {"Glow.gyx4/b.bin", zeros.left(700 * 1024)}},
         "size limit"},
        {"size says less", {{"Glow.gyx4/doc.thread", zeros.left(600 * 1024), 0100644, false, 1000}},
         "past its declared size"},
        // The checksum of the declared bytes matches: only where the data
        // ends tells.
        {"inflates past its size, summed as declared",
         {{"Glow.gyx4/doc.thread", zeros.left(600 * 1024), 0100644, false, 1000, true}}, "past its declared size"},
        {"text past its size, summed as declared", {{"Glow.gyx4/doc.thread", text, 0100644, false, 100, true}},
         "past its declared size"},
        {"stored, sizes apart", {{"Glow.gyx4/doc.thread", "abcdef", 0100644, false, 3, true, true}}, "sizes differ"},
        {"data after the stream's end",
         {{"Glow.gyx4/doc.thread", text, 0100644, false, text.size(), false, false, QByteArray(64, 'x')}},
         "after its end"},
        {"size says more", {{"Glow.gyx4/doc.thread", "short", 0100644, false, 100000}}, "not the size it declares"},
        {"cut short", {{"Glow.gyx4/doc.thread", text, 0100644, false, text.size(), false, false, {}, 10}}, "ends before"},
        {"twice", {{"Glow.gyx4/a.txt", "1"}, {"Glow.gyx4/a.txt", "2"}}, "twice"},
        // Nothing of its own design: other names are left out, so nothing
        // is left to unpack.
        {"its own name", {{"Design.Glow.zip", "replaced"}}, "holds no Glow.gyx4"},
        {"the set's list", {{"Design.plist", "replaced"}}, "holds no Glow.gyx4"},
        {"another design", {{"Neon.gyx4/doc.thread", "replaced"}, {"Preview.Neon.jpg", "replaced"}}, "holds no Glow.gyx4"},
    };
    GXDesignArchive::Limits limits;
    limits.maximumEntryBytes = 1024 * 1024;
    limits.maximumTotalBytes = 1024 * 1024;
    for (const HostileArchiveCase& c : cases) {
        DesignArchiveHome h;
        ASSERT_TRUE(gallerytest::writeTestZip(h.archive, c.entries)) << c.name;
        const Status unpacked = GXDesignArchive::unzipContent(h.archive, limits);
        ASSERT_FALSE(unpacked) << c.name;
        EXPECT_TRUE(unpacked.error().contains(QLatin1String(c.refusal))) << c.name << ": " << unpacked.error().toStdString();
        EXPECT_EQ(gallerytest::everythingUnder(h.setFolder), QStringList{"Design.Glow.zip"}) << c.name;
        EXPECT_TRUE(h.outsideTheSetFolder().isEmpty()) << c.name << h.outsideTheSetFolder().join(' ').toStdString();
    }
}

// A design's archive writes its own names only: the set's property list,
// another design's package and previews stay as they are.
TEST(GXDesignArchiveTest, AnArchiveWritesOnlyItsOwnDesignsNames)
{
    DesignArchiveHome h;
    const QStringList before{"Design.plist", "Neon.gyx4/doc.thread", "Preview.Neon.jpg"};
    for (const QString& name : before) {
        QDir().mkpath(QFileInfo(h.setFolder + QLatin1Char('/') + name).path());
        QFile file(h.setFolder + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the set's own");
    }
    ASSERT_TRUE(gallerytest::writeTestZip(h.archive, {{"Glow.gyx4/doc.thread", "document"},
                                                      {"Preview.Glow.jpg", "preview"},
                                                      {"Design.plist", "replaced"},
                                                      {"Neon.gyx4/doc.thread", "replaced"},
                                                      {"Preview.Neon.jpg", "replaced"},
                                                      {"glow.gyx4/doc.thread", "another case"},
                                                      {"Thumbnail.Glow.jpg.old", "not quite"}}));
    const Status unpacked = GXDesignArchive::unzipContent(h.archive);
    ASSERT_TRUE(unpacked) << unpacked.error().toStdString();
    EXPECT_EQ(gallerytest::everythingUnder(h.setFolder),
              (QStringList{"Design.Glow.zip", "Design.plist", "Glow.gyx4", "Glow.gyx4/doc.thread", "Neon.gyx4",
                           "Neon.gyx4/doc.thread", "Preview.Glow.jpg", "Preview.Neon.jpg"}));
    for (const QString& name : before) {
        QFile file(h.setFolder + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "the set's own") << name.toStdString();
    }
}

TEST(GXDesignArchiveTest, AHundredThousandEntriesAreRefused)
{
    DesignArchiveHome h;
    std::vector<ZipEntrySpec> entries;
    entries.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        entries.push_back({QByteArray("f") + QByteArray::number(i), {}});
    ASSERT_TRUE(gallerytest::writeTestZip(h.archive, entries));
    EXPECT_FALSE(GXDesignArchive::unzipContent(h.archive));
    EXPECT_EQ(gallerytest::everythingUnder(h.setFolder), QStringList{"Design.Glow.zip"});
}

TEST(GXDesignArchiveTest, NotAnArchiveIsRefused)
{
    DesignArchiveHome h;
    QFile file(h.archive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\"?><Error><Code>NoSuchKey</Code></Error>");
    file.close();
    EXPECT_FALSE(GXDesignArchive::unzipContent(h.archive));
    EXPECT_FALSE(GXDesignArchive::unzipContent(h.setFolder + QStringLiteral("/missing.zip")));
    EXPECT_EQ(gallerytest::everythingUnder(h.setFolder), QStringList{"Design.Glow.zip"});
}

} // namespace
