// The texture page: its category list, where a layer's texture reference
// shows, the open panel's stored keys, the thumbnails, and the texture fill
// actions of the style inspector (references, placement, key colour).
#include "Sources/Window/Textures/GXTextureBrowserView.h"
#include "Sources/Environment/TextureMaterialItem.h"
#include "Sources/Window/Textures/GX3TextureBrowserController.h"

#include "Platform/Foundation/KeyValue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3PictureSprayUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style2D/GX3TextureUnit.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Foundation/ImageAppropriateColor.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/StyleInspector/GXPostEffectCommands.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Sources/Window/Textures/GXSprayPresetsBrowser.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QStackedWidget>
#include <QUrl>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Makes the missing parent folders too, so tests can name a category and a picture in one path.
// The assertion returns only from this helper, not from the test that called it.
void writeBrowserPicture(const QString& path, const QColor& color = Qt::red)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

// A content library of textures, a container and a user's folder of its own.
class GXTextureBrowserViewTest : public ::testing::Test
{
protected:
    // Two sets of folders are set up here: the locations installed for the whole process, and the
    // Folders value handed to a view directly. They are different directories, so a test that goes
    // through GXWorkspace has to write its pictures there itself.
    void SetUp() override
    {
        // The settings live in a file inside the temporary folder, so each test starts with no
        // remembered category and leaves the user's own settings alone.
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.conf")));
        GXWorkspace::Locations locations;
        locations.bundleResources = dir.filePath(QStringLiteral("bundle"));
        locations.container = dir.filePath(QStringLiteral("container"));
        locations.homeFolder = dir.filePath(QStringLiteral("home"));
        locations.defaults = defaults.get();
        GXWorkspace::setLocations(locations);

        folders.textures = dir.filePath(QStringLiteral("Textures"));
        folders.textureRoot = folders.textures;
        folders.vectorTiles = folders.textures + QStringLiteral("/Vector_tile");
        folders.resources = dir.filePath(QStringLiteral("resources"));
        folders.pictures = dir.filePath(QStringLiteral("Pictures"));
        // Masks and Normals are there to be left out of the texture page's list, while Stone and
        // Wood have to appear. Wood holds two pictures, so that a selection in it can be told from
        // simply taking the first.
        for (const char* name : {"Wood/oak.png", "Wood/pine.png", "Stone/granite.png", "Masks/m.png",
                                 "Vector_tile/tile.png", "Normals/n.png"})
            writeBrowserPicture(folders.textures + QLatin1Char('/') + QLatin1String(name));
        custom = dir.filePath(QStringLiteral("mine"));
        writeBrowserPicture(custom + QStringLiteral("/a.png"));
        writeBrowserPicture(custom + QStringLiteral("/b.png"));
        // Opening the file is enough to create it, and the temporary object closes it at the end
        // of the statement. It is the one file in the folder that must be neither listed nor
        // accepted as a drop.
        QFile(custom + QStringLiteral("/notes.txt")).open(QIODevice::WriteOnly);
    }
    void TearDown() override { GXWorkspace::setLocations({}); }

    // The remembered folder, files and index are read while the view is built and loaded, so a
    // test has to store its settings before it calls this. The view gets neither an inspector nor
    // a window.
    std::unique_ptr<GXTextureBrowserView> makeView()
    {
        auto view = std::make_unique<GXTextureBrowserView>(nullptr, nullptr, folders, defaults.get());
        view->loadData();
        return view;
    }
    // Categories are told apart by the tag stored with the item and not by their position, which
    // shifts as soon as a custom entry is listed. An item without a tag also reads as 0, like a
    // plain category.
    static int currentTag(const GXTextureBrowserView& view)
    {
        const GXPopUpButton* popUp = view.categoryPopUpButton();
        return popUp->itemData(popUp->currentIndex(), ControlAdditions::TagRole).toInt();
    }

    // Declared first and so destroyed last: the settings object refers to a file in this folder
    // and has to be gone before the folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    GXTextureBrowserView::Folders folders;
    QString custom;
};

