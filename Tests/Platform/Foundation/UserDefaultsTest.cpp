/*
 * Checks UserDefaults, a store of typed values kept in a settings file, through its calls and by
 * what it leaves on disk. The fixture gives each test a temporary folder, and open makes a new
 * store on the same path, so opening again after synchronize stands for a restart of the program.
 * Values lie in two layers: what is set is stored and written, while registered defaults answer
 * beneath it and stay in memory. Other tests cover conversions, refused values, observers, two
 * stores sharing a file, files written by QSettings, and damaged files.
 */
#include "Platform/Foundation/UserDefaults.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QPointF>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

class UserDefaultsTest : public ::testing::Test
{
protected:
    QString path() const { return m_folder.filePath(QStringLiteral("defaults.conf")); }
    // Each call makes a separate store, so a reopened one knows only what reached the file.
    std::unique_ptr<UserDefaults> open() const { return std::make_unique<UserDefaults>(path()); }

    void writeFile(const QByteArray& contents) const
    {
        QFile file(path());
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The bytes are flushed when file is destroyed on return, so a store has to be opened
        // after this call, not during it.
        file.write(contents);
    }

    // The folder is deleted with the fixture, so no settings pass from one test to the next.
    QTemporaryDir m_folder;
};

void expectSame(const QVariant& actual, const QVariant& expected)
{
    // QVariant finds an int 42 equal to a qlonglong 42, so the type is checked on its own; the
    // store widens numbers, and the tables below state the widened type.
    EXPECT_EQ(actual.metaType(), expected.metaType()) << actual.metaType().name();
    EXPECT_EQ(actual, expected) << actual.toString().toStdString();
}

} // namespace

TEST_F(UserDefaultsTest, ValuesComeBackAfterARestartAsTheyReadBefore)
{
    // The zone is 3600 seconds east of UTC, so 05:06:07.089 here is 04:06:07.089 in UTC, the form
    // in which it is read back.
    const QDateTime moment(QDate(2021, 3, 4), QTime(5, 6, 7, 89), QTimeZone(3600));
    // The literal has 15 bytes, and the length 16 takes in its terminating NUL too. The gxvalue1:
    // inside is the mark of the store's own format and must be kept here as plain data.
    const QByteArray binary("\0\x01\xff,\n@gxvalue1:", 16);

    QVariantMap nested;
    nested.insert("list", QVariantList{1, "two", QVariantMap{{"three", 3.5}}, QByteArray("4")});
    nested.insert("date", moment);
    nested.insert("empty", QVariantMap());
    QVariantHash hash;
    hash.insert("flag", true);

    struct Case
    {
        QString key;
        QVariant written;
        QVariant read; // what every reading gives, in this run and the next
    };
    // Reading gives one form for each family of types: signed integers as qlonglong, unsigned ones
    // as qulonglong, floats as double, dates in UTC, text lists as QVariantList and hashes as
    // maps, inside nested values too. The largest qulonglong has no exact double, so it would show
    // a detour through one. The last key holds a slash, a backslash and a literal %2F, which must
    // not turn into a slash.
    const std::vector<Case> cases = {
        {"GXText", QString("hello"), QString("hello")},
        {"GXNumberText", QString("5"), QString("5")},
        {"GXAwkwardText", QString("@a, \"b\"\n\tc;=[d]"), QString("@a, \"b\"\n\tc;=[d]")},
        {"GXEmptyText", QString(""), QString("")},
        {"GXUnicode", QString::fromUtf8("Ünïcødé ✓"), QString::fromUtf8("Ünïcødé ✓")},
        {"GXYes", true, true},
        {"GXNo", false, false},
        {"GXInt", 42, qlonglong(42)},
        {"GXMin", std::numeric_limits<qlonglong>::min(), std::numeric_limits<qlonglong>::min()},
        {"GXUnsigned", std::numeric_limits<qulonglong>::max(), std::numeric_limits<qulonglong>::max()},
        {"GXUInt", 7u, qulonglong(7)},
        {"GXDouble", 0.1, 0.1},
        {"GXTiny", -1e-300, -1e-300},
        {"GXInfinite", std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()},
        {"GXFloat", 1.5f, 1.5},
        {"GXData", binary, binary},
        {"GXDate", moment, moment.toUTC()},
        {"GXStrings", QStringList{"a", "b,c"}, QVariantList{"a", "b,c"}},
        {"GXOneElement", QVariantList{3}, QVariantList{qlonglong(3)}},
        {"GXNested", nested,
         QVariantMap{{"list", QVariantList{qlonglong(1), "two", QVariantMap{{"three", 3.5}}, QByteArray("4")}},
                     {"date", moment.toUTC()},
                     {"empty", QVariantMap()}}},
        {"GXHash", hash, QVariantMap{{"flag", true}}},
        {"Recent/Folder\\Back%2F", QString("slashes"), QString("slashes")},
    };

    {
        auto defaults = open();
        for (const Case& c : cases)
            defaults->setObject(c.written, c.key);
        // Reading waits until every value is set, so that a value spoiled by a later one shows as
        // well.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.key.toStdString());
            expectSame(defaults->objectForKey(c.key), c.read);
        }
        ASSERT_TRUE(defaults->synchronize());
    }
    auto reopened = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        expectSame(reopened->objectForKey(c.key), c.read);
    }
    // QDateTime equality compares the moment and not the zone, so UTC is checked apart.
    EXPECT_EQ(reopened->objectForKey("GXDate").toDateTime().timeSpec(), Qt::UTC);
}

