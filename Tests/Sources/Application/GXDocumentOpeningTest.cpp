// Opening through the application's document controller while the event
// loop runs: a large package is read on a worker thread and built in parts,
// with progress and a Cancel that opens nothing; files that fail are
// reported one alert at a time.
#include "Sources/Application/GX3DocumentController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Application/GXApplicationUI.h"
#include "Sources/Application/GXInstanceServer.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Sources/Application/NoApplicationPlatform.h"
#include "Tests/Support/RequiredTools.h"
#include "Tests/Support/TestWorkspace.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

template <class Condition>
bool spinUntil(Condition condition, int milliseconds = 60000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// A document package of `layers` text layers, each titled by its place,
// written by the document itself: the test's large document, made when it
// runs instead of kept in the tree.
QString writeLargeDocument(const QString& path, int layers)
{
    GX3Document design;
    design.setWritesPreviews(false);
    for (int i = 0; i < layers; ++i) {
        std::unique_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(false, design.size());
        layer->setTitle(QStringLiteral("Layer %1").arg(i));
        design.addLayer(std::move(layer));
    }
    const Status saved = design.saveToURL(path, GX3Document::documentType, Document::SaveOperation::SaveAs);
    return saved ? path : QString();
}

// A package whose "doc.thread" is not an archive.
QString writeDamagedDocument(const QString& path)
{
    QDir().mkpath(path);
    QFile thread(QDir(path).filePath(QStringLiteral("doc.thread")));
    if (!thread.open(QIODevice::WriteOnly))
        return {};
    thread.write("this is not a property list");
    return path;
}

} // namespace

class GXDocumentOpeningTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults));
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override
    {
        QApplication::setQuitOnLastWindowClosed(true);
        GXWorkspace::setLocations({});
    }
    // The documents' unpacked resources folders now in the container.
    QStringList documentFolders() const
    {
        return QDir(QDir(GXWorkspace::getSandboxResourcesPath()).filePath(QStringLiteral("Documents")))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};

TEST_F(GXDocumentOpeningTest, ALargeDocumentOpensWhileTheLoopRuns)
{
    const int layers = 1500;
    const QString path = writeLargeDocument(folder.filePath(QStringLiteral("Large.gyx4")), layers);
    ASSERT_FALSE(path.isEmpty());
    NoApplicationPlatform platform;
    GX3DocumentController controller(&platform, defaults.get());

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);
    std::vector<double> progress;
    Document* opened = nullptr;
    bool finished = false;
    // Through the package's "doc.thread", as the desktop may name it.
    DocumentOpening* opening =
        controller.beginOpeningDocumentWithContentsOfURL(QDir(path).filePath(QStringLiteral("doc.thread")));
    QObject::connect(opening, &DocumentOpening::progressChanged, [&](double done) { progress.push_back(done); });
    QObject::connect(opening, &DocumentOpening::finished, [&](Document* document, const QString& error) {
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        opened = document;
        finished = true;
    });
    ASSERT_TRUE(spinUntil([&] { return finished; }));
    ASSERT_NE(opened, nullptr);

    // The loop ran meanwhile, and the document came in parts.
    EXPECT_GT(ticks, 0);
    EXPECT_GT(progress.size(), 2u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);

    auto* design = qobject_cast<GX3Document*>(opened);
    ASSERT_NE(design, nullptr);
    ASSERT_EQ(design->layerCount(), layers);
    EXPECT_EQ(design->layerAtIndex(0)->title(), QStringLiteral("Layer 0"));
    EXPECT_EQ(design->layerAtIndex(layers - 1)->title(), QStringLiteral("Layer %1").arg(layers - 1));
    EXPECT_EQ(design->fileURL(), path);
    EXPECT_FALSE(design->isDocumentEdited());
    EXPECT_EQ(controller.documents(), QList<Document*>{opened});

    // The same as the document read at once.
    GX3Document direct;
    ASSERT_TRUE(direct.openURL(path));
    EXPECT_EQ(direct.documentData(), design->documentData());
}

// A cancel while the files are read, and one while the document is built:
// nothing opens and nothing of it stays behind.
TEST_F(GXDocumentOpeningTest, ACancelOpensNothing)
{
    const QString path = writeLargeDocument(folder.filePath(QStringLiteral("Large.gyx4")), 600);
    ASSERT_FALSE(path.isEmpty());
    NoApplicationPlatform platform;
    GX3DocumentController controller(&platform, defaults.get());
    const QStringList before = documentFolders();

    for (const double cancelAt : {0.0, 0.6}) {
        bool finished = false;
        Document* opened = nullptr;
        QString error = QStringLiteral("not finished");
        DocumentOpening* opening = controller.beginOpeningDocumentWithContentsOfURL(path);
        QObject::connect(opening, &DocumentOpening::finished, [&](Document* document, const QString& message) {
            opened = document;
            error = message;
            finished = true;
        });
        if (cancelAt == 0.0)
            opening->cancel();
        else
            QObject::connect(opening, &DocumentOpening::progressChanged, opening, [opening, cancelAt](double done) {
                if (done >= cancelAt)
                    opening->cancel();
            });
        ASSERT_TRUE(spinUntil([&] { return finished; }));
        EXPECT_EQ(opened, nullptr) << cancelAt;
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_TRUE(controller.documents().isEmpty());
        EXPECT_TRUE(controller.recentDocumentURLs().isEmpty());
        EXPECT_EQ(documentFolders(), before) << cancelAt;
    }
}

