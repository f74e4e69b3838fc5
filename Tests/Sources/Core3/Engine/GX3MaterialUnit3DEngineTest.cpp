// The material unit in a scene of the engine: the material and compositor
// scripts it drives, the parameters and texture units of its begin step, and
// what the renders show (texture, relief, depth).
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Style3D/GX3LightingUnit3D.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"

#include "Sources/Ogre/Core/GXCompositorListeners.h"
#include "Sources/Ogre/Renderer/CGXSceneManager.h"

#include <Ogre.h>
#include <OgreCompositorChain.h>
#include <OgreCompositorInstance.h>
#include <OgreCompositorManager.h>
#include <OgreCompositor.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include <cmath>

namespace {

using RendererTest::Picture;
using RendererTest::Pixel;

// Runs the material unit on a small cube in a real scene and checks it from two sides: the state
// its begin step leaves in the engine (program parameters, texture units, compositors) and the
// pixels that come out. Tests of the state call begin() and read the engine directly, while pixel
// tests go through render(), which runs begin, update, draw and end in that order. Materials and
// textures are found by name in managers that all the tests share, so values set by one test can
// still be there in the next.
Ogre::MaterialPtr materialNamed(const char* name)
{
    return Ogre::MaterialManager::getSingleton().getByName(name, Ogre::RGN_AUTODETECT);
}

// The last pass of the first technique is the one these tests read as the lit pass. The pointer
// refers to the live parameters, so writing through it changes the material. Fetch it again after
// a begin step that may change the program variant.
Ogre::GpuProgramParametersSharedPtr lastPassParameters(const char* material)
{
    Ogre::Technique* technique = materialNamed(material)->getTechnique(0);
    return technique->getPass(technique->getNumPasses() - 1)->getFragmentProgramParameters();
}

// Reads the first float of a named constant. A name the program does not declare gives NAN, which
// equals nothing and is near nothing, so the comparing check fails instead of reading a wrong
// place.
float constant(const Ogre::GpuProgramParametersSharedPtr& params, const char* name)
{
    const Ogre::GpuConstantDefinition* definition = params->_findNamedConstantDefinition(name);
    return definition ? *params->getFloatPointer(definition->physicalIndex) : NAN;
}

// The material is loaded first, because the named constants are known only once its program is. A
// missing material counts as not declaring the parameter.
bool declares(const char* material, const char* parameter)
{
    const Ogre::MaterialPtr found = materialNamed(material);
    if (!found)
        return false;
    found->load();
    return found->getTechnique(0)->getPass(0)->getFragmentProgramParameters()->_findNamedConstantDefinition(
               parameter)
        != nullptr;
}

// Average colour of the covered pixels, and how many there are.
struct Coverage
{
    double r = 0, g = 0, b = 0;
    int count = 0;
};

// Adds up the nearly opaque pixels and divides at the end; blended edge pixels are skipped. If
// nothing is covered, the division is skipped too and all values stay zero, so callers check the
// count before trusting the colour.
Coverage coverage(const Picture& picture)
{
    Coverage c;
    for (const Pixel& p : picture.pixels) {
        if (p[3] < 250)
            continue;
        c.r += p[0];
        c.g += p[1];
        c.b += p[2];
        ++c.count;
    }
    if (c.count > 0) {
        c.r /= c.count;
        c.g /= c.count;
        c.b /= c.count;
    }
    return c;
}

// A texture that already exists under the name is returned as it is and the colour passed in is
// ignored, so each name must stay with one colour. The 16 pixels fill the 4 by 4 picture.
Ogre::TexturePtr solidTexture(const char* name, Pixel colour)
{
    if (Ogre::TextureManager::getSingleton().resourceExists(name, Ogre::RGN_DEFAULT))
        return Ogre::TextureManager::getSingleton().getByName(name, Ogre::RGN_DEFAULT);
    return RendererTest::makeTexture(name, 4, 4, std::vector<Pixel>(16, colour));
}

// Gives each test a cube as the scene's object, a camera looking at it from an angle and one lit
// spot. The unit is a member, so settings made early in a test stay in force for its later begin
// steps.
class GX3MaterialUnit3DEngineTest : public RendererTest::EngineTest
{
protected:
    GX3MaterialUnit3DEngineTest()
        : EngineTest(64, 64)
    {
    }
    void SetUp() override
    {
        registerCore3ArchiveCoders();
        EngineTest::SetUp();
        // The base set-up can leave no scene. It returns quietly here, and each test then fails at
        // its own check for the scene.
        if (!scene)
            return;
        Ogre::SceneManager* manager = scene->scene();
        // The begin step is handed the scene but no entity, so the object has to be found in the
        // scene; the depth test that swaps the mesh keeps this name for its replacement.
        object = manager->createEntity("mainObject", Ogre::SceneManager::PT_CUBE);
        objectNode = manager->getRootSceneNode()->createChildSceneNode();
        // Ogre's prefab cube is 100 units wide, which this scale brings down to 2.
        objectNode->setScale(0.02f, 0.02f, 0.02f);
        objectNode->attachObject(object);
        scene->cameraNode()->setPosition(2, 1.5f, 2.5f);
        scene->cameraNode()->lookAt(Ogre::Vector3::ZERO, Ogre::Node::TS_WORLD);
        // The camera is about 3.5 units from the cube. Ogre's default near distance of 100 would
        // clip the cube away.
        scene->camera()->setNearClipDistance(0.1f);
        // One spot on, on the camera's side, so that shading shows.
        QVariantMap dictionary = unit.lightingUnit()->lightDictionary();
        // The maps are values, so each level is a copy: the changed spot goes back into the list,
        // the list into the dictionary, and the dictionary into the unit.
        QVariantMap spots = dictionary.value("Spotlights").toMap();
        QVariantMap spot = spots.value("Spot2").toMap();
        spot.insert("state", true);
        spots.insert("Spot2", spot);
        dictionary.insert("Spotlights", spots);
        unit.lightingUnit()->setLightDictionary(dictionary);
    }
    void TearDown() override
    {
        // The compositor chain hangs on the viewport, so it goes before the base class takes the
        // scene down, and the next test starts without these compositors.
        if (scene)
            Ogre::CompositorManager::getSingleton().removeCompositorChain(scene->viewport());
        EngineTest::TearDown();
    }

