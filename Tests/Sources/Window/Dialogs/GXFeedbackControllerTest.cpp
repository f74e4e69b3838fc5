/*
 * Runs the feedback window, the Help menu's address items and the upgrade announcement of a
 * GXApplicationUI, with a local HTTPS server whose answers can be staged and whose requests can be
 * counted. The addresses come from the user defaults, so a test stores one before the code under
 * test reads it. Requests end in the event loop, so the tests wait for a visible result or spin
 * for a fixed time to show that nothing happened. The server's client configuration must reach the
 * form or the announcement before its first request. The launch check of the announcement outlives
 * a window, so the fixture resets it before and after each test.
 */
#include "Sources/Window/Dialogs/GXFeedbackController.h"

#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXFeedbackForm.h"
#include "Sources/Environment/GXUpgradeAnnouncement.h"
#include "Sources/Environment/WebFontTestServer.h"
#include "Sources/Window/Dialogs/RVUpgradeAnnouncementDialog.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrlQuery>

#include <gtest/gtest.h>

using webfonttest::WebFontTestServer;
using webfonttest::waitFor;

namespace {

const QString kFeedbackWindowFormPath = QStringLiteral("/support/register_online.php");
const QString kAnnouncementWindowFlagPath = QStringLiteral("/appsupport/glyphex/newversionadd.html");

// The feedback and announcement windows of the running application against
// a small HTTPS server of the test's own.
class GXFeedbackWindowTest : public WindowRoadTest
{
protected:
    void SetUp() override
    {
        WindowRoadTest::SetUp();
        ASSERT_TRUE(server.isListening());
        RVUpgradeAnnouncementDialog::resetLaunchCheckForTesting();
    }
    void TearDown() override
    {
        RVUpgradeAnnouncementDialog::resetLaunchCheckForTesting();
        WindowRoadTest::TearDown();
    }

    // The feedback action is looked up in a window's menu bar, so a test first needs an open
    // document. The design is saved to a file and opened from there; its content plays no part.
    GXWindowController* openEmpty(GXApplicationUI& ui)
    {
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(QSizeF(120, 90));
        return open(ui, save(design, QStringLiteral("Feedback.gyx4")));
    }

    // Found by object name, so the menu's wording and layout do not matter. The result is null
    // when there is no such action, so callers check it first.
    static QAction* feedbackAction(GXWindowController* window)
    {
        return window->menuBar()->findChild<QAction*>(QStringLiteral("feedbackFormAction"));
    }

    // Made anew with the fixture for each test, so requests of an earlier test do not show in the
    // counts.
    WebFontTestServer server;
};

} // namespace

TEST_F(GXFeedbackWindowTest, WithoutAnAddressTheCommandIsDisabledAndSaysWhy)
{
    GXApplicationUI ui;
    GXWindowController* window = openEmpty(ui);
    ASSERT_NE(window, nullptr);
    QAction* action = feedbackAction(window);
    ASSERT_NE(action, nullptr);
    // The test refreshes the action by hand after each change of the setting, since no menu is
    // opened here to do it.
    ui.updateFeedbackAction(action);
    EXPECT_FALSE(action->isEnabled());
    EXPECT_TRUE(action->toolTip().contains(GXFeedbackForm::formAddressKey));
    // Calling the command directly passes by the disabled action; without an address it still must
    // not create a window.
    ui.showFeedbackDialog();
    EXPECT_EQ(ui.feedbackController(), nullptr);
    // An http address is no address either.
    GXWorkspace::userDefaults().setObject(QStringLiteral("http://example.org/form"), GXFeedbackForm::formAddressKey);
    ui.updateFeedbackAction(action);
    EXPECT_FALSE(action->isEnabled());
    GXWorkspace::userDefaults().setObject(server.url(kFeedbackWindowFormPath), GXFeedbackForm::formAddressKey);
    ui.updateFeedbackAction(action);
    EXPECT_TRUE(action->isEnabled());
    window->close();
}

