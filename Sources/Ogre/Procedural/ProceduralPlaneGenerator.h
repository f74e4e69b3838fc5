#pragma once

#include "Sources/Ogre/Procedural/ProceduralMeshGenerator.h"

namespace Procedural {

// A flat rectangle centred at the origin, perpendicular to its normal and
// seen from the side the normal points to, cut into a grid of segments.
class PlaneGenerator : public MeshGenerator<PlaneGenerator>
{
public:
    // A zero normal keeps the previous one.
    PlaneGenerator& setNormal(const Ogre::Vector3& normal)
    {
        if (!normal.isZeroLength())
            mNormal = normal.normalisedCopy();
        return *this;
    }
    PlaneGenerator& setSizeX(Ogre::Real size) { mSizeX = size; return *this; }
    PlaneGenerator& setSizeY(Ogre::Real size) { mSizeY = size; return *this; }
    // Segment counts below 1 are raised to 1.
    PlaneGenerator& setNumSegX(unsigned count) { mNumSegX = count; return *this; }
    PlaneGenerator& setNumSegY(unsigned count) { mNumSegY = count; return *this; }

    const Ogre::Vector3& getNormal() const { return mNormal; }
    Ogre::Real getSizeX() const { return mSizeX; }
    Ogre::Real getSizeY() const { return mSizeY; }
    unsigned getNumSegX() const { return mNumSegX; }
    unsigned getNumSegY() const { return mNumSegY; }

    void addToTriangleBuffer(TriangleBuffer& buffer) const override;

private:
    Ogre::Vector3 mNormal = Ogre::Vector3::UNIT_Y;
    Ogre::Real mSizeX = 1;
    Ogre::Real mSizeY = 1;
    unsigned mNumSegX = 1;
    unsigned mNumSegY = 1;
};

} // namespace Procedural
