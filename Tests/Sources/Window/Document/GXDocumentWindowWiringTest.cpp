// The document reaches its window: a design opened through the application's
// document controller into its real window, and what the document then asks
// of that window — the selection after splitting, combining, a template and
// undo, the title, zoom and centring after a size change, the Window menu's
// entry after Save As, the AI wizard when the document closes.
#include "Sources/Application/GXApplicationUI.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Application/GX3DocumentController.h"
#include "Sources/Application/GXDocumentSetupController.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXLayersTableView.h"
#include "Sources/Controls/GXSharpScrollView.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerCombining.h"
#include "Sources/Window/AIWizard/GXAIWizardWindowController.h"
#include "Sources/Window/Content/GXContentReplacement.h"
#include "Sources/Window/Content/GXContentSourceController.h"
#include "Sources/Window/Document/GXLayersPanelController.h"
#include "Sources/Window/Document/GXMainMenu.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/Document/GXWorkspaceWidgets.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class GXDocumentWindowWiringTest : public WindowRoadTest
{
protected:
    // A 600 × 400 pixel design of the given layers, written as a package.
    QString writeDesign(const QString& name, std::vector<std::shared_ptr<GX3Layer>> layers)
    {
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(QSizeF(600, 400));
        design.setUnits(GXDocumentSetupController::kUnitPixels);
        for (auto& layer : layers)
            design.addLayer(std::move(layer));
        return save(design, name);
    }

    static std::shared_ptr<GX3Layer> rectangle(const QRectF& frame)
    {
        return core3test::rectangleLayer(frame);
    }
    // The default 2D text layer: "Text", four letters.
    static std::shared_ptr<GX3Layer> text(const QRectF& frame)
    {
        std::shared_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(false, QSizeF(600, 400));
        layer->setBoundsWithoutBinding(frame);
        return layer;
    }

    static GX3Document* documentOf(GXWindowController* window)
    {
        return qobject_cast<GX3Document*>(window->document());
    }

    // A command as a menu item runs it: the window's hooks, then one turn of
    // the event loop, which closes the undo step.
    static void run(GXWindowController* window, const QByteArray& action, int tag = 0)
    {
        QAction sender;
        sender.setProperty(GXCommandsRouter::tagPropertyName, tag);
        GXCommandState state;
        ASSERT_TRUE(window->validateCommand(action, state)) << action.constData();
        ASSERT_TRUE(state.enabled) << action.constData();
        window->performCommand(action, &sender);
        settle();
    }

    static void undo(GX3Document* document)
    {
        document->undoManager()->undo();
        settle();
    }
    static void redo(GX3Document* document)
    {
        document->undoManager()->redo();
        settle();
    }

    // The titles of the Window menu's entries of document windows, as the
    // menu shows them.
    static QStringList windowsMenuEntries(GXWindowController* window)
    {
        QMenu* menu = GXMainMenu::windowMenu(window->menuBar());
        if (!menu)
            return {};
        emit menu->aboutToShow();
        QStringList titles;
        for (QAction* item : menu->actions()) {
            if (item->isCheckable() && GXWorkspaceWidgets::actionOf(item).isEmpty())
                titles.append(item->text());
        }
        emit menu->aboutToHide();
        return titles;
    }

    // The rows the layers panel shows selected; row r is the layer at index
    // count - 1 - r, topmost first.
    static QList<int> layersPanelRows(GXWindowController* window)
    {
        QList<int> rows;
        for (const QModelIndex& index : window->layersPanelController()->tableView()->selectionModel()->selectedRows())
            rows << index.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};

// A wizard that is working: it asks to be closed, as the real one would
// before cancelling its request.
struct WorkingWizard : GXAIWizardWindowController
{
    QString windowNibName() const override { return AIWizardWindow; }
    void showDialogForDocument(GX3Document*, QWidget*) override { visible = true; }
    bool isRequestInProgress() const override { return working; }
    bool isWindowVisible() const override { return visible; }
    void performClose() override { ++closeRequests; }
    void showWindow() override { visible = true; }

    bool working = true;
    bool visible = false;
    int closeRequests = 0;
};

} // namespace

