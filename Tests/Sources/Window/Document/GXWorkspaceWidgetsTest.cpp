/*
 * Exercises the menus built by GXWorkspaceWidgets and its two ways of swapping views in a
 * container: an animated cross-fade and an instant switch. The fade tests start a fade, check the
 * state at its beginning, then jump the animation to its end, so no test waits for real time. A
 * delegate and a notification counter record the two separate reports of completion. A removed
 * view comes back without a parent, so the test takes ownership of it, while the view shown
 * belongs to the container.
 */
#include "Sources/Window/Document/GXWorkspaceWidgets.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ImageAdditions.h"

#include <QAbstractAnimation>
#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Answers the switches' report, as the design gallery's browser does.
class SwitchDelegate : public QObject
{
    Q_OBJECT
public:
    // Invokable, so it can be called by name through the meta-object on a delegate known only as a
    // QObject. Appending each report lets one list comparison catch a missing call, a repeated
    // call and wrong user info.
    Q_INVOKABLE void animationDidFinishLaunching(const QVariant& userInfo) { reports.append(userInfo); }
    QVariantList reports;
};

namespace {

// Qt keeps child widgets in stacking order, lowest first, so comparing this list checks both which
// views are present and which lies above which.
QList<QWidget*> childWidgets(const QWidget& container)
{
    return container.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

// Counts the cross-fade notifications posted while it lives.
class FinishCounter
{
public:
    FinishCounter()
    {
        // The callback captures this, which stays valid because the QObject member makes the
        // counter impossible to copy or move.
        NotificationCenter::defaultCenter().addObserver(GXWorkspace::animationDidFinishNotification,
                                                        GXWorkspace::notificationSender(), &m_context,
                                                        [this](const Notification&) { ++count; });
    }
    int count = 0;

private:
    QObject m_context;
};

// Ends the running cross-fade at once, as if its time had passed.
bool finishCrossFade(QWidget& container)
{
    // Looks by object name among direct children only, so a fade inside a nested container is not
    // picked up. The false result for a missing or stopped animation also serves as proof that no
    // fade was started.
    auto* animation = container.findChild<QAbstractAnimation*>(QLatin1String(GXWorkspaceWidgets::crossFadeAnimationName),
                                                               Qt::FindDirectChildrenOnly);
    if (!animation || animation->state() != QAbstractAnimation::Running)
        return false;
    // Reaching the total duration stops the animation and emits its finished signal within this
    // call, so callers can check the outcome on the next line without running an event loop.
    animation->setCurrentTime(animation->totalDuration());
    return true;
}

// ---- Menus ------------------------------------------------------------------------------

TEST(GXWorkspaceWidgets, AddLayerMenuHasTheFourRowsInOrder)
{
    // The cache outlives a single test, so it is emptied here and again at the end to keep this
    // test's icons apart from those of others.
    ImageAdditions::clearTemplateImagesCache();
    std::unique_ptr<QMenu> menu(GXWorkspaceWidgets::addLayerMenu());
    ASSERT_TRUE(menu);
    struct Row
    {
        const char* title;
        const char* command;
    };
    const std::vector<Row> rows{{"2D Text", "add2DLayer"},
                                {"3D Text", "add3DLayer"},
                                {"Shape", "addCustomShapeLayer"},
                                {"Background", "addBackgroundLayer"}};
    const QList<QAction*> items = menu->actions();
    // Must stop the test on a mismatch, because the loop below indexes the actions by the number
    // of expected rows.
    ASSERT_EQ(items.size(), qsizetype(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].title);
        EXPECT_EQ(items[i]->text(), QLatin1String(rows[i].title));
        EXPECT_EQ(GXWorkspaceWidgets::actionOf(items[i]), QByteArray(rows[i].command));
        EXPECT_TRUE(items[i]->shortcut().isEmpty());
        EXPECT_FALSE(items[i]->icon().isNull());
        EXPECT_FALSE(items[i]->menu());
    }
    ImageAdditions::clearTemplateImagesCache();
}

class GXWorkspaceShareMenu : public ::testing::Test
{
protected:
    // The services are shared between tests, and one of them holds a lambda that refers to a local
    // variable of its test. Left installed, it would write to a dead variable when next asked.
    void TearDown() override { GXWorkspaceWidgets::setSharingServices({}); }
};

TEST_F(GXWorkspaceShareMenu, WithoutServicesHoldsOnlyTheCustomItems)
{
    GXWorkspaceWidgets::setSharingServices({});
    auto* pdf = new QAction(QStringLiteral("PDF…"));
    auto* png = new QAction(QStringLiteral("PNG…"));
    std::unique_ptr<QMenu> menu(GXWorkspaceWidgets::shareServiceMenuWithCustomItems({pdf, png}));
    EXPECT_EQ(menu->title(), QStringLiteral("Export To Menu"));
    EXPECT_EQ(menu->actions(), (QList<QAction*>{pdf, png}));
    // The menu took them over.
    EXPECT_EQ(pdf->parent(), menu.get());

    // An empty list still gives a menu rather than null, and no Share row appears without
    // services.
    std::unique_ptr<QMenu> empty(GXWorkspaceWidgets::shareServiceMenuWithCustomItems({}));
    EXPECT_TRUE(empty->actions().isEmpty());
}

TEST_F(GXWorkspaceShareMenu, ServicesThatCanShareAPictureFollowInAShareSubmenu)
{
    QVariantList asked;
    // Covers the three answers: no predicate counts as able to share, false drops the service,
    // true keeps it. Three services therefore give two rows, in the order they were set.
    GXWorkspaceWidgets::setSharingServices({
        {QStringLiteral("Mail"), QIcon(), {}},
        {QStringLiteral("Text only"), QIcon(), [](const QVariantList&) { return false; }},
        {QStringLiteral("Messages"), QIcon(),
         [&asked](const QVariantList& items) {
             asked = items;
             return true;
         }},
    });
    auto* custom = new QAction(QStringLiteral("Export…"));
    std::unique_ptr<QMenu> menu(GXWorkspaceWidgets::shareServiceMenuWithCustomItems({custom}));

    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0], custom);
    ASSERT_TRUE(items[1]->menu());
    EXPECT_EQ(items[1]->text(), QStringLiteral("Share"));

    const QList<QAction*> services = items[1]->menu()->actions();
    ASSERT_EQ(services.size(), 2);
    EXPECT_EQ(services[0]->text(), QStringLiteral("Mail"));
    EXPECT_EQ(services[1]->text(), QStringLiteral("Messages"));
    // The service rows share one command, so the command alone cannot tell which service was
    // picked.
    for (QAction* service : services)
        EXPECT_EQ(GXWorkspaceWidgets::actionOf(service), QByteArray("shareUsingService"));
    // Asked about one small picture.
    ASSERT_EQ(asked.size(), 1);
    // A variant that cannot convert to a QImage would give a null image of size 0 × 0, so this
    // checks the type as well as the size.
    EXPECT_EQ(asked[0].value<QImage>().size(), QSize(1, 1));
}