TEST_F(UserDefaultsTest, RegisteredDefaultsLieBeneathAndStayInMemory)
{
    {
        auto defaults = open();
        defaults->registerDefaults({{"GXSize", 12}, {"GXName", "untitled"}});
        EXPECT_EQ(defaults->integerForKey("GXSize"), 12);
        defaults->setInteger(20, "GXSize");
        EXPECT_EQ(defaults->integerForKey("GXSize"), 20);
        defaults->registerDefaults({{"GXSize", 14}}); // a stored value wins
        EXPECT_EQ(defaults->integerForKey("GXSize"), 20);
        defaults->removeObjectForKey("GXSize");
        // Removing the stored 20 uncovers the default, which the second registration has meanwhile
        // changed from 12 to 14.
        EXPECT_EQ(defaults->integerForKey("GXSize"), 14);
        defaults->setObject(QVariant(), "GXName"); // removing a missing key changes nothing
        EXPECT_EQ(defaults->stringForKey("GXName"), "untitled");
        // One value that is really stored shows that the file was written, so the missing defaults
        // below mean something.
        defaults->setBool(true, "GXStored");
        ASSERT_TRUE(defaults->synchronize());
    }
    auto reopened = open();
    EXPECT_FALSE(reopened->objectForKey("GXSize").isValid());
    EXPECT_FALSE(reopened->objectForKey("GXName").isValid());
    EXPECT_TRUE(reopened->boolForKey("GXStored"));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Searches the raw bytes, since a default written under another key would not show through
    // objectForKey.
    EXPECT_FALSE(file.readAll().contains("untitled"));
}

