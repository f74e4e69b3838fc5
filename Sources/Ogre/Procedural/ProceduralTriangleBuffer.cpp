/*
 * Gathers vertices, indices and section marks in plain vectors, then packs them into an engine
 * mesh. A vertex is begun by its position, and the normal, texture coordinate and extra values
 * that follow are written to whichever vertex is last. Indices are stored already shifted by the
 * global offset, so a generator sets that offset before it adds its vertices. Merging and
 * transforming work on the stored data, and the conversion to a mesh only reads it.
 */
#include "Sources/Ogre/Procedural/ProceduralTriangleBuffer.h"

#include <OGRE/OgreHardwareBufferManager.h>
#include <OGRE/OgreMeshManager.h>
#include <OGRE/OgreSubMesh.h>

#include <algorithm>
#include <cstring>

namespace Procedural {

TriangleBuffer& TriangleBuffer::position(const Ogre::Vector3& position)
{
    Vertex vertex;
    vertex.position = position;
    m_vertices.push_back(vertex);
    return *this;
}

TriangleBuffer& TriangleBuffer::normal(const Ogre::Vector3& normal)
{
    m_vertices.back().normal = normal;
    return *this;
}

TriangleBuffer& TriangleBuffer::textureCoord(const Ogre::Vector2& uv)
{
    m_vertices.back().uv = uv;
    return *this;
}

TriangleBuffer& TriangleBuffer::extra(float a, float b, float c, float d)
{
    m_vertices.back().extra = {a, b, c, d};
    return *this;
}

TriangleBuffer& TriangleBuffer::vertex(const Vertex& vertex)
{
    m_vertices.push_back(vertex);
    return *this;
}

TriangleBuffer& TriangleBuffer::index(std::uint32_t index)
{
    // With a global offset of 4, triangle(0, 1, 2) stores 4, 5, 6; changing the offset later
    // leaves stored indices as they are.
    m_indices.push_back(std::uint32_t(m_globalOffset + index));
    return *this;
}

TriangleBuffer& TriangleBuffer::triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    return index(a).index(b).index(c);
}

void TriangleBuffer::estimateVertexCount(std::size_t count)
{
    // Estimates add up across generators because reserve takes a total, not an increment: 9 and
    // then 4 vertices reserve room for 13.
    m_estimatedVertexCount += count;
    m_vertices.reserve(m_estimatedVertexCount);
}

void TriangleBuffer::estimateIndexCount(std::size_t count)
{
    m_estimatedIndexCount += count;
    m_indices.reserve(m_estimatedIndexCount);
}

void TriangleBuffer::section()
{
    m_sections.push_back(Section{m_indices.size(), m_vertices.size()});
}

TriangleBuffer& TriangleBuffer::append(const TriangleBuffer& other)
{
    // Both bases are read before anything is inserted, as they must be the old sizes. The other
    // buffer's indices already count from its own first vertex, so the global offset plays no
    // part: with 4 vertices here, its index 2 becomes 6. The offset itself is not moved by this
    // call.
    const std::size_t vertexBase = m_vertices.size();
    const std::size_t indexBase = m_indices.size();
    m_vertices.insert(m_vertices.end(), other.m_vertices.begin(), other.m_vertices.end());
    m_indices.reserve(m_indices.size() + other.m_indices.size());
    for (std::uint32_t index : other.m_indices)
        m_indices.push_back(std::uint32_t(vertexBase + index));
    for (const Section& section : other.m_sections)
        m_sections.push_back(Section{indexBase + section.indexCount, vertexBase + section.vertexCount});
    return *this;
}

