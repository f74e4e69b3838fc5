/*
 * Makes one process per user the running instance and carries requests to it over a local socket.
 * A starting process takes a file lock and then listens, or it connects to the instance already
 * there, sends the files and URLs and waits for the answer. On the serving side each accepted peer
 * gets a link that turns socket bytes into messages, which the server answers and passes on as
 * signals. The links draw on one byte budget owned by the server, so they have to be gone before
 * it is.
 */
#include "Sources/Application/GXInstanceServer.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QCborArray>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>

#include <QDeadlineTimer>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcInstance, "glyphex.application.link")

namespace {

// Bounds a single connection attempt, and is also the least total time a hand-over keeps trying to
// connect.
constexpr int kConnectMilliseconds = 1000;
// The least time granted to each wait for writing the request or reading the answer, even when the
// overall deadline has run out.
constexpr int kReplyMilliseconds = 5000;
// What Qt reads ahead from one client's socket before the link takes it.
constexpr qint64 kSocketReadBufferBytes = 1024 * 1024;
// sun_path holds 108 bytes with its terminator.
constexpr qsizetype kMaxSocketPath = 100;

// The user id keeps the names of different users apart in a shared temporary folder. The same name
// serves for the fallback folder and for the socket in it: user 1000 gets
// glyphex-1000/glyphex-1000 under the temporary path.
QString defaultSocketName()
{
    return QStringLiteral("glyphex-%1").arg(getuid());
}

// The name is joined to the private folder, so a slash or a dot name would lead out of it.
bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name.size() <= 64 && !name.contains(QLatin1Char('/'))
           && name != QLatin1String(".") && name != QLatin1String("..");
}

// A folder only this user can enter: a real folder (no link), owned by the
// user, with no rights for group or others.
bool isPrivateFolder(const QString& path)
{
    // lstat describes a link itself and not its target, so a link to a folder fails the S_ISDIR
    // test below.
    struct stat info {};
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    // The mask 077 covers all rights of group and others: mode 0700 leaves 0 and passes, 0750
    // leaves 050 and fails.
    return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 077) == 0;
}

} // namespace

// ---- Link ------------------------------------------------------------------------

GXLiveLink::GXLiveLink(QLocalSocket* socket, QObject* parent, GXLinkBudget* budget, int idleMilliseconds)
    : QObject(parent)
    , m_socket(socket)
    , m_budget(budget)
{
    // The link owns the socket from here on, and the socket goes with it.
    socket->setParent(this);
    socket->setReadBufferSize(kSocketReadBufferBytes);
    connect(socket, &QLocalSocket::readyRead, this, &GXLiveLink::readAvailable);
    connect(socket, &QLocalSocket::disconnected, this, [this] {
        // Also runs after closeLink(), which has already released the bytes; the second release
        // then subtracts 0. The m_closed test keeps closed() to one emission per link, whichever
        // side ends it.
        releaseBuffer();
        if (!m_closed) {
            m_closed = true;
            m_idle.stop();
            emit closed(this);
        }
    });
    // Zero or less leaves the timer's interval at 0, which restartIdleTimer() reads as no idle
    // limit.
    if (idleMilliseconds > 0) {
        m_idle.setSingleShot(true);
        m_idle.setInterval(idleMilliseconds);
        connect(&m_idle, &QTimer::timeout, this, [this] {
            refuse(tr("Nothing was received for %1 s; the connection is closed.")
                       .arg(QString::number(m_idle.interval() / 1000.0)));
        });
        m_idle.start();
    }
}

GXLiveLink::~GXLiveLink()
{
    releaseBuffer();
}

// Called for an edit request before the server announces it, so that receivers find the source
// already set.
void GXLiveLink::setSource(const QString& application, const QString& name)
{
    m_application = application;
    m_name = name;
}

void GXLiveLink::setAwaitingEdits(bool awaiting)
{
    m_awaitingEdits = awaiting;
    restartIdleTimer();
}

