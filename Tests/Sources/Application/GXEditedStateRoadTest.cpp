// The edited state through the application: a move undone comes back to the
// saved document, also after a timed autosave wrote the move into its file;
// closing then asks nothing and leaves the file as the person saved it.
// Revert to Saved needs a saved file.
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Window/Document/GXCommandsRouter.h"
#include "Sources/Window/Document/GXMainMenu.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QAction>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace {

class GXEditedStateRoadTest : public WindowRoadTest
{
protected:
    QString writeSample()
    {
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(QSizeF(400, 300));
        design.addLayer(core3test::rectangleLayer(QRectF(100, 100, 120, 80)));
        return save(design, QStringLiteral("Moving.gyx4"));
    }
};

// Answers every question put while it lives with Discard, and counts them.
struct QuestionCounter
{
    int asked = 0;
    QTimer timer;
    QuestionCounter()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++asked;
                box->done(QMessageBox::Discard);
            }
        });
        timer.start();
    }
};

} // namespace

TEST_F(GXEditedStateRoadTest, UndoingAMoveAfterAnAutosaveLeavesTheDocumentAsSaved)
{
    const QString path = writeSample();
    ASSERT_FALSE(path.isEmpty());
    GXApplicationUI ui;
    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    GXView* canvas = window->editView();
    const QPointF origin = document->layerAtIndex(0)->bounds().topLeft();
    canvas->setSelectedLayerIndexes({0});

    // Moved, then autosaved in place as the timer would.
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_Right);
    settle();
    ASSERT_NE(document->layerAtIndex(0)->bounds().topLeft(), origin);
    ASSERT_TRUE(document->isDocumentEdited());
    ui.controller().autosaveAllDocuments();
    ASSERT_TRUE(document->hasSavedVersion());
    EXPECT_TRUE(document->isDocumentEdited());

    // Undone: the document is as saved again.
    QTest::keySequence(window, QKeySequence::Undo);
    settle();
    EXPECT_EQ(document->layerAtIndex(0)->bounds().topLeft(), origin);
    EXPECT_FALSE(document->isDocumentEdited());
    QAction* revert = GXMainMenu::findItem(window->menuBar(), "revertDocumentToSaved:");
    ASSERT_NE(revert, nullptr);
    EXPECT_FALSE(GXCommandsRouter::shared()->validateItem(revert).enabled);
    // Redone: edited again.
    QTest::keySequence(window, QKeySequence::Redo);
    settle();
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(GXCommandsRouter::shared()->validateItem(revert).enabled);
    QTest::keySequence(window, QKeySequence::Undo);
    settle();
    ASSERT_FALSE(document->isDocumentEdited());

    // Closing asks nothing; the file holds what was saved.
    {
        QuestionCounter questions;
        QPointer<GXWindowController> closing = window;
        EXPECT_TRUE(window->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(questions.asked, 0);
        EXPECT_TRUE(closing.isNull());
    }
    GXWindowController* again = open(ui, path);
    ASSERT_NE(again, nullptr);
    auto* reopened = qobject_cast<GX3Document*>(again->document());
    EXPECT_FALSE(reopened->isDocumentEdited());
    EXPECT_FALSE(reopened->hasSavedVersion());
    EXPECT_EQ(reopened->layerAtIndex(0)->bounds().topLeft(), origin);
    again->close();
}

// A document never saved has nothing to revert to: the item stays off
// however much it is changed, and saving it turns it on for its changes.
TEST_F(GXEditedStateRoadTest, RevertToSavedNeedsASavedFile)
{
    GXApplicationUI ui;
    ui.launch({}, {});
    QDeadlineTimer deadline(30000);
    while ((ui.isOpeningFiles() || ui.controller().documents().isEmpty()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(ui.controller().documents().size(), 1);
    auto* document = qobject_cast<GX3Document*>(ui.controller().documents().first());
    GXWindowController* window = ui.windowForDocument(document);
    ASSERT_NE(window, nullptr);
    QAction* revert = GXMainMenu::findItem(window->menuBar(), "revertDocumentToSaved:");
    ASSERT_NE(revert, nullptr);

    window->performCommand("add2DLayer", nullptr);
    settle();
    ASSERT_TRUE(document->isDocumentEdited());
    EXPECT_FALSE(GXCommandsRouter::shared()->validateItem(revert).enabled);
    {
        // The command itself asks nothing either.
        QuestionCounter questions;
        window->performCommand("revertDocumentToSaved:", nullptr);
        settle();
        EXPECT_EQ(questions.asked, 0);
    }
    EXPECT_EQ(ui.controller().documents().size(), 1);

    const QString path = folder.filePath(QStringLiteral("Kept.gyx4"));
    ASSERT_TRUE(document->saveToURL(path, GX3Document::documentType, Document::SaveOperation::SaveAs).isOk());
    EXPECT_FALSE(GXCommandsRouter::shared()->validateItem(revert).enabled);
    window->performCommand("add2DLayer", nullptr);
    settle();
    EXPECT_TRUE(GXCommandsRouter::shared()->validateItem(revert).enabled);
    QuestionCounter questions;
    window->close();
}
