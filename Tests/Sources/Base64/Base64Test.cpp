/*
 * Checks the Base64 coder at two levels: the raw encode and decode functions on a pointer with a
 * length, and the DataBase64 wrappers between byte arrays and QString. Tables fix the exact output
 * for chosen inputs, then a round trip covers the lengths from 0 to 200. The tests share no state,
 * so their order does not matter.
 */
#include "Sources/Base64/Base64.h"
#include "Sources/Base64/DataBase64.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

TEST(Base64, EncodesInLinesOf64Characters)
{
    struct Case {
        QByteArray bytes;
        QByteArray text;
    };
    // 48 bytes are 16 groups of three, so they fill one line of 64 characters; 0xff throughout
    // makes each 6-bit value 63, the slash. A full line gets no break after it: the break comes
    // only with a 49th byte.
    const QByteArray line48(48, '\xff');
    const QByteArray line64(64, '/');
    const std::vector<Case> cases = {
        {"", ""},
        {"abc", "YWJj"},
        {"ab", "YWI="},
        {"a", "YQ=="},
        {QByteArray("\x00\x10\x83", 3), "ABCD"},
        {line48, line64},
        {line48 + "\xff", line64 + "\r\n/w=="},
        {line48 + line48, line64 + "\r\n" + line64},
        {line48 + line48 + "abc", line64 + "\r\n" + line64 + "\r\nYWJj"},
    };
    for (const Case& c : cases) {
        const std::optional<QByteArray> lines = NewBase64Encode(c.bytes.constData(), c.bytes.size(), true);
        // Empty input must give an empty text, not an empty optional.
        ASSERT_TRUE(lines);
        EXPECT_EQ(*lines, c.text) << c.bytes.toHex().toStdString();
        EXPECT_EQ(DataBase64::base64EncodedString(c.bytes), QString::fromLatin1(c.text));
        // Without lines, the same characters in one run.
        const std::optional<QByteArray> run = NewBase64Encode(c.bytes.constData(), c.bytes.size(), false);
        ASSERT_TRUE(run);
        EXPECT_EQ(*run, QByteArray(c.text).replace("\r\n", ""));
    }
}

TEST(Base64, DecodesSkippingEverythingOutsideTheAlphabet)
{
    struct Case {
        QByteArray text;
        QByteArray bytes;
    };
    // A lone Y carries 6 bits, too few for a byte, so it gives nothing. With its padding skipped,
    // YQ==YWJj reads as YQYW, giving 61 06 16, then a short group Jj, giving 26.
    const std::vector<Case> cases = {
        {"YWJj", "abc"},
        {"YWI=", "ab"},
        {"YQ==", "a"},
        {"YWJj==", "abc"},
        {"YWI", "ab"},
        {"YQ", "a"},
        {"Y", ""},
        {"", ""},
        {"====", ""},
        {" Y W\tJ\nj ", "abc"},
        {"YW\r\nJj\r\n", "abc"},
        {"Y!W@J#j$", "abc"},
        // Padding in the middle is skipped like any other byte.
        {"YQ==YWJj", QByteArray::fromHex("61061626")},
        {QByteArray("YW\0Jj", 5), "abc"},
        {"\xff\x80YWJj", "abc"},
        {"AAAA", QByteArray(3, '\0')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NewBase64Decode(c.text.constData(), c.text.size()), c.bytes) << c.text.toStdString();
    }
    // A length of -1 reads up to the zero byte.
    EXPECT_EQ(NewBase64Decode("YWJjZA==", -1), "abcd");
    EXPECT_EQ(NewBase64Decode(nullptr, -1), QByteArray());
}

TEST(Base64, LineBrokenTextDecodesTheSameWithOrWithoutATrailingBreak)
{
    // 200 bytes make four full lines of 48 and a rest of 8, so the text has breaks inside it but
    // none at its end.
    QByteArray bytes(200, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 37 + 11);
    const QString text = DataBase64::base64EncodedString(bytes);
    ASSERT_TRUE(text.contains("\r\n"));
    EXPECT_EQ(DataBase64::dataFromBase64String(text), bytes);
    EXPECT_EQ(DataBase64::dataFromBase64String(text + "\r\n"), bytes);
}

TEST(Base64, RoundTripsEveryLength)
{
    // The fixed seed repeats the same bytes in each run, so a failing length can be reproduced.
    QRandomGenerator random(1234);
    for (int length = 0; length <= 200; ++length) {
        QByteArray bytes(length, Qt::Uninitialized);
        for (char& b : bytes)
            b = char(random.bounded(256));
        for (const bool lines : {false, true}) {
            const std::optional<QByteArray> text = NewBase64Encode(bytes.constData(), bytes.size(), lines);
            ASSERT_TRUE(text);
            EXPECT_EQ(NewBase64Decode(text->constData(), text->size()), bytes) << length;
            // Matches the common coder where no line breaks are involved.
            if (!lines) {
                EXPECT_EQ(*text, bytes.toBase64());
            }
        }
    }
}

TEST(Base64, NonAsciiStringsDecodeToNothing)
{
    EXPECT_EQ(DataBase64::dataFromBase64String("YWJj"), "abc");
    // One character outside ASCII voids the whole string, whereas the raw decoder skips stray
    // bytes such as 0xff.
    EXPECT_EQ(DataBase64::dataFromBase64String(QString::fromUtf8("YWJjé")), QByteArray());
    EXPECT_EQ(DataBase64::dataFromBase64String(QString::fromUtf8("€YWJj")), QByteArray());
}

TEST(Base64, RefusesALengthWhoseTextCannotExist)
{
    const char byte = 'x';
    // Four characters for every three bytes would overflow qsizetype. The refusal has to come
    // before any reading, as only one byte is really there.
    EXPECT_FALSE(NewBase64Encode(&byte, std::numeric_limits<qsizetype>::max(), true));
}
