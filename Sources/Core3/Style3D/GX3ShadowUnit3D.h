#pragma once

#include "Platform/Foundation/ModelProperty.h"
#include "Sources/Core3/GX3Unit.h"

#include <OgreAxisAlignedBox.h>
#include <OgreCommon.h>
#include <OgreMaterial.h>
#include <OgreMatrix4.h>
#include <OgrePlane.h>

#include <QColor>
#include <QPointF>

#include <memory>
#include <optional>

class GX3ObjectUnit3D;

namespace Ogre {
class Entity;
class Light;
class SceneManager;
class Viewport;
} // namespace Ogre

// The drop shadow of a 3D layer: the object casts a texture shadow from a
// directional "ShadowLight" onto a plane "WallEntity" behind it (type 0) or
// under it (type 1); the compositor "ShadowBlur" then blurs and tints it
// with the unit's colour, blur and attenuation. The light's offset from the
// view axis moves and grows the wall so the whole shadow lands on it.
class GX3ShadowUnit3D : public GX3Unit
{
    Q_OBJECT
    GX_MODEL_OBJECT(GX3ShadowUnit3D)
    GX_PROPERTY(bool, showShadow, showShadow, setShowShadow, false, QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY(QColor, color, color, setColor, QColor::fromRgbF(0, 0, 0, 0.6f), QString(),
                ModelProperty::InvalidatesCache)
    GX_PROPERTY(float, blur, blur, setBlur, 9.6f, QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY(float, attenuation, attenuation, setAttenuation, 3.0f, QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY(QPointF, lightPosition, lightPosition, setLightPosition, QPointF(11, 55), QString(),
                ModelProperty::InvalidatesCache)
    GX_PROPERTY(qint32, type, type, setType, 0, QString(), ModelProperty::InvalidatesCache)
    // Stored only.
    GX_PROPERTY(bool, shading, shading, setShading, false, QString(), ModelProperty::NoFlags)
    GX_PROPERTY(float, angle, angle, setAngle, 0.0f, QString(), ModelProperty::NoFlags)
    GX_PROPERTY(float, offset, offset, setOffset, 0.0f, QString(), ModelProperty::NoFlags)

public:
    static inline const QString unitName = QStringLiteral("shadowUnit");
    static inline const QString key_showShadow = QStringLiteral("ShowShadow3D");
    static inline const QString key_color = QStringLiteral("Shadow3DColor");
    static inline const QString key_blur = QStringLiteral("Shadow3DBlur");
    static inline const QString key_attenuation = QStringLiteral("Shadow3DAttenuation");
    static inline const QString key_position = QStringLiteral("Shadow3DPosition");
    static inline const QString key_type = QStringLiteral("Shadow3DType");

    Q_INVOKABLE explicit GX3ShadowUnit3D(QObject* parent = nullptr);
    ~GX3ShadowUnit3D() override;

    QString name() const override { return unitName; }

    void assignObjectUnit(std::shared_ptr<GX3ObjectUnit3D> objectUnit);
    // The object changed: the wall is placed again at the next begin step.
    void objectUnitChanged();

    // Gives the material a technique of the "shadow_only" scheme, copied
    // from "gxshadow/Transparent", unless it has one.
    static void addShadowTechnique(const Ogre::MaterialPtr& material);

    void setupScene(Ogre::SceneManager* scene, Ogre::Viewport* viewport);
    // The viewport the blur's compositor is on (null: none).
    Ogre::Viewport* viewport() const { return m_viewport; }
    void beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene);
    void updateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene);
    void endUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene);

    // The pixels of a width x height picture, seen through
    // `viewProjection`, where `wall` can show the shadow `object` casts
    // along `direction`: the object's box carried along the light onto the
    // wall and grown there by `margin` (model units), with a pixel to
    // spare; first row on top, cut to the picture (empty when none of it
    // shows). Nothing when it cannot be told: a light along the wall, or a
    // point at or behind the eye.
    static std::optional<Ogre::Rect> shadowPixelBounds(const Ogre::Matrix4& viewProjection, int width, int height,
                                                       const Ogre::AxisAlignedBox& object,
                                                       const Ogre::Vector3& direction, const Ogre::Plane& wall,
                                                       Ogre::Real margin);

    // The box the wall takes behind or under an object of the world box
    // `object` while the shadow shows (the shadow falls on nothing else);
    // a null box when it does not show.
    Ogre::AxisAlignedBox wallBoxFor(const Ogre::AxisAlignedBox& object) const;

    Ogre::Entity* wall() const { return m_entWall; }
    Ogre::Light* shadowLight() const { return m_shadowLight; }

    QVariantMap serialize() const override;
    bool deserialize(const QVariantMap& dict, double buildVersion) override;

private:
    void placeWall();
    // The bounds of the shadow in the viewport's picture for the blur's
    // passes, when the wall's light alone casts shadows.
    std::optional<Ogre::Rect> shadowBoundsIn(Ogre::Viewport* viewport, Ogre::SceneManager* scene) const;

    Ogre::Light* m_shadowLight = nullptr;
    Ogre::Entity* m_entWall = nullptr;
    Ogre::SceneManager* m_creator = nullptr;
    Ogre::Viewport* m_viewport = nullptr;
    std::shared_ptr<GX3ObjectUnit3D> m_objectUnit;
};