    Ogre::Viewport* viewport() const { return scene->viewport(); }
    // Only the begin step, without its end, so that a test can look at the state in between.
    void begin() { unit.beginUpdateViewport(viewport(), scene->scene(), nullptr); }
    // The picture is taken before the end step, which switches preprocessors off and releases the
    // shadow texture.
    Picture render()
    {
        begin();
        unit.updateViewport(viewport(), scene->scene());
        Picture picture = scene->render();
        unit.endUpdateViewport(viewport(), scene->scene());
        return picture;
    }

    GX3MaterialUnit3D unit;
    // Belongs to the scene manager, not to the fixture. A test that destroys it has to put a new
    // entity here.
    Ogre::Entity* object = nullptr;
    Ogre::SceneNode* objectNode = nullptr;
};

TEST_F(GX3MaterialUnit3DEngineTest, ScriptsOfferTheNamesTheSetUpUses)
{
    ASSERT_TRUE(scene);
    EXPECT_TRUE(declares("DepthMap", "zMin"));
    EXPECT_TRUE(declares("DepthMap", "zMax"));
    const Ogre::MaterialPtr deferred = materialNamed("DefferedShading");
    ASSERT_TRUE(deferred);
    EXPECT_EQ(deferred->getTechnique(0)->getSchemeName(), "DefferedShadowScheme");

    // Each compositor with the name of the texture its result is read from.
    const std::pair<const char*, const char*> outputs[] = {
        {"DefferedShadow", "rt1"}, {"EnvironmentPreprocess", "rt0"}, {"NormalPreprocess", "rt1"},
        {"TexturePreprocess", "rt0"}};
    for (const auto& [compositor, texture] : outputs) {
        SCOPED_TRACE(compositor);
        const Ogre::CompositorPtr found =
            Ogre::CompositorManager::getSingleton().getByName(compositor, Ogre::RGN_AUTODETECT);
        ASSERT_TRUE(found);
        // Supported techniques are worked out on loading; before that the count would be zero.
        found->load();
        ASSERT_GT(found->getNumSupportedTechniques(), 0u);
        EXPECT_TRUE(found->getSupportedTechnique(0)->getTextureDefinition(texture));
    }

    // What the preprocess listeners set, by the parts of the names they look
    // for.
    const std::pair<const char*, const char*> parameters[] = {
        {"gxenv/Colorize", "offsetColor"},      {"gxenv/BoxBlurH", "blurSize"},
        {"gxenv/BoxBlurV", "blurSize"},         {"gxnormal/GrayBrigthness", "bCreate"},
        {"gxnormal/BoxBlurH", "blurSize"},      {"gxnormal/BoxBlurV", "blurSize"},
        {"gxnormal/Convert2Normals", "bCreate"}, {"gxnormal/RotateNormals", "rotateAngle"},
        {"gxtexture/Colorize", "offsetColor"},  {"gxtexture/Unpremultiply", "bExportMode"},
        {"gxtexture/Unpremultiply", "useMask"}};
    // The parameters are looked up by exact name, so renaming one in a script without the code
    // shows here.
    for (const auto& [material, parameter] : parameters)
        EXPECT_TRUE(declares(material, parameter)) << material << " " << parameter;
    const std::pair<const char*, const char*> units[] = {
        {"gxenv/Colorize", "diffuse"}, {"gxnormal/GrayBrigthness", "scene"}, {"gxtexture/Colorize", "diffuse"},
        {"gxtexture/Unpremultiply", "mask"}};
    for (const auto& [material, name] : units)
        EXPECT_TRUE(getTextureUnitState(materialNamed(material), name)) << material << " " << name;
}

TEST_F(GX3MaterialUnit3DEngineTest, ToonShadingSetsGradientAndGammaOnlyWhenOn)
{
    ASSERT_TRUE(scene);
    begin();
    const Ogre::GpuProgramParametersSharedPtr params = lastPassParameters("Bump Mapping");
    // Marker values: with toon shading off the next begin step must leave them alone, so finding
    // -1 again proves that neither was written.
    params->setNamedConstant("gradient", -1.0f);
    params->setNamedConstant("gamma", -1.0f);
    begin();
    EXPECT_EQ(constant(params, "isToon"), 0.0f);
    EXPECT_EQ(constant(params, "gradient"), -1.0f);
    EXPECT_EQ(constant(params, "gamma"), -1.0f);

    // Once toon shading is on, the same begin step has to replace both markers.
    unit.setShowToonGradient(1.0f);
    unit.setToonGradient(0.3f);
    begin();
    EXPECT_EQ(constant(params, "isToon"), 1.0f);
    EXPECT_NEAR(constant(params, "gradient"), 3.3032f, 1e-4f);
    EXPECT_FLOAT_EQ(constant(params, "gamma"), 0.8f);
}

TEST_F(GX3MaterialUnit3DEngineTest, GradientParameterFollowsBlendModeAndOverlay)
{
    ASSERT_TRUE(scene);
    const Ogre::TexturePtr gradient = solidTexture("MaterialTestGradient", {0, 0, 255, 255});
    struct Case
    {
        int blendMode;
        bool overlay;
        float expected;
    };
    // Blend mode 0 gives 0, mode 1 gives 0.25, and the overlay adds 2 to that, making 2.25.
    for (const Case& c : {Case{0, false, 0.0f}, Case{1, false, 0.25f}, Case{1, true, 2.25f}}) {
        SCOPED_TRACE(c.expected);
        unit.setGradientTexture(gradient);
        unit.setGradientOverlay(c.overlay);
        unit.setGradientBlendMode(c.blendMode);
        begin();
        // The parameters are fetched anew in each round, since turning the gradient on also
        // changes the program variant.
        EXPECT_FLOAT_EQ(constant(lastPassParameters("Bump Mapping"), "isGradient"), c.expected);
        Ogre::TextureUnitState* state = GX3MaterialUnit3D::getTextureUnitState(materialNamed("Bump Mapping"),
                                                                               QStringLiteral("gradient"));
        ASSERT_TRUE(state);
        if (c.expected > 0)
            EXPECT_EQ(state->_getTexturePtr(), gradient);
        else
            EXPECT_NE(state->_getTexturePtr(), gradient);
        // Left alone with the gradient off: back to a plain picture for the
        // next case.
        state->setTextureName("gx_clear.png");
    }
}

// Without an environment, a bump map and a gradient (and unshaded) the lit
// pass runs the program's variant that leaves them out; with any, the whole
// program.
TEST_F(GX3MaterialUnit3DEngineTest, TheLitProgramLeavesAbsentMapsOut)
{
    ASSERT_TRUE(scene);
    // Asks for the program name afresh at each call, because the begin step may have exchanged it.
    const auto program = [this] {
        Ogre::Technique* technique = materialNamed("Bump Mapping")->getTechnique(0);
        return technique->getPass(technique->getNumPasses() - 1)->getFragmentProgramName();
    };
    // The file name is set for all cases, so that only the environment flag decides whether the
    // map counts.
    unit.setTextureEnvFileName(QStringLiteral("3DEnvironment/sky_gradient.png"));
    struct Case
    {
        bool environment, bumpMap;
        qint32 gradientBlendMode;
        const char* program;
    };
    // One map at a time is switched on, and each alone must bring in the whole program. The last
    // case repeats the first to show that the unit also changes back.
    for (const Case& c : {Case{false, false, 0, "gx/BumpMappingPlainFS"}, Case{true, false, 0, "gx/BumpMappingFS"},
                          Case{false, true, 0, "gx/BumpMappingFS"}, Case{false, false, 1, "gx/BumpMappingFS"},
                          Case{false, false, 0, "gx/BumpMappingPlainFS"}}) {
        SCOPED_TRACE(c.program);
        unit.setHasEnvironment(c.environment);
        unit.setHasBumpMap(c.bumpMap);
        unit.setGradientBlendMode(c.gradientBlendMode);
        begin();
        EXPECT_EQ(program(), c.program);
    }
}

TEST_F(GX3MaterialUnit3DEngineTest, EnvironmentKindFollowsItsFolder)
{
    ASSERT_TRUE(scene);
    unit.setHasEnvironment(true);
    // A marker: the spherical kind does not set the radius, so -1 must still be there after the
    // begin step, even across the change of program.
    lastPassParameters("Bump Mapping")->setNamedConstant("radius", -1.0f);
    unit.setTextureEnvFileName(QStringLiteral("3DEnvironment/sky_gradient.png"));
    begin();
    // The environment picks the lit program's variant, which takes the
    // parameters' values along: read after the begin step.
    EXPECT_EQ(constant(lastPassParameters("Bump Mapping"), "isSpherical"), 1.0f);
    EXPECT_EQ(constant(lastPassParameters("Bump Mapping"), "radius"), -1.0f);

    // The other folder turns the spherical kind off, and now the radius is written: half the
    // diagonal of the object's own box, without the scale of its node.
    unit.setTextureEnvFileName(QStringLiteral("3DPanoramas/6.jpg"));
    begin();
    EXPECT_EQ(constant(lastPassParameters("Bump Mapping"), "isSpherical"), 0.0f);
    EXPECT_FLOAT_EQ(constant(lastPassParameters("Bump Mapping"), "radius"),
                    object->getBoundingBox().getHalfSize().length());
}

TEST_F(GX3MaterialUnit3DEngineTest, PictureToConvertGoesToTheNormalPreprocess)
{
    ASSERT_TRUE(scene);
    solidTexture("MaterialTestGrey.png", {128, 128, 128, 255});
    unit.setTextureFileName(QStringLiteral("MaterialTestGrey.png"));
    unit.setNormalMapFileName(QString());
    unit.setBumpPower(0.5f);
    // The case this test is about: a texture and some bump power but no normal map file, so the
    // normals have to be made from the texture.
    ASSERT_EQ(unit.normalMapTextureKind(), 2u);
    begin();
    // Registered after the shared listener, the probe sees what it set.
    struct Probe : Ogre::CompositorInstance::Listener
    {
        // Called for the materials of the compositor's passes; only the one that takes the source
        // picture is of interest, and the others are passed over.
        void notifyMaterialRender(Ogre::uint32, Ogre::MaterialPtr& material) override
        {
            if (material->getName().find("GrayBrigthness") == std::string::npos)
                return;
            picture = getTextureUnitState(material, "scene")->getTextureName();
            create = constant(material->getTechnique(0)->getPass(0)->getFragmentProgramParameters(), "bCreate");
        }
        Ogre::String picture;
        // Stays at -1 if the pass never runs, so the check for 1 fails then as well.
        float create = -1;
    } probe;
    Ogre::CompositorInstance* normal =
        Ogre::CompositorManager::getSingleton().getCompositorChain(viewport())->getCompositor("NormalPreprocess");
    normal->addListener(&probe);
    // Draws the scene directly, since render() would run the begin and end steps around it again.
    scene->render();
    // The compositor instance holds a plain pointer to the probe, which lives on the stack, so it
    // is taken off before the test ends.
    normal->removeListener(&probe);
    EXPECT_EQ(probe.picture, "MaterialTestGrey.png");
    EXPECT_EQ(probe.create, 1.0f);
}

// Runs the begin step twice and looks for doubles in the two places it adds to: the viewport's
// compositor chain and the material's techniques.
TEST_F(GX3MaterialUnit3DEngineTest, SecondBeginAddsNothingTwice)
{
    ASSERT_TRUE(scene);
    begin();
    begin();
    Ogre::CompositorChain* chain = Ogre::CompositorManager::getSingleton().getCompositorChain(viewport());
    // Collected in chain order, so the comparison below checks the sequence of the compositors as
    // well as their number.
    std::vector<std::string> names;
    for (Ogre::CompositorInstance* instance : chain->getCompositorInstances())
        names.push_back(instance->getCompositor()->getName());
    EXPECT_EQ(names, (std::vector<std::string>{"DefferedShadow", "EnvironmentPreprocess", "NormalPreprocess",
                                                "TexturePreprocess"}));
    EXPECT_TRUE(chain->getCompositor("TexturePreprocess")->getEnabled());
    int deferred = 0;
    // Each match adds one; a second begin step that added its technique again would give 2.
    for (Ogre::Technique* technique : materialNamed("Bump Mapping")->getTechniques())
        deferred += technique->getSchemeName() == "DefferedShadowScheme";
    EXPECT_EQ(deferred, 1);
    EXPECT_EQ(object->getSubEntity(0)->getMaterialName(), "Bump Mapping");
}

TEST_F(GX3MaterialUnit3DEngineTest, EndTurnsThePreprocessorsOffAndMarksTheUnitValid)
{
    ASSERT_TRUE(scene);
    // An environment and some bump power make the begin step switch both preprocessors on;
    // otherwise finding them off at the end would prove nothing.
    unit.setHasEnvironment(true);
    unit.setBumpPower(0.5f);
    begin();
    Ogre::CompositorChain* chain = Ogre::CompositorManager::getSingleton().getCompositorChain(viewport());
    EXPECT_TRUE(chain->getCompositor("EnvironmentPreprocess")->getEnabled());
    EXPECT_TRUE(chain->getCompositor("NormalPreprocess")->getEnabled());
    // The unit counts as up to date only after the end step, not after begin.
    EXPECT_FALSE(unit.cacheValid());
    unit.endUpdateViewport(viewport(), scene->scene());
    for (const char* name : {"DefferedShadow", "EnvironmentPreprocess", "NormalPreprocess"})
        EXPECT_FALSE(chain->getCompositor(name)->getEnabled()) << name;
    // The texture preprocessor is the exception and stays on after the end step.
    EXPECT_TRUE(chain->getCompositor("TexturePreprocess")->getEnabled());
    EXPECT_TRUE(unit.cacheValid());
}

TEST_F(GX3MaterialUnit3DEngineTest, DepthMapModeSetsTheObjectsDepthRange)
{
    ASSERT_TRUE(scene);
    // The drawing mode in which the object wears the depth material instead of the lit one.
    unit.setDrawingMode(5);
    begin();
    EXPECT_EQ(object->getSubEntity(0)->getMaterialName(), "DepthMap");
    // Brings the camera node's derived position up to date before the view matrix is read, as
    // nothing has been drawn yet.
    scene->cameraNode()->_update(true, false);
    Ogre::AxisAlignedBox box = object->getBoundingBox();
    // Takes the object's box into view space. The camera looks along negative z there, so the
    // smallest z is the farthest point and the largest the nearest.
    box.transform(scene->camera()->getViewMatrix() * objectNode->_getFullTransform());
    const Ogre::GpuProgramParametersSharedPtr params = lastPassParameters("DepthMap");
    EXPECT_NEAR(constant(params, "zMin"), box.getMinimum().z, 1e-4);
    EXPECT_NEAR(constant(params, "zMax"), box.getMaximum().z, 1e-4);
    EXPECT_LT(box.getMinimum().z, box.getMaximum().z);
    // Nothing else of the set-up: no compositors.
    EXPECT_FALSE(Ogre::CompositorManager::getSingleton().hasCompositorChain(viewport())
                 && !Ogre::CompositorManager::getSingleton()
                         .getCompositorChain(viewport())
                         ->getCompositorInstances()
                         .empty());
}

TEST_F(GX3MaterialUnit3DEngineTest, ShadowCastingLightDrawsThroughTheDeferredShadow)
{
    ASSERT_TRUE(scene);
    QVariantMap dictionary = unit.lightingUnit()->lightDictionary();
    QVariantMap spots = dictionary.value("Spotlights").toMap();
    QVariantMap spot = spots.value("Spot2").toMap();
    // Only the casting flag is added; the spot was already switched on in the set-up.
    spot.insert("Shadow", true);
    spots.insert("Spot2", spot);
    dictionary.insert("Spotlights", spots);
    unit.lightingUnit()->setLightDictionary(dictionary);
    begin();
    Ogre::CompositorChain* chain = Ogre::CompositorManager::getSingleton().getCompositorChain(viewport());
    EXPECT_TRUE(chain->getCompositor("DefferedShadow")->getEnabled());
    EXPECT_EQ(constant(lastPassParameters("Bump Mapping"), "isShaded"), 1.0f);
    // While the shadow is in use, this unit reads the compositor's output texture directly instead
    // of a named picture.
    Ogre::TextureUnitState* shadow =
        GX3MaterialUnit3D::getTextureUnitState(materialNamed("Bump Mapping"), QStringLiteral("defferedShadow"));
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->getContentType(), Ogre::TextureUnitState::CONTENT_COMPOSITOR);
    EXPECT_EQ(shadow->getReferencedCompositorName(), "DefferedShadow");
    EXPECT_EQ(shadow->getReferencedTextureName(), "rt1");
    // Drawn between begin and end, while the shadow compositor is on and the texture unit still
    // refers to it.
    const Coverage shaded = coverage(scene->render());
    unit.endUpdateViewport(viewport(), scene->scene());
    EXPECT_GT(shaded.count, 50);
    // The end step puts a named texture back, so the material no longer depends on a compositor
    // that is now off.
    EXPECT_EQ(shadow->getContentType(), Ogre::TextureUnitState::CONTENT_NAMED);
}

