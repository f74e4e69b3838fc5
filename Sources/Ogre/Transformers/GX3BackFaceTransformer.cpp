/*
 * Gives a triangle mesh back faces, front faces, both or neither, according to two flags. Front
 * only leaves the buffer alone, back only reverses it in place, neither empties it, and both
 * rebuilds it range by range so that each section holds its own front and back triangles.
 */
#include "Sources/Ogre/Transformers/GX3BackFaceTransformer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Both intervals are half-open, so one range's end is the next one's start. marked records whether
// a section mark must be set again after the range.
struct Range
{
    std::size_t firstIndex, endIndex, firstVertex, endVertex;
    bool marked;
};

// The buffer cut at its section marks; a tail after the last mark is a range
// of its own, unmarked.
std::vector<Range> rangesOf(const Procedural::TriangleBuffer& buffer)
{
    std::vector<Range> ranges;
    std::size_t index = 0, vertex = 0;
    for (const auto& section : buffer.getSections()) {
        ranges.push_back({index, section.indexCount, vertex, section.vertexCount, true});
        index = section.indexCount;
        vertex = section.vertexCount;
    }
    if (index < buffer.getIndices().size() || vertex < buffer.getVertices().size())
        ranges.push_back({index, buffer.getIndices().size(), vertex, buffer.getVertices().size(), false});
    return ranges;
}

} // namespace

void GX3BackFaceTransformer::transform(Procedural::TriangleBuffer& buffer) const
{
    if (!mFrontFaces && !mBackFaces) {
        buffer = Procedural::TriangleBuffer();
        return;
    }
    if (!mBackFaces)
        return;
    auto& indices = buffer.getIndices();
    if (!mFrontFaces) {
        for (auto& vertex : buffer.getVertices())
            vertex.normal = -vertex.normal;
        // Swapping two corners reverses the winding, which has to go along with the negated
        // normals.
        for (std::size_t i = 0; i + 2 < indices.size(); i += 3)
            std::swap(indices[i], indices[i + 1]);
        return;
    }

    const std::vector<Range> ranges = rangesOf(buffer);
    const auto& vertices = buffer.getVertices();
    // Where each old vertex lands, and where its copy does.
    std::vector<std::uint32_t> moved(vertices.size()), copied(vertices.size());
    std::size_t next = 0;
    // All new positions are fixed before any triangle is written. With split ranges of 4 and 3
    // vertices, old vertex 4 moves to 8 and its copy to 8 + 3 = 11.
    for (const Range& range : ranges) {
        const std::size_t count = range.endVertex - range.firstVertex;
        for (std::size_t v = range.firstVertex; v < range.endVertex; ++v) {
            moved[v] = std::uint32_t(next + (v - range.firstVertex));
            copied[v] = mSplitVertices ? std::uint32_t(moved[v] + count) : moved[v];
        }
        next += mSplitVertices ? 2 * count : count;
    }

    Procedural::TriangleBuffer result;
    for (const Range& range : ranges) {
        for (std::size_t v = range.firstVertex; v < range.endVertex; ++v)
            result.vertex(vertices[v]);
        // A vertex carries one normal, so only split copies can face backwards; unsplit back
        // triangles share the front's vertices and normals.
        if (mSplitVertices) {
            for (std::size_t v = range.firstVertex; v < range.endVertex; ++v) {
                Procedural::TriangleBuffer::Vertex copy = vertices[v];
                copy.normal = -copy.normal;
                result.vertex(copy);
            }
        }
        const std::size_t end = std::min(range.endIndex, indices.size());
        for (std::size_t i = range.firstIndex; i + 2 < end; i += 3)
            result.triangle(moved[indices[i]], moved[indices[i + 1]], moved[indices[i + 2]]);
        for (std::size_t i = range.firstIndex; i + 2 < end; i += 3)
            result.triangle(copied[indices[i + 1]], copied[indices[i]], copied[indices[i + 2]]);
        if (range.marked)
            result.section();
    }
    // Comes after the last triangle, because the indices above are absolute and count from offset
    // zero.
    result.rebaseOffset();
    buffer = std::move(result);
}
