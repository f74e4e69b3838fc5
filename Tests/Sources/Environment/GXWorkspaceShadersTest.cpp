// Shader descriptions read back, older ones brought to the current scale.

#include "Platform/Foundation/PropertyList.h"
#include "Sources/Environment/GXWorkspaceFixture.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using GXWorkspaceShaders = GXWorkspaceFixture;

} // namespace

// Two kinds of description must pass through unconverted: those of version 3, and pictures even
// when their version is older. An azimuth of 0.5 shows it, since conversion would turn it into pi.
TEST_F(GXWorkspaceShaders, CurrentAndPictureDescriptionsComeBackAsRead)
{
    const struct
    {
        const char* what;
        QVariantMap description;
    } cases[] = {
        {"version 3", {{QStringLiteral("version"), 3}, {QStringLiteral("azimuth"), 0.5}}},
        {"picture", {{QStringLiteral("version"), 1}, {QStringLiteral("isImage"), true}, {QStringLiteral("azimuth"), 0.5}}},
    };
    for (const auto& c : cases) {
        const QString file = path(QStringLiteral("ball.xml"));
        writeFile(file, GXWorkspace::XMLData(c.description));
        const QVariantMap read = GXWorkspace::readCustomShaderDictionaryFromFile(file);
        EXPECT_EQ(read.value(QStringLiteral("azimuth")).toDouble(), 0.5) << c.what;
        // Comparing the keys as well shows that nothing was filled in, whereas converting an older
        // description adds the numbers it lacks.
        EXPECT_EQ(read.keys(), c.description.keys()) << c.what;
    }
}

TEST_F(GXWorkspaceShaders, OlderDescriptionsAreConvertedExactly)
{
    const QString file = path(QStringLiteral("old.xml"));
    // Version 1 without "isImage" is converted. Azimuth changes from turns to radians, 0.25 * 2 *
    // pi = pi / 2, an elevation of 2.0 becomes pi, and a border of 4.0 becomes 0.1.
    writeFile(file, GXWorkspace::XMLData(QVariantMap{{QStringLiteral("azimuth"), 0.25},
                                                     {QStringLiteral("elevation"), 2.0},
                                                     {QStringLiteral("specBorder"), 4.0},
                                                     {QStringLiteral("diffuseBorder"), 4.0},
                                                     {QStringLiteral("version"), 1}}));
    const QVariantMap read = GXWorkspace::readCustomShaderDictionaryFromFile(file);
    EXPECT_EQ(read.value(QStringLiteral("azimuth")).toDouble(), std::numbers::pi / 2.0);
    EXPECT_EQ(read.value(QStringLiteral("elevation")).toDouble(), std::numbers::pi);
    // This is the single-precision 0.1 widened to double. EXPECT_EQ compares exactly, so a
    // conversion that produced the double 0.1 would fail here.
    EXPECT_EQ(read.value(QStringLiteral("specBorder")).toDouble(), 0.10000000149011612);
    EXPECT_EQ(read.value(QStringLiteral("diffuseBorder")).toDouble(), 0.10000000149011612);
    // Missing numbers are converted as 0 and so added; no highlights is an
    // empty list.
    EXPECT_EQ(read.value(QStringLiteral("rotate")).toDouble(), 0.0);
    // Asks for the key itself, because reading an absent key would also give 0.
    EXPECT_TRUE(read.contains(QStringLiteral("diffiseShine")));
    EXPECT_EQ(read.value(QStringLiteral("miniSpecular")).toList(), QVariantList());

    // No version at all counts as the older form too. This round covers the other end of the
    // elevation scale, where 1.17 becomes 0, and a highlight, whose angles and border follow the
    // same conversion as the top level.
    writeFile(file, GXWorkspace::XMLData(QVariantMap{
                        {QStringLiteral("rotate"), 0.5},
                        {QStringLiteral("elevation"), 1.17},
                        {QStringLiteral("miniSpecular"),
                         QVariantList{QVariantMap{{QStringLiteral("azimuth"), 0.5}, {QStringLiteral("border"), 4.0},
                                                  {QStringLiteral("elevation"), 2.0}}}}}));
    const QVariantMap second = GXWorkspace::readCustomShaderDictionaryFromFile(file);
    EXPECT_EQ(second.value(QStringLiteral("rotate")).toDouble(), std::numbers::pi);
    EXPECT_EQ(second.value(QStringLiteral("elevation")).toDouble(), 0.0);
    // value(0) and toMap() give empty results when the list is empty, so a lost highlight shows up
    // as failed expectations and not as a crash.
    const QVariantMap specular = second.value(QStringLiteral("miniSpecular")).toList().value(0).toMap();
    EXPECT_EQ(specular.value(QStringLiteral("azimuth")).toDouble(), std::numbers::pi);
    EXPECT_EQ(specular.value(QStringLiteral("elevation")).toDouble(), std::numbers::pi);
    EXPECT_EQ(specular.value(QStringLiteral("border")).toDouble(), 0.10000000149011612);
    // The highlight was written without "shine"; missing numbers are added inside highlights as
    // well.
    EXPECT_TRUE(specular.contains(QStringLiteral("shine")));
}

