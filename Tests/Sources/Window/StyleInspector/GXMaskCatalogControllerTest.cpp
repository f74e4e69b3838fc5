// The mask catalogue of the MASK section against a content library, a
// container and settings of its own: the categories, the user's own folder
// or files, the chosen mask with its undo step, the refusal of paths that
// lead out of their folder.

#include "Sources/Window/StyleInspector/GXMaskCatalogController.h"

#include "Sources/Controls/ControlAdditions.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3MaskUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Sources/Window/Textures/GXTextureParameters.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/TestWorkspace.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Returns void because a fatal gtest assertion needs that. A failed save ends only this helper,
// and the caller goes on.
void writePicture(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(8, 8, QImage::Format_Grayscale8);
    image.fill(128);
    ASSERT_TRUE(image.save(path, "PNG"));
}

class GXMaskCatalogControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults, TestBundle::Own);
        GXWorkspace::setLocations(locations);
        // Read after the locations are set, since the textures folder follows from them.
        textures = GXWorkspace::texturesFolder();
        // The two pictures set the row numbers used throughout: a.png is row 0 and b.png is row 1
        // of Masks.
        writePicture(textures + QStringLiteral("/Masks/a.png"));
        writePicture(textures + QStringLiteral("/Masks/b.png"));
        // The picture lies one folder deeper, so this category is also the nested case.
        writePicture(textures + QStringLiteral("/Mask_2/Soft/s.png"));
        // Each of these folders gets a real picture, so its absence from the pop-up cannot be put
        // down to an empty folder.
        for (const char* ignored : {"Normals", "Particles", "3DEnvironment"})
            writePicture(textures + QLatin1Char('/') + QLatin1String(ignored) + QStringLiteral("/n.png"));
        writePicture(textures + QStringLiteral("/Grunge/g.png"));
        writePicture(textures + QStringLiteral("/.Hidden/h.png"));
        user = folder.filePath(QStringLiteral("user"));
        writePicture(user + QStringLiteral("/mine.png"));
        writePicture(user + QStringLiteral("/other.png"));

        document.setWritesPreviews(false);
        for (int i = 0; i < 2; ++i)
            document.addLayer(core3test::rectangleLayer(QRectF(10, 10, 100, 50)));
        // The hooks capture the fixture and read its members at each call, so a test may change
        // the layers or the chosen paths after SetUp.
        GXMaskCatalogController::Hooks hooks;
        hooks.document = [this] { return &document; };
        hooks.selectedLayers = [this] { return QList<GX3Layer*>{document.layerAtIndex(0), document.layerAtIndex(1)}; };
        hooks.currentLayer = [this] { return document.layerAtIndex(0); };
        // Answers at once with the paths a test has set. An empty list stands for a cancelled
        // choice.
        hooks.chooseCustomPaths = [this] { return chosen; };
        catalog = std::make_unique<GXMaskCatalogController>();
        // The catalogue reads and writes its selection and custom entries in these settings, where
        // the tests can inspect and reset them.
        catalog->setUserDefaults(defaults.get());
        catalog->setHooks(hooks);
    }
    void TearDown() override
    {
        // The catalogue goes first, while the document its hooks return and the workspace folders
        // are still there.
        catalog.reset();
        GXWorkspace::setLocations({});
    }
    GX3MaskUnit* mask(int i) { return document.layerAtIndex(i)->styleUnit2D()->maskUnit(); }
    // The paths are stored first, because the hook hands them out while the category change runs.
    // The entry that asks for a custom choice is the last one of the pop-up, hence count() - 1.
    // Call this only after the pop-up has been filled.
    void pickCustom(const QStringList& paths)
    {
        chosen = paths;
        QComboBox* popUp = catalog->categoryPopUp();
        popUp->setCurrentIndex(popUp->count() - 1);
        catalog->changeMaskCategory();
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    QString textures;
    QString user;
    QStringList chosen;
    GX3Document document;
    std::unique_ptr<GXMaskCatalogController> catalog;
};

