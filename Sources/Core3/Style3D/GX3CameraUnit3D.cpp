/*
 * Keeps a 3D style's camera settings and passes them to an Ogre camera that exists only while the
 * unit is tied to a scene. Setters hold values to their ranges and store them in the unit;
 * beginUpdateViewport() creates the engine camera when needed and copies the settings over. The
 * projection mode is the exception: it goes straight to an existing camera. Matrices and pick rays
 * come from the engine camera, so they need a begin phase first. Archives pass through the same
 * setters, so bad numbers are held or ignored one by one instead of refusing the whole archive.
 */
#include "Sources/Core3/Style3D/GX3CameraUnit3D.h"

#include "Platform/Foundation/PropertyListValues.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Ogre/Core/GX3CoreUtils.h"
#include "Sources/Ogre/Core/ZNOgreLock.h"
#include "Sources/Ogre/Core/ZNUtilities.h"

#include <OgreCamera.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include <QLoggingCategory>
#include <QVariantList>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace {

void warnHeld(const char* what, double value, double held)
{
    qCWarning(lcEngine3D).noquote()
        << QStringLiteral("camera: %1 %2 is out of range, held at %3").arg(QLatin1String(what)).arg(value).arg(held);
}

void warnKept(const char* what)
{
    qCWarning(lcEngine3D).noquote() << QStringLiteral("camera: %1 is not a finite number, kept as it was")
                                           .arg(QLatin1String(what));
}

// `value` within [low, high] (logged when it had to be moved); `current`
// when it is not a finite number.
template <typename T>
T heldTo(T value, T low, T high, T current, const char* what)
{
    // Tested before the range, because comparisons with NaN are false and it would pass as being
    // in range. With limits 0 and 3 and a current value of 1, an input of 5 gives 3 and NaN gives
    // 1.
    if (!std::isfinite(value)) {
        warnKept(what);
        return current;
    }
    if (value < low || value > high) {
        const T held = std::clamp(value, low, high);
        warnHeld(what, double(value), double(held));
        return held;
    }
    return value;
}

// A number of the archive in the type it is stored as; nothing (logged with
// its key) when the entry is there but holds no number.
template <typename T>
std::optional<T> numberOf(const QVariantMap& dict, const QString& key)
{
    // A missing entry is normal and not logged, unlike one of the wrong kind.
    if (!dict.contains(key))
        return std::nullopt;
    const QVariant value = dict.value(key);
    if (!PropertyListValues::isNumber(value)) {
        qCWarning(lcEngine3D).noquote() << QStringLiteral("camera: \"%1\" holds no number, ignored").arg(key);
        return std::nullopt;
    }
    // Not finite in its stored type: the setter keeps the current value.
    if (const std::optional<T> number = PropertyListValues::finiteNumberAs<T>(value))
        return number;
    // Infinity stands for "a number, but too large for T", so that the setter logs it and keeps
    // its value. As a float 1e39 ends here; as a double it is finite and is held to the range
    // instead.
    return std::numeric_limits<T>::infinity();
}

template <std::size_t N>
std::optional<std::array<float, N>> numbersOf(const QVariantMap& dict, const QString& key)
{
    if (!dict.contains(key))
        return std::nullopt;
    const QVariant value = dict.value(key);
    // An entry that is no list becomes an empty one, so the length test below rejects it along
    // with lists of the wrong length.
    const QVariantList list = value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
    std::array<float, N> numbers{};
    bool ok = list.size() == qsizetype(N);
    for (std::size_t i = 0; ok && i < N; ++i) {
        // One element that is no number rejects the whole list; the loop ends there and nothing of
        // it is returned.
        ok = PropertyListValues::isNumber(list[qsizetype(i)]);
        // Beyond single precision counts as infinite: the setters refuse it.
        numbers[i] = PropertyListValues::finiteNumberAs<float>(list[qsizetype(i)])
                         .value_or(std::numeric_limits<float>::infinity());
    }
    if (!ok) {
        qCWarning(lcEngine3D).noquote()
            << QStringLiteral("camera: \"%1\" holds no list of %2 numbers, ignored").arg(key).arg(N);
        return std::nullopt;
    }
    return numbers;
}

bool cameraPositionIsFinite(const Ogre::Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Each element is stored as a float, the precision numbersOf() reads back.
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
    // The whole position is refused for one bad coordinate. Left to heldTo(), that axis alone
    // would keep its old value and the result would mix two positions.
    if (!cameraPositionIsFinite(position)) {
        warnKept("position");
        return;
    }
    Ogre::Vector3 held = position;
    // All three are finite here, so heldTo() can only limit them, each axis on its own.
    for (int i = 0; i < 3; ++i)
        held[i] = heldTo(position[i], -kMaxCoordinate, kMaxCoordinate, m_position[i], "position coordinate");
    m_position = held;
    emit positionChanged();
    setCacheInvalidate();
}

