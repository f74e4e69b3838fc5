/*
 * Exercises the client of the image service against a local fake server that records requests and
 * plays back queued answers. A request goes to /serve; a 408 answer carrying an id leads to polls
 * of /result until another answer arrives, and the caller then hears either a result or an error.
 * Dropping or failing a running request also sends /cancel. The answers arrive through the event
 * loop, so the tests wait on conditions and use fixed spins to show that nothing further happens.
 */
#include "Sources/Core3/AI/GXAIStore.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/AI/GXAIServiceMessages.h"
#include "Tests/Support/FakeAIService.h"

#include <QImage>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using fakeaiservice::FakeAIService;

namespace {

const QString kAIStoreTestToken = QStringLiteral("test-token-7c1f");

// What one request delivered.
struct AIStoreTestOutcome
{
    // These are counts and not flags, so that a callback made twice shows up as 2.
    int results = 0;
    int errors = 0;
    QVariantMap dictionary;
    bool done() const { return results + errors > 0; }
};

class GXAIStoreTest : public ::testing::Test
{
protected:
    // The server must be listening before the store is made, because the store's base URL is taken
    // from it.
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_TRUE(m_service.listen());
        m_defaults = std::make_unique<UserDefaults>(m_folder.filePath(QStringLiteral("defaults.ini")));
        m_store = makeStore(kAIStoreTestToken);
    }

    // The SSL configuration makes this store accept the fake server's certificate; a store built
    // without it fails the handshake. The 30 ms poll interval keeps the polling tests short.
    std::unique_ptr<GXAIStore> makeStore(const QString& token)
    {
        GXAIServiceSettings settings;
        settings.baseURL = QUrl(m_service.baseURL());
        settings.accessToken = token;
        auto store = std::make_unique<GXAIStore>(settings, *m_defaults, m_folder.filePath(QStringLiteral("AI Styles")));
        store->setSslConfiguration(m_service.clientConfiguration());
        store->setPollInterval(30);
        store->setTransferTimeout(3000);
        return store;
    }

    // The callbacks hold a reference to the outcome, so it must outlive the request or the store.
    // A request refused at once has already filled it when this returns with a null id.
    QString send(AIStoreTestOutcome& outcome, QObject* context = nullptr)
    {
        return m_store->serveData(
            {{QStringLiteral("prompt"), QStringLiteral("stone")}, {QStringLiteral("guidance_scale"), 7.5}}, context,
            [&outcome](const QVariantMap& d) { ++outcome.results, outcome.dictionary = d; },
            [&outcome](const QVariantMap& d) { ++outcome.errors, outcome.dictionary = d; });
    }

    static QImage aiStoreTestPicture(int width, int height)
    {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        return picture;
    }

    // The store is declared last and therefore destroyed first, while the defaults and the server
    // it uses still exist.
    QTemporaryDir m_folder;
    FakeAIService m_service{kAIStoreTestToken};
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<GXAIStore> m_store;
};

} // namespace

TEST_F(GXAIStoreTest, WithoutATokenNothingIsSent)
{
    m_store->setAccessToken(QString());
    AIStoreTestOutcome outcome;
    EXPECT_TRUE(send(outcome).isNull());
    EXPECT_EQ(outcome.errors, 1) << "called before serveData returns";
    EXPECT_EQ(outcome.dictionary, (QVariantMap{{QStringLiteral("detail"), QStringLiteral("No access token available.")}}));
    EXPECT_FALSE(m_store->cancel(QStringLiteral("X")).isOk());
    // Gives a request that was sent by mistake time to reach the server before the list is
    // checked.
    webfonttest::spinEvents(50);
    EXPECT_TRUE(m_service.requests().isEmpty());
}

TEST_F(GXAIStoreTest, ARequestThatCannotBeWrittenAsJSONIsRefused)
{
    AIStoreTestOutcome outcome;
    // JSON has no form for infinity, so the request is refused on the spot: the id is null and the
    // error has been delivered without any event being processed.
    const QString id = m_store->serveData({{QStringLiteral("x"), std::numeric_limits<double>::infinity()}}, nullptr,
                                          {}, [&](const QVariantMap& d) { ++outcome.errors, outcome.dictionary = d; });
    EXPECT_TRUE(id.isNull());
    EXPECT_TRUE(outcome.dictionary.value(QStringLiteral("detail")).toString().startsWith(QStringLiteral("Request error occured: ")));
}

