// The AI wizard through the running application, offscreen: the document
// window's AI button opens the wizard; Generate, the answer, saving and
// reopening keep the result; an error shows its code and detail; closing the
// document or quitting during a request asks the wizard's question first.
#include "Sources/Application/GXApplication.h"

#include "Platform/Foundation/UndoManager.h"
#include "Sources/Application/GX3DocumentController.h"
#include "Sources/Application/GXApplicationUI.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXSolidButton.h"
#include "Sources/Controls/GXWizardImageView.h"
#include "Sources/Core3/AI/GXAIStore.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Window/AIWizard/GXAIWizardAnnotationPanel.h"
#include "Sources/Window/AIWizard/GXAIWizardWindow.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/AIWizardRoadSupport.h"
#include "Tests/Support/AIWizardTestSupport.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QBuffer>
#include <QMimeData>
#include <QPainter>
#include <QToolButton>

namespace {

// Adds two helpers to the shared road fixture: a lookup of the annotation panel's buttons by
// title, and the plain picture used as a service answer.
class GXAIWizardRoadTest : public AIWizardRoadTest
{
protected:
    // Finds the button by its title, so a test presses the answer a person would read. The result
    // is null when the panel is missing or not visible, or when neither button is shown under that
    // title, which is why callers assert it before clicking.
    static QAbstractButton* wizardRoadButton(GXAIWizardAnnotationPanel* panel, const QString& title)
    {
        if (!panel || !panel->isVisible())
            return nullptr;
        // The casts give the braced list a single element type, which the loop needs to deduce it.
        for (QAbstractButton* button : {static_cast<QAbstractButton*>(panel->helpButton()),
                                        static_cast<QAbstractButton*>(panel->proceedButton())}) {
            // isHidden looks at the button's own state; the visibility of the panel around it was
            // settled above. A hidden button may still carry an old title, so the title alone is
            // not enough.
            if (!button->isHidden() && button->text() == title)
                return button;
        }
        return nullptr;
    }

    // A solid picture of 256 by 128. The size matters: the reopening test compares it with what
    // the wizard shows after loading.
    static QImage wizardRoadPicture()
    {
        QImage picture(256, 128, QImage::Format_ARGB32);
        picture.fill(QColor(200, 40, 40));
        return picture;
    }
};

} // namespace

