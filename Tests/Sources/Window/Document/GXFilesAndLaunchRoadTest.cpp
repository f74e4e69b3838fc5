// What a new user meets around files and launch, through the application's
// own objects: the Open panel takes a document package as one file, the
// documents open when the program was killed come back at the next launch
// with their autosaved changes, and the blank document of the launch gives
// way to the first document the person opens or takes from the gallery.
#include "Sources/Application/GXApplicationUI.h"

#include "Sources/Application/GXDocumentSetupController.h"
#include "Sources/Controls/GXOpenPanel.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/Gallery/GXTemplatesBrowserController.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

class GXFilesAndLaunchRoadTest : public WindowRoadTest
{
protected:
    QString writeDesign(const QString& name)
    {
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSizeUnits(QSizeF(400, 200), GXDocumentSetupController::kUnitPixels);
        design.addLayer(core3test::rectangleLayer(QRectF(40, 40, 200, 120)));
        return save(design, name);
    }

    // Launches as the program does, and waits for the launch's documents.
    static void launch(GXApplicationUI& ui)
    {
        ui.launch({}, {});
        waitForOpenings(ui);
        ASSERT_FALSE(ui.controller().documents().isEmpty());
    }

    static void waitForOpenings(GXApplicationUI& ui)
    {
        QDeadlineTimer deadline(60000);
        while (ui.isOpeningFiles() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The blank document gives way from the event loop.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    static bool isBlank(Document* document)
    {
        auto* design = qobject_cast<GX3Document*>(document);
        return design && design->fileURL().isEmpty() && design->sourceURL().isEmpty();
    }

    static int openWindows()
    {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<GXWindowController*>(widget) && widget->isVisible())
                ++count;
        return count;
    }
};

} // namespace

// A package typed into the Open panel, selected in its list or
// double-clicked there opens as the document, never as a folder to enter.
TEST_F(GXFilesAndLaunchRoadTest, TheOpenPanelOpensAPackageAsOneFile)
{
    enum class Way { Typed, Selected, DoubleClicked };
    for (const Way way : {Way::Typed, Way::Selected, Way::DoubleClicked}) {
        SCOPED_TRACE(int(way));
        const QString other = writeDesign(QStringLiteral("Other%1.gyx4").arg(int(way)));
        const QString path = writeDesign(QStringLiteral("SunnyCrust%1.gyx4").arg(int(way)));
        ASSERT_FALSE(path.isEmpty());
        GXApplicationUI ui;
        GXWindowController* window = open(ui, other);
        ASSERT_NE(window, nullptr);
        bool answered = false;
        std::string problem;
        QTimer::singleShot(0, [&] {
            for (int i = 0; i < 500 && !answered; ++i) {
                auto* panel = qobject_cast<GXOpenPanel*>(QApplication::activeModalWidget());
                if (!panel) {
                    QTest::qWait(10);
                    continue;
                }
                answered = true;
                panel->setDirectory(folder.path());
                auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                auto* list = panel->findChild<QAbstractItemView*>(QStringLiteral("listView"));
                auto* files = panel->findChild<QFileSystemModel*>();
                if (!name || !list || !files) {
                    problem = "the panel's parts are missing";
                    panel->reject();
                    return;
                }
                if (way == Way::Typed) {
                    // The whole path, as pasted, then Enter.
                    name->setFocus();
                    name->setText(path);
                    QTest::keyClick(name, Qt::Key_Return);
                } else {
                    // The list fills as the folder is read.
                    QModelIndex item;
                    for (int j = 0; j < 500 && !item.isValid(); ++j) {
                        const QModelIndex source = files->index(path);
                        auto* proxy = qobject_cast<QAbstractProxyModel*>(list->model());
                        item = proxy ? proxy->mapFromSource(source) : source;
                        if (!item.isValid() || item.model() != list->model())
                            item = {}, QTest::qWait(10);
                    }
                    if (!item.isValid()) {
                        problem = "the package is not in the list";
                        panel->reject();
                        return;
                    }
                    if (way == Way::Selected) {
                        list->setCurrentIndex(item);
                        auto* buttons = panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
                        QPushButton* openButton = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
                        if (!openButton || !openButton->isEnabled()) {
                            problem = "no Open button to press";
                            panel->reject();
                            return;
                        }
                        openButton->click();
                    } else {
                        emit list->activated(item);
                    }
                }
                // A panel that went into the package is still up.
                if (panel->isVisible()) {
                    problem = "the panel stayed open in " + panel->directory().absolutePath().toStdString();
                    panel->reject();
                }
                return;
            }
        });
        window->performCommand("openDocument:", nullptr);
        waitForOpenings(ui);
        ASSERT_TRUE(answered);
        EXPECT_EQ(problem, std::string());
        Document* opened = ui.controller().documentForURL(path);
        ASSERT_NE(opened, nullptr);
        EXPECT_NE(ui.windowForDocument(opened), nullptr);
    }
}

