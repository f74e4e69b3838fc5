/*
 * Checks the news window, its request form, the prompts that open them and two pure helpers for
 * addresses and answers. The fixture points the user defaults at a local HTTPS server, so what the
 * window fetches or posts can be read back from the server's recorded requests. Tests that use
 * their own news window call trust() before it loads anything, then drive it through its public
 * methods as a user would. Loading and posting are asynchronous, so steps wait on a condition
 * before they look at results. Outcomes are read from callbacks, widget states, stored defaults
 * and request counts.
 */
#include "Sources/Window/Gallery/GXNewsWindowController.h"

#include "Sources/Core3/Gallery/GXTemplateIdentifiers.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXRequestSetForm.h"
#include "Sources/Environment/GXUpgradeAnnouncement.h"
#include "Sources/Window/Gallery/GXGalleryNewsPrompts.h"
#include "Sources/Window/Gallery/GXTemplatesBrowserController.h"
#include "Tests/Support/TLSTestServer.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>

#include <gtest/gtest.h>

using tlstest::waitFor;

namespace {

// A small HTTPS server on 127.0.0.1 for the news window: fixed answers by
// path, requests recorded with their bodies, a certificate only the test
// trusts.
class NewsTestServer : public tlstest::RoutedTLSTestServer
{
public:
    NewsTestServer() : RoutedTLSTestServer({.maxBufferedBytes = 128 * 1024}) {}
};

// The "Second" link in kPage uses this same path with another query, so requestCount() on it
// counts the first load and the followed link together.
const QString kNewsPagePath = QStringLiteral("/appsupport/sets-announcement/index.php");
const QString kNewsRequestPath = QStringLiteral("/support/request_set.php");

// The news window of the running application against a small HTTPS server
// of the test's own: the announcement page and the request endpoint.
class GXNewsWindowTest : public WindowRoadTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs before the defaults are written. A failed assertion in SetUp()
        // keeps the test body from running, so no test works against a dead server.
        WindowRoadTest::SetUp();
        ASSERT_TRUE(server.isListening());
        // The page setting takes the server's bare address, and requests still arrive at
        // kNewsPagePath. The form setting takes the full address of its endpoint.
        GXWorkspace::userDefaults().setObject(server.url(QString()), QStringLiteral("GXMakerWebSiteURL"));
        GXWorkspace::userDefaults().setObject(server.url(kNewsRequestPath), GXRequestSetForm::requestAddressKey);
        server.setRoute(kNewsPagePath, {200, kPage, "text/html"});
        server.setRoute(kNewsRequestPath, {200, "ok", "text/plain"});
    }

    // Call this before the first load or post. The page loader and the form each hold their own
    // TLS configuration, and without the server's client configuration neither would accept its
    // certificate. The timeout bounds a post to 5 seconds.
    void trust(GXNewsWindowController& news)
    {
        news.announcement().setSslConfiguration(server.clientConfiguration());
        news.requestForm().setSslConfiguration(server.clientConfiguration());
        news.requestForm().setTimeoutMilliseconds(5000);
    }

    // Writes a small document to disk and opens that file, which gives a real document window to
    // show the news over. Callers check the result for null before they use it.
    GXWindowController* openNewsDocument(GXApplicationUI& ui)
    {
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(QSizeF(120, 90));
        return open(ui, save(design, QStringLiteral("News.gyx4")));
    }

    // The index of the first link whose address contains the text.
    static qsizetype linkNamed(const GXNewsWindowController& news, const QString& part)
    {
        // The position in pageLinks() is the number that linkAddress() puts into a click. The
        // first match wins, so the text must single out one link. Look the index up again after a
        // page load, since the list belongs to the page now shown.
        for (qsizetype i = 0; i < news.pageLinks().size(); ++i) {
            if (news.pageLinks().at(i).href.contains(part))
                return i;
        }
        // Clicking linkAddress(-1) means clicking "gxlink:-1", an address without a link behind
        // it.
        return -1;
    }
    // Index 2 becomes "gxlink:2", the form in which linkClicked() is given a link of the page.
    static QUrl linkAddress(qsizetype index) { return QUrl(QStringLiteral("gxlink:%1").arg(index)); }

    // Splits at "&" before decoding, so an encoded "%26" inside a value does not cut it in two:
    // "comment=a%26b" gives "a&b". A plain "+" stays a plus sign, so spaces have to arrive as
    // "%20" to compare equal. Names are taken undecoded, and a repeated name keeps its last value.
    static QMap<QString, QString> formFields(const QByteArray& body)
    {
        QMap<QString, QString> fields;
        for (const QByteArray& pair : body.split('&')) {
            const qsizetype equals = pair.indexOf('=');
            fields.insert(QString::fromUtf8(pair.left(equals)),
                          QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(equals + 1))));
        }
        return fields;
    }

    // Each link's parent element decides its treatment: an id, a "destination" attribute in three
    // spellings of case, or neither. The three external links differ in scheme (https, javascript,
    // file), and the plain paragraph mixes a fragment, an http address and a path back to this
    // same page.
    static inline const QByteArray kPage =
        "<html><body><h1>New design sets</h1>"
        "<div id=\"DesignSet.Neon\"><a href=\"sets/neon\">Neon</a></div>"
        "<p destination=\"External\"><a href=\"https://example.org/shop\">Shop</a></p>"
        "<p destination=\"EXTERNAL\"><a href=\"javascript:alert(1)\">Script</a></p>"
        "<p destination=\"external\"><a href=\"file:///etc/passwd\">File</a></p>"
        "<p><a href=\"#top\">Top</a> <a href=\"http://example.org/plain\">Plain</a>"
        " <a href=\"/appsupport/sets-announcement/index.php?v=second\">Second</a></p>"
        "</body></html>";

    // A new fixture is built for each test, so recorded requests and counts start empty. As a
    // member, the server also outlives the windows that the test bodies create.
    NewsTestServer server;
};

} // namespace