// The list runs in a fixed order: the category folders by name with tag 0, the vector tiles with
// 500, an empty entry, at most one custom entry, and the chooser with 111. Positions stored in the
// settings count on this order.
TEST_F(GXTextureBrowserViewTest, CategoriesLeaveOutIgnoredFoldersAndShowOnlyAnExistingCustomEntry)
{
    using C = GXTextureBrowserView::Category;
    const QString a = custom + QStringLiteral("/a.png");
    const QString gone = dir.filePath(QStringLiteral("gone"));
    const struct
    {
        const char* name;
        QVariant folder;
        QVariant files;
        QList<C> custom;
    } cases[] = {
        {"nothing remembered", {}, {}, {}},
        {"a folder", custom, {}, {C{QStringLiteral("mine"), 110, custom}}},
        {"a folder that has gone", gone, {}, {}},
        {"files, one of them gone", {}, QVariantList{gone + QStringLiteral("/x.png"), a},
         {C{QStringLiteral("mine"), 112, {}, {a}}}},
        {"a folder wins over files", custom, QVariantList{a}, {C{QStringLiteral("mine"), 110, custom}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both keys are written in every pass, with an empty variant for "not set", so nothing
        // remembered by one case carries over into the next.
        defaults->setObject(c.folder, GXTextureBrowserView::recentCustomFolderKey);
        defaults->setObject(c.files, GXTextureBrowserView::recentCustomFilesKey);
        // With files remembered, those that no longer exist are dropped: of gone/x.png and
        // mine/a.png only the second stays. The entry is then called "mine" after the folder of
        // that file, carries tag 112 and lists the file itself instead of a folder.
        QList<C> expected{C{QStringLiteral("Stone"), 0, folders.textures + QStringLiteral("/Stone")},
                          C{QStringLiteral("Wood"), 0, folders.textures + QStringLiteral("/Wood")},
                          C{QStringLiteral("Vector_tile"), 500, {}}, C{}};
        expected << c.custom;
        expected << C{QStringLiteral("Custom Folder..."), 111, {}};
        EXPECT_EQ(GXTextureBrowserView::categoriesFor(folders, *defaults), expected);
    }
}

// A reference with a folder in it is looked up among the categories. A bare name is tried in the
// user's folder first and otherwise taken to lie in the container. With no texture to show, the
// answer is the vector tiles' tag 500 and no selected picture.
TEST_F(GXTextureBrowserViewTest, ReferencesShowTheirCategoryTheUsersFolderOrTheContainer)
{
    const QString oak = folders.textures + QStringLiteral("/Wood/oak.png");
    // No step writes this file, so the expected path is put together from the container folder and
    // the name alone. The answer for a bare name does not depend on the file being there.
    const QString copy = folders.resources + QStringLiteral("/other.png");
    using R = GXTextureBrowserView::Resolution;
    // The expected value holds the tag, the category's title, the paths to list and the picture to
    // select. A tag of -1 goes with a title, because the plain categories share tag 0 and only the
    // title tells them apart.
    const struct
    {
        const char* name;
        QString customFolder;
        QString dataRef;
        bool hasTexture;
        R expected;
    } cases[] = {
        {"category file", custom, QStringLiteral("Wood/oak.png"), true,
         R{-1, QStringLiteral("Wood"), {folders.textures + QStringLiteral("/Wood")}, oak}},
        {"bare name in the user's folder", custom, QStringLiteral("b.png"), true,
         R{110, {}, {custom}, custom + QStringLiteral("/b.png")}},
        {"bare name in the container", custom, QStringLiteral("other.png"), true, R{111, {}, {copy}, copy}},
        {"bare name without a user's folder", QString(), QStringLiteral("other.png"), true, R{111, {}, {copy}, copy}},
        {"fill that is no texture", custom, QStringLiteral("Wood/oak.png"), false,
         R{500, {}, {folders.textures + QStringLiteral("/Wood")}, {}}},
        {"no reference", custom, QString(), false, R{500, {}, {folders.vectorTiles}, {}}},
        {"vector tile", custom, QStringLiteral("Vector_tile/tile.png"), true,
         R{500, {}, {folders.vectorTiles}, folders.vectorTiles + QStringLiteral("/tile.png")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GXTextureBrowserView::resolveReference(folders, c.customFolder, c.dataRef, c.hasTexture, QString()),
                  c.expected)
            << c.name;
}

TEST_F(GXTextureBrowserViewTest, ShowingAReferenceSelectsItsPictureWithoutPickingIt)
{
    auto view = makeView();
    int picked = 0;
    // Connected before the reference is shown, so a signal sent while the controls are being
    // updated would be counted. If showing counted as picking, merely selecting a layer would
    // write a texture back into it.
    QObject::connect(view.get(), &GXTextureBrowserView::texturePicked, [&picked] { ++picked; });
    view->updateControlsForReference(QStringLiteral("Wood/pine.png"), true);
    EXPECT_EQ(view->categoryPopUpButton()->currentText(), QStringLiteral("Wood"));
    EXPECT_EQ(view->imagePaths().size(), 2);
    // pine.png comes second in its folder, after oak.png, so this also shows that the selection
    // follows the reference and does not stay on the first picture.
    EXPECT_EQ(view->selectedPath(), folders.textures + QStringLiteral("/Wood/pine.png"));
    EXPECT_EQ(picked, 0);
}

TEST_F(GXTextureBrowserViewTest, OpenPanelStoresAFolderOrFilesAndCancelRestoresTheCategory)
{
    // One folder: remembered and listed with tag 110.
    {
        auto view = makeView();
        // The first argument says whether the panel was confirmed, the second what was chosen. A
        // single folder is remembered as a folder; a list of files takes the other branch, tested
        // below.
        view->openPanelDidEnd(true, {custom});
        EXPECT_EQ(defaults->stringForKey(GXTextureBrowserView::recentCustomFolderKey), custom);
        EXPECT_EQ(currentTag(*view), GXTextureBrowserView::TagCustomFolder);
        EXPECT_EQ(defaults->integerForKey(GXTextureBrowserView::recentCategoryIndexKey),
                  view->categoryPopUpButton()->currentIndex());
        EXPECT_EQ(view->imagePaths(), (QStringList{custom + QStringLiteral("/a.png"), custom + QStringLiteral("/b.png")}));
    }
    // Clears only the stored position, so the next view does not open on the custom entry. The
    // custom folder's key stays on purpose: choosing files has to remove it, since a remembered
    // folder would win over them.
    defaults->setObject(QVariant(), GXTextureBrowserView::recentCategoryIndexKey);
    // Files: exactly those, remembered as the custom files (tag 112) in
    // place of the folder, and listed again from the pop-up.
    {
        auto view = makeView();
        // The files come from two folders and are not in name order. The view has to keep exactly
        // this order, and the entry takes its title "mine" from the folder of the first file.
        const QStringList files{custom + QStringLiteral("/b.png"), folders.textures + QStringLiteral("/Wood/oak.png")};
        view->openPanelDidEnd(true, files);
        EXPECT_EQ(view->imagePaths(), files);
        EXPECT_FALSE(defaults->objectForKey(GXTextureBrowserView::recentCustomFolderKey).isValid());
        EXPECT_EQ(defaults->arrayForKey(GXTextureBrowserView::recentCustomFilesKey), (QVariantList{files[0], files[1]}));
        EXPECT_EQ(currentTag(*view), GXTextureBrowserView::TagCustomFiles);
        EXPECT_EQ(view->categoryPopUpButton()->currentText(), QStringLiteral("mine"));
        EXPECT_EQ(defaults->integerForKey(GXTextureBrowserView::recentCategoryIndexKey),
                  view->categoryPopUpButton()->currentIndex());
        // Goes to the first category and back through the stored position, which proves that the
        // entry can list the files again from what was remembered. Setting the index does not
        // count as a user's choice, so categoryPopUp is called after each change.
        view->categoryPopUpButton()->setCurrentIndex(0);
        view->categoryPopUp();
        view->categoryPopUpButton()->setCurrentIndex(defaults->integerForKey(GXTextureBrowserView::recentCategoryIndexKey));
        view->categoryPopUp();
        EXPECT_EQ(view->imagePaths(), files);
    }
    defaults->setObject(QVariant(), GXTextureBrowserView::recentCustomFilesKey);
    // Cancel: back to the stored index, else the first item.
    const struct
    {
        QVariant stored;
        int index;
    } cancels[] = {{QVariant(), 0}, {1, 1}, {99, 0}};
    for (const auto& c : cancels) {
        // Stored anew in every pass, because working with a view may itself write this key.
        defaults->setObject(c.stored, GXTextureBrowserView::recentCategoryIndexKey);
        auto view = makeView();
        // Moves the pop-up to a position that no case expects, so the cancel has to do the
        // restoring. The list has five entries here, 0 to 4, so a stored 1 is used as it is, while
        // 99 falls back to 0, as a missing value does.
        view->categoryPopUpButton()->setCurrentIndex(3);
        view->openPanelDidEnd(false, {});
        EXPECT_EQ(view->categoryPopUpButton()->currentIndex(), c.index);
    }
}

// This is a different key from the one the open panel restores. A stored position may be left over
// from a longer list, so 50 as well as the negative -3 must lead to the first category and not to
// an empty selection.
TEST_F(GXTextureBrowserViewTest, RecentIndexOutOfRangeSelectsTheFirstCategory)
{
    const struct
    {
        qint64 stored;
        int index;
    } cases[] = {{1, 1}, {50, 0}, {-3, 0}};
    for (const auto& c : cases) {
        defaults->setInteger(c.stored, GXTextureBrowserView::recentTextureIndexKey);
        EXPECT_EQ(makeView()->categoryPopUpButton()->currentIndex(), c.index) << c.stored;
    }
}

TEST_F(GXTextureBrowserViewTest, ThumbnailsArriveForEveryPicture)
{
    auto view = makeView();
    view->loadIKBrowserWithInfo({{QStringLiteral("paths"), QStringList{custom}}});
    // The thumbnails are not certain to be there when the folder has just been listed, so the test
    // waits before counting. The folder holds three files, and the text file gets no thumbnail,
    // which leaves two.
    view->waitForThumbnails();
    EXPECT_EQ(view->loadedThumbnailCount(), 2);
    const QModelIndex first = view->collectionView()->model()->index(0, 0);
    EXPECT_FALSE(first.data(Qt::DecorationRole).isNull());
}

// ---- The style inspector's texture actions ------------------------------------------------

class GXTextureFillTest : public GXTextureBrowserViewTest
{
protected:
    // The base set-up runs first, because the controller's work goes through the installed
    // locations and their settings.
    void SetUp() override
    {
        GXTextureBrowserViewTest::SetUp();
        document.setWritesPreviews(false);
        for (int i = 0; i < 2; ++i)
            document.addLayer(core3test::rectangleLayer(QRectF(10 + 120 * i, 10, 100, 50)));
        GXStyleController::Selection selection;
        // The controller is given functions and not values, so it reads the selection at the
        // moment it needs it. A test can assign a new set to the member and call updateControls
        // without handing over a new Selection.
        selection.document = [this] { return &document; };
        selection.selectedLayerIndexes = [this] { return selected; };
        controller.setSelection(selection);
        controller.updateControls();
    }
    GX3TextureUnit* texture(int i) { return document.layerAtIndex(i)->styleUnit2D()->textureUnit(); }

    // The controller is declared after the document and the index set, so it is destroyed before
    // them. Its selection functions capture this fixture and hand out the address of the document,
    // so the order of these members matters.
    GX3Document document;
    IndexSet selected{0, 1};
    GXStyleController controller;
};

// A picture under the root keeps its place there as the reference, while one from elsewhere is
// copied into the container and referred to by the copy's name. A path through ".." is cleaned
// first: Stone/../Wood/oak.png gives Wood/oak.png.
TEST_F(GXTextureFillTest, TextureReferenceIsRelativeInsideTheRootElseACopy)
{
    const QString root = folders.textures;
    const struct
    {
        const char* name;
        QString path;
        bool ok;
        QString reference; // empty: a copy's name, checked to exist
    } cases[] = {
        {"category file", root + QStringLiteral("/Wood/oak.png"), true, QStringLiteral("Wood/oak.png")},
        {"through ..", root + QStringLiteral("/Stone/../Wood/oak.png"), true, QStringLiteral("Wood/oak.png")},
        {"user's folder", custom + QStringLiteral("/a.png"), true, QString()},
        {"missing file", custom + QStringLiteral("/gone.png"), false, QString()},
    };
    // A sibling whose name only begins like the root is no category file.
    writeBrowserPicture(root + QStringLiteral("X/c.png"));
    // "TexturesX" begins with the same letters as "Textures", so comparing prefixes without the
    // separator would take it for a file inside the root. The bare name in the result shows that
    // it was treated as foreign.
    const auto sibling = GXStyleController::textureReferenceForPath(root + QStringLiteral("X/c.png"), root);
    ASSERT_TRUE(sibling);
    EXPECT_EQ(sibling.value(), QStringLiteral("c.png"));
    for (const auto& c : cases) {
        const auto reference = GXStyleController::textureReferenceForPath(c.path, root);
        // An ASSERT, since a mismatch would leave no value for the lines below to read.
        ASSERT_EQ(bool(reference), c.ok) << c.name;
        if (!c.ok)
            continue;
        if (!c.reference.isEmpty())
            EXPECT_EQ(reference.value(), c.reference) << c.name;
        else
            EXPECT_TRUE(QFileInfo::exists(GXWorkspace::getSandboxResourcesPath() + QLatin1Char('/') + reference.value()))
                << c.name;
    }
}

// The copy has to succeed before a layer is touched. If the fill type changed first, a failed copy
// would leave a texture fill without its picture and an undo step for a change that never took
// place.
TEST_F(GXTextureFillTest, AFileThatCannotBeCopiedChangesNothing)
{
    const qint32 fillType = document.layerAtIndex(0)->styleUnit2D()->fillType();
    const QString dataRef = texture(0)->dataRef();
    EXPECT_FALSE(controller.changeTextureWithPath(custom + QStringLiteral("/gone.png")));
    EXPECT_EQ(document.layerAtIndex(0)->styleUnit2D()->fillType(), fillType);
    EXPECT_EQ(texture(0)->dataRef(), dataRef);
    EXPECT_FALSE(document.undoManager()->canUndo());
}

// Both selected layers take the picture under one named action. The undo name is the untranslated
// key.
TEST_F(GXTextureFillTest, ChosenPictureBecomesTheTextureFillWithItsUndoName)
{
    ASSERT_TRUE(controller.changeTextureWithPath(custom + QStringLiteral("/a.png")));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(document.layerAtIndex(i)->styleUnit2D()->fillType(), GX3StyleUnit2D::FillTexture);
        EXPECT_FALSE(texture(i)->dataRef().isEmpty());
    }
    EXPECT_EQ(document.undoManager()->undoActionName(), QStringLiteral("CHANGE_TEXTURE_IMAGE"));
}

// The tags 1 to 4 are stored as they are, and anything else becomes 4, as 7 and 0 do here.
// Choosing a placement also turns the fill into a texture fill.
TEST_F(GXTextureFillTest, PlacementStoresOneThreeOrFourAndAnyOtherTagAsFour)
{
    GXPopUpButton* popUp = controller.textureFitPositionPopUpButton();
    // Adds items for the tags under test, so that values the control does not offer by itself can
    // still reach the action through it.
    for (int tag : {2, 7, 0}) {
        popUp->addItem(QString::number(tag));
        popUp->setItemData(popUp->count() - 1, tag, ControlAdditions::TagRole);
    }
    const struct
    {
        int tag;
        qint32 stored;
    } cases[] = {{1, 1}, {3, 3}, {4, 4}, {2, 2}, {7, 4}, {0, 4}};
    for (const auto& c : cases) {
        // The loop runs on after a match, so if a tag appears twice the item added last is the one
        // chosen.
        for (int i = 0; i < popUp->count(); ++i)
            if (popUp->itemData(i, ControlAdditions::TagRole).toInt() == c.tag)
                popUp->setCurrentIndex(i);
        // textureControls tells from the control it is given which setting to change. It reads the
        // pop-up's current tag, so the index must be set before the call.
        controller.textureControls(popUp);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(texture(i)->type(), c.stored) << c.tag;
            EXPECT_EQ(document.layerAtIndex(i)->styleUnit2D()->fillType(), GX3StyleUnit2D::FillTexture);
        }
    }
}

// The colour is worked out for each layer from its own texture. Taking it once from the first
// layer and giving it to the whole selection would pass the first round of checks and fail the
// second.
TEST_F(GXTextureFillTest, KeyColourResetGivesEachLayerItsOwnDominantColour)
{
    const QColor colours[] = {QColor(200, 30, 30), QColor(30, 40, 210)};
    for (int i = 0; i < 2; ++i) {
        QImage pixels(16, 16, QImage::Format_ARGB32);
        pixels.fill(colours[i]);
        texture(i)->setTexture(Image::imageWithQImage(pixels));
        // Starts from a green that neither picture contains, so a reset that does nothing cannot
        // pass.
        texture(i)->setKeyColor(Qt::green);
    }
    controller.textureControls(controller.textureKeyColorResetButton());
    for (int i = 0; i < 2; ++i) {
        const QColor expected = ImageAppropriateColor::appropriateColor(texture(i)->texture());
        const QColor key = texture(i)->keyColor();
        // The channels run from 0 to 1, so 0.02 allows about five steps of 255, enough for
        // rounding while the colour is stored.
        EXPECT_NEAR(key.redF(), expected.redF(), 0.02) << i;
        EXPECT_NEAR(key.greenF(), expected.greenF(), 0.02) << i;
        EXPECT_NEAR(key.blueF(), expected.blueF(), 0.02) << i;
    }
    EXPECT_NE(texture(0)->keyColor(), texture(1)->keyColor());
}

// The values of a preset may be numbers or text, as the offset "3" shows. A preset without a blur
// has to set it to 0 and not leave the former value, or the shadow of an earlier preset would stay
// on the layer.
TEST_F(GXTextureFillTest, SprayPresetStoresItsShadowAsNumbersAndAMissingBlurAsZero)
{
    const struct
    {
        QVariantMap preset;
        double blur;
        double offset;
    } cases[] = {
        {{{QStringLiteral("shadowOffset"), QStringLiteral("3")}, {QStringLiteral("cellSize"), 0.3}}, 0.0, 3.0},
        {{{QStringLiteral("shadowBlur"), 2.5}, {QStringLiteral("shadowOffset"), 1}}, 2.5, 1.0},
    };
    for (const auto& c : cases) {
        controller.setParticlesForSelectedLayerWithDict(c.preset);
        for (int i = 0; i < 2; ++i) {
            GX3StyleUnit2D* style = document.layerAtIndex(i)->styleUnit2D();
            EXPECT_EQ(style->fillType(), GX3StyleUnit2D::FillPictureSpray);
            EXPECT_DOUBLE_EQ(style->pictureSprayUnit()->shadowBlur(), c.blur);
        }
    }
    // Only the first preset has a cell size. It still reads 0.3 after the second, so a missing
    // cell size, unlike a missing blur, leaves the stored value as it is.
    EXPECT_DOUBLE_EQ(document.layerAtIndex(0)->styleUnit2D()->pictureSprayUnit()->cellSize(), 0.3);
}

// The references are taken over in their given order for each selected layer. Neither picture
// exists on disk, so setting the fill does not depend on finding them.
TEST_F(GXTextureFillTest, SprayPicturesBecomeTheSprayFill)
{
    const QStringList refs{QStringLiteral("Particles/a.png"), QStringLiteral("Particles/b.png")};
    controller.sprayFillChange(refs);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(document.layerAtIndex(i)->styleUnit2D()->fillType(), GX3StyleUnit2D::FillPictureSpray);
        EXPECT_EQ(document.layerAtIndex(i)->styleUnit2D()->pictureSprayUnit()->dataRefArray(), refs);
    }
    EXPECT_EQ(document.undoManager()->undoActionName(), QStringLiteral("CHANGE_SPRAY_FILL"));
}

TEST_F(GXTextureFillTest, CopyIsOfferedOnlyForATextureFill)
{
    GXTextureBrowserView view(&controller, nullptr, folders, defaults.get());
    EXPECT_FALSE(view.canCopyTexture());
    ASSERT_TRUE(controller.changeTextureWithPath(custom + QStringLiteral("/a.png")));
    EXPECT_TRUE(view.canCopyTexture());
    const GXTextureParameters::BindingInfo info = view.infoForBinding(QStringLiteral("dataRef"));
    EXPECT_EQ(info.keyPath, QStringLiteral("selected.styleUnit2D.textureUnit.dataRef"));
    // Two layers are selected, and the binding names the texture unit of the first. The key path
    // begins at "selected", while the object is the unit itself.
    EXPECT_EQ(info.unitObject.data(), texture(0));
    // A name with no binding gives an empty key path, which callers can test for.
    EXPECT_TRUE(view.infoForBinding(QStringLiteral("other")).keyPath.isEmpty());
}

// The refresh shows the selected layer's own picture on the texture page,
// with its placement and key colour: A's, then B's, then A's again; a layer
// whose fill is no texture leaves nothing selected.
// Showing is never picking: the layers keep their textures.
TEST_F(GXTextureFillTest, TexturePageFollowsTheSelectedLayer)
{
    // A third layer, at index 2, which keeps its plain fill for the last part of the test.
    document.addLayer(core3test::rectangleLayer(QRectF(10, 100, 100, 50)));
    const QString pictures[] = {custom + QStringLiteral("/a.png"), custom + QStringLiteral("/b.png")};
    for (int i = 0; i < 2; ++i) {
        // The selection is narrowed to one layer before each change; otherwise the second picture
        // would also replace the first layer's texture.
        selected = IndexSet{i};
        ASSERT_TRUE(controller.changeTextureWithPath(pictures[i]));
    }
    const QString references[] = {texture(0)->dataRef(), texture(1)->dataRef()};
    // If both references were equal, a page that never changed would pass the loop below.
    ASSERT_NE(references[0], references[1]);
    const qint32 placements[] = {GX3TextureUnit::TypeCover, GX3TextureUnit::TypeTile};
    for (int i = 0; i < 2; ++i)
        texture(i)->setType(placements[i]);
    // Only the second layer gets a key colour and the first keeps its own, so the well has to show
    // a different colour after each switch.
    texture(1)->setKeyColor(QColor(30, 200, 40));
    const QString resources = GXWorkspace::getSandboxResourcesPath();
    // Taken after all the preparations, so an increase found at the end can only come from
    // refreshing the page.
    const quint64 steps = document.undoManager()->changeCount();

    // Returning to the first layer catches controls that are filled once and then kept: they would
    // still show the second layer's picture, placement or colour.
    for (int i : {0, 1, 0}) {
        selected = IndexSet{i};
        controller.updateControls();
        GXTextureBrowserView* view = controller.textureBrowserView();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->selectedPath(), resources + QLatin1Char('/') + references[i]) << i;
        // A picture of the document's own shows under "Custom Folder...".
        EXPECT_EQ(currentTag(*view), GXTextureBrowserView::TagChooseFolder) << i;
        const GXPopUpButton* placement = controller.textureFitPositionPopUpButton();
        EXPECT_EQ(placement->itemData(placement->currentIndex(), ControlAdditions::TagRole).toInt(), placements[i]);
        EXPECT_EQ(controller.textureKeyColorWell()->color().rgb(), texture(i)->keyColor().rgb()) << i;
    }
    EXPECT_NE(texture(0)->keyColor().rgb(), texture(1)->keyColor().rgb());

    // The plain layer, as the switcher opens its texture page.
    selected = IndexSet{2};
    controller.updateControls();
    // A refresh follows the layer's actual fill, which here is no texture, so the texture page has
    // to be opened by hand. It then falls back to the vector tiles with nothing selected.
    controller.updateFillControlsWithType(GX3StyleUnit2D::FillTexture);
    GXTextureBrowserView* view = controller.textureBrowserView();
    EXPECT_TRUE(view->selectedPath().isEmpty());
    EXPECT_EQ(currentTag(*view), GXTextureBrowserView::TagVectorTiles);

    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(texture(i)->dataRef(), references[i]);
    EXPECT_EQ(document.undoManager()->changeCount(), steps);
}

