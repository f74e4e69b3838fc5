/*
 * Sends a generation request to the service and polls until the final answer is there, then calls
 * either the result or the error callback. Each request lives in a shared Pending that the table,
 * the reply's handlers and the poll timer hold together. startTransfer posts, answered sorts the
 * reply by its status, and a 408 starts a timer that leads back to startTransfer; other outcomes
 * end in finish. The done flag keeps late replies from calling back again.
 */
#include "Sources/Core3/AI/GXAIStore.h"

#include "Sources/Core3/AI/AILogging.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

namespace {

const QString kAIStoreNoToken = QStringLiteral("No access token available.");
const QString kAIStoreCode = QStringLiteral("code");
const QString kAIStoreDetail = QStringLiteral("detail");
constexpr int kAIStoreCancelTimeout = 60'000;
// A poll's request identifier is an identifier, not a document.
constexpr qsizetype kAIStoreMaxRequestIDLength = 1024;

// An error of the transfer itself rather than an HTTP status: connection,
// TLS, time-out, a cut-off or malformed answer.
bool aiStoreIsTransportError(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    // Qt numbers errors that stand for an HTTP status in the 200s (content) and 400s (server).
    // Connection, proxy and protocol errors lie outside these bands: 5, a cancelled operation, is
    // a transport error, while 204, authentication required, is not.
    return code != 0 && (code < 200 || (code >= 300 && code < 400));
}

} // namespace

// One request from serveData to its callback, across however many polls it takes. Either reply or
// wait is set, depending on whether a transfer is running or the next poll is being waited for.
struct GXAIStore::Pending
{
    QString requestID;
    QPointer<QObject> context;
    // A null context alone cannot tell a caller that gave none from one that has been destroyed;
    // only the second silences the callbacks.
    bool hasContext = false;
    Callback result;
    Callback error;
    QNetworkRequest resultRequest;
    QPointer<QNetworkReply> reply;
    QPointer<QTimer> wait;
    // Set before the abort, so that answered can report the size and not a cancelled transfer.
    bool oversized = false;
    bool done = false;

    bool contextAlive() const { return !hasContext || context; }
};

