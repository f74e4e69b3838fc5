/*
 * Tests the template catalogue on a temporary workspace whose bundle and cache folders are filled
 * by hand. SetUp writes the sets first and then builds a manager without storage settings, so
 * whatever it knows comes from disk or from updateSetProperties. Tests that work on the prepared
 * sets call theSetIDs before they change or query them. Updates stay in memory until
 * savePropertiesForSetId writes them, and a recorder set as delegate collects the reports. The
 * remaining tests cover the identifier rules, the storage settings and the checks on manifest
 * values.
 */
#include "Sources/Core3/Gallery/GXTemplateIdentifiers.h"
#include "Sources/Core3/Gallery/GXTemplatesManager.h"
#include "Sources/Core3/Gallery/GalleryDelegateRecorder.h"
#include "Sources/Environment/GXWorkspaceFixture.h"

#include "Platform/Foundation/PropertyList.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace {

QString catalogueSetId(const char* folder)
{
    return GXTemplateIdentifiers::folder2setID(QString::fromLatin1(folder));
}

// A bundle with two sets and a cache with four, one of them also in the
// bundle; every test gets its own catalogue on that workspace.
class GXTemplatesCatalogueTest : public GXWorkspaceFixture
{
protected:
    void SetUp() override
    {
        // The base goes first, since the bundle and container paths used below come from it.
        GXWorkspaceFixture::SetUp();
        const QString designs = bundle(QStringLiteral("Content/Designs"));
        writeJson(designs + QStringLiteral("/Chalk_Lines/Design.json"),
                  {{"title", "Chalk Lines"}, {"items", QStringList{"a", "b"}}, {"version", 1}});
        // The manifest lists only a and b. The folder c.gyx4 is there to show that documents found
        // on disk join the item list.
        for (const char* doc : {"a.gyx4", "b.gyx4", "c.gyx4"})
            QDir().mkpath(designs + QStringLiteral("/Chalk_Lines/") + QLatin1String(doc));
        // This set has no document folders at all, so its items can come only from the manifest.
        writeJson(designs + QStringLiteral("/Plain_Set/Design.json"),
                  {{"title", "Plain"}, {"items", QStringList{"x", "y"}}});
        // Neither a folder without a manifest nor one with unreadable JSON may show up in the
        // catalogue or keep the other sets from loading.
        QDir().mkpath(designs + QStringLiteral("/No_Manifest"));
        writeFile(designs + QStringLiteral("/Broken/Design.json"), "{not json");

        // The same folder as a bundled set. After the merge the title is still the bundle's "Chalk
        // Lines", while the version is the cache's 2 and not the bundle's 1.
        writePlist(QStringLiteral("Chalk_Lines"), {{"title", "Cached Title"}, {"version", 2}, {"date", 100}});
        // The items list is empty on purpose: n1 to n4 must then come from the keys of designs.
        // The tags mix "golden" and "Gold" for the search test, which depends on the case.
        writePlist(QStringLiteral("Neon_Signs"),
                   {{"title", "Neon"},
                    {"date", 300},
                    {"designs", QVariantMap{{"n1", QVariantMap{{"title", "One"}}}, {"n2", QVariantMap{}},
                                            {"n3", QVariantMap{}}, {"n4", QVariantMap{}}}},
                    {"items", QVariantList{}},
                    {"tags", QVariantMap{{"en", QVariantMap{{"n1", QStringList{"golden", "stars"}},
                                                            {"n2", QStringList{"Gold"}}}}}}});
        // Documents are directories here, and empty ones are enough. n4 is left out so that the
        // set starts incomplete.
        for (const char* doc : {"n1.gyx4", "n2.gyx4", "n3.gyx4"})
            QDir().mkpath(container(QStringLiteral("DesignsV4/Neon_Signs/")) + QLatin1String(doc));
        writePlist(QStringLiteral("Zeta_Set"),
                   {{"title", "Zeta"}, {"date", 200}, {"tags", QVariantMap{}}, {"items", QStringList{"z"}}});
        // Two sets that must stay unlisted: one has no title, and the other has a title but a dot
        // in its folder name.
        writePlist(QStringLiteral("Untitled"), {{"designs", QVariantMap{}}});
        writePlist(QStringLiteral("dotted.name"), {{"title", "Hidden"}});

        // Built last, when all the files are in place. The default settings are not configured,
        // which keeps the manager from sending requests.
        manager = std::make_unique<GXTemplatesManager>();
        manager->setStorageSettings(GXGalleryStorageSettings{});
        manager->setDelegate(&recorder);
    }

