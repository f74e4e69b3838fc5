/*
 * Tests how the content panel makes, starts and installs the browsers of its tab pages, and which
 * page index it stores. Panel builds a controller over a tab widget, with a factory that hands out
 * counting browsers. A test selects pages through the controller or a radio matrix, or posts a
 * notification, then reads the counts, the parents of the widgets and the stored index. The
 * controller owns the browsers it is given, and the tests look at them through plain pointers.
 */
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Controls/GXRadioButtons.h"
#include "Sources/Window/Content/GXContentBrowserController.h"
#include "Sources/Window/Content/GXContentSourceController.h"

#include <QPointer>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// A browser that counts its starts and refreshes, with an empty page.
class CountingBrowser : public GXContentBrowserController
{
public:
    explicit CountingBrowser(const QString& nibName) : m_nibName(nibName) {}
    // The QPointer goes null when the page is deleted with its parent, so this works whether the
    // browser or the tab widget goes first.
    ~CountingBrowser() override
    {
        // The page is the panel's child once installed; one never installed is ours.
        if (m_view && !m_view->parent())
            delete m_view.data();
    }

    QString nibName() const override { return m_nibName; }
    void loadView() override
    {
        if (!m_view)
            m_view = new QWidget();
    }
    QWidget* view() const override { return m_view; }
    void setWindowController(QObject* controller) override { m_windowController = controller; }
    QObject* windowController() const override { return m_windowController; }
    void start() override { ++m_startCount; }
    void updateControls() override { ++m_updateCount; }

    int startCount() const { return m_startCount; }
    int updateCount() const { return m_updateCount; }

private:
    QString m_nibName;
    QPointer<QWidget> m_view;
    QPointer<QObject> m_windowController;
    int m_startCount = 0;
    int m_updateCount = 0;
};

// The panel with browsers it counts, and defaults of its own.
struct Panel
{
    // The controller gets raw pointers to members declared before it, so their order matters: it
    // is built after them and destroyed ahead of them.
    Panel()
        : defaults(folder.filePath("settings.conf"))
        , tabView(GXContentSourceController::makeContentTabView())
        , controller(&windowController, tabView.get(), &defaults)
    {
        tabView->resize(240, 500);
        controller.setBrowserFactory([this](const QString& nibName) -> std::unique_ptr<GXContentBrowserController> {
            ++made[nibName];
            auto browser = std::make_unique<CountingBrowser>(nibName);
            browsers[nibName] = browser.get();
            return browser;
        });
    }
    // Finds the page by its "identifier" property, so a test need not fix the tab order; gives -1
    // when no page has it.
    int indexOf(const QString& identifier) const
    {
        for (int i = 0; i < tabView->count(); ++i)
            if (tabView->widget(i)->property("identifier").toString() == identifier)
                return i;
        return -1;
    }

    QTemporaryDir folder;
    UserDefaults defaults;
    QObject windowController;
    std::unique_ptr<QTabWidget> tabView;
    GXContentSourceController controller;
    std::map<QString, int> made;
    std::map<QString, CountingBrowser*> browsers;
};

} // namespace

