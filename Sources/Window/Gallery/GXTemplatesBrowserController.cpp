/*
 * Runs the gallery window, where a tab strip switches between recent documents, the online sets
 * and a tutorials page. Tab, category, sort and search choices pass into m_data, which is
 * refilled, and reloadData then picks the stacked page to show and rebuilds grid and sidebar. One
 * object is data source and delegate for both views, so the selection fields have to be set before
 * either view reloads. A scroll to a set that cannot be done yet is kept by identifier and tried
 * again later. The window is the manager's delegate while open and gives that up on closing. The
 * tutorials HTML comes through a separate fetcher with limits on address, size and time.
 */
#include "Sources/Window/Gallery/GXTemplatesBrowserController.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Application/GX3DocumentController.h"
#include "Sources/Controls/GXAssistantTabButtonsView.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXPreviewImageView.h"
#include "Sources/Controls/GXTemplateCollectionViewItem.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Window/Gallery/GXGalleryNewsPrompts.h"
#include "Sources/Window/Gallery/GXNewsWindowController.h"
#include "Sources/Window/Gallery/GXTemplateSetHeaderView.h"
#include "Sources/Window/Gallery/GXTutorialsPageLinks.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// setupWindow stores these names in each page's containerItem property, and visibleContainerItem
// reads the current page's name back.
const QString kContainerCollection = QStringLiteral("COLLECTION");
const QString kContainerTutorials = QStringLiteral("TUTORIALS");
const QString kContainerEmpty = QStringLiteral("EMPTY");
// An identifier has to be the same where a view's factory is registered and where an item is made.
// sidebarItem casts what it gets for the navigation identifier straight to BrowserNavigationItem.
const QString kBrowserItemIdentifier = QStringLiteral("CollectionViewItem");
const QString kBrowserHeaderIdentifier = QStringLiteral("HeaderView");
const QString kNavigationItemIdentifier = QStringLiteral("NavigationCollectionViewItem");
const QString kNavigationFooterIdentifier = QStringLiteral("FooterView");
constexpr double kBrowserToolbarHeight = 64;
constexpr double kBrowserSidebarWidth = 248;
constexpr double kBrowserPreviewHeight = 200;
constexpr double kBrowserHeaderHeight = 72;
constexpr double kBrowserNavigationRowHeight = 28;

// Looks the text up in the window class's translation context, so the free helpers and the
// constant table share one set of translations with the methods.
QString browserTr(const char* text)
{
    return QCoreApplication::translate("GXTemplatesBrowserController", text);
}

// The sidebar's categories: the filter tags.
struct BrowserCategory
{
    // Kept untranslated, because the table is constexpr; sidebarItem passes it through browserTr
    // each time a row is made.
    const char* title;
    int tag;
};
// The position in this table is the item number in sidebar section 1. Row 1, for instance, is
// "Generative AI", and a click on it sends that entry's tag to changeCatalogFilterWithTag.
// Reordering the entries therefore reorders the rows, and setNavigationSelection's item numbers
// shift with them.
constexpr BrowserCategory kBrowserCategories[] = {
    {"All", GXGallerySectionData::kFilterAll},
    {"Generative AI", GXGallerySectionData::kFilterGenerativeAI},
    {"Search for Design...", GXGallerySectionData::kFilterSearch},
};

// One row of the sidebar: a picture, a title in the system font of 15
// points, and the selection's colour behind it.
class BrowserNavigationItem : public GXBackgroundView
{
public:
    explicit BrowserNavigationItem(QWidget* parent)
        : GXBackgroundView(parent)
        , m_icon(new QLabel(this))
        , m_label(new QLabel(this))
    {
        setCornerRadius(6);
        m_icon->setObjectName(QStringLiteral("navigationItemImage"));
        m_icon->setAlignment(Qt::AlignCenter);
    }
    // Sets every property on each call, including an empty pixmap and an invalid background colour
    // for an unselected row, so nothing from an earlier use of the row remains. The text colour is
    // read here too, which is why a change of appearance needs the sidebar reloaded.
    void setRow(const QString& title, bool selected, bool bold, const QImage& image)
    {
        m_label->setText(title);
        QFont font = GXEnvironment::defaultFontWithSize(15);
        font.setBold(bold);
        m_label->setFont(font);
        QPalette palette = m_label->palette();
        palette.setColor(QPalette::WindowText, ColorAdditions::sharpAlternateTextColor());
        m_label->setPalette(palette);
        m_image = image;
        m_icon->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
        m_icon->setVisible(!image.isNull());
        if (selected)
            setBackgroundColor(ColorAdditions::sharpSelectionColor());
        else
            setBackgroundColor(QColor());
        // The picture's size decides where the title starts, so the row is laid out again after
        // m_image changes, even when the row's own size stays the same.
        layoutRow();
    }
    QString text() const { return m_label->text(); }
    bool isBold() const { return m_label->font().bold(); }
    QImage image() const { return m_image; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        GXBackgroundView::resizeEvent(event);
        layoutRow();
    }

private:
    void layoutRow()
    {
        // Without a picture the title starts at 14. With one it starts 6 points after the picture:
        // an image of 48 x 48 pixels at ratio 2 measures 24 points, so in a row 28 high it sits at
        // (10, 2) and the title starts at 10 + 24 + 6 = 40.
        int x = 14;
        if (!m_image.isNull()) {
            const QSize size = (QSizeF(m_image.size()) / m_image.devicePixelRatio()).toSize();
            m_icon->setGeometry(10, (height() - size.height()) / 2, size.width(), size.height());
            x = 10 + size.width() + 6;
        }
        // Leaves 6 points free at the right. The width is held at 0 for a row narrower than its
        // picture and margins, which would otherwise give a negative width.
        m_label->setGeometry(x, 0, std::max(0, width() - x - 6), height());
    }

