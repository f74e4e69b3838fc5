/*
 * Keeps one mesh entity on a scene node in step with a data provider and a stored transform. The
 * setters and the provider's invalidation only store values and lower the cache flag; scene work
 * waits for beginUpdateViewport, which drops what is stale, rebuilds what is missing and then
 * writes the transform to the node. The two matrix-based bounds methods bypass the node: they run
 * over the provider's vertices with the stored transform, so they reflect a setter call before the
 * next update does. Code that touches Ogre scene objects holds ZNOgreLock.
 */
#include "Sources/Core3/Style3D/GX3ObjectUnit3D.h"

#include "Sources/Core3/Layer/GX3DataProvider3D.h"
#include "Sources/Ogre/Core/GX3CoreUtils.h"
#include "Sources/Ogre/Core/ZNOgreLock.h"
#include "Sources/Ogre/Procedural/ProceduralTriangleBuffer.h"

#include <OgreEntity.h>
#include <OgreMesh.h>
#include <OgreMeshManager.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>

#include <cmath>
#include <exception>

GX3ObjectUnit3D::GX3ObjectUnit3D(QObject* parent)
    : QObject(parent)
{
}

// Entity, node and mesh belong to the style's scene, which goes away with
// the style.
GX3ObjectUnit3D::~GX3ObjectUnit3D()
{
    // The provider is shared and may outlive this unit, so the link is cut before the members go.
    QObject::disconnect(m_providerConnection);
}

void GX3ObjectUnit3D::setPosition(const Ogre::Vector3& position)
{
    // A moved object keeps its entity: with a valid provider and the same scene, the next
    // beginUpdateViewport only rewrites the node's transform.
    m_position = position;
    setCacheInvalidate();
}

void GX3ObjectUnit3D::setOrientation(const Ogre::Quaternion& orientation)
{
    m_orientation = orientation;
    setCacheInvalidate();
}

void GX3ObjectUnit3D::setScale(const Ogre::Vector3& scale)
{
    m_scale = scale;
    setCacheInvalidate();
}

void GX3ObjectUnit3D::setCacheValid(bool valid)
{
    // Stored before the signal, so a slot that reads cacheValid() sees the new value.
    m_cacheValid = valid;
    emit cacheValidChanged(valid);
}

void GX3ObjectUnit3D::assignDataProvider(std::shared_ptr<GX3DataProvider3D> provider)
{
    if (provider == m_dataProvider)
        return;
    // Must precede the replacement, or the old provider would go on invalidating this unit for as
    // long as others hold it.
    QObject::disconnect(m_providerConnection);
    m_dataProvider = std::move(provider);
    if (m_dataProvider) {
        m_providerConnection = connect(m_dataProvider.get(), &GX3DataProvider3D::cacheValidChanged, this,
                                       [this](bool valid) {
                                           // Only invalidation is passed on: a provider becoming
                                           // valid says nothing about whether the entity has been
                                           // rebuilt from it.
                                           if (!valid)
                                               setCacheInvalidate();
                                       });
    }
    setCacheInvalidate();
}