    void writeJson(const QString& path, const QVariantMap& map)
    {
        writeFile(path, QJsonDocument(QJsonObject::fromVariantMap(map)).toJson());
    }
    // A failed ASSERT leaves only this helper and not the calling test, which would go on without
    // the file.
    void writePlist(const QString& folder, const QVariantMap& map)
    {
        QDir().mkpath(container(QStringLiteral("DesignsV4/")) + folder);
        ASSERT_TRUE(PropertyList::writeFile(container(QStringLiteral("DesignsV4/%1/Design.plist").arg(folder)), map,
                                            PropertyList::Format::Xml));
    }

    // The manager is given this object's address. Declared first, the recorder is destroyed last
    // and outlives the manager.
    gallerytest::GalleryDelegateRecorder recorder;
    std::unique_ptr<GXTemplatesManager> manager;
};

TEST_F(GXTemplatesCatalogueTest, BundleAndCacheMergeIntoOneTable)
{
    const QStringList ids = manager->theSetIDs();
    // Compared as sets, because the order is the subject of the next test.
    EXPECT_EQ(QSet<QString>(ids.cbegin(), ids.cend()),
              (QSet<QString>{catalogueSetId("Chalk_Lines"), catalogueSetId("Plain_Set"), catalogueSetId("Neon_Signs"),
                             catalogueSetId("Zeta_Set")}));
    const QVariantMap chalk = manager->propertiesBySetId(catalogueSetId("Chalk_Lines"));
    EXPECT_EQ(chalk.value("title").toString(), "Chalk Lines");
    EXPECT_EQ(chalk.value("version").toInt(), 2);
    EXPECT_EQ(manager->itemsForSetID(catalogueSetId("Chalk_Lines")), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(manager->itemsForSetID(catalogueSetId("Plain_Set")), (QStringList{"x", "y"}));
    EXPECT_EQ(manager->itemsForSetID(catalogueSetId("Neon_Signs")), (QStringList{"n1", "n2", "n3", "n4"}));
    EXPECT_EQ(manager->titleByDesignId("n1", catalogueSetId("Neon_Signs")), "One");
    // An unknown set gives an empty list and not a failure.
    EXPECT_TRUE(manager->itemsForSetID(catalogueSetId("Nowhere")).isEmpty());
    EXPECT_EQ(manager->requestsInFlight(), 0); // no storage settings: nothing is sent
    EXPECT_TRUE(recorder.updatedSets.isEmpty());
}

TEST_F(GXTemplatesCatalogueTest, OrderingByDateAndByTitle)
{
    manager->theSetIDs();
    // Gives the set a date below the other two: 300, 200 and 50 make the newest-first order Neon,
    // Zeta, Chalk.
    manager->updateSetProperties({{"date", 50}}, catalogueSetId("Chalk_Lines"));
    const QStringList dated = {catalogueSetId("Chalk_Lines"), catalogueSetId("Neon_Signs"), catalogueSetId("Zeta_Set")};
    EXPECT_EQ(manager->orderSetIds(dated),
              (QStringList{catalogueSetId("Neon_Signs"), catalogueSetId("Zeta_Set"), catalogueSetId("Chalk_Lines")}));
    // A set without a date keeps its place.
    EXPECT_EQ(manager->orderSetIds({catalogueSetId("Chalk_Lines"), catalogueSetId("Plain_Set"), catalogueSetId("Neon_Signs")}),
              (QStringList{catalogueSetId("Neon_Signs"), catalogueSetId("Plain_Set"), catalogueSetId("Chalk_Lines")}));

    // Mode 0 goes by title and minds the case, so "alpha" comes after "Zeta". The set without a
    // title comes first.
    manager->setOrderingMode(0);
    // An ID that the catalogue does not know yet is added as a new set, with no folder on disk.
    manager->updateSetProperties({{"title", "alpha"}}, catalogueSetId("lower_case"));
    manager->updateSetProperties({{"items", QStringList{"q"}}}, catalogueSetId("AAA_untitled"));
    EXPECT_EQ(manager->orderSetIds({catalogueSetId("lower_case"), catalogueSetId("Zeta_Set"), catalogueSetId("AAA_untitled"),
                                    catalogueSetId("Chalk_Lines")}),
              (QStringList{catalogueSetId("AAA_untitled"), catalogueSetId("Chalk_Lines"), catalogueSetId("Zeta_Set"),
                           catalogueSetId("lower_case")}));
}

TEST_F(GXTemplatesCatalogueTest, IdentifiersTable)
{
    EXPECT_EQ(GXTemplateIdentifiers::setID2Folder("com.morvanelabs.Glyphex4.set.Chalk_Lines"), "Chalk_Lines");
    EXPECT_EQ(GXTemplateIdentifiers::folder2setID("Chalk_Lines"), "com.morvanelabs.Glyphex4.set.Chalk_Lines");
    // From a file name with dots the middle part is taken; a name without dots comes back
    // unchanged.
    EXPECT_EQ(GXTemplateIdentifiers::file2DesignID("Design.Neon.zip"), "Neon");
    EXPECT_EQ(GXTemplateIdentifiers::file2DesignID("Neon"), "Neon");
    // An ID of another form gives an empty folder name, so callers have to check for that.
    EXPECT_TRUE(GXTemplateIdentifiers::setID2Folder("NOTID").isEmpty());
    EXPECT_TRUE(GXTemplateIdentifiers::hasAISuffix(catalogueSetId("Robots_AI")));
    EXPECT_FALSE(GXTemplateIdentifiers::hasAISuffix(catalogueSetId("Robots")));
    // The two rules part only at "Neon.v2": a dot inside the name is fine for a remote name but
    // not for a set folder, whose name becomes a part of the dotted set ID. Separators, a leading
    // dot and the empty name fail both.
    const struct
    {
        const char* name;
        bool plainSetFolder;
        bool plainName;
    } names[] = {{"Chalk_Lines", true, true}, {"..", false, false}, {".", false, false},  {"a/b", false, false},
                 {"a\\b", false, false},      {"", false, false},   {".hidden", false, false}, {"Neon.v2", false, true}};
    for (const auto& n : names) {
        EXPECT_EQ(GXTemplateIdentifiers::isPlainSetFolder(n.name), n.plainSetFolder) << n.name;
        EXPECT_EQ(GXTemplateIdentifiers::isPlainRemoteName(n.name), n.plainName) << n.name;
    }
}

// The search text is lowered and split into words, and each is looked for within the tags: "Gold
// Star" finds n1 through "golden" and "stars". The tags are not lowered, so a tag has to be stored
// in lower case to be found.
TEST_F(GXTemplatesCatalogueTest, SearchTable)
{
    manager->theSetIDs();
    const QString neon = catalogueSetId("Neon_Signs");
    const QString zeta = catalogueSetId("Zeta_Set");
    const QString plain = catalogueSetId("Plain_Set");
    const struct
    {
        const char* language;
        QString search;
        QString design;
        QString set;
        bool designMatches;
        // A set matches as soon as one of its designs does: "gold" misses n2 but finds n1, and so
        // the set.
        bool setMatches;
    } cases[] = {
        {"en", "Gold Star", "n1", neon, true, true},
        {"en", "gold", "n2", neon, false, true}, // "Gold" is not lower case
        {"en", "gold", "n1", neon, true, true},
        {"en", ",", "n3", neon, true, true},     // no words: every design of a tagged set
        {"en", ",", "x", plain, false, false},   // a set without tags
        {"en", "", "x", plain, true, true},      // an empty search matches everything
        {"en", "", "z", zeta, true, true},
        {"de", "stars", "n1", neon, true, true}, // only "en" tags: still searchable
        {"en", "zebra", "n1", neon, false, false},
    };
    for (const auto& c : cases) {
        // The language changes between rows on the same manager. With "de" there are no tags of
        // that language, and the "en" ones are used.
        manager->setLanguageCode(QString::fromLatin1(c.language));
        EXPECT_EQ(manager->isDesignIDInSetRelevantToString(c.design, c.set, c.search), c.designMatches)
            << c.search.toStdString() << " / " << c.design.toStdString();
        EXPECT_EQ(manager->isSetRelevantToString(c.set, c.search), c.setMatches) << c.search.toStdString();
    }
}

TEST_F(GXTemplatesCatalogueTest, DesignStateAndAvailability)
{
    manager->theSetIDs();
    const QString neon = catalogueSetId("Neon_Signs");
    EXPECT_EQ(manager->designState("n1", neon), 1);
    // n4 is listed and its set has a folder, but the document itself is missing: 2 and not 1.
    EXPECT_EQ(manager->designState("n4", neon), 2);
    EXPECT_EQ(manager->designState("a", catalogueSetId("Chalk_Lines")), 1);
    manager->updateSetProperties({{"items", QStringList{"m"}}}, catalogueSetId("Listed_Only"));
    // This set exists only in memory, without a folder on disk, and its design gets 0 where n4 got
    // 2.
    EXPECT_EQ(manager->designState("m", catalogueSetId("Listed_Only")), 0);
    // A name that holds a path gets the same answer as a missing document.
    EXPECT_EQ(manager->designState("../n1", neon), 2);

    // Three of the four designs are on disk, and one gap makes the whole set unavailable.
    EXPECT_FALSE(manager->isSetAvailable(neon));
    QDir().mkpath(container(QStringLiteral("DesignsV4/Neon_Signs/n4.gyx4")));
    // The earlier "no" is not remembered: once n4 appears on disk the same question gives true
    // without a reload.
    EXPECT_TRUE(manager->isSetAvailable(neon));
    // A bundled set counts as available even though none of its document folders exist.
    EXPECT_TRUE(manager->isSetAvailable(catalogueSetId("Plain_Set")));
    EXPECT_FALSE(manager->isSetAvailable(catalogueSetId("Nowhere")));
}

TEST_F(GXTemplatesCatalogueTest, SavingAndRemovingASet)
{
    manager->theSetIDs();
    const QString zeta = catalogueSetId("Zeta_Set");
    // For a set that already has a title the new one is dropped, while the version is taken over.
    // The file read back below therefore holds "Zeta" with version 7.
    manager->updateSetProperties({{"title", "Ignored"}, {"version", 7}}, zeta);
    // The update changed memory only; this call writes the plist.
    manager->savePropertiesForSetId(zeta);
    const Result<QVariant> saved = PropertyList::readFile(container(QStringLiteral("DesignsV4/Zeta_Set/Design.plist")));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->toMap().value("title").toString(), "Zeta");
    EXPECT_EQ(saved->toMap().value("version").toInt(), 7);

    // The set lists z but has no z.gyx4, so it is not available and may be removed. Its entry and
    // its folder both go.
    manager->removeSet(zeta);
    EXPECT_FALSE(manager->hasSet(zeta));
    EXPECT_FALSE(QFileInfo::exists(container(QStringLiteral("DesignsV4/Zeta_Set"))));
    // Exactly one report: neither the update nor the save above told the delegate anything.
    EXPECT_EQ(recorder.updatedSets, QStringList{zeta});

    // An available set stays.
    manager->removeSet(catalogueSetId("Plain_Set"));
    EXPECT_TRUE(manager->hasSet(catalogueSetId("Plain_Set")));
}