TEST_F(GXWorkspaceShaders, UnreadableFilesGiveNothing)
{
    // Three different failures, a valid property list whose root is an array, text that does not
    // parse and a file that does not exist, all end in the same empty map. Callers therefore test
    // for emptiness.
    writeFile(path(QStringLiteral("list.xml")), GXWorkspace::XMLData(QVariantList{1, 2}));
    writeFile(path(QStringLiteral("junk.xml")), "not a property list");
    EXPECT_TRUE(GXWorkspace::readCustomShaderDictionaryFromFile(path(QStringLiteral("list.xml"))).isEmpty());
    EXPECT_TRUE(GXWorkspace::readCustomShaderDictionaryFromFile(path(QStringLiteral("junk.xml"))).isEmpty());
    EXPECT_TRUE(GXWorkspace::readCustomShaderDictionaryFromFile(path(QStringLiteral("none.xml"))).isEmpty());
}

namespace {

// A description written as a binary property list, which holds NaN and the
// infinities as they are.
void writeShaderDescription(const QString& file, const QVariantMap& description)
{
    QFile out(file);
    // On failure this returns from the helper only, and the test continues. On success the file is
    // closed when "out" goes out of scope, so its content is on disk before the reader opens it.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(*PropertyList::write(description, PropertyList::Format::Binary));
}

// The elevation is fixed at a sound value, which leaves the azimuth as the one value under test.
// It is a QVariant so that text can be passed as well as numbers.
QVariantMap shaderHighlightEntry(const QVariant& azimuth)
{
    return {{QStringLiteral("azimuth"), azimuth}, {QStringLiteral("elevation"), 1.0}};
}

} // namespace

// Values that are not what a ball's reader takes: each is dropped or
// replaced in one place, for every reader, with a note naming it.
TEST_F(GXWorkspaceShaders, HostileValuesAreReplacedAndNamed)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Version 3 keeps the conversion out of most cases, so a changed value can only come from the
    // check of the values.
    const QVariantMap current{{QStringLiteral("version"), 3}};
    const auto with = [&current](const QString& key, const QVariant& value) {
        QVariantMap description = current;
        description.insert(key, value);
        return description;
    };
    // Each row spoils one value and names what must stand in its place: 0 for a number, an empty
    // list for the highlights, 1 for a highlight's switch. A colour has no replacement and its key
    // is removed. The last row shows that values are checked after conversion: 1e308 is finite,
    // but times 2 * pi it passes the largest double, about 1.8e308, so the note reports inf.
    const struct
    {
        const char* what;
        QVariantMap description;
        const char* key;   // a top-level key, or "h<index>.<key>" in the highlights
        QVariant expected; // invalid: the key is gone
        const char* note;
    } cases[] = {
        {"a number as text", with("azimuth", "0.5"), "azimuth", 0.0, "\"azimuth\" holds the text \"0.5\""},
        {"NaN", with("elevation", nan), "elevation", 0.0, "\"elevation\" holds nan"},
        {"an infinity", with("specShine", -inf), "specShine", 0.0, "\"specShine\" holds -inf"},
        {"a yes for a number", with("rotate", true), "rotate", 0.0, "\"rotate\""},
        {"a colour as text", with("colorBall", "red"), "colorBall", QVariant(), "\"colorBall\" holds the text \"red\""},
        {"highlights as text", with("miniSpecular", "many"), "miniSpecular", QVariantList(), "\"miniSpecular\""},
        {"a highlight's NaN", with("miniSpecular", QVariantList{shaderHighlightEntry(nan)}), "h0.azimuth", 0.0,
         "highlight 1: \"azimuth\" holds nan"},
        {"a highlight's text", with("miniSpecular", QVariantList{shaderHighlightEntry("0.5")}), "h0.azimuth", 0.0,
         "highlight 1: \"azimuth\""},
        {"a highlight's switch as text",
         with("miniSpecular", QVariantList{QVariantMap{{QStringLiteral("enabled"), "no"}}}), "h0.enabled", qint64(1),
         "highlight 1: \"enabled\""},
        {"a highlight's colour as a number",
         with("miniSpecular", QVariantList{QVariantMap{{QStringLiteral("color"), 7}}}), "h0.color", QVariant(),
         "highlight 1: \"color\""},
        // A version that is not a number is no version: the older form, so
        // the quarter turn becomes radians.
        {"a version as text", QVariantMap{{QStringLiteral("version"), "3"}, {QStringLiteral("azimuth"), 0.25}}, "azimuth",
         std::numbers::pi / 2.0, "\"version\" holds the text \"3\""},
        // A finite value of the older form that the conversion overflows.
        {"an older value past the scale", QVariantMap{{QStringLiteral("azimuth"), 1e308}}, "azimuth", 0.0,
         "\"azimuth\" holds inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path(QStringLiteral("hostile.xml"));
        writeShaderDescription(file, c.description);
        QStringList notes;
        const QVariantMap read = GXWorkspace::readCustomShaderDictionaryFromFile(file, &notes);
        // One bad value must not cost the whole description; an empty map is kept for files that
        // cannot be read.
        ASSERT_FALSE(read.isEmpty());
        const QString key = QString::fromLatin1(c.key);
        QVariantMap holder = read;
        QString name = key;
        // A leading "h" is enough to mark a highlight's key, as no top-level key in the table
        // starts with that letter. For "h0.azimuth" the part after the first dot, "azimuth", is
        // then looked up in the single highlight.
        if (key.startsWith(QLatin1Char('h'))) {
            const QVariantList highlights = read.value(QStringLiteral("miniSpecular")).toList();
            ASSERT_EQ(highlights.size(), 1);
            holder = highlights.first().toMap();
            name = key.section(QLatin1Char('.'), 1);
        }
        // contains() is asked first, because value() on an absent key returns an invalid QVariant
        // and would hide whether the key was replaced or dropped.
        if (c.expected.isValid()) {
            ASSERT_TRUE(holder.contains(name));
            EXPECT_EQ(holder.value(name), c.expected);
        } else {
            EXPECT_FALSE(holder.contains(name));
        }
        // Looks for a fragment in all notes joined together, so the wording around it and further
        // notes are free to change.
        EXPECT_TRUE(notes.join(QLatin1Char('\n')).contains(QLatin1String(c.note))) << notes.join(QLatin1Char('\n')).toStdString();
    }

    // A sound description reads without a note.
    writeShaderDescription(path(QStringLiteral("sound.xml")),
                           with("miniSpecular", QVariantList{shaderHighlightEntry(0.5)}));
    QStringList notes;
    // This highlight has just an azimuth and an elevation, so keys that are absent must not cause
    // a note either.
    GXWorkspace::readCustomShaderDictionaryFromFile(path(QStringLiteral("sound.xml")), &notes);
    EXPECT_TRUE(notes.isEmpty()) << notes.join(QLatin1Char('\n')).toStdString();
}

