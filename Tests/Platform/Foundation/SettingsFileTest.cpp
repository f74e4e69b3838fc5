/*
 * Checks that SettingsFile::read and SettingsFile::write agree with QSettings' IniFormat in both
 * directions. One map of awkward values goes through Qt's writer into read, and through write into
 * Qt's reader, and expectSameValues compares the results by key, type and value. Hand-written text
 * is parsed by both and must give one answer. Further tests cover input that read must refuse with
 * a message, values that write must refuse, and maps that must survive a write followed by a read.
 */
#include "Platform/Foundation/SettingsFile.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray everySettingsByte()
{
    QByteArray bytes;
    // The counter is an int because a char type would wrap before reaching 256 and the loop would
    // not end.
    for (int i = 0; i < 256; ++i)
        bytes += char(i);
    return bytes;
}

// Values of every kind the file holds, with the characters that need
// escapes, quotes or the '@' rules.
QSettings::SettingsMap awkwardValues()
{
    QSettings::SettingsMap map;
    map.insert("GXPlain", QString("plain"));
    map.insert("GXEmpty", QString(""));
    map.insert("GXBlanks", QString("  blanks around  "));
    map.insert("GXPunctuation", QString("a, b; c = d [e] #f"));
    map.insert("GXEscapes", QString("quote \" backslash \\ line\nbreak\ttab\rreturn \x01\x1f\x7f"));
    map.insert("GXAt", QString("@at the start"));
    map.insert("GXAtAt", QString("@@two"));
    map.insert("GXLooksLikeData", QString("@ByteArray(not data)"));
    // The length 18 counts the NUL; without it the text would end after "nul".
    map.insert("GXNul", QString::fromUtf8("nul\0 1 then digits", 18));
    map.insert("GXUnicode", QString::fromUtf8("Ünïcødé 日本 🎨"));
    map.insert("GXData", everySettingsByte());
    map.insert("GXStoredForm", QByteArray("gxvalue1:{\"array\":[{\"string\":\"a, \\\"b\\\"\"}]}"));
    // The type counts here: an empty byte array must come back as bytes, not as empty text.
    map.insert("GXEmptyData", QByteArray());
    // Joined with bare commas, the comma in "b, c", the blanks of " d " and the empty last element
    // would be lost.
    map.insert("GXList", QStringList{"a", "b, c", " d ", "@e", ""});
    map.insert("with space=and%", QString("key escapes"));
    map.insert("Ünï", QString("non-ASCII key"));
    map.insert("Recent/Folder", QString("a second section"));
    // QSettings files keys without a section under [General], so a real group of that name must
    // stay apart from them.
    map.insert("General/x", QString("a section named General"));
    return map;
}

void expectSameValues(const QSettings::SettingsMap& actual, const QSettings::SettingsMap& expected)
{
    // The loop below walks expected only, so this line is what catches extra keys in actual.
    EXPECT_EQ(actual.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(actual.value(it.key()).metaType(), it.value().metaType());
        EXPECT_EQ(actual.value(it.key()), it.value());
    }
}

QSettings::SettingsMap readWithQt(const QString& path)
{
    QSettings settings(path, QSettings::IniFormat);
    QSettings::SettingsMap map;
    // allKeys gives full keys with their group, such as "Recent/Folder", the same flat form that
    // read returns.
    for (const QString& key : settings.allKeys())
        map.insert(key, settings.value(key));
    return map;
}

} // namespace

// Files written by Qt's own settings (as earlier builds wrote them) read to
// the values Qt reads, and the files written here read in Qt to the same.
TEST(SettingsFile, ReadsAndWritesTheTextQtsSettingsUse)
{
    QTemporaryDir folder;
    const QString byQt = folder.filePath("qt.conf");
    {
        // QSettings writes pending changes when it is destroyed, so the inner scope makes the file
        // complete before it is opened below.
        QSettings settings(byQt, QSettings::IniFormat);
        const QSettings::SettingsMap values = awkwardValues();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
    }
    QFile qtFile(byQt);
    ASSERT_TRUE(qtFile.open(QIODevice::ReadOnly));
    const Result<QSettings::SettingsMap> read = SettingsFile::read(qtFile.readAll());
    ASSERT_TRUE(read) << read.error().toStdString();
    // Compared with Qt's reading and then with the stored values, so a change made by Qt's own
    // round trip would show too.
    expectSameValues(*read, readWithQt(byQt));
    expectSameValues(*read, awkwardValues());

    const Result<QByteArray> written = SettingsFile::write(awkwardValues());
    ASSERT_TRUE(written) << written.error().toStdString();
    const QString ours = folder.filePath("ours.conf");
    QFile ourFile(ours);
    ASSERT_TRUE(ourFile.open(QIODevice::WriteOnly));
    ourFile.write(*written);
    // Closing flushes the buffered bytes, which readWithQt needs because it opens the path anew.
    ourFile.close();
    expectSameValues(readWithQt(ours), awkwardValues());
    expectSameValues(SettingsFile::read(*written).valueOr({}), awkwardValues());
}