void GX3CameraUnit3D::setOrientation(const Ogre::Quaternion& orientation)
{
    // In double precision: a tiny but valid quaternion still normalises.
    const double w = orientation.w, x = orientation.x, y = orientation.y, z = orientation.z;
    const double norm = std::sqrt(w * w + x * x + y * y + z * z);
    // Too short to have a direction: dividing by such a length would give noise or infinities.
    // Unlike a bad position, this resets to the identity instead of keeping the current value.
    if (!std::isfinite(norm) || norm < 1.0e-12) {
        qCWarning(lcEngine3D).noquote() << "camera: an orientation of no length or not finite, the identity is used";
        m_orientation = Ogre::Quaternion::IDENTITY;
    } else if (std::abs(norm - 1.0) > 1.0e-6) {
        warnHeld("orientation of length", norm, 1.0);
        // Dividing by the length keeps the turn: (2, 0, 0, 0) has length 2 and becomes (1, 0, 0,
        // 0), the identity.
        m_orientation = Ogre::Quaternion(float(w / norm), float(x / norm), float(y / norm), float(z / norm));
    } else {
        // Already a turn: kept as given, so that it reads back the same.
        m_orientation = orientation;
    }
    emit orientationChanged();
    setCacheInvalidate();
}

void GX3CameraUnit3D::setFOVy(float radians)
{
    m_FOVy = heldTo(radians, kMinFOVy, kMaxFOVy, m_FOVy, "field of view");
    setCacheInvalidate();
}

void GX3CameraUnit3D::setNearClipDistance(double distance)
{
    m_nearClipDistance = heldTo(distance, kMinClipDistance, kMaxClipDistance, m_nearClipDistance, "near clip distance");
    setCacheInvalidate();
}

void GX3CameraUnit3D::setFarClipDistance(double distance)
{
    m_farClipDistance = heldTo(distance, kMinClipDistance, kMaxClipDistance, m_farClipDistance, "far clip distance");
    setCacheInvalidate();
}

void GX3CameraUnit3D::setAspectRatio(double ratio)
{
    m_aspectRatio = heldTo(ratio, kMinAspectRatio, kMaxAspectRatio, m_aspectRatio, "aspect ratio");
}

void GX3CameraUnit3D::setFocalLength(double length)
{
    m_focalLength = heldTo(length, kMinFocalLength, kMaxFocalLength, m_focalLength, "focal length");
    setCacheInvalidate();
}

void GX3CameraUnit3D::setFixedYaw(bool fixed, const Ogre::Vector3& axis)
{
    m_yawFixed = fixed;
    // Computed in double precision, as for the orientation, so that squaring small or large floats
    // does not underflow or overflow.
    const double length = std::sqrt(double(axis.x) * axis.x + double(axis.y) * axis.y + double(axis.z) * axis.z);
    if (!std::isfinite(length) || length < 1.0e-12) {
        qCWarning(lcEngine3D).noquote() << "camera: a yaw axis of no length or not finite, unit Y is used";
        m_fixedYawAxis = Ogre::Vector3::UNIT_Y;
    } else if (std::abs(length - 1.0) > 1.0e-6) {
        warnHeld("yaw axis of length", length, 1.0);
        // An axis of (0, 0, 5) becomes (0, 0, 1). yaw() builds a rotation from this axis, which
        // needs unit length.
        m_fixedYawAxis = Ogre::Vector3(float(axis.x / length), float(axis.y / length), float(axis.z / length));
    } else {
        m_fixedYawAxis = axis;
    }
    setCacheInvalidate();
}

void GX3CameraUnit3D::setParallelProjection(bool parallel)
{
    m_parallelProjection = parallel;
    // Without an engine camera the flag is only stored; beginUpdateViewport() applies it when it
    // creates one.
    if (!m_camera)
        return;
    applyProjection();
    setCacheInvalidate();
}

// Needs an engine camera; the caller checks for it. beginUpdateViewport() reaches this with the
// Ogre lock already held, so the lock must allow the same thread to take it again.
void GX3CameraUnit3D::applyProjection()
{
    ZNOgreLock::Locker locker;
    if (m_parallelProjection) {
        // The distance is measured from the origin. The node holds the position last given to the
        // engine, which may lag behind m_position until the next begin phase.
        const double distance = m_cameraNode ? m_cameraNode->getPosition().length() : m_position.length();
        // A camera at the origin still gets a window the engine can divide by.
        const double height = std::max(distance * double(m_FOVy), kMinClipDistance);
        // At distance 10 with a field of view of 0.5 the window is 5 high, and at aspect ratio 2
        // it is 10 wide. Moving the camera away therefore widens a parallel view.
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
        // The engine works out the turn from the node's own position, with the point in world
        // space, and the unit takes the result back so that the next begin phase does not undo it.
        m_cameraNode->lookAt(point, Ogre::Node::TS_WORLD);
        m_orientation = m_cameraNode->getOrientation();
        emit orientationChanged();
    }
    setCacheInvalidate();
}

