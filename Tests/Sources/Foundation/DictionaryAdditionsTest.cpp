/*
 * Runs the property list reader, the merge and the delta of DictionaryAdditions against small
 * inputs. In the reader tests a body usually passes through plist(), which wraps it in a document,
 * and then read(), which stores the text in a temporary file and hands its path to the reader. The
 * Result that comes back is tested for success before it is dereferenced. The later tests need no
 * files and work on maps built in memory. Case names are attached to the assertions so that a
 * failing table row can be found.
 */
#include "Sources/Foundation/DictionaryAdditions.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Property lists are written in the test: each case is a small XML text
// exercising one rule of the tolerant reader.
class TolerantReader : public ::testing::Test
{
protected:
    // The counter gives each call a new file name within one test, list1.plist, then list2.plist,
    // so table cases do not overwrite each other. The QFile is closed by its destructor on return,
    // which flushes the text before the reader opens the path. The open is checked with EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    QString write(const QByteArray& text)
    {
        const QString path = m_dir.filePath(QStringLiteral("list%1.plist").arg(++m_count));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    // The body is put directly under the plist element and may hold several top-level elements,
    // which the pairing and refusal cases rely on.
    static QByteArray plist(const QByteArray& body)
    {
        return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                 "<plist version=\"1.0\">\n")
            + body + QByteArrayLiteral("\n</plist>\n");
    }

    Result<QVariantMap> read(const QByteArray& text)
    {
        return DictionaryAdditions::safeDictionaryWithContentsOfFile(write(text));
    }

    // Removed with its files when the fixture is destroyed. GoogleTest builds a new fixture for
    // each test, so the directory and the counter start afresh.
    QTemporaryDir m_dir;
    int m_count = 0;
};

// Has to be global because a Qt message handler is a plain function pointer and cannot carry a
// test object with it.
QStringList g_messages;

// Keeps the text alone. While this handler is installed it replaces the previous one, so messages
// do not reach the usual output.
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_messages.append(message);
}

TEST_F(TolerantReader, KeepsWhatItCanRead)
{
    // One dictionary mixes good, sloppy and unreadable values, so the test also shows that a bad
    // entry does not disturb its neighbours.
    const Result<QVariantMap> result = read(plist(R"(<dict>
  <key>name</key><string>Album &amp; "Friends" &lt;2&gt;</string>
  <key>count</key><integer>42</integer>
  <key>sloppy</key><integer> -7 apples</integer>
  <key>huge</key><integer>99999999999999999999999</integer>
  <key>none</key><integer>abc</integer>
  <key>ratio</key><real>2.5</real>
  <key>exp</key><real>1e3x</real>
  <key>on</key><true/>
  <key>off</key><false/>
  <key>when</key><date>2020-01-02 03:04:05 +0100</date>
  <key>iso</key><date>2020-01-02T03:04:05Z</date>
  <key>blob</key><data>AAEC</data>
  <key>list</key><array><string>a</string><data>AAEC</data><integer>3</integer><unknown/></array>
  <key>nested</key><dict><key>inner</key><string>x</string><key>bad</key><data>AA==</data></dict>
  <key>line</key><string>one&#13;two</string>
</dict>)"));
    ASSERT_TRUE(result) << qPrintable(result.error());
    const QVariantMap& map = *result;

    EXPECT_EQ(map.value(QStringLiteral("name")).toString(), QStringLiteral("Album & \"Friends\" <2>"));
    EXPECT_EQ(map.value(QStringLiteral("count")).toLongLong(), 42);
    // Leading space is skipped and reading stops after the number, so " -7 apples" gives -7.
    EXPECT_EQ(map.value(QStringLiteral("sloppy")).toLongLong(), -7);
    // A number too large for 64 bits is clamped to the maximum instead of wrapping round.
    EXPECT_EQ(map.value(QStringLiteral("huge")).toLongLong(), std::numeric_limits<qint64>::max());
    // Text without digits still yields an entry, with the value 0. toLongLong() would also give 0
    // for an absent key, so it is the size check at the end that proves the key is there.
    EXPECT_EQ(map.value(QStringLiteral("none")).toLongLong(), 0);
    EXPECT_DOUBLE_EQ(map.value(QStringLiteral("ratio")).toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(map.value(QStringLiteral("exp")).toDouble(), 1000);
    EXPECT_EQ(map.value(QStringLiteral("on")), QVariant(true));
    EXPECT_EQ(map.value(QStringLiteral("off")), QVariant(false));
    // The offset is applied: 03:04:05 at +0100 is 02:04:05 in UTC.
    EXPECT_EQ(map.value(QStringLiteral("when")).toDateTime(),
              QDateTime(QDate(2020, 1, 2), QTime(2, 4, 5), Qt::UTC));
    // The ISO form with T and Z is not accepted as a date, and its key is dropped with it.
    EXPECT_FALSE(map.contains(QStringLiteral("iso")));
    EXPECT_FALSE(map.contains(QStringLiteral("blob")));
    // Dropped array members leave no gap: without the data and the unknown element, the integer
    // moves from index 2 to index 1.
    EXPECT_EQ(map.value(QStringLiteral("list")).toList(),
              (QVariantList{QStringLiteral("a"), qint64(3)}));
    EXPECT_EQ(map.value(QStringLiteral("nested")).toMap(), (QVariantMap{{QStringLiteral("inner"), QStringLiteral("x")}}));
    // XML turns a literal carriage return into a line feed, but one written as a character
    // reference must survive.
    EXPECT_EQ(map.value(QStringLiteral("line")).toString(), QStringLiteral("one\rtwo"));
    // Fifteen keys go in, and iso and blob are dropped, which leaves 13.
    EXPECT_EQ(map.size(), 13);
}

TEST_F(TolerantReader, LogsTheTypeOfAValueItDrops)
{
    // The list outlives single tests, so older messages must go before the handler is installed.
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    const Result<QVariantMap> result = read(plist("<dict><key>blob</key><data>AAEC</data><key>k</key><string>v</string></dict>"));
    // Restored before the first ASSERT, since a failed ASSERT leaves the test at once and would
    // keep the capturing handler installed for later tests.
    qInstallMessageHandler(previous);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}}));
    // QStringList::contains compares whole entries, so the complete wording of the message is
    // pinned, including the type and the key.
    EXPECT_TRUE(g_messages.contains(QStringLiteral("Could not read value of type data for key blob")))
        << qPrintable(g_messages.join('\n'));
}

