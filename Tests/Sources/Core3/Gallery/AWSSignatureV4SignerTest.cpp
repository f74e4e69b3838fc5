/*
 * Checks request signing with AWS Signature Version 4 on three levels. The static steps are run
 * against published signatures, whole requests go through interceptRequest() under a fixed clock,
 * and signRequest() is tried while the secret key is still to be fetched. In that last case a stub
 * plays the download of an enciphered key file and answers from the event loop, so the tests have
 * to spin the loop before the waiting requests are signed or failed. GXCredentialDecoder, which
 * recovers a secret with a public key, is also tested by itself.
 */
#include "Sources/Core3/Gallery/AWSSignatureSignerUtility.h"
#include "Sources/Core3/Gallery/AWSSignatureV4Signer.h"
#include "Sources/Core3/Gallery/GXCredentialDecoder.h"
#include "Sources/Core3/Gallery/GalleryCredentialSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using Headers = QList<StorageRequest::Header>;

// This secret and the next differ in a single character. Each belongs to its own set of published
// vectors, so exchanging them breaks the signatures.
const QByteArray kSuiteSecret = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
const QByteArray kS3ExampleSecret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
// The SHA-256 of zero bytes in hex, used as the payload hash of requests without a body. A test
// below recomputes it from an empty array.
const QByteArray kEmptyPayloadHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Runs the standard's steps for one request, as the signer does, with a
// given region and service (the published suite signs for "service").
QByteArray signatureThroughSteps(const QByteArray& method, const QByteArray& path, const QByteArray& query,
                                 const Headers& headers, const QByteArray& secret, const QByteArray& requestTime,
                                 const QByteArray& service)
{
    // The first eight characters of the time are the date: "20150830T123600Z" gives "20150830" and
    // the scope "20150830/us-east-1/service/aws4_request". The derived key must use the same date,
    // region and service as the scope, or the signature will not match.
    const QByteArray date = requestTime.left(8);
    const QByteArray scope = date + "/us-east-1/" + service + "/aws4_request";
    const QByteArray canonical =
        AWSSignatureV4Signer::getCanonicalizedRequest(method, path, query, headers, kEmptyPayloadHash);
    const QByteArray key = AWSSignatureV4Signer::getV4DerivedKey(secret, date, "us-east-1", service);
    // The HMAC takes the data first and the key second. It returns raw bytes, which become the
    // signature only after hex encoding.
    return AWSSignatureSignerUtility::hexEncode(AWSSignatureSignerUtility::sha256HMacWithData(
        AWSSignatureV4Signer::stringToSign(requestTime, scope, canonical), key));
}

// One published request with its expected signature. The time is given twice, in requestTime and
// in the date header, and the two must agree: the header is signed as part of the canonical
// request, while requestTime goes into the string to sign and, as a date, into the key.
struct PublishedSigningCase
{
    const char* name;
    QByteArray method;
    QByteArray path;
    QByteArray query;
    Headers headers;
    QByteArray secret;
    QByteArray requestTime;
    QByteArray service;
    QByteArray signature;
};

