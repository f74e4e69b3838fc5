// The spray page: its preset categories, hostile presets, adding and
// removing pictures, the catalogue's size toggle, deleting user presets, and
// a particle picked in the texture browser reaching the layer with undo.
#include "Sources/Window/Textures/GXParticlesBrowserController.h"

#include "Platform/Foundation/Binding.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GXLayersController.h"
#include "Sources/Core3/Style2D/GX3PictureSprayUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXValueTransformers.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Environment/TextureMaterialItem.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Sources/Window/Textures/GX3TextureBrowserController.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/TestWorkspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <numbers>

namespace {

// Paints a 6 by 6 picture in one solid colour, so a test can tell two files apart by reading a
// single pixel. An existing file at the path is overwritten.
void writeParticlesPicture(const QString& path, const QColor& color = Qt::green)
{
    // QImage::save does not create missing folders, so the parents are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(6, 6, QImage::Format_ARGB32);
    image.fill(color);
    // A failed ASSERT returns from this helper alone. The failure is recorded, but the calling
    // test goes on with its next line.
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

// Builds the least that counts as a preset package here: a folder with the spray's values in
// unit.thread and a Resources folder for its pictures. An empty map is accepted, which the listing
// and deleting tests use.
void writeParticlesPreset(const QString& package, const QVariantMap& unit)
{
    // Making Resources makes the package folder on the way, so this has to come before unit.thread
    // is written into it.
    QDir().mkpath(package + QStringLiteral("/Resources"));
    ASSERT_TRUE(PropertyList::writeFile(package + QStringLiteral("/unit.thread"), unit, PropertyList::Format::Xml));
}

// The spray page of the windows made while it lives is the real one.
struct ParticlesBrowserFactory
{
    // The factory is shared by the whole program. Tests declare this guard before their window, so
    // on leaving, by a failed ASSERT too, the window is destroyed first and the factory is cleared
    // after it.
    ParticlesBrowserFactory() { GXSprayPresetsBrowser::setFactory(GXParticlesBrowserController::factory()); }
    ~ParticlesBrowserFactory() { GXSprayPresetsBrowser::setFactory({}); }
};

// The control of the spray page by name, its settings page shown first as
// the user would see it: a page's controls follow the spray while shown.
QWidget* particlesShownControl(GXParticlesBrowserController* spray, const char* name)
{
    // An unknown name gives null. The loop below then does not run and the null reaches the
    // caller, which has to check it where the name could be wrong.
    QWidget* control = spray->control(QLatin1String(name));
    // Steps through the tags as plain integers, so a page is found here just when its tag lies
    // between these two. A control on none of these pages is returned with the pop-over left as it
    // was.
    for (int tag = GXParticlesBrowserController::LightsSettingsTag; control && tag <= GXParticlesBrowserController::ColorizeSettingsTag;
         ++tag) {
        QWidget* page = spray->settingsPage(tag);
        if (!page || !page->isAncestorOf(control))
            continue;
        // The toggle closes a page that is already open, so it is called just when the pop-over is
        // hidden or shows something else. Asking for two controls of the same page in a row
        // therefore leaves that page open.
        if (spray->settingsContentPage() != page || !spray->settingsPopover()->isVisible())
            spray->toggleSettingsButton(tag, spray->settingsButton(tag));
        break;
    }
    return control;
}

// Gives each test a workspace of its own in a temporary folder, with three particle pictures in
// the texture library, an empty folder for user presets and no library presets yet.
class GXParticlesBrowserControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The spray page's bindings convert values through transformers, such as a fraction shown
        // as degrees, so they are registered before a test builds a window.
        GXValueTransformers::registerNamedValueTransformers();
        // The locations have to be in place before the textures and resources folders are asked
        // for below, or those paths would not lie in the test's own folder.
        GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults, TestBundle::Own));
        // The path is set but the folder is not made. The categories test starts from this state,
        // while the custom folder already exists.
        folders.presets = folder.filePath(QStringLiteral("presets"));
        folders.custom = folder.filePath(QStringLiteral("custom"));
        folders.textures = GXWorkspace::texturesFolder();
        folders.resources = GXWorkspace::getSandboxResourcesPath();
        QDir().mkpath(folders.custom);
        writeParticlesPicture(folders.textures + QStringLiteral("/Particles/Leaves/leaf.png"));
        // A normal map for leaf.png, matched by its name. It is not listed as a particle itself:
        // the browser's row 0 is leaf.png and row 1 is twig.png, and picking the leaf turns the
        // lights on.
        writeParticlesPicture(folders.textures + QStringLiteral("/Particles/Leaves/normals_leaf.png"));
        writeParticlesPicture(folders.textures + QStringLiteral("/Particles/Leaves/twig.png"));
    }
    // Runs before the fixture's members are destroyed, so the workspace stops pointing at the
    // temporary folder before that folder is removed.
    void TearDown() override { GXWorkspace::setLocations({}); }

    // Declared first and so destroyed last: the defaults go while the folder still exists.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    // The four roots handed to the controller's static functions, so presets can be listed, read
    // and deleted here without a window.
    GXParticlesBrowserController::Folders folders;
};

// Checks the category list and the items of one category straight from folders on disk, with no
// window involved.
TEST_F(GXParticlesBrowserControllerTest, CategoriesListTheLibrarysFoldersThenCustomOnlyWhenThereAreAny)
{
    using C = GXParticlesBrowserController::Category;
    // The custom folder exists already, yet without a library category there is no "Custom" entry
    // and no divider either.
    EXPECT_TRUE(GXParticlesBrowserController::presetCategories(folders).isEmpty());
    QDir().mkpath(folders.presets + QStringLiteral("/Stars"));
    QDir().mkpath(folders.presets + QStringLiteral("/autumn"));
    QDir().mkpath(folders.presets + QStringLiteral("/.hidden"));
    // The order ignores case: "autumn" comes before "Stars", though a plain character comparison
    // would put the capital S first. The hidden folder is left out. Library entries carry 0 and
    // Custom carries 100, with an empty category dividing them.
    EXPECT_EQ(GXParticlesBrowserController::presetCategories(folders),
              (QList<C>{C{"autumn", 0, folders.presets + "/autumn"}, C{"Stars", 0, folders.presets + "/Stars"}, C{},
                        C{"Custom", 100, folders.custom}}));
    // One preset is a package with a preview picture, the next a bare property list without one.
    // They are written b before a, while the list is expected in name order.
    writeParticlesPreset(folders.presets + QStringLiteral("/Stars/b.gyxstyle"), {});
    writeParticlesPicture(folders.presets + QStringLiteral("/Stars/b.gyxstyle/Quicklook/Preview.png"));
    ASSERT_TRUE(PropertyList::writeFile(folders.presets + QStringLiteral("/Stars/a.plist"), QVariantMap{}, PropertyList::Format::Xml));
    // The temporary QFile creates an empty file and closes it at the end of the statement. Its
    // kind is not a preset's, so it must not be listed.
    QFile(folders.presets + QStringLiteral("/Stars/notes.txt")).open(QIODevice::WriteOnly);
    const GXWorkspace::TextureMaterialItems items = GXParticlesBrowserController::presetItems(folders.presets + QStringLiteral("/Stars"));
    // An ASSERT, because the lines below index both items and would read past the end of a shorter
    // list.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(QFileInfo(items[0]->path()).fileName(), QStringLiteral("a.plist"));
    // The represented object is the path of the preview picture, and stays an invalid QVariant for
    // a preset that has none.
    EXPECT_FALSE(items[0]->representedObject().isValid());
    EXPECT_EQ(items[1]->representedObject().toString(), folders.presets + QStringLiteral("/Stars/b.gyxstyle/Quicklook/Preview.png"));
}

