#include "Sources/Environment/GXGoogleFontsManager.h"

#include "GXWorkspaceFixture.h"
#include "WebFontTestServer.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using webfonttest::WebFontTestServer;
using webfonttest::kCataloguePath;
using webfonttest::waitFor;

namespace {

// 39 characters of the service's alphabet; never to be seen in a report.
const QString kApiKey = QStringLiteral("AIzaTestKey-0123456789abcdefghijklmnopq");

struct Reports
{
    int loaded = 0;
    QStringList connectionErrors;
    QList<int> badStatusCodes;
    QStringList errorDescriptions;
    QStringList order; // "loaded", "connection", "status", "error"

    int total() const { return static_cast<int>(order.size()); }
    QString allTexts() const { return connectionErrors.join(u'|') + errorDescriptions.join(u'|'); }
};

class GXGoogleFontsManagerTest : public GXWorkspaceFixture
{
protected:
    void SetUp() override
    {
        GXWorkspaceFixture::SetUp();
        ASSERT_TRUE(m_server.isListening());
        m_manager.setServiceSettings({m_server.hostAndPort(), kApiKey, QStringLiteral("https://maker.example/")});
        m_manager.setSslConfiguration(m_server.clientConfiguration());
        QObject::connect(&m_manager, &GXGoogleFontsManager::googleFontsManagerDidLoadFonts, [this](GXGoogleFontsManager* m) {
            EXPECT_EQ(m, &m_manager);
            ++m_reports.loaded;
            m_reports.order << QStringLiteral("loaded");
        });
        QObject::connect(&m_manager, &GXGoogleFontsManager::googleFontsManagerConnectionError,
                         [this](GXGoogleFontsManager*, const QString& text) {
                             m_reports.connectionErrors << text;
                             m_reports.order << QStringLiteral("connection");
                         });
        QObject::connect(&m_manager, &GXGoogleFontsManager::googleFontsManagerDidReceiveBadStatusCode,
                         [this](GXGoogleFontsManager*, int status) {
                             m_reports.badStatusCodes << status;
                             m_reports.order << QStringLiteral("status");
                         });
        QObject::connect(&m_manager, &GXGoogleFontsManager::googleFontsManagerDidReceiveErrorDescription,
                         [this](GXGoogleFontsManager*, const QString& text) {
                             m_reports.errorDescriptions << text;
                             m_reports.order << QStringLiteral("error");
                         });
    }

    void serveCatalogue()
    {
        m_server.setRoute(kCataloguePath, {200, webfonttest::catalogueFixture(m_server), "application/json", false});
    }

    bool waitForReports(int count) { return waitFor([&] { return m_reports.total() >= count; }); }