GXAIStore::GXAIStore(GXAIServiceSettings settings, UserDefaults& defaults, QString stylesFolder, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_defaults(defaults)
    , m_stylesFolder(std::move(stylesFolder))
    , m_network(new QNetworkAccessManager(this))
{
    // A redirect is not followed, so the bearer token is not sent on to another address. Its 3xx
    // status reaches answered and ends as an error with that code.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_accessToken = m_settings.accessToken;
    loadStyles();
}

GXAIStore::~GXAIStore()
{
    // Nothing is called back once the client is gone (an abort may answer
    // at once, so the table is emptied first).
    const std::map<QString, PendingPointer> running = std::move(m_taskForRequest);
    // A moved-from map is valid but its content is unspecified, so it is emptied explicitly.
    m_taskForRequest.clear();
    for (const auto& [id, pending] : running) {
        // An abort can emit finished at once and land in answered, which returns on done before it
        // calls back or sends a cancel request.
        pending->done = true;
        if (pending->wait)
            pending->wait->stop();
        if (pending->reply)
            pending->reply->abort();
    }
}

QNetworkRequest GXAIStore::makeRequest(const QUrl& url, int timeout) const
{
    QNetworkRequest request(url);
    // Polls go to the same address again and again and must reach the service each time, so the
    // cache is neither read nor written.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(timeout);
    QSslConfiguration configuration = m_sslConfiguration.value_or(QSslConfiguration::defaultConfiguration());
    // A TLS configuration set on the store takes the place of the default one, and the
    // certificates from the settings are then not added to it.
    if (!m_sslConfiguration && !m_settings.trustedCertificates.isEmpty())
        configuration.addCaCertificates(m_settings.trustedCertificates);
    // Set last, so verification stays on even if the configuration taken above had it off.
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(configuration);
    return request;
}

// Returns the identifier that cancel, closeTaskForRequestID and isRequestRunning take, or an empty
// string when nothing was sent. In that case the error callback has already run inside this call,
// whatever the state of the context.
QString GXAIStore::serveData(const QVariantMap& requestDictionary, QObject* context, Callback result, Callback error)
{
    if (!hasAccessToken()) {
        qCWarning(lcAI) << "Error: no access token available";
        if (error)
            error({{kAIStoreDetail, kAIStoreNoToken}});
        return QString();
    }
    if (!m_settings.hasUsableAddress()) {
        qCWarning(lcAI) << "Error: the AI service's address is not an https address";
        if (error)
            error({{kAIStoreDetail, tr("The AI service's address is not set or is not an https address.")}});
        return QString();
    }
    QString encodingError;
    const std::optional<QByteArray> body = GXAIServiceMessages::encodeJSON(requestDictionary, &encodingError);
    if (!body) {
        qCWarning(lcAI).noquote() << "Serve request error:" << encodingError;
        if (error)
            error({{kAIStoreDetail, QStringLiteral("Request error occured: ") + encodingError}});
        return QString();
    }
    // Made here and kept through all polls. It names the request in the table and in cancel; the
    // polls use the identifier from the service's own 408 answer.
    const QString requestID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray bearer = "Bearer " + m_accessToken.toUtf8();

    QNetworkRequest serve = makeRequest(m_settings.operationURL(QStringLiteral("serve")), m_transferTimeout);
    serve.setRawHeader("Content-Type", "application/json");
    serve.setRawHeader("Authorization", bearer);
    serve.setRawHeader("Accept", "application/json");
    serve.setRawHeader("X-Request-ID", requestID.toLatin1());
    qCInfo(lcAI).noquote() << "Serve request id:" << requestID;

    // The polls carry the token of this call.
    auto pending = std::make_shared<Pending>();
    pending->requestID = requestID;
    pending->context = context;
    pending->hasContext = context != nullptr;
    pending->result = std::move(result);
    pending->error = std::move(error);
    pending->resultRequest = makeRequest(m_settings.operationURL(QStringLiteral("result")), m_transferTimeout);
    pending->resultRequest.setRawHeader("Content-Type", "text/plain");
    pending->resultRequest.setRawHeader("Authorization", bearer);
    pending->resultRequest.setRawHeader("Accept", "*/*");

    qCInfo(lcAI) << "Send request...";
    startTransfer(pending, serve, *body);
    return requestID;
}

// Used for the first post and for each poll. It enters the request in the table again, because
// answered takes it out whenever a transfer ends.
void GXAIStore::startTransfer(const PendingPointer& pending, const QNetworkRequest& request, const QByteArray& body)
{
    QNetworkReply* reply = m_network->post(request, body);
    pending->reply = reply;
    m_taskForRequest[pending->requestID] = pending;
    const qint64 limit = m_limits.maxBodyBytes;
    // The total is -1 while the length is unknown, so the received bytes are checked as well. The
    // flag is set before the abort, as the abort may run answered at once.
    connect(reply, &QNetworkReply::downloadProgress, this, [pending, reply, limit](qint64 received, qint64 total) {
        if (!pending->oversized && (received > limit || total > limit)) {
            pending->oversized = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, pending, reply] { answered(pending, reply); });
}

// Sorts a finished transfer; the order of the checks matters. An oversized answer also looks like
// a transport error, and the body is read only once the transfer itself is known to have worked.
void GXAIStore::answered(const PendingPointer& pending, QNetworkReply* reply)
{
    // The reply is still emitting its finished signal here, so it may only be deleted later.
    reply->deleteLater();
    if (pending->reply == reply)
        pending->reply = nullptr;
    auto found = m_taskForRequest.find(pending->requestID);
    if (found != m_taskForRequest.end() && found->second == pending && !pending->wait)
        m_taskForRequest.erase(found);
    if (pending->done)
        return;

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    const QNetworkReply::NetworkError networkError = reply->error();
    qCInfo(lcAI).noquote() << "completion handler with response:"
                           << (status ? reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()
                                            + QStringLiteral(" (%1)").arg(status)
                                      : QStringLiteral("no response"));
    qCInfo(lcAI).noquote() << "Request UUID:" << pending->requestID;

    // The abort came from this side, so the service may still be working on the request and is
    // told to stop. With a limit of 96 * 1024 * 1024 bytes the message says 96 MB.
    if (pending->oversized) {
        qCWarning(lcAI) << "The AI service's answer is larger than" << m_limits.maxBodyBytes << "bytes";
        cancel(pending->requestID);
        finish(pending, false,
               {{kAIStoreDetail, tr("The AI service's answer is larger than %1 MB.")
                                     .arg(m_limits.maxBodyBytes / (1024 * 1024))}});
        return;
    }
    // A transfer can break off after its headers arrived, so an error counts here even when there
    // is a status.
    if (aiStoreIsTransportError(networkError) || !status) {
        qCWarning(lcAI).noquote() << "Error:" << reply->errorString();
        failNetwork(pending, int(networkError), reply->errorString());
        return;
    }
    const QByteArray body = reply->readAll();

    // The result is not ready yet. The answer names the identifier to ask for, and each further
    // 408 comes through here again, so polling goes on until another status, a transfer error or
    // closeTaskForRequestID ends it.
    if (status == 408) {
        QJsonParseError parseError{};
        const QJsonValue id = QJsonDocument::fromJson(body, &parseError).object().value(QStringLiteral("request_id"));
        const QString serviceID = id.isString() ? id.toString() : QString();
        if (serviceID.isEmpty() || serviceID.size() > kAIStoreMaxRequestIDLength) {
            // Nothing to poll for: the request ends here.
            finish(pending, false,
                   {{kAIStoreCode, QStringLiteral("408")},
                    {kAIStoreDetail, tr("The AI service did not say which result to wait for.")}});
            return;
        }
        qCInfo(lcAI).noquote() << "Got responce for request id" << serviceID;
        auto* wait = new QTimer(this);
        wait->setSingleShot(true);
        pending->wait = wait;
        // The entry was erased above. Without it closeTaskForRequestID and isRequestRunning would
        // not know the request between two polls.
        m_taskForRequest[pending->requestID] = pending;
        const QByteArray pollBody = serviceID.toUtf8();
        connect(wait, &QTimer::timeout, this, [this, pending, wait, pollBody] {
            wait->deleteLater();
            pending->wait = nullptr;
            if (pending->done)
                return;
            qCInfo(lcAI) << "Send request again...";
            QNetworkRequest poll = pending->resultRequest;
            poll.setHeader(QNetworkRequest::ContentLengthHeader, pollBody.size());
            startTransfer(pending, poll, pollBody);
        });
        wait->start(m_pollInterval);
        return;
    }
    if (status == 200) {
        // The pictures decode on a worker; the answer comes back here.
        const GXAIServiceMessages::Limits limits = m_limits;
        QPointer<GXAIStore> self(this);
        // Holds off any other ending while the worker decodes; it is lifted just before finish,
        // which would otherwise return at once. The table entry is already gone, so during
        // decoding the request counts as not running and can no longer be closed.
        pending->done = true;
        QThreadPool::globalInstance()->start([self, pending, body, limits] {
            const QVariantMap dictionary = GXAIServiceMessages::dictFromResponseData(body, limits);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, pending, dictionary] {
                    // The store may have been destroyed during decoding. The pointer is tested
                    // here, on the application object's thread, and not on the worker.
                    if (!self)
                        return;
                    pending->done = false;
                    self->finish(pending, true, dictionary);
                },
                Qt::QueuedConnection);
        });
        return;
    }
    if (status == 201) {
        finish(pending, false, {{kAIStoreDetail, tr("Render request was cancelled.")}});
        return;
    }
    // The refused token is dropped before the signal and the error callback, so whoever handles
    // them finds it gone. Requests already polling keep the token in their prepared header.
    if (status == 401) {
        m_accessToken.clear();
        emit accessTokenDropped();
    }
    finish(pending, false,
           {{kAIStoreCode, QString::number(status)}, {kAIStoreDetail, GXAIServiceMessages::errorDetailFromBody(body)}});
}

