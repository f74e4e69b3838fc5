#pragma once

#include "Sources/Foundation/HTMLLinkScan.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

class GXTutorialsPageFetcher;
class QTextBrowser;

// The links of the gallery's Tutorials page: the fetched page is shown with
// its links numbered (HTMLLinkScan), and a click is decided by
// GXGalleryLinkPolicy::tutorialsLinkDecision: https addresses on the page's
// own host load in the page (through the fetcher), video links and every
// other web address open in the desktop's browser, anything else is
// ignored with a log line. The video services' hosts are the settings
// GXGalleryLinkPolicy::kVideoServiceHostKeys.
class GXTutorialsPageLinks : public QObject
{
    Q_OBJECT

public:
    GXTutorialsPageLinks(QTextBrowser* page, GXTutorialsPageFetcher* fetcher, QObject* parent = nullptr);

    // The address being fetched; links resolve against it.
    void setPageAddress(const QUrl& address) { m_pageAddress = address; }
    QUrl pageAddress() const { return m_pageAddress; }
    // Shows fetched HTML with its links numbered.
    void showPage(const QByteArray& html);
    void linkClicked(const QUrl& url);
    const QList<HTMLPageLink>& links() const { return m_links; }

    // Replaces the desktop's opening of outside links (tests).
    void setURLOpener(std::function<bool(const QUrl&)> opener) { m_urlOpener = std::move(opener); }

private:
    QPointer<QTextBrowser> m_page;
    QPointer<GXTutorialsPageFetcher> m_fetcher;
    QUrl m_pageAddress;
    QList<HTMLPageLink> m_links;
    std::function<bool(const QUrl&)> m_urlOpener;
};
