/*
 * Turns a light and the viewer's camera into the place, orientation, clip distances and projection
 * of the camera that renders the light's shadow texture. Spot and point lights are settled
 * directly from the light's position, while a directional light first gets a provisional placement
 * and is then fitted to the wall. That fit runs in a fixed order: cut the wall to what the viewer
 * sees, find the casters, measure depths in the provisional view, move the camera, then size its
 * window from the new view. The caster material and face culling are set on the scene manager
 * along the way, so each light overwrites what the previous one chose.
 */
#include "Sources/Ogre/Renderer/CShadowCameraSetup.h"

#include "Sources/Ogre/Renderer/CGXSceneManager.h"

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreLight.h>
#include <OgreSceneNode.h>
#include <OgreViewport.h>

#include <clipper.hpp>

#include <array>
#include <cmath>
#include <limits>

namespace {

// Clipper works on integers: 10^7 units per model unit keeps sub-micron
// precision over the whole range a wall can have.
constexpr double kShadowClipperScale = 1.0e7;

// The engine's texture cameras may hang on a scene node or stand alone; the
// place goes wherever the camera's derived place comes from.
void placeCamera(Ogre::Camera* camera, const Ogre::Vector3& position, const Ogre::Quaternion& orientation)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // The position and orientation become the node's own, so they are world values as long as the
    // node's parents add no transform. The camera's local place is cleared so that nothing is
    // added on top, and the update refreshes the derived transform at once because
    // setupDirectional reads the view matrix right after placing.
    if (Ogre::SceneNode* node = camera->getParentSceneNode()) {
        camera->setPosition(Ogre::Vector3::ZERO);
        camera->setOrientation(Ogre::Quaternion::IDENTITY);
        node->setPosition(position);
        node->setOrientation(orientation);
        node->_update(true, false);
    } else {
        camera->setPosition(position);
        camera->setOrientation(orientation);
    }
#pragma GCC diagnostic pop
}

// Applies the matrix with w = 1 and divides by the resulting w. The affine view and wall matrices
// passed in here leave w at 1; a w of zero skips the division.
Ogre::Vector3 transformPoint(const Ogre::Matrix4& matrix, const Ogre::Vector3& point)
{
    const Ogre::Vector4 result = matrix * Ogre::Vector4(point.x, point.y, point.z, 1.0);
    const Ogre::Real w = result.w != 0 ? result.w : 1.0;
    return Ogre::Vector3(result.x / w, result.y / w, result.z / w);
}

// The depth is the signed z in view space. The camera looks down its negative z, so a larger value
// is nearer: -5 lies in front of -15.
double viewDepth(const Ogre::Matrix4& view, const Ogre::Vector3& point)
{
    const Ogre::Vector4 result = view * Ogre::Vector4(point.x, point.y, point.z, 1.0);
    return result.w != 0 ? double(result.z) / double(result.w) : double(result.z);
}

// The ray from the near plane through the point (x, y) of the view
// (fractions from the top left) of the projection and view `unproject`
// undoes, as the engine's cameras make their viewport rays.
Ogre::Ray rayThrough(const Ogre::Matrix4& unproject, Ogre::Real x, Ogre::Real y)
{
    // Fractions 0 to 1 become clip coordinates -1 to 1, with y flipped because it runs downwards
    // in the view: (0, 0) gives (-1, 1) and (0.5, 0.5) gives (0, 0).
    const Ogre::Real nx = 2.0f * x - 1.0f;
    const Ogre::Real ny = 1.0f - 2.0f * y;
    const Ogre::Vector3 nearPoint = unproject * Ogre::Vector3(nx, ny, -1.0f);
    // The second point is taken at middle depth, not on the far plane, which unprojects to
    // infinity when the projection has an infinite far distance.
    const Ogre::Vector3 midPoint = unproject * Ogre::Vector3(nx, ny, 0.0f);
    Ogre::Vector3 direction = midPoint - nearPoint;
    direction.normalise();
    return Ogre::Ray(nearPoint, direction);
}

} // namespace

// Expects z at unit length, as the parallel test compares the dot product with 1.
Ogre::Quaternion CShadowCameraSetup::orientationFromAxis(const Ogre::Vector3& z)
{
    Ogre::Vector3 up = Ogre::Vector3::UNIT_Y;
    // With z = (0, 1, 0) the cross product with unit Y would be zero and leave no x axis, so unit
    // Z stands in.
    if (std::abs(up.dotProduct(z)) >= 1.0)
        up = Ogre::Vector3::UNIT_Z;
    // The two cross products give a right-handed set, which a rotation needs: z = (0, 0, 1) yields
    // x = (-1, 0, 0) and y = (0, -1, 0).
    Ogre::Vector3 x = z.crossProduct(up);
    x.normalise();
    Ogre::Vector3 y = z.crossProduct(x);
    y.normalise();
    Ogre::Quaternion orientation;
    orientation.FromAxes(x, y, z);
    return orientation;
}