// The category picks the controls below the browser: the vector tiles
// their key colour, any other category a picture's placement.
TEST_F(GXTextureFillTest, CategoryChoosesTheTextureControlsPage)
{
    // The inspector's own browser is not given the fixture's folders, so this picture goes to the
    // installed textures folder. It is written before the page is opened, so that a plain category
    // is there to be chosen.
    writeBrowserPicture(GXWorkspace::texturesFolder() + QStringLiteral("/Wood/oak.png"));
    controller.updateFillControlsWithType(GX3StyleUnit2D::FillTexture);
    GXTextureBrowserView* view = controller.textureBrowserView();
    ASSERT_NE(view, nullptr);
    QStackedWidget* pages = controller.textureControlsTabView();
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("TEXTURE"));
    const struct
    {
        int tag;
        const char* page;
    } cases[] = {{GXTextureBrowserView::TagVectorTiles, "SMART_TEXTURE"},
                 {GXTextureBrowserView::TagCategory, "TEXTURE"},
                 {GXTextureBrowserView::TagVectorTiles, "SMART_TEXTURE"}};
    GXPopUpButton* popUp = view->categoryPopUpButton();
    for (const auto& c : cases) {
        int index = -1;
        // Takes the first item with the wanted tag. Items without a tag are skipped explicitly,
        // because an empty variant converts to 0 and would pass for a plain category.
        for (int i = 0; i < popUp->count() && index < 0; ++i)
            if (!popUp->itemData(i, ControlAdditions::TagRole).isNull()
                && popUp->itemData(i, ControlAdditions::TagRole).toInt() == c.tag)
                index = i;
        ASSERT_GE(index, 0) << c.tag;
        popUp->setCurrentIndex(index);
        // Setting the index in code does not send this signal, which stands for a user's choice,
        // so it is sent by hand. Without it the controls below the browser would stay as they
        // were.
        emit popUp->activated(index);
        EXPECT_EQ(pages->currentWidget()->objectName(), QLatin1String(c.page)) << c.tag;
        // Checks that the visible page really contains the control in question, and not just that
        // its name is right: the key colour for vector tiles, the placement for other categories.
        EXPECT_TRUE(pages->currentWidget()->isAncestorOf(c.tag == GXTextureBrowserView::TagVectorTiles
                                                             ? static_cast<QWidget*>(controller.textureKeyColorWell())
                                                             : controller.textureFitPositionPopUpButton()));
    }
}

