// Every seed of the fuzz corpora and every input that once made a reader
// crash, hang or trip a sanitizer, run through the same entry functions as
// the fuzzers. A crasher is added as a file under crashers/<entry>/.
#include "fuzz/FuzzEntries.h"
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

TEST(FuzzRegression, EntryNamesAreUnique)
{
    const auto& entries = FuzzEntries::all();
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(FuzzEntries::find(entries[i].name), &entries[i]);
    }
}

} // namespace