TEST_F(UserDefaultsTest, TypedAccessorsConvertOrFallBack)
{
    enum Accessor { String, Integer, Double, Bool, Array, Dictionary, Data };
    struct Case
    {
        const char* what;
        QVariant stored;     // invalid: not stored
        QVariant registered; // invalid: none
        Accessor accessor;
        QVariant expected;
    };
    const QVariant none;
    // The stored value is tried first, then the registered one, then the accessor's empty value:
    // "abc" as an integer gives 0, but 7 when 7 is registered. A stored value that converts wins
    // even when it is zero, so 0 as a flag is false over a registered true. Bytes are not parsed
    // as text, so QByteArray("1") as a double falls back to 0.25.
    const std::vector<Case> cases = {
        {"numeric text as integer", "12", none, Integer, qint64(12)},
        {"real text as integer", " 12.9 ", none, Integer, qint64(12)},
        {"double truncates", 2.7, none, Integer, qint64(2)},
        {"huge double saturates", 1e300, none, Integer, std::numeric_limits<qint64>::max()},
        {"bool as integer", true, none, Integer, qint64(1)},
        {"huge unsigned saturates", std::numeric_limits<qulonglong>::max(), none, Integer,
         std::numeric_limits<qint64>::max()},
        {"text as integer", "abc", none, Integer, qint64(0)},
        {"text as integer, default", "abc", 7, Integer, qint64(7)},
        {"dictionary as integer, text default", QVariantMap{{"a", 1}}, "8", Integer, qint64(8)},
        {"missing integer", none, none, Integer, qint64(0)},
        {"text as double", "3.5", none, Double, 3.5},
        {"integer as double", 4, none, Double, 4.0},
        {"data as double, default", QByteArray("1"), 0.25, Double, 0.25},
        {"yes", "yes", none, Bool, true},
        {"NO", "NO", none, Bool, false},
        {"true text", "True", none, Bool, true},
        {"numeric text as bool", "2", none, Bool, true},
        {"zero as bool", 0, true, Bool, false},
        {"nonsense text as bool, default", "maybe", true, Bool, true},
        {"dictionary as bool", QVariantMap(), none, Bool, false},
        {"missing bool, default", none, true, Bool, true},
        {"integer as text", 5, none, String, QString("5")},
        {"double as text", 0.5, none, String, QString("0.5")},
        {"bool as text", true, none, String, QString("1")},
        {"list as text", QVariantList{"a"}, none, String, QString()},
        {"list as text, default", QVariantList{"a"}, "fallback", String, QString("fallback")},
        {"text as array", "a", none, Array, QVariantList()},
        {"array", QVariantList{"a"}, none, Array, QVariantList{"a"}},
        {"text as dictionary", "a", QVariantMap{{"k", "v"}}, Dictionary, QVariantMap{{"k", "v"}}},
        {"text as data", "a", none, Data, QByteArray()},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UserDefaults defaults(path());
        // c refers to an element of the vector, so the pointer difference is the row number:
        // GXKey0, GXKey1 and so on. The rows share one file, and separate keys keep a value stored
        // by an earlier row from answering for a later one.
        const QString key = QStringLiteral("GXKey%1").arg(&c - cases.data());
        if (c.registered.isValid())
            defaults.registerDefaults({{key, c.registered}});
        if (c.stored.isValid())
            defaults.setObject(c.stored, key);
        // Takes on the accessor's own return type, so expectSame also checks that integerForKey
        // gives a qint64, for example.
        QVariant actual;
        switch (c.accessor) {
        case String: actual = defaults.stringForKey(key); break;
        case Integer: actual = defaults.integerForKey(key); break;
        case Double: actual = defaults.doubleForKey(key); break;
        case Bool: actual = defaults.boolForKey(key); break;
        case Array: actual = defaults.arrayForKey(key); break;
        case Dictionary: actual = defaults.dictionaryForKey(key); break;
        case Data: actual = defaults.dataForKey(key); break;
        }
        expectSame(actual, c.expected);
    }
}

TEST_F(UserDefaultsTest, ValuesThatAreNoPropertyListAreRefused)
{
    auto defaults = open();
    defaults->setObject("kept", "GXKey");
    defaults->setObject(QPointF(1, 2), "GXKey");
    // An invalid date is refused and leaves the key alone, unlike an invalid QVariant, which
    // removes it.
    defaults->setObject(QDateTime(), "GXKey");
    // One unfit element refuses the whole list, not just itself.
    defaults->setObject(QVariantList{1, QPointF(1, 2)}, "GXKey");
    defaults->setObject("lost", "");
    EXPECT_EQ(defaults->objectForKey("GXKey"), QVariant("kept"));
    EXPECT_FALSE(defaults->objectForKey("").isValid());
}

