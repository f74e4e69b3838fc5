/*
 * Checks a strip of text tabs: how captions are placed, how a change of selection is announced,
 * how tags and the hover highlight follow positions, and what a screen reader finds. The placement
 * test calls a static function with plain widths; the others build a Strip and drive its view with
 * pointer events, keys, setters or accessibility actions. Pointer targets come from the view's own
 * tab rectangles, so they hold for whatever width the font gives a caption.
 */
#include "Sources/Controls/GXAssistantTabButtonsView.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <QAccessible>
#include <gtest/gtest.h>

using namespace ControlTest;

TEST(GXAssistantTabButtonsView, CaptionsAreCentredAsAGroup)
{
    // Each width grows by 48, so 60 becomes 108. The three sum to 354, which leaves (400 − 354) /
    // 2 = 23 on the left, and each next tab starts one point past the previous right edge: 23 +
    // 108 + 1 = 132.
    const std::vector<QRectF> rects = GXAssistantTabButtonsView::layOutTabs({60, 80, 70}, 400, 30);
    ASSERT_EQ(rects.size(), 3u);
    const double xs[] = {23, 132, 261};
    const double widths[] = {108, 128, 118};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(rects[i].x(), xs[i]);
        EXPECT_DOUBLE_EQ(rects[i].width(), widths[i]);
        EXPECT_DOUBLE_EQ(rects[i].height(), 30);
    }
    EXPECT_TRUE(GXAssistantTabButtonsView::layOutTabs({}, 400, 30).empty());
}

namespace {

struct Strip
{
    GXAssistantTabButtonsView view;
    Strip()
    {
        view.resize(400, 30);
        view.setTabCaptions({QStringLiteral("Recent"), QStringLiteral("Online Store"), QStringLiteral("Tutorials")});
    }
    // The index isn't checked, so it must lie between 0 and 2.
    QPointF centreOf(int i) const { return view.tabRects()[size_t(i)].center(); }
};

} // namespace

// Will and did, in that order, for clicks and keys; a click beside every
// caption changes nothing.
TEST(GXAssistantTabButtonsView, AnnouncesEveryChangeBeforeAndAfter)
{
    Strip strip;
    QStringList order;
    QObject::connect(&strip.view, &GXAssistantTabButtonsView::willChangeButtonIndex,
                     [&](int from, int to) { order << QStringLiteral("will %1 %2").arg(from).arg(to); });
    // Reading the index from the view inside the handler proves that the new value is already
    // stored when the second signal arrives.
    QObject::connect(&strip.view, &GXAssistantTabButtonsView::didChangeButtonIndex,
                     [&](GXAssistantTabButtonsView* view) { order << QStringLiteral("did %1").arg(view->selectedIndex()); });
    press(strip.view, strip.centreOf(1));
    key(strip.view, Qt::Key_Right);
    key(strip.view, Qt::Key_Right); // at the end: nothing
    key(strip.view, Qt::Key_Left);
    press(strip.view, QPointF(2, 15));
    strip.view.setSelectedIndex(0);
    EXPECT_EQ(order, QStringList({"will -1 1", "did 1", "will 1 2", "did 2", "will 2 1", "did 1", "will 1 0", "did 0"}));
    EXPECT_EQ(strip.view.selectedIndex(), 0);
}

TEST(GXAssistantTabButtonsView, SelectedTagOnlyForTaggedPositions)
{
    Strip strip;
    EXPECT_EQ(strip.view.selectedTag(), -1);
    // Two tags for three captions leave position 2 without one, so selecting it gives −1, the same
    // answer as no selection.
    strip.view.setTabTags({7, 9});
    strip.view.setSelectedIndex(1);
    EXPECT_EQ(strip.view.selectedTag(), 9);
    strip.view.setSelectedIndex(2);
    EXPECT_EQ(strip.view.selectedTag(), -1);
}

TEST(GXAssistantTabButtonsView, PointerHighlightsTheCaptionUnderIt)
{
    Strip strip;
    // No press comes first: the move alone sets the highlight.
    drag(strip.view, strip.centreOf(2));
    EXPECT_EQ(strip.view.highlightTabIndex(), 2);
    EXPECT_EQ(strip.view.cursor().shape(), Qt::PointingHandCursor);
    drag(strip.view, QPointF(1, 1));
    EXPECT_EQ(strip.view.highlightTabIndex(), -1);
}

TEST(GXAssistantTabButtonsView, ScreenReadersSeeATabList)
{
    Strip strip;
    strip.view.setAccessibleName(QStringLiteral("Sections"));
    strip.view.setSelectedIndex(1);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&strip.view);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::PageTabList);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Sections"));
    ASSERT_EQ(list->childCount(), 3);
    QAccessibleInterface* tab = list->child(2);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->role(), QAccessible::PageTab);
    EXPECT_EQ(tab->text(QAccessible::Name), QStringLiteral("Tutorials"));
    EXPECT_TRUE(list->child(1)->state().selected);
    EXPECT_EQ(list->indexOfChild(tab), 2);
    // The action goes through the accessibility interface, yet it must change the view's own
    // selection.
    tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(strip.view.selectedIndex(), 2);
}
