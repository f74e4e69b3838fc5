// The pictures page of a real document window: a picture chosen in it lands
// in the document as a picture layer, and undo takes it away.

#include "Sources/Window/Content/GXFinderSourceController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/GXFolderChooser.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Content/GXContentSourceController.h"
#include "Sources/Window/Content/GXPictCatalog.h"
#include "Sources/Window/Content/RVCatalogPictureView.h"
#include "Sources/Window/Content/RVMediaLibraryController.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Support/FolderChooserTestSupport.h"
#include "Tests/Support/TestWorkspace.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeySequence>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Sets up a shown document window over a temporary workspace whose custom folder, Mine, holds a
// single picture, Poster.png. No layer is added to the document here; the tests compare the layer
// count with the one taken just before the picture is brought in.
class GXPicturesPageWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come first: defaults is still null before this call, which fills it, and it is
        // dereferenced further down.
        GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults, TestBundle::Own));
        // The held folder belongs to the class, not to an object, so it would carry over from one
        // test to the next. It is dropped here and again in TearDown.
        RVMediaLibraryController::forgetHeldCustomFolder();
        const QString mine = folder.filePath(QStringLiteral("Mine"));
        QDir().mkpath(mine);
        QImage image(300, 150, QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        ASSERT_TRUE(image.save(mine + QStringLiteral("/Poster.png")));
        // The user's folder, chosen before.
        RVMediaLibraryController::setLastCustomFolderPath(mine);
        // canonicalFilePath resolves symbolic links, which temporary folders often have in their
        // path, and returns an empty string for a path that does not exist; the folder is
        // therefore made before.
        defaults->setObject(QFileInfo(mine).canonicalFilePath(), GXFinderSourceController::recentClipartPathKey);
        document = std::make_unique<GX3Document>();
        document->setSize(QSizeF(540, 300));
        window = std::make_unique<GXWindowController>();
        window->setDocument(document.get());
        window->resize(1200, 800);
        window->show();
    }
    void TearDown() override
    {
        // The window was given a plain pointer to the document, so it goes first. Both go while
        // the workspace locations are still set.
        window.reset();
        document.reset();
        RVMediaLibraryController::forgetHeldCustomFolder();
        GXWorkspace::setLocations({});
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<GX3Document> document;
    std::unique_ptr<GXWindowController> window;
};

} // namespace

TEST_F(GXPicturesPageWindowTest, AClickedPictureBecomesAPictureLayerAndUndoRemovesIt)
{
    // Tab 1 is the pictures page. It shows the folder stored in SetUp, hence the one image
    // expected below.
    window->contentSourceController()->selectTabViewItemAtIndex(1);
    auto* finder = qobject_cast<GXFinderSourceController*>(window->contentSourceController()->finderSourceController());
    ASSERT_NE(finder, nullptr);
    ASSERT_EQ(finder->images().size(), 1);
    ASSERT_TRUE(finder->waitForThumbnails(10000));
    // Lets pending layout and paint events run, so that the item has its final place before its
    // rectangle is asked for.
    QApplication::processEvents();

    const int before = document->layerCount();
    GXCollectionView* grid = finder->collectionView();
    const QRect item = grid->visualRect(grid->model()->index(0, 0));
    ASSERT_TRUE(item.isValid());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, item.center());
    ASSERT_EQ(document->layerCount(), before + 1);
    // The new layer is appended, so it is the one with the highest index.
    const GX3Layer* added = document->layerAtIndex(document->layerCount() - 1);
    EXPECT_EQ(added->tag(), GX3Layer::kTagConvertedPictureLayer);

    // A single undo has to take back the whole insertion.
    document->undoManager()->undo();
    EXPECT_EQ(document->layerCount(), before);
}

TEST_F(GXPicturesPageWindowTest, ADraggedPictureDroppedOnTheCanvasBecomesALayer)
{
    window->contentSourceController()->selectTabViewItemAtIndex(1);
    auto* finder = qobject_cast<GXFinderSourceController*>(window->contentSourceController()->finderSourceController());
    ASSERT_NE(finder, nullptr);
    // The test owns the drag data and the two events below only borrow it, so it must outlive them
    // both.
    const std::unique_ptr<GXFinderDragData> data = finder->dragDataForRow(0);
    ASSERT_TRUE(data);
    GXView* canvas = window->editView();
    // The point is given in document coordinates, inside the 540 × 300 page, and mapped to the
    // widget, so the drop does not depend on how the canvas is scaled or placed.
    const QPointF at = canvas->documentToWidget().map(QPointF(200, 150));
    const int before = document->layerCount();
    // Enter and drop are sent straight to the canvas in the order a real drag has. The enter must
    // be accepted first, since Qt delivers a drop only to a widget that took the drag.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &drop);
    ASSERT_EQ(document->layerCount(), before + 1);
    EXPECT_EQ(document->layerAtIndex(document->layerCount() - 1)->tag(), GX3Layer::kTagConvertedPictureLayer);
    document->undoManager()->undo();
    EXPECT_EQ(document->layerCount(), before);
}