TEST_F(GXDocumentWindowWiringTest, TheOpenedDocumentReachesItsWindowUntilItCloses)
{
    const QString path = writeDesign(QStringLiteral("Pair.gyx4"), {rectangle(QRectF(40, 40, 100, 100))});
    ASSERT_FALSE(path.isEmpty());
    GXApplicationUI ui;
    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    QPointer<GX3Document> document = documentOf(window);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->windowController(), static_cast<GX3DocumentWindowInterface*>(window));

    ui.controller().closeDocument(document);
    settle();
    // The window let go; the document, deleted later, reaches no window.
    if (document) {
        EXPECT_EQ(document->windowController(), nullptr);
    }
}

TEST_F(GXDocumentWindowWiringTest, SplitIntoLettersSelectsTheLettersAndUndoGivesTheTextBack)
{
    const QString path = writeDesign(QStringLiteral("Split.gyx4"),
                                     {rectangle(QRectF(10, 10, 60, 60)), text(QRectF(100, 100, 300, 120)),
                                      rectangle(QRectF(500, 300, 60, 60))});
    GXApplicationUI ui;
    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    GX3Document* document = documentOf(window);
    GXView* canvas = window->editView();
    canvas->setSelectedLayerIndexes({1});

    run(window, "splitIntoLetters:");
    ASSERT_EQ(document->layerCount(), 6);
    // The four letters took the text's place, and they are the selection.
    EXPECT_EQ(canvas->selectedLayerIndexes(), (IndexSet{1, 2, 3, 4}));
    EXPECT_EQ(window->selectedLayersController()->selectedLayers().size(), 4);
    // The layers panel shows the same four rows selected.
    EXPECT_EQ(layersPanelRows(window), (QList<int>{1, 2, 3, 4}));

    undo(document);
    ASSERT_EQ(document->layerCount(), 3);
    EXPECT_EQ(canvas->selectedLayerIndexes(), IndexSet{1});
    EXPECT_EQ(layersPanelRows(window), QList<int>{1});
    redo(document);
    ASSERT_EQ(document->layerCount(), 6);
    EXPECT_EQ(canvas->selectedLayerIndexes(), (IndexSet{1, 2, 3, 4}));
}

TEST_F(GXDocumentWindowWiringTest, CombineSelectsTheCombinedLayer)
{
    const QString path = writeDesign(QStringLiteral("Combine.gyx4"),
                                     {rectangle(QRectF(10, 10, 60, 60)), rectangle(QRectF(100, 100, 120, 80)),
                                      rectangle(QRectF(160, 140, 120, 80))});
    GXApplicationUI ui;
    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    GX3Document* document = documentOf(window);
    GXView* canvas = window->editView();
    canvas->setSelectedLayerIndexes({1, 2});

    run(window, "combineLayersAction:", int(GX3LayerCombining::Operation::Union));
    ASSERT_EQ(document->layerCount(), 2);
    EXPECT_EQ(canvas->selectedLayerIndexes(), IndexSet{1});
    ASSERT_EQ(window->selectedLayersController()->selectedLayers().size(), 1);
    EXPECT_EQ(window->selectedLayersController()->selectedLayers().first(), document->layerAtIndex(1));

    // Undo brings the removed layer back; whatever stays selected is a layer
    // of the document.
    undo(document);
    ASSERT_EQ(document->layerCount(), 3);
    for (qsizetype index : canvas->selectedLayerIndexes())
        EXPECT_LT(index, document->layerCount());
}

