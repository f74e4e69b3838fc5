/*
 * Signs storage requests, and fetches the secret key first when it is not yet known. With a
 * secret, signRequest signs and completes at once; without one, the request joins m_waiting and
 * obtainTmp asks for the credential file through a request signed by a second, short-lived signer.
 * The answer leads to keyArrived, which signs what waits, or to keyAttemptFailed, which plans
 * another attempt or gives up through failWaiting. m_fetching keeps fetches from overlapping and
 * m_attempts counts those of the current round. The static methods build the pieces of the
 * signature, which signS3RequestV4 puts together.
 */
#include "Sources/Core3/Gallery/AWSSignatureV4Signer.h"

#include "Sources/Core3/Gallery/AWSSignatureSignerUtility.h"
#include "Sources/Core3/Gallery/GXCredentialDecoder.h"
#include "Sources/Core3/Gallery/GalleryLogging.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <map>

namespace {

const QByteArray kSigningAlgorithm = "AWS4-HMAC-SHA256";
// Region, service and terminator go into both the credential scope and the derived key. The two
// must agree, or the signature will not match.
const QByteArray kSigningRegion = "us-east-1";
const QByteArray kSigningService = "s3";
const QByteArray kSigningTerminator = "aws4_request";
const QByteArray kDefaultContentType = "binary/octet-stream";

bool headerNameLess(const StorageRequest::Header& a, const StorageRequest::Header& b)
{
    // Header names do not depend on case, so they are compared in lower case, the form in which
    // they are signed.
    return a.first.toLower() < b.first.toLower();
}

QList<StorageRequest::Header> headersSortedByName(QList<StorageRequest::Header> headers)
{
    // Stable, so headers of the same name keep their order in the request.
    std::stable_sort(headers.begin(), headers.end(), headerNameLess);
    return headers;
}

} // namespace

// Leaves m_source empty. Such a signer can sign with its secret but cannot fetch one: without it,
// obtainTmp finds no valid address and fails the waiting requests.
AWSSignatureV4Signer::AWSSignatureV4Signer(QByteArray userName, QByteArray secretKey)
    : m_userName(std::move(userName)), m_tmpStr(std::move(secretKey))
{
}

std::shared_ptr<AWSSignatureV4Signer> AWSSignatureV4Signer::initWithCredentialsProvider(
    QByteArray userName, const QByteArray& keptKeyFileBody, KeySource source)
{
    QByteArray secret;
    // A kept body that does not decode counts as no secret, so the first signRequest fetches the
    // file again.
    if (!keptKeyFileBody.isEmpty())
        secret = GXCredentialDecoder::decodeSecret(keptKeyFileBody, source.alphabet, source.publicKeyPem)
                     .value_or(QByteArray());
    auto signer = std::make_shared<AWSSignatureV4Signer>(std::move(userName), std::move(secret));
    // Moved only now, because the decoding above still reads the alphabet and the key from it.
    signer->m_source = std::move(source);
    return signer;
}

std::shared_ptr<AWSSignatureV4Signer> AWSSignatureV4Signer::initWithCredentialsProvider(const KeySource& source)
{
    const QByteArray secret =
        GXCredentialDecoder::decodeSecret(source.bootstrapCredential, source.alphabet, source.publicKeyPem)
            .value_or(QByteArray());
    // Gets no m_source of its own. It is used through interceptRequest, which reports a missing
    // secret instead of starting another fetch.
    return std::make_shared<AWSSignatureV4Signer>(source.bootstrapUserName, secret);
}

// ---- Signing ---------------------------------------------------------------

void AWSSignatureV4Signer::signRequest(StorageRequest request, Completion completion)
{
    if (hasSecretKey()) {
        if (interceptRequest(request))
            completion(std::move(request));
        else
            completion(std::nullopt);
        return;
    }
    // Queued before the fetch starts, because obtainTmp can fail at once and must then find this
    // request among the waiting ones. While a retry is pending m_fetching is false, so a new
    // request fetches without waiting for the timer.
    m_waiting.emplace_back(std::move(request), std::move(completion));
    if (!m_fetching)
        obtainTmp();
}

