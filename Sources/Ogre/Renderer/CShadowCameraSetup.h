#pragma once

#include <OgreSharedPtr.h>
#include <OgreShadowCameraSetupFocused.h>

// Places the camera that renders one light's shadow texture. Spot and point
// lights get a perspective camera at the light; the directional light of the
// wall shadow gets an orthographic camera fitted to the part of the wall the
// viewer sees and to the layer's object.
class CShadowCameraSetup : public Ogre::FocusedShadowCameraSetup
{
public:
    void getShadowCamera(const Ogre::SceneManager* sceneManager, const Ogre::Camera* camera,
                         const Ogre::Viewport* viewport, const Ogre::Light* light, Ogre::Camera* textureCamera,
                         size_t iteration) const override;

    // The orientation that looks along -z (the camera's view axis z, as the
    // engine's cameras look down their negative z): up is unit Y, or unit Z
    // when z is parallel to Y.
    static Ogre::Quaternion orientationFromAxis(const Ogre::Vector3& z);

    struct ClipDistances
    {
        Ogre::Real nearDistance;
        Ogre::Real farDistance;
    };
    // The directional camera's clip distances for a depth extent.
    static ClipDistances clipDistancesForDepthExtent(Ogre::Real extent);
    // A spot or point light's far clip distance at `position`.
    static Ogre::Real farClipDistanceForLightAt(const Ogre::Vector3& position);

private:
    void setupDirectional(Ogre::SceneManager* sceneManager, const Ogre::Camera* camera,
                          const Ogre::Viewport* viewport, const Ogre::Light* light,
                          Ogre::Camera* textureCamera) const;
};