// A saved document with autosaved changes and an untitled one, open when
// the program was killed, come back at the next launch: the saved one from
// its package with its changes and still edited. A document the person
// closed stays closed, and the next launch makes no blank document beside
// the ones that came back.
TEST_F(GXFilesAndLaunchRoadTest, DocumentsOpenWhenTheProgramWasKilledComeBack)
{
    const QString path = writeDesign(QStringLiteral("SunnyCrust.gyx4"));
    const QString closed = writeDesign(QStringLiteral("Closed.gyx4"));
    ASSERT_FALSE(path.isEmpty());
    ASSERT_FALSE(closed.isEmpty());
    int layers = 0;
    {
        GXApplicationUI ui;
        launch(ui);
        GXWindowController* window = open(ui, path);
        ASSERT_NE(window, nullptr);
        auto* design = qobject_cast<GX3Document*>(window->document());
        window->performCommand("add2DLayer", nullptr);
        settle();
        layers = int(design->layerCount());
        ASSERT_TRUE(design->isDocumentEdited());
        // An untitled document with a change of its own.
        GXWindowController* untitled = nullptr;
        window->performCommand("newDocument:", nullptr);
        for (Document* document : ui.controller().documents())
            if (isBlank(document))
                untitled = ui.windowForDocument(document);
        ASSERT_NE(untitled, nullptr);
        untitled->performCommand("add2DLayer", nullptr);
        settle();
        // A document opened and closed again.
        GXWindowController* other = open(ui, closed);
        ASSERT_NE(other, nullptr);
        ASSERT_TRUE(other->close());
        settle();
        ui.controller().autosaveAllDocuments();
        // Killed: nothing is closed.
    }
    {
        GXApplicationUI ui;
        launch(ui);
        const QList<Document*> documents = ui.controller().documents();
        ASSERT_EQ(documents.size(), 2);
        Document* reopened = ui.controller().documentForURL(path);
        ASSERT_NE(reopened, nullptr);
        EXPECT_EQ(int(qobject_cast<GX3Document*>(reopened)->layerCount()), layers);
        EXPECT_TRUE(reopened->isDocumentEdited());
        EXPECT_NE(ui.windowForDocument(reopened), nullptr);
        EXPECT_EQ(ui.controller().documentForURL(closed), nullptr);
        Document* untitled = documents.first() == reopened ? documents.last() : documents.first();
        EXPECT_TRUE(untitled->fileURL().isEmpty());
        EXPECT_TRUE(untitled->isDocumentEdited());
    }
}

// The blank document of the launch, and one made by the gallery's New
// Blank, close when the person opens a document while nothing was done in
// them; one with a change stays.
TEST_F(GXFilesAndLaunchRoadTest, AnUntouchedBlankDocumentGivesWayToTheNextDocument)
{
    struct Case
    {
        const char* name;
        bool newBlank;
        bool touched;
    };
    const Case cases[] = {
        {"launch", false, false},
        {"New Blank", true, false},
        {"touched", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeDesign(QStringLiteral("Recent %1.gyx4").arg(QLatin1String(c.name)));
        // The case before left its document open, as a killed run does.
        GXWorkspace::userDefaults().removeObjectForKey(QStringLiteral("GXOpenDocumentURLs"));
        GXApplicationUI ui;
        launch(ui);
        ASSERT_EQ(ui.controller().documents().size(), 1);
        ASSERT_TRUE(isBlank(ui.controller().documents().first()));
        if (c.newBlank) {
            GXTemplatesBrowserController* gallery = ui.designGallery();
            ASSERT_NE(gallery, nullptr);
            gallery->newBlankButton()->click();
            waitForOpenings(ui);
            // New Blank takes the launch's blank document's place.
            ASSERT_EQ(ui.controller().documents().size(), 1);
            EXPECT_TRUE(isBlank(ui.controller().documents().first()));
        }
        Document* blank = ui.controller().documents().first();
        if (c.touched) {
            ui.windowForDocument(blank)->performCommand("add2DLayer", nullptr);
            settle();
        }
        // File > Open Recent.
        ui.openFile(path);
        waitForOpenings(ui);
        ASSERT_NE(ui.controller().documentForURL(path), nullptr);
        EXPECT_EQ(ui.controller().documents().size(), c.touched ? 2 : 1);
        EXPECT_EQ(openWindows(), c.touched ? 2 : 1);
    }
}
