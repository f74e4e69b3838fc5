/*
 * Checks how named style presets are saved, replaced, reloaded and removed. A preset's record goes
 * into the user defaults under one key, while its picture goes into a PNG file named after the
 * preset. Each test works in its own temporary folder, and building a second store over the same
 * defaults and folder stands for restarting the program.
 */
#include "Sources/Core3/AI/GXAIStore.h"

#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class GXAIStoreStylesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        defaults = std::make_unique<UserDefaults>(container.filePath(QStringLiteral("defaults.conf")));
        // No test creates this nested folder, so saving a picture relies on the store to make it.
        folder = container.filePath(QStringLiteral("Data/AI Styles"));
        store = restarted();
    }

    // Shares only the defaults and the folder with the earlier store, so whatever the new one
    // knows must have been written out already.
    std::unique_ptr<GXAIStore> restarted()
    {
        return std::make_unique<GXAIStore>(GXAIServiceSettings(), *defaults, folder);
    }

    // A negative version leaves the key out, and an empty picture leaves out imageData, so
    // incomplete records can be built too.
    static QVariantMap presetOf(int version, const QByteArray& picture = "png-bytes")
    {
        QVariantMap record{{QStringLiteral("prompt"), QStringLiteral("gold leaf")}};
        if (version >= 0)
            record.insert(QStringLiteral("version"), version);
        if (!picture.isEmpty())
            record.insert(QStringLiteral("imageData"), picture);
        return record;
    }

    // A missing preset or a missing version reads as 0, which is why the row without an incoming
    // version expects 0.
    qulonglong versionOf(const QString& name) const
    {
        return store->aiStyles().value(name).toMap().value(QStringLiteral("version")).toULongLong();
    }

    // Members are destroyed in reverse order, so the store goes first, then the defaults it was
    // given, and the folder last.
    QTemporaryDir container;
    std::unique_ptr<UserDefaults> defaults;
    QString folder;
    std::unique_ptr<GXAIStore> store;
};

} // namespace

TEST_F(GXAIStoreStylesTest, SavingTwiceStoresVersionsOneAndTwo)
{
    EXPECT_FALSE(store->hasAIStyles());
    store->addAIStyle(presetOf(1), QStringLiteral("Gold"), true);
    EXPECT_EQ(versionOf(QStringLiteral("Gold")), 1u);
    store->addAIStyle(presetOf(int(versionOf(QStringLiteral("Gold"))) + 1), QStringLiteral("Gold"), true);
    EXPECT_EQ(versionOf(QStringLiteral("Gold")), 2u);
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("Gold.png"))));
}

TEST_F(GXAIStoreStylesTest, ADocumentsPresetReplacesOnlyAnOlderOne)
{
    const struct
    {
        const char* name;
        int stored;
        bool storedPictureLost;
        int incoming;
        int expected;
    } rows[] = {
        {"older stored", 1, false, 2, 2},
        {"newer stored", 3, false, 2, 3},
        {"newer stored without picture", 3, true, 2, 2},
        {"incoming without version", 3, false, -1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = QString::fromLatin1(row.name);
        // Passing true stores the preset as a user's save does; the later call with false applies
        // the version rule. The rows share one store but use different names, so they do not
        // affect each other.
        store->addAIStyle(presetOf(row.stored), name, true);
        if (row.storedPictureLost) {
            ASSERT_TRUE(QFile::remove(QDir(folder).filePath(name + QStringLiteral(".png"))));
            // The lost picture is noticed on loading, hence the restart. Version 3 without its
            // picture then gives way to version 2.
            store = restarted();
        }
        // The call reports true even when the stored preset is kept, as with stored 3 against
        // incoming 2, so the result does not say which one won.
        EXPECT_TRUE(store->addAIStyle(presetOf(row.incoming, "incoming"), name, false));
        EXPECT_EQ(versionOf(name), qulonglong(row.expected));
    }
}

TEST_F(GXAIStoreStylesTest, PicturesComeBackFromTheirFiles)
{
    store->addAIStyle(presetOf(1, "gold-png"), QStringLiteral("Gold"), true);
    store->addAIStyle(presetOf(4, "blue-png"), QStringLiteral("Blue Sky"), true);
    // Reads the archive directly, since the store's own answer has the pictures put back in.
    const Result<QVariant> archived = KeyedUnarchiver::unarchive(defaults->dataForKey(QStringLiteral("aistyles")),
                                                                 KeyedUnarchiver::propertyListClasses());
    ASSERT_TRUE(archived.isOk()) << archived.error().toStdString();
    const QVariantMap stored = archived->toMap();
    EXPECT_EQ(stored.size(), 2);
    for (const QVariant& record : stored)
        EXPECT_FALSE(record.toMap().contains(QStringLiteral("imageData"))) << "no pictures in the archive";

    store = restarted();
    EXPECT_EQ(store->aiStyles().value(QStringLiteral("Gold")).toMap().value(QStringLiteral("imageData")).toByteArray(),
              QByteArray("gold-png"));
    EXPECT_EQ(versionOf(QStringLiteral("Blue Sky")), 4u);

    // Removing keeps the file; a new preset of the name overwrites it.
    store->removeAIStyleName(QStringLiteral("Gold"));
    EXPECT_FALSE(store->aiStyles().contains(QStringLiteral("Gold")));
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("Gold.png"))));
    store->addAIStyle(presetOf(1, "new-gold"), QStringLiteral("Gold"), true);
    QFile file(QDir(folder).filePath(QStringLiteral("Gold.png")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("new-gold"));
}

TEST_F(GXAIStoreStylesTest, NamesThatCannotNameAFileAreRefused)
{
    for (const QString& name : {QStringLiteral("../escape"), QStringLiteral("a/b"), QStringLiteral(".hidden"),
                                QStringLiteral("line\nbreak"), QStringLiteral("x..y"), QString()}) {
        EXPECT_FALSE(GXAIStore::isPlainStyleName(name));
        EXPECT_FALSE(store->addAIStyle(presetOf(1), name, true));
    }
    EXPECT_TRUE(store->aiStyles().isEmpty());
    // Joined to the styles folder, ../escape would land one level up, in Data/escape.png.
    EXPECT_FALSE(QFile::exists(container.filePath(QStringLiteral("Data/escape.png"))));
    EXPECT_TRUE(GXAIStore::isPlainStyleName(QStringLiteral("Warm Gold 2")));
}