// A link waiting for edits may stay silent without limit, but only between messages: once part of
// a message is buffered the timer runs again, so a half-sent message cannot hold the link and its
// share of the budget forever.
void GXLiveLink::restartIdleTimer()
{
    if (m_idle.interval() <= 0 || m_closed)
        return;
    if (m_awaitingEdits && m_reader.bufferedBytes() == 0)
        m_idle.stop();
    else
        m_idle.start();
}

// Gives this link's share back to the common budget. Clearing m_accounted makes repeated calls
// harmless, which the close, disconnect and destructor paths rely on.
void GXLiveLink::releaseBuffer()
{
    if (m_budget)
        m_budget->used -= m_accounted;
    m_accounted = 0;
}

void GXLiveLink::readAvailable()
{
    if (!m_socket || m_closed)
        return;
    // Handlers may end the link (and, in a loop of their own, delete it).
    const QPointer<GXLiveLink> self(this);
    while (self && !m_closed && m_socket && m_socket->bytesAvailable() > 0) {
        const QByteArray bytes = m_socket->read(kSocketReadBufferBytes);
        // Tested before the bytes are fed to the reader, so the refused chunk never adds to what
        // is buffered. The limit counts the bytes of all links together, not of this one alone.
        if (m_budget && m_budget->used + bytes.size() > m_budget->limit) {
            refuse(tr("The application is receiving too much at once; send the message again later."));
            return;
        }
        m_reader.feed(bytes);
        if (m_budget) {
            // Only the change since the last count is added: with 300 bytes accounted and 1,000
            // now buffered, the budget grows by 700. A reader that holds less than before makes
            // the difference negative and gives bytes back.
            m_budget->used += m_reader.bufferedBytes() - m_accounted;
            m_accounted = m_reader.bufferedBytes();
        }
        // One read may complete several messages. The conditions are tested again after each one
        // because a receiver may close or delete the link.
        while (self && !m_closed && m_reader.hasMessage())
            emit messageReceived(this, m_reader.takeMessage());
        if (!self)
            return;
        // Checked after the complete messages are delivered, so those that came before the broken
        // data still count.
        if (m_reader.failed()) {
            refuse(m_reader.error());
            return;
        }
    }
    if (self)
        restartIdleTimer();
}

// A message for a socket that is no longer connected is dropped without a report to the caller.
void GXLiveLink::send(const QCborMap& message)
{
    if (m_socket && m_socket->state() == QLocalSocket::ConnectedState)
        m_socket->write(LiveLinkMessage::encode(message));
}

void GXLiveLink::sendEdit(const QByteArray& tiff, const QByteArray& pdf, const QByteArray& document)
{
    QCborMap message;
    message.insert(LiveLinkMessage::kCommand, LiveLinkMessage::kEdited);
    message.insert(QStringLiteral("tiff"), tiff);
    message.insert(QStringLiteral("pdf"), pdf);
    message.insert(QStringLiteral("document"), document);
    send(message);
    if (m_socket)
        m_socket->flush();
}

// Tells the peer why before closing. The order matters, since send() writes only while the socket
// is connected.
void GXLiveLink::refuse(const QString& message)
{
    qCWarning(lcInstance).noquote() << "Link refused:" << message;
    QCborMap reply;
    reply.insert(LiveLinkMessage::kCommand, LiveLinkMessage::kError);
    reply.insert(QStringLiteral("message"), message);
    send(reply);
    closeLink();
}

void GXLiveLink::closeLink()
{
    if (m_closed)
        return;
    // Set before disconnecting, because the disconnected handler may run inside that call and
    // would otherwise emit closed() as well.
    m_closed = true;
    m_idle.stop();
    releaseBuffer();
    if (m_socket) {
        m_socket->flush();
        m_socket->disconnectFromServer();
    }
    // Emitted last, when the link's state is final. The server's handler only schedules the
    // deletion, so the callers further up the stack still have a valid object.
    emit closed(this);
}

// ---- Server ----------------------------------------------------------------------

GXInstanceServer::GXInstanceServer(QObject* parent)
    : QObject(parent)
{
}