    QLabel* m_icon;
    QLabel* m_label;
    QImage m_image;
};

// The sidebar's footer: a grey separator one device pixel high.
class BrowserNavigationFooter : public QWidget
{
public:
    explicit BrowserNavigationFooter(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("navigationFooterView"));
    }
    // The separator in the footer's points: one device pixel high.
    QRectF separatorRect() const
    {
        // At a device pixel ratio of 2 the line is 0.5 points high. In a footer 248 wide it runs
        // from x 14 for 248 - 28 = 220 points, and flooring the middle keeps its top edge on a
        // whole point.
        const double line = 1.0 / std::max(1.0, devicePixelRatioF());
        return QRectF(14, std::floor(height() / 2.0), std::max(0, width() - 28), line);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(separatorRect(), QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f));
    }
};

// The tutorials page: the fetched HTML only. Pictures, style sheets and
// other resources the page names are not loaded, from the network or from
// this computer.
class GalleryTutorialsBrowser : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int type, const QUrl& name) override
    {
        (void)type;
        (void)name;
        // An empty variant tells the text browser that there is nothing to show for the resource.
        // The page's own HTML is not affected, since it is handed over with setHtml.
        return QVariant();
    }
};

} // namespace

GXTemplatesBrowserController::GXTemplatesBrowserController(GXTemplatesManager& manager,
                                                           RecentDocumentsSource recentDocuments, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_manager(manager)
    , m_recentDocuments(std::move(recentDocuments))
    , m_catalog(manager)
    , m_data(m_catalog)
{
    setObjectName(QStringLiteral("GXTemplatesBrowserController"));
    // Closing only hides the window. showDialog can bring the same object back with its tab,
    // category and search still set.
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_data.setLanguageCode(GXEnvironment::languageCode());
    // Both handlers are in place before setupWindow, which already fills m_data at its end. The
    // sidebar handler tests m_sidebar because it could be called before that view exists.
    m_data.setReloadHandler([this] { reloadData(); });
    m_data.setSidebarReloadHandler([this] {
        if (m_sidebar)
            reloadSidebar();
    });
    setupWindow();
    setupQuickScrollPopUp();
    NotificationCenter::defaultCenter().addObserver(GX3DocumentController::kRecentDocumentsDidClearNotification, this,
                                                    [this](const Notification&) { recentDocumentsDidClear(); });
}

GXTemplatesBrowserController::~GXTemplatesBrowserController()
{
    // Clears the delegate only when it is still this window, so that another object that has taken
    // the role since is not cut off.
    if (m_manager.delegate() == this)
        m_manager.setDelegate(nullptr);
}

// Centres a frame of 95% of the width, at most 1350, and 90% of the height. An area of 1280 x 800
// gives 1216 x 720 at (32, 40); one 1920 wide would give 1824, so the limit of 1350 applies and x
// becomes 285.
QRectF GXTemplatesBrowserController::firstLaunchFrame(const QRectF& visibleFrame)
{
    const double width = std::min(visibleFrame.width() * 0.95, 1350.0);
    const double height = visibleFrame.height() * 0.9;
    return QRectF(visibleFrame.x() + (visibleFrame.width() - width) * 0.5,
                  visibleFrame.y() + (visibleFrame.height() - height) * 0.5, width, height);
}

QString GXTemplatesBrowserController::tutorialsURL() const
{
    // The tutorials page is a setting; only an https address is shown.
    const QUrl url(GXWorkspace::userDefaults().stringForKey(kTutorialsURLKey));
    // An empty result stands for "no tutorials": tutorialsAndTags then leaves the tab out, and
    // loadTutorialsPage shows a message instead of fetching.
    return url.isValid() && url.scheme() == QLatin1String("https") ? url.toString() : QString();
}

void GXTemplatesBrowserController::loadTutorialsPage()
{
    const QString address = tutorialsURL();
    if (address.isEmpty()) {
        showTutorialsMessage(browserTr("No tutorials page is set."));
        return;
    }
    // Shown before the fetch starts, because fetch can emit failed before it returns, for example
    // for an address without a host. Set afterwards, this text would cover the error message.
    showTutorialsMessage(browserTr("Loading the tutorials…"));
    // The links object gets the page's address ahead of the fetch, so it already has it when the
    // loaded signal hands it the HTML.
    m_tutorialsLinks->setPageAddress(QUrl(address));
    m_tutorialsFetcher->fetch(QUrl(address));
}

void GXTemplatesBrowserController::showTutorialsMessage(const QString& message)
{
    // The message is escaped because it goes into markup; a "<" or "&" in it is shown as a
    // character rather than read as HTML.
    m_tutorials->setHtml(QStringLiteral("<html><body><p align=\"center\">%1</p></body></html>")
                             .arg(message.toHtmlEscaped()));
}

// Returns the captions and fills the tags in the same order, as selectedTabTag uses the strip's
// index to pick a tag. The order depends on the setting: the Online Store is at index 0 without a
// tutorials page and at index 1 with one. Code that looks for a certain tab therefore has to go by
// tag, not by a fixed index.
QStringList GXTemplatesBrowserController::tutorialsAndTags(QVariantList* tags) const
{
    if (tutorialsURL().isEmpty()) {
        *tags = {kKindOnlineStore, kKindRecent};
        return {browserTr("Online Store"), browserTr("Recent")};
    }
    *tags = {kKindRecent, kKindOnlineStore, kKindTutorials};
    return {browserTr("Recent"), browserTr("Online Store"), browserTr("Tutorials")};
}

// The order matters here. The views exist before the data source and delegates are set, the timers
// before the first resize or reload can need them, and the sort mode and tabs before the first
// fill, which is the last step.
void GXTemplatesBrowserController::setupWindow()
{
    setWindowTitle(QString());
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Toolbar: the tab strip in the middle, New Blank left, sort and search right.
    m_toolbar = new GXBackgroundView(this);
    m_toolbar->setObjectName(QStringLiteral("galleryToolbar"));
    m_toolbar->setFixedHeight(int(kBrowserToolbarHeight));
    m_toolbar->setColorName(QStringLiteral("sharpBackgroundViewColor"));
    m_toolbar->setSeparatorColorName(QStringLiteral("sharpAlternateSeparatorColor"));
    m_toolbar->setDrawBottomLine(true);
    auto* bar = new QHBoxLayout(m_toolbar);
    bar->setContentsMargins(16, 8, 16, 8);
    m_newBlank = new QPushButton(browserTr("New Blank"), m_toolbar);
    m_newBlank->setObjectName(QStringLiteral("newBlankButton"));
    m_newBlank->setMinimumWidth(m_newBlank->fontMetrics().horizontalAdvance(m_newBlank->text()) + 24);
    m_tabs = new GXAssistantTabButtonsView(m_toolbar);
    m_tabs->setObjectName(QStringLiteral("catalogTabs"));
    m_tabs->setMinimumWidth(420);
    m_sortTitle = new QLabel(browserTr("Sort by:"), m_toolbar);
    m_sort = new GXPopUpButton(m_toolbar);
    m_sort->setObjectName(QStringLiteral("sortPopUp"));
    m_search = new QLineEdit(m_toolbar);
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setPlaceholderText(browserTr("Search"));
    m_search->setClearButtonEnabled(true);
    m_search->setFixedWidth(200);
    bar->addWidget(m_newBlank);
    // This stretch and the one after the tabs share the free width equally, so the strip sits
    // midway between the button and the controls on the right. It shifts when
    // setNavigationBarVisible hides the sort controls.
    bar->addStretch(1);
    bar->addWidget(m_tabs, 0);
    bar->addStretch(1);
    bar->addWidget(m_sortTitle);
    bar->addWidget(m_sort);
    bar->addSpacing(12);
    bar->addWidget(m_search);
    root->addWidget(m_toolbar);

    m_centre = new QWidget(this);
    auto* centre = new QHBoxLayout(m_centre);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->setSpacing(0);
    m_sidebarContainer = new GXBackgroundView(m_centre);
    m_sidebarContainer->setObjectName(QStringLiteral("sidebarContainer"));
    m_sidebarContainer->setColorName(QStringLiteral("contentPanelBackgroundColor"));
    m_sidebarContainer->setSeparatorColorName(QStringLiteral("sharpSeparatorColor"));
    m_sidebarContainer->setDrawRightLine(true);
    // 248 + 12 = 260 points hold the 248-wide column, its left inset of 6 and the layout's right
    // margin of 1, with 5 to spare.
    m_sidebarContainer->setFixedWidth(int(kBrowserSidebarWidth + 12));
    auto* sidebarLayout = new QVBoxLayout(m_sidebarContainer);
    sidebarLayout->setContentsMargins(0, 8, 1, 0);
    m_sidebar = new GXTemplatesCollectionView(m_sidebarContainer);
    m_sidebar->setObjectName(QStringLiteral("navigationView"));
    sidebarLayout->addWidget(m_sidebar);
    centre->addWidget(m_sidebarContainer);

    m_container = new QStackedWidget(m_centre);
    m_collection = new GXTemplatesCollectionView(m_container);
    m_collection->setObjectName(QStringLiteral("collectionView"));
    m_collection->setProperty("containerItem", kContainerCollection);
    m_container->addWidget(m_collection);
    m_tutorials = new GalleryTutorialsBrowser(m_container);
    m_tutorials->setObjectName(QStringLiteral("tutorialsPage"));
    m_tutorials->setProperty("containerItem", kContainerTutorials);
    // A click on a link then only emits a signal; the text browser does not navigate to the
    // address by itself.
    m_tutorials->setOpenLinks(false);
    m_tutorialsFetcher = new GXTutorialsPageFetcher(this);
    m_tutorialsLinks = new GXTutorialsPageLinks(m_tutorials, m_tutorialsFetcher, this);
    connect(m_tutorialsFetcher, &GXTutorialsPageFetcher::loaded, this,
            [this](const QByteArray& html) { m_tutorialsLinks->showPage(html); });
    connect(m_tutorialsFetcher, &GXTutorialsPageFetcher::failed, this,
            [this](const QString& message) { showTutorialsMessage(message); });
    m_container->addWidget(m_tutorials);
    m_empty = new GXBackgroundView(m_container);
    static_cast<GXBackgroundView*>(m_empty)->setColorName(QStringLiteral("contentPanelBackgroundColor"));
    m_empty->setProperty("containerItem", kContainerEmpty);
    auto* emptyLayout = new QVBoxLayout(m_empty);
    m_emptyLabel = new QLabel(m_empty);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(m_emptyLabel);
    m_container->addWidget(m_empty);
    // Unlike the three pages before it, the preview is given no containerItem name here.
    m_previewMode = new GXGalleryPreviewMode(*this, m_container);
    m_container->addWidget(m_previewMode);
    centre->addWidget(m_container, 1);
    root->addWidget(m_centre, 1);

    setupCollectionView();

    // First launch: a frame of its own, then the platform keeps it.
    UserDefaults& defaults = GXWorkspace::userDefaults();
    // The presence of the key decides, not its value: the value stored below is false, and from
    // then on the other branch runs.
    if (!defaults.objectForKey(kFirstLaunchKey).isValid()) {
        QScreen* screen = QGuiApplication::primaryScreen();
        // Without a primary screen an area of 1280 x 800 is assumed, so that a usable frame still
        // results.
        const QRectF visible = screen ? QRectF(screen->availableGeometry()) : QRectF(0, 0, 1280, 800);
        setGeometry(firstLaunchFrame(visible).toRect());
        defaults.setBool(false, kFirstLaunchKey);
        m_manager.setFirstLaunch(true);
    } else {
        resize(1200, 800);
    }
    m_manager.setDelegate(this);
    m_scheduledReload = new QTimer(this);
    m_scheduledReload->setSingleShot(true);
    m_scheduledReload->setInterval(kProgressReloadMilliseconds);
    connect(m_scheduledReload, &QTimer::timeout, this, [this] { reloadData(); });
    // An interval of 0 fires on the next pass of the event loop. Several starts within one pass
    // only restart the timer, so they end in a single reload.
    m_requestedReload = new QTimer(this);
    m_requestedReload->setSingleShot(true);
    m_requestedReload->setInterval(0);
    connect(m_requestedReload, &QTimer::timeout, this, [this] { reloadData(); });
    // Each resizeEvent restarts this timer, so it fires once no new size has arrived for the whole
    // interval. That pause is what counts as the end of a resize.
    m_liveResizeEnd = new QTimer(this);
    m_liveResizeEnd->setSingleShot(true);
    m_liveResizeEnd->setInterval(kLiveResizeEndMilliseconds);
    connect(m_liveResizeEnd, &QTimer::timeout, this, [this] { windowDidEndLiveResize(); });
    m_progressReload = std::make_unique<GXGalleryThrottledWork>(kProgressReloadMilliseconds, [this] { reloadData(); });
    connect(m_newBlank, &QPushButton::clicked, this, [this] { newBlankDocumentButton(); });

    // The search field sends its words on Return, not while typing.
    connect(m_search, &QLineEdit::returnPressed, this, [this] { searchFieldReturned(m_search->text()); });

    m_sort->clear();
    m_sort->addItem(browserTr("Newest"), 1);
    m_sort->addItem(browserTr("Name"), 0);
    const QVariant stored = defaults.objectForKey(kOrderingModeKey);
    // An unset key gives 1, "Newest", while a stored 0, "Name", is kept. Testing for presence
    // first is what tells the two apart.
    const int mode = stored.isValid() ? int(defaults.integerForKey(kOrderingModeKey)) : 1;
    m_manager.setOrderingMode(mode);
    // findData returns -1 for a mode that no entry carries; the popup then shows its first entry
    // instead of none.
    m_sort->setCurrentIndex(std::max(0, m_sort->findData(m_manager.orderingMode())));
    // The activated signal comes only from a choice by the user, so the setCurrentIndex above, or
    // a later one from code, does not store the mode or refill the data.
    connect(m_sort, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { sortOrderChanged(m_sort->itemData(index).toInt()); });

    reflectEffectiveAppearance();

    // Window loaded: the strip, then the Online Store under "All".
    QVariantList tags;
    // Captions and tags are set before the tab signals are connected, so setting up the strip
    // cannot run tabWillChange or tabDidChange.
    m_tabs->setTabCaptions(tutorialsAndTags(&tags));
    m_tabs->setTabTags(tags);
    m_tabs->setDrawTabSeparator(false);
    connect(m_tabs, &GXAssistantTabButtonsView::willChangeButtonIndex, this, &GXTemplatesBrowserController::tabWillChange);
    connect(m_tabs, &GXAssistantTabButtonsView::didChangeButtonIndex, this, [this] { tabDidChange(); });
    changeCatalogFilterWithTag(GXGallerySectionData::kFilterAll, 0);
}

// Gives the grid and the sidebar their layouts, item factories and data source. The factories are
// registered before the data source is set, so a view that asks for items at once finds them.
void GXTemplatesBrowserController::setupCollectionView()
{
    auto layout = std::make_shared<GXCollectionViewCenterAlignedLayout>();
    layout->sectionInset = QMargins(12, 0, 12, 0);
    layout->headerReferenceSize = QSizeF(128, kBrowserHeaderHeight);
    layout->footerReferenceSize = QSizeF(128, 320);
    layout->minimumInteritemSpacing = 10;
    m_collection->setCollectionViewLayout(layout);
    m_collection->registerItem(kBrowserItemIdentifier,
                               [](QWidget* parent) { return new GXTemplateCollectionViewItem(parent); });
    m_collection->registerSupplementaryView(GXElementKindSectionHeader, kBrowserHeaderIdentifier,
                                            [](QWidget* parent) { return new GXTemplateSetHeaderView(parent); });
    m_collection->setDataSource(this);
    m_collection->setDelegate(this);

    auto column = std::make_shared<GXCollectionViewColumnLayout>();
    column->sectionInset = QMargins(6, 0, 0, 0);
    column->minimumLineSpacing = 0;
    column->minimumInteritemSpacing = 0;
    column->columnWidth = kBrowserSidebarWidth;
    m_sidebar->setCollectionViewLayout(column);
    m_sidebar->registerItem(kNavigationItemIdentifier,
                            [](QWidget* parent) { return new BrowserNavigationItem(parent); });
    m_sidebar->registerSupplementaryView(GXElementKindSectionFooter, kNavigationFooterIdentifier,
                                         [](QWidget* parent) { return new BrowserNavigationFooter(parent); });
    m_sidebar->setSelectsOnEveryClick(true);
    m_sidebar->setDataSource(this);
    m_sidebar->setDelegate(this);
}

// Reads the colours anew and hands them to the views; run once during setup and again on each
// palette change. The palettes are set on the child views and not on the window, so this does not
// send the window another PaletteChange and start over.
void GXTemplatesBrowserController::reflectEffectiveAppearance()
{
    QPalette palette = m_collection->palette();
    palette.setColor(QPalette::Base, ColorAdditions::contentPanelBackgroundColor());
    m_collection->setPalette(palette);
    QPalette sidebarPalette = m_sidebar->palette();
    sidebarPalette.setColor(QPalette::Base, ColorAdditions::sharpContentViewColor());
    m_sidebar->setPalette(sidebarPalette);
    const QColor accent = ColorAdditions::accentColor();
    QFont font = QApplication::font();
    font.setPointSizeF(18);
    const QColor normal = ColorAdditions::sharpAlternateTextColor();
    m_tabs->setDefaultAttributes({font, normal});
    m_tabs->setHighlightAttributes({font, ColorAdditions::darkerColor(normal)});
    m_tabs->setSelectedAttributes({font, accent});
    m_tabs->updateTrackingMap();
    m_collection->reloadData();
    // Rows take their text and selection colours in setRow, so the new appearance reaches them
    // only through a reload.
    m_sidebar->reloadData();
}

void GXTemplatesBrowserController::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        reflectEffectiveAppearance();
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // Became key: catch up with what the catalogue reported meanwhile.
        if (m_manager.delegate() != this) {
            // closeEvent gave the delegate up, so reports made while the window was closed did not
            // reach it. Taking the role back is followed by a refresh for the current category and
            // search words.
            m_manager.setDelegate(this);
            m_data.refreshCollectionDataWithTag(m_selectedCategoryTag, GXGallerySectionData::searchStrings(m_search->text()));
            reloadData();
        }
        if (isRecentTabViewSelected()) {
            // The recent list is read through the callback each time the window becomes active,
            // since documents may have been opened in between. Without a callback the list is
            // empty.
            m_data.refreshRecentDocuments(m_recentDocuments ? m_recentDocuments() : QStringList());
            reloadData();
        }
    }
}

