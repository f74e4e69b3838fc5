// The texture browser pop-over: its browser items and their titles, the
// category table of the nine kinds, showing and closing, the stored recent
// choices, and the picks that reach the material pane, the selected layers'
// key paths and the undo history through a real document window.
#include "Sources/Window/Textures/GX3TextureBrowserController.h"

#include "Platform/Foundation/KeyValue.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Shading/GX3ShaderUnit.h"
#include "Sources/Core3/Style2D/GX3MaskUnit.h"
#include "Sources/Core3/Style2D/GX3PictureSprayUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXValueTransformers.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Environment/TextureMaterialItem.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/Textures/GXTextureItemListModel.h"
#include "Tests/Support/TestWorkspace.h"
#include "Tests/Support/WindowCommands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Parent folders are made first because QImage::save does not create them. The assertion is fatal
// only inside this helper: on a failed save it returns here, records the failure, and the caller
// goes on to its next line. The default red is what the thumbnail test later looks for in the
// loaded pixel.
void writeTextureBrowserPicture(const QString& path, const QColor& color = Qt::red)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

// Reads the entries in pop-up order. An entry without text, as a QComboBox separator is, comes out
// as an empty string, which is why the expected lists below contain "" entries.
QStringList textureBrowserTitles(const QComboBox& popUp)
{
    QStringList titles;
    for (int i = 0; i < popUp.count(); ++i)
        titles << popUp.itemText(i);
    return titles;
}

// Keeps the order of the items, so the position of a name in the result is also its row in the
// grid. The folder is dropped, so two files of the same name in different folders would look alike
// here.
QStringList textureBrowserItemNames(const GXWorkspace::TextureMaterialItems& items)
{
    QStringList names;
    for (const auto& item : items)
        names << QFileInfo(item->path()).fileName();
    return names;
}

