/*
 * Keeps the table of design sets, keyed by set identifier, and answers questions about titles,
 * documents and search matches from it. The first theSetIDs() call fills the table from the
 * bundle's Design.json files and lays the cache's Design.plist files over them; each call also
 * starts the bucket listings when the storage is ready. Later changes are merged by
 * updateSetProperties(), written by savePropertiesForSetId() and dropped by forgetSet().
 * m_setsLock guards the table, the search tags derived from it and the words of the last search;
 * the methods copy what they need under it and do their file work outside.
 */
#include "Sources/Core3/Gallery/GXTemplatesManager.h"

#include "Platform/Foundation/PathNames.h"
#include "Platform/Foundation/PropertyList.h"
#include "Sources/Core3/Gallery/GXTemplateIdentifiers.h"
#include "Sources/Core3/Gallery/GalleryLogging.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
#include <cmath>

namespace {

// A manifest is a small text; anything larger is not one.
constexpr qint64 kMaximumManifestBytes = 4 * 1024 * 1024;

const QString kTitleKey = QStringLiteral("title");

// An unreadable or oversized file, bad JSON and a root that is not an object all give nothing, and
// the caller passes over the folder.
std::optional<QVariantMap> readJsonManifest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaximumManifestBytes)
        return std::nullopt;
    QJsonParseError error{};
    // The read is bounded as well, so a file that grows after the size test still cannot exceed
    // the limit.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kMaximumManifestBytes), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object().toVariantMap();
}

bool isDesignDocumentName(const QString& name)
{
    const QString extension = PathNames::pathExtension(name).toLower();
    return extension == QLatin1String("gyx4") || extension == QLatin1String("gyx3");
}

bool isCatalogueText(const QVariant& value)
{
    return value.typeId() == QMetaType::QString;
}

// Both list types have to pass: JSON arrays arrive as QVariantList, while a list built in code may
// be a QStringList. An empty list is accepted.
bool isCatalogueTextList(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return false;
    const QVariantList list = value.toList();
    return std::all_of(list.cbegin(), list.cend(), isCatalogueText);
}

bool isCatalogueTextMap(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap map = value.toMap();
    // The map's iterators yield its values, so the keys are not tested.
    return std::all_of(map.cbegin(), map.cend(), isCatalogueText);
}

// A whole number as a manifest may give it: a number without fraction, or
// the text of one.
bool isCatalogueWholeNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // JSON numbers may arrive as doubles, so 3.0 has to pass where 1.5 does not. The bound
        // lies just below 2^53, about 9.007e15, up to which a double holds each whole number
        // exactly.
        return std::isfinite(number) && std::trunc(number) == number && std::abs(number) < 9.0e15;
    }
    case QMetaType::QString: {
        bool ok = false;
        // " 12 " passes after trimming; "12.0" and an empty text do not.
        value.toString().trimmed().toLongLong(&ok);
        return ok;
    }
    default:
        return false;
    }
}

// Entries that are not texts are left out, and a value that is no list gives an empty result, so
// callers need no type check of their own.
QStringList catalogueStrings(const QVariant& value)
{
    QStringList strings;
    for (const QVariant& v : value.toList())
        if (v.typeId() == QMetaType::QString)
            strings.append(v.toString());
    return strings;
}

} // namespace

GXTemplatesManager::GXTemplatesManager(QObject* parent) : QObject(parent) {}

GXTemplatesManager::~GXTemplatesManager()
{
    // Quitting: running transfers stop and leave no partial file; nobody
    // is told any more.
    m_delegate = nullptr;
    cancelAllDownloads();
}

namespace {

QPointer<GXTemplatesManager>& sharedTemplatesManager()
{
    // The QPointer turns null when the application object deletes the manager, so no dangling
    // pointer is handed out afterwards.
    static QPointer<GXTemplatesManager> shared;
    return shared;
}

} // namespace

GXTemplatesManager& GXTemplatesManager::sharedManager()
{
    // Owned by the application object, so that its network objects go
    // before Qt's own.
    QPointer<GXTemplatesManager>& shared = sharedTemplatesManager();
    if (!shared)
        shared = new GXTemplatesManager(QCoreApplication::instance());
    return *shared;
}

// Unlike sharedManager() this creates nothing: it gives null before the first use and after the
// manager's end.
GXTemplatesManager* GXTemplatesManager::existingSharedManager()
{
    return sharedTemplatesManager().data();
}

