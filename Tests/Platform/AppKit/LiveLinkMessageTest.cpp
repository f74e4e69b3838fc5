// The local socket's messages: framing, limits and field checks.
#include "Platform/AppKit/LiveLinkMessage.h"

#include <QCborArray>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace LiveLinkMessage;

namespace {

// The length is separate from the payload so that a test can claim a size the bytes don't have,
// such as kMaxMessageBytes + 1 with nothing behind it. It is written big-endian after the four
// magic bytes.
QByteArray frame(const QByteArray& payload, quint32 length)
{
    QByteArray out(kMagic, 4);
    char bytes[4];
    qToBigEndian(length, bytes);
    out.append(bytes, 4);
    return out + payload;
}

QCborMap command(const QString& name)
{
    QCborMap map;
    map.insert(kCommand, name);
    return map;
}

} // namespace

TEST(LiveLinkMessage, MessagesSurviveAnySplitOfTheStream)
{
    QCborMap open = command(kOpen);
    open.insert(QStringLiteral("files"), QCborArray{QStringLiteral("/tmp/a.gyx4")});
    open.insert(QStringLiteral("urls"), QCborArray{QStringLiteral("glyphex:designGallery?display=yes")});
    QCborMap edit = command(kEdit);
    edit.insert(QStringLiteral("application"), QStringLiteral("Writer"));
    edit.insert(QStringLiteral("document"), QByteArray("<plist/>"));
    const QByteArray stream = encode(open) + encode(edit) + encode(command(kClose));

    // Feeding one byte at a time puts a split at every position, inside the magic, the length and
    // the payload as well as between messages. The three messages then have to queue up and come
    // out in the order they were encoded.
    Reader reader;
    for (char byte : stream)
        reader.feed(QByteArray(1, byte));
    ASSERT_FALSE(reader.failed()) << reader.error().toStdString();
    Message first = reader.takeMessage();
    EXPECT_EQ(first.command, kOpen);
    EXPECT_EQ(first.files, QStringList{QStringLiteral("/tmp/a.gyx4")});
    EXPECT_EQ(first.urls.size(), 1);
    Message second = reader.takeMessage();
    EXPECT_EQ(second.command, kEdit);
    EXPECT_EQ(second.application, QStringLiteral("Writer"));
    EXPECT_EQ(second.document, QByteArray("<plist/>"));
    EXPECT_EQ(reader.takeMessage().command, kClose);
    EXPECT_FALSE(reader.hasMessage());
}

TEST(LiveLinkMessage, BadFramesStopTheReader)
{
    QCborMap noDocument = command(kEdit);
    QCborMap wrongKind = command(kOpen);
    wrongKind.insert(QStringLiteral("files"), QStringLiteral("not a list"));
    QCborMap listOfNumbers = command(kOpen);
    listOfNumbers.insert(QStringLiteral("files"), QCborArray{1, 2});
    // The rows go from the outside in: wrong magic, a length of zero, a length one over the limit,
    // bytes that aren't CBOR, then well-framed CBOR that breaks a rule about the fields. The last
    // row is valid CBOR whose top level is a number, not a map.
    const QByteArray cases[] = {
        QByteArray("GET / HTTP/1.1\r\n\r\n"),
        frame({}, 0),
        frame({}, quint32(kMaxMessageBytes + 1)),
        frame(QByteArray("\xff\xff\xff"), 3),
        encode(QCborMap{{QStringLiteral("nothing"), 1}}),
        encode(command(QStringLiteral("run"))),
        encode(noDocument),
        encode(wrongKind),
        encode(listOfNumbers),
        frame(QCborValue(42).toCbor(), quint32(QCborValue(42).toCbor().size())),
    };
    for (const QByteArray& bytes : cases) {
        Reader reader;
        // A valid "close" follows each bad frame, so a reader that skipped the bad bytes and
        // picked up again would show a message here.
        reader.feed(bytes + encode(command(kClose)));
        EXPECT_TRUE(reader.failed()) << bytes.toHex().left(40).toStdString();
        EXPECT_FALSE(reader.hasMessage());
        // Nothing after the failure is read.
        reader.feed(encode(command(kClose)));
        EXPECT_FALSE(reader.hasMessage());
    }
}

// An "edit" of the largest archive the document reader opens fits a
// message; what the reader holds is the part of a message not yet
// complete, and nothing once it is.
TEST(LiveLinkMessage, TheReaderHoldsOnlyWhatIsIncomplete)
{
    QCborMap edit = command(kEdit);
    edit.insert(QStringLiteral("application"), QStringLiteral("Writer"));
    edit.insert(QStringLiteral("name"), QStringLiteral("Cover"));
    edit.insert(QStringLiteral("document"), QByteArray(64 * 1024 * 1024, 'x'));
    // The six extra bytes end inside the next message's eight-byte header, after the magic and two
    // bytes of the length, so they can't be judged yet and must stay buffered.
    const QByteArray stream = encode(edit) + encode(command(kClose)).left(6);

    Reader reader;
    reader.feed(stream.left(1000));
    EXPECT_EQ(reader.bufferedBytes(), 1000);
    reader.feed(stream.mid(1000));
    ASSERT_FALSE(reader.failed()) << reader.error().toStdString();
    ASSERT_TRUE(reader.hasMessage());
    EXPECT_EQ(reader.takeMessage().document.size(), 64 * 1024 * 1024);
    EXPECT_EQ(reader.bufferedBytes(), 6);
}
