/*
 * Checks which external files a layer reports as needed, and in what order. Table tests fill a
 * plain input struct and pass it to collectExternalResources; layer tests build a real GX3Layer
 * and go through collectExternalResourcesToArray, so that the values are read from its units and
 * data source. Both functions append to the caller's list, which is why tests that collect again
 * into the same list clear it first or expect repeats. The fixture puts a normal map and a
 * composition on disk, because some results depend on which files exist.
 */
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExternalResources.h"

#include "Platform/Text/FontManager.h"
#include "Sources/Core3/Content/GX3ImageDataSource.h"
#include "Sources/Core3/Content/GX3ShapeDataSource.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Content/GXShape.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXFontManager.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Environment/GXWorkspaceFixture.h"
#include "Sources/Filters/GXPropertyDict.h"
#include "Tests/Platform/Text/FontTestSupport.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

#include <functional>

namespace {

// As the entry point does it, before anything asks for the shared manager.
const bool fontManagerInstalled = [] {
    // Runs during static initialisation, ahead of main and so of any test body, which lets the
    // first request for the shared manager build a GXFontManager.
    FontManager::setFontManagerFactory([]() -> FontManager* { return new GXFontManager; });
    return true;
}();

using Inputs = GX3LayerExternalResources::ExternalResourceInputs;

using core3test::LogCapture;

// Resolves symbolic links and dot segments. QFileInfo returns an empty string for a path that does
// not exist, so the file must be written before this is called.
QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

// Gives the tests a resources folder with two known files: a normal map for leaf.png but none for
// other pictures, and Ripple.qtz as the one composition that can be found by name.
class GX3LayerResourcesTest : public GXWorkspaceFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the sandbox path below is asked for and written to
        // right after it.
        GXWorkspaceFixture::SetUp();
        (void)fontManagerInstalled;
        resources = GXWorkspace::getSandboxResourcesPath();
        // A sprayed picture whose normal map is at hand, and a composition
        // unpacked into the resources folder.
        QImage normals(2, 2, QImage::Format_ARGB32);
        // A new QImage holds uninitialised pixels, so it is filled before saving.
        normals.fill(Qt::blue);
        // QImage::save does not create missing folders.
        QDir().mkpath(resources + QStringLiteral("/Spray"));
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its normal map.
        ASSERT_TRUE(normals.save(resources + QStringLiteral("/Spray/normals_leaf.png")));
        writeFile(resources + QStringLiteral("/Ripple.qtz"), "composition");
    }

    // Resources folder of the sandbox container, set anew in SetUp for each test; absolute paths
    // are built by appending "/..." to it.
    QString resources;
};

} // namespace

