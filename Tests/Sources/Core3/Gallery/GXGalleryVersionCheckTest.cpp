/*
 * Runs the gallery's version check from first question to prompt with every outside step held in
 * the test's hands. The fake catalogue keeps the completions it is given, the test calls them when
 * it likes, and the hooks write refreshes, prompts and delays into fixture members. Stored
 * versions pass between the steps through the workspace's user defaults, so a test sets them up
 * there and reads the outcome back. The usual order is checkVersionsUpdate, an answer to the
 * question, the end of an update if one began, then runDelayed.
 */
#include "Sources/Core3/Gallery/GXGalleryVersionCheck.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/Gallery/GXTemplateIdentifiers.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Tests/Support/TestWorkspace.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

// The version check over a catalogue that answers when the test says so,
// and a clock of the test's own for the prompt's delay.

namespace {

// Completions are kept and not called, so a test can look at the check while a question is still
// open. Nothing is taken out after an answer: the list sizes count the requests made, and back()
// is the latest question.
struct VersionCheckTestCatalog : GXGalleryVersionCatalog
{
    std::vector<std::function<void(const std::optional<QString>&)>> versionQuestions;
    std::vector<std::function<void()>> updates;
    bool isFirstLaunch = false;
    QStringList sets;

    void checkDesignCollectionVersionNumber(std::function<void(const std::optional<QString>&)> completion) override
    {
        versionQuestions.push_back(std::move(completion));
    }
    void updateDesignCollection(std::function<void()> completion) override { updates.push_back(std::move(completion)); }
    bool firstLaunch() const override { return isFirstLaunch; }
    bool hasSet(const QString& setId) const override { return sets.contains(setId); }
};

class GXGalleryVersionCheckTest : public ::testing::Test
{
protected:
    // The locations go in before the test body because store() reaches the defaults through the
    // global workspace. TearDown puts empty ones back, so no later test finds this folder.
    void SetUp() override { GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults)); }
    void TearDown() override { GXWorkspace::setLocations({}); }

    // Every call makes new hooks over the same members, so several checks in one test add to a
    // single shown list.
    GXGalleryVersionCheck::Hooks hooks()
    {
        GXGalleryVersionCheck::Hooks made;
        made.refreshCollectionData = [this] { ++refreshes; };
        made.showNewsDialog = [this](const QString& text, bool allowSubscribe) {
            // The form flag becomes a suffix: "13" with the form is noted as "13+form", without it
            // as "13".
            shown << QStringLiteral("%1%2").arg(text, allowSubscribe ? QStringLiteral("+form") : QString());
        };
        made.showRequestSetDialog = [this] { shown << QStringLiteral("request"); };
        made.performAfterDelay = [this](int milliseconds, std::function<void()> work) {
            // No time passes here. The delay is only noted, and the work waits for runDelayed.
            delays << milliseconds;
            delayed.push_back(std::move(work));
        };
        return made;
    }
    void runDelayed()
    {
        // The work is moved out before it runs, so an item that schedules more adds to the emptied
        // member and not to the vector being walked. Such new work waits for the next runDelayed.
        auto work = std::move(delayed);
        delayed.clear();
        for (auto& item : work)
            item();
    }
    UserDefaults& store() { return GXWorkspace::userDefaults(); }

    // Declared before defaults and so destroyed after it: the directory still exists when the
    // defaults object goes.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    VersionCheckTestCatalog catalog;
    int refreshes = 0;
    QStringList shown;
    QList<int> delays;
    std::vector<std::function<void()>> delayed;
};

} // namespace

