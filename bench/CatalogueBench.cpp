// The design catalogue over a download cache of 250 sets and 5,000 designs
// with search tags in two languages: the first `theSetIDs` (reading every
// set's stored properties), and a two-word search over every design, as the
// gallery's search field runs it. No storage is configured: nothing is sent.

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/Gallery/GXTemplateIdentifiers.h"
#include "Sources/Core3/Gallery/GXTemplatesManager.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Writes a generated design cache into a temporary folder once per process, then times the
// catalogue's listing and searching of it. Both benchmarks call catalogueBenchWorkspace before
// their timed loop, so whichever runs first pays for the generation outside its figures. The
// workspace locations are global state: they point into the temporary folder from the first call
// until the process ends. The tags follow a fixed formula, so every run searches the same words.
constexpr int kCatalogueBenchSets = 250;
constexpr int kCatalogueBenchDesignsPerSet = 20;

// A workspace whose cache holds the generated sets; lives for the process.
struct CatalogueBenchWorkspace
{
    // Declared before defaults so that it is destroyed after it: the folder is removed only once
    // the UserDefaults object that was given a path inside it is gone.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;

    CatalogueBenchWorkspace()
    {
        defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.conf")));
        GXWorkspace::Locations locations;
        locations.bundleResources = folder.filePath(QStringLiteral("bundle"));
        locations.container = folder.filePath(QStringLiteral("container"));
        locations.homeFolder = folder.filePath(QStringLiteral("home"));
        locations.defaults = defaults.get();
        // Has to come before getSandboxDesignsPath below, so that the path is asked for with the
        // temporary locations in place.
        GXWorkspace::setLocations(locations);
        static const char* const englishWords[] = {"gold", "silver", "neon", "chalk", "star", "wood", "glass",
                                                   "retro", "metal", "paper", "glow", "ice"};
        // Parallel to englishWords: the same index gives the same word in both lists, and both
        // need the 12 entries that the remainder below counts on.
        static const char* const germanWords[] = {"gold", "silber", "neon", "kreide", "stern", "holz", "glas",
                                                  "retro", "metall", "papier", "leuchten", "eis"};
        const QString cache = GXWorkspace::getSandboxDesignsPath(true);
        for (int s = 0; s < kCatalogueBenchSets; ++s) {
            const QString folderName = QStringLiteral("Set_%1").arg(s, 3, 10, QLatin1Char('0'));
            QVariantMap designs, sizes, english, german;
            // The maps sort their keys as text, which puts Design_10 before Design_2; this list
            // keeps the designs in the order they were made.
            QStringList items;
            for (int d = 0; d < kCatalogueBenchDesignsPerSet; ++d) {
                const QString id = QStringLiteral("Design_%1").arg(d);
                items.append(id);
                designs.insert(id, QVariantMap{{QStringLiteral("title"), QStringLiteral("Design %1").arg(d)}});
                sizes.insert(id, QStringLiteral("{300, 200}"));
                QStringList en, de;
                static const int offsets[] = {0, 4, 7, 9};
                for (int t = 0; t < 4; ++t) {
                    // The four offsets differ by less than 12, so a design gets four different
                    // words. Set 0, design 1 starts at 3 and takes 3, 7, 10 and 0: chalk, retro,
                    // glow, gold. Gold (0) and star (4) come together only when s * 7 + d * 3
                    // divides by 12, as for set 3, design 1.
                    const int w = (s * 7 + d * 3 + offsets[t]) % 12;
                    // The added s makes the English tag longer than the word searched for: "Gold
                    // star" meets "golds" and "stars", not equal words.
                    en.append(QString::fromLatin1(englishWords[w]) + QStringLiteral("s"));
                    de.append(QString::fromLatin1(germanWords[w]));
                }
                english.insert(id, en);
                german.insert(id, de);
            }
            // The tags are nested by language code, then by design identifier, then as a list of
            // words.
            const QVariantMap set = {{QStringLiteral("title"), QStringLiteral("Set %1").arg(s)},
                                     {QStringLiteral("description"), QStringLiteral("Generated set")},
                                     {QStringLiteral("designs"), designs},
                                     {QStringLiteral("items"), items},
                                     {QStringLiteral("sizes"), sizes},
                                     {QStringLiteral("version"), 3},
                                     {QStringLiteral("date"), 1700000000 + s},
                                     {QStringLiteral("tags"), QVariantMap{{QStringLiteral("en"), english},
                                                                          {QStringLiteral("de"), german}}}};
            QDir().mkpath(cache + QLatin1Char('/') + folderName);
            (void)PropertyList::writeFile(cache + QLatin1Char('/') + folderName + QStringLiteral("/Design.plist"), set,
                                          PropertyList::Format::Xml);
        }
    }
    // The locations hold a plain pointer to defaults, so they are reset here, before the members
    // are destroyed.
    ~CatalogueBenchWorkspace() { GXWorkspace::setLocations({}); }
};

CatalogueBenchWorkspace& catalogueBenchWorkspace()
{
    static CatalogueBenchWorkspace workspace;
    return workspace;
}

void BM_CatalogueFirstSetIDs(benchmark::State& state)
{
    catalogueBenchWorkspace();
    for (auto _ : state) {
        // A new manager for each pass, so that theSetIDs is a first call on its object every time.
        GXTemplatesManager catalogue;
        catalogue.setStorageSettings(GXGalleryStorageSettings{});
        const QStringList ids = catalogue.theSetIDs();
        // Guards the figure: a listing that misses sets would look faster than it is.
        // SkipWithError does not leave a range-for loop by itself, hence the break.
        if (ids.size() != kCatalogueBenchSets) {
            state.SkipWithError("the cache's sets were not all listed");
            break;
        }
        benchmark::DoNotOptimize(ids);
    }
}
BENCHMARK(BM_CatalogueFirstSetIDs)->Unit(benchmark::kMillisecond);

void BM_CatalogueTwoWordSearch(benchmark::State& state)
{
    catalogueBenchWorkspace();
    GXTemplatesManager catalogue;
    catalogue.setStorageSettings(GXGalleryStorageSettings{});
    catalogue.setLanguageCode(QStringLiteral("en"));
    const QStringList ids = catalogue.theSetIDs();
    QList<std::pair<QString, QStringList>> designs;
    // The sets' design lists are fetched ahead of the loop, so the timed part holds only the
    // relevance test, once for each design.
    for (const QString& id : ids)
        designs.append({id, catalogue.itemsForSetID(id)});
    const QString search = QStringLiteral("Gold star");
    int matches = 0;
    for (auto _ : state) {
        // Reset in each pass, so the reported counter is the matches of one search and not a sum
        // over all iterations.
        matches = 0;
        for (const auto& [setId, items] : designs)
            for (const QString& design : items)
                matches += catalogue.isDesignIDInSetRelevantToString(design, setId, search) ? 1 : 0;
        benchmark::DoNotOptimize(matches);
    }
    state.counters["designs"] = double(kCatalogueBenchSets * kCatalogueBenchDesignsPerSet);
    state.counters["matches"] = double(matches);
}
BENCHMARK(BM_CatalogueTwoWordSearch)->Unit(benchmark::kMillisecond);

} // namespace
