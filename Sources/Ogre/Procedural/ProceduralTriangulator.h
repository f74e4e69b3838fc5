#pragma once

#include "Sources/Ogre/Procedural/ProceduralMultiShape.h"

#include <OGRE/OgreVector.h>

#include <cstdint>
#include <vector>

namespace Procedural {

// Fills a multi-shape with triangles over its own points. The points are
// numbered shape by shape and point by point, and no point is added: the
// bevel relies on that numbering to join the triangles to rings of vertices
// it has already made. A shape's inside lies opposite its out side, so a
// region is filled where the shapes around it, counted by their walking
// direction seen from the inside, wind positively: holes (out side left on a
// counter-clockwise shape) and the band between two rings come out right.
// Every triangle is counter-clockwise.
class Triangulator
{
public:
    Triangulator() = default;

    // Not owned; must outlive the calls to triangulate.
    Triangulator& setMultiShapeToTriangulate(const MultiShape* multiShape)
    {
        m_multiShape = multiShape;
        return *this;
    }

    // `indices` receives three indices per triangle, `points` every point of
    // the multi-shape in order (both are replaced). Shapes that touch at a
    // point or hold nearly coincident points are fine; where outlines cross,
    // the crossing is moved onto the nearest input point. A failure of the
    // tessellator is logged and gives no triangles.
    void triangulate(std::vector<std::uint32_t>& indices, std::vector<Ogre::Vector2>& points) const;

private:
    const MultiShape* m_multiShape = nullptr;
};

} // namespace Procedural