// A flood of highlights, and entries that are not highlights: the first 256
// are kept, what is not a dictionary is left out, and the notes stay few.
TEST_F(GXWorkspaceShaders, HighlightListsAreCappedAndHoldDictionariesOnly)
{
    // The two entries that are not dictionaries come first, so they use up places under the limit;
    // the sound one is third.
    QVariantList highlights{1, QStringLiteral("two"), shaderHighlightEntry(0.5)};
    // Appending a list adds its entries one by one instead of nesting it, which makes 3 + 50000 =
    // 50003 in all.
    highlights.append(QVariantList(50000, shaderHighlightEntry(std::numeric_limits<double>::quiet_NaN())));
    const QString file = path(QStringLiteral("flood.xml"));
    writeShaderDescription(file, {{QStringLiteral("version"), 3}, {QStringLiteral("miniSpecular"), highlights}});
    QStringList notes;
    const QVariantMap read = GXWorkspace::readCustomShaderDictionaryFromFile(file, &notes);
    const QVariantList kept = read.value(QStringLiteral("miniSpecular")).toList();
    // The limit applies to the entries as read, before the unsuitable ones are removed: of the
    // first 256, two are dropped and 254 remain, the sound one and 253 whose NaN was replaced.
    ASSERT_EQ(kept.size(), GXWorkspace::kMaximumShaderHighlights - 2);
    // Order is kept, so the third entry written is now the first.
    EXPECT_EQ(kept.first().toMap().value(QStringLiteral("azimuth")).toDouble(), 0.5);
    for (const QVariant& entry : kept)
        EXPECT_TRUE(std::isfinite(entry.toMap().value(QStringLiteral("azimuth")).toDouble()));
    const QString all = notes.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QLatin1String("only the first 256 of 50003 highlights are read"))) << all.toStdString();
    // Notes count from 1 by position in the file's list, not in the filtered result, so the user
    // can find the entry.
    EXPECT_TRUE(all.contains(QLatin1String("highlight 1: holds 1, not a dictionary"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QLatin1String("highlight 2: holds the text \"two\""))) << all.toStdString();
    EXPECT_TRUE(all.contains(QLatin1String("more values were dropped or replaced"))) << all.toStdString();
    // The 253 NaN entries within the limit would otherwise give a note apiece; past a small number
    // a closing line sums up the rest.
    EXPECT_LE(notes.size(), 21);
}
