// The lit material's programs as the pictures show them: the texture moved
// by its scale and angle, each light darkened only by its own shadow, and
// the number of engine lights one lighting unit may make.
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Style3D/GX3LightingUnit3D.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/GXPosition.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"

#include "Sources/Ogre/Renderer/CGXSceneManager.h"

#include <Ogre.h>
#include <OgreCompositorManager.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

using RendererTest::Picture;
using RendererTest::Pixel;

constexpr int kSize = 96;

// Spots in the dictionary's form: each on, placed by a direction from the
// object, in a colour, casting or not.
struct Spot
{
    const char* name;
    GXPosition place;
    QColor colour;
    bool casts;
};

QVariantMap lightsOf(std::initializer_list<Spot> spots)
{
    QVariantMap list;
    for (const Spot& spot : spots) {
        const QByteArray colour = ColorAdditions::archiveWithColor(spot.colour);
        list.insert(QString::fromLatin1(spot.name),
                    QVariantMap{{GX3LightingUnit3D::key_state, true},
                                {GX3LightingUnit3D::key_shadow, spot.casts},
                                {GX3LightingUnit3D::key_position, QVariant::fromValue(spot.place)},
                                {GX3LightingUnit3D::key_diffuseColor, colour},
                                {GX3LightingUnit3D::key_specularColor, colour}});
    }
    return {{GX3LightingUnit3D::key_spotlights, list}};
}

// A square of `side` units facing the camera at the origin, its texture
// coordinates 0 to 1 (u along x), as the scene's "mainObject" or another
// entity.
Ogre::Entity* facingSquare(Ogre::SceneManager* scene, const char* entity, double side = 2.0)
{
    const std::string mesh = "LitProgramTestSquare" + std::to_string(int(side * 100));
    if (!Ogre::MeshManager::getSingleton().resourceExists(mesh, Ogre::RGN_DEFAULT))
        Ogre::MeshManager::getSingleton().createPlane(mesh, Ogre::RGN_DEFAULT, Ogre::Plane(Ogre::Vector3::UNIT_Z, 0),
                                                      Ogre::Real(side), Ogre::Real(side), 1, 1, true, 1, 1, 1,
                                                      Ogre::Vector3::UNIT_Y);
    Ogre::Entity* square = scene->createEntity(entity, mesh);
    scene->getRootSceneNode()->createChildSceneNode()->attachObject(square);
    return square;
}

class GX3MaterialLitProgramTest : public RendererTest::EngineTest
{
protected:
    GX3MaterialLitProgramTest()
        : EngineTest(kSize, kSize)
    {
    }
    void SetUp() override
    {
        registerCore3ArchiveCoders();
        EngineTest::SetUp();
        if (!scene)
            return;
        scene->cameraNode()->setPosition(0, 0, 3);
        scene->cameraNode()->lookAt(Ogre::Vector3::ZERO, Ogre::Node::TS_WORLD);
        scene->camera()->setNearClipDistance(0.1f);
        scene->camera()->setFOVy(Ogre::Degree(45));
        // Whatever an earlier scene left: the lit pass and the deferred
        // shadow start at the first light.
        if (const Ogre::MaterialPtr material = GX3MaterialUnit3D::getCurrentMaterial()) {
            material->load();
            for (Ogre::Technique* technique : material->getTechniques())
                for (Ogre::Pass* pass : technique->getPasses())
                    pass->setStartLight(0);
        }
    }
    void TearDown() override
    {
        if (scene)
            Ogre::CompositorManager::getSingleton().removeCompositorChain(scene->viewport());
        EngineTest::TearDown();
    }

    Picture render()
    {
        unit.beginUpdateViewport(scene->viewport(), scene->scene(), nullptr);
        unit.updateViewport(scene->viewport(), scene->scene());
        Picture picture = scene->render();
        unit.endUpdateViewport(scene->viewport(), scene->scene());
        return picture;
    }

    GX3MaterialUnit3D unit;
};

// Along a row or column through the middle of a stripe (the centre is a
// stripe's edge), how often the picture turns from red to blue or back
// (opaque pixels only).
int turns(const Picture& picture, bool alongRow)
{
    const int line = kSize / 2 + kSize / 10;
    int count = 0;
    int last = -1;
    for (int i = 0; i < kSize; ++i) {
        const Pixel& p = alongRow ? picture.at(i, line) : picture.at(line, i);
        if (p[3] < 250)
            continue;
        const int kind = p[0] > p[2] ? 0 : 1;
        count += last >= 0 && kind != last;
        last = kind;
    }
    return count;
}

} // namespace

