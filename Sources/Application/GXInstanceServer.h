#pragma once

#include "Platform/AppKit/LiveLinkMessage.h"
#include "Platform/Foundation/Result.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QLocalServer;
class QLocalSocket;

// What the connections on the socket may hold together: the bytes of
// messages received in part, counted across all clients.
struct GXLinkBudget
{
    qint64 limit = 0;
    qint64 used = 0;
};

// One live-link client's connection: the design it sent for editing, the
// edits sent back, and the end of the link from either side.
class GXLiveLink : public QObject
{
    Q_OBJECT
public:
    // `budget` (kept by the server, may be null) bounds what all links
    // buffer together; a link that sends nothing for `idleMilliseconds`
    // while it is not waiting for edits (or while a message of its is
    // incomplete) is closed.
    explicit GXLiveLink(QLocalSocket* socket, QObject* parent = nullptr, GXLinkBudget* budget = nullptr,
                        int idleMilliseconds = 0);
    ~GXLiveLink() override;

    bool isClosed() const { return m_closed; }
    // A link whose design is open for editing waits for the edits as long
    // as the person edits: it is not idle while no message of its is in part
    // received.
    void setAwaitingEdits(bool awaiting);
    // The bytes of a message received in part.
    qint64 bufferedBytes() const { return m_reader.bufferedBytes(); }

    QString sourceApplicationName() const { return m_application; }
    QString sourceName() const { return m_name; }
    void setSource(const QString& application, const QString& name);

    void send(const QCborMap& message);
    // The edited design back to the client.
    void sendEdit(const QByteArray& tiff, const QByteArray& pdf, const QByteArray& document);
    // Refuses what the client sent and ends the connection.
    void refuse(const QString& message);
    // Ends the link from this side.
    void closeLink();

signals:
    void messageReceived(GXLiveLink* link, const LiveLinkMessage::Message& message);
    // The client ended the link or the connection broke.
    void closed(GXLiveLink* link);

private:
    void readAvailable();
    void restartIdleTimer();
    // Gives the buffered bytes back to the budget.
    void releaseBuffer();

    QPointer<QLocalSocket> m_socket;
    LiveLinkMessage::Reader m_reader;
    GXLinkBudget* m_budget = nullptr;
    qint64 m_accounted = 0;
    QTimer m_idle;
    QString m_application;
    QString m_name;
    bool m_closed = false;
    bool m_awaitingEdits = false;
};

// The application's per-user local socket: one instance per user (a second
// launch hands its files and links over and exits) and the live-link server
// on the same socket. The socket lives in $XDG_RUNTIME_DIR, or in a private
// folder of the user's (mode 0700) when there is none; peers of another user
// are refused.
//
// The instance is the process that holds the lock file beside the socket
// (an advisory lock the system drops when the process ends): while it
// lives, a later launch only hands over, even when the instance is too busy
// to answer, and never listens itself.
//
// Limits, since every client is outside input (Limits below): at most 32
// connections at once (more are answered with an error and closed); 160 MiB
// of messages received in part, across all clients, which holds two messages
// of the largest size (a live-link design may be as large as the largest
// "doc.thread" the document reader opens, 64 MiB; see LiveLinkMessage.h);
// a client that sends nothing for 30 s is closed, unless its design is open
// for editing and no message of its is incomplete.
class GXInstanceServer : public QObject
{
    Q_OBJECT
public:
    // The setting naming the socket (one plain name); parallel test runs use
    // their own.
    static inline const QString kSocketNameKey = QStringLiteral("GXInstanceSocketName");

    struct Limits
    {
        int maxConnections = 32;
        qint64 maxBufferedBytes = 160LL * 1024 * 1024;
        int idleMilliseconds = 30'000;
    };

    // What a launch found: the instance is this process, another one's, or
    // there is none to be had (no private folder, no lock file).
    enum class Claim { Instance, AnotherInstance, Unavailable };

    // What became of a hand-over.
    struct HandOver
    {
        bool delivered = false;
        // The request went out whole but was not answered as delivered (no
        // answer in time, the connection closed, an answer not understood):
        // the running instance may have it and open the files after all.
        bool maybeDelivered = false;
        // Why not, for a person to read.
        QString reason;
    };

    explicit GXInstanceServer(QObject* parent = nullptr);
    ~GXInstanceServer() override;

    // Where the socket lies; an error when no private folder can be had.
    static Result<QString> socketPath();
    // Hands files and links to the running instance and waits for its
    // answer, which it gives when it has received them (not when they have
    // opened). An instance still starting is waited for up to
    // `waitMilliseconds`.
    static HandOver handOverToRunningInstance(const QStringList& files, const QList<QUrl>& urls,
                                              int waitMilliseconds = 20'000);
    // What a launch whose hand-over was not delivered tells the person: that
    // nothing was opened only when the request never reached the running
    // instance or was refused by it, that the files may still open there
    // when that is not known.
    static QString handOverFailureMessage(const HandOver& handOver);
    // Hands files and links to the running instance; false when none answers.
    static bool sendToRunningInstance(const QStringList& files, const QList<QUrl>& urls);
    // Whether the process at the other end of a connected local socket runs
    // as this user.
    static bool isPeerSameUser(qintptr socketDescriptor);

    // Takes the instance lock and listens: Instance when this process is
    // now the one instance, AnotherInstance when a live process holds the
    // lock, Unavailable (with `error`) when there is no socket to be had.
    Claim claim(QString* error = nullptr);
    // Listens on the socket; a stale socket left by a crashed instance is
    // replaced, one that answers is not.
    Status listen();
    QString serverPath() const;

    void setLimits(const Limits& limits) { m_limits = limits; m_budget.limit = limits.maxBufferedBytes; }
    Limits limits() const { return m_limits; }
    // The connections open now, and the bytes they hold in part.
    int connectionCount() const { return m_connections; }
    qint64 bufferedBytes() const { return m_budget.used; }

signals:
    void openRequested(const QStringList& files, const QList<QUrl>& urls);
    void editRequested(GXLiveLink* link, const QByteArray& document);
    void linkClosed(GXLiveLink* link);

private:
    void newConnection();
    void handle(GXLiveLink* link, const LiveLinkMessage::Message& message);

    QLocalServer* m_server = nullptr;
    Limits m_limits;
    GXLinkBudget m_budget{Limits().maxBufferedBytes, 0};
    int m_connections = 0;
    int m_lockFile = -1;
};
