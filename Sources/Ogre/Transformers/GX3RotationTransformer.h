#pragma once

#include "Sources/Ogre/Transformers/GX3Transformer.h"

#include <OGRE/OgreQuaternion.h>

// Turns a mesh about its bottom centre: the middle of its x and z ranges at
// its smallest y.
class GX3RotationTransformer : public GX3Transformer
{
public:
    explicit GX3RotationTransformer(const Ogre::Quaternion& rotation) : mRotation(rotation) {}

    void transform(Procedural::TriangleBuffer& buffer) const override;

private:
    Ogre::Quaternion mRotation;
};
