#include "Sources/Environment/GXWebFontDownloader.h"

#include "Sources/Environment/GXWorkspace.h"

#include "GXWorkspaceFixture.h"
#include "WebFontTestServer.h"

#include <QDir>

#include <gtest/gtest.h>

using webfonttest::WebFontTestServer;
using webfonttest::waitFor;

namespace {

class GXWebFontDownloaderTest : public GXWorkspaceFixture
{
protected:
    void SetUp() override
    {
        GXWorkspaceFixture::SetUp();
        ASSERT_TRUE(m_server.isListening());
        m_font = webfonttest::fontFixture();
        ASSERT_FALSE(m_font.isEmpty());
        m_downloader.setSslConfiguration(m_server.clientConfiguration());
        QObject::connect(&m_downloader, &GXWebFontDownloader::fontAvailable, [this](const QString& path) { m_available << path; });
        QObject::connect(&m_downloader, &GXWebFontDownloader::downloadFailed,
                         [this](const QString& family, const QString& variant, const QString& text) {
                             m_failed << family + QLatin1Char('/') + variant + QLatin1Char(':') + text;
                         });
    }

    QString googleFonts(const QString& name = QString()) const
    {
        const QString folder = GXWorkspace::getSandboxGoogleFontsPath();
        return name.isEmpty() ? folder : folder + QLatin1Char('/') + name;
    }
    // Everything in the folder, hidden files included (half-written downloads).
    QStringList folderEntries() const
    {
        return QDir(googleFonts()).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    QVariantMap description(const QString& family, const QString& variant, const QString& url) const
    {
        return {{QStringLiteral("family"), family},
                {QStringLiteral("variants"), QStringList{variant}},
                {QStringLiteral("files"), QVariantMap{{variant, url}}}};
    }
    bool waitForOutcome(int count = 1)
    {
        return waitFor([&] { return m_available.size() + m_failed.size() >= count; });
    }

    WebFontTestServer m_server;
    GXWebFontDownloader m_downloader;
    QByteArray m_font;
    QStringList m_available;
    QStringList m_failed;
};

TEST(GXWebFontDownloaderNames, localNamesComeFromFamilyAndVariant)
{
    struct Case
    {
        const char* family;
        const char* variant;
        const char* url;
        const char* name; // nullptr: refused
    };
    const Case cases[] = {
        {"Open Sans", "700italic", "http://fonts.example/s/opensans/v1/mem8YaGs.ttf", "Open Sans-700italic.ttf"},
        {"Bitter", "regular", "https://fonts.example/s/bitter/x.OTF", "Bitter-regular.otf"},
        // The address's name plays no part, whatever it says.
        {"Abel", "regular", "https://fonts.example/s/../../../etc/passwd", "Abel-regular.ttf"},
        {"Abel", "regular", "https://fonts.example/s/abel.exe?x=.otf", "Abel-regular.ttf"},
        {"../../etc", "regular", "https://fonts.example/a.ttf", "______etc-regular.ttf"},
        {"A/B\\C:D", "700", "https://fonts.example/a.ttf", "A_B_C_D-700.ttf"},
        {"Noto Sans \xe6\x97\xa5\xe6\x9c\xac", "regular", "https://fonts.example/a.ttf", "Noto Sans __-regular.ttf"},
        {"  Padded  ", " 700 ", "https://fonts.example/a.ttf", "Padded-700.ttf"},
        {".hidden", "regular", "https://fonts.example/a.ttf", "_hidden-regular.ttf"},
        {"", "regular", "https://fonts.example/a.ttf", nullptr},
        {"..", "regular", "https://fonts.example/a.ttf", nullptr},
        {"Abel", "", "https://fonts.example/a.ttf", nullptr},
        {"Abel", "/", "https://fonts.example/a.ttf", nullptr},
    };
    for (const Case& c : cases) {
        const Result<QString> name = GXWebFontDownloader::localFileNameForVariant(
            QString::fromUtf8(c.family), QString::fromUtf8(c.variant), QString::fromUtf8(c.url));
        if (c.name) {
            ASSERT_TRUE(name.isOk()) << c.family << " " << name.error().toStdString();
            EXPECT_EQ(*name, QString::fromUtf8(c.name)) << c.family;
        } else {
            EXPECT_FALSE(name.isOk()) << c.family << " / " << c.variant;
            EXPECT_FALSE(name.error().isEmpty());
        }
    }
    // A very long family name is cut short.
    const Result<QString> longName = GXWebFontDownloader::localFileNameForVariant(QString(5000, u'x'), QStringLiteral("regular"), QString());
    ASSERT_TRUE(longName.isOk());
    EXPECT_LT(longName->size(), 200);
}

TEST(GXWebFontDownloaderNames, downloadAddressesAreHttps)
{
    struct Case
    {
        const char* given;
        const char* fetched; // empty: refused
    };
    const Case cases[] = {
        {"http://fonts.example/s/a/v1/a.ttf", "https://fonts.example/s/a/v1/a.ttf"},
        {"http://fonts.example/s/a.ttf?key=1#frag", "https://fonts.example/s/a.ttf"},
        {"https://127.0.0.1:8443/s/a.ttf", "https://127.0.0.1:8443/s/a.ttf"},
        {"http://fonts.example:80/a.ttf", "https://fonts.example/a.ttf"},
        {"https://user:secret@fonts.example/a.ttf", "https://fonts.example/a.ttf"},
        {"file:///etc/passwd", ""},
        {"ftp://fonts.example/a.ttf", ""},
        {"/s/a.ttf", ""},
        {"", ""},
        {"http://", ""},
    };
    for (const Case& c : cases) {
        const QUrl url = GXWebFontDownloader::downloadUrlForPath(QString::fromLatin1(c.given));
        if (*c.fetched) {
            EXPECT_EQ(url.toString(), QString::fromLatin1(c.fetched)) << c.given;
        } else {
            EXPECT_FALSE(url.isValid()) << c.given;
        }
    }
}

TEST(GXWebFontDownloaderNames, onlyFontsPassTheCheck)
{
    const QByteArray font = webfonttest::fontFixture();
    ASSERT_FALSE(font.isEmpty());
    EXPECT_TRUE(GXWebFontDownloader::isFontData(font));
    EXPECT_FALSE(GXWebFontDownloader::isFontData(QByteArray()));
    EXPECT_FALSE(GXWebFontDownloader::isFontData("<html><body>Not found</body></html>"));
    EXPECT_FALSE(GXWebFontDownloader::isFontData(font.left(64)));
    EXPECT_FALSE(GXWebFontDownloader::isFontData(QByteArray(4096, '\0')));
}

TEST_F(GXWebFontDownloaderTest, downloadsAVariantOnceAndUsesTheFileAfterwards)
{
    m_server.setRoute(QStringLiteral("/s/caveat/regular.ttf"), {200, m_font, "font/ttf", false});
    // Given as plain http with a query, as the catalogue gives it.
    const QString given = QStringLiteral("http://%1/s/caveat/regular.ttf?v=3").arg(m_server.hostAndPort());
    const QVariantMap caveat = description(QStringLiteral("Caveat"), QStringLiteral("regular"), given);

    EXPECT_EQ(m_downloader.downloadFont(caveat, QStringLiteral("regular")), GXWebFontDownloader::Outcome::Started);
    ASSERT_TRUE(waitForOutcome());
    ASSERT_EQ(m_failed, QStringList());
    const QString expected = googleFonts(QStringLiteral("Caveat-regular.ttf"));
    ASSERT_EQ(m_available, QStringList{expected});
    EXPECT_EQ(readFile(expected), m_font);
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("Caveat-regular.ttf")});
    ASSERT_EQ(m_server.requests().size(), 1);
    EXPECT_TRUE(m_server.requests().first().query.isEmpty());
    EXPECT_EQ(m_downloader.runningDownloads(), 0);

