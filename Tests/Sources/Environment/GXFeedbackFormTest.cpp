/*
 * Checks GXFeedbackForm from its static helpers, which judge an e-mail address and build the
 * request address, up to whole submissions against a local test server. The fixture connects the
 * form to the server and records each finished signal as one text in m_outcomes, either "sent" or
 * the error. submit() answers at once whether a sending has started, while its outcome arrives
 * later through the event loop, so tests set the route first, submit, and then wait for m_outcomes
 * to fill.
 */
#include "Sources/Environment/GXFeedbackForm.h"

#include "Sources/Environment/GXEnvironment.h"

#include "GXWorkspaceFixture.h"
#include "WebFontTestServer.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using webfonttest::WebFontTestServer;
using webfonttest::waitFor;

namespace {

// Only the path is fixed. The server supplies the rest of the address through url(), and the same
// path is used to set its routes.
const QString kFeedbackTestPath = QStringLiteral("/support/register_online.php");

class GXFeedbackFormTest : public GXWorkspaceFixture
{
protected:
    void SetUp() override
    {
        GXWorkspaceFixture::SetUp();
        ASSERT_TRUE(m_server.isListening());
        // The form accepts https addresses only, so it needs the server's matching TLS
        // configuration before it can connect to it.
        m_form.setSslConfiguration(m_server.clientConfiguration());
        // Each signal adds one entry, so the length of the list tells how often the form reported,
        // not just what it said last.
        QObject::connect(&m_form, &GXFeedbackForm::finished, [this](bool sent, const QString& error) {
            m_outcomes.append(sent ? QStringLiteral("sent") : error);
        });
        defaults().setObject(m_server.url(kFeedbackTestPath), GXFeedbackForm::formAddressKey);
    }

    WebFontTestServer m_server;
    GXFeedbackForm m_form;
    QStringList m_outcomes;
};

struct FeedbackEmailCase
{
    const char* address;
    bool valid;
};

} // namespace

TEST(GXFeedbackFormAddressCheck, AcceptsOnlyWholeAddressesWithAKnownLastLabel)
{
    // The whole text must match, so even a trailing line break fails. The last label is checked by
    // name as well as by length: "info" and "museum" pass, while "web" does not although three
    // letters would be long enough.
    const FeedbackEmailCase cases[] = {
        {"anna@example.de", true},
        {"Anna.B-C+tag@mail.Example.COM", true},
        {"x!#$%&'*+/=?^_`{|}~-@a.museum", true},
        {"a@b-c.d.info", true},
        {"a@example", false},           // no dot after the at sign
        {"a@example.c", false},         // a one-letter last label
        {"a..b@example.com", false},    // two dots in a row
        {"a@-example.com", false},      // a label that begins with a hyphen
        {"a@example-.com", false},      // or ends with one
        {"a b@example.com", false},     // a space
        {"a@example.web", false},       // three letters, no known name
        {"", false},
        {"@example.com", false},
        {"a@example.com\n", false},
    };
    for (const FeedbackEmailCase& c : cases)
        EXPECT_EQ(GXFeedbackForm::isValidEmail(QString::fromUtf8(c.address)), c.valid) << c.address;
}

TEST(GXFeedbackFormAddressCheck, TheQueryCarriesEachValueAsOneField)
{
    // The empty name is replaced by "glyphex-user". In the values "&" becomes %26 and "=" becomes
    // %3D, so they cannot split a field, and "+" becomes %2B because many form decoders read a
    // bare plus as a space. The "ü" is written as its two UTF-8 bytes, %C3%BC.
    const QUrl url = GXFeedbackForm::requestUrl(QUrl(QStringLiteral("https://example.org/support/register_online.php")),
                                                QStringLiteral("412"), QString(), QStringLiteral("a+b@example.org"),
                                                QStringLiteral("a&b=c+d?e f ü"));
    EXPECT_EQ(url.toString(QUrl::FullyEncoded),
              QStringLiteral("https://example.org/support/register_online.php?product=GX&version=412&name=glyphex-user"
                             "&email=a%2Bb%40example.org&comments=a%26b%3Dc%2Bd%3Fe%20f%20%C3%BC"));
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("comments"), QUrl::FullyDecoded), QStringLiteral("a&b=c+d?e f ü"));
}

