/*
 * Drives the page of style templates against a temporary workspace: templates are written from a
 * window's layers, then listed, sized, picked, dragged, dropped and deleted. A page gets
 * loadView() first, and the window controller after it where the window's layers matter. Its
 * templates live on disk, so a second controller sees what a first one wrote. The question and the
 * failures of a deletion go through installed callbacks, and thumbnails are asked for by drawing
 * the list and then waited for. The last test sends a template's drag data to the canvas of a real
 * window.
 */
#include "Sources/Window/Content/GXTemplatesController.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXPasteboardTypes.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Content/GXContentReplacement.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Support/TestWorkspace.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Holds the workspace, the document and the window of one test. A member is destroyed after those
// declared below it, so the document outlives the window that points to it.
class GXTemplatesControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults, TestBundle::Own));
        // Gives the library one category, Basic, without templates, so the page has a first
        // category to show when the user has no styles.
        QDir().mkpath(GXWorkspace::styleTemplatePath() + QStringLiteral("/Basic"));
    }
    void TearDown() override
    {
        // The window goes first: it was given a raw pointer to the document and was made under the
        // workspace locations that are reset next.
        window.reset();
        GXWorkspace::setLocations({});
    }

    // A window over a document of two text layers, the second moved.
    GXWindowController& openWindow(bool withLayers = true)
    {
        document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(400, 300));
        if (withLayers) {
            std::shared_ptr<GX3Layer> first = GX3Layer::defaultLayer3D(false, document->size());
            std::shared_ptr<GX3Layer> second = GX3Layer::defaultLayer3D(false, document->size());
            // The offset makes the extent of the two layers larger than either one, so the size of
            // a written template can be told from a single layer's.
            second->setOriginPoint(second->originPoint() + QPointF(30, 20));
            document->addLayer(first);
            document->addLayer(second);
        }
        window = std::make_unique<GXWindowController>();
        window->setDocument(document.get());
        return *window;
    }

    static void writeFile(const QString& path, const QByteArray& contents)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<GX3Document> document;
    std::unique_ptr<GXWindowController> window;
};

} // namespace

TEST_F(GXTemplatesControllerTest, NumberingGoesOnFromTheLastIndexPastTakenNames)
{
    GXWindowController& shown = openWindow();
    const QString mine = GXWorkspace::getSandboxCustomStylesPath();
    QDir().mkpath(mine + QStringLiteral("/Template 00008.gyxstyle"));
    // The stored index is 7, so the search starts at 8. That name is taken by the folder just
    // made, so the template becomes 00009, and 9 is stored instead of 8.
    defaults->setInteger(7, GXTemplatesController::key_customTemplateLastIndex);
    GXTemplatesController page(defaults.get());
    page.loadView();
    page.setWindowController(&shown);
    // The user already has a template, 00008, so the page opens on the user's own styles.
    ASSERT_TRUE(page.customStyles());
    const QString written = page.addTemplate();
    EXPECT_EQ(written, mine + QStringLiteral("/Template 00009.gyxstyle"));
    EXPECT_EQ(defaults->integerForKey(GXTemplatesController::key_customTemplateLastIndex), 9);
    EXPECT_EQ(page.tagAt(page.categoryPopUpButton()->currentIndex()), GXTemplatesController::kTagMyStyles);
    EXPECT_EQ(page.templateItems().size(), 2);
    // Written without the large preview, and without leaving a setting.
    EXPECT_FALSE(QFileInfo::exists(written + QStringLiteral("/Quicklook/Preview.jpg")));
    EXPECT_FALSE(GXWorkspace::userDefaults().objectForKey(QStringLiteral("GXSaveAsTemplate")).isValid());
    EXPECT_FALSE(defaults->objectForKey(QStringLiteral("GXSaveAsTemplate")).isValid());

    // The template opens as a document with the layers, moved so that
    // their extent starts at the origin.
    GX3Document opened;
    opened.setWritesPreviews(false);
    ASSERT_TRUE(opened.openURL(written).isOk());
    ASSERT_EQ(opened.layerCount(), 2);
    QList<GX3Layer*> layers;
    for (const auto& layer : opened.layers())
        layers.append(layer.get());
    // The raw pointers stay valid because the opened document owns the layers until the end of the
    // test. Its size must equal this extent, not the 400 by 300 of the source document.
    const QRectF extent = GX3Document::extentBoundsForLayers(layers);
    EXPECT_NEAR(extent.x(), 0, 1e-6);
    EXPECT_NEAR(extent.y(), 0, 1e-6);
    EXPECT_EQ(opened.size(), extent.size());
}

