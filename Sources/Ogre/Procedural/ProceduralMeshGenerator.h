#pragma once

#include "Sources/Ogre/Procedural/ProceduralTriangleBuffer.h"

#include <OGRE/OgreMesh.h>
#include <OGRE/OgreQuaternion.h>
#include <OGRE/OgreVector.h>

#include <string>

namespace Procedural {

// The settings every mesh generator shares, and the one step each generator
// adds: appending its mesh to a triangle buffer. `T` is the generator
// itself, so that the setters chain on it. With the defaults (tiling 1 × 1,
// normals on, one texture-coordinate set, origin (0, 0), no u/v switch, no
// placement) vertices go into the buffer as the generator computes them.
template<typename T>
class MeshGenerator
{
public:
    MeshGenerator() = default;
    virtual ~MeshGenerator() = default;

    virtual void addToTriangleBuffer(TriangleBuffer& buffer) const = 0;

    // A new engine mesh of the generator's output alone.
    Ogre::MeshPtr realizeMesh(const std::string& name, const std::string& group = Ogre::RGN_DEFAULT) const
    {
        TriangleBuffer buffer;
        addToTriangleBuffer(buffer);
        return buffer.transformToMesh(name, group);
    }

    T& setUTile(Ogre::Real uTile) { mUTile = uTile; return self(); }
    T& setVTile(Ogre::Real vTile) { mVTile = vTile; return self(); }
    T& setEnableNormals(bool enableNormals) { mEnableNormals = enableNormals; return self(); }
    T& setNumTexCoordSet(unsigned count) { mNumTexCoordSet = count; return self(); }
    T& setTextureOrigin(const Ogre::Vector2& origin) { mUVOrigin = origin; return self(); }
    T& setSwitchUV(bool switchUV) { mSwitchUV = switchUV; return self(); }
    T& setOrientation(const Ogre::Quaternion& orientation)
    {
        mOrientation = orientation;
        mTransform = true;
        return self();
    }
    T& setPosition(const Ogre::Vector3& position)
    {
        mPosition = position;
        mTransform = true;
        return self();
    }
    T& setScale(const Ogre::Vector3& scale)
    {
        mScale = scale;
        mTransform = true;
        return self();
    }
    T& resetTransform()
    {
        mOrientation = Ogre::Quaternion::IDENTITY;
        mPosition = Ogre::Vector3::ZERO;
        mScale = Ogre::Vector3::UNIT_SCALE;
        mTransform = false;
        return self();
    }

    Ogre::Real getUTile() const { return mUTile; }
    Ogre::Real getVTile() const { return mVTile; }
    bool getEnableNormals() const { return mEnableNormals; }
    unsigned getNumTexCoordSet() const { return mNumTexCoordSet; }
    const Ogre::Vector2& getTextureOrigin() const { return mUVOrigin; }
    bool getSwitchUV() const { return mSwitchUV; }
    const Ogre::Quaternion& getOrientation() const { return mOrientation; }
    const Ogre::Vector3& getPosition() const { return mPosition; }
    const Ogre::Vector3& getScale() const { return mScale; }

protected:
    // Adds one vertex with the settings applied: placement (scale, then
    // orientation, then position), tiling and origin of the texture
    // coordinate, the u/v switch; the normal only when normals are on.
    void addPoint(TriangleBuffer& buffer, const Ogre::Vector3& position, const Ogre::Vector3& normal,
                  const Ogre::Vector2& uv) const
    {
        if (mTransform)
            buffer.position(mPosition + mOrientation * (mScale * position));
        else
            buffer.position(position);
        if (mEnableNormals)
            buffer.normal(mTransform ? (mOrientation * normal) : normal);
        Ogre::Vector2 coordinate(mUVOrigin.x + uv.x * mUTile, mUVOrigin.y + uv.y * mVTile);
        if (mSwitchUV)
            coordinate = Ogre::Vector2(coordinate.y, coordinate.x);
        if (mNumTexCoordSet > 0)
            buffer.textureCoord(coordinate);
    }

    Ogre::Real mUTile = 1;
    Ogre::Real mVTile = 1;
    bool mEnableNormals = true;
    unsigned mNumTexCoordSet = 1;
    Ogre::Vector2 mUVOrigin = Ogre::Vector2::ZERO;
    bool mSwitchUV = false;
    Ogre::Quaternion mOrientation = Ogre::Quaternion::IDENTITY;
    Ogre::Vector3 mScale = Ogre::Vector3::UNIT_SCALE;
    Ogre::Vector3 mPosition = Ogre::Vector3::ZERO;
    bool mTransform = false;

private:
    T& self() { return static_cast<T&>(*this); }
};

} // namespace Procedural
