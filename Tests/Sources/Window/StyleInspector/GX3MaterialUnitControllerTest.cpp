// The 3D material pane of a document window: its sections for a 3D layer,
// the template browser (categories, applying, adding, saving, renaming, the
// two representations), the map choices, the blend-mode pop-up and the
// lighting pane's undo steps.
#include "Sources/Window/StyleInspector/GX3MaterialUnitController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GX3SourceMatrix.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Controls/GXComboControlView.h"
#include "Sources/Controls/GXComboView.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXSharpButton.h"
#include "Sources/Controls/GXSharpImageView.h"
#include "Sources/Controls/GXSphericalLocatorControl.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GXLayersController.h"
#include "Sources/Core3/Style2D/GX3MaskUnit.h"
#include "Sources/Core3/Style3D/GX3GradientUnit3D.h"
#include "Sources/Core3/Style3D/GX3LightingUnit3D.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXValueTransformers.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/StyleInspector/GX3LightingUnitController.h"
#include "Sources/Window/StyleInspector/GXGradientPanelController.h"
#include "Sources/Window/StyleInspector/GXMaskCatalogController.h"
#include "Tests/Support/TestWorkspace.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives the pane through a real document window rather than a stand-alone widget. Each test
// begins with an 800 by 600 document that holds one 3D layer, already selected, so a call on
// pane() acts on that layer and the result can be read back from its style units, the settings or
// the template folder.
class GX3MaterialUnitControllerTest : public ::testing::Test
{
protected:
    // Shared comes with the template folders the tests name, such as Simple and Metal. A test that
    // wants none of them calls start again with Own.
    void SetUp() override { start(TestBundle::Shared); }
    void TearDown() override
    {
        // The window goes before the document, because setDocument gave it a bare pointer to an
        // object the fixture owns.
        window.reset();
        document.reset();
        GXWorkspace::setLocations({});
    }
    // May be called again inside a test: it drops the old window and document first, then builds
    // new ones. Pointers taken from pane() or material() before the call are dead afterwards. The
    // temporary folder itself is not renewed.
    void start(TestBundle bundle)
    {
        window.reset();
        document.reset();
        GXValueTransformers::registerNamedValueTransformers();
        // The locations are set before the document and the window are built, so both start up in
        // the test's workspace.
        GXWorkspace::setLocations(testWorkspaceLocations(folder, defaults, bundle));
        document = std::make_unique<GX3Document>();
        document->setWritesPreviews(false);
        document->setSize(QSizeF(800, 600));
        // The layer takes its size from the document, so setSize has to come first.
        document->addLayer(GX3Layer::defaultLayer3D(true, document->size()));
        window = std::make_unique<GXWindowController>();
        window->setDocument(document.get());
        window->resize(1100, 750);
        window->selectedLayersController()->setSelectionIndexes(IndexSet{0});
    }
    // Looks the pane up from the current window on each call, so it stays right after start has
    // replaced the window.
    GX3MaterialUnitController* pane() { return GX3MaterialUnitController::of(window.get()); }
    // Follows the chain without a null check: the index must name an existing layer that has a 3D
    // style.
    GX3MaterialUnit3D* material(int index = 0) { return document->layerAtIndex(index)->styleUnit3D()->materialUnit(); }
    // Keeps one entry for each row, separators included as empty strings, so a position in the
    // list is also the row in the pop-up.
    QStringList popUpTitles(const QComboBox* popUp) const
    {
        QStringList titles;
        for (int i = 0; i < popUp->count(); ++i)
            titles << popUp->itemText(i);
        return titles;
    }

    // Members are destroyed in reverse order, so the folder is declared first and outlives the
    // settings, the document and the window.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<GX3Document> document;
    std::unique_ptr<GXWindowController> window;
};

TEST_F(GX3MaterialUnitControllerTest, ASelected3DLayerShowsItsFourSections)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->updateControls();
    const QStringList shown = window->shownSectionIdentifiers();
    // Only asks that these four are among the shown sections; further ones do not fail the test,
    // and the message lists what was shown.
    for (const char* identifier : {"MATERIALS", "EFFECTS-3D", "MASK-3D", "GEOMETRY"})
        EXPECT_TRUE(shown.contains(QLatin1String(identifier))) << identifier << shown.join(',').toStdString();
    ASSERT_NE(pane(), nullptr);
    EXPECT_EQ(window->materialPane(), pane());
}