TEST_F(GXTemplatesControllerTest, ItemSizesFollowTheThumbnailOrTheDocumentSize)
{
    const QString mine = GXWorkspace::getSandboxCustomStylesPath();
    const QString wide = mine + QStringLiteral("/Wide.gyxstyle");
    QImage thumbnail(200, 100, QImage::Format_RGB32);
    thumbnail.fill(Qt::gray);
    QDir().mkpath(wide + QStringLiteral("/Quicklook"));
    ASSERT_TRUE(thumbnail.save(wide + QStringLiteral("/Quicklook/Thumbnail.png")));
    // The item is 222 wide and takes its height from the picture's proportions: 222 * 100 / 200 =
    // 111.
    EXPECT_EQ(GXTemplatesController::itemSizeForTemplate(wide), QSizeF(222, 111));

    GX3Document empty;
    empty.setSize(QSizeF(0, 0));
    const QString flat = mine + QStringLiteral("/Flat.gyxstyle");
    // There is no Quicklook folder here, so the size has to come from the document. Its 0 by 0
    // gives no proportions to work with, and the item becomes a square of 222.
    writeFile(flat + QStringLiteral("/doc.thread"), empty.documentData());
    EXPECT_EQ(GXTemplatesController::itemSizeForTemplate(flat), QSizeF(222, 222));
    // Nothing readable at all: square too.
    QDir().mkpath(mine + QStringLiteral("/Broken.gyxstyle"));
    EXPECT_EQ(GXTemplatesController::itemSizeForTemplate(mine + QStringLiteral("/Broken.gyxstyle")), QSizeF(222, 222));
}

