/*
 * Exercises a scrolling collection view through one recorder object that supplies its data and
 * also receives its callbacks. The fixture installs the layout, the item maker, the data source
 * and the delegate before it shows and reloads the view, so the first pass finds them in place.
 * Callbacks append short texts to a log, and the tests compare that log after clicks, keys and
 * pointer moves. Layout reports can arrive between the others, so tests that compare exact entries
 * strip them first. The last test checks the item widget on its own.
 */
#include "Sources/Controls/GXTemplatesCollectionView.h"

#include "Sources/Controls/GXPreviewImageView.h"
#include "Sources/Controls/GXTemplateCollectionViewItem.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

// The gallery's collection view driven through QTest: two sections of
// 100 × 80 items under 40-point headers in a 400 × 300 view.

namespace {

struct TemplatesViewTestRecorder : GXTemplatesCollectionViewDataSource, GXTemplatesCollectionViewDelegate
{
    // Together 33 items, the total that later tests count on; the second section is long enough to
    // scroll.
    QList<int> counts{3, 30};
    QStringList log;
    int made = 0;

    int numberOfSections(GXTemplatesCollectionView*) override { return int(counts.size()); }
    // value() answers 0 for a section that does not exist, where an index operator would go out of
    // bounds.
    int numberOfItemsInSection(GXTemplatesCollectionView*, int section) override { return counts.value(section); }
    QWidget* itemForIndexPath(GXTemplatesCollectionView* view, const GXIndexPath& path) override
    {
        auto* label = qobject_cast<QLabel*>(view->makeItem(QStringLiteral("Item"), path));
        // A recycled label still carries the text of its former place, so the text is written on
        // each request and not just when the label is made.
        if (label)
            label->setText(QStringLiteral("%1.%2").arg(path.section).arg(path.item));
        return label;
    }
    QWidget* supplementaryView(GXTemplatesCollectionView* view, const QString& kind, const GXIndexPath& path) override
    {
        return view->blankColorHeaderViewOfKind(kind, path);
    }

    // With each bit set the recorder claims to implement any callback the mask can name, so none
    // is left out for lack of a flag.
    int implementedCalls() const override { return ~0; }
    static QString name(const GXIndexPath& path) { return QStringLiteral("%1.%2").arg(path.section).arg(path.item); }
    void collectionViewDidCompleteLayout(GXTemplatesCollectionView*) override { log << "complete"; }
    void collectionViewDidNavigateUpward(GXTemplatesCollectionView*, bool upward) override
    {
        log << QStringLiteral("upward %1").arg(upward ? "YES" : "NO");
    }
    void collectionViewDidNavigateBeginning(GXTemplatesCollectionView*, bool beginning) override
    {
        log << QStringLiteral("beginning %1").arg(beginning ? "YES" : "NO");
    }
    void collectionViewWillSelectItemsAtIndexPath(GXTemplatesCollectionView*, const GXIndexPath& path) override
    {
        log << "will " + name(path);
    }
    void collectionViewDidSelectItems(GXTemplatesCollectionView*, bool same, const QSet<GXIndexPath>& paths) override
    {
        // Takes the first path of the set, so the set must not be empty; with several paths the
        // one logged would be arbitrary, since a QSet has no order.
        log << QStringLiteral("did %1 %2").arg(same ? "YES" : "NO", name(*paths.begin()));
    }
    void collectionViewDidHighlightItem(GXTemplatesCollectionView*, bool highlight, const GXIndexPath& path) override
    {
        // Only switching on is logged. The end of a highlight leaves no entry, so a move away from
        // an item can be checked by the absence of the word.
        if (highlight)
            log << "highlight " + name(path);
    }
    void mouseDownCollectionView(GXTemplatesCollectionView*) override { log << "mouseDown"; }
};

struct TemplatesViewTestFixture
{
    // `makeItem` makes the items' views (a plain label when not given).
    explicit TemplatesViewTestFixture(std::function<QLabel*(QWidget*)> makeItem = {})
    {
        auto layout = std::make_shared<GXCollectionViewCenterAlignedLayout>();
        layout->itemSize = QSizeF(100, 80);
        layout->headerReferenceSize = QSizeF(100, 40);
        layout->sectionInset = QMargins(12, 0, 12, 0);
        view.setCollectionViewLayout(layout);
        view.registerItem(QStringLiteral("Item"), [this, makeItem](QWidget* parent) -> QWidget* {
            // Counts views really made; an item taken from the reuse store does not pass through
            // here.
            ++recorder.made;
            return makeItem ? makeItem(parent) : new QLabel(parent);
        });
        view.setDataSource(&recorder);
        view.setDelegate(&recorder);
        // A visible bar would narrow the viewport by an amount that depends on the style. Hidden,
        // it can still be moved through its value.
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(400, 300);
        view.show();
        view.reloadData();
    }
    // The centre of an item in the viewport.
    QPoint centreOf(const GXIndexPath& path)
    {
        for (const auto& element : view.layoutElements()) {
            // Element frames are in content coordinates; subtracting the scroll position gives the
            // viewport point that mouse events need.
            if (element.isItem() && element.indexPath == path)
                return element.frame.translated(-view.scrollPoint()).center().toPoint();
        }
        // An unknown path gives (0, 0) and no failure, so a wrong path in a test shows up as a
        // click in the corner.
        return {};
    }
    void click(const QPoint& down, const QPoint& up)
    {
        // Press and release have their own points, so a test can let go outside the item it
        // pressed.
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, down);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, up);
    }
    // Declared before the view and therefore destroyed after it: the view's data source and
    // delegate exist for as long as the view does.
    TemplatesViewTestRecorder recorder;
    GXTemplatesCollectionView view;
};

} // namespace