// Two sessions run one after the other, each in its own block. What the second one finds in the
// document's history has to come from the saved file.
TEST_F(GXAIWizardRoadTest, GenerateSaveAndReopenKeepTheResult)
{
    // Declared outside both blocks, so the service outlives the sessions and wizards that use it.
    // It is made the default before a wizard is opened.
    aiwizardtest::AnsweringService service(QStringLiteral("road"));
    GXAIWizardWindow::setDefaultService(service.service());
    const QString path = saveAIRoadDesign(QStringLiteral("Wizard.gyx4"));
    ASSERT_FALSE(path.isEmpty());

    {
        GXApplication::Session session;
        // Both lists are empty, so no file is opened at launch; the design is opened explicitly in
        // the next step.
        session.launch({{}, {}});
        GXWindowController* window = open(session.ui(), path);
        ASSERT_NE(window, nullptr);
        auto* document = qobject_cast<GX3Document*>(window->document());
        GXAIWizardWindow* wizard = openAIWizard(window);
        ASSERT_NE(wizard, nullptr);
        // The wizard works on a copy with a size of its own: the 540 by 300 design is 2048 by 1024
        // there, and the user's document must keep its own size.
        EXPECT_EQ(wizard->privateCopy()->size(), QSizeF(2048, 1024));
        EXPECT_EQ(document->size(), QSizeF(540, 300));

        wizard->promptView()->setPlainText(QStringLiteral("a brass plate"));
        wizard->generateButtonControl()->click();
        // One click must reach the service as exactly one request. It stays in progress until the
        // test itself hands over an answer below.
        ASSERT_EQ(service.served, 1);
        ASSERT_TRUE(wizard->isRequestInProgress());
        // The seed is not a field of its own in this answer; it stands in the log text. "Using
        // seed: 7654321" has to come back as the "seed" parameter 7654321, which the second
        // session checks.
        service.result({{QStringLiteral("images"), QVariantList{wizardRoadPicture()}},
                        {QStringLiteral("log"), QStringLiteral("Using seed: 7654321")}});
        // The wait keeps the event loop running until the wizard has taken in the answer, for five
        // seconds at most.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard->isProgress(); }, 5000));
        ASSERT_EQ(document->aiGeneratedHistoryArray().size(), 1);
        // One picture was sent but two results are counted, because the history keeps a generated
        // picture as a pair.
        EXPECT_EQ(GX3Document::aiHistoryResultCount(document->aiGeneratedHistoryArray().first()), 2);
        EXPECT_TRUE(document->isDocumentEdited());

        // Saving gives the second session its file and also clears the edited state, so closing
        // the window raises no question.
        ASSERT_TRUE(session.ui().controller().saveDocument(document));
        wizard->close();
        window->close();
        // Lets the event loop finish work left over from closing before the session is destroyed
        // at the end of the block.
        QTest::qWait(50);
    }
    {
        GXApplication::Session session;
        session.launch({{}, {}});
        GXWindowController* window = open(session.ui(), path);
        ASSERT_NE(window, nullptr);
        auto* document = qobject_cast<GX3Document*>(window->document());
        ASSERT_EQ(document->aiGeneratedHistoryArray().size(), 1);
        const QVariantMap item = document->aiGeneratedHistoryArray().first();
        EXPECT_EQ(GX3Document::aiHistoryResultCount(item), 2);
        // Compared as text, so the check does not depend on whether the file brings the seed back
        // as a number or a string.
        EXPECT_EQ(item.value(GX3Document::key_params).toMap().value(QStringLiteral("seed")).toString(),
                  QStringLiteral("7654321"));
        EXPECT_EQ(item.value(GX3Document::key_params).toMap().value(QStringLiteral("prompt")).toString(),
                  QStringLiteral("a brass plate"));
        GXAIWizardWindow* wizard = openAIWizard(window);
        ASSERT_NE(wizard, nullptr);
        QTest::qWait(20);
        // Index 0 is the single stored entry: reopening shows the saved result without a click in
        // the history. The picture has the size that was sent, 256 by 128, not that of the
        // wizard's copy.
        EXPECT_EQ(wizard->historyIndex(), 0);
        EXPECT_EQ(wizard->imageView()->image().size(), QSize(256, 128));
        wizard->close();
        window->close();
        QTest::qWait(50);
    }
}

TEST_F(GXAIWizardRoadTest, AnErrorShowsItsCodeAndDetail)
{
    aiwizardtest::AnsweringService service(QStringLiteral("road"));
    GXAIWizardWindow::setDefaultService(service.service());
    const QString path = saveAIRoadDesign(QStringLiteral("Error.gyx4"));
    GXApplication::Session session;
    session.launch({{}, {}});
    GXWindowController* window = open(session.ui(), path);
    ASSERT_NE(window, nullptr);
    GXAIWizardWindow* wizard = openAIWizard(window);
    ASSERT_NE(wizard, nullptr);
    wizard->promptView()->setPlainText(QStringLiteral("a lamp"));
    // A typed prompt is a change of the document; cleared, so that closing
    // asks nothing about saving.
    qobject_cast<GX3Document*>(window->document())->updateChangeCount(Document::ChangeType::Cleared);
    wizard->generateButtonControl()->click();
    // The error is delivered by hand right after the click, but the panel may appear later, so the
    // test waits for the panel before reading it.
    service.error({{QStringLiteral("code"), QStringLiteral("500")},
                   {QStringLiteral("detail"), QStringLiteral("Internal Server Error")}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->aiAnnotationPanel()->isVisible(); }, 5000));
    // The code and the detail are joined with an empty line between them: "500" and "Internal
    // Server Error" give "Error: 500", a blank line, then the detail.
    EXPECT_EQ(wizard->aiAnnotationPanel()->text(), QStringLiteral("Error: 500\n\nInternal Server Error"));
    // An error must end the progress state just as a result does.
    EXPECT_FALSE(wizard->isProgress());
    wizard->close();
    window->close();
    QTest::qWait(50);
}

