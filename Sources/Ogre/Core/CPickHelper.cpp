/*
 * Finds which entity, and which part of its mesh, a ray meets in an Ogre scene. The scene's ray
 * query first gives candidates by bounding box, sorted by distance; each candidate's mesh is then
 * read back from its hardware buffers as world-space triangles and tested against the ray. The
 * distance passed in is both limit and result: a hit shortens it, so later candidates have to beat
 * it. The query is made once by create(), reused by each pick and handed back to the scene manager
 * in the destructor, so the scene must outlive the helper.
 */
#include "Sources/Ogre/Core/CPickHelper.h"

#include "Sources/Ogre/Core/ZNUtilities.h"

#include <OgreEntity.h>
#include <OgreHardwareBufferManager.h>
#include <OgreMath.h>
#include <OgreMesh.h>
#include <OgreRay.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>
#include <OgreSubMesh.h>

namespace {

// A strip or fan gets one triangle from its first three indices and one from each further index,
// so 5 indices give 3. The subtraction is unsigned and would wrap below 2, so call this only after
// readable() has accepted the submesh.
std::size_t triangleCountOf(const Ogre::SubMesh* subMesh)
{
    const std::size_t indices = subMesh->indexData->indexCount;
    switch (subMesh->operationType) {
    case Ogre::RenderOperation::OT_TRIANGLE_LIST:
        return indices / 3;
    case Ogre::RenderOperation::OT_TRIANGLE_STRIP:
    case Ogre::RenderOperation::OT_TRIANGLE_FAN:
        return indices - 2;
    default:
        return 0;
    }
}

// Counting and reading both skip submeshes by this same test, which also guarantees the three
// indices that the first triangle of a strip or fan needs.
bool readable(const Ogre::SubMesh* subMesh)
{
    return subMesh->indexData && subMesh->indexData->indexCount >= 3;
}

// Appends to the vertices already there, so a caller must note the size beforehand to know where
// its own begin. Without a position element nothing is appended.
void readPositions(const Ogre::VertexData* data, std::vector<Ogre::Vector3>& vertices, bool identity,
                   const Ogre::Vector3& position, const Ogre::Quaternion& orientation, const Ogre::Vector3& scale)
{
    const Ogre::VertexElement* element = data->vertexDeclaration->findElementBySemantic(Ogre::VES_POSITION);
    if (!element)
        return;
    Ogre::HardwareVertexBufferSharedPtr buffer = data->vertexBufferBinding->getBuffer(element->getSource());
    Ogre::HardwareBufferLockGuard guard(buffer, Ogre::HardwareBuffer::HBL_READ_ONLY);
    // vertexStart counts whole vertices, hence the multiplication into bytes. The step is the full
    // vertex size because other elements may lie between two positions.
    const auto* base = static_cast<const unsigned char*>(guard.pData) + data->vertexStart * buffer->getVertexSize();
    for (std::size_t i = 0; i < data->vertexCount; ++i, base += buffer->getVertexSize()) {
        float* p = nullptr;
        element->baseVertexPointerToElement(const_cast<unsigned char*>(base), &p);
        const Ogre::Vector3 v(p[0], p[1], p[2]);
        // Scale comes first, then rotation, then translation, as for the node itself: (1,0,0) with
        // scale 2, no rotation and position (0,5,0) becomes (2,5,0).
        vertices.push_back(identity ? v : orientation * (v * scale) + position);
    }
}

// Widens 16-bit and 32-bit indices to one type, so that the caller can add its vertex offset
// without overflow. Without a buffer the list is empty.
std::vector<std::uint64_t> readIndices(const Ogre::IndexData* data)
{
    std::vector<std::uint64_t> indices;
    Ogre::HardwareIndexBufferSharedPtr buffer = data->indexBuffer;
    if (!buffer)
        return indices;
    Ogre::HardwareBufferLockGuard guard(buffer, Ogre::HardwareBuffer::HBL_READ_ONLY);
    indices.reserve(data->indexCount);
    if (buffer->getType() == Ogre::HardwareIndexBuffer::IT_32BIT) {
        const auto* p = static_cast<const std::uint32_t*>(guard.pData) + data->indexStart;
        indices.assign(p, p + data->indexCount);
    } else {
        const auto* p = static_cast<const std::uint16_t*>(guard.pData) + data->indexStart;
        indices.assign(p, p + data->indexCount);
    }
    return indices;
}

} // namespace

