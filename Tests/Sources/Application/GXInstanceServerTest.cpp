// The per-user socket: a second launch hands its files over, live-link
// clients edit designs, bad messages and other users are refused.
#include "Sources/Application/GXInstanceServer.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Application/GX3DocumentController.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Tests/Sources/Application/NoApplicationPlatform.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs the event loop until the condition holds or a generous deadline
// passes (a hang fails the test instead of blocking it).
template <class Condition>
bool spinUntilServed(Condition condition)
{
    QDeadlineTimer deadline(20000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// A live-link client as any program would write one.
struct Client
{
    QLocalSocket socket;
    LiveLinkMessage::Reader reader;
    std::vector<LiveLinkMessage::Message> received;

    explicit Client(const QString& path)
    {
        QObject::connect(&socket, &QLocalSocket::readyRead, [this] {
            reader.feed(socket.readAll());
            while (reader.hasMessage())
                received.push_back(reader.takeMessage());
        });
        socket.connectToServer(path);
    }
    void send(const QCborMap& message) { socket.write(LiveLinkMessage::encode(message)); }
    void sendRaw(const QByteArray& bytes) { socket.write(bytes); }
};

QCborMap editMessage(const QByteArray& document)
{
    QCborMap message;
    message.insert(LiveLinkMessage::kCommand, LiveLinkMessage::kEdit);
    message.insert(QStringLiteral("application"), QStringLiteral("Notes"));
    message.insert(QStringLiteral("name"), QStringLiteral("Cover"));
    message.insert(QStringLiteral("document"), document);
    return message;
}

} // namespace

class GXInstanceServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.conf")));
        GXWorkspace::Locations locations;
        locations.container = folder.filePath(QStringLiteral("container"));
        locations.defaults = defaults.get();
        GXWorkspace::setLocations(locations);
        static int run = 0;
        defaults->setObject(QStringLiteral("gx-test-%1-%2").arg(getpid()).arg(++run), GXInstanceServer::kSocketNameKey);
        ASSERT_EQ(server.claim(), GXInstanceServer::Claim::Instance) << "listening";
        QObject::connect(&server, &GXInstanceServer::editRequested, [this](GXLiveLink* link, const QByteArray& d) {
            (void)controller.openLinkedDocument(link, d);
        });
        QObject::connect(&server, &GXInstanceServer::linkClosed,
                         [this](GXLiveLink* link) { controller.linkClosed(link); });
    }
    void TearDown() override { GXWorkspace::setLocations({}); }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    NoApplicationPlatform platform;
    GX3DocumentController controller{&platform};
    GXInstanceServer server;
};

TEST_F(GXInstanceServerTest, TheSocketLiesInAPrivateFolder)
{
    const QString path = server.serverPath();
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_uid, getuid());
    EXPECT_EQ(info.st_mode & 077, 0u);

    // A second server on the same name does not take the socket over.
    GXInstanceServer second;
    EXPECT_FALSE(second.listen());

    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_TRUE(GXInstanceServer::isPeerSameUser(pair[0]));
    close(pair[0]);
    close(pair[1]);
    EXPECT_FALSE(GXInstanceServer::isPeerSameUser(-1));
}

TEST_F(GXInstanceServerTest, ASecondLaunchHandsItsFilesOver)
{
    QStringList files;
    QList<QUrl> urls;
    QObject::connect(&server, &GXInstanceServer::openRequested, [&](const QStringList& f, const QList<QUrl>& u) {
        files = f;
        urls = u;
    });
    bool delivered = false;
    bool finished = false;
    std::thread second([&] {
        delivered = GXInstanceServer::sendToRunningInstance({QStringLiteral("/tmp/a.gyx4")},
                                                            {QUrl(QStringLiteral("glyphex:designGallery?display=yes"))});
        finished = true;
    });
    spinUntilServed([&] { return finished; });
    second.join();
    EXPECT_TRUE(delivered);
    EXPECT_EQ(files, QStringList{QStringLiteral("/tmp/a.gyx4")});
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(urls.first().path(), QStringLiteral("designGallery"));
}

