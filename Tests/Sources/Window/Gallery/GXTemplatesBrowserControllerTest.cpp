#include "Sources/Window/Gallery/GXTemplatesBrowserController.h"

#include "Sources/Application/GX3DocumentController.h"
#include "Sources/Application/GXApplicationUI.h"
#include "Sources/Controls/GXAssistantTabButtonsView.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXPreviewImageView.h"
#include "Sources/Controls/GXTemplateCollectionViewItem.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Content/GXContentSourceController.h"
#include "Sources/Window/Content/GXTemplatesController.h"
#include "Sources/Window/Document/GXMainMenu.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Sources/Window/Gallery/TemplatesBrowserTestSupport.h"
#include "Tests/Support/TestPaths.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTextBrowser>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

// The design gallery over a bundle of its own: one fixture set "Fixture"
// of two designs with previews, and a workspace of the test's own.

namespace {

// A finished answer from memory, delivered on the next turn of the event
// loop as a network reply would be.
class BrowserTestCannedReply : public QNetworkReply
{
public:
    BrowserTestCannedReply(const QNetworkRequest& request, int status, QByteArray body, QObject* parent)
        : QNetworkReply(parent)
        , m_body(std::move(body))
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        if (status >= 400)
            setError(QNetworkReply::ContentNotFoundError, QStringLiteral("not found"));
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QTimer::singleShot(0, this, [this] {
            emit readyRead();
            setFinished(true);
            emit finished();
        });
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return m_body.size() - m_offset + QIODevice::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = std::min<qint64>(maxSize, m_body.size() - m_offset);
        std::memcpy(data, m_body.constData() + m_offset, size_t(count));
        m_offset += count;
        return count;
    }

private:
    QByteArray m_body;
    qint64 m_offset = 0;
};

// Answers every request with one status and body, and records the
// addresses asked for.
class BrowserTestCannedNetwork : public QNetworkAccessManager
{
public:
    int status = 200;
    QByteArray body;
    QList<QUrl> asked;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice* data) override
    {
        (void)operation;
        (void)data;
        asked << request.url();
        return new BrowserTestCannedReply(request, status, body, this);
    }
};

class GXTemplatesBrowserTest : public TemplatesBrowserSetsTest
{
protected:
    void SetUp() override
    {
        TemplatesBrowserSetsTest::SetUp();
        writeFixtureSet();
    }