// Closing the document during a request asks the wizard's question; "Close"
// ends the request and the document closes through its own path.
TEST_F(GXAIWizardRoadTest, ClosingTheDocumentDuringARequest)
{
    aiwizardtest::AnsweringService service(QStringLiteral("road"));
    GXAIWizardWindow::setDefaultService(service.service());
    const QString path = saveAIRoadDesign(QStringLiteral("Closing.gyx4"));
    GXApplication::Session session;
    session.launch({{}, {}});
    GXApplicationUI& ui = session.ui();
    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    QPointer<GX3Document> document = qobject_cast<GX3Document*>(window->document());
    GXAIWizardWindow* wizard = openAIWizard(window);
    ASSERT_NE(wizard, nullptr);
    wizard->promptView()->setPlainText(QStringLiteral("a kite"));
    // A typed prompt is a change of the document; cleared, so that closing
    // asks nothing about saving.
    document->updateChangeCount(Document::ChangeType::Cleared);
    wizard->generateButtonControl()->click();
    ASSERT_TRUE(wizard->isRequestInProgress());

    QPointer<GXWindowController> documentWindow = window;
    // False means the close did not go through at once: the document stays open until the question
    // in the wizard's panel is answered.
    EXPECT_FALSE(ui.controller().closeDocument(document));
    ASSERT_TRUE(wizard->aiAnnotationPanel()->isVisible());
    // Just the heading is compared; the wording of the question after it is left open.
    EXPECT_TRUE(wizard->aiAnnotationPanel()->text().startsWith(QStringLiteral("Generation Process\n\n")));
    QAbstractButton* closing = wizardRoadButton(wizard->aiAnnotationPanel(), QStringLiteral("Close"));
    ASSERT_NE(closing, nullptr);
    closing->click();
    // The document goes away some time after the click, so the test waits until the controller no
    // longer finds it by its path. The wizard and the window may be gone by then, hence the last
    // check asks the service alone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.controller().documentForURL(path); }, 5000));
    // The id is the service's prefix "road" with the number of its first request. Exactly one
    // entry means the request was ended once.
    EXPECT_EQ(service.closed, QStringList{QStringLiteral("road-1")});
    QTest::qWait(50);
}

// Quitting during a request is held up by the question: "Cancel" keeps the
// application running and the request going.
TEST_F(GXAIWizardRoadTest, QuittingDuringARequestAsksFirst)
{
    aiwizardtest::AnsweringService service(QStringLiteral("road"));
    GXAIWizardWindow::setDefaultService(service.service());
    const QString path = saveAIRoadDesign(QStringLiteral("Quitting.gyx4"));
    GXApplication::Session session;
    session.launch({{}, {}});
    GXApplicationUI& ui = session.ui();
    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    GXAIWizardWindow* wizard = openAIWizard(window);
    ASSERT_NE(wizard, nullptr);
    wizard->promptView()->setPlainText(QStringLiteral("a bell"));
    // A typed prompt is a change of the document; cleared, so that closing
    // asks nothing about saving.
    qobject_cast<GX3Document*>(window->document())->updateChangeCount(Document::ChangeType::Cleared);
    wizard->generateButtonControl()->click();
    ASSERT_TRUE(wizard->isRequestInProgress());

    // Set up before the first quit attempt, so no reply can be missed. The spy also counts across
    // both attempts, which the later checks rely on.
    QSignalSpy replies(&ui.controller(), &GX3DocumentController::terminationReplied);
    // Later means that the decision is still open; it arrives as the bool of terminationReplied
    // once the panel is answered.
    EXPECT_EQ(ui.controller().applicationShouldTerminate(), GX3DocumentController::TerminateReply::Later);
    ASSERT_TRUE(wizard->aiAnnotationPanel()->isVisible());
    QAbstractButton* cancel = wizardRoadButton(wizard->aiAnnotationPanel(), QStringLiteral("Cancel"));
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return replies.count() == 1; }, 5000));
    // False refuses the quit. The request and the document must both be untouched by it, as the
    // next two checks show.
    EXPECT_FALSE(replies.first().at(0).toBool());
    EXPECT_TRUE(wizard->isRequestInProgress());
    EXPECT_NE(ui.controller().documentForURL(path), nullptr);

    // Asked again, "Close" ends the request and lets the quit go on.
    ui.controller().applicationShouldTerminate();
    ASSERT_TRUE(wizard->aiAnnotationPanel()->isVisible());
    // The quit itself (closing everything, leaving the loop) is not this road's.
    QObject::disconnect(&ui.controller(), SIGNAL(terminationReplied(bool)), &ui, nullptr);
    QAbstractButton* closing = wizardRoadButton(wizard->aiAnnotationPanel(), QStringLiteral("Close"));
    ASSERT_NE(closing, nullptr);
    closing->click();
    // The count goes on from the first attempt: reply one was the false for "Cancel", reply two is
    // the true for "Close".
    ASSERT_TRUE(QTest::qWaitFor([&] { return replies.count() == 2; }, 5000));
    EXPECT_TRUE(replies.last().at(0).toBool());
    EXPECT_FALSE(wizard->isRequestInProgress());
    EXPECT_EQ(service.closed, QStringList{QStringLiteral("road-1")});
    window->close();
    QTest::qWait(50);
}

