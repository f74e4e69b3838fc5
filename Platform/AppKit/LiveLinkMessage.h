#pragma once

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QCborMap>
#include <QString>
#include <QStringList>

#include <deque>

// The messages that pass over the application's local socket: a second
// launch handing over its files and links, and live-link clients (any
// program of the same user) that send a design for editing and receive the
// edited one back.
//
// Wire format, documented for client writers: each message is
//   4 bytes  "GXL1"
//   4 bytes  payload length, big-endian, 1 .. kMaxMessageBytes
//   payload  one CBOR map (RFC 8949) with a text "command" and its fields:
//
//   client -> application
//     "open"   "files": array of text (paths), "urls": array of text
//     "edit"   "application": text, "name": text, "document": bytes (the
//              "doc.thread" archive of the design)
//     "close"  the client ends its link; the design stays open, unlinked
//   application -> client
//     "opened" the design is open for editing
//     "edited" "tiff", "pdf": bytes (the picture), "document": bytes (archive)
//     "error"  "message": text; the application closes the connection
//
// Everything in a message is outside input: the reader bounds sizes and
// checks kinds, and documents go through the document reader's own checks.
namespace LiveLinkMessage {

inline constexpr char kMagic[4] = {'G', 'X', 'L', '1'};
inline constexpr qsizetype kHeaderBytes = 8;
// Large enough for an "edit" of the largest design the document reader opens
// (a "doc.thread" archive of 64 MiB) with its other fields, small enough to
// refuse a length that would exhaust memory. The application also bounds
// what all its clients hold at once and closes clients that stall; see
// GXInstanceServer.
inline constexpr qint64 kMaxMessageBytes = 64 * 1024 * 1024 + 64 * 1024;
inline constexpr qsizetype kMaxListEntries = 1000;
inline constexpr qsizetype kMaxTextLength = 4096;

inline const QString kCommand = QStringLiteral("command");
inline const QString kOpen = QStringLiteral("open");
inline const QString kEdit = QStringLiteral("edit");
inline const QString kClose = QStringLiteral("close");
inline const QString kOpened = QStringLiteral("opened");
inline const QString kEdited = QStringLiteral("edited");
inline const QString kError = QStringLiteral("error");

// One message as bytes on the wire.
QByteArray encode(const QCborMap& message);

// A checked message: its command is one of the known ones and its fields
// have their kinds and sizes. Fields a command does not use are ignored.
struct Message
{
    QString command;
    QStringList files;
    QStringList urls;
    QString application;
    QString name;
    QByteArray document;
    QByteArray tiff;
    QByteArray pdf;
    QString message;
};
Result<Message> parse(const QByteArray& payload);

// Splits a stream into messages. Feed it what arrives; take the messages
// out. The first malformed frame stops it for good (the connection is then
// closed): a peer that broke the framing cannot be resynchronised.
class Reader
{
public:
    void feed(const QByteArray& bytes);
    bool hasMessage() const { return !m_messages.empty(); }
    Message takeMessage();
    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }
    // The bytes of a message not yet complete (none once it failed).
    qint64 bufferedBytes() const { return m_buffer.size(); }

private:
    void fail(const QString& error);

    QByteArray m_buffer;
    std::deque<Message> m_messages;
    QString m_error;
};

} // namespace LiveLinkMessage
