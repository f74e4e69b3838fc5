#pragma once

#include "Sources/Core3/GX3Unit.h"

#include <OgreMatrix4.h>
#include <OgreQuaternion.h>
#include <OgreRay.h>
#include <OgreVector.h>

#include <QPointF>

namespace Ogre {
class Camera;
class SceneManager;
class SceneNode;
class Viewport;
} // namespace Ogre

// The camera of one 3D style: where it stands and where it looks (the
// position and orientation that the layer's view rotation reads and writes),
// its projection, and the engine camera it makes in the style's scene on the
// first viewport step. It also turns a point of the view into a pick ray and
// offers relative moves.
//
// The engine camera hangs on a scene node of its own, which carries the
// position and orientation.
//
// Every value is held, when read from an archive and when set, to what the
// engine draws with (a value outside is logged and replaced by the nearest
// one inside; one that is not a number keeps the current value):
// - field of view: kMinFOVy to kMaxFOVy radians (0 has no extent; π and
//   beyond turn the projection inside out);
// - near and far clip: kMinClipDistance to kMaxClipDistance each (the
//   engine refuses a near clip of 0); the engine camera is handed a far clip
//   at least twice the near one;
// - aspect ratio: kMinAspectRatio to kMaxAspectRatio; focal length:
//   kMinFocalLength to kMaxFocalLength;
// - position: each coordinate within ±kMaxCoordinate, so that lengths and
//   squared lengths stay finite in single precision;
// - orientation: a unit quaternion; one of no length (or not finite) is the
//   identity, so that no pick ray or view matrix becomes NaN;
// - fixed yaw axis: a unit vector; one of no length is unit Y.
class GX3CameraUnit3D : public GX3Unit
{
    Q_OBJECT

public:
    static constexpr float kMinFOVy = 0.01f;
    static constexpr float kMaxFOVy = 3.1f;
    static constexpr double kMinClipDistance = 0.001;
    static constexpr double kMaxClipDistance = 1.0e7;
    static constexpr double kMinAspectRatio = 1.0e-4;
    static constexpr double kMaxAspectRatio = 1.0e4;
    static constexpr double kMinFocalLength = 1.0e-4;
    static constexpr double kMaxFocalLength = 1.0e6;
    static constexpr float kMaxCoordinate = 1.0e6f;

    static inline const QString key_nearClipDistance = QStringLiteral("NearClipDistance");
    static inline const QString key_farClipDistance = QStringLiteral("FarClipDistance");
    static inline const QString key_aspectRatio = QStringLiteral("AspectRatio");
    static inline const QString key_yawFixed = QStringLiteral("YawFixed");
    static inline const QString key_fixedYawAxis = QStringLiteral("FixedYawAxis");
    static inline const QString key_FOVy = QStringLiteral("FOVy");
    static inline const QString key_position = QStringLiteral("Position");
    static inline const QString key_orientation = QStringLiteral("Orientation");
    static inline const QString key_parallelProjection = QStringLiteral("ParallelProjection");

    Q_INVOKABLE explicit GX3CameraUnit3D(QObject* parent = nullptr);
    ~GX3CameraUnit3D() override;

    Ogre::Vector3 position() const { return m_position; }
    void setPosition(const Ogre::Vector3& position);
    Ogre::Quaternion orientation() const { return m_orientation; }
    void setOrientation(const Ogre::Quaternion& orientation);
    float FOVy() const { return m_FOVy; }
    void setFOVy(float radians);
    double nearClipDistance() const { return m_nearClipDistance; }
    void setNearClipDistance(double distance);
    double farClipDistance() const { return m_farClipDistance; }
    void setFarClipDistance(double distance);
    // Width / height of the projection; a render sets it to its view's.
    // Only stores: the next viewport step applies it.
    double aspectRatio() const { return m_aspectRatio; }
    void setAspectRatio(double ratio);
    double focalLength() const { return m_focalLength; }
    void setFocalLength(double length);
    bool parallelProjection() const { return m_parallelProjection; }
    void setParallelProjection(bool parallel);
    bool yawFixed() const { return m_yawFixed; }
    Ogre::Vector3 fixedYawAxis() const { return m_fixedYawAxis; }
    void setFixedYaw(bool fixed, const Ogre::Vector3& axis);
    Ogre::Camera* camera() const { return m_camera; }

    // The viewing direction: the orientation applied to -Z.
    Ogre::Vector3 direction() const { return m_orientation * Ogre::Vector3::NEGATIVE_UNIT_Z; }
    void setLookAt(const Ogre::Vector3& point);
    // q applied in the world frame.
    void rotate(const Ogre::Quaternion& q);
    void yaw(float radians);
    void pitch(float radians);
    void moveRelative(const Ogre::Vector3& v);
    void translate(const Ogre::Vector3& t, float yawAngle, float pitchAngle, bool relative);

    // Zero matrices without an engine camera.
    Ogre::Matrix4 projectionMatrix() const;
    Ogre::Matrix4 viewProjectionMatrix() const;

    // The world ray through a point of the viewport (fractions 0 to 1),
    // with `transform` applied after the camera's projection.
    Ogre::Ray pickRay(const QPointF& point, const Ogre::Matrix4& transform) const;

    // The viewport steps. Begin makes the engine camera in `scene` (or moves
    // it there) and gives it the settings.
    void beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene);
    void updateViewport(Ogre::Viewport*, Ogre::SceneManager*) {}
    void endUpdateViewport(Ogre::Viewport*, Ogre::SceneManager*) {}

    // No "unit name": the style stores the camera under a key of its own.
    QVariantMap serialize() const override;
    bool deserialize(const QVariantMap& dict, double buildVersion) override;

signals:
    void positionChanged();
    void orientationChanged();

private:
    void applyProjection();

    Ogre::Vector3 m_position{0, 0, 50};
    Ogre::Quaternion m_orientation = Ogre::Quaternion::IDENTITY;
    float m_FOVy = Ogre::Math::PI / 4;
    double m_nearClipDistance = double(0.1f);
    double m_farClipDistance = 10000.0;
    double m_aspectRatio = 1.037;
    double m_focalLength = 1.0;
    bool m_yawFixed = true;
    Ogre::Vector3 m_fixedYawAxis = Ogre::Vector3::UNIT_Y;
    Ogre::Camera* m_camera = nullptr;
    Ogre::SceneNode* m_cameraNode = nullptr;
    bool m_parallelProjection = false;
};