    // Already there: handed over at once, without asking the server.
    EXPECT_EQ(m_downloader.downloadFont(caveat, QStringLiteral("regular")), GXWebFontDownloader::Outcome::Present);
    EXPECT_EQ(m_available, (QStringList{expected, expected}));
    EXPECT_EQ(m_server.requests().size(), 1);
}

TEST_F(GXWebFontDownloaderTest, keepsNothingThatIsNotAFont)
{
    struct Case
    {
        const char* name;
        int status;
        QByteArray body;
    };
    const QList<Case> cases = {
        {"missing", 404, "not found"},
        {"server error with a font", 500, m_font},
        {"a web page", 200, "<html><body>Sorry</body></html>"},
        {"half a font", 200, m_font.left(m_font.size() / 50)},
        {"nothing", 200, QByteArray()},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_available.clear();
        m_failed.clear();
        const QString path = QStringLiteral("/s/bad%1.ttf").arg(index++);
        m_server.setRoute(path, {c.status, c.body, "font/ttf", false});
        EXPECT_EQ(m_downloader.downloadFontWithPath(m_server.url(path), QStringLiteral("Bad"), QStringLiteral("regular")),
                  GXWebFontDownloader::Outcome::Started);
        ASSERT_TRUE(waitForOutcome());
        EXPECT_TRUE(m_available.isEmpty());
        ASSERT_EQ(m_failed.size(), 1);
        EXPECT_TRUE(m_failed.first().startsWith(QStringLiteral("Bad/regular:")));
        EXPECT_EQ(folderEntries(), QStringList());
    }
}