std::unique_ptr<CPickHelper> CPickHelper::create(Ogre::SceneManager* scene)
{
    if (!scene)
        return nullptr;
    // This ray is only a placeholder; pickSubEntity() sets the real one before executing the
    // query.
    Ogre::RaySceneQuery* query = scene->createRayQuery(Ogre::Ray(Ogre::Vector3::ZERO, Ogre::Vector3::UNIT_Z),
                                                       Ogre::SceneManager::WORLD_GEOMETRY_TYPE_MASK);
    if (!query)
        return nullptr;
    // The early exit in pickSubEntity() relies on this order. The 0 means no limit on the number
    // of results.
    query->setSortByDistance(true, 0);
    return std::unique_ptr<CPickHelper>(new CPickHelper(scene, query));
}

CPickHelper::CPickHelper(Ogre::SceneManager* scene, Ogre::RaySceneQuery* query)
    : mScene(scene)
    , mQuery(query)
{
}

CPickHelper::~CPickHelper()
{
    if (mScene && mQuery)
        mScene->destroyQuery(mQuery);
}

// Shared vertices count once however many submeshes use them: two submeshes sharing 100 vertices
// and a third with 40 of its own give 140.
void CPickHelper::GetBasicMeshInformation(const Ogre::Mesh* mesh, std::size_t& vertexCount, std::size_t& triangleCount)
{
    vertexCount = 0;
    triangleCount = 0;
    bool sharedCounted = false;
    for (const Ogre::SubMesh* subMesh : mesh->getSubMeshes()) {
        if (!readable(subMesh))
            continue;
        if (subMesh->useSharedVertices) {
            if (!sharedCounted && mesh->sharedVertexData) {
                vertexCount += mesh->sharedVertexData->vertexCount;
                sharedCounted = true;
            }
        } else if (subMesh->vertexData) {
            vertexCount += subMesh->vertexData->vertexCount;
        }
        triangleCount += triangleCountOf(subMesh);
    }
}

void CPickHelper::GetMeshInformation(const Ogre::Mesh* mesh, std::vector<Ogre::Vector3>& vertices,
                                     std::vector<t_triangle>& triangles, const Ogre::Vector3& position,
                                     const Ogre::Quaternion& orientation, const Ogre::Vector3& scale)
{
    std::size_t vertexCount = 0;
    std::size_t triangleCount = 0;
    GetBasicMeshInformation(mesh, vertexCount, triangleCount);
    // Clearing keeps the capacity, so a pick that passes the same vectors for several meshes saves
    // allocations.
    vertices.clear();
    triangles.clear();
    vertices.reserve(vertexCount);
    triangles.reserve(triangleCount);
    const bool identity = position == Ogre::Vector3::ZERO && orientation == Ogre::Quaternion::IDENTITY
                          && scale == Ogre::Vector3::UNIT_SCALE;

    bool sharedRead = false;
    std::size_t sharedStart = 0;
    std::uint32_t subMeshIndex = 0;
    for (const Ogre::SubMesh* subMesh : mesh->getSubMeshes()) {
        // Advanced before any submesh is skipped, so the number stored in a triangle stays the
        // submesh's place in the mesh.
        const std::uint32_t index = subMeshIndex++;
        if (!readable(subMesh))
            continue;
        std::size_t start = vertices.size();
        if (subMesh->useSharedVertices) {
            if (!mesh->sharedVertexData)
                continue;
            // The shared vertices are read at the first submesh that needs them, and later ones
            // reuse that offset. If 40 vertices were already read, sharedStart is 40 and shared
            // index 3 becomes 43.
            if (!sharedRead) {
                sharedStart = vertices.size();
                readPositions(mesh->sharedVertexData, vertices, identity, position, orientation, scale);
                sharedRead = true;
            }
            start = sharedStart;
        } else if (subMesh->vertexData) {
            readPositions(subMesh->vertexData, vertices, identity, position, orientation, scale);
        } else {
            continue;
        }

        const std::vector<std::uint64_t> indices = readIndices(subMesh->indexData);
        auto add = [&](std::uint64_t a, std::uint64_t b, std::uint64_t c) {
            triangles.push_back({{a + start, b + start, c + start}, index});
        };
        switch (subMesh->operationType) {
        case Ogre::RenderOperation::OT_TRIANGLE_LIST:
            for (std::size_t k = 0; k + 2 < indices.size(); k += 3)
                add(indices[k], indices[k + 1], indices[k + 2]);
            break;
        case Ogre::RenderOperation::OT_TRIANGLE_STRIP:
            add(indices[0], indices[1], indices[2]);
            // Every other triangle of a strip runs the other way round:
            // swapping its first two keeps one winding for all.
            for (std::size_t k = 3; k < indices.size(); ++k) {
                // With indices 0 to 4, k = 3 gives (2,1,3) and k = 4 gives (2,3,4).
                if (k % 2)
                    add(indices[k - 1], indices[k - 2], indices[k]);
                else
                    add(indices[k - 2], indices[k - 1], indices[k]);
            }
            break;
        case Ogre::RenderOperation::OT_TRIANGLE_FAN:
            add(indices[0], indices[1], indices[2]);
            for (std::size_t k = 3; k < indices.size(); ++k)
                add(indices[0], indices[k - 1], indices[k]);
            break;
        default:
            break;
        }
    }
}