// Through the application's windows: the progress shows over the window
// the person sees, its Cancel opens nothing, and the program goes on.
TEST_F(GXDocumentOpeningTest, TheProgressWindowCancels)
{
    const QString path = writeLargeDocument(folder.filePath(QStringLiteral("Large.gyx4")), 3000);
    ASSERT_FALSE(path.isEmpty());
    GXApplicationUI ui;
    ui.openFile(path);
    QProgressDialog* progress = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        progress = qApp->findChild<QProgressDialog*>(QStringLiteral("GXOpeningProgress"));
        if (!progress)
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->objectName() == QLatin1String("GXOpeningProgress"))
                    progress = qobject_cast<QProgressDialog*>(widget);
        return (progress && progress->isVisible()) || !ui.isOpeningFiles();
    }));
    ASSERT_TRUE(progress && progress->isVisible()) << "the opening ended before its progress showed";
    QPushButton* cancel = progress->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !ui.isOpeningFiles(); }));
    EXPECT_TRUE(ui.controller().documents().isEmpty());

    // The next opening of the same file completes, in its window.
    ui.openFile(path);
    ASSERT_TRUE(spinUntil([&] { return !ui.isOpeningFiles(); }));
    ASSERT_EQ(ui.controller().documents().size(), 1);
    EXPECT_NE(ui.windowForDocument(ui.controller().documents().first()), nullptr);
}

// A flood of files that cannot be opened: every file is tried, then one
// alert lists those that failed (the reasons in its details), shown from the
// application's loop; files handed over while it is up wait for its answer
// and get an alert of their own.
TEST_F(GXDocumentOpeningTest, AFloodOfFailuresShowsOneAlertListingThem)
{
    QStringList files;
    for (int i = 0; i < 25; ++i)
        files.append(writeDamagedDocument(folder.filePath(QStringLiteral("Damaged %1.gyx4").arg(i, 2, 10, QLatin1Char('0')))));
    const QString good = writeLargeDocument(folder.filePath(QStringLiteral("Good.gyx4")), 1);
    ASSERT_FALSE(good.isEmpty());
    GXApplicationUI ui;
    ui.setAlertsShown(true);
    ui.openFilesAndURLs(files.mid(0, 12) + QStringList{good} + files.mid(12), {});
    const auto visibleAlerts = [] {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += qobject_cast<QMessageBox*>(widget) && widget->isVisible() ? 1 : 0;
        return count;
    };
    const struct
    {
        const char* what;
        QString text;
        int reasons; // listed in the details; 0: the one file's own message
    } batches[] = {
        {"the flood", QStringLiteral("25 files could not be opened."), 25},
        {"one more", QStringLiteral("\"Damaged 00.gyx4\" could not be opened"), 0},
    };
    for (const auto& batch : batches) {
        SCOPED_TRACE(batch.what);
        ASSERT_TRUE(spinUntil([&] { return ui.currentAlert() && ui.currentAlert()->isVisible(); }));
        // Settle: nothing else shows while this one waits for its answer.
        spinUntil([] { return false; }, 300);
        EXPECT_EQ(visibleAlerts(), 1);
        auto* box = qobject_cast<QMessageBox*>(ui.currentAlert());
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->text().contains(batch.text)) << box->text().toStdString();
        if (batch.reasons > 0) {
            const QStringList listed = box->informativeText().split(QLatin1Char('\n'));
            ASSERT_EQ(listed.size(), GXApplicationUI::kListedFailures + 1);
            EXPECT_EQ(listed.first(), QStringLiteral("Damaged 00.gyx4"));
            EXPECT_EQ(listed.last(), QStringLiteral("and 5 more"));
            EXPECT_EQ(box->detailedText().count(QStringLiteral("could not be opened")), batch.reasons);
            // Handed over while the alert is up: tried only once it is
            // answered, and reported on its own.
            ui.openFilesAndURLs({files.first()}, {});
            spinUntil([] { return false; }, 300);
            EXPECT_EQ(visibleAlerts(), 1);
            EXPECT_EQ(ui.currentAlert(), box);
        }
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    }
    ASSERT_TRUE(spinUntil([&] { return !ui.isOpeningFiles() && !ui.currentAlert(); }));
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(visibleAlerts(), 0);
    EXPECT_EQ(ui.controller().documents().size(), 1) << "the good file among them opened";
}

// ---- Two processes ------------------------------------------------------------------