TEST_F(GXFeedbackWindowTest, HelpItemsWithoutTheirAddressAreDisabledAndSayWhichSettingIsMissing)
{
    GXApplicationUI ui;
    GXWindowController* window = openEmpty(ui);
    ASSERT_NE(window, nullptr);
    // Each row pairs an action with the setting it depends on and an address that should enable
    // it. The e-mail item takes a plain mail address, while the others take https addresses.
    const struct
    {
        const char* action;
        QString key;
        QString address;
    } items[] = {
        {"homePageAction", GXEnvironment::techSupportURLKey, QStringLiteral("https://example.org/help/%@")},
        {"sendFeedbackAction", GXEnvironment::techSupportEmailKey, QStringLiteral("support@example.org")},
        {"checkForUpdatesAction", GX3DocumentController::kUpdateFeedURL, QStringLiteral("https://example.org/v.txt")},
        {"pageAction1", GX3DocumentController::pageAddressKey(1), QStringLiteral("https://example.org/videos")},
        {"pageAction2", GX3DocumentController::pageAddressKey(2), QStringLiteral("https://example.org/a")},
        {"pageAction3", GX3DocumentController::pageAddressKey(3), QStringLiteral("https://example.org/b")},
    };
    // The Help menu is recognised by an action it contains and not by its title.
    QMenu* help = nullptr;
    for (QAction* menu : window->menuBar()->actions())
        if (menu->menu() && menu->menu()->findChild<QAction*>(QStringLiteral("sendFeedbackAction")))
            help = menu->menu();
    ASSERT_NE(help, nullptr);
    for (const auto& item : items) {
        SCOPED_TRACE(item.action);
        auto* action = help->findChild<QAction*>(QLatin1String(item.action));
        ASSERT_NE(action, nullptr);
        // As the menu shows: nothing set, then the address set.
        emit help->aboutToShow();
        EXPECT_FALSE(action->isEnabled());
        EXPECT_TRUE(action->toolTip().contains(item.key)) << action->toolTip().toStdString();
        // Addresses of earlier rows stay stored, so the disabled check above also shows that an
        // item looks at its own key and not at its neighbours'.
        GXWorkspace::userDefaults().setObject(item.address, item.key);
        emit help->aboutToShow();
        EXPECT_TRUE(action->isEnabled());
        EXPECT_FALSE(action->toolTip().contains(item.key));
    }
    window->close();
}