// Passing a null scene removes entity and node and builds nothing. On a change of scene the
// previous one must still exist, since both are destroyed through the manager that made them.
void GX3ObjectUnit3D::beginUpdateViewport(Ogre::Viewport*, Ogre::SceneManager* scene)
{
    ZNOgreLock::Locker locker;
    Ogre::String materialName;
    if (m_object
        && (!m_dataProvider || !m_dataProvider->cacheValid() || !m_objectNode
            || m_objectNode->getCreator() != scene)) {
        Ogre::SceneManager* owner = m_object->_getManager();
        if (m_object->getNumSubEntities() > 0)
            materialName = m_object->getSubEntity(0)->getMaterialName();
        // Read while the entity lives, as the mesh is reached through it; the mesh itself is
        // removed only after its entity is gone.
        const Ogre::String meshName = m_object->getMesh()->getName();
        if (m_object->isAttached())
            m_object->detachFromParent();
        owner->destroyEntity(m_object);
        m_object = nullptr;
        Ogre::MeshManager::getSingleton().remove(meshName, Ogre::RGN_DEFAULT);
    }
    if (m_objectNode && m_objectNode->getCreator() != scene) {
        m_objectNode->detachAllObjects();
        m_objectNode->getCreator()->destroySceneNode(m_objectNode);
        m_objectNode = nullptr;
    }
    if (!scene || !m_dataProvider)
        return;
    if (!m_object) {
        ZNOgreLock::Locker nested;
        try {
            const std::shared_ptr<Procedural::TriangleBuffer> buffer = m_dataProvider->triangleBuffer();
            if (buffer && !buffer->getVertices().empty()) {
                // Mesh names share one manager across scenes, hence the UUID; entity names are per
                // scene, so "mainObject" can be fixed.
                const Ogre::String meshName = ("Mesh_" + GX3CoreUtils::stringWithUUID() + ".mesh").toStdString();
                Ogre::MeshPtr mesh = buffer->transformToMesh(meshName, Ogre::RGN_DEFAULT);
                unsigned short source = 0;
                unsigned short destination = 0;
                // True means the mesh already has tangents, and building them is skipped.
                if (!mesh->suggestTangentVectorBuildParams(Ogre::VES_TANGENT, source, destination))
                    mesh->buildTangentVectors(Ogre::VES_TANGENT, source, destination, false, false, false);
                m_object = scene->createEntity("mainObject", meshName);
                m_object->setCastShadows(true);
            }
        } catch (const std::exception&) {
            // A mesh that does not build leaves the object empty until the
            // next change.
            m_object = nullptr;
        }
        if (!m_object) {
            // Set directly, without the signal, so finishing an update notifies nobody. An empty
            // result counts as up to date too.
            m_cacheValid = true;
            return;
        }
    }
    if (!m_objectNode)
        m_objectNode = scene->getRootSceneNode()->createChildSceneNode(
            ("ObjectNode_" + GX3CoreUtils::stringWithUUID()).toStdString());
    if (!m_object->isAttached())
        m_objectNode->attachObject(m_object);
    m_objectNode->setPosition(m_position);
    m_objectNode->setOrientation(m_orientation);
    m_objectNode->setScale(m_scale);
    // Derives the node's transform and box now, so that getWorldAABB is current before the
    // engine's own scene update.
    m_objectNode->_update(true, false);
    if (!materialName.empty())
        m_object->setMaterialName(materialName);
    m_cacheValid = true;
}

Ogre::AxisAlignedBox GX3ObjectUnit3D::getWorldAABB() const
{
    if (!m_objectNode)
        return Ogre::AxisAlignedBox();
    ZNOgreLock::Locker locker;
    return m_objectNode->_getWorldAABB();
}

float GX3ObjectUnit3D::getBoundingRadius() const
{
    if (!m_objectNode || !m_object)
        return 0.0f;
    ZNOgreLock::Locker locker;
    return m_object->getBoundingRadius();
}

Ogre::AxisAlignedBox GX3ObjectUnit3D::cameraBounds(const Ogre::Matrix4& matrix) const
{
    Ogre::AxisAlignedBox box;
    if (!m_object || !m_dataProvider)
        return box;
    Ogre::Matrix4 world;
    // Scale applies first, then rotation, then translation: with position (10, 0, 0), scale 2 and
    // no rotation, vertex (1, 0, 0) lands at (12, 0, 0).
    world.makeTransform(m_position, m_scale, m_orientation);
    const Ogre::Matrix4 t = matrix * world;
    const std::shared_ptr<Procedural::TriangleBuffer> buffer = m_dataProvider->triangleBuffer();
    if (!buffer)
        return box;
    for (const Procedural::TriangleBuffer::Vertex& v : buffer->getVertices()) {
        const Ogre::Vector4 p = t * Ogre::Vector4(v.position.x, v.position.y, v.position.z, 1.0f);
        box.merge(Ogre::Vector3(p.x, p.y, p.z) / p.w);
    }
    return box;
}

std::optional<Ogre::AxisAlignedBox> GX3ObjectUnit3D::deviceBounds(const Ogre::Matrix4& clip) const
{
    Ogre::AxisAlignedBox box;
    const std::shared_ptr<Procedural::TriangleBuffer> buffer =
        m_object && m_dataProvider ? m_dataProvider->triangleBuffer() : nullptr;
    if (!buffer)
        return box;
    Ogre::Matrix4 world;
    world.makeTransform(m_position, m_scale, m_orientation);
    const Ogre::Matrix4 t = clip * world;
    for (const Procedural::TriangleBuffer::Vertex& v : buffer->getVertices()) {
        const Ogre::Vector4 p = t * Ogre::Vector4(v.position.x, v.position.y, v.position.z, 1.0f);
        // Written as a negation so that a NaN w is refused as well.
        if (!(p.w > 1e-6f))
            return std::nullopt;
        // A clip point with x 2, y -1 and w 4 gives (0.5, -0.25, 0).
        const Ogre::Vector3 device(p.x / p.w, p.y / p.w, 0.0f);
        if (!std::isfinite(device.x) || !std::isfinite(device.y))
            return std::nullopt;
        box.merge(device);
    }
    return box;
}