// ---- Cross-fade ------------------------------------------------------------------------

TEST(GXWorkspaceCrossFade, NewViewFadesInAboveTheOldOneWhichLeavesAtTheEnd)
{
    QWidget container;
    container.resize(300, 200);
    auto* below = new QWidget(&container);
    auto* old = new QWidget(&container);
    auto* above = new QWidget(&container);
    // Differs from the container's 300 × 200, so the later geometry check shows that the new view
    // fills the container instead of copying the old view's frame.
    old->setGeometry(10, 10, 50, 50);
    // Declared after the container and so destroyed before it: if an assertion ends the test
    // early, the view detaches from its parent as it dies and is not deleted twice.
    std::unique_ptr<QWidget> fresh = std::make_unique<QWidget>();
    SwitchDelegate delegate;
    FinishCounter finished;

    GXWorkspaceWidgets::animateViews(&container, old, fresh.get(), &delegate, QStringLiteral("gallery"));
    // While it runs: the new view sits right above the old one, clear.
    EXPECT_EQ(fresh->parentWidget(), &container);
    EXPECT_EQ(fresh->geometry(), container.rect());
    EXPECT_EQ(childWidgets(container), (QList<QWidget*>{below, old, fresh.get(), above}));
    // The container is never shown, so isVisible() would be false for its children; isHidden()
    // tells whether the view itself was shown.
    EXPECT_FALSE(fresh->isHidden());
    EXPECT_DOUBLE_EQ(GXWorkspaceWidgets::viewOpacity(fresh.get()), 0.0);
    EXPECT_EQ(finished.count, 0);
    EXPECT_TRUE(delegate.reports.isEmpty());

    ASSERT_TRUE(finishCrossFade(container));
    std::unique_ptr<QWidget> removed(old);
    EXPECT_EQ(old->parentWidget(), nullptr);
    EXPECT_TRUE(old->isHidden());
    // A widget without a parent counts as a window, so an old view left visible would pop up on
    // its own.
    EXPECT_FALSE(old->isWindow() && old->isVisible());
    EXPECT_EQ(fresh->parentWidget(), &container);
    EXPECT_FALSE(fresh->isHidden());
    EXPECT_DOUBLE_EQ(GXWorkspaceWidgets::viewOpacity(fresh.get()), 1.0);
    EXPECT_EQ(finished.count, 1);
    EXPECT_EQ(delegate.reports, (QVariantList{QStringLiteral("gallery")}));
    fresh.release(); // the container owns it
}