// A spray browser that counts what the inspector and its add button ask.
class CountingSprayBrowser : public GXSprayPresetsBrowser
{
public:
    // The view is made without a parent, and the inspector later puts it into its own host widget.
    // From then on two owners could delete it, this object and that host.
    CountingSprayBrowser(QObject* window, Host host) : GXSprayPresetsBrowser(std::move(host)), window(window)
    {
        view = new QWidget();
        view->setObjectName(QStringLiteral("countingSprayView"));
    }
    // If the host widget went first, it has already deleted the view as its child and the QPointer
    // reads null, so this delete does nothing. A plain pointer would lead to a second delete.
    ~CountingSprayBrowser() override { delete view.data(); }
    QWidget* browserView() const override { return view; }
    void updateControls() override { ++updates; }
    QStringList selectedDataRefs() const override { return {QStringLiteral("Particles/leaf.png")}; }
    void reloadCatalogFromSelectedFolder() override { ++reloads; }

    QObject* window;
    QPointer<QWidget> view;
    int updates = 0;
    int reloads = 0;
};

// The spray page makes its browser once through the installed factory, with
// the document window; the browser's calls reach the inspector and the
// window's preset saver, and the add button lists the catalogue again.
TEST_F(GXTextureBrowserViewTest, SprayPageMakesItsBrowserOnceAndItsCallsReachTheWindow)
{
    GXFilterCatalog::registerAll();
    int made = 0;
    CountingSprayBrowser* browser = nullptr;
    // The counter goes up before the local variable of the same name hides it. The bare pointer is
    // kept for the checks, as ownership passes to whoever called the factory.
    GXSprayPresetsBrowser::setFactory([&](QObject* window, GXSprayPresetsBrowser::Host host) {
        ++made;
        auto made = std::make_unique<CountingSprayBrowser>(window, std::move(host));
        browser = made.get();
        return std::unique_ptr<GXSprayPresetsBrowser>(std::move(made));
    });
    // The factory is global and its lambda refers to local variables of this test. This guard
    // removes it even when an ASSERT leaves the test early, so that a later test cannot call into
    // variables that are gone.
    struct ClearFactory
    {
        ~ClearFactory() { GXSprayPresetsBrowser::setFactory({}); }
    } clearFactory;

    GX3Document document;
    document.setWritesPreviews(false);
    for (int i = 0; i < 2; ++i)
        document.addLayer(core3test::rectangleLayer(QRectF(10 + 120 * i, 10, 100, 50)));
    // Only the second layer has a spray fill. The first stays plain, so the browser's calls
    // further down can be seen to change it.
    document.layerAtIndex(1)->styleUnit2D()->setFillType(GX3StyleUnit2D::FillPictureSpray);
    GXWindowController window;
    window.setDocument(&document);
    int saved = 0;
    // Takes the place of the window's own saving, so pressing the add button counts a call and
    // writes no package.
    window.setCustomParticlesSaver([&saved] {
        ++saved;
        return true;
    });
    GXStyleController* style = window.styleController();
    // The browser is made when the spray page is first shown, not together with the inspector.
    EXPECT_EQ(style->particlesBrowserController(), nullptr);

    // The second turn shows the same page again. It has to update the browser that already exists,
    // hence one made in all and at least one update for each turn.
    for (int turn = 0; turn < 2; ++turn) {
        window.selectedLayersController()->setSelectionIndexes(IndexSet{1});
        style->updateControls();
    }
    ASSERT_EQ(made, 1);
    ASSERT_EQ(style->particlesBrowserController(), browser);
    EXPECT_EQ(browser->window, &window);
    EXPECT_GE(browser->updates, 2);
    EXPECT_EQ(browser->view->parentWidget(), style->particlesBrowserHost());

    browser->addCatalogItemButton();
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(browser->reloads, 1);

    // Selects the plain layer, so a spray fill found there afterwards can only have come through
    // the host's function. The host acts on the selection at the time of the call.
    window.selectedLayersController()->setSelectionIndexes(IndexSet{0});
    browser->host().sprayFillChange(browser->selectedDataRefs());
    GX3StyleUnit2D* first = document.layerAtIndex(0)->styleUnit2D();
    EXPECT_EQ(first->fillType(), GX3StyleUnit2D::FillPictureSpray);
    EXPECT_EQ(first->pictureSprayUnit()->dataRefArray(), QStringList{QStringLiteral("Particles/leaf.png")});
    browser->host().setParticlesForSelectedLayerWithDict({{QStringLiteral("shadowBlur"), 2.0}});
    EXPECT_DOUBLE_EQ(first->pictureSprayUnit()->shadowBlur(), 2.0);
}

