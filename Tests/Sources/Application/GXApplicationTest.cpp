/*
 * Checks how command-line arguments become document paths and links, through static functions that
 * need no application object. The program's own name comes first and is never a document.
 */
#include "Sources/Application/GXApplication.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(GXApplication, DocumentArgumentsSkipOptionsAndResolvePaths)
{
    const QString cwd = QDir::currentPath();
    struct Case {
        QStringList arguments;
        QStringList expected;
    };
    // "-platform" takes the following "offscreen" with it, while "--style=fusion" carries its own
    // value, so the next argument is a file. After "--" even a name with a leading dash is one.
    const Case cases[] = {
        {{"glyphex"}, {}},
        {{"glyphex", "-platform", "offscreen", "x.gyx4"}, {cwd + "/x.gyx4"}},
        {{"glyphex", "--style=fusion", "logo.gyx4"}, {cwd + "/logo.gyx4"}},
        {{"glyphex", "/tmp/a.gyx4", "b.gyx4"}, {"/tmp/a.gyx4", cwd + "/b.gyx4"}},
        {{"glyphex", "--", "-odd-name.gyx4"}, {cwd + "/-odd-name.gyx4"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GXApplication::documentArguments(c.arguments), c.expected) << c.arguments.join(' ').toStdString();
}

// The desktop's launcher hands over URLs (%U): file URLs are files, the
// application's own links go apart.
TEST(GXApplication, LaunchArgumentsSeparateLinksFromFiles)
{
    const GXApplication::LaunchArguments launch = GXApplication::launchArguments(
        {"glyphex", "file:///tmp/a%20b.gyx4", "glyphex:designGallery?display=yes", "/tmp/c.gyx4/doc.thread",
         "https://example.org/x"});
    // The %20 is decoded to a space; the https link lands in neither list.
    EXPECT_EQ(launch.files, (QStringList{"/tmp/a b.gyx4", "/tmp/c.gyx4/doc.thread"}));
    ASSERT_EQ(launch.urls.size(), 1);
    EXPECT_EQ(launch.urls.first(), QUrl("glyphex:designGallery?display=yes"));
}