TEST_F(GXPicturesPageWindowTest, APhotoOfTheCustomFolderPickedInTheCatalogueBecomesALayer)
{
    // Replaces the folder path stored in SetUp, and does so before the tab is selected, so the
    // page comes up with the photo catalogue instead of the folder's own grid.
    defaults->setObject(QStringLiteral("{PHOTOS}"), GXFinderSourceController::recentClipartPathKey);
    window->contentSourceController()->selectTabViewItemAtIndex(1);
    auto* finder = qobject_cast<GXFinderSourceController*>(window->contentSourceController()->finderSourceController());
    ASSERT_NE(finder, nullptr);
    RVCatalogPictureView* catalog = finder->catalogView();
    ASSERT_NE(catalog, nullptr);
    ASSERT_TRUE(catalog->waitForLoads(20000));
    // The custom folder is the last top-level row. An empty list gives -1, which the check below
    // stops before it is used as a row.
    const int custom = int(catalog->topLevelNames().size()) - 1;
    ASSERT_GE(custom, 0);
    catalog->selectTopLevelRow(custom);
    // The first wait was for the top-level names; selecting a row starts loading its content,
    // which needs a wait of its own before the pictures are counted.
    ASSERT_TRUE(catalog->waitForLoads(20000));
    GXPictCatalog* grid = catalog->pictureCatalog();
    ASSERT_EQ(grid->imagesCount(), 1);
    QApplication::processEvents();
    const QRect cell = grid->visualRect(grid->model()->index(0, 0));
    ASSERT_TRUE(cell.isValid());
    const int before = document->layerCount();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(document->layerCount(), before + 1);
    document->undoManager()->undo();
    EXPECT_EQ(document->layerCount(), before);
}

// "Custom Folder..." opens the folder chooser; the folder chosen there (not
// entered) becomes the custom folder category and lists its pictures.
TEST_F(GXPicturesPageWindowTest, CustomFolderChoosesAFolderInTheChooser)
{
    // A sibling of Mine with two pictures instead of one, so the image count alone shows that the
    // page has changed folders.
    const QString other = folder.filePath(QStringLiteral("Other"));
    QDir().mkpath(other);
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::cyan);
    ASSERT_TRUE(image.save(other + QStringLiteral("/Sky.png")));
    ASSERT_TRUE(image.save(other + QStringLiteral("/Sea.png")));

    window->contentSourceController()->selectTabViewItemAtIndex(1);
    auto* finder = qobject_cast<GXFinderSourceController*>(window->contentSourceController()->finderSourceController());
    ASSERT_NE(finder, nullptr);
    GXPopUpButton* popUp = finder->categoryPopUp();
    // The entry is looked up by its tag, so neither its wording nor its position matters; -1
    // remains if no entry has the tag.
    int choose = -1;
    for (int i = 0; i < popUp->count(); ++i)
        if (popUp->itemData(i, ControlAdditions::TagRole).toInt() == GXFinderSourceController::TagChooseFolder)
            choose = i;
    ASSERT_GE(choose, 0);
    finder->chooseCategoryAtIndex(choose);
    GXFolderChooser* chooser = nullptr;
    // The chooser is found as a child of the window, and qWaitFor keeps events running until it is
    // there. The lambda stores the pointer on the way, so it is set once the wait succeeds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (chooser = window->findChild<GXFolderChooser*>()) != nullptr; }, 5000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser));
    // The parent folder is opened, so that Other appears as a row to be selected.
    chooser->setDirectory(folder.path());
    folderChooserTest::selectInList(*chooser, {QStringLiteral("Other")});
    folderChooserTest::pressChoose(*chooser);

    // The page takes over the folder some time after the button is pressed, so the count is
    // polled. Two images can only be those of Other, as Mine has one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finder->images().size() == 2; }, 5000));
    // The pop-up must not stay on the entry that opened the chooser; it moves to the custom folder
    // entry, which bears the name of the chosen folder.
    EXPECT_EQ(popUp->itemData(popUp->currentIndex(), ControlAdditions::TagRole).toInt(),
              GXFinderSourceController::TagCustomFolder);
    EXPECT_EQ(popUp->currentText(), QStringLiteral("Other"));
}