void GX3CameraUnit3D::rotate(const Ogre::Quaternion& q)
{
    Ogre::Quaternion turn = q;
    turn.normalise();
    // Multiplied on the left, so the turn is about world axes and comes after the current
    // orientation. setOrientation() normalises again if rounding has moved the length by more than
    // 1e-6.
    setOrientation(turn * m_orientation);
}

void GX3CameraUnit3D::yaw(float radians)
{
    // rotate() expects a world axis, so the camera's own up axis is turned by the orientation
    // first. A fixed axis is already in world space and keeps the horizon level over repeated
    // yaws.
    const Ogre::Vector3 axis = m_yawFixed ? m_fixedYawAxis : m_orientation * Ogre::Vector3::UNIT_Y;
    rotate(Ogre::Quaternion(Ogre::Radian(radians), axis));
}

void GX3CameraUnit3D::pitch(float radians)
{
    // Pitch always turns about the camera's own right axis, even when yaw is fixed.
    rotate(Ogre::Quaternion(Ogre::Radian(radians), m_orientation * Ogre::Vector3::UNIT_X));
}

void GX3CameraUnit3D::moveRelative(const Ogre::Vector3& v)
{
    // The offset is in camera axes: Ogre cameras look along negative Z, so (0, 0, -1) moves one
    // unit forward. setPosition() still limits the result.
    setPosition(m_position + m_orientation * v);
}

void GX3CameraUnit3D::translate(const Ogre::Vector3& t, float yawAngle, float pitchAngle, bool relative)
{
    // Both turns come before the move, so a relative offset follows the new orientation. The yaw
    // comes first because pitch() takes its axis from the orientation that yaw() leaves.
    yaw(yawAngle);
    pitch(pitchAngle);
    if (relative)
        moveRelative(t);
    else
        setPosition(m_position + t);
}

Ogre::Matrix4 GX3CameraUnit3D::projectionMatrix() const
{
    // A zero matrix tells the caller that no begin phase has made a camera yet; it cannot be
    // inverted.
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
    // Ogre multiplies column vectors, so the view matrix on the right acts first.
    return m_camera->getProjectionMatrix() * m_camera->getViewMatrix();
}

Ogre::Ray GX3CameraUnit3D::pickRay(const QPointF& point, const Ogre::Matrix4& transform) const
{
    // Without a camera the answer is a fixed ray from the origin along positive Z, not an error
    // value.
    if (!m_camera) {
        ZNLogMessage(ZNLogTypeDefault, "Camera is not created");
        return Ogre::Ray(Ogre::Vector3::ZERO, Ogre::Vector3::UNIT_Z);
    }
    ZNOgreLock::Locker locker;
    m_camera->getSceneManager()->setShadowUseInfiniteFarPlane(false);
    // The engine camera follows the unit's shape, as a render's begin
    // phase would give it.
    m_camera->setAspectRatio(float(m_aspectRatio));
    // Read after the aspect ratio is set, since that changes the projection. The transform on the
    // left acts on the projected coordinates, not on the scene.
    const Ogre::Matrix4 projection = transform * m_camera->getProjectionMatrix();
    m_camera->setCustomProjectionMatrix(true, projection);
    // Ogre expects the point as fractions of the viewport, from 0 to 1 with the origin at the top
    // left, not in pixels.
    const Ogre::Ray ray = m_camera->getCameraToViewportRay(float(point.x()), float(point.y()));
    // The custom matrix must be switched off again, or later renders would keep using the picking
    // projection.
    m_camera->setCustomProjectionMatrix(false);
    return ray;
}

