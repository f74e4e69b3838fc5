// The 3D units in a scene of the engine: camera and picking, lights, the
// object, the wall shadow, the effect compositors, gradient and mask
// textures, and a whole scene driven through the viewport phases.
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Layer/GX3DataProvider3D.h"
#include "Sources/Core3/Style2D/GX3MaskUnit.h"
#include "Sources/Core3/Style3D/GX3CameraUnit3D.h"
#include "Sources/Core3/Style3D/GX3FocusUnit3D.h"
#include "Sources/Core3/Style3D/GX3GlowUnit3D.h"
#include "Sources/Core3/Style3D/GX3GradientUnit3D.h"
#include "Sources/Core3/Style3D/GX3LightingUnit3D.h"
#include "Sources/Core3/Style3D/GX3MaskTexture3D.h"
#include "Sources/Core3/Style3D/GX3ObjectUnit3D.h"
#include "Sources/Core3/Style3D/GX3ShadowUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Tests/Sources/Ogre/Renderer/RendererTestSupport.h"

#include "Platform/Graphics/BezierPath.h"
#include "Sources/Foundation/GXPosition.h"
#include "Sources/Foundation/GradientAdditions.h"
#include "Sources/Ogre/Core/CPickHelper.h"
#include "Sources/Ogre/Core/GX3CoreUtils.h"
#include "Sources/Ogre/Core/GXCompositorListeners.h"
#include "Sources/Ogre/Renderer/CGXSceneManager.h"

#include <Ogre.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Wraps the outlines in the data source and provider that an object unit reads from. An empty list
// gives a valid provider with nothing to build, which the object test uses for its empty case.
std::shared_ptr<GX3DataProvider3D> providerFor(std::initializer_list<BezierPath> paths)
{
    GXBezierPathArray outlines;
    for (const BezierPath& path : paths)
        outlines.addObject(path);
    auto provider = std::make_shared<GX3DataProvider3D>();
    provider->assignDataSource(std::make_shared<GX3DataSource>(std::move(outlines)));
    return provider;
}

// An "o": a square ring 100 wide with a 40 wide counter.
BezierPath ring()
{
    BezierPath o = BezierPath::bezierPathWithRect(QRectF(0, 0, 100, 100));
    // Reversing the inner square winds it against the outer one, so it cuts a hole where filling
    // goes by winding number.
    o.appendPath(BezierPath::bezierPathWithRect(QRectF(30, 30, 40, 40)).bezierPathByReversingPath());
    return o;
}

// Walks the engine's one mesh manager, so meshes of other scenes and shared ones count too. Only
// the difference between two readings means anything.
std::size_t meshCount()
{
    std::size_t count = 0;
    Ogre::ResourceManager::ResourceMapIterator it = Ogre::MeshManager::getSingleton().getResourceIterator();
    for (; it.hasMoreElements(); it.moveNext())
        ++count;
    return count;
}

// The style's scene settings: additive integrated texture shadows, objects
// shadowing themselves, black shadows, casters' back faces left out.
void useTextureShadows(CGXSceneManager* scene)
{
    // With an integrated technique the engine just supplies the shadow textures. The material's
    // own passes have to read them, and a material that does not shows no shadow.
    scene->setShadowTechnique(Ogre::SHADOWTYPE_TEXTURE_ADDITIVE_INTEGRATED);
    scene->setShadowTextureSelfShadow(true);
    scene->setShadowColour(Ogre::ColourValue(0, 0, 0, 1));
    scene->setShadowCasterRenderBackFaces(false);
}

// Gives the tests a 64 x 64 scene with its manager and viewport. The compositor listeners and the
// mesh and texture managers are shared beyond that scene, so several tests end by passing their
// units a null viewport instead of leaving effects attached.
class GX3Units3DSceneTest : public RendererTest::EngineTest
{
protected:
    GX3Units3DSceneTest()
        : EngineTest(64, 64)
    {
    }
    void SetUp() override
    {
        registerCore3ArchiveCoders();
        EngineTest::SetUp();
    }
    Ogre::SceneManager* manager() const { return scene->scene(); }
    Ogre::Viewport* viewport() const { return scene->viewport(); }
};

