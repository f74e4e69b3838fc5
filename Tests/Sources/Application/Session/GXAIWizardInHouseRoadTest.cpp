// The in-house AI wizard through the running application, offscreen: in the
// in-house mode of an authoring build the document window's AI button opens
// it; two results from the service's stand-in come back through the
// application's client, the floating buttons walk them, the log view shows
// the service's log and a click on the design snapshot brings the document
// window forward.
#include "Sources/Application/GXApplication.h"

#include "Sources/Application/GX3DocumentController.h"
#include "Sources/Application/GXApplicationUI.h"
#include "Sources/Controls/GXWizardImageView.h"
#include "Sources/Core3/AI/GXAIStore.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Window/AIWizard/GXAIWizardWindow.h"
#include "Sources/Window/Document/GXAuthoringPreviews.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Support/AIWizardRoadSupport.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

class GXAIWizardInHouseRoadTest : public AIWizardRoadTest
{
protected:
    void SetUp() override
    {
        AIWizardRoadTest::SetUp();
        GXAuthoringPreviews::setAuthoringBuildForTesting(true);
        UserDefaults& store = GXWorkspace::userDefaults();
        store.setBool(true, QStringLiteral("GXTrevikEdition"));
        store.setObject(GXAIWizardWindow::AIWizardMasterWindow, GXAIWizardWindow::RecentAIWindowNibName);
    }
    void TearDown() override
    {
        GXAuthoringPreviews::setAuthoringBuildForTesting(std::nullopt);
        AIWizardRoadTest::TearDown();
    }
};

} // namespace

TEST_F(GXAIWizardInHouseRoadTest, GenerateTwiceAndWalkTheHistory)
{
    fakeaiservice::FakeAIService service(QStringLiteral("in-house-token"));
    ASSERT_NO_FATAL_FAILURE(useFakeAIService(service, "in-house-token"));

    const QString path = saveAIRoadDesign(QStringLiteral("InHouse.gyx4"), QSizeF(400, 400), QRectF(40, 40, 200, 120));
    ASSERT_FALSE(path.isEmpty());

    GXApplication::Session session;
    session.launch({{}, {}});
    GXWindowController* window = open(session.ui(), path);
    ASSERT_NE(window, nullptr);
    session.ui().aiStore()->setPollInterval(20);
    auto* document = qobject_cast<GX3Document*>(window->document());
    GXAIWizardWindow* wizard = openAIWizard(window);
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(wizard->isMasterWizardWindow());
    EXPECT_FALSE(wizard->nextButton()->isVisible());

    for (const char* prompt : {"a copper coin", "a paper boat"}) {
        wizard->promptView()->setPlainText(QString::fromLatin1(prompt));
        wizard->generateButtonControl()->click();
        ASSERT_TRUE(wizard->isRequestInProgress());
        ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->progressIndicator() && wizard->isProgressIndicatorAnimating(); }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard->isProgress(); }, 30000));
        EXPECT_FALSE(wizard->isProgressIndicatorAnimating());
    }
    ASSERT_EQ(document->aiGeneratedHistoryArray().size(), 2);
    QTest::qWait(20);
    EXPECT_EQ(wizard->historyIndex(), 1);
    EXPECT_TRUE(wizard->nextButton()->isVisible());
    EXPECT_TRUE(wizard->previousButton()->isVisible());
    EXPECT_EQ(wizard->previousButton()->parentWidget(), wizard->previewContainer());
    EXPECT_TRUE(wizard->logView()->toPlainText().contains(QStringLiteral("Generate AI image with parameters:")));

    // The floating buttons walk the history and show each result.
    const auto prompt = [&](qint64 index) {
        return document->aiGeneratedHistoryArray().at(index).value(GX3Document::key_params).toMap()
            .value(QStringLiteral("prompt")).toString();
    };
    QTest::mouseClick(wizard->previousButton(), Qt::LeftButton);
    EXPECT_EQ(wizard->historyIndex(), 0);
    EXPECT_EQ(prompt(wizard->historyIndex()), QStringLiteral("a copper coin"));
    QTest::qWait(20);
    EXPECT_FALSE(wizard->imageView()->image().isNull());
    QTest::mouseClick(wizard->nextButton(), Qt::LeftButton);
    EXPECT_EQ(wizard->historyIndex(), 1);
    EXPECT_EQ(prompt(wizard->historyIndex()), QStringLiteral("a paper boat"));
    QTest::mouseClick(wizard->nextButton(), Qt::LeftButton);
    EXPECT_EQ(wizard->historyIndex(), 0);

    // The log view, shown, keeps the service's log.
    wizard->findChild<QPushButton*>(QStringLiteral("toggleLogButton"))->click();
    QTest::qWait(20);
    EXPECT_TRUE(wizard->logView()->isVisible());
    EXPECT_TRUE(wizard->logView()->toPlainText().contains(QStringLiteral("Using seed:")));
    wizard->toggleLogButton();

    // The design snapshot brings the document window forward.
    QTest::mouseClick(wizard->documentPreviewView(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 2000));

    ASSERT_TRUE(session.ui().controller().saveDocument(document));
    wizard->close();
    window->close();
    QTest::qWait(50);
}
