// A save through the application (File > Save As..., the panel answered as a
// person would) that reports long work: its panel is gone before the work
// starts, its progress shows (here at once: the delay is set to 0), and the
// document window goes on painting while the previews render. The progress
// goes with the save.
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QFileDialog>
#include <QProgressDialog>
#include <QTimer>

namespace {

class GXDocumentSavingTest : public WindowRoadTest
{
protected:
    QString savingTestDesign()
    {
        GX3Document design;
        design.setSize(QSizeF(500, 300));
        for (int i = 0; i < 12; ++i) {
            auto layer = std::make_shared<GX3Layer>();
            layer->init2D();
            layer->setDataSource(std::make_shared<GX3TextDataSource>(
                GX3Layer::defaultAttributedString(QStringLiteral("Save %1").arg(i), 36.0)));
            layer->setBoundsWithoutBinding(QRectF(QPointF(10 + (i % 4) * 110, 10 + (i / 4) * 90), QSizeF(140, 50)));
            layer->styleUnit2D()->shadowUnit()->setIsShadow(true);
            layer->styleUnit2D()->setIsGlow(true);
            design.addLayer(layer);
        }
        return save(design, QStringLiteral("Saving.gyx4"));
    }
};

// Counts the paints of a widget while `counting` is set.
class GXSavingPaintCounter : public QObject
{
public:
    bool counting = false;
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (counting && event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

TEST_F(GXDocumentSavingTest, ASaveShowsItsProgressOnceThePanelIsGoneAndTheWindowGoesOnPainting)
{
    const QString path = savingTestDesign();
    ASSERT_FALSE(path.isEmpty());
    GXApplicationUI ui;
    ui.setSaveProgressDelay(0);
    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    shot(window);

    const QString renamed = folder.filePath(QStringLiteral("Renamed.gyx4"));
    bool answered = false;
    QTimer::singleShot(0, [&] {
        for (int i = 0; i < 200 && !answered; ++i) {
            if (auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                panel->selectFile(renamed);
                QMetaObject::invokeMethod(panel, "accept");
                answered = true;
                return;
            }
            QTest::qWait(10);
        }
    });
    // What the save looks like from the events it lets through.
    GXSavingPaintCounter counter;
    window->editView()->installEventFilter(&counter);
    bool progressShown = false;
    bool panelShownWithProgress = false;
    QString progressText;
    QTimer watcher;
    watcher.setInterval(1);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QWidget* progress = ui.saveProgressWindow();
        if (!progress || !progress->isVisible())
            return;
        progressShown = true;
        if (auto* dialog = qobject_cast<QProgressDialog*>(progress))
            progressText = dialog->labelText();
        counter.counting = true;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QFileDialog*>(widget) && widget->isVisible())
                panelShownWithProgress = true;
        }
        // A change on the canvas meanwhile is painted.
        window->editView()->update();
    });
    watcher.start();
    window->performCommand("saveDocumentAs:", nullptr);
    watcher.stop();
    counter.counting = false;
    window->editView()->removeEventFilter(&counter);

    ASSERT_TRUE(answered);
    EXPECT_TRUE(QFileInfo::exists(QDir(renamed).filePath(QStringLiteral("doc.thread"))));
    EXPECT_TRUE(progressShown);
    // The progress names the file being written, not the one left behind.
    EXPECT_EQ(progressText, QStringLiteral("Saving \"Renamed\"…"));
    EXPECT_FALSE(panelShownWithProgress);
    EXPECT_GT(counter.paints, 0);
    // The progress goes with the save; the document is saved as the new file.
    EXPECT_EQ(ui.saveProgressWindow(), nullptr);
    EXPECT_EQ(window->document()->fileURL(), QFileInfo(renamed).absoluteFilePath());
    EXPECT_FALSE(window->document()->isDocumentEdited());
}