// Four upright stripes, red and blue: at scale 1 the square shows all four;
// at scale 2 half of the picture about its centre, two; turned a quarter,
// the stripes lie across.
TEST_F(GX3MaterialLitProgramTest, TextureFollowsItsScaleAndAngle)
{
    ASSERT_TRUE(scene);
    facingSquare(scene->scene(), "mainObject");
    unit.lightingUnit()->setLightDictionary(lightsOf({{"Front", GXPosition(0, 0, 1), Qt::white, false}}));
    const int w = 64;
    std::vector<Pixel> stripes(std::size_t(w) * w);
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < w; ++x)
            stripes[std::size_t(y) * w + x] = (x / (w / 4)) % 2 == 0 ? Pixel{230, 20, 20, 255} : Pixel{20, 20, 230, 255};
    if (!Ogre::TextureManager::getSingleton().resourceExists("LitProgramTestStripes.png", Ogre::RGN_DEFAULT))
        RendererTest::makeTexture("LitProgramTestStripes.png", w, w, stripes);
    unit.setTextureFileName(QStringLiteral("LitProgramTestStripes.png"));

    unit.setTextureScale(1.0f);
    const Picture plain = render();
    EXPECT_EQ(turns(plain, true), 3);
    EXPECT_EQ(turns(plain, false), 0);

    unit.setTextureScale(2.0f);
    const Picture scaled = render();
    EXPECT_EQ(turns(scaled, true), 1) << "the scale reaches the picture";

    unit.setTextureScale(1.0f);
    unit.setTextureAngle(float(M_PI / 2));
    const Picture turned = render();
    EXPECT_EQ(turns(turned, true), 0) << "the angle reaches the picture";
    EXPECT_EQ(turns(turned, false), 3);
}

// A red and a blue spot from either side, both casting, and a small block
// in front of a square that receives their shadows: the red light's shadow
// darkens only red, the blue light's only blue, each where its own light is
// hidden.
TEST_F(GX3MaterialLitProgramTest, EachLightIsDarkenedOnlyByItsOwnShadow)
{
    ASSERT_TRUE(scene);
    CGXSceneManager* manager = scene->scene();
    manager->setShadowTechnique(Ogre::SHADOWTYPE_TEXTURE_ADDITIVE_INTEGRATED);
    manager->setShadowTextureSelfShadow(true);
    manager->setShadowColour(Ogre::ColourValue(0, 0, 0, 1));
    manager->setShadowCasterRenderBackFaces(false);
    scene->viewport()->setShadowsEnabled(true);

    // The caster is the layer's object, a small square in front; the square
    // behind it wears the lit material too and casts nothing. The lights
    // stand about one unit away (the rig's radius follows the object).
    Ogre::Entity* block = facingSquare(manager, "mainObject", 0.4);
    block->getParentSceneNode()->setPosition(0, 0, 0.25f);
    Ogre::Entity* receiver = facingSquare(manager, "LitProgramTestReceiver");
    receiver->setCastShadows(false);

    const auto picture = [&](bool redCasts, bool blueCasts) {
        unit.lightingUnit()->setLightDictionary(
            lightsOf({{"Red", GXPosition(-0.8, 0.1, 0.6), QColor(255, 0, 0), redCasts},
                      {"Blue", GXPosition(0.8, -0.1, 0.6), QColor(0, 0, 255), blueCasts}}));
        unit.beginUpdateViewport(scene->viewport(), manager, nullptr);
        receiver->setMaterial(GX3MaterialUnit3D::getCurrentMaterial());
        unit.updateViewport(scene->viewport(), manager);
        Picture shown = scene->render();
        unit.endUpdateViewport(scene->viewport(), manager);
        return shown;
    };
    const Picture open = picture(false, false);
    const Picture shaded = picture(true, true);

    std::set<int> redDark, blueDark;
    for (int i = 0; i < kSize * kSize; ++i) {
        const Pixel& o = open.pixels[std::size_t(i)];
        const Pixel& s = shaded.pixels[std::size_t(i)];
        if (o[3] < 250 || s[3] < 250)
            continue;
        if (int(o[0]) - int(s[0]) > 25)
            redDark.insert(i);
        if (int(o[2]) - int(s[2]) > 25)
            blueDark.insert(i);
    }
    int both = 0;
    for (int i : redDark)
        both += blueDark.count(i) > 0;
    EXPECT_GT(redDark.size(), 20u) << "the red light's shadow shows";
    EXPECT_GT(blueDark.size(), 20u) << "the blue light's shadow shows";
    EXPECT_LT(both, int(std::min(redDark.size(), blueDark.size()) / 2)) << "each shadow darkens its own light";
}

// However many spots a document lists, a scene gets at most the capped
// number of engine lights from one lighting unit, and a warning.
TEST_F(GX3MaterialLitProgramTest, ALongSpotListMakesAtMostTheCappedLights)
{
    ASSERT_TRUE(scene);
    facingSquare(scene->scene(), "mainObject");
    QVariantMap spots;
    const QByteArray white = ColorAdditions::archiveWithColor(Qt::white);
    for (int i = 0; i < 5000; ++i)
        spots.insert(QStringLiteral("Spot%1").arg(i, 4, 10, QLatin1Char('0')),
                     QVariantMap{{GX3LightingUnit3D::key_state, true}, {GX3LightingUnit3D::key_diffuseColor, white}});
    GX3LightingUnit3D lighting;
    lighting.setLightDictionary({{GX3LightingUnit3D::key_spotlights, spots}});
    core3test::LogCapture log;
    lighting.beginUpdateViewport(scene->viewport(), scene->scene());
    EXPECT_EQ(scene->scene()->getMovableObjects(Ogre::LightFactory::FACTORY_TYPE_NAME).size(),
              std::size_t(GX3LightingUnit3D::kMaxSpotlights));
    bool warned = false;
    for (const QString& message : core3test::LogCapture::messages())
        warned = warned || message.contains(QStringLiteral("5000 spot lights"));
    EXPECT_TRUE(warned);
}
