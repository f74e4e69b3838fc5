/*
 * Checks the backdrop that a popover's content places in its window, along with the effect view
 * and the windows that go with it. Showing the window is what brings the backdrop in, so the
 * helper shows it repeatedly to prove that no second one piles up. The plain content does this
 * only when marked opaque, whereas the dark and vibrant kinds do it even when not.
 */
#include "Sources/Controls/GXPopoverContentView.h"
#include "Sources/Controls/GXVisualEffectView.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

int backdropCount(const QWidget& window)
{
    int count = 0;
    for (QObject* child : window.children()) {
        if (child->objectName() == QLatin1String("GXPopoverBackdrop"))
            ++count;
    }
    return count;
}

// A pop-over window around the content, shown and hidden `times` times.
template<typename Content>
std::unique_ptr<QWidget> showPopover(Content*& content, int times, bool opaque = true)
{
    // The window owns the layout and the content, so the pointer handed back through `content` is
    // valid only while the returned window lives. The opaque mark is set before the first show. A
    // final show follows the loop, so `times` = 2 means three shows.
    auto window = std::make_unique<QWidget>(nullptr, Qt::Popup);
    auto* layout = new QVBoxLayout(window.get());
    content = new Content;
    content->setOpaqueView(opaque);
    content->setMinimumSize(120, 80);
    layout->addWidget(content);
    for (int i = 0; i < times; ++i) {
        window->show();
        window->hide();
    }
    window->show();
    return window;
}

} // namespace

TEST(GXPopoverContentView, EachClassLeavesOneBackdropBehindTheContent)
{
    GXPopoverContentView* plain = nullptr;
    auto first = showPopover(plain, 2);
    EXPECT_EQ(backdropCount(*first), 1);
    auto* backdrop = qobject_cast<GXVisualEffectView*>(GXPopoverContentView::backdropOf(first.get()));
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(backdrop->geometry(), first->rect());
    // Child widgets are stacked in the order of the children list, lowest first.
    EXPECT_EQ(first->children().indexOf(backdrop), 0) << "the backdrop is behind every sibling";
    // The backdrop has to follow the window's size after it was inserted.
    first->resize(300, 200);
    EXPECT_EQ(backdrop->geometry(), first->rect());
    // Clicks reach the content.
    EXPECT_TRUE(backdrop->testAttribute(Qt::WA_TransparentForMouseEvents));

    GXPopoverDarkContentView* dark = nullptr;
    auto second = showPopover(dark, 2, false);
    EXPECT_EQ(backdropCount(*second), 1);

    GXDarkVibrantContentView* vibrant = nullptr;
    auto third = showPopover(vibrant, 2, false);
    EXPECT_EQ(backdropCount(*third), 1);
    auto* elliptic = qobject_cast<GXVisualEffectView*>(GXPopoverContentView::backdropOf(third.get()));
    ASSERT_NE(elliptic, nullptr);
    EXPECT_TRUE(elliptic->isEllipticMask());
    // In a 200 by 100 window the corner lies outside the ellipse and must be clear, while (100,
    // 50) is its centre and must be nearly opaque.
    third->resize(200, 100);
    const QImage pixels = ControlTest::render(*elliptic, 1);
    EXPECT_EQ(pixels.pixelColor(0, 0).alpha(), 0);
    EXPECT_GT(pixels.pixelColor(100, 50).alpha(), 200);
}

TEST(GXPopoverContentView, NotOpaqueOrOutOfAWindowInsertsNothing)
{
    GXPopoverContentView* content = nullptr;
    auto window = showPopover(content, 1, false);
    EXPECT_EQ(backdropCount(*window), 0);

    // A content view with no window around it has nowhere to put a backdrop, so the result is null
    // even though it is opaque.
    GXPopoverContentView alone;
    alone.setOpaqueView(true);
    EXPECT_EQ(GXPopoverContentView::insertBackdrop(&alone), nullptr);
}

TEST(GXVisualEffectView, MaterialAndTagStayZero)
{
    GXVisualEffectView view;
    // The view ignores the tag it is given.
    view.setTag(7);
    EXPECT_EQ(view.tag(), 0);
    EXPECT_EQ(view.material(), 0);
    EXPECT_FALSE(view.allowsVibrancy());
}

TEST(GXFreeSharpWindow, IsTitledWithFullSizeContentAndTheToolPanelTakesFocus)
{
    // A mask of 0 still yields the titled, full-size style, while the panel below keeps the 8 it
    // was given.
    GXFreeSharpWindow window(0);
    EXPECT_EQ(window.styleMask(), GXFreeSharpWindow::TitledStyle | GXFreeSharpWindow::FullSizeContentViewStyle);
    EXPECT_TRUE(window.isWindow());
    EXPECT_TRUE(window.windowAllowsNewsModalPanel());
    window.setBackgroundColor(Qt::red);
    EXPECT_EQ(window.backgroundColor(), QColor(Qt::red));

    GXFreePreviewPanel panel(8);
    EXPECT_EQ(panel.styleMask(), 8u);
    EXPECT_EQ(panel.windowType(), Qt::Tool);
    EXPECT_TRUE(panel.canBecomeKeyWindow());
    EXPECT_NE(panel.focusPolicy(), Qt::NoFocus);
    // With this attribute set, the panel would appear without becoming active and so without
    // keyboard input.
    EXPECT_FALSE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(panel.srcFrame(), QRectF());
    panel.setSrcFrame(QRectF(1, 2, 3, 4));
    EXPECT_EQ(panel.srcFrame(), QRectF(1, 2, 3, 4));
}