TEST_F(GXAIStoreTest, PollsCarryTheServiceIdUntilTheResult)
{
    const QByteArray png = FakeAIService::pngDataURL(aiStoreTestPicture(40, 30));
    // Queues one 408 for /serve and two for /result. The 200 queued next answers the third poll,
    // so one send leads to three polls.
    for (int i = 0; i < 3; ++i)
        m_service.queue(i == 0 ? QStringLiteral("/serve") : QStringLiteral("/result"),
                        {408, FakeAIService::json({{QStringLiteral("request_id"), QStringLiteral("a7z")}})});
    m_service.queue(QStringLiteral("/result"),
                    {200, FakeAIService::json({{QStringLiteral("output"),
                                                QJsonArray{QString::fromLatin1(png), QStringLiteral("no comma")}},
                                               {QStringLiteral("log"), QStringLiteral("seed: 4242")}})});
    AIStoreTestOutcome outcome;
    const QString id = send(outcome);
    // A UUID without braces has 32 hex digits and 4 hyphens, 36 characters in all.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    ASSERT_TRUE(webfonttest::waitFor([&] { return outcome.done(); }));
    ASSERT_EQ(outcome.results, 1) << outcome.dictionary.value(QStringLiteral("detail")).toString().toStdString();

    const QList<FakeAIService::Request> serve = m_service.requestsTo(QStringLiteral("/serve"));
    ASSERT_EQ(serve.size(), 1);
    EXPECT_TRUE(serve[0].refusal.isEmpty()) << serve[0].refusal.toStdString();
    EXPECT_EQ(serve[0].headers.value("x-request-id"), id.toLatin1());
    EXPECT_EQ(serve[0].headers.value("accept"), "application/json");
    // QVariantMap keeps its keys sorted, so guidance_scale comes before prompt although it was
    // given second.
    EXPECT_EQ(serve[0].body, R"({"guidance_scale":7.5,"prompt":"stone"})");
    const QList<FakeAIService::Request> polls = m_service.requestsTo(QStringLiteral("/result"));
    ASSERT_EQ(polls.size(), 3) << "three 408 answers, three polls";
    for (const FakeAIService::Request& poll : polls) {
        EXPECT_TRUE(poll.refusal.isEmpty()) << poll.refusal.toStdString();
        // A poll carries the id the service gave in its 408 answer, not the client's own one,
        // which went out as x-request-id with /serve. The three bytes of a7z account for the
        // content length below.
        EXPECT_EQ(poll.body, "a7z");
        EXPECT_EQ(poll.headers.value("content-length"), "3");
        EXPECT_EQ(poll.headers.value("content-type"), "text/plain");
        EXPECT_EQ(poll.headers.value("accept"), "*/*");
        EXPECT_FALSE(poll.headers.contains("x-request-id"));
    }
    const QVariantList images = outcome.dictionary.value(QStringLiteral("images")).toList();
    // The second output entry has no comma to split a data URL at, so it yields no picture but
    // does not spoil the first one.
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0].value<QImage>().size(), QSize(40, 30));
    // The service's own log comes first, followed by one line for each output entry, in order.
    EXPECT_EQ(outcome.dictionary.value(QStringLiteral("log")).toString(),
              QStringLiteral("seed: 4242\nImage received with width=40.000000, height=30.000000\n"
                             "Getting responce error occured."));
    EXPECT_FALSE(m_store->isRequestRunning(id));
}

