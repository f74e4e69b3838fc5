/*
 * Tests an accordion that keeps one titled section open at a time, along with its items, header
 * switches and view exchange. Most tests build a Fixture, a 200 by 400 accordion with the sections
 * TEXT, FILL and MASK, then open a section and check frames, header states and notifications.
 * Headers are 34 high, which is where the expected coordinates come from. Listener counts posted
 * notifications, while SwitchTarget and Chain stand at the far end of a header switch. The
 * Q_OBJECT classes are defined in this source file, so it has to include its own moc output at the
 * end.
 */
#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXComboControlView.h"
#include "Sources/Controls/GXComboView.h"
#include "Sources/Controls/GXSwitchButton.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts the notifications of one name and keeps the last one.
struct Listener
{
    // Registers in the constructor body, when count and last already have their initial values.
    // The callback holds this, so a Listener must stay at one address; its QObject member rules
    // out copying. Posts made before it is built aren't counted, so its place in a test matters.
    explicit Listener(const QString& name)
    {
        observer = NotificationCenter::defaultCenter().addObserver(name, &context, [this](const Notification& n) {
            ++count;
            last = n;
        });
    }
    QObject context;
    NotificationCenter::Observer observer;
    int count = 0;
    Notification last;
};

// A receiver of the header switches' actions.
class SwitchTarget : public QObject
{
    Q_OBJECT
public:
    int fillModeCalls = 0;
    QObject* lastSender = nullptr;
public slots:
    // The name matches the action string fillMode: that the Fixture gives to the FILL item. The
    // sender is kept so that a test can check which object the switch passes on.
    void fillMode(QObject* sender)
    {
        ++fillModeCalls;
        lastSender = sender;
    }
};

// The chain a header switch binds to: the target's window controller, its
// selected-layers controller, the selection, each layer's 2D style.
class FillUnit : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isFill READ isFill WRITE setFill NOTIFY isFillChanged)
public:
    bool isFill() const { return m_fill; }
    void setFill(bool fill)
    {
        // Emits on a real change only, so a listener that writes the same value back can't start
        // an endless loop.
        if (fill != m_fill) {
            m_fill = fill;
            emit isFillChanged();
        }
    }
signals:
    void isFillChanged();
private:
    bool m_fill = false;
};

class StyledLayer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* styleUnit2D READ styleUnit2D CONSTANT)
public:
    // Gives out the address of a member, so the unit lives and dies with its layer. The property
    // can be CONSTANT because this pointer stays the same while the flag inside the unit changes.
    QObject* styleUnit2D() { return &unit; }
    FillUnit unit;
};

class Chain : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* windowController READ self CONSTANT)
    Q_PROPERTY(QObject* selectedLayersController READ self CONSTANT)
    Q_PROPERTY(QList<QObject*> selection READ selection CONSTANT)
public:
    // One object plays both controllers: windowController and selectedLayersController lead back
    // here, and selection then gives the two layers.
    QObject* self() { return this; }
    QList<QObject*> selection() { return {&first, &second}; }
    StyledLayer first;
    StyledLayer second;
public slots:
    // Accepts the action and does nothing, so a layer flag that changes was changed through the
    // bound properties and not by this slot.
    void fillMode(QObject*) {}
};

// Makes a pane without a parent whose natural height is simply the size set here. With
// growsVertically the Expanding policy marks it as a pane that takes the room left over, whatever
// its natural height is.
QWidget* pane(int height, bool growsVertically = false)
{
    auto* view = new GXBackgroundView();
    view->resize(200, height);
    if (growsVertically)
        view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return view;
}

struct Fixture
{
    // Panes of natural heights 100, 50 and `lastHeight` in a 200 x 400 accordion.
    explicit Fixture(int lastHeight = 500, bool lastGrows = false)
    {
        combo = std::make_unique<GXComboView>();
        // Three headers of 34 take 102 of the 400, so an open pane gets at most 298. The default
        // last pane of 500 is therefore too tall and has to scroll.
        combo->resize(200, 400);
        combo->addComboViewItem(GXComboViewItem::comboViewItemWithIdentifier("TEXT", pane(100), "Text", false, false, nullptr));
        // FILL is the only section here with a header switch, and its target is the Fixture's own
        // member.
        auto fill = GXComboViewItem::comboViewItemWithIdentifier("FILL", pane(50), "Fill", true, false, &target);
        fill.setAction("fillMode:");
        combo->addComboViewItem(fill);
        combo->addComboViewItem(
            GXComboViewItem::comboViewItemWithIdentifier("MASK", pane(lastHeight, lastGrows), "Mask", false, false, nullptr));
    }
    QRect headerFrame(int i) const { return combo->collectionItemAtIndex(i)->controlViewContainer->geometry(); }
    QScrollArea* scroll(int i) const { return combo->collectionItemAtIndex(i)->containerView; }