// A content library of its own, a document with a 3D layer in a real window,
// and the process's texture browser serving it.
class GX3TextureBrowserControllerTest : public ::testing::Test
{
protected:
    // Builds from the bottom up: content folders, picture files, document, window, then the
    // browser. The order matters because the library path is read from the workspace, and the
    // window and browser are made when the files already exist. A fatal failure here makes
    // googletest skip the test body but still run TearDown.
    void SetUp() override
    {
        GXValueTransformers::registerNamedValueTransformers();
        // The defaults pointer is still null at this point and nothing else in the fixture assigns
        // it, so this call has to fill it before the browser takes it below. The next line also
        // depends on it, since the textures folder comes from these locations.
        GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults, TestBundle::Own));
        textures = GXWorkspace::texturesFolder();
        // Each folder is here to be listed or left out by some kind. "Grunge/normals_rust.png"
        // must stay out of the plain texture list, "fx" appears in none of the expected category
        // lists, and "Normals" and "Particles" have subfolders because those kinds list subfolders
        // as their categories.
        for (const char* name : {"Grunge/12.png", "Grunge/rust.png", "Grunge/normals_rust.png", "Stone/granite.png",
                                 "Masks/m.png", "Mask_2/m2.png", "fx/f.png", "Images/paper.png",
                                 "Images No Tile/wide.png", "3DEnvironment/sky.png", "3DPanoramas/pano.png",
                                 "Normals/Stones/normals_cobble.png", "Normals/Bricks/normals_brick.png",
                                 "Particles/Leaves/leaf.png", "Particles/Leaves/leaf2.png", "Particles/Stars/star.png",
                                 "Vector_tile/tile.png", "ReflectionMaps/r.png", "Brush/b.png"})
            writeTextureBrowserPicture(textures + QLatin1Char('/') + QLatin1String(name));
        // Two pictures for the "Custom Folder..." choice. They differ in colour so that their
        // contents differ: the copy test counts two files after picking both, which would not hold
        // if equal contents were shared.
        custom = folder.filePath(QStringLiteral("mine"));
        writeTextureBrowserPicture(custom + QStringLiteral("/a.png"));
        writeTextureBrowserPicture(custom + QStringLiteral("/b.png"), Qt::blue);

        document = std::make_unique<GX3Document>();
        document->setWritesPreviews(false);
        document->setSize(QSizeF(800, 600));
        // The order fixes the indexes used by the accessors: the first layer, made with true, is
        // the 3D one at index 0, and the second, made with false, is the 2D one at index 1.
        document->addLayer(GX3Layer::defaultLayer3D(true, document->size()));
        document->addLayer(GX3Layer::defaultLayer3D(false, document->size()));
        window = std::make_unique<GXWindowController>();
        window->setDocument(document.get());
        window->resize(1100, 750);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Tests start with the 3D layer selected. Those that need the 2D layer, or a layer without
        // material maps, select index 1 themselves before showing the browser.
        window->selectedLayersController()->setSelectionIndexes(IndexSet{0});
        // The button is a child of the window, which deletes it, so the fixture keeps only a plain
        // pointer. It serves as the sender that the browser is opened from.
        button = new QPushButton(window.get());
        button->setGeometry(100, 80, 40, 24);
        button->show();
        browser = std::make_unique<GX3TextureBrowserController>(GX3TextureBrowserController::Folders::workspace(),
                                                                defaults.get());
        // Makes the window's own commands reach this browser, which the material pick test relies
        // on when it opens the browser by command instead of calling it directly.
        GXWindowController::setSharedTextureBrowser(browser.get());
    }
    // The shared pointer is cleared before the browser it points to is destroyed. The window goes
    // before the document because it was given a plain pointer to it, and the locations are reset
    // last, when nothing built on them is left. Resetting a null pointer does nothing, so this
    // also works after a SetUp that stopped early.
    void TearDown() override
    {
        GXWindowController::setSharedTextureBrowser(nullptr);
        browser.reset();
        window.reset();
        document.reset();
        GXWorkspace::setLocations({});
    }

    // The 3D layer (material maps) and the 2D one (spray maps, relief).
    GX3Layer* layer() const { return document->layerAtIndex(0); }
    GX3Layer* layer2D() const { return document->layerAtIndex(1); }
    // Goes to the 3D layer by index, so it gives the same material whatever layer is selected at
    // the time.
    GX3MaterialUnit3D* material() const { return layer()->styleUnit3D()->materialUnit(); }
    // Opens the kind for the window, as its button would.
    void show(const QString& kind)
    {
        // This is a toggle and not a plain open: asking while the browser is already shown closes
        // it, even for another kind. Tests therefore call close() before showing the next kind.
        browser->showTexturesOfKind(kind, QPoint(), window.get(), button);
    }
    // Searches the kind's current category only and gives -1 when the name is not in it, so the
    // wanted category has to be the chosen one before the row is used for a pick.
    int rowOf(const QString& kind, const QString& name)
    {
        const QStringList names = textureBrowserItemNames(browser->itemsWithIdentifier(kind));
        return int(names.indexOf(name));
    }
    // Identifies the chosen entry by its tag instead of its title. The tests see 100 after
    // "Images" is chosen in a shared kind, 110 after a custom folder and 112 after custom files.
    // With no current entry the item data is invalid and the result is 0.
    int selectedTag(const QString& kind) const
    {
        const GXPopUpButton* popUp = browser->categoryPopUpButtonForTextureBrowserWithIdentifier(kind);
        return popUp->itemData(popUp->currentIndex(), ControlAdditions::TagRole).toInt();
    }

    // Declared first and so destroyed last: the directory is removed from disk only after the
    // other members are gone.
    QTemporaryDir folder;
    // The fixture owns the settings and the browser gets a plain pointer to them. Tests read the
    // stored keys straight from here to see what the browser remembered.
    std::unique_ptr<UserDefaults> defaults;
    QString textures;
    QString custom;
    std::unique_ptr<GX3Document> document;
    std::unique_ptr<GXWindowController> window;
    // Owned by the window, so it must not be used once the window has been reset.
    QPushButton* button = nullptr;
    std::unique_ptr<GX3TextureBrowserController> browser;
};

TEST(GX3TextureBrowserItemsTest, ItemsAnswerTitleIdentifierRepresentationAndCopy)
{
    using Type = TextureMaterialItem::RepresentationType;
    // The expected results by form of path. An empty path gives the "No Texture" title, a path
    // with folders is shown by its file, and a bare name is treated as an image. The image title
    // drops folder, extension and the "normals_" prefix, so "/t/Normals/normals_cobble.jpg" gives
    // "cobble", while title and UID keep the full path.
    const struct
    {
        QString path;
        QString title;
        QString imageTitle;
        Type type;
    } cases[] = {
        {QString(), QStringLiteral("No Texture"), QStringLiteral("No Texture"), Type::Image},
        {QStringLiteral("/t/Grunge/rust.png"), QStringLiteral("/t/Grunge/rust.png"), QStringLiteral("rust"), Type::QuickLookPath},
        {QStringLiteral("/t/Normals/normals_cobble.jpg"), QStringLiteral("/t/Normals/normals_cobble.jpg"),
         QStringLiteral("cobble"), Type::QuickLookPath},
        {QStringLiteral("NamedPicture"), QStringLiteral("NamedPicture"), QStringLiteral("NamedPicture"), Type::Image},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        TextureMaterialItem item(c.path);
        EXPECT_EQ(item.title(), c.title);
        EXPECT_EQ(item.imageUID(), c.title);
        EXPECT_EQ(item.imageTitle(), c.imageTitle);
        EXPECT_EQ(item.imageRepresentationType(), c.type);
    }
    TextureMaterialItem item(QStringLiteral("/t/a.png"));
    item.setRepresentedObject(QStringLiteral("inputTexture"));
    // A copy has to carry the represented object as well as the path.
    const TextureMaterialItem copy = item;
    EXPECT_EQ(copy.path(), item.path());
    EXPECT_EQ(copy.representedObject(), item.representedObject());
}

