#include "Sources/Window/Gallery/GXTutorialsPageLinks.h"

#include "Sources/Application/GX3DocumentController.h"
#include "Sources/Application/GXApplicationUI.h"
#include "Sources/Controls/GXAssistantTabButtonsView.h"
#include "Sources/Core3/Gallery/GXGalleryLinkPolicy.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Gallery/GXTemplatesBrowserController.h"
#include "Tests/Support/TestWorkspace.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>

// The Tutorials tab of the application's gallery over canned answers: one
// fetch per choice of the tab, and where the page's links go.

namespace {

class TutorialsLinksCannedReply : public QNetworkReply
{
public:
    TutorialsLinksCannedReply(const QNetworkRequest& request, QByteArray body, QObject* parent)
        : QNetworkReply(parent)
        , m_body(std::move(body))
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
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

class TutorialsLinksCannedNetwork : public QNetworkAccessManager
{
public:
    QByteArray body;
    QList<QUrl> asked;

protected:
    QNetworkReply* createRequest(Operation, const QNetworkRequest& request, QIODevice*) override
    {
        asked << request.url();
        return new TutorialsLinksCannedReply(request, body, this);
    }
};

const QByteArray kTutorialsLinksPage =
    "<html><body><h1>Lessons</h1>"
    "<p><a href=\"lesson2.html\">Next lesson</a></p>"
    "<p><a href=\"https://shop.example.org/\">Shop</a></p>"
    "<div id=\"WATCH-VIMEO\"><a href=\"https://learn.example.org/v/1\">Watch</a></div>"
    "<p><a href=\"https://player.videos.example/v/2\">Watch too</a></p>"
    "<p><a href=\"javascript:alert(1)\">Script</a> <a href=\"file:///etc/passwd\">File</a></p>"
    "</body></html>";

class GXTutorialsPageLinksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults, TestBundle::Own));
        QApplication::setQuitOnLastWindowClosed(false);
        GXWorkspace::userDefaults().setObject(QStringLiteral("https://learn.example.org/tutorials/"),
                                              GXTemplatesBrowserController::kTutorialsURLKey);
        GXWorkspace::userDefaults().setObject(QStringLiteral("videos.example"),
                                              GXGalleryLinkPolicy::kVideoServiceHostKeys[0]);
        network.body = kTutorialsLinksPage;
    }
    void TearDown() override
    {
        QApplication::setQuitOnLastWindowClosed(true);
        GXWorkspace::setLocations({});
    }

    static qsizetype tutorialsLinkNamed(GXTutorialsPageLinks& links, const char* part)
    {
        for (qsizetype i = 0; i < links.links().size(); ++i) {
            if (links.links().at(i).href.contains(QLatin1String(part)))
                return i;
        }
        return -1;
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    TutorialsLinksCannedNetwork network;
};

} // namespace

// Choosing the tab, by the menu command or a click on its caption, fetches
// the page once.
TEST_F(GXTutorialsPageLinksTest, ChoosingTheTabFetchesThePageOnce)
{
    GXApplicationUI ui;
    GXTemplatesBrowserController* gallery = ui.designGallery();
    ASSERT_NE(gallery, nullptr);
    gallery->tutorialsPageFetcher()->setNetworkAccessManager(&network);
    gallery->resize(1100, 700);
    gallery->changeCatalogKindWithTag(GXTemplatesBrowserController::kKindOnlineStore);
    gallery->show();
    EXPECT_TRUE(network.asked.isEmpty());

    GXAssistantTabButtonsView* strip = gallery->tabStrip();
    const int tutorials = int(strip->tabTags().indexOf(QVariant(GXTemplatesBrowserController::kKindTutorials)));
    ASSERT_GE(tutorials, 0);
    QList<int> willChange;
    QObject::connect(strip, &GXAssistantTabButtonsView::willChangeButtonIndex, [&](int, int to) { willChange << to; });
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRects()[size_t(tutorials)].center().toPoint());
    EXPECT_EQ(gallery->selectedTabTag(), GXTemplatesBrowserController::kKindTutorials);
    EXPECT_EQ(network.asked.size(), 1);
    EXPECT_EQ(willChange, QList<int>{tutorials});

    // From the store again to the tutorials by the kind, as the Help menu
    // does: the strip follows, once.
    gallery->changeCatalogKindWithTag(GXTemplatesBrowserController::kKindOnlineStore);
    network.asked.clear();
    gallery->changeCatalogKindWithTag(GXTemplatesBrowserController::kKindTutorials);
    EXPECT_EQ(gallery->selectedTabTag(), GXTemplatesBrowserController::kKindTutorials);
    EXPECT_EQ(network.asked.size(), 1);
    EXPECT_EQ(gallery->visibleContainerItem(), "TUTORIALS");
    // The scroll point of the tab left was still kept.
    EXPECT_NE(gallery->storedScrollPoint(int(strip->tabTags().indexOf(QVariant(0)))), QPointF(-1, -1));
    gallery->close();
}

TEST_F(GXTutorialsPageLinksTest, LinksStayOnTheOwnHttpsHostOrLeaveForTheBrowser)
{
    GXApplicationUI ui;
    GXTemplatesBrowserController* gallery = ui.designGallery();
    ASSERT_NE(gallery, nullptr);
    gallery->tutorialsPageFetcher()->setNetworkAccessManager(&network);
    ui.controller().templatesBrowser(500);
    ASSERT_TRUE(gallery->isWindowVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return gallery->tutorialsPage()->toPlainText().contains("Lessons"); }));
    GXTutorialsPageLinks* links = gallery->tutorialsPageLinks();
    ASSERT_NE(links, nullptr);
    QList<QUrl> opened;
    links->setURLOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    // The page shows numbered links only.
    EXPECT_FALSE(gallery->tutorialsPage()->toHtml().contains("shop.example.org"));
    const qsizetype before = network.asked.size();
    for (const char* part : {"shop", "v/1", "v/2", "javascript", "passwd"})
        links->linkClicked(QUrl(QStringLiteral("gxlink:%1").arg(tutorialsLinkNamed(*links, part))));
    EXPECT_EQ(opened, QList<QUrl>({QUrl("https://shop.example.org/"), QUrl("https://learn.example.org/v/1"),
                                    QUrl("https://player.videos.example/v/2")}));
    EXPECT_EQ(network.asked.size(), before);
    links->linkClicked(QUrl(QStringLiteral("gxlink:%1").arg(tutorialsLinkNamed(*links, "lesson2"))));
    ASSERT_EQ(network.asked.size(), before + 1);
    EXPECT_EQ(network.asked.last(), QUrl("https://learn.example.org/tutorials/lesson2.html"));
    EXPECT_EQ(links->pageAddress(), QUrl("https://learn.example.org/tutorials/lesson2.html"));
    gallery->close();
}
