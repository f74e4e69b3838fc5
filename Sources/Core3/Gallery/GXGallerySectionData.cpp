/*
 * Builds and maintains the list of section maps shown by the gallery, together with the sidebar
 * entries that point into it. A fill pass rebuilds the store from the catalogue's cached sets and
 * normally runs a refresh pass, which adds missing sets and drops vanished ones; the refresh can
 * also run alone on the existing store. Sidebar entries hold positions in the current list, so
 * they must be rebuilt after anything that reorders or resizes it. The catalogue class at the top
 * only forwards to the templates manager.
 */
#include "Sources/Core3/Gallery/GXGallerySectionData.h"

#include "Sources/Core3/Gallery/GXTemplateIdentifiers.h"
#include "Sources/Core3/Gallery/GXTemplatesManager.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

const QString kGallerySectionIdKey = QStringLiteral("id");
const QString kGallerySectionTitleKey = QStringLiteral("title");
const QString kGallerySectionItemsKey = QStringLiteral("items");

QString galleryLocalized(const QString& key)
{
    // translate() returns the key itself when there is no translation, so an unknown identifier is
    // shown as it is.
    return QCoreApplication::translate("GXTemplatesBrowserController", key.toUtf8().constData());
}

QVariantMap galleryPlaceholderSection(const QString& setId)
{
    // Carries neither title nor items, only the mark that its content is still to come;
    // replaceSection can later put the full description in its place.
    return {{kGallerySectionIdKey, setId}, {QStringLiteral("onDemandItem"), true}};
}

bool isGalleryPseudoSection(const QString& setId)
{
    // These identifiers stand for no design set, so they have no properties to look up and must be
    // exempt when unlisted sets are removed.
    return setId == GXGallerySectionData::kLoadingSectionId || setId == GXGallerySectionData::kPromoSectionId;
}

} // namespace

// --- The running application's catalogue ---

QStringList GXTemplatesManagerSectionCatalog::theSetIDs()
{
    return m_manager.theSetIDs();
}

QVariantMap GXTemplatesManagerSectionCatalog::propertiesBySetId(const QString& setId) const
{
    return m_manager.propertiesBySetId(setId);
}

QVariantMap GXTemplatesManagerSectionCatalog::cachedPropertiesBySetId(const QString& setId) const
{
    return m_manager.cachedPropertiesBySetId(setId);
}

QStringList GXTemplatesManagerSectionCatalog::itemsForSetID(const QString& setId) const
{
    return m_manager.itemsForSetID(setId);
}

QString GXTemplatesManagerSectionCatalog::titleBySetId(const QString& setId) const
{
    return m_manager.titleBySetId(setId);
}

bool GXTemplatesManagerSectionCatalog::isSetAI(const QString& setId) const
{
    return m_manager.isSetAI(setId, nullptr);
}

bool GXTemplatesManagerSectionCatalog::isSetRelevantToString(const QString& setId, const QString& searchText) const
{
    return m_manager.isSetRelevantToString(setId, searchText);
}

int GXTemplatesManagerSectionCatalog::orderingMode() const
{
    return m_manager.orderingMode();
}

bool GXTemplatesManagerSectionCatalog::canListMoreSets() const
{
    return m_manager.canListStorageSets();
}

// --- Section data ---

GXGallerySectionData::GXGallerySectionData(GXGallerySectionCatalog& catalog)
    : m_catalog(catalog)
{
    // Has no "id", and so yields no sidebar entry while the Recent tab is selected.
    m_recent = {{kGallerySectionTitleKey, QStringLiteral("Recent")}, {kGallerySectionItemsKey, QVariantList()}};
}

std::optional<QStringList> GXGallerySectionData::searchStrings(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Two spaces in a row give an empty word, which passesSearchWords never counts as a match.
    return text.split(QLatin1Char(' '));
}

// Completes the catalogue's properties into a section: a missing title falls back to the localized
// identifier, missing items to the catalogue's design list. Design names are then turned into maps
// with "id" and "title". Gives nothing for an empty or pseudo identifier or a set without
// properties, which the refresh pass answers with a placeholder.
std::optional<QVariantMap> GXGallerySectionData::collectionPropertiesBySetID(const QString& setId) const
{
    if (setId.isEmpty() || isGalleryPseudoSection(setId))
        return std::nullopt;
    const QVariantMap properties = m_catalog.propertiesBySetId(setId);
    if (properties.isEmpty())
        return std::nullopt;
    QVariantMap section = properties;
    section.insert(kGallerySectionIdKey, setId);
    if (!section.contains(kGallerySectionTitleKey))
        section.insert(kGallerySectionTitleKey, galleryLocalized(setId));
    if (!section.contains(kGallerySectionItemsKey)) {
        const QStringList designs = m_catalog.itemsForSetID(setId);
        if (!designs.isEmpty())
            section.insert(kGallerySectionItemsKey, designs);
    }
    const QStringList designs = section.value(kGallerySectionItemsKey).toStringList();
    if (!designs.isEmpty()) {
        QVariantList items;
        items.reserve(designs.size());
        for (const QString& design : designs)
            items << QVariantMap{{kGallerySectionIdKey, design}, {kGallerySectionTitleKey, galleryLocalized(design)}};
        section.insert(kGallerySectionItemsKey, items);
    }
    return section;
}

