/*
 * Grows a box that starts out null, so a buffer without vertices gives callers a null box to test.
 */
#include "Sources/Ogre/Transformers/GX3Transformer.h"

Ogre::AxisAlignedBox GX3Transformer::positionBounds(const Procedural::TriangleBuffer& buffer)
{
    Ogre::AxisAlignedBox box;
    for (const auto& vertex : buffer.getVertices())
        box.merge(vertex.position);
    return box;
}