    WebFontTestServer m_server;
    GXGoogleFontsManager m_manager;
    Reports m_reports;
};

TEST(GXGoogleFontsManagerNames, displayNamesOfVariants)
{
    struct Case
    {
        const char* variant;
        const char* displayName;
    };
    const Case cases[] = {
        {"700", "Bold"},          {"700italic", "Bold Italic"}, {"italic", "Italic"},
        {"ITALIC", "Italic"},     {"regular", "Regular"},       {"100italic", "Thin Italic"},
        {"200", "ExtraLight"},    {"900", "Black"},             {"400italic", "400italic"},
        {"oblique", "oblique"},   {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GXGoogleFontsManager::displayNameForVariantName(QString::fromLatin1(c.variant)),
                  QString::fromLatin1(c.displayName))
            << c.variant;
}

TEST(GXGoogleFontsManagerNames, variantNamesOfFaces)
{
    struct Case
    {
        const char* face;
        const char* variant;
    };
    const Case cases[] = {
        {"BoldItalic", "700italic"}, {"Regular", "regular"},     {"Italic", "italic"},
        {"SemiBold", "600"},         {"Book", "book"},           {"ExtraBoldItalic", "800italic"},
        {"LightItalic", "300italic"}, {"ExtraLight", "200"},     {"Bold", "700"},
        {"Black", "900"},            {"Thin", "100"},            {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GXGoogleFontsManager::faceNameToVariantName(QString::fromLatin1(c.face)), QString::fromLatin1(c.variant))
            << c.face;
}

TEST_F(GXGoogleFontsManagerTest, loadsTheCatalogueOverHttpsAndAnswersQueries)
{
    serveCatalogue();
    EXPECT_EQ(m_manager.numberOfFontFamilies(), -1);
    EXPECT_TRUE(m_manager.availableFontFamilies().isEmpty());
    ASSERT_TRUE(waitForReports(1));
    ASSERT_EQ(m_reports.order, QStringList{QStringLiteral("loaded")}) << m_reports.allTexts().toStdString();
    EXPECT_TRUE(m_manager.isLoaded());
    EXPECT_FALSE(m_manager.isLoading());

    ASSERT_EQ(m_server.requests().size(), 1);
    const WebFontTestServer::Request& request = m_server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, kCataloguePath);
    const QUrlQuery query(request.query);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("key")), kApiKey);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("sort")), QStringLiteral("alpha"));
    EXPECT_EQ(request.headers.value("referer"), "https://maker.example/");

    EXPECT_EQ(m_manager.numberOfFontFamilies(), 4);
    EXPECT_EQ(m_manager.availableFontFamilies(),
              (QStringList{QStringLiteral("Abel"), QStringLiteral("Bitter"), QStringLiteral("Caveat"), QStringLiteral("Domine")}));
    EXPECT_EQ(m_manager.availableFontCategories(),
              (QStringList{QStringLiteral("sans-serif"), QStringLiteral("serif"), QStringLiteral("handwriting")}));
    EXPECT_EQ(m_manager.availableFontFamiliesForCategory(QString()).size(), 4);
    const QList<QVariantMap> serif = m_manager.availableFontFamiliesForCategory(QStringLiteral("serif"));
    ASSERT_EQ(serif.size(), 2);
    EXPECT_EQ(serif[0].value(QStringLiteral("family")).toString(), QStringLiteral("Bitter"));
    EXPECT_EQ(serif[1].value(QStringLiteral("family")).toString(), QStringLiteral("Domine"));
    EXPECT_TRUE(m_manager.availableFontFamiliesForCategory(QStringLiteral("display")).isEmpty());
    EXPECT_EQ(m_manager.availableVariantsOfFontFamilyAtIndex(1),
              (QStringList{QStringLiteral("regular"), QStringLiteral("italic"), QStringLiteral("700"), QStringLiteral("700italic")}));
    EXPECT_EQ(m_manager.fontFamilyDescAtIndex(2).value(QStringLiteral("family")).toString(), QStringLiteral("Caveat"));
    EXPECT_TRUE(m_manager.fontFamilyDescAtIndex(4).isEmpty());
    EXPECT_TRUE(m_manager.fontFamilyDescAtIndex(-1).isEmpty());

    // Loaded is final: no further request, however often asked.
    m_manager.loadFonts();
    webfonttest::spinEvents();
    EXPECT_EQ(m_server.requestCount(kCataloguePath), 1);
}

TEST_F(GXGoogleFontsManagerTest, asksOnceWhileTheCatalogueIsOnItsWay)
{
    serveCatalogue();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(m_manager.numberOfFontFamilies(), -1);
        EXPECT_FALSE(m_manager.checkFontsLoaded());
        m_manager.loadFonts();
    }
    ASSERT_TRUE(waitForReports(1));
    webfonttest::spinEvents();
    EXPECT_EQ(m_server.requestCount(kCataloguePath), 1);
    EXPECT_EQ(m_reports.loaded, 1);
    EXPECT_EQ(m_manager.numberOfFontFamilies(), 4);
}

