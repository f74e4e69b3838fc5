// The four built-in fragment programs: served by name only, and each one
// computes its formula. Each program draws a full-screen quad into a 4 x 4
// texture from 4 x 4 inputs; the result is held against the same formula on
// the CPU, within 2 of 255.
#include "Sources/Ogre/Renderer/GXOgreLoading.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"

#include "Sources/Ogre/Core/GX3CoreUtils.h"
#include "Sources/Ogre/Core/ZNOgreLock.h"
#include "Sources/Ogre/Renderer/CGXSceneManager.h"

#include <Ogre.h>
#include <OgreRectangle2D.h>

#include <QColor>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace {

using RendererTest::Picture;
using RendererTest::Pixel;
// Target and inputs have the same size, so pixel (x, y) samples texel (x, y) and the formulas can
// index the input directly.
constexpr int kSize = 4;

struct Vec4
{
    double r = 0, g = 0, b = 0, a = 0;
    Vec4 operator+(const Vec4& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    Vec4 operator*(const Vec4& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    Vec4 operator*(double s) const { return {r * s, g * s, b * s, a * s}; }
    // Gives a reference, so it needs a non-const object; an index above 2 gives alpha.
    double& operator[](int i) { return i == 0 ? r : i == 1 ? g : i == 2 ? b : a; }
};

Vec4 toVec(const Pixel& p)
{
    return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0};
}

// A fixed spread of values, different in every channel and texel.
std::vector<Pixel> inputPicture(int seed)
{
    std::vector<Pixel> pixels(kSize * kSize);
    // A linear congruential generator. Unsigned arithmetic wraps by definition, so a seed gives
    // the same picture on each run and platform with 32-bit unsigned. The top byte is taken
    // because the low bits of such a generator repeat after few steps.
    unsigned state = 2654435761u * unsigned(seed + 1);
    for (Pixel& pixel : pixels) {
        for (auto& channel : pixel) {
            state = state * 1664525u + 1013904223u;
            channel = std::uint8_t(state >> 24);
        }
    }
    return pixels;
}

TEST(GXOgreLoading, ServesExactlyTheFourNames)
{
    GXOgreLoading loading;
    for (const char* name : {"GlowMask.fs", "BumpMapping.fs", "Mixup_ps.glsl", "somefilter_ps.glsl"}) {
        Ogre::DataStreamPtr stream = loading.resourceLoading(name, "General", nullptr);
        ASSERT_TRUE(stream) << name;
        // The first 12 characters are exactly "#version 120", so nothing may come before the
        // version line, not even a blank.
        EXPECT_EQ(stream->getAsString().substr(0, 12), "#version 120") << name;
    }
    // The match is exact and sensitive to case. A null stream tells Ogre to go on and load the
    // resource in its usual way, so a wrong match here would replace another resource.
    for (const char* name : {"glowmask.fs", "GlowMask.FS", "BumpMapping.vs", "gx_quad.vs", ""})
        EXPECT_FALSE(loading.resourceLoading(name, "General", nullptr)) << name;
    // Called with null pointers, so the answer must not depend on the arguments. False makes Ogre
    // keep the resource that is already registered.
    EXPECT_FALSE(loading.resourceCollision(nullptr, nullptr));
}

// Draws `materialName` (a clone, whose units get the given textures) over
// the whole target.
class BuiltInProgramTest : public RendererTest::EngineTest
{
protected:
    BuiltInProgramTest()
        : EngineTest(kSize, kSize)
    {
    }
    void SetUp() override
    {
        EngineTest::SetUp();
        if (!scene)
            return;
        // The argument asks for texture coordinates, which the programs sample with. The corners
        // are in clip space, left, top, right, bottom, so -1 to 1 fills the target whatever the
        // camera.
        quad = std::make_unique<Ogre::Rectangle2D>(true);
        quad->setCorners(-1, 1, 1, -1);
        // An infinite box keeps the quad from being culled against the camera's frustum.
        quad->setBoundingBox(Ogre::AxisAlignedBox::BOX_INFINITE);
        scene->scene()->getRootSceneNode()->attachObject(quad.get());
    }
    void TearDown() override
    {
        // The scene node holds a plain pointer to the quad, which the fixture owns, so the quad is
        // detached before it is deleted. It is null when SetUp returned early.
        if (quad)
            quad->detachFromParent();
        quad.reset();
        if (scene) {
            // The scene goes first, so nothing that could still draw is left when the textures and
            // materials are removed from their managers.
            scene.reset();
            for (const Ogre::String& name : made)
                Ogre::TextureManager::getSingleton().remove(name, Ogre::RGN_DEFAULT);
            for (const Ogre::MaterialPtr& material : materials)
                Ogre::MaterialManager::getSingleton().remove(material);
        }
        EngineTest::TearDown();
    }