TEST(GXRequestSetFormEmail, IsCheckedPartByPart)
{
    const struct
    {
        const char* text;
        bool valid;
    } cases[] = {
        {"anna@example.org", true},
        {"a@b@example.co.uk", true},   // two "@" with non-empty parts, a dotted domain
        {"anna.b+tag@mail.example.org", true},
        {"anna.example.org", false},   // no "@"
        {"@example.org", false},       // empty name
        {"anna@example", false},       // one label after the last "@"
        {"anna@example..org", false},  // an empty label
        {"anna@example.org.", false},  // an empty last label
        {"an na@example.org", false},  // a space
        {"anna@exa\tmple.org", false}, // a tab
        {"anna@@example.org", false},
        {"", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(GXRequestSetForm::isValidEmail(QString::fromUtf8(row.text)), row.valid);
    }
    // The address has the right shape by itself; the empty second argument is what makes the check
    // fail.
    EXPECT_FALSE(GXRequestSetForm::validateEmailString(QStringLiteral("a@b.c"), {}));
}

// Case is ignored but white space is not, so "OK" counts and "ok" with a line break does not. The
// status is checked as well: 201 counts, while 302, 500 and 0 fail even with the right body.
TEST(GXRequestSetFormAnswer, OnlyATwoHundredOkIsReceived)
{
    const struct
    {
        int status;
        const char* body;
        bool received;
    } cases[] = {
        {200, "ok", true}, {200, "OK", true},   {201, "Ok", true},  {200, "ok\n", false}, {200, " ok", false},
        {200, "", false},  {500, "ok", false},  {302, "ok", false}, {0, "ok", false},      {200, "okay", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.body);
        // Several rows share the body "ok", so the trace alone would not name the failing row; the
        // status is added to the message.
        EXPECT_EQ(GXRequestSetForm::isReceivedAnswer(row.status, row.body), row.received) << row.status;
    }
}

// The sign-up is offered with the fifth announcement, the counter starting
// again; once an address was stored (also an empty one) never again.
TEST_F(GXNewsWindowTest, ShowCountsOneToFourThenTheFormAndZero)
{
    GXApplicationUI ui;
    GXWindowController* window = openNewsDocument(ui);
    ASSERT_NE(window, nullptr);
    GXNewsWindowController news;
    trust(news);
    // The three lists run in parallel with one entry per showing, so entry 4 of each describes the
    // fifth showing.
    QList<int> responses;
    QList<qint64> counts;
    QList<bool> forms;
    // Six rounds cover the whole cycle and its restart: the counter reads 1, 2, 3, 4, then 0
    // together with the form, then 1 without it.
    for (int showing = 0; showing < 6; ++showing) {
        news.requestShowNewsDialogModalForWindow(window, true, true, QStringLiteral("11"),
                                                 [&](int response) { responses << response; });
        ASSERT_TRUE(waitFor([&] { return news.isVisible(); })) << showing;
        EXPECT_EQ(news.modalWindow(), window);
        counts << GXWorkspace::userDefaults().integerForKey(GXNewsWindowController::GXNewsDialogShowCount);
        forms << news.isSubscribeFormActivated();
        // Ends the showing with response 0, so the next round waits for a new showing and not for
        // the one still open.
        news.reject();
    }
    EXPECT_EQ(counts, QList<qint64>({1, 2, 3, 4, 0, 1}));
    EXPECT_EQ(forms, QList<bool>({false, false, false, false, true, false}));
    EXPECT_EQ(responses, QList<int>({0, 0, 0, 0, 0, 0}));
    // The page was asked for the version as the query "v".
    EXPECT_EQ(server.requests().last().query, QStringLiteral("v=11"));

    // The close button stores the field, here empty: no offer any more.
    GXWorkspace::userDefaults().setInteger(7, GXNewsWindowController::GXNewsDialogShowCount);
    news.requestShowNewsDialogModalForWindow(window, true, true, QStringLiteral("11"), [&](int r) { responses << r; });
    ASSERT_TRUE(waitFor([&] { return news.isVisible(); }));
    EXPECT_TRUE(news.isSubscribeFormActivated());
    news.closeButton();
    EXPECT_EQ(responses.last(), GXNewsWindowController::kResponseClose);
    // Tests that the key exists, not what it holds: the field was left empty, and an empty address
    // must count as an answer too.
    EXPECT_TRUE(GXWorkspace::userDefaults().objectForKey(GXNewsWindowController::GXNewsDialogRequestUserEmail).isValid());
    news.requestShowNewsDialogModalForWindow(window, true, true, QStringLiteral("11"), [&](int r) { responses << r; });
    ASSERT_TRUE(waitFor([&] { return news.isVisible(); }));
    EXPECT_FALSE(news.isSubscribeFormActivated());
    // Counting goes on after the offer has ended. The form's showing set the counter to 0, and
    // this one makes it 1.
    EXPECT_EQ(GXWorkspace::userDefaults().integerForKey(GXNewsWindowController::GXNewsDialogShowCount), 1);
    news.reject();

    // A page that does not load shows nothing and never answers; a window
    // that does not allow the news window gets nothing either.
    server.setRoute(kNewsPagePath, {404, "gone", "text/plain"});
    bool answered = false;
    bool shown = false;
    // pageShown is also emitted when the load fails, which gives the test something to wait for
    // although no window appears.
    QObject::connect(&news, &GXNewsWindowController::pageShown, [&] { shown = true; });
    news.requestShowNewsDialogModalForWindow(window, true, false, QStringLiteral("11"), [&](int) { answered = true; });
    ASSERT_TRUE(waitFor([&] { return shown; }));
    EXPECT_FALSE(news.isVisible());
    // The callback is dropped and not called, so nothing from this request can answer a later one.
    EXPECT_FALSE(news.hasCallback());
    // An ordinary widget is turned down at once, so the callback can be checked without waiting.
    // The check of "answered" below covers both requests.
    QWidget plain;
    news.requestShowNewsDialogModalForWindow(&plain, true, false, QStringLiteral("11"), [&](int) { answered = true; });
    EXPECT_FALSE(news.hasCallback());
    EXPECT_FALSE(answered);
    window->close();
}

TEST_F(GXNewsWindowTest, PageLinksFollowTheirParentsRules)
{
    GXApplicationUI ui;
    GXWindowController* window = openNewsDocument(ui);
    ASSERT_NE(window, nullptr);
    GXNewsWindowController news;
    trust(news);
    QList<QUrl> opened;
    // Stands in for the system browser: addresses are recorded and reported as opened, so the test
    // starts no real browser.
    news.setURLOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    QList<int> responses;
    news.requestShowNewsDialogModalForWindow(window, true, false, QStringLiteral("11"), [&](int r) { responses << r; });
    ASSERT_TRUE(waitFor([&] { return news.isVisible(); }));
    EXPECT_TRUE(news.newsWebView()->toPlainText().contains(QStringLiteral("New design sets")));

    // "destination" external, any case: the browser, web addresses only.
    news.linkClicked(linkAddress(linkNamed(news, QStringLiteral("shop"))));
    news.linkClicked(linkAddress(linkNamed(news, QStringLiteral("javascript"))));
    news.linkClicked(linkAddress(linkNamed(news, QStringLiteral("passwd"))));
    // Three clicks on external links leave one entry; the javascript and file addresses never
    // reach the opener.
    EXPECT_EQ(opened, QList<QUrl>({QUrl(QStringLiteral("https://example.org/shop"))}));
    // Other links stay in the window, https only; an unknown address does nothing.
    const int pages = server.requestCount(kNewsPagePath);
    // The http link, an address that is no "gxlink" and the fragment must not fetch the page. With
    // four clicks, the count may therefore rise by exactly one, for "second".
    news.linkClicked(linkAddress(linkNamed(news, QStringLiteral("plain"))));
    news.linkClicked(QUrl(QStringLiteral("https://example.org/elsewhere")));
    news.linkClicked(linkAddress(linkNamed(news, QStringLiteral("#top"))));
    news.linkClicked(linkAddress(linkNamed(news, QStringLiteral("second"))));
    ASSERT_TRUE(waitFor([&] { return server.requestCount(kNewsPagePath) == pages + 1; }));
    EXPECT_EQ(server.requests().last().query, QStringLiteral("v=second"));
    // The server counts a request before the window has dealt with the answer. The next clicks
    // need a filled link list, so wait for a known link.
    ASSERT_TRUE(waitFor([&] { return linkNamed(news, QStringLiteral("shop")) >= 0; }));
    EXPECT_TRUE(news.isVisible());
    EXPECT_TRUE(responses.isEmpty());
    EXPECT_EQ(opened.size(), 1);

    // A parent with an id ends the window with the id, lower-cased.
    news.linkClicked(linkAddress(linkNamed(news, QStringLiteral("sets/neon"))));
    EXPECT_FALSE(news.isVisible());
    // One entry in the list means that following a link inside the window neither answered nor
    // lost the callback.
    EXPECT_EQ(responses, QList<int>{GXNewsWindowController::kResponseSetClicked});
    EXPECT_EQ(news.actionExternalRefId(), QStringLiteral("designset.neon"));
    window->close();
}

// The form: the submit button's rule, the answers that count, the fields
// as the endpoint receives them and the sign-up only when ticked.
TEST_F(GXNewsWindowTest, TheFormIsPostedAndOnlyOkCounts)
{
    GXApplicationUI ui;
    GXWindowController* window = openNewsDocument(ui);
    ASSERT_NE(window, nullptr);
    GXNewsWindowController news;
    trust(news);
    // With false as the second argument the "do not disturb" check box stays hidden. The
    // document's prompt further down shows the form with it.
    ASSERT_TRUE(news.showRequestSetSheetModalForWindow(window, false));
    EXPECT_TRUE(news.isVisible());
    EXPECT_FALSE(news.disturbCheckBox()->isVisibleTo(&news));
    EXPECT_FALSE(news.requestSetButton()->isVisibleTo(&news));
    EXPECT_TRUE(news.isSubscribeFormActivated());
    // Submitting needs the agreement plus either a comment or a valid address. A comment without
    // the tick is not enough; with the tick it is. Once the comment is cleared, "anna@example"
    // disables the button and a full address enables it again.
    EXPECT_FALSE(news.submitButton()->isEnabled());
    news.commentTextField()->setText(QStringLiteral("Neon & chrome = 2+2"));
    EXPECT_FALSE(news.submitButton()->isEnabled());
    // While the button is disabled its tool tip has a text.
    EXPECT_FALSE(news.submitButton()->toolTip().isEmpty());
    news.agreeCheckBox()->setChecked(true);
    EXPECT_TRUE(news.submitButton()->isEnabled());
    news.commentTextField()->clear();
    news.emailTextField()->setText(QStringLiteral("anna@example"));
    EXPECT_FALSE(news.submitButton()->isEnabled());
    news.emailTextField()->setText(QStringLiteral("anna+news@example.org"));
    EXPECT_TRUE(news.submitButton()->isEnabled());
    // The text contains "&", "=" and "+", which have a meaning of their own in a form body, so it
    // comes back intact only if the value is encoded.
    news.commentTextField()->setText(QStringLiteral("Neon & chrome = 2+2"));

    const struct
    {
        int status;
        QByteArray body;
        bool received;
    } answers[] = {{200, "ok\n", false}, {500, "ok", false}, {200, "OK", true}};
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.body.toStdString());
        server.setRoute(kNewsRequestPath, {answer.status, answer.body, "text/plain"});
        const int before = server.requestCount(kNewsRequestPath);
        news.requestSubmitButton();
        // The state is set before requestSubmitButton() returns, which is why the second call
        // straight after it can be ignored.
        EXPECT_TRUE(news.stateRequestInProgress());
        news.requestSubmitButton(); // while one runs, nothing more is sent
        ASSERT_TRUE(waitFor([&] { return !news.stateRequestInProgress(); }));
        EXPECT_EQ(server.requestCount(kNewsRequestPath), before + 1);
        // The error view and the done view exclude each other. isVisibleTo() asks about the view's
        // own state inside the window.
        EXPECT_EQ(news.errorContentView()->isVisibleTo(&news), !answer.received);
        EXPECT_EQ(news.requestDoneView()->isVisibleTo(&news), answer.received);
    }
    const NewsTestServer::Request& sent = server.requests().last();
    EXPECT_EQ(sent.method, "POST");
    const QMap<QString, QString> fields = formFields(sent.body);
    // QMap returns its keys sorted, so this compares the set of fields and not the order in which
    // they were sent.
    EXPECT_EQ(fields.keys(), QStringList({"build", "comment", "email", "from", "signup"}));
    EXPECT_EQ(fields.value("comment"), QStringLiteral("Neon & chrome = 2+2"));
    EXPECT_EQ(fields.value("email"), QStringLiteral("anna+news@example.org"));
    EXPECT_EQ(fields.value("from"), QStringLiteral("mvl"));
    EXPECT_EQ(fields.value("build"), GXEnvironment::bundleVersion());
    // A valid address alone does not sign anyone up; the box was not ticked.
    EXPECT_EQ(fields.value("signup"), QStringLiteral("0"));
    // This is the key that ends the sign-up offer in the announcement, so a posted request ends it
    // too.
    EXPECT_EQ(GXWorkspace::userDefaults().stringForKey(GXNewsWindowController::GXNewsDialogRequestUserEmail),
              QStringLiteral("anna+news@example.org"));
    EXPECT_TRUE(news.successTextField()->text().contains(QStringLiteral("Thank you")));
    news.successOKButton()->click();
    EXPECT_FALSE(news.isVisible());

    // Ticked, the sign-up goes with a valid address, never without one.
    for (const char* email : {"anna@example.org", "not an address"}) {
        // The endpoint still answers 200 "OK" from the last row above. Every field is filled again
        // for each showing.
        ASSERT_TRUE(news.showRequestSetSheetModalForWindow(window, true));
        news.agreeCheckBox()->setChecked(true);
        news.subscribeCheckBox()->setChecked(true);
        news.emailTextField()->setText(QString::fromUtf8(email));
        news.commentTextField()->setText(QStringLiteral("More"));
        news.requestSubmitButton();
        ASSERT_TRUE(waitFor([&] { return !news.stateRequestInProgress(); }));
        const QMap<QString, QString> signup = formFields(server.requests().last().body);
        EXPECT_EQ(signup.value("signup"), QLatin1String(strchr(email, ' ') ? "0" : "1")) << email;
        EXPECT_EQ(signup.value("email"), QLatin1String(strchr(email, ' ') ? "" : email));
        news.closeButton();
    }

    // Without an https endpoint nothing is sent.
    GXWorkspace::userDefaults().setObject(QStringLiteral("http://127.0.0.1/form"), GXRequestSetForm::requestAddressKey);
    ASSERT_TRUE(news.showRequestSetSheetModalForWindow(window, true));
    news.agreeCheckBox()->setChecked(true);
    news.commentTextField()->setText(QStringLiteral("More"));
    const int before = server.requestCount(kNewsRequestPath);
    news.requestSubmitButton();
    // The refusal is immediate: no request is started, and the error view is already up when the
    // call returns.
    EXPECT_FALSE(news.stateRequestInProgress());
    EXPECT_TRUE(news.errorContentView()->isVisibleTo(&news));
    // Gives a request sent by mistake time to arrive before the counts are compared.
    tlstest::spinEvents(50);
    EXPECT_EQ(server.requestCount(kNewsRequestPath), before);
    news.closeButton();
    // Without a window to show over, the call reports false.
    EXPECT_FALSE(news.showRequestSetSheetModalForWindow(nullptr, true));
    window->close();
}

