#include "Sources/Application/GXInstanceServer.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QCborArray>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcInstance, "glyphex.application.link")

namespace {

constexpr int kConnectMilliseconds = 1000;
constexpr int kReplyMilliseconds = 5000;
// sun_path holds 108 bytes with its terminator.
constexpr qsizetype kMaxSocketPath = 100;

QString defaultSocketName()
{
    return QStringLiteral("glyphex-%1").arg(getuid());
}

bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name.size() <= 64 && !name.contains(QLatin1Char('/'))
           && name != QLatin1String(".") && name != QLatin1String("..");
}

// A folder only this user can enter: a real folder (no link), owned by the
// user, with no rights for group or others.
bool isPrivateFolder(const QString& path)
{
    struct stat info {};
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 077) == 0;
}

} // namespace

// ---- Link ------------------------------------------------------------------------

GXLiveLink::GXLiveLink(QLocalSocket* socket, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
{
    socket->setParent(this);
    connect(socket, &QLocalSocket::readyRead, this, &GXLiveLink::readAvailable);
    connect(socket, &QLocalSocket::disconnected, this, [this] {
        if (!m_closed) {
            m_closed = true;
            emit closed(this);
        }
    });
}

GXLiveLink::~GXLiveLink() = default;

void GXLiveLink::setSource(const QString& application, const QString& name)
{
    m_application = application;
    m_name = name;
}

void GXLiveLink::readAvailable()
{
    if (!m_socket)
        return;
    m_reader.feed(m_socket->readAll());
    while (m_reader.hasMessage())
        emit messageReceived(this, m_reader.takeMessage());
    if (m_reader.failed())
        refuse(m_reader.error());
}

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
    m_closed = true;
    if (m_socket) {
        m_socket->flush();
        m_socket->disconnectFromServer();
    }
    emit closed(this);
}

// ---- Server ----------------------------------------------------------------------

GXInstanceServer::GXInstanceServer(QObject* parent)
    : QObject(parent)
{
}

GXInstanceServer::~GXInstanceServer()
{
    if (m_server)
        m_server->close();
}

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

bool GXInstanceServer::isPeerSameUser(qintptr socketDescriptor)
{
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return length == sizeof(credentials) && credentials.uid == getuid();
}

bool GXInstanceServer::sendToRunningInstance(const QStringList& files, const QList<QUrl>& urls)
{
    const Result<QString> path = socketPath();
    if (!path)
        return false;
    QLocalSocket socket;
    socket.connectToServer(*path);
    if (!socket.waitForConnected(kConnectMilliseconds))
        return false;
    // The running instance must be this user's too.
    if (!isPeerSameUser(socket.socketDescriptor())) {
        qCWarning(lcInstance) << "The process at" << *path << "is not this user's; not handing files to it";
        return false;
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
    if (!socket.waitForBytesWritten(kReplyMilliseconds))
        return false;
    LiveLinkMessage::Reader reader;
    while (!reader.hasMessage() && !reader.failed()) {
        if (!socket.waitForReadyRead(kReplyMilliseconds))
            return false;
        reader.feed(socket.readAll());
    }
    return reader.hasMessage() && reader.takeMessage().command == LiveLinkMessage::kOpened;
}

Status GXInstanceServer::listen()
{
    const Result<QString> path = socketPath();
    if (!path)
        return Status::failure(path.error());
    // A socket that answers is a running instance's; one nobody answers on
    // is a crashed instance's and is replaced. (Listening with access
    // options would otherwise put a new socket over a running one.)
    {
        QLocalSocket probe;
        probe.connectToServer(*path);
        if (probe.waitForConnected(kConnectMilliseconds))
            return Status::failure(QStringLiteral("Another instance answers at %1.").arg(*path));
    }
    QLocalServer::removeServer(*path);
    m_server = new QLocalServer(this);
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

void GXInstanceServer::newConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!isPeerSameUser(socket->socketDescriptor())) {
            qCWarning(lcInstance) << "A connection from another user was refused";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* link = new GXLiveLink(socket, this);
        connect(link, &GXLiveLink::messageReceived, this, &GXInstanceServer::handle);
        connect(link, &GXLiveLink::closed, this, [this](GXLiveLink* closed) {
            emit linkClosed(closed);
            closed->deleteLater();
        });
    }
}

void GXInstanceServer::handle(GXLiveLink* link, const LiveLinkMessage::Message& message)
{
    using namespace LiveLinkMessage;
    if (message.command == kOpen) {
        QList<QUrl> urls;
        for (const QString& url : message.urls)
            urls.append(QUrl(url, QUrl::StrictMode));
        emit openRequested(message.files, urls);
        QCborMap reply;
        reply.insert(kCommand, kOpened);
        link->send(reply);
    } else if (message.command == kEdit) {
        link->setSource(message.application, message.name);
        emit editRequested(link, message.document);
    } else if (message.command == kClose) {
        link->closeLink();
    } else {
        link->refuse(QStringLiteral("The command \"%1\" is not one a client sends.").arg(message.command));
    }
}