    // Declared before combo and so destroyed after it, because the FILL item refers to this
    // target.
    SwitchTarget target;
    std::unique_ptr<GXComboView> combo;
};

} // namespace

TEST(GXComboView, EmptyAccordionIsAllBlankAndNamesNoOpenSection)
{
    Listener finished("GXAnimationDidFinish");
    GXComboView combo;
    combo.resize(200, 300);
    combo.layoutCollectionWithAnimation(false);
    // The finish is announced even without animation and without a single section.
    EXPECT_EQ(finished.count, 1);
    EXPECT_EQ(combo.blankSpaceBackgroundView()->geometry(), QRect(0, 0, 200, 300));
    EXPECT_TRUE(combo.visibleIdentifiers().isEmpty());
    EXPECT_EQ(combo.collectionItemAtIndex(0), nullptr);
    EXPECT_EQ(finished.last.sender, &combo); // no controller set: the window
}

TEST(GXComboView, LaysOutTheOpenSectionByItsHeight)
{
    // What to expect with one section open. The pane of section i starts at 34 * (i + 1), and the
    // later headers move down by the pane's height: with the first section open, header 2 sits at
    // 68 + 100 = 168 and the blank view starts at 168 + 34 = 202.
    struct Case
    {
        const char* name;
        int lastHeight;
        bool lastGrows;
        int open;
        QRect openFrame;
        QRect blank;
        int lastHeaderY;
    };
    const Case cases[] = {
        // Natural height, the blank view below.
        {"fixed first", 500, false, 0, QRect(0, 34, 200, 100), QRect(0, 202, 200, 198), 168},
        {"fixed middle", 500, false, 1, QRect(0, 68, 200, 50), QRect(0, 152, 200, 248), 118},
        // Taller than the room the headers leave: exactly that room.
        {"too tall", 500, false, 2, QRect(0, 102, 200, 298), QRect(0, 400, 200, 0), 68},
        // Grows with the accordion: its height less 34 per section.
        {"grows", 20, true, 2, QRect(0, 102, 200, 298), QRect(0, 400, 200, 0), 68},
        {"fixed last", 20, false, 2, QRect(0, 102, 200, 20), QRect(0, 122, 200, 278), 68},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.lastHeight, c.lastGrows);
        f.combo->setVisibleViewIndex(c.open, false);
        EXPECT_EQ(f.scroll(c.open)->geometry(), c.openFrame);
        EXPECT_FALSE(f.scroll(c.open)->isHidden());
        EXPECT_EQ(f.combo->blankSpaceBackgroundView()->geometry(), c.blank);
        // Opening is exclusive: the two other panes are hidden and their headers are off.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(f.scroll(i)->isHidden(), i != c.open) << i;
            EXPECT_EQ(f.combo->collectionItemAtIndex(i)->controlView->state(), i == c.open ? 1 : 0) << i;
        }
        EXPECT_EQ(f.headerFrame(0).y(), 0);
        // Header 2 always has two headers above it, so it stays at 68 when its own section is open
        // and moves only for a pane above it.
        EXPECT_EQ(f.headerFrame(2).y(), c.lastHeaderY);
    }
}

TEST(GXComboView, TallPaneScrollsAndEveryLayoutShowsItsTop)
{
    Fixture f;
    f.combo->setVisibleViewIndex(2, false);
    QScrollArea* scroll = f.scroll(2);
    scroll->verticalScrollBar()->setValue(100);
    // A scroll bar clamps values outside its range. 100 fits, as 500 of content is seen through
    // 298, and without this check the 0 below could come from a bar that had never moved.
    ASSERT_EQ(scroll->verticalScrollBar()->value(), 100);
    f.combo->layoutCollectionWithAnimation(false);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
}

TEST(GXComboView, OnlyLaterHeadersDrawATopLine)
{
    Fixture f;
    EXPECT_FALSE(f.combo->collectionItemAtIndex(0)->controlView->drawsTopLine());
    EXPECT_TRUE(f.combo->collectionItemAtIndex(1)->controlView->drawsTopLine());
    EXPECT_TRUE(f.combo->collectionItemAtIndex(2)->controlView->drawsTopLine());
}