    void writeFixtureSet()
    {
        const QString set = bundle + QStringLiteral("/Content/Designs/Fixture");
        for (const char* design : {"Red", "Blue"}) {
            const QString quicklook = set + QLatin1Char('/') + QLatin1String(design) + QStringLiteral(".gyx4/Quicklook");
            QDir().mkpath(quicklook);
            QImage preview(64, 48, QImage::Format_RGB32);
            preview.fill(QLatin1String(design) == QLatin1String("Red") ? Qt::red : Qt::blue);
            preview.save(quicklook + QStringLiteral("/Preview.jpg"));
        }
        const QJsonObject manifest{
            {"title", "Fixture Set"},
            {"description", "Two plain designs"},
            {"sizes", QJsonObject{{"Red", "{640, 480}"}, {"Blue", "{480, 480}"}}},
        };
        QFile file(set + QStringLiteral("/Design.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(manifest).toJson());
    }
};

QStringList browserTestCaptions(GXAssistantTabButtonsView* strip)
{
    QStringList tags;
    for (const QVariant& tag : strip->tabTags())
        tags << tag.toString();
    return tags;
}

} // namespace

TEST(GXTemplatesBrowserFrame, FirstLaunchFrameIsCentredAndBounded)
{
    // The y-up frames of the screens: the frame is centred, so the same
    // arithmetic holds in both directions.
    EXPECT_EQ(GXTemplatesBrowserController::firstLaunchFrame(QRectF(0, 25, 1920, 1050)),
              QRectF(285, 77.5, 1350, 945));
    const QRectF small = GXTemplatesBrowserController::firstLaunchFrame(QRectF(0, 0, 1280, 775));
    EXPECT_DOUBLE_EQ(small.width(), 1216);
    EXPECT_DOUBLE_EQ(small.height(), 697.5);
}

TEST_F(GXTemplatesBrowserTest, TheStoreShowsTheBundleSetUnderItsHeader)
{
    GXTemplatesManager manager;
    GXTemplatesBrowserController gallery(manager, [] { return QStringList(); });
    gallery.resize(1200, 800);
    gallery.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    EXPECT_EQ(gallery.selectedTabTag(), GXTemplatesBrowserController::kKindOnlineStore);
    EXPECT_EQ(gallery.visibleContainerItem(), "COLLECTION");
    // Without the tutorials setting: Online Store first, then Recent.
    EXPECT_EQ(browserTestCaptions(gallery.tabStrip()), QStringList({"0", "400"}));
    // The one set, alone: without storage to list no more sets come, so no
    // loading section stands for them.
    GXTemplatesCollectionView* collection = gallery.collectionView();
    ASSERT_EQ(collection->numberOfSections(), 1);
    EXPECT_EQ(collection->numberOfItemsInSection(0), 2);
    EXPECT_EQ(collection->anchorRects().size(), 1);
    auto* item = qobject_cast<GXTemplateCollectionViewItem*>(collection->itemAtIndexPath({0, 0}));
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->multiImageView()->image().isNull());
    // The sidebar lists the set.
    ASSERT_EQ(gallery.sectionData().sidebarEntries().size(), 1);
    EXPECT_EQ(gallery.sectionData().sidebarEntries().first().title, "Fixture Set");
}

