/*
 * Turns messages into framed CBOR bytes and turns a received byte stream back into checked
 * messages. Outgoing maps go through encode. Incoming chunks go to Reader::feed, which gathers
 * them in a buffer, cuts out each complete frame, passes its payload to parse and queues the
 * result for takeMessage. Parse reads the command first, because the command decides which fields
 * are looked up and which of them must be present. Errors travel as text, and an empty text means
 * success throughout.
 */
#include "Platform/AppKit/LiveLinkMessage.h"

#include <QCborArray>
#include <QCborValue>
#include <QStringList>
#include <QtEndian>

#include <cstring>

namespace LiveLinkMessage {

namespace {

// An absent optional field comes back as an empty string, so callers can't tell it from one sent
// empty. A CBOR null counts as present and fails the text check, as does a required field that is
// absent. The size limit counts UTF-16 units, not bytes.
Result<QString> textField(const QCborMap& map, const QString& key, bool required)
{
    const QCborValue value = map.value(key);
    if (value.isUndefined() && !required)
        return QString();
    if (!value.isString())
        return Result<QString>::failure(QStringLiteral("The field \"%1\" must be text.").arg(key));
    QString text = value.toString();
    if (text.size() > kMaxTextLength)
        return Result<QString>::failure(QStringLiteral("The field \"%1\" is too long.").arg(key));
    return text;
}

// An absent list is an empty one, and a single bad entry rejects the whole list.
Result<QStringList> textList(const QCborMap& map, const QString& key)
{
    const QCborValue value = map.value(key);
    if (value.isUndefined())
        return QStringList();
    if (!value.isArray())
        return Result<QStringList>::failure(QStringLiteral("The field \"%1\" must be a list.").arg(key));
    const QCborArray array = value.toArray();
    if (array.size() > kMaxListEntries)
        return Result<QStringList>::failure(QStringLiteral("The list \"%1\" is too long.").arg(key));
    QStringList out;
    for (const QCborValue& entry : array) {
        if (!entry.isString() || entry.toString().size() > kMaxTextLength)
            return Result<QStringList>::failure(QStringLiteral("The list \"%1\" holds a bad entry.").arg(key));
        out.append(entry.toString());
    }
    return out;
}

// Sets no size limit of its own; for messages from a stream, the frame limit in Reader::feed
// bounds it. An empty byte string passes even when the field is required.
Result<QByteArray> bytesField(const QCborMap& map, const QString& key, bool required)
{
    const QCborValue value = map.value(key);
    if (value.isUndefined() && !required)
        return QByteArray();
    if (!value.isByteArray())
        return Result<QByteArray>::failure(QStringLiteral("The field \"%1\" must be bytes.").arg(key));
    return value.toByteArray();
}

} // namespace

QByteArray encode(const QCborMap& message)
{
    const QByteArray payload = message.toCborValue().toCbor();
    // The size is given because kMagic has no terminating zero.
    QByteArray out(kMagic, 4);
    char length[4];
    qToBigEndian(quint32(payload.size()), length);
    out.append(length, 4);
    out.append(payload);
    return out;
}

Result<Message> parse(const QByteArray& payload)
{
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(payload, &error);
    if (error.error != QCborError::NoError)
        return Result<Message>::failure(QStringLiteral("The message is not readable: %1").arg(error.errorString()));
    if (!value.isMap())
        return Result<Message>::failure(QStringLiteral("The message is not a map."));
    const QCborMap map = value.toMap();
    Message message;
    const Result<QString> command = textField(map, kCommand, true);
    if (!command)
        return Result<Message>::failure(command.error());
    message.command = *command;

    // Stores a good result in its target and returns an empty string, or returns the error and
    // leaves the target alone. The first failure skips the fields after it.
    auto take = [](auto result, auto& into) -> QString {
        if (!result)
            return result.error();
        into = *result;
        return {};
    };
    QString failure;
    if (message.command == kOpen) {
        if (failure.isEmpty())
            failure = take(textList(map, QStringLiteral("files")), message.files);
        if (failure.isEmpty())
            failure = take(textList(map, QStringLiteral("urls")), message.urls);
    } else if (message.command == kEdit) {
        failure = take(textField(map, QStringLiteral("application"), false), message.application);
        if (failure.isEmpty())
            failure = take(textField(map, QStringLiteral("name"), false), message.name);
        if (failure.isEmpty())
            failure = take(bytesField(map, QStringLiteral("document"), true), message.document);
    } else if (message.command == kEdited) {
        failure = take(bytesField(map, QStringLiteral("tiff"), false), message.tiff);
        if (failure.isEmpty())
            failure = take(bytesField(map, QStringLiteral("pdf"), false), message.pdf);
        if (failure.isEmpty())
            failure = take(bytesField(map, QStringLiteral("document"), false), message.document);
    } else if (message.command == kError) {
        failure = take(textField(map, QStringLiteral("message"), false), message.message);
    } else if (message.command != kClose && message.command != kOpened) {
        // The command may be up to kMaxTextLength long, so only its start is quoted.
        failure = QStringLiteral("The command \"%1\" is not known.").arg(message.command.left(64));
    }
    if (!failure.isEmpty())
        return Result<Message>::failure(failure);
    return message;
}

// Messages already queued stay available. The error must not be empty, since failed() tests just
// that.
void Reader::fail(const QString& error)
{
    m_error = error;
    m_buffer.clear();
}

void Reader::feed(const QByteArray& bytes)
{
    if (failed())
        return;
    m_buffer.append(bytes);
    // The buffer is shrunk only after a message has left it, so one still arriving keeps its room.
    bool tookMessage = false;
    while (m_buffer.size() >= kHeaderBytes) {
        if (std::memcmp(m_buffer.constData(), kMagic, 4) != 0) {
            fail(QStringLiteral("The stream is not a Glyphex link."));
            return;
        }
        const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + 4);
        // Checked before waiting for the payload, so an oversized length is refused from the
        // header alone.
        if (length == 0 || qint64(length) > kMaxMessageBytes) {
            fail(QStringLiteral("A message of %1 bytes is refused.").arg(length));
            return;
        }
        // With 30 bytes buffered and payloads of 12, the first frame takes 20; the 10 left hold a
        // header but not its payload, so they wait for the next feed.
        if (m_buffer.size() < kHeaderBytes + qsizetype(length))
            break;
        const QByteArray payload = m_buffer.mid(kHeaderBytes, length);
        m_buffer.remove(0, kHeaderBytes + length);
        Result<Message> message = parse(payload);
        if (!message) {
            fail(message.error());
            return;
        }
        m_messages.push_back(std::move(message).value());
        tookMessage = true;
    }
    // A large message taken out leaves its room behind; what stays is small.
    if (tookMessage && m_buffer.capacity() > 2 * m_buffer.size() + 64 * 1024)
        m_buffer = QByteArray(m_buffer.constData(), m_buffer.size());
}

// Gives messages in order of arrival. Call only while hasMessage() is true, as the queue must not
// be empty.
Message Reader::takeMessage()
{
    Message message = std::move(m_messages.front());
    m_messages.pop_front();
    return message;
}

} // namespace LiveLinkMessage
