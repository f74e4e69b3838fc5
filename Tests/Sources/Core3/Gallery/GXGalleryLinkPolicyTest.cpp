#include "Sources/Core3/Gallery/GXGalleryLinkPolicy.h"

#include <gtest/gtest.h>

// The gallery pages' link rules as tables.

using GXGalleryLinkPolicy::Decision;

TEST(GXGalleryLinkPolicy, VideoHostsMatchExactlyOrAsADotSuffix)
{
    const struct
    {
        const char* host;
        const char* service;
        bool matches;
    } cases[] = {
        {"vimeo.com", "vimeo.com", true},
        {"player.vimeo.com", "vimeo.com", true},
        {"PLAYER.Vimeo.COM", "vimeo.com", true},
        {"notvimeo.com", "vimeo.com", false},
        {"vimeo.com.evil.example", "vimeo.com", false},
        {"evilvimeo.com", "vimeo.com", false},
        {"vimeo.com", "", false},
        {"", "vimeo.com", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.host);
        EXPECT_EQ(GXGalleryLinkPolicy::isHostOf(QLatin1String(row.host), QLatin1String(row.service)), row.matches);
    }
}

TEST(GXGalleryLinkPolicy, TheTutorialsPageFollowsOnlyItsOwnHttpsHost)
{
    const QUrl page(QStringLiteral("https://learn.example.org/tutorials/index.html"));
    const QStringList videoHosts = {QStringLiteral("videos.example"), QStringLiteral("vimeo.com")};
    const struct
    {
        const char* name;
        const char* href;
        std::optional<QString> parentId;
        Decision decision;
    } cases[] = {
        {"relative page", "lesson2.html", std::nullopt, Decision::Follow},
        {"absolute own host", "https://learn.example.org/other", std::nullopt, Decision::Follow},
        {"own host, other case", "https://LEARN.example.org/other", std::nullopt, Decision::Follow},
        {"anchor", "#chapter", std::nullopt, Decision::Follow},
        {"own host over http", "http://learn.example.org/other", std::nullopt, Decision::OpenInBrowser},
        {"own host, other port", "https://learn.example.org:8443/x", std::nullopt, Decision::OpenInBrowser},
        {"other host", "https://example.org/shop", std::nullopt, Decision::OpenInBrowser},
        {"a host that only contains ours", "https://learn.example.org.evil.example/", std::nullopt,
         Decision::OpenInBrowser},
        {"video host", "https://player.vimeo.com/v/1", std::nullopt, Decision::OpenInBrowser},
        {"WATCH-VIMEO on the own host", "https://learn.example.org/v/1", QStringLiteral("WATCH-VIMEO"),
         Decision::OpenInBrowser},
        {"watch-youtube relative", "/v/2", QStringLiteral("watch-youtube"), Decision::OpenInBrowser},
        {"another id", "https://learn.example.org/v/3", QStringLiteral("watch-later"), Decision::Follow},
        {"file", "file:///etc/passwd", std::nullopt, Decision::Ignore},
        {"javascript", "javascript:alert(1)", std::nullopt, Decision::Ignore},
        {"javascript as a video", "javascript:alert(1)", QStringLiteral("watch-vimeo"), Decision::Ignore},
        {"file as a video", "file:///tmp/v.mp4", QStringLiteral("Watch-YouTube"), Decision::Ignore},
        {"user part", "https://me:secret@example.org/", std::nullopt, Decision::Ignore},
        {"mail", "mailto:someone@example.org", std::nullopt, Decision::Ignore},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        HTMLPageLink link;
        link.href = QLatin1String(row.href);
        link.parentId = row.parentId;
        QUrl target;
        EXPECT_EQ(GXGalleryLinkPolicy::tutorialsLinkDecision(page, link, videoHosts, &target), row.decision);
        EXPECT_EQ(target, page.resolved(QUrl(link.href)));
    }
}

TEST(GXGalleryLinkPolicy, SetReferencesGiveOnlyPlainFolders)
{
    const struct
    {
        const char* reference;
        std::optional<QString> folder;
    } cases[] = {
        {"designset.neon", QStringLiteral("neon")},
        {"neon", QStringLiteral("neon")},
        {"a.b.retro_AI", QStringLiteral("retro_AI")},
        {"designset.", std::nullopt},
        {"", std::nullopt},
        {"designset.neon/../x", std::nullopt},
        {"designset.a\\b", std::nullopt},
        {"..", std::nullopt},
        {"designset.\u0007", std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.reference);
        EXPECT_EQ(GXGalleryLinkPolicy::setFolderForReference(QString::fromUtf8(row.reference)), row.folder);
    }
}