// The order counts: closing the server stops new links, and the lock is given up last, so that
// another process can claim the path only after this one is done with the socket.
GXInstanceServer::~GXInstanceServer()
{
    if (m_server)
        m_server->close();
    // The links go first: they give their bytes back to the budget.
    qDeleteAll(findChildren<GXLiveLink*>(Qt::FindDirectChildrenOnly));
    if (m_lockFile >= 0)
        ::close(m_lockFile);
}

// Both sides derive the path here, so a starting process and the running one meet at the same
// socket as long as they see the same setting and environment. An unusable name falls back to the
// default, while a folder that is not private is an error.
Result<QString> GXInstanceServer::socketPath()
{
    QString name = GXWorkspace::userDefaults().stringForKey(kSocketNameKey);
    if (!name.isEmpty() && !isPlainName(name)) {
        qCWarning(lcInstance) << "The socket name" << name << "is not a plain name; using the default";
        name.clear();
    }
    if (name.isEmpty())
        name = defaultSocketName();

    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !isPrivateFolder(folder)) {
        folder = QDir(QDir::tempPath()).filePath(defaultSocketName());
        // An existing folder is accepted at this point, and the check that follows decides whether
        // it may be used, whoever made it.
        if (mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            return Result<QString>::failure(QStringLiteral("The folder %1 cannot be made.").arg(folder));
        if (!isPrivateFolder(folder))
            return Result<QString>::failure(
                QStringLiteral("The folder %1 is not private to this user; no socket is made there.").arg(folder));
    }
    const QString path = QDir(folder).filePath(name);
    if (QFile::encodeName(path).size() > kMaxSocketPath)
        return Result<QString>::failure(QStringLiteral("The socket path %1 is too long.").arg(path));
    return path;
}

// The kernel supplies these credentials, so the peer cannot choose them. A failed query or an
// answer of unexpected length counts as another user.
bool GXInstanceServer::isPeerSameUser(qintptr socketDescriptor)
{
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return length == sizeof(credentials) && credentials.uid == getuid();
}

GXInstanceServer::HandOver GXInstanceServer::handOverToRunningInstance(const QStringList& files,
                                                                      const QList<QUrl>& urls,
                                                                      int waitMilliseconds)
{
    HandOver result;
    const Result<QString> path = socketPath();
    if (!path) {
        result.reason = path.error();
        return result;
    }
    // An instance that holds the lock but listens not yet is starting: it
    // is waited for.
    QLocalSocket socket;
    // A wait shorter than the connect time is raised to it: asking for 0 ms still gives 1,000 ms.
    QDeadlineTimer deadline(std::max(waitMilliseconds, kConnectMilliseconds));
    for (;;) {
        socket.connectToServer(*path);
        if (socket.waitForConnected(kConnectMilliseconds))
            break;
        // Returns the socket to the unconnected state, which the next connectToServer() needs.
        socket.abort();
        // Tested only after a failed attempt, so at least one attempt is always made.
        if (deadline.hasExpired()) {
            result.reason = tr("Glyphex is running but does not take connections at %1.").arg(*path);
            return result;
        }
        QThread::msleep(100);
    }
    // The running instance must be this user's too.
    if (!isPeerSameUser(socket.socketDescriptor())) {
        result.reason = tr("The process at %1 is not this user's; the files are not handed to it.").arg(*path);
        return result;
    }
    QCborArray fileList;
    for (const QString& file : files)
        fileList.append(file);
    QCborArray urlList;
    for (const QUrl& url : urls)
        urlList.append(url.toString());
    QCborMap message;
    message.insert(LiveLinkMessage::kCommand, LiveLinkMessage::kOpen);
    message.insert(QStringLiteral("files"), fileList);
    message.insert(QStringLiteral("urls"), urlList);
    socket.write(LiveLinkMessage::encode(message));
    // With 800 ms left the wait is still 5,000 ms; with 20,000 ms left it is the full 20,000.
    const auto remaining = [&deadline] { return int(std::max<qint64>(deadline.remainingTime(), kReplyMilliseconds)); };
    // No event loop runs here, so the waiting calls themselves move the data, and one call may
    // write only a part.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(remaining())) {
            result.reason = tr("Glyphex is running but did not take the request: %1").arg(socket.errorString());
            return result;
        }
    }
    // From here on the running instance may have the request, whatever
    // follows.
    result.maybeDelivered = true;
    LiveLinkMessage::Reader reader;
    // The answer may arrive in pieces; the reader collects them until one message is complete or
    // the data proves unreadable.
    while (!reader.hasMessage() && !reader.failed()) {
        if (!socket.waitForReadyRead(remaining())) {
            result.reason = socket.state() == QLocalSocket::ConnectedState
                                ? tr("Glyphex is running but did not answer in time.")
                                : tr("Glyphex is running but closed the connection: %1").arg(socket.errorString());
            return result;
        }
        reader.feed(socket.readAll());
    }
    if (reader.failed()) {
        result.reason = tr("Glyphex is running but its answer is not readable: %1").arg(reader.error());
        return result;
    }
    const LiveLinkMessage::Message reply = reader.takeMessage();
    // Only this answer confirms the hand-over. It means the request was received, not that the
    // files are open yet.
    if (reply.command == LiveLinkMessage::kOpened) {
        result.delivered = true;
        result.maybeDelivered = false;
        return result;
    }
    // A refusal settles that the request was not taken, so the doubt is withdrawn. With any other
    // answer maybeDelivered stays set, and the user is told that the files may still open.
    if (reply.command == LiveLinkMessage::kError) {
        result.maybeDelivered = false;
        result.reason = tr("Glyphex is running but refused the request: %1").arg(reply.message);
    } else {
        result.reason = tr("Glyphex is running but answered \"%1\".").arg(reply.command);
    }
    return result;
}