// Without a preset saver installed the add button stores nothing and still
// lists the catalogue again.
TEST_F(GXTextureBrowserViewTest, SprayAddButtonWithoutASaverOnlyReloads)
{
    CountingSprayBrowser browser(nullptr, {});
    browser.addCatalogItemButton();
    EXPECT_EQ(browser.reloads, 1);
}

TEST_F(GXTextureBrowserViewTest, DropsOfPictureFilesAreRememberedAndOthersRefused)
{
    auto view = makeView();
    const QString picture = custom + QStringLiteral("/a.png");
    const struct
    {
        const char* name;
        QString file;
        bool accepted;
    } cases[] = {
        {"picture file", picture, true},
        {"text file", custom + QStringLiteral("/notes.txt"), false},
        {"missing picture", custom + QStringLiteral("/gone.png"), false},
    };
    // The accepted drop comes first on purpose: the two refused ones follow, and the checks after
    // the loop show that they neither replaced the remembered folder nor emptied the list. The
    // missing file has a picture's extension, so the extension alone is not enough.
    for (const auto& c : cases) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(c.file)});
        EXPECT_EQ(view->dropMimeData(&data), c.accepted) << c.name;
    }
    EXPECT_EQ(GXPreferencesController::recentTextureDictionary().value(QStringLiteral("category")).toString(), custom);
    EXPECT_TRUE(view->imagePaths().contains(picture));
}