// The sidebar marks the AI side of the catalogue: "Generative AI" alone is
// bold, with its sparks; the search row carries its magnifier; a set of AI
// designs carries the AI badge, the other set none; the category rows end in
// a footer with a one-pixel separator. The preview's badge names an AI
// picture.
TEST_F(GXTemplatesBrowserTest, TheSidebarMarksTheAISets)
{
    const QString set = bundle + QStringLiteral("/Content/Designs/Robots");
    const QString quicklook = set + QStringLiteral("/Robot.gyx4/Quicklook");
    QDir().mkpath(quicklook);
    QImage preview(64, 48, QImage::Format_RGB32);
    preview.fill(Qt::darkGreen);
    preview.save(quicklook + QStringLiteral("/Preview.jpg"));
    QFile file(set + QStringLiteral("/Design.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"title", "Robots"}, {"ai", 1}}).toJson());
    file.close();
    // The sidebar's pictures, as the application's bundle has them.
    QDir().mkpath(bundle + QStringLiteral("/Images"));
    for (const char* name : {"ai_stars.svg", "ai_search.svg", "ai_circle.svg"})
        ASSERT_TRUE(QFile::copy(TestPaths::source(QStringLiteral("Resources/Images/") + QLatin1String(name)),
                                bundle + QStringLiteral("/Images/") + QLatin1String(name)));

    GXTemplatesManager manager;
    GXTemplatesBrowserController gallery(manager, [] { return QStringList(); });
    gallery.resize(1200, 800);
    gallery.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    GXTemplatesCollectionView* sidebar = gallery.sidebarView();
    sidebar->layoutIfNeeded();
    const auto title = [](QWidget* row) -> QLabel* {
        for (QLabel* label : row->findChildren<QLabel*>())
            if (label->objectName().isEmpty())
                return label;
        return nullptr;
    };
    const auto picture = [](QWidget* row) {
        const QLabel* image = row->findChild<QLabel*>(QStringLiteral("navigationItemImage"));
        return image && image->isVisibleTo(row) ? image->pixmap().toImage() : QImage();
    };
    // The categories: All, Generative AI, the search.
    QWidget* all = sidebar->itemAtIndexPath({1, 0});
    QWidget* ai = sidebar->itemAtIndexPath({1, 1});
    QWidget* search = sidebar->itemAtIndexPath({1, 2});
    ASSERT_TRUE(all && ai && search);
    ASSERT_TRUE(title(all) && title(ai));
    EXPECT_FALSE(title(all)->font().bold());
    EXPECT_TRUE(title(ai)->font().bold());
    EXPECT_TRUE(picture(all).isNull());
    EXPECT_FALSE(picture(ai).isNull());
    const QLabel* magnifier = search->findChild<QLabel*>(QStringLiteral("navigationSearchImage"));
    ASSERT_NE(magnifier, nullptr);
    EXPECT_FALSE(magnifier->pixmap().isNull());
    EXPECT_EQ(GXTemplatesBrowserController::aiStarsImage().size() / GXTemplatesBrowserController::aiStarsImage().devicePixelRatio(),
              QSize(24, 24));
    // The sets, by title.
    const auto& entries = gallery.sectionData().sidebarEntries();
    int robots = -1, fixture = -1;
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].title == QLatin1String("Robots"))
            robots = i;
        if (entries[i].title == QLatin1String("Fixture Set"))
            fixture = i;
    }
    ASSERT_GE(robots, 0);
    ASSERT_GE(fixture, 0);
    QWidget* robotsRow = sidebar->itemAtIndexPath({2, robots});
    QWidget* fixtureRow = sidebar->itemAtIndexPath({2, fixture});
    ASSERT_TRUE(robotsRow && fixtureRow);
    EXPECT_FALSE(picture(robotsRow).isNull());
    EXPECT_TRUE(picture(fixtureRow).isNull());
    EXPECT_FALSE(title(robotsRow)->font().bold());
    // The categories' footer: a grey line one device pixel high.
    QWidget* footer = sidebar->supplementaryViewAt(GXElementKindSectionFooter, {1, 0});
    ASSERT_NE(footer, nullptr);
    const QImage drawn = footer->grab().toImage();
    const double ratio = drawn.devicePixelRatio();
    int greyRows = 0;
    for (int y = 0; y < drawn.height(); ++y)
        if (qGray(drawn.pixel(drawn.width() / 2, y)) > 110 && qGray(drawn.pixel(drawn.width() / 2, y)) < 145
            && qRed(drawn.pixel(drawn.width() / 2, y)) == qBlue(drawn.pixel(drawn.width() / 2, y)))
            ++greyRows;
    EXPECT_EQ(greyRows, 1) << "at ratio " << ratio;
    EXPECT_EQ(gallery.previewMode()->aiBadge()->text(), QStringLiteral("AI Generated Image"));
}

TEST_F(GXTemplatesBrowserTest, SortAndTabChoicesAreStored)
{
    GXTemplatesManager manager;
    GXTemplatesBrowserController gallery(manager, [] { return QStringList(); });
    // No stored mode: "Newest".
    EXPECT_EQ(gallery.sortPopUp()->currentText(), "Newest");
    EXPECT_EQ(manager.orderingMode(), 1);
    gallery.sortOrderChanged(0);
    EXPECT_EQ(GXWorkspace::userDefaults().integerForKey(GXTemplatesBrowserController::kOrderingModeKey), 0);
    EXPECT_EQ(manager.orderingMode(), 0);
    // Recent: stored, and an empty list shows the empty state.
    gallery.tabStrip()->setSelectedIndex(1);
    EXPECT_EQ(gallery.activeCatalogKindTag(), GXTemplatesBrowserController::kKindRecent);
    EXPECT_EQ(GXWorkspace::userDefaults().integerForKey(GXTemplatesBrowserController::kRecentCatalogKindKey), 400);
    EXPECT_EQ(gallery.visibleContainerItem(), "EMPTY");
    EXPECT_TRUE(gallery.sectionData().sidebarEntries().isEmpty());
    // Back to the store: the scroll point of the Recent tab was kept.
    gallery.tabStrip()->setSelectedIndex(0);
    EXPECT_EQ(gallery.storedScrollPoint(1), QPointF(0, 0));
    EXPECT_EQ(gallery.visibleContainerItem(), "COLLECTION");
}

