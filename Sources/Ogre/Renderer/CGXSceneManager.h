#pragma once

#include <OgreMaterial.h>
#include <OgreSceneManager.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Ogre {
class MovablePlane;
}

// The scene manager of every 3D scene: texture shadows with our own shadow
// camera, caster materials by light type, shadow-caster searches limited to
// the layer's object, at most five shadow-casting lights, and one enclosing
// compositor chain remembered.
//
// The engine build we run on (stock OGRE 1.12) differs from the one the
// design assumed in four hooks:
// - it keeps no per-light cache of shadow textures but renders them every
//   frame, which already meets the rule that a moved light or object gets a
//   new shadow at the next render; the stale flag below is kept so that a
//   changed technique re-creates the textures, and the cache's own
//   invalidation steps have nothing to do;
// - it asks no `_isTextureUnitSuppressed`: `isTextureUnitSuppressed` names
//   the rule (units named "Reflection") and `removeSuppressedTextureUnits`
//   strips such units from a material; none of our materials has one, so
//   nothing strips anything today;
// - it has no `_getShadowCasterLightsLimit`: `prepareShadowTextures` hands
//   the engine a light list with at most five casting lights;
// - `_setActiveCompositorChain` is not virtual: the engine's compositor
//   chains set it directly while they render, and `setActiveCompositorChain`
//   is a separate one-deep stack over it that no part of the application
//   calls yet.
// `setShadowTechnique` is not virtual either; callers hold a CGXSceneManager.
class CGXSceneManager : public Ogre::SceneManager
{
public:
    static constexpr int kShadowCasterLightsLimit = 5;

    explicit CGXSceneManager(const Ogre::String& instanceName);
    ~CGXSceneManager() override;

    const Ogre::String& getTypeName() const override;

    void setShadowTechnique(Ogre::ShadowTechnique technique);

    // A visible light other than the wall shadow's "ShadowLight".
    bool hasVisibleLights();

    // Cache upkeep after the lighting or wall shadow unit moved something.
    void movableObjectMoved(Ogre::MovableObject* object);
    void movableObjectDetached(Ogre::MovableObject* object);
    bool areCachedLightsStale() const { return mCachedLightsStale; }

    // Makes a movable plane from `plane` and keeps it as the shadow plane;
    // the plane it replaces is released, and so is the last one with the
    // scene manager.
    Ogre::MovablePlane* createShadowPlane(const Ogre::Plane& plane);
    Ogre::MovablePlane* shadowPlane() const { return mShadowPlane.get(); }

    // One enclosing chain: a chain activated over another remembers it, and
    // deactivating (null) brings the remembered one back.
    void setActiveCompositorChain(Ogre::CompositorChain* chain);

    static bool isTextureUnitSuppressed(const Ogre::TextureUnitState& unit);
    // Removes every suppressed unit from every pass of the material; the
    // material set-up calls it, as the engine would skip them.
    static void removeSuppressedTextureUnits(Ogre::Material& material);

    const Ogre::MaterialPtr& spotCasterMaterial() const { return mSpotCasterMaterial; }
    const Ogre::MaterialPtr& directionalCasterMaterial() const { return mDirectionalCasterMaterial; }

    // Shadow textures once per frame: between these calls (around one
    // update of a render target) the first preparation renders them, and a
    // later one for the same camera, view and lights (the scene passes of
    // the viewport's compositors) uses them as they are. Outside a frame,
    // and after anything moved, every preparation renders them, as the
    // engine does.
    void beginShadowFrame();
    void endShadowFrame();
    // Both end the scissor a pass of the wall shadow may have left on
    // (GXBlurCompositorListener) before anything else is drawn or cleared.
    void _renderScene(Ogre::Camera* camera, Ogre::Viewport* viewport, bool includeOverlays) override;
    bool fireRenderQueueStarted(Ogre::uint8 id, const Ogre::String& invocation) override;
    void prepareShadowTextures(Ogre::Camera* camera, Ogre::Viewport* viewport,
                               const Ogre::LightList* lightList = nullptr) override;
    void fireShadowTexturesPreCaster(Ogre::Light* light, Ogre::Camera* camera, size_t iteration) override;
    void _findVisibleObjects(Ogre::Camera* camera, Ogre::VisibleObjectsBoundsInfo* visibleBounds,
                             bool onlyShadowCasters) override;
    // As the base does; declared so that the overload by name below does
    // not hide it.
    void destroyCamera(Ogre::Camera* camera) override;
    // Destroys the camera's culling-frustum camera first.
    void destroyCamera(const Ogre::String& name) override;

    // The scene node that holds the entity "mainObject", or null.
    Ogre::SceneNode* mainObjectNode();

    // The projection of the whole picture while a part of it renders (an
    // export's tile or the part a layer reaches): the wall shadow's camera
    // fits the part of the wall the whole picture sees, so that every part
    // gets the shadow the whole render gets. Unset, the viewing camera's own.
    void setShadowFitProjection(const std::optional<Ogre::Matrix4>& projection) { mShadowFitProjection = projection; }
    const std::optional<Ogre::Matrix4>& shadowFitProjection() const { return mShadowFitProjection; }

private:
    // What the shadow textures were last rendered for.
    struct PreparedShadows
    {
        std::uint64_t frame = 0;
        const Ogre::Camera* camera = nullptr;
        Ogre::Vector4 view = Ogre::Vector4::ZERO; // the viewport's relative left, top, width, height
        int width = 0;
        int height = 0;
        std::vector<const Ogre::Light*> lights;
    };
    bool shadowsPreparedFor(const PreparedShadows& wanted) const;

    std::uint64_t mShadowFrame = 0;
    bool mShadowFrameOpen = false;
    PreparedShadows mPreparedShadows;
    bool mCachedLightsStale = true;
    Ogre::CompositorChain* mSavedCompositorChain = nullptr;
    Ogre::MaterialPtr mSpotCasterMaterial;
    Ogre::MaterialPtr mDirectionalCasterMaterial;
    std::unique_ptr<Ogre::MovablePlane> mShadowPlane;
    std::optional<Ogre::Matrix4> mShadowFitProjection;
};

class CGXSceneManagerFactory : public Ogre::SceneManagerFactory
{
public:
    static const Ogre::String FACTORY_TYPE_NAME;

    Ogre::SceneManager* createInstance(const Ogre::String& instanceName) override;
    void destroyInstance(Ogre::SceneManager* instance) override;

protected:
    void initMetaData() const override;
};