// Children of a dictionary are taken two at a time. In the case without a key, "oops" and 1 form
// one pair and are skipped together, so c is still paired with true. Skipping only "oops" would
// shift every later pair by one.
TEST_F(TolerantReader, PairsChildren)
{
    struct Case
    {
        const char* name;
        const char* body;
        QVariantMap expected;
    };
    const Case cases[] = {
        {"an odd last child is ignored", "<dict><key>a</key><string>x</string><key>b</key></dict>",
         {{"a", "x"}}},
        {"a pair without a key is skipped",
         "<dict><string>oops</string><integer>1</integer><key>c</key><true/></dict>", {{"c", true}}},
        {"a repeated key keeps the later value",
         "<dict><key>a</key><string>1</string><key>a</key><string>2</string></dict>", {{"a", "2"}}},
        {"comments are not children",
         "<dict><!-- note --><key>a</key><!-- note --><string>x</string></dict>", {{"a", "x"}}},
        {"an empty dictionary", "<dict/>", {}},
        {"other children of plist are ignored", "<string>s</string><dict><key>a</key><true/></dict>",
         {{"a", true}}},
    };
    for (const Case& c : cases) {
        const Result<QVariantMap> result = read(plist(c.body));
        ASSERT_TRUE(result) << c.name << ": " << qPrintable(result.error());
        EXPECT_EQ(*result, c.expected) << c.name;
    }
}

// Unlike a bad value, a bad document as a whole gives an error, and never an empty or partial
// dictionary.
TEST_F(TolerantReader, RefusesWhatIsNotOneDictionary)
{
    struct Case
    {
        const char* name;
        QByteArray text;
    };
    // The truncated text ends after 80 bytes, still inside the DOCTYPE, so it has no root element.
    // The binary case passes its length of 18 because the bytes contain zeros, at which a plain C
    // string would end. In the entity case each level repeats the one below 16 times: 16
    // characters become 1,048,576 in e, and eight uses of e would make 8,388,608.
    const Case cases[] = {
        {"top-level array", plist("<array><string>a</string></array>")},
        {"two dictionaries", plist("<dict/><dict/>")},
        {"no plist root", "<?xml version=\"1.0\"?><dict><key>a</key><true/></dict>"},
        {"not XML", "this is { not xml"},
        {"empty file", ""},
        {"truncated", plist("<dict><key>a</key><string>x</string>").left(80)},
        {"binary", QByteArray("bplist00\xd0\x08\x00\x00\x00\x00\x00\x00\x01\x01", 18)},
        {"entity expansion",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaaaaaaaa\">"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
         "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
         "<plist><dict><key>k</key><string>&e;&e;&e;&e;&e;&e;&e;&e;</string></dict></plist>"},
    };
    for (const Case& c : cases) {
        const Result<QVariantMap> result = read(c.text);
        EXPECT_FALSE(result) << c.name;
        // A failure must also carry a text, as callers have nothing else to show.
        EXPECT_FALSE(result.error().isEmpty()) << c.name;
    }
    // An empty path, a missing file and a URL that is not a local file fail in the same way as bad
    // content.
    EXPECT_FALSE(DictionaryAdditions::safeDictionaryWithContentsOfFile(QString()));
    EXPECT_FALSE(DictionaryAdditions::safeDictionaryWithContentsOfFile(m_dir.filePath(QStringLiteral("missing.plist"))));
    EXPECT_FALSE(DictionaryAdditions::safeDictionaryWithContentsOfURL(QUrl(QStringLiteral("https://example.com/a.plist"))));
}

