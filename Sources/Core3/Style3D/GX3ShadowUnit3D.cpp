#include "Sources/Core3/Style3D/GX3ShadowUnit3D.h"

#include "Platform/Foundation/GeometryStrings.h"
#include "Sources/Core3/Style3D/GX3ObjectUnit3D.h"
#include "Sources/Core3/Style3D/GX3Unit3DArchive.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Ogre/Core/GXCompositorListeners.h"
#include "Sources/Ogre/Core/GXOgreMaterials.h"
#include "Sources/Ogre/Core/ZNOgreLock.h"
#include "Sources/Ogre/Renderer/CGXSceneManager.h"

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreLight.h>
#include <OgreMaterialManager.h>
#include <OgreMeshManager.h>
#include <OgrePass.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>
#include <OgreTechnique.h>
#include <OgreViewport.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

namespace {

const char* const shadowSchemeName = "shadow_only";
const char* const blurCompositor = "ShadowBlur";

Ogre::Vector3 sizeOf(const Ogre::AxisAlignedBox& box)
{
    if (box.isInfinite())
        return Ogre::Vector3(INFINITY, INFINITY, INFINITY);
    if (box.isNull())
        return Ogre::Vector3::ZERO;
    return box.getMaximum() - box.getMinimum();
}

// The way the wall's light shines for the pad's position: from above the
// object towards the floor (type 1), or from in front towards the wall.
Ogre::Vector3 wallLightDirection(qint32 type, const QPointF& position)
{
    const float px = float(position.x());
    const float py = float(position.y());
    return type == 1 ? Ogre::Vector3(-px, -100, py) : Ogre::Vector3(-px, -py, -100);
}

} // namespace

GX3ShadowUnit3D::GX3ShadowUnit3D(QObject* parent)
    : GX3Unit(parent)
{
}

// Wall, light and their nodes belong to the style's scene.
GX3ShadowUnit3D::~GX3ShadowUnit3D() = default;

void GX3ShadowUnit3D::assignObjectUnit(std::shared_ptr<GX3ObjectUnit3D> objectUnit)
{
    if (objectUnit != m_objectUnit)
        m_objectUnit = std::move(objectUnit);
}

void GX3ShadowUnit3D::objectUnitChanged()
{
    if (m_objectUnit && m_entWall)
        setCacheInvalidateNoKVO();
}

void GX3ShadowUnit3D::addShadowTechnique(const Ogre::MaterialPtr& material)
{
    GXAddSchemeTechnique(material, "gxshadow/Transparent", shadowSchemeName);
}

// The shadow light is placed through its own position and direction while
// its node stays at the origin.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

void GX3ShadowUnit3D::setupScene(Ogre::SceneManager* scene, Ogre::Viewport* viewport)
{
    ZNOgreLock::Locker locker;
    if (scene && (!m_entWall || scene != m_creator)) {
        try {
            // One "wall" mesh serves every style's scene.
            Ogre::MeshManager& meshes = Ogre::MeshManager::getSingleton();
            if (!meshes.resourceExists("wall", Ogre::RGN_DEFAULT)) {
                meshes.createPlane("wall", Ogre::RGN_DEFAULT, Ogre::Plane(Ogre::Vector3::UNIT_Z, 0), 1, 1, 20, 20,
                                   true, 1, 50, 50, Ogre::Vector3::UNIT_Y,
                                   Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY,
                                   Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true, true);
            }
            if (scene->hasEntity("WallEntity")) {
                m_entWall = scene->getEntity("WallEntity");
            } else {
                m_entWall = scene->createEntity("WallEntity", "wall");
                scene->getRootSceneNode()->createChildSceneNode()->attachObject(m_entWall);
            }
            m_entWall->getParentSceneNode()->setPosition(0, 0, -7);
            m_entWall->setMaterialName("gxshadow/BasicTemplateMaterial");
            m_entWall->setCastShadows(false);
            if (scene->hasLight("ShadowLight")) {
                m_shadowLight = scene->getLight("ShadowLight");
            } else {
                m_shadowLight = scene->createLight("ShadowLight");
                scene->getRootSceneNode()->createChildSceneNode()->attachObject(m_shadowLight);
            }
            m_shadowLight->setPosition(0, 0, 10);
            m_shadowLight->setDirection(0, 0, -1);
            m_shadowLight->setType(Ogre::Light::LT_DIRECTIONAL);
            m_shadowLight->setCastShadows(true);
            m_creator = scene;
            if (scene->hasEntity("mainObject")) {
                Ogre::Entity* object = scene->getEntity("mainObject");
                if (object->getNumSubEntities() > 0)
                    addShadowTechnique(object->getSubEntity(0)->getMaterial());
            }
        } catch (const std::exception&) {
            // Without a wall or light the layer renders without its shadow.
        }
    }
    if (viewport == m_viewport)
        return;
    moveCompositor(m_viewport, viewport, blurCompositor, GXBlurCompositorListener::sharedBlurCompositorListener());
    m_viewport = viewport;
}

