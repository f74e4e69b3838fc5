#pragma once

#include "Platform/Foundation/Result.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;


// The makers' feedback form: a name, an e-mail address and a comment sent
// with the application's build as one GET request
//   <form address>?product=GX&version=<build>&name=<name>&email=<address>&comments=<comment>
// every value percent-encoded as UTF-8. The form's address is the setting
// "GXFeedbackFormURL" (an https address with a host; nothing is sent while
// it is missing or anything else). What the user typed is never logged.
//
// Main thread only: the answer arrives on this object's thread.
class GXFeedbackForm : public QObject
{
    Q_OBJECT

public:
    static inline const QString formAddressKey = QStringLiteral("GXFeedbackFormURL");
    static inline const QString dontShowKey = QStringLiteral("GXFeedbackDialogDontShow");
    static inline const QString scheduleShowKey = QStringLiteral("GXFeedbackDialogScheduleShow");
    static inline const QString anonymousName = QStringLiteral("glyphex-user");
    // How long an answer may take before the sending counts as failed.
    static constexpr int kDefaultTimeoutMilliseconds = 30000;

    explicit GXFeedbackForm(QObject* parent = nullptr);
    ~GXFeedbackForm() override;

    // The whole text is one e-mail address: a local part of letters, digits
    // and the symbols !#$%&'*+/=?^_`{|}~- in dot-separated runs, "@", domain
    // labels (alphanumeric at both ends, hyphens inside) each followed by a
    // dot, and a last label of two letters or a known generic name; any case.
    static bool isValidEmail(const QString& text);
    // The text percent-encoded as UTF-8, "?=&+" included.
    static QString urlEncodeValue(const QString& text);
    // The form's address from the settings, or why there is none.
    static Result<QUrl> formAddress();
    // The request's address for the form; an empty name is sent as
    // "glyphex-user".
    static QUrl requestUrl(const QUrl& form, const QString& version, const QString& name, const QString& email,
                           const QString& comments);

    // The TLS settings of the request; the platform's defaults unless set.
    void setSslConfiguration(const QSslConfiguration& configuration) { m_sslConfiguration = configuration; }
    void setTimeoutMilliseconds(int milliseconds) { m_timeoutMilliseconds = milliseconds; }

    // Starts sending the form with the running build; finished() follows.
    // Fails at once (nothing sent) without a form address or while a
    // sending runs.
    Status submit(const QString& name, const QString& email, const QString& comments);
    bool isSending() const { return m_reply != nullptr; }
    // Stops a sending; finished() is not sent for it.
    void cancel();

signals:
    // The form's answer: sent (status below 400), or a message to show.
    void finished(bool sent, const QString& error);

private:
    void handleFinished();

    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    std::optional<QSslConfiguration> m_sslConfiguration;
    int m_timeoutMilliseconds = kDefaultTimeoutMilliseconds;
};