bool AWSSignatureV4Signer::interceptRequest(StorageRequest& request)
{
    // Host must be set before signing to be among the signed headers. An Authorization left from
    // an earlier signing must be gone by then, or it would be signed too.
    request.setHeader("Host", hostHeaderForUrl(request.url()));
    request.removeHeader("Authorization");
    const std::optional<QByteArray> authorization = signS3RequestV4(request);
    if (!authorization)
        return false;
    request.setHeader("Authorization", *authorization);
    return true;
}

std::optional<QByteArray> AWSSignatureV4Signer::signS3RequestV4(StorageRequest& request)
{
    if (m_tmpStr.isEmpty())
        return std::nullopt;
    if (!request.hasHeader("Content-Type"))
        request.setHeader("Content-Type", kDefaultContentType);

    // Read once for both stamps. Two readings around midnight could put one day in the scope and
    // another in the request time.
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
    const QByteArray dateStamp = shortDate(now);
    const QByteArray requestTime = iso8601Date(now);
    const QByteArray scope = dateStamp + '/' + kSigningRegion + '/' + kSigningService + '/' + kSigningTerminator;
    const QByteArray credential = m_userName + '/' + scope;

    QByteArray path = aws_stringWithURLEncodingPath(request.url().path(QUrl::FullyEncoded).toUtf8());
    // The canonical request needs at least "/" even when the address has no path.
    if (path.isEmpty())
        path = "/";
    const QByteArray query = request.url().query(QUrl::FullyEncoded).toUtf8();
    const std::optional<QByteArray> bodyHash = AWSSignatureSignerUtility::hash(request.body());
    if (!bodyHash)
        return std::nullopt;
    const QByteArray payloadHash = AWSSignatureSignerUtility::hexEncode(*bodyHash);

    // The header is signed, so its value must be the real body size. A value of 0, or one that is
    // no number, removes the header instead.
    if (request.hasHeader("Content-Length") && request.header("Content-Length").toLongLong() != 0)
        request.setHeader("Content-Length", QByteArray::number(request.body().size()));
    else
        request.removeHeader("Content-Length");
    request.setHeader("X-Amz-Date", requestTime);
    request.setHeader("x-amz-content-sha256", payloadHash);

    // Taken after the last header change. A signed header altered after this point would no longer
    // match the signature; Authorization is added later and is not in the signed list.
    const QList<StorageRequest::Header>& headers = request.headers();
    const QByteArray canonical = getCanonicalizedRequest(request.method(), path, query, headers, payloadHash);
    const QByteArray signingKey = getV4DerivedKey(m_tmpStr, dateStamp, kSigningRegion, kSigningService);
    const QByteArray signature = AWSSignatureSignerUtility::hexEncode(AWSSignatureSignerUtility::sha256HMacWithData(
        stringToSign(request.header("X-Amz-Date"), scope, canonical), signingKey));
    return kSigningAlgorithm + " Credential=" + credential + ", SignedHeaders=" + getSignedHeadersString(headers)
           + ", Signature=" + signature;
}

QByteArray AWSSignatureV4Signer::getCanonicalizedRequest(const QByteArray& method, const QByteArray& path,
                                                         const QByteArray& query,
                                                         const QList<StorageRequest::Header>& headers,
                                                         const QByteArray& contentSha256)
{
    // The header text already ends with a line break, so the one added here makes the empty line
    // between the headers and their names.
    return method + '\n' + path + '\n' + getCanonicalizedQueryString(query) + '\n'
           + getCanonicalizedHeaderString(headers) + '\n' + getSignedHeadersString(headers) + '\n' + contentSha256;
}

