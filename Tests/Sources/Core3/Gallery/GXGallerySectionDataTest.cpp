#include "Sources/Core3/Gallery/GXGallerySectionData.h"

#include <gtest/gtest.h>

// The gallery's section list driven without a window, over a catalogue of
// plain tables.

namespace {

struct SectionDataTestCatalog : GXGallerySectionCatalog
{
    QStringList setIds;
    QHash<QString, QVariantMap> properties;
    QSet<QString> aiSets;
    QSet<QString> relevant;
    int mode = 1;

    QStringList theSetIDs() override { return setIds; }
    QVariantMap propertiesBySetId(const QString& setId) const override { return properties.value(setId); }
    QVariantMap cachedPropertiesBySetId(const QString& setId) const override { return properties.value(setId); }
    QStringList itemsForSetID(const QString&) const override { return {}; }
    QString titleBySetId(const QString& setId) const override
    {
        return properties.value(setId).value(QStringLiteral("title")).toString();
    }
    bool isSetAI(const QString& setId) const override { return aiSets.contains(setId); }
    bool isSetRelevantToString(const QString& setId, const QString&) const override { return relevant.contains(setId); }
    int orderingMode() const override { return mode; }
    bool canListMoreSets() const override { return listing; }
    bool listing = true;
};

QVariantMap sectionDataTestSet(const QString& title, const QString& description = QString())
{
    QVariantMap set{{"title", title}, {"sizes", QVariantList{1}}, {"items", QStringList{"d1", "d2"}}};
    if (!description.isEmpty())
        set.insert("description", description);
    return set;
}

QStringList sectionIds(const QList<QVariantMap>& sections)
{
    QStringList ids;
    for (const auto& section : sections)
        ids << section.value("id").toString();
    return ids;
}

const QString kLoading = GXGallerySectionData::kLoadingSectionId;

} // namespace

TEST(GXGallerySectionData, OneSetIsFollowedByTheLoadingSectionUntilASecondArrives)
{
    SectionDataTestCatalog catalog;
    catalog.setIds = {"s.a"};
    catalog.properties["s.a"] = sectionDataTestSet("A");
    GXGallerySectionData data(catalog);
    int reloads = 0;
    data.setReloadHandler([&] { ++reloads; });
    EXPECT_EQ(data.fillCollectionDataWithTag(0, std::nullopt), 2);
    EXPECT_EQ(sectionIds(data.storeTemplates()), QStringList({"s.a", kLoading}));
    EXPECT_EQ(reloads, 1);
    ASSERT_EQ(data.sidebarEntries().size(), 2);
    EXPECT_EQ(data.sidebarEntries()[1].title, "Loading...");
    // Items become descriptions of two keys.
    const QVariantList items = data.storeTemplates().first().value("items").toList();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].toMap(), (QVariantMap{{"id", "d1"}, {"title", "d1"}}));

    catalog.setIds = {"s.a", "s.b"};
    catalog.properties["s.b"] = QVariantMap{{"title", "B"}, {"items", QStringList{"x"}}};
    EXPECT_EQ(data.refreshCollectionDataWithTag(0, std::nullopt), 2);
    EXPECT_EQ(sectionIds(data.storeTemplates()), QStringList({"s.a", "s.b"}));
    // Items without sizes: added with a demand for the set's properties.
    EXPECT_TRUE(data.storeTemplates()[1].value("demandProperties").toBool());
}

TEST(GXGallerySectionData, WithNothingToListOneSetStandsAloneWithoutTheLoadingSection)
{
    SectionDataTestCatalog catalog;
    catalog.setIds = {"s.a"};
    catalog.properties["s.a"] = sectionDataTestSet("A");
    catalog.listing = false;
    GXGallerySectionData data(catalog);
    EXPECT_EQ(data.fillCollectionDataWithTag(0, std::nullopt), 1);
    EXPECT_EQ(sectionIds(data.storeTemplates()), QStringList({"s.a"}));
    ASSERT_EQ(data.sidebarEntries().size(), 1);
    EXPECT_EQ(data.sidebarEntries()[0].title, "A");
}

TEST(GXGallerySectionData, RefreshAddsPlaceholdersAndDropsVanishedSets)
{
    SectionDataTestCatalog catalog;
    catalog.setIds = {"s.a", "s.b", "s.c"};
    catalog.properties["s.a"] = sectionDataTestSet("A");
    catalog.properties["s.b"] = QVariantMap{{"title", "B"}}; // neither items nor sizes
    GXGallerySectionData data(catalog);
    data.fillCollectionDataWithTag(0, std::nullopt);
    ASSERT_EQ(sectionIds(data.storeTemplates()), QStringList({"s.a", "s.b", "s.c"}));
    EXPECT_EQ(data.storeTemplates()[1], (QVariantMap{{"id", "s.b"}, {"onDemandItem", true}}));
    EXPECT_EQ(data.storeTemplates()[2], (QVariantMap{{"id", "s.c"}, {"onDemandItem", true}}));
    catalog.setIds = {"s.b", "s.c"};
    data.refreshCollectionDataWithTag(0, std::nullopt);
    EXPECT_EQ(sectionIds(data.storeTemplates()), QStringList({"s.b", "s.c"}));
}

