/*
 * Moves x and y by a share of the full shift that grows linearly with z; a mesh flat in z is left
 * alone, as the share would divide by zero.
 */
#include "Sources/Ogre/Transformers/GX3ShiftTransformer.h"

#include <cmath>

void GX3ShiftTransformer::transform(Procedural::TriangleBuffer& buffer) const
{
    const Ogre::AxisAlignedBox box = positionBounds(buffer);
    if (box.isNull())
        return;
    const double zMin = box.getMinimum().z;
    const double zMax = box.getMaximum().z;
    if (zMin >= zMax)
        return;
    const double dx = mDistance * std::cos(mAngle);
    const double dy = mDistance * std::sin(mAngle);
    for (auto& vertex : buffer.getVertices()) {
        // With z from 0 to 10, distance 4 and angle 0, a vertex at z = 5 has t = 0.5 and moves 2
        // in x.
        const double t = (double(vertex.position.z) - zMin) / (zMax - zMin);
        vertex.position.x = Ogre::Real(vertex.position.x + t * dx);
        vertex.position.y = Ogre::Real(vertex.position.y + t * dy);
    }
}