TEST(GX3TextureBrowserItemsTest, GridTitlesFollowTheFolderForDigitsAndDropTheNormalPrefix)
{
    // The title cases only compare path strings, so this folder does not have to exist on disk.
    const QString lib = QStringLiteral("/lib/Textures");
    // Inside the library a name made only of digits says nothing, so the localized folder name
    // goes in front: "Grunge/12.png" becomes "Grunge" plus " 12" before it is made readable. Other
    // names are made readable alone, after a "normals_" prefix is removed. Expected values use the
    // same string helpers, so they hold in whatever language the tables give.
    const struct
    {
        QString path;
        QString title;
    } cases[] = {
        {lib + QStringLiteral("/Grunge/12.png"),
         StringAdditions::humanReadableTitle(StringAdditions::localizedIconTableString(QStringLiteral("Grunge")) + QStringLiteral(" 12"))},
        {lib + QStringLiteral("/Grunge/rust_old.png"), StringAdditions::humanReadableTitle(QStringLiteral("rust_old"))},
        {lib + QStringLiteral("/Normals/normals_cobble.png"), StringAdditions::humanReadableTitle(QStringLiteral("cobble"))},
        // Outside the library the name stands as it is.
        {QStringLiteral("/home/me/12.png"), QStringLiteral("12")},
        {QStringLiteral("/home/me/rust_old.png"), QStringLiteral("rust_old")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GXTextureItemListModel::titleForPath(c.path, lib), c.title) << c.path.toStdString();

    // Thumbnails load when a view first asks for them.
    QTemporaryDir dir;
    writeTextureBrowserPicture(dir.filePath(QStringLiteral("p.png")));
    GXWorkspace::TextureMaterialItems items;
    GXWorkspace::addImagesWithPathList({dir.filePath(QStringLiteral("p.png"))}, items);
    GXTextureItemListModel model;
    model.setItems(items, lib);
    // The first request for the decoration does two things: it answers at once with a placeholder
    // and it starts the load, which is why one thumbnail is pending right after it.
    const QPixmap waiting = model.data(model.index(0, 0), Qt::DecorationRole).value<QPixmap>();
    EXPECT_EQ(waiting.size(), QSize(96, 96)) << "a clear placeholder of the thumbnail's size";
    EXPECT_EQ(model.pendingThumbnails(), 1);
    // Waits at most 100 times 10 ms, about one second. QTest::qWait keeps the event loop running,
    // so a result that is delivered through events can arrive, which a plain sleep would prevent.
    for (int i = 0; i < 100 && model.pendingThumbnails() > 0; ++i)
        QTest::qWait(10);
    // The same index is asked again, and now the loaded picture should come back. If the wait ran
    // out, the clear placeholder would still pass the null check, but its pixel is not red and the
    // colour comparison would fail.
    const QImage arrived = model.data(model.index(0, 0), Qt::DecorationRole).value<QPixmap>().toImage();
    ASSERT_FALSE(arrived.isNull());
    EXPECT_EQ(arrived.pixelColor(0, 0).rgb(), QColor(Qt::red).rgb());
}

TEST_F(GX3TextureBrowserControllerTest, EachKindListsItsCategoriesSubfoldersAndIgnoreList)
{
    const QString customEntry = QStringLiteral("Custom Folder...");
    const QString images = StringAdditions::localizedString(QStringLiteral("Images"));
    // Expected pop-up entries, top to bottom. The distortion list has all the reflection entries
    // plus "Images No Tile" and "Vector_tile", which shows that each kind has its own ignore list.
    // "Bricks" comes before "Stones" although the fixture wrote them the other way round, so the
    // order does not follow creation. A new folder in the fixture's library may need an entry in
    // several of these rows.
    const struct
    {
        QString kind;
        QStringList titles;
    } cases[] = {
        {QStringLiteral("TEXTURES"), {"Grunge", "Images", "Stone", "", customEntry}},
        {QStringLiteral("ENVIRONMENT_MAPS"), {"3DEnvironment", "3DPanoramas", "", "", customEntry}},
        {QStringLiteral("NORMAL_MAPS"), {"Bricks", "Stones", "", "", customEntry}},
        {QStringLiteral("REFLECTION_MAPS"), {"Masks", "Mask_2", "", "Brush", "Grunge", "Images", "ReflectionMaps", "Stone", "", customEntry}},
        {QStringLiteral("DISTORTION_EFFECT_TEXTURE_MAPS"),
         {"Masks", "Mask_2", "", "Brush", "Grunge", "Images", "Images No Tile", "ReflectionMaps", "Stone", "Vector_tile", "", customEntry}},
        {QStringLiteral("PARTICLE_ITEMS"), {"Leaves", "Stars", "", "", customEntry}},
        // The shared kinds keep the library's categories in the "Images" submenu.
        {QStringLiteral("SPRAY_DISTR_MAPS"), {"Masks", "Mask_2", "", images, "", customEntry}},
        {QStringLiteral("SPRAY_COLORIZE_MAPS"), {"Images No Tile", "", images, "", customEntry}},
        {QStringLiteral("SHADER_RELIEF"), {"Masks", "Mask_2", "", images, "", customEntry}},
    };
    // The browser is closed at the end of each round because showing another kind while it is open
    // would close it instead of opening on that kind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind.toStdString());
        show(c.kind);
        EXPECT_EQ(textureBrowserTitles(*browser->categoryPopUpButtonForTextureBrowserWithIdentifier(c.kind)), c.titles);
        browser->close();
    }
}

