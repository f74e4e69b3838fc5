#pragma once

#include "Sources/Ogre/Procedural/ProceduralMeshGenerator.h"

namespace Procedural {

// A torus around the y axis, centred at the origin: a circle of section
// radius swept along a circle of radius in the xz plane. Triangles face
// outwards. The seam vertices are repeated (with the texture coordinate
// running from 0 to 1 along both circles) at exactly the same positions, so
// the surface is closed.
class TorusGenerator : public MeshGenerator<TorusGenerator>
{
public:
    TorusGenerator& setRadius(Ogre::Real radius) { mRadius = radius; return *this; }
    TorusGenerator& setSectionRadius(Ogre::Real radius) { mSectionRadius = radius; return *this; }
    // Segment counts below 3 are raised to 3: fewer enclose nothing.
    TorusGenerator& setNumSegSection(unsigned count) { mNumSegSection = count; return *this; }
    TorusGenerator& setNumSegCircle(unsigned count) { mNumSegCircle = count; return *this; }

    Ogre::Real getRadius() const { return mRadius; }
    Ogre::Real getSectionRadius() const { return mSectionRadius; }
    unsigned getNumSegSection() const { return mNumSegSection; }
    unsigned getNumSegCircle() const { return mNumSegCircle; }

    void addToTriangleBuffer(TriangleBuffer& buffer) const override;

private:
    Ogre::Real mRadius = 1;
    Ogre::Real mSectionRadius = 0.2f;
    unsigned mNumSegSection = 8;
    unsigned mNumSegCircle = 16;
};

} // namespace Procedural