// A bad address keeps the window open with its warning; a failing server
// shows its error and loses nothing typed; the form is sent once.
TEST_F(GXFeedbackWindowTest, TheFormIsCheckedSentAndKeptOnFailure)
{
    GXWorkspace::userDefaults().setObject(server.url(kFeedbackWindowFormPath), GXFeedbackForm::formAddressKey);
    // Set beforehand so the test can see that showing the window removes it.
    GXWorkspace::userDefaults().setBool(true, GXFeedbackForm::scheduleShowKey);
    GXApplicationUI ui;
    GXWindowController* window = openEmpty(ui);
    ASSERT_NE(window, nullptr);
    QAction* action = feedbackAction(window);
    ASSERT_NE(action, nullptr);
    ui.updateFeedbackAction(action);
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
    GXFeedbackController* feedback = ui.feedbackController();
    ASSERT_NE(feedback, nullptr);
    EXPECT_TRUE(feedback->isVisible());
    EXPECT_TRUE(feedback->isModal());
    EXPECT_EQ(ui.controller().lastFeedbackDialogShowDate(), ui.controller().launchDate());
    EXPECT_FALSE(GXWorkspace::userDefaults().objectForKey(GXFeedbackForm::scheduleShowKey).isValid());
    // Must come before the first click that sends; without it the form would not have the settings
    // meant for this server's certificate.
    feedback->form().setSslConfiguration(server.clientConfiguration());
    feedback->form().setTimeoutMilliseconds(3000);
    QList<int> results;
    QObject::connect(feedback, &GXFeedbackController::feedbackFinished, [&](int result) { results.append(result); });

    feedback->nameTextField()->setText(QStringLiteral("Anna"));
    // The domain has no dot, which is enough for the address to be refused before a request is
    // made.
    feedback->emailTextField()->setText(QStringLiteral("anna@example"));
    feedback->feedbackTextField()->setPlainText(QStringLiteral("Shadows & glows = +1?"));
    feedback->okButtonControl()->click();
    EXPECT_TRUE(feedback->emailWarningTextField()->isVisible());
    EXPECT_EQ(feedback->emailWarningTextField()->text(), QStringLiteral("Your e-mail was entered incorrectly."));
    // Gives a request time to reach the server; an empty list right after the click would prove
    // nothing.
    webfonttest::spinEvents(50);
    EXPECT_TRUE(server.requests().isEmpty());

    feedback->emailTextField()->setText(QStringLiteral("anna@example.org"));
    server.setRoute(kFeedbackWindowFormPath, {500, "broken", "text/plain"});
    feedback->okButtonControl()->click();
    // The old warning goes away at the click itself, before the server has answered.
    EXPECT_FALSE(feedback->emailWarningTextField()->isVisible());
    ASSERT_TRUE(waitFor([&] { return feedback->errorTextField()->isVisible(); }));
    EXPECT_TRUE(feedback->isVisible());
    EXPECT_EQ(feedback->nameTextField()->text(), QStringLiteral("Anna"));
    EXPECT_EQ(feedback->feedbackTextField()->toPlainText(), QStringLiteral("Shadows & glows = +1?"));
    // The button must come back after a failure, so that the user can try again with the text
    // still in place.
    EXPECT_TRUE(feedback->okButtonControl()->isEnabled());
    // A failed try does not count as feedback given, so the user may still be asked later.
    EXPECT_FALSE(GXWorkspace::userDefaults().boolForKey(GXFeedbackForm::dontShowKey));

    // A server that holds its answer: the time-out shows as an error too.
    WebFontTestServer::Route held;
    held.hold = true;
    server.setRoute(kFeedbackWindowFormPath, held);
    // Shortened from 3000 ms, so the held answer runs into the time-out quickly.
    feedback->form().setTimeoutMilliseconds(300);
    feedback->okButtonControl()->click();
    EXPECT_FALSE(feedback->okButtonControl()->isEnabled());
    // The button is off while the form is under way, so its return marks the end of the try. The
    // error field would be a poor sign, since the failure before had already shown it.
    ASSERT_TRUE(waitFor([&] { return feedback->okButtonControl()->isEnabled(); }));
    EXPECT_TRUE(feedback->errorTextField()->isVisible());
    // Neither failure ends the dialog: feedbackFinished has not been emitted, and the window can
    // still send or cancel.
    EXPECT_TRUE(results.isEmpty());

    server.setRoute(kFeedbackWindowFormPath, {200, "thanks", "text/plain"});
    // The failed tries may already be in the count, so the single sending is measured from here.
    const int before = server.requestCount(kFeedbackWindowFormPath);
    feedback->okButtonControl()->click();
    ASSERT_TRUE(waitFor([&] { return !results.isEmpty(); }));
    EXPECT_EQ(results, QList<int>{GXFeedbackController::Sent});
    EXPECT_EQ(server.requestCount(kFeedbackWindowFormPath), before + 1);
    // The text holds "&", "=" and "+" on purpose. Sent without escaping, the "&" would end the
    // value after "Shadows " and the rest would be read as another item.
    const QUrlQuery query(server.requests().last().query);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("comments"), QUrl::FullyDecoded),
              QStringLiteral("Shadows & glows = +1?"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded), QStringLiteral("Anna"));
    EXPECT_TRUE(GXWorkspace::userDefaults().boolForKey(GXFeedbackForm::dontShowKey));
    // The controller lets go of the window only once events have run, so this is waited for; the
    // feedback pointer must not be used from here on.
    EXPECT_TRUE(waitFor([&] { return ui.feedbackController() == nullptr; }));
    window->close();
}

