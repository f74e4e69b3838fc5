#pragma once

#include <OgreQuaternion.h>
#include <OgreVector.h>

// The camera orbit of a 3D layer dragged on the canvas: the camera turns
// about the scene's origin at a fixed distance and keeps looking at it.
namespace GXViewOrbit {

struct Camera
{
    Ogre::Vector3 position;
    Ogre::Quaternion orientation;
};

// One drag step (mx, my in the layer's turned frame, screen points). The
// camera never rises above twice its horizontal distance. `lastHorizontal`
// holds the last horizontal direction (x, z) the camera had: straight above
// the origin it has none, and that one is kept.
Camera orbit(const Camera& camera, double mx, double my, bool flipX, bool flipY, Ogre::Vector2* lastHorizontal);

// The orientation that looks from the position at the origin.
Ogre::Quaternion lookingAtOrigin(const Ogre::Vector3& position);

} // namespace GXViewOrbit