void GXTemplatesBrowserController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Sizes can only be passed on once the grid exists, and an event that repeats the old size
    // needs no work.
    if (!m_collection || event->size() == event->oldSize())
        return;
    // The first size of a window being shown is no resize by the user.
    if (isVisible() && event->oldSize().isValid()) {
        if (!m_windowResizeProgressState)
            windowWillStartLiveResize();
        // Starting a running timer begins its interval again, which puts off the end of the live
        // resize with every step.
        m_liveResizeEnd->start();
    }
    windowDidResize();
}

// Remembers the selected set by identifier rather than by position, so it can still be found if
// the list is rebuilt during the resize. With no valid selection the identifier stays empty, and
// windowDidResize then asks for no scrolling.
void GXTemplatesBrowserController::windowWillStartLiveResize()
{
    m_windowResizeProgressState = true;
    m_liveResizeSetID.clear();
    const auto& entries = m_data.sidebarEntries();
    if (m_selectedSetIndex < 0 || m_selectedSetIndex >= entries.size())
        return;
    m_liveResizeSetID = entries.at(m_selectedSetIndex).identifier;
    m_refScrollSetID = m_liveResizeSetID;
    m_requestScrollSetID = m_liveResizeSetID;
}

void GXTemplatesBrowserController::windowDidEndLiveResize()
{
    // Stops the timer for the case that this is called directly, so that it does not run a second
    // time later.
    m_liveResizeEnd->stop();
    m_windowResizeProgressState = false;
    m_liveResizeSetID.clear();
}

