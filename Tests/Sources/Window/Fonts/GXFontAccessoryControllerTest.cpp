#include "Sources/Window/Fonts/GXFontAccessoryController.h"

#include "Sources/Environment/GXFontManager.h"
#include "Sources/Environment/GXGoogleFontsManager.h"
#include "Sources/Environment/GXWebFontDownloader.h"
#include "Sources/Environment/GXWorkspace.h"

#include "Sources/Environment/GXWorkspaceFixture.h"
#include "Sources/Environment/WebFontTestServer.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using webfonttest::WebFontTestServer;
using webfonttest::kCataloguePath;
using webfonttest::waitFor;

namespace {

const QString kApiKey = QStringLiteral("AIzaTestKey-0123456789abcdefghijklmnopq");

// The accessory against a catalogue and font files served over https from
// 127.0.0.1, handing its fonts to a font manager of its own; the "text" is
// a 36-point font that each change action converts.
class GXFontAccessoryControllerTest : public GXWorkspaceFixture
{
protected:
    void SetUp() override
    {
        GXWorkspaceFixture::SetUp();
        ASSERT_TRUE(m_server.isListening());
        m_font = webfonttest::fontFixture();
        ASSERT_FALSE(m_font.isEmpty());
        m_server.setRoute(kCataloguePath, {200, webfonttest::catalogueFixture(m_server), "application/json", false});
        for (const char* path : {"/s/abel/regular.ttf", "/s/bitter/regular.ttf", "/s/bitter/700.ttf", "/s/caveat/regular.ttf"})
            m_server.setRoute(QString::fromLatin1(path), {200, m_font, "font/ttf", false});

        m_catalogue.setServiceSettings({m_server.hostAndPort(), kApiKey, QString()});
        m_catalogue.setSslConfiguration(m_server.clientConfiguration());
        m_accessory = std::make_unique<GXFontAccessoryController>(&m_catalogue);
        m_accessory->downloader().setSslConfiguration(m_server.clientConfiguration());

        m_fontManager.setFontFolders(container(QStringLiteral("Fonts")), GXWorkspace::getSandboxGoogleFontsPath());
        m_fontManager.setAccessoryViewController(m_accessory.get());
        m_accessory->setFontManager(&m_fontManager);
        QObject::connect(&m_fontManager, &FontManager::changeFont, [this](FontManager* sender) {
            m_applied.append(sender->convertFont(QFont(QStringLiteral("Serif"), 36)));
        });
    }

    void TearDown() override
    {
        m_accessory.reset();
        GXWorkspaceFixture::TearDown();
    }

    bool loadCatalogue()
    {
        m_accessory->reloadData();
        return waitFor([&] { return m_accessory->shownFamilies().size() == 4; });
    }

    QString googleFonts(const QString& name) const { return GXWorkspace::getSandboxGoogleFontsPath() + QLatin1Char('/') + name; }
    int fontRequests() const { return static_cast<int>(m_server.requests().size()) - m_server.requestCount(kCataloguePath); }