TEST(GXContentSourceController, BrowsersAreMadeOnceAndStartedOnEveryShowing)
{
    struct Case
    {
        const char* page;
        const char* nibName;
        int position;
        bool hasWindowController;
        // Two showings give two starts for the finder and icon pages, and none for the templates.
        int startsAfterTwoShowings;
    };
    const Case cases[] = {
        {"TEMPLATES", "TemplatesView", 0, true, 0},
        {"FINDER_EX", "FinderView", 1, false, 2},
        {"ICONS", "IconView", 2, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        Panel panel;
        // Going to page 3 first makes the next call a change of page even for position 0, and
        // going there again makes a second showing possible.
        panel.controller.selectTabViewItemAtIndex(3);
        panel.controller.selectTabViewItemAtIndex(c.position);
        panel.controller.selectTabViewItemAtIndex(3);
        panel.controller.selectTabViewItemAtIndex(c.position);
        EXPECT_EQ(panel.made[c.nibName], 1);
        // The lookup above would add a missing name with a count of 0, so a count of 1 and a size
        // of 1 mean that no other browser was asked for, not even for page 3.
        EXPECT_EQ(panel.made.size(), 1u);
        CountingBrowser* browser = panel.browsers[c.nibName];
        EXPECT_EQ(browser->startCount(), c.startsAfterTwoShowings);
        EXPECT_EQ(browser->windowController() != nullptr, c.hasWindowController);
        EXPECT_EQ(browser->view()->parentWidget(), panel.tabView->widget(c.position));
        EXPECT_EQ(panel.defaults.integerForKey("RecentContentSourceIdx"), c.position);
    }
}

TEST(GXContentSourceController, TheMatrixChoosesThePageAndItIsRemembered)
{
    Panel panel;
    GXRadioButtons matrix;
    panel.controller.setContentCategoryButtonsMatrix(&matrix);
    // Tags are tab indexes here: tag 2 shows page 2 and stores 2.
    matrix.selectTag(2);
    EXPECT_EQ(panel.tabView->currentIndex(), 2);
    EXPECT_EQ(panel.defaults.integerForKey("RecentContentSourceIdx"), 2);
    matrix.selectTag(1);
    EXPECT_EQ(panel.defaults.integerForKey("RecentContentSourceIdx"), 1);

    // Another sender is ignored.
    QObject other;
    panel.controller.changeContentCategory(&other);
    EXPECT_EQ(panel.tabView->currentIndex(), 1);
}

TEST(GXContentSourceController, TemplatesRefreshOnlyFromTheirMatrixOnceMade)
{
    Panel panel;
    GXRadioButtons matrix;
    QObject stranger;
    panel.controller.setContentCategoryButtonsMatrix(&matrix);
    NotificationCenter::defaultCenter().post("GXTemplatesContentDidChanged", &matrix);
    EXPECT_EQ(panel.controller.templatesController(), nullptr);

    panel.controller.selectTabViewItemAtIndex(0);
    NotificationCenter::defaultCenter().post("GXTemplatesContentDidChanged", &matrix);
    NotificationCenter::defaultCenter().post("GXTemplatesContentDidChanged", &stranger);
    // Of the three posts only the second counts: the first came before the browser was made, the
    // third from another sender.
    EXPECT_EQ(panel.browsers["TemplatesView"]->updateCount(), 1);
}

TEST(GXContentSourceController, AddsContentViewsByIdentifier)
{
    Panel panel;
    int layouts = 0;
    panel.controller.setLayoutLayersPanel([&](bool animated) {
        EXPECT_FALSE(animated);
        ++layouts;
    });
    auto* layers = new QWidget();
    panel.controller.setLayersView(layers);
    panel.controller.addContentView(layers, "LAYERS");
    EXPECT_EQ(layers->parentWidget(), panel.tabView->widget(panel.indexOf("LAYERS")));
    EXPECT_EQ(layers->geometry(), panel.tabView->rect());

    auto* stray = new QWidget();
    panel.controller.addContentView(stray, "NOWHERE");
    // No page has this identifier, so the view gets no parent and stays the test's to delete.
    EXPECT_EQ(stray->parentWidget(), nullptr);
    delete stray;

    panel.controller.selectTabViewItemAtIndex(panel.indexOf("LAYERS"));
    // The count runs from before the view was added, so adding and showing it may cause one layout
    // in all.
    EXPECT_EQ(layouts, 1);
    panel.controller.selectTabViewItemAtIndex(panel.indexOf("SHAPES"));
    EXPECT_EQ(panel.defaults.integerForKey("RecentContentSourceIdx"), panel.indexOf("SHAPES"));
}

TEST(GXContentSourceController, ABrowserWithoutAViewLeavesThePageAsItWas)
{
    // A browser whose interface file gave nothing.
    class Viewless : public CountingBrowser
    {
    public:
        using CountingBrowser::CountingBrowser;
        // Leaves the view null, so there is nothing to install on the page.
        void loadView() override {}
    };
    Panel panel;
    auto* former = new QWidget(panel.tabView->widget(2));
    // A new child widget counts as hidden until show() is called; isHidden() reads that flag even
    // though the panel itself is never shown.
    former->show();
    panel.controller.setBrowserFactory([](const QString& nib) { return std::make_unique<Viewless>(nib); });
    panel.controller.selectTabViewItemAtIndex(2);
    EXPECT_NE(panel.controller.iconController(), nullptr);
    EXPECT_FALSE(former->isHidden());
    EXPECT_EQ(former->parentWidget(), panel.tabView->widget(2));
}