void GXTemplatesBrowserController::windowDidResize()
{
    // While a preview is open only the preview is laid out; the grid behind it is not reloaded.
    if (m_previewIndexPath) {
        m_previewMode->layoutPreviewImageView();
        return;
    }
    // A step of a resize moves the grid under the set: a taller window cuts
    // the scroll position back to the grid's end, and a smaller one after it
    // keeps the cut position. Every reload during the resize asks for the
    // set again.
    if (m_windowResizeProgressState && !m_liveResizeSetID.isEmpty())
        m_requestScrollSetID = m_liveResizeSetID;
    requestReloadData();
}

// Closing leaves the object alive, so whatever still runs is stopped by hand. The spinner loop
// goes over a copy of m_loadingItems, so it stays valid if setLoadingSpinner changes the list.
void GXTemplatesBrowserController::closeEvent(QCloseEvent* event)
{
    if (m_manager.delegate() == this)
        m_manager.setDelegate(nullptr);
    // Every indicator stops; a download that ends while the window is
    // closed opens nothing.
    for (const GXIndexPath& path : QList<GXIndexPath>(m_loadingItems))
        setLoadingSpinner(false, path);
    invalidateLoadingItemAtIndexPath(std::nullopt);
    // Cancelled before the page is blanked: the fetcher reports nothing after a cancel, so no late
    // HTML or error text can replace the blank page.
    m_tutorialsFetcher->cancel();
    if (isTutorialsTabViewSelected())
        m_tutorials->setHtml(QStringLiteral("<html><head></head><body style=\"background-color: rgb(62, 62, 62)\"></body></html>"));
    event->accept();
}