// A row number is not a table index here: row 0 carries 0, row 1 is the separator and row 2
// carries 3. Code that stores the choice has to read the number kept under Qt::UserRole + 1, not
// the current row.
TEST_F(GX3MaterialUnitControllerTest, TheBlendModePopUpLeavesOutSourceAtopAndKeepsTheTableIndexes)
{
    GXPopUpButton* popUp = pane()->blendModePopUpButton();
    const QStringList titles = popUpTitles(popUp);
    EXPECT_FALSE(titles.contains(QStringLiteral("Source Atop")));
    // The filter name in the item data is checked as well as the title, so the entry cannot slip
    // in under another caption.
    for (int i = 0; i < popUp->count(); ++i)
        EXPECT_NE(popUp->itemData(i).toString(), QStringLiteral("CISourceAtopCompositing"));
    EXPECT_EQ(titles.value(0), QStringLiteral("Default"));
    EXPECT_EQ(popUp->itemData(0, Qt::UserRole + 1).toInt(), 0);
    EXPECT_TRUE(titles.value(1).isEmpty()); // the separator
    EXPECT_EQ(popUp->itemData(2, Qt::UserRole + 1).toInt(), 3);
    // "CIMultiplyBlendMode" reads "Multiply" (our table has no
    // "CIMultiplyCompositing" entry to tell apart).
    EXPECT_TRUE(titles.contains(QStringLiteral("Multiply")));
}