bool GXGallerySectionData::keptByFill(int tag, const QString& setId) const
{
    if (tag == kFilterGenerativeAI)
        return m_catalog.isSetAI(setId);
    if (tag == kFilterSearch)
        return m_catalog.isSetRelevantToString(setId, m_sidebarSearchString);
    return true;
}

bool GXGallerySectionData::keptByRefresh(int tag, const QString& setId) const
{
    // The search category keeps only relevant sets here too: a catalogue
    // report must not fill the search results with sets that do not match.
    return keptByFill(tag, setId);
}

// Takes only sets whose cached properties already have "sizes"; the others are left to the refresh
// pass, which adds them as placeholders or full sections. A search skips that pass, so such sets
// stay out until a refresh is run separately. The words are not tested here but handed to the
// refresh.
int GXGallerySectionData::fillCollectionDataWithTag(int tag, const std::optional<QStringList>& words)
{
    const QStringList setIds = m_catalog.theSetIDs();
    m_store.clear();
    m_store.reserve(setIds.size());
    m_currFilterTag = tag;
    for (const QString& setId : setIds) {
        if (!keptByFill(tag, setId))
            continue;
        if (!m_catalog.cachedPropertiesBySetId(setId).contains(QStringLiteral("sizes")))
            continue;
        if (const std::optional<QVariantMap> section = collectionPropertiesBySetID(setId))
            m_store << *section;
    }
    // The loading section stands for sets a listing is to bring; with no
    // storage to list there are none, and it would spin for ever.
    if (tag == kFilterAll && setIds.size() == 1 && m_catalog.canListMoreSets())
        m_store << galleryPlaceholderSection(kLoadingSectionId);
    if (tag != kFilterSearch)
        refreshCollectionDataWithTag(tag, words);
    // The handler sees the new store, but the sidebar entries are still those from before this
    // fill.
    if (m_reload)
        m_reload();
    reloadQuickSectionList();
    return int(m_store.size());
}

bool GXGallerySectionData::passesSearchWords(const QVariantMap& section, const std::optional<QStringList>& words) const
{
    // A section passes when at least one word occurs in its description, ignoring case. One
    // without a description, or without a text in the current language, passes too, since there is
    // nothing to judge it by.
    if (!words || words->isEmpty())
        return true;
    const QVariant description = section.value(QStringLiteral("description"));
    QString text;
    if (description.typeId() == QMetaType::QString)
        text = description.toString();
    else
        text = description.toMap().value(m_languageCode).toString();
    if (text.isEmpty())
        return true;
    return std::any_of(words->cbegin(), words->cend(), [&](const QString& word) {
        return !word.isEmpty() && text.contains(word, Qt::CaseInsensitive);
    });
}

