#pragma once

#include "Sources/Application/GXApplicationServices.h"
#include "Sources/Controls/GXTemplatesCollectionView.h"
#include "Sources/Core3/Gallery/GXGallerySectionData.h"
#include "Sources/Core3/Gallery/GXTemplatesManager.h"
#include "Sources/Window/Gallery/GXGalleryItemState.h"
#include "Sources/Window/Gallery/GXGalleryNavigationSearch.h"
#include "Sources/Window/Gallery/GXGalleryPreviewMode.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>
#include <QVariantAnimation>
#include <QWidget>

#include "Platform/AppKit/DocumentController.h"
#include "Platform/Foundation/Result.h"

#include <functional>
#include <memory>

class Document;
class DocumentController;
class GX3Document;
class GXAssistantTabButtonsView;
class GXBackgroundView;
class GXGalleryNewsPrompts;
class GXPopUpButton;
class GXPreviewImageView;
class GXTemplateCollectionViewItem;
class GXTutorialsPageLinks;
class QNetworkAccessManager;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTextBrowser;
class QTimer;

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

// Where the gallery puts a document window it opens, in the screen's y-up
// figure: 0.6 of the visible width (at least the minimum), 136 points taller
// than the document at that width but at most 0.95 of the visible height,
// 20 points right of the gallery's left edge and centred on it vertically.
// When even the minimum height exceeds the visible height, 0.9 of it and the
// width that keeps the aspect within 0.95 of the visible width, centred
// horizontally on the visible frame.
QRectF galleryDocumentWindowFrame(const QRectF& visibleFrame, const QSizeF& minimumSize, double aspect,
                                  const QRectF& galleryFrame);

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
    friend class GXGalleryPreviewMode;