namespace {

// The built program, beside the test programs' folder.
QString programPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../Sources/glyphex"));
}

} // namespace

// The running program and a second launch, as two processes of one user
// with a home of their own: the second hands its file over and ends, the
// first opens it; damaged files handed over in a flood are reported and the
// first lives on, answering each hand-over.
TEST_F(GXDocumentOpeningTest, ASecondLaunchHandsOverToTheRunningProgram)
{
    if (!QFileInfo(programPath()).isExecutable())
        GLYPHEX_SKIP_FOR_MISSING_TOOL("the program is not built beside the tests");
    const QString home = folder.filePath(QStringLiteral("user"));
    const QString run = QDir(home).filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(run));
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QDir(home).filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), QDir(home).filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("glyphex.application.info=true"));

    QProcess first;
    first.setProcessEnvironment(environment);
    first.setProcessChannelMode(QProcess::SeparateChannels);
    QByteArray firstLog;
    QObject::connect(&first, &QProcess::readyReadStandardError, [&] { firstLog += first.readAllStandardError(); });
    first.start(programPath(), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    // The first is the instance once it listens.
    const QString socket = QDir(run).filePath(QStringLiteral("glyphex-%1").arg(getuid()));
    ASSERT_TRUE(spinUntil([&] { return QFileInfo::exists(socket) || first.state() != QProcess::Running; }));
    ASSERT_EQ(first.state(), QProcess::Running) << firstLog.toStdString();
    const auto launch = [&](const QStringList& arguments) {
        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(programPath(), arguments);
        bool ended = false;
        spinUntil([&] { return second.waitForFinished(10) || second.state() == QProcess::NotRunning; }, 60000);
        ended = second.state() == QProcess::NotRunning;
        return std::make_pair(ended && second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1,
                              second.readAllStandardError());
    };

    const QString logo = writeLargeDocument(folder.filePath(QStringLiteral("Logo.gyx4")), 3);
    ASSERT_FALSE(logo.isEmpty());
    const auto [code, log] = launch({logo});
    EXPECT_EQ(code, 0) << log.toStdString();
    ASSERT_TRUE(spinUntil([&] { return firstLog.contains(("Opened " + logo).toUtf8()); })) << firstLog.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    // A flood of damaged files on the socket, as a second launch sends them.
    qputenv("XDG_RUNTIME_DIR", run.toLocal8Bit());
    const QString damaged = writeDamagedDocument(folder.filePath(QStringLiteral("Damaged.gyx4")));
    int delivered = 0;
    for (int i = 0; i < 40; ++i)
        delivered += GXInstanceServer::handOverToRunningInstance({damaged}, {}, 10000).delivered ? 1 : 0;
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(delivered, 40);
    ASSERT_TRUE(spinUntil([&] { return firstLog.count("Damaged.gyx4\" could not be opened") == 40; }))
        << firstLog.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    // A launch with a damaged file hands it over too; still one program.
    const auto [damagedCode, damagedLog] = launch({damaged});
    EXPECT_EQ(damagedCode, 0) << damagedLog.toStdString();
    ASSERT_TRUE(spinUntil([&] { return firstLog.count("Damaged.gyx4\" could not be opened") == 41; }));
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    if (!first.waitForFinished(10000))
        first.kill();
}

// The program launched with a design, up to the design open in its window:
// FFmpeg's libraries (and the module that holds our side of them) are
// loaded only when a movie or a GIF is asked for, not at every launch.
TEST_F(GXDocumentOpeningTest, ALaunchWithADesignLoadsNoMovieCodecs)
{
    if (!QFileInfo(programPath()).isExecutable())
        GTEST_SKIP() << "the program is not built beside the tests";
    const QString home = folder.filePath(QStringLiteral("codecs-user"));
    const QString run = QDir(home).filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(run));
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QDir(home).filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), QDir(home).filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("glyphex.application.info=true"));
    const QString design = writeLargeDocument(folder.filePath(QStringLiteral("Codecs.gyx4")), 3);
    ASSERT_FALSE(design.isEmpty());

    QProcess program;
    program.setProcessEnvironment(environment);
    QByteArray log;
    QObject::connect(&program, &QProcess::readyReadStandardError, [&] { log += program.readAllStandardError(); });
    program.start(programPath(), {design});
    ASSERT_TRUE(program.waitForStarted(10000));
    const bool opened = spinUntil([&] { return log.contains(("Opened " + design).toUtf8()); });
    QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
    const QByteArray mapped = maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
    program.terminate();
    if (!program.waitForFinished(10000))
        program.kill();
    ASSERT_TRUE(opened) << log.toStdString();
    ASSERT_FALSE(mapped.isEmpty());
    EXPECT_FALSE(mapped.contains("libavcodec")) << "FFmpeg was loaded at launch";
    EXPECT_FALSE(mapped.contains("libglyphex-media-codecs")) << "the media codecs were loaded at launch";
    EXPECT_TRUE(mapped.contains("libQt6Widgets"));
}