// Keeps the sections already in the store, placeholders included, and appends only sets that are
// not there yet. It neither sorts, calls a handler nor rebuilds the sidebar, so a caller using it
// alone must run reloadQuickSectionList for the indexes to be right again.
int GXGallerySectionData::refreshCollectionDataWithTag(int tag, const std::optional<QStringList>& words)
{
    const QStringList setIds = m_catalog.theSetIDs();
    QSet<QString> present;
    for (const QVariantMap& section : std::as_const(m_store))
        present.insert(section.value(kGallerySectionIdKey).toString());
    for (const QString& setId : setIds) {
        if (present.contains(setId))
            continue;
        const QVariantMap cached = m_catalog.cachedPropertiesBySetId(setId);
        const QVariant content = cached.contains(kGallerySectionItemsKey) ? cached.value(kGallerySectionItemsKey)
                                                                   : cached.value(QStringLiteral("sizes"));
        if (!keptByRefresh(tag, setId))
            continue;
        // Also guards against an identifier the catalogue lists twice.
        present.insert(setId);
        // Without cached content there is no description to search, so the placeholder is added
        // whatever the words are.
        if (!content.isValid()) {
            m_store << galleryPlaceholderSection(setId);
            continue;
        }
        std::optional<QVariantMap> section = collectionPropertiesBySetID(setId);
        if (!section) {
            m_store << galleryPlaceholderSection(setId);
            continue;
        }
        if (passesSearchWords(*section, words)) {
            // Marks sections added by this pass; those stored directly by the fill do not carry
            // it.
            section->insert(QStringLiteral("demandProperties"), true);
            m_store << *section;
        }
    }
    const QSet<QString> listed(setIds.cbegin(), setIds.cend());
    m_store.removeIf([&](const QVariantMap& section) {
        const QString setId = section.value(kGallerySectionIdKey).toString();
        return !isGalleryPseudoSection(setId) && !listed.contains(setId);
    });
    const auto loading = std::find_if(m_store.begin(), m_store.end(), [](const QVariantMap& section) {
        return section.value(kGallerySectionIdKey).toString() == kLoadingSectionId;
    });
    // One set and the loading section make two and both stay. Once a second set arrives the store
    // holds three, and the loading section goes.
    if (loading != m_store.end() && m_store.size() > 2)
        m_store.erase(loading);
    if (tag == kFilterAll) {
        const auto promo = std::find_if(m_store.begin(), m_store.end(), [](const QVariantMap& section) {
            return section.value(kGallerySectionIdKey).toString() == kPromoSectionId;
        });
        if (promo != m_store.end())
            m_store.erase(promo);
    }
    m_reloadPending = false;
    return int(m_store.size());
}

QList<QVariantMap> GXGallerySectionData::sortedTemplates(const QList<QVariantMap>& sections) const
{
    QList<QVariantMap> sorted = sections;
    const int mode = m_catalog.orderingMode();
    if (mode == 1) {
        // Newest first. A section without a date counts as 0: dates 30, none and 50 come out as
        // 50, 30, none. Equal dates keep their order, and a mode other than 0 or 1 leaves the list
        // as it was.
        std::stable_sort(sorted.begin(), sorted.end(), [](const QVariantMap& a, const QVariantMap& b) {
            return a.value(QStringLiteral("date")).toLongLong() > b.value(QStringLiteral("date")).toLongLong();
        });
    } else if (mode == 0) {
        std::stable_sort(sorted.begin(), sorted.end(), [](const QVariantMap& a, const QVariantMap& b) {
            if (!a.contains(kGallerySectionTitleKey) || !b.contains(kGallerySectionTitleKey))
                return false;
            return a.value(kGallerySectionTitleKey).toString().compare(b.value(kGallerySectionTitleKey).toString(),
                                                                 Qt::CaseInsensitive)
                   < 0;
        });
    }
    return sorted;
}

QList<QVariantMap> GXGallerySectionData::currTemplates() const
{
    if (m_recentTabSelected)
        return {m_recent};
    return m_store;
}

void GXGallerySectionData::replaceSection(int index, const QVariantMap& section)
{
    // Works on the store even while the Recent tab is selected. An index outside it is ignored, as
    // the store may have shrunk since the index was taken.
    if (index >= 0 && index < m_store.size())
        m_store[index] = section;
}

void GXGallerySectionData::reloadQuickSectionList()
{
    m_sidebar.clear();
    const QList<QVariantMap> sections = currTemplates();
    // The index counts skipped sections too, because it points into currTemplates and not at a
    // sidebar row: with A, the promo section and B, B is the second row but has index 2.
    for (int i = 0; i < sections.size(); ++i) {
        const QVariantMap& section = sections[i];
        const QString setId = section.value(kGallerySectionIdKey).toString();
        if (setId == kPromoSectionId)
            continue;
        // The catalogue's title wins over the section's own; a placeholder without either falls
        // back to the folder name derived from its identifier.
        QString title = m_catalog.titleBySetId(setId);
        if (title.isEmpty())
            title = section.value(kGallerySectionTitleKey).toString();
        if (setId == kLoadingSectionId)
            title = galleryLocalized(QStringLiteral("Loading..."));
        if (title.isEmpty() && !setId.isEmpty())
            title = GXTemplateIdentifiers::setID2Folder(setId);
        if (!setId.isEmpty() && !title.isEmpty())
            m_sidebar << SidebarEntry{setId, title, i};
    }
    if (m_sidebarReload)
        m_sidebarReload();
}

void GXGallerySectionData::refreshRecentDocuments(const QStringList& recentPaths)
{
    QVariantList items;
    for (const QString& path : recentPaths)
        items << QVariantMap{{QStringLiteral("path"), path}, {kGallerySectionTitleKey, QFileInfo(path).fileName()}};
    // Replaces the whole item list and keeps the section's title. No handler is called, so the
    // caller has to update the view.
    m_recent.insert(kGallerySectionItemsKey, items);
}