// The near distance stays above zero even for a flat extent, and the far distance leaves room for
// the one unit the camera stands back. An extent of 11 gives 0.011 and 13; an extent of 0 gives
// 0.001 and 2.
CShadowCameraSetup::ClipDistances CShadowCameraSetup::clipDistancesForDepthExtent(Ogre::Real extent)
{
    return {extent < 0.001 ? Ogre::Real(0.001) : Ogre::Real(0.001 * extent), extent + 2};
}

// Scales with the light's distance from the origin: a light at (0, 0, 10) gets 41.
// CGXSceneManager::_findVisibleObjects sets 100 instead when it searches for casters through a
// perspective camera.
Ogre::Real CShadowCameraSetup::farClipDistanceForLightAt(const Ogre::Vector3& position)
{
    return Ogre::Real(double(position.length()) * 4.1);
}

// Leaves the texture camera untouched when the scene manager is of another type or the light or
// camera is null. The viewer's camera and viewport matter to directional lights alone, and the
// iteration to point lights.
void CShadowCameraSetup::getShadowCamera(const Ogre::SceneManager* sceneManager, const Ogre::Camera* camera,
                                         const Ogre::Viewport* viewport, const Ogre::Light* light,
                                         Ogre::Camera* textureCamera, size_t iteration) const
{
    auto* manager = dynamic_cast<CGXSceneManager*>(const_cast<Ogre::SceneManager*>(sceneManager));
    if (!manager || !light || !textureCamera)
        return;
    // Custom matrices would override the position and projection set below, so they are switched
    // off first.
    textureCamera->setCustomViewMatrix(false);
    textureCamera->setCustomProjectionMatrix(false);

    if (light->getType() == Ogre::Light::LT_DIRECTIONAL) {
        setupDirectional(manager, camera, viewport, light, textureCamera);
        return;
    }

    textureCamera->setProjectionType(Ogre::PT_PERSPECTIVE);
    const Ogre::Vector3 position = light->getDerivedPosition();
    Ogre::Vector3 z;
    if (light->getType() == Ogre::Light::LT_SPOTLIGHT) {
        // The camera at the light looks towards the scene's origin.
        z = position;
        // The camera looks along -z, so the light's own position serves as the axis: from (0, 0,
        // 10) it looks towards -Z, whatever the spotlight's direction.
        z.normalise();
    } else {
        // A point light is rendered in two iterations that face opposite ways, the first along -Z
        // and the second along +Z.
        z = iteration == 0 ? Ogre::Vector3::UNIT_Z : Ogre::Vector3::NEGATIVE_UNIT_Z;
    }
    manager->setShadowCasterRenderBackFaces(false);
    if (const Ogre::MaterialPtr& caster = manager->spotCasterMaterial())
        manager->setShadowTextureCasterMaterial(caster);
    placeCamera(textureCamera, position, orientationFromAxis(z));
    textureCamera->setAspectRatio(1.0);
    textureCamera->setNearClipDistance(0.01);
    textureCamera->setFarClipDistance(farClipDistanceForLightAt(position));
}