// The pixel checks.

TEST_F(GX3MaterialUnit3DEngineTest, TexturedObjectShowsItsTexture)
{
    ASSERT_TRUE(scene);
    const Coverage plain = coverage(render());
    ASSERT_GT(plain.count, 50);
    // Without a texture the cube is grey, so the red seen below can only come from the texture.
    EXPECT_NEAR(plain.r, plain.g, 3);

    solidTexture("MaterialTestRed.png", {230, 20, 20, 255});
    unit.setTextureFileName(QStringLiteral("MaterialTestRed.png"));
    const Coverage textured = coverage(render());
    ASSERT_GT(textured.count, 50);
    // With a green of 20, for instance, the red must exceed 50; the added 10 keeps a nearly black
    // picture from passing.
    EXPECT_GT(textured.r, 2 * textured.g + 10);
    EXPECT_GT(textured.r, 2 * textured.b + 10);
}

TEST_F(GX3MaterialUnit3DEngineTest, PictureFileWithAnAccentedNameLoads)
{
    ASSERT_TRUE(scene);
    const QString folder = GXWorkspace::getSandboxResourcesPath();
    // The escape keeps the name independent of the encoding in which the source is read.
    const QString name = QStringLiteral("Holz_\u00e4.png");
    QImage wood(4, 4, QImage::Format_RGBA8888);
    wood.fill(QColor(40, 200, 40));
    // The resources folder may not exist yet, and saving the picture does not create it.
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(wood.save(QDir(folder).filePath(name)));
    unit.setTextureFileName(name);
    const Coverage textured = coverage(render());
    // Removed before the checks, so that a failing one does not leave the file behind.
    QFile::remove(QDir(folder).filePath(name));
    ASSERT_GT(textured.count, 50);
    EXPECT_GT(textured.g, 2 * textured.r + 10);
}