// The menu command and the prompt after saves reach the one news window of
// the application over the main window, with and without the check box.
TEST_F(GXNewsWindowTest, TheMenuCommandAndTheDocumentsPromptOpenTheForm)
{
    GXApplicationUI ui;
    GXWindowController* window = openNewsDocument(ui);
    ASSERT_NE(window, nullptr);
    // The application's main window follows activation, so wait until it names this window before
    // the command is triggered.
    window->activateWindow();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(waitFor([&] { return ui.mainWindow() == window; }));
    // This is the shared instance, not one owned by the test, so each part closes it before going
    // on.
    GXNewsWindowController* news = GXNewsWindowController::sharedNewsWindowController();
    auto* request = window->menuBar()->findChild<QAction*>(QStringLiteral("requestDesignSetAction"));
    ASSERT_NE(request, nullptr);
    request->trigger();
    EXPECT_TRUE(news->isVisible());
    EXPECT_EQ(news->modalWindow(), window);
    EXPECT_FALSE(news->disturbCheckBox()->isVisibleTo(news));
    news->closeButton();
    EXPECT_FALSE(news->isVisible());

    GX3Document* document = window->document();
    ASSERT_NE(document, nullptr);
    // The document reaches the news window through its gallery pointer; the prompt below depends
    // on that link.
    EXPECT_EQ(document->designGallery(), news);
    document->showRequestSetDialog();
    EXPECT_TRUE(news->isVisible());
    EXPECT_TRUE(news->disturbCheckBox()->isVisibleTo(news));
    news->disturbCheckBox()->setChecked(true);
    EXPECT_TRUE(news->isNoDisturbState());
    // Ticking the box changes the window's state, and the stored default is read after closing,
    // the point by which the choice must have been saved.
    news->closeButton();
    EXPECT_TRUE(GXWorkspace::userDefaults().boolForKey(GXNewsWindowController::SubscribeFormNoDisturb));
    window->close();
}