// Fixes the order and the conditions of the list with one row per rule. A row sets only the inputs
// it is about; the others keep the defaults of a fresh Inputs, and several rows set a reference
// while leaving its switch off to show that the reference alone is not enough.
TEST_F(GX3LayerResourcesTest, ReferencesInTheirOrder)
{
    // Builds one post effect from its composition name and parameters. The row that uses it
    // captures it by reference, so it has to outlive the loop below.
    const auto effect = [](const QString& name, const QVariantMap& parameters) {
        return Inputs::PostEffect{name, parameters};
    };
    const struct
    {
        const char* name;
        // A std::function rather than a function pointer, because the post effects row has a
        // capturing lambda.
        std::function<void(Inputs&)> set;
        // "@RES@" stands for the container's resources folder.
        QStringList expected;
    } cases[] = {
        {"colour fill, no mask, no effects", [](Inputs& in) { in.textureDataRef = QStringLiteral("Wood/oak.jpg"); }, {}},
        {"texture before mask",
         [](Inputs& in) {
             // Both the fill type and the mask switch are needed here: the first row names the
             // same texture without the texture fill, and the "mask off" row names the same mask
             // without the switch, and both list nothing.
             in.fillType = GX3StyleUnit2D::FillTexture;
             in.textureDataRef = QStringLiteral("Wood/oak.jpg");
             in.isMask = true;
             in.maskDataRef = QStringLiteral("Masks/Mask27.jpg");
         },
         {QStringLiteral("Wood/oak.jpg"), QStringLiteral("Masks/Mask27.jpg")}},
        {"mask off",
         [](Inputs& in) { in.maskDataRef = QStringLiteral("Masks/Mask27.jpg"); }, {}},
        {"shading without a shader file has no relief mask",
         [](Inputs& in) {
             // The relief switch is on and a mask is named, yet nothing is expected: without a
             // shader path the whole shading part is skipped.
             in.fillType = GX3StyleUnit2D::FillShading;
             in.hasReliefTexture = true;
             in.reliefMaskDataRef = QStringLiteral("Masks/relief.jpg");
         },
         {}},
        {"shading with shader file and relief",
         [](Inputs& in) {
             // With a shader path present the relief mask counts, and it follows the shader file.
             in.fillType = GX3StyleUnit2D::FillShading;
             in.pathToShaderFile = QStringLiteral("Shaders/ball.shader");
             in.hasReliefTexture = true;
             in.reliefMaskDataRef = QStringLiteral("Masks/relief.jpg");
         },
         {QStringLiteral("Shaders/ball.shader"), QStringLiteral("Masks/relief.jpg")}},
        {"shading, relief off",
         [](Inputs& in) {
             // The relief switch keeps its default here, so the named mask is ignored and the
             // shader file stands alone.
             in.fillType = GX3StyleUnit2D::FillShading;
             in.pathToShaderFile = QStringLiteral("Shaders/ball.shader");
             in.reliefMaskDataRef = QStringLiteral("Masks/relief.jpg");
         },
         {QStringLiteral("Shaders/ball.shader")}},
        {"spray: only the first picture has a normal map",
         [](Inputs& in) {
             // The normal map is looked for beside the picture under the prefix "normals_":
             // Spray/leaf.png gives Spray/normals_leaf.png, which SetUp wrote, while twig.png has
             // none. The two maps are named but their switches stay off, so neither is listed.
             in.fillType = GX3StyleUnit2D::FillPictureSpray;
             in.sprayDataRefs = {QStringLiteral("Spray/leaf.png"), QStringLiteral("Spray/twig.png")};
             in.distrMapDataRef = QStringLiteral("Maps/distribution.png");
             in.colorizeTextureDataRef = QStringLiteral("Maps/colours.png");
         },
         {QStringLiteral("Spray/leaf.png"), QStringLiteral("Spray/normals_leaf.png"), QStringLiteral("Spray/twig.png")}},
        {"spray with its maps",
         [](Inputs& in) {
             // Both switches are on now. The distribution map comes before the colour texture, and
             // both come after the pictures.
             in.fillType = GX3StyleUnit2D::FillPictureSpray;
             in.sprayDataRefs = {QStringLiteral("Spray/twig.png")};
             in.useCustomDistrMap = true;
             in.distrMapDataRef = QStringLiteral("Maps/distribution.png");
             in.useColorizeTexture = true;
             in.colorizeTextureDataRef = QStringLiteral("Maps/colours.png");
         },
         {QStringLiteral("Spray/twig.png"), QStringLiteral("Maps/distribution.png"), QStringLiteral("Maps/colours.png")}},
        {"post effects in list order, then the picture",
         [&](Inputs& in) {
             // Set first but expected last, so the order comes from the collector and not from the
             // order of assignment.
             in.pictureName = QStringLiteral("Pictures/photo.png");
             // Within one effect the composition path comes first, then the values of its
             // "_dataRef" keys. QVariantMap sorts by key, so inputA_dataRef is listed before
             // inputB_dataRef although it is written second. The number under inputScale is no
             // reference and adds nothing.
             in.postEffects = {
                 // Not a file of the resources folder: no path, but its
                 // pictures all the same.
                 effect(QStringLiteral("Gone.qtz"), {{QStringLiteral("inputTexture_dataRef"), QStringLiteral("Masks/a.jpg")},
                                                     {QStringLiteral("inputScale"), 2.0}}),
                 effect(QStringLiteral("Ripple.qtz"), {{QStringLiteral("inputB_dataRef"), QStringLiteral("Maps/b.png")},
                                                       {QStringLiteral("inputA_dataRef"), QStringLiteral("Maps/a.png")}}),
             };
         },
         {QStringLiteral("Masks/a.jpg"), QStringLiteral("@RES@/Ripple.qtz"), QStringLiteral("Maps/a.png"),
          QStringLiteral("Maps/b.png"), QStringLiteral("Pictures/photo.png")}},
        {"3D: a reflection map goes with the texture only",
         [](Inputs& in) {
             // The reflection switch is on and a file is named, but textureFileName is empty, so
             // the map is dropped.
             in.is3D = true;
             in.hasReflectionMap = true;
             in.reflectionMapFileName = QStringLiteral("Reflections/sky.jpg");
             // The 2D side's values play no part.
             in.fillType = GX3StyleUnit2D::FillTexture;
             in.textureDataRef = QStringLiteral("Wood/oak.jpg");
         },
         {}},
        {"3D: material maps, then the mask",
         [](Inputs& in) {
             // Material maps come in the order texture, reflection, normal, environment, with the
             // mask last.
             in.is3D = true;
             in.textureFileName = QStringLiteral("Metal/steel.jpg");
             in.hasReflectionMap = true;
             in.reflectionMapFileName = QStringLiteral("Reflections/sky.jpg");
             in.hasBumpMap = true;
             in.normalMapFileName = QStringLiteral("Normals/dents.png");
             in.textureEnvFileName = QStringLiteral("Environments/room.jpg");
             in.isMask = true;
             in.maskDataRef = QStringLiteral("Masks/Mask27.jpg");
             // The effect names a picture that is missing from the expected list: post effects do
             // not count for a 3D layer.
             in.postEffects = {Inputs::PostEffect{QString(), {{QStringLiteral("inputTexture_dataRef"),
                                                               QStringLiteral("Masks/a.jpg")}}}};
         },
         {QStringLiteral("Metal/steel.jpg"), QStringLiteral("Reflections/sky.jpg"), QStringLiteral("Normals/dents.png"),
          QStringLiteral("Environments/room.jpg"), QStringLiteral("Masks/Mask27.jpg")}},
        {"3D: bump map off",
         [](Inputs& in) {
             // A normal map file name without hasBumpMap adds nothing.
             in.is3D = true;
             in.normalMapFileName = QStringLiteral("Normals/dents.png");
         },
         {}},
    };
    // Inputs are made afresh for each row, so no setting leaks into the next one.
    for (const auto& c : cases) {
        Inputs inputs;
        c.set(inputs);
        QStringList expected;
        // Expands the marker, which is five characters long: "@RES@/Ripple.qtz" loses them and
        // becomes the resources folder plus "/Ripple.qtz". The result is made canonical because
        // the collector is expected to list a composition by its canonical path.
        for (const QString& entry : c.expected)
            expected << (entry.startsWith(QStringLiteral("@RES@")) ? canonical(resources + entry.mid(5)) : entry);
        QStringList listed;
        GX3LayerExternalResources::collectExternalResources(inputs, listed);
        EXPECT_EQ(listed, expected) << c.name << ": " << listed.join(QLatin1Char('|')).toStdString();
    }
}