namespace {

// Where the wall and its light stand for an object of `size`: behind it
// (type 0) or under it (type 1), grown by the light's offset so that the
// whole shadow lands on it.
struct WallPlacement
{
    Ogre::Vector3 position;
    Ogre::Vector3 scale;
    bool underneath = false;
    Ogre::Vector3 lightPosition;
};

WallPlacement wallPlacement(qint32 type, const QPointF& light, const Ogre::Vector3& size)
{
    const float px = float(light.x());
    const float py = float(light.y());
    const float sx = size.x;
    const float sy = size.y;
    const float sz = size.z;
    if (type == 1)
        return WallPlacement{Ogre::Vector3(-0.5f * sy * px / 100, -0.5f * sy, 0.5f * sy * py / 100),
                             Ogre::Vector3(2 * sx + sy * std::abs(px) / 100, sy + sz + sy * std::abs(py) / 100, sy),
                             true, Ogre::Vector3(px, 100, -py)};
    return WallPlacement{Ogre::Vector3(-0.5f * sz * px / 100, -0.5f * sz * py / 100, -0.5f * sz),
                         Ogre::Vector3(2 * sx + sz * std::abs(px) / 100, 2 * sy + sz * std::abs(py) / 100, sy), false,
                         Ogre::Vector3(px, py, 100)};
}

// The wall's turn: the floor is the wall tipped back by a quarter turn.
const Ogre::Radian kFloorPitch(-1.57f);

} // namespace

void GX3ShadowUnit3D::placeWall()
{
    Ogre::SceneNode* wallNode = m_entWall->getParentSceneNode();
    Ogre::SceneNode* lightNode = m_shadowLight->getParentSceneNode();
    wallNode->resetOrientation();
    if (lightNode)
        lightNode->resetOrientation();
    const WallPlacement placement = wallPlacement(m_type, m_lightPosition, sizeOf(m_objectUnit->getWorldAABB()));
    m_shadowLight->setPosition(placement.lightPosition);
    m_shadowLight->setDirection(wallLightDirection(m_type, m_lightPosition));
    wallNode->setPosition(placement.position);
    if (placement.underneath)
        wallNode->pitch(kFloorPitch, Ogre::Node::TS_LOCAL);
    wallNode->setScale(placement.scale);
}

Ogre::AxisAlignedBox GX3ShadowUnit3D::wallBoxFor(const Ogre::AxisAlignedBox& object) const
{
    Ogre::AxisAlignedBox box;
    if (!m_showShadow || object.isNull() || !object.isFinite())
        return box;
    const WallPlacement placement = wallPlacement(m_type, m_lightPosition, sizeOf(object));
    const Ogre::Quaternion turn =
        placement.underneath ? Ogre::Quaternion(kFloorPitch, Ogre::Vector3::UNIT_X) : Ogre::Quaternion::IDENTITY;
    // The wall's mesh is the unit square about the origin, facing +z.
    for (const float x : {-0.5f, 0.5f})
        for (const float y : {-0.5f, 0.5f})
            box.merge(placement.position + turn * (placement.scale * Ogre::Vector3(x, y, 0)));
    return box;
}

