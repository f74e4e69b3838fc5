#pragma once

#include "Sources/Foundation/HTMLLinkScan.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Where the gallery's pages send a clicked link, as plain functions: the
// Tutorials page follows links inside only to https addresses on its own
// host and sends every other web address to the desktop's browser; a link
// marked as a video (its parent's id "watch-youtube" or "watch-vimeo", in
// any case) or pointing at a video service's host leaves for the browser.
// Nothing but http and https ever reaches the browser. A design set named
// by a news page is used only as a plain set folder.
namespace GXGalleryLinkPolicy {

inline const QString kWatchYouTubeId = QStringLiteral("watch-youtube");
inline const QString kWatchVimeoId = QStringLiteral("watch-vimeo");
// The settings naming the two video services' hosts ("www." not needed:
// a host matches itself and its subdomains).
inline const QString kVideoServiceHostKeys[] = {QStringLiteral("GXVideoServiceHostWatchYouTube"),
                                                QStringLiteral("GXVideoServiceHostWatchVimeo")};

enum class Decision {
    Follow,        // the page loads the address itself
    OpenInBrowser, // the desktop's browser opens it
    Ignore,        // nothing happens (logged by the caller)
};

// An http or https address with a host and no user part.
bool isWebAddress(const QUrl& url);
// The host is the service's host or one of its subdomains, ignoring case;
// a host that only contains the name is not.
bool isHostOf(const QString& host, const QString& serviceHost);
bool isVideoLink(const HTMLPageLink& link, const QUrl& target, const QStringList& videoHosts);
// The decision for a link of the Tutorials page at `page`; `target` is the
// link resolved against the page.
Decision tutorialsLinkDecision(const QUrl& page, const HTMLPageLink& link, const QStringList& videoHosts,
                               QUrl* target = nullptr);
// A news page's set reference: the part after its last "." (all of it
// without one), when that is a plain set folder; nothing otherwise.
std::optional<QString> setFolderForReference(const QString& reference);

} // namespace GXGalleryLinkPolicy