TEST(GXTemplatesCollectionView, MakesViewsOnlyForVisibleItemsAndRecyclesThem)
{
    TemplatesViewTestFixture fixture;
    const int visible = int(fixture.view.visibleItems().size());
    EXPECT_GT(visible, 0);
    EXPECT_LT(visible, 33);
    // As many views made as are visible: showing the view and then reloading it does not make a
    // second set.
    EXPECT_EQ(fixture.recorder.made, visible);
    ASSERT_NE(fixture.view.itemAtIndexPath({0, 0}), nullptr);
    EXPECT_NE(fixture.view.supplementaryViewAt(GXElementKindSectionHeader, {0, 0}), nullptr);
    // A page down: the items scrolled away are reused for the new ones.
    fixture.view.verticalScrollBar()->setValue(600);
    EXPECT_EQ(fixture.view.itemAtIndexPath({0, 0}), nullptr);
    // The inner width is 400 - 2 · 12 = 376, so a row holds at most three items. The margin of 3
    // allows for one more partly visible row after the scroll.
    EXPECT_LE(fixture.recorder.made, visible + 3);
    auto* label = qobject_cast<QLabel*>(fixture.view.visibleItems().first());
    ASSERT_NE(label, nullptr);
    // The text belongs to the second section, so a reused label was given its new path.
    EXPECT_TRUE(label->text().startsWith("1."));
}

TEST(GXTemplatesCollectionView, TheTrackingMapAndAnchorsComeFromTheLayout)
{
    TemplatesViewTestFixture fixture;
    // The map counts items and not headers, 3 + 30, while there is one anchor for each of the two
    // sections.
    EXPECT_EQ(fixture.view.trackingMap().size(), 33);
    EXPECT_EQ(fixture.view.anchorRects().size(), 2);
    // Indexes run from 0 to 32, so 33 is the first one past the end and gives an empty result.
    EXPECT_FALSE(fixture.view.trackingMapItemAtIndex(33).has_value());
    EXPECT_FALSE(fixture.view.indexPathForTrackingPoint(QPointF(-5, -5)).has_value());
    EXPECT_EQ(*fixture.view.indexPathForTrackingPoint(fixture.centreOf({0, 1})), (GXIndexPath{0, 1}));
    ASSERT_TRUE(fixture.view.anchorDictForIndexPath({1, 0}).has_value());
    // The lookup is empty until an object has been stored for this key.
    EXPECT_FALSE(fixture.view.findRepresentedObject(QVariant(7)).has_value());
    fixture.view.setRepresentedObject(7, "seven");
    EXPECT_EQ(*fixture.view.findRepresentedObject(QVariant(7)), "seven");
}

TEST(GXTemplatesCollectionView, LayoutCompletionIsReportedOncePerPass)
{
    TemplatesViewTestFixture fixture;
    // Completion may be reported later than the pass itself, so the test waits before it compares
    // the log with the counter.
    QTest::qWait(120);
    const int passes = fixture.view.layoutPassCount();
    // How many passes showing and reloading take together is left open; what counts is one report
    // for each.
    EXPECT_GE(passes, 1);
    EXPECT_EQ(fixture.recorder.log.count("complete"), passes);
    fixture.view.reloadData();
    // The pass has run by the time reloadData returns, and only its report needs the second wait.
    EXPECT_EQ(fixture.view.layoutPassCount(), passes + 1);
    QTest::qWait(120);
    EXPECT_EQ(fixture.recorder.log.count("complete"), passes + 1);
}

