#pragma once

#include <OgreMovableObject.h>
#include <OgrePrerequisites.h>
#include <OgreQuaternion.h>

#include <memory>
#include <string>

class CPickHelper;

// An on-screen rotation gizmo: three rings (or three square plates) around
// the x, y and z axes, kept at a fixed place and size in a camera's view,
// which show a rotation accumulated ring by ring. Callers hold the engine
// lock (making and removing the rings take it as well). Nothing in the
// application makes one yet.
class GX3Sphere3DControl : public Ogre::MovableObject::Listener
{
public:
    enum ControlShape { SHAPE_RING = 0, SHAPE_SQUARE = 1 };
    enum Ring { RING_NONE = 0, RING_X = 1, RING_Y = 2, RING_Z = 3 };

    // The names every gizmo's parts start with; the gizmo's own name follows.
    static const char* const kRingMeshName;
    static const char* const kSquareMeshName;

    // Throws std::invalid_argument for a null camera, or a camera on no
    // scene node (the rings hang from the camera's node).
    GX3Sphere3DControl(Ogre::Camera* camera, ControlShape shape);
    ~GX3Sphere3DControl() override;
    GX3Sphere3DControl(const GX3Sphere3DControl&) = delete;
    GX3Sphere3DControl& operator=(const GX3Sphere3DControl&) = delete;

    // Turns the shown rotation by the angle about the ring's axis, then
    // places the rings again; RING_NONE does nothing at all.
    void rotate(Ring ring, Ogre::Radian angle);
    // Places, turns and scales the rings in front of the camera.
    void update();
    // Ring picking is not offered yet: always RING_NONE.
    Ring pickRing(const Ogre::Ray& ray) const;

    const std::string& name() const { return mName; }
    const Ogre::Quaternion& turn() const { return mTurn; }

private:
    std::string mName;
    Ogre::Camera* mCamera = nullptr;
    std::unique_ptr<CPickHelper> mPicker;
    Ogre::Quaternion mTurn = Ogre::Quaternion::IDENTITY;
    Ogre::Entity* mRingX = nullptr;
    Ogre::Entity* mRingY = nullptr;
    Ogre::Entity* mRingZ = nullptr;
    int mPlacement = 8;
    double mSizeFraction = 0.25;
    bool mVisible = true;
};