void GX3ShadowUnit3D::beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene)
{
    ZNOgreLock::Locker locker;
    setupScene(scene, viewport);
    if (m_showShadow) {
        enableCompositor(m_viewport, blurCompositor, true);
        GXBlurCompositorListener* listener = GXBlurCompositorListener::sharedBlurCompositorListener();
        listener->setBlurEffectWidth(m_blur);
        listener->setAttenuation(m_attenuation);
        const Ogre::ColourValue c = ColorAdditions::ogreColor(m_color);
        listener->setShadowColor(Ogre::Vector4(c.r, c.g, c.b, c.a));
    }
    if (auto* ours = dynamic_cast<CGXSceneManager*>(scene)) {
        Ogre::MaterialPtr bump = Ogre::MaterialManager::getSingleton().getByName(
            "Bump Mapping", Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
        if (bump && bump->getNumTechniques() > 0 && bump->getTechnique(0)->getNumPasses() > 0) {
            Ogre::Pass* pass = bump->getTechnique(0)->getPass(0);
            if (pass->hasFragmentProgram()) {
                const unsigned short start = ours->hasVisibleLights() && m_showShadow ? 1 : 0;
                pass->setStartLight(start);
                // The deferred shadow's channels follow the lit pass's
                // lights: it starts at the same light, so that its first
                // shadow texture is the first lit light's.
                for (Ogre::Technique* technique : bump->getTechniques()) {
                    if (technique->getSchemeName() == "DefferedShadowScheme" && technique->getNumPasses() > 0)
                        technique->getPass(0)->setStartLight(start);
                }
            }
        }
    }
    if (m_entWall && m_shadowLight) {
        try {
            if (m_showShadow) {
                m_shadowLight->setCastShadows(true);
                m_shadowLight->setDiffuseColour(0, 0, 0);
                m_shadowLight->setVisible(true);
                m_entWall->setVisible(true);
                if (m_objectUnit)
                    placeWall();
            } else {
                m_shadowLight->setCastShadows(false);
                m_shadowLight->setDiffuseColour(0, 0, 0);
                m_shadowLight->setVisible(false);
                m_entWall->setVisible(false);
            }
        } catch (const std::exception&) {
            // The wall stays where it was.
        }
    }
    setCacheValid(true);
}

#pragma GCC diagnostic pop

std::optional<Ogre::Rect> GX3ShadowUnit3D::shadowPixelBounds(const Ogre::Matrix4& viewProjection, int width,
                                                              int height, const Ogre::AxisAlignedBox& object,
                                                              const Ogre::Vector3& direction, const Ogre::Plane& wall,
                                                              Ogre::Real margin)
{
    if (width <= 0 || height <= 0 || !object.isFinite() || object.isNull() || !std::isfinite(margin))
        return std::nullopt;
    const Ogre::Real across = wall.normal.dotProduct(direction);
    if (!(std::abs(across) > 1e-6f) || !std::isfinite(across))
        return std::nullopt;
    // Two directions within the wall, for the margin.
    Ogre::Vector3 u = wall.normal.perpendicular();
    u.normalise();
    Ogre::Vector3 v = wall.normal.crossProduct(u);
    v.normalise();
    const std::array<Ogre::Vector3, 4> spread{(u + v) * margin, (u - v) * margin, (v - u) * margin, -(u + v) * margin};
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const Ogre::Vector3& corner : object.getAllCorners()) {
        // Along the light from the corner to the wall (either way: a
        // corner behind the wall lands on it too).
        const Ogre::Real t = -(wall.normal.dotProduct(corner) + wall.d) / across;
        const Ogre::Vector3 landed = corner + direction * t;
        for (const Ogre::Vector3& offset : spread) {
            const Ogre::Vector4 clip = viewProjection * Ogre::Vector4(landed + offset, 1.0f);
            if (!(clip.w > 1e-6f))
                return std::nullopt;
            const double x = (double(clip.x) / clip.w + 1.0) * 0.5 * width;
            const double y = (1.0 - double(clip.y) / clip.w) * 0.5 * height;
            if (!std::isfinite(x) || !std::isfinite(y))
                return std::nullopt;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    const auto cut = [](double value, int size) { return long(std::clamp(value, 0.0, double(size))); };
    const long left = cut(std::floor(minX) - 1.0, width);
    const long right = cut(std::ceil(maxX) + 1.0, width);
    const long top = cut(std::floor(minY) - 1.0, height);
    const long bottom = cut(std::ceil(maxY) + 1.0, height);
    if (left >= right || top >= bottom)
        return Ogre::Rect(0, 0, 0, 0);
    return Ogre::Rect(left, top, right, bottom);
}

std::optional<Ogre::Rect> GX3ShadowUnit3D::shadowBoundsIn(Ogre::Viewport* viewport, Ogre::SceneManager* scene) const
{
    // Only the wall behind the object: the floor under it is seen nearly
    // edge on, and its shadow is left to the whole passes.
    if (m_type != 0 || !viewport || !scene || !m_entWall || !m_shadowLight || !m_objectUnit
        || !m_entWall->isVisible())
        return std::nullopt;
    Ogre::Camera* camera = viewport->getCamera();
    Ogre::SceneNode* wallNode = m_entWall->getParentSceneNode();
    if (!camera || !wallNode)
        return std::nullopt;
    // The wall's coverage is read from the first shadow texture: the
    // wall light's while no other light casts a shadow.
    for (const auto& [name, object] : scene->getMovableObjects("Light")) {
        const auto* light = static_cast<const Ogre::Light*>(object);
        if (light != m_shadowLight && light->isVisible() && light->getCastShadows())
            return std::nullopt;
    }
    const Ogre::ShadowTextureConfigList& textures = scene->getShadowTextureConfigList();
    if (textures.empty() || textures.front().width == 0 || textures.front().height == 0)
        return std::nullopt;
    // The shadow texture spans at most the wall (its camera fits the part
    // of the wall in view): two of its texels, the most by which its
    // coverage passes the object's outline, are at most this long.
    wallNode->_update(true, false);
    const Ogre::AxisAlignedBox wallBox = m_entWall->getWorldBoundingBox(true);
    if (!wallBox.isFinite() || wallBox.isNull())
        return std::nullopt;
    const Ogre::Real texels = Ogre::Real(std::min(textures.front().width, textures.front().height));
    const Ogre::Real margin = 2.0f * wallBox.getSize().length() / texels;
    const Ogre::Plane wall(wallNode->_getDerivedOrientation() * Ogre::Vector3::UNIT_Z,
                           wallNode->_getDerivedPosition());
    // The object's box as it stands now: its node's own box is brought up
    // to date only when the engine next updates the scene.
    Ogre::Entity* object = m_objectUnit->object();
    Ogre::SceneNode* objectNode = object ? object->getParentSceneNode() : nullptr;
    if (!objectNode)
        return std::nullopt;
    objectNode->_update(true, false);
    const Ogre::AxisAlignedBox objectBox = object->getWorldBoundingBox(true);
    const Ogre::Matrix4 viewProjection = camera->getProjectionMatrix() * camera->getViewMatrix();
    // The light's way as the wall was placed for this frame (the engine
    // derives the light's own only when it next updates the scene).
    return shadowPixelBounds(viewProjection, viewport->getActualWidth(), viewport->getActualHeight(),
                             objectBox, wallLightDirection(m_type, m_lightPosition), wall, margin);
}

void GX3ShadowUnit3D::updateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene)
{
    GXBlurCompositorListener* listener = GXBlurCompositorListener::sharedBlurCompositorListener();
    listener->clearShadowBounds();
    if (!m_showShadow || !m_shadowLight)
        return;
    if (auto* ours = dynamic_cast<CGXSceneManager*>(scene))
        ours->movableObjectMoved(m_shadowLight);
    try {
        if (const std::optional<Ogre::Rect> bounds = shadowBoundsIn(viewport, scene))
            listener->setShadowBounds(*bounds, viewport->getActualWidth(), viewport->getActualHeight());
    } catch (const Ogre::Exception&) {
        // Without bounds the passes cover the whole picture.
    }
}

void GX3ShadowUnit3D::endUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager*)
{
    if (!m_viewport)
        return;
    try {
        if (compositorOf(m_viewport, blurCompositor))
            enableCompositor(viewport, blurCompositor, false);
    } catch (const std::exception&) {
    }
}