// Each case writes a preset, reads it for applying, and compares the returned references and the
// container's files with the table. Reading is what copies the pictures, so both have to be
// checked after the call.
TEST_F(GXParticlesBrowserControllerTest, HostilePresetsCopyOnlyTheirOwnRegularFilesUnderFreeNames)
{
    // Lies beside the packages and not inside one. The first case reaches it through a link in
    // Resources.
    const QString outside = folder.filePath(QStringLiteral("secret.png"));
    writeParticlesPicture(outside, Qt::black);
    // Two names are occupied in the container beforehand. The colours decide the outcome: a green
    // taken.png differs from this red one, while a blue same.png equals the one already there.
    writeParticlesPicture(folders.resources + QStringLiteral("/taken.png"), Qt::red);
    writeParticlesPicture(folders.resources + QStringLiteral("/same.png"), Qt::blue);
    const struct
    {
        const char* name;
        // Fills the package's Resources folder. It is called after the package has been written,
        // since that is when the folder exists.
        std::function<void(const QString& resources)> make;
        QStringList references;
        // The references expected back, in order. In the case of references leading out, three go
        // in and one comes out: the parent path and the absolute path are dropped, and the
        // library's relative path stays although it contains folders.
        QStringList expected; // "*" stands for a fresh name
        // Names that must not have been copied. A reference can be kept while its file is refused:
        // the link case still returns "secret.png", but no such file may appear in the container.
        QStringList notInContainer;
    } cases[] = {
        {"a link in Resources",
         [&](const QString& r) { QFile::link(outside, r + QStringLiteral("/secret.png")); },
         {"secret.png"}, {"secret.png"}, {"secret.png"}},
        {"a reference leading out", [](const QString&) {}, {"../x.png", "/etc/passwd", "Particles/Leaves/leaf.png"},
         {"Particles/Leaves/leaf.png"}, {}},
        {"a different file under a taken name",
         [](const QString& r) { writeParticlesPicture(r + QStringLiteral("/taken.png"), Qt::green); }, {"taken.png"}, {"*"}, {}},
        {"an equal file under its name",
         [](const QString& r) { writeParticlesPicture(r + QStringLiteral("/same.png"), Qt::blue); }, {"same.png"}, {"same.png"}, {}},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The running number gives the cases separate packages, p0 to p3, so files made for one
        // case are not found by the next.
        const QString package = folder.filePath(QStringLiteral("p%1.gyxstyle").arg(index++));
        writeParticlesPreset(package, {{"dataRefArray", QVariant(c.references)}, {"shadowBlur", 1.5}});
        c.make(package + QStringLiteral("/Resources"));
        const Result<QVariantMap> preset = GXParticlesBrowserController::readPresetForApplying(package, folders.resources);
        ASSERT_TRUE(preset) << preset.error().toStdString();
        const QStringList references = preset->value("dataRefArray").toStringList();
        // The loop below indexes the expected list by the returned one, so differing lengths have
        // to end the test here.
        ASSERT_EQ(references.size(), c.expected.size());
        for (int i = 0; i < references.size(); ++i) {
            // A fresh name cannot be known in advance, so the content is checked instead. The copy
            // under the new name must be the preset's green picture, and taken.png must still be
            // the red one: a clash renames the newcomer and does not overwrite.
            if (c.expected.at(i) == QLatin1String("*")) {
                EXPECT_NE(references.at(i), QStringLiteral("taken.png"));
                QImage copy(folders.resources + QLatin1Char('/') + references.at(i));
                ASSERT_FALSE(copy.isNull());
                EXPECT_EQ(copy.pixelColor(0, 0), QColor(Qt::green));
                EXPECT_EQ(QImage(folders.resources + QStringLiteral("/taken.png")).pixelColor(0, 0), QColor(Qt::red));
            } else {
                EXPECT_EQ(references.at(i), c.expected.at(i));
            }
        }
        for (const QString& name : c.notInContainer)
            EXPECT_FALSE(QFileInfo::exists(folders.resources + QLatin1Char('/') + name)) << name.toStdString();
    }
    // A package that does not exist gives a failed result, not an empty preset that could be
    // applied.
    EXPECT_FALSE(GXParticlesBrowserController::readPresetForApplying(folder.filePath(QStringLiteral("none.gyxstyle")), folders.resources));
}

// Tries three paths: a library preset, a link in the custom folder that leads to it, and a real
// user preset. Just the last may be removed.
TEST_F(GXParticlesBrowserControllerTest, DeletingMovesOnlyUserPresetsToTheTrash)
{
    // On desktops that follow the freedesktop rules the home trash lies below this folder, so what
    // the test deletes goes into its temporary folder and not into the user's trash.
    qputenv("XDG_DATA_HOME", folder.filePath(QStringLiteral("data")).toLocal8Bit());
    const QString library = folders.presets + QStringLiteral("/Stars/a.gyxstyle");
    writeParticlesPreset(library, {});
    const QString mine = folders.custom + QStringLiteral("/mine.gyxstyle");
    writeParticlesPreset(mine, {});
    // Refused because the preset does not lie in the custom folder given as the second argument.
    EXPECT_FALSE(GXParticlesBrowserController::removeCustomPreset(library, folders.custom));
    EXPECT_TRUE(QFileInfo::exists(library));
    // By its own path the link is in the custom folder, but its target is a library preset.
    // Judging by the path alone would let it through, so the refusal and the untouched target are
    // both checked.
    const QString link = folders.custom + QStringLiteral("/link.gyxstyle");
    QFile::link(library, link);
    EXPECT_FALSE(GXParticlesBrowserController::removeCustomPreset(link, folders.custom));
    EXPECT_TRUE(QFileInfo::exists(library));
    const Status removed = GXParticlesBrowserController::removeCustomPreset(mine, folders.custom);
    // The text after the check is evaluated just when the check fails, so the error is not asked
    // for on success.
    EXPECT_TRUE(removed) << removed.error().toStdString();
    EXPECT_FALSE(QFileInfo::exists(mine));
    qunsetenv("XDG_DATA_HOME");
}