// A design set clicked in the news page brings the gallery forward on the
// Online Store; "Don't show this message" silences the data version.
TEST_F(GXNewsWindowTest, TheGallerysPromptOpensTheClickedSet)
{
    // Answers at once and in the same call, so the delay before the prompt comes from the prompts
    // and not from the catalog. It knows one set, the one behind the page's "DesignSet.Neon" id.
    struct NewsTestCatalog : GXGalleryVersionCatalog
    {
        void checkDesignCollectionVersionNumber(std::function<void(const std::optional<QString>&)> completion) override
        {
            completion(QStringLiteral("12"));
        }
        void updateDesignCollection(std::function<void()> completion) override { completion(); }
        bool firstLaunch() const override { return false; }
        bool hasSet(const QString& setId) const override
        {
            return setId == GXTemplateIdentifiers::folder2setID(QStringLiteral("neon"));
        }
    } catalog;
    GXApplicationUI ui;
    GXTemplatesBrowserController* gallery = ui.designGallery();
    ASSERT_NE(gallery, nullptr);
    gallery->resize(1000, 700);
    gallery->showDialog();
    GXNewsWindowController news;
    trust(news);
    int refreshes = 0;
    // The last argument supplies a document window and here returns none; the visible gallery is
    // the window that the news shows over. Declared last, the prompts are destroyed before the
    // catalog, gallery and news window they were given.
    GXGalleryNewsPrompts prompts(*gallery, gallery, catalog, [&] { ++refreshes; }, [] { return nullptr; });
    prompts.setNewsWindow(&news);
    GXWorkspace::userDefaults().setDouble(12, QStringLiteral("CurrentGalleryVersion"));
    GXWorkspace::userDefaults().setBool(true, QStringLiteral("AIServerChanged"));
    GXWorkspace::userDefaults().setInteger(400, QStringLiteral("GXRecentCatalogKind"));
    prompts.checkVersionsUpdate();
    // The prompt comes 5 s after the answer.
    ASSERT_TRUE(waitFor([&] { return news.isVisible(); }, 15000));
    EXPECT_EQ(news.modalWindow(), gallery);
    // The page is asked for 11 although the catalog reports 12, and the version silenced below is
    // 12. Keep the two numbers apart.
    EXPECT_EQ(server.requests().last().query, QStringLiteral("v=11"));
    EXPECT_TRUE(news.disturbCheckBox()->isVisibleTo(&news));
    news.disturbCheckBox()->setChecked(true);
    // Moves the gallery to another tab first, so that finding the Online Store selected afterwards
    // proves that the click switched it.
    gallery->changeCatalogKindWithTag(GXTemplatesBrowserController::kKindRecent);
    news.linkClicked(linkAddress(linkNamed(news, QStringLiteral("sets/neon"))));
    EXPECT_FALSE(news.isVisible());
    // The tick is saved although the window was ended by a link and not by its close button.
    EXPECT_EQ(GXWorkspace::userDefaults().integerForKey(QStringLiteral("LatestNoDisturbDataVersionUpdate")), 12);
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(gallery->isWindowVisible());
    EXPECT_EQ(gallery->selectedTabTag(), GXTemplatesBrowserController::kKindOnlineStore);
    // Once a run: a second check asks nothing.
    const int asked = server.requestCount(kNewsPagePath);
    prompts.checkVersionsUpdate();
    tlstest::spinEvents(100);
    EXPECT_EQ(server.requestCount(kNewsPagePath), asked);
    gallery->close();
}

