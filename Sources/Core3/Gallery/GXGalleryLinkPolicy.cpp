/*
 * Decides where a clicked gallery link goes and which set folder a news reference names, using
 * only the arguments given and keeping no state. tutorialsLinkDecision resolves the link against
 * its page, then tests for video, same-page and same-host links in that order, with isWebAddress
 * as the gate to the browser.
 */
#include "Sources/Core3/Gallery/GXGalleryLinkPolicy.h"

#include "Sources/Core3/Gallery/GXTemplateIdentifiers.h"

namespace GXGalleryLinkPolicy {

bool isWebAddress(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
        && !url.host().isEmpty() && url.userInfo().isEmpty();
}

bool isHostOf(const QString& host, const QString& serviceHost)
{
    const QString name = serviceHost.trimmed().toLower();
    const QString lowered = host.toLower();
    if (name.isEmpty() || lowered.isEmpty())
        return false;
    return lowered == name || lowered.endsWith(QLatin1Char('.') + name);
}

bool isVideoLink(const HTMLPageLink& link, const QUrl& target, const QStringList& videoHosts)
{
    if (link.parentId) {
        const QString id = link.parentId->toLower();
        if (id == kWatchYouTubeId || id == kWatchVimeoId)
            return true;
    }
    for (const QString& host : videoHosts) {
        if (isHostOf(target.host(), host))
            return true;
    }
    return false;
}

Decision tutorialsLinkDecision(const QUrl& page, const HTMLPageLink& link, const QStringList& videoHosts, QUrl* target)
{
    const QUrl written(link.href);
    const QUrl resolved = page.resolved(written);
    if (target)
        *target = resolved;
    // Tested before the host, so a marked video leaves the page even when it lies on the page's
    // own host.
    if (isVideoLink(link, resolved, videoHosts))
        return isWebAddress(resolved) ? Decision::OpenInBrowser : Decision::Ignore;
    // "#top" is empty without its fragment and is followed; an empty link goes on to the host
    // test.
    if (!written.isEmpty() && written.toString(QUrl::RemoveFragment).isEmpty())
        return Decision::Follow; // a place on the same page
    if (resolved.scheme() == QLatin1String("https") && isWebAddress(resolved)
        && resolved.host().compare(page.host(), Qt::CaseInsensitive) == 0
        && resolved.port(443) == page.port(443))
        return Decision::Follow;
    return isWebAddress(resolved) ? Decision::OpenInBrowser : Decision::Ignore;
}

std::optional<QString> setFolderForReference(const QString& reference)
{
    const qsizetype dot = reference.lastIndexOf(QLatin1Char('.'));
    const QString folder = dot < 0 ? reference : reference.mid(dot + 1);
    if (!GXTemplateIdentifiers::isPlainSetFolder(folder))
        return std::nullopt;
    return folder;
}

} // namespace GXGalleryLinkPolicy
