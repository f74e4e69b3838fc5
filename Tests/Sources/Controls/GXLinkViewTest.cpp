#include "Sources/Controls/GXLinkView.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

void click(QWidget& widget, QPoint at)
{
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace

TEST(GXLinkView, UnderlinesTheTitleOnlyWhenTheAddressCameFirst)
{
    GXLinkView link;
    link.setTitle("Open Font License", Qt::red);
    EXPECT_FALSE(link.isTitleUnderlined());
    EXPECT_EQ(link.titleColor(), QColor(Qt::red));
    EXPECT_EQ(link.titleFont().pointSizeF(), 11.0);

    link.setURL(QUrl("https://example.org/licence"));
    EXPECT_FALSE(link.isTitleUnderlined()); // not restyled until the title is set again
    link.setTitle("Open Font License", Qt::blue);
    EXPECT_TRUE(link.isTitleUnderlined());
    EXPECT_EQ(link.title(), "Open Font License");
    EXPECT_EQ(link.url(), QUrl("https://example.org/licence"));
}

TEST(GXLinkView, OnlyTheTitleReactsAndOnlyWebAddressesOpen)
{
    GXLinkView link;
    // Not a web address: a click must not hand it to the desktop.
    link.setURL(QUrl::fromLocalFile("/etc/hosts"));
    link.setTitle("Licence", Qt::blue);
    link.resize(400, 30);
    QList<bool> clicks;
    QObject::connect(&link, &GXLinkView::clicked, [&](bool opened) { clicks.append(opened); });
    const QRect hotSpot = link.hotSpotRect();
    ASSERT_LT(hotSpot.right(), 390);

    click(link, QPoint(hotSpot.right() + 5, hotSpot.center().y()));
    EXPECT_TRUE(clicks.isEmpty());
    click(link, hotSpot.center());
    EXPECT_EQ(clicks, QList<bool>{false});
}