TEST_F(GX3TextureBrowserControllerTest, ShowingOpensOnTheDefaultCategoryClosesOnASecondAskAndKeepsKindsApart)
{
    // The 2D layer: no material maps to show, so each kind opens on its default.
    window->selectedLayersController()->setSelectionIndexes(IndexSet{1});
    show(QStringLiteral("TEXTURES"));
    EXPECT_TRUE(browser->isShown());
    EXPECT_EQ(browser->windowController(), window.get());
    // "normals_" files are left out of every kind but normal maps.
    EXPECT_EQ(textureBrowserItemNames(browser->itemsWithIdentifier(QStringLiteral("TEXTURES"))),
              (QStringList{"12.png", "rust.png"}));
    EXPECT_EQ(browser->currentCategory(), QStringLiteral("Grunge"));
    // The second ask for the same kind is the close.
    show(QStringLiteral("TEXTURES"));
    EXPECT_FALSE(browser->isShown());

    // The browser is closed again by now, so this ask opens it. The default category is "Stones",
    // although "Bricks" is first in the pop-up, as the single "normals_cobble.png" shows.
    show(QStringLiteral("NORMAL_MAPS"));
    EXPECT_TRUE(browser->isShown());
    EXPECT_EQ(textureBrowserItemNames(browser->itemsWithIdentifier(QStringLiteral("NORMAL_MAPS"))),
              QStringList{"normals_cobble.png"});
    // Another kind while open: its categories are rebuilt, and it closes.
    show(QStringLiteral("PARTICLE_ITEMS"));
    EXPECT_FALSE(browser->isShown());
    EXPECT_EQ(textureBrowserItemNames(browser->itemsWithIdentifier(QStringLiteral("PARTICLE_ITEMS"))),
              (QStringList{"leaf.png", "leaf2.png"}));

    // The two shared kinds use the same views and keep their own items.
    // Opening shows the layer's current map, in "Masks"; the library's
    // categories are in the "Images" submenu.
    show(QStringLiteral("SPRAY_DISTR_MAPS"));
    // The grid is fetched once and kept, because the rest of the test checks that the same view is
    // handed from one shared kind to the other.
    GXCollectionView* grid = browser->collectionViewForTextureBrowserWithIdentifier(QStringLiteral("SPRAY_DISTR_MAPS"));
    EXPECT_EQ(grid, browser->collectionViewForTextureBrowserWithIdentifier(QStringLiteral("SHADER_RELIEF")));
    EXPECT_EQ(browser->currentCategory(), QStringLiteral("Masks"));
    // Gives the spray kind a category other than its default "Masks", so that its items can be
    // told from those of the relief kind below: "paper.png" against "m.png".
    browser->changeCategoryWithName(QStringLiteral("Images"), QStringLiteral("SPRAY_DISTR_MAPS"));
    EXPECT_EQ(selectedTag(QStringLiteral("SPRAY_DISTR_MAPS")), 100);
    browser->close();
    show(QStringLiteral("SHADER_RELIEF"));
    // The represented object of the shared grid names the kind it serves at the moment. It has to
    // change on opening, since the view itself stays the same for both kinds.
    EXPECT_EQ(grid->representedObject().toString(), QStringLiteral("SHADER_RELIEF"));
    // The spray kind still answers with its own items while the grid is showing the relief kind,
    // so items are kept per kind and not per view.
    EXPECT_EQ(textureBrowserItemNames(browser->itemsWithIdentifier(QStringLiteral("SPRAY_DISTR_MAPS"))), QStringList{"paper.png"});
    EXPECT_EQ(textureBrowserItemNames(browser->itemsWithIdentifier(QStringLiteral("SHADER_RELIEF"))), QStringList{"m.png"});
    // The key is "Recent", the kind and "BrowserCategory" joined, so each kind remembers its
    // category under its own key.
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("RecentSPRAY_DISTR_MAPSBrowserCategory")), QStringLiteral("Images"));
    browser->close();
}

