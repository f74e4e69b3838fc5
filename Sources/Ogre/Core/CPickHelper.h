#pragma once

#include <OgrePrerequisites.h>
#include <OgreQuaternion.h>
#include <OgreVector.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Turns a world-space ray into a hit on the triangles of a scene's entities:
// the scene's ray query finds the entities whose bounds the ray meets, in
// order of distance, and their triangles are then tested in world space.
class CPickHelper
{
public:
    struct t_triangle
    {
        std::uint64_t vertices[3];
        std::uint32_t subMesh;
    };

    // Which faces of a sub-mesh count as hits.
    enum Sides {
        SidesNone = 0,
        SidesPositive = 1,
        SidesNegative = 2,
        SidesBoth = 3,
    };
    // Asked once per sub-mesh met; null tests both sides everywhere.
    using SideCallback = Sides (*)(Ogre::Entity* entity, std::uint32_t subMesh, void* userData);

    // Null when the scene has no ray query to give.
    static std::unique_ptr<CPickHelper> create(Ogre::SceneManager* scene);
    ~CPickHelper();
    CPickHelper(const CPickHelper&) = delete;
    CPickHelper& operator=(const CPickHelper&) = delete;

    // Whether a triangle nearer than `distance` was hit; `distance`, `entity`
    // and (when given) `subMesh` and the unnormalised face `normal` then
    // describe the nearest hit.
    bool pickSubEntity(const Ogre::Ray& ray, Ogre::Real& distance, Ogre::Entity*& entity, std::uint32_t* subMesh,
                       Ogre::Vector3* normal, SideCallback callback = nullptr, void* userData = nullptr);

    // How many vertices and triangles the mesh's readable sub-meshes hold.
    static void GetBasicMeshInformation(const Ogre::Mesh* mesh, std::size_t& vertexCount, std::size_t& triangleCount);
    // The mesh's vertex positions carried by scale, orientation and position,
    // and its triangles as indices into them.
    static void GetMeshInformation(const Ogre::Mesh* mesh, std::vector<Ogre::Vector3>& vertices,
                                   std::vector<t_triangle>& triangles, const Ogre::Vector3& position,
                                   const Ogre::Quaternion& orientation, const Ogre::Vector3& scale);
    // Counts of the last GetMeshInformation of pickSubEntity (tests).
    std::size_t meshesRead() const { return mMeshesRead; }

private:
    CPickHelper(Ogre::SceneManager* scene, Ogre::RaySceneQuery* query);

    Ogre::SceneManager* mScene;
    Ogre::RaySceneQuery* mQuery;
    std::size_t mMeshesRead = 0;
};
