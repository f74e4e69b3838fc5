/*
 * Keeps a camera's pose, lens and projection settings as plain values that can be edited before an
 * engine camera exists, and copies them to an Ogre camera and node in beginUpdateViewport. A
 * setter normally stores its value and marks the cache stale; the next beginUpdateViewport writes
 * the values to the engine objects and marks the cache valid. The projection type is the
 * exception, applied at once when a camera exists. Turning and moving work on the stored pose,
 * while setLookAt lets the node compute it and reads it back. Matrices and pick rays need the
 * engine camera, so they give fixed fallbacks until a scene has been supplied.
 */
#include "Sources/Core3/GX3CameraUnit3D.h"

#include "Sources/Ogre/Core/GX3CoreUtils.h"
#include "Sources/Ogre/Core/ZNOgreLock.h"
#include "Sources/Ogre/Core/ZNUtilities.h"

#include <OgreCamera.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include <QVariantList>

#include <array>
#include <optional>

namespace {

// All or nothing: the value must be a list of exactly N items that each convert to float. A list
// of two or four numbers read with N = 3 gives nullopt, so a caller never sees a half-filled
// vector.
template <std::size_t N>
std::optional<std::array<float, N>> numbersOf(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList list = value.toList();
    if (list.size() != qsizetype(N))
        return std::nullopt;
    std::array<float, N> numbers{};
    for (std::size_t i = 0; i < N; ++i) {
        bool ok = false;
        numbers[i] = list[qsizetype(i)].toFloat(&ok);
        if (!ok)
            return std::nullopt;
    }
    return numbers;
}

QVariantList floats(std::initializer_list<float> values)
{
    QVariantList list;
    for (float v : values)
        list.append(QVariant(v));
    return list;
}

} // namespace

GX3CameraUnit3D::GX3CameraUnit3D(QObject* parent)
    : GX3Unit(parent)
{
}

// The engine camera and its node belong to the style's scene, which goes
// away with the style.
GX3CameraUnit3D::~GX3CameraUnit3D() = default;

void GX3CameraUnit3D::setPosition(const Ogre::Vector3& position)
{
    m_position = position;
    emit positionChanged();
    setCacheInvalidate();
}

void GX3CameraUnit3D::setOrientation(const Ogre::Quaternion& orientation)
{
    m_orientation = orientation;
    emit orientationChanged();
    setCacheInvalidate();
}

void GX3CameraUnit3D::setFOVy(float radians)
{
    m_FOVy = radians;
    setCacheInvalidate();
}

void GX3CameraUnit3D::setNearClipDistance(double distance)
{
    m_nearClipDistance = distance;
    setCacheInvalidate();
}

void GX3CameraUnit3D::setFarClipDistance(double distance)
{
    m_farClipDistance = distance;
    setCacheInvalidate();
}

void GX3CameraUnit3D::setFocalLength(double length)
{
    m_focalLength = length;
    setCacheInvalidate();
}

void GX3CameraUnit3D::setFixedYaw(bool fixed, const Ogre::Vector3& axis)
{
    m_yawFixed = fixed;
    m_fixedYawAxis = axis;
    setCacheInvalidate();
}

// Without an engine camera just the flag is kept. beginUpdateViewport calls this again right after
// it creates one, and that is when the stored flag takes effect.
void GX3CameraUnit3D::setParallelProjection(bool parallel)
{
    m_parallelProjection = parallel;
    if (!m_camera)
        return;
    applyProjection();
    setCacheInvalidate();
}

void GX3CameraUnit3D::applyProjection()
{
    // beginUpdateViewport already holds this lock when it gets here through setParallelProjection,
    // so the lock has to allow nested locking by one thread.
    ZNOgreLock::Locker locker;
    if (m_parallelProjection) {
        const double distance = m_cameraNode ? m_cameraNode->getPosition().length() : m_position.length();
        // The orthographic window grows with the distance from the origin, so moving away still
        // shows more. At distance 10 with m_FOVy 0.5 the height is 5, and an aspect ratio of 2
        // makes the width 10.
        const double height = distance * double(m_FOVy);
        const double width = height * m_aspectRatio;
        m_camera->setProjectionType(Ogre::PT_ORTHOGRAPHIC);
        m_camera->setOrthoWindow(float(width), float(height));
    } else {
        m_camera->setProjectionType(Ogre::PT_PERSPECTIVE);
        m_camera->setFOVy(Ogre::Radian(m_FOVy));
    }
}