// A refused or unreadable answer never counts as a catalogue, and the
// instance goes back to idle so that a later query asks again.
TEST_F(GXGoogleFontsManagerTest, reportsRefusedAndBrokenAnswers)
{
    struct Case
    {
        const char* name;
        int status;
        QByteArray body;
        QStringList order;
        QList<int> statuses;
        QStringList descriptions;
    };
    const QString error = QStringLiteral("error");
    const QString status = QStringLiteral("status");
    const QList<Case> cases = {
        {"403 with a service error", 403, R"({"error": {"code": 403, "message": "API key not valid"}})",
         {status, error}, {403}, {QStringLiteral("Google Fonts Error: API key not valid [403]")}},
        {"404 with a plain body", 404, "not here", {status}, {404}, {}},
        // A catalogue in a refused answer is not trusted.
        {"500 with a catalogue", 500, R"({"items": [{"family": "Abel"}]})", {status}, {500}, {}},
        {"200 with a service error", 200, R"({"error": {"code": 400, "message": "Bad sort"}})",
         {error}, {}, {QStringLiteral("Google Fonts Error: Bad sort [400]")}},
        {"200 with an error without message", 200, R"({"error": {"code": 7}})", {error}, {}, {QStringLiteral("Google Fonts Error")}},
        {"200 with a broken body", 200, R"({"items": [{"family": "Ab)", {error}, {}, {QStringLiteral("Google Fonts Error")}},
        {"200 with a list at the top", 200, R"([1, 2])", {error}, {}, {QStringLiteral("Google Fonts Error")}},
        {"200 with items that are no list", 200, R"({"items": "Abel"})", {error}, {}, {QStringLiteral("Google Fonts Error")}},
        {"200 with an empty body", 200, "", {error}, {}, {QStringLiteral("Google Fonts Error")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GXGoogleFontsManager manager;
        manager.setServiceSettings({m_server.hostAndPort(), kApiKey, QString()});
        manager.setSslConfiguration(m_server.clientConfiguration());
        Reports reports;
        QObject::connect(&manager, &GXGoogleFontsManager::googleFontsManagerDidLoadFonts, [&] { reports.order << QStringLiteral("loaded"); });
        QObject::connect(&manager, &GXGoogleFontsManager::googleFontsManagerConnectionError,
                         [&](GXGoogleFontsManager*, const QString& text) { reports.order << QStringLiteral("connection") << text; });
        QObject::connect(&manager, &GXGoogleFontsManager::googleFontsManagerDidReceiveBadStatusCode,
                         [&](GXGoogleFontsManager*, int code) { reports.order << status; reports.badStatusCodes << code; });
        QObject::connect(&manager, &GXGoogleFontsManager::googleFontsManagerDidReceiveErrorDescription,
                         [&](GXGoogleFontsManager*, const QString& text) { reports.order << error; reports.errorDescriptions << text; });
        m_server.setRoute(kCataloguePath, {c.status, c.body, "application/json", false});

        manager.loadFonts();
        ASSERT_TRUE(waitFor([&] { return reports.order.size() >= c.order.size(); }));
        webfonttest::spinEvents();
        EXPECT_EQ(reports.order, c.order);
        EXPECT_EQ(reports.badStatusCodes, c.statuses);
        EXPECT_EQ(reports.errorDescriptions, c.descriptions);
        EXPECT_FALSE(manager.isLoaded());
        EXPECT_FALSE(manager.isLoading());
    }
}

TEST_F(GXGoogleFontsManagerTest, loadsAfterAFailure)
{
    m_server.setRoute(kCataloguePath, {503, "busy", "text/plain", false});
    m_manager.loadFonts();
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(m_reports.badStatusCodes, QList<int>{503});

    serveCatalogue();
    EXPECT_EQ(m_manager.numberOfFontFamilies(), -1);
    ASSERT_TRUE(waitForReports(2));
    EXPECT_EQ(m_reports.loaded, 1);
    EXPECT_EQ(m_manager.numberOfFontFamilies(), 4);
}

TEST_F(GXGoogleFontsManagerTest, connectionErrorsNeverShowTheKey)
{
    serveCatalogue();
    // A client that does not trust the server's certificate.
    GXGoogleFontsManager untrusting;
    untrusting.setServiceSettings({m_server.hostAndPort(), kApiKey, QString()});
    QStringList texts;
    QObject::connect(&untrusting, &GXGoogleFontsManager::googleFontsManagerConnectionError,
                     [&](GXGoogleFontsManager*, const QString& text) { texts << text; });
    QObject::connect(&untrusting, &GXGoogleFontsManager::googleFontsManagerDidLoadFonts, [&] { texts << QStringLiteral("LOADED"); });
    untrusting.loadFonts();
    ASSERT_TRUE(waitFor([&] { return !texts.isEmpty(); }));
    EXPECT_NE(texts.first(), QStringLiteral("LOADED"));
    EXPECT_FALSE(untrusting.isLoaded());

    // An answer that breaks off half-way.
    GXGoogleFontsManager brokenOff;
    brokenOff.setServiceSettings({m_server.hostAndPort(), kApiKey, QString()});
    brokenOff.setSslConfiguration(m_server.clientConfiguration());
    QObject::connect(&brokenOff, &GXGoogleFontsManager::googleFontsManagerConnectionError,
                     [&](GXGoogleFontsManager*, const QString& text) { texts << text; });
    QObject::connect(&brokenOff, &GXGoogleFontsManager::googleFontsManagerDidLoadFonts, [&] { texts << QStringLiteral("LOADED"); });
    const QByteArray catalogue = webfonttest::catalogueFixture(m_server);
    m_server.setRoute(kCataloguePath, {200, catalogue.left(100), "application/json", false, catalogue.size()});
    brokenOff.loadFonts();
    ASSERT_TRUE(waitFor([&] { return texts.size() == 2; }));
    EXPECT_NE(texts.last(), QStringLiteral("LOADED"));
    EXPECT_FALSE(brokenOff.isLoaded());

    // A server that is gone (its port closed).
    m_server.stop();
    m_manager.loadFonts();
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(m_reports.connectionErrors.size(), 1);
    EXPECT_FALSE(m_manager.isLoaded());

    for (const QString& text : texts + m_reports.connectionErrors) {
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(text.contains(kApiKey)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("AIzaTestKey"))) << text.toStdString();
    }
}

TEST_F(GXGoogleFontsManagerTest, refusesToAskWithoutUsableSettings)
{
    struct Case
    {
        const char* name;
        GXGoogleFontsManager::ServiceSettings settings;
    };
    const QList<Case> cases = {
        {"no host", {QString(), kApiKey, QString()}},
        {"no key", {QStringLiteral("127.0.0.1:1"), QString(), QString()}},
        {"a key that adds parameters", {QStringLiteral("127.0.0.1:1"), QStringLiteral("abc&sort=none"), QString()}},
        {"a host with a path", {QStringLiteral("127.0.0.1:1/evil"), kApiKey, QString()}},
        {"a host with a user", {QStringLiteral("me@127.0.0.1:1"), kApiKey, QString()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GXGoogleFontsManager manager;
        manager.setServiceSettings(c.settings);
        QStringList texts;
        QObject::connect(&manager, &GXGoogleFontsManager::googleFontsManagerConnectionError,
                         [&](GXGoogleFontsManager*, const QString& text) { texts << text; });
        manager.loadFonts();
        // Reported after the call, so that a caller answering the report
        // by asking again cannot recurse.
        EXPECT_TRUE(texts.isEmpty());
        EXPECT_FALSE(manager.isLoading());
        ASSERT_TRUE(waitFor([&] { return !texts.isEmpty(); }));
        EXPECT_FALSE(texts.first().contains(kApiKey));
    }
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(GXGoogleFontsManagerTest, cancellingASlowAnswerLeavesTheInstanceReady)
{
    m_server.setRoute(kCataloguePath, {200, QByteArray(), "application/json", true});
    m_manager.loadFonts();
    EXPECT_TRUE(m_manager.isLoading());
    ASSERT_TRUE(waitFor([&] { return m_server.requestCount(kCataloguePath) == 1; }));
    m_manager.loadFonts(); // a second load while one runs changes nothing
    m_manager.cancelLoading();
    EXPECT_FALSE(m_manager.isLoading());
    ASSERT_TRUE(waitFor([&] { return m_server.abandonedConnections() == 1; }));
    EXPECT_EQ(m_reports.total(), 0);
    EXPECT_EQ(m_server.requestCount(kCataloguePath), 1);

    serveCatalogue();
    m_manager.loadFonts();
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(m_reports.loaded, 1);
    EXPECT_EQ(m_manager.numberOfFontFamilies(), 4);
}

TEST_F(GXGoogleFontsManagerTest, settingsComeFromTheDefaultsAndTheEnvironment)
{
    defaults().setObject(QStringLiteral("fonts.example:8443"), QStringLiteral("GXGoogleFontsHost"));
    defaults().setObject(kApiKey, QStringLiteral("GXGoogleFontsAPIKey"));
    defaults().setObject(QStringLiteral("https://maker.example"), QStringLiteral("GXMakerWebSiteURL"));
    qunsetenv("GLYPHEX_WEBFONTS_HOST");
    qunsetenv("GLYPHEX_WEBFONTS_API_KEY");
    GXGoogleFontsManager::ServiceSettings settings = GXGoogleFontsManager::ServiceSettings::fromDefaults();
    EXPECT_EQ(settings.host, QStringLiteral("fonts.example:8443"));
    EXPECT_EQ(settings.apiKey, kApiKey);
    EXPECT_EQ(settings.referer, QStringLiteral("https://maker.example"));

    qputenv("GLYPHEX_WEBFONTS_HOST", "other.example");
    qputenv("GLYPHEX_WEBFONTS_API_KEY", "environment-key");
    settings = GXGoogleFontsManager::ServiceSettings::fromDefaults();
    qunsetenv("GLYPHEX_WEBFONTS_HOST");
    qunsetenv("GLYPHEX_WEBFONTS_API_KEY");
    EXPECT_EQ(settings.host, QStringLiteral("other.example"));
    EXPECT_EQ(settings.apiKey, QStringLiteral("environment-key"));
}

} // namespace