// Only a view newly brought into the container is stretched to fill it; one that is already a
// child is shown where it stands.
TEST(GXWorkspaceCrossFade, ViewAlreadyInTheContainerKeepsItsFrame)
{
    QWidget container;
    container.resize(300, 200);
    auto* first = new QWidget(&container);
    auto* second = new QWidget(&container);
    second->setGeometry(5, 6, 70, 80);
    second->hide();

    // No view to hide: the bottom-most one.
    GXWorkspaceWidgets::animateViews(&container, nullptr, second);
    EXPECT_EQ(second->geometry(), QRect(5, 6, 70, 80));
    EXPECT_FALSE(second->isHidden());
    ASSERT_TRUE(finishCrossFade(container));
    std::unique_ptr<QWidget> removed(first);
    EXPECT_EQ(first->parentWidget(), nullptr);
    EXPECT_EQ(childWidgets(container), (QList<QWidget*>{second}));
    EXPECT_EQ(second->geometry(), QRect(5, 6, 70, 80));
}

TEST(GXWorkspaceCrossFade, NothingHappensWithoutTwoDifferentViews)
{
    QWidget container;
    auto* only = new QWidget(&container);
    QWidget loose;
    FinishCounter finished;
    struct Case
    {
        const char* what;
        QWidget* container;
        QWidget* src;
        QWidget* dst;
    };
    QWidget emptyContainer;
    // A null source stands for the bottom-most child. In the second case that is the very view to
    // show, and in the fourth the container has no child to offer.
    const std::vector<Case> cases{
        {"same view", &container, only, only},
        {"the bottom-most view is the one to show", &container, nullptr, only},
        {"nothing to show", &container, only, nullptr},
        {"nothing to hide", &emptyContainer, nullptr, &loose},
        {"no container", nullptr, only, &loose},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GXWorkspaceWidgets::animateViews(c.container, c.src, c.dst);
        if (c.container) {
            EXPECT_FALSE(finishCrossFade(*c.container));
        }
    }
    EXPECT_EQ(only->parentWidget(), &container);
    EXPECT_EQ(loose.parentWidget(), nullptr);
    EXPECT_DOUBLE_EQ(GXWorkspaceWidgets::viewOpacity(only), 1.0);
    EXPECT_EQ(finished.count, 0);
}