// A reference is listed when it lies in the content library, the resources folder or the given
// package folder; the other rows are dropped with one log message. Listed references keep the
// spelling they came with, relative or absolute.
TEST_F(GX3LayerResourcesTest, ReferencesLeavingTheKnownFoldersAreLeftOut)
{
    // The same texture is reached in two rows, once as the relative "Wood/oak.jpg" and once by
    // this absolute path.
    const QString library = GXWorkspace::contentPath() + QStringLiteral("/Textures/Wood/oak.jpg");
    writeFile(library, "texture");
    const QString package = path(QStringLiteral("Design.gyx4"));
    // Used in two rows that differ only in packageFolder: listed when the package is named, left
    // out when it is empty.
    const QString inPackage = package + QStringLiteral("/Resources/photo.png");
    writeFile(inPackage, "picture");

    const struct
    {
        QString reference;
        QString packageFolder;
        // Decides both expectations below: the contents of the list and the number of log
        // messages.
        bool listed;
    } cases[] = {
        {QStringLiteral("Wood/oak.jpg"), QString(), true},
        {library, QString(), true},
        {resources + QStringLiteral("/Spray/normals_leaf.png"), QString(), true},
        {inPackage, package, true},
        {inPackage, QString(), false},
        {QStringLiteral("../../../../etc/passwd"), QString(), false},
        {QStringLiteral("/etc/passwd"), QString(), false},
        {path(QStringLiteral("home/secret.png")), QString(), false},
    };
    for (const auto& c : cases) {
        Inputs inputs;
        inputs.fillType = GX3StyleUnit2D::FillTexture;
        inputs.textureDataRef = c.reference;
        inputs.packageFolder = c.packageFolder;
        // Starts with an entry of its own, so each row also shows that the collector keeps what is
        // already in the list, even when it refuses the reference.
        QStringList listed{QStringLiteral("earlier")};
        // A new capture for each row, made before the call, so the count below belongs to this
        // reference alone.
        LogCapture log;
        GX3LayerExternalResources::collectExternalResources(inputs, listed);
        const QStringList expected =
            c.listed ? QStringList{QStringLiteral("earlier"), c.reference} : QStringList{QStringLiteral("earlier")};
        EXPECT_EQ(listed, expected) << c.reference.toStdString();
        // One message for a dropped reference and none for a listed one; a silent drop would fail
        // here as well.
        EXPECT_EQ(log.messages().size(), c.listed ? 0 : 1) << c.reference.toStdString();
    }

    // A composition name that would leave the resources folder adds no path.
    writeFile(resources + QStringLiteral("/../escape.qtz"), "composition");
    Inputs inputs;
    // The file was just written one level above the resources folder, so a missing file is not the
    // reason for the empty list. With no parameters the effect has no pictures to add either.
    inputs.postEffects = {Inputs::PostEffect{QStringLiteral("../escape.qtz"), {}}};
    QStringList listed;
    GX3LayerExternalResources::collectExternalResources(inputs, listed);
    EXPECT_TRUE(listed.isEmpty()) << listed.join(QLatin1Char('|')).toStdString();
}