void GX3CameraUnit3D::beginUpdateViewport(Ogre::Viewport*, Ogre::SceneManager* scene)
{
    ZNOgreLock::Locker locker;
    // An engine camera belongs to the scene manager that made it and cannot move to another. A
    // null scene also counts as different, so passing null releases the camera.
    if (m_camera && m_camera->getSceneManager() != scene) {
        Ogre::SceneManager* old = m_camera->getSceneManager();
        // Both are destroyed through the scene that made them, and the pointers are cleared so
        // that the other methods see no camera.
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
        // Ogre requires camera names to be unique within a scene, hence the UUID.
        const Ogre::String name = ("Camera_" + GX3CoreUtils::stringWithUUID()).toStdString();
        m_camera = scene->createCamera(name);
        m_camera->setPolygonMode(Ogre::PM_SOLID);
        // Otherwise the engine would replace the unit's aspect ratio with that of the viewport.
        m_camera->setAutoAspectRatio(false);
        m_cameraNode = scene->getRootSceneNode()->createChildSceneNode();
        m_cameraNode->attachObject(m_camera);
        created = true;
    }
    m_cameraNode->setPosition(m_position);
    m_cameraNode->setOrientation(m_orientation);
    // In parallel mode the field of view is already part of the window size that applyProjection()
    // sets.
    if (!m_parallelProjection)
        m_camera->setFOVy(Ogre::Radian(m_FOVy));
    m_camera->setAspectRatio(float(m_aspectRatio));
    m_camera->setNearClipDistance(float(m_nearClipDistance));
    // Beyond the near clip, whatever the two were set to.
    m_camera->setFarClipDistance(float(std::max(m_farClipDistance, 2.0 * m_nearClipDistance)));
    m_camera->setFocalLength(float(m_focalLength));
    m_cameraNode->setFixedYawAxis(m_yawFixed, m_fixedYawAxis);
    // Comes after the node has its position, because the parallel window is sized from it.
    if (created)
        setParallelProjection(m_parallelProjection);
    // Must stay last: setParallelProjection() above marks the cache invalid.
    setCacheValidNoKVO();
}

QVariantMap GX3CameraUnit3D::serialize() const
{
    QVariantMap dict;
    // Distances and the ratio are doubles in the unit but floats in the archive, so 0.1 reads back
    // as about 0.1000000015.
    dict.insert(key_nearClipDistance, QVariant(float(m_nearClipDistance)));
    dict.insert(key_farClipDistance, QVariant(float(m_farClipDistance)));
    dict.insert(key_aspectRatio, QVariant(float(m_aspectRatio)));
    dict.insert(key_yawFixed, QVariant(m_yawFixed));
    dict.insert(key_fixedYawAxis, floats({m_fixedYawAxis.x, m_fixedYawAxis.y, m_fixedYawAxis.z}));
    dict.insert(key_FOVy, QVariant(m_FOVy));
    dict.insert(key_position, floats({m_position.x, m_position.y, m_position.z}));
    // The order is w, x, y, z, and deserialize() relies on it.
    dict.insert(key_orientation, floats({m_orientation.w, m_orientation.x, m_orientation.y, m_orientation.z}));
    dict.insert(key_parallelProjection, QVariant(m_parallelProjection));
    return dict;
}

// Always answers true. Entries are taken one at a time, and a bad one is logged and leaves the
// others in effect.
bool GX3CameraUnit3D::deserialize(const QVariantMap& dict, double)
{
    // Each number in the type it is stored as, then through its setter,
    // which holds it to its range.
    if (const auto v = numberOf<double>(dict, key_nearClipDistance))
        setNearClipDistance(*v);
    if (const auto v = numberOf<double>(dict, key_farClipDistance))
        setFarClipDistance(*v);
    if (const auto v = numberOf<double>(dict, key_aspectRatio))
        setAspectRatio(*v);
    // An axis or position that is missing or malformed keeps the current one.
    Ogre::Vector3 axis = m_fixedYawAxis;
    if (const auto n = numbersOf<3>(dict, key_fixedYawAxis))
        axis = Ogre::Vector3((*n)[0], (*n)[1], (*n)[2]);
    // Runs even when the entry is missing: an absent flag reads as false, so the yaw is then not
    // fixed.
    setFixedYaw(dict.value(key_yawFixed).toBool(), axis);
    if (const auto v = numberOf<float>(dict, key_FOVy))
        setFOVy(*v);
    if (const auto n = numbersOf<3>(dict, key_position))
        setPosition(Ogre::Vector3((*n)[0], (*n)[1], (*n)[2]));
    // Unlike the position, a missing or malformed orientation resets the camera to the identity.
    Ogre::Quaternion orientation = Ogre::Quaternion::IDENTITY;
    if (const auto n = numbersOf<4>(dict, key_orientation))
        orientation = Ogre::Quaternion((*n)[0], (*n)[1], (*n)[2], (*n)[3]);
    setOrientation(orientation);
    // A missing entry keeps the current mode; one that is present takes effect at once if the
    // engine camera exists.
    if (dict.contains(key_parallelProjection))
        setParallelProjection(dict.value(key_parallelProjection).toBool());
    return true;
}
