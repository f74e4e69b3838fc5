#pragma once

#include "Sources/Application/GXApplicationServices.h"
#include "Sources/Controls/GXTemplatesCollectionView.h"
#include "Sources/Core3/Gallery/GXGallerySectionData.h"
#include "Sources/Core3/Gallery/GXTemplatesManager.h"

#include <QByteArray>
#include <QHash>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class GXAssistantTabButtonsView;
class GXBackgroundView;
class GXPopUpButton;
class GXTutorialsPageLinks;
class QNetworkAccessManager;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTextBrowser;

// Fetches the gallery's tutorials page for a plain page viewer: https
// addresses with a host only, at most kMaxPageBytes, given up after
// kTimeoutMilliseconds. loaded() hands over the page's HTML, failed() a
// message to show in its place. A new fetch drops the one under way.
//
// Main thread only: answers arrive on this object's thread.
class GXTutorialsPageFetcher : public QObject
{
    Q_OBJECT

public:
    static constexpr int kTimeoutMilliseconds = 15000;
    static constexpr qsizetype kMaxPageBytes = 1024 * 1024;

    explicit GXTutorialsPageFetcher(QObject* parent = nullptr);
    ~GXTutorialsPageFetcher() override;

    // Whether an address may be fetched: https, a host, no user part.
    static bool isFetchableAddress(const QUrl& url);

    // The access manager the fetches go through; the fetcher's own unless
    // one is set. It must outlive the fetcher's replies.
    void setNetworkAccessManager(QNetworkAccessManager* network);

    void fetch(const QUrl& page);
    bool isFetching() const { return m_reply != nullptr; }
    void cancel();

signals:
    void loaded(const QByteArray& html);
    void failed(const QString& message);

private:
    void readArrived();
    void answered();

    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    bool m_tooLong = false;
};