void GX3CameraUnit3D::setLookAt(const Ogre::Vector3& point)
{
    if (m_cameraNode) {
        ZNOgreLock::Locker locker;
        m_cameraNode->lookAt(point, Ogre::Node::TS_WORLD);
        // The node's result is read back because beginUpdateViewport writes m_orientation to the
        // node; without this the next update would undo the turn.
        m_orientation = m_cameraNode->getOrientation();
        emit orientationChanged();
    }
    setCacheInvalidate();
}

void GX3CameraUnit3D::rotate(const Ogre::Quaternion& q)
{
    // A quaternion that is not of unit length would scale the orientation, and the error would
    // build up over many turns. The turn is multiplied from the left, so its axis is taken in the
    // parent's space; yaw and pitch therefore rotate their local axes by m_orientation first.
    Ogre::Quaternion turn = q;
    turn.normalise();
    setOrientation(turn * m_orientation);
}

void GX3CameraUnit3D::yaw(float radians)
{
    const Ogre::Vector3 axis = m_yawFixed ? m_fixedYawAxis : m_orientation * Ogre::Vector3::UNIT_Y;
    rotate(Ogre::Quaternion(Ogre::Radian(radians), axis));
}

void GX3CameraUnit3D::pitch(float radians)
{
    rotate(Ogre::Quaternion(Ogre::Radian(radians), m_orientation * Ogre::Vector3::UNIT_X));
}

void GX3CameraUnit3D::moveRelative(const Ogre::Vector3& v)
{
    setPosition(m_position + m_orientation * v);
}

void GX3CameraUnit3D::translate(const Ogre::Vector3& t, float yawAngle, float pitchAngle, bool relative)
{
    // The turns come before the move, so a relative translation runs along the axes the camera has
    // after turning.
    yaw(yawAngle);
    pitch(pitchAngle);
    if (relative)
        moveRelative(t);
    else
        setPosition(m_position + t);
}

Ogre::Matrix4 GX3CameraUnit3D::projectionMatrix() const
{
    if (!m_camera)
        return Ogre::Matrix4::ZERO;
    ZNOgreLock::Locker locker;
    return m_camera->getProjectionMatrix();
}

Ogre::Matrix4 GX3CameraUnit3D::viewProjectionMatrix() const
{
    if (!m_camera)
        return Ogre::Matrix4::ZERO;
    ZNOgreLock::Locker locker;
    // Ogre multiplies column vectors from the right, so the view matrix is applied first and the
    // projection second.
    return m_camera->getProjectionMatrix() * m_camera->getViewMatrix();
}

Ogre::Ray GX3CameraUnit3D::pickRay(const QPointF& point, const Ogre::Matrix4& transform) const
{
    if (!m_camera) {
        ZNLogMessage(ZNLogTypeDefault, "Camera is not created");
        return Ogre::Ray(Ogre::Vector3::ZERO, Ogre::Vector3::UNIT_Z);
    }
    ZNOgreLock::Locker locker;
    m_camera->getSceneManager()->setShadowUseInfiniteFarPlane(false);
    // The transform sits left of the projection and so acts on clip coordinates. The combined
    // matrix is installed for this one ray and switched off again, otherwise later renders would
    // use it. The point is in Ogre's viewport coordinates, 0 to 1 on both axes.
    const Ogre::Matrix4 projection = transform * m_camera->getProjectionMatrix();
    m_camera->setCustomProjectionMatrix(true, projection);
    const Ogre::Ray ray = m_camera->getCameraToViewportRay(float(point.x()), float(point.y()));
    m_camera->setCustomProjectionMatrix(false);
    return ray;
}

