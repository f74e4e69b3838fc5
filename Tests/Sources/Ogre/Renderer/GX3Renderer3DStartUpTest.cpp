// The engine's start-up: every resource the other parts of the engine find
// by name loads, the log stays free of errors, and a start-up that cannot
// succeed leaves the renderer unavailable without harm.
#include "Sources/Ogre/Renderer/GX3Renderer3D.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"

#include "Sources/Ogre/Core/ZNOgreLock.h"

#include <Ogre.h>
#include <OgreCompositor.h>
#include <OgreCompositorManager.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The plugin list is looked for in the config folder. Pointing that one folder at an empty
// directory, with the others left at their defaults, makes the start-up fail; awakeFromNib has to
// return normally and leave no window behind.
TEST(GX3Renderer3DStartUp, WithoutPluginListTheRendererIsUnavailable)
{
    QTemporaryDir empty;
    GX3Renderer3D::Folders folders = GX3Renderer3D::defaultFolders();
    folders.configFolder = empty.path();
    GX3Renderer3D renderer(folders);
    renderer.awakeFromNib();
    EXPECT_FALSE(renderer.isAvailable());
    EXPECT_EQ(renderer.renderWindow(), nullptr);
}

TEST(GX3Renderer3DStartUp, WithoutDisplayTheRendererIsUnavailable)
{
    // A null array means the variable was not set, an empty one that it was set to nothing. The
    // difference decides below between removing the variable and writing it back.
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":9973");
    GX3Renderer3D renderer;
    renderer.awakeFromNib();
    // The environment belongs to the whole process, so it is restored before the check; later
    // tests need the real display for their own start-up.
    if (display.isNull())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", display);
    EXPECT_FALSE(renderer.isAvailable());
}

// Name, scheme (empty: the default), texture units and parameters of the
// last pass's fragment program; `drawn` false for a technique that leaves
// its objects out of the drawing (no pass at all).
struct MaterialCase
{
    const char* name;
    // Picks the technique through techniqueOfScheme. One material can have several rows, as
    // "gxshadow/BasicTemplateMaterial" does: drawn under "shadow_only", without a pass under the
    // default scheme.
    const char* scheme;
    std::vector<const char*> textureUnits;
    // When this is empty the test does not ask for a fragment program at all, so a row such as
    // "gxshadow/Caster" passes with or without one.
    std::vector<const char*> parameters;
    bool drawn = true;
};

const std::vector<MaterialCase>& materialCases()
{
    // Built on the first call and then shared by reference. The strings are looked up letter by
    // letter in the scripts and programs, so spellings such as "defferedShadow", "evironmentPower"
    // and "GlowEfectX" have to stay the same on both sides.
    static const std::vector<MaterialCase> cases{
        {"Bump Mapping", "",
         {"reflect", "normals", "environment", "defferedShadow", "environmentMask", "gradient"},
         {"isShaded", "evironmentPower", "hasEnvironmentMask", "bumpPower", "normalScale", "evironmentAngle",
          "textureAngle", "blendMode", "isToon", "gamma", "gradient", "isGradient", "isSpherical", "radius",
          "lcount", "lpos_array", "ldiffuse_array", "camPos", "viewInverse", "isFlipped", "mat_ambient",
          "mat_diffuse", "mat_specular", "mat_shininess"}},
        {"gxshadow/Caster", "", {}, {}},
        {"gxshadow/Caster_spot", "", {}, {}},
        {"gxshadow/BasicTemplateMaterial", "shadow_only", {"shadowMap"}, {}},
        {"gxshadow/BasicTemplateMaterial", "", {}, {}, false},
        {"gxshadow/Transparent", "shadow_only", {}, {}},
        {"gxshadow/ErodeRows", "", {"source"}, {"invTexSize"}},
        {"gxshadow/SomeFilter", "", {"RTScene"}, {"attenuation", "blurSize", "invTexSize"}},
        {"gxshadow/BoxBlurH", "", {"source"}, {"blurSize"}},
        {"gxshadow/BoxBlurV", "", {"source"}, {"blurSize"}},
        {"gxshadow/Mixup", "", {"shadow", "scene", "inner", "mask"},
         {"bExportMode", "shadowColor", "useMask", "textureScale"}},
        {"gxshadow/BoxBlurVMixupUnder", "", {"source"}, {"blurSize", "bExportMode", "shadowColor", "useMask"}},
        {"gxfocus/FocusBlurH", "", {"source"}, {"blurSize", "focusDepth"}},
        {"gxfocus/FocusBlurV", "", {"source"}, {"blurSize", "focusDepth"}},
        {"gxfocus/Compose", "", {"source"}, {"bExportMode"}},
        {"GlowCompositorMat/MaskFrag", "", {"diffuseMap"}, {"brightness"}},
        {"GlowCompositorMat/GlowEfectX", "", {"source"}, {"glowRadius"}},
        {"GlowCompositorMat/GlowEfectY", "", {"source"}, {"glowRadius"}},
        {"GlowCompositorMat/Glow", "", {"source"}, {"blurSize", "glowBrightness", "bExportMode"}},
    };
    return cases;
}