    Ogre::TexturePtr texture(const std::vector<Pixel>& pixels, int width = kSize, int height = kSize)
    {
        const Ogre::String name = "gxtest_" + GX3CoreUtils::stringWithUUID().toStdString();
        // The name is noted before the texture is made, so TearDown can remove it by name.
        made.push_back(name);
        return RendererTest::makeTexture(name, width, height, pixels);
    }

    // A copy of the material with its units' textures replaced (by name)
    // and sampled texel by texel.
    Ogre::Pass* useMaterial(const Ogre::String& materialName,
                            const std::vector<std::pair<Ogre::String, Ogre::TexturePtr>>& textures)
    {
        Ogre::MaterialPtr source = Ogre::MaterialManager::getSingleton().getByName(materialName);
        EXPECT_TRUE(source);
        // The clone takes the test's textures and states, and the engine's own material stays as
        // it is for other tests. Each call makes a new clone; the earlier ones stay until
        // TearDown.
        Ogre::MaterialPtr material = source->clone("gxtest_" + GX3CoreUtils::stringWithUUID().toStdString());
        materials.push_back(material);
        material->load();
        // The last pass is the one that carries the program under test. It is returned so that the
        // caller can set its constants before rendering.
        Ogre::Pass* pass = material->getTechnique(0)->getPass(material->getTechnique(0)->getNumPasses() - 1);
        for (const auto& [unit, picture] : textures)
            pass->getTextureUnitState(unit)->setTexture(picture);
        for (unsigned short index = 0; index < pass->getNumTextureUnitStates(); ++index) {
            // Without filtering a pixel reads one whole texel, and clamping repeats the edge texel
            // outside the picture, which is what std::clamp does in the CPU formula for the
            // erosion.
            pass->getTextureUnitState(index)->setTextureFiltering(Ogre::TFO_NONE);
            pass->getTextureUnitState(index)->setTextureAddressingMode(Ogre::TextureUnitState::TAM_CLAMP);
        }
        pass->setDepthCheckEnabled(false);
        // Replacing instead of blending puts the program's own four channels into the target, so
        // alpha can be compared too.
        pass->setSceneBlending(Ogre::SBT_REPLACE);
        quad->setMaterial(material);
        return pass;
    }

    static void expectPicture(const Picture& picture, const std::function<Vec4(int x, int y)>& formula)
    {
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                Vec4 expected = formula(x, y);
                for (int channel = 0; channel < 4; ++channel) {
                    // The 8-bit target cuts off what lies outside 0 to 1, so the formula's result
                    // is cut the same way: 1.2 is compared as 255 and -0.3 as 0.
                    const double value = std::clamp(expected[channel], 0.0, 1.0) * 255.0;
                    EXPECT_NEAR(picture.at(x, y)[channel], value, 2.0)
                        << "pixel (" << x << ", " << y << ") channel " << channel;
                }
            }
        }
    }

    std::unique_ptr<Ogre::Rectangle2D> quad;
    std::vector<Ogre::String> made;
    std::vector<Ogre::MaterialPtr> materials;
};

TEST_F(BuiltInProgramTest, GlowMaskCutsAndSharpens)
{
    const std::vector<Pixel> input = inputPicture(1);
    for (float brightness : {0.0f, 0.3f, 0.6f}) {
        SCOPED_TRACE(brightness);
        Ogre::Pass* pass = useMaterial("GlowCompositorMat/MaskFrag", {{"diffuseMap", texture(input)}});
        pass->getFragmentProgramParameters()->setNamedConstant("brightness", brightness);
        expectPicture(scene->render(), [&](int x, int y) {
            Vec4 c = toVec(input[y * kSize + x]);
            // Brightness is taken off first, alpha is decided on that result, and only then is the
            // contrast doubled around 0.5; another order would change which pixels lose their
            // alpha. With brightness 0.3, a channel of 0.9 becomes 0.6 and then 0.7, while 0.4
            // becomes 0.1 and then -0.3, drawn as 0.
            c.r -= brightness;
            c.g -= brightness;
            c.b -= brightness;
            if ((c.r + c.g + c.b) / 3.0 < 0.01)
                c.a = 0;
            c.r = (c.r - 0.5) * 2 + 0.5;
            c.g = (c.g - 0.5) * 2 + 0.5;
            c.b = (c.b - 0.5) * 2 + 0.5;
            return c;
        });
    }
}