QByteArray AWSSignatureV4Signer::getCanonicalizedQueryString(const QByteArray& query)
{
    // The map orders the names and the sort below orders the values of each: "b=2&a=9&a=1" becomes
    // "a=1&a=9&b=2". Names and values stay in their escaped form.
    std::map<QByteArray, QList<QByteArray>> values;
    for (const QByteArray& part : query.split('&')) {
        const QList<QByteArray> pieces = part.split('=');
        if (pieces.size() == 2)
            values[pieces[0]].append(pieces[1]);
    }
    QByteArray canonical;
    for (auto& [name, list] : values) {
        std::sort(list.begin(), list.end());
        for (const QByteArray& value : list)
            canonical += name + '=' + value + '&';
    }
    // Drops the last "&"; an empty result has none to drop.
    canonical.chop(canonical.isEmpty() ? 0 : 1);
    return canonical;
}

QByteArray AWSSignatureV4Signer::getCanonicalizedHeaderString(const QList<StorageRequest::Header>& headers)
{
    // Each value with runs of spaces and tabs as one space, and none at
    // either end, as the storage canonicalises what it received.
    QByteArray text;
    for (const StorageRequest::Header& field : headersSortedByName(headers)) {
        text += field.first.toLower() + ':';
        bool pendingSpace = false;
        bool started = false;
        for (const char c : field.second) {
            if (c == ' ' || c == '\t') {
                // A space is only noted here and written before the next visible character. Spaces
                // at the start are dropped because nothing has started, and those at the end
                // because nothing follows.
                pendingSpace = started;
                continue;
            }
            if (pendingSpace)
                text += ' ';
            pendingSpace = false;
            started = true;
            text += c;
        }
        text += '\n';
    }
    return text;
}

QByteArray AWSSignatureV4Signer::getSignedHeadersString(const QList<StorageRequest::Header>& headers)
{
    QList<QByteArray> names;
    // Uses the same order as the header text, as the two must correspond. Content-Type, Host and
    // the two set while signing give "content-type;host;x-amz-content-sha256;x-amz-date".
    for (const StorageRequest::Header& field : headersSortedByName(headers))
        names.append(field.first.toLower());
    return names.join(';');
}

QByteArray AWSSignatureV4Signer::getV4DerivedKey(const QByteArray& secret, const QByteArray& date,
                                                 const QByteArray& region, const QByteArray& service)
{
    // Each raw digest is the key of the next step, from date to region to service to terminator.
    // The result therefore holds for one day, region and service only.
    const QByteArray kDate = AWSSignatureSignerUtility::sha256HMacWithData(date, "AWS4" + secret);
    const QByteArray kRegion = AWSSignatureSignerUtility::sha256HMacWithData(region, kDate);
    const QByteArray kService = AWSSignatureSignerUtility::sha256HMacWithData(service, kRegion);
    return AWSSignatureSignerUtility::sha256HMacWithData(kSigningTerminator, kService);
}

QByteArray AWSSignatureV4Signer::stringToSign(const QByteArray& requestTime, const QByteArray& scope,
                                              const QByteArray& canonicalRequest)
{
    return kSigningAlgorithm + '\n' + requestTime + '\n' + scope + '\n'
           + AWSSignatureSignerUtility::hexEncode(AWSSignatureSignerUtility::hash(canonicalRequest).value_or(QByteArray()));
}

QByteArray AWSSignatureV4Signer::aws_stringWithURLEncodingPath(const QByteArray& path)
{
    // Removing the escapes first avoids escaping twice: "/a%20b" stays "/a%20b" instead of
    // becoming "/a%2520b".
    return QByteArray::fromPercentEncoding(path).toPercentEncoding("/");
}

QByteArray AWSSignatureV4Signer::hostHeaderForUrl(const QUrl& url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // A colon in the host means an IPv6 address, which needs brackets to keep it apart from the
    // port: "::1" with port 8080 gives "[::1]:8080".
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = url.scheme() == QLatin1String("http") ? 80 : 443;
    if (url.port() != -1 && url.port() != defaultPort)
        host += ':' + QByteArray::number(url.port());
    return host;
}

QByteArray AWSSignatureV4Signer::shortDate(const QDateTime& time)
{
    // Converted to UTC first: 01:30 at UTC+2 belongs to the previous day's stamp.
    return time.toUTC().toString(QStringLiteral("yyyyMMdd")).toLatin1();
}