TEST_F(GX3Units3DSceneTest, CameraRayAndParallelWindow)
{
    ASSERT_TRUE(scene);
    GX3CameraUnit3D camera;
    // Before the unit has met a scene there is no engine camera to ask. It then answers with the
    // direction of a default Ogre ray and a zero matrix, so callers get a value even without a
    // camera.
    EXPECT_EQ(camera.pickRay({0.5, 0.5}, Ogre::Matrix4::IDENTITY).getDirection(), Ogre::Vector3::UNIT_Z);
    EXPECT_EQ(camera.projectionMatrix(), Ogre::Matrix4::ZERO);
    camera.beginUpdateViewport(viewport(), manager());
    ASSERT_TRUE(camera.camera());
    EXPECT_TRUE(camera.cacheValid());
    EXPECT_EQ(camera.camera()->getSceneManager(), manager());

    // The centre alone would not reveal a flipped or swapped axis. The point (0.1, 0.8) does:
    // flipping either axis or exchanging the two gives a different ray.
    for (const QPointF& point : {QPointF(0.5, 0.5), QPointF(0.1, 0.8)}) {
        const Ogre::Ray expected = camera.camera()->getCameraToViewportRay(float(point.x()), float(point.y()));
        const Ogre::Ray ray = camera.pickRay(point, Ogre::Matrix4::IDENTITY);
        EXPECT_TRUE(ray.getOrigin().positionEquals(expected.getOrigin(), 1e-4f));
        EXPECT_TRUE(ray.getDirection().directionEquals(expected.getDirection(), Ogre::Radian(1e-4f)));
    }
    const Ogre::Ray centre = camera.pickRay({0.5, 0.5}, Ogre::Matrix4::IDENTITY);
    EXPECT_TRUE(centre.getDirection().directionEquals(Ogre::Vector3::NEGATIVE_UNIT_Z, Ogre::Radian(1e-4f)));

    camera.setParallelProjection(true);
    EXPECT_EQ(camera.camera()->getProjectionType(), Ogre::PT_ORTHOGRAPHIC);
    // The parallel window is 50 * pi / 4, about 39.27 units high, and 1.037 times that, about
    // 40.72, wide. The ratio is the camera unit's own: the viewport here is square and no aspect
    // ratio has been set.
    EXPECT_NEAR(camera.camera()->getOrthoWindowHeight(), 50 * Ogre::Math::PI / 4, 1e-3);
    EXPECT_NEAR(camera.camera()->getOrthoWindowWidth(), 50 * Ogre::Math::PI / 4 * 1.037, 1e-3);
    camera.setParallelProjection(false);
    EXPECT_EQ(camera.camera()->getProjectionType(), Ogre::PT_PERSPECTIVE);

    // Meeting no scene drops the camera from its own.
    camera.beginUpdateViewport(nullptr, nullptr);
    // The unit then holds no pointer to a camera, so a later call cannot reach into a scene that
    // has gone.
    EXPECT_EQ(camera.camera(), nullptr);
}

