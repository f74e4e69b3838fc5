/*
 * Shows fetched tutorial HTML in a text browser and decides what a click on one of its links does.
 * A page is scanned first, and the scan's link list is kept beside the displayed HTML; a click is
 * turned back into an index in that list and judged by the link policy. Following a link updates
 * the page address and starts a fetch, whose result has to come back through showPage().
 */
#include "Sources/Window/Gallery/GXTutorialsPageLinks.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/Gallery/GXGalleryLinkPolicy.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Gallery/GXTemplatesBrowserController.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QTextBrowser>

Q_LOGGING_CATEGORY(lcTutorialsLinks, "glyphex.window.tutorials")

GXTutorialsPageLinks::GXTutorialsPageLinks(QTextBrowser* page, GXTutorialsPageFetcher* fetcher, QObject* parent)
    : QObject(parent)
    , m_page(page)
    , m_fetcher(fetcher)
    , m_urlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    if (page) {
        // QTextBrowser must not navigate by itself; it still emits anchorClicked, which leaves
        // each decision to linkClicked().
        page->setOpenLinks(false);
        page->setOpenExternalLinks(false);
        connect(page, &QTextBrowser::anchorClicked, this, &GXTutorialsPageLinks::linkClicked);
    }
}

void GXTutorialsPageLinks::showPage(const QByteArray& html)
{
    const HTMLLinkScanResult scanned = HTMLLinkScan::scan(QString::fromUtf8(html));
    // The list is replaced together with the HTML, since the numbers in the page are only valid
    // for the list of the same scan.
    m_links = scanned.links;
    if (m_page)
        m_page->setHtml(scanned.html);
}

void GXTutorialsPageLinks::linkClicked(const QUrl& url)
{
    const std::optional<qsizetype> index = HTMLLinkScan::linkIndex(url, m_links.size());
    if (!index) {
        qCInfo(lcTutorialsLinks) << "A link the page scan does not know was not followed.";
        return;
    }
    QStringList videoHosts;
    for (const QString& key : GXGalleryLinkPolicy::kVideoServiceHostKeys)
        videoHosts << GXWorkspace::userDefaults().stringForKey(key);
    const HTMLPageLink link = m_links.at(*index);
    QUrl target;
    switch (GXGalleryLinkPolicy::tutorialsLinkDecision(m_pageAddress, link, videoHosts, &target)) {
    case GXGalleryLinkPolicy::Decision::Follow:
        // A link such as "#top" is empty once its fragment is removed, so it scrolls within the
        // page and nothing is fetched.
        if (QUrl(link.href).toString(QUrl::RemoveFragment).isEmpty()) {
            if (m_page)
                m_page->scrollToAnchor(QUrl(link.href).fragment());
        } else if (m_fetcher) {
            // Set before the fetch, so that links of the new page resolve against its own address.
            m_pageAddress = target;
            m_fetcher->fetch(target);
        }
        break;
    case GXGalleryLinkPolicy::Decision::OpenInBrowser:
        m_urlOpener(target);
        break;
    case GXGalleryLinkPolicy::Decision::Ignore:
        qCInfo(lcTutorialsLinks) << "A link that is no web address was not opened:" << target.scheme();
        break;
    }
}