// The shadow's erosion in two passes, rows ("ErodeRows") then columns
// ("SomeFilter"), is the 7 x 7 minimum of the green channel.
TEST_F(BuiltInProgramTest, ErodeRowsThenSomeFilterErodeAndShapeTheShadow)
{
    const std::vector<Pixel> input = inputPicture(2);
    useMaterial("gxshadow/ErodeRows", {{"source", texture(input)}});
    // The first pass is read back and handed to the second as a new texture. The final formula
    // starts again from the original input, so the row pass also has to pass the red channel on
    // unchanged.
    const Picture rows = scene->render();
    ASSERT_EQ(rows.pixels.size(), input.size());
    struct Uniforms
    {
        float blurSize, attenuation;
    };
    // At blurSize 0 the alpha is green times red, at 100 it is green alone, and 50 lies halfway: a
    // red of 0.4 counts as 0.4 + 0.5 * 0.6 = 0.7. The attenuation of 0.005 tests the lower limit
    // of the exponent, 0.01.
    for (const Uniforms& u : {Uniforms{0, 1}, Uniforms{50, 2}, Uniforms{100, 0.005f}}) {
        SCOPED_TRACE(u.blurSize);
        Ogre::Pass* pass = useMaterial("gxshadow/SomeFilter", {{"RTScene", texture(rows.pixels)}});
        pass->getFragmentProgramParameters()->setNamedConstant("blurSize", u.blurSize);
        pass->getFragmentProgramParameters()->setNamedConstant("attenuation", u.attenuation);
        expectPicture(scene->render(), [&](int x, int y) {
            Vec4 c = toVec(input[y * kSize + x]);
            // Reaching 3 texels to both sides in a picture 4 wide covers the whole picture from
            // each pixel, so green becomes the lowest green of the input.
            for (int j = -3; j <= 3; ++j) {
                for (int i = -3; i <= 3; ++i) {
                    const int sx = std::clamp(x + i, 0, kSize - 1), sy = std::clamp(y + j, 0, kSize - 1);
                    c.g = std::min(c.g, input[sy * kSize + sx][1] / 255.0);
                }
            }
            c.a = c.g * (c.r + u.blurSize / 100.0 * (1 - c.r));
            // Blue is computed from the eroded green and the red, not from alpha, so it is
            // untouched by blurSize and attenuation.
            c.b = std::pow(c.g * c.r, 10.0);
            c.a = std::pow(c.a, std::max(double(u.attenuation), 0.01));
            return c;
        });
    }
}