public:
    static inline const QString kDocumentType = QStringLiteral("com.morvanelabs.glyphex4document");
    // A catalogue report about a design outside the grid reloads it at most this often.
    static constexpr int kProgressReloadMilliseconds = 750;
    // The spinning indicators turn one step this often, by 0.01 of a turn.
    static constexpr int kLoadingAnimationMilliseconds = 10;
    static constexpr double kLoadingAnimationStep = 0.01;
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
    // The version check of the news prompts, unless it has been done.
    void checkVersionsUpdate() override;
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
    // One reload 0.75 s after the last request.
    void scheduleReloadData();
    // One reload once the event loop is back: the requests made before it
    // runs (a resize sends several) make one reload; reloadData() swallows
    // a waiting one.
    void requestReloadData();
    bool isReloadRequested() const;
    // Full reloads of the grid so far (for the owner's own checks).
    int reloadCount() const { return m_reloadCount; }

    // ---- Resizing the window
    // The platform tells no start or end of a resize by the user: the first
    // size change of the shown window starts one, and it ends this long after
    // the last.
    static constexpr int kLiveResizeEndMilliseconds = 150;
    // Set from the start to the end of a resize; the grid's scrolling then
    // moves neither the pop-up nor the sidebar.
    bool windowResizeProgressState() const { return m_windowResizeProgressState; }
    // The start remembers the sidebar's chosen set, to which every reload of
    // the grid during the resize returns.
    void windowWillStartLiveResize();
    void windowDidEndLiveResize();
    // A new size: the previewed design is laid out again, or the grid reloads.
    void windowDidResize();

    // ---- Opening designs
    // The document controller new documents go to, and the one that reports
    // what failed.
    void setDocumentController(DocumentController* controller) { m_documentController = controller; }
    DocumentController* documentController() const { return m_documentController; }
    // The preview mode, a page of the container.
    GXGalleryPreviewMode* previewMode() const { return m_previewMode; }
    // The version check and news prompts the gallery starts when it shows.
    void setNewsPrompts(GXGalleryNewsPrompts* prompts);
    GXGalleryNewsPrompts* newsPrompts() const;
    std::optional<GXIndexPath> previewIndexPath() const { return m_previewIndexPath; }
    // Opens the item: a Recent document, or a design on disk as a new
    // untitled document (an unedited one made from it comes forward instead).
    void editItemAtIndexPath(const GXIndexPath& path);
    // Reads a design package into a document through the document's reader:
    // its resources into the document's own folder, layers that cannot be
    // read left out (`skipped` lists them). The reader's error otherwise.
    static Status loadDesignAtPath(const QString& path, GX3Document& document);
    // Starts the design's download unless it is on disk; true when started.
    // A download without a sender is the one the user asked to open.
    bool downloadDesignWithID(const QString& designId, const QString& setId, QObject* sender);
    bool downloadItemAtIndexPath(const GXIndexPath& path);
    // The overlay buttons of an item's picture.
    void downloadItemButton(GXPreviewImageView* view);
    void editButton(GXPreviewImageView* view);
    void previewEditButton();
    void newBlankDocumentButton();
    void cancelButton();
    // Shown and brought forward, or closed.
    void setGalleryVisible(bool visible);
    std::optional<GXTemplateItem> activeDownloadTemplateItem() const { return m_activeDownloadTemplateItem; }
    QPushButton* newBlankButton() const { return m_newBlank; }

    // ---- Item lookups and transient state
    std::optional<QVariantMap> sectionDescAtIndexPath(const GXIndexPath& path) const;
    std::optional<QVariantMap> templateItemDescAtIndexPath(const GXIndexPath& path) const;
    std::optional<GXTemplateItem> templateItemAtIndexPath(const GXIndexPath& path) const;
    std::optional<GXIndexPath> indexPathForDesignID(const QString& designId, const QString& setId) const;
    void setInstantStateObject(const QVariant& value, const QString& key, const QString& setId,
                               const QString& designId);
    QVariant instantStateObject(const QString& setId, const QString& designId, const QString& key) const;
    GXTemplateCollectionViewItem* templateCollectionViewItemAtIndexPath(GXTemplatesCollectionView* view,
                                                                       const GXIndexPath& path) const;

    // ---- Loading indicators
    // A missing index path addresses the large preview of preview mode.
    void setLoading(bool loading, const std::optional<GXIndexPath>& path, bool indeterminate, double percentage,
                    bool tintBackground);
    void setLoading(bool loading, const std::optional<GXIndexPath>& path, bool indeterminate, double percentage);
    void setLoadingPercentage(bool loading, const std::optional<GXIndexPath>& path, double percentage);
    void setLoadingSpinner(bool loading, const std::optional<GXIndexPath>& path);
    void invalidateLoadingItemAtIndexPath(const std::optional<GXIndexPath>& path);
    const QList<GXIndexPath>& loadingItems() const { return m_loadingItems; }
    bool isLoadingAnimationRunning() const { return m_loadingAnimationTimer != nullptr; }
    // One step of the spinning indicators.
    void loadingAnimationStep();
    void highlightCurrentItem();
    // The animated preview of an item's design while the pointer is over it;
    // the Play button switches it.
    void startAnimationPreview(GXPreviewImageView* view);
    void stopAnimationPreview(GXPreviewImageView* view);
    void playButton(GXPreviewImageView* view);
    // Fills an item's picture, the first time its view paints.
    void displayItemPicture(GXPreviewImageView* view);

    // ---- Data source helpers
    // The Download All button of a set's header.
    void downloadAllButton(const QVariantMap& section);
    // The info button of a set header's row of AI styles: a pop-over below
    // it says what the row counts; pressed while the pop-over shows, it
    // closes it.
    void aiInfoButton(QAbstractButton* button);
    QWidget* aiInfoPopover() const { return m_aiInfoPopover; }
    QLabel* aiInfoTextField() const { return m_aiInfoLabel; }
    static constexpr int kAIInfoTextWidth = 260;
    // The section of an index path of a collection view (the preview strip
    // shows the previewed section as its section 0).
    GXIndexPath mappedIndexPath(GXTemplatesCollectionView* view, const GXIndexPath& path) const;
    bool isPreviewStrip(GXTemplatesCollectionView* view) const;
    // The scroll point that brings a rectangle of the content into sight,
    // moving as little as possible.
    static QPointF scrollPointToShow(const QRectF& rect, const QRectF& visible, const QSizeF& content);
    bool scrollCollectionViewToPoint(GXTemplatesCollectionView* view, const QPointF& point);

    // ---- Scrolling and section navigation
    // An animated jump to a section scrolls for this long.
    static constexpr int kSectionJumpMilliseconds = 2000;
    // The end key stops this far above the bottom of the grid.
    static constexpr double kEndOfGridMargin = 32;
    // Scrolls the grid to a section's header and selects its entries in the
    // quick-scroll pop-up and the sidebar; false when the section has no anchor.
    bool selectSectionAtIndex(int section, bool animate = false);
    // The keys of the grid: down (true) and up move one section, home
    // (true) and end scroll to the top and the bottom.
    void collectionViewDidNavigateUpward(GXTemplatesCollectionView* view, bool upward) override;
    void collectionViewDidNavigateBeginning(GXTemplatesCollectionView* view, bool beginning) override;
    // The grid scrolled: the pop-up and the sidebar follow the section that
    // fills most of the visible area, unless the controller is scrolling.
    void scrollViewBoundsDidChange();
    void updateQuickScrollSectionControlsFlow();
    // The quick-scroll pop-up's choice.
    void quickScrollSectionPopUpButton();
    // The sidebar entry of a grid section, -1 when none.
    int quickScrollIndexForSectionIndex(int section) const;
    GXPopUpButton* quickScrollPopUp() const { return m_quickScroll; }
    bool isScrollAnimating() const { return m_isScrollAnimating; }
    // The sidebar's selected set entry, -1 when none.
    int selectedSetIndex() const { return m_selectedSetIndex; }
    // The section whose content shows most of its height in the visible
    // rectangle; an earlier section wins a tie; -1 when none shows.
    static int mostVisibleSection(const QList<QRectF>& sectionContentRects, const QRectF& visible);
    // Where the end key scrolls a grid of this content height (none: no grid).
    static QPointF endOfGridScrollPoint(std::optional<double> contentHeight);
    // The recent documents were cleared: the Recent tab, when shown, shows
    // the emptied list at once.
    void recentDocumentsDidClear();

    // ---- The sidebar's search
    const GXGalleryNavigationSearch& navigationSearch() const { return m_navigationSearch; }
    // The sidebar's search row, while the sidebar shows it.
    GXNavigationSearchRow* navigationSearchRow() const;
    // The words typed into the sidebar's search row: the grid keeps the
    // sets they name.
    void navigationSearchEdited(GXNavigationSearchRow* row, const QString& text);

    // ---- Catalogue reports
    // What a picture report refreshes: the large preview of preview mode,
    // or a thumbnail of the grid.
    enum class PictureReport { LargePreview, Thumbnail };
    // The catalogue names its pictures "set.design.Kind" (the image's text
    // "name"): "Preview" in any case, no name or no full stop is the large
    // preview; any other kind a thumbnail.
    static PictureReport pictureReportKind(const QImage& image);
    bool isReloadScheduled() const;
    QString requestScrollSetID() const { return m_requestScrollSetID; }
    void setRequestScrollSetID(const QString& setId) { m_requestScrollSetID = setId; }
    QString refScrollSetID() const { return m_refScrollSetID; }
    void setForwardScrollValue(const std::optional<QPointF>& point) { m_forwardScrollValue = point; }
    std::optional<QPointF> forwardScrollValue() const { return m_forwardScrollValue; }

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
    void collectionViewWillSelectItemsAtIndexPath(GXTemplatesCollectionView* view, const GXIndexPath& path) override;
    void collectionViewDidCompleteLayout(GXTemplatesCollectionView* view) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A new size of the shown window is a step of a resize by the user.
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupWindow();
    void setupCollectionView();
    void reflectEffectiveAppearance();
    void tabWillChange(int from, int to);
    void tabDidChange();
    void reloadSidebar();
    void setupQuickScrollPopUp();
    QWidget* makeNavigationSearchRow(GXTemplatesCollectionView* view, const GXIndexPath& path, const QString& title,
                                     bool selected);
    void reloadQuickScrollPopUp();
    // Scrolls the grid itself, without the pop-up and the sidebar
    // following the scroll; false for a point below the grid's content.
    bool scrollGridToPoint(const QPointF& point);
    void selectQuickScrollEntry(int entry);
    void sidebarSelected(const GXIndexPath& path);