TEST_F(GX3TextureBrowserControllerTest, CustomChoicesCancelNormalBumpSwitchAndGridSizesAreRemembered)
{
    // The 2D layer: no material maps to show, so each kind opens on its default.
    window->selectedLayersController()->setSelectionIndexes(IndexSet{1});
    show(QStringLiteral("TEXTURES"));
    QString asked;
    // Replaces the open panel with a function that only notes the kind it was asked for. No real
    // dialog blocks the test, and its outcome is given by hand through openPanelDidEnd.
    browser->setOpenPanelRunner([&asked](const QString& kind) { asked = kind; });
    GXPopUpButton* popUp = browser->categoryPopUpButtonForTextureBrowserWithIdentifier(QStringLiteral("TEXTURES"));
    // Choose "Stone", then "Custom Folder..." and cancel: back to "Stone".
    popUp->setCurrentIndex(2);
    emit popUp->activated(2);
    EXPECT_EQ(browser->currentCategory(), QStringLiteral("Stone"));
    // "Custom Folder..." is the last entry, index 4 of the five.
    const int choose = popUp->count() - 1;
    popUp->setCurrentIndex(choose);
    emit popUp->activated(choose);
    EXPECT_EQ(asked, QStringLiteral("TEXTURES"));
    EXPECT_TRUE(browser->isShown()) << "the dialog keeps the pop-over open";
    // False with an empty list is a cancelled panel. The pop-up stood on "Custom Folder..." by
    // then, so the browser has to put back both the earlier entry and its items.
    browser->openPanelDidEnd(QStringLiteral("TEXTURES"), false, {});
    EXPECT_EQ(popUp->currentIndex(), 2);
    EXPECT_EQ(textureBrowserItemNames(browser->itemsWithIdentifier(QStringLiteral("TEXTURES"))), QStringList{"granite.png"});

    // One folder: the folder key, no file list; files: the reverse.
    browser->openPanelDidEnd(QStringLiteral("TEXTURES"), true, {custom});
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("RecentTEXTURESCustomFolderURL")), custom);
    EXPECT_FALSE(defaults->objectForKey(QStringLiteral("RecentTEXTURESCustomFileURLList")).isValid());
    EXPECT_EQ(selectedTag(QStringLiteral("TEXTURES")), 110);
    EXPECT_EQ(textureBrowserItemNames(browser->itemsWithIdentifier(QStringLiteral("TEXTURES"))), (QStringList{"a.png", "b.png"}));
    // The path now names a file and not a folder, so only "b.png" is listed although "a.png" lies
    // beside it. The folder key must be gone, otherwise two custom choices would be stored at
    // once.
    browser->openPanelDidEnd(QStringLiteral("TEXTURES"), true, {custom + QStringLiteral("/b.png")});
    EXPECT_FALSE(defaults->objectForKey(QStringLiteral("RecentTEXTURESCustomFolderURL")).isValid());
    EXPECT_TRUE(defaults->objectForKey(QStringLiteral("RecentTEXTURESCustomFileURLList")).isValid());
    EXPECT_EQ(selectedTag(QStringLiteral("TEXTURES")), 112);
    EXPECT_EQ(textureBrowserItemNames(browser->itemsWithIdentifier(QStringLiteral("TEXTURES"))), QStringList{"b.png"});
    browser->close();

    // The normal and bump switch: each mode its own list and remembered category.
    show(QStringLiteral("NORMAL_MAPS"));
    // Opening is enough to store the category, here with its parent folder as "Normals/Stones"
    // where the pop-up shows only "Stones". The key also has the mode in it, so the normal and
    // bump lists do not overwrite each other.
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("RecentNORMAL_MAPS_NormalMap_BrowserCategory")), QStringLiteral("Normals/Stones"));
    browser->bumpMapRadioButton()->click();
    EXPECT_EQ(textureBrowserTitles(*browser->categoryPopUpButtonForTextureBrowserWithIdentifier(QStringLiteral("NORMAL_MAPS"))).first(),
              QStringLiteral("Masks"));
    browser->changeCategoryWithName(QStringLiteral("Masks"), QStringLiteral("NORMAL_MAPS"));
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("RecentNORMAL_MAPS_BumpMap_BrowserCategory")), QStringLiteral("Masks"));
    // Going back to normal maps has to find "Stones" again, though "Masks" was chosen in the bump
    // mode in between.
    browser->normalMapRadioButton()->click();
    EXPECT_EQ(textureBrowserItemNames(browser->itemsWithIdentifier(QStringLiteral("NORMAL_MAPS"))),
              QStringList{"normals_cobble.png"});
    browser->close();

    // Grid sizes alternate 1, 2, 1 for each kind apart.
    for (const QString& kind : {QStringLiteral("TEXTURES"), QStringLiteral("PARTICLE_ITEMS")}) {
        SCOPED_TRACE(kind.toStdString());
        GXCollectionView* grid = browser->collectionViewForTextureBrowserWithIdentifier(kind);
        const QString key = QStringLiteral("Recent%1RepresentationMode").arg(kind);
        for (const unsigned expected : {2u, 1u, 2u}) {
            browser->representationModeButton(kind)->click();
            EXPECT_EQ(defaults->integerForKey(key), qint64(expected));
            EXPECT_EQ(grid->representationMode(), expected);
        }
    }
}

