/*
 * Tests a forgiving scan of HTML that gives two results belonging together: a table of links, with
 * the id and destination attributes of the element around each, and the page with every address in
 * the table replaced by gxlink: and its position there. linkIndex turns a clicked address back
 * into that position, given the size of the table. The pages include text that only looks like a
 * link, broken markup and more links than the limit.
 */
#include "Sources/Foundation/HTMLLinkScan.h"

#include <gtest/gtest.h>

// The scan of a page's links with their parents' attributes, over pages as
// they are written in the wild.

TEST(HTMLLinkScan, ReadsEachLinksParentAttributes)
{
    // Links written inside the style element, the script and the comment do not count, nor does
    // the anchor without an href. That leaves five, numbered 0 to 4 in page order. Attributes are
    // quoted either way or not at all, and one name is in capitals.
    const QString page = QStringLiteral(
        "<html><head><style>a { color: red } <a href='style'></style>"
        "<script>var s = \"<div id='x'><a href='script'>\";</script></head><body>"
        "<!-- <div id=\"comment\"><a href=\"comment\">x</a></div> -->"
        "<div ID=\"DesignSet.Neon\" class=x><a href=\"https://example.org/a?b=1&amp;c=2\">Neon</a></div>"
        "<p destination='EXTERNAL'><a href=https://example.org/out>out</a></p>"
        "<div id=\"WATCH-VIMEO\"><span><a href=\"https://vimeo.example/1\">nested</a></span></div>"
        "<p>unclosed<div id=\"inner\"><br><img src=x><a href=\"#top\">top</a></div></p>"
        "</stray><a href=\"plain\">plain</a>"
        "<a name=\"no-href\">no link</a>"
        "</body></html>");
    const HTMLLinkScanResult result = HTMLLinkScan::scan(page);
    ASSERT_EQ(result.links.size(), 5);
    // The table holds the address with its entity decoded, so &amp; has become a plain &.
    EXPECT_EQ(result.links[0].href, "https://example.org/a?b=1&c=2");
    EXPECT_EQ(result.links[0].parentId, QStringLiteral("DesignSet.Neon"));
    EXPECT_FALSE(result.links[0].parentDestination.has_value());
    EXPECT_EQ(result.links[1].parentDestination, QStringLiteral("EXTERNAL"));
    EXPECT_FALSE(result.links[1].parentId.has_value());
    // The parent is the element right around the link.
    EXPECT_FALSE(result.links[2].parentId.has_value());
    // Elements such as br and img hold no content and have no end tag, so they must not become the
    // parent of what follows them.
    EXPECT_EQ(result.links[3].parentId, QStringLiteral("inner"));
    EXPECT_EQ(result.links[3].href, "#top");
    // The elements before have been closed, and the stray end tag opens nothing, so no earlier id
    // may be left over for this link.
    EXPECT_FALSE(result.links[4].parentId.has_value());
    EXPECT_EQ(result.links[4].href, "plain");
    // The page shown names each link by its number; the rest stays.
    EXPECT_TRUE(result.html.contains("<a href=\"gxlink:0\">Neon</a>"));
    // Replacing the address alone keeps the page's own quoting, here none.
    EXPECT_TRUE(result.html.contains("<a href=gxlink:1>out</a>"));
    EXPECT_TRUE(result.html.contains("<a href=\"gxlink:4\">plain</a>"));
    EXPECT_TRUE(result.html.contains("<a href=\"comment\">"));
    EXPECT_TRUE(result.html.contains("<a href='script'>"));
    EXPECT_FALSE(result.html.contains("example.org"));
}

TEST(HTMLLinkScan, ClickedAddressesNameOnlyTableEntries)
{
    const struct
    {
        const char* address;
        std::optional<qsizetype> index;
    } cases[] = {
        {"gxlink:0", 0},         {"gxlink:2", 2},          {"gxlink:3", std::nullopt}, {"gxlink:-1", std::nullopt},
        {"gxlink:01", std::nullopt}, {"gxlink://0", std::nullopt}, {"https://a/0", std::nullopt},
        {"gxlink:", std::nullopt}, {"gxlink:1x", std::nullopt},
    };
    // With a table of 3 the valid positions are 0 to 2. A sign, a leading zero, slashes or
    // trailing text is refused, so each entry has a single spelling.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(HTMLLinkScan::linkIndex(QUrl(QLatin1String(row.address)), 3), row.index);
    }
}

TEST(HTMLLinkScan, BrokenPagesEndTheScanQuietly)
{
    for (const char* page : {"<a href=\"https://x", "<div id='a", "<", "<a", "<!--", "<a href=>x</a>",
                             "<div id=a><a href='q'>", "&#xFFFFFFFF; <a href=\"&#0;&#55296;&bogus;\">"}) {
        SCOPED_TRACE(page);
        const HTMLLinkScanResult result = HTMLLinkScan::scan(QString::fromUtf8(page));
        // What matters is that the scan returns. Whether an unfinished link is counted is left
        // open, hence at most one.
        EXPECT_LE(result.links.size(), 1);
    }
    // Deep nesting and many links stay within their limits.
    QString deep;
    for (int i = 0; i < 2000; ++i)
        deep += QStringLiteral("<div id=\"d%1\">").arg(i);
    deep += QStringLiteral("<a href=\"x\">x</a>");
    EXPECT_EQ(HTMLLinkScan::scan(deep).links.size(), 1);
    QString many;
    for (qsizetype i = 0; i < HTMLLinkScan::kMaxLinks + 10; ++i)
        many += QStringLiteral("<a href=\"l\">l</a>");
    const HTMLLinkScanResult result = HTMLLinkScan::scan(many);
    EXPECT_EQ(result.links.size(), HTMLLinkScan::kMaxLinks);
    // Links beyond the limit stay in the page with the address they were written with.
    EXPECT_TRUE(result.html.endsWith("<a href=\"l\">l</a>"));
}