TEST(GXComboView, OpeningPostsTheIdentifierOncePerOpening)
{
    Fixture f;
    // Created after the Fixture, so posts made while the sections were being added don't count.
    Listener changed("GXComboViewItemSelectionDidChange");
    Listener finished("GXAnimationDidFinish");
    QObject controller;
    // From here on the finish is sent in the controller's name, while the selection change still
    // comes from the accordion itself.
    f.combo->setWindowController(&controller);

    f.combo->setVisibleViewIndex(1, false);
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ(changed.last.sender, f.combo.get());
    EXPECT_EQ(changed.last.userInfo.value("identifier").toString(), "FILL");
    EXPECT_EQ(finished.count, 1);
    EXPECT_EQ(finished.last.sender, &controller);
    EXPECT_EQ(f.combo->visibleIdentifiers(), QStringList{"FILL"});

    // The open one again: laid out and announced again.
    f.combo->setVisibleViewIndex(1, false);
    EXPECT_EQ(changed.count, 2);

    // Past the end: nothing open, nothing announced.
    f.combo->setVisibleViewIndex(7, false);
    EXPECT_EQ(changed.count, 2);
    EXPECT_TRUE(f.combo->visibleIdentifiers().isEmpty());
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(f.scroll(i)->isHidden());
        EXPECT_EQ(f.combo->collectionItemAtIndex(i)->controlView->state(), 0);
    }
    // Three closed headers fill 3 * 34 = 102, and the blank view gets the remaining 298.
    EXPECT_EQ(f.combo->blankSpaceBackgroundView()->geometry(), QRect(0, 102, 200, 298));
}

TEST(GXComboView, SettingTheIndexStoresItOnly)
{
    Fixture f;
    Listener changed("GXComboViewItemSelectionDidChange");
    // Unlike setVisibleViewIndex this neither lays out nor posts: the getter gives 2 at once, yet
    // the pane stays hidden.
    f.combo->setVisibleIndex(2);
    EXPECT_EQ(f.combo->getVisibleIndex(), 2u);
    EXPECT_EQ(changed.count, 0);
    EXPECT_TRUE(f.scroll(2)->isHidden());
}

TEST(GXComboView, ClearingKeepsTheOpenIndexForTheNextSections)
{
    Fixture f;
    QWidget home;
    // This pane has a parent before it joins the accordion. Adding it moves it under another one,
    // and clearing has to hand it back.
    auto* homed = new QWidget(&home);
    f.combo->addComboViewItem(GXComboViewItem::comboViewItemWithIdentifier("HOMED", homed, "H", false, false, nullptr));
    EXPECT_NE(homed->parentWidget(), &home);
    f.combo->setVisibleViewIndex(2, false);
    f.combo->clearCollection();
    // Panes go back to their owners.
    EXPECT_EQ(homed->parentWidget(), &home);
    EXPECT_EQ(f.combo->collectionViewCount(), 0);
    // The index is kept although no section is left for it to point at.
    EXPECT_EQ(f.combo->getVisibleIndex(), 2u);
    EXPECT_EQ(f.combo->blankSpaceBackgroundView()->geometry(), QRect(0, 0, 200, 400));

    for (const char* id : {"A", "B", "C"})
        f.combo->addComboViewItem(GXComboViewItem::comboViewItemWithIdentifier(id, pane(40), id, false, false, nullptr));
    // No call has opened a section since the clear. The third one is open because it landed on the
    // remembered index 2.
    EXPECT_FALSE(f.scroll(2)->isHidden());
    EXPECT_TRUE(f.scroll(0)->isHidden());
}

TEST(GXComboView, LooksUpSectionsByIdentifier)
{
    Fixture f;
    EXPECT_EQ(f.combo->indexOfViewItemWithIdentifier("MASK"), 2);
    EXPECT_EQ(f.combo->indexOfViewItemWithIdentifier("GEOMETRY"), -1);
    // An unknown identifier gives an invalid QVariant. The button lookup below gives null both for
    // an unknown section and for one without a switch, so null alone doesn't tell the two apart.
    EXPECT_FALSE(f.combo->itemWithIdentifier("GEOMETRY", "title").isValid());
    EXPECT_EQ(f.combo->itemWithIdentifier("FILL", "title").toString(), "Fill");
    EXPECT_EQ(f.combo->itemWithIdentifier("TEXT", "collectionViewRect").toRectF().height(), 100.0);
    EXPECT_EQ(f.combo->controlCheckButtonForViewIdentifier("TEXT"), nullptr);
    EXPECT_EQ(f.combo->controlCheckButtonForViewIdentifier("GEOMETRY"), nullptr);
    ASSERT_NE(f.combo->controlCheckButtonForViewIdentifier("FILL"), nullptr);
    EXPECT_FALSE(f.combo->itemWithIdentifier("TEXT", "controlCheckButton").isValid());
    // A null item is ignored, so the count stays at 3.
    f.combo->addComboViewItem(nullptr);
    EXPECT_EQ(f.combo->collectionViewCount(), 3);
}