TEST_F(GXFeedbackWindowTest, ClosingTheWindowSendsNothing)
{
    GXWorkspace::userDefaults().setObject(server.url(kFeedbackWindowFormPath), GXFeedbackForm::formAddressKey);
    GXApplicationUI ui;
    GXWindowController* window = openEmpty(ui);
    ASSERT_NE(window, nullptr);
    ui.showFeedbackDialog();
    GXFeedbackController* feedback = ui.feedbackController();
    ASSERT_NE(feedback, nullptr);
    QList<int> results;
    QObject::connect(feedback, &GXFeedbackController::feedbackFinished, [&](int result) { results.append(result); });
    feedback->emailTextField()->setText(QStringLiteral("anna@example.org"));
    feedback->close();
    // The result arrives within close() itself, since no events have run in between, and it is
    // reported exactly once.
    EXPECT_EQ(results, QList<int>{GXFeedbackController::Cancelled});
    webfonttest::spinEvents(50);
    EXPECT_TRUE(server.requests().isEmpty());
    // Closing does not set the flag that a successful sending sets, so the form may be offered
    // again.
    EXPECT_FALSE(GXWorkspace::userDefaults().boolForKey(GXFeedbackForm::dontShowKey));
    window->close();
}

// The launch asks the flag page once; the page shows in its window 1.5 s
// later; "Don't show again" keeps it from being asked at the next launch.
TEST_F(GXFeedbackWindowTest, TheAnnouncementShowsOnceAndNotAfterDontShowAgain)
{
    GXWorkspace::userDefaults().setObject(server.url(kAnnouncementWindowFlagPath), GXUpgradeAnnouncement::flagPageKey);
    // The body of the flag page is itself the address of the page to show, so the announcement
    // takes two requests: one for the address and one for the content.
    server.setRoute(kAnnouncementWindowFlagPath,
                    {200, server.url(QStringLiteral("/new.html")).toUtf8(), "text/plain"});
    server.setRoute(QStringLiteral("/new.html"),
                    {200, "<h1>Glyphex 4.1</h1><p><a href=\"https://example.org/more\">More</a></p>", "text/html"});
    {
        // The inner block ends this application with its dialog before the next launch is imitated
        // below.
        GXApplicationUI ui;
        // Has to be set before launch(), because the launch sends the first request.
        ui.setAnnouncementSetup(
            [&](GXUpgradeAnnouncement& announcement) { announcement.setSslConfiguration(server.clientConfiguration()); });
        ui.launch({}, {});
        ASSERT_TRUE(waitFor([&] { return ui.announcementDialog() && ui.announcementDialog()->isVisible(); }));
        RVUpgradeAnnouncementDialog* dialog = ui.announcementDialog();
        EXPECT_EQ(ui.startupPromptFlag(), 1);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Glyphex 4"));
        EXPECT_FALSE(dialog->dontShowAgainButton()->isChecked());
        // The dialog can be visible before its page has arrived, so the text is waited for
        // separately.
        ASSERT_TRUE(waitFor([&] { return dialog->webView()->toPlainText().contains(QStringLiteral("Glyphex 4.1")); }));
        // A link leaves for the browser; the announcement stays.
        QUrl opened;
        // Takes the place of the browser, so the test sees which address would be opened without
        // opening it.
        dialog->setURLOpener([&](const QUrl& url) {
            opened = url;
            return true;
        });
        dialog->linkClicked(QUrl(QStringLiteral("https://example.org/more")));
        EXPECT_EQ(opened, QUrl(QStringLiteral("https://example.org/more")));
        // A file address is not handed on: opened still holds the https address from the link
        // before.
        dialog->linkClicked(QUrl(QStringLiteral("file:///etc/passwd")));
        EXPECT_EQ(opened, QUrl(QStringLiteral("https://example.org/more")));
        EXPECT_TRUE(dialog->webView()->toPlainText().contains(QStringLiteral("Glyphex 4.1")));
        // Not asked twice in one launch.
        qint64 flag = 0;
        // The check has already been made in this launch, so the call returns false and the flag
        // page's count stays at 1.
        EXPECT_FALSE(RVUpgradeAnnouncementDialog::showDialogIfNeedWithOtherAnnoyingDialogWasShown(&flag, &ui));
        EXPECT_EQ(server.requestCount(kAnnouncementWindowFlagPath), 1);
        // The tick must be set before closing, because closing is what stores the choice.
        dialog->dontShowAgainButton()->setChecked(true);
        dialog->closeButton()->click();
        EXPECT_FALSE(GXEnvironment::showUpgradeAnnouncementDialog());

    }
    // The next launch asks nothing.
    RVUpgradeAnnouncementDialog::resetLaunchCheckForTesting();
    qint64 flag = 0;
    EXPECT_FALSE(RVUpgradeAnnouncementDialog::showDialogIfNeedWithOtherAnnoyingDialogWasShown(&flag, nullptr));
    EXPECT_EQ(server.requestCount(kAnnouncementWindowFlagPath), 1);
    // Closing without the tick keeps it on.
    RVUpgradeAnnouncementDialog unticked;
    unticked.closeDialog();
    EXPECT_TRUE(GXEnvironment::showUpgradeAnnouncementDialog());
}