// Meant for a hand-over that was not delivered: the wording depends on whether the request may
// have arrived, so the user is not told that nothing was opened when that is unknown.
QString GXInstanceServer::handOverFailureMessage(const HandOver& handOver)
{
    if (handOver.maybeDelivered)
        return tr("Glyphex is already running and was sent the files, but did not confirm that it has them. %1 "
                  "They may still open there.")
            .arg(handOver.reason);
    return tr("Glyphex is already running, and the files could not be handed to it. %1 Nothing was opened.")
        .arg(handOver.reason);
}

bool GXInstanceServer::sendToRunningInstance(const QStringList& files, const QList<QUrl>& urls)
{
    return handOverToRunningInstance(files, urls, kConnectMilliseconds).delivered;
}

// Takes the lock first and the socket second, so that of several processes starting together only
// one goes on to listen. AnotherInstance is returned only when the lock is held elsewhere; other
// failures give Unavailable with the reason in error, which may be null.
GXInstanceServer::Claim GXInstanceServer::claim(QString* error)
{
    const auto fail = [error](Claim claim, const QString& message) {
        if (error)
            *error = message;
        return claim;
    };
    const Result<QString> path = socketPath();
    if (!path)
        return fail(Claim::Unavailable, path.error());
    // A lock already held is kept. Opening the file again would give a separate lock owner, and
    // flock would then refuse this process because of its own first descriptor.
    if (m_lockFile < 0) {
        // The lock is the instance's for as long as its process lives; the
        // system drops it with the process, so a crash leaves none behind.
        const QByteArray lockPath = QFile::encodeName(*path + QStringLiteral(".lock"));
        // O_CLOEXEC keeps programs started from here from inheriting the descriptor, which would
        // hold the lock beyond this process's life. O_NOFOLLOW makes the open fail when the name
        // is a link.
        const int descriptor = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor < 0)
            return fail(Claim::Unavailable, tr("The lock file %1 cannot be opened: %2")
                                                .arg(QFile::decodeName(lockPath), QString::fromLocal8Bit(strerror(errno))));
        if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            // Kept at once, since close() may overwrite errno.
            const int reason = errno;
            ::close(descriptor);
            if (reason == EWOULDBLOCK)
                return fail(Claim::AnotherInstance, tr("Another instance holds %1.").arg(QFile::decodeName(lockPath)));
            return fail(Claim::Unavailable, tr("The lock file %1 cannot be locked: %2")
                                                .arg(QFile::decodeName(lockPath), QString::fromLocal8Bit(strerror(reason))));
        }
        m_lockFile = descriptor;
    }
    const Status listening = listen();
    if (!listening)
        return fail(Claim::Unavailable, listening.error());
    return Claim::Instance;
}

