/*
 * Tests scroll views, scroll bars with their style, and a split view. Wheel handling is judged by
 * the values of the bars after synthetic events, the skinned layout by the rectangles the style
 * returns, and the lightened knob by comparing its pixels with those of a plain Fusion bar. The
 * skinned layout also depends on a default that its test changes between passes. The closing moc
 * include serves the Q_OBJECT class declared in this source.
 */
#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Controls/GXSharpScrollView.h"
#include "Sources/Controls/GXSharpScroller.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace ControlTest;

namespace {

// Adds nothing but Q_OBJECT, which gives it a staticMetaObject of its own; without it the name
// would resolve to the base's and the compatibility test would compare the base with itself.
class DerivedScroller : public GXSharpScroller
{
    Q_OBJECT
public:
    using GXSharpScroller::GXSharpScroller;
};

// A scroll view of a 1000 x 1000 document in a 200 x 200 frame.
std::unique_ptr<GXSharpScrollView> scrollView(QWidget* parent = nullptr)
{
    auto view = std::make_unique<GXSharpScrollView>(parent);
    auto* document = new QWidget;
    document->resize(1000, 1000);
    view->setWidget(document);
    view->resize(200, 200);
    // Qt holds back the resize event of a hidden widget, so the view is shown for its bars to get
    // their ranges.
    view->show();
    return view;
}

// By default this is a plain mouse wheel: no pixel delta and no phase. Qt counts 120 units of
// angle to a usual notch, and sendEvent() returns after the event was handled, so callers can read
// the bars at once.
void wheel(QWidget* target, QPoint angleDelta, QPoint pixelDelta = QPoint(), Qt::ScrollPhase phase = Qt::NoScrollPhase)
{
    const QPointF at(10, 10);
    QWheelEvent event(at, target->mapToGlobal(at), pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier, phase, false);
    QApplication::sendEvent(target, &event);
}

} // namespace