TEST_F(GXInstanceServerTest, LinkedEditRoundTrip)
{
    GX3Document design;
    design.addLayer(GX3Layer::defaultLayer3D(false, design.size()));
    QStringList names;
    QObject::connect(&controller, &GX3DocumentController::linkChanged,
                     [&](Document*, const QString& name) { names.append(name); });
    Client client(server.serverPath());
    ASSERT_TRUE(client.socket.waitForConnected(5000));
    client.send(editMessage(design.documentData()));
    ASSERT_TRUE(spinUntilServed([&] { return !client.received.empty(); }));
    EXPECT_EQ(client.received.front().command, LiveLinkMessage::kOpened);
    ASSERT_EQ(controller.documents().size(), 1);
    auto* document = qobject_cast<GX3Document*>(controller.documents().first());
    EXPECT_TRUE(controller.haveLink(document));
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(document->layerCount(), 1);

    // An edit, then Save: the design goes back, nothing is written.
    document->layerAtIndex(0)->setTitle(QStringLiteral("Edited"));
    document->updateChangeCount(Document::ChangeType::Done);
    ASSERT_TRUE(controller.saveDocument(document));
    ASSERT_TRUE(spinUntilServed([&] { return client.received.size() == 2; }));
    const LiveLinkMessage::Message& edited = client.received.back();
    EXPECT_EQ(edited.command, LiveLinkMessage::kEdited);
    EXPECT_TRUE(edited.tiff.startsWith("II*") || edited.tiff.startsWith("MM"));
    EXPECT_TRUE(edited.pdf.startsWith("%PDF-"));
    GX3Document back;
    ASSERT_TRUE(back.loadDocumentBytes(edited.document));
    EXPECT_EQ(back.layerAtIndex(0)->title(), QStringLiteral("Edited"));
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(document->undoManager()->canUndo());
    EXPECT_TRUE(document->fileURL().isEmpty());

    // The client ends the link: the document stays, unlinked.
    QCborMap close;
    close.insert(LiveLinkMessage::kCommand, LiveLinkMessage::kClose);
    client.send(close);
    ASSERT_TRUE(spinUntilServed([&] { return !controller.haveLink(document); }));
    EXPECT_EQ(controller.documents().size(), 1);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Graphics from Cover (Notes)"), QString()}));
}

TEST_F(GXInstanceServerTest, BadMessagesAreRefused)
{
    const QByteArray cases[] = {
        QByteArray("GET / HTTP/1.1\r\n\r\n"),
        LiveLinkMessage::encode(editMessage(QByteArray("not an archive"))),
        LiveLinkMessage::encode(QCborMap{{LiveLinkMessage::kCommand, LiveLinkMessage::kEdited}}),
        QByteArray("GXL1\x7f\xff\xff\xff", 8),
    };
    for (const QByteArray& bytes : cases) {
        Client client(server.serverPath());
        ASSERT_TRUE(client.socket.waitForConnected(5000));
        client.sendRaw(bytes);
        ASSERT_TRUE(spinUntilServed([&] { return client.socket.state() == QLocalSocket::UnconnectedState; }))
            << bytes.left(16).toHex().toStdString();
        ASSERT_FALSE(client.received.empty());
        EXPECT_EQ(client.received.back().command, LiveLinkMessage::kError);
        EXPECT_FALSE(client.received.back().message.isEmpty());
    }
    EXPECT_TRUE(controller.documents().isEmpty());
}

// Unsent edits of a linked design are not lost: closing asks, and Save sends
// them before the link ends.
TEST_F(GXInstanceServerTest, ClosingALinkedDocumentOffersToSendItsEdits)
{
    class SaveOnClose : public DocumentControllerDelegate
    {
    public:
        int questions = 0;
        CloseAnswer shouldCloseEditedDocument(Document*) override
        {
            ++questions;
            return CloseAnswer::Save;
        }
        QString savePathForDocument(Document*, Document::SaveOperation, QString*) override { return {}; }
        void presentError(const QString&) override {}
    } delegate;
    controller.setDelegate(&delegate);

    GX3Document design;
    Client client(server.serverPath());
    ASSERT_TRUE(client.socket.waitForConnected(5000));
    client.send(editMessage(design.documentData()));
    ASSERT_TRUE(spinUntilServed([&] { return controller.documents().size() == 1; }));
    Document* document = controller.documents().first();
    document->updateChangeCount(Document::ChangeType::Done);

    EXPECT_TRUE(controller.closeDocument(document));
    EXPECT_EQ(delegate.questions, 1);
    ASSERT_TRUE(spinUntilServed([&] { return client.socket.state() == QLocalSocket::UnconnectedState; }));
    ASSERT_EQ(client.received.size(), 2);
    EXPECT_EQ(client.received.back().command, LiveLinkMessage::kEdited);
    EXPECT_TRUE(controller.documents().isEmpty());
}

