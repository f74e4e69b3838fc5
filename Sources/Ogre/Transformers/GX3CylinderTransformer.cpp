/*
 * Splits each position into a height on the axis, a distance u along the bend and a radial part,
 * then turns the radial part by u / radius. The axis must have length 1, since the projections and
 * the quaternion rely on it.
 */
#include "Sources/Ogre/Transformers/GX3CylinderTransformer.h"

#include <OGRE/OgreQuaternion.h>

#include <cmath>

void GX3CylinderTransformer::transform(Procedural::TriangleBuffer& buffer) const
{
    const Ogre::AxisAlignedBox box = positionBounds(buffer);
    if (box.isNull())
        return;
    const Ogre::Vector3 axis = mAxis;
    const Ogre::Vector3 across = mCenter - mCenter.dotProduct(axis) * axis;
    const Ogre::Real radius = across.length();
    // Written as a negation so that NaN is refused too; a zero radius would divide by zero below.
    if (!(radius > 0) || !std::isfinite(radius))
        return;
    const Ogre::Vector3 onAxis = box.getCenter() + across;
    Ogre::Vector3 along = across.crossProduct(axis);
    if (along.squaredLength() > 0)
        along.normalise();

    for (auto& vertex : buffer.getVertices()) {
        const Ogre::Vector3 offset = vertex.position - onAxis;
        const Ogre::Real height = offset.dotProduct(axis);
        const Ogre::Vector3 flat = offset - height * axis;
        const Ogre::Real u = flat.dotProduct(along);
        const Ogre::Vector3 radial = flat - u * along;
        const Ogre::Real arc = std::abs(u) / radius;
        // The sign sends a vertex to the side it was already on: with radius 2 and u = 1 it turns
        // by 0.5 radians.
        const Ogre::Real angle = (u * along).crossProduct(radial).dotProduct(axis) < 0 ? arc : -arc;
        const Ogre::Quaternion rotation(Ogre::Radian(angle), axis);
        vertex.position = onAxis + height * axis + rotation * radial;
        vertex.normal = rotation * vertex.normal;
    }
}