TEST(SettingsFile, HandWrittenFilesReadAsQtReadsThem)
{
    const QByteArray text = "\xEF\xBB\xBF; a comment\n"
                            "# another\n"
                            "[General]\r\n"
                            "  GXSpaced  =   value with blanks   \r\n"
                            "GXQuoted=\"  kept  \", next\n"
                            "GXHex=\\x41\\102C\n"
                            "GXContinued=first \\\n"
                            "second\n"
                            "GXInvalid=@Invalid()\n"
                            "no setting on this line\n"
                            "[Other]\n"
                            "Key\\Sub=1\n";
    const Result<QSettings::SettingsMap> read = SettingsFile::read(text);
    ASSERT_TRUE(read) << read.error().toStdString();
    QTemporaryDir folder;
    QFile file(folder.filePath("hand.conf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    // This also covers keys without a check of their own below, such as GXContinued with its line
    // continued by a backslash.
    expectSameValues(*read, readWithQt(file.fileName()));
    EXPECT_EQ(read->value("GXSpaced"), QVariant("value with blanks"));
    EXPECT_EQ(read->value("GXQuoted"), QVariant(QStringList{"  kept  ", "next"}));
    // Hex 41 is A, octal 102 is 64 + 2 = 66 and so B, and the C stands as it is.
    EXPECT_EQ(read->value("GXHex"), QVariant("ABC"));
    // A backslash in a key separates groups as a slash does.
    EXPECT_EQ(read->value("Other/Key/Sub"), QVariant("1"));
    // value() is invalid for a missing key as well, so contains is what shows that the entry
    // exists.
    EXPECT_TRUE(read->contains("GXInvalid"));
    EXPECT_FALSE(read->value("GXInvalid").isValid());
}

// What the settings store cannot have written is refused as a whole,
// before anything is allocated for it.
TEST(SettingsFile, RefusesFilesTheStoreCannotHaveWritten)
{
    // In the first two cases the last four bytes declare a size, high byte first: ff ff ff f0 is
    // 4,294,967,280 elements and 7f ff ff fe is 2,147,483,646 bytes, with no data behind them. The
    // explicit lengths of the byte arrays keep the NUL bytes, at which a plain literal would end.
    const struct
    {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"a list of 4 billion elements", "[General]\nGXKey=@Variant(\\0\\0\\0\\t\\xff\\xff\\xff\\xf0)\n"},
        {"a string of 2 GB", "[General]\nGXKey=@Variant(\\0\\0\\0\\n\\x7f\\xff\\xff\\xfe)\n"},
        {"a list element of another kind", "[General]\nGXKey=a, @Variant(\\0\\0\\0\\x1)\n"},
        {"a date", "[General]\nGXKey=@DateTime(\\0\\0\\0\\x10)\n"},
        {"a rectangle", "[General]\nGXKey=@Rect(0 0 10 10)\n"},
        {"data cut short", "[General]\nGXKey=@ByteArray(gxvalue1:{\"bool\":tr"},
        {"a quote left open", "[General]\nGXKey=\"@ByteArray(gxvalue1:{\\\"bool\\\":tr"},
        {"text cut short", "[General]\nGXKey=@String(abc"},
        {"data above 0xFF", "[General]\nGXKey=@ByteArray(\\x100)\n"},
        {"a section header cut short", "[Gene"},
        {"binary junk", QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\0", 12)},
        {"a NUL byte", QByteArray("[General]\nGXKey=a\0b\n", 20)},
        {"text that is not UTF-8", "[General]\nGXKey=\xff\xfe\n"},
        {"a file too large", QByteArray(SettingsFile::kMaxFileBytes + 1, ';')},
        {"a list too long", "[General]\nGXKey=" + QByteArray(SettingsFile::kMaxListElements + 1, ',') + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<QSettings::SettingsMap> read = SettingsFile::read(c.text);
        EXPECT_FALSE(read);
        EXPECT_FALSE(read.error().isEmpty());
    }
}

TEST(SettingsFile, WritesOnlyTheKindsItReads)
{
    // An int is no kind the file holds, and one such element, here 2.5, refuses the whole list.
    // Text and bytes may share a list.
    EXPECT_FALSE(SettingsFile::write({{"GXKey", QVariant(3)}}));
    EXPECT_FALSE(SettingsFile::write({{"GXKey", QVariantList{QString("a"), 2.5}}}));
    EXPECT_TRUE(SettingsFile::write({{"GXKey", QVariantList{QString("a"), QByteArray("b")}}}));
}

// Whatever the reader accepts, the writer writes so that it reads back the
// same, a byte-order mark at the start of a value included.
TEST(SettingsFile, WhatItReadsWritesAndReadsBackTheSame)
{
    QSettings::SettingsMap map;
    map.insert("GXMark", QString::fromUtf8("\xEF\xBB\xBFx"));
    // The literal is split because a hex escape takes in every hex digit that follows, and b is
    // one.
    map.insert("GXMarkInside", QString::fromUtf8("a\xEF\xBB\xBF" "b"));
    map.insert("GXList", QStringList{QString::fromUtf8("\xEF\xBB\xBF" "a"), "b"});
    // The x keeps the two surrogates from forming a pair. Alone they have no UTF-8 encoding, so
    // the writer needs another form for them.
    map.insert("GXSurrogates", QString(QChar(0xD800)) + QStringLiteral("x") + QString(QChar(0xDC00)));
    // QSettings normalises slashes at the ends of a key, so these keys are checked through
    // SettingsFile alone.
    map.insert("/leading", QString("slash"));
    map.insert("trailing/", QString("slash"));
    map.insert("GENERAL/x", QString("section"));
    const Result<QByteArray> written = SettingsFile::write(map);
    ASSERT_TRUE(written);
    expectSameValues(SettingsFile::read(*written).valueOr({}), map);

    // A key that decodes to nothing (a byte-order mark alone) is no setting.
    const Result<QSettings::SettingsMap> markKey = SettingsFile::read("A]\n\xEF\xBB\xBF=@K)\t");
    ASSERT_TRUE(markKey);
    EXPECT_TRUE(markKey->isEmpty());
}