public:
    // The sidebar's pictures: "ai_stars" at 24 x 24 points (made once),
    // "ai_search" tinted with the text colour, "ai_circle".
    static QImage aiStarsImage();
    static QImage aiSearchImage();
    static QImage aiCircleImage();

private:
    int sidebarItemCount(int section) const;
    QWidget* sidebarItem(GXTemplatesCollectionView* view, const GXIndexPath& path);
    QStringList tutorialsAndTags(QVariantList* tags) const;
    QString tutorialsURL() const;
    void loadTutorialsPage();
    void showTutorialsMessage(const QString& message);
    QWidget* setHeaderView(GXTemplatesCollectionView* view, const QString& kind, const GXIndexPath& path);
    QString descriptionStringForSectionDesc(const QVariantMap& section) const;
    QFont descriptionFont() const;
    void configureItemPreview(GXPreviewImageView* preview);
    void updatePreviewImageView(GXPreviewImageView* view, const std::optional<GXIndexPath>& path);
    QImage previewImageForTemplateAtPath(const QString& path) const;
    // A design's picture in the grid: its thumbnail, else its preview.
    QImage thumbnailBySetId(const QString& setId, const QString& designId) const;
    GXPreviewImageView* loadingViewAt(const std::optional<GXIndexPath>& path) const;
    void applyIndicatorFromState(GXPreviewImageView* view, const GXIndexPath& path);
    void startLoadingAnimation();
    void stopLoadingAnimation();
    void gridDidSelect(GXTemplateCollectionViewItem* item, const GXIndexPath& path);
    void stripDidSelect(GXTemplatesCollectionView* strip, GXTemplateCollectionViewItem* item, const GXIndexPath& path);
    // Opening: the path of an item, the document already open for it.
    QString documentPathForItem(const GXIndexPath& path) const;
    Document* openDocumentForPath(const QString& path) const;
    void showNewDocument(Document* document);
    void presentGalleryError(const QString& message) const;
    void finishEditing(const GXIndexPath& path, bool opened);

    GXTemplatesManager& m_manager;
    RecentDocumentsSource m_recentDocuments;
    GXTemplatesManagerSectionCatalog m_catalog;
    GXGallerySectionData m_data;
    int m_activeCatalogKindTag = 0;
    QHash<int, QPointF> m_tabScrollPoints;
    QString m_requestScrollSetID;
    QString m_refScrollSetID;
    std::optional<QPointF> m_forwardScrollValue;
    GXGalleryInstantState m_instantState;
    QList<GXIndexPath> m_loadingItems;
    QTimer* m_loadingAnimationTimer = nullptr;
    QTimer* m_scheduledReload = nullptr;
    QTimer* m_requestedReload = nullptr;
    QTimer* m_liveResizeEnd = nullptr;
    bool m_windowResizeProgressState = false;
    // The sidebar's set when the resize started; empty when none was chosen.
    QString m_liveResizeSetID;
    std::unique_ptr<GXGalleryThrottledWork> m_progressReload;
    int m_reloadCount = 0;
    std::optional<GXIndexPath> m_previewIndexPath;
    GXGalleryPreviewMode* m_previewMode = nullptr;
    QPointer<GXGalleryNewsPrompts> m_newsPrompts;
    std::optional<GXTemplateItem> m_activeDownloadTemplateItem;
    QPointer<DocumentController> m_documentController;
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
    GXPopUpButton* m_quickScroll = nullptr;
    GXGalleryNavigationSearch m_navigationSearch;
    bool m_isScrollAnimating = false;
    QPointer<QVariantAnimation> m_sectionJump;
    QPointer<QWidget> m_aiInfoPopover;
    QLabel* m_aiInfoLabel = nullptr;
};