TEST_F(GXTemplatesBrowserTest, TheTutorialsTabNeedsAnHttpsAddressAndStoresNoKind)
{
    GXWorkspace::userDefaults().setObject(QStringLiteral("http://example.org/tutorials"),
                                          GXTemplatesBrowserController::kTutorialsURLKey);
    {
        GXTemplatesManager manager;
        GXTemplatesBrowserController gallery(manager, [] { return QStringList(); });
        EXPECT_EQ(browserTestCaptions(gallery.tabStrip()), QStringList({"0", "400"}));
    }
    GXWorkspace::userDefaults().setObject(QStringLiteral("https://example.org/tutorials"),
                                          GXTemplatesBrowserController::kTutorialsURLKey);
    GXTemplatesManager manager;
    GXTemplatesBrowserController gallery(manager, [] { return QStringList(); });
    BrowserTestCannedNetwork network;
    gallery.tutorialsPageFetcher()->setNetworkAccessManager(&network);
    EXPECT_EQ(browserTestCaptions(gallery.tabStrip()), QStringList({"400", "0", "500"}));
    GXWorkspace::userDefaults().setInteger(7, GXTemplatesBrowserController::kRecentCatalogKindKey);
    gallery.changeCatalogKindWithTag(500);
    EXPECT_EQ(gallery.selectedTabTag(), 500);
    EXPECT_EQ(gallery.visibleContainerItem(), "TUTORIALS");
    EXPECT_EQ(GXWorkspace::userDefaults().integerForKey(GXTemplatesBrowserController::kRecentCatalogKindKey), 7);
}

TEST_F(GXTemplatesBrowserTest, TheSearchFieldFiltersOnReturn)
{
    GXTemplatesManager manager;
    GXTemplatesBrowserController gallery(manager, [] { return QStringList(); });
    gallery.show();
    QTest::keyClicks(gallery.searchField(), "zzz");
    // Typing alone changes nothing; the fixture set was added by the fill
    // pass (it carries sizes), which the search words do not filter.
    const int passes = gallery.collectionView()->layoutPassCount();
    EXPECT_EQ(gallery.collectionView()->numberOfSections(), 1);
    QTest::keyClick(gallery.searchField(), Qt::Key_Return);
    EXPECT_GT(gallery.collectionView()->layoutPassCount(), passes);
    EXPECT_EQ(gallery.collectionView()->numberOfSections(), 1);
}

TEST_F(GXTemplatesBrowserTest, TheApplicationsGalleryCommandOpensTheGallery)
{
    GXApplicationUI ui;
    GXTemplatesBrowserController* gallery = ui.designGallery();
    ASSERT_NE(gallery, nullptr);
    EXPECT_EQ(ui.controller().designGallery(), gallery);
    EXPECT_FALSE(gallery->isWindowVisible());
    ui.controller().templatesBrowser(0);
    EXPECT_TRUE(gallery->isWindowVisible());
    EXPECT_EQ(gallery->selectedTabTag(), GXTemplatesBrowserController::kKindOnlineStore);
    gallery->close();
}

TEST_F(GXTemplatesBrowserTest, ACloudSetJoinsWhenTheCatalogueReportsIt)
{
    GXTemplatesManager manager;
    GXTemplatesBrowserController gallery(manager, [] { return QStringList(); });
    gallery.resize(1200, 800);
    gallery.show();
    ASSERT_EQ(gallery.collectionView()->numberOfSections(), 1);
    const QString cloud = QStringLiteral("com.morvanelabs.Glyphex4.set.Cloud");
    manager.updateSetProperties({{"title", "Cloud Set"}, {"items", QStringList{"Sky"}}, {"date", 5}}, cloud);
    gallery.theSetIDsUpdatedById(cloud);
    // The cloud set joins the grid once the burst of reports is over; its
    // properties come when its items are first shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gallery.isReloadScheduled(); }, 3000));
    ASSERT_EQ(gallery.collectionView()->numberOfSections(), 2);
    QStringList ids;
    for (const auto& section : gallery.sectionData().storeTemplates())
        ids << section.value("id").toString();
    EXPECT_TRUE(ids.contains(cloud));
    EXPECT_FALSE(ids.contains(GXGallerySectionData::kLoadingSectionId));
    ASSERT_EQ(gallery.sectionData().sidebarEntries().size(), 2);
}

