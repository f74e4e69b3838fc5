#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// A page viewer that tells only the address of a clicked link cannot see
// the element around the link, which pages use to mark what a link means
// (an "id" naming a design set or a video service, a "destination" of
// "external"). This scan reads each link and its parent element's
// attributes from the page's HTML and numbers the links: the page is shown
// with each link's address replaced by "gxlink:<number>", so that a click
// names its entry in the table.
//
// The scan is tolerant of the HTML found in the wild: unclosed elements,
// stray end tags, unquoted attributes, comments, scripts and style sheets
// are stepped over; nothing in the page is run or fetched.
struct HTMLPageLink
{
    // The address as written, character references decoded.
    QString href;
    // The parent element's "id" and "destination" attributes, when present.
    std::optional<QString> parentId;
    std::optional<QString> parentDestination;
};

struct HTMLLinkScanResult
{
    QString html;
    QList<HTMLPageLink> links;
};

namespace HTMLLinkScan {

inline const QString kLinkScheme = QStringLiteral("gxlink");
// Links past this many keep their address and carry no parent.
constexpr qsizetype kMaxLinks = 5000;
// Elements nested deeper than this are not tracked as parents.
constexpr qsizetype kMaxDepth = 512;

HTMLLinkScanResult scan(const QString& html);
// The entry a clicked "gxlink:<number>" address names; nothing for any
// other address or a number outside the table.
std::optional<qsizetype> linkIndex(const QUrl& clicked, qsizetype linkCount);

} // namespace HTMLLinkScan