void GX3CameraUnit3D::beginUpdateViewport(Ogre::Viewport*, Ogre::SceneManager* scene)
{
    ZNOgreLock::Locker locker;
    // A camera belongs to the scene manager that created it and has to be destroyed through that
    // one. A null scene takes this path too, so passing null releases the engine objects.
    if (m_camera && m_camera->getSceneManager() != scene) {
        Ogre::SceneManager* old = m_camera->getSceneManager();
        if (m_cameraNode)
            old->destroySceneNode(m_cameraNode);
        old->destroyCamera(m_camera);
        m_camera = nullptr;
        m_cameraNode = nullptr;
    }
    if (!scene)
        return;
    bool created = false;
    if (!m_camera) {
        // Ogre refuses two cameras of one name in a scene manager, hence the UUID.
        const Ogre::String name = ("Camera_" + GX3CoreUtils::stringWithUUID()).toStdString();
        m_camera = scene->createCamera(name);
        m_camera->setPolygonMode(Ogre::PM_SOLID);
        m_camera->setAutoAspectRatio(false);
        m_cameraNode = scene->getRootSceneNode()->createChildSceneNode();
        m_cameraNode->attachObject(m_camera);
        created = true;
    }
    m_cameraNode->setPosition(m_position);
    m_cameraNode->setOrientation(m_orientation);
    if (!m_parallelProjection)
        m_camera->setFOVy(Ogre::Radian(m_FOVy));
    m_camera->setAspectRatio(float(m_aspectRatio));
    m_camera->setNearClipDistance(float(m_nearClipDistance));
    m_camera->setFarClipDistance(float(m_farClipDistance));
    m_camera->setFocalLength(float(m_focalLength));
    m_cameraNode->setFixedYawAxis(m_yawFixed, m_fixedYawAxis);
    // Comes after the node's position is set, because applyProjection measures the distance from
    // it. It also marks the cache stale, so setCacheValidNoKVO has to follow.
    if (created)
        setParallelProjection(m_parallelProjection);
    setCacheValidNoKVO();
}

QVariantMap GX3CameraUnit3D::serialize() const
{
    QVariantMap dict;
    dict.insert(key_nearClipDistance, QVariant(float(m_nearClipDistance)));
    dict.insert(key_farClipDistance, QVariant(float(m_farClipDistance)));
    dict.insert(key_aspectRatio, QVariant(float(m_aspectRatio)));
    dict.insert(key_yawFixed, QVariant(m_yawFixed));
    dict.insert(key_fixedYawAxis, floats({m_fixedYawAxis.x, m_fixedYawAxis.y, m_fixedYawAxis.z}));
    dict.insert(key_FOVy, QVariant(m_FOVy));
    dict.insert(key_position, floats({m_position.x, m_position.y, m_position.z}));
    // The order is w, x, y, z, which deserialize hands to the quaternion constructor unchanged.
    dict.insert(key_orientation, floats({m_orientation.w, m_orientation.x, m_orientation.y, m_orientation.z}));
    dict.insert(key_parallelProjection, QVariant(m_parallelProjection));
    return dict;
}

bool GX3CameraUnit3D::deserialize(const QVariantMap& dict, double)
{
    bool ok = false;
    if (dict.contains(key_nearClipDistance)) {
        const double v = dict.value(key_nearClipDistance).toDouble(&ok);
        if (ok)
            setNearClipDistance(v);
    }
    if (dict.contains(key_farClipDistance)) {
        const double v = dict.value(key_farClipDistance).toDouble(&ok);
        if (ok)
            setFarClipDistance(v);
    }
    if (dict.contains(key_aspectRatio)) {
        const double v = dict.value(key_aspectRatio).toDouble(&ok);
        if (ok)
            setAspectRatio(v);
    }
    // An axis or position that is missing or malformed keeps the current one.
    Ogre::Vector3 axis = m_fixedYawAxis;
    if (const auto n = numbersOf<3>(dict.value(key_fixedYawAxis)))
        axis = Ogre::Vector3((*n)[0], (*n)[1], (*n)[2]);
    // Unlike the axis, a missing yaw flag does not keep the current one: an invalid QVariant
    // converts to false.
    setFixedYaw(dict.value(key_yawFixed).toBool(), axis);
    if (dict.contains(key_FOVy)) {
        const float v = dict.value(key_FOVy).toFloat(&ok);
        if (ok)
            setFOVy(v);
    }
    if (const auto n = numbersOf<3>(dict.value(key_position)))
        setPosition(Ogre::Vector3((*n)[0], (*n)[1], (*n)[2]));
    // A missing or malformed orientation resets to identity, while a missing position leaves the
    // camera where it is.
    Ogre::Quaternion orientation = Ogre::Quaternion::IDENTITY;
    if (const auto n = numbersOf<4>(dict.value(key_orientation)))
        orientation = Ogre::Quaternion((*n)[0], (*n)[1], (*n)[2], (*n)[3]);
    setOrientation(orientation);
    if (dict.contains(key_parallelProjection))
        setParallelProjection(dict.value(key_parallelProjection).toBool());
    return true;
}