QVariantMap GX3ShadowUnit3D::serialize() const
{
    QVariantMap dict = GX3Unit::serialize();
    dict.insert(key_showShadow, m_showShadow);
    dict.insert(key_color, ColorAdditions::archiveWithColor(m_color));
    dict.insert(key_blur, QVariant(m_blur));
    dict.insert(key_attenuation, QVariant(m_attenuation));
    dict.insert(key_position, GeometryStrings::stringFromPoint(m_lightPosition));
    dict.insert(key_type, m_type);
    return dict;
}

bool GX3ShadowUnit3D::deserialize(const QVariantMap& dict, double buildVersion)
{
    if (!GX3Unit::deserialize(dict, buildVersion))
        return false;
    bool ok = false;
    if (dict.contains(key_showShadow))
        setShowShadow(dict.value(key_showShadow).toBool());
    if (const auto c = GX3Unit3DArchive::colorOf(dict.value(key_color)))
        setColor(*c);
    if (const float v = dict.value(key_blur).toFloat(&ok); ok)
        setBlur(v);
    if (const float v = dict.value(key_attenuation).toFloat(&ok); ok)
        setAttenuation(v);
    if (dict.value(key_position).typeId() == QMetaType::QString)
        setLightPosition(GeometryStrings::pointFromString(dict.value(key_position).toString()));
    if (const qint32 v = dict.value(key_type).toInt(&ok); ok)
        setType(v);
    return true;
}
