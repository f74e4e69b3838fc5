#pragma once

#include "Sources/Ogre/Procedural/ProceduralTriangleBuffer.h"

#include <OGRE/OgreAxisAlignedBox.h>

// A change of a finished triangle mesh in place (its positions, normals or
// triangles). Transformers are made for one call and hold nothing between
// calls.
class GX3Transformer
{
public:
    virtual ~GX3Transformer() = default;
    virtual void transform(Procedural::TriangleBuffer& buffer) const = 0;

    // The box around all vertex positions; null for an empty buffer.
    static Ogre::AxisAlignedBox positionBounds(const Procedural::TriangleBuffer& buffer);
};
