// A saved design edited in its window and autosaved as the application's
// timer does: the window keeps showing the unsaved changes, File > Revert to
// Saved stays available and puts back what the user saved. And the export
// panels (Export to File..., Export Animation...) open beside the package,
// also after the Open panel went into it.
#include "Sources/Application/GXApplicationUI.h"

#include "Sources/Application/GXDocumentSetupController.h"
#include "Sources/Application/GXExportAccessory.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Window/Document/GXCommandTarget.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The tests save a design to disk, open it through the application and drive the window by its
// commands. Dialogs that block are answered by a timer set up before the command that opens them.
class GXAutosaveRoadTest : public WindowRoadTest
{
protected:
    // A package is a folder and its "doc.thread" stands for the saved state. A missing file reads
    // as empty, so a test must first make sure its reference is not empty: two missing files would
    // compare as equal.
    static QByteArray threadOf(const QString& package)
    {
        QFile file(QDir(package).filePath(QStringLiteral("doc.thread")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Needs both answers: that the window knows the command, and that it is enabled at present.
    static bool enabled(GXWindowController* window, const QByteArray& action)
    {
        GXCommandState state;
        return window->validateCommand(action, state) && state.enabled;
    }

    // Answers the next modal dialog of that type with `answer`; `answered`
    // tells whether one came.
    template <typename Dialog>
    static void answerNext(bool* answered, const std::function<void(Dialog*)>& answer)
    {
        // Must be called before the command that opens the dialog: a modal dialog runs its own
        // event loop inside that command, and the timer fires there. It looks up to 500 times, 10
        // ms apart, so about 5 seconds. `answered` must outlive the timer.
        QTimer::singleShot(0, [answered, answer] {
            for (int i = 0; i < 500 && !*answered; ++i) {
                // A modal widget of another type is passed over, and the polling goes on.
                if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
                    *answered = true;
                    answer(dialog);
                    return;
                }
                // Waits while handling events, so that the dialog can appear in the meantime.
                QTest::qWait(10);
            }
        });
    }

    QString writeDesign(const QString& name)
    {
        // The document is only a means to the file: it ends with this method, and the tests open
        // the saved package afresh.
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSizeUnits(QSizeF(400, 200), GXDocumentSetupController::kUnitPixels);
        design.addLayer(core3test::rectangleLayer(QRectF(40, 40, 200, 120)));
        return save(design, name);
    }
};

} // namespace

TEST_F(GXAutosaveRoadTest, AutosavedChangesStayUnsavedAndRevertToSavedPutsBackTheSavedDesign)
{
    const QString path = writeDesign(QStringLiteral("ZephyrLogo.gyx4"));
    ASSERT_FALSE(path.isEmpty());
    GXApplicationUI ui;
    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    auto* design = qobject_cast<GX3Document*>(window->document());
    const QByteArray saved = threadOf(path);
    // An empty reference would make the comparisons below meaningless.
    ASSERT_FALSE(saved.isEmpty());

    GX3Layer* layer = design->layerAtIndex(0);
    // Edits through the key path, which has to mark the document as changed for the autosave to
    // have work.
    design->setValueWithKeyPathForLayer(layer->originPoint() + QPointF(90, 0), QStringLiteral("originPoint"), layer);
    settle();
    ASSERT_TRUE(design->isDocumentEdited());
    // Called directly, so the test need not wait for the timer's interval.
    ui.controller().autosaveAllDocuments();

    // Autosaved in place, with the user's save kept aside.
    EXPECT_NE(threadOf(path), saved);
    EXPECT_TRUE(design->isDocumentEdited());
    EXPECT_TRUE(window->isWindowModified());
    // The user's version is compared byte for byte, since it is what the revert has to restore.
    EXPECT_EQ(threadOf(design->savedVersionURL()), saved);
    EXPECT_TRUE(enabled(window, "revertDocumentToSaved:"));

    bool answered = false;
    // Set up ahead of the command, which asks for confirmation before it throws the changes away.
    answerNext<QMessageBox>(&answered, [](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
    window->performCommand("revertDocumentToSaved:", nullptr);
    settle();
    ASSERT_TRUE(answered);
    EXPECT_EQ(threadOf(path), saved);
    // Looked up again by its path, because the revert may put another document object in place of
    // `design`, which is not used from here on.
    Document* reverted = ui.controller().documentForURL(path);
    ASSERT_NE(reverted, nullptr);
    EXPECT_FALSE(reverted->isDocumentEdited());
    // Once reverted, the package is the saved version again, so the copy kept aside has to be
    // gone.
    EXPECT_FALSE(QFileInfo::exists(reverted->savedVersionURL()));
}

TEST_F(GXAutosaveRoadTest, ExportPanelsOpenBesideThePackage)
{
    GX3Document design;
    design.setWritesPreviews(false);
    design.setSize(QSizeF(400, 200));
    std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(false, design.size());
    design.addLayer(layer);
    // Gives the design an animation, for the movie command at the end of the test.
    design.addTimelinePoint(1.0);
    design.addTimelinePoint(1.0);
    design.setValueWithKeyPathForLayer(layer->originPoint() + QPointF(120, 0), QStringLiteral("originPoint"),
                                       layer.get());
    design.stopRecording(nullptr);
    const QString path = save(design, QStringLiteral("ZephyrLogo.gyx4"));
    ASSERT_FALSE(path.isEmpty());
    // The package is itself a folder, so "beside" means its parent.
    const QString beside = QFileInfo(path).absolutePath();

    GXApplicationUI ui;
    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    // File > Open... once more, choosing the package by its "doc.thread": the
    // panels' last folder is now the package itself.
    bool opened = false;
    answerNext<QFileDialog>(&opened, [&](QFileDialog* panel) {
        panel->setDirectory(path);
        panel->selectFile(QDir(path).filePath(QStringLiteral("doc.thread")));
        // QFileDialog's own accept is protected, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(panel, "accept");
    });
    window->performCommand("openDocument:", nullptr);
    settle();
    ASSERT_TRUE(opened);

    QString exportFolder;
    bool answered = false;
    answerNext<QFileDialog>(&answered, [&](QFileDialog* panel) {
        // Noted while the panel is open, then rejected, so that nothing is exported.
        exportFolder = panel->directory().absolutePath();
        panel->reject();
    });
    window->performCommand("saveDocumentTo:", nullptr);
    settle();
    ASSERT_TRUE(answered);
    EXPECT_EQ(exportFolder.toStdString(), beside.toStdString());

    // This panel does not block: the command returns with it open, so it is read directly and
    // needs no answerNext.
    window->performCommand("createMovie:", nullptr);
    QFileDialog* panel = window->movieExportPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->directory().absolutePath().toStdString(), beside.toStdString());
    panel->reject();
    settle();
}

// File > Open... starts in the user's documents folder (the home folder when
// there is none), not in the folder the program was started from.
TEST_F(GXAutosaveRoadTest, TheOpenPanelStartsInTheDocumentsFolder)
{
    const QString path = writeDesign(QStringLiteral("ZephyrLogo.gyx4"));
    ASSERT_FALSE(path.isEmpty());
    GXApplicationUI ui;
    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    const QString home = folder.filePath(QStringLiteral("home"));
    const QString documents = QDir(home).filePath(QStringLiteral("Documents"));
    ASSERT_TRUE(QDir().mkpath(home));
    // The order matters: the second round creates the documents folder and nothing removes it, so
    // the round without one has to come first.
    for (const bool withDocuments : {false, true}) {
        SCOPED_TRACE(withDocuments ? "with a documents folder" : "without one");
        if (withDocuments) {
            ASSERT_TRUE(QDir().mkpath(documents));
        }
        QString start;
        bool answered = false;
        answerNext<QFileDialog>(&answered, [&](QFileDialog* panel) {
            start = panel->directory().absolutePath();
            panel->reject();
        });
        window->performCommand("openDocument:", nullptr);
        settle();
        ASSERT_TRUE(answered);
        // Compared as std::string, so that a failure prints readable paths.
        EXPECT_EQ(start.toStdString(), QDir(withDocuments ? documents : home).absolutePath().toStdString());
    }
}
