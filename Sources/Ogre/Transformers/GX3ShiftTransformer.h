#pragma once

#include "Sources/Ogre/Transformers/GX3Transformer.h"

// Shears a mesh along its depth: the back (smallest z) stays, the front
// (largest z) moves `distance` in the direction `angle` (radians, in the x-y
// plane), the layers between in proportion. Normals are left as they are.
class GX3ShiftTransformer : public GX3Transformer
{
public:
    GX3ShiftTransformer(double angle, double distance) : mAngle(angle), mDistance(distance) {}

    void transform(Procedural::TriangleBuffer& buffer) const override;

private:
    double mAngle;
    double mDistance;
};
