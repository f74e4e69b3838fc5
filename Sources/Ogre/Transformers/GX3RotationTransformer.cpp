#include "Sources/Ogre/Transformers/GX3RotationTransformer.h"

#include <OGRE/OgreMatrix4.h>

void GX3RotationTransformer::transform(Procedural::TriangleBuffer& buffer) const
{
    const Ogre::AxisAlignedBox box = positionBounds(buffer);
    if (box.isNull())
        return;
    const Ogre::Vector3 center = box.getCenter();
    const Ogre::Vector3 pivot(center.x, box.getMinimum().y, center.z);
    // Translation to the pivot after the rotation: p' = R(p − pivot) + pivot.
    Ogre::Matrix4 matrix(mRotation);
    matrix.setTrans(pivot - mRotation * pivot);
    buffer.applyTransform(matrix);
}