// The pop-up: "Masks" and "Mask_2", the other categories of the library
// but the ignored and hidden ones, the user's entry, "Custom Folder...".
TEST_F(GXMaskCatalogControllerTest, ThePopUpListsTheMaskFoldersThenTheOtherCategories)
{
    catalog->fillMasksPopupMenu(true);
    QComboBox* popUp = catalog->categoryPopUp();
    QStringList titles;
    QList<int> tags;
    // Blank rows are collected too, so the positions in both lists are the pop-up's own indexes.
    for (int i = 0; i < popUp->count(); ++i) {
        titles << popUp->itemText(i);
        tags << popUp->itemData(i, ControlAdditions::TagRole).toInt();
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Masks"), QStringLiteral("Mask_2"), QString(), QStringLiteral("Grunge"),
                                   QString(), QStringLiteral("Custom Folder...")}));
    // A row without tag data reads as 0 through toInt(), the same as a library category. The tag
    // alone therefore does not tell a blank row from a category.
    EXPECT_EQ(tags, (QList<int>{0, 0, 0, 0, 0, GXMaskCatalogController::TagChooseCustom}));
    EXPECT_EQ(popUp->currentIndex(), 0);
    EXPECT_EQ(catalog->maskPaths(), (QStringList{textures + QStringLiteral("/Masks/a.png"),
                                                 textures + QStringLiteral("/Masks/b.png")}));
    // A category of the library lists its own pictures.
    popUp->setCurrentIndex(3);
    catalog->changeMaskCategory();
    EXPECT_EQ(catalog->maskPaths(), (QStringList{textures + QStringLiteral("/Grunge/g.png")}));
    // The stored index is the pop-up's row and counts the blank one: Masks 0, Mask_2 1, blank 2,
    // Grunge 3.
    EXPECT_EQ(defaults->integerForKey(GXMaskCatalogController::selectedIndexKey), 3);
    // The keys are those of the list's prefix.
    EXPECT_EQ(GXMaskCatalogController::customFolderKey, QStringLiteral("RecentMasksCustomFolderURL"));
    EXPECT_EQ(GXMaskCatalogController::customFilesKey, QStringLiteral("RecentMasksCustomFileURLList"));
}