TEST_F(GXFeedbackWindowTest, AnHttpAnswerOrA404OpensNoAnnouncement)
{
    GXWorkspace::userDefaults().setObject(server.url(kAnnouncementWindowFlagPath), GXUpgradeAnnouncement::flagPageKey);
    // Each case has one thing wrong. The first answers 200 but names an http address; the second
    // names a good https address but answers 404.
    for (const WebFontTestServer::Route& route :
         {WebFontTestServer::Route{200, "http://example.org/new.html", "text/plain"},
          WebFontTestServer::Route{404, server.url(QStringLiteral("/new.html")).toUtf8(), "text/plain"}}) {
        RVUpgradeAnnouncementDialog::resetLaunchCheckForTesting();
        server.setRoute(kAnnouncementWindowFlagPath, route);
        // The same server serves both cases, so the second must see its own request on top of the
        // first one's.
        const int before = server.requestCount(kAnnouncementWindowFlagPath);
        qint64 flag = 0;
        RVUpgradeAnnouncementDialog* opened = nullptr;
        // True means that the check was started, not that a dialog will follow. The callbacks hold
        // references to flag and opened, so the waits below must stay inside this turn of the
        // loop.
        ASSERT_TRUE(RVUpgradeAnnouncementDialog::showDialogIfNeedWithOtherAnnoyingDialogWasShown(
            &flag, nullptr,
            [&](GXUpgradeAnnouncement& announcement) { announcement.setSslConfiguration(server.clientConfiguration()); },
            [&](RVUpgradeAnnouncementDialog* dialog) { opened = dialog; }));
        ASSERT_TRUE(waitFor([&] { return server.requestCount(kAnnouncementWindowFlagPath) > before; }));
        // Waits 200 ms beyond the delay before showing, counted from the request's arrival, so a
        // dialog that was going to open would have done so by now.
        webfonttest::spinEvents(RVUpgradeAnnouncementDialog::kShowDelayMilliseconds + 200);
        EXPECT_EQ(opened, nullptr);
        // The flag stays 0 when nothing is shown; after a shown announcement the application's own
        // flag reads 1.
        EXPECT_EQ(flag, 0);
    }
}