TEST_F(GXWebFontDownloaderTest, refusesDescriptionsWithoutAUsableFile)
{
    struct Case
    {
        const char* name;
        QString family;
        QString url;
    };
    const QList<Case> cases = {
        {"no address", QStringLiteral("Abel"), QString()},
        {"a local file", QStringLiteral("Abel"), QStringLiteral("file:///etc/passwd")},
        {"a family that names nothing", QStringLiteral("../.."), m_server.url(QStringLiteral("/s/a.ttf"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_failed.clear();
        EXPECT_EQ(m_downloader.downloadFont(description(c.family, QStringLiteral("regular"), c.url), QStringLiteral("regular")),
                  GXWebFontDownloader::Outcome::Refused);
        EXPECT_EQ(m_failed.size(), 1);
    }
    // A variant the description has no file for.
    m_failed.clear();
    EXPECT_EQ(m_downloader.downloadFont(description(QStringLiteral("Abel"), QStringLiteral("regular"), m_server.url(QStringLiteral("/s/a.ttf"))),
                                        QStringLiteral("700")),
              GXWebFontDownloader::Outcome::Refused);
    EXPECT_EQ(m_failed.size(), 1);
    EXPECT_TRUE(m_available.isEmpty());
    EXPECT_TRUE(m_server.requests().isEmpty());
    EXPECT_EQ(folderEntries(), QStringList());
}

TEST_F(GXWebFontDownloaderTest, twoQuickChoicesKeepTheFirstFile)
{
    m_server.setRoute(QStringLiteral("/s/abel/regular.ttf"), {200, m_font, "font/ttf", false});
    const QString url = m_server.url(QStringLiteral("/s/abel/regular.ttf"));
    EXPECT_EQ(m_downloader.downloadFontWithPath(url, QStringLiteral("Abel"), QStringLiteral("regular")),
              GXWebFontDownloader::Outcome::Started);
    EXPECT_EQ(m_downloader.downloadFontWithPath(url, QStringLiteral("Abel"), QStringLiteral("regular")),
              GXWebFontDownloader::Outcome::Started);
    ASSERT_TRUE(waitForOutcome(2));
    const QString expected = googleFonts(QStringLiteral("Abel-regular.ttf"));
    EXPECT_EQ(m_available, QStringList{expected});
    EXPECT_EQ(m_failed.size(), 1);
    EXPECT_EQ(readFile(expected), m_font);
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("Abel-regular.ttf")});
}

TEST_F(GXWebFontDownloaderTest, cancellingASlowDownloadLeavesNoTrace)
{
    m_server.setRoute(QStringLiteral("/s/slow.ttf"), {200, m_font, "font/ttf", true});
    EXPECT_EQ(m_downloader.downloadFontWithPath(m_server.url(QStringLiteral("/s/slow.ttf")), QStringLiteral("Slow"),
                                                QStringLiteral("regular")),
              GXWebFontDownloader::Outcome::Started);
    ASSERT_TRUE(waitFor([&] { return m_server.requests().size() == 1; }));
    EXPECT_EQ(m_downloader.runningDownloads(), 1);
    m_downloader.cancelAllDownloads();
    EXPECT_EQ(m_downloader.runningDownloads(), 0);
    ASSERT_TRUE(waitFor([&] { return m_server.abandonedConnections() == 1; }));
    webfonttest::spinEvents();
    EXPECT_TRUE(m_available.isEmpty());
    EXPECT_TRUE(m_failed.isEmpty());
    EXPECT_EQ(folderEntries(), QStringList());

    // The same variant can be chosen again afterwards.
    m_server.setRoute(QStringLiteral("/s/slow.ttf"), {200, m_font, "font/ttf", false});
    m_downloader.downloadFontWithPath(m_server.url(QStringLiteral("/s/slow.ttf")), QStringLiteral("Slow"), QStringLiteral("regular"));
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(m_available, QStringList{googleFonts(QStringLiteral("Slow-regular.ttf"))});
}

TEST_F(GXWebFontDownloaderTest, anUntrustedServerIsRefused)
{
    m_server.setRoute(QStringLiteral("/s/abel/regular.ttf"), {200, m_font, "font/ttf", false});
    GXWebFontDownloader trustingTheSystemOnly;
    QStringList failed;
    QObject::connect(&trustingTheSystemOnly, &GXWebFontDownloader::downloadFailed, [&] { failed << QStringLiteral("x"); });
    QObject::connect(&trustingTheSystemOnly, &GXWebFontDownloader::fontAvailable, [&] { failed << QStringLiteral("AVAILABLE"); });
    trustingTheSystemOnly.downloadFontWithPath(m_server.url(QStringLiteral("/s/abel/regular.ttf")), QStringLiteral("Abel"),
                                               QStringLiteral("regular"));
    ASSERT_TRUE(waitFor([&] { return !failed.isEmpty(); }));
    EXPECT_EQ(failed, QStringList{QStringLiteral("x")});
    EXPECT_EQ(folderEntries(), QStringList());
}

} // namespace