// The caller must set distance to the farthest reach wanted. When nothing is hit, distance and the
// other outputs keep their values. The normal is not of unit length.
bool CPickHelper::pickSubEntity(const Ogre::Ray& ray, Ogre::Real& distance, Ogre::Entity*& entity,
                                std::uint32_t* subMesh, Ogre::Vector3* normal, SideCallback callback, void* userData)
{
    mMeshesRead = 0;
    if (!mQuery) {
        ZNLogMessage(ZNLogTypeDefault, "Cannot raycast without RaySceneQuery instance");
        return false;
    }
    // Brings the derived transforms and bounds up to date, so that nodes moved since the last
    // frame are tested where they are now.
    mScene->getRootSceneNode()->_update(true, false);
    mQuery->setRay(ray);
    Ogre::RaySceneQueryResult& results = mQuery->execute();
    if (results.empty())
        return false;

    bool hit = false;
    std::vector<Ogre::Vector3> vertices;
    std::vector<t_triangle> triangles;
    for (const Ogre::RaySceneQueryResultEntry& result : results) {
        // Box distances ascend, so no later box can start nearer. After a hit at 10, a box
        // starting at 8 is still examined, while one at 12 ends the search.
        if (result.distance > distance)
            break;
        if (!result.movable || result.movable->getMovableType() != "Entity")
            continue;
        auto* candidate = static_cast<Ogre::Entity*>(result.movable);
        Ogre::Node* node = candidate->getParentNode();
        if (!node || !candidate->getMesh())
            continue;
        GetMeshInformation(candidate->getMesh().get(), vertices, triangles, node->_getDerivedPosition(),
                           node->_getDerivedOrientation(), node->_getDerivedScale());
        ++mMeshesRead;

        Sides sides = SidesBoth;
        bool first = true;
        std::uint32_t lastSubMesh = 0;
        for (const t_triangle& triangle : triangles) {
            // Triangles arrive grouped by submesh, so the callback is asked once per group rather
            // than per triangle. The first flag is needed because 0 is itself a valid submesh
            // number.
            if (first || triangle.subMesh != lastSubMesh) {
                sides = callback ? callback(candidate, triangle.subMesh, userData) : SidesBoth;
                lastSubMesh = triangle.subMesh;
                first = false;
            }
            if (sides == SidesNone)
                continue;
            if (triangle.vertices[0] >= vertices.size() || triangle.vertices[1] >= vertices.size()
                || triangle.vertices[2] >= vertices.size())
                break;
            const Ogre::Vector3& a = vertices[triangle.vertices[0]];
            const Ogre::Vector3& b = vertices[triangle.vertices[1]];
            const Ogre::Vector3& c = vertices[triangle.vertices[2]];
            const auto [crossed, t] = Ogre::Math::intersects(ray, a, b, c, (sides & SidesPositive) != 0,
                                                             (sides & SidesNegative) != 0);
            if (crossed && t < distance) {
                distance = t;
                entity = candidate;
                if (subMesh)
                    *subMesh = triangle.subMesh;
                if (normal)
                    *normal = Ogre::Math::calculateBasicFaceNormalWithoutNormalize(a, b, c);
                hit = true;
                break;
            }
        }
    }
    return hit;
}
