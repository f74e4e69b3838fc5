// The AI wizard's parameter controls through the running application,
// offscreen: the document window's AI button opens the wizard; a control in
// the advanced settings pop-over changes the document's parameter set and
// marks the document changed; the wizard's Undo puts the value back, and the
// document's own undo history is left alone.
#include "Sources/Application/GXApplication.h"

#include "Platform/Foundation/UndoManager.h"
#include "Sources/Application/GX3DocumentController.h"
#include "Sources/Application/GXApplicationUI.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXSolidButton.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/AI/GXAIPropertyStorage.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Window/AIWizard/GXAIWizardWindow.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Support/AIWizardRoadSupport.h"

#include <QPlainTextEdit>
#include <QToolButton>
#include <QTest>

namespace {

class GXAIWizardParametersRoadTest : public AIWizardRoadTest
{
};

} // namespace

TEST_F(GXAIWizardParametersRoadTest, AControlChangesTheDocumentsParametersUndoneInTheWizard)
{
    GXAIWizardService service;
    service.serveData = [](const QVariantMap&, GXAIWizardService::AnswerCallback, GXAIWizardService::AnswerCallback) {
        return QStringLiteral("parameters-road");
    };
    service.unavailableReason = [] { return QString(); };
    GXAIWizardWindow::setDefaultService(service);
    const QString path = saveAIRoadDesign(QStringLiteral("Parameters.gyx4"));
    ASSERT_FALSE(path.isEmpty());

    GXApplication::Session session;
    session.launch({{}, {}});
    GXWindowController* window = open(session.ui(), path);
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    ASSERT_NE(document, nullptr);
    ASSERT_FALSE(document->isDocumentEdited());
    GXAIWizardWindow* wizard = openAIWizard(window);
    ASSERT_NE(wizard, nullptr);
    GXAIPropertyStorage* set = document->aiProperties(1);
    ASSERT_EQ(set->aiSamplingSteps(), 10);

    // The advanced settings open beside their button; steps typed as 75
    // are stored as 50.
    QTest::mouseClick(wizard->advancedSettingsButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([wizard] { return wizard->advancedSettingsPopover()->isVisible(); }, 2000));
    GXTextField* steps = wizard->samplingStepsTextField();
    steps->setFocus();
    steps->selectAll();
    QTest::keyClicks(steps, QStringLiteral("75"));
    QTest::keyClick(steps, Qt::Key_Return);
    EXPECT_EQ(set->aiSamplingSteps(), 50);
    EXPECT_EQ(wizard->samplingStepsSlider()->doubleValue(), 50.0);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_FALSE(document->undoManager()->canUndo());

    // A sampler chosen in its pop-up.
    wizard->samplerPopUpButton()->setCurrentIndex(6);
    emit wizard->samplerPopUpButton()->activated(6);
    EXPECT_EQ(set->aiSamplerIndex(), 6u);

    // The wizard's Undo, as its Edit command would run it.
    ASSERT_TRUE(wizard->validateCommand("undo:"));
    wizard->undo();
    EXPECT_EQ(set->aiSamplerIndex(), 3u);
    EXPECT_EQ(wizard->samplerPopUpButton()->currentIndex(), 3);
    wizard->undo();
    EXPECT_EQ(set->aiSamplingSteps(), 10);
    EXPECT_EQ(steps->value().toDouble(), 10.0);
    EXPECT_FALSE(wizard->validateCommand("undo:"));

    // The prompt typed in the wizard goes to the document's set as well.
    wizard->advancedSettingsPopover()->hide();
    wizard->activateWindow();
    wizard->promptView()->setFocus();
    QTest::keyClicks(wizard->promptView(), QStringLiteral("a tin robot"));
    EXPECT_EQ(set->aiPrompt(), QStringLiteral("a tin robot"));
    EXPECT_FALSE(document->undoManager()->canUndo());

    // Closed without the question about unsaved changes.
    wizard->close();
    document->updateChangeCount(Document::ChangeType::Cleared);
    window->close();
    QTest::qWait(50);
}

// Opening the wizard and typing a prompt leaves the saved document as it
// was: no unsaved changes (the prompt is undone in the wizard).
TEST_F(GXAIWizardParametersRoadTest, OpeningTheWizardAndTypingAPromptLeaveTheDocumentUnchanged)
{
    GXAIWizardService service;
    service.serveData = [](const QVariantMap&, GXAIWizardService::AnswerCallback, GXAIWizardService::AnswerCallback) {
        return QStringLiteral("prompt-road");
    };
    service.unavailableReason = [] { return QString(); };
    GXAIWizardWindow::setDefaultService(service);
    const QString path = saveAIRoadDesign(QStringLiteral("Prompt.gyx4"));
    ASSERT_FALSE(path.isEmpty());

    GXApplication::Session session;
    session.launch({{}, {}});
    GXWindowController* window = open(session.ui(), path);
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    ASSERT_NE(document, nullptr);
    GXAIWizardWindow* wizard = openAIWizard(window);
    ASSERT_NE(wizard, nullptr);
    EXPECT_FALSE(document->isDocumentEdited());
    wizard->activateWindow();
    wizard->promptView()->setFocus();
    QTest::keyClicks(wizard->promptView(), QStringLiteral("a paper lantern"));
    EXPECT_EQ(document->aiProperties(1)->aiPrompt(), QStringLiteral("a paper lantern"));
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(window->isWindowModified());

    wizard->close();
    window->close();
    QTest::qWait(50);
}