void GXTemplatesBrowserController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GXTemplatesBrowserController::showDialog()
{
    // closeEvent left the tutorials page blank, so it has to be fetched again when its tab is
    // still the selected one.
    if (isTutorialsTabViewSelected())
        loadTutorialsPage();
    show();
    raise();
    activateWindow();
    // Laid out and on screen: a news prompt may show over it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    checkVersionsUpdate();
}

void GXTemplatesBrowserController::setNewsPrompts(GXGalleryNewsPrompts* prompts)
{
    m_newsPrompts = prompts;
}

GXGalleryNewsPrompts* GXTemplatesBrowserController::newsPrompts() const
{
    return m_newsPrompts.data();
}

// Does nothing without a prompts object or once its version check has been made, so showDialog can
// call it on every showing.
void GXTemplatesBrowserController::checkVersionsUpdate()
{
    if (m_newsPrompts && !m_newsPrompts->versionCheck().isVersionUpdateChecked())
        m_newsPrompts->checkVersionsUpdate();
}

// Translates the strip's index into a kind tag, with -1 when no tab is selected, as during setup,
// or when the index has no tag.
int GXTemplatesBrowserController::selectedTabTag() const
{
    const QVariantList tags = m_tabs->tabTags();
    const int index = m_tabs->selectedIndex();
    return index >= 0 && index < tags.size() ? tags.at(index).toInt() : -1;
}