TEST_F(GXDocumentWindowWiringTest, UndoingAnAddedLayerClearsTheSelection)
{
    const QString path = writeDesign(QStringLiteral("Add.gyx4"), {rectangle(QRectF(10, 10, 60, 60))});
    GXApplicationUI ui;
    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    GX3Document* document = documentOf(window);
    GXView* canvas = window->editView();

    run(window, "add2DLayer");
    ASSERT_EQ(document->layerCount(), 2);
    EXPECT_EQ(canvas->selectedLayerIndexes(), IndexSet{1});

    undo(document);
    ASSERT_EQ(document->layerCount(), 1);
    EXPECT_TRUE(canvas->selectedLayerIndexes().empty());
    EXPECT_TRUE(window->selectedLayersController()->selectedLayers().isEmpty());
}

TEST_F(GXDocumentWindowWiringTest, ATemplateSelectsItsTextAndUndoClearsTheSelection)
{
    // A template package: a text layer and a rectangle.
    const QString package = folder.filePath(QStringLiteral("Templates/Card.gyxtemplate"));
    ASSERT_TRUE(QDir().mkpath(package));
    {
        GX3Document source;
        source.setSize(QSizeF(400, 200));
        source.addLayer(text(QRectF(0, 0, 200, 100)));
        source.addLayer(rectangle(QRectF(200, 100, 200, 100)));
        QFile file(QDir(package).filePath(GX3Document::archiveFileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(source.documentData());
    }
    const QString path = writeDesign(QStringLiteral("Template.gyx4"), {rectangle(QRectF(10, 10, 60, 60))});
    GXApplicationUI ui;
    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    GX3Document* document = documentOf(window);
    GXView* canvas = window->editView();
    canvas->setSelectedLayerIndexes({});

    QVariantMap info;
    info.insert(QStringLiteral("DataType"), QStringLiteral("Template"));
    info.insert(QStringLiteral("Filenames"), QStringList{package});
    NotificationCenter::defaultCenter().post(GXContentReplacement::GXReplaceContentDataNotification,
                                             window->contentSourceController(), info);
    settle();
    ASSERT_EQ(document->layerCount(), 3);
    EXPECT_EQ(canvas->selectedLayerIndexes(), IndexSet{1});

    undo(document);
    ASSERT_EQ(document->layerCount(), 1);
    EXPECT_TRUE(canvas->selectedLayerIndexes().empty());
}

TEST_F(GXDocumentWindowWiringTest, ASizeChangeRetitlesRezoomsAndCentres)
{
    const QString path = writeDesign(QStringLiteral("Size.gyx4"), {rectangle(QRectF(10, 10, 60, 60))});
    GXApplicationUI ui;
    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    GX3Document* document = documentOf(window);
    GXView* canvas = window->editView();
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Size 600x400 px")));
    const double zoom = 1.0 / canvas->currentScale();
    const QSize before = canvas->size();

    // The size sheet, as a person fills it in.
    window->documentSizeButtonWidget()->click();
    GXDocumentSetupController* sheet = window->documentSetupController();
    ASSERT_NE(sheet, nullptr);
    sheet->fixAspectRatioButton()->setChecked(false);
    for (auto [field, value] : {std::pair{sheet->widthTextField(), QStringLiteral("900")},
                                std::pair{sheet->heightTextField(), QStringLiteral("300")}}) {
        field->setText(value);
        sheet->controlTextDidChange(field);
    }
    sheet->okButton();
    settle();
    ASSERT_EQ(document->size(), QSizeF(900, 300));

    // The title shows the new size; the zoom stays as it was and the canvas
    // is laid out anew around the new page, which sits in the visible area.
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Size 900x300 px")));
    EXPECT_DOUBLE_EQ(1.0 / canvas->currentScale(), zoom);
    const QSize after = canvas->size();
    EXPECT_NE(after, before);
    canvas->setCurrentScale(zoom);
    EXPECT_EQ(canvas->size(), after);
    QWidget* viewport = window->editScrollView()->viewport();
    const QRectF page = canvas->documentToWidget().mapRect(QRectF(QPointF(0, 0), document->size()));
    const QRect shown(canvas->mapTo(viewport, page.toAlignedRect().topLeft()), page.toAlignedRect().size());
    EXPECT_TRUE(viewport->rect().intersects(shown));

    undo(document);
    EXPECT_EQ(document->size(), QSizeF(600, 400));
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Size 600x400 px")));
}

TEST_F(GXDocumentWindowWiringTest, SaveAsRenamesTheWindowAndItsWindowMenuEntry)
{
    const QString path = writeDesign(QStringLiteral("Before.gyx4"), {rectangle(QRectF(10, 10, 60, 60))});
    GXApplicationUI ui;
    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(windowsMenuEntries(window).contains(QStringLiteral("Before")));

    // File > Save As..., the panel answered as a person would.
    const QString renamed = folder.filePath(QStringLiteral("After.gyx4"));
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
    window->performCommand("saveDocumentAs:", nullptr);
    settle();
    ASSERT_TRUE(answered);
    ASSERT_TRUE(QFileInfo::exists(renamed));

    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("After ")));
    const QStringList entries = windowsMenuEntries(window);
    EXPECT_TRUE(entries.contains(QStringLiteral("After")));
    EXPECT_FALSE(entries.contains(QStringLiteral("Before")));
}

