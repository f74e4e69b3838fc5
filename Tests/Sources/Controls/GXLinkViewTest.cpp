/*
 * Checks a link label: how its title is styled, where it reacts to clicks and which addresses it
 * passes on to the desktop. The order of setURL() and setTitle() matters, since the title takes
 * its look from the address held at that moment. Activating the title sends the signals whether or
 * not an address opens. UrlCatcher stands in for the desktop by registering itself as the handler
 * for the schemes used here.
 */
#include "Sources/Controls/GXLinkView.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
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
    // No size was passed to setTitle(), so this is the default of 11 points.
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
    // Keeps the probe 5 to the right of the title inside the 400 wide widget, so a missing click
    // is due to the hot spot and not to the widget's edge.
    ASSERT_LT(hotSpot.right(), 390);

    click(link, QPoint(hotSpot.right() + 5, hotSpot.center().y()));
    EXPECT_TRUE(clicks.isEmpty());
    click(link, hotSpot.center());
    // The signal still fires for a local file, carrying false because nothing was opened.
    EXPECT_EQ(clicks, QList<bool>{false});
}

namespace {

// Catches what the desktop would open, so no browser starts.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    UrlCatcher()
    {
        // Handlers are registered for the whole process and called by slot name, so open() must
        // remain a slot. "file" is included so that a wrongly opened local address would show up
        // in the list.
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~UrlCatcher() override
    {
        // Gives the schemes back, so later tests do not depend on this object.
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

} // namespace

TEST(GXLinkView, ClickSendsTheActionAndOpensWebAddressesOnly)
{
    UrlCatcher catcher;
    GXLinkView link;
    link.resize(300, 24);
    link.setTitle(QStringLiteral("News"));
    EXPECT_EQ(link.titleColor(), QColor(Qt::blue));
    EXPECT_FALSE(link.isActive());
    int actions = 0;
    QObject::connect(&link, &GXLinkView::triggered, [&](GXLinkView* sender) { actions += sender == &link; });
    // Only the connection to triggered was made since the last check, so being active depends on
    // having a receiver.
    EXPECT_TRUE(link.isActive());
    click(link, link.hotSpotRect().center());
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(catcher.opened.isEmpty());

    link.setURL(QUrl(QStringLiteral("https://example.org/news")));
    click(link, link.hotSpotRect().center());
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(&link, &space);
    // One click without an address, one with it and one press of Space make 3 actions. Only the
    // last two had something to open.
    EXPECT_EQ(actions, 3);
    EXPECT_EQ(catcher.opened, (QList<QUrl>{QUrl("https://example.org/news"), QUrl("https://example.org/news")}));

    link.setURL(QUrl(QStringLiteral("file:///etc/passwd")));
    click(link, link.hotSpotRect().center());
    EXPECT_EQ(catcher.opened.size(), 2);
}

TEST(GXLinkView, HotSpotFollowsTheAlignment)
{
    GXLinkView link;
    link.resize(300, 24);
    link.setTitle(QStringLiteral("Licence"), Qt::red, 14);
    EXPECT_EQ(link.titleFont().pointSizeF(), 14.0);
    const int w = link.hotSpotRect().width();
    const struct
    {
        // With a title 60 wide, x would be 0, 300 - 60 = 240 and (300 - 60) / 2 = 120.
        int alignment;
        int x;
    } cases[] = {{GXLinkView::Left, 0}, {GXLinkView::Right, 300 - w}, {GXLinkView::Center, (300 - w) / 2}};
    for (const auto& c : cases) {
        link.setTextAlignment(c.alignment);
        EXPECT_EQ(link.hotSpotRect(), QRect(c.x, 3, w, link.hotSpotRect().height()));
    }
    QWidget parent;
    auto* label = new QWidget(&parent);
    label->setGeometry(10, 0, 60, 20);
    auto* anchored = new GXLinkView(&parent);
    anchored->setGeometry(20, 0, 200, 20);
    // The label ends at 10 + 60 = 70, and a gap of 8 puts the link at 78. Its right edge stays at
    // 20 + 200 = 220, so the width becomes 220 - 78 = 142. The move is expected after
    // layoutControl().
    anchored->setLeftAnchorView(label);
    anchored->layoutControl();
    EXPECT_EQ(anchored->geometry(), QRect(78, 0, 142, 20));
    anchored->setRepresentedObject(QStringLiteral("store"));
    EXPECT_EQ(anchored->property("representedObject").toString(), "store");
}

#include "GXLinkViewTest.moc"