QByteArray AWSSignatureV4Signer::iso8601Date(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
}

// ---- The secret key --------------------------------------------------------

void AWSSignatureV4Signer::obtainTmp()
{
    if (m_fetching)
        return;
    qCInfo(lcGallery) << "obtainTmp";
    std::shared_ptr<AWSSignatureV4Signer> bootstrap = initWithCredentialsProvider(m_source);
    // Both signers share the clock, so a fixed time also applies to the key request.
    if (m_clock)
        bootstrap->setClock(m_clock);
    StorageRequest request(m_source.keyFileUrl);
    if (!m_source.keyFileUrl.isValid() || !m_source.fetch || !bootstrap->interceptRequest(request)) {
        // Nothing would ever change by waiting: the waiting requests fail.
        qCWarning(lcGallery) << "Error getting credentials: the bootstrap credential cannot be used";
        failWaiting();
        return;
    }
    // Set before the call, since the fetch may answer before it returns.
    m_fetching = true;
    ++m_attempts;
    // The callback holds the signer until the answer comes. This needs a signer owned by a
    // shared_ptr, as both factories make it.
    std::shared_ptr<AWSSignatureV4Signer> keepAlive = shared_from_this();
    m_source.fetch(request, [keepAlive](std::optional<QByteArray> body) {
        keepAlive->m_fetching = false;
        if (!body) {
            keepAlive->keyAttemptFailed("Error downloading key");
            return;
        }
        keepAlive->keyArrived(*body);
    });
}

void AWSSignatureV4Signer::keyArrived(const QByteArray& body)
{
    if (body.size() > GXCredentialDecoder::maximumTextLength) {
        keyAttemptFailed("Error getting credentials: the credential file is too long");
        return;
    }
    std::optional<QByteArray> secret =
        GXCredentialDecoder::decodeSecret(body, m_source.alphabet, m_source.publicKeyPem);
    if (!secret) {
        keyAttemptFailed("Error getting credentials");
        return;
    }
    m_tmpStr = std::move(*secret);
    m_attempts = 0;
    qCInfo(lcGallery) << "Getting credentials ok";
    // Passes on the body as received, not the secret; initWithCredentialsProvider can decode it
    // again for a later signer.
    if (m_source.keyFileArrived)
        m_source.keyFileArrived(body);
    std::vector<std::pair<StorageRequest, Completion>> waiting;
    // Emptied before any completion runs, because a completion may call signRequest and change
    // m_waiting during the loop.
    waiting.swap(m_waiting);
    for (auto& [request, completion] : waiting) {
        qCDebug(lcGallery) << "Signing with delay...";
        if (interceptRequest(request))
            completion(std::move(request));
        else
            completion(std::nullopt);
    }
}

void AWSSignatureV4Signer::keyAttemptFailed(const char* reason)
{
    qCWarning(lcGallery).noquote() << reason << "- attempt" << m_attempts << "of" << maximumKeyAttempts;
    if (m_attempts >= maximumKeyAttempts) {
        failWaiting();
        return;
    }
    // Doubles with each failure: with a base of 1000 ms, attempt 1 waits 1000 and attempt 4 waits
    // 8000. The fifth failure has already returned above.
    const int delay = m_retryBaseMilliseconds * (1 << (m_attempts - 1));
    std::shared_ptr<AWSSignatureV4Signer> keepAlive = shared_from_this();
    QTimer::singleShot(delay, QCoreApplication::instance(), [keepAlive] {
        // Another request may have brought the key, or ended the round, while the timer ran. If a
        // fetch is under way, obtainTmp returns by itself.
        if (!keepAlive->hasSecretKey() && !keepAlive->m_waiting.empty())
            keepAlive->obtainTmp();
    });
}

void AWSSignatureV4Signer::failWaiting()
{
    // Reset before the completions run, so that one which signs again starts a full new round.
    m_attempts = 0;
    std::vector<std::pair<StorageRequest, Completion>> waiting;
    waiting.swap(m_waiting);
    for (auto& entry : waiting)
        entry.second(std::nullopt);
}