namespace {

// An "open" message that names no file and carries `padding` bytes, which
// the reader ignores: a message of any size that is still well formed.
QByteArray paddedOpen(qsizetype padding)
{
    QCborMap message;
    message.insert(LiveLinkMessage::kCommand, LiveLinkMessage::kOpen);
    message.insert(QStringLiteral("padding"), QByteArray(padding, 'x'));
    return LiveLinkMessage::encode(message);
}

} // namespace

// The files are handed on from the event loop after the answer went out:
// however long their opening takes (here a loop of its own that lasts until
// the launch has its answer), the launch is answered at once.
TEST_F(GXInstanceServerTest, AHandOverIsAnsweredBeforeItsFilesOpen)
{
    std::atomic<bool> finished = false;
    bool delivered = false;
    int requests = 0;
    QObject::connect(&server, &GXInstanceServer::openRequested, [&] {
        ++requests;
        QDeadlineTimer deadline(20000);
        while (!finished && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    });
    std::thread second([&] {
        delivered = GXInstanceServer::handOverToRunningInstance({QStringLiteral("/tmp/slow.gyx4")}, {}, 5000).delivered;
        finished = true;
    });
    EXPECT_TRUE(spinUntilServed([&] { return finished.load(); }));
    second.join();
    EXPECT_TRUE(delivered);
    EXPECT_EQ(requests, 1);
}

// An instance too busy to answer in time (opening a large document, say)
// may still have the files and open them: the launch must not say that
// nothing was opened. Only a request that never went out, or one the
// instance refused, opened nothing for sure.
TEST_F(GXInstanceServerTest, AnUnansweredHandOverDoesNotClaimThatNothingOpened)
{
    int requests = 0;
    QObject::connect(&server, &GXInstanceServer::openRequested, [&] { ++requests; });
    // The instance's loop is busy: nothing is served while the launch waits.
    GXInstanceServer::HandOver unanswered;
    std::thread second([&] {
        unanswered = GXInstanceServer::handOverToRunningInstance({QStringLiteral("/tmp/large.gyx4")}, {}, 1000);
    });
    second.join();
    EXPECT_FALSE(unanswered.delivered);
    EXPECT_TRUE(unanswered.maybeDelivered);
    // And indeed it opens once its loop runs again.
    ASSERT_TRUE(spinUntilServed([&] { return requests == 1; }));

    GXInstanceServer::HandOver refused;
    refused.reason = QStringLiteral("Glyphex is running but refused the request: too many files.");
    GXInstanceServer::HandOver notSent;
    notSent.reason = QStringLiteral("Glyphex is running but does not take connections.");
    const struct
    {
        const char* what;
        GXInstanceServer::HandOver handOver;
        bool nothingOpened;
    } cases[] = {
        {"no answer in time", unanswered, false},
        {"refused", refused, true},
        {"never sent", notSent, true},
    };
    for (const auto& c : cases) {
        const QString message = GXInstanceServer::handOverFailureMessage(c.handOver);
        EXPECT_EQ(message.contains(QLatin1String("Nothing was opened")), c.nothingOpened) << c.what << ": "
                                                                                            << message.toStdString();
        EXPECT_TRUE(message.contains(c.handOver.reason)) << c.what;
        if (!c.nothingOpened) {
            EXPECT_TRUE(message.contains(QLatin1String("may still open there"))) << c.what;
        }
    }
}

// A launch while the instance lives never becomes an instance; it says why.
TEST_F(GXInstanceServerTest, ALaunchBesideTheInstanceOnlyHandsOver)
{
    GXInstanceServer second;
    QString why;
    EXPECT_EQ(second.claim(&why), GXInstanceServer::Claim::AnotherInstance);
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(second.serverPath().isEmpty());
}

TEST_F(GXInstanceServerTest, ConnectionsAreBounded)
{
    server.setLimits({.maxConnections = 3, .maxBufferedBytes = 1 << 20, .idleMilliseconds = 60'000});
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(std::make_unique<Client>(server.serverPath()));
        ASSERT_TRUE(clients.back()->socket.waitForConnected(5000));
    }
    // The ones past the limit are told and closed; the others stay.
    ASSERT_TRUE(spinUntilServed([&] {
        return std::count_if(clients.begin(), clients.end(), [](const auto& client) {
                   return client->socket.state() == QLocalSocket::UnconnectedState;
               }) == 2;
    }));
    for (const auto& client : clients) {
        if (client->socket.state() == QLocalSocket::UnconnectedState) {
            ASSERT_EQ(client->received.size(), 1u);
            EXPECT_EQ(client->received.front().command, LiveLinkMessage::kError);
        }
    }
    EXPECT_EQ(server.connectionCount(), 3);

    // A place freed is a place for the next client.
    clients.front()->socket.disconnectFromServer();
    clients.erase(clients.begin());
    ASSERT_TRUE(spinUntilServed([&] { return server.connectionCount() == 2; }));
    Client next(server.serverPath());
    ASSERT_TRUE(next.socket.waitForConnected(5000));
    next.sendRaw(paddedOpen(10));
    ASSERT_TRUE(spinUntilServed([&] { return !next.received.empty(); }));
    EXPECT_EQ(next.received.front().command, LiveLinkMessage::kOpened);
}

// A client that stops sending is closed; a client whose design is open for
// editing waits for the edits as long as it takes.
TEST_F(GXInstanceServerTest, StalledClientsAreClosed)
{
    server.setLimits({.maxConnections = 32, .maxBufferedBytes = 1 << 20, .idleMilliseconds = 300});
    GX3Document design;
    Client linked(server.serverPath());
    Client silent(server.serverPath());
    Client halfway(server.serverPath());
    for (Client* client : {&linked, &silent, &halfway})
        ASSERT_TRUE(client->socket.waitForConnected(5000));
    linked.send(editMessage(design.documentData()));
    halfway.sendRaw(paddedOpen(1000).left(500));
    ASSERT_TRUE(spinUntilServed([&] { return !linked.received.empty(); }));
    EXPECT_EQ(linked.received.front().command, LiveLinkMessage::kOpened);

    ASSERT_TRUE(spinUntilServed([&] {
        return silent.socket.state() == QLocalSocket::UnconnectedState
               && halfway.socket.state() == QLocalSocket::UnconnectedState;
    }));
    for (Client* client : {&silent, &halfway}) {
        ASSERT_FALSE(client->received.empty());
        EXPECT_EQ(client->received.back().command, LiveLinkMessage::kError);
    }
    EXPECT_EQ(server.bufferedBytes(), 0);
    // Several idle times later the link is still there, with its document.
    QDeadlineTimer wait(1200);
    while (!wait.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(linked.socket.state(), QLocalSocket::ConnectedState);
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_EQ(controller.documents().size(), 1);
}

// What clients hold in part is bounded across all of them: a client that
// would pass the bound is refused, the others finish their messages.
TEST_F(GXInstanceServerTest, PartMessagesAreBoundedAcrossClients)
{
    server.setLimits({.maxConnections = 32, .maxBufferedBytes = 1 << 20, .idleMilliseconds = 60'000});
    const QByteArray large = paddedOpen(900 * 1024);
    Client first(server.serverPath());
    Client second(server.serverPath());
    ASSERT_TRUE(first.socket.waitForConnected(5000));
    ASSERT_TRUE(second.socket.waitForConnected(5000));
    first.sendRaw(large.left(700 * 1024));
    ASSERT_TRUE(spinUntilServed([&] { return server.bufferedBytes() == 700 * 1024; }));
    second.sendRaw(large.left(500 * 1024));
    ASSERT_TRUE(spinUntilServed([&] { return second.socket.state() == QLocalSocket::UnconnectedState; }));
    ASSERT_FALSE(second.received.empty());
    EXPECT_EQ(second.received.back().command, LiveLinkMessage::kError);
    EXPECT_TRUE(second.received.back().message.contains(QLatin1String("too much")));

    first.sendRaw(large.mid(700 * 1024));
    ASSERT_TRUE(spinUntilServed([&] { return !first.received.empty(); }));
    EXPECT_EQ(first.received.front().command, LiveLinkMessage::kOpened);
    EXPECT_EQ(server.bufferedBytes(), 0);
}
