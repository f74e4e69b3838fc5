#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class GXTemplatesManager;

// What the gallery's section data asks of the design-set catalogue.
class GXGallerySectionCatalog
{
public:
    virtual ~GXGallerySectionCatalog() = default;
    virtual QStringList theSetIDs() = 0;
    virtual QVariantMap propertiesBySetId(const QString& setId) const = 0;
    virtual QVariantMap cachedPropertiesBySetId(const QString& setId) const = 0;
    virtual QStringList itemsForSetID(const QString& setId) const = 0;
    virtual QString titleBySetId(const QString& setId) const = 0;
    virtual bool isSetAI(const QString& setId) const = 0;
    virtual bool isSetRelevantToString(const QString& setId, const QString& searchText) const = 0;
    virtual int orderingMode() const = 0;
    // Whether more sets may still arrive from a listing (the loading
    // section stands for them).
    virtual bool canListMoreSets() const { return true; }
};

// The catalogue of the running application.
class GXTemplatesManagerSectionCatalog : public GXGallerySectionCatalog
{
public:
    explicit GXTemplatesManagerSectionCatalog(GXTemplatesManager& manager)
        : m_manager(manager)
    {
    }
    QStringList theSetIDs() override;
    QVariantMap propertiesBySetId(const QString& setId) const override;
    QVariantMap cachedPropertiesBySetId(const QString& setId) const override;
    QStringList itemsForSetID(const QString& setId) const override;
    QString titleBySetId(const QString& setId) const override;
    bool isSetAI(const QString& setId) const override;
    bool isSetRelevantToString(const QString& setId, const QString& searchText) const override;
    int orderingMode() const override;
    bool canListMoreSets() const override;

private:
    GXTemplatesManager& m_manager;
};

// The list of sections behind the gallery's collection: one section
// description per design set that passes the filter, at most one
// pseudo-section (the loading section), or, while the Recent tab is
// selected, the one section of recent documents. The window runs the fill
// pass on a change of kind, filter, sort or search, the refresh pass when
// the catalogue reports; both run here without a window.
class GXGallerySectionData
{
public:
    // Filter tags: the sidebar's categories.
    static constexpr int kFilterAll = 0;
    static constexpr int kFilterGenerativeAI = 500;
    static constexpr int kFilterSearch = 800;
    static inline const QString kLoadingSectionId = QStringLiteral("com.morvanelabs.Quillmark.set.LOADING_SECTION");
    static inline const QString kPromoSectionId = QStringLiteral("com.morvanelabs.Quillmark.set.PROMO_SECTION");

    struct SidebarEntry
    {
        QString identifier;
        QString title;
        int index = 0;
    };

    explicit GXGallerySectionData(GXGallerySectionCatalog& catalog);

    // The interface language, for descriptions given per language.
    void setLanguageCode(const QString& code) { m_languageCode = code; }
    // The sidebar's search string: what filter 800 keeps.
    void setSidebarSearchString(const QString& text) { m_sidebarSearchString = text; }
    QString sidebarSearchString() const { return m_sidebarSearchString; }
    void setRecentTabSelected(bool selected) { m_recentTabSelected = selected; }
    bool isRecentTabSelected() const { return m_recentTabSelected; }
    // Run after the fill pass rebuilt the list (the window reloads).
    void setReloadHandler(std::function<void()> handler) { m_reload = std::move(handler); }
    // Run after the sidebar's list was rebuilt (the sidebar reloads).
    void setSidebarReloadHandler(std::function<void()> handler) { m_sidebarReload = std::move(handler); }

    // The search field's text split at every single space; none for no text.
    static std::optional<QStringList> searchStrings(const QString& text);

    std::optional<QVariantMap> collectionPropertiesBySetID(const QString& setId) const;
    int fillCollectionDataWithTag(int tag, const std::optional<QStringList>& words);
    int refreshCollectionDataWithTag(int tag, const std::optional<QStringList>& words);
    QList<QVariantMap> sortedTemplates(const QList<QVariantMap>& sections) const;
    QList<QVariantMap> sortedTemplates() const { return sortedTemplates(m_store); }
    // Sorts the store list in place (after a refresh changed its length).
    void sortStore() { m_store = sortedTemplates(m_store); }
    void reloadQuickSectionList();

    // The section list in force: the recent documents on the Recent tab.
    QList<QVariantMap> currTemplates() const;
    const QList<QVariantMap>& storeTemplates() const { return m_store; }
    // Puts a section in place of another (a placeholder by its description).
    void replaceSection(int index, const QVariantMap& section);
    int currFilterTag() const { return m_currFilterTag; }
    const QList<SidebarEntry>& sidebarEntries() const { return m_sidebar; }
    bool reloadPending() const { return m_reloadPending; }
    void setReloadPending(bool pending) { m_reloadPending = pending; }

    QVariantMap recentDocuments() const { return m_recent; }
    QVariantList recentDocumentsItems() const { return m_recent.value(QStringLiteral("items")).toList(); }
    void refreshRecentDocuments(const QStringList& recentPaths);

private:
    bool passesSearchWords(const QVariantMap& section, const std::optional<QStringList>& words) const;
    bool keptByFill(int tag, const QString& setId) const;
    bool keptByRefresh(int tag, const QString& setId) const;

    GXGallerySectionCatalog& m_catalog;
    QList<QVariantMap> m_store;
    QVariantMap m_recent;
    QList<SidebarEntry> m_sidebar;
    int m_currFilterTag = 0;
    bool m_recentTabSelected = false;
    bool m_reloadPending = false;
    QString m_languageCode = QStringLiteral("en");
    QString m_sidebarSearchString;
    std::function<void()> m_reload;
    std::function<void()> m_sidebarReload;
};