Status GXInstanceServer::listen()
{
    const Result<QString> path = socketPath();
    if (!path)
        return Status::failure(path.error());
    // A socket that answers is a running instance's; one nobody answers on
    // is a crashed instance's and is replaced. (Listening with access
    // options would otherwise put a new socket over a running one.) The
    // holder of the instance lock knows no live instance can answer.
    if (m_lockFile < 0) {
        QLocalSocket probe;
        probe.connectToServer(*path);
        if (probe.waitForConnected(kConnectMilliseconds))
            return Status::failure(QStringLiteral("Another instance answers at %1.").arg(*path));
    }
    // Removes a leftover socket file, which is why the probe or the lock has to rule out a live
    // instance first.
    QLocalServer::removeServer(*path);
    m_server = new QLocalServer(this);
    // Limits access to the socket file to this user; newConnection() checks the peer's user id in
    // addition.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(16);
    if (!m_server->listen(*path))
        return Status::failure(m_server->errorString());
    connect(m_server, &QLocalServer::newConnection, this, &GXInstanceServer::newConnection);
    return success();
}

QString GXInstanceServer::serverPath() const
{
    return m_server ? m_server->fullServerName() : QString();
}

// One signal may stand for several waiting connections, so the queue is emptied each time.
void GXInstanceServer::newConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!isPeerSameUser(socket->socketDescriptor())) {
            qCWarning(lcInstance) << "A connection from another user was refused";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* link = new GXLiveLink(socket, this, &m_budget, m_limits.idleMilliseconds);
        ++m_connections;
        // Connected before the limit is tested, so that a refused link is also counted down and
        // deleted. With a limit of 8, the ninth link raises the count to 9, is refused, and its
        // closed() brings the count back to 8.
        connect(link, &GXLiveLink::closed, this, [this](GXLiveLink* closed) {
            --m_connections;
            emit linkClosed(closed);
            closed->deleteLater();
        });
        if (m_connections > m_limits.maxConnections) {
            link->refuse(tr("Too many connections are open (%1); try again later.").arg(m_limits.maxConnections));
            continue;
        }
        // Connected only for links within the limit, so a refused one never reaches handle().
        connect(link, &GXLiveLink::messageReceived, this, &GXInstanceServer::handle);
    }
}

// Runs inside the link's read loop, so anything slow done here holds up the other links too.
void GXInstanceServer::handle(GXLiveLink* link, const LiveLinkMessage::Message& message)
{
    using namespace LiveLinkMessage;
    if (message.command == kOpen) {
        // Answered on receipt: opening may take long, or wait behind an
        // alert, and the launch that sent them must not wait for it. The
        // files are handed on from the event loop, never from inside the
        // socket's handler.
        QCborMap reply;
        reply.insert(kCommand, kOpened);
        link->send(reply);
        QList<QUrl> urls;
        // Strict parsing turns a malformed address into an invalid QUrl, which stays in the list
        // for the receiver of openRequested() to deal with.
        for (const QString& url : message.urls)
            urls.append(QUrl(url, QUrl::StrictMode));
        QMetaObject::invokeMethod(
            this, [this, files = message.files, urls] { emit openRequested(files, urls); }, Qt::QueuedConnection);
    } else if (message.command == kEdit) {
        link->setSource(message.application, message.name);
        emit editRequested(link, message.document);
        // A receiver may have closed the link while handling the request. Otherwise the link now
        // waits for sendEdit(), however long the editing takes, without the idle limit.
        if (!link->isClosed())
            link->setAwaitingEdits(true);
    } else if (message.command == kClose) {
        link->closeLink();
    } else {
        // Covers the commands that only the server sends, such as an opened reply, as well as
        // unknown ones; the peer gets the reason and the link is closed.
        link->refuse(QStringLiteral("The command \"%1\" is not one a client sends.").arg(message.command));
    }
}
