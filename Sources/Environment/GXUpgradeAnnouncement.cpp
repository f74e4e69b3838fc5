/*
 * Asks a configured web page whether there is something to announce, and later fetches the
 * announced page. showDialogIfNeed() sends the first request, flagAnswered() judges the reply and
 * either sets the caller's flag and emits announce() or emits nothingToAnnounce(). loadPage() is a
 * separate request that pageAnswered() ends with pageLoaded() or pageFailed(). Both collect their
 * body piecemeal through readAnnouncementPart(), and each has its own reply pointer, body and
 * too-long mark, so the two can run side by side. A null reply pointer means that no answer is
 * awaited.
 */
#include "Sources/Environment/GXUpgradeAnnouncement.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Environment/EnvironmentLogging.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <atomic>

namespace {

bool isAnnouncementWebAddress(const QUrl& url)
{
    // QUrl keeps the scheme in lower case, so one comparison covers any spelling. An address
    // carrying a user name or password is refused.
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()
        && url.userInfo().isEmpty();
}

// Reads what arrived, up to a limit; true when the limit was passed.
bool readAnnouncementPart(QNetworkReply* reply, QByteArray& body, qsizetype limit)
{
    // One byte beyond the limit is let in so that an exactly full body differs from an overlong
    // one: with 4096, a body of 4096 passes and the 4097th byte trips the test.
    const qint64 room = limit + 1 - body.size();
    if (room > 0 && reply->isOpen())
        body += reply->read(room);
    if (body.size() > limit) {
        // abort() can emit finished() at once, before the caller has stored the result. The
        // answering method then calls in here again and still finds the body over the limit.
        reply->abort();
        return true;
    }
    return false;
}

} // namespace

GXUpgradeAnnouncement::GXUpgradeAnnouncement(QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
}

GXUpgradeAnnouncement::~GXUpgradeAnnouncement()
{
    // Disconnected first, because abort() emits finished() and would otherwise call into an object
    // being destroyed.
    for (QNetworkReply* reply : {m_flagReply.data(), m_pageReply.data()}) {
        if (reply) {
            reply->disconnect(this);
            reply->abort();
        }
    }
}

QUrl GXUpgradeAnnouncement::flagPageAddress()
{
    const QUrl url(GXWorkspace::userDefaults().stringForKey(flagPageKey), QUrl::StrictMode);
    return isAnnouncementWebAddress(url) ? url : QUrl();
}

std::optional<QUrl> GXUpgradeAnnouncement::announcedPage(int status, const QByteArray& body)
{
    // A reply without an HTTP status arrives here as 0 and is refused.
    if (status <= 0 || status > 399 || body.isEmpty() || body.size() > kMaxFlagBytes)
        return std::nullopt;
    // Trimming comes before the test for line breaks, so an address that merely ends in one is
    // accepted.
    const QString text = QString::fromUtf8(body).trimmed();
    if (text.isEmpty() || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char(' ')))
        return std::nullopt;
    const QUrl page(text, QUrl::StrictMode);
    if (!isAnnouncementWebAddress(page))
        return std::nullopt;
    return page;
}

QNetworkReply* GXUpgradeAnnouncement::get(const QUrl& url, int timeoutMilliseconds)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMilliseconds);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (m_sslConfiguration)
        request.setSslConfiguration(*m_sslConfiguration);
    return m_network->get(request);
}

// The pointer is kept until the answer arrives. A question still under way blocks a second one,
// which would overwrite the shared body and flag pointer.
bool GXUpgradeAnnouncement::showDialogIfNeed(qint64* startupPromptFlag)
{
    if (!startupPromptFlag || *startupPromptFlag != 0 || !GXEnvironment::showUpgradeAnnouncementDialog()
        || m_flagReply)
        return false;
    const QUrl flagPage = flagPageAddress();
    if (flagPage.isEmpty()) {
        // Told once: the application's later starts in this process (tests,
        // benchmarks) find the same setting.
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            qCDebug(lcEnvironment) << "No announcement is asked for: no https address is set in" << flagPageKey;
        return false;
    }
    m_flag = startupPromptFlag;
    m_flagBody.clear();
    m_flagTooLong = false;
    m_flagReply = get(flagPage, kFlagTimeoutMilliseconds);
    connect(m_flagReply, &QNetworkReply::readyRead, this, [this] {
        if (m_flagReply && !m_flagTooLong)
            m_flagTooLong = readAnnouncementPart(m_flagReply, m_flagBody, kMaxFlagBytes);
    });
    connect(m_flagReply, &QNetworkReply::finished, this, &GXUpgradeAnnouncement::flagAnswered);
    return true;
}

void GXUpgradeAnnouncement::flagAnswered()
{
    QNetworkReply* reply = m_flagReply.data();
    if (!reply)
        return;
    // Cleared before any signal goes out, so a connected slot sees isAsking() as false and may ask
    // again. The reply is the sender here, hence deleteLater().
    m_flagReply = nullptr;
    reply->deleteLater();
    // Picks up bytes that no readyRead() has collected yet.
    if (!m_flagTooLong)
        m_flagTooLong = readAnnouncementPart(reply, m_flagBody, kMaxFlagBytes);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const std::optional<QUrl> page = reply->error() == QNetworkReply::NoError && !m_flagTooLong
                                         ? announcedPage(status, m_flagBody)
                                         : std::nullopt;
    if (!page) {
        qCInfo(lcEnvironment) << "Nothing to announce: network error" << int(reply->error()) << "status" << status
                              << "body bytes" << m_flagBody.size() << (m_flagTooLong ? "(too long)" : "");
        emit nothingToAnnounce();
        return;
    }
    // Set before announce() so that slots find it set; a failed question leaves it at 0 and can be
    // repeated.
    if (m_flag)
        *m_flag = 1;
    emit announce(*page);
}

void GXUpgradeAnnouncement::loadPage(const QUrl& page)
{
    // A new call replaces a fetch under way. Disconnecting first keeps the old reply's abort from
    // being reported as a failure of the new page.
    if (m_pageReply) {
        m_pageReply->disconnect(this);
        m_pageReply->abort();
    }
    if (!isAnnouncementWebAddress(page)) {
        emit pageFailed(tr("The announcement's address is not an https address."));
        return;
    }
    m_pageBody.clear();
    m_pageTooLong = false;
    m_pageReply = get(page, kPageTimeoutMilliseconds);
    connect(m_pageReply, &QNetworkReply::readyRead, this, [this] {
        if (m_pageReply && !m_pageTooLong)
            m_pageTooLong = readAnnouncementPart(m_pageReply, m_pageBody, kMaxPageBytes);
    });
    connect(m_pageReply, &QNetworkReply::finished, this, &GXUpgradeAnnouncement::pageAnswered);
}

void GXUpgradeAnnouncement::pageAnswered()
{
    QNetworkReply* reply = m_pageReply.data();
    if (!reply)
        return;
    m_pageReply = nullptr;
    reply->deleteLater();
    if (!m_pageTooLong)
        m_pageTooLong = readAnnouncementPart(reply, m_pageBody, kMaxPageBytes);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Tested first, because the abort for an overlong body also leaves a network error, which
    // would give the general message instead.
    if (m_pageTooLong)
        emit pageFailed(tr("The announcement is too large to show."));
    else if (reply->error() != QNetworkReply::NoError || status >= 400)
        emit pageFailed(tr("The announcement could not be loaded."));
    else
        emit pageLoaded(m_pageBody);
}
