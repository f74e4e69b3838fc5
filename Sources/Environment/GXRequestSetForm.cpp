/*
 * Builds a form body from the user's input, posts it to an address read from the settings and
 * reduces the reply to one yes or no. submit() starts the post and its readyRead handler gathers
 * the body; handleFinished() takes the remainder, judges it and emits finished(). A non-null
 * m_reply marks a request in progress, so submit() refuses a second one until handleFinished() or
 * cancel() has cleared it. The static helpers hold the rules for addresses, encoding and answers
 * and touch no member state.
 */
#include "Sources/Environment/GXRequestSetForm.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Environment/EnvironmentLogging.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

bool isRequestFormWebAddress(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()
        && url.userInfo().isEmpty();
}

QByteArray requestFormValue(const QString& text)
{
    return QUrl::toPercentEncoding(text);
}

} // namespace

GXRequestSetForm::GXRequestSetForm(QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
}

GXRequestSetForm::~GXRequestSetForm()
{
    // Runs while the members still exist, so no reply signal can reach a half-destroyed object.
    cancel();
}

bool GXRequestSetForm::validateEmailString(const QString& text, const QStringList& separatorSymbols)
{
    if (separatorSymbols.isEmpty() || separatorSymbols.first().isEmpty())
        return false;
    const QStringList parts = text.split(separatorSymbols.first());
    if (parts.size() < 2)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty())
            return false;
        for (const QChar c : part) {
            if (c.isSpace())
                return false;
        }
    }
    if (separatorSymbols.size() == 1)
        return true;
    return validateEmailString(parts.last(), separatorSymbols.mid(1));
}

bool GXRequestSetForm::isValidEmail(const QString& text)
{
    return validateEmailString(text, {QStringLiteral("@"), QStringLiteral(".")});
}

QByteArray GXRequestSetForm::formBody(const QString& email, const QString& comment, const QString& build,
                                      bool signUpTicked)
{
    const bool valid = !email.isEmpty() && isValidEmail(email);
    // Encoding turns "&" into %26 and "=" into %3D, so typed text cannot end its field or start
    // another. An invalid address leaves "email=" empty, but the comment is still sent.
    return "email=" + requestFormValue(valid ? email : QString()) + "&comment=" + requestFormValue(comment)
         + "&from=mvl&build=" + requestFormValue(build) + "&signup=" + (valid && signUpTicked ? "1" : "0");
}

bool GXRequestSetForm::isReceivedAnswer(int status, const QByteArray& body)
{
    // The whole body is compared: "OK" passes, while "ok" followed by a line break does not.
    return status >= 200 && status <= 299 && body.compare("ok", Qt::CaseInsensitive) == 0;
}

Result<QUrl> GXRequestSetForm::requestAddress()
{
    const QString stored = GXWorkspace::userDefaults().stringForKey(requestAddressKey);
    if (stored.isEmpty())
        return Result<QUrl>::failure(tr("No address for design-set requests is set."));
    const QUrl url(stored, QUrl::StrictMode);
    if (!isRequestFormWebAddress(url))
        return Result<QUrl>::failure(tr("The address for design-set requests is not an https address."));
    return url;
}

QUrl GXRequestSetForm::privacyPolicyAddress()
{
    const QUrl url(GXWorkspace::userDefaults().stringForKey(privacyPolicyAddressKey), QUrl::StrictMode);
    return isRequestFormWebAddress(url) ? url : QUrl();
}

Status GXRequestSetForm::submit(const QString& email, const QString& comment, bool signUpTicked)
{
    if (m_reply)
        return Status::failure(tr("The request is being sent."));
    const Result<QUrl> address = requestAddress();
    if (!address)
        return Status::failure(address.error());
    QNetworkRequest request(*address);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded; charset=utf-8"));
    request.setTransferTimeout(m_timeoutMilliseconds);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Redirects are followed, but not from https to plain http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (m_sslConfiguration)
        request.setSslConfiguration(*m_sslConfiguration);
    m_answer.clear();
    m_answerTooLong = false;
    m_reply = m_network->post(request, formBody(email, comment, GXEnvironment::bundleVersion(), signUpTicked));
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        if (!m_reply || m_answerTooLong)
            return;
        // Asks for one byte more than the limit allows: with 1000 bytes held it reads at most 25,
        // and a total of 1025 proves the answer too long without buffering the rest.
        m_answer += m_reply->read(kMaxAnswerBytes + 1 - m_answer.size());
        if (m_answer.size() > kMaxAnswerBytes) {
            // Set before abort(), which emits finished() at once and so runs handleFinished()
            // inside this call.
            m_answerTooLong = true;
            m_reply->abort();
        }
    });
    connect(m_reply, &QNetworkReply::finished, this, &GXRequestSetForm::handleFinished);
    return success();
}

void GXRequestSetForm::cancel()
{
    if (QNetworkReply* reply = m_reply.data()) {
        m_reply = nullptr;
        // Disconnected before abort(), whose immediate finished() would otherwise reach
        // handleFinished(). A cancelled request therefore emits no finished() of this class.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void GXRequestSetForm::handleFinished()
{
    QNetworkReply* reply = m_reply.data();
    if (!reply || sender() != reply)
        return;
    // Cleared before the signal goes out, so a slot on finished() can call submit() again.
    m_reply = nullptr;
    reply->deleteLater();
    if (!m_answerTooLong && reply->isOpen()) {
        m_answer += reply->read(kMaxAnswerBytes + 1 - m_answer.size());
        m_answerTooLong = m_answer.size() > kMaxAnswerBytes;
    }
    // Zero when no HTTP response arrived, which isReceivedAnswer() rejects.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool received = reply->error() == QNetworkReply::NoError && !m_answerTooLong && isReceivedAnswer(status, m_answer);
    if (!received)
        qCInfo(lcEnvironment) << "Design-set request not received: network error" << int(reply->error()) << "status"
                              << status << "answer bytes" << m_answer.size();
    emit finished(received);
}