// Goes through a real 2D layer: fill texture, mask, then the picture of a post effect, and for a
// picture layer the picture itself.
TEST_F(GX3LayerResourcesTest, TwoDLayerReportsItsUnitsAndEffects)
{
    GX3Layer layer;
    layer.init2D();
    layer.setDataSource(std::make_shared<GX3ShapeDataSource>(GXShape::shapeWithType(41)));
    layer.setSize(QSizeF(100, 50));
    QStringList listed;
    GX3LayerExternalResources::collectExternalResourcesToArray(layer, listed);
    // A shape layer with its default style needs no external file, so the entries found later come
    // from the settings made below.
    EXPECT_TRUE(listed.isEmpty()) << listed.join(QLatin1Char('|')).toStdString();

    GX3StyleUnit2D* style = layer.styleUnit2D();
    style->setFillType(GX3StyleUnit2D::FillTexture);
    style->textureUnit()->setDataRef(QStringLiteral("Wood/oak.jpg"));
    style->maskUnit()->setIsMask(true);
    style->maskUnit()->setDataRef(QStringLiteral("Masks/Mask27.jpg"));
    GX3DataProvider2D* provider = layer.dataProvider2D();
    // The identifier returned by the insertion is what assignParameters needs to find the effect
    // again.
    const QString identifier =
        provider->insertPostEffectWithFilterID(QStringLiteral("GXMaskFilter"), QStringLiteral("Mask"), 0);
    auto parameters = std::make_shared<GXPropertyDict>();
    // Only the texture key holds a reference; inputLevel is a plain number and must not appear in
    // the list.
    parameters->setValuesWithoutBindingsForKeysWithDictionary(
        {{GXPropertyDict::key_inputTextureDataRef, QStringLiteral("Masks/Mask03.jpg")}, {QStringLiteral("inputLevel"), 0.5}});
    ASSERT_TRUE(provider->assignParameters(parameters, identifier));

    // Called twice on one list, the references come twice.
    GX3LayerExternalResources::collectExternalResourcesToArray(layer, listed);
    GX3LayerExternalResources::collectExternalResourcesToArray(layer, listed);
    const QStringList once{QStringLiteral("Wood/oak.jpg"), QStringLiteral("Masks/Mask27.jpg"),
                           QStringLiteral("Masks/Mask03.jpg")};
    // Three references from two calls make six entries: the collector neither clears the list nor
    // removes duplicates.
    EXPECT_EQ(listed, once + once);

    // A picture layer ends with its picture.
    GX3Layer picture;
    picture.init2D();
    picture.setDataSource(std::make_shared<GX3ImageDataSource>(QStringLiteral("Pictures/photo.png")));
    QStringList pictures;
    GX3LayerExternalResources::collectExternalResourcesToArray(picture, pictures);
    EXPECT_EQ(pictures, QStringList{QStringLiteral("Pictures/photo.png")});
}