TEST_F(GXDocumentWindowWiringTest, TheWindowMenuListsEveryDocumentWindow)
{
    const QString first = writeDesign(QStringLiteral("One.gyx4"), {rectangle(QRectF(10, 10, 60, 60))});
    const QString second = writeDesign(QStringLiteral("Two.gyx4"), {rectangle(QRectF(10, 10, 60, 60))});
    GXApplicationUI ui;
    GXWindowController* one = open(ui, first);
    GXWindowController* two = open(ui, second);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    const QStringList entries = windowsMenuEntries(one);
    EXPECT_TRUE(entries.contains(QStringLiteral("One")));
    EXPECT_TRUE(entries.contains(QStringLiteral("Two")));
    // Choosing an entry brings its window forward.
    QMenu* menu = GXMainMenu::windowMenu(one->menuBar());
    emit menu->aboutToShow();
    for (QAction* item : menu->actions()) {
        if (item->text() == QStringLiteral("Two"))
            item->trigger();
    }
    EXPECT_TRUE(QTest::qWaitForWindowActive(two));
}

TEST_F(GXDocumentWindowWiringTest, AWorkingAIWizardKeepsItsDocumentOpenUntilItEnds)
{
    const QString path = writeDesign(QStringLiteral("Wizard.gyx4"), {rectangle(QRectF(10, 10, 60, 60))});
    GXApplicationUI ui;
    GXWindowController* window = open(ui, path);
    ASSERT_NE(window, nullptr);
    QPointer<GX3Document> document = documentOf(window);
    WorkingWizard* wizard = nullptr;
    window->setAIWizardFactory([&wizard](const QString&) {
        auto made = std::make_unique<WorkingWizard>();
        wizard = made.get();
        return made;
    });
    window->aiWizardButton(Qt::NoModifier);
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(wizard->visible);

    // Closing the window asks the working wizard to close; the document and
    // its window stay.
    EXPECT_FALSE(window->close());
    settle();
    EXPECT_EQ(wizard->closeRequests, 1);
    ASSERT_EQ(ui.controller().documents().size(), 1);
    EXPECT_TRUE(window->isVisible());
    // Quitting asks it too, and waits.
    EXPECT_EQ(ui.controller().applicationShouldTerminate(), GX3DocumentController::TerminateReply::Later);
    EXPECT_EQ(wizard->closeRequests, 2);

    // Its request over, the document closes with its window, and the
    // wizard's window with them.
    wizard->working = false;
    EXPECT_TRUE(window->close());
    EXPECT_EQ(wizard->closeRequests, 3);
    settle();
    EXPECT_TRUE(ui.controller().documents().isEmpty());
}
