#include "Sources/Environment/GXUpgradeAnnouncement.h"

#include "Sources/Environment/GXEnvironment.h"

#include "GXWorkspaceFixture.h"
#include "WebFontTestServer.h"

#include <gtest/gtest.h>

using webfonttest::WebFontTestServer;
using webfonttest::waitFor;

namespace {

const QString kAnnouncementFlagPath = QStringLiteral("/appsupport/glyphex/newversionadd.html");

class GXUpgradeAnnouncementTest : public GXWorkspaceFixture
{
protected:
    void SetUp() override
    {
        GXWorkspaceFixture::SetUp();
        ASSERT_TRUE(m_server.isListening());
        m_announcement.setSslConfiguration(m_server.clientConfiguration());
        QObject::connect(&m_announcement, &GXUpgradeAnnouncement::announce,
                         [this](const QUrl& page) { m_outcomes.append(page.toString()); });
        QObject::connect(&m_announcement, &GXUpgradeAnnouncement::nothingToAnnounce,
                         [this] { m_outcomes.append(QStringLiteral("nothing")); });
        defaults().setObject(m_server.url(kAnnouncementFlagPath), GXUpgradeAnnouncement::flagPageKey);
    }

    // Asks once and waits for the outcome.
    QString ask()
    {
        m_outcomes.clear();
        if (!m_announcement.showDialogIfNeed(&m_flag))
            return QStringLiteral("not asked");
        if (!waitFor([&] { return !m_outcomes.isEmpty(); }))
            return QStringLiteral("no outcome");
        return m_outcomes.join(u',');
    }

    WebFontTestServer m_server;
    GXUpgradeAnnouncement m_announcement;
    QStringList m_outcomes;
    qint64 m_flag = 0;
};

struct AnnouncementFlagAnswerCase
{
    int status;
    QByteArray body;
    const char* page; // empty: nothing announced
};

} // namespace

TEST(GXUpgradeAnnouncementAnswer, OnlyAShortHttpsAddressIsAnnounced)
{
    const AnnouncementFlagAnswerCase cases[] = {
        {200, "https://example.org/new.html", "https://example.org/new.html"},
        {200, "  https://example.org/new.html\r\n", "https://example.org/new.html"},
        {302, "https://example.org/new.html", "https://example.org/new.html"},
        {399, "https://example.org/a", "https://example.org/a"},
        {400, "https://example.org/a", ""},
        {404, "https://example.org/a", ""},
        {200, "", ""},
        {200, "http://example.org/new.html", ""},
        {200, "javascript:alert(1)", ""},
        {200, "https:///nohost", ""},
        {200, "https://example.org/a https://example.org/b", ""},
        {200, "https://user@example.org/a", ""},
        {200, "https://example.org/" + QByteArray(5000, 'a'), ""},
    };
    for (const AnnouncementFlagAnswerCase& c : cases) {
        const std::optional<QUrl> page = GXUpgradeAnnouncement::announcedPage(c.status, c.body);
        EXPECT_EQ(page ? page->toString() : QString(), QString::fromLatin1(c.page)) << c.status << " " << c.body.left(40).constData();
    }
}

TEST_F(GXUpgradeAnnouncementTest, AnnouncesThePageOnceAndSetsTheFlag)
{
    m_server.setRoute(kAnnouncementFlagPath, {200, m_server.url(QStringLiteral("/new.html")).toUtf8(), "text/plain"});
    EXPECT_EQ(ask(), m_server.url(QStringLiteral("/new.html")));
    EXPECT_EQ(m_flag, 1);
    // With the flag set nothing is asked.
    EXPECT_EQ(ask(), QStringLiteral("not asked"));
    EXPECT_EQ(m_server.requestCount(kAnnouncementFlagPath), 1);
    // Nor while the user said "Don't show again".
    m_flag = 0;
    GXEnvironment::setShowUpgradeAnnouncementDialog(false);
    EXPECT_EQ(ask(), QStringLiteral("not asked"));
    EXPECT_EQ(m_server.requestCount(kAnnouncementFlagPath), 1);
}

TEST_F(GXUpgradeAnnouncementTest, AnHttpBodyA404AndASilentServerAnnounceNothing)
{
    m_server.setRoute(kAnnouncementFlagPath, {200, "http://example.org/new.html", "text/plain"});
    EXPECT_EQ(ask(), QStringLiteral("nothing"));
    m_server.setRoute(kAnnouncementFlagPath, {404, m_server.url(QStringLiteral("/new.html")).toUtf8(), "text/plain"});
    EXPECT_EQ(ask(), QStringLiteral("nothing"));
    m_server.setRoute(kAnnouncementFlagPath, {200, QByteArray(20000, 'h'), "text/plain"});
    EXPECT_EQ(ask(), QStringLiteral("nothing"));
    // A server that never answers: the one-second time-out ends the question.
    WebFontTestServer::Route held;
    held.hold = true;
    m_server.setRoute(kAnnouncementFlagPath, held);
    EXPECT_EQ(ask(), QStringLiteral("nothing"));
    EXPECT_FALSE(m_announcement.isAsking());
    EXPECT_EQ(m_flag, 0);
    // Without a flag page, or an http one, nothing is asked.
    defaults().setObject(QStringLiteral("http://example.org/flag"), GXUpgradeAnnouncement::flagPageKey);
    EXPECT_EQ(ask(), QStringLiteral("not asked"));
}

TEST_F(GXUpgradeAnnouncementTest, ThePageLoadsWithinItsLimit)
{
    m_server.setRoute(QStringLiteral("/new.html"), {200, "<h1>New</h1>", "text/html"});
    m_server.setRoute(QStringLiteral("/big.html"),
                      {200, QByteArray(GXUpgradeAnnouncement::kMaxPageBytes + 10, 'x'), "text/html"});
    QStringList results;
    QObject::connect(&m_announcement, &GXUpgradeAnnouncement::pageLoaded,
                     [&](const QByteArray& html) { results.append(QString::fromUtf8(html)); });
    QObject::connect(&m_announcement, &GXUpgradeAnnouncement::pageFailed,
                     [&](const QString&) { results.append(QStringLiteral("failed")); });
    m_announcement.loadPage(QUrl(m_server.url(QStringLiteral("/new.html"))));
    ASSERT_TRUE(waitFor([&] { return results.size() == 1; }));
    EXPECT_EQ(results.first(), QStringLiteral("<h1>New</h1>"));
    m_announcement.loadPage(QUrl(m_server.url(QStringLiteral("/big.html"))));
    ASSERT_TRUE(waitFor([&] { return results.size() == 2; }));
    EXPECT_EQ(results.last(), QStringLiteral("failed"));
}
