#pragma once

#include <OgreAxisAlignedBox.h>
#include <OgreMatrix4.h>
#include <OgreQuaternion.h>
#include <OgreVector.h>

#include <QMetaObject>
#include <QObject>

#include <memory>
#include <optional>

class GX3DataProvider3D;

namespace Ogre {
class Entity;
class SceneManager;
class SceneNode;
class Viewport;
} // namespace Ogre

// The layer's 3D object in the style's scene: the entity "mainObject" made
// from the data provider's triangle mesh, on a node of its own carrying the
// object's position, orientation and scale. Rebuilt whenever the provider is
// invalidated; a rebuilt entity keeps the material the last one had. No
// archive: the layer stores position and orientation.
class GX3ObjectUnit3D : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool cacheValid READ cacheValid WRITE setCacheValid NOTIFY cacheValidChanged)

public:
    explicit GX3ObjectUnit3D(QObject* parent = nullptr);
    ~GX3ObjectUnit3D() override;

    Ogre::Vector3 position() const { return m_position; }
    void setPosition(const Ogre::Vector3& position);
    Ogre::Quaternion orientation() const { return m_orientation; }
    void setOrientation(const Ogre::Quaternion& orientation);
    Ogre::Vector3 scale() const { return m_scale; }
    void setScale(const Ogre::Vector3& scale);

    // Follows the provider's cache flag: its invalidation invalidates the unit.
    void assignDataProvider(std::shared_ptr<GX3DataProvider3D> provider);
    GX3DataProvider3D* dataProvider() const { return m_dataProvider.get(); }

    bool cacheValid() const { return m_cacheValid; }
    bool isCacheValid() const { return m_cacheValid; }
    // Notifies on every call, as the style's own invalidation depends on it.
    void setCacheValid(bool valid);
    void setCacheInvalidate() { setCacheValid(false); }
    void setCacheInvalidateNoKVO() { m_cacheValid = false; }

    Ogre::Entity* object() const { return m_object; }
    Ogre::SceneNode* objectNode() const { return m_objectNode; }

    void beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene);
    void updateViewport(Ogre::Viewport*, Ogre::SceneManager*) {}
    void endUpdateViewport(Ogre::Viewport*, Ogre::SceneManager*) {}

    // The node's world box; null without a node.
    Ogre::AxisAlignedBox getWorldAABB() const;
    // 0 without a node.
    float getBoundingRadius() const;
    // The mesh's vertices carried by the object's transform and then by
    // `matrix` (divided by w); null without an entity or vertices.
    Ogre::AxisAlignedBox cameraBounds(const Ogre::Matrix4& matrix) const;
    // The smallest box of normalised device x and y (z unused) that holds
    // every vertex of the mesh seen through `clip` (world to clip space);
    // nothing when a vertex lies at or behind the eye, where it has no
    // place; a null box without a mesh.
    std::optional<Ogre::AxisAlignedBox> deviceBounds(const Ogre::Matrix4& clip) const;

signals:
    void cacheValidChanged(bool cacheValid);

private:
    Ogre::Vector3 m_position = Ogre::Vector3::ZERO;
    Ogre::Quaternion m_orientation = Ogre::Quaternion::IDENTITY;
    Ogre::Vector3 m_scale = Ogre::Vector3::UNIT_SCALE;
    std::shared_ptr<GX3DataProvider3D> m_dataProvider;
    QMetaObject::Connection m_providerConnection;
    Ogre::Entity* m_object = nullptr;
    Ogre::SceneNode* m_objectNode = nullptr;
    bool m_cacheValid = false;
};