TEST(GXComboView, ItemStoresATargetOnlyWhenThereIsOne)
{
    QObject target;
    // The fourth argument asks for the check button. A null pane will do here, as the items are
    // only read and not added.
    const auto with = GXComboViewItem::comboViewItemWithIdentifier("FILL", nullptr, "Fill", true, false, &target);
    const auto without = GXComboViewItem::comboViewItemWithIdentifier("TEXT", nullptr, "Text", false, false, nullptr);
    EXPECT_TRUE(with.dictionary().contains("target"));
    EXPECT_EQ(with.target(), &target);
    // Without a target the key is left out altogether, not stored as null, so contains is a valid
    // test for one.
    EXPECT_FALSE(without.dictionary().contains("target"));
    EXPECT_TRUE(with.hasCheckButton());
    EXPECT_FALSE(without.plainView());
}

TEST(GXComboView, HeaderSwitchSendsItsActionToTheTarget)
{
    Fixture f;
    GXSwitchButton* toggle = f.combo->controlCheckButtonForViewIdentifier("FILL");
    f.combo->show();
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(20, 12));
    EXPECT_EQ(f.target.fillModeCalls, 1);
    // The slot receives the switch's proxy control and not the switch widget; the proxy is also
    // what carries the tag.
    EXPECT_EQ(f.target.lastSender, toggle->proxyControl());
    EXPECT_EQ(ControlAdditions::tag(toggle->proxyControl()), 101);
}

TEST(GXComboView, FillSwitchShowsAndSetsTheSelectedLayersFlag)
{
    Chain chain;
    // Both flags are set before the accordion exists, so the switch has to read its first state
    // through the chain.
    chain.first.unit.setFill(true);
    chain.second.unit.setFill(true);
    GXComboView combo;
    combo.resize(200, 400);
    auto fill = GXComboViewItem::comboViewItemWithIdentifier("FILL", pane(50), "Fill", true, false, &chain);
    fill.setAction("fillMode:");
    combo.addComboViewItem(fill);
    GXSwitchButton* toggle = combo.controlCheckButtonForViewIdentifier("FILL");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->state(), 1);
    // A state set by code, without a click, must be written to both selected layers.
    toggle->setState(0);
    EXPECT_FALSE(chain.first.unit.isFill());
    EXPECT_FALSE(chain.second.unit.isFill());
}

TEST(GXComboView, PlainSectionHasNoHeaderAndKeepsItsFrameWhenClosed)
{
    GXComboView combo;
    combo.resize(200, 400);
    GXComboViewItem plain = GXComboViewItem::comboViewItemWithIdentifier("P", pane(60), "", false, false, nullptr);
    plain.setPlainView(true);
    combo.addComboViewItem(plain);
    combo.addComboViewItem(GXComboViewItem::comboViewItemWithIdentifier("B", pane(40), "B", false, false, nullptr));
    EXPECT_EQ(combo.collectionItemAtIndex(0)->controlView, nullptr);
    // With no header above it, the plain pane starts at y 0 instead of 34, and it shows without a
    // call to open it.
    EXPECT_EQ(combo.collectionItemAtIndex(0)->containerView->geometry(), QRect(0, 0, 200, 60));

    combo.setVisibleViewIndex(1, false);
    QScrollArea* first = combo.collectionItemAtIndex(0)->containerView;
    EXPECT_FALSE(first->isHidden());
    EXPECT_EQ(first->height(), 60);
    // Once closed, the plain section takes no room in the stack: the next header starts at y 0,
    // although the plain pane is still visible with its height of 60.
    EXPECT_EQ(combo.collectionItemAtIndex(1)->controlViewContainer->geometry(), QRect(0, 0, 200, 34));
}