// The cases run in order on one layer with no reset between them. The third depends on this: the
// first two leave an environment switched on, so a nameless environment choice has something to
// switch off.
TEST_F(GX3MaterialUnitControllerTest, MapChoicesReachTheMaterialByTheFirstMatchingFlag)
{
    const QByteArray red = ColorAdditions::archiveWithColor(QColor(200, 10, 10));
    const struct
    {
        const char* name;
        QVariantMap dict;
        // Takes the whole layer because the 3D mask case looks at the mask unit while the others
        // look at the material unit.
        std::function<bool(GX3Layer*)> holds;
    } cases[] = {
        {"environment", {{"selectedTextureName", "3DPanoramas/6.jpg"}, {"isEnvTexture", true}},
         [](GX3Layer* l) {
             auto* m = l->styleUnit3D()->materialUnit();
             return m->hasEnvironment() && m->textureEnvFileName() == QStringLiteral("3DPanoramas/6.jpg");
         }},
        {"environment with bump acts as environment",
         {{"selectedTextureName", "3DPanoramas/6.jpg"}, {"isEnvTexture", true}, {"isBumpMap", true}},
         [](GX3Layer* l) {
             // Both flags are set, and the name must not have landed in the normal map: the
             // environment flag is the one that counts.
             auto* m = l->styleUnit3D()->materialUnit();
             return m->hasEnvironment() && m->normalMapFileName() != QStringLiteral("3DPanoramas/6.jpg");
         }},
        {"environment without a name switches it off", {{"isEnvTexture", true}},
         [](GX3Layer* l) { return !l->styleUnit3D()->materialUnit()->hasEnvironment(); }},
        {"bump map",
         {{"selectedTextureName", "Normals/Grunge/normals_noise.jpg"}, {"isBumpMap", true}, {"bumpMapTextureKind", 1}},
         [](GX3Layer* l) {
             // The same flag as in the case before, but without the environment flag, so now the
             // name does go to the normal map.
             return l->styleUnit3D()->materialUnit()->normalMapFileName() == QStringLiteral("Normals/Grunge/normals_noise.jpg");
         }},
        {"reflection", {{"selectedTextureName", "Masks/Mask13.jpg"}, {"isReflectionMap", true}},
         [](GX3Layer* l) {
             auto* m = l->styleUnit3D()->materialUnit();
             return m->hasReflectionMap() && m->reflectionMapFileName() == QStringLiteral("Masks/Mask13.jpg");
         }},
        {"3D mask", {{"selectedTextureName", "Masks/Mask13.jpg"}, {"isMask3D", true}},
         [](GX3Layer* l) {
             return l->styleUnit3D()->maskUnit()->isMask()
                    && l->styleUnit3D()->maskUnit()->dataRef() == QStringLiteral("Masks/Mask13.jpg");
         }},
        {"solid colour", {{"textureSolidColor", red}},
         [](GX3Layer* l) {
             auto* m = l->styleUnit3D()->materialUnit();
             // A solid colour is held as the white texture plus an offset colour. The archived red
             // of 200 only has to come back above 150, which leaves room for conversion.
             return m->textureFileName() == QStringLiteral("WhiteTexture.jpg")
                    && m->textureOffsetColor().red() > 150;
         }},
        {"texture", {{"selectedTextureName", "Textures/wood_stripes.png"}},
         [](GX3Layer* l) {
             // With no flag at all, the name goes to the material's own texture.
             return l->styleUnit3D()->materialUnit()->textureFileName() == QStringLiteral("Textures/wood_stripes.png");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pane()->changeTextureWithDict(c.dict);
        EXPECT_TRUE(c.holds(document->layerAtIndex(0)));
    }
}

TEST_F(GX3MaterialUnitControllerTest, ASolidColourShowsAPlainSwatch)
{
    pane()->changeTextureWithDict({{"textureSolidColor", ColorAdditions::archiveWithColor(QColor(20, 160, 40))}});
    const QImage swatch = pane()->textureImageView()->image().toQImage();
    ASSERT_FALSE(swatch.isNull());
    // The middle is compared with the given colour, within 3 steps a channel, and then with a
    // pixel near the corner. A shaded ball or a framed picture would differ between the two
    // places.
    const QColor middle = swatch.pixelColor(swatch.width() / 2, swatch.height() / 2);
    EXPECT_NEAR(middle.green(), 160, 3);
    EXPECT_NEAR(middle.red(), 20, 3);
    EXPECT_EQ(swatch.pixelColor(1, 1), middle);
}

// Checks the rule twice: first the static test alone, then the same kind of reference sent through
// the map choice, where a refusal must leave the mask as it was. Refused are absolute paths, steps
// to a parent folder, drive letters, control characters and the empty string.
TEST_F(GX3MaterialUnitControllerTest, HostileMaskReferencesAreRefused)
{
    const struct
    {
        const char* reference;
        bool accepted;
    } cases[] = {
        {"Masks/Mask13.jpg", true},     {"/etc/passwd", false},         {"../outside.png", false},
        {"Masks/../../x.png", false},   {"C:\\Windows\\x.png", false},  {"a\x01.png", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        // fromLatin1 turns each byte into one character, so the control character in the table
        // reaches the check unchanged.
        EXPECT_EQ(GX3MaterialUnitController::isAcceptableMaskReference(QString::fromLatin1(c.reference)), c.accepted);
    }
    // The old reference is read from the layer rather than assumed, so the test does not depend on
    // what a default layer's mask holds.
    const QString before = document->layerAtIndex(0)->styleUnit3D()->maskUnit()->dataRef();
    pane()->changeTextureWithDict({{"selectedTextureName", "/etc/passwd"}, {"isMask3D", true}});
    EXPECT_EQ(document->layerAtIndex(0)->styleUnit3D()->maskUnit()->dataRef(), before);
}

TEST_F(GX3MaterialUnitControllerTest, CategoriesAreTheLibraryFoldersThenCustomAndAnUnknownOneShowsSimple)
{
    const QStringList categories = pane()->materials();
    ASSERT_FALSE(categories.isEmpty());
    EXPECT_EQ(categories.last(), QStringLiteral("Custom"));
    EXPECT_TRUE(categories.contains(QStringLiteral("Simple")));
    EXPECT_TRUE(QFileInfo(GXWorkspace::getSandboxMaterials3DPath()).isDir());
    // The separator stands before "Custom".
    GXPopUpButton* popUp = pane()->materialCategoryPopUpButton();
    // The separator takes up a row of its own: Custom is the last row, so the separator is at
    // count minus 2.
    EXPECT_TRUE(popUp->itemText(popUp->count() - 2).isEmpty());
    // An unknown name is not an error and does not empty the browser; the pop-up falls back to
    // Simple and templates are shown.
    pane()->selectMaterialCategory(QStringLiteral("No Such Category"));
    EXPECT_EQ(popUp->currentData().toString(), QStringLiteral("Simple"));
    EXPECT_FALSE(pane()->shownTemplates().isEmpty());
    // The window is never shown in this test, so isVisible would be false either way. isVisibleTo
    // asks whether the button would appear once its parent does.
    EXPECT_FALSE(pane()->editButton()->isVisibleTo(pane()->editButton()->parentWidget()));
    pane()->selectMaterialCategory(QStringLiteral("Custom"));
    EXPECT_TRUE(pane()->editButton()->isVisibleTo(pane()->editButton()->parentWidget()));
}

TEST_F(GX3MaterialUnitControllerTest, WithoutLibraryFoldersThereIsASeparatorAndCustomAndDsStoreIsHidden)
{
    start(TestBundle::Own);
    const QString custom = GXWorkspace::getSandboxMaterials3DPath();
    ASSERT_TRUE(QDir().mkpath(custom));
    // The files are left empty: the listing goes by file name and does not need a readable
    // template.
    for (const char* name : {".DS_Store", ".hidden", "Mine"}) {
        QFile file(QDir(custom).filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The files were written after the window was built, so the pane has to read the folder again.
    pane()->loadMaterials();
    EXPECT_EQ(pane()->materials(), QStringList{QStringLiteral("Custom")});
    GXPopUpButton* popUp = pane()->materialCategoryPopUpButton();
    ASSERT_EQ(popUp->count(), 2);
    EXPECT_TRUE(popUp->itemText(0).isEmpty());
    EXPECT_EQ(popUp->itemData(1).toString(), QStringLiteral("Custom"));
    // Only .DS_Store is dropped. Another name with a leading dot stays in the list, and the order
    // is checked too.
    EXPECT_EQ(pane()->materialsTemplates().value(QStringLiteral("Custom")),
              (QStringList{QStringLiteral(".hidden"), QStringLiteral("Mine")}));
}

// The mode and the column count move together: from 0 the toggle goes to 1 with one column, from 1
// to 0 with two columns. A stored 2 stays 2 and gives one column.
TEST_F(GX3MaterialUnitControllerTest, TheRepresentationModesZeroAndOneSwapAndTwoStays)
{
    UserDefaults& settings = GXWorkspace::userDefaults();
    const struct
    {
        qint64 stored;
        qint64 after;
        quint64 columns;
    } cases[] = {{0, 1, 1}, {1, 0, 2}, {2, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Written before each toggle, which must start from the stored value. In the last case the
        // previous toggle left 0, and the result 2 shows that the new value was read.
        settings.setInteger(c.stored, GX3MaterialUnitController::RecentMaterialsBrowserRepresentationMode);
        pane()->toggleBrowserViewRepresentationMode();
        EXPECT_EQ(settings.integerForKey(GX3MaterialUnitController::RecentMaterialsBrowserRepresentationMode), c.after);
        EXPECT_EQ(pane()->sourceMatrix()->columnsCount(), c.columns);
    }
}

TEST_F(GX3MaterialUnitControllerTest, AChosenTemplateIsOneUndoStepAndAnUnreadableOneChangesNothing)
{
    const QString before = material()->displayName();
    ASSERT_TRUE(pane()->setMaterialTemplate(QStringLiteral("Simple/Simple_03")));
    // The display name comes from the template's content and not from its path: Simple_03 reads
    // "Red Toon".
    EXPECT_EQ(material()->displayName(), QStringLiteral("Red Toon"));
    EXPECT_EQ(material()->materialTemplate(), QStringLiteral("Simple/Simple_03"));
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Change Material Preset"));
    // A single undo has to bring the old name back, so applying a template may not leave several
    // steps behind.
    document->undoManager()->undo();
    EXPECT_EQ(material()->displayName(), before);

    // A missing file, paths that climb out of the folders and an empty path all return false. The
    // name is compared after each, so a half-applied template would show.
    for (const char* path : {"Simple/NoSuchTemplate", "../../etc/passwd", "", "Custom/../../x"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(pane()->setMaterialTemplate(QLatin1String(path)));
        EXPECT_EQ(material()->displayName(), before);
    }
}

TEST_F(GX3MaterialUnitControllerTest, AddedTemplatesGetNumberedNamesAndComeLast)
{
    ASSERT_TRUE(pane()->setMaterialTemplate(QStringLiteral("Simple/Simple_02")));
    // The first copy keeps the name Simple_02 since Custom has none yet. The second finds it taken
    // and must get another name that still starts with "Simple_"; the exact number is left open.
    ASSERT_TRUE(pane()->addMaterialTemplate());
    ASSERT_TRUE(pane()->addMaterialTemplate());
    const QStringList custom = pane()->materialsTemplates().value(QStringLiteral("Custom"));
    ASSERT_EQ(custom.size(), 2);
    EXPECT_EQ(custom.first(), QStringLiteral("Simple_02"));
    EXPECT_NE(custom.last(), custom.first());
    EXPECT_TRUE(custom.last().startsWith(QStringLiteral("Simple_")));
    // Adding also moves the material over to the new template, so its path now points into Custom
    // and no longer at the library.
    EXPECT_EQ(material()->materialTemplate(), QStringLiteral("Custom/") + custom.last());
    for (const QString& name : custom)
        EXPECT_TRUE(QFileInfo::exists(QDir(GXWorkspace::getSandboxMaterials3DPath()).filePath(name)));
}

// The shipped templates show balls of their own: a category's cells are
// neither the default picture nor alike, and each ball has its material's
// colour (gold is yellow, copper a reddish brown, chrome grey).
TEST_F(GX3MaterialUnitControllerTest, ShippedTemplatesShowBallsOfTheirOwnColour)
{
    pane()->selectMaterialCategory(QStringLiteral("Metal"));
    GX3SourceMatrix* matrix = pane()->sourceMatrix();
    const QImage fallback(QDir(GXWorkspace::materialsFolder3D()).filePath(QStringLiteral("preview.png")));
    // The mean colour of a ball's opaque pixels.
    const auto ballColour = [](const QImage& picture) {
        // ARGB32 keeps colours that are not multiplied by alpha, so the sums use the true channel
        // values.
        const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
        double sum[3] = {0, 0, 0};
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Leaves out the clear surroundings and the softened rim, which would pull the
                // mean away from the ball's own colour.
                if (c.alpha() < 250)
                    continue;
                sum[0] += c.red();
                sum[1] += c.green();
                sum[2] += c.blue();
                ++count;
            }
        // A picture without opaque pixels gives an invalid colour instead of a division by zero,
        // and the isValid check below catches it.
        return count ? QColor(int(sum[0] / count), int(sum[1] / count), int(sum[2] / count)) : QColor();
    };
    QHash<QString, QColor> colours;
    for (qsizetype i = 0; i < matrix->cellCount(); ++i) {
        const GX3SourceCell& cell = matrix->cellAt(i);
        if (cell.path.isEmpty())
            continue; // the grid's filler after the last template
        SCOPED_TRACE(cell.title.toStdString());
        ASSERT_FALSE(cell.cellImage.isNull());
        // QImage's comparison also looks at the format. Without converting both sides, equal
        // pictures in different formats would count as different and the check would prove
        // nothing.
        EXPECT_NE(cell.cellImage.convertToFormat(QImage::Format_ARGB32), fallback.convertToFormat(QImage::Format_ARGB32));
        colours.insert(cell.title, ballColour(cell.cellImage));
    }
    const QColor gold = colours.value(QStringLiteral("Gold"));
    const QColor copper = colours.value(QStringLiteral("Copper"));
    const QColor chrome = colours.value(QStringLiteral("Chrome"));
    // A title that is missing from the hash yields a default QColor, which is invalid, so an
    // absent template stops the test here.
    ASSERT_TRUE(gold.isValid() && copper.isValid() && chrome.isValid());
    // The limits are differences between channels, not fixed colours, so a change in brightness
    // does little harm. A mean of 200, 160, 90 would pass for gold with 110 and 70.
    EXPECT_GT(gold.red() - gold.blue(), 60) << gold.name().toStdString();
    EXPECT_GT(gold.green() - gold.blue(), 40) << gold.name().toStdString();
    EXPECT_GT(copper.red() - copper.green(), 40) << copper.name().toStdString();
    EXPECT_LT(std::abs(chrome.red() - chrome.blue()), 25) << chrome.name().toStdString();
}

TEST_F(GX3MaterialUnitControllerTest, SavingKeepsTheEditsAndALibraryCategoryMakesACustomTemplate)
{
    ASSERT_TRUE(pane()->setMaterialTemplate(QStringLiteral("Metal/Gold")));
    pane()->selectMaterialCategory(QStringLiteral("Metal"));
    const QString library = QDir(GXWorkspace::materialsFolder3D()).filePath(QStringLiteral("Metal/Gold"));
    // The file's time stamp is the witness that saving did not write to the library.
    const QDateTime untouched = QFileInfo(library).lastModified();
    // With a library category shown, Save writes a new template under Custom and points the
    // material at it.
    pane()->saveMaterialTemplate();
    EXPECT_EQ(QFileInfo(library).lastModified(), untouched);
    ASSERT_TRUE(material()->materialTemplate().startsWith(QStringLiteral("Custom/")));

    // An edit, then Save: the template holds the edit.
    material()->setGlassTransparency(0.25f);
    // Save depends on the category shown. Metal made a new copy above, so Custom is chosen before
    // saving the edit.
    pane()->selectMaterialCategory(QStringLiteral("Custom"));
    pane()->saveMaterialTemplate();
    // A fresh unit reads the template back from disk, so the value cannot come from the material
    // still in memory.
    GX3MaterialUnit3D reread;
    ASSERT_TRUE(reread.loadFromFile(material()->materialTemplate()));
    EXPECT_FLOAT_EQ(reread.glassTransparency(), 0.25f);
}

TEST_F(GX3MaterialUnitControllerTest, HostileTemplateTitlesAreRefused)
{
    ASSERT_TRUE(pane()->setMaterialTemplate(QStringLiteral("Simple/Simple_01")));
    ASSERT_TRUE(pane()->addMaterialTemplate());
    const QString templatePath = material()->materialTemplate();
    // The folder holds one template at this point. A refused title must leave the list as it is;
    // even a move to a dot name, which this listing skips, would show because the old name would
    // be gone.
    const QStringList before = QDir(GXWorkspace::getSandboxMaterials3DPath()).entryList(QDir::Files);
    const struct
    {
        const char* title;
        bool plain;
    } cases[] = {
        {"", false},         {".hidden", false},  {"a/b", false},     {"..", false}, {"x..y", false},
        {"back\\slash", false}, {"line\nbreak", false}, {"My Gold", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The rule covers more than paths: "x..y" is refused for its two dots although it has no
        // separator, while a space as in "My Gold" is allowed.
        EXPECT_EQ(GX3MaterialUnitController::isPlainTemplateTitle(QString::fromLatin1(c.title)), c.plain);
        // The accepted title is not applied inside the loop. A rename there would make
        // templatePath stale for any case after it.
        if (!c.plain) {
            EXPECT_FALSE(pane()->setTitleForTemplateAtPath(QString::fromLatin1(c.title), templatePath));
            EXPECT_EQ(QDir(GXWorkspace::getSandboxMaterials3DPath()).entryList(QDir::Files), before);
        }
    }
    // Only templates of the custom category are renamed.
    EXPECT_FALSE(pane()->setTitleForTemplateAtPath(QStringLiteral("Mine"), QStringLiteral("Simple/Simple_01")));
    ASSERT_TRUE(pane()->setTitleForTemplateAtPath(QStringLiteral("My Gold"), templatePath));
    // The rename reaches the material in use: its path and its display name both follow, along
    // with the file.
    EXPECT_EQ(material()->materialTemplate(), QStringLiteral("Custom/My Gold"));
    EXPECT_EQ(material()->displayName(), QStringLiteral("My Gold"));
    EXPECT_TRUE(QFileInfo::exists(QDir(GXWorkspace::getSandboxMaterials3DPath()).filePath(QStringLiteral("My Gold"))));
}

TEST_F(GX3MaterialUnitControllerTest, ALightChangeIsOneStepAndUndoGivesEachLayerItsOwnLights)
{
    document->addLayer(GX3Layer::defaultLayer3D(true, document->size()));
    GX3LightingUnit3D* first = material(0)->lightingUnit();
    GX3LightingUnit3D* second = material(1)->lightingUnit();
    // Different lights on the two layers.
    QVariantMap firstLights = first->lightDictionary();
    // toMap returns a copy, so a change to one spot has to be put back level by level: spot into
    // spots, spots into the lights, and the lights into the unit.
    QVariantMap spots = firstLights.value(QStringLiteral("Spotlights")).toMap();
    QVariantMap spot = spots.value(QStringLiteral("Spot1")).toMap();
    spot.insert(QStringLiteral("state"), true);
    spots.insert(QStringLiteral("Spot1"), spot);
    firstLights.insert(QStringLiteral("Spotlights"), spots);
    first->setLightDictionary(firstLights);
    // Begins as a copy of the first layer's lights; the altered spots go in below, so the two
    // dictionaries differ in the state and in the extra marker entry.
    QVariantMap secondLights = firstLights;
    spot.insert(QStringLiteral("state"), false);
    spot.insert(QStringLiteral("marker"), QStringLiteral("second"));
    spots.insert(QStringLiteral("Spot1"), spot);
    secondLights.insert(QStringLiteral("Spotlights"), spots);
    second->setLightDictionary(secondLights);

    // Both layers are selected, so the one change is meant for both.
    window->selectedLayersController()->setSelectionIndexes(IndexSet{0, 1});
    GX3LightingUnitController* lights = pane()->lightUnitController();
    QVariantMap changed = firstLights;
    QVariantMap changedSpots = changed.value(QStringLiteral("Spotlights")).toMap();
    QVariantMap changedSpot = changedSpots.value(QStringLiteral("Spot1")).toMap();
    changedSpot.insert(QStringLiteral("Shadow"), true);
    changedSpots.insert(QStringLiteral("Spot1"), changedSpot);
    changed.insert(QStringLiteral("Spotlights"), changedSpots);
    // Despite its name, this call applies the new values and records the step that can be undone.
    lights->undoChangeLightValues(changed);
    EXPECT_EQ(first->lightDictionary().value(QStringLiteral("Spotlights")), changedSpots);
    EXPECT_EQ(second->lightDictionary().value(QStringLiteral("Spotlights")), changedSpots);
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Change Light"));
    document->undoManager()->undo();
    // One undo gives back two different dictionaries. A step that remembered a single old value
    // for the whole selection would leave both layers alike and fail here.
    EXPECT_EQ(first->lightDictionary(), firstLights);
    EXPECT_EQ(second->lightDictionary(), secondLights);
}

TEST_F(GX3MaterialUnitControllerTest, TheMask3DCatalogueWritesThe3DMaskThroughTheMapChoice)
{
    GXMaskCatalogController* catalog = pane()->mask3DCatalog();
    ASSERT_NE(catalog, nullptr);
    // The 3D catalogue remembers its selection and its custom folder under keys of its own.
    EXPECT_EQ(catalog->keys().selectedIndexKey, QStringLiteral("RecentMasks3DSelectedIndex"));
    EXPECT_EQ(catalog->keys().customFolderKey, QStringLiteral("RecentMasks3DCustomFolderURL"));
    pane()->fillMask3DPopupMenu(false);
    ASSERT_GT(catalog->categoryPopUp()->count(), 0);
    GX3Layer* layer = document->layerAtIndex(0);
    // The choice is made in the catalogue, but the result is read from the layer's mask unit,
    // which covers the whole way between them.
    ASSERT_TRUE(catalog->chooseMask(QStringLiteral("Masks/Mask13.jpg")));
    EXPECT_TRUE(layer->styleUnit3D()->maskUnit()->isMask());
    EXPECT_EQ(layer->styleUnit3D()->maskUnit()->dataRef(), QStringLiteral("Masks/Mask13.jpg"));
    // The browser follows the layer: its picture is selected.
    catalog->updateControls();
    // Only asks that some row is selected; which one depends on the order of the pictures in the
    // folder.
    EXPECT_GE(catalog->selectedRow(), 0);
    // A reference leaving the folders changes nothing.
    EXPECT_FALSE(catalog->chooseMask(QStringLiteral("Masks/../../../outside.png")));
    EXPECT_EQ(layer->styleUnit3D()->maskUnit()->dataRef(), QStringLiteral("Masks/Mask13.jpg"));
}

TEST_F(GX3MaterialUnitControllerTest, TheLocatorFollowsTheOneSelected3DLayer)
{
    GX3LightingUnit3D* unit = material()->lightingUnit();
    // Set on the unit directly, so the locator can only learn the angle from the layer.
    unit->setNodeAngle(0.5f);
    // The layer is already selected by the fixture. Clearing the selection first makes choosing it
    // again a real change.
    window->selectedLayersController()->setSelectionIndexes(IndexSet{});
    window->selectedLayersController()->setSelectionIndexes(IndexSet{0});
    pane()->updateControls();
    GXSphericalLocatorControl* locator = pane()->lightUnitController()->lightPositionControl();
    ASSERT_NE(locator, nullptr);
    EXPECT_NEAR(locator->angleShift(), 0.5, 1e-6);
}

} // namespace

TEST_F(GX3MaterialUnitControllerTest, DeletingACustomTemplateMovesItToTheTrash)
{
    // The trash of this test's own home folder.
    const QByteArray formerHome = qgetenv("HOME");
    // Kept so that both variables can be put back at the end; a null value here means the variable
    // was not set.
    const QByteArray formerData = qgetenv("XDG_DATA_HOME");
    const QString home = folder.filePath(QStringLiteral("trashHome"));
    QDir().mkpath(home);
    qputenv("HOME", home.toUtf8());
    // XDG_DATA_HOME takes precedence over HOME when Qt works out the data folder, so it has to go
    // for the new home to count.
    qunsetenv("XDG_DATA_HOME");
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Stops before anything is deleted if the data folder does not lie inside the test's home.
    ASSERT_TRUE(data.startsWith(home));
    QDir().mkpath(data);
    ASSERT_TRUE(pane()->setMaterialTemplate(QStringLiteral("Metal/Copper")));
    // Gives the material a custom copy of the template, which is the one to be deleted.
    ASSERT_TRUE(pane()->addMaterialTemplate());
    const QString name = QFileInfo(material()->materialTemplate()).fileName();
    const QString file = QDir(GXWorkspace::getSandboxMaterials3DPath()).filePath(name);
    ASSERT_TRUE(QFileInfo::exists(file));

    pane()->deleteMaterialButton();
    EXPECT_FALSE(QFileInfo::exists(file));
    // The trash keeps the files themselves in Trash/files below the data folder, and the template
    // must arrive there under its own name.
    EXPECT_TRUE(QFileInfo::exists(QDir(data).filePath(QStringLiteral("Trash/files/") + name)));
    EXPECT_FALSE(pane()->materialsTemplates().value(QStringLiteral("Custom")).contains(name));
    // A library template is never deleted.
    ASSERT_TRUE(pane()->setMaterialTemplate(QStringLiteral("Metal/Copper")));
    pane()->deleteMaterialButton();
    EXPECT_TRUE(QFileInfo::exists(QDir(GXWorkspace::materialsFolder3D()).filePath(QStringLiteral("Metal/Copper"))));
    qputenv("HOME", formerHome);
    // Setting a null value would leave the variable defined but empty, so it is put back only if
    // it existed before.
    if (!formerData.isNull())
        qputenv("XDG_DATA_HOME", formerData);
}

TEST_F(GX3MaterialUnitControllerTest, UnderSpanishFrenchAndGermanTheBlendModeTitlesFitTheirText)
{
    // Measured on the fixture's first window before any relayout, as the width that English and
    // Japanese must keep.
    const int laidOut = pane()->blendModeTitleTextField()->minimumWidth();
    const struct
    {
        const char* language;
        bool relaid;
    } cases[] = {{"en", false}, {"ja", false}, {"de", true}, {"es", true}, {"fr", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // Each language gets a new window, so the widths and fonts set for the one before cannot
        // carry over.
        start(TestBundle::Shared);
        pane()->relayoutForLanguage(QLatin1String(c.language));
        for (QLabel* title : {pane()->blendModeTitleTextField(), pane()->gradientBlendModeTitleTextField()}) {
            ASSERT_NE(title, nullptr);
            // Both titles are held to the same rule: German, Spanish and French take the width of
            // their text, while the others keep the first title's original width.
            EXPECT_EQ(title->minimumWidth(), c.relaid ? title->sizeHint().width() : laidOut);
        }
        // Works in both directions: the label must be exactly 10 points for the relaid languages
        // and must not be 10 for the others.
        EXPECT_EQ(pane()->transform3DLabelTextField()->font().pointSizeF() == 10, c.relaid);
    }
}

TEST_F(GX3MaterialUnitControllerTest, TheGradientWellShowsTheGradientAndOpensTheSharedPopover)
{
    GXGradientWell* well = pane()->gradientWellControl();
    ASSERT_NE(well, nullptr);
    GX3GradientUnit3D* gradient = document->layerAtIndex(0)->styleUnit3D()->gradientUnit3D();
    EXPECT_EQ(well->objectValue().value<Gradient>(), gradient->gradient());
    // Changed on the layer's unit with no call to updateControls, so the well has to follow the
    // change by itself.
    gradient->setShowGradient(false);
    EXPECT_FALSE(well->isEnabled());
    gradient->setShowGradient(true);
    EXPECT_TRUE(well->isEnabled());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The panel is a shared object and not part of this window, so the test closes it again before
    // it ends.
    GXGradientPanelController* panel = GXGradientPanelController::sharedGradientPanelController();
    // The same signal opens and closes: the first one shows the panel and marks the well as
    // selected, the second undoes both.
    emit well->action();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(well->isSelected());
    emit well->action();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(well->isSelected());
}

TEST_F(GX3MaterialUnitControllerTest, TheWindowReachesTheColourWellsAndTheAppearance)
{
    // A selection change lets the material's colour wells go.
    const QList<GXColorWell*> wells = pane()->colorWells();
    ASSERT_EQ(wells.size(), 3);
    wells.first()->activate(true);
    ASSERT_TRUE(wells.first()->isActive());
    // The selection is changed through the canvas here, not through the layers controller that the
    // fixture uses.
    window->editView()->setSelectedLayerIndexes(IndexSet());
    EXPECT_FALSE(wells.first()->isActive());
    // An appearance change refills the chamfer shapes (their pictures are
    // tinted anew) and keeps the chosen one.
    pane()->chamferShapePopUpButton()->setCurrentIndex(3);
    window->reflectEffectiveAppearance();
    // Still five rows after the refill, so the old ones must be cleared before the new ones are
    // added, and the chosen row is set again afterwards.
    EXPECT_EQ(pane()->chamferShapePopUpButton()->count(), 5);
    EXPECT_EQ(pane()->chamferShapePopUpButton()->currentIndex(), 3);
}

TEST_F(GX3MaterialUnitControllerTest, APressOnTheMaterialsPresetButtonReachesIt)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->updateControls();
    // Lets pending layout events run, so the button has its final place before its position is
    // measured.
    QCoreApplication::processEvents();
    GXComboView* accordion = window->inspector2DContentView();
    const qint64 section = accordion->indexOfViewItemWithIdentifier(QStringLiteral("MATERIALS"));
    // The index is signed and is cast to quint64 below, where a negative one would turn into a
    // huge number.
    ASSERT_GE(section, 0);
    const GXComboView::Section* materials = accordion->collectionItemAtIndex(quint64(section));
    ASSERT_TRUE(materials && materials->controlView && materials->controlView->effectPreviewButton());
    QAbstractButton* preset = materials->controlView->effectPreviewButton();
    // Goes through global coordinates, since the button sits deep inside nested views and childAt
    // expects a point in the window's own.
    const QPoint centre = window->mapFromGlobal(preset->mapToGlobal(preset->rect().center()));
    // This is the check that a real press would arrive. mouseClick below sends its event straight
    // to the button and would work even if another widget lay on top of it.
    QWidget* hit = window->childAt(centre);
    EXPECT_EQ(hit, preset) << (hit ? hit->metaObject()->className() : "none");
    // A click there opens the template browser, and a second one closes it.
    QTest::mouseClick(preset, Qt::LeftButton, {}, preset->rect().center());
    EXPECT_TRUE(pane()->isMaterialsBrowserShown());
    QTest::mouseClick(preset, Qt::LeftButton, {}, preset->rect().center());
    EXPECT_FALSE(pane()->isMaterialsBrowserShown());
}