TEST_F(GX3TextureBrowserControllerTest, MaterialPicksSendTheChoiceAndChangeTheLayerWithUndo)
{
    // Through the window's command, as the material pane's button does.
    ASSERT_TRUE(runWindowCommand(*window, "toggleTextureBrowserPanel:", button));
    ASSERT_TRUE(browser->isShown());
    const QString before = material()->textureFileName();
    browser->pickItemAtRow(QStringLiteral("TEXTURES"), rowOf(QStringLiteral("TEXTURES"), QStringLiteral("12.png")));
    // Map equality covers the keys as well as the values, so an extra or missing key fails too.
    // The name is relative to the textures folder, and the kind is an unsigned 1 even though this
    // is not a bump map.
    const QVariantMap expected{{"selectedTextureName", QStringLiteral("Grunge/12.png")},
                               {"isEnvTexture", false},
                               {"isBumpMap", false},
                               {"bumpMapTextureKind", 1u},
                               {"isReflectionMap", false},
                               {"isMask", false},
                               {"isDistortionEffectTexture", false}};
    EXPECT_EQ(browser->lastTextureChoice(), expected);
    EXPECT_EQ(material()->textureFileName(), QStringLiteral("Grunge/12.png"));
    // A single undo must bring back the earlier file name, so the pick may not be split over
    // several steps.
    document->undoManager()->undo();
    EXPECT_EQ(material()->textureFileName(), before);
    browser->close();

    // A bump map gives kind 2.
    show(QStringLiteral("NORMAL_MAPS"));
    browser->bumpMapRadioButton()->click();
    browser->changeCategoryWithName(QStringLiteral("Masks"), QStringLiteral("NORMAL_MAPS"));
    // Row 0 is the only picture in "Masks". The choice that is sent and the material must agree on
    // kind 2, so both are checked.
    browser->pickItemAtRow(QStringLiteral("NORMAL_MAPS"), 0);
    EXPECT_EQ(browser->lastTextureChoice().value("bumpMapTextureKind").toUInt(), 2u);
    EXPECT_EQ(material()->normalMapFileName(), QStringLiteral("Masks/m.png"));
    EXPECT_EQ(material()->normalMapTextureKind(), 2u);
    browser->close();

    // The solid colour clears the grid's selection and paints the texture white.
    show(QStringLiteral("TEXTURES"));
    EXPECT_FALSE(browser->collectionViewForTextureBrowserWithIdentifier(QStringLiteral("TEXTURES"))->selectionModel()->hasSelection());
    // Makes a selection first. The grid was just seen to have none, so without this pick the check
    // after the solid colour would pass even if nothing were cleared.
    browser->pickItemAtRow(QStringLiteral("TEXTURES"), 1);
    browser->textureSolidColorChosen(QColor(10, 200, 30));
    EXPECT_FALSE(browser->collectionViewForTextureBrowserWithIdentifier(QStringLiteral("TEXTURES"))->selectionModel()->hasSelection());
    EXPECT_EQ(material()->textureFileName(), QStringLiteral("WhiteTexture.jpg"));
    EXPECT_EQ(material()->textureOffsetColor().rgb(), QColor(10, 200, 30).rgb());
    browser->close();
}

