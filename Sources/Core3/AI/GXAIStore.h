#pragma once

#include "Platform/Foundation/Result.h"
#include "Sources/Core3/AI/GXAIServiceMessages.h"
#include "Sources/Core3/AI/GXAIServiceSettings.h"

#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class UserDefaults;

// The client of the AI image service and the keeper of the saved AI style
// presets; the application owns one and hands it to every document.
//
// A generation request is a POST of the request dictionary as JSON to
// base + "serve" with the bearer token and a new request identifier
// ("X-Request-ID"). While the service answers 408 with a "request_id", the
// client waits (a timer, 20 s) and asks base + "result" with that id; 200
// carries the pictures, which decode on a worker thread; 201 means the
// service cancelled, 401 that the token is no longer valid (it is dropped).
// Everything runs on the thread that owns the client (the GUI thread): the
// callbacks too, and only while their context object lives.
//
// Results: {"images": pictures, "log": text}; errors: {"code": status or
// network error number as text (absent for the client's own errors and for
// 201), "detail": text}. The token is never logged.
class GXAIStore : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<void(const QVariantMap&)>;

    // Presets are kept in `defaults` under "aistyles" and their pictures in
    // `stylesFolder`.
    GXAIStore(GXAIServiceSettings settings, UserDefaults& defaults, QString stylesFolder, QObject* parent = nullptr);
    ~GXAIStore() override;

    // ---- The service
    QString accessToken() const { return m_accessToken; }
    void setAccessToken(const QString& token) { m_accessToken = token; }
    bool hasAccessToken() const { return !m_accessToken.isEmpty(); }
    const QUrl& theURL() const { return m_settings.baseURL; }

    // Sends a generation request; the identifier, or a null string when
    // nothing was sent (the error callback has then been called already).
    QString serveData(const QVariantMap& request, QObject* context, Callback result, Callback error);
    // Asks the service to cancel a request; refused without a token.
    Status cancel(const QString& requestID);
    // Drops the local work of a request: its transfer or its wait for the
    // next poll. The service is asked to cancel and the error callback hears
    // the cancellation once. False when nothing runs for the identifier.
    bool closeTaskForRequestID(const QString& requestID);
    bool isRequestRunning(const QString& requestID) const;

    // The answer decoder (also run by the fuzzers).
    static QVariantMap dictFromResponseData(const QByteArray& data);

    // For tests: the wait between polls, the time a transfer may stall, the
    // answers' limits and the TLS set-up (the test service's certificate).
    void setPollInterval(int milliseconds) { m_pollInterval = milliseconds; }
    int pollInterval() const { return m_pollInterval; }
    void setTransferTimeout(int milliseconds) { m_transferTimeout = milliseconds; }
    void setLimits(const GXAIServiceMessages::Limits& limits) { m_limits = limits; }
    void setSslConfiguration(const QSslConfiguration& configuration) { m_sslConfiguration = configuration; }

    // ---- Style presets: name → {"version", "prompt", "imageData", "properties", "folderID"}
    QVariantMap aiStyles() const { return m_aiStyles.value_or(QVariantMap()); }
    bool hasAIStyles() const { return m_aiStyles.has_value(); }
    // Adds or replaces a preset and saves all; a preset kept because the
    // stored one is as new (and has its picture) saves nothing. A name that
    // cannot be a file name is refused (false, logged).
    bool addAIStyle(const QVariantMap& style, const QString& name, bool replaceIfExist);
    void removeAIStyleName(const QString& name);
    void loadStyles();
    void saveStyles();
    QString stylesFolder() const { return m_stylesFolder; }
    // A preset name that may name a file: not empty, no "/", no "..", no
    // control character, no leading ".".
    static bool isPlainStyleName(const QString& name);

signals:
    void aiStylesChanged();
    void accessTokenDropped();

private:
    struct Pending;
    using PendingPointer = std::shared_ptr<Pending>;

    QNetworkRequest makeRequest(const QUrl& url, int timeout) const;
    void startTransfer(const PendingPointer& pending, const QNetworkRequest& request, const QByteArray& body);
    void answered(const PendingPointer& pending, QNetworkReply* reply);
    void finish(const PendingPointer& pending, bool success, const QVariantMap& dictionary);
    void failNetwork(const PendingPointer& pending, int code, const QString& detail);

    GXAIServiceSettings m_settings;
    QString m_accessToken;
    UserDefaults& m_defaults;
    QString m_stylesFolder;
    QNetworkAccessManager* m_network = nullptr;
    std::optional<QSslConfiguration> m_sslConfiguration;
    std::map<QString, PendingPointer> m_taskForRequest;
    std::optional<QVariantMap> m_aiStyles;
    GXAIServiceMessages::Limits m_limits;
    int m_pollInterval = 20'000;
    int m_transferTimeout = 600'000;
};