TEST_F(GXFeedbackFormTest, TheAddressIsAnHttpsSetting)
{
    // The address set by the fixture passes, so the refusals below come from the changed setting
    // alone.
    EXPECT_TRUE(GXFeedbackForm::formAddress());
    // Refused in turn are an empty setting, plain http, a file address, a missing host, an address
    // that already has a query, and one with user name and password. The form adds a query of its
    // own to the address.
    for (const QString& bad : {QString(), QStringLiteral("http://example.org/form"), QStringLiteral("file:///etc/passwd"),
                               QStringLiteral("https:///form"), QStringLiteral("https://example.org/form?x=1"),
                               QStringLiteral("https://user:pw@example.org/form")}) {
        defaults().setObject(bad, GXFeedbackForm::formAddressKey);
        EXPECT_FALSE(GXFeedbackForm::formAddress()) << bad.toStdString();
        // submit() depends on the same setting, so it returns false at once instead of failing
        // later through the signal.
        EXPECT_FALSE(m_form.submit(QStringLiteral("A"), QStringLiteral("a@example.org"), QStringLiteral("c")));
    }
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(GXFeedbackFormTest, SendsTheQueryAsTheFormBuildsIt)
{
    m_server.setRoute(kFeedbackTestPath, {200, "thanks", "text/plain"});
    ASSERT_TRUE(m_form.submit(QString(), QStringLiteral("anna@example.org"), QStringLiteral("Great & quick = 1+1?")));
    // One sending at a time.
    EXPECT_FALSE(m_form.submit(QString(), QStringLiteral("anna@example.org"), QStringLiteral("again")));
    ASSERT_TRUE(waitFor([&] { return !m_outcomes.isEmpty(); }));
    EXPECT_EQ(m_outcomes, QStringList{QStringLiteral("sent")});
    // One request shows that the refused second submission was not queued and sent afterwards.
    ASSERT_EQ(m_server.requests().size(), 1);
    const WebFontTestServer::Request& request = m_server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, kFeedbackTestPath);
    const QUrlQuery query(request.query);
    const QList<QPair<QString, QString>> items = query.queryItems(QUrl::FullyDecoded);
    // The items are read by index below, so a wrong count has to stop the test first.
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0], qMakePair(QStringLiteral("product"), QStringLiteral("GX")));
    EXPECT_EQ(items[1], qMakePair(QStringLiteral("version"), GXEnvironment::bundleVersion()));
    EXPECT_EQ(items[2], qMakePair(QStringLiteral("name"), QStringLiteral("glyphex-user")));
    EXPECT_EQ(items[3], qMakePair(QStringLiteral("email"), QStringLiteral("anna@example.org")));
    EXPECT_EQ(items[4], qMakePair(QStringLiteral("comments"), QStringLiteral("Great & quick = 1+1?")));
}

TEST_F(GXFeedbackFormTest, AServerErrorAndAHeldAnswerFail)
{
    m_server.setRoute(kFeedbackTestPath, {500, "broken", "text/plain"});
    ASSERT_TRUE(m_form.submit(QStringLiteral("A"), QStringLiteral("a@example.org"), QStringLiteral("c")));
    ASSERT_TRUE(waitFor([&] { return !m_outcomes.isEmpty(); }));
    ASSERT_EQ(m_outcomes.size(), 1);
    // The status code must appear in the error text, so a server's failure can be told from other
    // errors.
    EXPECT_TRUE(m_outcomes.first().contains(QStringLiteral("500")));
    EXPECT_FALSE(m_form.isSending());

    WebFontTestServer::Route held;
    // A held request gets no answer, so only the form's own timeout can end this sending. It is
    // cut to 300 milliseconds to keep the test short.
    held.hold = true;
    m_server.setRoute(kFeedbackTestPath, held);
    m_form.setTimeoutMilliseconds(300);
    // The failure recorded above would satisfy the next waitFor() immediately, before the new
    // sending had ended.
    m_outcomes.clear();
    ASSERT_TRUE(m_form.submit(QStringLiteral("A"), QStringLiteral("a@example.org"), QStringLiteral("c")));
    ASSERT_TRUE(waitFor([&] { return !m_outcomes.isEmpty(); }));
    ASSERT_EQ(m_outcomes.size(), 1);
    EXPECT_NE(m_outcomes.first(), QStringLiteral("sent"));
    EXPECT_FALSE(m_form.isSending());

    // A sending stopped by the user reports nothing.
    m_outcomes.clear();
    // The route is still held and the longer timeout is back, so cancel() is what ends this
    // sending.
    m_form.setTimeoutMilliseconds(GXFeedbackForm::kDefaultTimeoutMilliseconds);
    ASSERT_TRUE(m_form.submit(QStringLiteral("A"), QStringLiteral("a@example.org"), QStringLiteral("c")));
    m_form.cancel();
    // Events are run for a while so that a late finished signal would have time to arrive and be
    // recorded.
    webfonttest::spinEvents(100);
    EXPECT_TRUE(m_outcomes.isEmpty());
    EXPECT_FALSE(m_form.isSending());
}