// One text is read as a double for the collection and as an optional integer for the data. Without
// a leading number the first gives 0.0 and the second nothing, so only the data version tells a
// real zero from no number.
TEST(GXGalleryVersionText, IsReadByItsLeadingNumberTwice)
{
    const struct
    {
        const char* text;
        double collection;
        // The integer reading stops at the first character that is no digit: "12.5" gives 12 and
        // "1e400" gives 1, though the latter overflows as a double and reads 0.0 there. Twenty
        // nines exceed a qint64, so that row has no data version.
        std::optional<qint64> data;
    } cases[] = {
        {"12", 12.0, 12},      {"12.5", 12.5, 12}, {" 13\n", 13.0, 13}, {"7abc", 7.0, 7},
        {"abc", 0.0, {}},      {"", 0.0, {}},      {".5", 0.5, {}},     {"-3", -3.0, -3},
        {"1e400", 0.0, 1},     {"99999999999999999999", 1e20, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_DOUBLE_EQ(GXGalleryVersionCheck::collectionVersion(QString::fromUtf8(row.text)), row.collection);
        EXPECT_EQ(GXGalleryVersionCheck::dataVersion(QString::fromUtf8(row.text)), row.data);
    }
}

// The decision table: what is stored, updated and prompted for each start.
TEST_F(GXGalleryVersionCheckTest, DecidesUpdatesAndPromptsByTheStoredKeys)
{
    const struct
    {
        const char* name;
        // Empty means that the key is absent, which is not the same as a stored 0.
        std::optional<double> storedCollection;
        bool serverChanged;
        std::optional<qint64> silenced;
        bool firstLaunch;
        std::optional<QString> answer;
        bool updates;
        // A negative value stands for "the key must still be missing afterwards", as on a first
        // launch.
        double storedAfterUpdate;
        bool prompts;
    } cases[] = {
        {"same version, nothing silenced", 12.0, true, {}, false, QStringLiteral("12"), false, 12.0, true},
        {"13 after 12", 12.0, true, 12, false, QStringLiteral("13"), true, 13.0, true},
        {"12.5 after 12: a collection update, no prompt for data 12", 12.0, true, 12, false, QStringLiteral("12.5"),
         true, 12.5, false},
        {"the server key missing", 12.0, false, {}, false, QStringLiteral("12"), true, 12.0, true},
        {"silenced at 12", 12.0, true, 12, false, QStringLiteral("12"), false, 12.0, false},
        {"first launch without a version", {}, false, {}, true, QStringLiteral("12"), false, -1.0, false},
        {"no first launch, no version stored", {}, true, {}, false, QStringLiteral("4"), true, 4.0, true},
        {"no answer", 12.0, true, {}, false, std::nullopt, false, 12.0, false},
        {"a text without a number", 12.0, true, {}, false, QStringLiteral("soon"), true, 0.0, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // All rows share one store, so a key left by an earlier row, such as the silenced 12,
        // would change the next decision.
        for (const QString& key : {GXGalleryVersionCheck::CurrentGalleryVersion, GXGalleryVersionCheck::AIServerChanged,
                                   GXGalleryVersionCheck::LatestNoDisturbDataVersionUpdate})
            store().removeObjectForKey(key);
        if (row.storedCollection)
            store().setDouble(*row.storedCollection, GXGalleryVersionCheck::CurrentGalleryVersion);
        if (row.serverChanged)
            store().setBool(true, GXGalleryVersionCheck::AIServerChanged);
        if (row.silenced)
            store().setInteger(*row.silenced, GXGalleryVersionCheck::LatestNoDisturbDataVersionUpdate);
        catalog = VersionCheckTestCatalog();
        catalog.isFirstLaunch = row.firstLaunch;
        refreshes = 0;
        shown.clear();
        delays.clear();
        delayed.clear();

        // A new check for each row, because one that has prompted does not check again.
        GXGalleryVersionCheck check(catalog, hooks());
        check.checkVersionsUpdate();
        ASSERT_EQ(catalog.versionQuestions.size(), 1u);
        EXPECT_TRUE(check.isVersionUpdateChecking());
        catalog.versionQuestions.front()(row.answer);
        EXPECT_FALSE(check.isVersionUpdateChecking());
        // The stored and answered versions need only differ: "soon" reads as 0.0, which is below
        // the stored 12 and still starts an update. Having no data version, it gives no prompt.
        EXPECT_EQ(catalog.updates.size(), row.updates ? 1u : 0u);
        if (row.updates) {
            // The server key is written at once, the version when the update ends.
            EXPECT_TRUE(store().boolForKey(GXGalleryVersionCheck::AIServerChanged));
            catalog.updates.front()();
            EXPECT_EQ(refreshes, 1);
        }
        if (row.storedAfterUpdate < 0)
            EXPECT_FALSE(store().objectForKey(GXGalleryVersionCheck::CurrentGalleryVersion).isValid());
        else
            EXPECT_DOUBLE_EQ(store().doubleForKey(GXGalleryVersionCheck::CurrentGalleryVersion), row.storedAfterUpdate);
        // The prompt must not appear before its delay has run out.
        EXPECT_TRUE(shown.isEmpty());
        EXPECT_EQ(delays, row.prompts ? QList<int>{5000} : QList<int>{});
        runDelayed();
        // The answer is dereferenced only in rows that prompt, and those all have one.
        EXPECT_EQ(shown, row.prompts ? QStringList{*row.answer} : QStringList{});
        // Only a prompt marks the check as done; after a silent outcome a later showing may ask
        // again.
        EXPECT_EQ(check.isVersionUpdateChecked(), row.prompts);
    }
}

// Two guards are at work: an open question swallows a second call, and a prompt already shown
// stops further checks and prompts from the same object.
TEST_F(GXGalleryVersionCheckTest, TwoQuickShowingsStartOneCheckAndOnePromptARun)
{
    GXGalleryVersionCheck check(catalog, hooks());
    store().setDouble(12, GXGalleryVersionCheck::CurrentGalleryVersion);
    store().setBool(true, GXGalleryVersionCheck::AIServerChanged);
    check.checkVersionsUpdate();
    check.checkVersionsUpdate();
    ASSERT_EQ(catalog.versionQuestions.size(), 1u);
    catalog.versionQuestions.front()(QStringLiteral("12"));
    // Until a prompt was asked for, each showing checks again.
    check.checkVersionsUpdate();
    ASSERT_EQ(catalog.versionQuestions.size(), 2u);
    catalog.versionQuestions.back()(QStringLiteral("12"));
    runDelayed();
    // Two answers came in before runDelayed, yet "12" is shown once.
    EXPECT_EQ(shown, QStringList({"12"}));
    check.checkVersionsUpdate();
    EXPECT_EQ(catalog.versionQuestions.size(), 2u);
    check.promptNewsDialogOrSubscribeFormWithDataVersionNumber(QStringLiteral("13"));
    check.promptSubscribeFormWithDataVersionNumber(QStringLiteral("13"));
    EXPECT_EQ(shown, QStringList({"12"}));

    // The limit of one prompt belongs to the object, so a new check may prompt again. The request
    // form uses up the turn of this one, and the news call after it shows nothing.
    GXGalleryVersionCheck other(catalog, hooks());
    other.promptSubscribeFormWithDataVersionNumber(QStringLiteral("13"));
    other.promptNewsDialogWithDataVersionNumber(QStringLiteral("13"));
    GXGalleryVersionCheck third(catalog, hooks());
    third.promptNewsDialogOrSubscribeFormWithDataVersionNumber(QStringLiteral("13"));
    EXPECT_EQ(shown, QStringList({"12", "request", "13+form"}));
}

TEST_F(GXGalleryVersionCheckTest, TheNewsWindowGetsTheSilencedOrThePreviousDataVersion)
{
    // With nothing silenced the result is the data version less one, 12 giving "11"; a text
    // without a number gives "0".
    EXPECT_EQ(GXGalleryVersionCheck::newsDialogVersion(QStringLiteral("12")), "11");
    EXPECT_EQ(GXGalleryVersionCheck::newsDialogVersion(QStringLiteral("none")), "0");
    store().setInteger(9, GXGalleryVersionCheck::LatestNoDisturbDataVersionUpdate);
    EXPECT_EQ(GXGalleryVersionCheck::newsDialogVersion(QStringLiteral("12")), "9");
}

TEST_F(GXGalleryVersionCheckTest, DoNotDisturbSilencesTheDataVersionOrTheForm)
{
    GXGalleryVersionCheck check(catalog, hooks());
    // The second value asks for silence and the third chooses what is silenced: false stores the
    // data version, true sets the form's key and leaves the stored 12 alone. With the second value
    // false neither changes.
    EXPECT_FALSE(check.newsDialogEnded(QStringLiteral("12"), {1, true, false, {}}).has_value());
    EXPECT_EQ(store().integerForKey(GXGalleryVersionCheck::LatestNoDisturbDataVersionUpdate), 12);
    EXPECT_FALSE(store().boolForKey(GXGalleryVersionCheck::SubscribeFormNoDisturb));
    EXPECT_EQ(refreshes, 1);
    check.newsDialogEnded(QStringLiteral("13"), {1, true, true, {}});
    EXPECT_TRUE(store().boolForKey(GXGalleryVersionCheck::SubscribeFormNoDisturb));
    EXPECT_EQ(store().integerForKey(GXGalleryVersionCheck::LatestNoDisturbDataVersionUpdate), 12);
    check.newsDialogEnded(QStringLiteral("14"), {0, false, false, {}});
    EXPECT_EQ(store().integerForKey(GXGalleryVersionCheck::LatestNoDisturbDataVersionUpdate), 12);
    // Silenced at 12: a later "12" is not prompted, a "13" is.
    store().setDouble(12, GXGalleryVersionCheck::CurrentGalleryVersion);
    store().setBool(true, GXGalleryVersionCheck::AIServerChanged);
    check.checkVersionsUpdate();
    catalog.versionQuestions.back()(QStringLiteral("12"));
    EXPECT_TRUE(delays.isEmpty());
    check.checkVersionsUpdate();
    catalog.versionQuestions.back()(QStringLiteral("13"));
    // The update begun by "13" is never ended here, so the prompt is scheduled without waiting for
    // it.
    EXPECT_EQ(delays, QList<int>{5000});
}

// A click on a set in the page names it by a reference whose last part is
// the set's folder; only a plain folder of a listed set is brought forward.
TEST_F(GXGalleryVersionCheckTest, APageClickBringsForwardOnlyAListedSet)
{
    // The catalogue is asked by set ID, so the folder names are translated first.
    catalog.sets = {GXTemplateIdentifiers::folder2setID(QStringLiteral("neon")),
                    GXTemplateIdentifiers::folder2setID(QStringLiteral("retro"))};
    GXGalleryVersionCheck check(catalog, hooks());
    const struct
    {
        int response;
        // Only the part after the last dot counts, so "a.b.retro" gives "retro". An empty part,
        // one with a slash or control character, or " neon" with its leading space opens nothing.
        const char* reference;
        // Null means that no set may be returned, even for a listed folder when the response is 1.
        const char* opened;
    } cases[] = {
        {-1002, "designset.neon", "neon"},
        {-1002, "retro", "retro"},
        {-1002, "a.b.retro", "retro"},
        {1, "designset.neon", nullptr},
        {-1002, "", nullptr},
        {-1002, "designset.missing", nullptr},
        {-1002, "designset.", nullptr},
        {-1002, "designset.../..", nullptr},
        {-1002, "designset.neon/../../x", nullptr},
        {-1002, "x.neon\u0001", nullptr},
        {-1002, "x. neon", nullptr},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.reference);
        const std::optional<QString> set =
            check.newsDialogEnded(QStringLiteral("12"), {row.response, false, false, QString::fromUtf8(row.reference)});
        if (row.opened)
            EXPECT_EQ(set, GXTemplateIdentifiers::folder2setID(QLatin1String(row.opened)));
        else
            EXPECT_FALSE(set.has_value());
    }
}
