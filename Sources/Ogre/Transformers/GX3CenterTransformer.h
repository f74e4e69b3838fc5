#pragma once

#include "Sources/Ogre/Transformers/GX3Transformer.h"

// Moves a mesh so that the centre of its bounding box is the origin.
class GX3CenterTransformer : public GX3Transformer
{
public:
    void transform(Procedural::TriangleBuffer& buffer) const override;
};
