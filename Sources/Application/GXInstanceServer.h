#pragma once

#include "Platform/AppKit/LiveLinkMessage.h"
#include "Platform/Foundation/Result.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QLocalServer;
class QLocalSocket;

// One live-link client's connection: the design it sent for editing, the
// edits sent back, and the end of the link from either side.
class GXLiveLink : public QObject
{
    Q_OBJECT
public:
    explicit GXLiveLink(QLocalSocket* socket, QObject* parent = nullptr);
    ~GXLiveLink() override;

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

    QPointer<QLocalSocket> m_socket;
    LiveLinkMessage::Reader m_reader;
    QString m_application;
    QString m_name;
    bool m_closed = false;
};

// The application's per-user local socket: one instance per user (a second
// launch hands its files and links over and exits) and the live-link server
// on the same socket. The socket lives in $XDG_RUNTIME_DIR, or in a private
// folder of the user's (mode 0700) when there is none; peers of another user
// are refused.
class GXInstanceServer : public QObject
{
    Q_OBJECT
public:
    // The setting naming the socket (one plain name); parallel test runs use
    // their own.
    static inline const QString kSocketNameKey = QStringLiteral("GXInstanceSocketName");

    explicit GXInstanceServer(QObject* parent = nullptr);
    ~GXInstanceServer() override;

    // Where the socket lies; an error when no private folder can be had.
    static Result<QString> socketPath();
    // Hands files and links to the running instance; false when none answers.
    static bool sendToRunningInstance(const QStringList& files, const QList<QUrl>& urls);
    // Whether the process at the other end of a connected local socket runs
    // as this user.
    static bool isPeerSameUser(qintptr socketDescriptor);

    // Listens on the socket; a stale socket left by a crashed instance is
    // replaced, one that answers is not.
    Status listen();
    QString serverPath() const;

signals:
    void openRequested(const QStringList& files, const QList<QUrl>& urls);
    void editRequested(GXLiveLink* link, const QByteArray& document);
    void linkClosed(GXLiveLink* link);

private:
    void newConnection();
    void handle(GXLiveLink* link, const LiveLinkMessage::Message& message);

    QLocalServer* m_server = nullptr;
};