TEST(AWSSignatureV4SignerTest, PublishedVectorsComeOutOfTheSignersSteps)
{
    const Headers suiteHeaders = {{"Host", "example.amazonaws.com"}, {"X-Amz-Date", "20150830T123600Z"}};
    // Neighbouring cases vary little, which helps to locate a failure: the first two differ in the
    // method alone, and the third passes its parameters out of order to test the sorting. The S3
    // cases add signed headers, another service name and a path with a file name.
    const PublishedSigningCase cases[] = {
        {"get-vanilla", "GET", "/", "", suiteHeaders, kSuiteSecret, "20150830T123600Z", "service",
         "5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31"},
        {"post-vanilla", "POST", "/", "", suiteHeaders, kSuiteSecret, "20150830T123600Z", "service",
         "5da7c1a2acd57cee7505fc6676e4e544621c30862966e37dddb68e92efbe5d6b"},
        {"get-vanilla-query-order-key-case", "GET", "/", "Param2=value2&Param1=value1", suiteHeaders, kSuiteSecret,
         "20150830T123600Z", "service", "b97d918cfa904a5beff61c982a1b6f458b799221646efd99d3219ec94cdf2500"},
        {"S3 GET object with Range", "GET", "/test.txt", "",
         {{"Host", "examplebucket.s3.amazonaws.com"},
          {"Range", "bytes=0-9"},
          {"x-amz-content-sha256", kEmptyPayloadHash},
          {"x-amz-date", "20130524T000000Z"}},
         kS3ExampleSecret, "20130524T000000Z", "s3",
         "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
        {"S3 bucket listing", "GET", "/", "max-keys=2&prefix=J",
         {{"Host", "examplebucket.s3.amazonaws.com"},
          {"x-amz-content-sha256", kEmptyPayloadHash},
          {"x-amz-date", "20130524T000000Z"}},
         kS3ExampleSecret, "20130524T000000Z", "s3",
         "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"},
    };
    for (const PublishedSigningCase& c : cases)
        EXPECT_EQ(signatureThroughSteps(c.method, c.path, c.query, c.headers, c.secret, c.requestTime, c.service),
                  c.signature)
            << c.name;
}

// Pins the two texts in between. When a published signature fails, this tells whether the
// canonical request, the string to sign or the key derivation is at fault.
TEST(AWSSignatureV4SignerTest, GetVanillaCanonicalRequestAndStringToSign)
{
    const Headers headers = {{"Host", "example.amazonaws.com"}, {"X-Amz-Date", "20150830T123600Z"}};
    const QByteArray canonical =
        AWSSignatureV4Signer::getCanonicalizedRequest("GET", "/", "", headers, kEmptyPayloadHash);
    // The parts are separated by newlines: method, path, an empty line for the absent query, then
    // the headers. Each header ends in a newline of its own, so a blank line stands before the
    // list of signed names. The payload hash comes last, with no newline after it.
    EXPECT_EQ(canonical, "GET\n/\n\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\nhost;x-amz-date\n"
                             + kEmptyPayloadHash);
    // The last line of the expected text is the SHA-256 of the canonical request in hex, so a
    // single changed byte in that request changes it.
    EXPECT_EQ(AWSSignatureV4Signer::stringToSign("20150830T123600Z", "20150830/us-east-1/service/aws4_request",
                                                 canonical),
              "AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
              "bb579772317eb040ac9ed261061d46c1f17a8133879d6129b6e1c25292927e63");
}

TEST(AWSSignatureV4SignerTest, DerivedKeyAndEmptyPayloadHashAreThePublishedOnes)
{
    EXPECT_EQ(AWSSignatureSignerUtility::hexEncode(
                  AWSSignatureV4Signer::getV4DerivedKey(kSuiteSecret, "20120215", "us-east-1", "iam")),
              "f4780e2d9f65fa895f9c67b32ce1baf0b0d8a43505a000a1a9e090d414db404d");
    EXPECT_EQ(AWSSignatureSignerUtility::hexEncode(*AWSSignatureSignerUtility::hash(QByteArray())), kEmptyPayloadHash);
    // The length is passed explicitly because the data begins with a zero byte, which would end a
    // C string at once. The result also shows that leading zeros are kept, two digits to a byte.
    EXPECT_EQ(AWSSignatureSignerUtility::hexEncode(QByteArray("\x00\x0f\xff", 3)), "000fff");
}

TEST(AWSSignatureV4SignerTest, CanonicalPiecesFollowTheRules)
{
    // The parameters are sorted by name, and their existing percent encoding is neither undone nor
    // applied twice.
    EXPECT_EQ(AWSSignatureV4Signer::getCanonicalizedQueryString("list-type=2&delimiter=%2F"),
              "delimiter=%2F&list-type=2");
    EXPECT_EQ(AWSSignatureV4Signer::getCanonicalizedQueryString("flag&b=2&a=1"), "a=1&b=2");
    // Parameters with the same name are ordered by value.
    EXPECT_EQ(AWSSignatureV4Signer::getCanonicalizedQueryString("a=2&a=1"), "a=1&a=2");
    EXPECT_EQ(AWSSignatureV4Signer::getCanonicalizedQueryString(""), "");

    // A raw path and its encoded form must give the same result, so "%20" and "%2B" are not
    // encoded again into "%2520" and "%252B". Slashes stay as separators, a plus becomes "%2B"
    // rather than a space, and the hex digits are upper case.
    const struct
    {
        QByteArray path;
        QByteArray encoded;
    } paths[] = {
        {"/bucket/Chalk Lines/Design.json", "/bucket/Chalk%20Lines/Design.json"},
        {"/bucket/Chalk%20Lines/Design.json", "/bucket/Chalk%20Lines/Design.json"},
        {"/bucket/a+b/x", "/bucket/a%2Bb/x"},
        {"/bucket/a%2Bb/x", "/bucket/a%2Bb/x"},
        {"/bucket/", "/bucket/"},
        {"/b/(x)!*';:@&=$,?#[]", "/b/%28x%29%21%2A%27%3B%3A%40%26%3D%24%2C%3F%23%5B%5D"},
    };
    for (const auto& p : paths)
        EXPECT_EQ(AWSSignatureV4Signer::aws_stringWithURLEncodingPath(p.path), p.encoded) << p.path.constData();

    // The names differ in case and are out of order, and the values hold a tab, a double space and
    // outer blanks. Names are put in lower case before sorting, values are trimmed, and inner runs
    // of white space shrink to one space.
    const Headers headers = {{"X-B", "c\td"}, {"x-a", "a  b"}, {"Content-Type", " x "}};
    EXPECT_EQ(AWSSignatureV4Signer::getCanonicalizedHeaderString(headers), "content-type:x\nx-a:a b\nx-b:c d\n");
    // The order must match that of the header string, because both go into the same canonical
    // request.
    EXPECT_EQ(AWSSignatureV4Signer::getSignedHeadersString(headers), "content-type;x-a;x-b");
}

// Replaces the signer's clock, as the current time would make the signature different on each run.
// In the signer's format this moment reads "20261217T103005Z".
QDateTime fixedSigningTime()
{
    return QDateTime(QDate(2026, 12, 17), QTime(10, 30, 5), Qt::UTC);
}

TEST(AWSSignatureV4SignerTest, CatalogueRequestIsSignedWithItsFourHeaders)
{
    AWSSignatureV4Signer signer("GALLERYACCESSKEY0001", "secret");
    // Must be set before signing: the time enters the date header, the scope and the derived key.
    signer.setClock(fixedSigningTime);
    StorageRequest request(QUrl(QStringLiteral("https://127.0.0.1:8443/designs/?list-type=2&delimiter=%2F")));
    // Left over from an earlier attempt, say. Signing must replace it and must not count it among
    // the signed headers.
    request.setHeader("Authorization", "stale");
    ASSERT_TRUE(signer.interceptRequest(request));

    // The port belongs to the host value because the URL names one explicitly. What is signed has
    // to be the same host that is sent.
    EXPECT_EQ(request.header("Host"), "127.0.0.1:8443");
    EXPECT_EQ(request.header("Content-Type"), "binary/octet-stream");
    EXPECT_EQ(request.header("X-Amz-Date"), "20261217T103005Z");
    EXPECT_EQ(request.header("x-amz-content-sha256"), kEmptyPayloadHash);
    EXPECT_FALSE(request.hasHeader("Content-Length"));

    const QByteArray authorization = request.header("Authorization");
    EXPECT_TRUE(authorization.startsWith("AWS4-HMAC-SHA256 Credential=GALLERYACCESSKEY0001/20261217/us-east-1/s3/"
                                         "aws4_request, SignedHeaders=content-type;host;x-amz-content-sha256;"
                                         "x-amz-date, Signature="))
        << authorization.constData();
    // The signature covers the headers except Authorization, which holds the signature itself.
    // Collecting them from the signed request allows the same signature to be computed again
    // through the separate steps.
    Headers signedHeaders;
    for (const StorageRequest::Header& h : request.headers())
        if (h.first != "Authorization")
            signedHeaders.append(h);
    const QByteArray canonical = AWSSignatureV4Signer::getCanonicalizedRequest(
        "GET", "/designs/", "list-type=2&delimiter=%2F", signedHeaders, kEmptyPayloadHash);
    EXPECT_TRUE(canonical.contains("\n/designs/\ndelimiter=%2F&list-type=2\n")) << canonical.constData();
    // The query is passed in its original order; the canonical step sorts it, as the check above
    // shows.
    const QByteArray expected = signatureThroughSteps("GET", "/designs/", "list-type=2&delimiter=%2F", signedHeaders,
                                                      "secret", "20261217T103005Z", "s3");
    EXPECT_TRUE(authorization.endsWith("Signature=" + expected));

    // Without a secret the call reports failure and adds no Authorization header, so the caller
    // can tell that the request is not ready to send.
    AWSSignatureV4Signer keyless("GALLERYACCESSKEY0001", QByteArray());
    StorageRequest unsigned_(QUrl(QStringLiteral("https://127.0.0.1/designs/key.txt")));
    EXPECT_FALSE(keyless.interceptRequest(unsigned_));
    EXPECT_FALSE(unsigned_.hasHeader("Authorization"));
}

TEST(AWSSignatureV4SignerTest, DecoderRecoversTheSecretAndRefusesWhatItMust)
{
    const gallerytest::CredentialKeyPair pair;
    const QByteArray secret = "S3RVER-secret-of-forty-characters-long!";
    const QByteArray text = pair.encipher(secret);
    // Longer than the secret itself, yet well within the 150 bytes of the output buffer used
    // below.
    ASSERT_EQ(text.size(), 103);
    EXPECT_EQ(GXCredentialDecoder::decodeSecret(text, gallerytest::kCredentialAlphabet, pair.publicPem), secret);

    QByteArray output(150, '\0');
    // A text of 151 characters, an empty text and a key that is not in PEM form are each answered
    // with -1.
    EXPECT_EQ(GXCredentialDecoder::wtf2(QByteArray(151, 'A'), gallerytest::kCredentialAlphabet, pair.publicPem, output),
              -1);
    EXPECT_EQ(GXCredentialDecoder::wtf2(QByteArray(), gallerytest::kCredentialAlphabet, pair.publicPem, output), -1);
    EXPECT_EQ(GXCredentialDecoder::wtf2(text, gallerytest::kCredentialAlphabet, "not a key", output), -1);

    const gallerytest::CredentialKeyPair otherPair;
    // With a well-formed but wrong key the result may be 0 as well as negative, so only a positive
    // return means that something was deciphered.
    EXPECT_LE(GXCredentialDecoder::wtf2(text, gallerytest::kCredentialAlphabet, otherPair.publicPem, output), 0);
    QByteArray damaged = text;
    // The replacement depends on the character already there: an A becomes B and anything else
    // becomes A, so the text is certain to differ.
    damaged[10] = damaged[10] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(GXCredentialDecoder::decodeSecret(damaged, gallerytest::kCredentialAlphabet, pair.publicPem));
}

// ---- Requests that wait for the key ----------------------------------------

struct SignerKeyFetchStub
{
    int calls = 0;
    // The number of calls that fail at the start: with 3, the first three calls give no body and
    // the fourth succeeds.
    int failuresBeforeSuccess = 0;
    QByteArray body;
    QList<QByteArray> authorizations;

    // The returned function holds a pointer to the stub, so the stub must outlive every fetch made
    // through it.
    AWSSignatureV4Signer::KeyFetch fetch()
    {
        return [this](const StorageRequest& request, std::function<void(std::optional<QByteArray>)> done) {
            ++calls;
            authorizations.append(request.header("Authorization"));
            // calls already includes this one, hence <=. The outcome is settled when the fetch
            // starts, so changing failuresBeforeSuccess later affects only the calls that follow.
            const bool fails = calls <= failuresBeforeSuccess;
            // The answer comes from the event loop and not from within the fetch, as a real
            // download would. The timer's context is the application and the body is copied, so
            // delivery depends on neither the signer nor the stub.
            QTimer::singleShot(0, QCoreApplication::instance(), [done, fails, b = body] {
                done(fails ? std::nullopt : std::optional<QByteArray>(b));
            });
        };
    }
};

// Processes events until the condition holds or ten seconds have passed. The condition is
// evaluated once more at the end, so running out of time shows as false and the caller can assert
// on it.
bool spinSignerUntil(const std::function<bool()>& condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

// A signer without a secret, together with the stub it fetches from. The stub's function and the
// keyFileArrived callback both point into this object, so it must not be moved, and it must stay
// alive while a fetch is pending.
struct WaitingSignerSetup
{
    gallerytest::CredentialKeyPair pair;
    SignerKeyFetchStub stub;
    std::shared_ptr<AWSSignatureV4Signer> signer;
    QByteArray keptBody;

    explicit WaitingSignerSetup(int failures, bool usableBootstrap = true)
    {
        stub.failuresBeforeSuccess = failures;
        // Two secrets are enciphered with the same key pair: this one is the content of the key
        // file, the bootstrap one only signs the request that fetches that file.
        stub.body = pair.encipher("the-catalogue-secret");
        AWSSignatureV4Signer::KeySource source;
        source.keyFileUrl = QUrl(QStringLiteral("https://127.0.0.1:9/designs/key.txt"));
        source.bootstrapUserName = "BOOTSTRAPACCESSKEY01";
        // Text that cannot be deciphered, so that the signer fails before it has anything to sign
        // the fetch with.
        source.bootstrapCredential = usableBootstrap ? pair.encipher("bootstrap-secret") : QByteArray("ZZZ");
        source.alphabet = gallerytest::kCredentialAlphabet;
        source.publicKeyPem = pair.publicPem;
        source.fetch = stub.fetch();
        source.keyFileArrived = [this](const QByteArray& body) { keptBody = body; };
        // The empty second argument means that no key file body was kept from earlier, so the
        // secret has to be fetched.
        signer = AWSSignatureV4Signer::initWithCredentialsProvider("GALLERYACCESSKEY0001", QByteArray(), source);
        // Shortens the pauses between attempts, so that all retries fit easily into the time limit
        // of spinSignerUntil().
        signer->setRetryBaseMilliseconds(1);
    }
};

TEST(AWSSignatureV4SignerTest, RequestsWaitForTheKeyAndAreSignedAfterRetries)
{
    // With three failures the fetch succeeds on its fourth attempt.
    WaitingSignerSetup setup(3);
    int signedCount = 0;
    for (int i = 0; i < 2; ++i)
        setup.signer->signRequest(StorageRequest(QUrl(QStringLiteral("https://127.0.0.1:9/designs/x%1").arg(i))),
                                  [&](std::optional<StorageRequest> r) {
                                      // Counts only requests signed under the catalogue's own
                                      // access key, not under the bootstrap key.
                                      if (r && r->header("Authorization").contains("GALLERYACCESSKEY0001/"))
                                          ++signedCount;
                                  });
    // No callback has run yet, since the key cannot arrive before the event loop turns; both
    // requests are queued.
    EXPECT_EQ(signedCount, 0);
    EXPECT_EQ(setup.signer->waitingRequestCount(), 2);
    ASSERT_TRUE(spinSignerUntil([&] { return signedCount == 2; }));
    // Three failed calls and one good one. Two requests were waiting, so they shared one series of
    // fetches instead of starting one each.
    EXPECT_EQ(setup.stub.calls, 4);
    // The key file request is itself signed, with the bootstrap credential.
    EXPECT_TRUE(setup.stub.authorizations.front().contains("Credential=BOOTSTRAPACCESSKEY01/"));
    // The body is handed on as it arrived, still enciphered, so a later signer can be given the
    // same bytes.
    EXPECT_EQ(setup.keptBody, setup.stub.body);

    // Later requests are signed at once, and a new signer decodes the kept body.
    bool immediate = false;
    // The callback now runs inside signRequest(), which is why the flag can be checked without
    // spinning the event loop.
    setup.signer->signRequest(StorageRequest(QUrl(QStringLiteral("https://127.0.0.1:9/designs/y"))),
                              [&](std::optional<StorageRequest> r) { immediate = r.has_value(); });
    EXPECT_TRUE(immediate);
    // This key source has no URL and no fetch function, so the secret can only come from the kept
    // body.
    auto renewed = AWSSignatureV4Signer::initWithCredentialsProvider("GALLERYACCESSKEY0001", setup.keptBody,
                                                                    AWSSignatureV4Signer::KeySource{
                                                                        {}, {}, {}, gallerytest::kCredentialAlphabet,
                                                                        setup.pair.publicPem, {}, {}});
    EXPECT_TRUE(renewed->hasSecretKey());
}

TEST(AWSSignatureV4SignerTest, FiveFailedKeyFetchesFailTheWaitingRequestsAndTheNextRequestTriesAgain)
{
    // Far more failures than the signer has attempts, so none of them can succeed.
    WaitingSignerSetup setup(1000);
    int failed = 0;
    setup.signer->signRequest(StorageRequest(QUrl(QStringLiteral("https://127.0.0.1:9/designs/a"))),
                              [&](std::optional<StorageRequest> r) { failed += r ? 0 : 1; });
    ASSERT_TRUE(spinSignerUntil([&] { return failed == 1; }));
    // The request fails only after the last attempt, and the queue is then empty, so nothing is
    // answered twice.
    EXPECT_EQ(setup.stub.calls, AWSSignatureV4Signer::maximumKeyAttempts);
    EXPECT_EQ(setup.signer->waitingRequestCount(), 0);

    // Giving up is not final: the next request starts a new series. Its first fetch succeeds,
    // which makes the total one more than the maximum.
    setup.stub.failuresBeforeSuccess = 0;
    bool signedLater = false;
    setup.signer->signRequest(StorageRequest(QUrl(QStringLiteral("https://127.0.0.1:9/designs/b"))),
                              [&](std::optional<StorageRequest> r) { signedLater = r.has_value(); });
    ASSERT_TRUE(spinSignerUntil([&] { return signedLater; }));
    EXPECT_EQ(setup.stub.calls, AWSSignatureV4Signer::maximumKeyAttempts + 1);
}

TEST(AWSSignatureV4SignerTest, ADroppedSignerStillFinishesItsKeyFetch)
{
    auto setup = std::make_unique<WaitingSignerSetup>(0);
    bool signedByDropped = false;
    setup->signer->signRequest(StorageRequest(QUrl(QStringLiteral("https://127.0.0.1:9/designs/a"))),
                               [&](std::optional<StorageRequest> r) { signedByDropped = r.has_value(); });
    // Only the signer is released; the setup stays because the stub and the callbacks live in it.
    // The request must still be answered, so the pending fetch has to keep alive whatever it needs
    // for that.
    setup->signer.reset(); // the catalogue drops its signer while "key.txt" is on its way
    ASSERT_TRUE(spinSignerUntil([&] { return signedByDropped; }));
    EXPECT_EQ(setup->stub.calls, 1);
}

TEST(AWSSignatureV4SignerTest, AnUndecodableBootstrapCredentialFailsAtOnce)
{
    // With 0 failures the fetch would have succeeded, so the failure below can only come from the
    // bootstrap credential.
    WaitingSignerSetup setup(0, false);
    int failed = 0;
    setup.signer->signRequest(StorageRequest(QUrl(QStringLiteral("https://127.0.0.1:9/designs/a"))),
                              [&](std::optional<StorageRequest> r) { failed += r ? 0 : 1; });
    // Checked without spinning the loop: the callback runs inside signRequest(), no fetch is made,
    // and no retries follow, since trying again could not make the credential readable.
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(setup.stub.calls, 0);
}

} // namespace
