// Writing a file tree as one atomic replacement, and what a failure or a
// kill at each step leaves behind.
#include "Platform/Foundation/FileWrapper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Step = FileWrapper::WriteStep;
using Action = FileWrapper::FaultAction;

// A package: "doc.thread" with a marker and a sub-folder with one file.
FileWrapper package(const QByteArray& marker)
{
    FileWrapper root = FileWrapper::directory();
    FileWrapper thread = FileWrapper::regularFileWithContents(marker);
    thread.setPreferredFilename(QStringLiteral("doc.thread"));
    root.addFileWrapper(thread);
    FileWrapper folder = FileWrapper::directory();
    folder.setPreferredFilename(QStringLiteral("Resources"));
    FileWrapper file = FileWrapper::regularFileWithContents(marker + "-resource");
    file.setPreferredFilename(QStringLiteral("a.png"));
    folder.addFileWrapper(file);
    root.addFileWrapper(folder);
    return root;
}

// The marker of the package at the path, after the recovery an open does;
// empty when there is no whole package there.
QByteArray openedMarker(const QString& path)
{
    FileWrapper::recoverInterruptedWrite(path);
    QFile thread(QDir(path).filePath(QStringLiteral("doc.thread")));
    QFile resource(QDir(path).filePath(QStringLiteral("Resources/a.png")));
    if (!thread.open(QIODevice::ReadOnly) || !resource.open(QIODevice::ReadOnly))
        return {};
    const QByteArray marker = thread.readAll();
    return resource.readAll() == marker + "-resource" ? marker : QByteArray();
}

QStringList entriesBeside(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

TEST(FileWrapperWrite, WritesANewTreeAndReplacesAnOldOne)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Design.gyx4"));
    ASSERT_TRUE(package("old").writeToPath(path).isOk());
    EXPECT_EQ(openedMarker(path), QByteArray("old"));
    ASSERT_TRUE(package("new").writeToPath(path).isOk());
    EXPECT_EQ(openedMarker(path), QByteArray("new"));
    EXPECT_EQ(entriesBeside(folder.path()), QStringList{QStringLiteral("Design.gyx4")});
}

TEST(FileWrapperWrite, WritesThroughTheBackupWhereExchangeIsRefused)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Design.gyx4"));
    ASSERT_TRUE(package("old").writeToPath(path).isOk());
    const auto refuseExchange = [](Step step, const QString&) {
        return step == Step::Exchange ? Action::Refuse : Action::Continue;
    };
    ASSERT_TRUE(package("new").writeToPath(path, refuseExchange).isOk());
    EXPECT_EQ(openedMarker(path), QByteArray("new"));
    EXPECT_EQ(entriesBeside(folder.path()), QStringList{QStringLiteral("Design.gyx4")});
}

// Every step of a save over an existing package, failed or cut short by a
// kill, with and without the atomic exchange: a failure reports an error and
// leaves the old package alone with nothing beside it; after a kill the path
// opens as the old or the new package.
TEST(FileWrapperWrite, AnInterruptedSaveLeavesTheOldOrTheNewPackage)
{
    const Step steps[] = {Step::CreateFolder, Step::WriteFile, Step::SyncFile, Step::SyncFolder,
                          Step::Exchange,     Step::MoveAside, Step::MoveIn,   Step::RemoveOld};
    for (const bool exchange : {true, false}) {
        for (const Step step : steps) {
            for (const Action action : {Action::Fail, Action::Stop}) {
                SCOPED_TRACE(testing::Message() << "exchange " << exchange << " step " << int(step) << " action "
                                                << int(action));
                QTemporaryDir folder;
                const QString path = folder.filePath(QStringLiteral("Design.gyx4"));
                ASSERT_TRUE(package("old").writeToPath(path).isOk());
                bool reached = false;
                const auto faults = [&](Step now, const QString&) {
                    if (now == Step::Exchange && !exchange)
                        return Action::Refuse;
                    if (now == step && !reached) {
                        reached = true;
                        return action;
                    }
                    return Action::Continue;
                };
                const Status written = package("new").writeToPath(path, faults);
                if (!reached) {
                    EXPECT_TRUE(written.isOk());
                    continue;
                }
                const QByteArray marker = openedMarker(path);
                if (action == Action::Stop) {
                    EXPECT_TRUE(marker == "old" || marker == "new") << marker.constData();
                } else if (step == Step::RemoveOld) {
                    // The new package is in place; only the clean-up failed.
                    EXPECT_TRUE(written.isOk());
                    EXPECT_EQ(marker, QByteArray("new"));
                } else if (written.isOk()) {
                    // A flush after the swap is the only step that may fail
                    // once the new package is in place.
                    EXPECT_EQ(step, Step::SyncFolder);
                    EXPECT_EQ(marker, QByteArray("new"));
                } else {
                    EXPECT_FALSE(written.error().isEmpty());
                    EXPECT_EQ(marker, QByteArray("old"));
                }
                if (action == Action::Fail && step != Step::RemoveOld) {
                    EXPECT_EQ(entriesBeside(folder.path()), QStringList{QStringLiteral("Design.gyx4")});
                }
            }
        }
    }
}

TEST(FileWrapperWrite, AFirstSaveThatFailsLeavesNothing)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Design.gyx4"));
    const auto failWrite = [](Step step, const QString&) {
        return step == Step::WriteFile ? Action::Fail : Action::Continue;
    };
    const Status written = package("new").writeToPath(path, failWrite);
    EXPECT_FALSE(written.isOk());
    EXPECT_TRUE(entriesBeside(folder.path()).isEmpty());
}

TEST(FileWrapperWrite, OpeningRecoversTheOldPackageSetAside)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Design.gyx4"));
    ASSERT_TRUE(package("old").writeToPath(path).isOk());
    ASSERT_TRUE(QDir().rename(path, FileWrapper::backupPathFor(path)));
    EXPECT_EQ(openedMarker(path), QByteArray("old"));
    EXPECT_EQ(entriesBeside(folder.path()), QStringList{QStringLiteral("Design.gyx4")});
}