// The caller has already checked the manager's type, which the static cast relies on.
void CShadowCameraSetup::setupDirectional(Ogre::SceneManager* sceneManager, const Ogre::Camera* camera,
                                          const Ogre::Viewport* viewport, const Ogre::Light* light,
                                          Ogre::Camera* textureCamera) const
{
    auto* manager = static_cast<CGXSceneManager*>(sceneManager);
    // These distances are provisional: they hold when there is no wall to fit, and during the
    // caster search further down.
    textureCamera->setFarClipDistance(300);
    textureCamera->setNearClipDistance(0.0001);
    Ogre::Vector3 z = -light->getDerivedDirection();
    z.normalise();
    // The link is cleared before the frustum's camera is destroyed, so the texture camera never
    // points to a deleted object.
    if (auto* frustum = dynamic_cast<Ogre::Camera*>(textureCamera->getCullingFrustum())) {
        textureCamera->setCullingFrustum(nullptr);
        manager->destroyCamera(frustum->getName());
    }
    manager->setShadowCasterRenderBackFaces(false);
    if (const Ogre::MaterialPtr& caster = manager->directionalCasterMaterial())
        manager->setShadowTextureCasterMaterial(caster);
    placeCamera(textureCamera, light->getDerivedPosition(), orientationFromAxis(z));
    textureCamera->setProjectionType(Ogre::PT_ORTHOGRAPHIC);
    textureCamera->setFOVy(Ogre::Radian(Ogre::Math::HALF_PI));

    // Without a wall there is nothing to fit: the camera keeps the place
    // and projection set above.
    if (!manager->hasEntity("WallEntity"))
        return;
    Ogre::Entity* wall = manager->getEntity("WallEntity");
    Ogre::SceneNode* wallNode = wall->getParentSceneNode();
    if (!wallNode)
        return;

    const Ogre::AxisAlignedBox wallBox = wall->getBoundingBox();
    Ogre::Vector3 rMin(std::min(wallBox.getMinimum().x, wallBox.getMaximum().x),
                       std::min(wallBox.getMinimum().y, wallBox.getMaximum().y), 0);
    Ogre::Vector3 rMax(std::max(wallBox.getMinimum().x, wallBox.getMaximum().x),
                       std::max(wallBox.getMinimum().y, wallBox.getMaximum().y), 0);
    Ogre::Matrix4 wallTransform;
    // Built from the node's own values, not its derived ones, so the wall's node is taken to sit
    // in world space. The plane below rests on the same assumption.
    wallTransform.makeTransform(wallNode->getPosition(), wallNode->getScale(), wallNode->getOrientation());
    const Ogre::Matrix4 wallInverse = wallTransform.inverse();
    // A copy taken at the provisional place. Depths and the centre are measured in it, and its
    // inverse leads back to the world, so it must not be refreshed when the camera moves.
    const Ogre::Matrix4 view = textureCamera->getViewMatrix();
    const Ogre::Plane wallPlane(wallNode->getOrientation() * Ogre::Vector3::UNIT_Z, wallNode->getPosition());

    // The part of the wall the viewer sees: the wall rectangle cut by the
    // quadrilateral where the main viewport's corner rays meet the wall.
    if (camera && viewport) {
        // A part of a larger picture fits the wall the whole picture sees:
        // the corners of that picture's view.
        const std::optional<Ogre::Matrix4>& whole = manager->shadowFitProjection();
        const Ogre::Matrix4 unproject =
            whole ? (*whole * camera->getViewMatrix(true)).inverse() : Ogre::Matrix4::IDENTITY;
        const Ogre::Real left = whole ? 0 : viewport->getLeft(), top = whole ? 0 : viewport->getTop();
        const Ogre::Real width = whole ? 1 : viewport->getWidth(), height = whole ? 1 : viewport->getHeight();
        // The corners go round the view in order, so that the points on the wall form a
        // quadrilateral that does not cross itself.
        const std::array<std::pair<Ogre::Real, Ogre::Real>, 4> corners{
            {{left, top}, {left + width, top}, {left + width, top + height}, {left, top + height}}};
        ClipperLib::Path quad;
        bool allHit = true;
        for (const auto& [x, y] : corners) {
            const Ogre::Ray ray = whole ? rayThrough(unproject, x, y) : camera->getCameraToViewportRay(x, y);
            const std::pair<bool, Ogre::Real> hit = ray.intersects(wallPlane);
            // A corner ray can run parallel to the wall or away from it. The quadrilateral is then
            // unusable and the whole wall rectangle stays in force.
            if (!hit.first) {
                allHit = false;
                break;
            }
            // The plane passes through the node's origin, so a hit has z near 0 in wall space and
            // x and y suffice. A local x of 1.25 becomes the integer 12500000.
            const Ogre::Vector3 local = transformPoint(wallInverse, ray.getPoint(hit.second));
            quad.push_back({ClipperLib::cInt(double(local.x) * kShadowClipperScale),
                            ClipperLib::cInt(double(local.y) * kShadowClipperScale)});
        }
        if (allHit) {
            const ClipperLib::Path rectangle{
                {ClipperLib::cInt(double(rMin.x) * kShadowClipperScale), ClipperLib::cInt(double(rMin.y) * kShadowClipperScale)},
                {ClipperLib::cInt(double(rMax.x) * kShadowClipperScale), ClipperLib::cInt(double(rMin.y) * kShadowClipperScale)},
                {ClipperLib::cInt(double(rMax.x) * kShadowClipperScale), ClipperLib::cInt(double(rMax.y) * kShadowClipperScale)},
                {ClipperLib::cInt(double(rMin.x) * kShadowClipperScale), ClipperLib::cInt(double(rMax.y) * kShadowClipperScale)}};
            ClipperLib::Clipper clipper;
            ClipperLib::Paths result;
            clipper.AddPath(rectangle, ClipperLib::ptSubject, true);
            clipper.AddPath(quad, ClipperLib::ptClip, true);
            // Even-odd filling makes the result independent of whether the quadrilateral runs
            // clockwise or counter-clockwise. An empty result, with the wall out of view, also
            // keeps the whole wall.
            if (clipper.Execute(ClipperLib::ctIntersection, result, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd)
                && !result.empty()) {
                double minX = std::numeric_limits<double>::max(), minY = minX;
                double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
                for (std::size_t index = 0; index < std::min<std::size_t>(result.size(), 2); ++index) {
                    for (const ClipperLib::IntPoint& point : result[index]) {
                        minX = std::min(minX, double(point.X));
                        minY = std::min(minY, double(point.Y));
                        maxX = std::max(maxX, double(point.X));
                        maxY = std::max(maxY, double(point.Y));
                    }
                }
                if (minX <= maxX && minY <= maxY) {
                    // The bounds of the cut replace the wall's: a wall from -10 to 10 in x, seen
                    // from -3 to 15, is narrowed to -3 to 10.
                    rMin = Ogre::Vector3(Ogre::Real(minX / kShadowClipperScale), Ogre::Real(minY / kShadowClipperScale), 0);
                    rMax = Ogre::Vector3(Ogre::Real(maxX / kShadowClipperScale), Ogre::Real(maxY / kShadowClipperScale), 0);
                }
            }
        }
    }

    // The casters: the layer's object as the texture camera sees it.
    Ogre::VisibleObjectsBoundsInfo casters;
    casters.reset();
    try {
        if (Ogre::SceneNode* node = manager->mainObjectNode())
            node->_findVisibleObjects(textureCamera, manager->getRenderQueue(), &casters, true,
                                      manager->getDisplaySceneNodes(), true);
    } catch (const Ogre::Exception&) {
        // A failed search may leave partial bounds; after the reset the box is null and merging it
        // below changes nothing, so the fit uses the wall alone.
        casters.reset();
    }
    Ogre::AxisAlignedBox box = wallBox;
    box.transform(wallTransform);
    box.merge(casters.aabb);

    textureCamera->setOrthoWindow(1, 1);
    const Ogre::Vector3 cMin = box.getMinimum(), cMax = box.getMaximum();
    // The entries are the ends of two diagonals of the world box, pairwise. Depths of -5, -15, -7
    // and -13 span 10 and 6, so the extent is 1.1 times 10, or 11.
    const std::array<double, 4> depths{viewDepth(view, cMin), viewDepth(view, cMax),
                                       viewDepth(view, Ogre::Vector3(cMax.x, cMin.y, cMin.z)),
                                       viewDepth(view, Ogre::Vector3(cMin.x, cMax.y, cMax.z))};
    const Ogre::Real extent =
        Ogre::Real(1.1 * std::max(std::abs(depths[0] - depths[1]), std::abs(depths[2] - depths[3])));
    const ClipDistances clip = clipDistancesForDepthExtent(extent);
    textureCamera->setNearClipDistance(clip.nearDistance);
    textureCamera->setFarClipDistance(clip.farDistance);

    // The camera stands one unit in front of the nearest corner, over the
    // centre of the visible wall.
    const Ogre::Vector3 centreLocal((rMin.x + rMax.x) / 2, (rMin.y + rMax.y) / 2, wallBox.getMinimum().z);
    Ogre::Vector3 centreView = transformPoint(view, transformPoint(wallTransform, centreLocal));
    // Only z is replaced, which slides the camera along its view axis and keeps it over the
    // centre. With a nearest depth of -5 it stands at -4, and a corner at -15 is 11 away, within
    // the far distance of 13.
    centreView.z = Ogre::Real(*std::max_element(depths.begin(), depths.end()) + 1.0);
    const Ogre::Vector3 position = transformPoint(view.inverse(), centreView);
    // The orientation is the same as at the first placement, so the depth differences measured
    // there still hold.
    placeCamera(textureCamera, position, orientationFromAxis(z));

    // Read again because the camera has moved; the copy in view belongs to the old place.
    const Ogre::Matrix4 toView = textureCamera->getViewMatrix() * wallTransform;
    const Ogre::Real minZ = wallBox.getMinimum().z, maxZ = wallBox.getMaximum().z;
    const std::array<Ogre::Vector3, 4> points{
        transformPoint(toView, Ogre::Vector3(rMin.x, rMin.y, minZ)),
        transformPoint(toView, Ogre::Vector3(rMin.x, rMax.y, minZ)),
        transformPoint(toView, Ogre::Vector3(rMax.x, rMax.y, minZ)),
        transformPoint(toView, Ogre::Vector3(rMax.x, rMin.y, maxZ))};
    Ogre::Real lowX = points[0].x, highX = lowX, lowY = points[0].y, highY = lowY;
    for (const Ogre::Vector3& point : points) {
        lowX = std::min(lowX, point.x);
        highX = std::max(highX, point.x);
        lowY = std::min(lowY, point.y);
        highY = std::max(highY, point.y);
    }
    // The window is centred on the camera's axis, which is why the camera was put over the middle
    // of the visible wall and the size alone is enough. The lower limit keeps the projection from
    // dividing by zero when the wall is seen edge-on.
    textureCamera->setOrthoWindow(std::max<Ogre::Real>(highX - lowX, 1e-6), std::max<Ogre::Real>(highY - lowY, 1e-6));
}
