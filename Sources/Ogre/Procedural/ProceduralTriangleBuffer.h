#pragma once

#include <OGRE/OgreMatrix4.h>
#include <OGRE/OgreMesh.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreVector.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Procedural {

// The vertices and triangles a mesh generator produces before they become an
// engine mesh. Generators append through a global offset that is added to
// every index they push, so each one numbers its vertices from 0; section
// marks remember where one part of a mesh (front face, bevel and walls, back
// face) ends and the next begins.
class TriangleBuffer
{
public:
    // Four further values per vertex that generators may set (the bevel
    // writes a per-point flag and the position along its profile); they all
    // start at 1.0.
    static constexpr std::size_t extraCount = 4;

    struct Vertex
    {
        Ogre::Vector3 position = Ogre::Vector3::ZERO;
        Ogre::Vector3 normal = Ogre::Vector3::ZERO;
        Ogre::Vector2 uv = Ogre::Vector2::ZERO;
        std::array<float, extraCount> extra{1.0f, 1.0f, 1.0f, 1.0f};
    };

    // Index and vertex counts at the moment a section was closed.
    struct Section
    {
        std::size_t indexCount = 0;
        std::size_t vertexCount = 0;
        bool operator==(const Section&) const = default;
    };

    TriangleBuffer() = default;

    const std::vector<Vertex>& getVertices() const { return m_vertices; }
    std::vector<Vertex>& getVertices() { return m_vertices; }
    const std::vector<std::uint32_t>& getIndices() const { return m_indices; }
    std::vector<std::uint32_t>& getIndices() { return m_indices; }
    const std::vector<Section>& getSections() const { return m_sections; }

    // Adds a vertex at `position`; the calls below fill in the last vertex
    // added (there must be one).
    TriangleBuffer& position(const Ogre::Vector3& position);
    TriangleBuffer& position(Ogre::Real x, Ogre::Real y, Ogre::Real z) { return position(Ogre::Vector3(x, y, z)); }
    TriangleBuffer& normal(const Ogre::Vector3& normal);
    TriangleBuffer& textureCoord(const Ogre::Vector2& uv);
    TriangleBuffer& textureCoord(Ogre::Real u, Ogre::Real v) { return textureCoord(Ogre::Vector2(u, v)); }
    TriangleBuffer& extra(float a, float b, float c, float d);
    TriangleBuffer& vertex(const Vertex& vertex);

    // Pushes global offset + index.
    TriangleBuffer& index(std::uint32_t index);
    TriangleBuffer& triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);

    std::size_t getGlobalOffset() const { return m_globalOffset; }
    void setGlobalOffset(std::size_t offset) { m_globalOffset = offset; }
    // The offset becomes the vertex count: the next generator's indices start
    // at the vertices it adds.
    void rebaseOffset() { m_globalOffset = m_vertices.size(); }

    // Adds to the expected totals and reserves room for them, so that a
    // generator appending many vertices reallocates once.
    void estimateVertexCount(std::size_t count);
    void estimateIndexCount(std::size_t count);
    std::size_t getEstimatedVertexCount() const { return m_estimatedVertexCount; }
    std::size_t getEstimatedIndexCount() const { return m_estimatedIndexCount; }

    // Closes a section at the current counts.
    void section();

    // Appends the other buffer's vertices, its indices shifted past this
    // buffer's vertices and its sections shifted likewise.
    TriangleBuffer& append(const TriangleBuffer& other);

    // Moves every vertex by the matrix; normals go through the inverse
    // transpose of its linear part and are made unit length again, so they
    // stay perpendicular under non-uniform scaling.
    TriangleBuffer& applyTransform(const Ogre::Matrix4& matrix);

    // An engine mesh of one sub-mesh: positions, normals, the texture
    // coordinate as set 0 and the four extra values as a four-float set 1,
    // 32-bit indices, bounds around the vertices. Needs the engine's mesh and
    // hardware buffer managers but no render system. The name must be free
    // in the group.
    Ogre::MeshPtr transformToMesh(const std::string& name,
                                  const std::string& group = Ogre::RGN_DEFAULT) const;

private:
    std::vector<Vertex> m_vertices;
    std::vector<std::uint32_t> m_indices;
    std::vector<Section> m_sections;
    std::size_t m_globalOffset = 0;
    std::size_t m_estimatedVertexCount = 0;
    std::size_t m_estimatedIndexCount = 0;
};

} // namespace Procedural
