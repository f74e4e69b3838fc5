#pragma once

#include "Sources/Ogre/Transformers/GX3Transformer.h"

#include <OGRE/OgreVector.h>

// Wraps a mesh around a cylinder. The axis runs along `axis` through
// `center`, a point given relative to the centre of the mesh's bounding box;
// the radius is the distance of that point from the axis through the centre.
// A vertex in the plane of the box's centre keeps its distance along the
// bend as an arc length on that radius; deeper vertices lie on larger
// circles. Normals turn with their vertices.
class GX3CylinderTransformer : public GX3Transformer
{
public:
    GX3CylinderTransformer(const Ogre::Vector3& axis, const Ogre::Vector3& center) : mAxis(axis), mCenter(center) {}

    void transform(Procedural::TriangleBuffer& buffer) const override;

private:
    Ogre::Vector3 mAxis;
    Ogre::Vector3 mCenter;
};