TEST_F(GX3Units3DSceneTest, LightingPlacesTheDefaultSpotsAndKeepsThemThroughAnArchive)
{
    ASSERT_TRUE(scene);
    // The lighting unit is handed nothing but the viewport and the manager, so the size its radius
    // depends on has to come from the scene. This cube stands in for the object under the name the
    // object unit gives its entity.
    Ogre::Entity* cube = manager()->createEntity("mainObject", Ogre::SceneManager::PT_CUBE);
    manager()->getRootSceneNode()->createChildSceneNode()->attachObject(cube);
    // The spots stand at 1.75 times the diagonal of the object's box: a diagonal of 100 would put
    // them 175 units out.
    const float radius = 1.75f * (cube->getBoundingBox().getMaximum() - cube->getBoundingBox().getMinimum()).length();

    GX3LightingUnit3D lighting;
    lighting.setNodeAngle(0.3f);
    lighting.beginUpdateViewport(viewport(), manager());
    EXPECT_TRUE(lighting.cacheValid());
    EXPECT_FALSE(manager()->hasLight("DirectionalLight"));
    // No frame is rendered here, so the node tree is updated by hand before the derived positions
    // are read.
    manager()->getRootSceneNode()->_update(true, false);
    std::map<std::string, Ogre::Vector3> placed;
    for (const auto& [name, angle] : {std::pair{"Spot1", -1.09}, {"Spot2", 2.12}, {"Spot3", 1.12}, {"Spot4", -2.0}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(manager()->hasLight(name));
        Ogre::Light* light = manager()->getLight(name);
        EXPECT_FALSE(light->isVisible());
        // The node angle adds to each spot's own angle, and angle zero lies on the negative z
        // axis. Spot1 comes to -1.09 + 0.3 = -0.79, which places it at about (-0.71, 0, -0.70)
        // times the radius. The spots are placed this way even though they are switched off.
        const double theta = angle + 0.3;
        const Ogre::Vector3 expected =
            radius * Ogre::Vector3(float(std::sin(theta)), 0, float(-std::cos(theta)));
        EXPECT_TRUE(light->getDerivedPosition().positionEquals(expected, 1e-3f));
        placed[name] = light->getDerivedPosition();
    }

    // Read back from its archive, every spot stays where it was lit from.
    lighting.setNodeAngle(0);
    lighting.beginUpdateViewport(viewport(), manager());
    manager()->getRootSceneNode()->_update(true, false);
    // Overwrites the turned positions with those at node angle zero, so the reopened unit is
    // compared with the state that was archived and not with the earlier one.
    for (auto& [name, position] : placed)
        position = manager()->getLight(name)->getDerivedPosition();
    GX3LightingUnit3D reopened;
    ASSERT_TRUE(reopened.deserialize(lighting.serialize(), 1094));
    reopened.beginUpdateViewport(viewport(), manager());
    manager()->getRootSceneNode()->_update(true, false);
    for (const auto& [name, position] : placed)
        EXPECT_TRUE(manager()->getLight(name)->getDerivedPosition().positionEquals(position, 1e-3f)) << name;

    // Shadows: only spots that are on and marked; none when suppressed.
    QVariantMap dictionary = reopened.lightDictionary();
    // QVariant hands out maps by value, so changing a nested map leaves its parent as it was. The
    // spot has to be put back into the spots, the spots into the dictionary, and the dictionary
    // into the unit.
    QVariantMap spots = dictionary.value("Spotlights").toMap();
    QVariantMap spot = spots.value("Spot2").toMap();
    spot.insert("state", true);
    spot.insert("Shadow", true);
    spots.insert("Spot2", spot);
    dictionary.insert("Spotlights", spots);
    reopened.setLightDictionary(dictionary);
    reopened.beginUpdateViewport(viewport(), manager());
    EXPECT_TRUE(manager()->getLight("Spot2")->isVisible());
    // The answer tells whether a light casts a shadow. Suppressing does more than answer false: it
    // also clears the flag on Spot2, which the call before had set.
    EXPECT_TRUE(reopened.updateCastShadow(false, manager()));
    EXPECT_TRUE(manager()->getLight("Spot2")->getCastShadows());
    EXPECT_FALSE(reopened.updateCastShadow(true, manager()));
    for (const char* name : {"Spot1", "Spot2", "Spot3", "Spot4"})
        EXPECT_FALSE(manager()->getLight(name)->getCastShadows()) << name;
}

TEST_F(GX3Units3DSceneTest, ObjectIsBuiltKeptAndRebuiltWithItsMaterial)
{
    ASSERT_TRUE(scene);
    GX3ObjectUnit3D empty;
    empty.assignDataProvider(providerFor({}));
    empty.beginUpdateViewport(viewport(), manager());
    // Without outlines there is no entity, yet the bounds and the radius can still be asked for
    // and come back null and zero.
    EXPECT_EQ(empty.object(), nullptr);
    EXPECT_TRUE(empty.getWorldAABB().isNull());
    EXPECT_TRUE(empty.cameraBounds(Ogre::Matrix4::IDENTITY).isNull());
    EXPECT_EQ(empty.getBoundingRadius(), 0.0f);

    auto provider = providerFor({BezierPath::bezierPathWithRect(QRectF(0, 0, 100, 50))});
    GX3ObjectUnit3D object;
    object.assignDataProvider(provider);
    object.beginUpdateViewport(viewport(), manager());
    ASSERT_TRUE(object.object());
    EXPECT_EQ(object.object()->getName(), "mainObject");
    EXPECT_TRUE(object.object()->getCastShadows());
    EXPECT_FALSE(object.getWorldAABB().isNull());
    EXPECT_GT(object.getBoundingRadius(), 0.0f);
    const Ogre::AxisAlignedBox flat = object.cameraBounds(Ogre::Matrix4::IDENTITY);
    // An outline 100 wide becomes an object 20 units wide, a scale of one to five. The other tests
    // here that work in scene units build on the same scale.
    EXPECT_NEAR(flat.getSize().x, 20, 0.5);
    object.object()->setMaterialName("Bump Mapping");

    // Turning keeps entity and mesh.
    Ogre::Entity* entity = object.object();
    const Ogre::String mesh = entity->getMesh()->getName();
    object.setOrientation(Ogre::Quaternion(Ogre::Radian(0.5f), Ogre::Vector3::UNIT_Y));
    EXPECT_FALSE(object.cacheValid());
    object.beginUpdateViewport(viewport(), manager());
    // An invalid cache asks for another begin, not for a new mesh: a turn reaches the node alone,
    // so pointers to the entity stay good across it.
    EXPECT_EQ(object.object(), entity);
    EXPECT_EQ(object.object()->getMesh()->getName(), mesh);
    EXPECT_TRUE(object.objectNode()->getOrientation().equals(object.orientation(), Ogre::Radian(1e-5f)));

    // A rebuilt mesh keeps the material, and meshes do not pile up.
    const std::size_t meshes = meshCount();
    // Depth runs from 3 to 12, one rebuild for each step. The change is made on the provider, and
    // the object unit has to notice it without being told directly.
    for (int i = 0; i < 10; ++i) {
        provider->setDepth(3.0 + i);
        EXPECT_FALSE(object.cacheValid());
        object.beginUpdateViewport(viewport(), manager());
        ASSERT_TRUE(object.object());
        EXPECT_EQ(object.object()->getSubEntity(0)->getMaterialName(), "Bump Mapping");
    }
    // The new name proves that rebuilding took place. With the count unchanged after ten rounds,
    // each rebuild must also have released the mesh it replaced.
    EXPECT_NE(object.object()->getMesh()->getName(), mesh);
    EXPECT_EQ(meshCount(), meshes);
}

TEST_F(GX3Units3DSceneTest, WallShadowPlacesTheWallByTheLightOffset)
{
    ASSERT_TRUE(scene);
    auto object = std::make_shared<GX3ObjectUnit3D>();
    object->assignDataProvider(providerFor({BezierPath::bezierPathWithRect(QRectF(0, 0, 100, 50))}));
    object->beginUpdateViewport(viewport(), manager());
    ASSERT_TRUE(object->object());
    const Ogre::Vector3 size = object->getWorldAABB().getSize();

    GX3ShadowUnit3D shadow;
    shadow.assignObjectUnit(object);
    shadow.setShowShadow(true);
    shadow.setLightPosition({0, 0});
    shadow.beginUpdateViewport(viewport(), manager());
    ASSERT_TRUE(shadow.wall());
    ASSERT_TRUE(shadow.shadowLight());
    EXPECT_TRUE(shadow.cacheValid());
    Ogre::SceneNode* wallNode = shadow.wall()->getParentSceneNode();
    // The wall lies half the object's depth behind the origin, level with the back of an object
    // centred there. It is scaled to twice the object's width and height, so an object of 20 by 10
    // units gets 40 and 20.
    EXPECT_TRUE(wallNode->getPosition().positionEquals({0, 0, -size.z / 2}, 1e-4f));
    EXPECT_TRUE(wallNode->getScale().positionEquals({2 * size.x, 2 * size.y, size.y}, 1e-4f));
    EXPECT_TRUE(shadow.wall()->isVisible());
    EXPECT_TRUE(compositorOf(viewport(), "ShadowBlur"));
    EXPECT_TRUE(compositorOf(viewport(), "ShadowBlur")->getEnabled());
    EXPECT_FLOAT_EQ(GXBlurCompositorListener::sharedBlurCompositorListener()->blurEffectWidth(), 9.6f);

    shadow.setLightPosition({20, 0});
    shadow.beginUpdateViewport(viewport(), manager());
    // The wall moves away from the light by a tenth of the depth and widens by two tenths. For a
    // depth of 4 that is 0.4 to the left and 0.8 wider. On a mesh one unit wide this keeps the
    // right edge where it was and extends the left one, where the shadow falls.
    EXPECT_NEAR(wallNode->getPosition().x, -size.z * 20 / 200, 1e-4);
    EXPECT_NEAR(wallNode->getScale().x, 2 * size.x + size.z * 20 / 100, 1e-4);

    // Off hides wall and light; on shows and places them again.
    shadow.setShowShadow(false);
    shadow.beginUpdateViewport(viewport(), manager());
    EXPECT_FALSE(shadow.wall()->isVisible());
    EXPECT_FALSE(shadow.shadowLight()->isVisible());
    // Moves the wall away on purpose. The position check below can then pass only if switching the
    // shadow on places the wall again, not because it was never disturbed.
    wallNode->setPosition(5, 5, 5);
    shadow.setShowShadow(true);
    shadow.beginUpdateViewport(viewport(), manager());
    EXPECT_TRUE(shadow.wall()->isVisible());
    EXPECT_NEAR(wallNode->getPosition().x, -size.z * 20 / 200, 1e-4);
    shadow.endUpdateViewport(viewport(), manager());
    // Ending the frame switches the blur off but leaves the compositor on the viewport, where the
    // next begin can enable it again.
    EXPECT_FALSE(compositorOf(viewport(), "ShadowBlur")->getEnabled());

    // A second style's scene gets its own wall and light on the shared mesh.
    {
        // Entities belong to one scene manager while meshes are shared through the mesh manager.
        // The second shadow must therefore make its own wall entity but find the mesh by name.
        RendererTest::RenderScene other(16, 16);
        GX3ShadowUnit3D second;
        second.setShowShadow(true);
        second.beginUpdateViewport(other.viewport(), other.scene());
        ASSERT_TRUE(second.wall());
        EXPECT_NE(second.wall(), shadow.wall());
        EXPECT_EQ(second.wall()->getMesh(), shadow.wall()->getMesh());
        EXPECT_EQ(second.wall()->getMesh()->getName(), "wall");
        second.beginUpdateViewport(nullptr, other.scene());
    }
    shadow.beginUpdateViewport(nullptr, manager());
}

// A square glyph 20 units wide and 4 deep in front of its wall, seen by the
// style's camera: the blurred, tinted shadow lies beside it, away from the
// light, and nothing on the other side.
TEST_F(GX3Units3DSceneTest, WallShadowDarkensTheWallBesideTheGlyphInItsColour)
{
    ASSERT_TRUE(scene);
    useTextureShadows(scene->scene());
    auto provider = providerFor({BezierPath::bezierPathWithRect(QRectF(0, 0, 100, 100))});
    provider->setDepth(20);
    auto object = std::make_shared<GX3ObjectUnit3D>();
    object->assignDataProvider(provider);
    GX3CameraUnit3D camera;
    camera.setAspectRatio(1.0);
    camera.beginUpdateViewport(viewport(), manager());
    // The scene renders through whatever camera its viewport holds. The fixture's camera is put
    // back at the end, because this one belongs to a local unit that goes before the viewport
    // does.
    viewport()->setCamera(camera.camera());
    object->beginUpdateViewport(viewport(), manager());
    ASSERT_TRUE(object->object());
    object->object()->setMaterialName("Bump Mapping");
    const QColor colour = QColor::fromRgbF(0.1f, 0.2f, 0.9f, 0.8f);

    // The light stands right, then left, so the shadow has to change sides. A fixed offset, or a
    // shadow spread evenly around the glyph, would fail one of the two rounds.
    for (const double px : {100.0, -100.0}) {
        SCOPED_TRACE(px);
        GX3ShadowUnit3D shadow;
        shadow.assignObjectUnit(object);
        shadow.setShowShadow(true);
        shadow.setLightPosition({px, 0});
        shadow.setBlur(2);
        shadow.setColor(colour);
        shadow.beginUpdateViewport(viewport(), manager());
        // The picture has to be taken between the update and the end, since the end disables the
        // blur compositor that draws the shadow.
        shadow.updateViewport(viewport(), manager());
        const RendererTest::Picture picture = scene->render();
        shadow.endUpdateViewport(viewport(), manager());
        shadow.beginUpdateViewport(nullptr, manager());

        // Along the middle row: the glyph covers the centre; the most
        // opaque pixel of the wall on each side of it.
        const int row = picture.height / 2;
        // Walks outwards from the centre while the neighbour is fully opaque. The shadow's colour
        // has an alpha of 0.8, at most about 204 of 255, so the walk stops at the glyph's edge and
        // does not run on into the shadow.
        int left = picture.width / 2, right = picture.width / 2;
        while (left > 0 && picture.at(left - 1, row)[3] == 255)
            --left;
        while (right < picture.width - 1 && picture.at(right + 1, row)[3] == 255)
            ++right;
        // Leaves at least five pixels of wall on each side to search.
        ASSERT_GT(left, 4);
        ASSERT_LT(right, picture.width - 5);
        auto strongest = [&](int from, int to) {
            RendererTest::Pixel best{0, 0, 0, 0};
            for (int x = from; x < to; ++x) {
                if (picture.at(x, row)[3] > best[3])
                    best = picture.at(x, row);
            }
            return best;
        };
        const RendererTest::Pixel before = strongest(0, left);
        const RendererTest::Pixel after = strongest(right + 1, picture.width);
        // A light at positive x throws the shadow to the left, into the pixels before the glyph.
        const RendererTest::Pixel shaded = px > 0 ? before : after;
        const RendererTest::Pixel clear = px > 0 ? after : before;
        EXPECT_GT(shaded[3], 100);
        EXPECT_EQ(clear[3], 0);
        // Over white the shaded side is darker ...
        auto overWhite = [](const RendererTest::Pixel& p) {
            // The channels are premultiplied, so white shows through by 255 minus alpha. At full
            // strength the shadow's channels come to about 71, 92 and 235, a mean near 133, while
            // a clear pixel gives 255.
            double sum = 0;
            for (int c = 0; c < 3; ++c)
                sum += p[c] + (255 - p[3]);
            return sum / 3;
        };
        EXPECT_LT(overWhite(shaded), overWhite(clear) - 50);
        // ... and has the shadow's colour.
        const double a = shaded[3] / 255.0;
        // Dividing by alpha undoes the premultiplication: red stored as 20.4 at an alpha of 0.8
        // gives back 25.5, which is 0.1 of 255.
        EXPECT_NEAR(shaded[0] / a, 255 * colour.redF(), 12);
        EXPECT_NEAR(shaded[1] / a, 255 * colour.greenF(), 12);
        EXPECT_NEAR(shaded[2] / a, 255 * colour.blueF(), 12);
    }
    viewport()->setCamera(scene->camera());
}

TEST_F(GX3Units3DSceneTest, FocusAndGlowMoveWithTheRenderViewport)
{
    ASSERT_TRUE(scene);
    RendererTest::RenderScene exportScene(16, 16);
    Ogre::Viewport* screen = viewport();
    Ogre::Viewport* exported = exportScene.viewport();
    GX3FocusUnit3D focus;
    focus.setFocusBlurEffect(true);
    focus.setFocusDepth(0.3f);
    GX3GlowUnit3D glow;
    glow.setShowGlowEffect(true);

    // The screen comes up twice, so the units must return to a viewport they have left as well as
    // move to a new one. At each step the effects may be on the current target alone, or a frame
    // drawn elsewhere would be blurred too.
    for (Ogre::Viewport* target : {screen, exported, screen}) {
        focus.beginUpdateViewport(target, manager());
        glow.beginUpdateViewport(target, manager(), 2.0);
        Ogre::Viewport* elsewhere = target == screen ? exported : screen;
        ASSERT_TRUE(compositorOf(target, "FocusBlur"));
        ASSERT_TRUE(compositorOf(target, "Glow"));
        EXPECT_TRUE(compositorOf(target, "FocusBlur")->getEnabled());
        EXPECT_TRUE(compositorOf(target, "Glow")->getEnabled());
        EXPECT_FALSE(compositorOf(elsewhere, "FocusBlur"));
        EXPECT_FALSE(compositorOf(elsewhere, "Glow"));
    }
    EXPECT_NEAR(GlowCompositorListener::sharedGlowCompositorListener()->glowEffectWidth(), 15.8f, 1e-4);
    EXPECT_FLOAT_EQ(GXFocusBlurCompositorListener::sharedFocusBlurCompositorListener()->currentDepth(), 0.3f);

    glow.setShowGlowEffect(false);
    glow.beginUpdateViewport(screen, manager(), 1.0);
    // Switching the glow off keeps its compositor, disabled. The null viewport below goes further
    // and takes both compositors off the chain.
    EXPECT_FALSE(compositorOf(screen, "Glow")->getEnabled());
    focus.beginUpdateViewport(nullptr, manager());
    glow.beginUpdateViewport(nullptr, manager(), 1.0);
    EXPECT_FALSE(compositorOf(screen, "FocusBlur"));
    EXPECT_FALSE(compositorOf(screen, "Glow"));
}

TEST_F(GX3Units3DSceneTest, GradientUnitsKeepTheirOwnTextures)
{
    ASSERT_TRUE(scene);
    GX3GradientUnit3D first;
    GX3GradientUnit3D second;
    Ogre::TexturePtr a = first.texture();
    Ogre::TexturePtr b = second.texture();
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_NE(a->getName(), b->getName());
    EXPECT_EQ(a->getWidth(), 1024u);
    EXPECT_EQ(a->getHeight(), 1u);
    // Asking again without a change hands back the same texture, not a new one with the same
    // content.
    EXPECT_EQ(first.texture(), a);
    const int opaqueAlpha = qAlpha(first.bitmap().pixel(512, 0));

    // A rebuild replaces the unit's own texture.
    first.setOpacity(0.5);
    Ogre::TexturePtr faded = first.texture();
    ASSERT_TRUE(faded);
    // Compares names, not pointers: a rebuild may make a new texture as long as it takes over the
    // unit's own name. The second unit's texture has to survive that.
    EXPECT_EQ(faded->getName(), a->getName());
    // Half the opacity halves the alpha, so 255 would become 127.5. The tolerance of 2 leaves room
    // for rounding.
    EXPECT_NEAR(qAlpha(first.bitmap().pixel(512, 0)), opaqueAlpha / 2.0, 2);
    EXPECT_TRUE(Ogre::TextureManager::getSingleton().resourceExists(b->getName(), Ogre::RGN_DEFAULT));
}

TEST_F(GX3Units3DSceneTest, MaskGoesToTheBlurWhenTheShadowBlurIsOn)
{
    ASSERT_TRUE(scene);
    GX3MaskTexture3D mask;
    QImage picture(8, 8, QImage::Format_RGBA8888_Premultiplied);
    picture.fill(Qt::white);
    Ogre::TexturePtr texture = mask.update(picture);
    ASSERT_TRUE(texture);
    // The texture has a fixed width whatever the picture measures: 8 pixels become 1024.
    EXPECT_EQ(texture->getWidth(), 1024u);
    EXPECT_EQ(mask.update(picture)->getName(), mask.textureName());

    GXBlurCompositorListener* blur = GXBlurCompositorListener::sharedBlurCompositorListener();
    GXTexturePreprocessCompositorListener* preprocess =
        GXTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener();

    // The mask goes to one of two shared listeners and is cleared from the other, or it would be
    // applied twice. No shadow blur is on this viewport yet, so the preprocess listener receives
    // it.
    GX3MaskTexture3D::beginUpdateViewport(viewport(), true, mask.texture(), 0.5, {10, 20}, 90);
    EXPECT_FALSE(blur->mask());
    EXPECT_EQ(preprocess->mask(), mask.texture());
    // Degrees are turned into radians with 3.14, so 90 gives 1.57. The expected value needs the
    // same factor, because the comparison is too strict to accept the 1.5708 that pi would give.
    EXPECT_FLOAT_EQ(preprocess->maskAngle(), float(90 / 180.0 * 3.14));
    EXPECT_EQ(preprocess->maskPan(), Ogre::Vector2(10, 20));

    GX3ShadowUnit3D shadow;
    shadow.setShowShadow(true);
    // The shadow has to begin before the mask: the mask goes to the blur only once that is
    // enabled.
    shadow.beginUpdateViewport(viewport(), manager());
    GX3MaskTexture3D::beginUpdateViewport(viewport(), true, mask.texture(), 0.5, {10, 20}, 90);
    EXPECT_EQ(blur->mask(), mask.texture());
    EXPECT_FALSE(preprocess->mask());
    EXPECT_FLOAT_EQ(blur->maskScale(), 0.5f);

    GX3MaskTexture3D::beginUpdateViewport(viewport(), false, mask.texture(), 0.5, {10, 20}, 90);
    EXPECT_FALSE(blur->mask());
    EXPECT_FALSE(preprocess->mask());

    // The mask unit hands its own texture over, rebuilt after a change.
    GX3MaskUnit unit;
    unit.setIsMask(true);
    unit.setTextureScale(2);
    unit.setTextureAngle(45);
    unit.beginUpdateViewport(viewport(), manager());
    ASSERT_TRUE(unit.ogreTexture());
    EXPECT_TRUE(unit.cacheValid());
    EXPECT_EQ(blur->mask(), unit.ogreTexture());
    EXPECT_FALSE(preprocess->mask());
    EXPECT_FLOAT_EQ(blur->maskScale(), 2.0f);
    EXPECT_FLOAT_EQ(blur->maskAngle(), float(45 / 180.0 * 3.14));
    const Ogre::String name = unit.ogreTexture()->getName();
    EXPECT_NE(name, mask.textureName());
    unit.setIsInverse(true);
    // Inverting marks the texture as out of date, and asking for it again keeps the name.
    EXPECT_FALSE(unit.cacheValid());
    EXPECT_EQ(unit.ogreTexture()->getName(), name);
    // Ending the shadow disables the blur, so the next begin of the mask has to choose the
    // preprocess listener and take the mask back from the blur.
    shadow.endUpdateViewport(viewport(), manager());
    unit.beginUpdateViewport(viewport(), manager());
    EXPECT_EQ(preprocess->mask(), unit.ogreTexture());
    EXPECT_FALSE(blur->mask());
    unit.setIsMask(false);
    unit.beginUpdateViewport(viewport(), manager());
    EXPECT_FALSE(blur->mask());
    EXPECT_FALSE(preprocess->mask());
    shadow.beginUpdateViewport(nullptr, manager());
}

// A style's units driven through the begin, update and end phases in the
// style's order, rendered into a texture, and picked.
TEST_F(GX3Units3DSceneTest, PhasedSceneRendersAndPicksTheObject)
{
    ASSERT_TRUE(scene);
    GX3StyleUnit3D style;
    style.assignDataProvider(providerFor({ring()}));
    GX3CameraUnit3D* camera = style.cameraUnit();
    GX3ObjectUnit3D* object = style.objectUnit();
    GX3LightingUnit3D* lighting = style.materialUnit()->lightingUnit();
    QVariantMap dictionary = lighting->lightDictionary();
    QVariantMap spots = dictionary.value("Spotlights").toMap();
    // The list of keys is a copy, so replacing values in the map does not disturb the loop.
    for (const QString& name : spots.keys()) {
        QVariantMap spot = spots.value(name).toMap();
        spot.insert("state", true);
        spots.insert(name, spot);
    }
    dictionary.insert("Spotlights", spots);
    lighting->setLightDictionary(dictionary);
    style.setIsGlow(true);
    style.shadowUnit()->setShowShadow(true);
    style.focusUnit()->setFocusBlurEffect(true);
    style.gradientUnit3D()->setShowGradient(true);
    style.maskUnit()->setIsMask(true);
    EXPECT_TRUE(style.isOverlayEffect());
    Ogre::Viewport* view = viewport();
    useTextureShadows(scene->scene());

    // Begin: camera, object, material (here: its lights and the gradient
    // texture), glow, shadow, focus, mask.
    manager()->setShadowUseInfiniteFarPlane(false);
    camera->beginUpdateViewport(view, manager());
    view->setCamera(camera->camera());
    object->beginUpdateViewport(view, manager());
    ASSERT_TRUE(object->object());
    object->object()->setMaterialName("Bump Mapping");
    ASSERT_TRUE(style.gradientUnit3D()->texture());
    lighting->beginUpdateViewport(view, manager());
    // The spots were switched on but not marked for shadows, so none of them casts one.
    EXPECT_FALSE(lighting->updateCastShadow(false, manager()));
    style.glowUnit()->beginUpdateViewport(view, manager(), 1.0);
    style.shadowUnit()->beginUpdateViewport(view, manager());
    style.focusUnit()->beginUpdateViewport(view, manager());
    style.maskUnit()->beginUpdateViewport(view, manager(), 1.0);
    // Holds only because the shadow began before the mask and enabled the blur.
    EXPECT_TRUE(GXBlurCompositorListener::sharedBlurCompositorListener()->mask());
    // The listeners are shared by every render: this one places its own mask.
    GXBlurCompositorListener::sharedBlurCompositorListener()->setMaskOrigin(Ogre::Vector2::ZERO);
    GXTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener()->setMaskOrigin(
        Ogre::Vector2::ZERO);
    // Update: camera, object, material, glow, shadow.
    camera->updateViewport(view, manager());
    object->updateViewport(view, manager());
    style.glowUnit()->updateViewport(view, manager());
    style.shadowUnit()->updateViewport(view, manager());
    const RendererTest::Picture picture3D = scene->render();
    // End: camera, object, glow, material, shadow.
    camera->endUpdateViewport(view, manager());
    object->endUpdateViewport(view, manager());
    style.glowUnit()->endUpdateViewport(view, manager());
    style.shadowUnit()->endUpdateViewport(view, manager());
    EXPECT_EQ(picture3D.width, 64);
    int covered = 0;
    for (const RendererTest::Pixel& pixel : picture3D.pixels)
        covered += pixel[3] > 0;
    EXPECT_GT(covered, 0) << "the object shows";

    std::unique_ptr<CPickHelper> picker = CPickHelper::create(manager());
    ASSERT_TRUE(picker);
    auto pick = [&](double x) -> Ogre::Entity* {
        // Starts far beyond the scene, so that the limit excludes no hit. The entity is used only
        // when the pick reports success.
        Ogre::Real distance = 1e6f;
        Ogre::Entity* hit = nullptr;
        const Ogre::Ray ray = camera->pickRay({x, 0.5}, Ogre::Matrix4::IDENTITY);
        return picker->pickSubEntity(ray, distance, hit, nullptr, nullptr) ? hit : nullptr;
    };
    // The ring spans 6 to 10 units right of the centre, at about 47 units
    // from the camera, where the half view is about 19.7 units wide.
    Ogre::Entity* ringHit = pick(0.5 + 8.0 / (2 * 19.7));
    // The ray goes through 0.5 + 8 / 39.4, about 0.703 of the view's width, at half its height.
    ASSERT_TRUE(ringHit);
    EXPECT_EQ(ringHit->getName(), "mainObject");
    // Through the counter the ray reaches the wall behind.
    Ogre::Entity* counterHit = pick(0.5);
    ASSERT_TRUE(counterHit);
    // The wall can still be hit after the shadow's end phase, which leaves it in the scene.
    EXPECT_EQ(counterHit->getName(), "WallEntity");

    // Puts back the fixture's camera before the style, and its camera with it, goes at the end of
    // the test.
    view->setCamera(scene->camera());
    style.shadowUnit()->beginUpdateViewport(nullptr, manager());
    style.glowUnit()->beginUpdateViewport(nullptr, manager(), 1.0);
    style.focusUnit()->beginUpdateViewport(nullptr, manager());
}

} // namespace