TEST_F(GX3TextureBrowserControllerTest, TheOffsetColourWellsFollowTheMaterialAndWriteItWithUndo)
{
    // Colours compared by their channels: a shift is kept as hue, saturation
    // and brightness differences.
    const auto sameColour = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
               && std::abs(a.blue() - b.blue()) <= 2;
    };
    // Holds what differs between the two wells, so one loop can test both. The members are
    // functions because the well is asked for only after its kind is shown, and the colour has to
    // be read afresh after each change.
    struct Kind
    {
        const char* identifier;
        std::function<GXColorWell*()> well;
        std::function<QColor()> read;
        std::function<void(const QColor&)> write;
    };
    material()->setTextureFileName(QStringLiteral("Grunge/12.png"));
    material()->setTextureEnvFileName(QStringLiteral("3DEnvironment/sky.png"));
    const Kind kinds[] = {
        {"TEXTURES", [this] { return browser->textureOffsetColorWell(); }, [this] { return material()->textureOffsetColor(); },
         [this](const QColor& c) { material()->setTextureOffsetColor(c); }},
        {"ENVIRONMENT_MAPS", [this] { return browser->environmentOffsetColorWell(); }, [this] { return material()->environmentOffsetColor(); },
         [this](const QColor& c) { material()->setEnvironmentOffsetColor(c); }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.identifier);
        show(QLatin1String(kind.identifier));
        GXColorWell* well = kind.well();
        ASSERT_NE(well, nullptr);
        // The well follows the material while the browser is shown.
        kind.write(QColor(200, 40, 40));
        EXPECT_TRUE(sameColour(well->color(), kind.read())) << well->color().name().toStdString();
        EXPECT_TRUE(sameColour(well->color(), QColor(200, 40, 40)));
        // The user's colour reaches the layer as one undo step.
        well->setProperty("value", QColor(40, 60, 220));
        EXPECT_TRUE(sameColour(kind.read(), QColor(40, 60, 220))) << kind.read().name().toStdString();
        // One undo goes back to the colour written above and no further, and the open well has to
        // follow the undo as it followed the direct write.
        document->undoManager()->undo();
        EXPECT_TRUE(sameColour(kind.read(), QColor(200, 40, 40))) << kind.read().name().toStdString();
        EXPECT_TRUE(sameColour(well->color(), QColor(200, 40, 40)));
        browser->close();
    }
}

