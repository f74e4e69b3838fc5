#pragma once

#include "Sources/Ogre/Transformers/GX3Transformer.h"

// Chooses which faces of a mesh are seen: the front faces (as built), the
// back faces (the triangles turned over and the normals negated), both, or
// none. For both, each section's triangles are repeated turned over right
// after its own; with split vertices the repeats use copies of the section's
// vertices with negated normals, placed right after the section's vertices.
class GX3BackFaceTransformer : public GX3Transformer
{
public:
    GX3BackFaceTransformer(bool frontFaces, bool backFaces, bool splitVertices)
        : mFrontFaces(frontFaces), mBackFaces(backFaces), mSplitVertices(splitVertices)
    {
    }

    void transform(Procedural::TriangleBuffer& buffer) const override;

private:
    bool mFrontFaces;
    bool mBackFaces;
    bool mSplitVertices;
};