TEST_F(GX3MaterialUnit3DEngineTest, NamesOutsideTheResourcesCountAsMissing)
{
    ASSERT_TRUE(scene);
    // An absolute path, one that climbs out of the folder and one from the home folder: each must
    // end in the plain white picture rather than in the named file.
    for (const char* name : {"/etc/hostname", "../../outside.png", "~/picture.png"}) {
        SCOPED_TRACE(name);
        unit.setTextureFileName(QString::fromUtf8(name));
        begin();
        Ogre::TextureUnitState* reflect =
            GX3MaterialUnit3D::getTextureUnitState(materialNamed("Bump Mapping"), QStringLiteral("reflect"));
        ASSERT_TRUE(reflect);
        EXPECT_EQ(reflect->getContentType(), Ogre::TextureUnitState::CONTENT_NAMED);
        EXPECT_EQ(reflect->getTextureName(), "gx_white.png");
        // Each name gets a complete begin and end, so the next one does not start from a half
        // finished set-up.
        unit.endUpdateViewport(viewport(), scene->scene());
    }
}

TEST_F(GX3MaterialUnit3DEngineTest, BumpMapChangesTheShading)
{
    ASSERT_TRUE(scene);
    // Taken before the normal map is set, with the same camera and light, so the map is the only
    // change between the pictures.
    const Picture flat = render();
    // A normal map that tilts every normal sideways.
    solidTexture("MaterialTestTilted.png", {250, 128, 200, 255});
    unit.setNormalMapFileName(QStringLiteral("MaterialTestTilted.png"));
    unit.setBumpPower(1.0f);
    const Picture bumped = render();
    double difference = 0;
    int counted = 0;
    for (std::size_t i = 0; i < flat.pixels.size(); ++i) {
        // Only pixels covered in both pictures are compared, so a differing outline does not count
        // as shading.
        if (flat.pixels[i][3] < 250 || bumped.pixels[i][3] < 250)
            continue;
        for (int channel = 0; channel < 3; ++channel)
            difference += std::abs(int(flat.pixels[i][channel]) - int(bumped.pixels[i][channel]));
        ++counted;
    }
    ASSERT_GT(counted, 50);
    // The sum runs over three channels but is divided by pixels, so 15 means about 5 per channel.
    EXPECT_GT(difference / counted, 15.0);
}