bool GXTemplatesBrowserController::isRecentTabViewSelected() const
{
    return selectedTabTag() == kKindRecent;
}

bool GXTemplatesBrowserController::isTutorialsTabViewSelected() const
{
    return selectedTabTag() == kKindTutorials;
}

QString GXTemplatesBrowserController::visibleContainerItem() const
{
    return m_container->currentWidget()->property("containerItem").toString();
}

void GXTemplatesBrowserController::tabWillChange(int from, int to)
{
    (void)to;
    // Runs before the switch, while the grid still shows the old tab, and stores its position
    // under that tab's index. changeCatalogFilterWithTag later looks it up by the selected index.
    m_tabScrollPoints.insert(from, m_collection->scrollPoint());
}

void GXTemplatesBrowserController::tabDidChange()
{
    // changeCatalogKindWithTag moves the strip itself, which signals a tab change. The flag stops
    // that signal from starting the whole switch again.
    if (m_settingTabFromKind)
        return;
    const QVariantList tags = m_tabs->tabTags();
    const int index = m_tabs->selectedIndex();
    changeCatalogKindWithTag(index >= 0 && index < tags.size() ? tags.at(index).toInt() : 0);
}

// Reached in two ways: from tabDidChange, when the strip already shows the tab, or with a tag the
// strip does not show yet, in which case the strip is moved at the end. Tutorials only swap the
// page and start a fetch; the other kinds refresh m_data, reload the views and blank the tutorials
// page.
void GXTemplatesBrowserController::changeCatalogKindWithTag(int tag)
{
    // reloadData reads this tag to decide whether the tutorials page or the grid goes in front.
    m_activeCatalogKindTag = tag;
    const int selected = selectedTabTag();
    const bool recent = selected == kKindRecent || (selected != tag && tag == kKindRecent);
    m_data.setRecentTabSelected(recent);
    if (tag == kKindTutorials) {
        setNavigationBarVisible(false);
        m_container->setCurrentWidget(m_tutorials);
        loadTutorialsPage();
    } else {
        if (recent) {
            m_navigationSearch.closeEditor();
            m_data.refreshRecentDocuments(m_recentDocuments ? m_recentDocuments() : QStringList());
            m_emptyLabel->setText(browserTr("You have no recent documents"));
            m_data.reloadQuickSectionList();
            m_collection->scrollToPoint(QPointF(0, 0));
        } else {
            // Set ahead of the reload, because reloadData brings the page with this label to the
            // front when there is nothing to list.
            m_emptyLabel->setText(browserTr("The content is loading..."));
            m_data.fillCollectionDataWithTag(m_selectedCategoryTag, GXGallerySectionData::searchStrings(m_search->text()));
        }
        reloadData();
        // Only this branch stores the kind, so choosing the tutorials leaves the remembered tab as
        // it was.
        GXWorkspace::userDefaults().setInteger(tag, kRecentCatalogKindKey);
        setNavigationBarVisible(!recent);
        m_tutorials->setHtml(QStringLiteral("<html><head></head><body style=\"background-color: rgb(62, 62, 62)\"></body></html>"));
    }
    if (selected != tag) {
        // The index is -1 when the strip lacks the tab, as with the tutorials while no page is
        // set; the strip then stays where it is.
        const int index = int(m_tabs->tabTags().indexOf(QVariant(tag)));
        if (index >= 0) {
            const QScopedValueRollback<bool> settingTab(m_settingTabFromKind, true);
            m_tabs->setSelectedIndex(index);
        }
    }
}

// Makes a category current: it records the tag and the set to highlight, refills m_data, reloads
// the grid and restores the tab's scroll position. Sidebar clicks pass 0 as the section, so the
// first set becomes the selected one.
void GXTemplatesBrowserController::changeCatalogFilterWithTag(int tag, int section)
{
    m_emptyLabel->setText(tag == GXGallerySectionData::kFilterSearch ? browserTr("No results found.")
                                                                     : browserTr("The content is loading..."));
    m_selectedCategoryTag = tag;
    m_selectedSetIndex = section;
    // Another category closes the sidebar's search, which takes the focus back otherwise.
    if (tag != GXGallerySectionData::kFilterSearch)
        m_navigationSearch.closeEditor();
    if (selectedTabTag() != kKindOnlineStore && selectedTabTag() != kKindRecent) {
        const int index = int(m_tabs->tabTags().indexOf(QVariant(kKindOnlineStore)));
        if (index >= 0 && m_tabs->selectedIndex() < 0) {
            // At first load no tab is selected, so the Online Store is chosen here. With the
            // signals blocked tabDidChange does not run, which would fill the data a second time;
            // the kind tag it would have set is therefore written by hand below.
            const QSignalBlocker blocker(m_tabs);
            m_tabs->setSelectedIndex(index);
            m_activeCatalogKindTag = kKindOnlineStore;
        }
    }
    m_data.setRecentTabSelected(isRecentTabViewSelected());
    m_data.fillCollectionDataWithTag(tag, GXGallerySectionData::searchStrings(m_search->text()));
    // A tab not left before has no stored position and gets (0, 1).
    const QPointF stored = m_tabScrollPoints.value(m_tabs->selectedIndex(), QPointF(0, 1));
    m_collection->reloadData();
    // Scrolls after the reload, so the position applies to the new contents and not to those of
    // the previous category.
    m_collection->scrollToPoint(stored);
    GXWorkspace::userDefaults().setInteger(tag, kRecentFilterKindKey);
}