TEST(GXSharpScrollView, HorizontalWheelDistanceRoundsHalvesToEven)
{
    struct Case { double dx; double dy; int distance; };
    // The distance is four times dx + dy, rounded with ties to even: 0.625 gives 2.5 and so 2,
    // 0.875 gives 3.5 and so 4, and 0.125 gives 0.5 and so 0.
    const Case cases[] = {{0.625, 0, 2}, {0.875, 0, 4}, {0, 0.625, 2}, {0.375, 0, 2}, {0.125, 0, 0},
                          {1, 0, 4},     {-0.625, 0, -2}, {0.5, 0.5, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(GXSharpScrollView::horizontalWheelDistance(c.dx, c.dy), c.distance) << c.dx << " " << c.dy;
}

TEST(GXSharpScrollView, APlainWheelScrollsSidewaysWhenPreferred)
{
    auto view = scrollView();
    view->setPreferHorizontalScrolling(true);
    view->horizontalScrollBar()->setValue(50);
    view->verticalScrollBar()->setValue(50);
    wheel(view->viewport(), QPoint(0, 75)); // 0.625 of a notch: 2 points
    EXPECT_EQ(view->horizontalScrollBar()->value(), 48);
    EXPECT_EQ(view->verticalScrollBar()->value(), 50);
    wheel(view->viewport(), QPoint(0, -105)); // -0.875: -4 points
    EXPECT_EQ(view->horizontalScrollBar()->value(), 52);

    // A touchpad scrolls as usual.
    wheel(view->viewport(), QPoint(0, -120), QPoint(0, -30), Qt::ScrollUpdate);
    EXPECT_EQ(view->horizontalScrollBar()->value(), 52);
    EXPECT_GT(view->verticalScrollBar()->value(), 50);
}

TEST(GXSharpScrollView, PassThroughLeavesTheWheelToTheEnclosingView)
{
    auto outer = scrollView();
    auto* inner = new GXSharpScrollView;
    auto* innerDocument = new QWidget;
    innerDocument->resize(500, 500);
    inner->setWidget(innerDocument);
    inner->resize(100, 100);
    // setParent() hides the widget, so show() has to come after it. The outer document then owns
    // the inner view.
    inner->setParent(outer->widget());
    inner->show();
    inner->setPassThruScrolling(true);
    wheel(inner->viewport(), QPoint(0, -120));
    // The inner document is larger than its view, so 0 means the wheel was passed on and not that
    // there was nothing to scroll.
    EXPECT_EQ(inner->verticalScrollBar()->value(), 0);
    EXPECT_GT(outer->verticalScrollBar()->value(), 0);
}

TEST(GXSharpScrollView, PureOverlayModeLetsTheContentRunUnderTheScrollBars)
{
    for (bool pure : {true, false}) {
        auto view = scrollView();
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        view->setPureOverlayMode(pure);
        view->resize(210, 200);
        QApplication::processEvents();
        EXPECT_EQ(view->areScrollersOverlay(), pure);
        if (pure)
            EXPECT_EQ(view->viewport()->geometry(), view->rect());
        else
            EXPECT_LT(view->viewport()->width(), view->width());
    }
}

TEST(GXSharpScrollView, ScrollersAreReplacedOnlyOnAStyleChangeForCodeMadeViews)
{
    auto view = scrollView();
    EXPECT_EQ(qobject_cast<GXSharpScroller*>(view->verticalScrollBar()), nullptr);
    view->setOverlayScrollers(true);
    view->preferredScrollerStyleDidChange();
    EXPECT_NE(qobject_cast<GXSharpScroller*>(view->verticalScrollBar()), nullptr);
    EXPECT_TRUE(GXSharpScrollView::scrollerStyleSystemInitialized());

    GXSharpScrollView loaded(nullptr, GXSharpScrollView::Origin::InterfaceFile);
    loaded.setOverlayScrollers(true);
    NotificationCenter::defaultCenter().post(GXSharpScrollView::preferredScrollerStyleDidChangeNotification);
    EXPECT_NE(qobject_cast<GXSharpScroller*>(loaded.verticalScrollBar()), nullptr);
}

TEST(GXSharpScroller, OnlyTheClassItselfIsOverlayCompatible)
{
    EXPECT_TRUE(GXSharpScroller::isCompatibleWithOverlayScrollers(&GXSharpScroller::staticMetaObject));
    EXPECT_FALSE(GXSharpScroller::isCompatibleWithOverlayScrollers(&DerivedScroller::staticMetaObject));
    EXPECT_TRUE(GXScroller::isCompatibleWithOverlayScrollers(&GXScroller::staticMetaObject));
    // The exact class counts, not the inheritance: both scrollers refuse the class derived from
    // them.
    EXPECT_FALSE(GXScroller::isCompatibleWithOverlayScrollers(&GXSharpScroller::staticMetaObject));
}

TEST(GXSharpScroller, NativeKnobIsLightenedOnItsOwnPixelsOnly)
{
    for (double lightening : {0.45, 0.75}) {
        for (qreal ratio : {1.0, 2.0}) {
            // setStyle() does not take ownership, so the style is declared before the bar and
            // outlives it.
            GXScrollerStyle style(lightening, false);
            QScrollBar bar(Qt::Vertical);
            bar.setStyle(&style);
            bar.resize(15, 200);
            bar.setRange(0, 100);
            // A page as long as the range makes the knob about half of the groove, and value 0
            // puts it at the top, which leaves room below to look for a track.
            bar.setPageStep(100);
            bar.setValue(0);
            // The same knob drawn by the plain style, for the expected colours.
            std::unique_ptr<QStyle> plain(QStyleFactory::create("Fusion"));
            QScrollBar reference(Qt::Vertical);
            reference.setStyle(plain.get());
            reference.resize(15, 200);
            reference.setRange(0, 100);
            reference.setPageStep(100);
            // Filled by hand because QScrollBar keeps initStyleOption() protected.
            QStyleOptionSlider option;
            option.initFrom(&reference);
            option.orientation = Qt::Vertical;
            option.minimum = 0;
            option.maximum = 100;
            option.pageStep = 100;
            const QRect knob = plain->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &reference);
            ASSERT_FALSE(knob.isEmpty());
            const QImage mine = render(bar, ratio);
            const QImage theirs = render(reference, ratio);
            const QPointF inside = QRectF(knob).center();
            const QColor base = at(theirs, inside.x(), inside.y());
            ASSERT_EQ(base.alpha(), 255);
            // White laid over an opaque base: at 0.45 a channel of 100 becomes 114.75 + 55 =
            // 169.75, so 170.
            const QColor lightened(qRound(255 * lightening + base.red() * (1 - lightening)),
                                   qRound(255 * lightening + base.green() * (1 - lightening)),
                                   qRound(255 * lightening + base.blue() * (1 - lightening)));
            EXPECT_TRUE(near(at(mine, inside.x(), inside.y()), lightened)) << lightening << " " << ratio;
            // No track and nothing lightened outside the knob.
            for (double y = knob.bottom() + 3; y < 200; y += 17)
                EXPECT_EQ(at(mine, 7, y).alpha(), 0) << y;
        }
    }
}

TEST(GXSharpScroller, SkinnedLayoutFollowsTheScrollBarVariant)
{
    SkinBundle bundle({{"scrollBackLImage", 15, 8, QColor(1, 1, 1)}, {"scrollBackMImage", 15, 4, QColor(2, 2, 2)}}, false);
    for (bool single : {true, false}) {
        bundle.defaults().setObject(single ? QStringLiteral("Single") : QStringLiteral("DoubleMax"),
                                    QStringLiteral("AppleScrollBarVariant"));
        // Asked again after the default changed, with no new bundle in between, so the answer must
        // not be kept from the first pass.
        EXPECT_EQ(GXScrollerStyle::scrollSingleButton(), single);
        GXScrollerStyle style(0.45, true);
        QStyleOptionSlider option;
        option.rect = QRect(0, 0, 15, 200);
        option.orientation = Qt::Vertical;
        option.minimum = 0;
        option.maximum = 100;
        option.pageStep = 100;
        const QRect sub = style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine);
        const QRect add = style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine);
        EXPECT_EQ(add, QRect(0, 185, 15, 15));
        // A single variant puts the arrows at opposite ends; otherwise both gather at the bottom,
        // at 170 and 185.
        EXPECT_EQ(sub, single ? QRect(0, 0, 15, 15) : QRect(0, 170, 15, 15));
        const QRect groove = style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove);
        // The groove ends where the next arrow starts: 15 + 170 = 185 between two arrows, or 8 +
        // 162 = 170 above the pair.
        EXPECT_EQ(groove, single ? QRect(0, 15, 15, 170) : QRect(0, 8, 15, 162));
    }
}

TEST(GXSplitView, DividerColourOnlyForCodeMadeViews)
{
    GXSplitView coded;
    GXSplitView loaded(nullptr, GXSplitView::Origin::InterfaceFile);
    EXPECT_EQ(coded.dividerColor(), ColorAdditions::sharpBackgroundViewColor());
    // A loaded view reports no valid colour until one is set.
    EXPECT_FALSE(loaded.dividerColor().isValid());
    loaded.setColorOfDivider(Qt::black);
    EXPECT_EQ(loaded.dividerColor(), QColor(Qt::black));
    EXPECT_TRUE(loaded.mouseDownCanMoveWindow());
}

#include "GXSharpScrollViewTest.moc"