TEST(GXTemplatesCollectionView, GridClicksFollowTheDoubleClickPeriod)
{
    struct Case
    {
        const char* name;
        GXIndexPath first;
        GXIndexPath second;
        bool secondReleasedOutside;
        QStringList expected;
    };
    // A second press on the same item adds "will", and its release decides between YES and NO. A
    // second click on another item gives no "will" and closes the first item's click with NO, so
    // the entry names 0.0 and not 0.2.
    const Case cases[] = {
        {"double click on one item", {0, 1}, {0, 1}, false, {"will 0.1", "did YES 0.1"}},
        {"second mouse-up outside the item", {0, 1}, {0, 1}, true, {"will 0.1", "did NO 0.1"}},
        {"second click on another item", {0, 0}, {0, 2}, false, {"did NO 0.0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemplatesViewTestFixture fixture;
        const QPoint first = fixture.centreOf(c.first);
        const QPoint second = fixture.centreOf(c.second);
        fixture.click(first, first);
        // A single click selects nothing: it starts the period.
        EXPECT_TRUE(fixture.view.userActivityPeriod());
        EXPECT_FALSE(fixture.recorder.log.contains("did YES 0.1"));
        // From here on the log holds only what the second click causes.
        fixture.recorder.log.clear();
        // y 395 is below the 300-point view. The release is still sent to the viewport, as Qt does
        // for the widget that took the press.
        fixture.click(second, c.secondReleasedOutside ? QPoint(2, 395) : second);
        fixture.recorder.log.removeAll("complete");
        EXPECT_EQ(fixture.recorder.log, c.expected);
    }
}

TEST(GXTemplatesCollectionView, TheDoubleClickPeriodEnds)
{
    TemplatesViewTestFixture fixture;
    // Shorter than the wait of 150 ms below, so the period is sure to be over by then. The view
    // already exists, so it has to pick up the interval later than its construction.
    QApplication::setDoubleClickInterval(60);
    const QPoint point = fixture.centreOf({0, 1});
    fixture.click(point, point);
    EXPECT_TRUE(fixture.view.userActivityPeriod());
    QTest::qWait(150);
    EXPECT_FALSE(fixture.view.userActivityPeriod());
    fixture.recorder.log.clear();
    // After the period this click counts as a first one again, and a first click logs nothing.
    fixture.click(point, point);
    fixture.recorder.log.removeAll("complete");
    EXPECT_TRUE(fixture.recorder.log.isEmpty());
    // The interval belongs to the whole application; left at 60 it would shorten the period for
    // tests that run later.
    QApplication::setDoubleClickInterval(400);
}

TEST(GXTemplatesCollectionView, PreviewModeSelectsOnEveryClick)
{
    TemplatesViewTestFixture fixture;
    // A preview path puts the view into the mode where one click is enough to select.
    fixture.view.setPreviewIndexPath(GXIndexPath{0, 0});
    const QPoint point = fixture.centreOf({0, 2});
    fixture.click(point, point);
    // (2, 2) lies in the header above the first row and hits no item, so it gives only the plain
    // "mouseDown".
    fixture.click(QPoint(2, 2), QPoint(2, 2));
    fixture.recorder.log.removeAll("complete");
    EXPECT_EQ(fixture.recorder.log, QStringList({"will 0.2", "did YES 0.2", "mouseDown"}));
}

TEST(GXTemplatesCollectionView, HoverHighlightsTheItemUnderThePointer)
{
    TemplatesViewTestFixture fixture;
    const auto move = [&](const QPoint& point) {
        // A move without buttons is what hovering sends. It goes straight to the viewport and so
        // does not depend on where the real pointer is.
        QMouseEvent event(QEvent::MouseMove, point, fixture.view.viewport()->mapToGlobal(point), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(fixture.view.viewport(), &event);
    };
    move(fixture.centreOf({0, 2}));
    EXPECT_TRUE(fixture.recorder.log.contains("highlight 0.2"));
    fixture.recorder.log.clear();
    // Over the header there is no item, so nothing new may light up.
    move(QPoint(2, 2));
    EXPECT_FALSE(fixture.recorder.log.join(' ').contains("highlight"));
}

TEST(GXTemplatesCollectionView, ArrowHomeAndEndReport)
{
    TemplatesViewTestFixture fixture;
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End})
        QTest::keyClick(&fixture.view, key);
    fixture.recorder.log.removeAll("complete");
    // Keys and entries pair up in order: Up gives "upward NO", Down "upward YES", Home "beginning
    // YES" and End "beginning NO".
    EXPECT_EQ(fixture.recorder.log, QStringList({"upward NO", "upward YES", "beginning YES", "beginning NO"}));
}

TEST(GXTemplatesCollectionView, PressesOnAnItemsViewReachTheClickModel)
{
    TemplatesViewTestFixture fixture;
    QWidget* item = fixture.view.itemAtIndexPath({0, 1});
    ASSERT_NE(item, nullptr);
    const QPoint centre = item->rect().center();
    // The events go to the item's own widget, not to the viewport, and two pairs within the period
    // have to count as a double click there too.
    for (int i = 0; i < 2; ++i) {
        QTest::mousePress(item, Qt::LeftButton, {}, centre);
        QTest::mouseRelease(item, Qt::LeftButton, {}, centre);
    }
    fixture.recorder.log.removeAll("complete");
    EXPECT_EQ(fixture.recorder.log, QStringList({"will 0.1", "did YES 0.1"}));
}

// A button of an item's view takes its own clicks, which select nothing;
// around it the view's presses still reach the click model.
TEST(GXTemplatesCollectionView, AButtonInAnItemsViewTakesItsOwnClicks)
{
    // Declared before the fixture because the buttons' handlers hold a reference to it and live as
    // long as the view.
    int clicks = 0;
    TemplatesViewTestFixture fixture([&clicks](QWidget* parent) {
        auto* label = new QLabel(parent);
        auto* button = new QPushButton(QStringLiteral("Go"), label);
        // The button covers x 4 to 44 and y 4 to 24 of a 100 × 80 item, which leaves the lower
        // right free for the clicks beside it.
        button->setGeometry(4, 4, 40, 20);
        QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
        return label;
    });
    QWidget* item = fixture.view.itemAtIndexPath({0, 1});
    ASSERT_NE(item, nullptr);
    auto* button = item->findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    // Two quick clicks would select the item if they got through to the view, so an empty log
    // shows that the button kept them.
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    fixture.recorder.log.removeAll("complete");
    EXPECT_TRUE(fixture.recorder.log.isEmpty()) << fixture.recorder.log.join(", ").toStdString();
    // Beside the button the item is double-clicked as before.
    const QPoint beside = item->rect().bottomRight() - QPoint(8, 8);
    // The point is (99 - 8, 79 - 8) = (91, 71), well clear of the button.
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(item, Qt::LeftButton, {}, beside);
    fixture.recorder.log.removeAll("complete");
    EXPECT_EQ(fixture.recorder.log, QStringList({"will 0.1", "did YES 0.1"}));
    EXPECT_EQ(clicks, 2);
}

TEST(GXTemplateCollectionViewItem, AnEmptyTitleLetsThePreviewFillTheItem)
{
    GXTemplateCollectionViewItem item;
    item.resize(200, 180);
    item.setTitle(QStringLiteral("Ocean"));
    EXPECT_FALSE(item.titleTextField()->isHidden());
    // The title takes the lower 26 points: 180 - 154. Without a title the preview gets them back.
    EXPECT_EQ(item.multiImageView()->geometry(), QRect(0, 0, 200, 154));
    item.setTitle(QString());
    EXPECT_TRUE(item.titleTextField()->isHidden());
    EXPECT_EQ(item.multiImageView()->geometry(), QRect(0, 0, 200, 180));
    // Selection shows the border colour at the next validation.
    item.setBorderColor(Qt::red);
    item.setSelected(true);
    EXPECT_EQ(item.multiImageView()->borderColor(), QColor(Qt::red));
    // The width makes the border appear: 2 when selected and 0 when not, whatever colour is set.
    EXPECT_DOUBLE_EQ(item.multiImageView()->borderWidth(), 2.0);
    item.setSelected(false);
    EXPECT_DOUBLE_EQ(item.multiImageView()->borderWidth(), 0.0);
    // The item is no longer selected here, so the tint comes from the highlight alone.
    item.setHighlight(true);
    EXPECT_TRUE(item.isTintLayerVisible());
}
