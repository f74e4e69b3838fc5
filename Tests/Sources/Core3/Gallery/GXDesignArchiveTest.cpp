#include "Sources/Core3/Gallery/GXDesignArchive.h"
#include "Sources/Core3/Gallery/GalleryArchiveSupport.h"

#include <QDir>
#include <QFile>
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
};

TEST(GXDesignArchiveTest, HostileArchivesAreRefusedWholeAndLeaveNothing)
{
    const QByteArray zeros(4 * 1024 * 1024, '\0');
    const HostileArchiveCase cases[] = {
        {"zip-slip", {{"Glow.gyx4/doc.thread", "ok"}, {"../../escaped.txt", "x"}}},
        {"inner zip-slip", {{"Glow.gyx4/../../escaped.txt", "x"}}},
        {"absolute", {{"/tmp/escaped.txt", "x"}}},
        {"backslash", {{"..\\escaped.txt", "x"}}},
        {"drive letter", {{"C:/escaped.txt", "x"}}},
        {"dot part", {{"Glow.gyx4/./doc.thread", "x"}}},
        {"empty part", {{"Glow.gyx4//doc.thread", "x"}}},
        {"link", {{"Glow.gyx4/", {}, 0040755}, {"Glow.gyx4/link", "/etc/passwd", 0120777}}},
        {"device", {{"Glow.gyx4/fifo", "", 0010644}}},
        {"encrypted", {{"Glow.gyx4/doc.thread", "secret", 0100644, true}}},
        {"bomb", {{"Glow.gyx4/doc.thread", zeros}}},
        {"total bomb", {{"a.bin", zeros.left(700 * 1024)}, {"b.bin", zeros.left(700 * 1024)}}},
        {"size says less", {{"Glow.gyx4/doc.thread", zeros.left(600 * 1024), 0100644, false, 1000}}},
        {"size says more", {{"Glow.gyx4/doc.thread", "short", 0100644, false, 100000}}},
        {"twice", {{"a.txt", "1"}, {"a.txt", "2"}}},
        {"its own name", {{"Design.Glow.zip", "replaced"}}},
    };
    GXDesignArchive::Limits limits;
    limits.maximumEntryBytes = 1024 * 1024;
    limits.maximumTotalBytes = 1024 * 1024;
    for (const HostileArchiveCase& c : cases) {
        DesignArchiveHome h;
        ASSERT_TRUE(gallerytest::writeTestZip(h.archive, c.entries)) << c.name;
        const Status unpacked = GXDesignArchive::unzipContent(h.archive, limits);
        EXPECT_FALSE(unpacked) << c.name;
        EXPECT_EQ(gallerytest::everythingUnder(h.setFolder), QStringList{"Design.Glow.zip"}) << c.name;
        EXPECT_TRUE(h.outsideTheSetFolder().isEmpty()) << c.name << h.outsideTheSetFolder().join(' ').toStdString();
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
