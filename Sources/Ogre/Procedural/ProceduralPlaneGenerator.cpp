/*
 * Turns a size, a normal and two segment counts into a flat grid: vertices are laid row by row,
 * then each cell between two rows is split into two triangles.
 */
#include "Sources/Ogre/Procedural/ProceduralPlaneGenerator.h"

#include <algorithm>

namespace Procedural {

void PlaneGenerator::addToTriangleBuffer(TriangleBuffer& buffer) const
{
    const unsigned segX = std::max(mNumSegX, 1u);
    const unsigned segY = std::max(mNumSegY, 1u);
    const unsigned columns = segX + 1;
    // Must come before the first vertex, since the offset is the vertex count at this moment and
    // the indices below start at 0.
    buffer.rebaseOffset();
    buffer.estimateVertexCount(std::size_t(segX + 1) * (segY + 1));
    buffer.estimateIndexCount(std::size_t(segX) * segY * 6);

    // axisX × axisY is the normal, so a triangle walked +x then +y turns
    // counter-clockwise seen from the side the normal points to.
    const Ogre::Vector3 axisX = mNormal.perpendicular();
    const Ogre::Vector3 axisY = mNormal.crossProduct(axisX);
    const Ogre::Vector3 corner = -0.5f * (mSizeX * axisX + mSizeY * axisY);
    for (unsigned j = 0; j <= segY; ++j) {
        const Ogre::Real v = Ogre::Real(j) / Ogre::Real(segY);
        for (unsigned i = 0; i <= segX; ++i) {
            const Ogre::Real u = Ogre::Real(i) / Ogre::Real(segX);
            addPoint(buffer, corner + (u * mSizeX) * axisX + (v * mSizeY) * axisY, mNormal, Ogre::Vector2(u, 1 - v));
        }
    }
    for (unsigned j = 0; j < segY; ++j) {
        for (unsigned i = 0; i < segX; ++i) {
            // With segX = 2 there are 3 columns, so cell i = 1, j = 0 gives triangles 1 2 4 and 4
            // 2 5.
            const std::uint32_t a = j * columns + i, b = a + 1;
            const std::uint32_t c = a + columns, d = c + 1;
            buffer.triangle(a, b, c);
            buffer.triangle(c, b, d);
        }
    }
}

} // namespace Procedural