TEST_F(GX3MaterialUnit3DEngineTest, DepthMapRunsMonotonicallyWithDepth)
{
    ASSERT_TRUE(scene);
    // A plane seen edge-on at a slant: along the middle row its depth grows
    // steadily from one side to the other.
    if (!Ogre::MeshManager::getSingleton().resourceExists("MaterialTestPlane", Ogre::RGN_DEFAULT))
        Ogre::MeshManager::getSingleton().createPlane("MaterialTestPlane", Ogre::RGN_DEFAULT,
                                                      Ogre::Plane(Ogre::Vector3::UNIT_Z, 0), 2, 2);
    object->detachFromParent();
    // Entity names are unique in a scene, so the cube has to go before the plane can take over its
    // name.
    scene->scene()->destroyEntity(object);
    object = scene->scene()->createEntity("mainObject", "MaterialTestPlane");
    // The plane is already 2 units wide; the cube's scale would shrink it to almost nothing.
    objectNode->setScale(1, 1, 1);
    // Turned by 60 degrees, the +x edge moves to z of about -0.87 and the -x edge to 0.87. From
    // the camera at z 3 they are about 3.87 and 2.13 deep.
    objectNode->setOrientation(Ogre::Quaternion(Ogre::Degree(60), Ogre::Vector3::UNIT_Y));
    objectNode->attachObject(object);
    scene->cameraNode()->setPosition(0, 0, 3);
    scene->cameraNode()->lookAt(Ogre::Vector3::ZERO, Ogre::Node::TS_WORLD);
    unit.setDrawingMode(5);
    const Picture picture = render();

    // Which side is nearer: the plane's +x edge or its -x edge.
    scene->cameraNode()->_update(true, false);
    // In view space the greater z is the nearer one. Here the +x edge has about -3.87 and the -x
    // edge -2.13, so the right side is farther and the row gets reversed below.
    const Ogre::Matrix4 toView = scene->camera()->getViewMatrix() * objectNode->_getFullTransform();
    const bool rightIsNearer = (toView * Ogre::Vector3(1, 0, 0)).z > (toView * Ogre::Vector3(-1, 0, 0)).z;
    std::vector<int> row;
    for (int x = 0; x < picture.width; ++x) {
        const Pixel& p = picture.at(x, picture.height / 2);
        // Only fully opaque pixels count, so that the blended ends of the row cannot break the
        // order.
        if (p[3] == 255)
            row.push_back(p[0]);
    }
    ASSERT_GT(row.size(), 10u);
    // Afterwards the row runs from far to near whichever way the plane is turned.
    if (!rightIsNearer)
        std::reverse(row.begin(), row.end());
    // Brighter towards the nearer side, never the other way.
    for (std::size_t i = 1; i < row.size(); ++i)
        EXPECT_GE(row[i], row[i - 1]) << "at " << i;
    // A single flat grey would also pass the check for order, so the row must span a good part of
    // the range as well.
    EXPECT_GT(row.back() - row.front(), 100);
}

} // namespace