TEST_F(BuiltInProgramTest, MixupLaysTheSceneOverTheTintedShadow)
{
    const std::vector<Pixel> shadow = inputPicture(3), sceneInput = inputPicture(4), mask = inputPicture(5);
    struct Uniforms
    {
        Ogre::ColourValue colour;
        float useMask;
    };
    for (const Uniforms& u : {Uniforms{Ogre::ColourValue(0, 0, 0, 1), 0},
                              Uniforms{Ogre::ColourValue(0.2f, 0.5f, 0.9f, 0.6f), 0},
                              Uniforms{Ogre::ColourValue(1, 0.3f, 0.1f, 0.8f), 1}}) {
        SCOPED_TRACE(u.useMask);
        // The "inner" unit gets a picture too, although the formula does not use it: the result
        // must not depend on it at these settings.
        Ogre::Pass* pass = useMaterial("gxshadow/Mixup", {{"shadow", texture(shadow)},
                                                          {"scene", texture(sceneInput)},
                                                          {"inner", texture(inputPicture(6))},
                                                          {"mask", texture(mask)}});
        pass->getFragmentProgramParameters()->setNamedConstant("shadowColor", u.colour);
        pass->getFragmentProgramParameters()->setNamedConstant("useMask", u.useMask);
        pass->getFragmentProgramParameters()->setNamedConstant("bExportMode", 1.0f);
        expectPicture(scene->render(), [&](int x, int y) {
            const double alpha = shadow[y * kSize + x][3] / 255.0;
            // A smooth step of the shadow's alpha: 0 and 1 stay, 0.5 stays 0.5, and 0.25 becomes
            // 0.0625 * 2.5 = 0.156.
            const double a = alpha * alpha * (3 - 2 * alpha);
            const double shadowAlpha = a * u.colour.a;
            const Vec4 tint{u.colour.r * shadowAlpha, u.colour.g * shadowAlpha, u.colour.b * shadowAlpha, shadowAlpha};
            const Vec4 s = toVec(sceneInput[y * kSize + x]);
            // The tint is already multiplied by its alpha, so the scene is laid over it by adding
            // the scene to what its alpha leaves of the tint. The mask's red then scales all four
            // channels, which keeps colour and alpha in proportion.
            Vec4 result = tint * (1 - s.a) + s;
            if (u.useMask > 0)
                result = result * (mask[y * kSize + x][0] / 255.0);
            return result;
        });
    }
}