// The index counts the sidebar's sets, while the grid is searched by identifier, so the two lists
// need not line up. An index outside the list is ignored. The sidebar reload moves the highlight,
// which sidebarItem takes from m_selectedSetIndex.
void GXTemplatesBrowserController::changeCatalogCategoryWithIndex(int index)
{
    const auto& entries = m_data.sidebarEntries();
    if (index < 0 || index >= entries.size())
        return;
    m_selectedSetIndex = index;
    scrollToSetID(entries.at(index).identifier);
    m_sidebar->reloadData();
}

void GXTemplatesBrowserController::sortOrderChanged(int mode)
{
    m_manager.setOrderingMode(mode);
    // Stored so that setupWindow can restore the mode the next time a gallery window is built.
    GXWorkspace::userDefaults().setInteger(mode, kOrderingModeKey);
    m_data.fillCollectionDataWithTag(m_selectedCategoryTag, std::nullopt);
    reloadData();
}

void GXTemplatesBrowserController::searchFieldReturned(const QString& text)
{
    (void)text;
    // The recent documents are not searched, so Return has no effect on that tab.
    if (isRecentTabViewSelected())
        return;
    m_data.fillCollectionDataWithTag(m_selectedCategoryTag, GXGallerySectionData::searchStrings(m_search->text()));
}

void GXTemplatesBrowserController::setNavigationBarVisible(bool visible)
{
    m_sidebarContainer->setVisible(visible);
    m_sortTitle->setVisible(visible);
    m_sort->setVisible(visible);
}

// Takes (section, item) pairs: (1, 1) with (2, 3) selects the "Generative AI" category and the set
// at index 3. Pairs of other sections and unknown categories are skipped. Only the highlight
// changes; the grid is neither refilled nor scrolled.
void GXTemplatesBrowserController::setNavigationSelection(const QList<QPair<int, int>>& indexPaths)
{
    for (const auto& path : indexPaths) {
        if (path.first == 1 && path.second >= 0 && path.second < int(std::size(kBrowserCategories)))
            m_selectedCategoryTag = kBrowserCategories[path.second].tag;
        else if (path.first == 2)
            m_selectedSetIndex = path.second;
    }
    m_sidebar->reloadData();
}

// Ends in one of three ways: the section is found and selected at once; it is found but cannot be
// selected yet and waits in m_refScrollSetID; or the set is not in the data and waits in
// m_requestScrollSetID for the next reloadData.
void GXTemplatesBrowserController::scrollToSetID(const QString& setIdentifier)
{
    const QList<QVariantMap> sections = m_data.currTemplates();
    for (int i = 0; i < sections.size(); ++i) {
        if (sections[i].value(QStringLiteral("id")).toString() != setIdentifier)
            continue;
        // Brings the layout up to date first, since the section's place is needed to scroll to it.
        m_collection->layoutIfNeeded();
        if (!selectSectionAtIndex(i, false))
            m_refScrollSetID = setIdentifier; // carried out once the section is laid out
        return;
    }
    m_requestScrollSetID = setIdentifier;
}

void GXTemplatesBrowserController::reloadData()
{
    ++m_reloadCount;
    // This reload does the work that the two pending timers stand for, so they are stopped to
    // avoid repeating it.
    if (m_scheduledReload)
        m_scheduledReload->stop();
    if (m_requestedReload)
        m_requestedReload->stop();
    const QList<QVariantMap> sections = m_data.currTemplates();
    int count = int(sections.size());
    // On the Recent tab the number of documents decides between the grid and the empty page,
    // whatever sets are loaded.
    if (isRecentTabViewSelected())
        count = int(m_data.recentDocumentsItems().size());
    if (count != 0) {
        if (m_activeCatalogKindTag == kKindTutorials)
            m_container->setCurrentWidget(m_tutorials);
        else
            m_container->setCurrentWidget(m_collection);
    } else {
        m_container->setCurrentWidget(m_empty);
    }
    m_collection->reloadData();
    reloadSidebar();
    if (!m_requestScrollSetID.isEmpty()) {
        // The request is emptied before scrollToSetID runs, because that method sets it again when
        // the set is still not there. Clearing it afterwards would lose the request; this way it
        // waits for the next reload without looping here.
        const QString setId = std::exchange(m_requestScrollSetID, QString());
        scrollToSetID(setId);
    }
}

void GXTemplatesBrowserController::reloadSidebar()
{
    reloadQuickScrollPopUp();
    m_sidebar->reloadData();
}

// --- The sidebar's rows ---

int GXTemplatesBrowserController::sidebarItemCount(int section) const
{
    // Section 1 holds the categories, which the Recent tab does without, and section 2 the sets.
    // Other sections have no rows.
    if (section == 1)
        return isRecentTabViewSelected() ? 0 : int(std::size(kBrowserCategories));
    if (section == 2)
        return int(m_data.sidebarEntries().size());
    return 0;
}