// "Clear Menu" of a document window's Open Recent menu empties the Recent
// tab of a gallery that shows it, at once.
TEST_F(GXTemplatesBrowserTest, ClearingTheRecentMenuEmptiesTheShownRecentTab)
{
    GXApplicationUI ui;
    const QString saved = folder.filePath(QStringLiteral("Saved.gyx4"));
    ASSERT_TRUE(QDir().mkpath(saved));
    ui.controller().noteNewRecentDocumentURL(saved);
    const Result<Document*> made = ui.controller().newDocument();
    ASSERT_TRUE(made);
    GXWindowController* window = ui.windowForDocument(*made);
    ASSERT_NE(window, nullptr);
    GXTemplatesBrowserController* gallery = ui.designGallery();
    ui.controller().templatesBrowser(0);
    gallery->changeCatalogKindWithTag(GXTemplatesBrowserController::kKindRecent);
    ASSERT_EQ(gallery->visibleContainerItem(), "COLLECTION");
    ASSERT_EQ(gallery->collectionView()->numberOfItemsInSection(0), 1);

    auto* recent = window->findChild<QMenu*>(QLatin1String(GXMainMenu::openRecentMenuName));
    ASSERT_NE(recent, nullptr);
    emit recent->aboutToShow();
    QAction* clear = nullptr;
    for (QAction* action : recent->actions())
        if (action->text() == QStringLiteral("Clear Menu"))
            clear = action;
    ASSERT_NE(clear, nullptr);
    ASSERT_TRUE(clear->isEnabled());
    clear->trigger();

    EXPECT_TRUE(ui.controller().recentDocumentURLs().isEmpty());
    EXPECT_TRUE(gallery->sectionData().recentDocumentsItems().isEmpty());
    EXPECT_EQ(gallery->visibleContainerItem(), "EMPTY");
    EXPECT_EQ(gallery->emptyStateLabel()->text(), "You have no recent documents");
    EXPECT_EQ(gallery->collectionView()->numberOfItemsInSection(0), 0);
    gallery->close();
}

// The store is left alone: clearing while another tab shows changes nothing there.
TEST_F(GXTemplatesBrowserTest, ClearingTheRecentDocumentsLeavesTheStoreTabAlone)
{
    GXApplicationUI ui;
    ui.controller().noteNewRecentDocumentURL(folder.filePath(QStringLiteral("Other.gyx4")));
    GXTemplatesBrowserController* gallery = ui.designGallery();
    ui.controller().templatesBrowser(0);
    ASSERT_EQ(gallery->selectedTabTag(), GXTemplatesBrowserController::kKindOnlineStore);
    const int reloads = gallery->reloadCount();
    const int sections = gallery->collectionView()->numberOfSections();
    ui.controller().clearRecentDocuments();
    EXPECT_EQ(gallery->reloadCount(), reloads);
    EXPECT_EQ(gallery->collectionView()->numberOfSections(), sections);
    EXPECT_EQ(gallery->visibleContainerItem(), "COLLECTION");
    gallery->close();
}