TEST(GXComboView, ResizingLaysOutAgain)
{
    Fixture f(20, true);
    // Qt holds back the resize event of a hidden widget until it is shown, so the accordion must
    // be visible for the resize below to lay it out at once.
    f.combo->show();
    f.combo->setVisibleViewIndex(2, false);
    f.combo->resize(200, 500);
    // The growing pane gets 500 - 102 = 398.
    EXPECT_EQ(f.scroll(2)->geometry(), QRect(0, 102, 200, 398));
}

TEST(GXComboView, MouseAndKeyboardOpenASection)
{
    Fixture f;
    f.combo->show();
    // Done before the listeners exist, so this first opening isn't counted.
    f.combo->setVisibleViewIndex(0, false);
    Listener changed("GXComboViewItemSelectionDidChange");
    Listener finished("GXAnimationDidFinish");

    GXComboControlView* header = f.combo->collectionItemAtIndex(2)->controlView;
    // MASK has no switch and 17 is half of a header's height, so the click lands on the bare
    // header.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(60, 17));
    EXPECT_EQ(changed.count, 1);
    // The index and the selection notice are in place as soon as the click returns. The frames are
    // still moving then, so the checks on them wait for the finish.
    EXPECT_EQ(f.combo->getVisibleIndex(), 2u);
    // The opening is animated: one "finished" when the move ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.count == 1; }));
    EXPECT_TRUE(f.scroll(0)->isHidden());
    EXPECT_EQ(f.scroll(2)->geometry(), QRect(0, 102, 200, 298));
    // An effect left on the pane would go on changing how it is painted after the move.
    EXPECT_EQ(f.scroll(2)->graphicsEffect(), nullptr);

    GXComboControlView* fill = f.combo->collectionItemAtIndex(1)->controlView;
    // The key goes straight to the FILL header. The first move has ended by now, so the second
    // finish belongs to this opening.
    QTest::keyClick(fill, Qt::Key_Space);
    EXPECT_EQ(changed.count, 2);
    EXPECT_EQ(changed.last.userInfo.value("identifier").toString(), "FILL");
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.count == 2; }));
}

TEST(GXComboView, HoverLightsAClosedHeaderOnly)
{
    Fixture f;
    f.combo->setVisibleViewIndex(0, false);
    GXComboControlView* closed = f.combo->collectionItemAtIndex(1)->controlView;
    GXComboControlView* open = f.combo->collectionItemAtIndex(0)->controlView;
    for (GXComboControlView* header : {closed, open}) {
        // Sent straight to the header, so no real pointer is needed and the effect is there when
        // sendEvent returns.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(header, &enter);
    }
    EXPECT_TRUE(closed->isMouseOver());
    EXPECT_TRUE(closed->backgroundColor().isValid());
    // An invalid colour means that no background is set. The open header got the same enter event
    // and must stay unlit.
    EXPECT_FALSE(open->backgroundColor().isValid());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(closed, &leave);
    EXPECT_FALSE(closed->backgroundColor().isValid());
}

TEST(GXComboView, ExchangesViewsInAContainerWithOrWithoutAFade)
{
    GXComboView combo;
    QWidget container;
    container.resize(120, 80);
    // Made on the heap because the exchange leaves it without a parent, after which the test has
    // to delete it.
    auto* first = new QWidget(&container);
    QWidget second;
    QWidget third;
    Listener finished("GXAnimationDidFinish");

    // With no outgoing view named, the one already in the container is replaced. The new view gets
    // its parent and full size right away, before the animation ends.
    combo.animateViews(&container, nullptr, &second);
    EXPECT_TRUE(combo.isAnimating());
    EXPECT_EQ(second.parentWidget(), &container);
    EXPECT_EQ(second.geometry(), container.rect());
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.count == 1; }));
    EXPECT_FALSE(combo.isAnimating());
    EXPECT_EQ(first->parentWidget(), nullptr);
    EXPECT_TRUE(first->isHidden());
    delete first;

    // The same view twice, or nothing to show: nothing happens.
    combo.animateViews(&container, &second, &second);
    combo.animateViews(&container, &second, nullptr);
    EXPECT_FALSE(combo.isAnimating());

    // Exchanges the views before the call returns and posts no finish, so the count stays at 1.
    combo.toggleViews(&container, nullptr, &third);
    EXPECT_EQ(third.parentWidget(), &container);
    EXPECT_EQ(second.parentWidget(), nullptr);
    EXPECT_FALSE(third.isHidden());
    EXPECT_EQ(finished.count, 1);
    third.setParent(nullptr);
}

#include "GXComboViewTest.moc"
