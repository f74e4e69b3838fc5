/*
 * Checks menu entries drawn by a custom widget, each wrapped in a QWidgetAction. The menu's active
 * action is the one source of the highlight: arrow keys change it through QMenu, and an enter
 * event on an entry's widget changes it too. After each change the tests count the accent-coloured
 * backdrops, which catches an old entry that stays lit.
 */
#include "Sources/Controls/GXMenuItemView.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QWidgetAction>

#include <gtest/gtest.h>

namespace {
// An invalid background colour means no highlight. The cast relies on addToMenu() having set a
// GXMenuItemView as the default widget of every action passed in.
int accentBackdrops(const QList<QWidgetAction*>& actions)
{
    int count = 0;
    for (QWidgetAction* action : actions) {
        auto* view = static_cast<GXMenuItemView*>(action->defaultWidget());
        if (view->backgroundView()->backgroundColor().isValid()) {
            EXPECT_EQ(view->backgroundView()->backgroundColor(), ColorAdditions::accentColor());
            ++count;
        }
    }
    return count;
}
} // namespace

TEST(GXMenuItemView, PlacesTitleAndPictureInsideTheRoundedBackdrop)
{
    QImage picture(12, 10, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    GXMenuItemView item(QRectF(0, 0, 135, 32), QStringLiteral("Logo"), picture);
    // The backdrop is inset by 4 at the sides and 2 above and below: 135 - 8 = 127 and 32 - 4 =
    // 28.
    EXPECT_EQ(item.backgroundView()->geometry(), QRect(4, 2, 127, 28));
    EXPECT_EQ(item.backgroundView()->cornerRadius(), 6);
    EXPECT_EQ(item.textField()->x(), 8);
    EXPECT_EQ(item.imageView()->size(), QSize(12, 10));
    // 8 points above the inner bottom edge (y-up).
    EXPECT_EQ(item.imageView()->geometry().bottom() + 1, 28 - 8);
    // QRect::right() is the last column inside the rectangle, so 1 is added to get the true edge.
    // The picture overlaps the text field by 4.
    EXPECT_EQ(item.imageView()->x(), item.textField()->geometry().right() + 1 - 4);

    GXMenuItemView bare(QRectF(0, 0, 135, 32), QStringLiteral("Text"), QImage());
    EXPECT_EQ(bare.imageView()->size(), QSize(0, 0));
}

TEST(GXMenuItemView, HighlightFollowsTheActiveActionByMouseAndKeys)
{
    QMenu menu;
    QList<QWidgetAction*> items;
    for (const char* title : {"Icon", "Logo", "Banner"})
        items << GXMenuItemView::addToMenu(menu, QSizeF(135, 32), QString::fromLatin1(title), QImage());
    menu.popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // The pointer may rest over an item as the menu opens.
    EXPECT_LE(accentBackdrops(items), 1);

    menu.setActiveAction(items[1]);
    EXPECT_EQ(accentBackdrops(items), 1);
    EXPECT_TRUE(static_cast<GXMenuItemView*>(items[1]->defaultWidget())->isHighlighted());

    QTest::keyClick(&menu, Qt::Key_Down);
    EXPECT_EQ(menu.activeAction(), items[2]);
    EXPECT_EQ(accentBackdrops(items), 1);
    EXPECT_TRUE(static_cast<GXMenuItemView*>(items[2]->defaultWidget())->isHighlighted());

    // A hand-made enter event keeps this step independent of where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(items[0]->defaultWidget(), &enter);
    EXPECT_EQ(menu.activeAction(), items[0]);
    EXPECT_EQ(accentBackdrops(items), 1);

    QSignalSpy chosenByKey(items[1], &QAction::triggered);
    // Down continues from the entry the mouse made active, moving from item 0 to item 1.
    QTest::keyClick(&menu, Qt::Key_Down);
    EXPECT_EQ(menu.activeAction(), items[1]);
    QTest::keyClick(&menu, Qt::Key_Return);
    EXPECT_EQ(chosenByKey.count(), 1);
    // Choosing an entry with Return closed the menu, so it has to be opened again for the mouse
    // part.
    menu.popup(QPoint(100, 100));
    menu.setActiveAction(items[0]);

    QSignalSpy triggered(items[0], &QAction::triggered);
    auto* first = items[0]->defaultWidget();
    // The click goes to the entry's widget and not to the menu, so the widget itself must see to
    // it that the action triggers and the menu closes.
    QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, QPoint(20, 16));
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_FALSE(menu.isVisible());
}