TEST_F(GXTemplatesCatalogueTest, StorageSettingsAreCheckedBeforeUse)
{
    // A complete set of values that passes. Each spoiler below changes a single field of a copy,
    // so a failing case points at one rule.
    GXGalleryStorageSettings good;
    good.endpoint = QUrl(QStringLiteral("https://storage.example:8443"));
    good.bucket = QStringLiteral("designs");
    good.aiBucket = QStringLiteral("designs-ai");
    good.accessKey = "GALLERYACCESSKEY0001";
    good.bootstrapKey = "BOOTSTRAPACCESSKEY01";
    good.bootstrapSecret = "ABC";
    // Thirty-two different characters. Three are too few, and thirty-two equal ones are refused as
    // well.
    good.decoderAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    good.decoderKey = "-----BEGIN PUBLIC KEY-----";
    EXPECT_TRUE(good.isConfigured());
    // True selects the AI bucket. The closing slash matters: without it, resolving a relative name
    // against this URL would replace the bucket's name.
    EXPECT_EQ(good.bucketBaseUrl(true).toString(), "https://storage.example:8443/designs-ai/");
    // The endpoint has to be https with a host and at most a port: a user, a path or a query rules
    // it out. Bucket and key names must be present and plain, without slashes.
    const std::vector<std::function<void(GXGalleryStorageSettings&)>> spoilers = {
        [](GXGalleryStorageSettings& s) { s.endpoint = QUrl(QStringLiteral("http://storage.example")); },
        [](GXGalleryStorageSettings& s) { s.endpoint = QUrl(QStringLiteral("https://user@storage.example")); },
        [](GXGalleryStorageSettings& s) { s.endpoint = QUrl(QStringLiteral("https://storage.example/path")); },
        [](GXGalleryStorageSettings& s) { s.endpoint = QUrl(QStringLiteral("https://storage.example/?q=1")); },
        [](GXGalleryStorageSettings& s) { s.bucket = QStringLiteral("../other"); },
        [](GXGalleryStorageSettings& s) { s.aiBucket = QString(); },
        [](GXGalleryStorageSettings& s) { s.accessKey = "KEY/WITH/SLASH"; },
        [](GXGalleryStorageSettings& s) { s.bootstrapKey = QByteArray(); },
        [](GXGalleryStorageSettings& s) { s.decoderAlphabet = "ABC"; },
        [](GXGalleryStorageSettings& s) { s.decoderAlphabet = QByteArray(32, 'A'); },
        [](GXGalleryStorageSettings& s) { s.decoderKey = QByteArray(); },
    };
    for (size_t i = 0; i < spoilers.size(); ++i) {
        GXGalleryStorageSettings spoiled = good;
        spoilers[i](spoiled);
        EXPECT_FALSE(spoiled.isConfigured()) << "case " << i;
    }

    // Environment first, then the user defaults.
    defaults().setObject(QStringLiteral("designs-from-defaults"), QStringLiteral("GXGalleryBucket"));
    // Only the AI bucket is set in both places, so its value shows which source wins; the other
    // bucket shows the fallback to the defaults.
    qputenv("GLYPHEX_GALLERY_AI_BUCKET", "ai-from-environment");
    defaults().setObject(QStringLiteral("ai-from-defaults"), QStringLiteral("GXGalleryAIBucket"));
    const GXGalleryStorageSettings read = GXGalleryStorageSettings::fromDefaults();
    // The variable holds for the whole process, so it is removed before the checks and cannot
    // reach other tests.
    qunsetenv("GLYPHEX_GALLERY_AI_BUCKET");
    EXPECT_EQ(read.bucket, "designs-from-defaults");
    EXPECT_EQ(read.aiBucket, "ai-from-environment");
    EXPECT_EQ(read.transferTimeoutSeconds, 60);
}