TEST(GXGallerySectionData, FiltersKeepTheSetsTheirTestsKeep)
{
    struct Case
    {
        int tag;
        QStringList fill;      // after the fill pass
        QStringList refreshed; // after a later refresh pass
    };
    // s.a and s.ai carry sizes; s.late arrives without sizes.
    const Case cases[] = {
        {0, {"s.a", "s.ai", "s.late"}, {"s.a", "s.ai", "s.late"}},
        {500, {"s.ai"}, {"s.ai"}},
        // Only the relevant set, and a refresh adds no non-matching set.
        {800, {"s.a"}, {"s.a"}},
        {42, {"s.a", "s.ai", "s.late"}, {"s.a", "s.ai", "s.late"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        SectionDataTestCatalog catalog;
        catalog.setIds = {"s.a", "s.ai", "s.late"};
        catalog.properties["s.a"] = sectionDataTestSet("A");
        catalog.properties["s.ai"] = sectionDataTestSet("AI");
        catalog.properties["s.late"] = QVariantMap{{"title", "Late"}, {"items", QStringList{"z"}}};
        catalog.aiSets = {"s.ai"};
        catalog.relevant = {"s.a"};
        GXGallerySectionData data(catalog);
        data.fillCollectionDataWithTag(c.tag, std::nullopt);
        EXPECT_EQ(sectionIds(data.storeTemplates()), c.fill);
        data.refreshCollectionDataWithTag(c.tag, std::nullopt);
        EXPECT_EQ(sectionIds(data.storeTemplates()), c.refreshed);
    }
}

TEST(GXGallerySectionData, SearchWordsFilterOnlyWhatTheRefreshAdds)
{
    SectionDataTestCatalog catalog;
    catalog.setIds = {"s.fill", "s.blue", "s.red", "s.green", "s.lang"};
    catalog.properties["s.fill"] = sectionDataTestSet("Fill", "plain grey");
    const auto late = [](const QVariant& description) {
        return QVariantMap{{"title", "x"}, {"items", QStringList{"d"}}, {"description", description}};
    };
    catalog.properties["s.blue"] = late("Deep BLUE sea");
    catalog.properties["s.red"] = late("a Red fox");
    catalog.properties["s.green"] = late("green fields");
    catalog.properties["s.lang"] = late(QVariantMap{{"de", "gruen"}});
    GXGallerySectionData data(catalog);
    data.fillCollectionDataWithTag(0, GXGallerySectionData::searchStrings("blue red"));
    EXPECT_EQ(sectionIds(data.storeTemplates()), QStringList({"s.fill", "s.blue", "s.red", "s.lang"}));
}

TEST(GXGallerySectionData, SearchStringsSplitAtEverySpace)
{
    EXPECT_FALSE(GXGallerySectionData::searchStrings(QString()).has_value());
    EXPECT_EQ(*GXGallerySectionData::searchStrings("a  b"), QStringList({"a", "", "b"}));
}

TEST(GXGallerySectionData, SortsByDateOrTitle)
{
    struct Case
    {
        int mode;
        QList<QVariantMap> sections;
        QStringList expected; // titles
    };
    const Case cases[] = {
        {1, {{{"title", "300"}, {"date", 300}}, {{"title", "100"}, {"date", 100}}, {{"title", "200"}, {"date", 200}}},
         {"300", "200", "100"}},
        {0, {{{"title", "beta"}}, {{"title", "Alpha"}}, {{"title", "gamma"}}}, {"Alpha", "beta", "gamma"}},
        {7, {{{"title", "beta"}}, {{"title", "Alpha"}}}, {"beta", "Alpha"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SectionDataTestCatalog catalog;
        catalog.mode = c.mode;
        GXGallerySectionData data(catalog);
        QStringList titles;
        for (const auto& section : data.sortedTemplates(c.sections))
            titles << section.value("title").toString();
        EXPECT_EQ(titles, c.expected);
    }
}

TEST(GXGallerySectionData, TheRecentTabListsRecentDocumentsAndNoSidebar)
{
    SectionDataTestCatalog catalog;
    catalog.setIds = {"s.a"};
    catalog.properties["s.a"] = sectionDataTestSet("A");
    GXGallerySectionData data(catalog);
    data.fillCollectionDataWithTag(0, std::nullopt);
    data.setRecentTabSelected(true);
    data.reloadQuickSectionList();
    EXPECT_TRUE(data.sidebarEntries().isEmpty());
    EXPECT_TRUE(data.recentDocumentsItems().isEmpty());
    data.refreshRecentDocuments({"/tmp/one/Logo.gyx4"});
    ASSERT_EQ(data.currTemplates().size(), 1);
    EXPECT_EQ(data.currTemplates().first().value("title").toString(), "Recent");
    EXPECT_EQ(data.recentDocumentsItems().first().toMap(),
              (QVariantMap{{"path", "/tmp/one/Logo.gyx4"}, {"title", "Logo.gyx4"}}));
    // A refresh while Recent is selected patches the store, not the recent list.
    catalog.setIds = {"s.a", "s.b"};
    data.refreshCollectionDataWithTag(0, std::nullopt);
    EXPECT_EQ(data.currTemplates().size(), 1);
    EXPECT_EQ(data.storeTemplates().size(), 2);
}

TEST(GXGallerySectionData, PseudoSectionsHaveNoDescription)
{
    SectionDataTestCatalog catalog;
    GXGallerySectionData data(catalog);
    EXPECT_FALSE(data.collectionPropertiesBySetID(GXGallerySectionData::kLoadingSectionId).has_value());
    EXPECT_FALSE(data.collectionPropertiesBySetID(GXGallerySectionData::kPromoSectionId).has_value());
    EXPECT_FALSE(data.collectionPropertiesBySetID("s.none").has_value());
}