// Follows a shading fill in three steps: no shader file, a shader file, then the relief texture as
// well.
TEST_F(GX3LayerResourcesTest, TwoDLayerReportsItsShadingFillFiles)
{
    GX3Layer layer;
    layer.init2D();
    layer.setDataSource(std::make_shared<GX3ShapeDataSource>(GXShape::shapeWithType(41)));
    layer.setSize(QSizeF(100, 50));
    GX3StyleUnit2D* style = layer.styleUnit2D();
    style->setFillType(GX3StyleUnit2D::FillShading);
    GX3ShaderUnit* shading = style->shaderUnit();
    QStringList listed;
    GX3LayerExternalResources::collectExternalResourcesToArray(layer, listed);
    // Choosing the shading fill alone lists nothing, as the unit has no shader path yet.
    EXPECT_TRUE(listed.isEmpty()) << listed.join(QLatin1Char('|')).toStdString();

    shading->setPathToShaderFile(QStringLiteral("Shaders/Metal/Gold.xml"));
    GX3LayerExternalResources::collectExternalResourcesToArray(layer, listed);
    EXPECT_EQ(listed, QStringList{QStringLiteral("Shaders/Metal/Gold.xml")});
    // Without this the shader file of the previous call would stay in front of the new entries.
    listed.clear();
    // No relief mask is set here, so the Masks/Clouds.jpg expected below is the one the unit
    // starts with.
    shading->setHasReliefTexture(true);
    GX3LayerExternalResources::collectExternalResourcesToArray(layer, listed);
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Shaders/Metal/Gold.xml"), QStringLiteral("Masks/Clouds.jpg")}));
}

// Compares one 3D layer before and after its mask is switched on.
TEST_F(GX3LayerResourcesTest, ThreeDLayerReportsItsMaskWhenOn)
{
    GX3Layer layer;
    layer.init3D();
    layer.setDataSource(std::make_shared<GX3ShapeDataSource>(GXShape::shapeWithType(41)));
    // A new material names only its environment map.
    const QString environment = QStringLiteral("3DPanoramas/6.jpg");
    QStringList listed;
    GX3LayerExternalResources::collectExternalResourcesToArray(layer, listed);
    EXPECT_EQ(listed, QStringList{environment}) << listed.join(QLatin1Char('|')).toStdString();
    // Only the switch is turned; Masks/Mask14.jpg is the mask unit's own starting reference and
    // was held back while the mask was off.
    layer.styleUnit3D()->maskUnit()->setIsMask(true);
    listed.clear();
    GX3LayerExternalResources::collectExternalResourcesToArray(layer, listed);
    EXPECT_EQ(listed, (QStringList{environment, QStringLiteral("Masks/Mask14.jpg")}));
}

// Sets all four material maps and the mask on a real 3D layer, then turns two maps off again.
TEST_F(GX3LayerResourcesTest, ThreeDLayerReportsItsMaterialMaps)
{
    GX3Layer layer;
    layer.init3D();
    layer.setDataSource(std::make_shared<GX3ShapeDataSource>(GXShape::shapeWithType(41)));
    GX3MaterialUnit3D* material = layer.styleUnit3D()->materialUnit();
    // The reflection map below needs this texture: the table test shows it dropped when no texture
    // is named.
    material->setTextureFileName(QStringLiteral("Wood/oak.jpg"));
    material->setReflectionMapFileName(QStringLiteral("Masks/Mask13.jpg"));
    material->setHasReflectionMap(true);
    material->setHasBumpMap(true);
    material->setNormalMapFileName(QStringLiteral("Normals/Grunge/normals_noise.jpg"));
    material->setTextureEnvFileName(QStringLiteral("3DEnvironment/sky_gradient.png"));
    layer.styleUnit3D()->maskUnit()->setIsMask(true);
    layer.styleUnit3D()->maskUnit()->setDataRef(QStringLiteral("Masks/Mask27.jpg"));

    QStringList listed;
    GX3LayerExternalResources::collectExternalResourcesToArray(layer, listed);
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Wood/oak.jpg"), QStringLiteral("Masks/Mask13.jpg"),
                                   QStringLiteral("Normals/Grunge/normals_noise.jpg"),
                                   QStringLiteral("3DEnvironment/sky_gradient.png"),
                                   QStringLiteral("Masks/Mask27.jpg")}))
        << listed.join(QLatin1Char('|')).toStdString();

    // Maps that are off are not packed.
    material->setHasReflectionMap(false);
    // The file names stay set, so the switches alone take the list from five entries to three.
    // Texture and environment map remain.
    material->setHasBumpMap(false);
    listed.clear();
    GX3LayerExternalResources::collectExternalResourcesToArray(layer, listed);
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Wood/oak.jpg"), QStringLiteral("3DEnvironment/sky_gradient.png"),
                                   QStringLiteral("Masks/Mask27.jpg")}));
}