TEST_F(GXTemplatesCatalogueTest, AISetQueries)
{
    const QString robots = catalogueSetId("Robots_AI");
    // The folder name ends in _AI, but the value decides: -1 means no AI set, while 0 further down
    // means that it is one.
    manager->updateSetProperties({{"title", "Robots"}, {"ai", -1}, {"Animation", QStringList{"r1"}}}, robots);
    std::optional<GXTemplatesError> error;
    EXPECT_FALSE(manager->isSetAI(robots, &error));
    // A plain "no" leaves the error empty. For an unknown set the answer is also false, and only
    // the error tells the two apart.
    EXPECT_FALSE(error);
    // Keys not named here keep their values, so the Animation list from the first update still
    // holds r1 below.
    manager->updateSetProperties({{"ai", 0}, {"ai_styles", 3}}, robots);
    EXPECT_TRUE(manager->isSetAI(robots, &error));
    EXPECT_EQ(manager->getStyleCountOfSetAI(robots, &error), 3);
    EXPECT_TRUE(manager->hasAnimationDesignID("r1", robots, &error));
    EXPECT_FALSE(manager->isSetAI(catalogueSetId("Nowhere"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 1);
    // -1 is the count for a failed query, so it cannot be mistaken for a set with zero styles.
    EXPECT_EQ(manager->getStyleCountOfSetAI(catalogueSetId("Nowhere"), &error), -1);
}

TEST_F(GXTemplatesCatalogueTest, ADesignOnDiskIsReportedAtOnceAndACachedArchiveIsUnpacked)
{
    manager->theSetIDs();
    manager->downloadDesign("n1", catalogueSetId("Neon_Signs"));
    // Checked right after the call and without an event loop, so the report must come from within
    // downloadDesign. ASSERT guards the index below.
    ASSERT_EQ(recorder.loaded.size(), 1);
    EXPECT_TRUE(recorder.loaded[0].path.endsWith("Neon_Signs/n1.gyx4"));
    EXPECT_FALSE(recorder.loaded[0].error);

    // Without storage settings a design that is not on disk fails at once.
    manager->downloadDesign("n4", catalogueSetId("Neon_Signs"));
    // The failure also arrives through the delegate's loaded report, as a second entry that
    // carries an error.
    ASSERT_EQ(recorder.loaded.size(), 2);
    ASSERT_TRUE(recorder.loaded[1].error);
    EXPECT_EQ(recorder.loaded[1].error->code, 4);
}

} // namespace

// The kinds of a set's values are checked, not only its keys: whatever the
// catalogue reads of a manifest, a stored set or the tags has its kind.
TEST_F(GXTemplatesCatalogueTest, ManifestValuesOfTheWrongKindAreNamed)
{
    // The values also mark how far the check bends: a version may be text that holds a number, a
    // style count may be a double without a fraction, and unknown keys may hold anything, inside a
    // design too.
    const QVariantMap good{{"title", "Neon"},
                           {"description", QVariantMap{{"en", "Signs"}, {"de", "Schilder"}}},
                           {"designs", QVariantMap{{"n1", QVariantMap{{"title", "One"}, {"other", 5}}}}},
                           {"items", QStringList{"n1"}},
                           {"sizes", QVariantMap{{"n1", "{400, 400}"}}},
                           {"tags", QVariantMap{{"en", QVariantMap{{"n1", QStringList{"neon"}}}}}},
                           {"version", "4"},
                           {"date", qint64(300)},
                           {"ai", 0},
                           {"ai_styles", 2.0},
                           {"Animation", QVariantList{"n1"}},
                           {"unknown", QVariantList{1, 2}}};
    // An empty text means that no problem was found.
    EXPECT_EQ(GXTemplatesManager::manifestProblem(good), QString());
    EXPECT_TRUE(GXTemplatesManager::validateSet(good));
    // Copies the good set and replaces one key, so each row below has a single fault. An invalid
    // QVariant stands for a missing value.
    const auto with = [&good](const char* key, const QVariant& value) {
        QVariantMap set = good;
        set.insert(QString::fromLatin1(key), value);
        return set;
    };
    const struct
    {
        const char* what;
        QVariantMap set;
        // The path to the faulty value, with its quotes. The closing quote keeps "tags/en" from
        // being satisfied by a message about "tags/en/n1".
        const char* named;
    } cases[] = {
        {"a number for the title", with("title", 12), "\"title\""},
        {"no title at all", with("title", QVariant()), "\"title\""},
        {"a list for the description", with("description", QVariantList{"a"}), "\"description\""},
        {"a number among the descriptions", with("description", QVariantMap{{"en", 1}}), "\"description\""},
        {"a list for the designs", with("designs", QVariantList{}), "\"designs\""},
        {"a design that is text", with("designs", QVariantMap{{"n1", "One"}}), "\"designs/n1\""},
        {"a design's title that is a number", with("designs", QVariantMap{{"n1", QVariantMap{{"title", 1}}}}),
         "\"designs/n1/title\""},
        {"numbers among the items", with("items", QVariantList{"a", 2}), "\"items\""},
        {"a size that is a number", with("sizes", QVariantMap{{"n1", 400}}), "\"sizes\""},
        {"tags that are a list", with("tags", QVariantList{}), "\"tags\""},
        {"a language's tags that are text", with("tags", QVariantMap{{"en", "neon"}}), "\"tags/en\""},
        {"a number among a design's tags", with("tags", QVariantMap{{"en", QVariantMap{{"n1", QVariantList{5}}}}}),
         "\"tags/en/n1\""},
        {"a word for the version", with("version", "newest"), "\"version\""},
        {"a fraction for the version", with("version", 3.5), "\"version\""},
        {"NaN for the date", with("date", std::numeric_limits<double>::quiet_NaN()), "\"date\""},
        {"yes for ai", with("ai", true), "\"ai\""},
        {"a list for the style count", with("ai_styles", QVariantList{}), "\"ai_styles\""},
        {"a number among the animations", with("Animation", QVariantList{1}), "\"Animation\""},
    };
    // QVariant would convert many of these, 12 to "12" or true to 1, so the kinds themselves have
    // to be looked at before any conversion.
    for (const auto& c : cases) {
        const QString problem = GXTemplatesManager::manifestProblem(c.set);
        EXPECT_TRUE(problem.contains(QLatin1String(c.named))) << c.what << ": " << problem.toStdString();
    }
    EXPECT_FALSE(GXTemplatesManager::validateSet(with("title", 12)));

    // Stored so by an earlier build: not taken again at a relaunch.
    writePlist(QStringLiteral("Numbered"), {{"title", 12}, {"date", 900}});
    // The title is right here, so the numbers among the items alone have to keep the set out.
    writePlist(QStringLiteral("Listed_Badly"), {{"title", "Listed"}, {"items", QVariantList{1, 2}}});
    const QStringList ids = manager->theSetIDs();
    EXPECT_FALSE(ids.contains(catalogueSetId("Numbered")));
    EXPECT_FALSE(ids.contains(catalogueSetId("Listed_Badly")));
    // Sets with wrong values are passed over one by one, and the good ones beside them still load.
    EXPECT_TRUE(ids.contains(catalogueSetId("Neon_Signs")));
}