// Returns the first supported technique of the scheme, or null if there is none. Ogre fills the
// list of supported techniques when it compiles the material, so the material has to be loaded
// before the call.
Ogre::Technique* techniqueOfScheme(const Ogre::MaterialPtr& material, const Ogre::String& scheme)
{
    for (Ogre::Technique* technique : material->getSupportedTechniques()) {
        if (scheme.empty() ? technique->getSchemeName() == Ogre::MaterialManager::DEFAULT_SCHEME_NAME
                           : technique->getSchemeName() == scheme)
            return technique;
    }
    return nullptr;
}

TEST(GX3Renderer3DStartUp, EveryNamedResourceLoads)
{
    GX3Renderer3D* renderer = RendererTest::startedRenderer();
    ASSERT_TRUE(renderer);
    // Loading compiles programs and creates textures, which needs the GL context; the context is
    // current on this thread only while the engine lock is held.
    ZNOgreLock::Locker locker;
    for (const MaterialCase& expected : materialCases()) {
        SCOPED_TRACE(expected.name);
        Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName(expected.name);
        ASSERT_TRUE(material);
        material->load();
        Ogre::Technique* technique = techniqueOfScheme(material, expected.scheme);
        ASSERT_TRUE(technique) << "no supported technique of scheme '" << expected.scheme << "'";
        // A technique without passes is still found as supported, and it makes Ogre skip the
        // object under that scheme. There is no last pass to look at, so the row ends here.
        if (!expected.drawn) {
            EXPECT_EQ(technique->getNumPasses(), 0u);
            continue;
        }
        ASSERT_GE(technique->getNumPasses(), 1u);
        // The check above guarantees at least one pass, so the index cannot wrap below 0; with a
        // single pass it is 0.
        Ogre::Pass* pass = technique->getPass(technique->getNumPasses() - 1);
        for (const char* unit : expected.textureUnits)
            EXPECT_TRUE(pass->getTextureUnitState(unit)) << "texture unit " << unit;
        if (expected.parameters.empty())
            continue;
        ASSERT_TRUE(pass->hasFragmentProgram());
        Ogre::GpuProgramParametersSharedPtr parameters = pass->getFragmentProgramParameters();
        // This lookup returns null for an unknown name, where setNamedConstant would throw, so a
        // missing parameter is reported by name and the loop goes on.
        for (const char* parameter : expected.parameters)
            EXPECT_TRUE(parameters->_findNamedConstantDefinition(parameter)) << "parameter " << parameter;
    }
    for (const char* name : {"ShadowBlur", "FocusBlur", "Glow"}) {
        SCOPED_TRACE(name);
        Ogre::CompositorPtr compositor = Ogre::CompositorManager::getSingleton().getByName(name);
        ASSERT_TRUE(compositor);
        compositor->load();
        EXPECT_GE(compositor->getNumSupportedTechniques(), 1u);
    }
    // The glow's picture is read by this texture name, so the name is part of what the script
    // promises. The count is checked first because technique 0 exists only if one is supported.
    Ogre::CompositorPtr glow = Ogre::CompositorManager::getSingleton().getByName("Glow");
    ASSERT_TRUE(glow && glow->getNumSupportedTechniques() >= 1);
    EXPECT_TRUE(glow->getSupportedTechnique(0)->getTextureDefinition("rt01"));
}

TEST(GX3Renderer3DStartUp, TheEngineLogHasNoError)
{
    ASSERT_TRUE(RendererTest::startedRenderer());
    QFile log(GX3Renderer3D::defaultFolders().dataFolder + QStringLiteral("/ogre.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    const QString text = QString::fromUtf8(log.readAll());
    // Whole words: the driver's extension lists name "..._no_error".
    const QRegularExpression problem(QStringLiteral(R"(\b(error|exception)\b)"),
                                     QRegularExpression::CaseInsensitiveOption);
    // The underscore counts as a word character, so "_no_error" has no word boundary before
    // "error". "Exception:" is caught in upper or lower case, while "errors" is let through
    // because of the letter that follows. Testing line by line gives each offending line its own
    // failure message.
    for (const QString& line : text.split(QLatin1Char('\n')))
        EXPECT_FALSE(problem.match(line).hasMatch()) << line.toStdString();
}

TEST(GX3Renderer3DStartUp, ASecondRendererDoesNotStartASecondEngine)
{
    ASSERT_TRUE(RendererTest::startedRenderer());
    // A refused start must not disturb the engine that is already running: the second renderer
    // stays unavailable, and the shared one is still the first, available as before.
    GX3Renderer3D second;
    second.awakeFromNib();
    EXPECT_FALSE(second.isAvailable());
    EXPECT_TRUE(GX3Renderer3D::sharedRenderer3D()->isAvailable());
}

} // namespace