QWidget* GXTemplatesBrowserController::sidebarItem(GXTemplatesCollectionView* view, const GXIndexPath& path)
{
    if (path.section == 1 && kBrowserCategories[path.item].tag == GXGallerySectionData::kFilterSearch)
        return makeNavigationSearchRow(view, path, browserTr(kBrowserCategories[path.item].title),
                                       m_selectedCategoryTag == GXGallerySectionData::kFilterSearch);
    // The cast relies on the factory that setupCollectionView registers for this identifier, which
    // makes nothing but BrowserNavigationItem.
    auto* row = static_cast<BrowserNavigationItem*>(view->makeItem(kNavigationItemIdentifier, path));
    if (!row)
        return nullptr;
    if (path.section == 1) {
        // "Generative AI" stands out: bold, with its sparks.
        const BrowserCategory& category = kBrowserCategories[path.item];
        const bool ai = category.tag == GXGallerySectionData::kFilterGenerativeAI;
        row->setRow(browserTr(category.title), category.tag == m_selectedCategoryTag, ai, ai ? aiStarsImage() : QImage());
    } else {
        // A set of AI designs carries the AI badge.
        const auto& entries = m_data.sidebarEntries();
        // A row past the end of the entries gets an empty title and no badge instead of reading
        // outside the list.
        const bool known = path.item < entries.size();
        std::optional<GXTemplatesError> error;
        // The answer counts only when no error came with it, so a set that could not be checked
        // shows no badge.
        const bool ai = known && m_manager.isSetAI(entries[path.item].identifier, &error) && !error;
        row->setRow(known ? entries[path.item].title : QString(), path.item == m_selectedSetIndex, false,
                    ai ? aiCircleImage() : QImage());
    }
    return row;
}

QImage GXTemplatesBrowserController::aiStarsImage()
{
    // Drawn once for the process, at 24 x 24 points.
    static QImage stars;
    // The test is on the picture and not on a flag, so a load that gave no image is tried again at
    // the next call.
    if (stars.isNull())
        stars = GXWorkspace::templateImageNamed(QStringLiteral("ai_stars"), QColor(), QSizeF(24, 24), QString()).toQImage();
    return stars;
}

QImage GXTemplatesBrowserController::aiSearchImage()
{
    // Tinted anew at each call: the text colour follows the appearance.
    return GXWorkspace::templateImageNamed(QStringLiteral("ai_search"), ColorAdditions::sharpTextColor()).toQImage();
}

QImage GXTemplatesBrowserController::aiCircleImage()
{
    return GXWorkspace::templateImageNamed(QStringLiteral("ai_circle")).toQImage();
}

// A category click always goes to the first set of that category, while a set click only scrolls
// within the current data.
void GXTemplatesBrowserController::sidebarSelected(const GXIndexPath& path)
{
    if (path.section == 1 && path.item < int(std::size(kBrowserCategories)))
        changeCatalogFilterWithTag(kBrowserCategories[path.item].tag, 0);
    else if (path.section == 2)
        changeCatalogCategoryWithIndex(path.item);
}


GXTutorialsPageFetcher::GXTutorialsPageFetcher(QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
}

GXTutorialsPageFetcher::~GXTutorialsPageFetcher()
{
    cancel();
}

// Accepts https with a host and without a user name or password in the address. It is applied to
// the address asked for and again to the one reached after redirects.
bool GXTutorialsPageFetcher::isFetchableAddress(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()
        && url.userInfo().isEmpty();
}

void GXTutorialsPageFetcher::setNetworkAccessManager(QNetworkAccessManager* network)
{
    // The running reply belongs to the previous manager, so it is ended before the manager is
    // exchanged. With a null manager a later fetch reports failure.
    cancel();
    m_network = network;
}

// Ends a running fetch silently. The reply is forgotten and disconnected before abort, because
// abort emits finished at once, and answered would otherwise report a failure nobody waits for.
// deleteLater is used because this may run inside one of the reply's own signals.
void GXTutorialsPageFetcher::cancel()
{
    if (QNetworkReply* reply = m_reply.data()) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void GXTutorialsPageFetcher::fetch(const QUrl& page)
{
    // At most one fetch runs at a time; a new one replaces the old without a signal for it.
    cancel();
    if (!isFetchableAddress(page) || !m_network) {
        emit failed(tr("The tutorials page's address is not an https address."));
        return;
    }
    // The body and the flag belong to one fetch and are reset, so a page that was too long does
    // not spoil the next.
    m_body.clear();
    m_tooLong = false;
    QNetworkRequest request(page);
    // The timeout counts time without any data moving, not the whole duration; a slow page that
    // keeps arriving is not cut off.
    request.setTransferTimeout(kTimeoutMilliseconds);
    // Redirects may only stay on https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &GXTutorialsPageFetcher::readArrived);
    connect(m_reply, &QNetworkReply::finished, this, &GXTutorialsPageFetcher::answered);
}

void GXTutorialsPageFetcher::readArrived()
{
    QNetworkReply* reply = m_reply.data();
    if (!reply || m_tooLong)
        return;
    // Leaves room for one byte more than the limit. A page of exactly kMaxPageBytes fills the body
    // without passing the limit, while one further byte shows that the page is too long, and no
    // more than that byte is ever stored.
    const qint64 room = kMaxPageBytes + 1 - m_body.size();
    if (room > 0 && reply->isOpen())
        m_body += reply->read(room);
    if (m_body.size() > kMaxPageBytes) {
        // Set before abort, which emits finished at once: answered then runs inside this call and
        // needs the flag to name the right reason.
        m_tooLong = true;
        reply->abort();
    }
}

void GXTutorialsPageFetcher::answered()
{
    QNetworkReply* reply = m_reply.data();
    if (!reply)
        return;
    // Takes in what arrived since the last readyRead, while m_reply is still set; readArrived does
    // nothing without it.
    readArrived();
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // After redirects this is the address that really answered, so it is checked again below.
    const QUrl finalAddress = reply->url();
    // The size is tested first, because the abort for a long page also ends as
    // OperationCanceledError. cancel disconnects the reply before aborting it, so a cancelled
    // reply that gets past this test is one the transfer timeout ended.
    if (m_tooLong)
        emit failed(tr("The tutorials page is too large to show."));
    else if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
        emit failed(tr("The tutorials page did not answer in time."));
    else if (reply->error() != QNetworkReply::NoError || status >= 400 || !isFetchableAddress(finalAddress))
        emit failed(tr("The tutorials page could not be loaded."));
    else
        emit loaded(m_body);
}
