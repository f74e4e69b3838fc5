// The seeds and past crashers of the entries that draw with the 3D engine,
// run through the same entry functions as their fuzzers, with the real
// engine on an X server.
#include "fuzz/FuzzEntries.h"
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

TEST(FuzzEngineRegression, SeedsAndPastCrashersDrawWithoutFault)
{
    FuzzEntries::setUp(true);
    GX3Renderer3D* renderer = GX3Renderer3D::sharedRenderer3D();
    ASSERT_TRUE(renderer && renderer->isAvailable()) << "the 3D renderer did not start (is there an X display?)";
    const QString root = TestPaths::source(QStringLiteral("Tests/fuzz"));
    int inputs = 0;
    for (const FuzzEntries::Entry& entry : FuzzEntries::all()) {
        if (!FuzzEntries::drawsWithEngine(entry.name))
            continue;
        const QString name = QString::fromLatin1(entry.name.data(), qsizetype(entry.name.size()));
        for (const QString& path :
             inputsOf(root + QStringLiteral("/corpus/") + name) + inputsOf(root + QStringLiteral("/crashers/") + name)) {
            SCOPED_TRACE(path.toStdString());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray data = file.readAll();
            entry.run(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 0);
}

} // namespace