// The announcement comes by itself, maybe while the user types in a
// document: it shows over the document but leaves it usable and keeps the
// keyboard there. The form the user asks for is modal and takes the keyboard.
TEST_F(GXNewsWindowTest, TheAnnouncementLeavesTheKeyboardWithTheDocument)
{
    struct NewsTestCatalog : GXGalleryVersionCatalog
    {
        void checkDesignCollectionVersionNumber(std::function<void(const std::optional<QString>&)> completion) override
        {
            completion(QStringLiteral("12"));
        }
        void updateDesignCollection(std::function<void()> completion) override { completion(); }
        bool firstLaunch() const override { return false; }
        bool hasSet(const QString&) const override { return false; }
    } catalog;
    GXApplicationUI ui;
    GXWindowController* window = openNewsDocument(ui);
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == window; }));
    GXTemplatesBrowserController* gallery = ui.designGallery();
    ASSERT_NE(gallery, nullptr);
    // With the gallery hidden, the prompt has to use the document window supplied by the last
    // argument of the prompts.
    ASSERT_FALSE(gallery->isWindowVisible());
    GXNewsWindowController news;
    trust(news);
    GXGalleryNewsPrompts prompts(*gallery, gallery, catalog, [] {}, [window] { return window; });
    prompts.setNewsWindow(&news);
    GXWorkspace::userDefaults().setDouble(12, QStringLiteral("CurrentGalleryVersion"));
    GXWorkspace::userDefaults().setBool(true, QStringLiteral("AIServerChanged"));
    prompts.checkVersionsUpdate();
    ASSERT_TRUE(waitFor([&] { return news.isVisible(); }, 15000));
    EXPECT_EQ(news.modalWindow(), window);
    // Lets pending window events run, so a late change of modality or activation would be seen by
    // the checks below.
    tlstest::spinEvents(100);
    // modalWindow() names the document, yet Qt must know of no modal widget, or the document could
    // not be used while the news is open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(news.testAttribute(Qt::WA_ShowWithoutActivating));
    // The offscreen platform activates every window it shows; a desktop's
    // leaves the keyboard where it was.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        EXPECT_EQ(QApplication::activeWindow(), window);
        EXPECT_FALSE(news.isActiveWindow());
    }
    news.closeButton();
    EXPECT_FALSE(news.isVisible());

    // The same object is now shown the other way, so modality and the attribute must be set for
    // each showing and not once at construction.
    news.showRequestSetSheetModalForWindow(window, false);
    EXPECT_TRUE(news.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), &news);
    EXPECT_FALSE(news.testAttribute(Qt::WA_ShowWithoutActivating));
    news.closeButton();
    window->close();
}
