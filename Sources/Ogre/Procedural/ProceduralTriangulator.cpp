#include "Sources/Ogre/Procedural/ProceduralTriangulator.h"

#include "Sources/Ogre/Core/ZNUtilities.h"

#include <GL/glu.h>

#include <array>
#include <cstdint>
#include <memory>

namespace Procedural {

namespace {

// What the tessellator's callbacks share. Vertex data handed to the
// tessellator is the point's index plus one, so that no index is null.
struct Tessellation
{
    const std::vector<std::array<double, 3>>* coordinates = nullptr;
    std::vector<std::uint32_t>* indices = nullptr;
    std::array<std::uint32_t, 3> pending{};
    int pendingCount = 0;
    GLenum error = 0;
};

void* dataForIndex(std::size_t index)
{
    return reinterpret_cast<void*>(std::uintptr_t(index) + 1);
}

std::uint32_t indexForData(void* data)
{
    return std::uint32_t(reinterpret_cast<std::uintptr_t>(data) - 1);
}

void GLAPIENTRY onBegin(GLenum, void* polygonData)
{
    static_cast<Tessellation*>(polygonData)->pendingCount = 0;
}

// Registering an edge-flag callback makes the tessellator emit independent
// triangles only (no fans or strips).
void GLAPIENTRY onEdgeFlag(GLboolean, void*) {}

void GLAPIENTRY onVertex(void* vertexData, void* polygonData)
{
    auto* state = static_cast<Tessellation*>(polygonData);
    state->pending[std::size_t(state->pendingCount++)] = indexForData(vertexData);
    if (state->pendingCount < 3)
        return;
    state->pendingCount = 0;
    std::array<std::uint32_t, 3> triangle = state->pending;
    // A crossing moved onto an input point can collapse a triangle.
    if (triangle[0] == triangle[1] || triangle[1] == triangle[2] || triangle[0] == triangle[2])
        return;
    const auto& a = (*state->coordinates)[triangle[0]];
    const auto& b = (*state->coordinates)[triangle[1]];
    const auto& c = (*state->coordinates)[triangle[2]];
    const double twiceArea = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
    if (twiceArea < 0)
        std::swap(triangle[1], triangle[2]);
    state->indices->insert(state->indices->end(), triangle.begin(), triangle.end());
}

// Where the tessellator would make a new vertex (coincident points merged,
// outlines crossing), the nearest of the input points it stems from is used
// instead: no point is ever added.
void GLAPIENTRY onCombine(GLdouble coords[3], void* vertexData[4], GLfloat weight[4], void** outData,
                          void* polygonData)
{
    auto* state = static_cast<Tessellation*>(polygonData);
    void* nearest = nullptr;
    double nearestDistance = 0;
    for (int i = 0; i < 4; ++i) {
        if (!vertexData[i] || (weight[i] <= 0 && nearest))
            continue;
        const auto& point = (*state->coordinates)[indexForData(vertexData[i])];
        const double dx = point[0] - coords[0];
        const double dy = point[1] - coords[1];
        const double distance = dx * dx + dy * dy;
        if (!nearest || distance < nearestDistance) {
            nearest = vertexData[i];
            nearestDistance = distance;
        }
    }
    *outData = nearest;
}

void GLAPIENTRY onError(GLenum error, void* polygonData)
{
    static_cast<Tessellation*>(polygonData)->error = error;
}

using Callback = void(GLAPIENTRY*)();

} // namespace

void Triangulator::triangulate(std::vector<std::uint32_t>& indices, std::vector<Ogre::Vector2>& points) const
{
    indices.clear();
    points.clear();
    if (!m_multiShape)
        return;
    for (const Shape& shape : m_multiShape->getShapes())
        points.insert(points.end(), shape.getPoints().begin(), shape.getPoints().end());
    if (points.size() < 3)
        return;

    // The tessellator keeps pointers to the coordinates until it is done.
    std::vector<std::array<double, 3>> coordinates;
    coordinates.reserve(points.size());
    for (const Ogre::Vector2& point : points)
        coordinates.push_back({double(point.x), double(point.y), 0.0});

    std::unique_ptr<GLUtesselator, void (*)(GLUtesselator*)> tessellator(gluNewTess(), gluDeleteTess);
    if (!tessellator) {
        qCWarning(lcOgre) << "Cannot make a tessellator";
        return;
    }
    GLUtesselator* tess = tessellator.get();
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_POSITIVE);
    gluTessNormal(tess, 0, 0, 1);
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(onBegin));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(onEdgeFlag));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(onVertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(onCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(onError));

    Tessellation state;
    state.coordinates = &coordinates;
    state.indices = &indices;
    gluTessBeginPolygon(tess, &state);
    std::size_t first = 0;
    for (const Shape& shape : m_multiShape->getShapes()) {
        const std::size_t count = shape.getPointCount();
        // Walked so that the inside lies on the left: as stored when the out
        // side is right, backwards when it is left.
        gluTessBeginContour(tess);
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t index = shape.getOutSide() == SIDE_RIGHT ? first + k : first + count - 1 - k;
            gluTessVertex(tess, coordinates[index].data(), dataForIndex(index));
        }
        gluTessEndContour(tess);
        first += count;
    }
    gluTessEndPolygon(tess);

    if (state.error) {
        qCWarning(lcOgre) << "Triangulation failed:"
                                  << reinterpret_cast<const char*>(gluErrorString(state.error));
        indices.clear();
    }
}

} // namespace Procedural