// Two outcomes are accepted: the document is refused, or it is read without the content of the
// external file. Only the second leaves a value to look at.
TEST_F(TolerantReader, NeverReadsOutsideTheFile)
{
    const Result<QVariantMap> result = read(
        "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<plist><dict><key>k</key><string>&x;</string><key>ok</key><true/></dict></plist>");
    if (result) {
        EXPECT_FALSE(result->value(QStringLiteral("k")).toString().contains(QStringLiteral("root")));
    }
}

// The 400 arrays are properly closed, so the XML is well formed and only its depth is unusual.
// What becomes of the deep value is left open. The sibling that follows must be read, which
// requires the reader to get past the whole nested element.
TEST_F(TolerantReader, DeepNestingCostsOnlyThatValue)
{
    QByteArray deep;
    for (int i = 0; i < 400; ++i)
        deep += "<array>";
    for (int i = 0; i < 400; ++i)
        deep += "</array>";
    const Result<QVariantMap> result =
        read(plist("<dict><key>deep</key>" + deep + "<key>ok</key><integer>1</integer></dict>"));
    ASSERT_TRUE(result) << qPrintable(result.error());
    EXPECT_EQ(result->value(QStringLiteral("ok")).toLongLong(), 1);
}

TEST_F(TolerantReader, ReadsThroughAFileURL)
{
    const QString path = write(plist("<dict><key>a</key><string>b</string></dict>"));
    const Result<QVariantMap> result = DictionaryAdditions::safeDictionaryWithContentsOfURL(QUrl::fromLocalFile(path));
    ASSERT_TRUE(result) << qPrintable(result.error());
    EXPECT_EQ(*result, (QVariantMap{{QStringLiteral("a"), QStringLiteral("b")}}));
}

// The argument is a QVariant, so a value of any type can arrive. A map or a hash is merged and its
// values win over those of the receiver, while other types leave the receiver as it was.
TEST(DictionaryAdditions, MergeIgnoresWhatIsNotADictionary)
{
    const QVariantMap base{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}};
    struct Case
    {
        const char* name;
        QVariant argument;
        QVariantMap expected;
    };
    const Case cases[] = {
        {"map", QVariantMap{{QStringLiteral("b"), 3}, {QStringLiteral("c"), 4}},
         {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 3}, {QStringLiteral("c"), 4}}},
        {"hash", QVariantHash{{QStringLiteral("a"), QStringLiteral("x")}},
         {{QStringLiteral("a"), QStringLiteral("x")}, {QStringLiteral("b"), 2}}},
        {"null", QVariant(), base},
        {"string", QStringLiteral("a"), base},
        {"list", QVariantList{1, 2}, base},
    };
    for (const Case& c : cases) {
        // The merge changes its receiver in place, so each case starts from a new copy of base.
        QVariantMap receiver = base;
        DictionaryAdditions::addEntriesFromDictionary(receiver, c.argument);
        EXPECT_EQ(receiver, c.expected) << c.name;
    }
}

// Two maps are walked together and differing leaves are stored under a dotted path that starts
// with the given prefix. The value is a pair, receiver first: c = 2 against c = 3 inside a gives
// "layer.a.c" with [2, 3], while the equal b is left out.
TEST(DictionaryAdditions, DeltaNamesChangedLeaves)
{
    // Lets the table use plain string keys, and nests because a QVariantMap converts to QVariant.
    auto map = [](std::initializer_list<std::pair<const char*, QVariant>> entries) {
        QVariantMap result;
        for (const auto& [key, value] : entries)
            result.insert(QLatin1String(key), value);
        return result;
    };
    struct Case
    {
        const char* name;
        QVariantMap receiver;
        QVariantMap other;
        QVariantMap expected;
    };
    const Case cases[] = {
        {"nested leaf", map({{"a", map({{"b", 1}, {"c", 2}})}}), map({{"a", map({{"b", 1}, {"c", 3}})}}),
         map({{"layer.a.c", QVariantList{2, 3}}})},
        {"keys only in one side are not reported", map({{"x", 1}, {"y", 2}}), map({{"y", 5}, {"z", 9}}),
         map({{"layer.y", QVariantList{2, 5}}})},
        {"equal values are not reported", map({{"x", 1}}), map({{"x", 1}}), {}},
        {"a dictionary against a plain value differs as a whole", map({{"a", map({{"b", 1}})}}), map({{"a", 7}}),
         map({{"layer.a", QVariantList{map({{"b", 1}}), 7}}})},
        {"deeper levels", map({{"a", map({{"b", map({{"c", "new"}})}, {"d", true}})}}),
         map({{"a", map({{"b", map({{"c", "old"}})}, {"d", false}})}}),
         map({{"layer.a.b.c", QVariantList{"new", "old"}}, {"layer.a.d", QVariantList{true, false}}})},
    };
    for (const Case& c : cases) {
        QVariantMap result;
        // The result is an output parameter that is filled in, so it starts empty for each case.
        DictionaryAdditions::delta(c.receiver, c.other, result, QStringLiteral("layer"));
        EXPECT_EQ(result, c.expected) << c.name;
    }
}

} // namespace