TEST_F(GXTextureBrowserViewTest, VectorTileKeyColourRecoloursTheSelectedTile)
{
    const QString tile = folders.vectorTiles + QStringLiteral("/red.svg");
    QFile file(tile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One red square fills the whole drawing, so the pixel in the middle shows the fill and not an
    // edge or the background.
    file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\" viewBox=\"0 0 20 20\">"
               "<rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"#ff0000\"/></svg>");
    file.close();
    auto view = makeView();
    view->loadIKBrowserWithInfo({{QStringLiteral("paths"), QStringList{folders.vectorTiles}},
                                 {QStringLiteral("selectedPath"), tile}});
    ASSERT_EQ(view->selectedPath(), tile);
    view->setKeyColor(QColor(0, 0, 255));
    const QImage blue = view->selectedTilePicture();
    ASSERT_FALSE(blue.isNull());
    const QColor centre = blue.pixelColor(blue.width() / 2, blue.height() / 2);
    // The two channels are compared with each other and not with exact values, so the test does
    // not depend on how the tile is rendered. The square began as pure red, so more blue than red
    // means it was recoloured.
    EXPECT_GT(centre.blue(), centre.red());
    // Without a layer the refresh shows the default tile; pick ours again.
    view->loadIKBrowserWithInfo({{QStringLiteral("paths"), QStringList{folders.vectorTiles}},
                                 {QStringLiteral("selectedPath"), tile}});
    // An invalid colour means no key colour and brings back the drawing's own red. Nothing may
    // therefore have been written into the tile's file by the blue before.
    view->setKeyColor(QColor());
    const QImage reset = view->selectedTilePicture();
    ASSERT_FALSE(reset.isNull());
    const QColor original = reset.pixelColor(reset.width() / 2, reset.height() / 2);
    EXPECT_GT(original.red(), original.blue());
    // A raster picture has no drawing to recolour.
    view->loadIKBrowserWithInfo({{QStringLiteral("paths"), QStringList{folders.vectorTiles}},
                                 {QStringLiteral("selectedPath"), folders.vectorTiles + QStringLiteral("/tile.png")}});
    view->setKeyColor(Qt::blue);
    EXPECT_TRUE(view->selectedTilePicture().isNull());
}

TEST_F(GXTextureBrowserViewTest, EffectTextureIsStoredRelativeToTheTexturesFolderOrAsItsPath)
{
    GXFilterCatalog::registerAll();
    GX3Document document;
    document.setWritesPreviews(false);
    document.addLayer(core3test::rectangleLayer(QRectF(10, 10, 100, 50)));
    GXWindowController window;
    window.setDocument(&document);
    window.selectedLayersController()->setSelectionIndexes(IndexSet{0});
    GX3DataProvider2D* provider = document.layerAtIndex(0)->dataProvider2D();
    const GXPostEffectCommands::BuiltInEffect& effect = GXPostEffectCommands::builtInEffects().first();
    provider->addPostEffect(nullptr, effect.filterID, effect.name, 0);
    // The identifier is read back from the stored effect because it is part of the key path of
    // each of its inputs. Without it the lookups below could not name this effect.
    const QString id = provider->postEffects().at(0).toMap().value(QStringLiteral("id")).toString();
    ASSERT_FALSE(id.isEmpty());
    const QString textures = GXWorkspace::texturesFolder();
    writeBrowserPicture(textures + QStringLiteral("/Wood/oak.png"));
    const struct
    {
        // On this route a picture inside the textures folder becomes "Wood/oak.png", while one
        // outside keeps its full path and is not copied. The popover further down copies instead.
        QString path;
        QString stored;
    } cases[] = {
        {textures + QStringLiteral("/Wood/oak.png"), QStringLiteral("Wood/oak.png")},
        {custom + QStringLiteral("/a.png"), custom + QStringLiteral("/a.png")},
    };
    const QString input = id + QStringLiteral(".inputTexture_dataRef");
    for (const auto& c : cases) {
        window.styleController()->changeTextureWithTextureMaterialItem(c.path, input, nullptr);
        // Read back through the same kind of key path a control would use, so the test covers the
        // storing as well as the name it can be found by.
        const auto stored = KeyValue::valueForKeyPath(document.layerAtIndex(0),
                                                      QStringLiteral("dataProvider2D.postEffect.") + input);
        ASSERT_TRUE(stored) << c.path.toStdString();
        EXPECT_EQ(stored->toString(), c.stored);
    }

    // Through the shared texture browser: a click on a picture sets the
    // input the well names and leaves the layer's fill alone.
    const qint32 fillType = document.layerAtIndex(0)->styleUnit2D()->fillType();
    const QString kind = GXTextureBrowser::distortionEffectTextureMaps;
    GX3TextureBrowserController popover({folders.textures, folders.textures + QStringLiteral("/Particles"),
                                         folders.textures + QStringLiteral("/Normals")},
                                        defaults.get());
    QWidget well;
    // The well carries the effect's identifier and the input's name in this property. That is how
    // a picture picked in the shared browser finds its way to the right input.
    well.setProperty("representedObject", input);
    popover.showTexturesOfKind(kind, QPoint(0, 0), &window, &well);
    EXPECT_TRUE(popover.isShown());
    // The distortion maps' list: the mask folders, then the categories but
    // the kind's ignored ones, no vector tiles, and the kind's own keys.
    {
        const GXPopUpButton* popUp = popover.categoryPopUpButtonForTextureBrowserWithIdentifier(kind);
        QStringList titles;
        for (int i = 0; i < popUp->count(); ++i)
            titles << popUp->itemText(i);
        // Mask_2 is listed although the fixture has no such folder, so the mask entries are fixed
        // and not found on disk. Normals is missing as ignored, and Vector_tile stands by name
        // between Stone and Wood like a plain category.
        EXPECT_EQ(titles, (QStringList{QStringLiteral("Masks"), QStringLiteral("Mask_2"), QString(), QStringLiteral("Stone"),
                                       QStringLiteral("Vector_tile"), QStringLiteral("Wood"), QString(),
                                       QStringLiteral("Custom Folder...")}));
        ASSERT_EQ(popover.itemsWithIdentifier(kind).size(), 1u);
        EXPECT_EQ(popover.itemsWithIdentifier(kind).front()->path(), folders.textures + QStringLiteral("/Masks/m.png"));
        popover.openPanelDidEnd(kind, true, {custom});
        // The key has the kind in its middle, so each kind remembers its own folder. The next
        // check makes sure that the texture page's key has not been touched.
        EXPECT_EQ(defaults->stringForKey(QStringLiteral("RecentDISTORTION_EFFECT_TEXTURE_MAPSCustomFolderURL")), custom);
        EXPECT_FALSE(defaults->objectForKey(GXTextureBrowserView::recentCustomFolderKey).isValid());
        EXPECT_EQ(popUp->itemData(popUp->currentIndex(), ControlAdditions::TagRole).toInt(),
                  GXEnvironment::ContentFolderCustomFolderTag);
    }
    // A picture of the user's folder is used through its copy in the container.
    popover.pickItemAtRow(kind, 1);
    // Row 1 is b.png, as the custom folder lists a.png first. The value stored before was the path
    // of a.png, so a pick that did nothing would fail the comparison below.
    const auto stored = KeyValue::valueForKeyPath(document.layerAtIndex(0),
                                                  QStringLiteral("dataProvider2D.postEffect.") + input);
    ASSERT_TRUE(stored);
    EXPECT_EQ(QFileInfo(stored->toString()).absolutePath(), QFileInfo(GXWorkspace::getSandboxResourcesPath()).absoluteFilePath());
    // The contents are compared and not the file names, since the copy may be named differently
    // from the original.
    QFile copy(stored->toString()), original(custom + QStringLiteral("/b.png"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original.readAll());
    EXPECT_EQ(document.layerAtIndex(0)->styleUnit2D()->fillType(), fillType);
}

} // namespace
