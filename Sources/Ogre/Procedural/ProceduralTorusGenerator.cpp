#include "Sources/Ogre/Procedural/ProceduralTorusGenerator.h"

#include <OGRE/OgreMath.h>

#include <algorithm>
#include <cmath>

namespace Procedural {

void TorusGenerator::addToTriangleBuffer(TriangleBuffer& buffer) const
{
    const unsigned circle = std::max(mNumSegCircle, 3u);
    const unsigned section = std::max(mNumSegSection, 3u);
    const unsigned columns = section + 1;
    buffer.rebaseOffset();
    buffer.estimateVertexCount(std::size_t(circle + 1) * columns);
    buffer.estimateIndexCount(std::size_t(circle) * section * 6);

    // Angles come from the index taken modulo the count, so that the last
    // ring and column land exactly on the first.
    for (unsigned i = 0; i <= circle; ++i) {
        const Ogre::Real u = Ogre::Math::TWO_PI * Ogre::Real(i % circle) / Ogre::Real(circle);
        const Ogre::Real cosU = std::cos(u), sinU = std::sin(u);
        for (unsigned j = 0; j <= section; ++j) {
            const Ogre::Real v = Ogre::Math::TWO_PI * Ogre::Real(j % section) / Ogre::Real(section);
            const Ogre::Vector3 normal(std::cos(v) * cosU, std::sin(v), std::cos(v) * sinU);
            const Ogre::Vector3 centre(mRadius * cosU, 0, mRadius * sinU);
            addPoint(buffer, centre + mSectionRadius * normal, normal,
                     Ogre::Vector2(Ogre::Real(i) / Ogre::Real(circle), Ogre::Real(j) / Ogre::Real(section)));
        }
    }
    // Going round the section, then along the circle, turns
    // counter-clockwise seen from outside.
    for (unsigned i = 0; i < circle; ++i) {
        for (unsigned j = 0; j < section; ++j) {
            const std::uint32_t a = i * columns + j, b = a + 1;
            const std::uint32_t c = a + columns, d = c + 1;
            buffer.triangle(a, b, c);
            buffer.triangle(c, b, d);
        }
    }
}

} // namespace Procedural