void GXTemplatesManager::setStorageSettings(const GXGalleryStorageSettings& settings)
{
    m_pinnedSettings = settings;
    // The signer goes with the old settings, so one set up for them is not used with the new ones.
    m_signer.reset();
}

void GXTemplatesManager::setSslConfiguration(const QSslConfiguration& configuration)
{
    m_sslConfiguration = configuration;
}

// A configuration set through setSslConfiguration() wins outright, and the settings' certificates
// are then not added to it. Without either source the answer is nothing, which leaves the choice
// to the caller.
std::optional<QSslConfiguration> GXTemplatesManager::storageSslConfiguration(
    const GXGalleryStorageSettings& settings) const
{
    if (m_sslConfiguration)
        return m_sslConfiguration;
    if (settings.trustedCertificates.isEmpty())
        return std::nullopt;
    // Starting from the default configuration keeps the system's certificates; the extra ones are
    // added to them.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(settings.trustedCertificates);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return configuration;
}

// ---- Loading the sets --------------------------------------------------------

void GXTemplatesManager::loadLocalSets()
{
    // Works in two passes: the bundle's sets form the base, then the cached ones are merged over
    // them. The first pass fills a local table, so reading the disk does not hold the lock and no
    // reader sees a half-filled bundle table.
    QHash<QString, QVariantMap> bundleSets;
    const QString bundleRoot = GXWorkspace::designPathInBundle();
    const QStringList folders = QDir(bundleRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& folder : folders) {
        if (!GXTemplateIdentifiers::isPlainSetFolder(folder))
            continue;
        const QString setPath = PathNames::appendingPathComponent(bundleRoot, folder);
        std::optional<QVariantMap> manifest = readJsonManifest(setPath + QStringLiteral("/Design.json"));
        if (!manifest)
            continue;
        if (const QString problem = manifestProblem(*manifest); !problem.isEmpty()) {
            qCWarning(lcGallery).noquote() << "Design.json of" << folder << "refused:" << problem;
            continue;
        }
        // Design documents found in the folder replace the manifest's own "items", so the list
        // matches what is there: "Neon.gyx4" adds "Neon". Folders count as well as files. With no
        // documents found, the manifest's list stays.
        QStringList items;
        for (const QString& entry : QDir(setPath).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            if (isDesignDocumentName(entry))
                items.append(PathNames::deletingPathExtension(entry));
        if (!items.isEmpty())
            manifest->insert(QStringLiteral("items"), items);
        bundleSets.insert(GXTemplateIdentifiers::folder2setID(folder), *manifest);
    }
    {
        std::lock_guard lock(m_setsLock);
        m_sets = bundleSets;
        // The tags were derived from the table just replaced, so they have to go under the same
        // lock.
        m_searchTags.clear();
        m_setsLoaded = true;
    }
    m_cachedSetIds.clear();
    const QHash<QString, QVariantMap> cached = cachedCollection();
    for (auto it = cached.cbegin(); it != cached.cend(); ++it) {
        if (const QString problem = manifestProblem(it.value()); !problem.isEmpty()) {
            qCWarning(lcGallery).noquote() << "Design.plist of" << it.key() << "ignored:" << problem;
            continue;
        }
        // manifestProblem() accepts a manifest without a title, but a cached set needs one, so it
        // is passed over here without a message.
        if (!validateSet(it.value()))
            continue;
        updateSetProperties(it.value(), it.key());
        // Asked after the merge, so tags that came from the bundle count too. Search tags are
        // loaded just for a set that has them from neither source.
        if (!propertiesBySetId(it.key()).contains(QStringLiteral("tags")))
            loadSearchTagsForSetId(it.key());
        m_cachedSetIds.append(it.key());
    }
}

// Reads without judging the contents, which loadLocalSets() does. A plist that cannot be read or
// has no dictionary at its root is left out silently.
QHash<QString, QVariantMap> GXTemplatesManager::cachedCollection() const
{
    QHash<QString, QVariantMap> sets;
    const QString cacheRoot = GXWorkspace::getSandboxDesignsPath(true);
    for (const QString& folder : QDir(cacheRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!GXTemplateIdentifiers::isPlainSetFolder(folder))
            continue;
        const QString plist = cacheRoot + QLatin1Char('/') + folder + QStringLiteral("/Design.plist");
        if (!QFileInfo(plist).isFile())
            continue;
        // Holds cached manifests to the same size limit as the bundle's.
        PropertyList::Limits limits;
        limits.maxBytes = kMaximumManifestBytes;
        const Result<QVariant> read = PropertyList::readFile(plist, limits);
        if (read && read->typeId() == QMetaType::QVariantMap)
            sets.insert(GXTemplateIdentifiers::folder2setID(folder), read->toMap());
    }
    return sets;
}

QStringList GXTemplatesManager::theSetIDs()
{
    // The flag is read under the lock, but the loading runs after its release because
    // loadLocalSets() takes the same lock itself.
    bool firstCall = false;
    {
        std::lock_guard lock(m_setsLock);
        firstCall = !m_setsLoaded;
    }
    if (firstCall)
        loadLocalSets();
    // Both listings get the same set object, hence the shared pointer. It holds the cached sets on
    // the call that loaded them and starts empty on later calls.
    auto candidates = std::make_shared<QSet<QString>>();
    if (firstCall)
        for (const QString& setId : std::as_const(m_cachedSetIds))
            candidates->insert(setId);
    if (storageReady()) {
        startBucketListing(false, candidates);
        startBucketListing(true, candidates);
    }
    // Read again after the loading and the start of the listings, so the answer is whatever the
    // table holds at this moment.
    QStringList ids;
    {
        std::lock_guard lock(m_setsLock);
        ids = m_sets.keys();
    }
    return orderSetIds(ids);
}

// Copies the sort keys under the lock and sorts after releasing it. No identifier is dropped: one
// that the table does not know is sorted by its folder name and has no date.
QStringList GXTemplatesManager::orderSetIds(const QStringList& setIds) const
{
    struct SortKey
    {
        QString id;
        QString title;
        std::optional<qint64> date;
    };
    std::vector<SortKey> keys;
    {
        std::lock_guard lock(m_setsLock);
        for (const QString& id : setIds) {
            const QVariantMap set = m_sets.value(id);
            SortKey key{id, set.value(kTitleKey).toString(), std::nullopt};
            // The folder name stands in just for a missing title; a title that is present but
            // empty stays empty.
            if (!set.contains(kTitleKey))
                key.title = GXTemplateIdentifiers::setID2Folder(id);
            bool ok = false;
            // A date given as text counts when it reads as a whole number. Anything else leaves
            // the set undated.
            const qint64 date = set.value(QStringLiteral("date")).toLongLong(&ok);
            if (set.contains(QStringLiteral("date")) && ok)
                key.date = date;
            keys.push_back(key);
        }
    }
    if (m_orderingMode != 0) {
        // Sets without a date compare equal to all, which is no strict weak
        // order: those keep their place and the dated ones sort among
        // themselves, newest first.
        std::vector<SortKey> dated;
        for (const SortKey& k : keys)
            if (k.date)
                dated.push_back(k);
        std::stable_sort(dated.begin(), dated.end(), [](const SortKey& a, const SortKey& b) { return *a.date > *b.date; });
        // The sorted entries go back into the places that dated ones held. For A dated 5, B
        // undated and C dated 9 the result is C, B, A. There are as many dated entries as places,
        // so next cannot run past the end.
        auto next = dated.begin();
        for (SortKey& k : keys)
            if (k.date)
                k = *next++;
    } else {
        // The comparison goes by character code, so "Zebra" comes before "apple". Equal titles
        // keep the order they were given in.
        std::stable_sort(keys.begin(), keys.end(),
                         [](const SortKey& a, const SortKey& b) { return QString::compare(a.title, b.title) < 0; });
    }
    QStringList ordered;
    for (const SortKey& k : keys)
        ordered.append(k.id);
    return ordered;
}

// ---- Queries ----------------------------------------------------------------

QVariantMap GXTemplatesManager::propertiesBySetId(const QString& setId) const
{
    // Hands out a copy that can be read without the lock. An unknown set gives an empty map, and
    // the queries below rely on that instead of testing for it.
    std::lock_guard lock(m_setsLock);
    return m_sets.value(setId);
}

bool GXTemplatesManager::hasSet(const QString& setId) const
{
    std::lock_guard lock(m_setsLock);
    return m_sets.contains(setId);
}

QString GXTemplatesManager::titleBySetId(const QString& setId) const
{
    return propertiesBySetId(setId).value(kTitleKey).toString();
}

// A missing key or a wrong type at one step gives an empty map to the next, so each such case ends
// in an empty title.
QString GXTemplatesManager::titleByDesignId(const QString& designId, const QString& setId) const
{
    return propertiesBySetId(setId)
        .value(QStringLiteral("designs"))
        .toMap()
        .value(designId)
        .toMap()
        .value(kTitleKey)
        .toString();
}

// Takes the first source that names something: "items", then the keys of "designs", then those of
// "sizes". The list keeps its own order, while map keys come out sorted.
QStringList GXTemplatesManager::itemsForSetID(const QString& setId) const
{
    const QVariantMap set = propertiesBySetId(setId);
    const QStringList items = catalogueStrings(set.value(QStringLiteral("items")));
    if (!items.isEmpty())
        return items;
    const QVariantMap designs = set.value(QStringLiteral("designs")).toMap();
    if (!designs.isEmpty())
        return designs.keys();
    return set.value(QStringLiteral("sizes")).toMap().keys();
}

QString GXTemplatesManager::pathToDesign(const QString& designId, const QString& setId) const
{
    // The identifier becomes a file name below the set's folder, so a text such as "../x" has to
    // be stopped before the path is built.
    if (designId.isEmpty() || setId.isEmpty() || !GXTemplateIdentifiers::isPlainRemoteName(designId))
        return QString();
    const QString setPath = GXWorkspace::pathToSet(setId);
    if (setPath.isEmpty())
        return QString();
    const QString path = setPath + QLatin1Char('/') + designId + QStringLiteral(".gyx4");
    return PathNames::itemExists(path) ? path : QString();
}

// Answers 0 for a set that is unknown or has no title, 1 when the design's document is on disk and
// 2 when the set is known but the document is not there.
int GXTemplatesManager::designState(const QString& designId, const QString& setId) const
{
    if (!validateSet(propertiesBySetId(setId)))
        return 0;
    return pathToDesign(designId, setId).isEmpty() ? 2 : 1;
}

bool GXTemplatesManager::isSetAvailable(const QString& setId) const
{
    if (propertiesBySetId(setId).isEmpty())
        return false;
    // For a bundled set its Design.json is enough; its documents are not counted.
    const QString inBundle = GXWorkspace::pathToSetInBundle(setId);
    if (!inBundle.isEmpty() && QFileInfo(inBundle + QStringLiteral("/Design.json")).isFile())
        return true;
    const QString inCache = GXWorkspace::pathToSetInCache(setId);
    if (inCache.isEmpty() || !QFileInfo(inCache + QStringLiteral("/Design.plist")).isFile())
        return false;
    // A cached set needs as many documents as the catalogue lists designs: with 12 listed and 11
    // in the folder it is not available yet. The numbers are compared, not the names.
    int documents = 0;
    for (const QString& entry : QDir(inCache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (entry.contains(QLatin1String(".gyx")))
            ++documents;
    return documents == itemsForSetID(setId).size();
}

// ---- Changing the table -------------------------------------------------------

bool GXTemplatesManager::validateSet(const QVariantMap& set)
{
    // A missing title gives an invalid variant, which is no text, so this demands the title that
    // manifestProblem() leaves optional.
    return isCatalogueText(set.value(kTitleKey));
}

// Gives the first wrong entry as a message, or an empty text when none is found. Missing keys and
// unknown ones pass. The types are tested here because the readers convert with toMap() and
// toString(), which turn a wrong type into an empty value without any sign. The message names the
// path to the entry, as in "designs/Neon/title" is not a text.
QString GXTemplatesManager::manifestProblem(const QVariantMap& set)
{
    const auto wrong = [](const QString& key, const char* kind) {
        return QStringLiteral("\"%1\" is not %2").arg(key, QLatin1String(kind));
    };
    for (auto it = set.cbegin(); it != set.cend(); ++it) {
        const QString& key = it.key();
        const QVariant& value = it.value();
        if (key == kTitleKey) {
            if (!isCatalogueText(value))
                return wrong(key, "a text");
        } else if (key == QLatin1String("description")) {
            if (!isCatalogueText(value) && !isCatalogueTextMap(value))
                return wrong(key, "a text or texts by language");
        } else if (key == QLatin1String("designs")) {
            if (value.typeId() != QMetaType::QVariantMap)
                return wrong(key, "a dictionary of designs");
            const QVariantMap designs = value.toMap();
            for (auto design = designs.cbegin(); design != designs.cend(); ++design) {
                if (design.value().typeId() != QMetaType::QVariantMap)
                    return wrong(QStringLiteral("designs/") + design.key(), "a dictionary");
                const QVariantMap entry = design.value().toMap();
                if (entry.contains(kTitleKey) && !isCatalogueText(entry.value(kTitleKey)))
                    return wrong(QStringLiteral("designs/%1/title").arg(design.key()), "a text");
            }
        } else if (key == QLatin1String("items") || key == QLatin1String("Animation")) {
            if (!isCatalogueTextList(value))
                return wrong(key, "a list of texts");
        } else if (key == QLatin1String("sizes")) {
            if (!isCatalogueTextMap(value))
                return wrong(key, "a dictionary of texts");
        } else if (key == QLatin1String("tags")) {
            if (value.typeId() != QMetaType::QVariantMap)
                return wrong(key, "a dictionary of languages");
            // The tags are nested twice, by language and then by design, as in {"en": {"Neon":
            // ["sign", "light"]}}. A number in that list is reported as "tags/en/Neon".
            const QVariantMap languages = value.toMap();
            for (auto language = languages.cbegin(); language != languages.cend(); ++language) {
                if (language.value().typeId() != QMetaType::QVariantMap)
                    return wrong(QStringLiteral("tags/") + language.key(), "a dictionary of designs");
                const QVariantMap designs = language.value().toMap();
                for (auto design = designs.cbegin(); design != designs.cend(); ++design)
                    if (!isCatalogueTextList(design.value()))
                        return wrong(QStringLiteral("tags/%1/%2").arg(language.key(), design.key()), "a list of texts");
            }
        } else if (key == QLatin1String("version") || key == QLatin1String("date") || key == QLatin1String("ai")
                   || key == QLatin1String("ai_styles")) {
            if (!isCatalogueWholeNumber(value))
                return wrong(key, "a whole number");
        }
    }
    return QString();
}

// Merges key by key: new values replace old ones, keys the new properties lack stay, and a title
// already in the table is kept. A table entry with title "Neon" and version 1, given title "neon"
// and version 2, ends with "Neon" and 2.
void GXTemplatesManager::updateSetProperties(const QVariantMap& properties, const QString& setId)
{
    std::lock_guard lock(m_setsLock);
    // The derived tags are dropped before the merge, within the same lock, so searchTagsOf()
    // builds them anew from the merged entry.
    m_searchTags.remove(setId);
    auto it = m_sets.find(setId);
    if (it == m_sets.end()) {
        m_sets.insert(setId, properties);
        return;
    }
    for (auto p = properties.cbegin(); p != properties.cend(); ++p) {
        if (p.key() == kTitleKey && it->contains(kTitleKey))
            continue;
        it->insert(p.key(), p.value());
    }
}

void GXTemplatesManager::savePropertiesForSetId(const QString& setId)
{
    // The whole merged entry is saved, including what came from the bundle. A set the table does
    // not know is not written.
    QVariantMap entry;
    {
        std::lock_guard lock(m_setsLock);
        auto it = m_sets.constFind(setId);
        if (it == m_sets.cend())
            return;
        entry = *it;
    }
    // Written outside the lock, atomically: a failure leaves the old file.
    const QString folder = GXWorkspace::pathToSetInCache(setId);
    // The tests run in order: without a cache folder nothing is created, and without the folder
    // nothing is written. A failure is logged and the table keeps its entry.
    const bool written = !folder.isEmpty() && QDir().mkpath(folder)
                         && PropertyList::writeFile(folder + QStringLiteral("/Design.plist"), entry,
                                                    PropertyList::Format::Xml);
    if (!written)
        qCWarning(lcGallery).noquote() << setId << "Design.plist saving failed";
}

void GXTemplatesManager::removeSet(const QString& setId)
{
    // Sets that are available are left alone. The cache is cleared first, and the table forgets
    // the set just when that worked, so a failed removal leaves it listed.
    if (isSetAvailable(setId) || !GXWorkspace::removeSetFromCache(setId))
        return;
    forgetSet(setId);
    // Told last, when the set is out of the table and forgetSet() has released the lock, so the
    // delegate may query the manager from its handler.
    if (m_delegate)
        m_delegate->theSetIDsUpdatedById(setId);
}

// ---- Search -------------------------------------------------------------------

std::shared_ptr<const GXTemplatesManager::SearchTags> GXTemplatesManager::searchTagsOf(const QString& setId) const
{
    // Builds a set's tags on the first search and keeps them until the entry changes. The shared
    // pointer lets a search go on reading its tags without the lock, even when another call drops
    // them from the cache meanwhile.
    std::lock_guard lock(m_setsLock);
    if (const auto it = m_searchTags.constFind(setId); it != m_searchTags.cend())
        return *it;
    auto tags = std::make_shared<SearchTags>();
    const QVariantMap byLanguage = m_sets.value(setId).value(QStringLiteral("tags")).toMap();
    for (auto language = byLanguage.cbegin(); language != byLanguage.cend(); ++language) {
        // Creates the language's entry even when it has no designs, so that language still counts
        // as present when the searches choose one.
        QHash<QString, QStringList>& designs = (*tags)[language.key()];
        const QVariantMap byDesign = language.value().toMap();
        for (auto design = byDesign.cbegin(); design != byDesign.cend(); ++design)
            designs.insert(design.key(), catalogueStrings(design.value()));
    }
    // An empty result is stored too, so a set without tags is not examined again with each search.
    m_searchTags.insert(setId, tags);
    return tags;
}

QStringList GXTemplatesManager::searchWords(const QString& searchText) const
{
    std::lock_guard lock(m_setsLock);
    // One search text is usually tested against many sets and designs in turn, so its words are
    // split once and reused. A text that yields no words is split again on each call, which gives
    // the same empty list.
    if (searchText != m_lastSearchText || m_lastSearchWords.isEmpty()) {
        m_lastSearchText = searchText;
        m_lastSearchWords = GXTemplateIdentifiers::splitToWords(searchText.toLower());
    }
    return m_lastSearchWords;
}

void GXTemplatesManager::forgetSet(const QString& setId)
{
    // Both entries go under one lock, so no tags outlive their set.
    std::lock_guard lock(m_setsLock);
    m_sets.remove(setId);
    m_searchTags.remove(setId);
}

bool GXTemplatesManager::isSetRelevantToString(const QString& setId, const QString& searchText) const
{
    if (searchText.isEmpty())
        return true;
    const std::shared_ptr<const SearchTags> tags = searchTagsOf(setId);
    if (tags->isEmpty())
        return false;
    // A language set in the manager comes before the environment's. If the set has no tags in that
    // language, English takes its place; with neither there is no match.
    const QString language = m_languageCode.isEmpty() ? GXEnvironment::languageCode() : m_languageCode;
    const QString chosenKey = tags->contains(language) ? language : QStringLiteral("en");
    if (!tags->contains(chosenKey))
        return false;
    const QStringList words = searchWords(searchText);
    // All words have to match within one design: "neon" in one and "blue" in another do not make
    // the set relevant to "neon blue".
    const auto anyDesignMatches = [&](const QHash<QString, QStringList>& byDesign) {
        for (auto it = byDesign.cbegin(); it != byDesign.cend(); ++it)
            if (GXTemplateIdentifiers::tagsContainWords(words, &it.value()))
                return true;
        return false;
    };
    if (anyDesignMatches(tags->value(chosenKey)))
        return true;
    // English tags count besides the chosen language's, so a German user finds a set by its
    // English words as well.
    return anyDesignMatches(tags->value(QStringLiteral("en")));
}

bool GXTemplatesManager::isDesignIDInSetRelevantToString(const QString& designId, const QString& setId,
                                                         const QString& searchText) const
{
    if (searchText.isEmpty())
        return true;
    const std::shared_ptr<const SearchTags> tags = searchTagsOf(setId);
    if (tags->isEmpty())
        return false;
    const QString language = m_languageCode.isEmpty() ? GXEnvironment::languageCode() : m_languageCode;
    // The same choice of language as in isSetRelevantToString(), kept as an iterator so that its
    // key can be compared below.
    const auto chosen = tags->constFind(tags->contains(language) ? language : QStringLiteral("en"));
    if (chosen == tags->cend())
        return false;
    const QStringList words = searchWords(searchText);
    const auto matches = [&](const QHash<QString, QStringList>& byDesign) {
        const auto it = byDesign.constFind(designId);
        // A design without tags in this language passes null, which matches just when the search
        // text holds no words, such as "!".
        return GXTemplateIdentifiers::tagsContainWords(words, it == byDesign.cend() ? nullptr : &it.value());
    };
    if (matches(*chosen))
        return true;
    // The English tags have just been tried, so a second look would give the same answer.
    if (chosen.key() == QLatin1String("en"))
        return false;
    const auto english = tags->constFind(QStringLiteral("en"));
    // Reached when another language was chosen and did not match; a set without English tags then
    // gives no match.
    return english != tags->cend() && matches(*english);
}