TEST_F(GX3TextureBrowserControllerTest, TheCurrentChoiceShowsOnOpeningAndACustomFileIsCopiedOnce)
{
    // Set before the browser opens, because opening is what looks up the current file. It chooses
    // the "Stone" category and selects "granite.png", the only file there and so row 0.
    material()->setTextureFileName(QStringLiteral("Stone/granite.png"));
    show(QStringLiteral("TEXTURES"));
    EXPECT_EQ(browser->currentCategory(), QStringLiteral("Stone"));
    GXCollectionView* grid = browser->collectionViewForTextureBrowserWithIdentifier(QStringLiteral("TEXTURES"));
    ASSERT_TRUE(grid->selectionModel()->hasSelection());
    EXPECT_EQ(grid->selectionModel()->selectedIndexes().first().row(), 0);

    // The panel result is given without a panel having been opened, and the custom folder becomes
    // the chosen category with "a.png" in row 0 and "b.png" in row 1.
    browser->openPanelDidEnd(QStringLiteral("TEXTURES"), true, {custom});
    browser->pickItemAtRow(QStringLiteral("TEXTURES"), 0);
    // A library file is named with its folder, as in "Stone/granite.png". A custom file is copied
    // to the sandbox resources folder and named without any folder, so the missing slash tells the
    // two apart.
    const QString first = material()->textureFileName();
    EXPECT_FALSE(first.isEmpty());
    EXPECT_FALSE(first.contains(QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo::exists(GXWorkspace::getSandboxResourcesPath() + QLatin1Char('/') + first));
    // Picking "b.png" in between makes the second pick of "a.png" a real change, which has to
    // arrive at the same name again.
    browser->pickItemAtRow(QStringLiteral("TEXTURES"), 1);
    browser->pickItemAtRow(QStringLiteral("TEXTURES"), 0);
    EXPECT_EQ(material()->textureFileName(), first) << "an equal copy is reused";
    // One copy each for "a.png" and "b.png". A second copy of "a.png" would make this 3.
    EXPECT_EQ(QDir(GXWorkspace::getSandboxResourcesPath()).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(browser->statusMessage().isEmpty());

    // A file that cannot be brought into the document changes nothing and says so.
    ASSERT_TRUE(QFile::remove(custom + QStringLiteral("/b.png")));
    browser->pickItemAtRow(QStringLiteral("TEXTURES"), 1);
    EXPECT_EQ(material()->textureFileName(), first);
    EXPECT_FALSE(browser->statusMessage().isEmpty());
    browser->close();
}

TEST_F(GX3TextureBrowserControllerTest, AReliefPickAndTheResetOfItsSettingsAreOneUndoStep)
{
    window->selectedLayersController()->setSelectionIndexes(IndexSet{1});
    // The pointer is kept through the pick and the undo, so both have to change this same unit and
    // not put another in its place.
    GX3MaskUnit* relief = layer2D()->styleUnit2D()->shaderUnit()->reliefMaskUnit();
    // Each setting gets a value other than the one the pick resets it to: scale 2.0 against 0.5,
    // contrast 3.0 against 1.0, inverse true against false. With equal values a missing reset
    // would go unseen.
    relief->setDataRef(QStringLiteral("Masks/m.png"));
    relief->setTextureScale(2.0);
    relief->setContrast(3.0);
    relief->setIsInverse(true);
    // Drops the edits made above from the history, so the single undo below can only take back the
    // pick.
    document->undoManager()->removeAllActions();
    show(QStringLiteral("SHADER_RELIEF"));
    browser->changeCategoryWithName(QStringLiteral("Stone"), QStringLiteral("SHADER_RELIEF"));
    browser->pickItemAtRow(QStringLiteral("SHADER_RELIEF"), 0);
    EXPECT_EQ(relief->dataRef(), QStringLiteral("Stone/granite.png"));
    EXPECT_EQ(relief->textureScale(), 0.5);
    EXPECT_EQ(relief->contrast(), 1.0);
    EXPECT_FALSE(relief->isInverse());
    // The file and its three settings have to return together. If the reset were a step of its
    // own, one undo would restore the settings and leave "Stone/granite.png" in place.
    document->undoManager()->undo();
    EXPECT_EQ(relief->dataRef(), QStringLiteral("Masks/m.png"));
    EXPECT_EQ(relief->textureScale(), 2.0);
    EXPECT_EQ(relief->contrast(), 3.0);
    EXPECT_TRUE(relief->isInverse());

    // The spray maps go through their key paths the same way.
    browser->close();
    // Shown after the close, since the relief browser was still open. "Images No Tile" has one
    // picture, so row 0 is "wide.png".
    show(QStringLiteral("SPRAY_COLORIZE_MAPS"));
    browser->changeCategoryWithName(QStringLiteral("Images No Tile"), QStringLiteral("SPRAY_COLORIZE_MAPS"));
    browser->pickItemAtRow(QStringLiteral("SPRAY_COLORIZE_MAPS"), 0);
    EXPECT_EQ(layer2D()->styleUnit2D()->pictureSprayUnit()->colorizeTextureDataRef(), QStringLiteral("Images No Tile/wide.png"));
    browser->close();
}

} // namespace

// Stands after the end of the unnamed namespace but can still use the fixture, as names in it are
// visible to the rest of the same source file.
TEST_F(GX3TextureBrowserControllerTest, TheTexturesGridHasCopyAndPasteAndNamesItsSelectedMaterial)
{
    show(QStringLiteral("TEXTURES"));
    GXCollectionView* grid = browser->collectionViewForTextureBrowserWithIdentifier(QStringLiteral("TEXTURES"));
    // The name comes from the grid's selection, so with nothing selected it is empty. After the
    // pick it is the name relative to the library, the same form the material stores, and a null
    // view gives an empty name.
    EXPECT_TRUE(browser->selectedMaterialNameForBrowserView(grid).isEmpty());
    browser->pickItemAtRow(QStringLiteral("TEXTURES"), rowOf(QStringLiteral("TEXTURES"), QStringLiteral("12.png")));
    EXPECT_EQ(browser->selectedMaterialNameForBrowserView(grid), QStringLiteral("Grunge/12.png"));
    EXPECT_TRUE(browser->selectedMaterialNameForBrowserView(nullptr).isEmpty());

    // Only the textures grid carries the menu; its entries reach the served
    // window, which finds no texture parameters behind a menu entry.
    auto* menu = grid->findChild<QMenu*>(QStringLiteral("texturesContextMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("Copy"));
    EXPECT_EQ(menu->actions().at(1)->text(), QStringLiteral("Paste"));
    // With this policy Qt does not open a menu itself but sends customContextMenuRequested, and
    // the receiver shows it.
    EXPECT_EQ(grid->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(browser->collectionViewForTextureBrowserWithIdentifier(QStringLiteral("NORMAL_MAPS"))
                  ->findChild<QMenu*>(QStringLiteral("texturesContextMenu")),
              nullptr);
    // Both entries are triggered in turn, and the texture picked above has to be unchanged
    // afterwards.
    const QString texture = material()->textureFileName();
    menu->actions().at(0)->trigger();
    menu->actions().at(1)->trigger();
    EXPECT_EQ(material()->textureFileName(), texture);
    browser->close();
}
