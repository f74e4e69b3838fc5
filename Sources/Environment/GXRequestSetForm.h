#pragma once

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

// The news window's request for a design set: an e-mail address, a comment
// and the newsletter sign-up, posted as a form
//   email=<address>&comment=<comment>&from=mvl&build=<build>&signup=<0|1>
// with every value percent-encoded. The address goes only when it is valid;
// "signup" is 1 only when the user ticked the sign-up box and gave a valid
// address. The endpoint is the setting "DWRequestDesignSetURL" (an https
// address with a host); nothing is sent while it is missing or anything
// else. The request counts as received only when the answer has a 2xx status
// and its body is "ok" in any case, nothing more. What the user typed is
// never logged.
//
// Main thread only: the answer arrives on this object's thread.
class GXRequestSetForm : public QObject
{
    Q_OBJECT

public:
    static inline const QString requestAddressKey = QStringLiteral("DWRequestDesignSetURL");
    static inline const QString privacyPolicyAddressKey = QStringLiteral("GXPrivacyPolicyURL");
    static constexpr int kDefaultTimeoutMilliseconds = 30000;
    // An answer longer than this is not the endpoint's "ok".
    static constexpr qsizetype kMaxAnswerBytes = 1024;

    explicit GXRequestSetForm(QObject* parent = nullptr);
    ~GXRequestSetForm() override;

    // Split at the first symbol: at least two parts, none empty or holding
    // white space; the last part is checked again with the remaining
    // symbols. isValidEmail() checks with "@" and ".".
    static bool validateEmailString(const QString& text, const QStringList& separatorSymbols);
    static bool isValidEmail(const QString& text);
    static QByteArray formBody(const QString& email, const QString& comment, const QString& build, bool signUpTicked);
    static bool isReceivedAnswer(int status, const QByteArray& body);
    // The endpoint from the settings, or why there is none.
    static Result<QUrl> requestAddress();
    // The privacy page from the settings; empty unless an https address.
    static QUrl privacyPolicyAddress();

    void setSslConfiguration(const QSslConfiguration& configuration) { m_sslConfiguration = configuration; }
    void setTimeoutMilliseconds(int milliseconds) { m_timeoutMilliseconds = milliseconds; }

    // Starts posting with the running build; finished() follows. Fails at
    // once (nothing sent) without an endpoint or while a request runs.
    Status submit(const QString& email, const QString& comment, bool signUpTicked);
    bool isSending() const { return m_reply != nullptr; }
    void cancel();

signals:
    void finished(bool received);

private:
    void handleFinished();

    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_answer;
    bool m_answerTooLong = false;
    std::optional<QSslConfiguration> m_sslConfiguration;
    int m_timeoutMilliseconds = kDefaultTimeoutMilliseconds;
};
