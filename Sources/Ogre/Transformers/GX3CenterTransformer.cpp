/*
 * Measures the bounds before moving anything, then subtracts their centre from each position; a
 * mesh without vertices stays as it is.
 */
#include "Sources/Ogre/Transformers/GX3CenterTransformer.h"

void GX3CenterTransformer::transform(Procedural::TriangleBuffer& buffer) const
{
    const Ogre::AxisAlignedBox box = positionBounds(buffer);
    if (box.isNull())
        return;
    const Ogre::Vector3 center = box.getCenter();
    for (auto& vertex : buffer.getVertices())
        vertex.position -= center;
}