TriangleBuffer& TriangleBuffer::applyTransform(const Ogre::Matrix4& matrix)
{
    // Scaling x by 2 turns the surface direction (1, -1, 0) into (2, -1, 0). The normal (1, 1, 0)
    // becomes (0.5, 1, 0) before normalising, and the two still have a dot product of 0. The
    // linear part has to be invertible for this.
    const Ogre::Matrix3 normalMatrix = matrix.linear().Inverse().Transpose();
    for (Vertex& vertex : m_vertices) {
        vertex.position = matrix * vertex.position;
        vertex.normal = (normalMatrix * vertex.normal).normalisedCopy();
    }
    return *this;
}

Ogre::MeshPtr TriangleBuffer::transformToMesh(const std::string& name, const std::string& group) const
{
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual(name, group);
    Ogre::SubMesh* subMesh = mesh->createSubMesh();
    subMesh->useSharedVertices = false;
    subMesh->operationType = Ogre::RenderOperation::OT_TRIANGLE_LIST;

    auto* vertexData = new Ogre::VertexData();
    // The sub-mesh takes ownership and deletes the vertex data with itself.
    subMesh->vertexData = vertexData;
    vertexData->vertexStart = 0;
    vertexData->vertexCount = m_vertices.size();
    Ogre::VertexDeclaration* declaration = vertexData->vertexDeclaration;
    // Each element starts where the previous one ended, at bytes 0, 12, 24 and 32, for 48 bytes
    // per vertex.
    std::size_t offset = 0;
    offset += declaration->addElement(0, offset, Ogre::VET_FLOAT3, Ogre::VES_POSITION).getSize();
    offset += declaration->addElement(0, offset, Ogre::VET_FLOAT3, Ogre::VES_NORMAL).getSize();
    offset += declaration->addElement(0, offset, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, 0).getSize();
    offset += declaration->addElement(0, offset, Ogre::VET_FLOAT4, Ogre::VES_TEXTURE_COORDINATES, 1).getSize();
    // Twelve floats, in the same order as the declaration above; a change to one needs the same
    // change in the packing loop.
    constexpr std::size_t floatsPerVertex = 3 + 3 + 2 + extraCount;

    Ogre::AxisAlignedBox bounds;
    Ogre::Real radius = 0;
    // With no vertices no buffer is made or bound, the bounds stay null and the radius stays 0.
    if (!m_vertices.empty()) {
        Ogre::HardwareVertexBufferSharedPtr vertexBuffer = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
            declaration->getVertexSize(0), m_vertices.size(), Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
        std::vector<float> packed;
        packed.reserve(m_vertices.size() * floatsPerVertex);
        for (const Vertex& vertex : m_vertices) {
            packed.insert(packed.end(), {vertex.position.x, vertex.position.y, vertex.position.z, vertex.normal.x,
                                         vertex.normal.y, vertex.normal.z, vertex.uv.x, vertex.uv.y});
            packed.insert(packed.end(), vertex.extra.begin(), vertex.extra.end());
            bounds.merge(vertex.position);
            // Measured from the mesh origin, not from the centre of the box.
            radius = std::max(radius, vertex.position.length());
        }
        vertexBuffer->writeData(0, packed.size() * sizeof(float), packed.data(), true);
        vertexData->vertexBufferBinding->setBinding(0, vertexBuffer);
    }

    subMesh->indexData->indexStart = 0;
    subMesh->indexData->indexCount = m_indices.size();
    if (!m_indices.empty()) {
        Ogre::HardwareIndexBufferSharedPtr indexBuffer = Ogre::HardwareBufferManager::getSingleton().createIndexBuffer(
            Ogre::HardwareIndexBuffer::IT_32BIT, m_indices.size(), Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
        // The stored indices are uploaded as they are, which works because they are already
        // absolute and 32 bits wide.
        indexBuffer->writeData(0, m_indices.size() * sizeof(std::uint32_t), m_indices.data(), true);
        subMesh->indexData->indexBuffer = indexBuffer;
    }

    // The false argument keeps the box tight, without the engine's padding.
    mesh->_setBounds(bounds, false);
    mesh->_setBoundingSphereRadius(radius);
    mesh->load();
    return mesh;
}

} // namespace Procedural