TEST(GXWorkspaceCrossFade, ViewsGoneBeforeTheEndAreLeftAlone)
{
    QWidget container;
    auto* old = new QWidget(&container);
    auto* fresh = new QWidget;
    auto delegate = std::make_unique<SwitchDelegate>();
    FinishCounter finished;
    GXWorkspaceWidgets::animateViews(&container, old, fresh, delegate.get(), 1);
    // Both go while the fade still refers to them, so its end must cope with a missing old view
    // and a missing delegate. The notification is still posted, as it does not depend on either.
    delete old;
    delegate.reset();
    ASSERT_TRUE(finishCrossFade(container));
    EXPECT_EQ(fresh->parentWidget(), &container);
    EXPECT_EQ(finished.count, 1);
}

// ---- Instant switch ---------------------------------------------------------------------

TEST(GXWorkspaceToggle, WithoutAViewToRemoveTheTopMostOneGoes)
{
    QWidget container;
    container.resize(120, 90);
    auto* bottom = new QWidget(&container);
    auto* top = new QWidget(&container);
    std::unique_ptr<QWidget> fresh = std::make_unique<QWidget>();
    fresh->setGeometry(1, 2, 3, 4);
    SwitchDelegate delegate;
    FinishCounter finished;

    // With no source given, the instant switch takes the top-most child, whereas the cross-fade
    // takes the bottom-most. The true argument asks for resizing, so the 3 × 4 frame set above
    // gives way to 120 × 90.
    GXWorkspaceWidgets::toggleViews(&container, nullptr, fresh.get(), true, &delegate, 7);
    std::unique_ptr<QWidget> removed(top);
    EXPECT_EQ(top->parentWidget(), nullptr);
    EXPECT_TRUE(top->isHidden());
    EXPECT_EQ(childWidgets(container), (QList<QWidget*>{bottom, fresh.get()}));
    EXPECT_EQ(fresh->geometry(), container.rect());
    EXPECT_FALSE(fresh->isHidden());
    EXPECT_DOUBLE_EQ(GXWorkspaceWidgets::viewOpacity(fresh.get()), 1.0);
    // The report has arrived by the time the call returns, since there is no animation to wait
    // for. The notification counter stays at 0 because that message belongs to the cross-fade.
    EXPECT_EQ(delegate.reports, (QVariantList{7}));
    EXPECT_EQ(finished.count, 0);
    fresh.release();
}

TEST(GXWorkspaceToggle, KeepsTheFrameWhenNotResizingAndMakesTheViewOpaque)
{
    QWidget container;
    container.resize(120, 90);
    auto* old = new QWidget(&container);
    auto* other = new QWidget(&container);
    other->setGeometry(3, 4, 20, 30);
    // Left clear by a fade that was cut short.
    GXWorkspaceWidgets::animateViews(&container, old, other);
    // Confirms the starting point: unless the view is clear here, finding it opaque after the
    // switch would prove nothing.
    ASSERT_DOUBLE_EQ(GXWorkspaceWidgets::viewOpacity(other), 0.0);

    QObject plainDelegate; // answers nothing: told nothing
    GXWorkspaceWidgets::toggleViews(&container, old, other, false, &plainDelegate, 1);
    std::unique_ptr<QWidget> removed(old);
    EXPECT_EQ(old->parentWidget(), nullptr);
    EXPECT_EQ(other->geometry(), QRect(3, 4, 20, 30));
    EXPECT_DOUBLE_EQ(GXWorkspaceWidgets::viewOpacity(other), 1.0);
    EXPECT_FALSE(other->isHidden());

    // Nothing to show: nothing changes.
    GXWorkspaceWidgets::toggleViews(&container, other, nullptr);
    // The view named for removal stays too, so a missing replacement never empties the container.
    EXPECT_EQ(other->parentWidget(), &container);
}

} // namespace

#include "GXWorkspaceWidgetsTest.moc"