// The whole road against the service's stand-in on 127.0.0.1: the
// application's client sends the wizard's request, polls and brings back
// the picture as a result pair.
TEST_F(GXAIWizardRoadTest, GenerateAgainstTheServiceStandIn)
{
    fakeaiservice::FakeAIService service(QStringLiteral("wizard-token"));
    // The same token goes to both sides, and this happens before the session starts. The macro
    // ends the test here if an assertion inside the helper fails.
    ASSERT_NO_FATAL_FAILURE(useFakeAIService(service, "wizard-token"));
    const QString path = saveAIRoadDesign(QStringLiteral("Service.gyx4"));

    GXApplication::Session session;
    session.launch({{}, {}});
    GXWindowController* window = open(session.ui(), path);
    ASSERT_NE(window, nullptr);
    // Set before Generate, so the request is polled at this interval from its start.
    session.ui().aiStore()->setPollInterval(20);
    auto* document = qobject_cast<GX3Document*>(window->document());
    GXAIWizardWindow* wizard = openAIWizard(window);
    ASSERT_NE(wizard, nullptr);
    EXPECT_TRUE(wizard->generateButtonControl()->isEnabled());
    wizard->promptView()->setPlainText(QStringLiteral("polished copper"));
    wizard->generateButtonControl()->click();
    ASSERT_TRUE(wizard->isRequestInProgress());
    // The limit is longer than in the other tests because sending, polling and fetching the
    // picture all run over real connections here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard->isProgress(); }, 30000));
    // If nothing was stored, the panel's text is printed, since that is where the wizard shows an
    // error.
    ASSERT_EQ(document->aiGeneratedHistoryArray().size(), 1)
        << wizard->aiAnnotationPanel()->text().toStdString();
    const QVariantMap item = document->aiGeneratedHistoryArray().first();
    EXPECT_EQ(GX3Document::aiHistoryResultCount(item), 2);
    // The seed is chosen outside this test, so it is checked for presence, not for a value.
    EXPECT_FALSE(item.value(GX3Document::key_params).toMap().value(QStringLiteral("seed")).toString().isEmpty());
    for (const auto& sent : service.requests())
        EXPECT_TRUE(sent.refusal.isEmpty()) << sent.path.toStdString() << ": " << sent.refusal.toStdString();
    // Saved, so that closing asks nothing.
    ASSERT_TRUE(session.ui().controller().saveDocument(document));
    wizard->close();
    window->close();
    QTest::qWait(50);
}

// Without a token the application's client sends nothing: Generate is off
// and says why.
TEST_F(GXAIWizardRoadTest, WithoutATokenGenerateIsOff)
{
    // Both variables are settled before the session starts. The address is given, so the missing
    // token is what holds Generate back.
    qputenv("GLYPHEX_AI_SERVICE_URL", "https://127.0.0.1:9/");
    qunsetenv("GLYPHEX_AI_ACCESS_TOKEN");
    const QString path = saveAIRoadDesign(QStringLiteral("NoToken.gyx4"));
    GXApplication::Session session;
    session.launch({{}, {}});
    GXWindowController* window = open(session.ui(), path);
    ASSERT_NE(window, nullptr);
    GXAIWizardWindow* wizard = openAIWizard(window);
    ASSERT_NE(wizard, nullptr);
    EXPECT_FALSE(wizard->generateButtonControl()->isEnabled());
    EXPECT_TRUE(wizard->generateButtonControl()->toolTip().contains(QStringLiteral("access token")));
    wizard->close();
    window->close();
    QTest::qWait(50);
}

