// The compositor listeners write their fields into copies of the engine's
// effect materials, renamed to carry the substrings the listeners match.
#include "Sources/Ogre/Core/GXCompositorListeners.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"

#include "Sources/Ogre/Core/GX3CoreUtils.h"

#include <Ogre.h>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Keeps the engine's own materials out of the tests: copyOf clones one under a name the listener
// should match, the test passes the clone to notifyMaterialRender, and constant reads back what
// was written. The listeners are shared objects that keep their fields between tests, so a test
// sets the fields it depends on.
class GXCompositorListenersTest : public RendererTest::EngineTest
{
protected:
    void TearDown() override
    {
        // The material manager outlives the test and would keep the clones, so they are removed
        // from it by hand, before the base fixture takes its own parts down.
        for (const Ogre::MaterialPtr& material : made)
            Ogre::MaterialManager::getSingleton().remove(material);
        made.clear();
        EngineTest::TearDown();
    }

    // A copy of `source` named "<name>#<uuid>", loaded.
    Ogre::MaterialPtr copyOf(const char* source, const std::string& name)
    {
        Ogre::MaterialPtr original = Ogre::MaterialManager::getSingleton().getByName(source);
        EXPECT_TRUE(original) << source;
        // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // above and an empty pointer returned for the caller to check.
        if (!original)
            return {};
        // Ogre refuses a second material of the same name. The unique ending avoids that and does
        // not disturb the listeners, which look for substrings.
        Ogre::MaterialPtr copy = original->clone(name + "#" + GX3CoreUtils::stringWithUUID().toStdString());
        copy->load();
        made.push_back(copy);
        return copy;
    }

    // Reads the first float of a named constant in the first pass. An undeclared name gives
    // nullopt, which compares unequal to any number, so a test fails on it instead of reading a
    // wrong address.
    static std::optional<float> constant(const Ogre::MaterialPtr& material, const char* name)
    {
        Ogre::GpuProgramParametersSharedPtr params =
            material->getTechnique(0)->getPass(0)->getFragmentProgramParameters();
        const Ogre::GpuConstantDefinition* definition = params->_findNamedConstantDefinition(name);
        if (!definition)
            return std::nullopt;
        // The definition holds the constant's offset in the float buffer of the parameters.
        return *params->getFloatPointer(definition->physicalIndex);
    }

    // Sets every named float to a marker first, so an unwritten one shows.
    static void mark(const Ogre::MaterialPtr& material, std::initializer_list<const char*> names)
    {
        Ogre::GpuProgramParametersSharedPtr params =
            material->getTechnique(0)->getPass(0)->getFragmentProgramParameters();
        // setNamedConstant throws for a name the program does not declare, so the names have to
        // fit the cloned material. No test here expects -99 as a written value.
        for (const char* name : names)
            params->setNamedConstant(name, -99.0f);
    }

    std::vector<Ogre::MaterialPtr> made;
};

TEST_F(GXCompositorListenersTest, ShadowBlurSizeTakesTheRenderScaleOnlyForBoxBlurs)
{
    ASSERT_TRUE(scene);
    GXBlurCompositorListener* listener = GXBlurCompositorListener::sharedBlurCompositorListener();
    EXPECT_EQ(listener, GXBlurCompositorListener::sharedBlurCompositorListener());
    listener->setBlurEffectWidth(4);
    listener->setBlurScale(2);
    struct Case
    {
        const char* name;
        float blurSize;
    };
    // The three clones share one program and differ only by name, so the name alone decides. With
    // width 4 and scale 2, a name containing "BoxBlur" gets 4 * 2 = 8, and "test/Motion" gets the
    // plain 4.
    for (const Case& c : {Case{"test/ExpandBoxBlurH", 8}, Case{"test/Motion", 4}, Case{"test/BoxBlurV", 8}}) {
        SCOPED_TRACE(c.name);
        Ogre::MaterialPtr material = copyOf("gxshadow/BoxBlurH", c.name);
        ASSERT_TRUE(material);
        listener->notifyMaterialRender(0, material);
        EXPECT_EQ(constant(material, "blurSize"), c.blurSize);
    }
}