// Ends a request whose transfer failed, telling the service first since it may still be working.
// The code is Qt's error number as text, such as 5 for a cancelled operation, where other errors
// carry the HTTP status.
void GXAIStore::failNetwork(const PendingPointer& pending, int code, const QString& detail)
{
    qCInfo(lcAI).noquote() << "Send cancel request. id :" << pending->requestID;
    cancel(pending->requestID);
    finish(pending, false, {{kAIStoreCode, QString::number(code)}, {kAIStoreDetail, detail}});
}

// The one place that calls the result and error callbacks of a sent request. The done flag is set
// and the table entry removed before the call, so a callback may start a new request or try to
// close this one.
void GXAIStore::finish(const PendingPointer& pending, bool success, const QVariantMap& dictionary)
{
    if (pending->done)
        return;
    pending->done = true;
    auto found = m_taskForRequest.find(pending->requestID);
    if (found != m_taskForRequest.end() && found->second == pending)
        m_taskForRequest.erase(found);
    // A closed wizard or document hears nothing.
    if (!pending->contextAlive())
        return;
    const Callback callback = success ? pending->result : pending->error;
    if (callback)
        callback(dictionary);
}

// Tells the service to stop and does not wait for it. Success means the request was posted, not
// that the service agreed; neither the table nor the callbacks of the running request are touched.
Status GXAIStore::cancel(const QString& requestID)
{
    if (!hasAccessToken())
        return Status::failure(kAIStoreNoToken);
    if (!m_settings.hasUsableAddress())
        return Status::failure(tr("The AI service's address is not set or is not an https address."));
    const QByteArray body = requestID.toUtf8();
    QNetworkRequest request = makeRequest(m_settings.operationURL(QStringLiteral("cancel")), kAIStoreCancelTimeout);
    request.setRawHeader("Authorization", "Bearer " + m_accessToken.toUtf8());
    request.setRawHeader("Content-Type", "text/plain");
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    request.setRawHeader("Accept", "*/*");
    qCInfo(lcAI) << "Send cancel request...";
    QNetworkReply* reply = m_network->post(request, body);
    const qint64 limit = m_limits.maxBodyBytes;
    // The reply is the context of both handlers and they use nothing of the store, so they depend
    // only on the reply's lifetime.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64 total) {
        if (received > limit || total > limit)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, reply, [reply] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        qCInfo(lcAI) << "response:" << status;
        if (aiStoreIsTransportError(reply->error()) || !status)
            qCInfo(lcAI).noquote() << "http request error:" << reply->errorString();
        else if (status == 200 || status == 201)
            qCInfo(lcAI).noquote() << QString::fromUtf8(reply->read(4096));
        else
            qCInfo(lcAI) << "Cancel status code is" << status;
    });
    return success();
}