// A result larger than the document goes into it as a picture layer scaled
// to fit, above the selection and selected; its pixels are the picture's and
// the document's Undo, named for the step, takes it out again. A picture
// dropped on the document preview goes the same way.
TEST_F(GXAIWizardRoadTest, SendToDocumentInsertsThePictureAsALayer)
{
    aiwizardtest::AnsweringService service(QStringLiteral("road"));
    GXAIWizardWindow::setDefaultService(service.service());
    const QString path = saveAIRoadDesign(QStringLiteral("Send.gyx4"));
    GXApplication::Session session;
    session.launch({{}, {}});
    GXWindowController* window = open(session.ui(), path);
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    document->addLayer(core3test::rectangleLayer(QRectF(300, 150, 100, 80)));
    ASSERT_EQ(document->layerCount(), 2);
    // Selecting the lower of the two layers makes the position testable: above the selection is
    // index 1, between the two, whereas adding on top would give index 2.
    window->view()->selectLayerAtIndex(0);
    GXAIWizardWindow* wizard = openAIWizard(window);
    ASSERT_NE(wizard, nullptr);

    // Left half red, right half blue, twice the document's size.
    QImage picture(1080, 600, QImage::Format_ARGB32);
    picture.fill(QColor(220, 30, 30));
    {
        // The painter lives in its own block so that painting has ended before the picture is
        // handed on.
        QPainter painter(&picture);
        painter.fillRect(QRect(540, 0, 540, 600), QColor(30, 30, 220));
    }
    wizard->promptView()->setPlainText(QStringLiteral("a sign"));
    wizard->generateButtonControl()->click();
    ASSERT_EQ(service.served, 1);
    service.result({{QStringLiteral("images"), QVariantList{picture}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard->isProgress(); }, 5000));
    ASSERT_FALSE(wizard->shownResultPicture().isNull());
    // Kept for comparison: sending must add its undo step to the document and leave the wizard's
    // own undo as it was.
    const QString wizardUndoName = wizard->undoManager()->undoActionName();

    wizard->sendToDocument();
    ASSERT_EQ(document->layerCount(), 3);
    GX3Layer* layer = document->layerAtIndex(1);
    EXPECT_EQ(layer->tag(), GX3Layer::kTagConvertedPictureLayer);
    // The 1080 by 600 picture is halved to fit, which fills the 540 by 300 document exactly.
    EXPECT_EQ(layer->size(), QSizeF(540, 300));
    EXPECT_EQ(window->view()->selectedLayerIndexes(), IndexSet{1});
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Send to Document"));
    EXPECT_EQ(wizard->undoManager()->undoActionName(), wizardUndoName);

    const QRectF whole(QPointF(0, 0), document->size());
    // Rendering this one layer keeps the two rectangles out of the sampled pixels.
    const QList<GX3Layer*> only{layer};
    const QImage rendered = document->renderImageWithSize(document->size(), 1.0, whole, &only, whole);
    ASSERT_FALSE(rendered.isNull());
    // Scaling and colour conversion may shift values a little, so each channel may differ by up to
    // 11: for a red of 220, 209 to 231 pass. The pixel must also be nearly opaque.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
               std::abs(a.blue() - b.blue()) < 12 && a.alpha() > 240;
    };
    const QSize r = rendered.size();
    // Sampled at a quarter and three quarters of the width, well away from the colour edge in the
    // middle; at 540 pixels that is x = 135 and x = 405.
    EXPECT_TRUE(near(rendered.pixelColor(r.width() / 4, r.height() / 2), QColor(220, 30, 30)))
        << rendered.pixelColor(r.width() / 4, r.height() / 2).name(QColor::HexArgb).toStdString();
    EXPECT_TRUE(near(rendered.pixelColor(r.width() * 3 / 4, r.height() / 2), QColor(30, 30, 220)))
        << rendered.pixelColor(r.width() * 3 / 4, r.height() / 2).name(QColor::HexArgb).toStdString();

    document->undoManager()->undo();
    EXPECT_EQ(document->layerCount(), 2);
    // Index 1 holds the rectangle again, so Undo removed the picture layer and not one of the
    // others.
    EXPECT_NE(document->layerAtIndex(1)->tag(), GX3Layer::kTagConvertedPictureLayer);

    // Dropped PNG data does the same; other data is refused.
    QMimeData text;
    text.setText(QStringLiteral("words"));
    EXPECT_FALSE(wizard->completeDragOperationWithContent(text));
    QByteArray png;
    {
        // The buffer writes straight into png and is closed at the end of the block, before the
        // bytes are used as drop data.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
    }
    QMimeData dropped;
    dropped.setData(QStringLiteral("image/png"), png);
    EXPECT_TRUE(wizard->completeDragOperationWithContent(dropped));
    // Undo had brought the count back to two, so the drop accounts for the third layer.
    EXPECT_EQ(document->layerCount(), 3);
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Send to Document"));
    // Closing without the question about unsaved changes.
    document->updateChangeCount(Document::ChangeType::Cleared);
    wizard->close();
    window->close();
    QTest::qWait(50);
}
