// Every seed of the fuzz corpora and every input that once made a reader
// crash, hang or trip a sanitizer, run through the same entry functions as
// the fuzzers. A crasher is added as a file under crashers/<entry>/.
#include "fuzz/FuzzEntries.h"
#include "Platform/Foundation/PropertyList.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style3D/GX3LightingUnit3D.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Ogre/Renderer/GX3Renderer3D.h"
#include "Tests/Support/TestPaths.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QStringList inputsOf(const QString& folder)
{
    QStringList paths;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

TEST(FuzzRegression, SeedsAndPastCrashersReadWithoutFault)
{
    FuzzEntries::setUp();
    const QString root = TestPaths::source(QStringLiteral("Tests/fuzz"));
    int seeds = 0;
    for (const FuzzEntries::Entry& entry : FuzzEntries::all()) {
        const QString name = QString::fromLatin1(entry.name.data(), qsizetype(entry.name.size()));
        const QStringList corpus = inputsOf(root + QStringLiteral("/corpus/") + name);
        // A target without seeds would start fuzzing from nothing.
        EXPECT_FALSE(corpus.isEmpty()) << "no seed corpus for " << name.toStdString();
        seeds += int(corpus.size());
        for (const QString& path : corpus + inputsOf(root + QStringLiteral("/crashers/") + name)) {
            SCOPED_TRACE(path.toStdString());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray data = file.readAll();
            entry.run(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
        }
    }
    EXPECT_GT(seeds, 0);
}

// A layer archive is outside input: its 3D style, lights and colours
// included, reads and writes back with no 3D engine, and the fuzz entries
// never start one, even where a display is there.
TEST(FuzzRegression, ThreeDLayerSeedsReadWithoutTheEngine)
{
    FuzzEntries::setUp();
    const FuzzEntries::Entry* entry = FuzzEntries::find("layer_archive");
    ASSERT_NE(entry, nullptr);
    int withLights = 0;
    const QString folder = TestPaths::source(QStringLiteral("Tests/fuzz/corpus/layer_archive"));
    for (const QString& path : inputsOf(folder)) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        const QVariantMap archive = PropertyList::read(data).valueOr(QVariant()).toMap();
        const QVariantMap style = archive.value(QStringLiteral("style unit 3D")).toMap();
        const QVariantMap material = style.value(GX3StyleUnit3D::key_materialUnit3D).toMap();
        const QVariantMap lighting = material.value(GX3MaterialUnit3D::key_lightingUnit).toMap();
        entry->run(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
        if (!archive.value(QStringLiteral("layer is3D")).toBool()
            || lighting.value(GX3LightingUnit3D::key_lightData).typeId() != QMetaType::QByteArray
            || material.value(GX3MaterialUnit3D::key_diffuseColorData).typeId() != QMetaType::QByteArray)
            continue;
        ++withLights;
        // The style reads whole without the engine: what it writes again
        // keeps the lights, the colours and every effect's entry.
        GX3Layer layer;
        ASSERT_TRUE(layer.deserialize(archive));
        ASSERT_TRUE(layer.is3D() && layer.styleUnit3D());
        const QVariantMap written = layer.styleUnit3D()->serialize();
        for (const QString& key : style.keys())
            EXPECT_TRUE(written.contains(key)) << key.toStdString();
        const QVariantMap writtenMaterial = written.value(GX3StyleUnit3D::key_materialUnit3D).toMap();
        EXPECT_EQ(writtenMaterial.value(GX3MaterialUnit3D::key_diffuseColorData),
                  material.value(GX3MaterialUnit3D::key_diffuseColorData));
        EXPECT_EQ(writtenMaterial.value(GX3MaterialUnit3D::key_lightingUnit).toMap().value(
                      GX3LightingUnit3D::key_lightData),
                  lighting.value(GX3LightingUnit3D::key_lightData));
    }
    EXPECT_GE(withLights, 2) << "3D layers with light and colour data seed the fuzzer";
    const GX3Renderer3D* renderer = GX3Renderer3D::sharedRenderer3D();
    EXPECT_TRUE(renderer && !renderer->isAvailable()) << "the fuzz entries run without the 3D engine";
}

TEST(FuzzRegression, EntryNamesAreUnique)
{
    const auto& entries = FuzzEntries::all();
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(FuzzEntries::find(entries[i].name), &entries[i]);
    }
}

} // namespace