TEST_F(GXMaskCatalogControllerTest, CustomChoiceStoresOneKindOfEntryOrNothingOnCancel)
{
    // The two stored flags exclude each other: a choice is kept as a folder or as a list of files.
    // The item count is the number of pictures listed after the choice.
    struct Case
    {
        const char* name;
        QStringList paths;
        bool folderStored;
        bool filesStored;
        int tag;
        int items;
    };
    const QString mine = user + QStringLiteral("/mine.png");
    const QString other = user + QStringLiteral("/other.png");
    // A single file is still stored as a file list with one item. Cancelling, or choosing a path
    // that does not exist, falls back to Masks with its two pictures. The custom folder also gives
    // 2, from mine.png and other.png, so the tag is what separates these cases.
    const QList<Case> cases = {
        {"one folder", {user}, true, false, GXMaskCatalogController::TagCustomFolder, 2},
        {"two files", {mine, other}, false, true, GXMaskCatalogController::TagCustomFiles, 2},
        {"one file", {mine}, false, true, GXMaskCatalogController::TagCustomFiles, 1},
        {"cancel", {}, false, false, GXMaskCatalogController::TagCategory, 2},
        {"a path that has gone", {user + QStringLiteral("/gone")}, false, false, GXMaskCatalogController::TagCategory, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both custom entries and the index are reset, as the settings are shared by the whole
        // loop. A folder stored by the first case would otherwise make the later ones look as if
        // they had stored it.
        defaults->removeObjectForKey(GXMaskCatalogController::customFolderKey);
        defaults->removeObjectForKey(GXMaskCatalogController::customFilesKey);
        defaults->setInteger(0, GXMaskCatalogController::selectedIndexKey);
        // Refilled after the reset, so the pop-up no longer offers a custom entry from the case
        // before.
        catalog->fillMasksPopupMenu(true);
        pickCustom(c.paths);
        EXPECT_EQ(!defaults->objectForKey(GXMaskCatalogController::customFolderKey).isNull(), c.folderStored);
        EXPECT_EQ(!defaults->objectForKey(GXMaskCatalogController::customFilesKey).isNull(), c.filesStored);
        EXPECT_EQ(catalog->selectedTag(), c.tag);
        EXPECT_EQ(catalog->maskPaths().size(), c.items);
        if (c.folderStored) {
            EXPECT_EQ(defaults->stringForKey(GXMaskCatalogController::customFolderKey), user);
        }
    }
}

TEST_F(GXMaskCatalogControllerTest, StoredCustomFolderThatHasGoneIsNotOffered)
{
    // The path is never created. The entry exists in the settings alone, as it would after the
    // user deleted the folder.
    defaults->setObject(folder.filePath(QStringLiteral("gone")), GXMaskCatalogController::customFolderKey);
    catalog->fillMasksPopupMenu(true);
    QComboBox* popUp = catalog->categoryPopUp();
    // The whole pop-up is searched, because the entry could appear at any row.
    for (int i = 0; i < popUp->count(); ++i)
        EXPECT_NE(popUp->itemData(i, ControlAdditions::TagRole).toInt(), GXMaskCatalogController::TagCustomFolder);
}

TEST_F(GXMaskCatalogControllerTest, ChoosingAMaskWritesEveryLayerAsOneUndoStep)
{
    catalog->fillMasksPopupMenu(true);
    // Row 1 of Masks is b.png, the name expected in the layers below.
    ASSERT_TRUE(catalog->chooseMaskAtRow(1));
    // A library picture is named by its category, not copied.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(mask(i)->isMask());
        EXPECT_EQ(mask(i)->dataRef(), QStringLiteral("Masks/b.png"));
    }
    // The layers refer to the picture relative to the textures folder, so no copy may turn up
    // among the sandbox resources.
    EXPECT_FALSE(QFileInfo::exists(GXWorkspace::getSandboxResourcesPath() + QStringLiteral("/b.png")));
    // One undo must take back both the switched-on mask and the reference, on both layers.
    document.undoManager()->undo();
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(mask(i)->isMask());
        EXPECT_NE(mask(i)->dataRef(), QStringLiteral("Masks/b.png"));
    }
}

TEST_F(GXMaskCatalogControllerTest, AMaskThatCannotBeCopiedChangesNothing)
{
    const QString before = mask(0)->dataRef();
    // The first path has no file behind it. The second exists but is a folder, so a mere check for
    // existence would let it pass.
    for (const QString& path : {folder.filePath(QStringLiteral("missing.png")), user}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(catalog->chooseMask(path));
        EXPECT_FALSE(mask(0)->isMask());
        EXPECT_EQ(mask(0)->dataRef(), before);
        // A refused choice must not leave an empty undo step either.
        EXPECT_FALSE(document.undoManager()->canUndo());
    }
}