    WebFontTestServer m_server;
    GXGoogleFontsManager m_catalogue;
    GXFontManager m_fontManager;
    std::unique_ptr<GXFontAccessoryController> m_accessory;
    QByteArray m_font;
    QList<QFont> m_applied;
};

TEST_F(GXFontAccessoryControllerTest, choosesByCategoryDownloadsAndApplies)
{
    // Before the catalogue has arrived: "All" and no family; asking started the download.
    m_accessory->reloadData();
    EXPECT_EQ(m_accessory->shownCategories(), QStringList{QStringLiteral("All")});
    EXPECT_TRUE(m_accessory->shownFamilies().isEmpty());
    EXPECT_TRUE(m_catalogue.isLoading());
    ASSERT_TRUE(loadCatalogue());
    EXPECT_EQ(m_server.requestCount(kCataloguePath), 1);
    EXPECT_EQ(m_accessory->currentPage(), GXFontAccessoryController::fontsListPage());
    EXPECT_EQ(m_accessory->shownCategories(), (QStringList{QStringLiteral("All"), QStringLiteral("Sans-Serif"),
                                                           QStringLiteral("Serif"), QStringLiteral("Handwriting")}));
    EXPECT_EQ(m_accessory->selectedCategoryRow(), 0);
    EXPECT_EQ(m_accessory->shownFamilies(), (QStringList{QStringLiteral("Abel"), QStringLiteral("Bitter"),
                                                         QStringLiteral("Caveat"), QStringLiteral("Domine")}));

    ASSERT_TRUE(m_accessory->chooseCategoryRow(2));
    EXPECT_EQ(m_accessory->shownFamilies(), (QStringList{QStringLiteral("Bitter"), QStringLiteral("Domine")}));
    EXPECT_TRUE(m_accessory->shownTypefaces().isEmpty());
    EXPECT_EQ(fontRequests(), 0);

    // Choosing a family fetches and applies its first typeface.
    ASSERT_TRUE(m_accessory->chooseFamilyRow(0));
    EXPECT_EQ(m_accessory->shownTypefaces(), (QStringList{QStringLiteral("Regular"), QStringLiteral("Italic"),
                                                          QStringLiteral("Bold"), QStringLiteral("Bold Italic")}));
    ASSERT_TRUE(waitFor([&] { return m_applied.size() == 1; }));
    EXPECT_TRUE(QFileInfo(googleFonts(QStringLiteral("Bitter-regular.ttf"))).isFile());
    EXPECT_EQ(m_applied[0].pointSizeF(), 36.0);
    EXPECT_EQ(m_applied[0].family(), m_fontManager.googleFonts().value(QStringLiteral("Bitter-regular.ttf")).family());
    EXPECT_NE(m_applied[0].family(), QStringLiteral("Serif"));

    // Choosing a typeface fetches and applies that one.
    ASSERT_TRUE(m_accessory->chooseTypefaceRow(2));
    ASSERT_TRUE(waitFor([&] { return m_applied.size() == 2; }));
    EXPECT_TRUE(QFileInfo(googleFonts(QStringLiteral("Bitter-700.ttf"))).isFile());
    EXPECT_EQ(m_server.requestCount(QStringLiteral("/s/bitter/regular.ttf")), 1);
    EXPECT_EQ(m_server.requestCount(QStringLiteral("/s/bitter/700.ttf")), 1);
    EXPECT_EQ(m_fontManager.googleFonts().size(), 2);

    // Back to all families: the choice is cleared, nothing is fetched.
    ASSERT_TRUE(m_accessory->chooseCategoryRow(0));
    EXPECT_EQ(m_accessory->shownFamilies().size(), 4);
    EXPECT_EQ(m_accessory->selectedFamilyRow(), -1);
    EXPECT_TRUE(m_accessory->shownTypefaces().isEmpty());
    webfonttest::spinEvents();
    EXPECT_EQ(fontRequests(), 2);
    EXPECT_EQ(m_applied.size(), 2);
}

TEST_F(GXFontAccessoryControllerTest, showingTheAccessoryLoadsItsLists)
{
    m_accessory->show();
    ASSERT_TRUE(waitFor([&] { return m_accessory->shownFamilies().size() == 4; }));
    EXPECT_EQ(m_accessory->shownCategories().size(), 4);
    m_accessory->hide();
    m_accessory->show(); // shown again: no new request
    webfonttest::spinEvents();
    EXPECT_EQ(m_server.requestCount(kCataloguePath), 1);
}

TEST_F(GXFontAccessoryControllerTest, theFontManagersStartUpStepMakesTheAccessory)
{
    GXFontAccessoryController::installAccessoryControllerFactory();
    GXFontManager manager;
    manager.awakeFromNib();
    auto* made = dynamic_cast<GXFontAccessoryController*>(manager.accessoryViewController());
    ASSERT_NE(made, nullptr);
    manager.awakeFromNib(); // once only
    EXPECT_EQ(manager.accessoryViewController(), made);
    manager.setAccessoryViewController(nullptr);
    delete made;
}

TEST_F(GXFontAccessoryControllerTest, aFileThatIsThereIsAppliedWithoutTheNetwork)
{
    ASSERT_TRUE(loadCatalogue());
    GXWorkspaceFixture::writeFile(googleFonts(QStringLiteral("Abel-regular.ttf")), m_font);
    ASSERT_TRUE(m_accessory->chooseFamilyRow(0));
    ASSERT_TRUE(waitFor([&] { return m_applied.size() == 1; }));
    EXPECT_EQ(fontRequests(), 0);
}

TEST_F(GXFontAccessoryControllerTest, highlightingNeitherDownloadsNorApplies)
{
    ASSERT_TRUE(loadCatalogue());
    struct Case
    {
        const char* postScriptName;
        const char* family;
        int familyRow;
        int typefaceRow;
    };
    const Case cases[] = {
        {"Bitter-BoldItalic", "Bitter", 1, 3},
        {"Bitter-Italic", " bitter ", 1, 1},
        {"Abel", "Abel", 0, 0},           // no face: "Regular"
        {"Caveat-Book", "Caveat", 2, -1}, // a face the family does not have
        {"Unknown-Regular", "Unknown", -1, -1},
        {"Domine-Bold", "", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.postScriptName);
        m_accessory->selectFontNamed(QString::fromLatin1(c.postScriptName), QString::fromLatin1(c.family));
        EXPECT_EQ(m_accessory->selectedFamilyRow(), c.familyRow);
        EXPECT_EQ(m_accessory->selectedTypefaceRow(), c.typefaceRow);
    }
    // Through the font manager, as the text system reports its selection.
    m_accessory->selectFontNamed(QStringLiteral("Bitter-Bold"), QStringLiteral("Bitter"));
    m_fontManager.setSelectedFont(QFont(QStringLiteral("Serif"), 12), false);
    EXPECT_EQ(m_accessory->selectedFamilyRow(), -1);

    webfonttest::spinEvents(100);
    EXPECT_EQ(fontRequests(), 0);
    EXPECT_TRUE(m_applied.isEmpty());
    EXPECT_TRUE(QDir(GXWorkspace::getSandboxGoogleFontsPath()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(GXFontAccessoryControllerTest, showsWhyTheCatalogueIsMissing)
{
    struct Case
    {
        const char* name;
        WebFontTestServer::Route route;
        QString page;
        QString text;
    };
    const QList<Case> cases = {
        {"a refusal the service explains", {403, R"({"error": {"code": 403, "message": "Daily limit"}})", "application/json", false},
         GXFontAccessoryController::connectionErrorPage(), QStringLiteral("Google Fonts Error: Daily limit [403]")},
        {"a bare refusal", {404, "gone", "text/plain", false}, GXFontAccessoryController::badStatusCodePage(),
         QStringLiteral("HTTP Bad Status Code: 404")},
        {"a broken body", {200, "{\"items\": [", "application/json", false}, GXFontAccessoryController::connectionErrorPage(),
         QStringLiteral("Google Fonts Error")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GXGoogleFontsManager catalogue;
        catalogue.setServiceSettings({m_server.hostAndPort(), kApiKey, QString()});
        catalogue.setSslConfiguration(m_server.clientConfiguration());
        GXFontAccessoryController accessory(&catalogue);
        m_server.setRoute(kCataloguePath, c.route);
        accessory.reloadData();
        ASSERT_TRUE(waitFor([&] { return accessory.pageText() == c.text; })) << accessory.pageText().toStdString();
        webfonttest::spinEvents();
        EXPECT_EQ(accessory.currentPage(), c.page);
        EXPECT_EQ(accessory.pageText(), c.text);
        EXPECT_TRUE(accessory.shownFamilies().isEmpty());
        EXPECT_FALSE(accessory.pageText().contains(kApiKey));
    }
}

TEST_F(GXFontAccessoryControllerTest, disclosureButtonAsksTheDelegateToHideTheAccessory)
{
    QAbstractButton* button = m_accessory->disclosureButton();
    ASSERT_NE(button, nullptr);
    button->click(); // no delegate: nothing happens
    EXPECT_FALSE(button->isChecked());

    QList<GXFontAccessoryController*> requests;
    QObject::connect(m_accessory.get(), &GXFontAccessoryController::disableGoogleFontsView,
                     [&](GXFontAccessoryController* controller) { requests.append(controller); });
    button->click();
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(requests, QList<GXFontAccessoryController*>{m_accessory.get()});
}

TEST_F(GXFontAccessoryControllerTest, theFontManagerForgetsAnAccessoryThatIsGone)
{
    EXPECT_EQ(m_fontManager.accessoryViewController(), m_accessory.get());
    m_accessory.reset();
    EXPECT_EQ(m_fontManager.accessoryViewController(), nullptr);
    m_fontManager.setSelectedFont(QFont(QStringLiteral("Serif"), 12), false); // must not reach a dead accessory
}

} // namespace