// Follows one spray from the first picked particle through the distribution map, an outside file
// and the catalogue size, with a real document, window and texture browser. The steps build on
// each other, so their order matters.
TEST_F(GXParticlesBrowserControllerTest, PicturesAreAddedOnceAndTheSprayFollowsThroughTheRealWindow)
{
    GXFilterCatalog::registerAll();
    GXSprayPresetsBrowser::setFactory(GXParticlesBrowserController::factory());
    // The window controller is handed a plain pointer to this browser, so the browser is declared
    // before the window and outlives it.
    GX3TextureBrowserController textures(GX3TextureBrowserController::Folders::workspace(), defaults.get());
    GXWindowController::setSharedTextureBrowser(&textures);
    // Clears the shared services on every way out, a failed ASSERT included. It is declared after
    // the browser, so the shared pointer is reset while the browser still exists, and before the
    // window, which is gone by then.
    struct RestoreParticlesServices
    {
        ~RestoreParticlesServices()
        {
            GXSprayPresetsBrowser::setFactory({});
            GXWindowController::setSharedTextureBrowser(nullptr);
        }
    } restore;

    GX3Document document;
    document.setWritesPreviews(false);
    document.addLayer(core3test::rectangleLayer(QRectF(10, 10, 100, 50)));
    GX3StyleUnit2D* style = document.layerAtIndex(0)->styleUnit2D();
    // The spray page works on the layer's picture spray, so the layer gets this fill before the
    // window is built.
    style->setFillType(GX3StyleUnit2D::FillPictureSpray);
    GXWindowController window;
    window.setDocument(&document);
    window.resize(1000, 700);
    window.show();
    // The style controller shows the selected layer, so the selection is set before its controls
    // are updated and the spray page is asked for.
    window.selectedLayersController()->setSelectionIndexes(IndexSet{0});
    window.styleController()->updateControls();
    // The style controller returns the base type. The cast gives null when the page was not made
    // by the factory set above.
    auto* spray = dynamic_cast<GXParticlesBrowserController*>(window.styleController()->particlesBrowserController());
    ASSERT_NE(spray, nullptr);
    // Visibility is asked relative to the browser view, so the answer does not depend on whether
    // the windows around it are on the screen.
    EXPECT_TRUE(spray->emptyLabel()->isVisibleTo(spray->browserView()));

    // The plus button opens the texture browser's particles; a click adds a
    // picture, a second click on it removes it.
    spray->addButton()->click();
    ASSERT_TRUE(textures.isShown());
    EXPECT_EQ(textures.recentBrowserIdentifier(), GX3TextureBrowserController::ParticleItemsIdentifier);
    textures.pickItemAtRow(GX3TextureBrowserController::ParticleItemsIdentifier, 0);
    // Ends the event, and with it the undo group, so that this pick becomes a step of its own.
    // Without these calls one undo could take back several picks.
    QCoreApplication::processEvents();
    EXPECT_EQ(style->pictureSprayUnit()->dataRefArray(), QStringList{QStringLiteral("Particles/Leaves/leaf.png")});
    EXPECT_TRUE(style->pictureSprayUnit()->useLights()) << "the picture has a normal map beside it";
    textures.pickItemAtRow(GX3TextureBrowserController::ParticleItemsIdentifier, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(spray->selectedDataRefs(), (QStringList{"Particles/Leaves/leaf.png", "Particles/Leaves/twig.png"}));
    textures.pickItemAtRow(GX3TextureBrowserController::ParticleItemsIdentifier, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(style->pictureSprayUnit()->dataRefArray(), QStringList{QStringLiteral("Particles/Leaves/twig.png")});
    // The list went from leaf, to leaf and twig, to twig alone. One undo takes back just the
    // removal, and the leaf returns to its old place in front of the twig.
    document.undoManager()->undo();
    EXPECT_EQ(style->pictureSprayUnit()->dataRefArray(), (QStringList{"Particles/Leaves/leaf.png", "Particles/Leaves/twig.png"}));
    textures.close();

    // The distribution-map well opens the texture browser on its kind; a
    // picture of the "Images" submenu becomes the layer's map, undoably.
    writeParticlesPicture(folders.textures + QStringLiteral("/Images/paper.png"));
    QCoreApplication::processEvents();
    // Remembered so that the undo below is compared with the real earlier value and not with an
    // assumed default.
    const QString mapBefore = style->pictureSprayUnit()->distrMapDataRef();
    // The well is live for a texture distribution only.
    style->pictureSprayUnit()->setUseCustomDistrMap(2);
    // Opens the distribution page as a side effect, since the well is updated while its page is
    // shown, and checks that the name and the accessor give the same widget.
    ASSERT_EQ(particlesShownControl(spray, "particlesDistrMapWell"), spray->distrMapWell());
    EXPECT_TRUE(spray->distrMapWell()->isEnabled());
    spray->distrMapWell()->click();
    ASSERT_TRUE(textures.isShown());
    EXPECT_EQ(textures.recentBrowserIdentifier(), GX3TextureBrowserController::PictureSprayDistrMapItemsIdentifier);
    // Rows count within the chosen category, so the category comes first. Row 0 of "Images" is
    // then the picture written above.
    textures.changeCategoryWithName(QStringLiteral("Images"), GX3TextureBrowserController::PictureSprayDistrMapItemsIdentifier);
    textures.pickItemAtRow(GX3TextureBrowserController::PictureSprayDistrMapItemsIdentifier, 0);
    EXPECT_EQ(style->pictureSprayUnit()->distrMapDataRef(), QStringLiteral("Images/paper.png"));
    // The well shows the pick at once, and follows the undo.
    EXPECT_EQ(spray->distrMapWell()->dataRef(), QStringLiteral("Images/paper.png"));
    EXPECT_FALSE(spray->distrMapWell()->icon().isNull());
    document.undoManager()->undo();
    EXPECT_EQ(style->pictureSprayUnit()->distrMapDataRef(), mapBefore);
    // Both sides are checked after the undo: the unit holds the old map, and the well has been
    // told about it.
    EXPECT_EQ(spray->distrMapWell()->dataRef(), mapBefore);
    textures.close();
    spray->settingsPopover()->hide();

    // The same outside file twice is stored once and listed once.
    const QString outside = folder.filePath(QStringLiteral("mine/flake.png"));
    writeParticlesPicture(outside);
    spray->updateControls();
    // The spray already holds pictures from the steps above, so the check counts from here: two
    // calls with the same file must add one entry.
    const int before = spray->selectedDataRefs().size();
    spray->addDataRefs({outside});
    spray->addDataRefs({outside});
    EXPECT_EQ(spray->selectedDataRefs().size(), before + 1);
    // A reference without a slash names a file directly in the container. A library picture has
    // its folders in the reference, as in "Particles/Leaves/leaf.png".
    EXPECT_FALSE(spray->selectedDataRefs().last().contains(QLatin1Char('/')));

    // The catalogue's size toggle: twice gives 1 again, stored.
    spray->toggleBrowserViewRepresentationMode();
    spray->toggleBrowserViewRepresentationMode();
    EXPECT_EQ(spray->representationMode(), 1u);
    // The getter could answer from memory, so the stored value is read from the workspace's
    // defaults as well.
    EXPECT_EQ(GXWorkspace::userDefaults().integerForKey(GXParticlesBrowserController::representationModeKey), 1);
}

// Pictures of the user's own, in a folder chosen under "Custom Folder...",
// reach the spray as copies in the container, like the library's.
TEST_F(GXParticlesBrowserControllerTest, PicturesOfAFolderOfTheUsersOwnReachTheSpray)
{
    GXFilterCatalog::registerAll();
    GXSprayPresetsBrowser::setFactory(GXParticlesBrowserController::factory());
    GX3TextureBrowserController textures(GX3TextureBrowserController::Folders::workspace(), defaults.get());
    GXWindowController::setSharedTextureBrowser(&textures);
    struct RestoreOwnParticlesServices
    {
        ~RestoreOwnParticlesServices()
        {
            GXSprayPresetsBrowser::setFactory({});
            GXWindowController::setSharedTextureBrowser(nullptr);
        }
    } restore;
    // This folder lies outside the textures folder, so its pictures cannot be referred to by a
    // library path.
    const QString mine = folder.filePath(QStringLiteral("mine"));
    writeParticlesPicture(mine + QStringLiteral("/flake.png"));
    writeParticlesPicture(mine + QStringLiteral("/spark.png"));

    GX3Document document;
    document.setWritesPreviews(false);
    document.addLayer(core3test::rectangleLayer(QRectF(10, 10, 100, 50)));
    GX3StyleUnit2D* style = document.layerAtIndex(0)->styleUnit2D();
    style->setFillType(GX3StyleUnit2D::FillPictureSpray);
    GXWindowController window;
    window.setDocument(&document);
    window.resize(1000, 700);
    window.show();
    window.selectedLayersController()->setSelectionIndexes(IndexSet{0});
    window.styleController()->updateControls();
    auto* spray = dynamic_cast<GXParticlesBrowserController*>(window.styleController()->particlesBrowserController());
    ASSERT_NE(spray, nullptr);
    spray->addButton()->click();
    ASSERT_TRUE(textures.isShown());
    // Calls the handler of the folder dialog directly, with an accepted result and the chosen
    // folder, so the test does not have to drive a dialog.
    textures.openPanelDidEnd(GX3TextureBrowserController::ParticleItemsIdentifier, true, {mine});
    // The two pictures of the chosen folder. An ASSERT, as row 0 is picked next.
    ASSERT_EQ(textures.itemsWithIdentifier(GX3TextureBrowserController::ParticleItemsIdentifier).size(), 2u);
    textures.pickItemAtRow(GX3TextureBrowserController::ParticleItemsIdentifier, 0);
    QCoreApplication::processEvents();
    const QStringList sprayed = style->pictureSprayUnit()->dataRefArray();
    ASSERT_EQ(sprayed.size(), 1);
    // A copy in the container, named by a name of its own.
    EXPECT_FALSE(sprayed.first().contains(QLatin1Char('/')));
    // The reference must lead to an actual file once the container's path is put before it, or the
    // spray would hold a name without a picture.
    EXPECT_TRUE(QFileInfo::exists(GXWorkspace::getSandboxResourcesPath() + QLatin1Char('/') + sprayed.first()));
    textures.close();
}

// A window at the screen's right edge: each settings pop-over opens beside
// its button on the side with room, wholly on the screen, as large as the
// page it shows.
TEST_F(GXParticlesBrowserControllerTest, SettingsPopOversStayOnTheScreenAtItsRightEdge)
{
    // Declared first so that it is destroyed last, after the window whose spray page came from it.
    const ParticlesBrowserFactory factory;
    GX3Document document;
    document.setWritesPreviews(false);
    document.addLayer(core3test::rectangleLayer(QRectF(10, 10, 100, 50)));
    GX3PictureSprayUnit* unit = document.layerAtIndex(0)->styleUnit2D()->pictureSprayUnit();
    document.layerAtIndex(0)->styleUnit2D()->setFillType(GX3StyleUnit2D::FillPictureSpray);
    // Pictures and all four features are set before the window exists. A settings button is
    // enabled just with pictures and its own feature on, and a disabled button would ignore the
    // mouse clicks below.
    unit->setDataRefArray({QStringLiteral("Particles/Leaves/leaf.png")});
    unit->setUseLights(true);
    unit->setUseCustomDistrMap(2);
    unit->setUseShadow(true);
    unit->setUseColorizeTexture(true);
    GXWindowController window;
    window.setDocument(&document);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Keeps the window smaller than the screen's free area. With 800 by 600 free it becomes 700 by
    // 520, with 1920 by 1040 it stays 1000 by 700.
    window.resize(std::min(1000, area.width() - 100), std::min(700, area.height() - 80));
    // QRect::right() is the last column inside the rectangle, hence the plus one. With an area
    // from 0 to 1919 and a width of 1000 the window starts at 920 and its last column is 1919.
    window.move(area.right() - window.width() + 1, area.top() + 40);
    window.show();
    // Positions on the screen can be relied on once the window is really shown, and the pop-over
    // is placed from the button's position.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.selectedLayersController()->setSelectionIndexes(IndexSet{0});
    window.styleController()->updateControls();
    auto* spray = dynamic_cast<GXParticlesBrowserController*>(window.styleController()->particlesBrowserController());
    ASSERT_NE(spray, nullptr);
    spray->updateControls();
    using P = GXParticlesBrowserController;
    for (const int tag : {P::ShadowSettingsTag, P::LightsSettingsTag, P::DistrMapSettingsTag, P::ColorizeSettingsTag}) {
        SCOPED_TRACE(tag);
        QToolButton* button = spray->settingsButton(tag);
        ASSERT_TRUE(button->isEnabled());
        // A real mouse click, so the pop-over is placed by the button's own handler and not by a
        // call from the test.
        QTest::mouseClick(button, Qt::LeftButton);
        QWidget* popover = spray->settingsPopover();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
        // The frame includes whatever border the window system adds, so the border has to fit on
        // the screen too.
        const QRect frame = popover->frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        // Left of the button: there is no room on its right.
        EXPECT_LE(frame.right(), button->mapToGlobal(QPoint(0, 0)).x());
        // A pop-over squeezed in to fit the screen would pass the checks above but cut its page
        // off. It must be at least as wide as it asks to be.
        EXPECT_GE(popover->width(), popover->sizeHint().width());
        // Closed before the next tag, so that each pop-over is opened and placed anew and does not
        // merely change its page.
        popover->hide();
    }
}

// The spray page's number fields, in the real window's inspector, show their
// values whole ("0.14", not ".14").
TEST_F(GXParticlesBrowserControllerTest, NumberFieldsShowTheirValuesWhole)
{
    const ParticlesBrowserFactory factory;
    GX3Document document;
    document.setWritesPreviews(false);
    document.addLayer(core3test::rectangleLayer(QRectF(10, 10, 100, 50)));
    GX3StyleUnit2D* style = document.layerAtIndex(0)->styleUnit2D();
    style->setFillType(GX3StyleUnit2D::FillPictureSpray);
    GX3PictureSprayUnit* unit = style->pictureSprayUnit();
    unit->setDataRefArray({QStringLiteral("Particles/Leaves/leaf.png")});
    // Values below one, whose leading zero is the first thing to be cut off when a field is too
    // narrow.
    unit->setSizeFluctuation(0.14);
    unit->setCellSize(0.55);
    GXWindowController window;
    window.setDocument(&document);
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.selectedLayersController()->setSelectionIndexes(IndexSet{0});
    window.styleController()->updateControls();
    auto* spray = dynamic_cast<GXParticlesBrowserController*>(window.styleController()->particlesBrowserController());
    ASSERT_NE(spray, nullptr);
    spray->updateControls();
    QCoreApplication::processEvents();
    // The first two fields hold the values set above, the others whatever a new spray has. The
    // fields may be on settings pages, so each is fetched with its page shown.
    for (const char* name : {"particlesSizeFluctuationField", "particlesCellSizeField", "particlesDispositionField",
                             "particlesAngleFluctuationField", "particlesNumberOfPassesField"}) {
        auto* field = qobject_cast<QLineEdit*>(particlesShownControl(spray, name));
        ASSERT_NE(field, nullptr) << name;
        // An empty field has no text to measure, so it must have room for a typical "0.00".
        const QString shown = field->text().isEmpty() ? QStringLiteral("0.00") : field->text();
        const QMargins margins = field->textMargins();
        // Compares the room inside the field with the width of its text, taking off the margins
        // and 6 more pixels. With no margins, a text 24 pixels wide needs a field of at least 30.
        EXPECT_GE(field->width() - margins.left() - margins.right() - 6, field->fontMetrics().horizontalAdvance(shown))
            << name << " \"" << shown.toStdString() << "\" in " << field->width();
    }
    // The width check would also pass for a text that had lost its zero, so the text itself is
    // compared as well.
    EXPECT_EQ(qobject_cast<QLineEdit*>(particlesShownControl(spray, "particlesSizeFluctuationField"))->text(),
              QStringLiteral("0.14"));
}

// Covers the page in three parts: which controls are enabled, how values travel between controls
// and spray, and how the settings pop-over opens, changes its page and closes.
TEST_F(GXParticlesBrowserControllerTest, SettingsButtonsAndPagesFollowTheSprayThroughTheRealWindow)
{
    const ParticlesBrowserFactory factory;
    GX3Document document;
    document.setWritesPreviews(false);
    document.addLayer(core3test::rectangleLayer(QRectF(10, 10, 100, 50)));
    GX3StyleUnit2D* style = document.layerAtIndex(0)->styleUnit2D();
    style->setFillType(GX3StyleUnit2D::FillPictureSpray);
    GX3PictureSprayUnit* unit = style->pictureSprayUnit();
    GXWindowController window;
    window.setDocument(&document);
    window.resize(1000, 700);
    window.show();
    window.selectedLayersController()->setSelectionIndexes(IndexSet{0});
    window.styleController()->updateControls();
    auto* spray = dynamic_cast<GXParticlesBrowserController*>(window.styleController()->particlesBrowserController());
    ASSERT_NE(spray, nullptr);
    using P = GXParticlesBrowserController;

    // The enable rules over the spray's states: every main control and each
    // settings button needs pictures; a button also needs its feature.
    struct Case
    {
        bool pictures;
        bool lights;
        int distrMap;
        bool shadow;
        bool colorize;
    };
    // The first case has each feature on but no pictures, so no settings button may be enabled.
    // The others have pictures and vary the features, with the map taking each of its values 0, 1
    // and 2.
    for (const Case& c : {Case{false, true, 2, true, true}, Case{true, false, 0, false, false}, Case{true, true, 0, true, false},
                          Case{true, false, 1, false, true}, Case{true, true, 2, true, true}}) {
        // The state is written straight to the unit, then the page is updated once, so a case is
        // checked as a whole and not halfway through its changes.
        unit->setDataRefArray(c.pictures ? QStringList{QStringLiteral("Particles/Leaves/leaf.png")} : QStringList());
        unit->setUseLights(c.lights);
        unit->setUseCustomDistrMap(c.distrMap);
        unit->setUseShadow(c.shadow);
        unit->setUseColorizeTexture(c.colorize);
        spray->updateControls();
        const std::string at = "pictures " + std::to_string(c.pictures) + " map " + std::to_string(c.distrMap);
        EXPECT_EQ(spray->settingsButton(P::LightsSettingsTag)->isEnabled(), c.pictures && c.lights) << at;
        // The map is a number, not a switch: with pictures, 1 and 2 both enable the button and 0
        // does not.
        EXPECT_EQ(spray->settingsButton(P::DistrMapSettingsTag)->isEnabled(), c.pictures && c.distrMap != 0) << at;
        EXPECT_EQ(spray->settingsButton(P::ShadowSettingsTag)->isEnabled(), c.pictures && c.shadow) << at;
        EXPECT_EQ(spray->settingsButton(P::ColorizeSettingsTag)->isEnabled(), c.pictures && c.colorize) << at;
        // These depend on the pictures alone, even those that belong to a feature. In the second
        // case the shadow is off, yet its blur stepper is enabled. The helper can show a page
        // whose button is disabled, because it calls the toggle itself.
        for (const char* name : {"particlesCellSizeSlider", "particlesLightsCheckBox", "particlesShadowBlurStepper",
                                 "particlesLightOffsetStereoSlider", "particlesRandomizeTitle", "particlesAngleField"})
            EXPECT_EQ(particlesShownControl(spray, name)->isEnabled(), c.pictures) << name << " " << at;
        spray->settingsPopover()->hide();
        // The check boxes show the feature alone. In the first case, without pictures, they are
        // checked while the buttons beside them are disabled.
        EXPECT_EQ(spray->settingsCheckBox(P::LightsSettingsTag)->isChecked(), c.lights) << at;
        EXPECT_EQ(spray->settingsCheckBox(P::DistrMapSettingsTag)->isChecked(), c.distrMap != 0) << at;
    }

    // The controls read the layer's spray and write it with undo, through
    // the transformers: the azimuth shows degrees of a stored fraction.
    unit->setShadowAzimuth(0.25);
    // A quarter of a turn: 0.25 times 360 gives 90. The call also leaves the control's page open,
    // which the slider below needs for its binding to be live.
    EXPECT_DOUBLE_EQ(particlesShownControl(spray, "particlesShadowAzimuthField")->property("value").toDouble(), 90.0);
    auto* blur = spray->control(QStringLiteral("particlesShadowBlurSlider"));
    // Setting the property takes the path of a user's drag: the binding writes the spray, and the
    // number field beside the slider follows.
    blur->setProperty("value", 12.0);
    EXPECT_DOUBLE_EQ(unit->shadowBlur(), 12.0);
    EXPECT_DOUBLE_EQ(spray->control(QStringLiteral("particlesShadowBlurField"))->property("value").toDouble(), 12.0);
    document.undoManager()->undo();
    // Nothing in this test sets the blur before the slider does, so the undo leads back to the
    // value a new spray has.
    EXPECT_DOUBLE_EQ(unit->shadowBlur(), 5.0);
    unit->setLightAmbientColor(QColor(10, 20, 30));
    EXPECT_EQ(particlesShownControl(spray, "particlesAmbientColorWell")->property("value").value<QColor>(), QColor(10, 20, 30));
    spray->settingsPopover()->hide();
    // Lets the closing finish, so the toggles below start from a closed pop-over.
    QCoreApplication::processEvents();

    // The pop-over: a button shows its page, again closes it; another button
    // replaces the page; turning a feature off closes only its own page.
    QToolButton* lights = spray->settingsButton(P::LightsSettingsTag);
    QToolButton* shadow = spray->settingsButton(P::ShadowSettingsTag);
    spray->toggleSettingsButton(P::LightsSettingsTag, lights);
    EXPECT_TRUE(spray->settingsPopover()->isVisible());
    EXPECT_EQ(spray->settingsContentPage(), spray->settingsPage(P::LightsSettingsTag));
    spray->toggleSettingsButton(P::LightsSettingsTag, lights);
    EXPECT_FALSE(spray->settingsPopover()->isVisible());
    // Closing has to reset the tag and the page along with the visibility. With a tag left behind,
    // the next click could be taken for a second click on the same button.
    EXPECT_EQ(spray->visibleSettingsViewTag(), P::NoSettingsTag);
    EXPECT_EQ(spray->settingsContentPage(), nullptr);
    spray->toggleSettingsButton(P::LightsSettingsTag, lights);
    spray->toggleSettingsButton(P::ShadowSettingsTag, shadow);
    EXPECT_TRUE(spray->settingsPopover()->isVisible());
    EXPECT_EQ(spray->settingsContentPage(), spray->settingsPage(P::ShadowSettingsTag));
    // The shadow page is showing, so switching the lights off changes the spray but leaves the
    // pop-over open. Switching the shadow off below closes it.
    spray->settingsCheckBox(P::LightsSettingsTag)->setChecked(false);
    EXPECT_TRUE(spray->settingsPopover()->isVisible());
    EXPECT_FALSE(unit->useLights());
    spray->settingsCheckBox(P::ShadowSettingsTag)->setChecked(false);
    EXPECT_FALSE(spray->settingsPopover()->isVisible());
    EXPECT_FALSE(unit->useShadow());
    EXPECT_FALSE(shadow->isEnabled());
    // Closed by itself, the next click on the same button shows it again.
    spray->settingsCheckBox(P::LightsSettingsTag)->setChecked(true);
    spray->toggleSettingsButton(P::LightsSettingsTag, lights);
    // Hides the pop-over without going through the toggle, as when it closes by itself. The page
    // still has to be forgotten, or the toggle below would close instead of open.
    spray->settingsPopover()->hide();
    EXPECT_EQ(spray->settingsContentPage(), nullptr);
    spray->toggleSettingsButton(P::LightsSettingsTag, lights);
    EXPECT_TRUE(spray->settingsPopover()->isVisible());
    // A tag without a page shows the pop-over empty.
    spray->toggleSettingsButton(9, lights);
    EXPECT_TRUE(spray->settingsPopover()->isVisible());
    EXPECT_EQ(spray->settingsContentPage(), nullptr);
    spray->settingsPopover()->hide();
}

// Puts the spray through five states and compares the controls of both map pages with a table of
// conditions, then the settings buttons and one control of the main page.
TEST_F(GXParticlesBrowserControllerTest, MapPagesEnableTheirControlsByTheSprayThroughTheRealWindow)
{
    const ParticlesBrowserFactory factory;
    GX3Document document;
    document.setWritesPreviews(false);
    document.addLayer(core3test::rectangleLayer(QRectF(10, 10, 100, 50)));
    GX3StyleUnit2D* style = document.layerAtIndex(0)->styleUnit2D();
    style->setFillType(GX3StyleUnit2D::FillPictureSpray);
    GX3PictureSprayUnit* unit = style->pictureSprayUnit();
    GXWindowController window;
    window.setDocument(&document);
    window.resize(1000, 700);
    window.show();
    window.selectedLayersController()->setSelectionIndexes(IndexSet{0});
    window.styleController()->updateControls();
    auto* spray = dynamic_cast<GXParticlesBrowserController*>(window.styleController()->particlesBrowserController());
    ASSERT_NE(spray, nullptr);
    using P = GXParticlesBrowserController;

    // The unit's states: pictures, distribution type (0 none, 1 "Shape
    // Based", 2 "Texture"), the two placements (3 "Stretch") and colorize.
    struct State
    {
        bool pictures;
        int type;
        qint64 distrPlacement;
        qint64 colorizePlacement;
        bool colorize;
    };
    // Between them the states hold each distribution type, a stretched and an unstretched
    // placement for both maps, and colorize on and off. The first has no pictures but a texture
    // type, to show that the map controls do not depend on pictures.
    const State states[] = {
        {false, 2, 1, 1, true}, {true, 0, 1, 1, false}, {true, 1, 4, 4, true},
        {true, 2, 4, 1, false}, {true, 2, 3, 3, true},
    };
    for (const State& c : states) {
        unit->setDataRefArray(c.pictures ? QStringList{QStringLiteral("Particles/Leaves/leaf.png")} : QStringList());
        unit->setUseCustomDistrMap(c.type);
        unit->setDistrMapPlacement(c.distrPlacement);
        unit->setColorizeTexturePlacement(c.colorizePlacement);
        unit->setUseColorizeTexture(c.colorize);
        spray->updateControls();
        const std::string at = "pictures " + std::to_string(c.pictures) + " type " + std::to_string(c.type) + " placements "
                               + std::to_string(c.distrPlacement) + "/" + std::to_string(c.colorizePlacement);
        const bool texture = c.type == 2;
        // Built anew for each state, because the expected values are worked out from it. For type
        // 2 with placement 4 the distribution scale is enabled. With placement 3 the scale is
        // disabled while the angle stays enabled.
        const struct
        {
            const char* name;
            bool enabled;
        } expected[] = {
            {"particlesDistrMapPlacementPopUp", texture},
            {"particlesDistrMapPlacementTitle", texture},
            {"particlesDistrMapWell", texture},
            {"particlesDistrMapPositionStereoSlider", texture},
            {"particlesDistrMapPositionGroup", texture},
            {"particlesDistrMapAngleSlider", texture},
            {"particlesDistrMapScaleGroup", texture && c.distrPlacement != 3},
            {"particlesDistrMapScaleTitle", texture && c.distrPlacement != 3},
            {"particlesHeightMapStereoSlider", c.type == 1},
            {"particlesHeightMapScaleGroup", c.type == 1},
            {"particlesHeightMapPositionTitle", c.type == 1},
            {"particlesColorizeScaleGroup", c.colorizePlacement != 3},
            {"particlesColorizeAngleSlider", c.colorize},
            // No enable binding: always live.
            {"particlesShapeBasedRadioButton", true},
            {"particlesColorizeMapWell", true},
            {"particlesColorizePosterizeSlider", true},
            {"particlesColorizePlacementPopUp", true},
        };
        for (const auto& e : expected) {
            // Controls are updated while their page is shown, so the helper changes the page
            // whenever the table moves on to the other one.
            QWidget* control = particlesShownControl(spray, e.name);
            ASSERT_NE(control, nullptr) << e.name;
            EXPECT_EQ(control->isEnabled(), e.enabled) << e.name << " " << at;
        }
        spray->settingsPopover()->hide();
        // Pictures do count for the settings buttons. The first state has type 2 and colorize on,
        // yet both buttons are disabled.
        EXPECT_EQ(spray->settingsButton(P::DistrMapSettingsTag)->isEnabled(), c.pictures && c.type != 0) << at;
        EXPECT_EQ(spray->settingsButton(P::ColorizeSettingsTag)->isEnabled(), c.pictures && c.colorize) << at;
        EXPECT_EQ(spray->control(QStringLiteral("particlesAngleCircularSlider"))->isEnabled(), c.pictures) << at;
    }
}

// One long session on the two map pages. Later steps rely on the page and the values left by
// earlier ones, so a step moved or removed changes what the following ones see.
TEST_F(GXParticlesBrowserControllerTest, MapPagesReadAndWriteTheSprayWithUndoThroughTheRealWindow)
{
    const ParticlesBrowserFactory factory;
    GX3Document document;
    document.setWritesPreviews(false);
    document.addLayer(core3test::rectangleLayer(QRectF(10, 10, 100, 50)));
    GX3StyleUnit2D* style = document.layerAtIndex(0)->styleUnit2D();
    style->setFillType(GX3StyleUnit2D::FillPictureSpray);
    GX3PictureSprayUnit* unit = style->pictureSprayUnit();
    unit->setDataRefArray({QStringLiteral("Particles/Leaves/leaf.png")});
    GXWindowController window;
    window.setDocument(&document);
    window.resize(1000, 700);
    window.show();
    window.selectedLayersController()->setSelectionIndexes(IndexSet{0});
    window.styleController()->updateControls();
    auto* spray = dynamic_cast<GXParticlesBrowserController*>(window.styleController()->particlesBrowserController());
    ASSERT_NE(spray, nullptr);
    using P = GXParticlesBrowserController;
    // Reads the control as it is, without opening its page, so the page has to be showing already
    // for the value to be current.
    const auto value = [spray](const char* name) { return spray->control(QLatin1String(name))->property("value"); };

    // The feature check box turns the height map on; its page opens with the
    // type buttons showing it.
    // Each user action is its own event, as the undo manager groups by event.
    const auto click = [](QAbstractButton* button) {
        button->click();
        QCoreApplication::processEvents();
    };
    click(spray->settingsCheckBox(P::DistrMapSettingsTag));
    // Switching the feature on chooses type 1, the shape-based one. The texture type has to be
    // chosen on the page.
    EXPECT_EQ(unit->useCustomDistrMap(), 1);
    QToolButton* distrButton = spray->settingsButton(P::DistrMapSettingsTag);
    ASSERT_TRUE(distrButton->isEnabled());
    distrButton->click();
    EXPECT_TRUE(spray->settingsPopover()->isVisible());
    EXPECT_EQ(spray->settingsContentPage(), spray->settingsPage(P::DistrMapSettingsTag));
    auto* shapeBased = qobject_cast<QAbstractButton*>(spray->control(QStringLiteral("particlesShapeBasedRadioButton")));
    auto* texture = qobject_cast<QAbstractButton*>(spray->control(QStringLiteral("particlesTextureRadioButton")));
    ASSERT_TRUE(shapeBased && texture);
    // The page was opened after the type had changed, so the buttons must have caught up with it
    // on being shown.
    EXPECT_TRUE(shapeBased->isChecked());
    EXPECT_FALSE(texture->isChecked());

    // "Texture" chosen: the button turned off on the way writes nothing, so
    // the type is 2, one undo step back to 1.
    click(texture);
    EXPECT_EQ(unit->useCustomDistrMap(), 2);
    EXPECT_TRUE(texture->isChecked());
    EXPECT_FALSE(shapeBased->isChecked());
    document.undoManager()->undo();
    EXPECT_EQ(unit->useCustomDistrMap(), 1);
    EXPECT_TRUE(shapeBased->isChecked());
    EXPECT_FALSE(texture->isChecked());
    // Chosen again with a click, as the undo took the type back to 1 and the steps below need the
    // texture type.
    click(texture);
    ASSERT_EQ(unit->useCustomDistrMap(), 2);
    // Switched off, neither button shows a type.
    unit->setUseCustomDistrMap(0);
    EXPECT_FALSE(shapeBased->isChecked());
    EXPECT_FALSE(texture->isChecked());
    // The texture type is needed again, since the placement pop-up is disabled for the other
    // types.
    unit->setUseCustomDistrMap(2);

    // The placement pop-up shows and writes the unit's placement by tag.
    // Turned off, the spray's distribution closed its page: shown again.
    auto* placement = qobject_cast<GXPopUpButton*>(particlesShownControl(spray, "particlesDistrMapPlacementPopUp"));
    ASSERT_NE(placement, nullptr);
    unit->setDistrMapPlacement(3);
    EXPECT_EQ(placement->currentText(), QStringLiteral("Stretch"));
    EXPECT_EQ(placement->selectedTag(), 3);
    // Position 2 of the list carries tag 4, so the unit must receive 4. Storing the position
    // instead would give 2.
    placement->setCurrentIndex(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(unit->distrMapPlacement(), 4);
    document.undoManager()->undo();
    EXPECT_EQ(unit->distrMapPlacement(), 3);

    // The transformers: the scale group shows the power of 3, the dial
    // radians of stored degrees; the position fields show the plain values.
    unit->setDistrMapScale(9.0);
    // Three to the power of 2 is 9, so a stored 9 is shown as 2. The other way round, the -1 set
    // below is stored as one third.
    EXPECT_NEAR(value("particlesDistrMapScaleGroupSlider").toDouble(), 2.0, 1e-9);
    EXPECT_NEAR(value("particlesDistrMapScaleGroupField").toDouble(), 2.0, 1e-9);
    spray->control(QStringLiteral("particlesDistrMapScaleGroupSlider"))->setProperty("value", -1.0);
    EXPECT_NEAR(unit->distrMapScale(), 1.0 / 3.0, 1e-9);
    unit->setDistrMapAngle(90.0);
    // The dial and the rotation field show the same stored 90 degrees: the dial as half of pi, the
    // field as plain 90.
    EXPECT_NEAR(value("particlesDistrMapAngleSlider").toDouble(), std::numbers::pi / 2, 1e-9);
    EXPECT_NEAR(value("particlesDistrMapPositionGroupRotationField").toDouble(), 90.0, 1e-9);
    // A typed number is written when its editing ends.
    auto* xField = qobject_cast<QLineEdit*>(spray->control(QStringLiteral("particlesDistrMapPositionGroupXField")));
    ASSERT_NE(xField, nullptr);
    xField->setText(QStringLiteral("0.25"));
    // QLineEdit does not send this signal for a text set by code, only when the user presses
    // Return or leaves the field, so the test sends it to have the number written.
    emit xField->editingFinished();
    EXPECT_NEAR(unit->distrMapPhaseX(), 0.25, 1e-9);
    unit->setHeightMapScale(2.5);
    // Unlike the distribution map's scale, this one is shown as stored: 2.5 stays 2.5, with no
    // power of 3 between.
    EXPECT_NEAR(value("particlesHeightMapScaleGroupSlider").toDouble(), 2.5, 1e-9);

    // The colorize page replaces the distribution page; its reset clears
    // amount and contrast, leaves posterize, and undoes as one step.
    click(spray->settingsCheckBox(P::ColorizeSettingsTag));
    ASSERT_TRUE(unit->useColorizeTexture());
    spray->settingsButton(P::ColorizeSettingsTag)->click();
    EXPECT_TRUE(spray->settingsPopover()->isVisible());
    EXPECT_EQ(spray->settingsContentPage(), spray->settingsPage(P::ColorizeSettingsTag));
    unit->setColorizeTextureAmount(0.5);
    unit->setColorizeTextureContrast(0.3);
    // Set to something other than zero, so that the check after the reset can tell a value left
    // alone from one that was cleared.
    unit->setColorizeTexturePosterize(0.7);
    EXPECT_NEAR(value("particlesColorizeAmountSlider").toDouble(), 0.5, 1e-9);
    click(qobject_cast<QAbstractButton*>(spray->control(QStringLiteral("particlesColorizeResetButton"))));
    EXPECT_EQ(unit->colorizeTextureAmount(), 0.0);
    EXPECT_EQ(unit->colorizeTextureContrast(), 0.0);
    EXPECT_EQ(unit->colorizeTexturePosterize(), 0.7);
    EXPECT_EQ(value("particlesColorizeAmountSlider").toDouble(), 0.0);
    // A single undo has to bring back both values. Had the reset recorded two steps, one of them
    // would still be zero.
    document.undoManager()->undo();
    EXPECT_EQ(unit->colorizeTextureAmount(), 0.5);
    EXPECT_EQ(unit->colorizeTextureContrast(), 0.3);
    auto* colorizePlacement = qobject_cast<GXPopUpButton*>(spray->control(QStringLiteral("particlesColorizePlacementPopUp")));
    colorizePlacement->setSelectedTag(3);
    EXPECT_EQ(unit->colorizeTexturePlacement(), 3);
    // Tag 3 is "Stretch", which disables the scale, and the control must follow while the page is
    // open and without a call to updateControls.
    EXPECT_FALSE(spray->control(QStringLiteral("particlesColorizeScaleGroup"))->isEnabled());
    unit->setColorizeTextureAngle(180.0);
    EXPECT_NEAR(value("particlesColorizeAngleSlider").toDouble(), std::numbers::pi, 1e-9);

    // Turning colorize off while its page is shown closes the pop-over.
    click(spray->settingsCheckBox(P::ColorizeSettingsTag));
    EXPECT_FALSE(spray->settingsPopover()->isVisible());
}

// Uses two layers with different sprays to show that a closed settings page lets go of its
// controls, and that on opening it shows and writes the layer selected by then, not the one it
// last saw.
TEST_F(GXParticlesBrowserControllerTest, AClosedSettingsPageCatchesUpWhenShownThroughTheRealWindow)
{
    const ParticlesBrowserFactory factory;
    GX3Document document;
    document.setWritesPreviews(false);
    GX3PictureSprayUnit* units[2] = {};
    for (int i = 0; i < 2; ++i) {
        document.addLayer(core3test::rectangleLayer(QRectF(10 + 120 * i, 10, 100, 50)));
        GX3StyleUnit2D* style = document.layerAtIndex(i)->styleUnit2D();
        style->setFillType(GX3StyleUnit2D::FillPictureSpray);
        units[i] = style->pictureSprayUnit();
        units[i]->setDataRefArray({QStringLiteral("Particles/Leaves/leaf.png")});
        units[i]->setUseLights(true);
        // The layers must be distinguishable: the first gets a light amount of 10, the second 10 +
        // 40 = 50. Colorize is on for the first alone.
        units[i]->setLightAmount(10.0 + 40.0 * i);
        units[i]->setUseColorizeTexture(i == 0);
    }
    GXWindowController window;
    window.setDocument(&document);
    window.resize(1000, 700);
    window.show();
    GXLayersController* layers = window.selectedLayersController();
    layers->setSelectionIndexes(IndexSet{0});
    window.styleController()->updateControls();
    auto* spray = dynamic_cast<GXParticlesBrowserController*>(window.styleController()->particlesBrowserController());
    ASSERT_NE(spray, nullptr);
    using P = GXParticlesBrowserController;
    // Counts the page's bindings that drive the named control. The controls asked about here have
    // two when bound, so 0 means released, and a higher number would mean an old binding was left
    // behind on reopening.
    const auto boundTo = [spray](const char* name) {
        int count = 0;
        for (Binding* binding : spray->bindings())
            count += binding->control() == spray->control(QLatin1String(name));
        return count;
    };

    // Closed, the pages' controls are not bound, but for the colour wells,
    // which the colour panel edits on a closed pop-over; the page's own
    // controls are.
    EXPECT_EQ(boundTo("particlesLightAmountSlider"), 0);
    EXPECT_EQ(boundTo("particlesColorizeAngleSlider"), 0);
    EXPECT_EQ(boundTo("particlesAmbientColorWell"), 2);
    EXPECT_EQ(boundTo("particlesCellSizeSlider"), 2);
    auto* amount = spray->control(QStringLiteral("particlesLightAmountSlider"));

    // Shown, the page's controls are bound and show the selected layer.
    spray->toggleSettingsButton(P::LightsSettingsTag, spray->settingsButton(P::LightsSettingsTag));
    EXPECT_EQ(boundTo("particlesLightAmountSlider"), 2);
    EXPECT_DOUBLE_EQ(amount->property("value").toDouble(), 10.0);
    // With the page open, a change of selection reaches the slider at once: from the first layer's
    // 10 to the second's 50.
    layers->setSelectionIndexes(IndexSet{1});
    EXPECT_DOUBLE_EQ(amount->property("value").toDouble(), 50.0);

    // Closed again, a switch leaves them be; shown, they catch up, with the
    // same enable conditions as ever.
    spray->settingsPopover()->hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(boundTo("particlesLightAmountSlider"), 0);
    // The selection changes while the pages are closed. The colorize page opened next must show
    // the first layer, where colorize is on, and then follow the second, where it is off.
    layers->setSelectionIndexes(IndexSet{0});
    spray->toggleSettingsButton(P::ColorizeSettingsTag, spray->settingsButton(P::ColorizeSettingsTag));
    EXPECT_TRUE(spray->control(QStringLiteral("particlesColorizeAngleSlider"))->isEnabled());
    layers->setSelectionIndexes(IndexSet{1});
    EXPECT_FALSE(spray->control(QStringLiteral("particlesColorizeAngleSlider"))->isEnabled());
    spray->toggleSettingsButton(P::LightsSettingsTag, spray->settingsButton(P::LightsSettingsTag));
    // Replacing a page releases its controls just as closing does, so the colorize controls are
    // free as soon as the lights page is up.
    EXPECT_EQ(boundTo("particlesColorizeAngleSlider"), 0);
    EXPECT_DOUBLE_EQ(amount->property("value").toDouble(), 50.0);
    // Written through the reopened page. The second layer takes the 70 and the first keeps its 10,
    // which shows that no binding to the earlier selection survived.
    amount->setProperty("value", 70.0);
    EXPECT_DOUBLE_EQ(units[1]->lightAmount(), 70.0);
    EXPECT_DOUBLE_EQ(units[0]->lightAmount(), 10.0);

    // A colour well on the closed pop-over still writes the selected layer.
    spray->settingsPopover()->hide();
    // Lets the closing finish first, so the well below is used with the pop-over really closed.
    QCoreApplication::processEvents();
    spray->control(QStringLiteral("particlesShadowColorWell"))->setProperty("value", QColor(200, 10, 10));
    EXPECT_EQ(units[1]->shadowColor(), QColor(200, 10, 10));

    // Both pop-overs take the application's appearance.
    EXPECT_EQ(spray->settingsPopover()->property("appearance").toString(), GXEnvironment::currentAppearance());
    spray->toggleCatalogButton();
    EXPECT_EQ(spray->catalogPopover()->property("appearance").toString(), GXEnvironment::currentAppearance());
    spray->catalogPopover()->hide();

    // The random placement sits between two separator lines.
    auto* placement = qobject_cast<GXBackgroundView*>(spray->control(QStringLiteral("particlesRandomPlacementView")));
    ASSERT_NE(placement, nullptr);
    EXPECT_TRUE(placement->drawsTopLine());
    EXPECT_TRUE(placement->drawsBottomLine());
    EXPECT_EQ(placement->separatorInset(), 10.0);
    EXPECT_EQ(placement->separatorColorName(), QStringLiteral("sharpBackgroundViewColor"));
    // The separator lines belong to this view, so the slider has to lie inside it to appear
    // between them.
    EXPECT_TRUE(placement->isAncestorOf(spray->control(QStringLiteral("particlesCellSizeSlider"))));
}

} // namespace