// The lit material on a quad that faces the viewer: the quad's normal is
// +Z, its eye-space place (x, y, -1), the diffuse texture the input, no
// environment, no shadow picture.
TEST_F(BuiltInProgramTest, BumpMappingLightsAndBlendsTheGradient)
{
    const std::vector<Pixel> diffuse = inputPicture(7);
    // Only the first texel has a colour, and the formula uses that one for the whole quad, so
    // sampling any other texel would show as a difference.
    const std::vector<Pixel> gradient = {{200, 40, 90, 180}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    Ogre::Light* light = scene->scene()->createLight("Light");
    light->setType(Ogre::Light::LT_POINT);
    light->setDiffuseColour(0.9f, 0.8f, 0.7f);
    Ogre::SceneNode* lightNode = scene->scene()->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(0.3f, -0.4f, 1.5f));
    lightNode->attachObject(light);
    // Used below in the same coordinates as the eye-space vertex, so the formula holds while world
    // and eye space are the same.
    const Ogre::Vector3 lightPosition(0.3f, -0.4f, 1.5f);
    const Vec4 lightColour{0.9, 0.8, 0.7, 1};
    const Vec4 ambient{0.2, 0.25, 0.3, 1}, materialDiffuse{0.7, 0.6, 0.5, 1}, materialSpecular{0.4, 0.4, 0.3, 1};
    const double shininess = 4;

    // The program, and its variant without the environment, the bump map,
    // the deferred shadow and the gradient, which draws the same without
    // them.
    struct Case
    {
        const char* program;
        float isGradient;
    };
    std::vector<Case> cases;
    // The values sit on the edges of gradientStep's ranges, whose comparisons are strict: 0.25
    // lays the gradient over, 0.5 takes its hue, 0.75 scales by it and 1 screens. 0 leaves it out,
    // and 2.25 applies mode 0.25 to the lit result instead of the texture.
    for (float isGradient : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 2.25f})
        cases.push_back({"gx/BumpMappingFS", isGradient});
    cases.push_back({"gx/BumpMappingPlainFS", 0.0f});
    for (const auto& [program, isGradient] : cases) {
        SCOPED_TRACE(program);
        SCOPED_TRACE(isGradient);
        Ogre::Pass* pass = useMaterial("Bump Mapping", {{"reflect", texture(diffuse)},
                                                         {"gradient", texture(gradient, 4, 1)}});
        // Changing the program gives the pass fresh parameters, so the constants are set after
        // this, and the material, already compiled when it was loaded, has to be compiled again.
        if (pass->getFragmentProgramName() != program) {
            pass->setFragmentProgram(program);
            pass->getParent()->getParent()->compile();
        }
        ASSERT_EQ(pass->getFragmentProgramName(), program);
        pass->setAmbient(Ogre::ColourValue(float(ambient.r), float(ambient.g), float(ambient.b)));
        pass->setDiffuse(Ogre::ColourValue(float(materialDiffuse.r), float(materialDiffuse.g), float(materialDiffuse.b)));
        pass->setSpecular(
            Ogre::ColourValue(float(materialSpecular.r), float(materialSpecular.g), float(materialSpecular.b)));
        pass->setShininess(float(shininess));
        pass->getFragmentProgramParameters()->setNamedConstant("isGradient", isGradient);
        const Vec4 g = toVec(gradient[0]);

        const auto gradientStep = [](double mode, Vec4 base, const Vec4& g) {
            // A screen blend, 1 - (1 - base) * (1 - g), on alpha as well: 0.5 and 0.4 give 1 - 0.5
            // * 0.6 = 0.7.
            if (mode > 0.75)
                return Vec4{1, 1, 1, 1} + (Vec4{1, 1, 1, 1} + base * -1) * (Vec4{1, 1, 1, 1} + g * -1) * -1;
            if (mode > 0.5)
                return Vec4{base.r * (1 - g.a + g.r), base.g * (1 - g.a + g.g), base.b * (1 - g.a + g.b), base.a};
            if (mode > 0.25) {
                // Hue and saturation of g with the value of base.
                const double value = std::max({base.r, base.g, base.b});
                QColor hsv = QColor::fromRgbF(float(g.r), float(g.g), float(g.b));
                // Qt reports a hue of -1 for a grey, which fromHsvF does not take as a hue, so 0
                // is used; with no saturation the hue has no effect.
                QColor coloured = QColor::fromHsvF(hsv.hsvHueF() < 0 ? 0 : hsv.hsvHueF(), hsv.hsvSaturationF(),
                                                   float(value));
                return Vec4{base.r + (coloured.redF() - base.r) * g.a, base.g + (coloured.greenF() - base.g) * g.a,
                            base.b + (coloured.blueF() - base.b) * g.a, base.a};
            }
            // The gradient's colour is added unscaled, so it is treated as already multiplied by
            // its alpha.
            return base * (1 - g.a) + g;
        };

        expectPicture(scene->render(), [&](int x, int y) {
            // The centre of the pixel on a quad from -1 to 1, 0.5 per pixel: x = 0 gives -0.75 and
            // x = 3 gives 0.75. Rows count downwards, so y = 0 gives +0.75.
            const Ogre::Vector3 vertex(-1 + (x + 0.5f) * 0.5f, 1 - (y + 0.5f) * 0.5f, -1);
            Vec4 base = toVec(diffuse[y * kSize + x]);
            if (isGradient > 0 && isGradient < 2)
                base = gradientStep(isGradient, base, g);
            const Ogre::Vector3 n = Ogre::Vector3::UNIT_Z;
            const Ogre::Vector3 e = (-vertex).normalisedCopy();
            const Ogre::Vector3 l = (lightPosition - vertex).normalisedCopy();
            // The light's direction mirrored at the normal, as GLSL's reflect(-l, n) gives it. The
            // viewer sits at the origin, so e points from the vertex back to it.
            const Ogre::Vector3 r = -l - 2 * n.dotProduct(-l) * n;
            const double lambert = std::max<double>(n.dotProduct(l), 0);
            Vec4 lit, specular;
            if (lambert > 0) {
                lit = lightColour * materialDiffuse * lambert;
                // The exponent is three times the material's shininess, 12 here, and the highlight
                // fades with the lambert term as well.
                specular = lightColour * materialSpecular
                    * (std::pow(std::max<double>(r.dotProduct(e), 0), 3 * shininess) * lambert);
            }
            // The engine fills the light arrays past the scene's lights
            // with a blank light at the origin, coloured opaque black: it
            // adds nothing but coverage to the diffuse sum.
            for (int blank = 1; blank < 4; ++blank) {
                const double blankLambert = std::max<double>(n.dotProduct((-vertex).normalisedCopy()), 0);
                if (blankLambert > 0)
                    lit.a += materialDiffuse.a * blankLambert;
            }
            // Multiplying by base.a scales colour and alpha alike; the highlight is added
            // afterwards, so it shows even where the texture is transparent. Alpha can pass 1
            // through the blank lights' coverage, and expectPicture clamps it.
            Vec4 result = base * (ambient + lit) * base.a + specular;
            if (isGradient > 2)
                result = gradientStep(isGradient - 2, result, g);
            return result;
        });
    }
}

} // namespace