TEST_F(GXMaskCatalogControllerTest, TheCollectionFollowsTheCurrentLayersMask)
{
    catalog->fillMasksPopupMenu(true);
    // Stores the custom folder, so that the pop-up has an entry a bare file name can be matched
    // against.
    pickCustom({user});
    struct Case
    {
        const char* name;
        QString dataRef;
        bool on;
        int tag;
        int row;
    };
    // The custom folder lists mine.png as row 0 and other.png as row 1. For mine_img12-1.png the
    // part before _img is mine, which leads to mine.png and row 0. A reference with a category in
    // front is looked up in the library instead. The row is -1 when the mask is off or the path
    // leads out of the textures folder.
    const QList<Case> cases = {
        {"a bare name in the custom folder", QStringLiteral("other.png"), true, GXMaskCatalogController::TagCustomFolder, 1},
        {"a copy's name cut before _img", QStringLiteral("mine_img12-1.png"), true,
         GXMaskCatalogController::TagCustomFolder, 0},
        {"a category picture", QStringLiteral("Masks/b.png"), true, GXMaskCatalogController::TagCategory, 1},
        {"a mask that is off", QStringLiteral("Masks/b.png"), false, GXMaskCatalogController::TagCategory, -1},
        {"a path out of the textures folder", QStringLiteral("../../x/b.png"), true, GXMaskCatalogController::TagCategory, -1},
        {"a nested category", QStringLiteral("Mask_2/Soft/s.png"), true, GXMaskCatalogController::TagCategory, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written directly to the unit, past the catalogue, so updateControls() has to read the
        // layer anew. The cases share one catalogue, and each starts from the category the
        // previous one left selected.
        mask(0)->setDataRef(c.dataRef);
        mask(0)->setIsMask(c.on);
        catalog->updateControls();
        EXPECT_EQ(catalog->selectedTag(), c.tag);
        EXPECT_EQ(catalog->selectedRow(), c.row);
    }
}

TEST_F(GXMaskCatalogControllerTest, HostilePathsLoadNothingFromOutside)
{
    const QString outside = folder.filePath(QStringLiteral("outside"));
    writePicture(outside + QStringLiteral("/secret.png"));
    // The link itself sits inside Masks and has a picture's name. Only its target lies elsewhere,
    // so the listing must look at where the link leads.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/secret.png"), textures + QStringLiteral("/Masks/link.png")));
    ASSERT_TRUE(QFile::link(outside, textures + QStringLiteral("/Linked")));
    catalog->fillMasksPopupMenu(true);
    // findText() gives -1 when no row has the text, so the linked folder is not offered as a
    // category.
    EXPECT_EQ(catalog->categoryPopUp()->findText(QStringLiteral("Linked")), -1);

    EXPECT_FALSE(catalog->maskPaths().join(QLatin1Char('\n')).contains(QStringLiteral("link.png")));
    // The path climbs out of the textures folder to one that does hold a picture, so an empty list
    // means it was refused and not merely found empty.
    catalog->changeMaskCategoryWithPath(QStringLiteral("../../../outside"));
    EXPECT_TRUE(catalog->maskPaths().isEmpty());

    // A document whose mask names a folder the catalogue does not offer.
    catalog->fillMasksPopupMenu(true);
    mask(0)->setIsMask(true);
    // Two ways to name the same outside picture: an absolute path and a relative one that climbs
    // up.
    for (const QString& dataRef : {outside + QStringLiteral("/secret.png"), QStringLiteral("../../../outside/secret.png")}) {
        SCOPED_TRACE(dataRef.toStdString());
        mask(0)->setDataRef(dataRef);
        catalog->updateControls();
        EXPECT_TRUE(catalog->maskPaths().isEmpty());
        EXPECT_EQ(catalog->selectedRow(), -1);
    }
}

TEST_F(GXMaskCatalogControllerTest, ThumbnailsArriveFromTheWorkerThread)
{
    catalog->fillMasksPopupMenu(true);
    QAbstractItemModel* model = catalog->collectionView()->model();
    // The rows are there as soon as the category is filled. Only their pictures come later.
    ASSERT_EQ(model->rowCount(), 2);
    // qWaitFor() keeps the event loop running while it waits, up to 5000 milliseconds. A plain
    // blocking wait would keep results queued for this thread from being delivered.
    EXPECT_TRUE(QTest::qWaitFor([&] { return catalog->pendingThumbnails() == 0; }, 5000));
    // The image is taken from the decoration role, the one item views draw icons from.
    for (int row = 0; row < 2; ++row)
        EXPECT_FALSE(model->index(row, 0).data(Qt::DecorationRole).value<QImage>().isNull());

    // Shown, the cells keep one size that fits a thumbnail, whatever came
    // first (a title without its picture made them a line high).
    const QString large = folder.filePath(QStringLiteral("large"));
    QDir().mkpath(large);
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::darkGray);
    ASSERT_TRUE(picture.save(large + QStringLiteral("/big.png"), "PNG"));
    catalog->view()->resize(300, 300);
    // The view is shown before the new folder is picked, so the rows and thumbnails reach a
    // collection that is already laid out.
    catalog->view()->show();
    pickCustom({large});
    EXPECT_TRUE(QTest::qWaitFor([&] { return catalog->pendingThumbnails() == 0; }, 5000));
    // Lets events still pending after the last thumbnail run before the sizes are read.
    QCoreApplication::processEvents();
    // The picture is only 64 pixels high, so a height of at least 96 cannot come from the
    // picture's own size.
    EXPECT_GE(catalog->collectionView()->gridSize().height(), 96);
    EXPECT_GE(catalog->collectionView()->iconSize().height(), 96);
}

