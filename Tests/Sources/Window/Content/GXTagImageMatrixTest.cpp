/*
 * Clicks on a strip of tag pictures and records what it opens through an installed opener: an
 * address goes out when the clicked cell has found its picture by name and the address is http or
 * https.
 */
#include "Sources/Window/Content/GXTagImageMatrix.h"

#include "Platform/Graphics/Image.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

TEST(GXTagImageMatrix, OpensOnlyWebAddressesFromCellsWithPictures)
{
    QImage pixels(18, 18, QImage::Format_ARGB32);
    pixels.fill(Qt::blue);
    Image tag = Image::imageWithQImage(pixels);
    // Registers the picture under a name, which is how setTagList finds it. The name is taken back
    // at the end, as the picture would otherwise stay registered for later tests.
    ASSERT_TRUE(tag.setName(QStringLiteral("tagStripTestPicture")));
    GXTagImageMatrix strip;
    strip.setTagList({QStringLiteral("tagStripTestPicture"), QStringLiteral("noSuchTagPicture")});
    EXPECT_EQ(strip.cellCount(), 2);
    EXPECT_TRUE(strip.cellHasPicture(0));
    EXPECT_FALSE(strip.cellHasPicture(1));
    // Two 18-point cells and a 3-point gap.
    EXPECT_EQ(strip.sizeHint(), QSize(39, 18));

    QList<QUrl> opened;
    strip.setUrlOpener([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    struct Case
    {
        const char* address;
        bool opens;
    };
    const Case cases[] = {{"", false},
                          {"https://example.org/tags", true},
                          {"http://example.org", true},
                          {"file:///etc/passwd", false},
                          {"javascript:alert(1)", false},
                          {"ftp://example.org/x", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        opened.clear();
        strip.setURLString(QString::fromLatin1(c.address));
        QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.cellFrame(0).center());
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
        // A cell without a picture opens nothing.
        QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.cellFrame(1).center());
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
    }
    tag.setName(QString());
}