TEST_F(UserDefaultsTest, ABrokenFileLosesOnlyTheBrokenEntries)
{
    // Entries in the form the store writes them: a quoted byte array whose
    // inner quotes are escaped.
    auto entry = [](const char* key, QByteArray text) {
        // The value stands in quotes, so a bare quote inside would end it early; {"int" becomes
        // {\"int\". The text is passed by value, so only a copy changes.
        text.replace("\"", "\\\"");
        return QByteArray(key) + "=\"@ByteArray(" + text + ")\"\n";
    };
    // Wrapped 200 times below, this stays valid JSON, so its depth is the only thing that can make
    // it unreadable.
    QByteArray deep = "{\"string\":\"x\"}";
    for (int i = 0; i < 200; ++i)
        deep = "{\"array\":[" + deep + "]}";
    // The file can be parsed as a whole. Its faults lie inside single entries, so the entries
    // around them must still be read.
    writeFile("[General]\n"
              "GXText=hello\n"
              "GXHandList=a, b\n"
              "this line is no setting\n"
              + entry("GXRaw", "plain bytes")
              + entry("GXBadJson", "gxvalue1:{\"int\":")
              + entry("GXBadInt", "gxvalue1:{\"int\":\"twelve\"}")
              + entry("GXBadType", "gxvalue1:{\"colour\":\"red\"}")
              + entry("GXTwoTypes", "gxvalue1:{\"int\":\"1\",\"bool\":true}")
              + entry("GXBadBase64", "gxvalue1:{\"data\":\"!!!\"}")
              + entry("GXBadDate", "gxvalue1:{\"date\":\"yesterday\"}")
              + entry("GXDeep", "gxvalue1:" + deep)
              + entry("GXGood", "gxvalue1:{\"array\":[{\"int\":\"3\"}]}"));
    auto defaults = open();
    EXPECT_EQ(defaults->objectForKey("GXText"), QVariant("hello"));
    // A comma outside quotes makes a list, and the blank after it is not part of the element.
    EXPECT_EQ(defaults->arrayForKey("GXHandList"), (QVariantList{"a", "b"}));
    // Bytes that do not begin with gxvalue1: are returned as they are.
    EXPECT_EQ(defaults->objectForKey("GXRaw"), QVariant(QByteArray("plain bytes")));
    EXPECT_EQ(defaults->arrayForKey("GXGood"), QVariantList{qlonglong(3)});
    for (const char* key :
         {"GXBadJson", "GXBadInt", "GXBadType", "GXTwoTypes", "GXBadBase64", "GXBadDate", "GXDeep"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(defaults->objectForKey(key).isValid());
        // A broken entry acts like a missing one, so the accessor gives its empty value.
        EXPECT_EQ(defaults->integerForKey(key), 0);
    }
}

TEST_F(UserDefaultsTest, ObserversHearChangesOfTheirKeyOnly)
{
    auto defaults = open();
    defaults->registerDefaults({{"GXZoom", 1.0}});
    QList<QVariant> heard;
    QStringList signalled;
    // The signal reports every key, while the observer below hears only its own.
    QObject::connect(defaults.get(), &UserDefaults::valueChanged, [&](const QString& key) { signalled << key; });
    auto observation = defaults->observe("GXZoom", [&](const QVariant& value) { heard << value; });
    EXPECT_TRUE(observation.isActive());

    defaults->setDouble(2.0, "GXZoom");
    defaults->setDouble(2.0, "GXZoom"); // no change, no news
    defaults->setBool(true, "GXOther");
    defaults->removeObjectForKey("GXZoom"); // back to the default
    defaults->registerDefaults({{"GXZoom", 3.0}});
    // 2.0 was set, 1.0 is the default uncovered by the removal, and 3.0 is the new default, which
    // is heard because no stored value covers it any more.
    EXPECT_EQ(heard, (QList<QVariant>{2.0, 1.0, 3.0}));
    EXPECT_EQ(signalled, (QStringList{"GXZoom", "GXOther", "GXZoom", "GXZoom"}));

    // Moving keeps one observation; ending it stops the calls.
    UserDefaults::Observation moved = std::move(observation);
    // Only moved holds the registration now, which is why the next change is still heard, and
    // heard once.
    EXPECT_FALSE(observation.isActive());
    defaults->setDouble(4.0, "GXZoom");
    EXPECT_EQ(heard.size(), 4);
    moved.cancel();
    defaults->setDouble(5.0, "GXZoom");
    EXPECT_EQ(heard.size(), 4);
}

TEST_F(UserDefaultsTest, AnObserverMayEndObservationsWhileBeingCalled)
{
    auto defaults = open();
    int firstCalls = 0;
    int secondCalls = 0;
    // Declared before first so that the callback below can refer to it, although it is assigned
    // only later.
    UserDefaults::Observation second;
    auto first = defaults->observe("GXKey", [&](const QVariant&) {
        ++firstCalls;
        second.cancel();
        // Writes to the store from inside its own notification, which must neither fail nor be
        // lost.
        defaults->setInteger(99, "GXWrittenFromAnObserver");
    });
    second = defaults->observe("GXKey", [&](const QVariant&) { ++secondCalls; });
    // The observer registered first is called first and ends the second before its turn, so the
    // second hears nothing of this change.
    defaults->setInteger(1, "GXKey");
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(defaults->integerForKey("GXWrittenFromAnObserver"), 99);

    // An observation that outlives its store ends quietly.
    auto orphan = open()->observe("GXKey", [](const QVariant&) {});
    // The store made by open() was a temporary, destroyed at the end of the statement above.
    EXPECT_FALSE(orphan.isActive());
}

TEST_F(UserDefaultsTest, SynchronizeReadsWhatAnotherWriterStored)
{
    auto reader = open();
    reader->setObject("old", "GXShared");
    ASSERT_TRUE(reader->synchronize());
    QStringList signalled;
    QObject::connect(reader.get(), &UserDefaults::valueChanged, [&](const QString& key) { signalled << key; });

    {
        auto writer = open();
        // A list replaces a text here, so both the kind and the length of the entry change.
        writer->setObject(QVariantList{"a much longer value", 1, 2, 3}, "GXShared");
        writer->setInteger(5, "GXNew");
        ASSERT_TRUE(writer->synchronize());
    }
    // The call that writes also takes in what changed on disk and signals the keys concerned.
    ASSERT_TRUE(reader->synchronize());
    EXPECT_EQ(reader->arrayForKey("GXShared").size(), 4);
    EXPECT_EQ(reader->integerForKey("GXNew"), 5);
    // The order in which changed keys are signalled is left open, so the list is sorted before it
    // is compared.
    signalled.sort();
    EXPECT_EQ(signalled, (QStringList{"GXNew", "GXShared"}));
}

TEST_F(UserDefaultsTest, TheStandardStoreLivesInTheApplicationsConfigFolder)
{
    UserDefaults& standard = UserDefaults::standard();
    // Both calls must give the same object, since separate stores would each hold their own
    // values.
    EXPECT_EQ(&standard, &UserDefaults::standard());
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Only the path is asked for. This store lies outside the temporary folder, so the test sets
    // nothing in it.
    EXPECT_TRUE(standard.filePath().startsWith(folder + QLatin1Char('/'))) << standard.filePath().toStdString();
    EXPECT_TRUE(standard.filePath().endsWith(QStringLiteral(".conf")));
}

// Files of earlier builds, written through Qt's settings, read as before.
TEST_F(UserDefaultsTest, FilesOfEarlierBuildsReadAsBefore)
{
    {
        // The scope ends before the store is opened, because QSettings writes its pending values
        // when it is destroyed.
        QSettings earlier(path(), QSettings::IniFormat);
        earlier.setValue("GXName", QString("a, \"quoted\" name"));
        earlier.setValue("GXFlag", QByteArray("gxvalue1:{\"bool\":true}"));
        earlier.setValue("GXRecent", QByteArray("gxvalue1:{\"array\":[{\"string\":\"/tmp/a b.gyx\"}]}"));
        // QSettings escapes the percent sign itself, so %2F reaches the store as part of the key
        // and is decoded there to the slash in Recent/Folder.
        earlier.setValue("Recent%2FFolder", QString("escaped key"));
    }
    auto defaults = open();
    EXPECT_EQ(defaults->stringForKey("GXName"), "a, \"quoted\" name");
    EXPECT_TRUE(defaults->boolForKey("GXFlag"));
    EXPECT_EQ(defaults->arrayForKey("GXRecent"), QVariantList{"/tmp/a b.gyx"});
    EXPECT_EQ(defaults->stringForKey("Recent/Folder"), "escaped key");
    // A readable file must not be set aside as damaged.
    EXPECT_FALSE(QFileInfo::exists(path() + ".damaged"));
}

// A damaged settings file never keeps the program from starting: it is set
// aside beside itself, unchanged, and the settings start from their
// defaults; what is set then is kept in a new file.
TEST_F(UserDefaultsTest, ADamagedFileIsSetAsideAndDefaultsAreUsed)
{
    // The explicit length 16 carries the last text past its NUL bytes.
    const struct
    {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"a huge declared size", "[General]\nGXZoom=@Variant(\\0\\0\\0\\t\\xff\\xff\\xff\\xf0)\n"},
        {"truncated", "[General]\nGXZoom=@ByteArray(gxvalue1:{\"double\":\"2"},
        {"binary junk", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the row before set aside; otherwise this row's file would get the name
        // .damaged-2 and fail the check at the end of the loop.
        QFile::remove(path() + ".damaged");
        writeFile(c.text);
        {
            auto defaults = open();
            defaults->registerDefaults({{"GXZoom", 1.5}});
            EXPECT_EQ(defaults->doubleForKey("GXZoom"), 1.5);
            QFile aside(path() + ".damaged");
            ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
            // The file set aside must match byte for byte, so that nothing in it is lost.
            EXPECT_EQ(aside.readAll(), c.text);
            defaults->setDouble(3.0, "GXZoom");
            EXPECT_TRUE(defaults->synchronize());
        }
        auto reopened = open();
        EXPECT_EQ(reopened->doubleForKey("GXZoom"), 3.0);
        // Reopening read the new file without setting it aside as well.
        EXPECT_FALSE(QFileInfo::exists(path() + ".damaged-2"));
    }

    // An earlier damaged file beside is kept too.
    writeFile("[General]\nGXZoom=@Rect(0 0 1 1)\n");
    // The .damaged file of the last row is still there, so this one must take the next free name
    // and overwrite nothing.
    auto defaults = open();
    EXPECT_FALSE(defaults->objectForKey("GXZoom").isValid());
    EXPECT_TRUE(QFileInfo::exists(path() + ".damaged"));
    EXPECT_TRUE(QFileInfo::exists(path() + ".damaged-2"));
}