TEST_F(GXMaskCatalogControllerTest, CopyPutsTheMasksTextureParametersOnTheClipboard)
{
    // The mask is switched on first, as copying is on offer only while it is, which the next test
    // checks.
    mask(0)->setIsMask(true);
    ASSERT_TRUE(catalog->copyTextureParameters());
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The data is decoded again with the matching reader, so the check covers both the clipboard
    // type and the content.
    const auto decoded = GXTextureParameters::decode(data->data(GXTextureParameters::pasteboardType));
    ASSERT_TRUE(decoded.isOk());
    EXPECT_FALSE(decoded.value().isEmpty());
}

TEST_F(GXMaskCatalogControllerTest, CopyIsEnabledOnlyWhileTheMaskIsOn)
{
    for (const bool on : {false, true}) {
        mask(0)->setIsMask(on);
        // The menu is built after the mask is set, as its action gets its enabled state when the
        // menu is created.
        const std::unique_ptr<QMenu> menu = catalog->createContextMenu();
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().first()->isEnabled(), on);
    }
}

TEST_F(GXMaskCatalogControllerTest, TheStyleInspectorsMaskSectionHoldsTheCatalogue)
{
    // This controller has a catalogue of its own. The fixture's catalogue takes no part here, only
    // its document, folders and settings do.
    GXStyleController controller;
    GXStyleController::Selection selection;
    selection.document = [this] { return &document; };
    selection.selectedLayerIndexes = [] { return IndexSet{0, 1}; };
    controller.setSelection(selection);
    ASSERT_NE(controller.maskCatalog(), nullptr);
    // Set before the first fill, so the category is read from the test's settings.
    controller.maskCatalog()->setUserDefaults(defaults.get());
    EXPECT_TRUE(controller.maskView()->isAncestorOf(controller.maskCatalog()->collectionView()));
    // The window refills the pop-up by name when the section opens.
    ASSERT_TRUE(QMetaObject::invokeMethod(&controller, "fillMasksPopupMenu", Q_ARG(bool, false)));
    ASSERT_EQ(controller.maskCatalog()->maskPaths().size(), 2);
    ASSERT_TRUE(controller.maskCatalog()->chooseMaskAtRow(0));
    // Layer 1 is checked because it is the second selected index: the write has to go through the
    // inspector's selection to reach it.
    EXPECT_EQ(mask(1)->dataRef(), QStringLiteral("Masks/a.png"));
    // Reads the mask back through the style inspector, which has to pass the update on to its
    // catalogue.
    controller.updateControls();
    // The library's picture is shown selected in its category.
    EXPECT_EQ(controller.maskCatalog()->selectedRow(), 0);
    EXPECT_EQ(controller.maskCatalog()->maskPaths().size(), 2);
}

} // namespace
