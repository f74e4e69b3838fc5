#include "Sources/Core3/Style3D/GX3Sphere3DControl.h"

#include "Sources/Ogre/Core/CPickHelper.h"
#include "Sources/Ogre/Core/GX3CoreUtils.h"
#include "Sources/Ogre/Core/ZNOgreLock.h"
#include "Sources/Ogre/Procedural/ProceduralPlaneGenerator.h"
#include "Sources/Ogre/Procedural/ProceduralTorusGenerator.h"

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreMath.h>
#include <OgreMeshManager.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

const char* const GX3Sphere3DControl::kRingMeshName = "Sphere3DControl_Ring.mesh";
const char* const GX3Sphere3DControl::kSquareMeshName = "Sphere3DControl_Square.mesh";

namespace {

// Both meshes are 10.8 across; the node's scale brings that to the gizmo's
// size.
constexpr Ogre::Real kMeshDiameter = 10.8f;

struct RingNames
{
    const char* entity;
    const char* node;
    const char* material;
};
constexpr std::array<RingNames, 3> kRings{{
    {"Sphere3DControl_RingX_", "Sphere3DControl_RingXNode_", "sphere3dcontrol/ring_x"},
    {"Sphere3DControl_RingY_", "Sphere3DControl_RingYNode_", "sphere3dcontrol/ring_y"},
    {"Sphere3DControl_RingZ_", "Sphere3DControl_RingZNode_", "sphere3dcontrol/ring_z"},
}};

// The mesh is shared by every gizmo of the process and made by the first.
const char* sharedMesh(GX3Sphere3DControl::ControlShape shape)
{
    Ogre::MeshManager& meshes = Ogre::MeshManager::getSingleton();
    const char* name = nullptr;
    if (shape == GX3Sphere3DControl::SHAPE_RING)
        name = GX3Sphere3DControl::kRingMeshName;
    else if (shape == GX3Sphere3DControl::SHAPE_SQUARE)
        name = GX3Sphere3DControl::kSquareMeshName;
    if (!name || meshes.resourceExists(name, Ogre::RGN_AUTODETECT))
        return name;
    if (shape == GX3Sphere3DControl::SHAPE_RING) {
        Procedural::TorusGenerator()
            .setRadius(5.0f)
            .setSectionRadius(0.4f)
            .setNumSegSection(8)
            .setNumSegCircle(64)
            .realizeMesh(name, Ogre::RGN_DEFAULT);
    } else {
        // One plate seen from both sides.
        Procedural::TriangleBuffer buffer;
        for (const Ogre::Vector3& normal : {Ogre::Vector3::UNIT_Y, Ogre::Vector3::NEGATIVE_UNIT_Y}) {
            Procedural::PlaneGenerator()
                .setSizeX(kMeshDiameter)
                .setSizeY(kMeshDiameter)
                .setNumSegX(1)
                .setNumSegY(1)
                .setNormal(normal)
                .addToTriangleBuffer(buffer);
        }
        buffer.transformToMesh(name, Ogre::RGN_DEFAULT);
    }
    return name;
}

} // namespace

GX3Sphere3DControl::GX3Sphere3DControl(Ogre::Camera* camera, ControlShape shape)
    : mCamera(camera)
{
    if (!camera)
        throw std::invalid_argument("Camera must not be NULL.");
    Ogre::SceneNode* parent = camera->getParentSceneNode();
    if (!parent)
        throw std::invalid_argument("Camera must be attached to a scene node.");
    ZNOgreLock::Locker locker;
    Ogre::SceneManager* scene = camera->getSceneManager();
    mPicker = CPickHelper::create(scene);
    mName = GX3CoreUtils::stringWithUUID().toStdString();

    // Another shape value has no mesh: the gizmo then shows nothing.
    const char* mesh = sharedMesh(shape);
    if (!mesh)
        return;
    Ogre::Entity** entities[] = {&mRingX, &mRingY, &mRingZ};
    for (std::size_t i = 0; i < kRings.size(); ++i) {
        Ogre::Entity* entity = scene->createEntity(kRings[i].entity + mName, mesh);
        Ogre::SceneNode* node = parent->createChildSceneNode(kRings[i].node + mName);
        node->attachObject(entity);
        entity->setMaterialName(kRings[i].material);
        entity->setCastShadows(false);
        *entities[i] = entity;
    }
}

GX3Sphere3DControl::~GX3Sphere3DControl()
{
    // The nodes are destroyed, not only taken off the camera's node: a node
    // merely removed would stay in the scene, under its name, until the scene
    // goes.
    ZNOgreLock::Locker locker;
    Ogre::SceneManager* scene = mCamera->getSceneManager();
    for (Ogre::Entity* entity : {mRingX, mRingY, mRingZ}) {
        if (!entity)
            continue;
        // Destroying the node takes it off its parent as well.
        if (Ogre::SceneNode* node = entity->getParentSceneNode())
            scene->destroySceneNode(node);
        scene->destroyEntity(entity);
    }
    mPicker.reset();
}

void GX3Sphere3DControl::rotate(Ring ring, Ogre::Radian angle)
{
    Ogre::Vector3 axis;
    switch (ring) {
    case RING_X:
        axis = Ogre::Vector3::UNIT_X;
        break;
    case RING_Y:
        axis = Ogre::Vector3::UNIT_Y;
        break;
    case RING_Z:
        axis = Ogre::Vector3::UNIT_Z;
        break;
    default:
        return;
    }
    mTurn = mTurn * Ogre::Quaternion(angle, axis);
    update();
}

void GX3Sphere3DControl::update()
{
    const double fieldOfView = mCamera->getFOVy().valueRadians();
    const double nearDistance = mCamera->getNearClipDistance();
    const double aspect = mCamera->getAspectRatio();
    const double height = 2.0 * nearDistance * std::tan(fieldOfView / 2.0);
    const double width = aspect * height;
    const double size = mSizeFraction * std::min(height, width);

    // Anchors in reading order: top row first, left to right.
    const int column = mPlacement % 3;
    const int row = mPlacement / 3;
    const double x = column == 0 ? size / 2 - width / 2 : column == 1 ? 0.0 : width / 2 - size / 2;
    const double y = row == 0 ? height / 2 - size / 2 : row == 1 ? 0.0 : size / 2 - height / 2;

    // The camera sits at its node's origin looking down −z (the engine keeps
    // a camera's own placement on its node), so camera space is the node's
    // space and the rings, children of that node, follow the camera.
    const Ogre::Vector3 position(Ogre::Real(x), Ogre::Real(y), Ogre::Real(-nearDistance - size / 2));
    const Ogre::Quaternion base[] = {
        Ogre::Quaternion(Ogre::Radian(Ogre::Math::HALF_PI), Ogre::Vector3::UNIT_Z),
        Ogre::Quaternion::IDENTITY,
        Ogre::Quaternion(Ogre::Radian(Ogre::Math::HALF_PI), Ogre::Vector3::UNIT_X),
    };
    const Ogre::Real scale = Ogre::Real(size) / kMeshDiameter;
    Ogre::Entity* entities[] = {mRingX, mRingY, mRingZ};
    for (std::size_t i = 0; i < 3; ++i) {
        Ogre::Entity* entity = entities[i];
        if (!entity)
            continue;
        Ogre::SceneNode* node = entity->getParentSceneNode();
        node->setScale(scale, scale, scale);
        node->setOrientation(mTurn * base[i]);
        node->setPosition(position);
        entity->setVisible(mVisible);
    }
}

GX3Sphere3DControl::Ring GX3Sphere3DControl::pickRing(const Ogre::Ray&) const
{
    return RING_NONE;
}