// "More Templates..." at the end of a library category of the window's
// styles page brings the application's gallery up on the store.
TEST_F(GXTemplatesBrowserTest, MoreTemplatesOnTheStylesPageOpensTheGallery)
{
    QDir().mkpath(GXWorkspace::styleTemplatePath() + QStringLiteral("/Basic"));
    GXApplicationUI ui;
    const Result<Document*> made = ui.controller().newDocument();
    ASSERT_TRUE(made);
    GXWindowController* window = ui.windowForDocument(*made);
    ASSERT_NE(window, nullptr);
    window->contentSourceController()->selectTabViewItemAtIndex(0);
    auto* page = dynamic_cast<GXTemplatesController*>(window->contentSourceController()->templatesController());
    ASSERT_NE(page, nullptr);
    page->categoryPopUp(0);
    ASSERT_NE(page->tagAt(0), GXTemplatesController::kTagMyStyles);
    GXTemplatesBrowserController* gallery = ui.designGallery();
    ASSERT_FALSE(gallery->isWindowVisible());
    page->selectItemAtIndex(int(page->templateItems().size()));
    EXPECT_TRUE(gallery->isWindowVisible());
    EXPECT_EQ(gallery->selectedTabTag(), GXTemplatesBrowserController::kKindOnlineStore);
    gallery->close();
}

TEST_F(GXTemplatesBrowserTest, TheTutorialsTabShowsTheFetchedPageOrWhyNot)
{
    GXWorkspace::userDefaults().setObject(QStringLiteral("https://example.org/tutorials"),
                                          GXTemplatesBrowserController::kTutorialsURLKey);
    GXTemplatesManager manager;
    GXTemplatesBrowserController gallery(manager, [] { return QStringList(); });
    BrowserTestCannedNetwork network;
    gallery.tutorialsPageFetcher()->setNetworkAccessManager(&network);
    gallery.show();
    const struct
    {
        int status;
        QByteArray body;
        const char* shown;
    } cases[] = {
        {200, "<html><body><h1>First steps</h1><p>Draw a logo</p></body></html>", "Draw a logo"},
        {404, "<html><body>gone</body></html>", "could not be loaded"},
        {200, QByteArray(GXTutorialsPageFetcher::kMaxPageBytes + 1, 'x'), "too large"},
    };
    for (const auto& page : cases) {
        SCOPED_TRACE(page.shown);
        network.status = page.status;
        network.body = page.body;
        gallery.changeCatalogKindWithTag(GXTemplatesBrowserController::kKindTutorials);
        EXPECT_EQ(gallery.visibleContainerItem(), "TUTORIALS");
        EXPECT_TRUE(gallery.tutorialsPage()->toPlainText().contains(QStringLiteral("Loading")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !gallery.tutorialsPageFetcher()->isFetching(); }));
        EXPECT_TRUE(gallery.tutorialsPage()->toPlainText().contains(QLatin1String(page.shown)))
            << gallery.tutorialsPage()->toPlainText().left(200).toStdString();
    }
    // Every fetch asked the https address of the setting, and nothing else.
    EXPECT_GE(network.asked.size(), 3);
    for (const QUrl& asked : std::as_const(network.asked))
        EXPECT_EQ(asked, QUrl(QStringLiteral("https://example.org/tutorials")));
    gallery.close();
}

TEST(GXTutorialsPageFetcher, FetchesHttpsAddressesOnly)
{
    const struct
    {
        const char* address;
        bool fetchable;
    } cases[] = {
        {"https://example.org/tutorials", true}, {"http://example.org/tutorials", false},
        {"file:///etc/passwd", false},           {"https://user:secret@example.org/", false},
        {"https:///path-only", false},           {"", false},
    };
    for (const auto& address : cases) {
        SCOPED_TRACE(address.address);
        EXPECT_EQ(GXTutorialsPageFetcher::isFetchableAddress(QUrl(QLatin1String(address.address))),
                  address.fetchable);
    }
    GXTutorialsPageFetcher fetcher;
    BrowserTestCannedNetwork network;
    fetcher.setNetworkAccessManager(&network);
    QString message;
    QObject::connect(&fetcher, &GXTutorialsPageFetcher::failed, [&](const QString& text) { message = text; });
    fetcher.fetch(QUrl(QStringLiteral("http://example.org/tutorials")));
    EXPECT_TRUE(network.asked.isEmpty());
    EXPECT_TRUE(message.contains(QLatin1String("https")));
}