// The design gallery: the application's start-up window, where the user
// picks a ready-made design. A toolbar with the tab strip of catalogue kinds
// (Recent, Online Store and, when the tutorials address is set, Tutorials),
// "New Blank", the sort pop-up and the search field; a sidebar of filter
// categories and sets; the collection of sets under their headers, the
// tutorials page or an empty-state view. One per process; its window is
// closed and shown again, never destroyed. Visual-effect materials are flat
// theme colours; dark and light follow the palette.
class GXTemplatesBrowserController : public QWidget,
                                     public GXDesignGalleryController,
                                     public GXTemplatesManagerDelegate,
                                     public GXTemplatesCollectionViewDataSource,
                                     public GXTemplatesCollectionViewDelegate
{
    Q_OBJECT

public:
    // Catalogue kinds: the tab strip's tags.
    static constexpr int kKindRecent = 400;
    static constexpr int kKindOnlineStore = 0;
    static constexpr int kKindTutorials = 500;
    static inline const QString kFirstLaunchKey = QStringLiteral("QMFirstLaunch");
    static inline const QString kOrderingModeKey = QStringLiteral("RecentDesignGalleryOrderingMode");
    static inline const QString kRecentCatalogKindKey = QStringLiteral("GXRecentCatalogKind");
    static inline const QString kRecentFilterKindKey = QStringLiteral("GXRecentFilterKind");
    static inline const QString kTutorialsURLKey = QStringLiteral("DWVideoTutorialsURL");

    // The recent documents, newest first, as the document controller keeps them.
    using RecentDocumentsSource = std::function<QStringList()>;

    explicit GXTemplatesBrowserController(GXTemplatesManager& manager, RecentDocumentsSource recentDocuments,
                                          QWidget* parent = nullptr);
    ~GXTemplatesBrowserController() override;

    // The first-launch frame: 0.95 of the visible width but at most 1350
    // points, 0.9 of the visible height, centred.
    static QRectF firstLaunchFrame(const QRectF& visibleFrame);

    // GXDesignGalleryController
    bool isWindowVisible() const override { return isVisible(); }
    void changeCatalogKindWithTag(int tag) override;
    void showDialog() override;
    void checkVersionsUpdate() override {}
    void setNavigationSelection(const QList<QPair<int, int>>& indexPaths) override;
    void scrollToSetID(const QString& setIdentifier) override;

    void changeCatalogFilterWithTag(int tag, int section);
    void changeCatalogCategoryWithIndex(int index);
    // The sort pop-up's choice: 1 "Newest", 0 "Name".
    void sortOrderChanged(int mode);
    void searchFieldReturned(const QString& text);
    void setNavigationBarVisible(bool visible);
    bool isRecentTabViewSelected() const;
    bool isTutorialsTabViewSelected() const;
    int activeCatalogKindTag() const { return m_activeCatalogKindTag; }
    int selectedTabTag() const;
    // The container's page: "COLLECTION", "TUTORIALS" or "EMPTY".
    QString visibleContainerItem() const;
    void reloadData();

    GXGallerySectionData& sectionData() { return m_data; }
    GXTemplatesCollectionView* collectionView() const { return m_collection; }
    GXTemplatesCollectionView* sidebarView() const { return m_sidebar; }
    GXAssistantTabButtonsView* tabStrip() const { return m_tabs; }
    GXPopUpButton* sortPopUp() const { return m_sort; }
    QLineEdit* searchField() const { return m_search; }
    QTextBrowser* tutorialsPage() const { return m_tutorials; }
    // Fetches the tutorials page, whose HTML the page then shows (never
    // running scripts or loading other resources).
    GXTutorialsPageFetcher* tutorialsPageFetcher() const { return m_tutorialsFetcher; }
    // Where the page's links go.
    GXTutorialsPageLinks* tutorialsPageLinks() const { return m_tutorialsLinks; }
    QLabel* emptyStateLabel() const { return m_emptyLabel; }
    QPointF storedScrollPoint(int tabIndex) const { return m_tabScrollPoints.value(tabIndex, QPointF(-1, -1)); }

    // GXTemplatesManagerDelegate: catalogue reports.
    void theSetIDsUpdatedById(const QString& setId) override;
    void designPreviewUpdated(const QString& designId, const QString& setId, const QImage& preview) override;
    void designAnimationUpdated(const QString& designId, const QString& setId, const QString& path) override;
    void designLoading(const QString& designId, const QString& setId, float process) override;
    void designIsLoaded(const QString& designId, const QString& setId, const QString& path,
                        const std::optional<GXTemplatesError>& error) override;

    // GXTemplatesCollectionViewDataSource
    int numberOfSections(GXTemplatesCollectionView* view) override;
    int numberOfItemsInSection(GXTemplatesCollectionView* view, int section) override;
    QWidget* itemForIndexPath(GXTemplatesCollectionView* view, const GXIndexPath& path) override;
    QWidget* supplementaryView(GXTemplatesCollectionView* view, const QString& kind, const GXIndexPath& path) override;
    QSizeF sizeForItem(GXTemplatesCollectionView* view, const GXIndexPath& path, const QSizeF& layoutSize) override;
    QSizeF referenceSizeForHeader(GXTemplatesCollectionView* view, int section, const QSizeF& layoutSize) override;
    QSizeF referenceSizeForFooter(GXTemplatesCollectionView* view, int section, const QSizeF& layoutSize) override;
    std::optional<QSet<GXIndexPath>> selectionIndexPathSet() override;

    // GXTemplatesCollectionViewDelegate
    int implementedCalls() const override;
    std::optional<QVariantMap> collectionViewSectionObjectAtIndexPath(const GXIndexPath& path) override;
    void collectionViewDidHighlightItem(GXTemplatesCollectionView* view, bool highlight, const GXIndexPath& path) override;
    void collectionViewDidSelectItems(GXTemplatesCollectionView* view, bool same, const QSet<GXIndexPath>& paths) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setupWindow();
    void setupCollectionView();
    void reflectEffectiveAppearance();
    void tabWillChange(int from, int to);
    void tabDidChange();
    void reloadSidebar();
    void sidebarSelected(const GXIndexPath& path);
    QStringList tutorialsAndTags(QVariantList* tags) const;
    QString tutorialsURL() const;
    void loadTutorialsPage();
    void showTutorialsMessage(const QString& message);

    GXTemplatesManager& m_manager;
    RecentDocumentsSource m_recentDocuments;
    GXTemplatesManagerSectionCatalog m_catalog;
    GXGallerySectionData m_data;
    int m_activeCatalogKindTag = 0;
    QHash<int, QPointF> m_tabScrollPoints;
    QString m_requestScrollSetID;
    int m_selectedCategoryTag = 0;
    int m_selectedSetIndex = -1;

    GXBackgroundView* m_toolbar = nullptr;
    GXAssistantTabButtonsView* m_tabs = nullptr;
    QPushButton* m_newBlank = nullptr;
    QLabel* m_sortTitle = nullptr;
    GXPopUpButton* m_sort = nullptr;
    QLineEdit* m_search = nullptr;
    GXBackgroundView* m_sidebarContainer = nullptr;
    GXTemplatesCollectionView* m_sidebar = nullptr;
    QStackedWidget* m_container = nullptr;
    GXTemplatesCollectionView* m_collection = nullptr;
    QTextBrowser* m_tutorials = nullptr;
    GXTutorialsPageFetcher* m_tutorialsFetcher = nullptr;
    GXTutorialsPageLinks* m_tutorialsLinks = nullptr;
    // Set while the controller moves the tab strip itself, whose change
    // signal must not run the change of kind a second time.
    bool m_settingTabFromKind = false;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QWidget* m_centre = nullptr;
};
