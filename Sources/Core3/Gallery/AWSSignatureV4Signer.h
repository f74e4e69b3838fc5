#pragma once

#include "Sources/Core3/Gallery/StorageRequest.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Signs the catalogue's storage requests with Signature Version 4
// ("AWS4-HMAC-SHA256", region "us-east-1", service "s3").
//
// A signer knows its access key identifier (`userName`) and, once it has it,
// the secret key (`tmpStr`). A signer without the secret holds the requests
// it is asked to sign until the secret arrives: `obtainTmp` fetches the
// credential file "key.txt" with a one-off bootstrap signer and decodes it.
// A fetch that fails is tried again after 1, 2, 4 and 8 seconds; after the
// fifth failure every waiting request fails (its completion gets nothing),
// and the next request starts a new round. A bootstrap credential that does
// not decode fails them at once.
//
// The secret and the credential file's body stay in memory; neither is
// logged nor stored.
//
// Main thread: requests, the fetch's answer and the completions.
class AWSSignatureV4Signer : public std::enable_shared_from_this<AWSSignatureV4Signer>
{
public:
    using Clock = std::function<QDateTime()>;
    // The signed request, or nothing when it could not be signed.
    using Completion = std::function<void(std::optional<StorageRequest>)>;
    // Sends the signed request for the credential file; answers with the
    // body of a successful (2xx) answer, or nothing.
    using KeyFetch = std::function<void(const StorageRequest&, std::function<void(std::optional<QByteArray>)>)>;

    struct KeySource
    {
        QUrl keyFileUrl;             // the main bucket's base address + "key.txt"
        QByteArray bootstrapUserName; // the bootstrap access key identifier
        QByteArray bootstrapCredential;
        QByteArray alphabet;          // the decoder's 32 characters
        QByteArray publicKeyPem;      // the decoder's RSA public key
        KeyFetch fetch;
        // Told the credential file's body once it decoded (kept by the
        // caller, in memory only, for the next signer).
        std::function<void(const QByteArray&)> keyFileArrived;
    };

    // A signer with a known secret (the empty secret: none yet).
    AWSSignatureV4Signer(QByteArray userName, QByteArray secretKey);
    // The catalogue's signer: the secret from the credential file's body
    // kept from an earlier fetch, when it decodes.
    static std::shared_ptr<AWSSignatureV4Signer> initWithCredentialsProvider(QByteArray userName,
                                                                            const QByteArray& keptKeyFileBody,
                                                                            KeySource source);
    // The bootstrap signer: its secret decoded from the bootstrap credential.
    static std::shared_ptr<AWSSignatureV4Signer> initWithCredentialsProvider(const KeySource& source);

    const QByteArray& userName() const { return m_userName; }
    bool hasSecretKey() const { return !m_tmpStr.isEmpty(); }

    // Tests fix the time the signature is made at and the retry delays.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setRetryBaseMilliseconds(int milliseconds) { m_retryBaseMilliseconds = milliseconds; }
    static constexpr int maximumKeyAttempts = 5;

    void signRequest(StorageRequest request, Completion completion);
    // Adds "Host", drops any "Authorization", signs; false without a secret.
    bool interceptRequest(StorageRequest& request);
    // The Authorization value; nothing without a secret.
    std::optional<QByteArray> signS3RequestV4(StorageRequest& request);
    void obtainTmp();
    int waitingRequestCount() const { return int(m_waiting.size()); }

    // ---- The steps of the standard ----
    static QByteArray getCanonicalizedRequest(const QByteArray& method, const QByteArray& path,
                                              const QByteArray& query, const QList<StorageRequest::Header>& headers,
                                              const QByteArray& contentSha256);
    static QByteArray getCanonicalizedQueryString(const QByteArray& query);
    static QByteArray getCanonicalizedHeaderString(const QList<StorageRequest::Header>& headers);
    static QByteArray getSignedHeadersString(const QList<StorageRequest::Header>& headers);
    static QByteArray getV4DerivedKey(const QByteArray& secret, const QByteArray& date, const QByteArray& region,
                                      const QByteArray& service);
    static QByteArray stringToSign(const QByteArray& requestTime, const QByteArray& scope,
                                   const QByteArray& canonicalRequest);
    // The path with its escapes removed and escaped again: everything but
    // letters, digits, "-", ".", "_", "~" and "/".
    static QByteArray aws_stringWithURLEncodingPath(const QByteArray& path);
    // The Host value the network layer sends: the host, with ":port" when
    // the address names a port other than the scheme's own.
    static QByteArray hostHeaderForUrl(const QUrl& url);

    static QByteArray shortDate(const QDateTime& time);   // "yyyyMMdd", UTC
    static QByteArray iso8601Date(const QDateTime& time); // "yyyyMMdd'T'HHmmss'Z'", UTC

private:
    void keyAttemptFailed(const char* reason);
    void keyArrived(const QByteArray& body);
    void failWaiting();

    QByteArray m_userName;
    QByteArray m_tmpStr;
    Clock m_clock;
    KeySource m_source;
    std::vector<std::pair<StorageRequest, Completion>> m_waiting;
    bool m_fetching = false;
    int m_attempts = 0;
    int m_retryBaseMilliseconds = 1000;
};