TEST_F(GXCompositorListenersTest, GlowMatchesItsFirstRuleOnly)
{
    ASSERT_TRUE(scene);
    GlowCompositorListener* listener = GlowCompositorListener::sharedGlowCompositorListener();
    listener->setGlowEffectWidth(2);
    listener->setGlowEffectBrightness(0.5f);
    listener->setBlurScale(1);

    // This name begins with "GlowCompositorMat/Glow", the name of the final pass, so a substring
    // match fits both. The order of the rules therefore matters: the radius rule has to win here,
    // and with width 2 and scale 1 it writes 2.
    Ogre::MaterialPtr radius = copyOf("GlowCompositorMat/GlowEfectX", "GlowCompositorMat/GlowEfectX");
    ASSERT_TRUE(radius);
    mark(radius, {"glowRadius"});
    listener->notifyMaterialRender(0, radius);
    EXPECT_EQ(constant(radius, "glowRadius"), 2.0f);
    // The final glow program under the radius pass's name: its own values
    // stay unwritten.
    Ogre::MaterialPtr named = copyOf("GlowCompositorMat/Glow", "GlowCompositorMat/GlowEfectX");
    ASSERT_TRUE(named);
    // Without the marker, values left over from the original material could not be told from
    // written ones.
    mark(named, {"blurSize", "glowBrightness"});
    listener->notifyMaterialRender(0, named);
    EXPECT_EQ(constant(named, "blurSize"), -99.0f);
    EXPECT_EQ(constant(named, "glowBrightness"), -99.0f);

    Ogre::MaterialPtr glow = copyOf("GlowCompositorMat/Glow", "GlowCompositorMat/Glow");
    ASSERT_TRUE(glow);
    // Under its own name the same program does get its values, which shows that the markers above
    // stayed because of the name and not because of the program.
    listener->notifyMaterialRender(0, glow);
    EXPECT_FLOAT_EQ(*constant(glow, "blurSize"), -0.1f);
    EXPECT_EQ(constant(glow, "glowBrightness"), 0.5f);
}

TEST_F(GXCompositorListenersTest, MaskIsPlacedByScalePanOriginAndAngle)
{
    ASSERT_TRUE(scene);
    Ogre::TexturePtr mask = RendererTest::makeTexture("mask#" + GX3CoreUtils::stringWithUUID().toStdString(), 2, 2,
                                                      std::vector<RendererTest::Pixel>(4, {255, 255, 255, 255}));
    GXBlurCompositorListener* listener = GXBlurCompositorListener::sharedBlurCompositorListener();
    listener->setMask(mask);
    listener->setMaskScale(0.5f);
    listener->setBlurScale(2);
    // Scale, origin and pan are set away from their neutral values, and together they have to give
    // a texture scale of 1 and a scroll of 0 on both axes. The angle is handed on with its sign
    // turned, 0.3 to -0.3.
    listener->setMaskOrigin({1, 1});
    listener->setMaskPan({400, -400});
    listener->setMaskAngle(0.3f);
    Ogre::MaterialPtr material = copyOf("gxshadow/Mixup", "test/Mixup");
    ASSERT_TRUE(material);
    listener->notifyMaterialRender(0, material);
    EXPECT_EQ(constant(material, "useMask"), 1.0f);
    Ogre::TextureUnitState* unit = getTextureUnitState(material, "mask");
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->_getTexturePtr(), mask);
    EXPECT_FLOAT_EQ(unit->getTextureUScale(), 1.0f);
    EXPECT_FLOAT_EQ(unit->getTextureVScale(), 1.0f);
    EXPECT_NEAR(unit->getTextureUScroll(), 0.0f, 1e-6f);
    EXPECT_NEAR(unit->getTextureVScroll(), 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(unit->getTextureRotate().valueRadians(), -0.3f);

    // Without a mask "useMask" is 0.
    listener->setMask(Ogre::TexturePtr());
    listener->notifyMaterialRender(0, material);
    EXPECT_EQ(constant(material, "useMask"), 0.0f);
    // The listener is shared and outlives the test. Its mask was cleared above, so it no longer
    // holds the texture that is removed here.
    Ogre::TextureManager::getSingleton().remove(mask);
}

TEST_F(GXCompositorListenersTest, ColorizeWinsOverUnpremultiplyAndNormalsIgnoreTheRenderScale)
{
    ASSERT_TRUE(scene);
    GXTexturePreprocessCompositorListener* texture =
        GXTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener();
    texture->setExportMode(1);
    // The compose program declares "bExportMode", which only the
    // Unpremultiply rule writes.
    Ogre::MaterialPtr both = copyOf("gxfocus/Compose", "test/Colorize+Unpremultiply");
    ASSERT_TRUE(both);
    mark(both, {"bExportMode"});
    texture->notifyMaterialRender(0, both);
    EXPECT_EQ(constant(both, "bExportMode"), -99.0f);
    Ogre::MaterialPtr unpremultiply = copyOf("gxfocus/Compose", "test/Unpremultiply");
    texture->notifyMaterialRender(0, unpremultiply);
    EXPECT_EQ(constant(unpremultiply, "bExportMode"), 1.0f);

    GXNormalPreprocessCompositorListener* normal =
        GXNormalPreprocessCompositorListener::sharedNormalPreprocessCompositorListener();
    normal->setBlurEffectWidth(3);
    GXEnvPreprocessCompositorListener* env = GXEnvPreprocessCompositorListener::sharedEnvPreprocessCompositorListener();
    env->setBlurEffectWidth(3);
    env->setBlurScale(2);
    // Both listeners write to the same clone in turn. The normal listener gives the plain width,
    // 3; the environment listener then overwrites it with 3 * 2 = 6, so the second check cannot
    // pass on the first one's value.
    Ogre::MaterialPtr blur = copyOf("gxshadow/BoxBlurH", "test/BoxBlurH");
    normal->notifyMaterialRender(0, blur);
    EXPECT_EQ(constant(blur, "blurSize"), 3.0f);
    env->notifyMaterialRender(0, blur);
    EXPECT_EQ(constant(blur, "blurSize"), 6.0f);
}

} // namespace