// Ends a request from this side. The caller's error callback still runs, possibly before this
// returns true; false means the table does not know the identifier.
bool GXAIStore::closeTaskForRequestID(const QString& requestID)
{
    const auto found = m_taskForRequest.find(requestID);
    if (found == m_taskForRequest.end())
        return false;
    // A copy of the shared pointer, which keeps the request alive after its table entry is erased
    // below.
    const PendingPointer pending = found->second;
    qCInfo(lcAI).noquote() << "Canceling datatask for request:" << requestID;
    if (pending->reply) {
        // Ends as a cancelled transfer: the network-error road.
        pending->reply->abort();
        return true;
    }
    // Waiting for the next poll: the wait stops and nothing more goes out.
    m_taskForRequest.erase(found);
    if (pending->wait) {
        pending->wait->stop();
        pending->wait->deleteLater();
        pending->wait = nullptr;
    }
    // The same error code as an aborted transfer, so the caller sees no difference between closing
    // during a transfer and closing during a wait.
    failNetwork(pending, int(QNetworkReply::OperationCanceledError), tr("Operation canceled"));
    return true;
}

// True during a transfer and during the wait between polls, false once the final answer is being
// decoded.
bool GXAIStore::isRequestRunning(const QString& requestID) const
{
    return m_taskForRequest.count(requestID) != 0;
}

// Applies the default limits, not those set on a store.
QVariantMap GXAIStore::dictFromResponseData(const QByteArray& data)
{
    return GXAIServiceMessages::dictFromResponseData(data);
}
