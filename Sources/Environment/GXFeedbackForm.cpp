/*
 * Sends a feedback form over HTTPS, one sending at a time. submit() takes the address from the
 * settings, builds the query and starts the request; m_reply then marks the sending as running
 * until handleFinished() or cancel() clears it. handleFinished() turns the network error and HTTP
 * status into one finished() signal, while cancel() ends the request silently. isValidEmail()
 * stands apart: submit() does not call it, so a caller that wants the check makes it first.
 */
#include "Sources/Environment/GXFeedbackForm.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Environment/EnvironmentLogging.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/WYRegex.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

const char* const kFeedbackEmailPattern =
    "^[a-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
    "@([a-z0-9]([a-z0-9-]*[a-z0-9])?\\.)+"
    "([a-z][a-z]|com|org|net|edu|gov|mil|biz|info|mobi|name|aero|asia|jobs|museum)$";

const WYRegex& feedbackEmailRegex()
{
    static const WYRegex regex(QString::fromLatin1(kFeedbackEmailPattern), REG_ICASE | REG_NOSUB);
    return regex;
}

} // namespace

GXFeedbackForm::GXFeedbackForm(QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
}

GXFeedbackForm::~GXFeedbackForm()
{
    cancel();
}

bool GXFeedbackForm::isValidEmail(const QString& text)
{
    return feedbackEmailRegex().matchesString(text);
}

QString GXFeedbackForm::urlEncodeValue(const QString& text)
{
    // Unreserved characters stay; everything else, "?=&+" among it, is escaped.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

Result<QUrl> GXFeedbackForm::formAddress()
{
    const QString stored = GXWorkspace::userDefaults().stringForKey(formAddressKey);
    if (stored.isEmpty())
        return Result<QUrl>::failure(tr("No feedback address is set."));
    const QUrl url(stored, QUrl::StrictMode);
    // A query in the stored address is refused because requestUrl() sets its own, which would
    // replace it.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || url.hasQuery()
        || url.hasFragment() || !url.userInfo().isEmpty())
        return Result<QUrl>::failure(tr("The feedback address is not a plain https address."));
    return url;
}

QUrl GXFeedbackForm::requestUrl(const QUrl& form, const QString& version, const QString& name,
                                const QString& email, const QString& comments)
{
    // The values go in through one arg() call, which does not scan inserted text again. Chained
    // calls would take the "%20" of an encoded space for a place marker.
    const QString query = QStringLiteral("product=GX&version=%1&name=%2&email=%3&comments=%4")
                              .arg(urlEncodeValue(version), urlEncodeValue(name.isEmpty() ? anonymousName : name),
                                   urlEncodeValue(email), urlEncodeValue(comments));
    QUrl url = form;
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

Status GXFeedbackForm::submit(const QString& name, const QString& email, const QString& comments)
{
    if (m_reply)
        return Status::failure(tr("The feedback is being sent."));
    const Result<QUrl> form = formAddress();
    if (!form)
        return Status::failure(form.error());
    QNetworkRequest request(requestUrl(*form, GXEnvironment::bundleVersion(), name, email, comments));
    request.setTransferTimeout(m_timeoutMilliseconds);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (m_sslConfiguration)
        request.setSslConfiguration(*m_sslConfiguration);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::finished, this, &GXFeedbackForm::handleFinished);
    return success();
}

void GXFeedbackForm::cancel()
{
    if (QNetworkReply* reply = m_reply.data()) {
        m_reply = nullptr;
        // Disconnecting has to come before abort(), which emits the reply's finished signal and
        // would otherwise lead into handleFinished().
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void GXFeedbackForm::handleFinished()
{
    QNetworkReply* reply = m_reply.data();
    if (!reply || sender() != reply)
        return;
    // Cleared before finished() is emitted, so a slot connected to it can call submit() again at
    // once. The reply is still emitting its own signal here, hence deleteLater() rather than
    // delete.
    m_reply = nullptr;
    reply->deleteLater();
    // Without an HTTP answer the attribute is invalid and toInt() gives 0, which the test below
    // does not accept as sent.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status > 0 && status < 400) {
        emit finished(true, QString());
        return;
    }
    // The address holds what the user typed: only the kind of failure is logged.
    QString message;
    if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
        message = tr("The feedback server did not answer in time.");
    else if (status >= 400)
        message = tr("The feedback server refused the form (status %1).").arg(status);
    else
        message = tr("The feedback could not be sent. Check the network connection and try again.");
    qCInfo(lcEnvironment) << "Feedback not sent: network error" << int(reply->error()) << "status" << status;
    emit finished(false, message);
}