// Text layers list the file of their font, provided the font manager knows that file as a document
// font.
TEST_F(GX3LayerResourcesTest, FontsByTheirFiles)
{
    GXFontManager* fonts = GXFontManager::sharedFontManager();
    ASSERT_NE(fonts, nullptr);
    // Points the manager at folders inside the test container, before the font is copied there and
    // the collection is read.
    fonts->setFontFolders(container(QStringLiteral("Fonts")), container(QStringLiteral("Google Fonts")));
    ASSERT_TRUE(FontTestSupport::writeFile(container(QStringLiteral("Fonts/Mono.ttf")),
                                           FontTestSupport::readFile(FontTestSupport::testMonoPath())));
    // The copied file becomes known as a document font only once the collection is updated; the
    // assertion after it stops the test early if that did not work.
    fonts->updateGlyphexFontCollection();
    ASSERT_TRUE(fonts->documentFont(FontTestSupport::testMonoPostScriptName()).has_value());

    const struct
    {
        const char* name;
        bool is3D;
        QString family;
        QStringList expected;
    } cases[] = {
        // A font embedded by an earlier document is listed by its file.
        {"2D, document font", false, FontTestSupport::testMonoFamily(), {container(QStringLiteral("Fonts/Mono.ttf"))}},
        // After the material's environment map.
        {"3D, document font",
         true,
         FontTestSupport::testMonoFamily(),
         {QStringLiteral("3DPanoramas/6.jpg"), container(QStringLiteral("Fonts/Mono.ttf"))}},
        // Neither installed, downloaded nor embedded (the platform draws it
        // with an installed font of its own): nothing.
        {"unknown font", false, QStringLiteral("No Such Family Anywhere"), {}},
    };
    for (const auto& c : cases) {
        GX3Layer layer;
        // The layer is set up as 2D or 3D before it receives its text.
        c.is3D ? layer.init3D() : layer.init2D();
        layer.setDataSource(std::make_shared<GX3TextDataSource>(
            AttributedString(QStringLiteral("Fonts"), QFont(c.family, 30))));
        QStringList listed;
        GX3LayerExternalResources::collectExternalResourcesToArray(layer, listed);
        EXPECT_EQ(listed, c.expected) << c.name << ": " << listed.join(QLatin1Char('|')).toStdString();
    }
}

// Repeats the spray rules on a real layer, with both maps switched on.
TEST_F(GX3LayerResourcesTest, SprayFillReportsItsPicturesNormalMapsAndMaps)
{
    QImage leaf(2, 2, QImage::Format_ARGB32);
    leaf.fill(Qt::green);
    // leaf.png joins the normals_leaf.png from SetUp, while stone.png gets no such partner. That
    // difference is what the expected list shows.
    ASSERT_TRUE(leaf.save(resources + QStringLiteral("/Spray/leaf.png")));
    ASSERT_TRUE(leaf.save(resources + QStringLiteral("/Spray/stone.png")));

    GX3Layer layer;
    layer.init2D();
    layer.setDataSource(std::make_shared<GX3ShapeDataSource>(GXShape::shapeWithType(41)));
    GX3StyleUnit2D* style = layer.styleUnit2D();
    style->setFillType(GX3StyleUnit2D::FillPictureSpray);
    GX3PictureSprayUnit* spray = style->pictureSprayUnit();
    spray->setDataRefArray({QStringLiteral("Spray/leaf.png"), QStringLiteral("Spray/stone.png")});
    // Each map needs its switch as well as its reference, as in the table test.
    spray->setUseTextureDistrMap(true);
    spray->setDistrMapDataRef(QStringLiteral("Masks/clouds.jpg"));
    spray->setUseColorizeTexture(true);
    spray->setColorizeTextureDataRef(QStringLiteral("Images/flowers.jpg"));

    QStringList listed;
    GX3LayerExternalResources::collectExternalResourcesToArray(layer, listed);
    // Only the leaf has a normal map beside it.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Spray/leaf.png"), QStringLiteral("Spray/normals_leaf.png"),
                                   QStringLiteral("Spray/stone.png"), QStringLiteral("Masks/clouds.jpg"),
                                   QStringLiteral("Images/flowers.jpg")}));
}