TEST_F(GXTemplatesControllerTest, AddWithoutLayersOnlySwitchesToMyStyles)
{
    GXWindowController& shown = openWindow(false);
    GXTemplatesController page(defaults.get());
    page.loadView();
    page.setWindowController(&shown);
    // No template of the user's yet: the library's first category, with the
    // category pop-up on offer (My Styles is reached through it) and no
    // editing bar outside My Styles.
    EXPECT_FALSE(page.customStyles());
    EXPECT_EQ(page.categoryPopUpButton()->currentIndex(), 0);
    EXPECT_FALSE(page.templatesControlsTopContainerView()->isVisibleTo(page.view()));
    EXPECT_TRUE(page.topContainerBackgroundView()->isVisibleTo(page.view()));
    // A library category ends with "More Templates...".
    EXPECT_EQ(page.templatesCollectionView()->count(), 1);
    // Without layers there is nothing to write, so the returned path is empty, no package appears
    // and the last index stays unset; the switch to My Styles happens all the same.
    EXPECT_TRUE(page.addTemplate().isEmpty());
    EXPECT_EQ(page.tagAt(page.categoryPopUpButton()->currentIndex()), GXTemplatesController::kTagMyStyles);
    // An empty My Styles still shows its bar, so that a first template can
    // be added; Delete has nothing to delete.
    EXPECT_TRUE(page.templatesControlsTopContainerView()->isVisibleTo(page.view()));
    EXPECT_TRUE(page.addButtonControl()->isEnabled());
    EXPECT_FALSE(page.deleteButtonControl()->isEnabled());
    EXPECT_TRUE(QDir(GXWorkspace::getSandboxCustomStylesPath()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    EXPECT_FALSE(defaults->objectForKey(GXTemplatesController::key_customTemplateLastIndex).isValid());
}

TEST_F(GXTemplatesControllerTest, PickDragAndDeleteAfterAsking)
{
    GXWindowController& shown = openWindow();
    GXTemplatesController writer(defaults.get());
    writer.loadView();
    writer.setWindowController(&shown);
    const QString written = writer.addTemplate();
    ASSERT_FALSE(written.isEmpty());

    // A second controller starts from the disk, so what it lists doesn't depend on the state of
    // the one that wrote the template.
    GXTemplatesController page(defaults.get());
    page.loadView();
    page.setWindowController(&shown);
    ASSERT_TRUE(page.customStyles());
    page.categoryPopUp(page.indexOfTag(GXTemplatesController::kTagMyStyles));
    ASSERT_EQ(page.templateItems(), QStringList{written});
    EXPECT_TRUE(page.templatesControlsTopContainerView()->isVisibleTo(page.view()));
    EXPECT_TRUE(page.topContainerBackgroundView()->isVisibleTo(page.view()));
    EXPECT_FALSE(page.deleteButtonControl()->isEnabled());

    // A click is a "Template" pick of the package.
    QObject listener;
    QList<QVariantMap> picks;
    NotificationCenter::defaultCenter().addObserver(GXContentReplacement::GXReplaceContentDataNotification, &listener,
                                                    [&picks](const Notification& n) { picks.append(n.userInfo); });
    page.selectItemAtIndex(0);
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks[0].value(QStringLiteral("DataType")).toString(), QStringLiteral("Template"));
    EXPECT_EQ(picks[0].value(QStringLiteral("Filenames")).toStringList(), QStringList{written});
    EXPECT_TRUE(page.deleteButtonControl()->isEnabled());

    // The drag carries the layers and the context; the template stays.
    std::unique_ptr<QMimeData> drag(page.dragDataForIndex(0, QPointF(0.5, 0.5)));
    ASSERT_NE(drag, nullptr);
    const QVariantList layers = PropertyList::read(drag->data(GXPasteboardTypes::GlyphexLayerPBoardType)).value().toList();
    EXPECT_EQ(layers.size(), 2);
    const QVariantMap context = PropertyList::read(drag->data(GXPasteboardTypes::ContextFilenamesPBoardType)).value().toMap();
    EXPECT_EQ(context.value(QStringLiteral("dragItemIndex")).toInt(), 0);
    EXPECT_EQ(context.value(QStringLiteral("Filenames")).toStringList(), QStringList{written});
    EXPECT_TRUE(QFileInfo::exists(written));

    // Layers dropped on My Styles become a second template.
    ASSERT_TRUE(page.acceptDrop(*drag));
    EXPECT_EQ(page.templateItems().size(), 2);

    // Delete asks first: "no" keeps it, "yes" moves it to the Trash.
    bool answer = false;
    int asked = 0;
    page.setQuestionAsker([&](const QString&) {
        ++asked;
        return answer;
    });
    QStringList failures;
    page.setFailureReporter([&failures](const QString& message) { failures.append(message); });
    // Accepting the drop has added an item, so the template to delete is made current again.
    page.templatesCollectionView()->setCurrentRow(0);
    page.deleteTemplate();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(QFileInfo::exists(written));
    answer = true;
    page.deleteTemplate();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(QFileInfo::exists(written));
    EXPECT_EQ(page.templateItems().size(), 1);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();

    // Nothing outside My Styles is deleted.
    const QString library = GXWorkspace::styleTemplatePath() + QStringLiteral("/Basic/Kept.gyxstyle");
    QDir().mkpath(library);
    // A refused path returns false and is reported through the failure callback, which had stayed
    // silent until here.
    EXPECT_FALSE(page.deleteTemplateAtPath(library));
    EXPECT_TRUE(QFileInfo::exists(library));
    EXPECT_EQ(failures.size(), 1);
}

// Thumbnails are read on the shared queue when their item first shows: a
// placeholder until then; a list refilled in between drops what arrives.
TEST_F(GXTemplatesControllerTest, ThumbnailsArriveOffTheMainThreadAfterAPlaceholder)
{
    const QString mine = GXWorkspace::getSandboxCustomStylesPath();
    const QString styled = mine + QStringLiteral("/Thumbnail Off The Main Thread.gyxstyle");
    QImage thumbnail(200, 100, QImage::Format_RGB32);
    thumbnail.fill(Qt::red);
    QDir().mkpath(styled + QStringLiteral("/Quicklook"));
    ASSERT_TRUE(thumbnail.save(styled + QStringLiteral("/Quicklook/Thumbnail.png")));
    GXTemplatesController page(defaults.get());
    page.loadView();
    page.chooseTemplatesAtPath(mine);
    ASSERT_EQ(page.templateItems(), QStringList{styled});
    QListWidget* list = page.templatesCollectionView();
    // The list is not shown in a window, so its size is set by hand and its layout is forced;
    // visualItemRect then gives the item's 222 by 111 rectangle.
    list->resize(300, 400);
    list->doItemsLayout();
    const QRect item = list->visualItemRect(list->item(0));
    EXPECT_EQ(item.size(), QSize(222, 111));

    // Shown, refilled before the thumbnail came back: it is dropped.
    list->viewport()->grab();
    // Painting the item has asked for its thumbnail. Filling the list again before it arrives
    // makes that request stale, so the wait ends with nothing stored, even though the template's
    // path is the same.
    EXPECT_EQ(page.pendingThumbnails(), 1);
    page.chooseTemplatesAtPath(mine);
    ASSERT_TRUE(page.waitForThumbnails(10000));
    EXPECT_FALSE(GXTemplatesController::hasThumbnailForTemplate(styled));

    // The refilled list needs a layout before its item can be painted. The item keeps its place,
    // so the rectangle measured above still holds.
    list->doItemsLayout();
    const QImage placeholder = list->viewport()->grab().toImage();
    EXPECT_NE(placeholder.pixelColor(item.center()), QColor(Qt::red));
    EXPECT_FALSE(GXTemplatesController::hasThumbnailForTemplate(styled));
    ASSERT_TRUE(page.waitForThumbnails(10000));
    EXPECT_TRUE(GXTemplatesController::hasThumbnailForTemplate(styled));
    const QImage shown = list->viewport()->grab().toImage();
    // A solid fill saved as PNG loses nothing and scales to the same colour, so the comparison can
    // be exact.
    EXPECT_EQ(shown.pixelColor(item.center()), QColor(Qt::red));
    // Shown again: not asked for again.
    EXPECT_EQ(page.pendingThumbnails(), 0);
}

// A template of the real window's styles page dropped on its canvas: its
// layers are added; undo takes them away again.
TEST_F(GXTemplatesControllerTest, DroppingATemplateOnTheCanvasAddsItsLayersAndUndoRemovesThem)
{
    GXWindowController& shown = openWindow();
    GXTemplatesController writer(defaults.get());
    writer.loadView();
    writer.setWindowController(&shown);
    const QString written = writer.addTemplate();
    ASSERT_FALSE(written.isEmpty());

    // The window is shown and exposed first, so that the canvas is laid out when the document
    // point is mapped to it.
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    GXTemplatesController page(defaults.get());
    page.loadView();
    page.setWindowController(&shown);
    page.categoryPopUp(page.indexOfTag(GXTemplatesController::kTagMyStyles));
    ASSERT_EQ(page.templateItems(), QStringList{written});
    std::unique_ptr<QMimeData> data(page.dragDataForIndex(0, QPointF(0.5, 0.5)));
    ASSERT_NE(data, nullptr);

    GXView* canvas = shown.editView();
    const QPointF at = canvas->documentToWidget().map(QPointF(150, 100));
    // The two events are sent by hand in the order a real drag has, enter and then drop. They
    // don't take the data over; the unique_ptr keeps it alive for both.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Two layers of the document plus the two in the template. One undo takes both added layers
    // away, so the drop is a single step in the undo history.
    ASSERT_EQ(document->layerCount(), 4);

    shown.performCommand("undo:", nullptr);
    EXPECT_EQ(document->layerCount(), 2);
}