TEST_F(GXAIStoreTest, AnswersAndWhatTheCallerHears)
{
    const struct
    {
        const char* name;
        FakeAIService::Answer answer;
        // A 200 answer counts as a result even when it only names an error; that text then reaches
        // the caller through the log. The 201 row is an error without a code, unlike the other
        // failures here.
        bool result;
        QString code;
        QString detail;
        bool hasLog;
    } rows[] = {
        {"error only", {200, R"({"error":"no GPU"})"}, true, {}, {}, true},
        {"empty object", {200, "{}"}, true, {}, {}, false},
        {"html page", {500, "<html><body><h1>Internal</h1><p>Server Error</p></body></html>", "text/html"}, false,
         QStringLiteral("500"), QStringLiteral("Internal\nServer Error"), false},
        {"json detail", {422, R"({"detail":"prompt too long"})"}, false, QStringLiteral("422"),
         QStringLiteral("prompt too long"), false},
        {"plain text", {503, "busy", "text/plain"}, false, QStringLiteral("503"), QStringLiteral("busy"), false},
        {"cancelled", {201, ""}, false, {}, QStringLiteral("Render request was cancelled."), false},
        {"408 without id", {408, "{}"}, false, QStringLiteral("408"), {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_service.queue(QStringLiteral("/serve"), row.answer);
        AIStoreTestOutcome outcome;
        send(outcome);
        ASSERT_TRUE(webfonttest::waitFor([&] { return outcome.done(); }));
        EXPECT_EQ(outcome.results, row.result ? 1 : 0);
        EXPECT_EQ(outcome.dictionary.value(QStringLiteral("code")).toString(), row.code);
        // Checks that the key itself is absent, since a missing code and an empty one would both
        // read as an empty string above.
        EXPECT_EQ(outcome.dictionary.contains(QStringLiteral("code")), !row.code.isEmpty());
        // An empty detail in the table means that the text is not pinned down, as for the 408
        // without an id.
        if (!row.detail.isEmpty()) {
            EXPECT_EQ(outcome.dictionary.value(QStringLiteral("detail")).toString(), row.detail);
        }
        if (row.result) {
            EXPECT_TRUE(outcome.dictionary.value(QStringLiteral("images")).toList().isEmpty());
            EXPECT_EQ(outcome.dictionary.contains(QStringLiteral("log")), row.hasLog);
        }
    }
    // No row may lead to a poll. That includes the bare 408, which gives no id to ask for.
    EXPECT_TRUE(m_service.requestsTo(QStringLiteral("/result")).isEmpty());
    EXPECT_EQ(GXAIStore::dictFromResponseData(R"({"error":"no GPU"})").value(QStringLiteral("log")).toString(),
              QStringLiteral("Received error: no GPU"));
}

TEST_F(GXAIStoreTest, AnUnauthorisedAnswerDropsTheToken)
{
    m_service.queue(QStringLiteral("/serve"), {401, R"({"detail":"expired"})"});
    AIStoreTestOutcome outcome;
    send(outcome);
    ASSERT_TRUE(webfonttest::waitFor([&] { return outcome.done(); }));
    EXPECT_EQ(outcome.dictionary.value(QStringLiteral("code")).toString(), QStringLiteral("401"));
    // Once the token is gone, the next send is refused before anything is sent, with the same
    // message as a store that never had one.
    EXPECT_FALSE(m_store->hasAccessToken());
    AIStoreTestOutcome next;
    EXPECT_TRUE(send(next).isNull());
    EXPECT_EQ(next.dictionary.value(QStringLiteral("detail")).toString(), QStringLiteral("No access token available."));
}

TEST_F(GXAIStoreTest, BrokenOversizedAndHeldAnswersEndInErrors)
{
    GXAIServiceMessages::Limits limits;
    // The oversized row sends 20000 spaces and then {}, which is valid JSON, so the 4096 byte
    // limit is the only reason for it to fail.
    limits.maxBodyBytes = 4096;
    m_store->setLimits(limits);
    // The held answer does not complete, so this timeout is what ends that request.
    m_store->setTransferTimeout(400);
    const struct
    {
        const char* name;
        FakeAIService::Answer answer;
    } rows[] = {
        {"cut short", {200, R"({"output":[)", "application/json", false, 2000}},
        {"oversized", {200, QByteArray(20000, ' ') + "{}"}},
        {"held", {200, {}, "application/json", true}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The server keeps its record of requests from row to row, so each row looks for one more
        // cancel than before.
        const qsizetype cancelsBefore = m_service.requestsTo(QStringLiteral("/cancel")).size();
        m_service.queue(QStringLiteral("/serve"), row.answer);
        AIStoreTestOutcome outcome;
        const QString id = send(outcome);
        ASSERT_TRUE(webfonttest::waitFor([&] { return outcome.done(); }));
        EXPECT_EQ(outcome.errors, 1);
        EXPECT_FALSE(outcome.dictionary.value(QStringLiteral("detail")).toString().isEmpty());
        EXPECT_FALSE(m_store->isRequestRunning(id));
        // The cancel is a request of its own and may arrive after the caller has heard the error,
        // so it is waited for.
        ASSERT_TRUE(webfonttest::waitFor(
            [&] { return m_service.requestsTo(QStringLiteral("/cancel")).size() == cancelsBefore + 1; }))
            << "the service is asked to cancel";
        // The cancel names the client's id, which is known even when no answer gave a service id.
        EXPECT_EQ(m_service.requestsTo(QStringLiteral("/cancel")).last().body, id.toUtf8());
    }
}

// One answer's pictures are decoded only within the pixels the wizard can
// show of it; a picture past the budget is left out before it is decoded,
// with a line in the log.
TEST_F(GXAIStoreTest, AnAnswersPicturesStayWithinItsPixelBudget)
{
    EXPECT_EQ(GXAIServiceMessages::Limits().maxAnswerPixels, 2 * 8192LL * 4096) << "the budget stated";
    const struct
    {
        const char* name;
        std::vector<QSize> pictures;
        // A 40 x 30 picture holds 1200 pixels, so two fill a budget of 2400 exactly and still fit,
        // while a third would make 3600 against 2500. A picture left out uses up nothing: after
        // 100 x 100 is refused against 1000, the 200 pixels of 20 x 10 are still accepted.
        qint64 budget;
        std::vector<QSize> kept;
        int leftOut;
    } rows[] = {
        {"within", {{40, 30}, {40, 30}}, 2400, {{40, 30}, {40, 30}}, 0},
        {"the third past it", {{40, 30}, {40, 30}, {40, 30}}, 2500, {{40, 30}, {40, 30}}, 1},
        {"a large one past it, a small one after", {{100, 100}, {20, 10}}, 1000, {{20, 10}}, 1},
        {"none fits", {{50, 50}, {60, 60}}, 100, {}, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GXAIServiceMessages::Limits limits;
        limits.maxAnswerPixels = row.budget;
        m_store->setLimits(limits);
        QJsonArray output;
        for (const QSize& size : row.pictures)
            output.append(QString::fromLatin1(FakeAIService::pngDataURL(aiStoreTestPicture(size.width(), size.height()))));
        m_service.queue(QStringLiteral("/serve"), {200, FakeAIService::json({{QStringLiteral("output"), output}})});
        AIStoreTestOutcome outcome;
        send(outcome);
        ASSERT_TRUE(webfonttest::waitFor([&] { return outcome.done(); }));
        ASSERT_EQ(outcome.results, 1);
        const QVariantList images = outcome.dictionary.value(QStringLiteral("images")).toList();
        ASSERT_EQ(images.size(), qsizetype(row.kept.size()));
        for (size_t i = 0; i < row.kept.size(); ++i)
            EXPECT_EQ(images.at(qsizetype(i)).value<QImage>().size(), row.kept[i]);
        const QString log = outcome.dictionary.value(QStringLiteral("log")).toString();
        // The message repeats the budget, so counting it with the row's own number also shows that
        // the limits just set were applied.
        EXPECT_EQ(log.count(QStringLiteral("was left out: one answer's pictures may hold %1 pixels").arg(row.budget)),
                  row.leftOut)
            << log.toStdString();
    }
}

TEST_F(GXAIStoreTest, DroppingARequestWhileItRunsOrWaits)
{
    // Running: the transfer is cancelled, the service asked to cancel, the
    // caller hears the cancellation once.
    m_service.queue(QStringLiteral("/serve"), {200, {}, "application/json", true});
    AIStoreTestOutcome running;
    const QString first = send(running);
    // Waits until the server has the request, so that the close below meets a running transfer and
    // not one still to be sent.
    ASSERT_TRUE(webfonttest::waitFor([&] { return m_service.requestsTo(QStringLiteral("/serve")).size() == 1; }));
    EXPECT_TRUE(m_store->closeTaskForRequestID(first));
    ASSERT_TRUE(webfonttest::waitFor([&] { return running.done(); }));
    // Leaves time for a second callback, which would raise the error count to 2.
    webfonttest::spinEvents(100);
    EXPECT_EQ(running.errors, 1);
    EXPECT_EQ(running.dictionary.value(QStringLiteral("code")).toString(),
              QString::number(int(QNetworkReply::OperationCanceledError)));
    ASSERT_TRUE(webfonttest::waitFor([&] { return m_service.requestsTo(QStringLiteral("/cancel")).size() == 1; }));
    // The request has ended, so closing it again finds nothing and says so.
    EXPECT_FALSE(m_store->closeTaskForRequestID(first));

    // Waiting for the next poll: the wait stops and no poll goes out.
    m_store->setPollInterval(400);
    m_service.queue(QStringLiteral("/serve"), {408, R"({"request_id":"w1"})"});
    AIStoreTestOutcome waiting;
    const QString second = send(waiting);
    ASSERT_TRUE(webfonttest::waitFor([&] { return m_service.requestsTo(QStringLiteral("/serve")).size() == 2; }));
    webfonttest::spinEvents(100);
    ASSERT_TRUE(m_store->isRequestRunning(second));
    EXPECT_TRUE(m_store->closeTaskForRequestID(second));
    // No event is processed between the close and this check, so a waiting request must report its
    // cancellation from within the call.
    EXPECT_EQ(waiting.errors, 1);
    // 700 ms is longer than the poll interval of 400 ms, so a poll that had not been stopped would
    // have gone out by now.
    webfonttest::spinEvents(700);
    EXPECT_TRUE(m_service.requestsTo(QStringLiteral("/result")).isEmpty()) << "the poll was stopped";
    EXPECT_EQ(waiting.errors, 1);
    ASSERT_TRUE(webfonttest::waitFor([&] { return m_service.requestsTo(QStringLiteral("/cancel")).size() == 2; }));
}

TEST_F(GXAIStoreTest, AClosedCallerHearsNothing)
{
    m_service.queue(QStringLiteral("/serve"), {500, R"({"detail":"late"})"});
    AIStoreTestOutcome outcome;
    auto context = std::make_unique<QObject>();
    send(outcome, context.get());
    // The context goes before any event is processed, so the answer cannot have been delivered
    // yet. The request itself still reaches the server, but neither callback may run.
    context.reset();
    ASSERT_TRUE(webfonttest::waitFor([&] { return m_service.requestsTo(QStringLiteral("/serve")).size() == 1; }));
    webfonttest::spinEvents(200);
    EXPECT_FALSE(outcome.done());
}

TEST_F(GXAIStoreTest, ServiceCertificatesAreVerified)
{
    // Without the test's trust the service's own certificate is refused.
    GXAIServiceSettings settings;
    settings.baseURL = QUrl(m_service.baseURL());
    settings.accessToken = kAIStoreTestToken;
    // Built directly and not through makeStore, so it lacks the configuration that accepts the
    // server's certificate.
    GXAIStore untrusting(settings, *m_defaults, m_folder.filePath(QStringLiteral("AI Styles")));
    AIStoreTestOutcome outcome;
    untrusting.serveData({}, nullptr, [&](const QVariantMap& d) { ++outcome.results, outcome.dictionary = d; },
                         [&](const QVariantMap& d) { ++outcome.errors, outcome.dictionary = d; });
    ASSERT_TRUE(webfonttest::waitFor([&] { return outcome.done(); }));
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_EQ(outcome.dictionary.value(QStringLiteral("code")).toString(),
              QString::number(int(QNetworkReply::SslHandshakeFailedError)));
    // The handshake fails before any HTTP is exchanged, so neither the request nor its token
    // reaches the server.
    EXPECT_TRUE(m_service.requestsTo(QStringLiteral("/serve")).isEmpty());

    // A plain http address is never used.
    settings.baseURL = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_service.port()));
    GXAIStore plain(settings, *m_defaults, m_folder.filePath(QStringLiteral("AI Styles")));
    AIStoreTestOutcome refused;
    // Only the scheme differs from a usable address, and the token is set, so the refusal comes
    // from http alone. It is immediate: the id is null and the error is counted without waiting.
    EXPECT_TRUE(plain.serveData({}, nullptr, {}, [&](const QVariantMap&) { ++refused.errors; }).isNull());
    EXPECT_EQ(refused.errors, 1);
}

TEST_F(GXAIStoreTest, AClientThatGoesAwayCallsNobodyBack)
{
    // Ten seconds is far longer than the test runs, so the second request is still waiting for its
    // poll when the store goes away.
    m_store->setPollInterval(10'000);
    m_service.queue(QStringLiteral("/serve"), {200, {}, "application/json", true});
    AIStoreTestOutcome held;
    AIStoreTestOutcome waiting;
    send(held);
    // The first request must have arrived before the next answer is queued, so that it gets the
    // held answer and the second one gets the 408.
    ASSERT_TRUE(webfonttest::waitFor([&] { return m_service.requestsTo(QStringLiteral("/serve")).size() == 1; }));
    m_service.queue(QStringLiteral("/serve"), {408, R"({"request_id":"gone"})"});
    const QString second = send(waiting);
    ASSERT_TRUE(webfonttest::waitFor([&] { return m_service.requestsTo(QStringLiteral("/serve")).size() == 2; }));
    webfonttest::spinEvents(100);
    EXPECT_TRUE(m_store->isRequestRunning(second)) << "waiting for its poll";
    // Destroys the store with one transfer open and one poll pending. Unlike closing a request,
    // this must end both without calling back, since the callers may be gone as well.
    m_store.reset();
    webfonttest::spinEvents(200);
    EXPECT_FALSE(held.done());
    EXPECT_FALSE(waiting.done());
}
